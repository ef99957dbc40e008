"""The built tarvex-player, started on a desktop with the stand-in library
found the normal way: through LD_LIBRARY_PATH."""

import os
import shutil
import subprocess
import time

from desktop import STARTUP_TIMEOUT
from harness import Failure, stop_process, wait_until
from standin_log import CallLog

# Seconds a program that was asked to end may take before it counts as hung:
# room for a loaded machine. How soon it must end is a journey's own check.
EXIT_TIMEOUT = 30


class Player:
    """Use with `with`: the program is stopped however the block ends.
    `standin` holds the stand-in's settings, e.g. devices="0x7" for
    KESTRIX_STANDIN_DEVICES; `environment`, variables set for the program."""

    def __init__(self, desktop, executable, standin_dir, directory, environment=None, **standin):
        self.desktop = desktop
        self.directory = directory
        self.log = CallLog(os.path.join(directory, "calls.log"))
        env = {key: value for key, value in os.environ.items() if not key.startswith("KESTRIX_STANDIN_")}
        env.update(desktop.env)
        # The suite runs with the offscreen platform; this program is to
        # show real windows on the desktop.
        env["QT_QPA_PLATFORM"] = "xcb"
        env["LD_LIBRARY_PATH"] = os.pathsep.join(filter(None, [standin_dir, env.get("LD_LIBRARY_PATH")]))
        env["KESTRIX_STANDIN_LOG"] = self.log.path
        env.update({"KESTRIX_STANDIN_" + key.upper(): value for key, value in standin.items()})
        env.update(environment or {})
        self._env = env
        self._executable = executable
        self.process = None

    def __enter__(self):
        with open(os.path.join(self.directory, "player.out"), "w") as out:
            self.process = subprocess.Popen([self._executable], cwd=self.directory, env=self._env,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        return self

    def __exit__(self, *_):
        stop_process(self.process)

    def running(self):
        return self.process.poll() is None

    def _expect_running(self, what):
        if not self.running():
            raise Failure(f"the program ended (status {self.process.returncode}) while waiting for {what}")

    def first_window(self, title):
        """The program's first window, which a freshly started program may
        take long to show on a busy machine; fails at once if it ends."""
        return self.desktop.wait_window(title, STARTUP_TIMEOUT, alive=lambda: self._expect_running(f'"{title}"'))

    def wait_exit(self, since):
        """Waits for the program to end; gives its exit status and the
        seconds from `since` (a time.monotonic() reading)."""
        try:
            status = self.process.wait(EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program was still running {EXIT_TIMEOUT} s after it was asked to end; "
                          + self.hang_report()) from None
        return status, time.monotonic() - since

    def hang_report(self):
        """What tells a request that never arrived from a program that hangs:
        the windows it still shows, its state in the kernel and, where gdb
        is installed, every thread's stack (in hang-backtrace.txt)."""
        pid = self.process.pid
        windows = self.desktop.windows_of(pid)
        report = [f"its shown windows: {', '.join(windows) if windows else 'none'}"]
        try:
            with open(f"/proc/{pid}/status") as status:
                report += [line.strip() for line in status if line.startswith("State:")]
            with open(f"/proc/{pid}/wchan") as wchan:
                report.append(f"waiting in: {wchan.read().strip() or '-'}")
        except OSError:
            pass
        if shutil.which("gdb"):
            path = os.path.join(self.directory, "hang-backtrace.txt")
            with open(path, "w") as out:
                subprocess.run(["gdb", "-batch", "-p", str(pid), "-ex", "thread apply all bt"], stdout=out,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=120, check=False)
            report.append(f"stacks in {path}")
        return "; ".join(report)

    def wait_calls(self, predicate, what, timeout=30):
        """Waits until predicate(log) holds, watching that the program lives."""
        def holds():
            self._expect_running(what)
            return predicate(self.log)
        return wait_until(holds, what, timeout)

    def wait_batches(self, count, what="batches"):
        """Waits for `count` more accepted batches than there are now."""
        target = len(self.log.batches()) + count
        self.wait_calls(lambda log: len(log.batches()) >= target, f"{count} {what}")
