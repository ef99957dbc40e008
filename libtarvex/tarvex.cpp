// The C interface's functions: each checks its arguments, does its work
// over the plain C++ libraries inside Guarded, and so returns a status
// whatever happens inside.
#include "tarvex.h"

#include "BoardPlayback.h"
#include "CallError.h"
#include "EngineClaim.h"
#include "FileValues.h"
#include "FrameBuffer.h"
#include "LastError.h"
#include "OpenBoards.h"
#include "ResultMemory.h"
#include "device/BoardChoice.h"
#include "device/Kestrix.h"
#include "device/KestrixChoice.h"
#include "playback/ClockRate.h"
#include "playback/Playback.h"
#include "waveforms/Check.h"
#include "waveforms/CheckReport.h"
#include "waveforms/Generate.h"
#include "waveforms/OutputFile.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// These bounds, in kHz, are checked by RequireRate on every call that takes a rate.
constexpr int LowestRateKhz = 1;
constexpr int HighestRateKhz = 125;

template <typename Pointer> void Require(Pointer pointer, const char *what)
{
    if (!pointer)
        ThrowArgument(std::string("The pointer for ") + what + " is null.");
}

void RequireRate(int32_t rateKhz)
{
    if (rateKhz < LowestRateKhz || rateKhz > HighestRateKhz)
        ThrowArgument("The rate is a whole number of kHz from 1 to 125, not " + std::to_string(rateKhz) + ".");
}

// How long to play: a positive number of milliseconds, or until stopped.
std::optional<std::chrono::milliseconds> PlayingTime(int64_t milliseconds)
{
    // The until-stopped value is tested before the positive check, because the message gives it as
    // -1, which that check would refuse.
    if (milliseconds == TARVEX_UNTIL_STOPPED)
        return std::nullopt;
    if (milliseconds <= 0)
        ThrowArgument("A playback lasts a positive number of milliseconds, or TARVEX_UNTIL_STOPPED (-1), not " +
                      std::to_string(milliseconds) + ".");
    return std::chrono::milliseconds(milliseconds);
}

// Runs `step` on the file at `path`, its errors those of the file.
template <typename Step> auto OnFile(const std::string &path, Step &&step)
{
    // A CallError and std::bad_alloc pass through with their own status, while any other
    // std::exception, such as the runtime_error FileValues throws when it cannot open a file,
    // becomes TARVEX_ERROR_FILE naming the path.
    try {
        return step();
    } catch (const CallError &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &error) {
        throw CallError(TARVEX_ERROR_FILE, error.what(), path);
    }
}

// A path as a file's name: "-", which tarvex-cli reads as standard input
// or output, is the file of that name here.
std::string FilePath(const char *path)
{
    Require(path, "the file's name");
    const std::string name = path;
    // Only the exact name "-" is changed; every other name is used as given.
    return name == "-" ? "./-" : name;
}

WaveformFile LoadFile(const std::string &path)
{
    return OnFile(path, [&] { return WaveformFile::Load(path); });
}

// What a playback plays: the file or the frames, with a line at least.
WaveformFile Playable(WaveformFile lines)
{
    // An empty file loads without error, and is refused only when it is to be played.
    if (lines.LineCount() == 0)
        throw CallError(TARVEX_ERROR_FILE, "The data file \"" + lines.FileName() + "\" has no lines to play.",
                        lines.FileName());
    return lines;
}

WaveformFile FramesToPlay(const uint16_t *values, size_t valueCount, uint64_t frames, int32_t valuesPerFrame)
{
    const FrameBuffer buffer = CheckedFrames(values, valueCount, frames, valuesPerFrame);
    // Values of 5000 are refused rather than moved, because the text made from the frames would
    // read them as line ends.
    RefuseEndMarkers(buffer);
    return WaveformFile::FromText("the frames given", FrameText(buffer));
}

[[noreturn]] void ThrowRecord(const ErrorRecord &record)
{
    // This turns a finished playback's record back into a CallError, so Guarded records it again
    // for the calling thread.
    throw CallError(record.status, record.message, record.path, record.line, record.column);
}

void ThrowIfFailed(const BoardPlayback &playback)
{
    const ErrorRecord outcome = playback.Outcome();
    if (outcome.status != TARVEX_OK)
        ThrowRecord(outcome);
}

std::shared_ptr<BoardPlayback> LatestPlayback(OpenBoard &board)
{
    // The shared pointer is copied under the board's lock, so the playback stays alive after the
    // lock is released even if a start replaces it.
    const std::lock_guard lock(board.mutex);
    return board.playback;
}

