// Pictures in memory for the skin generator: straight-alpha colours, an image with
// anti-aliased shape filling, and the small digit font of the plain strip tiles.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace skingen {

// Components run from 0 to 1, with colour not premultiplied by alpha.
struct Rgba { double r = 0, g = 0, b = 0, a = 0; };

// Splits 0xRRGGBB into channels: C(0xFF8000) gives r = 1, g = 128/255 (about 0.502) and b = 0,
// with alpha a.
inline Rgba C(int rgb, double a = 1.0) {
    return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, a};
}

class Image {
public:
    // Pixels are stored row-major, with w*h computed in size_t so large strips do not overflow
    // int.
    Image(int w, int h, Rgba fill = {}) : w_(w), h_(h), px_(std::size_t(w) * h, fill) {}
    int W() const { return w_; }
    int H() const { return h_; }
    // There is no bounds check here, so callers must keep 0 <= x < W() and 0 <= y < H(); Blend
    // does this for the drawing methods.
    Rgba& At(int x, int y) { return px_[std::size_t(y) * w_ + x]; }
    const Rgba& At(int x, int y) const { return px_[std::size_t(y) * w_ + x]; }

    // Source-over with coverage 0..1.
    void Blend(int x, int y, Rgba c, double cover) {
        // Out-of-range pixels and zero coverage are ignored, so shapes may extend past the image
        // edges.
        if (x < 0 || y < 0 || x >= w_ || y >= h_ || cover <= 0) return;
        Rgba& d = At(x, y);
        double sa = c.a * std::min(cover, 1.0);
        // Straight-alpha source-over: the output alpha first, then each colour weighted by its
        // alpha and divided by oa. Half-transparent red over opaque blue gives sa = 0.5, oa = 1, r
        // = 0.5, b = 0.5.
        double oa = sa + d.a * (1 - sa);
        // oa is zero only when both pixels are transparent; resetting avoids dividing by zero.
        if (oa <= 0) { d = {}; return; }
        d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
        d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
        d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
        d.a = oa;
    }

