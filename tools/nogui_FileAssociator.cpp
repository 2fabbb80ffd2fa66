// The file associations engine: reads the user's and the machine's classes as the
// system's merged classes root shows them, writes the user's edits back, and saves every
// key it touches beforehand under the key's real place.
#include "nogui_FileAssociator.h"

#include "Backup_Registry.h"
#include "reg_script.h"
#include "text_helpers.h"
#include "vurn_Utils.h"
#include "vurn_disk.h"
#include "win_handles.h"
#include "work_context.h"

#include <shlobj.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace {

// Extensions the read leaves out entirely: ReadAll skips any name that FA_IsProtectedExtension
// matches here. The entries are upper case with their dot because the key is upper-cased before an
// exact comparison, so ".exe" and ".Exe" match while ".exe2" does not.
constexpr std::array<const wchar_t*, 19> kProtectedExtensions = {
    L".EXE", L".COM", L".CPL", L".CUR", L".386",   L".DRV",      L".SYS", L".VXD", L".ICO", L".LNK",
    L".PIF", L".LOCAL", L".CAT", L".CER", L".CMD", L".MANIFEST", L".SCR", L".DLL", L".BAT"};

// The cheap size check runs first; equal texts that differ only in case count as equal, so a
// case-only edit of a command or icon is no change.
bool EqualUpper(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && Text_CompareOrdinalNoCase(a, b) == 0;
}

// Only the text's tail is upper-cased, so `upperTail` must already be upper case:
// "C:\Tools\App.Exe" ends with ".EXE", but a tail of ".exe" would never match.
bool EndsWithUpper(const std::wstring& text, const std::wstring& upperTail) {
    return text.size() >= upperTail.size() && Text_Upper(text.substr(text.size() - upperTail.size())) == upperTail;
}

// The text before the first backslash, or the whole path when there is none: "txtfile\shell\open"
// gives "txtfile", "txtfile" gives itself.
std::wstring TopOf(const std::wstring& path) { return path.substr(0, path.find(L'\\')); }

// The open handles of one key in each place that holds it, the user's first: what the
// merged classes root shows as one key.
class MergedKey {
public:
    // True when at least one place opened the key.
    bool Exists() const { return count_ > 0; }

    // Null handles are dropped and at most two are kept; the order of adding is the order of
    // lookup, so the first place added wins every later query.
    void Add(zq::unique_hkey key) {
        if (key && count_ < keys_.size()) keys_[count_++] = std::move(key);
    }

    // Opens the subkey below each held handle in the same order, so the user's copy stays first;
    // places without it drop out. The name may span levels, as "open\command" does.
    MergedKey Sub(const std::wstring& name, REGSAM access) const {
        MergedKey sub;
        for (size_t i = 0; i < count_; ++i) {
            zq::unique_hkey k;
            if (::RegOpenKeyExW(keys_[i].get(), name.c_str(), 0, access, k.put()) == ERROR_SUCCESS)
                sub.Add(std::move(k));
        }
        return sub;
    }

    // The value of the first place that has it, when it is a text; `found` tells whether any
    // place has the value (of whatever type).
    std::wstring Text(const wchar_t* name, bool* found = nullptr) const {
        // Cleared first so that a caller sees false when no place has the value.
        if (found) *found = false;
        for (size_t i = 0; i < count_; ++i) {
            DWORD type = 0;
            std::wstring text;
            // A place without the value passes the lookup on to the next place; the first place
            // that has it ends the search, even when its value is no text.
            if (!QueryText(keys_[i].get(), name, type, text)) continue;
            if (found) *found = true;
            // A file type is named by a text; numbers and bytes name nothing.
            return type == REG_SZ || type == REG_EXPAND_SZ ? text : std::wstring();
        }
        // No place has the value.
        return {};
    }

    // The first value name of the first place that has any.
    std::wstring FirstValueName() const {
        for (size_t i = 0; i < count_; ++i) {
            // Sized once per place; RegEnumValueW takes the room in characters and gives back the
            // name's length without the terminator.
            std::array<wchar_t, 16384> name{};
            DWORD len = static_cast<DWORD>(name.size());
            // Only index 0 is asked, so the answer follows the registry's own enumeration order,
            // not any sort.
            if (::RegEnumValueW(keys_[i].get(), 0, name.data(), &len, nullptr, nullptr, nullptr, nullptr) ==
                ERROR_SUCCESS)
                return std::wstring(name.data(), len);
        }
        return {};
    }

