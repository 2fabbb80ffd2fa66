// The options dialog: the settings of every module, created once at start and kept for
// the whole run, so that pages read its controls instead of the registry. Values are
// stored under the product key's "Options" by control name, lists in files of the program
// folder's "data", and the watching programs' lists in options.ini.
#pragma once

#include "nogui_GuardOptions.h"

#include "HTMLabel.h"
#include "TolvekMouseImage3State.h"
#include "VirtualDrawTree.h"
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

class TOptionsSheets;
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

class TForm_Options : public zq::ui::Form {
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
    // Notes a setting that did not reach its store (the sheets call it while saving).
    void Stored(bool ok, const std::wstring& setting);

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

    // Where settings live (tests point them at scratch places).
    HKEY OptionsRoot = HKEY_LOCAL_MACHINE;
    std::wstring OptionsKey;
    std::wstring DataFolder;  // the program folder's "data"
    std::function<bool(TWatchOptions&)> ReadWatchOptions = WatchOptions_ReadFromIni;
    std::function<bool(const TWatchOptions&)> WriteWatchOptions = WatchOptions_WriteToIni;
    // Writes (true) or removes (false) the Explorer verbs; false when that failed.
    std::function<bool(bool on)> ApplyExplorerVerbs;
    // Message dialogs (the main window's, once it exists).
    std::function<int(const std::wstring& html, int defaultAnswer)> AskYesOrNo;
    std::function<void(const std::wstring& html)> ShowInfo;
    std::function<void(const std::wstring& html)> ShowWarning;

    int Old_BootTimeDefrag = 0;
    int Old_IOGuardIdlePercentage = 0;

    // ---- frame
    zq::ui::TImage* Image_Navi_Back = nullptr;
    std::array<zq::ui::TTolvekMouseImage3State*, 10> TolvekMouseImage3State{};  // [1..9]
    zq::ui::TTabSet* AdvOfficeTabSet1 = nullptr;
    zq::ui::TShape* Shape_Tabs = nullptr;
    zq::ui::TPageControl* PageControl1 = nullptr;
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

    // ---- drive cleaner
    zq::ui::TTabSheet *TabSheet_DC1 = nullptr, *TabSheet_DC2 = nullptr, *TabSheet_DC3 = nullptr,
                      *TabSheet_DC4 = nullptr, *TabSheet_DC5 = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_DC_Types = nullptr;
    zq::ui::TListView* ListView_DC_Ausnahmen = nullptr;
    zq::ui::TVurnButton *Button_DC_AddFiles = nullptr, *Button_DC_AddFolder = nullptr,
                        *Button_DC_DeleteExceptions = nullptr;
    zq::ui::TCheckBox *CheckBox_Optionen_DC_IgnoreWriteProtected = nullptr, *CheckBox_Optionen_DC_MultiUser = nullptr,
                      *CheckBox_Optionen_DC_RecycleFiles = nullptr, *CheckBox_Optionen_DC_MinAge = nullptr;
    zq::ui::TRadioButton *RadioButton_DC_CheckInUse_Always_BM12 = nullptr,
                         *RadioButton_DC_CheckInUse_TempOnly_BM12 = nullptr,
                         *RadioButton_DC_CheckInUse_Never = nullptr;
    zq::ui::TSpinEdit* AdvSpinEdit_DC_MinAge = nullptr;
    zq::ui::TListView* ListView_Drives = nullptr;
    zq::ui::TCheckBox *Checkbox_DC_Format_TMP = nullptr, *CheckBox_DC_Format_Backup = nullptr,
                      *CheckBox_DC_Format_Backup2 = nullptr, *CheckBox_DC_Format_ThumbsDB = nullptr,
                      *CheckBox_DC_Format_Useless = nullptr, *CheckBox_DC_DontUseUndeleterDLL = nullptr;
    zq::ui::TCheckListBox* CheckListBox_DC_UserFilters = nullptr;
    zq::ui::TEdit* Edit_DC_UserFilter = nullptr;
    zq::ui::TVurnButton *Button_DC_AddUserFilter = nullptr, *Button_DC_DeleteUserFilter = nullptr;

    // ---- registry cleaner
    zq::ui::TTabSheet *TabSheet_RC1 = nullptr, *TabSheet_RC2 = nullptr;
    std::vector<zq::ui::TCheckBox*> RegistryCleanerBoxes;  // in the order of the table
    zq::ui::TCheckBox* CheckBox_RC_IgnoreNoHDDs = nullptr;
    zq::ui::TListView* ListView_RC_Exceptions = nullptr;
    zq::ui::TVurnButton* Button_RC_RemoveException = nullptr;

