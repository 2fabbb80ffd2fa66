// The autostart engine: every program that Windows starts at logon from the classic places
// (Run, RunOnce, RunServices and RunServicesOnce of the machine and of the console user, in
// both registry views, and the two Startup folders), with state, file description, company
// and a place for the community rating; switching entries off and on (Windows 10: the
// system's StartupApproved flags; before: a "not active" subkey and a folder of the program
// for shortcuts), editing and deleting them. Every registry change is saved into the
// registry backup first. No window: the page shows the records and keeps their checks here.
#pragma once

#include "Backup_Registry.h"

#include "sort_direction.h"
#include "vurn_REG.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WorkContext;

// Source types (also the page's filters).
inline constexpr int32_t AUTOSTART_MACHINE = 1;         // registry value of the machine
inline constexpr int32_t AUTOSTART_USER = 2;            // registry value of the console user
inline constexpr int32_t AUTOSTART_COMMON_STARTUP = 4;  // shortcut in the common Startup folder
inline constexpr int32_t AUTOSTART_USER_STARTUP = 8;    // shortcut in the user's Startup folder

// One entry.
struct TTreeData_AutoStart {
    int32_t SourceType = 0;
    std::wstring DisplayName;   // value name; for a shortcut its file name up to the first "."
    std::wstring CommandLine;   // value data; for a shortcut its target path
    HKEY RootKey = HKEY_LOCAL_MACHINE;
    std::wstring Key;           // key of the value (with "\not active" when switched off the old way); empty for shortcuts
    RegView View = RegView::Default;  // the registry view Key was read in
    bool Is32Bit = false;       // from the 32-bit keys of 64-bit Windows (shown with " (32Bit)")
    std::wstring Value;         // value name; empty for shortcuts
    std::wstring LinkFile;      // full path of the shortcut; empty for registry entries
    std::wstring FileDesc;
    std::wstring FileCompany;
    std::wstring FullPath;      // program file worked out from the command (upper case)
    bool FileExists = false;
    std::wstring ExeName;       // set by the rating join
    float Community_Rating = 0;
    int32_t Community_Votes = 0;
    bool isOwnEntry = false;    // the command starts inside the program folder
    std::string FileMD5;        // 32 lower-case hex digits, or empty (rating join)
    bool isSpecial = false;     // no source sets it
    bool isException = false;   // on the user's exception list
};

// A listed entry and its check box (checked = active).
struct AutoStartNode {
    TTreeData_AutoStart Data;
    bool Checked = false;
};

// One set of Run keys: Base + "\Run", "\RunOnce", "\RunServices", "\RunServicesOnce", each
// followed by its "\not active" subkey.
struct AutoStartRegistryPlace {
    int32_t SourceType = AUTOSTART_MACHINE;
    HKEY Root = HKEY_LOCAL_MACHINE;
    std::wstring Base;
    RegView View = RegView::Default;
    bool Is32Bit = false;
};

// Where the engine reads and writes; the defaults are the product's own.
struct AutoStartPlaces {
    // Machine places first, then the user's; on 64-bit Windows each followed by its 32-bit keys.
    std::vector<AutoStartRegistryPlace> Registry;
    // The StartupApproved "Run" keys that hold the Windows 10 switches of machine and user
    // entries, and "Run32" for the machine's 32-bit (Wow6432Node) entries.
    HKEY MachineApprovedRoot = HKEY_LOCAL_MACHINE;
    std::wstring MachineApprovedKey;
    std::wstring MachineApprovedKey32;
    HKEY UserApprovedRoot = HKEY_CURRENT_USER;
    std::wstring UserApprovedKey;
    // Startup folders (empty: not determined, skipped with its "not active" folder).
    std::wstring CommonStartupFolder;
    std::wstring UserStartupFolder;
    // Switched-off shortcuts: program folder + "\Backups\ST\not active1" (common) and "...2" (user).
    std::wstring NotActiveCommonFolder;
    std::wstring NotActiveUserFolder;
    // Commands inside it are the product's own entries.
    std::wstring ProgramFolder;
    // Registry backups (module "ST").
    std::wstring BackupFolder;
    // The user's exception list: one value per upper-cased display name.
    HKEY ExceptionsRoot = HKEY_LOCAL_MACHINE;
    std::wstring ExceptionsKey;
    // Windows 10 switches entries through StartupApproved.
    bool Windows10 = false;

