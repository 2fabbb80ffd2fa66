// The internet cleaner page: a search of the browsers' traces shortly after the page is
// shown, a summary per browser, lists of the traces that a browser, a kind and a search
// text filter, the warning about running browsers, the deletion of the checked traces,
// safe cookies chosen from the list and a text report.
#pragma once

#include "Cleaner_Page.h"
#include "nogui_IC.h"
#include "settings_InternetCleaner.h"
#include "view_IC.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TForm_IC : public TCleanerPage {
public:
    explicit TForm_IC(TModuleHost& host);
    ~TForm_IC() override;
    std::wstring ClassName() const override { return L"TForm_IC"; }

    std::unique_ptr<TInternetCleaner> IC;
    int64_t TotalSelected_for_SystemScan = 0;
    int64_t SelectedMB_for_SystemScan = 0;

    // Hands the engine what the stored options ask the search and the deletion to do.
    void ReadEngineOptions();

    // The page's browser filter entries (0 all, 1 IE, 2 Firefox, 3 Opera, 4 Chrome, 5 Safari,
    // 6 Edge) and the browser number each one shows.
    static int BrowserOfEntry(int entry);

    void Update_StatusText();
    void Update_IC_Filter_ComboBoxen();
    void Refresh_Status_IC(int Offset_Selected, int64_t Offset_SelectedMB);
    bool IC_Auswahl_Contains_FilterableCookies() const;
    // Warns once per running browser whose traces are to be searched or deleted.
    void IC_WarnRunningBrowsers();

    void SearchClick() override;
    void DeleteClick() override;
    void StopClick() override;
    void ShowRefusedDatabases();
    void MenuItem_IC_MarkSelectedClick();
    void MenuItem_IC_UnmarkSelectedClick();
    void MenuItem_IC_MakeSafeCookiesClick();
    void AdvPopupMenu_ICPopup();
    void ComboBox_IC_Filter_BrowserChange();
    void ReportClick() override;


    // ---- controls
    std::array<zq::ui::TVurnUnicodeSTButton*, 7> VurnUnicodeSTButton_Navi{};

    zq::ui::TPanel* Panel_Oben = nullptr;
    zq::ui::TLabel* Label_Filter_BM15 = nullptr;
    zq::ui::TComboBox* ComboBox_IC_Filter_Typ = nullptr;
    zq::ui::TComboBox* ComboBox_IC_Filter_Browser = nullptr;

    zq::ui::TLabel* Label_IC_Total_DESC = nullptr;
    zq::ui::TLabel* Label_IC_Result_Found = nullptr;
    zq::ui::TLabel* Label_IC_Selected_DESC = nullptr;
    zq::ui::TLabel* Label_IC_Result_Selected = nullptr;
    zq::ui::TLabel* Label_IC_Visible_DESC = nullptr;
    zq::ui::TLabel* Label_IC_Result_Visible = nullptr;
    zq::ui::TLabel* Label_IC_MB_DESC = nullptr;
    zq::ui::TLabel* Label_IC_Result_MB = nullptr;
    zq::ui::TProgressBar* ProgressBar_IC = nullptr;

    zq::ui::TPanel* Panel_Filter = nullptr;     // the kind filter, shown in the list view
    zq::ui::TVirtualDrawTree* VirtualDrawTree_IC = nullptr;

    zq::ui::TPanel* Panel_Unten = nullptr;

    zq::ui::TPopupMenu* AdvPopupMenu_IC = nullptr;
    zq::ui::TMenuItem* MenuItem_IC_MarkSelected = nullptr;
    zq::ui::TMenuItem* MenuItem_IC_UnmarkSelected = nullptr;
    zq::ui::TMenuItem* MenuItem_IC_MakeSafeCookies = nullptr;

    std::unique_ptr<TInternetCleanerView> View;

protected:
    void RefreshStatus() override { Refresh_Status_IC(0, 0); }
    void ApplyFilter(const std::wstring& search) override;
    // The list starts at its top when the rows shown changed; the kind list counts what the
    // browser chosen holds.
    void FilterApplied() override;
    int ViewIcon(int button) const override;
    void ViewChosen() override;
    void SummaryLines(const std::function<void(const TSummaryLine&)>& add) override;
    void ListMenuPopup() override { AdvPopupMenu_ICPopup(); }

private:
    void CreateControls();
    void CreateNavigation();
    void CreateMenu();
    bool Checked(const zq::TSetting<bool>& box) const;
    std::wstring SafeCookiesFile() const;

    bool searched_ = false;  // a search has ended since the page was made
    bool deletedLast_ = false;  // the last run that ended was a deletion, not a search
    bool shownChanged_ = false;  // the last filter showed or hid a row
};
