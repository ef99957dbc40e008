"""Reading the stand-in library's log: one line per device call, the
function's name and then key=value fields (tests/device/README.md)."""

DETECTION = ("GetDevices", "QueryDeviceInfo")


class Call:
    def __init__(self, line):
        self.text = line
        name, *fields = line.split(" ")
        self.name = name
        self.fields = dict(field.split("=", 1) for field in fields)

    def __getitem__(self, key):
        return self.fields[key]

    def number(self, key):
        return int(self.fields[key])

    @property
    def accepted(self):
        return self.number("result") == 0

    def frames(self):
        """A DACOutputFrame call's frames, each a list of its values."""
        count = self.number("count")
        values = [int(value) for value in self["values"].split(",")] if self["values"] else []
        return [values[start:start + count] for start in range(0, len(values), count)] if count else []

    def __repr__(self):
        return self.text if len(self.text) < 160 else self.text[:160] + "..."


class CallLog:
    """The log as it grows: calls() reads what was added since the last
    time, whole lines only (the library may be writing the next one)."""

    def __init__(self, path):
        self.path = path
        self._calls = []
        self._offset = 0

    def calls(self):
        try:
            with open(self.path, "rb") as log:
                log.seek(self._offset)
                added = log.read()
        except FileNotFoundError:
            return self._calls
        complete = added.rfind(b"\n") + 1
        self._offset += complete
        self._calls += [Call(line) for line in added[:complete].decode().splitlines()]
        return self._calls

    def named(self, name):
        return [call for call in self.calls() if call.name == name]

    def after_detection(self):
        calls = self.calls()
        first = next((i for i, call in enumerate(calls) if call.name not in DETECTION), len(calls))
        return calls[first:]

    def batches(self):
        """The DACOutputFrame calls the board accepted."""
        return [call for call in self.named("DACOutputFrame") if call.accepted]

    def played_frames(self):
        return [frame for batch in self.batches() for frame in batch.frames()]
