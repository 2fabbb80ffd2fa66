// Owner and access-list checks on files and folders.
#include "file_security.h"

#include "debug_output.h"
#include "win_handles.h"

#include <aclapi.h>
#include <shlobj.h>
#include <sddl.h>

namespace {

using zq::unique_handle;
using zq::unique_hlocal;

std::wstring sid_text(PSID sid) {
    if (!sid || !::IsValidSid(sid)) return {};
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return {};
    unique_hlocal owner(text);
    return text;
}

// Generic rights in an entry stand for the file rights they grant.
DWORD concrete_mask(DWORD mask) {
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    ::MapGenericMask(&mask, &mapping);
    return mask;
}

ObjectSecurity from_descriptor(PSECURITY_DESCRIPTOR sd) {
    ObjectSecurity result;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (::GetSecurityDescriptorOwner(sd, &owner, &defaulted)) result.Owner = sid_text(owner);
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || !dacl) {
        result.HasDacl = false;
        return result;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (::GetSecurityDescriptorControl(sd, &control, &revision)) result.DaclProtected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        if (!::GetAce(dacl, i, &raw)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        // Files carry plain allow and deny entries; the object kinds have another layout.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE) continue;
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        AccessEntry entry;
        entry.Allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
        entry.Flags = header->AceFlags;
        entry.Mask = concrete_mask(ace->Mask);
        entry.Sid = sid_text(const_cast<DWORD*>(&ace->SidStart));
        result.Entries.push_back(std::move(entry));
    }
    return result;
}

bool applies_to_object(const AccessEntry& e) { return e.Allow && (e.Flags & INHERIT_ONLY_ACE) == 0; }

// CREATOR OWNER and CREATOR GROUP only shape what children inherit; OWNER RIGHTS is the owner.
bool placeholder_sid(const std::wstring& sid) {
    return sid == L"S-1-3-0" || sid == L"S-1-3-1" || sid == L"S-1-3-4";
}

bool others_hold(const ObjectSecurity& s, DWORD rights) {
    if (!Sid_IsAdministrative(s.Owner)) return true;  // an owner may always rewrite the DACL
    if (!s.HasDacl) return true;
    for (const auto& e : s.Entries) {
        if (!applies_to_object(e) || placeholder_sid(e.Sid) || Sid_IsAdministrative(e.Sid)) continue;
        if (e.Mask & rights) return true;
    }
    return false;
}

constexpr DWORD READ_EXECUTE = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;  // 0x1200a9
constexpr DWORD ADD_ENTRIES = SYNCHRONIZE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;

bool plain_local_path(const std::wstring& path) {
    if (path.size() < 4 || path[1] != L':' || path[2] != L'\\') return false;
    const wchar_t drive = static_cast<wchar_t>(path[0] | 0x20);
    if (drive < L'a' || drive > L'z') return false;
    if (path.find(L'/') != std::wstring::npos) return false;
    // "." and ".." elements would let the checked folders differ from the ones used.
    size_t start = 3;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring element = path.substr(start, end - start);
        if (element.empty() && end != path.size()) return false;
        if (element == L"." || element == L"..") return false;
        start = end + 1;
    }
    return true;
}

} // namespace

std::optional<ObjectSecurity> ObjectSecurity_OfPath(const std::wstring& path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD error = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                                nullptr, nullptr, nullptr, &sd);
    if (error != ERROR_SUCCESS || !sd) return std::nullopt;
    unique_hlocal owner(sd);
    return from_descriptor(sd);
}

std::optional<ObjectSecurity> ObjectSecurity_FromSddl(const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return std::nullopt;
    unique_hlocal owner(sd);
    return from_descriptor(sd);
}

SecurityReader& Security_Reader() {
    static SecurityReader reader = ObjectSecurity_OfPath;
    return reader;
}

bool Sid_IsAdministrative(const std::wstring& sid) {
    return sid == SID_LOCAL_SYSTEM || sid == SID_ADMINISTRATORS || sid == SID_TRUSTED_INSTALLER;
}

std::wstring Process_UserSid() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    unique_handle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    return sid_text(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

bool Security_OwnerTrusted(const ObjectSecurity& security, const std::wstring& runningUserSid) {
    if (security.Owner.empty()) return false;
    return Sid_IsAdministrative(security.Owner) || (!runningUserSid.empty() && security.Owner == runningUserSid);
}

bool File_OwnerTrusted(const std::wstring& path, const std::wstring& runningUserSid) {
    const auto security = Security_Reader()(path);
    if (!security) {
        DebugLine(L"*** ERROR: owner unreadable, file not trusted: " + path);
        return false;
    }
    return Security_OwnerTrusted(*security, runningUserSid);
}

std::optional<ObjectSecurity> ObjectSecurity_OfOpenFile(HANDLE file, const std::wstring& path) {
    // A replaced reader knows paths only; the handle is asked only of the file system's own.
    using PathReader = std::optional<ObjectSecurity> (*)(const std::wstring&);
    const PathReader* reader = Security_Reader().target<PathReader>();
    if (!reader || *reader != &ObjectSecurity_OfPath) return Security_Reader()(path);
    if (!file || file == INVALID_HANDLE_VALUE) return std::nullopt;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD error = ::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, nullptr, nullptr, &sd);
    if (error != ERROR_SUCCESS || !sd) return std::nullopt;
    unique_hlocal owner(sd);
    return from_descriptor(sd);
}

