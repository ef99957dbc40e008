// Each thread's last error, and the guard around every function of the C
// interface: no exception leaves it, each becomes a status and a record.
#pragma once

#include "CallError.h"

#include <exception>

// The calling thread's record of its latest call.
const ErrorRecord &LastError();
// Records `record` as the calling thread's last error and returns its status.
tarvex_status SetLastError(ErrorRecord record) noexcept;

// Runs `call` with the thread's last error cleared, and returns TARVEX_OK
// or the status of what it threw, recorded.
template <typename Call> tarvex_status Guarded(Call &&call) noexcept
{
    SetLastError({});
    try {
        call();
        return TARVEX_OK;
    } catch (...) {
        return SetLastError(RecordOf(std::current_exception()));
    }
}
