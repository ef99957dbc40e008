/*
 * Scales layouts and the message font to a window's DPI. It uses the DPI-aware user32 calls where
 * GetProcAddress finds them, and otherwise falls back to the older calls or the system DPI. Each
 * looked-up pointer is kept in a function-local static after its first lookup.
 */
#include "Dpi.h"

namespace {

// Newer functions are looked up when first needed, so one build also runs
// on Windows versions (and Wine versions) that lack them.
template <typename Function>
Function UserFunction(const char *name)
{
    // Yields null when user32 lacks the name, and every caller tests for that before calling.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

UINT SystemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A non-positive answer from GetDeviceCaps falls back to 96.
    return dpi > 0 ? static_cast<UINT>(dpi) : DesignDpi;
}

LOGFONTW MessageLogFont(UINT dpi)
{
    using ForDpi = BOOL(WINAPI *)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = UserFunction<ForDpi>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return metrics.lfMessageFont;
    // Without the DPI-aware call the metrics come at the system's DPI.
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // Scales from the system DPI to the wanted one: a height of -12 at a system DPI of 96 becomes
    // -18 for 144.
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                            static_cast<int>(SystemDpi()));
    return metrics.lfMessageFont;
}

BOOL CALLBACK SetFontOnChild(HWND child, LPARAM font)
{
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    // Returning TRUE keeps EnumChildWindows going over the remaining children.
    return TRUE;
}

}

void BecomePerMonitorDpiAware()
{
    using SetContext = BOOL(WINAPI *)(DPI_AWARENESS_CONTEXT);
    if (const auto set = UserFunction<SetContext>("SetProcessDpiAwarenessContext"))
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

UINT WindowDpi(HWND window)
{
    using ForWindow = UINT(WINAPI *)(HWND);
    static const auto forWindow = UserFunction<ForWindow>("GetDpiForWindow");
    // A zero answer also falls back to the system DPI.
    if (forWindow)
        if (const UINT dpi = forWindow(window))
            return dpi;
    return SystemDpi();
}

void PlaceControl(HWND control, Place place, UINT dpi)
{
    MoveWindow(control, Scaled(place.x, dpi), Scaled(place.y, dpi), Scaled(place.width, dpi),
               Scaled(place.height, dpi), TRUE);
}

SIZE OuterSize(int width, int height, DWORD style, DWORD exStyle, UINT dpi)
{
    using AdjustForDpi = BOOL(WINAPI *)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = UserFunction<AdjustForDpi>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, width, height};
    // The older call sizes the frame at the system DPI, not at `dpi`.
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, exStyle, dpi))
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    // The rectangle starts at 0,0 and grows outward by the frame, so its span is the outer size.
    return {frame.right - frame.left, frame.bottom - frame.top};
}

MessageFont::~MessageFont()
{
    if (font_)
        DeleteObject(font_);
}

void MessageFont::ApplyTo(HWND window, UINT dpi)
{
    const LOGFONTW description = MessageLogFont(dpi);
    HFONT font = CreateFontIndirectW(&description);
    if (!font)
        return;  // the controls keep the font they have
    // The children get the new font before the old one is deleted, so no control keeps a deleted
    // font.
    EnumChildWindows(window, SetFontOnChild, reinterpret_cast<LPARAM>(font));
    if (font_)
        DeleteObject(font_);
    font_ = font;
}

int MessageFont::LineHeight(HWND window) const
{
    HDC dc = GetDC(window);
    // Until an ApplyTo succeeds, font_ is null and the stock GUI font is measured instead; the
    // previous object is selected back before the DC is released.
    HGDIOBJ old = SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return metrics.tmHeight;
}
