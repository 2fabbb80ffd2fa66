// One list of records shown in a virtual tree: every list page shows its engine's records
// through one of these. The engine keeps the records (at addresses that stay put while
// they are shown), each node holds a pointer to its record, and the record alone holds the
// checked state: check boxes, the "check all" helpers of VTree_Kram, header sorts and
// refills all read and write it there, so what the engine counts is what the tree shows.
//
//     struct Row { TTreeData_Foo Data; bool Checked = false; };
//     TreeBinding<Row> rows(tree, &Row::Checked, {
//         .Compare = +[](const Row& a, const Row& b, int column) { return Compare_Foo(a.Data, b.Data, column); },
//         .DrawCell = [this](const TVTPaintInfo& pi, const Row& r) { Draw_FooCell(pi, r.Data, look_); },
//     });
//     rows.Fill(engine.Rows);          // again after every read: selection and sort stay
//
// The tree's OnChecked, OnFocusChanged, OnDblClick and OnDefaultAction stay free for the
// page. Space on the focused row toggles its record's mark like a click on the box.
#pragma once

#include "VirtualDrawTree.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zq::ui {

// A sort by one column; column -1: unsorted.
struct TSortOrder {
    int Column = -1;
    TSortDirection Direction = TSortDirection::sdAscending;
    bool operator==(const TSortOrder&) const = default;
};

// The usual header rule: clicking the sorting column while it sorts ascending turns it
// round; any other click sorts ascending by the clicked column.
inline TSortOrder Header_NextSortOrder(TSortOrder current, int clickedColumn) {
    if (clickedColumn == current.Column && current.Direction == TSortDirection::sdAscending)
        return {clickedColumn, TSortDirection::sdDescending};
    return {clickedColumn, TSortDirection::sdAscending};
}

template <typename Record>
class TreeBinding {
public:
    // What the engine supplies for its records.
    struct Handlers {
        // <0, 0, >0: a before, level with, after b by that column. Needed for sorting. A
        // plain function (a lambda without captures written +[]) is called directly.
        std::function<int(const Record& a, const Record& b, int column)> Compare;
        // Draws one cell. The canvas has the tree's font and text colour selected and is
        // clipped to pi.ContentRect; fonts and images come ready-made from the page.
        std::function<void(const TVTPaintInfo& pi, const Record& record)> DrawCell;
        // A left click on a header: the sort it asks for (default: Header_NextSortOrder).
        // The engine may note the order here, e.g. to keep its own list in step.
        std::function<TSortOrder(TSortOrder current, int clickedColumn)> HeaderClick;
    };

    // Takes the tree over: it is emptied, its record type becomes a pointer to Record and
    // its draw, compare, header-click and check-state handlers become the binding's.
    // `checked` names the record's check mark; null gives rows without check boxes.
    TreeBinding(TVirtualDrawTree& tree, bool Record::*checked, Handlers handlers)
        : tree_(tree), link_(std::make_shared<Link>(Link{std::move(handlers), checked, true})) {
        tree_.Clear();
        tree_.SetNodeDataType<Record*>();
        tree_.Header.AutoSortOnClick = false;  // header clicks sort through the binding
        // The handlers hold the link, not the binding: a tree that outlives its binding
        // finds it gone and draws, sorts and checks nothing.
        std::shared_ptr<Link> link = link_;
        tree_.OnDrawNode = [link](TVirtualDrawTree& t, const TVTPaintInfo& pi) {
            if (link->live && link->handlers.DrawCell)
                if (const Record* r = RecordOf(t, pi.Node)) link->handlers.DrawCell(pi, *r);
        };
        tree_.OnCompareNodes = [link](TVirtualDrawTree& t, PVirtualNode a, PVirtualNode b, int column) {
            if (!link->live || !link->handlers.Compare) return 0;
            return link->handlers.Compare(*RecordOf(t, a), *RecordOf(t, b), column);
        };
        tree_.OnHeaderClick = [this, link](TVirtualDrawTree&, int column, TMouseButton button, WPARAM) {
            if (!link->live || button != TMouseButton::Left) return;
            Sort(link->handlers.HeaderClick ? link->handlers.HeaderClick(SortOrder(), column)
                                            : Header_NextSortOrder(SortOrder(), column));
        };
        if (!checked) return;
        tree_.OnGetCheckState = [link](const TVirtualDrawTree& t, PVirtualNode n) {
            const Record* r = link->live ? RecordOf(t, n) : nullptr;
            return r && r->*(link->checked) ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
        };
        tree_.OnSetCheckState = [link](TVirtualDrawTree& t, PVirtualNode n, TCheckState s) {
            // A record's mark is on or off: pressed is the mouse's look, mixed counts as off.
            if (Record* r = link->live ? RecordOf(t, n) : nullptr)
                r->*(link->checked) = s == TCheckState::csCheckedNormal || s == TCheckState::csCheckedPressed;
        };
    }
    ~TreeBinding() { link_->live = false; }
    TreeBinding(const TreeBinding&) = delete;
    TreeBinding& operator=(const TreeBinding&) = delete;

