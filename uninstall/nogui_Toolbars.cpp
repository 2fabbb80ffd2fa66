// The browser add-on inventory and its removals. Other programs' files are only ever
// changed below the folders that belong to the add-on being removed, and the browsers'
// JSON settings are rewritten whole through a temporary file, keeping every member this
// code does not remove.
#include "nogui_Toolbars.h"

#include "Backup_Registry.h"
#include "ProjectMessages.h"
#include "debug_output.h"
#include "global.h"
#include "nogui_apps.h"
#include "nogui_Rating.h"
#include "text_helpers.h"
#include "vurn_VersionInfo.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <nlohmann/json.hpp>

#include <shlobj.h>

#include <cwchar>

namespace {

using json = nlohmann::ordered_json;

// Relative to the local application-data folder and ending in a separator, so callers append names
// such as "Preferences" or "Extensions\\" directly.
constexpr wchar_t kChromeDefaultProfile[] = L"Google\\Chrome\\User Data\\Default\\";
// Relative to the roaming application-data folder; each subfolder below it is searched as one
// profile.
constexpr wchar_t kFireFoxProfiles[] = L"Mozilla\\Firefox\\Profiles\\";

// An empty folder stays empty instead of becoming a lone separator, so callers can still test for
// "no place known".
std::wstring WithSeparator(const std::wstring& folder) {
    if (folder.empty() || folder.back() == L'\\') return folder;
    return folder + L"\\";
}

// Strips every trailing separator but never below three characters, so a drive root keeps its
// backslash: "C:\\a\\\\" becomes "C:\\a", while "C:\\" stays "C:\\".
std::wstring WithoutSeparator(std::wstring folder) {
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    return folder;
}

// Two passes of the same call: the first, with no buffer, measures the wide length; the second
// fills a string of exactly that size. A failed measurement yields empty text.
std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Same two-pass pattern as FromUtf8: measure the UTF-8 byte count first, then convert into a
// buffer of that size; a failed measurement gives an empty string.
std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The member's text, or empty when it is missing or no text.
std::wstring Text_Of(const json& object, const char* member) {
    // Arrays, null and discarded values give empty text here instead of reaching find, which needs
    // an object.
    if (!object.is_object()) return {};
    const auto it = object.find(member);
    // Only a string member counts; a number, boolean or nested object under the same name also
    // yields empty text.
    return it != object.end() && it->is_string() ? FromUtf8(it->get<std::string>()) : std::wstring();
}

// Ordinal comparison ignoring case, used throughout for ids, paths, registry names and add-on
// locations.
bool EqualNoCase(const std::wstring& a, const std::wstring& b) { return Text_CompareOrdinalNoCase(a, b) == 0; }

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    // The length is checked first, so substr is never asked for a prefix longer than the text.
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// A version-resource text as the list keeps it: unreadable texts ("?...") are dropped.
std::wstring VersionText(const std::wstring& file, const wchar_t* key) {
    std::wstring value;
    File_GetVersionInfoString(file, key, value);
    return !value.empty() && value.front() == L'?' ? std::wstring() : value;
}

// The file's last write time as a packed 32-bit DOS date and time (local).
uint32_t PackedTime(const FILETIME& utc) {
    FILETIME local{};
    WORD date = 0, time = 0;
    // Both steps must succeed, otherwise the result is 0; a time that cannot be expressed as a DOS
    // date, such as one before 1980, therefore packs as 0.
    if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToDosDateTime(&local, &date, &time)) return 0;
    // The date goes in the high 16 bits and the time in the low 16, so comparing packed values
    // orders by date, then time, at two-second resolution.
    return (static_cast<uint32_t>(date) << 16) | time;
}

// A number with "." as decimal separator, read whole; `fallback` otherwise.
double ParseNumber(const std::wstring& text, double fallback) {
    // Trimmed first, because wcstod would stop at trailing spaces and the whole-text check below
    // would then reject the number.
    const std::wstring t = Text_Trim(text);
    if (t.empty()) return fallback;
    wchar_t* end = nullptr;
    const double v = std::wcstod(t.c_str(), &end);
    // The parse must consume every character: "3.5" gives 3.5, but "3.5x" or "3,5" stop early and
    // give the fallback.
    return end && *end == L'\0' ? v : fallback;
}

int64_t ParseInteger(const std::wstring& text, int64_t fallback) {
    int64_t v = 0;
    // Surrounding spaces are trimmed before conversion; any failure of Text_ToInt64 returns the
    // fallback.
    return Text_ToInt64(Text_Trim(text), v) ? v : fallback;
}

// Empty parts are kept and the result always holds at least one element: "a;;b" gives
// {"a","","b"}, "a;" gives {"a",""}, and "" gives {""}.
std::vector<std::wstring> SplitAt(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        const size_t p = text.find(separator, start);
        // When no further separator is found, npos takes the rest of the text as the final part.
        parts.push_back(text.substr(start, p == std::wstring::npos ? std::wstring::npos : p - start));
        if (p == std::wstring::npos) break;
        start = p + 1;
    }
    return parts;
}

// Removes the first text element equal to the id (any case); whether one was removed.
bool RemoveIdFromArray(json* array, const std::wstring& id) {
    if (!array || !array->is_array()) return false;
    for (auto it = array->begin(); it != array->end(); ++it)
        if (it->is_string() && EqualNoCase(FromUtf8(it->get<std::string>()), id)) {
            // erase invalidates the iterator, which is why the function returns immediately; only
            // the first match goes, and a later duplicate remains in the array.
            array->erase(it);
            return true;
        }
    return false;
}

