// The programs lists' tree side: shows the inventory's two lists in virtual trees (checks
// kept in the records, sorting on header clicks) and draws a row's cells. The inventory
// itself (nogui_UninstallManager_ZQ5) knows no window.
#pragma once

#include "nogui_UninstallManager_ZQ5.h"

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>

class WorkContext;

namespace zq::ui {
class TVirtualDrawTree;
struct TVTPaintInfo;
template <typename Record>
class TreeBinding;
}

class TUninstallManagerView {
public:
    // The manager must outlive the view.
    explicit TUninstallManagerView(TUninstallManager& manager);
    ~TUninstallManagerView();
    TUninstallManagerView(const TUninstallManagerView&) = delete;
    TUninstallManagerView& operator=(const TUninstallManagerView&) = delete;

    TUninstallManager& Manager() const { return manager_; }

    HIMAGELIST Status_ImageList = nullptr;  // 0 broken, 1 logged, 2 system component
    HIMAGELIST ImageList_Sterne = nullptr;  // 0 empty, 1 half, 2 full
    HICON DefaultIcon = nullptr;

    // Shows the two lists in these trees (either may be null): check boxes kept in the
    // lists' nodes, the row, compare and header handlers. A header click sorts the list
    // and its tree alike.
    void AttachTrees(zq::ui::TVirtualDrawTree* normal, zq::ui::TVirtualDrawTree* updates);
    // Rebuilds the attached trees from the lists, keeping the selected entries selected.
    void FillTrees();
    // The list an attached tree shows (null for another tree).
    UninstallNodeList* ListOf(const zq::ui::TVirtualDrawTree& tree);

    // The manager's Read (and, when asked, its programs removed without their log), with
    // the attached trees emptied before the records go (the reading pumps messages, and a
    // painting row must not meet a freed record) and filled once at the end.
    void Read(WorkContext& work, bool withProgramsRemovedWithoutLog = false);
    // The manager's sort, shown in the attached trees.
    void Sort_by_Name();
    void Sort_by_Date();
    void Sort_by_Size();

    // Draws one cell of a row (column 0 name and publisher, 1 date, 2 size, 3 status, 4 stars)
    // into the paint's content rectangle with the row font and icons the view makes once, on
    // first use; a selected row's texts take the selection's text colour.
    void DefaultEvent_DrawNode(const zq::ui::TVTPaintInfo& pi, const TTreeData_Uninstall& data, int column) const;
    // The entry's icon 32 x 32 at x, y; the square is filled first unless fill is empty.
    // Each icon file is read once.
    void Helper_DrawIcon(HDC dc, std::optional<COLORREF> fill, const TTreeData_Uninstall& data, int x, int y) const;

private:
    class RowLook;
    using Binding = zq::ui::TreeBinding<UninstallNode>;

    std::unique_ptr<Binding> MakeBinding(zq::ui::TVirtualDrawTree& tree, UninstallNodeList& list);
    void SortTrees();

    TUninstallManager& manager_;
    std::unique_ptr<Binding> bindingNormal_;
    std::unique_ptr<Binding> bindingUpdates_;
    std::unique_ptr<RowLook> look_;
};

// The system's error box for a backup that could not be written (system-modal, error
// icon, the program's title), as the pages set it on their managers.
void UninstallManager_ShowBackupErrorBox(const std::wstring& text);
