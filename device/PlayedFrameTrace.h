// A fixed ring of recently played frames, for a scope view of the simulated
// board. It keeps one frame per 1/20000 s of board time, so the ring spans
// the same stretch of time whatever the clock.
#pragma once

#include "Kestrix.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TracedFrame {
    uint64_t frame = 0;                          // its number among all frames played, from 0
    std::array<uint16_t, DacCount> dacValues{};  // what the DACs showed once it had played
};

class PlayedFrameTrace {
public:
    static constexpr std::size_t Capacity = 4096;
    static constexpr double SamplesPerSecond = 20000;

    // At `clockHz`, every StrideAt(clockHz)-th frame is kept: ceil(clock / 20000), at least 1.
    static uint64_t StrideAt(double clockHz);
    // The stretch of board time, in seconds, that a full ring holds at `clockHz` (above 0).
    static double SpanSeconds(double clockHz);

    void SetClock(double clockHz) { stride_ = StrideAt(clockHz); }
    uint64_t Stride() const { return stride_; }

    // The first frame number, at or after `frame`, that is to be kept.
    uint64_t NextKept(uint64_t frame) const;
    void Keep(uint64_t frame, const std::array<uint16_t, DacCount> &dacValues);

    std::vector<TracedFrame> Frames() const;  // oldest first

private:
    std::array<TracedFrame, Capacity> ring_{};
    std::size_t next_ = 0;   // where the next frame goes
    std::size_t count_ = 0;
    uint64_t stride_ = 1;
};
