// The window's network search: one SDK discovery of about three seconds per
// start, every answer reported through a signal. The window keeps one
// instance for the whole run and starts it again for every search.
#pragma once

#include <QString>
#include <QThread>

class NetPrinterDiscoverThread : public QThread {
  Q_OBJECT

 public:
  explicit NetPrinterDiscoverThread(QObject *parent = nullptr);
  // Stops a search still under way: a running QThread must not be destroyed.
  ~NetPrinterDiscoverThread() override;

  // Clears the stop flag; set it before start().
  void allowRun();
  // Sets the stop flag, which the SDK's threads poll.
  void requestStop();

 signals:
  void netPrinterDiscovered(QString local_ip, QString discovered_mac, QString discovered_ip,
                            QString discovered_name);

 protected:
  void run() override;

 private:
  // A plain int because the SDK takes its address; every access is atomic.
  int stop_ = 0;
};
