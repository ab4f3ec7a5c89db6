/*
 * Registers the "morvane-tcp" PAPPL device scheme. Its callbacks open an SDK TCP port from the URI
 * and keep the handle as the device's data, so reads, writes and status queries all go through the
 * SDK. morvaneDeviceQueryReasons turns the four real-time status bytes into PAPPL printer-state
 * reasons, both for the status callback and for the driver.
 */
#include "device.h"

#include <stdlib.h>
#include <string.h>

// Connecting and writing give up after these; a receipt printer that takes
// longer is not there.
enum { kConnectTimeoutMs = 5000, kWriteTimeoutMs = 10000 };

MV_HANDLE morvaneDeviceHandle(pappl_device_t *device) {
  return (MV_HANDLE)papplDeviceGetData(device);
}

pappl_preason_t morvaneDeviceQueryReasons(MV_HANDLE handle, unsigned timeout) {
  const unsigned status = (unsigned)MV_Pos_QueryRTStatus(handle, timeout);
  // A zero answer is taken as no answer at all.
  if (status == 0) return PAPPL_PREASON_OFFLINE;
  pappl_preason_t reasons = PAPPL_PREASON_NONE;
  // The bits as ESC/POS printers set them in the answers to DLE EOT 1 to 4.
  if (status & 0x0008u) reasons |= PAPPL_PREASON_OFFLINE;
  if ((status >> 8) & 0x04u) reasons |= PAPPL_PREASON_COVER_OPEN;
  if ((status >> 16) & 0x08u) reasons |= PAPPL_PREASON_MEDIA_JAM;  // cutter error
  // Byte 4 decides the paper: 0x60000000 sets media-empty and 0x0C000000 only media-low; when both
  // kinds of bit are set, empty wins.
  if ((status >> 24) & 0x60u) {
    reasons |= PAPPL_PREASON_MEDIA_EMPTY;
  } else if ((status >> 24) & 0x0Cu) {
    reasons |= PAPPL_PREASON_MEDIA_LOW;
  }
  // A printer offline only because of the paper or the cover says so above.
  if (reasons & (PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MEDIA_EMPTY)) {
    // Example: 0x00000408 reports cover-open alone, without offline.
    reasons &= ~PAPPL_PREASON_OFFLINE;
  }
  return reasons;
}

static bool tcpList(pappl_device_cb_t cb, void *data, pappl_deverror_cb_t err_cb,
                    void *err_data) {
  // Network receipt printers are not discovered: they are added by address.
  (void)cb;
  (void)data;
  (void)err_cb;
  (void)err_data;
  return false;
}

static bool tcpOpen(pappl_device_t *device, const char *device_uri, const char *name) {
  (void)name;
  char scheme[32], userpass[64], host[256], resource[256];
  int port = 0;
  // Only the host and port are used; a port that is missing or outside 1 to 65535 fails like a URI
  // that cannot be parsed.
  if (httpSeparateURI(HTTP_URI_CODING_ALL, device_uri, scheme, sizeof scheme, userpass,
                      sizeof userpass, host, sizeof host, &port, resource,
                      sizeof resource) < HTTP_URI_STATUS_OK ||
      port <= 0 || port > 65535) {
    papplDeviceError(device, "Bad device URI \"%s\": morvane-tcp://HOST:PORT expected.",
                     device_uri);
    return false;
  }
  MV_HANDLE handle = MV_Port_OpenTcp(NULL, host, (unsigned short)port, kConnectTimeoutMs, 0);
  if (!handle) {
    papplDeviceError(device, "Unable to connect to %s:%d: %s", host, port,
                     MV_Library_GetLastError());
    return false;
  }
  MV_Port_SetDefaultWriteTimeout(handle, kWriteTimeoutMs);
  // The handle stored here is what morvaneDeviceHandle returns to every later callback and to the
  // driver.
  papplDeviceSetData(device, handle);
  return true;
}

static void portClose(pappl_device_t *device) {
  MV_HANDLE handle = morvaneDeviceHandle(device);
  if (handle) MV_Port_Close(handle);
  // Clearing the data makes morvaneDeviceHandle return NULL for a closed device.
  papplDeviceSetData(device, NULL);
}

static ssize_t portRead(pappl_device_t *device, void *buffer, size_t bytes) {
  // The SDK takes an int count, so each call reads at most 65536 bytes and waits up to 1000 ms.
  const int count = bytes > 65536 ? 65536 : (int)bytes;
  return MV_Port_Read(morvaneDeviceHandle(device), buffer, count, 1000);
}

static ssize_t portWrite(pappl_device_t *device, const void *buffer, size_t bytes) {
  size_t done = 0;
  // Data goes out in pieces of at most 65536 bytes, and each step advances by what the call wrote:
  // 150000 bytes, fully written, take 65536, 65536 and 18928. Any call that writes nothing or
  // fails makes the whole write return -1.
  while (done < bytes) {
    const size_t left = bytes - done;
    const int count = left > 65536 ? 65536 : (int)left;
    const int written = MV_Port_Write(morvaneDeviceHandle(device),
                                      (const unsigned char *)buffer + done, count,
                                      kWriteTimeoutMs);
    if (written <= 0) {
      papplDeviceError(device, "Unable to write to the printer: %s", MV_Library_GetLastError());
      return -1;
    }
    done += (size_t)written;
  }
  return (ssize_t)bytes;
}

static pappl_preason_t portStatus(pappl_device_t *device) {
  return morvaneDeviceQueryReasons(morvaneDeviceHandle(device), 1000);
}

static char *portId(pappl_device_t *device, char *buffer, size_t bufsize) {
  (void)device;
  // Every device gets the same fixed ID, whatever printer answers.
  papplCopyString(buffer, "MFG:Morvane;MDL:Receipt Printer;CMD:ESC/POS;CLS:PRINTER;", bufsize);
  return buffer;
}

void morvaneDeviceAddSchemes(void) {
  papplDeviceAddScheme("morvane-tcp", PAPPL_DEVTYPE_CUSTOM_NETWORK, tcpList, tcpOpen, portClose,
                       portRead, portWrite, portStatus, portId);
}
