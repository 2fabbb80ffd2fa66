/*
 * Wraps the system save and open dialogs. Each builds a filter of a description and a pattern,
 * each ended by a zero with a second zero closing the list, fills an OPENFILENAMEW and returns
 * empty when the user cancels or the call fails. The open dialog writes its Explorer-style
 * multiple choice into a 64K-character buffer, which Dialog_SplitMultiSelection turns into full
 * paths.
 */
#include "ui_filedialogs.h"

#include <commdlg.h>

namespace zq::ui {

std::wstring Dialog_SaveFile(HWND owner, const std::wstring& description, const std::wstring& extension) {
    // For ("Text files", "txt") this is "Text files\0*.txt\0\0": one description/pattern pair,
    // then the empty string that ends the list.
    std::wstring filter = description + L'\0' + L"*." + extension + L'\0' + L'\0';
    wchar_t file[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = extension.c_str();
    // OFN_NOCHANGEDIR keeps the process's current directory where it was after the user browses.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    return ::GetSaveFileNameW(&ofn) ? std::wstring(file) : std::wstring();
}

std::vector<std::wstring> Dialog_OpenFiles(HWND owner, const std::wstring& description, const std::wstring& pattern,
                                           const std::wstring& initialFolder) {
    const std::wstring filter = description + L'\0' + pattern + L'\0' + L'\0';
    // nMaxFile counts characters, so many selected names fit before the dialog reports the buffer
    // as too small.
    std::vector<wchar_t> files(64 * 1024, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = files.data();
    ofn.nMaxFile = static_cast<DWORD>(files.size());
    ofn.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING |
                OFN_NOCHANGEDIR;
    if (!::GetOpenFileNameW(&ofn)) return {};
    return Dialog_SplitMultiSelection(files.data());
}

std::vector<std::wstring> Dialog_SplitMultiSelection(const wchar_t* buffer) {
    std::vector<std::wstring> parts;
    // Each step skips a name and its zero; the empty string after the final zero stops it.
    // "C:\Logs\0a.log\0b.log\0\0" gives {"C:\Logs", "a.log", "b.log"}.
    for (const wchar_t* p = buffer; *p; p += parts.back().size() + 1) parts.emplace_back(p);
    // One part is a single full path; none means the buffer started with a zero.
    if (parts.size() <= 1) return parts;
    std::wstring folder = parts.front();
    // A root folder such as "C:\" already ends in a backslash, so it is not doubled.
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    std::vector<std::wstring> chosen;
    for (size_t i = 1; i < parts.size(); ++i) chosen.push_back(folder + parts[i]);
    return chosen;
}

} // namespace zq::ui
