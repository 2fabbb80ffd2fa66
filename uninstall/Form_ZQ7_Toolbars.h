// The add-ons page: the browser add-ons of Internet Explorer, Chrome and Firefox with
// their browser, version, description, company and rating; the sub-entries of its
// navigation entry filter them by browser or bad rating. Removal goes through the
// uninstall run, ratings through the rating helper; everything of the product through
// the host.
#pragma once

#include "HTMLabel.h"
#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "VurnThreadTimer.h"
#include "global_Module.h"
#include "nogui_Rating.h"
#include "nogui_Toolbars.h"
#include "settings_Uninstall.h"
#include "ui_bitmap32.h"
#include "ui_stdctrls.h"
#include "view_Toolbars.h"

#include <memory>
#include <string>
#include <vector>

// The file whose properties the page shows for an add-on's path: quotes and blanks off,
// variables expanded, a command line cut after its ".EXE", ".DLL" or ".OCX", a bare name
// looked up in the Windows and System folders (a RUNDLL line: the library it names).
// Upper case, as the path is taken; empty when nothing is left.
std::wstring ToolBars_PropertiesFile(const std::wstring& fullPath, const std::wstring& windowsFolder,
                                     const std::wstring& systemFolder);

class TForm_ZQ7Toolbars : public TModuleForm {
public:
    explicit TForm_ZQ7Toolbars(TModuleHost& host);
    ~TForm_ZQ7Toolbars() override;
    std::wstring ClassName() const override { return L"TForm_ZQ7Toolbars"; }

    void AbortDownload() override;
    void StopWorkBeforeClose() override { AbortDownload(); }
    void BreadNavi_SubEntryChosen(int subEntry) override;

    void Refresh_Toolbars();
    void Apply_Filter();

    std::unique_ptr<TToolBars> ToolBars;
    std::unique_ptr<TToolBarsView> ToolBarsView;
    std::unique_ptr<TRatingHelper> RatingHelper;

    zq::ui::TPanel* Panel_Top = nullptr;
    zq::ui::TLabel* Label_Total = nullptr;
    zq::ui::TEdit* CurvyEdit_Filter = nullptr;
    zq::ui::TPanel* Panel_List = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_ToolBars = nullptr;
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

    zq::ui::TPopupMenu* AdvPopupMenu_Toolbars = nullptr;
    zq::ui::TMenuItem* MenuItem_Uninstall = nullptr;
    zq::ui::TMenuItem* MenuItem_SearchOnline = nullptr;
    zq::ui::TMenuItem* MenuItem_Online = nullptr;
    zq::ui::TMenuItem* MenuItem_Community_Download = nullptr;
    zq::ui::TMenuItem* MenuItem_ShowProperties = nullptr;
    zq::ui::TMenuItem* MenuItem_ShowFolder = nullptr;
    zq::ui::TMenuItem* MenuItem_Refresh = nullptr;

    zq::ui::TPngImageList PngImageList_16{16, 16};
    zq::ui::TPngImageList PngImageList32{32, 32};

    // The counts of the last filter: after the sub-entry, and shown.
    int CountInSubFilter() const { return inSubFilter_; }
    int CountVisible() const { return visible_; }

    // The menu's enabled states for the selection (also run when it pops up).
    void AdvPopupMenu_ToolbarsPopup();
    void VurnButton_UninstallClick();
    void MenuItem_OnlineClick();
    void MenuItem_SearchOnlineClick();
    void MenuItem_ShowFolderClick();
    void MenuItem_ShowPropertiesClick();
    void MenuItem_Community_DownloadClick();
    void VirtualDrawTree_ToolBarsChange();

private:
    void CreateControls();
    void CreateMenu();
    void FitColumns();
    void StarterTimer();
    std::vector<TTreeData_ToolBar*> Selected() const;

    bool FLAG_Hide_Download_Error = false;
    bool AutoDownload = settings::community::AutoDownloadToolBars.Default;
    bool networkBusy_ = false;
    int inSubFilter_ = 0;
    int visible_ = 0;

protected:
    void BoundsChanged() override;
};
