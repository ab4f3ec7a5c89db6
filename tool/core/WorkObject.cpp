/*
 * Carries out the device requests in the worker thread through the SDK. The communication test,
 * clear, stop at boot, read flash and update requests each open their own port with doOpenPort,
 * run their exchanges, close the port and emit their own finished signal; every status line goes
 * out through onMessage. The handle is held in an atomic and swapped out on close. The read and
 * send loops check portOpen and workEnabled before every window, so closing the port or clearing
 * the work flag from outside stops a transfer at the next window. On a serial port, reads and
 * updates first raise both ends to the transfer baud rate.
 */
#include "WorkObject.h"

#include "AppRelativePath.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Replies of the device (its identification text, acknowledgements) fit
// in 300 bytes.
constexpr uint32_t kReplyBufferSize = 300;
// Each read request of a window fetches 256 bytes.
constexpr uint32_t kReadPacketSize = 256;

// This is only reached with a nonzero total, because doRecvData returns early for an empty read
// and doSendData stops before this when nothing is left to send. Example: 3 of 8 gives "37.50%".
QString percentText(quint64 done, quint64 total) {
  return QString::asprintf("%.2f%%", static_cast<double>(done) * 100.0 / static_cast<double>(total));
}

}  // namespace

WorkObject::WorkObject(QObject *parent) : KxProtoWorkObject(parent) {}

WorkObject::~WorkObject() { closePort(); }

void WorkObject::closePort() {
  // Swapping in null first means only one caller gets the handle to close; a later call, such as
  // the one from the destructor after a request, does nothing.
  MV_HANDLE handle = handle_.exchange(nullptr);
  if (handle != nullptr) MV_Port_Close(handle);
}

// Example: 125000 ms is 125 s, shown as "Used Time 02:05"; more than 99 minutes takes more digits.
QString WorkObject::usedTimeText(qint64 elapsedMs) {
  const qint64 seconds = elapsedMs / 1000;
  return QString::asprintf("Used Time %02lld:%02lld", seconds / 60, seconds % 60);
}

// A file that cannot be opened and an empty file both give an empty array, which doUpdateProgram
// reports as a file it cannot open.
QByteArray WorkObject::readWholeFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The reply is cut at its first NUL; a reply without one is used whole.
QString WorkObject::replyText(const QByteArray &reply) {
  const int end = reply.indexOf('\0');
  return QString::fromUtf8(end < 0 ? reply : reply.left(end));
}

bool WorkObject::portOpen() const { return MV_Port_IsOpened(handle_.load()) != 0; }

bool WorkObject::workEnabled() const { return MV_Proto_IsWorkEnabled(handle_.load()) != 0; }

bool WorkObject::exchange(uint8_t head, uint16_t command, uint32_t parameter,
                          const QByteArray &data, uint32_t sendTimeout, uint32_t recvTimeout,
                          uint32_t retryCount, QByteArray *reply) {
  // The SDK is given the buffer's size. The received bytes are copied out only on success, and
  // only when the caller asks for the reply.
  unsigned char buffer[kReplyBufferSize] = {};
  unsigned int received = 0;
  const int ok = MV_Proto_SendPackageAndRecvResponseWithRetry(
      handle_.load(), head, command, parameter, static_cast<unsigned short>(data.size()),
      reinterpret_cast<const unsigned char *>(data.constData()), sendTimeout, recvTimeout,
      kReplyBufferSize, buffer, &received, retryCount);
  if (ok && reply != nullptr) *reply = QByteArray(reinterpret_cast<const char *>(buffer),
                                                  static_cast<int>(received));
  return ok != 0;
}