    // The first subkey name of the first place that has one; ReadExtension's last way of finding a
    // verb.
    std::wstring FirstSubkeyName() const {
        for (size_t i = 0; i < count_; ++i) {
            std::array<wchar_t, 256> name{};
            DWORD len = static_cast<DWORD>(name.size());
            if (::RegEnumKeyExW(keys_[i].get(), 0, name.data(), &len, nullptr, nullptr, nullptr, nullptr) ==
                ERROR_SUCCESS)
                return std::wstring(name.data(), len);
        }
        return {};
    }

    // One call for the usual short text; a second only for a long one.
    static bool QueryText(HKEY key, const wchar_t* name, DWORD& type, std::wstring& text) {
        // Room for the usual short text; most values fit in this one call.
        std::array<wchar_t, 260> buffer;
        // RegQueryValueExW counts the room and the result in bytes, not characters.
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        LSTATUS rc = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (rc == ERROR_SUCCESS) {
            // The byte count includes any stored terminator; it is turned into characters here and
            // cut below.
            text.assign(buffer.data(), size / sizeof(wchar_t));
        } else if (rc == ERROR_MORE_DATA) {
            // ERROR_MORE_DATA leaves the needed byte count in `size`; two more characters give
            // room to spare. Should the value grow past that between the calls, the second call
            // fails and this place counts as not having the value.
            std::vector<wchar_t> big(size / sizeof(wchar_t) + 2);
            size = static_cast<DWORD>(big.size() * sizeof(wchar_t));
            if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(big.data()), &size) !=
                ERROR_SUCCESS)
                return false;
            text.assign(big.data(), size / sizeof(wchar_t));
        } else {
            return false;
        }
        // Values of other types are returned as raw characters; Text answers an empty text for
        // them.
        if (type != REG_SZ && type != REG_EXPAND_SZ) return true;
        // Stored texts need not end with a terminator, and may hold more than one.
        if (const size_t end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
        return true;
    }

private:
    // The user's place first, then the machine's.
    std::array<zq::unique_hkey, 2> keys_;
    size_t count_ = 0;
};

// The two places of the classes root, opened once for a whole read.
class ClassesReader {
public:
    // Reg_ViewAccess joins the read access with the configured registry view. A place that fails
    // to open keeps a null handle and is skipped by every later call.
    explicit ClassesReader(const TFileAssociator::Places& places) : access_(Reg_ViewAccess(KEY_READ, places.View)) {
        ::RegOpenKeyExW(places.User.Root, places.User.Path.c_str(), 0, access_, user_.put());
        ::RegOpenKeyExW(places.Machine.Root, places.Machine.Path.c_str(), 0, access_, machine_.put());
        // Most keys exist in the machine's classes only: the user's names are looked up in
        // memory instead of asking the registry for every key twice.
        if (user_)
            for (const std::wstring& name : Names(user_.get())) userNames_.insert(Text_Upper(name));
    }

    // Every top-level name of both places, each once (the user's spelling first).
    std::vector<std::wstring> AllNames() const {
        // The user's names come first, in the user's spelling.
        std::vector<std::wstring> names;
        if (user_) names = Names(user_.get());
        if (machine_)
            for (std::wstring& name : Names(machine_.get()))
                if (userNames_.empty() || !userNames_.count(Text_Upper(name))) names.push_back(std::move(name));
        return names;
    }

    // The user's place is tried only when its top-level name is known there, which spares a
    // failing open for most keys; user before machine keeps the merged key's priority.
    MergedKey Open(const std::wstring& path) const {
        MergedKey key;
        for (HKEY place : {InUser(path) ? user_.get() : nullptr, machine_.get()}) {
            if (!place) continue;
            zq::unique_hkey k;
            if (::RegOpenKeyExW(place, path.c_str(), 0, access_, k.put()) == ERROR_SUCCESS) key.Add(std::move(k));
        }
        return key;
    }

    REGSAM Access() const { return access_; }

private:
    // Only the top-level part is looked up: "txtfile\shell" counts as the user's when the user has
    // "txtfile".
    bool InUser(const std::wstring& path) const { return user_ && userNames_.count(Text_Upper(TopOf(path))); }

