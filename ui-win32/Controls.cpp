#include "Controls.h"

#include "text/Utf16.h"

#include <commctrl.h>

#include <stdexcept>

HWND MakeControl(HWND parent, const wchar_t *windowClass, std::string_view text, DWORD style, DWORD exStyle, int id)
{
    HWND control = CreateWindowExW(exStyle, windowClass, WideText(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0,
                                   0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (!control)
        throw std::runtime_error("Windows could not make a control of the window (error "
                                 + std::to_string(GetLastError()) + ").");
    return control;
}

void SetText(HWND window, std::string_view utf8) { SetWindowTextW(window, WideText(utf8).c_str()); }

std::string TextOf(HWND window)
{
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Utf8Text(text);
}

void AppendLine(HWND edit, std::string_view line)
{
    const int end = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, end, end);
    const std::wstring added = L"\r\n" + WideText(line);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
}

namespace {

bool IsTabOrEscape(const MSG *message)
{
    return message && (message->message == WM_KEYDOWN || message->message == WM_CHAR)
        && (message->wParam == VK_TAB || message->wParam == VK_ESCAPE);
}

LRESULT CALLBACK TabAndEscapeProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    switch (message) {
    case WM_GETDLGCODE: {
        // Told that it does not want these keys, the dialog manager moves
        // the focus on Tab, and on Escape asks for a cancel button there is none of.
        // Without DLGC_HASSETSEL, tabbing in leaves the caret where it was and
        // selects nothing, so the next key cannot replace the whole text.
        LRESULT code = DefSubclassProc(edit, message, wParam, lParam) & ~DLGC_HASSETSEL;
        if (IsTabOrEscape(reinterpret_cast<const MSG *>(lParam)))
            code &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE | DLGC_WANTCHARS);
        return code;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(edit, TabAndEscapeProcedure, 0);
        break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

}

void PassTabAndEscapeOn(HWND edit) { SetWindowSubclass(edit, TabAndEscapeProcedure, 0, 0); }
