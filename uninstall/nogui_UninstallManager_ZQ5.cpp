// Installed-programs inventory: scanning the Uninstall keys, joining logs, sizes, dates,
// IDs and ratings, and the sort rules of the programs lists.
#include "nogui_UninstallManager_ZQ5.h"
#include "work_context.h"

#include "Backup_Registry.h"
#include "InstallationLog.h"
#include "ProjectMessages.h"
#include "global.h"
#include "nogui_Rating.h"
#include "vurn_INI.h"
#include "vurn_apptools2.h"
#include "vurn_Utils.h"
#include "vurn_disk.h"
#include "win_handles.h"
#include "debug_output.h"
#include "text_helpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <unordered_map>
#include <unordered_set>

namespace {

using zq::unique_hkey;

// Everything up to and including the last "\" (empty when there is none).
std::wstring parent_folder_of(const std::wstring& path) {
    const size_t cut = path.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

// Entries can be written by others and the page runs as administrator: a folder or file
// an entry names is looked at only on a local fixed drive, so no name of another computer
// is ever resolved (which would hand it the administrator's credentials). A drive's kind is
// asked once per read: it does not change while the list is read, and asking costs a visit
// to the drive.
bool local_folder_exists(DriveTypeCache& drives, const std::wstring& folder) {
    return drives.IsOnLocalFixedDrive(folder) && Folder_Exists(folder);
}
TDateTime local_creation_time(DriveTypeCache& drives, const std::wstring& path) {
    return drives.IsOnLocalFixedDrive(path) ? File_GetCreationTime(path) : 0;
}

std::wstring with_backslash(std::wstring path) {
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

bool ends_with_ci(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && Text_Upper(text.substr(text.size() - tail.size())) == Text_Upper(tail);
}

TDateTime local_time_of(const FILETIME& utc) {
    FILETIME local;
    SYSTEMTIME st;
    if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &st)) return 0;
    return DateTime_FromSystemTime(st);
}

TDateTime file_last_write_time(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d)) return 0;
    return local_time_of(d.ftLastWriteTime);
}

// ---- values of an open key, converted as the registry helpers convert them -----------------

std::wstring read_string(HKEY key, const wchar_t* name) { return Reg_QueryString(key, name); }
bool value_exists(HKEY key, const wchar_t* name) { return Reg_QueryValueExists(key, name); }
int32_t read_integer(HKEY key, const wchar_t* name) { return Reg_QueryInteger(key, name); }

// A folder-size cache value: the KB count of a QWORD (or DWORD); 0 when absent.
uint64_t read_size_kb(HKEY key, const std::wstring& name) {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!Reg_QueryRaw(key, name, type, data)) return 0;
    if ((type == REG_QWORD && data.size() <= 8) || (type == REG_DWORD && data.size() <= 4)) {
        uint64_t kb = 0;
        for (size_t i = 0; i < data.size(); ++i) kb |= static_cast<uint64_t>(data[i]) << (8 * i);
        return kb;
    }
    return 0;
}

// A log's figures and date (its last write), which win over the entry's.
void apply_log_figures(TTreeData_Uninstall& data, const InstallLogInfo& info, const std::wstring& existingUndoFile,
                       TDateTime logWritten) {
    data.InstallDate = logWritten;
    const auto cardinal = [](const std::optional<int64_t>& v) {
        return v && *v >= 0 && *v <= UINT32_MAX ? static_cast<uint32_t>(*v) : 0u;
    };
    data.Protokoll_FileCount = cardinal(info.FileCount);
    data.Protokoll_RegCount = cardinal(info.RegistryValues);
    data.Protokoll_TooksMS = cardinal(info.InstallTookMs);
    // TotalBytes is a 64-bit count.
    if (data.SizeKB == 0 && info.TotalBytes && *info.TotalBytes > 0) {
        data.SizeKB = (static_cast<uint64_t>(*info.TotalBytes) + 512) / 1024;
        data.SizeKB_FromLog = true;
    }
    data.regundofile = existingUndoFile;
}

// ---- short names ---------------------------------------------------------------------------

std::wstring long_path_of(const std::wstring& path) {
    const DWORD need = ::GetLongPathNameW(path.c_str(), nullptr, 0);
    if (!need) return path;
    std::wstring out(need, L'\0');
    const DWORD got = ::GetLongPathNameW(path.c_str(), out.data(), need);
    if (!got || got >= need) return path;
    out.resize(got);
    return out;
}

// ---- dates -----------------------------------------------------------------------------------

bool digits_to_int(const std::wstring& text, int& out) {
    if (text.empty()) return false;
    int v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        v = v * 10 + (c - L'0');
    }
    out = v;
    return true;
}

TDateTime encode_date(int year, int month, int day) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > days[month - 1] + (month == 2 && leap ? 1 : 0)) return 0;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    return DateTime_FromSystemTime(st);
}

// The root named by a log line's prefix and the path below it; false for an unknown root.
bool resolve_log_key(const std::wstring& line, HKEY& root, std::wstring& path) {
    return Reg_SplitRootPath(line, root, path) && !path.empty();
}

// ---- one Uninstall entry ----------------------------------------------------------------------

// The Windows and System folders, which are never a program's folder.
class SystemFolders {
public:
    explicit SystemFolders(const AppSystemInfo& sys)
        : windows_(Text_Upper(sys.WindowsFolder)), system_(Text_Upper(sys.SystemFolder)) {}
    bool Matches(const std::wstring& folder) const {
        std::wstring u = Text_Upper(folder);
        while (!u.empty() && u.back() == L'\\') u.pop_back();
        return u == windows_ || u == system_;
    }

private:
    std::wstring windows_, system_;
};

