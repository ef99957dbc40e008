// The Win32 main window driven by message against the recording device:
// start-up with and without a board, its controls and their places at the
// window's DPI, Choose File through the system's dialog, GO, the slider,
// the tab order and closing.
#include "WindowTesting.h"

#include "boardwindow-win32/PlaceBeside.h"
#include "device/KestrixChoice.h"
#include "device/SimulatedBoard.h"
#include "playback/EventPump.h"
#include "tests/support/RecordingDevice.h"
#include "tests/support/WindowCases.h"
#include "ui-shared/WindowLayout.h"
#include "ui-win32/StartUp.h"
#include "ui-win32/Unit1.h"

#include <doctest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

// Two boards, each test with its own files and errors collected.
struct Fixture {
    // Two boards are present, each with an ID. ResetProgramState clears the program's globals, so
    // nothing carries over from an earlier test.
    Fixture()
    {
        device.devicesMask = 0x3;
        device.productIds = {{0, 0x4001}, {1, 0x4002}};
        ResetProgramState();
    }

    // The main window as the program's entry makes it, the selection answered with `row`.
    std::unique_ptr<TForm1> Start(int row = 0)
    {
        // The answer must be set before TForm1 is built, because the constructor runs the device
        // selection.
        AnswerDeviceSelection(row);
        auto form = std::make_unique<TForm1>();
        // The window is shown only when a device was chosen; when the selection is closed, the
        // window stays hidden.
        if (form->DeviceChosen())
            ShowWindow(form->hwnd, SW_SHOW);
        return form;
    }

    void Choose(TForm1 &form, const std::wstring &name)
    {
        // The answer is set before the click because the click opens the dialog inside
        // SendMessageW. An empty name answers it as a cancel.
        AnswerFileDialog(name);
        SendMessageW(form.fopenBTN, BM_CLICK, 0, 0);
    }

    // A pump that dispatches what is waiting and then runs `atLine(n)` after line n.
    [[nodiscard]] std::unique_ptr<ScopedEventPump> PumpWith(std::function<void(int)> atLine)
    {
        // Each pumped line first dispatches waiting messages and then runs the hook with a 1-based
        // line count. A message posted by the hook at line n is therefore dispatched at line n+1.
        return std::make_unique<ScopedEventPump>([this, atLine] {
            Pump();
            atLine(++linesPumped);
        });
    }

    // The pump's callback captures this, so a pump returned by PumpWith must not outlive the
    // fixture.
    RecordingDevice device;
    ScratchFiles files;
    CollectedErrors errors;
    int linesPumped = 0;
};

int Position(const TForm1 &form) { return static_cast<int>(SendMessageW(form.TrackBar1, TBM_GETPOS, 0, 0)); }

// The slider moved as a person moves it: the position, then the report the track bar sends.
void MoveSlider(const TForm1 &form, int position, int code = TB_THUMBPOSITION)
{
    // TBM_SETPOS moves the thumb and redraws it. WM_HSCROLL then carries the code and position in
    // wParam and the bar's handle in lParam, as a track bar reports to its parent.
    SendMessageW(form.TrackBar1, TBM_SETPOS, TRUE, position);
    SendMessageW(form.hwnd, WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(form.TrackBar1));
}

std::string Utf8(const std::wstring &text) { return Utf8Text(text); }

}

TEST_CASE("the program starts with the chosen board, and ends without one when the selection is closed")
{
    {
        Fixture fixture;
        // Answering row 1 makes DeviceIndex 1, and detection has queried both boards.
        auto form = fixture.Start(1);
        CHECK(form->DeviceChosen());
        CHECK(DeviceIndex == 1);
        CHECK(fixture.device.Described() == DetectionCalls({0, 1}));
        CHECK(!ApplicationTerminated());
    }
    {
        Fixture fixture;
        // -1 answers the selection as closed without a choice.
        auto form = fixture.Start(-1);
        CHECK(!form->DeviceChosen());
        CHECK(!IsWindowVisible(form->hwnd));
        CHECK(ApplicationTerminated());
        CHECK_MESSAGE(EventLoopEnds(), "the event loop did not end after the selection was closed");
        // Detection was all that reached the board, before and while the loop ran.
        CHECK(fixture.device.Described() == DetectionCalls({0, 1}));
        CHECK(fixture.errors.messages.empty());
    }
}

