// Emptying of recording and data folders.
#include "watch_folders.h"

#include "vurn_disk.h"

#include <vector>

void DeleteFolderContents(const std::wstring& folder) {
    if (folder.empty()) return;
    std::vector<std::wstring> files;
    ListFilesRecursive(folder, L"*", files);
    for (const auto& file : files) File_Delete(file);
    Folder_RemoveEmptySubfolders(folder);
}
