// The C interface's rules, against the recording stand-in and the
// simulated board: statuses and error texts, who owns what, one playback
// at a time, stops and rate changes from other threads, and the same
// device calls as the engine GO runs.
#include <doctest.h>

#include "device/Kestrix.h"
#include "libtarvex/BoardPlayback.h"
#include "libtarvex/CallError.h"
#include "libtarvex/FileValues.h"
#include "tarvex.h"
#include "playback/EventPump.h"
#include "playback/Playback.h"
#include "playback/PlaybackClock.h"
#include "playback/WaveformFile.h"
#include "tests/support/PlayerReading.h"
#include "tests/support/RecordingDevice.h"
#include "tests/support/WindowCases.h"
#include "waveforms/Check.h"
#include "waveforms/CheckReport.h"
#include "waveforms/FrameLines.h"
#include "waveforms/Generate.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The thread's last error as owned copies, so a later call cannot change what a check reads.
struct LastFailure {
    std::string message;
    std::string path;
    uint64_t line = 0;
    int32_t column = 0;
};

LastFailure Last()
{
    const char *message = nullptr;
    const char *path = nullptr;
    LastFailure last;
    // Every test that reads an error goes through here, so a failing tarvex_last_error stops the
    // test rather than giving empty texts.
    REQUIRE(tarvex_last_error(&message, &path, &last.line, &last.column) == TARVEX_OK);
    last.message = message;
    last.path = path;
    return last;
}

