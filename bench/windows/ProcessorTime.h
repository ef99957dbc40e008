// What a measurement takes on Windows, in seconds: the processor time of
// this whole process and of the calling thread, and wall time.
#pragma once

// User plus kernel time of every thread of this process (GetProcessTimes).
double ProcessProcessorSeconds();

// User plus kernel time of the calling thread alone (GetThreadTimes).
double ThreadProcessorSeconds();

// Monotonic wall time (QueryPerformanceCounter).
double WallSeconds();
