// Detection: what the device library finds at each device index 0 to 7,
// in the words the device selection shows, and which of them can play.
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr int DetectedIndices = 8;

// Follows the product ID of a device that is not a supported board.
inline constexpr const char *UnsupportedRowSuffix = " <not for this sample>";

struct DetectedRow {
    std::string text;       // "0: Tarvex", "2: 00AB <not for this sample>", "3: <no device at this index>"
    bool supported = false; // a board of product 0x4001 or 0x4002, which can play
    bool present = false;   // GetDevices' mask has a device here
    uint32_t productId = 0; // what the query left, where a device is present
};

struct Detection {
    std::array<DetectedRow, DetectedIndices> rows;
    bool foundSupported = false;
};

// One index of a detection, given the mask GetDevices returned: asks
// QueryDeviceInfo where the mask has a device. One product ID variable
// serves the whole detection, so an index whose query leaves it alone shows
// what the query before it left there.
DetectedRow DetectRow(int index, uint32_t mask, uint32_t &productId);

// A whole detection: GetDevices, then each index in order.
Detection DetectDevices();
