// The uninstall run: the modal wizard that removes what the user picked on a list page
// (confirm, run, leftovers, summary), and the yes/no warning dialog the pages also use.
#pragma once

#include "Backup_Registry.h"

#include "global_Module.h"
#include "nogui_UninstallManager_ZQ5.h"
#include "nogui_UninstallRun.h"
#include "view_UninstallManager.h"
#include "ui_component.h"
#include "win_handles.h"

#include "HTMLabel.h"
#include "VirtualDrawTree.h"
#include "VurnButton.h"
#include "ui_bitmap32.h"
#include "ui_stdctrls.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class TUninstallType { uninstallType_Unknown, uninstallType_Software, uninstallType_ToolBars, uninstallType_Apps };

namespace zq::ui {
template <typename Record>
class TreeBinding;
}

// One row of an apps or add-ons run, as the apps and add-ons pages hand it over.
struct TUninstallOtherEntry {
    std::wstring DisplayName;
    std::wstring ID;              // apps: the full package name
    std::wstring RelevantFolder;  // apps: the package folder
    bool IsInternetExplorer = false;  // add-ons: an Internet Explorer add-on (backed up first)
    bool IsFirefox = false;           // its registrations are backed up first
    bool Checked = false;
    bool IsMachineWide = false;       // add-ons: a machine-wide registration (backed up first)
};

// The store-apps engine as the run uses it. What the engine reports as the item of its
// work's progress is the run's status line.
class TUninstallAppsEngine {
public:
    virtual ~TUninstallAppsEngine() = default;
    bool FLAG_UNINSTALL_ALLUSERS = false;
    bool FLAG_DELETE_PROVISIONED = false;
    virtual bool UninstallThis(const std::wstring& fullPackageName, const std::wstring& packageFolder,
                               TUninstallCounters& counters, WorkContext& work) = 0;
};

// The browser add-ons engine as the run uses it; its status texts come as for the apps.
class TUninstallToolBarsEngine {
public:
    virtual ~TUninstallToolBarsEngine() = default;
    // The run's registry backup that removals write into (not owned); none: none wanted. The
    // run never hands none for an entry that needs one: such an entry is not removed then.
    TRegistryBackupSession* Backup = nullptr;
    virtual bool UninstallThis(const TUninstallOtherEntry& entry, TUninstallCounters& counters, WorkContext& work) = 0;
    // Firefox must restart for the last removal to take effect.
    virtual bool FirefoxRestartNeeded() const = 0;
};

class TForm_DoUninstall : public zq::ui::Form {
public:
    // The run works inside `work`, the long run of the page that opens the dialog.
    TForm_DoUninstall(TModuleHost& host, WorkContext& work);
    ~TForm_DoUninstall() override;
    std::wstring ClassName() const override { return L"TForm_DoUninstall"; }

    TUninstallType UNINSTALL_TYP = TUninstallType::uninstallType_Unknown;
    // True until the run starts: the caller refreshes its list only when it is false after
    // the dialog closed.
    bool RESULT_ABORTED_STEP1 = true;

    // Copies the checked rows of the list, or the selected row when none is checked.
    void Add_SourceTree_To_UninstallList(const UninstallNodeList& list, const TTreeData_Uninstall* selected);
    // The same for apps and add-on runs.
    void Add_OtherEntries_To_UninstallList(const std::vector<TUninstallOtherEntry>& entries,
                                           const TUninstallOtherEntry* selected);

    TUninstallAppsEngine* USE_THIS_OBJECT_APPS = nullptr;
    TUninstallToolBarsEngine* USE_THIS_OBJECT_TOOLBARS = nullptr;
    // Set by the abort button: the run ends after the current entry, and the run's work
    // (the leftover hunt, the empty folders) stops on it. It is the run's stop flag in
    // place of the page's; the window's close stops the run through the abort flag.
    std::atomic<bool> STOP{false};
    uint32_t GLOBAL_COUNT_FILES_DELETE_ONREBOOT = 0;
    std::wstring Text_Step1_Header;

