// The shared builders: a dialog footer keeps its buttons docked to its edges when the
// dialog changes size, and a captioned button is as wide as its text and icon need.
#include "ui_builders.h"

#include "ui_tooltips.h"

#include "controls_test_support.h"

#include <gtest/gtest.h>

using namespace zq::ui;

TEST(UiBuilders, FooterDocksClosingButtonsRightAndOthersLeftAndFollowsTheDialog) {
    zqtest::HostForm form(RGB(255, 255, 255), 400, 200);
    TToolTips tips;
    TFooterSpec spec;
    spec.StripLeft = 50;
    spec.RightButtons = {{L"Button_Ok", L"OK", 80}, {L"Button_Cancel", L"Cancel", 90}};
    spec.LeftButtons = {{L"Button_Help", L"Help", 70}};
    spec.RightButtons[0].Tip = L"Stores the settings";
    const TDialogFooter footer = MakeDialogFooter(form, form, spec, &tips);
    form.Show();
    ASSERT_EQ(footer.Right.size(), 2u);
    ASSERT_EQ(footer.Left.size(), 1u);
    auto bounds = [](const Control& c) { return std::array{c.Left(), c.Top(), c.Width(), c.Height()}; };
    // Panel: from StripLeft to the right edge along the bottom; buttons spec.Top below its
    // top edge and spec.Bottom above its bottom edge.
    EXPECT_EQ(bounds(*footer.Panel), (std::array{50, 158, 350, 42}));
    EXPECT_EQ(bounds(*footer.Right[1]), (std::array{350 - 12 - 90, 8, 90, 27}));
    EXPECT_EQ(bounds(*footer.Right[0]), (std::array{350 - 12 - 90 - 8 - 80, 8, 80, 27}));
    EXPECT_EQ(bounds(*footer.Left[0]), (std::array{12, 8, 70, 27}));
    EXPECT_EQ(footer.Right[0]->Name, L"Button_Ok");
    EXPECT_EQ(footer.Right[0]->Caption(), L"OK");
    EXPECT_EQ(footer.Right[0]->Tag, 1);  // translated

    form.SetClientSize(520, 260);
    EXPECT_EQ(bounds(*footer.Panel), (std::array{50, 218, 470, 42}));
    EXPECT_EQ(footer.Right[1]->Left() + footer.Right[1]->Width(), 470 - 12);
    EXPECT_EQ(footer.Left[0]->Left(), 12);

    tips.UpdateAreas();
    const POINT okCentre{footer.Right[0]->Left() + 40, footer.Right[0]->Top() + 13};
    EXPECT_EQ(tips.TipAt(footer.Panel->Handle(), okCentre), L"Stores the settings");
}

TEST(UiBuilders, CaptionedButtonIsSizedFromItsTextAndIcon) {
    zqtest::HostForm form(RGB(255, 255, 255), 600, 100);
    TPngImageList icons(16, 16);
    icons.Add(Bitmap32(16, 16));
    const std::wstring caption = L"Remove the selected programs from the list";
    TButtonSpec plain{L"Button_Plain", caption};
    TButtonSpec withIcon{L"Button_Icon", caption};
    withIcon.Icons = &icons;
    withIcon.IconIndex = 0;
    TVurnButton& a = MakeCaptionedButton(form, form, plain);
    TVurnButton& b = MakeCaptionedButton(form, form, withIcon);
    TVurnButton& fixed = MakeCaptionedButton(form, form, {L"Button_Fixed", caption, 100});
    EXPECT_TRUE(a.AutoWidth);
    EXPECT_FALSE(fixed.AutoWidth);
    EXPECT_EQ(b.ImageIndex, 0);
    HDC dc = ::GetDC(nullptr);
    const int textOnly = a.AutoWidthFor(dc);
    const int withImage = b.AutoWidthFor(dc);
    ::ReleaseDC(nullptr, dc);
    EXPECT_GT(textOnly, 200);
    EXPECT_EQ(withImage, textOnly + 16 + 4);
    // Painting sizes it.
    form.Shot();
    EXPECT_EQ(b.Width(), withImage);
    EXPECT_EQ(fixed.Width(), 100);
}
