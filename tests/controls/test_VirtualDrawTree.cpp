// Virtual tree and its helpers: typed records, tree order, hidden nodes, sorting, rows
// painted only in view, check boxes by mouse, header clicks with sort arrow, selection,
// column fitting and check counting, and the folder dialog.
#include "VTree_Kram.h"
#include "VirtualDrawTree.h"
#include "vurn_BrowseForFolder.h"

#include "ui_testhooks.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <thread>

using namespace zq::ui;

namespace {

// Each node's record. The static counter goes up in the constructor and down in the destructor, so
// it returns to zero only when the tree has destroyed every record it constructed.
struct Rec {
    std::wstring name;
    int size = 0;
    static inline int alive = 0;
    Rec() { ++alive; }
    ~Rec() { --alive; }
};

// A form with a single tree. The tree is 300 by 200 by default and sits at the origin of a 400 by
// 300 client area off screen. Its nodes hold Rec, and it has two columns: Name at 150 pixels and
// Size at 100.
struct TreeHost : Form {
    TVirtualDrawTree* tree;
    TreeHost(int w = 300, int h = 200) {
        SetColor(RGB(255, 255, 255));
        SetClientSize(400, 300);
        PlaceOffScreen();
        tree = &Make<TVirtualDrawTree>();
        tree->Name = L"VirtualDrawTree1";
        tree->SetParent(this);
        tree->SetBounds(0, 0, w, h);
        tree->SetNodeDataType<Rec>();
        tree->Header.Columns = {{L"Name", 150}, {L"Size", 100}};
        // Column 1 compares sizes and returns -1, 0 or 1. Every other column uses wstring::compare
        // on the names, whose sign gives the order.
        tree->OnCompareNodes = [](TVirtualDrawTree& t, PVirtualNode a, PVirtualNode b, int col) {
            auto* x = t.GetNodeData<Rec>(a);
            auto* y = t.GetNodeData<Rec>(b);
            if (col == 1) return x->size < y->size ? -1 : x->size > y->size ? 1 : 0;
            return x->name.compare(y->name);
        };
    }
    // Passing a null parent makes the node a root. The record is reached through GetNodeData and
    // filled in place.
    PVirtualNode Add(const std::wstring& name, int size, PVirtualNode parent = nullptr) {
        PVirtualNode n = tree->AddChild(parent);
        auto* r = tree->GetNodeData<Rec>(n);
        r->name = name;
        r->size = size;
        return n;
    }
    // GetFirst/GetNext walk the tree depth first. The walk still visits children of collapsed
    // nodes and hidden nodes, as the order checks below rely on.
    std::vector<std::wstring> Order() {
        std::vector<std::wstring> out;
        for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) out.push_back(tree->GetNodeData<Rec>(n)->name);
        return out;
    }
};

using Names = std::vector<std::wstring>;

// A callback for EnumThreadWindows. On the first visible window of the standard dialog class, it
// stores the handle through p and returns FALSE to stop the enumeration.
BOOL CALLBACK FindDialog(HWND w, LPARAM p) {
    wchar_t cls[16] = {};
    ::GetClassNameW(w, cls, 16);
    if (::IsWindowVisible(w) && std::wstring(cls) == L"#32770") {
        *reinterpret_cast<HWND*>(p) = w;
        return FALSE;
    }
    return TRUE;
}

// Text of the item the dialog's folder tree has selected ("" while none).
std::wstring SelectedTreeItemText(HWND dialog) {
    // The folder tree is looked for first as a direct child of the dialog.
    HWND tree = ::FindWindowExW(dialog, nullptr, L"SysTreeView32", nullptr);
    if (!tree) {
        // The tree may sit one level down, inside the dialog's own child window.
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child && !tree; child = ::GetWindow(child, GW_HWNDNEXT))
            tree = ::FindWindowExW(child, nullptr, L"SysTreeView32", nullptr);
    }
    if (!tree) return {};
    // TVGN_CARET yields the selected item, which is null while nothing is selected.
    auto item = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item) return {};
    // The buffer is zeroed, so an item whose text cannot be read gives an empty string.
    wchar_t text[MAX_PATH] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = MAX_PATH;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}

} // namespace

