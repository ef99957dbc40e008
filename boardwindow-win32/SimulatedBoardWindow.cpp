/*
 * Runs a tool window showing the simulated board: a banner, why it is in use, the scope and the
 * status labels. The constructor registers the class and creates the window hidden. Build then
 * measures the text, lays out every rectangle and sizes the window. LayOut makes two offscreen
 * bitmaps: background holds the static parts, and ComposePicture copies it into picture, then adds
 * the traces and the live labels. While the window is shown, its timer polls refresh_, which calls
 * ShowRefreshed with new state. WM_PAINT only copies picture to the screen and reports how long
 * that took.
 */
#include "SimulatedBoardWindow.h"

#include "PlaceBeside.h"

#include "device/SimulatedBoard.h"
#include "text/Utf16.h"
#include "windowbase-win32/Dpi.h"
#include "windowbase-win32/ErrorBox.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// HandleMessage checks this id. WM_TIMER with any other id is answered without a refresh.
constexpr UINT_PTR RefreshTimer = 1;
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
// A tool window, as the Qt one is: beside the program's, not in the task
// bar, and never activated, whether shown or clicked.
constexpr DWORD ExtendedStyle = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;

// The layout, in pixels at 96 DPI.
constexpr int Margin = 11;
constexpr int Spacing = 6;
constexpr int ColumnGap = 12;
constexpr int ScopeWidth = 640;
constexpr int ScopeHeight = 300;
constexpr int BarInset = 3;
constexpr int ScreenEdgeGap = 16;  // room for the frame at the screen's right edge
constexpr int ScreenTopOffset = 78;
constexpr int WindowGap = 8;  // between it and the window it stands beside
// The sentence under the banner wraps at words, and a word wider than the
// window (a library's long path) wraps too rather than being cut off.
constexpr UINT InUseFormat = DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL;

