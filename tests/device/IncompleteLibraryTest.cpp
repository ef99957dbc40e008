// Run with a library on the search path that lacks DACOutputFrame: the
// program says which file and what is missing, and the simulated board
// answers instead, without a single call reaching that library.
#include "device/Kestrix.h"
#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"

#include <QtTest>

class IncompleteLibraryTest : public QObject {
    Q_OBJECT

    QTemporaryDir logDir_;

    QString LogFile() const { return logDir_.filePath("calls.log"); }

private slots:
    void initTestCase()
    {
        QVERIFY(logDir_.isValid());
        qputenv("KESTRIX_STANDIN_LOG", LogFile().toLocal8Bit());
    }

    void theReasonNamesFileAndFunction()
    {
        const KestrixChoice &choice = ActiveKestrixChoice();
        QCOMPARE(int(choice.source), int(KestrixSource::SimulatedBoard));
        const QString path = QString::fromStdString(choice.libraryPath);
        QCOMPARE(QFileInfo(path).canonicalFilePath(), QFileInfo(EXPECTED_LIBRARY).canonicalFilePath());
        QCOMPARE(QString::fromStdString(choice.problem), path + " has no function DACOutputFrame");
    }

    void theSimulatedBoardAnswers()
    {
        QVERIFY(ActiveSimulatedBoard());
        uint32_t productId = 0;
        QCOMPARE(GetDevices(), 1);
        QCOMPARE(QueryDeviceInfo(0, &productId, nullptr, nullptr, nullptr, nullptr), 0);
        QCOMPARE(productId, 0x4001u);
        double clock = 10000;
        QCOMPARE(DACOutputOpen(0, &clock), 0);
        QCOMPARE(ActiveSimulatedBoard()->State().clockHz, 10000.0);
        QVERIFY(!QFileInfo::exists(LogFile()));
    }
};

QTEST_APPLESS_MAIN(IncompleteLibraryTest)
#include "IncompleteLibraryTest.moc"