    static AutoStartPlaces Default();
};

// The program file of a command: trimmed, upper case, environment expanded; a RUNDLL32
// call gives its library.
std::wstring AutoStart_FullPathOf(const std::wstring& commandLine);
// Whether a StartupApproved value switches its entry off: 2 to 99 bytes, first byte not 2.
bool AutoStart_ApprovedSwitchedOff(const std::vector<BYTE>& value);
// The shortcut's target path; false when it cannot be read.
bool AutoStart_ReadShortcutTarget(const std::wstring& linkFile, std::wstring& target);

class TAutoStartManager {
public:
    TAutoStartManager();
    explicit TAutoStartManager(AutoStartPlaces places);
    virtual ~TAutoStartManager() = default;
    TAutoStartManager(const TAutoStartManager&) = delete;
    TAutoStartManager& operator=(const TAutoStartManager&) = delete;

    AutoStartPlaces Places;
    // The backup that changes are saved into, one for the page's visit; none = no change
    // (the page starts one first).
    std::unique_ptr<TRegistryBackupSession> Backup;
    std::wstring RegistryBackupFile() const { return Backup ? Backup->FileName() : std::wstring(); }
    // Deleted shortcuts go to the recycle bin (the page has asked the user before).
    bool FLAG_RECYCLE_LINKFILES = false;

    std::vector<std::unique_ptr<AutoStartNode>> Nodes;
    int SortColumn = 0;  // 0 name, 1 description, 2 rating
    zq::ui::TSortDirection SortDirection = zq::ui::TSortDirection::sdAscending;

    // Rebuilds the list and sorts it; the number of entries. A stop asked for through the
    // work context ends the reading early with the entries found so far.
    int Read(WorkContext& work);
    // The derived fields of one record (program file, description, company, exception).
    void Read_Details(TTreeData_AutoStart& data) const;
    // Deletes the entries (registry values after a backup, shortcuts); removes them from the
    // list; the number of deletions that succeeded.
    int Delete_Selected(const std::vector<AutoStartNode*>& selected);
    // Replaces the command of one entry (registry value after a backup, shortcut target).
    bool Change_CommandLine(AutoStartNode* node, const std::wstring& newCommand);
    // Makes the system follow the node's check box; true when the entry was switched.
    bool Apply_CheckState(AutoStartNode* node);
    // A new active entry: the command as REG_SZ under the name in the "Run" key of the
    // machine (allUsers) or of the console user, after a backup of that name (a value it
    // replaces, or its absence).
    bool Add_Entry(const std::wstring& name, const std::wstring& command, bool allUsers);
    // Puts an entry on the program's own list of exceptions (by its display name) or takes
    // it off; the entry itself is not changed. True when the list was written.
    bool Set_Exception(const AutoStartNode& node, bool exception);
    // Checked, neither own entry nor exception, rating at most 1.6 with more than 2 votes.
    static bool is_Unneeded(const AutoStartNode& node);

    // Starts the backup on first use (module "ST", action "ST_CHANGED"); false when
    // none can be made: the caller must then change nothing.
    bool StartOrContinueBackup();

    // <0, 0, >0 for a column (0 name, 1 description, 2 rating then votes).
    static int CompareNodes(const TTreeData_AutoStart& a, const TTreeData_AutoStart& b, int column);
    // Header click: the same column while ascending turns descending, anything else ascending.
    void HeaderClick(int clickedColumn);
    void Sort();

private:
    void ReadFolder(const std::wstring& folder, int32_t sourceType, bool active, WorkContext& work);
    void ReadKey(const AutoStartRegistryPlace& place, const std::wstring& key, bool active, WorkContext& work);
    void ApprovedKeyOf(const TTreeData_AutoStart& data, HKEY& root, std::wstring& key) const;
    bool ApplyShortcut(AutoStartNode& node);
    bool ApplyRegistry(AutoStartNode& node);
};
