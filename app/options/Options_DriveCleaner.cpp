// The drive cleaner's sheets: file types, exceptions, options, drives and own filters. Its
// part is also reloaded alone when the drive cleaner page asks (LOAD_OPTIONS(true)).
#include "OptionsSheets.h"

#include "TreeBinding.h"
#include "nogui_DC.h"
#include "settings_DriveCleaner.h"
#include "text_helpers.h"
#include "vurn_BrowseForFolder.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>

using namespace zq::ui;
namespace dc_set = settings::drive_cleaner;

namespace {

// Shown when AddUserFilter refuses a pattern that would match every file.
constexpr wchar_t kRefusedFilter[] = L"This would delete all files. Too dangerous - will not add this filter.";

// Returns the shell's display name of a drive root without its parenthesised part, e.g. "Local
// Disk (C:)" becomes "Local Disk". When the shell gives no name, the result is empty.
std::wstring DriveDisplayName(wchar_t letter) {
    const std::wstring root = std::wstring(1, letter) + L":\\";
    // Drives without media must not ask the user to insert one.
    const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    SHFILEINFOW info{};
    std::wstring name;
    if (::SHGetFileInfoW(root.c_str(), 0, &info, sizeof(info), SHGFI_DISPLAYNAME)) name = info.szDisplayName;
    ::SetErrorMode(oldMode);
    if (auto cut = name.find(L'('); cut != std::wstring::npos) name.resize(cut);
    return Text_Trim(name);
}

// Formats a byte count as gigabytes with one decimal in the user's separators, e.g. 500107862016
// bytes gives 465.8, shown as "465,8 GB" where the comma is the decimal sign. If the locale
// formatting fails, the plain swprintf text is returned instead.
std::wstring GigabyteText(int64_t bytes) {
    wchar_t number[32];
    std::swprintf(number, 32, L"%.1f", static_cast<double>(bytes) / 1073741824.0);
    wchar_t formatted[64];
    NUMBERFMTW fmt{};
    // The buffers start as "." and "," and are overwritten by the user's separators, with room for
    // three characters and the terminator.
    wchar_t decimal[4] = L".", thousand[4] = L",";
    ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 4);
    ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousand, 4);
    fmt.NumDigits = 1;
    // Groups digits in threes, so 1234.5 reads 1,234.5 with English separators.
    fmt.Grouping = 3;
    fmt.lpDecimalSep = decimal;
    fmt.lpThousandSep = thousand;
    fmt.NegativeOrder = 1;
    if (::GetNumberFormatW(LOCALE_USER_DEFAULT, 0, number, &fmt, formatted, 64) > 0) return formatted + std::wstring(L" GB");
    return number + std::wstring(L" GB");
}

