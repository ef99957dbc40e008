/*
 * Checks a caller's raw buffer of frames and turns it into the text lines of a waveform file.
 * CheckedFrames and RefuseEndMarkers run first and throw CallError on a bad argument or a value of
 * 5000. WriteFrameLines then formats frames into lines through FrameLinePieces and passes the text
 * to a writer. A large buffer is formatted by a WorkerTeam in turns, while the calling thread
 * writes each member's text in frame order. FrameText gathers all of that text into one string.
 */
#include "FrameBuffer.h"

#include "CallError.h"
#include "WorkerTeam.h"
#include "device/Kestrix.h"
#include "playback/LineParser.h"
#include "waveforms/FrameLines.h"
#include "waveforms/Generate.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

FrameBuffer CheckedFrames(const uint16_t *values, size_t valueCount, uint64_t frames, int32_t valuesPerFrame)
{
    if (!values)
        ThrowArgument("The buffer of values is null.");
    // A zero count is refused here, so RefuseEndMarkers and WriteFrameLines can assume at least
    // one frame.
    if (frames == 0)
        ThrowArgument("The buffer holds no frames: give at least one.");
    if (valuesPerFrame < 1 || valuesPerFrame > static_cast<int32_t>(DacCount))
        ThrowArgument("A frame holds 1 to 8 values, one a DAC, not " + std::to_string(valuesPerFrame) + ".");
    const auto perFrame = static_cast<size_t>(valuesPerFrame);
    // The count is compared by division so that frames * perFrame is never computed before it is
    // known to fit: with 10 values and 3 a frame, 10 / 3 = 3, so 3 frames (9 values) pass and 4
    // are refused.
    if (frames > valueCount / perFrame)
        ThrowArgument(std::to_string(frames) + " frames of " + std::to_string(perFrame) + " values need " +
                      (frames > std::numeric_limits<uint64_t>::max() / perFrame
                           ? std::string("more values than memory holds")
                           : std::to_string(frames * perFrame) + " values") +
                      "; the buffer holds " + std::to_string(valueCount) + ".");
    return {values, frames, perFrame};
}

void RefuseEndMarkers(const FrameBuffer &buffer)
{
    // This product fits because CheckedFrames has already checked that it is at most the buffer's
    // value count.
    const uint64_t count = buffer.frames * buffer.valuesPerFrame;
    for (uint64_t i = 0; i < count; ++i) {
        if (buffer.values[i] == EndMarker) {
            const uint64_t frame = i / buffer.valuesPerFrame;
            const auto dac = static_cast<int32_t>(i % buffer.valuesPerFrame);
            // The message counts frames from 1 and DACs from 0, while the record's line and column
            // are both 1-based.
            throw CallError(TARVEX_ERROR_ARGUMENT,
                            "Frame " + std::to_string(frame + 1) + " holds 5000 for DAC " + std::to_string(dac) +
                                ", which the file format reads as the end of a line's values; move it to 4999 or "
                                "5001, or let the end markers be moved.",
                            {}, frame + 1, dac + 1);
        }
    }
}

namespace {

// The lines of frames [from, to) handed to `write` in pieces; returns how
// many values of 5000 moved.
uint64_t WriteLinesOf(const FrameBuffer &buffer, uint64_t from, uint64_t to, bool moveEndMarkers,
                      const std::function<bool(std::string_view)> &write)
{
    uint64_t moved = 0;
    FrameLinePieces pieces(write);
    // The frame is copied into a local array so moved markers never touch the caller's buffer; it
    // has room for DacCount values, and CheckedFrames keeps valuesPerFrame at or below that.
    uint16_t frame[DacCount];
    const uint16_t *next = buffer.values + from * buffer.valuesPerFrame;
    for (uint64_t f = from; f < to; ++f, next += buffer.valuesPerFrame) {
        for (size_t d = 0; d < buffer.valuesPerFrame; ++d)
            frame[d] = moveEndMarkers && next[d] == EndMarker ? GeneratedCode(EndMarker, moved) : next[d];
        pieces.Add(frame, buffer.valuesPerFrame);
    }
    // Finish follows the last Add, so this range's lines are complete before the count is
    // returned.
    pieces.Finish();
    return moved;
}

// Frames each thread formats at a time: at most eight values of five
// digits and their commas a line, some 800 KB of text.
constexpr uint64_t FramesATurn = 16384;
// This is a per-frame estimate of text, used only to choose how many threads to run.
constexpr uint64_t LongestLineBytes = 48;
constexpr unsigned MostThreads = 8;

}  // namespace

uint64_t WriteFrameLines(const FrameBuffer &buffer, bool moveEndMarkers,
                         const std::function<void(std::string_view)> &write)
{
    // For example, 100,000 frames give 4.8 MB, so four members run when at least four processors
    // are present, and a buffer under about 21,800 frames is formatted on this thread alone.
    const unsigned threads = WorkerTeam::MembersFor(buffer.frames * LongestLineBytes, 1024 * 1024, MostThreads);
    // FrameLinePieces takes a callback that returns bool, so the caller's void writer is wrapped
    // to always return true.
    const auto writeAll = [&write](std::string_view piece) {
        write(piece);
        return true;
    };
    if (threads == 1)
        return WriteLinesOf(buffer, 0, buffer.frames, moveEndMarkers, writeAll);

    // Formatting is most of a write's time: a few threads each format the
    // next frames into a text of their own, and the texts are written in
    // their order, on this thread.
    WorkerTeam team(threads);
    std::vector<std::string> texts(threads);
    std::vector<uint64_t> moved(threads, 0);
    // Each turn covers FramesATurn frames for each member: with four members and 100,000 frames,
    // the second turn starts at 65,536, member 2 takes 98,304 to 100,000, and member 3 gets an
    // empty range.
    for (uint64_t turn = 0; turn < buffer.frames; turn += FramesATurn * threads) {
        team.Run([&](unsigned member) {
            const uint64_t from = std::min(buffer.frames, turn + member * FramesATurn);
            const uint64_t to = std::min(buffer.frames, from + FramesATurn);
            // Each member's text is cleared at the start of its turn, so a member with an empty
            // range leaves nothing behind from the last turn.
            texts[member].clear();
            // The counts add up across turns, one slot for each member, so no two threads write
            // the same counter.
            moved[member] += WriteLinesOf(buffer, from, to, moveEndMarkers, [&](std::string_view piece) {
                texts[member] += piece;
                return true;
            });
        });
        // Run has returned, so no member is still writing these texts; writing them in member
        // order keeps the lines in frame order, and empty texts are skipped.
        for (const std::string &text : texts)
            if (!text.empty())
                write(text);
    }
    return std::accumulate(moved.begin(), moved.end(), uint64_t{0});
}

std::string FrameText(const FrameBuffer &buffer)
{
    std::string text;
    // Markers are passed through unmoved, so a caller that needs a file readable as these frames
    // calls RefuseEndMarkers first, as FramesToPlay does.
    WriteFrameLines(buffer, false, [&text](std::string_view piece) { text += piece; });
    return text;
}
