// The virtual tree of every list page: nodes hold typed records in the node's own
// memory block, rows and cells are drawn by the page's handlers, only the rows in view
// are painted, and no node owns a window or a GDI object. Header with click-to-sort and
// sort arrow, column widths, check boxes (checked, unchecked, mixed, pressed), hidden
// nodes, single or multiple selection. Check states may live outside the nodes (in the
// records a TreeBinding shows).
#pragma once

#include "sort_direction.h"
#include "ui_bitmap32.h"
#include "ui_component.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace zq::ui {

enum class TCheckType : std::uint8_t { ctNone, ctCheckBox, ctTriStateCheckBox };
enum class TCheckState : std::uint8_t {
    csUncheckedNormal,
    csUncheckedPressed,
    csCheckedNormal,
    csCheckedPressed,
    csMixedNormal,
    csMixedPressed
};

// Node header; the page's record follows it in the same memory block.
struct TVirtualNode {
    TVirtualNode* Parent = nullptr;
    TVirtualNode* FirstChild = nullptr;
    TVirtualNode* LastChild = nullptr;
    TVirtualNode* NextSibling = nullptr;
    TVirtualNode* PrevSibling = nullptr;
    std::uint32_t Index = 0;       // position among its siblings
    std::uint32_t ChildCount = 0;
    std::uint16_t States = 0;
    TCheckType CheckType = TCheckType::ctNone;
    TCheckState CheckState = TCheckState::csUncheckedNormal;
};
using PVirtualNode = TVirtualNode*;

struct TVirtualTreeColumn {
    std::wstring Text;
    int Width = 100;
    int MinWidth = 10;
    int Alignment = 0;  // 0 left, 1 right, 2 centre
    bool Visible = true;
};

struct TVTHeader {
    std::vector<TVirtualTreeColumn> Columns;
    int Height = 22;
    bool Visible = true;
    int SortColumn = -1;  // -1: unsorted
    TSortDirection SortDirection = TSortDirection::sdAscending;
    bool ShowSortGlyphs = true;
    // Clicking a header sorts by that column (again: reverses) without a handler's help.
    bool AutoSortOnClick = false;
    TFont Font;
    int MainColumn = 0;  // where check boxes and tree indentation go
};

struct TVTPaintInfo {
    HDC Canvas = nullptr;
    PVirtualNode Node = nullptr;
    int Column = 0;
    RECT CellRect{};     // whole cell
    RECT ContentRect{};  // after check box and indentation
    bool Selected = false;
    bool Focused = false;
    COLORREF SelectionText = RGB(255, 255, 255);  // the tree's text colour on its selection
    // The colour a painter gives a text it wants in `colour`: on a selected row the
    // selection's own, so that red or grey texts stay readable on the bar.
    COLORREF TextColor(COLORREF colour) const { return Selected ? SelectionText : colour; }
};

class TVirtualDrawTree : public WinControl {
public:
    TVirtualDrawTree();
    ~TVirtualDrawTree() override;
    std::wstring ClassName() const override { return L"TVirtualDrawTree"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::ColumnCaptions; }
    std::vector<std::wstring> SlotTexts() const override;
    void SetSlotTexts(const std::vector<std::wstring>& t) override;

    TVTHeader Header;

    // ---- node records
    // The record type of every node (set before the first node is added).
    template <typename T>
    void SetNodeDataType() {
        static_assert(alignof(T) <= kAlign, "records are kept 8-byte aligned");
        dataSize_ = sizeof(T);
        construct_ = [](void* p) { ::new (p) T(); };
        destroy_ = std::is_trivially_destructible_v<T> ? nullptr : +[](void* p) { static_cast<T*>(p)->~T(); };
    }
    template <typename T>
    T* GetNodeData(PVirtualNode n) const {
        return n ? reinterpret_cast<T*>(reinterpret_cast<std::byte*>(n) + kHeaderSize) : nullptr;
    }
    std::size_t NodeDataSize() const { return dataSize_; }
    static constexpr std::size_t kAlign = 8;
    static constexpr std::size_t kHeaderSize = (sizeof(TVirtualNode) + kAlign - 1) / kAlign * kAlign;

