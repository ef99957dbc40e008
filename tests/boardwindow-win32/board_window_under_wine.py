"""The simulated board's window in the Windows program, end to end: the
built tarvex-player.exe under wine64 on an X server of its own (Xvfb) with
openbox, driven by real clicks and keys (xdotool), with no Kestrix.dll
anywhere. The board's window must appear with "simulated" in its title and
leave the focus, and the front, to the device selection; GO must play
examples/sine.txt, which a screenshot shows as eight traces; closing the
main window must end the program.

    board_window_under_wine.py --wine WINE64 --program TARVEX-PLAYER.EXE --example SINE.TXT --output DIR
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop import WINDOW_TIMEOUT, Desktop, missing_tools  # noqa: E402
from harness import Failure, expect, stop_process, wait_until  # noqa: E402

BOARD_TITLE = "Simulated Tarvex board: no maker's library was found"
DETECT_TITLE = "Device Selection - Tarvex Sample"
MAIN_TITLE = "Form1"
# The traces' colours (boardwindow-shared/ScopeTrace.cpp), DAC 0 to 7.
CHANNEL_COLOURS = ["FFD43B", "4DD0E1", "F06292", "81C784", "FF8A65", "9575CD", "E0E0E0", "64B5F6"]
# Places at 96 DPI (ui-shared/WindowLayout.h): the centres of Go on the
# device selection's panel (89 wide, at its right edge), Choose File and GO.
DETECT_GO = (-89 + 8 + 36, 8 + 12)
CHOOSE_FILE = (176 + 37, 120 + 12)
GO = (176 + 37, 184 + 12)
START_TIMEOUT = 60  # seconds: Wine's first start in a fresh prefix is slow


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def stacking(desktop):
    """The managed windows from bottom to top, as openbox stacks them."""
    text = desktop._run("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    return [int(window, 16) for window in re.findall(r"0x[0-9a-f]+", text)]


def active(desktop):
    return int(desktop._run("xdotool", "getactivewindow", check=False).strip() or 0)


def colour_counts(image):
    """How many pixels of each colour the image holds, by hex RGB."""
    histogram = subprocess.run(["convert", image, "-format", "%c", "histogram:info:-"], capture_output=True,
                               text=True, check=True).stdout
    counts = {}
    for line in histogram.splitlines():
        match = re.match(r"\s*(\d+):.*#([0-9A-F]{6})", line)
        if match:
            counts[match.group(2)] = counts.get(match.group(2), 0) + int(match.group(1))
    return counts


def journey(desktop, wine, program, example, output, prefix):
    env = {**os.environ, **desktop.env, "WINEPREFIX": prefix, "WINEDEBUG": "-all",
           "WINEDLLOVERRIDES": "mscoree,mshtml="}
    headless = {name: value for name, value in env.items() if name != "DISPLAY"}
    subprocess.run([wine, "wineboot", "--init"], env=headless, capture_output=True, check=True, timeout=300)
    subprocess.run([os.path.join(os.path.dirname(wine), "wineserver"), "--wait"], env=headless, timeout=120)
    # No maker's library anywhere: not beside the program, not in the
    # prefix's system folders.
    folder = os.path.join(output, "program")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(program, folder)
    found = [os.path.join(root, name) for place in (folder, os.path.join(prefix, "drive_c"))
             for root, _, names in os.walk(place) for name in names if name.lower() == "kestrix.dll"]
    expect(not found, f"a Kestrix.dll is present: {found}")

    with open(os.path.join(output, "program.out"), "w") as out:
        player = subprocess.Popen([wine, os.path.join(folder, os.path.basename(program))], env=env, cwd=folder,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    try:
        board = int(wait_until(lambda: desktop.windows(BOARD_TITLE), "the simulated board's window",
                               START_TIMEOUT)[0])
        dialog = int(wait_until(lambda: desktop.windows(DETECT_TITLE), "the device selection", START_TIMEOUT)[0])
        # On a busy machine the window manager hands the focus over late:
        # wait for it, then give the board's window time to take it away,
        # were it going to.
        wait_until(lambda: active(desktop) == dialog, "the device selection to have the focus", WINDOW_TIMEOUT)
        time.sleep(1)
        expect(active(desktop) == dialog, "the device selection lost the focus")
        order = stacking(desktop)
        expect(board in order and dialog in order and order.index(dialog) > order.index(board),
               "the board's window stands in front of the device selection")
        desktop.screenshot(str(board), os.path.join(output, "board-before-go.png"))

        width, _ = desktop.client_size(str(dialog))
        desktop.click(str(dialog), width + DETECT_GO[0], DETECT_GO[1])
        form = int(desktop.wait_window(MAIN_TITLE))
        wait_until(lambda: active(desktop) == form, "the main window to have the focus", WINDOW_TIMEOUT)

        desktop.click(str(form), *CHOOSE_FILE)
        opened = desktop.wait_window("Open")
        # A key pressed before the dialog is the active window goes elsewhere.
        desktop.activate(opened)
        desktop.keys("ctrl+a")
        desktop.type_text(windows_path(example))
        desktop.keys("Return")
        desktop.wait_window_gone("Open")
        del opened
        desktop.click(str(form), *GO)
        # Half a second of sine.txt at 10 kHz fills the scope's 410 ms.
        time.sleep(3)
        expect(active(desktop) == form, "the main window lost the focus while the board's window refreshed")
        desktop.screenshot("root", os.path.join(output, "desktop.png"))
        # In front for the picture only: raising it leaves the focus alone.
        desktop._run("xdotool", "windowraise", str(board))
        time.sleep(0.5)
        shot = os.path.join(output, "board-window-win32.png")
        expect(active(desktop) == form, "raising the board's window took the focus")

        # On a busy machine a refresh seems to take long, and the window
        # waits up to 400 times that before the next: give it 30 seconds.
        def traces_missing():
            desktop.screenshot(str(board), shot)
            counts = colour_counts(shot)
            return [f"DAC {channel} (#{colour})" for channel, colour in enumerate(CHANNEL_COLOURS)
                    if counts.get(colour, 0) < 300]
        deadline = time.monotonic() + 30
        missing = traces_missing()
        while missing and time.monotonic() < deadline:
            time.sleep(1)
            missing = traces_missing()
        expect(not missing, f"the screenshot shows no trace for {', '.join(missing)}: {shot}")

        desktop.close(str(form))
        try:
            status = player.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after its main window was closed")
        expect(status == 0, f"the program ended with status {status}")
    finally:
        stop_process(player)
        subprocess.run([os.path.join(os.path.dirname(wine), "wineserver"), "-k"], env=headless, timeout=60)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wine", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--example", required=True)
    parser.add_argument("--output", required=True)
    options = parser.parse_args()
    missing = missing_tools() + [tool for tool in ["convert"] if shutil.which(tool) is None]
    if missing:
        print(f"missing tools: {', '.join(missing)}", file=sys.stderr)
        return 1
    shutil.rmtree(options.output, ignore_errors=True)
    os.makedirs(options.output)
    prefix = tempfile.mkdtemp(prefix="tarvex-board-window-wine-")
    try:
        with Desktop(options.output) as desktop:
            journey(desktop, options.wine, options.program, options.example, options.output, prefix)
    except Failure as failure:
        print(f"FAILED: {failure} (see {options.output})", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    print(f"passed; screenshots in {options.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
