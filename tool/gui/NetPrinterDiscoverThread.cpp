#include "NetPrinterDiscoverThread.h"

#include <morvane.h>

namespace {

constexpr unsigned int kSearchMs = 3000;

// Called on the SDK's receive threads, possibly several at once: it only
// emits, and the queued connection hands the texts to the window's thread.
void onDiscovered(const char *localAddress, const char *mac, const char *ip, const char *name,
                  void *context) {
  emit static_cast<NetPrinterDiscoverThread *>(context)->netPrinterDiscovered(
      QString::fromUtf8(localAddress), QString::fromUtf8(mac), QString::fromUtf8(ip),
      QString::fromUtf8(name));
}

}  // namespace

NetPrinterDiscoverThread::NetPrinterDiscoverThread(QObject *parent) : QThread(parent) {}

NetPrinterDiscoverThread::~NetPrinterDiscoverThread() {
  requestStop();
  wait();
}

void NetPrinterDiscoverThread::allowRun() { __atomic_store_n(&stop_, 0, __ATOMIC_RELAXED); }

void NetPrinterDiscoverThread::requestStop() { __atomic_store_n(&stop_, 1, __ATOMIC_RELAXED); }

void NetPrinterDiscoverThread::run() {
  MV_Port_EnumNetPrinter(kSearchMs, &stop_, onDiscovered, this);
}
