// Scratch registry keys and temp folders for tests: each test owns a fresh one and
// removes it afterwards, so tests never touch anything else in the prefix.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zqtest {

// A unique name part: process id and a running number.
inline std::wstring unique_suffix() {
    static std::atomic<unsigned> counter{0};
    return std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
}

// HKCU\Software\ZqTest\<unique>, deleted (both views) when the object goes.
class ScratchKey {
public:
    // Process ids come round again, and an earlier test program that ended early may have
    // left its keys: a name that either registry view still holds is never taken over.
    explicit ScratchKey(HKEY root = HKEY_CURRENT_USER) : root_(root) {
        do path_ = L"Software\\ZqTest\\" + unique_suffix();
        while (held(KEY_WOW64_64KEY) || held(KEY_WOW64_32KEY));
    }
    ~ScratchKey() {
        ::RegDeleteTreeW(root_, path_.c_str());
        ::RegDeleteKeyW(root_, path_.c_str());
        HKEY k;
        if (::RegOpenKeyExW(root_, L"", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &k) == ERROR_SUCCESS) {
            ::RegDeleteTreeW(k, path_.c_str());
            ::RegCloseKey(k);
        }
    }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;
    HKEY root() const { return root_; }
    const std::wstring& path() const { return path_; }
    std::wstring sub(const std::wstring& rest) const { return path_ + L"\\" + rest; }

private:
    bool held(REGSAM view) const {
        HKEY k;
        if (::RegOpenKeyExW(root_, path_.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return false;
        ::RegCloseKey(k);
        return true;
    }

    HKEY root_;
    std::wstring path_;
};

// A fresh folder below the temp folder, removed with its contents afterwards.
class TempDir {
public:
    TempDir() {
        wchar_t buf[MAX_PATH + 1];
        DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
        // Process ids come round again, and an earlier test program that ended early may have
        // left its folder: a folder of that name is never taken over with what it holds.
        do {
            path_ = std::wstring(buf, n) + L"zqtest_" + unique_suffix();
        } while (!::CreateDirectoryW(path_.c_str(), nullptr) && ::GetLastError() == ERROR_ALREADY_EXISTS);
    }
    ~TempDir() { remove_tree(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& rest) const { return path_ + L"\\" + rest; }

    static void remove_tree(const std::wstring& dir) {
        WIN32_FIND_DATAW fd;
        HANDLE h = ::FindFirstFileW((dir + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = fd.cFileName;
                if (name == L"." || name == L"..") continue;
                std::wstring full = dir + L"\\" + name;
                ::SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    remove_tree(full);
                else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    ::RemoveDirectoryW(full.c_str());
                else
                    ::DeleteFileW(full.c_str());
            } while (::FindNextFileW(h, &fd));
            ::FindClose(h);
        }
        ::RemoveDirectoryW(dir.c_str());
    }

private:
    std::wstring path_;
};

// Writes bytes to a file (test fixtures).
inline bool write_file(const std::wstring& path, const std::string& bytes) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(h);
    return ok && written == bytes.size();
}

// The tests run in a prefix of their own, where they may start the shipped programs.
inline bool program_tests_enabled() {
    wchar_t buf[8];
    return ::GetEnvironmentVariableW(L"ZQ_PROGRAM_TESTS", buf, 8) > 0;
}

// A folder and every folder above it that is missing.
inline void make_dirs(const std::wstring& path) {
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    ::CreateDirectoryW(path.c_str(), nullptr);
}

// A file's bytes; empty when it cannot be read.
inline std::string read_file(const std::wstring& path) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(h, buf, sizeof(buf), &got, nullptr) && got) bytes.append(buf, got);
    ::CloseHandle(h);
    return bytes;
}

} // namespace zqtest

namespace zqtest {

// A DOS path in the device form the driver reports ("\Device\HarddiskVolume1\...").
inline std::wstring DeviceForm(const std::wstring& dos) {
    wchar_t device[MAX_PATH];
    if (dos.size() < 2 || !::QueryDosDeviceW(dos.substr(0, 2).c_str(), device, MAX_PATH)) return dos;
    return std::wstring(device) + dos.substr(2);
}

// Folder of the running test program (helper programs such as zq_child.exe lie beside it).
inline std::wstring test_dir() {
    wchar_t buf[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring p(buf, n);
    return p.substr(0, p.find_last_of(L'\\'));
}

// The Windows version the prefix was switched to for this run ("" for the default prefix),
// from the ZQ_WINVER variable that the version runs set.
inline std::wstring expected_winver() {
    wchar_t buf[64];
    DWORD n = ::GetEnvironmentVariableW(L"ZQ_WINVER", buf, 64);
    return n && n < 64 ? std::wstring(buf, n) : std::wstring();
}

// Redirects HKEY_LOCAL_MACHINE of this process into a scratch key while the object lives,
// so that code writing machine-wide values can be tested without touching the prefix.
class OverrideHKLM {
public:
    OverrideHKLM() {
        // A test that went on without the override would write into the prefix's real keys.
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, key_.path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k_,
                              nullptr) != ERROR_SUCCESS ||
            ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, k_) != ERROR_SUCCESS) {
            std::fputs("OverrideHKLM: the machine key could not be redirected\n", stderr);
            std::abort();
        }
    }
    ~OverrideHKLM() {
        ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        ::RegCloseKey(k_);
    }
    OverrideHKLM(const OverrideHKLM&) = delete;
    OverrideHKLM& operator=(const OverrideHKLM&) = delete;

private:
    ScratchKey key_;
    HKEY k_ = nullptr;
};

} // namespace zqtest

#if __has_include("work_context.h")
#include "work_context.h"

// What a page's long-run scope hands its engines, for tests that run an engine or a dialog
// without a page.
struct WorkContextForTests {
    static WorkContext PageWork() { return WorkContext(); }
};

namespace zqtest {

// Pumps the thread's window messages and stops on the global abort flag, as a page's run does.
inline WorkContext PageWork() { return WorkContextForTests::PageWork(); }

} // namespace zqtest
#endif
