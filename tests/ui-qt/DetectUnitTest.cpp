// The device selection dialog against the recording device: the rows it
// lists, the memo, choosing with Go, the keys and the mouse, and its layout.
#include "tests/support/RecordingDevice.h"
#include "tests/support/WindowCases.h"
#include "tests/support/WindowDriving.h"
#include "ui-qt/DefaultExceptionHandler.h"
#include "ui-qt/DetectUnit.h"

#include <QApplication>
#include <QFrame>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using ProductIds = QMap<int, uint>;

namespace {

// Kept identical to the texts in WindowCases.cpp: some tests compare the memo with these, others
// with the shared table's.
const QString ChooseText = "Select the device you want to work with and click Go.";
const QString NoneFoundText = "No compatible devices found; your device may not be installed, or may not be "
                              "installed properly. Click Redetect to check again.";

// Goes through ExpectedRows, so every index not named in present reads "<no device at this
// index>".
QStringList RowTexts(const QMap<int, QString> &present)
{
    std::map<int, std::string> rows;
    for (auto row = present.begin(); row != present.end(); ++row)
        rows[row.key()] = row.value().toStdString();
    QStringList expected;
    for (const std::string &row : ExpectedRows(rows))
        expected << QString::fromStdString(row);
    return expected;
}

// Copies the shared table's IDs into the QMap type the data columns carry.
ProductIds Ids(const std::map<int32_t, uint32_t> &ids)
{
    ProductIds converted;
    for (const auto &[index, id] : ids)
        converted[index] = id;
    return converted;
}

// Reads the list's item texts top to bottom, for comparing with the expected rows.
QStringList Rows(const TDetectForm &dialog)
{
    QStringList rows;
    for (int i = 0; i < dialog.DeviceList->count(); ++i)
        rows << dialog.DeviceList->item(i)->text();
    return rows;
}

// The row the user has selected, as opposed to the list's current (focus) row.
int SelectedRow(const TDetectForm &dialog)
{
    const QList<QListWidgetItem *> selected = dialog.DeviceList->selectedItems();
    // An empty selection gives -1; otherwise the row of the first selected item.
    return selected.isEmpty() ? -1 : dialog.DeviceList->row(selected.first());
}

int SupportedMask()
{
    // Bit i is set when DeviceSupported[i] is true, e.g. supported boards at 0 and 1 give 0x03;
    // only the first eight entries are read.
    int mask = 0;
    for (int i = 0; i < 8; ++i)
        if (DeviceSupported[i])
            mask |= 1 << i;
    return mask;
}

std::vector<std::string> DetectionCallsOf(const QList<int> &queried)
{
    return DetectionCalls(std::vector<int>(queried.begin(), queried.end()));
}

void Script(RecordingDevice &device, uint mask, const ProductIds &ids)
{
    // The recording device starts with an ID for index 0; clearing it first keeps that entry out
    // of cases that script no ID for index 0.
    device.devicesMask = mask;
    device.productIds.clear();
    for (auto id = ids.begin(); id != ids.end(); ++id)
        device.productIds[id.key()] = id.value();
}

void ShowActive(TDetectForm &dialog)
{
    dialog.show();
    // Focus and key tests need the dialog to be the active window; a failure here is recorded and
    // returns from this helper only.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

}

class DetectUnitTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsWhatDetectionFinds_data();
    void listsWhatDetectionFinds();
    void productIdStartsAtZeroInEachDetection();
    void redetectLeavesNoRowSelected();
    void goAcceptsOnlySupportedRows_data();
    void goAcceptsOnlySupportedRows();
    void closingIsNotAChoice();
    void keysPressNoDefaultOrCancelButton_data();
    void keysPressNoDefaultOrCancelButton();
    void doubleClickDoesNothing();
    void tabVisitsTheControlsInOrder();
    void detectionFailureIsReported();
    void controlsFollowTheSize_data();
    void controlsFollowTheSize();
    void everyRowShowsWhole_data();
    void everyRowShowsWhole();
    void memoWrapsAndTakesTyping();
    void opensCentredOnTheScreen();

private:
    int beeps_ = 0;
    std::optional<ScopedBeep> beep_;
    std::optional<CollectedErrors> errors_;
};

