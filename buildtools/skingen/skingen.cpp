// Draws the default skin at build time; runs on the build machine, never in the product.
//   skingen <skins folder> <icon package tarball> <rsvg-convert> <scratch folder>
// writes <skins>\default\... and the pictures that all skins share. Frames, panels and
// buttons are drawn here from shapes; the strip's symbols come from the icon package (table
// in stripe_cells.h) and the logo from our own SVG, both rendered by rsvg-convert.
#include "icon_package.h"
#include "image.h"
#include "png.h"
#include "stripe_cells.h"
#include "svg_render.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace skingen;

namespace {

Rgba Hue(double h, double s, double l) {
    auto f = [&](double n) {
        double k = std::fmod(n + h / 30.0, 12.0);
        double a = s * std::min(l, 1 - l);
        return l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    };
    return {f(0), f(8), f(4), 1};
}

const Rgba kWhite = C(0xFFFFFF), kAccentColour = C(0xF7A40B), kFrame = C(0x262C32);

// A cell that no window shows: a rounded tile in its own colour with its number, so that a
// wrong index in a page is easy to tell on screen.
Image PlainTile(int i) {
    Image c(64, 64);
    Rgba fill = Hue(std::fmod(i * 137.508, 360.0), 0.62, 0.46);
    Rgba edge = fill;
    edge.r *= 0.65;
    edge.g *= 0.65;
    edge.b *= 0.65;
    c.RoundRect(3, 3, 61, 61, 10, edge);
    c.RoundRect(6, 6, 58, 58, 8, fill);
    std::string num = std::to_string(i);
    DigitsCentered(c, 32, 32, num, num.size() >= 3 ? 3 : 4, kWhite);
    return c;
}

// The package's icons keep a margin of their own inside their box, so they fill the cell.
bool PasteIcon(Image& cell, const SvgRenderer& svg, const Glyph& g, int x, int y, int box) {
    auto img = svg.RenderIcon(g.icon, box, g.colour);
    if (!img) return false;
    cell.Paste(*img, x, y);
    return true;
}

std::optional<Image> SymbolCell(const SvgRenderer& svg, const CellSymbol& s) {
    Image cell(64, 64);
    if (!PasteIcon(cell, svg, s.symbol, 0, 0, 64)) return std::nullopt;
    if (s.overlay.icon) {
        // A light disc keeps the overlay apart from the icon below, which has the same weight.
        cell.Circle(48, 48, 15, C(0xFFFFFF, 0.92));
        if (!PasteIcon(cell, svg, s.overlay, 32, 32, 32)) return std::nullopt;
    }
    return cell;
}

// Every icon that the skin draws, each once.
std::vector<std::string> IconsUsed() {
    std::set<std::string> names{kWarningPicture.icon, kNoSnapshotPicture.icon};
    for (const CellSymbol& s : kCellSymbols) {
        names.insert(s.symbol.icon);
        if (s.overlay.icon) names.insert(s.overlay.icon);
    }
    return {names.begin(), names.end()};
}

// The strip, the list of what each cell shows, and the SVG of every symbol as drawn, so
// that anyone can tell which icon of the package a cell is.
bool DrawStrip(const SvgRenderer& svg, const std::string& version, const fs::path& skin, Image& strip) {
    std::map<int, const CellSymbol*> symbols;
    for (const CellSymbol& s : kCellSymbols) {
        if (s.cell < 0 || s.cell >= 256 || !symbols.emplace(s.cell, &s).second) {
            std::fprintf(stderr, "skingen: cell %d is out of range or listed twice\n", s.cell);
            return false;
        }
    }
    const fs::path sources = skin / "icon-sources";
    fs::create_directories(sources);
    std::ofstream list(skin / "ICONS.txt", std::ios::binary);
    list << "Symbols of the icon strip (stripe.png), one 64-pixel cell each.\r\n"
            "Icons: Fluent System Icons, npm package @fluentui/svg-icons "
         << version << ", MIT licence (see ICONS-LICENSE.txt);\r\n"
            "the SVG of every icon used, in the colour it is drawn in, is in icon-sources\\.\r\n\r\n";
    bool ok = true;
    std::set<std::string> written;
    auto keepSource = [&](const Glyph& g) {
        const std::string name = std::string(g.icon) + "-" + (g.colour + 1) + ".svg";
        if (written.insert(name).second) ok = WriteBinaryFile(sources / name, [&] {
            std::string text = svg.IconSource(g.icon, g.colour);
            return std::vector<std::uint8_t>(text.begin(), text.end());
        }()) && ok;
        return name;
    };
    for (int i = 0; i < 256; ++i) {
        char head[16];
        std::snprintf(head, sizeof head, "%3d  ", i);
        auto it = symbols.find(i);
        if (it == symbols.end()) {
            strip.Paste(PlainTile(i), 64 * i, 0);
            list << head << "plain tile (no window shows it)\r\n";
            continue;
        }
        const CellSymbol& s = *it->second;
        auto cell = SymbolCell(svg, s);
        if (!cell) return false;
        strip.Paste(*cell, 64 * i, 0);
        list << head << keepSource(s.symbol);
        if (s.overlay.icon) list << " + " << keepSource(s.overlay);
        list << "  -- " << s.why << "\r\n";
    }
    return ok && bool(list);
}

// The polygon moved inwards by t on every edge: each corner is where the two neighbouring
// edges, each shifted by t, meet, so the band between the two has the same width everywhere.
std::vector<std::pair<double, double>> Inset(const std::vector<std::pair<double, double>>& p, double t) {
    const std::size_t n = p.size();
    double area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        auto [x0, y0] = p[i];
        auto [x1, y1] = p[(i + 1) % n];
        area += x0 * y1 - x1 * y0;
    }
    const double side = area > 0 ? 1 : -1;
    struct Edge { double px, py, dx, dy; };
    std::vector<Edge> edges;
    for (std::size_t i = 0; i < n; ++i) {
        auto [x0, y0] = p[i];
        auto [x1, y1] = p[(i + 1) % n];
        double dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
        edges.push_back({x0 - side * dy / len * t, y0 + side * dx / len * t, dx, dy});
    }
    std::vector<std::pair<double, double>> out;
    for (std::size_t i = 0; i < n; ++i) {
        const Edge& a = edges[(i + n - 1) % n];
        const Edge& b = edges[i];
        double cross = a.dx * b.dy - a.dy * b.dx;
        double s = ((b.px - a.px) * b.dy - (b.py - a.py) * b.dx) / cross;
        out.push_back({a.px + s * a.dx, a.py + s * a.dy});
    }
    return out;
}

