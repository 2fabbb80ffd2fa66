// The programs page: installed programs and updates with their filters, search, checks
// and commands (uninstall, logs, entry deletion, uninstall command, report, search,
// rating and the rating database's download). The inventory owns the records and its view
// shows them; the work behind the commands is done by the engines (folder sizes, command
// change, log files, report), each pointed at its places.
#pragma once

#include "HTMLabel.h"
#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "VurnThreadTimer.h"
#include "global_Module.h"
#include "page_ListFrame.h"
#include "nogui_FolderSizes.h"
#include "nogui_Rating.h"
#include "nogui_UninstallLogFiles.h"
#include "nogui_UninstallManager_ZQ5.h"
#include "nogui_UninstallReport.h"
#include "settings_Uninstall.h"
#include "ui_bitmap32.h"
#include "ui_imagelist.h"
#include "view_UninstallManager.h"
#include "ui_stdctrls.h"
#include "win_handles.h"

#include <commctrl.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the page takes from the options dialog (settings_Uninstall.h); a missing value
// gives the dialog's default.
struct TUninstallPageSettings {
    bool ShowSysCompOther = settings::uninstall::ShowSysCompOther.Default;
    bool ShowSysCompMS = settings::uninstall::ShowSysCompMS.Default;
    int LatestDays = settings::uninstall::LatestDays.Default;
    int MinSizeMB = settings::uninstall::MinSize.Default;
    bool AutoDownloadDB = settings::community::AutoDownloadDB.Default;
    bool HideRegExportMessage = settings::uninstall::HideRegExportMessage.Default;

    static TUninstallPageSettings Read(HKEY root, const std::wstring& optionsKey);
};

// The three check items of the "Ausblenden" menu.
struct TUninstallMenuFilter {
    bool Framework = false;
    bool Redistributable = false;
    bool Microsoft = false;
};

// The sub-entries of the programs entry.
enum TUninstallSubFilter { subAll = 1, subRecent = 2, subLogged = 3, subBig = 4, subBadRating = 5, subUpdates = 6 };

// Whether a row belongs to the chosen sub-filter (0 counts as "Alle") with the menu filters.
bool Uninstall_PassesCategory(const TTreeData_Uninstall& d, int subFilter, const TUninstallMenuFilter& menu,
                              const TUninstallPageSettings& settings, TDateTime now);
// Display name or publisher contains the search text, without regard to case.
bool Uninstall_MatchesSearch(const TTreeData_Uninstall& d, const std::wstring& search);
// The web search for a display name.
std::wstring Uninstall_SearchUrl(const std::wstring& displayName);

class TForm_ZQ7_Uninstall : public TModuleForm {
public:
    explicit TForm_ZQ7_Uninstall(TModuleHost& host);
    ~TForm_ZQ7_Uninstall() override;
    std::wstring ClassName() const override { return L"TForm_ZQ7_Uninstall"; }

    void StopWorkBeforeClose() override;
    void AbortDownload() override;
    void OptionsChanged() override;
    void BreadNavi_SubEntryChosen(int subEntry) override;
    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
    // The folder sizes arrive from a thread after the list is read.
    bool Settled() const override { return TModuleForm::Settled() && !SizeThreadRunning(); }

    void Apply_Filter();
    void Refresh();
    void SelectionChanged();

    std::unique_ptr<TUninstallManager> UNINSTALL;
    // Shows UNINSTALL's lists in the two trees and draws their rows.
    std::unique_ptr<TUninstallManagerView> UninstallView;
    std::unique_ptr<TRatingHelper> RatingHelper;
    bool FLAG_Hide_Download_Error = false;
    TUninstallPageSettings Settings;

    // Where the page writes besides the inventory, made from the host's places when the
    // page is made. The folder sizes and changed commands go to the inventory's size cache
    // and backup folder.
    std::wstring ReportFile;  // the temp folder's "report.html"
    UninstallLogFilesPlaces LogFilePlaces;

    // Controls.
    zq::ui::TPanel* Panel_Top = nullptr;
    zq::ui::TLabel* Label_Total = nullptr;
    zq::ui::TEdit* CurvyEdit_Filter = nullptr;
    zq::ui::TImage* Image_Search = nullptr;
    zq::ui::TPanel* Panel_List = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_UNINSTALL_ZQ7 = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_Updates = nullptr;
    zq::ui::TPanel* Panel_NothingFound = nullptr;
    zq::ui::TImage* Image_NothingFound = nullptr;
    zq::ui::THTMLabel* HTMLabel_NothingFound = nullptr;
    zq::ui::TPanel* Panel_Bottom = nullptr;
    zq::ui::THTMLabel* HTMLabel_MarkedForUninstall = nullptr;
    zq::ui::TVurnButton* VurnButton_Uninstall = nullptr;
    zq::ui::TVurnButton* VurnButton_Protocoll = nullptr;
    zq::ui::TVurnButton* VurnButton_MoreFunctions = nullptr;
    zq::ui::TVurnButton* VurnButton_Filter = nullptr;
    zq::ui::TPanel* Panel_DownloadDB = nullptr;
    zq::ui::TLabel* Label_DownloadDB = nullptr;
    zq::ui::TVurnButton* VurnButton_AbortDownload = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_Starter = nullptr;

