/*
 * Creates, copies and frees a 32-bit DIB section held in its own memory DC. Create always begins
 * with Release, so a second Create on a resize drops the old bitmap first. Release puts the DC's
 * original object back before it deletes anything, because GDI does not delete a bitmap that is
 * still selected into a DC.
 */
#include "OffscreenBitmap.h"

#include <cstring>
#include <stdexcept>

void OffscreenBitmap::Create(int width, int height)
{
    Release();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row 0 first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    // If the DC fails there is no bitmap either, so both failures reach the same cleanup and
    // throw, and the object is left empty.
    bitmap_ = dc_ ? CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bitmap_) {
        Release();
        throw std::runtime_error("The simulated board's window could not make its picture: not enough memory.");
    }
    previous_ = SelectObject(dc_, bitmap_);
    pixels_ = static_cast<uint32_t *>(bits);
    width_ = width;
    height_ = height;
}

void OffscreenBitmap::CopyFrom(const OffscreenBitmap &other)
{
    // Pending GDI drawing is finished before the raw bytes are read. Rows of 32-bit pixels need no
    // padding, so one copy of width * height * 4 bytes covers the whole bitmap.
    GdiFlush();
    std::memcpy(pixels_, other.pixels_, static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
}

void OffscreenBitmap::Release()
{
    if (dc_ && previous_)
        SelectObject(dc_, previous_);
    if (bitmap_)
        DeleteObject(bitmap_);
    if (dc_)
        DeleteDC(dc_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    previous_ = nullptr;
    pixels_ = nullptr;
    width_ = height_ = 0;
}
