// The uninstall run without its window: starting a program's own uninstaller (optionally
// with silent switches), watching the program folders for deleted files meanwhile, deciding
// when the uninstaller has finished, collecting and deleting the files it left behind and
// removing the folders that became empty. The dialog drives it and shows what it reports;
// an unattended test drives it the same way.
#pragma once

#include "Backup_Registry.h"

#include "nogui_UninstallManager_LogRemoval.h"
#include "nogui_UninstallManager_ZQ5.h"
#include "vurn_disk.h"
#include "win_handles.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class WorkContext;

// ---------------------------------------------------------------- commands

// MSI commands name msiexec; Inno uninstallers are called unins000.exe and the like.
bool UninstallCommand_IsMsi(const std::wstring& command);
bool UninstallCommand_IsInno(const std::wstring& command);

// The command with silent switches: hide asks for no window at all, answer for the
// uninstaller's questions answered by itself. Empty for commands that are neither MSI nor
// Inno. Switches go right after the program token, so a program path with blanks (quoted
// or not) is never split.
std::wstring BuildSilentUninstallCommand(const std::wstring& command, bool hide, bool answer);

// The command opens the program's installer rather than its removal: Windows writes
// "MsiExec.exe /I{...}" for MSI entries, which repairs or changes the program (silently for a
// package without dialogs). The silent switches turn exactly this into its removal.
bool UninstallCommand_OpensInstaller(const std::wstring& command);

// The Inno uninstaller's file as the wait rule tests it: upper case, up to and including
// the first ".EXE", without a leading quote.
std::wstring Inno_UninstallerFile(const std::wstring& command);

// What an uninstall command names and how it is started.
enum class UninstallerKind {
    Program,  // .exe or .com: started itself
    Batch,    // .bat or .cmd: through the system's cmd.exe
    Package,  // .msi: through the system's msiexec.exe, as opening the package does
};
struct UninstallerLaunch {
    std::wstring File;         // the file the command names, full path
    std::wstring Arguments;
    UninstallerKind Kind = UninstallerKind::Program;
    std::wstring Application;  // the program file started: File, cmd.exe or msiexec.exe
    std::wstring CommandLine;  // its whole command line, the program's quoted path first
};
// Finds the file an uninstall command names; nothing is ever guessed. A quoted command names
// the quoted file. An unquoted one names the longest leading part, cut at blanks, that is an
// existing file ending in .exe, .com, .bat, .cmd or .msi; the rest are the arguments. So a
// planted "C:\Program.exe" never stands in for "C:\Program Files\...". Environment
// references in the file's part are expanded. A bare name (no folder) is looked up only in
// the given system folders, a name without extension as .com, .exe, .bat or .cmd there; a
// relative path, a missing file or another kind of file is refused with the reason in error.
bool Uninstaller_Resolve(const std::wstring& command, const std::vector<std::wstring>& systemFolders,
                         UninstallerLaunch& launch, std::wstring& error);

// Whose rights an uninstaller runs with. Per-user Uninstall entries are written by the user
// (or by anything the user runs): their commands never get this program's elevation.
enum class UninstallerAccount {
    ThisProgram,  // this program's own token (machine-wide entries)
    DesktopUser,  // the signed-in user's token as the desktop shell has it
};
// By the root the entry was read from: only HKEY_LOCAL_MACHINE counts as machine-wide;
// HKEY_CURRENT_USER, HKEY_USERS (the redirected current user) and an unknown root do not.
UninstallerAccount Uninstaller_AccountFor(HKEY root);

// How an uninstaller was started; Process is empty when it did not start.
struct StartedUninstaller {
    bool Resolved = false;  // the command named an uninstaller that is there
    bool Started = false;
    DWORD ProcessId = 0;
    zq::unique_handle Process;
    std::wstring Error;  // why it did not start
};
// Resolves the command (Uninstaller_Resolve, bare names in the system folders) and starts it
// without waiting: with the token's rights when one is given (a primary token), else with
// this program's own.
StartedUninstaller Uninstaller_Start(const std::wstring& command, const std::vector<std::wstring>& systemFolders,
                                     const std::wstring& workingFolder, int showState, HANDLE token = nullptr);

