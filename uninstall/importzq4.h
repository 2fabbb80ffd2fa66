// Import of the previous product generation's result files (".QSN"): the typed-value
// stream is parsed without any window, and the files and registry values it records as
// installed become an installation log pair in the folder the caller names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Deepest nesting of items, folders and keys read; registry keys cannot nest deeper.
inline constexpr int OLDLOG_MAX_DEPTH = 512;
// Longest kept item path.
inline constexpr size_t OLDLOG_MAX_ITEM_PATH = 2047;
// The log lines one old log may yield, in characters: a floor and so many per byte of the
// old log. Every line repeats the names of the folders or keys above it, so a long name
// over many short entries multiplies; real logs stay far below this.
inline constexpr int64_t OLDLOG_OUTPUT_FLOOR = int64_t{1} << 20;
inline constexpr int64_t OLDLOG_OUTPUT_PER_BYTE = 64;

// What the import takes from one old log, in file order.
struct OldLogContent {
    std::wstring UserName;                    // who recorded it; may be empty
    std::vector<std::wstring> Files;          // [Files_Added], duplicates kept
    std::vector<std::wstring> Registry;       // [Registry] lines, duplicates kept
    std::wstring UndoText;                    // the registry-undo script, without byte-order mark
    bool RegistryItemsKept = false;           // without them no undo file is written
    int64_t TotalBytes = 0;
    std::vector<std::wstring> UninstallKeys;  // sorted ignoring case, no duplicates
    // Damage in the data blocks that was stepped over (the import goes on after it).
    std::vector<std::wstring> SkippedDamage;
};

// The result of one import. Error is the HTML text for the error dialog (it names the
// old log's full path); it is empty when the import worked or the user declined it.
struct OldLogImportResult {
    bool Written = false;
    std::wstring Error;
    std::wstring LogPath;  // the log written (or that would have been)
    OldLogContent Content;
};

// Asked once, after the header, when the log names a user other than the current one:
// true imports it anyway.
using OldLogAcceptUser = std::function<bool(const std::wstring& recordedUser)>;

// Reads the old log (opened for reading only, others may read and write it meanwhile) and
// writes its installation log and, when registry items were kept, its undo file into the
// logs folder; a log of that name is replaced, and an undo file of that name that the new
// log does not have is removed, so no stale undo file is joined to it. Damage in the
// structure (wrong header or block marker, a wrong type byte, a count, length or nesting
// beyond what the file can hold, its end inside a value) fails this file only; damage in
// the data blocks ends the entry it is found in. Each byte of a data block is read for one
// item only: an item whose data offset lies in data an earlier item read is passed over,
// and one whose entries run into such data ends there. A value whose key would make the
// undo script delete a whole key is left out. Lines beyond OldLog_OutputBudget fail the
// file. The old log is never changed.
OldLogImportResult OldLog_Import(const std::wstring& oldLogPath, const std::wstring& logsFolder,
                                 const std::wstring& currentUser, const OldLogAcceptUser& acceptOtherUser);

// The characters of log lines an old log of this many bytes may yield.
int64_t OldLog_OutputBudget(int64_t oldLogSize);

// "(ZQ4) " and the old log's file name with every "_" as ".".
std::wstring OldLog_DisplayName(const std::wstring& oldLogPath);
// The installation log the old log becomes in the logs folder.
std::wstring OldLog_TargetLog(const std::wstring& oldLogPath, const std::wstring& logsFolder);

// The dialogs of one import, supplied by the page that runs it.
struct ImportOldLogDialogs {
    std::function<void(const std::wstring& html)> ShowError;
    // The question about another user's log, default answer yes; true for yes.
    std::function<bool(const std::wstring& html)> AskYes;
};

// Imports one old log into the logs folder with the current user's logon name: asks about
// another user's log, shows an error naming the file when it cannot be imported, and
// returns true when the new log was written.
bool ImportOldLog(const std::wstring& oldLogPath, const std::wstring& logsFolder, const ImportOldLogDialogs& dialogs);
