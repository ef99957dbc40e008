#include "LastError.h"

#include <utility>

namespace {

thread_local ErrorRecord last;

}

const ErrorRecord &LastError() { return last; }

tarvex_status SetLastError(ErrorRecord record) noexcept
{
    const tarvex_status status = record.status;
    // Moving strings never allocates, so this cannot fail.
    last = std::move(record);
    return status;
}
