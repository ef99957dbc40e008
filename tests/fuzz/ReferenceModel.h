// An independent statement of the waveform file's rules and the engine's
// batching, written plainly and without the program's code, for the fuzz
// targets to hold the program against: how bytes split into lines, what a
// line's entries read as, and which device calls a run of lines must bring.
#pragma once

#include "tests/support/RecordingDevice.h"

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

// The lines of a file's bytes: the text ends at the first NUL; CR LF, a
// lone CR and a lone LF each end a line; the last line needs no end.
std::vector<std::string_view> ReferenceLines(std::string_view bytes);

// The 16-bit values one line yields, up to the first entry that is empty,
// invalid or reads as the end marker; a NUL ends the line.
std::vector<uint16_t> ReferenceValues(std::string_view line);

// What stopped a playback before its stop request.
enum class Ending {
    None,
    NoLines,       // the file has no lines
    LineTooWide,   // a line of more than 8192 values
    BoardRefused,  // the board answered not-ready to one send for the whole limit
};

// The device calls that playing a file's lines must bring, line by line.
// `answers` are the board's answers to its frame calls, in order (then 0);
// each frame call is taken to last one second, so a send is given up once
// its repeats have been refused for the refusal limit.
class ReferenceEngine {
public:
    ReferenceEngine(std::vector<std::vector<uint16_t>> lines, int32_t device, std::deque<int32_t> answers);

    // The calls before the first line: the output opened, 8 values per frame.
    std::vector<DeviceCall> Start(int clockRateSetting) const;

    struct Step {
        std::vector<DeviceCall> calls;
        Ending ending = Ending::None;
    };
    // Handles the next line, wrapping after the last.
    Step NextLine();

    uint64_t LineNumber() const { return lineNumber_; }  // of the line handled last, from 1

private:
    void TakeSameCount(const std::vector<uint16_t> &values, Step &step);
    void StartNewCount(const std::vector<uint16_t> &values, Step &step);
    void Send(int32_t valuesPerFrame, Step &step);
    int32_t NextAnswer();

    std::vector<std::vector<uint16_t>> lines_;
    int32_t device_;
    std::deque<int32_t> answers_;

    size_t nextLine_ = 0;
    uint64_t lineNumber_ = 0;
    std::vector<uint16_t> pending_;  // the values of the batch being collected
    int32_t frames_ = 0;
    int32_t channels_ = 8;
};

// Whether a recorded call is the one expected: function, device, arguments,
// clock and every value.
bool SameCall(const DeviceCall &recorded, const DeviceCall &expected);