    // ---- structure
    PVirtualNode AddChild(PVirtualNode parent);  // null parent: a root node
    void DeleteNode(PVirtualNode n);
    void Clear();
    int RootNodeCount() const { return static_cast<int>(root_.ChildCount); }
    int TotalCount() const { return totalCount_; }
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

    PVirtualNode GetFirst() const { return root_.FirstChild; }
    // Tree order: first child, else next sibling, else the next sibling of an ancestor.
    PVirtualNode GetNext(PVirtualNode n) const;
    PVirtualNode GetFirstChild(PVirtualNode n) const { return n ? n->FirstChild : root_.FirstChild; }
    PVirtualNode GetNextSibling(PVirtualNode n) const { return n ? n->NextSibling : nullptr; }
    PVirtualNode GetLast() const;
    int GetNodeLevel(PVirtualNode n) const;
    bool HasChildren(PVirtualNode n) const { return n && n->FirstChild; }

    // ---- node states
    bool IsVisible(PVirtualNode n) const { return n && (n->States & kVisible); }
    void SetVisible(PVirtualNode n, bool v);
    bool Expanded(PVirtualNode n) const { return n && (n->States & kExpanded); }
    void SetExpanded(PVirtualNode n, bool v);
    void FullExpand();
    // Shown: visible and every ancestor visible and expanded.
    bool FullyVisible(PVirtualNode n) const;
    int VisibleCount() const;

    TCheckType CheckType(PVirtualNode n) const { return n ? n->CheckType : TCheckType::ctNone; }
    void SetCheckType(PVirtualNode n, TCheckType t);
    // The node's state, pressed while the mouse holds its box down.
    TCheckState CheckState(PVirtualNode n) const;
    // Direct state change: no events, parents and children untouched.
    void SetCheckState(PVirtualNode n, TCheckState s);
    // A user's click on the box: toggles and raises OnChecked.
    void ToggleCheck(PVirtualNode n);
    // Where check states live when not in the nodes: with both set, every read and write
    // of a check state goes through them (a TreeBinding keeps them in its records).
    std::function<TCheckState(const TVirtualDrawTree& tree, PVirtualNode n)> OnGetCheckState;
    std::function<void(TVirtualDrawTree& tree, PVirtualNode n, TCheckState s)> OnSetCheckState;

    // ---- selection
    bool MultiSelect = false;
    bool Selected(PVirtualNode n) const { return n && (n->States & kSelected); }
    void SetSelected(PVirtualNode n, bool v);
    void ClearSelection();
    int SelectedCount() const { return selectedCount_; }
    PVirtualNode GetFirstSelected() const;
    PVirtualNode GetNextSelected(PVirtualNode n) const;
    PVirtualNode FocusedNode() const { return focused_; }
    void SetFocusedNode(PVirtualNode n);

    // ---- sorting (stable: equal nodes keep their order)
    // Every level by OnCompareNodes; the header shows the column and direction.
    void SortTree(int column, TSortDirection direction);
    void Sort(PVirtualNode parent, int column, TSortDirection direction);
    // The children of parent (null: the root nodes) by a key read from each node once
    // (keyOf(node) -> key, less(key, key) -> bool): the comparisons touch only the keys,
    // which is what makes large lists sort at the cost of sorting their records.
    template <typename KeyOf, typename Less>
    void SortChildrenBy(PVirtualNode parent, KeyOf keyOf, Less less);

    // ---- geometry and view
    int DefaultNodeHeight = 20;
    int Indent = 18;
    int CheckBoxSize = 13;
    TColor SelectionColor = RGB(51, 153, 255);
    TColor SelectionTextColor = RGB(255, 255, 255);
    TColor OddRowColor = clNone;
    // The node at a client point (null when none), and its column.
    PVirtualNode GetNodeAt(int x, int y, int* column = nullptr) const;
    RECT GetDisplayRect(PVirtualNode n, int column) const;  // client coordinates
    void ScrollIntoView(PVirtualNode n);
    int OffsetY() const { return offsetY_; }
    void SetOffsetY(int y);
    int ClientWidth() const;
    int ClientHeight() const;
    // Total width of the visible columns.
    int ColumnsWidth() const;
    // How many rows the last paint drew (tests check that only the view is painted).
    int LastPaintedRows() const { return lastPaintedRows_; }

