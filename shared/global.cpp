// Program-wide folders and flags, the console user's hive redirect and the guard's
// autostart value.
#include "global.h"
#include "vurn_disk.h"

#include "file_security.h"

#include "vurn_REG.h"
#include "vurn_apptools2.h"

#include <shlobj.h>

GlobalFolders g_Folders;
std::wstring g_UserHivePrefix;
std::wstring g_ApplicationTitle;
std::wstring g_InterfaceLanguage;
std::atomic<bool> g_AbortFlag{false};

namespace {

} // namespace

std::wstring App_TranslationFolder() { return App_System().ProgramFolder + L"\\translation"; }

std::wstring App_GetDataFolder() {
    std::wstring base;
    if (App_System().MajorVersion > 5) {
        base = Os_SpecialFolderPath(nullptr, CSIDL_COMMON_DOCUMENTS);
        if (base.empty() && !App_System().WindowsFolder.empty()) {
            const std::wstring pub = App_System().WindowsFolder.substr(0, 1) + L":\\Users\\Public\\Documents";
            if (Folder_Exists(pub)) base = pub;
        }
    } else {
        base = Os_SpecialFolderPath(nullptr, CSIDL_COMMON_APPDATA);
    }
    if (base.empty()) return {};
    while (!base.empty() && base.back() == L'\\') base.pop_back();
    return base + L"\\Quorvane\\Quorvane Tidewell";
}

bool App_CreateDataFolders() {
    g_Folders = {};
    const std::wstring data = App_GetDataFolder();
    if (data.empty()) return false;
    g_Folders.DataFolder = data;
    g_Folders.LogsFolder = data + L"\\logs";
    g_Folders.OldLogsFolder = data + L" 5\\logs";
    g_Folders.RawLogsFolder = data + L"\\logs_raw";
    // Administrators (ZQ7) create the folders with, or bring them back to, an access list
    // under which the desktop user adds files but changes no one else's; the watching
    // programs, running as that user, only create what is missing.
    const bool admin = IsUserAdmin();
    for (const auto* folder : {&g_Folders.DataFolder, &g_Folders.LogsFolder, &g_Folders.RawLogsFolder}) {
        if (admin) Folder_CreateTight(*folder, true);
        else ::SHCreateDirectoryExW(nullptr, folder->c_str(), nullptr);
    }
    // The creation results are not trusted on their own: what counts is that the folders are there.
    return Folder_Exists(g_Folders.DataFolder) && Folder_Exists(g_Folders.LogsFolder) &&
           Folder_Exists(g_Folders.RawLogsFolder);
}

void Reg_RedirectCurrentUser(HKEY& root, std::wstring& keyPath) {
    if (g_UserHivePrefix.empty() || root != HKEY_CURRENT_USER) return;
    root = HKEY_USERS;
    keyPath = g_UserHivePrefix + L"\\" + keyPath;
}

std::wstring Guard_AutostartCommand() {
    return L"\"" + App_System().ProgramFolder + L"\\ZQ7Guard.exe\" -TRAY";
}

bool Guard_AutostartExists() {
    return Reg_ValueExists(HKEY_LOCAL_MACHINE, RUN_KEY, GUARD_AUTOSTART_VALUE);
}

bool Guard_SetAutostart() {
    return Reg_WriteString(HKEY_LOCAL_MACHINE, RUN_KEY, GUARD_AUTOSTART_VALUE, Guard_AutostartCommand());
}

bool Guard_RemoveAutostart() {
    return Reg_DeleteValue(HKEY_LOCAL_MACHINE, RUN_KEY, GUARD_AUTOSTART_VALUE);
}