// ---------------------------------------------------------------- places

// The folders the run treats specially, without final "\" (compared without regard to
// case). The program folders are the ones watched; the common folders hold shared files
// that are never offered as leftovers.
struct UninstallRunPlaces {
    std::wstring ProgramFiles;
    std::wstring ProgramFilesX86;  // empty on 32-bit Windows
    std::wstring Common;
    std::wstring CommonX86;        // empty on 32-bit Windows
    std::wstring WindowsFolder;
    // The Uninstall keys below whose roots a log's [UninstallFullKeys] lines may delete entries.
    std::vector<std::wstring> UninstallPaths{UNINSTALL_PATH, UNINSTALL_PATH_WOW};
    std::wstring SystemFolder;

    // The product's own: the system's folders; a 32-bit process on 64-bit Windows sees the
    // 32-bit folder for both, and then takes the native name from it.
    static UninstallRunPlaces Default();
};

// The leftover rule of a watched folder: false for the system's and the program folders
// themselves, for short paths (4 characters or fewer) and for folders that are not on a
// local fixed drive.
bool Leftover_FolderAllowed(const UninstallRunPlaces& places, const std::wstring& folder);
// The same with the drive types of one run.
bool Leftover_FolderAllowed(const UninstallRunPlaces& places, const std::wstring& folder, DriveTypeCache& drives);
// True when the folder lies below a program folder, outside its common folder, and is allowed.
bool Leftover_FolderIsInside(const UninstallRunPlaces& places, const std::wstring& folder);
bool Leftover_FolderIsInside(const UninstallRunPlaces& places, const std::wstring& folder, DriveTypeCache& drives);
// The folder directly below the program folder that holds this one (with final "\"), or
// empty when the folder is not below one, is below the common folder or is a top-level
// folder itself.
std::wstring Leftover_TopLevelFolder(const UninstallRunPlaces& places, const std::wstring& folder);

// ---------------------------------------------------------------- watched folders

// The folders where the uninstaller deleted files, sorted and without duplicates (case
// does not count), the count of deletions and the tick of the last one. Watcher reports
// and the wait loop share it; every member takes the lock.
class WatchedFolders {
public:
    WatchedFolders();
    WatchedFolders(const WatchedFolders&) = delete;
    WatchedFolders& operator=(const WatchedFolders&) = delete;

    void Clear();
    void Add(const std::wstring& folder);
    std::vector<std::wstring> Folders() const;
    bool Empty() const;
    // One deleted file below the watched root: counted, tick noted, its folder added.
    // Returns the full path.
    std::wstring ReportDeleted(const std::wstring& watchedRoot, const std::wstring& relativePath, uint64_t nowTick);
    uint64_t LastDeletionTick() const;
    uint32_t FilesDeleted() const;
    // Per program: the deletion count and the tick start again.
    void ResetDeletions();

private:
    struct NoCase {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };
    mutable SRWLOCK lock_;
    std::set<std::wstring, NoCase> folders_;
    uint64_t lastTick_ = 0;
    uint32_t deleted_ = 0;
};

// ---------------------------------------------------------------- directory watcher

// Watches one folder and its subtree for removed files. Reports arrive on the thread that
// started the watch, each with the path relative to the folder: while that thread waits
// alertably (the run's pauses do), and the last ones when the watch stops.
class IDirectoryWatch {
public:
    using RemovedHandler = std::function<void(const std::wstring& relativePath)>;
    virtual ~IDirectoryWatch() = default;
    virtual bool Start(const std::wstring& folder, RemovedHandler onRemoved) = 0;
    virtual void Stop() = 0;
};
using DirectoryWatchFactory = std::function<std::unique_ptr<IDirectoryWatch>()>;
// The system's watcher: ReadDirectoryChangesW on a worker thread, file names only,
// removals only, room for 512 notifications per read. Start returns once removals are
// being recorded, so one right after it is reported.
std::unique_ptr<IDirectoryWatch> DirectoryWatch_Create();