TEST_CASE("the simulated board's window opens inside the work area, beside the main window")
{
    ResetProgramState();
    CollectedErrors errors;
    // The simulated board is the backend for this test, its time fixed at 0.
    SimulatedBoard board([] { return int64_t{0}; });
    const ScopedKestrixBackend inPlace(board);
    AnswerDeviceSelection(0);
    // StartProgram creates both the main window and the board's window.
    const ProgramWindows windows = StartProgram();
    REQUIRE(windows.boardWindow);
    REQUIRE(windows.mainWindow->DeviceChosen());
    RECT placed{}, main{};
    GetWindowRect(windows.boardWindow->Handle(), &placed);
    GetWindowRect(windows.mainWindow->hwnd, &main);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(windows.mainWindow->hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT &work = monitor.rcWork;
    CAPTURE(Describe(placed));
    CAPTURE(Describe(main));
    CAPTURE(Describe(work));
    // All four edges must lie within the monitor's work area.
    CHECK(placed.left >= work.left);
    CHECK(placed.top >= work.top);
    CHECK(placed.right <= work.right);
    CHECK(placed.bottom <= work.bottom);
    // Where the main window stands now, however Windows cut it to the screen.
    const UINT dpi = windows.boardWindow->Dpi();
    // The expected position is computed by PlaceBeside from the main window's rectangle as it is
    // now, with a gap of 8 scaled to the board window's DPI.
    const POINT beside =
        PlaceBeside(SIZE{placed.right - placed.left, placed.bottom - placed.top}, main, work, Scaled(8, dpi));
    CHECK(placed.left == beside.x);
    CHECK(placed.top == beside.y);
    CHECK(errors.messages.empty());
}

TEST_CASE("the main window shows its controls as drawn, at its DPI, in the message font")
{
    Fixture fixture;
    auto form = fixture.Start();
    const UINT dpi = WindowDpi(form->hwnd);
    if (const char *expected = std::getenv("TARVEX_TEST_DPI"))
        REQUIRE(dpi == static_cast<UINT>(std::atoi(expected)));

    CHECK(TextOfWindow(form->hwnd) == "Form1");
    wchar_t className[32];
    GetClassNameW(form->hwnd, className, 32);
    CHECK(std::wstring(className) == L"TForm1");
    RECT client{}, frame{};
    GetClientRect(form->hwnd, &client);
    GetWindowRect(form->hwnd, &frame);
    CHECK(client.right == Scaled(545, dpi));
    // Windows keeps a window within the height of the screen: the null
    // display's 768 lines cut the window short at 144 DPI.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(form->hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // Frame height minus client height gives the height of the title bar and borders.
    const int frameHeight = (frame.bottom - frame.top) - client.bottom;
    if (Scaled(521, dpi) + frameHeight <= monitor.rcMonitor.bottom - monitor.rcMonitor.top)
        CHECK(client.bottom == Scaled(521, dpi));
    else
        CHECK(frame.bottom - frame.top >= monitor.rcMonitor.bottom - monitor.rcMonitor.top);
    // The window's top-left corner is its designed position, scaled to the window's DPI.
    CHECK(frame.left == Scaled(307, dpi));
    CHECK(frame.top == Scaled(78, dpi));

    const std::pair<HWND, Place> places[] = {
        {form->TrackBar1, MainLayout::TrackBar1}, {form->Label1, MainLayout::Label1},
        {form->rateLBL, MainLayout::rateLBL},     {form->fopenBTN, MainLayout::fopenBTN},
        {form->goBTN, MainLayout::goBTN},         {form->BlurbMemo, MainLayout::BlurbMemo},
    };
    for (const auto &[control, place] : places)
        CHECK(Describe(PlaceInParent(control)) == Describe(Expected(place, dpi)));

    // The slider ranges from 1 to 125, starts at 10 and moves 10 per page.
    CHECK(SendMessageW(form->TrackBar1, TBM_GETRANGEMIN, 0, 0) == 1);
    CHECK(SendMessageW(form->TrackBar1, TBM_GETRANGEMAX, 0, 0) == 125);
    CHECK(Position(*form) == 10);
    CHECK(SendMessageW(form->TrackBar1, TBM_GETPAGESIZE, 0, 0) == 10);
    // Ticks every 10 positions: 11 to 121 between the ends, which have theirs.
    CHECK(SendMessageW(form->TrackBar1, TBM_GETNUMTICS, 0, 0) == 14);
    // Tick index 0 is the first tick between the ends, at 11.
    CHECK(SendMessageW(form->TrackBar1, TBM_GETTIC, 0, 0) == 11);
    // Neither flag is set, so the bar is horizontal with its ticks in the default place.
    CHECK((GetWindowLongPtrW(form->TrackBar1, GWL_STYLE) & (TBS_VERT | TBS_TOP)) == 0);

    CHECK(TextOfWindow(form->Label1) == "Clock Rate:");
    CHECK((GetWindowLongPtrW(form->Label1, GWL_STYLE) & SS_TYPEMASK) == SS_RIGHT);
    CHECK(TextOfWindow(form->rateLBL) == "10 KHz");
    CHECK(TextOfWindow(form->fopenBTN) == "Choose File");
    CHECK(TextOfWindow(form->goBTN) == "GO");
    CHECK(!IsWindowEnabled(form->goBTN));
    CHECK(EditLines(form->BlurbMemo) == ExpectedInstructions);
    const auto memoStyle = GetWindowLongPtrW(form->BlurbMemo, GWL_STYLE);
    // The mask compares equal to 0 only if none of these styles is set: the memo has no scroll
    // bars, does not scroll sideways and can be edited.
    CHECK((memoStyle & (WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL | ES_READONLY)) == 0);

    // The message font at the window's DPI, never the System font.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // SystemParametersInfoForDpi supplies the message font at this DPI, against which each
    // control's face name and height are compared.
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    for (const auto &[control, place] : places) {
        if (control == form->TrackBar1)
            continue;  // it draws no text
        const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        REQUIRE(font);
        LOGFONTW used{};
        GetObjectW(font, sizeof used, &used);
        CHECK(std::wstring(used.lfFaceName) == std::wstring(metrics.lfMessageFont.lfFaceName));
        CHECK(used.lfHeight == metrics.lfMessageFont.lfHeight);
    }

    // Showing the window reports no slider change, so nothing went to the board.
    CHECK(fixture.device.CallsTo("GenericVendorWrite").empty());

    // A resize leaves every control where it was.
    SetWindowPos(form->hwnd, nullptr, 0, 0, Scaled(800, dpi), Scaled(700, dpi), SWP_NOMOVE | SWP_NOZORDER);
    // After a resize to 800 by 700 scaled, GO is still at its designed place.
    CHECK(Describe(PlaceInParent(form->goBTN)) == Describe(Expected(MainLayout::goBTN, dpi)));
}

TEST_CASE("Tab and Shift+Tab go round the main window's controls, passing over a disabled GO; the memo's text stays")
{
    // The case runs with GO disabled and enabled; a disabled GO must drop out of the tab order.
    for (const bool goEnabled : {false, true}) {
        CAPTURE(goEnabled);
        Fixture fixture;
        auto form = fixture.Start();
        EnableWindow(form->goBTN, goEnabled);
        SetActiveWindow(form->hwnd);
        SetFocus(form->TrackBar1);
        // The expected order starts and ends at the slider.
        std::vector<HWND> order{form->TrackBar1, form->fopenBTN};
        if (goEnabled)
            order.push_back(form->goBTN);
        order.push_back(form->BlurbMemo);
        order.push_back(form->TrackBar1);
        TabRound(order);
        CHECK(EditLines(form->BlurbMemo) == ExpectedInstructions);  // neither key typed into the memo
        // The memo is entered from GO when GO is enabled, and from Choose File otherwise.
        CheckTabIntoMemoSelectsNothing(goEnabled ? form->goBTN : form->fopenBTN, form->BlurbMemo);
    }
}

TEST_CASE("the focus is back where it was when the main window is active again")
{
    Fixture fixture;
    auto form = fixture.Start();
    EnableWindow(form->goBTN, TRUE);
    // GO is enabled so that it can hold the focus this check follows.
    CheckFocusKeptAcrossActivation(form->hwnd, form->goBTN);
}

TEST_CASE("Choose File takes an existing file or a typed name that does not exist; a cancel changes nothing")
{
    struct Case {
        const char *name;
        bool exists, cancel, goEnabled;
    };
    for (const Case row : {Case{"an existing file", true, false, true},
                           Case{"a typed name that does not exist", false, false, true},
                           Case{"cancelled before any choice", true, true, false}}) {
        CAPTURE(row.name);
        Fixture fixture;
        auto form = fixture.Start();
        const std::wstring path =
            row.exists ? fixture.files.Write(L"wave.txt", "1,2,3,4,5,6,7,8\n") : fixture.files.Path(L"nowhere.txt");
        fixture.Choose(*form, row.cancel ? std::wstring() : path);
        // Any non-empty choice enables GO, even a name that does not exist yet; the missing-file
        // test shows the error comes only at GO.
        CHECK(IsWindowEnabled(form->goBTN) == row.goEnabled);
        // DataFileName keeps the choice as UTF-8, and stays empty after a cancel.
        CHECK(DataFileName == (row.cancel ? std::string() : Utf8(path)));
        CHECK(fixture.errors.messages.empty());
    }
}

TEST_CASE("the file dialog starts in the current directory, then with the previous choice")
{
    Fixture fixture;
    auto form = fixture.Start();
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);

    FileDialogView seen;
    // An empty answer cancels the dialog, while seen records the folder and name the dialog opened
    // with.
    AnswerFileDialog(L"", &seen);
    SendMessageW(form->fopenBTN, BM_CLICK, 0, 0);
    CHECK(Utf8(seen.folder) == Utf8(current));
    CHECK(seen.name.empty());

    const std::wstring path = fixture.files.Write(L"first.txt", "1\n");
    fixture.Choose(*form, path);
    AnswerFileDialog(L"", &seen);
    SendMessageW(form->fopenBTN, BM_CLICK, 0, 0);
    // The second opening starts in the previous file's folder, with that file's name filled in.
    CHECK(Utf8(seen.folder) == Utf8(fixture.files.Folder()));
    CHECK(Utf8(seen.name).find("first.txt") != std::string::npos);
    CHECK(DataFileName == Utf8(path));  // the cancel kept the choice

    // The dialog left the process's current directory where it was.
    wchar_t after[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, after);
    // Both directories are compared as whole strings.
    CHECK(std::wstring(after) == std::wstring(current));
}

