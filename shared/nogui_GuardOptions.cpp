// The watching programs' settings in memory and in "options.ini".
#include "nogui_GuardOptions.h"

#include "debug_output.h"
#include "global.h"
#include "text_helpers.h"
#include "vurn_INI.h"
#include "vurn_disk.h"

#include <windows.h>
#include <shlobj.h>

#include <utility>

TGuardOptions GuardOptions_BuiltIn() {
    TGuardOptions o;
    o.RemoveThisFileNamesFromLogFiles = {L"ie.exe",      L"iexplore.exe", L"firefox.exe",
                                         L"chrome.exe",  L"opera.exe",    L"notepad.exe",
                                         L"wordpad.exe", GUARD_TOOLBAR_UPDATER_ENTRY};
    o.IgnoreThisSetupFileNames = {L"*uninst*.exe", L"*deinstall*.exe", L"avast.setup", L"plugins-setup.exe"};
    o.SetupFileNames = {L"*setup*.exe",  L"*install*.exe", L"appinst.exe",  L"asinstal.exe",
                        L"instalcd.exe", L"tuavinst.exe",  L"wininst.exe",  L"winsetup.exe",
                        L"wsetup.exe",   L"wksbinst.exe",  L"wrar*.exe"};
    o.Ressources = {L"Setup", L"Install", L"Installation"};
    o.ParentNames = {L"explorer.exe", L"ie.exe",    L"iexplore.exe",     L"firefox.exe",
                     L"chrome.exe",   L"opera.exe", L"MicrosoftEdge.exe"};
    return o;
}

TGuardOptions GuardOptions = GuardOptions_BuiltIn();
std::wstring GuardOptions_Folder;

namespace {

struct ListSection {
    const wchar_t* Name;
    std::vector<std::wstring> TGuardOptions::*List;
};

// The order in which the lists are written and read.
constexpr ListSection LIST_SECTIONS[] = {
    {L"RemoveThisFileNamesFromLogFiles", &TGuardOptions::RemoveThisFileNamesFromLogFiles},
    {L"IgnoreThisSetupFileNames", &TGuardOptions::IgnoreThisSetupFileNames},
    {L"SetupFileNames", &TGuardOptions::SetupFileNames},
    {L"Ressources", &TGuardOptions::Ressources},
    {L"ParentNames", &TGuardOptions::ParentNames},
};

struct FlagKey {
    const wchar_t* Name;
    bool TGuardOptions::*Flag;
};

constexpr FlagKey FLAG_KEYS[] = {
    {L"Flag_Guard_CheckParent", &TGuardOptions::Flag_Guard_CheckParent},
    {L"Flag_Guard_Ressources_Description", &TGuardOptions::Flag_Guard_Ressources_Description},
    {L"Flag_Guard_Ressources_ProductName", &TGuardOptions::Flag_Guard_Ressources_ProductName},
    {L"Flag_Guard_Ressources_Comments", &TGuardOptions::Flag_Guard_Ressources_Comments},
};

// The folder with its trailing "\", created when missing; empty when unknown.
std::wstring PreparedFolder() {
    std::wstring folder = GuardOptions_Folder.empty() ? App_GetDataFolder() : GuardOptions_Folder;
    if (folder.empty()) return {};
    if (folder.back() != L'\\') folder += L'\\';
    if (!Folder_Exists(folder)) ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    return folder;
}

} // namespace

// The lists came into being filled when the unit started; the defaults never refill them.
void GuardOptionDefaults() {
    for (const auto& f : FLAG_KEYS) GuardOptions.*f.Flag = true;
}

std::wstring GuardOptions_FilePath() {
    const std::wstring folder = PreparedFolder();
    return folder.empty() ? std::wstring{} : folder + GUARD_OPTIONS_FILE_NAME;
}

bool Guard_ReadOptionsIni() {
    const std::wstring file = GuardOptions_FilePath();
    if (file.empty() || !File_Exists(file)) return false;
    std::vector<BYTE> bytes;
    if (!File_ReadAllBytes(file, bytes)) return false;
    // A file whose list of parents was saved empty lacks this section: such a file is
    // taken as not written at all, so the built-in values stay for everything.
    const std::wstring text =
        Text_FromAnsiCodePage(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (text.find(L"[ParentNames]") == std::wstring::npos) return false;
    if (Ini_ReadInteger(file, L"Info", L"OptionsFileVersion") < GUARD_OPTIONS_FILE_VERSION) return false;

    TGuardOptions read = GuardOptions;
    for (const auto& f : FLAG_KEYS) read.*f.Flag = Ini_ReadBool(file, L"Options", f.Name);
    for (const auto& s : LIST_SECTIONS) {
        (read.*s.List).clear();
        Ini_ReadSectionLines(read.*s.List, file, s.Name);
    }
    GuardOptions = std::move(read);
    return true;
}

bool WriteGuardOptionsIni(std::vector<std::wstring>* notInCodePage) {
    const std::wstring file = GuardOptions_FilePath();
    if (file.empty()) return false;

    std::wstring text = L"[Info]\r\nOptionsFileVersion = " + std::to_wstring(GUARD_OPTIONS_FILE_VERSION) + L"\r\n\r\n";
    for (const auto& s : LIST_SECTIONS) {
        const auto& list = GuardOptions.*s.List;
        if (list.empty()) continue;
        text += L"[" + std::wstring(s.Name) + L"]\r\n";
        for (const auto& entry : list) {
            bool lossless = true;
            Text_ToAnsiCodePage(entry, &lossless);
            // The entry is written all the same: its missing characters become the code
            // page's "?", which the guard's patterns read as "any one character", so a
            // pattern still matches the name it was made for; in the logger's list such an
            // entry matches no path at all.
            if (!lossless) {
                DebugLine(L"options.ini: entry outside the ANSI code page: " + entry);
                if (notInCodePage) notInCodePage->push_back(entry);
            }
            text += entry + L"\r\n";
        }
        text += L"\r\n";
    }
    // The flags go into the same write as the lists, in the form the INI writer gives
    // them, so that no reader ever sees a file with lists but without its flags.
    text += L"[Options]\r\n";
    for (const auto& f : FLAG_KEYS) text += std::wstring(f.Name) + L"=" + (GuardOptions.*f.Flag ? L"1" : L"0") + L"\r\n";

    const std::string ansi = Text_ToAnsiCodePage(text);
    if (!File_WriteReplacing(file, ansi.data(), ansi.size())) {
        DebugLine(L"*** ERROR: options.ini not written: " + file);
        return false;
    }
    return true;
}
