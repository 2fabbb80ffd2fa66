// Emptying of recording and data folders, shared by the logger (raw recordings) and
// Helper (all user data).
#pragma once

#include <string>

// Deletes every file below the folder, then removes its empty sub-folders; the folder
// itself stays. Links are neither followed nor deleted (the disk helpers refuse them), so
// nothing outside the folder's own tree is ever touched.
void DeleteFolderContents(const std::wstring& folder);
