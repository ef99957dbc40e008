// A console program run under Wine beside tarvex-player.exe to tell the
// journeys what the X server cannot: the Windows class of a top-level
// window, its client size, and the texts of its controls (a message box's
// message is a static control's text).
//
//     windowprobe TITLE
//
// For each shown top-level window whose title is exactly TITLE, one record
// "window<TAB>class<TAB>width<TAB>height<TAB>title", then one record
// "control<TAB>class<TAB>text" per control below it, and "focus<TAB>class
// <TAB>text" for the control that has its thread's keyboard focus, if it is
// one of them; each record ended by a NUL, in UTF-8 on standard output. Exits with 0 when it found a window, 1
// when none, 2 on wrong use.
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Another process's window answers WM_GETTEXT through the system; a hung
// program must not hang the probe.
constexpr UINT AnswerTimeoutMs = 2000;

std::string Utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring TextOf(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, AnswerTimeoutMs, &length))
        return L"<no answer>";
    std::vector<wchar_t> text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        AnswerTimeoutMs, &copied);
    return std::wstring(text.data(), copied);
}

std::string output;

void Record(const std::wstring &fields) { output += Utf8(fields) + '\0'; }

BOOL CALLBACK RecordControl(HWND control, LPARAM)
{
    Record(L"control\t" + ClassOf(control) + L"\t" + TextOf(control));
    return TRUE;
}

struct Search {
    std::wstring title;
    int found = 0;
};

BOOL CALLBACK RecordIfTitled(HWND window, LPARAM searchAddress)
{
    auto &search = *reinterpret_cast<Search *>(searchAddress);
    if (!IsWindowVisible(window) || TextOf(window) != search.title)
        return TRUE;
    ++search.found;
    RECT client{};
    GetClientRect(window, &client);
    Record(L"window\t" + ClassOf(window) + L"\t" + std::to_wstring(client.right) + L"\t"
           + std::to_wstring(client.bottom) + L"\t" + search.title);
    EnumChildWindows(window, RecordControl, 0);
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) && thread.hwndFocus
        && IsChild(window, thread.hwndFocus))
        Record(L"focus\t" + ClassOf(thread.hwndFocus) + L"\t" + TextOf(thread.hwndFocus));
    return TRUE;
}

}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    // Sizes in the screen's pixels, whatever DPI the prefix gives.
    SetProcessDPIAware();
    Search search{argv[1]};
    EnumWindows(RecordIfTitled, reinterpret_cast<LPARAM>(&search));
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), output.data(), static_cast<DWORD>(output.size()), &written, nullptr);
    return search.found ? 0 : 1;
}
