// The maker's library, found the way the program finds it, receives every
// argument exactly as given and its answers come back. Built twice: once
// beside the stand-in library, once run with the stand-in on the search path.
#include "device/Kestrix.h"
#include "device/KestrixChoice.h"

#include <QtTest>

#include <functional>

using ExportedCall = std::function<void()>;
// Registered so that a data column can carry the exported call each row makes.
Q_DECLARE_METATYPE(ExportedCall)

class MakersLibraryTest : public QObject {
    Q_OBJECT

    QTemporaryDir logDir_;

    QString LogFile() const { return logDir_.filePath("calls.log"); }

    QStringList LogLines() const
    {
        QFile log(LogFile());
        if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        // Skipping empty parts drops the piece after the final newline; a missing or unreadable
        // file reads as no lines.
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(logDir_.isValid());
        // Set once for the whole run, so the log grows across tests and rows;
        // argumentsArriveIntact compares only the lines its own call added.
        qputenv("KESTRIX_STANDIN_LOG", LogFile().toLocal8Bit());
    }

    void init()
    {
        qunsetenv("KESTRIX_STANDIN_DEVICES");
        qunsetenv("KESTRIX_STANDIN_PRODUCTS");
        qunsetenv("KESTRIX_STANDIN_BUSY");
    }

    void theMakersLibraryAnswers()
    {
        const KestrixChoice &choice = ActiveKestrixChoice();
        QCOMPARE(int(choice.source), int(KestrixSource::MakersLibrary));
        // Canonical paths make a relative or linked path equal to the expected file.
        QCOMPARE(QFileInfo(QString::fromStdString(choice.libraryPath)).canonicalFilePath(),
                 QFileInfo(EXPECTED_LIBRARY).canonicalFilePath());
        QCOMPARE(QString::fromStdString(choice.problem), QString());
        // With the maker's library chosen, no simulated board is active.
        QVERIFY(!ActiveSimulatedBoard());
    }

    void argumentsArriveIntact_data()
    {
        QTest::addColumn<ExportedCall>("call");
        QTest::addColumn<QStringList>("logged");

        QTest::newRow("GetDevices") << ExportedCall([] { GetDevices(); }) << QStringList{"GetDevices result=1"};
        QTest::newRow("QueryDeviceInfo") << ExportedCall([] {
            uint32_t id = 0;
            QueryDeviceInfo(0, &id, nullptr, nullptr, nullptr, nullptr);
        }) << QStringList{"QueryDeviceInfo device=0 productId=given extras=null,null,null,null filled=4001 result=0"};
        QTest::newRow("QueryDeviceInfo, extras given") << ExportedCall([] {
            uint32_t id = 0, extra = 0;
            QueryDeviceInfo(3, &id, nullptr, &extra, nullptr, &extra);
        }) << QStringList{"QueryDeviceInfo device=3 productId=given extras=null,given,null,given filled=none result=1167"};
        QTest::newRow("DACOutputOpen at 10 kHz") << ExportedCall([] {
            double clock = 10000;
            DACOutputOpen(0, &clock);
        }) << QStringList{"DACOutputOpen device=0 clockHz=10000 result=0"};
        QTest::newRow("DACOutputOpen, every bit of the double") << ExportedCall([] {
            // 100000/3 has no exact double; the 17 significant digits in the log show that the
            // value arrived bit for bit.
            double clock = 100000.0 / 3;
            DACOutputOpen(6, &clock);
        }) << QStringList{"DACOutputOpen device=6 clockHz=33333.333333333336 result=0"};
        QTest::newRow("two frames of eight") << ExportedCall([] {
            // Two frames of eight; 65535, 32768 and 32767 test the ends and the middle of the
            // unsigned 16-bit range.
            uint16_t values[] = {0, 1, 2, 3, 4, 5, 6, 7, 65535, 32768, 32767, 256, 255, 4097, 40000, 9};
            DACOutputSetCount(0, 8);
            DACOutputFrame(0, 2, values);
        }) << QStringList{"DACOutputSetCount device=0 count=8 result=0",
                          "DACOutputFrame device=0 frames=2 count=8 values=0,1,2,3,4,5,6,7,65535,32768,32767,256,255,4097,40000,9 result=0"};
        QTest::newRow("three frames of three, device 2") << ExportedCall([] {
            uint16_t values[] = {11, 12, 13, 21, 22, 23, 31, 32, 33};
            DACOutputSetCount(2, 3);
            DACOutputFrame(2, 3, values);
        }) << QStringList{"DACOutputSetCount device=2 count=3 result=0",
                          "DACOutputFrame device=2 frames=3 count=3 values=11,12,13,21,22,23,31,32,33 result=0"};
        QTest::newRow("a frame count of 0") << ExportedCall([] {
            uint16_t values[] = {1, 2, 3, 4, 5, 6, 7, 8};
            DACOutputSetCount(0, 8);
            DACOutputFrame(0, 0, values);
        }) << QStringList{"DACOutputSetCount device=0 count=8 result=0",
                          "DACOutputFrame device=0 frames=0 count=8 values= result=0"};
        QTest::newRow("the clock divisor request") << ExportedCall([] {
            GenericVendorWrite(0, KestrixSetClockDivisor, 0, 1200, 0, nullptr);
        }) << QStringList{"GenericVendorWrite device=0 request=0xb2 value=0 index=1200 length=0 data=null result=0"};
        QTest::newRow("a vendor request with every slot different") << ExportedCall([] {
            char data[4] = {};
            // The value -2 checks that value keeps its sign, 70000 that index keeps bits past 16,
            // and 0x1234 that the request is not cut to a byte.
            GenericVendorWrite(7, 0x1234, -2, 70000, 4, data);
        }) << QStringList{"GenericVendorWrite device=7 request=0x1234 value=-2 index=70000 length=4 data=given result=0"};
    }