    // The run's engine: its places, timing and options can be set before the run.
    TUninstallRun& Engine() { return *engine_; }
    const TUninstallCounters& Counters() const { return engine_->Counters; }
    uint32_t Successes() const { return engine_->Successes; }
    uint32_t Failures() const { return engine_->Failures; }
    std::vector<LeftoverFile>& Leftovers() { return engine_->Leftovers; }
    // Where the backups of removed Internet Explorer add-ons go.
    std::wstring BackupFolder;
    // Whether a browser process runs (by file name); the system's process list by default.
    std::function<bool(const std::wstring& exeName)> ProcessRunning;

    // For tests and automation: called when a step page shows (1 to 4) and when the wait
    // for an uninstaller begins, while the run goes on underneath.
    std::function<void(TForm_DoUninstall&, int step)> OnStepShown;
    std::function<void(TForm_DoUninstall&)> OnWaitingForUninstaller;
    // The step page now shown, 1 to 4.
    int CurrentStep() const;
    // Whether a run is under way (a click on "Deinstallieren" starts none then), and how
    // many entries the run takes (none: a click starts nothing either).
    bool Running() const { return running_; }
    size_t EntryCount() const;

    zq::ui::TLabel* Label_Step = nullptr;
    zq::ui::TPageControl* PageControl1 = nullptr;
    zq::ui::TTabSheet* TabSheet_Confirm = nullptr;
    zq::ui::TTabSheet* TabSheet_WindowsUninstall = nullptr;
    zq::ui::TTabSheet* TabSheet_Reste = nullptr;
    zq::ui::TTabSheet* TabSheet_Done = nullptr;

    zq::ui::THTMLabel* HTMLabel_DoUninstall_Confirm1 = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_UNINSTALLThis = nullptr;
    zq::ui::TPanel* Panel_Warning = nullptr;
    zq::ui::THTMLabel* HTMLabel_Warning = nullptr;
    zq::ui::TCheckBox* CheckBox_Progs_AutoWait = nullptr;
    zq::ui::TCheckBox* CheckBox_Progs_HideOrgSetups = nullptr;
    zq::ui::TCheckBox* CheckBox_Progs_ResteSuchen = nullptr;
    zq::ui::TCheckBox* CheckBox_Progs_AutoUseOrgSetups = nullptr;
    zq::ui::TCheckBox* CheckBox_Options_ReallyRemoveApps = nullptr;

    zq::ui::THTMLabel* HTMLabel_DoUninstall_Step2 = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_UNINSTALLCurrent = nullptr;
    zq::ui::TLabel* Label_Progress = nullptr;
    zq::ui::TProgressBar* ProgressBar1 = nullptr;
    zq::ui::TLabel* Label_Status = nullptr;
    zq::ui::TLabel* Label_Watch = nullptr;
    zq::ui::TLabel* Label_WatchDetail = nullptr;
    zq::ui::TVurnButton* VurnButton_StopWaitingForOrgUninstall = nullptr;

    zq::ui::THTMLabel* HTMLabel_Reste = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_Reste = nullptr;
    zq::ui::TVurnButton* VurnButton_CheckAll = nullptr;
    zq::ui::TVurnButton* VurnButton_uncheckAll = nullptr;
    zq::ui::TVurnButton* VurnButton_DeleteReste = nullptr;

