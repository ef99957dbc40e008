/*
 * Runs one playback on its own thread: the constructor starts Run, which plays the lines through
 * the engine, records how it ended, publishes the final counts, releases the engine claim and then
 * signals the end. Other threads reach the engine only through atomics and a locked list of rates,
 * which the engine thread reads in OnLine after every line and in the pause between refused sends.
 * Stop and StopWithin set the stop flag, wait for the end signal, and then join the thread at most
 * once.
 */
#include "BoardPlayback.h"

#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"
#include "playback/ClockRate.h"
#include "playback/EventPump.h"
#include "playback/PauseTimer.h"
#include "playback/Playback.h"
#include "playback/PlaybackClock.h"

#include <utility>

namespace {

// The clock is read, and the counts published, every so many lines: the
// engine calls the pump after every line, and a line costs only tens of
// nanoseconds while the board takes frames.
constexpr unsigned LinesBetweenLooks = 64;

// Thrown from the pause between refused sends once the playback is over:
// a stop is then seen at once, not after the board takes the batch.
struct OverBetweenRefusals {};

// Empty unless a ScopedPlaybackPause replaces it; while it is set, the pause between refused sends
// calls it instead of sleeping.
RefusalWait &TestPause()
{
    static RefusalWait pause;
    return pause;
}

}

ScopedPlaybackPause::ScopedPlaybackPause(RefusalWait pause) : ScopedReplacement(TestPause(), std::move(pause)) {}

BoardPlayback::BoardPlayback(EngineClaim claim, int32_t device, WaveformFile lines, int rateKhz,
                             std::optional<std::chrono::milliseconds> duration)
    : claim_(std::move(claim)), device_(device), lines_(std::move(lines)), rateKhz_(rateKhz), duration_(duration)
{
    // Whether the board tells its underruns is known before it plays.
    underrunsKnown_ = ActiveSimulatedBoard() != nullptr;
    // Started only after underrunsKnown_ is set, so Counts never reads it before the thread runs.
    thread_ = std::thread([this] { Run(); });
}

BoardPlayback::~BoardPlayback() { Stop(); }

void BoardPlayback::Stop()
{
    stopAsked_.store(true);
    // With no timeout this waits for ever; Join's call_once lets the destructor call Stop again
    // without joining twice.
    WaitUntilEnded(std::nullopt);
    Join();
}

bool BoardPlayback::StopWithin(std::chrono::milliseconds timeout)
{
    stopAsked_.store(true);
    // On a timeout the thread is neither joined nor stopped; a later Stop or the destructor waits
    // for it.
    if (!WaitUntilEnded(timeout))
        return false;
    Join();
    return true;
}

bool BoardPlayback::WaitUntilEnded(std::optional<std::chrono::milliseconds> timeout)
{
    std::unique_lock lock(endMutex_);
    if (!timeout) {
        endSignal_.wait(lock, [this] { return ended_; });
        return true;
    }
    // Returns ended_ as it stands when the time runs out.
    return endSignal_.wait_for(lock, *timeout, [this] { return ended_; });
}

bool BoardPlayback::Ended() const
{
    const std::lock_guard lock(endMutex_);
    return ended_;
}

ErrorRecord BoardPlayback::Outcome() const
{
    const std::lock_guard lock(endMutex_);
    return outcome_;
}

void BoardPlayback::ChangeRate(int rateKhz)
{
    const std::lock_guard lock(ratesMutex_);
    rates_.push_back(rateKhz);
    // Set under the same lock that ApplyRates clears it under, so a rate pushed during a swap is
    // never left waiting unseen.
    ratesWaiting_.store(true);
}

PlaybackCounts BoardPlayback::Counts() const
{
    // Each count is loaded on its own, so the set may mix moments; underruns stays empty unless
    // the board in use is the simulated one.
    PlaybackCounts counts{lines_played_.load(), loops_.load(), sends_.load(), refusals_.load(), std::nullopt};
    if (underrunsKnown_.load())
        counts.underruns = underruns_.load();
    return counts;
}

void BoardPlayback::Join()
{
    std::call_once(joined_, [this] {
        if (thread_.joinable())
            thread_.join();
    });
}

void BoardPlayback::Run() noexcept
{
    ErrorRecord outcome;
    try {
        // Ending between refusals because the playback is over is a normal end, so the outcome
        // stays TARVEX_OK.
        Play();
    } catch (const OverBetweenRefusals &) {
    } catch (...) {
        outcome = RecordOf(std::current_exception());
    }
    try {
        // Guarded because Run is noexcept and copying the name can throw.
        if (outcome.status == TARVEX_ERROR_FILE && outcome.path.empty())
            outcome.path = lines_.FileName();
    } catch (...) {
    }
    PublishCounts();
    // The claim is released before ended_ is set, so whoever sees the end can claim the engine at
    // once.
    claim_.Release();
    {
        const std::lock_guard lock(endMutex_);
        ended_ = true;
        outcome_ = std::move(outcome);
    }
    endSignal_.notify_all();
}

void BoardPlayback::Play()
{
    DeviceIndex = device_;
    const ScopedEventPump pump([this] { OnLine(); });
    PauseTimer timer;
    // Publishing first keeps the counts moving while the board refuses, and throwing unwinds the
    // engine out of PlayLines without waiting for the board to take the batch.
    const ScopedRefusalWait pauses([this, &timer](std::chrono::nanoseconds pause) {
        PublishCounts();
        if (Over())
            throw OverBetweenRefusals{};
        if (const RefusalWait &test = TestPause())
            test(pause);
        else
            timer.Pause(pause);
    });
    // The deadline counts from the start of Play, not from the constructor.
    if (duration_)
        deadline_ = PlaybackNow() + *duration_;
    PlayLines(lines_, rateKhz_);
}

void BoardPlayback::OnLine()
{
    ++linesHere_;
    // The stop is looked at first: the rates asked before it are then seen
    // too, and reach the board before the engine stops.
    const bool stop = stopAsked_.load(std::memory_order_acquire);
    if (ratesWaiting_.load(std::memory_order_relaxed))
        ApplyRates();
    if (stop)
        StopRequested = true;
    if (--untilClock_ == 0) {
        untilClock_ = LinesBetweenLooks;
        PublishCounts();
        if (deadline_ && PlaybackNow() >= *deadline_)
            StopRequested = true;
    }
}

void BoardPlayback::ApplyRates()
{
    std::vector<int> asked;
    {
        const std::lock_guard lock(ratesMutex_);
        // The list is emptied under the lock and applied outside it, in the order asked.
        asked.swap(rates_);
        ratesWaiting_.store(false);
    }
    for (const int rate : asked)
        ApplyClockRate(rate);
}

bool BoardPlayback::Over() const
{
    // The deadline is checked here too, so a run of refusals that finishes no line still ends at
    // the deadline.
    return stopAsked_.load(std::memory_order_relaxed) || (deadline_ && PlaybackNow() >= *deadline_);
}

void BoardPlayback::PublishCounts()
{
    const PlaybackTally &tally = LatestPlaybackTally();
    lines_played_.store(linesHere_, std::memory_order_relaxed);
    loops_.store(tally.loops, std::memory_order_relaxed);
    sends_.store(tally.sends, std::memory_order_relaxed);
    refusals_.store(tally.refusals, std::memory_order_relaxed);
    if (const SimulatedBoard *board = ActiveSimulatedBoard())
        underruns_.store(board->State().underruns, std::memory_order_relaxed);
}
