// The main window as a person drives it: start-up with and without a board,
// Choose File, GO, the slider and closing, against the recording device.
#include "tests/support/FixtureFiles.h"
#include "tests/support/RecordingDevice.h"
#include "tests/support/WindowCases.h"
#include "tests/support/WindowDriving.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "ui-qt/DefaultExceptionHandler.h"
#include "ui-qt/DetectUnit.h"
#include "ui-qt/StartUp.h"
#include "ui-qt/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Runs the event loop until the program ends it, failing after `limitMs`.
bool EventLoopEnds(int limitMs = 5000)
{
    // timedOut tells the two ways out of exec apart: the program calling exit or quit leaves it
    // false, while the watchdog firing first sets it and makes the function report failure.
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If the program never ends the loop, the watchdog ends it with code 1, so a hang fails the
    // case after limitMs instead of blocking the whole run.
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(limitMs);
    // exec blocks until either side calls exit; the watchdog is a local, so it is destroyed on
    // return and cannot fire into a later case.
    QCoreApplication::exec();
    return !timedOut;
}

// One entry per text block of the memo, so an empty paragraph still counts as a line; tests
// compare these with the expected instructions and count them after a close.
QStringList MemoLines(const QPlainTextEdit *memo)
{
    QStringList lines;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

// Where the style draws the slider's handle, in the slider's own coordinates.
QPoint HandleCentre(const QSlider *slider)
{
    // The option is filled field by field as the slider would fill it for painting, so
    // subControlRect returns the rectangle where the handle is actually drawn and a press there
    // lands on it.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.pageStep = slider->pageStep();
    option.singleStep = slider->singleStep();
    // Horizontal sliders carry this flag in their state as well as in the orientation field, and
    // the style may read either to lay out the handle.
    if (slider->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

}

// QtTest runs each private slot as a case in declaration order, calling init before and cleanup
// after each one, so every case gets a fresh recording device, fixture folder and error collector.
class Unit1Test : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsWithTheChosenBoard();
    void closingTheSelectionEndsTheProgram();
    void showsItsControlsAsAPersonFindsThem();
    void tabGoesRoundTheControls_data();
    void tabGoesRoundTheControls();
    void chooseFileEnablesGo_data();
    void chooseFileEnablesGo();
    void fileDialogStartsHereThenWithThePreviousChoice();
    void cancellingAfterMovingToAnotherFolderChangesNothing();
    void missingFileShowsAnErrorAndTheProgramGoesOn();
    void goPlaysTheChosenFile();
    void sliderDragReportsTheLastPositionAgainAtTheRelease();
    void sliderChangeDuringPlaybackReachesTheBoardAtOnce();
    void goDuringPlaybackStartsANestedPlayback();
    void closingDuringPlaybackFinishesTheLineThenEnds();
    void closingWhileIdleEndsAtOnce();
    void failedNestedPlaybackLetsTheOuterResume();
    // Last: it starts the program as its entry does, which puts Qt's pump in place.
    void namesItselfForItsDesktopEntry();

private:
    // row is handed to StartMainWindow as the answer to the board selection: in these cases 0 and
    // 1 pick a board, and -1 leaves none chosen.
    std::unique_ptr<TForm1> CreateForm(int row = 0);
    // A pump that dispatches events and runs `atLine(n)` after line n, in
    // place while the guard lives.
    [[nodiscard]] ScopedEventPump PumpWith(std::function<void(int)> atLine);

    std::unique_ptr<RecordingDevice> device_;
    std::unique_ptr<FixtureFiles> files_;
    std::optional<CollectedErrors> errors_;
    // Shared by every pump PumpWith builds within a case, so a nested playback's lines keep
    // counting from the outer one's; init sets it back to 0.
    int linesPumped_ = 0;
};

void Unit1Test::init()
{
    device_ = std::make_unique<RecordingDevice>();
    // Bits 0 and 1 are set, so detection offers two boards, each with its own product id;
    // startsWithTheChosenBoard picks the second.
    device_->devicesMask = 0x3;
    device_->productIds = {{0, 0x4001}, {1, 0x4002}};
    files_ = std::make_unique<FixtureFiles>();
    errors_.emplace();
    // The window reads these globals directly; without resetting them, a file choice, board index
    // or stop request from the previous case would carry into this one.
    DataFileName.clear();
    DeviceIndex = 0;
    StopRequested = false;
    linesPumped_ = 0;
}

void Unit1Test::cleanup()
{
    // files_ is left alone here; the next init's make_unique replaces it.
    errors_.reset();
    device_.reset();
}

std::unique_ptr<TForm1> Unit1Test::CreateForm(int row)
{
    return StartMainWindow(row);
}

ScopedEventPump Unit1Test::PumpWith(std::function<void(int)> atLine)
{
    // The lambda captures this, so the count lands in linesPumped_ and outlives the pump; pending
    // events run before atLine, so the n-th call is atLine(n), for example atLine(3) after the
    // third line.
    return ScopedEventPump([this, atLine] {
        QCoreApplication::processEvents();
        atLine(++linesPumped_);
    });
}

void Unit1Test::startsWithTheChosenBoard()
{
    // Row 1 is the second board offered, so the window must come up with DeviceIndex 1.
    auto form = CreateForm(1);
    QVERIFY(form->DeviceChosen());
    QCOMPARE(DeviceIndex, 1);
    // Detection only: nothing else reaches the board until the person acts.
    for (const DeviceCall &call : device_->calls)
        QVERIFY2(call.function == "GetDevices" || call.function == "QueryDeviceInfo", call.Describe().c_str());
}

void Unit1Test::closingTheSelectionEndsTheProgram()
{
    auto form = CreateForm(-1);
    QVERIFY(!form->DeviceChosen());
    // The program itself must quit the loop once the selection closes; otherwise the watchdog
    // fails the case.
    QVERIFY2(EventLoopEnds(), "the event loop did not end after the selection was closed");
    // Detection was all that reached the board, before and while the loop ran.
    const std::vector<std::string> detection{"GetDevices()", "QueryDeviceInfo(0)", "QueryDeviceInfo(1)"};
    // The detection order: one GetDevices, then QueryDeviceInfo for each set bit of the mask, 0
    // then 1.
    QCOMPARE(device_->Described(), detection);
    QVERIFY(errors_->messages.isEmpty());
}

void Unit1Test::showsItsControlsAsAPersonFindsThem()
{
    auto form = CreateForm();
    QCOMPARE(form->windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(form->size(), QSize(545, 521));
    QCOMPARE(form->TrackBar1->minimum(), 1);
    QCOMPARE(form->TrackBar1->maximum(), 125);
    QCOMPARE(form->TrackBar1->value(), 10);
    // The start-up label has a space before KHz; labels written after a slider change in the later
    // cases have none.
    QCOMPARE(form->rateLBL->text(), QStringLiteral("10 KHz"));
    QVERIFY(!form->goBTN->isEnabled());

    QStringList instructions;
    for (const std::string &line : ExpectedInstructions)
        instructions << QString::fromStdString(line);
    QCOMPARE(MemoLines(form->BlurbMemo), instructions);

    // Showing the window reports no slider change, so nothing went to the board.
    QVERIFY(device_->CallsTo("GenericVendorWrite").empty());

    // A resize leaves every control where it was.
    const QRect goPlace = form->goBTN->geometry();
    // Growing the window must not move GO, so the controls keep fixed positions rather than
    // following a layout.
    form->resize(800, 700);
    QCOMPARE(form->goBTN->geometry(), goPlace);
}

void Unit1Test::tabGoesRoundTheControls_data()
{
    QTest::addColumn<bool>("goEnabled");
    QTest::newRow("GO disabled, so passed over") << false;
    QTest::newRow("GO enabled") << true;
}

void Unit1Test::tabGoesRoundTheControls()
{
    QFETCH(bool, goEnabled);

    auto form = CreateForm();
    // As a chosen file leaves it. Not through the file dialog: on the
    // offscreen platform the focus would stay in it once it has closed.
    form->goBTN->setEnabled(goEnabled);
    // Tab moves focus only in the active window, so the case waits for activation before pressing
    // keys.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    const QString instructions = form->BlurbMemo->toPlainText();

    // The list starts and ends at the slider, so the walk checks that focus wraps round; GO is
    // listed only when enabled, since a disabled button takes no focus.
    QList<QWidget *> order{form->TrackBar1, form->fopenBTN};
    if (goEnabled)
        order << form->goBTN;
    order << form->BlurbMemo << form->TrackBar1;
    // An empty result is what the case expects when focus followed the list.
    QCOMPARE(TabThrough(order, false), QString());
    // Reversed, the same list is the order for back-tab, the second argument true.
    std::reverse(order.begin(), order.end());
    QCOMPARE(TabThrough(order, true), QString());
    // Neither key typed anything into the memo.
    QCOMPARE(form->BlurbMemo->toPlainText(), instructions);
}

void Unit1Test::chooseFileEnablesGo_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("goEnabled");

    QTest::newRow("an existing file") << true << false << true;
    // A name that does not exist still enables GO; the error appears only when GO loads it, as
    // missingFileShowsAnErrorAndTheProgramGoesOn shows.
    QTest::newRow("a typed name that does not exist") << false << false << true;
    QTest::newRow("cancelled before any choice") << true << true << false;
}

void Unit1Test::chooseFileEnablesGo()
{
    QFETCH(bool, exists);
    QFETCH(bool, cancel);
    QFETCH(bool, goEnabled);

    auto form = CreateForm();
    const QString path = exists ? files_->Write("1,2,3,4,5,6,7,8\n") : files_->Path("nowhere.txt");
    AnswerFileDialog(cancel ? QString() : path);
    QTest::mouseClick(form->fopenBTN, Qt::LeftButton);

    QCOMPARE(form->goBTN->isEnabled(), goEnabled);
    // DataFileName holds the absolute path of the choice, and stays empty when the dialog was
    // cancelled before any choice.
    QCOMPARE(QString::fromStdString(DataFileName), cancel ? QString() : QFileInfo(path).absoluteFilePath());
    QVERIFY(errors_->messages.isEmpty());
}

void Unit1Test::fileDialogStartsHereThenWithThePreviousChoice()
{
    auto form = CreateForm();
    // What the dialog shows as it opens: its folder and its name box.
    QString shownFolder, shownName;
    // The placeholder stays if no dialog ever shows, so the compare below fails instead of passing
    // on the previous run's values.
    auto cancelNoting = [&] {
        shownFolder = shownName = QStringLiteral("(not shown)");
        // The callback runs once the dialog is on screen, records what it shows, then rejects it
        // so the click returns.
        WhenShown<QFileDialog>([&](QFileDialog *dialog) {
            shownFolder = dialog->directory().absolutePath();
            auto *nameBox = dialog->findChild<QLineEdit *>("fileNameEdit");
            shownName = nameBox ? nameBox->text() : QStringLiteral("(no name box)");
            dialog->reject();
        });
        QTest::mouseClick(form->fopenBTN, Qt::LeftButton);
    };

    cancelNoting();
    QCOMPARE(shownFolder, QDir::currentPath());
    QCOMPARE(shownName, QString());

    const QString path = files_->Write("1\n", "first.txt");
    AnswerFileDialog(path);
    QTest::mouseClick(form->fopenBTN, Qt::LeftButton);
    cancelNoting();
    // After a choice, the dialog opens in the chosen file's folder with its name already in the
    // name box.
    QCOMPARE(shownFolder, QDir(files_->Directory()).absolutePath());
    QCOMPARE(shownName, QStringLiteral("first.txt"));
    QCOMPARE(QString::fromStdString(DataFileName), path);  // the cancel kept the choice
}

// A cancelled dialog leaves no trace: the next opens where it would have
// opened had the cancelled one never been shown, before any choice and after one.
void Unit1Test::cancellingAfterMovingToAnotherFolderChangesNothing()
{
    auto form = CreateForm();
    const QString elsewhere = files_->Directory() + "/elsewhere";
    QVERIFY(QDir().mkpath(elsewhere));
    QString shownFolder;
    auto open = [&](const QString &moveTo) {
        shownFolder = QStringLiteral("(not shown)");
        WhenShown<QFileDialog>([&, moveTo](QFileDialog *dialog) {
            shownFolder = dialog->directory().absolutePath();
            if (!moveTo.isEmpty())
                dialog->setDirectory(moveTo);
            dialog->reject();
        });
        QTest::mouseClick(form->fopenBTN, Qt::LeftButton);
    };

    // The first open moves the dialog elsewhere and cancels; the second records where it opens,
    // which must be the start folder as if the first had never been shown.
    open(elsewhere);
    open({});
    QCOMPARE(shownFolder, QDir::currentPath());

    const QString path = files_->Write("1\n", "chosen.txt");
    AnswerFileDialog(path);
    QTest::mouseClick(form->fopenBTN, Qt::LeftButton);
    // The same pair after a choice: the cancelled move must not replace the chosen file's folder.
    open(elsewhere);
    open({});
    QCOMPARE(shownFolder, QDir(files_->Directory()).absolutePath());
    QCOMPARE(QString::fromStdString(DataFileName), path);
}

// The program names itself by the package's id, which a Wayland desktop
// matches with the desktop entry of that name for its icon and title.
void Unit1Test::namesItselfForItsDesktopEntry()
{
    // The answer is queued before StartProgram so the start-up selection picks board 0 without a
    // person.
    AnswerDeviceSelection(0);
    const ProgramWindows windows = StartProgram();
    QVERIFY(windows.mainWindow && windows.mainWindow->DeviceChosen());
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.tarvex.TarvexPlayer"));
    // The id is only useful if a desktop entry of that name ships in the packaging folder.
    QVERIFY(QFile::exists(QStringLiteral(PACKAGING_DIR "/org.tarvex.TarvexPlayer.desktop")));
}

void Unit1Test::missingFileShowsAnErrorAndTheProgramGoesOn()
{
    auto form = CreateForm();
    AnswerFileDialog(files_->Path("missing.txt"));
    QTest::mouseClick(form->fopenBTN, Qt::LeftButton);
    device_->Clear();

    // GO is clicked without a pump, since loading the missing file fails before any line is
    // played.
    QTest::mouseClick(form->goBTN, Qt::LeftButton);
    QCOMPARE(errors_->messages.size(), 1);
    QVERIFY2(errors_->messages.first().contains("missing.txt"), qPrintable(errors_->messages.first()));
    QVERIFY(device_->calls.empty());  // nothing reached the board

    // A good file then plays.
    const QString good = files_->Write("1,2,3,4\n", "good.txt");
    AnswerFileDialog(good);
    QTest::mouseClick(form->fopenBTN, Qt::LeftButton);
    // The pump stops the good file's playback after its first line.
    const ScopedEventPump pump = PumpWith([](int line) { if (line == 1) StopRequested = true; });
    QTest::mouseClick(form->goBTN, Qt::LeftButton);
    QCOMPARE(QString::fromStdString(DataFileName), good);
    // Still one: the good file adds no error to the one from the missing file.
    QCOMPARE(errors_->messages.size(), 1);
    QCOMPARE(device_->CallsTo("DACOutputOpen").size(), size_t(1));
    QVERIFY(form->goBTN->isEnabled());
}

void Unit1Test::goPlaysTheChosenFile()
{
    const PlayedFileCase played;
    auto form = CreateForm(played.chosenRow);
    AnswerFileDialog(files_->Write(QByteArray::fromStdString(played.content), "two.txt"));
    QTest::mouseClick(form->fopenBTN, Qt::LeftButton);
    device_->Clear();

    // Copied to a local so the lambda captures a plain int rather than the whole case object.
    const int stopAfter = played.linesBeforeStop;
    const ScopedEventPump pump = PumpWith([stopAfter](int line) { if (line == stopAfter) StopRequested = true; });
    QTest::mouseClick(form->goBTN, Qt::LeftButton);

    QCOMPARE(device_->Described(), played.calls);
    QVERIFY(form->goBTN->isEnabled());
}

void Unit1Test::sliderDragReportsTheLastPositionAgainAtTheRelease()
{
    auto form = CreateForm();
    // The handle's place depends on the real geometry, which is settled only once the window is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    device_->Clear();

    QSlider *slider = form->TrackBar1;
    const QPoint handle = HandleCentre(slider);
    // 100 pixels right of the handle's centre, enough to raise the value above its start of 10.
    const QPoint dropped = handle + QPoint(100, 0);
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    // Without this check a press that missed the handle would page the slider instead of dragging
    // it.
    QVERIFY2(slider->isSliderDown(), "the press missed the handle");
    QTest::mouseMove(slider, dropped);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, dropped);

    // The move sent the new position's divisor; the release sends it again.
    QVERIFY(slider->value() > 10);
    const std::vector<DeviceCall> writes = device_->CallsTo("GenericVendorWrite");
    QCOMPARE(writes.size(), size_t(2));
    // Two writes, one from the move and one from the release, with the same arguments.
    QCOMPARE(writes.at(1).Describe(), writes.at(0).Describe());
    QCOMPARE(form->rateLBL->text(), QString::number(slider->value()) + "KHz");
}