void DetectUnitTest::init()
{
    // DeviceSupported is cleared so one test's detection result cannot satisfy the next test's
    // checks; the beep counter and error collector start fresh for each test.
    beeps_ = 0;
    DeviceSupported.fill(false);
    beep_.emplace([this] { ++beeps_; });
    errors_.emplace();
}

void DetectUnitTest::cleanup()
{
    // The beep hook is removed and the messages copied before the collector is destroyed; any
    // error a test did not clear fails it.
    beep_.reset();
    const QStringList errors = errors_->messages;
    errors_.reset();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
}

void DetectUnitTest::listsWhatDetectionFinds_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<ProductIds>("ids");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("supported");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QList<int>>("queried");

    // Converts each shared DetectionCase into the Qt column types, each row named as in the table.
    for (const DetectionCase &row : DetectionCases()) {
        QStringList rows;
        for (const std::string &text : row.rows)
            rows << QString::fromStdString(text);
        QTest::newRow(row.name.c_str()) << row.mask << Ids(row.ids) << rows << row.supportedMask
                                        << QString::fromStdString(row.memo)
                                        << QList<int>(row.queried.begin(), row.queried.end());
    }
}

void DetectUnitTest::listsWhatDetectionFinds()
{
    QFETCH(uint, mask);
    QFETCH(ProductIds, ids);
    QFETCH(QStringList, rows);
    QFETCH(int, supported);
    QFETCH(QString, memo);
    QFETCH(QList<int>, queried);

    // The device is created and scripted before the dialog, since constructing the dialog already
    // runs a detection.
    RecordingDevice device;
    Script(device, mask, ids);
    TDetectForm dialog(nullptr);

    QCOMPARE(Rows(dialog), rows);
    QCOMPARE(SupportedMask(), supported);
    QCOMPARE(dialog.StatusMemo->toPlainText(), memo);
    // Row 0 is expected selected on opening in every case, including those with no device at index
    // 0.
    QCOMPARE(SelectedRow(dialog), 0);
    QCOMPARE(device.Described(), DetectionCallsOf(queried));
}

void DetectUnitTest::productIdStartsAtZeroInEachDetection()
{
    RecordingDevice device;
    Script(device, 0x01, {{0, 0x4001}});
    TDetectForm dialog(nullptr);
    QCOMPARE(Rows(dialog).first(), QString("0: Tarvex"));

    // The board stops answering: the ID found by the first detection must not carry over.
    device.productIds.clear();
    // Redetect queries index 0 again; with no scripted ID the device leaves the variable
    // untouched, so "0000" appears only if the dialog zeroes it before each query.
    QTest::mouseClick(dialog.DetectButton, Qt::LeftButton);

    QCOMPARE(Rows(dialog), RowTexts({{0, "0000 <not for this sample>"}}));
    QCOMPARE(SupportedMask(), 0);
    QCOMPARE(dialog.StatusMemo->toPlainText(), NoneFoundText);
}

void DetectUnitTest::redetectLeavesNoRowSelected()
{
    RecordingDevice device;
    Script(device, 0x01, {{0, 0x4001}});
    TDetectForm dialog(nullptr);
    ShowActive(dialog);
    QCOMPARE(SelectedRow(dialog), 0);
    // Text typed into the memo is expected to be replaced by Redetect's message.
    dialog.StatusMemo->setPlainText("typed by the user");

    QTest::mouseClick(dialog.DetectButton, Qt::LeftButton);
    QCOMPARE(SelectedRow(dialog), -1);
    QCOMPARE(Rows(dialog), RowTexts({{0, "Tarvex"}}));
    QCOMPARE(dialog.StatusMemo->toPlainText(), ChooseText);

    // Focus reaching the list gives it a current row, but that is not a selection.
    dialog.DeviceList->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(dialog.GoButton, Qt::LeftButton);
    // Go with no selection beeps once and keeps the dialog open with result 0.
    QCOMPARE(beeps_, 1);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);

    dialog.DeviceList->setCurrentRow(0);
    QTest::mouseClick(dialog.GoButton, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.SelectedIndex, 0);
    QCOMPARE(beeps_, 1);

    // Two detections, one from construction and one from Redetect, each GetDevices followed by the
    // query of index 0.
    const std::vector<std::string> once = DetectionCallsOf({0});
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    QCOMPARE(device.Described(), twice);
}