// A folder of its own for a test's files, removed at its end.
class TestFolder {
public:
    TestFolder()
    {
        static int made = 0;
        // The name joins a hash of the thread id with a counter. Two folders made in one process
        // differ by the counter, and remove_all first clears a folder left by an earlier run under
        // the same name.
        path_ = fs::temp_directory_path() /
                ("tarvex-capi-" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()) % 100000) +
                 "-" + std::to_string(++made));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // Every path from File or Path is gone once the folder is destroyed, so each test uses its
    // paths only within its own scope.
    ~TestFolder() { fs::remove_all(path_); }

    std::string File(const std::string &name, const std::string &content) const
    {
        const std::string path = Path(name);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string Path(const std::string &name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string Content(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Opens board `index` of the recording device, which answers as one
// supported board at each index of `mask`.
tarvex_handle OpenOn(RecordingDevice &device, int32_t index, uint32_t mask = 0x3)
{
    // Bit i of the mask puts a board at index i. Indices 0 and 1 get two different product ids,
    // which the tests treat as playable.
    device.devicesMask = mask;
    device.productIds = {{0, 0x4001}, {1, 0x4002}};
    tarvex_handle board = 0;
    REQUIRE(tarvex_open(index, &board) == TARVEX_OK);
    // The open's own calls are dropped, so each test sees only the calls it caused.
    device.Clear();
    return board;
}

// Waits until the board's engine has taken `lines` lines, however soon
// another thread starts it.
void WaitForLines(tarvex_handle board, uint64_t lines)
{
    tarvex_playback_state state{};
    // Polls at most 20000 times, sleeping 1 ms each time, so a playback that never reaches the
    // count fails after at least 20 seconds.
    for (int i = 0; i < 20000; ++i) {
        REQUIRE(tarvex_state(board, &state) == TARVEX_OK);
        if (state.lines >= lines)
            return;
        std::this_thread::sleep_for(1ms);
    }
    FAIL("the playback did not reach " << lines << " lines");
}

// The calls the engine GO runs makes for `file` on `device` at `rateKhz`,
// stopped after `lines` lines, as the recording device describes them.
std::vector<std::string> EngineCalls(const std::string &file, int32_t deviceIndex, int rateKhz, uint64_t lines)
{
    RecordingDevice device;
    uint64_t taken = 0;
    // The pump counts lines and raises the stop at the requested line, so the reference stops
    // after the same number of lines as the library's playback.
    const ScopedEventPump stopAfter([&] {
        if (++taken == lines)
            StopRequested = true;
    });
    // DeviceIndex is a global read by PlayLines, so it is set before the run.
    DeviceIndex = deviceIndex;
    PlayLines(WaveformFile::Load(file), rateKhz);
    return device.Described();
}

// Two frames of eight values. The second frame's values differ from the first's, so swapped or
// repeated frames show in the checks.
const uint16_t EightFrames[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18};

}

TEST_CASE("every bad argument gives its status and a text that names it, and changes nothing")
{
    RecordingDevice device;
    const tarvex_handle board = OpenOn(device, 0);
    const uint16_t values[4] = {1, 2, 3, 4};
    uint16_t *out = nullptr;
    uint64_t frames = 0;
    int32_t widest = 0;
    char *json = nullptr;
    int32_t playing = 0;
    tarvex_playback_state state{};
    const char *wave[] = {"sine:1k"};
    const char *badWave[] = {"wobble:1k"};
    const char *nullWave[] = {nullptr};
    // Each case pairs a call with the status it must return and a piece of text its error message
    // must contain.
    struct Case {
        const char *name;
        std::function<tarvex_status()> call;
        tarvex_status status;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a null handle pointer", [] { return tarvex_open(TARVEX_FIRST_PLAYABLE, nullptr); }, TARVEX_ERROR_ARGUMENT,
         "null"},
        {"an index beyond 7", [] { tarvex_handle h; return tarvex_open(8, &h); }, TARVEX_ERROR_ARGUMENT, "0 to 7"},
        {"a rate of 0", [&] { return tarvex_start_frames(board, values, 4, 1, 4, 0, -1); }, TARVEX_ERROR_ARGUMENT,
         "1 to 125"},
        {"a rate of 126", [&] { return tarvex_set_rate(board, 126); }, TARVEX_ERROR_ARGUMENT, "not 126"},
        {"no values", [&] { return tarvex_start_frames(board, nullptr, 4, 1, 4, 10, -1); }, TARVEX_ERROR_ARGUMENT,
         "null"},
        {"no frames", [&] { return tarvex_start_frames(board, values, 4, 0, 4, 10, -1); }, TARVEX_ERROR_ARGUMENT,
         "no frames"},
        {"nine values a frame", [&] { return tarvex_start_frames(board, values, 4, 1, 9, 10, -1); },
         TARVEX_ERROR_ARGUMENT, "1 to 8"},
        {"no values a frame", [&] { return tarvex_play_frames(board, values, 4, 1, 0, 10, -1); },
         TARVEX_ERROR_ARGUMENT, "not 0"},
        {"a buffer shorter than its frames", [&] { return tarvex_start_frames(board, values, 4, 2, 4, 10, -1); },
         TARVEX_ERROR_ARGUMENT, "the buffer holds 4"},
        {"frames beyond any memory", [&] { return tarvex_write("x", values, 4, UINT64_MAX, 8, 0, nullptr); },
         TARVEX_ERROR_ARGUMENT, "more values than memory holds"},
        {"no time", [&] { return tarvex_play_frames(board, values, 4, 1, 4, 10, 0); }, TARVEX_ERROR_ARGUMENT,
         "milliseconds"},
        {"a wait of -2", [&] { return tarvex_wait(board, -2, &playing); }, TARVEX_ERROR_ARGUMENT, "not -2"},
        {"a handle never given", [&] { return tarvex_state(0, &state); }, TARVEX_ERROR_HANDLE, "handle 0"},
        {"a handle made up", [&] { return tarvex_stop(board + 1000); }, TARVEX_ERROR_HANDLE, "is not open"},
        {"no file name", [&] { return tarvex_start_file(board, nullptr, 10, -1); }, TARVEX_ERROR_ARGUMENT,
         "file's name"},
        {"no state", [&] { return tarvex_state(board, nullptr); }, TARVEX_ERROR_ARGUMENT, "null"},
        {"no room for the boards", [] { tarvex_board_info rows[7]; size_t n; return tarvex_boards(rows, 7, &n); },
         TARVEX_ERROR_ARGUMENT, "room for 8"},
        {"no waves", [&] { return tarvex_generate(wave, 0, 10, 0, &out, &frames, nullptr, nullptr); },
         TARVEX_ERROR_ARGUMENT, "1 to 8 waves"},
        {"a null wave", [&] { return tarvex_generate(nullWave, 1, 10, 0, &out, &frames, nullptr, nullptr); },
         TARVEX_ERROR_ARGUMENT, "is null"},
        {"a wave that cannot be read", [&] { return tarvex_generate(badWave, 1, 10, 0, &out, &frames, nullptr, nullptr); },
         TARVEX_ERROR_ARGUMENT, "wobble"},
        {"a loop too long", [&] { return tarvex_generate(wave, 1, 10, 10'000'001, &out, &frames, nullptr, nullptr); },
         TARVEX_ERROR_ARGUMENT, "10000000"},
        {"unknown flags", [&] { return tarvex_write("x", values, 4, 1, 4, 4, nullptr); }, TARVEX_ERROR_ARGUMENT,
         "flags"},
        {"a file that is not there", [&] { return tarvex_read("/nonexistent/tarvex.txt", &out, &frames, &widest, nullptr); },
         TARVEX_ERROR_FILE, "/nonexistent/tarvex.txt"},
        {"a check without its JSON pointer", [&] { return tarvex_check_json("x", 10, nullptr, nullptr); },
         TARVEX_ERROR_ARGUMENT, "JSON"},
        {"a check at rate 0", [&] { return tarvex_check_json("x", 0, &json, nullptr); }, TARVEX_ERROR_ARGUMENT,
         "1 to 125"},
    };
    // Each case runs in turn, so each error message checked is the one its own call left.
    for (const Case &c : cases) {
        CAPTURE(c.name);
        CHECK(c.call() == c.status);
        CHECK(Last().message.find(c.text) != std::string::npos);
    }
    // None of the refused calls wrote an output pointer or reached the device.
    CHECK(out == nullptr);
    CHECK(json == nullptr);
    CHECK(device.calls.empty());
    // A call that succeeds clears the thread's last error.
    CHECK(tarvex_state(board, &state) == TARVEX_OK);
    CHECK(Last().message.empty());
    CHECK(tarvex_close(board) == TARVEX_OK);
}

TEST_CASE("a closed handle stays closed, and its number is not given again")
{
    RecordingDevice device;
    const tarvex_handle first = OpenOn(device, 0);
    // A second close of the same handle is a handle error, as is any later use of that handle.
    CHECK(tarvex_close(first) == TARVEX_OK);
    CHECK(tarvex_close(first) == TARVEX_ERROR_HANDLE);
    CHECK(tarvex_start_frames(first, EightFrames, 16, 2, 8, 10, -1) == TARVEX_ERROR_HANDLE);
    const tarvex_handle second = OpenOn(device, 0);
    // A new open gets a new number, so a stale handle cannot reach the newly opened board.
    CHECK(second != first);
    CHECK(tarvex_close(second) == TARVEX_OK);
    CHECK(device.CallsTo("DACOutputFrame").empty());
}

TEST_CASE("the boards are the device selection's rows, and open takes a board that can play")
{
    for (const DetectionCase &c : DetectionCases()) {
        CAPTURE(c.name);
        RecordingDevice device;
        device.devicesMask = c.mask;
        device.productIds = c.ids;
        tarvex_board_info rows[TARVEX_BOARD_INDICES];
        size_t count = 0;
        REQUIRE(tarvex_boards(rows, TARVEX_BOARD_INDICES, &count) == TARVEX_OK);
        REQUIRE(count == TARVEX_BOARD_INDICES);
        int supported = 0;
        // supported collects bit i for each row the library calls supported, to compare against
        // the case's mask.
        for (int i = 0; i < TARVEX_BOARD_INDICES; ++i) {
            CHECK(rows[i].index == i);
            CHECK(std::string(rows[i].text) == c.rows[static_cast<size_t>(i)]);
            CHECK(rows[i].present == ((c.mask >> i) & 1));
            supported |= rows[i].supported << i;
        }
        CHECK(supported == c.supportedMask);
        // The library must query the device exactly as the detection case lists.
        CHECK(device.Described() == DetectionCalls(c.queried));

        tarvex_handle board = 0;
        const tarvex_status opened = tarvex_open(TARVEX_FIRST_PLAYABLE, &board);
        if (c.supportedMask == 0) {
            CHECK(opened == TARVEX_ERROR_DEVICE);
            // With nothing playable, the message lists the scan, and the check starts from the
            // first row.
            CHECK(Last().message.find("No board that can play was found; the scan found:\n" + c.rows[0]) == 0);
            continue;
        }
        REQUIRE(opened == TARVEX_OK);
        int32_t index = -1;
        CHECK(tarvex_board_index(board, &index) == TARVEX_OK);
        // Opening the first playable board takes the lowest set bit of the mask: a mask of 0b0110
        // gives index 1.
        CHECK(index == __builtin_ctz(static_cast<unsigned>(c.supportedMask)));
        CHECK(tarvex_close(board) == TARVEX_OK);
    }
    RecordingDevice device;
    // One board, at index 0, whose id the test expects the library to refuse.
    device.productIds = {{0, 0xAB}};
    tarvex_handle board = 0;
    CHECK(tarvex_open(0, &board) == TARVEX_ERROR_DEVICE);
    CHECK(Last().message.find("Device 0 cannot be played") == 0);
}

TEST_CASE("a file and the same frames as a buffer give the board the calls GO gives for that file")
{
    TestFolder folder;
    const PlayedFileCase c;
    const std::string file = folder.File("played.txt", c.content);
    // Each pass opens a fresh recording device, so the file run and the buffer run are compared
    // separately against the engine.
    for (const bool asBuffer : {false, true}) {
        CAPTURE(asBuffer);
        RecordingDevice device;
        const tarvex_handle board = OpenOn(device, c.chosenRow);
        const uint16_t frames[] = {1, 2, 3, 4, 5, 6, 7, 8};
        // The file's second line has four values: a buffer is one size of
        // frame, so it is played as the first line's frame and the file
        // of that one line is the reference.
        const std::string reference = asBuffer ? folder.File("one.txt", "1,2,3,4,5,6,7,8,\n") : file;
        REQUIRE((asBuffer ? tarvex_start_frames(board, frames, 8, 1, 8, 10, TARVEX_UNTIL_STOPPED)
                          : tarvex_start_file(board, file.c_str(), 10, TARVEX_UNTIL_STOPPED)) == TARVEX_OK);
        // Five thousand lines is far more than one batch holds, so several sends by size happen
        // before the stop.
        WaitForLines(board, 5000);
        REQUIRE(tarvex_stop(board) == TARVEX_OK);
        tarvex_playback_state state{};
        REQUIRE(tarvex_state(board, &state) == TARVEX_OK);
        CHECK(state.playing == 0);
        CHECK(state.lines >= 5000);
        // The file has two lines a loop, and a one-frame buffer makes each line a loop.
        CHECK(state.loops == (asBuffer ? state.lines : state.lines / 2));
        // Each frame call counts as a send, refused repeats included.
        CHECK(state.sends == device.CallsTo("DACOutputFrame").size());
        CHECK(state.underruns_known == 0);
        const std::vector<std::string> calls = device.Described();
        // The reference run is stopped after exactly as many lines as this run took, so the two
        // call lists must match call for call.
        CHECK(calls == EngineCalls(reference, c.chosenRow, 10, state.lines));
        if (!asBuffer)
            CHECK(std::vector<std::string>(calls.begin(), calls.begin() + 6) == c.calls);
        CHECK(tarvex_close(board) == TARVEX_OK);
    }
}

TEST_CASE("a background playback plays its own copy of the buffer")
{
    RecordingDevice device;
    const tarvex_handle board = OpenOn(device, 0);
    uint16_t frames[16];
    std::copy(std::begin(EightFrames), std::end(EightFrames), frames);
    REQUIRE(tarvex_start_frames(board, frames, 16, 2, 8, 10, TARVEX_UNTIL_STOPPED) == TARVEX_OK);
    // Overwriting the caller's array after the start must not reach the board.
    std::fill(std::begin(frames), std::end(frames), uint16_t{9});
    WaitForLines(board, 3000);
    REQUIRE(tarvex_close(board) == TARVEX_OK);
    const std::vector<DeviceCall> sent = device.CallsTo("DACOutputFrame");
    REQUIRE(!sent.empty());
    size_t position = 0;
    // The values sent, across every batch, must run through the two original frames in order;
    // position % 16 wraps back to the first frame.
    for (const DeviceCall &call : sent)
        for (const uint16_t value : call.values)
            REQUIRE(value == EightFrames[position++ % 16]);
}

TEST_CASE("while a board plays, a second playback, a check and a detection are refused, not nested")
{
    TestFolder folder;
    const std::string file = folder.File("one.txt", "1,2\n");
    RecordingDevice device;
    const tarvex_handle board = OpenOn(device, 0);
    const tarvex_handle other = OpenOn(device, 1);
    REQUIRE(tarvex_start_frames(board, EightFrames, 16, 2, 8, 10, TARVEX_UNTIL_STOPPED) == TARVEX_OK);
    // The busy board's second start is refused with a message naming the board.
    CHECK(tarvex_start_file(board, file.c_str(), 10, -1) == TARVEX_ERROR_BUSY);
    CHECK(Last().message.find("Board 0 is playing already") == 0);
    // A different board is refused too, since only one playback runs at a time.
    CHECK(tarvex_play_frames(other, EightFrames, 16, 2, 8, 10, 100) == TARVEX_ERROR_BUSY);
    CHECK(Last().message.find("one playback runs at a time") != std::string::npos);
    char *json = nullptr;
    CHECK(tarvex_check_json(file.c_str(), 10, &json, nullptr) == TARVEX_ERROR_BUSY);
    CHECK(json == nullptr);
    tarvex_board_info rows[8];
    size_t count = 0;
    // Detection also reports busy while a board plays.
    CHECK(tarvex_boards(rows, 8, &count) == TARVEX_ERROR_BUSY);
    int32_t playing = 0;
    // With a time of 0, wait reports whether the board still plays.
    CHECK(tarvex_wait(board, 0, &playing) == TARVEX_OK);
    CHECK(playing == 1);
    CHECK(tarvex_stop(board) == TARVEX_OK);
    CHECK(tarvex_wait(board, 0, &playing) == TARVEX_OK);
    CHECK(playing == 0);
    // Once it has stopped, the other board plays.
    CHECK(tarvex_play_frames(other, EightFrames, 16, 2, 8, 10, 20) == TARVEX_OK);
    CHECK(tarvex_close(board) == TARVEX_OK);
    CHECK(tarvex_close(other) == TARVEX_OK);
}

TEST_CASE("a blocking playback ends when another thread stops it, or when its time is up")
{
    RecordingDevice device;
    const tarvex_handle board = OpenOn(device, 0);
    // -1 marks that play_frames has not returned yet.
    std::atomic<tarvex_status> played{-1};
    std::thread player([&] { played = tarvex_play_frames(board, EightFrames, 16, 2, 8, 10, TARVEX_UNTIL_STOPPED); });
    WaitForLines(board, 1000);
    // After 1000 lines the blocking call is still running, so it waits for the stop.
    CHECK(played.load() == -1);
    CHECK(tarvex_stop(board) == TARVEX_OK);
    player.join();
    CHECK(played.load() == TARVEX_OK);
    tarvex_playback_state state{};
    REQUIRE(tarvex_state(board, &state) == TARVEX_OK);
    CHECK(state.playing == 0);

    const auto start = std::chrono::steady_clock::now();
    CHECK(tarvex_play_frames(board, EightFrames, 16, 2, 8, 10, 50) == TARVEX_OK);
    // The limit is in milliseconds, and the call blocks until it has passed.
    CHECK(std::chrono::steady_clock::now() - start >= 50ms);
    CHECK(tarvex_close(board) == TARVEX_OK);
}

TEST_CASE("rate changes while playing reach the board as divisors, in the order asked")
{
    RecordingDevice device;
    const tarvex_handle board = OpenOn(device, 0);
    REQUIRE(tarvex_start_frames(board, EightFrames, 16, 2, 8, 10, TARVEX_UNTIL_STOPPED) == TARVEX_OK);
    WaitForLines(board, 100);
    // Four rates while playing must give four vendor writes, in this order.
    for (const int32_t rate : {50, 20, 125, 64})
        CHECK(tarvex_set_rate(board, rate) == TARVEX_OK);
    REQUIRE(tarvex_stop(board) == TARVEX_OK);
    std::vector<std::string> divisors;
    for (const DeviceCall &call : device.CallsTo("GenericVendorWrite"))
        divisors.push_back(call.Describe());
    CHECK(divisors == std::vector<std::string>{
                          "GenericVendorWrite(0, 178, 0, 240, 0)", "GenericVendorWrite(0, 178, 0, 600, 0)",
                          "GenericVendorWrite(0, 178, 0, 96, 0)", "GenericVendorWrite(0, 178, 0, 188, 0)"});
    tarvex_playback_state state{};
    REQUIRE(tarvex_state(board, &state) == TARVEX_OK);
    CHECK(state.rate_khz == 64);
    // Not playing, the divisor goes out at once.
    device.Clear();
    CHECK(tarvex_set_rate(board, 25) == TARVEX_OK);
    CHECK(device.Described() == std::vector<std::string>{SliderDuringPlaybackCase{}.vendorWrite});
    CHECK(tarvex_close(board) == TARVEX_OK);
}

TEST_CASE("a board that never takes a batch ends the playback after 30 seconds of refusals")
{
    RecordingDevice device;
    const tarvex_handle board = OpenOn(device, 0);
    device.frameResults.assign(100000, KestrixNotReady);
    std::atomic<int64_t> seconds{0};
    // Each clock read moves time on a second, so the refusal limit passes without real waiting.
    const ScopedPlaybackClock clock(
        [&] { return std::chrono::steady_clock::time_point(std::chrono::seconds(seconds++)); });
    std::atomic<int> pauses{0};
    // The pause hook only counts, so a refused batch retries without sleeping.
    const ScopedPlaybackPause noSleep([&](std::chrono::nanoseconds) { ++pauses; });
    CHECK(tarvex_play_frames(board, EightFrames, 16, 2, 8, 10, TARVEX_UNTIL_STOPPED) == TARVEX_ERROR_DEVICE);
    CHECK(Last().message == "The board has not accepted data for 30 seconds; playback has stopped.");
    CHECK(pauses.load() > 0);
    tarvex_playback_state state{};
    REQUIRE(tarvex_state(board, &state) == TARVEX_OK);
    CHECK(state.failed == 1);
    // At least one refusal per clock second up to the limit.
    CHECK(state.refusals >= 30);
    // The outcome is told again until the next start.
    int32_t playing = 1;
    // The failure is reported again while playing is 0.
    CHECK(tarvex_wait(board, 0, &playing) == TARVEX_ERROR_DEVICE);
    CHECK(playing == 0);
    CHECK(tarvex_close(board) == TARVEX_OK);
}

TEST_CASE("a stop while the board refuses is seen at the next pause, not after the batch")
{
    RecordingDevice device;
    const tarvex_handle board = OpenOn(device, 0);
    device.frameResults.assign(1'000'000, KestrixNotReady);
    // Each pause sleeps 1 ms, so the playback loop reaches a pause often while the board refuses.
    const ScopedPlaybackPause shortSleep([](std::chrono::nanoseconds) { std::this_thread::sleep_for(1ms); });
    REQUIRE(tarvex_start_frames(board, EightFrames, 16, 2, 8, 10, TARVEX_UNTIL_STOPPED) == TARVEX_OK);
    tarvex_playback_state state{};
    // Waits until the refusals have begun, or until the playback has ended on its own.
    do {
        REQUIRE(tarvex_state(board, &state) == TARVEX_OK);
    } while (state.refusals < 2 && state.playing);
    const auto asked = std::chrono::steady_clock::now();
    CHECK(tarvex_stop(board) == TARVEX_OK);
    // The million not-ready answers would last far longer than a second, so a quick return shows
    // the stop is seen within the repeats.
    CHECK(std::chrono::steady_clock::now() - asked < 1s);
    CHECK(tarvex_close(board) == TARVEX_OK);
}

TEST_CASE("a file's faults come back as file errors with the file and the line")
{
    TestFolder folder;
    RecordingDevice device;
    const tarvex_handle board = OpenOn(device, 0);
    const std::string empty = folder.File("empty.txt", "");
    // An empty file is a file error, and the error keeps the file's path.
    CHECK(tarvex_start_file(board, empty.c_str(), 10, -1) == TARVEX_ERROR_FILE);
    CHECK(Last().path == empty);
    std::string wide(3, '\n');
    for (int i = 0; i < 9000; ++i)
        wide += "1,";
    const std::string tooLong = folder.File("long.txt", wide + "\n");
    CHECK(tarvex_play_file(board, tooLong.c_str(), 10, -1) == TARVEX_ERROR_FILE);
    const LastFailure failure = Last();
    CHECK(failure.line == 4);
    CHECK(failure.path == tooLong);
    CHECK(failure.message.find("Line 4 of the data file") == 0);
    uint16_t *values = nullptr;
    uint64_t lines = 0;
    int32_t widest = 0;
    CHECK(tarvex_read(tooLong.c_str(), &values, &lines, &widest, nullptr) == TARVEX_ERROR_FILE);
    CHECK(Last().line == 4);
    CHECK(values == nullptr);
    CHECK(tarvex_close(board) == TARVEX_OK);
}

TEST_CASE("generate gives what tarvex-cli generate writes, and write then read gives it back")
{
    TestFolder folder;
    const char *waves[] = {"sine:1k,amp=20000,offset=32768", "square:250", "dc,level=5000"};
    uint16_t *values = nullptr;
    uint64_t frames = 0, moved = 0;
    char *messages = nullptr;
    REQUIRE(tarvex_generate(waves, 3, 100, 0, &values, &frames, &moved, &messages) == TARVEX_OK);
    CHECK(frames == 400);
    CHECK(moved == 400);  // the dc level of 5000 on every line
    CHECK(std::string(messages).empty());

    // The same three waves at 100'000, run through the generator the command line uses, give the
    // expected text.
    const GeneratePlan plan = PlanGenerate({waves[0], waves[1], waves[2]}, 100'000, std::nullopt);
    std::string generated;
    GenerateLines(plan.waves, plan.loop, [&](std::string_view piece) {
        generated += piece;
        return true;
    });
    const std::string path = folder.Path("out.txt");
    // frames * 3 values, three to a frame, written as frames lines.
    REQUIRE(tarvex_write(path.c_str(), values, frames * 3, frames, 3, 0, nullptr) == TARVEX_OK);
    CHECK(Content(path) == generated);
    // Never over an existing file unless forced.
    CHECK(tarvex_write(path.c_str(), values, frames * 3, 1, 3, 0, nullptr) == TARVEX_ERROR_FILE);
    CHECK(Last().message.find("exists already") != std::string::npos);
    CHECK(Content(path) == generated);

    uint16_t *read = nullptr;
    uint32_t *counts = nullptr;
    uint64_t lines = 0;
    int32_t widest = 0;
    REQUIRE(tarvex_read(path.c_str(), &read, &lines, &widest, &counts) == TARVEX_OK);
    CHECK(lines == frames);
    CHECK(widest == 3);
    CHECK(std::equal(values, values + frames * 3, read));
    CHECK(std::all_of(counts, counts + lines, [](uint32_t n) { return n == 3; }));
    // Each buffer the library gave is freed with tarvex_free, and freeing a null pointer is
    // accepted too.
    for (void *memory : {static_cast<void *>(values), static_cast<void *>(read), static_cast<void *>(counts),
                         static_cast<void *>(messages), static_cast<void *>(nullptr)})
        CHECK(tarvex_free(memory) == TARVEX_OK);

    // A frequency that has to move is told.
    const char *moving[] = {"sine:1k"};
    // A loop of 7 lines cannot hold whole cycles of a 1 kHz wave, so the frequency moves and a
    // message says so.
    REQUIRE(tarvex_generate(moving, 1, 10, 7, &values, &frames, nullptr, &messages) == TARVEX_OK);
    CHECK(frames == 7);
    CHECK(std::string(messages).find("DAC 0: 1000 Hz asked, 1428.571429 Hz made, to fit 7 lines") == 0);
    tarvex_free(values);
    tarvex_free(messages);
}

TEST_CASE("a write large enough to be formatted on several threads gives the lines in order")
{
    // Far more frames than a thread formats at a turn, and a count that
    // fills no turn exactly; a 5000 in the first, a middle and the last
    // frame, and wherever the pattern makes one.
    constexpr uint64_t frames = 200'003;
    std::vector<uint16_t> values(frames * 3);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<uint16_t>(i * 7919);
    // Indices 1, 300,000 and the last one fall in frames 0, 100,000 and 200,002.
    for (const size_t at : {size_t{1}, size_t{300'000}, values.size() - 1})
        values[at] = 5000;
    std::string expected;
    uint64_t markers = 0;
    FrameLinePieces lines([&](std::string_view piece) {
        expected += piece;
        return true;
    });
    // The expected text comes from the single-threaded line writer, fed frames with each 5000
    // turned into 5001, the same change the move flag asks for.
    for (uint64_t f = 0; f < frames; ++f) {
        uint16_t frame[3];
        for (size_t d = 0; d < 3; ++d) {
            const bool marker = values[f * 3 + d] == 5000;
            markers += marker;
            frame[d] = marker ? 5001 : values[f * 3 + d];
        }
        lines.Add(frame, 3);
    }
    lines.Finish();

    TestFolder folder;
    const std::string path = folder.Path("many.txt");
    uint64_t moved = 0;
    // The move flag turns each 5000 into 5001 and counts it, so moved must equal markers.
    REQUIRE(tarvex_write(path.c_str(), values.data(), values.size(), frames, 3, TARVEX_WRITE_MOVE_END_MARKER, &moved) ==
            TARVEX_OK);
    CHECK(moved == markers);
    CHECK(Content(path) == expected);
}

TEST_CASE("read pads each line with zeros to the widest and gives each line's count")
{
    // The rows grow as wider lines come and are cut to the widest at the
    // end: each file here takes another of those paths.
    struct Case {
        const char *name;
        const char *text;
        int32_t widest;
        std::vector<uint16_t> values;
        std::vector<uint32_t> counts;
    };
    const std::vector<Case> cases = {
        {"the first line the widest", "1,2,3\r\n4\n\n7,8,5000,9\r10,11,x", 3,
         {1, 2, 3, 4, 0, 0, 0, 0, 0, 7, 8, 0, 10, 11, 0}, {3, 1, 0, 2, 2}},
        {"each line one wider, from none", "\n1\n2,3\n4,5,6\n7", 3, {0, 0, 0, 1, 0, 0, 2, 3, 0, 4, 5, 6, 7, 0, 0},
         {0, 1, 2, 3, 1}},
        {"a line more than twice as wide", "1\n1,2,3,4,5\n6", 5, {1, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0},
         {1, 5, 1}},
        {"no line with a value", "x\n\n", 0, {}, {0, 0}},
    };
    TestFolder folder;
    for (const Case &c : cases) {
        CAPTURE(c.name);
        const std::string path = folder.File("ragged.txt", c.text);
        uint16_t *values = nullptr;
        uint32_t *counts = nullptr;
        uint64_t lines = 0;
        // Starts at -1 so that a read which never sets the widest count fails the check.
        int32_t widest = -1;
        REQUIRE(tarvex_read(path.c_str(), &values, &lines, &widest, &counts) == TARVEX_OK);
        REQUIRE(lines == c.counts.size());
        REQUIRE(widest == c.widest);
        // The values pointer is null exactly when no line has a value.
        CHECK((values == nullptr) == c.values.empty());
        CHECK(std::vector<uint16_t>(values, values + c.values.size()) == c.values);
        CHECK(std::vector<uint32_t>(counts, counts + lines) == c.counts);
        tarvex_free(values);
        tarvex_free(counts);
    }
}

ReadValues ReadInSlices(const std::string &path, const FileReading &how)
{
    // The file is read with the given slice size and thread count.
    FileValues file(path, how);
    ReadValues read;
    read.widest = file.Widest();
    // Each buffer released from FileValues is freed through tarvex_free when the function returns.
    const std::unique_ptr<uint16_t, decltype(&tarvex_free)> values(file.ReleaseValues(), tarvex_free);
    const std::unique_ptr<uint32_t, decltype(&tarvex_free)> counts(file.ReleaseCounts(), tarvex_free);
    // The values are Lines() rows of Widest() entries each.
    if (values)
        read.values.assign(values.get(), values.get() + file.Lines() * file.Widest());
    if (counts)
        read.counts.assign(counts.get(), counts.get() + file.Lines());
    return read;
}

TEST_CASE("read reads a file a piece at a time, on several threads, exactly as the player reads it whole")
{
    // Every slice length from one byte up puts each line end, each CR LF
    // and each NUL at a slice's edge and at a piece's in turn; a line
    // longer than a piece makes the buffer grow.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"nothing", ""},
        {"line ends alone", "\n\r\r\n\n"},
        {"each line end", "1,2\r\n3\r4\n\n5,6,7\r\r\n8"},
        {"an end marker and an entry that is not a number", "1,2,3\r\n4\n\n7,8,5000,9\r10,11,x\n"},
        {"rows that widen, twice", "1\n2\n3,4,5\n6\n7,8,9,10,11,12,13\n14"},
        {"the last line without a line end", "12,34\n56"},
        {"a NUL in a line", "1,2\n3,4\0,5\n6\n"},
        {"a NUL at a line's start", std::string("1,2\n\0\n7,8", 9)},
        {"a NUL after a CR", std::string("1\r\0\n2", 6)},
        {"a long line without values", std::string(40, ' ') + "\n1,2\n"},
        {"other entries", " 7, $ff,0x10,-1,+2\n65536,99999999999\n"},
    };
    TestFolder folder;
    for (const auto &[name, text] : texts) {
        CAPTURE(name);
        const std::string path = folder.File("pieces.txt", text);
        const ReadValues expected = AsThePlayerReads(text);
        // Every thread count from 1 to 3, and every slice length from one byte to one past the
        // text's size, must give what the player reads.
        for (unsigned threads = 1; threads <= 3; ++threads)
            for (size_t slice = 1; slice <= text.size() + 1; ++slice) {
                CAPTURE(threads);
                CAPTURE(slice);
                REQUIRE(ReadInSlices(path, {slice, threads}) == expected);
            }
    }
}

TEST_CASE("read names the first line of too many values, whichever thread meets it")
{
    std::string longLine;
    for (int i = 0; i < 8200; ++i)
        longLine += "1,";
    const std::string text = "1\n2,3\n" + longLine + "\n4\n" + longLine + "9,9\n";
    TestFolder folder;
    const std::string path = folder.File("long.txt", text);
    // One large slice on one thread, mid-size slices on three threads, and 7-byte slices on two
    // threads.
    for (const FileReading how : {FileReading{1 << 20, 1}, FileReading{4000, 3}, FileReading{7, 2}}) {
        CAPTURE(how.sliceBytes);
        try {
            FileValues file(path, how);
            FAIL("read a line of 8200 values");
        } catch (const CallError &error) {
            CHECK(error.Record().line == 3);
            CHECK(std::string(error.what()).find("Line 3 of the data file") == 0);
        }
    }
}

TEST_CASE("a value of 5000 is refused with its frame and DAC, or moved and counted when asked")
{
    TestFolder folder;
    RecordingDevice device;
    const tarvex_handle board = OpenOn(device, 0);
    // Frames {1,2}, {3,5000} and {5000,6}: the first 5000 is in frame 2 at DAC 1.
    const uint16_t frames[] = {1, 2, 3, 5000, 5000, 6};
    const std::string path = folder.Path("marker.txt");
    // The error names that frame, with a 1-based line and column of 2, and no file is made.
    CHECK(tarvex_write(path.c_str(), frames, 6, 3, 2, 0, nullptr) == TARVEX_ERROR_ARGUMENT);
    LastFailure failure = Last();
    CHECK(failure.line == 2);
    CHECK(failure.column == 2);
    CHECK(failure.message.find("Frame 2 holds 5000 for DAC 1") == 0);
    CHECK(!fs::exists(path));
    // Starting a playback with the same frames is refused the same way, before any device call.
    CHECK(tarvex_start_frames(board, frames, 6, 3, 2, 10, -1) == TARVEX_ERROR_ARGUMENT);
    CHECK(Last().line == 2);
    CHECK(device.calls.empty());
    uint64_t moved = 0;
    CHECK(tarvex_write(path.c_str(), frames, 6, 3, 2, TARVEX_WRITE_MOVE_END_MARKER, &moved) == TARVEX_OK);
    CHECK(moved == 2);
    // Each line has its two values, then six empty entries; each 5000 is written as 5001.
    CHECK(Content(path) == "1,2,,,,,,\n3,5001,,,,,,\n5001,6,,,,,,\n");
    // The force flag replaces the existing file, here with a single frame.
    CHECK(tarvex_write(path.c_str(), frames, 2, 1, 2, TARVEX_WRITE_FORCE, nullptr) == TARVEX_OK);
    CHECK(Content(path) == "1,2,,,,,,\n");
    CHECK(tarvex_close(board) == TARVEX_OK);
}

TEST_CASE("check's JSON is what tarvex-cli check --json prints, in memory the caller frees")
{
    TestFolder folder;
    const std::string path = folder.File("check.txt", "1,2,3\n4,x\n5000\n\n");
    char *json = nullptr;
    size_t length = 0;
    REQUIRE(tarvex_check_json(path.c_str(), 25, &json, &length) == TARVEX_OK);
    // The expected JSON comes from the same check the command line runs, at the same rate of 25.
    const std::string expected = CheckJson(CheckFile(path, 25));
    CHECK(std::string(json) == expected);
    // The length is the text's size without its terminating NUL.
    CHECK(length == expected.size());
    CHECK(tarvex_free(json) == TARVEX_OK);
}

TEST_CASE("on the simulated board, the state counts its underruns")
{
    tarvex_handle board = 0;
    int32_t simulated = 0;
    const char *reason = nullptr;
    REQUIRE(tarvex_backend(&simulated, nullptr, &reason) == TARVEX_OK);
    REQUIRE(simulated == 1);
    CHECK(std::string(reason).find("simulated board") != std::string::npos);
    REQUIRE(tarvex_open(TARVEX_FIRST_PLAYABLE, &board) == TARVEX_OK);
    tarvex_playback_state state{};
    // Known from the start, before the engine has counted anything.
    REQUIRE(tarvex_start_frames(board, EightFrames, 16, 2, 8, 100, 200) == TARVEX_OK);
    REQUIRE(tarvex_state(board, &state) == TARVEX_OK);
    CHECK(state.underruns_known == 1);
    int32_t playing = 1;
    // Waiting until stopped returns once the 200 ms playback has ended.
    CHECK(tarvex_wait(board, TARVEX_UNTIL_STOPPED, &playing) == TARVEX_OK);
    CHECK(playing == 0);
    REQUIRE(tarvex_state(board, &state) == TARVEX_OK);
    CHECK(state.underruns_known == 1);
    CHECK(state.lines > 0);
    CHECK(state.sends > 0);
    CHECK(state.rate_khz == 100);
    CHECK(tarvex_close(board) == TARVEX_OK);
    const char *version = nullptr;
    CHECK(tarvex_version(&version) == TARVEX_OK);
    CHECK(std::string(version).find('.') != std::string::npos);
}
