/*
 * Turns a CheckResult into a report for people (CheckText) and one for scripts (CheckJson). Both
 * walk the findings in FindingKind order and take each kind's words from Words, which is indexed
 * by the kind's number; the JSON key comes from there in both reports, the text heading in the
 * text one. The text lists each kept finding as a line made by FindingText and only counts the
 * rest, while the JSON gives every kind's count and its listed findings. The helpers quote entries
 * with a length cap and escapes, and put durations and batch sizes into words.
 */
#include "CheckReport.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <exception>

namespace {

struct KindWords {
    const char *key;      // in JSON
    const char *heading;  // in the text
};

// In the order of FindingKind.
constexpr KindWords Words[FindingKinds] = {
    {"not_a_number", "values ended by an entry that is not a number"},
    {"text_after_number", "values ended by a space or another character after a number"},
    {"beyond_32_bits", "values ended by a number beyond 32 bits"},
    {"end_marker", "values ended by a value whose low 16 bits are 5000, the end marker"},
    {"ignored_text", "text after the end of the values, which playback ignores"},
    {"too_long", "lines of more values than a frame holds, where playback stops"},
    {"no_values", "lines that play as frames without values, as an empty line does"},
};

// Quoted shows at most this many bytes of a text and then counts the rest: a 75-byte text shows 60
// and ends in "(15 more characters)".
constexpr size_t LongestQuote = 60;

// The text between quotes, with what a terminal would not show escaped.
std::string Quoted(const std::string &text)
{
    std::string quoted = "\"";
    // The cap counts bytes of the input, not of the output, so an escaped byte uses up one place
    // but may add four characters.
    for (size_t i = 0; i < text.size() && i < LongestQuote; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The longest escape, "\xFF" and its terminating NUL, takes 5 bytes, so 8 is enough.
        char escaped[8];
        if (c == '\t')
            quoted += "\\t";
        else if (c == '"' || c == '\\')
            quoted += {'\\', static_cast<char>(c)};
        else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            quoted += escaped;
        } else
            quoted += static_cast<char>(c);
    }
    quoted += '"';
    if (text.size() > LongestQuote)
        quoted += " (" + std::to_string(text.size() - LongestQuote) + " more characters)";
    return quoted;
}

// The count and the word that fits it: 1 gives "1 line", and 0 or 2 give "0 lines" or "2 lines".
std::string Plural(uint64_t count, const char *one, const char *many)
{
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// Why a line yields no values, in words.
std::string WhyNoValues(const Finding &finding)
{
    const std::string &why = finding.why;
    if (why == "empty")
        return "empty";
    if (why == "blank")
        return "blank entries only";
    if (why == "blank_before_text")
        return "a blank first entry, and " + Quoted(finding.text) + " after it, which playback ignores";
    // The remaining reasons are keys of the kind that ended the values at the first entry; any
    // reason not matched below is worded as the end marker.
    const std::string first = "the first entry, " + Quoted(finding.text) + ", ";
    if (why == "not_a_number")
        return first + "is not a number";
    if (why == "text_after_number")
        return first + "has a space or another character after a number";
    if (why == "beyond_32_bits")
        return first + "is a number beyond 32 bits";
    return first + "is the end marker (its low 16 bits are 5000)";
}

// The board has eight DACs, for entries 1 to 8; later entries name none.
constexpr size_t Dacs = 8;

std::string FindingText(FindingKind kind, const Finding &finding)
{
    const std::string line = "line " + std::to_string(finding.line);
    // DACs count from 0, so entry 3 reads "entry 3 (DAC 2)" and entry 9 reads just "entry 9".
    const std::string entry = "entry " + std::to_string(finding.entry)
                              + (finding.entry <= Dacs ? " (DAC " + std::to_string(finding.entry - 1) + ")" : "");
    switch (kind) {
    case FindingKind::IgnoredText:
        return line + ", after " + entry + ": " + Quoted(finding.text);
    case FindingKind::TooLong:
        // A TooLong finding's text is already the whole message, so it is shown as it stands,
        // without line or entry.
        return finding.text;
    case FindingKind::NoValues:
        return line + ": " + WhyNoValues(finding);
    default:
        return line + ", " + entry + ": " + Quoted(finding.text);
    }
}

// Under a second, milliseconds to three significant figures (0.0125 s gives "12.5 ms"); from a
// second up, seconds to three decimals ("2.500 s").
std::string Duration(double seconds)
{
    char text[64];
    if (seconds < 1)
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1000);
    else
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// The sizes come in the map's order, by values per frame and then frames, e.g. "3 sends: 1 of 1
// frame of 8 values, 2 of 4 frames of 8 values".
std::string SendsText(const LoopSends &loop)
{
    std::string text = Plural(loop.sends, "send", "sends");
    const char *separator = ": ";
    for (const auto &[size, sends] : loop.sizes) {
        text += separator + std::to_string(sends) + " of " + Plural(static_cast<uint64_t>(size.frames), "frame", "frames")
              + " of " + Plural(static_cast<uint64_t>(size.valuesPerFrame), "value", "values");
        separator = ", ";
    }
    return text;
}

}

