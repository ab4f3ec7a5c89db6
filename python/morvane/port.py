"""Ports: a printer reached over TCP, a serial line or USB, or its bytes
collected in a file or in memory."""

import ctypes

from ._handle import Handle
from ._library import lib, with_reason
from .errors import PortError


def to_bytes(data, encoding="utf-8"):
    """Bytes as they are; text in the given encoding."""
    if isinstance(data, str):
        return data.encode(encoding)
    return bytes(data)


def _name(text):
    return None if text is None else text.encode()


class Port(Handle):
    """An open port. Use it in a with block, or close it."""

    error = PortError

    @classmethod
    def tcp(cls, host, port=9100, timeout=3000, local_address=None, status_report=False):
        """A printer's TCP port; timeout bounds the connect (ms)."""
        handle = lib.MV_Port_OpenTcp(_name(local_address), host.encode(), port, timeout,
                                     int(status_report))
        return cls(handle, f"tcp {host}:{port}")

    @classmethod
    def serial(cls, name, baudrate=115200, data_bits=8, parity=0, stop_bits=0, flow_control=0,
               status_report=False):
        """A serial line ("/dev/ttyUSB0"); parity 0 none, 1 odd, 2 even;
        stop_bits 0 one, 2 two; flow_control 0 none, 1 XON/XOFF, 2 CTS, 3 DSR."""
        handle = lib.MV_Port_OpenCom(name.encode(), baudrate, data_bits, parity, stop_bits,
                                     flow_control, int(status_report))
        return cls(handle, f"serial {name}")

    @classmethod
    def usb(cls, name, status_report=False):
        """A USB printer: a device path or "VID:0x....,PID:0x....". """
        return cls(lib.MV_Port_OpenUsb(name.encode(), int(status_report)), f"usb {name}")

    @classmethod
    def file(cls, path):
        """Appends everything written to a file."""
        return cls(lib.MV_Port_OpenFile(str(path).encode()), f"file {path}")

    @classmethod
    def memory(cls, capacity=1 << 20):
        """Collects everything written, up to capacity bytes (see data)."""
        return cls(lib.MV_Port_OpenMemoryBuffer(capacity), "memory")

    @property
    def is_open(self):
        return self._handle is not None and lib.MV_Port_IsOpened(self._handle) == 1

    def write(self, data, timeout=1000):
        """Writes bytes (text as UTF-8) within timeout ms; raises unless all went."""
        data = to_bytes(data)
        written = lib.MV_Port_Write(self.handle, data, len(data), timeout)
        if written != len(data):
            raise PortError(
                with_reason(f"{self.description}: wrote {max(written, 0)} of {len(data)} bytes"))
        return written

    def read(self, count, timeout=1000, until=None):
        """Up to count received bytes within timeout ms, ending after the byte
        until when given; fewer (or none) when the time runs out."""
        buffer = ctypes.create_string_buffer(count)
        if until is None:
            received = lib.MV_Port_Read(self.handle, buffer, count, timeout)
        else:
            received = lib.MV_Port_ReadUntilByte(self.handle, buffer, count, timeout, until)
        if received < 0:
            raise PortError(with_reason(f"{self.description}: read failed"))
        return buffer.raw[:received]

    @property
    def available(self):
        """Received bytes waiting to be read."""
        return max(lib.MV_Port_Available(self.handle), 0)

    def set_write_timeout(self, timeout):
        """The time-out (ms) of the printer commands written through this port."""
        lib.MV_Port_SetDefaultWriteTimeout(self.handle, timeout)

    @property
    def data(self):
        """What a memory port collected."""
        length = lib.MV_Port_GetMemoryBufferDataLength(self.handle)
        pointer = lib.MV_Port_GetMemoryBufferDataPointer(self.handle)
        if not pointer:
            raise PortError(with_reason(f"{self.description} is not a memory port"))
        return ctypes.string_at(pointer, length)

    def clear(self):
        """Forgets what a memory port collected."""
        if not lib.MV_Port_ClearMemoryBufferData(self.handle):
            raise PortError(with_reason(f"{self.description} is not a memory port"))
