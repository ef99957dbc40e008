#include "FrameBuffer.h"

#include "CallError.h"
#include "device/Kestrix.h"
#include "playback/LineParser.h"
#include "waveforms/FrameLines.h"
#include "waveforms/Generate.h"

#include <limits>

FrameBuffer CheckedFrames(const uint16_t *values, size_t valueCount, uint64_t frames, int32_t valuesPerFrame)
{
    if (!values)
        ThrowArgument("The buffer of values is null.");
    if (frames == 0)
        ThrowArgument("The buffer holds no frames: give at least one.");
    if (valuesPerFrame < 1 || valuesPerFrame > static_cast<int32_t>(DacCount))
        ThrowArgument("A frame holds 1 to 8 values, one a DAC, not " + std::to_string(valuesPerFrame) + ".");
    const auto perFrame = static_cast<size_t>(valuesPerFrame);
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
    const uint64_t count = buffer.frames * buffer.valuesPerFrame;
    for (uint64_t i = 0; i < count; ++i) {
        if (buffer.values[i] == EndMarker) {
            const uint64_t frame = i / buffer.valuesPerFrame;
            const auto dac = static_cast<int32_t>(i % buffer.valuesPerFrame);
            throw CallError(TARVEX_ERROR_ARGUMENT,
                            "Frame " + std::to_string(frame + 1) + " holds 5000 for DAC " + std::to_string(dac) +
                                ", which the file format reads as the end of a line's values; move it to 4999 or "
                                "5001, or let the end markers be moved.",
                            {}, frame + 1, dac + 1);
        }
    }
}

uint64_t WriteFrameLines(const FrameBuffer &buffer, bool moveEndMarkers,
                         const std::function<void(std::string_view)> &write)
{
    uint64_t moved = 0;
    FrameLinePieces pieces([&write](std::string_view piece) {
        write(piece);
        return true;
    });
    uint16_t frame[DacCount];
    const uint16_t *next = buffer.values;
    for (uint64_t f = 0; f < buffer.frames; ++f, next += buffer.valuesPerFrame) {
        for (size_t d = 0; d < buffer.valuesPerFrame; ++d)
            frame[d] = moveEndMarkers && next[d] == EndMarker ? GeneratedCode(EndMarker, moved) : next[d];
        pieces.Add(frame, buffer.valuesPerFrame);
    }
    pieces.Finish();
    return moved;
}

std::string FrameText(const FrameBuffer &buffer)
{
    std::string text;
    WriteFrameLines(buffer, false, [&text](std::string_view piece) { text += piece; });
    return text;
}
