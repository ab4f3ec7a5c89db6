/*
 * morvane.h - the printer SDK's C interface.
 *
 * Every function begins with MV_. A port is opened by one of the open
 * functions, which return an opaque handle (MV_HANDLE); every other function
 * takes that handle first.
 *
 * Failures are reported by return values, never by exceptions:
 *   - 1/0 for success and failure,
 *   - byte counts with -1 for a bad handle or a failed read or write,
 *   - NULL for a failed open.
 * A bad handle is NULL, never opened, or already closed; it gets the failure
 * value and changes nothing. Every failure also records a short reason
 * (which argument, which limit, which step), readable on the failing thread
 * through MV_Library_GetLastError and written to standard error when the
 * environment variable MORVANE_DEBUG is set and not "0".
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

/* Why the last failing call of this thread failed, as one line of text
 * starting with the function's name ("" before any failure). A successful
 * call leaves it as it is; the next failure on this thread replaces it, so
 * read it right after the failing call. Never NULL. */
MV_API const char *MV_Library_GetLastError(void);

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

/* ---- Receipt: printer state, feeding, cutting, text --------------------
 * ESC/POS commands, each written in one write through the handle's port
 * with the default write time-out (MV_Port_SetDefaultWriteTimeout). Each
 * returns 1 when every byte of the command was written, 0 otherwise (a bad
 * handle, a closed port, a short write); a command made of several writes
 * stops at the first that fails. Integer arguments are not checked: a byte
 * parameter is the argument's low 8 bits, a 16-bit one its low 16 bits,
 * least significant byte first. The printer gives the values their meaning.
 * Nothing here switches the printer's character mode by itself. */

MV_API int MV_Pos_ResetPrinter(MV_HANDLE handle);                                     /* ESC @ */
MV_API int MV_Pos_SetMultiByteMode(MV_HANDLE handle);                                 /* FS & */
MV_API int MV_Pos_SetSingleByteMode(MV_HANDLE handle);                                /* FS . */
MV_API int MV_Pos_SetMultiByteEncoding(MV_HANDLE handle, int encoding);               /* ESC 9 n */
MV_API int MV_Pos_SetCharacterSet(MV_HANDLE handle, int characterSet);                /* ESC R n */
MV_API int MV_Pos_SetCharacterCodepage(MV_HANDLE handle, int codepage);               /* ESC t n */
MV_API int MV_Pos_SetMovementUnit(MV_HANDLE handle, int horizontal, int vertical);    /* GS P x y */
MV_API int MV_Pos_SetPrintAreaLeftMargin(MV_HANDLE handle, int margin);               /* GS L */
MV_API int MV_Pos_SetPrintAreaWidth(MV_HANDLE handle, int width);                     /* GS W */
MV_API int MV_Pos_SetHorizontalAbsolutePrintPosition(MV_HANDLE handle, int position); /* ESC $ */
/* ESC \ with a signed distance (16-bit two's complement). */
MV_API int MV_Pos_SetHorizontalRelativePrintPosition(MV_HANDLE handle, int distance);
MV_API int MV_Pos_SetVerticalAbsolutePrintPosition(MV_HANDLE handle, int position); /* GS $ */
/* GS \ with a signed distance (16-bit two's complement). */
MV_API int MV_Pos_SetVerticalRelativePrintPosition(MV_HANDLE handle, int distance);
MV_API int MV_Pos_SetAlignment(MV_HANDLE handle, int alignment); /* ESC a n */
/* GS ! with the low 3 bits of each scale (width in bits 4-6). Both raw
 * arguments are kept for page-mode placement. */
MV_API int MV_Pos_SetTextScale(MV_HANDLE handle, int widthScale, int heightScale);
MV_API int MV_Pos_SetAsciiTextFontType(MV_HANDLE handle, int font);            /* ESC M n */
MV_API int MV_Pos_SetAsciiTextCharRightSpacing(MV_HANDLE handle, int spacing); /* ESC SP n */
MV_API int MV_Pos_SetKanjiTextCharSpacing(MV_HANDLE handle, int leftSpacing,
                                          int rightSpacing);           /* FS S l r */
