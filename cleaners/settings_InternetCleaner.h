// The internet cleaner's settings: what it deletes per browser, whether it warns about a
// running browser, and whether it keeps the cookies of the safe sites (listed in
// "data\SafeCookies.txt").
#pragma once

#include "settings.h"

namespace settings::internet_cleaner {

using zq::TSetting;

// Each entry pairs the name of the stored value, which is also the name of the control that edits
// it, with the default used when nothing is stored. Every browser item below defaults to true, so
// with no stored values all of them start switched on.
inline constexpr TSetting<bool> IE_Cache{L"CheckBox_IC_IE_Cache", true};
inline constexpr TSetting<bool> IE_Cookies{L"CheckBox_IC_IE_Cookies", true};
inline constexpr TSetting<bool> IE_History{L"CheckBox_IC_IE_History", true};
inline constexpr TSetting<bool> IE_TypedURLs{L"CheckBox_IC_IE_TypedURLs", true};
inline constexpr TSetting<bool> IE_FormData{L"CheckBox_IC_IE_FormData", true};  // its box is hidden

inline constexpr TSetting<bool> FireFox_Cache{L"CheckBox_IC_FireFox_Cache", true};
inline constexpr TSetting<bool> FireFox_Cookies{L"CheckBox_IC_FireFox_Cookies", true};
// The name carries a suffix that the other Firefox entries lack. Changing it would leave any
// choice stored under the old name unread, and the default would apply again.
inline constexpr TSetting<bool> FireFox_History{L"CheckBox_IC_FireFox_History_BM8", true};
inline constexpr TSetting<bool> FireFox_DownloadHistory{L"CheckBox_IC_FireFox_DownloadHistory", true};
inline constexpr TSetting<bool> FireFox_FormData{L"CheckBox_IC_FireFox_FormData", true};
inline constexpr TSetting<bool> FireFox_Session{L"CheckBox_IC_FireFox_Session", true};
inline constexpr TSetting<bool> FireFox_MultiUser{L"CheckBox_IC_FireFox_MultiUser", true};

inline constexpr TSetting<bool> Chrome_Cache{L"CheckBox_IC_Chrome_Cache", true};
inline constexpr TSetting<bool> Chrome_Cookies{L"CheckBox_IC_Chrome_Cookies", true};
// The name ends in "_andMore", unlike the other history entries. It must stay exactly as written
// because it is the key the stored choice is found under.
inline constexpr TSetting<bool> Chrome_History{L"CheckBox_IC_Chrome_History_andMore", true};
inline constexpr TSetting<bool> Chrome_Other{L"CheckBox_IC_Chrome_Other", true};
inline constexpr TSetting<bool> Chrome_MultiUser{L"CheckBox_IC_Chrome_MultiUser", true};

inline constexpr TSetting<bool> Opera_Cache{L"CheckBox_IC_Opera_Cache", true};
inline constexpr TSetting<bool> Opera_Cookies{L"CheckBox_IC_Opera_Cookies", true};
inline constexpr TSetting<bool> Opera_History{L"CheckBox_IC_Opera_History", true};
inline constexpr TSetting<bool> Opera_Icons{L"CheckBox_IC_Opera_Icons", true};
inline constexpr TSetting<bool> Opera_DownloadHistory{L"CheckBox_IC_Opera_DownloadHistory", true};
inline constexpr TSetting<bool> Opera_MultiUser{L"CheckBox_IC_Opera_MultiUser", true};

inline constexpr TSetting<bool> Edge_Cache{L"CheckBox_IC_Edge_Cache", true};
inline constexpr TSetting<bool> Edge_Cookies{L"CheckBox_IC_Edge_Cookies", true};
inline constexpr TSetting<bool> Edge_History{L"CheckBox_IC_Edge_History", true};
inline constexpr TSetting<bool> Edge_Other{L"CheckBox_IC_Edge_Other", true};
inline constexpr TSetting<bool> Edge_MultiUser{L"CheckBox_IC_Edge_MultiUser", true};

inline constexpr TSetting<bool> Safari_Cache{L"CheckBox_IC_Safari_Cache", true};
inline constexpr TSetting<bool> Safari_Cookies{L"CheckBox_IC_Safari_Cookies", true};
inline constexpr TSetting<bool> Safari_History{L"CheckBox_IC_Safari_History", true};
inline constexpr TSetting<bool> Safari_FormData{L"CheckBox_IC_Safari_FormData", true};

// 1 hides the warning that the browser must be closed (the dialog's boxes show the
// warning, so they store the opposite).
inline constexpr TSetting<bool> HideWarningFireFox{L"IC_Hide_Message_FireFox", false};
// All five warning flags default to false, so each browser's warning is shown until a true value
// is stored for it.
inline constexpr TSetting<bool> HideWarningOpera{L"IC_Hide_Message_Opera", false};
inline constexpr TSetting<bool> HideWarningChrome{L"IC_Hide_Message_Chrome", false};
inline constexpr TSetting<bool> HideWarningSafari{L"IC_Hide_Message_Safari", false};
inline constexpr TSetting<bool> HideWarningEdge{L"IC_Hide_Message_Edge", false};

// The default is true, so the cookies of the listed safe sites are kept unless a false value has
// been stored.
inline constexpr TSetting<bool> KeepCookies{L"CheckBox_KeepCookies_ZQ6", true};

// Flags holds all 38 boolean settings of this namespace, in declaration order: 32 browser items,
// the 5 warning flags, then KeepCookies. A new setting must be added here as well, or any loop
// over Flags skips it. Unlike the browser items, the warning names carry no "CheckBox_" prefix.
inline constexpr const TSetting<bool>* Flags[] = {
    &IE_Cache, &IE_Cookies, &IE_History, &IE_TypedURLs, &IE_FormData, &FireFox_Cache, &FireFox_Cookies,
    &FireFox_History, &FireFox_DownloadHistory, &FireFox_FormData, &FireFox_Session, &FireFox_MultiUser,
    &Chrome_Cache, &Chrome_Cookies, &Chrome_History, &Chrome_Other, &Chrome_MultiUser, &Opera_Cache,
    &Opera_Cookies, &Opera_History, &Opera_Icons, &Opera_DownloadHistory, &Opera_MultiUser, &Edge_Cache,
    &Edge_Cookies, &Edge_History, &Edge_Other, &Edge_MultiUser, &Safari_Cache, &Safari_Cookies, &Safari_History,
    &Safari_FormData, &HideWarningFireFox, &HideWarningOpera, &HideWarningChrome, &HideWarningSafari,
    &HideWarningEdge, &KeepCookies};

} // namespace settings::internet_cleaner