    // ---- handlers supplied by the engines
    std::function<void(TVirtualDrawTree& tree, const TVTPaintInfo& info)> OnDrawNode;
    std::function<int(TVirtualDrawTree& tree, PVirtualNode a, PVirtualNode b, int column)> OnCompareNodes;
    std::function<void(TVirtualDrawTree& tree, int column, TMouseButton button, WPARAM keys)> OnHeaderClick;
    std::function<void(TVirtualDrawTree& tree, PVirtualNode n)> OnChecked;
    std::function<void(TVirtualDrawTree& tree, PVirtualNode n, int column)> OnFocusChanged;
    std::function<void(TVirtualDrawTree& tree, PVirtualNode n)> OnFreeNode;
    std::function<void(TVirtualDrawTree& tree, int column)> OnColumnResize;
    TNotifyEvent OnDblClick;
    // The default action of a row (Enter on the focused row); pages give it what their
    // double-click does. Without it, Enter goes to the window's default button.
    std::function<void(TVirtualDrawTree& tree, PVirtualNode n)> OnDefaultAction;

    void Paint(HDC dc) override;
    void MouseDown(TMouseButton button, WPARAM keys, int x, int y) override;
    void MouseUp(TMouseButton button, WPARAM keys, int x, int y) override;
    void MouseMove(WPARAM keys, int x, int y) override;
    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

    // Memory of one node block (header and record, rounded to the allocator's step).
    std::size_t NodeBlockSize() const { return BlockSize(); }
    // All the memory the nodes take: their chunks (a partly used last one included), the
    // row index and the free list. A sort borrows one and a half key-and-node pairs per row
    // while it runs.
    std::size_t MemoryUsed() const;

protected:
    DWORD WindowStyle() const override { return WinControl::WindowStyle() | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP; }
    void HandleCreated() override { UpdateScrollBars(); }
    void BoundsChanged() override;

private:
    static constexpr std::uint16_t kVisible = 1, kExpanded = 2, kSelected = 4;
    std::size_t BlockSize() const {
        std::size_t n = kHeaderSize + dataSize_;
        return (n + kAlign - 1) / kAlign * kAlign;
    }
    PVirtualNode AllocateNode();
    // reuse: false when the whole storage goes anyway (Clear).
    void ReleaseNode(PVirtualNode n, bool reuse);
    void FreeSubtree(PVirtualNode n, bool reuse = true);
    // Structure changed: the row index is rebuilt before its next use.
    void Changed();
    // Rows unchanged or already re-indexed: scroll bars and picture only.
    void ViewChanged();
    void RebuildRows() const;
    // True when the row index lists exactly the root nodes in order (a flat list, every
    // node visible): sorts then read and renew it instead of walking sibling links.
    bool RowsAreTheRoots() const {
        return !rowsDirty_ && static_cast<std::size_t>(totalCount_) == root_.ChildCount &&
               rows_.size() == root_.ChildCount;
    }
    void UpdateScrollBars();
    int HeaderHeight() const { return Header.Visible ? Header.Height : 0; }
    void PaintHeader(HDC dc);
    void PaintCheckBox(HDC dc, const RECT& box, TCheckState s) const;
    RECT CheckBoxRect(PVirtualNode n, const RECT& cell) const;
    int ColumnLeft(int column) const;
    int ColumnAt(int x) const;
    // The column whose right edge (divider) is within a few pixels of x, or -1.
    int DividerAt(int x) const;
    void HandleKey(WPARAM vk);

