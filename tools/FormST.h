// The autostart page: every program Windows starts at logon, with filter, search, counters
// and a details panel that explains the selected entry and advises by its community
// rating; switching entries on and off, adding, editing and deleting them (after a
// registry backup), an exception list for the advice, the file's properties, the daily
// download of the rating database and votes for an entry.
#pragma once

#include "HTMLabel.h"
#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "VurnThreadTimer.h"
#include "global_Module.h"
#include "nogui_AutostartManager.h"
#include "nogui_Rating.h"
#include "ui_bitmap32.h"
#include "ui_imagelist.h"
#include "ui_stdctrls.h"
#include "view_AutostartManager.h"
#include "win_handles.h"

#include <memory>
#include <string>

class TForm_ST : public TModuleForm {
public:
    explicit TForm_ST(TModuleHost& host);
    ~TForm_ST() override;
    std::wstring ClassName() const override { return L"TForm_ST"; }

    void AbortDownload() override;
    void StopWorkBeforeClose() override { AbortDownload(); }
    void OptionsChanged() override;

    // The engine and its places (the page's registry and folders come from the host).
    std::unique_ptr<TAutoStartManager> ST;
    std::unique_ptr<TAutoStartManagerView> STView;
    // The rating database, its daily download and the votes.
    std::unique_ptr<TRatingHelper> RatingHelper;
    // The registry backup of this page's changes (empty until the first change).
    std::wstring backupfile() const { return ST ? ST->RegistryBackupFile() : std::wstring(); }
    bool MAINMENUBUTTON_IS_CLOSE = false;
    bool AutoDownload_ST = true;  // the options' daily download

    // The commands, as the buttons, menu items and the timer run them.
    void AdvToolBarButton_RefreshClick();
    void AdvToolBarButton_ST_NewClick();
    void AdvToolBarButton_ST_EditClick();
    void AdvToolBarButton_ST_DeleteClick();
    void AdvToolBarButton_ST_OnlineClick();
    void AdvGlowButton_ST_DownloadDBClick();
    void Button_AbortDownloadClick();
    void AdvGlowButton_MainmenuClick();
    void AdvGlowButton_OptionsClick();
    void AdvPopupMenu_STPopup();
    void MenuItem_ST_ActivateClick();
    void MenuItem_ST_DeactivateClick();
    void MenuItem_ST_AddToException_BM15Click();
    void MenuItem_ST_RemoveExceptionClick();
    void MenuItem_ST_ShowPropertiesClick();
    void VurnThreadTimer_StarterTimer();
    void ComboBox_Filter_STChange();
    void VirtualDrawTree_STChange();
    void VirtualDrawTree_STChecked(AutoStartNode* node);

    // Joins the rating database to the entries; the number of matches.
    int Compare_With_DV(WorkContext& work);
    int Count_Running_Unneeded() const;
    void Update_ST_ComboBoxen();
    // The page's one backup file, made at the first change; false (and the reason shown)
    // when none can be made: the change must then not be made.
    bool Start_or_continue_Backup();
    // The file the properties command shows for the selected entry (empty: nothing).
    std::wstring PropertiesTargetOfSelected() const;

    // Controls.
    zq::ui::TPanel* Panel_Oben = nullptr;
    zq::ui::TLabel* Label_STFilterDESC1 = nullptr;
    zq::ui::TComboBox* ComboBox_Filter_ST = nullptr;
    zq::ui::TEdit* CurvyEdit_Filter = nullptr;
    zq::ui::TImage* Image_Search = nullptr;
    zq::ui::TPanel* Panel_Liste = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_ST = nullptr;
    zq::ui::TPanel* Panel_InfoBar = nullptr;
    zq::ui::TImage* Image_InfoBar = nullptr;
    zq::ui::THTMLabel* HTMLabel_Status2 = nullptr;
    zq::ui::TPanel* Panel_Rechts = nullptr;
    zq::ui::THTMLabel* HTMLabel_Status = nullptr;
    zq::ui::TVurnButton* VurnButton_Edit = nullptr;
    zq::ui::TVurnButton* VurnButton_Delete = nullptr;
    zq::ui::TVurnButton* VurnButton_Online = nullptr;
    zq::ui::TImage* Image_ST_Status_Total = nullptr;
    zq::ui::TImage* Image_ST_Status_Running = nullptr;
    zq::ui::TImage* Image_ST_Status_Voted = nullptr;
    zq::ui::TImage* Image_ST_Status_Unneeded = nullptr;
    zq::ui::TLabel* Label_DESC1 = nullptr;
    zq::ui::TLabel* Label_DESC2 = nullptr;
    zq::ui::TLabel* Label_DESC3 = nullptr;
    zq::ui::TLabel* Label_DESC4 = nullptr;
    zq::ui::TLabel* Label_ST_Total = nullptr;
    zq::ui::TLabel* Label_ST_Running = nullptr;
    zq::ui::TLabel* Label_ST_Voted = nullptr;
    zq::ui::TLabel* Label_ST_Unneeded = nullptr;
    zq::ui::TPanel* Panel_Unten = nullptr;
    zq::ui::TVurnButton* VurnButton_Refresh = nullptr;
    zq::ui::TVurnButton* VurnButton_New = nullptr;
    zq::ui::TVurnButton* VurnButton_DownloadDB = nullptr;
    zq::ui::TVurnButton* VurnButton_AbortDownload = nullptr;
    zq::ui::TVurnButton* VurnButton_MainMenu = nullptr;
    zq::ui::TPopupMenu* AdvPopupMenu_ST = nullptr;
    zq::ui::TMenuItem* MenuItem_ST_ShowProperties = nullptr;
    zq::ui::TMenuItem* MenuItem_ST_Activate = nullptr;
    zq::ui::TMenuItem* MenuItem_ST_Deactivate = nullptr;
    zq::ui::TMenuItem* MenuItem_ST_Delete = nullptr;
    zq::ui::TMenuItem* MenuItem_ST_Edit = nullptr;
    zq::ui::TMenuItem* MenuItem_ST_Online = nullptr;
    zq::ui::TMenuItem* MenuItem_ST_AddToException_BM15 = nullptr;
    zq::ui::TMenuItem* MenuItem_ST_RemoveException = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_Starter = nullptr;
    zq::ui::TPngImageList PngImageList_16{16, 16};
    zq::ui::TPngImageList PngImageList_32{32, 32};

protected:
    void BoundsChanged() override;

private:
    void CreateImages();
    void CreateControls();
    void CreateList();
    void CreateSidePanel();
    void CreateMenu();
    void FitColumns();
    void ClearCounters();
    void ShowInfoCell(int cell);
    void SetCommandButtons(bool refreshAndNew, bool selection);
    void ApplyCheck(AutoStartNode* node, bool checked);
    void SetException(bool add);

    bool READING_SETTINGS_NOW = false;
    bool Hide_Download_Error = false;
    bool networkBusy_ = false;
    zq::unique_himagelist stars_;
};
