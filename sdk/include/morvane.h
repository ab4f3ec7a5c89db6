/*
 * morvane.h - the printer SDK's C interface.
 *
 * Every function begins with MV_. A port is opened by one of the open
 * functions, which return an opaque handle (MV_HANDLE); every other function
 * takes that handle first.
 *
 * Failures are reported by return values only, never by errors or texts:
 *   - 1/0 for success and failure,
 *   - byte counts with -1 for a bad handle or a failed read or write,
 *   - NULL for a failed open.
 * A bad handle is NULL, never opened, or already closed; it gets the failure
 * value and changes nothing.
 *
 * Threads: any function may be called from any thread. A handle stays alive
 * while a call is inside it, but calls on one handle are not serialised:
 * a caller serialises its own reads and its own writes. Callbacks run on the
 * SDK's threads (the port's receive thread, or a short-lived event thread);
 * OnPortReceived may also run on a thread inside an MV_Proto_ call on that
 * handle, which reads the port in place of the receive thread while it
 * waits for replies. A handle's OnPortReceived calls come one at a time and
 * in the order of the bytes, whatever their thread. A callback must not
 * close the port from inside OnPortReceived and must not add or remove
 * callbacks of the event that is calling it.
 *
 * Text arguments are 8-bit (UTF-8) strings; names are copied with at most
 * 299 characters.
 */
#ifndef MORVANE_H
#define MORVANE_H

