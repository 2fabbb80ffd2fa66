// HTML label: mark-up removal, word places and blanks, wrapping and auto height, alignment, indent, colour,
// images from the image list, and the line slots the translation uses.
#include "HTMLabel.h"

#include "ui_gdi.h"
#include "ui_testhooks.h"
#include "win_handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace zq::ui;

namespace {

struct Host : Form {
    Host() {
        SetColor(RGB(255, 255, 255));
        SetClientSize(400, 300);
        PlaceOffScreen();
    }
    THTMLabel& Label(int l, int t, int w, int h, const std::wstring& html) {
        auto& x = Make<THTMLabel>();
        x.SetParent(this);
        x.SetBounds(l, t, w, h);
        x.FontRef().Color = RGB(0, 0, 0);
        x.SetCaption(html);
        return x;
    }
};

// First column (from the left) inside r holding a pixel that is not white.
int FirstInkColumn(const Bitmap32& b, RECT r) {
    for (int x = r.left; x < r.right; ++x)
        for (int y = r.top; y < r.bottom; ++y)
            if (b.Pixel(x, y) != MakeArgb(255, 255, 255, 255)) return x;
    return -1;
}

bool HasPixel(const Bitmap32& b, RECT r, Argb c) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (b.Pixel(x, y) == c) return true;
    return false;
}

// Liberation Sans, which Wine draws without smoothing at small sizes, loaded for this
// process alone while the object lives. Only while no other face is drawn: Wine would take
// it for faces it lacks.
struct LiberationSans {
    std::vector<std::wstring> paths;
    bool complete = true;
    LiberationSans() {
        const std::wstring folder = L"Z:\\usr\\share\\fonts\\truetype\\liberation\\";
        for (const wchar_t* file : {L"LiberationSans-Regular.ttf", L"LiberationSans-Bold.ttf",
                                    L"LiberationSans-Italic.ttf", L"LiberationSans-BoldItalic.ttf"}) {
            if (::AddFontResourceExW((folder + file).c_str(), FR_PRIVATE, nullptr) > 0) paths.push_back(folder + file);
            else complete = false;
        }
    }
    ~LiberationSans() {
        for (const std::wstring& path : paths) ::RemoveFontResourceExW(path.c_str(), FR_PRIVATE, nullptr);
    }
    LiberationSans(const LiberationSans&) = delete;
    LiberationSans& operator=(const LiberationSans&) = delete;
};

// A white memory picture to draw text on.
struct Canvas {
    WindowDC screen{nullptr};
    zq::unique_hdc dc{::CreateCompatibleDC(screen.get())};
    zq::unique_hgdiobj bitmap;
    SelectedObject selected;
    int width, height;
    Canvas(int w, int h)
        : bitmap(::CreateCompatibleBitmap(screen.get(), w, h)), selected(dc.get(), bitmap.get()), width(w), height(h) {
        FillSolid(dc.get(), RECT{0, 0, w, h}, RGB(255, 255, 255));
        ::SetBkMode(dc.get(), TRANSPARENT);
        ::SetTextColor(dc.get(), RGB(0, 0, 0));
    }
    Bitmap32 Picture() const { return Bitmap32::FromDC(dc.get(), 0, 0, width, height); }
};

} // namespace

TEST(HTMLabel, PlainText) {
    struct { const wchar_t* in; const wchar_t* out; } cases[] = {
        {L"a<b>b</b>&amp;c", L"ab&c"}, {L"x<BR>y", L"x\r\ny"}, {L"<P align=\"center\">t</P>", L"t"},
        {L"<FONT color=\"#FF0000\" size=\"12\">r</FONT>", L"r"}, {L"1 &lt; 2", L"1 < 2"}, {L"a<unclosed", L"a<unclosed"}};
    for (auto& c : cases) EXPECT_EQ(Html_PlainText(c.in), c.out) << c.in;
}

