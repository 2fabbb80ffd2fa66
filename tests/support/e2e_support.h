// Small pieces of the end-to-end tests, which run programs as they ship and watch what
// they do from outside: conditions waited for, other processes' windows found by
// caption, files listed, copied and read back.
#pragma once

#include "win_handles.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zqtest {

// For failure messages: the text as UTF-8.
inline std::string Narrow(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Checks the condition every 20 ms until it holds or the time is up.
template <class F>
bool Eventually(F condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        ::Sleep(20);
    }
    return condition();
}

// The visible top-level window of another process whose caption starts with the text.
inline HWND ForeignWindowStartingWith(const std::wstring& caption) {
    struct Search {
        std::wstring caption;
        HWND found = nullptr;
        static BOOL CALLBACK Visit(HWND w, LPARAM lp) {
            auto& s = *reinterpret_cast<Search*>(lp);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(w, &pid);
            if (pid == ::GetCurrentProcessId() || !::IsWindowVisible(w)) return TRUE;
            wchar_t text[256] = {};
            ::GetWindowTextW(w, text, 256);
            if (std::wstring(text).rfind(s.caption, 0) != 0) return TRUE;
            s.found = w;
            return FALSE;
        }
    } search{caption};
    ::EnumWindows(Search::Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Every file of the folder's tree.
inline void FilesBelow(const std::wstring& folder, std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileW((folder + L"\\*").c_str(), &fd));
    if (!find) return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) FilesBelow(folder + L"\\" + name, out);
        else out.push_back(folder + L"\\" + name);
    } while (::FindNextFileW(find.get(), &fd));
}

// The files (not folders) directly in the folder, sorted.
inline std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileW((folder + L"\\*").c_str(), &fd));
    if (!find) return out;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(folder + L"\\" + fd.cFileName);
    } while (::FindNextFileW(find.get(), &fd));
    std::sort(out.begin(), out.end());
    return out;
}

inline uint64_t SizeOf(const std::wstring& file) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &d)) return 0;
    return (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

// A file's text: UTF-16 with byte-order mark, else single bytes taken as they are.
inline std::wstring ReadText(const std::wstring& file) {
    zq::unique_file h(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!h) return {};
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(h.get(), buffer, sizeof(buffer), &got, nullptr) && got) bytes.append(buffer, got);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
    std::wstring text;
    for (char c : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return text;
}

} // namespace zqtest

namespace zqtest {

// Copies a folder's tree into another (created as needed); false when a file failed.
inline bool CopyTree(const std::wstring& from, const std::wstring& to) {
    ::CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileW((from + L"\\*").c_str(), &fd));
    if (!find) return false;
    bool ok = true;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ok = CopyTree(from + L"\\" + name, to + L"\\" + name) && ok;
        else ok = ::CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) && ok;
    } while (::FindNextFileW(find.get(), &fd));
    return ok;
}

} // namespace zqtest
