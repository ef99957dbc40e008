"""What every part of the harness shares: how a check fails, how it waits,
and how a process it started is stopped."""

import subprocess
import time


class Failure(Exception):
    """A journey's check failed, or something it needs did not happen in time."""


def expect(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(predicate, what, timeout):
    """Polls until predicate() gives something true, and returns it."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


def stop_process(process, grace=5):
    """Ends a process this harness started: politely, then by force."""
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(grace)
