// The board a front end plays on, chosen from a detection, and the words
// that say what the detection found and what answers the device calls.
#pragma once

#include "DeviceDetection.h"

#include <optional>
#include <string>

// Which answers the device calls: the maker's library (where it is) or the
// simulated board (and why).
std::string WhoAnswers();

// The rows as the device selection shows them, a mark beside each board
// that can be played, and a line that says what answers the calls.
std::string DescribeDetection(const Detection &detection);

// The index to play on: `wanted` if it can be played, else with none
// wanted the first that can; nothing when there is none.
std::optional<int> ChoosePlayable(const Detection &detection, std::optional<int> wanted);