    // Lists the subkey names by index; RegQueryInfoKeyW gives their count and the longest name's
    // length, which sizes the buffer.
    static std::vector<std::wstring> Names(HKEY key) {
        std::vector<std::wstring> names;
        DWORD count = 0, longest = 0;
        if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr) != ERROR_SUCCESS)
            return names;
        names.reserve(count);
        std::vector<wchar_t> name(longest + 2);
        for (DWORD i = 0;; ++i) {
            DWORD len = static_cast<DWORD>(name.size());
            const LSTATUS rc = ::RegEnumKeyExW(key, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
            // The same index is asked again with the larger buffer: `--i` undoes the loop's `++i`.
            if (rc == ERROR_MORE_DATA) {
                // A name added since the count: room for the longest possible one.
                name.resize(256);
                --i;
                continue;
            }
            // The end of the list, or any error, stops the listing; the names read so far are
            // kept.
            if (rc != ERROR_SUCCESS) break;
            names.emplace_back(name.data(), len);
        }
        return names;
    }

    REGSAM access_;
    zq::unique_hkey user_;
    zq::unique_hkey machine_;
    std::unordered_set<std::wstring> userNames_;
};

// Answers of one read remembered: many extensions share a program and a command.
class ReadCache {
public:
    // try_emplace adds an empty entry on first sight, so each command text is parsed once; texts
    // that differ only in case are parsed apart.
    const std::wstring& ExeOf(const std::wstring& command) {
        auto [it, added] = exeOf_.try_emplace(command);
        if (added) it->second = Path_ExeFromCommandLine(command);
        return it->second;
    }
    // Keyed upper case, so "C:\A.exe" and "c:\a.EXE" share a single file check.
    bool Exists(const std::wstring& path) {
        auto [it, added] = exists_.try_emplace(Text_Upper(path), false);
        if (added) it->second = File_Exists(path);
        return it->second;
    }

private:
    std::unordered_map<std::wstring, std::wstring> exeOf_;
    std::unordered_map<std::wstring, bool> exists_;
};

// Works on a copy of DefaultIcon: environment names are expanded only when a "%" is present, and
// the node's own text stays as it is. With no icon text, IconFile stays empty and IconIndex -1.
void Derive(FileAssociationNode& node, ReadCache* cache) {
    std::wstring icon = node.DefaultIcon;
    if (icon.find(L'%') != std::wstring::npos) Env_ExpandInPlace(icon);
    node.IconFile.clear();
    node.IconIndex = -1;
    if (!icon.empty()) Path_SplitIconLocation(icon, node.IconFile, node.IconIndex);
    node.Executable.clear();
    const std::wstring& c = node.Command;
    // A command that only passes the file on ("", "%1" or "\"%1\"") names no program, so
    // Executable stays empty.
    if (c.empty() || c == L"%1" || c == L"\"%1\"") return;
    node.Executable = cache ? cache->ExeOf(c) : Path_ExeFromCommandLine(c);
    // ".exe" is added when the upper-cased path holds ".EXE" nowhere: a parsed "C:\Tools\run"
    // becomes "C:\Tools\run.exe".
    if (!node.Executable.empty() && Text_Upper(node.Executable).find(L".EXE") == std::wstring::npos)
        node.Executable += L".exe";
}

// Reads one extension below the opened extension key.
void ReadExtension(const ClassesReader& classes, const MergedKey& ext, FileAssociationNode& node, ReadCache& cache) {
    // The key without its leading dot; the key "." alone gives an empty name.
    node.Name = node.Key.size() > 1 ? node.Key.substr(1) : std::wstring();
    // The extension's default value names its file type.
    std::wstring typeName = ext.Text(L"");
    if (typeName.empty()) {
        // Without a default, OpenWithProgIDs stands in: its own default, else its first value
        // name.
        const MergedKey openWith = ext.Sub(L"OpenWithProgIDs", classes.Access());
        if (openWith.Exists()) {
            typeName = openWith.Text(L"");
            if (typeName.empty()) typeName = openWith.FirstValueName();
        }
    }
    MergedKey progId;
    // A name with a path separator would open some other key below the classes root.
    if (!typeName.empty() && typeName.find(L'\\') == std::wstring::npos) progId = classes.Open(typeName);
    // The node gets a ProgID only when the named type key exists in one of the places.
    if (progId.Exists()) {
        node.ProgID = typeName;
        node.Description = progId.Text(L"");
        const MergedKey shell = progId.Sub(L"shell", classes.Access());
        if (shell.Exists()) {
            // Verb choice: the shell key's default names the verb, "open" when that is empty or
            // holds a backslash. Example: default "edit" with no "edit\command" falls back to
            // "open\command", and when that is missing too, to the first subkey of "shell".
            std::wstring verb = shell.Text(L"");
            if (verb.empty() || verb.find(L'\\') != std::wstring::npos) verb = L"open";
            MergedKey command = shell.Sub(verb + L"\\command", classes.Access());
            if (!command.Exists() && verb != L"open") {
                verb = L"open";
                command = shell.Sub(L"open\\command", classes.Access());
            }
            if (!command.Exists()) {
                verb = shell.FirstSubkeyName();
                if (!verb.empty()) command = shell.Sub(verb + L"\\command", classes.Access());
            }
            if (command.Exists()) {
                // The path is relative to the classes root; Apply finds its place again with
                // ShownPlaceOf.
                node.CommandKey = node.ProgID + L"\\shell\\" + verb + L"\\command";
                node.Command = command.Text(L"");
            }
        }
        const MergedKey icon = progId.Sub(L"DefaultIcon", classes.Access());
        // The icon is read from the type's key only, never from the extension's.
        if (icon.Exists()) node.DefaultIcon = icon.Text(L"");
    }
    // The read values become the baseline: FA_IsChanged and Reverse compare with or return to
    // these Stored fields.
    Derive(node, &cache);
    node.StoredCommand = node.Command;
    node.StoredIconFile = node.IconFile;
    node.StoredIconIndex = node.IconIndex;
    node.StoredDefaultIcon = node.DefaultIcon;
    // The cache spares checking the same program file for every extension that uses it.
    node.Defective = FA_IsDefective(node, [&cache](const std::wstring& path) { return cache.Exists(path); });
}

} // namespace