// A rating star: the part left of fillPart of the width filled, the rest empty. Each star
// has its own outline so that it reads on white rows as well as on the orange of a
// selected row, where the gold fill alone would vanish.
struct StarColours { Rgba outline, fill; };
const StarColours kStarFull{C(0x5C3A00), C(0xFFC21A)};   // dark brown on gold
const StarColours kStarEmpty{C(0x4A5058), C(0xF4F5F7)};  // slate grey on near white

Image Star(int size, double fillPart) {
    Image s(size, size);
    std::vector<std::pair<double, double>> pts;
    double cx = size / 2.0, cy = size / 2.0 + size * 0.04, ro = size * 0.49, ri = size * 0.22;
    for (int k = 0; k < 10; ++k) {
        double ang = -std::numbers::pi / 2 + k * std::numbers::pi / 5;
        double r = (k % 2) ? ri : ro;
        pts.push_back({cx + r * std::cos(ang), cy + r * std::sin(ang)});
    }
    const auto inner = Inset(pts, size / 16.0);
    const StarColours& frame = fillPart > 0 ? kStarFull : kStarEmpty;
    s.Polygon(pts, frame.outline);
    s.Polygon(inner, kStarEmpty.fill);
    if (fillPart > 0) {
        Image f(size, size);
        f.Polygon(inner, kStarFull.fill);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (x < size * fillPart) s.Blend(x, y, f.At(x, y), 1);
    }
    return s;
}

