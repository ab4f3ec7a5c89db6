"""Receipt printing: text, feeding and cutting, pictures, barcodes, QR codes,
the cash drawer and buzzer, page, label and black-mark modes, and the
printer's status, as ESC/POS commands through a Port."""

import codecs
import contextlib
import ctypes
import enum

from ._handle import Closing
from ._library import lib, with_reason
from .errors import PrinterError
from .port import Port, to_bytes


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

# Python's codec names for the multi-byte encodings the library converts
# text into: the conversion and the printer's number for it (ESC 9 n).
_MULTI_BYTE = {
    "utf-8": (lib.MV_Pos_PrintTextInUTF8, 1),
    "gbk": (lib.MV_Pos_PrintTextInGBK, 0),
    "big5": (lib.MV_Pos_PrintTextInBIG5, 3),
    "shift_jis": (lib.MV_Pos_PrintTextInShiftJIS, 4),
    "euc_kr": (lib.MV_Pos_PrintTextInEUCKR, 5),
}

# Python's codec names for the printer's single-byte code pages (ESC t n).
CODE_PAGES = {
    "cp437": 0, "cp850": 2, "cp860": 3, "cp863": 4, "cp865": 5, "cp857": 13, "cp737": 14,
    "iso8859-7": 15, "cp1252": 16, "cp866": 17, "cp852": 18, "cp858": 19, "cp775": 33,
    "cp855": 34, "cp861": 35, "cp862": 36, "cp864": 37, "cp869": 38, "iso8859-2": 39,
    "iso8859-15": 40, "cp1125": 44, "cp1250": 45, "cp1251": 46, "cp1253": 47, "cp1254": 48,
    "cp1255": 49, "cp1256": 50, "cp1257": 51, "cp1258": 52, "kz1048": 53,
}

# Paper widths in dots at 203 dpi, by millimetres.
PAPER_DOTS = {58: 384, 80: 576, 112: 832}

# The real-time status bits that stop printing: (byte, mask, meaning).
_STOPPING_BITS = [
    (0, 0x08, "offline"), (1, 0x04, "cover open"),
    (1, 0x20, "printing stopped at the paper end"), (1, 0x40, "error"),
    (2, 0x08, "cutter error"), (2, 0x20, "unrecoverable error"),
    (2, 0x40, "error that clears by itself"), (3, 0x60, "paper end"),
]


# GS v 0 m xL xH yL yH: the first band's header gives the width in bytes.
_RASTER_HEADER = 8


def _picture_width(draw):
    """The picture's own width in dots (to a multiple of 8), from the first
    band of an uncompressed raster drawn into memory; None when unreadable."""
    with Port.memory(1 << 20) as memory:
        draw(memory.handle, 0, 0, Dither.DIFFUSION, Compression.NONE)
        data = memory.data
    if len(data) < _RASTER_HEADER or data[:2] != b"\x1dv":
        return None
    return (data[4] | data[5] << 8) * 8


def _wide(text):
    # MV_WCHAR text: UTF-16 units ending in a zero unit.
    return text.encode("utf-16-le") + b"\0\0"


