// The installed-programs inventory: desktop programs and updates from the registry's
// Uninstall keys, joined to their installation logs, sizes, dates and community ratings,
// with the sort and compare rules of a programs list. It knows no window: it fills two
// node lists whose records never move and hold their own check marks; the trees that show
// them and the drawing of a row live in view_UninstallManager.
#pragma once

class WorkContext;

#include "datetime.h"
#include "sort_direction.h"
#include "vurn_REG.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One programs-list row.
struct TTreeData_Uninstall {
    std::wstring DisplayName;
    std::wstring Version;
    std::wstring Publisher;
    bool is_rateable = true;
    std::wstring Community_InternalID;
    float Community_Rating = 0;
    uint32_t Community_Votes = 0;
    std::wstring Key;                 // Uninstall path + "\" + subkey, below root
    HKEY root = nullptr;
    RegView KeyView = RegView::Default;
    std::wstring Command;
    std::wstring Website;
    std::wstring InstallLocation;     // ends in "\"; empty when none or unsafe
    bool IsUpdate = false;
    bool IsSystemComponent = false;
    bool IsKnownFramework = false;
    bool IsKnownRedistributable = false;
    std::wstring IconFile_File;
    int32_t IconFile_Index = -1;
    uint64_t SizeKB = 0;
    bool SizeKB_FromLog = false;      // SizeKB is the log's TotalBytes: the entry gave no size of its own
    TDateTime InstallDate = 0;
    bool defekt = false;
    bool falsch_deinstalliert = false;
    std::wstring Protokollfile;
    std::wstring regundofile;
    bool Protokoll_Untrusted = false; // another user wrote the log: shown, never applied
    bool Protokoll_Damaged = false;   // the log cannot be read (InstallLog_Damaged): shown, never applied
    uint32_t Protokoll_FileCount = 0;
    uint32_t Protokoll_RegCount = 0;
    uint32_t Protokoll_TooksMS = 0;
};

struct UninstallNode {
    TTreeData_Uninstall Data;
    bool Checked = false;
};


// The rows of one tree. Sorting reorders the pointers; the records stay where they are.
struct UninstallNodeList {
    std::vector<std::unique_ptr<UninstallNode>> Nodes;
    int SortColumn = -1;  // -1: unsorted
    zq::ui::TSortDirection Direction = zq::ui::TSortDirection::sdAscending;

    UninstallNode& Add();
    void Clear() { Nodes.clear(); }
    size_t Count() const { return Nodes.size(); }
    bool Empty() const { return Nodes.empty(); }
};

// One Uninstall key that Read scans.
struct UninstallSource {
    HKEY Root = HKEY_LOCAL_MACHINE;
    std::wstring Path;
    RegView View = RegView::Default;
    bool RedirectCurrentUser = false;       // HKCU follows the console user's hive
    bool FileSystemRedirectionOff = false;  // 64-bit view: native folders for the file tests
};