MV_API int MV_Pos_SetTextLineHeight(MV_HANDLE handle, int lineHeight); /* ESC 3 n */
MV_API int MV_Pos_SetTextBold(MV_HANDLE handle, int bold);             /* ESC E n */
/* ESC - n, then FS - n (single- and multi-byte text): two writes. */
MV_API int MV_Pos_SetTextUnderline(MV_HANDLE handle, int underline);
MV_API int MV_Pos_SetTextUpsideDown(MV_HANDLE handle, int upsideDown);     /* ESC { n */
MV_API int MV_Pos_SetTextWhiteOnBlack(MV_HANDLE handle, int whiteOnBlack); /* GS B n */
MV_API int MV_Pos_SetTextRotate(MV_HANDLE handle, int rotate);             /* ESC V n */
/* The four barcode settings are kept, as given, for page-mode placement. */
MV_API int MV_Pos_SetBarcodeUnitWidth(MV_HANDLE handle, int unitWidth);           /* GS w n */
MV_API int MV_Pos_SetBarcodeHeight(MV_HANDLE handle, int height);                 /* GS h n */
MV_API int MV_Pos_SetBarcodeReadableTextFontType(MV_HANDLE handle, int font);     /* GS f n */
MV_API int MV_Pos_SetBarcodeReadableTextPosition(MV_HANDLE handle, int position); /* GS H n */
MV_API int MV_Pos_SetPrintDensity(MV_HANDLE handle, int density);                 /* DC2 # n */
MV_API int MV_Pos_SetPrintSpeed(MV_HANDLE handle, int speed); /* US ( s, 16-bit speed */
MV_API int MV_Pos_FeedLine(MV_HANDLE handle, int lines);      /* ESC d n */
/* ESC J in steps of at most 255 dots, one write each. */
MV_API int MV_Pos_FeedDot(MV_HANDLE handle, int dots);
MV_API int MV_Pos_FullCutPaper(MV_HANDLE handle);        /* ESC i */
MV_API int MV_Pos_HalfCutPaper(MV_HANDLE handle);        /* ESC m */
MV_API int MV_Pos_FeedAndHalfCutPaper(MV_HANDLE handle); /* GS V B 0 */
MV_API int MV_Pos_KickOutDrawer(MV_HANDLE handle, int drawer, int onTime,
                                int offTime); /* ESC p m t1 t2 */
/* ESC B: count beeps of durationMs, sent in units of 100 ms (truncated). */
MV_API int MV_Pos_Beep(MV_HANDLE handle, int count, int durationMs);
MV_API int MV_Pos_PrintSelfTestPage(MV_HANDLE handle); /* DC2 T */
/* The bytes of text up to its terminating zero, unchanged; 0 for NULL. */
MV_API int MV_Pos_PrintText(MV_HANDLE handle, const char *text);
/* Exactly length bytes; 0 for a negative length. */
MV_API int MV_Pos_PrintTextInBytes(MV_HANDLE handle, const unsigned char *bytes, int length);

/* ---- Receipt: text in an encoding --------------------------------------
 * Wide text (up to its zero unit) converted without transliteration and
 * written in one write. A character the encoding cannot hold, or a
 * surrogate without its partner, fails the whole text: 0 and nothing
 * written (the reason goes to the debug channel, MORVANE_DEBUG). */

MV_API int MV_Pos_PrintTextInUTF8(MV_HANDLE handle, const MV_WCHAR *text);
MV_API int MV_Pos_PrintTextInGBK(MV_HANDLE handle, const MV_WCHAR *text);
MV_API int MV_Pos_PrintTextInBIG5(MV_HANDLE handle, const MV_WCHAR *text);
MV_API int MV_Pos_PrintTextInShiftJIS(MV_HANDLE handle, const MV_WCHAR *text);
MV_API int MV_Pos_PrintTextInEUCKR(MV_HANDLE handle, const MV_WCHAR *text);

/* ---- Receipt: graphics -------------------------------------------------
 * Each builds one whole command and writes it in one write: 1 when all of
 * it was written, 0 otherwise or when it was refused (nothing written).
 * Data strings are zero-terminated and sent as they are. Data too long for
 * its command's length field is refused: more than 255 bytes for the two
 * barcode commands, more than 65535 (65532 with GS ( k) for the QR and
 * PDF417 commands. */

