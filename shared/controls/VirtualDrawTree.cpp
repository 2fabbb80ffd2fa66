// Virtual tree: node storage, tree walks, states, sorting, painting of the rows in
// view, header clicks, check boxes and selection by mouse and keyboard.
#include "VirtualDrawTree.h"

#include "ui_gdi.h"

#include <algorithm>
#include <windowsx.h>

namespace zq::ui {

namespace {

// Nodes are carved from chunks of this many blocks. Each block is BlockSize() bytes: the node
// header, then the record data at kHeaderSize.
constexpr std::size_t kNodesPerChunk = 4096;

// Maps a state to its held-down look. Checked stays checked and mixed stays mixed; unchecked and
// any other state become csUncheckedPressed.
TCheckState PressedLook(TCheckState s) {
    switch (s) {
    case TCheckState::csCheckedNormal:
    case TCheckState::csCheckedPressed: return TCheckState::csCheckedPressed;
    case TCheckState::csMixedNormal:
    case TCheckState::csMixedPressed: return TCheckState::csMixedPressed;
    default: return TCheckState::csUncheckedPressed;
    }
}

} // namespace

TVirtualDrawTree::TVirtualDrawTree() {
    width_ = 200;
    height_ = 100;
    color_ = clWindow;
    TabStop = true;
    Header.Font.Name = L"Tahoma";
}

TVirtualDrawTree::~TVirtualDrawTree() {
    // Runs OnFreeNode and the data destructor for every node before the chunks go.
    Clear();
}

std::vector<std::wstring> TVirtualDrawTree::SlotTexts() const {
    std::vector<std::wstring> out;
    for (const auto& c : Header.Columns) out.push_back(c.Text);
    return out;
}

void TVirtualDrawTree::SetSlotTexts(const std::vector<std::wstring>& t) {
    // Copies only as many captions as both lists have; surplus texts or columns are left alone.
    for (std::size_t i = 0; i < Header.Columns.size() && i < t.size(); ++i) Header.Columns[i].Text = t[i];
    Invalidate();
}

// ---------------------------------------------------------------- storage

PVirtualNode TVirtualDrawTree::AllocateNode() {
    std::byte* block = nullptr;
    // A freed block is used before fresh chunk space, the most recently freed first.
    if (!freeBlocks_.empty()) {
        block = reinterpret_cast<std::byte*>(freeBlocks_.back());
        freeBlocks_.pop_back();
    } else {
        if (chunks_.empty() || chunkUsed_ == chunkCapacity_) {
            chunkCapacity_ = kNodesPerChunk;
            // Each chunk is a separate allocation that never moves, so node addresses stay valid
            // until Clear drops the chunks.
            chunks_.push_back(std::make_unique<std::byte[]>(BlockSize() * chunkCapacity_));
            chunkUsed_ = 0;
        }
        block = chunks_.back().get() + BlockSize() * chunkUsed_++;
    }
    // A new node starts visible and not expanded. Its data is either built by construct_ or
    // zero-filled over dataSize_ bytes.
    auto* n = ::new (block) TVirtualNode();
    n->States = kVisible;
    if (construct_) construct_(block + kHeaderSize);
    else std::fill_n(block + kHeaderSize, dataSize_, std::byte{0});
    return n;
}

void TVirtualDrawTree::ReleaseNode(PVirtualNode n, bool reuse) {
    // OnFreeNode runs first, while the node's data is still intact.
    if (OnFreeNode) OnFreeNode(*this, n);
    if (destroy_) destroy_(reinterpret_cast<std::byte*>(n) + kHeaderSize);
    n->~TVirtualNode();
    // Without reuse the block stays inside its chunk, unused until Clear releases the chunks.
    if (reuse) freeBlocks_.push_back(n);
}

std::size_t TVirtualDrawTree::MemoryUsed() const {
    // Counts every chunk as full and vectors by capacity, so the figure is reserved memory rather
    // than live nodes.
    return chunks_.size() * chunkCapacity_ * BlockSize() + chunks_.capacity() * sizeof(chunks_[0]) +
           rows_.capacity() * sizeof(PVirtualNode) + freeBlocks_.capacity() * sizeof(PVirtualNode);
}

PVirtualNode TVirtualDrawTree::AddChild(PVirtualNode parent) {
    // A null parent appends at the top level.
    TVirtualNode* p = parent ? parent : &root_;
    PVirtualNode n = AllocateNode();
    n->Parent = p;
    // The new last child's Index is the old child count: a third child gets 2.
    n->Index = p->ChildCount;
    n->PrevSibling = p->LastChild;
    if (p->LastChild) p->LastChild->NextSibling = n;
    else p->FirstChild = n;
    p->LastChild = n;
    ++p->ChildCount;
    ++totalCount_;
    Changed();
    return n;
}

// Frees the children depth first, then the node, and drops focus, anchor and pressed-check
// pointers to it so none of them dangles.
void TVirtualDrawTree::FreeSubtree(PVirtualNode n, bool reuse) {
    PVirtualNode c = n->FirstChild;
    while (c) {
        PVirtualNode next = c->NextSibling;
        FreeSubtree(c, reuse);
        c = next;
    }
    if (n->States & kSelected) --selectedCount_;
    if (n == focused_) focused_ = nullptr;
    if (n == anchor_) anchor_ = nullptr;
    if (n == pressedCheck_) pressedCheck_ = nullptr;
    --totalCount_;
    ReleaseNode(n, reuse);
}

void TVirtualDrawTree::DeleteNode(PVirtualNode n) {
    if (!n || n == &root_) return;
    TVirtualNode* p = n->Parent;
    // Unlinks the node from its siblings, fixing the parent's first or last child when the node
    // was at an end.
    if (n->PrevSibling) n->PrevSibling->NextSibling = n->NextSibling;
    else p->FirstChild = n->NextSibling;
    if (n->NextSibling) n->NextSibling->PrevSibling = n->PrevSibling;
    else p->LastChild = n->PrevSibling;
    --p->ChildCount;
    // Sibling positions are renumbered now, or once at EndUpdate for batch deletions.
    if (updateCount_ > 0) {
        indexesDirty_ = true;
    } else {
        // The following siblings close the gap: removing index 1 of 0..3 turns the old 2 and 3
        // into 1 and 2.
        std::uint32_t i = n->Index;
        for (PVirtualNode c = n->NextSibling; c; c = c->NextSibling) c->Index = i++;
    }
    FreeSubtree(n);
    Changed();
}

void TVirtualDrawTree::Clear() {
    // Frees every node without reuse, since all chunks are dropped right after.
    PVirtualNode c = root_.FirstChild;
    while (c) {
        PVirtualNode next = c->NextSibling;
        FreeSubtree(c, false);
        c = next;
    }
    root_.FirstChild = root_.LastChild = nullptr;
    root_.ChildCount = 0;
    chunks_.clear();
    // The free list must go with the chunks, because its blocks lived inside them.
    freeBlocks_ = {};
    chunkUsed_ = chunkCapacity_ = 0;
    totalCount_ = selectedCount_ = 0;
    // Pointers to nodes from before Clear are invalid afterwards; the view returns to the top.
    focused_ = anchor_ = pressedCheck_ = nullptr;
    offsetY_ = 0;
    Changed();
}

void TVirtualDrawTree::EndUpdate() {
    // Only the call matching the outermost BeginUpdate acts.
    if (updateCount_ > 0 && --updateCount_ == 0) {
        if (indexesDirty_) {
            indexesDirty_ = false;
            auto renumber = [](TVirtualNode* parent) {
                std::uint32_t i = 0;
                for (PVirtualNode c = parent->FirstChild; c; c = c->NextSibling) c->Index = i++;
            };
            renumber(&root_);
            // GetNext also enters collapsed and hidden branches, so every parent gets renumbered.
            for (PVirtualNode n = GetFirst(); n; n = GetNext(n))
                if (n->FirstChild) renumber(n);
        }
        // Structure changes made meanwhile have marked the rows already.
        ViewChanged();
    }
}

void TVirtualDrawTree::Changed() {
    // Structural changes make the row index stale; it is rebuilt lazily on the next RebuildRows.
    rowsDirty_ = true;
    ViewChanged();
}

void TVirtualDrawTree::ViewChanged() {
    // Inside an update, scroll bars and repaint wait for EndUpdate.
    if (updateCount_ > 0) return;
    UpdateScrollBars();
    Invalidate();
}

// ---------------------------------------------------------------- walks

PVirtualNode TVirtualDrawTree::GetNext(PVirtualNode n) const {
    if (!n) return nullptr;
    // Pre-order: first child, else the next sibling of the node or of its nearest ancestor that
    // has one. Collapsed and hidden nodes are entered too.
    if (n->FirstChild) return n->FirstChild;
    while (n && n != &root_) {
        if (n->NextSibling) return n->NextSibling;
        n = n->Parent;
    }
    return nullptr;
}

PVirtualNode TVirtualDrawTree::GetLast() const {
    // Descends through last children, so this is the last node in tree order, not the last shown
    // row.
    PVirtualNode n = root_.LastChild;
    while (n && n->LastChild) n = n->LastChild;
    return n;
}

int TVirtualDrawTree::GetNodeLevel(PVirtualNode n) const {
    // Top-level nodes are level 0; each ancestor below the hidden root adds 1.
    int level = 0;
    for (PVirtualNode p = n ? n->Parent : nullptr; p && p != &root_; p = p->Parent) ++level;
    return level;
}

// ---------------------------------------------------------------- states

void TVirtualDrawTree::SetVisible(PVirtualNode n, bool v) {
    if (!n || IsVisible(n) == v) return;
    if (v) n->States |= kVisible;
    else n->States &= static_cast<std::uint16_t>(~kVisible);
    // Changed runs only when the flag actually flips.
    Changed();
}

void TVirtualDrawTree::SetExpanded(PVirtualNode n, bool v) {
    if (!n || Expanded(n) == v) return;
    if (v) n->States |= kExpanded;
    else n->States &= static_cast<std::uint16_t>(~kExpanded);
    Changed();
}

void TVirtualDrawTree::FullExpand() {
    // Sets flags directly and marks the rows stale once, instead of once per node.
    for (PVirtualNode n = GetFirst(); n; n = GetNext(n))
        if (n->FirstChild) n->States |= kExpanded;
    Changed();
}

bool TVirtualDrawTree::FullyVisible(PVirtualNode n) const {
    // The node and every ancestor must be visible and every ancestor expanded; the node's own
    // expansion does not matter.
    if (!IsVisible(n)) return false;
    for (PVirtualNode p = n->Parent; p && p != &root_; p = p->Parent)
        if (!(p->States & kVisible) || !(p->States & kExpanded)) return false;
    return true;
}

void TVirtualDrawTree::RebuildRows() const {
    // rows_ is the index from row number to node that painting, hit tests and scrolling use.
    if (!rowsDirty_) return;
    rows_.clear();
    // Exact for a flat list, so the index costs one pointer a row.
    rows_.reserve(static_cast<std::size_t>(totalCount_));
    // Walk shown nodes only: hidden or collapsed nodes cut their subtree.
    PVirtualNode n = root_.FirstChild;
    while (n) {
        // For A (expanded, with A1 and A2) followed by B, the rows are A, A1, A2, B. If A is
        // collapsed they are A, B. A hidden node's children are skipped even when it is expanded.
        bool shown = (n->States & kVisible) != 0;
        if (shown) rows_.push_back(n);
        if (shown && (n->States & kExpanded) && n->FirstChild) {
            n = n->FirstChild;
            continue;
        }
        // Climbs to the nearest ancestor that has a next sibling, ending the walk at the root.
        while (n && !n->NextSibling) {
            n = n->Parent;
            if (n == &root_) n = nullptr;
        }
        if (n) n = n->NextSibling;
    }
    rowsDirty_ = false;
}

int TVirtualDrawTree::VisibleCount() const {
    // Counts shown rows only: nodes under a collapsed or hidden ancestor are not included.
    RebuildRows();
    return static_cast<int>(rows_.size());
}

void TVirtualDrawTree::SetCheckType(PVirtualNode n, TCheckType t) {
    if (!n) return;
    n->CheckType = t;
    // Inside an update the repaint waits for EndUpdate.
    if (updateCount_ == 0) Invalidate();
}

TCheckState TVirtualDrawTree::CheckState(PVirtualNode n) const {
    if (!n) return TCheckState::csUncheckedNormal;
    // The handlers replace the node's own field only when both are set; a single one is ignored.
    TCheckState s = OnGetCheckState && OnSetCheckState ? OnGetCheckState(*this, n) : n->CheckState;
    // Only the node under the pressed mouse changes look, e.g. checked becomes csCheckedPressed;
    // the stored state is unchanged.
    return n == pressedCheck_ ? PressedLook(s) : s;
}

void TVirtualDrawTree::SetCheckState(PVirtualNode n, TCheckState s) {
    if (!n) return;
    if (OnGetCheckState && OnSetCheckState) OnSetCheckState(*this, n, s);
    else n->CheckState = s;
    // Walks over many nodes repaint once, at EndUpdate.
    if (updateCount_ == 0) Invalidate();
}

void TVirtualDrawTree::ToggleCheck(PVirtualNode n) {
    if (!n || n->CheckType == TCheckType::ctNone) return;
    TCheckState s = CheckState(n);
    // Pressed checked counts as checked; unchecked and mixed both toggle to checked.
    bool checked = s == TCheckState::csCheckedNormal || s == TCheckState::csCheckedPressed;
    SetCheckState(n, checked ? TCheckState::csUncheckedNormal : TCheckState::csCheckedNormal);
    // OnChecked fires after the new state is stored, so the handler reads the new value.
    if (OnChecked) OnChecked(*this, n);
}

// ---------------------------------------------------------------- selection

void TVirtualDrawTree::SetSelected(PVirtualNode n, bool v) {
    if (!n || Selected(n) == v) return;
    // In single selection the previous selection is dropped first, so at most one node stays
    // selected.
    if (v && !MultiSelect) ClearSelection();
    if (v) {
        n->States |= kSelected;
        ++selectedCount_;
    } else {
        n->States &= static_cast<std::uint16_t>(~kSelected);
        --selectedCount_;
    }
    Invalidate();
}

void TVirtualDrawTree::ClearSelection() {
    if (selectedCount_ == 0) return;
    // Stops once the count says no selected node remains.
    for (PVirtualNode n = GetFirst(); n && selectedCount_ > 0; n = GetNext(n))
        if (n->States & kSelected) {
            n->States &= static_cast<std::uint16_t>(~kSelected);
            --selectedCount_;
        }
    Invalidate();
}

PVirtualNode TVirtualDrawTree::GetFirstSelected() const {
    // Follows tree order, so selected nodes inside collapsed branches are found too.
    if (selectedCount_ == 0) return nullptr;
    for (PVirtualNode n = GetFirst(); n; n = GetNext(n))
        if (n->States & kSelected) return n;
    return nullptr;
}

PVirtualNode TVirtualDrawTree::GetNextSelected(PVirtualNode n) const {
    for (n = GetNext(n); n; n = GetNext(n))
        if (n->States & kSelected) return n;
    return nullptr;
}

void TVirtualDrawTree::SetFocusedNode(PVirtualNode n) {
    // OnFocusChanged fires only on a real change, with column 0 and possibly a null node.
    if (n == focused_) return;
    focused_ = n;
    Invalidate();
    if (OnFocusChanged) OnFocusChanged(*this, n, 0);
}

// ---------------------------------------------------------------- sorting

void TVirtualDrawTree::Sort(PVirtualNode parent, int column, TSortDirection direction) {
    // Without a comparer the order stays as it is. Only the direct children of `parent` are
    // reordered; descending turns the test round rather than the result.
    if (!OnCompareNodes) return;
    auto& cmp = OnCompareNodes;
    auto self = [](PVirtualNode n) { return n; };
    if (direction == TSortDirection::sdAscending)
        SortChildrenBy(parent, self, [&](PVirtualNode a, PVirtualNode b) { return cmp(*this, a, b, column) < 0; });
    else
        SortChildrenBy(parent, self, [&](PVirtualNode a, PVirtualNode b) { return cmp(*this, a, b, column) > 0; });
}

void TVirtualDrawTree::SortTree(int column, TSortDirection direction) {
    BeginUpdate();
    Sort(nullptr, column, direction);
    // A flat list has no deeper level to visit.
    if (static_cast<std::size_t>(totalCount_) != root_.ChildCount)
        for (PVirtualNode n = GetFirst(); n; n = GetNext(n))
            if (n->ChildCount > 1) Sort(n, column, direction);
    Header.SortColumn = column;
    Header.SortDirection = direction;
    // The update bracket gives one repaint for all levels.
    EndUpdate();
}

// ---------------------------------------------------------------- geometry

int TVirtualDrawTree::ClientWidth() const {
    // Before the window exists, the stored width stands in.
    if (HWND h = HandleIfCreated()) {
        RECT r;
        ::GetClientRect(h, &r);
        return r.right;
    }
    return width_;
}

int TVirtualDrawTree::ClientHeight() const {
    if (HWND h = HandleIfCreated()) {
        RECT r;
        ::GetClientRect(h, &r);
        return r.bottom;
    }
    return height_;
}

int TVirtualDrawTree::ColumnsWidth() const {
    int w = 0;
    for (const auto& c : Header.Columns)
        if (c.Visible) w += c.Width;
    return w;
}

int TVirtualDrawTree::ColumnLeft(int column) const {
    // Sums the visible columns before `column`, shifted left by the horizontal scroll.
    int x = -offsetX_;
    for (int i = 0; i < column && i < static_cast<int>(Header.Columns.size()); ++i)
        if (Header.Columns[std::size_t(i)].Visible) x += Header.Columns[std::size_t(i)].Width;
    return x;
}

int TVirtualDrawTree::ColumnAt(int x) const {
    int left = -offsetX_;
    for (int i = 0; i < static_cast<int>(Header.Columns.size()); ++i) {
        const auto& c = Header.Columns[std::size_t(i)];
        if (!c.Visible) continue;
        if (x >= left && x < left + c.Width) return i;
        left += c.Width;
    }
    // With no columns the whole row counts as column 0; past the last visible column the result is
    // -1. For widths 100 and 50 with no scroll, x=120 gives 1 and x=200 gives -1.
    return Header.Columns.empty() ? 0 : -1;
}

int TVirtualDrawTree::DividerAt(int x) const {
    for (int i = 0; i < static_cast<int>(Header.Columns.size()); ++i) {
        if (!Header.Columns[std::size_t(i)].Visible) continue;
        int right = ColumnLeft(i) + Header.Columns[std::size_t(i)].Width;
        // Hits within 3 pixels either side of a visible column's right edge, first column first.
        if (x >= right - 3 && x <= right + 3) return i;
    }
    return -1;
}

PVirtualNode TVirtualDrawTree::GetNodeAt(int x, int y, int* column) const {
    RebuildRows();
    int top = HeaderHeight();
    if (y < top) return nullptr;
    // For example, a header of 24, row height 18, offset 36 and y=60 give row (60-24+36)/18 = 4.
    int row = (y - top + offsetY_) / std::max(DefaultNodeHeight, 1);
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    // The column is written only when a row is hit.
    if (column) *column = ColumnAt(x);
    return rows_[std::size_t(row)];
}

RECT TVirtualDrawTree::GetDisplayRect(PVirtualNode n, int column) const {
    RebuildRows();
    // Linear search: a node that is not shown gets an empty rectangle.
    auto it = std::find(rows_.begin(), rows_.end(), n);
    if (it == rows_.end()) return RECT{0, 0, 0, 0};
    int row = static_cast<int>(it - rows_.begin());
    int top = HeaderHeight() + row * DefaultNodeHeight - offsetY_;
    if (Header.Columns.empty()) return RECT{-offsetX_, top, ClientWidth(), top + DefaultNodeHeight};
    int left = ColumnLeft(column);
    return RECT{left, top, left + Header.Columns[std::size_t(column)].Width, top + DefaultNodeHeight};
}

void TVirtualDrawTree::SetOffsetY(int y) {
    RebuildRows();
    // For example, 100 rows of 18 in a 400-pixel view clamp the offset to 0..1400.
    int maxOff = std::max(0, static_cast<int>(rows_.size()) * DefaultNodeHeight - (ClientHeight() - HeaderHeight()));
    y = std::clamp(y, 0, maxOff);
    if (y == offsetY_) return;
    offsetY_ = y;
    UpdateScrollBars();
    Invalidate();
}

void TVirtualDrawTree::ScrollIntoView(PVirtualNode n) {
    RebuildRows();
    auto it = std::find(rows_.begin(), rows_.end(), n);
    if (it == rows_.end()) return;
    int top = static_cast<int>(it - rows_.begin()) * DefaultNodeHeight;
    int view = ClientHeight() - HeaderHeight();
    // Scrolls only as far as needed: a row above lands at the top, a row below at the bottom.
    if (top < offsetY_) SetOffsetY(top);
    else if (top + DefaultNodeHeight > offsetY_ + view) SetOffsetY(top + DefaultNodeHeight - view);
}

void TVirtualDrawTree::BoundsChanged() {
    WinControl::BoundsChanged();
    UpdateScrollBars();
}

void TVirtualDrawTree::UpdateScrollBars() {
    HWND h = HandleIfCreated();
    // The page and range depend on the rows, so the index is brought up to date first.
    if (!h || updateCount_ > 0) return;
    RebuildRows();
    // A bar told what it already shows is drawn again all the same (under Wine about ten
    // milliseconds), and a re-read list of the same length asks for exactly that.
    const auto set = [h](int bar, int max, int page, int pos) {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        if (::GetScrollInfo(h, bar, &si) && si.nMin == 0 && si.nMax == max && si.nPage == static_cast<UINT>(page) &&
            si.nPos == pos)
            return;
        si.nMin = 0;
        si.nMax = max;
        si.nPage = static_cast<UINT>(page);
        si.nPos = pos;
        ::SetScrollInfo(h, bar, &si, TRUE);
    };
    set(SB_VERT, std::max(0, static_cast<int>(rows_.size()) * DefaultNodeHeight - 1),
        std::max(0, ClientHeight() - HeaderHeight()), offsetY_);
    set(SB_HORZ, std::max(0, ColumnsWidth() - 1), std::max(0, ClientWidth()), offsetX_);
}

// ---------------------------------------------------------------- painting

void TVirtualDrawTree::PaintCheckBox(HDC dc, const RECT& box, TCheckState s) const {
    // Any pressed look gets the lighter fill; the tick or bar shows checked or mixed.
    bool pressed = s == TCheckState::csUncheckedPressed || s == TCheckState::csCheckedPressed ||
                   s == TCheckState::csMixedPressed;
    FillSolid(dc, box, pressed ? RGB(204, 228, 247) : RGB(255, 255, 255));
    FrameSolid(dc, box, RGB(112, 112, 112));
    int l = box.left, t = box.top, w = box.right - box.left;
    if (s == TCheckState::csCheckedNormal || s == TCheckState::csCheckedPressed) {
        // A tick of two strokes, 2 pixels thick.
        COLORREF c = RGB(32, 32, 32);
        for (int k = 0; k < 3; ++k) {
            RECT a{l + 3 + k, t + w / 2 - 1 + k, l + 4 + k, t + w / 2 + 1 + k};
            FillSolid(dc, a, c);
        }
        // The long stroke climbs one pixel per column over w-8 columns.
        for (int k = 0; k < w - 8; ++k) {
            RECT b{l + 6 + k, t + w / 2 + 1 - k, l + 7 + k, t + w / 2 + 3 - k};
            FillSolid(dc, b, c);
        }
    } else if (s == TCheckState::csMixedNormal || s == TCheckState::csMixedPressed) {
        RECT m{l + 3, t + 3, box.right - 3, box.bottom - 3};
        FillSolid(dc, m, RGB(64, 64, 64));
    }
}

RECT TVirtualDrawTree::CheckBoxRect(PVirtualNode n, const RECT& cell) const {
    // Gives the same x as Paint's content start, one extra Indent for nodes with children or
    // nested nodes, centred vertically. Paint, MouseDown and MouseUp all hit-test with it.
    int left = cell.left + 2 + GetNodeLevel(n) * Indent + (HasChildren(n) || GetNodeLevel(n) > 0 ? Indent : 0);
    int top = cell.top + (cell.bottom - cell.top - CheckBoxSize) / 2;
    return RECT{left, top, left + CheckBoxSize, top + CheckBoxSize};
}

void TVirtualDrawTree::PaintHeader(HDC dc) {
    int h = HeaderHeight();
    RECT all{0, 0, ClientWidth(), h};
    FillSolid(dc, all, RGB(243, 244, 246));
    SelectedObject font(dc, Header.Font.Handle());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ColorToRGB(Header.Font.Color));
    for (int i = 0; i < static_cast<int>(Header.Columns.size()); ++i) {
        const auto& c = Header.Columns[std::size_t(i)];
        if (!c.Visible) continue;
        int left = ColumnLeft(i);
        RECT r{left, 0, left + c.Width, h};
        RECT sep{r.right - 1, 3, r.right, h - 3};
        FillSolid(dc, sep, RGB(208, 212, 216));
        RECT text{r.left + 6, r.top, r.right - 6, r.bottom};
        // A sort glyph takes 12 pixels off the caption's room.
        bool sorted = Header.ShowSortGlyphs && Header.SortColumn == i;
        if (sorted) text.right -= 12;
        // Alignment 1 is right, 2 is centred, anything else left.
        UINT align = c.Alignment == 1 ? DT_RIGHT : c.Alignment == 2 ? DT_CENTER : DT_LEFT;
        ::DrawTextW(dc, c.Text.c_str(), static_cast<int>(c.Text.size()), &text,
                    align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        if (sorted) {
            // Sort arrow: a small triangle pointing up (ascending) or down.
            int cx = r.right - 12, cy = h / 2;
            for (int k = 0; k < 4; ++k) {
                // Four lines of widths 1, 3, 5 and 7, widest at the base.
                int y = Header.SortDirection == TSortDirection::sdAscending ? cy - 2 + k : cy + 1 - k;
                RECT line{cx - k, y, cx + k + 1, y + 1};
                FillSolid(dc, line, RGB(96, 96, 96));
            }
        }
    }
    RECT bottom{0, h - 1, ClientWidth(), h};
    FillSolid(dc, bottom, RGB(208, 212, 216));
}

void TVirtualDrawTree::Paint(HDC dc) {
    RebuildRows();
    int top = HeaderHeight();
    int cw = ClientWidth(), ch = ClientHeight();
    int rh = std::max(DefaultNodeHeight, 1);
    // The first row may sit partly above the rows' area: offset 40 with rows of 18 gives row 2
    // starting 4 pixels above the header's bottom.
    int first = offsetY_ / rh;
    int y = top + first * rh - offsetY_;
    int painted = 0;
    bool noColumns = Header.Columns.empty();
    int columns = noColumns ? 1 : static_cast<int>(Header.Columns.size());
    // Stops at the client bottom, so only rows in view are drawn.
    for (int row = first; row < static_cast<int>(rows_.size()) && y < ch; ++row, y += rh) {
        PVirtualNode n = rows_[std::size_t(row)];
        bool sel = Selected(n);
        RECT line{0, y, cw, y + rh};
        if (sel) FillSolid(dc, line, ColorToRGB(SelectionColor));
        else if (OddRowColor != clNone && (row & 1)) FillSolid(dc, line, ColorToRGB(OddRowColor));
        for (int c = 0; c < columns; ++c) {
            if (!noColumns && !Header.Columns[std::size_t(c)].Visible) continue;
            // Without columns one cell spans the row; otherwise ColumnLeft already applies the
            // horizontal scroll.
            RECT cell = noColumns ? RECT{-offsetX_, y, cw, y + rh} : RECT{ColumnLeft(c), y, 0, y + rh};
            if (!noColumns) cell.right = cell.left + Header.Columns[std::size_t(c)].Width;
            // Cells entirely off screen are skipped.
            if (cell.right <= 0 || cell.left >= cw) continue;
            RECT content = cell;
            // Only the main column carries indent, expand button and check box.
            if (c == Header.MainColumn || noColumns) {
                int level = GetNodeLevel(n);
                int x = cell.left + 2 + level * Indent;
                if (HasChildren(n)) {
                    // Expand button: a small box with "+" or "-".
                    RECT b{x + 2, y + (rh - 9) / 2, x + 11, y + (rh - 9) / 2 + 9};
                    FrameSolid(dc, b, RGB(128, 128, 128));
                    RECT hbar{b.left + 2, b.top + 4, b.right - 2, b.top + 5};
                    FillSolid(dc, hbar, RGB(64, 64, 64));
                    if (!Expanded(n)) {
                        RECT vbar{b.left + 4, b.top + 2, b.left + 5, b.bottom - 2};
                        FillSolid(dc, vbar, RGB(64, 64, 64));
                    }
                }
                // A top-level node without children gets no button space; other nodes keep text
                // aligned past the button.
                if (HasChildren(n) || level > 0) x += Indent;
                content.left = x;
                if (n->CheckType != TCheckType::ctNone) {
                    RECT box = CheckBoxRect(n, cell);
                    PaintCheckBox(dc, box, CheckState(n));
                    content.left = box.right + 4;
                }
            }
            if (OnDrawNode) {
                // Saving and restoring the DC keeps each handler's clip, font and colours out of
                // the next cell.
                int saved = ::SaveDC(dc);
                ::IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);
                // Handlers draw text over the row colour with the tree's font.
                ::SetBkMode(dc, TRANSPARENT);
                ::SelectObject(dc, font_.Handle());
                ::SetTextColor(dc, sel ? ColorToRGB(SelectionTextColor) : ColorToRGB(font_.Color));
                // The handler gets both the full cell and the content rect left of the button and
                // check box.
                TVTPaintInfo info{dc, n, c, cell, content, sel, n == focused_, ColorToRGB(SelectionTextColor)};
                OnDrawNode(*this, info);
                ::RestoreDC(dc, saved);
            }
        }
        ++painted;
    }
    lastPaintedRows_ = painted;
    // The mark is drawn only while the window has keyboard focus; focus changes repaint through
    // WM_SETFOCUS and WM_KILLFOCUS.
    if (HWND h = HandleIfCreated(); h && ::GetFocus() == h) {
        // The focus mark: around the focused row, or around the rows' area while no row is.
        RECT mark{0, HeaderHeight(), ClientWidth(), ClientHeight()};
        if (focused_ && FullyVisible(focused_)) {
            RECT row = GetDisplayRect(focused_, Header.Columns.empty() ? 0 : Header.MainColumn);
            mark.top = row.top;
            mark.bottom = row.bottom;
            // The mark ends at the last visible column, but never past the client area.
            mark.right = std::min(ClientWidth(), ColumnsWidth() - offsetX_);
            if (Header.Columns.empty()) mark.right = ClientWidth();
        }
        DrawFocusMark(dc, mark);
    }
    // The header is painted last, covering the partial first row that starts above it.
    if (Header.Visible) PaintHeader(dc);
}

