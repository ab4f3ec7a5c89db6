// The plain records that travel by value from a front end to the worker
// through queued signals.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <cstdint>

// Port types as the window and the worker number them.
enum KxPortType : int {
  KX_PORT_NONE = 0,
  KX_PORT_SERIAL = 1,
  KX_PORT_USB = 4,
  KX_PORT_NET = 16,
};

// Copied byte-wise through queued calls, so every text is a fixed array.
struct KxIOPortConfiguration {
  static constexpr size_t kTextCapacity = 300;

  char portDescription[kTextCapacity];
  int portType;
  char comName[kTextCapacity];
  int baudrate;
  int dataBits;
  int parity;
  int stopBits;
  char netAddress[kTextCapacity];
  int netPort;
  char usbName[kTextCapacity];
};

struct KxProtoParameters {
  int transferBaudrate;
  uint8_t head;
  uint8_t replyHead;  // kept for the front end; the worker never reads it
  uint32_t packetsPerWindow;
  uint32_t packetSize;
  uint32_t sendTimeout;
  uint32_t recvTimeout;
  uint32_t retryCount;
  // The write jobs read each written range back and write again what
  // differs, within the retry count. Off in the front ends' defaults.
  bool verify;
};

struct KxReadFlashParameters {
  uint16_t command;
  uint32_t parameter;
  uint32_t length;
};

struct KxWriteFlashParameters {
  int command;  // sent as 16 bits
  uint32_t parameter;
  QString file;  // application-relative
  QByteArray data;
};

struct KxDownloadBootParameters {
  QString cpuType;
  QString bootFile;  // application-relative
};

struct KxUpdateProgramParameters {
  uint16_t beginEndCommand;
  uint16_t dataCommand;
  QString programFile;  // application-relative
};

// An all-zero port record, the state the window starts from.
KxIOPortConfiguration KxEmptyPortConfiguration();

// Copies text (local 8-bit, i.e. UTF-8) into a record field, cut to the
// field's capacity and zero-terminated.
void KxSetPortText(char (&field)[KxIOPortConfiguration::kTextCapacity], const QString &text);

// The field's text up to its terminator.
QString KxPortText(const char (&field)[KxIOPortConfiguration::kTextCapacity]);

// The protocol record that a front end builds from a head byte, window count
// and packet size: packet size clamped to 256..65535, 0 packets meaning 1,
// send time-out 60000 ms, receive time-out (count * size / 256 + 10) * 100
// ms, 20 attempts.
KxProtoParameters KxDefaultProtoParameters(int transferBaudrate, uint8_t head,
                                           uint32_t packetsPerWindow, uint32_t packetSize);

// Port records as the front ends build them; the description is what the
// worker's messages show.
KxIOPortConfiguration KxSerialPortConfiguration(const QString &name, int baudrate);
KxIOPortConfiguration KxNetPortConfiguration(const QString &address, int port);
KxIOPortConfiguration KxUsbPortConfiguration(const QString &name);

Q_DECLARE_METATYPE(KxIOPortConfiguration)
Q_DECLARE_METATYPE(KxProtoParameters)
Q_DECLARE_METATYPE(KxReadFlashParameters)
Q_DECLARE_METATYPE(KxWriteFlashParameters)
Q_DECLARE_METATYPE(KxDownloadBootParameters)
Q_DECLARE_METATYPE(KxUpdateProgramParameters)
