// The registry cleaner without its window: the finding record, the catalogue of scans for
// entries that point to files, folders or keys that are gone (or that carry nothing), the
// exceptions, the descriptions the list and the report show, and the deletion of the
// checked findings after each entry was saved into a registry backup.
#pragma once

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Backup_Registry.h"
#include "datetime.h"
#include "nogui_CleanerEngine.h"

class WorkContext;

// ---------------------------------------------------------------- records

// One finding: a registry entry and what its deletion removes.
struct TTreeData_RC_Finding {
    std::wstring DisplayName;
    std::wstring Detail;        // second line of some problem kinds
    std::wstring FullPath;      // the file or folder the entry points to, cleaned
    std::wstring Filename;      // FullPath after its last "\" (when that is not its last character)
    std::wstring Folder;        // FullPath before that "\"
    std::wstring MissingKey;    // the key the entry points to and that is missing
    HKEY Root = nullptr;        // root of the entry; with Key the "%FullKey" of the texts
    std::wstring Key;
    std::wstring Value;
    bool DeleteKey = false;     // deletion removes the key DeleteKeyPath with everything below
    bool DeleteValue = false;   // deletion removes the value DeleteValueName of DeleteKeyPath
    HKEY DeleteRoot = nullptr;
    std::wstring DeleteKeyPath;
    std::wstring DeleteValueName;  // empty: the key's default value
    int32_t ProblemID = 0;
    int32_t Category = 0;       // 1 to 12
    bool Deleted = false;       // deleted, or its entry was already gone
    bool Checked = true;        // the list's check box
    bool Visible = true;        // shown under the page's current filter
};

// Icon index and the two lines a finding is described with.
struct TRC_Description {
    int Icon = 0;
    std::wstring Line1;
    std::wstring Line2;
};

// One exception: a whole key (Kind 1) or one value (Kind 0) that is never reported.
struct TRC_Exception {
    int Kind = 0;
    std::wstring RootName;      // "HKEY_LOCAL_MACHINE" and the like
    std::wstring Key;
    std::wstring ValueName;     // empty for keys
    bool operator==(const TRC_Exception&) const = default;
};
constexpr int RC_EXCEPTION_VALUE = 0;
constexpr int RC_EXCEPTION_KEY = 1;

// The categories of the findings (the page's filter and summary).
enum TRC_Category : int32_t {
    rcCatFileFormats = 1,
    rcCatComObjects = 2,
    rcCatSharedFiles = 3,
    rcCatFonts = 4,
    rcCatSounds = 5,
    rcCatHelp = 6,
    rcCatAppPaths = 7,
    rcCatStartMenu = 8,
    rcCatInstallations = 9,
    rcCatHistory = 10,
    rcCatFirewall = 11,
    rcCatOther = 12,
};
constexpr int RC_CATEGORY_COUNT = 12;

// The groups of a search in the order they run, each with its category.
enum class TRC_Group { Shared, Help, AppPaths, Fonts, Media, StartMenu, Installer, History, FileFormats, Com, Firewall };
struct TRC_GroupInfo {
    TRC_Group Group;
    int32_t Category;
    int Steps32;                // progress steps on 32-bit Windows
    int Steps64;                // with the second passes of 64-bit Windows
};
extern const std::array<TRC_GroupInfo, 11> RC_Groups;
// A category's name as the lists and the search's progress show it: the options sheet's
// translated caption of its part ("all" for 0).
std::wstring RC_CategoryCaption(int category);

