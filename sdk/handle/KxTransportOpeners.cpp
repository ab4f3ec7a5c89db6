#include "handle/KxTransportOpeners.h"

#include <cstring>
#include <string>

#include "platform/ini_file.h"
#include "platform/user_folder.h"

namespace morvane {

namespace {

// USB printer endpoints take whole packets.
constexpr int32_t kUsbBlockSize = 64;
constexpr char kPortSection[] = "Port";
// Cached device paths and the names they are cached under are at most this long.
constexpr size_t kNameChars = 299;

// A name that cannot be the key of one "name=path" line is never cached.
bool CacheableName(const char *name) { return std::strpbrk(name, "=\r\n") == nullptr; }

void CachePath(const std::string &settings, const char *name, const std::string &path) {
  if (!settings.empty() && CacheableName(name))
    IniFile::WriteString(settings, kPortSection, name, path);
}

}  // namespace

KxIO *OpenSerialPort(KxSdkHandle &h, const char *name, int baudRate, int dataBits, int parity,
                     int stopBits, int flowControl) {
  return h.comIO.Open(name, baudRate, dataBits, parity, stopBits, flowControl) ? &h.comIO : nullptr;
}

KxIO *OpenUsbPort(KxSdkHandle &h, const char *name) {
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
  return port;
}

KxIO *OpenLptPort(KxSdkHandle &h, const char *name) {
  return h.lptIO.Open(name) ? &h.lptIO : nullptr;
}

KxIO *OpenTcpPort(KxSdkHandle &h, const char *localAddress, const char *host, uint16_t port,
                  uint32_t timeout) {
  if (!h.tcpIO.Connect(localAddress, host, port, timeout)) return nullptr;
  // A printer that vanished without a word is noticed within seconds:
  // first probe after 6 s of silence, then every 2 s.
  h.tcpIO.SetKeepAliveValues(1, 6000, 2000, 3);
  return &h.tcpIO;
}

KxIO *OpenUdpPort(KxSdkHandle &h, const char *localAddress, uint16_t localPort,
                  const char *remoteAddress, uint16_t remotePort) {
  return h.udpIO.Open(localAddress, localPort, remoteAddress, remotePort) ? &h.udpIO : nullptr;
}

KxIO *OpenFilePort(KxSdkHandle &h, const char *fileName) {
  return h.fileIO.OpenForAppend(fileName) ? &h.fileIO : nullptr;
}

KxIO *OpenMemoryPort(KxSdkHandle &h, uint32_t capacity) {
  return h.memoryIO.Open(capacity) ? &h.memoryIO : nullptr;
}

KxIO *OpenBluetoothPort(KxSdkHandle &h, int32_t kind, const char *address) {
  KxBluetoothIO *io = nullptr;
  switch (kind) {
    case kPortBtSpp: io = &h.btSppIO; break;
    case kPortBtBle: io = &h.bleIO; break;
    case kPortBtBleProtoV2: io = &h.bleProtoV2IO; break;
    case kPortBtBleProtoV3: io = &h.bleProtoV3IO; break;
    case kPortBtBleProtoVA: io = &h.bleProtoVAIO; break;
    default: return nullptr;
  }
  return io->Open(address) ? io : nullptr;
}

}  // namespace morvane