TEST_CASE("a missing file shows an error naming it, and a file of the same name then plays")
{
    Fixture fixture;
    auto form = fixture.Start();
    const std::wstring name = L"Welle \u00e4\u00f6 \u6ce2\u5f62.txt";  // Welle äö 波形.txt
    fixture.Choose(*form, fixture.files.Path(name));
    // Clearing the log leaves only the calls GO makes.
    fixture.device.Clear();

    SendMessageW(form->goBTN, BM_CLICK, 0, 0);
    REQUIRE(fixture.errors.messages.size() == 1);
    // These bytes are the UTF-8 form of the same name, because errors are collected as UTF-8.
    CHECK(fixture.errors.messages.front().find("Welle \xc3\xa4\xc3\xb6 \xe6\xb3\xa2\xe5\xbd\xa2.txt") != std::string::npos);
    CHECK(fixture.device.calls.empty());  // nothing reached the board

    fixture.files.Write(name, "1,2,3,4\n");
    // Stop after the first line played.
    const auto pump = fixture.PumpWith([](int line) { if (line == 1) StopRequested = true; });
    SendMessageW(form->goBTN, BM_CLICK, 0, 0);
    CHECK(fixture.errors.messages.size() == 1);
    // The open is at 10000 Hz, matching the slider's starting 10 KHz.
    CHECK(fixture.device.Described() == std::vector<std::string>{"DACOutputOpen(0, 10000)", "DACOutputSetCount(0, 8)",
                                                                  "DACOutputSetCount(0, 8)", "DACOutputFrame(0, 0, [])"});
    // GO is enabled again once playback returns.
    CHECK(IsWindowEnabled(form->goBTN));
}