/* GS k m n and the data. */
MV_API int MV_Pos_PrintBarcode(MV_HANDLE handle, int symbology, const char *data);
/* Code 128 with code sets chosen for the text: runs of 4 or more digits in
 * set C, the rest in set B; a "{" of the text is sent as "{{". */
MV_API int MV_Pos_PrintBarcode_Code128Auto(MV_HANDLE handle, const char *text);
/* GS k a v r nL nH and the data. */
MV_API int MV_Pos_PrintQRCode(MV_HANDLE handle, int version, int level, const char *data);
/* The QR functions of GS ( k: module size, level 1-4, store, print. */
MV_API int MV_Pos_PrintQRCodeUseEpsonCmd(MV_HANDLE handle, int moduleSize, int level,
                                         const char *data);
/* The PDF417 functions of GS ( k: the six settings, store, print. */
MV_API int MV_Pos_PrintPDF417BarcodeUseEpsonCmd(MV_HANDLE handle, int columns, int rows,
                                                int moduleWidth, int rowHeight, int level,
                                                int options, const char *data);
/* US Q 2: two QR codes side by side. */
MV_API int MV_Pos_PrintDoubleQRCode(MV_HANDLE handle, int p1, int p2, int p3, int p4,
                                    const char *firstData, int p6, int p7, int p8,
                                    const char *secondData);
/* GS ' 1 from start to end (dots). */
MV_API int MV_Pos_PrintHorizontalLine(MV_HANDLE handle, int start, int end);
/* thickness copies of the line in one write; 0 for a thickness below 1. */
MV_API int MV_Pos_PrintHorizontalLineSpecifyThickness(MV_HANDLE handle, int start, int end,
                                                      int thickness);
/* GS ' k: count mod 256 lines on one row, from starts[i] to ends[i]; 0 for
 * a negative count. */
MV_API int MV_Pos_PrintMultipleHorizontalLinesAtOneRow(MV_HANDLE handle, int count,
                                                       const int *starts, const int *ends);
/* Raster pictures. width and height are the size wanted in dots; 0 or less
 * follows the other side, or the picture's own. method: 0 ordered dither,
 * 1 mean threshold, 2 error diffusion. compression: 0 none (GS v 0 bands of
 * 24 rows), 1 run-length rows, 2 JBIG bands of up to 255 rows. Pictures:
 * BMP, PNG, JPEG, GIF and the other formats stb_image reads. */
MV_API int MV_Pos_PrintRasterImageFromData(MV_HANDLE handle, int width, int height,
                                           const unsigned char *data, int length, int method,
                                           int compression);
MV_API int MV_Pos_PrintRasterImageFromFile(MV_HANDLE handle, int width, int height,
                                           const char *path, int method, int compression);
/* Raw pixels (layouts as in Imaging below), not scaled. */
MV_API int MV_Pos_PrintRasterImageFromPixels(MV_HANDLE handle, const unsigned char *pixels,
                                             int length, int width, int height, int stride,
                                             int format, int method, int compression);

/* ---- Label -------------------------------------------------------------
 * Label mode: the label page is composed in the printer's memory, each item
 * at absolute dots, and printed as often as asked. Each command is one
 * write through the handle's port with the default write time-out: 1 when
 * all of it was written, 0 otherwise or when it was refused (nothing
 * written). Coordinates and sizes are cut to 16 bits, least significant
 * byte first; sums such as x + width are taken first. Font, style,
 * rotation, colour and the symbol parameters (named by their places here)
 * pass through to the printer. Data strings are zero-terminated and sent
 * as they are, with a zero after them. */

