// The main window: the clock rate slider, Choose File, GO and the
// instructions memo. It runs the device selection while it is created.
#pragma once

#include "OpenDialog.h"
#include "windowbase-win32/Dpi.h"

#include <windows.h>

class TForm1 {
public:
    // Makes the window hidden, with its controls, and runs FormCreate.
    TForm1();
    ~TForm1();
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    // False when the device selection ended without a board: the program is
    // then ending and the window is not to be shown.
    bool DeviceChosen() const { return deviceChosen_; }

    // Where the window stands on the screen at `dpi`: its drawn place and
    // outer size, scaled.
    static RECT ScreenPlace(UINT dpi);

    HWND hwnd = nullptr;
    HWND TrackBar1 = nullptr;
    HWND Label1 = nullptr;
    HWND rateLBL = nullptr;
    HWND fopenBTN = nullptr;
    HWND goBTN = nullptr;
    HWND BlurbMemo = nullptr;
    OpenFileDialog OpenDialog1;

    void FormCreate();
    void fopenBTNClick();
    void goBTNClick();
    void TrackBar1Change();
    void FormClose();

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result);

private:
    void CreateControls();
    void PlaceAtDpi(UINT dpi);
    void TellOfUnusableLibrary();

    bool deviceChosen_ = false;
    UINT dpi_ = DesignDpi;
    MessageFont font_;
    HWND focus_ = nullptr;  // where the focus was when the window last lost it
};

// Registers the main window's class, TForm1; the program's start-up does.
void RegisterForm1Class();
