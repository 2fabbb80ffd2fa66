// The settings of the two watching programs (guard and logger) and their file
// "options.ini" in the data folder, which ZQ7 writes elevated and the watching programs,
// running as the user, read at their start.
#pragma once

#include <string>
#include <vector>

inline constexpr wchar_t GUARD_OPTIONS_FILE_NAME[] = L"options.ini";
// Files of a lower version are ignored by every reader.
constexpr int GUARD_OPTIONS_FILE_VERSION = 100;
// The updater of another maker's browser toolbar, which the logger never records.
inline constexpr wchar_t GUARD_TOOLBAR_UPDATER_ENTRY[] = L"toolbarhub.net\\updater\\updater.exe";

struct TGuardOptions {
    bool Flag_Guard_CheckParent = true;
    bool Flag_Guard_Ressources_Description = true;
    bool Flag_Guard_Ressources_ProductName = true;
    bool Flag_Guard_Ressources_Comments = true;
    // Logger: a process whose upper-cased image path contains "\" + an upper-cased entry
    // is not recorded.
    std::vector<std::wstring> RemoveThisFileNamesFromLogFiles;
    // Guard: file-name patterns ("*", "?") never taken for setups, and those that are.
    std::vector<std::wstring> IgnoreThisSetupFileNames;
    std::vector<std::wstring> SetupFileNames;
    // Guard: words searched in the version information of a started program.
    std::vector<std::wstring> Ressources;
    // Guard: parent processes from which a setup is accepted.
    std::vector<std::wstring> ParentNames;

    // Set by Guard_ReadOptionsIni when "options.ini" is there but could not be read whole
    // (not to be opened, cut short or damaged): its values were not taken. A file that was
    // not read is never written over with values the user did not choose.
    bool FileNotReadable = false;

    bool operator==(const TGuardOptions&) const = default;
};

// The built-in values of every flag and list.
TGuardOptions GuardOptions_BuiltIn();

// The one set of the process; filled with the built-in values when the unit starts.
extern TGuardOptions GuardOptions;
// The folder of "options.ini"; empty (the default) means the data folder
// (App_GetDataFolder). Tests point it at a temp folder.
extern std::wstring GuardOptions_Folder;

// Sets the four flags to true. The lists got their built-in values when the unit started
// and keep what they hold now, also when it was emptied.
void GuardOptionDefaults();
// "options.ini" with its folder: the folder above, or the data folder; empty when neither
// is known.
std::wstring GuardOptions_FilePath();
// Reads the file into GuardOptions. Nothing changes when the folder is unknown, the file
// is missing, holds no "[ParentNames]" or is older than version 100, nor when it cannot be
// read whole, which GuardOptions.FileNotReadable then says; true when the file was taken.
// A flag the file lacks takes its built-in value, a list it lacks is empty.
bool Guard_ReadOptionsIni();
// Writes GuardOptions into the file in the system's ANSI code page: the whole text goes to
// a temporary file beside it, which then replaces the old file (a read-only one as well),
// so readers see either the old or the new file and a failed write keeps the old one.
// An entry with characters that the code page lacks is written with the code page's
// default character in their place and added to notInCodePage. True when written.
bool WriteGuardOptionsIni(std::vector<std::wstring>* notInCodePage = nullptr);