MV_API int MV_Label_EnableLabelMode(MV_HANDLE handle);  /* US ( L 1 0 '1' */
MV_API int MV_Label_DisableLabelMode(MV_HANDLE handle); /* US ( L 1 0 0 */
MV_API int MV_Label_CalibrateLabel(MV_HANDLE handle);   /* US c */
MV_API int MV_Label_FeedLabel(MV_HANDLE handle);        /* SUB FF '0' */
MV_API int MV_Label_PageBegin(MV_HANDLE handle, int x, int y, int width, int height, int rotation);
/* Prints the page copies times (a byte). */
MV_API int MV_Label_PagePrint(MV_HANDLE handle, int copies);
MV_API int MV_Label_DrawText(MV_HANDLE handle, int x, int y, int font, int style, const char *text);
/* Exactly length bytes as the text; 0 for a negative length. */
MV_API int MV_Label_DrawTextInBytes(MV_HANDLE handle, int x, int y, int font, int style,
                                    const unsigned char *bytes, int length);
/* Wide text converted as MV_Pos_PrintTextIn* does; 0 and nothing written
 * when it does not convert. */
MV_API int MV_Label_DrawTextInUTF8(MV_HANDLE handle, int x, int y, int font, int style,
                                   const MV_WCHAR *text);
MV_API int MV_Label_DrawTextInGBK(MV_HANDLE handle, int x, int y, int font, int style,
                                  const MV_WCHAR *text);
MV_API int MV_Label_DrawTextInBIG5(MV_HANDLE handle, int x, int y, int font, int style,
                                   const MV_WCHAR *text);
MV_API int MV_Label_DrawTextInShiftJIS(MV_HANDLE handle, int x, int y, int font, int style,
                                       const MV_WCHAR *text);
MV_API int MV_Label_DrawTextInEUCKR(MV_HANDLE handle, int x, int y, int font, int style,
                                    const MV_WCHAR *text);
/* Sends the receipt's GS H textPosition first, then the label barcode: two
 * writes, 1 only when both went out (the first stays sent when the second
 * fails). */
MV_API int MV_Label_DrawBarcode(MV_HANDLE handle, int x, int y, int symbology, int textPosition,
                                int b5, int b6, int b7, const char *data);
MV_API int MV_Label_DrawQRCode(MV_HANDLE handle, int x, int y, int q3, int q4, int q5, int q6,
                               const char *data);
MV_API int MV_Label_DrawQRCodeInBytes(MV_HANDLE handle, int x, int y, int q3, int q4, int q5,
                                      int q6, const unsigned char *data, int length);
MV_API int MV_Label_DrawQRCodeInUTF8(MV_HANDLE handle, int x, int y, int q3, int q4, int q5, int q6,
                                     const MV_WCHAR *text);
MV_API int MV_Label_DrawPDF417Code(MV_HANDLE handle, int x, int y, int d3, int d4, int d5, int d6,
                                   int d7, const char *data);
MV_API int MV_Label_DrawLine(MV_HANDLE handle, int x1, int y1, int x2, int y2, int width,
                             int colour);
MV_API int MV_Label_DrawRect(MV_HANDLE handle, int x, int y, int width, int height, int colour);
MV_API int MV_Label_DrawBox(MV_HANDLE handle, int x, int y, int width, int height, int border,
                            int colour);
/* Pictures, sized, converted and binarised as the receipt's raster pictures
 * are, announced as whole bytes wide (100 dots as 104). compression: 0 the
 * rows as they are, 2 the whole picture as one JBIG image; any other value
 * (1 included) gives 0. */
MV_API int MV_Label_DrawImageFromData(MV_HANDLE handle, int x, int y, int width, int height,
                                      const unsigned char *data, int length, int method,
                                      int compression);
MV_API int MV_Label_DrawImageFromFile(MV_HANDLE handle, int x, int y, int width, int height,
                                      const char *path, int method, int compression);
MV_API int MV_Label_DrawImageFromPixels(MV_HANDLE handle, int x, int y, const unsigned char *pixels,
                                        int length, int width, int height, int stride, int format,
                                        int method, int compression);