// Rgb keeps red in its high byte while COLORREF keeps it in its low byte, so the three channels
// are split out and put back together.
COLORREF Colour(Rgb rgb)
{
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

int TextWidth(HDC dc, const std::string &text)
{
    const std::wstring wide = WideText(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx;
}

int WidestOf(HDC dc, const std::vector<std::string> &texts)
{
    int widest = 0;
    for (const std::string &text : texts)
        widest = std::max(widest, TextWidth(dc, text));
    return widest;
}

void Fill(HDC dc, const RECT &rect, Rgb rgb)
{
    SetDCBrushColor(dc, Colour(rgb));
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void DrawUtf8Text(HDC dc, const std::string &text, RECT rect, UINT format)
{
    const std::wstring wide = WideText(text);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &rect, format | DT_NOPREFIX);
}

void RegisterWindowClass(WNDPROC procedure)
{
    // A function-local static registers the class only once. If registration throws, the static
    // stays uninitialised, and the next call tries again.
    static const bool registered = [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = SimulatedBoardWindow::ClassName;
        if (!RegisterClassExW(&windowClass))
            throw std::runtime_error("The simulated board's window could not be made.");
        return true;
    }();
    (void)registered;
}

// A memory DC to measure text in, with a font selected.
class MeasuringDc {
public:
    // previous_ is the DC's original font. The destructor puts it back before deleting the DC. Use
    // switches fonts without changing previous_.
    explicit MeasuringDc(HFONT font) : dc_(CreateCompatibleDC(nullptr)), previous_(SelectObject(dc_, font)) {}
    ~MeasuringDc()
    {
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    MeasuringDc(const MeasuringDc &) = delete;
    MeasuringDc &operator=(const MeasuringDc &) = delete;
    HDC Dc() const { return dc_; }
    void Use(HFONT font) const { SelectObject(dc_, font); }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

int LineHeight(HDC dc)
{
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // The distance from one line to the next: the character height plus the font's recommended
    // leading.
    return metrics.tmHeight + metrics.tmExternalLeading;
}

}  // namespace

SimulatedBoardWindow::SimulatedBoardWindow(SimulatedBoard &board, const KestrixChoice &choice)
    : board_(board),
      refresh_(board,
               [this](const SimulatedBoardState &state, bool framesChanged) { ShowRefreshed(state, framesChanged); }),
      inUse_(InUseText(choice))
{
    RegisterWindowClass(&WindowProcedure);
    const std::wstring title = WideText(BoardWindowTitle(choice));
    // Made hidden and unowned: it never blocks the program's windows or
    // keeps the program running once they are gone.
    const HWND made = CreateWindowExW(ExtendedStyle, ClassName, title.c_str(), Style, 0, 0, 0, 0, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), this);
    // The window procedure knew the handle from the start; a window whose
    // creation failed after that has none.
    window_ = made;
    if (!window_)
        throw std::runtime_error("The simulated board's window could not be made.");
    // A window whose object is not made must not outlive it.
    try {
        Build();
    } catch (...) {
        // The user data is cleared first, so messages sent during DestroyWindow do not reach the
        // half-built object. The destructor does not run when the constructor throws, so this
        // block is the only cleanup.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        DeleteObject(boldFont_);
        throw;
    }
}

void SimulatedBoardWindow::Build()
{
    // The DPI comes first because MakeFonts and every Scaled value depend on it. LayOut needs both
    // the fonts and texts_ to measure.
    dpi_ = WindowDpi(window_);
    MakeFonts();
    texts_ = DescribeBoard(board_.State());
    LayOut();

    // Top right of the screen's work area, clear of the program's windows,
    // which open towards its top left.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = OuterSize(client_.cx, client_.cy, Style, ExtendedStyle, dpi_).cx;
    // The max with the work area's left edge keeps a window wider than the screen starting on it.
    SizeWindow(std::max<int>(work.left, work.right - width - Scaled(ScreenEdgeGap)), work.top + Scaled(ScreenTopOffset));
    // The picture is composed before the window is first shown, so the first paint has something
    // to copy.
    ComposePicture();
}

SimulatedBoardWindow::~SimulatedBoardWindow()
{
    if (window_) {
        // The timer is stopped and the user data cleared before DestroyWindow, so no later message
        // reaches the object being destroyed.
        KillTimer(window_, RefreshTimer);
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    DeleteObject(boldFont_);
}

void SimulatedBoardWindow::Show()
{
    ShowWindow(window_, SW_SHOWNOACTIVATE);
}

void SimulatedBoardWindow::PlaceBeside(const RECT &other)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // MONITOR_DEFAULTTOPRIMARY returns a monitor even when `other` is on no screen, so a work area
    // is still looked up.
    GetMonitorInfoW(MonitorFromRect(&other, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT outer{};
    // The size comes from the current outer rectangle, and SWP_NOSIZE keeps it, so placing the
    // window only moves it.
    GetWindowRect(window_, &outer);
    const POINT at = ::PlaceBeside(SIZE{outer.right - outer.left, outer.bottom - outer.top}, other, monitor.rcWork,
                                   Scaled(WindowGap));
    SetWindowPos(window_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Every message's handling runs inside the program's error box helper, so
// no exception crosses the window procedure.
LRESULT CALLBACK SimulatedBoardWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE arrives during CreateWindowExW, and lpCreateParams carries the `this` passed to
    // it. Storing that pointer in GWLP_USERDATA lets every later message find the object.
    if (message == WM_NCCREATE) {
        auto *self = static_cast<SimulatedBoardWindow *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto *self = reinterpret_cast<SimulatedBoardWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages sent before WM_NCCREATE, and any sent after teardown clears the user data, get
    // default handling.
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = 0;
    RunHandler(window, [&] { result = self->HandleMessage(message, wParam, lParam); });
    return result;
}

LRESULT SimulatedBoardWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEACTIVATE:
        // Together with WS_EX_NOACTIVATE, this keeps a click from activating the window, so the
        // program's own window stays active.
        return MA_NOACTIVATE;
    case WM_CLOSE:
        // Closing only hides it; it goes when the program ends.
        ShowWindow(window_, SW_HIDE);
        return 0;
    case WM_SHOWWINDOW:
        OnShowWindow(wParam != FALSE);
        // After the timer is started or stopped, the message still goes on to DefWindowProcW.
        break;
    case WM_TIMER:
        if (wParam == RefreshTimer)
            OnTimer();
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the picture covers every pixel
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_DPICHANGED:
        // The high word of wParam is the new DPI, and lParam points at the rectangle the system
        // suggests.
        OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT *>(lParam));
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// Hidden, the window costs nothing at all.
void SimulatedBoardWindow::OnShowWindow(bool shown)
{
    // The window refreshes as soon as it is shown, so it does not display old state while it waits
    // for the first tick.
    if (shown) {
        Refresh();
        SetTimer(window_, RefreshTimer, RefreshBudget::IntervalMs, nullptr);
    } else {
        KillTimer(window_, RefreshTimer);
    }
    timerRunning_ = shown;
}

void SimulatedBoardWindow::OnTimer()
{
    // A tick only asks refresh_; whether anything is redrawn is for refresh_ to decide.
    refresh_.IfDue();
}

void SimulatedBoardWindow::Refresh()
{
    refresh_.Run();
}

void SimulatedBoardWindow::ShowRefreshed(const SimulatedBoardState &state, bool framesChanged)
{
    texts_ = DescribeBoard(state);
    queuedValues_ = state.queuedValues;
    // The frames are fetched and the traces rebuilt only when the frames changed. The texts and
    // the queued count are taken on every refresh.
    if (framesChanged) {
        frames_ = board_.RecentFrames();
        traces_ = BuildTraces(frames_, Plot());
    }
    ComposePicture();
    // The window is invalidated without erasing, so the paint that follows copies the new picture.
    InvalidateRect(window_, nullptr, FALSE);
}

// The picture goes to the screen in one copy, so nothing flickers.
void SimulatedBoardWindow::OnPaint()
{
    // The cost measured covers only the copy to the screen. It is reported to refresh_, which is
    // also told what each refresh cost.
    const int64_t start = CostNanoseconds();
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window_, &paint);
    const RECT &area = paint.rcPaint;
    // Only the invalid rectangle is copied. The picture's coordinates match the client area one to
    // one.
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, picture_.Dc(), area.left, area.top,
           SRCCOPY);
    EndPaint(window_, &paint);
    refresh_.RepaintTook(CostNanoseconds() - start);
}

// Moved to a monitor of another DPI: everything is placed and drawn again
// at the new one, in the rectangle the system suggests.
void SimulatedBoardWindow::OnDpiChanged(UINT dpi, const RECT &suggested)
{
    dpi_ = dpi;
    MakeFonts();
    LayOut();
    // Only the suggested top-left corner is used. The size comes from the new layout through
    // OuterSize.
    SizeWindow(suggested.left, suggested.top);
    ComposePicture();
    InvalidateRect(window_, nullptr, FALSE);
}

int SimulatedBoardWindow::Scaled(int pixelsAt96) const
{
    return ::Scaled(pixelsAt96, dpi_);
}

// The message font at the window's DPI, and the same in bold for the banner.
void SimulatedBoardWindow::MakeFonts()
{
    // font_ is rebuilt at the new DPI. The bold font is made from font_'s LOGFONT, so both share
    // the same face and size.
    font_.ApplyTo(window_, dpi_);
    LOGFONTW bold{};
    if (!font_.Handle() || !GetObjectW(font_.Handle(), sizeof bold, &bold))
        throw std::runtime_error("The simulated board's window could not make its font.");
    bold.lfWeight = FW_BOLD;
    const HFONT made = CreateFontIndirectW(&bold);
    if (!made)
        throw std::runtime_error("The simulated board's window could not make its font.");
    // The old bold font is deleted only after the new one exists, so a failure keeps the previous
    // font.
    DeleteObject(boldFont_);
    boldFont_ = made;
}

// Every label gets the room its widest text needs once, so a refresh never
// moves anything.
void SimulatedBoardWindow::LayOut()
{
    // The measuring DC starts with the bold font to size the banner, then switches to the message
    // font for everything else.
    const MeasuringDc measuring(boldFont_);
    const int bannerHeight = LineHeight(measuring.Dc());
    const int bannerWidth = TextWidth(measuring.Dc(), BoardBannerText);
    measuring.Use(font_.Handle());
    const HDC dc = measuring.Dc();
    const int line = LineHeight(dc);
    const int gap = Scaled(ColumnGap);
    // Widths come from the longest text each label can show, not the current text, so a refresh
    // never needs a new layout.
    const WidestBoardTexts &widest = WidestTexts();

    const int dacColumn = WidestOf(dc, widest.dac) + gap;
    int statusColumn = 0;
    for (const auto *texts : {&widest.clock, &widest.output, &widest.valuesPerFrame, &widest.framesPlayed,
                              &widest.underruns})
        statusColumn = std::max(statusColumn, WidestOf(dc, *texts) + gap);
    const int queueWidth = WidestOf(dc, widest.queue) + gap;
    // The content width is the widest of these needs: the scope, four DAC columns, three status
    // columns, the span line and the banner. The queue's text spans two of the three columns, so
    // it needs queueWidth * 3 / 2, rounded up.
    const int contentWidth = std::max({Scaled(ScopeWidth), 4 * dacColumn, 3 * statusColumn,
                                       (queueWidth * 3 + 1) / 2, WidestOf(dc, widest.span), bannerWidth});
    // Example: a content width of 640 gives status columns of 213 pixels and DAC columns of 160
    // pixels.
    const int column3 = contentWidth / 3, column4 = contentWidth / 4;

    const int left = Scaled(Margin), right = left + contentWidth, spacing = Scaled(Spacing);
    int y = left;
    banner_ = {left, y, right, y + bannerHeight};
    y = banner_.bottom + spacing;

    RECT why{left, y, right, y + line};
    const std::wstring whyText = WideText(inUse_);
    // DT_CALCRECT measures the wrapped sentence without drawing it. The height it returns, never
    // less than one line, sets whyText_.
    DrawTextW(dc, whyText.c_str(), static_cast<int>(whyText.size()), &why,
              DT_CALCRECT | InUseFormat | DT_NOPREFIX);
    whyText_ = {left, y, right, y + std::max<int>(line, why.bottom - why.top)};
    y = whyText_.bottom + spacing;

    scope_ = {left, y, right, y + Scaled(ScopeHeight)};
    y = scope_.bottom + spacing;

    for (std::size_t channel = 0; channel < DacCount; ++channel) {
        // Channels fill rows of four, left to right. Channel 5, for example, goes to column 1 of
        // row 1.
        const int column = static_cast<int>(channel % 4), row = static_cast<int>(channel / 4);
        dacs_[channel].place = {left + column * column4, y + row * line, left + (column + 1) * column4,
                                y + (row + 1) * line};
        dacs_[channel].colour = ChannelColour(channel);
    }
    y += 2 * line + spacing;

    span_.place = {left, y, right, y + line};
    y += line + spacing;

    auto cell = [&](int row, int column, int columns) {
        return RECT{left + column * column3, y + row * line, left + (column + columns) * column3, y + (row + 1) * line};
    };
    clock_.place = cell(0, 0, 1);
    output_.place = cell(0, 1, 1);
    valuesPerFrame_.place = cell(0, 2, 1);
    framesPlayed_.place = cell(1, 0, 1);
    underruns_.place = cell(1, 1, 1);
    queue_.place = cell(2, 0, 2);
    queueBar_ = cell(2, 2, 1);
    // The bar is thinner than its text row by BarInset scaled pixels at both top and bottom.
    InflateRect(&queueBar_, 0, -Scaled(BarInset));
    for (Label *label : {&span_, &clock_, &output_, &valuesPerFrame_, &queue_, &framesPlayed_, &underruns_})
        label->colour = DisplayColours::Text;
    // The bottom margin equals the left margin, just as the top does, since y started at left.
    y += 3 * line + left;

    // Adding left to right leaves a right margin as wide as the left one.
    client_ = {right + left, y};
    // Both bitmaps are recreated at the new client size, so the background is repainted and the
    // traces are rebuilt for the new plot.
    background_.Create(client_.cx, client_.cy);
    picture_.Create(client_.cx, client_.cy);
    PaintBackground();
    // Traces hold pixel positions inside the plot, so any change of layout has to rebuild them.
    traces_ = BuildTraces(frames_, Plot());
}

void SimulatedBoardWindow::SizeWindow(int left, int top)
{
    const SIZE outer = OuterSize(client_.cx, client_.cy, Style, ExtendedStyle, dpi_);
    SetWindowPos(window_, nullptr, left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

PlotArea SimulatedBoardWindow::Plot() const
{
    // The plot is measured from the scope's top-left corner. Drawing into the whole client area
    // adds scope_.left and scope_.top.
    return PlotAreaFor(scope_.right - scope_.left, scope_.bottom - scope_.top, Scaled(ScopeLeftMargin),
                       Scaled(ScopeOtherMargin));
}

Rgb SimulatedBoardWindow::PixelAt(int x, int y) const
{
    // Coordinates outside the picture read as 0 instead of touching memory outside the bitmap. The
    // high byte is masked off.
    if (x < 0 || y < 0 || x >= picture_.Width() || y >= picture_.Height())
        return 0;
    // GDI's pending drawing must be in the pixels before they are read.
    GdiFlush();
    return picture_.Pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture_.Width()) + x] & 0xffffff;
}

// What changes only with the size, and with whether any frame has played:
// the fixed lines, the scope's grid and its axis labels.
void SimulatedBoardWindow::PaintBackground()
{
    const HDC dc = background_.Dc();
    Fill(dc, RECT{0, 0, client_.cx, client_.cy}, DisplayColours::Window);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Colour(DisplayColours::Text));
    const HGDIOBJ previous = SelectObject(dc, boldFont_);
    DrawUtf8Text(dc, BoardBannerText, banner_, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, font_.Handle());
    DrawUtf8Text(dc, inUse_, whyText_, InUseFormat);

    Fill(dc, scope_, DisplayColours::Scope);
    const PlotArea plot = Plot();
    const int plotLeft = scope_.left + static_cast<int>(plot.left);
    const int plotRight = scope_.left + static_cast<int>(plot.Right());
    const int plotTop = scope_.top + static_cast<int>(plot.top);
    const int plotBottom = scope_.top + static_cast<int>(plot.Bottom());
    const HGDIOBJ previousPen = SelectObject(dc, GetStockObject(DC_PEN));
    SetDCPenColor(dc, Colour(DisplayColours::GridLine));
    const POINT outline[] = {{plotLeft, plotTop}, {plotRight, plotTop}, {plotRight, plotBottom},
                             {plotLeft, plotBottom}, {plotLeft, plotTop}};
    Polyline(dc, outline, 5);
    for (uint16_t value : GridValues) {
        // Grid lines use the same YFor, rounded the same way as in DrawTrace, so a trace at 16384
        // lies on its line.
        const int y = scope_.top + static_cast<int>(std::lround(YFor(plot, value)));
        MoveToEx(dc, plotLeft, y, nullptr);
        LineTo(dc, plotRight, y);
    }
    SelectObject(dc, previousPen);

    SetTextColor(dc, Colour(DisplayColours::AxisText));
    for (uint16_t value : AxisValues) {
        const int y = scope_.top + static_cast<int>(std::lround(YFor(plot, value)));
        // Each axis label gets a box 16 scaled pixels high, centred on its value's row and ending
        // 4 scaled pixels left of the plot.
        const RECT label{scope_.left, y - Scaled(8), plotLeft - Scaled(4), y + Scaled(8)};
        DrawUtf8Text(dc, std::to_string(value), label, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    // The note that was drawn is stored, so ComposePicture can tell when frames appearing or
    // vanishing calls for a new background.
    backgroundNote_ = ScopeNote();
    DrawUtf8Text(dc, backgroundNote_, RECT{plotLeft, plotTop, plotRight, plotBottom},
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, previous);
    GdiFlush();
}

std::string SimulatedBoardWindow::ScopeNote() const
{
    // The note shows only while no frame has played. Once frames exist it is empty, and
    // ComposePicture compares it with backgroundNote_.
    return frames_.empty() ? texts_.scopeNote : std::string();
}

void SimulatedBoardWindow::DrawLabel(HDC dc, const Label &label, const std::string &text) const
{
    SetTextColor(dc, Colour(label.colour));
    DrawUtf8Text(dc, text, label.place, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
}

// The background, the traces written straight into its pixels, and the
// live labels and the queue's bar drawn over it.
void SimulatedBoardWindow::ComposePicture()
{
    // Only a change of note costs a background repaint; otherwise the stored background is reused.
    if (ScopeNote() != backgroundNote_)
        PaintBackground();
    picture_.CopyFrom(background_);
    // The canvas starts at the scope's top-left pixel in the picture. Its stride is the picture's
    // full width, because the DIB's rows are packed.
    PixelCanvas canvas{picture_.Pixels() + scope_.top * picture_.Width() + scope_.left, picture_.Width(),
                       static_cast<int>(scope_.right - scope_.left), static_cast<int>(scope_.bottom - scope_.top)};
    for (std::size_t channel = 0; channel < DacCount; ++channel)
        DrawTrace(canvas, traces_[channel], ChannelColour(channel));

    const HDC dc = picture_.Dc();
    SetBkMode(dc, TRANSPARENT);
    const HGDIOBJ previous = SelectObject(dc, font_.Handle());
    for (std::size_t channel = 0; channel < DacCount; ++channel)
        DrawLabel(dc, dacs_[channel], texts_.dacs[channel]);
    DrawLabel(dc, span_, texts_.span);
    DrawLabel(dc, clock_, texts_.clock);
    DrawLabel(dc, output_, texts_.output);
    DrawLabel(dc, valuesPerFrame_, texts_.valuesPerFrame);
    DrawLabel(dc, queue_, texts_.queue);
    DrawLabel(dc, framesPlayed_, texts_.framesPlayed);
    DrawLabel(dc, underruns_, texts_.underruns);
    SelectObject(dc, previous);

    // The bar is drawn in three steps: an outline in the grid colour, a 1-pixel inset filled with
    // the scope colour, then a fill from the left in proportion to the queue.
    Fill(dc, queueBar_, DisplayColours::GridLine);
    RECT inside = queueBar_;
    InflateRect(&inside, -1, -1);
    Fill(dc, inside, DisplayColours::Scope);
    const auto insideWidth = static_cast<uint64_t>(std::max<LONG>(0, inside.right - inside.left));
    // The product is computed in 64 bits so it cannot overflow. Example: 200 inner pixels with the
    // queue half full fills 100 pixels.
    queueBarFilled_ = static_cast<int>(insideWidth * queuedValues_ / SimulatedBoard::QueueCapacity);
    Fill(dc, RECT{inside.left, inside.top, inside.left + queueBarFilled_, inside.bottom}, DisplayColours::Highlight);
    // This flush puts the labels and the bar into the pixels before anything reads them directly.
    GdiFlush();
}