// The member chain as a pointer, null when one link is missing or no object.
json* Member(json& root, const std::vector<const char*>& path) {
    // The returned pointer points into root itself, so edits through it change the document that
    // is later written back.
    json* at = &root;
    for (const char* name : path) {
        // Every link before the last must be an object; an array or plain value in the middle of
        // the chain ends the walk with null.
        if (!at->is_object()) return nullptr;
        auto it = at->find(name);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

std::wstring ChromeMessage(const std::wstring& versionFolder, const std::wstring& locale, const std::wstring& key,
                           size_t maxBytes) {
    // The named locale's messages file, falling back to the "en" file only when the locale's file
    // does not exist, not when it is unreadable.
    std::wstring file = versionFolder + L"\\_locales\\" + locale + L"\\messages.json";
    if (!File_Exists(file)) file = versionFolder + L"\\_locales\\en\\messages.json";
    std::vector<BYTE> bytes;
    // An unreadable or oversized file gives empty text, which makes the caller keep the raw
    // "__MSG_" text.
    if (!File_ReadAllBytes(file, bytes) || bytes.size() > maxBytes) return {};
    // A UTF-8 byte-order mark is skipped so that the parse starts at the first JSON character.
    size_t skip = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    // Parsing without exceptions: malformed input gives a discarded value, checked next, instead
    // of throwing out of the search.
    const json doc = json::parse(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    // The key exactly as written is tried first, then its lower-case form, e.g. "appName", then
    // "appname"; an entry without a "message" text falls through to the next try.
    for (const std::wstring& name : {key, Text_Lower(key)}) {
        const auto it = doc.find(ToUtf8(name));
        if (it == doc.end()) continue;
        const std::wstring text = Text_Of(*it, "message");
        if (!text.empty()) return text;
    }
    return {};
}

// Where Firefox keeps the add-ons that are part of the browser: inside its program folder
// ("app-builtin", "app-builtin-addons", "app-system-defaults") or, updated by its maker, in
// the profile's "features" folder ("app-system-addons"). The browser puts them back on every
// start and offers no removal; none of their files is the user's.
bool IsFireFoxOwnLocation(const std::wstring& location) {
    // Exact names ignoring case; an empty or any other location is not treated as the browser's
    // own and stays listed.
    for (const wchar_t* own : {L"app-builtin", L"app-builtin-addons", L"app-system-defaults", L"app-system-addons"})
        if (EqualNoCase(location, own)) return true;
    return false;
}

// "__MSG_key__" resolved through the locale files; the raw text otherwise.
std::wstring ResolveChromeText(const std::wstring& text, const std::wstring& versionFolder, const std::wstring& locale,
                               size_t maxBytes) {
    // Texts of eight characters or fewer, or without "__MSG" in any case, are returned unchanged.
    if (Text_Upper(text).find(L"__MSG") == std::wstring::npos || text.size() <= 8) return text;
    // The key is cut at fixed offsets, dropping the six-character "__MSG_" and the closing "__":
    // "__MSG_appName__" (15 characters) gives substr(6, 7) = "appName".
    const std::wstring key = text.substr(6, text.size() - 8);
    const std::wstring resolved = ChromeMessage(versionFolder, locale, key, maxBytes);
    // An unresolved key keeps the raw text, so the list never shows an empty name merely because a
    // locale file is missing.
    return resolved.empty() ? text : resolved;
}

} // namespace

// ---------------------------------------------------------------- rules

int Compare_ToolBars(const TTreeData_ToolBar& a, const TTreeData_ToolBar& b, int column) {
    // Case-insensitive by comparing upper-cased copies code unit by code unit, not by locale
    // collation.
    const auto compareText = [](const std::wstring& x, const std::wstring& y) {
        const std::wstring ux = Text_Upper(x), uy = Text_Upper(y);
        return ux == uy ? 0 : ux < uy ? -1 : 1;
    };
    // Columns other than name, company and rating compare equal, leaving their order to the
    // calling sort.
    switch (column) {
    case colToolBarName: return compareText(a.DisplayName, b.DisplayName);
    case colToolBarCompany: return compareText(a.FileCompany, b.FileCompany);
    case colToolBarRating:
        return a.Community_Rating == b.Community_Rating ? 0 : a.Community_Rating < b.Community_Rating ? -1 : 1;
    default: return 0;
    }
}

std::wstring ToolBars_BackupKeyPath(const std::wstring& key, bool is32Bit, bool is64BitWindows) {
    // Only a 32-bit item on 64-bit Windows is renamed; every other key is returned unchanged.
    if (!is32Bit || !is64BitWindows) return key;
    const std::wstring upper = Text_Upper(key);
    // The search runs on an upper-cased copy of equal length, so the position found also indexes
    // the original key.
    const size_t p = upper.find(L"SOFTWARE\\");
    if (p == std::wstring::npos) return key;
    // Nine is the length of "SOFTWARE\\": "SOFTWARE\\Foo\\Bar" becomes
    // "SOFTWARE\\Wow6432Node\\Foo\\Bar", keeping the original case of the remainder.
    return key.substr(0, p) + L"SOFTWARE\\Wow6432Node\\" + key.substr(p + 9);
}

bool ToolBars_IsChromeExtensionFolder(const std::wstring& folder, const std::wstring& extensionsFolder,
                                      const std::wstring& id) {
    // The id must name exactly one child folder: ".", "..", and any separator, drive colon or
    // wildcard character are rejected, as is an unknown Extensions folder.
    if (extensionsFolder.empty() || id.empty() || id == L"." || id == L".." ||
        id.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos)
        return false;
    // The folder is compared without trailing separators: "...\\Extensions\\abc\\" matches
    // "...\\Extensions\\" + "abc", but a deeper folder such as "...\\Extensions\\abc\\1.0" does
    // not.
    return EqualNoCase(WithoutSeparator(folder), WithSeparator(extensionsFolder) + id);
}

bool ToolBars_IsInsideProfileExtensions(const std::wstring& path, const std::wstring& configFile) {
    if (path.empty() || configFile.empty()) return false;
    // The profile folder is the directory of the configuration file; a file name without any
    // separator gives no profile and so false.
    const size_t slash = configFile.find_last_of(L'\\');
    if (slash == std::wstring::npos) return false;
    // The sibling "extensions" folder, normalised by Path_FullPath, so that ".." segments in
    // either path cannot lead outside it.
    const std::wstring extensions = Path_FullPath(configFile.substr(0, slash) + L"\\extensions") + L"\\";
    const std::wstring full = Path_FullPath(path);
    // The path must be strictly longer than the folder and start with it, so the extensions folder
    // itself is excluded: "P\\extensions\\x.xpi" passes, "P\\extensions" does not.
    return full.size() > extensions.size() && StartsWithNoCase(full, extensions);
}

// Badly rated means 2.49 or less with more than two votes: a rating of 2.0 with 3 votes qualifies,
// 2.0 with 2 votes does not.
bool ToolBars_IsBadlyRated(const TTreeData_ToolBar& d) { return d.Community_Rating <= 2.49f && d.Community_Votes > 2; }

// ---------------------------------------------------------------- the inventory

TToolBars::Places TToolBars::Places::Product() {
    Places p;
    // Shell folders without an owner window; a folder the shell cannot give comes back empty.
    const std::wstring local = Os_SpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA);
    const std::wstring roaming = Os_SpecialFolderPath(nullptr, CSIDL_APPDATA);
    // An unknown folder stays empty, which later makes the Chrome and Firefox searches find
    // nothing rather than look in a relative path.
    p.LocalAppData = local.empty() ? std::wstring() : WithSeparator(local);
    p.RoamingAppData = roaming.empty() ? std::wstring() : WithSeparator(roaming);
    // The ratings database is loaded from this folder by Calc_Community_Stuff.
    p.DataFolder = App_System().ProgramFolder + L"\\data";
    p.Is64BitWindows = App_System().Is64BitWindows;
    return p;
}

// Every place the searches and removals use comes from Where, filled here from the running
// machine.
TToolBars::TToolBars() : Where(Places::Product()) {}
TToolBars::~TToolBars() = default;

void TToolBars::Status(const std::wstring& text) const {
    // Reports only while UninstallThis has set removing_; outside a removal, status texts are
    // dropped.
    if (removing_) removing_->Report(0, 0, text);
}

std::wstring TToolBars::ChromeExtensionsFolder() const {
    // Empty when local application data is unknown, which makes the Chrome search return and
    // ToolBars_IsChromeExtensionFolder refuse every folder.
    return Where.LocalAppData.empty() ? std::wstring()
                                      : WithSeparator(Where.LocalAppData) + kChromeDefaultProfile + L"Extensions\\";
}

std::wstring TToolBars::FireFoxProfilesFolder() const {
    // Empty when roaming application data is unknown; the Firefox search then returns without
    // listing anything.
    return Where.RoamingAppData.empty() ? std::wstring() : WithSeparator(Where.RoamingAppData) + kFireFoxProfiles;
}

void TToolBars::Search_all(WorkContext& work) {
    using Search = void (TToolBars::*)(bool);
    // Each of the three Internet Explorer searches runs once per registry view, with one progress
    // step per search kind.
    for (Search search : {&TToolBars::Search_IE_Toolbars, &TToolBars::Search_IE_BHO, &TToolBars::Search_IE_ActiveX}) {
        // The 32-bit view first: an item seen in both views stays once, marked 32-bit.
        (this->*search)(true);
        // On 32-bit Windows only the first pass runs, and its items are marked 32-bit.
        if (Where.Is64BitWindows) (this->*search)(false);
        work.Step();
    }
    // The browser add-on searches follow, and the ratings are computed last because they need
    // every item already in the list.
    Search_Chrome_Extensions(work);
    Search_FireFox(work);
    Search_Edge(work);
    Calc_Community_Stuff();
}

// ---------------------------------------------------------------- Internet Explorer

std::wstring TToolBars::ClassDisplayName(const std::wstring& clsid, RegView view) const {
    // The class key's default value is the display name; with ClassesKey empty, "CLSID\\" is read
    // directly below ClassesRoot.
    const std::wstring base = Where.ClassesKey.empty() ? L"CLSID\\" : Where.ClassesKey + L"\\CLSID\\";
    return Text_Trim(Reg_ReadString(Where.ClassesRoot, base + clsid, L"", view));
}

std::wstring TToolBars::ClassServer(const std::wstring& clsid, RegView view) const {
    // The default value of the class's InprocServer32 key holds the path of its in-process server
    // file.
    const std::wstring base = Where.ClassesKey.empty() ? L"CLSID\\" : Where.ClassesKey + L"\\CLSID\\";
    return Text_Trim(Reg_ReadString(Where.ClassesRoot, base + clsid + L"\\InprocServer32", L"", view));
}

bool TToolBars::IsDuplicate(const std::wstring& title, const std::wstring& file) const {
    // A duplicate needs both the same name and the same server file, ignoring case; with the
    // 32-bit pass run first, the native pass drops what it already found.
    for (const auto& item : Items)
        if (EqualNoCase(item->DisplayName, title) && EqualNoCase(item->FullPath, file)) return true;
    return false;
}

TTreeData_ToolBar& TToolBars::AddIeItem(const std::wstring& title, const std::wstring& file, bool is_32Bit) {
    auto item = std::make_unique<TTreeData_ToolBar>();
    item->DisplayName = title;
    item->FullPath = file;
    // Version texts are read only when a server file is known; otherwise they stay empty.
    if (!file.empty()) {
        item->FileDesc = VersionText(file, L"FileDescription");
        item->FileCompany = VersionText(file, L"CompanyName");
        item->FileVersion = VersionText(file, L"FileVersion");
    }
    item->Browser = TBrowser::browser_ie;
    item->is_32Bit = is_32Bit;
    Items.push_back(std::move(item));
    // The reference points to the heap object the list owns, so it stays valid even when later
    // push_back calls move the pointers.
    return *Items.back();
}

void TToolBars::Search_IE_Toolbars(bool is_32Bit) {
    // View32 reads the 32-bit registry view; Default reads the process's own view.
    const RegView view = is_32Bit ? RegView::View32 : RegView::Default;
    // Toolbars are registered as values under this key, each named by its class id.
    const std::wstring key = Where.MachineSoftware + L"\\Microsoft\\Internet Explorer\\Toolbar";
    std::vector<std::wstring> names;
    Reg_GetValueNames(Where.MachineRoot, key, names, view);
    for (const std::wstring& name : names) {
        // Blank names are skipped, as are names the listing returned but that can no longer be
        // read as values.
        if (Text_Trim(name).empty() || !Reg_ValueExists(Where.MachineRoot, key, name, view)) continue;
        // The value's data serves as the title only when the class key has no display name of its
        // own.
        std::wstring title = Text_Trim(Reg_ReadString(Where.MachineRoot, key, name, view));
        if (const std::wstring shown = ClassDisplayName(name, view); !shown.empty()) title = shown;
        const std::wstring file = ClassServer(name, view);
        // An item without any title is not listed, while an empty server file is allowed.
        if (title.empty() || IsDuplicate(title, file)) continue;
        TTreeData_ToolBar& item = AddIeItem(title, file, is_32Bit);
        item.CLSID = name;
        item.RootKey = Where.MachineRoot;
        item.Key = key;
        item.Value = name;
        item.TypeInfo = TToolbarTyp::typ_Toolbar;
        // The type tag is put in front of the file's own description, as "[type] description".
        item.FileDesc = L"[" + MESSAGE_TOOLBARS_IETYP_TOOLBAR + L"] " + item.FileDesc;
    }
}

void TToolBars::Search_IE_BHO(bool is_32Bit) {
    const RegView view = is_32Bit ? RegView::View32 : RegView::Default;
    // Browser helper objects are registered as subkeys of this key, each named by its class id.
    const std::wstring key = Where.MachineSoftware + L"\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects";
    std::vector<std::wstring> ids;
    Reg_GetKeyNames(Where.MachineRoot, key, ids, view);
    for (const std::wstring& id : ids) {
        // The subkey's default value is the fallback title; the class's display name wins when it
        // has one.
        std::wstring title = Text_Trim(Reg_ReadString(Where.MachineRoot, key + L"\\" + id, L"", view));
        if (const std::wstring shown = ClassDisplayName(id, view); !shown.empty()) title = shown;
        const std::wstring file = ClassServer(id, view);
        if (title.empty() || IsDuplicate(title, file)) continue;
        TTreeData_ToolBar& item = AddIeItem(title, file, is_32Bit);
        item.CLSID = id;
        item.RootKey = Where.MachineRoot;
        item.Key = key + L"\\" + id;
        item.TypeInfo = TToolbarTyp::typ_BHO;
        item.FileDesc = L"[" + MESSAGE_TOOLBARS_IETYP_BHO + L"] " + item.FileDesc;
    }
}

void TToolBars::Search_IE_ActiveX(bool is_32Bit) {
    const RegView view = is_32Bit ? RegView::View32 : RegView::Default;
    HKEY root = Where.UserRoot;
    // The per-user statistics key; root and key are passed through Reg_RedirectCurrentUser first,
    // and the resulting pair is what each item stores for its removal.
    std::wstring key = Where.UserSoftware + L"\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats";
    Reg_RedirectCurrentUser(root, key);
    std::vector<std::wstring> ids;
    Reg_GetKeyNames(root, key, ids, view);
    for (const std::wstring& id : ids) {
        // Only controls with an "iexplore" subkey are listed.
        if (!Reg_KeyExists(root, key + L"\\" + id + L"\\iexplore", view)) continue;
        const std::wstring title = ClassDisplayName(id, view);
        const std::wstring file = ClassServer(id, view);
        // Unlike the other searches, the title may be empty here; a server file is required, and
        // any server whose path contains MSHTML.DLL is skipped.
        if (file.empty() || Text_Upper(file).find(L"MSHTML.DLL") != std::wstring::npos || IsDuplicate(title, file))
            continue;
        TTreeData_ToolBar& item = AddIeItem(title, file, is_32Bit);
        item.CLSID = id;
        item.RootKey = root;
        item.Key = key + L"\\" + id;
        item.TypeInfo = TToolbarTyp::typ_ActiveX;
        item.FileDesc = L"[" + MESSAGE_TOOLBARS_IETYP_ACTIVEX + L"] " + item.FileDesc;
    }
}

bool TToolBars::UninstallIE(const TTreeData_ToolBar& data, TUninstallCounters& counters) {
    // Without a stored key and root there is nothing to delete.
    if (data.Key.empty() || !data.RootKey) return false;
    Status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_REGISTRY);
    // The item is changed in the view it was found in; a backup names the key as the
    // 64-bit view sees it, so that importing it puts it back where it was.
    const bool view32 = data.is_32Bit && Where.Is64BitWindows;
    // On 32-bit Windows, or for a native item, the default view is used.
    const RegView view = view32 ? RegView::View32 : RegView::Default;
    // Without a backup object the deletions go ahead unsaved; with one, a failed save stops the
    // removal.
    const bool backup = RegistryBackup != nullptr;
    bool removed = false;
    switch (data.TypeInfo) {
    case TToolbarTyp::typ_Toolbar: {
        if (backup && !RegistryBackup->SaveValue(data.RootKey, ToolBars_BackupKeyPath(data.Key, data.is_32Bit, Where.Is64BitWindows),
                                                data.Value))
            return false;  // what cannot come back is not deleted
        // Counted only when the value still exists and its deletion succeeds; a value already gone
        // makes the result false.
        if (Reg_ValueExists(data.RootKey, data.Key, data.Value, view) &&
            Reg_DeleteValue(data.RootKey, data.Key, data.Value, view)) {
            ++counters.RegistryValues;
            removed = true;
        }
        break;
    }
    case TToolbarTyp::typ_BHO:
    case TToolbarTyp::typ_ActiveX: {
        // A helper object is removed in the view it was found in, under the translated backup
        // name; an ActiveX entry lives in the per-user statistics key and is handled in the
        // default view with its name unchanged.
        const bool helper = data.TypeInfo == TToolbarTyp::typ_BHO;
        const std::wstring named = helper ? ToolBars_BackupKeyPath(data.Key, data.is_32Bit, Where.Is64BitWindows) : data.Key;
        const RegView deleteView = helper ? view : RegView::Default;
        if (backup && !RegistryBackup->SaveKey(data.RootKey, named)) return false;
        // The key must still exist and be deleted for the item to count as removed.
        if (Reg_KeyExists(data.RootKey, data.Key, deleteView) && Reg_DeleteKey(data.RootKey, data.Key, deleteView)) {
            ++counters.RegistryKeys;
            removed = true;
        }
        break;
    }
    default: return false;
    }

    // The browser's own statistics of the control go with it; they do not decide the result.
    HKEY root = Where.UserRoot;
    std::wstring stats = Where.UserSoftware + L"\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats";
    // The same statistics key as the ActiveX search, passed through the same redirection.
    Reg_RedirectCurrentUser(root, stats);
    if (!data.CLSID.empty())
        for (const std::wstring& sub : {L"\\" + data.CLSID, L"\\PreApproved\\" + data.CLSID, L"\\Settings\\" + data.CLSID}) {
            const std::wstring key = stats + sub;
            if (!Reg_KeyExists(root, key)) continue;
            // A subkey whose backup fails is kept, and the remaining subkeys are still tried.
            if (backup && !RegistryBackup->SaveKey(root, key)) continue;
            if (Reg_DeleteKey(root, key)) ++counters.RegistryKeys;
        }
    // The result reflects only the main registration, whatever happened to the statistics.
    return removed;
}