TEST_CASE("GO plays the chosen file")
{
    // PlayedFileCase supplies the row to choose, the file's content, the line to stop after and
    // the device calls expected.
    const PlayedFileCase played;
    Fixture fixture;
    auto form = fixture.Start(played.chosenRow);
    fixture.Choose(*form, fixture.files.Write(L"two.txt", played.content));
    fixture.device.Clear();

    const int stopAfter = played.linesBeforeStop;
    const auto pump = fixture.PumpWith([stopAfter](int line) { if (line == stopAfter) StopRequested = true; });
    SendMessageW(form->goBTN, BM_CLICK, 0, 0);
    CHECK(fixture.device.Described() == played.calls);
    CHECK(IsWindowEnabled(form->goBTN));
}

TEST_CASE("every report of the slider sends its divisor, during playback too, without disturbing the batch")
{
    Fixture fixture;
    auto form = fixture.Start();
    fixture.device.Clear();
    MoveSlider(*form, 25);
    MoveSlider(*form, 25, TB_ENDTRACK);  // the end of a drag reports the same position again
    // TB_PAGEDOWN reports the move to 125.
    MoveSlider(*form, 125, TB_PAGEDOWN);
    // Every report sends a write, even the repeat at 25. The value differs by position: 480 at 25
    // and 96 at 125.
    CHECK(fixture.device.Described() == std::vector<std::string>{"GenericVendorWrite(0, 178, 0, 480, 0)",
                                                                  "GenericVendorWrite(0, 178, 0, 480, 0)",
                                                                  "GenericVendorWrite(0, 178, 0, 96, 0)"});
    CHECK(TextOfWindow(form->rateLBL) == "125KHz");

    const SliderDuringPlaybackCase change;
    // The slider goes back to 10 before playback, so the open is at 10000 Hz.
    MoveSlider(*form, 10);
    std::string lines;
    // Each line starts with its own index, so the value at a line's first slot identifies that
    // line.
    for (int line = 0; line < change.lines; ++line)
        lines += std::to_string(line) + ",1,2,3,4,5,6,7\n";
    fixture.Choose(*form, fixture.files.Write(L"long.txt", lines));
    fixture.device.Clear();
    TForm1 *window = form.get();
    const auto pump = fixture.PumpWith([window, change](int line) {
        if (line == change.changeAtLine)
            MoveSlider(*window, change.position);
        if (line == change.lines)
            StopRequested = true;
    });
    SendMessageW(form->goBTN, BM_CLICK, 0, 0);

    const std::vector<std::string> calls = fixture.device.Described();
    // Of the five calls, the open is first and the slider's write is third; the write sits between
    // the playback's calls without breaking the batch.
    REQUIRE(calls.size() == 5);
    CHECK(calls.at(0) == "DACOutputOpen(0, 10000)");
    CHECK(calls.at(2) == change.vendorWrite);
    const std::vector<DeviceCall> frames = fixture.device.CallsTo("DACOutputFrame");
    REQUIRE(frames.size() == 1);
    // One frame holds every line: its first argument is the line count. Each line has 8 values, so
    // the last line's first value is at 8*(lines-1); with 3 lines, index 16 holds 2.
    CHECK(frames.front().args.front() == change.lines);
    CHECK(frames.front().values.at(8 * (change.lines - 1)) == change.lines - 1);
    CHECK(TextOfWindow(form->rateLBL) == change.label);
}

