import os
import socket
import subprocess
import sys
import tempfile
import threading

import morvane
from tests.simulator import SimulatorTest

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "examples")


def quick(port):
    """A device on port, asked with short time-outs and few retries."""
    return morvane.Device.udp("127.0.0.1", port, send_timeout=300, recv_timeout=300, retries=2)


class UpdateTest(SimulatorTest):
    def test_identify(self):
        with quick(self.updater("--device-text=MV-80 BOOT")) as device:
            self.assertEqual(device.identify(), "MV-80 BOOT")

    def test_identify_over_a_serial_line(self):
        path = self.serial_updater("--device-text=MV-58 SERIAL")
        with morvane.Device.serial(path, recv_timeout=1000, retries=2) as device:
            self.assertEqual(device.identify(), "MV-58 SERIAL")

    def test_written_flash_reads_back_with_progress(self):
        data = bytes(range(256)) * 6
        with quick(self.updater("--flash-size=64K")) as device:
            device.write_flash(0x1000, data, packet_size=512)
            seen = []
            self.assertEqual(device.read_flash(0x1000, len(data),
                                               progress=lambda *report: seen.append(report)),
                             data)
            # Erased flash before what was written; the tail of the reply
            # the device sends for a whole 256-byte request is dropped.
            self.assertEqual(device.read_flash(0x1000 - 4, 6), b"\xff" * 4 + data[:2])
        self.assertTrue(seen and all(tag == "ReadData" for tag, _ in seen))
        self.assertEqual(seen[-1][1], "100.00%")

    def test_the_program_update_reaches_the_device(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "program.bin")
            program = os.urandom(3000)
            with quick(self.updater(f"--program-out={out}")) as device:
                device.update_program(program)
            with open(out, "rb") as file:
                self.assertEqual(file.read(), program)

    def test_failures_raise(self):
        with quick(self.updater("--flash-size=4K")) as device:
            with self.assertRaises(morvane.UpdateError):
                device.read_flash(4096, 16)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as nobody:
            nobody.bind(("127.0.0.1", 0))
            with quick(nobody.getsockname()[1]) as device:
                self.assertRaises(morvane.UpdateError, device.identify)
                self.assertRaises(morvane.UpdateError, device.write_flash, 0, b"x" * 16)
        self.assertRaises(morvane.UpdateError, morvane.Device.serial, "/nonexistent/ttyUSB9")

    def test_cancel_ends_a_read(self):
        # Replies come late, so the read is still running when it is cancelled.
        with quick(self.updater("--delay=1", "--delay-ms=20")) as device:
            timer = threading.Timer(0.2, device.cancel)
            timer.start()
            self.addCleanup(timer.cancel)
            with self.assertRaises(morvane.UpdateError):
                device.read_flash(0, 256 * 500)


class ExamplesTest(SimulatorTest):
    def run_example(self, name, *arguments):
        module = os.path.dirname(os.path.dirname(morvane.__file__))
        result = subprocess.run([sys.executable, os.path.join(EXAMPLES, name), *arguments],
                                capture_output=True, text=True, timeout=60,
                                env=dict(os.environ, PYTHONPATH=module))
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_print_receipt(self):
        out = self.run_example("print_receipt.py", "127.0.0.1", str(self.printer()))
        self.assertEqual(out.strip(), "printed")

    def test_update_flash(self):
        with tempfile.NamedTemporaryFile() as file:
            file.write(os.urandom(2000))
            file.flush()
            port = self.updater("--device-text=MV-80")
            out = self.run_example("update_flash.py", "127.0.0.1", "0x20000", file.name,
                                   "--port", str(port))
        self.assertIn("device: MV-80", out)
        self.assertIn("wrote and verified 2000 bytes at 0x00020000", out)
