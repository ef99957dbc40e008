#include "DetectUnit.h"

#include "Controls.h"
#include "FormWindow.h"
#include "MessagePump.h"
#include "text/Utf16.h"
#include "ui-shared/WindowTexts.h"
#include "windowbase-win32/ErrorBox.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

using namespace DetectLayout;

constexpr const wchar_t *ClassName = L"TDetectForm";
constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// Its own button on the taskbar, though its owner is not shown yet.
constexpr DWORD FormExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

// Control IDs. Neither button is the dialog's default or cancel button, so
// none may have the IDs (IDOK, IDCANCEL) that Return and Escape send.
enum : int { GoButtonId = 101, DetectButtonId = 102, DeviceListId = 103, StatusMemoId = 104 };

void SystemBeep() { MessageBeep(MB_OK); }

}

void RegisterDetectFormClass() { RegisterFormClass(ClassName, FormProcedure<TDetectForm>); }

TDetectForm::TDetectForm(HWND owner) : owner_(owner)
{
    RegisterDetectFormClass();
    CreateWindowExW(FormExStyle, ClassName, WideText(WindowTexts::DetectCaption).c_str(), FormStyle, CW_USEDEFAULT,
                    CW_USEDEFAULT, ClientWidth, ClientHeight, owner, nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd)
        throw std::runtime_error("Windows could not make the device selection (error " + std::to_string(GetLastError())
                                 + ").");
    CreateControls();
    PlaceAtDpi(WindowDpi(hwnd));
    CentreOnScreen();
    FormCreate();
}

TDetectForm::~TDetectForm()
{
    if (hwnd)
        DestroyWindow(hwnd);
}

void TDetectForm::CreateControls()
{
    Panel1 = MakePanel(hwnd);
    GoButton = MakeControl(Panel1, WC_BUTTONW, WindowTexts::GoButtonCaption, WS_TABSTOP | BS_PUSHBUTTON, 0, GoButtonId);
    DetectButton =
        MakeControl(Panel1, WC_BUTTONW, WindowTexts::RedetectCaption, WS_TABSTOP | BS_PUSHBUTTON, 0, DetectButtonId);
    // One row at a time; without LBS_NOTIFY a double click tells nothing.
    DeviceList = MakeControl(hwnd, WC_LISTBOXW, "",
                             WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS,
                             WS_EX_CLIENTEDGE, DeviceListId);
    StatusMemo = MakeControl(hwnd, WC_EDITW, "", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                             WS_EX_CLIENTEDGE, StatusMemoId);
    PassTabAndEscapeOn(StatusMemo);
}

void TDetectForm::PlaceAtDpi(UINT dpi)
{
    dpi_ = dpi;
    font_.ApplyTo(hwnd, dpi);
    PlaceControl(GoButton, DetectLayout::GoButton, dpi);
    PlaceControl(DetectButton, DetectLayout::DetectButton, dpi);
    FitRowsToFont();
    ArrangeControls();
}