void Unit1Test::sliderChangeDuringPlaybackReachesTheBoardAtOnce()
{
    const SliderDuringPlaybackCase change;
    auto form = CreateForm();
    QByteArray eightValues;
    // Each line's first value is its own index, so line n's first value sits at 8 * n in the
    // batch; with 4 lines, values[24] is 3.
    for (int line = 0; line < change.lines; ++line)
        eightValues += QByteArray::number(line) + ",1,2,3,4,5,6,7\n";
    AnswerFileDialog(files_->Write(eightValues, "long.txt"));
    QTest::mouseClick(form->fopenBTN, Qt::LeftButton);
    device_->Clear();

    QSlider *slider = form->TrackBar1;
    const ScopedEventPump pump = PumpWith([slider, change](int line) {
        if (line == change.changeAtLine)
            slider->setValue(change.position);
        if (line == change.lines)
            StopRequested = true;
    });
    QTest::mouseClick(form->goBTN, Qt::LeftButton);

    const std::vector<std::string> calls = device_->Described();
    // Five calls in all, and the frame check below finds one frame call whose count equals the
    // number of lines, so every line went out in a single batch.
    QCOMPARE(calls.size(), size_t(5));
    QCOMPARE(calls.at(0), std::string("DACOutputOpen(0, 10000)"));
    // The divisor went out during the batch, which was not disturbed.
    QCOMPARE(calls.at(2), change.vendorWrite);
    const std::vector<DeviceCall> frames = device_->CallsTo("DACOutputFrame");
    QCOMPARE(frames.size(), size_t(1));
    QCOMPARE(frames.front().args.front(), int64_t(change.lines));
    // The last line's first value, at 8 * (lines - 1), shows the batch kept its order around the
    // slider change.
    QCOMPARE(frames.front().values.at(8 * (change.lines - 1)), uint16_t(change.lines - 1));
    QCOMPARE(form->rateLBL->text(), QString::fromStdString(change.label));
}

