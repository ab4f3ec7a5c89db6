// Proves that a written entry is in the flash: reads it back and writes
// again, packet by packet, what the flash got wrong.
#include "JobSteps.h"
#include "Jobs.h"
#include "KxProtocol.h"
#include "WorkObject.h"

#include <QVector>

#include <algorithm>
#include <cstring>

namespace jobs {

namespace {

// A stretch of the entry, by offset in its data.
struct Range {
  uint32_t offset;
  uint32_t length;
};

// Adds the blocks (one write packet each) of range whose flash bytes differ from the
// data to differing, joining neighbours; notes the first differing byte.
void collectDifferences(const QByteArray &flash, const QByteArray &data, const Range &range,
                        uint32_t block, QVector<Range> *differing, qint64 *firstByte) {
  const char *expected = data.constData() + range.offset;
  for (uint32_t at = 0; at < range.length; at += block) {
    const uint32_t count = std::min(block, range.length - at);
    const char *got = flash.constData() + at;
    if (std::memcmp(got, expected + at, count) == 0) continue;
    if (*firstByte < 0) {
      const auto mismatch = std::mismatch(got, got + count, expected + at);
      *firstByte = range.offset + at + (mismatch.first - got);
    }
    const uint32_t offset = range.offset + at;
    if (!differing->isEmpty() && differing->last().offset + differing->last().length == offset) {
      differing->last().length += count;
    } else {
      differing->append({offset, count});
    }
  }
}

}  // namespace

KxJobFailure verifyWrite(WorkObject &worker, const KxProtoParameters &proto, uint32_t packetSize,
                         const KxWriteFlashParameters &entry, const QString &hint) {
  const uint32_t block = std::max<uint32_t>(packetSize, 1);
  QVector<Range> toCheck = {{0, static_cast<uint32_t>(entry.data.size())}};
  for (uint32_t attempt = 1;; ++attempt) {
    QVector<Range> differing;
    qint64 firstByte = -1;
    for (const Range &range : toCheck) {
      const QByteArray flash =
          receiveData(worker, proto.head, KxProtocol::kReadFlash, entry.parameter + range.offset,
                      range.length, proto.packetsPerWindow, proto.sendTimeout, proto.recvTimeout,
                      proto.retryCount, WorkObject::tr("Verifying..."), QString());
      if (static_cast<uint32_t>(flash.size()) != range.length) {
        return KxJobFailure::TransferStopped;
      }
      collectDifferences(flash, entry.data, range, block, &differing, &firstByte);
    }
    if (differing.isEmpty()) {
      emit worker.onMessage(WorkObject::tr("Verify Success"));
      return KxJobFailure::None;
    }

    const QString failed = QString::asprintf("Verify Failed at 0x%08X",
                                             static_cast<uint32_t>(entry.parameter + firstByte));
    if (attempt >= proto.retryCount) {
      emit worker.onMessage(failed);
      return KxJobFailure::VerifyFailed;
    }
    emit worker.onMessage(failed + QStringLiteral(", writing again"));
    for (const Range &range : differing) {
      if (!sendData(worker, proto.head, static_cast<uint16_t>(entry.command),
                    entry.parameter + range.offset, range.length,
                    reinterpret_cast<const uint8_t *>(entry.data.constData()) + range.offset,
                    static_cast<uint16_t>(packetSize), proto.packetsPerWindow, proto.sendTimeout,
                    proto.recvTimeout, proto.retryCount, hint)) {
        return KxJobFailure::TransferStopped;
      }
    }
    toCheck = differing;
  }
}

}  // namespace jobs