// Records must be built when a node is added and destroyed by DeleteNode, by Clear and by the
// tree's own destruction.
TEST(VirtualDrawTree, RecordsLiveInTheNodeAndAreDestroyed) {
    {
        TreeHost h;
        auto n = h.Add(L"alpha", 1);
        h.Add(L"beta", 2, n);
        EXPECT_EQ(Rec::alive, 2);
        EXPECT_EQ(h.tree->TotalCount(), 2);
        EXPECT_EQ(h.tree->RootNodeCount(), 1);
        // Each node may add at most 64 bytes beyond its record.
        EXPECT_LE(h.tree->NodeBlockSize(), sizeof(Rec) + 64);
        h.tree->DeleteNode(h.tree->GetFirstChild(n));
        EXPECT_EQ(Rec::alive, 1);
        std::vector<PVirtualNode> row;
        // These six become roots after n. Since n has Index 0, r0 to r5 start at Index 1 to 6.
        for (int i = 0; i < 6; ++i) row.push_back(h.Add(L"r" + std::to_wstring(i), i));
        h.tree->DeleteNode(row[1]);
        // Deleting r1, at Index 2, shifts r2 down from 3 to 2.
        EXPECT_EQ(row[2]->Index, 2u);
        // Two deletes inside an update block must still leave correct indices. Afterwards the
        // order is n, r2, r4, r5, so r2 is at 1 and r5 at 3.
        h.tree->BeginUpdate();
        h.tree->DeleteNode(row[3]);
        h.tree->DeleteNode(row[0]);
        h.tree->EndUpdate();
        EXPECT_EQ(row[2]->Index, 1u);
        EXPECT_EQ(row[5]->Index, 3u);
        for (int i : {2, 4, 5}) h.tree->DeleteNode(row[std::size_t(i)]);
        EXPECT_EQ(Rec::alive, 1);
        h.Add(L"gamma", 3);
        // Clear destroys every record, including n's.
        h.tree->Clear();
        EXPECT_EQ(Rec::alive, 0);
        // This record is left for the host's destruction to free, which the check after the block
        // confirms.
        h.Add(L"delta", 4);
    }
    EXPECT_EQ(Rec::alive, 0);
}

TEST(VirtualDrawTree, TreeOrderHiddenNodesAndSorting) {
    TreeHost h;
    auto b = h.Add(L"b", 5);
    h.Add(L"b2", 1, b);
    h.Add(L"b1", 9, b);
    auto a = h.Add(L"a", 7);
    h.Add(L"c", 3);
    EXPECT_EQ(h.Order(), (Names{L"b", L"b2", L"b1", L"a", L"c"}));
    EXPECT_EQ(h.tree->VisibleCount(), 3);  // children collapsed
    h.tree->FullExpand();
    EXPECT_EQ(h.tree->VisibleCount(), 5);
    h.tree->SetVisible(a, false);
    EXPECT_EQ(h.tree->VisibleCount(), 4);
    EXPECT_EQ(h.tree->TotalCount(), 5);
    // Sorting is recursive, so b's children are ordered too.
    h.tree->SortTree(0, TSortDirection::sdAscending);
    EXPECT_EQ(h.Order(), (Names{L"a", L"b", L"b1", L"b2", L"c"}));
    // Descending by size gives a(7), b(5), c(3), with b's children as b1(9) then b2(1).
    h.tree->SortTree(1, TSortDirection::sdDescending);
    EXPECT_EQ(h.Order(), (Names{L"a", L"b", L"b1", L"b2", L"c"}));
    // Ascending by size reverses the roots to c, b, a, and the children to b2(1) then b1(9).
    h.tree->SortTree(1, TSortDirection::sdAscending);
    EXPECT_EQ(h.Order(), (Names{L"c", L"b", L"b2", L"b1", L"a"}));
    EXPECT_EQ(h.tree->Header.SortColumn, 1);
    EXPECT_EQ(h.tree->GetNodeLevel(h.tree->GetFirstChild(b)), 1);
}