// Starts `lines` on the board; with `wait`, returns once it has ended,
// throwing its error.
void StartPlayback(tarvex_handle handle, WaveformFile lines, int32_t rateKhz,
                   std::optional<std::chrono::milliseconds> time, bool wait)
{
    const std::shared_ptr<OpenBoard> board = FindOpenBoard(handle);
    std::shared_ptr<BoardPlayback> playback;
    {
        // The board's lock is held from the busy check to the new playback's storing, so two
        // starts on one board cannot both pass the check.
        const std::lock_guard lock(board->mutex);
        if (board->playback && !board->playback->Ended())
            throw CallError(TARVEX_ERROR_BUSY, "Board " + std::to_string(board->index) +
                                                   " is playing already; stop it before another playback.");
        if (board->playback)
            board->playback->Stop();  // ended: its thread is only joined
        EngineClaim claim(EngineClaim::Use::Playback);
        // The claim is handed to the playback, and the board's rate is stored only after the
        // playback has been made.
        playback = std::make_shared<BoardPlayback>(std::move(claim), board->index, std::move(lines), rateKhz, time);
        board->playback = playback;
        board->rateKhz = rateKhz;
    }
    // The wait runs outside the board's lock, so tarvex_stop, tarvex_state and tarvex_wait can
    // take that lock while this thread waits.
    if (wait) {
        playback->WaitUntilEnded(std::nullopt);
        ThrowIfFailed(*playback);
    }
}

void PlayFile(tarvex_handle board, const char *path, int32_t rateKhz, int64_t milliseconds, bool wait)
{
    // A bad handle is reported before any argument error and before a file is loaded;
    // StartPlayback looks the handle up again, since the board may be closed in between.
    FindOpenBoard(board);
    RequireRate(rateKhz);
    const auto time = PlayingTime(milliseconds);
    const std::string name = FilePath(path);
    StartPlayback(board, Playable(LoadFile(name)), rateKhz, time, wait);
}

void PlayFrames(tarvex_handle board, const uint16_t *values, size_t valueCount, uint64_t frames,
                int32_t valuesPerFrame, int32_t rateKhz, int64_t milliseconds, bool wait)
{
    FindOpenBoard(board);
    RequireRate(rateKhz);
    const auto time = PlayingTime(milliseconds);
    StartPlayback(board, FramesToPlay(values, valueCount, frames, valuesPerFrame), rateKhz, time, wait);
}

// A text that lasts as long as the process: the same text is kept once.
const char *Lasting(const std::string &text)
{
    static std::mutex mutex;
    // A deque is used because emplace_back does not move the texts already kept, so every pointer
    // handed out stays valid; a repeated text is found by a linear search, not added again.
    static std::deque<std::string> kept;
    const std::lock_guard lock(mutex);
    const auto found = std::find(kept.begin(), kept.end(), text);
    return found != kept.end() ? found->c_str() : kept.emplace_back(text).c_str();
}

std::string Joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

}

