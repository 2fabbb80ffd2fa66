// Helper's switch table and the actions that only Helper has.
#include "helper_actions.h"

#include "IPCClient.h"
#include "Treiber_IFS.h"
#include "contextmenusupport.h"
#include "debug_output.h"
#include "global.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "watch_folders.h"
#include "win_com.h"
#include "win_handles.h"

#include <objbase.h>
#include <tlhelp32.h>

namespace {

int64_t RunSc(const std::wstring& arguments) {
    return Proc_RunAndWait(L"\"" + Driver_ScExe() + L"\" " + arguments, App_System().ProgramFolder, SW_HIDE);
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() &&
           Text_CompareOrdinalNoCase(text.substr(text.size() - tail.size()), tail) == 0;
}

std::wstring WithoutTrailingSeparators(std::wstring path) {
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

// The product's own folder names; a root ending in anything else is not ours to empty.
constexpr const wchar_t* OWN_ROOT_TAILS[] = {
    L"\\Quorvane\\Quorvane Tidewell",
    L"\\Quorvane\\Quorvane Tidewell 5",
    L"\\SnapShots",
};

} // namespace

HelperSwitch Helper_ParseSwitch(const std::wstring& firstArgument) {
    const std::wstring s = Text_Upper(firstArgument);
    if (s == L"-UNINSTALL") return HelperSwitch::Uninstall;
    if (s == L"-INSTALL") return HelperSwitch::Install;
    if (s == L"-DELETEALLUSERDATA") return HelperSwitch::DeleteAllUserData;
    if (s == L"-REMOVEAUTORUN") return HelperSwitch::RemoveAutorun;
    return HelperSwitch::None;
}

int Helper_Run(const std::vector<std::wstring>& arguments) {
    switch (Helper_ParseSwitch(arguments.empty() ? std::wstring{} : arguments.front())) {
    case HelperSwitch::Uninstall: Helper_Uninstall(); break;
    case HelperSwitch::Install: Helper_Install(); break;
    case HelperSwitch::DeleteAllUserData: Helper_DeleteAllUserData(); break;
    case HelperSwitch::RemoveAutorun: Helper_RemoveAutorun(); break;
    case HelperSwitch::None: break;
    }
    return 0;
}

void DriverStop() {
    const int64_t code = RunSc(L"stop " + std::wstring(DRIVER_SERVICE_NAME));
    DebugLine(L"(ZQ Driver_Stop) -> errorcode=" + std::to_wstring(code));
}

void DriverUninstall() {
    const std::wstring arguments = L"delete " + std::wstring(DRIVER_SERVICE_NAME);
    DebugLine(L"(ZQ Driver_Uninstall) -> sc.exe " + arguments);
    const int64_t code = RunSc(arguments);
    DebugLine(L"(ZQ Driver_Uninstall) -> errorcode=" + std::to_wstring(code));
    // sc.exe leaves the key while the service is marked for deletion, and never removes
    // the minifilter values written beside it.
    Reg_DeleteKey(HKEY_LOCAL_MACHINE, Driver_ServiceKey());
}

size_t Helper_EndProcesses(const std::wstring& imageName, bool every) {
    size_t ended = 0;
    for (const DWORD pid : Proc_IdsByImageName(imageName)) {
        zq::unique_handle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (process && ::TerminateProcess(process.get(), 0)) {
            ::WaitForSingleObject(process.get(), 2000);
            ++ended;
            if (!every) break;
        }
    }
    return ended;
}

std::vector<std::wstring> Helper_UserDataRoots(const std::wstring& dataFolder, const std::wstring& programFolder) {
    std::vector<std::wstring> roots = {dataFolder + L"\\", dataFolder + L" 5\\"};
    const std::wstring snapshots = programFolder + L"\\SnapShots";
    if (Folder_Exists(snapshots)) roots.push_back(snapshots + L"\\");
    return roots;
}

bool Helper_IsOwnDataRoot(const std::wstring& root) {
    const std::wstring folder = WithoutTrailingSeparators(root);
    // An empty data folder leaves "\" or " 5\": the root of the current drive or a
    // folder relative to it. Path_IsSafeForShell also refuses drive and share roots.
    if (!Path_IsSafeForShell(folder) || Path_FullPath(folder) != folder) return false;
    bool own = false;
    for (const wchar_t* tail : OWN_ROOT_TAILS) own = own || EndsWithNoCase(folder, tail);
    return own && Path_IsFreeOfReparsePoints(folder);
}

void Helper_DeleteUserData(const std::vector<std::wstring>& roots) {
    for (const auto& root : roots) {
        if (!Helper_IsOwnDataRoot(root)) {
            DebugLine(L"Helper: user data folder skipped: \"" + root + L"\"");
            continue;
        }
        const std::wstring folder = WithoutTrailingSeparators(root);
        if (!Folder_Exists(folder)) continue;
        DeleteFolderContents(folder);
        Folder_RemoveEmptyTree(folder);
    }
}

void Helper_Uninstall() {
    // The guard is asked first, so that it can end on its own before it is ended by force.
    Ipc_SendGuardClose();
    Helper_EndProcesses(L"ZQ7.exe", false);
    Helper_EndProcesses(L"ZQ7Log.exe", true);
    Helper_EndProcesses(L"ZQ7Guard.exe", true);
    ::Sleep(250);
    // The driver's clients are gone now, so nothing holds its ports when it stops.
    DriverStop();
    DriverUninstall();
    Shell_RemoveVerbs();
}

void Helper_Install() {
    Driver_InstallService();
    Driver_StartService();
    Shell_AddVerbs();
}

void Helper_DeleteAllUserData() {
    zq::ComScope com; // the shell's folder functions while the data is deleted
    Helper_DeleteUserData(Helper_UserDataRoots(App_GetDataFolder(), App_System().ProgramFolder));
}

void Helper_RemoveAutorun() { Guard_RemoveAutostart(); }