// ---------------------------------------------------------------- JSON files

bool TToolBars::ReadJson(const std::wstring& file, std::string& text) const {
    // Cleared first, so every failure leaves empty text, which the callers treat as unreadable.
    text.clear();
    const int64_t size = File_GetSize(file);
    // The size is checked before reading, so an oversized file is never loaded; a negative size,
    // meaning the query failed, is refused as well.
    if (size < 0 || static_cast<uint64_t>(size) > MaxJsonBytes) return false;
    std::vector<BYTE> bytes;
    // Checked again after reading, as the file can grow between the two steps.
    if (!File_ReadAllBytes(file, bytes) || bytes.size() > MaxJsonBytes) return false;
    const size_t skip = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    // The byte-order mark, when present, is left out of the returned text.
    text.assign(reinterpret_cast<const char*>(bytes.data()) + skip, bytes.size() - skip);
    return true;
}

bool TToolBars::ReplaceJsonFile(const std::wstring& file, const std::string& text) {
    // UTF-8 without byte-order mark, written beside the old file and moved over it: a
    // failed write leaves the browser's file as it was.
    return File_WriteReplacing(file, text.data(), text.size());
}

// ---------------------------------------------------------------- Chrome

void TToolBars::Search_Chrome_Extensions(WorkContext& work) {
    // Remembers where this browser's profile items begin, so the machine registrations can borrow
    // their texts.
    const size_t first = Items.size();
    Search_Chrome_Profile(work);
    // A cancelled run stops before the registry is searched.
    if (!work.Step()) return;
    Search_MachineRegistrations(TBrowser::browser_Chrome, first);
}

