// The registry cleaner's sheets: the parts of the registry it checks, and its exceptions.
#include "OptionsSheets.h"

#include "ProjectMessages.h"
#include "SprachenHilfe.h"
#include "nogui_RC.h"
#include "settings_RegistryCleaner.h"
#include "text_helpers.h"
#include "vurn_disk.h"

using namespace zq::ui;
namespace rc_set = settings::registry_cleaner;

namespace {

class TRegistryCleanerSheets : public TOptionsSheets {
    // The sheets' controls, named as designed.
    TTabSheet *TabSheet_RC1 = nullptr, *TabSheet_RC2 = nullptr;
    std::vector<TCheckBox*> RegistryCleanerBoxes;  // in the order of the table
    TCheckBox* CheckBox_RC_IgnoreNoHDDs = nullptr;
    TListView* ListView_RC_Exceptions = nullptr;
    TVurnButton* Button_RC_RemoveException = nullptr;


public:
    // RegistryCleanerBoxes gets the IgnoreNoHDDs box first and then one box per entry of
    // rc_set::Parts. Boxes() depends on exactly this order.
    explicit TRegistryCleanerSheets(TOptionsDialog& form) : TOptionsSheets(form) {
        TTabSheet& scan = Sheet(TabSheet_RC1, L"TabSheet_RC1", L"Suchen nach");
        Label(scan, L"Label_RC_Scan", L"Diese Bereiche der Registrierung prüfen:", 20, 16);
        // Placed at y 360, below the list of parts, even though it is added first.
        Check(scan, CheckBox_RC_IgnoreNoHDDs, rc_set::IgnoreNoHDDs,
              L"Einträge auf Wechseldatenträgern und Netzlaufwerken übergehen", 20, 360);
        RegistryCleanerBoxes.push_back(CheckBox_RC_IgnoreNoHDDs);
        for (std::size_t i = 0; i < std::size(rc_set::Parts); ++i) {
            TCheckBox* box = nullptr;
            // Parts are indented to 36 and step 24 down from 40; for example, part 3 sits at 40 +
            // 72 = 112.
            Check(scan, box, *rc_set::Parts[i], rc_set::PartCaptions[i], 36, 40 + 24 * int(i), 400);
            RegistryCleanerBoxes.push_back(box);
        }

        TTabSheet& exceptions = Sheet(TabSheet_RC2, L"TabSheet_RC2", L"Ausnahmen");
        Label(exceptions, L"Label_RC_Exceptions", L"Diese Schlüssel und Werte werden nie gemeldet:", 20, 16);
        ListView(exceptions, ListView_RC_Exceptions, L"ListView_RC_Exceptions", 20, 40, kOptionsListWidth, 380,
                 {{L"Art", 90}, {L"Stamm", 160}, {L"Schlüssel", 260}, {L"Wert", 100}});
        // Several rows can be selected so that one click removes them all.
        ListView_RC_Exceptions->MultiSelect = true;
        Button(exceptions, Button_RC_RemoveException, L"Button_RC_RemoveException", L"Entfernen", 20, 430, 120);
        Button_RC_RemoveException->OnClick = [this](Component*) {
            // Walks from the last row back to the first, so deleting a row does not shift the
            // indexes of the rows still to be visited.
            for (int i = ListView_RC_Exceptions->Count() - 1; i >= 0; --i)
                if (ListView_RC_Exceptions->Selected(i)) ListView_RC_Exceptions->Delete(i);
        };
    }

    void Load() override {
        TOptionsDialog& f = Form();
        for (std::size_t i = 0; i < Boxes().size(); ++i) Read(*Boxes()[i].first, *Boxes()[i].second);
        // The kind lives in the row's data: the caption is only its translated word.
        ListView_RC_Exceptions->Clear();
        // Each exception becomes a row: the caption is the translated kind word, followed by the
        // root, key and value name as sub-items.
        for (const TRC_Exception& e : RC_Exceptions_Load(f.DataFolder + L"\\rc_exceptions.txt")) {
            TListItem& item =
                ListView_RC_Exceptions->Add(e.Kind == RC_EXCEPTION_KEY ? MESSAGE_RC_KEY : MESSAGE_RC_VALUE);
            item.SubItems = {e.RootName, e.Key, e.ValueName};
            item.Data = e.Kind;
        }
        ListView_RC_Exceptions->Refresh();
    }

    void Save() override {
        TOptionsDialog& f = Form();
        for (const auto& [box, setting] : Boxes()) Store(*box, *setting, box->Name);
        std::vector<TRC_Exception> list;
        // The list of exceptions is rebuilt from the rows. Any Data other than RC_EXCEPTION_KEY is
        // saved as a value exception.
        for (int i = 0; i < ListView_RC_Exceptions->Count(); ++i) {
            const TListItem& it = ListView_RC_Exceptions->Item(i);
            // A missing sub-item is read as an empty string, so a short row still saves.
            const auto sub = [&it](std::size_t k) { return k < it.SubItems.size() ? it.SubItems[k] : std::wstring(); };
            list.push_back({it.Data == RC_EXCEPTION_KEY ? RC_EXCEPTION_KEY : RC_EXCEPTION_VALUE, sub(0), sub(1), sub(2)});
        }
        // The result of the write is handed to the dialog together with the file name.
        f.Stored(RC_Exceptions_Save(f.DataFolder + L"\\rc_exceptions.txt", list), L"rc_exceptions.txt");
    }

private:
    // Each box with its setting, in the order of RegistryCleanerBoxes.
    std::vector<std::pair<TCheckBox*, const zq::TSetting<bool>*>> Boxes() const {
        // Depends on the constructor having filled RegistryCleanerBoxes with one box more than
        // there are Parts.
        const auto& boxes = RegistryCleanerBoxes;
        std::vector<std::pair<TCheckBox*, const zq::TSetting<bool>*>> all{{boxes[0], &rc_set::IgnoreNoHDDs}};
        for (std::size_t i = 0; i < std::size(rc_set::Parts); ++i) all.emplace_back(boxes[i + 1], rc_set::Parts[i]);
        return all;
    }
};

const TOptionsSheetRegistration<TRegistryCleanerSheets> registryCleanerRegistration(
    3, L"registry cleaner", /*tab*/ 10, /*load*/ 70, /*save*/ 60);

} // namespace
