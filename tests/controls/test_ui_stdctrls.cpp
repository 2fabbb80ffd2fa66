// Standard controls: text, check and selection state through their windows, the painted
// progress bar and tab set, page switching, and menu items reachable by name.
#include "ui_listview.h"
#include "ui_stdctrls.h"
#include "ui_gdi.h"

#include "ui_testhooks.h"
#include "controls_test_support.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <thread>

using namespace zq::ui;

namespace {

// A white 500x400 host form; the tests place each control through Add with left, top, width and
// height.
struct StdCtrlsHost : zqtest::HostForm {
    StdCtrlsHost() : HostForm(RGB(255, 255, 255), 500, 400) {}
};

} // namespace

TEST(StdCtrls, EditCheckListComboSpin) {
    StdCtrlsHost h;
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
    // MaxValue caps the value, so 42 becomes 10.
    spin.SetValue(42);
    h.Show();
    wchar_t cue[32] = {};
    ::SendMessageW(e.Handle(), EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 32);
    // The hint set before Show reaches the edit window as its cue banner.
    EXPECT_STREQ(cue, L"Search");
    e.SetText(L"hello");
    ProcessMessages();
    EXPECT_EQ(e.Text(), L"hello");
    // At least one change notice is required; how many one SetText gives is not pinned down.
    EXPECT_GE(changes, 1);
    EXPECT_FALSE(cb.Checked());
    int clicks = 0;
    cb.OnClick = [&](Component*) { ++clicks; };
    ::SendMessageW(cb.Handle(), BM_CLICK, 0, 0);
    ProcessMessages();
    // BM_CLICK makes the window toggle the box, and the click reaches OnClick exactly once.
    EXPECT_TRUE(cb.Checked());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(lb.ItemIndex(), 1);
    EXPECT_EQ(::SendMessageW(lb.Handle(), LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(combo.Text(), L"y");
    EXPECT_EQ(spin.Value(), 10);
}

TEST(StdCtrls, CheckListBoxTogglesWithSpace) {
    StdCtrlsHost h;
    auto& cl = h.Add<TCheckListBox>(10, 10, 200, 100);
    cl.AddItem(L"one");
    cl.AddItem(L"two", true);
    h.Show();
    cl.SetItemIndex(0);
    // Space toggles the selected item, so item 0 becomes checked; item 1 was added checked and
    // stays so.
    testhooks::Key(cl, VK_SPACE);
    EXPECT_TRUE(cl.Checked(0));
    EXPECT_TRUE(cl.Checked(1));
}

TEST(StdCtrls, ProgressTabSetAndPages) {
    StdCtrlsHost h;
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
    // At half of a bar spanning 10 to 112, x 30 lies in the filled part and x 90 outside it.
    EXPECT_EQ(pic.Pixel(30, 15), MakeArgb(255, 247, 164, 11));
    EXPECT_NE(pic.Pixel(90, 15), MakeArgb(255, 247, 164, 11));
    EXPECT_EQ(ts.TabIndex(), 0);
    // The slot texts include the hidden tab, four in all.
    EXPECT_EQ(ts.SlotTexts().size(), 4u);
    WindowDC dc(ts.Handle());
    RECT second = ts.TabRect(dc.get(), 1), hidden = ts.TabRect(dc.get(), 2), third = ts.TabRect(dc.get(), 3);
    // A hidden tab gets an empty rectangle, and the next visible tab follows the second with a
    // 2-pixel gap.
    EXPECT_EQ(hidden.right, 0);
    EXPECT_EQ(third.left, second.right + 2);
    testhooks::Click(ts, (second.left + second.right) / 2, 10);
    EXPECT_EQ(ts.TabIndex(), 1);
    // Clicking the tab set leaves the page control alone: the first sheet added is still active
    // and is the only one shown.
    EXPECT_EQ(pc.ActivePage(), &s1);
    EXPECT_TRUE(s1.Visible());
    EXPECT_FALSE(s2.Visible());
    // Switching the page shows the new sheet and hides the old one.
    pc.SetActivePage(&s2);
    EXPECT_EQ(pc.ActivePageIndex(), 1);
    EXPECT_FALSE(s1.Visible());
}

TEST(StdCtrls, MenuItemsAreOwnedAndNamed) {
    StdCtrlsHost h;
    auto& menu = h.Make<TPopupMenu>();
    int clicked = 0;
    auto& open = menu.Add(L"Open", [&](Component*) { ++clicked; });
    open.Name = L"MenuItem_Open";
    menu.Add(L"-");
    auto& more = menu.Add(L"More");
    more.Add(L"Sub").Name = L"MenuItem_Sub";
    // The submenu item is found from the form by name, ignoring case, through the menu's items.
    EXPECT_EQ(FindByName(h, L"menuitem_sub")->ClassName(), L"TMenuItem");
    HMENU m = menu.BuildMenu();
    // The separator made from "-" counts as an entry, and the third entry holds the submenu. The
    // caller destroys the built menu.
    EXPECT_EQ(::GetMenuItemCount(m), 3);
    EXPECT_NE(::GetSubMenu(m, 2), nullptr);
    ::DestroyMenu(m);
    // Click runs the item's handler directly, with no menu on screen.
    open.Click();
    EXPECT_EQ(clicked, 1);
    menu.ClearItems();
    EXPECT_TRUE(menu.Items().empty());
}

TEST(StdCtrls, ListViewMemoShapeAndExportHints) {
    StdCtrlsHost h;
    TPngImageList icons(16, 16);
    icons.Add(Bitmap32(16, 16, MakeArgb(255, 0, 0, 255)));
    icons.Add(Bitmap32(16, 16, MakeArgb(255, 255, 0, 0)));
    auto& lv = h.Add<TListView>(10, 10, 300, 120);
    lv.SmallImages = &icons;
    lv.Columns = {{L"Kind", 80}, {L"Key", 200}};
    lv.Add(L"zeta", 1).SubItems = {L"HKCU\\Software"};
    lv.Add(L"Alpha", 0);
    lv.Add(L"beta", 1);
    auto& memo = h.Add<TMemo>(10, 140, 200, 60);
    memo.SetLines({L"one", L"two"});
    auto& shape = h.Add<TShape>(300, 300, 50, 40);
    shape.BrushColor = RGB(244, 244, 244);
    shape.PenColor = RGB(248, 0, 0);
    h.Show();
    // After sorting, the item with the sub-item sits last, and the list window shows that sub-item
    // in row 2, column 1.
    lv.AlphaSort();
    EXPECT_EQ(lv.Item(0).Caption, L"Alpha");
    EXPECT_EQ(lv.Item(2).Caption, L"zeta");
    EXPECT_EQ(ListView_GetItemCount(lv.Handle()), 3);
    wchar_t buf[64] = {};
    ListView_GetItemText(lv.Handle(), 2, 1, buf, 64);
    EXPECT_STREQ(buf, L"HKCU\\Software");
    EXPECT_EQ(lv.TextSlot(), TextSlotKind::ColumnCaptions);
    // The list view's slots are its column captions, and new texts reach the window's column
    // headers.
    lv.SetSlotTexts({L"Art", L"Schlüssel"});
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = buf;
    col.cchTextMax = 64;
    ListView_GetColumn(lv.Handle(), 1, &col);
    EXPECT_STREQ(buf, L"Schlüssel");
    lv.Delete(0);
    EXPECT_EQ(lv.Count(), 2);
    lv.Clear();
    EXPECT_EQ(ListView_GetItemCount(lv.Handle()), 0);
    EXPECT_EQ(memo.Lines(), (std::vector<std::wstring>{L"one", L"two"}));
    auto pic = testhooks::Capture(h.Handle());
    // The shape at 300,300 draws its edge in the pen colour and fills its inside with the brush
    // colour.
    EXPECT_EQ(pic.Pixel(300, 320), MakeArgb(255, 248, 0, 0));
    EXPECT_EQ(pic.Pixel(320, 320), MakeArgb(255, 244, 244, 244));
    TLabel label;
    // A label hints that it sizes itself; an edit gives no such hint.
    EXPECT_EQ(label.ExportHints().autoSize, std::optional<bool>(true));
    EXPECT_FALSE(TEdit().ExportHints().autoSize.has_value());
}

namespace {

// Enumeration callback: it stores the first visible window of the system popup-menu class #32768
// in the HWND that p points to and returns FALSE to stop; otherwise it goes on.
BOOL CALLBACK FindMenuWindow(HWND w, LPARAM p) {
    wchar_t cls[16] = {};
    ::GetClassNameW(w, cls, 16);
    if (::IsWindowVisible(w) && std::wstring(cls) == L"#32768") {
        *reinterpret_cast<HWND*>(p) = w;
        return FALSE;
    }
    return TRUE;
}

} // namespace

TEST(StdCtrls, PopupMenuRunsTheChosenItem) {
    StdCtrlsHost h;
    h.Show();
    TPngImageList icons(16, 16);
    icons.Add(Bitmap32(16, 16, MakeArgb(255, 0, 0, 255)));
    auto& menu = h.Make<TPopupMenu>();
    menu.Images = &icons;
    int first = 0, second = 0;
    menu.Add(L"First", [&](Component*) { ++first; }).ImageIndex = 0;
    menu.Add(L"Second", [&](Component*) { ++second; });
    DWORD ui = ::GetCurrentThreadId();
    // Popup runs a modal menu loop on this thread, so a second thread drives it. Every 50 ms, for
    // up to 100 tries, it looks for a menu window of this thread, waits, then posts Down, Down and
    // Enter. The first Down selects First and the second moves to Second.
    std::thread chooser([ui] {
        for (int i = 0; i < 100; ++i) {
            ::Sleep(50);
            HWND m = nullptr;
            ::EnumWindows(FindMenuWindow, reinterpret_cast<LPARAM>(&m));
            if (m && ::GetWindowThreadProcessId(m, nullptr) == ui) {
                ::Sleep(100);
                ::PostMessageW(m, WM_KEYDOWN, VK_DOWN, 0);
                ::PostMessageW(m, WM_KEYDOWN, VK_DOWN, 0);
                ::PostMessageW(m, WM_KEYDOWN, VK_RETURN, 0);
                return;
            }
        }
    });
    // Popup returns the chosen item after its handler has run; the join makes sure the helper
    // thread has finished before the checks.
    TMenuItem* chosen = menu.Popup(h.Handle(), 100, 100);
    chooser.join();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Caption, L"Second");
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 0);
}

// A label sized to its text shows a new text at once, also when its rectangle was empty:
// an empty rectangle asks for no paint, and only a paint used to measure the label.
TEST(StdCtrls, AutoSizeLabelTakesTheSizeOfANewTextAtOnce) {
    StdCtrlsHost h;
    auto& empty = h.Add<TLabel>(10, 10, 0, 24);
    auto& wider = h.Add<TLabel>(10, 50, 20, 24);
    h.Show();
    ProcessMessages();
    // Setting the caption resizes both labels at once, with no paint in between, including the one
    // that started at zero width.
    for (TLabel* label : {&empty, &wider}) {
        label->SetCaption(L"Installierte Browser-Add-ons: 12");
        EXPECT_GT(label->Width(), 100);
        EXPECT_GT(label->Height(), 0);
    }
    TFont bigger = wider.Font();
    bigger.Height = -24;
    const int before = wider.Width();
    // A bigger font widens the label as well.
    wider.SetFont(bigger);
    EXPECT_GT(wider.Width(), before);
}
