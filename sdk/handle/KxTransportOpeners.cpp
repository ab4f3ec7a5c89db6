#include "handle/KxTransportOpeners.h"

#include <cstring>
#include <new>
#include <string>

#include "io/transports/KxComIO_posix.h"
#include "io/transports/KxFileIO.h"
#include "io/transports/KxLptIO_posix.h"
#include "io/transports/KxMemoryIO.h"
#include "io/transports/KxTcpClientIO_posix.h"
#include "io/transports/KxUdpClientIO_posix.h"
#include "io/transports/KxUsbIO_posix.h"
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

// A fresh port of transport T that open(port) opened, or null; a port that
// did not open is dropped at once.
template <class T, class Open>
std::unique_ptr<T> OpenNew(Open open) {
  std::unique_ptr<T> port(new (std::nothrow) T());
  if (!port || !open(*port)) return nullptr;
  return port;
}

}  // namespace

std::unique_ptr<KxIO> OpenSerialPort(KxSdkHandle &, const char *name, int baudRate, int dataBits,
                                     int parity, int stopBits, int flowControl) {
  return OpenNew<KxComIO_posix>([&](KxComIO_posix &io) {
    return io.Open(name, baudRate, dataBits, parity, stopBits, flowControl);
  });
}

std::unique_ptr<KxIO> OpenUsbPort(KxSdkHandle &h, const char *name) {
  if (name == nullptr) return nullptr;
  const std::string settings = UserSettingsFile();
  const std::string cached =
      settings.empty() || !CacheableName(name)
          ? std::string(name).substr(0, kNameChars)
          : IniFile::ReadString(settings, kPortSection, name, name, kNameChars);
  // Each search that finds the device caches the path it opened.
  auto openAndCache = [&](auto &io) {
    if (!io.Open(name)) return false;
    CachePath(settings, name, io.DevicePath());
    return true;
  };
  std::unique_ptr<KxIO> port =
      OpenNew<KxUsbIO_posix>([&](KxUsbIO_posix &io) { return io.Open(cached.c_str()); });
  if (!port) port = OpenNew<KxUsbBaseOnVidPidIO_posix>(openAndCache);
  if (!port) port = OpenNew<KxUsbProductSerialNumberIO_posix>(openAndCache);
  if (!port) return nullptr;
  h.usbFilter.Set(kUsbBlockSize, 0);
  port->SetFilter(&h.usbFilter);
  return port;
}

std::unique_ptr<KxIO> OpenLptPort(KxSdkHandle &, const char *name) {
  return OpenNew<KxLptIO_posix>([&](KxLptIO_posix &io) { return io.Open(name); });
}

std::unique_ptr<KxIO> OpenTcpPort(KxSdkHandle &, const char *localAddress, const char *host,
                                  uint16_t port, uint32_t timeout) {
  return OpenNew<KxTcpClientIO_posix>([&](KxTcpClientIO_posix &io) {
    if (!io.Connect(localAddress, host, port, timeout)) return false;
    // A printer that vanished without a word is noticed within seconds:
    // first probe after 6 s of silence, then every 2 s.
    io.SetKeepAliveValues(1, 6000, 2000, 3);
    return true;
  });
}

std::unique_ptr<KxIO> OpenUdpPort(KxSdkHandle &, const char *localAddress, uint16_t localPort,
                                  const char *remoteAddress, uint16_t remotePort) {
  return OpenNew<KxUdpClientIO_posix>([&](KxUdpClientIO_posix &io) {
    return io.Open(localAddress, localPort, remoteAddress, remotePort);
  });
}

std::unique_ptr<KxIO> OpenFilePort(KxSdkHandle &, const char *fileName) {
  return OpenNew<KxFileIO>([&](KxFileIO &io) { return io.OpenForAppend(fileName); });
}

std::unique_ptr<KxIO> OpenMemoryPort(KxSdkHandle &, uint32_t capacity) {
  return OpenNew<KxMemoryIO>([&](KxMemoryIO &io) { return io.Open(capacity); });
}

}  // namespace morvane
