// The folders of a path checked for rights that let others replace one of them.
#include "reboot_delete_guard.h"

#include "win_handles.h"

#include <aclapi.h>

namespace {

// Administrators, SYSTEM and TrustedInstaller: whoever holds them can do anything anyway.
bool IsTrustedSid(PSID sid) {
    // Builds each well-known SID into a stack buffer and compares it with the given one; a null or
    // invalid SID is never trusted, so its grants count against the folder.
    if (!sid || !::IsValidSid(sid)) return false;
    for (WELL_KNOWN_SID_TYPE type : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
        BYTE buffer[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof(buffer);
        if (::CreateWellKnownSid(type, nullptr, buffer, &size) && ::EqualSid(sid, buffer)) return true;
    }
    // NT SERVICE\TrustedInstaller
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID installer = nullptr;
    // If the TrustedInstaller SID cannot be built, the SID is not trusted, and the folder can then
    // only come out as changeable.
    if (!::AllocateAndInitializeSid(&nt, 6, SECURITY_SERVICE_ID_BASE_RID, 956008885, 3418522649, 1831038044,
                                    1853292631, 2271478464, 0, 0, &installer))
        return false;
    const bool same = ::EqualSid(sid, installer) != FALSE;
    ::FreeSid(installer);
    return same;
}

}  // namespace

bool SecurityDescriptor_ChangeableByNonAdmins(PSECURITY_DESCRIPTOR sd, bool driveRoot) {
    // A descriptor that cannot be read counts as changeable, so a file is never left to the
    // restart deletion on a guess.
    if (!sd || !::IsValidSecurityDescriptor(sd)) return true;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    // The owner may always rewrite the DACL.
    if (!::GetSecurityDescriptorOwner(sd, &owner, &defaulted) || !IsTrustedSid(owner)) return true;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    // A missing DACL lets everyone do anything, so it counts as changeable, as does a failed read.
    if (!::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || !dacl) return true;

    ACCESS_MASK changing = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
    // FILE_ADD_FILE and FILE_ADD_SUBDIRECTORY are the same bits as FILE_WRITE_DATA and
    // FILE_APPEND_DATA. At a root, `changing` therefore keeps only delete-child, DELETE, WRITE_DAC
    // and WRITE_OWNER.
    if (driveRoot) changing &= ~static_cast<ACCESS_MASK>(FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY);
    // Maps GENERIC_WRITE and GENERIC_ALL to the file rights they stand for, so a generic grant is
    // tested like a specific one.
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) return true;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // Inherit-only entries are for what is created below, not for the folder itself.
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        ACCESS_MASK mask = 0;
        PSID sid = nullptr;
        switch (header->AceType) {
        // Deny entries are skipped: ignoring a deny can only turn the answer into changeable,
        // never into unchangeable.
        case ACCESS_DENIED_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        case SYSTEM_AUDIT_ACE_TYPE:
        case SYSTEM_ALARM_ACE_TYPE:
        case SYSTEM_MANDATORY_LABEL_ACE_TYPE:
            continue;
        case ACCESS_ALLOWED_ACE_TYPE:
            mask = static_cast<const ACCESS_ALLOWED_ACE*>(ace)->Mask;
            sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
            break;
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
            mask = static_cast<const ACCESS_ALLOWED_CALLBACK_ACE*>(ace)->Mask;
            sid = &static_cast<ACCESS_ALLOWED_CALLBACK_ACE*>(ace)->SidStart;
            break;
        default:
            // A grant whose layout is not read here: someone may hold it.
            return true;
        }
        if (IsTrustedSid(sid)) continue;
        ::MapGenericMask(&mask, &mapping);
        if (mask & changing) return true;
    }
    // No entry grants another SID a changing right. An empty DACL (no entries) also ends here:
    // only the trusted owner has rights.
    return false;
}

bool Folder_ChangeableByNonAdmins(const std::wstring& folder, bool driveRoot) {
    // READ_CONTROL is enough to read the owner and DACL; BACKUP_SEMANTICS lets a folder be opened;
    // all share modes stop others' open handles from blocking the check.
    zq::unique_file handle(::CreateFileW(folder.c_str(), READ_CONTROL,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // A folder that cannot be opened counts as changeable.
    if (!handle) return true;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (::GetSecurityInfo(handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, nullptr, nullptr, &raw) != ERROR_SUCCESS)
        return true;
    // GetSecurityInfo hands back a LocalAlloc block; `sd` frees it when the function returns.
    zq::unique_hlocal sd(raw);
    return SecurityDescriptor_ChangeableByNonAdmins(raw, driveRoot);
}

bool Path_FoldersChangeableByNonAdminsOf(
    const std::wstring& path, const std::function<bool(const std::wstring& folder, bool driveRoot)>& folderChangeable) {
    const bool letter = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    // Paths without "X:\", such as UNC paths, count as changeable.
    if (!letter || path[1] != L':' || path[2] != L'\\') return true;
    if (folderChangeable(path.substr(0, 3), true)) return true;
    // Every element up to the last "\" is a folder; the text after it is the file.
    for (size_t start = 3, end = path.find(L'\\', start); end != std::wstring::npos;
         start = end + 1, end = path.find(L'\\', start)) {
        const std::wstring part = path.substr(start, end - start);
        // "C:\A\\B" gives an empty element and fails at once.
        if (part.empty() || part == L"." || part == L"..") return true;
        // For "C:\A\B\f.exe" the calls are "C:\" (root), then "C:\A", then "C:\A\B"; "f.exe" has
        // no "\" after it and is not tested. A trailing "\" makes the last element a folder.
        if (folderChangeable(path.substr(0, end), false)) return true;
    }
    return false;
}

bool Path_FoldersChangeableByNonAdmins(const std::wstring& path) {
    return Path_FoldersChangeableByNonAdminsOf(path, Folder_ChangeableByNonAdmins);
}
