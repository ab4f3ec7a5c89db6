"""The update protocol: talking to a printer's firmware or boot loader over
UDP, a serial line or USB to identify it, write and read its flash and
replace its program."""

import ctypes

from ._handle import Handle
from ._library import ProgressCallback, lib, with_reason
from .errors import UpdateError
from .port import to_bytes

HEAD = 0xFF
IDENTIFY_QUERY = b"DEVICE??"
WRITE_FLASH = 0x002D
# Replies (the device text, acknowledgements) fit in 300 bytes.
REPLY_SIZE = 300


class Device(Handle):
    """A device on an update-protocol link. Use it in a with block, or close it.

    progress, where taken, is called as progress(tag, status) with tag
    "ReadData" or "WriteData" and status a percentage such as "12.50%"."""

    error = UpdateError

    def __init__(self, handle, description, send_timeout=1000, recv_timeout=1000, retries=3):
        super().__init__(handle, description)
        self.send_timeout = send_timeout
        self.recv_timeout = recv_timeout
        self.retries = retries
        self._cancel = ctypes.c_int(0)
        lib.MV_Proto_SetWorkEnabled(handle, 1)

    @classmethod
    def udp(cls, host, port=5100, local_address="0.0.0.0", local_port=0, **timing):
        return cls(lib.MV_Proto_OpenUdp(local_address.encode(), local_port, host.encode(), port),
                   f"udp {host}:{port}", **timing)

    @classmethod
    def serial(cls, name, baudrate=115200, data_bits=8, parity=0, stop_bits=0, **timing):
        return cls(lib.MV_Proto_OpenCom(name.encode(), baudrate, data_bits, parity, stop_bits),
                   f"serial {name}", **timing)

    @classmethod
    def usb(cls, name, **timing):
        return cls(lib.MV_Proto_OpenUsb(name.encode()), f"usb {name}", **timing)

    def cancel(self):
        """Ends a running transfer at its next packet (from any thread)."""
        self._cancel.value = 1
        lib.MV_Proto_SetWorkEnabled(self.handle, 0)

    def identify(self):
        """The device text, e.g. "MORVANE-SIM V1.0"."""
        buffer = ctypes.create_string_buffer(REPLY_SIZE)
        received = ctypes.c_uint()
        if not lib.MV_Proto_CommunicationTest(self.handle, HEAD, self.send_timeout,
                                              self.recv_timeout, REPLY_SIZE, buffer,
                                              ctypes.byref(received), self.retries):
            raise UpdateError(
                with_reason(f"{self.description}: no answer to the communication test"))
        return buffer.raw[:received.value].decode(errors="replace")

    def write_flash(self, address, data, packet_size=256):
        """Writes data into the flash at address, packet by packet."""
        data = to_bytes(data)
        if not lib.MV_Proto_SendDataWithRetry(self.handle, HEAD, WRITE_FLASH, address, len(data),
                                              data, packet_size, self.send_timeout,
                                              self.recv_timeout, self.retries):
            raise UpdateError(with_reason(f"{self.description}: writing {len(data)} bytes at "
                                          f"0x{address:08X} failed"))

    def read_flash(self, address, length, progress=None):
        """length bytes of the flash at address."""
        buffer = ctypes.create_string_buffer(length)
        if not lib.MV_Proto_ReadFlash(self.handle, address, buffer, length,
                                      ctypes.byref(self._cancel), *_progress(progress)):
            raise UpdateError(with_reason(f"{self.description}: reading {length} bytes at "
                                          f"0x{address:08X} failed"))
        return buffer.raw

    def update_program(self, program, progress=None):
        """Replaces the device's application program (bytes, or a file's path)."""
        if not isinstance(program, (bytes, bytearray, memoryview)):
            with open(program, "rb") as file:
                program = file.read()
        program = bytes(program)
        if not lib.MV_Proto_UpdateProgramFromData(self.handle, program, len(program),
                                                  ctypes.byref(self._cancel),
                                                  *_progress(progress)):
            raise UpdateError(with_reason(f"{self.description}: the program update failed"))


def _progress(callback):
    if callback is None:
        return ProgressCallback(), None
    return ProgressCallback(lambda tag, status, _: callback(tag.decode(), status.decode())), None