// ---------------------------------------------------------------- rules

bool FA_IsProtectedExtension(const std::wstring& key) {
    // Exact match after upper-casing; the key includes its leading dot.
    const std::wstring upper = Text_Upper(key);
    return std::any_of(kProtectedExtensions.begin(), kProtectedExtensions.end(),
                       [&](const wchar_t* p) { return upper == p; });
}

// Texts compare without case; the icon index compares as a number, and a marked removal always
// counts.
bool FA_IsChanged(const FileAssociationNode& n) {
    return n.RemoveMark || !EqualUpper(n.DefaultIcon, n.StoredDefaultIcon) || !EqualUpper(n.Command, n.StoredCommand) ||
           !EqualUpper(n.IconFile, n.StoredIconFile) || n.IconIndex != n.StoredIconIndex;
}

// Without a cache, for single edits outside a full read.
void FA_Derive(FileAssociationNode& node) { Derive(node, nullptr); }

bool FA_IsDefective(const FileAssociationNode& n, const std::function<bool(const std::wstring&)>& exists) {
    // A node that shows nothing at all (no command, description or icon file) counts as defective.
    if (n.Command.empty() && n.Description.empty() && n.IconFile.empty()) return true;
    const std::wstring& exe = n.Executable;
    // Only an absolute program path such as "C:\a.exe" (more than 7 characters, ":\" after the
    // drive letter, ending ".EXE") is checked further; anything else is not defective.
    if (exe.size() <= 7 || exe.compare(1, 2, L":\\") != 0 || !EndsWithUpper(exe, L".EXE")) return false;
    if (n.Command.find(L":\\") == std::wstring::npos) return false;
    // Commands naming a "\SYSTEM32\" path are never reported.
    if (Text_Upper(n.Command).find(L"\\SYSTEM32\\") != std::wstring::npos) return false;
    // Defective only when the program file is absent; with no `exists` callback the disk is asked
    // directly.
    return !(exists ? exists(exe) : File_Exists(exe));
}

