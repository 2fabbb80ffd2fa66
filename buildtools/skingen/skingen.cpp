// Draws the default skin at build time (runs on the build machine, plain C++ only):
// skingen <skins folder> writes <skins>\default\... and the shared pictures of <skins>.
// Every picture is drawn here from shapes and a small pixel font; PNG files are written
// with our own deflate (fixed Huffman codes, runs of equal bytes after the Sub filter).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rgba { double r = 0, g = 0, b = 0, a = 0; };

Rgba C(int rgb, double a = 1.0) {
    return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, a};
}

class Image {
public:
    Image(int w, int h, Rgba fill = {}) : w_(w), h_(h), px_(std::size_t(w) * h, fill) {}
    int W() const { return w_; }
    int H() const { return h_; }
    Rgba& At(int x, int y) { return px_[std::size_t(y) * w_ + x]; }
    const Rgba& At(int x, int y) const { return px_[std::size_t(y) * w_ + x]; }

    // Source-over with coverage 0..1.
    void Blend(int x, int y, Rgba c, double cover) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_ || cover <= 0) return;
        Rgba& d = At(x, y);
        double sa = c.a * std::min(cover, 1.0);
        double oa = sa + d.a * (1 - sa);
        if (oa <= 0) { d = {}; return; }
        d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
        d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
        d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
        d.a = oa;
    }

    // Fills the pixels for which inside(x, y) holds, with 4x4 supersampling at edges.
    template <typename F>
    void Shape(int x0, int y0, int x1, int y1, Rgba c, F inside) {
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
        Shape(int(x0), int(y0), int(std::ceil(x1)), int(std::ceil(y1)), c,
              [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
    }
    void RoundRect(double x0, double y0, double x1, double y1, double r, Rgba c) {
        Shape(int(x0), int(y0), int(std::ceil(x1)), int(std::ceil(y1)), c, [=](double x, double y) {
            if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
            double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
        });
    }
    void Circle(double cx, double cy, double r, Rgba c) {
        Shape(int(cx - r) - 1, int(cy - r) - 1, int(cx + r) + 2, int(cy + r) + 2, c,
              [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
    }
    void Ring(double cx, double cy, double r, double t, Rgba c) {
        Shape(int(cx - r) - 1, int(cy - r) - 1, int(cx + r) + 2, int(cy + r) + 2, c, [=](double x, double y) {
            double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            return d <= r && d >= r - t;
        });
    }
    void Polygon(const std::vector<std::pair<double, double>>& p, Rgba c) {
        double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
        for (auto [x, y] : p) { minx = std::min(minx, x); miny = std::min(miny, y); maxx = std::max(maxx, x); maxy = std::max(maxy, y); }
        Shape(int(minx), int(miny), int(std::ceil(maxx)) + 1, int(std::ceil(maxy)) + 1, c, [&](double x, double y) {
            bool in = false;
            for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
                auto [xi, yi] = p[i];
                auto [xj, yj] = p[j];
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
                  double u = ((x - x0) * dx + (y - y0) * dy) / (len * len);
                  u = std::clamp(u, 0.0, 1.0);
                  double px = x0 + u * dx - x, py = y0 + u * dy - y;
                  return px * px + py * py <= t * t / 4;
              });
    }
    void VGradient(int x0, int y0, int x1, int y1, Rgba top, Rgba bottom) {
        for (int y = y0; y < y1; ++y) {
            double f = (y1 - y0) > 1 ? double(y - y0) / (y1 - y0 - 1) : 0;
            Rgba c{top.r + (bottom.r - top.r) * f, top.g + (bottom.g - top.g) * f, top.b + (bottom.b - top.b) * f,
                   top.a + (bottom.a - top.a) * f};
            for (int x = x0; x < x1; ++x) Blend(x, y, c, 1);
        }
    }
    void Paste(const Image& src, int x, int y) {
        for (int sy = 0; sy < src.H(); ++sy)
            for (int sx = 0; sx < src.W(); ++sx) Blend(x + sx, y + sy, src.At(sx, sy), 1);
    }

private:
    int w_, h_;
    std::vector<Rgba> px_;
};

// 5 x 7 pixel font for the letters the pictures use.
struct Glyph { char ch; std::array<const char*, 7> rows; };
const Glyph kFont[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'i', {"  #  ", "     ", " ##  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
};

const Glyph* FindGlyph(char ch) {
    for (const Glyph& g : kFont)
        if (g.ch == ch) return &g;
    return nullptr;
}

int TextWidth(const std::string& s, int scale) { return s.empty() ? 0 : int(s.size()) * 6 * scale - scale; }

void Text(Image& img, double x, double y, const std::string& s, int scale, Rgba c) {
    for (char ch : s) {
        if (const Glyph* g = FindGlyph(ch))
            for (int r = 0; r < 7; ++r)
                for (int k = 0; k < 5; ++k)
                    if (g->rows[std::size_t(r)][k] == '#')
                        img.Rect(x + k * scale, y + r * scale, x + (k + 1) * scale, y + (r + 1) * scale, c);
        x += 6 * scale;
    }
}

void TextCentered(Image& img, double cx, double cy, const std::string& s, int scale, Rgba c) {
    Text(img, cx - TextWidth(s, scale) / 2.0, cy - 3.5 * scale, s, scale, c);
}

// ---------------------------------------------------------------- encoders

std::uint8_t Byte(double v) { return std::uint8_t(std::clamp(std::lround(v * 255), 0L, 255L)); }

class BitWriter {
public:
    std::vector<std::uint8_t> out;
    void Bits(unsigned value, int count) {  // LSB first
        for (int i = 0; i < count; ++i) Put((value >> i) & 1);
    }
    void Code(unsigned code, int len) {  // Huffman codes MSB first
        for (int i = len - 1; i >= 0; --i) Put((code >> i) & 1);
    }
    void Flush() { if (n_) { out.push_back(cur_); cur_ = 0; n_ = 0; } }

private:
    void Put(unsigned bit) {
        cur_ |= std::uint8_t(bit << n_);
        if (++n_ == 8) Flush();
    }
    std::uint8_t cur_ = 0;
    int n_ = 0;
};

void Literal(BitWriter& bw, unsigned v) {
    if (v < 144) bw.Code(0x30 + v, 8);
    else if (v < 256) bw.Code(0x190 + (v - 144), 9);
    else if (v < 280) bw.Code(v - 256, 7);
    else bw.Code(0xC0 + (v - 280), 8);
}

void Match(BitWriter& bw, int length, int distanceCode, int distExtraBits, int distExtra) {
    static const int base[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    int i = 28;
    while (base[i] > length) --i;
    Literal(bw, unsigned(257 + i));
    bw.Bits(unsigned(length - base[i]), extra[i]);
    bw.Code(unsigned(distanceCode), 5);
    bw.Bits(unsigned(distExtra), distExtraBits);
}

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data) {
    BitWriter bw;
    bw.Bits(1, 1);  // final block
    bw.Bits(1, 2);  // fixed Huffman codes
    std::size_t i = 0;
    while (i < data.size()) {
        // Runs repeating the previous byte (distance 1) or the previous pixel (distance 4).
        int bestLen = 0, bestDist = 0;
        for (int dist : {1, 4}) {
            if (i < std::size_t(dist)) continue;
            int len = 0;
            while (len < 258 && i + len < data.size() && data[i + len] == data[i + len - dist]) ++len;
            if (len > bestLen) { bestLen = len; bestDist = dist; }
        }
        if (bestLen >= 3) {
            if (bestDist == 1) Match(bw, bestLen, 0, 0, 0);
            else Match(bw, bestLen, 3, 0, 0);  // code 3 = distance 4
            i += std::size_t(bestLen);
        } else {
            Literal(bw, data[i]);
            ++i;
        }
    }
    Literal(bw, 256);
    bw.Flush();
    return bw.out;
}

std::uint32_t Crc(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
    static std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t k = 0; k < 256; ++k) {
            std::uint32_t c = k;
            for (int j = 0; j < 8; ++j) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[k] = c;
        }
        return t;
    }();
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 255] ^ (crc >> 8);
    return crc;
}

void Be32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(std::uint8_t(x >> s));
}

