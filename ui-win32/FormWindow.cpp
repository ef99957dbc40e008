/*
 * Registers the forms' window classes with the program icon, arrow cursor and button-face
 * background, and makes panel children whose class is registered on first use. A panel sends its
 * controls' WM_COMMAND and WM_NOTIFY on to its parent, so a form's OnMessage sees its buttons'
 * clicks. The two helpers serve a form's WM_ACTIVATE and WM_DPICHANGED handling.
 */
#include "FormWindow.h"

#include "resource.h"

#include <stdexcept>
#include <string>

namespace {

HINSTANCE ProgramInstance() { return GetModuleHandleW(nullptr); }

// SendMessageW rather than a post, so the parent's answer is returned to the control that
// notified.
LRESULT CALLBACK PanelProcedure(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
        return SendMessageW(GetParent(panel), message, wParam, lParam);
    }
    return DefWindowProcW(panel, message, wParam, lParam);
}

constexpr const wchar_t *PanelClass = L"TPanel";

}

void RegisterFormClass(const wchar_t *name, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    // A class already registered under this name is kept as it is, so every form constructor can
    // call this, and the procedure of the first registration stays in force.
    if (GetClassInfoExW(ProgramInstance(), name, &windowClass))
        return;
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ProgramInstance();
    windowClass.hIcon = LoadIconW(ProgramInstance(), MAKEINTRESOURCEW(IDI_PROGRAM));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // System colour brushes are given as the colour index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    if (!RegisterClassExW(&windowClass))
        throw std::runtime_error("Windows could not register the window class (error " + std::to_string(GetLastError())
                                 + ").");
}

HWND MakePanel(HWND parent)
{
    WNDCLASSEXW windowClass{};
    if (!GetClassInfoExW(ProgramInstance(), PanelClass, &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = PanelProcedure;
        windowClass.hInstance = ProgramInstance();
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = PanelClass;
        // Its result is not checked here; a class that is still missing makes CreateWindowExW
        // below fail, which throws.
        RegisterClassExW(&windowClass);
    }
    // A control parent: the dialog manager's Tab goes into its buttons.
    HWND panel = CreateWindowExW(WS_EX_CONTROLPARENT, PanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                 parent, nullptr, ProgramInstance(), nullptr);
    if (!panel)
        throw std::runtime_error("Windows could not make a panel of the window (error " + std::to_string(GetLastError())
                                 + ").");
    return panel;
}

void KeepFocusAcrossActivation(HWND form, WPARAM activation, HWND &focus)
{
    // On losing activation, the control that has the focus is remembered for the next activation.
    if (LOWORD(activation) == WA_INACTIVE) {
        focus = GetFocus();
        return;
    }
    // The remembered control is used only while it is still inside this form; otherwise, and the
    // first time, the focus goes to the form's first tab stop.
    HWND target = focus && IsChild(form, focus) ? focus : GetNextDlgTabItem(form, nullptr, FALSE);
    if (target)
        SetFocus(target);
}

void TakeSuggestedPlace(HWND form, LPARAM suggestedRect)
{
    // On WM_DPICHANGED, lParam points to the rectangle Windows suggests, in screen coordinates;
    // width and height are taken from its corners.
    const auto *suggested = reinterpret_cast<const RECT *>(suggestedRect);
    SetWindowPos(form, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
}
