// The store of registry backups: lists the description files of the backups folder as
// records, describes, deletes and restores them. No window: the backups page shows the
// records through its view unit (view_Backups.h), and tests run it on scratch folders.
#pragma once

#include "datetime.h"

#include <cstdint>
#include <string>
#include <vector>

class WorkContext;

// One backup: a description file (".ini") and, beside it, its ".reg" file and the saved
// copies of files its [Files] section names.
struct TTreeData_Backup {
    std::wstring Modul;             // [Backup] Modul
    std::wstring Action;            // [Backup] Action
    std::wstring Display;           // [Backup] Display
    std::wstring FullPath_Inifile;  // the description file
    std::wstring FullPath_regfile;  // beside it: its name with the extension ".reg" for ".ini"
    // The ".reg" and ".ini" files plus the existing saved copies; a missing file counts -1.
    int64_t size = 0;
    // [Backup] DateTime; the description file's creation time when that is missing or
    // lies 1000 days or more from now.
    TDateTime DateTime = 0;
    std::wstring User;  // [Backup] User
    // Chosen for the selection-based operations (the page keeps it in step with its tree).
    bool Selected = false;
};

// The column order of the backups tree and of the record comparison.
enum TBackupColumn { colModul = 0, colDisplay = 1, colSize = 2, colUser = 3, colDateTime = 4 };

// <0, 0, >0 by the column: Modul, Display and User as upper-case texts compared
// ordinally, size and DateTime as numbers.
int Compare_Backups(const TTreeData_Backup& a, const TTreeData_Backup& b, int column);

// Whole days between the date and now (absolute, fraction cut off).
int Backup_DaysSince(TDateTime dateTime, TDateTime now);
// "<size div 1024, at least 1> KB".
std::wstring Backup_SizeText(int64_t size);
// The date and time in the user's regional form (short date, time to the minute); empty for 0.
std::wstring Backup_DateText(TDateTime dateTime);
// What the backup did: Display, or the action's message with "%1" as Display. `painter`:
// the list's text, which also names automatic backups (Action "AUTO").
std::wstring Backup_ActionText(const TTreeData_Backup& d, bool painter);

// A backup's .reg file as a restore takes it, read once with the one reading of registry
// scripts (UndoScript.h), which the removal by log applies to undo files: what reg.exe
// would read as a line, the restore reads as that line too. Importable only for UTF-16
// with its byte-order mark (no lone surrogate) and the registry editor's header first,
// every line understood, the last one ended by CR LF, and only keys of HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER and HKEY_USERS (long or short names). What is imported is Script,
// written anew from what was read, never the file itself.
struct TBackupRegReading {
    bool Importable = false;
    std::wstring Refusal;   // why not, for the debugger line and the restore's report
    std::wstring Script;    // the text to import (UndoScript_Text of the operations)
    size_t KeyLines = 0;    // key lines read (each saved key or value gave one at least)
    size_t ValueLines = 0;  // value lines read
};
TBackupRegReading Backup_ReadRegFile(const std::vector<unsigned char>& bytes);
bool Backup_RegFileIsImportable(const std::vector<unsigned char>& bytes);
// A [Files] key that may name a saved copy beside the description file: a plain name
// without path separators, drive colon or "..".
bool Backup_IsPlainFileKey(const std::wstring& key);

// A part of a backup that its last restore did not bring back, as facts for the page to
// word: which part, why, and what the description says it held.
struct TBackupRestoreGap {
    enum class TPart {
        Registry,           // the .reg file's keys and values (SavedKeys, SavedValues)
        SavedFile,          // one saved copy (Target: where it belongs)
        UnnamedFiles,       // Count [Files] entries that name no plain file
        ServiceStartTypes,  // the services' start types the registry part carries
        Nothing,            // the backup holds nothing to restore
    };
    enum class TReason {
        None,
        Missing,        // its file is not in the backups folder
        Damaged,        // the .reg file is not a sound registry script
        Cut,            // the .reg file holds less than its description says was saved
        StillWritten,   // a run is still writing the backup
        NotImported,    // read, but not imported (unreadable, or the import failed)
        TargetRefused,  // the place it belongs is no place a restore writes to
        NotCopied,      // the copy to its place failed
    };
    TPart Part = TPart::Nothing;
    TReason Reason = TReason::None;
    int SavedKeys = 0;
    int SavedValues = 0;
    std::wstring Target;
    size_t Count = 0;
};

