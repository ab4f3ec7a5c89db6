#pragma once
#include <cstdint>
#include <memory>

#include "handle/KxSdkHandle.h"

namespace morvane {

// One opener per transport: each makes a port of that transport, opens it
// with the open's arguments and returns it, or null with nothing left open.
// The handle is the fresh one the port is for: what a transport needs
// beside its port (the USB write filter) lives there. The exports hand the
// openers to the common open sequence (KxPortOpen.h), which gives the port
// to the handle.

std::unique_ptr<KxIO> OpenSerialPort(KxSdkHandle &h, const char *name, int baudRate, int dataBits,
                                     int parity, int stopBits, int flowControl);
// Three attempts: the path cached for this name (the name itself when none
// is), the vendor/product search and the product/serial search. A search
// that finds the device caches the path it opened.
std::unique_ptr<KxIO> OpenUsbPort(KxSdkHandle &h, const char *name);
std::unique_ptr<KxIO> OpenLptPort(KxSdkHandle &h, const char *name);
std::unique_ptr<KxIO> OpenTcpPort(KxSdkHandle &h, const char *localAddress, const char *host,
                                  uint16_t port, uint32_t timeout);
std::unique_ptr<KxIO> OpenUdpPort(KxSdkHandle &h, const char *localAddress, uint16_t localPort,
                                  const char *remoteAddress, uint16_t remotePort);
std::unique_ptr<KxIO> OpenFilePort(KxSdkHandle &h, const char *fileName);
std::unique_ptr<KxIO> OpenMemoryPort(KxSdkHandle &h, uint32_t capacity);

}  // namespace morvane
