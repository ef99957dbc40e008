// The simulated board's own display on Windows, the way a bench instrument
// has one: a scope of the eight DAC outputs and the board's clock, queue and
// counters, polled about 30 times a second. It sits beside the program's
// windows and never takes the focus from them (it does not activate, when
// shown or clicked); closing it only hides it. Everything is drawn with GDI
// into an off-screen bitmap that is copied to the screen in one go, at the
// window's DPI. What it says and computes comes from boardwindow-shared/.
#pragma once

#include "OffscreenBitmap.h"
#include "boardwindow-shared/BoardTexts.h"
#include "boardwindow-shared/BoardRefresh.h"
#include "boardwindow-shared/ScopeTrace.h"
#include "windowbase-win32/Dpi.h"

#include <array>
#include <cstdint>
#include <string>

#include <windows.h>

class SimulatedBoard;
struct KestrixChoice;
struct SimulatedBoardState;

class SimulatedBoardWindow {
public:
    static constexpr const wchar_t *ClassName = L"TSimulatedBoardWindow";

    // `board` must outlive the window. Why it answers (`choice`) goes into
    // the title in a few words, and in full into the sentence under the banner.
    SimulatedBoardWindow(SimulatedBoard &board, const KestrixChoice &choice);
    ~SimulatedBoardWindow();
    SimulatedBoardWindow(const SimulatedBoardWindow &) = delete;
    SimulatedBoardWindow &operator=(const SimulatedBoardWindow &) = delete;

    HWND Handle() const { return window_; }

    // Shows the window without activating it; its timer then refreshes it.
    void Show();

    // Moves it beside `other` (a place on the screen, such as the main
    // window's), inside the work area of the monitor that place is on.
    void PlaceBeside(const RECT &other);

    // Brings the board up to now and shows it as it is. The timer calls it
    // while the window is shown, so a queue drains visibly once the program
    // stops sending.
    void Refresh();
    bool Refreshing() const { return timerRunning_; }

    // What the window shows: the live labels as last drawn, the sentence
    // under the banner; the scope's
    // place in the client area; the plot and the traces in the scope's
    // coordinates; a pixel of the picture, as 0xRRGGBB, in the client area's.
    const BoardTexts &Texts() const { return texts_; }
    const std::string &InUse() const { return inUse_; }
    // What is written across the scope: nothing once there are frames to draw.
    std::string ScopeNote() const;
    RECT ScopeRect() const { return scope_; }
    PlotArea Plot() const;
    const std::array<Trace, DacCount> &Traces() const { return traces_; }
    Rgb PixelAt(int x, int y) const;
    // The queue's bar and how much of it is filled, in pixels.
    RECT QueueBarRect() const { return queueBar_; }
    int QueueBarFilled() const { return queueBarFilled_; }
    UINT Dpi() const { return dpi_; }

private:
    struct Label {
        RECT place{};
        Rgb colour = 0;
    };

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();
    void OnShowWindow(bool shown);
    void OnTimer();
    void ShowRefreshed(const SimulatedBoardState &state, bool framesChanged);
    void OnDpiChanged(UINT dpi, const RECT &suggested);

    void Build();
    int Scaled(int pixelsAt96) const;
    void MakeFonts();
    void LayOut();
    void SizeWindow(int left, int top);
    void PaintBackground();
    void ComposePicture();
    void DrawLabel(HDC dc, const Label &label, const std::string &text) const;

    SimulatedBoard &board_;
    BoardRefresh refresh_;
    std::string inUse_;  // the sentence under the banner
    HWND window_ = nullptr;
    UINT dpi_ = 96;
    bool timerRunning_ = false;

    BoardTexts texts_;
    std::vector<TracedFrame> frames_;
    std::array<Trace, DacCount> traces_;
    std::size_t queuedValues_ = 0;

    MessageFont font_;
    HFONT boldFont_ = nullptr;
    SIZE client_{};
    RECT banner_{}, whyText_{}, scope_{}, queueBar_{};
    std::array<Label, DacCount> dacs_{};
    Label span_, clock_, output_, valuesPerFrame_, queue_, framesPlayed_, underruns_;
    int queueBarFilled_ = 0;

    OffscreenBitmap background_;  // what changes only with the size: text, grid, axis
    OffscreenBitmap picture_;     // the background with the live labels and the traces
    std::string backgroundNote_;  // what the background says across the scope; empty once frames show
};
