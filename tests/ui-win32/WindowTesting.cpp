/*
 * Drives the program's Win32 windows from tests by sending and posting messages, then reads their
 * state back. A modal dialog is answered through one pending action in a file-scope pointer. A
 * thread timer that fires inside the modal loop polls for the dialog and runs the action. A second
 * WhenModalShows before the first has run replaces it. Keys are posted to the focused window and
 * dispatched by Pump. Readers return window, list and edit texts as UTF-8. ScratchFiles owns a
 * temporary folder for its lifetime.
 */
#include "WindowTesting.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

struct PendingAction {
    std::function<HWND()> find;
    std::function<void(HWND)> action;
    // 500 lookups at the 20 ms timer period make the ten-second limit: each failed lookup
    // decrements first, so the 500th reaches 0 and fails the test.
    int triesLeft = 500;
};
std::unique_ptr<PendingAction> pending;

// The timer has no window, so it fires in any message loop of this thread, including the modal
// one. The timer is killed once the window is found or the tries run out.
void CALLBACK TryPendingAction(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (!pending) {
        KillTimer(nullptr, timer);
        return;
    }
    HWND found = pending->find();
    if (!found && --pending->triesLeft > 0)
        return;
    KillTimer(nullptr, timer);
    // The action is moved out before it runs. An action that calls WhenModalShows again then
    // installs a fresh entry instead of destroying the lambda that is still running.
    const std::unique_ptr<PendingAction> now = std::move(pending);
    if (!found) {
        FAIL_CHECK("the expected modal window was not shown");
        return;
    }
    now->action(found);
}

struct ClassSearch {
    const wchar_t *windowClass;
    HWND found = nullptr;
};

// Stops the enumeration at the first visible match by returning FALSE. A class name longer than 63
// characters is cut short and never matches.
BOOL CALLBACK MatchClass(HWND window, LPARAM search)
{
    auto *wanted = reinterpret_cast<ClassSearch *>(search);
    wchar_t name[64];
    if (IsWindowVisible(window) && GetClassNameW(window, name, 64) && lstrcmpW(name, wanted->windowClass) == 0) {
        wanted->found = window;
        return FALSE;
    }
    return TRUE;
}

// The name box of the file dialog: the combo box of the Explorer-style
// dialog, or the edit of the older one.
HWND FileNameBox(HWND dialog)
{
    // The first id present wins. A dialog with neither gives null, which AnswerFileDialog accepts
    // only when cancelling.
    for (const int id : {0x47C /* cmb13 */, 0x480 /* edt1 */})
        if (HWND box = GetDlgItem(dialog, id))
            return box;
    return nullptr;
}

}

void WhenModalShows(std::function<HWND()> find, std::function<void(HWND)> action)
{
    pending = std::make_unique<PendingAction>(PendingAction{std::move(find), std::move(action)});
    // The timer id is not kept, because the callback receives it and kills that timer itself.
    SetTimer(nullptr, 0, 20, TryPendingAction);
}