#ifdef __cplusplus
#include <cstdint>
typedef char16_t MV_WCHAR;
extern "C" {
#else
#include <stdint.h>
#include <uchar.h>
typedef char16_t MV_WCHAR;
#endif

#if defined(MORVANE_BUILDING)
#define MV_API __attribute__((visibility("default")))
#else
#define MV_API
#endif

typedef void *MV_HANDLE;

/* ---- Library ----------------------------------------------------------- */

/* The library's version text "1.0.7.20210819"; never NULL. */
MV_API const char *MV_Library_Version(void);

/* Placeholders kept for callers of earlier versions: they do nothing. */
MV_API void MV_Logger_SetDebugEnabled(int enabled);
MV_API void MV_Logger_SetLogToFile(int enabled);
MV_API void MV_Port_EnumBleDevice(void);
MV_API void MV_Port_EnumBtDevice(void);
MV_API void MV_Port_EnumWiFiP2PDevice(void);
MV_API void MV_Port_WiFiP2P_Disconnect(void);
/* Always 0. */
MV_API int MV_Port_WiFiP2P_Connect(const char *address, unsigned int timeout);
/* Always 0. */
MV_API int MV_Port_WiFiP2P_IsConnected(void);

/* ---- Ports: opening ----------------------------------------------------
 * Each returns the new handle, or NULL on any failure (the port did not open,
 * 100 handles are already open, or the status-report handshake failed).
 * statusReport non-zero selects status-report mode.
 * The MV_Port_Open* functions except MV_Port_OpenMemoryBuffer fire
 * OnPortOpened or OnPortOpenFailed from a short-lived thread, and release
 * the handle by themselves when the port closes on its own (a device
 * removed, a connection reset). */

/* Serial port: a device path ("/dev/ttyUSB0"; a name without '/' gets
 * "/dev/" in front). dataBits 4-8; parity 0 none, 1 odd, 2 even, 3 mark,
 * 4 space; stopBits 0 one, 1 one and a half, 2 two; flowControl 0 none,
 * 1 XON/XOFF, 2 CTS, 3 DSR. NULL on failure. */
MV_API MV_HANDLE MV_Port_OpenCom(const char *name, int baudrate, int dataBits, int parity,
                                 int stopBits, int flowControl, int statusReport);
/* TCP client to host:port (dotted address or host name), optionally bound to
 * localAddress (NULL or "" for any); a connect not done within timeout ms
 * fails (0: the system's own limit). NULL on failure. */
MV_API MV_HANDLE MV_Port_OpenTcp(const char *localAddress, const char *host, unsigned short port,
                                 unsigned int timeout, int statusReport);
/* USB printer by name (device path, "VID:0x....,PID:0x....[,MI:nn]" or
 * "product\serial[,MI:nn]"). The device path a name was found at is kept
 * in the per-user "morvane.ini" ($XDG_CACHE_HOME/morvane) and tried first
 * on the next open of that name. Writes are padded with zeros to whole
 * 64-byte packets. NULL on failure. */
MV_API MV_HANDLE MV_Port_OpenUsb(const char *name, int statusReport);
/* Parallel port ("/dev/lp0"); write-only. NULL on failure. */
MV_API MV_HANDLE MV_Port_OpenLpt(const char *name);
/* Appends everything written to the file (created when missing); write-only.
 * NULL on failure. */
MV_API MV_HANDLE MV_Port_OpenFile(const char *fileName);
/* Collects everything written in a buffer of capacity bytes; write-only.
 * NULL when capacity is not above 0. */
MV_API MV_HANDLE MV_Port_OpenMemoryBuffer(int capacity);
/* Bluetooth has no transport on this platform: these always return NULL and
 * fire OnPortOpenFailed. */
MV_API MV_HANDLE MV_Port_OpenBtSpp(const char *address, int statusReport);
MV_API MV_HANDLE MV_Port_OpenBtBle(const char *address, int statusReport);
MV_API MV_HANDLE MV_Port_OpenBtBleProtoV2(const char *address, int statusReport);
MV_API MV_HANDLE MV_Port_OpenBtBleProtoV3(const char *address, int statusReport);
MV_API MV_HANDLE MV_Port_OpenBtBleProtoVA(const char *address, int statusReport);

/* ---- Ports: enumeration ------------------------------------------------
 * Each writes the names it finds into buffer as consecutive zero-terminated
 * texts followed by one more zero, and returns how many it wrote. A name is
 * written only when it fits with room left for that final zero; names that
 * do not fit are skipped, and a buffer that receives none is left as it was
 * (clear it first). *requiredLength (when not NULL) receives the sum of
 * (length + 2) over every name found, written or not. The names open with
 * the matching open function. */

/* Serial ports, as device paths ("/dev/ttyUSB0"). Names written. */
MV_API int MV_Port_EnumCom(char *buffer, int bufferSize, int *requiredLength);
/* Parallel ports ("/dev/lp0"). Names written. */
MV_API int MV_Port_EnumLpt(char *buffer, int bufferSize, int *requiredLength);
/* USB printers: first as "VID:0x....,PID:0x....[,MI:nn]", then by device
 * path ("/dev/usb/lp0"). Names written. */
MV_API int MV_Port_EnumUsb(char *buffer, int bufferSize, int *requiredLength);

/* ---- Ports: state, reading, writing ------------------------------------ */

/* Closes the port and releases the handle, which must not be used again.
 * 1 done, 0 bad handle. */
MV_API int MV_Port_Close(MV_HANDLE handle);
/* 1 while the port is open; 0 otherwise or for a bad handle. */
MV_API int MV_Port_IsOpened(MV_HANDLE handle);
/* Received bytes waiting to be read; -1 for a bad handle. */
MV_API int MV_Port_Available(MV_HANDLE handle);
/* Drops every waiting byte. 1, or 0 for a bad handle. */
MV_API int MV_Port_SkipAvailable(MV_HANDLE handle);
/* Reads up to count received bytes, waiting at most timeout ms; ends early
 * when the port closes. Bytes stored, or -1 for a bad handle. */
MV_API int MV_Port_Read(MV_HANDLE handle, unsigned char *buffer, int count, unsigned int timeout);
/* As MV_Port_Read, also ending right after a byte equal to stopByte (which
 * is stored). Bytes stored, or -1 for a bad handle. */
MV_API int MV_Port_ReadUntilByte(MV_HANDLE handle, unsigned char *buffer, int count,
                                 unsigned int timeout, unsigned char stopByte);
/* Writes count bytes within timeout ms. Bytes written; 0 when nothing could
 * be written in time; negative on failure; -1 for a bad handle. */
MV_API int MV_Port_Write(MV_HANDLE handle, const unsigned char *data, int count,
                         unsigned int timeout);
/* Sets the write time-out of the printer commands. 1, or 0 for a bad handle. */
MV_API int MV_Port_SetDefaultWriteTimeout(MV_HANDLE handle, unsigned int timeout);
/* Changes the rate of an open serial port. 1 done; 0 for any other port or
 * a bad handle. */
MV_API int MV_Port_SetComBaudrate(MV_HANDLE handle, int baudrate);

/* ---- Memory buffer (handles of MV_Port_OpenMemoryBuffer only) ---------- */

/* The bytes written so far, owned by the handle and valid until the next
 * clear or close; NULL for any other handle. */
MV_API unsigned char *MV_Port_GetMemoryBufferDataPointer(MV_HANDLE handle);
/* Bytes written since the open or the last clear; 0 for any other handle. */
MV_API int MV_Port_GetMemoryBufferDataLength(MV_HANDLE handle);
/* Forgets the written bytes, keeping the capacity. 1, or 0 for any other
 * handle. */
MV_API int MV_Port_ClearMemoryBufferData(MV_HANDLE handle);

/* ---- BLE send-times list: kept for callers; Bluetooth never opens ------ */

/* 0 (no handle ever has a BLE port). */
MV_API int MV_Port_ClearBtBleProtoV2PacketSendTimesList(MV_HANDLE handle);
/* 0. */
MV_API int MV_Port_GetBtBleProtoV2PacketSendTimesListLength(MV_HANDLE handle);
/* 0. */
MV_API int MV_Port_GetBtBleProtoV2PacketSendTimesListValue(MV_HANDLE handle, int index, int which);

/* ---- Port events -------------------------------------------------------
 * Process-wide lists; callbacks run in registration order on the thread that
 * fires the event. Add: 1 when appended, 0 when callback is NULL or already
 * registered (whatever its user pointer). Remove: 1 when removed, 0 when not
 * found. The name given to the open events is valid only during the call;
 * OnPortClosed may run after the handle was released and must use the
 * handle value only to identify it. */

typedef void (*MV_OnPortOpened)(MV_HANDLE handle, const char *name, void *user);
typedef void (*MV_OnPortOpenFailed)(MV_HANDLE handle, const char *name, void *user);
typedef void (*MV_OnPortClosed)(MV_HANDLE handle, void *user);
typedef void (*MV_OnPortReceived)(MV_HANDLE handle, const unsigned char *data, int count,
                                  void *user);
typedef void (*MV_OnPortWritten)(MV_HANDLE handle, const unsigned char *data, int count,
                                 void *user);

MV_API int MV_Port_AddOnPortOpenedEvent(MV_OnPortOpened callback, void *user);
MV_API int MV_Port_AddOnPortOpenFailedEvent(MV_OnPortOpenFailed callback, void *user);
MV_API int MV_Port_AddOnPortClosedEvent(MV_OnPortClosed callback, void *user);
MV_API int MV_Port_AddOnPortReceivedEvent(MV_OnPortReceived callback, void *user);
MV_API int MV_Port_AddOnPortWrittenEvent(MV_OnPortWritten callback, void *user);
MV_API int MV_Port_RemoveOnPortOpenedEvent(MV_OnPortOpened callback);
MV_API int MV_Port_RemoveOnPortOpenFailedEvent(MV_OnPortOpenFailed callback);
MV_API int MV_Port_RemoveOnPortClosedEvent(MV_OnPortClosed callback);
MV_API int MV_Port_RemoveOnPortReceivedEvent(MV_OnPortReceived callback);
MV_API int MV_Port_RemoveOnPortWrittenEvent(MV_OnPortWritten callback);

/* ---- Imaging -----------------------------------------------------------
 * JBIG (ITU-T T.85) compression of raw pixels and decoding of JBIG data.
 * These take no handle. Pixel arguments: pixels and their length in bytes,
 * width and height in dots, stride in bytes per row, and the layout
 * (format) of one pixel:
 *   1 1 bit, leftmost dot in bit 7, 1 = black   2 as 1, leftmost in bit 0
 *   3 8-bit grey   4 R,G,B   5 B,G,R   6 A,R,G,B   7 R,G,B,A   8 A,B,G,R
 *   9 B,G,R,A (alpha blended over white).
 * method turns grey into dots: 0 ordered dither, 1 mean threshold,
 * 2 error diffusion. Pictures beyond 20000 dots a side are refused.
 */

/* Bytes of the compressed image; 0 when the pixels cannot be converted. */
MV_API int MV_Image_GetCompressToJBIGDataLength(const unsigned char *pixels, int length, int width,
                                                int height, int stride, int format, int method);
/* As above, writing the image into buffer: its length when all of it fit
 * in capacity bytes, else 0. */
MV_API int MV_Image_GetCompressToJBIGDataBytes(const unsigned char *pixels, int length, int width,
                                               int height, int stride, int format, int method,
                                               unsigned char *buffer, int capacity);
/* 1 and the size in dots when data decodes to a whole non-empty image, else
 * 0; the outputs are written either way (0 when unknown). */
MV_API int MV_Image_DecodeImageSizeFromJBIGData(const unsigned char *data, int length, int *width,
                                                int *height);
/* 1 when data decodes completely: rgba gets width * height values, row by
 * row, white or black per dot; it must hold the size learned above. Else 0. */
MV_API int MV_Image_DecodeRGBAImageFromJBIGData(const unsigned char *data, int length,
                                                unsigned int white, unsigned int black,
                                                unsigned int *rgba, int *width, int *height);

/* ---- Update protocol ---------------------------------------------------
 * Request/reply packets to a printer's firmware or boot loader. Time-outs
 * are milliseconds; retry counts are attempts (0 makes none). Unless stated,
 * 1 is success and 0 failure (also for a bad handle). Operations that talk
 * to the device need the work-enabled flag on (MV_Proto_SetWorkEnabled);
 * clearing it from another thread ends a running operation at its next
 * check. */

/* progress: tag "ReadData" or "WriteData", status a percentage such as
 * "12.50%" or "Canceled". */
typedef void (*MV_ProgressCallback)(const char *tag, const char *status, void *context);

/* Serial port with flow control off; no events. NULL on failure. */
MV_API MV_HANDLE MV_Proto_OpenCom(const char *name, int baudrate, int dataBits, int parity,
                                  int stopBits);
/* UDP to remoteAddress:remotePort from localAddress:localPort ("0.0.0.0"
 * and 0 for any); check bytes of replies are not checked. NULL on failure. */
MV_API MV_HANDLE MV_Proto_OpenUdp(const char *localAddress, unsigned short localPort,
                                  const char *remoteAddress, unsigned short remotePort);
/* USB printer by name, as MV_Port_OpenUsb; no events. NULL on failure. */
MV_API MV_HANDLE MV_Proto_OpenUsb(const char *name);

/* Sets (non-zero) or clears the work-enabled flag. Always 0. */
MV_API int MV_Proto_SetWorkEnabled(MV_HANDLE handle, int enabled);
/* The work-enabled flag, 0 or 1; 0 for a bad handle. */
MV_API int MV_Proto_IsWorkEnabled(MV_HANDLE handle);

/* One request, one reply with the same command and parameter. On success
 * copies min(bufferSize, reply length) reply bytes into buffer and stores
 * the count in *receivedLength (0 when any of them is missing). 1 or 0;
 * outputs untouched on failure. */
MV_API int MV_Proto_SendPackageAndRecvResponseWithRetry(
    MV_HANDLE handle, unsigned char head, unsigned short command, unsigned int parameter,
    unsigned short dataLength, const unsigned char *data, unsigned int sendTimeout,
    unsigned int recvTimeout, unsigned int bufferSize, unsigned char *buffer,
    unsigned int *receivedLength, unsigned int retryCount);
/* Sends length bytes in packets of packetSize (parameter base + offset),
 * back to back, then awaits every acknowledgement. 1 or 0. */
MV_API int MV_Proto_SendDataWithRetry(MV_HANDLE handle, unsigned char head, unsigned short command,
                                      unsigned int baseParameter, unsigned int length,
                                      const unsigned char *data, unsigned short packetSize,
                                      unsigned int sendTimeout, unsigned int recvTimeout,
                                      unsigned int retryCount);
/* Requests length bytes, one request per 256 (parameter base + 256 k), and
 * copies at most length reply bytes in request order. 1 or 0. */
MV_API int MV_Proto_RecvDataWithRetry(MV_HANDLE handle, unsigned char head, unsigned short command,
                                      unsigned int baseParameter, unsigned int sendTimeout,
                                      unsigned int recvTimeout, unsigned int length,
                                      unsigned char *buffer, unsigned int *receivedLength,
                                      unsigned int retryCount);
/* Command 0x0020 with "DEVICE??"; the reply is the device text. 1 or 0. */
MV_API int MV_Proto_CommunicationTest(MV_HANDLE handle, unsigned char head,
                                      unsigned int sendTimeout, unsigned int recvTimeout,
                                      unsigned int bufferSize, unsigned char *buffer,
                                      unsigned int *receivedLength, unsigned int retryCount);
/* Command 0x00FD. 1 or 0. */
MV_API int MV_Proto_ClearParameters(MV_HANDLE handle, unsigned char head, unsigned int sendTimeout,
                                    unsigned int recvTimeout, unsigned int retryCount);
/* The battery level the device reports; -1 on failure. */
MV_API int MV_Proto_QueryBatteryLevel(MV_HANDLE handle, unsigned int timeout);
/* Copies the serial number into buffer; bytes copied, or -1 on failure. */
MV_API int MV_Proto_QuerySerialNumber(MV_HANDLE handle, unsigned char *buffer,
                                      unsigned int bufferSize, unsigned int timeout);
/* Reads length bytes of flash at address. 1 when all arrived (buffer
 * filled), 0 otherwise (buffer untouched). *cancel non-zero cancels. */
MV_API int MV_Proto_ReadFlash(MV_HANDLE handle, unsigned int address, unsigned char *buffer,
                              unsigned int length, int *cancel, MV_ProgressCallback progress,
                              void *context);
/* Writes a new application program. 1 or 0. */
MV_API int MV_Proto_UpdateProgramFromData(MV_HANDLE handle, const unsigned char *data,
                                          unsigned int length, int *cancel,
                                          MV_ProgressCallback progress, void *context);
/* As MV_Proto_UpdateProgramFromData with a file's contents; 0 when the file
 * cannot be read or is empty. */
MV_API int MV_Proto_UpdateProgramFromFile(MV_HANDLE handle, const char *path, int *cancel,
                                          MV_ProgressCallback progress, void *context);
/* Sends name and password (at most 256 bytes with their terminators); no
 * reply awaited. 1 when written. */
MV_API int MV_Proto_SetBluetoothNameAndPassword(MV_HANDLE handle, const char *name,
                                                const char *password);
/* As above for the system name and serial number. 1 when written. */
MV_API int MV_Proto_SetSystemNameAndSerialNumber(MV_HANDLE handle, const char *systemName,
                                                 const char *serialNumber);
/* Sends the 16-byte basic-parameter block; no reply awaited. 1 when written. */
MV_API int MV_Proto_SetPTPBasicParameters(MV_HANDLE handle, int p1, int p2, int p3, int p4, int p5,
                                          int p6, int p7, int p8, int p9);
/* Changes the local serial port's rate (the device is not told). 1 done;
 * 0 for any other port. */
MV_API int MV_Proto_SetComBaudrate(MV_HANDLE handle, int baudrate);
/* Sends "a" every 10 ms until the boot loader answers "a": 1; 0 when work
 * is disabled or the port closes. */
MV_API int MV_Proto_StopAtBootBySenda(MV_HANDLE handle);
/* Scrambles count bytes of src into dst (may be src) with a fresh key,
 * stored in *key; returns the 16-bit key. Applying the same key again
 * restores the bytes. */
MV_API unsigned short MV_CRC_Encrypt(const unsigned char *src, int count, unsigned char *dst,
                                     int *key);

/* ---- Network setup -----------------------------------------------------
 * Network printers found, configured and provisioned by UDP broadcast, with
 * no handle. Discovery and configuration speak two protocols: a
 * configuration protocol on port 3289 and the printer firmware's discovery
 * on port 22222. MAC texts are six two-digit hexadecimal numbers separated
 * by single non-hexadecimal characters ("00-1A-2B-3C-4D-5E"); IPv4 texts
 * four decimal numbers 0-255 separated by dots. A text not of that form
 * makes the call return 0 without sending anything. Time-outs and intervals
 * are milliseconds. */

/* One reply: the local address it arrived on, the printer's MAC
 * ("00-1A-2B-3C-4D-5E") and IPv4 address, and its name (its address when it
 * gives none); terminated texts valid during the call. */
typedef void (*MV_OnNetPrinterDiscovered)(const char *localAddress, const char *mac,
                                          const char *ip, const char *name, void *context);

/* Broadcasts both discovery queries from every local IPv4 address (or from
 * 0.0.0.0 when there is none) about four times a second until timeout,
 * counted in whole seconds rounded up, has passed or *cancel (when cancel is
 * not NULL) becomes non-zero; set it from another thread with an atomic
 * store. callback runs on the search's receive threads, possibly several at
 * once, for every reply as it comes: a printer is reported once per query
 * cycle and protocol it answers. Returns 0 once every receive thread has
 * ended; callback is never called after that. */
MV_API int MV_Port_EnumNetPrinter(unsigned int timeout, int *cancel,
                                  MV_OnNetPrinterDiscovered callback, void *context);

/* Each sends its request from localAddress:localPort (NULL or "" and 0 for
 * any) to remoteAddress:remotePort every resendInterval until the printer
 * with that MAC answers (1) or timeout has passed (0). */
/* Confirms the printer's configuration. */
MV_API int MV_UDPBroadcast_ConfirmConfiguration(const char *localAddress,
                                                unsigned short localPort,
                                                const char *remoteAddress,
                                                unsigned short remotePort, const char *mac,
                                                unsigned int resendInterval,
                                                unsigned int timeout);
/* Sets the printer's address, subnet mask and gateway. mode 0 sends the mode
 * code 80 08, any other value 00 0C; the printer gives them their
 * meaning. */
MV_API int MV_UDPBroadcast_ConfigIP(const char *localAddress, unsigned short localPort,
                                    const char *remoteAddress, unsigned short remotePort,
                                    const char *mac, int mode, const char *ip, const char *mask,
                                    const char *gateway, unsigned int resendInterval,
                                    unsigned int timeout);
/* Sets the printer's name: its first 127 bytes. 0 also for a NULL name. */
MV_API int MV_UDPBroadcast_ConfigName(const char *localAddress, unsigned short localPort,
                                      const char *remoteAddress, unsigned short remotePort,
                                      const char *mac, const char *name,
                                      unsigned int resendInterval, unsigned int timeout);

/* Tells a Wi-Fi printer without settings the network's SSID and password
 * (AirKiss: the lengths of zero-filled broadcasts from 0.0.0.0:10000 to
 * 255.255.255.255:10000) until it answers with the run's random byte on
 * port 10000 (1), or until timeout, in whole seconds rounded up, or a cancel
 * (0). One run at a time in the process: a second call waits. */
MV_API int MV_Airkiss_ConfigWireless(const char *ssid, const char *password, unsigned int timeout);
/* Ends the running MV_Airkiss_ConfigWireless (any thread); a call that
 * starts later is not affected. */
MV_API void MV_Airkiss_CancelConfig(void);

#ifdef __cplusplus
}
#endif

#endif /* MORVANE_H */
