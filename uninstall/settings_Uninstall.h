// The settings of the programs page and of the community (daily rating downloads, the
// proxy of the downloads), under the options key by the names of the controls that edit them.
#pragma once

#include "settings.h"

#include <string>

namespace settings::uninstall {

using zq::TSecretSetting;
using zq::TSetting;

inline constexpr TSetting<bool> ShowSysCompOther{L"CheckBox_ZQ7Software_ShowSysCompOther", false};
inline constexpr TSetting<bool> ShowSysCompMS{L"CheckBox_ZQ7Software_ShowSysCompMS", false};
// Days within which a program counts as recently installed (the dialog offers 7 to 999).
inline constexpr TSetting<int> LatestDays{L"AdvSpinEdit_ZQ7Software_LatestDays", 30};
// Megabytes from which a program counts as large (the dialog offers 10 to 999999).
inline constexpr TSetting<int> MinSize{L"AdvSpinEdit_ZQ7Software_MinSize", 100};
// The page's own: the registry export's notice is not shown again.
inline constexpr TSetting<bool> HideRegExportMessage{L"HideRegExportMessage", false};

// Daily downloads of the community's ratings, one per page that shows them.
inline constexpr TSetting<bool> AutoDownloadDB{L"CheckBox_Community_AutoDownloadDB", true};
inline constexpr TSetting<bool> AutoDownloadApps{L"CheckBox_AutoDownload_Apps", true};
inline constexpr TSetting<bool> AutoDownloadToolBars{L"CheckBox_AutoDownload_ToolBars", true};
inline constexpr TSetting<bool> AutoDownloadServices{L"CheckBox_AutoDownload_SM_ZQ7", true};
inline constexpr TSetting<bool> AutoDownloadStartup{L"CheckBox_AutoDownload_ST_ZQ7", true};
// Stored only; its box is hidden.
inline constexpr TSetting<bool> AutoUpload{L"CheckBox_Community_AutoUpload", true};

// The proxy of the rating downloads.
inline constexpr TSetting<bool> UseProxy{L"CheckBox_UseProxy", false};
inline constexpr TSetting<bool> ProxyAuth{L"CheckBox_ProxyAuth", false};
inline constexpr TSetting<std::wstring> ProxyHost{L"Edit_Host", L""};
inline constexpr TSetting<std::wstring> ProxyPort{L"Edit_Port", L""};
inline constexpr TSetting<std::wstring> ProxyUser{L"Edit_Username", L""};
inline constexpr TSecretSetting ProxyPassword{L"Edit_Passwort"};

inline constexpr const TSetting<bool>* Flags[] = {&ShowSysCompOther, &ShowSysCompMS, &HideRegExportMessage,
                                                  &AutoDownloadDB,   &AutoDownloadApps, &AutoDownloadToolBars,
                                                  &AutoDownloadServices, &AutoDownloadStartup, &AutoUpload,
                                                  &UseProxy,         &ProxyAuth};
inline constexpr const TSetting<int>* Numbers[] = {&LatestDays, &MinSize};
inline constexpr const TSetting<std::wstring>* Texts[] = {&ProxyHost, &ProxyPort, &ProxyUser};
inline constexpr const TSecretSetting* Secrets[] = {&ProxyPassword};

} // namespace settings::uninstall
