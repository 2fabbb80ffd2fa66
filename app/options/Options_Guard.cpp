// The guard's sheets and the logger's: the watch lists and flags of options.ini, which
// the watching programs read. The logger's list has its sheet among the programs
// category's; both sets' lists are read and written together, as one file.
#include "OptionsSheets.h"

#include "FormOptions.h"

#include "text_helpers.h"

#include <algorithm>
#include <optional>

using namespace zq::ui;

namespace {

// Sheets with watch lists: each list with its edit and its add and delete buttons.
class TWatchSheets : public TOptionsSheets {
public:
    using TOptionsSheets::TOptionsSheets;
    // Lays out one list editor: the list at the given top and height, then the edit 12 pixels and
    // the buttons 10 pixels below the list's bottom. With top 40 and height 340, for example, the
    // edit sits at 392. The suffix appears only in the two button names.
    void WatchList(TTabSheet& s, TWatchListEditor& e, const std::wstring& listName, const std::wstring& editName,
                   const std::wstring& suffix, int top, int height) {
        ListBox(s, e.List, listName.c_str(), 20, top, kOptionsListWidth, height);
        EditBox(s, e.Edit, editName.c_str(), 20, top + height + 12, 260);
        Button(s, e.Add, (L"Button_Add_" + suffix).c_str(), L"Hinzufügen", 290, top + height + 10, 120);
        Button(s, e.Delete, (L"Button_Delete_" + suffix).c_str(), L"Entfernen", 420, top + height + 10, 120);
        Connect(e);
    }

private:
    // The lambdas hold e by reference, so the editor object has to outlive its controls' events.
    static void Connect(TWatchListEditor& e) {
        // Both buttons start disabled: Add waits for non-blank text, and Delete waits for a
        // selected item.
        e.Add->SetEnabled(false);
        e.Delete->SetEnabled(false);
        e.List->OnChange = [&e](Component*) {
            int i = e.List->ItemIndex();
            e.Delete->SetEnabled(i >= 0);
            // Selecting an item copies it into the edit, so it can be edited and added again next
            // to the old one.
            if (i >= 0) e.Edit->SetText(e.List->Items[std::size_t(i)]);
        };
        // Add is enabled only while the text still holds something after Text_Trim.
        e.Edit->OnChange = [&e](Component*) { e.Add->SetEnabled(!Text_Trim(e.Edit->Text()).empty()); };
        e.Add->OnClick = [&e](Component*) {
            const std::wstring text = Text_Trim(e.Edit->Text());
            if (text.empty()) return;
            // Duplicates are skipped by an exact, case-sensitive match on the trimmed text. The
            // edit keeps its text after an add, so Add stays enabled.
            if (std::find(e.List->Items.begin(), e.List->Items.end(), text) == e.List->Items.end())
                e.List->AddItem(text);
        };
        e.Delete->OnClick = [&e](Component*) {
            int i = e.List->ItemIndex();
            if (i >= 0) {
                // The items are copied, the selected one is erased and the whole list is set again
                // through SetItems.
                std::vector<std::wstring> items = e.List->Items;
                items.erase(items.begin() + i);
                e.List->SetItems(items);
            }
            // The edit and both buttons are reset even when nothing was selected, so the editor
            // returns to its starting state.
            e.Edit->SetText(L"");
            e.Add->SetEnabled(false);
            e.Delete->SetEnabled(false);
        };
    }
};

class TGuardSheets : public TWatchSheets {
public:
    // Builds four sheets, each with a list through WatchList. The resources list starts at 120
    // with height 260 to make room for its three check boxes, and the parents list starts at 44
    // with height 336. Every edit therefore lands at 392: 40+340+12, 120+260+12 and 44+336+12.
    explicit TGuardSheets(TOptionsDialog& form) : TWatchSheets(form) {
        TForm_Options& f = Options_Dialog(Form());
        TTabSheet& names = Sheet(f.TabSheet_Guard1, L"TabSheet_Guard1", L"Setup-Dateinamen");
        Label(names, L"Label_Guard1", L"Programme mit diesen Dateinamen gelten als Setup (* und ? erlaubt):", 20, 16);
        WatchList(names, f.SetupFileNames, L"ListBox_SetupFileNames", L"Edit_SetupFileNames", L"SetupFileNames", 40,
                  340);

        TTabSheet& ignore = Sheet(f.TabSheet_Guard2, L"TabSheet_Guard2", L"Ausnahmen");
        Label(ignore, L"Label_Guard2", L"Programme mit diesen Dateinamen gelten nie als Setup:", 20, 16);
        WatchList(ignore, f.IgnoreThisSetupFileNames, L"ListBox_IgnoreThisSetupFileNames",
                  L"Edit_IgnoreThisSetupFileNames", L"IgnoreThisSetupFileNames", 40, 340);

        TTabSheet& resources = Sheet(f.TabSheet_Guard3_ZQ7, L"TabSheet_Guard3_ZQ7", L"Versionsinformationen");
        Check(resources, f.CheckBox_Guard_Ressources_Description, L"CheckBox_Guard_Ressources_Description",
              L"Dateibeschreibung durchsuchen", true, 20, 16);
        Check(resources, f.CheckBox_Guard_Ressources_ProductName, L"CheckBox_Guard_Ressources_ProductName",
              L"Produktnamen durchsuchen", true, 20, 40);
        Check(resources, f.CheckBox_Guard_Ressources_Comments, L"CheckBox_Guard_Ressources_Comments",
              L"Kommentare durchsuchen", true, 20, 64);
        Label(resources, L"Label_Guard3", L"Nach diesen Wörtern suchen:", 20, 96);
        WatchList(resources, f.Guard_Ressources, L"ListBox_Guard_Ressources", L"Edit_Guard_Ressources",
                  L"Guard_Ressources", 120, 260);

        TTabSheet& parents = Sheet(f.TabSheet_Guard4, L"TabSheet_Guard4", L"Sicherheit");
        Check(parents, f.CheckBox_Guard_CheckParent, L"CheckBox_Guard_CheckParent",
              L"Nur Setups beachten, die von diesen Programmen gestartet wurden:", true, 20, 16);
        WatchList(parents, f.Guard_ParentNames, L"ListBox_Guard_ParentNames", L"Edit_Guard_ParentNames",
                  L"Guard_ParentNames", 44, 336);
    }

