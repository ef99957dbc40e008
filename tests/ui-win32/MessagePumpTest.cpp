// The engine's pump in the Windows program, headless under Wine, on a
// playback clock the test moves by hand: it looks at the queue once the
// interval since its last look has passed and not before, leaving what is
// waiting in the queue meanwhile; and a message posted while the engine
// plays is still dispatched from inside its loop, its handler nested there.
#include "WindowTesting.h"

#include "device/KestrixChoice.h"
#include "playback/EventPump.h"
#include "playback/PlaybackClock.h"
#include "tests/support/RecordingDevice.h"

namespace {

constexpr UINT CountedMessage = WM_APP + 1;

// A message-only window that counts what reaches it, and runs `onMessage`
// for each.
class CountingWindow {
public:
    CountingWindow()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TarvexPumpTestWindow";
        RegisterClassW(&windowClass);
        hwnd = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               windowClass.hInstance, this);
        REQUIRE(hwnd);
    }
    ~CountingWindow() { DestroyWindow(hwnd); }
    CountingWindow(const CountingWindow &) = delete;
    CountingWindow &operator=(const CountingWindow &) = delete;

    void Post() const { REQUIRE(PostMessageW(hwnd, CountedMessage, 0, 0)); }
    bool Waiting() const
    {
        MSG message;
        return PeekMessageW(&message, hwnd, CountedMessage, CountedMessage, PM_NOREMOVE) != 0;
    }

    HWND hwnd = nullptr;
    int received = 0;
    std::function<void()> onMessage;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(
                reinterpret_cast<const CREATESTRUCTW *>(lParam)->lpCreateParams));
        auto *self = reinterpret_cast<CountingWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == CountedMessage) {
            ++self->received;
            if (self->onMessage)
                self->onMessage();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

// The playback clock, moved by the test only. It starts well after any
// look an earlier test made, so the first call looks.
struct HandMovedClock {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now() + std::chrono::hours(1);
    const ScopedPlaybackClock inPlace{[this] { return now; }};
};

}

TEST_CASE("the engine's pump looks at the queue once the interval since its last look has passed, not before")
{
    CountingWindow window;
    HandMovedClock clock;
    window.Post();
    DispatchWaitingMessagesAfterLine();
    CHECK(window.received == 1);

    // Each step: how far the clock moves before the next call, and how
    // many messages have been handled after it.
    struct Step {
        const char *name;
        std::chrono::nanoseconds moved;
        int received;
    };
    const Step steps[] = {
        {"no time at all", std::chrono::nanoseconds(0), 1},
        {"just short of the interval", QueueLookInterval - std::chrono::nanoseconds(1), 1},
        {"the interval, all told", std::chrono::nanoseconds(1), 2},
        {"half the interval from that look", QueueLookInterval / 2, 2},
        {"the other half", QueueLookInterval / 2, 3},
    };
    window.Post();
    int posted = 2;
    for (const Step &step : steps) {
        CAPTURE(step.name);
        clock.now += step.moved;
        DispatchWaitingMessagesAfterLine();
        CHECK(window.received == step.received);
        // What was not dispatched still waits, and nothing is lost.
        CHECK(window.Waiting() == (window.received < posted));
        if (window.received == posted) {
            window.Post();
            ++posted;
        }
    }
    DispatchWaitingMessages();
    CHECK(window.received == posted);
}

TEST_CASE("a message posted while the engine plays is dispatched from inside its loop once the interval has passed")
{
    ResetProgramState();
    const ScratchFiles files;
    DataFileName = Utf8Text(files.Write(L"eight.txt", "1,2,3,4,5,6,7,8\r\n"));
    RecordingDevice device;
    const ScopedKestrixBackend inPlace(device);
    CountingWindow window;
    HandMovedClock clock;

    // Posted after line 10, the clock moved by the interval after line 60.
    int lines = 0, handledAfterLine = 0;
    window.onMessage = [&] {
        handledAfterLine = lines;
        StopRequested = true;
    };
    const ScopedEventPump pump([&] {
        ++lines;
        if (lines == 10)
            window.Post();
        if (lines == 60)
            clock.now += QueueLookInterval;
        DispatchWaitingMessagesAfterLine();
    });
    Play(125);
    CHECK(window.received == 1);
    CHECK(handledAfterLine == 60);
    CHECK(lines == 60);
    CHECK(device.CallsTo("DACOutputOpen").size() == 1);
}
