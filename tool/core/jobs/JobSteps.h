// What the jobs share beyond the work object's slots: the request frame,
// one exchange, the serial speed-up and progress reports.
#pragma once

#include "KxJobResult.h"
#include "KxRequestRecords.h"

#include <QByteArray>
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
// failureText + path, then the reason on a line of its own, and is false.
bool readFileToSend(WorkObject &worker, const QString &path, const QString &failureText,
                    QByteArray *data);

// The transfer speed-up: true when the request must first switch to the
// transfer baud rate (and back afterwards).
bool raiseApplies(const KxIOPortConfiguration &port, const KxProtoParameters &proto);
bool raiseBaudrate(WorkObject &worker, const KxProtoParameters &proto);
void restoreBaudrate(WorkObject &worker, const KxIOPortConfiguration &port,
                     const KxProtoParameters &proto);

// One step of a transfer: the numbers, then the line hint + percentage.
void reportProgress(WorkObject &worker, const QString &hint, quint64 done, quint64 total);

// Why an exchange or a transfer ended early, for the line that says so: the
// port closed, Cancel, or every attempt of the failed call (which took
// elapsedMs) went unanswered.
QString stopCause(const WorkObject &worker, uint32_t attempts, uint32_t recvTimeout,
                  qint64 elapsedMs);

}  // namespace jobs