void DetectUnitTest::goAcceptsOnlySupportedRows_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<ProductIds>("ids");
    QTest::addColumn<int>("row");  // -1: nothing selected; -2: as the dialog opened
    QTest::addColumn<bool>("accepted");

    for (const GoCase &row : GoCases())
        QTest::newRow(row.name.c_str()) << row.mask << Ids(row.ids) << row.row << row.accepted;
}

void DetectUnitTest::goAcceptsOnlySupportedRows()
{
    QFETCH(uint, mask);
    QFETCH(ProductIds, ids);
    QFETCH(int, row);
    QFETCH(bool, accepted);

    RecordingDevice device;
    Script(device, mask, ids);
    TDetectForm dialog(nullptr);
    // The calls as they stood after construction; Go is expected to add none.
    const std::vector<std::string> detection = device.Described();

    bool stayedOpen = false;
    // The zero timer fires once exec's event loop runs, so the click happens inside the modal run;
    // when Go refused, reject ends that loop so exec can return.
    QTimer::singleShot(0, &dialog, [&] {
        if (row == -1)
            dialog.DeviceList->clearSelection();
        else if (row >= 0)
            dialog.DeviceList->setCurrentRow(row);
        QTest::mouseClick(dialog.GoButton, Qt::LeftButton);
        stayedOpen = dialog.isVisible();
        if (stayedOpen)
            dialog.reject();
    });
    const int result = dialog.exec();

    // Accepted cases expect no beep and a closed dialog; refused ones expect one beep and the
    // dialog still visible just after the click.
    QCOMPARE(result == QDialog::Accepted, accepted);
    QCOMPARE(stayedOpen, !accepted);
    QCOMPARE(beeps_, accepted ? 0 : 1);
    if (accepted)
        QCOMPARE(dialog.SelectedIndex, row == -2 ? 0 : row);
    QCOMPARE(device.Described(), detection);
}

void DetectUnitTest::closingIsNotAChoice()
{
    RecordingDevice device;
    TDetectForm dialog(nullptr);
    // close() during exec is expected to end it as Rejected without a beep.
    QTimer::singleShot(0, &dialog, [&] { dialog.close(); });

    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(beeps_, 0);
}

void DetectUnitTest::keysPressNoDefaultOrCancelButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("onGo");  // focus on Go, else on the list
    QTest::addColumn<bool>("accepted");

    // Neither button is a default, so Return and Enter in the list accept nothing and Escape
    // leaves the dialog open; only Space on a focused Go clicks it.
    QTest::newRow("Return in the list") << int(Qt::Key_Return) << false << false;
    QTest::newRow("Enter in the list") << int(Qt::Key_Enter) << false << false;
    QTest::newRow("Escape in the list") << int(Qt::Key_Escape) << false << false;
    QTest::newRow("Escape on a focused Go") << int(Qt::Key_Escape) << true << false;
    QTest::newRow("Space on a focused Go") << int(Qt::Key_Space) << true << true;
}

void DetectUnitTest::keysPressNoDefaultOrCancelButton()
{
    QFETCH(int, key);
    QFETCH(bool, onGo);
    QFETCH(bool, accepted);

    RecordingDevice device;
    Script(device, 0x01, {{0, 0x4001}});
    TDetectForm dialog(nullptr);
    ShowActive(dialog);
    const std::vector<std::string> detection = device.Described();
    QVERIFY(!dialog.GoButton->isDefault());
    QVERIFY(!dialog.DetectButton->isDefault());

    // The cast gives both branches of the conditional one pointer type.
    QWidget *target = onGo ? static_cast<QWidget *>(dialog.GoButton) : dialog.DeviceList;
    target->setFocus(Qt::TabFocusReason);
    QTest::keyClick(target, Qt::Key(key));

    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(beeps_, 0);
    QCOMPARE(device.Described(), detection);
}

