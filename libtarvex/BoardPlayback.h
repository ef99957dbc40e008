// One playback on a thread of its own: the engine GO runs, and every
// device call it makes, on that thread from its start to its end. Other
// threads only ask: a rate change, a stop, the counts so far.
#pragma once

#include "CallError.h"
#include "EngineClaim.h"
#include "playback/RefusalWait.h"
#include "playback/WaveformFile.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// What a playback has done so far.
struct PlaybackCounts {
    uint64_t lines = 0;
    uint64_t loops = 0;
    uint64_t sends = 0;
    uint64_t refusals = 0;
    std::optional<uint64_t> underruns;  // the simulated board's; none for another
};

class BoardPlayback {
public:
    // Starts playing `lines` (the playback's own copy) on `device` at
    // `rateKhz`, for `duration` or until stopped. The claim on the engine
    // is given back when the engine has stopped.
    BoardPlayback(EngineClaim claim, int32_t device, WaveformFile lines, int rateKhz,
                  std::optional<std::chrono::milliseconds> duration);
    // Stops the playback, if it still runs, and waits for it.
    ~BoardPlayback();
    BoardPlayback(const BoardPlayback &) = delete;
    BoardPlayback &operator=(const BoardPlayback &) = delete;

    // Asks the engine to stop and returns once it has.
    void Stop();
    // Asks it to stop and waits at most `timeout`: whether it has stopped.
    bool StopWithin(std::chrono::milliseconds timeout);
    // Waits at most `timeout` (for ever without one) for the engine to
    // stop; whether it has.
    bool WaitUntilEnded(std::optional<std::chrono::milliseconds> timeout);
    bool Ended() const;
    // How it ended; TARVEX_OK while it runs.
    ErrorRecord Outcome() const;

    // The board gets the divisor for `rateKhz` after the line the engine
    // is at; changes keep their order.
    void ChangeRate(int rateKhz);
    PlaybackCounts Counts() const;

private:
    void Run() noexcept;
    void Play();
    // After every line, on the engine's thread.
    void OnLine();
    void ApplyRates();
    void PublishCounts();
    // Between refused sends, on the engine's thread: ends the playback at
    // once when it is over, else sleeps `pause`.
    void PauseAfterRefusal(std::chrono::nanoseconds pause);
    bool Over() const;
    void Join();

    EngineClaim claim_;
    const int32_t device_;
    const WaveformFile lines_;
    const int rateKhz_;
    const std::optional<std::chrono::milliseconds> duration_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;  // the engine's own

    std::atomic<bool> stopAsked_{false};
    std::atomic<bool> ratesWaiting_{false};
    std::mutex ratesMutex_;
    std::vector<int> rates_;

    // Written by the engine's thread, read by any.
    std::atomic<uint64_t> lines_played_{0}, loops_{0}, sends_{0}, refusals_{0}, underruns_{0};
    std::atomic<bool> underrunsKnown_{false};
    uint64_t linesHere_ = 0;     // the engine thread's count
    unsigned untilClock_ = 1;    // lines until the next look at the clock

    mutable std::mutex endMutex_;
    std::condition_variable endSignal_;
    bool ended_ = false;
    ErrorRecord outcome_;
    std::once_flag joined_;
    std::thread thread_;  // last: it starts once everything above is ready
};

// For tests: the pause between refused sends is handed to `pause` instead
// of the playback's sleep while this lives, so that a test's clock moves
// instead of time passing.
class ScopedPlaybackPause : ScopedReplacement<RefusalWait> {
public:
    explicit ScopedPlaybackPause(RefusalWait pause);
};