int Compare_FileAssociations(const FileAssociationNode& a, const FileAssociationNode& b, int column) {
    // Any column other than description or command sorts by Name.
    const std::wstring* x = &a.Name;
    const std::wstring* y = &b.Name;
    if (column == colFA_Description) {
        x = &a.Description;
        y = &b.Description;
    } else if (column == colFA_Command) {
        x = &a.Command;
        y = &b.Command;
    }
    // Upper-cased texts compare by code unit; the result is folded to -1, 0 or 1.
    const int c = Text_Upper(*x).compare(Text_Upper(*y));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::vector<std::wstring> FA_SplitExtensionList(const std::wstring& list) {
    std::vector<std::wstring> entries;
    std::wstring current;
    const std::wstring upper = Text_Upper(list);
    // The loop runs one past the end and reads a comma there, which flushes the last entry. Spaces
    // and tabs are dropped anywhere and empty entries skipped: "txt, Doc,,m d" gives "TXT", "DOC",
    // "MD".
    for (size_t i = 0; i <= upper.size(); ++i) {
        const wchar_t c = i < upper.size() ? upper[i] : L',';
        if (c == L',') {
            if (!current.empty()) entries.push_back(current);
            current.clear();
        } else if (c != L' ' && c != L'\t') {
            current += c;
        }
    }
    return entries;
}

bool FA_MatchesSearch(const FileAssociationNode& n, const std::wstring& search) {
    // An empty search matches every node.
    const std::wstring s = Text_Upper(search);
    if (s.empty()) return true;
    // A node matches when its name, description or command holds the search text without regard to
    // case; texts shorter than the search are skipped without upper-casing.
    for (const std::wstring* text : {&n.Name, &n.Description, &n.Command})
        if (text->size() >= s.size() && Text_Upper(*text).find(s) != std::wstring::npos) return true;
    return false;
}

// Both the program and "%1" are quoted, so paths with spaces stay whole.
std::wstring FA_CommandForProgram(const std::wstring& program) { return L"\"" + program + L"\" \"%1\""; }

void FA_IconPickerStart(const std::wstring& iconText, const std::wstring& command, std::wstring& file,
                        int32_t& index) {
    // Index starts at 0 for the command and default cases.
    index = 0;
    std::wstring icon = iconText;
    Env_ExpandInPlace(icon);
    std::wstring iconFile;
    int32_t iconIndex = 0;
    // Unlike Derive, environment names are always expanded here.
    if (!icon.empty()) Path_SplitIconLocation(icon, iconFile, iconIndex);
    if (!iconFile.empty() && File_Exists(iconFile)) {
        file = iconFile;
        // An existing icon file is started with its index; negative indexes start at 0.
        index = std::max(iconIndex, 0);
        return;
    }
    if (!command.empty()) {
        // No usable icon: the program of the command, with ".exe" added as in Derive.
        file = Path_ExeFromCommandLine(command);
        if (!file.empty() && Text_Upper(file).find(L".EXE") == std::wstring::npos) file += L".exe";
        if (!file.empty()) return;
    }
    // Last resort when neither icon nor command gives a file.
    file = L"shell32.dll";
}

// ---------------------------------------------------------------- places

TFileAssociator::Places TFileAssociator::Places::Product() {
    // The View member is left at its default.
    Places p;
    p.User = {HKEY_CURRENT_USER, L"Software\\Classes"};
    p.Machine = {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes"};
    return p;
}

namespace {

using ClassesPlace = TFileAssociator::ClassesPlace;

// The path relative to the classes root, joined below the place's own path.
std::wstring FullPath(const ClassesPlace& place, const std::wstring& path) { return place.Path + L"\\" + path; }

bool ExistsIn(const ClassesPlace& place, const std::wstring& path, RegView view) {
    return Reg_KeyExists(place.Root, FullPath(place, path), view);
}

bool ExistsAnywhere(const TFileAssociator::Places& p, const std::wstring& path) {
    return ExistsIn(p.User, path, p.View) || ExistsIn(p.Machine, path, p.View);
}

// Where the system writes a key of the classes root: among the user's classes when its
// top-level key is there, else among the machine's.
const ClassesPlace& HomeOf(const TFileAssociator::Places& p, const std::wstring& path) {
    // Only the top-level key decides: when the user has "txtfile", "txtfile\shell\open\command" is
    // written among the user's classes even if only the machine holds "shell".
    return ExistsIn(p.User, TopOf(path), p.View) ? p.User : p.Machine;
}

// The place whose key the merged view shows for a path (the user's first).
const ClassesPlace* ShownPlaceOf(const TFileAssociator::Places& p, const std::wstring& path) {
    // The whole path is checked here, unlike HomeOf; null when neither place has the key.
    if (ExistsIn(p.User, path, p.View)) return &p.User;
    if (ExistsIn(p.Machine, path, p.View)) return &p.Machine;
    return nullptr;
}

bool WriteDefault(const TFileAssociator::Places& p, const std::wstring& path, const std::wstring& text) {
    return Reg_WriteString(HomeOf(p, path).Root, FullPath(HomeOf(p, path), path), L"", text, p.View);
}

// Saves the key in each place that holds it, or, when none does, its absence at the place
// where it would be written: a restore then removes it again.
bool SaveKey(const TFileAssociator::Places& p, const std::wstring& path, TRegistryBackupSession& backup) {
    // `backup.SaveKey(...) && ok` calls the save even after an earlier failure, so both places are
    // saved; `any` tells whether some place held the key.
    bool any = false, ok = true;
    for (const ClassesPlace* place : {&p.User, &p.Machine}) {
        if (!ExistsIn(*place, path, p.View)) continue;
        any = true;
        ok = backup.SaveKey(place->Root, FullPath(*place, path), p.View) && ok;
    }
    if (any) return ok;
    const ClassesPlace& home = HomeOf(p, path);
    // No place holds it: its absence is saved at its home.
    return backup.SaveKey(home.Root, FullPath(home, path), p.View);
}

// Saves the default value where it would be written. A missing one comes back missing:
// the shared writer would restore it as an empty text, "@=-" removes it again.
bool SaveDefaultValue(const TFileAssociator::Places& p, const std::wstring& path, TRegistryBackupSession& backup) {
    const ClassesPlace& home = HomeOf(p, path);
    const std::wstring full = FullPath(home, path);
    // With no key at the home, saving the key (or its absence) covers its default too.
    if (!Reg_KeyExists(home.Root, full, p.View)) return SaveKey(p, path, backup);
    if (Reg_ValueExists(home.Root, full, L"", p.View)) return backup.SaveValue(home.Root, full, L"", p.View);
    const auto block = RegScript_DeleteValueBlock(Reg_RootKeyName(home.Root) + L"\\" + full, L"");
    return block && backup.SaveText(*block);
}

// The keys a write of "<progId>\shell\open\command" makes: the first missing one is saved
// as absent (with it everything below), the default of an existing "shell" as a value.
bool SaveNewCommandKeys(const TFileAssociator::Places& p, const std::wstring& progId, TRegistryBackupSession& backup) {
    std::wstring path = progId;
    for (const wchar_t* part : {L"shell", L"open", L"command"}) {
        path += L"\\";
        path += part;
        // The first missing level is saved as absent and the walk stops there, since everything
        // below it is new as well.
        if (!ExistsAnywhere(p, path)) return SaveKey(p, path, backup);
        // Apply overwrites the default of "shell" with "open", so an existing "shell" has its
        // default saved.
        if (std::wstring(part) == L"shell" && !SaveDefaultValue(p, path, backup)) return false;
    }
    return true;
}

bool CommandChanged(const FileAssociationNode& n) { return !EqualUpper(n.Command, n.StoredCommand); }

bool IconChanged(const FileAssociationNode& n) {
    return !EqualUpper(n.DefaultIcon, n.StoredDefaultIcon) || !EqualUpper(n.IconFile, n.StoredIconFile) ||
           n.IconIndex != n.StoredIconIndex;
}

} // namespace

// ---------------------------------------------------------------- reading

void TFileAssociator::ReadAll(WorkContext& work) {
    // Every count and the type-ahead text start afresh; a cancelled read leaves the tree partly
    // filled but still sorted.
    Tree.clear();
    DefectCount = 0;
    ChangeCount = 0;
    TypeAheadText.clear();
    // One reader and one cache serve the whole read.
    const ClassesReader classes(places_);
    ReadCache cache;
    const std::vector<std::wstring> names = classes.AllNames();
    uint64_t done = 0;
    for (const std::wstring& name : names) {
        // A false Step stops the read.
        if (!work.Step()) break;
        ++done;
        // Only names starting with "." are extensions; protected ones are left out.
        if (name.empty() || name[0] != L'.' || FA_IsProtectedExtension(name)) continue;
        const MergedKey ext = classes.Open(name);
        if (!ext.Exists()) continue;
        auto node = std::make_unique<FileAssociationNode>();
        node->Key = name;
        ReadExtension(classes, ext, *node, cache);
        if (node->Defective) ++DefectCount;
        Tree.push_back(std::move(node));
        // `done` counts every name, skipped ones too, so progress comes after every 256 names.
        if ((done & 255) == 0) work.Report(done, names.size());
    }
    Sort();
}

// Reads one extension afresh without touching Tree or the counts; null when neither place holds
// the key.
std::unique_ptr<FileAssociationNode> TFileAssociator::ReadOne(const std::wstring& key) const {
    const ClassesReader classes(places_);
    const MergedKey ext = classes.Open(key);
    if (!ext.Exists()) return nullptr;
    ReadCache cache;
    auto node = std::make_unique<FileAssociationNode>();
    node->Key = key;
    ReadExtension(classes, ext, *node, cache);
    return node;
}

void TFileAssociator::Sort() {
    // A negative column keeps the read order.
    if (SortColumn < 0) return;
    // Each text upper-cased once, not in every comparison: the same order as
    // Compare_FileAssociations at the cost of sorting plain texts.
    std::vector<std::pair<std::wstring, std::unique_ptr<FileAssociationNode>>> keyed;
    keyed.reserve(Tree.size());
    for (auto& node : Tree) {
        const std::wstring& text = SortColumn == colFA_Description ? node->Description
                                   : SortColumn == colFA_Command   ? node->Command
                                                                   : node->Name;
        keyed.emplace_back(Text_Upper(text), std::move(node));
    }
    const bool descending = SortDescending;
    // Stable: equal texts keep their previous order in both directions.
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
        return descending ? b.first < a.first : a.first < b.first;
    });
    // The nodes move back into the same slots, so Tree keeps its size.
    for (size_t i = 0; i < keyed.size(); ++i) Tree[i] = std::move(keyed[i].second);
}

