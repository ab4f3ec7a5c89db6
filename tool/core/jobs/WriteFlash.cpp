// Writes a list of entries into the flash, one after another.
#include "AppRelativePath.h"
#include "JobSteps.h"
#include "Jobs.h"
#include "KxProtocol.h"
#include "ToolDebug.h"
#include "WorkObject.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace jobs {

namespace {

// Over USB the device may ask for larger packets than the configured ones.
uint32_t negotiatedPacketSize(WorkObject &worker, const KxIOPortConfiguration &port,
                              const KxProtoParameters &proto) {
  if (port.portType != KX_PORT_USB) return proto.packetSize;
  const int answer = devicePacketSize(worker, proto.head, proto.sendTimeout, proto.recvTimeout);
  // Only the default size gives way to the device's own.
  if (answer < 1 || answer > 65535 || proto.packetSize != KxProtocol::kDefaultPacketSize) {
    return proto.packetSize;
  }
  const QString line = QString::asprintf("Set PacketSize To %d", answer);
  toolDebugPrint(line);
  emit worker.onMessage(line);
  return static_cast<uint32_t>(answer);
}

// Each entry is verified right after its write, when asked to: a later
// entry that overlaps it wins, as it does without verifying.
KxJobFailure sendEntries(WorkObject &worker, const KxProtoParameters &proto, uint32_t packetSize,
                         const QList<KxWriteFlashParameters> &list) {
  for (const KxWriteFlashParameters &entry : list) {
    const QString hint =
        QFileInfo(resolveAppRelativePath(entry.file)).fileName() + QStringLiteral("...");
    if (!sendData(worker, proto.head, static_cast<uint16_t>(entry.command), entry.parameter,
                  static_cast<uint32_t>(entry.data.size()),
                  reinterpret_cast<const uint8_t *>(entry.data.constData()),
                  static_cast<uint16_t>(packetSize), proto.packetsPerWindow, proto.sendTimeout,
                  proto.recvTimeout, proto.retryCount, hint)) {
      return KxJobFailure::TransferStopped;
    }
    if (proto.verify) {
      const KxJobFailure failure = verifyWrite(worker, proto, packetSize, entry, hint);
      if (failure != KxJobFailure::None) return failure;
    }
  }
  return KxJobFailure::None;
}

}  // namespace

KxJobFailure writeFlash(WorkObject &worker, const KxIOPortConfiguration &port,
                        const KxProtoParameters &proto, const QList<KxWriteFlashParameters> &list) {
  return onOpenedPort(worker, port, proto, [&] {
    QElapsedTimer timer;
    timer.start();
    const uint32_t packetSize = negotiatedPacketSize(worker, port, proto);
    const bool raise = raiseApplies(port, proto);
    if (raise && !raiseBaudrate(worker, proto)) return KxJobFailure::BaudrateChange;
    const KxJobFailure failure = sendEntries(worker, proto, packetSize, list);
    if (raise) restoreBaudrate(worker, port, proto);
    if (failure != KxJobFailure::None) return failure;
    if (list.isEmpty()) return KxJobFailure::NothingToWrite;
    emit worker.onMessage(WorkObject::tr("All Download Success") + QLatin1Char(' ') +
                          WorkObject::usedTimeText(timer.elapsed()));
    return KxJobFailure::None;
  });
}

}  // namespace jobs
