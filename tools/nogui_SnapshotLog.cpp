// From the added objects of two snapshots to an installation log and its undo file.
#include "nogui_SnapshotLog.h"

#include "debug_output.h"
#include "file_security.h"
#include "reg_script.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_disk.h"

#include <algorithm>

namespace {

// Upper case, because it is only searched for in Text_Upper of a path. The trailing backslash
// means a key such as "...\UNINSTALLX" does not match.
constexpr wchar_t kUninstallPath[] = L"\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\";
// Matched against the start of the upper-cased path, so only services under the local machine's
// current control set count. Its length is also where a service name begins.
constexpr wchar_t kServicesPath[] = L"HKEY_LOCAL_MACHINE\\SYSTEM\\CURRENTCONTROLSET\\SERVICES\\";

} // namespace

// Case does not matter, so "hkey_users\..." counts as registry. Every other path, such as
// "C:\...", is treated as a file.
bool SnapshotLog_IsRegistryItem(const CompareNode& n) { return Text_StartsWith(Text_Upper(n.Path), L"HKEY_"); }

bool SnapshotLog_CanWrite(const CompareNode& n) {
    // The snapshot knew already that the path does not name the value exactly.
    if (n.LeftOut != TLeftOutReason::None) return false;
    // A file path only has to fit on one line of the log.
    if (!SnapshotLog_IsRegistryItem(n)) return RegScript_IsOneLine(n.Path);
    std::wstring key, name;
    // Key and value name are judged separately, as the undo script takes them as separate
    // arguments.
    SnapshotLog_SplitItem(n.Path, key, name);
    return RegScript_KeyWritable(key) && RegScript_ValueNameWritable(name);
}

// Keeps input order and copies each node. Unchecked items never appear here, even when they could
// not be written.
std::vector<CompareNode> SnapshotLog_LeftOut(const std::vector<CompareNode>& items) {
    std::vector<CompareNode> out;
    for (const CompareNode& n : items)
        if (n.Checked && !SnapshotLog_CanWrite(n)) out.push_back(n);
    return out;
}

TLeftOutReason SnapshotLog_LeftOutReason(const CompareNode& n) {
    // A reason recorded by the snapshot wins, so a value with a backslash in its name reports that
    // reason rather than LogSyntax.
    if (n.LeftOut != TLeftOutReason::None) return n.LeftOut;
    return SnapshotLog_CanWrite(n) ? TLeftOutReason::None : TLeftOutReason::LogSyntax;
}

std::wstring SnapshotLog_VisiblePath(const CompareNode& n) { return RegScript_VisibleName(n.Path); }

// upperDataFolder must already be upper case, because the path is upper-cased before the search.
// An empty one matches nothing here, instead of every path.
bool SnapshotLog_IsNoise(const CompareNode& n, const std::wstring& upperDataFolder) {
    const std::wstring p = Text_Upper(n.Path);
    // All tests are substrings anywhere in the path. The last catches local machine SYSTEM items
    // outside CURRENTCONTROLSET, such as "\SYSTEM\CONTROLSET001\...".
    if (Text_StartsWith(p, L"HKEY_"))
        return Text_Contains(p, L"\\LOCAL SETTINGS\\MUICACHE\\") ||
               Text_Contains(p, L"\\WINDOWS\\CURRENTVERSION\\EXPLORER\\USERASSIST\\") ||
               Text_Contains(p, L"\\WINDOWS\\SHELL\\BAGS\\") ||
               (Text_Contains(p, L"HKEY_LOCAL_MACHINE\\SYSTEM\\") && !Text_Contains(p, L"CURRENTCONTROLSET"));
    return Text_Contains(p, L"\\MICROSOFT\\CRYPTO\\RSA\\MACHINEKEYS") || Text_Contains(p, L"\\MICROSOFT\\CRYPTNETURLCACHE") ||
           Text_Contains(p, L"\\MICROSOFT\\WINDOWS\\WEBCACHE") || Text_Contains(p, L"\\MICROSOFT\\INTERNET EXPLORER\\RECOVERY") ||
           Text_Contains(p, L"\\MICROSOFT\\INTERNET EXPLORER\\DOMSTORE") ||
           (!upperDataFolder.empty() && Text_Contains(p, upperDataFolder.c_str()));
}

