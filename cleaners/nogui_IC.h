// The internet cleaner without its window: finds the traces web browsers leave (cache,
// cookies, history, download history, form data, sessions, icons) in the folders of the
// current user and, where asked, of the other users, and deletes the ones the user keeps
// checked. Internet Explorer's traces come from the WinINet URL cache, the TypedURLs values
// and the URL history store as well; Firefox's and Chrome's cookies and Firefox's visits
// are rows of their SQLite databases, deleted inside one transaction per database.
// The page shows the records in its tree; the records hold their check marks themselves.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "nogui_CleanerEngine.h"

class WorkContext;

namespace zq {
template <class T>
struct TSetting;
}
namespace zq::sqlite {
class DatabaseCopy;
struct Api;
}

// Browser numbers.
enum : uint8_t {
    IC_BROWSER_IE = 0,
    IC_BROWSER_OPERA = 1,
    IC_BROWSER_FIREFOX = 2,
    IC_BROWSER_CHROME = 3,
    IC_BROWSER_SAFARI = 4,
    IC_BROWSER_EDGE = 5,
    IC_BROWSER_ANY = 6,
};
// Kind numbers.
enum : int32_t {
    IC_KIND_CACHE = 1,
    IC_KIND_COOKIE = 2,
    IC_KIND_HISTORY = 3,
    IC_KIND_OTHER = 4,
    IC_KIND_URLHISTORY = 5,
};

// One found trace.
struct TTreeData_IC {
    uint8_t Browser = 0;
    int32_t Kind = 0;
    int32_t Size = 0;               // bytes: file size (low 32 bits), entry size or an estimate
    bool Deleted = false;
    int32_t IconIndex = -1;         // the page's extension icon; -1 for none
    std::wstring Name;
    std::wstring Location;
    std::wstring FilePath;          // the file to delete; empty for items that are not files
    std::wstring CacheUrl;          // source URL of a WinINet entry
    std::wstring DatabasePath;      // the SQLite database of a row
    std::wstring DatabaseKey;       // the row's key as text (Firefox cookie id, Chrome creation_utc); not shown
    int64_t RowKey = 0;             // the same key as an integer
    // The row's own identity: neither browser's schema makes the key above unique (Chrome's
    // creation times repeat), so a cookie is deleted by its rowid, with its key as a check.
    int64_t RowId = 0;
    // The browser profile folder the item was found in: the deletion never acts outside it.
    std::wstring Root;
    bool Checked = true;
    bool Visible = true;
};

// The places the engine reads and writes; the product's own by default.
struct TInternetCleanerPlaces {
    std::wstring AppDataFolder;         // roaming application data, with a final "\"
    std::wstring LocalAppDataFolder;    // local application data, with a final "\"
    std::wstring InternetCacheFolder;   // the shell's Internet-cache folder, with a final "\"
    std::wstring ProgramFolder;         // where sqlite3.dll is loaded from
    // Where the browsers' databases are copied to be read and cleaned: a folder only
    // administrators may write (SQLite never works in a profile itself).
    std::wstring WorkFolder;
    std::wstring SafeCookiesFile;       // the hosts whose cookies are kept, one a line
    HKEY TypedUrlsRoot = HKEY_CURRENT_USER;
    std::wstring TypedUrlsKey = L"Software\\Microsoft\\Internet Explorer\\TypedURLs";

    static TInternetCleanerPlaces Default(const std::wstring& programFolder);
};

// Shell folders with a final "\"; empty on failure.
std::wstring IC_SpecialFolder(int csidl);
std::wstring IC_AppDataFolder();
std::wstring IC_LocalAppDataFolder();
// The user-hive redirection: HKEY_CURRENT_USER becomes HKEY_USERS\<prefix> when the
// program works for the console user (prefix not empty).
void IC_RedirectCurrentUser(HKEY& root, std::wstring& key, const std::wstring& userHivePrefix);
// The local folder without its last character plus "Low\"; empty for 8 characters or fewer.
std::wstring IC_LocalLowFolder(const std::wstring& localAppData);
// The disk-cache folder a Firefox prefs.js names (user_pref("browser.cache.disk.parent_directory", ...));
// empty when there is none or it has two characters or fewer.
std::wstring IC_FirefoxCacheFolderFromPrefs(const std::wstring& prefsText);
// True when the path lies inside the folder (as text, both made full, case ignored).
bool IC_PathInside(const std::wstring& path, const std::wstring& folder);

// What one step of a search looks for, and the option box that asks for it.
enum class TIC_Trace : uint8_t { Cache, Cookies, History, TypedURLs, DownloadHistory, FormData, Session, Icons, Other };
struct TIC_SearchStep {
    const zq::TSetting<bool>* Box;
    uint8_t Browser;
    TIC_Trace Trace;
};

// A browser's name as the page's filter and the search's progress show it.
std::wstring IC_BrowserText(uint8_t browser);

