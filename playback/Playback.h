// The playback engine and the globals it shares with the windows.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// The device index chosen at start-up; passed first to every device call after it.
extern int32_t DeviceIndex;
// The data file chosen with Choose File; empty until the first choice.
extern std::string DataFileName;
// Set when the main window closes; the engine's loop runs while it is false.
extern bool StopRequested;

// Loads DataFileName, opens the DAC output at clockRateSetting kHz and plays
// the file's lines as frames, over and over, until StopRequested is set.
// Throws std::exception-derived errors with a message for the user.
void Play(int clockRateSetting);

class WaveformFile;
// Plays `lines`, already loaded, exactly as Play plays DataFileName's; for
// a program that has read the file for something else first.
void PlayLines(const WaveformFile &lines, int clockRateSetting);

// The most values a line may hold: the batch buffer's size.
inline constexpr size_t MostValuesPerLine = 8192;

// The error with which Play stops at a line of more than MostValuesPerLine
// values (lineNumber counts from 1).
std::string LineTooLongMessage(const std::string &fileName, uint64_t lineNumber, size_t values);

// What Play throws at such a line, with its number, for a program that
// points at it.
class LineTooLongError : public std::runtime_error {
public:
    LineTooLongError(const std::string &fileName, uint64_t lineNumber, size_t values)
        : std::runtime_error(LineTooLongMessage(fileName, lineNumber, values)), lineNumber_(lineNumber)
    {
    }
    uint64_t LineNumber() const { return lineNumber_; }

private:
    uint64_t lineNumber_;
};

// What Play throws when the board has refused one batch for
// BoardRefusalLimit: a fault of the board, not of the file.
class BoardRefusalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the latest Play has done so far, for a program that reports it:
// loops of the file finished, batches the board took, and its not-ready
// answers. Reset when a Play starts.
struct PlaybackTally {
    uint64_t loops = 0;
    uint64_t sends = 0;
    uint64_t refusals = 0;
};
const PlaybackTally &LatestPlaybackTally();

// How long the board may go on refusing one batch before Play gives up. A
// board that plays normally takes the largest batch (8191 frames at 1 kHz)
// within 8.2 seconds.
inline constexpr std::chrono::seconds BoardRefusalLimit{30};

// A batch's frame count after one more frame. Frames without values never
// fill the buffer, so such a batch can outgrow 32 bits; its count then
// stays at the largest 32-bit value.
int32_t CountOneMoreFrame(int32_t frameCount);
