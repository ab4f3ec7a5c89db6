"""morvane-sim as the tests' device: started with the given options on
free loopback ports, stopped by the test's cleanup."""

import os
import re
import subprocess
import unittest

SIMULATOR = os.environ.get(
    "MORVANE_SIM",
    os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin", "morvane-sim"))


class Simulator:
    def __init__(self, test, *options):
        self.process = subprocess.Popen([SIMULATOR, *options], stdout=subprocess.PIPE, text=True)
        test.addCleanup(self.stop)
        # The first line names every place it listens.
        self.line = self.process.stdout.readline()
        if not self.line.startswith("morvane-sim: listening"):
            raise RuntimeError(f"morvane-sim did not start: {self.line!r}")

    def port(self, transport):
        """The port it listens on for "udp" or "tcp"."""
        return int(re.search(transport + r" 127\.0\.0\.1:(\d+)", self.line).group(1))

    @property
    def pty(self):
        """The pseudo-terminal it serves, with --pty."""
        return re.search(r"pty (\S+)", self.line).group(1)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class SimulatorTest(unittest.TestCase):
    def printer(self, *options):
        """A receipt printer on TCP; returns its port."""
        sim = Simulator(self, "--udp=127.0.0.1:0", "--printer=127.0.0.1:0", *options)
        return sim.port("tcp")

    def serial_printer(self, *options):
        """A receipt printer on a pseudo-terminal; returns its path."""
        return Simulator(self, "--udp=127.0.0.1:0", "--printer=127.0.0.1:0", "--pty",
                         *options).pty

    def serial_updater(self, *options):
        """A device answering the update protocol on a pseudo-terminal."""
        return Simulator(self, "--udp=127.0.0.1:0", "--pty", *options).pty

    def updater(self, *options):
        """A device answering the update protocol on UDP; returns its port."""
        return Simulator(self, "--udp=127.0.0.1:0", *options).port("udp")
