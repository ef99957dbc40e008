// What this process costs the machine: its memory as the kernel counts it
// and the processor time it has used.
#pragma once

#include <cstdint>

// Resident memory now (VmRSS) and its peak so far (VmHWM), in KiB. The peak
// is the kernel's high-water mark of this process image only, so a child
// re-executed per case measures that case alone.
int64_t ResidentKib();
int64_t PeakResidentKib();

// The anonymous part of resident memory now (RssAnon), in KiB: the data the
// process holds, without the pages of its program and libraries, which
// come and go as code runs for the first time.
int64_t AnonymousResidentKib();

// User plus system time of this process, in seconds (getrusage).
double ProcessorSeconds();

// Processor time of the calling thread alone, in seconds: the time the
// measured loop itself took, which other work on a shared machine does not
// dilute the way it dilutes wall time.
double ThreadProcessorSeconds();

// Monotonic wall time in seconds.
double WallSeconds();