void WorkObject::doOpenPort(KxIOPortConfiguration kxPortPara, KxProtoParameters) {
  const QString description = KxPortText(kxPortPara.portDescription);
  emit onMessage(tr("Opening Port") + QStringLiteral(" ... ") + description);

  MV_HANDLE handle = nullptr;
  switch (kxPortPara.portType) {
    case KX_PORT_SERIAL:
      handle = MV_Proto_OpenCom(kxPortPara.comName, kxPortPara.baudrate, kxPortPara.dataBits,
                                kxPortPara.parity, kxPortPara.stopBits);
      break;
    case KX_PORT_USB:
      handle = MV_Proto_OpenUsb(kxPortPara.usbName);
      break;
    case KX_PORT_NET:
      handle = MV_Proto_OpenUdp("0.0.0.0", 0, kxPortPara.netAddress,
                                static_cast<unsigned short>(kxPortPara.netPort));
      break;
    default:
      break;
  }
  closePort();  // a request never inherits a port; there is none in practice
  handle_.store(handle);
  // Each new handle starts with work enabled, so a cancel made before this point has to be
  // repeated to take effect.
  MV_Proto_SetWorkEnabled(handle, 1);

  // Success is judged by asking the SDK whether the stored handle is open, not by the handle
  // alone.
  if (portOpen()) {
    emit onMessage(tr("Open Port Success") + QLatin1Char(' ') + description);
  } else {
    emit onMessage(tr("Open Port Failed") + QLatin1Char(' ') + description);
  }
}

void WorkObject::doCommunicationTest(KxIOPortConfiguration kxPortPara,
                                     KxProtoParameters kxProtoPara) {
  doOpenPort(kxPortPara, kxProtoPara);
  if (portOpen()) {
    emit onMessage(tr("Communicating..."));
    QByteArray reply;
    if (exchange(kxProtoPara.head, 0x0020, 0, QByteArrayLiteral("DEVICE??"), kxProtoPara.sendTimeout,
                 kxProtoPara.recvTimeout, kxProtoPara.retryCount, &reply)) {
      emit onMessage(tr("Find Printer") + QLatin1Char(' ') + replyText(reply));
    } else {
      emit onMessage(tr("Communication Failed"));
    }
  }
  // The port is closed and the finished signal emitted whether or not the open worked, so the
  // front end always learns that the request ended.
  closePort();
  emit onCommunicationTestFinished();
}

void WorkObject::doClearParameters(KxIOPortConfiguration kxPortPara,
                                   KxProtoParameters kxProtoPara) {
  doOpenPort(kxPortPara, kxProtoPara);
  if (portOpen()) {
    emit onMessage(tr("Clearing..."));
    // The clear sends command 0x00FD with no data; only the acknowledgement decides success.
    if (exchange(kxProtoPara.head, 0x00FD, 0, QByteArray(), kxProtoPara.sendTimeout,
                 kxProtoPara.recvTimeout, kxProtoPara.retryCount)) {
      emit onMessage(tr("Clear Successful"));
    } else {
      emit onMessage(tr("Clear Failed"));
    }
  }
  closePort();
  emit onClearParametersFinished();
}

void WorkObject::doStopAtBoot(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara) {
  doOpenPort(kxPortPara, kxProtoPara);
  if (portOpen()) {
    emit onMessage(tr("Sending a..."));
    // Returns only when the boot loader answers, on Cancel or when the port closes.
    if (MV_Proto_StopAtBootBySenda(handle_.load()) == 1) {
      emit onMessage(tr("Stoped at boot"));
    } else {
      emit onMessage(tr("Failed to stop at boot"));
    }
  }
  closePort();
  emit onStopAtBootFinished();
}

// The device is told first, at the current rate, and the host changes its own rate only after the
// device acknowledges; the other order would send the command at a rate the device is not yet
// using. The retry count is 1 whatever the protocol's own setting.
bool WorkObject::doChangeBaudrate(uint8_t sendhead, uint32_t sendtimeout, uint32_t recvtimeout,
                                  uint32_t baudrate) {
  const int rate = static_cast<int>(baudrate);
  emit onMessage(QString::asprintf("Changing Device Baudrate To %d", rate));
  if (!exchange(sendhead, 0x002B, baudrate, QByteArray(), sendtimeout, recvtimeout, 1)) {
    emit onMessage(QString::asprintf("Change Device Baudrate To %d Failed", rate));
    return false;
  }
  emit onMessage(QString::asprintf("Change Device Baudrate To %d Success", rate));
  // A failure here returns false with the device already at the new rate.
  if (MV_Proto_SetComBaudrate(handle_.load(), rate) != 1) {
    emit onMessage(QString::asprintf("Set Local Baudrate To %d Failed", rate));
    return false;
  }
  emit onMessage(QString::asprintf("Set Local Baudrate To %d Success", rate));
  return true;
}