void Unit1Test::goDuringPlaybackStartsANestedPlayback()
{
    auto form = CreateForm();
    AnswerFileDialog(files_->Write("7,7,7,7\n", "one.txt"));
    QTest::mouseClick(form->fopenBTN, Qt::LeftButton);
    device_->Clear();

    QPushButton *go = form->goBTN;
    QSlider *slider = form->TrackBar1;
    const ScopedEventPump pump = PumpWith([go, slider](int line) {
        if (line == 2) {
            slider->setValue(20);
            QTest::mouseClick(go, Qt::LeftButton);  // runs a second playback in here
        }
        if (line == 4)
            StopRequested = true;
    });
    QTest::mouseClick(form->goBTN, Qt::LeftButton);

    const std::vector<DeviceCall> opens = device_->CallsTo("DACOutputOpen");
    QCOMPARE(opens.size(), size_t(2));
    QCOMPARE(opens.at(0).clockHz, 10000.0);
    QCOMPARE(opens.at(1).clockHz, 20000.0);
    // The nested playback stopped at its second line; the outer one then ended at its own check.
    QCOMPARE(linesPumped_, 4);
}

void Unit1Test::closingDuringPlaybackFinishesTheLineThenEnds()
{
    auto form = CreateForm();
    AnswerFileDialog(files_->Write("1,2,3,4,5,6,7,8\n", "one.txt"));
    QTest::mouseClick(form->fopenBTN, Qt::LeftButton);

    TForm1 *window = form.get();
    const ScopedEventPump pump = PumpWith([window](int line) {
        if (line == 3)
            window->close();
        QVERIFY2(line <= 3, "a line was played after the close");
    });
    // GO is clicked from a zero timer, so the playback runs inside the loop EventLoopEnds starts,
    // and the close must end that loop once the playback returns.
    QTimer::singleShot(0, form->goBTN, [window] { QTest::mouseClick(window->goBTN, Qt::LeftButton); });
    QVERIFY2(EventLoopEnds(), "the program did not end after the playback returned");

    QCOMPARE(linesPumped_, 3);
    QVERIFY(StopRequested);
    QCOMPARE(MemoLines(form->BlurbMemo).size(), 13);
    QCOMPARE(MemoLines(form->BlurbMemo).last(), QStringLiteral("Exiting. This may take a few moments."));
    QVERIFY(form->isVisible());  // the window stayed on screen until the end
}

