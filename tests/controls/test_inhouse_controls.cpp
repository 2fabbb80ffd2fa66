// In-house controls: auto width, frames and fills per state, glyph centring, drop-down
// frame, three-state picture switching, GDI+ label lines, ellipsis and mouse events.
#include "TolvekMouseImage3State.h"
#include "VurnButton.h"
#include "VurnLabelGDIP.h"
#include "VurnUnicodeSTButton.h"
#include "ui_testhooks.h"

#include "controls_test_support.h"

#include <gtest/gtest.h>

using namespace zq::ui;

namespace {

// Background of every host form. An expected pixel equal to it means the control painted nothing
// at that point.
constexpr COLORREF kBack = RGB(255, 255, 255);

// Host form with a 400 by 200 area in kBack, big enough for the controls that every test below
// places on it.
struct ControlsHost : zqtest::HostForm {
    ControlsHost() : HostForm(kBack, 400, 200) {}
};

// Bitmap32::Pixel returns Argb, so COLORREF expectations pass through this before comparing.
Argb Px(COLORREF c) { return ArgbFromColorRef(c); }

// Scans the half-open rectangle and stops at the first match. An empty rectangle gives false. It
// serves where text is drawn but its exact pixels depend on the font.
bool AnyPixel(const Bitmap32& b, RECT r, Argb want) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (b.Pixel(x, y) == want) return true;
    return false;
}

} // namespace

// Both buttons start 100 wide. After the shot, the short caption settles at 80 and the long one
// grows past 200, while the height stays at the 33 asked for.
TEST(VurnButton, AutoWidthHasAMinimumAndGrowsWithTheCaption) {
    ControlsHost h;
    auto& ok = h.Add<TVurnButton>(10, 10, 100, 33);
    ok.SetCaption(L"OK");
    auto& wide = h.Add<TVurnButton>(10, 60, 100, 33);
    wide.SetCaption(L"A rather long caption for a flat button");
    h.Shot();
    EXPECT_EQ(ok.Width(), 80);
    EXPECT_GT(wide.Width(), 200);
    EXPECT_EQ(ok.Height(), 33);
}

// AutoWidth is off, so the 100 by 33 bounds hold and the corners sit at (10,10) and (109,42). The
// outer and inner corner pixels both carry the frame colour, and (12,12) is background: a
// two-pixel frame with no fill.
TEST(VurnButton, FrameColoursFollowTheState) {
    ControlsHost h;
    auto& b = h.Add<TVurnButton>(10, 10, 100, 33);
    b.SetCaption(L"Go");
    b.AutoWidth = false;
    auto pic = h.Shot();
    for (POINT p : {POINT{10, 10}, POINT{11, 11}, POINT{109, 42}, POINT{108, 41}})
        EXPECT_EQ(pic.Pixel(p.x, p.y), Px(763127)) << p.x << "," << p.y;
    EXPECT_EQ(pic.Pixel(12, 12), Px(kBack));
    // Hovering changes only the frame colour. Disabling changes it again and greys the caption
    // somewhere within the frame's interior.
    testhooks::HoverEnter(b);
    pic = testhooks::Capture(h.Handle());
    EXPECT_EQ(pic.Pixel(10, 10), Px(769527));
    b.SetEnabled(false);
    pic = testhooks::Capture(h.Handle());
    EXPECT_EQ(pic.Pixel(11, 11), Px(11578024));
    EXPECT_TRUE(AnyPixel(pic, RECT{12, 12, 108, 41}, Px(RGB(128, 128, 128))));
}

// An enabled action button fills its inside with the frame colour and draws a white caption.
// Disabled, the fill goes and only a frame in the disabled colour remains.
TEST(VurnButton, ActionButtonIsFilledWithoutFrameUnlessDisabled) {
    ControlsHost h;
    auto& b = h.Add<TVurnButton>(10, 10, 100, 33);
    b.AutoWidth = false;
    b.ActionButton = true;
    b.SetCaption(L"Start");
    auto pic = h.Shot();
    EXPECT_EQ(pic.Pixel(14, 14), Px(763127));
    EXPECT_EQ(pic.Pixel(109, 42), Px(kBack));  // the fill stops one pixel short
    EXPECT_TRUE(AnyPixel(pic, RECT{12, 12, 108, 41}, Px(RGB(255, 255, 255))));
    b.SetEnabled(false);
    pic = testhooks::Capture(h.Handle());
    EXPECT_EQ(pic.Pixel(14, 14), Px(kBack));
    EXPECT_EQ(pic.Pixel(10, 10), Px(11578024));
}

