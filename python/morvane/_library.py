"""Loads libmorvane and declares the C functions the module calls."""

import ctypes
import ctypes.util
import os

from .errors import MorvaneError

_handle = ctypes.c_void_p
_text = ctypes.c_char_p
_bytes = ctypes.c_char_p
_int = ctypes.c_int
_uint = ctypes.c_uint
_ushort = ctypes.c_ushort
_uchar = ctypes.c_ubyte
_int_out = ctypes.POINTER(ctypes.c_int)
_uint_out = ctypes.POINTER(ctypes.c_uint)
_u64_out = ctypes.POINTER(ctypes.c_uint64)
_i64_out = ctypes.POINTER(ctypes.c_int64)

ProgressCallback = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p)

# name: (result, arguments), as morvane.h declares them.
_PROTOTYPES = {
    "MV_Library_Version": (_text, []),
    "MV_Library_GetLastError": (_text, []),
    "MV_Port_OpenCom": (_handle, [_text, _int, _int, _int, _int, _int, _int]),
    "MV_Port_OpenTcp": (_handle, [_text, _text, _ushort, _uint, _int]),
    "MV_Port_OpenUsb": (_handle, [_text, _int]),
    "MV_Port_OpenFile": (_handle, [_text]),
    "MV_Port_OpenMemoryBuffer": (_handle, [_int]),
    "MV_Port_Close": (_int, [_handle]),
    "MV_Port_IsOpened": (_int, [_handle]),
    "MV_Port_Available": (_int, [_handle]),
    "MV_Port_Read": (_int, [_handle, _bytes, _int, _uint]),
    "MV_Port_ReadUntilByte": (_int, [_handle, _bytes, _int, _uint, _uchar]),
    "MV_Port_Write": (_int, [_handle, _bytes, _int, _uint]),
    "MV_Port_SetDefaultWriteTimeout": (_int, [_handle, _uint]),
    "MV_Port_GetMemoryBufferDataPointer": (ctypes.POINTER(ctypes.c_ubyte), [_handle]),
    "MV_Port_GetMemoryBufferDataLength": (_int, [_handle]),
    "MV_Port_ClearMemoryBufferData": (_int, [_handle]),
    "MV_Pos_ResetPrinter": (_int, [_handle]),
    "MV_Pos_SetMultiByteMode": (_int, [_handle]),
    "MV_Pos_SetSingleByteMode": (_int, [_handle]),
    "MV_Pos_SetMultiByteEncoding": (_int, [_handle, _int]),
    "MV_Pos_SetCharacterCodepage": (_int, [_handle, _int]),
    "MV_Pos_SetPrintAreaLeftMargin": (_int, [_handle, _int]),
    "MV_Pos_SetPrintAreaWidth": (_int, [_handle, _int]),
    "MV_Pos_SetTextLineHeight": (_int, [_handle, _int]),
    "MV_Pos_KickOutDrawer": (_int, [_handle, _int, _int, _int]),
    "MV_Pos_Beep": (_int, [_handle, _int, _int]),
    "MV_Page_SelectPageMode": (_int, [_handle]),
    "MV_Page_ExitPageMode": (_int, [_handle]),
    "MV_Page_PrintPage": (_int, [_handle]),
    "MV_Page_SetPageArea": (_int, [_handle, _int, _int, _int, _int]),
    "MV_Page_DrawText": (_int, [_handle, _int, _int, _text]),
    "MV_Label_EnableLabelMode": (_int, [_handle]),
    "MV_Label_DisableLabelMode": (_int, [_handle]),
    "MV_Label_FeedLabel": (_int, [_handle]),
    "MV_Label_PageBegin": (_int, [_handle, _int, _int, _int, _int, _int]),
    "MV_Label_PagePrint": (_int, [_handle, _int]),
    "MV_Label_DrawText": (_int, [_handle, _int, _int, _int, _int, _text]),
    "MV_BlackMark_EnableBlackMarkMode": (_int, [_handle]),
    "MV_BlackMark_DisableBlackMarkMode": (_int, [_handle]),
    "MV_BlackMark_FindNextBlackMark": (_int, [_handle]),
    "MV_BlackMark_FullCutBlackMarkPaper": (_int, [_handle]),
    "MV_BlackMark_HalfCutBlackMarkPaper": (_int, [_handle]),
    "MV_Pos_SetAlignment": (_int, [_handle, _int]),
    "MV_Pos_SetTextScale": (_int, [_handle, _int, _int]),
    "MV_Pos_SetTextBold": (_int, [_handle, _int]),
    "MV_Pos_SetTextUnderline": (_int, [_handle, _int]),
    "MV_Pos_SetBarcodeUnitWidth": (_int, [_handle, _int]),
    "MV_Pos_SetBarcodeHeight": (_int, [_handle, _int]),
    "MV_Pos_SetBarcodeReadableTextPosition": (_int, [_handle, _int]),
    "MV_Pos_FeedLine": (_int, [_handle, _int]),
    "MV_Pos_FeedDot": (_int, [_handle, _int]),
    "MV_Pos_FullCutPaper": (_int, [_handle]),
    "MV_Pos_HalfCutPaper": (_int, [_handle]),
    "MV_Pos_FeedAndHalfCutPaper": (_int, [_handle]),
    "MV_Pos_PrintTextInBytes": (_int, [_handle, _bytes, _int]),
    "MV_Pos_PrintTextInUTF8": (_int, [_handle, _bytes]),
    "MV_Pos_PrintTextInGBK": (_int, [_handle, _bytes]),
    "MV_Pos_PrintTextInBIG5": (_int, [_handle, _bytes]),
    "MV_Pos_PrintTextInShiftJIS": (_int, [_handle, _bytes]),
    "MV_Pos_PrintTextInEUCKR": (_int, [_handle, _bytes]),
    "MV_Pos_PrintBarcode": (_int, [_handle, _int, _text]),
    "MV_Pos_PrintBarcode_Code128Auto": (_int, [_handle, _text]),
    "MV_Pos_PrintQRCode": (_int, [_handle, _int, _int, _text]),
    "MV_Pos_PrintRasterImageFromData": (_int, [_handle, _int, _int, _bytes, _int, _int, _int]),
    "MV_Pos_PrintRasterImageFromFile": (_int, [_handle, _int, _int, _text, _int, _int]),
    "MV_Pos_QueryRTStatus": (_int, [_handle, _uint]),
    "MV_Pos_QueryPrintResult": (_int, [_handle, _uint]),
    "MV_Printer_GetPrinterStatusInfo": (_int, [_handle, _u64_out, _u64_out, _i64_out]),
    "MV_Printer_GetPrinterFirmwareVersion": (_int, [_handle, _bytes, _int, _int_out]),
    "MV_Port_IsConnectionValid": (_int, [_handle]),
    "MV_Proto_OpenCom": (_handle, [_text, _int, _int, _int, _int]),
    "MV_Proto_OpenUdp": (_handle, [_text, _ushort, _text, _ushort]),
    "MV_Proto_OpenUsb": (_handle, [_text]),
    "MV_Proto_SetWorkEnabled": (_int, [_handle, _int]),
    "MV_Proto_CommunicationTest": (
        _int, [_handle, _uchar, _uint, _uint, _uint, _bytes, _uint_out, _uint]),
    "MV_Proto_SendDataWithRetry": (
        _int, [_handle, _uchar, _ushort, _uint, _uint, _bytes, _ushort, _uint, _uint, _uint]),
    "MV_Proto_ReadFlash": (
        _int, [_handle, _uint, _bytes, _uint, _int_out, ProgressCallback, ctypes.c_void_p]),
    "MV_Proto_UpdateProgramFromData": (
        _int, [_handle, _bytes, _uint, _int_out, ProgressCallback, ctypes.c_void_p]),
}


