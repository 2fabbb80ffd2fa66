// The internet cleaner's engine: the user folders, the per-browser searches, the SQLite
// readers and row deletions, the WinINet cache, TypedURLs, the URL history store and the
// deletion of files found below a browser's profile.
#include "nogui_IC.h"

#include "ProjectMessages.h"
#include "debug_output.h"
#include "settings_InternetCleaner.h"
#include "sqlite_db.h"
#include "text_helpers.h"
#include "vLang3.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "win_com.h"
#include "win_handles.h"
#include "work_context.h"

#include <objbase.h>
#include <shlobj.h>
#include <urlhist.h>
#include <wininet.h>

#include <algorithm>
#include <optional>

namespace {

using zq::sqlite::Database;
using zq::sqlite::DatabaseCopy;
using zq::sqlite::StepResult;

// Appends exactly one backslash unless the text is empty or already ends in one. An empty folder
// stays empty, so callers can still test it for "no folder". "C:\Users" becomes "C:\Users\".
std::wstring with_sep(std::wstring s) {
    if (!s.empty() && s.back() != L'\\') s += L'\\';
    return s;
}

// Drops every trailing backslash but never shortens below three characters. A drive root such as
// "C:\" keeps its separator, while "C:\Data\\" becomes "C:\Data".
std::wstring without_sep(std::wstring s) {
    while (s.size() > 3 && s.back() == L'\\') s.pop_back();
    return s;
}

// Compares only the first prefix.size() characters, ordinally and without case. The length test
// comes first, so a shorter text is false rather than compared against a cut prefix.
bool starts_with_no_case(const std::wstring& text, const std::wstring& prefix) {
    return text.size() >= prefix.size() && Text_CompareOrdinalNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// Upper-cases both sides and then searches, so an empty part is found in any text.
bool contains_no_case(const std::wstring& text, const std::wstring& part) {
    return Text_Upper(text).find(Text_Upper(part)) != std::wstring::npos;
}

std::wstring replace_all(std::wstring text, const std::wstring& what, const std::wstring& with) {
    // An empty search text would be found at every position without the loop ever advancing, so
    // the text is returned unchanged.
    if (what.empty()) return text;
    // The next search starts after the inserted replacement, so text brought in by the replacement
    // is never replaced again. Replacing two backslashes by one turns four backslashes into two,
    // not one.
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A folder the searches may enter: it exists and no part of its path is a link, so
// nothing outside the browser's own folders is ever listed or, later, deleted.
bool usable_folder(const std::wstring& folder) {
    // The reparse-point test gets the path without its trailing separator, so "C:\P\Cache\" and
    // "C:\P\Cache" are judged alike.
    return !folder.empty() && Folder_Exists(folder) && Path_IsFreeOfReparsePoints(without_sep(folder));
}

// The URL history object's identifiers.
constexpr CLSID kClsidUrlHistory = {0x3C374A40, 0xBAE4, 0x11CF, {0xBF, 0x7D, 0x00, 0xAA, 0x00, 0x69, 0x46, 0xEE}};
constexpr IID kIidUrlHistoryStg2 = {0xAFA0DC11, 0xC313, 0x11D0, {0x83, 0x1A, 0x00, 0xC0, 0x4F, 0xD5, 0xAE, 0x38}};

} // namespace

// ---------------------------------------------------------------- folders

std::wstring IC_SpecialFolder(int csidl) {
    // The COM scope is held for the shell call and released when the function returns.
    zq::ComScope com;
    wchar_t buf[MAX_PATH] = {};
    // SHGFP_TYPE_CURRENT asks for the folder's present location. Any failure yields an empty
    // string, which every caller treats as a folder that is not there.
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
    // Ending the result in a separator lets callers append sub-paths such as
    // "Mozilla\Firefox\Profiles" directly.
    return with_sep(buf);
}

// Both results end in a backslash or are empty, as IC_SpecialFolder returns them.
std::wstring IC_AppDataFolder() { return IC_SpecialFolder(CSIDL_APPDATA); }
std::wstring IC_LocalAppDataFolder() { return IC_SpecialFolder(CSIDL_LOCAL_APPDATA); }

// Leaves root and key alone unless a user hive prefix is given and the key is under
// HKEY_CURRENT_USER. In that case the same key is addressed inside that user's hive, so a prefix P
// turns HKEY_CURRENT_USER "Software\X" into HKEY_USERS "P\Software\X". The TypedURLs search and
// deletion both call this, so they address the same key.
void IC_RedirectCurrentUser(HKEY& root, std::wstring& key, const std::wstring& userHivePrefix) {
    if (userHivePrefix.empty() || root != HKEY_CURRENT_USER) return;
    root = HKEY_USERS;
    key = userHivePrefix + L"\\" + key;
}

// Builds the sibling folder by dropping the last character (the trailing separator) and appending
// "Low\". "C:\Users\A\AppData\Local\" becomes "C:\Users\A\AppData\LocalLow\". An input of eight
// characters or fewer, empty included, gives an empty folder, which the IE cookie search then
// skips.
std::wstring IC_LocalLowFolder(const std::wstring& localAppData) {
    if (localAppData.size() <= 8) return {};
    return localAppData.substr(0, localAppData.size() - 1) + L"Low\\";
}

// Finds the cache folder setting in the text of a Firefox prefs file. An empty result means no
// usable setting was found.
std::wstring IC_FirefoxCacheFolderFromPrefs(const std::wstring& prefsText) {
    static const std::wstring marker = L"user_pref(\"browser.cache.disk.parent_directory\",";
    std::wstring found;
    size_t start = 0;
    // The test is <= so that a last line without a closing newline is still read. After the last
    // newline, start becomes size() + 1 and the loop ends; an empty text yields one empty line.
    while (start <= prefsText.size()) {
        size_t end = prefsText.find(L'\n', start);
        if (end == std::wstring::npos) end = prefsText.size();
        std::wstring line = prefsText.substr(start, end - start);
        // Each matching line replaces the previous one, so the last setting in the file wins.
        if (contains_no_case(line, marker)) found = line;
        start = end + 1;
    }
    if (found.empty()) return {};
    // The line's own start, not where the marker sits in it: the same cut as before.
    std::wstring rest = found.size() > marker.size() ? found.substr(marker.size()) : std::wstring();
    // Takes the text between the first two quotes after the marker. For
    // user_pref("browser.cache.disk.parent_directory", "D:\\ffcache"); the rest is '
    // "D:\\ffcache");', the quoted value is D:\\ffcache, and the doubled backslashes then collapse
    // to D:\ffcache.
    const size_t q1 = rest.find(L'"');
    if (q1 == std::wstring::npos) return {};
    rest.erase(0, q1 + 1);
    const size_t q2 = rest.find(L'"');
    // Without a closing quote, the value runs to the end of the line.
    if (q2 != std::wstring::npos) rest.erase(q2);
    rest = Text_Trim(replace_all(rest, L"\\\\", L"\\"));
    // A value of two characters or fewer, such as "D:", is not taken as a folder.
    return rest.size() > 2 ? rest : std::wstring();
}

// True only for a path strictly below the folder. Both are made full, given a trailing separator
// and upper-cased before a prefix compare. Folder C:\A holds C:\A\b ("C:\A\B\" begins with
// "C:\A\") but not C:\AB ("C:\AB\" does not). It does not hold C:\A itself, whose normalised form
// has the same length. An empty folder holds nothing.
bool IC_PathInside(const std::wstring& path, const std::wstring& folder) {
    const std::wstring p = Text_Upper(with_sep(Path_FullPath(path)));
    const std::wstring f = Text_Upper(with_sep(Path_FullPath(folder)));
    return !f.empty() && p.size() > f.size() && p.compare(0, f.size(), f) == 0;
}

// Collects the folders the engine works in for the current user. TypedUrlsRoot and TypedUrlsKey
// are not set here.
TInternetCleanerPlaces TInternetCleanerPlaces::Default(const std::wstring& programFolder) {
    TInternetCleanerPlaces p;
    p.AppDataFolder = IC_AppDataFolder();
    p.LocalAppDataFolder = IC_LocalAppDataFolder();
    p.InternetCacheFolder = IC_SpecialFolder(CSIDL_INTERNET_CACHE);
    p.ProgramFolder = programFolder;
    p.WorkFolder = zq::sqlite::DatabaseCopy_DefaultWorkFolder(programFolder);
    // The list of kept cookie hosts lives in the program folder's data subfolder. SafeCookies_Load
    // reads it and MakeSafeCookies rewrites it.
    p.SafeCookiesFile = programFolder + L"\\data\\SafeCookies.txt";
    return p;
}

// ---------------------------------------------------------------- engine

TInternetCleaner::TInternetCleaner(TInternetCleanerPlaces places) : Places(std::move(places)) {
    // The process test is a replaceable member. IsBrowserRunning calls it through this member and
    // answers false when it is empty; the default looks processes up by image name.
    ProcessRunning = [](const std::wstring& exe) { return !Proc_IdsByImageName(exe).empty(); };
    // Two short listings while the engine is set up, before any page runs it: nothing to
    // pump or stop yet.
    WorkContext setup = WorkContext::Unattended();
    // ReadUserFolders also fills the snapshot SwitchUser restores from, so it must have run before
    // any search switches users.
    ReadUserFolders(setup);
}

TInternetCleaner::~TInternetCleaner() = default;

// Zeroes every found and deleted counter and empties the error and refused-database lists. Search
// calls it first; Delete resets only the deletion counters and the errors.
void TInternetCleaner::ResetCounters() {
    FilesFound = FoldersScanned = RegistryValuesScanned = EntriesScanned = 0;
    FilesDeleted = RegistryValuesDeleted = EntriesDeleted = 0;
    BytesDeleted = 0;
    Errors.clear();
    RefusedDatabases.clear();
}

// Also zeroes the tallies of the last Delete, so Report after a new search shows no gone or failed
// items.
void TInternetCleaner::Clear() {
    Items.clear();
    failed_ = gone_ = 0;
}

// ---------------------------------------------------------------- the search plan

namespace {

namespace ic_set = settings::internet_cleaner;

// The options sheet's caption of a box, as translated, for the steps that the status names
// by their box.
std::wstring box_caption(const zq::TSetting<bool>& box) {
    // A translated caption is preferred. When none is loaded or it is empty, the built-in table is
    // searched; a box missing from it is named by its setting name.
    if (const TLang* lang = Lang_Instance()) {
        const std::wstring text = lang->Get_StringW(L"Form_Options", box.Name);
        if (!text.empty()) return text;
    }
    // One entry for each plan step whose trace has no status message of its own, that is, for
    // every step trace_text hands to this function.
    static const std::pair<const zq::TSetting<bool>*, const wchar_t*> captions[] = {
        {&ic_set::IE_TypedURLs, L"Eingegebene Adressen"}, {&ic_set::FireFox_DownloadHistory, L"Download-Verlauf"},
        {&ic_set::FireFox_FormData, L"Formulardaten"},     {&ic_set::FireFox_Session, L"Sitzung"},
        {&ic_set::Opera_Icons, L"Symbole"},                {&ic_set::Opera_DownloadHistory, L"Download-Verlauf"},
        {&ic_set::Chrome_Other, L"Sonstiges"},             {&ic_set::Safari_FormData, L"Formulardaten"},
        {&ic_set::Edge_Other, L"Sonstiges"}};
    // Settings are matched by address, as in Wants, not by name.
    for (const auto& [setting, caption] : captions)
        if (setting == &box) return caption;
    return box.Name;
}

// Cache, cookie and history steps share one status text across browsers. The other steps are named
// by the caption of their box, reached through the step's Box, which each plan entry sets.
std::wstring trace_text(const TIC_SearchStep& step) {
    switch (step.Trace) {
    case TIC_Trace::Cache: return MESSAGE_IC_STATUS_CACHE;
    case TIC_Trace::Cookies: return MESSAGE_IC_STATUS_COOKIES;
    case TIC_Trace::History: return MESSAGE_IC_STATUS_HISTORY;
    default: return box_caption(*step.Box);
    }
}

} // namespace

// Maps a browser id to its filter caption. Any id outside the six known ones gets the generic
// text.
std::wstring IC_BrowserText(uint8_t browser) {
    switch (browser) {
    case IC_BROWSER_IE: return MESSAGE_IC_FILTER_BROWSER1;
    case IC_BROWSER_FIREFOX: return MESSAGE_IC_FILTER_BROWSER2;
    case IC_BROWSER_OPERA: return MESSAGE_IC_FILTER_BROWSER3;
    case IC_BROWSER_CHROME: return MESSAGE_IC_FILTER_BROWSER4;
    case IC_BROWSER_SAFARI: return MESSAGE_IC_FILTER_BROWSER5;
    case IC_BROWSER_EDGE: return MESSAGE_IC_FILTER_BROWSER6;
    default: return MESSAGE_IC_FILTER_BROWSER0;
    }
}

// Built once on first use and shared by every engine. Search runs the wanted steps in this order,
// browser by browser, and SearchSteps counts from it. Each of the 27 entries names its option box,
// its browser and the trace that search_step dispatches on.
const std::vector<TIC_SearchStep>& TInternetCleaner::SearchPlan() {
    using T = TIC_Trace;
    static const std::vector<TIC_SearchStep> plan = {
        {&ic_set::IE_Cache, IC_BROWSER_IE, T::Cache},
        {&ic_set::IE_Cookies, IC_BROWSER_IE, T::Cookies},
        {&ic_set::IE_History, IC_BROWSER_IE, T::History},
        {&ic_set::IE_TypedURLs, IC_BROWSER_IE, T::TypedURLs},
        {&ic_set::FireFox_Cache, IC_BROWSER_FIREFOX, T::Cache},
        {&ic_set::FireFox_Cookies, IC_BROWSER_FIREFOX, T::Cookies},
        {&ic_set::FireFox_History, IC_BROWSER_FIREFOX, T::History},
        {&ic_set::FireFox_DownloadHistory, IC_BROWSER_FIREFOX, T::DownloadHistory},
        {&ic_set::FireFox_FormData, IC_BROWSER_FIREFOX, T::FormData},
        {&ic_set::FireFox_Session, IC_BROWSER_FIREFOX, T::Session},
        {&ic_set::Opera_Cache, IC_BROWSER_OPERA, T::Cache},
        {&ic_set::Opera_Cookies, IC_BROWSER_OPERA, T::Cookies},
        {&ic_set::Opera_History, IC_BROWSER_OPERA, T::History},
        {&ic_set::Opera_Icons, IC_BROWSER_OPERA, T::Icons},
        {&ic_set::Opera_DownloadHistory, IC_BROWSER_OPERA, T::DownloadHistory},
        {&ic_set::Chrome_Cache, IC_BROWSER_CHROME, T::Cache},
        {&ic_set::Chrome_Cookies, IC_BROWSER_CHROME, T::Cookies},
        {&ic_set::Chrome_History, IC_BROWSER_CHROME, T::History},
        {&ic_set::Chrome_Other, IC_BROWSER_CHROME, T::Other},
        {&ic_set::Safari_Cache, IC_BROWSER_SAFARI, T::Cache},
        {&ic_set::Safari_Cookies, IC_BROWSER_SAFARI, T::Cookies},
        {&ic_set::Safari_History, IC_BROWSER_SAFARI, T::History},
        {&ic_set::Safari_FormData, IC_BROWSER_SAFARI, T::FormData},
        {&ic_set::Edge_Cache, IC_BROWSER_EDGE, T::Cache},
        {&ic_set::Edge_Cookies, IC_BROWSER_EDGE, T::Cookies},
        {&ic_set::Edge_History, IC_BROWSER_EDGE, T::History},
        {&ic_set::Edge_Other, IC_BROWSER_EDGE, T::Other},
    };
    return plan;
}

// Wanted holds setting addresses, so only the setting objects themselves match, never a copy with
// the same name.
bool TInternetCleaner::Wants(const zq::TSetting<bool>& box) const {
    return std::find(Wanted.begin(), Wanted.end(), &box) != Wanted.end();
}

int TInternetCleaner::SearchSteps() const {
    const auto& plan = SearchPlan();
    // Counts the plan steps whose box is wanted, but never less than 1, so the progress total is
    // never 0 even with nothing ticked. Search then reports 1 of 1 at its end.
    return std::max(1, int(std::count_if(plan.begin(), plan.end(), [this](const auto& s) { return Wants(*s.Box); })));
}

// Each search starts from an empty list with zeroed counters. The safe cookie hosts are reloaded
// from the file only when KeepCookies is set; otherwise the list stays empty, IsSafeCookie matches
// nothing and every cookie is listed.
void TInternetCleaner::Search(WorkContext& work) {
    Clear();
    ResetCounters();
    SafeCookies.clear();
    if (KeepCookies)
        for (const std::wstring& host : SafeCookies_Load()) SafeCookies.push_back(host);
    const uint64_t total = uint64_t(SearchSteps());
    uint64_t done = 0;
    for (const TIC_SearchStep& s : SearchPlan()) {
        if (!Wants(*s.Box)) continue;
        // A stop is honoured between steps only. The search then returns at once without the
        // closing report, and the items found so far stay listed.
        if (work.StopRequested()) return;
        // The status names the step about to run: the browser's caption, " - " and the step's
        // text. The second report after the step moves the count on by one.
        work.Report(done, total, IC_BrowserText(s.Browser) + L" - " + trace_text(s));
        work.PumpNow();
        search_step(s, work);
        work.Report(++done, total);
        work.PumpNow();
    }
    // With no box wanted, nothing ran and done is still 0 while total is 1 from SearchSteps, so
    // this single report completes the progress.
    if (done == 0) work.Report(total, total);
}

// Dispatches one plan step to its search. Some traces run a second search or choose their search
// by browser.
void TInternetCleaner::search_step(const TIC_SearchStep& s, WorkContext& work) {
    switch (s.Trace) {
    case TIC_Trace::Cache: SearchCache(s.Browser, work); break;
    case TIC_Trace::Cookies:
        SearchCookies(s.Browser, work);
        // Chrome's cookie step also lists its Flash data files.
        if (s.Browser == IC_BROWSER_CHROME) SearchChromeFlashData(work);
        break;
    case TIC_Trace::History:
        SearchHistory(s.Browser, work);
        // Besides the WinINet history entries, the IE history step counts the whole URL history
        // store as one item.
        if (s.Browser == IC_BROWSER_IE)
            SearchUrlHistory(L"Windows " + MESSAGE_IC_STATUS_HISTORY, L"%1 " + MESSAGE_IC_FILTER_TYP3_BM8);
        break;
    case TIC_Trace::TypedURLs: SearchTypedURLs(MESSAGE_IC_TYPEDURLS_TEXT, MESSAGE_IC_TYPEDURLS_TEXT_ONE); break;
    case TIC_Trace::DownloadHistory:
        // Only Firefox and Opera have a download step in the plan, so any other browser here is
        // Opera.
        if (s.Browser == IC_BROWSER_FIREFOX) SearchFirefoxDownloads(work);
        else SearchOperaDownloads(work);
        break;
    case TIC_Trace::FormData:
        // The form data steps belong to Firefox and Safari only, so the else branch is Safari's.
        if (s.Browser == IC_BROWSER_FIREFOX) SearchFirefoxFormData(work);
        else SearchSafariFormData(work);
        break;
    case TIC_Trace::Session: SearchFirefoxSessions(work); break;
    case TIC_Trace::Icons: SearchOperaIcons(work); break;
    case TIC_Trace::Other:
        // The Other steps are Chrome's and Edge's, so any browser but Chrome goes to the Edge
        // search.
        if (s.Browser == IC_BROWSER_CHROME) SearchChromeSessions(work);
        else SearchEdgeOther(work);
        break;
    }
}

// Deletes everything the user checked, pass by pass, and records how many items went and how many
// stayed. The found counters and the list itself are kept.
void TInternetCleaner::Delete(WorkContext& work) {
    FilesDeleted = RegistryValuesDeleted = EntriesDeleted = 0;
    BytesDeleted = 0;
    Errors.clear();
    // What the page shows and the user checked; what its filters hide is not asked for.
    constexpr int shown = 1;
    // An item still checked, visible and not deleted after all passes is one that could not be
    // deleted.
    const auto chosen = [](const TTreeData_IC& n) { return n.Checked && n.Visible && !n.Deleted; };
    const auto gone = [](const TTreeData_IC& n) { return n.Deleted; };
    // Items deleted in an earlier run are counted first, so gone_ below holds only this run's
    // items.
    const auto goneBefore = uint64_t(std::count_if(Items.begin(), Items.end(), gone));
    // One progress total serves all passes, shared through deleting_: the number of chosen items,
    // at least 1. With 40 items chosen, report_deleted moves from 1 of 40 upwards across every
    // pass.
    deleting_ = {0, uint64_t(std::max<std::ptrdiff_t>(1, std::count_if(Items.begin(), Items.end(), chosen)))};
    // The WinINet and URL history passes run first, each only when its box was wanted. The SQLite
    // row deletions come next, and DeleteCheckedItems, which also handles TypedURLs, runs last.
    if (Wants(ic_set::IE_Cache)) DeleteContentEntries(work, shown);
    if (Wants(ic_set::IE_Cookies)) DeleteCookieEntries(work, shown);
    if (Wants(ic_set::IE_History)) {
        DeleteVisitedEntries(work, shown);
        ClearUrlHistory(shown);
    }
    if (Wants(ic_set::FireFox_Cookies)) DeleteFirefoxCookies(shown, work);
    if (Wants(ic_set::FireFox_History)) DeleteFirefoxHistoryVisits(work, shown);
    if (Wants(ic_set::Chrome_Cookies)) DeleteChromeCookies(shown, work);
    DeleteCheckedItems(shown, work);
    // The closing full report is skipped after a stop, so the progress shows where the work ended.
    if (!work.StopRequested()) work.Report(deleting_.Total, deleting_.Total);
    // Cleared so that report_deleted, when called outside Delete, falls back to its caller's own
    // counter.
    deleting_ = {};
    // With 10 items chosen at the start and 7 of them deleted, failed_ is 3 and gone_ is 7.
    failed_ = uint64_t(std::count_if(Items.begin(), Items.end(), chosen));
    gone_ = uint64_t(std::count_if(Items.begin(), Items.end(), gone)) - goneBefore;
}

// Returns the list's size, the items gone in the last Delete and those left chosen. Clear sets the
// last two back to 0.
TCleanerReport TInternetCleaner::Report() const {
    // Items, not the values or rows behind them: what the user sees leave the list.
    return {Items.size(), gone_, failed_};
}

// During Delete, the shared counter advances and is clamped so it never passes its total. Outside
// Delete, the caller's done counter and total are used instead.
void TInternetCleaner::report_deleted(WorkContext& work, uint64_t& done, uint64_t total, const std::wstring& item) {
    if (deleting_.Total) work.Report(std::min(++deleting_.Done, deleting_.Total), deleting_.Total, item);
    else work.Report(++done, total, item);
}

// ---------------------------------------------------------------- safe cookies

std::vector<std::wstring> TInternetCleaner::SafeCookies_Load() const {
    // Returns the trimmed, non-blank lines of the safe cookies file. A missing or unreadable file
    // gives an empty list.
    std::vector<std::wstring> lines, hosts;
    if (File_Exists(Places.SafeCookiesFile) && Lang_ReadTextLines(Places.SafeCookiesFile, lines))
        for (const std::wstring& l : lines)
            if (!Text_Trim(l).empty()) hosts.push_back(Text_Trim(l));
    return hosts;
}

// Adds the hosts of the chosen cookie items to the safe list, both in memory and in the file. It
// unchecks those items and then every visible cookie now found safe. Returns false only when the
// stored list could not be read or the new list could not be saved.
bool TInternetCleaner::MakeSafeCookies(const std::vector<TTreeData_IC*>& chosen) {
    std::vector<std::wstring> stored;
    // A list that cannot be read is not replaced by the new hosts alone.
    if (File_Exists(Places.SafeCookiesFile) && !Lang_ReadTextLines(Places.SafeCookiesFile, stored)) {
        DebugLine(L"*** ERROR: safe cookies not readable, not changed: " + Places.SafeCookiesFile);
        return false;
    }
    bool added = false;
    // Only cookie items are taken. For IE the host comes from the item's location, or from its
    // name with the bracketed part cut out when the location is a file path. Firefox and Chrome
    // items carry the host as their location. Cookies of other browsers give no host and are
    // passed over.
    for (TTreeData_IC* d : chosen) {
        if (!d || d->Kind != IC_KIND_COOKIE) continue;
        std::wstring host;
        if (d->Browser == IC_BROWSER_IE) {
            host = d->Location;
            if (host.find(L":\\") != std::wstring::npos) {
                host = d->Name;
                // For a name "x@site[1]", the bracket cut leaves "x@site", and the '@' cut below
                // leaves "site".
                const size_t open = host.find(L'['), close = host.rfind(L']');
                if (open != std::wstring::npos && close != std::wstring::npos && close > open)
                    host = host.substr(0, open) + host.substr(close + 1);
            }
        } else if (d->Browser == IC_BROWSER_FIREFOX || d->Browser == IC_BROWSER_CHROME) {
            host = d->Location;
        }
        if (host.empty()) continue;
        // The text up to the first '@' is dropped, then one trailing backslash, one trailing slash
        // and any surrounding spaces.
        const size_t at = host.find(L'@');
        if (at != std::wstring::npos) host.erase(0, at + 1);
        if (!host.empty() && host.back() == L'\\') host.pop_back();
        if (!host.empty() && host.back() == L'/') host.pop_back();
        host = Text_Trim(host);
        if (host.empty()) continue;
        const std::wstring key = Text_Upper(host);
        const bool listed = std::any_of(SafeCookies.begin(), SafeCookies.end(), [&](const std::wstring& s) {
            const std::wstring u = Text_Upper(s);
            return u == key || u == L"WWW." + key;
        });
        if (!listed) {
            // The memory list gets the upper-case key while the file keeps the host as written.
            // IsSafeCookie compares without case, so both match alike.
            SafeCookies.push_back(key);
            stored.push_back(host);
            added = true;
        }
        // Each cookie that yielded a host is unchecked, whether it was new to the list or not.
        d->Checked = false;
    }
    bool saved = true;
    if (added) {
        const size_t slash = Places.SafeCookiesFile.find_last_of(L'\\');
        // Only the file's own folder is created. If that fails, the write below fails and logs it.
        if (slash != std::wstring::npos) ::CreateDirectoryW(Places.SafeCookiesFile.substr(0, slash).c_str(), nullptr);
        std::wstring text;
        // The whole list, old lines and new, is written again as one host per CRLF line in the
        // ANSI code page, replacing the file.
        for (const std::wstring& l : stored)
            if (!l.empty()) text += l + L"\r\n";
        const std::string bytes = Text_ToAnsiCodePage(text);
        saved = File_WriteReplacing(Places.SafeCookiesFile, bytes.data(), bytes.size());
        if (!saved) DebugLine(L"*** ERROR: safe cookies not saved: " + Places.SafeCookiesFile);
    }
    // Other visible cookies of the same hosts, not among the chosen, are unchecked too.
    UncheckSafeCookies(1);
    return saved;
}

namespace {
// Lists the profile folder names below Mozilla\Firefox\Profiles, skipping names that begin with a
// dot. Callers join each name to the profiles folder of the user selected at that moment.
std::vector<std::wstring> firefox_profiles(const std::wstring& appData, WorkContext& listing) {
    std::vector<std::wstring> names;
    if (appData.empty()) return names;
    std::vector<std::wstring> all;
    Folder_GetSubfolderNames(appData + L"Mozilla\\Firefox\\Profiles", all, listing);
    for (auto& n : all)
        if (!n.empty() && n[0] != L'.') names.push_back(n);
    return names;
}

// Picks the first existing local Opera folder from the candidates in this order, and the first
// existing of two roaming candidates. Both outputs are cleared first, so a user without Opera gets
// empty folders and every Opera search skips them.
void opera_folders(const std::wstring& local, const std::wstring& roaming, std::wstring& ol, std::wstring& orr) {
    ol.clear();
    orr.clear();
    if (!local.empty())
        for (const wchar_t* sub : {L"Opera\\Opera75\\profile", L"Opera\\Opera7\\profile", L"Opera\\Opera\\profile",
                                   L"Opera\\Opera", L"Opera Software\\Opera Stable"})
            if (Folder_Exists(local + sub)) {
                ol = local + sub;
                break;
            }
    if (!roaming.empty()) {
        if (Folder_Exists(roaming + L"Opera\\Opera")) orr = roaming + L"Opera\\Opera";
        else if (Folder_Exists(roaming + L"Opera Software\\Opera Stable")) orr = roaming + L"Opera Software\\Opera Stable";
    }
}
} // namespace

// Reads the current user's folders and keeps them in saved_. It then finds the profiles folder and
// the names of the other users' folders beside the current one.
void TInternetCleaner::ReadUserFolders(WorkContext& work) {
    AppDataFolder = Places.AppDataFolder.empty() ? std::wstring() : with_sep(Places.AppDataFolder);
    LocalAppDataFolder = Places.LocalAppDataFolder.empty() ? std::wstring() : with_sep(Places.LocalAppDataFolder);
    // LocalAppDataFolder already ends in a separator here, as IC_LocalLowFolder requires.
    LocalLowFolder = IC_LocalLowFolder(LocalAppDataFolder);
    FirefoxProfiles = firefox_profiles(AppDataFolder, work);
    opera_folders(LocalAppDataFolder, AppDataFolder, OperaProfileLocal, OperaProfileRoaming);
    // This is the snapshot SwitchUser restores before building another user's folders.
    saved_ = {AppDataFolder, LocalAppDataFolder, LocalLowFolder, OperaProfileLocal, OperaProfileRoaming};
    // <profiles>\<user>\AppData\Local\: three names up is the user's folder.
    CurrentUserFolderName.clear();
    ProfilesParent.clear();
    OtherUserFolders.clear();
    std::wstring rest = without_sep(LocalAppDataFolder);
    // With "C:\Users\A\AppData\Local\", the three cuts remove "Local", "AppData" and "A". The
    // third cut's name becomes CurrentUserFolderName, and "C:\Users" is left as the profiles
    // folder.
    for (int i = 0; i < 3 && !rest.empty(); ++i) {
        const size_t cut = rest.rfind(L'\\');
        // A path with fewer than three names above its drive gives up, leaving no profiles folder
        // and no other users.
        if (cut == std::wstring::npos || cut < 2) {
            rest.clear();
            break;
        }
        if (i == 2) CurrentUserFolderName = rest.substr(cut + 1);
        rest.erase(cut);
    }
    // Without a profiles folder or a user name, the other-user list stays empty, and the
    // multi-user searches cover the current user only.
    if (rest.empty() || CurrentUserFolderName.empty()) return;
    ProfilesParent = rest;
    std::vector<std::wstring> names;
    Folder_GetSubfolderNames(ProfilesParent, names, work);
    for (auto& n : names) {
        // Dot-named entries, the current user's own folder and "Default User" are not taken as
        // other users.
        if (n.empty() || n[0] == L'.') continue;
        if (Text_CompareOrdinalNoCase(n, CurrentUserFolderName) == 0 ||
            Text_CompareOrdinalNoCase(n, L"Default User") == 0)
            continue;
        OtherUserFolders.push_back(n);
    }
    // The debug log lists what the multi-user searches will visit.
    DebugLine(L"Dir=" + ProfilesParent);
    DebugLine(L"CurrentUser=" + CurrentUserFolderName);
    for (auto& n : OtherUserFolders) DebugLine(n);
}

// Points every folder of the engine at one user. An empty name restores the current user from
// saved_. Another user's name rebuilds the current user's folders below that user's folder.
void TInternetCleaner::SwitchUser(const std::wstring& userFolderName, WorkContext& work) {
    AppDataFolder = saved_.AppData;
    LocalAppDataFolder = saved_.LocalAppData;
    LocalLowFolder = saved_.LocalLow;
    OperaProfileLocal = saved_.OperaLocal;
    OperaProfileRoaming = saved_.OperaRoaming;
    if (!userFolderName.empty()) {
        // Each folder is rebuilt from its parts: the profiles folder, the other user's
        // folder name and the part below the current user's folder. A folder that is not
        // below the current user's profile has no counterpart for another user. A name that
        // is not one plain folder name (separators, "..") is never used.
        const bool plainName = userFolderName.find_first_of(L"\\/:") == std::wstring::npos &&
                               userFolderName != L"." && userFolderName != L"..";
        // With profiles folder "C:\Users", current user "A" and other user "B",
        // "C:\Users\A\AppData\Roaming\" becomes "C:\Users\B\AppData\Roaming\".
        const std::wstring ownRoot = ProfilesParent + L"\\" + CurrentUserFolderName + L"\\";
        const std::wstring otherRoot = ProfilesParent + L"\\" + userFolderName + L"\\";
        auto rebuild = [&](std::wstring& folder) {
            if (folder.empty()) return;
            const std::wstring full = with_sep(folder);
            // A cleared folder makes every search of it return 0. A name that is not plain, or a
            // folder outside the own profile, therefore lists nothing rather than the current
            // user's files.
            if (!plainName || ProfilesParent.empty() || !starts_with_no_case(full, ownRoot)) {
                folder.clear();
                return;
            }
            // Each folder keeps its own form: the AppData folders end in a separator, the Opera
            // folders do not, and the searches append to each accordingly.
            const bool sep = folder.back() == L'\\';
            folder = otherRoot + full.substr(ownRoot.size());
            if (!sep) folder = without_sep(folder);
        };
        rebuild(AppDataFolder);
        rebuild(LocalAppDataFolder);
        rebuild(LocalLowFolder);
        rebuild(OperaProfileLocal);
        rebuild(OperaProfileRoaming);
        // The other user's Opera folders are looked up in that user's own folders.
        opera_folders(LocalAppDataFolder, AppDataFolder, OperaProfileLocal, OperaProfileRoaming);
    }
    // The Firefox profile names are listed again for whichever user the folders now point at.
    FirefoxProfiles = firefox_profiles(AppDataFolder, work);
}

// A browser counts as running only when the selected user has its folders and its process is
// listed; Edge is judged by its process alone. The searches and deletions skip a running browser's
// files.
bool TInternetCleaner::IsBrowserRunning(int browser) const {
    if (!ProcessRunning) return false;
    switch (browser) {
    case IC_BROWSER_OPERA:
        return !(OperaProfileLocal.empty() && OperaProfileRoaming.empty()) && ProcessRunning(L"opera.exe");
    case IC_BROWSER_FIREFOX:
        return !FirefoxProfiles.empty() && ProcessRunning(L"firefox.exe");
    case IC_BROWSER_CHROME:
        return Folder_Exists(LocalAppDataFolder + L"Google\\Chrome\\User Data\\Default") && ProcessRunning(L"chrome.exe");
    case IC_BROWSER_SAFARI:
        return Folder_Exists(AppDataFolder + L"Apple Computer\\Safari") && ProcessRunning(L"Safari.exe");
    case IC_BROWSER_EDGE:
        return ProcessRunning(L"MicrosoftEdge.exe");
    default:
        return false;
    }
}

bool TInternetCleaner::IsSafeCookie(const std::wstring& s) const {
    std::wstring t = s;
    if (t.find(L":\\") != std::wstring::npos) {
        const size_t slash = t.rfind(L'\\');
        t = t.substr(slash + 1);
        const size_t open = t.find(L'[');
        const size_t close = t.rfind(L']');
        if (open != std::wstring::npos && close != std::wstring::npos && close > open)
            t = t.substr(0, open) + t.substr(close + 1);
    }
    if (!t.empty() && t[0] == L'.') t.erase(0, 1);
    if (!t.empty() && t.back() == L'/') t.pop_back();
    t = Text_Upper(Text_Trim(t));
    for (const auto& safe : SafeCookies) {
        const std::wstring u = Text_Upper(Text_Trim(safe));
        if (u == t || u == L"WWW." + t) return true;
    }
    return false;
}

// ---------------------------------------------------------------- adding

TTreeData_IC& TInternetCleaner::add_node(uint8_t browser, int32_t kind) {
    // Appends an empty item of the given browser and kind and returns it for the caller to fill
    // in. Every search adds its items through here.
    TTreeData_IC& n = Items.emplace_back();
    n.Browser = browser;
    n.Kind = kind;
    return n;
}

bool TInternetCleaner::add_file_node(const std::wstring& path, int kind, uint8_t browser, const std::wstring& root) {
    // A journal or log whose database lies beside it is part of that database, however
    // stale it looks: deleted alone (an interrupted transaction's journal above all) it
    // leaves the database damaged.
    if (zq::sqlite::SideFile_HasDatabase(path)) return false;
    // Counts only files accepted into the list.
    ++FilesFound;
    TTreeData_IC& n = add_node(browser, kind);
    const size_t slash = path.rfind(L'\\');
    // A path without a backslash becomes the name alone, with an empty location.
    n.Name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    n.Location = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    n.FilePath = path;
    const int64_t size = File_GetSize(path);
    // A size that could not be read comes back negative and is recorded as 0.
    n.Size = size < 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(size));
    // The root is kept without a separator. DeleteCheckedItems passes it to the deletion, and
    // nothing is deleted unless it is below this root.
    n.Root = without_sep(root);
    return true;
}

// Stricter than add_file_node alone: the file must exist, must not be locked, must lie strictly
// below root and must have no reparse point in its path. Any failure leaves it out and returns
// false.
bool TInternetCleaner::add_file_if_free(const std::wstring& path, int kind, uint8_t browser, const std::wstring& root) {
    if (!File_Exists(path) || File_IsLocked(path)) return false;
    if (!IC_PathInside(path, root) || !Path_IsFreeOfReparsePoints(path)) return false;
    return add_file_node(path, kind, browser, root);
}

// Lists the files matching mask below folder and returns how many joined the list. free selects
// add_file_if_free's per-file checks over add_file_node alone. countFolder says whether the folder
// counts as scanned. accept, when set, filters by full path first.
int TInternetCleaner::list(const std::wstring& folder, const std::wstring& mask, int kind, uint8_t browser,
                           const std::wstring& root, bool free, bool countFolder, WorkContext& work,
                           const std::function<bool(const std::wstring&)>& accept) {
    // IC_PathInside is false for a folder equal to its root, so a name is appended before the
    // test. With root "C:\P", folder "C:\P\Cache\" is tested as "C:\P\Cache\x" and passes, as does
    // the root itself; a folder outside the root lists nothing.
    if (!usable_folder(folder) || !IC_PathInside(with_sep(folder) + L"x", root)) return 0;
    if (countFolder) ++FoldersScanned;
    std::vector<std::wstring> files;
    Folder_FindFilesRecursive(folder, mask, files, work);
    int found = 0;
    for (auto& f : files) {
        // A stop ends the loop; the files already added stay in the list and in the count.
        if (!work.Step()) break;
        if (accept && !accept(f)) continue;
        if (free) {
            if (add_file_if_free(f, kind, browser, root)) ++found;
        } else if (add_file_node(f, kind, browser, root)) {
            ++found;
        }
    }
    return found;
}

// Lists the files matching mask at the top level of folder only. The files get add_file_node's
// check but not the lock and root checks of add_file_if_free.
int TInternetCleaner::flat(const std::wstring& folder, const std::wstring& mask, int kind, uint8_t browser,
                           const std::wstring& root) {
    if (!usable_folder(folder)) return 0;
    std::vector<std::wstring> files;
    Folder_FindFiles(folder, mask, files);
    int found = 0;
    for (auto& f : files)
        if (add_file_node(f, kind, browser, root)) ++found;
    return found;
}

// Lists every matching file through the enumeration callback, building each item from the find
// data without a separate size read per file.
int TInternetCleaner::walk(const std::wstring& folder, const std::wstring& mask, int kind, uint8_t browser,
                           const std::wstring& root, WorkContext& work) {
    if (!usable_folder(folder)) return 0;
    ++FoldersScanned;
    int found = 0;
    FileEnumCallback cb;
    const std::wstring r = without_sep(root);
    cb.OnFile = [&](const std::wstring& dir, const WIN32_FIND_DATAW& d, LPARAM) {
        // Once a stop is requested, the remaining callbacks add nothing.
        if (work.StopRequested()) return;
        if (zq::sqlite::SideFile_HasDatabase(with_sep(dir) + d.cFileName)) return;
        ++FilesFound;
        TTreeData_IC& n = add_node(browser, kind);
        // Unlike add_file_node, the location keeps its trailing separator here, so FilePath is the
        // location plus the name.
        n.Location = with_sep(dir);
        n.Name = d.cFileName;
        n.FilePath = n.Location + n.Name;
        // Only the low 32 bits of the find data's size are taken.
        n.Size = static_cast<int32_t>(d.nFileSizeLow);
        n.Root = r;
        ++found;
    };
    // Files whose names begin with a dot are included too.
    cb.DotFiles = true;
    Folder_EnumerateFilesEx(cb, with_sep(folder), mask, work);
    return found;
}

// Tries each name directly in base, with add_file_if_free's full checks against root. Nothing is
// tried when base is empty or root is not a usable folder.
int TInternetCleaner::free_files(const std::wstring& base, const std::vector<std::wstring>& names, int kind,
                                 uint8_t browser, const std::wstring& root) {
    if (base.empty() || !usable_folder(root)) return 0;
    int found = 0;
    for (auto& n : names)
        if (add_file_if_free(base + n, kind, browser, root)) ++found;
    return found;
}

// Runs the search for the current user and, when multiUser is set, once more for each other user
// folder, adding up the counts. The current user's folders are selected before and after, so the
// engine is left pointing at the current user.
int TInternetCleaner::for_users(bool multiUser, WorkContext& work, const std::function<int()>& search) {
    SwitchUser(L"", work);
    int total = search();
    if (multiUser)
        for (const auto& user : OtherUserFolders) {
            SwitchUser(user, work);
            total += search();
        }
    SwitchUser(L"", work);
    return total;
}

// ---------------------------------------------------------------- searches

int TInternetCleaner::SearchCache(int browser, WorkContext& work) {
    // Dispatches the cache search by browser. The Firefox, Chrome, Opera and Edge searches may
    // cover other users, while IE and Safari cover the current user only.
    switch (browser) {
    case IC_BROWSER_IE: return ie_search(IC_KIND_CACHE, work);
    case IC_BROWSER_FIREFOX:
        // The running test is made again for each user, inside the lambda, because
        // IsBrowserRunning looks at the folders of the user selected at that moment.
        return for_users(MultiUserFirefox, work, [&] { return IsBrowserRunning(browser) ? 0 : firefox_cache(work); });
    case IC_BROWSER_CHROME:
        return for_users(MultiUserChrome, work, [&] { return IsBrowserRunning(browser) ? 0 : chrome_cache(work); });
    case IC_BROWSER_OPERA:
        return for_users(MultiUserOpera, work, [&] { return IsBrowserRunning(browser) ? 0 : opera_cache(work); });
    case IC_BROWSER_SAFARI: {
        // Safari's cache is looked for only in the current user's LocalAppData and only while
        // Safari is not running. A folder of fewer than four characters is not taken.
        if (IsBrowserRunning(browser) || LocalAppDataFolder.size() < 4) return 0;
        const std::wstring s = LocalAppDataFolder + L"Apple Computer\\Safari";
        // cache.db is tried in the Safari folder, which is also the root it must lie below.
        return free_files(s + L"\\", {L"cache.db"}, IC_KIND_CACHE, IC_BROWSER_SAFARI, s);
    }
    case IC_BROWSER_EDGE:
        return for_users(MultiUserEdge, work, [&] { return IsBrowserRunning(browser) ? 0 : edge_search(IC_KIND_CACHE, work); });
    default: return 0;
    }
}

// Dispatches the cookie search. The COM scope is held for the whole search, whichever browser it
// serves.
int TInternetCleaner::SearchCookies(int browser, WorkContext& work) {
    zq::ComScope com;
    switch (browser) {
    case IC_BROWSER_IE: return ie_search(IC_KIND_COOKIE, work);
    case IC_BROWSER_FIREFOX: {
        // Firefox and Chrome cookies are read as rows of their databases, one item per cookie, for
        // the current user only. The other browsers list cookie files instead.
        if (IsBrowserRunning(browser)) return 0;
        int found = 0;
        for (const auto& p : FirefoxProfiles) {
            if (!work.Step()) break;
            // Each profile folder must be usable before its cookie database is opened, and a
            // locked database is left alone.
            const std::wstring fp = AppDataFolder + L"Mozilla\\Firefox\\Profiles\\" + p;
            if (!usable_folder(fp)) continue;
            const std::wstring db = fp + L"\\cookies.sqlite";
            if (File_Exists(db) && !File_IsLocked(db)) found += ReadFirefoxCookies(db, fp, work);
        }
        return found;
    }
    case IC_BROWSER_CHROME: {
        if (IsBrowserRunning(browser)) return 0;
        const std::wstring c = LocalAppDataFolder + L"Google\\Chrome\\User Data\\Default";
        if (!usable_folder(c)) return 0;
        int found = 0;
        // Chrome keeps its cookies in "Network" since version 96.
        for (const wchar_t* name : {L"\\Cookies", L"\\Network\\Cookies"}) {
            const std::wstring db = c + name;
            if (File_Exists(db) && !File_IsLocked(db)) found += ReadChromeCookies(db, c, work);
        }
        return found;
    }
    case IC_BROWSER_OPERA: {
        if (IsBrowserRunning(browser)) return 0;
        int found = 0;
        // The local Opera folder is searched for one cookie file. The roaming folder is also
        // searched for "cookies", "cookies-journal" and its local storage files, which are listed
        // as cookies.
        if (!OperaProfileLocal.empty())
            found += free_files(OperaProfileLocal + L"\\", {L"cookies4.dat"}, IC_KIND_COOKIE, browser, OperaProfileLocal);
        if (!OperaProfileRoaming.empty()) {
            found += free_files(OperaProfileRoaming + L"\\", {L"cookies4.dat", L"cookies", L"cookies-journal"},
                                IC_KIND_COOKIE, browser, OperaProfileRoaming);
            found += list(OperaProfileRoaming + L"\\Local Storage\\", L"http*.localstorage", IC_KIND_COOKIE, browser,
                          OperaProfileRoaming, false, true, work);
        }
        return found;
    }
    case IC_BROWSER_SAFARI: {
        if (IsBrowserRunning(browser)) return 0;
        int found = 0;
        // Safari's local storage below LocalAppData and its cookie folder below AppData are both
        // listed as cookies, each rooted at its own Safari folder.
        if (!LocalAppDataFolder.empty()) {
            const std::wstring s = LocalAppDataFolder + L"Apple Computer\\Safari";
            found += list(s + L"\\LocalStorage\\", L"*.*", IC_KIND_COOKIE, browser, s, false, true, work);
        }
        if (!AppDataFolder.empty()) {
            const std::wstring s = AppDataFolder + L"Apple Computer\\Safari";
            found += list(s + L"\\Cookies\\", L"*.*", IC_KIND_COOKIE, browser, s, false, true, work);
        }
        return found;
    }
    case IC_BROWSER_EDGE:
        return for_users(MultiUserEdge, work, [&] { return IsBrowserRunning(browser) ? 0 : edge_search(IC_KIND_COOKIE, work); });
    default: return 0;
    }
}

// Dispatches the history search. As for the cache, Safari and IE serve the current user only.
int TInternetCleaner::SearchHistory(int browser, WorkContext& work) {
    switch (browser) {
    case IC_BROWSER_IE: return ie_search(IC_KIND_HISTORY, work);
    case IC_BROWSER_FIREFOX:
        return for_users(MultiUserFirefox, work, [&] { return IsBrowserRunning(browser) ? 0 : firefox_history(work); });
    case IC_BROWSER_CHROME:
        return for_users(MultiUserChrome, work, [&] { return IsBrowserRunning(browser) ? 0 : chrome_history(work); });
    case IC_BROWSER_OPERA:
        return for_users(MultiUserOpera, work, [&] { return IsBrowserRunning(browser) ? 0 : opera_history(work); });
    case IC_BROWSER_SAFARI: {
        if (IsBrowserRunning(browser)) return 0;
        int found = 0;
        if (!AppDataFolder.empty()) {
            const std::wstring s = AppDataFolder + L"Apple Computer\\Safari";
            // Four plist files are tried in the roaming Safari folder. Then come the download
            // list, the history folder and the page previews of the local one.
            found += free_files(s + L"\\", {L"History.plist", L"LastSession.plist", L"TopSites.plist", L"downloads.plist"},
                                IC_KIND_HISTORY, browser, s);
        }
        if (!LocalAppDataFolder.empty()) {
            const std::wstring s = LocalAppDataFolder + L"Apple Computer\\Safari";
            found += free_files(s + L"\\", {L"downloads.plist"}, IC_KIND_HISTORY, browser, s);
            found += list(s + L"\\History\\", L"*.*", IC_KIND_HISTORY, browser, s, false, true, work);
            found += list(s + L"\\Webpage Previews\\", L"*.*", IC_KIND_HISTORY, browser, s, false, true, work);
        }
        return found;
    }
    case IC_BROWSER_EDGE:
        return for_users(MultiUserEdge, work, [&] { return IsBrowserRunning(browser) ? 0 : edge_search(IC_KIND_HISTORY, work); });
    default: return 0;
    }
}

// Lists each profile's cache files from both the roaming and the local profile folder of the same
// name. It then walks the cache folder named in the profile's prefs.js when that folder lies
// inside one of the two.
int TInternetCleaner::firefox_cache(WorkContext& work) {
    int found = 0;
    for (const auto& p : FirefoxProfiles) {
        // A stop ends the search between profiles; the files already listed stay.
        if (!work.Step()) break;
        const std::wstring fp = AppDataFolder + L"Mozilla\\Firefox\\Profiles\\" + p;
        const std::wstring fpl = LocalAppDataFolder + L"Mozilla\\Firefox\\Profiles\\" + p;
        found += walk(fp + L"\\Cache\\", L"*.*", IC_KIND_CACHE, IC_BROWSER_FIREFOX, fp, work);
        found += walk(fpl + L"\\Cache\\", L"*.*", IC_KIND_CACHE, IC_BROWSER_FIREFOX, fpl, work);
        // Firefox keeps its disk cache in "cache2" since version 32.
        found += walk(fpl + L"\\cache2\\", L"*.*", IC_KIND_CACHE, IC_BROWSER_FIREFOX, fpl, work);
        // Jump list icons are looked for in both profile folders.
        found += list(fp + L"\\jumpListCache\\", L"*.ico", IC_KIND_CACHE, IC_BROWSER_FIREFOX, fp, false, true, work);
        found += list(fpl + L"\\jumpListCache\\", L"*.ico", IC_KIND_CACHE, IC_BROWSER_FIREFOX, fpl, false, true, work);
        const std::wstring prefs = fp + L"\\prefs.js";
        std::vector<BYTE> bytes;
        // prefs.js is read only from a usable roaming profile, and its bytes are decoded as UTF-8.
        if (usable_folder(fp) && File_Exists(prefs) && File_ReadAllBytes(prefs, bytes)) {
            const std::wstring text = zq::sqlite::Wide_FromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<int>(bytes.size()));
            const std::wstring dir = IC_FirefoxCacheFolderFromPrefs(text);
            // Only a cache folder inside this profile: the file is written by whoever can
            // write the profile, and must not turn the walk to any other folder.
            if (!dir.empty()) {
                // The setting names the parent folder. The cache files lie in its "Cache"
                // subfolder, which is walked with whichever profile folder holds it as root.
                const std::wstring cache = with_sep(dir) + L"Cache\\";
                if (IC_PathInside(cache, fp)) found += walk(cache, L"*.*", IC_KIND_CACHE, IC_BROWSER_FIREFOX, fp, work);
                else if (IC_PathInside(cache, fpl)) found += walk(cache, L"*.*", IC_KIND_CACHE, IC_BROWSER_FIREFOX, fpl, work);
                else DebugLine(L"InternetCleaner: cache folder outside the profile ignored: " + dir);
            }
        }
    }
    return found;
}