// ---------------------------------------------------------------- input

void TVirtualDrawTree::MouseDown(TMouseButton button, WPARAM keys, int x, int y) {
    WinControl::MouseDown(button, keys, x, y);
    if (HWND h = HandleIfCreated()) ::SetFocus(h);
    if (y < HeaderHeight()) {
        // A left press on a divider starts a resize and is not a click on the column.
        if (int d = DividerAt(x); d >= 0 && button == TMouseButton::Left) {
            resizing_ = d;
            resizeStartX_ = x;
            resizeStartW_ = Header.Columns[std::size_t(d)].Width;
            return;
        }
        int col = ColumnAt(x);
        // Clicks past the last visible column do nothing.
        if (col < 0) return;
        if (Header.AutoSortOnClick && button == TMouseButton::Left) {
            TSortDirection d = (Header.SortColumn == col && Header.SortDirection == TSortDirection::sdAscending)
                                   ? TSortDirection::sdDescending
                                   : TSortDirection::sdAscending;
            SortTree(col, d);
        }
        // Any button reaches OnHeaderClick, after the built-in sort when that is on.
        if (OnHeaderClick) OnHeaderClick(*this, col, button, keys);
        return;
    }
    int col = 0;
    PVirtualNode n = GetNodeAt(x, y, &col);
    if (!n) {
        // A click below the last row clears the selection unless Ctrl is held.
        if (button == TMouseButton::Left && !(keys & MK_CONTROL)) ClearSelection();
        return;
    }
    RECT cell = GetDisplayRect(n, Header.Columns.empty() ? 0 : Header.MainColumn);
    int level = GetNodeLevel(n);
    int bx = cell.left + 2 + level * Indent;
    // The expand button's hit area is Indent wide, starting where the button is painted.
    if (button == TMouseButton::Left && HasChildren(n) && x >= bx && x < bx + Indent) {
        SetExpanded(n, !Expanded(n));
        return;
    }
    if (button == TMouseButton::Left && n->CheckType != TCheckType::ctNone) {
        RECT box = CheckBoxRect(n, cell);
        if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) {
            // The pressed look belongs to the mouse, not to the state: CheckState shows it.
            pressedCheck_ = n;
            Invalidate();
            // A press on the box changes neither selection nor focus; MouseUp decides the toggle.
            return;
        }
    }
    if (MultiSelect && (keys & MK_CONTROL)) {
        SetSelected(n, !Selected(n));
        anchor_ = n;
    } else if (MultiSelect && (keys & MK_SHIFT) && anchor_) {
        RebuildRows();
        auto a = std::find(rows_.begin(), rows_.end(), anchor_);
        auto b = std::find(rows_.begin(), rows_.end(), n);
        if (a != rows_.end() && b != rows_.end()) {
            if (a > b) std::swap(a, b);
            ClearSelection();
            for (auto it = a; it <= b; ++it) SetSelected(*it, true);
        }
    } else if (!(button == TMouseButton::Right && Selected(n))) {
        ClearSelection();
        SetSelected(n, true);
        anchor_ = n;
    }
    // Every path that reaches here moves the focus to the clicked node.
    SetFocusedNode(n);
}

