// The snapshots' sheets: the drives a snapshot reads, and the folders it leaves out.
#include "OptionsSheets.h"

#include "SaveControlsToRegistry.h"
#include "settings_Snapshots.h"
#include "text_helpers.h"
#include "vurn_BrowseForFolder.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

using namespace zq::ui;
namespace snapshots_set = settings::snapshots;

namespace {

class TSnapshotSheets : public TOptionsSheets {
public:
    // Builds the drives sheet (two radios, a check list and the alternate-method box) and the
    // exceptions sheet (a one-column folder view with add and remove buttons).
    explicit TSnapshotSheets(TForm_Options& form) : TOptionsSheets(form) {
        TForm_Options& f = Form();
        TTabSheet& drives = Sheet(f.TabSheet_SnapShots1, L"TabSheet_SnapShots1", L"Laufwerke");
        Radio(drives, f.RadioButton_Snapshots1_1, L"RadioButton_Snapshots1_1", L"Nur das Systemlaufwerk", true, 20,
              16);
        Radio(drives, f.RadioButton_Snapshots1_2, L"RadioButton_Snapshots1_2", L"Diese Laufwerke:", false, 20, 40);
        ListBox(drives, f.CheckListBox_SnapShots1, L"CheckListBox_SnapShots1", 36, 66, 300, 200);
        Check(drives, f.CheckBox_SnapShots_Alternate, snapshots_set::Alternate,
              L"Alternative Methode zum Einlesen der Laufwerke verwenden", 20, 280);

        TTabSheet& exceptions = Sheet(f.TabSheet_SnapShots2, L"TabSheet_SnapShots2", L"Ausnahmen");
        Label(exceptions, L"Label_SnapShots_Exceptions", L"Diese Ordner und Ordnerenden werden nicht aufgenommen:", 20,
              16);
        ListView(exceptions, f.ListView_SnapShots_Ausnahmen, L"ListView_SnapShots_Ausnahmen", 20, 40,
                 kOptionsListWidth, 380, {{L"Ordner", kOptionsListWidth - 30}});
        f.ListView_SnapShots_Ausnahmen->MultiSelect = true;
        Button(exceptions, f.Button_SnapShots_AddFolder, L"Button_SnapShots_AddFolder", L"Ordner hinzufügen", 20, 430,
               160);
        Button(exceptions, f.Button_SnapShots_Remove, L"Button_SnapShots_Remove", L"Entfernen", 190, 430, 120);
        f.Button_SnapShots_AddFolder->OnClick = [&f](Component*) {
            // An empty result counts as no choice and adds nothing.
            std::wstring folder = Folder_BrowseDialog(L"", L"", f.HandleIfCreated());
            if (folder.empty()) return;
            // A trailing backslash is appended, so "D:\Temp" and "D:\Temp\" end up as the same
            // entry.
            if (folder.back() != L'\\') folder += L'\\';
            for (int i = 0; i < f.ListView_SnapShots_Ausnahmen->Count(); ++i) {
                const TListItem& it = f.ListView_SnapShots_Ausnahmen->Item(i);
                // Matching is case-insensitive through Text_Upper and only checks items with image
                // 0. An existing "d:\temp\" blocks adding "D:\Temp\".
                if (it.ImageIndex == 0 && Text_Upper(it.Caption) == Text_Upper(folder)) return;
            }
            f.ListView_SnapShots_Ausnahmen->Add(folder, 0);
            f.ListView_SnapShots_Ausnahmen->Refresh();
        };
        f.Button_SnapShots_Remove->OnClick = [&f](Component*) {
            // Deleting from the last index down keeps the indexes of items not yet visited valid.
            for (int i = f.ListView_SnapShots_Ausnahmen->Count() - 1; i >= 0; --i)
                if (f.ListView_SnapShots_Ausnahmen->Selected(i)) f.ListView_SnapShots_Ausnahmen->Delete(i);
        };
    }

    void Load() override {
        TForm_Options& f = Form();
        // The two radios are read as one group against the Drives setting; Group() fixes their
        // order.
        Read(Group(), snapshots_set::Drives);
        // The drive check list is loaded from a subkey below Key().
        Reg_LoadCheckListBox(Root(), Key() + L"\\" + snapshots_set::SearchInKey, *f.CheckListBox_SnapShots1);
        // Without a stored choice every fixed drive is read.
        if (f.CheckListBox_SnapShots1->Count() == 0)
            for (wchar_t letter : Disk_GetFixedDriveLetters())
                f.CheckListBox_SnapShots1->AddItem(std::wstring(1, letter) + L":\\", true);
        Read(*f.CheckBox_SnapShots_Alternate, snapshots_set::Alternate);
        TListView& exceptions = *f.ListView_SnapShots_Ausnahmen;
        // The exceptions come from their own subkey. When nothing was stored, or an empty list
        // was, the defaults fill the view.
        Reg_LoadListView(Root(), Key() + L"\\" + snapshots_set::ExceptionsKey, exceptions);
        if (exceptions.Count() == 0)
            for (const std::wstring& folder : snapshots_set::DefaultExceptions()) exceptions.Add(folder, 0);
        exceptions.Refresh();
    }

    void Save() override {
        TForm_Options& f = Form();
        // The group is stored with the second radio's caption as its third argument.
        Store(Group(), snapshots_set::Drives, f.RadioButton_Snapshots1_2->Caption());
        // Each registry save reports its result to Stored under the control's name.
        f.Stored(Reg_SaveCheckListBox(Root(), Key() + L"\\" + snapshots_set::SearchInKey, *f.CheckListBox_SnapShots1),
                 f.CheckListBox_SnapShots1->Name);
        Store(*f.CheckBox_SnapShots_Alternate, snapshots_set::Alternate, f.CheckBox_SnapShots_Alternate->Caption());
        f.Stored(Reg_SaveListView(Root(), Key() + L"\\" + snapshots_set::ExceptionsKey, *f.ListView_SnapShots_Ausnahmen),
                 f.ListView_SnapShots_Ausnahmen->Name);
    }

private:
    // The order is first radio, then second; Load and Save both use this same order.
    std::vector<TRadioButton*> Group() const {
        return {Form().RadioButton_Snapshots1_1, Form().RadioButton_Snapshots1_2};
    }
};

const TOptionsSheetRegistration<TSnapshotSheets> snapshotsRegistration(7, L"snapshots", /*tab*/ 10, /*load*/ 90, /*save*/ 90);

} // namespace