// ---------------------------------------------------------------- writing

std::wstring TFileAssociator::FreeProgID(const std::wstring& name) const {
    // First "<name>file", then "<name>file_BM", "_BM2", "_BM3" and so on: with "xyzfile" and
    // "xyzfile_BM" taken, "xyz" gets "xyzfile_BM2". Both places are checked.
    const std::wstring base = name + L"file";
    if (!ExistsAnywhere(places_, base)) return base;
    std::wstring candidate = base + L"_BM";
    for (int n = 2; ExistsAnywhere(places_, candidate); ++n) candidate = base + L"_BM" + std::to_wstring(n);
    return candidate;
}

bool TFileAssociator::Apply(FileAssociationNode& node) const {
    const Places& p = places_;
    // Removal deletes the extension key in each place that holds it and succeeds only when neither
    // does any longer; the type key is left.
    if (node.RemoveMark) {
        if (node.Key.empty()) return false;
        for (const ClassesPlace* place : {&p.User, &p.Machine})
            if (ExistsIn(*place, node.Key, p.View)) Reg_DeleteKey(place->Root, FullPath(*place, node.Key), p.View);
        return !ExistsAnywhere(p, node.Key);
    }
    // A node without a file type gets one once: the icon step writes into the type that the
    // command step made.
    const auto ensureProgId = [&]() -> bool {
        if (!node.ProgID.empty()) return true;
        const std::wstring made = node.NewProgID.empty() ? FreeProgID(node.Name) : node.NewProgID;
        if (!WriteDefault(p, node.Key, made)) return false;
        node.ProgID = made;
        node.NewProgID.clear();
        return true;
    };
    bool ok = true;
    if (CommandChanged(node)) {
        // An existing command is written into the place the merged view shows, keeping its value
        // type: REG_SZ and REG_EXPAND_SZ are rewritten as such, other types fail, and a vanished
        // key fails.
        if (!node.CommandKey.empty()) {
            const ClassesPlace* place = ShownPlaceOf(p, node.CommandKey);
            DWORD type = 0;
            std::vector<BYTE> data;
            if (place && !Reg_ReadRaw(place->Root, FullPath(*place, node.CommandKey), L"", type, data, p.View))
                type = REG_SZ;  // a command key without a value gets a plain text
            if (!place) {
                ok = false;
            } else if (type == REG_SZ) {
                ok = Reg_WriteString(place->Root, FullPath(*place, node.CommandKey), L"", node.Command, p.View);
            } else if (type == REG_EXPAND_SZ) {
                ok = Reg_WriteExpandString(place->Root, FullPath(*place, node.CommandKey), L"", node.Command, p.View);
            } else {
                ok = false;
            }
        } else {
            // The type's keys go where the type lives, so they are written before the
            // extension names a type that is made new.
            const std::wstring progId = node.ProgID.empty()
                                            ? (node.NewProgID.empty() ? FreeProgID(node.Name) : node.NewProgID)
                                            : node.ProgID;
            const std::wstring commandKey = progId + L"\\shell\\open\\command";
            // Both writes go through HomeOf of the same top-level type name, so they land in the
            // same place.
            ok = WriteDefault(p, commandKey, node.Command) && WriteDefault(p, progId + L"\\shell", L"open");
            if (ok && node.ProgID.empty()) {
                node.NewProgID = progId;
                // Only now does the extension name the new type.
                ok = ensureProgId();
            }
            if (ok) node.CommandKey = commandKey;
        }
    }
    // The icon is written even when the command step failed; `ok` keeps that failure.
    if (IconChanged(node)) {
        if (node.ProgID.empty()) {
            const std::wstring progId = node.NewProgID.empty() ? FreeProgID(node.Name) : node.NewProgID;
            node.NewProgID = progId;
            ok = WriteDefault(p, progId + L"\\DefaultIcon", node.DefaultIcon) && ensureProgId() && ok;
        } else {
            ok = WriteDefault(p, node.ProgID + L"\\DefaultIcon", node.DefaultIcon) && ok;
        }
    }
    return ok;
}