void TVirtualDrawTree::MouseMove(WPARAM keys, int x, int y) {
    WinControl::MouseMove(keys, x, y);
    if (resizing_ < 0 || resizing_ >= static_cast<int>(Header.Columns.size())) return;
    auto& c = Header.Columns[std::size_t(resizing_)];
    // Width follows the drag distance, floored at MinWidth: starting at 120 and dragging 30 right
    // gives 150.
    int w = std::max(c.MinWidth, resizeStartW_ + x - resizeStartX_);
    if (w == c.Width) return;
    c.Width = w;
    UpdateScrollBars();
    Invalidate();
    if (OnColumnResize) OnColumnResize(*this, resizing_);
}

void TVirtualDrawTree::MouseUp(TMouseButton button, WPARAM keys, int x, int y) {
    WinControl::MouseUp(button, keys, x, y);
    // The release after a resize only ends it.
    if (resizing_ >= 0) {
        resizing_ = -1;
        return;
    }
    PVirtualNode n = pressedCheck_;
    // Cleared before toggling, so the repaint shows the plain look.
    pressedCheck_ = nullptr;
    if (!n) return;
    // Back from the pressed look; a release over the box toggles.
    RECT box = CheckBoxRect(n, GetDisplayRect(n, Header.Columns.empty() ? 0 : Header.MainColumn));
    // A release off the box cancels the toggle and only repaints to drop the pressed look.
    if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) ToggleCheck(n);
    else Invalidate();
}

