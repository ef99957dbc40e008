// The engine and the device calls belong to one user at a time in the
// process: a playback, a check (which runs the engine with no board), a
// detection or a rate sent to a board that does not play. Its globals
// (the device index, the stop flag, the event pump) allow no second one,
// so a second user is refused rather than made to wait.
#pragma once

#include <atomic>

class EngineClaim {
public:
    enum class Use { Playback, Check, DeviceCalls };

    // Claims the engine for `use`; throws CallError (TARVEX_ERROR_BUSY)
    // naming what holds it.
    explicit EngineClaim(Use use);
    ~EngineClaim() { Release(); }
    EngineClaim(EngineClaim &&other) noexcept : held_(other.held_.exchange(false)) {}
    EngineClaim(const EngineClaim &) = delete;
    EngineClaim &operator=(const EngineClaim &) = delete;
    EngineClaim &operator=(EngineClaim &&) = delete;

    void Release() noexcept;

private:
    std::atomic<bool> held_{false};
};
