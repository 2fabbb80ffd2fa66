// Device paths in DOS form.
#include "watch_paths.h"

#include "text_helpers.h"

#include <windows.h>

namespace {

// substr clamps to the text's length, so a text shorter than head simply compares unequal.
bool StartsWith(std::wstring_view text, std::wstring_view head) { return text.substr(0, head.size()) == head; }

} // namespace

TDosDevices::TDosDevices() {
    std::vector<wchar_t> target(1024);
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        const wchar_t drive[] = {letter, L':', 0};
        // A letter with no mapping, or whose query fails, is skipped; data() keeps only the first
        // target string up to its NUL.
        if (!::QueryDosDeviceW(drive, target.data(), static_cast<DWORD>(target.size()))) continue;
        targets_.emplace_back(letter, Text_Upper(target.data()));
    }
}

// For example, "\Device\HarddiskVolume3\Windows\a.exe" gives device "DEVICE\HARDDISKVOLUME3" and
// rest "Windows\a.exe"; if C maps to "\DEVICE\HARDDISKVOLUME3", the result is "C:\Windows\a.exe".
std::wstring TDosDevices::ToDos(std::wstring_view path) const {
    if (StartsWith(path, L"\\\\"))
        path.remove_prefix(2);
    else if (StartsWith(path, L"\\"))
        path.remove_prefix(1);
    const auto first = path.find(L'\\');
    // A path with no backslash after the prefix names no device, so the result is empty.
    if (first == std::wstring_view::npos) return {};
    const auto second = path.find(L'\\', first + 1);
    const std::wstring device = Text_Upper(std::wstring(path.substr(0, second)));
    const std::wstring_view rest = second == std::wstring_view::npos ? std::wstring_view() : path.substr(second + 1);
    for (const auto& [letter, target] : targets_) {
        // target is "\" + the device in upper case.
        if (target.size() != device.size() + 1 || std::wstring_view(target).substr(1) != device) continue;
        std::wstring dos{letter, L':', L'\\'};
        dos += rest;
        return dos;
    }
    return {};
}

// Builds a new drive table on every call.
std::wstring DevicePathToDosPath(const std::wstring& devicePath) { return TDosDevices().ToDos(devicePath); }