    // Shows these records: a range of pointers (plain or smart) or of the records
    // themselves. The rows come sorted by `order` when given (records already in that
    // order stay so: sorting is stable), else by the order the header shows now, else as
    // given. Records that were selected or focused are again, and the view stays where it
    // was as far as the new rows reach.
    template <typename Range>
    void Fill(Range&& records, std::optional<TSortOrder> order = std::nullopt) {
        std::unordered_set<const Record*> selected;
        for (PVirtualNode n = tree_.GetFirstSelected(); n; n = tree_.GetNextSelected(n)) selected.insert(RecordOf(n));
        const Record* focused = RecordOf(tree_.FocusedNode());
        const int offset = tree_.OffsetY();
        PVirtualNode focus = nullptr;
        tree_.BeginUpdate();
        tree_.Clear();
        for (auto&& item : records) {
            Record* r = AddressOf(item);
            PVirtualNode n = AddNode(r);
            if (!selected.empty() && selected.count(r)) tree_.SetSelected(n, true);
            if (r == focused) focus = n;
        }
        tree_.EndUpdate();
        tree_.SetOffsetY(offset);
        Sort(order.value_or(SortOrder()));
        if (focus) tree_.SetFocusedNode(focus);
    }

    // One more row at the end, unsorted (the record must stay put while shown).
    PVirtualNode Add(Record& record) { return AddNode(&record); }

    // Removes every row; call it before the engine frees or moves the records.
    void Clear() { tree_.Clear(); }

    // Sorts the rows (stable), shows the order in the header and scrolls the first
    // selected row into view.
    void Sort(TSortOrder order) {
        const auto& compare = link_->handlers.Compare;
        if (order.Column >= 0 && compare) {
            // A plain function (the usual compare of an engine) is called without the
            // wrapper's second indirection: comparisons are nearly all a sort costs.
            using Plain = int (*)(const Record&, const Record&, int);
            if (const Plain* plain = compare.template target<Plain>()) SortBy(*plain, order);
            else SortBy(compare, order);
        }
        tree_.Header.SortColumn = order.Column;
        tree_.Header.SortDirection = order.Direction;
        tree_.Invalidate();
        if (PVirtualNode first = tree_.GetFirstSelected()) tree_.ScrollIntoView(first);
    }
    TSortOrder SortOrder() const { return {tree_.Header.SortColumn, tree_.Header.SortDirection}; }

    TVirtualDrawTree& Tree() const { return tree_; }
    Record* RecordOf(PVirtualNode n) const { return RecordOf(tree_, n); }
    static Record* RecordOf(const TVirtualDrawTree& tree, PVirtualNode n) {
        return n ? *tree.GetNodeData<Record*>(n) : nullptr;
    }
    // The selected records in row order.
    std::vector<Record*> SelectedRecords() const {
        std::vector<Record*> out;
        for (PVirtualNode n = tree_.GetFirstSelected(); n; n = tree_.GetNextSelected(n)) out.push_back(RecordOf(n));
        return out;
    }

private:
    template <typename Compare>
    void SortBy(const Compare& compare, TSortOrder order) {
        const int column = order.Column;
        auto keyOf = [this](PVirtualNode n) -> const Record* { return RecordOf(n); };
        if (order.Direction == TSortDirection::sdAscending)
            tree_.SortChildrenBy(nullptr, keyOf,
                                 [&](const Record* a, const Record* b) { return compare(*a, *b, column) < 0; });
        else
            tree_.SortChildrenBy(nullptr, keyOf,
                                 [&](const Record* a, const Record* b) { return compare(*a, *b, column) > 0; });
    }

    struct Link {
        Handlers handlers;
        bool Record::*checked;
        bool live;
    };

    template <typename Item>
    static Record* AddressOf(Item& item) {
        if constexpr (std::is_same_v<std::remove_cv_t<Item>, Record>) return &item;
        else return &*item;
    }
    PVirtualNode AddNode(Record* r) {
        PVirtualNode n = tree_.AddChild(nullptr);
        *tree_.GetNodeData<Record*>(n) = r;
        if (link_->checked) tree_.SetCheckType(n, TCheckType::ctCheckBox);
        return n;
    }

    TVirtualDrawTree& tree_;
    std::shared_ptr<Link> link_;
};

} // namespace zq::ui
