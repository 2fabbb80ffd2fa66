// The one writer of registry backups: a ".reg" file that "reg import" turns back into
// the saved state, and a ".ini" description beside it (module, action, display text,
// user, counts). Callers save before every change they make to the registry.
#pragma once

#include "datetime.h"

#include "vurn_REG.h"
#include "win_handles.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// "<folder>\<MODULE>_<yyyy_mm_dd_hh_nn_ss_zzz>.reg"; creates the folder and resets the
// running counters. Empty when the folder cannot be created or written: callers must then
// not change anything they meant to back up.
std::wstring Backup_NewFileName(const std::wstring& folder, const std::wstring& module);
// The description file of a backup: the file's own ".reg" extension (any case) replaced by
// ".ini", beside it.
std::wstring Backup_InfoFileName(const std::wstring& backupFile);
// A registry script for reg.exe to import, written under a new name ("zqr<hex>.tmp") in the
// backups folder `folder`, made as Backup_NewFileName makes it: UTF-16LE behind its mark, the
// one form reg.exe reads that holds every name. Only administrators write there, so nobody
// changes the script between its writing and reg.exe's reading by name (the temporary folder
// is the user's own, which the user's programs without elevation write too). Empty when it
// could not be written whole (nothing is left behind then). The caller deletes it after the
// import; one a killed run left is a leftover the backups page removes.
std::wstring Backup_WriteImportCopy(const std::wstring& folder, const std::wstring& script);
// The description's record of the .reg file's length in bytes when its counts were last
// written: the file is never shorter while whole, since blocks only come in front of the
// earlier ones. Descriptions of earlier versions lack it.
inline constexpr wchar_t BACKUP_REGFILE_BYTES_KEY[] = L"RegFileBytes";

// Saves the key with everything below it in the form "reg import" gives back exactly (read
// through the key's own handles: no process per key), or a block that deletes it again when
// it does not exist yet. True when the block is in the backup; false when a key or value
// name that no .reg line can carry (reg_script.h) makes an exact block impossible, and for
// a registry link (the key itself or one below it): a .reg file cannot make one again.
bool Backup_SaveRegistryKey(HKEY root, const std::wstring& key, const std::wstring& backupFile,
                            RegView view = RegView::Default);
// Saves one value exactly (any type and size), or a line that deletes it again when it does
// not exist. Names and texts are always escaped as "reg import" needs them; false for a
// key path or name that no .reg line can carry (reg_script.h). `leadingLines` (comment
// lines with their line ends) go in front of the block.
bool Backup_SaveRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name,
                              const std::wstring& backupFile, RegView view = RegView::Default,
                              const std::wstring& leadingLines = {});
// Writes [Backup] of the description file and adds the counters to the statistics.
bool Backup_WriteInfo(const std::wstring& backupFile, const std::wstring& module, const std::wstring& action,
                      bool setDate, const std::wstring& display);
// Adds what was saved since Backup_WriteInfo; removes a description that describes nothing.
void Backup_UpdateInfo(const std::wstring& backupFile);
// Puts the UTF-16 text directly behind the file's header, before the earlier blocks.
bool Backup_AppendRegText(const std::wstring& text, const std::wstring& backupFile);
// The user name stored in backups ("Default" for short or non-Latin-initial names).
std::wstring Backup_GetUserName();
std::wstring Backup_UserNameRule(const std::wstring& name);

// One value line in "reg import" syntax for the given type and data ("NAME=..." or "@=...").
// A REG_SZ that is not one plain line of text (or holds a lone surrogate) is written as hex(1).
std::wstring Backup_ValueLine(const std::wstring& name, DWORD type, const std::vector<BYTE>& data);

// The description's DateTime as the user reads it: the regional short date and long time
// ("15.12.2026 19:47:58"). Reading takes that form in the user's current settings and the
// "2026-12-15 19:47:58" of earlier descriptions; a regional text that the settings now read
// otherwise (day and month swapped after a change of region) yields to the time stamp of
// the file name. 0 when neither gives a date.
std::wstring Backup_DateTimeText(TDateTime value);
TDateTime Backup_ReadDateTime(const std::wstring& infoFile);
// The local time in a backup file's name (".reg" or ".ini"); 0 for a name without one.
TDateTime Backup_StampOfFileName(const std::wstring& file);

// The blocks of one ".reg" file whose blocks stand newest first, saved without rewriting the
// file: each save is one append to "<file>.journal", held by the system when it returns (a
// kill of the writer next loses nothing), so that a save costs the same however large the
// file has grown. Fold puts the blocks saved since, newest first, behind the file's header
// and in front of its earlier blocks, through a temporary file that replaces it only when
// complete: the bytes that putting each block in front of the file when it was saved would
// have given. One writer: the journal is held open and shared for reading only. Not guarded.
class TRegBlockJournal {
public:
    enum class Kind : uint32_t { Text = 0, Key = 1, Value = 2 };