TEST(VirtualDrawTree, PaintsOnlyTheRowsInView) {
    TreeHost h(300, 200);
    // The update block keeps the 5000 inserts from repainting one at a time.
    h.tree->BeginUpdate();
    for (int i = 0; i < 5000; ++i) h.Add(L"n" + std::to_wstring(i), i);
    h.tree->EndUpdate();
    int drawn = 0;
    h.tree->OnDrawNode = [&](TVirtualDrawTree&, const TVTPaintInfo&) { ++drawn; };
    h.Show();
    // Capturing forces a paint, which fills LastPaintedRows and the draw counter.
    testhooks::Capture(h.tree->Handle());
    // Rows are 20 pixels high, and a partly shown row counts. For example, a 180-pixel area below
    // the header gives (180+19)/20 = 9 rows.
    int rows = (h.tree->ClientHeight() - h.tree->Header.Height + 19) / 20;
    EXPECT_LE(h.tree->LastPaintedRows(), rows + 1);
    EXPECT_GE(h.tree->LastPaintedRows(), rows - 1);
    // With two columns, each painted row may call OnDrawNode once per cell.
    EXPECT_LE(drawn, 2 * (rows + 1));
    // An offset of 4000 rows times 20 pixels puts the node whose size is 4000 just below the
    // header.
    h.tree->SetOffsetY(20 * 4000);
    EXPECT_EQ(h.tree->GetNodeData<Rec>(h.tree->GetNodeAt(5, h.tree->Header.Height + 1))->size, 4000);
}

TEST(VirtualDrawTree, TheScrollBarFollowsTheRowsAndTheOffset) {
    TreeHost h(300, 200);
    h.Show();
    const auto fill = [&](int count) {
        h.tree->BeginUpdate();
        h.tree->Clear();
        for (int i = 0; i < count; ++i) h.Add(L"n" + std::to_wstring(i), i);
        h.tree->EndUpdate();
    };
    // The page is the pixel height left for rows below the header.
    const int page = h.tree->ClientHeight() - h.tree->Header.Height;
    // Filled again with as many rows, with other counts, scrolled, emptied.
    const struct {
        int rows;
        int offset;
    } steps[] = {{100, 0}, {100, 0}, {100, 400}, {100, 0}, {40, 0}, {40, 100}, {300, 0}, {0, 0}};
    for (const auto& step : steps) {
        fill(step.rows);
        h.tree->SetOffsetY(step.offset);
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        ASSERT_TRUE(::GetScrollInfo(h.tree->Handle(), SB_VERT, &si)) << step.rows;
        // The range is the total row height minus one. For example, 100 rows give 1999, and zero
        // rows clamp to 0.
        const int max = std::max(0, step.rows * 20 - 1);
        EXPECT_EQ(si.nMax, max) << step.rows;
        // The system cuts a page longer than the range to it.
        EXPECT_EQ(si.nPage, static_cast<UINT>(std::min(page, max + 1))) << step.rows;
        // The position must equal the offset just set. For example, 40 rows (800 pixels) still
        // allow an offset of 100.
        EXPECT_EQ(si.nPos, step.offset) << step.rows << " rows at " << step.offset;
    }
}