QByteArray WorkObject::doRecvData(uint8_t sendhead, uint16_t cmd, uint32_t para,
                                  uint32_t data_length, uint32_t pktcount,
                                  uint32_t pktsendtimeout, uint32_t pktrecvtimeout,
                                  uint32_t pktmaxretry) {
  QByteArray result;
  if (data_length == 0) return result;

  // Reads in windows of packetsPerWindow × 256 bytes, a count of 0 taken as 1, each at address
  // para plus the bytes already held. Example: 1000 bytes at 2 packets a window take 512 bytes,
  // then 488. The loop ends on a full result, an SDK failure, an empty reply, a closed port or
  // disabled work, and returns whatever arrived; the caller compares the length.
  const quint64 window = quint64(std::max<uint32_t>(pktcount, 1)) * kReadPacketSize;
  while (portOpen() && workEnabled()) {
    const uint32_t have = static_cast<uint32_t>(result.size());
    if (have == data_length) {
      emit onMessage(tr("Read Success"));
      break;
    }
    emit onMessage(tr("Reading...") + percentText(have, data_length));

    const uint32_t wanted = static_cast<uint32_t>(std::min<quint64>(window, data_length - have));
    QByteArray buffer(static_cast<int>(wanted), '\0');
    unsigned int received = 0;
    if (!MV_Proto_RecvDataWithRetry(handle_.load(), sendhead, cmd, para + have, pktsendtimeout,
                                    pktrecvtimeout, wanted,
                                    reinterpret_cast<unsigned char *>(buffer.data()), &received,
                                    pktmaxretry)) {
      break;
    }
    // A device that answers with no data would otherwise be asked forever.
    if (received == 0) break;
    // A window may bring fewer bytes than asked for; the next one starts right after them.
    result.append(buffer.constData(), static_cast<int>(received));
  }
  return result;
}

// Only a serial port set below the transfer rate is raised: 115200 with a transfer rate of 921600
// is raised, and USB and network ports never are.
bool WorkObject::raiseApplies(const KxIOPortConfiguration &port, const KxProtoParameters &proto) {
  return port.portType == KX_PORT_SERIAL && port.baudrate < proto.transferBaudrate;
}

bool WorkObject::raiseBaudrate(const KxProtoParameters &proto) {
  return doChangeBaudrate(proto.head, proto.sendTimeout, proto.recvTimeout,
                          static_cast<uint32_t>(proto.transferBaudrate));
}

// Sets both ends back to the port's configured rate; a failure only shows in the messages.
void WorkObject::restoreBaudrate(const KxIOPortConfiguration &port,
                                 const KxProtoParameters &proto) {
  doChangeBaudrate(proto.head, proto.sendTimeout, proto.recvTimeout,
                   static_cast<uint32_t>(port.baudrate));
}

void WorkObject::doReadFlash(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara,
                             KxReadFlashParameters kxReadPara) {
  bool result = false;
  QByteArray received;
  doOpenPort(kxPortPara, kxProtoPara);
  if (portOpen()) {
    QElapsedTimer timer;
    timer.start();
    const bool raise = raiseApplies(kxPortPara, kxProtoPara);
    // A failed raise skips the read, so the result stays false and nothing is restored.
    if (!raise || raiseBaudrate(kxProtoPara)) {
      received = doRecvData(kxProtoPara.head, kxReadPara.command, kxReadPara.parameter,
                            kxReadPara.length, kxProtoPara.packetsPerWindow,
                            kxProtoPara.sendTimeout, kxProtoPara.recvTimeout,
                            kxProtoPara.retryCount);
      // Only the full requested length counts as success. The rate is restored whether or not the
      // read was complete, and a short or empty read still goes out with the finished signal.
      result = static_cast<uint32_t>(received.size()) == kxReadPara.length;
      if (raise) restoreBaudrate(kxPortPara, kxProtoPara);
    }
    if (result) {
      emit onMessage(tr("Read Success") + QLatin1Char(' ') + usedTimeText(timer.elapsed()));
    }
  }
  closePort();
  emit onReadFlashFinished(result, kxReadPara, received);
}

