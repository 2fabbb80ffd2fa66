// 32-bit ARGB pictures with straight alpha: the one picture type of the window layer.
// PNG files are read and written through WIC; scaling uses our own Lanczos-3 filter.
#pragma once

#include "debug_output.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zq::ui {

// One pixel as 0xAARRGGBB (straight, not premultiplied alpha).
using Argb = std::uint32_t;

constexpr Argb MakeArgb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (Argb(a) << 24) | (Argb(r) << 16) | (Argb(g) << 8) | Argb(b);
}
constexpr unsigned ArgbA(Argb c) { return c >> 24; }
constexpr unsigned ArgbR(Argb c) { return (c >> 16) & 0xFF; }
constexpr unsigned ArgbG(Argb c) { return (c >> 8) & 0xFF; }
constexpr unsigned ArgbB(Argb c) { return c & 0xFF; }
// A GDI colour value (red in the low byte) with full opacity.
constexpr Argb ArgbFromColorRef(COLORREF c, unsigned alpha = 255) {
    return MakeArgb(alpha, GetRValue(c), GetGValue(c), GetBValue(c));
}

class Bitmap32 {
public:
    Bitmap32() = default;
    Bitmap32(int width, int height, Argb fill = 0);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ <= 0 || height_ <= 0; }
    void SetSize(int width, int height, Argb fill = 0);
    void Clear() { SetSize(0, 0); }
    void Fill(Argb c);
    void FillRect(int left, int top, int right, int bottom, Argb c);

    // Out-of-range reads give transparent black and writes are dropped, so that a
    // partial or wrong cell can never reach outside the pixel buffer.
    Argb Pixel(int x, int y) const {
        return (x >= 0 && y >= 0 && x < width_ && y < height_) ? px_[std::size_t(y) * width_ + x] : 0;
    }
    void SetPixel(int x, int y, Argb c) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) px_[std::size_t(y) * width_ + x] = c;
    }
    Argb* Row(int y) { return px_.data() + std::size_t(y) * width_; }
    const Argb* Row(int y) const { return px_.data() + std::size_t(y) * width_; }
    const std::vector<Argb>& Pixels() const { return px_; }

    // The rectangle (x, y, w, h) of this picture, clipped; parts outside are transparent.
    Bitmap32 Crop(int x, int y, int w, int h) const;
    // Copies src to (x, y) replacing pixels (no blending), clipped.
    void CopyFrom(const Bitmap32& src, int x, int y);
    // Alpha-composites src (straight alpha) over this picture at (x, y) with an extra
    // opacity 0..255 for the whole source; the result keeps straight alpha.
    void BlendFrom(const Bitmap32& src, int x, int y, unsigned masterAlpha = 255);

    // Lanczos-3 scaled copy; colours are filtered premultiplied so that transparent
    // neighbours do not bleed dark fringes into the edges of icons.
    Bitmap32 Resampled(int width, int height) const;

    // PNG through WIC. Load returns false (and writes a debugger line naming the file)
    // when the file is missing or not a picture; the bitmap is then empty.
    bool LoadFromFile(const std::wstring& path);
    bool SaveToPng(const std::wstring& path) const;
    // Encoded PNG bytes (for tests and in-memory copies).
    std::vector<std::uint8_t> EncodePng() const;
    bool DecodeImage(const std::uint8_t* data, std::size_t size);

    // Draws the picture with its alpha onto a device context, optionally stretched.
    void Draw(HDC dc, int x, int y) const { Draw(dc, x, y, width_, height_); }
    void Draw(HDC dc, int x, int y, int w, int h) const;
    // Reads a device-context area into an opaque picture.
    static Bitmap32 FromDC(HDC dc, int x, int y, int w, int h);
    // A premultiplied top-down DIB section of the picture (caller owns it).
    HBITMAP CreateDibSection() const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Argb> px_;
};

// Picture used wherever a control shows an image; empty means "nothing to draw".
using TPicture = Bitmap32;

// A list of equally sized pictures (the PNG image lists of the pages).
class TPngImageList {
public:
    TPngImageList() = default;
    TPngImageList(int width, int height) : Width(width), Height(height) {}
    int Width = 16;
    int Height = 16;
    int Count() const { return static_cast<int>(items_.size()); }
    // Adds a copy, scaled to the list size when it differs; returns its index.
    int Add(const Bitmap32& picture);
    void Clear() { items_.clear(); }
    const Bitmap32* Item(int index) const {
        return (index >= 0 && index < Count()) ? &items_[std::size_t(index)] : nullptr;
    }
    void Draw(HDC dc, int x, int y, int index) const;
    // Begin/end update pairs of callers; the list has no deferred work.
    void BeginUpdate() {}
    void EndUpdate() {}

private:
    std::vector<Bitmap32> items_;
};

} // namespace zq::ui