void TToolBars::Search_Chrome_Profile(WorkContext& work) {
    const std::wstring extensions = ChromeExtensionsFolder();
    // No Extensions folder means no profile extensions; the machine registrations are still
    // searched by the caller.
    if (extensions.empty() || !Folder_Exists(extensions)) return;
    std::vector<std::wstring> ids;
    Folder_GetSubfolderNames(extensions, ids, work);
    for (const std::wstring& id : ids) {
        if (!work.Step()) return;
        // The TEMP folder and two fixed ids are never listed.
        if (EqualNoCase(id, L"TEMP") || EqualNoCase(id, L"pkedcjkdefgpdelpbcmbmeomcjbeemfm") ||
            EqualNoCase(id, L"nmmhkkegccagdldgiimedpiccmgmieda"))
            continue;
        const std::wstring folder = extensions + id + L"\\";
        // The version folder changed last; on equal times the first found.
        std::wstring version;
        // With version still empty the first directory is taken even when its time packs as 0;
        // afterwards only a strictly later time replaces it, so ties keep the first found.
        uint32_t latest = 0;
        WIN32_FIND_DATAW d{};
        HANDLE h = ::FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, 0);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                // Files are skipped, and so are "." and ".." and any other directory whose name
                // starts with a dot.
                if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || d.cFileName[0] == L'.') continue;
                const uint32_t t = PackedTime(d.ftLastWriteTime);
                if (version.empty() || t > latest) {
                    version = d.cFileName;
                    latest = t;
                }
            } while (::FindNextFileW(h, &d));
            ::FindClose(h);
        }
        // An extension folder without any version folder gives no item.
        if (version.empty()) continue;
        const std::wstring versionFolder = folder + version;
        std::string text;
        // The manifest is read through ReadJson and so obeys the same size limit; unreadable or
        // malformed manifests give no item.
        if (!ReadJson(versionFolder + L"\\manifest.json", text)) continue;
        const json manifest = json::parse(text, nullptr, false);
        if (manifest.is_discarded() || !manifest.is_object()) continue;

        auto item = std::make_unique<TTreeData_ToolBar>();
        item->CLSID = id;
        // The id serves as the name until the manifest supplies one.
        item->DisplayName = id;
        // The extension's folder, not its version folder, is what a removal deletes.
        item->RelevantFolder = folder;
        item->FileCompany = Text_Of(manifest, "author");
        item->FileVersion = Text_Of(manifest, "version");
        item->FileDesc = Text_Of(manifest, "description");
        if (const std::wstring name = Text_Of(manifest, "name"); !name.empty()) item->DisplayName = name;
        std::wstring locale = Text_Of(manifest, "default_locale");
        // Without "default_locale" the "en" messages are used.
        if (locale.empty()) locale = L"en";
        // Name and description may be "__MSG_...__" placeholders resolved from the chosen version
        // folder's locale files.
        item->DisplayName = ResolveChromeText(item->DisplayName, versionFolder, locale, MaxJsonBytes);
        item->FileDesc = ResolveChromeText(item->FileDesc, versionFolder, locale, MaxJsonBytes);
        item->Browser = TBrowser::browser_Chrome;
        item->TypeInfo = TToolbarTyp::typ_Chrome;
        Items.push_back(std::move(item));
    }
}

