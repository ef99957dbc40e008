// Why a line's values end where they do: what a person checking a file
// needs to know about a line that plays otherwise than it reads. Told by
// the very parser playback uses, so the two never disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class ValuesEnd {
    LineEnd,         // every entry was a value: the line plays as written
    TrailingBlanks,  // only blank entries follow the last value: the usual way to leave DACs out
    BlankEntry,      // a blank entry with more text after it
    NotANumber,      // the entry does not start like a number (a tab, a letter, a lone prefix)
    TextAfterNumber, // a number followed by a space or another character
    Beyond32Bits,    // a number outside the 32-bit range
    EndMarker,       // a number whose low 16 bits are the end marker, 5000
};

struct LineDiagnosis {
    size_t values = 0;            // as many as ParseLine yields
    ValuesEnd end = ValuesEnd::LineEnd;
    size_t entry = 0;             // the entry (from 0) that ends the values; the entry count for LineEnd
    std::string_view entryText;   // that entry as written, without its comma
    std::string_view after;       // the text after that entry, from its comma on; empty when none
    size_t blankEntries = 0;      // TrailingBlanks: how many blank entries end the line
};

// Parses the line exactly as ParseLine does, values and count alike, and
// says why the values end.
LineDiagnosis DiagnoseLine(std::string_view line, uint16_t *values, size_t capacity);