// For each profile, tries the old history files, turns the visits in places.sqlite into one
// summary item, and lists the local profile's thumbnail images.
int TInternetCleaner::firefox_history(WorkContext& work) {
    int found = 0;
    for (const auto& p : FirefoxProfiles) {
        if (!work.Step()) break;
        const std::wstring fp = AppDataFolder + L"Mozilla\\Firefox\\Profiles\\" + p;
        const std::wstring fpl = LocalAppDataFolder + L"Mozilla\\Firefox\\Profiles\\" + p;
        found += free_files(fp + L"\\", {L"history.dat", L"history.sqlite"}, IC_KIND_HISTORY, IC_BROWSER_FIREFOX, fp);
        // ReadFirefoxHistoryVisits adds at most one item per database, however many visits it
        // holds.
        if (usable_folder(fp)) found += ReadFirefoxHistoryVisits(fp + L"\\places.sqlite", fp);
        found += list(fpl + L"\\thumbnails\\", L"*.png", IC_KIND_HISTORY, IC_BROWSER_FIREFOX, fpl, false, true, work);
    }
    return found;
}

// Offers each profile's downloads.sqlite as a whole file, for the current user and, if
// MultiUserFirefox is set, for the other users.
int TInternetCleaner::SearchFirefoxDownloads(WorkContext& work) {
    return for_users(MultiUserFirefox, work, [&] {
        if (IsBrowserRunning(IC_BROWSER_FIREFOX)) return 0;
        int found = 0;
        for (const auto& p : FirefoxProfiles) {
            if (!work.Step()) break;
            const std::wstring fp = AppDataFolder + L"Mozilla\\Firefox\\Profiles\\" + p;
            if (!usable_folder(fp)) continue;
            const std::wstring f = fp + L"\\downloads.sqlite";
            add_file_if_free(f, IC_KIND_OTHER, IC_BROWSER_FIREFOX, fp);
            if (File_Exists(f)) ++found;
        }
        return found;
    });
}