void WorkObject::onDownloadBootMessage(const char *message, const void *private_data) {
  // The boot-loader downloaders' progress callback: private_data is the work
  // object that runs the download.
  auto *target = static_cast<WorkObject *>(const_cast<void *>(private_data));
  if (target != nullptr && message != nullptr) emit target->onMessage(QString::fromUtf8(message));
}

bool WorkObject::doSendData(uint8_t sendhead, uint16_t cmd, uint32_t para, uint32_t data_length,
                            uint8_t *data_buffer, uint16_t pktsize, uint32_t pktcount,
                            uint32_t pktsendtimeout, uint32_t pktrecvtimeout,
                            uint32_t pktmaxretry, QString progress_hint) {
  // Each SDK call sends up to packetSize × packetsPerWindow bytes, a count of 0 taken as 1, at
  // address para plus the bytes already sent, with the packet size passed on. Example: 1000 bytes
  // in 256-byte packets, 2 a window, go as 512 bytes, then 488. Zero bytes to send succeed at
  // once.
  const quint64 window = quint64(pktsize) * std::max<uint32_t>(pktcount, 1);
  uint32_t sent = 0;
  while (portOpen() && workEnabled()) {
    if (sent == data_length) {
      emit onMessage(tr("Download Success"));
      break;
    }
    emit onMessage(progress_hint + percentText(sent, data_length));

    const uint32_t count = static_cast<uint32_t>(std::min<quint64>(window, data_length - sent));
    if (!MV_Proto_SendDataWithRetry(handle_.load(), sendhead, cmd, para + sent, count,
                                    data_buffer + sent, pktsize, pktsendtimeout, pktrecvtimeout,
                                    pktmaxretry)) {
      break;
    }
    sent += count;
  }
  // True only when every byte went out; a stop or an SDK failure leaves sent short.
  return sent == data_length;
}

void WorkObject::doUpdateProgram(KxIOPortConfiguration kxPortPara, KxProtoParameters kxProtoPara,
                                 KxUpdateProgramParameters kxUpdatePara) {
  const QString path = resolveAppRelativePath(kxUpdatePara.programFile);
  QByteArray program = readWholeFile(path);
  // A missing or empty file ends the request before any port is opened, still with its finished
  // signal.
  if (program.isEmpty()) {
    emit onMessage(tr("Unable Open File") + QLatin1Char(' ') + path);
    emit onUpdateProgramFinished();
    return;
  }

  doOpenPort(kxPortPara, kxProtoPara);
  if (portOpen()) {
    QElapsedTimer timer;
    timer.start();
    // The steps run in order: raise the rate if that applies, send the begin command with
    // parameter 0, send the data from address 0, then send the same command with parameter
    // 0xFFFFFFFF to end. A failure at any step skips the rest.
    if ((!raiseApplies(kxPortPara, kxProtoPara) || raiseBaudrate(kxProtoPara)) &&
        exchange(kxProtoPara.head, kxUpdatePara.beginEndCommand, 0, QByteArray(),
                 kxProtoPara.sendTimeout, kxProtoPara.recvTimeout, kxProtoPara.retryCount)) {
      const bool sent = doSendData(
          kxProtoPara.head, kxUpdatePara.dataCommand, 0, static_cast<uint32_t>(program.size()),
          reinterpret_cast<uint8_t *>(program.data()), static_cast<uint16_t>(kxProtoPara.packetSize),
          kxProtoPara.packetsPerWindow, kxProtoPara.sendTimeout, kxProtoPara.recvTimeout,
          kxProtoPara.retryCount, QFileInfo(path).fileName() + QStringLiteral("..."));
      if (sent) {
        exchange(kxProtoPara.head, kxUpdatePara.beginEndCommand, 0xFFFFFFFF, QByteArray(),
                 kxProtoPara.sendTimeout, kxProtoPara.recvTimeout, kxProtoPara.retryCount);
        emit onMessage(tr("Update Success") + QLatin1Char(' ') + usedTimeText(timer.elapsed()));
      }
    }
  }
  // The device is left at the transfer rate: it restarts into the new program.
  closePort();
  emit onUpdateProgramFinished();
}
