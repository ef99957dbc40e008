#!/usr/bin/env python3
"""tarvex-player.exe used as a person uses it under Wine: the Windows build
run by wine64 on an X server of its own with a window manager, real pointer
and key events, and the stand-in Kestrix.dll beside a copy of the program,
whose log of calls tells what reached the board.

    windows_journeys.py --wine WINE64 --player EXE --standin DLL --probe EXE --output DIR [JOURNEY...]

One desktop and one fresh Wine prefix serve the whole run; each journey
starts the program afresh and leaves its call log, program output and
screenshots in OUTPUT/<journey>/. After them all, the prefix's registry and
user folders must be as they were before the first."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import traceback

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
# The Linux end-to-end test's harness, its fixture and its checks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import journeys as linux  # noqa: E402
from desktop import Desktop, missing_tools  # noqa: E402
from harness import Failure, expect, wait_until  # noqa: E402
from wine import WinePrefix, WindowsPlayer, place_program, windows_path  # noqa: E402

DIALOG, MAIN_WINDOW, FILE_DIALOG, ERROR_BOX = linux.DIALOG, linux.MAIN_WINDOW, linux.FILE_DIALOG, linux.ERROR_BOX
# Seconds for a window to appear or go: Wine may take this long to start
# a program on a loaded machine.
WINDOW_TIMEOUT = 60
DESIGN_DPI = 96


def scaled(value, dpi):
    """A length drawn at 96 DPI at `dpi`, rounded as Windows' MulDiv rounds."""
    return (2 * value * dpi + DESIGN_DPI) // (2 * DESIGN_DPI)


class WineDesktop(Desktop):
    """The Linux test's desktop, with room for Wine's slower windows.
    `probe`, once set, gives the probe's windows of a title."""

    probe = None

    def activate(self, window):
        super().activate(window)
        # Wine puts the focus on a control of the window a moment after X
        # has activated it; keys sent before then are lost.
        if self.probe:
            title = self._run("xdotool", "getwindowname", window).strip()
            wait_until(lambda: any(shown["focus"] for shown in self.probe(title)),
                       f'the focus in the window "{title}"', WINDOW_TIMEOUT)

    def wait_window(self, title, timeout=WINDOW_TIMEOUT, alive=None):
        return super().wait_window(title, max(timeout, WINDOW_TIMEOUT), alive)

    def wait_window_gone(self, title, timeout=WINDOW_TIMEOUT):
        wait_until(lambda: not self.windows(title), f'the window "{title}" to go', timeout)

    def click(self, window, x, y):
        # The pointer first leaves the place: xdotool's --sync waits for it
        # to move, for ever when it is there already (GO clicked twice).
        self._run("xdotool", "mousemove", "--window", window, "0", "0")
        super().click(window, x, y)


