// A caller's buffer of frames: its arguments checked, and its lines as
// tarvex-cli generate writes them, for a file or for the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct FrameBuffer {
    const uint16_t *values = nullptr;
    uint64_t frames = 0;
    size_t valuesPerFrame = 0;
};

// Throws CallError (TARVEX_ERROR_ARGUMENT) naming what is wrong: a null
// buffer, no frames, values per frame outside 1 to 8, a buffer shorter
// than frames * valuesPerFrame.
FrameBuffer CheckedFrames(const uint16_t *values, size_t valueCount, uint64_t frames, int32_t valuesPerFrame);

// Throws CallError (TARVEX_ERROR_ARGUMENT) at the first value of 5000,
// naming its frame and DAC.
void RefuseEndMarkers(const FrameBuffer &buffer);

// Hands the buffer's lines to `write` in pieces of about a megabyte, each
// 5000 written as generate writes it when `moveEndMarkers`; returns how
// many moved.
uint64_t WriteFrameLines(const FrameBuffer &buffer, bool moveEndMarkers,
                         const std::function<void(std::string_view)> &write);

// The whole text of the buffer's lines (with no value of 5000 in it).
std::string FrameText(const FrameBuffer &buffer);