// Where the engine reads: the product's own roots by default. Every key the scans name lies
// below Root + Prefix (a prefix is empty or ends in "\"), so tests and the benchmark point
// the scans at scratch keys.
struct TRC_Places {
    HKEY MachineRoot = HKEY_LOCAL_MACHINE;
    std::wstring MachinePrefix;
    HKEY UserRoot = HKEY_CURRENT_USER;    // the console user's hive by default
    std::wstring UserPrefix;
    HKEY ClassesRoot = HKEY_CLASSES_ROOT;
    std::wstring ClassesPrefix;
    // Where a key of HKEY_CLASSES_ROOT really lives, in the order the merged view looks:
    // the logged-on user's classes, the program's own user's (when that is another hive),
    // the machine's. A finding of the classes root is backed up and deleted there.
    struct ClassesHome {
        HKEY Root;
        std::wstring Path;  // no final "\"
    };
    std::vector<ClassesHome> ClassesHomes = {{HKEY_CURRENT_USER, L"Software\\Classes"},
                                             {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes"}};
    std::wstring FontsFolder;             // the shell's fonts folder, no final "\"
    // User Programs, common Programs, user Start Menu, common Start Menu (no final "\").
    std::array<std::wstring, 4> StartMenuFolders;

    static TRC_Places Default();
};

// ---------------------------------------------------------------- rules

// The file path an entry refers to, or empty text (variables of the process expanded).
std::wstring RC_CleanFilePath(const std::wstring& text);
std::wstring RC_Rot13(const std::wstring& text);
// Every %NAME% whose name the table holds (upper case) replaced by its value; the other
// variables are left for the process's environment.
std::wstring RC_ExpandUserVariables(const std::wstring& text, const std::map<std::wstring, std::wstring>& variables);
// The per-user variables of the console user (upper-case names); empty when unknown.
std::map<std::wstring, std::wstring> RC_ConsoleUserVariables();
// "X:\..." with a drive letter.
bool RC_IsAbsoluteDrivePath(const std::wstring& path);
// The text cut after its first ".EXE" (without regard to case); empty without one.
std::wstring RC_CutAfterExe(const std::wstring& text);
// An icon location's file (the index cut), or empty when its last component names no
// library, control, icon or program.
std::wstring RC_IconFile(const std::wstring& icon);
// The path an ARPCache "SlowInfoCache" holds; empty when it holds none.
std::wstring RC_SlowInfoCachePath(const std::vector<BYTE>& data);
// The application of a firewall rule's data ("|App=...|"); empty when it names none.
std::wstring RC_FirewallRuleApp(const std::wstring& data);
// A name the registry functions can address: no NUL inside (names with one cannot be read,
// backed up or deleted by name; acting on the cut name would touch another entry).
bool RC_NameAddressable(const std::wstring& name);

// The key a finding deletes as the status shows it: a key of the logged-on user's hive
// (HKEY_USERS\<prefix>\...) as HKEY_CURRENT_USER.
std::wstring RC_StatusKeyText(const TTreeData_RC_Finding& finding, const std::wstring& userHivePrefix);

// Exceptions file: four lines per exception (kind, root name, key, value name). Read as
// UTF-8 with BOM, UTF-16 with BOM, or else the ANSI code page of older files.
std::vector<TRC_Exception> RC_Exceptions_Load(const std::wstring& file);
// Written as UTF-8 with BOM through a temporary file; a list without rows removes the file.
bool RC_Exceptions_Save(const std::wstring& file, const std::vector<TRC_Exception>& list);
bool RC_Exceptions_Match(int kind, const std::wstring& rootName, const std::wstring& key,
                         const std::vector<TRC_Exception>& list, const std::wstring& valueName);
void RC_Exceptions_AddItem(int kind, const std::wstring& rootName, const std::wstring& key,
                           std::vector<TRC_Exception>& list, const std::wstring& valueName);
// The exception a finding gives: a key for findings that delete a key and no value.
TRC_Exception RC_ExceptionOf(const TTreeData_RC_Finding& finding);

// ---------------------------------------------------------------- engine

class TRegistryCleaner : public TCleanerEngine {
public:
    TRegistryCleaner();
    TRegistryCleaner(const TRegistryCleaner&) = delete;
    TRegistryCleaner& operator=(const TRegistryCleaner&) = delete;

    TRC_Places Places;
    std::wstring FixedDrives;       // letters of the fixed and RAM drives, e.g. "CD"
    std::wstring ProgramFiles64;    // %ProgramW6432%, trimmed
    bool OnlyFixedDrives = true;    // paths on other drives count as existing
    bool Is64 = false;              // 64-bit Windows: second passes over Wow6432Node
    bool VistaOrLater = true;
    // Whether a drive that is not fixed is there now (a removable or network drive that is
    // not there counts its paths as existing).
    std::function<bool(wchar_t letter)> DrivePresent;
    // The console user's per-user variables, used before the process's own.
    std::map<std::wstring, std::wstring> UserVariables;

    uint32_t ValuesScanned = 0, KeysScanned = 0;
    uint32_t ValuesDeleted = 0, KeysDeleted = 0, Handled = 0;

    // In the order found; AddFinding appends, Findings_RemoveDeleted removes.
    std::deque<TTreeData_RC_Finding> Findings;

    void ClearCounters() {
        ValuesScanned = KeysScanned = ValuesDeleted = KeysDeleted = Handled = 0;
        failed_ = 0;
    }
    TTreeData_RC_Finding* AddFinding(const std::wstring& FullPath, const std::wstring& DisplayName,
                                     const std::wstring& Value, const std::wstring& Key, HKEY Root,
                                     int32_t Category, int32_t ProblemID, bool checked = true);
    const TTreeData_RC_Finding* FindFinding(int32_t ProblemID, HKEY root, const std::wstring& key) const;
    const TTreeData_RC_Finding* FindValueFinding(int32_t ProblemID, HKEY root, const std::wstring& valueName,
                                                 const std::wstring& key) const;

    bool FileExistsOnFixedDrive(const std::wstring& path) const;
    bool FolderExistsOnFixedDrive(const std::wstring& path) const;
    std::wstring ReplaceProgramFilesVar(const std::wstring& text) const;
    // RC_CleanFilePath after the console user's variables.
    std::wstring CleanFilePath(const std::wstring& text) const;
    // The cleaned path is a drive path whose file is not there.
    bool IsMissingFile(const std::wstring& cleanedPath) const;

    static TRC_Description DescribeFinding(const TTreeData_RC_Finding& finding);

    // Backs up and deletes every checked finding; the number handled. Nothing is deleted
    // that the backup did not take. The backup's description is written before the first
    // deletion and brought up to date after each, so that a run that ends midway leaves a
    // listed backup of everything it deleted. Backs up into the backup OpenBackup made (a new
    // one when none is open) and closes it at the end.
    int DeleteRegistryFindings(WorkContext& work);
    // Names and describes a new backup in BackupsFolder for the next deletion; false (and
    // nothing to delete into) when none can be made there.
    bool OpenBackup();
    // The place a deletion acts on and its backup names: a key of HKEY_CLASSES_ROOT in the
    // first of the ClassesHomes that holds it (for a value: that holds the value), every
    // other key as it is. False when the merged view shows it but no home holds it.
    bool RealPlaceOf(HKEY root, const std::wstring& key, const std::wstring* valueName, HKEY& realRoot,
                     std::wstring& realKey) const;
    void Findings_RemoveDeleted();
    uint32_t Findings_CountByCategory(int32_t category) const;
    uint32_t Findings_CountCheckedByCategory(int32_t category) const;
    uint32_t Findings_CountChecked() const;
    int ApplyExceptions(const std::vector<TRC_Exception>& exceptions);
    // The page's filter: category 0 shows every finding; a text shows only findings whose
    // upper-cased FullPath, DisplayName or Key holds it.
    void Findings_ApplyFilter(int32_t category, const std::wstring& text);

    // The report: header lines and one line per finding. UTF-8 with BOM, replacing the file
    // (read-only or not); without findings the file is removed and false returned.
    std::wstring Report_Text(TDateTime created) const;
    bool Report_Write(const std::wstring& file, TDateTime created) const;

    // ---- the catalogue
    // HKEY_CLASSES_ROOT's key list, read once per search for the file-format scans.
    std::vector<std::wstring> ClassesKeys;
    // The CLSID list of the current pass.
    std::vector<std::wstring> ClsidKeys;
    void Read_ClassesKeyList();
    void Read_ClsidKeyList(bool wow);

    void Scan_SharedDlls(int32_t id, int32_t cat, bool wow, WorkContext& work);
    void Scan_HelpFiles(int32_t id, int32_t cat, const std::wstring& kind, bool wow, WorkContext& work);
    void Scan_HelpFilesEmpty(int32_t id, int32_t cat, const std::wstring& kind, bool wow, WorkContext& work);
    void Scan_MmcSnapIns(int32_t id, int32_t cat, WorkContext& work);
    void Scan_AppPaths(int32_t id, int32_t cat, WorkContext& work);
    void Scan_AppPathsEmpty(int32_t id, int32_t cat, WorkContext& work);
    void Scan_AppCompat(int32_t id, int32_t cat, WorkContext& work);
    void Scan_Fonts(int32_t id, int32_t cat, WorkContext& work);
    void Scan_Sounds(int32_t id, int32_t cat, WorkContext& work);
    void Scan_StartMenuOrder(int32_t id, int32_t cat, WorkContext& work);
    void Scan_ArpCache(int32_t id, int32_t cat, WorkContext& work);
    void Scan_InstallerFolders(int32_t id, int32_t cat, WorkContext& work);
    void Scan_UninstallInstallSource(int32_t id, int32_t cat, bool wow, WorkContext& work);
    void Scan_EmptySoftwareKeys(int32_t id, int32_t cat, bool machine, bool wow, WorkContext& work);
    void Scan_EmptyUninstallKeys(int32_t id, int32_t cat, bool wow, WorkContext& work);
    void Scan_UserAssist(int32_t id, int32_t cat, WorkContext& work);
    void Scan_OpenSaveMru(int32_t id, int32_t cat, WorkContext& work);
    void Scan_MuiCache(int32_t id, int32_t cat, WorkContext& work);
    void Scan_RecentFileList(int32_t id, int32_t cat, const std::wstring& key, WorkContext& work);
    void Scan_ProgIdCommands(int32_t id, int32_t cat, WorkContext& work);
    void Scan_EmptyClassKeys(int32_t id, int32_t cat, WorkContext& work);
    void Scan_ExtensionProgIds(int32_t id, int32_t cat, WorkContext& work);
    void Scan_DefaultIcons(int32_t id, int32_t cat, WorkContext& work);
    void Scan_FileExtsEmpty(int32_t id, int32_t cat, WorkContext& work);
    void Scan_FileExtsUnknown(int32_t id, int32_t cat, WorkContext& work);
    void Scan_Applications(int32_t id, int32_t cat, WorkContext& work);
    void Scan_ClsidToolboxBitmaps(int32_t id, int32_t cat, bool wow, WorkContext& work);
    void Scan_ClsidInprocServers(int32_t id, int32_t cat, bool wow, WorkContext& work);
    void Scan_ClsidEmptyInprocServer32(int32_t id, int32_t cat, bool wow, WorkContext& work);
    void Scan_ClsidEmptyInprocServer(int32_t id, int32_t cat, bool wow, WorkContext& work);
    void Scan_ClsidEmptyToolboxBitmap(int32_t id, int32_t cat, bool wow, WorkContext& work);
    void Scan_ClsidTypeLibs(int32_t id, int32_t cat, bool wow, WorkContext& work);
    void Scan_TypeLibHelpDirs(int32_t id, int32_t cat, bool wow, WorkContext& work);
    void Scan_InterfaceTypeLibs(int32_t id, int32_t cat, bool wow, WorkContext& work);
    void Scan_FirewallRules(int32_t id, int32_t cat, WorkContext& work);

    // What a search takes besides the places: the categories to check (index 0 unused) and
    // the folder a deletion makes its backup in.
    std::array<bool, RC_CATEGORY_COUNT + 1> Categories{};
    std::wstring BackupsFolder;
    // The backup of the last deletion; empty when none could be described.
    std::wstring BackupFile;

    // The progress steps a search of these groups makes.
    int SearchSteps(const std::array<bool, RC_CATEGORY_COUNT + 1>& enabled) const;
    // One search: the groups whose category is enabled, in their order, with the IDs and
    // categories of the catalogue. Reports (steps done, SearchSteps) after each step, and
    // with the category's caption as the item as each group starts. Stops between entries
    // when the work asks.
    void Search(const std::array<bool, RC_CATEGORY_COUNT + 1>& enabled, WorkContext& work);
    // The same over Categories.
    int SearchSteps() const override { return std::max(1, SearchSteps(Categories)); }
    void Search(WorkContext& work) override { Search(Categories, work); }
    // Backs up into a new backup in BackupsFolder and deletes the checked findings.
    void Delete(WorkContext& work) override;
    TCleanerReport Report() const override;

    // Key paths as the scans name them, below the places' prefixes.
    std::wstring MachineKey(const std::wstring& path) const { return Places.MachinePrefix + path; }
    std::wstring UserKey(const std::wstring& path) const { return Places.UserPrefix + path; }
    std::wstring ClassesKey(const std::wstring& path) const { return Places.ClassesPrefix + path; }

private:
    uint64_t failed_ = 0;   // checked findings the last deletion left
    std::optional<TRegistryBackupSession> backup_;  // from OpenBackup to the deletion's end
    // The entries of this search's findings by the registry's own name of their key (kind,
    // value and real key name) with the name they were found by.
    std::map<std::wstring, std::wstring> realPlaces_;
    // Whether the entry was found already by another name: a link on the way (Wine keeps
    // many keys of Wow6432Node as links to the 64-bit ones) lets both views' passes reach one
    // and the same entry, which is listed once, by the name it was found by first.
    bool listed_under_another_name(bool isKey, HKEY root, const std::wstring& key, const std::wstring& value);
    // What a walk adds to the counters: the number of names it listed, or one for each entry
    // it looks at.
    enum class Tally { None, ValuesListed, ValuesEach, KeysListed, KeysEach };
    void count_listed(Tally tally, size_t listed);
    void count_one(Tally tally);
    // The rule of a scan of one key's values: the path a value names (none: the value is
    // passed over), whether that path makes a finding (none: when it is a missing file), and
    // whether the finding shows the path's file name rather than the value's name.
    struct ValueRule {
        std::function<std::optional<std::wstring>(const std::wstring& text)> PathOf;
        std::function<bool(const std::wstring& path)> Found = {};
        bool ShowFileName = false;
        std::wstring ShownAs = {};  // shown for every finding instead of the value's name (when not empty)
        Tally Count = Tally::ValuesListed;
        // The texts a stored name stands for, each judged by PathOf on its own and each making
        // its own finding (none: the name itself).
        std::function<std::vector<std::wstring>(const std::wstring& name)> Decode = {};
        // The names of a key that cannot be written are counted all the same (nothing is found there).
        bool CountUnwritable = false;
    };
    // The one walk of the value scans: every value of a writable key a call can name.
    void walk_values(int32_t id, int32_t cat, HKEY root, const std::wstring& key, const ValueRule& rule,
                     WorkContext& work);
    // Which sub-keys a key walk visits (every one a call can name; of those, the ones Wanted
    // accepts by their upper-cased name) and how it counts them.
    struct KeyWalk {
        Tally Count = Tally::KeysListed;
        bool (*Wanted)(const std::wstring& upperName) = nullptr;
        bool BaseWritable = false;  // a base that cannot be written holds nothing to find
    };
    using KeyVisit = std::function<void(const std::wstring& sub, const std::wstring& key)>;
    // The one walk of the key scans: the sub-keys of the base, each with its path.
    void walk_subkeys(HKEY root, const std::wstring& base, WorkContext& work, const KeyVisit& visit) {
        walk_subkeys(root, base, KeyWalk{}, work, visit);
    }
    void walk_subkeys(HKEY root, const std::wstring& base, const KeyWalk& how, WorkContext& work,
                      const KeyVisit& visit);
    // Every key below the base, depth first, with its path below the base; each level's names
    // are counted as they are listed.
    void walk_key_tree(HKEY root, const std::wstring& base, WorkContext& work, const KeyVisit& visit);
    // The program keys ("<name>.exe") of a writable base, each counted as it is looked at.
    void walk_program_keys(HKEY root, const std::wstring& base, WorkContext& work, const KeyVisit& visit);
    std::optional<std::wstring> judged_program_path(const std::wstring& data) const;
    // The program an open command starts; empty when it names none the cleaner judges.
    std::wstring command_program(const std::wstring& command) const;
    std::wstring help_key(const std::wstring& kind, bool wow) const;
    std::wstring help_file_path(const std::wstring& kind, bool wow, const std::wstring& name) const;
    // The walk over a list read before (the classes' or the CLSID keys' names).
    void walk_names(const std::vector<std::wstring>& names, WorkContext& work,
                    const std::function<void(const std::wstring& name)>& visit);
    // The user's file extension keys (names starting with "."), each with its upper-case name and path.
    void walk_file_exts(WorkContext& work,
                        const std::function<void(const std::wstring& sub, const std::wstring& upper,
                                                 const std::wstring& key)>& visit);
    // Every class of the CLSID list with the path of its `subkey`.
    void walk_clsid_subkeys(bool wow, const wchar_t* subkey, WorkContext& work,
                            const std::function<void(const std::wstring& clsid, const std::wstring& key)>& visit);
    // The classes whose `subkey` default names a file (`fileOf` the data) that is missing;
    // the `skipped` classes (upper case) are passed over.
    void scan_clsid_files(int32_t id, int32_t cat, bool wow, const wchar_t* subkey,
                          const std::function<std::wstring(const std::wstring& data)>& fileOf, WorkContext& work,
                          std::initializer_list<const wchar_t*> skipped = {});
    void scan_empty_clsid_subkey(int32_t id, int32_t cat, bool wow, const wchar_t* subkey, WorkContext& work);
    std::optional<std::wstring> missing_type_library(const std::wstring& key) const;
    std::wstring class_name(const std::wstring& base, const std::wstring& clsid) const;
    std::wstring extension_detail(const std::wstring& keyName) const;
    TTreeData_RC_Finding* add_value_finding(const std::wstring& fullPath, const std::wstring& displayName, HKEY root,
                                            const std::wstring& key, const std::wstring& value, int32_t cat,
                                            int32_t id);
    TTreeData_RC_Finding* add_key_finding(const std::wstring& fullPath, const std::wstring& displayName, HKEY root,
                                          const std::wstring& key, int32_t cat, int32_t id,
                                          const std::wstring& value = {});
    bool classes_key_exists(const std::wstring& name) const;
    bool key_shape_is(HKEY root, const std::wstring& key, DWORD values, DWORD subkeys) const;
    bool key_is_empty(HKEY root, const std::wstring& key) const { return key_shape_is(root, key, 0, 0); }
};