TEST_CASE("GO during playback plays the file again inside it, at the slider's rate of that moment")
{
    Fixture fixture;
    auto form = fixture.Start();
    fixture.Choose(*form, fixture.files.Write(L"one.txt", "7,7,7,7\n"));
    fixture.device.Clear();
    TForm1 *window = form.get();
    const auto pump = fixture.PumpWith([window](int line) {
        if (line == 2) {
            MoveSlider(*window, 20);
            SendMessageW(window->goBTN, BM_CLICK, 0, 0);  // a second playback runs in here
        }
        if (line == 4)
            StopRequested = true;
    });
    SendMessageW(form->goBTN, BM_CLICK, 0, 0);
    const std::vector<DeviceCall> opens = fixture.device.CallsTo("DACOutputOpen");
    REQUIRE(opens.size() == 2);
    CHECK(opens.at(0).clockHz == 10000.0);
    // The nested playback opens at the rate the slider had when GO was clicked.
    CHECK(opens.at(1).clockHz == 20000.0);
    CHECK(fixture.linesPumped == 4);
}

TEST_CASE("closing the window during playback finishes the line, shows the exit line, then ends")
{
    Fixture fixture;
    auto form = fixture.Start();
    fixture.Choose(*form, fixture.files.Write(L"one.txt", "1,2,3,4,5,6,7,8\n"));
    TForm1 *window = form.get();
    bool lineAfterClose = false;
    const auto pump = fixture.PumpWith([window, &lineAfterClose](int line) {
        if (line == 3)
            PostMessageW(window->hwnd, WM_CLOSE, 0, 0);
        lineAfterClose = lineAfterClose || line > 4;
    });
    // The click is posted rather than sent, so it runs from the event loop that EventLoopEnds
    // drives.
    PostMessageW(form->goBTN, BM_CLICK, 0, 0);
    CHECK_MESSAGE(EventLoopEnds(), "the program did not end after the playback returned");
    CHECK(!lineAfterClose);
    CHECK(StopRequested);
    const std::vector<std::string> lines = EditLines(form->BlurbMemo);
    REQUIRE(lines.size() == 13);
    // The exit line is the memo's last line.
    CHECK(lines.back() == ExpectedExitLine);
    CHECK(IsWindowVisible(form->hwnd));  // on screen until the end
}

