#include "OpenBoards.h"

#include "CallError.h"

#include <chrono>
#include <map>
#include <string>

namespace {

class Table {
public:
    // At the process's exit, a playback still running is stopped before
    // the globals its engine uses go. One whose thread is gone already
    // (Windows ends every other thread first) is left as it is.
    ~Table()
    {
        for (auto &[handle, board] : boards) {
            if (const std::shared_ptr<BoardPlayback> playback = board->playback) {
                if (!playback->StopWithin(std::chrono::seconds(2)))
                    new std::shared_ptr<BoardPlayback>(playback);  // never destroyed, so never joined
            }
        }
    }

    std::mutex mutex;
    std::map<tarvex_handle, std::shared_ptr<OpenBoard>> boards;
    tarvex_handle next = 1;
};

Table &TheTable()
{
    static Table table;
    return table;
}

[[noreturn]] void ThrowNotOpen(tarvex_handle handle)
{
    throw CallError(TARVEX_ERROR_HANDLE, "Board handle " + std::to_string(handle) +
                                             " is not open: it was closed, or never given out by tarvex_open.");
}

}

tarvex_handle AddOpenBoard(int32_t index)
{
    Table &table = TheTable();
    const std::lock_guard lock(table.mutex);
    if (table.next == 0)
        throw CallError(TARVEX_ERROR_MEMORY, "This process has opened boards 4294967295 times; no handle is left.");
    const tarvex_handle handle = table.next++;
    table.boards.emplace(handle, std::make_shared<OpenBoard>(index));
    return handle;
}

namespace {

// The board open under `handle`, taken out of the table when `remove`.
std::shared_ptr<OpenBoard> Lookup(tarvex_handle handle, bool remove)
{
    Table &table = TheTable();
    const std::lock_guard lock(table.mutex);
    const auto found = table.boards.find(handle);
    if (found == table.boards.end())
        ThrowNotOpen(handle);
    std::shared_ptr<OpenBoard> board = found->second;
    if (remove)
        table.boards.erase(found);
    return board;
}

}

std::shared_ptr<OpenBoard> FindOpenBoard(tarvex_handle handle) { return Lookup(handle, false); }

std::shared_ptr<OpenBoard> RemoveOpenBoard(tarvex_handle handle) { return Lookup(handle, true); }
