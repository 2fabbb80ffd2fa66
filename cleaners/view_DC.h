// How the drive cleaner's found files look in the page's tree: the binding of the
// engine's records (check marks and visibility live in the records), the header click,
// comparison and drawing that the engine's tree members name, and the file-type icons.
// The engine itself (nogui_DC.h) knows no window.
#pragma once

#include "TreeBinding.h"
#include "nogui_DC.h"
#include "ui_imagelist.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The result tree's columns.
enum TDC_Column { dcColFile = 0, dcColType = 1, dcColFolder = 2, dcColSize = 3 };

// The shell's small icon of a file type, without touching any file; null when it has none.
HICON DC_ShellSmallIconForExtension(const std::wstring& extension);

class TDriveCleanerView {
public:
    explicit TDriveCleanerView(TDriveCleaner& dc) : dc_(dc) {}
    ~TDriveCleanerView();
    TDriveCleanerView(const TDriveCleanerView&) = delete;
    TDriveCleanerView& operator=(const TDriveCleanerView&) = delete;

    // Takes the tree over: the engine's results as node data with check boxes, header
    // clicks to Results_HeaderClick, comparison to Results_CompareNodes and drawing to
    // Results_DrawNode.
    void AttachTree(zq::ui::TVirtualDrawTree& Tree);
    // Shows the engine's results (in the order the header asks for), hidden rows as the
    // records' Visible flags say.
    void Fill();
    // Empties the tree: before the engine clears or removes results.
    void Clear();
    // Rows shown or hidden as the records' Visible flags say.
    void ApplyVisibility();
    // Sorts again by the header's current column, if any.
    void Resort();

    // The icon of every result: the first result of each extension fetches the shell's
    // icon into ImageList_DC, later ones reuse it; -1 for names without extension.
    void AssignIcons();

    // Check marks of the visible rows, or of the selected ones, through the records.
    void CheckVisible(bool checked);
    void CheckSelected(bool checked);
    std::vector<TTreeData_DC_File*> SelectedRecords() const;
    // The visible rows, the checked visible ones and their bytes, from the records.
    struct TCounts {
        uint32_t Visible = 0, CheckedVisible = 0, Checked = 0;
        uint64_t CheckedVisibleBytes = 0, CheckedBytes = 0, TotalBytes = 0;
    };
    TCounts Counts() const;

    zq::ui::TVirtualDrawTree& Tree() const { return binding_->Tree(); }
    bool Attached() const { return binding_ != nullptr; }

    zq::ui::TSortOrder Results_HeaderClick(zq::ui::TSortOrder current, int column);
    static int Results_CompareNodes(const TTreeData_DC_File& a, const TTreeData_DC_File& b, int column);
    void Results_DrawNode(const zq::ui::TVTPaintInfo& pi, const TTreeData_DC_File& d);

    // The page's file-type icons (16 x 16).
    HIMAGELIST ImageList_DC() const { return images_.get(); }

private:
    TDriveCleaner& dc_;
    std::unique_ptr<zq::ui::TreeBinding<TTreeData_DC_File>> binding_;
    zq::unique_himagelist images_;
};