    explicit TRegBlockJournal(std::wstring regFile);
    // Lets the journal go as it is: blocks not folded stay in it for Backup_FoldJournal.
    ~TRegBlockJournal() = default;
    TRegBlockJournal(const TRegBlockJournal&) = delete;
    TRegBlockJournal& operator=(const TRegBlockJournal&) = delete;

    static std::wstring JournalName(const std::wstring& regFile) { return regFile + L".journal"; }
    const std::wstring& FileName() const { return file_; }

    // The blocks of Backup_SaveRegistryKey / Backup_SaveRegistryValue; false when no exact
    // block can be made or the journal did not take it.
    bool SaveKey(HKEY root, const std::wstring& key, RegView view = RegView::Default);
    bool SaveValue(HKEY root, const std::wstring& key, const std::wstring& name, RegView view = RegView::Default,
                   const std::wstring& leadingLines = {});
    // A block in "reg import" syntax (UTF-16 lines with their line ends). The journal is made
    // on the first block; one that exists already is never taken over (its blocks belong to
    // another writer or a killed one: Backup_FoldJournal).
    bool Put(std::vector<BYTE> block, Kind kind);
    // Puts the blocks saved since into the file; `folded` gets the journal's length after
    // the file holds them and before the journal starts again. False (the blocks stay
    // pending and in the journal) when the file could not be replaced.
    bool Fold(const std::function<void(int64_t journalBytes)>& folded = {});
    // Closes the journal; deleted when nothing in it waits for a fold. True then.
    bool Release();

    bool HasPending() const { return !pending_.empty(); }
    // A write failed: the journal ends there and takes no more blocks.
    bool Broken() const { return broken_; }

private:
    std::wstring file_;
    zq::unique_file journal_;                   // the blocks since the last fold
    std::vector<std::vector<BYTE>> pending_;    // the same blocks, oldest first
    bool broken_ = false;
};

// Folds a journal that a writer killed before its fold left beside the ".reg" file into it
// and removes the journal. Blocks that the file holds in front already (a kill after the
// fold and before the journal was emptied) are not put in twice. True when no journal is
// left; a journal that a running writer holds open is left alone (false).
bool Backup_FoldJournal(const std::wstring& regFile);

// One backup from its description to its last block, for every module that changes the
// registry. The description (".ini") is written when the session is made, so that a backup
// is listed before the first deletion it protects; each Save is on disk (appended to the
// backup's journal) when it returns true, and the caller may then change what it saved, so a
// save costs the same however large the backup has grown. Flush puts the journal's blocks,
// newest first, into the ".reg" file; Close (or the destructor) flushes and removes a
// description that describes nothing.
class TRegistryBackupSession {
public:
    // A new backup in `folder` for the module and action code, described at once.
    TRegistryBackupSession(const std::wstring& folder, const std::wstring& module, const std::wstring& action,
                           const std::wstring& display = {});
    ~TRegistryBackupSession();
    TRegistryBackupSession(const TRegistryBackupSession&) = delete;
    TRegistryBackupSession& operator=(const TRegistryBackupSession&) = delete;

    // False when no backup could be named or described: callers then change nothing.
    bool Described() const { return described_; }
    explicit operator bool() const { return described_; }
    const std::wstring& FileName() const { return file_; }
    const std::wstring& InfoFileName() const { return info_; }

    // As Backup_SaveRegistryKey / Backup_SaveRegistryValue; false once closed.
    bool SaveKey(HKEY root, const std::wstring& key, RegView view = RegView::Default);
    bool SaveValue(HKEY root, const std::wstring& key, const std::wstring& name, RegView view = RegView::Default,
                   const std::wstring& leadingLines = {});
    // A block the caller composed in "reg import" syntax (lines with their line ends); not counted.
    bool SaveText(const std::wstring& block);
    // Rewrites the action and display text (a run's summary at its end).
    bool Describe(const std::wstring& action, const std::wstring& display);
    // Puts the blocks saved since into the ".reg" file and the counts so far into the
    // description (a backup kept open across several changes calls it after each).
    bool Flush();
    // Flushes; later saves are refused. True when the description is complete.
    bool Close();

    int SavedKeys() const { return keys_; }
    int SavedValues() const { return values_; }

private:
    std::wstring module_, action_, file_, info_;
    bool described_ = false;
    bool closed_ = false;
    int keys_ = 0;
    int values_ = 0;
    int flushedKeys_ = 0;
    int flushedValues_ = 0;
    std::unique_ptr<TRegBlockJournal> journal_;  // the blocks since the last flush
};

// Folds the journal that a session killed before its flush left beside the ".reg" file into
// it and adds its counts to the description. True when no journal is left; a journal that a
// running session holds open is left alone (false).
bool Backup_CompleteInterrupted(const std::wstring& backupFile);

// Running counters since the last Backup_NewFileName / Backup_WriteInfo.
int Backup_SavedKeysCounter();
int Backup_SavedValuesCounter();
