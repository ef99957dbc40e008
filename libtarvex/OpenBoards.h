// The boards a process has opened, by handle: numbers that are checked on
// every call and never given out twice, so a closed or made-up handle is
// an error, never a pointer followed.
#pragma once

#include "BoardPlayback.h"
#include "tarvex.h"

#include <cstdint>
#include <memory>
#include <mutex>

struct OpenBoard {
    explicit OpenBoard(int32_t index) : index(index) {}
    const int32_t index;
    // Guards what follows: a start and a stop of one board do not cross.
    std::mutex mutex;
    int rateKhz = 10;
    std::shared_ptr<BoardPlayback> playback;  // the latest, running or ended
};

tarvex_handle AddOpenBoard(int32_t index);
// The board open under `handle`; throws CallError (TARVEX_ERROR_HANDLE).
std::shared_ptr<OpenBoard> FindOpenBoard(tarvex_handle handle);
// Takes the board out of the table; throws as FindOpenBoard.
std::shared_ptr<OpenBoard> RemoveOpenBoard(tarvex_handle handle);
