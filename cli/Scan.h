// The scan: the device selection's detection, printed.
#pragma once

#include "device/DeviceDetection.h"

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

// tarvex-cli scan: prints the detection on stdout.
int RunScan();
