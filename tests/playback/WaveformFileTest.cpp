// Loading a data file: where its lines end, where its text ends, and what
// the user is told when it cannot be loaded.
#include "playback/WaveformFile.h"
#include "tests/support/FixtureFiles.h"

#include <QFile>
#include <QList>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

// Copies each line's view into a QByteArray of the view's own size, so a whole file can be
// compared with a table row in one QCOMPARE; the loop stops at LineCount(), so Line is never asked
// for an index past the last.
QList<QByteArray> LinesOf(const WaveformFile &file)
{
    QList<QByteArray> lines;
    for (uint64_t i = 0; i < file.LineCount(); ++i) {
        const std::string_view line = file.Line(i);
        lines << QByteArray(line.data(), static_cast<qsizetype>(line.size()));
    }
    return lines;
}

}

class WaveformFileTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void splitsLines_data();
    void splitsLines();
    void namesFileAndReason_data();
    void namesFileAndReason();
    void refusesLineBeyondTheLast();
    void reportsFileTooBigForMemory();
    void refusesSizesBeyondTheBuildsAddresses_data();
    void refusesSizesBeyondTheBuildsAddresses();

private:
    // Held by pointer so that init can replace it, which drops the previous temporary directory
    // and its files.
    std::unique_ptr<FixtureFiles> files_;
};

// QTest runs init before every row of a data-driven test, so each row writes into a directory of
// its own and a file such as absent.txt is never left over from an earlier row.
void WaveformFileTest::init() { files_ = std::make_unique<FixtureFiles>(); }

void WaveformFileTest::splitsLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<QByteArray>>("lines");

    using Lines = QList<QByteArray>;
    QTest::newRow("empty file") << QByteArray() << Lines{};
    QTest::newRow("one line, no end") << QByteArray("1,2") << Lines{"1,2"};
    // A final line end closes the last line and starts no empty one after it, yet "\n" alone still
    // gives one empty line, as the later rows show.
    QTest::newRow("LF at the end adds no line") << QByteArray("1,2\n") << Lines{"1,2"};
    QTest::newRow("CR LF at the end") << QByteArray("1,2\r\n") << Lines{"1,2"};
    QTest::newRow("lone CR at the end") << QByteArray("1,2\r") << Lines{"1,2"};
    QTest::newRow("LF between") << QByteArray("a\nb") << Lines{"a", "b"};
    QTest::newRow("CR LF between") << QByteArray("a\r\nb\r\n") << Lines{"a", "b"};
    QTest::newRow("lone CR between") << QByteArray("a\rb") << Lines{"a", "b"};
    QTest::newRow("mixed ends") << QByteArray("a\rb\nc\r\nd") << Lines{"a", "b", "c", "d"};
    QTest::newRow("empty line by LF") << QByteArray("a\n\nb") << Lines{"a", "", "b"};
    QTest::newRow("empty line by CR LF") << QByteArray("a\r\n\r\nb") << Lines{"a", "", "b"};
    // Only a CR directly followed by LF counts as one end; LF then CR is two, so an empty line
    // lies between them.
    QTest::newRow("LF then CR is two ends") << QByteArray("a\n\rb") << Lines{"a", "", "b"};
    // The CR ends "a", the CR LF ends an empty line, and being the last end it adds no third line.
    QTest::newRow("CR then CR LF") << QByteArray("a\r\r\n") << Lines{"a", ""};
    QTest::newRow("just a line end") << QByteArray("\n") << Lines{""};
    QTest::newRow("just CR LF") << QByteArray("\r\n") << Lines{""};
    QTest::newRow("two line ends") << QByteArray("\n\n") << Lines{"", ""};
    // The explicit length 7 keeps the NUL and what follows in the content; the loader stops at the
    // NUL, so "b" is kept as a line without an end and "c" and "d" are lost.
    QTest::newRow("NUL ends the text") << QByteArray("a\nb\0c\nd", 7) << Lines{"a", "b"};
    // The literal is split so the escape does not take the following 1 as one of its octal digits;
    // the same holds in the 16-bit row, and the split in the byte-order row stops the hex escape
    // from taking the 1.
    QTest::newRow("NUL first") << QByteArray("\0" "1,2\n", 5) << Lines{};
    QTest::newRow("NUL after a line end") << QByteArray("a\n\0b", 4) << Lines{"a"};
    // The CR alone ends "a"; the NUL ends the text before the LF could pair with it, so no empty
    // line follows.
    QTest::newRow("NUL between CR and LF") << QByteArray("a\r\0\nb", 5) << Lines{"a"};
    QTest::newRow("16-bit text ends at its first NUL") << QByteArray("1\0,\0" "2\0", 6) << Lines{"1"};
    QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF" "1\n2") << Lines{"\xEF\xBB\xBF" "1", "2"};
    QTest::newRow("8-bit bytes kept") << QByteArray("\xE9\xFF\n") << Lines{"\xE9\xFF"};
    // Read from a stream, the text grows past its first 64 KiB twice.
    QByteArray many;
    Lines manyLines;
    for (int i = 0; i < 20000; ++i) {
        manyLines << QByteArray::number(i) + ",7";
        // Odd i end in CR LF and even i in LF, so both kinds of end recur through all three
        // pieces.
        many += manyLines.back() + (i % 2 ? "\r\n" : "\n");
    }
    QTest::newRow("20,000 lines, 180 kB") << many << manyLines;

    // The reader takes a file in pieces of 64 KiB; these end in a short
    // piece, and the one before it is copied close to the last one, where
    // an overlap would show under the address sanitizer.
    for (const int size : {2 * 65536 + 1000, 3 * 65536 + 65535}) {
        QByteArray content;
        Lines lines;
        for (int line = 0; content.size() < size; ++line) {
            lines << QByteArray::number(line) + "," + QByteArray::number(line % 65536);
            content += lines.back() + '\n';
        }
        content.truncate(size);  // the last line loses its end, and maybe more
        lines.clear();
        // The expected lines come from the cut content itself: split yields a trailing empty
        // element when the content ends in LF, which the loader does not count, hence its removal.
        for (const QByteArray &line : content.split('\n'))
            lines << line;
        if (content.endsWith('\n'))
            lines.removeLast();
        QTest::addRow("%d bytes, read in pieces", size) << content << lines;
    }
}