class Run(linux.Run):
    """The Linux journeys' steps, for the Windows program: started by Wine,
    its controls at places scaled to the prefix's DPI, and Windows paths
    typed into the system's own file dialog."""

    def __init__(self, desktop, directory, options, prefix, dpi=DESIGN_DPI):
        super().__init__(desktop, directory, options)
        self.prefix = prefix
        self.dpi = dpi

    def player(self, environment=None, **standin):
        return WindowsPlayer(self.desktop, self.prefix, self.options.program_dir, self.directory,
                             environment=environment, pace=linux.PACE_MS, **standin)

    def at(self, x, y):
        return scaled(x, self.dpi), scaled(y, self.dpi)

    def click(self, window, place):
        self.desktop.click(window, *self.at(*linux.centre(place)))

    def press_dialog_go(self, dialog):
        # Go sits on the panel along the dialog's right edge.
        width, _ = self.desktop.client_size(dialog)
        x, y = self.at(*linux.centre(linux.GO_ON_PANEL))
        self.desktop.click(dialog, width - scaled(linux.PANEL_WIDTH, self.dpi) + x, y)
        self.desktop.wait_window_gone(DIALOG)
        return self.desktop.wait_window(MAIN_WINDOW)

    def file_dialog(self, form):
        """Choose File; gives the file dialog once it is shown."""
        self.click(form, linux.CHOOSE_FILE)
        dialog = self.desktop.wait_window(FILE_DIALOG)
        self.desktop.activate(dialog)
        return dialog

    def file_dialog_fields(self):
        """The file dialog's folder (its "Look in" box) and its name box."""
        found = self.prefix.probe(self.options.probe, FILE_DIALOG)
        expect(len(found) == 1, f"{len(found)} windows titled {FILE_DIALOG!r} are shown")
        controls = found[0]["controls"]
        kinds = [kind for kind, _ in controls]
        expect(kinds.count("Edit") == 1 and kinds[:2] == ["Static", "ComboBox"],
               f"the file dialog was to hold its folder box first and one name box: {controls}")
        return controls[1][1], next(text for kind, text in controls if kind == "Edit")

    def accept_file_dialog(self, name):
        """Return, once the name box holds `name`."""
        held = []
        try:
            wait_until(lambda: held.append(self.file_dialog_fields()[1]) or held[-1] == name, "", 10)
        except Failure:
            raise Failure(f"the file dialog's name box was to hold {name!r}, not {held[-1]!r}") from None
        self.desktop.keys("Return")
        self.desktop.wait_window_gone(FILE_DIALOG)

    def choose_file(self, form, path):
        """Choose File, the file's Windows path typed over whatever the name
        box holds (the box has the focus when the dialog opens), Return."""
        self.file_dialog(form)
        self.desktop.keys("ctrl+a")
        self.desktop.type_text(windows_path(path))
        self.accept_file_dialog(windows_path(path))

    def choose_file_in_list(self, form, name, typed):
        """Choose File, the list of the folder it shows, the first letters
        of the file's name typed to select it there, Return. (xdotool cannot
        type into Wine the letters that the keyboard's layout lacks.)"""
        self.file_dialog(form)
        # The list comes before the name box in the dialog's tab order.
        self.desktop.keys("shift+Tab")
        self.desktop.type_text(typed)
        self.accept_file_dialog(name)

    def wait_focus(self, title, control):
        """Waits until the control (class, text) of the window titled
        `title` has the keyboard focus."""
        def focus():
            found = self.prefix.probe(self.options.probe, title)
            return found[0]["focus"] if found else None
        seen = []
        try:
            wait_until(lambda: seen.append(focus()) or seen[-1] == control, "", WINDOW_TIMEOUT)
        except Failure:
            raise Failure(f"the focus in {title!r} was to reach {control}, not {seen[-1]}") from None

    def error_box_text(self):
        """The shown error box's message: the text of its one labelled static control."""
        box = self.desktop.wait_window(ERROR_BOX)
        found = wait_until(lambda: self.prefix.probe(self.options.probe, ERROR_BOX), "the error box's controls", 10)
        expect(len(found) == 1, f"{len(found)} windows titled {ERROR_BOX!r} are shown")
        texts = [text for kind, text in found[0]["controls"] if kind == "Static" and text]
        expect(len(texts) == 1, f"the error box's message was to be one static text: {found[0]['controls']}")
        return box, texts[0]

    def dismiss_error_box(self, box, player):
        self.desktop.activate(box)
        self.desktop.keys("Return")
        self.desktop.wait_window_gone(ERROR_BOX)
        expect(player.running(), "the program ended with the error box")


def is_cannot_open_message(text, path):
    """A file missing from a folder that exists, in Windows' words ("The
    system cannot find the file specified.") or Wine's for them."""
    return text in (f'Cannot open the data file "{windows_path(path)}": {reason}.'
                    for reason in ("The system cannot find the file specified", "File not found"))


