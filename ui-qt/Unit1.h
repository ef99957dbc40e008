// The main window: the clock rate slider, Choose File, GO and the
// instructions memo. It runs the device selection while it is created.
#pragma once

#include <QString>
#include <QWidget>

class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    // False when the device selection ended without a board: the program is
    // then ending and the window is not to be shown.
    bool DeviceChosen() const { return deviceChosen_; }

    QSlider *TrackBar1;
    QLabel *Label1;
    QLabel *rateLBL;
    QPushButton *fopenBTN;
    QPushButton *goBTN;
    QPlainTextEdit *BlurbMemo;

    void FormCreate();
    void fopenBTNClick();
    void goBTNClick();
    void TrackBar1Change();
    void FormClose();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateControls();
    void SetTabOrder();
    void ConnectHandlers();
    void TellOfUnusableLibrary();

    bool deviceChosen_ = false;
    // Where the open-file dialog starts when no file has been chosen yet: the
    // process's current directory at start-up, then wherever the dialog was
    // left. The dialog itself exists only while it is shown.
    QString openDirectory_;
};
