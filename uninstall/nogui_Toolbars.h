// The browser add-on inventory: Internet Explorer toolbars, helper objects and ActiveX
// controls from the registry, Chrome extensions from the profile's Extensions folder,
// Firefox add-ons from each profile's extensions.json, the machine's Chrome and Firefox
// registrations, and Edge extensions through the store-app engine; their ratings, and the
// removal of one add-on. No window: the add-ons page shows the records through
// view_Toolbars, the start page counts them, and the uninstall run removes them one by one.
#pragma once

#include "Backup_Registry.h"

#include "nogui_UninstallManager_LogRemoval.h"
#include "vurn_REG.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TApps;
class WorkContext;

// The browser numbers are the ratings' and votes' browser numbers too.
enum class TBrowser : uint8_t { browser_ie = 0, browser_opera = 1, browser_FireFox = 2, browser_Chrome = 3, browser_Edge = 4 };
enum class TToolbarTyp : uint8_t { typ_ActiveX = 0, typ_BHO = 1, typ_Toolbar = 2, typ_Chrome = 3, typ_FireFox = 4, typ_Edge = 5 };

struct TTreeData_ToolBar {
    std::wstring DisplayName;
    // Internet Explorer: the class id; Chrome and Firefox: the extension id.
    std::wstring CLSID;
    std::wstring RelevantFolder;      // Chrome and Firefox: the add-on's folder, else empty
    std::wstring FireFox_ConfigFile;  // the profile's extensions.json that lists the add-on
    std::wstring Community_InternalID;
    float Community_Rating = 0;
    uint32_t Community_Votes = 0;
    bool Deactivated = false;
    TBrowser Browser = TBrowser::browser_ie;
    TToolbarTyp TypeInfo = TToolbarTyp::typ_ActiveX;
    std::wstring FullPath;            // Internet Explorer: the server DLL; Firefox: a packed add-on
    std::wstring FileDesc;
    std::wstring FileCompany;
    std::wstring FileVersion;
    bool is_32Bit = false;            // Internet Explorer: found in the 32-bit registry view
    bool Untouchable = false;
    HKEY RootKey = nullptr;           // Internet Explorer and machine-wide registrations: the root of Key
    std::wstring Key;
    std::wstring Value;               // toolbars, Firefox registration values: the value that registers it
    // Chrome and Firefox: a registration of the whole machine (the browser's Extensions key of
    // HKEY_LOCAL_MACHINE) rather than an add-on of this user's profile. It is listed and
    // removed on its own, never as part of removing a profile's add-on with the same id.
    bool MachineWide = false;
    // The page's check mark and selection, kept with the record.
    bool Checked = false;
    bool Selected = false;
};

// The column order of the add-ons tree and of the comparison.
enum TToolBarColumn { colToolBarName = 0, colToolBarCompany = 1, colToolBarRating = 2 };

// Column 0: upper-cased display names; 1: upper-cased companies; 2: ratings; other columns 0.
int Compare_ToolBars(const TTreeData_ToolBar& a, const TTreeData_ToolBar& b, int column);

// The registry path a backup names for a key seen in the 32-bit view on 64-bit Windows:
// the first "SOFTWARE\" (any case) becomes "SOFTWARE\Wow6432Node\". Unchanged otherwise.
std::wstring ToolBars_BackupKeyPath(const std::wstring& key, bool is32Bit, bool is64BitWindows);
// Chrome: the folder is exactly <extensions folder>\<id>\ (one level below, the id not
// "." or ".." and without separators), compared without regard to case.
bool ToolBars_IsChromeExtensionFolder(const std::wstring& folder, const std::wstring& extensionsFolder,
                                      const std::wstring& id);
// Firefox: the normalised path lies inside the profile's "extensions" folder (never the
// folder itself).
bool ToolBars_IsInsideProfileExtensions(const std::wstring& path, const std::wstring& configFile);
// The badly-rated rule of the lists: a rating of at most 2.49 from more than 2 votes.
bool ToolBars_IsBadlyRated(const TTreeData_ToolBar& d);

class TToolBars {
public:
    // Where the inventory reads and what it changes; the product's own unless a test
    // points it elsewhere. Machine keys below MachineSoftware are read in the view each
    // search names; user keys below UserSoftware of UserRoot (HKEY_CURRENT_USER becomes
    // the console user's hive).
    struct Places {
        HKEY MachineRoot = HKEY_LOCAL_MACHINE;
        std::wstring MachineSoftware = L"SOFTWARE";
        HKEY UserRoot = HKEY_CURRENT_USER;
        std::wstring UserSoftware = L"Software";
        // Where "CLSID\<class id>" is looked up.
        HKEY ClassesRoot = HKEY_CLASSES_ROOT;
        std::wstring ClassesKey;  // empty: the root itself
        // With a final "\"; empty: the user running the program's.
        std::wstring LocalAppData;
        std::wstring RoamingAppData;
        std::wstring DataFolder;  // the program folder's "data" (ratings_Plugins.dat)
        bool Is64BitWindows = false;
        // Edge extensions are store packages: points the store-app engine that finds and
        // removes them at its places; unset, it uses the product's own.
        std::function<void(TApps& apps)> EdgeApps;
        static Places Product();
    };

