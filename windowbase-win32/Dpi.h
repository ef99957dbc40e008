// Sizes at the window's DPI. Every place is drawn at 96 DPI and scaled to
// the monitor the window is on; text is the system's message font at that
// DPI, never the bitmap System font, so it stays sharp at 150 and 200 %.
#pragma once

#include "ui-shared/WindowLayout.h"

#include <windows.h>

inline constexpr UINT DesignDpi = 96;

// Asks Windows for per-monitor (v2) DPI awareness, as the manifest does
// already; older Windows, and Wine, may refuse, which changes nothing here:
// every size is taken from the window's own DPI.
void BecomePerMonitorDpiAware();

// The DPI of the monitor `window` is on (the system's where Windows cannot tell).
UINT WindowDpi(HWND window);

inline int Scaled(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), DesignDpi); }

// Puts `control` at `place` (96 DPI units, relative to its parent) scaled to `dpi`.
void PlaceControl(HWND control, Place place, UINT dpi);

// The outer size of a window whose client area is `width` by `height` pixels.
SIZE OuterSize(int width, int height, DWORD style, DWORD exStyle, UINT dpi);

// The message font at one DPI, owned, made again when the DPI changes.
class MessageFont {
public:
    MessageFont() = default;
    ~MessageFont();
    MessageFont(const MessageFont &) = delete;
    MessageFont &operator=(const MessageFont &) = delete;

    // Makes the font for `dpi` and gives it to `window`'s children.
    void ApplyTo(HWND window, UINT dpi);
    HFONT Handle() const { return font_; }
    // The height of a line of text in it, in pixels.
    int LineHeight(HWND window) const;

private:
    HFONT font_ = nullptr;
};
