// The logger's picture of a recording: which processes belong to a setup, the original
// setup each belongs to, where each one's raw-log folder lies and whether the user has
// reported the setup's end; and the test of processes that are never recorded.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The longest process name and folder an entry holds, in characters of the system's
// ANSI code page (the form the raw-log tree and the driver were made for).
constexpr size_t WATCHLIST_SHORT_TEXT_MAX = 255;

struct WATCHLIST_ENTRY {
    uint32_t PID = 0;
    uint32_t ParentPID = 0;         // 0 when unknown
    uint32_t OriginalSetupPID = 0;  // the root of this recording; equal to PID for a root
    uint32_t StartTime = 0;         // tick count (ms) when the entry was made
    bool is_msi = false;
    bool SignalReceived_SetupIsDone = false;  // evaluated next
    std::wstring ProcessName;                 // image path or name
    std::wstring FolderName;                  // raw-log folder, no trailing "\"

    bool IsRoot() const { return PID == OriginalSetupPID; }
};

// The text as the system's ANSI code page holds it: characters it lacks become its default
// character, and the text is cut to at most 255 single-byte characters (never inside a
// double-byte character).
std::wstring WatchList_ShortText(const std::wstring& text);

// A list of watched processes in insertion order, read and changed by the driver-message
// listener thread and the user-interface thread alike. Every operation takes the one lock
// of the list for itself alone, and readers get copies of entries: an entry a caller holds
// can never change or vanish under it while another thread works on the list.
class TPIDWatchList {
public:
    // rawLogsFolder: the folder of the recordings; empty means the data folder's
    // "logs_raw" (g_Folders.RawLogsFolder) at the time of each call.
    explicit TPIDWatchList(std::wstring rawLogsFolder = {});
    TPIDWatchList(const TPIDWatchList&) = delete;
    TPIDWatchList& operator=(const TPIDWatchList&) = delete;

    void Clear();
    // Nothing when the PID is listed already (its folder stays untouched), when no
    // recording folder is known, or when a folder of that name belongs to another user (or
    // is a link). Otherwise a new entry: FolderName is LogFolder + "\" + PID, or the
    // recordings folder + "\" + PID without a LogFolder; that folder is created with its
    // parents and the recording folders' access list (Folder_CreateRecording), or given that
    // list and emptied of what an earlier recording left, before the entry is returned.
    std::optional<WATCHLIST_ENTRY> StartWatch_NormalProcess(uint32_t pid, uint32_t parentPid,
                                                            const std::wstring& logFolder,
                                                            const std::wstring& processName,
                                                            uint32_t originalSetupPid);
    // Nothing when the PID is listed already. Otherwise a new entry (msiexec by its name) whose
    // FolderName is Folder exactly: a folder the caller made for this process alone, which
    // is neither emptied nor created here.
    std::optional<WATCHLIST_ENTRY> StartWatch_InFolder(uint32_t pid, uint32_t parentPid, const std::wstring& folder,
                                                       const std::wstring& processName, uint32_t originalSetupPid);
    // Nothing when the PID is listed already. Otherwise a new entry marked as msiexec whose
    // FolderName is LogFolder as given; the caller creates that folder.
    std::optional<WATCHLIST_ENTRY> StartWatch_MsiExec(uint32_t pid, uint32_t parentPid, const std::wstring& logFolder,
                                                      const std::wstring& processName, uint32_t originalSetupPid);
    // Removes the first entry with that PID; false when there was none.
    bool StopWatch(uint32_t pid);
    std::optional<WATCHLIST_ENTRY> FindPID(uint32_t pid) const;
    // The first entry (in list order) whose setup the user reported as finished.
    std::optional<WATCHLIST_ENTRY> FindFirstTerminated() const;
    // A root to evaluate after a reboot, flagged as finished; its folder (the recordings
    // folder + "\" + PID) is neither emptied nor created. The entry is appended even when
    // the PID is listed.
    WATCHLIST_ENTRY Add_Reboot_Auswertung(uint32_t pid, uint32_t startTime);
    // The user's stop: flags the first entry with that PID; false when there is none.
    bool SetSetupIsDone(uint32_t pid);

    size_t Count() const;
    // Copies of all entries in list order.
    std::vector<WATCHLIST_ENTRY> Entries() const;

private:
    std::wstring RecordingsFolder() const;
    // Under the lock: the entry of the PID or the end.
    std::vector<WATCHLIST_ENTRY>::iterator Locate(uint32_t pid);
    std::vector<WATCHLIST_ENTRY>::const_iterator Locate(uint32_t pid) const;

    const std::wstring rawLogsFolder_;
    mutable std::mutex lock_;
    std::vector<WATCHLIST_ENTRY> list_;
};

// Processes that are never recorded: Velomixer, and every image path that contains "\"
// followed by a line of the options file's list RemoveThisFileNamesFromLogFiles
// (GuardOptions; compared in upper case, anywhere in the path).
bool IsIgnoredProcess(const std::wstring& imagePath);
