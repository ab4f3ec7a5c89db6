#include "WorkController.h"

#include <QMetaMethod>

WorkController::WorkController(QObject *parent) : QObject(parent) {
  workObject_.moveToThread(&thread_);

  qRegisterMetaType<KxIOPortConfiguration>("KxIOPortConfiguration");
  qRegisterMetaType<KxProtoParameters>("KxProtoParameters");
  qRegisterMetaType<KxReadFlashParameters>("KxReadFlashParameters");
  qRegisterMetaType<KxWriteFlashParameters>("KxWriteFlashParameters");
  qRegisterMetaType<KxDownloadBootParameters>("KxDownloadBootParameters");
  qRegisterMetaType<KxUpdateProgramParameters>("KxUpdateProgramParameters");
  qRegisterMetaType<QList<KxWriteFlashParameters>>("QList<KxWriteFlashParameters>");
  qRegisterMetaType<size_t>("size_t");

  // Every request signal goes to the work object's slot of the same
  // signature; the work object lives in the worker thread, so the automatic
  // connection queues the call.
  const QMetaObject *mine = metaObject();
  const QMetaObject *worker = workObject_.metaObject();
  for (int i = mine->methodOffset(); i < mine->methodCount(); ++i) {
    const QMetaMethod signal = mine->method(i);
    if (signal.methodType() != QMetaMethod::Signal) continue;
    const int slot = worker->indexOfSlot(signal.methodSignature().constData());
    connect(this, signal, &workObject_, worker->method(slot));
  }

  thread_.start(QThread::InheritPriority);
}

WorkController::~WorkController() {
  workObject_.closePort();
  thread_.quit();
  thread_.wait();
}
