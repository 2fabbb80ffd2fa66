// A record list bound to a virtual tree: rows point at the records, checks live in the
// records whichever way they change, header clicks sort in place keeping checks and the
// selection, refills keep selection, focus and sort, and a tree that outlives its binding
// stays harmless.
#include "TreeBinding.h"
#include "VTree_Kram.h"

#include "ui_testhooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <memory>

using namespace zq::ui;

namespace {

// checked is the member the binding is pointed at for the checkbox state.
struct Row {
    std::wstring name;
    int size = 0;
    bool checked = false;
};

// Column 1 compares sizes numerically, and any other column compares names with wstring::compare;
// only the sign of the result matters.
int CompareRows(const Row& a, const Row& b, int column) {
    if (column == 1) return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
    return a.name.compare(b.name);
}

// A form holding one tree with a 150-pixel Name column and a 100-pixel Size column, placed off
// screen so Show does not appear on the desktop.
struct BindingHost : Form {
    TVirtualDrawTree* tree;
    BindingHost() {
        SetColor(RGB(255, 255, 255));
        SetClientSize(400, 300);
        PlaceOffScreen();
        tree = &Make<TVirtualDrawTree>();
        tree->SetParent(this);
        tree->SetBounds(0, 0, 300, 200);
        tree->Header.Columns = {{L"Name", 150}, {L"Size", 100}};
    }
    // Clicks the middle of a column's header.
    void ClickHeader(int column) { testhooks::Click(*tree, column == 0 ? 75 : 200, 5); }
};

// Only Compare is set; HeaderClick and DrawCell stay unset unless a test adds them.
TreeBinding<Row>::Handlers RowHandlers() {
    TreeBinding<Row>::Handlers h;
    h.Compare = CompareRows;
    return h;
}

// Records live on the heap, so their addresses stay fixed while the vector is erased or grown;
// refill tests compare those addresses.
std::vector<std::unique_ptr<Row>> Rows(std::initializer_list<std::pair<const wchar_t*, int>> rows) {
    std::vector<std::unique_ptr<Row>> out;
    for (const auto& [name, size] : rows) out.push_back(std::make_unique<Row>(Row{name, size}));
    return out;
}

// Joins names in tree order, so one-letter names give strings such as "bac".
std::wstring Shown(const TreeBinding<Row>& b) {
    std::wstring s;
    for (PVirtualNode n = b.Tree().GetFirst(); n; n = b.Tree().GetNext(n)) s += b.RecordOf(n)->name;
    return s;
}

// Reads checks from the records in record order, not from the tree.
std::wstring Checked(const std::vector<std::unique_ptr<Row>>& rows) {
    std::wstring s;
    for (const auto& r : rows)
        if (r->checked) s += r->name;
    return s;
}

PVirtualNode NodeOf(const TreeBinding<Row>& b, const std::wstring& name) {
    for (PVirtualNode n = b.Tree().GetFirst(); n; n = b.Tree().GetNext(n))
        if (b.RecordOf(n)->name == name) return n;
    return nullptr;
}

} // namespace

TEST(TreeBinding, RowsPointAtTheRecordsAndShowTheirChecks) {
    BindingHost h;
    auto rows = Rows({{L"b", 2}, {L"a", 1}, {L"c", 3}});
    rows[2]->checked = true;
    // The member pointer tells the binding where each record keeps its check.
    TreeBinding<Row> b(*h.tree, &Row::checked, RowHandlers());
    b.Fill(rows);
    EXPECT_EQ(Shown(b), L"bac");
    // The row points at the record itself, not at a copy.
    EXPECT_EQ(b.RecordOf(h.tree->GetFirst()), rows[0].get());
    EXPECT_EQ(h.tree->CheckType(h.tree->GetFirst()), TCheckType::ctCheckBox);
    EXPECT_EQ(h.tree->CheckState(NodeOf(b, L"c")), TCheckState::csCheckedNormal);
    EXPECT_EQ(Tree_CountChecked(h.tree), 1);
    // The engine checks a record: the tree shows it without being told.
    rows[0]->checked = true;
    EXPECT_EQ(Tree_CountChecked(h.tree), 2);

    std::vector<Row> values{{L"x", 1}, {L"y", 2}};
    // Filling from a vector of values makes rows point into that vector.
    b.Fill(values);
    EXPECT_EQ(Shown(b), L"xy");
    EXPECT_EQ(b.RecordOf(h.tree->GetFirst()), &values[0]);

    // With a null member pointer there are no checkboxes, so nothing counts as checked.
    TreeBinding<Row> plain(*h.tree, nullptr, RowHandlers());
    plain.Fill(rows);
    EXPECT_EQ(h.tree->CheckType(h.tree->GetFirst()), TCheckType::ctNone);
    EXPECT_EQ(Tree_CountChecked(h.tree), 0);
}