/* ---- Page mode ---------------------------------------------------------
 * The printer collects what is drawn into a page area and prints it in one
 * go. Everything goes through the receipt commands' port and time-out.
 * Positions x and y are dots, or an alignment code resolved on the host
 * from the page area and draw direction set here and the receipt settings
 * kept by the MV_Pos_ setters: -1 start, -2 centre, -3 end (only -1
 * resolves in a direction other than 0-3); any other negative value is sent
 * as it is. An item is measured on the host (text by its character cells
 * and scales, barcodes and QR codes as the Symbologies functions draw them
 * at the barcode unit width), positioned with ESC $ and GS $, and printed
 * with the receipt command named. Each returns 1 only when every write
 * succeeded; the first that fails ends the call with 0, what went before
 * staying sent. */

MV_API int MV_Page_SelectPageMode(MV_HANDLE handle); /* ESC L */
MV_API int MV_Page_ExitPageMode(MV_HANDLE handle);   /* ESC S */
MV_API int MV_Page_PrintPage(MV_HANDLE handle);      /* ESC FF */
MV_API int MV_Page_ClearPage(MV_HANDLE handle);      /* CAN */
/* ESC W; width and height are kept for placement once sent. */
MV_API int MV_Page_SetPageArea(MV_HANDLE handle, int x, int y, int width, int height);
/* ESC T; the direction is kept for placement once sent. */
MV_API int MV_Page_SetPageDrawDirection(MV_HANDLE handle, int direction);
/* Movement unit, page mode, page area, direction 0, line height 32, no
 * character spacing, scale 0, barcode unit 2, height 60, text below in
 * font A: twelve commands, stopping at the first that fails. */
MV_API int MV_Page_SelectPageModeEx(MV_HANDLE handle, int horizontalUnit, int verticalUnit, int x,
                                    int y, int width, int height);
/* Text as MV_Pos_PrintText, measured in the wide characters of the user's
 * locale; positioned by its baseline. */
MV_API int MV_Page_DrawText(MV_HANDLE handle, int x, int y, const char *text);
/* Wide text printed as MV_Pos_PrintTextIn* does. */
MV_API int MV_Page_DrawTextInUTF8(MV_HANDLE handle, int x, int y, const MV_WCHAR *text);
MV_API int MV_Page_DrawTextInGBK(MV_HANDLE handle, int x, int y, const MV_WCHAR *text);
MV_API int MV_Page_DrawTextInBIG5(MV_HANDLE handle, int x, int y, const MV_WCHAR *text);
MV_API int MV_Page_DrawTextInShiftJIS(MV_HANDLE handle, int x, int y, const MV_WCHAR *text);
MV_API int MV_Page_DrawTextInEUCKR(MV_HANDLE handle, int x, int y, const MV_WCHAR *text);
/* MV_Pos_PrintBarcode; symbologies 0-8 and 65-73 are measured (index 0-8
 * of the Symbologies), any other as 0 wide. */
MV_API int MV_Page_DrawBarcode(MV_HANDLE handle, int x, int y, int symbology, const char *data);
/* MV_Pos_PrintQRCode, level 1-4. */
MV_API int MV_Page_DrawQRCode(MV_HANDLE handle, int x, int y, int version, int level,
                              const char *data);
/* US ( R from the corner to the corner width - 1 and height - 1 further. */
MV_API int MV_Page_DrawRect(MV_HANDLE handle, int x, int y, int width, int height, int colour);
/* The rectangle, then one inset by border (a byte) in the other colour
 * (1 when colour's low byte is 0, else 0). */
MV_API int MV_Page_DrawBox(MV_HANDLE handle, int x, int y, int width, int height, int border,
                           int colour);
/* Pictures sized and converted as the receipt's raster pictures, stored as
 * downloaded graphics and printed (GS 8 L). A picture that cannot be made
 * sends nothing. */
MV_API int MV_Page_DrawRasterImageFromData(MV_HANDLE handle, int x, int y, int width, int height,
                                           const unsigned char *data, int length, int method);
MV_API int MV_Page_DrawRasterImageFromFile(MV_HANDLE handle, int x, int y, int width, int height,
                                           const char *path, int method);
MV_API int MV_Page_DrawRasterImageFromPixels(MV_HANDLE handle, int x, int y,
                                             const unsigned char *pixels, int length, int width,
                                             int height, int stride, int format, int method);

/* ---- Black mark --------------------------------------------------------
 * Paper with black marks: finding the next mark and cutting at it. Each is
 * one receipt command, 1 when all of it was written. */

