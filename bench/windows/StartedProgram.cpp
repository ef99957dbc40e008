#include "StartedProgram.h"

#include "text/Utf16.h"
#include "ui-shared/WindowTexts.h"
#include "ui-win32/MessagePump.h"

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

constexpr ULONGLONG AnswerPatienceMs = 30'000;

// The one answer a dialog is awaited for: tried on each tick of a thread
// timer until it says it was given.
struct PendingAnswer {
    std::function<bool()> answer;
    const char *dialog = "";
    ULONGLONG deadline = 0;
    UINT_PTR timer = 0;
} pending;

void CALLBACK TryAnswer(HWND, UINT, UINT_PTR, DWORD)
{
    if (!pending.answer)
        return;
    if (pending.answer()) {
        KillTimer(nullptr, pending.timer);
        pending = {};
    } else if (GetTickCount64() > pending.deadline) {
        // Nothing can be thrown through the dialog's loop, and without the
        // answer it would wait for ever.
        std::fprintf(stderr, "engine_rate_bench: %s did not show within %llu s\n", pending.dialog,
                     AnswerPatienceMs / 1000);
        std::fflush(stderr);
        ExitProcess(1);
    }
}

void AnswerWhenShown(const char *dialog, std::function<bool()> answer)
{
    pending = {std::move(answer), dialog, GetTickCount64() + AnswerPatienceMs, 0};
    pending.timer = SetTimer(nullptr, 0, 20, TryAnswer);
    if (!pending.timer)
        throw std::runtime_error("cannot set a timer to answer " + std::string(dialog));
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window)
{
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A search among windows by EnumThreadWindows or EnumChildWindows, which
// take functions of the system's calling convention, not lambdas.
struct WindowSearch {
    const std::wstring &wanted;  // the class name, or the button's caption
    HWND found = nullptr;
};

BOOL CALLBACK TakeIfShownOfClass(HWND window, LPARAM to)
{
    auto &search = *reinterpret_cast<WindowSearch *>(to);
    if (IsWindowVisible(window) && ClassOf(window) == search.wanted)
        search.found = window;
    return search.found == nullptr;
}

BOOL CALLBACK TakeIfButtonCaptioned(HWND window, LPARAM to)
{
    auto &search = *reinterpret_cast<WindowSearch *>(to);
    if (CompareStringOrdinal(ClassOf(window).c_str(), -1, WC_BUTTONW, -1, TRUE) == CSTR_EQUAL
        && TextOf(window) == search.wanted)
        search.found = window;
    return search.found == nullptr;
}

// The shown top-level window of this thread whose class is `className`.
HWND ShownWindow(const std::wstring &className)
{
    WindowSearch search{className};
    EnumThreadWindows(GetCurrentThreadId(), TakeIfShownOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The button captioned `caption` anywhere inside `window`.
HWND ButtonCaptioned(HWND window, const std::wstring &caption)
{
    WindowSearch search{caption};
    EnumChildWindows(window, TakeIfButtonCaptioned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Go on the row the dialog selects first, the first board.
bool ClickGoInDeviceSelection()
{
    HWND dialog = ShownWindow(L"TDetectForm");
    HWND go = dialog ? ButtonCaptioned(dialog, WideText(WindowTexts::GoButtonCaption)) : nullptr;
    if (!go)
        return false;
    SendMessageW(go, BM_CLICK, 0, 0);
    return true;
}

// The path typed into the name box (a combo box, or an edit in the older
// layout) and Open clicked.
bool OpenInFileDialog(const std::wstring &path)
{
    HWND dialog = ShownWindow(L"#32770");
    if (!dialog)
        return false;
    HWND name = GetDlgItem(dialog, cmb13);
    if (!name)
        name = GetDlgItem(dialog, edt1);
    HWND open = GetDlgItem(dialog, IDOK);
    if (!name || !open)
        return false;
    SetWindowTextW(name, path.c_str());
    SendMessageW(open, BM_CLICK, 0, 0);
    return true;
}

}  // namespace

void LetWindowsSettle()
{
    const ULONGLONG end = GetTickCount64() + 300;
    while (GetTickCount64() < end)
        DispatchWaitingMessages();
}

ProgramWindows StartProgramAsAPerson(const std::string &dataFile)
{
    AnswerWhenShown("the device selection", ClickGoInDeviceSelection);
    ProgramWindows program = StartProgram();
    if (!program.mainWindow || !program.mainWindow->DeviceChosen())
        throw std::runtime_error("the device selection did not choose the first board");

    AnswerWhenShown("the file dialog", [path = WideText(dataFile)] { return OpenInFileDialog(path); });
    SendMessageW(program.mainWindow->fopenBTN, BM_CLICK, 0, 0);
    if (!IsWindowEnabled(program.mainWindow->goBTN))
        throw std::runtime_error("the file dialog did not choose " + dataFile);
    LetWindowsSettle();
    return program;
}
