// What a person sees when a file or the board fails: one error box with a
// message to act on, and a window that goes on working, so that the next
// file plays. Also a board whose every call reports an error (which the
// program ignores), and GO pressed inside 200 playbacks at once.
#include "device/Kestrix.h"
#include "tests/support/FixtureFiles.h"
#include "tests/support/RecordingDevice.h"
#include "tests/support/WindowDriving.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "playback/PlaybackClock.h"
#include "ui-qt/DefaultExceptionHandler.h"
#include "ui-qt/DetectUnit.h"
#include "ui-qt/Unit1.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <malloc.h>
#include <memory>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The bytes the program has taken from the heap and not given back.
size_t HeapInUse()
{
#ifdef __SANITIZE_ADDRESS__
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The process's address space now, in bytes.
uint64_t AddressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').first().toULongLong() * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// A device whose every call but GetDevices (whose result is the device
// mask) reports `code`, after doing all it would otherwise do.
class ErringDevice : public RecordingDevice {
public:
    explicit ErringDevice(int32_t code) : code_(code) {}

    int32_t QueryDeviceInfo(int32_t device, uint32_t *productId, void *a, void *b, void *c, void *d) override
    {
        RecordingDevice::QueryDeviceInfo(device, productId, a, b, c, d);
        return code_;
    }
    int32_t DACOutputOpen(int32_t device, double *clockHz) override
    {
        RecordingDevice::DACOutputOpen(device, clockHz);
        return code_;
    }
    int32_t DACOutputSetCount(int32_t device, int32_t count) override
    {
        RecordingDevice::DACOutputSetCount(device, count);
        return code_;
    }
    int32_t DACOutputFrame(int32_t device, int32_t frames, uint16_t *values) override
    {
        RecordingDevice::DACOutputFrame(device, frames, values);
        return code_;
    }
    int32_t GenericVendorWrite(int32_t device, int32_t request, int32_t value, int32_t index, int32_t length,
                               void *data) override
    {
        RecordingDevice::GenericVendorWrite(device, request, value, index, length, data);
        return code_;
    }

private:
    int32_t code_;
};

}

class FaultsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void badFileShowsOneErrorAndTheProgramGoesOn_data();
    void badFileShowsOneErrorAndTheProgramGoesOn();
    void fileBeyondTheMemoryLimitShowsAnErrorAndTheProgramGoesOn_data();
    void fileBeyondTheMemoryLimitShowsAnErrorAndTheProgramGoesOn();
    void boardThatNeverAcceptsShowsAnErrorAndTheProgramGoesOn();
    void errorsFromEveryCallAreIgnored_data();
    void errorsFromEveryCallAreIgnored();
    void twoHundredNestedGosReturnTheirMemory();

private:
    std::unique_ptr<TForm1> CreateForm();
    void Choose(TForm1 &form, const QString &path);
    // Clicks GO with a pump that dispatches events and stops after `lines` lines.
    void PlayLines(TForm1 &form, int lines);
    // Whether a good file still plays: GO reaches the board, with no error box.
    void ExpectGoodFilePlays(TForm1 &form);

    std::unique_ptr<RecordingDevice> device_;
    std::unique_ptr<FixtureFiles> files_;
    std::optional<CollectedErrors> errors_;
};

void FaultsWindowTest::init()
{
    device_ = std::make_unique<RecordingDevice>();
    files_ = std::make_unique<FixtureFiles>();
    errors_.emplace();
    DataFileName.clear();
    StopRequested = false;
}

void FaultsWindowTest::cleanup()
{
    errors_.reset();
    device_.reset();
}

std::unique_ptr<TForm1> FaultsWindowTest::CreateForm()
{
    return StartMainWindow(0);
}

void FaultsWindowTest::Choose(TForm1 &form, const QString &path)
{
    AnswerFileDialog(path);
    QTest::mouseClick(form.fopenBTN, Qt::LeftButton);
}

void FaultsWindowTest::PlayLines(TForm1 &form, int lines)
{
    int played = 0;
    const ScopedEventPump pump([&played, lines] {
        QCoreApplication::processEvents();
        if (++played == lines)
            StopRequested = true;
    });
    QTest::mouseClick(form.goBTN, Qt::LeftButton);
}

void FaultsWindowTest::ExpectGoodFilePlays(TForm1 &form)
{
    const qsizetype errorsBefore = errors_->messages.size();
    Choose(form, files_->Write("1,2,3,4,5,6,7,8\n1,2\n", QStringLiteral("good.txt")));
    device_->Clear();
    PlayLines(form, 2);
    const std::vector<std::string> expected = {
        "DACOutputOpen(0, 10000)",  "DACOutputSetCount(0, 8)",
        "DACOutputSetCount(0, 8)", "DACOutputFrame(0, 1, [1 2 3 4 5 6 7 8])",
    };
    QCOMPARE(device_->Described(), expected);
    QCOMPARE(errors_->messages.size(), errorsBefore);
}