void Unit1Test::closingWhileIdleEndsAtOnce()
{
    auto form = CreateForm();
    TForm1 *window = form.get();
    // Closed from within the loop, as a person would close it, with no playback running.
    QTimer::singleShot(0, window, [window] { window->close(); });
    QVERIFY2(EventLoopEnds(), "the program did not end after the close");
    const QStringList lines = MemoLines(form->BlurbMemo);
    // Exactly once: a close while idle must not write the exiting line twice.
    QCOMPARE(lines.count(QStringLiteral("Exiting. This may take a few moments.")), 1);
    QVERIFY(device_->CallsTo("DACOutputOpen").empty());
}

void Unit1Test::failedNestedPlaybackLetsTheOuterResume()
{
    auto form = CreateForm();
    const QString good = files_->Write("5,6\n", "good.txt");
    AnswerFileDialog(good);
    QTest::mouseClick(form->fopenBTN, Qt::LeftButton);
    device_->Clear();

    QPushButton *go = form->goBTN;
    const std::string missing = files_->Path("gone.txt").toStdString();
    const ScopedEventPump pump = PumpWith([go, missing](int line) {
        if (line == 2) {
            // The missing file is set directly rather than through the dialog, so the nested GO
            // fails on loading while the outer playback is still running.
            DataFileName = missing;
            QTest::mouseClick(go, Qt::LeftButton);  // fails at once, before any device call
        }
        if (line == 5)
            StopRequested = true;
    });
    QTest::mouseClick(form->goBTN, Qt::LeftButton);

    QCOMPARE(errors_->messages.size(), 1);
    QVERIFY2(errors_->messages.first().contains("gone.txt"), qPrintable(errors_->messages.first()));
    // Only the outer playback opened the board; the failed one never reached it.
    QCOMPARE(device_->CallsTo("DACOutputOpen").size(), size_t(1));
    QCOMPARE(linesPumped_, 5);  // the outer playback went on after the error
}

// QTEST_MAIN creates the application and runs the slots in their declared order, not in the order
// they are defined here.
QTEST_MAIN(Unit1Test)
#include "Unit1Test.moc"
