// The device selection dialog the program starts with: lists device indices
// 0 to 7 with what the device library finds at each, and lets the user choose
// a supported board with Go.
#pragma once

#include "device/ScopedReplacement.h"

#include <QDialog>

#include <array>
#include <functional>

class QFrame;
class QKeyEvent;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QResizeEvent;
class QShowEvent;

// True where the last detection found a supported board; all false before the first.
extern std::array<bool, 8> DeviceSupported;

// For tests: `beep` runs instead of the system's beep while this lives, so
// beeps can be counted; an empty one sounds the system's.
class ScopedBeep : ScopedReplacement<std::function<void()>> {
public:
    explicit ScopedBeep(std::function<void()> beep);
};

class TDetectForm : public QDialog {
    Q_OBJECT

public:
    // Runs the first detection and selects row 0 before it returns.
    explicit TDetectForm(QWidget *owner);

    // The device index chosen with Go; meaningful only when exec() returned QDialog::Accepted.
    int SelectedIndex = -1;

    QFrame *Panel1;
    QPushButton *GoButton;
    QPushButton *DetectButton;
    QListWidget *DeviceList;
    QPlainTextEdit *StatusMemo;

    void FormCreate();
    void DetectButtonClick();
    void GoButtonClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateControls();
    void SetTabOrder();
    void ConnectHandlers();
    void SizeToContents();
    void ArrangeControls();

    bool centred_ = false;
};
