// A maker's library that is found but cannot be used: the person is told
// which file and what is wrong before the device selection appears, and the
// simulated board answers instead. Built twice: once with a library on the
// search path that lacks a function, once with a file there that is no
// library at all.
#include "device/KestrixChoice.h"
#include "tests/support/WindowDriving.h"
#include "ui-qt/DefaultExceptionHandler.h"
#include "ui-qt/Unit1.h"

#include <QtTest>

class UnusableLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void toldBeforeTheSelectionAndTheSimulatedBoardAnswers();
};

void UnusableLibraryTest::toldBeforeTheSelectionAndTheSimulatedBoardAnswers()
{
    QStringList errors;
    bool detectedFirst = false;
    const ScopedErrorReporter reporter([&](QWidget *, const QString &message) {
        errors << message;
        // The dialog's detection marks the simulated board's index 0 as supported.
        detectedFirst = DeviceSupported[0];
    });
    AnswerDeviceSelection(0);

    TForm1 form;

    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral(EXPECTED_PROBLEM)), qPrintable(errors.first()));
    QVERIFY2(!detectedFirst, "the device selection ran before the error box");
    QCOMPARE(ActiveKestrixChoice().source, KestrixSource::SimulatedBoard);
    // The simulated board's one board was offered and chosen.
    QVERIFY(form.DeviceChosen());
}

QTEST_MAIN(UnusableLibraryTest)
#include "UnusableLibraryTest.moc"