// Calls fn(name, last write time) for each subkey in enumeration order, names of any length.
template <typename Fn>
void for_each_subkey(HKEY parent, Fn fn) {
    std::vector<wchar_t> name(256);
    for (DWORD i = 0;; ++i) {
        DWORD len = static_cast<DWORD>(name.size());
        FILETIME written{};
        LONG rc = ::RegEnumKeyExW(parent, i, name.data(), &len, nullptr, nullptr, nullptr, &written);
        if (rc == ERROR_MORE_DATA) {
            name.resize(32768);
            len = static_cast<DWORD>(name.size());
            rc = ::RegEnumKeyExW(parent, i, name.data(), &len, nullptr, nullptr, nullptr, &written);
        }
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_SUCCESS) fn(std::wstring(name.data(), len), written);
    }
}

// Updates name a parent key, or carry "(KB" after the first character of their name.
bool is_update(const std::wstring& displayName, const std::wstring& parentKeyName) {
    const size_t kb = displayName.find(L"(KB");
    return !parentKeyName.empty() || (kb != std::wstring::npos && kb > 0);
}

// An entry without an uninstall string is removed through its Windows Installer package:
// LocalPackage, else the first package in its InstallSource folder.
std::wstring uninstall_command_of(DriveTypeCache& drives, HKEY entry, const std::wstring& uninstallString) {
    std::wstring command = uninstallString;
    if (command.empty() && value_exists(entry, L"LocalPackage")) {
        const std::wstring package = read_string(entry, L"LocalPackage");
        command = ends_with_ci(package, L".msi") ? L"msiexec /x \"" + package + L"\"" : package;
    }
    if (command.empty()) {
        const std::wstring source = read_string(entry, L"InstallSource");
        if (local_folder_exists(drives, source)) {
            std::vector<std::wstring> packages;
            Folder_FindFiles(with_backslash(source), L"*.msi", packages);
            if (!packages.empty()) command = L"msiexec /x \"" + packages.front() + L"\"";
        }
    }
    return command;
}

// The program folder: InstallLocation, else the existing folder of the icon file or of the
// uninstaller; unquoted and ending in "\"; empty for a drive root or the system's folders.
std::wstring install_location_of(DriveTypeCache& drives, const std::wstring& value, const std::wstring& iconFile,
                                 const std::wstring& uninstallString, const SystemFolders& system) {
    std::wstring location = value;
    if (location.empty() && local_folder_exists(drives, parent_folder_of(iconFile)))
        location = parent_folder_of(iconFile);
    if (location.empty()) {
        if (local_folder_exists(drives, parent_folder_of(uninstallString))) {
            location = parent_folder_of(uninstallString);
        } else {
            const std::wstring folder = parent_folder_of(Path_FileFromRundllCommandLine(uninstallString));
            if (local_folder_exists(drives, folder)) location = folder;
        }
    }
    if (location.size() >= 2 && location.front() == L'"' && location.back() == L'"')
        location = location.substr(1, location.size() - 2);
    location = with_backslash(location);
    if (location.size() <= 4 || system.Matches(location) || !drives.IsOnLocalFixedDrive(location)) location.clear();
    return location;
}


// DisplayIcon's file and index, else the uninstaller's program file (long name) at index 0.
void set_icon(DriveTypeCache& drives, TTreeData_Uninstall& d, const std::wstring& displayIcon, const std::wstring& iconFile, int32_t iconIndex,
              const std::wstring& command) {
    if (!displayIcon.empty()) {
        d.IconFile_File = iconFile;
        d.IconFile_Index = iconIndex;
        return;
    }
    std::wstring exe = Path_ExeFromCommandLine(command);
    if (exe.find(L'~') != std::wstring::npos && drives.IsOnLocalFixedDrive(exe)) exe = long_path_of(exe);
    d.IconFile_File = exe;
    d.IconFile_Index = 0;
}

// For an entry that names no date: the program folder's creation, the icon folder's
// creation (not a system folder), the key's last write, the icon file's creation.
TDateTime fallback_install_date(DriveTypeCache& drives, const std::wstring& installLocationValue, const std::wstring& iconFile,
                                const FILETIME& keyWritten, const SystemFolders& system) {
    TDateTime date = 0;
    if (!installLocationValue.empty()) date = local_creation_time(drives, with_backslash(installLocationValue));
    if (date == 0 && !iconFile.empty()) {
        const std::wstring folder = parent_folder_of(iconFile);
        if (!folder.empty() && !system.Matches(folder)) date = local_creation_time(drives, folder);
    }
    if (date == 0) date = DateTime_FromFileTimeDos(keyWritten);
    if (date == 0 && !iconFile.empty()) date = local_creation_time(drives, iconFile);
    return date;
}

// The log's base name is one a writer gives the log of this program: the logger's of its
// key or display name, or the snapshot conversion's of its display name.
bool LogNamedForProgram(const std::wstring& logPath, const std::wstring& upperKey, const std::wstring& displayName) {
    if (InstallLog_NamedForKey(logPath, upperKey)) return true;
    const std::wstring name = Text_Trim(displayName);
    if (name.empty()) return false;
    std::wstring base = Path_FileNameOf(logPath);
    if (base.size() > 4) base.resize(base.size() - 4);  // ".txt"
    const std::wstring logger = InstallLog_CleanFileName(name);
    if (!logger.empty() && Text_CompareOrdinalNoCase(base, logger) == 0) return true;
    const std::wstring snapshot = InstallLog_SnapshotNameOf(name);
    return !snapshot.empty() && Text_CompareOrdinalNoCase(base, snapshot) == 0;
}

} // namespace