class Printer(Closing):
    """A receipt printer on a port; closing the printer closes the port."""

    def __init__(self, port):
        self.port = port
        # The text mode last sent: ("multi", n) or ("single", n); None
        # while unknown, so that the first text sends it.
        self._mode = None

    def close(self):
        self.port.close()

    def _command(self, function, *arguments):
        if not function(self.port.handle, *arguments):
            raise PrinterError(
                with_reason(f"{self.port.description}: {function.__name__} failed"))
        return self

    def reset(self):
        self._mode = None
        return self._command(lib.MV_Pos_ResetPrinter)

    def multi_byte(self, encoding="utf-8"):
        """Multi-byte text in encoding (utf-8, gbk, big5, shift_jis, euc_kr):
        FS & and ESC 9 n."""
        name = codecs.lookup(encoding).name
        if name not in _MULTI_BYTE:
            raise ValueError(f"{encoding} is no multi-byte encoding of the printer "
                             f"({', '.join(_MULTI_BYTE)})")
        self._command(lib.MV_Pos_SetMultiByteMode)
        self._command(lib.MV_Pos_SetMultiByteEncoding, _MULTI_BYTE[name][1])
        self._mode = ("multi", name)
        return self

    def code_page(self, code_page):
        """Single-byte text in a code page: its number n of ESC t n or its
        Python codec name (see CODE_PAGES); FS . and ESC t n."""
        number = code_page
        if isinstance(code_page, str):
            number = CODE_PAGES.get(codecs.lookup(code_page).name)
            if number is None:
                raise ValueError(f"the printer has no code page for {code_page}")
        self._command(lib.MV_Pos_SetSingleByteMode)
        self._command(lib.MV_Pos_SetCharacterCodepage, int(number))
        self._mode = ("single", int(number))
        return self

    def text(self, text, encoding="utf-8"):
        """Prints text: bytes as they are; str converted into encoding, the
        printer first switched to it when it is not already: a multi-byte
        encoding (utf-8, gbk, big5, shift_jis, euc_kr) by FS & and ESC 9 n,
        a single-byte code page (CODE_PAGES) by FS . and ESC t n. Other
        encodings the printer cannot show raise ValueError."""
        if not isinstance(text, str):
            data = bytes(text)
            return self._command(lib.MV_Pos_PrintTextInBytes, data, len(data))
        name = codecs.lookup(encoding).name
        if name not in _MULTI_BYTE and name not in CODE_PAGES:
            raise ValueError(f"the printer has no code page for {encoding}")
        try:
            # Found before the printer is switched: nothing is sent.
            text.encode(name)
        except UnicodeEncodeError as error:
            raise PrinterError(f"{self.port.description}: {error}") from None
        if name in _MULTI_BYTE:
            if self._mode != ("multi", name):
                self.multi_byte(name)
            return self._command(_MULTI_BYTE[name][0], _wide(text))
        if self._mode != ("single", CODE_PAGES[name]):
            self.code_page(name)
        data = to_bytes(text, name)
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

    def line_spacing(self, dots):
        """Lines dots apart (ESC 3 n); reset() restores the printer's own."""
        return self._command(lib.MV_Pos_SetTextLineHeight, dots)

    def left_margin(self, dots):
        """The print area's left edge (GS L)."""
        return self._command(lib.MV_Pos_SetPrintAreaLeftMargin, dots)

    def print_area_width(self, dots):
        """The print area's width (GS W)."""
        return self._command(lib.MV_Pos_SetPrintAreaWidth, dots)

    def drawer(self, pin=2, on_ms=100, off_ms=500):
        """Opens the cash drawer wired to pin 2 or 5 (ESC p, times in 2 ms)."""
        if pin not in (2, 5):
            raise ValueError("the drawer is on pin 2 or 5")
        return self._command(lib.MV_Pos_KickOutDrawer, 0 if pin == 2 else 1, on_ms // 2,
                             off_ms // 2)

    def beep(self, count=1, duration_ms=200):
        """Sounds the buzzer count times (ESC B, in units of 100 ms)."""
        return self._command(lib.MV_Pos_Beep, count, duration_ms)

    def page_mode(self, x=0, y=0, width=576, height=800):
        """Enters page mode with that page area (ESC L, ESC W)."""
        self._command(lib.MV_Page_SelectPageMode)
        return self._command(lib.MV_Page_SetPageArea, x, y, width, height)

    def page_text(self, x, y, text):
        """Text at (x, y) of the page, its bytes as given (bytes) or UTF-8."""
        return self._command(lib.MV_Page_DrawText, x, y, to_bytes(text))

    def print_page(self):
        """Prints the page (ESC FF), staying in page mode."""
        return self._command(lib.MV_Page_PrintPage)

    def exit_page_mode(self):
        """Back to standard mode (ESC S), the page unprinted."""
        return self._command(lib.MV_Page_ExitPageMode)

    def label_mode(self, on=True):
        """Label mode on or off (US ( L)."""
        return self._command(
            lib.MV_Label_EnableLabelMode if on else lib.MV_Label_DisableLabelMode)

    def label_page(self, x, y, width, height, rotation=0):
        """Begins a label page."""
        return self._command(lib.MV_Label_PageBegin, x, y, width, height, rotation)

    def label_text(self, x, y, text, font=0, style=0):
        """Text on the label page, its bytes as given (bytes) or UTF-8."""
        return self._command(lib.MV_Label_DrawText, x, y, font, style, to_bytes(text))

    def print_label(self, copies=1):
        """Prints the label page copies times."""
        return self._command(lib.MV_Label_PagePrint, copies)

    def feed_label(self):
        """Feeds to the next label."""
        return self._command(lib.MV_Label_FeedLabel)

    def black_mark(self, on=True):
        """Black-mark paper on or off."""
        return self._command(
            lib.MV_BlackMark_EnableBlackMarkMode if on else lib.MV_BlackMark_DisableBlackMarkMode)

    def find_black_mark(self):
        """Feeds to the next black mark (GS FF)."""
        return self._command(lib.MV_BlackMark_FindNextBlackMark)

    def cut_black_mark(self, partial=False):
        """Cuts black-mark paper at its cut position."""
        return self._command(lib.MV_BlackMark_HalfCutBlackMarkPaper if partial
                             else lib.MV_BlackMark_FullCutBlackMarkPaper)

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
                compression=Compression.NONE, paper=80, fit=True):
        """Prints a picture file (a path) or picture bytes (PNG, BMP, JPEG...),
        scaled to width and height dots (0 keeps the picture's own). A
        picture wider than the paper (58, 80 or 112 mm) is shrunk to it, or
        with fit=False refused with ValueError; nothing is cut off."""
        paper_dots = PAPER_DOTS[paper]
        if isinstance(picture, (bytes, bytearray, memoryview)):
            data = bytes(picture)
            draw = lambda handle, w, h, d, c: lib.MV_Pos_PrintRasterImageFromData(
                handle, w, h, data, len(data), d, c)
        else:
            path = str(picture).encode()
            draw = lambda handle, w, h, d, c: lib.MV_Pos_PrintRasterImageFromFile(
                handle, w, h, path, d, c)
        if width == 0 and height == 0:
            own = _picture_width(draw)
            if own is None:
                raise PrinterError(with_reason(f"{self.port.description}: no picture"))
            if own > paper_dots:
                if not fit:
                    raise ValueError(f"the picture is {own} dots wide, wider than the "
                                     f"{paper} mm paper's {paper_dots}")
                width = paper_dots
        elif width > paper_dots:
            raise ValueError(f"width {width} is wider than the {paper} mm paper's {paper_dots}")
        if draw(self.port.handle, width, height, Dither(dither), Compression(compression)):
            return self
        raise PrinterError(with_reason(f"{self.port.description}: the picture was not printed"))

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

    def confirm(self, timeout=5000):
        """Makes sure the printer took everything sent so far: it answers a
        real-time status query sent after it, and is ready. Raises
        PrinterError with the reason otherwise (no answer, the port closed,
        paper end, cover open, an error); returns the status bytes."""
        status = lib.MV_Pos_QueryRTStatus(self.port.handle, timeout)
        if status == 0:
            closed = not lib.MV_Port_IsOpened(self.port.handle)
            raise PrinterError(with_reason(
                f"{self.port.description}: " +
                ("the port closed before the printer answered" if closed
                 else f"no answer to the real-time status query within {timeout} ms")))
        stops = [meaning for byte, mask, meaning in _STOPPING_BITS
                 if (status >> (8 * byte)) & mask]
        if stops:
            raise PrinterError(
                f"{self.port.description}: the printer is not ready: {', '.join(stops)}")
        return bytes((status >> shift) & 0xFF for shift in (0, 8, 16, 24))

    @contextlib.contextmanager
    def job(self, reset=True, confirm=True, timeout=5000):
        """A print job: the printer reset first, and at the end of the block
        confirm()ed, so that a job the printer did not take raises."""
        if reset:
            self.reset()
        yield self
        if confirm:
            self.confirm(timeout)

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