class TInternetCleaner : public TCleanerEngine {
public:
    explicit TInternetCleaner(TInternetCleanerPlaces places);
    ~TInternetCleaner() override;
    TInternetCleaner(const TInternetCleaner&) = delete;
    TInternetCleaner& operator=(const TInternetCleaner&) = delete;

    TInternetCleanerPlaces Places;
    std::wstring UserHivePrefix;    // the console user's SID when the program works for it

    // Found traces in search order; they stay put until Clear or RemoveDeletedNodes.
    std::deque<TTreeData_IC> Items;

    // Folders of the user currently switched to, with a final "\".
    std::wstring AppDataFolder, LocalAppDataFolder, LocalLowFolder;
    std::wstring OperaProfileLocal, OperaProfileRoaming;    // without a final "\"; empty when absent
    std::vector<std::wstring> FirefoxProfiles;
    std::wstring CurrentUserFolderName;
    std::wstring ProfilesParent;                            // the folder holding every user profile
    std::vector<std::wstring> OtherUserFolders;
    std::vector<std::wstring> SafeCookies;
    bool MultiUserFirefox = false, MultiUserChrome = false, MultiUserOpera = false, MultiUserEdge = false;
    // The option boxes of the search plan the user checked, and whether the safe cookies'
    // hosts are kept: what a search and a deletion do.
    std::vector<const zq::TSetting<bool>*> Wanted;
    bool KeepCookies = false;

    // Whether a program of that file name runs; by default any running process of the system.
    std::function<bool(const std::wstring& exeName)> ProcessRunning;

    uint32_t FilesFound = 0, FoldersScanned = 0, RegistryValuesScanned = 0, EntriesScanned = 0;
    uint32_t FilesDeleted = 0, RegistryValuesDeleted = 0, EntriesDeleted = 0;
    uint64_t BytesDeleted = 0;
    // Every database failure of the last run, each "<path>: <what>: <message> (<code>)".
    std::vector<std::wstring> Errors;
    // The databases of the last run that were refused as links, each once: the page names them.
    std::vector<std::wstring> RefusedDatabases;

    // Every step a search can take, in the order it takes them: browser by browser.
    static const std::vector<TIC_SearchStep>& SearchPlan();
    bool Wants(const zq::TSetting<bool>& box) const;
    // The steps of the plan the user wants (at least 1); the search reports one step each,
    // "<browser> - <what>" as the item.
    int SearchSteps() const override;
    void Search(WorkContext& work) override;
    // Deletes the checked items the page shows (Visible), through the stores the options
    // name; checked items the filters hide stay as they are.
    void Delete(WorkContext& work) override;
    TCleanerReport Report() const override;

    // Keeps the cookies of the chosen items' hosts from now on: adds the hosts the safe list
    // lacks (and stores it), unchecks the items and every checked cookie of a listed host.
    // False when the list could not be stored.
    bool MakeSafeCookies(const std::vector<TTreeData_IC*>& chosen);
    // The stored hosts, blank lines left out (none when the file is missing).
    std::vector<std::wstring> SafeCookies_Load() const;

    void ResetCounters();
    void Clear();
    // Re-reads the user folders from Places (after the places changed).
    void ReadUserFolders(WorkContext& work);
    // Switches the five folders to the other user's profile (built from the profiles
    // folder, the user's folder name and the current user's relative parts); empty returns
    // to the current user.
    void SwitchUser(const std::wstring& userFolderName, WorkContext& work);

    bool IsBrowserRunning(int browser) const;
    bool IsSafeCookie(const std::wstring& s) const;

    // Searches; each returns the number of items found.
    int SearchCache(int browser, WorkContext& work);
    int SearchCookies(int browser, WorkContext& work);
    int SearchHistory(int browser, WorkContext& work);
    // `patternOne` words a single URL; without it the plural stands for one too.
    int SearchTypedURLs(const std::wstring& pattern, const std::wstring& patternOne = {});
    void SearchUrlHistory(const std::wstring& nameText, const std::wstring& locationPattern);
    int SearchFirefoxDownloads(WorkContext& work);
    int SearchFirefoxFormData(WorkContext& work);
    int SearchFirefoxSessions(WorkContext& work);
    int SearchOperaIcons(WorkContext& work);
    int SearchOperaDownloads(WorkContext& work);
    int SearchChromeFlashData(WorkContext& work);
    int SearchChromeSessions(WorkContext& work);
    int SearchSafariFormData(WorkContext& work);
    int SearchEdgeOther(WorkContext& work);

    // SQLite readers (for the browser's profile folder `root`).
    int ReadFirefoxCookies(const std::wstring& path, const std::wstring& root, WorkContext& work);
    int ReadChromeCookies(const std::wstring& path, const std::wstring& root, WorkContext& work);
    int ReadFirefoxHistoryVisits(const std::wstring& path, const std::wstring& root);

