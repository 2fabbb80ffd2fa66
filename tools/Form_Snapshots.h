// The snapshots page: the snapshots of the program folder's "SnapShots" in a list, a new
// one taken (name dialog TForm_SnapShotNew), one deleted, two compared (dialog
// TForm_Snapshots_Compare) or turned into an installation log (wizard
// TForm_SnapShots_Protocoll).
#pragma once

#include "HTMLabel.h"
#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "VurnThreadTimer.h"
#include "global_Module.h"
#include "nogui_Snapshots.h"
#include "settings_Snapshots.h"
#include "ui_stdctrls.h"
#include "view_Snapshots.h"

#include <memory>
#include <string>

// The name dialog: a name for the new snapshot, refused while it is blank or holds a
// character a file name cannot hold.
class TForm_SnapShotNew : public zq::ui::Form {
public:
    explicit TForm_SnapShotNew(TModuleHost& host);
    std::wstring ClassName() const override { return L"TForm_SnapShotNew"; }

    zq::ui::TImage* Image1 = nullptr;
    zq::ui::TLabel* Label1 = nullptr;
    zq::ui::TEdit* Edit_Decription = nullptr;
    zq::ui::TVurnButton* Button_Ok = nullptr;
    zq::ui::TVurnButton* Button_Cancel = nullptr;

    // True only when closed with "Ok" and a name that may be used.
    bool Confirmed = false;
    std::wstring ChosenName() const;

    void Button_OkClick();

protected:
    DWORD WindowStyle() const override;

private:
    TModuleHost& host_;
};

class TForm_Snapshots : public TModuleForm {
public:
    explicit TForm_Snapshots(TModuleHost& host);
    ~TForm_Snapshots() override;
    std::wstring ClassName() const override { return L"TForm_Snapshots"; }

    bool READING_SETTINGS_NOW = false;
    std::unique_ptr<TSnapshots> Snapshots;
    std::unique_ptr<TSnapshotsView> View;
    TCompareCounters LastCompare;  // fcount_added, fcount_removed, fcount_changed, fcount_compare

    // The commands, as the buttons and menu items run them.
    void RefreshList();
    void CreateClick();
    void StopClick();
    void DeleteClick();
    // Pops up the menu of the other snapshots below "Vergleichen mit".
    void CompareClick();
    // Compares the selected snapshot with the one of that name and shows the result.
    void CompareWith(const std::wstring& displayName);
    void CreateProtokollClick();
    void ShowFolderClick();
    void SelectionChanged();
    // The menu items of "Vergleichen mit" as the last popup built them.
    std::vector<std::wstring> CompareMenuCaptions() const;

    // Controls.
    zq::ui::TPanel* Panel_Status = nullptr;
    zq::ui::TImage* Image_InfoBar = nullptr;
    zq::ui::THTMLabel* HTMLabel_Status = nullptr;
    zq::ui::TProgressBar* ProgressBar = nullptr;
    zq::ui::TPanel* Panel_List = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_SnapShots = nullptr;
    zq::ui::TPanel* Panel_NothingDoneYet = nullptr;
    zq::ui::TImage* Image_NothingDoneYet = nullptr;
    zq::ui::THTMLabel* HTMLabel_NothingDoneYet = nullptr;
    zq::ui::TPanel* Panel_Unten = nullptr;
    zq::ui::TVurnButton* VurnButton_Create = nullptr;
    zq::ui::TVurnButton* VurnButton_Stop = nullptr;
    zq::ui::TVurnButton* VurnButton_Compare = nullptr;
    zq::ui::TVurnButton* VurnButton_CreateProtokoll = nullptr;
    zq::ui::TVurnButton* VurnButton_More = nullptr;
    zq::ui::TPopupMenu* AdvPopupMenu_SnapShot_Compare = nullptr;
    zq::ui::TPopupMenu* AdvPopupMenu_More = nullptr;
    zq::ui::TMenuItem* MenuItem_Refresh = nullptr;
    zq::ui::TMenuItem* MenuItem_Options = nullptr;
    zq::ui::TMenuItem* MenuItem_ShowFolder = nullptr;
    zq::ui::TMenuItem* MenuItem_Delete = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_Starter = nullptr;

protected:
    void BoundsChanged() override;

private:
    void CreateControls();
    void SetStatus(int cell, const std::wstring& html);
    void SetIdle(bool idle);
    void FitColumns();
    void LayoutNothingDoneYet();
    void BuildCompareMenu();
    // The error of a damaged part, as the user reads it.
    void ShowCompareError(const TCompareError& e);

    std::vector<std::wstring> compareCaptions_;
};
