#!/usr/bin/env python3
"""tarvex-player used as a person uses it: the built program on an X server
of its own with a window manager, real pointer and key events, and the
stand-in device library, whose log of calls tells what reached the board.

    journeys.py --player PATH --standin-dir DIR --output DIR [JOURNEY...]

Each journey gets a fresh desktop and program and leaves its call log,
program output and screenshots in OUTPUT/<journey>/."""

import argparse
import os
import shutil
import signal
import sys
import time
import traceback

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree

from desktop import Desktop, missing_tools
from harness import Failure, expect, wait_until
from player import Player

DIALOG = "Device Selection - Tarvex Sample"
PROGRAM = "tarvex-player"  # the name Qt gives the program's untitled windows
MAIN_WINDOW = "Form1"
FILE_DIALOG = "Open"
ERROR_BOX = "Error"

# Places in the main window's client area: x, y, width, height.
TRACK_BAR = (56, 0, 425, 45)
BAR_Y = 18  # the height at which Qt draws the slider's bar, above its ticks
CHOOSE_FILE = (176, 120, 75, 25)
GO = (176, 184, 75, 25)
# The dialog's Go sits on the panel along its right edge; the dialog may be
# wider than drawn where the font needs it, and the panel moves with that edge.
PANEL_WIDTH = 89
GO_ON_PANEL = (8, 8, 73, 25)

# Each DACOutputFrame call takes the stand-in this long, so that a second of
# playback logs tens of batches rather than hundreds.
PACE_MS = "50"
CLOSE_LIMIT = 5  # seconds the program may take to end after its main window is closed
# Seconds for the program's answer to an input (a divisor sent, a list
# hidden): each wait ends when the answer comes, so this is room for a
# loaded machine, not a figure the program must meet.
EVENT_TIMEOUT = 20

# Seven lines of eight values, every value different, in the number forms
# the file allows, with what each line plays. A batch of 1023 frames holds
# the lines 146 times and one more, so each batch starts a line later.
FIXTURE = [
    ("1,2,3,4,5,6,7,8", [1, 2, 3, 4, 5, 6, 7, 8]),
    ("10,20,30,40,50,60,70,80", [10, 20, 30, 40, 50, 60, 70, 80]),
    ("100,200,300,400,500,600,700,800", [100, 200, 300, 400, 500, 600, 700, 800]),
    ("$1000,x2000,0x3000,0X4000,$ABCD,xef01,0x7FFF,$8000", [4096, 8192, 12288, 16384, 43981, 61185, 32767, 32768]),
    ("-1,-2,-3,-4,-5,-6,-7,-8", [65535, 65534, 65533, 65532, 65531, 65530, 65529, 65528]),
    (" 9, 99,  999,9999,19,29,39,49", [9, 99, 999, 9999, 19, 29, 39, 49]),
    ("65000,54321,43210,32100,21000,12000,6543,4321", [65000, 54321, 43210, 32100, 21000, 12000, 6543, 4321]),
]
FRAMES_PER_BATCH = 1023  # of eight values: the most that fit in 8191


def centre(place):
    x, y, width, height = place
    return x + width // 2, y + height // 2


class Run:
    """What a journey works with: its desktop and directory, and the steps
    a person takes, each waiting for its window to appear or go."""

    def __init__(self, desktop, directory, options):
        self.desktop = desktop
        self.directory = directory
        self.options = options

    def note(self, message):
        print(f"NOTE {os.path.basename(self.directory)}: {message}", flush=True)

    def player(self, environment=None, **standin):
        return Player(self.desktop, self.options.player, self.options.standin_dir, self.directory,
                      environment=environment, pace=PACE_MS, **standin)

    def write_fixture(self):
        path = os.path.join(self.directory, "seven-lines.txt")
        with open(path, "w") as fixture:
            fixture.write("".join(text + "\n" for text, _ in FIXTURE))
        return path

    def screenshot(self, window, name):
        time.sleep(0.3)  # let the window repaint after the last input
        self.desktop.screenshot(window, os.path.join(self.directory, name))

    def click(self, window, place):
        self.desktop.click(window, *centre(place))

    def press_dialog_go(self, dialog):
        """Clicks the dialog's Go; gives the main window that follows."""
        width, _ = self.desktop.client_size(dialog)
        x, y = centre(GO_ON_PANEL)
        self.desktop.click(dialog, width - PANEL_WIDTH + x, y)
        self.desktop.wait_window_gone(DIALOG)
        return self.desktop.wait_window(MAIN_WINDOW)

    def choose_file(self, form, path):
        """Choose File, the full path typed over whatever the name box holds, Return."""
        self.click(form, CHOOSE_FILE)
        self.desktop.activate(self.desktop.wait_window(FILE_DIALOG))
        self.desktop.keys("ctrl+a")
        self.desktop.type_text(path)
        self.desktop.keys("Return")
        self.desktop.wait_window_gone(FILE_DIALOG)
        # Qt 6.4 leaves the name box's completion list on screen when Return
        # accepts the dialog; the program hides it, or it would swallow the
        # person's next click.
        wait_until(lambda: not self.desktop.popups(PROGRAM),
                   "the file dialog's completion list to leave the screen after Return", EVENT_TIMEOUT)

    def start_playing(self, player):
        """The first board, the fixture, GO; gives the main window once batches flow."""
        form = self.press_dialog_go(player.first_window(DIALOG))
        self.choose_file(form, self.write_fixture())
        self.click(form, GO)
        player.wait_batches(3)
        return form

    def close_while_playing(self, player, form):
        expect(player.log.batches(), "nothing was playing when the main window was to be closed")
        since = time.monotonic()
        self.desktop.close(form)
        status, seconds = player.wait_exit(since)
        expect(status == 0, f"the program ended with status {status}")
        expect(seconds <= CLOSE_LIMIT, f"the program took {seconds:.1f} s to end after its window was closed")


