import os
import socket
import struct
import tempfile
import time
import unittest

import morvane
from morvane._library import lib
from tests.simulator import SimulatorTest


def bmp(width, height, pixel):
    """A 24-bit BMP whose dot (x, y) has the grey pixel(x, y)."""
    row = (width * 3 + 3) & ~3
    pixels = b"".join(
        b"".join(bytes([pixel(x, y)] * 3) for x in range(width)).ljust(row, b"\0")
        for y in reversed(range(height)))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def written_by(call):
    """What a call writes through a fresh memory port."""
    with morvane.Port.memory() as port:
        call(port)
        return port.data


class CommandBytesTest(unittest.TestCase):
    # (what the wrapper is asked, the bytes the printer must get)
    ROWS = [
        (lambda p: p.reset(), b"\x1b@"),
        (lambda p: p.align(morvane.Align.CENTER), b"\x1ba\x01"),
        (lambda p: p.align(2), b"\x1ba\x02"),
        (lambda p: p.bold(), b"\x1bE\x01"),
        (lambda p: p.bold(False), b"\x1bE\x00"),
        (lambda p: p.scale(1, 2), b"\x1d!\x12"),
        (lambda p: p.underline(2), b"\x1b-\x02\x1c-\x02"),
        (lambda p: p.feed(3), b"\x1bd\x03"),
        (lambda p: p.feed_dots(300), b"\x1bJ\xff\x1bJ\x2d"),
        (lambda p: p.cut(), b"\x1bi"),
        (lambda p: p.cut(partial=True), b"\x1bm"),
        (lambda p: p.cut(feed=True), b"\x1dVB\x00"),
        (lambda p: p.text(b"\x00raw\xff"), b"\x00raw\xff"),
        # str text switches the printer to its encoding first, once
        (lambda p: p.line("Caf\u00e9"), b"\x1c&\x1b9\x01Caf\xc3\xa9\n"),
        (lambda p: p.text("\u4e2d\u6587", "gbk"), b"\x1c&\x1b9\x00\xd6\xd0\xce\xc4"),
        (lambda p: p.text("\u4e2d", "BIG5"), b"\x1c&\x1b9\x03\xa4\xa4"),
        (lambda p: p.text("\u65e5\u672c", "sjis"), b"\x1c&\x1b9\x04\x93\xfa\x96\x7b"),
        (lambda p: p.text("\ud55c", "euc-kr"), b"\x1c&\x1b9\x05\xc7\xd1"),
        (lambda p: p.text("a", "gbk").text("b", "gbk").text("c"),
         b"\x1c&\x1b9\x00a" b"b" b"\x1c&\x1b9\x01c"),
        (lambda p: p.text("\u00e9\u20ac", "cp1252"), b"\x1c.\x1bt\x10\xe9\x80"),
        (lambda p: p.text("\u0416", "cp866").text("\u0416", "cp866"),
         b"\x1c.\x1bt\x11\x86\x86"),
        (lambda p: p.text("a").reset().text("b"), b"\x1c&\x1b9\x01a\x1b@\x1c&\x1b9\x01b"),
        (lambda p: p.multi_byte("big5"), b"\x1c&\x1b9\x03"),
        (lambda p: p.code_page(0), b"\x1c.\x1bt\x00"),
        (lambda p: p.code_page("cp858"), b"\x1c.\x1bt\x13"),
        # receipt commands
        (lambda p: p.drawer(), b"\x1bp\x00\x32\xfa"),
        (lambda p: p.drawer(5, on_ms=200, off_ms=400), b"\x1bp\x01\x64\xc8"),
        (lambda p: p.beep(3, 500), b"\x1bB\x03\x05"),
        (lambda p: p.line_spacing(40), b"\x1b3\x28"),
        (lambda p: p.left_margin(300), b"\x1dL\x2c\x01"),
        (lambda p: p.print_area_width(512), b"\x1dW\x00\x02"),
        (lambda p: p.page_mode(0, 0, 384, 200).print_page().exit_page_mode(),
         b"\x1bL\x1bW\x00\x00\x00\x00\x80\x01\xc8\x00\x1b\x0c\x1bS"),
        (lambda p: p.find_black_mark(), b"\x1d\x0c"),
        (lambda p: p.cut_black_mark(), b"\x1dV\x00"),
        (lambda p: p.cut_black_mark(partial=True), b"\x1dV\x01"),
        (lambda p: p.barcode("123", morvane.Barcode.CODE39), b"\x1dkE\x03123"),
        (lambda p: p.barcode("12", height=80, unit_width=3,
                             text_position=morvane.TextPosition.BELOW),
         b"\x1dw\x03\x1dh\x50\x1dH\x02\x1dkI\x0212"),
    ]

    def test_each_call_writes_its_command(self):
        for number, (call, expected) in enumerate(self.ROWS):
            with self.subTest(row=number):
                self.assertEqual(written_by(lambda port: call(morvane.Printer(port))), expected)

    def test_calls_chain(self):
        data = written_by(lambda port: morvane.Printer(port).align(1).line("x").feed(1).cut())
        self.assertEqual(data, b"\x1ba\x01\x1c&\x1b9\x01x\n\x1bd\x01\x1bi")

    def test_commands_the_c_interface_writes_alike(self):
        # Longer commands: the same bytes as the C calls, whatever they are.
        rows = [
            (lambda p: p.label_mode().label_page(0, 0, 400, 240).label_text(10, 20, "L")
             .print_label(2).feed_label().label_mode(False),
             lambda h: [lib.MV_Label_EnableLabelMode(h), lib.MV_Label_PageBegin(h, 0, 0, 400, 240, 0),
                        lib.MV_Label_DrawText(h, 10, 20, 0, 0, b"L"), lib.MV_Label_PagePrint(h, 2),
                        lib.MV_Label_FeedLabel(h), lib.MV_Label_DisableLabelMode(h)]),
            (lambda p: p.page_mode().page_text(8, 30, "P"),
             lambda h: [lib.MV_Page_SelectPageMode(h), lib.MV_Page_SetPageArea(h, 0, 0, 576, 800),
                        lib.MV_Page_DrawText(h, 8, 30, b"P")]),
            (lambda p: p.black_mark().black_mark(False),
             lambda h: [lib.MV_BlackMark_EnableBlackMarkMode(h),
                        lib.MV_BlackMark_DisableBlackMarkMode(h)]),
        ]
        for number, (wrapped, direct) in enumerate(rows):
            with self.subTest(row=number):
                self.assertEqual(written_by(lambda port: wrapped(morvane.Printer(port))),
                                 written_by(lambda port: direct(port.handle)))


