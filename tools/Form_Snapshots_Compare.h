// The result of a snapshot comparison: added, removed and changed objects in one list,
// filtered by tabs, with the folder or key of an object opened on request and the visible
// objects exported as a text report.
#pragma once

#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "global_Module.h"
#include "nogui_Snapshots.h"
#include "ui_stdctrls.h"
#include "view_Snapshots.h"

#include <memory>
#include <string>
#include <vector>

class TForm_Snapshots_Compare : public zq::ui::Form {
public:
    explicit TForm_Snapshots_Compare(TModuleHost& host);
    ~TForm_Snapshots_Compare() override;
    std::wstring ClassName() const override { return L"TForm_Snapshots_Compare"; }

    // The two snapshots, the comparison's nodes and where the report goes.
    void Prepare(const TTreeData_SnapShot& data1, const TTreeData_SnapShot& data2, std::vector<CompareNode> nodes,
                 const std::wstring& exportFile);

    TTreeData_SnapShot Data1, Data2;
    std::vector<CompareNode> Nodes;

    // Tab 0 all, 1 files, 2 registry, 3 added, 4 removed, 5 changed.
    void TabChanged(int tab);
    // Writes the report of the visible nodes and opens it; false when it could not be written.
    bool ExportClick();
    // Which of the two menu items the first selected node allows.
    void PopupPrepare();
    void OpenInExplorerClick();
    void OpenInRegEditClick();

    zq::ui::TTabSet* AdvOfficeTabSet1 = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_Compare = nullptr;
    zq::ui::TPanel* Panel_Counts = nullptr;
    zq::ui::TImage* Image_Added = nullptr;
    zq::ui::TImage* Image_Removed = nullptr;
    zq::ui::TImage* Image_Changed = nullptr;
    zq::ui::TLabel* Label_DESC1 = nullptr;
    zq::ui::TLabel* Label_DESC2 = nullptr;
    zq::ui::TLabel* Label_DESC3 = nullptr;
    zq::ui::TLabel* Label_Added = nullptr;
    zq::ui::TLabel* Label_Removed = nullptr;
    zq::ui::TLabel* Label_Changed = nullptr;
    zq::ui::TVurnButton* Button_Export = nullptr;
    zq::ui::TVurnButton* Button_Ok = nullptr;
    zq::ui::TPopupMenu* AdvPopupMenu_Compare = nullptr;
    zq::ui::TMenuItem* MenuItem_OpenInRegEdit = nullptr;
    zq::ui::TMenuItem* MenuItem_OpenInExplorer = nullptr;

protected:
    DWORD WindowStyle() const override;
    void BoundsChanged() override;

private:
    void ShowCounts();
    const CompareNode* FirstSelected();

    TModuleHost& host_;
    std::wstring exportFile_;
    std::unique_ptr<TCompareView> view_;
    zq::ui::TPngImageList tabIcons_{16, 16};
};

// The folder or key part of a result's path (the path without its last element; for a
// registry path ending in "\" the key itself).
std::wstring CompareNode_ParentOf(const std::wstring& path);
// Whether the parent key of a registry result exists under its root.
bool CompareNode_ParentKeyExists(const std::wstring& path);