void WaveformFileTest::splitsLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<QByteArray>, lines);

    const WaveformFile file = WaveformFile::Load(files_->Write(content).toStdString());
    QCOMPARE(LinesOf(file), lines);

    // The same text read from a stream, as tarvex-cli reads standard input.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> stream(std::tmpfile(), std::fclose);
    QVERIFY(stream);
    QCOMPARE(std::fwrite(content.constData(), 1, static_cast<size_t>(content.size()), stream.get()),
             static_cast<size_t>(content.size()));
    // fwrite left the position at the end; without the rewind ReadStream would read nothing and
    // every non-empty row would fail.
    std::rewind(stream.get());
    // ReadStream takes a name rather than a path, and FileName gives back that name unchanged.
    const WaveformFile streamed = WaveformFile::ReadStream("standard input", stream.get());
    QCOMPARE(LinesOf(streamed), lines);
    QCOMPARE(streamed.FileName(), std::string("standard input"));
}

void WaveformFileTest::namesFileAndReason_data()
{
    QTest::addColumn<FixtureFile>("file");  // an empty path where this user cannot have such a file
    QTest::addColumn<QString>("reason");

    // Each path is made by a lambda that the test function runs with the FixtureFiles init made
    // for that row, not when the table is built.
    QTest::newRow("missing") << FixtureFile([](const FixtureFiles &files) { return files.Path("absent.txt"); })
                             << "No such file or directory";
    QTest::newRow("directory") << FixtureFile([](const FixtureFiles &files) { return files.Directory(); })
                               << "Is a directory";
    // Only the owner's write bit is left; the probe open shows whether this user can still read
    // the file, and if it can, the row is skipped.
    QTest::newRow("no permission") << FixtureFile([](const FixtureFiles &files) {
        const QString path = files.Write("1,2,3\n");
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        QFile probe(path);
        return probe.open(QIODevice::ReadOnly) ? QString() : path;
    }) << "Permission denied";
}

