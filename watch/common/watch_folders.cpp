// Emptying of recording and data folders.
#include "watch_folders.h"

#include "file_security.h"
#include "vurn_disk.h"

#include <vector>

void DeleteFolderContents(const std::wstring& folder) {
    if (folder.empty()) return;
    std::vector<std::wstring> files;
    ListFilesRecursive(folder, L"*", files);
    // Desktop users may add to these folders: each file goes through a walk that holds every
    // folder from the drive's root down.
    {
        ConfinedDeletions deletions;
        for (const auto& file : files) deletions.RemoveFile(file);
    }  // the folders let go before the emptied ones are removed
    Folder_RemoveEmptySubfolders(folder);
}
