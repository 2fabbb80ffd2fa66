// The registry cleaner's catalogue: one scan per kind of broken entry, each adding its
// findings through AddFinding with the problem ID and category its caller passes. Every key
// lies below the places' roots and prefixes; keys that cannot be opened are skipped.
#include "nogui_RC.h"

#include "debug_output.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "win_handles.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Only position 0 is tried, so a later occurrence of part never counts as a match.
bool starts_with(const std::wstring& text, const wchar_t* part) { return text.rfind(part, 0) == 0; }
// Case-sensitive: callers upper-case the text and pass upper-case suffixes such as ".EXE".
bool ends_with(const std::wstring& text, const wchar_t* part) {
    const size_t n = wcslen(part);
    return text.size() >= n && text.compare(text.size() - n, n, part) == 0;
}

// The program a MUI cache value names. Newer systems keep two values per program, named after
// it with ".FriendlyAppName" or ".ApplicationCompany" appended; older ones name the value by
// the program's path alone.
std::wstring mui_cache_program(const std::wstring& name) {
    // The suffix test runs on the upper-cased copy so any casing matches, but the cut is made on
    // the original name so the program path keeps its own case.
    const std::wstring upper = Text_Upper(name);
    for (const wchar_t* suffix : {L".FRIENDLYAPPNAME", L".APPLICATIONCOMPANY"}) {
        const size_t n = wcslen(suffix);
        // The size must exceed the suffix's, so a name that is only ".FriendlyAppName" stays
        // whole. For example, "C:\App\a.exe.FriendlyAppName" matches the 16-character suffix and
        // becomes "C:\App\a.exe".
        if (upper.size() > n && ends_with(upper, suffix)) return name.substr(0, name.size() - n);
    }
    return name;
}

// Thin wrappers that turn the output-parameter calls into return values; the calls' own results
// are not checked, so an unreadable key yields whatever list the call left.
std::vector<std::wstring> value_names(HKEY root, const std::wstring& key) {
    std::vector<std::wstring> list;
    Reg_GetValueNames(root, key, list);
    return list;
}

std::vector<std::wstring> key_names(HKEY root, const std::wstring& key) {
    std::vector<std::wstring> list;
    Reg_GetKeyNames(root, key, list);
    return list;
}

// The value's text; empty for a missing value, another type or a name no call can address.
std::wstring read_string(HKEY root, const std::wstring& key, const std::wstring& name) {
    // Both the value name and the key are checked, so a name no registry call can address reads as
    // empty instead of reaching Reg_ReadString.
    if (!RC_NameAddressable(name) || !RC_NameAddressable(key)) return {};
    return Reg_ReadString(root, key, name);
}

// Windows Vista and later keep these keys out of the catalogue's checks.
bool is_jnt(const std::wstring& upperName) { return upperName == L".JNT"; }