class SameAsTheCInterfaceTest(unittest.TestCase):
    """Longer commands: the wrapper's arguments reach the C call unchanged."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.picture = bmp(40, 24, lambda x, y: 255 * ((x // 4 + y // 4) % 2))
        self.path = os.path.join(folder.name, "checks.bmp")
        with open(self.path, "wb") as file:
            file.write(self.picture)

    def assertSameBytes(self, wrapped, direct):
        expected = written_by(lambda port: self.assertEqual(direct(port.handle), 1))
        self.assertGreater(len(expected), 0)
        self.assertEqual(written_by(lambda port: wrapped(morvane.Printer(port))), expected)

    def test_qrcode_level_and_version(self):
        self.assertSameBytes(lambda p: p.qrcode("https://example.org/", level="Q", version=5),
                             lambda h: lib.MV_Pos_PrintQRCode(h, 5, 3, b"https://example.org/"))

    def test_code128_with_chosen_code_sets(self):
        self.assertSameBytes(lambda p: p.code128("AB123456{"),
                             lambda h: lib.MV_Pos_PrintBarcode_Code128Auto(h, b"AB123456{"))

    def test_picture_file_and_bytes(self):
        for compression in morvane.Compression:
            with self.subTest(compression=compression):
                direct = lambda h: lib.MV_Pos_PrintRasterImageFromFile(
                    h, 80, 0, self.path.encode(), 1, int(compression))
                self.assertSameBytes(
                    lambda p: p.picture(self.path, width=80, dither=morvane.Dither.THRESHOLD,
                                        compression=compression), direct)
                self.assertSameBytes(
                    lambda p: p.picture(self.picture, width=80, dither=morvane.Dither.THRESHOLD,
                                        compression=compression), direct)

    def test_utf8_text_goes_through_the_librarys_conversion(self):
        text = "\u00e9\U0001F600"
        units = text.encode("utf-16-le") + b"\0\0"
        self.assertSameBytes(lambda p: p.text(text),
                             lambda h: lib.MV_Pos_SetMultiByteMode(h)
                             and lib.MV_Pos_SetMultiByteEncoding(h, 1)
                             and lib.MV_Pos_PrintTextInUTF8(h, units))

    def test_pictures_fit_the_paper(self):
        # 1000 dots wide: shrunk to the paper, or refused with fit=False.
        wide = bmp(1000, 8, lambda x, y: 255 * (x % 2))
        for paper, dots in ((58, 384), (80, 576), (112, 832)):
            with self.subTest(paper=paper):
                self.assertSameBytes(
                    lambda p: p.picture(wide, paper=paper),
                    lambda h: lib.MV_Pos_PrintRasterImageFromData(h, dots, 0, wide, len(wide), 2, 0))
        # A picture narrower than the paper keeps its own width.
        self.assertSameBytes(lambda p: p.picture(self.path),
                             lambda h: lib.MV_Pos_PrintRasterImageFromFile(h, 0, 0, self.path.encode(), 2, 0))
        for call in (lambda p: p.picture(wide, fit=False), lambda p: p.picture(wide, width=600)):
            with morvane.Port.memory() as port:
                with self.assertRaisesRegex(ValueError, "wider than the 80 mm paper's 576"):
                    call(morvane.Printer(port))
                self.assertEqual(port.data, b"")


class RefusedCommandsTest(unittest.TestCase):
    def test_refusals_raise_and_write_nothing(self):
        rows = [
            lambda p: p.picture("/nonexistent/logo.png"),
            lambda p: p.picture(b"not a picture"),
            lambda p: p.barcode("x" * 256),
            lambda p: p.text("\U0001F600", "gbk"),
        ]
        # The reason is the library's, after the module's message.
        with morvane.Port.memory() as port:
            with self.assertRaisesRegex(morvane.PrinterError, r"no picture \(.+\)"):
                morvane.Printer(port).picture("/nonexistent/logo.png")
        for number, call in enumerate(rows):
            with self.subTest(row=number), morvane.Port.memory() as port:
                with self.assertRaises(morvane.PrinterError):
                    call(morvane.Printer(port))
                self.assertEqual(port.data, b"")

    def test_unknown_names_raise_before_writing(self):
        with morvane.Port.memory() as port:
            printer = morvane.Printer(port)
            for call in (lambda: printer.qrcode("x", level="Z"), lambda: printer.align(7),
                         lambda: printer.text("\u00e9", "latin-1"), lambda: printer.drawer(3),
                         lambda: printer.code_page("ascii"), lambda: printer.multi_byte("cp437")):
                self.assertRaises((KeyError, ValueError), call)
            self.assertEqual(port.data, b"")

    def test_a_closed_port_raises(self):
        port = morvane.Port.memory()
        printer = morvane.Printer(port)
        printer.close()
        self.assertRaises(morvane.PortError, printer.feed)


class ConfirmedJobTest(SimulatorTest):
    """A job ends by the printer answering that it took it; each way it
    cannot raises with the reason, every time (no race)."""

    def test_failures_raise_with_their_reason(self):
        rows = [
            (("--paper-end",), "the printer is not ready: offline, printing stopped at the paper "
                               "end, paper end"),
            (("--silent",), "no answer to the real-time status query within 300 ms"),
        ]
        for options, reason in rows:
            with self.subTest(options=options):
                port = self.printer(*options)
                for _ in range(3):
                    with morvane.Printer(morvane.Port.tcp("127.0.0.1", port)) as printer:
                        with self.assertRaisesRegex(morvane.PrinterError, reason):
                            with printer.job(timeout=300):
                                printer.line("x").cut()

    def test_a_ready_printer_confirms(self):
        port = self.printer()
        for _ in range(3):
            with morvane.Printer(morvane.Port.tcp("127.0.0.1", port)) as printer:
                with printer.job():
                    printer.line("x").cut()
                self.assertEqual(printer.confirm(), b"\x12\x12\x12\x12")

    def test_a_printer_that_hangs_up_fails_the_job(self):
        for _ in range(3):
            with socket.socket() as listener:
                listener.bind(("127.0.0.1", 0))
                listener.listen(1)
                with morvane.Printer(morvane.Port.tcp("127.0.0.1",
                                                      listener.getsockname()[1])) as printer:
                    peer, _ = listener.accept()
                    printer.line("x")
                    peer.recv(100)
                    peer.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    peer.close()
                    with self.assertRaises(morvane.MorvaneError):
                        printer.confirm(timeout=1000)


    def test_a_printer_that_never_reads_fails_the_write(self):
        with socket.socket() as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            with morvane.Printer(morvane.Port.tcp("127.0.0.1",
                                                  listener.getsockname()[1])) as printer:
                peer, _ = listener.accept()
                printer.port.set_write_timeout(300)
                # More than the loopback connection's buffers hold.
                with self.assertRaisesRegex(morvane.PrinterError, "PrintTextInBytes failed"):
                    for _ in range(400):
                        printer.text(b"x" * 60000)
                peer.close()


class PrinterStatusTest(SimulatorTest):
    def test_realtime_status_bytes_in_order(self):
        port = self.printer("--rt-status=1,2,3,4")
        with morvane.Printer(morvane.Port.tcp("127.0.0.1", port)) as printer:
            self.assertEqual(printer.realtime_status(timeout=3000), b"\x01\x02\x03\x04")

    def test_a_silent_printer_gives_no_status(self):
        with morvane.Printer(morvane.Port.tcp("127.0.0.1", self.printer("--silent"))) as printer:
            with self.assertRaises(morvane.PrinterError):
                printer.realtime_status(timeout=300)
            self.assertFalse(printer.wait_printed(timeout=300))

    def test_print_result_confirms_what_was_sent(self):
        with morvane.Printer(morvane.Port.tcp("127.0.0.1", self.printer())) as printer:
            printer.line("hello").feed(2).cut()
            self.assertTrue(printer.wait_printed(timeout=5000))

    def test_status_report_mode_learns_version_and_status(self):
        port = self.printer("--device-text=MV-80 V2.1", "--status-interval=50")
        with morvane.Port.tcp("127.0.0.1", port, status_report=True) as link:
            printer = morvane.Printer(link)
            # The open does not wait for the answer to its version query.
            deadline = time.monotonic() + 5
            while not printer.firmware_version() and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertEqual(printer.firmware_version(), "MV-80 V2.1")
            error, _, stamp = printer.status()
            self.assertEqual(error, 0)
            self.assertGreater(stamp, 0)

    def test_paper_out_is_an_error_status(self):
        port = self.printer("--paper-end", "--status-interval=50")
        with morvane.Port.tcp("127.0.0.1", port, status_report=True) as link:
            error, _, _ = morvane.Printer(link).status()
            self.assertNotEqual(error, 0)