MV_API int MV_BlackMark_EnableBlackMarkMode(MV_HANDLE handle);
MV_API int MV_BlackMark_DisableBlackMarkMode(MV_HANDLE handle);
/* The longest feed to look for a mark (16 bits). */
MV_API int MV_BlackMark_SetBlackMarkMaxFindLength(MV_HANDLE handle, int length);
MV_API int MV_BlackMark_FindNextBlackMark(MV_HANDLE handle); /* GS FF */
/* Signed distances from the mark, sent as a sign and 16 bits of magnitude. */
MV_API int MV_BlackMark_SetBlackMarkPaperPrintPosition(MV_HANDLE handle, int distance);
MV_API int MV_BlackMark_SetBlackMarkPaperCutPosition(MV_HANDLE handle, int distance);
MV_API int MV_BlackMark_FullCutBlackMarkPaper(MV_HANDLE handle); /* GS V 0 */
MV_API int MV_BlackMark_HalfCutBlackMarkPaper(MV_HANDLE handle); /* GS V 1 */

/* ---- Printer status, queries and printer events ------------------------
 * The printer mixes 8-byte status packets into what it sends back:
 *   53 d1 d2 d3 d4 d5 type check
 * with type 0 to 9 and check the XOR of the first seven bytes. The SDK takes
 * them out of the received bytes (MV_Port_Read never sees them; a malformed
 * one reaches it unchanged) and keeps what they say:
 *   type 0  basic status: error status bits 0-7 = d3, info status bits 0-7
 *           = d2, status level = d4 d5 (big-endian)
 *   type 1  handshake answer = d1 d2 (big-endian); resolution r3 = d3,
 *           r1 = d4, r2 = d5
 *   type 2  printed counter = d1 d2 d3 d4, little-endian
 *   type 3  received counter = d1 d2 d3 d4, big-endian
 *   type 4  label position adjustment a2 = d1, a1 = d2 (signed dots)
 *   type 6  error status bits 8-15 = d2, bits 16-23 = d1
 * Types 0 and 6 also stamp the time of the last basic status packet.
 * Times are milliseconds since 1970-01-01 00:00 UTC; every value is 0 until
 * the printer first reports it. The getters return 0 for a bad handle, 1
 * otherwise, and skip NULL outputs.
 *
 * Status-report mode (statusReport non-zero in an open): the open succeeds
 * only when the printer answers a challenge. Up to 6 times, the SDK writes
 * 10 05 FF 01 02 twice, the update packet 0x0020 "DEVICE??" (whose answer
 * becomes the firmware version text) and the challenge
 *   1F 28 63 0A 00 1B 40 r0 r1 k 00 r2 r3 1B 40
 * (r0-r3 unpredictable, drawn anew for each open; k = 3 on a serial port,
 * 2 on TCP, 1 on USB, 0 otherwise), then waits 1000 ms for a type-1 packet
 * whose d1 d2 carry the device check of the challenge and for a status
 * level of at least 2 from a type-0 packet. The device check, for printer
 * firmware: CRC-16/CCITT-FALSE of the four bytes r0 r1 r2 r3 (initial value
 * 0xFFFF, polynomial 0x1021, most significant bit first, no final XOR;
 * "123456789" gives 0x29B1), sent big-endian in d1 d2. */

typedef void (*MV_OnPrinterStatus)(MV_HANDLE handle, uint64_t errorStatus, uint64_t infoStatus,
                                   void *user);
typedef void (*MV_OnPrinterPrinted)(MV_HANDLE handle, unsigned int printedCounter, void *user);
typedef void (*MV_OnPrinterReceived)(MV_HANDLE handle, unsigned int receivedCounter, void *user);

/* Printer events, fired on the port's receive thread as the packets arrive
 * (OnPrinterStatus for types 0 and 6, OnPrinterPrinted for type 2,
 * OnPrinterReceived for type 3). Add and Remove as for the port events. */