class TBackups {
public:
    // Where the store lies; the product's own unless a test points it elsewhere.
    struct Places {
        std::wstring BackupsFolder;  // the program folder's "Backups"
        std::wstring SystemFolder;   // where reg.exe is taken from
        static Places Product();
    };

    TBackups() : TBackups(Places::Product()) {}
    explicit TBackups(Places places) : places_(std::move(places)) {}

    const Places& GetPlaces() const { return places_; }

    // The records, in the sort order below after every read.
    std::vector<TTreeData_Backup> Items;
    // The order Read_Backups sorts by; column -1 keeps the folder's order.
    int SortColumn = colDateTime;
    bool SortDescending = true;
    // Deletions move the files to the recycle bin instead of deleting them.
    bool FLAG_USE_RECYCLEBIN = false;

    // Removes what interrupted writes of backups left in the backups folder: the new files
    // of the writer of whole files ("<backup>.reg.<hex>.new", "<backup>.ini.<hex>.new") and the
    // exporter's and folder probe's temporary files ("zqr<hex>.tmp", "zqb<hex>.tmp"). A file
    // still open for its write stays. Called when the module starts.
    void Remove_Leftovers() const;
    // Reads one record per "*.ini" file of the backups folder (not recursive) and sorts.
    void Read_Backups(WorkContext& work);
    // Sorts the records again (stable) by SortColumn and SortDescending.
    void Sort();

    // [Backup] SavedKeys, SavedValues and [Files] FileCount; missing or negative counts give 0.
    void Get_Details(const TTreeData_Backup& data, int& SavedKeys, int& SavedValues, int& FileCount) const;
    // The saved copies of the backup's [Files] entries: in the backups folder, the description
    // file's name with "." and the key for its extension; keys that are no plain name are
    // left out.
    void ExtraFiles_Get_Filenames_in_BackupDir(const std::wstring& inifile, std::vector<std::wstring>& FileNames) const;

    // Removes the files of every selected record (saved copies, ".reg", ".ini") and counts
    // each in the statistics. Files that cannot be removed stay and are not reported.
    void Delete_Selected_Backups(WorkContext& work);
    // Restores the first selected record; true only when every part came back: each saved
    // file copied to its place, and the .reg file, holding all that the description counts
    // as saved, imported. Otherwise LastRestoreMissing says what did not come back.
    bool Restore_Selected(WorkContext& work);
    const std::vector<TBackupRestoreGap>& LastRestoreMissing() const { return missing_; }

    int Get_Days_since_Backup(const TTreeData_Backup& data) const;
    // Records older than DayCount days.
    int Get_OldCount(int DayCount) const;
    // Selects exactly the records older than DayCount days; their number.
    int Select_OldBackups(int DayCount);
    // Whether the first selected record was made by another user (false when none is).
    bool created_by_different_User() const;

    // The selected records, in list order.
    std::vector<const TTreeData_Backup*> Selected() const;
    int SelectedCount() const;

private:
    struct SavedCopy {
        std::wstring Key;
        std::wstring Path;
    };
    std::vector<SavedCopy> SavedCopies(const std::wstring& inifile) const;
    // The [Files] entries, refused ones included (none unless FileCount is above 0).
    size_t FileEntryCount(const std::wstring& inifile) const;
    bool RemoveFile(const std::wstring& path) const;
    // True when every saved file is back at its place; `copied` counts those that are.
    bool RestoreFiles(const std::wstring& inifile, WorkContext& work, int& copied);
    // The backup's files, named from the description file's own name and found in the
    // backups folder, wherever the record says its description lies.
    std::wstring FileInBackups(const std::wstring& inifile, const std::wstring& extension) const;
    bool ImportRegFile(const std::wstring& inifile, const std::wstring& regfile, std::wstring& importedScript);
    void RegistryMissing(const std::wstring& inifile, TBackupRestoreGap::TReason reason);
    void FileMissing(const std::wstring& target, TBackupRestoreGap::TReason reason);

    Places places_;
    std::vector<TBackupRestoreGap> missing_;
};
