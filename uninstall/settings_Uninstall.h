// The settings of the programs page, under the options key by the names of the controls
// that edit them. The community's (the rating downloads and their proxy) are shared's.
#pragma once

#include "settings.h"
#include "settings_Community.h"

#include <string>

namespace settings::uninstall {

using zq::TSetting;

inline constexpr TSetting<bool> ShowSysCompOther{L"CheckBox_ZQ7Software_ShowSysCompOther", false};
inline constexpr TSetting<bool> ShowSysCompMS{L"CheckBox_ZQ7Software_ShowSysCompMS", false};
// Days within which a program counts as recently installed (the dialog offers 7 to 999).
inline constexpr TSetting<int> LatestDays{L"AdvSpinEdit_ZQ7Software_LatestDays", 30};
// Megabytes from which a program counts as large (the dialog offers 10 to 999999).
inline constexpr TSetting<int> MinSize{L"AdvSpinEdit_ZQ7Software_MinSize", 100};
// The page's own: the registry export's notice is not shown again.
inline constexpr TSetting<bool> HideRegExportMessage{L"HideRegExportMessage", false};

inline constexpr const TSetting<bool>* Flags[] = {&ShowSysCompOther, &ShowSysCompMS, &HideRegExportMessage};
inline constexpr const TSetting<int>* Numbers[] = {&LatestDays, &MinSize};

} // namespace settings::uninstall
