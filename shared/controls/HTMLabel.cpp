// HTML subset: tokenising, styled words laid out in wrapped lines, and drawing.
#include "HTMLabel.h"
#include "vurn_INI.h"

#include "SkinAll.h"
#include "ui_gdi.h"
#include "text_helpers.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <optional>

namespace zq::ui {

namespace {

// A parsed tag: for "/b" the name is "/B". Attribute values keep their case.
struct Tag {
    std::wstring name;  // upper case, "/" prefix for closing tags
    std::map<std::wstring, std::wstring> attrs;  // upper-case keys
};

// The name ends at a blank or a "/", so "br/" gives BR, while a leading "/" stays part of a
// closing name. Keys without "=" get an empty value, an unclosed quote takes the rest of the body,
// and a repeated key keeps its last value. Example: "img src='idx:3' align=middle" gives IMG with
// SRC "idx:3" and ALIGN "middle".
Tag ParseTag(const std::wstring& body) {
    Tag t;
    std::size_t i = 0;
    while (i < body.size() && std::iswspace(body[i])) ++i;
    std::size_t s = i;
    while (i < body.size() && !std::iswspace(body[i]) && body[i] != L'/') ++i;
    if (i == s && i < body.size() && body[i] == L'/') {
        ++i;
        while (i < body.size() && !std::iswspace(body[i])) ++i;
    }
    t.name = Text_Upper(body.substr(s, i - s));
    while (i < body.size()) {
        while (i < body.size() && (std::iswspace(body[i]) || body[i] == L'/')) ++i;
        std::size_t ks = i;
        while (i < body.size() && body[i] != L'=' && !std::iswspace(body[i])) ++i;
        std::wstring key = Text_Upper(body.substr(ks, i - ks));
        while (i < body.size() && std::iswspace(body[i])) ++i;
        std::wstring value;
        if (i < body.size() && body[i] == L'=') {
            ++i;
            while (i < body.size() && std::iswspace(body[i])) ++i;
            if (i < body.size() && (body[i] == L'"' || body[i] == L'\'')) {
                wchar_t q = body[i++];
                std::size_t vs = i;
                while (i < body.size() && body[i] != q) ++i;
                value = body.substr(vs, i - vs);
                if (i < body.size()) ++i;
            } else {
                std::size_t vs = i;
                while (i < body.size() && !std::iswspace(body[i])) ++i;
                value = body.substr(vs, i - vs);
            }
        }
        if (!key.empty()) t.attrs[key] = value;
    }
    return t;
}

struct Token {
    bool isTag = false;
    std::wstring text;
    Tag tag;
};

// Splits into text and tag tokens: "a<b>c" gives text "a", tag B, text "c". A "<" without a later
// ">" is kept as text to the end. Entities are decoded per text run, after the tags have been cut
// out.
std::vector<Token> Tokenize(const std::wstring& html) {
    std::vector<Token> out;
    std::wstring text;
    auto flush = [&] {
        if (!text.empty()) out.push_back({false, Html_DecodeEntities(text), {}});
        text.clear();
    };
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] == L'<') {
            std::size_t e = html.find(L'>', i);
            if (e == std::wstring::npos) { text += html.substr(i); break; }
            flush();
            out.push_back({true, {}, ParseTag(html.substr(i + 1, e - i - 1))});
            i = e;
        } else if (html[i] == L'\r' || html[i] == L'\n' || html[i] == L'\t') {
            text.push_back(L' ');
        } else {
            text.push_back(html[i]);
        }
    }
    flush();
    return out;
}

COLORREF HtmlColor(const std::wstring& v, COLORREF fallback) {
    if (v.empty()) return fallback;
    // Values that start with a digit, "#", "$" or "cl" go to the skin's parser. Others are looked
    // up among the twelve web names, so "red" gives RGB(255, 0, 0) and an unknown name such as
    // "teal" keeps the fallback.
    if (v[0] == L'#' || v[0] == L'$' || std::iswdigit(v[0]) || Text_Upper(v).rfind(L"CL", 0) == 0) return Skin_TextToColor(v);
    static const std::map<std::wstring, COLORREF> web = {
        {L"BLACK", RGB(0, 0, 0)},     {L"WHITE", RGB(255, 255, 255)}, {L"RED", RGB(255, 0, 0)},
        {L"GREEN", RGB(0, 128, 0)},   {L"BLUE", RGB(0, 0, 255)},      {L"GRAY", RGB(128, 128, 128)},
        {L"NAVY", RGB(0, 0, 128)},    {L"MAROON", RGB(128, 0, 0)},    {L"ORANGE", RGB(255, 165, 0)},
        {L"SILVER", RGB(192, 192, 192)}, {L"YELLOW", RGB(255, 255, 0)}, {L"PURPLE", RGB(128, 0, 128)}};
    auto it = web.find(Text_Upper(v));
    return it == web.end() ? fallback : it->second;
}

