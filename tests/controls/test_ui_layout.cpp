// The boxes pages are built of: a row or column places each control by its size and the
// spacing, a grid places equal cells, a command bar keeps its right-hand buttons at the right
// edge when the page grows, and a counter row puts icon, caption and value side by side.
#include "ui_layout.h"

#include "controls_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace zq::ui;

namespace {

// Returns left, top, width and height as one value, so whole placements compare at once.
std::array<int, 4> Bounds(const Control& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }

} // namespace

// The box starts at 10,20 with 6 pixels between controls. A Skip adds its pixels to the next gap
// only, so with 9 the second control of a row starts at 10+50+6+9 = 75. Passing true to Add gives
// the label Tag 1.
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

// CentreAcross centres each control in a line of the given breadth: in a 180 column the 50-wide
// label starts at 10+(180-50)/2 = 75 and the 40-wide one at 80. EndAt keeps a control's far edge
// at or before the end: in a column ending at 70 the second label would run 56 to 80, so it moves
// up to 46, while an end of 200 changes nothing.
TEST(UiLayout, BoxesCentreAcrossTheirLineAndKeepInsideTheirEnd) {
    zqtest::HostForm form(RGB(255, 255, 255), 400, 300);
    struct Case {
        TBox::Direction direction;
        int across, end;  // -1: not asked for
        std::array<int, 4> first, second;
    };
    const Case cases[] = {
        {TBox::Direction::Column, 180, -1, {10 + 65, 20, 50, 30}, {10 + 70, 20 + 30 + 6, 40, 24}},
        {TBox::Direction::Row, 40, -1, {10, 20 + 5, 50, 30}, {10 + 50 + 6, 20 + 8, 40, 24}},
        {TBox::Direction::Column, -1, 70, {10, 20, 50, 30}, {10, 70 - 24, 40, 24}},   // the second moves up
        {TBox::Direction::Column, -1, 200, {10, 20, 50, 30}, {10, 20 + 30 + 6, 40, 24}},
        {TBox::Direction::Row, -1, 90, {10, 20, 50, 30}, {90 - 40, 20, 40, 24}},
    };
    for (const Case& c : cases) {
        TBox box(form, form, c.direction, 10, 20, 6);
        if (c.across >= 0) box.CentreAcross(c.across);
        if (c.end >= 0) box.EndAt(c.end);
        TLabel& a = box.AddText(L"Label_A", L"A", 50, 30, true);
        TLabel& b = box.Place(form.Make<TLabel>(), 40, 24);
        EXPECT_EQ(Bounds(a), c.first);
        EXPECT_EQ(Bounds(b), c.second);
        EXPECT_EQ(a.Caption(), L"A");
        EXPECT_EQ(a.Tag, 1);
        EXPECT_FALSE(a.AutoSize);
    }
}

TEST(UiLayout, GridsPlaceEqualCellsRowByRow) {
    zqtest::HostForm form(RGB(255, 255, 255), 400, 300);
    TGrid grid(24, 140, 192, 128, 8, 8, 3);
    std::vector<std::array<int, 4>> placed;
    // Each cell steps 192+8 across and 128+8 down, three to a row, so the fourth cell starts a new
    // row at 140+136 = 276.
    for (int i = 0; i < 5; ++i) placed.push_back(Bounds(grid.Place(form.Make<TLabel>())));
    EXPECT_EQ(placed, (std::vector<std::array<int, 4>>{{24, 140, 192, 128},
                                                       {224, 140, 192, 128},
                                                       {424, 140, 192, 128},
                                                       {24, 276, 192, 128},
                                                       {224, 276, 192, 128}}));
    EXPECT_EQ(grid.Placed(), 5);
    // Right is the far edge of the third column; Bottom(2) is the bottom of two rows, 140 + 2*128
    // + 8 = 404.
    EXPECT_EQ(grid.Right(), 24 + 3 * 192 + 2 * 8);
    EXPECT_EQ(grid.Bottom(2), 140 + 2 * 128 + 8);

    // Slots centred: four of 158 pixels in 806 from 24 start at 24 + (806 - 632) / 2; an odd
    // remainder rounds away from zero.
    struct Centred {
        int columns, left, width;
        int first;
    };
    // Odd remainders traced: five slots of 158 need 790, so 789 leaves -1, which halves to -1, and
    // 791 leaves 1, which halves to 1. In 100 the start is (100-790)/2 = -345, left of the area.
    for (const Centred& c : {Centred{4, 24, 806, 111}, Centred{5, 24, 806, 32}, Centred{5, 0, 789, -1},
                             Centred{5, 0, 791, 1}, Centred{5, 0, 100, -345}})
        EXPECT_EQ(TGrid(0, 60, 150, 64, 8, 8, c.columns).CentreSlotsIn(c.left, c.width).Cell(0).left, c.first)
            << c.columns << " in " << c.width;

    // Cells that fill an area, but not below their least size.
    struct Filling {
        RECT area;
        std::array<int, 4> second;  // the second row's second cell
    };
    for (const Filling& f :
         {Filling{{0, 8, 800, 608}, {408, 158, 392, 150}}, Filling{{0, 8, 300, 200}, {216, 128, 200, 120}}}) {
        // Traced with two columns, a gap of 16 across and four rows with no gap. A width of 800
        // gives (800-16)/2 = 392 per cell, the second cell at 408; a height of 600 gives 150 per
        // row, the second row at 8+150 = 158. In 300x192 the cells would be 142x48, so they take
        // the least size 200x120 and run past the area.
        const TGrid g = TGrid::Filling(f.area, 2, 4, 16, 0, {200, 120});
        const RECT r = g.Cell(3);
        EXPECT_EQ((std::array<int, 4>{r.left, r.top, r.right - r.left, r.bottom - r.top}), f.second);
    }
}