TEST(VurnButton, CaptionlessGlyphIsCentredAndDropDownLeavesTheLeftOpen) {
    ControlsHost h;
    auto& g = h.Add<TVurnButton>(0, 0, 100, 33);
    g.AutoWidth = false;
    TPicture red(10, 10, MakeArgb(255, 255, 0, 0));
    g.SetGlyph(&red);
    auto& d = h.Add<TVurnButton>(0, 100, 30, 33);
    d.AutoWidth = false;
    d.DropDownArrow = true;
    auto pic = h.Shot();
    EXPECT_EQ(pic.Pixel(45, 11), MakeArgb(255, 255, 0, 0));
    EXPECT_EQ(pic.Pixel(54, 20), MakeArgb(255, 255, 0, 0));
    EXPECT_EQ(pic.Pixel(44, 16), Px(kBack));
    EXPECT_EQ(pic.Pixel(55, 16), Px(kBack));
    // The drop-down button at y 100 leaves column 0 unframed. Its right edge covers columns 28 and
    // 29, and its top edge covers rows 100 and 101.
    EXPECT_EQ(pic.Pixel(0, 116), Px(kBack));      // left side open
    EXPECT_EQ(pic.Pixel(29, 116), Px(763127));    // right edge
    EXPECT_EQ(pic.Pixel(28, 116), Px(763127));
    EXPECT_EQ(pic.Pixel(15, 101), Px(763127));    // top edge, 2 px
    EXPECT_EQ(pic.Pixel(15, 102), Px(kBack));
}

// An enabled click raises enter, click and mouse-up once each. Once disabled, a second click
// raises none of them, yet MouseInside still reports true afterwards.
TEST(VurnButton, ClickAndMouseEventsOnlyWhileEnabled) {
    ControlsHost h;
    auto& b = h.Add<TVurnButton>(10, 10, 100, 33);
    int clicks = 0, enters = 0, ups = 0;
    b.OnClick = [&](Component*) { ++clicks; };
    b.OnMouseEnter = [&](Component*) { ++enters; };
    b.OnMouseUp = [&](Component*, TMouseButton, WPARAM, int, int) { ++ups; };
    h.Shot();
    testhooks::Click(b);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(ups, 1);
    testhooks::HoverLeave(b);
    b.SetEnabled(false);
    testhooks::Click(b);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_TRUE(b.MouseInside());
}

// A 4 by 4 picture is stretched over the 40 by 40 control. Hover shows the highlight picture.
// Pressing moves the control one pixel right (Left 20 to 21) and shows the pressed picture.
TEST(TolvekMouseImage3State, SwitchesPicturesAndMovesWhilePressed) {
    ControlsHost h;
    auto& img = h.Add<TTolvekMouseImage3State>(20, 20, 40, 40);
    TPicture n(4, 4, MakeArgb(255, 255, 0, 0)), hi(4, 4, MakeArgb(255, 0, 255, 0)), pr(4, 4, MakeArgb(255, 0, 0, 255));
    img.SetPicture_Highlight(&hi);
    img.SetPicture_Pressed(&pr);
    img.SetPicture_Normal(&n);
    auto pic = h.Shot();
    EXPECT_EQ(pic.Pixel(40, 40), MakeArgb(255, 255, 0, 0));  // stretched normal picture
    testhooks::HoverEnter(img);
    EXPECT_EQ(img.Picture().Pixel(0, 0), MakeArgb(255, 0, 255, 0));
    testhooks::MouseDown(img);
    EXPECT_EQ(img.Left(), 21);
    EXPECT_EQ(img.Picture().Pixel(0, 0), MakeArgb(255, 0, 0, 255));
    // Dragged outside and released there: back in place, normal picture from leaving.
    testhooks::HoverEnter(h, 300, 150);
    // Coordinates are relative to the control at its pressed position, so 21 is taken off the host
    // point (300,150).
    testhooks::MouseUp(img, 300 - 21, 150 - 21);
    EXPECT_EQ(img.Left(), 20);
    EXPECT_EQ(img.Picture().Pixel(0, 0), MakeArgb(255, 255, 0, 0));
    pic = testhooks::Capture(h.Handle());
    EXPECT_EQ(pic.Pixel(20, 20), MakeArgb(255, 255, 0, 0));
}