bool TToolBars::EditChromePreferences(const std::wstring& id) {
    // The default profile's Preferences file; a missing file is not an error and only returns
    // false.
    const std::wstring file = WithSeparator(Where.LocalAppData) + kChromeDefaultProfile + L"Preferences";
    if (!File_Exists(file)) return false;
    std::string text;
    json doc;
    if (ReadJson(file, text)) doc = json::parse(text, nullptr, false);
    // An unreadable file leaves text empty and is handled like an empty or malformed one: nothing
    // is written.
    if (text.empty() || doc.is_discarded() || !doc.is_object()) {
        DebugLine(L"*** ERROR: Uninstall ChromeExt -> cant read preferences-file");
        return false;
    }
    // A missing member is passed on as null and skipped; the id is removed at most once from each
    // array.
    if (RemoveIdFromArray(Member(doc, {"extensions", "toolbar"}), id)) DebugLine(L"extensions.toolbar : DELETED");
    if (RemoveIdFromArray(Member(doc, {"extensions", "install_signature", "ids"}), id))
        DebugLine(L"extensions.install_signature.ids : DELETED");
    // Written back even when neither array held the id; dump(-1) writes compact JSON, ordered_json
    // keeps the member order, and invalid UTF-8 is replaced instead of throwing.
    return ReplaceJsonFile(file, doc.dump(-1, ' ', false, json::error_handler_t::replace));
}

bool TToolBars::EditChromeSecurePreferences(const std::wstring& id) {
    const std::wstring file = WithSeparator(Where.LocalAppData) + kChromeDefaultProfile + L"Secure Preferences";
    // Unlike Preferences, a missing Secure Preferences file is logged as an error before returning
    // false.
    if (!File_Exists(file)) {
        DebugLine(L"*** ERROR : Uninstall ChromeExt -> Secure Preferences-file not found");
        return false;
    }
    std::string text;
    json doc;
    if (ReadJson(file, text)) doc = json::parse(text, nullptr, false);
    if (text.empty() || doc.is_discarded() || !doc.is_object()) {
        DebugLine(L"*** ERROR: Uninstall ChromeExt -> cant read Secure preferences-file");
        return false;
    }
    // The id as a UTF-8 member name, the form in which the settings objects key their members.
    const std::string key = ToUtf8(id);
    struct Place {
        std::vector<const char*> Path;
        const wchar_t* Done;
    };
    // Both the settings object and its counterpart under protection.macs are searched for the id's
    // member.
    const Place places[] = {{{"extensions", "settings"}, L"extensions.settings : DELETED"},
                            {{"protection", "macs", "extensions", "settings"},
                             L"protection.macs.extensions.settings : DELETED"}};
    for (const Place& place : places) {
        json* settings = Member(doc, place.Path);
        // A missing place is skipped; the other place and the write still proceed.
        if (!settings) continue;
        // A place that exists but is not an object aborts the edit, and the file is left
        // unwritten.
        if (!settings->is_object()) {
            DebugLine(L"*** ERROR: Uninstall ChromeExt -> Secure Prefences file -> json.Delete(jsonPath)");
            return false;
        }
        // erase by key returns the number of members removed, 0 or 1 for an object.
        if (settings->erase(key) > 0) DebugLine(place.Done);
    }
    return ReplaceJsonFile(file, doc.dump(-1, ' ', false, json::error_handler_t::replace));
}

void TToolBars::DeleteFilesBelow(const std::wstring& folder, uint64_t& files, uint64_t& bytes, WorkContext& work) {
    // The list first, then the deletions: the walk never enters a link, and each file is
    // deleted only while it still lies below the folder.
    struct Found {
        std::wstring Path;
        uint64_t Size;
    };
    std::vector<Found> found;
    FileEnumCallback callback;
    callback.DotFiles = true;
    callback.OnFile = [&found](const std::wstring& in, const WIN32_FIND_DATAW& d, LPARAM) {
        // The 64-bit size is assembled from the two 32-bit halves the find data holds.
        found.push_back({WithSeparator(in) + d.cFileName, (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow});
    };
    // Walks from the folder with a trailing separator, dot-named files included, collecting paths
    // only.
    Folder_EnumerateFilesEx(callback, WithSeparator(folder), L"*", work);
    FilesBelowRun run(true);
    for (const Found& f : found) {
        // Cancelling stops midway; files already removed remain counted.
        if (!work.Step()) return;
        if (FLAG_RECYLE_FILES) {
            // A recycled file is counted through the callback, and only when recycled reports
            // success.
            run.Recycle(f.Path, folder, [&files, &bytes, size = f.Size](bool recycled, DWORD) {
                if (!recycled) return;
                ++files;
                bytes += size;
            });
        } else if (run.Delete(f.Path, folder)) {
            ++files;
            bytes += f.Size;
        }
    }
}

bool TToolBars::UninstallChrome(const TTreeData_ToolBar& data, TUninstallCounters& counters, WorkContext& work) {
    // The item must name its folder and id, and the profile's location must be known.
    if (data.RelevantFolder.empty() || data.CLSID.empty() || Where.LocalAppData.empty()) return false;
    // Only an extension's own folder, one level below the profile's Extensions folder.
    if (!ToolBars_IsChromeExtensionFolder(data.RelevantFolder, ChromeExtensionsFolder(), data.CLSID)) return false;
    const std::wstring& id = data.CLSID;

    Status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_CHANGECONFIGFILE);
    // Each configuration file that is rewritten counts as one Other change; a failed edit does not
    // stop the deletions that follow.
    if (EditChromePreferences(id)) ++counters.Other;
    if (EditChromeSecurePreferences(id)) ++counters.Other;

    const auto removeFolder = [&](const std::wstring& folder) {
        // A folder that is (or lies behind) a link is left alone: its files are not the extension's.
        if (!Folder_Exists(folder) || !Path_IsFreeOfReparsePoints(WithoutSeparator(folder))) return;
        // Files are deleted first, then the emptied subfolders, then the emptied folder itself.
        DeleteFilesBelow(folder, counters.Files, counters.Bytes, work);
        Folder_RemoveEmptySubfolders(folder);
        Folder_RemoveEmptyTree(WithoutSeparator(folder));
    };
    Status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_DELETE);
    removeFolder(WithoutSeparator(data.RelevantFolder));
    Status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_DELETE_CONFIG);
    // The extension's local settings folder, named by the id below the default profile.
    removeFolder(WithSeparator(Where.LocalAppData) + kChromeDefaultProfile + L"Local Extension Settings\\" + id);
    // The id comes from the user's own profile: only the profile's data go with it. The
    // machine's registrations of the id are items of their own.
    return !Folder_Exists(WithoutSeparator(data.RelevantFolder));
}

