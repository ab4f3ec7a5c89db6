import os
import socket
import tempfile
import unittest

import morvane
from tests.simulator import SimulatorTest


def closed_tcp_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class MemoryAndFileTest(unittest.TestCase):
    def test_memory_collects_bytes_and_text_as_utf8(self):
        with morvane.Port.memory(64) as port:
            self.assertEqual(port.write(b"\x1b@"), 2)
            port.write("é")
            self.assertEqual(port.data, b"\x1b@\xc3\xa9")
            port.clear()
            self.assertEqual(port.data, b"")

    def test_a_write_past_the_capacity_raises_with_the_reason(self):
        with morvane.Port.memory(4) as port:
            with self.assertRaisesRegex(morvane.PortError,
                                        r"wrote 0 of 5 bytes \(MV_Port_Write: write: "):
                port.write(b"12345")

    def test_file_appends_everything_written(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "out.bin")
            for chunk in (b"one ", "two"):
                with morvane.Port.file(path) as port:
                    port.write(chunk)
            with open(path, "rb") as file:
                self.assertEqual(file.read(), b"one two")

    def test_a_closed_port_raises_and_closes_again_quietly(self):
        port = morvane.Port.memory(8)
        port.close()
        port.close()
        self.assertFalse(port.is_open)
        with self.assertRaises(morvane.PortError):
            port.write(b"x")

    def test_failed_opens_raise(self):
        for open_port in (lambda: morvane.Port.memory(0),
                          lambda: morvane.Port.file("/nonexistent/folder/out.bin"),
                          lambda: morvane.Port.serial("/nonexistent/ttyUSB9"),
                          lambda: morvane.Port.tcp("127.0.0.1", closed_tcp_port(), timeout=500)):
            with self.assertRaises(morvane.PortError):
                open_port()

    def test_the_library_reports_its_version(self):
        self.assertRegex(morvane.version(), r"^\d+\.\d+\.\d+")


class LinkTest(SimulatorTest):
    def test_write_and_read_the_printers_answer(self):
        with morvane.Port.tcp("127.0.0.1", self.printer("--rt-status=0x16,0x12,0x12,0x12")) as port:
            self.assertTrue(port.is_open)
            port.write(b"\x10\x04\x01")
            # Status packets are taken out: only the real-time answer is read.
            self.assertEqual(port.read(1, timeout=2000), b"\x16")
            port.write(b"\x10\x04\x02")
            self.assertEqual(port.read(8, timeout=2000, until=0x12), b"\x12")

    def test_a_read_with_nothing_sent_returns_nothing(self):
        with morvane.Port.tcp("127.0.0.1", self.printer("--silent")) as port:
            self.assertEqual(port.read(4, timeout=100), b"")

    def test_serial_line_and_usb_node_to_the_printer(self):
        # The simulated printer's terminal stands in for both; a USB device
        # path opens as it is.
        rows = [("serial", lambda path: morvane.Port.serial(path, baudrate=9600), "--baud=9600"),
                ("usb", morvane.Port.usb, "--baud=115200")]
        for name, open_port, rate in rows:
            with self.subTest(name):
                path = self.serial_printer(rate, "--rt-status=0x16,0x12,0x12,0x12")
                with open_port(path) as port:
                    port.write(b"\x10\x04\x01")
                    self.assertEqual(port.read(1, timeout=2000), b"\x16")
