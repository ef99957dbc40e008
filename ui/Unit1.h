// The main window: the clock rate slider, Choose File, GO and the
// instructions memo. It runs the device selection while it is created.
#pragma once

#include <QWidget>

class QCloseEvent;
class QFileDialog;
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
    QFileDialog *OpenDialog1;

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
};
