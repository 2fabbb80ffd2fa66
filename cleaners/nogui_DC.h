// The drive cleaner without its window: cleaning types read from dc.ini, the scan of their
// folders, the manual scan of whole drives for names of typical waste, the exceptions, the
// deletion of what the user keeps checked with the removal of emptied folders, and the
// text report. The page and the options dialog show its records in their trees; the
// records hold their check marks themselves.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "datetime.h"
#include "nogui_CleanerEngine.h"

class FilesBelowRun;
class WorkContext;
struct TUndeleteObject;

// ---------------------------------------------------------------- records

// One cleaning type: a section of dc.ini. The five arrays always have the same length; a
// type starts with one empty entry, and empty entries are skipped by every reader.
struct TTreeData_DC_Type {
    std::wstring SectionName;   // the section name (the page puts the translated one here)
    int32_t ID = 0;
    bool Translate = false;
    int32_t Index = 0;          // 1 for the first type; the category of its results
    bool Hardcoded = false;     // no folders in the file, check state never stored
    std::vector<std::wstring> Dirs{L""};
    std::vector<std::wstring> Filters{L""};
    std::vector<bool> Recurse{false};
    std::vector<bool> RemoveEmptySubDirs{false};
    std::vector<bool> DontAddTo_ManualScan_IgnoreThisFolders{false};
    bool Checked = true;        // the type tree's check box
};

// One found file. Its name, folder and extension are parts of its path, and the files of
// one walk share their root: a scan keeps hundreds of thousands of records, and a text of
// each one's own would be an allocation each.
struct TTreeData_DC_File {
    std::wstring FullPath;
    uint64_t Size = 0;
    int32_t IconIndex = 0;      // the page's small icon; 0 until the page sets it
    int32_t TypeID = 0;         // -1 for the manual scan
    int32_t TypeIndex = 0;
    bool Deleted = false;
    bool Checked = true;        // the result tree's check box
    bool Visible = true;        // shown under the page's current filter
    // Left by the last deletion because its path leads through a link out of its root: kept
    // by design, not in use.
    bool LeadsOutside = false;
    // The folder whose walk found the file: the deletion never acts outside it.
    std::shared_ptr<const std::wstring> Root;

    // After the path's last "\" (the whole path without one).
    std::wstring_view FileName() const;
    // The path up to and including its last "\"; empty without one.
    std::wstring_view Folder() const;
    // After the name's last "." when the name has one after its first character.
    std::wstring_view Extension() const;
    // The root folder's text; empty without a root.
    const std::wstring& RootFolder() const;
};

// One line of the exception list as the options dialog shows it.
struct TDC_ExceptionItem {
    std::wstring Text;
    bool IsFile = false;        // a file exception (image 1), else a folder exception (image 0)
    bool operator==(const TDC_ExceptionItem&) const = default;
};

// The patterns of one manual scan, upper case. One that begins with "*" is a wildcard
// pattern for the name; any other must equal the whole name or the whole path.
struct TDC_ManualPatterns {
    std::vector<std::wstring> TmpPatterns;
    std::vector<std::wstring> BackupPatterns;
    std::vector<std::wstring> Backup2Patterns;
    std::vector<std::wstring> ThumbsPatterns;
    std::vector<std::wstring> UselessPatterns;
    std::vector<std::wstring> UserPatterns;
};

// The settings the page takes from the options dialog.
struct TDC_Options {
    bool IgnoreWriteProtected = true;
    bool MultiUser = false;         // also the same folders in the other user profiles
    bool UseRecycleBin = false;
    uint32_t MinAgeMinutes = 0;     // 0: no age limit
    int32_t InUseCheckMode = 0;     // 0 every file, 1 only types 5, 9 and 12, 2 none
    // The manual scan's pattern groups and the user's own patterns (checked ones, as entered).
    bool FormatTmp = true;
    bool FormatBackup = true;
    bool FormatBackup2 = true;
    bool FormatThumbsDB = true;
    bool FormatUseless = true;
    std::vector<std::wstring> UserFilters;
    bool DontUseUndeleterDLL = false;
};