void TVirtualDrawTree::HandleKey(WPARAM vk) {
    RebuildRows();
    if (rows_.empty()) return;
    auto it = std::find(rows_.begin(), rows_.end(), focused_);
    // With no focused row i is -1, so Down goes to row 0 and Up is clamped to 0.
    int i = it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
    // A page is the number of whole rows that fit: a 400-pixel view with rows of 18 gives 22.
    int page = std::max(1, (ClientHeight() - HeaderHeight()) / std::max(DefaultNodeHeight, 1));
    int target = i;
    switch (vk) {
    case VK_DOWN: target = i + 1; break;
    case VK_UP: target = i - 1; break;
    case VK_NEXT: target = i + page; break;
    case VK_PRIOR: target = i - page; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = static_cast<int>(rows_.size()) - 1; break;
    case VK_SPACE:
        if (focused_) ToggleCheck(focused_);
        return;
    case VK_RIGHT:
        if (focused_ && HasChildren(focused_)) SetExpanded(focused_, true);
        return;
    case VK_LEFT:
        if (focused_ && Expanded(focused_)) SetExpanded(focused_, false);
        return;
    case VK_RETURN:
        if (focused_ && OnDefaultAction) OnDefaultAction(*this, focused_);
        return;
    default: return;
    }
    target = std::clamp(target, 0, static_cast<int>(rows_.size()) - 1);
    PVirtualNode n = rows_[std::size_t(target)];
    // Moving selects only the target row and makes it the new anchor.
    ClearSelection();
    SetSelected(n, true);
    anchor_ = n;
    SetFocusedNode(n);
    ScrollIntoView(n);
}

