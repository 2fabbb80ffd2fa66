// Standard controls: text, check and selection state through their windows, the painted
// progress bar and tab set, page switching, and menu items reachable by name.
#include "ui_stdctrls.h"

#include "ui_testhooks.h"

#include <commctrl.h>
#include <gtest/gtest.h>

using namespace zq::ui;

namespace {

struct Host : Form {
    Host() {
        SetColor(RGB(255, 255, 255));
        SetClientSize(500, 400);
        PlaceOffScreen();
    }
    template <typename T>
    T& Add(int l, int t, int w, int h) {
        T& c = Make<T>();
        c.SetParent(this);
        c.SetBounds(l, t, w, h);
        return c;
    }
};

} // namespace

TEST(StdCtrls, EditCheckListComboSpin) {
    Host h;
    auto& e = h.Add<TEdit>(10, 10, 150, 22);
    e.TextHint = L"Search";
    int changes = 0;
    e.OnChange = [&](Component*) { ++changes; };
    auto& cb = h.Add<TCheckBox>(10, 40, 150, 20);
    cb.SetCaption(L"Option");
    auto& lb = h.Add<TListBox>(10, 70, 150, 80);
    lb.SetItems({L"a", L"b", L"c"});
    lb.SetItemIndex(1);
    auto& combo = h.Add<TComboBox>(200, 10, 150, 22);
    combo.SetItems({L"x", L"y"});
    combo.SetItemIndex(1);
    auto& spin = h.Add<TSpinEdit>(200, 40, 80, 22);
    spin.MaxValue = 10;
    spin.SetValue(42);
    h.Show();
    wchar_t cue[32] = {};
    ::SendMessageW(e.Handle(), EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 32);
    EXPECT_STREQ(cue, L"Search");
    e.SetText(L"hello");
    ProcessMessages();
    EXPECT_EQ(e.Text(), L"hello");
    EXPECT_GE(changes, 1);
    EXPECT_FALSE(cb.Checked());
    int clicks = 0;
    cb.OnClick = [&](Component*) { ++clicks; };
    ::SendMessageW(cb.Handle(), BM_CLICK, 0, 0);
    ProcessMessages();
    EXPECT_TRUE(cb.Checked());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(lb.ItemIndex(), 1);
    EXPECT_EQ(::SendMessageW(lb.Handle(), LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(combo.Text(), L"y");
    EXPECT_EQ(spin.Value(), 10);
}

TEST(StdCtrls, CheckListBoxTogglesWithSpace) {
    Host h;
    auto& cl = h.Add<TCheckListBox>(10, 10, 200, 100);
    cl.AddItem(L"one");
    cl.AddItem(L"two", true);
    h.Show();
    cl.SetItemIndex(0);
    testhooks::Key(cl, VK_SPACE);
    EXPECT_TRUE(cl.Checked(0));
    EXPECT_TRUE(cl.Checked(1));
}

TEST(StdCtrls, ProgressTabSetAndPages) {
    Host h;
    auto& pb = h.Add<TProgressBar>(10, 10, 102, 10);
    pb.SetMax(100);
    pb.SetPosition(50);
    auto& ts = h.Add<TTabSet>(10, 40, 400, 26);
    ts.AddTab(L"First");
    ts.AddTab(L"Second");
    ts.Tabs.push_back({L"Hidden", false, 0, -1});
    ts.AddTab(L"Third");
    auto& pc = h.Add<TPageControl>(10, 80, 400, 200);
    auto& s1 = h.Make<TTabSheet>();
    s1.SetCaption(L"Page one");
    s1.SetPageControl(&pc);
    auto& s2 = h.Make<TTabSheet>();
    s2.SetCaption(L"Page two");
    s2.SetPageControl(&pc);
    h.Show();
    auto pic = testhooks::Capture(h.Handle());
    EXPECT_EQ(pic.Pixel(30, 15), MakeArgb(255, 247, 164, 11));
    EXPECT_NE(pic.Pixel(90, 15), MakeArgb(255, 247, 164, 11));
    EXPECT_EQ(ts.TabIndex(), 0);
    EXPECT_EQ(ts.SlotTexts().size(), 4u);
    HDC dc = ::GetDC(ts.Handle());
    RECT second = ts.TabRect(dc, 1), hidden = ts.TabRect(dc, 2), third = ts.TabRect(dc, 3);
    ::ReleaseDC(ts.Handle(), dc);
    EXPECT_EQ(hidden.right, 0);
    EXPECT_EQ(third.left, second.right + 2);
    testhooks::Click(ts, (second.left + second.right) / 2, 10);
    EXPECT_EQ(ts.TabIndex(), 1);
    EXPECT_EQ(pc.ActivePage(), &s1);
    EXPECT_TRUE(s1.Visible());
    EXPECT_FALSE(s2.Visible());
    pc.SetActivePage(&s2);
    EXPECT_EQ(pc.ActivePageIndex(), 1);
    EXPECT_FALSE(s1.Visible());
}

TEST(StdCtrls, MenuItemsAreOwnedAndNamed) {
    Host h;
    auto& menu = h.Make<TPopupMenu>();
    int clicked = 0;
    auto& open = menu.Add(L"Open", [&](Component*) { ++clicked; });
    open.Name = L"MenuItem_Open";
    menu.Add(L"-");
    auto& more = menu.Add(L"More");
    more.Add(L"Sub").Name = L"MenuItem_Sub";
    EXPECT_EQ(FindByName(h, L"menuitem_sub")->ClassName(), L"TMenuItem");
    HMENU m = menu.BuildMenu();
    EXPECT_EQ(::GetMenuItemCount(m), 3);
    EXPECT_NE(::GetSubMenu(m, 2), nullptr);
    ::DestroyMenu(m);
    open.Click();
    EXPECT_EQ(clicked, 1);
    menu.ClearItems();
    EXPECT_TRUE(menu.Items().empty());
}