void FaultsWindowTest::badFileShowsOneErrorAndTheProgramGoesOn_data()
{
    QTest::addColumn<FixtureFile>("file");
    QTest::addColumn<QString>("error");  // empty: the file plays; "%1" stands for its path

    // Writes `content` to the file the person picks.
    const auto picked = [](const QByteArray &content) {
        return FixtureFile([content](const FixtureFiles &files) { return files.Write(content, "picked.txt"); });
    };
    QTest::newRow("empty file") << picked(QByteArray()) << "The data file \"%1\" has no lines.";
    QTest::newRow("named pipe") << FixtureFile([](const FixtureFiles &files) { return files.Pipe("picked.txt"); })
                                << "Cannot read the data file \"%1\": it is not a regular file.";
    QTest::newRow("line too wide for a frame") << picked(QByteArray("7,").repeated(9000))
                                               << "Line 1 of the data file \"%1\" holds 9000 values";
    QTest::newRow("16-bit text plays what its first byte says")
        << picked(QByteArray("\xFF\xFE" "1\0,\0" "2\0", 8)) << QString();
    // The path travels from the dialog through the loader into the message.
    QTest::newRow("name beyond ASCII shows as it is")
        << FixtureFile([](const FixtureFiles &files) { return files.Write({}, QStringLiteral("Welle-äöü-波形.txt")); })
        << "The data file \"%1\" has no lines.";
}

void FaultsWindowTest::badFileShowsOneErrorAndTheProgramGoesOn()
{
    QFETCH(FixtureFile, file);
    QFETCH(QString, error);

    auto form = CreateForm();
    const QString path = file(*files_);
    Choose(*form, path);
    QVERIFY(form->goBTN->isEnabled());

    PlayLines(*form, 3);

    if (error.isEmpty()) {
        QCOMPARE(errors_->messages, QStringList());
        QCOMPARE(device_->CallsTo("DACOutputOpen").size(), size_t(1));
    } else {
        QCOMPARE(errors_->messages.size(), 1);
        QVERIFY2(errors_->messages.first().startsWith(error.arg(path)), qPrintable(errors_->messages.first()));
    }
    ExpectGoodFilePlays(*form);
}

void FaultsWindowTest::fileBeyondTheMemoryLimitShowsAnErrorAndTheProgramGoesOn_data()
{
    QTest::addColumn<FixtureFile>("file");

    QTest::newRow("larger than the memory the process may use") << FixtureFile([](const FixtureFiles &files) {
        const QString path = files.Write({}, "huge.txt");
        std::error_code grown;
        std::filesystem::resize_file(path.toStdString(), uint64_t{4} << 30, grown);  // takes no disk
        if (grown)
            qFatal("cannot grow %s: %s", qPrintable(path), grown.message().c_str());
        return path;
    });
    // The text fits in the room left; its 8-byte line offsets do not.
    QTest::newRow("more line ends than the memory holds offsets for") << FixtureFile([](const FixtureFiles &files) {
        return files.Write(QByteArray(48 << 20, '\n'), "huge.txt");
    });
}

void FaultsWindowTest::fileBeyondTheMemoryLimitShowsAnErrorAndTheProgramGoesOn()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the address sanitizer reserves terabytes of address space for its shadow memory, "
          "so no limit on the address space can be set under it");
#endif
    QFETCH(FixtureFile, file);

    constexpr uint64_t Margin = 256u << 20;  // the room the limit leaves above what is in use
    auto form = CreateForm();
    const QString path = file(*files_);
    Choose(*form, path);

    rlimit before{};
    QVERIFY(getrlimit(RLIMIT_AS, &before) == 0);
    const uint64_t inUse = AddressSpaceInUse();
    QVERIFY(inUse > 0);
    rlimit limited = before;
    limited.rlim_cur = inUse + Margin;
    QVERIFY2(setrlimit(RLIMIT_AS, &limited) == 0, std::strerror(errno));
    // Given back even when a check below fails.
    const std::unique_ptr<rlimit, void (*)(rlimit *)> restore(&before, [](rlimit *limit) { setrlimit(RLIMIT_AS, limit); });

    device_->Clear();
    PlayLines(*form, 1);
    QCOMPARE(errors_->messages.size(), 1);
    QVERIFY2(errors_->messages.first().startsWith("Not enough memory to load the data file \"" + path + '"'),
             qPrintable(errors_->messages.first()));
    QVERIFY(device_->calls.empty());

    // Still under the limit: the failed load gave back what it had taken.
    ExpectGoodFilePlays(*form);
}

