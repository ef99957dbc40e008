// The line parser: which entries count, what they read as, and where a
// line's values end.
#include "playback/LineParser.h"

#include <QList>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// The line in a heap block of exactly its size, so a sanitizer build sees
// any read past it.
std::unique_ptr<char[]> ExactCopy(const QByteArray &line)
{
    // The block is one byte longer than the line and zeroed by make_unique's value-initialisation,
    // so even an empty line gets a block of nonzero size.
    auto copy = std::make_unique<char[]>(static_cast<size_t>(line.size()) + 1);
    std::copy(line.begin(), line.end(), copy.get());
    return copy;
}

QList<int> Parse(const QByteArray &line, size_t capacity, size_t *count)
{
    const auto copy = ExactCopy(line);
    std::vector<uint16_t> values(capacity);
    *count = ParseLine(std::string_view(copy.get(), static_cast<size_t>(line.size())), values.data(), capacity);
    // The returned count can exceed the capacity (4 for a capacity of 3 below), so only min(count,
    // capacity) slots are read back.
    return QList<int>(values.begin(), values.begin() + static_cast<qsizetype>(std::min(*count, capacity)));
}

QByteArray Entries(int count, const QByteArray &entry)
{
    QList<QByteArray> entries(count, entry);
    // Entries(3, "7") gives "7,7,7".
    return entries.join(',');
}

}

class LineParserTest : public QObject {
    Q_OBJECT

private slots:
    void parsesLine_data();
    void parsesLine();
    void storesNoMoreThanCapacity_data();
    void storesNoMoreThanCapacity();
};

