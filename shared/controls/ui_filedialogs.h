// The system's file dialogs in the two forms the pages use.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zq::ui {

// Save one file of a type ("Text files", "txt"); asks before overwriting. The chosen file,
// or empty when cancelled.
std::wstring Dialog_SaveFile(HWND owner, const std::wstring& description, const std::wstring& extension);
// Open several existing files of one pattern ("Logs", "*.log") starting in the folder: the
// chosen files with full paths, none when cancelled.
std::vector<std::wstring> Dialog_OpenFiles(HWND owner, const std::wstring& description, const std::wstring& pattern,
                                           const std::wstring& initialFolder);
// What the open dialog's buffer holds after a multiple choice: one full path, or the folder
// followed by the names (each ended by a zero, the whole by a second).
std::vector<std::wstring> Dialog_SplitMultiSelection(const wchar_t* buffer);

} // namespace zq::ui
