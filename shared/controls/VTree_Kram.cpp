// Column fitting and check-state walks over every node in tree order. States are read and
// written through the tree, so a tree whose records hold the checks (TreeBinding) changes
// the records.
#include "VTree_Kram.h"

#include <algorithm>
#include <cmath>

namespace zq::ui {

namespace {

// Scales only the listed columns by one common ratio so that together they fill what the unlisted
// columns leave of `width`. For example, with width 500, an unlisted column of 100 and listed
// columns of 100 and 100, the free width is 400, the sum is 200 and the ratio is 2.0, so each
// listed column becomes 200. Indices outside the header add nothing here and are skipped below.
void FitColumns(TVirtualDrawTree* tree, const std::vector<int>& cols, int width) {
    if (!tree || cols.empty()) return;
    auto& columns = tree->Header.Columns;
    auto listed = [&](int i) { return std::find(cols.begin(), cols.end(), i) != cols.end(); };
    int free = width, sum = 0;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        if (listed(i)) sum += columns[std::size_t(i)].Width;
        else free -= columns[std::size_t(i)].Width;
    }
    // No listed column has any width, so there is nothing to scale and the ratio would divide by
    // zero.
    if (sum == 0) return;
    double ratio = static_cast<double>(free) / sum;
    // Each width is rounded on its own, so the listed total can miss the free width by a pixel or
    // so.
    for (int i : cols)
        if (i >= 0 && i < static_cast<int>(columns.size()))
            columns[std::size_t(i)].Width = static_cast<int>(std::nearbyint(columns[std::size_t(i)].Width * ratio));
    tree->Invalidate();
}

// Walks every node in tree order, including the children of collapsed nodes. `visibleOnly` asks
// IsVisible of each node itself.
void SetChecks(TVirtualDrawTree* tree, bool visibleOnly, bool selectedOnly, TCheckState state) {
    if (!tree || tree->RootNodeCount() == 0) return;
    // While the update is open, SetCheckState skips its own repaint, so a long walk repaints only
    // once.
    tree->BeginUpdate();
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        // Nodes without a check box keep their state untouched.
        if (n->CheckType == TCheckType::ctNone) continue;
        if (visibleOnly && !tree->IsVisible(n)) continue;
        if (selectedOnly && !tree->Selected(n)) continue;
        tree->SetCheckState(n, state);
    }
    tree->EndUpdate();
    tree->Invalidate();
}

// Counts only csCheckedNormal. A box held down by the mouse reads as csCheckedPressed and mixed
// boxes are off, so neither is counted.
int Count(TVirtualDrawTree* tree, bool visibleOnly) {
    if (!tree) return 0;
    int count = 0;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
        if (n->CheckType != TCheckType::ctNone && tree->CheckState(n) == TCheckState::csCheckedNormal &&
            (!visibleOnly || tree->IsVisible(n)))
            ++count;
    return count;
}

} // namespace

void Tree_FitColumnsToWidth(TVirtualDrawTree* Tree, const std::vector<int>& Columns) {
    // Takes the window width less a fixed 28 pixels, where the client variant below takes the
    // tree's client width.
    if (Tree) FitColumns(Tree, Columns, Tree->Width() - 28);
}

void Tree_FitColumnsToClientWidth(TVirtualDrawTree* Tree, const std::vector<int>& Columns) {
    if (Tree) FitColumns(Tree, Columns, Tree->ClientWidth());
}

int Tree_CountChecked(TVirtualDrawTree* Tree) { return Count(Tree, false); }
int Tree_CountCheckedVisible(TVirtualDrawTree* Tree) { return Count(Tree, true); }

void Tree_UncheckAll(TVirtualDrawTree* Tree, bool SelectedOnly) {
    SetChecks(Tree, false, SelectedOnly, TCheckState::csUncheckedNormal);
}
void Tree_CheckAll(TVirtualDrawTree* Tree, bool SelectedOnly) {
    SetChecks(Tree, false, SelectedOnly, TCheckState::csCheckedNormal);
}
void Tree_UncheckVisible(TVirtualDrawTree* Tree, bool SelectedOnly) {
    SetChecks(Tree, true, SelectedOnly, TCheckState::csUncheckedNormal);
}
void Tree_CheckVisible(TVirtualDrawTree* Tree, bool SelectedOnly) {
    SetChecks(Tree, true, SelectedOnly, TCheckState::csCheckedNormal);
}

// Draws nothing for empty text or when `left` is at or past the cell's right edge. The text stops
// 2 pixels short of that edge.
void Tree_DrawCellText(HDC dc, const std::wstring& text, const RECT& cell, int left) {
    if (text.empty() || cell.right <= left) return;
    RECT r{left, cell.top + 1, cell.right - 2, cell.bottom};
    std::wstring copy = text;
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &r,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

} // namespace zq::ui
