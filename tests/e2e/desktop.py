"""An X server of its own (Xvfb) with a window manager (openbox), and the
person at it: xdotool moves the real pointer and presses real keys."""

import os
import re
import select
import shutil
import subprocess
import time

from harness import Failure, expect, stop_process, wait_until

TOOLS = ["Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import"]
# Deadlines for what the desktop does, with room for a machine whose other
# core is busy: each wait ends as soon as its event comes, so only a fault
# ever waits out a deadline.
COMMAND_TIMEOUT = 30  # seconds for any one tool call
WINDOW_TIMEOUT = 30   # seconds for a window to appear or go
# A freshly started program's first window comes after Qt has started,
# connected to the server and read the fonts (with a home of its own,
# fontconfig scans them all first): on a loaded machine that took longer
# than 15 seconds.
STARTUP_TIMEOUT = 90
# Seconds after which a request the window manager has not answered is sent
# again.
REQUEST_AGAIN = 1


def missing_tools():
    return [tool for tool in TOOLS if shutil.which(tool) is None]


class Desktop:
    """Xvfb on a display number it picks itself, and openbox on it. Use with
    `with`: both are stopped however the block ends."""

    def __init__(self, directory):
        self.directory = directory
        self.processes = []
        self.env = {}

    def __enter__(self):
        try:
            self._start_server()
            self._start_window_manager()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *_):
        for process in reversed(self.processes):
            stop_process(process)
        self.processes.clear()

    def _start_server(self):
        # -displayfd: the server takes the first free display and writes its
        # number to the pipe, so parallel runs never collide. -noreset: the
        # server would otherwise reset when its last client leaves, and
        # refuse connections meanwhile.
        reading, writing = os.pipe()
        try:
            self.processes.append(self._spawn(
                "xvfb", ["Xvfb", "-displayfd", str(writing), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                         "-noreset"], pass_fds=(writing,)))
        finally:
            os.close(writing)
        with os.fdopen(reading) as pipe:
            ready, _, _ = select.select([pipe], [], [], WINDOW_TIMEOUT)
            number = pipe.readline().strip() if ready else ""
        expect(number.isdigit(), f"Xvfb did not report a display number (see {self.directory}/xvfb.out)")
        runtime = os.path.join(self.directory, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env = {"DISPLAY": f":{number}", "XDG_RUNTIME_DIR": runtime}

    def _start_window_manager(self):
        # An empty configuration home: openbox then uses its packaged
        # defaults (Alt+F4 closes the active window), whatever the user has.
        config = os.path.join(self.directory, "config")
        os.makedirs(config, exist_ok=True)
        self.processes.append(self._spawn("openbox", ["openbox", "--sm-disable"], env={"XDG_CONFIG_HOME": config}))
        wait_until(lambda: "window id" in self._run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                   "openbox to manage the screen", WINDOW_TIMEOUT)
        self._settle_keyboard()

    def _settle_keyboard(self):
        """The server's first key from xdotool switches its keyboard to
        xdotool's own device, and the server then tells every client that
        the key map changed: openbox drops and takes again each of its key
        bindings, and a key pressed meanwhile goes to the focused window
        instead (an Alt+F4 lost on a loaded machine). So a key that nothing
        binds is pressed first, and openbox waited for: once it has answered
        a request sent after it, it has taken its bindings again. On a loaded
        machine a request can go unanswered (three runs in a suite loaded to
        about 18 waited 30 s for the answer in vain), so the wait is for the
        answer itself: the request is sent again each second until openbox
        has that many desktops. Asking again for the same count changes
        nothing, and openbox answers requests in the order they came."""
        self._run("xdotool", "key", "shift")
        desktops = wait_until(self._desktop_count, "openbox to count its desktops", STARTUP_TIMEOUT)
        for count in (desktops + 1, desktops):
            self._ask_until(["xdotool", "set_num_desktops", str(count)], lambda: self._desktop_count() == count,
                            "openbox to take its key bindings again")

    def _ask_until(self, request, answered, what):
        """Sends `request` until `answered()` holds; only a fault ever waits
        out STARTUP_TIMEOUT."""
        deadline = time.monotonic() + STARTUP_TIMEOUT
        while True:
            self._run(*request)
            try:
                return wait_until(answered, what, min(REQUEST_AGAIN, max(0, deadline - time.monotonic())))
            except Failure:
                if time.monotonic() >= deadline:
                    raise Failure(f"timed out after {STARTUP_TIMEOUT} s waiting for {what}, asked again each "
                                  f"{REQUEST_AGAIN} s") from None

    def _desktop_count(self):
        found = re.search(r"= (\d+)", self._run("xprop", "-root", "_NET_NUMBER_OF_DESKTOPS", check=False))
        return int(found.group(1)) if found else None

    def _spawn(self, name, command, env=None, **options):
        with open(os.path.join(self.directory, f"{name}.out"), "w") as out:
            return subprocess.Popen(command, env={**os.environ, **self.env, **(env or {})},
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, **options)

    def _run(self, *command, check=True):
        done = subprocess.run(command, env={**os.environ, **self.env}, capture_output=True, text=True,
                              timeout=COMMAND_TIMEOUT)
        if check and done.returncode != 0:
            raise Failure(f"{' '.join(command)} failed: {done.stderr.strip()}")
        return done.stdout

    # Windows

    def windows(self, title):
        """The shown windows whose title is exactly `title`."""
        return self.windows_matching("^" + re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", title) + "$")

    def windows_matching(self, pattern):
        """The shown windows whose title the regular expression `pattern` finds."""
        return self._run("xdotool", "search", "--onlyvisible", "--name", pattern, check=False).split()

    def windows_of(self, pid):
        """The shown windows of the process `pid` (by _NET_WM_PID)."""
        return self._run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False).split()

    def wait_window(self, title, timeout=WINDOW_TIMEOUT, alive=None):
        """The first shown window of that title; `alive`, if given, is
        checked meanwhile, so that a program that ended fails at once."""
        def shown():
            if alive:
                alive()
            return self.windows(title)
        return wait_until(shown, f'the window "{title}"', timeout)[0]

    def wait_window_gone(self, title):
        wait_until(lambda: not self.windows(title), f'the window "{title}" to go', WINDOW_TIMEOUT)

    def popups(self, title):
        """Shown override-redirect windows (menus, completion lists) of that
        title; Qt gives the program's name to the ones it does not name."""
        found = []
        for line in self._run("xwininfo", "-root", "-children").splitlines():
            match = re.match(r'\s+(0x[0-9a-f]+) "(.*)":', line)
            if match and match.group(2) == title:
                info = self._run("xwininfo", "-id", match.group(1), check=False)
                if "Map State: IsViewable" in info and "Override Redirect State: yes" in info:
                    found.append(match.group(1))
        return found

    def client_size(self, window):
        info = self._run("xwininfo", "-id", window)
        return (int(re.search(r"Width: (\d+)", info).group(1)), int(re.search(r"Height: (\d+)", info).group(1)))

    def activate(self, window):
        """Makes the window the active one, and waits until the window
        manager says it is: a key pressed before then goes elsewhere."""
        self._run("xdotool", "windowactivate", "--sync", window)
        wait_until(lambda: self._run("xdotool", "getactivewindow", check=False).strip() == window,
                   f"the window {window} to become the active one", WINDOW_TIMEOUT)

    def close(self, window):
        """Closes a window as a person does: Alt+F4, which openbox turns into
        a close request to the program, once the window is the active one."""
        self.activate(window)
        self.keys("alt+F4")

    def screenshot(self, window, path):
        self._run("import", "-window", window, "-frame", path)

    # Pointer and keyboard

    def click(self, window, x, y):
        """A left click at x,y of the window's client area."""
        self._run("xdotool", "mousemove", "--window", window, "--sync", str(x), str(y))
        self._run("xdotool", "click", "1")

    def drag(self, window, *points):
        """Presses the left button at the first point of the window's client
        area, moves through the others and releases it at the last."""
        for step, (x, y) in enumerate(points):
            self._run("xdotool", "mousemove", "--window", window, "--sync", str(x), str(y))
            if step == 0:
                self._run("xdotool", "mousedown", "1")
        self._run("xdotool", "mouseup", "1")

    def keys(self, *keys):
        self._run("xdotool", "key", "--delay", "60", *keys)

    def type_text(self, text):
        self._run("xdotool", "type", "--delay", "15", text)
