// The shell's folder dialog: file-system folders only, with an edit box, opening at a
// given start folder.
#pragma once

#include <windows.h>

#include <string>

namespace zq::ui {

// The chosen folder's path, empty when cancelled or when the item has no path.
std::wstring Folder_BrowseDialog(const std::wstring& Title, const std::wstring& StartFolder, HWND OwnerWindow);
int CALLBACK Folder_BrowseCallback(HWND wnd, UINT msg, LPARAM param, LPARAM data);

} // namespace zq::ui
