#include "LineParser.h"

#include <cstring>
#include <optional>

namespace {

constexpr uint64_t HexLimit = 0xFFFFFFFFu;
constexpr uint64_t PositiveLimit = 2147483647u;
constexpr uint64_t NegativeLimit = 2147483648u;

int DigitValue(char c, unsigned base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One or more digits and nothing after them, no greater than `limit`.
// Entries may be of any length, so the value is checked as it grows.
std::optional<uint64_t> ReadDigits(const char *p, const char *end, unsigned base, uint64_t limit)
{
    if (p == end)
        return std::nullopt;
    uint64_t value = 0;
    for (; p != end; ++p) {
        const int digit = DigitValue(*p, base);
        if (digit < 0)
            return std::nullopt;
        value = value * base + static_cast<unsigned>(digit);
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

// The prefixes $, x, X, 0x and 0X mark a hexadecimal number; returns the
// first digit after the prefix, or null when there is none.
const char *AfterHexPrefix(const char *p, const char *end)
{
    if (*p == '$' || *p == 'x' || *p == 'X')
        return p + 1;
    if (*p == '0' && end - p >= 2 && (p[1] == 'x' || p[1] == 'X'))
        return p + 2;
    return nullptr;
}

// The sample value of one entry, or nothing when the entry is not valid.
std::optional<uint16_t> ReadEntry(const char *p, const char *end)
{
    while (p != end && *p == ' ')
        ++p;
    if (p == end)
        return std::nullopt;
    if (const char *digits = AfterHexPrefix(p, end)) {
        // From 80000000 upward the number reads as a negative 32-bit
        // integer, which has the same low 16 bits.
        const auto value = ReadDigits(digits, end, 16, HexLimit);
        if (!value)
            return std::nullopt;
        return static_cast<uint16_t>(*value);
    }
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    const auto magnitude = ReadDigits(p, end, 10, negative ? NegativeLimit : PositiveLimit);
    if (!magnitude)
        return std::nullopt;
    // The low 16 bits of -m are those of 2^32 - m.
    const uint64_t value = negative ? (uint64_t{1} << 32) - *magnitude : *magnitude;
    return static_cast<uint16_t>(value);
}

// The next comma before `end`, or null.
const char *FindComma(const char *p, const char *end)
{
    return p == end ? nullptr : static_cast<const char *>(std::memchr(p, ',', static_cast<size_t>(end - p)));
}

}

size_t ParseLine(std::string_view line, uint16_t *values, size_t capacity)
{
    if (line.empty())
        return 0;  // its one entry is empty
    const char *p = line.data();
    const char *end = p + line.size();
    if (const void *nul = std::memchr(p, '\0', line.size()))
        end = static_cast<const char *>(nul);

    size_t count = 0;
    for (;;) {
        const char *comma = FindComma(p, end);
        const char *entryEnd = comma ? comma : end;
        const auto value = ReadEntry(p, entryEnd);
        if (!value || *value == EndMarker)
            return count;
        if (count < capacity)
            values[count] = *value;
        ++count;
        if (!comma)
            return count;
        p = comma + 1;
    }
}