bool TVirtualDrawTree::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
    case WM_VSCROLL: {
        int page = ClientHeight() - HeaderHeight();
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_TRACKPOS;
        ::GetScrollInfo(HandleIfCreated(), SB_VERT, &si);
        switch (LOWORD(wp)) {
        case SB_LINEUP: SetOffsetY(offsetY_ - DefaultNodeHeight); break;
        case SB_LINEDOWN: SetOffsetY(offsetY_ + DefaultNodeHeight); break;
        case SB_PAGEUP: SetOffsetY(offsetY_ - page); break;
        case SB_PAGEDOWN: SetOffsetY(offsetY_ + page); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: SetOffsetY(si.nTrackPos); break;
        default: break;
        }
        result = 0;
        return true;
    }
    case WM_HSCROLL: {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_TRACKPOS;
        ::GetScrollInfo(HandleIfCreated(), SB_HORZ, &si);
        int maxX = std::max(0, ColumnsWidth() - ClientWidth());
        int x = offsetX_;
        switch (LOWORD(wp)) {
        // A line step is 20 pixels; a page is the client width.
        case SB_LINELEFT: x -= 20; break;
        case SB_LINERIGHT: x += 20; break;
        case SB_PAGELEFT: x -= ClientWidth(); break;
        case SB_PAGERIGHT: x += ClientWidth(); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: x = si.nTrackPos; break;
        default: break;
        }
        offsetX_ = std::clamp(x, 0, maxX);
        UpdateScrollBars();
        Invalidate();
        result = 0;
        return true;
    }
    case WM_MOUSEWHEEL:
        // One notch (WHEEL_DELTA) scrolls three rows; turning away from the user scrolls down.
        // Delta 120 with rows of 18 moves the offset by 54.
        SetOffsetY(offsetY_ - GET_WHEEL_DELTA_WPARAM(wp) * 3 * DefaultNodeHeight / WHEEL_DELTA);
        result = 0;
        return true;
    case WM_KEYDOWN:
        HandleKey(wp);
        result = 0;
        return true;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
            POINT pt;
            ::GetCursorPos(&pt);
            ::ScreenToClient(HandleIfCreated(), &pt);
            // Shows the sizing cursor over a divider and throughout a drag.
            if (resizing_ >= 0 || (pt.y < HeaderHeight() && DividerAt(pt.x) >= 0)) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
                result = TRUE;
                return true;
            }
        }
        return WinControl::HandleMessage(msg, wp, lp, result);
    case WM_GETDLGCODE: {
        // Enter is the tree's while it has a default action for the focused row.
        auto* m = reinterpret_cast<const MSG*>(lp);
        bool enter = m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && focused_ && OnDefaultAction;
        // Arrows and characters always come to the tree; otherwise Enter stays with the dialog.
        result = DLGC_WANTARROWS | DLGC_WANTCHARS | (enter ? DLGC_WANTMESSAGE : 0);
        return true;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate();
        return WinControl::HandleMessage(msg, wp, lp, result);
    case WM_SIZE:
        // A new size changes the page of both bars.
        UpdateScrollBars();
        return WinControl::HandleMessage(msg, wp, lp, result);
    case WM_LBUTTONDBLCLK: {
        bool r = WinControl::HandleMessage(msg, wp, lp, result);
        // OnDblClick fires only for double clicks below the header.
        if (OnDblClick && GET_Y_LPARAM(lp) >= HeaderHeight()) OnDblClick(this);
        return r;
    }
    default:
        return WinControl::HandleMessage(msg, wp, lp, result);
    }
}

} // namespace zq::ui