extern const wchar_t BACKUP_FAILED_TEXT[] =
    L"Error creating backup-file! Operation aborted.\r\nPossible causes:\r\n- Disk full\r\n-Insufficient "
    L"rights\r\n- Operation blocked by another Software (Security-Software)";


// ---- the logs ------------------------------------------------------------------------------------

// The joinable logs of the logs folders in the order of InstallLog_JoinableLogs, each read
// once: the sections a list joins by, the [Info] figures and whether the log's own owner is
// trusted (asked of the same opening the sections were read through).
class TUninstallManager::JoinableLogs {
public:
    struct Log {
        std::wstring Path;
        uint64_t Size = 0;
        FILETIME Written{};
        // Its undo file's, as the folder lists it (none: 0): a damage the log's check found
        // may lie there, cut after the log was written.
        uint64_t UndoSize = 0;
        FILETIME UndoWritten{};
        InstallLogHead Head;
        InstallLogInfo Info;
        bool OwnerTrusted = false;
        // The folder's listing of undo files: whether this log's one exists.
        bool UndoListed = false;

        const std::wstring& ExistingUndoFile() const {
            if (!existingUndo_) existingUndo_ = UndoListed ? InstallLog_UndoFileOf(Path) : std::wstring();
            return *existingUndo_;
        }
        bool Trusted() const { return InstallLog_TrustedWithLogOwner(OwnerTrusted, ExistingUndoFile()); }

    private:
        mutable std::optional<std::wstring> existingUndo_;
    };

    // A log that the earlier listing read and whose size and last write the folder still
    // shows unchanged, and its undo file's, is taken from it instead of being read again.
    JoinableLogs(const std::vector<std::wstring>& folders, const JoinableLogs* earlier) {
        std::unordered_map<std::wstring, const Log*> before;
        if (earlier)
            for (const Log& log : earlier->logs_) before.emplace(log.Path, &log);
        for (const auto& folder : folders) {
            if (folder.empty()) continue;
            const std::wstring base = folder.back() == L'\\' || folder.back() == L'/' ? folder : folder + L'\\';
            WIN32_FIND_DATAW found;
            zq::unique_find find(::FindFirstFileW((base + L"*.txt").c_str(), &found));
            if (!find) continue;
            // One listing of the folder's undo files instead of a look for each log's.
            const std::unordered_map<std::wstring, Listed> undoFiles = UpperFileNames(base + L"*.reg");
            do {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
                Log log;
                log.Path = base + found.cFileName;
                log.Size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
                log.Written = found.ftLastWriteTime;
                const std::wstring undo = InstallLog_UndoFileOf(log.Path);
                const auto listedUndo =
                    undo != log.Path ? undoFiles.find(Text_Upper(undo.substr(base.size()))) : undoFiles.end();
                log.UndoListed = listedUndo != undoFiles.end();
                if (log.UndoListed) {
                    log.UndoSize = listedUndo->second.Size;
                    log.UndoWritten = listedUndo->second.Written;
                }
                if (const auto it = before.find(log.Path);
                    it != before.end() && it->second->Size == log.Size &&
                    ::CompareFileTime(&it->second->Written, &log.Written) == 0 &&
                    it->second->UndoListed == log.UndoListed && it->second->UndoSize == log.UndoSize &&
                    ::CompareFileTime(&it->second->UndoWritten, &log.UndoWritten) == 0) {
                    log.Head = it->second->Head;
                    log.Info = it->second->Info;
                    log.OwnerTrusted = it->second->OwnerTrusted;
                } else if (!InstallLog_ReadHeadAndOwner(log.Path, log.Head, log.OwnerTrusted)) {
                    // A damaged log stays in the list, to be shown as such; it joins no key.
                    if (!log.Head.Damaged) continue;
                } else {
                    int32_t version = 0;
                    const auto versionText = InstallLog_InfoValueOfLines(log.Head.Info, L"Protocolversion");
                    if (!versionText || !Text_ToInt32(*versionText, version) || version <= 102) continue;
                    log.Info = InstallLog_InfoOfLines(log.Head.Info);
                    // Damaged further on than its head (cut short, fewer lines than it counts,
                    // an undo file that lacks items): it still joins the key it names, and
                    // shows as damaged there.
                    if (InstallLog_Damaged(log.Path)) log.Head.Damaged = true;
                }
                logs_.push_back(std::move(log));
            } while (::FindNextFileW(find.get(), &found));
        }
    }

    const std::vector<Log>& Logs() const { return logs_; }

private:
    struct Listed {
        uint64_t Size = 0;
        FILETIME Written{};
    };
    // The upper-case names of the files (not folders) a pattern lists, with their sizes and times.
    static std::unordered_map<std::wstring, Listed> UpperFileNames(const std::wstring& pattern) {
        std::unordered_map<std::wstring, Listed> names;
        WIN32_FIND_DATAW found;
        zq::unique_find find(::FindFirstFileW(pattern.c_str(), &found));
        if (!find) return names;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names[Text_Upper(found.cFileName)] = {
                    (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow, found.ftLastWriteTime};
        } while (::FindNextFileW(find.get(), &found));
        return names;
    }

    std::vector<Log> logs_;
};