// ---------------------------------------------------------------- wait rules

// What the wait loop knows at one test of the rules.
struct WaitRuleState {
    bool AutoWait = true;        // automatic detection switched on
    bool WatchFolders = true;    // the deep clean (watchers) switched on
    bool IsMsi = false;
    bool IsInno = false;
    bool KeyGone = false;        // the entry's UninstallString value vanished (remembered)
    uint64_t LastDeletionTick = 0;  // 0: no deletion reported yet
    bool WatchedFoldersEmpty = true;
    uint64_t NowTick = 0;
    bool ProcessRunning = true;
    bool UninstallerFileExists = true;
};
inline constexpr uint64_t MSI_QUIET_MS = 10000;
// True when a rule says the uninstaller has finished; generic uninstallers never finish by
// rule (the user says so).
bool UninstallerFinishedByRule(const WaitRuleState& state, uint64_t msiQuietMs = MSI_QUIET_MS);

// ---------------------------------------------------------------- leftovers

struct LeftoverFile {
    std::wstring Path;
    bool Flag = false;
    uint64_t Size = 0;
    bool Checked = false;
};

// Every file of the folder's tree (reparse points are not entered), with its size.
void Leftover_CollectTree(const std::wstring& folder, std::vector<LeftoverFile>& list, WorkContext& work);

// ---------------------------------------------------------------- summary

// A run's failures by what happened; failures not counted here had another cause (the
// uninstaller did not start or ended with an error code, the entry could not be deleted).
struct UninstallFailureKinds {
    uint32_t StillInstalled = 0;
    uint32_t OnlyRepaired = 0;
    uint32_t NotStartedAsUser = 0;
    uint32_t UndoFileRefused = 0;  // its log's undo file has a line not understood
    uint32_t LogDamaged = 0;       // its installation log is damaged
    // Its log was applied, but not all it names went (no room for the backup, a service or
    // file that stayed, an import that failed): the log is kept for another attempt.
    uint32_t LogIncomplete = 0;
    std::vector<std::wstring> Stayed = {};  // what stayed of those logs, as the logs name it
};

struct UninstallSummary {
    int StripeIcon = 0;  // 0 all done, 4 warning
    std::wstring Html;   // centred paragraph
};
// The message templates of the summary (%1 entries or successes, %2 type word, %3
// failures), each with the form its sentence takes for exactly one: a count of one needs
// its own verb as well as its own noun in German.
struct SummaryTexts {
    std::wstring TypeWord, TypeWordOne;
    std::wstring Ok, OkOne;
    std::wstring Some, SomeOne;
    std::wstring Errors, ErrorsOne;
    // The failures that say what happened instead (%3 failures, %2 type word; the repair
    // sentence names the two options that run a removal command as %4 and %5).
    std::wstring StillInstalled, StillInstalledOne;
    std::wstring OnlyRepaired, OnlyRepairedOne;
    std::wstring NotStartedAsUser, NotStartedAsUserOne;
    std::wstring HideOption, AnswerOption;  // the two options' captions as the confirm page shows them
    // Logs kept because their undo files have a line that is not understood (%3, %2).
    std::wstring UndoRefused, UndoRefusedOne;
    // Logs kept because they are damaged (%3, %2).
    std::wstring LogDamaged, LogDamagedOne;
    // Logs kept because not all they name could be removed (%3, %2); what stayed follows.
    std::wstring LogIncomplete, LogIncompleteOne;
};
// The program messages of the loaded language for a run of things called by the type words.
SummaryTexts Summary_MessageTexts(const std::wstring& typeWord, const std::wstring& typeWordOne,
                                  const std::wstring& hideOption, const std::wstring& answerOption);
