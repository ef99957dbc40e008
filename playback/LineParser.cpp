#include "LineParser.h"

#include "LineDiagnosis.h"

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

// How reading an entry's digits went.
enum class Digits { Read, None, TooLarge, TextAfter };

// One or more digits up to the entry's end, no greater than `limit`: stores
// their value in `value` and moves `p` past them. Entries may be of any
// length, so the value is checked as it grows.
//
// This and AfterHexPrefix are forced inline: with two parses in this file
// (playback's and the diagnosis) the compiler would otherwise call them for
// every entry, which costs playback's parse a tenth more instructions.
template <unsigned Base, int (*Digit)(char)>
[[gnu::always_inline]] inline Digits ReadDigits(const char *&p, const char *end, uint64_t limit, uint64_t &value)
{
    const char *first = p;
    value = 0;
    for (; p != end; ++p) {
        const int digit = Digit(*p);
        if (digit < 0)
            break;
        value = value * Base + static_cast<unsigned>(digit);
        if (value > limit)
            return Digits::TooLarge;
    }
    if (p == first)
        return Digits::None;
    return AtEntryEnd(p, end) ? Digits::Read : Digits::TextAfter;
}

// The prefixes $, x, X, 0x and 0X mark a hexadecimal number; returns the
// first digit after the prefix, or null when there is none.
[[gnu::always_inline]] inline const char *AfterHexPrefix(const char *p, const char *end)
{
    if (*p == '$' || *p == 'x' || *p == 'X')
        return p + 1;
    if (*p == '0' && end - p >= 2 && (p[1] == 'x' || p[1] == 'X'))
        return p + 2;
    return nullptr;
}

// An entry that is not valid; sample values are 0 to 65535.
constexpr int32_t NotValid = -1;

// Nine decimal digits stay below the positive limit, so the common entry,
// a plain number of up to nine digits, is read without checking the value
// as it grows. Any other entry gives NotValid and leaves `p` where it was,
// for the full reading.
[[gnu::always_inline]] inline int32_t ReadShortDecimal(const char *&p, const char *end)
{
    const char *q = p;
    const char *last = end - p > 9 ? p + 9 : end;
    uint32_t value = 0;
    for (; q != last; ++q) {
        const unsigned digit = static_cast<unsigned char>(*q) - unsigned{'0'};
        if (digit > 9)
            break;
        value = value * 10 + digit;
    }
    if (q == p || !AtEntryEnd(q, end))
        return NotValid;
    p = q;
    return static_cast<uint16_t>(value);
}

// The entry nearly every line is made of: one to nine decimal digits and a
// comma. Needs ten characters left on the line, so that every character it
// looks at is on it and the digits are read without watching for the line's
// end. Returns the value and leaves `p` at the comma; for any other entry
// returns NotValid and leaves `p` where it was, for the full reading.
// The digits are read unrolled: a loop's exit costs more than its body.
[[gnu::always_inline]] inline int32_t ReadShortDecimalBeforeComma(const char *&p)
{
    uint32_t value = static_cast<unsigned char>(p[0]) - unsigned{'0'};
    if (value > 9)
        return NotValid;
    int length = 1;
#pragma GCC unroll 8
    for (; length < 9; ++length) {
        const unsigned digit = static_cast<unsigned char>(p[length]) - unsigned{'0'};
        if (digit > 9)
            break;
        value = value * 10 + digit;
    }
    if (p[length] != ',')
        return NotValid;
    p += length;
    return static_cast<uint16_t>(value);
}

// Playback's parse: told nothing, so every call to it compiles away.
struct NoDiagnosis {
    void EntryStarts(const char *) {}
    void Invalid(Digits) {}
};

