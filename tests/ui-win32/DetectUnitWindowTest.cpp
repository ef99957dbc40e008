// The Win32 device selection against the recording device: the rows it
// lists, the memo, choosing with Go, the keys that must end nothing, the
// tab order and the layout at the window's DPI.
#include "WindowTesting.h"

#include "tests/support/RecordingDevice.h"
#include "tests/support/WindowCases.h"
#include "ui-shared/WindowLayout.h"
#include "ui-win32/Controls.h"
#include "ui-win32/DetectUnit.h"

#include <doctest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

// Sets what detection will find: the mask of devices present and the product ID for each device
// index. The Redetect test clears the ID map while keeping the mask, so device 0 is still present
// but reads as 0000 and is unsupported.
void Script(RecordingDevice &device, uint32_t mask, const std::map<int32_t, uint32_t> &ids)
{
    device.devicesMask = mask;
    device.productIds = ids;
}

// LB_GETCURSEL returns -1 when no row is selected, and the Redetect checks rely on that value.
int SelectedRow(const TDetectForm &dialog)
{
    return static_cast<int>(SendMessageW(dialog.DeviceList, LB_GETCURSEL, 0, 0));
}

// What each test starts from: no detection yet, beeps counted, errors collected.
struct Fresh {
    // Detection runs in the dialog's constructor, so the flags are cleared before any dialog
    // exists; a flag left set by an earlier test would otherwise count as found.
    Fresh() { DeviceSupported.fill(false); }
    // Fresh is declared before the device and the dialog, so it is destroyed after both; this
    // check therefore also catches errors reported while they are torn down.
    ~Fresh() { CHECK(errors.messages.empty()); }
    int beeps = 0;
    // Counts each beep through ScopedBeep's callback; the Go tests expect exactly one beep when a
    // choice is refused and none when it is accepted.
    ScopedBeep beep{[this] { ++beeps; }};
    CollectedErrors errors;
};

}

// Table-driven: each DetectionCase gives the scripted mask and IDs, and the rows, supported mask,
// memo text and device calls that the constructor's detection must produce.
TEST_CASE("the device selection lists what detection finds")
{
    for (const DetectionCase &row : DetectionCases()) {
        CAPTURE(row.name);
        // A new Fresh for each row, so every row starts with cleared flags, no beeps and no
        // errors.
        Fresh fresh;
        RecordingDevice device;
        Script(device, row.mask, row.ids);
        // Detection has already run by the time the constructor returns, so the checks below need
        // no click.
        TDetectForm dialog(nullptr);

        CHECK(ListRows(dialog.DeviceList) == row.rows);
        CHECK(SupportedMask(DeviceSupported) == row.supportedMask);
        CHECK(TextOfWindow(dialog.StatusMemo) == row.memo);
        CHECK(SelectedRow(dialog) == 0);
        // DetectionCalls(row.queried) builds the log expected when exactly those device indexes
        // are queried.
        CHECK(device.Described() == DetectionCalls(row.queried));
    }
}

TEST_CASE("the product ID starts at 0 in each detection, and Redetect leaves no row selected")
{
    Fresh fresh;
    RecordingDevice device;
    Script(device, 0x01, {{0, 0x4001}});
    TDetectForm dialog(nullptr);
    // The first detection, with device 0 reporting 0x4001, lists the board under its index.
    CHECK(ListRows(dialog.DeviceList).front() == "0: Tarvex");
    // The memo's text must be replaced by the next detection; the prefix check further down shows
    // that this typed text is gone.
    SetText(dialog.StatusMemo, "typed by the person");

    // The board stops answering: the ID of the first detection must not carry over.
    device.productIds.clear();
    // BM_CLICK on Redetect runs the whole detection inside SendMessageW, so the results can be
    // checked straight away.
    SendMessageW(dialog.DetectButton, BM_CLICK, 0, 0);
    // The device is still in the mask but now has no ID, so its row shows 0000. This proves the ID
    // from the first detection was not carried over.
    CHECK(ListRows(dialog.DeviceList) == ExpectedRows({{0, "0000 <not for this sample>"}}));
    CHECK(SupportedMask(DeviceSupported) == 0);
    CHECK(SelectedRow(dialog) == -1);
    // rfind with a start position of 0 matches only at the beginning, so this is a prefix test.
    CHECK(TextOfWindow(dialog.StatusMemo).rfind("No compatible devices found;", 0) == 0);

    // Even with the ID back, a Redetect leaves no row selected, so the Go click that follows has
    // nothing to accept.
    device.productIds = {{0, 0x4001}};
    SendMessageW(dialog.DetectButton, BM_CLICK, 0, 0);
    CHECK(SelectedRow(dialog) == -1);
    SendMessageW(dialog.GoButton, BM_CLICK, 0, 0);
    // Go with no selection is refused with one beep.
    CHECK(fresh.beeps == 1);

    // Three detections ran: the constructor's and two Redetects. Each queries device 0 the same
    // way, so the expected log is DetectionCalls({0}) repeated three times.
    std::vector<std::string> thrice;
    for (int detection = 0; detection < 3; ++detection)
        for (const std::string &call : DetectionCalls({0}))
            thrice.push_back(call);
    CHECK(device.Described() == thrice);
}

