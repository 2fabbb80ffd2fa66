// Installation logs for tests that care about a log's figures rather than its lines: the
// sections get as many lines as the counts say, since a log whose sections hold fewer lines
// than its [Info] counts is damaged and shows no figures.
#pragma once

#include "InstallationLog.h"

#include <string>

namespace zqtest {

// Made-up lines (files under a folder that is not there, values of a key that is not there)
// up to each count the log holds.
inline void FillCountedSections(InstallationLog& log, const std::wstring& folder = L"C:\\ZqTestNowhere") {
    auto fill = [](std::vector<std::wstring>& lines, const std::optional<int64_t>& count, const std::wstring& prefix) {
        for (int64_t i = static_cast<int64_t>(lines.size()); count && i < *count; ++i)
            lines.push_back(prefix + std::to_wstring(i));
    };
    fill(log.FilesAdded, log.FileCount, folder + L"\\added");
    fill(log.ReplaceFilesOnReboot, log.FileCountRenameOnReboot, folder + L"\\renamed");
    fill(log.Registry, log.RegistryValues, std::wstring(L"MACHINE\\SOFTWARE\\ZqTestNowhere") + LOG_VALUE_SEPARATOR + L"v");
}

// The bytes of an undo file (UTF-16LE with its mark) that gives the made-up registry lines of
// FillCountedSections for a count of `values`.
inline std::string CountedUndoFileBytes(int64_t values) {
    std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZqTestNowhere]\r\n";
    for (int64_t i = 0; i < values; ++i) text += L"\"v" + std::to_wstring(i) + L"\"=-\r\n";
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

} // namespace zqtest