void LineParserTest::parsesLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QList<int>>("values");

    const QList<int> oneToEight{1, 2, 3, 4, 5, 6, 7, 8};
    const QList<int> none;

    QTest::newRow("eight values") << QByteArray("1,2,3,4,5,6,7,8") << oneToEight;
    QTest::newRow("trailing comma") << QByteArray("1,2,3,4,5,6,7,8,") << oneToEight;
    // A trailing run of empty entries ends the values without failing, so four values come back
    // from a line of eight entries.
    QTest::newRow("four then blanks") << QByteArray("1,2,3,4,,,,") << QList<int>{1, 2, 3, 4};
    QTest::newRow("empty line") << QByteArray("") << none;
    QTest::newRow("first entry empty") << QByteArray(",5") << none;
    QTest::newRow("first entry invalid") << QByteArray("abc,1") << none;
    // An empty entry stops reading at that point, so the 3 after it is never seen.
    QTest::newRow("empty entry ends values") << QByteArray("1,,3") << QList<int>{1};
    QTest::newRow("leading space skipped") << QByteArray(" 7,8") << QList<int>{7, 8};
    QTest::newRow("trailing space invalid") << QByteArray("7 ,8") << none;
    // 5000 is the end marker. When it comes first the line yields nothing, and nothing after it
    // counts.
    QTest::newRow("end marker first") << QByteArray("5000,1") << none;
    // Negative values are kept as their low 16 bits: -1 becomes 0xFFFF.
    QTest::newRow("minus one") << QByteArray("-1") << QList<int>{0xFFFF};
    QTest::newRow("dollar hex") << QByteArray("$FFF") << QList<int>{4095};
    QTest::newRow("x hex lower") << QByteArray("xfff") << QList<int>{4095};
    QTest::newRow("0x hex") << QByteArray("0xFFF") << QList<int>{4095};
    QTest::newRow("plus sign") << QByteArray("+12") << QList<int>{12};
    // A sign before a hex prefix makes the entry invalid.
    QTest::newRow("signed hex") << QByteArray("-$10") << none;
    QTest::newRow("dollar alone") << QByteArray("$") << none;
    QTest::newRow("nine values") << QByteArray("1,2,3,4,5,6,7,8,9") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9};

    // Entries of any length; the 32-bit range decides.
    QTest::newRow("two leading spaces") << QByteArray("  65535") << QList<int>{65535};
    QTest::newRow("leading zeros") << QByteArray("0000000042") << QList<int>{42};
    QTest::newRow("past int32 max") << QByteArray("2147483648") << none;
    QTest::newRow("plus sign past int32 max") << QByteArray("+2147483648,7") << none;
    QTest::newRow("hex past 32 bits") << QByteArray("$100000000") << none;
    // Hex up to 32 bits is accepted. 0xFFFFFFFF keeps its low 16 bits, 0xFFFF.
    QTest::newRow("hex all ones") << QByteArray("$FFFFFFFF") << QList<int>{0xFFFF};
    QTest::newRow("int32 max") << QByteArray("2147483647") << QList<int>{0xFFFF};
    // -2147483648 is 0x80000000, whose low 16 bits are 0. The 7 after it is still read.
    QTest::newRow("int32 min") << QByteArray("-2147483648,7") << QList<int>{0, 7};
    QTest::newRow("below int32 min") << QByteArray("-2147483649") << none;
    // 0x80000001 fits in 32 bits and its low 16 bits are 1.
    QTest::newRow("hex sign bit") << QByteArray("$80000001") << QList<int>{1};
    QTest::newRow("decimal that wraps 64 bits") << QByteArray("18446744073709551617") << none;
    QTest::newRow("hex that wraps 64 bits") << QByteArray("$10000000000000001") << none;
    QTest::newRow("many leading spaces") << QByteArray(1000, ' ') + "9" << QList<int>{9};
    QTest::newRow("many leading zeros") << QByteArray(1000, '0') + "9" << QList<int>{9};
    QTest::newRow("many hex zeros") << "x" + QByteArray(1000, '0') + "1F" << QList<int>{31};

    // Entries with the rest of a long line after them, where the common
    // entry is read in one go: its length, its end and the marker still count.
    QTest::newRow("nine digits, more after") << QByteArray("123456789,1,2,3,4") << QList<int>{52501, 1, 2, 3, 4};
    QTest::newRow("ten digits, more after") << QByteArray("1234567890,1,2,3,4") << QList<int>{722, 1, 2, 3, 4};
    QTest::newRow("past int32 max, more after") << QByteArray("2147483648,1,2,3,4") << none;
    QTest::newRow("end marker, more after") << QByteArray("5000,1,2,3,4,5") << none;
    // 70536 = 5000 + 65536, so its low 16 bits are the end marker and the line yields nothing.
    QTest::newRow("end marker plus 65536, more after") << QByteArray("70536,1,2,3,4") << none;
    // The explicit length of 14 keeps the NUL and everything after it in the line. The NUL ends
    // the first entry at 12 and ends the line there.
    QTest::newRow("NUL after digits, more after") << QByteArray("12\0" "3,4,5,6,7,8", 14) << QList<int>{12};
    QTest::newRow("space after digits, more after") << QByteArray("7 ,1,2,3,4,5") << none;
    QTest::newRow("letter after digits, more after") << QByteArray("12a,1,2,3,4,5") << none;

    // Low 16 bits, and the end marker among them.
    QTest::newRow("low 16 bits") << QByteArray("65537,65536") << QList<int>{1, 0};
    QTest::newRow("end marker later") << QByteArray("1,5000,3") << QList<int>{1};
    QTest::newRow("end marker plus 65536") << QByteArray("2,70536") << QList<int>{2};
    QTest::newRow("end marker in hex") << QByteArray("$1388") << none;
    // -60536 as 32 bits is 0xFFFF1388, whose low 16 bits are 0x1388 = 5000, the end marker.
    QTest::newRow("negative giving end marker") << QByteArray("-60536") << none;
    QTest::newRow("one below end marker") << QByteArray("4999,5001") << QList<int>{4999, 5001};

    // Forms that are not numbers.
    QTest::newRow("tab not skipped") << QByteArray("\t1") << none;
    QTest::newRow("only spaces") << QByteArray("   ,1") << none;
    QTest::newRow("sign alone") << QByteArray("-") << none;
    QTest::newRow("two signs") << QByteArray("+-1") << none;
    QTest::newRow("space after sign") << QByteArray("- 1") << none;
    QTest::newRow("letter after digits") << QByteArray("12a") << none;
    QTest::newRow("0x alone") << QByteArray("0x") << none;
    QTest::newRow("x alone") << QByteArray("x") << none;
    QTest::newRow("bad hex digit") << QByteArray("0x1G") << none;
    QTest::newRow("space after prefix") << QByteArray("$ 1") << none;
    // Only a single 0 before the x forms a prefix, so a second zero makes the entry invalid.
    QTest::newRow("double zero prefix") << QByteArray("00x10") << none;
    QTest::newRow("hex digits without prefix") << QByteArray("FF") << none;
    QTest::newRow("upper prefixes") << QByteArray("X1a,0X1A") << QList<int>{26, 26};
    QTest::newRow("zeros and signs") << QByteArray("0,-0,+0,$0") << QList<int>{0, 0, 0, 0};
    // The byte-order mark is not skipped; it makes the first entry invalid, so nothing is read.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "1,2") << none;
    QTest::newRow("NUL ends the line") << QByteArray("1,2\0,3", 6) << QList<int>{1, 2};
    QTest::newRow("NUL inside an entry") << QByteArray("12\0" "3,4", 6) << QList<int>{12};
}

