// A 32-bit top-down DIB section selected into a memory DC of its own: GDI
// draws into it, the scope writes its pixels directly, and the window copies
// it to the screen in one go.
#pragma once

#include <cstdint>

#include <windows.h>

class OffscreenBitmap {
public:
    OffscreenBitmap() = default;
    ~OffscreenBitmap() { Release(); }
    OffscreenBitmap(const OffscreenBitmap &) = delete;
    OffscreenBitmap &operator=(const OffscreenBitmap &) = delete;

    // Makes a bitmap of `width` by `height`, its pixels undefined.
    void Create(int width, int height);

    HDC Dc() const { return dc_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Row by row, top first, 0x00RRGGBB each. GDI's drawing must be flushed
    // (GdiFlush) before the pixels are read or written.
    uint32_t *Pixels() const { return pixels_; }

    // Copies every pixel of `other`, which has the same size.
    void CopyFrom(const OffscreenBitmap &other);

private:
    void Release();

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint32_t *pixels_ = nullptr;
    int width_ = 0, height_ = 0;
};