# Checks on the log

def expect_plays_fixture(log):
    """The accepted batches, frame after frame, are the fixture's lines in
    order from the first, wrapping: nothing lost, repeated or altered."""
    batches = log.batches()
    expect(batches, "no batch was accepted")
    for batch in batches:
        expect((batch.number("frames"), batch.number("count")) == (FRAMES_PER_BATCH, 8),
               f"a batch of {FRAMES_PER_BATCH} frames of 8 values was expected: {batch}")
    for index, frame in enumerate(log.played_frames()):
        line = index % len(FIXTURE)
        expect(frame == FIXTURE[line][1],
               f"frame {index} played {frame}, but line {line + 1} of the fixture holds {FIXTURE[line][1]}")


def expect_opened_once_at_10_khz(log, device):
    later = log.after_detection()
    expect(len(later) >= 2, f"playback made too few calls: {later}")
    expect([call.text for call in later[:2]] == [
        f"DACOutputOpen device={device} clockHz=10000 result=0",
        f"DACOutputSetCount device={device} count=8 result=0",
    ], f"playback did not begin by opening the output at 10 kHz for 8 values: {later[:2]}")
    expect(len(log.named("DACOutputOpen")) == 1, f"the output was opened more than once: {log.named('DACOutputOpen')}")


def expect_sent_between_batches(log, call):
    """The call came while batches went on: some before it, some after."""
    calls = log.calls()
    at = calls.index(call)
    frames = [i for i, other in enumerate(calls) if other.name == "DACOutputFrame" and other.accepted]
    expect(frames and frames[0] < at < frames[-1], f"{call} did not come between batches")


# The journeys

def closing_the_dialog_without_go_ends_the_program(run):
    with run.player() as player:
        dialog = player.first_window(DIALOG)
        player.wait_calls(lambda log: len(log.calls()) >= 2, "detection")
        since = time.monotonic()
        run.desktop.close(dialog)
        status, _ = player.wait_exit(since)
    expect(status == 0, f"the program ended with status {status}")
    calls = [call.text for call in player.log.calls()]
    expect(calls == [
        "GetDevices result=1",
        "QueryDeviceInfo device=0 productId=given extras=null,null,null,null filled=4001 result=0",
    ], f"only detection was to be called: {calls}")


def second_board_chosen_by_keyboard_plays_the_fixture(run):
    with run.player(devices="0x7", products="0=4001,1=4002,2=AB") as player:
        dialog = player.first_window(DIALOG)
        run.desktop.activate(dialog)
        # The focus starts on Go; two Tabs reach the list, where row 0 is selected.
        run.desktop.keys("Tab", "Tab", "Down")
        run.screenshot(dialog, "dialog.png")
        form = run.press_dialog_go(dialog)
        run.choose_file(form, run.write_fixture())
        run.click(form, GO)
        player.wait_batches(3)
        run.close_while_playing(player, form)

    detection = [call.text for call in player.log.calls()[:4]]
    expect(detection == [
        "GetDevices result=7",
        "QueryDeviceInfo device=0 productId=given extras=null,null,null,null filled=4001 result=0",
        "QueryDeviceInfo device=1 productId=given extras=null,null,null,null filled=4002 result=0",
        "QueryDeviceInfo device=2 productId=given extras=null,null,null,null filled=ab result=0",
    ], f"detection did not ask for indices 0 to 2: {detection}")
    strays = [call for call in player.log.after_detection() if call["device"] != "1"]
    expect(not strays, f"calls after choosing board 1 named another device: {strays[:3]}")
    expect_opened_once_at_10_khz(player.log, device=1)
    expect_plays_fixture(player.log)