// The native and 32-bit uninstall lists; the 32-bit passes look up findings under kUninstall to
// skip entries the native pass already reported.
constexpr wchar_t kUninstall[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kUninstallWow[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Compared against the upper-cased command path, so this constant must stay upper-case.
constexpr wchar_t kDvdMaker[] = L"\\DVD MAKER\\DVDMAKER.EXE";

using NtQueryKeyFn = LONG(NTAPI*)(HANDLE key, int infoClass, PVOID info, ULONG length, PULONG needed);
// The information class that returns a KEY_NAME_INFORMATION: a ULONG byte length followed by the
// name's UTF-16 characters, which is the layout parsed below.
constexpr int kKeyNameInformation = 3;

// The name the registry itself gives the key opened there, every link on the way followed
// ("\REGISTRY\MACHINE\SOFTWARE\..."), upper-cased; empty when it cannot say.
std::wstring real_key_name(HKEY root, const std::wstring& key) {
    // Resolved once and kept for the process; if ntdll exposes no NtQueryKey every call returns
    // empty, and duplicate detection by real name is then off.
    static const auto ntQueryKey = zq::proc_address<NtQueryKeyFn>(L"ntdll.dll", "NtQueryKey");
    zq::unique_hkey k;
    if (!ntQueryKey || ::RegOpenKeyExW(root, key.c_str(), 0, Reg_ViewAccess(KEY_QUERY_VALUE), k.put()) != ERROR_SUCCESS)
        return {};
    // 1024 bytes holds most names; the status check below grows it once to the size the call
    // reports.
    std::vector<BYTE> info(1024);
    ULONG needed = 0;
    LONG status = ntQueryKey(k.get(), kKeyNameInformation, info.data(), ULONG(info.size()), &needed);
    // A single retry only: if the name grew between the two calls, the second status is negative
    // and the function gives up with an empty name.
    if ((status == LONG(0x80000005) || status == LONG(0xC0000023)) && needed > info.size()) {  // overflow, too small
        info.resize(needed);
        status = ntQueryKey(k.get(), kKeyNameInformation, info.data(), ULONG(info.size()), &needed);
    }
    ULONG bytes = 0;
    // The leading ULONG is the name's length in bytes; it must fit in what the buffer holds after
    // the length field, or the reply is treated as unusable.
    if (status < 0 || info.size() < sizeof(bytes)) return {};
    std::memcpy(&bytes, info.data(), sizeof(bytes));
    if (bytes > info.size() - sizeof(bytes)) return {};
    // Bytes are turned into characters, so a reported length of 44 gives a 22-character name
    // copied from just after the length field.
    std::wstring name(bytes / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), info.data() + sizeof(bytes), name.size() * sizeof(wchar_t));
    return Text_Upper(name);
}

// The key itself is a registry link.
bool is_link_key(HKEY root, const std::wstring& key) {
    // REG_OPTION_OPEN_LINK opens the link key itself rather than the key it points to, so its
    // SymbolicLinkValue can be queried.
    zq::unique_hkey k;
    if (::RegOpenKeyExW(root, key.c_str(), REG_OPTION_OPEN_LINK, Reg_ViewAccess(KEY_QUERY_VALUE), k.put()) !=
        ERROR_SUCCESS)
        return false;
    DWORD type = REG_NONE;
    // Only the value's presence and type are read; the data and size pointers are null because the
    // target path is not needed.
    return ::RegQueryValueExW(k.get(), L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

} // namespace

// ---------------------------------------------------------------- shared pieces

bool TRegistryCleaner::listed_under_another_name(bool isKey, HKEY root, const std::wstring& key,
                                                 const std::wstring& value) {
    // A search starts from an empty list.
    if (Findings.empty()) realPlaces_.clear();
    // Without a real name there is nothing to compare, so the key is never treated as a duplicate.
    const std::wstring real = real_key_name(root, key);
    if (real.empty()) return false;
    // The place as the caller named it: the root handle's numeric value plus the upper-cased key
    // path, for example "2147483650|SOFTWARE\X".
    const std::wstring named = std::to_wstring(reinterpret_cast<uintptr_t>(root)) + L"|" + Text_Upper(key);
    // Keys and values get separate namespaces: "K|" plus the real name for a key, "V|NAME|" plus
    // the real name for a value. emplace keeps the first place that claimed an entry.
    const auto [it, first] = realPlaces_.emplace((isKey ? L"K|" : L"V|" + Text_Upper(value) + L"|") + real, named);
    // A duplicate only when the same real place was first recorded under a different root and
    // path; asking again with the same spelling returns false.
    return !first && it->second != named;
}

// Returns null when the value was already reached under another name or AddFinding refused it;
// otherwise it marks the finding as a single-value deletion so the cleaning step removes just that
// value.
TTreeData_RC_Finding* TRegistryCleaner::add_value_finding(const std::wstring& fullPath, const std::wstring& displayName,
                                                          HKEY root, const std::wstring& key,
                                                          const std::wstring& value, int32_t cat, int32_t id) {
    if (listed_under_another_name(false, root, key, value)) return nullptr;
    TTreeData_RC_Finding* f = AddFinding(fullPath, displayName, value, key, root, cat, id);
    if (!f) return nullptr;
    // These four fields are what the cleaning step acts on; the path and value given to AddFinding
    // are what the list shows.
    f->DeleteValue = true;
    f->DeleteRoot = root;
    f->DeleteKeyPath = key;
    f->DeleteValueName = value;
    return f;
}

// The optional value goes only to AddFinding for display; deletion is always of the whole key, so
// DeleteValueName stays unset.
TTreeData_RC_Finding* TRegistryCleaner::add_key_finding(const std::wstring& fullPath, const std::wstring& displayName,
                                                        HKEY root, const std::wstring& key, int32_t cat, int32_t id,
                                                        const std::wstring& value) {
    // A link is no key of its own: what it names is found (or not) where it lives, and the
    // backup could not make the link again.
    if (is_link_key(root, key) || listed_under_another_name(true, root, key, {})) return nullptr;
    // Reached only when the key is neither a link nor already listed through another path.
    TTreeData_RC_Finding* f = AddFinding(fullPath, displayName, value, key, root, cat, id);
    if (!f) return nullptr;
    f->DeleteKey = true;
    f->DeleteRoot = root;
    f->DeleteKeyPath = key;
    return f;
}

// Checked under the classes root through ClassesKey, so the configured prefix applies.
bool TRegistryCleaner::classes_key_exists(const std::wstring& name) const {
    return Reg_KeyExists(Places.ClassesRoot, ClassesKey(name));
}

// Exactly so many values (the default among them) and sub-keys; a key without either is empty.
bool TRegistryCleaner::key_shape_is(HKEY root, const std::wstring& key, DWORD values, DWORD subkeys) const {
    DWORD haveValues = 0, haveSubkeys = 0;
    // A key that cannot be queried never matches, so a missing key never counts as empty.
    return Reg_GetKeyInfo(root, key, haveValues, haveSubkeys) && haveValues == values && haveSubkeys == subkeys;
}

// A class's default value is its readable name; with none, the CLSID itself is shown, for example
// "{...}".
std::wstring TRegistryCleaner::class_name(const std::wstring& base, const std::wstring& clsid) const {
    std::wstring name = read_string(Places.ClassesRoot, ClassesKey(base + L"\\" + clsid), L"");
    return name.empty() ? clsid : name;
}

// "." + the key name, or the last extension key of the list whose default names this key.
std::wstring TRegistryCleaner::extension_detail(const std::wstring& keyName) const {
    // Reads the default of every extension key on each call, so it depends on Read_ClassesKeyList
    // having filled ClassesKeys first.
    std::wstring detail = L"." + keyName;
    const std::wstring upper = Text_Upper(keyName);
    for (const std::wstring& k : ClassesKeys) {
        if (!starts_with(k, L".")) continue;
        // No break: with ".txt" and ".text" both naming "txtfile", whichever comes later in
        // ClassesKeys wins.
        if (Text_Upper(read_string(Places.ClassesRoot, ClassesKey(k), L"")) == upper) detail = k;
    }
    return detail;
}

// Fills ClassesKeys for the file-format scans; Search clears it again once they finish.
void TRegistryCleaner::Read_ClassesKeyList() {
    const DWORD start = ::GetTickCount();
    ClassesKeys.clear();
    std::vector<std::wstring> list;
    // With a prefix, the prefix minus its last character is listed, so the prefix is expected to
    // end in a separator.
    if (Places.ClassesPrefix.empty()) Reg_GetKeyNames(Places.ClassesRoot, L"", list);
    else Reg_GetKeyNames(Places.ClassesRoot, Places.ClassesPrefix.substr(0, Places.ClassesPrefix.size() - 1), list);
    // Names no call can address are dropped here, so later scans need not test them again.
    for (std::wstring& k : list)
        if (RC_NameAddressable(k)) ClassesKeys.push_back(std::move(k));
    // Every listed name counts, including the dropped ones.
    KeysScanned += uint32_t(list.size());
    DebugLine(L"BM-Profiler: GET_ALL_KEYS in HKEY_CLASSES_ROOT = " + std::to_wstring(::GetTickCount() - start));
}

// Fills ClsidKeys for one view only; the CLSID scans of that view must run before the list is read
// again for the other view.
void TRegistryCleaner::Read_ClsidKeyList(bool wow) {
    const DWORD start = ::GetTickCount();
    const std::wstring base = wow ? L"WOW6432Node\\CLSID" : L"CLSID";
    ClsidKeys.clear();
    for (std::wstring& k : key_names(Places.ClassesRoot, ClassesKey(base)))
        if (RC_NameAddressable(k)) ClsidKeys.push_back(std::move(k));
    DebugLine(L"BM-Profiler: GET_ALL_KEYS in HKEY_CLASSES_ROOT\\" + base + L" = " +
              std::to_wstring(::GetTickCount() - start));
}

// ---------------------------------------------------------------- shared files, help, paths

void TRegistryCleaner::count_listed(Tally tally, size_t listed) {
    // The "Listed" tallies add a whole listing at once, whether or not its entries are later
    // visited.
    if (tally == Tally::ValuesListed) ValuesScanned += uint32_t(listed);
    if (tally == Tally::KeysListed) KeysScanned += uint32_t(listed);
}

// The "Each" tallies count entries as they are visited, so a stopped walk counts only what it
// reached; None counts nothing.
void TRegistryCleaner::count_one(Tally tally) {
    if (tally == Tally::ValuesEach) ++ValuesScanned;
    if (tally == Tally::KeysEach) ++KeysScanned;
}

// Judges each value of a key: rule.Decode turns a value name into candidate texts, PathOf into a
// path, Found (default: the file is missing) decides, and every passing candidate becomes a value
// finding.
void TRegistryCleaner::walk_values(int32_t id, int32_t cat, HKEY root, const std::wstring& key, const ValueRule& rule,
                                   WorkContext& work) {
    if (work.StopRequested()) return;
    // A key that cannot be written holds nothing the user could have deleted.
    if (!rule.CountUnwritable && !Reg_KeyWritable(root, key)) return;
    // Listing comes after the optional writability test, so an unwritable key is not counted
    // unless the rule asks for it.
    const std::vector<std::wstring> names = value_names(root, key);
    count_listed(rule.Count, names.size());
    // With CountUnwritable the values are counted first and only then skipped, so unwritable keys
    // still show in the totals.
    if (rule.CountUnwritable && (names.empty() || !Reg_KeyWritable(root, key))) return;
    for (const std::wstring& name : names) {
        // Step reports progress and returns false when the user stops, ending the walk mid-key.
        if (!work.Step()) return;
        count_one(rule.Count);
        if (!RC_NameAddressable(name)) continue;
        // Without Decode the value name is its single candidate; a Decode with two readings may
        // produce two findings for one value.
        for (const std::wstring& text : rule.Decode ? rule.Decode(name) : std::vector<std::wstring>{name}) {
            const std::optional<std::wstring> path = rule.PathOf(text);
            // A candidate with no path is skipped without judging.
            if (!path || !(rule.Found ? rule.Found(*path) : IsMissingFile(*path))) continue;
            // The list shows the path's file name, a fixed label, or else the value name itself,
            // in that order of precedence.
            const std::wstring shown = rule.ShowFileName      ? Path_FileNameOf(*path)
                                       : !rule.ShownAs.empty() ? rule.ShownAs
                                                               : name;
            // The finding deletes the value named name, not the decoded text, so the decoded form
            // only serves the check.
            add_value_finding(*path, shown, root, key, name, cat, id);
        }
    }
}

// how.Wanted receives the upper-cased name, so its tests must compare against upper-case text.
void TRegistryCleaner::walk_subkeys(HKEY root, const std::wstring& base, const KeyWalk& how, WorkContext& work,
                                    const KeyVisit& visit) {
    // With BaseWritable an unwritable parent is skipped before listing, so its children are not
    // counted.
    if (work.StopRequested() || (how.BaseWritable && !Reg_KeyWritable(root, base))) return;
    const std::vector<std::wstring> subs = key_names(root, base);
    count_listed(how.Count, subs.size());
    walk_names(subs, work, [&](const std::wstring& sub) {
        // Filtered names still take a progress step in walk_names but are not counted.
        if (!RC_NameAddressable(sub) || (how.Wanted && !how.Wanted(Text_Upper(sub)))) return;
        count_one(how.Count);
        // visit gets the bare child name and its full path, for example "a.exe" and base +
        // "\a.exe".
        visit(sub, base + L"\\" + sub);
    });
}

// Visits every key below base, depth first, each with its path relative to base and its full path;
// base itself is listed but not visited.
void TRegistryCleaner::walk_key_tree(HKEY root, const std::wstring& base, WorkContext& work, const KeyVisit& visit) {
    if (work.StopRequested()) return;
    // A stack rather than recursion: the depth is the hive's, and the hive may be a stranger's.
    std::vector<std::wstring> pending{base};
    while (!pending.empty()) {
        // Taken from the back, so the most recently pushed child, the first listed, is visited
        // next.
        const std::wstring parent = pending.back();
        pending.pop_back();
        const std::vector<std::wstring> subs = key_names(root, parent);
        count_listed(Tally::KeysListed, subs.size());
        // Pushed last to first, so that each level is visited in the order listed.
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
            if (RC_NameAddressable(*it)) pending.push_back(parent + L"\\" + *it);
        }
        // The base has now had its children pushed; only the keys below it are visited.
        if (parent == base) continue;
        if (!work.Step()) return;
        // base.size() + 1 also drops the separator: with base "...\Programs", the key
        // "...\Programs\Games\X" is visited as "Games\X".
        visit(parent.substr(base.size() + 1), parent);
    }
}

namespace {
// Both take upper-cased names, as walk_subkeys passes them to Wanted.
bool is_program_name(const std::wstring& upperName) { return ends_with(upperName, L".EXE"); }
bool is_extension_name(const std::wstring& upperName) { return starts_with(upperName, L"."); }
} // namespace

// Only subkeys ending in ".EXE", each counted as visited, and nothing at all when the base is
// unwritable.
void TRegistryCleaner::walk_program_keys(HKEY root, const std::wstring& base, WorkContext& work, const KeyVisit& visit) {
    walk_subkeys(root, base, {.Count = Tally::KeysEach, .Wanted = is_program_name, .BaseWritable = true}, work, visit);
}

// The value names of the SharedDLLS key are the file paths themselves.
void TRegistryCleaner::Scan_SharedDlls(int32_t id, int32_t cat, bool wow, WorkContext& work) {
    const std::wstring key = MachineKey(wow ? L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS"
                                            : L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS");
    walk_values(id, cat, Places.MachineRoot, key,
                {.PathOf = [&](const std::wstring& name) {
                     // Only the native view has its program-files variable replaced; the 32-bit
                     // view's names are cleaned as they stand.
                     return CleanFilePath(wow ? name : ReplaceProgramFilesVar(name));
                 },
                 .ShowFileName = true},
                work);
}

// Value names are help file names; help_file_path joins each to the folder held in its data.
void TRegistryCleaner::Scan_HelpFiles(int32_t id, int32_t cat, const std::wstring& kind, bool wow, WorkContext& work) {
    walk_values(id, cat, Places.MachineRoot, help_key(kind, wow),
                {.PathOf = [&](const std::wstring& name) { return help_file_path(kind, wow, name); }}, work);
}

void TRegistryCleaner::Scan_HelpFilesEmpty(int32_t id, int32_t cat, const std::wstring& kind, bool wow,
                                           WorkContext& work) {
    // Empty means: an absolute path on a drive letter listed in FixedDrives, present, and zero
    // bytes long. FixedDrives is searched with the upper-cased letter, so it holds upper-case
    // letters.
    const auto emptyFile = [this](const std::wstring& path) {
        return RC_IsAbsoluteDrivePath(path) && FixedDrives.find(Text_Upper(path.substr(0, 1))[0]) != std::wstring::npos &&
               File_Exists(path) && File_GetSize(path) == 0;
    };
    walk_values(id, cat, Places.MachineRoot, help_key(kind, wow),
                {.PathOf = [&](const std::wstring& name) { return help_file_path(kind, wow, name); },
                 .Found = emptyFile},
                work);
}

// kind is "Help" or "HTML Help", as Search passes it, under the native or the 32-bit Windows key.
std::wstring TRegistryCleaner::help_key(const std::wstring& kind, bool wow) const {
    return MachineKey((wow ? L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\" : L"SOFTWARE\\Microsoft\\Windows\\") + kind);
}

// The help file a value of the help key names: its folder is the data, its file the name.
std::wstring TRegistryCleaner::help_file_path(const std::wstring& kind, bool wow, const std::wstring& name) const {
    // Re-reads the value for each name; data "C:\Windows\Help" with name "a.hlp" gives
    // "C:\Windows\Help\a.hlp".
    const std::wstring data = read_string(Places.MachineRoot, help_key(kind, wow), name);
    // With no data the path stays empty before cleaning.
    std::wstring path = data.empty() ? std::wstring() : data + L"\\" + name;
    if (!wow) path = ReplaceProgramFilesVar(path);
    return CleanFilePath(path);
}

// Checks three help-topic values in every snap-in key and reports those naming a missing file.
void TRegistryCleaner::Scan_MmcSnapIns(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.MachineRoot;
    const std::wstring base = MachineKey(L"SOFTWARE\\Microsoft\\MMC\\SnapIns");
    // The base must be writable before any snap-in is looked at.
    if (!Reg_KeyWritable(root, base)) return;
    walk_subkeys(root, base, work, [&](const std::wstring&, const std::wstring& key) {
        for (const wchar_t* valueName : {L"HelpTopic", L"LinkHelpTopic", L"LinkedHelpTopics"}) {
            DWORD type = 0;
            std::vector<BYTE> raw;
            // The raw read serves only to check that the value is a string; its text is then read
            // again as a string.
            if (!Reg_ReadRaw(root, key, valueName, type, raw) || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
            const std::optional<std::wstring> path = judged_program_path(read_string(root, key, valueName));
            if (!path || !IsMissingFile(*path)) continue;
            std::wstring display = Path_FileNameOf(*path);
            // A snap-in's AssemblyName, when it has one, replaces the file name in the list.
            if (std::wstring assembly = read_string(root, key, L"AssemblyName"); !assembly.empty()) display = assembly;
            add_value_finding(*path, display, root, key, valueName, cat, id);
        }
    });
}

// The program file a value names; none for a path in the program folders' variable or the
// 32-bit program folder, which the cleaner cannot judge from here (before and after cleaning).
std::optional<std::wstring> TRegistryCleaner::judged_program_path(const std::wstring& data) const {
    // Paths through the program-files variable or any "(X86)\" folder are never judged.
    const auto unjudged = [](const std::wstring& text) {
        const std::wstring upper = Text_Upper(text);
        return Text_Contains(upper, L"%PROGRAMFILES%") || Text_Contains(upper, L"(X86)\\");
    };
    // Tested before cleaning and again after, since CleanFilePath may produce a path that now
    // shows "(X86)\". For example, "C:\Program Files (x86)\App\a.exe" upper-cases to contain
    // "(X86)\" and yields no path.
    if (unjudged(data)) return std::nullopt;
    std::wstring path = CleanFilePath(data);
    if (unjudged(path)) return std::nullopt;
    return path;
}

namespace {
constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
}

// Each ".EXE" key's default names its program; when that file is missing, the whole key is
// reported under the key's name.
void TRegistryCleaner::Scan_AppPaths(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.MachineRoot;
    walk_program_keys(root, MachineKey(kAppPaths), work, [&](const std::wstring& sub, const std::wstring& key) {
        // A missing or empty default gives an empty string, which is judged like any other path.
        const std::optional<std::wstring> path = judged_program_path(read_string(root, key, L""));
        if (path && IsMissingFile(*path)) add_key_finding(*path, sub, root, key, cat, id);
    });
}

// Reports ".EXE" keys that key_is_empty accepts; the upper-cased key name stands in as the
// finding's path.
void TRegistryCleaner::Scan_AppPathsEmpty(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.MachineRoot;
    walk_program_keys(root, MachineKey(kAppPaths), work, [&](const std::wstring& sub, const std::wstring& key) {
        if (key_is_empty(root, key)) add_key_finding(Text_Upper(sub), sub, root, key, cat, id);
    });
}

// Shares ID 3 with Scan_AppPaths and judges four keys, layers and persisted entries in both the
// machine and the user hive, with one rule.
void TRegistryCleaner::Scan_AppCompat(int32_t id, int32_t cat, WorkContext& work) {
    const std::wstring layers = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
    const std::wstring persisted =
        L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";
    // The value names are the programs themselves.
    const auto program = [](const std::wstring& name) -> std::optional<std::wstring> {
        const std::wstring upper = Text_Upper(name);
        // Only absolute drive paths ending in ".EXE" are judged; other value names are left alone.
        if (!RC_IsAbsoluteDrivePath(upper) || !ends_with(upper, L".EXE")) return std::nullopt;
        return name;
    };
    // A program is reported when FileExistsOnFixedDrive says no; values are counted one by one as
    // visited.
    const ValueRule rule{.PathOf = program,
                         .Found = [this](const std::wstring& path) { return !FileExistsOnFixedDrive(path); },
                         .Count = Tally::ValuesEach};
    // The rule holds no per-key state, so one instance serves all four walks.
    walk_values(id, cat, Places.MachineRoot, MachineKey(layers), rule, work);
    walk_values(id, cat, Places.UserRoot, UserKey(layers), rule, work);
    walk_values(id, cat, Places.MachineRoot, MachineKey(persisted), rule, work);
    walk_values(id, cat, Places.UserRoot, UserKey(persisted), rule, work);
}

void TRegistryCleaner::Scan_Fonts(int32_t id, int32_t cat, WorkContext& work) {
    // Relative font names are resolved against FontsFolder, so without it nothing can be judged.
    if (Places.FontsFolder.empty()) return;
    const HKEY root = Places.MachineRoot;
    const std::wstring key = MachineKey(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
    const auto path = [&](const std::wstring& name) -> std::optional<std::wstring> {
        const std::wstring data = read_string(root, key, name);
        if (data.empty()) return std::nullopt;
        // Data holding ":\" is taken as a full path; otherwise it is a file in the fonts folder,
        // so "arial.ttf" becomes FontsFolder + "\arial.ttf".
        return CleanFilePath(Text_Contains(data, L":\\") ? data : Places.FontsFolder + L"\\" + data);
    };
    walk_values(id, cat, root, key, {.PathOf = path}, work);
}

void TRegistryCleaner::Scan_Sounds(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.UserRoot;
    std::wstring detail;  // the application's title, or its key's name when it has none
    // An event's own sound comes before its default.
    const auto sounds = [&](const std::wstring& event, const std::wstring& eventKey) {
        // which[1] is 'C' only for ".Current", so the program-files variable is replaced only in
        // an event's current sound.
        for (const wchar_t* which : {L".Current", L".Default"}) {
            const std::wstring key = eventKey + L"\\" + which;
            std::wstring data = read_string(root, key, L"");
            if (which[1] == L'C') data = ReplaceProgramFilesVar(data);
            const std::wstring path = CleanFilePath(data);
            // Also skipped when the event's sub-key is unwritable, since its default value could
            // not be deleted.
            if (!IsMissingFile(path) || !Reg_KeyWritable(root, key)) continue;
            if (TTreeData_RC_Finding* f = add_value_finding(path, event + L"\\" + which, root, key, L"", cat, id))
                f->Detail = detail;
        }
    };
    // Each application's events, counted one by one.
    walk_subkeys(root, UserKey(L"AppEvents\\Schemes\\Apps"), {.Count = Tally::None}, work,
                 [&](const std::wstring& app, const std::wstring& appKey) {
                     // Set before the inner walk starts, because sounds reads this shared variable
                     // when it adds a finding.
                     detail = read_string(root, appKey, L"");
                     if (detail.empty()) detail = app;
                     walk_subkeys(root, appKey, {.Count = Tally::KeysEach}, work, sounds);
                 });
}

void TRegistryCleaner::Scan_StartMenuOrder(int32_t id, int32_t cat, WorkContext& work) {
    // Windows Vista and later are skipped entirely.
    if (VistaOrLater) return;
    const std::array<std::wstring, 4>& folders = Places.StartMenuFolders;
    // All four start menu folders must be known; with one missing, keys for folders that live
    // there would look orphaned.
    if (std::any_of(folders.begin(), folders.end(), [](const std::wstring& f) { return f.empty(); })) return;
    const HKEY root = Places.UserRoot;
    const std::wstring base =
        UserKey(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu2\\Programs");
    // The path below "Programs" names the start menu folder.
    walk_key_tree(root, base, work, [&](const std::wstring& rest, const std::wstring& key) {
        // A key stays when its relative path exists as a folder under any of the four start menu
        // folders.
        const bool exists = std::any_of(folders.begin(), folders.end(),
                                        [&](const std::wstring& f) { return Folder_Exists(f + L"\\" + rest); });
        // Orphaned keys in an unwritable part of the tree are not reported.
        if (exists || !Reg_KeyWritable(root, key)) return;
        if (TTreeData_RC_Finding* f = add_key_finding(L"", rest, root, key, cat, id)) f->Detail = rest;
    });
}

// ---------------------------------------------------------------- installations

void TRegistryCleaner::Scan_ArpCache(int32_t id, int32_t cat, WorkContext& work) {
    // Each cached entry's binary SlowInfoCache value names a program; entries whose ".EXE" is
    // missing are reported as whole keys.
    const HKEY root = Places.MachineRoot;
    const std::wstring base = MachineKey(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache");
    walk_subkeys(root, base, work, [&](const std::wstring& sub, const std::wstring& key) {
        DWORD type = 0;
        std::vector<BYTE> data;
        // Only a binary value is parsed; any other type means the entry is skipped.
        if (!Reg_ReadRaw(root, key, L"SlowInfoCache", type, data) || type != REG_BINARY) return;
        const std::wstring path = RC_SlowInfoCachePath(data);
        // The ".EXE" test runs on the raw path and the missing test on its cleaned form; the
        // finding keeps the raw path.
        if (!ends_with(Text_Upper(path), L".EXE") || !IsMissingFile(CleanFilePath(path))) return;
        add_key_finding(path, sub, root, key, cat, id);
    });
}

void TRegistryCleaner::Scan_InstallerFolders(int32_t id, int32_t cat, WorkContext& work) {
    // Value names are folders; only absolute drive paths ending in a backslash are judged.
    const auto folder = [](const std::wstring& name) -> std::optional<std::wstring> {
        if (!ends_with(name, L"\\") || !RC_IsAbsoluteDrivePath(name)) return std::nullopt;
        return name;
    };
    // The same drive rule as every other test: a folder on a drive that is not there says nothing.
    walk_values(id, cat, Places.MachineRoot,
                MachineKey(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders"),
                {.PathOf = folder,
                 .Found = [this](const std::wstring& path) { return !FolderExistsOnFixedDrive(path); }},
                work);
}

void TRegistryCleaner::Scan_UninstallInstallSource(int32_t id, int32_t cat, bool wow, WorkContext& work) {
    const HKEY root = Places.MachineRoot;
    walk_subkeys(root, MachineKey(wow ? kUninstallWow : kUninstall), work, [&](const std::wstring& sub, const std::wstring& key) {
        // Trimmed first, so a source of spaces alone counts as empty and is skipped.
        const std::wstring source = Text_Trim(read_string(root, key, L"InstallSource"));
        if (source.empty() || FolderExistsOnFixedDrive(source)) return;
        // The 32-bit pass skips a product the native pass already reported under the same sub-key
        // name; this relies on both() running the native pass first.
        if (wow && FindValueFinding(id, root, L"InstallSource", MachineKey(kUninstall) + L"\\" + sub)) return;
        std::wstring display = read_string(root, key, L"DisplayName");
        if (display.empty()) display = sub;
        add_value_finding(source, display, root, key, L"InstallSource", cat, id);
    });
}

namespace {

// Keys below "Software" that Windows itself creates and may leave empty: never a leftover.
bool is_standard_software_key(const std::wstring& name) {
    // Nine names, compared to the upper-cased sub-key, so the list must stay upper-case.
    static const wchar_t* const standard[] = {L"APPDATALOW", L"CLASSES",  L"CLIENTS",
                                              L"DEFAULTUSERENVIRONMENT", L"MICROSOFT", L"ODBC",
                                              L"POLICIES", L"REGISTEREDAPPLICATIONS", L"WOW6432NODE"};
    const std::wstring upper = Text_Upper(name);
    return std::any_of(std::begin(standard), std::end(standard), [&](const wchar_t* s) { return upper == s; });
}

} // namespace

void TRegistryCleaner::Scan_EmptySoftwareKeys(int32_t id, int32_t cat, bool machine, bool wow, WorkContext& work) {
    const HKEY root = machine ? Places.MachineRoot : Places.UserRoot;
    // Only the direct children of Software (or its 32-bit node) are looked at, never deeper keys.
    const std::wstring relative = wow ? L"SOFTWARE\\Wow6432Node" : L"Software";
    walk_subkeys(root, machine ? MachineKey(relative) : UserKey(relative), work,
                 [&](const std::wstring& sub, const std::wstring& key) {
                     // Reported only when the key is not on the standard list, key_is_empty
                     // accepts it and it can be written.
                     if (is_standard_software_key(sub) || !key_is_empty(root, key) || !Reg_KeyWritable(root, key)) return;
                     add_key_finding(L"", sub, root, key, cat, id);
                 });
}

void TRegistryCleaner::Scan_EmptyUninstallKeys(int32_t id, int32_t cat, bool wow, WorkContext& work) {
    const HKEY root = Places.MachineRoot;
    walk_subkeys(root, MachineKey(wow ? kUninstallWow : kUninstall), work, [&](const std::wstring& sub, const std::wstring& key) {
        if (!key_is_empty(root, key) || !Reg_KeyWritable(root, key)) return;
        // The 32-bit pass skips a sub-key whose native twin is already a finding of this ID.
        if (wow && FindFinding(id, root, MachineKey(kUninstall) + L"\\" + sub)) return;
        // The " (32Bit)" suffix keeps the two views' entries apart in the list.
        add_key_finding(L"", wow ? sub + L" (32Bit)" : sub, root, key, cat, id);
    });
}

// ---------------------------------------------------------------- recently used files

namespace {

// A UserAssist value is named by the ROT13 of what was started: older systems put its kind
// before the path ("UEME_RUNPATH:C:\..."), newer ones the path alone, so both readings are judged.
std::vector<std::wstring> user_assist_texts(const std::wstring& name) {
    // The whole name is unrotated first; the colon is looked for in the decoded text.
    const std::wstring decoded = RC_Rot13(name);
    const size_t colon = decoded.find(L':');
    // A bare path still has its drive colon, so "C:\a.exe" yields both "\a.exe" and "C:\a.exe";
    // with no colon at all the decoded text is the only candidate.
    if (colon == std::wstring::npos) return {decoded};
    return {decoded.substr(colon + 1), decoded};
}

} // namespace

// One rule for every Count key: decoded names, shown by file name, counted even when their key
// cannot be written.
void TRegistryCleaner::Scan_UserAssist(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.UserRoot;
    // PathOf always yields a path, so every candidate goes on to the missing-file test.
    const ValueRule rule{.PathOf = [this](const std::wstring& text) { return std::optional(CleanFilePath(text)); },
                         .ShowFileName = true,
                         .Decode = user_assist_texts,
                         .CountUnwritable = true};
    // One "Count" key below each kind of entry.
    walk_subkeys(root, UserKey(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist"),
                 {.Count = Tally::None}, work, [&](const std::wstring&, const std::wstring& key) {
                     // The kind keys themselves are not counted; only the values below their Count
                     // keys are.
                     walk_values(id, cat, root, key + L"\\Count", rule, work);
                 });
}

void TRegistryCleaner::Scan_OpenSaveMru(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.UserRoot;
    const std::wstring base =
        UserKey(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\OpenSaveMRU");
    // A key per file extension; each value holds a file, "MRUList" their order.
    walk_subkeys(root, base, work, [&](const std::wstring& sub, const std::wstring& key) {
        const auto file = [&](const std::wstring& name) -> std::optional<std::wstring> {
            // MRUList holds the order, not a file, so it is never judged.
            if (Text_Upper(name) == L"MRULIST") return std::nullopt;
            return CleanFilePath(ReplaceProgramFilesVar(read_string(root, key, name)));
        };
        // Every finding is shown under its extension key's name; values here are not counted.
        walk_values(id, cat, root, key, {.PathOf = file, .ShownAs = sub, .Count = Tally::None}, work);
    });
}

// The value names are the programs; mui_cache_program strips the newer suffixes before the path is
// judged.
void TRegistryCleaner::Scan_MuiCache(int32_t id, int32_t cat, WorkContext& work) {
    const std::wstring key =
        UserKey(VistaOrLater ? L"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache"
                             : L"Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache");
    walk_values(id, cat, Places.UserRoot, key,
                {.PathOf = [this](const std::wstring& name) {
                    return CleanFilePath(ReplaceProgramFilesVar(mui_cache_program(name)));
                }},
                work);
}

// Used for two applets' lists; each value's data is a file path, shown by its file name.
void TRegistryCleaner::Scan_RecentFileList(int32_t id, int32_t cat, const std::wstring& relativeKey,
                                           WorkContext& work) {
    const HKEY root = Places.UserRoot;
    const std::wstring key = UserKey(relativeKey);
    walk_values(id, cat, root, key,
                {.PathOf = [&](const std::wstring& name) {
                     return CleanFilePath(ReplaceProgramFilesVar(read_string(root, key, name)));
                 },
                 .ShowFileName = true},
                work);
}

// ---------------------------------------------------------------- file formats

void TRegistryCleaner::walk_names(const std::vector<std::wstring>& names, WorkContext& work,
                                  const std::function<void(const std::wstring& name)>& visit) {
    // Stops before the first name if a stop is already pending, and after any name whose Step
    // returns false.
    if (work.StopRequested()) return;
    for (const std::wstring& name : names) {
        if (!work.Step()) return;
        visit(name);
    }
}

// For each class key, the program behind its default verb's command; a missing program means the
// whole class key is reported.
void TRegistryCleaner::Scan_ProgIdCommands(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.ClassesRoot;
    walk_names(ClassesKeys, work, [&](const std::wstring& name) {
        // Names starting "{" are skipped, as is ".JNT" on Vista and later.
        if (starts_with(name, L"{") || (VistaOrLater && is_jnt(Text_Upper(name)))) return;
        const std::wstring key = ClassesKey(name);
        // The shell key's default names the default verb; without one, "open" is used.
        std::wstring verb = read_string(root, key + L"\\shell", L"");
        if (verb.empty()) verb = L"open";
        const std::wstring command = read_string(root, key + L"\\shell\\" + verb + L"\\command", L"");
        if (command.empty()) return;
        const std::wstring path = command_program(command);
        // An unwritable class key is not reported even when its program is missing.
        if (!IsMissingFile(path) || !Reg_KeyWritable(root, key)) return;
        if (TTreeData_RC_Finding* f = add_key_finding(path, name, root, key, cat, id)) {
            f->Filename = path;
            f->Detail = extension_detail(name);
        }
    });
}

// Reports class keys with no sub-keys and no data, except a few names kept out explicitly.
void TRegistryCleaner::Scan_EmptyClassKeys(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.ClassesRoot;
    walk_names(ClassesKeys, work, [&](const std::wstring& name) {
        const std::wstring upper = Text_Upper(name);
        if (starts_with(name, L"{") || (VistaOrLater && is_jnt(upper)) || upper == L"CLSID" ||
            upper == L"SYMANTEC.NORTON.UIWEBHOST" || upper == L"SYMANTEC.NORTON.UIWEBHOST.1")
            return;
        const std::wstring key = ClassesKey(name);
        DWORD values = 0, subkeys = 0;
        // More than one value, any sub-key or an unreadable key means the key is in use.
        if (!Reg_GetKeyInfo(root, key, values, subkeys) || subkeys != 0 || values > 1) return;
        if (values == 1) {
            // Only an (empty) default value may be there.
            const std::vector<std::wstring> names = value_names(root, key);
            // The one value must be the unnamed default and must be empty; a named value or any
            // default text keeps the key.
            if (names.size() != 1 || !names[0].empty() || !read_string(root, key, L"").empty()) return;
        }
        if (!Reg_KeyWritable(root, key)) return;
        add_key_finding(L"", name, root, key, cat, id);
    });
}

// Reports extension keys whose default names a ProgID that has no class key.
void TRegistryCleaner::Scan_ExtensionProgIds(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.ClassesRoot;
    walk_names(ClassesKeys, work, [&](const std::wstring& name) {
        const std::wstring upper = Text_Upper(name);
        // Only names starting "." are looked at; on Vista and later ".JNT" and ".PANO" are left
        // alone.
        if (!starts_with(name, L".") || (VistaOrLater && (is_jnt(upper) || upper == L".PANO"))) return;
        const std::wstring key = ClassesKey(name);
        const std::wstring progId = Text_Trim(read_string(root, key, L""));
        // A ProgID no call could address is not looked up at all.
        if (progId.empty() || !RC_NameAddressable(progId) || classes_key_exists(progId)) return;
        if (!Reg_KeyWritable(root, key)) return;
        if (TTreeData_RC_Finding* f = add_key_finding(L"", name, root, key, cat, id)) {
            f->Detail = progId;
            // The missing ProgID is stored as MissingKey on the finding, and also shown as its
            // detail.
            f->MissingKey = progId;
        }
    });
}

// Reports class keys whose DefaultIcon names a missing file; extension and CLSID-style names are
// skipped.
void TRegistryCleaner::Scan_DefaultIcons(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.ClassesRoot;
    walk_names(ClassesKeys, work, [&](const std::wstring& name) {
        if (starts_with(name, L"{") || starts_with(name, L".")) return;
        const std::wstring key = ClassesKey(name + L"\\DefaultIcon");
        DWORD type = 0;
        std::vector<BYTE> raw;
        // Goes on only when the default value could be read raw or the DefaultIcon key exists at
        // all.
        if (!Reg_ReadRaw(root, key, L"", type, raw) && !Reg_KeyExists(root, key)) return;
        // RC_IconFile takes the file out of the default's text; an empty result means there is
        // nothing to judge.
        const std::wstring icon = RC_IconFile(read_string(root, key, L""));
        if (icon.empty()) return;
        const std::wstring path = CleanFilePath(ReplaceProgramFilesVar(icon));
        if (!IsMissingFile(path) || !Reg_KeyWritable(root, key)) return;
        if (TTreeData_RC_Finding* f = add_key_finding(path, name, root, key, cat, id)) {
            f->Filename = path;
            f->Detail = extension_detail(name);
        }
    });
}

namespace {
constexpr wchar_t kFileExts[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts";
}

// Walks the user's FileExts keys whose names start with "." and hands each visit its original and
// upper-cased name.
void TRegistryCleaner::walk_file_exts(WorkContext& work,
                                      const std::function<void(const std::wstring& sub, const std::wstring& upper,
                                                               const std::wstring& key)>& visit) {
    walk_subkeys(Places.UserRoot, UserKey(kFileExts), {.Count = Tally::KeysEach, .Wanted = is_extension_name}, work,
                 [&](const std::wstring& sub, const std::wstring& key) { visit(sub, Text_Upper(sub), key); });
}

void TRegistryCleaner::Scan_FileExtsEmpty(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.UserRoot;
    walk_file_exts(work, [&](const std::wstring& sub, const std::wstring& upper, const std::wstring& key) {
        // These extensions, and the bare ".", are never reported as empty.
        if (upper == L".MANIFEST" || upper == L".KEY" || upper == L".EXE" || upper == L".XHT" || upper == L"." ||
            upper == L".XHTML" || upper == L".JSON")
            return;
        // A default value with text or a ProgID value keeps the key.
        if (!read_string(root, key, L"").empty() || Reg_ValueExists(root, key, L"ProgID")) return;
        bool anyValue = false;
        // The key is reported only when none of its direct children holds any value.
        for (const std::wstring& child : key_names(root, key))
            anyValue = anyValue || Reg_GetValueCount(root, key + L"\\" + child) > 0;
        if (anyValue || !Reg_KeyWritable(root, key)) return;
        add_key_finding(L"", sub, root, key, cat, id);
    });
}

void TRegistryCleaner::Scan_FileExtsUnknown(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.UserRoot;
    walk_file_exts(work, [&](const std::wstring& sub, const std::wstring& upper, const std::wstring& key) {
        if (upper == L".MANIFEST" || upper == L".XHT" || upper == L".KEY" || upper == L".EXE" || upper == L".CHM" ||
            upper == L".EPUB" || upper == L".EML" || Text_Contains(sub, L"\""))
            return;
        // ID 7 is the one Search gives Scan_FileExtsEmpty, which runs first, so a key already
        // reported as empty is not listed again as unknown.
        if (classes_key_exists(sub) || FindFinding(7, root, key) || !Reg_KeyWritable(root, key)) return;
        add_key_finding(L"", sub, root, key, cat, id);
    });
}

// The program an open command starts, cut after its ".EXE"; empty without one, and for DVD
// Maker, whose commands the cleaner leaves alone.
std::wstring TRegistryCleaner::command_program(const std::wstring& command) const {
    // The command is expanded and cleaned before being cut after its ".EXE"; the DVD Maker path
    // test runs on an upper-cased copy.
    const std::wstring path = RC_CutAfterExe(CleanFilePath(ReplaceProgramFilesVar(command)));
    return Text_Contains(Text_Upper(path), kDvdMaker) ? std::wstring() : path;
}

// Reports program keys under Applications that hold only the plain open command and whose program
// is missing.
void TRegistryCleaner::Scan_Applications(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.ClassesRoot;
    walk_program_keys(root, ClassesKey(L"Applications"), work, [&](const std::wstring& sub, const std::wstring& key) {
        // Only the bare open command the shell writes for a program it was asked to open with.
        if (!key_shape_is(root, key, 0, 1) || !key_shape_is(root, key + L"\\shell", 0, 1) ||
            !key_shape_is(root, key + L"\\shell\\open", 0, 1) ||
            !key_shape_is(root, key + L"\\shell\\open\\command", 1, 0))
            return;
        // The command key has exactly one value; it must be the default and non-empty.
        const std::wstring command = read_string(root, key + L"\\shell\\open\\command", L"");
        if (command.empty()) return;
        const std::wstring path = command_program(command);
        if (!IsMissingFile(path)) return;
        if (TTreeData_RC_Finding* f = add_key_finding(path, sub, root, key, cat, id)) f->Filename = path;
    });
}

// ---------------------------------------------------------------- system objects

namespace {
// The CLSID key of either view, relative to the classes root.
std::wstring clsid_base(bool wow) { return wow ? L"WOW6432Node\\CLSID" : L"CLSID"; }
} // namespace

void TRegistryCleaner::walk_clsid_subkeys(bool wow, const wchar_t* subkey, WorkContext& work,
                                          const std::function<void(const std::wstring& clsid, const std::wstring& key)>& visit) {
    const std::wstring base = clsid_base(wow);
    // Builds a sub-key path under every listed CLSID whether or not that sub-key exists; a missing
    // one reads as empty downstream.
    walk_names(ClsidKeys, work,
               [&](const std::wstring& clsid) { visit(clsid, ClassesKey(base + L"\\" + clsid + L"\\" + subkey)); });
}

// Shared by the ToolBoxBitmap32 and InprocServer32 scans: fileOf turns the sub-key's default into
// a file, and a missing file reports the sub-key.
void TRegistryCleaner::scan_clsid_files(int32_t id, int32_t cat, bool wow, const wchar_t* subkey,
                                        const std::function<std::wstring(const std::wstring& data)>& fileOf,
                                        WorkContext& work, std::initializer_list<const wchar_t*> skipped) {
    const HKEY root = Places.ClassesRoot;
    walk_clsid_subkeys(wow, subkey, work, [&](const std::wstring& clsid, const std::wstring& key) {
        const std::wstring upper = Text_Upper(clsid);
        // Compared with the upper-cased CLSID, so skip entries must be upper-case.
        for (const wchar_t* skip : skipped)
            if (upper == skip) return;
        const std::wstring file = fileOf(read_string(root, key, L""));
        if (file.empty()) return;
        // Only the native view has the program-files variable replaced.
        const std::wstring path = CleanFilePath(wow ? file : ReplaceProgramFilesVar(file));
        if (!IsMissingFile(path) || !Reg_KeyWritable(root, key)) return;
        // The finding is shown under the class's readable name where it has one.
        if (TTreeData_RC_Finding* f = add_key_finding(path, class_name(clsid_base(wow), clsid), root, key, cat, id))
            f->Filename = path;
    });
}

void TRegistryCleaner::Scan_ClsidToolboxBitmaps(int32_t id, int32_t cat, bool wow, WorkContext& work) {
    scan_clsid_files(id, cat, wow, L"ToolBoxBitmap32", [](const std::wstring& data) { return RC_IconFile(data); }, work);
}

void TRegistryCleaner::Scan_ClsidInprocServers(int32_t id, int32_t cat, bool wow, WorkContext& work) {
    // The server's default is the file as it stands; the two listed CLSIDs are never reported.
    scan_clsid_files(id, cat, wow, L"InprocServer32", [](const std::wstring& data) { return data; }, work,
                     {L"{09D32393-10DA-4ECA-91AA-AD11C69DB966}", L"{FD7B051A-1E54-41F8-8A87-2F4349A8CCC8}"});
}

void TRegistryCleaner::scan_empty_clsid_subkey(int32_t id, int32_t cat, bool wow, const wchar_t* subkey,
                                               WorkContext& work) {
    const HKEY root = Places.ClassesRoot;
    walk_clsid_subkeys(wow, subkey, work, [&](const std::wstring& clsid, const std::wstring& key) {
        // Reports the given CLSID sub-key when key_is_empty accepts it and it can be written.
        if (!key_is_empty(root, key) || !Reg_KeyWritable(root, key)) return;
        add_key_finding(L"", class_name(clsid_base(wow), clsid), root, key, cat, id);
    });
}

void TRegistryCleaner::Scan_ClsidEmptyInprocServer32(int32_t id, int32_t cat, bool wow, WorkContext& work) {
    scan_empty_clsid_subkey(id, cat, wow, L"InprocServer32", work);
}

void TRegistryCleaner::Scan_ClsidEmptyInprocServer(int32_t id, int32_t cat, bool wow, WorkContext& work) {
    scan_empty_clsid_subkey(id, cat, wow, L"InprocServer", work);
}

void TRegistryCleaner::Scan_ClsidEmptyToolboxBitmap(int32_t id, int32_t cat, bool wow, WorkContext& work) {
    scan_empty_clsid_subkey(id, cat, wow, L"ToolBoxBitmap32", work);
}

// The type library a "TypeLib" key names by its default, when no TypeLib key of either view holds it.
std::optional<std::wstring> TRegistryCleaner::missing_type_library(const std::wstring& key) const {
    const std::wstring guid = read_string(Places.ClassesRoot, key, L"");
    // Only a default that looks like a GUID in braces, and that a call can address, is looked up.
    if (guid.empty() || guid.front() != L'{' || !RC_NameAddressable(guid)) return std::nullopt;
    // Either view's TypeLib key is enough for the library to count as present.
    if (classes_key_exists(L"TypeLib\\" + guid) || classes_key_exists(L"Wow6432Node\\TypeLib\\" + guid))
        return std::nullopt;
    return guid;
}

void TRegistryCleaner::Scan_ClsidTypeLibs(int32_t id, int32_t cat, bool wow, WorkContext& work) {
    const HKEY root = Places.ClassesRoot;
    walk_clsid_subkeys(wow, L"TypeLib", work, [&](const std::wstring& clsid, const std::wstring& key) {
        const std::optional<std::wstring> guid = missing_type_library(key);
        if (!guid) return;
        // The 32-bit pass skips a CLSID whose native TypeLib key is already a finding.
        if (wow && FindFinding(id, root, ClassesKey(L"CLSID\\" + clsid + L"\\TypeLib"))) return;
        const std::wstring name = class_name(clsid_base(wow), clsid);
        // A class of that name, and unwritable keys, are never reported.
        if (Text_Upper(name) == L"SYMDGNHC" || !Reg_KeyWritable(root, key)) return;
        if (TTreeData_RC_Finding* f = add_key_finding(L"", name, root, key, cat, id))
            f->Detail = L"HKEY_CLASSES_ROOT\\TypeLib\\" + *guid;
    });
}

void TRegistryCleaner::Scan_TypeLibHelpDirs(int32_t id, int32_t cat, bool wow, WorkContext& work) {
    const HKEY root = Places.ClassesRoot;
    const std::wstring base = wow ? L"Wow6432Node\\TypeLib" : L"TypeLib";
    walk_subkeys(root, ClassesKey(base), work, [&](const std::wstring& lib, const std::wstring& libKey) {
        const std::wstring upper = Text_Upper(lib);
        // These two libraries are always left alone.
        if (upper == L"{957191F2-F78B-41C6-87D6-87D562930EA9}" || upper == L"{C2EF276A-4D20-44E9-B9D2-29F129EB826B}")
            return;
        for (const std::wstring& version : key_names(root, libKey)) {
            if (!RC_NameAddressable(version)) continue;
            const std::wstring key = libKey + L"\\" + version + L"\\HELPDIR";
            DWORD values = 0, subkeys = 0;
            // A HELPDIR key with at most one value, no sub-keys and an empty default counts as
            // empty; missing or unreadable keys are skipped.
            if (!Reg_GetKeyInfo(root, key, values, subkeys) || values >= 2 || subkeys != 0) continue;
            if (!read_string(root, key, L"").empty()) continue;
            // The 32-bit pass skips a version whose native HELPDIR is already a finding.
            if (wow && FindFinding(id, root, ClassesKey(L"TypeLib\\" + lib + L"\\" + version + L"\\HELPDIR"))) continue;
            if (!Reg_KeyWritable(root, key)) continue;
            std::wstring name = read_string(root, libKey + L"\\" + version, L"");
            // The version key's default is the library's title; without one, "lib\version" is
            // shown.
            if (name.empty()) name = lib + L"\\" + version;
            if (TTreeData_RC_Finding* f = add_key_finding(L"", name, root, key, cat, id))
                f->Detail = version + L"\\HELPDIR";
        }
    });
}

// Reports an interface's TypeLib sub-key when the library it names has no TypeLib key in either
// view.
void TRegistryCleaner::Scan_InterfaceTypeLibs(int32_t id, int32_t cat, bool wow, WorkContext& work) {
    const HKEY root = Places.ClassesRoot;
    const std::wstring base = wow ? L"Wow6432Node\\Interface" : L"Interface";
    walk_subkeys(root, ClassesKey(base), work, [&](const std::wstring& iid, const std::wstring& iidKey) {
        const std::wstring key = iidKey + L"\\TypeLib";
        const std::optional<std::wstring> guid = missing_type_library(key);
        if (!guid) return;
        // The 32-bit pass skips interfaces the native pass already reported.
        if (wow && FindFinding(id, root, ClassesKey(L"Interface\\" + iid + L"\\TypeLib"))) return;
        std::wstring name = read_string(root, iidKey, L"");
        if (name.empty()) name = iid;
        if (Text_Upper(name) == L"IBACKUPLOCATIONSSHELLFOLDERIMPL" || !Reg_KeyWritable(root, key)) return;
        if (TTreeData_RC_Finding* f = add_key_finding(L"", name, root, key, cat, id))
            f->Detail = L"HKEY_CLASSES_ROOT\\TypeLib\\" + *guid;
    });
}

// ---------------------------------------------------------------- firewall

void TRegistryCleaner::Scan_FirewallRules(int32_t id, int32_t cat, WorkContext& work) {
    const HKEY root = Places.MachineRoot;
    // Looks in ControlSet001 to ControlSet009; a set that does not exist yields no values and
    // nothing is reported.
    for (int n = 1; n <= 9; ++n) {
        const std::wstring key = MachineKey(L"SYSTEM\\ControlSet00" + std::to_wstring(n) +
                                            L"\\services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules");
        // A rule is judged by the program of its data; rules for services or ports name none.
        const auto program = [&](const std::wstring& name) -> std::optional<std::wstring> {
            const std::wstring app = RC_FirewallRuleApp(read_string(root, key, name));
            // Application paths of 7 characters or fewer, those not absolute on a drive, and those
            // not ending in ".EXE" are skipped.
            if (app.size() <= 7 || !RC_IsAbsoluteDrivePath(app) || !ends_with(Text_Upper(app), L".EXE"))
                return std::nullopt;
            return app;
        };
        // Each rule set's value count is added to KeysScanned, not to ValuesScanned.
        walk_values(id, cat, root, key,
                    {.PathOf = program,
                     .Found = [this](const std::wstring& app) { return !FileExistsOnFixedDrive(app); },
                     .Count = Tally::KeysListed},
                    work);
    }
}

// ---------------------------------------------------------------- the search

int TRegistryCleaner::SearchSteps(const std::array<bool, RC_CATEGORY_COUNT + 1>& enabled) const {
    // The progress total: for each enabled group, its 64-bit or 32-bit step count. These counts
    // must match the step() calls Search makes for the group, or the bar will not end at its
    // total.
    int steps = 0;
    for (const TRC_GroupInfo& g : RC_Groups)
        if (enabled[size_t(g.Category)]) steps += Is64 ? g.Steps64 : g.Steps32;
    return steps;
}

void TRegistryCleaner::Search(const std::array<bool, RC_CATEGORY_COUNT + 1>& enabled, WorkContext& work) {
    // Kept at least 1 so a selection with no steps still has a nonzero total.
    const uint64_t total = uint64_t(std::max(1, SearchSteps(enabled)));
    uint64_t done = 0;
    // Each finished scan advances the bar and lets the interface process its messages.
    const auto step = [&] {
        work.Report(++done, total);
        work.PumpNow();
    };
    // A scan whose second pass only exists on 64-bit Windows: that pass is its own step.
    const auto both = [&](const std::function<void(bool)>& scan) {
        // The native pass always runs first; the 32-bit scans rely on that to skip entries already
        // reported.
        scan(false);
        step();
        if (Is64) {
            scan(true);
            step();
        }
    };
    // SetErrorMode(0) only fetches the current mode; critical-error prompts are then turned off so
    // file checks on absent media fail quietly, and the old mode is restored after the loop.
    const DWORD oldMode = ::SetErrorMode(0);
    ::SetErrorMode(oldMode | SEM_FAILCRITICALERRORS);
    // Groups run in RC_Groups order; a stop ends the loop before the next group starts.
    for (const TRC_GroupInfo& g : RC_Groups) {
        if (work.StopRequested()) break;
        if (!enabled[size_t(g.Category)]) continue;
        // Each group first shows its caption at the current progress.
        work.Report(done, total, RC_CategoryCaption(g.Category));
        work.PumpNow();
        const int32_t c = g.Category;
        // The IDs passed below are the problem IDs each scan's findings carry; some scans look up
        // findings by these numbers.
        switch (g.Group) {
        case TRC_Group::Shared: both([&](bool wow) { Scan_SharedDlls(1, c, wow, work); }); break;
        case TRC_Group::Help:
            // Missing help files, then empty ones; each in both help keys, the native view first.
            for (const auto& [scan, id] : {std::pair{&TRegistryCleaner::Scan_HelpFiles, 2},
                                           std::pair{&TRegistryCleaner::Scan_HelpFilesEmpty, 13}}) {
                // Steps: two scans, one or two views and two kinds, so 4 on 32-bit and 8 on
                // 64-bit, plus one for the snap-ins.
                for (const bool wow : {false, true}) {
                    if (wow && !Is64) break;
                    for (const wchar_t* kind : {L"Help", L"HTML Help"}) {
                        (this->*scan)(id, c, kind, wow, work);
                        step();
                    }
                }
            }
            // The snap-ins run once, after both help passes.
            Scan_MmcSnapIns(15, c, work);
            step();
            break;
        case TRC_Group::AppPaths:
            Scan_AppPaths(3, c, work);
            step();
            Scan_AppPathsEmpty(14, c, work);
            step();
            Scan_AppCompat(3, c, work);
            step();
            break;
        case TRC_Group::Fonts: Scan_Fonts(4, c, work); step(); break;
        case TRC_Group::Media: Scan_Sounds(5, c, work); step(); break;
        case TRC_Group::StartMenu: Scan_StartMenuOrder(6, c, work); step(); break;
        case TRC_Group::Installer:
            Scan_ArpCache(21, c, work);
            step();
            Scan_InstallerFolders(20, c, work);
            step();
            // 64-bit systems get six steps here, 32-bit ones five.
            both([&](bool wow) { Scan_UninstallInstallSource(22, c, wow, work); });
            // The native empty-Software checks for the machine and the user share one step.
            Scan_EmptySoftwareKeys(12, c, true, false, work);
            Scan_EmptySoftwareKeys(12, c, false, false, work);
            step();
            Scan_EmptyUninstallKeys(16, c, false, work);
            // The 32-bit checks share the empty-uninstall step instead of adding a step of their
            // own.
            if (Is64) {
                Scan_EmptySoftwareKeys(12, c, true, true, work);
                Scan_EmptySoftwareKeys(12, c, false, true, work);
                Scan_EmptyUninstallKeys(16, c, true, work);
            }
            step();
            break;
        case TRC_Group::History:
            Scan_UserAssist(8, c, work);
            step();
            Scan_OpenSaveMru(9, c, work);
            step();
            Scan_MuiCache(10, c, work);
            step();
            Scan_RecentFileList(17, c, L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Paint\\Recent File List",
                                work);
            step();
            Scan_RecentFileList(18, c,
                                L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Wordpad\\Recent File List",
                                work);
            step();
            break;
        case TRC_Group::FileFormats:
            // The file-format scans walk ClassesKeys, so the list must be read first; the read
            // counts as a step.
            Read_ClassesKeyList();
            step();
            Scan_ProgIdCommands(30, c, work);
            step();
            Scan_EmptyClassKeys(31, c, work);
            step();
            Scan_ExtensionProgIds(32, c, work);
            step();
            Scan_DefaultIcons(33, c, work);
            step();
            Scan_FileExtsEmpty(7, c, work);
            step();
            Scan_FileExtsUnknown(11, c, work);
            step();
            Scan_Applications(34, c, work);
            step();
            // The list served this group only.
            ClassesKeys.clear();
            // shrink_to_fit also returns the list's memory.
            ClassesKeys.shrink_to_fit();
            break;
        case TRC_Group::Com:
            // Each view reads its own CLSID list, then runs six scans on it: seven steps per view.
            for (bool wow : {false, true}) {
                if (wow && !Is64) break;
                Read_ClsidKeyList(wow);
                step();
                Scan_ClsidToolboxBitmaps(41, c, wow, work);
                step();
                Scan_ClsidInprocServers(40, c, wow, work);
                step();
                Scan_ClsidEmptyInprocServer32(42, c, wow, work);
                step();
                Scan_ClsidEmptyInprocServer(44, c, wow, work);
                step();
                Scan_ClsidEmptyToolboxBitmap(43, c, wow, work);
                step();
                Scan_ClsidTypeLibs(46, c, wow, work);
                step();
            }
            // The type-library scans below walk their keys directly and do not need the list.
            ClsidKeys.clear();
            both([&](bool wow) { Scan_TypeLibHelpDirs(50, c, wow, work); });
            both([&](bool wow) { Scan_InterfaceTypeLibs(51, c, wow, work); });
            break;
        case TRC_Group::Firewall: Scan_FirewallRules(60, c, work); step(); break;
        }
    }
    ::SetErrorMode(oldMode);
    // A search that did nothing still ends with a full bar; a stopped one leaves the bar where it
    // was.
    if (done == 0 && !work.StopRequested()) work.Report(total, total);
}