void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& body) {
    Be32(png, std::uint32_t(body.size()));
    std::vector<std::uint8_t> tb(type, type + 4);
    tb.insert(tb.end(), body.begin(), body.end());
    png.insert(png.end(), tb.begin(), tb.end());
    Be32(png, Crc(tb.data(), tb.size()) ^ 0xFFFFFFFFu);
}

bool WriteBinaryFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

bool SavePng(const Image& img, const fs::path& p) {
    std::vector<std::uint8_t> raw;
    raw.reserve(std::size_t(img.W()) * img.H() * 4 + img.H());
    for (int y = 0; y < img.H(); ++y) {
        raw.push_back(1);  // Sub filter
        std::array<std::uint8_t, 4> prev{0, 0, 0, 0};
        for (int x = 0; x < img.W(); ++x) {
            const Rgba& c = img.At(x, y);
            std::array<std::uint8_t, 4> cur{Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
            if (cur[3] == 0) cur = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) raw.push_back(std::uint8_t(cur[std::size_t(k)] - prev[std::size_t(k)]));
            prev = cur;
        }
    }
    std::vector<std::uint8_t> z{0x78, 0x01};
    auto def = Deflate(raw);
    z.insert(z.end(), def.begin(), def.end());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) { a = (a + v) % 65521; b = (b + a) % 65521; }
    Be32(z, (b << 16) | a);
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    Be32(ihdr, std::uint32_t(img.W()));
    Be32(ihdr, std::uint32_t(img.H()));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return WriteBinaryFile(p, png);
}