def escape_ends_nothing_and_tab_passes_the_memos(run):
    """Escape on Go and in the status memo ends no dialog, and Tab leaves
    the memo for the next control: on to the list, where the second board
    is chosen. In the main window Tab passes its memo back to the slider,
    which then moves by key."""
    with run.player(devices="0x3", products="0=4001,1=4002") as player:
        dialog = run.desktop.wait_window(DIALOG)
        run.desktop.activate(dialog)
        # The focus starts on Go; Redetect, the list and the memo follow it.
        run.wait_focus(DIALOG, ("Button", "Go"))
        run.desktop.keys("Escape", "Tab", "Tab", "Tab", "Escape", "Tab", "Tab", "Tab", "Down")
        run.wait_focus(DIALOG, ("ListBox", ""))
        form = run.press_dialog_go(dialog)
        run.choose_file(form, run.write_fixture())
        run.click(form, linux.GO)
        player.wait_batches(3)
        # From GO into the memo, Escape there, and on to the slider.
        run.desktop.keys("Tab", "Escape", "Tab", "Right")
        player.wait_calls(lambda log: log.named("GenericVendorWrite"), "the divisor after Tab, Escape, Tab, Right")
        player.wait_batches(2, "batches after the slider's move")
        run.close_while_playing(player, form)

    writes = [write["index"] for write in player.log.named("GenericVendorWrite")]
    expect(writes == ["1091"] * SLIDER_MOVES[0][3], f"the slider was to move to 11 kHz by the Right key: {writes}")
    linux.expect_opened_once_at_10_khz(player.log, device=1)
    linux.expect_plays_fixture(player.log)


# Each move of the slider during playback, the rate it leaves, the divisor
# of 12 MHz that the board is then sent, and how many times: once for each
# report of the track bar. Windows' track bar moves right on Page Down, and
# reports a move by key twice: the move, then its end (TB_ENDTRACK) as the
# key is let go. A click on the bar it reports three times: the page moved,
# the end as the button is let go, and the end again as the track bar lets
# go of the mouse (WM_CAPTURECHANGED).
SLIDER_MOVES = [
    ("the Right key", 11, 1091, 2),
    ("the Page Down key", 21, 571, 2),
    ("a click on the bar right of the handle", 31, 387, 3),
    ("the Home key", 1, 12000, 2),
]
# At 1 kHz the handle's middle is this far from the track bar's left edge,
# and the bar at this height; a drag from there passes through these
# points and drops the handle at the last.
HANDLE_AT_LEFT = 14
BAR_Y = 18
DRAG_THROUGH = [100, 170, 240]
# A drag is reported at each new position the handle reaches, then three
# times at the last: the drop (TB_THUMBPOSITION), its end, and the end as
# the mouse is let go.
DROP_REPORTS = 3


def divisors_since(log, earlier):
    return [write["index"] for write in log.named("GenericVendorWrite")[earlier:]]


def drag_the_handle(run, player, form):
    """Drags the handle from the left end; gives the divisors sent. The
    system may merge moves of the pointer that come faster than the program
    takes them, so some points of the drag may send nothing; the last one
    is reported as the handle reaches it, then at the drop."""
    earlier = len(player.log.named("GenericVendorWrite"))
    x = linux.TRACK_BAR[0]
    run.desktop.drag(form, *[run.at(x + dx, BAR_Y) for dx in [HANDLE_AT_LEFT] + DRAG_THROUGH])

    def dropped(log):
        sent = divisors_since(log, earlier)
        return len(sent) > DROP_REPORTS and len(set(sent[-DROP_REPORTS - 1:])) == 1

    player.wait_calls(dropped, "the divisors of the drag, the last one at the drop")
    player.wait_batches(2, "batches after the drag")
    sent = divisors_since(player.log, earlier)
    moved = sent[:-DROP_REPORTS]
    expect(1 <= len(moved) <= len(DRAG_THROUGH) and "12000" not in moved
           and all(a != b for a, b in zip(moved, moved[1:])),
           f"the drag was to send a new divisor at each position the handle reached: {sent}")
    return sent


