// The file associations page's sheet: its five extension filters.
#include "OptionsSheets.h"

#include "settings_FileAssociations.h"

using namespace zq::ui;
namespace fa_set = settings::file_associations;

namespace {

class TFileAssociationSheets : public TOptionsSheets {
    // The sheets' controls, named as designed.
    TTabSheet* TabSheet_FA1 = nullptr;
    // Slot 0 stays null and no loop reaches it; slots 1 to 5 pair with fa_set::Filters at index i
    // - 1, so Edit_FA_Filter[1] holds Filters[0].
    std::array<TEdit*, 6> Edit_FA_Filter{};  // [1..5]

public:
    explicit TFileAssociationSheets(TOptionsDialog& form) : TOptionsSheets(form) {
        TTabSheet& s = Sheet(TabSheet_FA1, L"TabSheet_FA1", L"Filter");
        const wchar_t* captions[] = {L"Bilder:", L"Videos:", L"Musik:", L"Dokumente:", L"Eigener Filter:"};
        for (int i = 1; i <= 5; ++i) {
            const std::wstring labelName = L"Label_FA_Filter" + std::to_wstring(i);
            const zq::TSetting<std::wstring>& setting = *fa_set::Filters[std::size_t(i - 1)];
            // Rows are 56 pixels apart and each label sits 20 above its box: for i = 3 the label
            // is at y 132 and the edit box at y 152.
            Label(s, labelName.c_str(), captions[i - 1], 20, 20 + (i - 1) * 56, 300);
            EditBox(s, Edit_FA_Filter[std::size_t(i)], setting.Name, 20, 40 + (i - 1) * 56, kOptionsListWidth);
            // Each box starts with its setting's default; Load later runs Read on the same box and
            // setting.
            Edit_FA_Filter[std::size_t(i)]->SetText(setting.Default);
        }
    }

    void Load() override {
        for (std::size_t i = 1; i <= 5; ++i) Read(*Edit_FA_Filter[i], *fa_set::Filters[i - 1]);
    }

    void Save() override {
        for (std::size_t i = 1; i <= 5; ++i) Store(*Edit_FA_Filter[i], *fa_set::Filters[i - 1]);
    }
};

const TOptionsSheetRegistration<TFileAssociationSheets> fileAssociationsRegistration(
    5, L"file associations", /*tab*/ 10, /*load*/ 50, /*save*/ 40);

} // namespace
