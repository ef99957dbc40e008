// Turning one line of a waveform file into its 16-bit sample values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A sample value of 5000, or an entry that is empty or not a number, ends a
// line's values: the board's DACs never receive it.
inline constexpr uint16_t EndMarker = 5000;

// Reads the line's comma-separated entries in order and yields the low 16
// bits of each until one ends the values (see EndMarker); a NUL ends the
// line as its end does. Stores the first `capacity` values in `values` and
// returns how many the line yields in all, so a caller can tell a line that
// did not fit. Reads only the line and writes only values[0, capacity).
size_t ParseLine(std::string_view line, uint16_t *values, size_t capacity);
