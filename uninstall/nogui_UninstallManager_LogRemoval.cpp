// Removal by installation log: services, running logged programs, logged files, the
// registry undo import and the logged Uninstall keys, then the logs themselves. Counters
// grow only by what is really gone afterwards.
#include "nogui_UninstallManager_LogRemoval.h"

#include "Backup_Registry.h"
#include "InstallationLog.h"
#include "ProjectMessages.h"
#include "UndoScript.h"
#include "debug_output.h"
#include "file_security.h"
#include "global.h"
#include "reg_script.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "win_handles.h"
#include "work_context.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <optional>
#include <set>

using namespace zq;

namespace {

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// ---- Registry undo file -------------------------------------------------------------

// One thing an undo script deletes or overwrites: a whole key ("[-KEY]"), one value it
// deletes ("NAME"=- / @=-) or one value it sets to other data.
struct UndoTarget {
    HKEY Root = nullptr;
    std::wstring Key;
    bool WholeKey = false;
    std::wstring ValueName;
    bool Deletes = true;
};

// The targets of the operations the import will carry out, in their order. A key line
// alone only creates its key (see MissingKeysNamedBy).
std::vector<UndoTarget> TargetsOf(const std::vector<UndoOperation>& operations) {
    std::vector<UndoTarget> out;
    for (const UndoOperation& op : operations) {
        switch (op.What) {
        case UndoOperation::Kind::DeleteKey: out.push_back({op.Root, op.Path, true, {}, true}); break;
        case UndoOperation::Kind::DeleteValue: out.push_back({op.Root, op.Path, false, op.ValueName, true}); break;
        case UndoOperation::Kind::SetValue: out.push_back({op.Root, op.Path, false, op.ValueName, false}); break;
        case UndoOperation::Kind::OpenKey: break;
        }
    }
    return out;
}

// The snapshot conversion and the old-log import write nothing but value deletions. Older
// versions wrote names from a user's hive and from old logs into them unescaped, so that a
// name could stand as a key line of its own deleting any key: the import of such a file
// gets the value deletions alone.
bool WritesOnlyValueDeletions(const std::wstring& logPath) {
    const std::vector<std::wstring> info = InstallLog_ReadSectionStream(logPath, L"Info");
    for (const wchar_t* key : {L"CreatedFromSnapshots", L"ImportedFromZQ4"})
        if (const auto value = InstallLog_InfoValueOfLines(info, key); value && *value == L"1") return true;
    return false;
}

// The keys the script's key lines name (not those it deletes) and their parents, as far as
// they are missing now: the import creates each of them, even for a value it only deletes.
// Deepest first, so that a parent comes after its children.
std::vector<std::pair<HKEY, std::wstring>> MissingKeysNamedBy(const std::vector<UndoOperation>& operations) {
    std::vector<std::pair<HKEY, std::wstring>> missing;
    std::set<std::wstring> seen;
    for (const UndoOperation& op : operations) {
        if (op.What == UndoOperation::Kind::DeleteKey) continue;
        for (std::wstring k = op.Path; !k.empty();) {
            const std::wstring id = std::to_wstring(reinterpret_cast<uintptr_t>(op.Root)) + L":" + Text_Upper(k);
            if (!seen.insert(id).second || Reg_KeyExists(op.Root, k)) break;
            missing.emplace_back(op.Root, k);
            const size_t slash = k.rfind(L'\\');
            k = slash == std::wstring::npos ? std::wstring() : k.substr(0, slash);
        }
    }
    std::stable_sort(missing.begin(), missing.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    return missing;
}

bool TargetExists(const UndoTarget& d) {
    return d.WholeKey ? Reg_KeyExists(d.Root, d.Key, RegView::Default)
                      : Reg_ValueExists(d.Root, d.Key, d.ValueName, RegView::Default);
}

// Where a key that a script names under a merged or linked root really lives, as the
// backups page restores it: the classes root shows the user's classes over the machine's,
// the current configuration is a key of the machine. Every home that holds the key (or,
// given a value name, the value) is named; none when the root shows it from nowhere known.
std::vector<std::pair<HKEY, std::wstring>> RealPlacesOf(HKEY root, const std::wstring& key,
                                                        const std::wstring* valueName) {
    std::vector<std::pair<HKEY, std::wstring>> homes;
    if (root == HKEY_CLASSES_ROOT) {
        homes = {{HKEY_CURRENT_USER, L"Software\\Classes"}, {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes"}};
    } else if (root == HKEY_CURRENT_CONFIG) {
        homes = {{HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current"}};
    } else {
        return {{root, key}};
    }
    std::vector<std::pair<HKEY, std::wstring>> places;
    for (auto& [home, path] : homes) {
        std::wstring real = key.empty() ? path : path + L"\\" + key;
        const bool holds = valueName ? Reg_ValueExists(home, real, *valueName, RegView::Default)
                                     : Reg_KeyExists(home, real, RegView::Default);
        if (holds) places.emplace_back(home, std::move(real));
    }
    return places;
}

// Runs the program hidden and waits; its exit code, or nothing when it did not start.
std::optional<DWORD> RunHiddenAndWait(const std::wstring& application, const std::wstring& arguments,
                                      const std::wstring& workingFolder) {
    std::wstring commandLine = L"\"" + application + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    // A 32-bit build on 64-bit Windows names the native System folder's reg.exe, so the
    // import reaches the 64-bit view the log was recorded in.
    void* redirection = nullptr;
    const bool redirectionOff = Wow64_IsWow64Process() && Wow64_DisableFsRedirection(redirection);
    const BOOL started = ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                          CREATE_NO_WINDOW, nullptr,
                                          workingFolder.empty() ? nullptr : workingFolder.c_str(), &si, &pi);
    if (redirectionOff) Wow64_RevertFsRedirection(redirection);
    if (!started) return std::nullopt;
    unique_handle process(pi.hProcess);
    unique_handle thread(pi.hThread);
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 1;
    if (!::GetExitCodeProcess(process.get(), &code)) return std::nullopt;
    return code;
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// ---- Files ----------------------------------------------------------------------------

using SfcIsFileProtectedFn = BOOL(WINAPI*)(HANDLE, LPCWSTR);

// Windows File Protection's own answer, when the system has the service at all.
bool IsProtectedBySystem(const std::wstring& file) {
    static const unique_hmodule sfc(::LoadLibraryW(L"sfc.dll"));
    if (!sfc) return false;
    const auto isProtected = reinterpret_cast<SfcIsFileProtectedFn>(
        reinterpret_cast<void*>(::GetProcAddress(sfc.get(), "SfcIsFileProtected")));
    return isProtected && isProtected(nullptr, file.c_str());
}

// ---- Processes ------------------------------------------------------------------------

std::wstring ImagePathOf(HANDLE process) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(path.size());
        if (::QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
            path.resize(size);
            return path;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        path.resize(path.size() * 2);
    }
    return {};
}

// Ends every process whose image is the file; the number ended.
int EndProcessesStartedFrom(const std::wstring& file) {
    const std::wstring wanted = Text_Upper(Path_FullPath(file));
    unique_handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) {
        snapshot.release();
        return 0;
    }
    int ended = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == 0 || entry.th32ProcessID == ::GetCurrentProcessId()) continue;
        unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                                            FALSE, entry.th32ProcessID));
        if (!process) continue;
        if (Text_Upper(ImagePathOf(process.get())) != wanted) continue;
        if (!::TerminateProcess(process.get(), 0)) continue;
        // The file is deleted next; the image stays locked until the process is gone.
        ::WaitForSingleObject(process.get(), 5000);
        ++ended;
    }
    return ended;
}