// Builds the five drive cleaner tabs and moves their content between the controls and three
// stores. These are the engine's type records, two exception text files in the data folder, and
// registry values under Key().
class TDriveCleanerSheets : public TOptionsSheets {
public:
    // Creates every control and wires its handlers. The lambdas capture the form by reference or
    // this sheet set, so both must outlive the controls.
    explicit TDriveCleanerSheets(TForm_Options& form) : TOptionsSheets(form) {
        TForm_Options& f = Form();
        const int W = kOptionsListWidth;

        TTabSheet& types = Sheet(f.TabSheet_DC1, L"TabSheet_DC1", L"Ordnerinhalte");
        Label(types, L"Label_DC_Types", L"Diese Arten überflüssiger Dateien suchen:", 20, 16);
        // The type tree is set up by hand: one column 30 pixels narrower than the list, no header,
        // rows 22 pixels high. TreeBinding then ties each row's check box to
        // TTreeData_DC_Type::Checked.
        f.VirtualDrawTree_DC_Types = &f.Make<TVirtualDrawTree>();
        f.VirtualDrawTree_DC_Types->Name = L"VirtualDrawTree_DC_Types";
        f.VirtualDrawTree_DC_Types->SetParent(&types);
        f.VirtualDrawTree_DC_Types->SetBounds(20, 40, W, 420);
        f.VirtualDrawTree_DC_Types->BorderStyle = WinControl::Border::Single;
        f.VirtualDrawTree_DC_Types->TabStop = true;
        f.VirtualDrawTree_DC_Types->DefaultNodeHeight = 22;
        f.VirtualDrawTree_DC_Types->Header.Visible = false;
        f.VirtualDrawTree_DC_Types->Header.Columns.push_back({L"", W - 30, 10, 0, true});
        TreeBinding<TTreeData_DC_Type>::Handlers typeHandlers;
        // Draws the caption 4 pixels in from the left, centred on one line. The text is cut with
        // an ellipsis when too wide, and & is shown literally.
        typeHandlers.DrawCell = [](const TVTPaintInfo& pi, const TTreeData_DC_Type& t) {
            RECT r = pi.ContentRect;
            r.left += 4;
            std::wstring caption = DC_TypeCaption(t);
            ::SetBkMode(pi.Canvas, TRANSPARENT);
            ::DrawTextW(pi.Canvas, caption.data(), static_cast<int>(caption.size()), &r,
                        DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        };
        typesBinding_ = std::make_unique<TreeBinding<TTreeData_DC_Type>>(*f.VirtualDrawTree_DC_Types,
                                                                          &TTreeData_DC_Type::Checked, typeHandlers);

        TTabSheet& exceptions = Sheet(f.TabSheet_DC2, L"TabSheet_DC2", L"Ausnahmen");
        Label(exceptions, L"Label_DC_Exceptions", L"Diese Dateien und Ordner werden nie gelöscht:", 20, 16);
        // Files and folders share this list. The image index tells them apart, 1 for a file and 0
        // for a folder, and Save splits them again by it.
        ListView(exceptions, f.ListView_DC_Ausnahmen, L"ListView_DC_Ausnahmen", 20, 40, W, 380, {{L"Pfad", W - 30}});
        f.ListView_DC_Ausnahmen->MultiSelect = true;
        Button(exceptions, f.Button_DC_AddFiles, L"Button_DC_AddFiles", L"Dateien hinzufügen", 20, 430, 160);
        Button(exceptions, f.Button_DC_AddFolder, L"Button_DC_AddFolder", L"Ordner hinzufügen", 190, 430, 160);
        Button(exceptions, f.Button_DC_DeleteExceptions, L"Button_DC_DeleteExceptions", L"Entfernen", 360, 430, 120);
        f.Button_DC_AddFiles->OnClick = [this](Component*) { AddFiles(); };
        // Adds the chosen folder with a trailing backslash, unless the list already holds it in
        // any letter case. A cancelled dialog gives an empty path and adds nothing.
        f.Button_DC_AddFolder->OnClick = [&f](Component*) {
            std::wstring folder = Folder_BrowseDialog(L"", L"", f.HandleIfCreated());
            if (folder.empty()) return;
            if (folder.back() != L'\\') folder += L'\\';
            for (int i = 0; i < f.ListView_DC_Ausnahmen->Count(); ++i)
                if (Text_Upper(f.ListView_DC_Ausnahmen->Item(i).Caption) == Text_Upper(folder)) return;
            f.ListView_DC_Ausnahmen->Add(folder, 0);
            f.ListView_DC_Ausnahmen->Refresh();
        };
        f.Button_DC_DeleteExceptions->OnClick = [&f](Component*) {
            // Runs from the last item down, so deleting one does not shift the items still to be
            // visited.
            for (int i = f.ListView_DC_Ausnahmen->Count() - 1; i >= 0; --i)
                if (f.ListView_DC_Ausnahmen->Selected(i)) f.ListView_DC_Ausnahmen->Delete(i);
        };

        TTabSheet& options = Sheet(f.TabSheet_DC3, L"TabSheet_DC3", L"Optionen");
        Check(options, f.CheckBox_Optionen_DC_IgnoreWriteProtected, dc_set::IgnoreWriteProtected,
              L"Schreibgeschützte Dateien nicht anzeigen", 20, 16);
        Check(options, f.CheckBox_Optionen_DC_MultiUser, dc_set::MultiUser, L"Die Ordner aller Benutzer durchsuchen", 20,
              40);
        Label(options, L"Label_DC_CheckInUse", L"Prüfen, ob Dateien gerade verwendet werden:", 20, 76);
        // These three radios are the check-in-use group that CheckInUse returns in this order;
        // "always" starts checked.
        Radio(options, f.RadioButton_DC_CheckInUse_Always_BM12, L"RadioButton_DC_CheckInUse_Always_BM12", L"immer",
              true, 36, 100);
        Radio(options, f.RadioButton_DC_CheckInUse_TempOnly_BM12, L"RadioButton_DC_CheckInUse_TempOnly_BM12",
              L"nur bei temporären Dateien", false, 36, 124);
        Radio(options, f.RadioButton_DC_CheckInUse_Never, L"RadioButton_DC_CheckInUse_Never", L"nie", false, 36, 148);
        Check(options, f.CheckBox_Optionen_DC_RecycleFiles, dc_set::RecycleFiles,
              L"Dateien in den Papierkorb verschieben statt sie zu löschen", 20, 184);
        Check(options, f.CheckBox_Optionen_DC_MinAge, dc_set::UseMinAge,
              L"Nur Dateien, die älter sind als so viele Stunden:", 20, 208, 360);
        // The minimum age is kept between 5 and 99999 hours.
        Spin(options, f.AdvSpinEdit_DC_MinAge, dc_set::MinAge, 5, 99999, 390, 207);

        TTabSheet& drives = Sheet(f.TabSheet_DC4, L"TabSheet_DC4", L"Laufwerke");
        Label(drives, L"Label_DC_Drives", L"Diese Laufwerke durchsuchen:", 20, 16);
        ListView(drives, f.ListView_Drives, L"ListView_Drives", 20, 40, W, 200, {{L"Laufwerk", 420}, {L"Größe", 140}});
        // Each drive's check mark is the choice that Save writes as its letter.
        f.ListView_Drives->Checkboxes = true;
        const std::pair<TCheckBox**, const wchar_t*> formats[] = {
            {&f.Checkbox_DC_Format_TMP, L"Temporäre Dateien (*.tmp, ~*.*)"},
            {&f.CheckBox_DC_Format_Backup, L"Sicherungsdateien (*.bak, *.old)"},
            {&f.CheckBox_DC_Format_Backup2, L"Weitere Sicherungsdateien (*.~*, *.sik)"},
            {&f.CheckBox_DC_Format_ThumbsDB, L"Miniaturansichten (Thumbs.db)"},
            {&f.CheckBox_DC_Format_Useless, L"Sonstige überflüssige Dateien (*.chk, *.dmp)"},
            {&f.CheckBox_DC_DontUseUndeleterDLL, L"Laufwerke ohne die Undelete-Bibliothek durchsuchen (langsamer)"},
        };
        // Ties the six boxes here to the six format settings, so the index pairing below, in Load,
        // Save and FormatBoxes, keeps one count. The first five boxes stand 24 pixels apart from y
        // 256 to 352, and the last one sits at 388.
        static_assert(std::size(formats) == std::size(dc_set::Formats));
        // The last box stands apart from the file formats.
        for (std::size_t i = 0; i < std::size(formats); ++i)
            Check(drives, *formats[i].first, *dc_set::Formats[i], formats[i].second, 20,
                  i + 1 < std::size(formats) ? 256 + 24 * int(i) : 388);

        TTabSheet& filters = Sheet(f.TabSheet_DC5, L"TabSheet_DC5", L"Eigene Filter");
        Label(filters, L"Label_DC_UserFilters", L"Eigene Dateifilter (zum Beispiel *.tmp):", 20, 16);
        // Each filter is an item whose check mark says whether it is active; Load and Save keep
        // the two states under separate registry keys.
        ListBox(filters, f.CheckListBox_DC_UserFilters, L"CheckListBox_DC_UserFilters", 20, 40, W, 340);
        TEnterEdit* filterEdit = nullptr;
        EditBox(filters, filterEdit, L"Edit_DC_UserFilter", 20, 392, 260);
        f.Edit_DC_UserFilter = filterEdit;
        Button(filters, f.Button_DC_AddUserFilter, L"Button_DC_AddUserFilter", L"Hinzufügen", 290, 390, 120);
        Button(filters, f.Button_DC_DeleteUserFilter, L"Button_DC_DeleteUserFilter", L"Entfernen", 420, 390, 120);
        // Enter adds the typed filter by clicking the add button, but only when the text is not
        // blank.
        filterEdit->OnEnter = [&f](Component*) {
            if (!Text_Trim(f.Edit_DC_UserFilter->Text()).empty()) f.Button_DC_AddUserFilter->Click();
        };
        f.Button_DC_AddUserFilter->OnClick = [this](Component*) { AddUserFilter(); };
        // Removes the selected filter by rebuilding the list from the other items with their check
        // states. With nothing selected, it does nothing.
        f.Button_DC_DeleteUserFilter->OnClick = [&f](Component*) {
            TCheckListBox& list = *f.CheckListBox_DC_UserFilters;
            int i = list.ItemIndex();
            if (i < 0) return;
            std::vector<std::pair<std::wstring, bool>> rest;
            for (int k = 0; k < list.Count(); ++k)
                if (k != i) rest.emplace_back(list.Items[std::size_t(k)], list.Checked(k));
            list.Clear();
            for (const auto& [text, checked] : rest) list.AddItem(text, checked);
        };
    }

    // The drive list is rebuilt whenever the texts change, which drops the items with their check
    // marks; only Load sets the marks from the stored letters.
    void Translated() override { FillDrives(); }

    void Load() override {
        TForm_Options& f = Form();
        // The types and their check states as the drive cleaner's engine reads them: the
        // definitions in "data\dc.ini", the check states in the sub-key "dc-types".
        typesBinding_->Clear();
        DummyDC.Places.DefinitionsFile = f.DataFolder + L"\\dc.ini";
        DummyDC.Places.TypesRoot = Root();
        DummyDC.Places.TypesKey = TypesKey();
        // Types_Load refills types_, the records the tree showed, which is why the binding was
        // cleared just before. Fill then shows the new records.
        DummyDC.Types_Load(types_);
        typesBinding_->Fill(types_);
        // Files are read first, then folders, each with the image index that Save uses to split
        // them.
        f.ListView_DC_Ausnahmen->Clear();
        for (const std::wstring& file : DC_ReadExceptionList(f.DataFolder + L"\\DC-Files2.txt"))
            f.ListView_DC_Ausnahmen->Add(file, 1);
        for (const std::wstring& folder : DC_ReadExceptionList(f.DataFolder + L"\\DC-Folders2.txt"))
            f.ListView_DC_Ausnahmen->Add(folder, 0);
        f.ListView_DC_Ausnahmen->Refresh();
        // OptionBoxes and dc_set::Options pair up by index.
        for (std::size_t i = 0; i < std::size(dc_set::Options); ++i) Read(*OptionBoxes()[i], *dc_set::Options[i]);
        Read(CheckInUse(), dc_set::CheckInUse);
        Read(*f.AdvSpinEdit_DC_MinAge, dc_set::MinAge);
        // Drives holds the checked letters as one string, e.g. "CE". An item is checked when the
        // first letter of its caption appears in it, in any case. With no stored value, every item
        // is unchecked.
        const std::optional<std::wstring> drives = dc_set::Drives.Load(Root(), Key());
        const std::wstring upper = Text_Upper(drives.value_or(L""));
        for (TListItem& item : f.ListView_Drives->Items())
            item.Checked = drives && !item.Caption.empty() &&
                           upper.find(Text_Upper(item.Caption.substr(0, 1))) != std::wstring::npos;
        f.ListView_Drives->Refresh();
        for (std::size_t i = 0; i < std::size(dc_set::Formats); ++i) Read(*FormatBoxes()[i], *dc_set::Formats[i]);
        f.CheckListBox_DC_UserFilters->Clear();
        // Checked filters are added before unchecked ones, each read from the value names under
        // its own key; empty names are skipped.
        for (bool checked : {true, false}) {
            std::vector<std::wstring> names;
            Reg_GetValueNames(Root(), FiltersKey(checked), names);
            for (const std::wstring& n : names)
                if (!n.empty()) f.CheckListBox_DC_UserFilters->AddItem(n, checked);
        }
    }

    void Save() override {
        TForm_Options& f = Form();
        // Without definitions there are no check states to replace.
        if (!types_.empty()) DummyDC.Types_SaveCheckStates(types_, Root(), TypesKey());
        // Exception items are split by image index back into files and folders. Because of the &&,
        // a failed files list leaves the folders list unwritten, and one result covers both.
        std::vector<std::wstring> files, folders;
        for (int i = 0; i < f.ListView_DC_Ausnahmen->Count(); ++i) {
            const TListItem& it = f.ListView_DC_Ausnahmen->Item(i);
            (it.ImageIndex == 1 ? files : folders).push_back(it.Caption);
        }
        // The engine's own form of the lists, so the page and the dialog read each other's.
        f.Stored(DC_WriteExceptionList(f.DataFolder + L"\\DC-Files2.txt", files) &&
                     DC_WriteExceptionList(f.DataFolder + L"\\DC-Folders2.txt", folders),
                 L"DC-Files2.txt, DC-Folders2.txt");
        for (std::size_t i = 0; i < std::size(dc_set::Options); ++i)
            Store(*OptionBoxes()[i], *dc_set::Options[i], OptionBoxes()[i]->Caption());
        // The check-in-use group is stored with the first radio's name as its label.
        Store(CheckInUse(), dc_set::CheckInUse, f.RadioButton_DC_CheckInUse_Always_BM12->Name);
        Store(*f.AdvSpinEdit_DC_MinAge, dc_set::MinAge);
        // Without drives in the list there is no choice to keep.
        if (f.ListView_Drives->Count() > 0) {
            // Letters are the first character of each checked caption, so checked C: and E: items
            // give "CE".
            std::wstring letters;
            for (const TListItem& item : f.ListView_Drives->Items())
                if (item.Checked && !item.Caption.empty()) letters += item.Caption[0];
            f.Stored(dc_set::Drives.Write(Root(), Key(), letters), dc_set::Drives.Name);
        }
        for (std::size_t i = 0; i < std::size(dc_set::Formats); ++i)
            Store(*FormatBoxes()[i], *dc_set::Formats[i], FormatBoxes()[i]->Caption());
        // The whole filters key is deleted and rewritten, so removed filters vanish. Each write
        // comes before "&& filtersStored", so every filter is still written after a failure. One
        // failure, including the delete, marks the whole list as not stored.
        bool filtersStored = Reg_DeleteKey(Root(), Key() + L"\\" + dc_set::UserFiltersKey);
        for (int i = 0; i < f.CheckListBox_DC_UserFilters->Count(); ++i)
            filtersStored = Reg_WriteString(Root(), FiltersKey(f.CheckListBox_DC_UserFilters->Checked(i)),
                                            f.CheckListBox_DC_UserFilters->Items[std::size_t(i)], L"") &&
                            filtersStored;
        f.Stored(filtersStored, f.CheckListBox_DC_UserFilters->Name);
    }

    // The reset puts back the shipped exception lists where the program folder has them.
    void Reset() override {
        // Each list is replaced byte for byte by its _default copy, and only when both files
        // exist. If reading the copy fails, the list stays as it is.
        for (const wchar_t* base : {L"DC-Files2", L"DC-Folders2"}) {
            const std::wstring file = Form().DataFolder + L"\\" + base + L".txt";
            const std::wstring defaults = Form().DataFolder + L"\\" + base + L"_default.txt";
            if (File_Exists(file) && File_Exists(defaults)) {
                std::vector<BYTE> bytes;
                if (File_ReadAllBytes(defaults, bytes)) File_WriteReplacing(file, bytes.data(), bytes.size());
            }
        }
    }

    // The engine that holds the type tree's records while the dialog edits them.
    TDriveCleaner DummyDC;

private:
    // The check states of the types live in the dc-types sub-key of this set's key.
    std::wstring TypesKey() const { return Key() + L"\\dc-types"; }
    // The type records that the engine loads and saves and the tree shows and checks.
    std::vector<TTreeData_DC_Type> types_;
    // Declared after the records it shows, so that it lets go of them first.
    std::unique_ptr<TreeBinding<TTreeData_DC_Type>> typesBinding_;

    // Order must match dc_set::Options, since Load and Save pair them by index.
    std::array<TCheckBox*, 4> OptionBoxes() const {
        TForm_Options& f = Form();
        return {f.CheckBox_Optionen_DC_IgnoreWriteProtected, f.CheckBox_Optionen_DC_MultiUser,
                f.CheckBox_Optionen_DC_RecycleFiles, f.CheckBox_Optionen_DC_MinAge};
    }
    // Order must match dc_set::Formats, since Load and Save pair them by index.
    std::array<TCheckBox*, 6> FormatBoxes() const {
        TForm_Options& f = Form();
        return {f.Checkbox_DC_Format_TMP,      f.CheckBox_DC_Format_Backup,  f.CheckBox_DC_Format_Backup2,
                f.CheckBox_DC_Format_ThumbsDB, f.CheckBox_DC_Format_Useless, f.CheckBox_DC_DontUseUndeleterDLL};
    }
    // The group in the order always, temporary only, never, which Read and Store map the
    // check-in-use setting onto.
    std::vector<TRadioButton*> CheckInUse() const {
        TForm_Options& f = Form();
        return {f.RadioButton_DC_CheckInUse_Always_BM12, f.RadioButton_DC_CheckInUse_TempOnly_BM12,
                f.RadioButton_DC_CheckInUse_Never};
    }
    // Active filters sit under the checked sub-key of the filters key, inactive ones under
    // unchecked. Each filter is a value name there, with an empty string as its value.
    std::wstring FiltersKey(bool checked) const {
        return Key() + L"\\" + dc_set::UserFiltersKey + (checked ? L"\\checked" : L"\\unchecked");
    }

    void AddFiles() {
        TForm_Options& f = Form();
        // 32768 characters leave room for many names in one multi-select answer.
        std::vector<wchar_t> buffer(32768, L'\0');
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = f.HandleIfCreated();
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = DWORD(buffer.size());
        ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING;
        if (!::GetOpenFileNameW(&ofn)) return;
        // One file comes as its full path; several as the folder followed by their names.
        std::vector<std::wstring> parts;
        // The answer is a run of zero-terminated strings ending with an empty one, e.g. "C:\Temp",
        // "a.log", "b.log". The loop splits it into parts.
        for (const wchar_t* p = buffer.data(); *p; p += std::wcslen(p) + 1) parts.emplace_back(p);
        std::vector<std::wstring> files;
        // A single part is a full path. With more, the first part is the folder and each name is
        // joined to it, so the example gives C:\Temp\a.log and C:\Temp\b.log.
        if (parts.size() == 1) files = parts;
        for (std::size_t i = 1; i < parts.size(); ++i) files.push_back(parts[0] + L"\\" + parts[i]);
        for (const std::wstring& file : files) {
            bool listed = false;
            // A file already listed in any letter case is skipped.
            for (int i = 0; i < f.ListView_DC_Ausnahmen->Count(); ++i)
                listed = listed || Text_Upper(f.ListView_DC_Ausnahmen->Item(i).Caption) == Text_Upper(file);
            if (!listed) f.ListView_DC_Ausnahmen->Add(file, 1);
        }
        f.ListView_DC_Ausnahmen->Refresh();
    }

    void AddUserFilter() {
        TForm_Options& f = Form();
        const std::wstring filter = Text_Trim(f.Edit_DC_UserFilter->Text());
        if (filter.empty()) return;
        // Patterns that would match every file are refused, with the message shown when the form
        // offers ShowInfo.
        for (const wchar_t* all : {L"*", L"?", L"?*.*", L"*.*"})
            if (filter == all) {
                if (f.ShowInfo) f.ShowInfo(kRefusedFilter);
                return;
            }
        auto& items = f.CheckListBox_DC_UserFilters->Items;
        // The duplicate check compares exact text, so *.TMP is still added when *.tmp is listed.
        if (std::find(items.begin(), items.end(), filter) != items.end()) return;
        f.CheckListBox_DC_UserFilters->AddItem(filter, true);
        // The new filter is added checked and becomes the selection.
        f.CheckListBox_DC_UserFilters->SetItemIndex(f.CheckListBox_DC_UserFilters->Count() - 1);
    }

    void FillDrives() {
        TForm_Options& f = Form();
        f.ListView_Drives->Clear();
        for (wchar_t letter : Disk_GetFixedDriveLetters()) {
            std::wstring caption = std::wstring(1, letter) + L":\\ " + DriveDisplayName(letter);
            // Trimming drops the trailing space when the drive has no display name.
            TListItem& item = f.ListView_Drives->Add(Text_Trim(caption));
            int64_t freeBytes = 0, total = 0;
            // The size column shows the drive's total size, or stays empty when the space query
            // fails.
            item.SubItems.push_back(Disk_GetDriveSpace(letter, freeBytes, total) ? GigabyteText(total)
                                                                                 : std::wstring());
        }
        f.ListView_Drives->Refresh();
    }
};

const TOptionsSheetRegistration<TDriveCleanerSheets> driveCleanerRegistration(
    2, L"drive cleaner", /*tab*/ 10, /*load*/ 20, /*save*/ 70, /*drive cleaner part*/ true);

} // namespace
