// File-system chores of every module: drive space and letters, locked files, recycle-bin
// deletes, file size and creation time, folder listings and recursive searches that keep
// the user interface alive and stop on the global abort flag, and empty-folder removal.
// No walk ever descends into a reparse point (junction, symbolic link, mount point); a
// reparse point counts as content, so empty-folder removal never removes one nor anything
// behind it.
// Every helper that deletes, recycles or moves acts on exactly the object it is given: it
// refuses a path that the system would read as another one (relative, trailing dots or
// blanks, "." or "..", doubled separators, wildcards, streams, device forms) and a path
// with a link on any component from below its drive or share root down to the object
// itself (Path_IsFreeOfReparsePoints). A link is refused rather than removed: the shell
// may recycle a link's target, and under Wine even DeleteFileW deletes the target.
#pragma once

class WorkContext;

#include "datetime.h"
#include "win_handles.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Existence tests (a file is not a folder and the other way round) and the full form of a path.
bool File_Exists(const std::wstring& path);
bool Folder_Exists(const std::wstring& path);
std::wstring Path_FullPath(const std::wstring& path);
// Whole file into memory; false when it cannot be opened or read (or exceeds 2 GB).
bool File_ReadAllBytes(const std::wstring& path, std::vector<BYTE>& bytes);
// Writes the bytes to a new file beside it ("<path>.<unique>.new") and moves that over the file only when complete, so
// the old content stays when the write fails. A read-only attribute of the file is lifted.
bool File_WriteReplacing(const std::wstring& path, const void* data, size_t size);
// The same for a file written in pieces: they go through one small buffer into the new
// file, which replaces the file in Commit only when every piece was written; without a
// successful Commit the new file is deleted and the old content stays. A text of many
// megabytes is thus never made whole in memory.
class FileReplacingWriter {
public:
    explicit FileReplacingWriter(const std::wstring& path);
    ~FileReplacingWriter();
    FileReplacingWriter(const FileReplacingWriter&) = delete;
    FileReplacingWriter& operator=(const FileReplacingWriter&) = delete;

    void Write(const void* data, size_t size);
    bool Commit();

private:
    bool WriteOut(const void* data, size_t size);
    void Discard();

    std::wstring path_, temp_;
    zq::unique_file file_;
    std::unique_ptr<BYTE[]> buffer_;
    size_t used_ = 0;
    uint64_t total_ = 0;
    bool failed_ = false;
};

// GetDiskFreeSpaceEx of letter + ":\"; on failure both outputs are -1.
bool Disk_GetDriveSpace(wchar_t letter, int64_t& freeForCaller, int64_t& total);
// Letters of fixed and RAM-disk drives from B to Z, such as "CD" (A is never tested).
std::wstring Disk_GetFixedDriveLetters();
// The same from a drive-type source (GetDriveType of "X:\").
std::wstring Disk_FixedLettersOf(const std::function<UINT(wchar_t letter)>& driveType);

// True when the path names a place on a local fixed drive: "X:\..." (or its long form
// "\\?\X:\...") on a drive whose root the system reports as DRIVE_FIXED. Other computers'
// paths ("\\server\share\...", "//server/...", "\\?\UNC\..."), other device forms, relative
// and drive-relative paths and letters mapped to network shares fail. Decided from the
// text and the drive's type alone: the path itself is never opened, so a name of another
// computer is never resolved (which would hand it this user's credentials).
bool Path_IsOnLocalFixedDrive(const std::wstring& path);
// The same with the drive type from the given source (GetDriveType of "X:\").
bool Path_IsOnLocalFixedDriveOf(const std::wstring& path, const std::function<UINT(wchar_t letter)>& driveType);

// Drive types asked once per letter while it lives, for one run over many paths: asking
// costs a visit to the drive (seconds for a few hundred paths under some systems), and a
// drive's type does not change under one run. Not kept for the process's life, where
// drives come and go. The source is GetDriveType of "X:\" unless one is given.
class DriveTypeCache {
public:
    explicit DriveTypeCache(std::function<UINT(wchar_t letter)> source = {});
    // The type of the drive of an upper-case letter.
    UINT TypeOf(wchar_t letter);
    // As Path_IsOnLocalFixedDrive.
    bool IsOnLocalFixedDrive(const std::wstring& path);

private:
    std::function<UINT(wchar_t letter)> source_;
    UINT types_[26] = {};
    bool known_[26] = {};
};