// Unlike SnapshotLog_Services this does not test Checked, so every writable Uninstall value
// counts, checked or not.
std::vector<std::wstring> SnapshotLog_UninstallKeys(const std::vector<CompareNode>& items) {
    std::vector<std::wstring> keys;
    for (const CompareNode& n : items) {
        if (!SnapshotLog_IsRegistryItem(n) || !SnapshotLog_CanWrite(n)) continue;
        const std::wstring p = Text_Upper(n.Path);
        if (!Text_Contains(p, kUninstallPath)) continue;
        // The key is everything before the last backslash: "...\UNINSTALL\APP\DISPLAYNAME" gives
        // "...\UNINSTALL\APP", kept in upper case.
        const std::wstring key = p.substr(0, p.rfind(L'\\'));
        // A value directly in the Uninstall key names no entry.
        if (key.size() + 1 <= p.find(kUninstallPath) + wcslen(kUninstallPath)) continue;
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            DebugLine(L"new Uninstallkey found=" + key);
            keys.push_back(key);
        }
    }
    return keys;
}

std::vector<TSnapshotLogEntry> SnapshotLog_Entries(const std::vector<std::wstring>& uninstallKeys) {
    std::vector<TSnapshotLogEntry> entries;
    for (const std::wstring& key : uninstallKeys) {
        // Only a key starting with "HKEY_U" is read from HKEY_USERS. Any other root name is read
        // from HKEY_LOCAL_MACHINE.
        const HKEY root = Text_StartsWith(key, L"HKEY_U") ? HKEY_USERS : HKEY_LOCAL_MACHINE;
        // Gives the path below the root: "HKEY_USERS\S\X" gives "S\X". With no backslash, find
        // gives npos, npos + 1 wraps to 0, and the whole key is kept.
        const std::wstring path = key.substr(std::min(key.size(), key.find(L'\\') + 1));
        DebugLine(L"key=" + path);
        // The DisplayName comes from the registry as it is now, not from the snapshot, and is
        // trimmed.
        entries.push_back({key, Text_Trim(Reg_ReadString(root, path, L"DisplayName"))});
    }
    return entries;
}

void SnapshotLog_SplitItem(const std::wstring& path, std::wstring& key, std::wstring& valueName) {
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) {
        key = path;
        valueName.clear();
        return;
    }
    // Splits at the last backslash: "HKEY_X\K\V" gives key "HKEY_X\K" and name "V"; "HKEY_X\K\"
    // gives an empty name.
    key = path.substr(0, slash);
    valueName = path.substr(slash + 1);
}

std::vector<std::wstring> SnapshotLog_Services(const std::vector<CompareNode>& items) {
    std::vector<std::wstring> services;
    const size_t prefix = wcslen(kServicesPath);
    for (const CompareNode& n : items) {
        if (!n.Checked || !SnapshotLog_CanWrite(n) || !Text_StartsWith(Text_Upper(n.Path), kServicesPath)) continue;
        // The name ends at the next backslash, so "...\Services\MySvc\Start" gives "MySvc". A
        // value directly in Services has no such backslash and is skipped.
        const size_t end = n.Path.find(L'\\', prefix);
        if (end == std::wstring::npos) continue;
        std::wstring name = n.Path.substr(prefix, end - prefix);
        const std::wstring upper = Text_Upper(name);
        if (name.empty() || upper == L"EVENTLOG" || upper == L"PSCHED" || upper == L"SHAREDACCESS" || upper == L"TCPIP")
            continue;
        services.push_back(std::move(name));
    }
    // Sorting ignores case so that std::unique, which only drops neighbours, also removes
    // spellings that differ only in case. One spelling of each name survives.
    std::sort(services.begin(), services.end(),
              [](const std::wstring& a, const std::wstring& b) { return Text_CompareOrdinalNoCase(a, b) < 0; });
    services.erase(std::unique(services.begin(), services.end(),
                               [](const std::wstring& a, const std::wstring& b) {
                                   return Text_CompareOrdinalNoCase(a, b) == 0;
                               }),
                   services.end());
    return services;
}

