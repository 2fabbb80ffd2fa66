// How snapshots and comparison results look in a tree: the binding of the snapshot list
// with its header click, comparison and painter, and the binding of a comparison's result
// nodes (with check boxes in the log wizard). The store (nogui_Snapshots.h) knows no window.
#pragma once

#include "TreeBinding.h"
#include "nogui_Snapshots.h"
#include "ui_bitmap32.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Icon cells of the strip for a change found by a comparison: added, removed, changed.
inline constexpr int kKindCells[] = {17, 16, 19};

// The list cell's text ("Erstellt am" in the user's form, "Größe" as a byte count; an
// incomplete snapshot says so in place of its registry values, a damaged part in place
// of its counts).
std::wstring Snapshot_CellText(const TTreeData_SnapShot& d, int column);
// Whether the cell shows such a mark in place of a number (painted in red).
bool Snapshot_CellIsMark(const TTreeData_SnapShot& d, int column);
// The error message of a comparison that could not be made: an incomplete snapshot names
// its missing part, any other failure the snapshot and the part that could not be read.
std::wstring Snapshot_CompareErrorHtml(const TCompareError& e);

// The snapshots of a TSnapshots in a tree. Selection lives in the tree while the user works
// and is handed to the records (TakeSelection) before the store acts on it.
class TSnapshotsView {
public:
    explicit TSnapshotsView(TSnapshots& snapshots) : snapshots_(snapshots) {}

    void Create(zq::ui::TVirtualDrawTree& Tree);
    void Fill();
    void Clear();
    void TakeSelection();
    zq::ui::TVirtualDrawTree& Tree() const { return binding_->Tree(); }

    zq::ui::TSortOrder DefaultEvent_HeaderClick(zq::ui::TSortOrder current, int column);
    static int DefaultEvent_CompareNodes(const TTreeData_SnapShot& a, const TTreeData_SnapShot& b, int column) {
        return Compare_Snapshots(a, b, column);
    }
    // 9-point normal type, every column shortened with an ellipsis.
    void DefaultEvent_DrawNode(const zq::ui::TVTPaintInfo& pi, const TTreeData_SnapShot& d);

private:
    TSnapshots& snapshots_;
    std::unique_ptr<zq::ui::TreeBinding<TTreeData_SnapShot>> binding_;
};

// The result nodes of a comparison in a one-column tree. The comparison dialog shows the
// kind's icon (added, removed, changed); the log wizard checks the nodes and shows whether
// each is a file or a registry value.
class TCompareView {
public:
    enum class TIcons { ByKind, ByObject };

    explicit TCompareView(std::vector<CompareNode>& nodes) : nodes_(nodes) {}

    void Create(zq::ui::TVirtualDrawTree& Tree, bool checkBoxes, TIcons icons);
    // Shows the visible nodes.
    void Fill();
    void Clear();
    void TakeSelection();
    zq::ui::TVirtualDrawTree& Tree() const { return binding_->Tree(); }

    void DefaultEvent_DrawNode(const zq::ui::TVTPaintInfo& pi, const CompareNode& n);

private:
    std::vector<CompareNode>& nodes_;
    TIcons icons_ = TIcons::ByKind;
    std::unique_ptr<zq::ui::TreeBinding<CompareNode>> binding_;
    zq::ui::TPngImageList images_{16, 16};
    std::vector<int> iconIndex_;
};