    // ---- internet cleaner
    zq::ui::TTabSheet *TabSheet_IC1 = nullptr, *TabSheet_IC2 = nullptr, *TabSheet_IC3 = nullptr,
                      *TabSheet_IC4 = nullptr, *TabSheet_IC5 = nullptr, *TabSheet_IC6 = nullptr,
                      *TabSheet_IC7 = nullptr;
    zq::ui::THTMLabel *HTMLabel_IC_IE = nullptr, *HTMLabel_IC_Firefox = nullptr, *HTMLabel_IC_Chrome = nullptr,
                      *HTMLabel_IC_Opera = nullptr, *HTMLabel_IC_Safari = nullptr, *HTMLabel_Edge = nullptr;
    // Every per-browser and multi-user box, saved under its own name.
    std::vector<zq::ui::TCheckBox*> InternetCleanerBoxes;
    zq::ui::TCheckBox *CheckBox_IC_Firefox_Warning = nullptr, *CheckBox_IC_Opera_Warning = nullptr,
                      *CheckBox_IC_Chrome_Warning = nullptr, *CheckBox_IC_Safari_Warning = nullptr,
                      *CheckBox_IC_Edge_Warning = nullptr;
    zq::ui::TCheckBox* CheckBox_KeepCookies_ZQ6 = nullptr;
    zq::ui::TListBox* ListBox_Cookies = nullptr;
    zq::ui::TEdit* Edit_Cookie = nullptr;
    zq::ui::TVurnButton *Button_AddCookie = nullptr, *Button_DeleteSelectedCookies = nullptr;

    // ---- file associations, undeleter
    zq::ui::TTabSheet* TabSheet_FA1 = nullptr;
    std::array<zq::ui::TEdit*, 6> Edit_FA_Filter{};  // [1..5]
    zq::ui::TTabSheet* TabSheet_Undeleter1 = nullptr;
    zq::ui::TCheckBox *CheckBox_Undeleter_DontShowZeroBytes = nullptr, *CheckBox_Undeleter_DontShowLost = nullptr,
                      *CheckBox_Undeleter_DontShowIcon = nullptr,
                      *CheckBox_Undeleter_IgnoreFolderStructures = nullptr;

    // ---- snapshots
    zq::ui::TTabSheet *TabSheet_SnapShots1 = nullptr, *TabSheet_SnapShots2 = nullptr;
    zq::ui::TRadioButton *RadioButton_Snapshots1_1 = nullptr, *RadioButton_Snapshots1_2 = nullptr;
    zq::ui::TCheckListBox* CheckListBox_SnapShots1 = nullptr;
    zq::ui::TCheckBox* CheckBox_SnapShots_Alternate = nullptr;
    zq::ui::TListView* ListView_SnapShots_Ausnahmen = nullptr;
    zq::ui::TVurnButton *Button_SnapShots_AddFolder = nullptr, *Button_SnapShots_Remove = nullptr;

    // ---- guard and logging
    zq::ui::TTabSheet *TabSheet_Guard1 = nullptr, *TabSheet_Guard2 = nullptr, *TabSheet_Guard3_ZQ7 = nullptr,
                      *TabSheet_Guard4 = nullptr;
    TWatchListEditor SetupFileNames, IgnoreThisSetupFileNames, Guard_Ressources, Guard_ParentNames,
        RemoveThisFileNamesFromLogFiles;
    zq::ui::TCheckBox *CheckBox_Guard_Ressources_Description = nullptr,
                      *CheckBox_Guard_Ressources_ProductName = nullptr, *CheckBox_Guard_Ressources_Comments = nullptr,
                      *CheckBox_Guard_CheckParent = nullptr;

    // ---- programs, community
    zq::ui::TTabSheet *TabSheet_ZQ7Software = nullptr, *TabSheet_ZQ5_RemoveThisFileNamesFromLogFiles = nullptr,
                      *TabSheet_Community = nullptr;
    zq::ui::TCheckBox *CheckBox_ZQ7Software_ShowSysCompOther = nullptr, *CheckBox_ZQ7Software_ShowSysCompMS = nullptr;
    zq::ui::TSpinEdit *AdvSpinEdit_ZQ7Software_LatestDays = nullptr, *AdvSpinEdit_ZQ7Software_MinSize = nullptr;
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

// The dialog of this run, for the pages (null before start-up created it).
TForm_Options* Options();
void Options_Set(TForm_Options* form);
