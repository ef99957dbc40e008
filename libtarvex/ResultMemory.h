// What the C interface hands out: memory from the C library's allocator,
// which tarvex_free gives back, held by the library until the call has
// succeeded, so that a call that fails leaves nothing behind.
#pragma once

#include "CallError.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

inline void FreeResult(void *memory) { std::free(memory); }

// `rows` * `columns` values of T, all zero; none for an empty array.
template <typename T> class ResultArray {
public:
    ResultArray(uint64_t rows, size_t columns)
    {
        if (rows == 0 || columns == 0)
            return;
        memory_ = static_cast<T *>(std::calloc(Elements(rows, columns), sizeof(T)));
        if (!memory_)
            ThrowNoRoom(rows, columns);
    }
    ~ResultArray() { FreeResult(memory_); }
    ResultArray(const ResultArray &) = delete;
    ResultArray &operator=(const ResultArray &) = delete;

    T *Get() const { return memory_; }
    // Room for `rows` * `columns` values, the first of the old ones kept
    // as they were and any added left as they come; none for an empty
    // array. On failure the array is as it was.
    void Resize(uint64_t rows, size_t columns)
    {
        if (rows == 0 || columns == 0) {
            FreeResult(memory_);
            memory_ = nullptr;
            return;
        }
        T *resized = static_cast<T *>(std::realloc(memory_, Elements(rows, columns) * sizeof(T)));
        if (!resized)
            ThrowNoRoom(rows, columns);
        memory_ = resized;
    }
    // The caller's from now on.
    T *Release()
    {
        T *released = memory_;
        memory_ = nullptr;
        return released;
    }

private:
    static size_t Elements(uint64_t rows, size_t columns)
    {
        if (rows > std::numeric_limits<size_t>::max() / sizeof(T) / columns)
            throw CallError(TARVEX_ERROR_MEMORY, std::to_string(rows) + " rows of " + std::to_string(columns) +
                                                     " values do not fit in this build's memory.");
        return static_cast<size_t>(rows) * columns;
    }
    [[noreturn]] static void ThrowNoRoom(uint64_t rows, size_t columns)
    {
        throw CallError(TARVEX_ERROR_MEMORY, "There is not enough memory for " + std::to_string(rows) + " rows of " +
                                                 std::to_string(columns) + " values.");
    }

    T *memory_ = nullptr;
};

// A copy of `text`, NUL-terminated.
inline char *CopyText(const std::string &text)
{
    ResultArray<char> copy(text.size() + 1, 1);
    std::memcpy(copy.Get(), text.c_str(), text.size() + 1);
    return copy.Release();
}

// A text handed out once the call has succeeded.
class ResultText {
public:
    explicit ResultText(char *text) : text_(text) {}
    ~ResultText() { FreeResult(text_); }
    ResultText(const ResultText &) = delete;
    ResultText &operator=(const ResultText &) = delete;
    char *Release()
    {
        char *released = text_;
        text_ = nullptr;
        return released;
    }

private:
    char *text_;
};