TEST_CASE("Go accepts only a supported row")
{
    for (const GoCase &row : GoCases()) {
        CAPTURE(row.name);
        Fresh fresh;
        RecordingDevice device;
        Script(device, row.mask, row.ids);
        TDetectForm dialog(nullptr);
        // This snapshot of the detection calls lets the final check prove that Go itself sent
        // nothing to the device.
        const std::vector<std::string> detection = device.Described();

        bool stayedOpen = false;
        // The first lambda returns the dialog's window once it is visible; the second then drives
        // the dialog from inside ShowModal's loop.
        WhenModalShows([&] { return IsWindowVisible(dialog.hwnd) ? dialog.hwnd : nullptr; }, [&](HWND) {
            // A row of -2 means the case keeps the selection detection made instead of setting
            // one; when accepted, that selection is index 0.
            if (row.row != -2)
                SendMessageW(dialog.DeviceList, LB_SETCURSEL, static_cast<WPARAM>(row.row), 0);
            SendMessageW(dialog.GoButton, BM_CLICK, 0, 0);
            // A run still going is closed.
            stayedOpen = dialog.ModalResult == TDetectForm::mrNone;
            if (stayedOpen)
                PostMessageW(dialog.hwnd, WM_CLOSE, 0, 0);
        });
        const int result = dialog.ShowModal();

        CHECK((result == TDetectForm::mrOK) == row.accepted);
        CHECK(stayedOpen == !row.accepted);
        CHECK(fresh.beeps == (row.accepted ? 0 : 1));
        if (row.accepted)
            CHECK(dialog.SelectedIndex == (row.row == -2 ? 0 : row.row));
        CHECK(device.Described() == detection);
        // The dialog is hidden after ShowModal returns, whether it was accepted or closed.
        CHECK(!IsWindowVisible(dialog.hwnd));
    }
}