def slider_changes_reach_the_board_while_it_plays(run):
    with run.player() as player:
        form = run.start_playing(player)
        moves = [
            # GO has the focus after its click; the slider is two back in the tab order.
            lambda: run.desktop.keys("shift+Tab", "shift+Tab", "Right"),
            lambda: run.desktop.keys("Next"),
            # A click on the bar away from the handle moves it a page that way.
            lambda: run.desktop.click(form, *run.at(linux.TRACK_BAR[0] + linux.TRACK_BAR[2] - 20, BAR_Y)),
            lambda: run.desktop.keys("Home"),
        ]
        for move, (how, khz, divisor, reports) in zip(moves, SLIDER_MOVES):
            earlier = len(player.log.named("GenericVendorWrite"))
            move()
            player.wait_calls(lambda log: len(divisors_since(log, earlier)) >= reports,
                              f"the divisor after {how}", timeout=10)
            player.wait_batches(2, f"batches after {how}")
            sent = player.log.named("GenericVendorWrite")[earlier:]
            expect([write.text for write in sent] == reports * [
                f"GenericVendorWrite device=0 request=0xb2 value=0 index={divisor} length=0 data=null result=0"],
                f"{how} was to set {khz} kHz with divisor {divisor}, once per report: {sent}")
        dragged = drag_the_handle(run, player, form)
        run.screenshot(form, "main-playing.png")
        run.close_while_playing(player, form)

    writes = player.log.named("GenericVendorWrite")
    expect(len(writes) == sum(move[3] for move in SLIDER_MOVES) + len(dragged),
           f"nothing but the moves' divisors was to be sent: {writes}")
    for write in writes:
        linux.expect_sent_between_batches(player.log, write)
    linux.expect_opened_once_at_10_khz(player.log, device=0)
    linux.expect_plays_fixture(player.log)


def missing_file_shows_its_error_then_a_good_file_plays(run):
    missing = os.path.join(run.directory, "no-such-file.txt")
    with run.player() as player:
        form = run.press_dialog_go(run.desktop.wait_window(DIALOG))
        run.choose_file(form, missing)
        run.click(form, linux.GO)
        box, text = run.error_box_text()
        run.screenshot(box, "error.png")
        expect(is_cannot_open_message(text, missing), f"the error box said {text!r}")
        expect(not player.log.after_detection(),
               f"a missing file was to fail before any device call: {player.log.after_detection()}")
        run.dismiss_error_box(box, player)

        # The file dialog shows again in the folder of the file chosen
        # before, with its name in the name box.
        run.file_dialog(form)
        fields = run.file_dialog_fields()
        expect(fields == (os.path.basename(run.directory), os.path.basename(missing)),
               f"the file dialog was to show again with {missing}: {fields}")
        run.desktop.keys("Escape")
        run.desktop.wait_window_gone(FILE_DIALOG)
        run.choose_file(form, run.write_fixture())
        run.click(form, linux.GO)
        player.wait_batches(3)
        run.close_while_playing(player, form)

    linux.expect_opened_once_at_10_khz(player.log, device=0)
    linux.expect_plays_fixture(player.log)


# A name with letters outside every Windows code page but the Unicode ones.
WIDE_NAME = "Welle äö 波形.txt"


def a_name_in_three_scripts_plays_and_shows_right_in_an_error(run):
    """The file is chosen by its name, plays, and is then deleted; GO starts
    a second playback inside the first, which cannot open it and names it
    in the error box; the first plays on once the box is closed."""
    path = os.path.join(run.directory, WIDE_NAME)
    shutil.move(run.write_fixture(), path)
    with run.player() as player:
        form = run.press_dialog_go(run.desktop.wait_window(DIALOG))
        run.choose_file_in_list(form, WIDE_NAME, "Welle")
        run.click(form, linux.GO)
        player.wait_batches(3)
        os.remove(path)
        run.click(form, linux.GO)
        box, text = run.error_box_text()
        run.screenshot(box, "error.png")
        expect(is_cannot_open_message(text, path), f"the error box said {text!r}")
        run.dismiss_error_box(box, player)
        player.wait_batches(2, "batches after the error box")
        run.close_while_playing(player, form)

    linux.expect_opened_once_at_10_khz(player.log, device=0)
    linux.expect_plays_fixture(player.log)


# The client areas as drawn at 96 DPI, and the windows' classes, by which
# automation tools find them.
WINDOWS = {DIALOG: ("TDetectForm", 257, 162), MAIN_WINDOW: ("TForm1", 545, 521)}