# Each move of the slider, the rate it leaves, and the divisor of 12 MHz
# that the board is then sent.
SLIDER_MOVES = [
    ("the Right key", 11, 1091),
    ("the Page Up key", 21, 571),
    ("a click on the bar right of the handle", 31, 387),
    ("the Home key", 1, 12000),
]
# At 1 kHz the handle sits at the bar's left end, within this many pixels
# of it whatever width the style gives the handle; a drag from there drops
# it this far along the bar.
HANDLE_AT_LEFT = 4
DROPPED_AT = 240


def repeats_last(writes):
    return len(writes) >= 2 and writes[-1].text == writes[-2].text


def drag_the_handle(run, player, form):
    """Drags the handle from the left end; gives the divisors sent. Each new
    position is sent as the handle moves, and the release sends the last
    one again, though the handle stays where it is."""
    earlier = len(player.log.named("GenericVendorWrite"))
    run.desktop.drag(form, (TRACK_BAR[0] + HANDLE_AT_LEFT, BAR_Y), (TRACK_BAR[0] + DROPPED_AT, BAR_Y))
    player.wait_calls(lambda log: repeats_last(log.named("GenericVendorWrite")[earlier:]),
                      "the divisor sent again at the release of the drag", timeout=EVENT_TIMEOUT)
    player.wait_batches(2, "batches after the drag")
    sent = player.log.named("GenericVendorWrite")[earlier:]
    # Before the release's repeat, one divisor for each new position.
    moved = [write["index"] for write in sent[:-1]]
    expect("12000" not in moved and all(a != b for a, b in zip(moved, moved[1:])),
           f"the drag was to send each new position once as the handle moved: {sent}")
    return sent


def slider_changes_reach_the_board_while_it_plays(run):
    with run.player() as player:
        form = run.start_playing(player)
        moves = [
            # GO has the focus after its click; the slider is two back in the tab order.
            lambda: run.desktop.keys("shift+Tab", "shift+Tab", "Right"),
            lambda: run.desktop.keys("Prior"),
            # A click on the bar away from the handle moves it a page that way.
            lambda: run.desktop.click(form, TRACK_BAR[0] + TRACK_BAR[2] - 20, BAR_Y),
            lambda: run.desktop.keys("Home"),
        ]
        for move, (how, khz, divisor) in zip(moves, SLIDER_MOVES):
            earlier = len(player.log.named("GenericVendorWrite"))
            move()
            sent = player.wait_calls(lambda log: log.named("GenericVendorWrite")[earlier:],
                                     f"the divisor after {how}", timeout=EVENT_TIMEOUT)
            expect(sent[0].text == f"GenericVendorWrite device=0 request=0xb2 value=0 index={divisor} "
                                   f"length=0 data=null result=0",
                   f"{how} was to set {khz} kHz with divisor {divisor}: {sent}")
            player.wait_batches(2, f"batches after {how}")
        dragged = drag_the_handle(run, player, form)
        run.screenshot(form, "main-playing.png")
        run.close_while_playing(player, form)

    writes = player.log.named("GenericVendorWrite")
    expect(len(writes) == len(SLIDER_MOVES) + len(dragged), f"one divisor per move was expected: {writes}")
    for write in writes:
        expect_sent_between_batches(player.log, write)
    expect_opened_once_at_10_khz(player.log, device=0)
    expect_plays_fixture(player.log)


# The stand-in takes its pace over each answer, so the board is busy for a second.
REFUSALS = 20


def busy_board_loses_and_repeats_nothing(run):
    # From its third batch on, the board answers 21 REFUSALS times.
    with run.player(busy=f"3:{REFUSALS}") as player:
        form = run.start_playing(player)
        player.wait_calls(lambda log: len(log.batches()) >= 6, "batches after the refusals")
        run.close_while_playing(player, form)

    calls = player.log.calls()
    refused = [i for i, call in enumerate(calls) if call.name == "DACOutputFrame" and not call.accepted]
    expect(len(refused) == REFUSALS, f"{REFUSALS} refusals were expected, the log holds {len(refused)}")
    expect(all(calls[i].number("result") == 21 for i in refused), "a refusal answered other than 21")
    # The identical call again at once, until the board takes it.
    taken = calls[refused[-1] + 1]
    retries = calls[refused[0]:refused[-1] + 2]
    expect(refused == list(range(refused[0], refused[-1] + 1)) and taken.name == "DACOutputFrame",
           "calls other than the repeated DACOutputFrame came between the refusals and the acceptance")
    expect(all(call.fields | {"result": "0"} == taken.fields for call in retries),
           "a repeated call differed from the refused one")
    expect_plays_fixture(player.log)


