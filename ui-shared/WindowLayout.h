// Where the windows' controls sit, in pixels at 96 DPI, relative to their
// parent's client area. Both front ends place their controls from these;
// the Windows one scales them to the window's DPI.
#pragma once

struct Place {
    int x, y, width, height;
};

namespace MainLayout {
inline constexpr Place Window{307, 78, 545, 521};  // the client area, at its place on the screen
inline constexpr Place TrackBar1{56, 0, 425, 45};
inline constexpr Place Label1{112, 56, 104, 25};
inline constexpr Place rateLBL{224, 56, 105, 25};
inline constexpr Place fopenBTN{176, 120, 75, 25};
inline constexpr Place goBTN{176, 184, 75, 25};
inline constexpr Place BlurbMemo{0, 240, 545, 281};
}

namespace DetectLayout {
// The client area as drawn; the window opens centred on the screen.
inline constexpr int ClientWidth = 257;
inline constexpr int ClientHeight = 162;
// Panel1 takes the right edge above the memo, StatusMemo the bottom edge at
// full width; DeviceList everything that is left (168 by 105 as drawn).
inline constexpr int PanelWidth = 89;
inline constexpr int MemoHeight = 57;
inline constexpr int RowHeight = 13;
// On Panel1.
inline constexpr Place GoButton{8, 8, 73, 25};
inline constexpr Place DetectButton{8, 40, 73, 25};

struct Arrangement {
    Place panel, list, memo;
};

// The three areas for a client area of `width` by `height` (all in the
// same units), never negative when the window is made small.
inline Arrangement Arrange(int width, int height, int panelWidth = PanelWidth, int memoHeight = MemoHeight)
{
    const int memoTop = height > memoHeight ? height - memoHeight : 0;
    const int panelLeft = width > panelWidth ? width - panelWidth : 0;
    return {
        {panelLeft, 0, width - panelLeft, memoTop},
        {0, 0, panelLeft, memoTop},
        {0, memoTop, width, height - memoTop},
    };
}
}