    // The logger's list (the logging set's sheet) travels in the same file.
    void Load() override {
        TForm_Options& f = Options_Dialog(Form());
        TWatchOptions watch;
        // Without a reader, or when the read fails, the controls keep what they showed and shown_
        // keeps its earlier value.
        if (!f.ReadWatchOptions || !f.ReadWatchOptions(watch)) return;
        // The values are kept exactly as read, so Save can tell whether the user changed anything.
        shown_ = watch;
        f.SetupFileNames.List->SetItems(watch.SetupFileNames);
        f.IgnoreThisSetupFileNames.List->SetItems(watch.IgnoreThisSetupFileNames);
        f.Guard_Ressources.List->SetItems(watch.Ressources);
        f.Guard_ParentNames.List->SetItems(watch.ParentNames);
        // This list exists only when TLoggingSheets has built its sheet.
        if (f.RemoveThisFileNamesFromLogFiles.List)
            f.RemoveThisFileNamesFromLogFiles.List->SetItems(watch.RemoveThisFileNamesFromLogFiles);
        f.CheckBox_Guard_CheckParent->SetChecked(watch.Flag_Guard_CheckParent);
        f.CheckBox_Guard_Ressources_Description->SetChecked(watch.Flag_Guard_Ressources_Description);
        f.CheckBox_Guard_Ressources_ProductName->SetChecked(watch.Flag_Guard_Ressources_ProductName);
        f.CheckBox_Guard_Ressources_Comments->SetChecked(watch.Flag_Guard_Ressources_Comments);
    }

    void Save() override {
        TForm_Options& f = Options_Dialog(Form());
        TWatchOptions watch;
        watch.SetupFileNames = f.SetupFileNames.List->Items;
        watch.IgnoreThisSetupFileNames = f.IgnoreThisSetupFileNames.List->Items;
        watch.Ressources = f.Guard_Ressources.List->Items;
        watch.ParentNames = f.Guard_ParentNames.List->Items;
        if (f.RemoveThisFileNamesFromLogFiles.List)
            watch.RemoveThisFileNamesFromLogFiles = f.RemoveThisFileNamesFromLogFiles.List->Items;
        watch.Flag_Guard_CheckParent = f.CheckBox_Guard_CheckParent->Checked();
        watch.Flag_Guard_Ressources_Description = f.CheckBox_Guard_Ressources_Description->Checked();
        watch.Flag_Guard_Ressources_ProductName = f.CheckBox_Guard_Ressources_ProductName->Checked();
        watch.Flag_Guard_Ressources_Comments = f.CheckBox_Guard_Ressources_Comments->Checked();
        // A file that could not be read shows values it does not hold: they replace it only
        // when the user changed them (every save of the dialog writes, also a page's).
        if (shown_ && shown_->FileNotReadable) {
            // The flag is copied into watch so it cannot be the difference in the comparison
            // below. For example, opening with an unreadable file and saving without edits returns
            // here, writes nothing and calls no Stored.
            watch.FileNotReadable = true;
            if (watch == *shown_) return;
        }
        // A missing writer counts as a failed write; Stored gets the result either way.
        const bool written = f.WriteWatchOptions && f.WriteWatchOptions(watch);
        // After a successful write the file holds what was shown, so later saves no longer take
        // the unchanged-values return.
        if (written && shown_) shown_->FileNotReadable = false;
        f.Stored(written, L"options.ini");
    }

private:
    // Stays empty until a load succeeds; while empty, Save always writes.
    std::optional<TWatchOptions> shown_;  // as the file gave them at the last load
};

// Builds only the sheet and its list, with no Load or Save of its own: TGuardSheets reads and
// writes this list together with the watch options.
class TLoggingSheets : public TWatchSheets {
public:
    explicit TLoggingSheets(TOptionsDialog& form) : TWatchSheets(form) {
        TForm_Options& f = Options_Dialog(Form());
        TTabSheet& s = Sheet(f.TabSheet_ZQ5_RemoveThisFileNamesFromLogFiles,
                             L"TabSheet_ZQ5_RemoveThisFileNamesFromLogFiles", L"Nicht protokollieren");
        Label(s, L"Label_DontLog", L"Was diese Programme während einer Installation tun, wird nicht protokolliert:",
              20, 16);
        WatchList(s, f.RemoveThisFileNamesFromLogFiles, L"ListBox_RemoveThisFileNamesFromLogFiles", L"Edit_DontLog",
                  L"DontLog", 40, 340);
    }
};

// A load and save value of 100 is the highest among the registrations in these files.
const TOptionsSheetRegistration<TGuardSheets> guard(8, L"guard", /*tab*/ 10, /*load*/ 100, /*save*/ 100);
// Registered with load and save values of 0. Its list is still filled and saved by the guard's
// Load and Save.
const TOptionsSheetRegistration<TLoggingSheets> logging(9, L"logging", /*tab*/ 20, /*load*/ 0, /*save*/ 0);

} // namespace