// ---------------------------------------------------------------- Firefox

void TToolBars::Search_FireFox_Profiles(WorkContext& work) {
    const std::wstring profiles = FireFoxProfilesFolder();
    // Nothing happens without a Profiles folder, and the previous list of profile folders is then
    // left as it was.
    if (profiles.empty() || !Folder_Exists(profiles)) return;
    // The profile folder names are kept in the member list, rebuilt on each search.
    fFireFox_ProfileDirs.clear();
    Folder_GetSubfolderNames(profiles, fFireFox_ProfileDirs, work);
    for (const std::wstring& name : fFireFox_ProfileDirs) {
        if (!work.Step()) return;
        DebugLine(L"FireFoxProfileDir=" + name);
        // Each profile's add-on list is its extensions.json, read within the size limit.
        const std::wstring file = profiles + name + L"\\extensions.json";
        std::string text;
        if (!ReadJson(file, text)) continue;
        const json doc = json::parse(text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) continue;
        DebugLine(L"json parsed : " + file);
        const auto addons = doc.find("addons");
        // A list without an "addons" array gives no items for that profile.
        if (addons == doc.end() || !addons->is_array()) continue;
        for (const json& addon : *addons) {
            if (!addon.is_object()) continue;
            const auto locale = addon.find("defaultLocale");
            const json empty = json::object();
            // The "defaultLocale" object holds the texts; when it is missing, an empty object
            // makes every text lookup return empty.
            const json& texts = locale != addon.end() && locale->is_object() ? *locale : empty;
            const std::wstring id = Text_Of(addon, "id");
            const std::wstring title = Text_Of(texts, "name");
            // An add-on needs both an id and a name; themes are skipped, compared in upper case.
            if (id.empty() || title.empty() || Text_Upper(Text_Of(addon, "type")) == L"THEME") continue;
            if (IsFireFoxOwnLocation(Text_Of(addon, "location"))) continue;
            auto item = std::make_unique<TTreeData_ToolBar>();
            item->CLSID = id;
            item->DisplayName = title;
            // The list file is kept so that a removal can rewrite it and find the profile's
            // extensions folder beside it.
            item->FireFox_ConfigFile = file;
            item->FileDesc = Text_Of(texts, "description");
            item->FileCompany = Text_Of(texts, "creator");
            item->FileVersion = Text_Of(addon, "version");
            const auto active = addon.find("active");
            // Counted as active only when "active" is a boolean true; a missing or non-boolean
            // member marks the add-on deactivated.
            item->Deactivated = !(active != addon.end() && active->is_boolean() && active->get<bool>());
            if (const std::wstring path = Text_Of(addon, "path"); !path.empty()) {
                // An existing folder becomes the add-on's folder, an existing file its packed
                // file; a path that exists as neither is dropped.
                if (Folder_Exists(path)) item->RelevantFolder = path;
                else if (File_Exists(path)) item->FullPath = path;
            }
            item->Browser = TBrowser::browser_FireFox;
            item->TypeInfo = TToolbarTyp::typ_FireFox;
            Items.push_back(std::move(item));
        }
    }
}

void TToolBars::Search_FireFox(WorkContext& work) {
    // Remembers where the profile items begin, as for Chrome.
    const size_t first = Items.size();
    Search_FireFox_Profiles(work);
    // A cancelled run stops before the registry is searched.
    if (!work.Step()) return;
    Search_MachineRegistrations(TBrowser::browser_FireFox, first);
}

// ---------------------------------------------------------------- machine-wide registrations

std::wstring TToolBars::MachineExtensionsKey(TBrowser browser) const {
    switch (browser) {
    case TBrowser::browser_Chrome: return Where.MachineSoftware + L"\\Google\\Chrome\\Extensions";
    case TBrowser::browser_FireFox: return Where.MachineSoftware + L"\\Mozilla\\Firefox\\Extensions";
    // Other browsers have no machine key, and an empty key makes the callers return without doing
    // anything.
    default: return {};
    }
}

void TToolBars::Search_MachineRegistrations(TBrowser browser, size_t firstProfileItem) {
    // Another program's installer registers an add-on for every user of the machine. Firefox
    // takes a value (id = path) or a key named by the id (default value: the path); Chrome a
    // key named by the id with the packed file's "path" or an "update_url". Each one is an
    // item of its own, so that removing a user's add-on of the same id never takes the
    // machine's registration with it.
    const std::wstring key = MachineExtensionsKey(browser);
    if (key.empty()) return;
    const bool chrome = browser == TBrowser::browser_Chrome;
    // Fixed before any machine item is added, so the text lookup only sees this browser's profile
    // items.
    const size_t lastProfileItem = Items.size();
    struct Pass {
        RegView View;
        bool Is32Bit;
    };
    std::vector<Pass> passes;
    // On 64-bit Windows the 32-bit view is read first and flagged 32-bit, then the native view; on
    // 32-bit Windows one default pass is flagged 32-bit.
    if (Where.Is64BitWindows) passes = {{RegView::View32, true}, {RegView::Default, false}};
    else passes = {{RegView::Default, true}};
    const auto add = [&](const std::wstring& id, const std::wstring& path, const std::wstring& itemKey,
                         const std::wstring& value, const Pass& pass) {
        auto item = std::make_unique<TTreeData_ToolBar>();
        item->CLSID = id;
        item->DisplayName = id;
        // The profile's texts of the same add-on, when the profile lists it.
        for (size_t i = firstProfileItem; i < lastProfileItem; ++i)
            if (const TTreeData_ToolBar& known = *Items[i]; EqualNoCase(known.CLSID, id)) {
                // The first profile item with the same id, ignoring case, supplies name, company
                // and version.
                item->DisplayName = known.DisplayName;
                item->FileCompany = known.FileCompany;
                item->FileVersion = known.FileVersion;
                break;
            }
        // The registered path or update address is shown as the description.
        item->FileDesc = path;
        item->Browser = browser;
        item->TypeInfo = chrome ? TToolbarTyp::typ_Chrome : TToolbarTyp::typ_FireFox;
        item->is_32Bit = pass.Is32Bit;
        item->RootKey = Where.MachineRoot;
        item->Key = itemKey;
        // A non-empty Value marks a registration stored as a value; key registrations leave it
        // empty.
        item->Value = value;
        item->MachineWide = true;
        Items.push_back(std::move(item));
    };
    for (const Pass& pass : passes) {
        // Firefox also accepts value registrations: the value's name is the id, its data the path,
        // and Key is the Extensions key itself.
        if (!chrome) {
            std::vector<std::wstring> names;
            Reg_GetValueNames(Where.MachineRoot, key, names, pass.View);
            for (const std::wstring& name : names)
                if (!Text_Trim(name).empty())
                    add(name, Text_Trim(Reg_ReadString(Where.MachineRoot, key, name, pass.View)), key, name, pass);
        }
        std::vector<std::wstring> ids;
        Reg_GetKeyNames(Where.MachineRoot, key, ids, pass.View);
        for (const std::wstring& id : ids) {
            if (Text_Trim(id).empty()) continue;
            const std::wstring sub = key + L"\\" + id;
            // Chrome reads the subkey's "path" value, Firefox its default value.
            std::wstring path = Text_Trim(Reg_ReadString(Where.MachineRoot, sub, chrome ? L"path" : L"", pass.View));
            // A Chrome registration without a path falls back to its "update_url".
            if (chrome && path.empty()) path = Text_Trim(Reg_ReadString(Where.MachineRoot, sub, L"update_url", pass.View));
            add(id, path, sub, L"", pass);
        }
    }
}