// The places the engine reads and writes; the product's own by default.
struct TDriveCleanerPlaces {
    std::wstring DefinitionsFile;       // <program folder>\data\dc.ini
    std::wstring FileExceptionsFile;    // <program folder>\data\DC-Files2.txt
    std::wstring FolderExceptionsFile;  // <program folder>\data\DC-Folders2.txt
    std::wstring ReportFile;            // <program folder>\DC_export.txt
    std::wstring UndeleteFolder;        // where undelete.dll is loaded from: the program folder
    HKEY TypesRoot = HKEY_LOCAL_MACHINE;
    std::wstring TypesKey;              // the options key's "dc-types"
    // Folders for the path variables of dc.ini, each with a final "\" where the system gives one.
    std::wstring LocalAppData;          // also where the user profiles are found
    std::wstring RoamingAppData;
    std::wstring WindowsFolder;
    std::wstring SystemFolder;
    std::wstring WindowsTempFolder;
    std::wstring UserTempFolder;
    std::wstring ProgramData;           // the expanded %ProgramData% (empty before Vista)
    std::wstring TempVariable;          // the values of %TEMP% and %TMP%
    std::wstring TmpVariable;
    // Where drivers unpack their setups: installation leftovers of type 21 beside ProgramData's.
    std::vector<std::wstring> DriverSetupFolders{L"C:\\NVIDIA\\DisplayDriver\\", L"C:\\ATI\\Support\\",
                                                 L"C:\\AMD\\Support\\"};

    static TDriveCleanerPlaces Default();
};

// The index of the first item equal to the text without regard to case; -1 when none.
int List_IndexOfNoCase(const std::wstring& text, const std::vector<std::wstring>& list);
// The current user's local application-data folder with a final "\"; empty on failure.
std::wstring Os_LocalAppDataFolder();

// A type's name as the lists show it, when the definitions ask for translation: the
// program's own name for the IDs it knows, else the language file's line
// "MESSAGES.MESSAGE_DC_FILTER_ID_<ID>_BM8"; the section name otherwise.
std::wstring DC_TypeCaption(const TTreeData_DC_Type& type);

// The six pattern groups as the options' group switches and user filters ask for them.
TDC_ManualPatterns ManualPatterns_FromOptions(const TDC_Options& options);
// Index of the first pattern of the group that matches (name and path upper case); -1
// when none. An empty pattern ends the group.
int Patterns_Match(const std::wstring& name, const std::wstring& path, const std::vector<std::wstring>& patterns);

// Type IDs with a meaning of their own.
constexpr int32_t DC_TYPE_TEMP = 5;
constexpr int32_t DC_TYPE_HISTORY = 7;
constexpr int32_t DC_TYPE_INSTALL_LOGS = 9;
constexpr int32_t DC_TYPE_OTHER_SOFTWARE = 12;
constexpr int32_t DC_TYPE_INSTALL_LEFTOVERS = 21;
constexpr int32_t DC_TYPE_MANUAL = -1;
inline constexpr wchar_t DC_FILTER_CHKDSK[] = L"FILE*.CHK";
inline constexpr wchar_t DC_FILTER_ID21[] = L"ID21_HARDCODED_ACTION";
// The oldest format of dc.ini ([ThisINI] MinVersion) that is read.
constexpr int32_t DC_DEFINITIONS_MIN_VERSION = 10;

// An exception list: one file name, path or folder a line. Written UTF-8 with byte-order
// mark through a temp file; read by its byte-order mark (UTF-8, UTF-16), in the system's
// ANSI code page without one. Blank lines are left out; a missing file gives no lines.
std::vector<std::wstring> DC_ReadExceptionList(const std::wstring& file);
bool DC_WriteExceptionList(const std::wstring& file, const std::vector<std::wstring>& lines);

// ---------------------------------------------------------------- engine

class TDriveCleaner : public TCleanerEngine {
public:
    TDriveCleaner();
    ~TDriveCleaner() override;
    TDriveCleaner(const TDriveCleaner&) = delete;
    TDriveCleaner& operator=(const TDriveCleaner&) = delete;