TEST_CASE("closing the window while nothing plays ends the program at once")
{
    Fixture fixture;
    auto form = fixture.Start();
    PostMessageW(form->hwnd, WM_CLOSE, 0, 0);
    CHECK_MESSAGE(EventLoopEnds(), "the program did not end after the close");
    const std::vector<std::string> lines = EditLines(form->BlurbMemo);
    // The exit line appears exactly once.
    CHECK(std::count(lines.begin(), lines.end(), ExpectedExitLine) == 1);
    // Nothing was opened on the board.
    CHECK(fixture.device.CallsTo("DACOutputOpen").empty());
}

TEST_CASE("a handler that fails shows its error, and the window goes on working")
{
    Fixture fixture;
    auto form = fixture.Start();
    fixture.device.onCall = [](const DeviceCall &call) {
        if (call.function == "GenericVendorWrite")
            throw std::runtime_error("The board went away.");
    };
    // The write throws, the error is reported with its message, and the label keeps its old text.
    MoveSlider(*form, 30);
    CHECK(fixture.errors.messages == std::vector<std::string>{"The board went away."});
    CHECK(TextOfWindow(form->rateLBL) == "10 KHz");
    fixture.device.onCall = nullptr;
    fixture.errors.messages.clear();
    MoveSlider(*form, 30);
    // Once the hook is removed, the same move succeeds and updates the label.
    CHECK(TextOfWindow(form->rateLBL) == "30KHz");
}