    zq::ui::TImage* Image_Done = nullptr;
    zq::ui::THTMLabel* HTMLabel_Done = nullptr;
    zq::ui::TPanel* Panel_Stats_Registry = nullptr;
    zq::ui::TPanel* Panel_Stats_Files = nullptr;
    zq::ui::TPanel* Panel_Stats_Bytes = nullptr;
    zq::ui::TPanel* Panel_Stats_Other = nullptr;
    zq::ui::TImage* Image_Stats_Registry = nullptr;
    zq::ui::TImage* Image_Stats_Files = nullptr;
    zq::ui::TImage* Image_Stats_Bytes = nullptr;
    zq::ui::TImage* Image_Stats_Other = nullptr;
    zq::ui::TLabel* Label_Stats_Registry = nullptr;
    zq::ui::TLabel* Label_Stats_Files = nullptr;
    zq::ui::TLabel* Label_Stats_Bytes = nullptr;
    zq::ui::TLabel* Label_Stats_Other = nullptr;
    zq::ui::TLabel* Label_Stats_Registry_Text = nullptr;
    zq::ui::TLabel* Label_Stats_Files_Text = nullptr;
    zq::ui::TLabel* Label_Stats_Bytes_Text = nullptr;
    zq::ui::TLabel* Label_Stats_Other_Text = nullptr;

    zq::ui::TVurnButton* VurnButton_Uninstall = nullptr;
    zq::ui::TVurnButton* VurnButton_Abort = nullptr;
    zq::ui::TVurnButton* VurnButton_Close = nullptr;

    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

private:
    void BuildControls();
    void BuildConfirmSheet();
    void BuildRunSheet();
    void BuildLeftoversSheet();
    void BuildSummarySheet();
    void BuildFooter();
    void ShowStep(int step, zq::ui::TTabSheet* page, const std::wstring& stepText);
    void SetHeading(size_t count);
    void StartRun();
    void RunPrograms(WorkContext& work);
    void RunOthers(WorkContext& work, uint64_t& n);
    void SelectAndDeleteLeftovers(WorkContext& work);
    void ShowSummary();
    void Abort();
    void SetStatus(const std::wstring& text);
    void Pump(uint32_t ms);
    // The word for the kind of entries: for exactly one entry, or for any other count.
    std::wstring TypeWord(bool one) const;

    TModuleHost& host_;
    WorkContext& work_;
    std::unique_ptr<TUninstallRun> engine_;
    UninstallNodeList entries_;
    UninstallNodeList current_;
    std::vector<TUninstallOtherEntry> others_;
    std::unique_ptr<TUninstallManager> rowTexts_;   // the row texts of the caller's list
    std::unique_ptr<TUninstallManagerView> rowLook_;  // draws the program rows as the caller's list does
    zq::unique_hicon defaultIcon_;                // rows without an icon of their own
    std::unique_ptr<zq::ui::TreeBinding<UninstallNode>> entriesBinding_;
    std::unique_ptr<zq::ui::TreeBinding<UninstallNode>> currentBinding_;
    std::unique_ptr<zq::ui::TreeBinding<LeftoverFile>> resteBinding_;
    zq::ui::TPngImageList images_{16, 16};
    std::unique_ptr<TRegistryBackupSession> toolbarBackup_;
    bool toolbarBackupFailed_ = false;  // wanted but not written: nothing that needed it is removed
    bool firefoxRestart_ = false;
    bool GLOBAL_FERTIGSTELLEN_CLICKED = false;
    bool running_ = false;
};

// The yes/no warning over the pages: stay-on-top, without frame, on the skin's warning
// picture; three HTML texts (heading, text, question).
class TForm_Warning : public zq::ui::Form {
public:
    TForm_Warning();
    std::wstring ClassName() const override { return L"TForm_Warning"; }

    zq::ui::TImage* Image_Back = nullptr;
    zq::ui::THTMLabel* HTMLabel_oben = nullptr;
    zq::ui::THTMLabel* HTMLabel_Mitte = nullptr;
    zq::ui::THTMLabel* HTMLabel_unten = nullptr;
    zq::ui::TVurnButton* Button_Yes = nullptr;
    zq::ui::TVurnButton* Button_No = nullptr;

    // True only after "Ja".
    bool RESULT_YES = false;

protected:
    DWORD WindowStyle() const override;
    DWORD WindowExStyle() const override;
};

// Yes/no warning over the pages: true only after "Ja".
bool Warning_Ask(HWND owner, const std::wstring& htmlTop, const std::wstring& htmlMiddle, const std::wstring& htmlBottom);