// "<br>" matches in any letter case. A lone "<br>" yields two empty lines, and other tags are kept
// as text.
TEST(VurnLabelGDIP, SplitsLinesAtBrInAnyCase) {
    struct { const wchar_t* in; std::vector<std::wstring> out; } cases[] = {
        {L"one", {L"one"}}, {L"one<br>two", {L"one", L"two"}}, {L"a<BR>b<Br>c", {L"a", L"b", L"c"}},
        {L"<br>", {L"", L""}}, {L"x<b>y", {L"x<b>y"}}};
    for (auto& c : cases) EXPECT_EQ(SplitAtBr(c.in), c.out) << c.in;
}

// Height -20 gives 20-pixel characters, and SetFont applies the edited font. The first line must
// ink rows 0..19 and the second rows 20..39, with nothing below row 42.
TEST(VurnLabelGDIP, TwoLinesOneFontHeightApartAndEllipsis) {
    ControlsHost h;
    auto& l = h.Add<TVurnLabelGDIP>(0, 0, 300, 60);
    l.FontRef().Height = -20;
    l.FontRef().Color = RGB(0, 0, 0);
    l.SetFont(l.Font());
    l.SetCaption(L"HHHH<br>HHHH");
    auto& e = h.Add<TVurnLabelGDIP>(0, 100, 60, 20);
    e.EndEllipsis = true;
    e.SetCaption(L"ABCDEFGHIJ");
    auto pic = h.Shot();
    // A red channel below 100 in the first 100 columns counts as dark ink on the white background.
    auto inked = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 100; ++x)
                if (ArgbR(pic.Pixel(x, y)) < 100) return true;
        return false;
    };
    EXPECT_TRUE(inked(0, 20));
    EXPECT_TRUE(inked(20, 40));
    EXPECT_FALSE(inked(42, 60));
    // In the 60-pixel label, the ten letters plus "..." would be 13 characters. A shorter result
    // ending in "..." shows the text was cut.
    std::wstring shown = e.DisplayText();
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
    EXPECT_LT(shown.size(), 13u);
}

// Before the host has a window the width stays at 5. Measuring happens once Shot creates it.
TEST(VurnLabelGDIP, AutoWidthFitsOnceTheParentHasAWindowAndEnterOnlyHandler) {
    ControlsHost h;
    auto& l = h.Add<TVurnLabelGDIP>(0, 0, 5, 20);
    l.SetAutoWidth(true);
    l.SetCaption(L"Some label text");
    EXPECT_EQ(l.Width(), 5);  // no window yet: nothing measured
    h.Shot();
    EXPECT_GT(l.Width(), 40);
    int enters = 0;
    // Only an enter handler is set. Leaving still has to clear MouseInside.
    l.OnMouseEnter = [&](Component*) { ++enters; };
    testhooks::HoverEnter(l, 2, 2);
    testhooks::HoverLeave(l);
    EXPECT_EQ(enters, 1);
    EXPECT_FALSE(l.MouseInside());
}

TEST(VurnUnicodeSTButton, AutoWidthAndShadow) {
    ControlsHost h;
    auto& b = h.Add<TVurnUnicodeSTButton>(10, 10, 88, 25);
    TPicture g(12, 12, MakeArgb(255, 0, 0, 255));
    b.SetGlyph(&g);
    b.SetCaption(L"Scan");
    b.FontRef().Color = RGB(0, 0, 0);
    b.SetShadow(true);
    b.SetShadowColor(RGB(255, 0, 0));
    auto pic = h.Shot();
    EXPECT_GT(b.Width(), 12 + 4 + 10);
    EXPECT_EQ(pic.Pixel(10, 10 + 6), MakeArgb(255, 0, 0, 255));  // glyph at the left
    EXPECT_TRUE(AnyPixel(pic, b.BoundsRect(), Px(RGB(255, 0, 0))));
}