// The order of the report: a summary line, the values per line, the blank ends only when some line
// has them, the batches, one section per kind that has findings, where playback stops, and the
// verdict.
std::string CheckText(const CheckResult &result)
{
    std::string text = result.file + ": " + Plural(result.lines, "line", "lines") + "; one loop lasts " +
                       Duration(result.LoopSeconds()) + " at " + std::to_string(result.rateKhz) + " kHz\n";
    text += "values per line:";
    const char *separator = " ";
    // The map keeps value counts in ascending order; if it is empty, the line is left as "values
    // per line:" alone.
    for (const auto &[values, lines] : result.linesByValues) {
        text += separator + Plural(values, "value", "values") + " on " + Plural(lines, "line", "lines");
        separator = ", ";
    }
    text += '\n';
    if (result.linesWithBlankEnds > 0)
        text += "blank entries at the ends of lines (DACs left out): " + std::to_string(result.blankEndEntries) +
                " on " + Plural(result.linesWithBlankEnds, "line", "lines") + '\n';
    const char *loopNames[] = {"the first loop", "the second loop"};
    // Only the first two loops have names, so any further loop is left out of the text.
    for (size_t i = 0; i < result.loops.size() && i < std::size(loopNames); ++i)
        text += std::string("batches in ") + loopNames[i] + ": " + SendsText(result.loops[i]) + '\n';

    for (size_t k = 0; k < FindingKinds; ++k) {
        const Findings &findings = result.findings[k];
        if (findings.count == 0)
            continue;
        text += std::string(Words[k].heading) + ": " + std::to_string(findings.count) + '\n';
        for (const Finding &finding : findings.listed)
            text += "  " + FindingText(static_cast<FindingKind>(k), finding) + '\n';
        // When more were counted than listed, e.g. 25 counted and 20 listed, the section ends in
        // "and 5 more".
        if (findings.count > findings.listed.size())
            text += "  and " + std::to_string(findings.count - findings.listed.size()) + " more\n";
    }
    if (result.playbackStops)
        text += "Playing it stops with: " + *result.playbackStops + '\n';
    text += result.PlaysAsWritten() ? "The file plays as written.\n" : "Some frames play otherwise than they read.\n";
    return text;
}

// The JSON has every kind under its key, even at count 0, and every loop in result.loops, where
// the text shows at most two.
std::string CheckJson(const CheckResult &result)
{
    using nlohmann::json;
    json document = {
        {"file", result.file},
        {"rate_khz", result.rateKhz},
        {"lines", result.lines},
        {"loop_seconds", result.LoopSeconds()},
        {"blank_ends", {{"lines", result.linesWithBlankEnds}, {"entries", result.blankEndEntries}}},
        {"playback_stops", result.playbackStops ? json(*result.playbackStops) : json(nullptr)},
        {"plays_as_written", result.PlaysAsWritten()},
    };
    // nlohmann::json keeps an object's keys sorted, so these keys added after the first list still
    // come out in alphabetical order.
    json &perLine = document["values_per_line"] = json::array();
    for (const auto &[values, lines] : result.linesByValues)
        perLine.push_back({{"values", values}, {"lines", lines}});
    json &findings = document["findings"] = json::object();
    for (size_t k = 0; k < FindingKinds; ++k) {
        json listed = json::array();
        for (const Finding &finding : result.findings[k].listed) {
            json item = {{"line", finding.line}, {"entry", finding.entry}, {"text", finding.text}};
            // Only NoValues items carry "why"; the other kinds have no such key.
            if (static_cast<FindingKind>(k) == FindingKind::NoValues)
                item["why"] = finding.why;
            listed.push_back(item);
        }
        findings[Words[k].key] = {{"count", result.findings[k].count}, {"listed", listed}};
    }
    json &loops = document["batches"] = json::array();
    for (const LoopSends &loop : result.loops) {
        json sizes = json::array();
        for (const auto &[size, sends] : loop.sizes)
            sizes.push_back({{"values_per_frame", size.valuesPerFrame}, {"frames", size.frames}, {"sends", sends}});
        loops.push_back({{"sends", loop.sends}, {"sizes", sizes}});
    }
    // A file's bytes need not be UTF-8; what is not comes out as U+FFFD.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + '\n';
}

// These wrappers give other callers the same words and finding lines that the text report uses.
const char *FindingKey(FindingKind kind) { return Words[static_cast<size_t>(kind)].key; }
const char *FindingHeading(FindingKind kind) { return Words[static_cast<size_t>(kind)].heading; }
std::string FindingLine(FindingKind kind, const Finding &finding) { return FindingText(kind, finding); }
