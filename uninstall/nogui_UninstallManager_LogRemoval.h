// Removal by installation log: after a program's own uninstaller has run (or at once for a
// program known only from its log), removes what the log recorded and the uninstaller
// left: logged services, running logged programs, logged files, the registry changes (by
// importing the undo file) and the logged Uninstall keys; then deletes the logs.
#pragma once

#include "nogui_UninstallManager_ZQ5.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class WorkContext;

// The figures an uninstall run reports in its summary.
struct TUninstallCounters {
    uint64_t Files = 0;          // files deleted (or marked for deletion at restart)
    uint64_t Bytes = 0;          // bytes freed
    uint64_t RegistryKeys = 0;   // keys deleted
    uint64_t RegistryValues = 0; // values deleted
    uint64_t Other = 0;          // services removed, processes ended
};

// Why the removal left something the log named.
enum class TLogRemovalKeptReason {
    NotAnUninstallEntry,   // an [UninstallFullKeys] line naming a key that is no Uninstall entry
    NotOnLocalFixedDrive,  // a file on another computer, a removable drive or a relative path
    LockedInChangeableFolder,  // locked, and a folder on its path can be changed by non-administrators
};
struct TLogRemovalKept {
    std::wstring Item;  // the log's line
    TLogRemovalKeptReason Reason;
};

// Why something the log names was meant to go and did not: the removal is not complete,
// and the log stays so that it can be applied again.
enum class TLogRemovalStayedReason {
    NotBackedUp,   // a key or service whose backup could not be written (a full disk)
    StillThere,    // a service still registered after its deletion, a file neither deleted nor marked
    ImportFailed,  // reg.exe did not import the undo script
};
struct TLogRemovalStayed {
    std::wstring Item;  // the log's line, or the undo file
    TLogRemovalStayedReason Reason;
};

// An undo file the removal did not apply: the one reading of undo files (UndoScript.h)
// does not understand one of its lines.
struct TLogRemovalRefusedUndo {
    std::wstring Log;
    std::wstring UndoFile;
    size_t Line = 0;       // the first line not understood, from 1; 0: the file could not be read
    std::wstring LineText; // that line, control characters shown
};

// The machine's or a user's key that an [UninstallFullKeys] line may delete: an entry
// directly below one of the Uninstall paths (paths below HKEY_LOCAL_MACHINE and below a
// user's hive, without final "\"), under "MACHINE\" or "USER\<sid>\". Every other key, the
// Uninstall key itself and any line with an empty, "." or ".." element or a control
// character is refused: logs can be written by others, and the removal runs as
// administrator. Root and key (upper case, below the root) only when true.
bool LogRemoval_UninstallEntryKey(const std::wstring& line, const std::vector<std::wstring>& uninstallPaths,
                                  HKEY& root, std::wstring& key);

// One program a log belongs to.
struct LogProgram {
    std::wstring Name;  // its display name, else its key's own name
    std::wstring Line;  // the [UninstallFullKeys] line of its entry; empty for a name without a key
};
// The display name of the entry a [UninstallFullKeys] line names, as the caller knows it
// (an entry it lists); empty when it does not know the entry.
using LogProgramNamer = std::function<std::wstring(const std::wstring& line)>;
// The programs a log belongs to: the Uninstall entries it deletes (its [UninstallFullKeys]
// lines that LogRemoval_UninstallEntryKey accepts, without repeats, in the log's order),
// whether or not they are still there. Each is named by the caller's name for it, else by the
// entry's DisplayName, trimmed, else by its key's name. Every Uninstall key has one display
// name at most, so [DisplayNames] lines beyond the number of keys name programs whose keys
// the log lacks: then each of its names (trimmed, case not counting) that no program has yet
// is a program of its own. A log of several programs removes all of them when it is applied.
std::vector<LogProgram> LogRemoval_ProgramsOf(const std::wstring& logPath,
                                              const std::vector<std::wstring>& uninstallPaths,
                                              const LogProgramNamer& knownName = {});
// The names of the programs of a log whose entries lie below the system's Uninstall keys.
std::vector<std::wstring> LogRemoval_ProgramsOf(const std::wstring& logPath);

class TLogRemoval {
public:
    TLogRemoval();

    // The run's status line; called before each item.
    std::function<void(const std::wstring& text)> Status;
    // Files that could only be marked for deletion at the next restart (grows with each Run).
    uint32_t FilesDeleteOnReboot = 0;
    // Logs that were not applied because another user wrote them (grows with each Run).
    std::vector<std::wstring> UntrustedLogs;
    // Logs that were not applied because they are damaged (InstallLog_Damaged; grows with each Run).
    std::vector<std::wstring> DamagedLogs;
    // What the logs named but was left on purpose (grows with each Run).
    std::vector<TLogRemovalKept> Kept;
    // What the logs named and should have gone but stayed; each such log stays with its undo
    // file (grows with each Run).
    std::vector<TLogRemovalStayed> Stayed;
    // Logs whose registry changes were not imported because what the import deletes could
    // not all be saved first; such a log stays (grows with each Run).
    std::vector<std::wstring> RegistryNotBackedUp;
    // Logs whose undo file was not applied because a line of it is not understood (or it
    // could not be read): nothing of it is imported or counted, and the log stays (grows
    // with each Run).
    std::vector<TLogRemovalRefusedUndo> UndoFilesRefused;

    // Where things are read and written; defaults are the product's own places.
    std::vector<std::wstring> LogsFolders;   // logs folder, then the old generation's
    HKEY ServicesRoot = HKEY_LOCAL_MACHINE;  // where a service's key shows it is still there
    std::wstring ServicesKey = L"SYSTEM\\CurrentControlSet\\Services";
    std::wstring SystemFolder;               // holds reg.exe
    std::wstring WindowsFolder;              // its INF folders are never touched
    std::wstring BackupFolder;               // keys are saved here before they are deleted
    // Where Uninstall entries lie, below HKEY_LOCAL_MACHINE and below each user's hive.
    std::vector<std::wstring> UninstallPaths{UNINSTALL_PATH, UNINSTALL_PATH_WOW};
    // Whether Windows guards the file (default: File Protection, asked at run time).
    std::function<bool(const std::wstring& file)> IsProtectedFile;
    // How long a stopped service may take to lose its key.
    DWORD ServiceGoneTimeoutMs = 3000;

    // Applies the entry's log (each step skipped when the entry has none) and adds what
    // was really removed to the counters. Pumps through the work context before each item.
    // False when the log was not applied whole (another user's log, a damaged log,
    // registry changes whose backup failed, or anything in Stayed): the log is kept then. Other logs of the entry's key that belong
    // to several programs are kept too: they are applied only as a program's own log.
    bool Run(const TTreeData_Uninstall& entry, TUninstallCounters& counters, WorkContext& work);
};