bool TToolBars::UninstallMachineWide(const TTreeData_ToolBar& data, TUninstallCounters& counters) {
    // The global restart flag is reset whenever a Firefox registration is removed, whatever the
    // outcome.
    if (data.Browser == TBrowser::browser_FireFox) RESULT_FIREFOX_NEED_RESTART = false;
    // Only the registration the search found, and only once its backup is written.
    const std::wstring key = MachineExtensionsKey(data.Browser);
    const bool asValue = !data.Value.empty();
    // A backslash in the id would name a deeper key, so it is refused; the root must be the
    // machine root, and unlike the Internet Explorer removal a backup object is required.
    if (key.empty() || data.CLSID.empty() || data.CLSID.find(L'\\') != std::wstring::npos ||
        data.RootKey != Where.MachineRoot || !RegistryBackup)
        return false;
    // The stored place must be exactly what the search produces: a value only for Firefox, named
    // by the id under the Extensions key; a key only as Extensions key + "\\" + id, e.g. id "abc"
    // gives "...\\Extensions\\abc".
    if (asValue ? data.Browser != TBrowser::browser_FireFox || !EqualNoCase(data.Key, key) ||
                      !EqualNoCase(data.Value, data.CLSID)
                : !EqualNoCase(data.Key, key + L"\\" + data.CLSID))
        return false;
    Status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_REGISTRY);
    // Changed in the view it was found in; the backup names the key as the 64-bit view sees
    // it, so that importing it puts the registration back where it was.
    const RegView view = data.is_32Bit && Where.Is64BitWindows ? RegView::View32 : RegView::Default;
    // The 32-bit view's key renamed for the backup file, as in the Internet Explorer removal.
    const std::wstring named = ToolBars_BackupKeyPath(data.Key, data.is_32Bit, Where.Is64BitWindows);
    if (asValue) {
        // Each step can fail on its own: existence, then backup, then deletion, and nothing is
        // counted unless all three succeed.
        if (!Reg_ValueExists(data.RootKey, data.Key, data.Value, view)) return false;
        if (!RegistryBackup->SaveValue(data.RootKey, named, data.Value)) return false;
        if (!Reg_DeleteValue(data.RootKey, data.Key, data.Value, view)) return false;
        ++counters.RegistryValues;
        return true;
    }
    // The key form follows the same order of checks: existence, then backup, then deletion.
    if (!Reg_KeyExists(data.RootKey, data.Key, view)) return false;
    if (!RegistryBackup->SaveKey(data.RootKey, named)) return false;
    if (!Reg_DeleteKey(data.RootKey, data.Key, view)) return false;
    ++counters.RegistryKeys;
    return true;
}

// ---------------------------------------------------------------- Firefox removal

bool TToolBars::EditFireFoxAddonList(const TTreeData_ToolBar& data) {
    const std::wstring& file = data.FireFox_ConfigFile;
    if (file.empty() || !File_Exists(file)) {
        DebugLine(L"*** ERROR : Uninstall FireFoxExt -> Extensions-file not found");
        return false;
    }
    std::string text;
    json doc;
    if (ReadJson(file, text)) doc = json::parse(text, nullptr, false);
    if (text.empty() || doc.is_discarded() || !doc.is_object()) {
        DebugLine(L"*** ERROR: Uninstall FireFoxExt -> cant read Extensions-file");
        return false;
    }
    DebugLine(L"Uninstall FireFoxExt -> loaded Extensions-file");
    json* addons = Member(doc, {"addons"});
    // A missing, non-array or empty list returns false without rewriting the file.
    if (!addons || !addons->is_array() || addons->empty()) return false;
    for (auto it = addons->begin(); it != addons->end(); ++it)
        if (EqualNoCase(Text_Of(*it, "id"), data.CLSID)) {
            addons->erase(it);
            break;
        }
    // Written back even when no entry matched, so a successful write alone makes the result true.
    return ReplaceJsonFile(file, doc.dump(-1, ' ', false, json::error_handler_t::replace));
}

