#include "LineParser.h"


namespace {

constexpr uint64_t HexLimit = 0xFFFFFFFFu;
constexpr uint64_t PositiveLimit = 2147483647u;
constexpr uint64_t NegativeLimit = 2147483648u;

// The line's text ends at `end` or at its first NUL, whichever comes first.
// The parser reads it in one pass, so a NUL is simply where the reading stops
// and nothing after it is looked at.
bool AtLineEnd(const char *p, const char *end) { return p == end || *p == '\0'; }

// A comma ends an entry, and so does the end of the line.
bool AtEntryEnd(const char *p, const char *end) { return AtLineEnd(p, end) || *p == ','; }

int DecimalDigit(char c)
{
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    return digit <= 9 ? static_cast<int>(digit) : -1;
}

int HexDigit(char c)
{
    if (const int digit = DecimalDigit(c); digit >= 0)
        return digit;
    const unsigned letter = (static_cast<unsigned char>(c) | 0x20u) - unsigned{'a'};  // either case
    return letter <= 5 ? static_cast<int>(letter) + 10 : -1;
}

// One or more digits up to the entry's end, no greater than `limit`: stores
// their value in `value`, moves `p` past them and says whether they were
// all that the entry holds. Entries may be of any length, so the value is
// checked as it grows.
template <unsigned Base, int (*Digit)(char)>
bool ReadDigits(const char *&p, const char *end, uint64_t limit, uint64_t &value)
{
    const char *first = p;
    value = 0;
    for (; p != end; ++p) {
        const int digit = Digit(*p);
        if (digit < 0)
            break;
        value = value * Base + static_cast<unsigned>(digit);
        if (value > limit)
            return false;
    }
    return p != first && AtEntryEnd(p, end);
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

// An entry that is not valid; sample values are 0 to 65535.
constexpr int32_t NotValid = -1;

// The sample value of the entry at `p`, or NotValid. A valid entry leaves
// `p` at its end: a comma or the line's end.
int32_t ReadEntry(const char *&p, const char *end)
{
    while (p != end && *p == ' ')
        ++p;
    if (AtLineEnd(p, end))
        return NotValid;
    uint64_t value = 0;
    if (const char *digits = AfterHexPrefix(p, end)) {
        // From 80000000 upward the number reads as a negative 32-bit
        // integer, which has the same low 16 bits.
        p = digits;
        return ReadDigits<16, HexDigit>(p, end, HexLimit, value) ? static_cast<uint16_t>(value) : NotValid;
    }
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (!ReadDigits<10, DecimalDigit>(p, end, negative ? NegativeLimit : PositiveLimit, value))
        return NotValid;
    // The low 16 bits of -m are those of 2^32 - m.
    return static_cast<uint16_t>(negative ? (uint64_t{1} << 32) - value : value);
}

}

size_t ParseLine(std::string_view line, uint16_t *values, size_t capacity)
{
    const char *p = line.data();
    const char *end = p + line.size();
    size_t count = 0;
    for (;;) {
        const int32_t value = ReadEntry(p, end);
        if (value == NotValid || value == EndMarker)
            return count;
        if (count < capacity)
            values[count] = static_cast<uint16_t>(value);
        ++count;
        if (AtLineEnd(p, end))
            return count;
        ++p;  // past the comma
    }
}
