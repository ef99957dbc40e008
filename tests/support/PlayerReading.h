// What the loader and the player's parser make of a file's text, as the C
// interface's reader is to give it back: each line's values, padded with
// zeros to the widest line's, and each line's count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ReadValues {
    size_t widest = 0;
    std::vector<uint16_t> values;
    std::vector<uint32_t> counts;
    bool operator==(const ReadValues &) const = default;
};

ReadValues AsThePlayerReads(const std::string &text);