// Five fixed file names are tried in each profile folder, each with add_file_if_free's full
// checks.
int TInternetCleaner::SearchFirefoxFormData(WorkContext& work) {
    return for_users(MultiUserFirefox, work, [&] {
        if (IsBrowserRunning(IC_BROWSER_FIREFOX)) return 0;
        int found = 0;
        for (const auto& p : FirefoxProfiles) {
            if (!work.Step()) break;
            const std::wstring fp = AppDataFolder + L"Mozilla\\Firefox\\Profiles\\" + p;
            if (!usable_folder(fp)) continue;
            for (const wchar_t* n : {L"\\formhistory.dat", L"\\formhistory.sqlite", L"\\content-prefs.sqlite",
                                     L"\\places.sqlite-wal", L"\\places.sqlite-shm"}) {
                add_file_if_free(fp + n, IC_KIND_OTHER, IC_BROWSER_FIREFOX, fp);
                if (File_Exists(fp + n)) ++found;
            }
        }
        return found;
    });
}

// Lists each profile's session store file, its backups, its checkpoint file and the session store
// backup folder.
int TInternetCleaner::SearchFirefoxSessions(WorkContext& work) {
    return for_users(MultiUserFirefox, work, [&] {
        int found = 0;
        for (const auto& p : FirefoxProfiles) {
            if (!work.Step()) break;
            const std::wstring fp = AppDataFolder + L"Mozilla\\Firefox\\Profiles\\" + p;
            found += free_files(fp + L"\\", {L"sessionstore.js"}, IC_KIND_OTHER, IC_BROWSER_FIREFOX, fp);
            found += list(fp + L"\\", L"sessionstore.bak*", IC_KIND_OTHER, IC_BROWSER_FIREFOX, fp, false, true, work);
            found += free_files(fp + L"\\", {L"sessionCheckpoints.json"}, IC_KIND_OTHER, IC_BROWSER_FIREFOX, fp);
            found += list(fp + L"\\sessionstore-backups\\", L"*.*", IC_KIND_OTHER, IC_BROWSER_FIREFOX, fp, false, true, work);
        }
        return found;
    });
}

