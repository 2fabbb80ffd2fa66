// The general settings: skin, language, start-up password, backups and start page. They
// live here, below the windows, because the skin and language units store two of them.
#pragma once

#include "settings.h"

#include <string>

namespace settings::general {

using zq::TSetting;

// The skin folder's name; empty or missing: the default skin.
inline constexpr TSetting<std::wstring> UseSkin{L"UseSkin", L""};
// The language file picked for the next start; empty or missing: the system's language.
inline constexpr TSetting<std::wstring> ForceLanguage{L"ForceLanguage_LCID", L""};

// The start-up password's stored form, in a machine key of its own, not under the options
// key; empty or missing: no password.
inline constexpr wchar_t PasswordKey[] = L"SOFTWARE\\Microsoft\\Multimedia";
inline constexpr TSetting<std::wstring> Password{L"SoundfactorZQ5", L""};

// Radio groups keep the name of the checked button under "<first>-<last>".
inline constexpr TSetting<std::wstring> BackupsAutoDelete{
    L"RadioButton_Backups_AutoDelete_30-RadioButton_Backups_AutoDelete_Never", L"RadioButton_Backups_AutoDelete_30"};
inline constexpr TSetting<bool> BackupsAskBeforeAutoDelete{L"CheckBox_Backups_Ask_Before_AutoDelete", true};
inline constexpr TSetting<bool> BackupsUseRecycleBin{L"CheckBox_Backups_UseRecycleBin", false};
inline constexpr TSetting<bool> BackupsDeleteAfterRestore{L"CheckBox_Backups_DeleteAfterSuccessfullRestore", false};

// Overview, programs, browser add-ons, store apps, snapshots, tools: buttons 1 to 6.
inline constexpr TSetting<std::wstring> StartPage{L"RadioButton_Startpage1-RadioButton_Startpage6",
                                                  L"RadioButton_Startpage1"};
// The Explorer verbs "install with ..." are written while this is on.
inline constexpr TSetting<bool> ExplorerContextMenu{L"CheckBox_Contextmenu", true};

inline constexpr const TSetting<bool>* Flags[] = {&BackupsAskBeforeAutoDelete, &BackupsUseRecycleBin,
                                                  &BackupsDeleteAfterRestore, &ExplorerContextMenu};
// Password is left out: it is not stored under the options key.
inline constexpr const TSetting<std::wstring>* Texts[] = {&UseSkin, &ForceLanguage, &BackupsAutoDelete, &StartPage};

} // namespace settings::general
