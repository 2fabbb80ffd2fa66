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

constexpr wchar_t kRefusedFilter[] = L"This would delete all files. Too dangerous - will not add this filter.";

// Builds the shell's display name for a drive root and drops everything from the first opening
// parenthesis on, then trims it. A shell name "Data (D:)" gives "Data". The result is empty when
// the shell call fails.
std::wstring DriveDisplayName(wchar_t letter) {
    // The root path asked about has the form "D:\".
    const std::wstring root = std::wstring(1, letter) + L":\\";
    // Drives without media must not ask the user to insert one.
    const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    SHFILEINFOW info{};
    std::wstring name;
    // The name is taken only when SHGetFileInfoW returns nonzero. Otherwise it stays empty, and
    // the cut and trim below leave it empty.
    if (::SHGetFileInfoW(root.c_str(), 0, &info, sizeof(info), SHGFI_DISPLAYNAME)) name = info.szDisplayName;
    ::SetErrorMode(oldMode);
    // The cut is at the first '(' in the name. A label that itself holds a parenthesis is
    // therefore cut there too.
    if (auto cut = name.find(L'('); cut != std::wstring::npos) name.resize(cut);
    return Text_Trim(name);
}

// Turns a byte count into binary gigabytes with one decimal, then lets the user's locale supply
// the separators. For example, 5368709120 bytes becomes "5.0", which shows as "5,0 GB" in a locale
// whose decimal sign is a comma.
std::wstring GigabyteText(int64_t bytes) {
    wchar_t number[32];
    // Dividing by 1073741824, which is 2^30, turns bytes into gigabytes. The text is then handed
    // to GetNumberFormatW as a plain number.
    std::swprintf(number, 32, L"%.1f", static_cast<double>(bytes) / 1073741824.0);
    wchar_t formatted[64];
    NUMBERFMTW fmt{};
    // The defaults "." and "," stay in place if GetLocaleInfoW fails. The buffers are four
    // characters long, matching the limit of 4 passed to the calls below.
    wchar_t decimal[4] = L".", thousand[4] = L",";
    ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 4);
    ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousand, 4);
    // One decimal matches the number already formatted. A grouping of 3 puts a separator every
    // three digits, and NegativeOrder 1 puts a minus sign in front.
    fmt.NumDigits = 1;
    fmt.Grouping = 3;
    fmt.lpDecimalSep = decimal;
    fmt.lpThousandSep = thousand;
    fmt.NegativeOrder = 1;
    // If GetNumberFormatW returns 0, the unformatted swprintf text is used instead. Either way the
    // result ends in " GB".
    if (::GetNumberFormatW(LOCALE_USER_DEFAULT, 0, number, &fmt, formatted, 64) > 0) return formatted + std::wstring(L" GB");
    return number + std::wstring(L" GB");
}

