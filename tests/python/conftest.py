"""What the module's tests share: the built programs and folders they are
given by CTest, the stand-in library's log, and a child interpreter.

CTest runs pytest twice over these files: once with the recording stand-in
on LD_LIBRARY_PATH (TARVEX_TEST_BACKEND=standin), once with no maker's
library, so that the simulated board answers (TARVEX_TEST_BACKEND=simulated);
the backend is chosen once a process. Each test file says which it needs.
"""

import os
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from standin_log import CallLog  # noqa: E402


BACKEND = os.environ.get("TARVEX_TEST_BACKEND", "")
# The same interpreter that runs the tests: Debian's, which has numpy.
PYTHON = sys.executable
TIMEOUT = 60  # seconds any child may take


def setting(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set; CTest gives it (tests/python/CMakeLists.txt)")
    return value


@pytest.fixture(scope="session")
def cli():
    return setting("TARVEX_CLI")


@pytest.fixture(scope="session")
def standin_dir():
    return setting("TARVEX_STANDIN_DIR")


@pytest.fixture(scope="session")
def examples():
    folder = setting("TARVEX_EXAMPLES")
    return sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".txt"))


def needs_backend(kind):
    """Fails, never skips, a file run against the other backend: a run
    that finds no test of its kind must not pass."""
    if BACKEND != kind:
        pytest.fail(f"this file is for the {kind} run, not TARVEX_TEST_BACKEND={BACKEND!r}", pytrace=False)


@pytest.fixture
def log(tmp_path, monkeypatch):
    """The stand-in's log for this test alone: the stand-in reads its
    variables at every call."""
    path = tmp_path / "calls.log"
    for key in [key for key in os.environ if key.startswith("KESTRIX_STANDIN_")]:
        monkeypatch.delenv(key)
    monkeypatch.setenv("KESTRIX_STANDIN_LOG", str(path))
    return CallLog(str(path))


@pytest.fixture
def standin(monkeypatch):
    """Sets the stand-in's answers: standin(pace="20", busy="3:5")."""
    def answer(**settings):
        for key, value in settings.items():
            monkeypatch.setenv("KESTRIX_STANDIN_" + key.upper(), value)
    return answer


def fixture_file(folder, name, content):
    path = os.path.join(str(folder), name)
    with open(path, "wb") as out:
        out.write(content)
    return path


def child_environment(**extra):
    env = dict(os.environ)
    env.update(extra)
    return env


def start_child(script, env=None, **kwargs):
    """A child interpreter running `script`, with the package on its path."""
    return subprocess.Popen([PYTHON, "-c", script], env=env or child_environment(), text=True, **kwargs)