// Must run before Apply: it fixes the new type name first, so the backup saves that key as absent
// and Apply then writes the very same name.
bool TFileAssociator::BackupNode(FileAssociationNode& node, TRegistryBackupSession& backup) const {
    const Places& p = places_;
    if (!node.RemoveMark && node.ProgID.empty() && (CommandChanged(node) || IconChanged(node)) &&
        node.NewProgID.empty())
        node.NewProgID = FreeProgID(node.Name);
    // The extension key is saved whole; for a removal that is all.
    bool ok = SaveKey(p, node.Key, backup);
    if (node.RemoveMark) return ok;
    if (!node.ProgID.empty()) {
        // The type key and its icon key are saved; new command keys only when Apply will make
        // them.
        ok = SaveKey(p, node.ProgID, backup) && ok;
        ok = SaveKey(p, node.ProgID + L"\\DefaultIcon", backup) && ok;
        if (CommandChanged(node) && node.CommandKey.empty()) ok = SaveNewCommandKeys(p, node.ProgID, backup) && ok;
        return ok;
    }
    // Its result does not count: the extension key itself is saved whole above.
    SaveDefaultValue(p, node.Key, backup);
    // The new type's key, saved as absent so a restore removes it.
    if (!node.NewProgID.empty()) ok = SaveKey(p, node.NewProgID, backup) && ok;
    return ok;
}

