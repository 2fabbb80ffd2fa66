// The options dialog: the settings of every module, created once at start and kept for
// the whole run, so that pages read its controls instead of the registry. Values are
// stored under the product key's "Options" by control name, lists in files of the program
// folder's "data", and the watching programs' lists in options.ini.
#pragma once

#include "nogui_GuardOptions.h"

#include "OptionsSheets.h"
#include "TolvekMouseImage3State.h"
#include "VurnButton.h"
#include "ui_component.h"
#include "ui_listview.h"
#include "ui_stdctrls.h"

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TPasswordEdit;

// The settings of the guard and the logger that live in options.ini.
using TWatchOptions = TGuardOptions;
// options.ini through the watching programs' shared options unit: read (the file's values,
// or the built-in ones without a usable file) and write (false when it was not written).
bool WatchOptions_ReadFromIni(TWatchOptions& options);
bool WatchOptions_WriteToIni(const TWatchOptions& options);

// One of the five watch lists with its edit and its add and delete buttons.
struct TWatchListEditor {
    zq::ui::TListBox* List = nullptr;
    zq::ui::TEdit* Edit = nullptr;
    zq::ui::TVurnButton* Add = nullptr;
    zq::ui::TVurnButton* Delete = nullptr;
};

class TForm_Options : public TOptionsDialog {
public:
    TForm_Options();
    ~TForm_Options() override;
    std::wstring ClassName() const override { return L"TForm_Options"; }

    // Loads the controls from storage; the drive-cleaner part always, the rest unless
    // forDcOnly.
    virtual void LOAD_OPTIONS(bool forDcOnly);
    // Writes every control back; false when a setting could not be stored (their names
    // are in SaveFailures then).
    virtual bool SAVE_OPTIONS();
    // The settings the last SAVE_OPTIONS could not store, as the user knows them.
    std::vector<std::wstring> SaveFailures;
    void Stored(bool ok, const std::wstring& setting) override;

    // Shows the dialog modally: loads, takes the start-page captions (overview, programs,
    // add-ons, store apps, snapshots, tools; empty keeps the designed one) and opens the
    // category of the hosted page's class.
    void Execute(const std::wstring& hostedPageClass, const std::array<std::wstring, 6>& startPageCaptions);
    // The category (1 to 9) chosen as its navigation button would.
    void SelectCategory(int category);
    int Category() const { return category_; }
    // The category that opens for a hosted page class.
    static int CategoryForPage(const std::wstring& pageClass);
    // The sheets of a category in tab order.
    std::vector<zq::ui::TTabSheet*> CategorySheets(int category) const;

    std::function<bool(TWatchOptions&)> ReadWatchOptions = WatchOptions_ReadFromIni;
    std::function<bool(const TWatchOptions&)> WriteWatchOptions = WatchOptions_WriteToIni;
    // Writes (true) or removes (false) the Explorer verbs; false when that failed.
    std::function<bool(bool on)> ApplyExplorerVerbs;

    int Old_BootTimeDefrag = 0;
    int Old_IOGuardIdlePercentage = 0;

    // ---- frame
    zq::ui::TImage* Image_Navi_Back = nullptr;
    std::array<zq::ui::TTolvekMouseImage3State*, 10> TolvekMouseImage3State{};  // [1..9]
    zq::ui::TTabSet* AdvOfficeTabSet1 = nullptr;
    zq::ui::TShape* Shape_Tabs = nullptr;
    zq::ui::TVurnButton* VurnButton_Ok = nullptr;
    zq::ui::TVurnButton* VurnButton_Reset = nullptr;

