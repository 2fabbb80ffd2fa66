// Folder links for tests of walks and deletes that must not pass through them. Wine 8
// makes neither junctions nor symbolic links (FSCTL_SET_REPARSE_POINT fails,
// CreateSymbolicLinkW succeeds without effect) but shows a host symbolic link to a folder
// as a reparse point, so where the system's own means fail a host link is made with the
// host's tools. A host link to a file looks like a plain file there.
#pragma once

#include "win_handles.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zqtest {

inline bool is_reparse_point(const std::wstring& p) {
    const DWORD a = ::GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

inline bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        ::Sleep(25);
    }
    return done();
}

// A directory junction as the system's own tools make one.
inline bool make_junction(const std::wstring& link, const std::wstring& target) {
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    const std::wstring sub = L"\\??\\" + target;
    const WORD subBytes = static_cast<WORD>(sub.size() * sizeof(wchar_t));
    const WORD printBytes = static_cast<WORD>(target.size() * sizeof(wchar_t));
    const WORD dataLength = static_cast<WORD>(8 + subBytes + 2 + printBytes + 2);
    std::vector<BYTE> buf(8 + dataLength, 0);
    auto put16 = [&](size_t at, WORD v) { std::memcpy(&buf[at], &v, 2); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(&buf[0], &tag, 4);
    put16(4, dataLength);
    put16(10, subBytes);
    put16(12, static_cast<WORD>(subBytes + 2));
    put16(14, printBytes);
    std::memcpy(&buf[16], sub.data(), subBytes);
    std::memcpy(&buf[16 + subBytes + 2], target.data(), printBytes);
    bool ok = false;
    {
        zq::unique_file h(::CreateFileW(link.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        DWORD got = 0;
        ok = h && ::DeviceIoControl(h.get(), FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()),
                                    nullptr, 0, &got, nullptr);
    }
    if (!ok) ::RemoveDirectoryW(link.c_str());
    return ok;
}

namespace detail {
using UnixNameFn = char*(CDECL*)(const wchar_t*);
using DosNameFn = wchar_t*(CDECL*)(const char*);

inline std::wstring host_program(const char* unixPath) {
    auto dos = zq::proc_address<DosNameFn>(L"kernel32.dll", "wine_get_dos_file_name");
    if (!dos) return {};
    wchar_t* name = dos(unixPath);
    if (!name) return {};
    std::wstring out = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    return out;
}

inline std::wstring host_path(const std::wstring& path) {
    auto unix_name = zq::proc_address<UnixNameFn>(L"kernel32.dll", "wine_get_unix_file_name");
    if (!unix_name) return {};
    char* name = unix_name(path.c_str());
    if (!name) return {};
    std::wstring out(name, name + std::strlen(name));
    ::HeapFree(::GetProcessHeap(), 0, name);
    return out;
}

inline bool run_host(const char* program, const std::wstring& args) {
    const std::wstring exe = host_program(program);
    if (exe.empty()) return false;
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    // Wine gives no usable handles for a host program: callers wait for its effect.
    if (pi.hProcess) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    return true;
}
} // namespace detail

// A folder that is a drive of its own, a few kilobytes large: the host mounts a tmpfs on it
// (the tests run as the host's root), so that a test can fill it as a full disk is full.
// Leave it before the folder that holds it goes.
class SmallDrive {
public:
    SmallDrive(const std::wstring& folder, unsigned kilobytes) : folder_(folder), limit_(uint64_t{kilobytes} * 1024) {
        ::CreateDirectoryW(folder.c_str(), nullptr);
        host_ = detail::host_path(folder);
        if (host_.empty() || !detail::run_host("/bin/mount", L"-t tmpfs -o size=" + std::to_wstring(kilobytes) +
                                                                 L"k tmpfs \"" + host_ + L"\""))
            return;
        mounted_ = wait_for([&] { return TotalBytes() != 0 && TotalBytes() <= limit_; });
    }
    ~SmallDrive() {
        if (!mounted_) return;
        Free();
        if (detail::run_host("/bin/umount", L"-l \"" + host_ + L"\""))
            wait_for([&] { return TotalBytes() > limit_; });
    }
    SmallDrive(const SmallDrive&) = delete;
    SmallDrive& operator=(const SmallDrive&) = delete;

    bool Mounted() const { return mounted_; }
    // Takes every byte that is left: a file that grows until the drive refuses it.
    bool Fill() {
        zq::unique_file filler(::CreateFileW(Filler().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        if (!filler) return false;
        const std::vector<char> chunk(4096, 'f');
        DWORD written = 0;
        for (uint64_t total = 0; total <= limit_; total += written)
            if (!::WriteFile(filler.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) ||
                written == 0)
                break;
        ::FlushFileBuffers(filler.get());
        return FreeBytes() == 0;
    }
    // Gives the room back.
    void Free() { ::DeleteFileW(Filler().c_str()); }

private:
    std::wstring Filler() const { return folder_ + L"\\zq_filler.bin"; }
    uint64_t TotalBytes() const {
        ULARGE_INTEGER available{}, total{}, free{};
        return ::GetDiskFreeSpaceExW((folder_ + L"\\").c_str(), &available, &total, &free) ? total.QuadPart : 0;
    }
    uint64_t FreeBytes() const {
        ULARGE_INTEGER available{}, total{}, free{};
        return ::GetDiskFreeSpaceExW((folder_ + L"\\").c_str(), &available, &total, &free) ? available.QuadPart
                                                                                           : UINT64_MAX;
    }

    std::wstring folder_, host_;
    uint64_t limit_;
    bool mounted_ = false;
};

// Makes folder links and removes the host links it made.
class LinkMaker {
public:
    LinkMaker() = default;
    LinkMaker(const LinkMaker&) = delete;
    LinkMaker& operator=(const LinkMaker&) = delete;
    ~LinkMaker() {
        for (const auto& link : hostLinks_) {
            if (detail::run_host("/bin/rm", L"-f -- \"" + detail::host_path(link) + L"\""))
                wait_for([&] { return ::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
        }
    }
    bool make(const std::wstring& link, const std::wstring& target) {
        if (make_junction(link, target)) return true;
        constexpr DWORD unprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
        if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged) &&
            is_reparse_point(link))
            return true;
        const std::wstring from = detail::host_path(target), to = detail::host_path(link);
        if (from.empty() || to.empty() ||
            !detail::run_host("/bin/ln", L"-s -- \"" + from + L"\" \"" + to + L"\""))
            return false;
        hostLinks_.push_back(link);
        return wait_for([&] { return is_reparse_point(link); });
    }

    // A host link to a file, which Wine shows as a plain file of that name (see above).
    bool make_file(const std::wstring& link, const std::wstring& target) {
        const std::wstring from = detail::host_path(target), to = detail::host_path(link);
        if (from.empty() || to.empty() ||
            !detail::run_host("/bin/ln", L"-s -- \"" + from + L"\" \"" + to + L"\""))
            return false;
        hostLinks_.push_back(link);
        return wait_for([&] { return ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; });
    }

private:
    std::vector<std::wstring> hostLinks_;
};

} // namespace zqtest
