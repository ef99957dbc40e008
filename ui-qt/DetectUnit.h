// The device selection dialog the program starts with: lists device indices
// 0 to 7 with what the device library finds at each, and lets the user choose
// a supported board with Go.
#pragma once

#include "ui-shared/DeviceChoice.h"

#include <QDialog>

class QFrame;
class QKeyEvent;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QResizeEvent;
class QShowEvent;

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