// True when the file cannot be opened for reading and writing without sharing; a
// missing file counts as locked.
bool File_IsLockedRaw(const std::wstring& file);
// False for a missing file, else as File_IsLockedRaw.
bool File_IsLocked(const std::wstring& file);

// Paths the shell may move or delete: absolute (drive or UNC), not a drive or share
// root, without "*", "?", "." or ".." parts, no device form ("\\?\", "\\.\").
bool Path_IsSafeForShell(const std::wstring& path);
// True when no component of the absolute path, from below its drive or share root down to
// the last, is a reparse point that redirects its name (junction, symbolic link, mount
// point; one whose kind is unknown counts as one). Cloud placeholders and deduplicated
// files pass. A missing component ends the test (nothing lies behind it); a path without
// such a root, or a component whose attributes cannot be read, fails.
bool Path_IsFreeOfReparsePoints(const std::wstring& path);
// Moves a file (never a folder) without confirmation, replacing a file (never a folder) at
// the target. Source and target follow the rule at the top (the target may also be a drive
// root, which keeps the file's name). Both folders are reached from the drive's root one
// name at a time (ConfinedFolder, file_security.h) and the file is moved through the handle
// that was checked, under a passing name first and checked again there; what arrives
// instead (under Wine, a link a host program switched in for the name) is never followed:
// a plain file or folder goes back, a link goes as a name where the system lets it. Between
// volumes the content is copied through the handle and the source deleted through it.
bool File_ShellMove(const std::wstring& source, const std::wstring& target);
// Recycle-bin deletes (undo allowed), following the rule at the top.
// Quiet and NoErrorUI: false when the file does not exist; no confirmation;
// NoErrorUI also without the shell's error dialogs.
bool File_RecycleQuiet(const std::wstring& file);
bool File_RecycleNoErrorUI(const std::wstring& file);
// Files and folders, no existence test, no confirmation.
bool File_RecycleWide(const std::wstring& path);
// With the shell's own confirmation; false when the file does not exist.
bool File_RecycleConfirm(const std::wstring& file, HWND owner = nullptr);

// -1 when missing or a folder.
int64_t File_GetSize(const std::wstring& file);
// Local date-time in 2-second steps; 0 on failure.
TDateTime File_GetCreationTime(const std::wstring& file);
// Clears a read-only attribute (restored when the delete fails) and deletes the file;
// follows the rule at the top.
bool File_Delete(const std::wstring& file);
// For files found in folders that others may write: the file goes to the recycle bin only
// when it is a plain file that lies below the root folder as written, reached from its
// drive's root one name at a time through no link (ConfinedFolder, file_security.h). The
// shell takes names, so the file is first moved through its handle into a new folder that
// only administrators can write at the root of its volume ("$Quorvane staging ..."),
// checked there once more and recycled from there by name; the folder goes afterwards (it
// stays only around a link that Wine moved in and cannot take away). A file the shell does
// not take is moved back. Plain local paths only. errorUI lets the
// shell show its error dialogs (File_RecycleQuiet's flags); without, File_RecycleNoErrorUI's.
bool File_RecycleBelow(const std::wstring& file, const std::wstring& root, bool errorUI);
// File_Delete for such files (File_DeleteConfined): the walk holds every folder on the way
// while the file is checked and deleted through one handle, so a folder swapped for a link
// meanwhile cannot redirect the delete. Fails like DeleteFileW for a file that others hold
// open without sharing the delete.
bool File_DeleteBelow(const std::wstring& file, const std::wstring& root);

