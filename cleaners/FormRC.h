// The registry cleaner page: a search of the chosen parts of the registry shortly after the
// page is shown, the findings as a summary per category and as lists with check boxes that a
// category and a search text filter, the deletion of the checked findings after a registry
// backup, exceptions added from the list, a finding opened in the registry editor and a
// text report.
#pragma once

#include "Cleaner_Page.h"
#include "nogui_RC.h"
#include "settings_RegistryCleaner.h"
#include "view_RC.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class TForm_RC : public TCleanerPage {
public:
    explicit TForm_RC(TModuleHost& host);
    ~TForm_RC() override;
    std::wstring ClassName() const override { return L"TForm_RC"; }

    bool ANY_SEARCH_DONE = false;
    std::unique_ptr<TRegistryCleaner> RC;

    // Where the page keeps its files (from the host's places).
    std::wstring ExceptionsFile;   // <program folder>\data\rc_exceptions.txt
    std::wstring ReportFile;       // <program folder>\RC_export.txt
    std::wstring BackupsFolder;
    // The logged-on user's hive prefix.
    std::wstring UserHivePrefix;

    // The view buttons by category (0: all).
    static constexpr int kCategoryButtons = RC_CATEGORY_COUNT + 1;
    // The button's icon cell for its category.
    static int CategoryIcon(int category);
    // The category's name as the options dialog's check box shows it.
    static std::wstring CategoryCaption(int category);
    // Which categories the options choose.
    std::array<bool, RC_CATEGORY_COUNT + 1> EnabledCategories() const;

    void Update_RC_Filter_ComboBoxen();
    // The offset is the change a check-box click is about to make (0 otherwise).
    void Refresh_Status_RC(int Offset_Selected);

    // The commands, as the buttons, menu items and timers run them.
    void SearchClick() override;
    void DeleteClick() override;
    void ReportClick() override;
    void ComboBox_RC_FilterChange();
    void VirtualDrawTree_RCChange();
    void MenuItem_RC_MarkSelectedClick();
    void MenuItem_RC_UnmarkSelectedClick();
    void MenuItem_RC_AddToExceptionsClick();
    void MenuItem_RC_OpenInRegEditClick();
    void AdvPopupMenu_RCPopup();
    void VurnThreadTimer_Count_FundeTimer();

    int CurrentCategory() const;

    // ---- controls
    std::array<zq::ui::TVurnUnicodeSTButton*, kCategoryButtons> VurnUnicodeSTButton_Navi{};

    zq::ui::TPanel* Panel_Oben = nullptr;
    zq::ui::TComboBox* ComboBox_RC_Filter = nullptr;

    zq::ui::TLabel* Label_RC_Total_DESC = nullptr;
    zq::ui::TLabel* Label_RC_Result_Found = nullptr;
    zq::ui::TLabel* Label_RC_Selected_DESC = nullptr;
    zq::ui::TLabel* Label_RC_Result_Selected = nullptr;
    zq::ui::TLabel* Label_RC_Visible_DESC = nullptr;
    zq::ui::TLabel* Label_RC_Result_Visible = nullptr;
    zq::ui::TProgressBar* ProgressBar_RC = nullptr;

    zq::ui::TVirtualDrawTree* VirtualDrawTree_RC = nullptr;
    zq::ui::TPanel* Panel_SummaryArea = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_Delete = nullptr;

    zq::ui::TPanel* Panel_Unten = nullptr;

    zq::ui::TPopupMenu* AdvPopupMenu_RC = nullptr;
    zq::ui::TMenuItem* MenuItem_RC_MarkSelected = nullptr;
    zq::ui::TMenuItem* MenuItem_RC_UnmarkSelected = nullptr;
    zq::ui::TMenuItem* MenuItem_RC_AddToExceptions = nullptr;
    zq::ui::TMenuItem* MenuItem_RC_OpenInRegEdit = nullptr;

    std::unique_ptr<TRegistryCleanerView> View;

protected:
    void RefreshStatus() override { Refresh_Status_RC(0); }
    void ApplyFilter(const std::wstring& text) override;
    int ViewIcon(int button) const override { return CategoryIcon(button); }
    void ViewChosen() override;
    void SummaryLines(const std::function<void(const TSummaryLine&)>& add) override;
    void ListClicked() override { VirtualDrawTree_RCChange(); }
    void ListMenuPopup() override { AdvPopupMenu_RCPopup(); }
    void SetRunning(bool running) override;

private:
    void CreateControls();
    void CreateNavigation();
    void CreateMenu();
};
