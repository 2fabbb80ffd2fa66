// The drive cleaner's settings under the options key, by the names of the controls that
// edit them. Its lists live elsewhere: the exceptions in "data\DC-Files2.txt" and
// "DC-Folders2.txt", the own filters in the sub-keys of UserFiltersKey. The page reads
// them here; the options dialog's sheets name their controls by them.
#pragma once

#include "nogui_DC.h"
#include "settings.h"
#include "text_helpers.h"
#include "vurn_REG.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace settings::drive_cleaner {

using zq::TSetting;

inline constexpr TSetting<bool> IgnoreWriteProtected{L"CheckBox_Optionen_DC_IgnoreWriteProtected", true};
inline constexpr TSetting<bool> MultiUser{L"CheckBox_Optionen_DC_MultiUser", true};
inline constexpr TSetting<bool> RecycleFiles{L"CheckBox_Optionen_DC_RecycleFiles", false};
inline constexpr TSetting<bool> UseMinAge{L"CheckBox_Optionen_DC_MinAge", false};
// Minutes (the dialog offers 5 to 99999).
inline constexpr TSetting<int> MinAge{L"AdvSpinEdit_DC_MinAge", 120};
// Always, temporary files only, never: the checked button's name.
inline constexpr TSetting<std::wstring> CheckInUse{
    L"RadioButton_DC_CheckInUse_Always_BM12-RadioButton_DC_CheckInUse_Never", L"RadioButton_DC_CheckInUse_Always_BM12"};
// The letters of the drives to search, joined ("CD"); missing: none.
inline constexpr TSetting<std::wstring> Drives{L"DC-Drives", L""};

inline constexpr TSetting<bool> FormatTmp{L"Checkbox_DC_Format_TMP", true};
inline constexpr TSetting<bool> FormatBackup{L"CheckBox_DC_Format_Backup", true};
inline constexpr TSetting<bool> FormatBackup2{L"CheckBox_DC_Format_Backup2", true};
inline constexpr TSetting<bool> FormatThumbsDB{L"CheckBox_DC_Format_ThumbsDB", true};
inline constexpr TSetting<bool> FormatUseless{L"CheckBox_DC_Format_Useless", true};
inline constexpr TSetting<bool> DontUseUndeleterDLL{L"CheckBox_DC_DontUseUndeleterDLL", false};

// One empty text value per own filter, named by the filter, in "checked" or "unchecked".
inline constexpr wchar_t UserFiltersKey[] = L"Userfilters";

inline constexpr const TSetting<bool>* Options[] = {&IgnoreWriteProtected, &MultiUser, &RecycleFiles, &UseMinAge};
inline constexpr const TSetting<bool>* Formats[] = {&FormatTmp,      &FormatBackup,  &FormatBackup2,
                                                    &FormatThumbsDB, &FormatUseless, &DontUseUndeleterDLL};
inline constexpr const TSetting<int>* Numbers[] = {&MinAge};
inline constexpr const TSetting<std::wstring>* Texts[] = {&CheckInUse, &Drives};

// What one scan and deletion take from the stored settings: the engine's options and the
// roots of the drives the manual scan walks ("C:\\").
struct TDriveCleanerSettings {
    TDC_Options Options;
    std::vector<std::wstring> DriveRoots;

    static TDriveCleanerSettings Read(HKEY root, const std::wstring& key) {
        TDriveCleanerSettings s;
        TDC_Options& o = s.Options;
        o.IgnoreWriteProtected = IgnoreWriteProtected.Read(root, key);
        o.MultiUser = MultiUser.Read(root, key);
        o.UseRecycleBin = RecycleFiles.Read(root, key);
        o.MinAgeMinutes = UseMinAge.Read(root, key) ? static_cast<uint32_t>(std::max(0, MinAge.Read(root, key))) : 0;
        const std::wstring inUse = Text_Upper(CheckInUse.Read(root, key));
        o.InUseCheckMode = inUse == Text_Upper(L"RadioButton_DC_CheckInUse_TempOnly_BM12") ? 1
                           : inUse == Text_Upper(L"RadioButton_DC_CheckInUse_Never")       ? 2
                                                                                           : 0;
        o.FormatTmp = FormatTmp.Read(root, key);
        o.FormatBackup = FormatBackup.Read(root, key);
        o.FormatBackup2 = FormatBackup2.Read(root, key);
        o.FormatThumbsDB = FormatThumbsDB.Read(root, key);
        o.FormatUseless = FormatUseless.Read(root, key);
        o.DontUseUndeleterDLL = DontUseUndeleterDLL.Read(root, key);
        std::vector<std::wstring> filters;
        Reg_GetValueNames(root, key + L"\\" + UserFiltersKey + L"\\checked", filters);
        for (const std::wstring& f : filters)
            if (!Text_Trim(f).empty()) o.UserFilters.push_back(f);
        for (wchar_t letter : Text_Upper(Drives.Read(root, key)))
            if (letter >= L'A' && letter <= L'Z') s.DriveRoots.push_back(std::wstring(1, letter) + L":\\");
        return s;
    }
};

} // namespace settings::drive_cleaner