// One sentence for the successes, then the failures: those of no known kind with the
// general sentence, then one sentence for each known kind that occurred.
UninstallSummary Summary_Build(uint32_t entries, uint32_t successes, uint32_t failures, const SummaryTexts& texts,
                               const UninstallFailureKinds& kinds = {});
// Lefts of the four figure panels (registry, files, bytes, other) of equal width: a
// hidden "other" moves the rest right by half a panel, a hidden registry moves the rest
// left by half a panel. Visible says which panels show.
struct SummaryPanels {
    int Left[4];
    bool Visible[4];
};
SummaryPanels Summary_PlacePanels(const int designedLeft[4], int panelWidth, const TUninstallCounters& counters);

// ---------------------------------------------------------------- add-on runs

// The registry backup of an add-on run (module "TOOLBARS", action "REMOVED_IE"), named and
// described before the first removal, so that the backups page lists it even when the run
// ends early. None when the folder cannot take it: the run then removes none of the
// add-ons whose removal changes the registry, because no backup tells the add-on engine
// that none is wanted.
std::unique_ptr<TRegistryBackupSession> AddOnRun_OpenBackup(const std::wstring& folder);

// ---------------------------------------------------------------- logs of several programs

// A log of more than one program (LogRemoval_ProgramsOf: the Uninstall entries it deletes),
// as one run meets it. Applying it removes every one of them, so it is applied only when the
// run removes all of them or the user agreed to lose them all; otherwise it is neither
// applied nor deleted.
struct SharedLog {
    std::wstring Log;                     // the log's path
    std::vector<std::wstring> Programs;   // every program it removes, by name, in its order
    std::vector<std::wstring> Chosen;     // the run's entries it belongs to, as they are listed
    std::vector<std::wstring> NotChosen;  // its programs that are not among the run's entries
};
// The question a page asks before such a log is applied: the run's programs it belongs to
// and every program it removes, by name.
std::wstring SharedLog_Question(const SharedLog& log);

// ---------------------------------------------------------------- the run

struct UninstallRunOptions {
    bool AutoWait = true;          // CheckBox_Progs_AutoWait
    bool HideOrgSetups = false;    // CheckBox_Progs_HideOrgSetups
    bool ResteSuchen = true;       // CheckBox_Progs_ResteSuchen
    bool AutoUseOrgSetups = false; // CheckBox_Progs_AutoUseOrgSetups
};

// What became of one program, for the summary's words.
enum class UninstallOutcome {
    Uninstalled,
    Failed,            // not started, ended with an error code, or its entry could not be deleted
    StillInstalled,    // the uninstaller ended without an error, yet the entry is still there
    OnlyRepaired,      // the same for a command that opens the installer (run as it stands):
                       // with hide or answer the run starts its removal instead
    NotStartedAsUser,  // a per-user entry's uninstaller could not get the signed-in user's own rights
};

// What happened to one program.
struct UninstallEntryResult {
    bool Success = false;
    UninstallOutcome Outcome = UninstallOutcome::Failed;
    bool UninstallerStarted = false;
    bool UninstallerFailed = false;  // could not start, or ended with an error code
    int64_t ExitCode = -1;           // -1 when unknown (still running, shell start)
    bool EndedByRule = false;
    // The uninstaller ended without an error code, yet the entry's UninstallString is still
    // there: not uninstalled. When its folder is still there too (or, without a known
    // folder, no deletion was seen), no leftovers are collected for it.
    bool EntryRemains = false;
    bool LeftoversHunted = false;    // its watched folders were searched for leftovers
    // Its log belongs to programs the run does not remove as well: it was neither applied
    // nor deleted.
    bool SharedLogKept = false;
    // Its log was applied but not whole: the registry changes it undoes could not be saved
    // first, so they stay, and so does the log, for another attempt.
    bool LogIncomplete = false;
    // Of those, the undo file has a line that is not understood: nothing of it was imported.
    bool UndoFileRefused = false;
    bool LogDamaged = false;  // its installation log is damaged: not applied, kept
    std::vector<std::wstring> Stayed;  // what its log named and could not remove (the log is kept)
    UninstallerAccount Account = UninstallerAccount::ThisProgram;  // whose rights it was given
    std::wstring Command;            // as run, switches included
    std::wstring Error;
};

