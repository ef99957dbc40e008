#include "Unit1.h"

#include "DefaultExceptionHandler.h"
#include "FromShared.h"
#include "DetectUnit.h"
#include "playback/ClockRate.h"
#include "playback/Playback.h"
#include "ui-shared/StartUpNotice.h"
#include "ui-shared/WindowTexts.h"

#include <QCloseEvent>
#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStringList>

#include <memory>

namespace {

QString InstructionsText()
{
    QStringList lines;
    for (const std::string_view line : WindowTexts::Instructions)
        lines << QtText(line);
    return lines.join(QLatin1Char('\n'));
}

// Ends the application's event loop once control is back in it. exit()
// rather than quit(): quit() first closes every window and gives up when
// one refuses, and the main window refuses to vanish while it plays.
void EndApplicationLater()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                              Qt::QueuedConnection);
}

// Qt's file dialog reads its history, last folder and view from the user's
// toolkit settings when it is made, and writes them back when it goes. The
// program keeps no settings, so those settings are sent where nothing can
// be read or created (no directory can be made below /dev/null, even by
// root): no run leaves anything behind, and none sees what another left.
void KeepNoToolkitSettings()
{
    const QString nowhere = QStringLiteral("/dev/null/tarvex-player-keeps-no-settings");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, nowhere);
}

// The open-file dialog, made afresh for each Choose File: kept hidden between
// showings, Qt's file dialog would go on watching its folder, and every event
// dispatch of a playback would pay for that.
std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget *owner)
{
    KeepNoToolkitSettings();
    auto dialog = std::make_unique<QFileDialog>(owner);
    dialog->setFileMode(QFileDialog::AnyFile);  // a typed name need not exist
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setSizeGripEnabled(true);
    return dialog;
}

// Qt's file dialog leaves the completion list of its name box on screen when
// Return confirms a typed name; it would then swallow the person's next click.
void HideCompletionLists(QFileDialog *dialog)
{
    for (QCompleter *completer : dialog->findChildren<QCompleter *>())
        if (QWidget *list = completer->popup())
            list->hide();
}

}

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QtText(WindowTexts::MainCaption));
    resize(MainLayout::Window.width, MainLayout::Window.height);
    move(MainLayout::Window.x, MainLayout::Window.y);
    CreateControls();
    SetTabOrder();
    ConnectHandlers();
    FormCreate();
}

void TForm1::CreateControls()
{
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setGeometry(QtRect(MainLayout::TrackBar1));
    TrackBar1->setRange(1, 125);
    TrackBar1->setValue(10);
    TrackBar1->setPageStep(10);
    TrackBar1->setTickInterval(10);
    TrackBar1->setTickPosition(QSlider::TicksBelow);

    Label1 = new QLabel(QtText(WindowTexts::ClockRateCaption), this);
    Label1->setGeometry(QtRect(MainLayout::Label1));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    rateLBL = new QLabel(QtText(WindowTexts::InitialRateCaption), this);
    rateLBL->setGeometry(QtRect(MainLayout::rateLBL));
    rateLBL->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    fopenBTN = new QPushButton(QtText(WindowTexts::ChooseFileCaption), this);
    fopenBTN->setGeometry(QtRect(MainLayout::fopenBTN));

    goBTN = new QPushButton(QtText(WindowTexts::GoCaption), this);
    goBTN->setGeometry(QtRect(MainLayout::goBTN));
    goBTN->setEnabled(false);

    BlurbMemo = new QPlainTextEdit(this);
    BlurbMemo->setGeometry(QtRect(MainLayout::BlurbMemo));
    BlurbMemo->setPlainText(InstructionsText());
    BlurbMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    BlurbMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    BlurbMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab and Shift+Tab leave the memo rather than type a tab, so the
    // keyboard can always get back to the slider.
    BlurbMemo->setTabChangesFocus(true);
}

void TForm1::SetTabOrder()
{
    setTabOrder(TrackBar1, fopenBTN);
    setTabOrder(fopenBTN, goBTN);
    setTabOrder(goBTN, BlurbMemo);
}

void TForm1::ConnectHandlers()
{
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm1::TrackBar1Change);
    // A drag ends with a change report even when the position stays.
    connect(TrackBar1, &QSlider::sliderReleased, this, &TForm1::TrackBar1Change);
    connect(fopenBTN, &QPushButton::clicked, this, &TForm1::fopenBTNClick);
    connect(goBTN, &QPushButton::clicked, this, &TForm1::goBTNClick);
}

void TForm1::FormCreate()
{
    RunHandler(this, [this] {
        TellOfUnusableLibrary();
        auto *dialog = new TDetectForm(this);
        const bool chosen = dialog->exec() == QDialog::Accepted;
        if (chosen)
            DeviceIndex = dialog->SelectedIndex;
        delete dialog;
        if (!chosen) {
            EndApplicationLater();
            return;
        }
        deviceChosen_ = true;
        openDirectory_ = QDir::currentPath();
    });
}

void TForm1::TellOfUnusableLibrary()
{
    const std::string notice = UnusableLibraryNotice();
    if (!notice.empty())
        ReportError(this, QString::fromStdString(notice));
}

void TForm1::fopenBTNClick()
{
    RunHandler(this, [this] {
        const std::unique_ptr<QFileDialog> OpenDialog1 = MakeOpenDialog(this);
        OpenDialog1->setDirectory(openDirectory_);
        if (!DataFileName.empty())
            OpenDialog1->selectFile(QString::fromUtf8(DataFileName.c_str()));
        const int answer = OpenDialog1->exec();
        HideCompletionLists(OpenDialog1.get());
        // Cancelling changes nothing, the folder the dialog was moved to
        // included: the next one opens as this one did.
        if (answer != QDialog::Accepted)
            return;
        openDirectory_ = OpenDialog1->directory().absolutePath();
        const QStringList chosen = OpenDialog1->selectedFiles();
        if (chosen.isEmpty())
            return;
        // The core takes paths in UTF-8 on every platform (the Windows build
        // widens them at each system call), not in the local 8-bit encoding.
        DataFileName = QFileInfo(chosen.first()).absoluteFilePath().toUtf8().toStdString();
        goBTN->setEnabled(true);
    });
}

void TForm1::goBTNClick()
{
    RunHandler(this, [this] { Play(TrackBar1->value()); });
}

void TForm1::TrackBar1Change()
{
    RunHandler(this, [this] {
        rateLBL->setText(QString::fromStdString(ApplyClockRate(TrackBar1->value())));
    });
}

void TForm1::FormClose()
{
    RunHandler(this, [this] {
        StopRequested = true;
        BlurbMemo->appendPlainText(QtText(WindowTexts::ExitLine));
        EndApplicationLater();
    });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    // The window stays on screen, showing the exit line, until a running
    // playback has returned and the event loop ends the program.
    event->ignore();
}
