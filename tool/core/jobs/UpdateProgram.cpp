// Replaces the device's application program.
#include "AppRelativePath.h"
#include "JobSteps.h"
#include "Jobs.h"
#include "KxProtocol.h"
#include "WorkObject.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace jobs {

KxJobFailure updateProgram(WorkObject &worker, const KxIOPortConfiguration &port,
                           const KxProtoParameters &proto,
                           const KxUpdateProgramParameters &update) {
  // The file is read whole before the port opens, so an unreadable file fails the job without
  // touching the device.
  const QString path = resolveAppRelativePath(update.programFile);
  QByteArray program;
  if (!readFileToSend(worker, path, WorkObject::tr("Unable Open File") + QLatin1Char(' '),
                      &program)) {
    return KxJobFailure::FileUnreadable;
  }

  // The device is left at the transfer rate: it restarts into the new program.
  return onOpenedPort(worker, port, proto, [&] {
    QElapsedTimer timer;
    timer.start();
    if (raiseApplies(port, proto) && !raiseBaudrate(worker, proto)) {
      return KxJobFailure::BaudrateChange;
    }
    // begin times only the begin exchange, so stopCause can tell an early end (port closed or
    // Cancel) from every attempt timing out. timer spans the whole update for the closing line.
    QElapsedTimer begin;
    begin.start();
    // The begin carries parameter 0, and the end later uses the same command with kProgramEnd as
    // its parameter.
    if (!exchange(worker, proto.head, update.beginEndCommand, 0, QByteArray(), proto.sendTimeout,
                  proto.recvTimeout, proto.retryCount)) {
      emit worker.onMessage(
          QStringLiteral("Update not started: ") +
          stopCause(worker, proto.retryCount, proto.recvTimeout, begin.elapsed()));
      return KxJobFailure::NoAnswer;
    }
    // The program goes to address 0 in packets of proto.packetSize, which must fit in 16 bits for
    // the cast to keep it. The file name with "..." becomes the progress hint.
    if (!sendData(worker, proto.head, update.dataCommand, 0, static_cast<uint32_t>(program.size()),
                  reinterpret_cast<const uint8_t *>(program.constData()),
                  static_cast<uint16_t>(proto.packetSize), proto.packetsPerWindow,
                  proto.sendTimeout, proto.recvTimeout, proto.retryCount,
                  QFileInfo(path).fileName() + QStringLiteral("..."))) {
      // sendData has already reported where the transfer stopped and why, so no line is added
      // here. The end command is not sent.
      return KxJobFailure::TransferStopped;
    }
    // The end's answer changes nothing: the program is in.
    exchange(worker, proto.head, update.beginEndCommand, KxProtocol::kProgramEnd, QByteArray(),
             proto.sendTimeout, proto.recvTimeout, proto.retryCount);
    // Success is reported whatever the end exchange returned.
    emit worker.onMessage(WorkObject::tr("Update Success") + QLatin1Char(' ') +
                          WorkObject::usedTimeText(timer.elapsed()));
    return KxJobFailure::None;
  });
}

}  // namespace jobs
