// The service manager page: the Windows services with start type, running state and
// other users' ratings; start and stop together with the services they need or that need
// them, start-type changes after a registry backup, the details dialog, the download of
// the rating list and the vote.
#pragma once

#include "HTMLabel.h"
#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "VurnThreadTimer.h"
#include "global_Module.h"
#include "nogui_Rating.h"
#include "nogui_RatingLists.h"
#include "nogui_ServiceRatings.h"
#include "nogui_Services.h"
#include "ui_bitmap32.h"
#include "ui_stdctrls.h"
#include "ui_tooltips.h"
#include "view_Services.h"

#include <array>
#include <memory>
#include <string>

class TForm_SM : public TModuleForm {
public:
    explicit TForm_SM(TModuleHost& host);
    ~TForm_SM() override;
    std::wstring ClassName() const override { return L"TForm_SM"; }

    void StopWorkBeforeClose() override { AbortDownload(); }
    void AbortDownload() override;
    void OptionsChanged() override;

    std::unique_ptr<TServicesEngine> services;
    std::unique_ptr<TServiceRatings> Ratings;
    std::unique_ptr<TRatingHelper> RatingHelper;
    bool MAINMENUBUTTON_IS_CLOSE = false;
    // Set for the silent daily download: a failure shows nothing.
    bool Hide_Download_Error = false;
    bool AutoDownload_SM = true;
    TServicesView& View() const { return *view_; }

    // The commands, as the buttons and menu items run them.
    void VurnThreadTimer_StarterTimer();
    void AdvToolBarButton_RefreshClick();
    void AdvToolBarButton_StartServiceClick();
    void AdvToolBarButton_StopServiceClick();
    void ChangeAutoStartType(int ChangeTo);
    void AdvToolBarButton_DetailsClick();
    void AdvToolBarButton_SM_Online_BM8Click();
    void AdvGlowButton_SM_DownloadDB_BM8Click();
    void AdvGlowButton_MainmenuClick();
    void ComboBox_Filter_SMChange();
    // The status panel and buttons for the selected service.
    void VirtualDrawTree_SMChange();
    // The start-type menu's items for the selected service, and the list menu's from them.
    void AdvPopupMenu_SM_ChangeStartTypePopup();
    void AdvPopupMenu_SMPopup();
    void Update_SM_ComboBoxen();

    // Controls.
    zq::ui::TPanel* Panel_Oben = nullptr;
    zq::ui::TLabel* Label_SMFilterDESC1 = nullptr;
    zq::ui::TComboBox* ComboBox_Filter_SM = nullptr;
    zq::ui::TEdit* CurvyEdit_Filter = nullptr;
    zq::ui::TImage* Image_Search = nullptr;
    zq::ui::TPanel* Panel_Liste = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_SM = nullptr;
    zq::ui::TPanel* Panel_InfoBar = nullptr;
    zq::ui::TImage* Image_InfoBar = nullptr;
    zq::ui::THTMLabel* HTMLabel_Status2 = nullptr;
    zq::ui::TPanel* Panel_Rechts = nullptr;
    zq::ui::THTMLabel* HTMLabel_Status = nullptr;
    zq::ui::TVurnButton* VurnButton_Start = nullptr;
    zq::ui::TVurnButton* VurnButton_Stop = nullptr;
    zq::ui::TVurnButton* VurnButton_ChangeStartTyp = nullptr;
    zq::ui::TVurnButton* VurnButton_Online = nullptr;
    zq::ui::TVurnButton* VurnButton_Details = nullptr;
    zq::ui::TLabel* Label_ST_Small1 = nullptr;
    zq::ui::TImage* Image_SM_Status_Total = nullptr;
    zq::ui::TImage* Image_SM_Status_Running = nullptr;
    zq::ui::TImage* Image_SM_Status_Voted = nullptr;
    zq::ui::TImage* Image_SM_Status_Unneeded = nullptr;
    zq::ui::TLabel* Label_DESC1 = nullptr;
    zq::ui::TLabel* Label_DESC2 = nullptr;
    zq::ui::TLabel* Label_DESC3 = nullptr;
    zq::ui::TLabel* Label_DESC4 = nullptr;
    zq::ui::TLabel* Label_SM_Total = nullptr;
    zq::ui::TLabel* Label_SM_Running = nullptr;
    zq::ui::TLabel* Label_SM_Voted = nullptr;
    zq::ui::TLabel* Label_SM_Unneeded = nullptr;
    zq::ui::TPanel* Panel_Unten = nullptr;
    zq::ui::TVurnButton* VurnButton_Refresh = nullptr;
    zq::ui::TVurnButton* VurnButton_DownloadDB = nullptr;
    zq::ui::TVurnButton* VurnButton_AbortDownload = nullptr;
    zq::ui::TVurnButton* VurnButton_MainMenu = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_Starter = nullptr;
    zq::ui::TPopupMenu* AdvPopupMenu_SM_ChangeStartType = nullptr;
    zq::ui::TMenuItem* MenuItem_SM_4 = nullptr;
    zq::ui::TMenuItem* MenuItem_SM_3 = nullptr;
    zq::ui::TMenuItem* MenuItem_SM_2 = nullptr;
    zq::ui::TMenuItem* MenuItem_SM_99 = nullptr;
    zq::ui::TPopupMenu* AdvPopupMenu_SM = nullptr;
    zq::ui::TMenuItem* MenuItem_SM_Details = nullptr;
    zq::ui::TMenuItem* MenuItem_SM_Start = nullptr;
    zq::ui::TMenuItem* MenuItem_SM_Stop = nullptr;
    zq::ui::TMenuItem* MenuItem_SM_Online = nullptr;
    zq::ui::TMenuItem* MenuItem_SM_Starttyp = nullptr;
    zq::ui::TMenuItem* MenuItem_SM_Starttyp_4 = nullptr;
    zq::ui::TMenuItem* MenuItem_SM_Starttyp_3 = nullptr;
    zq::ui::TMenuItem* MenuItem_SM_Starttyp_2 = nullptr;
    zq::ui::TMenuItem* MenuItem_SM_Starttyp_99 = nullptr;

    // Image lists: the start-type pictures at 32 pixels (0, 2, 3, 4, 99), menu icons at 16.
    zq::ui::TPngImageList PngImageList_16{16, 16};
    zq::ui::TPngImageList PngImageList_32starttyp{32, 32};

protected:
    void BoundsChanged() override;
    void HandleCreated() override;

private:
    void CreateControls();
    void CreateList();
    void CreateSidePanel();
    void CreateMenus();
    void FitColumns();
    void ShowInfoBar(int cell);
    void SetBusyControls(bool reading);
    void ShowError(DWORD errorCode);
    // Whether the service is still there and may be acted on with these rights; a refusal
    // is shown.
    bool MayAct(const TTreeData_Dienst& d, DWORD access);
    void AfterServiceAction(const ServiceActionResult& result, const wchar_t* warning);
    bool AskForOtherServices(const std::vector<std::wstring>& others);
    int CurrentFilter() const;

    std::unique_ptr<TServicesView> view_;
    zq::ui::TToolTips tips_;
    bool READING_SETTINGS_NOW = false;
    bool downloading_ = false;
    std::array<std::wstring, 6> filterCaptions_;
};

// The system's text for an error code ("" when it has none).
std::wstring SM_SystemErrorText(DWORD errorCode);