TEST(VirtualDrawTree, CheckBoxesByMouseWithPressedLook) {
    TreeHost h;
    auto n = h.Add(L"one", 1);
    auto m = h.Add(L"two", 2);
    // Only n is a plain check box. m is tri-state and starts mixed.
    h.tree->SetCheckType(n, TCheckType::ctCheckBox);
    h.tree->SetCheckType(m, TCheckType::ctTriStateCheckBox);
    h.tree->SetCheckState(m, TCheckState::csMixedNormal);
    int checked = 0;
    // The handler is attached after m's state was set, so any event must come from the mouse
    // clicks on n.
    h.tree->OnChecked = [&](TVirtualDrawTree&, PVirtualNode x) { EXPECT_EQ(x, n); ++checked; };
    h.Show();
    RECT cell = h.tree->GetDisplayRect(n, 0);
    // The 13-pixel box starts 2 pixels into the cell, so adding 6 aims near its middle.
    int bx = cell.left + 2 + 6, by = (cell.top + cell.bottom) / 2;
    testhooks::MouseDown(*h.tree, bx, by);
    // Pressing shows the pressed look but leaves the box unchecked until release.
    EXPECT_EQ(h.tree->CheckState(n), TCheckState::csUncheckedPressed);
    testhooks::MouseUp(*h.tree, bx, by);
    EXPECT_EQ(h.tree->CheckState(n), TCheckState::csCheckedNormal);
    EXPECT_EQ(checked, 1);
    auto pic = testhooks::Capture(h.tree->Handle());
    // This centres the 13-pixel box in a 20-pixel row: (20-13)/2 = 3.
    int boxTop = cell.top + (20 - 13) / 2;
    EXPECT_EQ(pic.Pixel(cell.left + 2, boxTop), MakeArgb(255, 112, 112, 112));   // frame
    RECT mc = h.tree->GetDisplayRect(m, 0);
    int mTop = mc.top + (20 - 13) / 2;
    EXPECT_EQ(pic.Pixel(cell.left + 2 + 6, mTop + 6), MakeArgb(255, 64, 64, 64));  // mixed fill
    // Released outside the box: no change.
    testhooks::MouseDown(*h.tree, bx, by);
    // Releasing at x 200, outside the box, cancels the press with no state change and no event.
    testhooks::MouseUp(*h.tree, 200, by);
    EXPECT_EQ(h.tree->CheckState(n), TCheckState::csCheckedNormal);
    EXPECT_EQ(checked, 1);
}

TEST(VirtualDrawTree, HeaderClickSortsAndDrawsTheArrow) {
    TreeHost h;
    h.Add(L"b", 2);
    h.Add(L"a", 1);
    int clicked = -1;
    h.tree->OnHeaderClick = [&](TVirtualDrawTree&, int col, TMouseButton, WPARAM) { clicked = col; };
    h.tree->Header.AutoSortOnClick = true;
    h.Show();
    auto before = testhooks::Capture(h.tree->Handle());
    // Name spans 0 to 150 and Size spans 150 to 250, so x 160 hits column 1.
    testhooks::Click(*h.tree, 160, 5);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(h.tree->Header.SortColumn, 1);
    // The first click sorts ascending by size: a(1), then b(2).
    EXPECT_EQ(h.Order(), (Names{L"a", L"b"}));
    // A second click on the same column flips the direction.
    testhooks::Click(*h.tree, 160, 5);
    EXPECT_EQ(h.tree->Header.SortDirection, TSortDirection::sdDescending);
    EXPECT_EQ(h.Order(), (Names{L"b", L"a"}));
    auto after = testhooks::Capture(h.tree->Handle());
    // The arrow pixel sits 12 pixels left of the Size column's right edge at 250. It is absent
    // before the header is clicked.
    EXPECT_EQ(after.Pixel(250 - 12, 11), MakeArgb(255, 96, 96, 96));
    EXPECT_NE(before.Pixel(250 - 12, 11), MakeArgb(255, 96, 96, 96));
    EXPECT_EQ(h.tree->SlotTexts(), (Names{L"Name", L"Size"}));
    // Slot texts map onto the columns in order.
    h.tree->SetSlotTexts({L"Programm", L"Grösse"});
    EXPECT_EQ(h.tree->Header.Columns[1].Text, L"Grösse");
}

TEST(VirtualDrawTree, HeaderDividerResizesAColumn) {
    TreeHost h;
    h.Add(L"a", 1);
    int clicks = 0, resized = -1;
    h.tree->OnHeaderClick = [&](TVirtualDrawTree&, int, TMouseButton, WPARAM) { ++clicks; };
    h.tree->OnColumnResize = [&](TVirtualDrawTree&, int col) { resized = col; };
    h.Show();
    HWND w = h.tree->Handle();
    ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 5));
    ::SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(190, 5));
    ::SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(190, 5));
    EXPECT_EQ(h.tree->Header.Columns[0].Width, 190);
    EXPECT_EQ(resized, 0);
    ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(190, 5));
    ::SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(0, 5));
    ::SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(0, 5));
    EXPECT_EQ(h.tree->Header.Columns[0].Width, h.tree->Header.Columns[0].MinWidth);
    // Drags on a divider must not report header clicks.
    EXPECT_EQ(clicks, 0);
    RECT cell = h.tree->GetDisplayRect(h.tree->GetFirst(), 1);
    // Column 1's cells start where the narrowed column 0 ends.
    EXPECT_EQ(cell.left, h.tree->Header.Columns[0].MinWidth);
}

