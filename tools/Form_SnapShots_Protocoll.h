// The wizard that turns two snapshots into an installation log: choose the snapshot before
// and after the installation, compare them for added objects, uncheck what does not
// belong to the installation, and write the log and its undo file to the logs folder.
#pragma once

#include "HTMLabel.h"
#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "global_Module.h"
#include "nogui_SnapshotLog.h"
#include "nogui_Snapshots.h"
#include "ui_stdctrls.h"
#include "view_Snapshots.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class WorkContext;

class TForm_SnapShots_Protocoll : public zq::ui::Form {
public:
    explicit TForm_SnapShots_Protocoll(TModuleHost& host);
    ~TForm_SnapShots_Protocoll() override;
    std::wstring ClassName() const override { return L"TForm_SnapShots_Protocoll"; }

    // The page's snapshots, the long work the comparison runs in (the page's) and how the
    // Abort button asks that work to stop (the page's RequestStop). Unprepared, the wizard
    // compares nothing.
    void Prepare(const TSnapshots& TreeSnapShots, WorkContext& work, std::function<void()> requestStop);

    std::vector<TTreeData_SnapShot> fTreeSnapShots;
    std::vector<CompareNode> Nodes;
    std::vector<std::wstring> uninstallKeys;
    std::vector<std::wstring> uninstall_Displaynames;
    int checkedcount_files = 0;
    int checkedcount_reg = 0;
    // The log written by "Fertigstellen" (empty before).
    std::wstring WrittenLog;

    void ContinueClick();
    void BackClick();
    void DoneClick();
    void AbortClick();
    void CheckSelectedClick(bool check);
    int Page() const { return PageControl1->ActivePageIndex(); }

    zq::ui::TPageControl* PageControl1 = nullptr;
    zq::ui::TTabSheet* TabSheet_SelectSnapshots = nullptr;
    zq::ui::TTabSheet* TabSheet_Compare = nullptr;
    zq::ui::TTabSheet* TabSheet_Elements = nullptr;
    zq::ui::TTabSheet* TabSheet_Done = nullptr;
    zq::ui::THTMLabel* HTMLabel_Intro = nullptr;
    zq::ui::TLabel* Label_Before = nullptr;
    zq::ui::TComboBox* ComboBox1 = nullptr;
    zq::ui::TLabel* Label_After = nullptr;
    zq::ui::TComboBox* ComboBox2 = nullptr;
    zq::ui::TPanel* Panel_Warning = nullptr;
    zq::ui::TImage* Image_PreUninstall_Warn = nullptr;
    zq::ui::THTMLabel* HTMLabel_Warning = nullptr;
    zq::ui::TLabel* Label_CurrentStatus = nullptr;
    zq::ui::TProgressBar* ProgressBar_Compare = nullptr;
    zq::ui::TLabel* Label_Elements = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_Compare = nullptr;
    zq::ui::THTMLabel* HTMLabel_Done = nullptr;
    zq::ui::TPanel* Panel_CreatingProtocoll = nullptr;
    zq::ui::TImage* Image_CreatingProtocoll = nullptr;
    zq::ui::TLabel* Label_Creating_Status = nullptr;
    zq::ui::TPanel* Panel_Unten = nullptr;
    zq::ui::TVurnButton* VurnButton_Abort = nullptr;
    zq::ui::TVurnButton* VurnButton_Back = nullptr;
    zq::ui::TVurnButton* VurnButton_CheckSelected = nullptr;
    zq::ui::TVurnButton* VurnButton_uncheckSelected = nullptr;
    zq::ui::TVurnButton* VurnButton_Continue = nullptr;
    zq::ui::TVurnButton* VurnButton_Done = nullptr;

protected:
    DWORD WindowStyle() const override;
    void BoundsChanged() override;

private:
    void CreateControls();
    void CreateSelectPage();
    void ShowPage(int page);
    void CompareStep();
    void SummaryStep();
    void Status(const std::wstring& text);

    TModuleHost& host_;
    WorkContext* work_ = nullptr;
    std::function<void()> requestStop_;
    std::unique_ptr<TCompareView> view_;
};
