// One window, one object: a form's window procedure finds its object
// through GWLP_USERDATA and hands it each message. A form class provides
//   bool OnMessage(UINT message, WPARAM, LPARAM, LRESULT &result)
// which returns false for what the system's default handling is to do.
#pragma once

#include "windowbase-win32/ErrorBox.h"

#include <windows.h>

template <typename Form>
LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *form = static_cast<Form *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        form->hwnd = window;
    }
    auto *form = reinterpret_cast<Form *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    LRESULT result = 0;
    bool handled = false;
    if (form)
        RunHandler(window, [&] { handled = form->OnMessage(message, wParam, lParam, result); });
    if (message == WM_NCDESTROY && form) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->hwnd = nullptr;
    }
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

// Registers a form's window class under its own name (TForm1, TDetectForm),
// by which automation tools find its windows; once per process.
void RegisterFormClass(const wchar_t *name, WNDPROC procedure);

// As a dialog does on WM_ACTIVATE: the focus is kept in `focus` while
// another window is active, and given to the first control the first time.
void KeepFocusAcrossActivation(HWND form, WPARAM activation, HWND &focus);

// On WM_DPICHANGED, once the controls are placed for the new DPI: the
// window takes the place and size Windows suggests for it.
void TakeSuggestedPlace(HWND form, LPARAM suggestedRect);

// A panel: a plain child window that hands its controls' notifications to
// its parent, so the form handles its buttons as its own.
HWND MakePanel(HWND parent);