TEST(TreeBinding, EveryWayOfCheckingChangesTheRecords) {
    BindingHost h;
    auto rows = Rows({{L"a", 1}, {L"b", 2}, {L"c", 3}, {L"d", 4}});
    TreeBinding<Row> b(*h.tree, &Row::checked, RowHandlers());
    b.Fill(rows);
    h.Show();
    // With d hidden and b selected, the "visible" and "selected" steps pick different sets.
    h.tree->SetVisible(NodeOf(b, L"d"), false);
    h.tree->SetSelected(NodeOf(b, L"b"), true);
    int events = 0;
    h.tree->OnChecked = [&](TVirtualDrawTree&, PVirtualNode) { ++events; };
    const struct {
        const char* what;
        std::function<void()> act;
        const wchar_t* checked;
    } steps[] = {
        {"check all", [&] { Tree_CheckAll(h.tree, false); }, L"abcd"},
        {"uncheck the visible", [&] { Tree_UncheckVisible(h.tree, false); }, L"d"},
        {"check the selected", [&] { Tree_CheckAll(h.tree, true); }, L"bd"},
        {"uncheck all", [&] { Tree_UncheckAll(h.tree, false); }, L""},
        {"check the visible", [&] { Tree_CheckVisible(h.tree, false); }, L"abc"},
        {"space on the focused row", [&] {
             h.tree->SetFocusedNode(NodeOf(b, L"a"));
             testhooks::Key(*h.tree, VK_SPACE);
         }, L"bc"},
        {"direct state", [&] { h.tree->SetCheckState(NodeOf(b, L"d"), TCheckState::csCheckedNormal); }, L"bcd"},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(Checked(rows), s.checked) << s.what;
        EXPECT_EQ(Tree_CountChecked(h.tree), static_cast<int>(std::wcslen(s.checked))) << s.what;
    }
    // Bulk calls and direct state changes raise no OnChecked event; only the space toggle does.
    EXPECT_EQ(events, 1);  // only the user's toggle is an event

    // The mouse: pressed is a look while the button is down; the release toggles the record.
    PVirtualNode c = NodeOf(b, L"c");
    RECT cell = h.tree->GetDisplayRect(c, 0);
    // Aims inside the checkbox near the cell's left edge, halfway down the row.
    int bx = cell.left + 2 + 6, by = (cell.top + cell.bottom) / 2;
    testhooks::MouseDown(*h.tree, bx, by);
    EXPECT_EQ(h.tree->CheckState(c), TCheckState::csCheckedPressed);
    // While the button is down the record keeps its old value.
    EXPECT_TRUE(rows[2]->checked);
    testhooks::MouseUp(*h.tree, bx, by);
    EXPECT_FALSE(rows[2]->checked);
    EXPECT_EQ(h.tree->CheckState(c), TCheckState::csUncheckedNormal);
}

