// HTML label: mark-up removal, wrapping and auto height, alignment, indent, colour,
// images from the image list, and the line slots the translation uses.
#include "HTMLabel.h"

#include "ui_testhooks.h"

#include <gtest/gtest.h>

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

} // namespace

TEST(HTMLabel, PlainText) {
    struct { const wchar_t* in; const wchar_t* out; } cases[] = {
        {L"a<b>b</b>&amp;c", L"ab&c"}, {L"x<BR>y", L"x\r\ny"}, {L"<P align=\"center\">t</P>", L"t"},
        {L"<FONT color=\"#FF0000\" size=\"12\">r</FONT>", L"r"}, {L"1 &lt; 2", L"1 < 2"}, {L"a<unclosed", L"a<unclosed"}};
    for (auto& c : cases) EXPECT_EQ(Html_PlainText(c.in), c.out) << c.in;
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
