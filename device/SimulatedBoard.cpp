/*
 * Simulates the board's DAC output against an injected clock: sent frames queue as batches, and
 * elapsed time becomes ticks at the board's clock rate, each tick playing one queued frame onto
 * the DACs and, when due, into the trace. Calls that change the clock or the queue first advance
 * to the present, so ticks already due play under the settings they were due under. A tick that
 * finds the queue empty starts one underrun, which lasts until a new batch arrives. State reads
 * what has been played so far and does not advance time itself.
 */
#include "SimulatedBoard.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

bool IsReachable(double clockHz)
{
    // Zero, negative, NaN, infinite and over-fast clocks are refused, so ticks are always counted
    // at a finite positive rate.
    return std::isfinite(clockHz) && clockHz > 0 && clockHz <= SimulatedBoard::MaxClockHz;
}

}  // namespace

std::size_t SimulatedBoard::Batch::KeptPerFrame() const
{
    // Only the first DacCount values of a frame can reach a DAC; DACOutputSetCount refuses
    // negative counts, so the cast sees zero or more.
    return std::min<std::size_t>(static_cast<std::size_t>(valuesPerFrame), DacCount);
}

SimulatedBoard::SimulatedBoard(Clock now) : now_(std::move(now)) {}

int64_t SimulatedBoard::SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int32_t SimulatedBoard::GetDevices()
{
    return PresentDevices;
}

int32_t SimulatedBoard::QueryDeviceInfo(int32_t device, uint32_t *productId, void *, void *, void *, void *)
{
    if (!IsPresent(device))
        return NoDevice;
    if (!productId)
        return InvalidParameter;
    *productId = ProductId;
    return Success;
}

int32_t SimulatedBoard::DACOutputOpen(int32_t device, double *clockHz)
{
    if (!IsPresent(device))
        return NoDevice;
    if (!clockHz || !IsReachable(*clockHz))
        return InvalidParameter;
    // Opening again keeps what is queued; only the clock starts afresh.
    const int64_t now = now_();
    // Ticks due under the old clock are played before SetClock moves the anchor, so that time is
    // neither lost nor counted twice.
    AdvanceTo(now);
    outputOpen_ = true;
    SetClock(*clockHz, now);
    return Success;
}

int32_t SimulatedBoard::DACOutputSetCount(int32_t device, int32_t count)
{
    if (!IsPresent(device))
        return NoDevice;
    if (count < 0)
        return InvalidParameter;
    // Only later sends use this count; queued batches carry their own.
    valuesPerFrame_ = count;
    return Success;
}

int32_t SimulatedBoard::DACOutputFrame(int32_t device, int32_t frames, uint16_t *values)
{
    if (!IsPresent(device))
        return NoDevice;
    if (frames < 0)
        return InvalidParameter;
    // Widened first: 100000 frames of 50000 values is 5e9, which would overflow 32 bits before the
    // capacity check.
    const uint64_t needed = static_cast<uint64_t>(frames) * static_cast<uint64_t>(valuesPerFrame_);
    if (needed > 0 && !values)
        return InvalidParameter;
    // A batch bigger than the whole queue could never be taken; answering 21
    // would have the caller repeat it for ever.
    if (needed > QueueCapacity)
        return InvalidParameter;
    // Ticks played now free room in the queue before the room check below.
    Advance();
    if (frames == 0) {
        // Recorded only so that State can report a caller that has sent nothing but empty batches.
        emptySendTaken_ = true;
        return Success;
    }
    // A batch that does not fit is refused whole, to be sent again once playing has freed room.
    if (queuedValues_ + needed > QueueCapacity)
        return KestrixNotReady;
    Enqueue(frames, values);
    return Success;
}

int32_t SimulatedBoard::GenericVendorWrite(int32_t device, int32_t request, int32_t, int32_t index, int32_t, void *)
{
    if (!IsPresent(device))
        return NoDevice;
    if (request != KestrixSetClockDivisor)
        return NotSupported;
    // The divisor travels as the request's index. Zero would mean an endless
    // clock, so it is refused like any divisor below 1, and the clock stays.
    if (index < 1)
        return InvalidParameter;
    const int64_t now = now_();
    // The ticks due until now play at the old rate before the divisor takes effect.
    AdvanceTo(now);
    SetClock(KestrixMasterClockHz / index, now);
    return Success;
}

void SimulatedBoard::Advance()
{
    AdvanceTo(now_());
}

