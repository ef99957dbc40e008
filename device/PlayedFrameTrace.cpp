/*
 * Keeps a strided sample of played frames in a ring that overwrites its oldest slot once full; a
 * caller sets the clock, asks NextKept which frame is due, then Keeps it.
 */
#include "PlayedFrameTrace.h"

#include <cmath>

uint64_t PlayedFrameTrace::StrideAt(double clockHz)
{
    // At 50000 Hz, 2.5 rounds up to a stride of 3; any clock at or below 20000 Hz keeps every
    // frame.
    const double stride = std::ceil(clockHz / SamplesPerSecond);
    return stride >= 1 ? static_cast<uint64_t>(stride) : 1;
}

double PlayedFrameTrace::SpanSeconds(double clockHz)
{
    return static_cast<double>(Capacity * StrideAt(clockHz)) / clockHz;
}

uint64_t PlayedFrameTrace::NextKept(uint64_t frame) const
{
    const uint64_t past = frame % stride_;
    return past == 0 ? frame : frame + (stride_ - past);
}

void PlayedFrameTrace::Keep(uint64_t frame, const std::array<uint16_t, DacCount> &dacValues)
{
    ring_[next_] = TracedFrame{frame, dacValues};
    next_ = (next_ + 1) % Capacity;
    if (count_ < Capacity)
        ++count_;
}

std::vector<TracedFrame> PlayedFrameTrace::Frames() const
{
    std::vector<TracedFrame> frames;
    frames.reserve(count_);
    const std::size_t oldest = (next_ + Capacity - count_) % Capacity;
    for (std::size_t i = 0; i < count_; ++i)
        frames.push_back(ring_[(oldest + i) % Capacity]);
    return frames;
}