void Le32(std::vector<std::uint8_t>& v, std::uint32_t x) { for (int s = 0; s < 32; s += 8) v.push_back(std::uint8_t(x >> s)); }
void Le16(std::vector<std::uint8_t>& v, unsigned x) { v.push_back(std::uint8_t(x)); v.push_back(std::uint8_t(x >> 8)); }

// 24-bit BMP; transparent areas are composed onto the image's own background.
bool SaveBmp(const Image& img, const fs::path& p) {
    int stride = (img.W() * 3 + 3) & ~3;
    std::vector<std::uint8_t> v{'B', 'M'};
    Le32(v, std::uint32_t(54 + stride * img.H()));
    Le32(v, 0);
    Le32(v, 54);
    Le32(v, 40);
    Le32(v, std::uint32_t(img.W()));
    Le32(v, std::uint32_t(img.H()));
    Le16(v, 1);
    Le16(v, 24);
    Le32(v, 0);
    Le32(v, std::uint32_t(stride * img.H()));
    Le32(v, 2835);
    Le32(v, 2835);
    Le32(v, 0);
    Le32(v, 0);
    for (int y = img.H() - 1; y >= 0; --y) {
        int n = 0;
        for (int x = 0; x < img.W(); ++x) {
            const Rgba& c = img.At(x, y);
            v.push_back(Byte(c.b * c.a));
            v.push_back(Byte(c.g * c.a));
            v.push_back(Byte(c.r * c.a));
            n += 3;
        }
        for (; n < stride; ++n) v.push_back(0);
    }
    return WriteBinaryFile(p, v);
}

// ---------------------------------------------------------------- pictures

Rgba Hue(double h, double s, double l) {
    auto f = [&](double n) {
        double k = std::fmod(n + h / 30.0, 12.0);
        double a = s * std::min(l, 1 - l);
        return l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    };
    return {f(0), f(8), f(4), 1};
}

const Rgba kWhite = C(0xFFFFFF), kDark = C(0x202428), kAccent = C(0xF7A40B);