// The entries' lookup of their logs without a file access each. Matches exactly as
// InstallLog_FindLogsOfKey does (a line names a key when it equals it or ends with "\" +
// key), through every "\"-suffix of every line.
class TUninstallManager::LogIndex {
public:
    using Log = JoinableLogs::Log;

    explicit LogIndex(const JoinableLogs& logs) : logs_(logs.Logs()) {
        for (size_t index = 0; index < logs_.size(); ++index) {
            byPath_.emplace(Text_Upper(logs_[index].Path), index);
            for (const auto& line : logs_[index].Head.UninstallFullKeys) {
                const std::wstring u = Text_Upper(line);
                if (u.empty()) continue;
                suffixes_[u].push_back(index);
                for (size_t at = u.find(L'\\'); at != std::wstring::npos; at = u.find(L'\\', at + 1))
                    if (at + 1 < u.size()) suffixes_[u.substr(at + 1)].push_back(index);
            }
        }
    }

    // A log damaged so that it names no key: the first one named as a writer names the log
    // of this entry (by its key or its display name) belongs to it. Null when there is none.
    const Log* DamagedLogNamedFor(const std::wstring& upperKey, const std::wstring& displayName) const {
        for (const Log& log : logs_)
            if (log.Head.Damaged && LogNamedForProgram(log.Path, upperKey, displayName)) return &log;
        return nullptr;
    }

    // The entry's log; null when none names the key.
    const Log* FirstLogOf(const std::wstring& upperKey) const {
        const auto it = suffixes_.find(upperKey);
        if (upperKey.empty() || it == suffixes_.end()) return nullptr;
        std::vector<std::wstring> found;
        for (size_t i : it->second) found.push_back(logs_[i].Path);
        InstallLog_OrderLogsOfKey(upperKey, found, [this](const std::wstring& log) { return Trusted(log); });
        if (found.empty()) return nullptr;
        for (size_t i : it->second)
            if (logs_[i].Path == found.front()) return &logs_[i];
        return nullptr;
    }

    // Each log's owner is asked once per Read.
    bool Trusted(const std::wstring& path) const {
        const std::wstring key = Text_Upper(path);
        const auto it = trusted_.find(key);
        if (it != trusted_.end()) return it->second;
        const Log* log = Find(path);
        return trusted_[key] = log ? log->Trusted() : InstallLog_Trusted(path);
    }

    const Log* Find(const std::wstring& path) const {
        const auto it = byPath_.find(Text_Upper(path));
        return it == byPath_.end() ? nullptr : &logs_[it->second];
    }

private:
    const std::vector<Log>& logs_;
    std::unordered_map<std::wstring, size_t> byPath_;
    std::unordered_map<std::wstring, std::vector<size_t>> suffixes_;
    mutable std::unordered_map<std::wstring, bool> trusted_;
};

// The folder-size cache; each value is read once per Read.
class TUninstallManager::SizeCache {
public:
    SizeCache(HKEY root, const std::wstring& key) {
        if (::RegOpenKeyExW(root, key.c_str(), 0, Reg_ViewAccess(KEY_READ), key_.put()) != ERROR_SUCCESS) key_.reset();
    }
    uint64_t KBOf(const std::wstring& valueName) {
        auto [it, added] = known_.try_emplace(valueName, 0);
        if (added) it->second = read_size_kb(key_.get(), valueName);
        return it->second;
    }

private:
    unique_hkey key_;
    std::unordered_map<std::wstring, uint64_t> known_;
};

// What the scan of one Uninstall key shares between its entries.
struct TUninstallManager::EntryScan {
    const UninstallSource& Source;
    const LogIndex& Logs;
    SizeCache& Sizes;
    SystemFolders System;
    // Programs already listed, by DisplayName and Version, for the duplicate rule.
    std::unordered_set<std::wstring> Listed;
    DriveTypeCache& Drives;
    // Where bare program names of this key's commands are found (the uninstall run's folders).
    std::vector<std::wstring> ProgramFoldersOfView;

    // Many entries name the same program (every package's MsiExec.exe, one folder's
    // uninstaller): each file is looked for once per key, in the key's file-system view.
    bool FileExists(const std::wstring& path) {
        auto [it, added] = fileExists_.try_emplace(path, false);
        if (added) it->second = File_Exists(path);
        return it->second;
    }
    std::wstring FindInProgramFolders(const std::wstring& name) {
        auto [it, added] = foundInFolders_.try_emplace(name);
        if (added) it->second = Path_FindInFolders(name, ProgramFoldersOfView);
        return it->second;
    }

    // EstimatedSize, else what the folder-size cache knows of the program folder.
    uint64_t SizeKBOf(HKEY entry, const std::wstring& location) {
        const uint64_t estimated = static_cast<uint32_t>(read_integer(entry, L"EstimatedSize"));
        if (estimated != 0 || location.empty()) return estimated;
        return Sizes.KBOf(SizeCache_ValueName(location));
    }

    std::unordered_map<std::wstring, bool> fileExists_{};
    std::unordered_map<std::wstring, std::wstring> foundInFolders_{};
};

// ---- free functions ----------------------------------------------------------------------------

UninstallNode& UninstallNodeList::Add() {
    Nodes.push_back(std::make_unique<UninstallNode>());
    return *Nodes.back();
}

