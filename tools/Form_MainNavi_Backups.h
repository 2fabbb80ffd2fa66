// The backups page: the registry backups of every module in a list (the newest twelve,
// or all with details), restore of one, deletion of any number or of those older than a
// limit, and once per program run the offer to delete old backups automatically.
#pragma once

#include "HTMLabel.h"
#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "VurnThreadTimer.h"
#include "global_Module.h"
#include "nogui_Backups.h"
#include "settings_Backups.h"
#include "ui_bitmap32.h"
#include "ui_stdctrls.h"
#include "view_Backups.h"

#include <memory>
#include <string>

class TForm_MainNavi_Backups : public TModuleForm {
public:
    explicit TForm_MainNavi_Backups(TModuleHost& host);
    ~TForm_MainNavi_Backups() override;
    std::wstring ClassName() const override { return L"TForm_MainNavi_Backups"; }

    void OptionsChanged() override;

    // The compact view shows this many of the newest backups.
    static constexpr int kCompactRows = 12;

    bool READING_BACKUPS_NOW = false;
    std::unique_ptr<TBackups> Backups;
    TBackupsSettings Settings;
    bool DetailedView() const { return detailed_; }

    // The commands, as the buttons and menu items run them.
    void Read_Backups_and_RefreshScreen();
    void ChangeViewClick();
    void ExplorerClick();
    void DeleteClick();
    void RestoreClick();
    void DeleteOldClick(int DayCount);
    // Brings the selection texts and buttons in line with the tree.
    void SelectionChanged();
    // The automatic deletion of old backups (the timer's first tick once per program run).
    void AutoDeleteOldBackups_Check();
    // Whether the check has run in this program run (tests start over with false).
    static bool& AutoDeleteCheckDone();

    // Controls.
    zq::ui::TPanel* Panel_List = nullptr;
    zq::ui::TLabel* Label_LastMadeBackups_BM15 = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_Backups_BM15 = nullptr;
    zq::ui::TPanel* Panel_Selected = nullptr;
    zq::ui::TImage* Image_SelectedBackup = nullptr;
    zq::ui::THTMLabel* HTMLabel_Selected = nullptr;
    zq::ui::TVurnButton* VurnButton_Restore = nullptr;
    zq::ui::TVurnButton* VurnButton_Delete = nullptr;
    zq::ui::TImage* Image_Status_Total = nullptr;
    zq::ui::TLabel* Label_Status_Total = nullptr;
    zq::ui::TImage* Image_Status_Selected = nullptr;
    zq::ui::TLabel* Label_Status_Selected = nullptr;
    zq::ui::TPanel* Panel_Buttons = nullptr;
    zq::ui::TVurnButton* VurnButton_ChangeView = nullptr;
    zq::ui::TVurnButton* VurnButton_Refresh = nullptr;
    zq::ui::TVurnButton* VurnButton_Explorer = nullptr;
    zq::ui::TVurnButton* VurnButton_DeleteOld = nullptr;
    zq::ui::TPopupMenu* AdvPopupMenu_BackupsDropDown = nullptr;
    zq::ui::TMenuItem* Menu_DeleteOld_7days = nullptr;
    zq::ui::TMenuItem* Menu_DeleteOld_14days = nullptr;
    zq::ui::TMenuItem* Menu_DeleteOld_30days = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_AutoDeleteOldBackups = nullptr;

protected:
    void BoundsChanged() override;

private:
    void CreateControls();
    void ApplyView();
    void FitColumns();
    void DeleteSelected(TBackups& backups);

    std::unique_ptr<TBackupsView> view_;
    bool detailed_ = false;
};