// Walks the cache folders of Chrome's Default profile with that profile as root, and two locations
// in User Data with User Data as root.
int TInternetCleaner::chrome_cache(WorkContext& work) {
    const std::wstring ud = LocalAppDataFolder + L"Google\\Chrome\\User Data";
    const std::wstring c = ud + L"\\Default";
    // Without LocalAppData the paths above would be relative, so nothing is searched.
    if (LocalAppDataFolder.empty()) return 0;
    int found = 0;
    const uint8_t b = IC_BROWSER_CHROME;
    found += walk(c + L"\\Cache\\", L"*.*", IC_KIND_CACHE, b, c, work);
    found += walk(c + L"\\Local Storage\\", L"*.localstorage-journal", IC_KIND_CACHE, b, c, work);
    found += walk(c + L"\\Local Storage\\", L"http*.localstorage", IC_KIND_CACHE, b, c, work);
    for (const wchar_t* sub : {L"\\Media Cache\\", L"\\GPUCache\\", L"\\Storage\\ext\\chrome-signin\\def\\GPUCache\\"})
        found += walk(c + sub, L"*.*", IC_KIND_CACHE, b, c, work);
    // Journal files matching this pattern are taken from User Data; walk passes over any that lie
    // beside their database.
    found += walk(ud + L"\\", L"*-journal", IC_KIND_CACHE, b, ud, work);
    found += walk(ud + L"\\ShaderCache\\GPUCache\\", L"*.*", IC_KIND_CACHE, b, ud, work);
    for (const wchar_t* sub : {L"\\Service Worker\\ScriptCache\\", L"\\Service Worker\\Database\\",
                               L"\\Service Worker\\CacheStorage\\", L"\\File System\\"})
        found += walk(c + sub, L"*.*", IC_KIND_CACHE, b, c, work);
    return found;
}