HWND ShownWindowOfClass(const wchar_t *windowClass)
{
    ClassSearch search{windowClass};
    EnumThreadWindows(GetCurrentThreadId(), MatchClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void AnswerDeviceSelection(int row)
{
    WhenModalShows([] { return ShownWindowOfClass(L"TDetectForm"); }, [row](HWND dialog) {
        if (row < 0) {
            PostMessageW(dialog, WM_CLOSE, 0, 0);
            return;
        }
        HWND list = FindWindowExW(dialog, nullptr, WC_LISTBOXW, nullptr);
        SendMessageW(list, LB_SETCURSEL, row, 0);
        // The Go button is searched for in the dialog's first child window, not in the dialog
        // itself.
        HWND panel = GetWindow(dialog, GW_CHILD);
        SendMessageW(FindWindowExW(panel, nullptr, WC_BUTTONW, L"Go"), BM_CLICK, 0, 0);
    });
}

void AnswerFileDialog(const std::wstring &name, FileDialogView *seen)
{
    WhenModalShows([] { return ShownWindowOfClass(L"#32770"); }, [name, seen](HWND dialog) {
        HWND nameBox = FileNameBox(dialog);
        if (seen) {
            wchar_t folder[MAX_PATH * 4] = L"";
            // The folder and name are read before anything is typed, so `seen` holds what the
            // dialog showed on opening. The buffer size is given in characters.
            SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH * 4, reinterpret_cast<LPARAM>(folder));
            seen->folder = folder;
            wchar_t shown[MAX_PATH * 4] = L"";
            if (nameBox)
                GetWindowTextW(nameBox, shown, MAX_PATH * 4);
            seen->name = shown;
        }
        if (name.empty()) {
            // Posted rather than sent, so the dialog closes after the timer callback has returned.
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
        REQUIRE_MESSAGE(nameBox, "the file dialog has no name box");
        SetWindowTextW(nameBox, name.c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
}

void PressKey(WPARAM key, bool shift)
{
    // The keyboard state is this thread's. Shift is set there for as long as Pump dispatches the
    // keys, then restored to what it was.
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE shiftWas = keys[VK_SHIFT];
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    HWND target = GetFocus();
    PostMessageW(target, WM_KEYDOWN, key, 1);
    // The lParam has repeat count 1, plus bit 30 (key was down) and bit 31 (key released).
    PostMessageW(target, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
    Pump();
    keys[VK_SHIFT] = shiftWas;
    SetKeyboardState(keys);
}

void TabRound(const std::vector<HWND> &order)
{
    // `order` must not be empty.
    SetFocus(order.front());
    for (size_t step = 1; step < order.size(); ++step) {
        CAPTURE(step);
        PressKey(VK_TAB);
        CHECK(GetFocus() == order[step]);
    }
    // The loop runs from size-2 down to 0. For three controls, Tab checks steps 1 and 2, and
    // Shift+Tab checks 1 and then 0.
    for (size_t step = order.size() - 1; step-- > 0;) {
        CAPTURE(step);
        PressKey(VK_TAB, true);
        CHECK(GetFocus() == order[step]);
    }
}

void CheckTabIntoMemoSelectsNothing(HWND before, HWND memo)
{
    const std::string text = TextOfWindow(memo);
    SetFocus(before);
    PressKey(VK_TAB);
    REQUIRE(GetFocus() == memo);
    DWORD start = 0, end = 0;
    SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    CHECK(start == end);
    PressKey('X');
    std::string typed = TextOfWindow(memo);
    REQUIRE(typed.size() == text.size() + 1);
    // With the selection empty, `start` is the caret. Removing the one typed character there must
    // give back the original text.
    CHECK(typed[start] == 'x');
    typed.erase(start, 1);
    CHECK(typed == text);
}

void CheckFocusKeptAcrossActivation(HWND form, HWND control)
{
    SetActiveWindow(form);
    SetFocus(control);
    Pump();
    REQUIRE(GetFocus() == control);
    // Another window of the program, as an error box or the file dialog is.
    const HWND other = CreateWindowExW(0, WC_EDITW, L"another window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200,
                                       100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    REQUIRE(other);
    SetActiveWindow(other);
    Pump();
    CHECK(GetActiveWindow() == other);
    SetActiveWindow(form);
    Pump();
    CHECK(GetActiveWindow() == form);
    CHECK(GetFocus() == control);
    DestroyWindow(other);
}

namespace {
bool loopTimedOut = false;

void CALLBACK EndTheLoopLate(HWND, UINT, UINT_PTR, DWORD)
{
    loopTimedOut = true;
    // Ending the application makes RunMessageLoop return, so a stuck loop cannot hang the test.
    TerminateApplication();
}
}

bool EventLoopEnds(std::chrono::milliseconds limit)
{
    loopTimedOut = false;
    const UINT_PTR watchdog = SetTimer(nullptr, 0, static_cast<UINT>(limit.count()), EndTheLoopLate);
    RunMessageLoop();
    KillTimer(nullptr, watchdog);
    // Returns true only when the loop ended before the watchdog fired.
    return !loopTimedOut;
}

std::string TextOfWindow(HWND window)
{
    // One extra unit leaves room for the terminator. The string is then cut to the count that was
    // actually copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Utf8Text(text);
}

std::vector<std::string> ListRows(HWND list)
{
    std::vector<std::string> rows;
    const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, row, 0)) + 1, L'\0');
        // LB_GETTEXT returns the length without the terminator.
        text.resize(static_cast<size_t>(SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()))));
        rows.push_back(Utf8Text(text));
    }
    return rows;
}

std::vector<std::string> EditLines(HWND edit)
{
    const std::string text = TextOfWindow(edit);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // The text after the last CR LF is always added. "a\r\nb\r\n" gives "a", "b", "", and empty
    // text gives one empty line.
    lines.push_back(text.substr(start));
    return lines;
}

RECT PlaceInParent(HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    // Both corners are mapped from screen coordinates to the parent's client coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

RECT Expected(Place place, UINT dpi)
{
    const int left = Scaled(place.x, dpi), top = Scaled(place.y, dpi);
    // Width and height are scaled on their own and added to the scaled corner.
    return {left, top, left + Scaled(place.width, dpi), top + Scaled(place.height, dpi)};
}

std::string Describe(const RECT &rect)
{
    // Formats as "left,top widthxheight", for example "10,20 75x23".
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left)
        + "x" + std::to_string(rect.bottom - rect.top);
}

ScratchFiles::ScratchFiles()
{
    // The process id plus a running counter give each object in a run its own folder.
    static int counter = 0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path()
        / (L"tarvex-window-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
    std::filesystem::create_directories(folder);
    // The canonical path is kept as a full path without relative parts, so later Path results use
    // it directly.
    folder_ = std::filesystem::canonical(folder).wstring();
}

ScratchFiles::~ScratchFiles()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(folder_, ignored);
}

std::wstring ScratchFiles::Write(const std::wstring &name, const std::string &content) const
{
    const std::wstring path = Path(name);
    // Binary mode writes the bytes unchanged, with no CR LF translation.
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return path;
}
