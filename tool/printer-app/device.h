// The device schemes of morvane-printer-app: every byte goes through the SDK.
#ifndef MORVANE_PRINTER_APP_DEVICE_H
#define MORVANE_PRINTER_APP_DEVICE_H

#include <pappl/pappl.h>

#include "morvane.h"

// Registers "morvane-tcp://HOST:PORT".
void morvaneDeviceAddSchemes(void);

// The SDK handle behind a device opened through one of those schemes.
MV_HANDLE morvaneDeviceHandle(pappl_device_t *device);

// Asks the printer its real-time status (DLE EOT 1 to 4): the printer
// state reasons it means, PAPPL_PREASON_OFFLINE when it does not answer.
pappl_preason_t morvaneDeviceQueryReasons(MV_HANDLE handle, unsigned timeout);

#endif