class TUninstallRun {
public:
    TUninstallRun();
    ~TUninstallRun();
    TUninstallRun(const TUninstallRun&) = delete;
    TUninstallRun& operator=(const TUninstallRun&) = delete;

    UninstallRunOptions Options;
    // Where it looks; the product's own by default.
    UninstallRunPlaces Places;
    DirectoryWatchFactory WatchFactory;
    std::wstring WorkingFolder;          // of started uninstallers: the program folder
    // The signed-in user's primary token for the uninstallers of per-user entries (empty,
    // with the reason, when there is none: then they are not started); by default the
    // desktop shell's.
    std::function<zq::unique_handle(std::wstring& error)> DesktopUserToken;
    int ShowState = SW_SHOWNORMAL;
    std::wstring BackupFolder;           // broken entries are saved here before deletion
    std::function<void(const std::wstring& text)> ShowBackupError;
    // Removal by log; the run adds its figures to the counters. False when the log could
    // not be applied whole and was kept.
    std::function<bool(const TTreeData_Uninstall& entry, TUninstallCounters& counters, WorkContext& work)> ApplyLog;
    std::function<uint32_t()> FilesDeleteOnReboot;
    // How many undo files the log removal has refused so far (a line not understood).
    std::function<size_t()> UndoFilesRefused;
    // What the log removal meant to remove and could not, so far (TLogRemoval::Stayed and
    // the undo files whose registry changes could not be backed up), as the logs name it.
    std::function<std::vector<std::wstring>()> LogItemsStayed;
    // Where a drive's type comes from (GetDriveType when empty); each hunt, deletion and
    // tidy-up asks it once per drive.
    std::function<UINT(wchar_t letter)> DriveTypeSource;

    // Ends a wait that no rule ends, as the stop-waiting button does (unattended runs).
    std::function<bool(const TTreeData_Uninstall& entry)> WaitEndsWhen;

    // Timing of the waits (tests shorten them).
    uint32_t WaitStepMs = 100;
    uint32_t RuleEveryNthStep = 10;
    uint64_t MsiQuietMs = MSI_QUIET_MS;
    uint32_t SettleSteps = 61;
    uint32_t SettleStepMs = 50;
    uint32_t LeftoverDeletePauseMs = 50;

    // What the window shows; each may be empty.
    std::function<void(const std::wstring& text)> Status;
    std::function<void(const std::wstring& path)> FileDeletedShown;
    // The wait for an uninstaller begins (true) or ends (false): button and labels.
    std::function<void(bool waiting)> Waiting;
    std::function<void(uint64_t done, uint64_t total, const std::wstring& item)> Progress;

    TUninstallCounters Counters;
    uint32_t Successes = 0;
    uint32_t Failures = 0;
    UninstallFailureKinds FailureKinds;  // of the failures, those that say what happened
    // Programs that were not among the entries but went with a log the user agreed to
    // apply whole; each is counted in Successes as well.
    uint32_t RemovedWithSharedLogs = 0;
    WatchedFolders Watched;     // of the program being removed
    WatchedFolders AllWatched;  // of the whole run: the empty-folder passes look here
    std::vector<LeftoverFile> Leftovers;

    // The stop-waiting button: the current wait ends at the next step.
    void StopWaiting() { stopWaiting_ = true; }
    bool IsWaiting() const { return waiting_; }
    // Process id of the uninstaller being waited for (0 when none).
    DWORD CurrentProcessId() const { return currentPid_; }

