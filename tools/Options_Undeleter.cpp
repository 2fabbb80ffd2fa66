// The undeleter page's sheet: what its list leaves out.
#include "OptionsSheets.h"

#include "settings_Undeleter.h"

using namespace zq::ui;
namespace undeleter_set = settings::undeleter;

namespace {

// One tab of check boxes, each tied to the undeleter flag at the same index. Boxes() keeps that
// pairing for the constructor, Load and Save.
class TUndeleterSheets : public TOptionsSheets {
    // The sheets' controls, named as designed.
    TTabSheet* TabSheet_Undeleter1 = nullptr;
    TCheckBox *CheckBox_Undeleter_DontShowZeroBytes = nullptr, *CheckBox_Undeleter_DontShowLost = nullptr,
                      *CheckBox_Undeleter_DontShowIcon = nullptr,
                      *CheckBox_Undeleter_IgnoreFolderStructures = nullptr;


public:
    explicit TUndeleterSheets(TOptionsDialog& form) : TOptionsSheets(form) {
        TTabSheet& s = Sheet(TabSheet_Undeleter1, L"TabSheet_Undeleter1", L"Anzeige");
        const wchar_t* captions[] = {L"Leere Dateien (0 Byte) nicht anzeigen", L"Dateien ohne Ordner nicht anzeigen",
                                     L"Keine Dateisymbole anzeigen (schneller)", L"Ordnerstrukturen nicht anzeigen"};
        // If a caption is added or removed without a matching flag, the build stops here.
        static_assert(std::size(captions) == std::size(undeleter_set::Flags));
        for (std::size_t i = 0; i < std::size(undeleter_set::Flags); ++i)
            Check(s, *Boxes()[i], *undeleter_set::Flags[i], captions[i], 20, 16 + 24 * int(i));
    }

    void Load() override {
        // Boxes() yields the members' addresses, which is why two dereferences are needed to reach
        // each created box.
        for (std::size_t i = 0; i < std::size(undeleter_set::Flags); ++i) Read(**Boxes()[i], *undeleter_set::Flags[i]);
    }

    void Save() override {
        for (std::size_t i = 0; i < std::size(undeleter_set::Flags); ++i)
            Store(**Boxes()[i], *undeleter_set::Flags[i], (*Boxes()[i])->Caption());
    }

private:
    // Built anew on each call from the members' addresses; its order must match
    // undeleter_set::Flags and the captions.
    std::array<TCheckBox**, 4> Boxes() {
        return {&CheckBox_Undeleter_DontShowZeroBytes, &CheckBox_Undeleter_DontShowLost,
                &CheckBox_Undeleter_DontShowIcon, &CheckBox_Undeleter_IgnoreFolderStructures};
    }
};

const TOptionsSheetRegistration<TUndeleterSheets> undeleterRegistration(6, L"undeleter", /*tab*/ 10, /*load*/ 40, /*save*/ 30);

} // namespace