    TDriveCleanerPlaces Places;
    TDC_Options Options;
    // The moment a file's age is measured from, as the system clock gives it (UTC, the file
    // time's full precision); tests fix it.
    std::function<FILETIME()> Now = [] {
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        return now;
    };

    // Found files in scan order; they stay put until the next scan or Results_RemoveDeleted
    // (clear the page's tree before either). Added to through the scans only.
    std::deque<TTreeData_DC_File> Results;

    // What a search takes besides the options: the cleaning types (their check marks say
    // which are scanned) and the drives or folders of the manual scan, each ending in "\".
    std::vector<TTreeData_DC_Type> SearchTypes;
    std::vector<std::wstring> DriveRoots;

    std::vector<std::wstring> Id21Folders;  // installation-leftover folders of the last scan
    std::vector<std::wstring> FileExceptionsUpper, FolderExceptionsUpper;
    int32_t ManualIndex = 0;
    TDC_ManualPatterns Patterns;
    std::wstring ProfilesRoot;              // upper case, with a final "\"
    std::wstring CurrentProfileName;
    std::vector<std::wstring> OtherProfiles;
    std::vector<std::wstring> FileExceptions, FolderExceptions;
    std::vector<std::wstring> TypeScannedFolders;
    uint32_t FoldersScanned = 0, FilesExamined = 0, FilesDeleted = 0, FoldersRemoved = 0;
    uint64_t BytesDeleted = 0;

    // Definitions. The tree is rebuilt: the number of types; 0 without the file and for a
    // file without [ThisINI] MinVersion 10 or higher (read as if it were missing: nothing
    // ends, nothing is searched). Check states come from the key's values (named with the
    // decimal ID, 0 = unchecked).
    int Types_LoadFromIni(std::vector<TTreeData_DC_Type>& types, const std::wstring& file, const std::wstring& key,
                          HKEY root) const;
    // The same from the engine's places.
    int Types_Load(std::vector<TTreeData_DC_Type>& types) const;
    // Deletes the key, then writes 1 or 0 for every type that is not Hardcoded.
    void Types_SaveCheckStates(const std::vector<TTreeData_DC_Type>& types, HKEY root, const std::wstring& key) const;

    // Exceptions, as DC_ReadExceptionList and DC_WriteExceptionList keep them; a missing
    // file leaves its list empty.
    void Exceptions_LoadFromFiles(const std::wstring& fileExceptions, const std::wstring& folderExceptions);
    bool Exceptions_SaveToFiles(const std::wstring& fileExceptions, const std::wstring& folderExceptions) const;
    // Adds the text when its trimmed form is not empty and the list lacks it (case ignored).
    static bool Exceptions_AddUnique(const std::wstring& text, std::vector<std::wstring>& list);
    // Every file exception, then every folder exception, sorted by text.
    std::vector<TDC_ExceptionItem> Exceptions_ToItems() const;
    // Clears both lists and refills them from the items through Exceptions_AddUnique.
    void Exceptions_FromItems(const std::vector<TDC_ExceptionItem>& items);
    void Exceptions_Prepare();
    // Unchecks the results that the current exceptions exclude (nothing is removed).
    void Exceptions_ApplyToResults();
    // False when a folder exception occurs anywhere inside the folder (case ignored).
    bool FolderAllowed(const std::wstring& folder) const;

    // Path variables of dc.ini expanded; empty when one cannot be resolved.
    std::wstring ExpandPathVariables(const std::wstring& text) const;

    // The whole search: the checked types of SearchTypes, then the manual scan of every
    // drive root, one progress step each (the manual scan's own progress moves within its
    // step). The manual scan's results take the categories after the types.
    int SearchSteps() const override;
    void Search(WorkContext& work) override;
    // Deletes the checked results the page shows (mode 1 of DeleteDriveCleanerFiles).
    void Delete(WorkContext& work) override;
    TCleanerReport Report() const override;