struct Style {
    TFont font;
};

// One placed word, blank or image. x is its offset from the line start; ascent and descent are its
// extent above and below the baseline.
struct Item {
    enum Kind { Word, Image } kind = Word;
    std::wstring text;
    TFont font;
    const Bitmap32* image = nullptr;
    int imageAlign = 0;  // 0 baseline, 1 middle, 2 top
    int x = 0, width = 0, ascent = 0, descent = 0;
};

struct Line {
    std::vector<Item> items;
    int align = 0;  // 0 left, 1 centre, 2 right
    int width = 0, ascent = 0, descent = 0;
};

struct Metrics { int width, ascent, descent; };

Metrics MeasureWord(HDC dc, const TFont& f, const std::wstring& s) {
    SelectedObject font(dc, f.Handle());
    SIZE sz{0, 0};
    ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    return {sz.cx, tm.tmAscent, tm.tmDescent};
}

// Where the system puts the end of each character of a text it draws in one go: the
// words and blanks of a run take their room from these, so each word of a line sits where
// the system's drawing of the whole line puts it, and a word's box is its advance, not its
// ink (a glyph reaching past its advance overlaps the blank after it there too).
std::vector<int> CharacterEnds(HDC dc, const TFont& f, const std::wstring& s, TEXTMETRICW& tm) {
    SelectedObject font(dc, f.Handle());
    ::GetTextMetricsW(dc, &tm);
    std::vector<int> ends(s.size());
    SIZE size{};
    // ends[i] is the width of the first i + 1 characters; an empty text yields an empty list.
    if (s.empty() || !::GetTextExtentExPointW(dc, s.c_str(), static_cast<int>(s.size()), 0, nullptr, ends.data(), &size)) {
        // Without the extents in place: each character measured up to it.
        for (std::size_t i = 0; i < s.size(); ++i) {
            ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(i + 1), &size);
            ends[i] = size.cx;
        }
    }
    return ends;
}

// Draws a word with each character at the advance its measuring gave: some renderers place
// glyphs wider apart than they report (Wine's for fonts drawn without smoothing), and a word
// drawn wider than measured fills the blank after it.
void DrawWord(HDC dc, int x, int y, const std::wstring& s) {
    // For ends 7, 14, 20 the loop below leaves advances 7, 7, 6, so each character is drawn at its
    // measured step.
    std::vector<int> advances(s.size());
    SIZE size{};
    if (s.empty() || !::GetTextExtentExPointW(dc, s.c_str(), static_cast<int>(s.size()), 0, nullptr,
                                              advances.data(), &size)) {
        ::TextOutW(dc, x, y, s.c_str(), static_cast<int>(s.size()));
        return;
    }
    // The extents are where each character ends; their differences are the advances.
    for (size_t i = advances.size() - 1; i > 0; --i) advances[i] -= advances[i - 1];
    ::ExtTextOutW(dc, x, y, 0, nullptr, s.c_str(), static_cast<UINT>(s.size()), advances.data());
}

} // namespace

// Only text and BR survive: "a<b>b</b><br>c" gives "ab", CR LF, "c".
std::wstring Html_PlainText(const std::wstring& html) {
    std::wstring out;
    for (const Token& t : Tokenize(html)) {
        if (!t.isTag) out += t.text;
        else if (t.tag.name == L"BR") out += L"\r\n";
    }
    return out;
}

