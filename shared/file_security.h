// Who may change a file or folder. ZQ7 runs as administrator and acts on files that other
// programs wrote (installation logs, undo files) and on paths it deletes later (at restart):
// these checks decide whether such a file can be trusted and whether a path can be
// redirected by someone without administrator rights.
#pragma once

#include "win_handles.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

// One entry of a discretionary access list, with its SID as text ("S-1-5-32-544").
struct AccessEntry {
    bool Allow = true;
    BYTE Flags = 0;    // OBJECT_INHERIT_ACE, CONTAINER_INHERIT_ACE, INHERIT_ONLY_ACE...
    DWORD Mask = 0;
    std::wstring Sid;
};

// The owner and access list of one object.
struct ObjectSecurity {
    std::wstring Owner;          // SID text; empty when unknown
    bool HasDacl = true;         // false: a null DACL, which grants everyone everything
    bool DaclProtected = false;  // inherits nothing from its parent
    std::vector<AccessEntry> Entries;
};

inline constexpr wchar_t SID_LOCAL_SYSTEM[] = L"S-1-5-18";
inline constexpr wchar_t SID_ADMINISTRATORS[] = L"S-1-5-32-544";
inline constexpr wchar_t SID_USERS[] = L"S-1-5-32-545";
inline constexpr wchar_t SID_INTERACTIVE[] = L"S-1-5-4";
inline constexpr wchar_t SID_CREATOR_OWNER[] = L"S-1-3-0";
inline constexpr wchar_t SID_TRUSTED_INSTALLER[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// The owner and DACL of a file or folder; nothing when they cannot be read.
std::optional<ObjectSecurity> ObjectSecurity_OfPath(const std::wstring& path);
// The same from a security-descriptor string ("O:BAD:P(A;OICI;FA;;;SY)...").
std::optional<ObjectSecurity> ObjectSecurity_FromSddl(const std::wstring& sddl);

// Where the checks below read an object's security: the file system by default. Wine keeps
// no security descriptors on files (it makes them up from the Unix mode), so the tests give
// a table of their own here.
using SecurityReader = std::function<std::optional<ObjectSecurity>(const std::wstring& path)>;
SecurityReader& Security_Reader();

// SYSTEM, Administrators or TrustedInstaller.
bool Sid_IsAdministrative(const std::wstring& sid);
// The user SID of this process's token; empty when it cannot be read.
std::wstring Process_UserSid();

// The owner is SYSTEM, Administrators, TrustedInstaller or the given user (the one running
// ZQ7): only then did a trusted program write the file. An unknown owner is not trusted.
bool Security_OwnerTrusted(const ObjectSecurity& security, const std::wstring& runningUserSid);
// The file at path has a trusted owner (through Security_Reader).
bool File_OwnerTrusted(const std::wstring& path, const std::wstring& runningUserSid = Process_UserSid());
// The owner and DACL of a file the caller holds open with READ_CONTROL, path being where it
// was opened: what is read through that handle is the content whose owner this is, with no
// second opening by name in between. A reader the tests put in place of the default one
// answers by path instead.
std::optional<ObjectSecurity> ObjectSecurity_OfOpenFile(HANDLE file, const std::wstring& path);
// File_OwnerTrusted for such an open file.
bool OpenFile_OwnerTrusted(HANDLE file, const std::wstring& path,
                           const std::wstring& runningUserSid = Process_UserSid());

// A folder on the way to a file can be swapped for a link by someone without administrator
// rights: they own it, or may delete it, change its DACL or owner, or delete children of
// its parent. The checks use the entries that apply to the object itself.
bool Security_NonAdminsCanReplace(const ObjectSecurity& folder);
bool Security_NonAdminsCanDeleteChildren(const ObjectSecurity& parent);
// Whether any folder on the path of a file, from the drive root down to the file's parent,
// can be changed that way. True as well when a folder's security cannot be read or the path
// is not a plain local path ("C:\...").
bool Path_FoldersChangeableByNonAdmins(const std::wstring& filePath);

// The data folders' access list: SYSTEM and Administrators full control; users read; the
// desktop user (INTERACTIVE) may add files and folders, which then belong to their creator
// alone (the logger runs as the desktop user). Whether a file there may be acted upon is
// decided by its owner.
inline constexpr wchar_t DATA_FOLDER_SDDL[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;CI;0x100006;;;IU)(A;OICIIO;FA;;;CO)";
// Folders only ZQ7 writes (registry backups, snapshots): users read, nothing more.
inline constexpr wchar_t ADMIN_FOLDER_SDDL[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// The folder's security is no looser than the list above (usersMayAdd: DATA_FOLDER_SDDL,
// else ADMIN_FOLDER_SDDL): owned by an administrative SID, protected from inheritance, and
// no entry gives anyone else more.
bool Security_FolderIsTight(const ObjectSecurity& folder, bool usersMayAdd);
// Creates the folder (with missing parents) and gives it that access list when its own is
// looser. A folder that is a link (reparse point) is refused: its target is not ours to
// change. False when the folder is missing afterwards or its security could not be set.
bool Folder_CreateTight(const std::wstring& folder, bool usersMayAdd);

// The owner (SID text) of a file or folder the caller holds open with READ_CONTROL, read
// through that handle (a reader the tests put in place answers by path, as for
// ObjectSecurity_OfOpenFile); nothing when it cannot be read.
std::optional<std::wstring> OpenFile_Owner(HANDLE file, const std::wstring& path);

// A recording folder's access list: SYSTEM, Administrators and the recording user full
// control, nobody else anything, nothing inherited from the data folder above (where every
// desktop user may add). The logger runs as that user; what it records must be what it and
// the setup it watches wrote, so no other user may add a file or folder below it.
std::wstring RecordingFolder_Sddl(const std::wstring& userSid);
// Creates the folder with that list for the user running this process, made so at its
// creation. createNew: the parent must exist, and an existing folder fails with
// ERROR_ALREADY_EXISTS. Otherwise missing parents are made as usual, and an existing
// folder is taken only when it is no link and
// belongs to that user or an administrative account, and gets the list; false for any
// other (another user's folder holds what that user put there).
bool Folder_CreateRecording(const std::wstring& folder, bool createNew);

// The one way ZQ7 changes files and folders below a folder that others may write (profiles,
// Public Documents, the logs folder, any folder a log names): a folder reached one name at
// a time, so that no link planted on the way can lead a delete or a write elsewhere. Each
// folder below the starting one is opened, or created, relative to the open folder above
// it without following a link; a link (junction, symbolic link, mount point) is refused,
// seen through the handle or, as Wine shows a host link only there, in its directory
// entry, and the folder's own location, read through its handle, must be the location of
// the folder above it plus its name. The folders stay open with listing access and without
// delete sharing while the object lives, so none of them can be renamed away and replaced
// by a link meanwhile (the system keeps a folder held that way from being renamed). Files
// are created, opened, deleted and moved the same way, through handles relative to the
// folder. Open starts at a root the user chose, which may itself be a link; FromDriveRoot
// starts at the drive's root, which no standard user can change, for paths that nobody
// chose in full.
// What a walk leaves as the last error when a name on its way is a link or leads elsewhere
// (ERROR_STOPPED_ON_SYMLINK, which the headers give only from Windows 8's version on).
inline constexpr DWORD ERROR_CONFINED_LINK = 681;

class ConfinedFolder {
public:
    // The folder `relative` ("A\B"; empty: the root itself) below `root`, missing folders
    // created when `create` is set. Nothing (the system error kept) when a name on the way
    // is a link or no folder, lies outside the root, or is no plain name ("..", "a:b").
    static std::optional<ConfinedFolder> Open(const std::wstring& root, const std::wstring& relative, bool create);
    // The folder at `folder` ("C:\A\B"; "C:\" itself), walked from its drive's root: no
    // name on the whole path may be a link. Nothing for any other form of path (relative,
    // another computer's, device forms, "." or "..", doubled separators).
    static std::optional<ConfinedFolder> FromDriveRoot(const std::wstring& folder, bool create = false);

    ConfinedFolder(ConfinedFolder&&) noexcept = default;
    ConfinedFolder& operator=(ConfinedFolder&&) noexcept = default;
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;

    HANDLE Handle() const { return chain_.back().get(); }
    // Root and relative path as text, without final "\".
    const std::wstring& Path() const { return path_; }

    // A file of that name in the folder, created new: an existing file or link of the name
    // makes it fail, so nothing but the new file is ever written. `name` may end in
    // ":stream": a new stream of the file of that name.
    zq::unique_file NewFile(const std::wstring& name, DWORD access, DWORD share) const;
    // An existing plain file of the folder (not a link), or a stream of one, opened without
    // following a link.
    zq::unique_file ExistingFile(const std::wstring& name, DWORD access, DWORD share) const;
    // Gives an open file of this volume (opened with DELETE) that name in this folder,
    // replacing a file (never a folder) of the name when `replace`.
    bool MoveInto(HANDLE file, const std::wstring& name, bool replace) const;
    // An existing folder of the folder (not a link), opened without following a link.
    zq::unique_file ExistingFolder(const std::wstring& name, DWORD access, DWORD share) const;
    // Takes the entry of that name away as a name: a new empty file of ours is renamed over
    // it and deleted, so a link goes and never what it leads to. Only for a name that the
    // walk refused as a link (ERROR_CONFINED_LINK): it replaces a plain file just as well.
    // Under Wine a host's link to a folder cannot be replaced, and stays.
    bool RemoveName(const std::wstring& name) const;
    // Deletes the plain file of that name (never a link nor a folder) through the handle
    // that was checked; a read-only attribute is lifted first and put back when the delete
    // fails. Fails like DeleteFileW for a file that others hold open without delete sharing.
    bool RemoveFile(const std::wstring& name) const;
    // Removes the sub-folder of that name when it is empty; never a link.
    bool RemoveEmptyFolder(const std::wstring& name) const;
    // Whether `file`, opened through this folder, and `other`, opened through `from`, are one
    // object: the same number on the same volume. The open checked that each lies in its
    // folder, and an object never leaves its volume, so the volumes are the folders' own and
    // neither handle is asked for its place again (as File_SameObject does).
    bool HoldsSameObject(HANDLE file, const ConfinedFolder& from, HANDLE other) const;

private:
    ConfinedFolder() = default;
    static std::optional<ConfinedFolder> Walk(const std::wstring& root, const std::wstring& relative, bool create);
    zq::unique_file OpenChild(const std::wstring& name, DWORD access, DWORD share, ULONG disposition,
                              bool folder) const;

    std::vector<zq::unique_file> chain_;  // the root first, then every folder below it
    std::wstring resolved_;               // the last folder's volume and place on it, links followed
    std::wstring path_;
};

// A plain local path "X:\A\name" split into its folder ("X:\A") and last name; false for
// any other form (relative, another computer's, device forms, "." or "..", doubled or final
// separators, wildcards).
bool Path_SplitLocal(const std::wstring& path, std::wstring& folder, std::wstring& name);
// Deletes the file at `path` through a ConfinedFolder walked from the drive's root. With
// `below` given, the path must also lie inside that folder as written.
bool File_DeleteConfined(const std::wstring& path, const std::wstring& below = {});
// Removes the folder at `path` the same way when it is empty.
bool Folder_RemoveEmptyConfined(const std::wstring& path);

// Called at the start of every walk from a drive's root (ConfinedFolder::FromDriveRoot) with
// the folder asked for; unset in the product. The tests count walks with it, and the race
// tests wait in it until the swapping process swapped once more, so that each walk races.
using ConfinedWalkObserver = std::function<void(const std::wstring& folder)>;
void ConfinedFolder_SetWalkObserver(ConfinedWalkObserver observer);

// The folders one run of changes below folders that others may write works in (a cleaner's
// deletion, the leftovers of an uninstall): each is walked from its drive's root once and
// kept, with every folder on its way, while the run's files in it go, instead of being
// walked anew for every file. A folder kept is held as the walk holds it, so nothing on its
// way can be renamed meanwhile; only the last few used are kept, and none beyond the run
// (the object's life), so that the run's own removal of emptied folders comes afterwards.
class HeldFolderCache {
public:
    explicit HeldFolderCache(size_t capacity = 8);

    // Acts in the folder at `folder` ("C:\A\B"): through the folder kept from an earlier
    // file, and when that cannot act, through a new walk, as every act did before folders
    // were kept. `act` answers whether it acted, or nothing when the folder could not be
    // acted in (the file could not be opened there), which a new walk is tried for. A folder
    // that failed once is let go, never acted through again. False when no walk reaches the
    // folder (the system error kept).
    bool Act(const std::wstring& folder, const std::function<std::optional<bool>(const ConfinedFolder&)>& act);
    // The kept folder, walked now unless it is kept; nothing when the walk refuses it. Valid
    // until the next call.
    const ConfinedFolder* Folder(const std::wstring& folder);
    // Lets go of the folder.
    void Drop(const std::wstring& folder);
    void Clear() { kept_.clear(); }

private:
    struct Kept {
        std::wstring Path;
        ConfinedFolder Folder;
    };
    std::list<Kept>::iterator find(const std::wstring& folder);
    const ConfinedFolder* walk(const std::wstring& folder);

    size_t capacity_;
    std::list<Kept> kept_;  // the last used first
};

// File_DeleteConfined over many files, with the folders kept between them (HeldFolderCache):
// the same checks and the same result for each file.
class ConfinedDeletions {
public:
    bool RemoveFile(const std::wstring& path, const std::wstring& below = {});
    HeldFolderCache& Folders() { return folders_; }

private:
    HeldFolderCache folders_;
};

// Whether two open handles hold the same file or folder: the same volume and the same
// number on it, read without a question to the mount manager.
bool File_SameObject(HANDLE a, HANDLE b);

// Deletes a file through a handle opened with DELETE: the object opened, never what a name
// leads to now. The deletion happens as the last handle closes; until then `deleteIt` false
// takes it back.
bool File_DeleteOpen(HANDLE file, bool deleteIt = true);
