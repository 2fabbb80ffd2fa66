// Whether a file may be left to the system's deletion at restart. That deletion runs as
// SYSTEM by the path given now: a folder on the path that someone else can replace by a
// link before the restart turns it into the deletion of whatever the link leads to.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// True when the owner or the DACL lets a SID other than Administrators, SYSTEM and
// TrustedInstaller change the folder or what it holds: the owner is another SID, or an
// ACE that applies to the folder itself grants another SID write, add-subfolder, delete,
// delete-child, WRITE_DAC or WRITE_OWNER (generic rights mapped to file rights). A missing
// (null) DACL or an allowing ACE of a kind that cannot be read counts as changeable;
// denying ACEs are not relied upon. At a drive root, creating files and folders is left
// out: new names cannot replace the folders already on a path (Windows lets users create
// folders at the root of the system drive).
bool SecurityDescriptor_ChangeableByNonAdmins(PSECURITY_DESCRIPTOR sd, bool driveRoot);

// The folder's own owner and DACL (never those of what a link there leads to); true
// (changeable) when they cannot be read.
bool Folder_ChangeableByNonAdmins(const std::wstring& folder, bool driveRoot);

// True when any folder on the path, from its drive root ("X:\") down to its parent, can
// be changed by non-administrators, or the path has no drive root or an empty, "." or
// ".." element.
bool Path_FoldersChangeableByNonAdmins(const std::wstring& path);
// The same with the folder test given.
bool Path_FoldersChangeableByNonAdminsOf(const std::wstring& path,
                                         const std::function<bool(const std::wstring& folder, bool driveRoot)>& folderChangeable);
