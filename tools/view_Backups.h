// How the backup store's records look in a tree: the binding of the records to the tree
// with its header click, comparison and painters, the module captions and icons, and the
// selection texts of the backups page. The store itself (nogui_Backups.h) knows no window.
#pragma once

#include "TreeBinding.h"
#include "nogui_Backups.h"
#include "ui_bitmap32.h"
#include "win_handles.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The module's caption and icon cell as the backups list shows them (automatic backups:
// the main menu's); -1 when the module has no icon.
std::wstring Backup_ModuleCaption(const std::wstring& modul);
int Backup_ModuleStripeIndex(const std::wstring& modul);

// The page's selection text (HTML): the hint when nothing is selected (or the empty-store
// text), the details of one backup, or the count of several.
std::wstring Backups_SelectionHtml(const TBackups& backups, bool treeEmpty);

// The failed restore's report (HTML): what did not come back and why, one line a part.
std::wstring Backups_RestoreGapsHtml(const std::vector<TBackupRestoreGap>& gaps);

// The records of a TBackups in a tree. Selection lives in the tree while the user works
// and is handed to the records (TakeSelection) before the store acts on it.
class TBackupsView {
public:
    using TDrawCell = std::function<void(const zq::ui::TVTPaintInfo& pi, const TTreeData_Backup& d)>;

    explicit TBackupsView(TBackups& backups) : backups_(backups) {}

    // Binds the tree: records as node data, header clicks to DefaultEvent_HeaderClick,
    // comparison to DefaultEvent_CompareNodes, and drawing to `painter` or, without one,
    // to DefaultEvent_DrawNode.
    void Create(zq::ui::TVirtualDrawTree& Tree, TDrawCell painter = {});

    // Shows the store's records in its order; `visibleRows` hides every row after that many.
    void Fill(int visibleRows = -1);
    // Empties the tree (before the store reads its records anew).
    void Clear();
    // Tree selection into the records, and back.
    void TakeSelection();
    void ShowSelection();
    zq::ui::TVirtualDrawTree& Tree() const { return binding_->Tree(); }

    // A click on the sort column turns its direction round, another column sorts
    // ascending; the store keeps the order for its next read.
    zq::ui::TSortOrder DefaultEvent_HeaderClick(zq::ui::TSortOrder current, int column);
    static int DefaultEvent_CompareNodes(const TTreeData_Backup& a, const TTreeData_Backup& b, int column) {
        return Compare_Backups(a, b, column);
    }
    // The painter used when the page brings none: 16-pixel icons, every column.
    void DefaultEvent_DrawNode(const zq::ui::TVTPaintInfo& pi, const TTreeData_Backup& d);
    // The page's painter: 32-pixel module icon and caption, the action text, and in the
    // detailed view size, user and date.
    void DrawPageCell(const zq::ui::TVTPaintInfo& pi, const TTreeData_Backup& d, bool detailed);

    // The module icon of a record at 32 pixels (null when it has none).
    const zq::ui::Bitmap32* ModuleIcon32(const std::wstring& modul);

    COLORREF Color_Font_on_Tree = 0;

private:
    int IconIndex(const std::wstring& modul);
    HFONT CaptionFont(HDC dc);

    TBackups& backups_;
    std::unique_ptr<zq::ui::TreeBinding<TTreeData_Backup>> binding_;
    // Module icons, made when a module first shows: stripe cell -> index in both lists.
    std::map<int, int> iconOfCell_;
    zq::ui::TPngImageList ImageList_Module{16, 16};
    zq::ui::TPngImageList icons32_{32, 32};
    zq::unique_hgdiobj captionFont_;
};
