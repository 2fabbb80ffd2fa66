// The cleaners' summary panel on a form of its own: count texts, the line texts, the grey
// band of every second line, the scroll bar's reserve when the lines overflow, and the
// clicks that open a group's list through the page's view button.
#include "Cleaner_Zusammenfassung.h"

#include "ProjectMessages.h"
#include "VurnUnicodeSTButton.h"
#include "ui_listview.h"

#include "app/app_test_support.h"

#include <gtest/gtest.h>

using namespace zq::ui;

namespace {

class SummaryPanel : public ::testing::Test {
protected:
    zqtest::UseDefaultSkin skin;
    Form form;
    TPanel* navi = nullptr;
    TPanel* area = nullptr;
    TScrollBox* box = nullptr;
    TCleanerZusammenfassung summary;
    std::vector<std::wstring> clicked;

    void SetUp() override {
        form.SetBounds(0, 0, 600, 300);
        navi = &MakeControl<TPanel>(form, form, L"Panel_Navi", 0, 0, 100, 300);
        area = &MakeControl<TPanel>(form, form, L"Panel_Area", 100, 0, 500, 300);
        box = &MakeControl<TScrollBox>(form, *area, L"Panel_Zusammenfassung", 0, 0, 500, 300);
        box->Margins = RECT{0, 0, 0, 0};
        for (const wchar_t* name : {L"VurnUnicodeSTButton_Navi1", L"VurnUnicodeSTButton_Navi2"}) {
            auto& b = MakeControl<TVurnUnicodeSTButton>(form, *navi, name, 0, 0, 80, 20);
            // Each navigation button records its own name when clicked, so a test can see which
            // group a summary click opened through that button.
            b.OnClick = [this, &b](Component*) { clicked.push_back(b.Name); };
        }
        summary.NavigationPanel = navi;
        summary.TargetPanel = box;
        summary.UnitWord = MESSAGE_IC_ZUSAMMENFASSUNG_OBJECTS;
        summary.UnitWordOne = MESSAGE_IC_ZUSAMMENFASSUNG_OBJECT;
        summary.EmptyHeadline = MESSAGE_IC_ZUSAMMENFASSUNG_HEADER4;
        // The summary measures and scrolls against a real window, so the form is shown off screen
        // and its pending messages are pumped before any test builds lines.
        form.PlaceOffScreen();
        form.Show();
        PumpMessagesFor(20);
    }
    template <typename T>
    T* Find(const std::wstring& name) const {
        return dynamic_cast<T*>(box->FindComponent(name));
    }
    // Rebuilds the panel with n lines, each leading to Navi1 with 1 of 2 objects checked, and
    // returns the top a further line would take. That value is what FitScroll is given; with the
    // panel's numbers, 9 lines return 9 * 40 + 4 = 364.
    int Lines(int n) {
        summary.Clear();
        int top = TCleanerZusammenfassung::kFirstTop;
        for (int i = 0; i < n; ++i, top += TCleanerZusammenfassung::kLineHeight)
            summary.AddLine(top, 194, L"VurnUnicodeSTButton_Navi1", 1, 2,
                            L"<b><FONT color=\"%col%\">Group</FONT></b><br>Explanation");
        return top;
    }
};

} // namespace

// The checked part appears only when it differs from the number found: 5 of 5 reads "5 Objekte",
// while 2 of 5 and 0 of 5 keep the slash form.
TEST(SummaryTexts, CountsShowTheCheckedPartOnlyWhenNotAllAreChecked) {
    struct Case {
        uint32_t checked, found;
        const wchar_t* text;
    };
    for (const Case& c : {Case{5, 5, L"5 Objekte"}, Case{2, 5, L"2/5 Objekte"}, Case{0, 5, L"0/5 Objekte"}})
        EXPECT_EQ(TCleanerZusammenfassung::CountText(c.checked, c.found, L"Objekte", L"Objekt"), c.text);
}

TEST(SummaryTexts, TheWordAgreesWithTheNumberFound) {
    struct Case {
        uint32_t checked, found;
        const wchar_t *german, *english;
    };
    // The word follows the number found, not the number checked: 0 found takes the plural, so "0
    // Objekte", while 0 of 1 takes the singular, so "0/1 Objekt".
    for (const Case& c : {Case{0, 0, L"0 Objekte", L"0 objects"}, Case{1, 1, L"1 Objekt", L"1 object"},
                          Case{2, 2, L"2 Objekte", L"2 objects"}, Case{0, 1, L"0/1 Objekt", L"0/1 object"},
                          Case{1, 2, L"1/2 Objekte", L"1/2 objects"}}) {
        EXPECT_EQ(TCleanerZusammenfassung::CountText(c.checked, c.found, L"Objekte", L"Objekt"), c.german);
        EXPECT_EQ(TCleanerZusammenfassung::CountText(c.checked, c.found, L"objects", L"object"), c.english);
    }
    // The message table has both words.
    EXPECT_EQ(TCleanerZusammenfassung::CountText(1, 1, MESSAGE_IC_ZUSAMMENFASSUNG_OBJECTS,
                                                 MESSAGE_IC_ZUSAMMENFASSUNG_OBJECT),
              L"1 Objekt");
}

