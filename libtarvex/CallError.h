// How the C interface fails: an exception that carries the status its call
// returns, and the record each thread keeps of its latest failure.
#pragma once

#include "tarvex.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

// The status, text and place of an error, as tarvex_last_error tells them.
struct ErrorRecord {
    tarvex_status status = TARVEX_OK;
    std::string message;
    std::string path;
    uint64_t line = 0;   // the file's line or the buffer's frame, from 1
    int32_t column = 0;  // the value's position in it, from 1
};

class CallError : public std::runtime_error {
public:
    CallError(tarvex_status status, const std::string &message, std::string path = {}, uint64_t line = 0,
              int32_t column = 0)
        : std::runtime_error(message), status_(status), path_(std::move(path)), line_(line), column_(column)
    {
    }

    ErrorRecord Record() const { return {status_, what(), path_, line_, column_}; }

private:
    tarvex_status status_;
    std::string path_;
    uint64_t line_;
    int32_t column_;
};

// A bad argument: TARVEX_ERROR_ARGUMENT with `message`.
[[noreturn]] inline void ThrowArgument(const std::string &message)
{
    throw CallError(TARVEX_ERROR_ARGUMENT, message);
}

// The record of `error`, with the status its kind calls for: the engine's
// and the loaders' own errors are those of the board or of the file.
ErrorRecord RecordOf(std::exception_ptr error) noexcept;