SIZE Html_Render(HDC dc, const std::wstring& html, const HtmlRenderOptions& o, int ox, int oy, bool draw) {
    // With no target DC the screen's DC is used for measuring; drawing happens only when draw is
    // set and a dc is given.
    WindowDC screen(nullptr);
    HDC mdc = dc ? dc : screen.get();
    std::vector<Line> lines(1);
    std::vector<Style> stack{{o.font}};
    int align = 0;
    int x = 0;
    // Wrapping needs both wordWrap and a positive width; otherwise text stays on the lines that BR
    // and P make.
    bool wrap = o.wordWrap && o.maxWidth > 0;
    // The line ended at a blank that did not fit: what follows starts the next line.
    bool endedAtBlank = false;
    auto newLine = [&] {
        lines.push_back({});
        // A new line takes the current paragraph alignment and starts at x 0.
        lines.back().align = align;
        x = 0;
        endedAtBlank = false;
    };
    auto place = [&](Item it) {
        const bool blank = it.kind == Item::Word && it.text == L" ";
        if (endedAtBlank && !blank) newLine();
        Line* l = &lines.back();
        // Blanks that end one run and start the next are one blank.
        if (blank && !l->items.empty() && l->items.back().kind == Item::Word && l->items.back().text == L" ") return;
        // Example with maxWidth 100: "Hello" 40, blank 5, "world" 40 and blank 5 reach x 90.
        // "again" (40) would end at 130. The last item is a blank, so k stays, nothing is carried,
        // and "again" starts the next line at 0. When the line is a single word, k falls to 0 and
        // the word stays, overflowing.
        if (wrap && x + it.width > o.maxWidth && !l->items.empty()) {
            if (blank) {  // no blank at a line start
                endedAtBlank = true;
                return;
            }
            // Lines break at blanks only: the pieces of a word that changes its style on the
            // way ("<b>Delete</b>,") go to the next line together, and a word that is the
            // whole line stays on it, as any long word does.
            std::size_t k = l->items.size();
            if (it.kind == Item::Word)
                while (k > 0 && l->items[k - 1].kind == Item::Word && l->items[k - 1].text != L" ") --k;
            if (k > 0) {
                std::vector<Item> carried(std::make_move_iterator(l->items.begin() + static_cast<std::ptrdiff_t>(k)),
                                          std::make_move_iterator(l->items.end()));
                l->items.erase(l->items.begin() + static_cast<std::ptrdiff_t>(k), l->items.end());
                newLine();
                l = &lines.back();
                for (Item& c : carried) {
                    c.x = x;
                    x += c.width;
                    l->items.push_back(std::move(c));
                }
            }
        }
        // A blank at the very start of a line is dropped; after IND has moved x, it is kept.
        if (it.kind == Item::Word && it.text == L" " && l->items.empty() && x == 0) return;
        it.x = x;
        x += it.width;
        l->items.push_back(std::move(it));
    };
    for (const Token& t : Tokenize(html)) {
        const TFont& cur = stack.back().font;
        if (!t.isTag) {
            // Words and the blanks between them are placed one by one so lines break at blanks;
            // a row of blanks is one blank, as in any HTML.
            std::wstring run;
            for (wchar_t c : t.text)
                if (c != L' ' || run.empty() || run.back() != L' ') run.push_back(c);
            TEXTMETRICW tm{};
            const std::vector<int> ends = CharacterEnds(mdc, cur, run, tm);
            std::size_t i = 0;
            while (i < run.size()) {
                std::size_t j = i + 1;
                if (run[i] != L' ')
                    while (j < run.size() && run[j] != L' ') ++j;
                Item piece{Item::Word, run.substr(i, j - i), cur};
                // Widths come from the run's character ends: for "ab cd" with ends 6, 12, 15, 21,
                // 27, "ab" gets 12, the blank 3 and "cd" 27 - 15 = 12.
                piece.width = ends[j - 1] - (i > 0 ? ends[i - 1] : 0);
                piece.ascent = tm.tmAscent;
                piece.descent = tm.tmDescent;
                place(std::move(piece));
                i = j;
            }
            continue;
        }
        const std::wstring& n = t.tag.name;
        auto attr = [&](const wchar_t* k) {
            auto it = t.tag.attrs.find(k);
            return it == t.tag.attrs.end() ? std::wstring() : it->second;
        };
        // Each opening style tag pushes a copy of the current style with its change. Any closing
        // one pops the top, whichever tag opened it, and the base style is never popped.
        if (n == L"B" || n == L"I" || n == L"U" || n == L"S" || n == L"FONT") {
            Style s = stack.back();
            if (n == L"B") s.font.Bold = true;
            if (n == L"I") s.font.Italic = true;
            if (n == L"U") s.font.Underline = true;
            if (n == L"S") s.font.StrikeOut = true;
            if (n == L"FONT") {
                s.font.Color = HtmlColor(attr(L"COLOR"), ColorToRGB(s.font.Color));
                if (auto f = attr(L"FACE"); !f.empty()) s.font.Name = f;
                if (auto z = attr(L"SIZE"); !z.empty()) {
                    int pt = _wtoi(z.c_str());
                    // SIZE is in points at 96 pixels per inch: 12 gives MulDiv(12, 96, 72) = 16,
                    // stored as height -16. Zero or unreadable sizes are ignored.
                    if (pt > 0) s.font.Height = -::MulDiv(pt, 96, 72);
                }
            }
            stack.push_back(s);
        } else if (n == L"/B" || n == L"/I" || n == L"/U" || n == L"/S" || n == L"/FONT") {
            if (stack.size() > 1) stack.pop_back();
        } else if (n == L"BR") {
            // Each BR starts a line, so two in a row leave an empty line of the base font's
            // height.
            newLine();
        } else if (n == L"P") {
            std::wstring a = Text_Upper(attr(L"ALIGN"));
            align = a == L"CENTER" ? 1 : a == L"RIGHT" ? 2 : 0;
            // A new line is started only when the current one has items, so a P at the start or
            // after a BR adds no empty line.
            if (!lines.back().items.empty()) newLine();
            lines.back().align = align;
        } else if (n == L"/P") {
            align = 0;
            if (!lines.back().items.empty()) newLine();
            lines.back().align = 0;
        } else if (n == L"IND") {
            // Moves x to the X attribute but never back: at x 10, X 40 gives 40; at x 60 it stays
            // 60.
            x = std::max(x, _wtoi(attr(L"X").c_str()));
        } else if (n == L"IMG") {
            std::wstring src = attr(L"SRC");
            // Only "idx:N" sources (in any case) are shown, with N indexing o.images; a missing
            // list or an index with no picture shows nothing.
            if (Text_Upper(src).rfind(L"IDX:", 0) == 0 && o.images) {
                const Bitmap32* pic = o.images->Item(_wtoi(src.c_str() + 4));
                if (pic) {
                    Item im{Item::Image, {}, cur, pic};
                    std::wstring a = Text_Upper(attr(L"ALIGN"));
                    im.imageAlign = a == L"MIDDLE" || a == L"CENTER" ? 1 : a == L"TOP" ? 2 : 0;
                    im.width = pic->Width();
                    auto m = MeasureWord(mdc, cur, L"X");
                    if (im.imageAlign == 1) {
                        // Middle centres the picture on half the font's ascent minus descent:
                        // ascent 13, descent 3 and a 16 high picture give mid 5, ascent 13,
                        // descent 3.
                        int mid = (m.ascent - m.descent) / 2;
                        im.ascent = mid + pic->Height() / 2;
                        im.descent = pic->Height() - im.ascent;
                    } else if (im.imageAlign == 2) {
                        // Top aligns the picture's top with the font's ascent; baseline puts all
                        // of the picture above the baseline.
                        im.ascent = m.ascent;
                        im.descent = pic->Height() - m.ascent;
                    } else {
                        im.ascent = pic->Height();
                        im.descent = 0;
                    }
                    place(im);
                }
            }
        }
    }
    // Line metrics: an empty line still takes the base font's height.
    auto base = MeasureWord(mdc, o.font, L"X");
    // Base metrics are those of "X" in the label font; they serve only lines that have no items.
    int totalH = 0, maxW = 0;
    for (Line& l : lines) {
        l.ascent = base.ascent;
        l.descent = base.descent;
        bool any = false;
        for (Item& it : l.items) {
            // The first item replaces the base metrics, so a line holding only a 10 pixel image at
            // baseline is 10 high, not the font's height.
            if (!any) { l.ascent = it.ascent; l.descent = it.descent; any = true; }
            l.ascent = std::max(l.ascent, it.ascent);
            l.descent = std::max(l.descent, it.descent);
        }
        while (!l.items.empty() && l.items.back().kind == Item::Word && l.items.back().text == L" ") l.items.pop_back();
        // Trailing blanks are dropped first, so the width and right or centre alignment ignore
        // them.
        l.width = l.items.empty() ? 0 : l.items.back().x + l.items.back().width;
        maxW = std::max(maxW, l.width);
        totalH += l.ascent + l.descent;
    }
    if (draw && dc) {
        int y = oy;
        int boxW = o.maxWidth > 0 ? o.maxWidth : maxW;
        ::SetBkMode(dc, TRANSPARENT);
        for (const Line& l : lines) {
            int shift = l.align == 1 ? (boxW - l.width) / 2 : l.align == 2 ? boxW - l.width : 0;
            for (const Item& it : l.items) {
                int ix = ox + shift + it.x;
                if (it.kind == Item::Image) {
                    // Each item's top is y + line ascent - item ascent, which puts all items of a
                    // line on one baseline.
                    it.image->Draw(dc, ix, y + l.ascent - it.ascent);
                } else {
                    SelectedObject font(dc, it.font.Handle());
                    ::SetTextColor(dc, ColorToRGB(it.font.Color));
                    DrawWord(dc, ix, y + l.ascent - it.ascent, it.text);
                }
            }
            y += l.ascent + l.descent;
        }
    }
    // The size is the widest line and the sum of the line heights, whether or not anything was
    // drawn.
    return SIZE{maxW, totalH};
}

