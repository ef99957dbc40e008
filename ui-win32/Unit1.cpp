/*
 * The main window's class is registered and its window made hidden by the constructor;
 * FormProcedure<TForm1> routes each message to OnMessage, which calls the click, slider and close
 * handlers, each wrapped in RunHandler. The constructor then makes the controls, places them at
 * the window's DPI and calls FormCreate, which moves the window to its scaled place and runs the
 * device selection modally. Go stays disabled until a file is chosen. Without a chosen board,
 * deviceChosen_ stays false and the program is asked to end.
 */
#include "Unit1.h"

#include "Controls.h"
#include "DetectUnit.h"
#include "FormWindow.h"
#include "MessagePump.h"
#include "playback/ClockRate.h"
#include "playback/Playback.h"
#include "text/Utf16.h"
#include "ui-shared/StartUpNotice.h"
#include "ui-shared/WindowLayout.h"
#include "ui-shared/WindowTexts.h"
#include "windowbase-win32/ErrorBox.h"

#include <commctrl.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr const wchar_t *ClassName = L"TForm1";
constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD FormExStyle = WS_EX_CONTROLPARENT;

// The IDs count up from 201 (Label1Id is 202, goBTNId 205); OnMessage tells the buttons apart by
// them.
enum : int { TrackBar1Id = 201, Label1Id, rateLBLId, fopenBTNId, goBTNId, BlurbMemoId };

std::string InstructionsText()
{
    std::string text;
    // Edit controls break lines at "\r\n"; for two lines "a" and "b" the text is "a\r\nb", with no
    // break after the last.
    for (size_t line = 0; line < WindowTexts::Instructions.size(); ++line) {
        if (line > 0)
            text += "\r\n";
        text += WindowTexts::Instructions[line];
    }
    return text;
}

std::wstring CurrentDirectory()
{
    // With no buffer the call returns the size that includes the terminating zero; the second call
    // returns the length without it, so the resize drops the zero.
    std::wstring directory(GetCurrentDirectoryW(0, nullptr), L'\0');
    directory.resize(GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data()));
    return directory;
}

}

void RegisterForm1Class() { RegisterFormClass(ClassName, FormProcedure<TForm1>); }

TForm1::TForm1()
{
    RegisterForm1Class();
    const Place &place = MainLayout::Window;
    // `this` goes in as the create parameter: FormProcedure stores it and sets hwnd at
    // WM_NCCREATE, which is why hwnd is checked below. The style lacks WS_VISIBLE, so the window
    // starts hidden.
    CreateWindowExW(FormExStyle, ClassName, WideText(WindowTexts::MainCaption).c_str(), FormStyle, place.x, place.y,
                    place.width, place.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd)
        throw std::runtime_error("Windows could not make the main window (error " + std::to_string(GetLastError())
                                 + ").");
    CreateControls();
    // Must come before FormCreate, which places the window with the dpi_ set here.
    PlaceAtDpi(WindowDpi(hwnd));
    FormCreate();
}

TForm1::~TForm1()
{
    // FormProcedure sets hwnd to null at WM_NCDESTROY, so a window already destroyed is not
    // destroyed again.
    if (hwnd)
        DestroyWindow(hwnd);
}

void TForm1::CreateControls()
{
    // Made in the tab order: the slider, Choose File, GO, the memo.
    TrackBar1 = MakeControl(hwnd, TRACKBAR_CLASSW, "", WS_TABSTOP | TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS, 0,
                            TrackBar1Id);
    SendMessageW(TrackBar1, TBM_SETRANGEMIN, FALSE, 1);
    SendMessageW(TrackBar1, TBM_SETRANGEMAX, FALSE, 125);
    SendMessageW(TrackBar1, TBM_SETPAGESIZE, 0, 10);
    SendMessageW(TrackBar1, TBM_SETTICFREQ, 10, 0);
    SendMessageW(TrackBar1, TBM_SETPOS, TRUE, 10);

    Label1 = MakeControl(hwnd, WC_STATICW, WindowTexts::ClockRateCaption, SS_RIGHT | SS_CENTERIMAGE, 0, Label1Id);
    rateLBL = MakeControl(hwnd, WC_STATICW, WindowTexts::InitialRateCaption, SS_LEFT | SS_CENTERIMAGE, 0, rateLBLId);
    fopenBTN = MakeControl(hwnd, WC_BUTTONW, WindowTexts::ChooseFileCaption, WS_TABSTOP | BS_PUSHBUTTON, 0, fopenBTNId);
    // Go starts disabled; fopenBTNClick enables it once a file has been chosen.
    goBTN = MakeControl(hwnd, WC_BUTTONW, WindowTexts::GoCaption, WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, 0, goBTNId);
    // Editable, words wrapping, no scroll bars.
    BlurbMemo = MakeControl(hwnd, WC_EDITW, InstructionsText(), WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                            WS_EX_CLIENTEDGE, BlurbMemoId);
    PassTabAndEscapeOn(BlurbMemo);
}

