// Owner and access-list checks on files and folders.
#include "file_security.h"

#include "debug_output.h"
#include "text_helpers.h"
#include "vurn_disk.h"
#include "win_handles.h"

#include <aclapi.h>
#include <algorithm>
#include <atomic>
#include <cwchar>
#include <memory>
#include <mutex>
#include <shlobj.h>
#include <sddl.h>
#include <winternl.h>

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

// ---------------------------------------------------------------- confined folders

namespace {

using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtSetInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);

// Opens the link itself rather than what it leads to.
constexpr ULONG kOpenReparsePoint = 0x00200000;

void set_status_error(NTSTATUS status) {
    static const auto to_dos = zq::proc_address<RtlNtStatusToDosErrorFn>(L"ntdll.dll", "RtlNtStatusToDosError");
    ::SetLastError(to_dos ? to_dos(status) : ERROR_ACCESS_DENIED);
}

// One name inside a folder: no separator, no "." or "..", not empty. A stream suffix
// (":name") is allowed only where `stream` says so.
bool plain_name(const std::wstring& name, bool stream) {
    if (name.empty() || name == L"." || name == L"..") return false;
    if (name.find_first_of(L"\\/*?<>|\"") != std::wstring::npos) return false;
    const size_t colon = name.find(L':');
    if (colon == std::wstring::npos) return true;
    return stream && colon > 0 && colon + 1 < name.size() && name.find(L':', colon + 1) == std::wstring::npos &&
           plain_name(name.substr(0, colon), false);
}

using NtQueryInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);

// What a folder on the way is held with: listing access takes part in sharing, so that
// without delete sharing nobody can rename the folder while it is held.
constexpr DWORD kHeldFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
// FileAlternateNameInformation: the short (8.3) name of an open file.
constexpr auto kAlternateNameInformation = static_cast<FILE_INFORMATION_CLASS>(21);

// The short name of an open file or folder; empty when it has none or it cannot be read.
std::wstring short_name(HANDLE h) {
    static const auto nt_query = zq::proc_address<NtQueryInformationFileFn>(L"ntdll.dll", "NtQueryInformationFile");
    if (!nt_query) return {};
    struct {
        ULONG Length;
        WCHAR Name[16];
    } info{};
    IO_STATUS_BLOCK io{};
    if (nt_query(h, &io, &info, sizeof(info), kAlternateNameInformation) < 0) return {};
    return std::wstring(info.Name, std::min<size_t>(info.Length / sizeof(WCHAR), 16));
}

bool same_name(const std::wstring& a, const std::wstring& b) { return Text_CompareOrdinalNoCase(a, b) == 0; }