// Lists the history files of Chrome's Default profile by fixed name and by pattern. The list calls
// use the per-file checks and do not count their folders.
int TInternetCleaner::chrome_history(WorkContext& work) {
    const std::wstring c = LocalAppDataFolder + L"Google\\Chrome\\User Data\\Default";
    if (LocalAppDataFolder.empty() || !usable_folder(c)) return 0;
    const uint8_t b = IC_BROWSER_CHROME;
    int found = free_files(c + L"\\", {L"History", L"Archived History", L"Visited Links", L"Current Tabs", L"Last Tabs",
                                       L"Top Sites", L"History Provider Cache", L"Network Action Predictor"},
                           IC_KIND_HISTORY, b, c);
    found += list(c + L"\\", L"History Index*", IC_KIND_HISTORY, b, c, true, false, work);
    found += list(c + L"\\JumpListIcons\\", L"*.tmp", IC_KIND_HISTORY, b, c, true, false, work);
    found += list(c + L"\\JumpListIconsOld\\", L"*.tmp", IC_KIND_HISTORY, b, c, true, false, work);
    return found;
}

// Lists the .sol files below Pepper Data\Shockwave Flash in Chrome's Default profile, for each
// user the Chrome options cover.
int TInternetCleaner::SearchChromeFlashData(WorkContext& work) {
    return for_users(MultiUserChrome, work, [&] {
        const std::wstring c = LocalAppDataFolder + L"Google\\Chrome\\User Data\\Default";
        if (LocalAppDataFolder.empty()) return 0;
        return walk(c + L"\\Pepper Data\\Shockwave Flash\\", L"*.sol", IC_KIND_OTHER, IC_BROWSER_CHROME, c, work);
    });
}

// Lists the session files and the Session Storage and Extension State folders of Chrome's Default
// profile, skipping a running Chrome.
int TInternetCleaner::SearchChromeSessions(WorkContext& work) {
    return for_users(MultiUserChrome, work, [&] {
        if (IsBrowserRunning(IC_BROWSER_CHROME) || LocalAppDataFolder.empty()) return 0;
        const std::wstring c = LocalAppDataFolder + L"Google\\Chrome\\User Data\\Default";
        if (!usable_folder(c)) return 0;
        int found = free_files(c + L"\\", {L"Current Session", L"Last Session"}, IC_KIND_OTHER, IC_BROWSER_CHROME, c);
        found += list(c + L"\\Session Storage\\", L"*.*", IC_KIND_OTHER, IC_BROWSER_CHROME, c, false, true, work);
        found += list(c + L"\\Extension State\\", L"*.*", IC_KIND_OTHER, IC_BROWSER_CHROME, c, false, true, work);
        return found;
    });
}

// The cache folders are looked for in the local Opera folder and the GPU cache in the roaming one.
// Without a local folder, nothing is searched.
int TInternetCleaner::opera_cache(WorkContext& work) {
    if (OperaProfileLocal.empty()) return 0;
    const uint8_t b = IC_BROWSER_OPERA;
    int found = 0;
    for (const wchar_t* sub : {L"\\Cache4\\", L"\\Cache\\", L"\\opCache\\", L"\\temporary_downloads\\", L"\\icons\\cache\\"})
        found += list(OperaProfileLocal + sub, L"*.*", IC_KIND_CACHE, b, OperaProfileLocal, false, true, work);
    if (!OperaProfileRoaming.empty())
        found += list(OperaProfileRoaming + L"\\GPUCache\\", L"*.*", IC_KIND_CACHE, b, OperaProfileRoaming, false, true, work);
    return found;
}

int TInternetCleaner::opera_history(WorkContext& work) {
    const uint8_t b = IC_BROWSER_OPERA;
    // The same six names are tried in both Opera folders, and the roaming folder adds fifteen more
    // names.
    const std::vector<std::wstring> six = {L"vlink4.dat", L"opera.dir", L"global.dat", L"viewers.dat",
                                           L"global_history.dat", L"typed_history.xml"};
    int found = 0;
    if (!OperaProfileLocal.empty()) found += free_files(OperaProfileLocal + L"\\", six, IC_KIND_HISTORY, b, OperaProfileLocal);
    if (!OperaProfileRoaming.empty()) {
        std::vector<std::wstring> names = six;
        names.insert(names.end(), {L"Archived History", L"Archived History-journal", L"History", L"History Provider Cache",
                                   L"History-journal", L"session.db", L"session.db-journal", L"session.dbak",
                                   L"Visited Links", L"stash.db-journal", L"Thumbnails-journal", L"Thumbnails.db-journal",
                                   L"Web Data-journal", L"favorites.db-journal", L"Origin Bound Certs-journal"});
        // add_file_node leaves out the journals among these names while their database lies beside
        // them.
        found += free_files(OperaProfileRoaming + L"\\", names, IC_KIND_HISTORY, b, OperaProfileRoaming);
        found += list(OperaProfileRoaming + L"\\Local Storage\\", L"*.localstorage-journal", IC_KIND_HISTORY, b,
                      OperaProfileRoaming, true, false, work);
        found += list(OperaProfileRoaming + L"\\sessions\\", L"*.*", IC_KIND_HISTORY, b, OperaProfileRoaming, true, false, work);
    }
    // The local folder's vps\md.dat is listed last, with the per-file checks.
    if (!OperaProfileLocal.empty())
        found += list(OperaProfileLocal + L"\\vps\\", L"md.dat", IC_KIND_HISTORY, b, OperaProfileLocal, true, false, work);
    return found;
}

// Opera's download list is tried in both folders. A stop before the search gives 0.
int TInternetCleaner::SearchOperaDownloads(WorkContext& work) {
    return for_users(MultiUserOpera, work, [&] {
        if (IsBrowserRunning(IC_BROWSER_OPERA) || !work.Step()) return 0;
        int found = 0;
        if (!OperaProfileLocal.empty())
            found += free_files(OperaProfileLocal + L"\\", {L"download.dat"}, IC_KIND_HISTORY, IC_BROWSER_OPERA, OperaProfileLocal);
        if (!OperaProfileRoaming.empty())
            found += free_files(OperaProfileRoaming + L"\\", {L"download.dat"}, IC_KIND_HISTORY, IC_BROWSER_OPERA,
                                OperaProfileRoaming);
        return found;
    });
}