MV_API int MV_Printer_AddOnPrinterStatusEvent(MV_OnPrinterStatus callback, void *user);
MV_API int MV_Printer_AddOnPrinterPrintedEvent(MV_OnPrinterPrinted callback, void *user);
MV_API int MV_Printer_AddOnPrinterReceivedEvent(MV_OnPrinterReceived callback, void *user);
MV_API int MV_Printer_RemoveOnPrinterStatusEvent(MV_OnPrinterStatus callback);
MV_API int MV_Printer_RemoveOnPrinterPrintedEvent(MV_OnPrinterPrinted callback);
MV_API int MV_Printer_RemoveOnPrinterReceivedEvent(MV_OnPrinterReceived callback);

/* Error and info status and the time of the last basic status packet. */
MV_API int MV_Printer_GetPrinterStatusInfo(MV_HANDLE handle, uint64_t *errorStatus,
                                           uint64_t *infoStatus, int64_t *time);
MV_API int MV_Printer_GetPrinterPrintedInfo(MV_HANDLE handle, unsigned int *printedCounter,
                                            int64_t *time);
MV_API int MV_Printer_GetPrinterReceivedInfo(MV_HANDLE handle, unsigned int *receivedCounter,
                                             int64_t *time);
MV_API int MV_Printer_GetPrinterResolutionInfo(MV_HANDLE handle, int *r1, int *r2, int *r3);
/* a1 / r3 and a2 / r3 (millimetres) and the time of the adjustment packet;
 * 0, writing nothing, before the resolution r3 is known. */
MV_API int MV_Printer_GetPrinterLabelPositionAdjustmentInfo(MV_HANDLE handle, double *a, double *b,
                                                            int64_t *time);
/* The firmware version text (the printer's answer to "DEVICE??").
 * *requiredSize (when not NULL) gets its length + 1; with a buffer and a
 * bufferSize above 0, the text is copied, cut to bufferSize - 1 characters
 * and always zero-terminated. */
MV_API int MV_Printer_GetPrinterFirmwareVersion(MV_HANDLE handle, char *buffer, int bufferSize,
                                                int *requiredSize);

/* Printer-management commands, written with the receipt (or label) write
 * time-out; 1 when every byte was written. */
/* 10 05 FF 01 02. */
MV_API int MV_Printer_ClearPrinterBuffer(MV_HANDLE handle);
/* 10 05 01 and 61 zero bytes. */
MV_API int MV_Printer_ClearPrinterError(MV_HANDLE handle);
/* Moves labels by a and b millimetres (whole dots at the reported
 * resolution r3; zeros before it is known). */
MV_API int MV_Printer_SetPrinterLabelPositionAdjustmentInfo(MV_HANDLE handle, double a, double b);

/* 1 while status-report mode judges the connection alive: the last basic
 * status packet came less than 6000 ms ago (10000 ms on TCP), or its time
 * lies in the future. Always 1 without status-report mode; 0 for a closed
 * port or a bad handle. */
MV_API int MV_Port_IsConnectionValid(MV_HANDLE handle);

/* The four real-time status bytes (10 04 1 to 4) in bits 0-7, 8-15, 16-23
 * and 24-31; the query is sent at once and every 300 ms. 0 on a time-out
 * (ms), a failed write, a closed port or a bad handle. */
MV_API int MV_Pos_QueryRTStatus(MV_HANDLE handle, unsigned int timeout);
/* 1 when the printer confirmed, with this query's process ID (0 to 9 in
 * turn), that everything sent before it was processed; 0 on a time-out
 * (ms), an offline printer or a non-zero error status, a lost connection,
 * a closed port, a set exit-query flag or a bad handle. */
MV_API int MV_Pos_QueryPrintResult(MV_HANDLE handle, unsigned int timeout);
/* Non-zero ends every print-result wait on the handle at once with 0, now
 * and later, until it is set back to 0; may be called from another thread
 * while a query waits. 1, or 0 for a bad handle. */
MV_API int MV_Pos_SetExitQueryCmd(MV_HANDLE handle, int value);
/* Writes the 31-byte hardware settings packet with the print speed (time-out
 * 10000 ms). 1 when all of it was written. */
MV_API int MV_Settings_Hardware_SetPrintSpeed(MV_HANDLE handle, int speed);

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

