// Language choice, help file, link targets, text helpers and the statistics counters
// under the product key's "Stats".
#include "SprachenHilfe.h"
#include "vurn_disk.h"
#include "vurn_INI.h"

#include "global.h"
#include "settings_General.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_ini2.h"
#include "win_handles.h"
#include "text_helpers.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cwctype>

// Stays 0 until a language is chosen. A later choice that finds no file clears g_InterfaceLanguage
// but leaves this value unchanged.
uint32_t g_InterfaceLanguageLCID = 0;

namespace {

constexpr const wchar_t* kForcedLanguageValue = settings::general::ForceLanguage.Name;


// Uses an exact, case-sensitive comparison; the first matching file wins, and -1 means none.
int FindCulture(const std::vector<TLangFileInfo>& files, const std::wstring& culture) {
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].CultureName == culture) return static_cast<int>(i);
    return -1;
}


} // namespace

// Order of preference: the forced base name (compared case-insensitively), then "ll-cc", then
// "ll", then German for two system ids, then the first file whose culture starts with "en".
// Example: user "DE" and "AT" with files en-us and de tries "de-at" (absent), then "de", giving
// index 1. A forced name that matches no file sets DropForcedLanguage, and the search goes on.
TLanguageChoice Lang_ChooseInterfaceLanguage(const std::vector<TLangFileInfo>& files,
                                             const std::optional<std::wstring>& forcedBaseName,
                                             const std::wstring& userLanguage, const std::wstring& userCountry,
                                             uint32_t systemLangId) {
    TLanguageChoice choice;
    int fallback = -1;
    // Stops at the first English file, so the scan order decides which English file is the
    // fallback.
    for (size_t i = 0; i < files.size() && fallback < 0; ++i)
        if (files[i].CultureName.rfind(L"en", 0) == 0) fallback = static_cast<int>(i);

    if (forcedBaseName) {
        const std::wstring forced = Text_Lower(*forcedBaseName);
        for (size_t i = 0; i < files.size(); ++i)
            if (Text_Lower(files[i].BaseName) == forced) {
                choice.Index = static_cast<int>(i);
                return choice;
            }
        choice.DropForcedLanguage = true;
    }
    const std::wstring ll = Text_Lower(userLanguage);
    const std::wstring cc = Text_Lower(userCountry);
    // An empty country code searches for the bare language code instead of "ll-".
    choice.Index = FindCulture(files, cc.empty() ? ll : ll + L"-" + cc);
    if (choice.Index < 0) choice.Index = FindCulture(files, ll);
    // German is tried before the English fallback only for these two system default language ids.
    if (choice.Index < 0 && (systemLangId == 2055 || systemLangId == 3079)) {
        choice.Index = FindCulture(files, L"de-de");
        if (choice.Index < 0) choice.Index = FindCulture(files, L"de");
    }
    if (choice.Index < 0) choice.Index = fallback;
    return choice;
}

// Scan_vLangFiles must run before the choice, because the choice indexes into g_LangFiles. The
// option value is passed only when it exists, so an absent option never triggers a drop.
void Lang_SelectInterfaceLanguageIn(const std::wstring& translationFolder) {
    const std::wstring ll = Text_Lower(Lang_UserLanguageCode());
    const std::wstring cc = Text_Lower(Lang_UserCountryCode());
    const uint32_t sys = ::GetSystemDefaultLangID();
    Scan_vLangFiles(translationFolder);
    std::optional<std::wstring> forced;
    if (Reg_ValueExists(HKEY_LOCAL_MACHINE, OPTIONS_KEY, kForcedLanguageValue))
        forced = Reg_ReadString(HKEY_LOCAL_MACHINE, OPTIONS_KEY, kForcedLanguageValue);
    const TLanguageChoice choice = Lang_ChooseInterfaceLanguage(g_LangFiles, forced, ll, cc, sys);
    // Deleting the value means the next start no longer tries the missing file.
    if (choice.DropForcedLanguage) Reg_DeleteValue(HKEY_LOCAL_MACHINE, OPTIONS_KEY, kForcedLanguageValue);
    if (choice.Index < 0) {
        g_InterfaceLanguage.clear();
        return;
    }
    g_InterfaceLanguage = g_LangFiles[static_cast<size_t>(choice.Index)].BaseName;
    g_InterfaceLanguageLCID = g_LangFiles[static_cast<size_t>(choice.Index)].Lcid;
}

void Lang_SelectInterfaceLanguage() { Lang_SelectInterfaceLanguageIn(App_TranslationFolder()); }

void Lang_SetForcedLanguage(const std::wstring& baseName) {
    Reg_WriteString(HKEY_LOCAL_MACHINE, OPTIONS_KEY, kForcedLanguageValue, baseName);
}

std::wstring Lang_ForcedLanguage() { return Reg_ReadString(HKEY_LOCAL_MACHINE, OPTIONS_KEY, kForcedLanguageValue); }

// The loop does not stop at the first hit, so it takes the last scanned base name containing "EN-"
// (upper-cased), even if that file is missing too; only then is help.chm tried. Example: with
// fr-fr.chm absent and en-us and en-gb scanned, the result is en-gb.chm, or help.chm when that is
// absent as well.
std::wstring Lang_HelpFile(const std::wstring& translationFolder, const std::wstring& chosenBaseName,
                           const std::vector<TLangFileInfo>& files) {
    std::wstring file = translationFolder + L"\\" + chosenBaseName + L".chm";
    if (!File_Exists(file))
        for (const auto& f : files)
            if (Text_Upper(f.BaseName).find(L"EN-") != std::wstring::npos)
                file = translationFolder + L"\\" + f.BaseName + L".chm";
    if (!File_Exists(file)) file = translationFolder + L"\\help.chm";
    return file;
}