using NtQueryObjectFn = NTSTATUS(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kObjectNameInformation = 1;

// Where an open file or folder lies, with every link on the way followed: its volume's
// device and its place on it ("\Device\HarddiskVolume1\A\B", under Wine "\??\C:\A\B"; a
// root ends in "\"). The volume comes first, so that a link to another volume ends
// elsewhere even where the path on that volume reads the same. The object's own name,
// which the system keeps with the handle: asking for the volume's serial number or its
// drive's name would cost a question to the mount manager at every name (under Wine more
// than a whole deletion), and the final path of a handle opened through a host link that
// leads off every drive asks for the volume of a path no drive holds, which ends the
// process under Wine instead of failing.
std::wstring own_location(HANDLE h) {
    static const auto nt_query = zq::proc_address<NtQueryObjectFn>(L"ntdll.dll", "NtQueryObject");
    if (!nt_query) return {};
    std::vector<BYTE> buffer(sizeof(UNICODE_STRING) + 520 * sizeof(wchar_t));
    for (;;) {
        ULONG needed = 0;
        const NTSTATUS status = nt_query(h, kObjectNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status >= 0) break;
        if (needed <= buffer.size() || buffer.size() > 0x22000) return {};
        buffer.resize(needed);
    }
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
    if (!name->Buffer || name->Length == 0) return {};
    std::wstring out(name->Buffer, name->Length / sizeof(wchar_t));
    // A device and a place on it: "\Device\X\..." or "\??\X:\...", nothing else.
    const size_t device = out.size() > 1 && out.front() == L'\\' ? out.find(L'\\', 1) : std::wstring::npos;
    if (device == std::wstring::npos || device + 1 >= out.size()) return {};
    if (out.find(L'\\', device + 1) == std::wstring::npos) out += L'\\';  // a volume's root
    return out;
}

// The open object is the entry `name` of the folder whose location (own_location) is
// `parent`: its own location is the parent's plus that name. A link on the way (Wine
// follows a host link even when asked not to) ends elsewhere. A short name given for a long
// one, and a stream's name, are the same entry.
bool is_entry_of(HANDLE h, const std::wstring& parent, const std::wstring& name) {
    const std::wstring own = own_location(h);
    if (parent.empty() || own.empty()) return false;
    const std::wstring base = parent.back() == L'\\' ? parent : parent + L"\\";
    if (own.size() <= base.size() || !same_name(own.substr(0, base.size()), base)) return false;
    const std::wstring last = own.substr(base.size());
    if (last.find(L'\\') != std::wstring::npos) return false;
    const size_t colon = name.find(L':');
    const std::wstring file = name.substr(0, colon);
    if (same_name(last, file)) return true;
    if (colon != std::wstring::npos && last.size() > colon && same_name(last.substr(0, colon + 1), file + L":"))
        return true;
    const std::wstring shortName = short_name(h);
    return !shortName.empty() && same_name(shortName, file);
}

// A link that redirects a name (junction, symbolic link, mount point) rather than only
// storing its data elsewhere (cloud placeholders, deduplicated files); a reparse point of
// unknown kind counts as one.
bool redirects(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (tag == 0 || IsReparseTagNameSurrogate(tag));
}

// What the handle holds is a link, or the name's directory entry says so. Wine opens what a
// host link leads to even when asked for the link, and shows the link only in the entry.
bool is_link(HANDLE h, const std::wstring& path) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof(info))) return true;
    if (redirects(info.FileAttributes, info.ReparseTag)) return true;
    // The entry's attributes first, which cost a fraction of a search: only a reparse point
    // needs its tag.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    WIN32_FIND_DATAW data{};
    zq::unique_find find(::FindFirstFileW(path.c_str(), &data));
    return find && redirects(data.dwFileAttributes, data.dwReserved0);
}