std::vector<UninstallSource> UninstallSources_Default() {
    std::vector<UninstallSource> sources;
    const bool both = Reg_Is64BitView();
    sources.push_back({HKEY_LOCAL_MACHINE, UNINSTALL_PATH, RegView::Default, false, both});
    if (both) sources.push_back({HKEY_LOCAL_MACHINE, UNINSTALL_PATH_WOW, RegView::Default, false, false});
    sources.push_back({HKEY_CURRENT_USER, UNINSTALL_PATH, RegView::Default, true, both});
    if (both) sources.push_back({HKEY_CURRENT_USER, UNINSTALL_PATH_WOW, RegView::Default, true, false});
    return sources;
}

TDateTime InstallDate_FromRegistryText(const std::wstring& text) {
    if (text.size() != 8) return 0;
    int a = 0, b = 0, c = 0;
    if (text.find(L'/') == std::wstring::npos) {
        if (!digits_to_int(text.substr(0, 4), a) || !digits_to_int(text.substr(4, 2), b) ||
            !digits_to_int(text.substr(6, 2), c))
            return 0;
        return encode_date(a, b, c);
    }
    if (text[2] != L'/' || !digits_to_int(text.substr(0, 2), a) || !digits_to_int(text.substr(3, 2), b) ||
        !digits_to_int(text.substr(6, 2), c))
        return 0;
    if (const TDateTime monthFirst = encode_date(c + 2000, a, b); monthFirst != 0) return monthFirst;
    return encode_date(c + 2000, b, a);
}

std::wstring Community_InternalIDOf(const std::wstring& displayName) {
    std::wstring id = Text_ReplaceNoCase(displayName, L" v.", L" ");
    const auto isVersionChar = [](wchar_t ch) { return (ch >= L'0' && ch <= L'9') || ch == L'.'; };
    // Positions count from 1 as the rule is written; id[p - 1] is the character at p.
    const size_t len = id.size();
    size_t p = id.find(L'.');
    if (p == std::wstring::npos) return id;
    ++p;
    while (p > 2 && p < len) {
        if (isVersionChar(id[p - 2]) && isVersionChar(id[p])) {
            size_t from = p - 1;
            while (from > 2 && isVersionChar(id[from - 2])) --from;
            size_t to = p + 1;
            while (to < len && isVersionChar(id[to])) ++to;
            const std::wstring version = id.substr(from - 1, to - from + 1);
            const std::wstring major = version.substr(0, version.find(L'.'));
            if (const size_t at = id.find(version); at != std::wstring::npos) id.replace(at, version.size(), major);
            break;
        }
        const size_t next = id.find(L'.', p);
        if (next == std::wstring::npos || next + 1 >= len) break;
        p = next + 1;
    }
    return id;
}

SortState DefaultEvent_HeaderClick(int currentColumn, zq::ui::TSortDirection currentDirection, int clickedColumn) {
    if (clickedColumn == currentColumn && currentDirection == zq::ui::TSortDirection::sdAscending)
        return {clickedColumn, zq::ui::TSortDirection::sdDescending};
    return {clickedColumn, zq::ui::TSortDirection::sdAscending};
}

int DefaultEvent_CompareNodes(const TTreeData_Uninstall& a, const TTreeData_Uninstall& b, int column) {
    switch (column) {
    case 0:
        return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.DisplayName.c_str(),
                                static_cast<int>(a.DisplayName.size()), b.DisplayName.c_str(),
                                static_cast<int>(b.DisplayName.size())) -
               CSTR_EQUAL;
    case 1:
        return a.InstallDate < b.InstallDate ? -1 : a.InstallDate > b.InstallDate ? 1 : 0;
    case 2:
        return a.SizeKB < b.SizeKB ? -1 : a.SizeKB > b.SizeKB ? 1 : 0;
    case 4:
        return a.Community_Rating < b.Community_Rating ? -1 : a.Community_Rating > b.Community_Rating ? 1 : 0;
    default:
        return 0;
    }
}

void UninstallList_Sort(UninstallNodeList& list) {
    if (list.SortColumn < 0) return;
    const int column = list.SortColumn;
    const bool descending = list.Direction == zq::ui::TSortDirection::sdDescending;
    std::stable_sort(list.Nodes.begin(), list.Nodes.end(), [&](const auto& x, const auto& y) {
        const int c = DefaultEvent_CompareNodes(x->Data, y->Data, column);
        return descending ? c > 0 : c < 0;
    });
}

std::wstring GetTextString_SizeKB(const TTreeData_Uninstall& data) {
    return Text_FormatSizeKB(data.SizeKB);
}

uint64_t Get_CheckedSizeKB(const UninstallNodeList& list) {
    uint64_t sum = 0;
    for (const auto& node : list.Nodes)
        if (node->Checked) sum += node->Data.SizeKB;
    return sum;
}

std::wstring UninstallManager_DefaultMessage(const wchar_t* key) {
    // The program's message table: German built-in texts until a language file replaces them.
    static const std::unordered_map<std::wstring, const std::wstring*> byKey = [] {
        std::unordered_map<std::wstring, const std::wstring*> map;
        for (const auto& row : Messages_Table()) map.emplace(row.Key, row.Variable);
        return map;
    }();
    const auto it = key ? byKey.find(key) : byKey.end();
    return it == byKey.end() ? std::wstring() : *it->second;
}

std::wstring SizeCache_ValueName(const std::wstring& installLocation) { return Text_Upper(installLocation); }

std::wstring SizeCache_DefaultKey() { return std::wstring(PRODUCT_KEY) + L"\\Cache\\Software"; }

// ---- the manager -------------------------------------------------------------------------------