// ---- Services -------------------------------------------------------------------------

// Stops and deletes the service by its exact name through the service manager.
void StopAndDeleteService(const std::wstring& name) {
    unique_schandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return;
    unique_schandle service(::OpenServiceW(manager.get(), name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service) return;
    SERVICE_STATUS status{};
    if (::ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        for (int i = 0; i < 50 && status.dwCurrentState != SERVICE_STOPPED; ++i) {
            ::Sleep(100);
            if (!::QueryServiceStatus(service.get(), &status)) break;
        }
    }
    ::DeleteService(service.get());
}

bool IsExcludedService(const std::wstring& name) {
    const std::wstring upper = Text_Upper(name);
    return upper == L"EVENTLOG" || upper == L"PSCHED" || upper == L"SHAREDACCESS";
}

// Each element of a key path a plain name: no empty element (doubled or trailing
// backslash), no "." or "..", no control character (a NUL would end the path early).
bool IsPlainKeyPath(const std::wstring& path) {
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(L'\\', start);
        const std::wstring part = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (part.empty() || part == L"." || part == L"..") return false;
        for (wchar_t c : part)
            if (c < L' ') return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

// The log names keys in upper case; a restore creates the entry's key by the name its
// backup gives, so the backup names it as the registry stores it.
std::wstring AsStored(HKEY root, const std::wstring& key) {
    const auto slash = key.rfind(L'\\');
    if (slash == std::wstring::npos) return key;
    const std::wstring parent = key.substr(0, slash);
    const std::wstring upper = Text_Upper(key.substr(slash + 1));
    std::vector<std::wstring> names;
    Reg_GetKeyNames(root, parent, names);
    for (const std::wstring& name : names)
        if (Text_Upper(name) == upper) return parent + L"\\" + name;
    return key;
}

// A program's name on one line: it stands in a question and in a backup's description.
std::wstring OneLineProgramName(std::wstring name) {
    std::replace_if(name.begin(), name.end(), [](wchar_t c) { return c < L' '; }, L' ');
    return Text_Trim(name);
}

// An Uninstall entry by its DisplayName, else by its key's own name. The caller's name for
// it comes first: an uninstaller may have removed the entry already.
std::wstring LogProgramNameOf(HKEY root, const std::wstring& key, const std::wstring& line,
                              const LogProgramNamer& knownName) {
    if (knownName)
        if (std::wstring name = OneLineProgramName(knownName(line)); !name.empty()) return name;
    if (std::wstring name = OneLineProgramName(Reg_ReadString(root, key, L"DisplayName")); !name.empty()) return name;
    const std::wstring stored = AsStored(root, key);
    return OneLineProgramName(stored.substr(stored.rfind(L'\\') + 1));
}

}  // namespace

bool LogRemoval_UninstallEntryKey(const std::wstring& line, const std::vector<std::wstring>& uninstallPaths,
                                  HKEY& root, std::wstring& key) {
    const std::wstring upper = Text_Upper(line);
    if (!IsPlainKeyPath(upper)) return false;
    HKEY lineRoot = nullptr;
    std::wstring hive;   // "<SID>\" for a user's key
    std::wstring below;  // the path below the machine's or the user's hive
    if (StartsWith(upper, L"MACHINE\\")) {
        lineRoot = HKEY_LOCAL_MACHINE;
        below = upper.substr(8);
    } else if (StartsWith(upper, L"USER\\")) {
        lineRoot = HKEY_USERS;
        const size_t slash = upper.find(L'\\', 5);
        if (slash == std::wstring::npos) return false;
        hive = upper.substr(5, slash - 4);
        below = upper.substr(slash + 1);
    } else {
        return false;
    }
    for (std::wstring path : uninstallPaths) {
        while (!path.empty() && path.back() == L'\\') path.pop_back();
        if (path.empty()) continue;
        const std::wstring prefix = Text_Upper(path) + L"\\";
        // One element below the Uninstall key: an entry, never the key itself.
        if (!StartsWith(below, prefix) || below.find(L'\\', prefix.size()) != std::wstring::npos) continue;
        root = lineRoot;
        key = hive + below;
        return true;
    }
    return false;
}

std::vector<LogProgram> LogRemoval_ProgramsOf(const std::wstring& logPath,
                                              const std::vector<std::wstring>& uninstallPaths,
                                              const LogProgramNamer& knownName) {
    std::vector<LogProgram> programs;
    std::set<std::wstring> keys;
    for (const std::wstring& line : InstallLog_ReadSectionStream(logPath, L"UninstallFullKeys")) {
        HKEY root = nullptr;
        std::wstring key;
        if (!LogRemoval_UninstallEntryKey(line, uninstallPaths, root, key)) continue;
        const std::wstring id = (root == HKEY_LOCAL_MACHINE ? L"M:" : L"U:") + key;
        if (!keys.insert(id).second) continue;
        programs.push_back({LogProgramNameOf(root, key, line, knownName), line});
    }
    std::vector<std::wstring> names;
    std::set<std::wstring> seen;
    for (const std::wstring& line : InstallLog_ReadSectionStream(logPath, L"DisplayNames")) {
        std::wstring name = OneLineProgramName(line);
        if (!name.empty() && seen.insert(Text_Upper(name)).second) names.push_back(std::move(name));
    }
    if (names.size() <= programs.size()) return programs;
    for (std::wstring& name : names) {
        const bool named = std::any_of(programs.begin(), programs.end(), [&](const LogProgram& p) {
            return Text_CompareOrdinalNoCase(p.Name, name) == 0;
        });
        if (!named) programs.push_back({std::move(name), {}});
    }
    return programs;
}

std::vector<std::wstring> LogRemoval_ProgramsOf(const std::wstring& logPath) {
    std::vector<std::wstring> names;
    for (LogProgram& p : LogRemoval_ProgramsOf(logPath, {UNINSTALL_PATH, UNINSTALL_PATH_WOW}))
        names.push_back(std::move(p.Name));
    return names;
}

// ---- TLogRemoval ----------------------------------------------------------------------

TLogRemoval::TLogRemoval()
    : LogsFolders{g_Folders.LogsFolder, g_Folders.OldLogsFolder},
      SystemFolder(App_System().SystemFolder),
      WindowsFolder(App_System().WindowsFolder),
      BackupFolder(App_System().ProgramFolder + L"\\Backups"),
      IsProtectedFile(IsProtectedBySystem) {}

namespace {

// The state of one Run: the entry, its counters so far and the backup file shared by the
// keys it deletes.
class RemovalRun {
public:
    RemovalRun(TLogRemoval& owner, const TTreeData_Uninstall& entry, WorkContext& work)
        : owner_(owner), entry_(entry), work_(work) {}

    TUninstallCounters Counts;

    // Reads the undo file into the script the import will take; false (and the file named
    // as refused) when it has a line this reading does not understand. Done before anything
    // of the log is removed: a log is applied whole or not at all.
    bool ReadUndoFile();
    void Services();
    void Processes();
    void Files();
    // False when the import was refused because what it deletes could not all be saved.
    bool Registry();
    void UninstallKeys();
    void CorrectCounters();
    void DeleteLogs();
    // The backup's description names the programs whose entries it holds.
    void DescribeBackup();
    // The log's programs by name, read before anything goes: the import takes their
    // entries' DisplayName values with it.
    void NamePrograms();
    // Everything that was meant to go is gone (or marked for the restart).
    bool Complete() const { return complete_; }

private:
    void Show(const std::wstring& status, const std::wstring& item) {
        work_.PumpNow();
        if (owner_.Status) owner_.Status(item.empty() ? status : status + L" " + item);
    }
    // The run's backup, described when first needed; none when it cannot be written.
    TRegistryBackupSession* Session();
    // Saves the key before it goes; false when it could not be saved (it must then stay).
    bool BackUp(HKEY root, const std::wstring& key);
    // Saves every key and value the undo import will delete or overwrite, where it really
    // lives, and puts the backup on disk; false when any of it could not be saved.
    bool BackUpUndoTargets(const std::vector<UndoTarget>& targets);
    void Keep(const std::wstring& item, TLogRemovalKeptReason reason) {
        DebugLine(L"Removal by log keeps: " + item);
        owner_.Kept.push_back({item, reason});
    }
    void Stayed(const std::wstring& item, TLogRemovalStayedReason reason) {
        DebugLine(L"*** ERROR: removal by log not complete, this stays: " + item);
        owner_.Stayed.push_back({item, reason});
        complete_ = false;
    }
    // The name of the program whose entry the [UninstallFullKeys] line names.
    std::wstring ProgramNameOf(HKEY root, const std::wstring& key, const std::wstring& line);
    void CountDeletedFile(const std::wstring& file);

    // The programs the log belongs to, joined for a description: the entry's own name when
    // the log is its alone.
    std::wstring LogProgramsText();
    std::wstring NameOfLine(const std::wstring& line) const {
        return !entry_.Key.empty() && InstallLog_LineNamesKey(line, Text_Upper(entry_.Key)) ? entry_.DisplayName
                                                                                           : std::wstring();
    }

    TLogRemoval& owner_;
    const TTreeData_Uninstall& entry_;
    WorkContext& work_;
    std::unique_ptr<TRegistryBackupSession> backup_;
    std::vector<std::wstring> savedEntries_;  // names of the programs whose entries the backup holds
    std::set<std::wstring> markedForReboot_;  // upper case
    std::wstring undoFile_;                   // empty: the log has none
    std::vector<UndoOperation> operations_;   // what the undo file asks, as read
    std::wstring script_;                     // the script written from them alone
    std::vector<LogProgram> programs_;        // the log's programs, named before anything went
    bool complete_ = true;
};

// Names joined as the description's template quotes one: A", "B within "%1".
std::wstring JoinedProgramNames(const std::vector<std::wstring>& names) {
    std::wstring text;
    for (const std::wstring& name : names) text += (text.empty() ? L"" : L"\", \"") + name;
    return text;
}

void RemovalRun::NamePrograms() {
    programs_ = LogRemoval_ProgramsOf(entry_.Protokollfile, owner_.UninstallPaths,
                                      [this](const std::wstring& line) { return NameOfLine(line); });
}

std::wstring RemovalRun::ProgramNameOf(HKEY root, const std::wstring& key, const std::wstring& line) {
    for (const LogProgram& p : programs_)
        if (!p.Line.empty() && Text_CompareOrdinalNoCase(p.Line, line) == 0) return p.Name;
    return LogProgramNameOf(root, key, line, [this](const std::wstring& l) { return NameOfLine(l); });
}

std::wstring RemovalRun::LogProgramsText() {
    std::vector<std::wstring> names;
    for (const LogProgram& p : programs_) names.push_back(p.Name);
    return names.size() > 1 ? JoinedProgramNames(names) : entry_.DisplayName;
}

void RemovalRun::DescribeBackup() {
    // Without an entry of its own it keeps the description it was made with: what it holds
    // (values, services) the log made for all of its programs.
    if (!backup_ || savedEntries_.empty()) return;
    if (!backup_->Describe(L"UNINSTALL_DELETED", JoinedProgramNames(savedEntries_)))
        DebugLine(L"*** ERROR: backup not described anew");
}

TRegistryBackupSession* RemovalRun::Session() {
    if (!backup_) {
        auto session = std::make_unique<TRegistryBackupSession>(owner_.BackupFolder, L"UNINSTALL",
                                                                L"UNINSTALL_DELETED", LogProgramsText());
        if (!session->Described()) return nullptr;
        backup_ = std::move(session);
    }
    return backup_.get();
}

bool RemovalRun::BackUp(HKEY root, const std::wstring& key) {
    TRegistryBackupSession* session = Session();
    if (!session) return false;
    const bool saved = session->SaveKey(root, key, RegView::Default);
    return session->Flush() && saved;
}

bool RemovalRun::BackUpUndoTargets(const std::vector<UndoTarget>& targets) {
    TRegistryBackupSession* session = Session();
    if (!session) return false;
    bool saved = true;
    for (const UndoTarget& t : targets) {
        const auto places = RealPlacesOf(t.Root, t.Key, t.WholeKey ? nullptr : &t.ValueName);
        if (places.empty()) saved = false;
        for (const auto& [root, key] : places) {
            // The native reg.exe imports into the 64-bit view (the only one on 32-bit Windows).
            saved = (t.WholeKey ? session->SaveKey(root, key, RegView::Default)
                                : session->SaveValue(root, key, t.ValueName, RegView::Default)) &&
                    saved;
        }
        if (!saved) break;
    }
    return session->Flush() && saved;
}

void RemovalRun::Services() {
    for (const auto& name : InstallLog_ReadSectionWhole(entry_.Protokollfile, L"Services")) {
        if (name.empty() || IsExcludedService(name)) continue;
        // A name with a backslash would reach another key than the service's own.
        if (name.find(L'\\') != std::wstring::npos) continue;
        const std::wstring key = owner_.ServicesKey + L"\\" + name;
        if (!Reg_KeyExists(owner_.ServicesRoot, key)) continue;
        Show(MESSAGE_ZQ7_DOUNINSTALL_STATUS_SERVICES, name);
        if (!BackUp(owner_.ServicesRoot, key)) {
            Stayed(name, TLogRemovalStayedReason::NotBackedUp);
            continue;
        }
        StopAndDeleteService(name);
        // The manager drops the key once the last handle to the service is closed.
        const DWORD start = ::GetTickCount();
        bool gone = false;
        do {
            ::Sleep(200);
            gone = !Reg_KeyExists(owner_.ServicesRoot, key);
        } while (!gone && ::GetTickCount() - start < owner_.ServiceGoneTimeoutMs);
        if (!gone) {
            Stayed(name, TLogRemovalStayedReason::StillThere);
            continue;
        }
        ++Counts.Other;
        ++Counts.RegistryKeys;
    }
}

void RemovalRun::Processes() {
    for (const auto& file : InstallLog_ReadSectionWhole(entry_.Protokollfile, L"Files_Added")) {
        if (file.size() <= 4 || Text_Upper(file.substr(file.size() - 4)) != L".EXE") continue;
        Show(MESSAGE_ZQ7_DOUNINSTALL_STATUS_TERMINATE_EXE, file);
        Counts.Other += static_cast<uint64_t>(EndProcessesStartedFrom(file));
    }
}

void RemovalRun::Files() {
    const std::wstring windows = Text_Upper(owner_.WindowsFolder);
    ConfinedDeletions deletions;  // each folder walked once for all of its files
    for (const auto& file : InstallLog_ReadSectionWhole(entry_.Protokollfile, L"Files_Added")) {
        const std::wstring upper = Text_Upper(file);
        if (upper.find(L"\\NTUSER") != std::wstring::npos) continue;
        if (!windows.empty() && (upper.find(windows + L"\\INF\\") != std::wstring::npos ||
                                 upper.find(windows + L"\\LASTGOOD\\INF\\") != std::wstring::npos))
            continue;
        // Another computer's name is never resolved: not even its existence is asked.
        if (!Path_IsOnLocalFixedDrive(file)) {
            Keep(file, TLogRemovalKeptReason::NotOnLocalFixedDrive);
            continue;
        }
        if (!File_Exists(file) || markedForReboot_.count(upper)) continue;
        if (owner_.IsProtectedFile && owner_.IsProtectedFile(file)) continue;
        Show(MESSAGE_ZQ7_DOUNINSTALL_STATUS_DELETEFILE, file);
        const int64_t size = File_GetSize(file);
        // Logged files lie anywhere, users' profiles included: the folders on the way are
        // held from the drive's root down while the file is checked and deleted, so that
        // none can be swapped for a link meanwhile.
        if (deletions.RemoveFile(file)) {
            ++Counts.Files;
            Counts.Bytes += size > 0 ? static_cast<uint64_t>(size) : 0;
            continue;
        }
        // Only a file in use waits for the restart. A path through a link would remove
        // something the installation never wrote: such a file is neither deleted nor marked
        // for deletion, and being no file of the program it keeps no log.
        const DWORD error = ::GetLastError();
        if (error == ERROR_CONFINED_LINK) continue;
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION &&
            error != ERROR_USER_MAPPED_FILE) {
            // Any other refusal (a path the walk cannot take, a failing drive) leaves the
            // program's file: the log stays to be applied again. One gone meanwhile is gone.
            if (File_Exists(file)) Stayed(file, TLogRemovalStayedReason::StillThere);
            continue;
        }
        // The deletion at restart runs as SYSTEM by this path: someone who can replace a
        // folder on it by a link before then would have the system delete what the link
        // leads to.
        if (Path_FoldersChangeableByNonAdmins(file)) {
            Keep(file, TLogRemovalKeptReason::LockedInChangeableFolder);
            continue;
        }
        if (::MoveFileExW(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            ++Counts.Files;
            Counts.Bytes += size > 0 ? static_cast<uint64_t>(size) : 0;
            ++owner_.FilesDeleteOnReboot;
            markedForReboot_.insert(upper);
        } else {
            Stayed(file, TLogRemovalStayedReason::StillThere);
        }
    }
}

bool RemovalRun::ReadUndoFile() {
    const std::wstring undoFile = entry_.regundofile.empty() ? InstallLog_ExistingUndoFileOf(entry_.Protokollfile)
                                                             : entry_.regundofile;
    if (undoFile.empty()) return true;
    // The file is read once, into what it asks, through the handle its owner is asked on:
    // the logs folder lets every desktop user add files, and one may have put an undo file
    // beside the log after the log was found trusted. What is imported is a script written
    // from what was read alone, never the file as found, so that nothing is deleted that was
    // not saved. A file with a line this reading does not understand is not applied at all.
    const InstallLogUndoFile undo = InstallLog_ReadUndoFileTrusted(undoFile);
    if (!undo.Found) return true;
    if (!undo.Trusted) {
        DebugLine(L"*** ERROR: log not applied, its undo file is another user's, a link or cannot be read: " + undoFile);
        owner_.UntrustedLogs.push_back(entry_.Protokollfile);
        return false;
    }
    const std::optional<std::wstring>& text = undo.Text;
    const UndoScriptReading reading = text ? UndoScript_Read(*text) : UndoScriptReading{};
    std::vector<UndoOperation> operations =
        text && reading.Sound() ? UndoScript_Operations(reading, WritesOnlyValueDeletions(entry_.Protokollfile))
                                : std::vector<UndoOperation>{};
    const std::optional<std::wstring> script =
        text && reading.Sound() ? UndoScript_Text(operations) : std::optional<std::wstring>{};
    if (!script) {
        DebugLine(L"*** ERROR: log not applied, line " + std::to_wstring(reading.FaultLine) +
                  L" of its undo file is not understood: " + undoFile);
        owner_.UndoFilesRefused.push_back({entry_.Protokollfile, undoFile, reading.FaultLine, reading.FaultText});
        return false;
    }
    undoFile_ = undoFile;
    operations_ = std::move(operations);
    script_ = *script;
    return true;
}

bool RemovalRun::Registry() {
    if (undoFile_.empty()) return true;
    const std::wstring& undoFile = undoFile_;
    const std::vector<UndoOperation>& operations = operations_;
    Show(MESSAGE_ZQ7_DOUNINSTALL_STATUS_REGISTRY, {});
    // What the script deletes or overwrites and what of it is there now: all of that is
    // saved before the import, and afterwards only what really went away is counted.
    std::vector<UndoTarget> present, changed;
    for (auto& t : TargetsOf(operations)) {
        if (!TargetExists(t)) continue;
        changed.push_back(t);
        if (t.Deletes) present.push_back(std::move(t));
    }
    if (!changed.empty() && !BackUpUndoTargets(changed)) {
        DebugLine(L"*** ERROR: undo file not imported, what it deletes could not be backed up: " + undoFile);
        owner_.RegistryNotBackedUp.push_back(entry_.Protokollfile);
        return false;
    }

    const auto created = MissingKeysNamedBy(operations);
    const std::wstring copy = Backup_WriteImportCopy(owner_.BackupFolder, script_);
    if (!copy.empty()) {
        const std::optional<DWORD> code =
            RunHiddenAndWait(owner_.SystemFolder + L"\\reg.exe", L"import \"" + copy + L"\"", FolderOf(undoFile));
        ::DeleteFileW(copy.c_str());
        // Keys the uninstaller had already removed came back empty with the script's key
        // lines: they go again, and are no part of what this run removed.
        for (const auto& [root, key] : created) {
            DWORD values = 0, subkeys = 0;
            if (Reg_GetKeyInfo(root, key, values, subkeys) && values == 0 && subkeys == 0) Reg_DeleteKey(root, key);
        }
        if (code && *code == 0) {
            for (const auto& d : present) {
                if (TargetExists(d)) continue;
                if (d.WholeKey) ++Counts.RegistryKeys;
                else ++Counts.RegistryValues;
            }
        } else {
            Stayed(undoFile, TLogRemovalStayedReason::ImportFailed);
        }
    } else {
        // No copy for reg.exe to read (a full temp drive): nothing was imported.
        Stayed(undoFile, TLogRemovalStayedReason::ImportFailed);
    }
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return true;
}

void RemovalRun::UninstallKeys() {
    for (const auto& line : InstallLog_ReadSectionWhole(entry_.Protokollfile, L"UninstallFullKeys")) {
        HKEY root = nullptr;
        std::wstring key;
        if (!LogRemoval_UninstallEntryKey(line, owner_.UninstallPaths, root, key)) {
            Keep(line, TLogRemovalKeptReason::NotAnUninstallEntry);
            continue;
        }
        // Short paths are the roots' own branches (SOFTWARE, SYSTEM...), never an entry.
        if (key.size() <= 16 || !Reg_KeyExists(root, key)) continue;
        work_.PumpNow();
        const std::wstring name = ProgramNameOf(root, key, line);
        // Without its backup the entry stays, and so does the log that names it.
        if (!BackUp(root, AsStored(root, key))) {
            Stayed(line, TLogRemovalStayedReason::NotBackedUp);
            continue;
        }
        if (std::find(savedEntries_.begin(), savedEntries_.end(), name) == savedEntries_.end())
            savedEntries_.push_back(name);
        if (Reg_DeleteKey(root, key)) ++Counts.RegistryKeys;
        else Stayed(line, TLogRemovalStayedReason::StillThere);
    }
}

void RemovalRun::CorrectCounters() {
    if (entry_.falsch_deinstalliert) return;
    // Registry figures are what this run removed itself (counted where it happened): what
    // the uninstaller removed before is not credited a second time.
    // The log's size stands for the files only when none of them is left.
    bool anyFileLeft = false;
    for (const wchar_t* section : {L"Files_Added", L"ReplaceFilesOnReboot"})
        for (const auto& file : InstallLog_ReadSectionWhole(entry_.Protokollfile, section))
            if (!file.empty() && (!Path_IsOnLocalFixedDrive(file) ||
                                  (File_Exists(file) && !markedForReboot_.count(Text_Upper(file)))))
                anyFileLeft = true;
    const InstallLogInfo info = InstallLog_ReadInfo(entry_.Protokollfile);
    if (!anyFileLeft && info.TotalBytes && *info.TotalBytes > 0 &&
        Counts.Bytes < static_cast<uint64_t>(*info.TotalBytes))
        Counts.Bytes = static_cast<uint64_t>(*info.TotalBytes);
}

void RemovalRun::CountDeletedFile(const std::wstring& file) {
    if (!File_Exists(file)) return;
    const int64_t size = File_GetSize(file);
    // The logs folders take files from the desktop user: held from the drive's root down.
    if (!File_DeleteConfined(file)) return;
    ++Counts.Files;
    Counts.Bytes += size > 0 ? static_cast<uint64_t>(size) : 0;
}

void RemovalRun::DeleteLogs() {
    std::vector<std::wstring> logs;
    if (!entry_.Key.empty()) InstallLog_FindLogsOfKey(Text_Upper(entry_.Key), owner_.LogsFolders, logs);
    // The entry's own log goes too, even when the lookup does not join it (an older
    // format version, or a Key it does not name).
    bool ownListed = false;
    for (const auto& log : logs) ownListed = ownListed || Text_CompareOrdinalNoCase(log, entry_.Protokollfile) == 0;
    if (!ownListed) logs.push_back(entry_.Protokollfile);
    for (const auto& log : logs) {
        // Another log of the key that belongs to several programs is theirs as well: it goes
        // only when it is applied as a program's own log.
        if (Text_CompareOrdinalNoCase(log, entry_.Protokollfile) != 0 &&
            LogRemoval_ProgramsOf(log, owner_.UninstallPaths).size() > 1)
            continue;
        CountDeletedFile(log);
        // Named as every reader names it: another log's undo file may differ from this one's
        // by its last extension only.
        if (const std::wstring undo = InstallLog_UndoFileOf(log); undo != log) CountDeletedFile(undo);
    }
}

}  // namespace

bool TLogRemoval::Run(const TTreeData_Uninstall& entry, TUninstallCounters& counters, WorkContext& work) {
    if (entry.Protokollfile.empty()) return true;
    // A log another user wrote could name any file, service or key: it is never applied.
    if (!InstallLog_Trusted(entry.Protokollfile)) {
        DebugLine(L"*** ERROR: installation log of another user not applied: " + entry.Protokollfile);
        UntrustedLogs.push_back(entry.Protokollfile);
        return false;
    }
    // A damaged log cannot tell what was installed: applied, it would remove a part or
    // nothing and then be deleted as if it had been applied.
    if (InstallLog_Damaged(entry.Protokollfile)) {
        DebugLine(L"*** ERROR: damaged installation log not applied: " + entry.Protokollfile);
        DamagedLogs.push_back(entry.Protokollfile);
        return false;
    }
    RemovalRun run(*this, entry, work);
    run.NamePrograms();
    if (!run.ReadUndoFile()) return false;
    run.Services();
    run.Processes();
    run.Files();
    const bool registryApplied = run.Registry();
    run.UninstallKeys();
    run.DescribeBackup();
    run.CorrectCounters();
    // A log whose registry changes are still to be applied, or that names anything else
    // that should have gone and stayed, stays for another attempt.
    const bool whole = registryApplied && run.Complete();
    if (whole) run.DeleteLogs();
    TUninstallCounters& c = run.Counts;
    if (c.Files > 0 && c.Bytes == 0) c.Bytes = entry.SizeKB * 1024;
    counters.Files += c.Files;
    counters.Bytes += c.Bytes;
    counters.RegistryKeys += c.RegistryKeys;
    counters.RegistryValues += c.RegistryValues;
    counters.Other += c.Other;
    return whole;
}
