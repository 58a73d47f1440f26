"""The errors the package raises besides Python's own."""

from veltrum._veltrum import MarketError


class SettingsError(ValueError):
    """A settings record the rules refuse. The message is the command
    line's ('field "positionCount": ...'); field names the setting."""

    def __init__(self, message, field=""):
        super().__init__(message)
        self.field = field


class RunError(RuntimeError):
    """A run that could not start, with the engine's reason."""


__all__ = ["MarketError", "SettingsError", "RunError"]