// The symbol of a caption button as SVG: every symbol is one 2-pixel stroke in one colour,
// square ones 14 pixels and round ones 15 pixels across around the button's centre (16, 14),
// so that no button looks heavier or larger than its neighbours.
std::string CaptionGlyphSvg(const std::string& kind, const char* colour) {
    std::string body;
    if (kind == "close") {
        body = R"(<path d="M11 9 L21 19 M21 9 L11 19"/>)";
    } else if (kind == "minimize") {
        body = R"(<path d="M10 19 H22"/>)";
    } else if (kind == "maximize") {
        body = R"(<rect x="10" y="8" width="12" height="12" rx="1"/>)";
    } else if (kind == "unmax") {
        body = R"(<rect x="10" y="11" width="9" height="9" rx="1"/><path d="M13 11 V8 H22 V17 H19"/>)";
    } else if (kind == "help") {
        body = std::string(R"(<circle cx="16" cy="14" r="6.5"/>)"
                           R"(<path d="M14 12.4 a2 2 0 1 1 2.9 1.8 c-0.6 0.3 -0.9 0.7 -0.9 1.3 v0.3"/>)"
                           R"(<circle cx="16" cy="18" r="1.1" stroke="none" fill=")") +
               colour + "\"/>";
    } else if (kind == "settings") {
        // Eight teeth around a hub: the outline of the wheel, then the hub's ring.
        const std::pair<double, double> tooth[] = {{-0.36, 4.9}, {-0.17, 6.9}, {0.17, 6.9}, {0.36, 4.9}};
        std::string pts;
        for (int k = 0; k < 8; ++k) {
            double a = k * std::numbers::pi / 4;
            for (auto [da, r] : tooth) {
                char xy[40];
                std::snprintf(xy, sizeof xy, "%.2f,%.2f ", 16 + r * std::cos(a + da), 14 + r * std::sin(a + da));
                pts += xy;
            }
        }
        body = "<polygon points=\"" + pts + "\"/>" + R"(<circle cx="16" cy="14" r="2"/>)";
    } else if (kind == "feedback") {
        body = R"(<path d="M11 8 H21 A2 2 0 0 1 23 10 V16 A2 2 0 0 1 21 18 H16 L12.5 21 V18 H11 A2 2 0 0 1 9 16 V10 A2 2 0 0 1 11 8 Z"/>)";
    } else if (kind == "internet") {
        body = R"(<circle cx="16" cy="14" r="6.5"/><ellipse cx="16" cy="14" rx="2.8" ry="6.5"/><path d="M9.5 14 H22.5"/>)";
    }
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="28" viewBox="0 0 32 28">)") +
           "<g fill=\"none\" stroke=\"" + colour +
           "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">" + body + "</g></svg>\n";
}

// Caption button: the symbol on a rounded square that lights up when hovered.
std::optional<Image> CaptionButton(const SvgRenderer& svg, const std::string& kind, bool hover, bool disabled = false) {
    Image b(32, 28);
    if (hover) b.RoundRect(1, 1, 31, 27, 4, kind == "close" ? C(0xD83B3B) : C(0x3C4650));
    const char* colour = disabled ? "#6a6f75" : "#ffffff";
    auto glyph = svg.Render(CaptionGlyphSvg(kind, colour), 32, 28,
                            "caption_" + kind + (disabled ? "_disabled" : "") + (hover ? "_hover" : ""));
    if (!glyph) return std::nullopt;
    b.Paste(*glyph, 0, 0);
    return b;
}

Image Panel(int w, int h, int top, int bottom, int frame) {
    Image p(w, h);
    p.VGradient(0, 0, w, h, C(top), C(bottom));
    if (frame >= 0) {
        p.Rect(0, 0, w, 1, C(frame));
        p.Rect(0, h - 1, w, h, C(frame));
        p.Rect(0, 0, 1, h, C(frame));
        p.Rect(w - 1, 0, w, h, C(frame));
    }
    return p;
}