def expect_window_at_dpi(run, window, title):
    windows_class, width, height = WINDOWS[title]
    expected = (scaled(width, run.dpi), scaled(height, run.dpi))
    size = run.desktop.client_size(window)
    expect(size == expected, f"at {run.dpi} DPI the client area of {title!r} is {size}, not {expected}")
    found = run.prefix.probe(run.options.probe, title)
    expect([(shown["class"], shown["width"], shown["height"]) for shown in found] == [(windows_class, *expected)],
           f"Windows was to show one {title!r} of class {windows_class} at {expected}: {found}")
    return found[0]["controls"]


# The main window's controls, made in their tab order, as they first show;
# then the instructions memo, with its twelve lines.
MAIN_CONTROLS = [("msctls_trackbar32", ""), ("Static", "Clock Rate:"), ("Static", "10 KHz"),
                 ("Button", "Choose File"), ("Button", "GO")]
MEMO_FIRST_LINE = "This program will read data for the DACs from a text file with the following format:"
MEMO_LINES = 12


def expect_main_window_texts(controls):
    expect(controls[:-1] == MAIN_CONTROLS, f"the main window's controls were to be {MAIN_CONTROLS}: {controls}")
    kind, memo = controls[-1]
    lines = memo.split("\r\n")
    expect(kind == "Edit" and len(lines) == MEMO_LINES and lines[0] == MEMO_FIRST_LINE,
           f"the instructions memo was to hold its {MEMO_LINES} lines from the first on: {memo!r}")


def both_windows_at_96_and_144_dpi(run):
    """Each window's client area 1.5 times as large at 144 DPI as at 96,
    the controls where a person clicks them at that DPI, the main window's
    texts, and a screenshot of each."""
    for dpi in (96, 144):
        # Each DPI in a folder of its own, with its own call log.
        at_dpi = Run(run.desktop, os.path.join(run.directory, f"{dpi}-dpi"), run.options, run.prefix, dpi)
        os.makedirs(at_dpi.directory)
        if dpi != DESIGN_DPI:
            run.prefix.set_dpi(dpi)
        try:
            with at_dpi.player(devices="0x3", products="0=4001,1=4002") as player:
                dialog = at_dpi.desktop.wait_window(DIALOG)
                expect_window_at_dpi(at_dpi, dialog, DIALOG)
                at_dpi.screenshot(dialog, f"windows-dialog-{dpi}.png")
                form = at_dpi.press_dialog_go(dialog)
                expect_main_window_texts(expect_window_at_dpi(at_dpi, form, MAIN_WINDOW))
                at_dpi.choose_file(form, at_dpi.write_fixture())
                at_dpi.click(form, linux.GO)
                player.wait_batches(3)
                at_dpi.screenshot(form, f"windows-main-{dpi}.png")
                at_dpi.close_while_playing(player, form)
        finally:
            if dpi != DESIGN_DPI:
                run.prefix.set_dpi(DESIGN_DPI)
        linux.expect_plays_fixture(player.log)


JOURNEYS = [
    linux.closing_the_dialog_without_go_ends_the_program,
    linux.second_board_chosen_by_keyboard_plays_the_fixture,
    escape_ends_nothing_and_tab_passes_the_memos,
    slider_changes_reach_the_board_while_it_plays,
    linux.busy_board_loses_and_repeats_nothing,
    missing_file_shows_its_error_then_a_good_file_plays,
    a_name_in_three_scripts_plays_and_shows_right_in_an_error,
    both_windows_at_96_and_144_dpi,
]


def run_step(name, step, options):
    """Runs one journey (or the final check) in OUTPUT/<name>/; tells how it went."""
    directory = os.path.join(options.output, name)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    started = time.monotonic()
    try:
        step(directory)
    except Failure as failure:
        print(f"FAIL {name}: {failure}\n     (its logs and screenshots: {directory})", flush=True)
        return False
    except Exception:
        print(f"FAIL {name}: the harness broke\n{traceback.format_exc()}", flush=True)
        return False
    print(f"PASS {name} ({time.monotonic() - started:.1f} s)", flush=True)
    return True


