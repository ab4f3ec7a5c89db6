// The update tool's window. It collects a port choice and the protocol
// settings, hands every operation to the worker as a request with copies of
// both, shows the worker's latest message, and stays disabled until the
// request's finished signal comes back. Apart from listing ports and
// cancelling, it never touches a device itself.
#pragma once

#include "KxRequestRecords.h"
#include "NetPrinterDiscoverThread.h"
#include "WorkController.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace Ui {
class Widget;
}

class Widget : public QWidget {
  Q_OBJECT

 public:
  explicit Widget(QWidget *parent = nullptr);
  ~Widget() override;

 public slots:
  void enumComPort();
  void enumUsbPort();
  void on_btnSearchNetPrinter_clicked();
  void stopDiscovery();
  void onNetDiscoverThreadFinished();
  void netPrinterDiscovered(QString local_ip, QString discovered_mac, QString discovered_ip,
                            QString discovered_name);
  void loadConfig();
  void saveConfig();
  void onMessage(QString msg);
  void disableUI();
  void enableUI();
  void on_btnCancel_clicked();
  KxIOPortConfiguration getPortPara();
  KxProtoParameters getProtoPara();
  void onCommunicationOperateFinished();
  void on_btnDebugTest_clicked();
  void on_btnDebugClear_clicked();
  void on_btnDebugBoot_clicked();
  void on_btnDebugRead_clicked();
  void onReadFlashFinished(bool result, KxReadFlashParameters kxReadPara, QByteArray received);
  void on_btnSelectBoot_clicked();
  void on_btnDownloadBoot_clicked();
  void on_btnSelectProgram_clicked();
  void on_btnUpdateProgram_clicked();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 private:
  void setPanelsEnabled(bool enabled);
  // The open dialog of the select buttons; the chosen file goes into edit
  // in its stored form.
  void selectFileInto(QLineEdit *edit);

  // Appends text unless it is empty or listed already.
  void offerNetAddress(const QString &text);

  // Destroyed in reverse: the controller before the search thread.
  Ui::Widget *ui_;
  NetPrinterDiscoverThread discoverThread_;
  WorkController controller_;
};