InstallationLog SnapshotLog_Build(const std::vector<CompareNode>& items, const std::vector<std::wstring>& uninstallKeys,
                                  const std::vector<std::wstring>& displayNames) {
    InstallationLog log;
    // Marks the log as made from snapshots: no install time and no rename-on-reboot files.
    log.InstallTookMs = 0;
    log.FileCountRenameOnReboot = 0;
    log.CreatedFromSnapshots = 1;
    int64_t files = 0, values = 0, bytes = 0;
    for (const CompareNode& n : items) {
        if (!n.Checked || !SnapshotLog_CanWrite(n)) continue;
        if (SnapshotLog_IsRegistryItem(n)) {
            ++values;
            std::wstring key, name;
            SnapshotLog_SplitItem(n.Path, key, name);
            // Each registry line is the prefixed key, the separator, then the value name. A
            // default value therefore gives a line ending in the separator.
            log.Registry.push_back(InstallLog_PrefixedKey(key) + LOG_VALUE_SEPARATOR + name);
        } else {
            ++files;
            // Only files add to TotalBytes; registry data sizes never do.
            bytes += static_cast<int64_t>(n.Size);
            log.FilesAdded.push_back(n.Path);
        }
    }
    log.FileCount = files;
    log.TotalBytes = bytes;
    log.RegistryValues = values;
    log.DisplayNames = displayNames;
    for (const std::wstring& key : uninstallKeys) log.UninstallFullKeys.push_back(InstallLog_PrefixedKey(key));
    // Services are taken from the items again, with their own Checked and CanWrite tests.
    log.Services = SnapshotLog_Services(items);
    return log;
}

std::wstring SnapshotLog_UndoText(const std::vector<CompareNode>& items) {
    std::wstring text = std::wstring(REG_SCRIPT_HEADER_LINE) + L"\r\n\r\n\r\n";
    for (const CompareNode& n : items) {
        if (!n.Checked || !SnapshotLog_IsRegistryItem(n) || !SnapshotLog_CanWrite(n)) continue;
        std::wstring key, name;
        SnapshotLog_SplitItem(n.Path, key, name);
        if (const auto block = RegScript_DeleteValueBlock(key, name)) text += *block;
    }
    return text;
}

bool SnapshotLog_Write(const std::wstring& logsFolder, const std::vector<CompareNode>& items,
                       const std::vector<std::wstring>& uninstallKeys, const std::vector<std::wstring>& displayNames,
                       std::wstring& logPath) {
    ::CreateDirectoryW(logsFolder.c_str(), nullptr);
    // Built first so that RegistryValues can decide below whether an undo file is needed at all.
    const InstallationLog log = SnapshotLog_Build(items, uninstallKeys, displayNames);
    logPath = logsFolder + L"\\" + InstallLog_SnapshotBaseName(displayNames, logsFolder) + L".txt";
    // The undo file first: a log is never there without the undo file its [Registry] is
    // made of (a kill between the two leaves an undo file alone, which nothing reads as a log).
    const std::wstring undoPath = InstallLog_UndoFileOf(logPath);
    if (log.RegistryValues.value_or(0) != 0) {
        const std::wstring undo = SnapshotLog_UndoText(items);
        // The UTF-16LE byte-order mark, followed by the wchar_t units as they lie in memory (two
        // bytes each on Windows).
        std::vector<uint8_t> bytes{0xFF, 0xFE};
        const auto* raw = reinterpret_cast<const uint8_t*>(undo.data());
        bytes.insert(bytes.end(), raw, raw + undo.size() * sizeof(wchar_t));
        // The logs folder takes files from every desktop user: what a failed write left goes
        // through held folders, never by name.
        if (!File_WriteReplacing(undoPath, bytes.data(), bytes.size())) {
            File_DeleteConfined(undoPath, logsFolder);
            return false;
        }
    }
    if (InstallLog_Write(logPath, log)) return true;
    // When the log fails, it is removed together with any undo file written above, so neither is
    // left without the other.
    File_DeleteConfined(logPath, logsFolder);
    if (log.RegistryValues.value_or(0) != 0) File_DeleteConfined(undoPath, logsFolder);
    return false;
}