THTMLabel::THTMLabel() {
    width_ = 100;
    height_ = 20;
}

// Lines are joined with CR LF, which Tokenize turns into a blank, so stored lines flow together
// and only BR breaks them.
std::wstring THTMLabel::HTMLTextJoined() const {
    std::wstring s;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i) s += L"\r\n";
        s += lines_[i];
    }
    return s;
}

std::wstring THTMLabel::Caption() const { return HTMLTextJoined(); }

// Splits only at CR LF pairs: "a\r\nb" gives two lines, a lone LF stays inside a line, and empty
// text gives one empty line.
void THTMLabel::SetCaption(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = text.find(L"\r\n", start);
        lines.push_back(text.substr(start, p == std::wstring::npos ? std::wstring::npos : p - start));
        if (p == std::wstring::npos) break;
        start = p + 2;
    }
    SetHTMLText(lines);
}

void THTMLabel::SetHTMLText(const std::vector<std::wstring>& lines) {
    lines_ = lines;
    Invalidate();
}

void THTMLabel::PrepareLayout(HDC dc) {
    // Vertical sizing keeps the width and wraps at it, taking the text's height. Horizontal sizing
    // keeps the height and takes the unwrapped width. Any other type takes both measured sizes.
    if (!AutoSizing) return;
    HtmlRenderOptions o{font_, Images, WordWrap && AutoSizeType == TAutoSizeType::asVertical,
                        AutoSizeType == TAutoSizeType::asVertical ? Width() : 0};
    SIZE s = Html_Render(dc, HTMLTextJoined(), o, 0, 0, false);
    int w = AutoSizeType == TAutoSizeType::asVertical ? Width() : static_cast<int>(s.cx);
    int h = AutoSizeType == TAutoSizeType::asHorizontal ? Height() : static_cast<int>(s.cy);
    if (w != Width() || h != Height()) SetBounds(left_, top_, w, h);
}

void THTMLabel::Paint(HDC dc) {
    // An opaque label fills its background before the text; a transparent one leaves what lies
    // below.
    if (!Transparent) {
        FillSolid(dc, RECT{0, 0, Width(), Height()}, ColorToRGB(color_));
    }
    HtmlRenderOptions o{font_, Images, WordWrap, Width()};
    std::wstring html = HTMLTextJoined();
    int y = 0;
    // Centre and bottom alignment measure first: height 100 and text 40 give y 30 when centred or
    // 60 at the bottom.
    if (VAlignment != TVAlignment::tvaTop) {
        SIZE s = Html_Render(dc, html, o, 0, 0, false);
        y = VAlignment == TVAlignment::tvaCenter ? (Height() - s.cy) / 2 : Height() - s.cy;
    }
    Html_Render(dc, html, o, 0, y, true);
}

} // namespace zq::ui
