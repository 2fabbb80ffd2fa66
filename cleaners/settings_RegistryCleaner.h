// The registry cleaner's settings: which parts of the registry it checks. Its exceptions
// live in "data\rc_exceptions.txt".
#pragma once

#include "settings.h"

#include <iterator>

namespace settings::registry_cleaner {

using zq::TSetting;

// Paths on drives that are not fixed count as existing.
inline constexpr TSetting<bool> IgnoreNoHDDs{L"CheckBox_RC_IgnoreNoHDDs", true};
inline constexpr TSetting<bool> FileFormats{L"CheckBox_RC_FileFormate_BM8", true};
inline constexpr TSetting<bool> ComOleActiveX{L"CheckBox_RC_COMOLEActiveX_BM8", true};
inline constexpr TSetting<bool> SharedFiles{L"CheckBox_RC_Shared_BM8", true};
inline constexpr TSetting<bool> Fonts{L"CheckBox_RC_Fonts_BM8", true};
inline constexpr TSetting<bool> Media{L"CheckBox_RC_Media_BM8", true};
inline constexpr TSetting<bool> Help{L"CheckBox_RC_Help_BM8", true};
inline constexpr TSetting<bool> AppPaths{L"CheckBox_RC_AppPaths_BM8", true};
inline constexpr TSetting<bool> WindowsHistory{L"CheckBox_RC_WindowsHistory_BM8", true};
inline constexpr TSetting<bool> Installer{L"CheckBox_RC_Installer_BM8", true};
inline constexpr TSetting<bool> StartMenu{L"CheckBox_RC_Startmenu_BM8", true};
inline constexpr TSetting<bool> WindowsFirewall{L"CheckBox_RC_WindowsFirewall_BM10", true};
inline constexpr TSetting<bool> Other{L"CheckBox_RC_Other_BM10", true};

// The parts a scan checks, in the order the sheet lists them.
inline constexpr const TSetting<bool>* Parts[] = {&FileFormats,    &ComOleActiveX, &SharedFiles, &Fonts,
                                                  &Media,          &Help,          &AppPaths,    &WindowsHistory,
                                                  &Installer,      &StartMenu,     &WindowsFirewall, &Other};

// The check boxes' captions, in the order of Parts.
inline constexpr const wchar_t* PartCaptions[] = {
    L"Dateiformate",     L"COM, OLE, ActiveX", L"Gemeinsame Dateien", L"Schriftarten",
    L"Systemklänge",     L"Hilfe-Dateien",     L"Anwendungs-Pfade",   L"Verlaufslisten",
    L"Software",         L"Startmenü",         L"Windows-Firewall",   L"Sonstige"};
static_assert(std::size(PartCaptions) == std::size(Parts));

// The category of the findings each part finds, in the order of Parts.
inline constexpr int PartCategories[] = {1, 2, 3, 4, 5, 6, 7, 10, 9, 8, 11, 12};
static_assert(std::size(PartCategories) == std::size(Parts));

} // namespace settings::registry_cleaner
