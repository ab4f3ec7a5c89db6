#pragma once
#include <cstdint>

#include "handle/KxSdkHandle.h"

namespace morvane {

// One opener per transport: each opens that transport of a fresh handle
// with the open's arguments and returns it as the port, or null. The
// exports hand them to the common open sequence (KxPortOpen.h).

KxIO *OpenSerialPort(KxSdkHandle &h, const char *name, int baudRate, int dataBits, int parity,
                     int stopBits, int flowControl);
// Three attempts: the path cached for this name (the name itself when none
// is), the vendor/product search and the product/serial search. A search
// that finds the device caches the path it opened.
KxIO *OpenUsbPort(KxSdkHandle &h, const char *name);
KxIO *OpenLptPort(KxSdkHandle &h, const char *name);
KxIO *OpenTcpPort(KxSdkHandle &h, const char *localAddress, const char *host, uint16_t port,
                  uint32_t timeout);
KxIO *OpenUdpPort(KxSdkHandle &h, const char *localAddress, uint16_t localPort,
                  const char *remoteAddress, uint16_t remotePort);
KxIO *OpenFilePort(KxSdkHandle &h, const char *fileName);
KxIO *OpenMemoryPort(KxSdkHandle &h, uint32_t capacity);
// The Bluetooth kinds: no transport here, so each fails.
KxIO *OpenBluetoothPort(KxSdkHandle &h, int32_t kind, const char *address);

}  // namespace morvane
