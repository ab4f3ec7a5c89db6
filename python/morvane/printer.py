"""Receipt printing: text, feeding and cutting, pictures, barcodes, QR codes
and the printer's status, as ESC/POS commands through a Port."""

import codecs
import ctypes
import enum

from ._handle import Closing
from ._library import lib, with_reason
from .errors import PrinterError
from .port import to_bytes


class Align(enum.IntEnum):
    LEFT = 0
    CENTER = 1
    RIGHT = 2


class Dither(enum.IntEnum):
    """How grey becomes dots in a picture."""
    ORDERED = 0
    THRESHOLD = 1
    DIFFUSION = 2


class Compression(enum.IntEnum):
    NONE = 0
    RUN_LENGTH = 1
    JBIG = 2


class Barcode(enum.IntEnum):
    """The printer's barcode symbologies (GS k m)."""
    UPC_A = 65
    UPC_E = 66
    EAN13 = 67
    EAN8 = 68
    CODE39 = 69
    ITF = 70
    CODABAR = 71
    CODE93 = 72
    CODE128 = 73


class TextPosition(enum.IntEnum):
    """Where a barcode's readable text goes."""
    NONE = 0
    ABOVE = 1
    BELOW = 2
    BOTH = 3


# QR error correction levels as the printer numbers them.
QR_LEVELS = {"L": 1, "M": 2, "Q": 3, "H": 4}

# Python's codec names for the encodings the library converts text into.
_TEXT_FUNCTIONS = {
    "utf-8": lib.MV_Pos_PrintTextInUTF8,
    "gbk": lib.MV_Pos_PrintTextInGBK,
    "big5": lib.MV_Pos_PrintTextInBIG5,
    "shift_jis": lib.MV_Pos_PrintTextInShiftJIS,
    "euc_kr": lib.MV_Pos_PrintTextInEUCKR,
}


def _wide(text):
    # MV_WCHAR text: UTF-16 units ending in a zero unit.
    return text.encode("utf-16-le") + b"\0\0"


class Printer(Closing):
    """A receipt printer on a port; closing the printer closes the port."""

    def __init__(self, port):
        self.port = port

    def close(self):
        self.port.close()

    def _command(self, function, *arguments):
        if not function(self.port.handle, *arguments):
            raise PrinterError(
                with_reason(f"{self.port.description}: {function.__name__} failed"))
        return self

    def reset(self):
        return self._command(lib.MV_Pos_ResetPrinter)

    def text(self, text, encoding="utf-8"):
        """Prints text: bytes as they are, str converted into encoding by the
        library (utf-8, gbk, big5, shift_jis, euc_kr) or else by Python."""
        if isinstance(text, str):
            function = _TEXT_FUNCTIONS.get(codecs.lookup(encoding).name)
            if function is not None:
                return self._command(function, _wide(text))
        data = to_bytes(text, encoding)
        return self._command(lib.MV_Pos_PrintTextInBytes, data, len(data))

    def line(self, text="", encoding="utf-8"):
        """Prints text and a line feed."""
        return self.text(text + "\n" if isinstance(text, str) else bytes(text) + b"\n", encoding)

    def align(self, alignment):
        return self._command(lib.MV_Pos_SetAlignment, Align(alignment))

    def bold(self, on=True):
        return self._command(lib.MV_Pos_SetTextBold, int(on))

    def underline(self, thickness=1):
        """0 off, 1 or 2 dots thick."""
        return self._command(lib.MV_Pos_SetTextUnderline, thickness)

    def scale(self, width=0, height=0):
        """Character magnification 0-7 (0 normal, 1 double) each way."""
        return self._command(lib.MV_Pos_SetTextScale, width, height)

    def feed(self, lines=1):
        return self._command(lib.MV_Pos_FeedLine, lines)

    def feed_dots(self, dots):
        return self._command(lib.MV_Pos_FeedDot, dots)

    def cut(self, partial=False, feed=False):
        """A full or partial cut; feed=True feeds to the cutter first (partial)."""
        if feed:
            return self._command(lib.MV_Pos_FeedAndHalfCutPaper)
        return self._command(lib.MV_Pos_HalfCutPaper if partial else lib.MV_Pos_FullCutPaper)

    def picture(self, picture, width=0, height=0, dither=Dither.DIFFUSION,
                compression=Compression.NONE):
        """Prints a picture file (a path) or picture bytes (PNG, BMP, JPEG...),
        scaled to width and height dots (0 keeps the picture's own)."""
        if isinstance(picture, (bytes, bytearray, memoryview)):
            data = bytes(picture)
            return self._command(lib.MV_Pos_PrintRasterImageFromData, width, height, data,
                                 len(data), Dither(dither), Compression(compression))
        return self._command(lib.MV_Pos_PrintRasterImageFromFile, width, height,
                             str(picture).encode(), Dither(dither), Compression(compression))

    def barcode(self, data, symbology=Barcode.CODE128, height=None, unit_width=None,
                text_position=None):
        """A one-dimensional barcode; the optional settings are sent first
        and stay for later barcodes."""
        if unit_width is not None:
            self._command(lib.MV_Pos_SetBarcodeUnitWidth, unit_width)
        if height is not None:
            self._command(lib.MV_Pos_SetBarcodeHeight, height)
        if text_position is not None:
            self._command(lib.MV_Pos_SetBarcodeReadableTextPosition, TextPosition(text_position))
        return self._command(lib.MV_Pos_PrintBarcode, int(symbology), to_bytes(data))

    def code128(self, text):
        """Code 128 with its code sets chosen for the text."""
        return self._command(lib.MV_Pos_PrintBarcode_Code128Auto, to_bytes(text))

    def qrcode(self, data, level="M", version=0):
        """A QR code; version 0 lets the printer choose its size."""
        return self._command(lib.MV_Pos_PrintQRCode, version, QR_LEVELS[level], to_bytes(data))

    def realtime_status(self, timeout=1000):
        """The four real-time status bytes (answers to 10 04 1 to 4)."""
        status = lib.MV_Pos_QueryRTStatus(self.port.handle, timeout)
        if status == 0:
            raise PrinterError(
                with_reason(f"{self.port.description}: no real-time status in {timeout} ms"))
        return bytes((status >> shift) & 0xFF for shift in (0, 8, 16, 24))

    def wait_printed(self, timeout=10000):
        """True once the printer confirmed everything sent so far was processed."""
        return lib.MV_Pos_QueryPrintResult(self.port.handle, timeout) == 1

    def status(self):
        """(error bits, info bits, time in ms) of the last status the printer
        reported in status-report mode; zeros until it reports."""
        error, info, time = ctypes.c_uint64(), ctypes.c_uint64(), ctypes.c_int64()
        self._command(lib.MV_Printer_GetPrinterStatusInfo, ctypes.byref(error),
                      ctypes.byref(info), ctypes.byref(time))
        return error.value, info.value, time.value

    def firmware_version(self):
        """The printer's answer to the status-report handshake's query."""
        size = ctypes.c_int()
        self._command(lib.MV_Printer_GetPrinterFirmwareVersion, None, 0, ctypes.byref(size))
        buffer = ctypes.create_string_buffer(max(size.value, 1))
        self._command(lib.MV_Printer_GetPrinterFirmwareVersion, buffer, len(buffer), None)
        return buffer.value.decode(errors="replace")