void DetectUnitTest::doubleClickDoesNothing()
{
    RecordingDevice device;
    Script(device, 0x03, {{0, 0x4001}, {1, 0xAB}});
    TDetectForm dialog(nullptr);
    ShowActive(dialog);
    const std::vector<std::string> detection = device.Described();

    // Row 0 holds a supported board and row 1 another product; a double click on either is
    // expected only to select it.
    for (int row : {0, 1}) {
        const QRect place = dialog.DeviceList->visualItemRect(dialog.DeviceList->item(row));
        QTest::mouseDClick(dialog.DeviceList->viewport(), Qt::LeftButton, {}, place.center());
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(SelectedRow(dialog), row);
    }
    QCOMPARE(beeps_, 0);
    QCOMPARE(Rows(dialog), RowTexts({{0, "Tarvex"}, {1, "00AB <not for this sample>"}}));
    QCOMPARE(device.Described(), detection);
}

void DetectUnitTest::tabVisitsTheControlsInOrder()
{
    RecordingDevice device;
    TDetectForm dialog(nullptr);
    ShowActive(dialog);

    const QString status = dialog.StatusMemo->toPlainText();

    // Forward order is Go, Redetect, list, memo and back to Go; reversing the same list checks
    // Shift+Tab.
    QList<QWidget *> order{dialog.GoButton, dialog.DetectButton, dialog.DeviceList, dialog.StatusMemo,
                           dialog.GoButton};
    // Go holds the focus as the dialog opens.
    QCOMPARE(QApplication::focusWidget(), order.first());
    QCOMPARE(TabThrough(order, false), QString());
    std::reverse(order.begin(), order.end());
    QCOMPARE(TabThrough(order, true), QString());
    // Neither key typed anything into the memo.
    QCOMPARE(dialog.StatusMemo->toPlainText(), status);
}

void DetectUnitTest::detectionFailureIsReported()
{
    RecordingDevice device;
    Script(device, 0x03, {{0, 0x4001}, {1, 0x4002}});
    // The handler runs after the call is recorded, so the throw comes from inside the query of
    // index 1, after index 0 was listed.
    device.onCall = [](const DeviceCall &call) {
        if (call.function == "QueryDeviceInfo" && call.device == 1)
            throw std::runtime_error("The board stopped answering.");
    };
    TDetectForm dialog(nullptr);

    // The exception reaches the error reporter as one message instead of escaping the constructor;
    // clearing it keeps cleanup from failing the test.
    QCOMPARE(errors_->messages, QStringList{"The board stopped answering."});
    errors_->messages.clear();
    // Only the row filled before the failure is listed.
    QCOMPARE(Rows(dialog), QStringList{"0: Tarvex"});

    // The dialog keeps working: a Redetect once the board answers lists everything.
    device.onCall = nullptr;
    QTest::mouseClick(dialog.DetectButton, Qt::LeftButton);
    QCOMPARE(Rows(dialog), RowTexts({{0, "Tarvex"}, {1, "Tarvex"}}));
    QCOMPARE(SupportedMask(), 0x03);
}

void DetectUnitTest::controlsFollowTheSize_data()
{
    QTest::addColumn<QSize>("size");  // invalid: as the dialog opens
    QTest::newRow("as opened") << QSize();
    QTest::newRow("larger") << QSize(500, 400);
    QTest::newRow("smaller than drawn") << QSize(200, 120);
}