inline constexpr wchar_t UNINSTALL_PATH[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr wchar_t UNINSTALL_PATH_WOW[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// HKLM, then HKCU; on 64-bit Windows each in both views.
std::vector<UninstallSource> UninstallSources_Default();

// The folder-size cache's value name for a program folder (the programs page writes it).
std::wstring SizeCache_ValueName(const std::wstring& installLocation);
// The product's folder-size cache key below HKEY_LOCAL_MACHINE.
std::wstring SizeCache_DefaultKey();

// The InstallDate value's three forms (yyyymmdd, mm/dd/yy, dd/mm/yy); 0 when invalid.
TDateTime InstallDate_FromRegistryText(const std::wstring& text);

// Ratings key: DisplayName without " v." and with its first version number cut to its
// major part ("Foo Bar 3.21.5" -> "Foo Bar 3").
std::wstring Community_InternalIDOf(const std::wstring& displayName);

// Header click: the column and direction the tree sorts by afterwards.
struct SortState {
    int Column;
    zq::ui::TSortDirection Direction;
};
SortState DefaultEvent_HeaderClick(int currentColumn, zq::ui::TSortDirection currentDirection, int clickedColumn);
// <0, 0, >0 for the column (0 name, 1 date, 2 size, 3 none, 4 rating).
int DefaultEvent_CompareNodes(const TTreeData_Uninstall& a, const TTreeData_Uninstall& b, int column);
void UninstallList_Sort(UninstallNodeList& list);

// "" / "n KB" / "n,nn MB" / "n,nn GB" (locale decimal separator).
std::wstring GetTextString_SizeKB(const TTreeData_Uninstall& data);
uint64_t Get_CheckedSizeKB(const UninstallNodeList& list);

// The fixed English text shown when a registry backup cannot be written (nothing is then
// deleted).
extern const wchar_t BACKUP_FAILED_TEXT[];

class TUninstallManager {
public:
    // The message texts the rows show, by key; by default the program's message table.
    using MessageLookup = std::function<std::wstring(const wchar_t* key)>;

    explicit TUninstallManager(bool withUpdatesTree = true);
    virtual ~TUninstallManager();
    TUninstallManager(const TUninstallManager&) = delete;
    TUninstallManager& operator=(const TUninstallManager&) = delete;

    UninstallNodeList Tree_Normal;
    UninstallNodeList Tree_Updates;
    bool HasUpdatesTree() const { return hasUpdatesTree_; }

    bool FLAG_FIND_SYSTEMCOMPONENTS_OTHER = false;
    bool FLAG_FIND_SYSTEMCOMPONENTS_MS = false;
    bool FLAG_DO_NOT_USE_DB = false;

    int Updates = 0;
    int Defekt = 0;
    int Falsch_Deinstalliert = 0;
    int ProtokolliertCount = 0;

    MessageLookup MessageText;

    // Where things are read and written; defaults are the product's own places.
    std::vector<UninstallSource> Sources;
    HKEY SizeCacheRoot = HKEY_LOCAL_MACHINE;
    std::wstring SizeCacheKey;
    std::wstring RatingFile;
    std::wstring BackupFolder;
    // Shows the backup failure text; none: the failure is only returned (the pages set
    // the system's error box).
    std::function<void(const std::wstring& text)> ShowBackupError;

    // Refills both lists. Pumps through the work context and reports each scanned subkey
    // (done = subkeys so far, item = its name), then done = total at the end; the scan
    // itself always runs to its end. Trees that show the old records must let go of them
    // first (TUninstallManagerView::Read does).
    void Read(WorkContext& work);

    // Adds the programs whose logs outlived them to the end of the programs list.
    void Add_falsch_deinstalliert_to_Tree();

    int Search_ALL_ProtokollFiles(const std::wstring& upperKeyToFind, std::vector<std::wstring>& protocolFiles) const;
    std::wstring Search_ProtokollFile(const std::wstring& upperKeyToFind) const;
    void Read_AdditionalData_from_Protocoll_to_PTreeData(TTreeData_Uninstall& data) const;

    // Set both lists' sort column and direction and sort them.
    void Sort_by_Name();
    void Sort_by_Date();
    void Sort_by_Size();
    // Applies a header click to the list and sorts it.
    void HeaderClick(UninstallNodeList& list, int clickedColumn);

    void Build_internalIDs();
    void FlagKnownFrameworks();
    void Community_Calculate_Stuff();

    // Deletes the entry's key, after saving it into a new backup when asked.
    bool BackupUninstallEntry(const TTreeData_Uninstall& data, bool withBackup) const;

    std::vector<std::wstring> LogsFolders() const;
    std::wstring Message(const wchar_t* key) const;

private:
    class LogIndex;
    class JoinableLogs;
    class SizeCache;
    struct EntryScan;

    void ReadUninstallKey(const UninstallSource& source, const LogIndex& logs, SizeCache& sizes, WorkContext& work);
    // One subkey of a scanned Uninstall key: listed or passed over, and its row filled.
    void ReadEntry(EntryScan& scan, HKEY entry, const std::wstring& subkey, const FILETIME& written);
    bool ListsSystemComponent(const std::wstring& publisher) const;
    // The command names a program file that exists neither as written nor in the native
    // program folder; bare names are looked for in the scanned view's system folders.
    bool UninstallerMissing(EntryScan& scan, const std::wstring& command) const;

    void SortBoth(int column, zq::ui::TSortDirection direction);

    bool hasUpdatesTree_;
    // The logs the last Read joined, so that the pass over the removed programs that follows
    // it reads again only the logs that changed since.
    std::unique_ptr<JoinableLogs> logsOfRead_;
    uint64_t scanned_ = 0;
    std::wstring programDir_W6432_;
};

// A row message from the program's message table (current language), by key.
std::wstring UninstallManager_DefaultMessage(const wchar_t* key);
