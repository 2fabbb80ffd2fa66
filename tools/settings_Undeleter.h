// The undeleter page's display settings.
#pragma once

#include "settings.h"

namespace settings::undeleter {

using zq::TSetting;

// Default values of the page's check boxes, stored by control name; these are the values used when
// nothing is stored.
inline constexpr TSetting<bool> DontShowZeroBytes{L"CheckBox_Undeleter_DontShowZeroBytes", true};
inline constexpr TSetting<bool> DontShowLost{L"CheckBox_Undeleter_DontShowLost", false};
inline constexpr TSetting<bool> DontShowIcon{L"CheckBox_Undeleter_DontShowIcon", false};
inline constexpr TSetting<bool> IgnoreFolderStructures{L"CheckBox_Undeleter_IgnoreFolderStructures", false};

// The four flags in the order the page handles them.
inline constexpr const TSetting<bool>* Flags[] = {&DontShowZeroBytes, &DontShowLost, &DontShowIcon,
                                                  &IgnoreFolderStructures};

} // namespace settings::undeleter