    // ---- general
    zq::ui::TTabSheet *TabSheet_SKIN = nullptr, *TabSheet_LANG = nullptr, *TabSheet_PASSWORD = nullptr,
                      *TabSheet_Backups = nullptr, *TabSheet_ZQ7Startpage = nullptr, *TabSheet_OTHER = nullptr;
    zq::ui::TListBox* ListBox_Skins = nullptr;
    zq::ui::TListView* ListView_Options_Language = nullptr;
    zq::ui::TLabel* Label_Translate = nullptr;
    TPasswordEdit* Edit_Pass1 = nullptr;
    TPasswordEdit* Edit_Pass2 = nullptr;
    zq::ui::TVurnButton* Button_PassSet = nullptr;
    zq::ui::TVurnButton* Button_PassDelete = nullptr;
    zq::ui::TRadioButton *RadioButton_Backups_AutoDelete_30 = nullptr, *RadioButton_Backups_AutoDelete_14 = nullptr,
                         *RadioButton_Backups_AutoDelete_7 = nullptr, *RadioButton_Backups_AutoDelete_Never = nullptr;
    zq::ui::TCheckBox* CheckBox_Backups_Ask_Before_AutoDelete = nullptr;
    zq::ui::TCheckBox* CheckBox_Backups_UseRecycleBin = nullptr;
    zq::ui::TCheckBox* CheckBox_Backups_DeleteAfterSuccessfullRestore = nullptr;
    std::array<zq::ui::TRadioButton*, 7> RadioButton_Startpage{};  // [1..6]
    zq::ui::TCheckBox* CheckBox_Contextmenu = nullptr;
    zq::ui::TVurnButton* Button_ConfigChannels = nullptr;

    // ---- guard and logging
    zq::ui::TTabSheet *TabSheet_Guard1 = nullptr, *TabSheet_Guard2 = nullptr, *TabSheet_Guard3_ZQ7 = nullptr,
                      *TabSheet_Guard4 = nullptr, *TabSheet_ZQ5_RemoveThisFileNamesFromLogFiles = nullptr;
    TWatchListEditor SetupFileNames, IgnoreThisSetupFileNames, Guard_Ressources, Guard_ParentNames,
        RemoveThisFileNamesFromLogFiles;
    zq::ui::TCheckBox *CheckBox_Guard_Ressources_Description = nullptr,
                      *CheckBox_Guard_Ressources_ProductName = nullptr, *CheckBox_Guard_Ressources_Comments = nullptr,
                      *CheckBox_Guard_CheckParent = nullptr;

    // ---- community
    zq::ui::TTabSheet* TabSheet_Community = nullptr;
    zq::ui::TCheckBox *CheckBox_Community_AutoDownloadDB = nullptr, *CheckBox_AutoDownload_Apps = nullptr,
                      *CheckBox_AutoDownload_ToolBars = nullptr, *CheckBox_AutoDownload_SM_ZQ7 = nullptr,
                      *CheckBox_AutoDownload_ST_ZQ7 = nullptr, *CheckBox_Community_AutoUpload = nullptr;
    // Proxy of the rating downloads; the password is stored protected, never as text.
    zq::ui::TCheckBox *CheckBox_UseProxy = nullptr, *CheckBox_ProxyAuth = nullptr;
    zq::ui::TEdit *Edit_Host = nullptr, *Edit_Port = nullptr, *Edit_Username = nullptr;
    TPasswordEdit* Edit_Passwort = nullptr;

    // Images of the list views (flags of the languages).
    zq::ui::TPngImageList ImageList_Languages{16, 16};

protected:
    DWORD WindowStyle() const override;

private:
    // The registered areas' sheets in this dialog, with the places their set asked for.
    struct TBuiltSheets {
        int Category = 0;
        int LoadOrder = 0;
        int SaveOrder = 0;
        bool DriveCleanerPart = false;
        std::unique_ptr<TOptionsSheets> Sheets;
    };
    void BuildControls();
    void BuildNavigation();
    void OkClick();
    void ResetClick();
    // The built sets in the order of the given field.
    std::vector<TBuiltSheets*> InOrder(int TBuiltSheets::*order);
    int category_ = 0;
    std::vector<TBuiltSheets> sheetSets_;
    zq::ui::Bitmap32 naviBack_;
};

// The app's own sheets (general, guard and logging, community) are built into this dialog
// and keep their controls in its members.
inline TForm_Options& Options_Dialog(TOptionsDialog& dialog) { return static_cast<TForm_Options&>(dialog); }

// The dialog of this run, for the pages (null before start-up created it).
TForm_Options* Options();
void Options_Set(TForm_Options* form);