TUninstallManager::TUninstallManager(bool withUpdatesTree)
    : Sources(UninstallSources_Default()),
      SizeCacheKey(SizeCache_DefaultKey()),
      RatingFile(App_System().ProgramFolder + L"\\" + RATING_FILE_SOFTWARE),
      BackupFolder(App_System().ProgramFolder + L"\\Backups"),
      hasUpdatesTree_(withUpdatesTree) {
    wchar_t buf[MAX_PATH + 1];
    const DWORD n = ::GetEnvironmentVariableW(L"ProgramW6432", buf, MAX_PATH + 1);
    if (n && n <= MAX_PATH) programDir_W6432_ = Text_Trim(std::wstring(buf, n));
}

TUninstallManager::~TUninstallManager() = default;

std::wstring TUninstallManager::Message(const wchar_t* key) const {
    if (MessageText) {
        std::wstring text = MessageText(key);
        if (!text.empty()) return text;
    }
    return UninstallManager_DefaultMessage(key);
}

std::vector<std::wstring> TUninstallManager::LogsFolders() const {
    return {g_Folders.LogsFolder, g_Folders.OldLogsFolder};
}

int TUninstallManager::Search_ALL_ProtokollFiles(const std::wstring& upperKeyToFind,
                                                 std::vector<std::wstring>& protocolFiles) const {
    return InstallLog_FindLogsOfKey(upperKeyToFind, LogsFolders(), protocolFiles);
}

std::wstring TUninstallManager::Search_ProtokollFile(const std::wstring& upperKeyToFind) const {
    std::vector<std::wstring> logs;
    Search_ALL_ProtokollFiles(upperKeyToFind, logs);
    return logs.empty() ? std::wstring() : logs.front();
}

void TUninstallManager::Read_AdditionalData_from_Protocoll_to_PTreeData(TTreeData_Uninstall& data) const {
    const std::wstring& log = data.Protokollfile;
    if (log.empty()) return;
    apply_log_figures(data, InstallLog_ReadInfo(log), InstallLog_ExistingUndoFileOf(log), file_last_write_time(log));
}

void TUninstallManager::Read(WorkContext& work) {
    Tree_Normal.Clear();
    Tree_Updates.Clear();
    Updates = Defekt = ProtokolliertCount = 0;
    scanned_ = 0;
    work.Report(0, 0);

    logsOfRead_ = std::make_unique<JoinableLogs>(LogsFolders(), nullptr);
    const LogIndex logs(*logsOfRead_);
    SizeCache sizes(SizeCacheRoot, SizeCacheKey);

    for (const auto& source : Sources) {
        UninstallSource scan = source;
        if (scan.RedirectCurrentUser) Reg_RedirectCurrentUser(scan.Root, scan.Path);
        if (scan.FileSystemRedirectionOff) {
            ScopedFsRedirectionOff native;
            ReadUninstallKey(scan, logs, sizes, work);
        } else {
            ReadUninstallKey(scan, logs, sizes, work);
        }
    }

    work.Report(scanned_, scanned_);
    UninstallList_Sort(Tree_Normal);
    UninstallList_Sort(Tree_Updates);
    Build_internalIDs();
    FlagKnownFrameworks();
    if (!FLAG_DO_NOT_USE_DB) Community_Calculate_Stuff();
}

void TUninstallManager::ReadUninstallKey(const UninstallSource& source, const LogIndex& logs, SizeCache& sizes,
                                         WorkContext& work) {
    unique_hkey parent;
    if (::RegOpenKeyExW(source.Root, source.Path.c_str(), 0, Reg_ViewAccess(KEY_READ, source.View), parent.put()) !=
        ERROR_SUCCESS)
        return;
    DriveTypeCache drives;
    EntryScan scan{source, logs, sizes, SystemFolders(App_System()), {}, drives, Path_SystemFoldersOf(source.View)};
    for (const auto& node : Tree_Normal.Nodes) scan.Listed.insert(node->Data.DisplayName + L'\n' + node->Data.Version);

    for_each_subkey(parent.get(), [&](const std::wstring& subkey, const FILETIME& written) {
        work.Report(++scanned_, 0, subkey);
        work.Step(); // the list is only complete after the whole scan: no stop here
        unique_hkey entry;
        if (::RegOpenKeyExW(parent.get(), subkey.c_str(), 0, Reg_ViewAccess(KEY_READ, source.View), entry.put()) ==
            ERROR_SUCCESS)
            ReadEntry(scan, entry.get(), subkey, written);
    });
}

bool TUninstallManager::ListsSystemComponent(const std::wstring& publisher) const {
    const bool microsoft = Text_Upper(publisher).find(L"MICROSOFT") != std::wstring::npos;
    return microsoft ? FLAG_FIND_SYSTEMCOMPONENTS_MS : FLAG_FIND_SYSTEMCOMPONENTS_OTHER;
}