void WaveformFileTest::namesFileAndReason()
{
    QFETCH(FixtureFile, file);
    QFETCH(QString, reason);

    const QString path = file(*files_);
    if (path.isEmpty())
        QSKIP("this user reads files whatever their permissions");

    // Any std::runtime_error passes, provided its message quotes the path in double quotes and
    // contains the reason's text.
    try {
        WaveformFile::Load(path.toStdString());
        QFAIL("loading succeeded");
    } catch (const std::runtime_error &error) {
        const QString message = QString::fromUtf8(error.what());
        QVERIFY2(message.contains('"' + path + '"'), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
    }
}

void WaveformFileTest::refusesLineBeyondTheLast()
{
    // Written under a name of its own so the expected message can quote its exact path.
    const QString empty = files_->Write("", QStringLiteral("empty.txt"));
    const WaveformFile none = WaveformFile::Load(empty.toStdString());
    QCOMPARE(none.LineCount(), uint64_t{0});
    try {
        none.Line(0);
        QFAIL("line 0 of an empty file was fetched");
    } catch (const std::out_of_range &error) {
        QCOMPARE(QString::fromUtf8(error.what()), "The data file \"" + empty + "\" has no lines.");
    }

    const WaveformFile two = WaveformFile::Load(files_->Write("1\n2\n").toStdString());
    // "1\n2\n" holds two lines, at indices 0 and 1, so 2 is the first index past the last.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, two.Line(2));
}

void WaveformFileTest::reportsFileTooBigForMemory()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the address sanitizer ends the program on a refused allocation instead of throwing");
#endif
    // A sparse file far larger than this machine's memory costs no disk.
    const QString path = files_->Write("");
    std::error_code grown;
    // 1 << 43 is 8796093022208 bytes; the error_code overload reports a failure instead of
    // throwing, so it can become a skip.
    std::filesystem::resize_file(path.toStdString(), uint64_t{1} << 43, grown);
    if (grown)
        QSKIP("the file system does not hold a sparse file of 8 TiB");
    QFile overcommit(QStringLiteral("/proc/sys/vm/overcommit_memory"));
    // A value of 1 there means every allocation is granted; where the file cannot be opened the
    // test goes on.
    if (overcommit.open(QIODevice::ReadOnly) && overcommit.readAll().trimmed() == "1")
        QSKIP("the system grants any allocation, so loading would read 8 TiB");

    try {
        WaveformFile::Load(path.toStdString());
        QFAIL("an 8 TiB file was loaded");
    } catch (const std::runtime_error &error) {
        const QString message = QString::fromUtf8(error.what());
        // The failed allocation must surface as a runtime_error naming the file, not end the
        // program.
        QVERIFY2(message.startsWith("Not enough memory"), qPrintable(message));
        QVERIFY2(message.contains('"' + path + '"'), qPrintable(message));
    }
}

// A 32-bit build allocates with a 32-bit size_t: a file of 4 GiB or more
// must be refused, not allocated for with its size cut to the low 32 bits.
void WaveformFileTest::refusesSizesBeyondTheBuildsAddresses_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<bool>("fits");

    QTest::newRow("nothing") << quint64{0} << true;
    // 4294967295 is the largest uint32_t and must come back unchanged.
    QTest::newRow("the largest 32-bit size") << quint64{0xFFFFFFFF} << true;
    // 4294967296 has all its low 32 bits zero, so a plain cast would give a size of 0.
    QTest::newRow("4 GiB, which cuts to 0") << (quint64{1} << 32) << false;
    QTest::newRow("4 GiB and 5 bytes, which cuts to 5") << (quint64{1} << 32) + 5 << false;
    QTest::newRow("the largest 64-bit size") << ~quint64{0} << false;
}

void WaveformFileTest::refusesSizesBeyondTheBuildsAddresses()
{
    QFETCH(quint64, bytes);
    QFETCH(bool, fits);

    const std::optional<uint32_t> size = AddressableSize<uint32_t>(bytes);
    QCOMPARE(size.has_value(), fits);
    // The value is read only when one is expected, so an empty optional is never dereferenced.
    if (fits)
        QCOMPARE(quint64{*size}, bytes);
    // This build's own size type takes every size a file can have here.
    QCOMPARE(AddressableSize<size_t>(bytes).has_value(), sizeof(size_t) == 8 || fits);
}

// Runs the slots without creating an application object; the moc include supplies the meta code
// for a Q_OBJECT class declared in this file.
QTEST_APPLESS_MAIN(WaveformFileTest)
#include "WaveformFileTest.moc"
