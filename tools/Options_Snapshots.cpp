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

// Two tabs: the drives to read and the exception folders. The constructor builds the controls and
// wires the folder buttons, Load fills them from registry values or defaults, and Save writes them
// back in the same order.
class TSnapshotSheets : public TOptionsSheets {
    // The sheets' controls, named as designed.
    TTabSheet *TabSheet_SnapShots1 = nullptr, *TabSheet_SnapShots2 = nullptr;
    TRadioButton *RadioButton_Snapshots1_1 = nullptr, *RadioButton_Snapshots1_2 = nullptr;
    TCheckListBox* CheckListBox_SnapShots1 = nullptr;
    TCheckBox* CheckBox_SnapShots_Alternate = nullptr;
    TListView* ListView_SnapShots_Ausnahmen = nullptr;
    TVurnButton *Button_SnapShots_AddFolder = nullptr, *Button_SnapShots_Remove = nullptr;


public:
    explicit TSnapshotSheets(TOptionsDialog& form) : TOptionsSheets(form) {
        TOptionsDialog& f = Form();
        TTabSheet& drives = Sheet(TabSheet_SnapShots1, L"TabSheet_SnapShots1", L"Laufwerke");
        // These two radio buttons are the group that Group() returns, and "only the system drive"
        // starts selected.
        Radio(drives, RadioButton_Snapshots1_1, L"RadioButton_Snapshots1_1", L"Nur das Systemlaufwerk", true, 20,
              16);
        Radio(drives, RadioButton_Snapshots1_2, L"RadioButton_Snapshots1_2", L"Diese Laufwerke:", false, 20, 40);
        ListBox(drives, CheckListBox_SnapShots1, L"CheckListBox_SnapShots1", 36, 66, 300, 200);
        Check(drives, CheckBox_SnapShots_Alternate, snapshots_set::Alternate,
              L"Alternative Methode zum Einlesen der Laufwerke verwenden", 20, 280);

        TTabSheet& exceptions = Sheet(TabSheet_SnapShots2, L"TabSheet_SnapShots2", L"Ausnahmen");
        Label(exceptions, L"Label_SnapShots_Exceptions", L"Diese Ordner und Ordnerenden werden nicht aufgenommen:", 20,
              16);
        ListView(exceptions, ListView_SnapShots_Ausnahmen, L"ListView_SnapShots_Ausnahmen", 20, 40,
                 kOptionsListWidth, 380, {{L"Ordner", kOptionsListWidth - 30}});
        // Lets several folders be selected so one Remove click deletes them all.
        ListView_SnapShots_Ausnahmen->MultiSelect = true;
        Button(exceptions, Button_SnapShots_AddFolder, L"Button_SnapShots_AddFolder", L"Ordner hinzufügen", 20, 430,
               160);
        Button(exceptions, Button_SnapShots_Remove, L"Button_SnapShots_Remove", L"Entfernen", 190, 430, 120);
        // f is the dialog reference taken above, and the browse dialog gets its handle if one
        // exists. A cancelled browse yields an empty string and adds nothing.
        Button_SnapShots_AddFolder->OnClick = [this, &f](Component*) {
            std::wstring folder = Folder_BrowseDialog(L"", L"", f.HandleIfCreated());
            if (folder.empty()) return;
            // A trailing backslash is added so that a picked "C:\Temp" and a stored "c:\temp\"
            // compare equal below.
            if (folder.back() != L'\\') folder += L'\\';
            for (int i = 0; i < ListView_SnapShots_Ausnahmen->Count(); ++i) {
                const TListItem& it = ListView_SnapShots_Ausnahmen->Item(i);
                // Duplicates are looked for case-insensitively, and only among items with image 0,
                // the image every added folder gets.
                if (it.ImageIndex == 0 && Text_Upper(it.Caption) == Text_Upper(folder)) return;
            }
            ListView_SnapShots_Ausnahmen->Add(folder, 0);
            ListView_SnapShots_Ausnahmen->Refresh();
        };
        // Walks from the end so a deletion does not shift the items still to be visited: with
        // items 1 and 2 of three selected, item 2 goes first and item 1 keeps its index.
        Button_SnapShots_Remove->OnClick = [this](Component*) {
            for (int i = ListView_SnapShots_Ausnahmen->Count() - 1; i >= 0; --i)
                if (ListView_SnapShots_Ausnahmen->Selected(i)) ListView_SnapShots_Ausnahmen->Delete(i);
        };
    }

    void Load() override {
        Read(Group(), snapshots_set::Drives);
        // The drive list lives in a subkey below the options key. When that subkey gives no items,
        // every fixed drive is listed and checked, as "C:\" for example.
        Reg_LoadCheckListBox(Root(), Key() + L"\\" + snapshots_set::SearchInKey, *CheckListBox_SnapShots1);
        // Without a stored choice every fixed drive is read.
        if (CheckListBox_SnapShots1->Count() == 0)
            for (wchar_t letter : Disk_GetFixedDriveLetters())
                CheckListBox_SnapShots1->AddItem(std::wstring(1, letter) + L":\\", true);
        Read(*CheckBox_SnapShots_Alternate, snapshots_set::Alternate);
        TListView& exceptions = *ListView_SnapShots_Ausnahmen;
        Reg_LoadListView(Root(), Key() + L"\\" + snapshots_set::ExceptionsKey, exceptions);
        // An empty stored list is replaced by the default exception folders, each with image 0 so
        // that the duplicate check sees them.
        if (exceptions.Count() == 0)
            for (const std::wstring& folder : snapshots_set::DefaultExceptions()) exceptions.Add(folder, 0);
        // Refresh runs once, after all items are in.
        exceptions.Refresh();
    }

    void Save() override {
        TOptionsDialog& f = Form();
        Store(Group(), snapshots_set::Drives, RadioButton_Snapshots1_2->Caption());
        // f.Stored gets each list's save result together with the control's name.
        f.Stored(Reg_SaveCheckListBox(Root(), Key() + L"\\" + snapshots_set::SearchInKey, *CheckListBox_SnapShots1),
                 CheckListBox_SnapShots1->Name);
        Store(*CheckBox_SnapShots_Alternate, snapshots_set::Alternate, CheckBox_SnapShots_Alternate->Caption());
        f.Stored(Reg_SaveListView(Root(), Key() + L"\\" + snapshots_set::ExceptionsKey, *ListView_SnapShots_Ausnahmen),
                 ListView_SnapShots_Ausnahmen->Name);
    }

private:
    // Index 0 is "only the system drive" and index 1 is "these drives"; Read and Store use this
    // order for the Drives setting.
    std::vector<TRadioButton*> Group() const {
        return {RadioButton_Snapshots1_1, RadioButton_Snapshots1_2};
    }
};

const TOptionsSheetRegistration<TSnapshotSheets> snapshotsRegistration(7, L"snapshots", /*tab*/ 10, /*load*/ 90, /*save*/ 90);

} // namespace