bool TUninstallManager::UninstallerMissing(EntryScan& scan, const std::wstring& command) const {
    // Only commands that name a program file can point at a missing one.
    const std::wstring trimmed = Text_Trim(command);
    const std::wstring upper = Text_Upper(trimmed);
    if (trimmed.empty() || (upper.find(L".EXE") == std::wstring::npos && upper.find(L".DLL") == std::wstring::npos))
        return false;
    // Bare names only where the uninstall run takes them from.
    const BareNameResolver inSystemFolders = [&scan](const std::wstring& name) {
        return scan.FindInProgramFolders(name);
    };
    const std::wstring file = Path_FileFromRundllCommandLine(command, inSystemFolders);
    // Another computer's file is not looked for (its name would be resolved): it counts as there.
    if (file.size() >= 2 && (file[0] == L'\\' || file[0] == L'/') && (file[1] == L'\\' || file[1] == L'/')) return false;
    if (scan.FileExists(file)) return false;
    // A 32-bit reader sees %PROGRAMFILES% as the 32-bit folder; the uninstaller may be in the native one.
    const AppSystemInfo& sys = App_System();
    if (sys.Is64BitWindows && sys.MajorVersion >= 6 && !programDir_W6432_.empty()) {
        std::wstring native = Text_ReplaceNoCase(command, L"%PROGRAMFILES%", programDir_W6432_);
        if (!native.empty() && native.front() == L'@') native.erase(0, 1);
        if (scan.FileExists(Path_FileFromRundllCommandLine(native, inSystemFolders))) return false;
    }
    return true;
}

void TUninstallManager::ReadEntry(EntryScan& scan, HKEY entry, const std::wstring& subkey, const FILETIME& written) {
    const std::wstring displayName = read_string(entry, L"DisplayName");
    if (displayName.empty()) return;
    const std::wstring uninstallString = read_string(entry, L"UninstallString");
    const std::wstring publisher = read_string(entry, L"Publisher");
    const bool systemComponent = read_integer(entry, L"SystemComponent") == 1;
    if (systemComponent && !ListsSystemComponent(publisher)) return;

    // Which list takes it, if any.
    const std::wstring version = read_string(entry, L"DisplayVersion");
    const bool isUpdate = is_update(displayName, read_string(entry, L"ParentKeyName"));
    const std::wstring listedAs = displayName + L'\n' + version;
    if (!isUpdate && scan.Listed.count(listedAs)) return;
    const std::wstring command = uninstall_command_of(scan.Drives, entry, uninstallString);

    if (isUpdate) {
        ++Updates;
        if (!hasUpdatesTree_) return;
    } else {
        scan.Listed.insert(listedAs);
    }
    TTreeData_Uninstall& d = (isUpdate ? Tree_Updates : Tree_Normal).Add().Data;
    d.Key = scan.Source.Path + L"\\" + subkey;
    d.root = scan.Source.Root;
    d.KeyView = scan.Source.View;
    d.DisplayName = displayName;
    d.Command = command;
    d.IsUpdate = isUpdate;
    d.IsSystemComponent = systemComponent;
    d.Version = version;
    d.Publisher = publisher;
    d.Website = read_string(entry, L"URLInfoAbout");

    // Where the program lives and what it takes there.
    const std::wstring installLocationValue = read_string(entry, L"InstallLocation");
    const std::wstring displayIcon = read_string(entry, L"DisplayIcon");
    std::wstring iconFile;
    int32_t iconIndex = 0;
    Path_SplitIconLocation(displayIcon, iconFile, iconIndex);
    d.InstallLocation = install_location_of(scan.Drives, installLocationValue, iconFile, uninstallString, scan.System);
    d.SizeKB = scan.SizeKBOf(entry, d.InstallLocation);

    // Its installation log, whose own figures and date win over the entry's.
    const LogIndex::Log* log = scan.Logs.FirstLogOf(Text_Upper(d.Key));
    if (!log) log = scan.Logs.DamagedLogNamedFor(Text_Upper(d.Key), d.DisplayName);
    if (log) {
        d.Protokollfile = log->Path;
        ++ProtokolliertCount;
        d.Protokoll_Untrusted = !scan.Logs.Trusted(log->Path);
        d.Protokoll_Damaged = log->Head.Damaged;
    }
    d.InstallDate = InstallDate_FromRegistryText(read_string(entry, L"InstallDate"));
    // The folder's listing gave the log's last write. A damaged log has no figures.
    if (log && !log->Head.Damaged) apply_log_figures(d, log->Info, log->ExistingUndoFile(), local_time_of(log->Written));

    // Icon, a missing uninstaller, and a date for an entry that names none.
    set_icon(scan.Drives, d, displayIcon, iconFile, iconIndex, command);
    if (UninstallerMissing(scan, command)) {
        d.defekt = true;
        ++Defekt;
    }
    if (d.InstallDate == 0)
        d.InstallDate = fallback_install_date(scan.Drives, installLocationValue, d.IconFile_File, written, scan.System);
}