    // Deletions; mode 0 every checked item, 1 only the checked visible ones.
    int DeleteContentEntries(WorkContext& work, int mode = 0);
    int DeleteCookieEntries(WorkContext& work, int mode = 0);
    int DeleteVisitedEntries(WorkContext& work, int mode = 0);
    bool ClearUrlHistory(int mode = 0);
    int DeleteFirefoxCookies(int mode, WorkContext& work);
    int DeleteChromeCookies(int mode, WorkContext& work);
    // Empties the visits of each checked history item's places.sqlite and, in the same
    // transaction, removes the places no bookmark or keyword holds (with what belongs to
    // them alone); bookmarked places stay, without visit count or last visit date.
    int DeleteFirefoxHistoryVisits(WorkContext& work, int mode = 0);
    int DeleteTypedURLs();
    // The checked rows of that browser and kind, by their integer keys: every statement
    // (fixed SQL with RowKey as parameter 1) runs for each row, inside one transaction per
    // database; a row counts as deleted once its transaction is committed.
    int DeleteRowsByKey(uint8_t browser, int kind, int mode, const std::vector<const char*>& statements,
                        WorkContext& work);
    int DeleteCheckedItems(int mode, WorkContext& work);
    void RemoveDeletedNodes();
    void UncheckSafeCookies(int mode);

    uint32_t CountByBrowser(int browser, uint32_t& checked) const;
    uint32_t CountByBrowserAndKind(int browser, int kind) const;

private:
    struct Saved {
        std::wstring AppData, LocalAppData, LocalLow, OperaLocal, OperaRoaming;
    } saved_;
    // The one count of a deletion run: each store's deletion adds to it (Total 0: the store
    // reports on its own).
    struct RunProgress {
        uint64_t Done = 0, Total = 0;
    } deleting_;
    uint64_t failed_ = 0;   // checked shown items the last deletion left
    uint64_t gone_ = 0;     // items the last deletion took out of the list
    void report_deleted(WorkContext& work, uint64_t& done, uint64_t total, const std::wstring& item);
    void search_step(const TIC_SearchStep& step, WorkContext& work);
    const zq::sqlite::Api* sqlite_ = nullptr;

    // How a deletion statement names its row.
    enum class RowMatch {
        WholeTable,     // no parameter: the item stands for the whole table
        ByKey,          // RowKey as parameter 1
        OneRowById,     // RowId as parameter 1 and RowKey as 2: exactly one row or none
    };
    // One statement of a deletion. With a table (and a column of it) named, the statement
    // serves a part of the schema that older browser versions lack: it runs only where that
    // part exists.
    struct RowStatement {
        const char* Sql;
        const char* Table = nullptr;
        const char* Column = nullptr;
    };

    TTreeData_IC& add_node(uint8_t browser, int32_t kind);
    bool add_file_node(const std::wstring& path, int kind, uint8_t browser, const std::wstring& root);
    bool add_file_if_free(const std::wstring& path, int kind, uint8_t browser, const std::wstring& root);
    int list(const std::wstring& folder, const std::wstring& mask, int kind, uint8_t browser,
             const std::wstring& root, bool free, bool countFolder, WorkContext& work,
             const std::function<bool(const std::wstring&)>& accept = {});
    int flat(const std::wstring& folder, const std::wstring& mask, int kind, uint8_t browser,
             const std::wstring& root);
    int walk(const std::wstring& folder, const std::wstring& mask, int kind, uint8_t browser,
             const std::wstring& root, WorkContext& work);
    int free_files(const std::wstring& base, const std::vector<std::wstring>& names, int kind, uint8_t browser,
                   const std::wstring& root);
    // Runs the search for the current user and, when asked, for every other user.
    int for_users(bool multiUser, WorkContext& work, const std::function<int()>& search);
    const zq::sqlite::Api* sqlite_api();
    void note_open_failure(const zq::sqlite::DatabaseCopy& db);
    int read_cookies(uint8_t browser, const std::wstring& path, const std::wstring& root, const char* table,
                     const char* sql, int hostColumn, int keyColumn, int nameColumn, int valueColumn, int rowIdColumn,
                     WorkContext& work);
    int delete_rows(uint8_t browser, int kind, int mode, const std::vector<RowStatement>& statements, RowMatch match,
                    WorkContext& work);
    int wininet_search(const wchar_t* pattern, DWORD filter, int kind, WorkContext& work);
    int wininet_delete(const wchar_t* pattern, DWORD filter, int mode, WorkContext& work);

    int firefox_cache(WorkContext& work);
    int firefox_history(WorkContext& work);
    int chrome_cache(WorkContext& work);
    int chrome_history(WorkContext& work);
    int opera_cache(WorkContext& work);
    int opera_history(WorkContext& work);
    int edge_search(int kind, WorkContext& work);
    int ie_search(int kind, WorkContext& work);
};

// The report: "Report created: " with the time, "Items found: " with the count, an empty
// line and "#0001 <Name> <Location>" per item. Written as UTF-8 with a byte-order mark.
std::wstring IC_ReportText(const std::deque<TTreeData_IC>& items, const std::wstring& created);
bool IC_WriteReport(const std::wstring& file, const std::deque<TTreeData_IC>& items, const std::wstring& created);