    zq::ui::TPopupMenu* AdvDropDownMenu_ZQ5_Protokoll = nullptr;
    zq::ui::TMenuItem* MenuItem_ShowDetails = nullptr;
    zq::ui::TMenuItem* MenuItem_ExportFiles = nullptr;
    zq::ui::TMenuItem* MenuItem_ExportRegistry = nullptr;
    zq::ui::TMenuItem* MenuItem_DeleteProtokoll = nullptr;

    zq::ui::TPopupMenu* AdvPopupMenu_More = nullptr;
    zq::ui::TMenuItem* MenuItem_DeleteEntry = nullptr;
    zq::ui::TMenuItem* MenuItem_CommandLine = nullptr;
    zq::ui::TMenuItem* MenuItem_SearchOnline = nullptr;
    zq::ui::TMenuItem* MenuItem_RateOnline = nullptr;
    zq::ui::TMenuItem* MenuItem_Community_Download = nullptr;
    zq::ui::TMenuItem* MenuItem_Community_Upload = nullptr;
    zq::ui::TMenuItem* MenuItem_UnCheckAll = nullptr;
    zq::ui::TMenuItem* MenuItem_Options = nullptr;
    zq::ui::TMenuItem* MenuItem_Refresh = nullptr;
    zq::ui::TMenuItem* MenuItem_Report = nullptr;
    zq::ui::TMenuItem* MenuItem_ImportZQ4 = nullptr;
    zq::ui::TMenuItem* MenuItem_ShowFolder = nullptr;
    std::array<zq::ui::TMenuItem*, 4> MenuItem_Protocoll{};  // MenuItem_Protocoll1..4

    zq::ui::TPopupMenu* AdvPopupMenu_Filter = nullptr;
    zq::ui::TMenuItem* MenuItem_Filter_Framework = nullptr;
    zq::ui::TMenuItem* MenuItem_Filter_Redistributable = nullptr;
    zq::ui::TMenuItem* MenuItem_Filter_MS = nullptr;

    zq::ui::TPngImageList PngImageList_16{16, 16};

    // The tree shown now (updates under "Updates", else programs) and its list.
    zq::ui::TVirtualDrawTree& VisibleTree() const;
    UninstallNodeList& VisibleList() const;
    // Selected records of the visible tree, in row order.
    std::vector<UninstallNode*> SelectedNodes() const;
    // The menus' enabled states for the current selection (also run when they pop up).
    void Update_LogMenu();
    void Update_MoreMenu();
    // Whether the size thread is running now.
    bool SizeThreadRunning() const { return sizeThread_ && !sizeThread_->Finished(); }

    // The commands, as their menu items and buttons run them.
    void UninstallClick();
    void ShowLogClick();
    void ExportFilesClick();
    void ExportRegistryClick();
    void DeleteLogClick();
    void DeleteEntryClick();
    void EditCommandClick();
    void SearchOnlineClick();
    void ReportClick();
    void UnCheckAllClick();
    void ShowLogsFolderClick();
    void ImportOldLogsClick();
    void RateOnlineClick();
    void DownloadRatingsClick();
    // Whether "Online bewerten" applies to the selection now.
    bool CanRateSelected() const;

protected:
    void BoundsChanged() override;

private:
    void CreateControls();
    void CreateMenus();
    void CreateImages();
    void LayoutControls();
    // The parts of the page the list frame builds and places.
    TListFrame Frame();
    void PopupBelow(zq::ui::TVurnButton& button, zq::ui::TPopupMenu& menu);
    void StarterTick();
    void StartSizeThread();
    void StopSizeThread();
    void TakeSizes();
    const UninstallNode* SingleSelected() const;

    int subFilter_ = subAll;
    bool networkBusy_ = false;  // a vote or download waits for the server
    zq::ui::TPngImageList stars_{16, 16};
    zq::ui::TPngImageList status_{16, 16};
    zq::unique_himagelist starList_;
    zq::unique_himagelist statusList_;
    zq::unique_hicon defaultIcon_;
    std::unique_ptr<TCalcDirSizeThread> sizeThread_;
};

// The window message by which the size thread tells the page that sizes are waiting.
inline constexpr UINT WM_ZQ_FOLDERSIZES = WM_APP + 0x2106;