bool OpenFile_OwnerTrusted(HANDLE file, const std::wstring& path, const std::wstring& runningUserSid) {
    const auto security = ObjectSecurity_OfOpenFile(file, path);
    if (!security) {
        DebugLine(L"*** ERROR: owner unreadable, file not trusted: " + path);
        return false;
    }
    return Security_OwnerTrusted(*security, runningUserSid);
}

bool Security_NonAdminsCanReplace(const ObjectSecurity& folder) {
    return others_hold(folder, DELETE | WRITE_DAC | WRITE_OWNER);
}

bool Security_NonAdminsCanDeleteChildren(const ObjectSecurity& parent) {
    return others_hold(parent, FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER);
}

bool Path_FoldersChangeableByNonAdmins(const std::wstring& filePath) {
    if (!plain_local_path(filePath)) return true;
    const size_t last = filePath.find_last_of(L'\\');
    if (last == std::wstring::npos || last < 2) return true;
    // Root "X:\", then every folder below it down to the file's parent.
    std::vector<std::wstring> chain{filePath.substr(0, 3)};
    for (size_t at = filePath.find(L'\\', 3); at != std::wstring::npos && at <= last; at = filePath.find(L'\\', at + 1))
        chain.push_back(filePath.substr(0, at));
    if (last == 2) chain.resize(1);  // a file in the root has only the root on its way

    std::optional<ObjectSecurity> parent = Security_Reader()(chain.front());
    if (!parent) return true;
    for (size_t i = 1; i < chain.size(); ++i) {
        const auto folder = Security_Reader()(chain[i]);
        if (!folder) return true;
        if (Security_NonAdminsCanDeleteChildren(*parent) || Security_NonAdminsCanReplace(*folder)) return true;
        parent = folder;
    }
    return false;
}

bool Security_FolderIsTight(const ObjectSecurity& folder, bool usersMayAdd) {
    if (!Sid_IsAdministrative(folder.Owner) || !folder.HasDacl || !folder.DaclProtected) return false;
    for (const auto& e : folder.Entries) {
        if (!e.Allow || Sid_IsAdministrative(e.Sid)) continue;
        if (e.Sid == SID_CREATOR_OWNER && usersMayAdd) {
            if ((e.Flags & INHERIT_ONLY_ACE) == 0) return false;
            continue;
        }
        DWORD allowed = READ_EXECUTE;
        // Adding entries is allowed to the desktop user on folders only: on a file the same
        // bits are write and append.
        if (usersMayAdd && e.Sid == SID_INTERACTIVE && (e.Flags & OBJECT_INHERIT_ACE) == 0) allowed |= ADD_ENTRIES;
        if ((e.Mask & ~allowed) != 0) return false;
    }
    return true;
}

bool Folder_CreateTight(const std::wstring& folder, bool usersMayAdd) {
    if (folder.empty()) return false;
    ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        DebugLine(L"*** ERROR: folder is a link, its access is left alone: " + folder);
        return false;
    }
    if (const auto current = Security_Reader()(folder); current && Security_FolderIsTight(*current, usersMayAdd))
        return true;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(usersMayAdd ? DATA_FOLDER_SDDL : ADMIN_FOLDER_SDDL,
                                                                SDDL_REVISION_1, &sd, nullptr))
        return false;
    unique_hlocal owner(sd);
    PSID ownerSid = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    ::GetSecurityDescriptorOwner(sd, &ownerSid, &defaulted);
    ::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    // Children get the inheritable entries too; what they already own stays theirs, which is
    // what the owner checks look at.
    const DWORD error = ::SetNamedSecurityInfoW(const_cast<LPWSTR>(folder.c_str()), SE_FILE_OBJECT,
                                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                    PROTECTED_DACL_SECURITY_INFORMATION,
                                                ownerSid, nullptr, dacl, nullptr);
    if (error != ERROR_SUCCESS) {
        DebugLine(L"*** ERROR: folder access not set (" + std::to_wstring(error) + L"): " + folder);
        return false;
    }
    return true;
}
