// Large pages for large buffers, where the system gives them on request.
#pragma once

#include <cstddef>

// Asks for the memory of [memory, memory + bytes) in 2 MiB pages (Linux's
// transparent huge pages in their "madvise" mode, the usual default). Each
// first touch of a 4 KiB page costs a fault, and on a virtual machine a
// costly one: a 450 MB file takes 110,000 of them, about half the time of
// loading it, against some 220 faults of the larger pages. Only the
// aligned 2 MiB stretches inside the buffer can be given them; a refusal,
// or a system without them, leaves the small pages, which work as before.
void AskForLargePages(void *memory, size_t bytes);