void ShowHelpTopic(const std::string& topic) {
    if (App_System().Is64BitWindows) Wow64_EnableFsRedirection();
    const std::wstring file = Lang_HelpFile(App_TranslationFolder(), g_InterfaceLanguage, g_LangFiles);
    if (!File_Exists(file)) {
        const std::wstring text = L"Unable to locate helpfile\r" + file + L"\rPlease reinstall application.";
        ::MessageBoxW(nullptr, text.c_str(), g_ApplicationTitle.c_str(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The viewer lives in hhctrl.ocx; loading it on demand keeps it out of programs that never show help.
    static zq::unique_hmodule viewer(::LoadLibraryW(L"hhctrl.ocx"));
    using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
    auto htmlHelp = viewer ? reinterpret_cast<HtmlHelpFn>(
                                 reinterpret_cast<void*>(::GetProcAddress(viewer.get(), "HtmlHelpW")))
                           : nullptr;
    if (!htmlHelp) return;
    constexpr UINT kDisplayTopic = 0;  // HH_DISPLAY_TOPIC
    // The topic is converted from the ANSI code page and addressed as File::/Topic.htm inside the
    // compiled help file.
    const std::wstring address = file + L"::/" + Text_FromAnsiCodePage(topic) + L".htm";
    htmlHelp(nullptr, address.c_str(), kDisplayTopic, 0);
}

// Example: ISO names "de" and "AT" give "de-at"; the trim removes surrounding blanks after
// lower-casing.
std::wstring Lang_CultureNameOfLcid(uint32_t lcid) {
    return Text_Trim(Text_Lower(Lang_IsoOrAbbreviation(lcid, LOCALE_SISO639LANGNAME, LOCALE_SABBREVLANGNAME) + L"-" +
                      Lang_IsoOrAbbreviation(lcid, LOCALE_SISO3166CTRYNAME, LOCALE_SABBREVCTRYNAME)));
}

std::wstring Lang_CurrentCultureName() { return Lang_CultureNameOfLcid(g_InterfaceLanguageLCID); }

std::wstring Lang_LinkTargetUrl(const std::wstring& target, const std::wstring& edition,
                                const std::wstring& userCulture, const std::wstring& chosenCulture) {
    // Every query value is percent-encoded, so blanks or "&" in the edition or target stay inside
    // their own parameter.
    return std::wstring(LINKTARGET_ENDPOINT) + L"/linktarget/?product=" + Text_PercentEncode(LINKTARGET_PRODUCT) +
           L"&version=" + Text_PercentEncode(L"7.00.10") + L"&edition=" + Text_PercentEncode(edition) +
           L"&syslang=" + Text_PercentEncode(userCulture) + L"&lang=" + Text_PercentEncode(chosenCulture) +
           L"&target=" + Text_PercentEncode(target);
}

void OpenLinkTarget(const std::wstring& target) {
    // syslang carries the culture of the user's default locale, and lang carries the culture of
    // the chosen interface language.
    const std::wstring url =
        Lang_LinkTargetUrl(target, Reg_ReadString(HKEY_LOCAL_MACHINE, PRODUCT_KEY, L"Edition"),
                           Lang_CultureNameOfLcid(::GetUserDefaultLCID()), Lang_CurrentCultureName());
    std::wstring error;  // the browser's own failure is not shown
    Proc_ShellOpen(nullptr, url, L"", error);
}

// Cuts off Rest and the one separator before it; when nothing follows the last backslash, the
// result is empty. Example: if Rest is "b" for C:\a\b, the result is C:\a.
std::wstring Path_ParentFolder(const std::wstring& path) {
    const std::wstring rest = Text_AfterLastChar(path, L'\\');
    if (rest.empty()) return {};
    return path.substr(0, path.size() - rest.size() - 1);
}

std::wstring Env_Expand(const std::wstring& text) {
    // The first call asks only for the size, which includes the terminating null; the second call
    // fills a buffer of that size.
    const DWORD needed = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0) return {};
    std::wstring out(needed, L'\0');
    const DWORD got = ::ExpandEnvironmentStringsW(text.c_str(), out.data(), needed);
    // A zero result is a failure, and a larger one means the text grew between the two calls; both
    // give an empty string.
    if (got == 0 || got > needed) return {};
    // Drops the terminating null that the count includes.
    out.resize(got - 1);
    if (out.size() > 2047) out.resize(2047);
    return out;
}

// A missing value counts as 0. The sum is done in unsigned 64-bit arithmetic, so it wraps around
// instead of overflowing a signed value; a negative Amount subtracts.
void Stats_AddToCounter(const std::wstring& name, int64_t amount) {
    const std::wstring key = std::wstring(PRODUCT_KEY) + L"\\Stats";
    const int64_t current = Reg_ValueExists(HKEY_LOCAL_MACHINE, key, name)
                                ? Reg_ReadInt64(HKEY_LOCAL_MACHINE, key, name)
                                : 0;
    Reg_WriteInt64(HKEY_LOCAL_MACHINE, key, name,
                   static_cast<int64_t>(static_cast<uint64_t>(current) + static_cast<uint64_t>(amount)));
}
