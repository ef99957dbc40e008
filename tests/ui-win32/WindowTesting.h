// Driving the Win32 windows from a test, by message, as Wine's own control
// tests do: the modal runs answered from a thread timer that fires inside
// them, keys posted to the control with the focus and dispatched through
// the program's own pump, texts read back in UTF-8.
#pragma once

#include "playback/Playback.h"
#include "text/Utf16.h"
#include "ui-win32/MessagePump.h"
#include "windowbase-win32/Dpi.h"
#include "windowbase-win32/ErrorBox.h"

#include <doctest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <commctrl.h>
#include <windows.h>

// Lists of texts (rows, lines, calls) shown whole when a check fails.
namespace doctest {
template <>
struct StringMaker<std::vector<std::string>> {
    static String convert(const std::vector<std::string> &texts)
    {
        std::string shown = "{";
        for (const std::string &text : texts)
            shown += (shown.size() > 1 ? ", \"" : "\"") + text + "\"";
        return (shown + "}").c_str();
    }
};
}

// The messages the program would show in error boxes, collected instead.
class CollectedErrors {
public:
    std::vector<std::string> messages;

private:
    const ScopedErrorReporter reporter_{[this](HWND, const std::string &message) { messages.push_back(message); }};
};

// Runs `action` once a modal loop of this thread has started and the window
// it waits for, found by `find`, exists; tried again every 20 ms for up to
// ten seconds, then the test fails.
void WhenModalShows(std::function<HWND()> find, std::function<void(HWND)> action);

// The shown top-level window of this thread with the window class `windowClass`.
HWND ShownWindowOfClass(const wchar_t *windowClass);

// The device selection answered from inside its modal run: `row` selected
// and Go pressed; -1 closes it.
void AnswerDeviceSelection(int row);

// The open-file dialog answered from inside its modal run: `name` typed into
// its name box and confirmed; an empty name cancels. `seen`, when given,
// receives what the dialog showed as it opened: its folder and its name box.
struct FileDialogView {
    std::wstring folder;
    std::wstring name;
};
void AnswerFileDialog(const std::wstring &name, FileDialogView *seen = nullptr);

// Presses a key at the control with the focus, through the program's pump
// (so the dialog manager sees it), with Shift held where asked.
void PressKey(WPARAM key, bool shift = false);

// With the focus on the first of `order`, presses Tab once for each further
// control, checking the focus reaches each in turn, then Shift+Tab all the
// way back.
void TabRound(const std::vector<HWND> &order);

// Tab pressed on `before` takes the focus into `memo` with nothing selected,
// and a letter typed then goes in at the caret, the memo's text kept.
void CheckTabIntoMemoSelectsNothing(HWND before, HWND memo);

// With the focus on `control` of the active `form`, another window is
// activated and then `form` again: the focus is back on `control`.
void CheckFocusKeptAcrossActivation(HWND form, HWND control);

// Dispatches what is waiting, as the engine's pump does.
inline void Pump() { DispatchWaitingMessages(); }

// Runs the event loop until the program ends it; false when it did not
// end within `limit`.
bool EventLoopEnds(std::chrono::milliseconds limit = std::chrono::seconds(5));

std::string TextOfWindow(HWND window);
std::vector<std::string> ListRows(HWND list);
// An edit control's lines, split at its CR LF ends (not where words wrap).
std::vector<std::string> EditLines(HWND edit);

// A control's place relative to its parent's client area.
RECT PlaceInParent(HWND control);
RECT Expected(Place place, UINT dpi);
std::string Describe(const RECT &rect);

// Data files in a scratch folder of the test's own.
class ScratchFiles {
public:
    ScratchFiles();
    ~ScratchFiles();
    ScratchFiles(const ScratchFiles &) = delete;
    ScratchFiles &operator=(const ScratchFiles &) = delete;

    std::wstring Write(const std::wstring &name, const std::string &content) const;
    std::wstring Path(const std::wstring &name) const { return folder_ + L"\\" + name; }
    const std::wstring &Folder() const { return folder_; }

private:
    std::wstring folder_;
};

// The globals as a test starts: no file chosen, no stop asked for.
inline void ResetProgramState()
{
    DataFileName.clear();
    DeviceIndex = 0;
    StopRequested = false;
}
