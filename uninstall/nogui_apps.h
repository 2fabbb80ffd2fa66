// Store apps: the packaged Windows apps registered for the console user, read from the
// AppModel repository keys and each package's AppxManifest.xml, with folder sizes (cached),
// the apps that must stay, ratings, and the removal of one package through PowerShell.
// No window: the apps page, the start page's counter and the uninstall run show and drive it.
#pragma once

#include "datetime.h"
#include "global.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class WorkContext;

// One app of the list. Zero-filled before the search fills it.
struct TTreeData_Apps {
    std::wstring ID;              // the package full name
    std::wstring DisplayName;     // resolved when it was an indirect string
    std::wstring RelevantFolder;  // the package root folder
    std::wstring Community_InternalID;
    float Community_Rating = 0;
    uint32_t Community_Votes = 0;
    std::wstring FileCompany;   // the manifest's publisher display name
    std::wstring FileVersion;   // the manifest's identity version
    std::wstring FileDesc;      // description of a Microsoft Edge extension
    TDateTime InstallDate = 0;  // whole days; 0 when the manifest's date cannot be read
    uint32_t SizeKB = 0;
    bool isUnsafeToRemove = false;
    COLORREF Logo_BackGroundColor = 0;
    std::wstring Logo_FileName;  // full path of the 44x44 logo, or empty
    bool Checked = false;        // the row's check box
};

// The AppModel keys below HKEY_CURRENT_USER (read through the console-user redirect).
inline constexpr wchar_t APPS_SYSTEMAPPDATA_KEY[] =
    L"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\SystemAppData";
inline constexpr wchar_t APPS_REPOSITORY_PACKAGES_KEY[] =
    L"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\Repository\\Packages";
// Program folder + this: "name=rating;votes" per line.
inline constexpr wchar_t RATING_FILE_APPS[] = L"data\\ratings_Apps.dat";
// The tile colour of an app whose manifest names none usable.
inline constexpr COLORREF APPS_DEFAULT_TILE_COLOR = RGB(0, 120, 215);

// ---------------------------------------------------------------- the rules, as free functions

// The rating key: the full name up to its first "_", without ";" and "=".
std::wstring Apps_CommunityInternalID(const std::wstring& id);
// The root folder names an app that must not be removed (the store and its helpers).
bool Apps_IsUnsafeFolder(const std::wstring& relevantFolder);
// "#RRGGBB" as a colour; anything else (a colour name, a bad digit) the default.
COLORREF Apps_TileColor(const std::wstring& backgroundColor);
// Whether the text can go into a PowerShell script as a package name: letters, digits and
// ". - _ ~" only, 1 to 255 characters. Anything else could break out of the quoted literal.
bool Apps_IsValidPackageName(const std::wstring& name);
// The part of a full name before the first "_" (empty without one).
std::wstring Apps_PackageFamilyPart(const std::wstring& fullName);
// The lines of the removal script (without line ends); empty when the name is refused.
std::vector<std::wstring> Apps_RemovalScriptLines(const std::wstring& fullName, bool allUsers, bool deleteProvisioned,
                                                  bool showShell);
// The batch file that runs a script without profile and with the policy bypassed.
std::vector<std::wstring> Apps_BatchLines(const std::wstring& ps1File, bool showShell);
// The reinstall of every default app for all users.
std::vector<std::wstring> Apps_ReinstallScriptLines(bool showShell);
// Lines written as ANSI text with CR LF ends, replacing the file; false when not written.
bool Apps_WriteScriptFile(const std::wstring& path, const std::vector<std::wstring>& lines);
// Column 0 the upper-cased display names, 1 the install dates, 2 the sizes, 3 the ratings;
// other columns 0.
int Compare_Apps(const TTreeData_Apps& a, const TTreeData_Apps& b, int column);

// One removal at a time may use the fixed script names of a program folder: the holder of
// this lock (a file opened without sharing, removed when closed).
class TAppsScriptLock {
public:
    explicit TAppsScriptLock(const std::wstring& programFolder, const wchar_t* name);
    bool Held() const { return file_ != INVALID_HANDLE_VALUE; }
    ~TAppsScriptLock();
    TAppsScriptLock(const TAppsScriptLock&) = delete;
    TAppsScriptLock& operator=(const TAppsScriptLock&) = delete;

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Counts files and bytes below a folder (given with a trailing "\"): entries of every
// attribute, subfolders not beginning with "." recursively, never into a reparse point
// (a junction could lead anywhere, or back to the start); listing errors are skipped.
void Apps_CountFolder(const std::wstring& folder, uint64_t& files, uint64_t& bytes, WorkContext& work);

class TApps {
public:
    // Where the engine reads and writes; the product's own by default.
    struct Places {
        HKEY UserRoot = HKEY_CURRENT_USER;           // redirected to the console user's hive
        bool RedirectCurrentUser = true;
        std::wstring SystemAppDataKey = APPS_SYSTEMAPPDATA_KEY;
        std::wstring RepositoryKey = APPS_REPOSITORY_PACKAGES_KEY;
        HKEY CacheRoot = HKEY_LOCAL_MACHINE;
        std::wstring CacheKey = std::wstring(PRODUCT_KEY) + L"\\Cache\\Apps";
        std::wstring ProgramFolder;  // the scripts and "data\ratings_Apps.dat"
        std::wstring WindowsFolder;
        // How the batch file runs: elevated, waited for without limit; the shown state.
        std::function<void(const std::wstring& batchFile, int showState)> RunBatch;
        // The wait between the manifest checks of a removal.
        DWORD ManifestCheckDelayMs = 200;
    };

    TApps();
    virtual ~TApps() = default;

    Places Places;
    bool FLAG_SHOW_SHELL = false;
    bool FLAG_UNINSTALL_ALLUSERS = false;
    bool FLAG_DELETE_PROVISIONED = false;
    bool FLAG_DONT_CALCULATE_SIZE = false;
    bool FLAG_ONLY_APPCOUNT = false;

    // The list: records stay at their addresses until the next Clear.
    std::vector<std::unique_ptr<TTreeData_Apps>> Items;
    void Clear() { Items.clear(); }

    // Adds one record per accepted package (the list is not cleared first), then joins the
    // ratings.
    void Search(bool List_SystemApps, bool List_UserApps, bool List_EdgeExtensions, WorkContext& work);
    // Removes one package; adds to files and bytes when its manifest is gone afterwards.
    // The two registry counters are never changed. What it is doing goes to the work's
    // progress as the item.
    bool UninstallThis(const std::wstring& FullPackageName, const std::wstring& PackageFolder, uint64_t& FilesDeleted,
                       uint64_t& BytesDeleted, uint64_t& RegKeysDeleted, uint64_t& RegValuesDeleted,
                       WorkContext& work);
    // Registers every installed app again for all users (Windows' default apps come back):
    // writes the reinstall scripts, runs them and deletes them whatever happens. False when
    // another run holds the scripts or they could not be written.
    bool ReinstallDefaultApps(bool showShell);
    static bool Helper_return_isUnsafeToUninstallThis(const TTreeData_Apps* Data) {
        return Data && Apps_IsUnsafeFolder(Data->RelevantFolder);
    }
    void Calc_Community_Stuff();

    // The list's order (header clicks of the page's tree).
    int SortColumn = 0;
    bool SortDescending = false;

private:
    std::vector<std::wstring> RegisteredFullNames() const;
    static void Status(WorkContext& work, const std::wstring& text);
    HKEY UserRoot(std::wstring& key) const;
};