void FaultsWindowTest::boardThatNeverAcceptsShowsAnErrorAndTheProgramGoesOn()
{
    // Each reading of the playback's clock is a second after the one before.
    int64_t seconds = 0;
    const ScopedPlaybackClock clock([&seconds] { return std::chrono::steady_clock::time_point(std::chrono::seconds(seconds++)); });
    device_->frameResults.assign(1000, KestrixNotReady);
    auto form = CreateForm();
    Choose(*form, files_->Write("1,2,3,4,5,6,7,8\n1,2\n"));

    PlayLines(*form, 5);

    QCOMPARE(errors_->messages, QStringList("The board has not accepted data for 30 seconds; playback has stopped."));
    QCOMPARE(device_->CallsTo("DACOutputFrame").size(), size_t(31));  // the call and 30 seconds of repeats

    // The board takes data again: the slider reaches it, and GO plays.
    device_->frameResults.clear();
    device_->Clear();
    form->TrackBar1->setValue(25);
    QCOMPARE(device_->Described(), std::vector<std::string>{"GenericVendorWrite(0, 178, 0, 480, 0)"});
    form->TrackBar1->setValue(10);
    ExpectGoodFilePlays(*form);
}

void FaultsWindowTest::errorsFromEveryCallAreIgnored_data()
{
    QTest::addColumn<int32_t>("code");

    QTest::newRow("-1") << -1;
    QTest::newRow("1") << 1;
    QTest::newRow("invalid parameter") << 87;
    QTest::newRow("device not connected") << 1167;
    QTest::newRow("20, next to not-ready") << 20;
    QTest::newRow("22, next to not-ready") << 22;
    QTest::newRow("lowest 32-bit") << std::numeric_limits<int32_t>::min();
    QTest::newRow("highest 32-bit") << std::numeric_limits<int32_t>::max();
}

void FaultsWindowTest::errorsFromEveryCallAreIgnored()
{
    QFETCH(int32_t, code);

    device_.reset();
    device_ = std::make_unique<ErringDevice>(code);
    auto form = CreateForm();
    QVERIFY2(form->DeviceChosen(), "the board was not offered");
    Choose(*form, files_->Write("1,2,3,4,5,6,7,8\n1,2\n"));
    device_->Clear();

    QSlider *slider = form->TrackBar1;
    int played = 0;
    const ScopedEventPump pump([&] {
        QCoreApplication::processEvents();
        if (++played == 2)
            slider->setValue(25);
        if (played == 3)
            StopRequested = true;
    });
    QTest::mouseClick(form->goBTN, Qt::LeftButton);

    // As with a board that reports success: each call once, none repeated.
    const std::vector<std::string> expected = {
        "DACOutputOpen(0, 10000)",
        "DACOutputSetCount(0, 8)",
        "DACOutputSetCount(0, 8)",
        "DACOutputFrame(0, 1, [1 2 3 4 5 6 7 8])",
        "GenericVendorWrite(0, 178, 0, 480, 0)",
        "DACOutputSetCount(0, 2)",
        "DACOutputFrame(0, 1, [1 2])",
    };
    QCOMPARE(device_->Described(), expected);
    QCOMPARE(errors_->messages, QStringList());
    QCOMPARE(form->rateLBL->text(), QStringLiteral("25KHz"));
}

void FaultsWindowTest::twoHundredNestedGosReturnTheirMemory()
{
    constexpr int Depth = 200;
    constexpr size_t BufferBytes = 8192 * sizeof(uint16_t);  // each playback's batch buffer
    auto form = CreateForm();
    Choose(*form, files_->Write("1,2,3,4,5,6,7,8\n"));
    PlayLines(*form, 1);  // whatever the first click and playback keep for good

    // Each playback's first line presses GO again, until 200 run inside
    // one another; the innermost one sees the window close.
    QPushButton *go = form->goBTN;
    int depth = 0;
    size_t deepest = 0;
    int opens = 0;
    device_->onCall = [&opens](const DeviceCall &call) { opens += call.function == "DACOutputOpen"; };
    // The calls recorded meanwhile are no playback's memory: room for them
    // is taken now, and they are dropped before the heap is looked at again.
    device_->Clear();
    device_->calls.reserve(4 * Depth);
    const ScopedEventPump pump([&] {
        QCoreApplication::processEvents();
        if (++depth < Depth) {
            QTest::mouseClick(go, Qt::LeftButton);
            return;
        }
        deepest = HeapInUse();
        StopRequested = true;
    });
    const size_t before = HeapInUse();
    QTest::mouseClick(go, Qt::LeftButton);
    device_->Clear();
    const size_t after = HeapInUse();

    QCOMPARE(depth, Depth);
    QCOMPARE(opens, Depth);
    QCOMPARE(errors_->messages, QStringList());
    QVERIFY2(deepest >= before + Depth * BufferBytes,
             qPrintable(QStringLiteral("%1 bytes held at the deepest").arg(deepest - before)));
    // What is left over is the toolkit's own bookkeeping, a few pages at
    // most: far less than a buffer for each of the 200 playbacks.
    QVERIFY2(after <= before + Depth * BufferBytes / 20,
             qPrintable(QStringLiteral("%1 bytes kept").arg(qint64(after) - qint64(before))));
}

QTEST_MAIN(FaultsWindowTest)
#include "FaultsWindowTest.moc"
