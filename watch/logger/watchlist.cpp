// The logger's watched-process lists and its never-watch test.
#include "watchlist.h"

#include "debug_output.h"
#include "file_security.h"
#include "global.h"
#include "nogui_GuardOptions.h"
#include "text_helpers.h"
#include "watch_folders.h"


#include <algorithm>

// Converts to the ANSI code page first and counts bytes there. A 300-character single-byte name
// keeps its first 255 bytes.
std::wstring WatchList_ShortText(const std::wstring& text) {
    const std::string ansi = Text_ToAnsiCodePage(text);
    size_t cut = 0;
    while (cut < ansi.size()) {
        // A lead byte and its trail byte move together. With a lead byte at offset 254, cut stays
        // 254, because 256 would exceed the limit, and the double-byte character is dropped whole.
        const size_t step = ::IsDBCSLeadByte(static_cast<BYTE>(ansi[cut])) ? 2 : 1;
        if (cut + step > WATCHLIST_SHORT_TEXT_MAX) break;
        cut += step;
    }
    // A lead byte as the last byte of the text can push cut one past the size; the min keeps the
    // substring within the text.
    return Text_FromAnsiCodePage(std::string_view(ansi).substr(0, std::min(cut, ansi.size())));
}

namespace {

// Strips every trailing "\", so "D:\logs\\" becomes "D:\logs" and appending "\" + PID gives
// exactly one separator.
std::wstring WithoutTrailingBackslashes(std::wstring folder) {
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

// Matches anywhere in the upper-cased name, so a full image path ending in msiexec.exe counts as
// well as the bare name.
bool IsMsiExecName(const std::wstring& processName) {
    return Text_Upper(processName).find(L"MSIEXEC.EXE") != std::wstring::npos;
}

WATCHLIST_ENTRY MakeEntry(uint32_t pid, uint32_t parentPid, const std::wstring& processName,
                          uint32_t originalSetupPid) {
    WATCHLIST_ENTRY e;
    e.PID = pid;
    e.ParentPID = parentPid;
    e.OriginalSetupPID = originalSetupPid;
    // Tick count in milliseconds at the moment the entry is built, not the process's own start
    // time.
    e.StartTime = ::GetTickCount();
    e.ProcessName = WatchList_ShortText(processName);
    e.is_msi = IsMsiExecName(e.ProcessName);
    return e;
}

} // namespace

TPIDWatchList::TPIDWatchList(std::wstring rawLogsFolder) : rawLogsFolder_(std::move(rawLogsFolder)) {}

std::wstring TPIDWatchList::RecordingsFolder() const {
    // An empty folder given to the constructor falls back to g_Folders.RawLogsFolder, read anew on
    // each call.
    return WithoutTrailingBackslashes(rawLogsFolder_.empty() ? g_Folders.RawLogsFolder : rawLogsFolder_);
}

// Linear search returning the first match. Add_Reboot_Auswertung may append a second entry for a
// PID, and that entry is then never found by PID.
std::vector<WATCHLIST_ENTRY>::iterator TPIDWatchList::Locate(uint32_t pid) {
    return std::find_if(list_.begin(), list_.end(), [pid](const WATCHLIST_ENTRY& e) { return e.PID == pid; });
}

std::vector<WATCHLIST_ENTRY>::const_iterator TPIDWatchList::Locate(uint32_t pid) const {
    return std::find_if(list_.begin(), list_.end(), [pid](const WATCHLIST_ENTRY& e) { return e.PID == pid; });
}

void TPIDWatchList::Clear() {
    std::lock_guard guard(lock_);
    list_.clear();
}

std::optional<WATCHLIST_ENTRY> TPIDWatchList::StartWatch_NormalProcess(uint32_t pid, uint32_t parentPid,
                                                                        const std::wstring& logFolder,
                                                                        const std::wstring& processName,
                                                                        uint32_t originalSetupPid) {
    // An explicit log folder wins over the recordings folder; both lose their trailing
    // backslashes.
    const std::wstring base = logFolder.empty() ? RecordingsFolder() : WithoutTrailingBackslashes(logFolder);
    // Without a base the folder would land at the root of the current drive.
    if (base.empty()) {
        DebugLine(L"*** ERROR: no folder for the recording of process " + std::to_wstring(pid));
        return std::nullopt;
    }
    std::lock_guard guard(lock_);
    // The duplicate test and the insertion share one lock, so two threads cannot both add the same
    // PID.
    if (Locate(pid) != list_.end()) return std::nullopt;
    WATCHLIST_ENTRY e = MakeEntry(pid, parentPid, processName, originalSetupPid);
    // For example, base "D:\logs_raw" and PID 1234 give "D:\logs_raw\1234", shortened to the ANSI
    // limit.
    e.FolderName = WatchList_ShortText(base + L"\\" + std::to_wstring(pid));
    // The folder is prepared while the lock is held, so that no other thread can hang a
    // child's folder below it before a left-over recording of a reused id is gone. A folder
    // of the name that another user made is not ours to empty nor to record into.
    if (!Folder_CreateRecording(e.FolderName, false)) {
        DebugLine(L"*** ERROR: no recording folder of its own for process " + std::to_wstring(pid) + L": " +
                  e.FolderName);
        return std::nullopt;
    }
    // Emptying happens only after Folder_CreateRecording accepted the folder as one to record
    // into, so another user's folder is never emptied.
    DeleteFolderContents(e.FolderName);
    list_.push_back(e);
    return e;
}

std::optional<WATCHLIST_ENTRY> TPIDWatchList::StartWatch_InFolder(uint32_t pid, uint32_t parentPid,
                                                                   const std::wstring& folder,
                                                                   const std::wstring& processName,
                                                                   uint32_t originalSetupPid) {
    std::lock_guard guard(lock_);
    if (Locate(pid) != list_.end()) return std::nullopt;
    WATCHLIST_ENTRY e = MakeEntry(pid, parentPid, processName, originalSetupPid);
    // Used as given apart from trailing backslashes; nothing is created or emptied on disk.
    e.FolderName = WatchList_ShortText(WithoutTrailingBackslashes(folder));
    list_.push_back(e);
    return e;
}

std::optional<WATCHLIST_ENTRY> TPIDWatchList::StartWatch_MsiExec(uint32_t pid, uint32_t parentPid,
                                                                  const std::wstring& logFolder,
                                                                  const std::wstring& processName,
                                                                  uint32_t originalSetupPid) {
    std::lock_guard guard(lock_);
    if (Locate(pid) != list_.end()) return std::nullopt;
    WATCHLIST_ENTRY e = MakeEntry(pid, parentPid, processName, originalSetupPid);
    // Set regardless of the name test that MakeEntry made.
    e.is_msi = true;
    // The folder is taken as given, trailing backslashes included.
    e.FolderName = WatchList_ShortText(logFolder);
    list_.push_back(e);
    return e;
}

bool TPIDWatchList::StopWatch(uint32_t pid) {
    std::lock_guard guard(lock_);
    const auto it = Locate(pid);
    if (it == list_.end()) return false;
    // Erasing from the vector keeps the remaining entries in insertion order.
    list_.erase(it);
    return true;
}

std::optional<WATCHLIST_ENTRY> TPIDWatchList::FindPID(uint32_t pid) const {
    std::lock_guard guard(lock_);
    const auto it = Locate(pid);
    if (it == list_.end()) return std::nullopt;
    // A copy, so later changes to the list do not reach the caller's entry.
    return *it;
}

std::optional<WATCHLIST_ENTRY> TPIDWatchList::FindFirstTerminated() const {
    std::lock_guard guard(lock_);
    const auto it = std::find_if(list_.begin(), list_.end(),
                                 [](const WATCHLIST_ENTRY& e) { return e.SignalReceived_SetupIsDone; });
    if (it == list_.end()) return std::nullopt;
    return *it;
}

WATCHLIST_ENTRY TPIDWatchList::Add_Reboot_Auswertung(uint32_t pid, uint32_t startTime) {
    WATCHLIST_ENTRY e;
    // All three ids are equal, so IsRoot() is true for this entry.
    e.PID = e.ParentPID = e.OriginalSetupPID = pid;
    e.StartTime = startTime;
    // Flagged as finished so that FindFirstTerminated returns it for evaluation.
    e.SignalReceived_SetupIsDone = true;
    e.FolderName = WatchList_ShortText(RecordingsFolder() + L"\\" + std::to_wstring(pid));
    // The entry is built outside the lock, which is taken only for the append; there is no
    // duplicate test.
    std::lock_guard guard(lock_);
    list_.push_back(e);
    return e;
}

bool TPIDWatchList::SetSetupIsDone(uint32_t pid) {
    std::lock_guard guard(lock_);
    const auto it = Locate(pid);
    if (it == list_.end()) return false;
    it->SignalReceived_SetupIsDone = true;
    return true;
}

size_t TPIDWatchList::Count() const {
    std::lock_guard guard(lock_);
    return list_.size();
}

std::vector<WATCHLIST_ENTRY> TPIDWatchList::Entries() const {
    std::lock_guard guard(lock_);
    return list_;
}

bool IsIgnoredProcess(const std::wstring& imagePath) {
    const std::wstring path = Text_Upper(imagePath);
    if (path.find(L"\\VELOMIXER.EXE") != std::wstring::npos) {
        // Matched by "\VELOMIXER.EXE" anywhere in the upper-cased path, before the options list is
        // looked at.
        DebugLine(L"[***ZQ7***] Blacklist : Velomixer.exe -> ignore");
        return true;
    }
    for (const auto& line : GuardOptions.RemoveThisFileNamesFromLogFiles) {
        // A blank line would match every path that holds a "\"; the file cannot carry one,
        // but the list in memory might.
        const std::wstring entry = Text_Trim(line);
        if (entry.empty()) continue;
        if (path.find(L"\\" + Text_Upper(line)) != std::wstring::npos) return true;
    }
    return false;
}
