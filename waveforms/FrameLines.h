// Frames as lines of text, as generate writes them: each value in decimal,
// the DACs not given left blank so that every line has eight entries, and
// LF. Gathered into pieces of about a megabyte for whatever writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class FrameLinePieces {
public:
    // `write` takes each piece and returns false to stop.
    explicit FrameLinePieces(std::function<bool(std::string_view)> write);

    // Adds the line of one frame of `count` values (1 to 8); returns false
    // once `write` has asked to stop.
    bool Add(const uint16_t *values, size_t count);
    // Hands over the last piece; returns what `write` answered.
    bool Finish();

private:
    std::function<bool(std::string_view)> write_;
    std::unique_ptr<char[]> piece_;
    size_t used_ = 0;
};
