// File-system chores: drives, locks, recycle bin, listings and empty-folder removal.
#include "vurn_disk.h"
#include "work_context.h"

#include "debug_output.h"
#include "file_security.h"
#include "global.h"
#include "text_helpers.h"
#include "vurn_apptools2.h"
#include "win_handles.h"

#include <sddl.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <optional>
#include <unordered_set>

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring with_separator(const std::wstring& folder) {
    if (folder.empty() || is_separator(folder.back())) return folder;
    return folder + L"\\";
}

std::wstring without_separator(std::wstring path) {
    while (path.size() > 1 && is_separator(path.back())) path.pop_back();
    return path;
}

bool is_dot_name(const wchar_t* name) { return name[0] == L'.'; }
bool is_self_or_parent(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}
bool is_folder(const WIN32_FIND_DATAW& d) { return (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool is_link(const WIN32_FIND_DATAW& d) { return (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
// A sub-folder a walk may enter: a real folder, not a link and not "." or "..".
bool is_walkable_folder(const WIN32_FIND_DATAW& d) {
    return is_folder(d) && !is_link(d) && !is_self_or_parent(d.cFileName);
}

bool path_exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Calls fn for every entry of FindFirstFile(pattern) until fn returns false.
// False when the search could not start (the Win32 error stays for the caller).
template <typename Fn>
bool for_each_entry(const std::wstring& pattern, Fn&& fn, bool basicInfo = false) {
    WIN32_FIND_DATAW data;
    zq::unique_find find(basicInfo ? ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH)
                                   : ::FindFirstFileW(pattern.c_str(), &data));
    if (!find) return false;
    do {
        if (!fn(data)) break;
    } while (::FindNextFileW(find.get(), &data));
    return true;
}

std::wstring backslashes(std::wstring path) {
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// Length of the drive ("C:\") or share ("\\server\share\") root of a path written with
// backslashes; 0 when it has none (relative, drive-relative, device form, a bare share).
size_t root_length(const std::wstring& s) {
    if (s.size() >= 2 && s[0] == L'\\' && s[1] == L'\\') {
        const size_t serverEnd = s.find(L'\\', 2);
        if (serverEnd == std::wstring::npos || serverEnd == 2) return 0;
        const std::wstring server = s.substr(2, serverEnd - 2);
        if (server == L"?" || server == L".") return 0;
        const size_t shareEnd = s.find(L'\\', serverEnd + 1);
        if (shareEnd == std::wstring::npos || shareEnd == serverEnd + 1) return 0;
        return shareEnd + 1;
    }
    const bool letter = s.size() >= 3 && ((s[0] >= L'A' && s[0] <= L'Z') || (s[0] >= L'a' && s[0] <= L'z'));
    return letter && s[1] == L':' && s[2] == L'\\' ? 3 : 0;
}

// The path as the shell gets it, or empty when the system would read it as another
// path (its full form differs: trailing dots or blanks, doubled separators).
std::wstring shell_path(const std::wstring& path) {
    if (!Path_IsSafeForShell(path)) return {};
    const std::wstring given = without_separator(backslashes(path));
    const std::wstring full = without_separator(Path_FullPath(given));
    if (full != given || !Path_IsSafeForShell(full)) return {};
    return full;
}

// Whether a reparse point redirects its name (junction, symbolic link, mount point)
// rather than only storing its data elsewhere (cloud placeholders, deduplicated files),
// which the search record's tag tells. Wine gives a host link no tag: unknown counts as
// a redirection.
bool leads_elsewhere(const std::wstring& reparsePoint) {
    if (reparsePoint.find_first_of(L"*?") != std::wstring::npos) return true;
    WIN32_FIND_DATAW data;
    zq::unique_find find(::FindFirstFileW(reparsePoint.c_str(), &data));
    return !find || data.dwReserved0 == 0 || IsReparseTagNameSurrogate(data.dwReserved0);
}

// The object a delete, recycle or move may act on: named exactly as written and reached
// through no link, nor a link itself; empty otherwise.
std::wstring own_object(const std::wstring& path) {
    std::wstring p = shell_path(path);
    return !p.empty() && Path_IsFreeOfReparsePoints(p) ? p : std::wstring{};
}

bool shell_operation(UINT func, const std::wstring& from, const std::wstring& to, FILEOP_FLAGS flags, HWND owner) {
    // Lists of one path: the path and two terminating zeros.
    std::wstring fromList = from;
    fromList.append(2, L'\0');
    std::wstring toList = to;
    toList.append(2, L'\0');
    SHFILEOPSTRUCTW op{};
    op.hwnd = owner;
    op.wFunc = func;
    op.pFrom = fromList.c_str();
    op.pTo = to.empty() ? nullptr : toList.c_str();
    op.fFlags = flags;
    return ::SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

bool recycle(const std::wstring& path, bool mustBeFile, FILEOP_FLAGS flags, HWND owner = nullptr) {
    const std::wstring p = own_object(path);
    if (p.empty()) return false;
    if (mustBeFile && !File_Exists(p)) return false;
    // Success means the path is gone: some shells report success for paths they never found.
    return shell_operation(FO_DELETE, p, {}, flags | FOF_ALLOWUNDO, owner) && !path_exists(p);
}

// Whether path lies strictly inside folder (both full, without final "\"); case is ignored
// as the file system ignores it.
bool lies_inside(const std::wstring& path, const std::wstring& folder) {
    if (folder.empty() || path.size() <= folder.size() + 1) return false;
    const std::wstring base = folder.back() == L'\\' ? folder : folder + L"\\";
    return Text_CompareOrdinalNoCase(path.substr(0, base.size()), base) == 0;
}

bool is_link_path(const std::wstring& path) {
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool tree_empty(const std::wstring& folder) {
    if (is_link_path(folder)) return false;
    bool empty = true;
    const bool listed = for_each_entry(folder + L"\\*", [&](const WIN32_FIND_DATAW& d) {
        if (is_self_or_parent(d.cFileName)) return true;
        empty = is_walkable_folder(d) && tree_empty(folder + L"\\" + d.cFileName);
        return empty;
    });
    if (!listed) {
        const DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    return empty;
}

// Removes the folder when it is empty after its empty sub-folders went; never a link. The
// folder itself goes through a walk from its drive's root (Folder_RemoveEmptyConfined), so
// that a folder on its path swapped for a link cannot have another folder removed.
bool remove_empty_tree(const std::wstring& folder) {
    const DWORD attrs = ::GetFileAttributesW(folder.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return true;
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    std::vector<std::wstring> subfolders;
    for_each_entry(folder + L"\\*", [&](const WIN32_FIND_DATAW& d) {
        if (is_walkable_folder(d)) subfolders.push_back(folder + L"\\" + d.cFileName);
        return true;
    });
    for (const auto& sub : subfolders) remove_empty_tree(sub);
    return Folder_RemoveEmptyConfined(folder);
}

void remove_empty_subfolders(const std::wstring& folder, int depth) {
    std::vector<std::wstring> subfolders;
    for_each_entry(folder + L"\\*", [&](const WIN32_FIND_DATAW& d) {
        if (is_walkable_folder(d)) subfolders.push_back(folder + L"\\" + d.cFileName);
        return true;
    });
    for (const auto& sub : subfolders) remove_empty_subfolders(sub, depth + 1);
    if (depth > 0) remove_empty_tree(folder);
}

void find_files_recursive(const std::wstring& folder, const std::wstring& mask, std::vector<std::wstring>& list,
                          WorkContext& work) {
    if (work.StopRequested()) return;
    for_each_entry(folder + mask, [&](const WIN32_FIND_DATAW& d) {
        if (!is_folder(d) && !is_dot_name(d.cFileName)) list.push_back(folder + d.cFileName);
        return work.Step();
    });
    if (work.StopRequested()) return;
    for_each_entry(folder + L"*", [&](const WIN32_FIND_DATAW& d) {
        if (is_walkable_folder(d) && !is_dot_name(d.cFileName))
            find_files_recursive(folder + d.cFileName + L"\\", mask, list, work);
        return !work.StopRequested();
    });
}

// A mask that every name matches ("*.*" matches names without a dot as well).
bool matches_every_name(const std::wstring& mask) { return mask == L"*" || mask == L"*.*"; }

void enumerate_files(const FileEnumCallback& callback, const std::wstring& folder, const std::wstring& mask,
                     bool basicInfo, WorkContext& work) {
    if (callback.EnterFolder && !callback.EnterFolder(folder)) return;
    const auto walkable = [&](const WIN32_FIND_DATAW& d) {
        return is_walkable_folder(d) && (callback.DotFolders || !is_dot_name(d.cFileName)) &&
               !(d.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    };
    // With the mask that matches everything one listing serves both passes: the sub-folders
    // are kept in listing order and walked after the files, as the second listing would.
    const bool all = matches_every_name(mask);
    std::vector<std::wstring> subfolders;
    for_each_entry(
        folder + mask,
        [&](const WIN32_FIND_DATAW& d) {
            if (!is_folder(d)) {
                if ((callback.DotFiles || !is_dot_name(d.cFileName)) && callback.OnFile)
                    callback.OnFile(folder, d, callback.Extra);
            } else if (all && callback.Recurse && walkable(d)) {
                subfolders.emplace_back(d.cFileName);
            }
            return work.Step();
        },
        basicInfo);
    if (!callback.Recurse || work.StopRequested()) return;
    if (all) {
        for (const std::wstring& name : subfolders) {
            enumerate_files(callback, folder + name + L"\\", mask, basicInfo, work);
            if (work.StopRequested()) return;
        }
        return;
    }
    for_each_entry(
        folder + L"*",
        [&](const WIN32_FIND_DATAW& d) {
            if (walkable(d)) enumerate_files(callback, folder + d.cFileName + L"\\", mask, basicInfo, work);
            return !work.StopRequested();
        },
        basicInfo);
}

void list_files_recursive(const std::wstring& folder, const std::wstring& mask, std::vector<std::wstring>& list) {
    for_each_entry(folder + mask, [&](const WIN32_FIND_DATAW& d) {
        if (!is_folder(d) && !is_dot_name(d.cFileName)) list.push_back(folder + d.cFileName);
        return true;
    });
    for_each_entry(folder + L"*", [&](const WIN32_FIND_DATAW& d) {
        if (is_walkable_folder(d) && !is_dot_name(d.cFileName))
            list_files_recursive(folder + d.cFileName + L"\\", mask, list);
        return true;
    });
}

} // namespace

bool File_Exists(const std::wstring& path) {
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Folder_Exists(const std::wstring& path) {
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring Path_FullPath(const std::wstring& path) {
    if (path.empty()) return {};
    DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    while (n > 0) {
        std::wstring out(n, L'\0');
        const DWORD got = ::GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
        if (got == 0) return {};
        if (got < n) {
            out.resize(got);
            return out;
        }
        n = got;
    }
    return {};
}

bool File_ReadAllBytes(const std::wstring& path, std::vector<BYTE>& bytes) {
    bytes.clear();
    zq::unique_file f(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return false;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(f.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    return bytes.empty() ||
           (::ReadFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size());
}

bool File_WriteReplacing(const std::wstring& path, const void* data, size_t size) {
    if (size > 0x7FFFFFFF) return false;
    FileReplacingWriter writer(path);
    writer.Write(data, size);
    return writer.Commit();
}

FileReplacingWriter::FileReplacingWriter(const std::wstring& path) : path_(path) {
    // A fresh name each time, created only if it does not exist: a leftover temp file (read-
    // only, or a link planted in a folder other users can write) never stands in the way
    // and is never written through.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
        wchar_t tag[40];
        ::swprintf(tag, 40, L".%lx%lx%x.new", ::GetCurrentProcessId(), ::GetTickCount(), serial.fetch_add(1));
        temp_ = path + tag;
        file_.reset(::CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    failed_ = !file_;
}

FileReplacingWriter::~FileReplacingWriter() { Discard(); }

void FileReplacingWriter::Discard() {
    if (!file_) return;
    file_.reset();
    ::DeleteFileW(temp_.c_str());
}

bool FileReplacingWriter::WriteOut(const void* data, size_t size) {
    const BYTE* at = static_cast<const BYTE*>(data);
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 0x40000000));
        DWORD written = 0;
        if (!::WriteFile(file_.get(), at, piece, &written, nullptr) || written != piece) return false;
        at += piece;
        size -= piece;
    }
    return true;
}

void FileReplacingWriter::Write(const void* data, size_t size) {
    // The files this writes are read back as a whole, which stops at 2 GB.
    total_ += size;
    if (failed_ || total_ > 0x7FFFFFFF) {
        failed_ = true;
        return;
    }
    if (size == 0) return;
    constexpr size_t BUFFER = 64 * 1024;
    if (used_ + size > BUFFER && used_ > 0) {
        failed_ = !WriteOut(buffer_.get(), used_);
        used_ = 0;
    }
    if (size >= BUFFER) {
        // A large piece goes out as it is, as File_WriteReplacing's whole text does.
        failed_ = failed_ || !WriteOut(data, size);
        return;
    }
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<BYTE[]>(BUFFER);
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
}

bool FileReplacingWriter::Commit() {
    if (!failed_ && used_ > 0) failed_ = !WriteOut(buffer_.get(), used_);
    used_ = 0;
    if (failed_ || !::FlushFileBuffers(file_.get())) {
        Discard();
        return false;
    }
    file_.reset();
    if (File_Exists(path_)) ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!::MoveFileExW(temp_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temp_.c_str());
        return false;
    }
    return true;
}


bool Disk_GetDriveSpace(wchar_t letter, int64_t& freeForCaller, int64_t& total) {
    freeForCaller = total = -1;
    const wchar_t root[] = {letter, L':', L'\\', 0};
    ULARGE_INTEGER avail{}, all{};
    if (!::GetDiskFreeSpaceExW(root, &avail, &all, nullptr)) return false;
    freeForCaller = static_cast<int64_t>(avail.QuadPart);
    total = static_cast<int64_t>(all.QuadPart);
    return true;
}

std::wstring Disk_FixedLettersOf(const std::function<UINT(wchar_t letter)>& driveType) {
    std::wstring letters;
    for (wchar_t c = L'B'; c <= L'Z'; ++c) {
        const UINT t = driveType(c);
        if (t == DRIVE_FIXED || t == DRIVE_RAMDISK) letters.push_back(c);
    }
    return letters;
}

std::wstring Disk_GetFixedDriveLetters() {
    return Disk_FixedLettersOf([](wchar_t letter) {
        const wchar_t root[] = {letter, L':', L'\\', 0};
        return ::GetDriveTypeW(root);
    });
}

bool Path_IsOnLocalFixedDriveOf(const std::wstring& path, const std::function<UINT(wchar_t letter)>& driveType) {
    std::wstring s = backslashes(path);
    // The long form of a drive path names the same place; every other device form (UNC,
    // volume names, "\\.\") is not read as one drive's.
    if (s.compare(0, 4, L"\\\\?\\") == 0) s.erase(0, 4);
    if (s.size() < 3 || s[1] != L':' || s[2] != L'\\') return false;
    wchar_t letter = s[0];
    if (letter >= L'a' && letter <= L'z') letter = static_cast<wchar_t>(letter - L'a' + L'A');
    if (letter < L'A' || letter > L'Z') return false;
    return driveType(letter) == DRIVE_FIXED;
}

bool Path_IsOnLocalFixedDrive(const std::wstring& path) {
    return Path_IsOnLocalFixedDriveOf(path, [](wchar_t letter) {
        const wchar_t root[] = {letter, L':', L'\\', 0};
        return ::GetDriveTypeW(root);
    });
}

DriveTypeCache::DriveTypeCache(std::function<UINT(wchar_t letter)> source) : source_(std::move(source)) {}

UINT DriveTypeCache::TypeOf(wchar_t letter) {
    if (letter < L'A' || letter > L'Z') return DRIVE_NO_ROOT_DIR;
    const size_t i = static_cast<size_t>(letter - L'A');
    if (!known_[i]) {
        if (source_) {
            types_[i] = source_(letter);
        } else {
            const wchar_t root[] = {letter, L':', L'\\', 0};
            types_[i] = ::GetDriveTypeW(root);
        }
        known_[i] = true;
    }
    return types_[i];
}

bool DriveTypeCache::IsOnLocalFixedDrive(const std::wstring& path) {
    return Path_IsOnLocalFixedDriveOf(path, [this](wchar_t letter) { return TypeOf(letter); });
}

bool File_IsLockedRaw(const std::wstring& file) {
    zq::unique_file h(::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    return !h;
}

bool File_IsLocked(const std::wstring& file) {
    return File_Exists(file) && File_IsLockedRaw(file);
}

bool Path_IsSafeForShell(const std::wstring& path) {
    if (path.empty()) return false;
    for (wchar_t c : path)
        if (c < L' ' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' || c == L'|') return false;
    const std::wstring s = backslashes(path);
    // Device forms, bare shares and paths that depend on the current folder or drive are
    // no shell paths.
    const size_t rest = root_length(s);
    if (rest == 0) return false;
    bool anyPart = false;
    size_t start = rest;
    while (start <= s.size()) {
        size_t end = s.find(L'\\', start);
        if (end == std::wstring::npos) end = s.size();
        const std::wstring part = s.substr(start, end - start);
        if (part == L"." || part == L".." || part.find(L':') != std::wstring::npos) return false;
        if (!part.empty()) anyPart = true;
        start = end + 1;
    }
    return anyPart;
}

namespace {

// A name no one uses, for a file on its way through a folder. A whole file passing on to
// the name `whole` carries that name behind its own, so that one a kill left there still
// shows for what it is (a startup shortcut stays one); a part file never looks whole.
std::wstring passing_name(const std::wstring& whole = {}) {
    static std::atomic<unsigned> counter{0};
    const std::wstring own = L"~zq" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    return whole.empty() || whole.size() > 200 ? own + L".moving" : own + L" " + whole;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Takes what arrived as `staged` in `to` instead of the checked file out again. A plain file
// or folder of `to` itself goes back into `from` through its handle, under its old name or
// else the staged one. A link (under Wine a host program may switch one in for the name)
// is never opened: it goes as a name where the system lets it, or stays, never followed.
void send_back(const ConfinedFolder& to, const std::wstring& staged, const ConfinedFolder& from,
               const std::wstring& name) {
    zq::unique_file entry = to.ExistingFile(staged, DELETE | FILE_READ_ATTRIBUTES, kShareAll);
    DWORD error = entry ? ERROR_SUCCESS : ::GetLastError();
    if (!entry && error != ERROR_CONFINED_LINK) {
        entry = to.ExistingFolder(staged, DELETE | FILE_READ_ATTRIBUTES, kShareAll);
        if (!entry) error = ::GetLastError();
    }
    if (entry) {
        if (from.MoveInto(entry.get(), name, false) || from.MoveInto(entry.get(), staged, false)) return;
        error = ::GetLastError();
    } else if (error == ERROR_CONFINED_LINK && to.RemoveName(staged)) {
        return;
    } else if (error == ERROR_CONFINED_LINK) {
        error = ::GetLastError();
    }
    DebugLine(L"*** ERROR: could not be put back to " + from.Path() + L"\\" + name + L", left as " + to.Path() +
              L"\\" + staged + L" (error " + std::to_wstring(error) + L")");
}

// Moves the held file (opened with DELETE through `from` as `name`) into `to` as `staged`,
// and opens what arrived there through `to`: the held file, or nothing. Under Wine a rename
// through a handle renames whatever the handle's name leads to by then, which a host
// program may have switched to a link since the open (its renames ignore sharing): what
// arrived instead is sent back (send_back).
zq::unique_file move_held(const ConfinedFolder& from, const std::wstring& name, HANDLE held, const ConfinedFolder& to,
                          const std::wstring& staged) {
    if (!to.MoveInto(held, staged, false)) return {};
    zq::unique_file arrived = to.ExistingFile(staged, DELETE | FILE_READ_ATTRIBUTES, kShareAll);
    if (arrived && to.HoldsSameObject(arrived.get(), from, held)) return arrived;
    arrived.reset();
    DebugLine(L"*** ERROR: what arrived as " + to.Path() + L"\\" + staged + L" is not " + from.Path() + L"\\" + name +
              L" as it was checked");
    send_back(to, staged, from, name);
    ::SetLastError(ERROR_CONFINED_LINK);
    return {};
}

// A move to another volume, where no rename reaches: the held file's content goes into a
// new file of the target folder, which takes the name only when whole, and the held file is
// deleted through its handle, a deletion taken back when the name cannot be taken.
bool copy_held(HANDLE held, const ConfinedFolder& to, const std::wstring& toName) {
    const std::wstring passing = passing_name();
    zq::unique_file out = to.NewFile(passing, GENERIC_WRITE | DELETE, 0);
    if (!out) return false;
    const auto discard = [&] {
        const DWORD error = ::GetLastError();
        File_DeleteOpen(out.get());
        ::SetLastError(error);
        return false;
    };
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(held, zero, nullptr, FILE_BEGIN)) return discard();
    std::vector<char> buffer(1 << 16);
    for (;;) {
        DWORD got = 0, put = 0;
        if (!::ReadFile(held, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return discard();
        if (got == 0) break;
        if (!::WriteFile(out.get(), buffer.data(), got, &put, nullptr) || put != got) return discard();
    }
    FILE_BASIC_INFO times{};
    if (::GetFileInformationByHandleEx(held, FileBasicInfo, &times, sizeof(times))) {
        times.ChangeTime.QuadPart = 0;
        ::SetFileInformationByHandle(out.get(), FileBasicInfo, &times, sizeof(times));
    }
    if (!::FlushFileBuffers(out.get()) || !File_DeleteOpen(held)) return discard();
    if (to.MoveInto(out.get(), toName, true)) return true;
    const DWORD error = ::GetLastError();
    File_DeleteOpen(held, false);
    File_DeleteOpen(out.get());
    ::SetLastError(error);
    return false;
}

} // namespace

bool File_ShellMove(const std::wstring& source, const std::wstring& target) {
    const std::wstring from = own_object(source);
    if (from.empty()) return false;
    // The target may also be a drive root ("D:\"), but it must name one place exactly; what
    // is there gets replaced, so it must not lie behind a link either.
    const std::wstring t = backslashes(target);
    const bool driveRoot = t.size() == 3 && t[1] == L':' && t[2] == L'\\' && Path_IsSafeForShell(t + L"x");
    const std::wstring to = driveRoot ? t : own_object(t);
    std::wstring fromFolder, name, toFolder, toName;
    if (to.empty() || !Path_SplitLocal(from, fromFolder, name)) return false;
    if (driveRoot) {
        toFolder = to;
        toName = name;
    } else if (!Path_SplitLocal(to, toFolder, toName)) {
        return false;
    }
    // Startup folders lie in profiles: the file is opened through its folders held from the
    // drive's root and moved through that handle, never handed on by name.
    const auto sourceFolder = ConfinedFolder::FromDriveRoot(fromFolder);
    const auto targetFolder = ConfinedFolder::FromDriveRoot(toFolder);
    if (!sourceFolder || !targetFolder) return false;
    zq::unique_file held = sourceFolder->ExistingFile(name, DELETE | GENERIC_READ, kShareAll);
    if (!held) return false;
    // Under a name of its own first: the name it is to have may belong to a file that is
    // replaced only by the file that was checked.
    const std::wstring passing = passing_name(toName);
    zq::unique_file arrived = move_held(*sourceFolder, name, held.get(), *targetFolder, passing);
    if (!arrived) return ::GetLastError() == ERROR_NOT_SAME_DEVICE && copy_held(held.get(), *targetFolder, toName);
    held.reset();
    if (targetFolder->MoveInto(arrived.get(), toName, true)) return true;
    arrived.reset();
    send_back(*targetFolder, passing, *sourceFolder, name);
    return false;
}

bool File_RecycleQuiet(const std::wstring& file) {
    return recycle(file, true, FOF_NOCONFIRMATION);
}

bool File_RecycleNoErrorUI(const std::wstring& file) {
    return recycle(file, true, FOF_NOCONFIRMATION | FOF_NOERRORUI);
}

bool File_RecycleWide(const std::wstring& path) {
    return recycle(path, false, FOF_NOCONFIRMATION);
}

bool File_RecycleConfirm(const std::wstring& file, HWND owner) {
    return recycle(file, true, 0, owner);
}

int64_t File_GetSize(const std::wstring& file) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &d) || (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
}

TDateTime File_GetCreationTime(const std::wstring& file) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &d)) return 0;
    return DateTime_FromFileTimeDos(d.ftCreationTime);
}

bool File_Delete(const std::wstring& file) {
    const std::wstring p = own_object(file);
    if (p.empty()) return false;
    const DWORD attrs = ::GetFileAttributesW(p.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
    const bool cleared =
        (attrs & FILE_ATTRIBUTE_READONLY) && ::SetFileAttributesW(p.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
    if (::DeleteFileW(p.c_str())) return true;
    if (cleared) ::SetFileAttributesW(p.c_str(), attrs);
    return false;
}

namespace {

// SYSTEM and administrators alone: what passes through holds other users' files.
constexpr wchar_t kStagingSddl[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
constexpr wchar_t kStagingPrefix[] = L"$Quorvane staging ";

// The process that made a staging folder, from its name ("<prefix><pid>-..."); 0 when the
// name has no number there.
DWORD staging_process(const std::wstring& name) {
    const std::wstring prefix = kStagingPrefix;
    if (name.size() <= prefix.size() || Text_CompareOrdinalNoCase(name.substr(0, prefix.size()), prefix) != 0) return 0;
    DWORD pid = 0;
    size_t i = prefix.size();
    for (; i < name.size() && name[i] >= L'0' && name[i] <= L'9'; ++i) {
        const DWORD digit = static_cast<DWORD>(name[i] - L'0');
        if (pid > (MAXDWORD - digit) / 10) return 0;
        pid = pid * 10 + digit;
    }
    return i < name.size() && name[i] == L'-' ? pid : 0;
}

// A run killed between taking a file into its staging folder and handing it to the shell
// left it there, hidden, on its way to the recycle bin: it goes there now. Taken are only
// folders of a process that has ended, owned by administrators with nothing looser than
// their own list (anyone may make a folder of that name at a drive's root), and of those
// only the plain files: a link is never followed, and a folder that keeps anything stays.
void recycle_left_in_staging(const std::wstring& root) {
    std::vector<std::wstring> names;
    for_each_entry(root + kStagingPrefix + L"*", [&](const WIN32_FIND_DATAW& d) {
        if (is_folder(d)) names.push_back(d.cFileName);
        return true;
    });
    if (names.empty()) return;
    auto top = ConfinedFolder::FromDriveRoot(root);
    if (!top) return;
    for (const std::wstring& name : names) {
        const DWORD pid = staging_process(name);
        if (pid == 0 || pid == ::GetCurrentProcessId() || Proc_MayRun(pid)) continue;
        {
            zq::unique_file opened = top->ExistingFolder(name, READ_CONTROL | FILE_LIST_DIRECTORY, kShareAll);
            if (!opened) continue;
            const auto security = ObjectSecurity_OfOpenFile(opened.get(), root + name);
            if (!security || !Security_FolderIsTight(*security, false)) {
                DebugLine(L"*** ERROR: not a staging folder of administrators, left alone: " + root + name);
                continue;
            }
        }
        auto folder = ConfinedFolder::FromDriveRoot(root + name);
        if (!folder) continue;
        const auto recycle_files = [](const ConfinedFolder& in, const std::vector<std::wstring>& names) {
            for (const std::wstring& file : names) {
                if (!in.ExistingFile(file, FILE_READ_ATTRIBUTES, kShareAll)) continue;
                const std::wstring staged = in.Path() + L"\\" + file;
                if (recycle(staged, true, FOF_NOCONFIRMATION | FOF_NOERRORUI))
                    DebugLine(L"Recycled what an ended run left in its staging folder: " + staged);
            }
        };
        std::vector<std::wstring> files, parts;
        for_each_entry(folder->Path() + L"\\*", [&](const WIN32_FIND_DATAW& d) {
            if (!is_folder(d)) files.push_back(d.cFileName);
            else if (is_walkable_folder(d)) parts.push_back(d.cFileName);
            return true;
        });
        recycle_files(*folder, files);
        // The folders in it where further files of a name waited: reached without a link too.
        for (const std::wstring& part : parts) {
            if (auto held = ConfinedFolder::FromDriveRoot(folder->Path() + L"\\" + part)) {
                std::vector<std::wstring> partFiles;
                for_each_entry(held->Path() + L"\\*", [&](const WIN32_FIND_DATAW& d) {
                    if (!is_folder(d)) partFiles.push_back(d.cFileName);
                    return true;
                });
                recycle_files(*held, partFiles);
            }
            folder->RemoveEmptyFolder(part);
        }
        folder.reset();
        top->RemoveEmptyFolder(name);
    }
}

// A folder of its own at the root of a volume, which only administrators can write: the one
// place from which a file of a folder that others can write may be handed to the shell by
// name. Made new for each run, so no one held it or put anything in it before; removed
// when empty at the end.
class StagingFolder {
public:
    static std::optional<StagingFolder> Make(wchar_t drive) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kStagingSddl, SDDL_REVISION_1, &descriptor, nullptr))
            return std::nullopt;
        zq::unique_hlocal descriptorOwner(descriptor);
        SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
        static std::atomic<unsigned> counter{0};
        const std::wstring root = std::wstring(1, drive) + L":\\";
        recycle_left_in_staging(root);
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::wstring name = kStagingPrefix + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                      std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(counter++);
            // A new folder or none: a name someone else took is never used.
            if (!::CreateDirectoryW((root + name).c_str(), &attributes)) {
                if (::GetLastError() == ERROR_ALREADY_EXISTS) continue;
                return std::nullopt;
            }
            ::SetFileAttributesW((root + name).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
            auto top = ConfinedFolder::FromDriveRoot(root);
            auto folder = ConfinedFolder::FromDriveRoot(root + name);
            if (!top || !folder) {
                const DWORD error = ::GetLastError();
                folder.reset();
                if (top) top->RemoveEmptyFolder(name);
                ::SetLastError(error);
                return std::nullopt;
            }
            return StagingFolder(std::move(*top), std::move(*folder), name);
        }
        return std::nullopt;
    }
    StagingFolder(StagingFolder&& other) noexcept
        : top_(std::move(other.top_)), folder_(std::move(other.folder_)), name_(std::move(other.name_)),
          parts_(std::move(other.parts_)) {
        other.top_.reset();
        other.folder_.reset();
        other.parts_.clear();
    }
    StagingFolder& operator=(StagingFolder&&) = delete;
    ~StagingFolder() {
        for (size_t part = 0; part < parts_.size(); ++part) {
            if (!parts_[part]) continue;
            parts_[part].reset();
            folder_->RemoveEmptyFolder(part_name(part + 1));
        }
        folder_.reset();
        if (top_) top_->RemoveEmptyFolder(name_);
    }
    const ConfinedFolder& Folder() const { return *folder_; }
    // Where a file waits while `slot` files of its name already wait: the staging folder
    // itself for the first, a folder of its own in it for each further one, made on first use
    // and held until the end, so that files of one name from many folders go to the shell in
    // one batch under their own names. Nothing when that folder cannot be made.
    const ConfinedFolder* Slot(size_t slot) {
        if (slot == 0) return &*folder_;
        if (parts_.size() < slot) parts_.resize(slot);
        auto& part = parts_[slot - 1];
        if (!part) part = ConfinedFolder::FromDriveRoot(folder_->Path() + L"\\" + part_name(slot), true);
        return part ? &*part : nullptr;
    }

private:
    StagingFolder(ConfinedFolder top, ConfinedFolder folder, std::wstring name)
        : top_(std::move(top)), folder_(std::move(folder)), name_(std::move(name)) {}
    static std::wstring part_name(size_t slot) { return L"~zq same name " + std::to_wstring(slot); }
    std::optional<ConfinedFolder> top_, folder_;
    std::wstring name_;
    std::vector<std::optional<ConfinedFolder>> parts_;
};

} // namespace

bool File_RecycleBelow(const std::wstring& file, const std::wstring& root, bool errorUI) {
    FilesBelowRun run(errorUI);
    bool recycled = false;
    DWORD error = ERROR_SUCCESS;
    if (!run.Recycle(file, root, [&](bool ok, DWORD e) {
            recycled = ok;
            error = e;
        }))
        return false;
    run.Finish();
    ::SetLastError(error);
    return recycled;
}

bool File_DeleteBelow(const std::wstring& file, const std::wstring& root) {
    // Without a root nothing lies below it.
    return !root.empty() && File_DeleteConfined(file, root);
}

namespace {

// Files handed to the shell in one call: enough that its cost per call is spread thin, few
// enough that a kill leaves little in a staging folder (recycled at the next run anyway).
constexpr size_t kRecycleBatch = 200;

} // namespace

struct FilesBelowRun::State {
    struct Staged {
        std::wstring Name, From;
        size_t Slot = 0;
        Recycled Done;
    };
    // One volume's staging folder and the files waiting in it; the names (upper case) waiting
    // in each of its slots.
    struct Volume {
        wchar_t Drive = 0;
        std::optional<StagingFolder> Staging;
        std::vector<Staged> Waiting;
        std::vector<std::unordered_set<std::wstring>> Names;

        // The first slot where no file of the name waits yet.
        size_t FreeSlot(const std::wstring& key) const {
            size_t slot = 0;
            while (slot < Names.size() && Names[slot].count(key)) ++slot;
            return slot;
        }
    };

    FILEOP_FLAGS Flags = 0;
    int ExtraAttempts = 0;
    ConfinedDeletions Deletions;
    std::vector<std::unique_ptr<Volume>> Volumes;

    Volume& VolumeOf(wchar_t drive) {
        const wchar_t upper = drive >= L'a' && drive <= L'z' ? static_cast<wchar_t>(drive - L'a' + L'A') : drive;
        for (auto& v : Volumes)
            if (v->Drive == upper) return *v;
        Volumes.push_back(std::make_unique<Volume>());
        Volumes.back()->Drive = upper;
        return *Volumes.back();
    }

    // Moves the file through its held folder into the staging folder, checked on arrival.
    bool Stage(const ConfinedFolder& into, const std::wstring& folder, const std::wstring& name) {
        return Deletions.Folders().Act(folder, [&](const ConfinedFolder& held) -> std::optional<bool> {
            zq::unique_file opened = held.ExistingFile(name, DELETE | FILE_READ_ATTRIBUTES, kShareAll);
            // Not opened: the held folder may be stale, so a new walk is tried.
            if (!opened) return std::nullopt;
            // Moved or sent back: the file was acted upon, its answer stands.
            return static_cast<bool>(move_held(held, name, opened.get(), into, name));
        });
    }

    // The shell takes the waiting files of a volume; what it leaves goes back where it was.
    void Flush(Volume& v) {
        if (v.Waiting.empty()) return;
        // As recycle() does for one: only a plain file of its own name, reached through no
        // link, goes to the shell. Each slot's path is looked at once and its plain files are
        // taken from one listing, rather than a look along the whole path for each file.
        std::vector<std::wstring> bases;
        std::vector<std::unordered_set<std::wstring>> plain;
        std::vector<bool> used(v.Names.size());
        for (const auto& s : v.Waiting) used[s.Slot] = true;
        for (size_t slot = 0; slot < used.size(); ++slot) {
            const ConfinedFolder* in = used[slot] ? v.Staging->Slot(slot) : nullptr;
            bases.push_back(in ? in->Path() + L"\\" : std::wstring{});
            plain.emplace_back();
            if (!in || own_object(in->Path()).empty()) continue;
            for_each_entry(bases.back() + L"*", [&](const WIN32_FIND_DATAW& d) {
                const bool redirected = is_link(d) && (d.dwReserved0 == 0 || IsReparseTagNameSurrogate(d.dwReserved0));
                if (!is_folder(d) && !redirected) plain.back().insert(Text_Upper(d.cFileName));
                return true;
            });
        }
        std::wstring list;
        for (const auto& s : v.Waiting) {
            if (bases[s.Slot].empty() || !plain[s.Slot].count(Text_Upper(s.Name))) continue;
            const std::wstring p = shell_path(bases[s.Slot] + s.Name);
            if (!p.empty() && p == bases[s.Slot] + s.Name) list += p + L'\0';
        }
        // One call for the batch; the shell may stop at a file it cannot take, so each file
        // left over is asked for once more on its own.
        if (!list.empty()) {
            list += L'\0';
            SHFILEOPSTRUCTW op{};
            op.wFunc = FO_DELETE;
            op.pFrom = list.c_str();
            op.fFlags = Flags | FOF_ALLOWUNDO;
            ::SHFileOperationW(&op);
        }
        std::vector<Staged> waiting = std::move(v.Waiting);
        v.Waiting.clear();
        v.Names.clear();
        for (auto& s : waiting) {
            const std::wstring staged = bases[s.Slot] + s.Name;
            // Success means the path is gone: some shells report success for paths they never found.
            bool gone = !path_exists(staged);
            DWORD error = ERROR_SUCCESS;
            const auto again = [&] {
                gone = recycle(staged, true, Flags);
                if (!gone) error = ::GetLastError();
            };
            if (!gone && waiting.size() > 1) again();
            for (int extra = 0; !gone && extra < ExtraAttempts; ++extra) {
                ::Sleep(50);
                again();
            }
            if (!gone) {
                if (error == ERROR_SUCCESS) error = ERROR_ACCESS_DENIED;
                if (path_exists(staged)) {
                    // Back through the folder it came from, walked anew when no longer held.
                    const ConfinedFolder* from = Deletions.Folders().Folder(s.From);
                    if (from) send_back(*v.Staging->Slot(s.Slot), s.Name, *from, s.Name);
                    else
                        DebugLine(L"*** ERROR: could not be put back to " + s.From + L"\\" + s.Name + L", left as " +
                                  staged);
                }
            }
            if (s.Done) s.Done(gone, gone ? ERROR_SUCCESS : error);
        }
    }
};

FilesBelowRun::FilesBelowRun(bool errorUI, int extraShellAttempts) : state_(std::make_unique<State>()) {
    state_->Flags = FOF_NOCONFIRMATION | (errorUI ? 0 : FOF_NOERRORUI);
    state_->ExtraAttempts = std::max(extraShellAttempts, 0);
}

FilesBelowRun::~FilesBelowRun() { Finish(); }

bool FilesBelowRun::Delete(const std::wstring& file, const std::wstring& root) {
    // Without a root nothing lies below it.
    return !root.empty() && state_->Deletions.RemoveFile(file, root);
}

bool FilesBelowRun::Recycle(const std::wstring& file, const std::wstring& root, Recycled done) {
    std::wstring folder, name;
    if (root.empty() || !Path_SplitLocal(file, folder, name) || !lies_inside(file, without_separator(root)))
        return false;
    // The shell recycles by name, so the file reaches it only from a folder no one else can
    // change: it is opened through its folders held from the drive's root, moved through
    // that handle into the run's staging folder of administrators on its volume and checked
    // there once more; the shell takes it from there with its batch. A file that cannot go
    // is put back.
    State::Volume& v = state_->VolumeOf(folder[0]);
    const std::wstring key = Text_Upper(name);
    for (int fresh = 0; fresh < 2; ++fresh) {
        if (!v.Staging) {
            if (auto made = StagingFolder::Make(folder[0])) v.Staging.emplace(std::move(*made));
            if (!v.Staging) {
                DebugLine(L"*** ERROR: no staging folder on the volume of " + file + L" (error " +
                          std::to_wstring(::GetLastError()) + L"): not recycled");
                return false;
            }
        }
        // One name once in a folder: a further file of the name waits in a slot of its own, or,
        // when none can be had, for the batch to go first.
        size_t slot = v.FreeSlot(key);
        const ConfinedFolder* into = v.Staging->Slot(slot);
        if (!into) {
            state_->Flush(v);
            slot = 0;
            into = v.Staging->Slot(0);
        }
        if (state_->Stage(*into, folder, name)) {
            v.Waiting.push_back({name, folder, slot, std::move(done)});
            if (v.Names.size() <= slot) v.Names.resize(slot + 1);
            v.Names[slot].insert(key);
            if (v.Waiting.size() >= kRecycleBatch) state_->Flush(v);
            return true;
        }
        const DWORD error = ::GetLastError();
        // A name that stayed in the staging folder (under Wine a link cannot be taken away
        // there) keeps a file of that name out: the volume gets a new staging folder.
        if (fresh > 0 || (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)) {
            ::SetLastError(error);
            return false;
        }
        state_->Flush(v);
        v.Staging.reset();
    }
    return false;
}

void FilesBelowRun::Flush() {
    for (auto& v : state_->Volumes) state_->Flush(*v);
}

void FilesBelowRun::Finish() {
    Flush();
    state_->Volumes.clear();
    state_->Deletions.Folders().Clear();
}

void Folder_GetSubfolderNames(const std::wstring& folder, std::vector<std::wstring>& list, WorkContext& work) {
    for_each_entry(with_separator(folder) + L"*", [&](const WIN32_FIND_DATAW& d) {
        if (is_folder(d) && !is_self_or_parent(d.cFileName)) list.push_back(d.cFileName);
        work.Step(); // the listing is short and always completes
        return true;
    });
}

void Folder_FindFiles(const std::wstring& folder, const std::wstring& mask, std::vector<std::wstring>& list) {
    const std::wstring base = with_separator(folder);
    for_each_entry(base + mask, [&](const WIN32_FIND_DATAW& d) {
        if (!is_folder(d)) list.push_back(base + d.cFileName);
        return true;
    });
}

void Folder_FindFilesRecursive(const std::wstring& folder, const std::wstring& mask, std::vector<std::wstring>& list,
                               WorkContext& work) {
    find_files_recursive(with_separator(folder), mask, list, work);
}

bool Folder_IsTreeEmpty(const std::wstring& folder) {
    return tree_empty(without_separator(folder));
}

void Folder_EnumerateFilesEx(const FileEnumCallback& callback, const std::wstring& folder, const std::wstring& mask,
                             WorkContext& work) {
    const std::wstring start = with_separator(folder);
    // A start folder that is a link leads elsewhere just as one met on the way does.
    // Asked without the final "\", which would have the system look through the link.
    const bool root = root_length(backslashes(start)) == start.size();
    const DWORD attrs = ::GetFileAttributesW((root ? start : without_separator(start)).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    // The basic information level (no short names) and large fetches exist from Windows 7 on.
    enumerate_files(callback, start, mask, App_System().IsWin7OrLater, work);
}

void Folder_RemoveEmptySubfolders(const std::wstring& folder, int depth) {
    const std::wstring base = own_object(folder);
    if (!base.empty()) remove_empty_subfolders(base, depth);
}

bool Folder_RemoveEmptyTree(const std::wstring& folder) {
    const std::wstring base = own_object(folder);
    return !base.empty() && remove_empty_tree(base);
}

bool Path_IsFreeOfReparsePoints(const std::wstring& path) {
    const std::wstring s = backslashes(path);
    const size_t root = root_length(s);
    if (root == 0) return false;
    for (size_t end = s.find(L'\\', root);; end = s.find(L'\\', end + 1)) {
        const std::wstring part = s.substr(0, end);
        if (part.size() > root) {
            const DWORD attrs = ::GetFileAttributesW(part.c_str());
            if (attrs == INVALID_FILE_ATTRIBUTES) {
                // Nothing lies behind a missing folder; any other failure leaves it unknown.
                const DWORD e = ::GetLastError();
                return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
            }
            if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) && leads_elsewhere(part)) return false;
        }
        if (end == std::wstring::npos) return true;
    }
}

void ListFilesRecursive(const std::wstring& folder, const std::wstring& mask, std::vector<std::wstring>& list) {
    list_files_recursive(with_separator(folder), mask, list);
}