    // All figures to 0 and the lists emptied (the chosen programs too).
    void Reset();
    // The programs of the whole run, before the first of them runs. A log that names several
    // programs is applied once, right after the last of its programs in the run, and only
    // when all of them are among the entries or the user agreed (ConfirmSharedLog); a run
    // that was not told its programs treats each entry as the only one chosen.
    void Choose(const std::vector<TTreeData_Uninstall>& entries);
    // The logs of the chosen programs that would also remove programs not chosen: each needs
    // the user's yes (asked by the page, before the run) to be applied.
    std::vector<SharedLog> SharedLogsToConfirm() const;
    // The user agreed to remove every program of this log with it.
    void ConfirmSharedLog(const std::wstring& log);
    // One program: its uninstaller with the wait, the broken-entry deletion, the log, the
    // figures; then its leftovers joined to the list. Counts success or failure: a program
    // whose entry is still there afterwards is a failure, and one whose entry and folder are
    // both still there gives no leftovers.
    UninstallEntryResult RunProgram(const TTreeData_Uninstall& entry, WorkContext& work);
    // The files of the watched folders that lie inside a program folder join Leftovers.
    void CollectLeftovers(WorkContext& work);
    // Deletes the checked leftovers (through the disk helpers, which refuse links) until
    // the work is stopped; the file in hand is finished first.
    void DeleteCheckedLeftovers(WorkContext& work);
    // Three passes that remove folders without files below the watched folders, then the
    // program's top-level folder when it became empty; files are never deleted here. Then
    // the watched folders are cleared.
    void RemoveEmptyFolders(WorkContext& work);

private:
    void ShowStatus(const std::wstring& text) const;
    // A log that belongs to several programs, as the run handles it.
    struct SharedLogPlan {
        SharedLog Log;
        bool Confirmed = false;
        size_t ProgramsLeft = 0;  // entries of the run still to come that belong to it
        bool Pending = false;     // waits to be applied after the last of them
        TTreeData_Uninstall ApplyAs;  // the last entry whose own log it is
        std::vector<LogProgram> Members;  // the log's programs, as Log.Programs names them
        bool Allowed() const { return Confirmed || Log.NotChosen.empty(); }
    };
    SharedLogPlan* PlanOf(const std::wstring& log);
    // The files a program's log names that are there, with their sizes, when the log is to
    // stay after the program goes (it removes other programs too, which stay); else none.
    struct LoggedFile {
        std::wstring Path;
        uint64_t Bytes = 0;
    };
    std::vector<LoggedFile> LoggedFilesOfAKeptLog(const TTreeData_Uninstall& entry);
    void PlanSharedLog(const std::wstring& log, const std::vector<TTreeData_Uninstall>& entries);
    // Whether the entry is one of the log's programs: its own log, or the entry of one of them.
    static bool BelongsTo(const SharedLogPlan& plan, const TTreeData_Uninstall& entry);
    // Waits for the started uninstaller; true when a rule ended the wait.
    bool WaitForUninstaller(const TTreeData_Uninstall& entry, const StartedUninstaller& started, bool isMsi,
                            bool isInno, const std::wstring& innoFile, WorkContext& work);
    void Pause(uint32_t ms, WorkContext& work) const;
    bool RemoveFolderTree(const std::wstring& folder, WorkContext& work);

    struct NoCaseLess {
        bool operator()(const std::wstring& a, const std::wstring& b) const {
            return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
        }
    };

    std::vector<SharedLogPlan> sharedLogs_;
    bool stopWaiting_ = false;
    bool waiting_ = false;
    DWORD currentPid_ = 0;
};

// A whole programs run without a window (for tests with real setups): each program in
// turn, then every leftover deleted when asked, then the empty-folder passes. Waits end by
// rule or by run.WaitEndsWhen. A log that would also remove programs not among the entries
// is applied only when `confirm` says yes to it (none: no). The work context must pump:
// watcher reports arrive as window messages.
std::vector<UninstallEntryResult> UninstallRun_Unattended(TUninstallRun& run,
                                                          const std::vector<TTreeData_Uninstall>& entries,
                                                          bool deleteAllLeftovers, WorkContext& work,
                                                          const std::function<bool(const SharedLog&)>& confirm = {});