    void argumentsArriveIntact()
    {
        QFETCH(ExportedCall, call);
        QFETCH(QStringList, logged);

        // Counting the lines first leaves out the entries from earlier tests and rows.
        const qsizetype before = LogLines().size();
        call();
        QCOMPARE(LogLines().mid(before), logged);
    }

    void answersComeBack_data()
    {
        QTest::addColumn<QByteArray>("products");
        QTest::addColumn<int>("device");
        QTest::addColumn<uint>("productId");
        QTest::addColumn<int>("result");

        const uint untouched = 0xFFFFFFFF;
        QTest::newRow("index 1") << QByteArray("0=4001,1=4002,2=AB") << 1 << 0x4002u << 0;
        QTest::newRow("index 2") << QByteArray("0=4001,1=4002,2=AB") << 2 << 0xABu << 0;
        QTest::newRow("an index not listed") << QByteArray("0=4001,1=4002,2=AB") << 3 << untouched << 1167;
    }

    void answersComeBack()
    {
        QFETCH(QByteArray, products);
        QFETCH(int, device);
        QFETCH(uint, productId);
        QFETCH(int, result);

        // GetDevices must return the value this variable gives, unchanged.
        qputenv("KESTRIX_STANDIN_DEVICES", "0x85");
        qputenv("KESTRIX_STANDIN_PRODUCTS", products);
        QCOMPARE(GetDevices(), 0x85);
        uint32_t id = 0xFFFFFFFF;
        QCOMPARE(QueryDeviceInfo(device, &id, nullptr, nullptr, nullptr, nullptr), result);
        QCOMPARE(id, productId);
    }

    void notReadyComesBack()
    {
        // As the expected results show, "2:3" makes the second to fourth frame calls come back not
        // ready, while the others succeed.
        qputenv("KESTRIX_STANDIN_BUSY", "2:3");
        uint16_t values[8] = {};
        DACOutputSetCount(0, 8);
        QList<int> results;
        for (int i = 0; i < 6; ++i)
            results << DACOutputFrame(0, 1, values);
        QCOMPARE(results, (QList<int>{0, KestrixNotReady, KestrixNotReady, KestrixNotReady, 0, 0}));
    }
};

QTEST_APPLESS_MAIN(MakersLibraryTest)
#include "MakersLibraryTest.moc"
