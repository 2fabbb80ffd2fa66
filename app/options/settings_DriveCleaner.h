// The drive cleaner's settings under the options key, by the names of the controls that
// edit them. Its lists live elsewhere: the exceptions in "data\DC-Files2.txt" and
// "DC-Folders2.txt", the own filters in the sub-keys of UserFiltersKey.
#pragma once

#include "settings.h"

#include <string>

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

} // namespace settings::drive_cleaner
