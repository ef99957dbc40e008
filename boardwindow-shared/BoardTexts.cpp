#include "BoardTexts.h"

#include "device/KestrixChoice.h"
#include "device/PlayedFrameTrace.h"
#include "device/SimulatedBoard.h"

#include <cmath>
#include <cstdio>

const char *const BoardBannerText = "The program's built-in simulated board: nothing reaches real hardware.";

std::string BoardWindowTitle(const KestrixChoice &choice)
{
    // A library's path and the system's reason can run to a few hundred
    // characters, more than any title bar shows.
    if (choice.source == KestrixSource::SimulatedBoard && !choice.problem.empty())
        return "Simulated Tarvex board: the maker's library could not be used";
    return "Simulated Tarvex board: " + WhySimulatedBoardText(choice);
}

std::string InUseText(const KestrixChoice &choice)
{
    std::string text = "In use because " + WhySimulatedBoardText(choice);
    // The system's reason may end with a full stop of its own.
    if (!text.ends_with('.'))
        text += '.';
    return text;
}

std::string Kilohertz(double hz)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", hz / 1000.0);
    std::string text = buffer;
    while (text.ends_with('0'))
        text.pop_back();
    if (text.ends_with('.'))
        text.pop_back();
    return text;
}

namespace {

std::string ClockText(const SimulatedBoardState &state)
{
    if (state.clockHz <= 0)
        return "Clock: not set yet";
    return "Clock: " + Kilohertz(state.clockHz) + " kHz";
}

// The stretch of time the scope's full width covers: what the board's ring
// of played frames holds at its clock.
std::string SpanText(double clockHz)
{
    if (clockHz <= 0)
        return "Scope: waiting for a clock";
    const double milliseconds = PlayedFrameTrace::SpanSeconds(clockHz) * 1000.0;
    return "Scope: the latest " + std::to_string(std::llround(milliseconds)) + " ms of output";
}

std::string ValuesPerFrameText(const SimulatedBoardState &state)
{
    // Frames played or queued mean at least one batch was taken; until then
    // there is no latest batch (and 0 would read as a batch of empty frames).
    if (state.framesPlayed == 0 && state.queuedFrames == 0)
        return "Values per frame: no batch yet";
    return "Values per frame: " + std::to_string(state.latestValuesPerFrame);
}

// A file of lines that hold no values (a program chosen as data, say)
// plays as frames of none, which never fill a batch: the board only ever
// takes the empty send before the first of them.
std::string ScopeNoteText(const SimulatedBoardState &state)
{
    if (state.onlyEmptySends)
        return "Frames of no values are being played: nothing reaches the DACs";
    return "No frames played yet";
}

std::string QueueText(const SimulatedBoardState &state)
{
    return "Queue: " + std::to_string(state.queuedValues) + " of " + std::to_string(state.queueCapacity)
        + " values (" + std::to_string(state.queuedFrames) + " frames)";
}

}  // namespace

BoardTexts DescribeBoard(const SimulatedBoardState &state)
{
    BoardTexts texts;
    for (std::size_t channel = 0; channel < DacCount; ++channel)
        texts.dacs[channel] = "DAC " + std::to_string(channel) + ": " + std::to_string(state.dacValues[channel]);
    texts.span = SpanText(state.clockHz);
    texts.clock = ClockText(state);
    texts.output = state.outputOpen ? "Output: open" : "Output: not opened yet";
    texts.valuesPerFrame = ValuesPerFrameText(state);
    texts.queue = QueueText(state);
    texts.framesPlayed = "Frames played: " + std::to_string(state.framesPlayed);
    texts.underruns = "Underruns: " + std::to_string(state.underruns);
    texts.scopeNote = ScopeNoteText(state);
    return texts;
}

const WidestBoardTexts &WidestTexts()
{
    static const WidestBoardTexts widest{
        .dac = {"DAC 7: 65535"},
        .span = {"Scope: the latest 4096 ms of output", "Scope: waiting for a clock"},
        .clock = {"Clock: 12000.000 kHz", "Clock: not set yet"},
        .output = {"Output: not opened yet"},
        .valuesPerFrame = {"Values per frame: no batch yet", "Values per frame: 2147483647"},
        .queue = {"Queue: 65536 of 65536 values (9999999999 frames)"},
        .framesPlayed = {"Frames played: 999999999999"},
        .underruns = {"Underruns: 9999999999"},
    };
    return widest;
}
