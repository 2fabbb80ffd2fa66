// The watching programs' settings in memory and in "options.ini".
#include "nogui_GuardOptions.h"

#include "debug_output.h"
#include "global.h"
#include "text_helpers.h"
#include "vurn_INI.h"
#include "vurn_disk.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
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

// Whether the bytes are the whole of an options file as its writers leave it: text without
// a NUL, its last line ended, holding the [Options] section that every writer puts last. A
// file cut short (a full disk, a copy broken off) lacks one or the other.
bool WholeOptionsText(const std::vector<BYTE>& bytes, const std::wstring& text) {
    if (bytes.empty() || bytes.back() != '\n') return false;
    if (std::find(bytes.begin(), bytes.end(), BYTE{0}) != bytes.end()) return false;
    for (size_t begin = 0; begin < text.size();) {
        const size_t end = std::min(text.find(L'\n', begin), text.size());
        if (Text_Upper(Text_Trim(text.substr(begin, end - begin))) == L"[OPTIONS]") return true;
        begin = end + 1;
    }
    return false;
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
    GuardOptions.FileNotReadable = false;
    const std::wstring file = GuardOptions_FilePath();
    if (file.empty() || !File_Exists(file)) return false;
    std::vector<BYTE> bytes;
    const bool read = File_ReadAllBytes(file, bytes);
    const std::wstring text =
        Text_FromAnsiCodePage(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Part of a file is no choice of the user's: what it lacks would read as lists emptied
    // and flags switched off.
    if (!read || !WholeOptionsText(bytes, text)) {
        DebugLine(L"*** ERROR: options.ini not readable whole, not taken: " + file);
        GuardOptions.FileNotReadable = true;
        return false;
    }
    // A file whose list of parents was saved empty lacks this section: such a file is
    // taken as not written at all, so the built-in values stay for everything.
    if (text.find(L"[ParentNames]") == std::wstring::npos) return false;
    if (Ini_ReadInteger(file, L"Info", L"OptionsFileVersion") < GUARD_OPTIONS_FILE_VERSION) return false;

    const TGuardOptions builtIn = GuardOptions_BuiltIn();
    TGuardOptions taken = GuardOptions;
    for (const auto& f : FLAG_KEYS)
        taken.*f.Flag = Ini_ValueExists(file, L"Options", f.Name) ? Ini_ReadBool(file, L"Options", f.Name)
                                                                   : builtIn.*f.Flag;
    for (const auto& s : LIST_SECTIONS) {
        (taken.*s.List).clear();
        Ini_ReadSectionLines(taken.*s.List, file, s.Name);
    }
    GuardOptions = std::move(taken);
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
    GuardOptions.FileNotReadable = false;
    return true;
}