SimulatedBoardState SimulatedBoard::State() const
{
    SimulatedBoardState state;
    state.dacValues = dacs_;
    state.framesPlayed = framesPlayed_;
    state.underruns = underruns_;
    state.clockHz = clockHz_;
    state.outputOpen = outputOpen_;
    state.queuedValues = queuedValues_;
    state.queueCapacity = QueueCapacity;
    state.queuedFrames = queuedFrames_;
    state.latestValuesPerFrame = latestValuesPerFrame_;
    // True only when empty sends came and no frame was ever queued.
    state.onlyEmptySends = emptySendTaken_ && !anyFrameTaken_;
    return state;
}

void SimulatedBoard::AdvanceTo(int64_t nowNs)
{
    if (!outputOpen_ || clockHz_ <= 0 || nowNs <= anchorNs_)
        return;
    const double elapsedNs = static_cast<double>(nowNs - anchorNs_);
    // Ticks are counted from the anchor rather than added per call, so rounding never piles up: at
    // 1000 Hz, 2.5 ms gives 2 ticks and a later call at 3 ms gives 3, playing one more.
    const auto ticks = static_cast<uint64_t>(std::floor(elapsedNs * clockHz_ / 1e9));
    if (ticks <= ticksSinceAnchor_)
        return;
    Play(ticks - ticksSinceAnchor_);
    ticksSinceAnchor_ = ticks;
}

void SimulatedBoard::SetClock(double hz, int64_t nowNs)
{
    clockHz_ = hz;
    anchorNs_ = nowNs;
    ticksSinceAnchor_ = 0;
    trace_.SetClock(hz);
}

void SimulatedBoard::Play(uint64_t ticks)
{
    while (ticks > 0 && !queue_.empty()) {
        Batch &batch = queue_.front();
        // A run never crosses batches, as each batch keeps its own values per frame.
        const uint64_t frames = std::min(ticks, batch.frames - batch.nextFrame);
        PlayFrom(batch, frames);
        ticks -= frames;
        if (batch.nextFrame == batch.frames)
            queue_.pop_front();
    }
    // A tick that finds the queue empty is an underrun; the ticks after it
    // belong to the same dry spell until new frames arrive.
    if (ticks > 0 && anyFrameTaken_ && !ranDry_) {
        ++underruns_;
        ranDry_ = true;
    }
}

void SimulatedBoard::PlayFrom(Batch &batch, uint64_t frames)
{
    const std::size_t kept = batch.KeptPerFrame();
    const uint16_t *first = batch.kept.data() + batch.nextFrame * kept;
    const uint64_t end = framesPlayed_ + frames;

    // Only the frames that can still be in the ring once this run is over
    // are worth tracing. A DAC that this batch does not reach keeps its value.
    const uint64_t span = PlayedFrameTrace::Capacity * trace_.Stride();
    // With stride 3 the span is 12288; a 20000-frame run from frame 0 traces from 7712, and
    // NextKept moves that to 7713.
    const uint64_t start = frames > span ? end - span : framesPlayed_;
    for (uint64_t frame = trace_.NextKept(start); frame < end; frame += trace_.Stride()) {
        std::array<uint16_t, DacCount> shown = dacs_;
        const uint16_t *values = first + (frame - framesPlayed_) * kept;
        std::copy(values, values + kept, shown.begin());
        trace_.Keep(frame, shown);
    }
    if (kept > 0) {
        // Play never asks for zero frames, so frames - 1 cannot wrap here.
        const uint16_t *last = first + (frames - 1) * kept;
        std::copy(last, last + kept, dacs_.begin());
    }

    batch.nextFrame += frames;
    framesPlayed_ = end;
    queuedFrames_ -= frames;
    // The batch's full count is taken off, matching what Enqueue added, not only the kept values.
    queuedValues_ -= static_cast<std::size_t>(frames) * static_cast<std::size_t>(batch.valuesPerFrame);
}

void SimulatedBoard::Enqueue(int32_t frames, const uint16_t *values)
{
    Batch batch;
    batch.valuesPerFrame = valuesPerFrame_;
    batch.frames = static_cast<uint64_t>(frames);
    const std::size_t kept = batch.KeptPerFrame();
    // With 10 values per frame, only each frame's first DacCount are copied; the rest are dropped
    // here.
    batch.kept.reserve(batch.frames * kept);
    for (uint64_t i = 0; i < batch.frames; ++i) {
        const uint16_t *frame = values + i * static_cast<std::size_t>(valuesPerFrame_);
        batch.kept.insert(batch.kept.end(), frame, frame + kept);
    }
    queue_.push_back(std::move(batch));

    queuedValues_ += static_cast<std::size_t>(frames) * static_cast<std::size_t>(valuesPerFrame_);
    queuedFrames_ += static_cast<uint64_t>(frames);
    latestValuesPerFrame_ = valuesPerFrame_;
    anyFrameTaken_ = true;
    // A new batch ends the dry spell, so the next empty tick counts as a fresh underrun.
    ranDry_ = false;
}