// Every place and size is the drawn one scaled to the window's DPI; the
// client area keeps the drawn size at the drawn place on the screen.
void TForm1::PlaceAtDpi(UINT dpi)
{
    dpi_ = dpi;
    font_.ApplyTo(hwnd, dpi);
    PlaceControl(TrackBar1, MainLayout::TrackBar1, dpi);
    PlaceControl(Label1, MainLayout::Label1, dpi);
    PlaceControl(rateLBL, MainLayout::rateLBL, dpi);
    PlaceControl(fopenBTN, MainLayout::fopenBTN, dpi);
    PlaceControl(goBTN, MainLayout::goBTN, dpi);
    PlaceControl(BlurbMemo, MainLayout::BlurbMemo, dpi);
}

void TForm1::FormCreate()
{
    RunHandler(hwnd, [this] {
        const RECT place = ScreenPlace(dpi_);
        SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);

        TellOfUnusableLibrary();
        // The dialog is owned by the main window; SelectedIndex is read before reset destroys the
        // dialog.
        auto dialog = std::make_unique<TDetectForm>(hwnd);
        const bool chosen = dialog->ShowModal() == TDetectForm::mrOK;
        if (chosen)
            DeviceIndex = dialog->SelectedIndex;
        dialog.reset();
        // TerminateApplication only posts the quit; deviceChosen_ staying false is what keeps
        // StartProgram from showing the window.
        if (!chosen) {
            TerminateApplication();
            return;
        }
        deviceChosen_ = true;
        // Taken once, at start-up; the dialog's OFN_NOCHANGEDIR keeps it from changing later.
        OpenDialog1.InitialDir = CurrentDirectory();
    });
}

RECT TForm1::ScreenPlace(UINT dpi)
{
    const Place &place = MainLayout::Window;
    // The client size is scaled and then grown by the frame of this style at that DPI, so the
    // client area keeps the drawn size.
    const SIZE outer = OuterSize(Scaled(place.width, dpi), Scaled(place.height, dpi), FormStyle, FormExStyle, dpi);
    const int left = Scaled(place.x, dpi), top = Scaled(place.y, dpi);
    return RECT{left, top, left + outer.cx, top + outer.cy};
}

void TForm1::TellOfUnusableLibrary()
{
    const std::string notice = UnusableLibraryNotice();
    // An empty notice means the library is usable and nothing is shown.
    if (!notice.empty())
        ReportError(hwnd, notice);
}

void TForm1::fopenBTNClick()
{
    RunHandler(hwnd, [this] {
        // On cancel, DataFileName and Go's state are left as they were.
        if (!OpenDialog1.Execute(hwnd))
            return;
        // The core takes paths in UTF-8; they are widened again at each system call.
        DataFileName = Utf8Text(OpenDialog1.FileName);
        EnableWindow(goBTN, TRUE);
    });
}

void TForm1::goBTNClick()
{
    // The slider's position is read when Go is clicked, not kept from the last change.
    RunHandler(hwnd, [this] { Play(static_cast<int>(SendMessageW(TrackBar1, TBM_GETPOS, 0, 0))); });
}

void TForm1::TrackBar1Change()
{
    RunHandler(hwnd, [this] {
        SetText(rateLBL, ApplyClockRate(static_cast<int>(SendMessageW(TrackBar1, TBM_GETPOS, 0, 0))));
    });
}

void TForm1::FormClose()
{
    RunHandler(hwnd, [this] {
        // The same flag that ends a playback, as CountSends uses it; it is set before the quit is
        // posted.
        StopRequested = true;
        AppendLine(BlurbMemo, WindowTexts::ExitLine);
        TerminateApplication();
    });
}

bool TForm1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == fopenBTNId)
            fopenBTNClick();
        else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == goBTNId)
            goBTNClick();
        // IDOK and IDCANCEL, which Return and Escape send, do nothing.
        return true;
    case WM_HSCROLL:
        // The track bar reports every change, the end of a drag included,
        // also when the position stays.
        if (reinterpret_cast<HWND>(lParam) == TrackBar1)
            TrackBar1Change();
        return true;
    case WM_CLOSE:
        // The window stays on screen, showing the exit line, until a running
        // playback has returned and the event loop ends the program.
        FormClose();
        return true;
    // Controls and font are placed for the new DPI first, then the window takes Windows' suggested
    // rectangle.
    case WM_DPICHANGED:
        PlaceAtDpi(HIWORD(wParam));
        TakeSuggestedPlace(hwnd, lParam);
        return true;
    case WM_ACTIVATE:
        KeepFocusAcrossActivation(hwnd, wParam, focus_);
        // Handling WM_ACTIVATE keeps the default handling from setting the focus itself.
        result = 0;
        return true;
    }
    return false;
}