    TToolBars();
    virtual ~TToolBars();
    TToolBars(const TToolBars&) = delete;
    TToolBars& operator=(const TToolBars&) = delete;

    Places Where;
    // The records of the last searches, at addresses that stay put while they are shown.
    std::vector<std::unique_ptr<TTreeData_ToolBar>> Items;

    bool FLAG_RECYLE_FILES = false;
    bool RESULT_FIREFOX_NEED_RESTART = false;
    // The run's registry backup that removals write what they delete into first (not owned);
    // none: no backup wanted (Internet Explorer items and a profile's Firefox registrations
    // are then deleted without one). A machine-wide registration is never removed without it.
    TRegistryBackupSession* RegistryBackup = nullptr;
    // JSON files larger than this are not read.
    size_t MaxJsonBytes = 32u * 1024u * 1024u;

    void Clear() { Items.clear(); }
    // Internet Explorer (on 64-bit Windows the 32-bit view first), Chrome, Firefox, Edge,
    // then the ratings. Adds to the records; callers clear them first.
    void Search_all(WorkContext& work);
    void Search_IE_Toolbars(bool is_32Bit);
    void Search_IE_BHO(bool is_32Bit);
    void Search_IE_ActiveX(bool is_32Bit);
    // The extensions of the user's profile, then the machine's registrations (their own items).
    void Search_Chrome_Extensions(WorkContext& work);
    // The add-ons of the user's profiles, then the machine's registrations (their own items).
    // The browser's own add-ons (built in, or updated by the browser's maker) are left out:
    // they live outside the profile and cannot be removed.
    void Search_FireFox(WorkContext& work);
    void Search_Edge(WorkContext& work);
    void Calc_Community_Stuff();
    // Removes one add-on; the counters only grow. What it is doing goes to the work's
    // progress as the item.
    bool UninstallThis(const TTreeData_ToolBar& data, TUninstallCounters& counters, WorkContext& work);

    // The Firefox profile folders' names of the last search.
    const std::vector<std::wstring>& FireFoxProfileDirs() const { return fFireFox_ProfileDirs; }
    std::wstring ChromeExtensionsFolder() const;
    std::wstring FireFoxProfilesFolder() const;

private:
    bool IsDuplicate(const std::wstring& title, const std::wstring& file) const;
    TTreeData_ToolBar& AddIeItem(const std::wstring& title, const std::wstring& file, bool is_32Bit);
    std::wstring ClassDisplayName(const std::wstring& clsid, RegView view) const;
    std::wstring ClassServer(const std::wstring& clsid, RegView view) const;
    bool ReadJson(const std::wstring& file, std::string& text) const;
    void Status(const std::wstring& text) const;
    // The work of the removal under way: where its status texts go.
    WorkContext* removing_ = nullptr;

    bool UninstallIE(const TTreeData_ToolBar& data, TUninstallCounters& counters);
    bool UninstallChrome(const TTreeData_ToolBar& data, TUninstallCounters& counters, WorkContext& work);
    bool UninstallFireFox(const TTreeData_ToolBar& data, TUninstallCounters& counters, WorkContext& work);
    void Search_Chrome_Profile(WorkContext& work);
    void Search_FireFox_Profiles(WorkContext& work);
    void Search_MachineRegistrations(TBrowser browser, size_t firstProfileItem);
    bool UninstallMachineWide(const TTreeData_ToolBar& data, TUninstallCounters& counters);
    // The browser's Extensions key below MachineSoftware (Chrome, Firefox); empty otherwise.
    std::wstring MachineExtensionsKey(TBrowser browser) const;
    bool EditChromePreferences(const std::wstring& id);
    bool EditChromeSecurePreferences(const std::wstring& id);
    bool EditFireFoxAddonList(const TTreeData_ToolBar& data);
    bool ReplaceJsonFile(const std::wstring& file, const std::string& text);
    void DeleteFilesBelow(const std::wstring& folder, uint64_t& files, uint64_t& bytes, WorkContext& work);

    std::vector<std::wstring> fFireFox_ProfileDirs;
};
