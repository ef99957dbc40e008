// The clock rate control: the divisor and request it sends, and the label text.
#include "playback/ClockRate.h"
#include "playback/Playback.h"
#include "tests/support/RecordingDevice.h"

#include <QObject>
#include <QString>
#include <QTest>

#include <stdexcept>
#include <string>

namespace {
// The request as the recording device describes it: device, request code 0xB2,
// value 0, the divisor as index, no data.
std::string VendorWrite(int device, int divisor)
{
    // The request code appears here in decimal, 178 (0xB2), and the whole string must match
    // device.Described() character for character, so changing the format here breaks every
    // comparison.
    return "GenericVendorWrite(" + std::to_string(device) + ", 178, 0, " + std::to_string(divisor) + ", 0)";
}
}

class ClockRateTest : public QObject {
    Q_OBJECT

private slots:
    // Each test function starts with device index 3, which is why every expected request below is
    // built with VendorWrite(3, ...).
    void init() { DeviceIndex = 3; }

    void sendsTheDivisorForEveryPosition_data();
    void sendsTheDivisorForEveryPosition();
    void sendsAgainForTheSamePosition();
    void refusesPositionsOutsideTheRange_data();
    void refusesPositionsOutsideTheRange();
};

void ClockRateTest::sendsTheDivisorForEveryPosition_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("divisor");
    QTest::addColumn<QString>("label");

    QTest::newRow("1 kHz, the largest divisor") << 1 << 12000 << "1KHz";
    QTest::newRow("10 kHz, the start") << 10 << 1200 << "10KHz";
    // 12000 / 64 = 187.5 is the only exact half for positions 1 to 125, and rounding half up gives
    // (24000 + 64) / 128 = 188.
    QTest::newRow("64 kHz, the one exact half") << 64 << 188 << "64KHz";
    // (24000 + 125) / 250 = 96.5, which integer division truncates to 96, matching 12000 / 125 =
    // 96 exactly.
    QTest::newRow("125 kHz, the smallest divisor") << 125 << 96 << "125KHz";

    // 12000 / position rounded half up, in whole numbers: (24000 + p) / (2p).
    for (int position = 1; position <= 125; ++position) {
        const QByteArray name = "rule " + QByteArray::number(position);
        // The hand-picked rows above reappear here under their own names. For example, position 7
        // gives 24007 / 14 = 1714, and 12000 / 7 = 1714.28 also rounds to 1714.
        QTest::newRow(name.constData()) << position << (24000 + position) / (2 * position)
                                        << QString::number(position) + "KHz";
    }
}

void ClockRateTest::sendsTheDivisorForEveryPosition()
{
    QFETCH(int, position);
    QFETCH(int, divisor);
    QFETCH(QString, label);

    RecordingDevice device;
    // The device is created before the call so that it records the request. The returned string is
    // the label text.
    const std::string text = ApplyClockRate(position);

    QCOMPARE(QString::fromStdString(text), label);
    // Exactly one request per call, with nothing sent before or after it.
    QCOMPARE(device.Described(), std::vector<std::string>{VendorWrite(3, divisor)});
}

void ClockRateTest::sendsAgainForTheSamePosition()
{
    RecordingDevice device;
    const std::string first = ApplyClockRate(25);
    const std::string second = ApplyClockRate(25);

    QCOMPARE(first, std::string("25KHz"));
    QCOMPARE(second, first);
    // The same position sends again rather than being skipped as unchanged. (24000 + 25) / 50 =
    // 480.5 truncates to 480.
    QCOMPARE(device.Described(), (std::vector<std::string>{VendorWrite(3, 480), VendorWrite(3, 480)}));
}

void ClockRateTest::refusesPositionsOutsideTheRange_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("zero would divide by zero") << 0;
    QTest::newRow("negative") << -10;
    QTest::newRow("above the slider") << 126;
}

void ClockRateTest::refusesPositionsOutsideTheRange()
{
    QFETCH(int, position);

    RecordingDevice device;
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, ApplyClockRate(position));
    // No recorded calls means the range is checked before any request goes out, not after.
    QVERIFY(device.calls.empty());
}

QTEST_APPLESS_MAIN(ClockRateTest)
#include "ClockRateTest.moc"