def missing_file_shows_an_error_then_a_good_file_plays(run):
    with run.player() as player:
        form = run.press_dialog_go(player.first_window(DIALOG))
        run.choose_file(form, os.path.join(run.directory, "no-such-file.txt"))
        run.click(form, GO)
        box = run.desktop.wait_window(ERROR_BOX)
        run.screenshot(box, "error.png")
        expect(not player.log.after_detection(),
               f"a missing file was to fail before any device call: {player.log.after_detection()}")
        run.desktop.activate(box)
        run.desktop.keys("Return")
        run.desktop.wait_window_gone(ERROR_BOX)
        expect(player.running(), "the program ended with the error box")

        run.choose_file(form, run.write_fixture())
        run.click(form, GO)
        player.wait_batches(3)
        run.close_while_playing(player, form)

    expect_opened_once_at_10_khz(player.log, device=0)
    expect_plays_fixture(player.log)


def files_below(folder, leaving_out=()):
    """Every file and folder below `folder`, relative to it, without those
    below the names in `leaving_out`."""
    found = []
    for root, folders, files in os.walk(folder):
        relative = os.path.relpath(root, folder)
        folders[:] = [name for name in folders if os.path.normpath(os.path.join(relative, name)) not in leaving_out]
        found += [os.path.normpath(os.path.join(relative, name)) for name in folders + files]
    return sorted(found)


def nothing_is_left_in_home_or_configuration(run):
    """Choose File, GO and closing with a home and a configuration folder of
    the journey's own: the program keeps no settings, so both stay empty.
    Caches that the libraries below it keep under .cache do not count."""
    home = os.path.join(run.directory, "home")
    configuration = os.path.join(run.directory, "xdg-config")
    os.makedirs(home)
    os.makedirs(configuration)
    with run.player(environment={"HOME": home, "XDG_CONFIG_HOME": configuration}) as player:
        form = run.start_playing(player)
        run.close_while_playing(player, form)
    left = files_below(home, leaving_out={".cache"}) + files_below(configuration)
    expect(not left, f"the program left files in its home or configuration folder: {left}")
    expect_plays_fixture(player.log)


JOURNEYS = [
    closing_the_dialog_without_go_ends_the_program,
    second_board_chosen_by_keyboard_plays_the_fixture,
    slider_changes_reach_the_board_while_it_plays,
    busy_board_loses_and_repeats_nothing,
    missing_file_shows_an_error_then_a_good_file_plays,
    nothing_is_left_in_home_or_configuration,
]


def run_journey(journey, options):
    directory = os.path.join(options.output, journey.__name__)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    started = time.monotonic()
    try:
        with Desktop(directory) as desktop:
            journey(Run(desktop, directory, options))
    except Failure as failure:
        print(f"FAIL {journey.__name__}: {failure}\n     (its logs and screenshots: {directory})", flush=True)
        return False
    except Exception:
        print(f"FAIL {journey.__name__}: the harness broke\n{traceback.format_exc()}", flush=True)
        return False
    print(f"PASS {journey.__name__} ({time.monotonic() - started:.1f} s)", flush=True)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--player", required=True, help="the built tarvex-player")
    parser.add_argument("--standin-dir", required=True, help="the directory of the stand-in libKestrix.so")
    parser.add_argument("--output", required=True, help="where each journey leaves its logs and screenshots")
    parser.add_argument("journeys", nargs="*", help="names of the journeys to run (default: all)")
    options = parser.parse_args()
    # A test runner that gives up sends SIGTERM: end as on any failure, so
    # that what was started is stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("FAIL: stopped from outside"))

    missing = missing_tools()
    if missing:
        print(f"FAIL: the end-to-end tests need {', '.join(missing)} on PATH; scripts/install-deps installs them")
        return 1
    for path in (options.player, os.path.join(options.standin_dir, "libKestrix.so")):
        if not os.path.isfile(path):
            print(f"FAIL: {path} is missing; build the default targets first")
            return 1
    chosen = [journey for journey in JOURNEYS if not options.journeys or journey.__name__ in options.journeys]
    unknown = set(options.journeys) - {journey.__name__ for journey in JOURNEYS}
    if unknown or not chosen:
        print(f"FAIL: no such journey: {', '.join(sorted(unknown))}")
        return 1
    passed = [run_journey(journey, options) for journey in chosen]
    print(f"{passed.count(True)} of {len(passed)} journeys passed")
    return 0 if all(passed) else 1


if __name__ == "__main__":
    sys.exit(main())