TEST(TreeBinding, HeaderClicksSortInPlaceKeepingChecksAndSelection) {
    BindingHost h;
    // a and d share size 3, so they show whether the sort is stable.
    auto rows = Rows({{L"b", 2}, {L"a", 3}, {L"c", 1}, {L"d", 3}});
    TreeBinding<Row> b(*h.tree, &Row::checked, RowHandlers());
    b.Fill(rows);
    // All four are checked, and Checked lists them in record order: "bacd".
    Tree_CheckAll(h.tree, false);
    h.tree->SetSelected(NodeOf(b, L"c"), true);
    h.tree->SetFocusedNode(NodeOf(b, L"c"));
    PVirtualNode nodeOfC = NodeOf(b, L"c");
    h.Show();
    // Equal sizes (a, d) keep their order both ways: the sort is stable.
    const struct { int column; const wchar_t* shown; TSortDirection direction; } clicks[] = {
        {1, L"cbad", TSortDirection::sdAscending},
        {1, L"adbc", TSortDirection::sdDescending},
        {0, L"abcd", TSortDirection::sdAscending},
        {1, L"cbad", TSortDirection::sdAscending},
    };
    for (const auto& k : clicks) {
        h.ClickHeader(k.column);
        EXPECT_EQ(Shown(b), k.shown) << k.column;
        EXPECT_EQ(h.tree->Header.SortColumn, k.column);
        EXPECT_EQ(h.tree->Header.SortDirection, k.direction);
        EXPECT_EQ(Checked(rows), L"bacd");
        EXPECT_EQ(b.SelectedRecords(), std::vector<Row*>{rows[2].get()});
        EXPECT_EQ(h.tree->FocusedNode(), nodeOfC);  // the same node, moved
    }
    // The rows a click finds are the rows shown.
    EXPECT_EQ(b.RecordOf(h.tree->GetNodeAt(5, h.tree->Header.Height + 1)), rows[2].get());
    EXPECT_EQ(b.RecordOf(h.tree->GetNodeAt(5, h.tree->Header.Height + 3 * 20 + 1)), rows[3].get());

    // An owner's header rule decides the order; the right button does nothing.
    std::vector<std::pair<int, int>> asked;
    auto handlers = RowHandlers();
    // The owner's rule gets the current sort column and the clicked one; answering descending on
    // column 0 gives dcba.
    handlers.HeaderClick = [&](TSortOrder current, int clicked) {
        asked.push_back({current.Column, clicked});
        return TSortOrder{clicked, TSortDirection::sdDescending};
    };
    TreeBinding<Row> owned(*h.tree, &Row::checked, handlers);
    owned.Fill(rows);
    h.ClickHeader(0);
    EXPECT_EQ(Shown(owned), L"dcba");
    ::SendMessageW(h.tree->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(200, 5));
    ::SendMessageW(h.tree->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(200, 5));
    EXPECT_EQ(Shown(owned), L"dcba");
    // A single call was made, with column 1 as the current order left by the earlier sorts.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST(TreeBinding, RefillsKeepSelectionFocusAndSortOrder) {
    BindingHost h;
    auto rows = Rows({{L"b", 2}, {L"a", 1}, {L"c", 3}});
    TreeBinding<Row> b(*h.tree, &Row::checked, RowHandlers());
    b.Fill(rows);
    // The explicit sort makes the order descending by name.
    b.Sort({0, TSortDirection::sdDescending});
    EXPECT_EQ(Shown(b), L"cba");
    h.tree->SetSelected(NodeOf(b, L"a"), true);
    h.tree->SetFocusedNode(NodeOf(b, L"a"));

    // The engine reads again: new records, one of them the old "a" kept.
    Row* a = rows[1].get();
    // b goes away and a new d arrives; the refill keeps descending name order, giving d, c, a.
    rows.erase(rows.begin());
    rows.push_back(std::make_unique<Row>(Row{L"d", 0}));
    b.Fill(rows);
    EXPECT_EQ(Shown(b), L"dca");
    // Selection and focus follow the record address of the kept a.
    EXPECT_EQ(b.SelectedRecords(), std::vector<Row*>{a});
    EXPECT_EQ(b.RecordOf(h.tree->FocusedNode()), a);

    // An order given with the records wins and is shown.
    b.Fill(rows, TSortOrder{1, TSortDirection::sdAscending});
    // Size ascending: d (0), a (1), c (3).
    EXPECT_EQ(Shown(b), L"dac");
    EXPECT_EQ(h.tree->Header.SortColumn, 1);
    // An empty order removes sorting, showing records in vector order with no sort column.
    b.Fill(rows, TSortOrder{});
    EXPECT_EQ(Shown(b), L"acd");
    EXPECT_EQ(h.tree->Header.SortColumn, -1);

    Row late{L"0", 9};
    // Add appends at the end, since no order is in force now.
    b.Add(late);
    EXPECT_EQ(Shown(b), L"acd0");
    b.Clear();
    EXPECT_EQ(h.tree->TotalCount(), 0);
}