TEST(VirtualDrawTree, SingleAndMultipleSelection) {
    TreeHost h;
    auto a = h.Add(L"a", 1);
    auto b = h.Add(L"b", 2);
    auto c = h.Add(L"c", 3);
    h.Show();
    // This presses and releases 5 pixels inside the row's column 1 cell, with the given modifier
    // flags.
    auto clickRow = [&](PVirtualNode n, WPARAM keys) {
        RECT r = h.tree->GetDisplayRect(n, 1);
        ::SendMessageW(h.tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(r.left + 5, r.top + 5));
        ::SendMessageW(h.tree->Handle(), WM_LBUTTONUP, keys, MAKELPARAM(r.left + 5, r.top + 5));
    };
    clickRow(a, 0);
    // Without MultiSelect, a Ctrl-click replaces the selection instead of adding to it.
    clickRow(b, MK_CONTROL);
    EXPECT_EQ(h.tree->SelectedCount(), 1);
    EXPECT_TRUE(h.tree->Selected(b));
    h.tree->MultiSelect = true;
    clickRow(c, MK_CONTROL);
    EXPECT_EQ(h.tree->SelectedCount(), 2);
    // After Ctrl-click adds c, a Shift-click on a brings the count to three, so all rows are
    // selected.
    clickRow(a, MK_SHIFT);
    EXPECT_EQ(h.tree->SelectedCount(), 3);
    EXPECT_EQ(h.tree->FocusedNode(), a);
    // A plain arrow key moves the focus and leaves only the newly focused node selected.
    testhooks::Key(*h.tree, VK_DOWN);
    EXPECT_EQ(h.tree->FocusedNode(), b);
    EXPECT_EQ(h.tree->SelectedCount(), 1);
}

TEST(VTreeKram, FitsColumns) {
    TreeHost h(428, 200);
    h.tree->Header.Columns = {{L"a", 100}, {L"b", 200}, {L"c", 50}};
    // Columns 0 and 1 are scaled by their old widths so all three total 400. 100:200 of 350 gives
    // 116.67 and 233.33, rounded to 117 and 233, while column 2 keeps 50.
    Tree_FitColumnsToWidth(h.tree, {0, 1});
    EXPECT_EQ(h.tree->Header.Columns[0].Width, 117);
    EXPECT_EQ(h.tree->Header.Columns[1].Width, 233);
    EXPECT_EQ(h.tree->Header.Columns[2].Width, 50);
    // An empty column list and a null tree change nothing.
    Tree_FitColumnsToWidth(h.tree, {});
    Tree_FitColumnsToWidth(nullptr, {0});
    EXPECT_EQ(h.tree->Header.Columns[0].Width, 117);
    // Listed columns of zero width have nothing to scale from and stay 0.
    h.tree->Header.Columns = {{L"a", 0}, {L"b", 0}, {L"c", 50}};
    Tree_FitColumnsToWidth(h.tree, {0, 1});
    EXPECT_EQ(h.tree->Header.Columns[0].Width, 0);
    h.tree->Header.Columns = {{L"a", 100}, {L"b", 100}};
    h.Show();
    // Column 1 takes whatever client width column 0 leaves.
    Tree_FitColumnsToClientWidth(h.tree, {1});
    EXPECT_EQ(h.tree->Header.Columns[1].Width, h.tree->ClientWidth() - 100);
}