    TVirtualNode root_;
    std::size_t dataSize_ = 0;
    void (*construct_)(void*) = nullptr;
    void (*destroy_)(void*) = nullptr;
    // Slab storage: fixed blocks of equal size carved from large chunks; freed blocks
    // are chained for reuse. Nothing here is a window or GDI object.
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::size_t chunkUsed_ = 0, chunkCapacity_ = 0;
    std::vector<PVirtualNode> freeBlocks_;
    int totalCount_ = 0;
    int selectedCount_ = 0;
    int updateCount_ = 0;
    PVirtualNode focused_ = nullptr;
    PVirtualNode pressedCheck_ = nullptr;
    int offsetY_ = 0, offsetX_ = 0;
    mutable std::vector<PVirtualNode> rows_;
    mutable bool rowsDirty_ = true;
    int lastPaintedRows_ = 0;
    PVirtualNode anchor_ = nullptr;
    int resizing_ = -1, resizeStartX_ = 0, resizeStartW_ = 0;
    bool indexesDirty_ = false;
};

namespace detail {

template <typename T, typename Less>
void InsertionSort(T* first, T* last, Less& less) {
    for (T* i = first + 1; i < last; ++i) {
        T v = *i;
        T* j = i;
        for (; j > first && less(v, *(j - 1)); --j) *j = *(j - 1);
        *j = v;
    }
}

// Stable merge sort in the caller's buffer (at least half the range, rounded up), which
// holds the keys beside it: one allocation per sort.
template <typename T, typename Less>
void MergeSort(T* first, T* last, T* buffer, Less& less) {
    const std::ptrdiff_t n = last - first;
    if (n <= 8) {
        InsertionSort(first, last, less);
        return;
    }
    T* mid = first + n / 2;
    MergeSort(first, mid, buffer, less);
    MergeSort(mid, last, buffer, less);
    if (!less(*mid, *(mid - 1))) return;
    T* const bufferEnd = std::copy(first, mid, buffer);
    T* a = buffer;
    T* b = mid;
    T* out = first;
    // Ties take the left half first; what is left of the right half is already in place.
    while (a < bufferEnd && b < last) *out++ = less(*b, *a) ? *b++ : *a++;
    std::copy(a, bufferEnd, out);
}

} // namespace detail

template <typename KeyOf, typename Less>
void TVirtualDrawTree::SortChildrenBy(PVirtualNode parent, KeyOf keyOf, Less less) {
    TVirtualNode* p = parent ? parent : &root_;
    if (p->ChildCount < 2) return;
    using Key = std::decay_t<decltype(keyOf(p->FirstChild))>;
    struct Item {
        Key key;
        PVirtualNode node;
    };
    static_assert(std::is_trivially_copyable_v<Item> && alignof(Item) <= alignof(std::max_align_t),
                  "sort keys are copied as plain values");
    const std::size_t n = p->ChildCount;
    const auto scratch = std::make_unique_for_overwrite<std::byte[]>((n + n / 2 + 1) * sizeof(Item));
    Item* items = reinterpret_cast<Item*>(scratch.get());
    std::size_t k = 0;
    // The row index names the nodes ahead of time, so their memory is fetched in parallel;
    // following sibling links would wait for one node after the other.
    const bool fromRows = p == &root_ && RowsAreTheRoots();
    if (fromRows)
        for (PVirtualNode c : rows_) ::new (items + k++) Item{keyOf(c), c};
    else
        for (PVirtualNode c = p->FirstChild; c; c = c->NextSibling) ::new (items + k++) Item{keyOf(c), c};
    auto byKey = [&](const Item& a, const Item& b) { return less(a.key, b.key); };
    detail::MergeSort(items, items + n, items + n, byKey);
    PVirtualNode prev = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        PVirtualNode c = items[i].node;
        c->PrevSibling = prev;
        c->Index = static_cast<std::uint32_t>(i);
        if (prev) prev->NextSibling = c;
        prev = c;
    }
    prev->NextSibling = nullptr;
    p->FirstChild = items[0].node;
    p->LastChild = prev;
    if (fromRows) {
        // Same rows, same count: the scroll bars stay as they are.
        for (std::size_t i = 0; i < n; ++i) rows_[i] = items[i].node;
        if (updateCount_ == 0) Invalidate();
    } else {
        Changed();
    }
}

} // namespace zq::ui