Image Switch(bool on, bool hover, bool active) {
    Image s(96, 36);
    Rgba track = on ? (active ? C(0x2E9E4F) : C(0x58B873)) : (active ? C(0x9A9EA3) : C(0xBFC3C7));
    if (hover) {
        track.r = std::min(1.0, track.r * 1.12);
        track.g = std::min(1.0, track.g * 1.12);
        track.b = std::min(1.0, track.b * 1.12);
    }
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

// The product's mark: a well in the accent colour with the tide's waves in it, beside the
// name. Drawn as SVG so that its curves and letters are smooth at any size.
std::string LogoSvg() {
    return R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="230" height="72" viewBox="0 0 230 72">
 <rect width="230" height="72" fill="#262c32"/>
 <defs>
  <linearGradient id="well" x1="0" y1="0" x2="0" y2="1">
   <stop offset="0" stop-color="#ffbe3b"/>
   <stop offset="1" stop-color="#e8890a"/>
  </linearGradient>
  <clipPath id="inside"><circle cx="36" cy="36" r="19"/></clipPath>
 </defs>
 <circle cx="36" cy="36" r="22" fill="url(#well)"/>
 <g clip-path="url(#inside)" fill="none" stroke="#262c32" stroke-width="3.6" stroke-linecap="round">
  <path d="M12 31 q6 -6 12 0 t12 0 t12 0 t12 0"/>
  <path d="M12 41 q6 -6 12 0 t12 0 t12 0 t12 0" opacity="0.8"/>
  <path d="M12 51 q6 -6 12 0 t12 0 t12 0 t12 0" opacity="0.6"/>
 </g>
 <text x="68" y="33" font-family="DejaVu Sans, Verdana, sans-serif" font-size="17" font-weight="bold" fill="#ffffff">Quorvane</text>
 <text x="68" y="53" font-family="DejaVu Sans, Verdana, sans-serif" font-size="13" letter-spacing="1.6" fill="#f7a40b">TIDEWELL 7</text>
</svg>
)svg";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: skingen <skins folder> <icon package tarball> <rsvg-convert> <scratch folder>\n");
        return 2;
    }
    fs::path skins = argv[1], def = skins / "default";
    const fs::path scratch = argv[4];
    const auto package = ExtractIconPackage(argv[2], IconsUsed(), scratch / "icon-package");
    if (!package) return 1;
    SvgRenderer svg(argv[3], package->icons, scratch / "renders");
    fs::create_directories(def);
    bool ok = true;
    auto png = [&](const Image& i, const fs::path& p) { ok = SavePng(i, p) && ok; };
    auto bmp = [&](const Image& i, const fs::path& p) { ok = SaveBmp(i, p) && ok; };
    // A picture that the renderer cannot make fails the build; no skin ships half drawn.
    auto rendered = [&](std::optional<Image> i) {
        if (!i) {
            ok = false;
            return Image(1, 1);
        }
        return *i;
    };

    {
        // [Navi] colours are drawn with GDI+ and carry their alpha ($AARRGGBB); every other
        // colour is a plain $BBGGRR, since a nine-character text is read as $AARRGGBB.
        std::ofstream ini(def / "skin.ini", std::ios::binary);
        ini << "[SkinInfo]\r\nDisplayName=Default\r\nDisplay1=Light pages, dark frame\r\nDisplay2=Drawn for this program\r\n\r\n"
               "[VurnButtons]\r\nFontColor=$202020\r\nBorderColor_Normal=$0BA4F7\r\nBorderColor_Hover=$0BBDF7\r\n"
               "BorderColor_Disabled=$B0AAA8\r\n\r\n"
               "[Navi]\r\nFont_Normal=$FF303438\r\nFont_Normal_Shadow=$60FFFFFF\r\nFont_Down=$FFFFFFFF\r\nFont_Down_Shadow=$60000000\r\n\r\n"
               "[Navi_resizeable]\r\nFontColor_Normal=$303438\r\nFontColor_Down=$FFFFFF\r\nSelector_ColorFrom=$0BA4F7\r\n"
               "Selector_ColorTo=$0880D0\r\n\r\n"
               "[BM14_MainMenuButton]\r\nColor=$F0F0F0\r\nColorTo=$D8D8D8\r\nColorMirror=$D0D0D0\r\nColorMirrorTo=$E8E8E8\r\n\r\n"
               "[StartScreens]\r\nFontColor_Logger_Normal=$303438\r\n";
        ok = bool(ini) && ok;
    }
    Image strip(64 * 256, 64);
    if (!DrawStrip(svg, package->version, def, strip)) {
        std::fprintf(stderr, "skingen: the icon strip could not be drawn\n");
        return 1;
    }
    png(strip, def / "stripe.png");
    png(strip, skins / "stripe.png");

    Image preview(128, 72);
    preview.Rect(0, 0, 128, 72, kFrame);
    preview.Rect(30, 10, 124, 68, C(0xF4F5F6));
    preview.Rect(4, 14, 26, 18, kAccentColour);
    for (int k = 0; k < 4; ++k) preview.Rect(36, 18 + 12 * k, 110, 24 + 12 * k, C(0xC8CCD0));
    png(preview, def / "preview_small.png");

    Image asker = Panel(520, 220, 0xFFFFFF, 0xE8EBEE, 0xB8BEC4);
    asker.Rect(0, 0, 520, 4, kAccentColour);
    bmp(asker, def / "Background_Asker.bmp");
    bmp(Panel(240, 560, 0xEEF0F2, 0xDDE1E5, -1), def / "navi.bmp");
    {
        Image act(200, 42);
        act.RoundRect(0, 0, 200, 42, 4, kAccentColour);
        png(act, def / "menu_active.png");
        Image hov(200, 42);
        hov.RoundRect(0, 0, 200, 42, 4, C(0xF7A40B, 0.28));
        png(hov, def / "menu_hover.png");
    }
    bmp(Panel(8, 64, 0x3A434C, 0x262C32, -1), def / "Navi_Top_tiled.bmp");
    png(Grip(), def / "grip.png");
    bmp(Panel(230, 8, 0x262C32, 0x262C32, -1), def / "breadnavi_tile.bmp");
    {
        bmp(rendered(svg.Render(LogoSvg(), 230, 72, "breadnavi_logo")), def / "breadnavi_logo.bmp");
        Image down(230, 52);
        down.Rect(0, 0, 230, 52, C(0x323A42));
        down.Rect(0, 0, 5, 52, kAccentColour);
        bmp(down, def / "breadnavi_down.bmp");
    }
    {
        for (const char* k : {"close", "minimize", "maximize"}) {
            png(rendered(CaptionButton(svg, k, false)), def / (std::string("but_") + k + ".png"));
            png(rendered(CaptionButton(svg, k, true)), def / (std::string("but_") + k + "_hover.png"));
        }
        png(rendered(CaptionButton(svg, "maximize", false, true)), def / "but_maximize_disabled.png");
        for (const char* k : {"unmax", "help", "settings", "feedback", "internet"}) {
            png(rendered(CaptionButton(svg, k, false)), def / (std::string("but_") + k + "_normal.png"));
            png(rendered(CaptionButton(svg, k, true)), def / (std::string("but_") + k + "_hover.png"));
        }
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
        log.Rect(0, 0, 420, 4, kAccentColour);
        bmp(log, def / "Background_Log.bmp");
        Image wait = Panel(420, 200, 0xFFFFFF, 0xE8EBEE, 0xB8BEC4);
        wait.Rect(0, 0, 420, 4, C(0x1E90C8));
        bmp(wait, def / "Background_LogWait.bmp");
        Image warn(48, 48, C(0xFFFFFF));
        warn.Paste(rendered(svg.RenderIcon(kWarningPicture.icon, 48, kWarningPicture.colour)), 0, 0);
        bmp(warn, def / "WARNING.bmp");
    }
    // Shared by all skins.
    png(Arrow(24, C(0x303438)), skins / "back.png");
    // The cleaners' back button (to their summary) sits on the same white face as the
    // others: an arrow in the accent colour, told apart from the way back to the menu.
    png(Arrow(24, kAccentColour), skins / "back_Cleaner.png");
    {
        Image s(16, 16);
        s.Ring(6.5, 6.5, 5, 2, C(0x606870));
        s.Line(10, 10, 14.5, 14.5, 2.5, C(0x606870));
        png(s, skins / "searchbar_icon.png");
    }
    png(Star(16, 0), skins / "star_empty.png");
    png(Star(16, 0.5), skins / "star_half.png");
    png(Star(16, 1), skins / "star_full.png");
    png(Star(24, 0), skins / "feedbackstar_empty.png");
    png(Star(24, 1), skins / "feedbackstar_full.png");
    // The snapshots page shows it while there is no snapshot yet: take one.
    png(rendered(svg.RenderIcon(kNoSnapshotPicture.icon, 256, kNoSnapshotPicture.colour)), skins / "BIG_PleaseDoSomething.png");
    if (!ok) {
        std::fprintf(stderr, "skingen: a picture could not be drawn or written\n");
        return 1;
    }
    return 0;
}
