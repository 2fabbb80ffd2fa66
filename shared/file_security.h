// Who may change a file or folder. ZQ7 runs as administrator and acts on files that other
// programs wrote (installation logs, undo files) and on paths it deletes later (at restart):
// these checks decide whether such a file can be trusted and whether a path can be
// redirected by someone without administrator rights.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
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