    // The type scan: clears the results and fills them from the checked types. Reports
    // (types started before, checked types) with the type's name as each one starts.
    void ScanDriveCleanerTypes(const std::vector<TTreeData_DC_Type>& types, WorkContext& work);
    void ScanFolder(const TTreeData_DC_Type& type, bool recurse, const std::wstring& filter, const std::wstring& folder,
                    WorkContext& work);
    // Applies every test and adds one result; false when the file is left out. The file
    // name is the path's last part; attributes and size all 0 are read from the file.
    bool AddFoundFile(const TTreeData_DC_Type& type, DWORD attributes, DWORD sizeLow, DWORD sizeHigh,
                      std::wstring fullPath, std::wstring_view fileName,
                      const std::shared_ptr<const std::wstring>& root, WorkContext& work);

    // The manual scan of one drive (or folder) root ending in "\": through the undelete
    // engine's folder tree unless told not to use it or it is not available, else by
    // directory enumeration.
    void ScanDrivesForPatterns(const std::wstring& driveRoot, const TDC_ManualPatterns& patterns, int32_t manualIndex,
                               bool dontUseEngine, WorkContext& work);
    void TestManualFile(const std::wstring& name, const std::wstring& fullPath,
                        const std::shared_ptr<const std::wstring>& root, WorkContext& work);
    void ManualScanFolder(const std::wstring& folder, WorkContext& work);
    // False when the engine could not give the drive's tree (nothing was walked then).
    bool ManualScanViaUndeleteEngine(const std::wstring& driveRoot, WorkContext& work);
    void ManualScanWalkTree(const TUndeleteObject* node, const std::wstring& path,
                            const std::shared_ptr<const std::wstring>& root, WorkContext& work);
    // Whether the manual scan walks the folder (path with a final "\").
    bool ManualScan_FolderWanted(const std::wstring& folder) const;

    // Deletion: mode 0 every checked result, mode 1 only the checked visible ones. Marks
    // each deleted result; then removes the emptied folders unless stopped.
    void DeleteDriveCleanerFiles(const std::vector<TTreeData_DC_Type>& types, int mode, WorkContext& work);
    void RemoveEmptyFolders(const std::vector<TTreeData_DC_Type>& types, WorkContext& work);
    void RemoveEmptySubfolders(const std::wstring& folder, const std::wstring& top, WorkContext& work);
    void Results_RemoveDeleted();
    void Results_Clear();

    // Results of that category, and how many of them are checked.
    uint32_t Results_CountByIndex(int32_t index, uint32_t& checked) const;
    // The page's filter: category 0 shows every result, another only its own; a search
    // text shows only results whose upper-cased path contains it.
    void Results_ApplyFilter(int32_t index, const std::wstring& searchText);

    // The report: "Report created: " with the time, "Files found: " with the count, an
    // empty line and every path. Nothing without results.
    std::wstring Report_Text(TDateTime created) const;
    // Replaces the report file (ANSI code page); false without results or when it cannot be written.
    bool Report_Write(const std::wstring& file, TDateTime created) const;

private:
    // How the progress of one part of a search counts in the whole: the reports of that
    // part are moved by Base within Total; Total 0 reports the part on its own.
    struct RunSteps {
        uint64_t Unit = 1, Base = 0, Total = 0;
    } steps_;
    uint64_t failed_ = 0;   // checked results the last deletion left
    void scan_types(const std::vector<TTreeData_DC_Type>& types, WorkContext& work);
    void index_results();
    // Whether a result lists the path already (in any case when asked so).
    bool listed(const std::wstring& fullPath, uint64_t key, bool anyCase);
    void find_profiles(WorkContext& work);
    void scan_type_entry(const TTreeData_DC_Type& type, size_t i, WorkContext& work);
    bool delete_one(TTreeData_DC_File& result, FilesBelowRun& run);

    // Every result's position by a case-blind hash of its path (equal keys are compared),
    // chained through arrays: indexing a found file allocates nothing of its own.
    struct PathIndex {
        std::vector<uint64_t> Keys;     // one per result
        std::vector<uint32_t> Next;     // per result: 1 + the next result in its bucket, 0 ends
        std::vector<uint32_t> Buckets;  // 1 + the first result in the bucket; a power of two of them
        void Clear();
        // Indexes the result at position Keys.size().
        void Add(uint64_t key);
    };
    PathIndex pathIndex_;
    std::wstring manualRoot_;
};