TEST_CASE("keys end nothing but Space on a focused Go; the close box ends it without a choice")
{
    struct Case {
        const char *name;
        WPARAM key;
        int focus;  // 0 the list, 1 Go, 2 the memo
        bool accepted;
    };
    // Return and Escape must not close the dialog from any of the three controls; only Space on a
    // focused Go button clicks it.
    const Case cases[] = {
        {"Return in the list", VK_RETURN, 0, false},
        {"Escape in the list", VK_ESCAPE, 0, false},
        {"Escape on a focused Go", VK_ESCAPE, 1, false},
        {"Escape in the memo", VK_ESCAPE, 2, false},
        {"Return in the memo", VK_RETURN, 2, false},
        {"Space on a focused Go", VK_SPACE, 1, true},
    };
    for (const Case &row : cases) {
        CAPTURE(row.name);
        Fresh fresh;
        RecordingDevice device;
        TDetectForm dialog(nullptr);
        const std::vector<std::string> detection = device.Described();

        bool open = false;
        WhenModalShows([&] { return IsWindowVisible(dialog.hwnd) ? dialog.hwnd : nullptr; }, [&](HWND) {
            const HWND targets[] = {dialog.DeviceList, dialog.GoButton, dialog.StatusMemo};
            SetFocus(targets[row.focus]);
            // REQUIRE stops the case if focus did not land, because the key would then go to
            // another control and test nothing.
            REQUIRE(GetFocus() == targets[row.focus]);
            PressKey(row.key);
            // A result still at mrNone after the key means the key ended nothing; the WM_CLOSE
            // posted next lets ShowModal return.
            open = dialog.ModalResult == TDetectForm::mrNone;
            if (open)
                PostMessageW(dialog.hwnd, WM_CLOSE, 0, 0);
        });
        const int result = dialog.ShowModal();
        CHECK((result == TDetectForm::mrOK) == row.accepted);
        CHECK(open == !row.accepted);
        // No key may cause a beep, whether or not it ends the dialog.
        CHECK(fresh.beeps == 0);
        CHECK(device.Described() == detection);
    }

    // After the table: the close box alone, as a posted WM_CLOSE, makes ShowModal return mrCancel.
    Fresh fresh;
    RecordingDevice device;
    TDetectForm dialog(nullptr);
    WhenModalShows([&] { return IsWindowVisible(dialog.hwnd) ? dialog.hwnd : nullptr; },
                   [](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); });
    CHECK(dialog.ShowModal() == TDetectForm::mrCancel);
}

TEST_CASE("Tab and Shift+Tab go round the dialog's controls, through the memo, whose text stays")
{
    Fresh fresh;
    RecordingDevice device;
    TDetectForm dialog(nullptr);
    // The dialog is shown, activated and pumped so that focus goes where activation puts it; Go is
    // expected to have it.
    ShowWindow(dialog.hwnd, SW_SHOW);
    SetActiveWindow(dialog.hwnd);
    Pump();
    CHECK(GetFocus() == dialog.GoButton);
    const std::string status = TextOfWindow(dialog.StatusMemo);

    // The order Tab must follow, ending where it started; the memo must pass focus on rather than
    // take the key as text.
    TabRound({dialog.GoButton, dialog.DetectButton, dialog.DeviceList, dialog.StatusMemo, dialog.GoButton});
    CHECK(TextOfWindow(dialog.StatusMemo) == status);  // no tab typed into the memo
    CheckTabIntoMemoSelectsNothing(dialog.DeviceList, dialog.StatusMemo);
}

TEST_CASE("the focus is back where it was when the dialog is active again")
{
    Fresh fresh;
    RecordingDevice device;
    TDetectForm dialog(nullptr);
    ShowWindow(dialog.hwnd, SW_SHOW);
    // The device list must get focus back after the dialog is deactivated and then activated
    // again.
    CheckFocusKeptAcrossActivation(dialog.hwnd, dialog.DeviceList);
}

TEST_CASE("a detection that fails is reported, and Redetect then lists everything")
{
    // Fresh is not used here because its destructor would fail on the error this test expects.
    DeviceSupported.fill(false);
    CollectedErrors errors;
    RecordingDevice device;
    Script(device, 0x03, {{0, 0x4001}, {1, 0x4002}});
    // Throws on the query for device 1, so the first detection fails after device 0 has been
    // handled.
    device.onCall = [](const DeviceCall &call) {
        if (call.function == "QueryDeviceInfo" && call.device == 1)
            throw std::runtime_error("The board stopped answering.");
    };
    TDetectForm dialog(nullptr);
    // The failure is reported once, with the exception's message, and the constructor still
    // completes.
    CHECK(errors.messages == std::vector<std::string>{"The board stopped answering."});
    // Only device 0, which was queried before the throw, is listed.
    CHECK(ListRows(dialog.DeviceList) == std::vector<std::string>{"0: Tarvex"});

    device.onCall = nullptr;
    SendMessageW(dialog.DetectButton, BM_CLICK, 0, 0);
    CHECK(ListRows(dialog.DeviceList) == ExpectedRows({{0, "Tarvex"}, {1, "Tarvex"}}));
    // Mask 0x03 sets bits 0 and 1: both boards are supported after the Redetect.
    CHECK(SupportedMask(DeviceSupported) == 0x03);
}