TEST(TreeBinding, FlatAndNestedTreesSortTheSame) {
    // A flat list with every row shown sorts through its row index; with a hidden row it
    // follows the sibling links. Both give the same order and a row index that matches.
    for (bool hideOne : {false, true}) {
        BindingHost h;
        std::vector<Row> rows;
        // 37 and 200 share no factor, so (i*37)%200 gives each name 0 to 199 once. Sizes i%7
        // produce many ties, which test stability.
        for (int i = 0; i < 200; ++i) rows.push_back(Row{std::to_wstring((i * 37) % 200), i % 7});
        TreeBinding<Row> b(*h.tree, &Row::checked, RowHandlers());
        b.Fill(rows);
        if (hideOne) h.tree->SetVisible(NodeOf(b, L"5"), false);
        h.tree->VisibleCount();
        b.Sort({1, TSortDirection::sdAscending});
        std::vector<const Row*> expected;
        for (const Row& r : rows) expected.push_back(&r);
        // The expected order comes from a stable sort of the same records by size.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Row* x, const Row* y) { return CompareRows(*x, *y, 1) < 0; });
        std::vector<const Row*> shown;
        for (PVirtualNode n = h.tree->GetFirst(); n; n = h.tree->GetNext(n)) {
            // Each node's Index must match its place in the sorted order.
            EXPECT_EQ(n->Index, shown.size());
            shown.push_back(b.RecordOf(n));
        }
        EXPECT_EQ(shown, expected) << hideOne;
        EXPECT_EQ(h.tree->GetLast(), NodeOf(b, expected.back()->name));
        EXPECT_EQ(h.tree->VisibleCount(), hideOne ? 199 : 200);
        // Scrolls 100 rows of 20 pixels, so the top row is the 100th visible record.
        h.tree->SetOffsetY(20 * 100);
        const Row* row100 = b.RecordOf(h.tree->GetNodeAt(5, h.tree->Header.Height + 1));
        std::vector<const Row*> visible;
        for (const Row* r : expected)
            if (!hideOne || r->name != L"5") visible.push_back(r);
        EXPECT_EQ(row100, visible[100]) << hideOne;
        // Nodes take at least one block each for all 200 records.
        EXPECT_GE(h.tree->MemoryUsed(), 200 * h.tree->NodeBlockSize());
    }
}

TEST(TreeBinding, ATreeThatOutlivesItsBindingDrawsAndChecksNothing) {
    BindingHost h;
    int drawn = 0;
    {
        auto rows = Rows({{L"a", 1}});
        auto handlers = RowHandlers();
        // Counts every cell the handler is asked to paint.
        handlers.DrawCell = [&](const TVTPaintInfo&, const Row&) { ++drawn; };
        TreeBinding<Row> b(*h.tree, &Row::checked, handlers);
        b.Fill(rows);
        h.Show();
        // Capture forces a paint, so drawn rises while the binding is alive.
        testhooks::Capture(h.tree->Handle());
        EXPECT_GT(drawn, 0);
        // Records go before the binding, as when a page frees its engine first.
        rows.clear();
    }
    // After the binding is gone, painting, a header click and check-all must reach no handler and
    // check no row.
    drawn = 0;
    testhooks::Capture(h.tree->Handle());
    h.ClickHeader(0);
    Tree_CheckAll(h.tree, false);
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(Tree_CountChecked(h.tree), 0);
}