// Lists Opera's jump list icons, and the index and icon files of the Icons folder whose names the
// text of Persistent.txt does not contain.
int TInternetCleaner::SearchOperaIcons(WorkContext& work) {
    return for_users(MultiUserOpera, work, [&] {
        if (IsBrowserRunning(IC_BROWSER_OPERA) || !work.Step()) return 0;
        const uint8_t b = IC_BROWSER_OPERA;
        int found = 0;
        if (!OperaProfileRoaming.empty()) {
            found += flat(OperaProfileRoaming + L"\\Jump List Icons\\", L"*.tmp", IC_KIND_OTHER, b, OperaProfileRoaming);
            found += flat(OperaProfileRoaming + L"\\Jump List IconsOld\\", L"*.tmp", IC_KIND_OTHER, b, OperaProfileRoaming);
        }
        if (OperaProfileLocal.empty()) return found;
        const std::wstring icons = OperaProfileLocal + L"\\Icons\\";
        if (!usable_folder(icons)) return found;
        std::vector<BYTE> bytes;
        std::wstring kept;
        if (File_ReadAllBytes(icons + L"Persistent.txt", bytes))
            kept = Text_FromAnsiCodePage(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // Without that text, nothing in the Icons folder is offered.
        if (kept.empty()) return found;
        std::vector<std::wstring> idx, ico, stems;
        Folder_FindFiles(icons, L"*.idx", idx);
        // Each index file whose stem (its name without the four-character extension) does not
        // occur in the text is listed, and its stem is remembered. Names of six characters or
        // fewer are passed over.
        for (auto& f : idx) {
            const std::wstring name = Path_FileNameOf(f);
            if (name.size() <= 6) continue;
            const std::wstring stem = name.substr(0, name.size() - 4);
            if (kept.find(stem) != std::wstring::npos) continue;
            stems.push_back(stem);
            if (add_file_node(f, IC_KIND_OTHER, b, OperaProfileLocal)) ++found;
        }
        Folder_FindFiles(icons, L"*.ico", ico);
        // An icon file is listed when its name does not occur in the text and contains a
        // remembered stem. With "abc.idx" listed, "abc_16.ico" follows it.
        for (auto& f : ico) {
            const std::wstring name = Path_FileNameOf(f);
            if (kept.find(name) != std::wstring::npos) continue;
            if (std::any_of(stems.begin(), stems.end(), [&](const std::wstring& s) { return name.find(s) != std::wstring::npos; }) &&
                add_file_node(f, IC_KIND_OTHER, b, OperaProfileLocal))
                ++found;
        }
        return found;
    });
}

// Safari's form values file is searched for the current user only.
int TInternetCleaner::SearchSafariFormData(WorkContext& work) {
    if (IsBrowserRunning(IC_BROWSER_SAFARI) || AppDataFolder.empty() || !work.Step()) return 0;
    const std::wstring s = AppDataFolder + L"Apple Computer\\Safari";
    return free_files(s + L"\\", {L"Form Values.plist"}, IC_KIND_OTHER, IC_BROWSER_SAFARI, s);
}

// Searches the Edge package's AC folder, and each subfolder whose name begins with "#!", for the
// cache, cookie or history files of the given kind. The AC folder is the root for all of them.
int TInternetCleaner::edge_search(int kind, WorkContext& work) {
    if (LocalAppDataFolder.empty()) return 0;
    const std::wstring e = LocalAppDataFolder + L"Packages\\Microsoft.MicrosoftEdge_8wekyb3d8bbwe\\AC\\";
    const std::wstring root = without_sep(e);
    if (!usable_folder(e)) return 0;
    std::vector<std::wstring> subs, containers;
    Folder_GetSubfolderNames(e, subs, work);
    // Only subfolders whose names begin with "#!" are taken as containers; shorter names are not.
    for (auto& n : subs)
        if (n.size() >= 2 && n[0] == L'#' && n[1] == L'!') containers.push_back(n);
    const uint8_t b = IC_BROWSER_EDGE;
    int found = 0;
    if (kind == IC_KIND_CACHE) {
        DebugLine(L"Edge Path = " + e + L"MicrosoftEdge\\Cache\\");
        found += walk(e + L"MicrosoftEdge\\Cache\\", L"*.*", kind, b, root, work);
        for (auto& n : containers) {
            const std::wstring base = e + n + L"\\MicrosoftEdge\\";
            DebugLine(L"Edge Path2 = " + base);
            found += walk(base + L"Cache\\", L"*.*", kind, b, root, work);
            found += walk(base + L"User\\Default\\AppCache\\", L"*.*", kind, b, root, work);
        }
    } else if (kind == IC_KIND_COOKIE) {
        DebugLine(L"Edge Cookies Path = " + e + L"MicrosoftEdge\\Cookies\\");
        found += walk(e + L"MicrosoftEdge\\Cookies\\", L"*.txt", kind, b, root, work);
        for (auto& n : containers) {
            const std::wstring base = e + n + L"\\MicrosoftEdge\\";
            DebugLine(L"Edge Cookies Path2 = " + base);
            found += walk(base + L"Cookies\\", L"*.txt", kind, b, root, work);
            found += walk(base + L"User\\Default\\DOMStore\\", L"*.xml", kind, b, root, work);
        }
    } else if (kind == IC_KIND_HISTORY) {
        // The history files are tried one by one with the full checks rather than walked.
        std::vector<std::wstring> files = {e + L"MicrosoftEdge\\History\\container.dat",
                                           e + L"MicrosoftEdge\\User\\Default\\DownloadHistory\\container.dat"};
        for (auto& n : containers) files.push_back(e + n + L"\\MicrosoftEdge\\History\\container.dat");
        for (auto& f : files) {
            DebugLine(L"Edge HistoryFile = " + f);
            if (add_file_if_free(f, kind, b, root)) ++found;
        }
    }
    return found;
}

// Lists the files of Edge's active recovery folder, rooted at the AC folder.
int TInternetCleaner::SearchEdgeOther(WorkContext& work) {
    if (IsBrowserRunning(IC_BROWSER_EDGE) || LocalAppDataFolder.empty()) return 0;
    const std::wstring e = LocalAppDataFolder + L"Packages\\Microsoft.MicrosoftEdge_8wekyb3d8bbwe\\AC\\";
    DebugLine(L"Edge Other Path = " + e + L"MicrosoftEdge\\User\\Default\\Recovery\\Active\\");
    return walk(e + L"MicrosoftEdge\\User\\Default\\Recovery\\Active\\", L"*.dat", IC_KIND_OTHER, IC_BROWSER_EDGE,
                without_sep(e), work);
}

// Searches IE's folders and the WinINet cache for one kind of trace, for the current user only.
// The Microsoft folder of LocalAppData, LocalLow or AppData is the root, and the list calls check
// every file before adding it.
int TInternetCleaner::ie_search(int kind, WorkContext& work) {
    const std::wstring l = LocalAppDataFolder, r = AppDataFolder;
    const uint8_t b = IC_BROWSER_IE;
    // Builds a filter that refuses files whose upper-case name is in the given list. The names are
    // copied into the returned lambda, so it outlives the initializer list.
    auto skip = [](std::initializer_list<const wchar_t*> names) {
        std::vector<std::wstring> upper;
        for (auto* n : names) upper.push_back(n);
        return [upper](const std::wstring& f) {
            const std::wstring name = Text_Upper(Path_FileNameOf(f));
            return std::find(upper.begin(), upper.end(), name) == upper.end();
        };
    };
    int found = 0;
    if (kind == IC_KIND_CACHE) {
        DebugLine(L"SEARCH_CACHE_IE_FILES");
        const std::wstring tif = l.empty() ? std::wstring() : l + L"Microsoft\\Windows\\Temporary Internet Files\\";
        // The Temporary Internet Files folder under LocalAppData is preferred. Only without it is
        // the system's Internet cache folder searched, with itself as root; a path of three
        // characters or fewer, such as a drive root, is not taken.
        if (!tif.empty() && Folder_Exists(tif))
            found += list(tif, L"*.*", kind, b, l + L"Microsoft", true, true, work,
                          skip({L"DESKTOP.INI", L"INDEX.DAT", L"COUNTERS.DAT"}));
        else if (Places.InternetCacheFolder.size() > 3 && Folder_Exists(Places.InternetCacheFolder))
            found += list(Places.InternetCacheFolder, L"*.*", kind, b, Places.InternetCacheFolder, true, true, work,
                          skip({L"DESKTOP.INI", L"INDEX.DAT"}));
        if (!l.empty())
            found += list(l + L"Microsoft\\Feeds Cache\\", L"*.*", kind, b, l + L"Microsoft", true, true, work,
                          skip({L"DESKTOP.INI", L"INDEX.DAT"}));
    } else if (kind == IC_KIND_COOKIE) {
        // WinINet cookie entries come first, then the cookie and storage files. notSafe leaves out
        // files whose name reduces to a kept host.
        found += wininet_search(L"cookie:", 0x100001, kind, work);
        auto notSafe = [this](const std::wstring& f) { return !IsSafeCookie(f); };
        if (!l.empty())
            found += list(l + L"Microsoft\\Internet Explorer\\DOMStore\\", L"*.xml", kind, b, l + L"Microsoft", true, true, work, notSafe);
        if (!LocalLowFolder.empty())
            found += list(LocalLowFolder + L"Microsoft\\Internet Explorer\\DOMStore\\", L"*.xml", kind, b,
                          LocalLowFolder + L"Microsoft", true, true, work, notSafe);
        if (!r.empty())
            found += list(r + L"Microsoft\\Internet Explorer\\UserData\\Low\\", L"*.xml", kind, b, r + L"Microsoft", true, true, work, notSafe);
        if (!l.empty()) {
            // The protected-mode cookies below "Low" are listed by their own row, not twice.
            const std::wstring cookies = l + L"Microsoft\\Windows\\INetCookies\\";
            found += list(cookies, L"*.txt", kind, b, l + L"Microsoft", true, true, work, [&](const std::wstring& f) {
                return notSafe(f) && !IC_PathInside(f, cookies + L"Low");
            });
            found += list(cookies + L"Low\\", L"*.txt", kind, b, l + L"Microsoft", true, true, work, notSafe);
        }
        if (!r.empty())
            found += list(r + L"Microsoft\\Windows\\Cookies\\Low\\", L"*.txt", kind, b, r + L"Microsoft", true, true, work, notSafe);
    } else if (kind == IC_KIND_HISTORY) {
        // The WinINet history entries come first, then the recovery and protected-mode history
        // files.
        found += wininet_search(L"visited:", 0x200001, kind, work);
        if (!l.empty()) {
            found += list(l + L"Microsoft\\Internet Explorer\\Recovery\\High\\", L"*.*", kind, b, l + L"Microsoft", true, true, work);
            found += list(l + L"Microsoft\\Internet Explorer\\Recovery\\Last Active\\", L"*.*", kind, b, l + L"Microsoft", true, true, work);
            found += list(l + L"Microsoft\\Windows\\History\\Low\\History.IE5\\", L"*.*", kind, b, l + L"Microsoft", true,
                          true, work, skip({L"DESKTOP.INI"}));
        }
    }
    return found;
}

// ---------------------------------------------------------------- WinINet

namespace {
// One enumeration of the URL cache with a buffer that grows to what the system asks for.
class CacheEnum {
public:
    // Starts with a 0x400000-byte buffer. The pattern is kept as a pointer, so the text it points
    // to must outlive the enumeration.
    CacheEnum(const wchar_t* pattern, DWORD filter) : pattern_(pattern), filter_(filter), buf_(0x400000, 0) {}
    // Ends the enumeration only when one was started.
    ~CacheEnum() {
        if (find_) ::FindCloseUrlCache(find_);
    }
    // Starts the enumeration and returns the first entry, or null. An empty cache ends at once; a
    // buffer too small is grown to the size the call asked for, and the call is made once more.
    INTERNET_CACHE_ENTRY_INFOW* First() {
        DWORD size = static_cast<DWORD>(buf_.size());
        find_ = ::FindFirstUrlCacheEntryExW(pattern_, 0, filter_, 0, entry(), &size, nullptr, nullptr, nullptr);
        if (!find_) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_NO_MORE_ITEMS) return nullptr;
            if (err == ERROR_INSUFFICIENT_BUFFER) buf_.assign(size, 0);
            size = static_cast<DWORD>(buf_.size());
            find_ = ::FindFirstUrlCacheEntryExW(pattern_, 0, filter_, 0, entry(), &size, nullptr, nullptr, nullptr);
        }
        return find_ ? entry() : nullptr;
    }
    // Returns the next entry, growing the buffer as often as the call asks. Any other failure, the
    // end of the cache included, returns null.
    INTERNET_CACHE_ENTRY_INFOW* Next() {
        for (;;) {
            DWORD size = static_cast<DWORD>(buf_.size());
            if (::FindNextUrlCacheEntryExW(find_, entry(), &size, nullptr, nullptr, nullptr)) return entry();
            const DWORD err = ::GetLastError();
            DebugLine(L"BM: IC IE_SEARCHCACHETYPE FindNextUrlCacheEntryEx -> Error " + std::to_wstring(err));
            if (err != ERROR_INSUFFICIENT_BUFFER) return nullptr;
            // Growing replaces the buffer's contents, and an entry's strings lie in the same
            // buffer, so anything taken from an earlier entry must be copied before Next is
            // called.
            buf_.assign(size, 0);
        }
    }

private:
    // The entry is read from the start of the buffer.
    INTERNET_CACHE_ENTRY_INFOW* entry() { return reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buf_.data()); }
    const wchar_t* pattern_;
    DWORD filter_;
    std::vector<BYTE> buf_;
    HANDLE find_ = nullptr;
};

// Uses the low 32 bits of the entry's size. An entry recorded with size 0 counts as its header
// size plus its structure size instead.
int32_t entry_size(const INTERNET_CACHE_ENTRY_INFOW* e) {
    return e->dwSizeLow ? static_cast<int32_t>(e->dwSizeLow)
                        : static_cast<int32_t>(e->dwHeaderInfoSize + e->dwStructSize);
}
} // namespace

// Lists the WinINet cache entries of one pattern and filter as IE items of the given kind, keyed
// by URL, and returns how many it added.
int TInternetCleaner::wininet_search(const wchar_t* pattern, DWORD filter, int kind, WorkContext& work) {
    CacheEnum en(pattern, filter);
    int found = 0;
    bool first = true;
    // Each entry after the first is fetched only while work.Step() allows, so a stop ends the
    // loop.
    for (auto* e = en.First(); e; e = work.Step() ? en.Next() : nullptr) {
        ++EntriesScanned;
        // Only normal entries with a source URL are listed.
        if (!(e->CacheEntryType & NORMAL_CACHE_ENTRY) || !e->lpszSourceUrlName) continue;
        // The URL is copied at once because Next may reuse the buffer the entry lies in.
        const std::wstring url = e->lpszSourceUrlName;
        // For cookie entries, the part after the last '@' is the host tested against the kept
        // hosts.
        if ((e->CacheEntryType & COOKIE_CACHE_ENTRY) && IsSafeCookie(Text_AfterLastChar(url, L'@'))) continue;
        // An entry whose URL is already a checked, undeleted IE item is not listed twice. The scan
        // is skipped until this search has added its first entry.
        if (!first && std::any_of(Items.begin(), Items.end(), [&](const TTreeData_IC& n) {
                return n.Browser == IC_BROWSER_IE && n.Checked && !n.Deleted && n.CacheUrl == url;
            }))
            continue;
        first = false;
        TTreeData_IC& n = add_node(IC_BROWSER_IE, kind);
        n.Size = entry_size(e);
        n.Location = url;
        n.CacheUrl = url;
        const std::wstring local = e->lpszLocalFileName ? e->lpszLocalFileName : L"";
        // History items are named by the URL's last path part, others by the local file's name.
        // With no separator, rfind gives npos and npos + 1 wraps to 0, so the whole text is used.
        n.Name = kind == IC_KIND_HISTORY ? url.substr(url.rfind(L'/') + 1) : local.substr(local.rfind(L'\\') + 1);
        ++found;
    }
    return found;
}

// Deletes the WinINet entries of one pattern whose URL matches a chosen IE item; mode 1 takes
// visible items only. Only a successful deletion marks the item and adds its size.
int TInternetCleaner::wininet_delete(const wchar_t* pattern, DWORD filter, int mode, WorkContext& work) {
    CacheEnum en(pattern, filter);
    int deleted = 0;
    for (auto* e = en.First(); e; e = work.Step() ? en.Next() : nullptr) {
        if (!(e->CacheEntryType & NORMAL_CACHE_ENTRY) || !e->lpszSourceUrlName) continue;
        const std::wstring url = e->lpszSourceUrlName;
        // The first matching item is taken. An item already marked deleted never matches again.
        auto it = std::find_if(Items.begin(), Items.end(), [&](const TTreeData_IC& n) {
            return n.Browser == IC_BROWSER_IE && n.Checked && !n.Deleted && (mode != 1 || n.Visible) &&
                   n.CacheUrl == url;
        });
        if (it == Items.end()) continue;
        if (::DeleteUrlCacheEntryW(url.c_str())) {
            it->Deleted = true;
            ++EntriesDeleted;
            BytesDeleted += static_cast<uint32_t>(entry_size(e));
            ++deleted;
        }
    }
    return deleted;
}

