/*
 * Picks the top-left corner for a window placed next to another one. It tries four candidate
 * positions, keeps each one inside the work area, and chooses the position that overlaps the other
 * window least.
 */
#include "PlaceBeside.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// `at` moved so that `length` from it fits between `low` and `high`; at
// `low` when it cannot fit.
LONG Inside(LONG at, LONG length, LONG low, LONG high)
{
    // Example: at 1900 with length 400 in 0..1920 gives min(1900, 1520) = 1520. When length
    // exceeds the range, the max with low wins.
    return std::max(low, std::min(at, high - length));
}

int64_t CoveredArea(const RECT &a, const RECT &b)
{
    const int64_t width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int64_t height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // The product is computed in 64 bits so that large rectangles cannot overflow it.
    return width > 0 && height > 0 ? width * height : 0;
}

}  // namespace

POINT PlaceBeside(SIZE size, const RECT &other, const RECT &work, int gap)
{
    const POINT sides[] = {
        {other.right + gap, other.top},
        {other.left - gap - size.cx, other.top},
        {other.left, other.bottom + gap},
        {other.left, other.top - gap - size.cy},
    };
    POINT best{work.left, work.top};
    int64_t least = std::numeric_limits<int64_t>::max();
    for (const POINT &side : sides) {
        const POINT at{Inside(side.x, size.cx, work.left, work.right), Inside(side.y, size.cy, work.top, work.bottom)};
        const int64_t covered = CoveredArea(RECT{at.x, at.y, at.x + size.cx, at.y + size.cy}, other);
        // A strict less-than keeps the earlier side on a tie, so a right side that covers nothing
        // beats the other three.
        if (covered < least) {
            least = covered;
            best = at;
        }
    }
    return best;
}
