// The programs page's sheet: which system components the list shows, what counts as
// recent and as large.
#include "OptionsSheets.h"

#include "settings_Uninstall.h"

using namespace zq::ui;
namespace uninstall_set = settings::uninstall;

namespace {

// Builds the programs tab and moves its four uninstall settings between the controls and
// settings::uninstall. The constructor hands each control pointer to Sheet, Check and Spin, and
// Load and Save then dereference those pointers, so every control they touch must be created here
// first.
class TProgramsSheets : public TOptionsSheets {
    // The sheets' controls, named as designed.
    TTabSheet* TabSheet_ZQ7Software = nullptr;
    TCheckBox *CheckBox_ZQ7Software_ShowSysCompOther = nullptr, *CheckBox_ZQ7Software_ShowSysCompMS = nullptr;
    TSpinEdit *AdvSpinEdit_ZQ7Software_LatestDays = nullptr, *AdvSpinEdit_ZQ7Software_MinSize = nullptr;

public:
    explicit TProgramsSheets(TOptionsDialog& form) : TOptionsSheets(form) {
        TTabSheet& s = Sheet(TabSheet_ZQ7Software, L"TabSheet_ZQ7Software", L"Programme");
        Check(s, CheckBox_ZQ7Software_ShowSysCompOther, uninstall_set::ShowSysCompOther,
              L"Systemkomponenten anderer Hersteller anzeigen", 20, 16);
        Check(s, CheckBox_ZQ7Software_ShowSysCompMS, uninstall_set::ShowSysCompMS, L"Systemkomponenten von Microsoft anzeigen",
              20, 40);
        Label(s, L"Label_ZQ7Software_LatestDays", L"Als kürzlich installiert gelten (Tage):", 20, 80, 360);
        // The two numbers after the setting appear to bound the spin edit: 7 to 999 days here, and
        // 10 to 999999 MB for the size below.
        Spin(s, AdvSpinEdit_ZQ7Software_LatestDays, uninstall_set::LatestDays, 7, 999, 390, 76);
        Label(s, L"Label_ZQ7Software_MinSize", L"Als groß gelten Programme ab (MB):", 20, 112, 360);
        Spin(s, AdvSpinEdit_ZQ7Software_MinSize, uninstall_set::MinSize, 10, 999999, 390, 108);
    }

    // Load and Save cover the same four settings as the constructor, so a setting added to one of
    // the three must be added to the other two.
    void Load() override {
        Read(*CheckBox_ZQ7Software_ShowSysCompOther, uninstall_set::ShowSysCompOther);
        Read(*CheckBox_ZQ7Software_ShowSysCompMS, uninstall_set::ShowSysCompMS);
        Read(*AdvSpinEdit_ZQ7Software_LatestDays, uninstall_set::LatestDays);
        Read(*AdvSpinEdit_ZQ7Software_MinSize, uninstall_set::MinSize);
    }

    void Save() override {
        // The checkboxes pass their caption along to Store, but the spin edits do not.
        Store(*CheckBox_ZQ7Software_ShowSysCompOther, uninstall_set::ShowSysCompOther,
              CheckBox_ZQ7Software_ShowSysCompOther->Caption());
        Store(*CheckBox_ZQ7Software_ShowSysCompMS, uninstall_set::ShowSysCompMS, CheckBox_ZQ7Software_ShowSysCompMS->Caption());
        Store(*AdvSpinEdit_ZQ7Software_LatestDays, uninstall_set::LatestDays);
        Store(*AdvSpinEdit_ZQ7Software_MinSize, uninstall_set::MinSize);
    }
};

// The programs values are read first and stored right after the general ones.
const TOptionsSheetRegistration<TProgramsSheets> programsRegistration(9, L"programs", /*tab*/ 10, /*load*/ 10, /*save*/ 20);

} // namespace