bool is_folder(HANDLE h) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    return ::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof(info)) &&
           (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::optional<ConfinedFolder> ConfinedFolder::Open(const std::wstring& root, const std::wstring& relative,
                                                   bool create) {
    return Walk(root, relative, create);
}

namespace {

// The walk observer is read at every walk, on whatever thread walks; set by tests only.
std::mutex& walk_observer_lock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<const ConfinedWalkObserver>& walk_observer() {
    static std::shared_ptr<const ConfinedWalkObserver> observer;
    return observer;
}

} // namespace

void ConfinedFolder_SetWalkObserver(ConfinedWalkObserver observer) {
    auto next = observer ? std::make_shared<const ConfinedWalkObserver>(std::move(observer)) : nullptr;
    const std::lock_guard<std::mutex> guard(walk_observer_lock());
    walk_observer() = std::move(next);
}

std::optional<ConfinedFolder> ConfinedFolder::FromDriveRoot(const std::wstring& folder, bool create) {
    std::shared_ptr<const ConfinedWalkObserver> observer;
    {
        const std::lock_guard<std::mutex> guard(walk_observer_lock());
        observer = walk_observer();
    }
    if (observer) (*observer)(folder);
    // The drive's root is the only name resolved as a whole: "X:\" maps to a volume that
    // only administrators can redirect.
    const bool driveOnly = (folder.size() == 2 || (folder.size() == 3 && folder[2] == L'\\')) &&
                           plain_local_path(folder.substr(0, 2) + L"\\x");
    if (!driveOnly && !plain_local_path(folder)) {
        ::SetLastError(ERROR_BAD_PATHNAME);
        return std::nullopt;
    }
    return Walk(folder.substr(0, 2) + L"\\", folder.size() > 3 ? folder.substr(3) : std::wstring{}, create);
}

std::optional<ConfinedFolder> ConfinedFolder::Walk(const std::wstring& root, const std::wstring& relative,
                                                   bool create) {
    ConfinedFolder result;
    std::wstring rootPath = root;
    while (rootPath.size() > 3 && rootPath.back() == L'\\') rootPath.pop_back();
    // "E:" alone would name the drive's current folder.
    if (rootPath.size() == 2 && rootPath[1] == L':') rootPath += L'\\';
    if (rootPath.empty()) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    // Folders on the way stay put while the object lives: listing access and no delete
    // sharing keep them from being renamed (with attribute access alone they would not).
    zq::unique_file top(::CreateFileW(rootPath.c_str(), kHeldFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!top) return std::nullopt;
    if (!is_folder(top.get())) {
        ::SetLastError(ERROR_DIRECTORY);
        return std::nullopt;
    }
    result.resolved_ = own_location(top.get());
    if (result.resolved_.empty()) return std::nullopt;
    result.chain_.push_back(std::move(top));
    result.path_ = rootPath.back() == L'\\' ? rootPath.substr(0, rootPath.size() - 1) : rootPath;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find(L'\\', start);
        if (end == std::wstring::npos) end = relative.size();
        const std::wstring name = relative.substr(start, end - start);
        start = end + 1;
        if (name.empty() && end == relative.size()) break;  // a final "\"
        zq::unique_file next = result.OpenChild(name, kHeldFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                create ? FILE_OPEN_IF : FILE_OPEN, true);
        if (!next) return std::nullopt;
        result.resolved_ = own_location(next.get());
        result.path_ += L"\\" + name;
        result.chain_.push_back(std::move(next));
    }
    return result;
}

zq::unique_file ConfinedFolder::OpenChild(const std::wstring& name, DWORD access, DWORD share, ULONG disposition,
                                          bool folder) const {
    static const auto nt_create = zq::proc_address<NtCreateFileFn>(L"ntdll.dll", "NtCreateFile");
    if (!nt_create || !plain_name(name, !folder) || name.size() >= 0x7FFF) {
        ::SetLastError(nt_create ? ERROR_INVALID_NAME : ERROR_CALL_NOT_IMPLEMENTED);
        return {};
    }
    UNICODE_STRING text{};
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof(attributes);
    attributes.RootDirectory = Handle();
    attributes.ObjectName = &text;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    IO_STATUS_BLOCK io{};
    HANDLE raw = INVALID_HANDLE_VALUE;
    const ULONG options = (folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE) | FILE_SYNCHRONOUS_IO_NONALERT |
                          kOpenReparsePoint;
    const NTSTATUS status = nt_create(&raw, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                      share, disposition, options, nullptr, 0);
    if (status < 0) {
        set_status_error(status);
        return {};
    }
    zq::unique_file opened(raw);
    const std::wstring path = path_ + L"\\" + name;
    // A stream belongs to the file before its colon: that file's entry tells whether it is a link.
    const std::wstring entry = path.substr(0, path_.size() + 1 + name.find(L':'));
    if (is_link(opened.get(), entry)) {
        DebugLine(L"*** ERROR: a link was not followed: " + path);
        ::SetLastError(ERROR_CONFINED_LINK);
        return {};
    }
    if (!is_entry_of(opened.get(), resolved_, name)) {
        DebugLine(L"*** ERROR: leads outside its folder: " + path);
        ::SetLastError(ERROR_CONFINED_LINK);
        return {};
    }
    return opened;
}

zq::unique_file ConfinedFolder::NewFile(const std::wstring& name, DWORD access, DWORD share) const {
    return OpenChild(name, access, share, FILE_CREATE, false);
}

zq::unique_file ConfinedFolder::ExistingFile(const std::wstring& name, DWORD access, DWORD share) const {
    return OpenChild(name, access, share, FILE_OPEN, false);
}

bool ConfinedFolder::MoveInto(HANDLE file, const std::wstring& name, bool replace) const {
    static const auto nt_set = zq::proc_address<NtSetInformationFileFn>(L"ntdll.dll", "NtSetInformationFile");
    if (!nt_set || !plain_name(name, false)) {
        ::SetLastError(nt_set ? ERROR_INVALID_NAME : ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    // The name is taken relative to this folder's handle, not looked up along a path again.
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = Handle();
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        nt_set(file, &io, info, static_cast<ULONG>(buffer.size()), FileRenameInformation);
    if (status < 0) {
        set_status_error(status);
        return false;
    }
    return true;
}

zq::unique_file ConfinedFolder::ExistingFolder(const std::wstring& name, DWORD access, DWORD share) const {
    return OpenChild(name, access, share, FILE_OPEN, true);
}

bool ConfinedFolder::RemoveName(const std::wstring& name) const {
    if (!plain_name(name, false)) {
        ::SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    static std::atomic<unsigned> counter{0};
    zq::unique_file own;
    for (int attempt = 0; attempt < 16 && !own; ++attempt) {
        own = NewFile(L"~zq" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L".gone",
                      DELETE, 0);
        if (!own && ::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    // Ours goes with its handle until it has the name: a kill leaves nothing of it behind.
    if (!own || !File_DeleteOpen(own.get())) return false;
    // A rename replaces the name itself, whatever it leads to; the file of ours that then
    // has it is deleted through its handle.
    if (!File_DeleteOpen(own.get(), false) || !MoveInto(own.get(), name, true)) {
        const DWORD error = ::GetLastError();
        File_DeleteOpen(own.get());
        ::SetLastError(error);
        return false;
    }
    return File_DeleteOpen(own.get());
}

namespace {

bool basic_attributes(HANDLE h, DWORD& attributes) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof(basic))) return false;
    attributes = basic.FileAttributes;
    return true;
}

bool set_attributes(HANDLE h, DWORD attributes) {
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof(basic)) != FALSE;
}

// Deletes what the handle holds, a read-only attribute lifted first and put back when the
// delete fails.
bool delete_open(HANDLE h) {
    DWORD attributes = 0;
    if (!basic_attributes(h, attributes)) return false;
    const bool cleared = (attributes & FILE_ATTRIBUTE_READONLY) && set_attributes(h, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (File_DeleteOpen(h)) return true;
    const DWORD error = ::GetLastError();
    if (cleared) set_attributes(h, attributes);
    ::SetLastError(error);
    return false;
}

}  // namespace

bool ConfinedFolder::RemoveFile(const std::wstring& name) const {
    if (name.find(L':') != std::wstring::npos) {
        ::SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const zq::unique_file file = OpenChild(name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, false);
    return file && delete_open(file.get());
}

bool ConfinedFolder::RemoveEmptyFolder(const std::wstring& name) const {
    {
        const zq::unique_file folder = OpenChild(name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, true);
        if (!folder || !delete_open(folder.get())) return false;
    }
    // A folder marked for deletion goes when its last handle closes, and only when empty
    // by then: asked again through the held folder, it must be gone.
    if (OpenChild(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, true)) {
        ::SetLastError(ERROR_DIR_NOT_EMPTY);
        return false;
    }
    return true;
}

bool Path_SplitLocal(const std::wstring& path, std::wstring& folder, std::wstring& name) {
    if (!plain_local_path(path) || path.back() == L'\\' || path.find_first_of(L"*?<>|\"") != std::wstring::npos)
        return false;
    const size_t last = path.rfind(L'\\');
    folder = path.substr(0, last == 2 ? 3 : last);
    name = path.substr(last + 1);
    return name.find(L':') == std::wstring::npos;
}

namespace {

// The folder and name of a file to delete, which must lie inside `below` when one is given.
bool deletable_path(const std::wstring& path, const std::wstring& below, std::wstring& folder, std::wstring& name) {
    if (!Path_SplitLocal(path, folder, name)) {
        ::SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    if (!below.empty()) {
        std::wstring base = below;
        while (base.size() > 3 && base.back() == L'\\') base.pop_back();
        if (base.back() != L'\\') base += L'\\';
        // Names only, never resolved: the walk below checks that each stands for itself.
        if (path.size() <= base.size() || !same_name(path.substr(0, base.size()), base)) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    return true;
}

} // namespace

bool File_DeleteConfined(const std::wstring& path, const std::wstring& below) {
    std::wstring folder, name;
    if (!deletable_path(path, below, folder, name)) return false;
    const auto confined = ConfinedFolder::FromDriveRoot(folder);
    return confined && confined->RemoveFile(name);
}

HeldFolderCache::HeldFolderCache(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

std::list<HeldFolderCache::Kept>::iterator HeldFolderCache::find(const std::wstring& folder) {
    return std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return same_name(k.Path, folder); });
}

const ConfinedFolder* HeldFolderCache::walk(const std::wstring& folder) {
    Drop(folder);
    auto walked = ConfinedFolder::FromDriveRoot(folder);
    if (!walked) return nullptr;
    // The least used goes first, so that the handles a run holds stay few.
    if (kept_.size() >= capacity_) kept_.pop_back();
    kept_.push_front(Kept{folder, std::move(*walked)});
    return &kept_.front().Folder;
}

const ConfinedFolder* HeldFolderCache::Folder(const std::wstring& folder) {
    const auto it = find(folder);
    if (it == kept_.end()) return walk(folder);
    kept_.splice(kept_.begin(), kept_, it);
    return &kept_.front().Folder;
}

bool HeldFolderCache::Act(const std::wstring& folder,
                          const std::function<std::optional<bool>(const ConfinedFolder&)>& act) {
    if (const auto it = find(folder); it != kept_.end()) {
        kept_.splice(kept_.begin(), kept_, it);
        const auto done = act(kept_.front().Folder);
        if (done && *done) return true;
        // The folder kept may no longer be the one a walk reaches: it is never acted through
        // again. What could not be acted upon there is tried as every file was before.
        const DWORD error = ::GetLastError();
        Drop(folder);
        ::SetLastError(error);
        if (done) return false;
    }
    const ConfinedFolder* fresh = walk(folder);
    if (!fresh) return false;
    const auto done = act(*fresh);
    if (done && *done) return true;
    const DWORD error = ::GetLastError();
    Drop(folder);
    ::SetLastError(error);
    return false;
}

void HeldFolderCache::Drop(const std::wstring& folder) {
    const auto it = find(folder);
    if (it != kept_.end()) kept_.erase(it);
}

bool ConfinedDeletions::RemoveFile(const std::wstring& path, const std::wstring& below) {
    std::wstring folder, name;
    if (!deletable_path(path, below, folder, name)) return false;
    return folders_.Act(folder, [&](const ConfinedFolder& held) -> std::optional<bool> {
        if (held.RemoveFile(name)) return true;
        return std::nullopt;
    });
}

bool Folder_RemoveEmptyConfined(const std::wstring& path) {
    std::wstring trimmed = path;
    while (trimmed.size() > 3 && trimmed.back() == L'\\') trimmed.pop_back();
    std::wstring folder, name;
    if (!Path_SplitLocal(trimmed, folder, name)) {
        ::SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    const auto confined = ConfinedFolder::FromDriveRoot(folder);
    return confined && confined->RemoveEmptyFolder(name);
}

namespace {

// FileInternalInformation of both: the objects' numbers on their volumes are the same.
bool same_number(HANDLE a, HANDLE b) {
    static const auto nt_query = zq::proc_address<NtQueryInformationFileFn>(L"ntdll.dll", "NtQueryInformationFile");
    if (!nt_query) return false;
    constexpr auto kInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);
    LARGE_INTEGER x{}, y{};
    IO_STATUS_BLOCK io{};
    return nt_query(a, &io, &x, sizeof(x), kInternalInformation) >= 0 &&
           nt_query(b, &io, &y, sizeof(y), kInternalInformation) >= 0 && x.QuadPart == y.QuadPart;
}

// Two locations (own_location) on one volume: the device before the place on it.
bool same_volume(const std::wstring& first, const std::wstring& second) {
    const auto volume = [](const std::wstring& location) {
        return location.substr(0, location.find(L'\\', location.find(L'\\', 1) + 1));
    };
    return !first.empty() && !second.empty() && same_name(volume(first), volume(second));
}

} // namespace

bool File_SameObject(HANDLE a, HANDLE b) {
    return same_number(a, b) && same_volume(own_location(a), own_location(b));
}

bool ConfinedFolder::HoldsSameObject(HANDLE file, const ConfinedFolder& from, HANDLE other) const {
    return same_number(file, other) && same_volume(resolved_, from.resolved_);
}

bool File_DeleteOpen(HANDLE file, bool deleteIt) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = deleteIt ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof(info)) != 0;
}

// ---------------------------------------------------------------- recording folders

std::optional<std::wstring> OpenFile_Owner(HANDLE file, const std::wstring& path) {
    const auto security = ObjectSecurity_OfOpenFile(file, path);
    if (!security || security->Owner.empty()) return std::nullopt;
    return security->Owner;
}

std::wstring RecordingFolder_Sddl(const std::wstring& userSid) {
    std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    if (!userSid.empty()) sddl += L"(A;OICI;FA;;;" + userSid + L")";
    return sddl;
}

bool Folder_CreateRecording(const std::wstring& folder, bool createNew) {
    if (folder.empty()) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The listener makes folders while the driver holds a new process: the user is read once.
    static const std::wstring user = Process_UserSid();
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(RecordingFolder_Sddl(user).c_str(), SDDL_REVISION_1,
                                                                &sd, nullptr))
        return false;
    unique_hlocal owner(sd);
    // A process's folder is claimed inside its parent's, which must still be there.
    if (const size_t last = folder.find_last_of(L'\\'); !createNew && last != std::wstring::npos && last > 2) {
        const std::wstring parent = folder.substr(0, last);
        if (!Folder_Exists(parent)) ::SHCreateDirectoryExW(nullptr, parent.c_str(), nullptr);
    }
    // The list is the folder's from its first moment: set afterwards, it would leave a
    // moment in which the data folder's entries let others add below it.
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), sd, FALSE};
    if (::CreateDirectoryW(folder.c_str(), &attributes)) return true;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS || createNew) {
        ::SetLastError(error);
        return false;
    }
    // Held without delete sharing while it is checked and its list set: the folder checked
    // is the folder changed.
    zq::unique_file held(::CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!held) return false;
    if (!is_folder(held.get()) || is_link(held.get(), folder)) {
        DebugLine(L"*** ERROR: recording folder is a link or no folder, not used: " + folder);
        ::SetLastError(ERROR_CONFINED_LINK);
        return false;
    }
    const auto ownerSid = OpenFile_Owner(held.get(), folder);
    if (!ownerSid || (!Sid_IsAdministrative(*ownerSid) && *ownerSid != user)) {
        DebugLine(L"*** ERROR: recording folder belongs to another user, not used: " + folder);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    ::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    const DWORD set = ::SetSecurityInfo(held.get(), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, dacl, nullptr);
    if (set != ERROR_SUCCESS) {
        DebugLine(L"*** ERROR: recording folder access not set (" + std::to_wstring(set) + L"): " + folder);
        ::SetLastError(set);
        return false;
    }
    return true;
}
