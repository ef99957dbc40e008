// The cases both simulated-board windows' tests run, with what each window
// is to show: one table, so the Qt and the Win32 windows are held to the
// same clocks, counters, values per frame and traces. Also the board they
// watch, on a clock the test moves by hand, and each case's device calls
// made on it. Header only, plain C++.
#pragma once

#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"
#include "playback/ClockRate.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A board on a clock that only moves when the test says so. 20 kHz makes
// the ring keep every frame played.
class BoardOnTestClock {
public:
    static constexpr double TestClockHz = 20000;
    static constexpr int64_t FramePeriodNs = 50000;

    BoardOnTestClock() : board([this] { return now; }) {}
    BoardOnTestClock(const BoardOnTestClock &) = delete;
    BoardOnTestClock &operator=(const BoardOnTestClock &) = delete;

    void Open(double hz = TestClockHz) { board.DACOutputOpen(0, &hz); }

    // Queues `frames` frames of `count` values, each frame the same; a
    // frame refused is the test's own fault, so it throws.
    void Send(int32_t count, int32_t frames, const std::vector<uint16_t> &frame = {})
    {
        std::vector<uint16_t> values;
        for (int32_t i = 0; i < frames; ++i)
            for (int32_t v = 0; v < count; ++v)
                values.push_back(v < static_cast<int32_t>(frame.size()) ? frame[static_cast<std::size_t>(v)] : 0);
        board.DACOutputSetCount(0, count);
        const int32_t result = board.DACOutputFrame(0, frames, values.data());
        if (result != SimulatedBoard::Success)
            throw std::logic_error("the board refused the test's frames: " + std::to_string(result));
    }

    // Lets `frames` periods of the test clock go by, with no device call.
    void Elapse(int64_t frames) { now += frames * FramePeriodNs; }

    int64_t now = 1'000'000'000;
    SimulatedBoard board;
};

// The eight DACs' values: `first`, then each `step` further on.
inline std::vector<uint16_t> ChannelValues(uint16_t first, int step)
{
    std::vector<uint16_t> values;
    for (int channel = 0; channel < 8; ++channel)
        values.push_back(static_cast<uint16_t>(first + step * channel));
    return values;
}

// Why the simulated board answers: the window's title, short however long
// the library's path and the system's reason, and the sentence under its
// banner, which gives them whole with one full stop at its end.
struct WhyCase {
    std::string name;
    KestrixChoice choice;
    std::string title, inUse;
};
inline const std::vector<WhyCase> &WhyCases()
{
    const std::string library = "C:\\Program Files\\Ger\xc3\xa4t\\Kestrix.dll";
    const std::string unusable = "Simulated Tarvex board: the maker's library could not be used";
    const std::string atLibrary = "In use because the maker's library at " + library + " could not be used: ";
    static const std::vector<WhyCase> cases = {
        {"no library found", {KestrixSource::SimulatedBoard, "", ""},
         "Simulated Tarvex board: no maker's library was found", "In use because no maker's library was found."},
        {"library would not load, the reason with its own full stop",
         {KestrixSource::SimulatedBoard, library, library + " could not be loaded: %1 is not a valid Win32 application."},
         unusable, atLibrary + "it could not be loaded: %1 is not a valid Win32 application."},
        {"library lacks a function", {KestrixSource::SimulatedBoard, library, library + " has no function DACOutputFrame"},
         unusable, atLibrary + "it has no function DACOutputFrame."},
        {"reason that does not name the file", {KestrixSource::SimulatedBoard, library, "permission denied"},
         unusable, atLibrary + "permission denied."},
        {"a board put in place", {KestrixSource::Replaced, "", ""},
         "Simulated Tarvex board: it was put in place of the device library",
         "In use because it was put in place of the device library."},
    };
    return cases;
}

// The board opened, or not, and the clock rate slider moved, or not, then a
// refresh.
struct ClockCase {
    std::string name;
    double openHz;       // 0: the output is not opened
    int sliderPosition;  // 0: the slider is not moved
    const char *clock, *output;
};
inline const std::vector<ClockCase> &ClockCases()
{
    static const std::vector<ClockCase> cases = {
        {"nothing yet", 0, 0, "Clock: not set yet", "Output: not opened yet"},
        {"opened at 10 kHz", 10000, 0, "Clock: 10 kHz", "Output: open"},
        {"opened at 1 kHz", 1000, 0, "Clock: 1 kHz", "Output: open"},
        {"slider to 125 after open", 10000, 125, "Clock: 125 kHz", "Output: open"},
        {"slider to 64: divisor 188", 10000, 64, "Clock: 63.83 kHz", "Output: open"},
        {"slider to 1", 125000, 1, "Clock: 1 kHz", "Output: open"},
        {"slider before any open", 0, 25, "Clock: 25 kHz", "Output: not opened yet"},
        {"opened at the board's fastest", 12e6, 0, "Clock: 12000 kHz", "Output: open"},
    };
    return cases;
}
inline void Arrange(BoardOnTestClock &shown, const ClockCase &c)
{
    // The board answers the slider's calls, as the program's simulated board does.
    const ScopedKestrixBackend inPlace(shown.board);
    if (c.openHz > 0)
        shown.Open(c.openHz);
    if (c.sliderPosition > 0)
        ApplyClockRate(c.sliderPosition);
}