bool TToolBars::UninstallFireFox(const TTreeData_ToolBar& data, TUninstallCounters& counters, WorkContext& work) {
    // Without an id no user registrations are searched, but the list edit and deletions still run.
    if (!data.CLSID.empty()) {
        // The id comes from the user's own list: only the user's registrations go with it.
        // The machine's are items of their own.
        Status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_REGISTRY);
        const bool backup = RegistryBackup != nullptr;
        const HKEY user = Where.UserRoot;
        // Both the native and the Wow6432Node path below the user's software key are searched.
        for (const std::wstring& key : {Where.UserSoftware + L"\\Mozilla\\Firefox\\Extensions",
                                        Where.UserSoftware + L"\\Wow6432Node\\Mozilla\\Firefox\\Extensions"}) {
            const std::wstring sub = key + L"\\" + data.CLSID;
            // A key is deleted only when its backup succeeds or no backup object exists; each
            // deletion counts as a registry key.
            if (Reg_KeyExists(user, sub) && (!backup || RegistryBackup->SaveKey(user, sub)) &&
                Reg_DeleteKey(user, sub))
                ++counters.RegistryKeys;
            // The value form, named by the id under the Extensions key, follows the same backup
            // rule and counts as a registry value.
            if (Reg_ValueExists(user, key, data.CLSID) &&
                (!backup || RegistryBackup->SaveValue(user, key, data.CLSID)) &&
                Reg_DeleteValue(user, key, data.CLSID))
                ++counters.RegistryValues;
        }
    }

    // Reset before the edit; set again below only when files went but the list could not be
    // rewritten.
    RESULT_FIREFOX_NEED_RESTART = false;
    Status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_CHANGECONFIGFILE);
    const bool rewritten = EditFireFoxAddonList(data);
    if (rewritten) ++counters.Other;

    uint64_t files = 0, bytes = 0;
    const std::wstring& config = data.FireFox_ConfigFile;
    const size_t slash = config.find_last_of(L'\\');
    // The profile's extensions folder beside the list file, used as the boundary for the file
    // deletion; empty when the list path has no separator.
    const std::wstring extensions = slash == std::wstring::npos ? std::wstring() : config.substr(0, slash) + L"\\extensions";
    // Only what lies inside this profile's extensions folder is the add-on's to delete.
    if (!data.FullPath.empty() && ToolBars_IsInsideProfileExtensions(data.FullPath, config)) {
        Status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_DELETE);
        const std::wstring file = Path_FullPath(data.FullPath);
        // Read before the deletion; a failed size query counts as 0 bytes.
        const int64_t size = File_GetSize(file);
        const bool ok = FLAG_RECYLE_FILES ? File_RecycleBelow(file, extensions, true)
                                          : File_DeleteBelow(file, extensions);
        if (ok) {
            ++files;
            bytes += size > 0 ? static_cast<uint64_t>(size) : 0;
        }
    }
    const std::wstring upper = Text_Upper(data.RelevantFolder);
    // An add-on folder needs "MOZILLA\\" and "EXTENSIONS\\" in its upper-cased path and must also
    // lie inside the profile's extensions folder.
    if (upper.find(L"MOZILLA\\") != std::wstring::npos && upper.find(L"EXTENSIONS\\") != std::wstring::npos &&
        ToolBars_IsInsideProfileExtensions(data.RelevantFolder, config)) {
        const std::wstring folder = WithoutSeparator(Path_FullPath(data.RelevantFolder));
        // A missing folder, or one reached through a link, is left alone.
        if (Folder_Exists(folder) && Path_IsFreeOfReparsePoints(folder)) {
            Status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_DELETE);
            DeleteFilesBelow(folder, files, bytes, work);
            Folder_RemoveEmptySubfolders(folder);
            Folder_RemoveEmptyTree(folder);
        }
    }
    // Success means at least one file went; registry and list edits alone give false.
    const bool removed = files > 0;
    if (removed) {
        // The local counts are added to the counters only when the removal counts as successful.
        counters.Files += files;
        counters.Bytes += bytes;
        // Firefox still lists the add-on until it restarts.
        if (!rewritten) RESULT_FIREFOX_NEED_RESTART = true;
    }
    return removed;
}

// ---------------------------------------------------------------- Edge

void TToolBars::Search_Edge(WorkContext& work) {
    TApps apps;
    // The optional EdgeApps hook of Where can set up the app list before the search.
    if (Where.EdgeApps) Where.EdgeApps(apps);
    apps.Search(false, false, true, work);
    // Each app found becomes one item with the same id, texts and folder.
    for (const auto& app : apps.Items) {
        auto item = std::make_unique<TTreeData_ToolBar>();
        item->CLSID = app->ID;
        item->DisplayName = app->DisplayName;
        item->RelevantFolder = app->RelevantFolder;
        item->FileDesc = app->FileDesc;
        item->FileCompany = app->FileCompany;
        item->FileVersion = app->FileVersion;
        item->Browser = TBrowser::browser_Edge;
        item->TypeInfo = TToolbarTyp::typ_Edge;
        Items.push_back(std::move(item));
    }
}

// ---------------------------------------------------------------- removal and ratings

bool TToolBars::UninstallThis(const TTreeData_ToolBar& data, TUninstallCounters& counters, WorkContext& work) {
    DebugLine(L"Uninstalling Toolbar now:");
    DebugLine(data.CLSID);
    DebugLine(data.DisplayName);
    DebugLine(data.RelevantFolder);
    // Status reports only while removing_ is set, which lasts until the dispatch below returns.
    removing_ = &work;
    bool result = false;
    switch (data.Browser) {
    case TBrowser::browser_Chrome:
        // A machine-wide registration goes through the registry removal; a profile extension
        // through the folder and preferences removal.
        result = data.MachineWide ? UninstallMachineWide(data, counters) : UninstallChrome(data, counters, work);
        break;
    case TBrowser::browser_FireFox:
        result = data.MachineWide ? UninstallMachineWide(data, counters) : UninstallFireFox(data, counters, work);
        break;
    case TBrowser::browser_ie: result = UninstallIE(data, counters); break;
    case TBrowser::browser_Edge: {
        // A store package: removed for this user only, no provisioned package, no window.
        TApps apps;
        // A fresh app list, set up through the same hook as in the search, removes the package by
        // id and folder, adding to the counters directly.
        if (Where.EdgeApps) Where.EdgeApps(apps);
        result = apps.UninstallThis(data.CLSID, data.RelevantFolder, counters.Files, counters.Bytes,
                                    counters.RegistryKeys, counters.RegistryValues, work);
        break;
    }
    default: result = false; break;
    }
    // The status line is cleared while removing_ still allows reports; afterwards Status does
    // nothing.
    Status(L"");
    removing_ = nullptr;
    work.PumpNow();
    return result;
}

void TToolBars::Calc_Community_Stuff() {
    // With no items the database is not even loaded.
    if (Items.empty()) return;
    TRatingDatabase db;
    db.Load(WithSeparator(Where.DataFolder) + L"ratings_Plugins.dat");
    for (auto& item : Items) {
        // Every item is reset first, so an id missing from the database ends with rating 0 and 0
        // votes.
        item->Community_InternalID.clear();
        item->Community_Rating = 0;
        item->Community_Votes = 0;
        // The internal id is the id with every ';' and '=' removed, e.g. "a;b=c" gives "abc".
        for (wchar_t c : item->CLSID)
            if (c != L';' && c != L'=') item->Community_InternalID += c;
        const std::wstring* value = db.Find(item->Community_InternalID);
        if (!value) continue;
        // The entry's text is split at ';', keeping empty fields.
        const std::vector<std::wstring> fields = SplitAt(*value, L';');
        // Two fields give a rating for any browser and leave the votes at 0: "3.5;7" gives 3.5.
        if (fields.size() == 2) {
            item->Community_Rating = static_cast<float>(ParseNumber(fields[0], 0));
        } else if (fields.size() >= 3) {
            const float rating = static_cast<float>(ParseNumber(fields[0], 0));
            // An unreadable browser field becomes 999, and unreadable votes become 0.
            const int64_t browser = ParseInteger(fields[1], 999);
            const int64_t votes = ParseInteger(fields[2], 0);
            // The same id may be rated separately per browser.
            if (browser == static_cast<int64_t>(item->Browser)) {
                item->Community_Rating = rating;
                // Votes are clamped into 32 bits, and zero or negative counts become 0.
                item->Community_Votes = votes > 0 ? static_cast<uint32_t>(std::min<int64_t>(votes, UINT32_MAX)) : 0;
            }
        }
    }
}