    // Fills the pixels for which inside(x, y) holds, with 4x4 supersampling at edges.
    template <typename F>
    void Shape(int x0, int y0, int x1, int y1, Rgba c, F inside) {
        // The box is half-open, [x0, x1) by [y0, y1), and clipped to the image.
        for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) {
                int n = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        if (inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)) ++n;
                Blend(x, y, c, n / 16.0);
            }
    }

    void Rect(double x0, double y0, double x1, double y1, Rgba c) {
        // The integer box is widened by truncation and ceil, while the lambda keeps the exact
        // fractional edges: Rect(0.5, …) covers half of column 0.
        Shape(int(x0), int(y0), int(std::ceil(x1)), int(std::ceil(y1)), c,
              [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
    }
    void RoundRect(double x0, double y0, double x1, double y1, double r, Rgba c) {
        Shape(int(x0), int(y0), int(std::ceil(x1)), int(std::ceil(y1)), c, [=](double x, double y) {
            if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
            // Clamping finds the nearest point of the rectangle shrunk by r; being within r of it
            // rounds the corners into quarter circles and leaves the sides straight.
            double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
        });
    }
    void Circle(double cx, double cy, double r, Rgba c) {
        // The box is padded by one pixel on each side, so truncating cx - r cannot cut off the
        // edge pixels.
        Shape(int(cx - r) - 1, int(cy - r) - 1, int(cx + r) + 2, int(cy + r) + 2, c,
              [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
    }
    void Ring(double cx, double cy, double r, double t, Rgba c) {
        Shape(int(cx - r) - 1, int(cy - r) - 1, int(cx + r) + 2, int(cy + r) + 2, c, [=](double x, double y) {
            double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            // The ring is the band of thickness t just inside radius r.
            return d <= r && d >= r - t;
        });
    }
    void Polygon(const std::vector<std::pair<double, double>>& p, Rgba c) {
        double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
        for (auto [x, y] : p) { minx = std::min(minx, x); miny = std::min(miny, y); maxx = std::max(maxx, x); maxy = std::max(maxy, y); }
        // The +1 on the far side covers the pixel that holds the maximum coordinate.
        Shape(int(minx), int(miny), int(std::ceil(maxx)) + 1, int(std::ceil(maxy)) + 1, c, [&](double x, double y) {
            bool in = false;
            // j trails i, so each edge from the last point back to the first is tested too.
            for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
                auto [xi, yi] = p[i];
                auto [xj, yj] = p[j];
                // Even-odd crossing test on a ray to the right. The (yi > y) != (yj > y) check
                // ensures yj != yi before the division, and self-crossing outlines are filled by
                // the even-odd rule.
                if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
            }
            return in;
        });
    }
    void Line(double x0, double y0, double x1, double y1, double t, Rgba c) {
        double dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
        if (len <= 0) return;
        Shape(int(std::min(x0, x1) - t), int(std::min(y0, y1) - t), int(std::max(x0, x1) + t) + 1,
              int(std::max(y0, y1) + t) + 1, c, [=](double x, double y) {
                  // Projects the sample onto the segment; clamping u to [0, 1] rounds the ends.
                  // Inside means within t/2 of the segment, compared squared as t*t/4.
                  double u = ((x - x0) * dx + (y - y0) * dy) / (len * len);
                  u = std::clamp(u, 0.0, 1.0);
                  double px = x0 + u * dx - x, py = y0 + u * dy - y;
                  return px * px + py * py <= t * t / 4;
              });
    }
    void VGradient(int x0, int y0, int x1, int y1, Rgba top, Rgba bottom) {
        for (int y = y0; y < y1; ++y) {
            // f runs from 0 on the first row to 1 on the last. For y0 = 0 and y1 = 5, the rows get
            // 0, 0.25, 0.5, 0.75 and 1; a single row gets top.
            double f = (y1 - y0) > 1 ? double(y - y0) / (y1 - y0 - 1) : 0;
            Rgba c{top.r + (bottom.r - top.r) * f, top.g + (bottom.g - top.g) * f, top.b + (bottom.b - top.b) * f,
                   top.a + (bottom.a - top.a) * f};
            // The colours are blended rather than stored, so gradient colours with alpha below 1
            // mix with what is already there.
            for (int x = x0; x < x1; ++x) Blend(x, y, c, 1);
        }
    }
    // Pasting blends, so transparent source pixels leave the destination unchanged.
    void Paste(const Image& src, int x, int y) {
        for (int sy = 0; sy < src.H(); ++sy)
            for (int sx = 0; sx < src.W(); ++sx) Blend(x + sx, y + sy, src.At(sx, sy), 1);
    }

private:
    int w_, h_;
    std::vector<Rgba> px_;
};

// 5 x 7 pixel digits: the numbers of the strip tiles that no window shows.
inline const std::array<std::array<const char*, 7>, 10> kDigits = {{
    {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "},
    {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},
    {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"},
    {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "},
    {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "},
    {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "},
    {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "},
    {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "},
    {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "},
    {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "},
}};

// Draws the decimal digits of s centred on (cx, cy), each font pixel scale x scale.
inline void DigitsCentered(Image& img, double cx, double cy, const std::string& s, int scale, Rgba c) {
    // Each glyph is 5 pixels wide plus a 1-pixel gap, so the width is 6*scale per character less
    // the trailing gap. "12" at scale 2 is 22 wide and starts at cx - 11; 3.5 rows centre the
    // 7-row glyphs vertically.
    double x = cx - (double(s.size()) * 6 * scale - scale) / 2.0, y = cy - 3.5 * scale;
    for (char ch : s) {
        if (ch >= '0' && ch <= '9')
            for (int r = 0; r < 7; ++r)
                for (int k = 0; k < 5; ++k)
                    if (kDigits[std::size_t(ch - '0')][std::size_t(r)][k] == '#')
                        img.Rect(x + k * scale, y + r * scale, x + (k + 1) * scale, y + (r + 1) * scale, c);
        // Characters other than digits still advance, leaving a blank cell.
        x += 6 * scale;
    }
}

} // namespace skingen
