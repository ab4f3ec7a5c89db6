// Why a port did not open, as one line for the technician. The SDK's opens
// return only null, so the tool asks the system itself about the device
// that the port name stands for.
#pragma once

#include "KxRequestRecords.h"

#include <QString>

class PortOpenDiagnosis {
 public:
  // Empty when the checks find nothing wrong or cannot check: a USB name
  // that is no device path, a port type the worker does not open.
  static QString reason(const KxIOPortConfiguration &port);

  // The remote addresses that MV_Proto_OpenUdp takes: dotted IPv4 only.
  static bool isIpv4Address(const QString &text);

 private:
  // The device a serial port name opens: a name without "/" lies in /dev.
  static QString serialDevicePath(const QString &name);
  // Opens the device as the SDK does: missing, not allowed, busy.
  static QString deviceReason(const QString &path);
  // The same, then whether it is a terminal that takes the rate.
  static QString serialReason(const QString &path, int baudrate);
};
