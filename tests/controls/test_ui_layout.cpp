// The boxes pages are built of: a row or column places each control by its size and the
// spacing, a command bar keeps its right-hand buttons at the right edge when the page grows,
// and a counter row puts icon, caption and value side by side.
#include "ui_layout.h"

#include "controls_test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace zq::ui;

namespace {

std::array<int, 4> Bounds(const Control& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

} // namespace

TEST(UiLayout, BoxesPlaceEachControlBySizeSpacingAndSkips) {
    zqtest::HostForm form(RGB(255, 255, 255), 400, 300);
    struct Case {
        TBox::Direction direction;
        int skip;  // before the second control
        std::array<int, 4> first, second;
    };
    const Case cases[] = {
        {TBox::Direction::Row, 0, {10, 20, 50, 30}, {10 + 50 + 6, 20, 40, 24}},
        {TBox::Direction::Row, 9, {10, 20, 50, 30}, {10 + 50 + 6 + 9, 20, 40, 24}},
        {TBox::Direction::Column, 0, {10, 20, 50, 30}, {10, 20 + 30 + 6, 40, 24}},
        {TBox::Direction::Column, 9, {10, 20, 50, 30}, {10, 20 + 30 + 6 + 9, 40, 24}},
    };
    for (const Case& c : cases) {
        TBox box(form, form, c.direction, 10, 20, 6);
        TLabel& a = box.Add<TLabel>(L"Label_A", 50, 30, true);
        box.Skip(c.skip);
        TLabel& b = box.Place(form.Make<TLabel>(), 40, 24);
        EXPECT_EQ(Bounds(a), c.first);
        EXPECT_EQ(Bounds(b), c.second);
        EXPECT_EQ(a.Name, L"Label_A");
        EXPECT_EQ(a.Tag, 1);
        EXPECT_EQ(a.Parent(), &form);
    }
}

TEST(UiLayout, ButtonBarFillsFromBothEdgesAndKeepsTheRightOnesAtTheEdge) {
    zqtest::HostForm form(RGB(255, 255, 255), 600, 300);
    TPanel& bar = form.Make<TPanel>();
    bar.SetParent(&form);
    bar.SetBounds(0, 248, 600, 52);
    bar.Anchors = {.Left = true, .Top = false, .Right = true, .Bottom = true};
    TButtonBar buttons(form, bar);
    TVurnButton& first = buttons.Add(L"Button_First", L"First", 130);
    TVurnButton& second = buttons.Add(L"Button_Second", L"Second", 100);
    TVurnButton& last = buttons.AddRight(L"Button_Last", L"Last", 120);
    TVurnButton& beforeLast = buttons.AddRight(L"Button_BeforeLast", L"Before", 90);
    EXPECT_EQ(Bounds(first), (std::array{12, 10, 130, 32}));
    EXPECT_EQ(Bounds(second), (std::array{12 + 130 + 8, 10, 100, 32}));
    EXPECT_EQ(buttons.NextLeft(), 12 + 130 + 8 + 100 + 8);
    EXPECT_EQ(Bounds(last), (std::array{600 - 12 - 120, 10, 120, 32}));
    EXPECT_EQ(Bounds(beforeLast), (std::array{600 - 12 - 120 - 8 - 90, 10, 90, 32}));
    EXPECT_EQ(first.Tag, 1);
    EXPECT_TRUE(first.TabStop);

    form.Show();
    form.SetClientSize(700, 300);
    EXPECT_EQ(bar.Width(), 700);
    EXPECT_EQ(last.Left() + last.Width(), 700 - 12);
    EXPECT_EQ(beforeLast.Left(), 700 - 12 - 120 - 8 - 90);
    EXPECT_EQ(first.Left(), 12);
}

TEST(UiLayout, CounterRowPutsIconCaptionAndValueInTheirColumns) {
    zqtest::HostForm form(RGB(255, 255, 255), 300, 200);
    for (const bool keepToBottom : {false, true}) {
        const TCounterColumns columns{.CaptionLeft = 40, .CaptionWidth = 100, .ValueLeft = 150, .ValueWidth = 60,
                                      .KeepToBottom = keepToBottom};
        const TCounterRow row = MakeCounterRow(form, form, columns, 120, {L"Image_Count", L"Label_Count", L"Label_Value"},
                                               L"Found:");
        EXPECT_EQ(Bounds(*row.Icon), (std::array{16, 121, 16, 16}));
        EXPECT_EQ(Bounds(*row.Caption), (std::array{40, 120, 100, 18}));
        EXPECT_EQ(Bounds(*row.Value), (std::array{150, 120, 60, 18}));
        EXPECT_EQ(row.Caption->Caption(), L"Found:");
        EXPECT_EQ(row.Caption->Tag, 1);
        EXPECT_EQ(row.Value->Tag, 0);
        EXPECT_EQ(row.Value->Alignment, 1);
        EXPECT_FALSE(row.Caption->AutoSize);
        EXPECT_EQ(row.Value->Anchors.Bottom, keepToBottom);
        EXPECT_EQ(row.Value->Anchors.Top, !keepToBottom);
    }
}
