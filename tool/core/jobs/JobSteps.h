// What the jobs share beyond the work object's slots: the request frame,
// one exchange, the serial speed-up, reading back and verifying.
#pragma once

#include "KxJobResult.h"
#include "KxRequestRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class WorkObject;

namespace jobs {

// The frame of a request: opens the port, runs steps when it opened, closes
// it again.
KxJobFailure onOpenedPort(WorkObject &worker, const KxIOPortConfiguration &port,
                          const KxProtoParameters &proto,
                          const std::function<KxJobFailure()> &steps);

bool portOpen(const WorkObject &worker);
bool workEnabled(const WorkObject &worker);

// One exchange of the update protocol; the reply goes to *reply when given.
bool exchange(const WorkObject &worker, uint8_t head, uint16_t command, uint32_t parameter,
              const QByteArray &data, uint32_t sendTimeout, uint32_t recvTimeout,
              uint32_t retryCount, QByteArray *reply = nullptr);
// The device's reply up to its first zero byte, as UTF-8 text.
QString replyText(const QByteArray &reply);
// Reads a file to send whole into *data. When it cannot, reports
// failureText + path (the text carries its own separator), then the reason
// on a line of its own, and is false.
bool readFileToSend(WorkObject &worker, const QString &path, const QString &failureText,
                    QByteArray *data);
// Appends the entries to *loaded with each file read whole; stops at the
// first file that cannot be read, as readFileToSend reports it.
bool loadEntries(WorkObject &worker, const QList<KxWriteFlashParameters> &entries,
                 const QString &failureText, QList<KxWriteFlashParameters> *loaded);

// The transfer speed-up: true when the request must first switch to the
// transfer baud rate (and back afterwards).
bool raiseApplies(const KxIOPortConfiguration &port, const KxProtoParameters &proto);
bool raiseBaudrate(WorkObject &worker, const KxProtoParameters &proto);
void restoreBaudrate(WorkObject &worker, const KxIOPortConfiguration &port,
                     const KxProtoParameters &proto);

// recvData's loop with its own progress text; doneLine, when not empty,
// is the line it ends with once every byte is in.
QByteArray receiveData(WorkObject &worker, uint8_t head, uint16_t command, uint32_t parameter,
                       uint32_t length, uint32_t packetsPerWindow, uint32_t sendTimeout,
                       uint32_t recvTimeout, uint32_t retryCount, const QString &hint,
                       const QString &doneLine);

// Reads a written entry back and writes again the packets that differ, until
// the flash holds the entry or the retry count is spent (the first write
// counts as one attempt).
KxJobFailure verifyWrite(WorkObject &worker, const KxProtoParameters &proto, uint32_t packetSize,
                         const KxWriteFlashParameters &entry, const QString &hint);

// Why an exchange or a transfer ended early, for the line that says so: the
// port closed, Cancel, or every attempt of the failed call (which took
// elapsedMs) went unanswered.
QString stopCause(const WorkObject &worker, uint32_t attempts, uint32_t recvTimeout,
                  qint64 elapsedMs);

}  // namespace jobs
