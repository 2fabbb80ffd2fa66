// How the drive cleaner's found files look in the page's tree: the binding of the
// engine's records (check marks and visibility live in the records), the header click,
// comparison and drawing that the engine's tree members name, and the file-type icons.
// The engine itself (nogui_DC.h) knows no window.
#pragma once

#include "nogui_DC.h"
#include "view_Cleaner.h"
#include "ui_imagelist.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The result tree's columns.
enum TDC_Column { dcColFile = 0, dcColType = 1, dcColFolder = 2, dcColSize = 3 };

// The shell's small icon of a file type, without touching any file; null when it has none.
HICON DC_ShellSmallIconForExtension(const std::wstring& extension);

class TDriveCleanerView : public TCleanerRecordList<TTreeData_DC_File> {
public:
    explicit TDriveCleanerView(TDriveCleaner& dc)
        : TCleanerRecordList(dc.Results, [](const TTreeData_DC_File& r) -> uint64_t { return r.Size; }), dc_(dc) {}
    ~TDriveCleanerView() override;

    // Takes the tree over: the engine's results as node data with check boxes, header
    // clicks to Results_HeaderClick, comparison to Results_CompareNodes and drawing to
    // Results_DrawNode.
    void AttachTree(zq::ui::TVirtualDrawTree& Tree);
    // Sorts again by the header's current column, if any.
    void Resort();

    // The icon of every result: the first result of each extension fetches the shell's
    // icon into ImageList_DC, later ones reuse it; -1 for names without extension.
    void AssignIcons();

    zq::ui::TSortOrder Results_HeaderClick(zq::ui::TSortOrder current, int column);
    static int Results_CompareNodes(const TTreeData_DC_File& a, const TTreeData_DC_File& b, int column);
    void Results_DrawNode(const zq::ui::TVTPaintInfo& pi, const TTreeData_DC_File& d);
    // The width a size cell needs for the widest size text of the results in the font
    // selected into dc, its margins included.
    int Results_SizeColumnWidth(HDC dc) const;

    // The page's file-type icons (16 x 16).
    HIMAGELIST ImageList_DC() const { return images_.get(); }

private:
    TDriveCleaner& dc_;
    zq::unique_himagelist images_;
};