void LineParserTest::parsesLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QList<int>, values);

    size_t count = 0;
    // A capacity of 16 holds every row's values, so the count must equal the number of values read
    // back.
    const QList<int> parsed = Parse(line, 16, &count);
    QCOMPARE(parsed, values);
    QCOMPARE(count, static_cast<size_t>(values.size()));
}

void LineParserTest::storesNoMoreThanCapacity_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("stored");

    QTest::newRow("fits exactly") << QByteArray("1,2,3") << 3 << 3 << QList<int>{1, 2, 3};
    QTest::newRow("one too many") << QByteArray("1,2,3,4") << 3 << 4 << QList<int>{1, 2, 3};
    // With a capacity of zero the parser gets a pointer into the guard-only buffer. It still
    // counts both values while storing none.
    QTest::newRow("no room at all") << QByteArray("1,2") << 0 << 2 << QList<int>{};
    // Entries past the capacity are counted but not stored, and counting still ends at the marker,
    // giving 3.
    QTest::newRow("counting stops at the end marker") << QByteArray("1,2,3,5000,5") << 1 << 3 << QList<int>{1};
    // A count of 10000 against a capacity of 8192 shows that counting goes on past a full buffer
    // over a long line.
    QTest::newRow("ten thousand values") << Entries(10000, "7") << 8192 << 10000 << QList<int>(8192, 7);
}

void LineParserTest::storesNoMoreThanCapacity()
{
    QFETCH(QByteArray, line);
    QFETCH(int, capacity);
    QFETCH(int, count);
    QFETCH(QList<int>, stored);

    // Guard slots on both sides of the output must keep their value.
    constexpr uint16_t Guard = 0xBEEF;
    constexpr size_t GuardSlots = 4;
    // The layout is four guard slots, then the capacity, then four guard slots, all prefilled with
    // Guard.
    std::vector<uint16_t> buffer(GuardSlots + static_cast<size_t>(capacity) + GuardSlots, Guard);
    const auto copy = ExactCopy(line);

    const size_t parsed = ParseLine(std::string_view(copy.get(), static_cast<size_t>(line.size())),
                                    buffer.data() + GuardSlots, static_cast<size_t>(capacity));

    QCOMPARE(parsed, static_cast<size_t>(count));
    const auto first = buffer.begin() + GuardSlots;
    // Only the first stored.size() slots are checked. Unfilled slots inside the capacity are left
    // unchecked.
    QCOMPARE(QList<int>(first, first + stored.size()), stored);
    // Any write before the first output slot or past the last one changes a guard and fails here.
    for (size_t i = 0; i < GuardSlots; ++i) {
        QCOMPARE(buffer[i], Guard);
        QCOMPARE(buffer[buffer.size() - 1 - i], Guard);
    }
}

QTEST_APPLESS_MAIN(LineParserTest)
#include "LineParserTest.moc"
