// Language choice, help, text helpers and the statistics counters the modules add to.
#pragma once

#include "vLang3.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// LCID of the chosen language (its base name is g_InterfaceLanguage of global.h).
extern uint32_t g_InterfaceLanguageLCID;

// The outcome of the language choice: the index into the scanned files (-1: none), and
// whether a forced language names a file that is gone (its option value is dropped).
struct TLanguageChoice {
    int Index = -1;
    bool DropForcedLanguage = false;
};

// The choice itself, without the system: forced base name (if the option exists), the
// user's ISO language and country codes and the system default language id.
TLanguageChoice Lang_ChooseInterfaceLanguage(const std::vector<TLangFileInfo>& files,
                                             const std::optional<std::wstring>& forcedBaseName,
                                             const std::wstring& userLanguage, const std::wstring& userCountry,
                                             uint32_t systemLangId);

// Scans <program folder>\Translation and sets the chosen language; called once at start.
void Lang_SelectInterfaceLanguage();
// The same for another translation folder.
void Lang_SelectInterfaceLanguageIn(const std::wstring& translationFolder);
// Remembers the language the user picked in the options (a base name).
void Lang_SetForcedLanguage(const std::wstring& baseName);
// The language the user picked in the options (a base name); empty when none.
std::wstring Lang_ForcedLanguage();

// The help file for the chosen base name: its own ".chm", else the last scanned English
// one, else "help.chm" (the result may not exist).
std::wstring Lang_HelpFile(const std::wstring& translationFolder, const std::wstring& chosenBaseName,
                           const std::vector<TLangFileInfo>& files);
// Opens File::/Topic.htm in the HTML help viewer, or says that the help file is missing.
void ShowHelpTopic(const std::string& topic);

// ISO language "-" ISO country of an LCID (abbreviated names as fallback), lower case.
std::wstring Lang_CultureNameOfLcid(uint32_t lcid);
std::wstring Lang_CurrentCultureName();

// Where the maker's link-target page lives and what product it is asked about.
inline constexpr wchar_t LINKTARGET_ENDPOINT[] = L"https://www.quorvane.com";
inline constexpr wchar_t LINKTARGET_PRODUCT[] = L"quorvane-tidewell-7";
std::wstring Lang_LinkTargetUrl(const std::wstring& target, const std::wstring& edition,
                                const std::wstring& userCulture, const std::wstring& chosenCulture);
// Opens the link-target page for Target in the default browser.
void OpenLinkTarget(const std::wstring& target);

// The folder part of a path (a trailing "\" belongs to the last part): C:\a\b\ gives C:\a.
std::wstring Path_ParentFolder(const std::wstring& path);
// Environment variables expanded; at most 2047 characters.
std::wstring Env_Expand(const std::wstring& text);

// Adds Amount to the 64-bit counter Name under the product key's "Stats" (created when
// missing). Registry failures are ignored: the count is lost, nothing is shown.
void Stats_AddToCounter(const std::wstring& name, int64_t amount);
