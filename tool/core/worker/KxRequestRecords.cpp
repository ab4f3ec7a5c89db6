/*
 * Builds the port and protocol records that front ends hand to the worker, and moves text in and
 * out of the port record's fixed character arrays. Every port builder starts from an all-zero
 * record and then fills only the fields its port type uses, so the rest read as zero or empty.
 */
#include "KxRequestRecords.h"

#include "KxProtocol.h"

#include <algorithm>
#include <cstring>

KxIOPortConfiguration KxEmptyPortConfiguration() {
  KxIOPortConfiguration config;
  // Zeroes the whole struct, padding included, so a byte-wise copy carries no stray bytes and
  // every text field starts as an empty string.
  std::memset(&config, 0, sizeof config);
  return config;
}

void KxSetPortText(char (&field)[KxIOPortConfiguration::kTextCapacity], const QString &text) {
  const QByteArray bytes = text.toLocal8Bit();
  // One byte is kept for the terminator and the cut counts bytes, not characters: a 400-byte text
  // keeps its first 299 bytes.
  const size_t count = std::min(static_cast<size_t>(bytes.size()), sizeof field - 1);
  std::memcpy(field, bytes.constData(), count);
  field[count] = '\0';
}

QString KxPortText(const char (&field)[KxIOPortConfiguration::kTextCapacity]) {
  // qstrnlen stops at the capacity, so a field with no terminator still yields at most 300 bytes.
  return QString::fromLocal8Bit(field, static_cast<int>(qstrnlen(field, sizeof field)));
}

KxProtoParameters KxDefaultProtoParameters(int transferBaudrate, uint8_t head,
                                           uint32_t packetsPerWindow, uint32_t packetSize) {
  KxProtoParameters proto{};
  proto.transferBaudrate = transferBaudrate;
  proto.head = head;
  // The reply head is paired with the head sent: the alternate head gets the alternate reply head,
  // any other head the standard one.
  proto.replyHead =
      head == KxProtocol::kAlternateHead ? KxProtocol::kAlternateReplyHead : KxProtocol::kReplyHead;
  proto.packetSize =
      std::clamp<uint32_t>(packetSize, KxProtocol::kMinPacketSize, KxProtocol::kMaxPacketSize);
  // A window count of 0 is taken as 1, so the time-out below never loses its window term.
  proto.packetsPerWindow = packetsPerWindow == 0 ? 1 : packetsPerWindow;
  proto.sendTimeout = 60000;
  // A window of 256-byte packets gets 100 ms each on top of one second.
  proto.recvTimeout = (proto.packetsPerWindow * proto.packetSize / 256 + 10) * 100;
  proto.retryCount = 20;
  return proto;
}

KxIOPortConfiguration KxSerialPortConfiguration(const QString &name, int baudrate) {
  KxIOPortConfiguration config = KxEmptyPortConfiguration();
  config.portType = KX_PORT_SERIAL;
  KxSetPortText(config.comName, name);
  config.baudrate = baudrate;
  config.dataBits = 8;
  config.parity = 0;
  // 0 is one stop bit in this record's counting.
  config.stopBits = 0;
  KxSetPortText(config.portDescription, name);
  return config;
}

KxIOPortConfiguration KxNetPortConfiguration(const QString &address, int port) {
  KxIOPortConfiguration config = KxEmptyPortConfiguration();
  config.portType = KX_PORT_NET;
  KxSetPortText(config.netAddress, address);
  config.netPort = port;
  KxSetPortText(config.portDescription,
                QString::asprintf("%s:%d", config.netAddress, config.netPort));
  return config;
}

KxIOPortConfiguration KxUsbPortConfiguration(const QString &name) {
  KxIOPortConfiguration config = KxEmptyPortConfiguration();
  config.portType = KX_PORT_USB;
  KxSetPortText(config.usbName, name);
  KxSetPortText(config.portDescription, name);
  return config;
}
