// Program-wide folder variables, the global abort flag, the redirect of
// HKEY_CURRENT_USER to the console user's hive and the guard's autostart value.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

struct GlobalFolders {
    std::wstring DataFolder;     // common documents + "\Quorvane\Quorvane Tidewell"
    std::wstring LogsFolder;     // DataFolder + "\logs"
    std::wstring OldLogsFolder;  // DataFolder + " 5\logs" (read, never created)
    std::wstring RawLogsFolder;  // DataFolder + "\logs_raw"
};

// Set by App_CreateDataFolders; read by every part afterwards.
extern GlobalFolders g_Folders;
// SID text of the console user (Vista and later) or empty.
extern std::wstring g_UserHivePrefix;
extern std::wstring g_ApplicationTitle;
extern std::wstring g_InterfaceLanguage;
// Set by stop buttons, cleared at the start of each run, polled by all long loops.
extern std::atomic<bool> g_AbortFlag;

inline constexpr wchar_t PRODUCT_KEY[] = L"SOFTWARE\\Quorvane\\Quorvane Tidewell 7";
// The settings of every page and dialog (HKEY_LOCAL_MACHINE).
inline constexpr wchar_t OPTIONS_KEY[] = L"SOFTWARE\\Quorvane\\Quorvane Tidewell 7\\Options";
inline constexpr wchar_t RUN_KEY[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t GUARD_AUTOSTART_VALUE[] = L"Quorvane Tidewell Guard";

// The program folder's "translation": language files, "index.txt" and the help file.
std::wstring App_TranslationFolder();
// The data folder for the running Windows version; empty when no base folder exists.
std::wstring App_GetDataFolder();
// Sets the folder variables and creates data, logs and raw logs folders (run as
// administrator: with the data folders' access list, which also mends a looser one); false
// when the data folder cannot be determined or the three folders do not exist afterwards.
bool App_CreateDataFolders();
// HKEY_CURRENT_USER + path becomes HKEY_USERS + prefix + "\" + path when a prefix is set.
void Reg_RedirectCurrentUser(HKEY& root, std::wstring& keyPath);

std::wstring Guard_AutostartCommand();
bool Guard_AutostartExists();
bool Guard_SetAutostart();
bool Guard_RemoveAutostart();
