// Arbitrary bytes played as a data file against a recording device whose
// frame calls answer as the input says (accepted, not ready, an error code).
// After every line the calls it brought must be exactly those of the
// reference engine: every batch's values equal to the parsed values of its
// lines, frame counts and values per frame as the batching rules give, and
// so the fill of the batch buffer always its frames times their values.
// Stores outside the buffer are the address sanitizer's to catch.
//
// The input's last bytes choose the device index, the clock rate, how many
// lines to play and the board's answers; the rest is the file (the seed
// maker in this directory tells the layout).
#include "FuzzSupport.h"
#include "ReferenceModel.h"
#include "device/Kestrix.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "playback/PlaybackClock.h"
#include "tests/support/RecordingDevice.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Enough played text to reach sends by size with short lines, little enough
// that a file of long lines still plays quickly.
constexpr uint64_t PlayedBytesBudget = 2'000'000;
constexpr uint32_t MostLinesPlayed = 20'000;

ScratchFile &Scratch()
{
    static ScratchFile file;
    return file;
}

// Runs of one answer each: accepted, not ready, or an error code that the
// engine must treat as accepted.
std::deque<int32_t> ConsumeAnswers(FuzzedDataProvider &input)
{
    static constexpr int32_t Errors[]
        = {-1, 1, 87, 1167, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 20, 22};
    std::deque<int32_t> answers;
    const int runs = input.ConsumeIntegralInRange(0, 6);
    for (int run = 0; run < runs; ++run) {
        const auto kind = input.ConsumeIntegral<uint8_t>();
        const int length = input.ConsumeIntegralInRange(1, 40);
        const int32_t answer = kind % 3 == 0 ? 0 : kind % 3 == 1 ? KestrixNotReady : Errors[kind / 3 % 8];
        answers.insert(answers.end(), static_cast<size_t>(length), answer);
    }
    return answers;
}

uint32_t LinesWithinBudget(uint32_t wanted, size_t fileSize, size_t lineCount)
{
    const uint64_t averageLine = fileSize / std::max<size_t>(lineCount, 1) + 1;
    return static_cast<uint32_t>(std::max<uint64_t>(2, std::min<uint64_t>(wanted, PlayedBytesBudget / averageLine)));
}

std::string Describe(const std::vector<DeviceCall> &calls, size_t from)
{
    std::string text;
    for (size_t i = from; i < calls.size() && i < from + 4; ++i)
        text += "\n  " + calls[i].Describe().substr(0, 200);
    return text;
}

// The calls recorded since the last check must be exactly `expected`. They
// are dropped once checked, so a long playback keeps few in memory.
class CallChecker {
public:
    explicit CallChecker(RecordingDevice &device) : device_(device) { }

    void Expect(const std::vector<DeviceCall> &expected, uint64_t lineNumber)
    {
        const auto when = [lineNumber] { return "line " + std::to_string(lineNumber); };
        const std::vector<DeviceCall> &calls = device_.calls;
        Check(calls.size() == expected.size(), [&] {
            return when() + ": " + std::to_string(calls.size()) + " calls, expected " + std::to_string(expected.size())
                + Describe(calls, 0);
        });
        for (size_t i = 0; i < calls.size(); ++i)
            Check(SameCall(calls[i], expected[i]), [&] {
                return when() + ": got" + Describe(calls, i) + "\nexpected\n  " + expected[i].Describe().substr(0, 200);
            });
        device_.calls.clear();
    }

    bool AllChecked() const { return device_.calls.empty(); }

private:
    RecordingDevice &device_;
};

bool MessageFits(Ending ending, const std::string &message, uint64_t lineNumber, size_t lineValues)
{
    switch (ending) {
    case Ending::NoLines:
        return message.find("has no lines") != std::string::npos;
    case Ending::LineTooWide:
        return message.starts_with("Line " + std::to_string(lineNumber) + " of the data file")
            && message.find("holds " + std::to_string(lineValues) + " values") != std::string::npos;
    case Ending::BoardRefused:
        return message.starts_with(
            "The board has not accepted data for " + std::to_string(BoardRefusalLimit.count()) + " seconds");
    case Ending::None:
        break;
    }
    return false;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int32_t device = input.ConsumeIntegralInRange(0, 7);
    const int rate = input.ConsumeIntegralInRange(1, 125);
    // Mostly a few lines, one time in eight enough for several sends by size.
    const bool manyLines = input.ConsumeIntegral<uint8_t>() % 8 == 0;
    const auto wantedLines = input.ConsumeIntegralInRange<uint32_t>(1, manyLines ? MostLinesPlayed : 255);
    const std::deque<int32_t> answers = ConsumeAnswers(input);
    const std::string content = input.ConsumeRemainingBytesAsString();
    Scratch().Write(content);

    std::vector<std::vector<uint16_t>> lineValues;
    for (std::string_view line : ReferenceLines(content))
        lineValues.push_back(ReferenceValues(line));
    const uint32_t linesToPlay = LinesWithinBudget(wantedLines, content.size(), lineValues.size());

    RecordingDevice board;
    board.frameResults = answers;
    // Each frame call lasts one second of the playback's clock.
    int64_t frameCalls = 0;
    board.onCall = [&](const DeviceCall &call) { frameCalls += call.function == "DACOutputFrame"; };
    const ScopedPlaybackClock clock([&] { return std::chrono::steady_clock::time_point(std::chrono::seconds(frameCalls)); });

    ReferenceEngine reference(lineValues, device, answers);
    CallChecker checker(board);
    uint32_t linesPlayed = 0;
    // The calls of the next line, and before the first line the start's too.
    auto nextLine = [&] {
        ReferenceEngine::Step step = reference.NextLine();
        if (linesPlayed == 0) {
            std::vector<DeviceCall> calls = reference.Start(rate);
            calls.insert(calls.end(), step.calls.begin(), step.calls.end());
            step.calls = std::move(calls);
        }
        return step;
    };
    const ScopedEventPump pump([&] {
        const ReferenceEngine::Step step = nextLine();
        ++linesPlayed;
        Check(step.ending == Ending::None, [&] {
            return "line " + std::to_string(reference.LineNumber())
                + " was played, though playback should have ended there";
        });
        checker.Expect(step.calls, reference.LineNumber());
        if (linesPlayed == linesToPlay)
            StopRequested = true;
    });

    DeviceIndex = device;
    DataFileName = Scratch().Path();
    StopRequested = true;  // left from an earlier playback; Play clears it
    try {
        Play(rate);
        Check(linesPlayed == linesToPlay, [&] {
            return "playback returned after " + std::to_string(linesPlayed) + " lines, not "
                + std::to_string(linesToPlay);
        });
    } catch (const std::exception &error) {
        const ReferenceEngine::Step step = nextLine();
        const uint64_t number = reference.LineNumber();
        Check(step.ending != Ending::None,
            [&] { return "playback ended at line " + std::to_string(number) + ": " + error.what(); });
        checker.Expect(step.calls, number);
        const size_t values = lineValues.empty() ? 0 : lineValues[number - 1].size();
        Check(MessageFits(step.ending, error.what(), number, values),
            [&] { return std::string("unexpected error: ") + error.what(); });
    }
    Check(checker.AllChecked(), [&] { return "calls after the last line"; });
    return 0;
}