// Builds the drive cleaner's five option sheets and moves their state between the controls, values
// under Key(), lists in the data folder and a TDriveCleaner that loads and saves the type tree.
class TDriveCleanerSheets : public TOptionsSheets {
    // The sheets' controls, named as designed.
    TTabSheet *TabSheet_DC1 = nullptr, *TabSheet_DC2 = nullptr, *TabSheet_DC3 = nullptr,
                      *TabSheet_DC4 = nullptr, *TabSheet_DC5 = nullptr;
    TVirtualDrawTree* VirtualDrawTree_DC_Types = nullptr;
    TListView* ListView_DC_Ausnahmen = nullptr;
    TVurnButton *Button_DC_AddFiles = nullptr, *Button_DC_AddFolder = nullptr,
                        *Button_DC_DeleteExceptions = nullptr;
    TCheckBox *CheckBox_Optionen_DC_IgnoreWriteProtected = nullptr, *CheckBox_Optionen_DC_MultiUser = nullptr,
                      *CheckBox_Optionen_DC_RecycleFiles = nullptr, *CheckBox_Optionen_DC_MinAge = nullptr;
    TRadioButton *RadioButton_DC_CheckInUse_Always_BM12 = nullptr,
                         *RadioButton_DC_CheckInUse_TempOnly_BM12 = nullptr,
                         *RadioButton_DC_CheckInUse_Never = nullptr;
    TSpinEdit* AdvSpinEdit_DC_MinAge = nullptr;
    TListView* ListView_Drives = nullptr;
    TCheckBox *Checkbox_DC_Format_TMP = nullptr, *CheckBox_DC_Format_Backup = nullptr,
                      *CheckBox_DC_Format_Backup2 = nullptr, *CheckBox_DC_Format_ThumbsDB = nullptr,
                      *CheckBox_DC_Format_Useless = nullptr, *CheckBox_DC_DontUseUndeleterDLL = nullptr;
    TCheckListBox* CheckListBox_DC_UserFilters = nullptr;
    TEdit* Edit_DC_UserFilter = nullptr;
    TVurnButton *Button_DC_AddUserFilter = nullptr, *Button_DC_DeleteUserFilter = nullptr;


public:
    // Only creates the controls and wires their handlers. Stored values reach the controls through
    // Load, and the drive list is filled by Translated.
    explicit TDriveCleanerSheets(TOptionsDialog& form) : TOptionsSheets(form) {
        TOptionsDialog& f = Form();
        const int W = kOptionsListWidth;

        TTabSheet& types = Sheet(TabSheet_DC1, L"TabSheet_DC1", L"Ordnerinhalte");
        Label(types, L"Label_DC_Types", L"Diese Arten überflüssiger Dateien suchen:", 20, 16);
        VirtualDrawTree_DC_Types = &f.Make<TVirtualDrawTree>();
        VirtualDrawTree_DC_Types->Name = L"VirtualDrawTree_DC_Types";
        VirtualDrawTree_DC_Types->SetParent(&types);
        VirtualDrawTree_DC_Types->SetBounds(20, 40, W, 420);
        VirtualDrawTree_DC_Types->BorderStyle = WinControl::Border::Single;
        VirtualDrawTree_DC_Types->TabStop = true;
        VirtualDrawTree_DC_Types->DefaultNodeHeight = 22;
        VirtualDrawTree_DC_Types->Header.Visible = false;
        // A single unnamed column, W - 30 wide. The header is hidden, so the column only sets the
        // width of the drawn captions.
        VirtualDrawTree_DC_Types->Header.Columns.push_back({L"", W - 30, 10, 0, true});
        // The binding draws each record through DrawCell and ties the node check boxes to
        // TTreeData_DC_Type::Checked. The records themselves arrive later, when Load calls Fill.
        TreeBinding<TTreeData_DC_Type>::Handlers typeHandlers;
        // Draws only the caption, 4 pixels in from the cell edge, on one vertically centred line,
        // cut with an ellipsis when it is too long. DT_NOPREFIX stops an '&' in a caption from
        // being drawn as an underlined accelerator.
        typeHandlers.DrawCell = [](const TVTPaintInfo& pi, const TTreeData_DC_Type& t) {
            RECT r = pi.ContentRect;
            r.left += 4;
            std::wstring caption = DC_TypeCaption(t);
            ::SetBkMode(pi.Canvas, TRANSPARENT);
            ::DrawTextW(pi.Canvas, caption.data(), static_cast<int>(caption.size()), &r,
                        DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        };
        typesBinding_ = std::make_unique<TreeBinding<TTreeData_DC_Type>>(*VirtualDrawTree_DC_Types,
                                                                          &TTreeData_DC_Type::Checked, typeHandlers);

        TTabSheet& exceptions = Sheet(TabSheet_DC2, L"TabSheet_DC2", L"Ausnahmen");
        Label(exceptions, L"Label_DC_Exceptions", L"Diese Dateien und Ordner werden nie gelöscht:", 20, 16);
        ListView(exceptions, ListView_DC_Ausnahmen, L"ListView_DC_Ausnahmen", 20, 40, W, 380, {{L"Pfad", W - 30}});
        // Multi-selection lets the remove button delete several entries at once.
        ListView_DC_Ausnahmen->MultiSelect = true;
        Button(exceptions, Button_DC_AddFiles, L"Button_DC_AddFiles", L"Dateien hinzufügen", 20, 430, 160);
        Button(exceptions, Button_DC_AddFolder, L"Button_DC_AddFolder", L"Ordner hinzufügen", 190, 430, 160);
        Button(exceptions, Button_DC_DeleteExceptions, L"Button_DC_DeleteExceptions", L"Entfernen", 360, 430, 120);
        Button_DC_AddFiles->OnClick = [this](Component*) { AddFiles(); };
        // A chosen folder gets a trailing backslash, so "C:\Temp" and "C:\Temp\" compare equal.
        // The comparison with the listed entries is case-insensitive through Text_Upper, and a
        // folder already listed is not added again. Image 0 marks a folder; Save splits the list
        // on that mark.
        Button_DC_AddFolder->OnClick = [this, &f](Component*) {
            std::wstring folder = Folder_BrowseDialog(L"", L"", f.HandleIfCreated());
            if (folder.empty()) return;
            if (folder.back() != L'\\') folder += L'\\';
            for (int i = 0; i < ListView_DC_Ausnahmen->Count(); ++i)
                if (Text_Upper(ListView_DC_Ausnahmen->Item(i).Caption) == Text_Upper(folder)) return;
            ListView_DC_Ausnahmen->Add(folder, 0);
            ListView_DC_Ausnahmen->Refresh();
        };
        Button_DC_DeleteExceptions->OnClick = [this](Component*) {
            // Walks from the last entry down, so deleting an entry does not shift the indexes
            // still to be visited.
            for (int i = ListView_DC_Ausnahmen->Count() - 1; i >= 0; --i)
                if (ListView_DC_Ausnahmen->Selected(i)) ListView_DC_Ausnahmen->Delete(i);
        };

        TTabSheet& options = Sheet(TabSheet_DC3, L"TabSheet_DC3", L"Optionen");
        Check(options, CheckBox_Optionen_DC_IgnoreWriteProtected, dc_set::IgnoreWriteProtected,
              L"Schreibgeschützte Dateien nicht anzeigen", 20, 16);
        Check(options, CheckBox_Optionen_DC_MultiUser, dc_set::MultiUser, L"Die Ordner aller Benutzer durchsuchen", 20,
              40);
        Label(options, L"Label_DC_CheckInUse", L"Prüfen, ob Dateien gerade verwendet werden:", 20, 76);
        // The three radio buttons are one choice. Load and Save handle them together through
        // CheckInUse(), in this order.
        Radio(options, RadioButton_DC_CheckInUse_Always_BM12, L"RadioButton_DC_CheckInUse_Always_BM12", L"immer",
              true, 36, 100);
        Radio(options, RadioButton_DC_CheckInUse_TempOnly_BM12, L"RadioButton_DC_CheckInUse_TempOnly_BM12",
              L"nur bei temporären Dateien", false, 36, 124);
        Radio(options, RadioButton_DC_CheckInUse_Never, L"RadioButton_DC_CheckInUse_Never", L"nie", false, 36, 148);
        Check(options, CheckBox_Optionen_DC_RecycleFiles, dc_set::RecycleFiles,
              L"Dateien in den Papierkorb verschieben statt sie zu löschen", 20, 184);
        Check(options, CheckBox_Optionen_DC_MinAge, dc_set::UseMinAge,
              L"Nur Dateien, die älter sind als so viele Stunden:", 20, 208, 360);
        // The spin edit keeps the age between 5 and 99999. It is stored under dc_set::MinAge
        // whether or not the check box above is on.
        Spin(options, AdvSpinEdit_DC_MinAge, dc_set::MinAge, 5, 99999, 390, 207);

        TTabSheet& drives = Sheet(TabSheet_DC4, L"TabSheet_DC4", L"Laufwerke");
        Label(drives, L"Label_DC_Drives", L"Diese Laufwerke durchsuchen:", 20, 16);
        // The item check boxes choose the drives. Load and Save take the first character of each
        // caption as the drive letter.
        ListView(drives, ListView_Drives, L"ListView_Drives", 20, 40, W, 200, {{L"Laufwerk", 420}, {L"Größe", 140}});
        ListView_Drives->Checkboxes = true;
        // The order must match dc_set::Formats, because the loop below pairs them by index and
        // FormatBoxes repeats the same order.
        const std::pair<TCheckBox**, const wchar_t*> formats[] = {
            {&Checkbox_DC_Format_TMP, L"Temporäre Dateien (*.tmp, ~*.*)"},
            {&CheckBox_DC_Format_Backup, L"Sicherungsdateien (*.bak, *.old)"},
            {&CheckBox_DC_Format_Backup2, L"Weitere Sicherungsdateien (*.~*, *.sik)"},
            {&CheckBox_DC_Format_ThumbsDB, L"Miniaturansichten (Thumbs.db)"},
            {&CheckBox_DC_Format_Useless, L"Sonstige überflüssige Dateien (*.chk, *.dmp)"},
            {&CheckBox_DC_DontUseUndeleterDLL, L"Laufwerke ohne die Undelete-Bibliothek durchsuchen (langsamer)"},
        };
        // Only the count is checked at compile time. In the loop, the five format boxes land at y
        // 256, 280, 304, 328 and 352, and the last box at 388.
        static_assert(std::size(formats) == std::size(dc_set::Formats));
        // The last box stands apart from the file formats.
        for (std::size_t i = 0; i < std::size(formats); ++i)
            Check(drives, *formats[i].first, *dc_set::Formats[i], formats[i].second, 20,
                  i + 1 < std::size(formats) ? 256 + 24 * int(i) : 388);

        TTabSheet& filters = Sheet(TabSheet_DC5, L"TabSheet_DC5", L"Eigene Filter");
        Label(filters, L"Label_DC_UserFilters", L"Eigene Dateifilter (zum Beispiel *.tmp):", 20, 16);
        ListBox(filters, CheckListBox_DC_UserFilters, L"CheckListBox_DC_UserFilters", 20, 40, W, 340);
        // EditBox creates a TEnterEdit. The local pointer is needed to set OnEnter, while the
        // field keeps it as a plain TEdit.
        TEnterEdit* filterEdit = nullptr;
        EditBox(filters, filterEdit, L"Edit_DC_UserFilter", 20, 392, 260);
        Edit_DC_UserFilter = filterEdit;
        Button(filters, Button_DC_AddUserFilter, L"Button_DC_AddUserFilter", L"Hinzufügen", 290, 390, 120);
        Button(filters, Button_DC_DeleteUserFilter, L"Button_DC_DeleteUserFilter", L"Entfernen", 420, 390, 120);
        // Pressing Enter acts like the add button, but only when the trimmed text is not empty.
        filterEdit->OnEnter = [this](Component*) {
            if (!Text_Trim(Edit_DC_UserFilter->Text()).empty()) Button_DC_AddUserFilter->Click();
        };
        Button_DC_AddUserFilter->OnClick = [this](Component*) { AddUserFilter(); };
        // Removes the selected filter by rebuilding the list. Every other entry is copied out with
        // its check state, the list is cleared, and the copies are added back in their old order.
        // Nothing happens when no entry is selected.
        Button_DC_DeleteUserFilter->OnClick = [this](Component*) {
            TCheckListBox& list = *CheckListBox_DC_UserFilters;
            int i = list.ItemIndex();
            if (i < 0) return;
            std::vector<std::pair<std::wstring, bool>> rest;
            for (int k = 0; k < list.Count(); ++k)
                if (k != i) rest.emplace_back(list.Items[std::size_t(k)], list.Checked(k));
            list.Clear();
            for (const auto& [text, checked] : rest) list.AddItem(text, checked);
        };
    }

    // The drive list is rebuilt each time this runs, so the captions and sizes are asked from the
    // shell afresh.
    void Translated() override { FillDrives(); }

    void Load() override {
        TOptionsDialog& f = Form();
        // The types and their check states as the drive cleaner's engine reads them: the
        // definitions in "data\dc.ini", the check states in the sub-key "dc-types".
        typesBinding_->Clear();
        // The file and registry places are set on DummyDC before Types_Load, which reads both of
        // them into types_.
        DummyDC.Places.DefinitionsFile = f.DataFolder + L"\\dc.ini";
        DummyDC.Places.TypesRoot = Root();
        DummyDC.Places.TypesKey = TypesKey();
        DummyDC.Types_Load(types_);
        typesBinding_->Fill(types_);
        // Files get image 1 and folders image 0, the marks that Save splits on.
        ListView_DC_Ausnahmen->Clear();
        for (const std::wstring& file : DC_ReadExceptionList(f.DataFolder + L"\\DC-Files2.txt"))
            ListView_DC_Ausnahmen->Add(file, 1);
        for (const std::wstring& folder : DC_ReadExceptionList(f.DataFolder + L"\\DC-Folders2.txt"))
            ListView_DC_Ausnahmen->Add(folder, 0);
        ListView_DC_Ausnahmen->Refresh();
        // OptionBoxes() and dc_set::Options are paired by index, so both must list the settings in
        // the same order.
        for (std::size_t i = 0; i < std::size(dc_set::Options); ++i) Read(*OptionBoxes()[i], *dc_set::Options[i]);
        Read(CheckInUse(), dc_set::CheckInUse);
        Read(*AdvSpinEdit_DC_MinAge, dc_set::MinAge);
        // Without a stored value, every drive is left unchecked. With one, a drive is checked when
        // its first caption character occurs anywhere in the stored letters, case-insensitively.
        // The value "ce", for example, checks C and E.
        const std::optional<std::wstring> drives = dc_set::Drives.Load(Root(), Key());
        const std::wstring upper = Text_Upper(drives.value_or(L""));
        for (TListItem& item : ListView_Drives->Items())
            item.Checked = drives && !item.Caption.empty() &&
                           upper.find(Text_Upper(item.Caption.substr(0, 1))) != std::wstring::npos;
        ListView_Drives->Refresh();
        for (std::size_t i = 0; i < std::size(dc_set::Formats); ++i) Read(*FormatBoxes()[i], *dc_set::Formats[i]);
        CheckListBox_DC_UserFilters->Clear();
        // Filters are read as the value names of two sub-keys, the checked ones first, so the
        // checked filters come before the unchecked ones. Empty names are skipped.
        for (bool checked : {true, false}) {
            std::vector<std::wstring> names;
            Reg_GetValueNames(Root(), FiltersKey(checked), names);
            for (const std::wstring& n : names)
                if (!n.empty()) CheckListBox_DC_UserFilters->AddItem(n, checked);
        }
    }

    void Save() override {
        TOptionsDialog& f = Form();
        // Without definitions there are no check states to replace.
        if (!types_.empty()) DummyDC.Types_SaveCheckStates(types_, Root(), TypesKey());
        std::vector<std::wstring> files, folders;
        for (int i = 0; i < ListView_DC_Ausnahmen->Count(); ++i) {
            // The image index decides the list: 1 goes to the files list, anything else to the
            // folders list.
            const TListItem& it = ListView_DC_Ausnahmen->Item(i);
            (it.ImageIndex == 1 ? files : folders).push_back(it.Caption);
        }
        // The engine's own form of the lists, so the page and the dialog read each other's.
        f.Stored(DC_WriteExceptionList(f.DataFolder + L"\\DC-Files2.txt", files) &&
                     DC_WriteExceptionList(f.DataFolder + L"\\DC-Folders2.txt", folders),
                 L"DC-Files2.txt, DC-Folders2.txt");
        for (std::size_t i = 0; i < std::size(dc_set::Options); ++i)
            Store(*OptionBoxes()[i], *dc_set::Options[i], OptionBoxes()[i]->Caption());
        Store(CheckInUse(), dc_set::CheckInUse, RadioButton_DC_CheckInUse_Always_BM12->Name);
        Store(*AdvSpinEdit_DC_MinAge, dc_set::MinAge);
        // Without drives in the list there is no choice to keep.
        if (ListView_Drives->Count() > 0) {
            std::wstring letters;
            for (const TListItem& item : ListView_Drives->Items())
                if (item.Checked && !item.Caption.empty()) letters += item.Caption[0];
            f.Stored(dc_set::Drives.Write(Root(), Key(), letters), dc_set::Drives.Name);
        }
        for (std::size_t i = 0; i < std::size(dc_set::Formats); ++i)
            Store(*FormatBoxes()[i], *dc_set::Formats[i], FormatBoxes()[i]->Caption());
        // The whole filters key is deleted before the entries are written back, so a filter
        // removed in the dialog does not survive. Each filter becomes an empty string value named
        // after its text, under the checked or the unchecked sub-key.
        bool filtersStored = Reg_DeleteKey(Root(), Key() + L"\\" + dc_set::UserFiltersKey);
        for (int i = 0; i < CheckListBox_DC_UserFilters->Count(); ++i)
            filtersStored = Reg_WriteString(Root(), FiltersKey(CheckListBox_DC_UserFilters->Checked(i)),
                                            CheckListBox_DC_UserFilters->Items[std::size_t(i)], L"") &&
                            filtersStored;
        f.Stored(filtersStored, CheckListBox_DC_UserFilters->Name);
    }

    // The reset puts back the shipped exception lists where the program folder has them.
    void Reset() override {
        for (const wchar_t* base : {L"DC-Files2", L"DC-Folders2"}) {
            const std::wstring file = Form().DataFolder + L"\\" + base + L".txt";
            const std::wstring defaults = Form().DataFolder + L"\\" + base + L"_default.txt";
            // A list is reset only when both the working file and its _default copy exist. The
            // default's bytes then replace the file unchanged, and nothing else on these sheets is
            // reset here.
            if (File_Exists(file) && File_Exists(defaults)) {
                std::vector<BYTE> bytes;
                if (File_ReadAllBytes(defaults, bytes)) File_WriteReplacing(file, bytes.data(), bytes.size());
            }
        }
    }

    // The engine that holds the type tree's records while the dialog edits them.
    TDriveCleaner DummyDC;

private:
    std::wstring TypesKey() const { return Key() + L"\\dc-types"; }
    // The records the type tree shows. Load refills them through DummyDC, and Save writes their
    // check states back.
    std::vector<TTreeData_DC_Type> types_;
    // Declared after the records it shows, so that it lets go of them first.
    std::unique_ptr<TreeBinding<TTreeData_DC_Type>> typesBinding_;

    // The order here must match dc_set::Options. Load and Save pair the two by index.
    std::array<TCheckBox*, 4> OptionBoxes() const {
        return {CheckBox_Optionen_DC_IgnoreWriteProtected, CheckBox_Optionen_DC_MultiUser,
                CheckBox_Optionen_DC_RecycleFiles, CheckBox_Optionen_DC_MinAge};
    }
    std::array<TCheckBox*, 6> FormatBoxes() const {
        return {Checkbox_DC_Format_TMP,      CheckBox_DC_Format_Backup,  CheckBox_DC_Format_Backup2,
                CheckBox_DC_Format_ThumbsDB, CheckBox_DC_Format_Useless, CheckBox_DC_DontUseUndeleterDLL};
    }
    std::vector<TRadioButton*> CheckInUse() const {
        return {RadioButton_DC_CheckInUse_Always_BM12, RadioButton_DC_CheckInUse_TempOnly_BM12,
                RadioButton_DC_CheckInUse_Never};
    }
    // Checked and unchecked filters live in the sibling sub-keys "checked" and "unchecked" under
    // UserFiltersKey. That is how each filter keeps its check state between Load and Save.
    std::wstring FiltersKey(bool checked) const {
        return Key() + L"\\" + dc_set::UserFiltersKey + (checked ? L"\\checked" : L"\\unchecked");
    }

    void AddFiles() {
        TOptionsDialog& f = Form();
        // The buffer receives the dialog's selection as a list of names, each ended by a null,
        // with the whole list ended by an empty name.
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
        // Walks the names up to the empty one that ends the list.
        for (const wchar_t* p = buffer.data(); *p; p += std::wcslen(p) + 1) parts.emplace_back(p);
        std::vector<std::wstring> files;
        // A single part is already the full path. With more parts, the first is the folder. For
        // example, "C:\A", "x.txt", "y.txt" becomes "C:\A\x.txt" and "C:\A\y.txt".
        if (parts.size() == 1) files = parts;
        for (std::size_t i = 1; i < parts.size(); ++i) files.push_back(parts[0] + L"\\" + parts[i]);
        for (const std::wstring& file : files) {
            // The comparison is case-insensitive. Because each added file is already in the list
            // for the next check, a file picked twice is added once.
            bool listed = false;
            for (int i = 0; i < ListView_DC_Ausnahmen->Count(); ++i)
                listed = listed || Text_Upper(ListView_DC_Ausnahmen->Item(i).Caption) == Text_Upper(file);
            if (!listed) ListView_DC_Ausnahmen->Add(file, 1);
        }
        ListView_DC_Ausnahmen->Refresh();
    }

    // Trims the edit text and ignores it when empty. It refuses the four patterns that match every
    // name and shows kRefusedFilter if ShowInfo is set. A filter already listed, compared
    // case-sensitively, is skipped; a new one is added checked and selected.
    void AddUserFilter() {
        TOptionsDialog& f = Form();
        const std::wstring filter = Text_Trim(Edit_DC_UserFilter->Text());
        if (filter.empty()) return;
        for (const wchar_t* all : {L"*", L"?", L"?*.*", L"*.*"})
            if (filter == all) {
                if (f.ShowInfo) f.ShowInfo(kRefusedFilter);
                return;
            }
        auto& items = CheckListBox_DC_UserFilters->Items;
        if (std::find(items.begin(), items.end(), filter) != items.end()) return;
        CheckListBox_DC_UserFilters->AddItem(filter, true);
        CheckListBox_DC_UserFilters->SetItemIndex(CheckListBox_DC_UserFilters->Count() - 1);
    }

    void FillDrives() {
        ListView_Drives->Clear();
        for (wchar_t letter : Disk_GetFixedDriveLetters()) {
            std::wstring caption = std::wstring(1, letter) + L":\\ " + DriveDisplayName(letter);
            TListItem& item = ListView_Drives->Add(Text_Trim(caption));
            int64_t freeBytes = 0, total = 0;
            // The size column shows the drive's total size, not its free space. The column is left
            // empty when Disk_GetDriveSpace fails.
            item.SubItems.push_back(Disk_GetDriveSpace(letter, freeBytes, total) ? GigabyteText(total)
                                                                                 : std::wstring());
        }
        ListView_Drives->Refresh();
    }
};

// A namespace-scope object, so these sheets are registered during static initialization. The final
// true marks them as the drive cleaner part that can be reloaded alone.
const TOptionsSheetRegistration<TDriveCleanerSheets> driveCleanerRegistration(
    2, L"drive cleaner", /*tab*/ 10, /*load*/ 20, /*save*/ 70, /*drive cleaner part*/ true);

} // namespace