int TInternetCleaner::DeleteContentEntries(WorkContext& work, int mode) {
    // A null pattern with NORMAL_CACHE_ENTRY enumerates the whole cache; only entries whose URL
    // matches a chosen IE item are deleted.
    return wininet_delete(nullptr, NORMAL_CACHE_ENTRY, mode, work);
}
// Cookie and visited entries are enumerated with the same pattern and filter ie_search listed them
// with.
int TInternetCleaner::DeleteCookieEntries(WorkContext& work, int mode) {
    return wininet_delete(L"cookie:", 0x100001, mode, work);
}
int TInternetCleaner::DeleteVisitedEntries(WorkContext& work, int mode) {
    return wininet_delete(L"visited:", 0x200001, mode, work);
}

// ---------------------------------------------------------------- URL history store and TypedURLs

void TInternetCleaner::SearchUrlHistory(const std::wstring& nameText, const std::wstring& locationPattern) {
    // Counts the entries of the URL history store and lists the store as one item when it holds at
    // least two. nameText, and the count filled into locationPattern, are what the user sees.
    zq::ComScope com;
    zq::com_ptr<IUrlHistoryStg2> stg;
    uint32_t n = 0;
    if (SUCCEEDED(::CoCreateInstance(kClsidUrlHistory, nullptr, CLSCTX_INPROC_SERVER, kIidUrlHistoryStg2,
                                     stg.put_void()))) {
        zq::com_ptr<IEnumSTATURL> en;
        if (SUCCEEDED(stg->EnumUrls(en.put())) && en) {
            en->SetFilter(nullptr, 0);
            STATURL s{};
            s.cbSize = sizeof(s);
            ULONG got = 0;
            // Entries are fetched one at a time. The strings each returns are freed at once, and
            // the record is cleared for the next.
            while (en->Next(1, &s, &got) == S_OK && got == 1) {
                ++n;
                ::CoTaskMemFree(s.pwcsUrl);
                ::CoTaskMemFree(s.pwcsTitle);
                s = STATURL{};
                s.cbSize = sizeof(s);
            }
        }
    }
    // Entries count as scanned even when no item is added.
    EntriesScanned += n;
    // Five entries give one item whose location reads "5" followed by the rest of the pattern;
    // fewer than two give none.
    if (n < 2) return;
    TTreeData_IC& node = add_node(IC_BROWSER_IE, IC_KIND_URLHISTORY);
    node.Name = nameText;
    node.Location = replace_all(locationPattern, L"%1", std::to_wstring(n));
}

// Clears the whole URL history store, not single URLs, once for each chosen URL history item, and
// marks the item deleted. Returns whether any such item was handled.
bool TInternetCleaner::ClearUrlHistory(int mode) {
    bool handled = false;
    for (auto& n : Items) {
        if (!n.Checked || n.Deleted || n.Kind != IC_KIND_URLHISTORY || (mode == 1 && !n.Visible)) continue;
        zq::ComScope com;
        zq::com_ptr<IUrlHistoryStg2> stg;
        if (SUCCEEDED(::CoCreateInstance(kClsidUrlHistory, nullptr, CLSCTX_INPROC_SERVER, kIidUrlHistoryStg2,
                                         stg.put_void())))
            stg->ClearHistory();
        n.Deleted = true;
        ++EntriesDeleted;
        handled = true;
    }
    return handled;
}

// Lists the TypedURLs values as one IE item of kind other, sized by the characters of all value
// names and strings, and returns the number of values. The key is redirected to the selected
// user's hive when UserHivePrefix is set.
int TInternetCleaner::SearchTypedURLs(const std::wstring& pattern, const std::wstring& patternOne) {
    HKEY root = Places.TypedUrlsRoot;
    std::wstring key = Places.TypedUrlsKey;
    IC_RedirectCurrentUser(root, key, UserHivePrefix);
    std::vector<std::wstring> names;
    Reg_GetValueNames(root, key, names);
    RegistryValuesScanned += static_cast<uint32_t>(names.size());
    if (names.empty()) return 0;
    int64_t size = 0;
    for (auto& n : names) size += static_cast<int64_t>(n.size() + Reg_ReadString(root, key, n).size());
    TTreeData_IC& node = add_node(IC_BROWSER_IE, IC_KIND_OTHER);
    node.Size = static_cast<int32_t>(size);
    node.Name = std::to_wstring(names.size()) + L" URLs";
    // Msg_ForCount chooses between the one-value text and the other by count, and "%1" takes the
    // number.
    node.Location = replace_all(Msg_ForCount(names.size(), pattern, patternOne), L"%1", std::to_wstring(names.size()));
    return static_cast<int>(names.size());
}

// Deletes every value under the key the search read. It counts the values that are gone
// afterwards, whatever the delete call itself returned.
int TInternetCleaner::DeleteTypedURLs() {
    HKEY root = Places.TypedUrlsRoot;
    std::wstring key = Places.TypedUrlsKey;
    IC_RedirectCurrentUser(root, key, UserHivePrefix);
    std::vector<std::wstring> names;
    Reg_GetValueNames(root, key, names);
    int deleted = 0;
    for (auto& n : names) {
        Reg_DeleteValue(root, key, n);
        if (!Reg_ValueExists(root, key, n)) ++deleted;
    }
    RegistryValuesDeleted += static_cast<uint32_t>(deleted);
    return deleted;
}

// ---------------------------------------------------------------- SQLite

const zq::sqlite::Api* TInternetCleaner::sqlite_api() {
    // The library is loaded on first need and kept. A failed load records its error and is tried
    // again on the next call, since sqlite_ stays null.
    if (!sqlite_) {
        std::wstring error;
        sqlite_ = zq::sqlite::Library_Load(Places.ProgramFolder, error);
        if (!sqlite_) Errors.push_back(error);
    }
    return sqlite_;
}

// Records the copy's error. A database refused for a link is also listed once in RefusedDatabases,
// compared without case.
void TInternetCleaner::note_open_failure(const DatabaseCopy& db) {
    Errors.push_back(db.LastError());
    if (!db.RefusedAsLink()) return;
    for (const std::wstring& known : RefusedDatabases)
        if (Text_CompareOrdinalNoCase(known, db.Path()) == 0) return;
    RefusedDatabases.push_back(db.Path());
}

// Lists each cookie row of one browser's database as an item, reading from a copy. The column
// numbers say where host, key, name, value and rowid stand in the rows of sql. Key and rowid are
// kept so that delete_rows can find the same row again.
int TInternetCleaner::read_cookies(uint8_t browser, const std::wstring& path, const std::wstring& root,
                                   const char* table, const char* sql, int hostColumn, int keyColumn, int nameColumn,
                                   int valueColumn, int rowIdColumn, WorkContext& work) {
    // A database refused for a link is not opened; the refusal is listed with the errors.
    if (!File_Exists(path) || IsBrowserRunning(browser) || !IC_PathInside(path, root)) return 0;
    // Without the SQLite library no database is read; the load error is already recorded.
    const auto* api = sqlite_api();
    if (!api) return 0;
    // Read from a copy: to read, SQLite writes beside the database too (a log's index, a
    // journal it rolls back), and the profile is not ours to write by name.
    DatabaseCopy copy(*api, Places.WorkFolder);
    if (!copy.Open(path, root)) {
        note_open_failure(copy);
        return 0;
    }
    Database& db = copy.Db();
    // A database without the table lists nothing. Only a failed lookup, not a missing table, is
    // recorded as an error.
    if (!db.TableExists(table)) {
        if (!db.LastError().empty()) Errors.push_back(copy.LastError());
        return 0;
    }
    auto st = db.Prepare(sql);
    if (!st) {
        Errors.push_back(copy.LastError());
        return 0;
    }
    int found = 0;
    StepResult r;
    while ((r = st.Step()) == StepResult::Row) {
        // A stop ends the reading; the rows already listed stay.
        if (!work.Step()) break;
        ++EntriesScanned;
        // Keys are integers in every browser's schema; a row whose key or rowid is anything
        // else is not one this engine could delete exactly, so it is not offered.
        if (st.TypeOf(keyColumn) != zq::sqlite::ColumnType::Integer ||
            st.TypeOf(rowIdColumn) != zq::sqlite::ColumnType::Integer)
            continue;
        std::wstring host = st.Text(hostColumn);
        // A host stored with a leading dot is shown and tested without it.
        if (!host.empty() && host[0] == L'.') host.erase(0, 1);
        if (IsSafeCookie(host)) continue;
        const std::wstring name = st.Text(nameColumn), value = st.Text(valueColumn);
        TTreeData_IC& n = add_node(browser, IC_KIND_COOKIE);
        // RowKey holds the key column and RowId the rowid. The cookie deletions remove a row only
        // where both still match.
        n.RowKey = st.Int64(keyColumn);
        n.RowId = st.Int64(rowIdColumn);
        n.DatabaseKey = std::to_wstring(n.RowKey);
        // The user tells cookies apart by name and host; the key is only how the row is found.
        n.Name = name.empty() ? host : name;
        n.Location = host;
        n.Size = static_cast<int32_t>(host.size() + name.size() + value.size() + 21);
        // The original database's path, not the copy's, is stored; delete_rows opens the database
        // again through a new copy.
        n.DatabasePath = path;
        n.Root = without_sep(root);
        ++found;
    }
    // A failed step ends the rows. The error is recorded, and the rows read before it stay listed.
    if (r == StepResult::Error) Errors.push_back(copy.LastError());
    return found;
}

// In moz_cookies, id serves as the key. The columns are id 0, host 1, name 2, value 3 and rowid 4.
int TInternetCleaner::ReadFirefoxCookies(const std::wstring& path, const std::wstring& root, WorkContext& work) {
    return read_cookies(IC_BROWSER_FIREFOX, path, root, "moz_cookies",
                        "SELECT id, host, name, value, rowid FROM moz_cookies", 1, 0, 2, 3, 4, work);
}

// Here creation_utc serves as the key. The columns are host_key 0, creation_utc 1, name 2, value 3
// and rowid 4.
int TInternetCleaner::ReadChromeCookies(const std::wstring& path, const std::wstring& root, WorkContext& work) {
    return read_cookies(IC_BROWSER_CHROME, path, root, "cookies",
                        "SELECT host_key, creation_utc, name, value, rowid FROM cookies", 0, 1, 2, 3, 4, work);
}

// Counts the visits in a Firefox places database and lists them as one history item with no file
// path of its own. Deleting that item empties the whole table.
int TInternetCleaner::ReadFirefoxHistoryVisits(const std::wstring& path, const std::wstring& root) {
    if (IsBrowserRunning(IC_BROWSER_FIREFOX) || !File_Exists(path) || !IC_PathInside(path, root)) return 0;
    const auto* api = sqlite_api();
    if (!api) return 0;
    DatabaseCopy copy(*api, Places.WorkFolder);
    if (!copy.Open(path, root)) {
        note_open_failure(copy);
        return 0;
    }
    Database& db = copy.Db();
    if (!db.TableExists("moz_historyvisits")) {
        if (!db.LastError().empty()) Errors.push_back(copy.LastError());
        return 0;
    }
    // The database counts as one scanned entry, however many visits it holds.
    ++EntriesScanned;
    auto st = db.Prepare("SELECT COUNT(*) FROM moz_historyvisits");
    if (!st || st.Step() != StepResult::Row) {
        Errors.push_back(copy.LastError());
        return 0;
    }
    const int64_t rows = st.Int64(0);
    // An empty table adds no item.
    if (rows <= 0) return 0;
    TTreeData_IC& n = add_node(IC_BROWSER_FIREFOX, IC_KIND_HISTORY);
    n.Name = MESSAGE_IC_FILTER_TYP3_BM8;
    n.Location = std::to_wstring(rows) + L" " + MESSAGE_IC_FILTER_TYP3_BM8 + L" (places.sqlite)";
    n.DatabasePath = path;
    n.Root = without_sep(root);
    // Returns 1 for the one item added.
    return 1;
}

// Wraps each statement without a schema check and deletes by each item's RowKey, bound as ?1.
int TInternetCleaner::DeleteRowsByKey(uint8_t browser, int kind, int mode, const std::vector<const char*>& statements,
                                      WorkContext& work) {
    std::vector<RowStatement> all;
    for (const char* sql : statements) all.push_back({sql});
    return delete_rows(browser, kind, mode, all, RowMatch::ByKey, work);
}

namespace {
// Whether the database has the table (and that column of it); empty when the question
// itself fails.
std::optional<bool> has_schema_part(Database& db, const char* table, const char* column) {
    auto st = column ? db.Prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2")
                     : db.Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    const auto wide = [](const char* s) {
        return zq::sqlite::Wide_FromUtf8(s, static_cast<int>(std::char_traits<char>::length(s)));
    };
    // A failed prepare or bind gives no answer, which delete_rows treats as a failed lookup.
    if (!st || !st.BindText(1, wide(table)) || (column && !st.BindText(2, wide(column)))) return std::nullopt;
    switch (st.Step()) {
    case StepResult::Row: return true;
    case StepResult::Done: return false;
    default: return std::nullopt;
    }
}
} // namespace

