// The registry cleaner's sheets: the parts of the registry it checks, and its exceptions.
#include "OptionsSheets.h"

#include "ProjectMessages.h"
#include "SprachenHilfe.h"
#include "settings_RegistryCleaner.h"
#include "text_helpers.h"
#include "vurn_disk.h"

using namespace zq::ui;
namespace set = settings::registry_cleaner;

namespace {

class TRegistryCleanerSheets : public TOptionsSheets {
public:
    // Builds the scan sheet, with one check box per registry part plus IgnoreNoHDDs, and the
    // exceptions sheet, a four-column view with a remove button.
    explicit TRegistryCleanerSheets(TForm_Options& form) : TOptionsSheets(form) {
        TForm_Options& f = Form();
        TTabSheet& scan = Sheet(f.TabSheet_RC1, L"TabSheet_RC1", L"Suchen nach");
        Label(scan, L"Label_RC_Scan", L"Diese Bereiche der Registrierung prüfen:", 20, 16);
        const wchar_t* captions[] = {L"Dateiformate",   L"COM, OLE und ActiveX", L"Gemeinsam genutzte Dateien",
                                     L"Schriftarten",   L"Multimedia",           L"Hilfedateien",
                                     L"Programmpfade",  L"Windows-Verlauf",      L"Installer",
                                     L"Startmenü",      L"Windows-Firewall",     L"Sonstiges"};
        // Captions pair with Parts by index, so adding a part without a caption stops the build
        // here.
        static_assert(std::size(captions) == std::size(set::Parts));
        Check(scan, f.CheckBox_RC_IgnoreNoHDDs, set::IgnoreNoHDDs,
              L"Einträge auf Wechseldatenträgern und Netzlaufwerken übergehen", 20, 360);
        // RegistryCleanerBoxes holds IgnoreNoHDDs first, then the parts in order; Boxes() pairs
        // them by this position.
        f.RegistryCleanerBoxes.push_back(f.CheckBox_RC_IgnoreNoHDDs);
        for (std::size_t i = 0; i < std::size(set::Parts); ++i) {
            TCheckBox* box = nullptr;
            // The part boxes are indented to 36 and spaced 24 apart from 40. The twelfth sits at
            // 40+24*11=304, above the IgnoreNoHDDs box at 360.
            Check(scan, box, *set::Parts[i], captions[i], 36, 40 + 24 * int(i), 400);
            f.RegistryCleanerBoxes.push_back(box);
        }

        TTabSheet& exceptions = Sheet(f.TabSheet_RC2, L"TabSheet_RC2", L"Ausnahmen");
        Label(exceptions, L"Label_RC_Exceptions", L"Diese Schlüssel und Werte werden nie gemeldet:", 20, 16);
        ListView(exceptions, f.ListView_RC_Exceptions, L"ListView_RC_Exceptions", 20, 40, kOptionsListWidth, 380,
                 {{L"Art", 90}, {L"Stamm", 160}, {L"Schlüssel", 260}, {L"Wert", 100}});
        f.ListView_RC_Exceptions->MultiSelect = true;
        Button(exceptions, f.Button_RC_RemoveException, L"Button_RC_RemoveException", L"Entfernen", 20, 430, 120);
        f.Button_RC_RemoveException->OnClick = [&f](Component*) {
            // Deleting from the last index down keeps the indexes of items not yet visited valid.
            for (int i = f.ListView_RC_Exceptions->Count() - 1; i >= 0; --i)
                if (f.ListView_RC_Exceptions->Selected(i)) f.ListView_RC_Exceptions->Delete(i);
        };
    }

    void Load() override {
        TForm_Options& f = Form();
        // Each box reads its own setting through the pairs that Boxes() builds.
        for (std::size_t i = 0; i < Boxes().size(); ++i) Read(*Boxes()[i].first, *Boxes()[i].second);
        // Four lines per exception: kind ("1" key, "0" value), root name, key path, value name.
        f.ListView_RC_Exceptions->Clear();
        std::vector<std::wstring> lines;
        const std::wstring file = f.DataFolder + L"\\rc_exceptions.txt";
        // A missing file leaves lines empty, so the view stays empty.
        if (File_Exists(file)) Lang_ReadTextLines(file, lines);
        // The bound i+2 also accepts a last group without its value line. With 7 lines, i=4 passes
        // (6<7), and the value name comes out empty.
        for (std::size_t i = 0; i + 2 < lines.size(); i += 4) {
            // Any kind line other than "1" shows as a value.
            TListItem& item = f.ListView_RC_Exceptions->Add(lines[i] == L"1" ? MESSAGE_RC_KEY : MESSAGE_RC_VALUE);
            item.SubItems = {lines[i + 1], lines[i + 2], i + 3 < lines.size() ? lines[i + 3] : std::wstring()};
        }
        f.ListView_RC_Exceptions->Refresh();
    }

    void Save() override {
        TForm_Options& f = Form();
        for (const auto& [box, setting] : Boxes()) Store(*box, *setting, box->Name);
        std::wstring text;
        for (int i = 0; i < f.ListView_RC_Exceptions->Count(); ++i) {
            const TListItem& it = f.ListView_RC_Exceptions->Item(i);
            // The kind is rebuilt from the caption Load set, so "1" and "0" come back as they were
            // read.
            text += (it.Caption == MESSAGE_RC_KEY ? L"1" : L"0") + std::wstring(L"\r\n");
            // Every item writes exactly four lines, padding missing sub-items with empty lines, so
            // Load's groups of four stay aligned.
            for (std::size_t k = 0; k < 3; ++k) text += (k < it.SubItems.size() ? it.SubItems[k] : L"") + L"\r\n";
        }
        // Empty lines are part of the format here (an exception of a key has no value name).
        const std::string bytes = Text_ToAnsiCodePage(text);
        // The text is converted to the ANSI code page before writing, and the write result goes to
        // Stored under the file's name.
        f.Stored(File_WriteReplacing(f.DataFolder + L"\\rc_exceptions.txt", bytes.data(), bytes.size()),
                 L"rc_exceptions.txt");
    }

private:
    // Each box with its setting, in the order of RegistryCleanerBoxes.
    std::vector<std::pair<TCheckBox*, const zq::TSetting<bool>*>> Boxes() const {
        // Depends on the constructor's push order: part i sits at index i+1.
        const auto& boxes = Form().RegistryCleanerBoxes;
        std::vector<std::pair<TCheckBox*, const zq::TSetting<bool>*>> all{{boxes[0], &set::IgnoreNoHDDs}};
        for (std::size_t i = 0; i < std::size(set::Parts); ++i) all.emplace_back(boxes[i + 1], set::Parts[i]);
        return all;
    }
};

const TOptionsSheetRegistration<TRegistryCleanerSheets> registration(
    3, L"registry cleaner", /*tab*/ 10, /*load*/ 70, /*save*/ 60);

} // namespace
