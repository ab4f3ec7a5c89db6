/*
 * Owns the worker thread. The constructor moves the work object into the thread, registers every
 * record type the queued signals carry, wires each request signal to the slot of the same name,
 * and only then starts the thread. The destructor closes the port and joins the thread before the
 * members go.
 */
#include "WorkController.h"

#include <QMetaMethod>

WorkController::WorkController(QObject *parent) : QObject(parent) {
  // Moved before the thread starts, so every queued slot call already runs in the worker thread.
  workObject_.moveToThread(&thread_);

  // Queued calls copy their arguments by type name, so each name here must match the spelling in
  // the signal signatures.
  qRegisterMetaType<KxIOPortConfiguration>("KxIOPortConfiguration");
  qRegisterMetaType<KxProtoParameters>("KxProtoParameters");
  qRegisterMetaType<KxReadFlashParameters>("KxReadFlashParameters");
  qRegisterMetaType<KxWriteFlashParameters>("KxWriteFlashParameters");
  qRegisterMetaType<KxDownloadBootParameters>("KxDownloadBootParameters");
  qRegisterMetaType<KxUpdateProgramParameters>("KxUpdateProgramParameters");
  qRegisterMetaType<QList<KxWriteFlashParameters>>("QList<KxWriteFlashParameters>");
  qRegisterMetaType<size_t>("size_t");
  qRegisterMetaType<KxJobResult>("KxJobResult");

  // The work object lives in the worker thread, so the automatic connection
  // queues each call.
  connectByName(this, &workObject_);

  thread_.start(QThread::InheritPriority);
}

void WorkController::connectByName(QObject *requester, QObject *worker) {
  const QMetaObject *from = requester->metaObject();
  const QMetaObject *to = worker->metaObject();
  // Starting at methodOffset skips QObject's own signals, such as destroyed, which have no
  // matching slot.
  for (int i = from->methodOffset(); i < from->methodCount(); ++i) {
    const QMetaMethod signal = from->method(i);
    if (signal.methodType() != QMetaMethod::Signal) continue;
    const QByteArray signature = signal.methodSignature();
    // methodSignature gives the normalized form that indexOfSlot expects.
    const int slot = to->indexOfSlot(signature.constData());
    if (slot < 0 || !connect(requester, signal, worker, to->method(slot))) {
      qFatal("%s::%s reaches no slot of %s", from->className(), signature.constData(),
             to->className());
    }
  }
}

WorkController::~WorkController() {
  // Closing from this thread also releases a handle a running job still holds, so the job can end
  // before the wait below.
  workObject_.closePort();
  // quit lets the current queued call finish; wait blocks until the thread has ended, so the work
  // object is not destroyed while it runs.
  thread_.quit();
  thread_.wait();
}