TFileAssociator::ApplyResult TFileAssociator::ApplyChanges(const std::wstring& backupFolder, WorkContext& work) {
    ApplyResult result;
    // The backup is described with a count of "0" first; no description means nothing is written
    // and the result stays empty.
    TRegistryBackupSession backup(backupFolder, L"FA", L"FA_CHANGED", L"0");
    if (!backup.Described()) return result;
    result.BackupFile = backup.FileName();
    result.BackupCreated = true;
    for (const auto& node : Tree) {
        if (!FA_IsChanged(*node)) continue;
        work.Step();
        // A failed backup skips the node's write and counts it as a failure.
        if (BackupNode(*node, backup) && Apply(*node)) ++result.Successes;
        else ++result.Failures;
    }
    // The description gets the final count of successful nodes.
    backup.Describe(L"FA_CHANGED", std::to_wstring(result.Successes));
    backup.Close();
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return result;
}

// ---------------------------------------------------------------- filters and type-ahead

void TFileAssociator::FilterByExtensions(const std::wstring& list) {
    // An empty list shows every node; entries match the name without its dot, without regard to
    // case.
    const std::vector<std::wstring> entries = FA_SplitExtensionList(list);
    const std::unordered_set<std::wstring> wanted(entries.begin(), entries.end());
    // Every node's visibility is set anew here, so this filter runs before FilterBySearch.
    for (const auto& node : Tree) node->Visible = wanted.empty() || wanted.count(Text_Upper(node->Name)) > 0;
}

// Only narrows the visible nodes; an empty search leaves them as they are.
void TFileAssociator::FilterBySearch(const std::wstring& search) {
    if (search.empty()) return;
    for (const auto& node : Tree)
        if (node->Visible) node->Visible = FA_MatchesSearch(*node, search);
}

// Enter, "&" and "(" are ignored; with no visible node the text does not grow either.
FileAssociationNode* TFileAssociator::TypeAhead(wchar_t ch) {
    if (ch == L'\r' || ch == L'&' || ch == L'(') return nullptr;
    if (std::none_of(Tree.begin(), Tree.end(), [](const auto& n) { return n->Visible; })) return nullptr;
    TypeAheadText += ch;
    const std::wstring prefix = Text_Upper(TypeAheadText);
    // The first visible node in tree order whose name starts with the collected text: after "d"
    // and "o", "doc" is found before "docx" when sorted ascending.
    for (const auto& node : Tree)
        if (node->Visible && node->Name.size() >= prefix.size() &&
            Text_Upper(node->Name.substr(0, prefix.size())) == prefix)
            return node.get();
    return nullptr;
}

// Undoes the node's edits: the read values return, the removal mark is cleared and the derived
// fields are computed again.
void TFileAssociator::Reverse(FileAssociationNode& node) {
    node.RemoveMark = false;
    node.Command = node.StoredCommand;
    node.IconFile = node.StoredIconFile;
    node.IconIndex = node.StoredIconIndex;
    node.DefaultIcon = node.StoredDefaultIcon;
    Derive(node, nullptr);
}

// Counts with the same rule ApplyChanges uses to pick nodes.
int TFileAssociator::CountChanged() const {
    return static_cast<int>(std::count_if(Tree.begin(), Tree.end(), [](const auto& n) { return FA_IsChanged(*n); }));
}
