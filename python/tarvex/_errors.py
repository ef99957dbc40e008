"""The module's exceptions and its one warning. Bad arguments are Python's
own ValueError and TypeError; what goes wrong with a file or a board is a
tarvex.Error carrying the C interface's own text."""


class Error(Exception):
    """Something the C interface refused or could not do; its text is the
    library's own message."""


class FileError(Error):
    """A waveform file that cannot be read, written or played as asked.

    ``path`` is the file; ``line`` the line at fault, from 1, or None where
    no one line is meant."""

    def __init__(self, message, path=None, line=None):
        super().__init__(message)
        self.path = path
        self.line = line


class DeviceError(Error):
    """A board that cannot be opened or played: no board that can play at
    that index, a second playback while one runs, a board that refused
    frames for 30 seconds."""


class Notice(UserWarning):
    """What the module changed for the caller and says: values of 5000
    moved to 5001, generate's notes on frequencies it had to move."""
