// Working without a mouse: keys pressed as a user presses them (posted to the focused
// window and run through the message loop) move the focus in tab order and among
// windowless controls, press buttons, check boxes, choose tabs and move in a bound
// virtual tree, and the focused control carries a visible mark.
#include "TreeBinding.h"
#include "VurnButton.h"
#include "VurnUnicodeSTButton.h"
#include "TolvekMouseImage3State.h"
#include "ui_stdctrls.h"
#include "ui_testhooks.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zq::ui;
using testhooks::PressKey;

namespace {

// A dialog-like window: a check box above a row of three buttons, a tab set, a panel with
// a link button and an image button, and a list in a virtual tree.
struct KeyForm : Form {
    TCheckBox* check;
    TVurnButton* ok;
    TVurnButton* start;
    TVurnButton* cancel;
    TTabSet* tabs;
    TPanel* panel;
    TVurnUnicodeSTButton* link;
    TTolvekMouseImage3State* image;
    TVirtualDrawTree* tree;
    std::map<std::wstring, int> clicks;

    template <typename T>
    T* Add(WinControl& parent, const wchar_t* name, int l, int t, int w, int h) {
        T* c = &Make<T>();
        c->Name = name;
        c->SetParent(&parent);
        c->SetBounds(l, t, w, h);
        c->OnClick = [this, name](Component*) { ++clicks[name]; };
        return c;
    }

    KeyForm() {
        Name = L"KeyForm";
        SetColor(RGB(255, 255, 255));
        SetClientSize(420, 320);
        PlaceOffScreen();
        // Created out of reading order: Tab goes by position, not by creation.
        cancel = Add<TVurnButton>(*this, L"Cancel", 220, 40, 90, 29);
        ok = Add<TVurnButton>(*this, L"Ok", 20, 40, 90, 29);
        start = Add<TVurnButton>(*this, L"Start", 120, 40, 90, 29);
        check = Add<TCheckBox>(*this, L"Check", 20, 10, 200, 20);
        for (TVurnButton* b : {ok, start, cancel}) b->AutoWidth = false;
        ok->SetCaption(L"OK");
        start->SetCaption(L"&Start");
        cancel->SetCaption(L"Cancel");
        check->SetCaption(L"&Remember");
        tabs = Add<TTabSet>(*this, L"Tabs", 20, 80, 300, 26);
        tabs->AddTab(L"One");
        tabs->AddTab(L"Two");
        tabs->AddTab(L"Hidden");
        tabs->Tabs[2].Visible = false;
        tabs->AddTab(L"Four");
        panel = Add<TPanel>(*this, L"Panel", 20, 120, 380, 40);
        link = Add<TVurnUnicodeSTButton>(*panel, L"Link", 10, 8, 100, 25);
        link->AutoWidth = false;
        link->SetCaption(L"Details");
        image = Add<TTolvekMouseImage3State>(*panel, L"Image", 200, 8, 32, 25);
        tree = Add<TVirtualDrawTree>(*this, L"Tree", 20, 170, 380, 140);
        tree->Header.Columns = {{L"Name", 200}};
        DefaultButton = ok;
        CancelButton = cancel;
    }
};

std::wstring FocusName() {
    Control* c = FocusedControl();
    return c ? c->Name : L"(none)";
}

struct Row {
    std::wstring name;
    bool checked = false;
};

} // namespace

TEST(Keyboard, TabAndShiftTabVisitTheControlsInReadingOrderSkippingHiddenAndDisabled) {
    KeyForm f;
    f.Show();
    f.start->SetEnabled(false);
    f.image->SetVisible(false);
    const std::vector<std::wstring> forward = {L"Check", L"Ok", L"Cancel", L"Tabs", L"Link", L"Tree", L"Check"};
    for (const auto& expected : forward) {
        PressKey(f, VK_TAB);
        EXPECT_EQ(FocusName(), expected);
    }
    const std::vector<std::wstring> backward = {L"Tree", L"Link", L"Tabs", L"Cancel", L"Ok", L"Check"};
    for (const auto& expected : backward) {
        PressKey(f, VK_TAB, ssShift);
        EXPECT_EQ(FocusName(), expected);
    }
    EXPECT_TRUE(f.clicks.empty());
}

