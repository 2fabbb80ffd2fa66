// The snapshots' settings: which drives a snapshot reads and how, and the folders it
// leaves out (both lists in sub-keys of the options key).
#pragma once

#include "settings.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

#include <windows.h>

#include <string>
#include <vector>

namespace settings::snapshots {

using zq::TSetting;

// The system drive only, or the drives of SearchInKey.
inline constexpr TSetting<std::wstring> Drives{L"RadioButton_Snapshots1_1-RadioButton_Snapshots1_2",
                                               L"RadioButton_Snapshots1_1"};
inline constexpr TSetting<bool> Alternate{L"CheckBox_SnapShots_Alternate", false};
// One DWORD per drive ("C:\"), 1 when it is read.
inline constexpr wchar_t SearchInKey[] = L"SnapShots\\SearchIn";
// One DWORD per folder or folder-name ending, holding its image index.
inline constexpr wchar_t ExceptionsKey[] = L"SnapShots\\Ausnahmen";

inline constexpr const TSetting<bool>* Flags[] = {&Alternate};
inline constexpr const TSetting<std::wstring>* Texts[] = {&Drives};

// The folders left out while the user has not chosen any: the recycle bins, caches and
// temporary folders, and the program's own folder.
inline std::vector<std::wstring> DefaultExceptions() {
    std::vector<std::wstring> list{L"\\RECYCLE", L"\\$RECYCLE", L"\\SYSTEM VOLUME INFORMATION", L"\\Cookies",
                                   L"\\TEMPORARY INTERNET FILES", L"\\History.IE5", L"\\Recent"};
    const AppSystemInfo& sys = App_System();
    list.push_back(sys.ProgramFolder);
    for (const std::wstring& folder : {sys.WindowsFolder + L"\\TEMP", sys.UserTempFolder,
                                       sys.WindowsFolder + L"\\Prefetch", sys.SystemFolder + L"\\config"})
        if (!folder.empty() && Folder_Exists(folder)) list.push_back(folder);
    return list;
}

} // namespace settings::snapshots

// The settings as a snapshot is taken with them.
struct TSnapshotSettings {
    bool SystemDriveOnly = true;
    bool Alternate = false;
    std::vector<std::wstring> CheckedDrives;  // in list order
    std::vector<std::wstring> Exceptions;

    // The drive roots a snapshot reads: the system drive (first three characters of the
    // System folder) or the checked drives.
    std::vector<std::wstring> DriveRoots() const {
        if (!SystemDriveOnly) return CheckedDrives;
        return {App_System().SystemFolder.substr(0, 3)};
    }

    static TSnapshotSettings Read(HKEY root, const std::wstring& key) {
        namespace set = settings::snapshots;
        TSnapshotSettings s;
        s.SystemDriveOnly = Text_Upper(set::Drives.Read(root, key)) != L"RADIOBUTTON_SNAPSHOTS1_2";
        s.Alternate = set::Alternate.Read(root, key);
        std::vector<std::wstring> names;
        const std::wstring drives = key + L"\\" + set::SearchInKey;
        Reg_GetValueNames(root, drives, names);
        for (const std::wstring& name : names) {
            int32_t checked = 0;
            if (!name.empty() && zq::Setting_ReadInteger(root, drives, name, checked) && checked == 1)
                s.CheckedDrives.push_back(name);
        }
        names.clear();
        if (Reg_GetValueNames(root, key + L"\\" + set::ExceptionsKey, names) && !names.empty()) {
            for (const std::wstring& name : names)
                if (!name.empty()) s.Exceptions.push_back(name);
        } else {
            s.Exceptions = set::DefaultExceptions();
        }
        return s;
    }
};
