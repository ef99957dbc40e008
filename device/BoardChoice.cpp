/*
 * Turns a detection into words and picks the board to play. DescribeDetection lists each row,
 * marks the playable ones, and ends with WhoAnswers' sentence. Calling ActiveKestrixChoice there
 * makes the backend choice if no call has made it yet. ChoosePlayable takes an asked-for index or
 * falls back to the first supported row.
 */
#include "BoardChoice.h"

#include "KestrixChoice.h"

namespace {

constexpr const char *PlayableMark = "  [playable]";

}

std::string WhoAnswers()
{
    const KestrixChoice &choice = ActiveKestrixChoice();
    if (choice.source == KestrixSource::MakersLibrary)
        return "The maker's library at " + choice.libraryPath + " answers.";
    return "The built-in simulated board answers, as " + WhySimulatedBoardText(choice) +
           "; nothing reaches real hardware.";
}

std::string DescribeDetection(const Detection &detection)
{
    std::string text;
    for (const DetectedRow &row : detection.rows)
        text += row.text + (row.supported ? PlayableMark : "") + '\n';
    text += WhoAnswers() + '\n';
    return text;
}

std::optional<int> ChoosePlayable(const Detection &detection, std::optional<int> wanted)
{
    // `wanted` indexes rows unchecked, so it must lie in 0 to 7. A wanted board that cannot play
    // gives nothing, with no fallback: with 3 wanted and unsupported, the answer is none even when
    // row 0 can play.
    if (wanted)
        return detection.rows[static_cast<size_t>(*wanted)].supported ? wanted : std::nullopt;
    for (int i = 0; i < DetectedIndices; ++i) {
        if (detection.rows[i].supported)
            return i;
    }
    return std::nullopt;
}