void DetectUnitTest::controlsFollowTheSize()
{
    QFETCH(QSize, size);

    RecordingDevice device;
    TDetectForm dialog(nullptr);
    ShowActive(dialog);
    if (size.isValid()) {
        dialog.resize(size);
        QTRY_COMPARE(dialog.size(), size);
    } else {
        // As opened, the dialog is at least 257 by 162.
        QVERIFY(dialog.width() >= 257);
        QVERIFY(dialog.height() >= 162);
    }

    const int w = dialog.width();
    const int h = dialog.height();
    // The memo spans the full width, 57 high at the bottom; the panel is 89 wide on the right
    // above it; the list fills the rest; the buttons keep fixed places. At 500x400 the list is 411
    // by 343 at 0,0.
    QCOMPARE(dialog.StatusMemo->geometry(), QRect(0, h - 57, w, 57));
    QCOMPARE(dialog.Panel1->geometry(), QRect(w - 89, 0, 89, h - 57));
    QCOMPARE(dialog.DeviceList->geometry(), QRect(0, 0, w - 89, h - 57));
    QCOMPARE(dialog.GoButton->geometry(), QRect(8, 8, 73, 25));
    QCOMPARE(dialog.DetectButton->geometry(), QRect(8, 40, 73, 25));
}

void DetectUnitTest::everyRowShowsWhole_data()
{
    QTest::addColumn<uint>("productId");
    QTest::newRow("four digits") << 0xABu;
    // Eight of one digit, for each digit: whichever the font draws widest.
    for (uint digit = 0; digit < 16; ++digit) {
        const QByteArray name = "eight of " + QByteArray::number(digit, 16).toUpper();
        // Multiplying by 0x11111111 repeats the digit in all eight places, e.g. 0xA gives
        // 0xAAAAAAAA.
        QTest::newRow(name.constData()) << digit * 0x11111111u;
    }
}

void DetectUnitTest::everyRowShowsWhole()
{
    QFETCH(uint, productId);

    RecordingDevice device;
    // All eight indices present with the same ID fill the list.
    device.devicesMask = 0xFF;
    for (int i = 0; i < 8; ++i)
        device.productIds[i] = productId;
    TDetectForm dialog(nullptr);
    ShowActive(dialog);

    QCOMPARE(dialog.DeviceList->count(), 8);
    // Zero scroll ranges mean nothing overflows; each row's rectangle must then lie inside the
    // viewport.
    QCOMPARE(dialog.DeviceList->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(dialog.DeviceList->verticalScrollBar()->maximum(), 0);
    const QRect visible = dialog.DeviceList->viewport()->rect();
    for (int i = 0; i < 8; ++i)
        QVERIFY2(visible.contains(dialog.DeviceList->visualItemRect(dialog.DeviceList->item(i))),
                 qPrintable(dialog.DeviceList->item(i)->text()));
}

void DetectUnitTest::memoWrapsAndTakesTyping()
{
    RecordingDevice device;
    device.devicesMask = 0;
    TDetectForm dialog(nullptr);
    ShowActive(dialog);

    QCOMPARE(dialog.StatusMemo->toPlainText(), NoneFoundText);
    // A zero horizontal range means the long message wraps instead of scrolling sideways.
    QCOMPARE(dialog.StatusMemo->horizontalScrollBar()->maximum(), 0);

    dialog.StatusMemo->setFocus(Qt::TabFocusReason);
    // The cursor goes to the end so the typed text is appended.
    dialog.StatusMemo->moveCursor(QTextCursor::End);
    QTest::keyClicks(dialog.StatusMemo, " Noted.");
    QCOMPARE(dialog.StatusMemo->toPlainText(), NoneFoundText + " Noted.");
}

void DetectUnitTest::opensCentredOnTheScreen()
{
    RecordingDevice device;
    TDetectForm dialog(nullptr);
    ShowActive(dialog);

    QCOMPARE(dialog.windowTitle(), QString("Device Selection - Tarvex Sample"));
    // Compares the frame's centre with the centre of the screen's available area, allowing a
    // combined offset of two pixels.
    const QPoint offset = dialog.frameGeometry().center() - dialog.screen()->availableGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QString("off by %1,%2").arg(offset.x()).arg(offset.y())));
}

QTEST_MAIN(DetectUnitTest)
#include "DetectUnitTest.moc"