TEST_CASE("with no reporter put in its place, a failing handler's message goes into an error box")
{
    struct Box {
        HWND owner;
        std::wstring text, caption;
        UINT style;
    };
    // The vector is static so that the captureless lambda can push into it; it is cleared so each
    // run starts empty.
    static std::vector<Box> shown;
    shown.clear();
    // Records each box the program asks for and answers it with IDOK.
    const ScopedMessageBoxCall box([](HWND owner, const wchar_t *text, const wchar_t *caption, UINT style) {
        shown.push_back({owner, text, caption, style});
        return IDOK;
    });
    // An edit control created as a visible top-level window serves as the owner.
    const HWND owner = CreateWindowExW(0, WC_EDITW, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 100,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    REQUIRE(owner);
    SetActiveWindow(owner);
    // RunHandler catches the exception and shows its message in a box owned by the given window.
    RunHandler(owner, [] { throw std::runtime_error("Die Karte ist weg: ä."); });
    REQUIRE(shown.size() == 1);
    CHECK(shown[0].owner == owner);
    CHECK(Utf8(shown[0].text) == "Die Karte ist weg: ä.");
    CHECK(Utf8(shown[0].caption) == WindowTexts::ErrorCaption);
    CHECK(shown[0].style == (MB_OK | MB_ICONERROR));
    DestroyWindow(owner);
}

TEST_CASE("the program's file carries its manifest, its icon and the project's version")
{
    const std::wstring program = WideText(TARVEX_PLAYER_FROM_TEST);
    // Loaded only as data and as an image resource, so none of the program's code runs.
    HMODULE file = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    REQUIRE_MESSAGE(file, "cannot read ", TARVEX_PLAYER_FROM_TEST);
    HRSRC manifest = FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    REQUIRE(manifest);
    const std::string text(static_cast<const char *>(LockResource(LoadResource(file, manifest))),
                           SizeofResource(file, manifest));
    // The manifest must ask for common controls 6, run as the invoker, be per-monitor DPI aware
    // (version 2) and accept long paths.
    for (const char *part : {"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "level=\"asInvoker\"",
                             "PerMonitorV2", "<longPathAware", ">true</longPathAware>"})
        CHECK_MESSAGE(text.find(part) != std::string::npos, part);
    CHECK(FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)));  // RT_GROUP_ICON
    FreeLibrary(file);

    DWORD ignored = 0;
    // The size query comes first; a size of 0 means there is no version resource, which the
    // REQUIRE rejects.
    std::vector<char> version(GetFileVersionInfoSizeW(program.c_str(), &ignored));
    REQUIRE(!version.empty());
    REQUIRE(GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
    wchar_t *productVersion = nullptr;
    UINT length = 0;
    REQUIRE(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                           reinterpret_cast<void **>(&productVersion), &length));
    CHECK(Utf8Text(productVersion) == TARVEX_PROJECT_VERSION);
}

TEST_CASE("moved to a monitor of another DPI, the windows place everything again in that DPI's font")
{
    Fixture fixture;
    auto form = fixture.Start();
    // The target is whichever of 96 and 144 the window is not at now.
    const UINT dpi = WindowDpi(form->hwnd) == 144 ? 96 : 144;  // the other of the two
    RECT suggested{100, 50, 100 + Scaled(560, dpi), 50 + Scaled(400, dpi)};  // within the null display
    // WM_DPICHANGED carries the new DPI in both halves of wParam and the suggested rectangle in
    // lParam.
    SendMessageW(form->hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));

    RECT frame{};
    GetWindowRect(form->hwnd, &frame);
    CHECK(Describe(frame) == Describe(suggested));  // the place Windows suggested
    for (const auto &[control, place] : {std::pair{form->TrackBar1, MainLayout::TrackBar1},
                                         std::pair{form->goBTN, MainLayout::goBTN},
                                         std::pair{form->BlurbMemo, MainLayout::BlurbMemo}})
        CHECK(Describe(PlaceInParent(control)) == Describe(Expected(place, dpi)));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // GO's font height must match the message font at the new DPI.
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    LOGFONTW used{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form->goBTN, WM_GETFONT, 0, 0)), sizeof used, &used);
    CHECK(used.lfHeight == metrics.lfMessageFont.lfHeight);
}