TEST(HTMLabel, DecodesCharacterReferences) {
    struct { const wchar_t* in; const wchar_t* out; } cases[] = {
        // Named: Latin-1 from both ends of its range, typographic marks, case matters.
        {L"&copy; 2024", L"\u00A9 2024"}, {L"Gew&auml;hr", L"Gew\u00E4hr"}, {L"&Auml;&Ouml;&Uuml;&szlig;", L"\u00C4\u00D6\u00DC\u00DF"},
        {L"a&nbsp;b", L"a\u00A0b"}, {L"&iexcl;&yuml;", L"\u00A1\u00FF"}, {L"&eacute;&Eacute;", L"\u00E9\u00C9"},
        {L"&ndash;&mdash;&hellip;", L"\u2013\u2014\u2026"}, {L"&euro;&trade;&reg;", L"\u20AC\u2122\u00AE"},
        {L"&bdquo;x&ldquo; &lsquo;y&rsquo;", L"\u201Ex\u201C \u2018y\u2019"}, {L"&OElig;&scaron;&bull;", L"\u0152\u0161\u2022"},
        {L"&Omega;&omega;&sigmaf;&rarr;&le;", L"\u03A9\u03C9\u03C2\u2192\u2264"}, {L"&amp;lt;", L"&lt;"},
        {L"&AMP;&apos;", L"&'"},
        // Numeric: decimal and hex in both cases, beyond the 16-bit range, the C1 range as
        // Windows-1252, and the invalid ones as the replacement character.
        {L"&#169;&#xA9;&#XA9;&#x00e4;", L"\u00A9\u00A9\u00A9\u00E4"}, {L"&#8211;&#x2014;", L"\u2013\u2014"},
        {L"&#128512;&#x1F600;", L"\U0001F600\U0001F600"}, {L"&#150;&#x80;", L"\u2013\u20AC"},
        {L"&#0;&#xD800;&#x110000;&#99999999999999999999;", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        // Left as written: unknown names, wrong case, no ";", no digits, stray ampersands.
        {L"&bogus; &AUML; &copy &#; &#x; &#12a; Tom & Jerry &", L"&bogus; &AUML; &copy &#; &#x; &#12a; Tom & Jerry &"},
        {L"&;&&amp;", L"&;&&"}};
    for (auto& c : cases) EXPECT_EQ(Html_DecodeEntities(c.in), c.out) << c.in;
    EXPECT_EQ(Html_PlainText(L"<b>Copyright &copy;</b> Gr&uuml;&szlig;e"), L"Copyright \u00A9 Gr\u00FC\u00DFe");
}

TEST(HTMLabel, WrapsAndGrowsInHeight) {
    HtmlRenderOptions o;
    o.maxWidth = 80;
    std::wstring text = L"one two three four five six seven eight nine ten";
    SIZE wrapped = Html_Render(nullptr, text, o, 0, 0, false);
    o.maxWidth = 0;
    SIZE single = Html_Render(nullptr, text, o, 0, 0, false);
    EXPECT_GT(wrapped.cy, 3 * single.cy);
    EXPECT_LE(wrapped.cx, 80);
    SIZE bold = Html_Render(nullptr, L"<b>" + text + L"</b>", o, 0, 0, false);
    EXPECT_GT(bold.cx, single.cx);
    SIZE twoLines = Html_Render(nullptr, L"a<br>b", o, 0, 0, false);
    EXPECT_EQ(twoLines.cy, 2 * Html_Render(nullptr, L"a", o, 0, 0, false).cy);

    Host h;
    auto& l = h.Label(0, 0, 80, 10, text);
    l.AutoSizing = true;
    h.Show();
    testhooks::Capture(h.Handle());
    EXPECT_EQ(l.Height(), wrapped.cy);
    EXPECT_EQ(l.Width(), 80);
}

// Every blank between two words shows as at least a space's width of background, in every
// style and at small sizes: the widest run of background columns between the ink of "with"
// and that of "the" is a space's width (a pixel less for the smoothing of a glyph's edge).
// Checked in the label's own face and in one that Wine draws without smoothing, which places
// its glyphs wider apart than it measures them: a word drawn so filled the blank after it
// ("withthe").
TEST(HTMLabel, ABlankBetweenWordsStaysVisibleInEveryStyleAndSize) {
    const struct {
        const wchar_t* html;
        bool bold, italic;
    } texts[] = {
        {L"with the", false, false}, {L"with the", true, false},  {L"with the", false, true},
        {L"with the", true, true},   {L"<b>with</b> the", false, false}, {L"with <i>the</i>", false, false},
    };
    const auto check = [&](const wchar_t* face) {
        Host h;
        h.SetClientSize(1000, 100);
        std::vector<std::pair<THTMLabel*, std::wstring>> labels;
        int top = 0;
        for (int pixels = 9; pixels <= 13; pixels += 2) {
            int left = 0;
            for (const auto& t : texts) {
                THTMLabel& l = h.Label(left, top, 160, 30, t.html);
                TFont f = l.Font();
                f.Name = face;
                f.Height = -pixels;
                f.Bold = t.bold;
                f.Italic = t.italic;
                l.SetFont(f);
                labels.emplace_back(&l, std::wstring(t.html) + L", " + face + L" " + std::to_wstring(pixels) +
                                            L" px" + (t.bold ? L" bold" : L"") + (t.italic ? L" italic" : L""));
                left += 160;
            }
            top += 30;
        }
        h.Show();
        const Bitmap32 shot = testhooks::Capture(h.Handle());
        const Argb white = MakeArgb(255, 255, 255, 255);
        for (const auto& [label, what] : labels) {
            SCOPED_TRACE(::testing::PrintToString(what));
            std::vector<bool> ink(static_cast<size_t>(label->Width()), false);
            for (int x = 0; x < label->Width(); ++x)
                for (int y = label->Top(); y < label->Top() + label->Height(); ++y)
                    if (shot.Pixel(label->Left() + x, y) != white) ink[static_cast<size_t>(x)] = true;
            const auto first = std::find(ink.begin(), ink.end(), true);
            const auto last = std::find(ink.rbegin(), ink.rend(), true).base();
            ASSERT_TRUE(first < last);
            int widest = 0, run = 0;
            for (auto it = first; it != last; ++it) {
                run = *it ? 0 : run + 1;
                widest = std::max(widest, run);
            }
            WindowDC screen(nullptr);
            SelectedObject font(screen.get(), label->Font().Handle());
            SIZE space{};
            ::GetTextExtentPoint32W(screen.get(), L" ", 1, &space);
            EXPECT_GE(widest, space.cx - 1) << "a space is " << space.cx << " pixels wide";
        }
    };
    const std::wstring ownFace = THTMLabel().Font().Name;
    check(ownFace.c_str());
    const LiberationSans loaded;
    ASSERT_TRUE(loaded.complete) << "fonts-liberation missing";
    check(L"Liberation Sans");
}

// Each word of a line sits where the system puts it when it draws the line's text (each
// run of one style in one go, the runs one after the other): the blanks are as wide as the
// system's, and a mark that follows a word without a blank ("program," with the word in
// another run) touches it as it does there. Checked word by word, within a pixel, in the
// label's own face and in Liberation Sans, at small sizes and in each style; the system's
// places are those its extents give, where it draws each character.
TEST(HTMLabel, WordsSitWhereTheSystemPutsThemInTheLine) {
    // A run of the line: its text and style; "same" is a run of its own in the plain style.
    struct Run {
        const wchar_t* text;
        enum Style { plain, bold, italic, same } style = plain;
    };
    const wchar_t* const sentence = L"Close the browser window and start the program, then click Next.";
    const std::vector<std::vector<Run>> lines = {
        {{sentence}},
        {{sentence, Run::bold}},
        {{sentence, Run::italic}},
        {{L"Remove the "}, {L"program", Run::bold}, {L", then close the "}, {L"browser", Run::italic}, {L" "},
         {L"window", Run::same}, {L"."}},
        {{L"Close the "}, {L"browser", Run::same}, {L" window"}, {L"and", Run::same}, {L" the program"},
         {L",", Run::same}, {L" then "}, {L"click", Run::italic}, {L" Next."}},
    };
    const auto check = [&](const wchar_t* face) {
        for (int pixels = 9; pixels <= 13; pixels += 2) {
            for (const auto& line : lines) {
                TFont base;
                base.Name = face;
                base.Height = -pixels;
                base.Color = RGB(0, 0, 0);
                std::wstring html, what;
                Canvas system(700, 30), label(700, 30);
                // The system's line: each run drawn in one go at the extents of its characters,
                // on the line's baseline, the next run where this one's room ends.
                struct Piece { std::wstring text; int x, width; };
                std::vector<Piece> pieces;
                std::vector<std::pair<TFont, std::wstring>> runs;
                int ascent = 0;
                for (const Run& r : line) {
                    TFont f = base;
                    f.Bold = r.style == Run::bold;
                    f.Italic = r.style == Run::italic;
                    runs.emplace_back(f, r.text);
                    const wchar_t* open[] = {L"", L"<b>", L"<i>", L"<font color=\"#000000\">"};
                    const wchar_t* close[] = {L"", L"</b>", L"</i>", L"</font>"};
                    html += std::wstring(open[r.style]) + r.text + close[r.style];
                    what += std::wstring(L"[") + r.text + L"]";
                    SelectedObject font(system.dc.get(), f.Handle());
                    TEXTMETRICW tm{};
                    ::GetTextMetricsW(system.dc.get(), &tm);
                    ascent = std::max(ascent, static_cast<int>(tm.tmAscent));
                }
                int x = 0;
                for (const auto& [f, text] : runs) {
                    SelectedObject font(system.dc.get(), f.Handle());
                    TEXTMETRICW tm{};
                    ::GetTextMetricsW(system.dc.get(), &tm);
                    std::vector<int> ends(text.size()), advances(text.size());
                    SIZE size{};
                    ::GetTextExtentExPointW(system.dc.get(), text.c_str(), static_cast<int>(text.size()), 0, nullptr,
                                            ends.data(), &size);
                    for (std::size_t i = 0; i < text.size(); ++i) advances[i] = ends[i] - (i ? ends[i - 1] : 0);
                    ::ExtTextOutW(system.dc.get(), x, ascent - tm.tmAscent, 0, nullptr, text.c_str(),
                                  static_cast<UINT>(text.size()), advances.data());
                    for (std::size_t i = 0; i < text.size();) {
                        std::size_t j = i;
                        while (j < text.size() && text[j] != L' ') ++j;
                        const int start = i ? ends[i - 1] : 0;
                        if (j > i) pieces.push_back({text.substr(i, j - i), x + start, ends[j - 1] - start});
                        i = j + 1;
                    }
                    x += size.cx;
                }
                HtmlRenderOptions o;
                o.font = base;
                o.wordWrap = false;
                Html_Render(label.dc.get(), html, o, 0, 0, true);
                const Bitmap32 want = system.Picture(), got = label.Picture();
                // A piece is found where the label's pixels over its box, but for the edge
                // columns a neighbour's ink may reach into, are the system's.
                const auto matchesAt = [&](const Piece& p, int shift) {
                    const int margin = p.width > 2 ? 1 : 0;
                    for (int px = p.x + margin; px < p.x + p.width - margin; ++px)
                        for (int py = 0; py < want.Height(); ++py) {
                            const int gx = px + shift;
                            const Argb g = gx >= 0 && gx < got.Width() ? got.Pixel(gx, py) : MakeArgb(255, 255, 255, 255);
                            if (g != want.Pixel(px, py)) return false;
                        }
                    return true;
                };
                for (const Piece& p : pieces) {
                    std::optional<int> off;
                    for (int d = 0; d <= 8 && !off; ++d)
                        for (int shift : {-d, d})
                            if (!off && matchesAt(p, shift)) off = shift;
                    EXPECT_TRUE(off && std::abs(*off) <= 1)
                        << ::testing::PrintToString(p.text) << " of " << ::testing::PrintToString(what) << ", "
                        << ::testing::PrintToString(std::wstring(face)) << " " << pixels << " px: the system puts it at "
                        << p.x << ", the label " << (off ? std::to_string(*off) + " px off" : std::string("elsewhere"));
                }
            }
        }
    };
    const std::wstring ownFace = THTMLabel().Font().Name;
    check(ownFace.c_str());
    const LiberationSans loaded;
    ASSERT_TRUE(loaded.complete) << "fonts-liberation missing";
    check(L"Liberation Sans");
}

// A row of blanks is one blank, also where one run ends with a blank and the next starts
// with one.
TEST(HTMLabel, ARowOfBlanksIsOneBlank) {
    const HtmlRenderOptions o;
    const LONG one = Html_Render(nullptr, L"the <b>program</b>", o, 0, 0, false).cx;
    for (const wchar_t* html : {L"the   <b>program</b>", L"the <b> program</b>",
                                L"<font color=\"#FF0000\">the </font> <b> program</b>"})
        EXPECT_EQ(Html_Render(nullptr, html, o, 0, 0, false).cx, one) << ::testing::PrintToString(std::wstring(html));
}

// A word whose style changes inside it is not broken where the style changes.
TEST(HTMLabel, LinesBreakAtBlanksOnlyAcrossStyles) {
    const HtmlRenderOptions unwrapped;
    const SIZE oneLine = Html_Render(nullptr, L"<b>Delete</b>,", unwrapped, 0, 0, false);
    HtmlRenderOptions o;
    // The word alone is wider than the line: it stays whole on its line.
    o.maxWidth = Html_Render(nullptr, L"<b>Delete</b>", unwrapped, 0, 0, false).cx;
    EXPECT_EQ(Html_Render(nullptr, L"<b>Delete</b>,", o, 0, 0, false).cy, oneLine.cy);
    // After a blank: the whole word goes to the next line, leaving "Click" alone on the first.
    o.maxWidth = Html_Render(nullptr, L"Click <b>Delete</b>", unwrapped, 0, 0, false).cx;
    const SIZE two = Html_Render(nullptr, L"Click <b>Delete</b>,", o, 0, 0, false);
    EXPECT_EQ(two.cy, 2 * oneLine.cy);
    EXPECT_LT(two.cx, o.maxWidth);
}

// A line that is full up to a blank breaks there: the word before the blank stays, and the
// next word starts the next line on its own ("aus der Liste" never becomes "derListe").
TEST(HTMLabel, ALineFullUpToABlankBreaksAtIt) {
    const HtmlRenderOptions unwrapped;
    HtmlRenderOptions o;
    o.maxWidth = Html_Render(nullptr, L"Eintrag aus der", unwrapped, 0, 0, false).cx;
    const SIZE wrapped = Html_Render(nullptr, L"Eintrag aus der Liste aus.", o, 0, 0, false);
    const SIZE broken = Html_Render(nullptr, L"Eintrag aus der<br>Liste aus.", unwrapped, 0, 0, false);
    EXPECT_EQ(wrapped.cx, broken.cx);
    EXPECT_EQ(wrapped.cy, broken.cy);
}

TEST(HTMLabel, AlignmentIndentColourAndImages) {
    TPngImageList icons(16, 16);
    icons.Add(Bitmap32(16, 16, MakeArgb(255, 0, 128, 0)));
    Host h;
    h.Label(0, 0, 300, 30, L"<P align=\"center\">HH</P>");
    h.Label(0, 40, 300, 30, L"<IND x=\"140\">HH");
    h.Label(0, 80, 300, 30, L"<FONT color=\"#FF0000\"><b>RED TEXT</b></FONT>");
    auto& img = h.Label(0, 120, 300, 30, L"<IMG src=\"idx:0\" align=\"middle\"> with icon");
    img.Images = &icons;
    h.Label(0, 160, 300, 30, L"<P align=\"right\">HH</P>");
    h.Show();
    auto pic = testhooks::Capture(h.Handle());
    int centred = FirstInkColumn(pic, {0, 0, 300, 30});
    EXPECT_GT(centred, 130);
    EXPECT_LT(centred, 150);
    EXPECT_GE(FirstInkColumn(pic, {0, 40, 300, 70}), 140);
    EXPECT_LT(FirstInkColumn(pic, {0, 40, 300, 70}), 145);
    EXPECT_TRUE(HasPixel(pic, {0, 80, 300, 110}, MakeArgb(255, 255, 0, 0)));
    EXPECT_EQ(FirstInkColumn(pic, {0, 120, 300, 150}), 0);
    EXPECT_TRUE(HasPixel(pic, {0, 120, 16, 150}, MakeArgb(255, 0, 128, 0)));
    EXPECT_GT(FirstInkColumn(pic, {0, 160, 300, 190}), 260);
}

TEST(HTMLabel, TranslationSlotsAreItsLines) {
    THTMLabel l;
    EXPECT_EQ(l.TextSlot(), TextSlotKind::HtmlLines);
    l.SetSlotTexts({L"<b>a</b>", L"b"});
    EXPECT_EQ(l.HTMLTextJoined(), L"<b>a</b>\r\nb");
    l.SetCaption(L"x\r\ny\r\nz");
    EXPECT_EQ(l.SlotTexts(), (std::vector<std::wstring>{L"x", L"y", L"z"}));
    EXPECT_EQ(l.ClassName(), L"THTMLabel");
}