void TUninstallManager::Add_falsch_deinstalliert_to_Tree() {
    Falsch_Deinstalliert = 0;
    if (Tree_Normal.Empty()) return;

    std::unordered_set<std::wstring> listedNames, joinedLogs;
    for (const auto* list : {&Tree_Normal, &Tree_Updates})
        for (const auto& node : list->Nodes) {
            if (list == &Tree_Normal) listedNames.insert(Text_Upper(node->Data.DisplayName));
            if (!node->Data.Protokollfile.empty()) joinedLogs.insert(Text_Upper(node->Data.Protokollfile));
        }

    const JoinableLogs logs(LogsFolders(), logsOfRead_.get());
    for (const auto& log : logs.Logs()) {
        const std::wstring& file = log.Path;
        // A log that still belongs to a listed entry, or whose entry still exists under
        // another name or hidden from the list, describes a program that is installed.
        // An imported log of the older generation is the exception: its program is known by
        // its "(ZQ4)" name alone, and it is listed whatever entry its keys still join.
        const bool imported = InstallLog_InfoCardinalOfLines(log.Head.Info, L"ImportedFromZQ4") == 1u;
        if (!imported && joinedLogs.count(Text_Upper(file))) continue;
        bool keyPresent = false;
        for (const auto& line : log.Head.UninstallFullKeys) {
            HKEY root;
            std::wstring path;
            if (resolve_log_key(line, root, path) && Reg_KeyExists(root, path)) {
                keyPresent = true;
                break;
            }
        }
        if (keyPresent && !imported) continue;
        // A damaged log named as a writer names the log of a listed program is that program's,
        // even where that program has another log: it never stands as a program of its own.
        if (log.Head.Damaged && std::any_of(Tree_Normal.Nodes.begin(), Tree_Normal.Nodes.end(), [&](const auto& node) {
                return !node->Data.falsch_deinstalliert &&
                       LogNamedForProgram(file, Text_Upper(node->Data.Key), node->Data.DisplayName);
            }))
            continue;

        const auto& names = log.Head.DisplayNames;
        const bool listed = std::any_of(names.begin(), names.end(),
                                        [&](const std::wstring& n) { return listedNames.count(Text_Upper(n)) > 0; });
        if (listed) continue;

        UninstallNode& node = Tree_Normal.Add();
        TTreeData_Uninstall& d = node.Data;
        d.DisplayName = names.empty() ? std::wstring() : names.front();
        // A damaged log names no program: it is shown by its file's name.
        if (log.Head.Damaged) {
            d.DisplayName = Path_FileNameOf(file);
            if (d.DisplayName.size() > 4) d.DisplayName.resize(d.DisplayName.size() - 4);  // ".txt"
        }
        d.IconFile_Index = -1;
        d.is_rateable = true;
        d.Protokollfile = file;
        d.Protokoll_Untrusted = !log.Trusted();
        d.Protokoll_Damaged = log.Head.Damaged;
        if (!log.Head.Damaged) Read_AdditionalData_from_Protocoll_to_PTreeData(d);
        d.falsch_deinstalliert = true;
        joinedLogs.insert(Text_Upper(file));
        ++ProtokolliertCount;
        ++Falsch_Deinstalliert;
    }
}

void TUninstallManager::SortBoth(int column, zq::ui::TSortDirection direction) {
    for (auto* list : {&Tree_Normal, &Tree_Updates}) {
        list->SortColumn = column;
        list->Direction = direction;
        UninstallList_Sort(*list);
    }
}

void TUninstallManager::Sort_by_Name() { SortBoth(0, zq::ui::TSortDirection::sdAscending); }
void TUninstallManager::Sort_by_Date() { SortBoth(1, zq::ui::TSortDirection::sdDescending); }
void TUninstallManager::Sort_by_Size() { SortBoth(2, zq::ui::TSortDirection::sdDescending); }

void TUninstallManager::HeaderClick(UninstallNodeList& list, int clickedColumn) {
    const SortState next = DefaultEvent_HeaderClick(list.SortColumn, list.Direction, clickedColumn);
    list.SortColumn = next.Column;
    list.Direction = next.Direction;
    UninstallList_Sort(list);
}

void TUninstallManager::Build_internalIDs() {
    for (auto& node : Tree_Normal.Nodes)
        if (!node->Data.IsUpdate) node->Data.Community_InternalID = Community_InternalIDOf(node->Data.DisplayName);
}

void TUninstallManager::FlagKnownFrameworks() {
    for (auto& node : Tree_Updates.Nodes) node->Data.is_rateable = false;
    for (auto& node : Tree_Normal.Nodes) {
        TTreeData_Uninstall& d = node->Data;
        if (d.IsUpdate) {
            d.is_rateable = false;
            continue;
        }
        const std::wstring name = Text_Upper(Text_Trim(d.DisplayName)), publisher = Text_Upper(Text_Trim(d.Publisher));
        const auto has = [](const std::wstring& text, const wchar_t* part) {
            return text.find(part) != std::wstring::npos;
        };
        if ((has(publisher, L"ORACLE") && has(name, L"JAVA")) || (has(publisher, L"MICROSOFT") && has(name, L"FRAMEWORK"))) {
            d.IsKnownFramework = true;
            d.is_rateable = false;
        }
        if (has(publisher, L"MICROSOFT") && has(name, L"REDISTRIBUTABLE")) {
            d.IsKnownRedistributable = true;
            d.is_rateable = false;
        }
    }
}

void TUninstallManager::Community_Calculate_Stuff() {
    if (Tree_Normal.Empty()) return;
    TRatingDatabase db;
    db.Load(RatingFile);
    for (auto& node : Tree_Normal.Nodes) {
        const SoftwareRating r = db.SoftwareRatingOf(node->Data.Community_InternalID);
        node->Data.Community_Rating = r.Rating;
        node->Data.Community_Votes = r.Votes;
    }
}

bool TUninstallManager::BackupUninstallEntry(const TTreeData_Uninstall& data, bool withBackup) const {
    if (data.Key.empty() || !data.root) return false;
    if (withBackup) {
        TRegistryBackupSession backup(BackupFolder, L"UNINSTALL", L"UNINSTALL_DELETED", data.DisplayName);
        if (!backup.Described()) {
            DebugLine(L"*** ERROR: no backup file for the Uninstall entry " + data.Key);
            if (ShowBackupError) ShowBackupError(BACKUP_FAILED_TEXT);
            return false;
        }
        if (!backup.SaveKey(data.root, data.Key, data.KeyView)) return false;
        backup.Close();
    }
    return Reg_DeleteKey(data.root, data.Key, data.KeyView);
}
