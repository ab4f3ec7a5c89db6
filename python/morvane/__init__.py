"""Thermal receipt and label printers through libmorvane.

    import morvane
    with morvane.Printer(morvane.Port.tcp("192.0.2.10")) as printer:
        printer.align(morvane.Align.CENTER).line("Hello").feed(3).cut()

Failures raise MorvaneError (PortError, PrinterError, UpdateError). The
library is the one MORVANE_LIBRARY names, else libmorvane as the system
finds it."""

from ._library import version
from .errors import MorvaneError, PortError, PrinterError, UpdateError
from .port import Port
from .printer import Align, Barcode, Compression, Dither, Printer, TextPosition
from .update import Device

__all__ = [
    "Align", "Barcode", "Compression", "Device", "Dither", "MorvaneError", "Port", "PortError",
    "Printer", "PrinterError", "TextPosition", "UpdateError", "version",
]
