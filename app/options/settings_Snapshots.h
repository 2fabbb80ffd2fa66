// The snapshots' settings: which drives a snapshot reads and how, and the folders it
// leaves out (both lists in sub-keys of the options key).
#pragma once

#include "settings.h"

#include <string>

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

} // namespace settings::snapshots
