// Disk images made by make_volume_images.sh, shown to the program as drives: Wine opens
// "\\.\X:" onto a file when the prefix's "dosdevices" holds "x::" as a link to it. The
// links are made with the host's tools and removed again.
#pragma once

#include "link_test_support.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zqtest {

// The images' folder on the host (ZQ_VOLUME_IMAGES), empty when not given.
inline std::string volume_images_host_dir() {
    const char* d = std::getenv("ZQ_VOLUME_IMAGES");
    return d ? d : "";
}

// Why an image cannot be used here, empty when it can.
inline std::string volume_image_missing(const std::string& name) {
    const std::string dir = volume_images_host_dir();
    if (dir.empty()) return "ZQ_VOLUME_IMAGES is not set";
    {
        std::ifstream skip(std::filesystem::path(detail::host_program((dir + "/" + name + ".skip").c_str())));
        std::string reason;
        if (skip && std::getline(skip, reason)) return reason;
    }
    const std::wstring img = detail::host_program((dir + "/" + name + ".img").c_str());
    if (img.empty() || ::GetFileAttributesW(img.c_str()) == INVALID_FILE_ATTRIBUTES) return name + ".img was not made";
    return {};
}

// A host file's path as this program sees it.
inline std::wstring volume_image_file(const std::string& relative) {
    return detail::host_program((volume_images_host_dir() + "/" + relative).c_str());
}

inline bool raw_volume_opens(wchar_t letter) {
    const std::wstring device = std::wstring(L"\\\\.\\") + letter + L":";
    zq::unique_file h(::CreateFileW(device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(h);
}

// One image as a drive for the life of the object; withFiles: the drive's files are the
// image's folder of its files (only fat16 has one), as a real drive shows both.
class MappedImage {
public:
    explicit MappedImage(const std::string& name, bool withFiles = false) {
        wchar_t prefix[MAX_PATH];
        const DWORD n = ::GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
        if (n == 0 || n >= MAX_PATH || prefix[0] != L'/') {
            reason_ = "no drive letter can be mapped here";
            return;
        }
        reason_ = volume_image_missing(name);
        if (!reason_.empty()) return;
        for (wchar_t l = L'Y'; l >= L'M' && !letter_; --l) {
            const std::wstring root = std::wstring(1, l) + L":\\";
            if (::GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR && !raw_volume_opens(l)) letter_ = l;
        }
        if (!letter_) {
            reason_ = "no free drive letter";
            return;
        }
        link_ = std::wstring(prefix, n) + L"/dosdevices/" + static_cast<wchar_t>(letter_ - L'A' + L'a') + L"::";
        const std::string host = volume_images_host_dir() + "/" + name + ".img";
        if (!detail::run_host("/bin/ln", L"-sfn -- \"" + std::wstring(host.begin(), host.end()) + L"\" \"" + link_ + L"\"") ||
            !wait_for([&] { return raw_volume_opens(letter_); })) {
            reason_ = "the image could not be linked as a drive";
            letter_ = 0;
            return;
        }
        if (!withFiles) return;
        folderLink_ = link_.substr(0, link_.size() - 1);
        const std::string files = volume_images_host_dir() + "/" + name + ".files";
        if (!detail::run_host("/bin/ln", L"-sfn -- \"" + std::wstring(files.begin(), files.end()) + L"\" \"" + folderLink_ + L"\"") ||
            !wait_for([&] { return ::GetFileAttributesW(root().c_str()) != INVALID_FILE_ATTRIBUTES; })) {
            reason_ = "the image's files could not be linked as a drive";
            letter_ = 0;
        }
    }
    ~MappedImage() {
        if (!folderLink_.empty() && detail::run_host("/bin/rm", L"-f -- \"" + folderLink_ + L"\""))
            wait_for([&] { return ::GetFileAttributesW(root().c_str()) == INVALID_FILE_ATTRIBUTES; });
        if (link_.empty()) return;
        if (detail::run_host("/bin/rm", L"-f -- \"" + link_ + L"\""))
            wait_for([&] { return !raw_volume_opens(letter_ ? letter_ : L'?'); });
    }
    MappedImage(const MappedImage&) = delete;
    MappedImage& operator=(const MappedImage&) = delete;

    bool ok() const { return letter_ != 0; }
    const std::string& reason() const { return reason_; }
    std::wstring root() const { return std::wstring(1, letter_) + L":\\"; }

private:
    wchar_t letter_ = 0;
    std::wstring link_, folderLink_;
    std::string reason_;
};

struct ListedFile {
    std::wstring path; // "\" separated, folders end in "\"
    int64_t size = 0;
    std::wstring original;
    std::wstring condition;
};

// An image's list of existing or deleted files ("existing" / "deleted").
inline std::vector<ListedFile> volume_image_list(const std::string& name, const std::string& kind) {
    std::vector<ListedFile> out;
    std::ifstream f(std::filesystem::path(volume_image_file(name + ".img." + kind)));
    std::string line;
    auto wide = [](const std::string& u8) {
        const int n = ::MultiByteToWideChar(CP_UTF8, 0, u8.data(), static_cast<int>(u8.size()), nullptr, 0);
        std::wstring w(static_cast<size_t>(n), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, u8.data(), static_cast<int>(u8.size()), w.data(), n);
        return w;
    };
    while (std::getline(f, line)) {
        std::vector<std::string> parts(1);
        for (char c : line) {
            if (c == '\t') parts.emplace_back();
            else parts.back() += c;
        }
        if (parts.size() < 2) continue;
        ListedFile l;
        l.path = wide(parts[0]);
        for (auto& c : l.path)
            if (c == L'/') c = L'\\';
        l.size = std::stoll(parts[1]);
        if (parts.size() > 2) l.original = detail::host_program(parts[2].c_str());
        if (parts.size() > 3) l.condition = wide(parts[3]);
        out.push_back(l);
    }
    return out;
}

} // namespace zqtest