TEST(SummaryTexts, TheGroupNameLosesItsBoldAndTakesTheGreyColourAtSize12) {
    // The bold tags go whatever their case, the colour placeholder is matched regardless of case,
    // and the font gains size 12.
    EXPECT_EQ(TCleanerZusammenfassung::LineHtml(L"<B><FONT color=\"%COL%\">Opera</FONT></b><br>Cache"),
              L"<FONT color=\"#404040\" size=\"12\">Opera</FONT><br>Cache");
}

TEST_F(SummaryPanel, EverySecondLineHasTheBandAndTheCountsOpenTheGroup) {
    Lines(4);
    EXPECT_EQ(summary.LineCount, 4);
    EXPECT_FALSE(Find<TShape>(L"Shape_Zusammenfassung_0"));
    EXPECT_TRUE(Find<TShape>(L"Shape_Zusammenfassung_1"));
    EXPECT_FALSE(Find<TShape>(L"Shape_Zusammenfassung_2"));
    ASSERT_TRUE(Find<TShape>(L"Shape_Zusammenfassung_3"));
    EXPECT_EQ(Find<TShape>(L"Shape_Zusammenfassung_3")->Top(), 4 + 3 * 40);
    TLabel* count = Find<TLabel>(L"Label_Zusammenfassung_0");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->Caption(), L"1/2 " + MESSAGE_IC_ZUSAMMENFASSUNG_OBJECTS);
    // The count is 160 pixels wide and 32 in from the right edge of the 500-pixel box, so it
    // starts at 308.
    EXPECT_EQ(count->Left(), 500 - 160 - 32);
    count->Click();
    Find<TImage>(L"Image_Zusammenfassung_Arrow2")->Click();
    EXPECT_EQ(clicked, (std::vector<std::wstring>{L"VurnUnicodeSTButton_Navi1", L"VurnUnicodeSTButton_Navi1"}));

    // A line whose button does not exist: the click does nothing.
    summary.Clear();
    // Clear removes every control it placed in the box, not just the lines' texts.
    EXPECT_EQ(box->ComponentCount(), 0);
    summary.AddLine(4, 194, L"VurnUnicodeSTButton_Navi9", 0, 1, L"x");
    clicked.clear();
    Find<TImage>(L"Image_Zusammenfassung_Arrow0")->Click();
    EXPECT_TRUE(clicked.empty());
}

TEST_F(SummaryPanel, LinesBeyondThePanelKeepRoomForTheScrollBar) {
    int next = Lines(3);
    // Three lines end at 124, inside the 300-pixel box, so there is no reserve and nothing to
    // rebuild.
    EXPECT_FALSE(summary.FitScroll(next));
    EXPECT_EQ(summary.RightReserve, 0);

    next = Lines(9);
    // True means the reserve changed, so the caller must build the lines again at the new width.
    ASSERT_TRUE(summary.FitScroll(next)) << "the page builds its lines once more";
    EXPECT_EQ(summary.RightReserve, 20);
    next = Lines(9);
    EXPECT_EQ(next, 9 * 40 + 4);
    // With the reserve already at 20, the same nine lines need no further rebuild.
    EXPECT_FALSE(summary.FitScroll(next));
    // Rebuilt 20 pixels narrower; the range is the lines' height plus 4.
    EXPECT_EQ(Find<TLabel>(L"Label_Zusammenfassung_0")->Left(), 500 - 160 - 20 - 32);
    // The band spans the width less the 20-pixel reserve and 8 pixels more: 472.
    EXPECT_EQ(Find<TShape>(L"Shape_Zusammenfassung_1")->Width(), 500 - 20 - 8);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE;
    ASSERT_TRUE(::GetScrollInfo(box->Handle(), SB_VERT, &si));
    // The scroll range ends at the 364 pixels the nine lines fill.
    EXPECT_EQ(si.nMax + 1, 9 * 40 + 4);

    // Fewer lines again: no reserve, no bar.
    next = Lines(2);
    EXPECT_FALSE(summary.FitScroll(next));
    EXPECT_EQ(summary.RightReserve, 0);
}

TEST_F(SummaryPanel, NothingFoundShowsTheCentredHeadline) {
    summary.Clear();
    summary.ShowNothingFound(4);
    THTMLabel* headline = Find<THTMLabel>(L"HTMLabel_Zusammenfassung_Headline");
    ASSERT_TRUE(headline);
    EXPECT_EQ(headline->HTMLTextJoined(),
              L"<IMG src=\"idx:0\" align=\"middle\"><IND x=\"12\">" + MESSAGE_IC_ZUSAMMENFASSUNG_HEADER4);
    // The headline is 44 pixels high and centred vertically in the 300-pixel box, so its top is at
    // 128.
    EXPECT_EQ(headline->Top(), (300 - 44) / 2);
    // Horizontally its centre lies about 14 pixels right of the box's middle, 250, within 2
    // pixels.
    EXPECT_NEAR(headline->Left() + headline->Width() / 2, 250 + 14, 2);
}