# What the system's own file dialog records in the registry whenever a file
# is chosen in it, for any program: the folder it was chosen in, by the
# program's name, and the shell's settings key, which it makes empty. The
# program cannot keep the dialog from it.
FILE_DIALOG_KEYS = {
    ("user.reg", r"[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\LastVisitedMRU]"),
    ("user.reg", r"[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced]"),
}


def registry_changes(before, after):
    """Each key added, removed or changed, as lines to show; the file
    dialog's keys apart."""
    changes = []
    for name, keys in before.items():
        for key in sorted(set(keys) | set(after[name])):
            if (name, key) in FILE_DIALOG_KEYS or keys.get(key) == after[name].get(key):
                continue
            changes.append(f"{name} {key}")
            changes += [f"  - {line}" for line in keys.get(key, ["(no such key)"])]
            changes += [f"  + {line}" for line in after[name].get(key, ["(no such key)"])]
    return changes


def expect_left_as_before(before, after):
    """The prefix's registry and user folders as they were."""
    (registry_before, files_before), (registry_after, files_after) = before, after
    changes = registry_changes(registry_before, registry_after)
    expect(not changes, "the registry changed:\n" + "\n".join(changes[:80]))
    expect(files_before == files_after,
           f"the user folders changed: added {sorted(set(files_after) - set(files_before))}, "
           f"removed {sorted(set(files_before) - set(files_after))}")


def missing_inputs(options):
    missing = [f"{tool} on PATH" for tool in missing_tools()]
    missing += [path for path in (options.wine, os.path.join(os.path.dirname(options.wine), "wineserver"),
                                  options.player, options.standin, options.probe) if not os.path.isfile(path)]
    return missing


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wine", required=True, help="wine64")
    parser.add_argument("--player", required=True, help="the built tarvex-player.exe")
    parser.add_argument("--standin", required=True, help="the stand-in Kestrix.dll")
    parser.add_argument("--probe", required=True, help="the built windowprobe.exe")
    parser.add_argument("--output", required=True, help="where each journey leaves its logs and screenshots")
    parser.add_argument("journeys", nargs="*", help="names of the journeys to run (default: all)")
    options = parser.parse_args()
    options.output = os.path.abspath(options.output)
    # A test runner that gives up sends SIGTERM: end as on any failure, so
    # that what was started is stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("FAIL: stopped from outside"))

    missing = missing_inputs(options)
    if missing:
        print(f"FAIL: the Windows end-to-end tests need {', '.join(missing)}; scripts/install-deps installs the "
              "tools, building build-win64 makes the programs")
        return 1
    chosen = [journey for journey in JOURNEYS if not options.journeys or journey.__name__ in options.journeys]
    unknown = set(options.journeys) - {journey.__name__ for journey in JOURNEYS}
    if unknown or not chosen:
        print(f"FAIL: no such journey: {', '.join(sorted(unknown))}")
        return 1

    shutil.rmtree(options.output, ignore_errors=True)
    shared = os.path.join(options.output, "desktop")
    os.makedirs(shared)
    options.program_dir = place_program(options.player, options.standin, os.path.join(options.output, "program"))
    started = time.monotonic()
    try:
        with WineDesktop(shared) as desktop, WinePrefix(options.wine, desktop.env) as prefix:
            prefix.settle(options.probe)
            desktop.probe = lambda title: prefix.probe(options.probe, title)
            print(f"NOTE the Wine prefix was made in {time.monotonic() - started:.1f} s", flush=True)
            before = prefix.registry(), prefix.user_files()
            passed = [run_step(journey.__name__, lambda directory, journey=journey:
                               journey(Run(desktop, directory, options, prefix)), options) for journey in chosen]

            def left_as_before(_):
                prefix.wait_idle()
                expect_left_as_before(before, (prefix.registry(), prefix.user_files()))
            passed.append(run_step("nothing_is_left_in_the_registry_or_the_user_folders", left_as_before, options))
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"FAIL: the desktop or the Wine prefix could not be made: {failure}")
        return 1
    print(f"{passed.count(True)} of {len(passed)} checks passed in {time.monotonic() - started:.0f} s")
    return 0 if all(passed) else 1


if __name__ == "__main__":
    sys.exit(main())
