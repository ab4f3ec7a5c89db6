// The opens of serial, parallel and USB printer ports.
#include <cstring>
#include <string>

#include "io/KxPortOpen.h"
#include "io/KxSdkHandle.h"
#include "platform/ini_file.h"
#include "platform/user_folder.h"

using namespace morvane;

namespace {

// USB printer endpoints take whole packets.
constexpr int32_t kUsbBlockSize = 64;
constexpr char kPortSection[] = "Port";

KxIO *OpenSerial(KxSdkHandle &h, const char *name, int baudRate, int dataBits, int parity,
                 int stopBits, int flowControl) {
  if (!h.comIO.Open(name, baudRate, dataBits, parity, stopBits, flowControl)) return nullptr;
  KxSdkHandle::CopyName(h.serialName, name);
  h.baudRate = baudRate;
  h.dataBits = dataBits;
  h.parity = parity;
  h.stopBits = stopBits;
  h.flowControl = flowControl;
  return &h.comIO;
}

// A name that cannot be the key of one "name=path" line is never cached.
bool CacheableName(const char *name) { return std::strpbrk(name, "=\r\n") == nullptr; }

void CachePath(const std::string &settings, const char *name, const std::string &path) {
  if (!settings.empty() && CacheableName(name)) IniFile::WriteString(settings, kPortSection, name, path);
}

// Three attempts: the path cached for this name (the name itself when none
// is), the vendor/product search and the product/serial search. A search
// that finds the device caches the path it opened.
KxIO *OpenUsb(KxSdkHandle &h, const char *name) {
  if (name == nullptr) return nullptr;
  const std::string settings = UserSettingsFile();
  const std::string cached =
      settings.empty() || !CacheableName(name)
          ? std::string(name).substr(0, kNameChars)
          : IniFile::ReadString(settings, kPortSection, name, name, kNameChars);
  KxIO *port = nullptr;
  if (h.usbIO.Open(cached.c_str())) {
    port = &h.usbIO;
  } else if (h.usbVidPidIO.Open(name)) {
    port = &h.usbVidPidIO;
    CachePath(settings, name, h.usbVidPidIO.DevicePath());
  } else if (h.usbProductSerialIO.Open(name)) {
    port = &h.usbProductSerialIO;
    CachePath(settings, name, h.usbProductSerialIO.DevicePath());
  } else {
    return nullptr;
  }
  h.usbFilter.Set(kUsbBlockSize, 0);
  port->SetFilter(&h.usbFilter);
  KxSdkHandle::CopyName(h.usbName, name);
  return port;
}

}  // namespace

extern "C" {

MV_API MV_HANDLE MV_Port_OpenCom(const char *name, int baudrate, int dataBits, int parity,
                                 int stopBits, int flowControl, int statusReport) {
  // Status-report mode needs the printer's replies to flow freely.
  if (statusReport != 0) flowControl = 0;
  return OpenHandleWithEvents(name, kPortCom, statusReport, [&](KxSdkHandle &h) {
    return OpenSerial(h, name, baudrate, dataBits, parity, stopBits, flowControl);
  });
}

MV_API MV_HANDLE MV_Proto_OpenCom(const char *name, int baudrate, int dataBits, int parity,
                                  int stopBits) {
  return OpenHandle(kPortCom, 0, [&](KxSdkHandle &h) {
    return OpenSerial(h, name, baudrate, dataBits, parity, stopBits, 0);
  });
}

MV_API MV_HANDLE MV_Port_OpenUsb(const char *name, int statusReport) {
  return OpenHandleWithEvents(name, kPortUsb, statusReport,
                              [&](KxSdkHandle &h) { return OpenUsb(h, name); });
}

MV_API MV_HANDLE MV_Proto_OpenUsb(const char *name) {
  return OpenHandle(kPortUsb, 0, [&](KxSdkHandle &h) { return OpenUsb(h, name); });
}

MV_API MV_HANDLE MV_Port_OpenLpt(const char *name) {
  return OpenHandleWithEvents(name, kPortLpt, 0, [&](KxSdkHandle &h) -> KxIO * {
    if (!h.lptIO.Open(name)) return nullptr;
    KxSdkHandle::CopyName(h.lptName, name);
    return &h.lptIO;
  });
}

}  // extern "C"