// One strip cell: a rounded tile in its own colour with its number, or a drawn symbol
// for the cells that shared code gives a fixed meaning.
Image StripeCell(int i) {
    Image c(64, 64);
    switch (i) {
    case 1:  // error cell: a crossed-out frame
        c.RoundRect(4, 4, 60, 60, 8, C(0x9A9A9A));
        c.Line(16, 16, 48, 48, 7, C(0xC02020));
        c.Line(48, 16, 16, 48, 7, C(0xC02020));
        return c;
    case 2:  // question
        c.Circle(32, 32, 29, C(0x2A6FD6));
        c.Ring(32, 32, 29, 3, C(0x184A9A));
        TextCentered(c, 32, 33, "?", 5, kWhite);
        return c;
    case 3:  // information
        c.Circle(32, 32, 29, C(0x1E90C8));
        c.Ring(32, 32, 29, 3, C(0x106080));
        TextCentered(c, 32, 33, "i", 5, kWhite);
        return c;
    case 4:  // warning
        c.Polygon({{32, 3}, {62, 58}, {2, 58}}, C(0xF2B705));
        c.Polygon({{32, 10}, {56, 54}, {8, 54}}, C(0xFFD23F));
        TextCentered(c, 32, 38, "!", 4, kDark);
        return c;
    case 5:  // error
        c.Circle(32, 32, 29, C(0xD32F2F));
        c.Ring(32, 32, 29, 3, C(0x8E1B1B));
        c.Line(20, 20, 44, 44, 7, kWhite);
        c.Line(44, 20, 20, 44, 7, kWhite);
        return c;
    default:
        break;
    }
    Rgba fill = Hue(std::fmod(i * 137.508, 360.0), 0.62, 0.46);
    Rgba edge = fill;
    edge.r *= 0.65; edge.g *= 0.65; edge.b *= 0.65;
    c.RoundRect(3, 3, 61, 61, 10, edge);
    c.RoundRect(6, 6, 58, 58, 8, fill);
    // A small shape in the corner tells neighbours apart even when scaled down.
    switch (i % 4) {
    case 0: c.Circle(48, 16, 6, C(0xFFFFFF, 0.85)); break;
    case 1: c.Rect(42, 10, 54, 22, C(0xFFFFFF, 0.85)); break;
    case 2: c.Polygon({{48, 9}, {55, 22}, {41, 22}}, C(0xFFFFFF, 0.85)); break;
    default: c.Polygon({{48, 9}, {55, 16}, {48, 23}, {41, 16}}, C(0xFFFFFF, 0.85)); break;
    }
    std::string num = std::to_string(i);
    TextCentered(c, 31, 40, num, num.size() >= 3 ? 3 : 4, kWhite);
    return c;
}

Image Strip(int cells) {
    Image s(64 * cells, 64);
    for (int i = 0; i < cells; ++i) s.Paste(StripeCell(i), 64 * i, 0);
    return s;
}

Image Star(int size, double fillPart, Rgba fillColour, Rgba emptyColour) {
    Image s(size, size);
    std::vector<std::pair<double, double>> pts;
    double cx = size / 2.0, cy = size / 2.0 + size * 0.04, ro = size * 0.48, ri = size * 0.2;
    for (int k = 0; k < 10; ++k) {
        double ang = -std::numbers::pi / 2 + k * std::numbers::pi / 5;
        double r = (k % 2) ? ri : ro;
        pts.push_back({cx + r * std::cos(ang), cy + r * std::sin(ang)});
    }
    s.Polygon(pts, emptyColour);
    if (fillPart > 0) {
        Image f(size, size);
        f.Polygon(pts, fillColour);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (x < size * fillPart) s.Blend(x, y, f.At(x, y), 1);
    }
    return s;
}

// Caption button: a symbol on a rounded square that lights up when hovered.
Image CaptionButton(const std::string& kind, bool hover, bool disabled = false) {
    Image b(32, 28);
    Rgba bg = hover ? (kind == "close" ? C(0xD83B3B) : C(0x3C4650)) : C(0x262C32, 0.0);
    if (hover) b.RoundRect(1, 1, 31, 27, 4, bg);
    Rgba fg = disabled ? C(0x6A6F75) : kWhite;
    if (kind == "close") { b.Line(10, 8, 22, 20, 2.2, fg); b.Line(22, 8, 10, 20, 2.2, fg); }
    else if (kind == "minimize") b.Rect(9, 18, 23, 20.5, fg);
    else if (kind == "maximize") { b.Rect(9, 7, 23, 21, fg); b.Rect(11, 10, 21, 19, hover ? bg : C(0x262C32)); }
    else if (kind == "unmax") {
        b.Rect(12, 6, 24, 17, fg); b.Rect(14, 8, 22, 15, hover ? bg : C(0x262C32));
        b.Rect(8, 11, 20, 22, fg); b.Rect(10, 13, 18, 20, hover ? bg : C(0x262C32));
    } else if (kind == "help") { b.Ring(16, 14, 9, 2, fg); TextCentered(b, 16.5, 14.5, "?", 1, fg); }
    else if (kind == "settings") {
        for (int k = 0; k < 8; ++k) {
            double a = k * std::numbers::pi / 4;
            b.Line(16 + 6 * std::cos(a), 14 + 6 * std::sin(a), 16 + 10 * std::cos(a), 14 + 10 * std::sin(a), 3, fg);
        }
        b.Ring(16, 14, 7, 3, fg);
    } else if (kind == "feedback") {
        b.RoundRect(7, 6, 25, 18, 3, fg);
        b.Polygon({{11, 17}, {16, 17}, {10, 23}}, fg);
    } else if (kind == "internet") {
        b.Ring(16, 14, 9, 2, fg);
        b.Rect(7, 13, 25, 15, fg);
        b.Rect(15, 5, 17, 23, fg);
    }
    return b;
}

