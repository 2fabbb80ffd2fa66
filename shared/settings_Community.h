// The community's settings: the daily downloads of the ratings, one per page that shows
// them, and the proxy of those downloads. The pages of several areas read them, the
// options dialog's community sheet edits them; stored under the options key by the names
// of the controls that edit them.
#pragma once

#include "settings.h"

#include <string>

namespace settings::community {

using zq::TSecretSetting;
using zq::TSetting;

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

inline constexpr const TSetting<bool>* Flags[] = {&AutoDownloadDB,       &AutoDownloadApps, &AutoDownloadToolBars,
                                                  &AutoDownloadServices, &AutoDownloadStartup, &AutoUpload,
                                                  &UseProxy,             &ProxyAuth};
inline constexpr const TSetting<std::wstring>* Texts[] = {&ProxyHost, &ProxyPort, &ProxyUser};
inline constexpr const TSecretSetting* Secrets[] = {&ProxyPassword};

} // namespace settings::community