// Bursts of frames of 8 values sent, each followed by time going by, then a
// refresh: the board's state as the window's poll finds it, only the window
// moving the board on after the last call, as when the program has stopped
// sending.
struct CounterCase {
    std::string name;
    int bursts;
    int framesSent;     // per burst
    int framesElapsed;  // per burst
    const char *played, *queue;
    std::size_t queuedValues;  // what the queue's bar stands for
    const char *underruns;
};
inline const std::vector<CounterCase> &CounterCases()
{
    static const std::vector<CounterCase> cases = {
        {"just queued", 1, 100, 0, "Frames played: 0", "Queue: 800 of 65536 values (100 frames)", 800, "Underruns: 0"},
        {"draining", 1, 100, 40, "Frames played: 40", "Queue: 480 of 65536 values (60 frames)", 480, "Underruns: 0"},
        {"drained on the last tick", 1, 100, 100, "Frames played: 100", "Queue: 0 of 65536 values (0 frames)", 0,
         "Underruns: 0"},
        {"ran dry", 1, 100, 150, "Frames played: 100", "Queue: 0 of 65536 values (0 frames)", 0, "Underruns: 1"},
        {"ran dry twice", 2, 100, 150, "Frames played: 200", "Queue: 0 of 65536 values (0 frames)", 0,
         "Underruns: 2"},
        {"queue full", 1, 8192, 0, "Frames played: 0", "Queue: 65536 of 65536 values (8192 frames)", 65536,
         "Underruns: 0"},
    };
    return cases;
}
inline void Arrange(BoardOnTestClock &shown, const CounterCase &c)
{
    shown.Open();
    for (int burst = 0; burst < c.bursts; ++burst) {
        shown.Send(8, c.framesSent, ChannelValues(1, 1));
        shown.Elapse(c.framesElapsed);
    }
}

// What the scope says while it has nothing to draw: before anything is
// sent, and when the only sends were of no frames, as a program makes them
// that plays a file of lines without values; nothing once frames have played.
struct ScopeNoteCase {
    std::string name;
    std::vector<int32_t> sends;  // the frames of 8 values each send holds, in order; 0: a send of none
    std::string note;
};
inline const std::vector<ScopeNoteCase> &ScopeNoteCases()
{
    static const std::vector<ScopeNoteCase> cases = {
        {"nothing sent", {}, "No frames played yet"},
        {"a send of no frames, and nothing since", {0, 0},
         "Frames of no values are being played: nothing reaches the DACs"},
        {"frames after a send of none", {0, 100}, ""},
        {"a send of none after frames", {100, 0}, ""},
    };
    return cases;
}
inline void Arrange(BoardOnTestClock &shown, const ScopeNoteCase &c)
{
    shown.Open();
    for (int32_t frames : c.sends) {
        shown.Send(8, frames, ChannelValues(1, 1));
        shown.Elapse(frames);
    }
}

// Batches of one frame each, of these counts of values, then a refresh.
struct ValuesPerFrameCase {
    std::string name;
    std::vector<int32_t> batchCounts;
    const char *text;
};
inline const std::vector<ValuesPerFrameCase> &ValuesPerFrameCases()
{
    static const std::vector<ValuesPerFrameCase> cases = {
        {"no batch yet", {}, "Values per frame: no batch yet"},
        {"eight", {8}, "Values per frame: 8"},
        {"the latest of two", {8, 4}, "Values per frame: 4"},
        {"frames without values", {0}, "Values per frame: 0"},
    };
    return cases;
}
inline void Arrange(BoardOnTestClock &shown, const ValuesPerFrameCase &c)
{
    shown.Open();
    for (int32_t count : c.batchCounts)
        shown.Send(count, 1, ChannelValues(7, 0));
}

// A step on every channel: frames of StepBefore's values, then of
// StepAfter's (both ends of the range), all played, then a refresh. The
// ring holds the latest 4096 frames played.
struct TraceCase {
    std::string name;
    int firstFrames;   // frames holding the first values
    int secondFrames;  // then frames holding the second
    double startsAt;   // where the oldest point lies, as a share of the width
};
inline const std::vector<TraceCase> &TraceCases()
{
    static const std::vector<TraceCase> cases = {
        {"ring just full", 3000, 1096, 0.0},
        {"older frames pushed out", 4000, 2000, 0.0},
        {"ring a quarter full", 512, 512, 0.75},
    };
    return cases;
}
// 0 up to 63000 before, 65535 down to 2535 after.
inline std::vector<uint16_t> StepBefore() { return ChannelValues(0, 9000); }
inline std::vector<uint16_t> StepAfter() { return ChannelValues(65535, -9000); }
inline void Arrange(BoardOnTestClock &shown, const TraceCase &c)
{
    shown.Open();
    shown.Send(8, c.firstFrames, StepBefore());
    shown.Send(8, c.secondFrames, StepAfter());
    shown.Elapse(c.firstFrames + c.secondFrames + 500);
}
