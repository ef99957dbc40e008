// The device selection dialog the program starts with: lists device indices
// 0 to 7 with what the device library finds at each, and lets the person
// choose a supported board with Go.
#pragma once

#include "ui-shared/DeviceChoice.h"
#include "windowbase-win32/Dpi.h"

#include <windows.h>

class TDetectForm {
public:
    // How ShowModal ends.
    static constexpr int mrNone = 0, mrOK = 1, mrCancel = 2;

    // Makes the dialog, owned by `owner`, hidden, and runs the first
    // detection (selecting row 0) before it returns.
    explicit TDetectForm(HWND owner);
    ~TDetectForm();
    TDetectForm(const TDetectForm &) = delete;
    TDetectForm &operator=(const TDetectForm &) = delete;

    // Shows the dialog centred on the screen with its owner disabled, and
    // runs its messages until it ends; mrOK only after Go on a supported row.
    int ShowModal();

    // The device index chosen with Go; meaningful only when ShowModal gave mrOK.
    int SelectedIndex = -1;
    // How the modal run ends; set to anything but mrNone, it ends the run.
    int ModalResult = mrNone;

    HWND hwnd = nullptr;
    HWND Panel1 = nullptr;
    HWND GoButton = nullptr;
    HWND DetectButton = nullptr;
    HWND DeviceList = nullptr;
    HWND StatusMemo = nullptr;

    void FormCreate();
    void DetectButtonClick();
    void GoButtonClick();

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result);

private:
    void CreateControls();
    void PlaceAtDpi(UINT dpi);
    void ArrangeControls();
    void CentreOnScreen();
    void FitRowsToFont();

    HWND owner_;
    UINT dpi_ = DesignDpi;
    MessageFont font_;
    HWND focus_ = nullptr;  // where the focus was when the dialog last lost it
};

// Registers the dialog's window class, TDetectForm; the program's start-up does.
void RegisterDetectFormClass();