// File_DeleteBelow and File_RecycleBelow over many files (a cleaner's deletion): the same
// checks and the same result for each file, at the speed of the disk. Each folder is walked
// from its drive's root once while the run works in it (HeldFolderCache, file_security.h),
// and the files to recycle pass through one staging folder per volume, from which the shell
// takes them in batches. Nothing is held, and nothing waits in a staging folder, after
// Finish or the end of the object: the run's own removal of emptied folders comes then.
class FilesBelowRun {
public:
    // errorUI as File_RecycleBelow's; a file the shell did not take is handed to it again up
    // to extraShellAttempts times, 50 ms apart, before it is put back.
    explicit FilesBelowRun(bool errorUI = false, int extraShellAttempts = 0);
    ~FilesBelowRun();
    FilesBelowRun(const FilesBelowRun&) = delete;
    FilesBelowRun& operator=(const FilesBelowRun&) = delete;

    // As File_DeleteBelow.
    bool Delete(const std::wstring& file, const std::wstring& root);
    // The shell's answer for one file: recycled, or put back where it was (the error kept).
    using Recycled = std::function<void(bool recycled, DWORD error)>;
    // The first half of File_RecycleBelow: the file, checked as there, is moved into the
    // volume's staging folder, or false (nothing moved, `done` never called). Its recycling
    // follows with the batch, at the latest in Flush, which calls `done`.
    bool Recycle(const std::wstring& file, const std::wstring& root, Recycled done);
    // Hands every staged file to the shell now.
    void Flush();
    // Flush, then lets go of every folder and removes the staging folders.
    void Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Folder arguments may end with "\" or not; listed paths are folder + "\" + name.
// Long walks take the caller's work context, which pumps and stops them as its owner chose.
// Names (not paths) of the direct sub-folders; the listing always completes.
void Folder_GetSubfolderNames(const std::wstring& folder, std::vector<std::wstring>& list, WorkContext& work);
// Files (not folders) of the folder matching the mask; search errors are swallowed.
void Folder_FindFiles(const std::wstring& folder, const std::wstring& mask, std::vector<std::wstring>& list);
// Matching files of the folder and all sub-folders; stops when the work is stopped.
void Folder_FindFilesRecursive(const std::wstring& folder, const std::wstring& mask,
                               std::vector<std::wstring>& list, WorkContext& work);
// True when neither the folder nor any sub-folder holds a file (or a reparse point).
bool Folder_IsTreeEmpty(const std::wstring& folder);

struct FileEnumCallback {
    std::function<void(const std::wstring& folder, const WIN32_FIND_DATAW& data, LPARAM extra)> OnFile;
    LPARAM Extra = 0;
    // Asked before a folder is listed, the start folder included (with "\" at the end);
    // false leaves the folder and everything below it out. Unset: every folder is walked.
    std::function<bool(const std::wstring& folder)> EnterFolder;
    // False lists the start folder alone.
    bool Recurse = true;
    // Files whose names begin with "." are listed too (by default they are left out).
    bool DotFiles = false;
    // Sub-folders whose names begin with "." are walked too ("." and ".." never are).
    bool DotFolders = false;
};
// Calls OnFile for every matching file of the tree (folder given with "\" at the end);
// stops when the work is stopped. The one walk of a folder tree: sub-folders whose names
// begin with "." (unless DotFolders) and device entries are left out, and a reparse point (junction, symbolic
// link, mount point) is never entered, the start folder included. Listing asks for the
// basic information level (no short names) in large fetches where the system has them.
void Folder_EnumerateFilesEx(const FileEnumCallback& callback, const std::wstring& folder,
                             const std::wstring& mask, WorkContext& work);

// Removes every empty folder below the folder, deepest first; the folder itself stays
// (unless depth is above 0). The folder follows the rule at the top.
void Folder_RemoveEmptySubfolders(const std::wstring& folder, int depth = 0);
// Removes the folder and its empty sub-folders (attributes cleared first); files are never
// deleted, so a folder that holds one stays. True when the folder is gone afterwards.
// The folder follows the rule at the top (so root paths are refused too).
bool Folder_RemoveEmptyTree(const std::wstring& folder);

// Matching files of the folder and all sub-folders, without message processing or abort flag.
void ListFilesRecursive(const std::wstring& folder, const std::wstring& mask, std::vector<std::wstring>& list);