// Deletes the chosen items' rows of one browser and kind, database by database. Consecutive items
// on one database share an open copy and one transaction. When the path changes, finish commits,
// puts the copy back and only then marks the items deleted. Returns the number of items marked.
int TInternetCleaner::delete_rows(uint8_t browser, int kind, int mode, const std::vector<RowStatement>& statements,
                                  RowMatch match, WorkContext& work) {
    if (IsBrowserRunning(browser)) return 0;
    const auto* api = sqlite_api();
    if (!api) return 0;
    int deleted = 0;
    // The rows are deleted in a copy, which then replaces the database (DatabaseCopy).
    DatabaseCopy copy(*api, Places.WorkFolder);
    Database& db = copy.Db();
    std::vector<zq::sqlite::Statement> prepared;
    std::vector<TTreeData_IC*> pending;   // deleted in the open transaction, marked at its commit
    std::vector<TTreeData_IC*> gone;      // no longer there to delete: leave the list uncounted
    bool broken = false;                   // a statement failed: the transaction is rolled back
    std::wstring refused;                  // the database last found unusable: not tried per row
    // Closes the database in hand. It commits and puts the copy back when no statement failed, and
    // rolls back otherwise, so one failed item leaves the whole database unchanged. Items are
    // marked only after a successful put back.
    auto finish = [&] {
        if (!copy.IsOpen()) return;
        prepared.clear();
        bool done = false;
        if (!broken && db.InTransaction() && db.Commit()) {
            // Committed in the copy; gone from the database once the copy has replaced it.
            done = pending.empty() || copy.PutBack();
            if (!done) Errors.push_back(copy.LastError());
        } else {
            if (!db.LastError().empty()) Errors.push_back(copy.LastError());
            db.Rollback();
        }
        if (done) {
            for (auto* n : pending) {
                n->Deleted = true;
                ++EntriesDeleted;
                BytesDeleted += static_cast<uint32_t>(n->Size);
                ++deleted;
            }
            // Items whose rows were already gone leave the list without being counted as deleted.
            for (auto* n : gone) n->Deleted = true;
        }
        pending.clear();
        gone.clear();
        // broken is reset so the next database starts clean.
        broken = false;
        copy.Close();
    };
    // The list's size is the progress total used outside Delete, since the chosen items are not
    // counted here.
    const size_t total = Items.size();
    uint64_t done = 0;
    for (auto& n : Items) {
        if (!work.Step()) break;
        if (!n.Checked || n.Deleted || n.Browser != browser || n.Kind != kind || (mode == 1 && !n.Visible)) continue;
        // Only items read from a database take part. In whole-table mode, an item that also has a
        // file is left to the file pass.
        if (n.DatabasePath.empty() || (match == RowMatch::WholeTable && !n.FilePath.empty())) continue;
        report_deleted(work, done, total, n.DatabasePath);
        // A new database path closes the current one first. An item whose database appears again
        // later in the list opens that database afresh.
        if (!copy.IsOpen() || Text_CompareOrdinalNoCase(copy.Path(), n.DatabasePath) != 0) {
            finish();
            // A database that failed to open is not tried again for each of its following items.
            if (Text_CompareOrdinalNoCase(refused, n.DatabasePath) == 0) continue;
            // The database must still be the one found below the browser's profile, and
            // still be free of links (the copy refuses it otherwise).
            if (File_IsLocked(n.DatabasePath) || !IC_PathInside(n.DatabasePath, n.Root)) continue;
            if (!copy.Open(n.DatabasePath, n.Root)) {
                note_open_failure(copy);
                refused = n.DatabasePath;
                continue;
            }
            // The rows that the schema ties to a deleted row (ON DELETE CASCADE) go with it,
            // as in the browser; SQLite leaves that off unless asked, and only outside a
            // transaction.
            if (!db.Execute("PRAGMA foreign_keys = ON") || !db.Begin()) {
                Errors.push_back(copy.LastError());
                copy.Close();
                continue;
            }
            // Statements whose table or column is absent are skipped, so one list serves schemas
            // with and without those parts. A lookup that fails marks the database broken.
            for (const RowStatement& statement : statements) {
                if (statement.Table) {
                    const std::optional<bool> present = has_schema_part(db, statement.Table, statement.Column);
                    if (!present) {
                        broken = true;
                        Errors.push_back(copy.LastError());
                        break;
                    }
                    if (!*present) continue;
                }
                prepared.push_back(db.Prepare(statement.Sql));
                if (!prepared.back()) {
                    broken = true;
                    Errors.push_back(copy.LastError());
                }
            }
        }
        // After a failure, the remaining items of this database are passed over until another
        // database comes up, and finish then rolls back.
        if (broken) continue;
        int changed = 0;
        for (auto& st : prepared) {
            st.Reset();
            bool bound = true;
            // By key binds RowKey as ?1. One row by id binds the rowid as ?1 and RowKey as ?2.
            // Whole-table statements bind nothing.
            if (match == RowMatch::ByKey) bound = st.BindInt64(1, n.RowKey);
            else if (match == RowMatch::OneRowById) bound = st.BindInt64(1, n.RowId) && st.BindInt64(2, n.RowKey);
            if (!bound || st.Step() != StepResult::Done) {
                broken = true;
                break;
            }
            // Changes adds up the rows each statement touched for this item.
            changed += db.Changes();
        }
        if (broken) continue;
        // In whole-table and by-key mode, any outcome is pending. In one-row mode, exactly one row
        // must go: 1 is pending, 0 is gone, and 2 or more breaks the database.
        if (match != RowMatch::OneRowById || changed == 1) {
            pending.push_back(&n);
        } else if (changed == 0) {
            // Deleted by someone else since the search, or no longer the row that was listed.
            gone.push_back(&n);
        } else {
            // A rowid that names more than one row (a table whose own column is called so):
            // nothing of this database is changed.
            broken = true;
            Errors.push_back(copy.Path() + L": " + std::to_wstring(changed) + L" rows matched one listed row");
        }
    }
    finish();
    return deleted;
}

// Deletes each chosen Firefox cookie by its rowid and id together.
int TInternetCleaner::DeleteFirefoxCookies(int mode, WorkContext& work) {
    return delete_rows(IC_BROWSER_FIREFOX, IC_KIND_COOKIE, mode,
                       {{"DELETE FROM moz_cookies WHERE rowid = ?1 AND id = ?2"}}, RowMatch::OneRowById, work);
}

// Deletes each chosen Chrome cookie by its rowid and creation_utc together.
int TInternetCleaner::DeleteChromeCookies(int mode, WorkContext& work) {
    return delete_rows(IC_BROWSER_CHROME, IC_KIND_COOKIE, mode,
                       {{"DELETE FROM cookies WHERE rowid = ?1 AND creation_utc = ?2"}}, RowMatch::OneRowById, work);
}

// The statements run in this order for each chosen visits item: the visits first, then the places
// nothing holds, then the reset of the remaining places, and only then the rows of other tables
// that no remaining place or origin names. Each statement after the first runs only if its table
// or column exists.
int TInternetCleaner::DeleteFirefoxHistoryVisits(WorkContext& work, int mode) {
    // The address bar offers every place, visited or not: a place no bookmark or keyword
    // holds (foreign_count) is history as much as its visits. Firefox's own triggers, which
    // live on its connection only, would keep the rest in step; their work is done here:
    // the visit figures of the places that stay, and the rows of other tables that name a
    // removed place or belong to no place any more (an id is given again to a later page,
    // which would inherit them).
    return delete_rows(
        IC_BROWSER_FIREFOX, IC_KIND_HISTORY, mode,
        {{"DELETE FROM moz_historyvisits"},
         // The count is kept by Firefox alone; a bookmark or keyword some other program
         // added without it still holds its place.
         {"DELETE FROM moz_places WHERE foreign_count = 0 "
          "AND id NOT IN (SELECT fk FROM moz_bookmarks WHERE fk IS NOT NULL) "
          "AND id NOT IN (SELECT place_id FROM moz_keywords WHERE place_id IS NOT NULL)",
          "moz_places", "foreign_count"},
         {"UPDATE moz_places SET visit_count = 0, last_visit_date = NULL "
          "WHERE visit_count <> 0 OR last_visit_date IS NOT NULL",
          "moz_places", "last_visit_date"},
         {"DELETE FROM moz_inputhistory WHERE place_id NOT IN (SELECT id FROM moz_places)", "moz_inputhistory"},
         {"DELETE FROM moz_annos WHERE place_id NOT IN (SELECT id FROM moz_places)", "moz_annos"},
         {"DELETE FROM moz_origins WHERE id NOT IN (SELECT origin_id FROM moz_places WHERE origin_id IS NOT NULL)",
          "moz_origins"}},
        RowMatch::WholeTable, work);
}

// ---------------------------------------------------------------- files and lists

int TInternetCleaner::DeleteCheckedItems(int mode, WorkContext& work) {
    // Whether Firefox runs is tested once for the pass; Firefox files are left alone while it
    // does.
    const bool firefoxRuns = IsBrowserRunning(IC_BROWSER_FIREFOX);
    int deleted = 0;
    const size_t total = Items.size();
    uint64_t done = 0;
    // A cache holds thousands of files in few folders: each folder is walked once.
    FilesBelowRun run;
    for (auto& n : Items) {
        if (!work.Step()) break;
        if (!n.Checked || (mode == 1 && !n.Visible)) continue;
        // Items without a file, already deleted, or of a running Firefox are not deleted as files
        // here. Among them only IE's item of kind other, the TypedURLs summary, is handled, by
        // deleting the registry values.
        if (n.FilePath.empty() || n.Deleted || (n.Browser == IC_BROWSER_FIREFOX && firefoxRuns)) {
            if (n.Browser == IC_BROWSER_IE && n.Kind == IC_KIND_OTHER && !n.Deleted && DeleteTypedURLs() > 0) {
                BytesDeleted += static_cast<uint32_t>(n.Size);
                n.Deleted = true;
                ++deleted;
            }
            continue;
        }
        // A file gone since the search counts as deleted.
        if (!File_Exists(n.FilePath)) {
            n.Deleted = true;
            ++deleted;
            continue;
        }
        // A file in use is left checked and so counts as failed.
        if (File_IsLockedRaw(n.FilePath)) continue;
        // A database may have appeared beside a journal since the search.
        if (zq::sqlite::SideFile_HasDatabase(n.FilePath)) continue;
        // Opened without following a link; its final path must lie below the profile the
        // search found it in, or nothing happens.
        if (!n.Root.empty() && run.Delete(n.FilePath, n.Root)) {
            ++FilesDeleted;
            BytesDeleted += static_cast<uint32_t>(n.Size);
            n.Deleted = true;
            ++deleted;
            // Progress moves only for files actually deleted.
            report_deleted(work, done, total, n.FilePath);
        }
    }
    return deleted;
}

// Drops every deleted item from the list and keeps the others in order.
void TInternetCleaner::RemoveDeletedNodes() {
    Items.erase(std::remove_if(Items.begin(), Items.end(), [](const TTreeData_IC& n) { return n.Deleted; }), Items.end());
}

// Unchecks the checked IE, Firefox and Chrome cookie items whose host is kept; mode 1 takes
// visible items only. The host is the location after its first '@', without a trailing backslash.
void TInternetCleaner::UncheckSafeCookies(int mode) {
    for (auto& n : Items) {
        if (!n.Checked || n.Kind != IC_KIND_COOKIE || (mode == 1 && !n.Visible)) continue;
        if (n.Browser != IC_BROWSER_IE && n.Browser != IC_BROWSER_FIREFOX && n.Browser != IC_BROWSER_CHROME) continue;
        std::wstring host = n.Location;
        const size_t at = host.find(L'@');
        if (at != std::wstring::npos) host.erase(0, at + 1);
        if (!host.empty() && host.back() == L'\\') host.pop_back();
        if (IsSafeCookie(host)) n.Checked = false;
    }
}

// Returns how many items belong to the browser and sets checked to how many of those are checked.
uint32_t TInternetCleaner::CountByBrowser(int browser, uint32_t& checked) const {
    uint32_t count = 0;
    checked = 0;
    for (auto& n : Items)
        if (n.Browser == browser) {
            ++count;
            if (n.Checked) ++checked;
        }
    return count;
}

// IC_BROWSER_ANY counts the kind across all browsers.
uint32_t TInternetCleaner::CountByBrowserAndKind(int browser, int kind) const {
    return static_cast<uint32_t>(std::count_if(Items.begin(), Items.end(), [&](const TTreeData_IC& n) {
        return n.Kind == kind && (browser == IC_BROWSER_ANY || n.Browser == browser);
    }));
}

// ---------------------------------------------------------------- report

std::wstring IC_ReportText(const std::deque<TTreeData_IC>& items, const std::wstring& created) {
    // Writes a header with the time text and the item count, then one line per item with its name
    // and location.
    std::wstring text = L"Report created: " + created + L"\r\nItems found: " + std::to_wstring(items.size()) + L"\r\n\r\n";
    size_t i = 0;
    for (auto& n : items) {
        std::wstring num = std::to_wstring(++i);
        // Numbers are padded to four digits: item 7 is "#0007", while item 12345 stays "#12345".
        if (num.size() < 4) num.insert(0, 4 - num.size(), L'0');
        text += L"#" + num + L" " + n.Name + L" " + n.Location + L"\r\n";
    }
    return text;
}

bool IC_WriteReport(const std::wstring& file, const std::deque<TTreeData_IC>& items, const std::wstring& created) {
    // An empty list writes no file and returns false.
    if (items.empty()) return false;
    // UTF-8 with a byte-order mark: URLs and host names are not limited to one code page.
    const std::string bytes = "\xEF\xBB\xBF" + zq::sqlite::Utf8_FromWide(IC_ReportText(items, created));
    return File_WriteReplacing(file, bytes.data(), bytes.size());
}