def _load():
    # The library a caller names wins; else the one the system linker knows.
    named = os.environ.get("MORVANE_LIBRARY")
    path = named or ctypes.util.find_library("morvane")
    if not path:
        raise MorvaneError("libmorvane not found: install libmorvane1 or set MORVANE_LIBRARY "
                           "to the library's path")
    where = f"MORVANE_LIBRARY={named}" if named else path
    try:
        library = ctypes.CDLL(path)
    except OSError as error:
        raise MorvaneError(f"libmorvane cannot be loaded from {where} ({error}): "
                           "set MORVANE_LIBRARY to the library's path") from None
    for name, (result, arguments) in _PROTOTYPES.items():
        try:
            function = getattr(library, name)
        except AttributeError:
            raise MorvaneError(f"{where} is no libmorvane this module can use: it lacks {name}; "
                               "set MORVANE_LIBRARY to a matching library") from None
        function.restype = result
        function.argtypes = arguments
    return library


lib = _load()


def version():
    """The library's version text, e.g. "1.0.7.20210819"."""
    return lib.MV_Library_Version().decode()


def with_reason(message):
    """message, then why the library's last failing call on this thread failed."""
    reason = lib.MV_Library_GetLastError().decode(errors="replace")
    return f"{message} ({reason})" if reason else message
