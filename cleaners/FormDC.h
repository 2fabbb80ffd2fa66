// The drive cleaner page: a scan of the cleaning types and the chosen drives shortly after
// the page is shown, the found files in a list with check boxes that a category and a
// search text filter, a summary of the categories, the deletion of the checked files, a
// text report and exceptions added from the list.
#pragma once

#include "Cleaner_Page.h"
#include "nogui_DC.h"
#include "settings_DriveCleaner.h"
#include "view_DC.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TForm_DC : public TCleanerPage {
public:
    explicit TForm_DC(TModuleHost& host);
    ~TForm_DC() override;
    std::wstring ClassName() const override { return L"TForm_DC"; }

    bool SEARCH_COMPLETE = false;
    uint64_t SelectedMB_for_SystemScan = 0;    // bytes of every checked file, shown or not
    uint64_t TotalSelected_for_SystemScan = 0;  // checked files, shown or not
    uint64_t TotalFoundBytes = 0;
    std::unique_ptr<TDriveCleaner> DC;
    // The cleaning types as the options dialog's type tree holds them (translated names).
    std::vector<TTreeData_DC_Type> Types;

    // The category buttons by category index (0 all, then the types, then the manual
    // scan's two groups), as the category list numbers them.
    static constexpr int kCategoryButtons = 16;
    static int CategoryOfButton(int buttonNumber);
    static int ButtonOfCategory(int category);
    // The place of a category in the page's fixed layout of thirteen types (its summary
    // text and icon; 14 the manual scan, 15 the user's patterns; -1 none). A type takes the
    // place of its ID where the program names that ID: definitions need not hold every type
    // of the layout, nor in its order.
    int CategorySlot(int category) const;
    static int SlotOfTypeId(int id);
    // The button's icon cell for its category.
    int CategoryIcon(int category) const;
    // A type's name in the lists: the translated one for the types the program names.
    static std::wstring TypeCaption(const TTreeData_DC_Type& type);

    void Update_StatusText();
    void Update_DC_Filter_ComboBoxen();
    // The offsets are the change a check-box click is about to make (0 otherwise).
    void Refresh_Status_DC(int Offset_Selected, int64_t Offset_SelectedMB);

    // The commands, as the buttons, menu items and timers run them.
    void SearchClick() override;
    void DeleteClick() override;
    void ReportClick() override;
    void ComboBox_DC_Filter_TypChange();
    void MenuItem_DC_MarkSelectedClick();
    void MenuItem_DC_UnmarkSelectedClick();
    // Adds the selected files' names, full paths or folders as exceptions.
    enum class TExceptionKind { FileName, FullPath, Folder };
    void AddExceptions(TExceptionKind kind);
    void AdvPopupMenu_DCPopup();
    void VurnThreadTimer_Count_FundeTimer();

    // The category chosen in the list (0: all).
    int CurrentCategory() const;
    // The item count of the category list: every type, "all" and the two manual groups.
    int CategoryCount() const { return static_cast<int>(Types.size()) + 3; }

    // ---- controls
    std::array<zq::ui::TVurnUnicodeSTButton*, kCategoryButtons> VurnUnicodeSTButton_Navi{};

    zq::ui::TPanel* Panel_Top = nullptr;
    zq::ui::TComboBox* ComboBox_DC_Filter_Typ = nullptr;

    zq::ui::TLabel* Label_DC_Result_Found_Caption = nullptr;
    zq::ui::TLabel* Label_DC_Result_Found = nullptr;
    zq::ui::TLabel* Label_DC_Result_Selected_Caption = nullptr;
    zq::ui::TLabel* Label_DC_Result_Selected = nullptr;
    zq::ui::TLabel* Label_DC_Result_Visible_Caption = nullptr;
    zq::ui::TLabel* Label_DC_Result_Visible = nullptr;
    zq::ui::TLabel* Label_DC_Result_MB_Caption = nullptr;
    zq::ui::TLabel* Label_DC_Result_MB = nullptr;
    zq::ui::TProgressBar* ProgressBar_DC = nullptr;

    zq::ui::TVirtualDrawTree* VirtualDrawTree_DC = nullptr;
    zq::ui::TPanel* Panel_SummaryArea = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_Delete = nullptr;

    zq::ui::TPanel* Panel_Buttons = nullptr;

    zq::ui::TPopupMenu* AdvPopupMenu_DC = nullptr;
    zq::ui::TMenuItem* MenuItem_DC_MarkSelected = nullptr;
    zq::ui::TMenuItem* MenuItem_DC_UnmarkSelected = nullptr;
    zq::ui::TMenuItem* MenuItem_DC_AddAusnahme_FullPath = nullptr;
    zq::ui::TMenuItem* MenuItem_DC_AddAusnahme_Filename = nullptr;
    zq::ui::TMenuItem* MenuItem_DC_AddAusnahme_Ordner = nullptr;

    std::unique_ptr<TDriveCleanerView> View;

protected:
    void RefreshStatus() override { Refresh_Status_DC(0, 0); }
    void ApplyFilter(const std::wstring& text) override;
    int CategoryOfView(int button) const override { return CategoryOfButton(button); }
    int ViewIcon(int button) const override;
    void ViewChosen() override;
    void SummaryLines(const std::function<void(const TSummaryLine&)>& add) override;
    void ListMenuPopup() override { AdvPopupMenu_DCPopup(); }
    void SetRunning(bool running) override;

private:
    void CreateControls();
    void CreateNavigation();
    void CreateMenu();
    void Build_Categories();
    void LoadDefinitions();
    // The size column as wide as its widest text and its caption; the folder column takes
    // what is left.
    void FitSizeColumn();

    settings::drive_cleaner::TDriveCleanerSettings settings_;
    std::vector<std::wstring> categoryTexts_;
};
