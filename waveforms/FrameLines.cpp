#include "FrameLines.h"

#include "device/Kestrix.h"

#include <charconv>
#include <utility>

namespace {

constexpr size_t PieceBytes = 1 << 20;
// Eight values of up to five digits, their commas and the LF.
constexpr size_t LongestLine = DacCount * 6;

}

FrameLinePieces::FrameLinePieces(std::function<bool(std::string_view)> write)
    : write_(std::move(write)), piece_(std::make_unique_for_overwrite<char[]>(PieceBytes + LongestLine))
{
}

bool FrameLinePieces::Add(const uint16_t *values, size_t count)
{
    // Each line is formatted straight into the piece, which always has room
    // for the longest: no growing and no check a character.
    char *out = piece_.get() + used_;
    for (size_t d = 0; d < count; ++d) {
        out = std::to_chars(out, out + 5, values[d]).ptr;
        *out++ = ',';
    }
    for (size_t d = count; d < DacCount; ++d)
        *out++ = ',';
    out[-1] = '\n';  // the last entry's comma
    used_ = static_cast<size_t>(out - piece_.get());
    if (used_ < PieceBytes)
        return true;
    return Finish();
}

bool FrameLinePieces::Finish()
{
    if (used_ == 0)
        return true;
    const size_t full = std::exchange(used_, 0);
    return write_(std::string_view(piece_.get(), full));
}
