// The work behind the work object's slots, one job (or one family of
// steps) a file. A request job returns its failure (None on success); the
// slot reports it and emits the finished signal.
#pragma once

#include "KxJobResult.h"
#include "KxRequestRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

class WorkObject;

namespace jobs {

// What a board download writes, group by group in this order; a group the
// request leaves out is empty.
struct BoardDownload {
  QList<KxWriteFlashParameters> configuration;  // files read by the worker
  QList<KxWriteFlashParameters> programs;       // files read by the worker
  // V1 boards: the fonts packed into one image of fontSize, written with
  // command 0xED at 0; V2 boards: the fonts as they are, data filled.
  bool packFonts = false;
  size_t fontSize = 0;
  QList<KxWriteFlashParameters> fonts;
  QList<KxWriteFlashParameters> internalFonts;  // files read by the worker
  QList<KxWriteFlashParameters> extraData;      // data filled
};

// Requests.
KxJobFailure communicationTest(WorkObject &worker, const KxIOPortConfiguration &port,
                               const KxProtoParameters &proto);
KxJobFailure clearParameters(WorkObject &worker, const KxIOPortConfiguration &port,
                             const KxProtoParameters &proto);
KxJobFailure stopAtBoot(WorkObject &worker, const KxIOPortConfiguration &port,
                        const KxProtoParameters &proto);
// The bytes read go to *received, also when fewer than asked for arrived.
KxJobFailure readFlash(WorkObject &worker, const KxIOPortConfiguration &port,
                       const KxProtoParameters &proto, const KxReadFlashParameters &read,
                       QByteArray *received);
KxJobFailure updateProgram(WorkObject &worker, const KxIOPortConfiguration &port,
                           const KxProtoParameters &proto, const KxUpdateProgramParameters &update);
KxJobFailure writeFlash(WorkObject &worker, const KxIOPortConfiguration &port,
                        const KxProtoParameters &proto, const QList<KxWriteFlashParameters> &list);
KxJobFailure downloadFonts(WorkObject &worker, const KxIOPortConfiguration &port,
                           const KxProtoParameters &proto,
                           const QList<KxWriteFlashParameters> &fonts);
KxJobFailure downloadBoot(WorkObject &worker, const KxIOPortConfiguration &port,
                          const KxProtoParameters &proto, const KxDownloadBootParameters &boot);
KxJobFailure burnBoardFlash(WorkObject &worker, const KxIOPortConfiguration &port,
                            const KxProtoParameters &proto,
                            const QList<KxWriteFlashParameters> &fonts, size_t flashSize);
KxJobFailure boardFlash(WorkObject &worker, const KxIOPortConfiguration &port,
                        const KxProtoParameters &proto, const BoardDownload &download);

// Steps the requests share, slots of their own.
bool changeBaudrate(WorkObject &worker, uint8_t head, uint32_t sendTimeout, uint32_t recvTimeout,
                    uint32_t baudrate);
QByteArray recvData(WorkObject &worker, uint8_t head, uint16_t command, uint32_t parameter,
                    uint32_t length, uint32_t packetsPerWindow, uint32_t sendTimeout,
                    uint32_t recvTimeout, uint32_t retryCount);
bool sendData(WorkObject &worker, uint8_t head, uint16_t command, uint32_t parameter,
              uint32_t length, const uint8_t *data, uint16_t packetSize, uint32_t packetsPerWindow,
              uint32_t sendTimeout, uint32_t recvTimeout, uint32_t retryCount, const QString &hint);
int devicePacketSize(WorkObject &worker, uint8_t head, uint32_t sendTimeout, uint32_t recvTimeout);

}  // namespace jobs
