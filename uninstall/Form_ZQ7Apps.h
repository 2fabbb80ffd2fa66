// The apps page: the store apps of the user with tile, logo, publisher, install date, size
// and rating; search, check marks, uninstall through the uninstall run, rating, web search,
// the app's folder, and the reinstall of Windows' default apps. The engine (TApps) reads and
// removes; the view draws its records; everything of the product goes through the host.
#pragma once

#include "HTMLabel.h"
#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "VurnThreadTimer.h"
#include "global_Module.h"
#include "page_ListFrame.h"
#include "nogui_Rating.h"
#include "nogui_apps.h"
#include "ui_bitmap32.h"
#include "ui_stdctrls.h"
#include "view_apps.h"

#include <functional>
#include <memory>
#include <string>

// The web search for an app's display name (percent-encoded).
std::wstring Apps_SearchUrl(const std::wstring& displayName);

class TForm_ZQ7Apps : public TModuleForm {
public:
    explicit TForm_ZQ7Apps(TModuleHost& host);
    ~TForm_ZQ7Apps() override;
    std::wstring ClassName() const override { return L"TForm_ZQ7Apps"; }

    void Refresh_Apps();
    void Apply_Filter();
    // A closing window stops a running rating download.
    void AbortDownload() override;
    void StopWorkBeforeClose() override { AbortDownload(); }

    std::unique_ptr<TApps> Apps;
    std::unique_ptr<TAppsView> AppsView;

    // Whether the system is Windows 8 or later (the reinstall needs it); tests set it.
    bool IsWin8OrLater = false;
    // The program's first argument ("-SAVE": no rating download).
    std::wstring FirstArgument;
    // True while the automatic daily download runs: its failure is not shown.
    bool FLAG_Hide_Download_Error = false;
    std::unique_ptr<TRatingHelper> RatingHelper;

    // The handlers the controls call.
    void VirtualDrawTree_AppsChange();
    void AdvPopupMenu_AppsPopup();
    void MenuItem_OnlineClick();
    void MenuItem_SearchOnlineClick();
    void MenuItem_ShowFolderClick();
    void VurnButton_UninstallClick();
    void MenuItem_Reinstall_DefaultAppsClick();
    void MenuItem_Community_DownloadClick();
    // The first tick after the page is shown: the list, then the daily rating download
    // when the options ask for it.
    void VurnThreadTimer_StarterTimer();

    // Controls.
    zq::ui::TPanel* Panel_Top = nullptr;
    zq::ui::TLabel* Label_Total = nullptr;
    zq::ui::TEdit* CurvyEdit_Filter = nullptr;
    zq::ui::TImage* Image_Search = nullptr;
    zq::ui::TPanel* Panel_List = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_Apps = nullptr;
    zq::ui::TPanel* Panel_NothingFound = nullptr;
    zq::ui::TImage* Image_NothingFound = nullptr;
    zq::ui::THTMLabel* HTMLabel_NothingFound = nullptr;
    zq::ui::TPanel* Panel_Unten = nullptr;
    zq::ui::THTMLabel* HTMLabel_MarkedForUninstall = nullptr;
    zq::ui::TVurnButton* VurnButton_MoreFunctions = nullptr;
    zq::ui::TVurnButton* VurnButton_Uninstall = nullptr;
    zq::ui::TPanel* Panel_DownloadDB = nullptr;
    zq::ui::TLabel* Label_DownloadDB = nullptr;
    zq::ui::TVurnButton* VurnButton_AbortDownload = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_Starter = nullptr;
    zq::ui::TPngImageList PngImageList_16{16, 16};
    zq::ui::TPopupMenu* AdvPopupMenu_Apps = nullptr;
    zq::ui::TMenuItem* MenuItem_Uninstall = nullptr;
    zq::ui::TMenuItem* MenuItem_Online = nullptr;
    zq::ui::TMenuItem* MenuItem_SearchOnline = nullptr;
    zq::ui::TMenuItem* MenuItem_Community_Download = nullptr;
    zq::ui::TMenuItem* MenuItem_ShowFolder = nullptr;
    zq::ui::TMenuItem* MenuItem_Refresh = nullptr;
    zq::ui::TMenuItem* MenuItem_Reinstall_DefaultApps = nullptr;
    zq::ui::TMenuItem* MenuItem_RepairCaches = nullptr;
    zq::ui::TMenuItem* MenuItem_Debug_ShowShell = nullptr;

protected:
    void BoundsChanged() override;

private:
    void CreateControls();
    void CreateMenu();
    void LayoutControls();
    // The parts of the page the list frame builds and places.
    TListFrame Frame();
    size_t CheckedCount() const;

    bool downloading_ = false;
    // The window in front while the store scripts run (the run's dialog, the reinstall
    // notice): the owner of their elevation prompt.
    HWND scriptOwner_ = nullptr;
    zq::ui::TPngImageList stars_{16, 16};
    zq::ui::Bitmap32 defaultAppImage_;
};
