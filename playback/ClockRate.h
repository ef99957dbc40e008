// Putting a new clock rate setting into effect on the board at once.
#pragma once

#include <string>

// Sends the board the clock divisor for `position` kHz and returns the
// rate label's text ("25KHz").
std::string ApplyClockRate(int position);