Image Panel(int w, int h, int top, int bottom, int frame) {
    Image p(w, h);
    p.VGradient(0, 0, w, h, C(top), C(bottom));
    if (frame >= 0) {
        p.Rect(0, 0, w, 1, C(frame)); p.Rect(0, h - 1, w, h, C(frame));
        p.Rect(0, 0, 1, h, C(frame)); p.Rect(w - 1, 0, w, h, C(frame));
    }
    return p;
}

Image Switch(bool on, bool hover, bool active) {
    Image s(96, 36);
    Rgba track = on ? (active ? C(0x2E9E4F) : C(0x58B873)) : (active ? C(0x9A9EA3) : C(0xBFC3C7));
    if (hover) { track.r = std::min(1.0, track.r * 1.12); track.g = std::min(1.0, track.g * 1.12); track.b = std::min(1.0, track.b * 1.12); }
    s.RoundRect(2, 4, 94, 32, 14, track);
    s.Circle(on ? 76 : 20, 18, 12, kWhite);
    return s;
}

Image Grip() {
    Image g(12, 12);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j <= k; ++j) g.Rect(9 - 4 * j + 0.0, 1 + 4 * k, 11 - 4 * j + 0.0, 3 + 4 * k, C(0x808890));
    return g;
}

Image Arrow(int size, Rgba c) {
    Image a(size, size);
    double s = size;
    a.Polygon({{s * 0.15, s * 0.5}, {s * 0.5, s * 0.15}, {s * 0.5, s * 0.38}, {s * 0.85, s * 0.38},
               {s * 0.85, s * 0.62}, {s * 0.5, s * 0.62}, {s * 0.5, s * 0.85}},
              c);
    return a;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: skingen <skins folder>\n");
        return 2;
    }
    fs::path skins = argv[1], def = skins / "default";
    fs::create_directories(def);
    bool ok = true;
    auto png = [&](const Image& i, const fs::path& p) { ok = SavePng(i, p) && ok; };
    auto bmp = [&](const Image& i, const fs::path& p) { ok = SaveBmp(i, p) && ok; };

    {
        std::ofstream ini(def / "skin.ini", std::ios::binary);
        ini << "[SkinInfo]\r\nDisplayName=Default\r\nDisplay1=Light pages, dark frame\r\nDisplay2=Drawn for this program\r\n\r\n"
               "[VurnButtons]\r\nFontColor=$00202020\r\nBorderColor_Normal=$000BA4F7\r\nBorderColor_Hover=$000BBDF7\r\n"
               "BorderColor_Disabled=$00B0AAA8\r\n\r\n"
               "[Navi]\r\nFont_Normal=$FF303438\r\nFont_Normal_Shadow=$60FFFFFF\r\nFont_Down=$FFFFFFFF\r\nFont_Down_Shadow=$60000000\r\n\r\n"
               "[Navi_resizeable]\r\nFontColor_Normal=$00303438\r\nFontColor_Down=$00FFFFFF\r\nSelector_ColorFrom=$000BA4F7\r\n"
               "Selector_ColorTo=$000880D0\r\n\r\n"
               "[BM14_MainMenuButton]\r\nColor=$00F0F0F0\r\nColorTo=$00D8D8D8\r\nColorMirror=$00D0D0D0\r\nColorMirrorTo=$00E8E8E8\r\n\r\n"
               "[StartScreens]\r\nFontColor_Logger_Normal=$00303438\r\n";
        ok = bool(ini) && ok;
    }
    Image strip = Strip(256);
    png(strip, def / "stripe.png");
    png(strip, skins / "stripe.png");

    Image preview(128, 72);
    preview.Rect(0, 0, 128, 72, C(0x262C32));
    preview.Rect(30, 10, 124, 68, C(0xF4F5F6));
    preview.Rect(4, 14, 26, 18, kAccent);
    for (int k = 0; k < 4; ++k) preview.Rect(36, 18 + 12 * k, 110, 24 + 12 * k, C(0xC8CCD0));
    png(preview, def / "preview_small.png");

    Image asker = Panel(520, 220, 0xFFFFFF, 0xE8EBEE, 0xB8BEC4);
    asker.Rect(0, 0, 520, 4, kAccent);
    bmp(asker, def / "Background_Asker.bmp");
    bmp(Panel(240, 560, 0xEEF0F2, 0xDDE1E5, -1), def / "navi.bmp");
    {
        Image act(200, 42);
        act.RoundRect(0, 0, 200, 42, 4, kAccent);
        png(act, def / "menu_active.png");
        Image hov(200, 42);
        hov.RoundRect(0, 0, 200, 42, 4, C(0xF7A40B, 0.28));
        png(hov, def / "menu_hover.png");
    }
    bmp(Panel(8, 64, 0x3A434C, 0x262C32, -1), def / "Navi_Top_tiled.bmp");
    png(Grip(), def / "grip.png");
    bmp(Panel(230, 8, 0x262C32, 0x262C32, -1), def / "breadnavi_tile.bmp");
    {
        Image logo(230, 72);
        logo.Rect(0, 0, 230, 72, C(0x262C32));
        logo.Circle(34, 36, 20, kAccent);
        TextCentered(logo, 34, 36, "Q", 3, C(0x262C32));
        Text(logo, 64, 26, "QT7", 3, kWhite);
        bmp(logo, def / "breadnavi_logo.bmp");
        Image down(230, 52);
        down.Rect(0, 0, 230, 52, C(0x323A42));
        down.Rect(0, 0, 5, 52, kAccent);
        bmp(down, def / "breadnavi_down.bmp");
    }
    for (const char* k : {"close", "minimize", "maximize"}) {
        png(CaptionButton(k, false), def / (std::string("but_") + k + ".png"));
        png(CaptionButton(k, true), def / (std::string("but_") + k + "_hover.png"));
    }
    png(CaptionButton("maximize", false, true), def / "but_maximize_disabled.png");
    for (const char* k : {"unmax", "help", "settings", "feedback", "internet"}) {
        png(CaptionButton(k, false), def / (std::string("but_") + k + "_normal.png"));
        png(CaptionButton(k, true), def / (std::string("but_") + k + "_hover.png"));
    }
    {
        auto box = [&](int top, int bottom, int frame, const char* name) {
            Image b(192, 128);
            b.RoundRect(0, 0, 192, 128, 6, C(frame));
            Image inner = Panel(188, 124, top, bottom, -1);
            Image clip(192, 128);
            clip.RoundRect(2, 2, 190, 126, 5, C(0xFFFFFF));
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 192; ++x)
                    if (clip.At(x, y).a > 0 && x >= 2 && y >= 2 && x < 190 && y < 126)
                        b.Blend(x, y, inner.At(x - 2, y - 2), clip.At(x, y).a);
            png(b, def / name);
        };
        box(0x4A5560, 0x36404A, 0x2A3138, "box_normal.png");
        box(0x5C6A78, 0x45515D, 0xF7A40B, "box_hover.png");
        box(0x303840, 0x3E4852, 0xF7A40B, "box_down.png");
    }
    {
        Image sp = Panel(400, 300, 0xF4F5F6, 0xE2E5E8, -1);
        sp.Circle(300, 200, 80, C(0xF7A40B, 0.15));
        bmp(sp, def / "startpage.bmp");
        Image sp2 = Panel(260, 120, 0x323A42, 0x262C32, -1);
        bmp(sp2, def / "startpage2.bmp");
    }
    {
        const char* names[] = {"install", "protocol", "update", "plugin", "apps"};
        int hues[] = {0x2E9E4F, 0x1E90C8, 0xF2B705, 0x8E5BC8, 0xD35A2F};
        for (int k = 0; k < 5; ++k) {
            Image ic(32, 32);
            ic.RoundRect(2, 2, 30, 30, 6, C(hues[k]));
            switch (k) {
            case 0: ic.Rect(14, 7, 18, 17, kWhite); ic.Polygon({{9, 16}, {23, 16}, {16, 24}}, kWhite); break;
            case 1: for (int l = 0; l < 4; ++l) ic.Rect(9, 9 + 4 * l, 23, 11 + 4 * l, kWhite); break;
            case 2: ic.Ring(16, 16, 8, 2.5, kWhite); ic.Polygon({{20, 5}, {26, 9}, {20, 13}}, kWhite); break;
            case 3: ic.Rect(14, 8, 18, 24, kWhite); ic.Rect(8, 14, 24, 18, kWhite); break;
            default: for (int q = 0; q < 4; ++q) ic.Rect(8 + 9 * (q % 2), 8 + 9 * (q / 2), 15 + 9 * (q % 2), 15 + 9 * (q / 2), kWhite); break;
            }
            png(ic, def / (std::string("stat_icon_") + names[k] + ".png"));
        }
    }
    for (int on = 0; on < 2; ++on)
        for (int hover = 0; hover < 2; ++hover) {
            std::string st = hover ? "_hover.png" : "_normal.png";
            png(Switch(on, hover, false), def / ((on ? "switch_on" : "switch_off") + st));
            png(Switch(on, hover, true), def / ((on ? "switch_active" : "switch_inactive") + st));
        }
    {
        Image log = Panel(420, 200, 0xFFFFFF, 0xE8EBEE, 0xB8BEC4);
        log.Rect(0, 0, 420, 4, kAccent);
        bmp(log, def / "Background_Log.bmp");
        Image wait = Panel(420, 200, 0xFFFFFF, 0xE8EBEE, 0xB8BEC4);
        wait.Rect(0, 0, 420, 4, C(0x1E90C8));
        bmp(wait, def / "Background_LogWait.bmp");
        Image warn(48, 48, C(0xFFFFFF));
        warn.Polygon({{24, 2}, {47, 44}, {1, 44}}, C(0xF2B705));
        TextCentered(warn, 24, 30, "!", 3, kDark);
        bmp(warn, def / "WARNING.bmp");
    }
    // Shared by all skins.
    png(Arrow(24, C(0x303438)), skins / "back.png");
    png(Arrow(24, kWhite), skins / "back_Cleaner.png");
    {
        Image s(16, 16);
        s.Ring(6.5, 6.5, 5, 2, C(0x606870));
        s.Line(10, 10, 14.5, 14.5, 2.5, C(0x606870));
        png(s, skins / "searchbar_icon.png");
    }
    png(Star(16, 0, C(0xF7B500), C(0xC8CCD0)), skins / "star_empty.png");
    png(Star(16, 0.5, C(0xF7B500), C(0xC8CCD0)), skins / "star_half.png");
    png(Star(16, 1, C(0xF7B500), C(0xC8CCD0)), skins / "star_full.png");
    png(Star(24, 0, C(0xF7B500), C(0xC8CCD0)), skins / "feedbackstar_empty.png");
    png(Star(24, 1, C(0xF7B500), C(0xC8CCD0)), skins / "feedbackstar_full.png");
    {
        Image big(256, 256);
        big.Circle(128, 128, 120, C(0xF7A40B));
        big.Circle(128, 128, 104, C(0xFFFFFF));
        TextCentered(big, 128, 128, "!", 16, C(0xF7A40B));
        png(big, skins / "BIG_PleaseDoSomething.png");
    }
    if (!ok) {
        std::fprintf(stderr, "skingen: a file could not be written\n");
        return 1;
    }
    return 0;
}