// Rows are as high as drawn, and higher only where the font would be cut
// off; rows wider than the list can be scrolled to.
void TDetectForm::FitRowsToFont()
{
    const int height = std::max(Scaled(RowHeight, dpi_), font_.LineHeight(DeviceList));
    SendMessageW(DeviceList, LB_SETITEMHEIGHT, 0, height);
    HDC dc = GetDC(DeviceList);
    HGDIOBJ old = SelectObject(dc, font_.Handle());
    int widest = 0;
    const int rows = static_cast<int>(SendMessageW(DeviceList, LB_GETCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        wchar_t text[64];
        const LRESULT length = SendMessageW(DeviceList, LB_GETTEXTLEN, row, 0);
        if (length <= 0 || length >= 64)
            continue;
        SendMessageW(DeviceList, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
        SIZE size{};
        GetTextExtentPoint32W(dc, text, static_cast<int>(length), &size);
        widest = std::max(widest, static_cast<int>(size.cx) + Scaled(4, dpi_));
    }
    SelectObject(dc, old);
    ReleaseDC(DeviceList, dc);
    SendMessageW(DeviceList, LB_SETHORIZONTALEXTENT, widest, 0);
}

// The memo takes the bottom edge at full width, the panel the right edge
// above it, and the list everything that is left.
void TDetectForm::ArrangeControls()
{
    RECT client{};
    GetClientRect(hwnd, &client);
    const Arrangement areas = Arrange(client.right, client.bottom, Scaled(PanelWidth, dpi_), Scaled(MemoHeight, dpi_));
    auto put = [](HWND control, Place place) { MoveWindow(control, place.x, place.y, place.width, place.height, TRUE); };
    put(Panel1, areas.panel);
    put(DeviceList, areas.list);
    put(StatusMemo, areas.memo);
}

void TDetectForm::CentreOnScreen()
{
    const SIZE outer = OuterSize(Scaled(ClientWidth, dpi_), Scaled(ClientHeight, dpi_), FormStyle, FormExStyle, dpi_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner_ ? owner_ : hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT &area = monitor.rcWork;
    const int left = area.left + (area.right - area.left - outer.cx) / 2;
    const int top = area.top + (area.bottom - area.top - outer.cy) / 2;
    SetWindowPos(hwnd, nullptr, left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // Moved onto another monitor, the window may have another DPI now.
    if (const UINT dpi = WindowDpi(hwnd); dpi != dpi_) {
        PlaceAtDpi(dpi);
        CentreOnScreen();
    }
}

int TDetectForm::ShowModal()
{
    ModalResult = mrNone;
    const bool ownerWasEnabled = owner_ && !EnableWindow(owner_, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    MSG message;
    while (ModalResult == mrNone) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // The program is ending: the event loop gets the request too.
            if (got == 0)
                PostQuitMessage(static_cast<int>(message.wParam));
            ModalResult = mrCancel;
            break;
        }
        DispatchOne(message);
    }
    if (ownerWasEnabled)
        EnableWindow(owner_, TRUE);
    ShowWindow(hwnd, SW_HIDE);
    return ModalResult;
}

void TDetectForm::FormCreate()
{
    RunHandler(hwnd, [this] {
        // Clicked in code, as the person's Redetect would be, but without
        // taking the focus, which is Go's when the dialog first shows.
        DetectButtonClick();
        SendMessageW(DeviceList, LB_SETCURSEL, 0, 0);
    });
}

void TDetectForm::DetectButtonClick()
{
    RunHandler(hwnd, [this] {
        SendMessageW(DeviceList, LB_RESETCONTENT, 0, 0);
        const std::string_view message = DetectInto([this](const std::string &row) {
            SendMessageW(DeviceList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideText(row).c_str()));
        });
        SetText(StatusMemo, message);
        FitRowsToFont();
    });
}

void TDetectForm::GoButtonClick()
{
    RunHandler(hwnd, [this] {
        const int selected = static_cast<int>(SendMessageW(DeviceList, LB_GETCURSEL, 0, 0));  // LB_ERR (-1): none
        if (const int chosen = ChoosableIndex(selected); chosen >= 0) {
            SelectedIndex = chosen;
            ModalResult = mrOK;
            return;
        }
        Beep(SystemBeep);
    });
}

bool TDetectForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == GoButtonId)
            GoButtonClick();
        else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == DetectButtonId)
            DetectButtonClick();
        // IDOK and IDCANCEL, from Return and Escape, end nothing: one stray
        // key press would otherwise end the program.
        return true;
    case WM_CLOSE:
        ModalResult = mrCancel;
        return true;
    case WM_SIZE:
        ArrangeControls();
        return true;
    case WM_DPICHANGED:
        PlaceAtDpi(HIWORD(wParam));
        TakeSuggestedPlace(hwnd, lParam);
        return true;
    case WM_ACTIVATE:
        KeepFocusAcrossActivation(hwnd, wParam, focus_);
        result = 0;
        return true;
    }
    return false;
}
