"""The module's exceptions: every C failure value becomes one of these."""


class MorvaneError(Exception):
    """A call into libmorvane failed."""


class PortError(MorvaneError):
    """A port did not open, or a read or write on it failed."""


class PrinterError(MorvaneError):
    """A printer command was not written whole, or was refused."""


class UpdateError(MorvaneError):
    """An update-protocol exchange with the device failed."""
