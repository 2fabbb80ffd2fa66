// The internet cleaner page: a search of the browsers' traces shortly after the page is
// shown, a summary per browser, lists of the traces that a browser, a kind and a search
// text filter, the warning about running browsers, the deletion of the checked traces,
// safe cookies chosen from the list and a text report.
#pragma once

#include "Cleaner_Zusammenfassung.h"
#include "HTMLabel.h"
#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "VurnThreadTimer.h"
#include "VurnUnicodeSTButton.h"
#include "global_Module.h"
#include "nogui_IC.h"
#include "settings_InternetCleaner.h"
#include "ui_listview.h"
#include "ui_stdctrls.h"
#include "ui_taskbar.h"
#include "view_IC.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TForm_IC : public TModuleForm {
public:
    explicit TForm_IC(TModuleHost& host);
    ~TForm_IC() override;
    std::wstring ClassName() const override { return L"TForm_IC"; }

    bool AutoStartSearch = true;
    bool READING_SETTINGS_NOW = false;
    std::unique_ptr<TInternetCleaner> IC;
    std::unique_ptr<TCleanerZusammenfassung> Zusammenfassung;
    int64_t TotalSelected_for_SystemScan = 0;
    int64_t SelectedMB_for_SystemScan = 0;

    // One search step per kind box of the options, in the order the page runs them.
    struct TSearchStep {
        const zq::TSetting<bool>* Box;
        uint8_t Browser;
        const std::wstring* KindText;  // null: the box's caption
    };
    static const std::vector<TSearchStep>& SearchSteps();
    // The steps whose boxes are checked in the stored options.
    std::vector<const TSearchStep*> CheckedSteps() const;

    // The page's browser filter entries (0 all, 1 IE, 2 Firefox, 3 Opera, 4 Chrome, 5 Safari,
    // 6 Edge) and the browser number each one shows.
    static int BrowserOfEntry(int entry);

    void Update_Zusammenfassung();
    void Update_StatusText();
    void Update_IC_Filter_ComboBoxen();
    void Refresh_Status_IC(int Offset_Selected, int64_t Offset_SelectedMB);
    bool IC_Auswahl_Contains_FilterableCookies() const;
    // Warns once per running browser whose traces are to be searched or deleted.
    void IC_WarnRunningBrowsers();

    void AdvToolBarButton_IC_SearchClick();
    void AdvToolBarButton_IC_DeleteClick();
    void AdvToolBarButton_IC_StopClick();
    void ShowRefusedDatabases();
    void AdvToolBarButton_IC_SelectAllClick();
    void AdvToolBarButton_IC_SelectNoneClick();
    void MenuItem_IC_MarkSelectedClick();
    void MenuItem_IC_UnmarkSelectedClick();
    void MenuItem_IC_MakeSafeCookiesClick();
    void AdvPopupMenu_ICPopup();
    void ComboBox_IC_Filter_BrowserChange();
    void VurnUnicodeSTButton_Navi0Click(zq::ui::Control* sender);
    void VurnButton_ZusammenfassungClick();
    void AdvGlowButton_MainmenuClick();
    void AdvGlowButton_OptionsClick();
    void AdvGlowButton_ReportClick();
    void VurnThreadTimer_AutoStartSearchTimer();

    bool SummaryShown() const { return summaryShown_; }

    // ---- controls
    zq::ui::TPanel* AdvSmoothPanel_Navi = nullptr;
    zq::ui::TImage* Image_NaviBackground = nullptr;
    zq::ui::TShape* Gradient_Navi = nullptr;
    zq::ui::TImage* Image_NaviPfeil = nullptr;
    zq::ui::TVurnUnicodeSTButton* VurnUnicodeSTButton_NaviReport = nullptr;
    std::array<zq::ui::TVurnUnicodeSTButton*, 7> VurnUnicodeSTButton_Navi{};

    zq::ui::TPanel* Panel_Oben = nullptr;
    zq::ui::TVurnButton* VurnButton_Zusammenfassung = nullptr;
    zq::ui::TVurnButton* VurnButton_SelectAll = nullptr;
    zq::ui::TVurnButton* VurnButton_SelectNone = nullptr;
    zq::ui::TLabel* Label_Filter_BM15 = nullptr;
    zq::ui::TComboBox* ComboBox_IC_Filter_Typ = nullptr;
    zq::ui::TComboBox* ComboBox_IC_Filter_Browser = nullptr;
    zq::ui::TEdit* CurvyEdit_Filter = nullptr;
    zq::ui::TImage* Image_Search = nullptr;

    zq::ui::TPanel* Panel_Status = nullptr;
    zq::ui::TImage* Image_InfoBar = nullptr;
    zq::ui::THTMLabel* HTMLabel_Status = nullptr;
    zq::ui::TLabel* Label_IC_Total_DESC = nullptr;
    zq::ui::TLabel* Label_IC_Result_Found = nullptr;
    zq::ui::TLabel* Label_IC_Selected_DESC = nullptr;
    zq::ui::TLabel* Label_IC_Result_Selected = nullptr;
    zq::ui::TLabel* Label_IC_Visible_DESC = nullptr;
    zq::ui::TLabel* Label_IC_Result_Visible = nullptr;
    zq::ui::TLabel* Label_IC_MB_DESC = nullptr;
    zq::ui::TLabel* Label_IC_Result_MB = nullptr;
    zq::ui::TProgressBar* ProgressBar_IC = nullptr;

    zq::ui::TPanel* Panel_Content = nullptr;
    zq::ui::TPanel* Panel_Filter = nullptr;     // the kind filter, shown in the list view
    zq::ui::TVirtualDrawTree* VirtualDrawTree_IC = nullptr;
    zq::ui::TScrollBox* Panel_Zusammenfassung = nullptr;

    zq::ui::TPanel* Panel_Unten = nullptr;
    zq::ui::TVurnButton* VurnButton_MainMenu = nullptr;
    zq::ui::TVurnButton* VurnButton_Options = nullptr;
    zq::ui::TVurnButton* VurnButton_Report = nullptr;
    zq::ui::TVurnButton* VurnButton_Search = nullptr;
    zq::ui::TVurnButton* VurnButton_Stop = nullptr;
    zq::ui::TVurnButton* VurnButton_Delete = nullptr;

    zq::ui::TPopupMenu* AdvPopupMenu_IC = nullptr;
    zq::ui::TMenuItem* MenuItem_IC_MarkSelected = nullptr;
    zq::ui::TMenuItem* MenuItem_IC_UnmarkSelected = nullptr;
    zq::ui::TMenuItem* MenuItem_IC_MakeSafeCookies = nullptr;

    zq::ui::TVurnThreadTimer* VurnThreadTimer_AutoStartSearch = nullptr;

    std::unique_ptr<TInternetCleanerView> View;
    // The run's progress on the taskbar button, while a search or deletion runs.
    std::unique_ptr<zq::ui::TTaskbarProgress> TaskbarProgress;

protected:
    void BoundsChanged() override;

private:
    void CreateControls();
    void CreateNavigation();
    void CreateMenu();
    void LayoutNavigation();
    void FormShow();
    void FormResize();
    void SetRunning(bool running);
    void SetStatus(const std::wstring& html, bool centred);
    void StartProgress(int max);
    void SetProgress(int position);
    void EndProgress();
    void ShowInfoBarIcon(int cell);
    bool Checked(const zq::TSetting<bool>& box) const;
    std::wstring SafeCookiesFile() const;

    bool summaryShown_ = true;
    bool searched_ = false;  // a search has ended since the page was made
    bool deletedLast_ = false;  // the last run that ended was a deletion, not a search
    bool buildingSummary_ = false;
    int chosenButton_ = -1;  // index into VurnUnicodeSTButton_Navi; -1 for the summary
};