TEST_CASE("the dialog opens centred with the drawn client area at its DPI, and its controls follow its size")
{
    Fresh fresh;
    RecordingDevice device;
    TDetectForm dialog(nullptr);
    const UINT dpi = WindowDpi(dialog.hwnd);
    // When TARVEX_TEST_DPI is set, the run must really be at that DPI, so the scaled checks below
    // test the intended scale.
    if (const char *expected = std::getenv("TARVEX_TEST_DPI"))
        REQUIRE(dpi == static_cast<UINT>(std::atoi(expected)));

    RECT client{};
    GetClientRect(dialog.hwnd, &client);
    CHECK(client.right == Scaled(257, dpi));
    CHECK(client.bottom == Scaled(162, dpi));
    CHECK(Describe(PlaceInParent(dialog.GoButton)) == Describe(Expected(DetectLayout::GoButton, dpi)));
    CHECK(Describe(PlaceInParent(dialog.DetectButton)) == Describe(Expected(DetectLayout::DetectButton, dpi)));

    RECT frame{};
    GetWindowRect(dialog.hwnd, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(dialog.hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // Sums of opposite edges are twice the centres, so no halving is needed. A difference of at
    // most 2 allows the centres to be one pixel apart.
    CHECK(std::abs((frame.left + frame.right) - (monitor.rcWork.left + monitor.rcWork.right)) <= 2);
    CHECK(std::abs((frame.top + frame.bottom) - (monitor.rcWork.top + monitor.rcWork.bottom)) <= 2);

    // Each row as drawn, or higher where the font needs it.
    CHECK(SendMessageW(dialog.DeviceList, LB_GETITEMHEIGHT, 0, 0) >= Scaled(13, dpi));

    struct Size {
        int width, height;  // of the client area
    };
    // First the drawn size, then a larger one, a smaller one, and one so small that std::max keeps
    // the computed edges at 0 instead of making them negative.
    for (const Size size : {Size{client.right, client.bottom}, Size{500, 400}, Size{200, 120}, Size{60, 40}}) {
        CAPTURE(size.width);
        CAPTURE(size.height);
        RECT outer{0, 0, size.width, size.height};
        // AdjustWindowRectEx turns the wanted client size into a window size for the dialog's
        // styles. The expectations are then computed from the client size Windows actually gives.
        AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(dialog.hwnd, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(dialog.hwnd, GWL_EXSTYLE)));
        SetWindowPos(dialog.hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        GetClientRect(dialog.hwnd, &client);
        const int w = client.right, h = client.bottom;
        // The memo keeps a fixed scaled height at the bottom, the panel a fixed scaled width on
        // the right, and the list fills the rest. For example, a client 200 wide with a scaled
        // panel width of 89 puts the panel's left edge at 111.
        const int memoTop = std::max(0, h - Scaled(57, dpi));
        const int panelLeft = std::max(0, w - Scaled(89, dpi));
        CHECK(Describe(PlaceInParent(dialog.StatusMemo)) == Describe({0, memoTop, w, h}));
        CHECK(Describe(PlaceInParent(dialog.Panel1)) == Describe({panelLeft, 0, w, memoTop}));
        CHECK(Describe(PlaceInParent(dialog.DeviceList)) == Describe({0, 0, panelLeft, memoTop}));
        // Go's place within its parent does not change with the window's size.
        CHECK(Describe(PlaceInParent(dialog.GoButton)) == Describe(Expected(DetectLayout::GoButton, dpi)));
    }

    wchar_t className[32];
    GetClassNameW(dialog.hwnd, className, 32);
    CHECK(std::wstring(className) == L"TDetectForm");
    CHECK(TextOfWindow(dialog.hwnd) == "Device Selection - Tarvex Sample");
    const auto style = GetWindowLongPtrW(dialog.hwnd, GWL_STYLE);
    // A thick frame and both boxes make the dialog resizable, minimizable and maximizable.
    CHECK((style & WS_THICKFRAME) != 0);
    CHECK((style & WS_MINIMIZEBOX) != 0);
    CHECK((style & WS_MAXIMIZEBOX) != 0);
}