TEST(Keyboard, KeysOnAFocusedWindowlessControl) {
    KeyForm f;
    f.Show();
    const struct {
        const wchar_t* from;
        WORD key;
        TShiftState shift;
        const wchar_t* focus;    // afterwards
        const wchar_t* clicked;  // the control clicked, or empty
    } cases[] = {
        {L"Ok", VK_RIGHT, 0, L"Start", L""},
        {L"Start", VK_RIGHT, 0, L"Cancel", L""},
        {L"Cancel", VK_RIGHT, 0, L"Cancel", L""},  // no wrap at the end of the row
        {L"Cancel", VK_LEFT, 0, L"Start", L""},
        {L"Ok", VK_UP, 0, L"Ok", L""},
        {L"Ok", VK_END, 0, L"Cancel", L""},
        {L"Cancel", VK_HOME, 0, L"Ok", L""},
        {L"Link", VK_RIGHT, 0, L"Image", L""},  // a row of its own inside the panel
        {L"Start", VK_RETURN, 0, L"Start", L"Start"},  // a focused button is the default
        {L"Start", VK_SPACE, 0, L"Start", L"Start"},
        {L"Image", VK_RETURN, 0, L"Image", L"Image"},
        {L"Link", VK_SPACE, 0, L"Link", L"Link"},
        {L"Start", VK_ESCAPE, 0, L"Start", L"Cancel"},
        {L"Check", VK_RETURN, 0, L"Check", L"Ok"},  // not a button: the default button
        {L"Check", VK_ESCAPE, 0, L"Check", L"Cancel"},
        {L"Link", VK_RETURN, ssShift, L"Link", L""},
    };
    for (const auto& c : cases) {
        f.clicks.clear();
        testhooks::FindControl(f, c.from)->SetFocus();
        ASSERT_EQ(FocusName(), c.from);
        PressKey(f, c.key, c.shift);
        std::wstring what = std::wstring(c.from) + L" key " + std::to_wstring(c.key);
        EXPECT_EQ(FocusName(), c.focus) << testing::PrintToString(what);
        int total = 0;
        for (const auto& [name, n] : f.clicks) total += n;
        if (*c.clicked) {
            EXPECT_EQ(total, 1) << testing::PrintToString(what);
            EXPECT_EQ(f.clicks[c.clicked], 1) << testing::PrintToString(what);
        } else {
            EXPECT_EQ(total, 0) << testing::PrintToString(what);
        }
    }
}

TEST(Keyboard, AltWithTheMarkedLetterPressesTheControl) {
    KeyForm f;
    f.Show();
    f.tree->SetFocus();
    PressKey(f, 'S', ssAlt);
    EXPECT_EQ(f.clicks[L"Start"], 1);
    EXPECT_EQ(FocusName(), L"Start");
    EXPECT_FALSE(f.check->Checked());
    PressKey(f, 'R', ssAlt);
    EXPECT_TRUE(f.check->Checked());
    EXPECT_EQ(f.clicks[L"Check"], 1);
    EXPECT_EQ(FocusName(), L"Check");
    // Without Alt the letter is only a letter; a letter nobody carries does nothing.
    PressKey(f, 'S');
    PressKey(f, 'Q', ssAlt);
    EXPECT_EQ(f.clicks[L"Start"], 1);
    EXPECT_TRUE(f.check->Checked());
    // A disabled control does not answer to its letter.
    f.start->SetEnabled(false);
    PressKey(f, 'S', ssAlt);
    EXPECT_EQ(f.clicks[L"Start"], 1);
}

TEST(Keyboard, SpaceOnTheFocusedCheckBoxTogglesIt) {
    KeyForm f;
    f.Show();
    f.check->SetFocus();
    PressKey(f, VK_SPACE);
    EXPECT_TRUE(f.check->Checked());
    PressKey(f, VK_SPACE);
    EXPECT_FALSE(f.check->Checked());
}