// The sample value of the entry at `p`, or NotValid, telling `diagnosis`
// why an entry is not valid. A valid entry leaves `p` at its end: a comma
// or the line's end.
template <typename Diagnosis>
int32_t ReadEntry(const char *&p, const char *end, Diagnosis &diagnosis)
{
    if (const int32_t value = ReadShortDecimal(p, end); value != NotValid)
        return value;
    while (p != end && *p == ' ')
        ++p;
    if (AtLineEnd(p, end)) {
        diagnosis.Invalid(Digits::None);
        return NotValid;
    }
    uint64_t value = 0;
    if (const char *digits = AfterHexPrefix(p, end)) {
        // From 80000000 upward the number reads as a negative 32-bit
        // integer, which has the same low 16 bits.
        p = digits;
        const Digits read = ReadDigits<16, HexDigit>(p, end, HexLimit, value);
        if (read != Digits::Read) {
            diagnosis.Invalid(read);
            return NotValid;
        }
        return static_cast<uint16_t>(value);
    }
    const bool negative = *p == '-';
    const bool sign = negative || *p == '+';
    if (sign)
        ++p;
    const char *afterSign = p;
    const Digits read = ReadDigits<10, DecimalDigit>(p, end, negative ? NegativeLimit : PositiveLimit, value);
    if (read != Digits::Read) {
        // A sign before a hexadecimal prefix ("-0x10", "-$10") makes no
        // number, whichever the prefix; "-0x10" would otherwise read as a 0
        // with text after it.
        const bool signedHex = sign && afterSign != end && AfterHexPrefix(afterSign, end);
        diagnosis.Invalid(signedHex ? Digits::None : read);
        return NotValid;
    }
    // The low 16 bits of -m are those of 2^32 - m.
    return static_cast<uint16_t>(negative ? (uint64_t{1} << 32) - value : value);
}

template <typename Diagnosis>
size_t Parse(std::string_view line, uint16_t *values, size_t capacity, Diagnosis &diagnosis)
{
    const char *p = line.data();
    const char *end = p + line.size();
    size_t count = 0;
    for (;;) {
        diagnosis.EntryStarts(p);
        if (end - p >= 10) {  // room for nine digits and the character after them
            if (const int32_t value = ReadShortDecimalBeforeComma(p); value != NotValid) {
                if (value == EndMarker)
                    return count;
                if (count < capacity)
                    values[count] = static_cast<uint16_t>(value);
                ++count;
                ++p;  // past the comma
                continue;
            }
        }
        const int32_t value = ReadEntry(p, end, diagnosis);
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

// What the parse tells a person checking the file: where the last entry it
// read starts, and why that entry was not valid, if it was not.
struct Diagnosis {
    const char *entryStart = nullptr;
    size_t entries = 0;
    bool invalid = false;
    Digits why = Digits::Read;

    void EntryStarts(const char *p)
    {
        entryStart = p;
        ++entries;
    }
    void Invalid(Digits digits)
    {
        invalid = true;
        why = digits;
    }
};

const char *EntryEnd(const char *p, const char *end)
{
    while (!AtEntryEnd(p, end))
        ++p;
    return p;
}

bool OnlySpaces(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// The blank entries of `after` (from a comma on) when that is all it
// holds; none otherwise.
size_t BlankEntriesIn(std::string_view after)
{
    size_t blanks = 0;
    for (const char c : after) {
        if (c == ',')
            ++blanks;
        else if (c != ' ')
            return 0;
    }
    return blanks;
}

ValuesEnd WhyInvalid(Digits why, std::string_view entryText)
{
    switch (why) {
    case Digits::TooLarge:
        return ValuesEnd::Beyond32Bits;
    case Digits::TextAfter:
        return ValuesEnd::TextAfterNumber;
    default:
        return OnlySpaces(entryText) ? ValuesEnd::BlankEntry : ValuesEnd::NotANumber;
    }
}

}

size_t ParseLine(std::string_view line, uint16_t *values, size_t capacity)
{
    NoDiagnosis none;
    return Parse(line, values, capacity, none);
}

LineDiagnosis DiagnoseLine(std::string_view line, uint16_t *values, size_t capacity)
{
    // Nothing after a NUL is read, so nothing after it is told of either.
    line = line.substr(0, line.find('\0'));
    Diagnosis diagnosis;
    LineDiagnosis told;
    told.values = Parse(line, values, capacity, diagnosis);
    const char *end = line.data() + line.size();
    const char *entryEnd = EntryEnd(diagnosis.entryStart, end);
    told.entry = diagnosis.entries - 1;
    told.entryText = std::string_view(diagnosis.entryStart, static_cast<size_t>(entryEnd - diagnosis.entryStart));
    if (!AtLineEnd(entryEnd, end))
        told.after = std::string_view(entryEnd, static_cast<size_t>(end - entryEnd));
    if (!diagnosis.invalid && told.values == diagnosis.entries) {
        told.end = ValuesEnd::LineEnd;
        told.entry = diagnosis.entries;
        told.entryText = {};
        return told;
    }
    told.end = diagnosis.invalid ? WhyInvalid(diagnosis.why, told.entryText) : ValuesEnd::EndMarker;
    if (told.end == ValuesEnd::BlankEntry && (told.after.empty() || BlankEntriesIn(told.after) > 0)) {
        told.end = ValuesEnd::TrailingBlanks;
        told.blankEntries = 1 + BlankEntriesIn(told.after);
    }
    return told;
}