extern "C" {

// This function does not run inside Guarded, which would clear the very record it reports; the
// pointers it gives point into the calling thread's record and last until that thread's next
// guarded call. Each out pointer may be null.
tarvex_status TARVEX_CALL tarvex_last_error(const char **message, const char **path, uint64_t *line,
                                            int32_t *column)
{
    const ErrorRecord &last = LastError();
    if (message)
        *message = last.message.c_str();
    if (path)
        *path = last.path.c_str();
    if (line)
        *line = last.line;
    if (column)
        *column = last.column;
    return TARVEX_OK;
}

tarvex_status TARVEX_CALL tarvex_free(void *memory)
{
    // Freeing runs through Guarded, so it also clears the thread's last error.
    return Guarded([&] { FreeResult(memory); });
}

tarvex_status TARVEX_CALL tarvex_version(const char **version)
{
    return Guarded([&] {
        Require(version, "the version");
        *version = TARVEX_VERSION;
    });
}

tarvex_status TARVEX_CALL tarvex_boards(tarvex_board_info *boards, size_t capacity, size_t *count)
{
    return Guarded([&] {
        Require(boards, "the boards");
        Require(count, "the count");
        // Room for every index is required, since all of them are filled whether a board is
        // present or not.
        if (capacity < TARVEX_BOARD_INDICES)
            ThrowArgument("The boards need room for " + std::to_string(TARVEX_BOARD_INDICES) + ", not " +
                          std::to_string(capacity) + ".");
        const EngineClaim claim(EngineClaim::Use::DeviceCalls);
        const Detection detection = DetectDevices();
        for (int i = 0; i < TARVEX_BOARD_INDICES; ++i) {
            const DetectedRow &row = detection.rows[static_cast<size_t>(i)];
            tarvex_board_info &info = boards[i];
            // Zeroing first leaves absent boards' fields at 0 and gives the text a NUL after the
            // copied bytes.
            info = {};
            info.index = i;
            info.present = row.present;
            info.product_id = row.present ? row.productId : 0;
            info.supported = row.supported;
            // At most one byte less than the field is copied, so a long description is cut off and
            // still ends in a NUL.
            const size_t length = std::min(row.text.size(), sizeof info.text - 1);
            std::memcpy(info.text, row.text.data(), length);
        }
        *count = TARVEX_BOARD_INDICES;
    });
}

tarvex_status TARVEX_CALL tarvex_backend(int32_t *simulated, const char **library, const char **reason)
{
    return Guarded([&] {
        const KestrixChoice &choice = ActiveKestrixChoice();
        // Any source other than the maker's library counts as simulated.
        if (simulated)
            *simulated = choice.source != KestrixSource::MakersLibrary;
        // With no library path, the library pointer is set to null, not to an empty text.
        if (library)
            *library = choice.libraryPath.empty() ? nullptr : Lasting(choice.libraryPath);
        if (reason)
            *reason = Lasting(WhoAnswers());
    });
}

tarvex_status TARVEX_CALL tarvex_open(int32_t index, tarvex_handle *board)
{
    return Guarded([&] {
        Require(board, "the board's handle");
        // Only -1 is allowed outside 0 to TARVEX_BOARD_INDICES - 1.
        if (index != TARVEX_FIRST_PLAYABLE && (index < 0 || index >= TARVEX_BOARD_INDICES))
            ThrowArgument("A board's index is 0 to 7, or TARVEX_FIRST_PLAYABLE (-1), not " + std::to_string(index) +
                          ".");
        std::optional<int> chosen;
        std::string found;
        {
            // The claim covers only the scan and the choice, so it is released before the handle
            // is added or the error is thrown.
            const EngineClaim claim(EngineClaim::Use::DeviceCalls);
            const Detection detection = DetectDevices();
            chosen = ChoosePlayable(detection, index == TARVEX_FIRST_PLAYABLE ? std::nullopt : std::optional(index));
            if (!chosen)
                found = DescribeDetection(detection);
        }
        if (!chosen)
            throw CallError(TARVEX_ERROR_DEVICE,
                            (index == TARVEX_FIRST_PLAYABLE ? std::string("No board that can play was found")
                                                            : "Device " + std::to_string(index) + " cannot be played") +
                                "; the scan found:\n" + found);
        *board = AddOpenBoard(*chosen);
    });
}

tarvex_status TARVEX_CALL tarvex_board_index(tarvex_handle board, int32_t *index)
{
    return Guarded([&] {
        Require(index, "the index");
        *index = FindOpenBoard(board)->index;
    });
}

tarvex_status TARVEX_CALL tarvex_close(tarvex_handle board)
{
    return Guarded([&] {
        // The board is removed from the table first, so no later call can find it; a running
        // playback is then stopped, while a caller that holds the board may still finish its call.
        const std::shared_ptr<OpenBoard> closed = RemoveOpenBoard(board);
        if (const std::shared_ptr<BoardPlayback> playback = LatestPlayback(*closed))
            playback->Stop();
    });
}

tarvex_status TARVEX_CALL tarvex_start_file(tarvex_handle board, const char *path, int32_t rate_khz,
                                            int64_t milliseconds)
{
    return Guarded([&] { PlayFile(board, path, rate_khz, milliseconds, false); });
}

tarvex_status TARVEX_CALL tarvex_start_frames(tarvex_handle board, const uint16_t *values, size_t value_count,
                                              uint64_t frames, int32_t values_per_frame, int32_t rate_khz,
                                              int64_t milliseconds)
{
    return Guarded([&] {
        PlayFrames(board, values, value_count, frames, values_per_frame, rate_khz, milliseconds, false);
    });
}

tarvex_status TARVEX_CALL tarvex_play_file(tarvex_handle board, const char *path, int32_t rate_khz,
                                           int64_t milliseconds)
{
    return Guarded([&] { PlayFile(board, path, rate_khz, milliseconds, true); });
}

tarvex_status TARVEX_CALL tarvex_play_frames(tarvex_handle board, const uint16_t *values, size_t value_count,
                                             uint64_t frames, int32_t values_per_frame, int32_t rate_khz,
                                             int64_t milliseconds)
{
    return Guarded([&] {
        PlayFrames(board, values, value_count, frames, values_per_frame, rate_khz, milliseconds, true);
    });
}

tarvex_status TARVEX_CALL tarvex_wait(tarvex_handle board, int32_t timeout_ms, int32_t *playing)
{
    return Guarded([&] {
        Require(playing, "playing");
        if (timeout_ms < 0 && timeout_ms != TARVEX_UNTIL_STOPPED)
            ThrowArgument("A wait lasts 0 or more milliseconds, or TARVEX_UNTIL_STOPPED (-1), not " +
                          std::to_string(timeout_ms) + ".");
        const std::shared_ptr<BoardPlayback> playback = LatestPlayback(*FindOpenBoard(board));
        *playing = 0;
        if (!playback)
            return;
        // A timeout of 0 checks the state without waiting.
        const bool ended = playback->WaitUntilEnded(
            timeout_ms == TARVEX_UNTIL_STOPPED ? std::nullopt : std::optional(std::chrono::milliseconds(timeout_ms)));
        *playing = !ended;
        // An ended playback's failure is reported by the wait; a playback still running never is.
        if (ended)
            ThrowIfFailed(*playback);
    });
}

tarvex_status TARVEX_CALL tarvex_stop(tarvex_handle board)
{
    return Guarded([&] {
        if (const std::shared_ptr<BoardPlayback> playback = LatestPlayback(*FindOpenBoard(board))) {
            playback->Stop();
            // After stopping, any error the playback ended with is returned by this call.
            ThrowIfFailed(*playback);
        }
    });
}

tarvex_status TARVEX_CALL tarvex_set_rate(tarvex_handle board, int32_t rate_khz)
{
    return Guarded([&] {
        const std::shared_ptr<OpenBoard> open = FindOpenBoard(board);
        RequireRate(rate_khz);
        // The lock is held throughout, so a start on the same board cannot begin between the check
        // and the change.
        const std::lock_guard lock(open->mutex);
        open->rateKhz = rate_khz;
        // A running playback takes the new rate itself, and the device is set directly only when
        // nothing is playing on the board.
        if (open->playback && !open->playback->Ended()) {
            open->playback->ChangeRate(rate_khz);
            return;
        }
        const EngineClaim claim(EngineClaim::Use::DeviceCalls);
        // The device calls act on the global DeviceIndex, so it is set under the claim before the
        // rate is applied.
        DeviceIndex = open->index;
        ApplyClockRate(rate_khz);
    });
}

tarvex_status TARVEX_CALL tarvex_state(tarvex_handle board, tarvex_playback_state *state)
{
    return Guarded([&] {
        Require(state, "the state");
        const std::shared_ptr<OpenBoard> open = FindOpenBoard(board);
        std::shared_ptr<BoardPlayback> playback;
        tarvex_playback_state filled{};
        {
            // Only the playback pointer and the rate are read under the lock; the counts are read
            // from the playback outside it.
            const std::lock_guard lock(open->mutex);
            playback = open->playback;
            filled.rate_khz = open->rateKhz;
        }
        if (playback) {
            const PlaybackCounts counts = playback->Counts();
            filled.playing = !playback->Ended();
            filled.lines = counts.lines;
            filled.loops = counts.loops;
            filled.sends = counts.sends;
            filled.refusals = counts.refusals;
            // When the underrun count is unknown, it reads as 0 and underruns_known tells the two
            // apart.
            filled.underruns = counts.underruns.value_or(0);
            filled.underruns_known = counts.underruns.has_value();
            // A playback counts as failed only once it has ended, even if an error has already
            // been recorded.
            filled.failed = !filled.playing && playback->Outcome().status != TARVEX_OK;
        }
        *state = filled;
    });
}

tarvex_status TARVEX_CALL tarvex_check_json(const char *path, int32_t rate_khz, char **json, size_t *length)
{
    return Guarded([&] {
        Require(json, "the JSON");
        RequireRate(rate_khz);
        const std::string name = FilePath(path);
        // The file is loaded before the claim is taken, so the claim covers only the check.
        const WaveformFile file = LoadFile(name);
        std::string report;
        {
            const EngineClaim claim(EngineClaim::Use::Check);
            report = CheckJson(CheckLoaded(file, rate_khz));
        }
        *json = CopyText(report);
        if (length)
            *length = report.size();
    });
}

tarvex_status TARVEX_CALL tarvex_generate(const char *const *waves, int32_t wave_count, int32_t rate_khz,
                                          uint64_t lines, uint16_t **values, uint64_t *frames,
                                          uint64_t *end_markers_moved, char **messages)
{
    return Guarded([&] {
        Require(waves, "the waves");
        Require(values, "the values");
        Require(frames, "the frame count");
        if (wave_count < 1 || wave_count > static_cast<int32_t>(DacCount))
            ThrowArgument("Generate makes 1 to 8 waves, one a DAC, not " + std::to_string(wave_count) + ".");
        RequireRate(rate_khz);
        // A lines value of 0 is passed as no length, leaving the loop's length to PlanGenerate.
        if (lines > LongestLoop)
            ThrowArgument("A loop is 1 to " + std::to_string(LongestLoop) + " lines long, not " +
                          std::to_string(lines) + ".");
        std::vector<std::string> texts;
        for (int32_t i = 0; i < wave_count; ++i) {
            if (!waves[i])
                ThrowArgument("Wave " + std::to_string(i) + " (for DAC " + std::to_string(i) + ") is null.");
            texts.emplace_back(waves[i]);
        }
        // PlanGenerate takes the rate in Hz, so 10 kHz becomes 10,000.
        const GeneratePlan plan = PlanGenerate(texts, static_cast<uint64_t>(rate_khz) * 1000,
                                               lines == 0 ? std::nullopt : std::optional(lines));
        const auto count = static_cast<size_t>(wave_count);
        // The array stays owned here until the end, so a failure at any later step frees it and
        // writes no output.
        ResultArray<uint16_t> made(plan.loop.lines, count);
        FrameMaker maker(plan.waves, plan.loop);
        for (uint64_t n = 0; n < plan.loop.lines; ++n)
            maker.Next(made.Get() + n * count);
        // The notes are copied before any output is written, so running out of memory here leaves
        // every output untouched; with no messages pointer, nothing is copied.
        ResultText notes(messages ? CopyText(Joined(plan.loop.moved)) : nullptr);
        *frames = plan.loop.lines;
        if (end_markers_moved)
            *end_markers_moved = maker.EndMarkersMoved();
        if (messages)
            *messages = notes.Release();
        *values = made.Release();
    });
}

tarvex_status TARVEX_CALL tarvex_read(const char *path, uint16_t **values, uint64_t *lines, int32_t *widest,
                                      uint32_t **counts)
{
    return Guarded([&] {
        Require(values, "the values");
        Require(lines, "the line count");
        Require(widest, "the widest line");
        const std::string name = FilePath(path);
        // A std::runtime_error from FileValues becomes TARVEX_ERROR_FILE through OnFile, while its
        // own CallError passes through unchanged.
        FileValues read = OnFile(name, [&] { return FileValues(name); });
        *lines = read.Lines();
        *widest = static_cast<int32_t>(read.Widest());
        // Counts not taken by the caller are freed with `read`.
        if (counts)
            *counts = read.ReleaseCounts();
        *values = read.ReleaseValues();
    });
}

tarvex_status TARVEX_CALL tarvex_write(const char *path, const uint16_t *values, size_t value_count,
                                       uint64_t frames, int32_t values_per_frame, int32_t flags,
                                       uint64_t *end_markers_moved)
{
    return Guarded([&] {
        const std::string name = FilePath(path);
        const FrameBuffer buffer = CheckedFrames(values, value_count, frames, values_per_frame);
        // Unknown flag bits are refused before anything is checked for markers or done to the
        // file.
        if (flags & ~(TARVEX_WRITE_FORCE | TARVEX_WRITE_MOVE_END_MARKER))
            ThrowArgument("The flags hold " + std::to_string(flags) +
                          "; only TARVEX_WRITE_FORCE (1) and TARVEX_WRITE_MOVE_END_MARKER (2) are known.");
        const bool force = flags & TARVEX_WRITE_FORCE;
        const bool move = flags & TARVEX_WRITE_MOVE_END_MARKER;
        // Without the move flag, a 5000 is refused before the file is opened, so no output is
        // begun.
        if (!move)
            RefuseEndMarkers(buffer);
        const uint64_t moved = OnFile(name, [&] {
            // Without the force flag, an existing file is refused before OutputFile is made.
            if (!force && OutputFile::Exists(name))
                throw CallError(TARVEX_ERROR_FILE, "\"" + name + "\" exists already; it is replaced only when forced.",
                                name);
            OutputFile output(name, force);
            const uint64_t count = WriteFrameLines(buffer, move, [&](std::string_view piece) { output.Write(piece); });
            // Commit follows the last written line; an error thrown before it reaches Guarded as a
            // file error through OnFile.
            output.Commit();
            return count;
        });
        if (end_markers_moved)
            *end_markers_moved = moved;
    });
}

}