TEST(UiLayout, FitCountAndCentredPlaces) {
    struct Fit {
        int length, cell, gap, count;
    };
    // FitCount counts cells with a gap between each pair: four need 4*180+3*16 = 768, so 768 and
    // 830 take four and 767 takes three. A length below one cell, negative included, gives zero.
    for (const Fit& f : {Fit{830, 180, 16, 4}, Fit{767, 180, 16, 3}, Fit{768, 180, 16, 4}, Fit{179, 180, 16, 0},
                         Fit{-400, 180, 16, 0}, Fit{156, 156, 16, 1}, Fit{155, 156, 16, 0}})
        EXPECT_EQ(FitCount(f.length, f.cell, f.gap), f.count) << f.length;

    zqtest::HostForm form(RGB(255, 255, 255), 400, 300);
    TPanel& note = form.Make<TPanel>();
    note.SetParent(&form);
    struct Centred {
        RECT area;
        std::array<int, 4> bounds;
    };
    const Centred cases[] = {
        {{0, 0, 800, 424}, {150, 137, 500, 150}},
        {{0, 44, 800, 468}, {150, 44 + 137, 500, 150}},
        {{0, 0, 300, 100}, {0, 0, 300, 100}},  // no larger than the area
        {{20, 10, 21, 11}, {20, 10, 1, 1}},
    };
    for (const Centred& c : cases) {
        // The 500x150 panel is centred: in 800x424 it starts at 150 and (424-150)/2 = 137, offset
        // by the area's top. An area smaller than the panel gets the panel at the area's origin
        // and size.
        PlaceCentred(note, c.area, {500, 150});
        EXPECT_EQ(Bounds(note), c.bounds);
    }
}

TEST(UiLayout, ButtonBarFillsFromBothEdgesAndKeepsTheRightOnesAtTheEdge) {
    zqtest::HostForm form(RGB(255, 255, 255), 600, 300);
    TPanel& bar = form.Make<TPanel>();
    bar.SetParent(&form);
    // The bar is anchored left, right and bottom, so widening the form widens it.
    bar.SetBounds(0, 248, 600, 52);
    bar.Anchors = {.Left = true, .Top = false, .Right = true, .Bottom = true};
    TButtonBar buttons(form, bar);
    TVurnButton& first = buttons.Add(L"Button_First", L"First", 130);
    TVurnButton& second = buttons.Add(L"Button_Second", L"Second", 100);
    TVurnButton& last = buttons.AddRight(L"Button_Last", L"Last", 120);
    TVurnButton& beforeLast = buttons.AddRight(L"Button_BeforeLast", L"Before", 90);
    // Left buttons start 12 from the left edge with 8 between them; all sit 10 down and are 32
    // high. Right buttons fill from 12 short of the right edge towards the left, and the first one
    // added lies outermost. NextLeft is where another left button would go.
    EXPECT_EQ(Bounds(first), (std::array{12, 10, 130, 32}));
    EXPECT_EQ(Bounds(second), (std::array{12 + 130 + 8, 10, 100, 32}));
    EXPECT_EQ(buttons.NextLeft(), 12 + 130 + 8 + 100 + 8);
    EXPECT_EQ(Bounds(last), (std::array{600 - 12 - 120, 10, 120, 32}));
    EXPECT_EQ(Bounds(beforeLast), (std::array{600 - 12 - 120 - 8 - 90, 10, 90, 32}));
    EXPECT_EQ(first.Tag, 1);
    EXPECT_TRUE(first.TabStop);

    form.Show();
    // After the bar grows by 100, the right-hand buttons move with its right edge and the left one
    // stays.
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
        // The row top is 120. The 16x16 icon sits at x 16, one pixel lower, and the caption and
        // value take their given columns at a height of 18. The caption gets Tag 1 and the value
        // 0.
        EXPECT_EQ(Bounds(*row.Icon), (std::array{16, 121, 16, 16}));
        EXPECT_EQ(Bounds(*row.Caption), (std::array{40, 120, 100, 18}));
        EXPECT_EQ(Bounds(*row.Value), (std::array{150, 120, 60, 18}));
        EXPECT_EQ(row.Caption->Caption(), L"Found:");
        EXPECT_EQ(row.Caption->Tag, 1);
        EXPECT_EQ(row.Value->Tag, 0);
        EXPECT_EQ(row.Value->Alignment, 1);
        EXPECT_FALSE(row.Caption->AutoSize);
        // KeepToBottom switches the value's vertical anchor from the top to the bottom.
        EXPECT_EQ(row.Value->Anchors.Bottom, keepToBottom);
        EXPECT_EQ(row.Value->Anchors.Top, !keepToBottom);
    }
}
