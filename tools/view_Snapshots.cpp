// The snapshot list and comparison results in trees: bindings and painters.
#include "view_Snapshots.h"

#include "ProjectMessages.h"
#include "SkinAll.h"
#include "nogui_SnapshotLog.h"
#include "stripeskins.h"
#include "text_helpers.h"

#include <algorithm>

using namespace zq::ui;

namespace {

// Icon cells of the strip: registry value, file.
constexpr int kRegistryCell = 58;
// Index 1 of the ByObject icon list, after kRegistryCell at index 0, so the painter's
// CompareNode_IsFile choice of 1 lands on this cell.
constexpr int kFileCell = 18;
// The list's "incomplete" and "damaged" marks.
constexpr COLORREF kMarkColor = RGB(192, 0, 0);

// Draws one line of text from x = left to 2 pixels short of the cell's right edge, centred in the
// band from cell.top + dy to the bottom and cut with an ellipsis when too long. An empty text, or
// a left edge already at or past the right edge, draws nothing. The text is drawn from a local
// copy.
void DrawLine(HDC dc, const std::wstring& text, const RECT& cell, int left, int dy = 0) {
    if (text.empty() || cell.right <= left) return;
    RECT r{left, cell.top + dy, cell.right - 2, cell.bottom};
    std::wstring copy = text;
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &r,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

} // namespace

// Picks the text per column. Files and folders show the damaged mark when FilesDamaged is set. For
// registry values, MissingPart is checked first, so an incomplete snapshot reads "incomplete" even
// when its registry part is also damaged. An unknown column gives an empty text, which DrawLine
// skips.
std::wstring Snapshot_CellText(const TTreeData_SnapShot& d, int column) {
    switch (column) {
    case colSnapName: return d.DisplayName;
    case colSnapDate: return Snapshot_DateTimeText(d.Date);
    case colSnapSize: return Text_FormatByteCount(static_cast<int64_t>(d.SnapShopSize));
    case colSnapComputer: return d.ComputerName;
    case colSnapFiles: return d.FilesDamaged ? MESSAGE_SNAPSHOTS_DAMAGED_CELL : std::to_wstring(d.count_Files);
    case colSnapFolders: return d.FilesDamaged ? MESSAGE_SNAPSHOTS_DAMAGED_CELL : std::to_wstring(d.count_Folders);
    case colSnapValues:
        if (!d.MissingPart.empty()) return MESSAGE_SNAPSHOTS_INCOMPLETE_CELL;
        return d.RegistryDamaged ? MESSAGE_SNAPSHOTS_DAMAGED_CELL : std::to_wstring(d.count_RegistryValues);
    default: return {};
    }
}

// True exactly where Snapshot_CellText returns a mark text instead of a count, so the red colour
// and the mark text always go together.
bool Snapshot_CellIsMark(const TTreeData_SnapShot& d, int column) {
    switch (column) {
    case colSnapFiles:
    case colSnapFolders: return d.FilesDamaged;
    case colSnapValues: return !d.MissingPart.empty() || d.RegistryDamaged;
    default: return false;
    }
}

// Only TSnapshotError::Missing gives the "incomplete" message; every other error value gives the
// "damaged" one. Both name the snapshot and the part.
std::wstring Snapshot_CompareErrorHtml(const TCompareError& e) {
    if (e.Error == TSnapshotError::Missing)
        return MsgHtml_Format(MESSAGEHTML_SNAPSHOTS_INCOMPLETE, {e.Snapshot, e.Part});
    return MsgHtml_Format(MESSAGEHTML_SNAPSHOTS_DAMAGED, {e.Snapshot, e.Part});
}

// ---------------------------------------------------------------- the list

void TSnapshotsView::Create(TVirtualDrawTree& Tree) {
    TreeBinding<TTreeData_SnapShot>::Handlers handlers;
    // The comparison captures nothing and is turned into a plain function pointer by the unary
    // plus. The painter and header handlers capture this, so they rely on the view owning
    // binding_.
    handlers.Compare = +[](const TTreeData_SnapShot& a, const TTreeData_SnapShot& b, int column) {
        return DefaultEvent_CompareNodes(a, b, column);
    };
    handlers.DrawCell = [this](const TVTPaintInfo& pi, const TTreeData_SnapShot& d) { DefaultEvent_DrawNode(pi, d); };
    handlers.HeaderClick = [this](TSortOrder current, int column) { return DefaultEvent_HeaderClick(current, column); };
    binding_ = std::make_unique<TreeBinding<TTreeData_SnapShot>>(Tree, nullptr, std::move(handlers));
}

// Fills with column -1 as the order, then sets the header's column and arrow from the store's
// fields so the header shows the order the store keeps.
void TSnapshotsView::Fill() {
    if (!binding_) return;
    binding_->Fill(snapshots_.Items, TSortOrder{-1, TSortDirection::sdAscending});
    TVirtualDrawTree& tree = binding_->Tree();
    tree.Header.SortColumn = snapshots_.SortColumn;
    tree.Header.SortDirection = snapshots_.SortDescending ? TSortDirection::sdDescending : TSortDirection::sdAscending;
    tree.Invalidate();
}

void TSnapshotsView::Clear() {
    if (binding_) binding_->Clear();
}

void TSnapshotsView::TakeSelection() {
    if (!binding_) return;
    // Every record is cleared first, so a record whose row is not selected, or not in the tree,
    // ends up unselected. Null entries from the tree are skipped.
    for (auto& d : snapshots_.Items) d.Selected = false;
    for (TTreeData_SnapShot* d : binding_->SelectedRecords())
        if (d) d->Selected = true;
}

TSortOrder TSnapshotsView::DefaultEvent_HeaderClick(TSortOrder current, int column) {
    // Stores the tree's selection in the records before the order changes, then keeps the new
    // column and direction in the store so a later Fill shows the same arrows.
    TakeSelection();
    const TSortOrder next = Header_NextSortOrder(current, column);
    snapshots_.SortColumn = next.Column;
    snapshots_.SortDescending = next.Direction == TSortDirection::sdDescending;
    return next;
}

void TSnapshotsView::DefaultEvent_DrawNode(const TVTPaintInfo& pi, const TTreeData_SnapShot& d) {
    ::SetBkMode(pi.Canvas, TRANSPARENT);
    // A snapshot that cannot be compared stands out where its numbers would be.
    const bool mark = Snapshot_CellIsMark(d, pi.Column);
    // Red only on unselected rows, so a selected row keeps the selection's text colour. The
    // current colour is saved on both paths and restored after drawing.
    const COLORREF old = mark && !pi.Selected ? ::SetTextColor(pi.Canvas, kMarkColor) : ::GetTextColor(pi.Canvas);
    DrawLine(pi.Canvas, Snapshot_CellText(d, pi.Column), pi.ContentRect, pi.ContentRect.left + 4);
    ::SetTextColor(pi.Canvas, old);
}

// ---------------------------------------------------------------- comparison results

void TCompareView::Create(TVirtualDrawTree& Tree, bool checkBoxes, TIcons icons) {
    icons_ = icons;
    // Cleared so that a second Create does not append a second set of indices. The positions match
    // the painter's lookup: ByKind uses the kind's value (added, removed, changed), ByObject uses
    // 0 for a registry value and 1 for a file.
    iconIndex_.clear();
    const std::vector<int> cells = icons == TIcons::ByKind ? std::vector<int>(std::begin(kKindCells), std::end(kKindCells))
                                                           : std::vector<int>{kRegistryCell, kFileCell};
    for (int cell : cells) iconIndex_.push_back(Stripe().AddOneToImageList(images_, cell, false, 1.0f));
    TreeBinding<CompareNode>::Handlers handlers;
    handlers.DrawCell = [this](const TVTPaintInfo& pi, const CompareNode& n) { DefaultEvent_DrawNode(pi, n); };
    binding_ = std::make_unique<TreeBinding<CompareNode>>(Tree, checkBoxes ? &CompareNode::Checked : nullptr,
                                                          std::move(handlers));
}

void TCompareView::Fill() {
    if (!binding_) return;
    std::vector<CompareNode*> visible;
    for (CompareNode& n : nodes_)
        if (n.Visible) visible.push_back(&n);
    // Only nodes with Visible set reach the tree, as pointers into nodes_, in their vector order.
    binding_->Fill(visible, TSortOrder{});
}

void TCompareView::Clear() {
    if (binding_) binding_->Clear();
}

void TCompareView::TakeSelection() {
    if (!binding_) return;
    for (auto& n : nodes_) n.Selected = false;
    for (CompareNode* n : binding_->SelectedRecords())
        if (n) n->Selected = true;
}

void TCompareView::DefaultEvent_DrawNode(const TVTPaintInfo& pi, const CompareNode& n) {
    const RECT& cell = pi.ContentRect;
    ::SetBkMode(pi.Canvas, TRANSPARENT);
    const size_t which = icons_ == TIcons::ByKind ? static_cast<size_t>(n.Kind) : CompareNode_IsFile(n) ? 1 : 0;
    // A negative index or a position past the list draws no icon. The icon is centred vertically:
    // with a 20-pixel row it sits at top + 2.
    if (which < iconIndex_.size() && iconIndex_[which] >= 0)
        images_.Draw(pi.Canvas, cell.left, cell.top + (cell.bottom - cell.top - 16) / 2, iconIndex_[which]);
    const std::wstring note = Snapshot_LeftOutText(SnapshotLog_LeftOutReason(n));
    if (note.empty()) {
        // Without a reason, the path alone starts 20 pixels in, past the 16-pixel icon.
        DrawLine(pi.Canvas, n.Path, cell, cell.left + 20, 1);
        return;
    }
    // The reason follows the path, in grey: the path keeps at least half the row, so that
    // the object stays recognisable, and the reason takes what the path leaves.
    const std::wstring path = SnapshotLog_VisiblePath(n);
    const auto width = [&pi](const std::wstring& text) {
        SIZE extent{};
        ::GetTextExtentPoint32W(pi.Canvas, text.c_str(), static_cast<int>(text.size()), &extent);
        return static_cast<int>(extent.cx);
    };
    const int left = cell.left + 20;
    const int row = std::max(0, static_cast<int>(cell.right) - left);
    // Example with a row of 400: a path 300 wide and a note 150 wide give min(304, max(200, 234))
    // = 234, so the path is cut to 234 and the note starts at left + 246. With a note 300 wide,
    // max(200, 84) = 200, so the path still keeps half the row. A short 100-wide path gets only
    // 104.
    const int pathWidth = std::min(width(path) + 4, std::max(row / 2, row - width(note) - 16));
    RECT pathCell = cell;
    pathCell.right = left + pathWidth;
    DrawLine(pi.Canvas, path, pathCell, left, 1);
    // Grey only on unselected rows. On selected rows the current colour is kept and later
    // restored.
    const COLORREF old = pi.Selected ? ::GetTextColor(pi.Canvas) : ::SetTextColor(pi.Canvas, RGB(128, 128, 128));
    DrawLine(pi.Canvas, note, cell, left + pathWidth + 12, 1);
    ::SetTextColor(pi.Canvas, old);
}
