/*
 * On Linux only, asks the kernel to back the whole 2 MiB stretches inside the buffer with huge
 * pages; the call's result is ignored.
 */
#include "LargePages.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

void AskForLargePages([[maybe_unused]] void *memory, [[maybe_unused]] size_t bytes)
{
#ifdef __linux__
    constexpr uintptr_t LargePage = 2 * 1024 * 1024;
    const auto start = reinterpret_cast<uintptr_t>(memory);
    // The start rounds up and the end rounds down: 5 MiB at 0x1FF000 gives 0x200000 to 0x600000,
    // and a buffer with no whole stretch skips the call.
    const uintptr_t alignedStart = (start + LargePage - 1) & ~(LargePage - 1);
    const uintptr_t alignedEnd = (start + bytes) & ~(LargePage - 1);
    if (alignedEnd > alignedStart)
        madvise(reinterpret_cast<void *>(alignedStart), alignedEnd - alignedStart, MADV_HUGEPAGE);
#endif
}