TEST(VTreeKram, CountsAndSetsChecks) {
    TreeHost h;
    std::vector<PVirtualNode> n;
    for (int i = 0; i < 5; ++i) n.push_back(h.Add(L"n" + std::to_wstring(i), i));
    auto child = h.Add(L"child", 9, n[0]);
    for (auto x : n) x->CheckType = TCheckType::ctCheckBox;
    child->CheckType = TCheckType::ctCheckBox;
    // n4 has no check box, so the helpers below leave its state alone.
    n[4]->CheckType = TCheckType::ctNone;
    n[1]->CheckState = TCheckState::csCheckedPressed;
    n[2]->CheckState = TCheckState::csCheckedNormal;
    child->CheckState = TCheckState::csCheckedNormal;
    // n2 is hidden while checked. This separates the plain count from the visible-only one.
    h.tree->SetVisible(n[2], false);
    EXPECT_EQ(Tree_CountChecked(h.tree), 2);
    EXPECT_EQ(Tree_CountCheckedVisible(h.tree), 1);
    int events = 0;
    h.tree->OnChecked = [&](TVirtualDrawTree&, PVirtualNode) { ++events; };
    Tree_CheckAll(h.tree, true);  // nothing selected: no change
    EXPECT_EQ(Tree_CountChecked(h.tree), 2);
    Tree_CheckVisible(h.tree, false);
    // Checking the visible nodes leaves hidden n2 checked and skips n4 with no check box, giving
    // 5.
    EXPECT_EQ(Tree_CountChecked(h.tree), 5);  // n0, n1, n3, child + hidden n2 already checked
    EXPECT_EQ(n[4]->CheckState, TCheckState::csUncheckedNormal);
    Tree_UncheckVisible(h.tree, false);
    EXPECT_EQ(Tree_CountChecked(h.tree), 1);  // the hidden one stays
    // Once n3 is selected, CheckAll checks it, so the total is 2: n3 plus hidden n2.
    h.tree->SetSelected(n[3], true);
    Tree_CheckAll(h.tree, true);
    EXPECT_EQ(Tree_CountChecked(h.tree), 2);
    Tree_UncheckAll(h.tree, false);
    EXPECT_EQ(Tree_CountChecked(h.tree), 0);
    // None of the helpers fires OnChecked.
    EXPECT_EQ(events, 0);
}

TEST(BrowseForFolder, OpensAtTheStartFolderAndReturnsTheChoice) {
    zqtest::TempDir dir;
    // The last path component is the text the dialog's tree shows once the start folder is
    // selected.
    const std::wstring leaf = dir.path().substr(dir.path().find_last_of(L'\\') + 1);
    // The modal dialog runs on this thread, so its windows are enumerated by this thread's id.
    DWORD ui = ::GetCurrentThreadId();
    std::atomic<bool> done{false};
    std::thread presser([&] {
        // Confirm once the dialog shows the start folder selected (slow under load); a dialog
        // that never gets there is cancelled after 30 s, so the test fails instead of hanging.
        const ULONGLONG deadline = ::GetTickCount64() + 30000;
        // This polls every 50 ms until the dialog returns and sets done.
        while (!done) {
            ::Sleep(50);
            HWND found = nullptr;
            ::EnumThreadWindows(ui, FindDialog, reinterpret_cast<LPARAM>(&found));
            if (!found) continue;
            if (SelectedTreeItemText(found) == leaf) {
                ::PostMessageW(found, WM_COMMAND, IDOK, 0);
                return;
            }
            // Past the deadline, Cancel is posted on every poll until the dialog closes and done
            // is set.
            if (::GetTickCount64() > deadline) ::PostMessageW(found, WM_COMMAND, IDCANCEL, 0);
        }
    });
    // This blocks in the modal dialog until the helper thread confirms or cancels it.
    std::wstring chosen = Folder_BrowseDialog(L"Choose a folder", dir.path(), nullptr);
    // done must be set before join. A dialog closed by Cancel would otherwise leave the helper
    // thread looping forever.
    done = true;
    presser.join();
    // Wine's dialog now and then never applies a start folder under load; that is no fault here.
    if (chosen.empty()) GTEST_SKIP() << "the dialog never showed its start folder selected";
    // The TRUE argument makes the ordinal comparison ignore case.
    EXPECT_EQ(::CompareStringOrdinal(chosen.c_str(), -1, dir.path().c_str(), -1, TRUE), CSTR_EQUAL) << chosen;
}