/* ---- Symbologies -------------------------------------------------------
 * One-dimensional barcodes and QR codes drawn on the host as 32-bit values
 * per dot (the caller's two colours, passed through); no handle. Barcode
 * index (symbology):
 *   0 UPC-A   1 UPC-E   2 EAN-13   3 EAN-8   4 Code 39   5 Interleaved 2 of 5
 *   6 Codabar   7 Code 93   8 Code 128   9 Code 11   10 MSI
 *   11 Code 128 with code sets chosen by the data (first byte 0x97-0x99 start
 *      A/B/C; 0x90-0x96 FNC3, FNC2, SHIFT, CODE C, CODE B, CODE A, FNC1)
 *   12 GS1-128   13 Interleaved 2 of 5 with check digit
 *   14 Code 39 full ASCII with check   15 Code 39 full ASCII
 *   16/17 EAN-13 + 2/5 digits   18/19 EAN-8 + 2/5   21/22 UPC-A + 2/5
 *   23/24 UPC-E + 2/5   26 MSI with check digit
 *   28 ITF-14 in a 10-dot bearer frame (13 digits, or 14 with a correct check)
 *   29 Code 128 of digits with a GTIN check digit appended
 * (20, 25 and 27 are empty). data is 1 to 200 bytes; moduleWidth, the
 * narrow bar in dots, is 1 to 255; a symbol wider than 2000 dots (frame
 * aside) is refused. QR version 0 picks the smallest that fits, and a
 * version too small for the text grows; level 0-3 is L, M, Q, H; one
 * value per module, no quiet zone.
 */

/* Width in dots of the barcode picture; 0 when the data is refused. */
MV_API int MV_Barcode_GetBarcodeWidth(int index, int moduleWidth, const char *data);
/* 1 when the barcode was drawn into rgba: rows rows of the width above,
 * which need rows * width * 4 bytes of capacity; *width and *height then
 * set. Else 0, nothing written. Rows of 2060 values fit any barcode. */
MV_API int MV_Barcode_GetBarcodeRGBAData(int index, int moduleWidth, int rows,
                                         unsigned int spaceColor, unsigned int barColor,
                                         const char *data, unsigned int *rgba, int capacity,
                                         int *width, int *height);
/* Width in modules of the QR symbol of text (its bytes as they are); 0 when
 * none can be made. */
MV_API int MV_Qrcode_GetQrcodeWidth(const char *text, int version, int level);
/* 1 when the symbol was drawn into rgba, width * width values, which need
 * width * width * 4 bytes of capacity; *width and *height then set. Else
 * 0, nothing written. 177 * 177 values fit any symbol, and asking the
 * width first encodes the text twice. */
MV_API int MV_Qrcode_GetQrcodeRGBAData(const char *text, int version, int level,
                                       unsigned int lightColor, unsigned int darkColor,
                                       unsigned int *rgba, int capacity, int *width, int *height);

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

/* Retry policies of MV_Proto_SetRetryPolicy (an extension of this SDK).
 * WHOLE_WINDOW, every handle's default: a missing reply fails the attempt
 * after the whole receive time-out; after a 100 ms pause every packet of the
 * window or exchange goes again, up to retryCount attempts.
 * SELECTIVE: only the packets whose reply is missing go again, once the
 * handle's resend time has passed since their sending and since the last
 * reply: learned from its round trips as TCP does
 * (smoothed round trip plus four times its variation, doubled per resend of
 * a packet, kept between 5 ms and the receive time-out). A device that never
 * answers fails no earlier than under WHOLE_WINDOW: after retryCount times
 * (sending the window + receive time-out + 100 ms). Replies to a resent
 * packet may come twice; the second is ignored. */
#define MV_PROTO_RETRY_WHOLE_WINDOW 0
#define MV_PROTO_RETRY_SELECTIVE 1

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
/* Selects how the exchanges on handle retry, one of MV_PROTO_RETRY_*; safe
 * from any thread, taken up by the next exchange. 1, or 0 for a bad handle
 * or an unknown policy (the policy is then unchanged). */
MV_API int MV_Proto_SetRetryPolicy(MV_HANDLE handle, int policy);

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