TEST(Keyboard, ArrowsChooseTheVisibleTabs) {
    KeyForm f;
    f.Show();
    f.tabs->SetFocus();
    const struct {
        WORD key;
        int tab;
    } steps[] = {{VK_RIGHT, 1}, {VK_RIGHT, 3}, {VK_RIGHT, 3}, {VK_LEFT, 1}, {VK_HOME, 0}, {VK_END, 3}};
    for (const auto& s : steps) {
        PressKey(f, s.key);
        EXPECT_EQ(f.tabs->TabIndex(), s.tab) << s.key;
        EXPECT_EQ(FocusName(), L"Tabs");
    }
}

TEST(Keyboard, TheFocusedWindowlessControlShowsAMarkThatFollowsTheFocus) {
    KeyForm f;
    f.Show();
    auto shot = [&] { return testhooks::Capture(f.Handle()); };
    auto differing = [](const Bitmap32& a, const Bitmap32& b, const Control& c) {
        int n = 0;
        for (int y = c.Top(); y < c.Top() + c.Height(); ++y)
            for (int x = c.Left(); x < c.Left() + c.Width(); ++x) n += a.Pixel(x, y) != b.Pixel(x, y);
        return n;
    };
    f.check->SetFocus();
    const Bitmap32 plain = shot();
    f.ok->SetFocus();
    const Bitmap32 okMarked = shot();
    // A dotted frame inside the button: every other pixel of its edges.
    EXPECT_GT(differing(plain, okMarked, *f.ok), (f.ok->Width() + f.ok->Height()) / 2);
    EXPECT_EQ(differing(plain, okMarked, *f.start), 0);
    PressKey(f, VK_RIGHT);
    const Bitmap32 startMarked = shot();
    EXPECT_EQ(differing(plain, startMarked, *f.ok), 0);
    EXPECT_GT(differing(plain, startMarked, *f.start), (f.start->Width() + f.start->Height()) / 2);
    // A window that loses the focus hides the mark; getting it back shows it again.
    f.tree->SetFocus();
    EXPECT_EQ(differing(plain, shot(), *f.start), 0);
    EXPECT_EQ(FocusName(), L"Tree");
}

TEST(Keyboard, TheBoundTreeMovesTogglesTheRecordAndRunsItsDefaultAction) {
    KeyForm f;
    std::vector<std::unique_ptr<Row>> rows;
    for (const wchar_t* n : {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j"})
        rows.push_back(std::make_unique<Row>(Row{n}));
    TreeBinding<Row> binding(*f.tree, &Row::checked, {});
    binding.Fill(rows);
    f.Show();
    f.tree->SetFocus();
    auto focusedName = [&] {
        const Row* r = binding.RecordOf(f.tree->FocusedNode());
        return r ? r->name : L"-";
    };
    // 140 pixels less the 22 of the header: five whole rows of 20 make a page.
    const struct {
        WORD key;
        const wchar_t* focus;
    } moves[] = {{VK_DOWN, L"a"}, {VK_DOWN, L"b"}, {VK_NEXT, L"g"}, {VK_END, L"j"}, {VK_DOWN, L"j"},
                 {VK_UP, L"i"},   {VK_PRIOR, L"d"}, {VK_HOME, L"a"}, {VK_UP, L"a"}};
    for (const auto& m : moves) {
        PressKey(f, m.key);
        EXPECT_EQ(focusedName(), m.focus) << m.key;
        EXPECT_EQ(FocusName(), L"Tree");
    }
    EXPECT_TRUE(f.tree->Selected(f.tree->FocusedNode()));

    PressKey(f, VK_SPACE);
    EXPECT_TRUE(rows[0]->checked);
    PressKey(f, VK_SPACE);
    EXPECT_FALSE(rows[0]->checked);

    // Enter: the default button while the tree has no default action, then the action.
    PressKey(f, VK_RETURN);
    EXPECT_EQ(f.clicks[L"Ok"], 1);
    std::wstring opened;
    f.tree->OnDefaultAction = [&](TVirtualDrawTree&, PVirtualNode n) { opened = binding.RecordOf(n)->name; };
    PressKey(f, VK_DOWN);
    PressKey(f, VK_RETURN);
    EXPECT_EQ(opened, L"b");
    EXPECT_EQ(f.clicks[L"Ok"], 1);
    // Tab leaves the tree; the arrows then belong to the focused control.
    PressKey(f, VK_TAB);
    EXPECT_EQ(FocusName(), L"Check");
}
