"""What every object over an open C handle shares: the handle while it is
open, closing it once, and use in a with block."""

from ._library import lib, with_reason


class Closing:
    """Closes itself at the end of a with block."""

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


class Handle(Closing):
    """An open MV_HANDLE; error is the exception its failures raise."""

    error = Exception

    def __init__(self, handle, description):
        if not handle:
            raise self.error(with_reason(f"cannot open {description}"))
        self._handle = handle
        self.description = description

    @property
    def handle(self):
        """The C handle, for calls the module does not wrap."""
        if self._handle is None:
            raise self.error(f"{self.description} is closed")
        return self._handle

    def close(self):
        if self._handle is not None:
            lib.MV_Port_Close(self._handle)
            self._handle = None
