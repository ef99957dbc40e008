#include "Playback.h"

#include "EventPump.h"
#include "LineParser.h"
#include "PlaybackClock.h"
#include "RefusalWait.h"
#include "WaveformFile.h"
#include "device/Kestrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

int32_t DeviceIndex = 0;
std::string DataFileName;
bool StopRequested = false;

namespace {

// The batch buffer's size. A batch goes out once one more frame would not
// leave a free slot, so one DACOutputFrame call carries up to 8191 values.
constexpr size_t SampleSlots = MostValuesPerLine;
constexpr size_t SendThreshold = SampleSlots - 1;
constexpr int32_t FirstValuesPerFrame = 8;

PlaybackTally tally;

// Hands `frames` frames of `valuesPerFrame` values to the board. While its
// queue is full it answers not-ready, and the identical call is repeated,
// with no events dispatched, until it takes them or gives up: at once, or
// after a pause derived from what `queue` knows, when a wait is in place.
void SendFrames(int32_t valuesPerFrame, int32_t frames, uint16_t *samples, BoardQueueEstimate &queue)
{
    DACOutputSetCount(DeviceIndex, valuesPerFrame);
    int32_t result = DACOutputFrame(DeviceIndex, frames, samples);
    if (result != KestrixNotReady) {
        ++tally.sends;
        if (result == 0)
            queue.Took(frames);
        return;
    }
    ++tally.refusals;
    const bool pauses = RefusalWaitInPlace();
    const auto firstRefusal = PlaybackNow();
    auto now = firstRefusal;
    for (;;) {
        if (pauses)
            WaitAfterRefusal(queue.PauseAfterRefusal(frames, now));
        result = DACOutputFrame(DeviceIndex, frames, samples);
        if (result != KestrixNotReady)
            break;
        ++tally.refusals;
        now = PlaybackNow();
        if (now - firstRefusal >= BoardRefusalLimit)
            throw BoardRefusalError("The board has not accepted data for " +
                                     std::to_string(BoardRefusalLimit.count()) + " seconds; playback has stopped.");
    }
    ++tally.sends;
    if (result == 0)
        queue.Took(frames);
}

[[noreturn]] void ThrowLineTooLong(const WaveformFile &file, uint64_t lineNumber, size_t values)
{
    throw LineTooLongError(file.FileName(), lineNumber, values);
}

// The frames collected for the next send, all with the same number of
// values, back to back from slot 0. Each playback has its own; the buffer
// is on the heap so that deeply nested playbacks stay small on the stack.
class Batch {
public:
    // The output is open at `clockHz`: the board's queue starts empty. The
    // clock is read only for a playback that pauses between refused sends.
    void Opened(double clockHz)
    {
        if (RefusalWaitInPlace())
            queue_.Opened(clockHz, PlaybackNow());
    }

    // Places one line's values as a frame, sending what the line requires.
    void Take(const WaveformFile &file, uint64_t lineIndex)
    {
        const std::string_view line = file.Line(lineIndex);
        const size_t freeSlots = SampleSlots - fillIndex_;
        // Parsed into the free slots first: the frames already collected
        // stay intact whatever the line holds.
        const size_t valuesPerFrame = ParseLine(line, samples_.get() + fillIndex_, freeSlots);
        if (valuesPerFrame > SampleSlots)
            ThrowLineTooLong(file, lineIndex + 1, valuesPerFrame);
        if (valuesPerFrame == static_cast<size_t>(valuesPerFrame_))
            AddFrame(line, valuesPerFrame, freeSlots);
        else
            StartNewBatch(line, valuesPerFrame, freeSlots);
    }

private:
    // The line's frame has as many values as the batch's frames.
    void AddFrame(std::string_view line, size_t valuesPerFrame, size_t freeSlots)
    {
        if (valuesPerFrame > freeSlots) {
            // Only a line of more than 4095 values finds too little room.
            Send(valuesPerFrame_);
            ParseLine(line, samples_.get(), SampleSlots);
        }
        fillIndex_ += valuesPerFrame;
        frameCount_ = CountOneMoreFrame(frameCount_);
        if (fillIndex_ + valuesPerFrame > SendThreshold)
            Send(static_cast<int32_t>(valuesPerFrame));
    }

    // The batch so far goes out, even with no frames; the line becomes the
    // first frame of a batch with its own values per frame.
    void StartNewBatch(std::string_view line, size_t valuesPerFrame, size_t freeSlots)
    {
        const size_t lineStart = fillIndex_;
        Send(valuesPerFrame_);
        if (valuesPerFrame <= freeSlots)
            std::copy_n(samples_.get() + lineStart, valuesPerFrame, samples_.get());
        else
            ParseLine(line, samples_.get(), SampleSlots);
        fillIndex_ = valuesPerFrame;
        frameCount_ = 1;
        valuesPerFrame_ = static_cast<int32_t>(valuesPerFrame);
    }

    // The count comes from the caller, though it is always the batch's: so
    // the compiler keeps each line's path two instructions shorter
    // (instruction_count_bench).
    void Send(int32_t valuesPerFrame)
    {
        SendFrames(valuesPerFrame, frameCount_, samples_.get(), queue_);
        fillIndex_ = 0;
        frameCount_ = 0;
    }

    std::unique_ptr<uint16_t[]> samples_ = std::make_unique<uint16_t[]>(SampleSlots);
    size_t fillIndex_ = 0;
    int32_t frameCount_ = 0;
    int32_t valuesPerFrame_ = FirstValuesPerFrame;  // of every frame in the batch
    BoardQueueEstimate queue_;
};

}

std::string LineTooLongMessage(const std::string &fileName, uint64_t lineNumber, size_t values)
{
    return "Line " + std::to_string(lineNumber) + " of the data file \"" + fileName + "\" holds " +
           std::to_string(values) + " values; a frame holds at most " + std::to_string(SampleSlots) + ".";
}

const PlaybackTally &LatestPlaybackTally() { return tally; }

int32_t CountOneMoreFrame(int32_t frameCount)
{
    return frameCount == std::numeric_limits<int32_t>::max() ? frameCount : frameCount + 1;
}

void Play(int clockRateSetting)
{
    const WaveformFile lines = WaveformFile::Load(DataFileName);
    PlayLines(lines, clockRateSetting);
}

void PlayLines(const WaveformFile &lines, int clockRateSetting)
{
    Batch batch;
    StopRequested = false;
    tally = {};
    uint64_t lineIndex = 0;

    const double requestedHz = clockRateSetting * 1000.0;
    double clockHz = requestedHz;
    DACOutputOpen(DeviceIndex, &clockHz);
    // The open may tell the clock the board could set; anything unusable
    // there leaves the one asked for.
    batch.Opened(std::isfinite(clockHz) && clockHz > 0 ? clockHz : requestedHz);
    DACOutputSetCount(DeviceIndex, FirstValuesPerFrame);

    do {
        batch.Take(lines, lineIndex);
        if (++lineIndex == lines.LineCount()) {
            lineIndex = 0;
            ++tally.loops;
        }
        PumpEvents();
    } while (!StopRequested);
    // The output stays open, and frames not yet sent are dropped.
}
