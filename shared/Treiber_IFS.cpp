// Driver service registration through sc.exe plus the minifilter values, and the start.
#include "debug_output.h"

#include "Treiber_IFS.h"

#include "global.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "win_handles.h"

namespace {

// Its UEFISecureBootEnabled value chooses between the plain and the "sb" driver file.
constexpr wchar_t SECURE_BOOT_KEY[] = L"SYSTEM\\CurrentControlSet\\Control\\SecureBoot\\State";


// The path to sc.exe is quoted because the system folder may contain spaces. The result is
// compared against sc.exe exit codes by the callers.
int64_t run_sc(const std::wstring& arguments) {
    return Proc_RunAndWait(L"\"" + Driver_ScExe() + L"\" " + arguments, App_System().ProgramFolder, SW_HIDE);
}

} // namespace

std::wstring Driver_ServiceKey(const std::wstring& service) {
    return std::wstring(DRIVER_SERVICES_KEY) + L"\\" + service;
}

// For example, 64-bit Windows with Secure Boot gives "IFS64sb.sys", and 32-bit Windows without it
// gives "IFS32.sys".
std::wstring Driver_FileName(bool is64BitWindows, bool secureBoot) {
    std::wstring name = is64BitWindows ? L"IFS64" : L"IFS32";
    if (secureBoot) name += L"sb";
    return name + L".sys";
}

// Only the value 1 counts as on; any other value read counts as off.
bool Driver_SecureBootOn() {
    return Reg_ReadInteger(HKEY_LOCAL_MACHINE, SECURE_BOOT_KEY, L"UEFISecureBootEnabled") == 1;
}

std::wstring Driver_FilePath() {
    // The kernel's bitness decides, not the program's: a 64-bit build on 64-bit Windows
    // is no WOW64 process and still needs the 64-bit driver.
    return App_System().ProgramFolder + L"\\" + Driver_FileName(App_System().Is64BitWindows, Driver_SecureBootOn());
}

std::wstring Driver_ScExe() { return App_System().SystemFolder + L"\\sc.exe"; }

// A configured raw-log folder wins. Otherwise the result is the data folder plus "\logs_raw", or
// empty when there is no data folder, in which case no root value is written.
std::wstring Driver_RawLogRoot() {
    if (!g_Folders.RawLogsFolder.empty()) return g_Folders.RawLogsFolder;
    const std::wstring data = App_GetDataFolder();
    return data.empty() ? std::wstring() : data + L"\\logs_raw";
}

bool Driver_ServiceExists(const std::wstring& service) {
    return Reg_KeyExists(HKEY_LOCAL_MACHINE, Driver_ServiceKey(service));
}

// If sc.exe fails but the key still exists, for example because the service was already there, the
// values are refreshed and the result is still false.
bool Driver_InstallService(const std::wstring& service) {
    const std::wstring arguments = L"create " + service + L" type= filesys start= auto binPath= \"" +
                                   Driver_FilePath() + L"\" DisplayName= \"" + DRIVER_DISPLAY_NAME + L"\"";
    DebugLine(L"(ZQ Driver_Install) -> \"" + Driver_ScExe() + L"\" " + arguments);
    const int64_t code = run_sc(arguments);
    DebugLine(L"(ZQ Driver_Install) -> errorcode=" + std::to_wstring(code));
    // Without the key that sc.exe makes, the values would only leave a broken service
    // key behind (no image path) that the next start takes for an installed service.
    const bool exists = Driver_ServiceExists(service);
    if (exists) Driver_WriteFilterValues(service);
    return exists && code == 0;
}

// Each write comes before "&& ok", so a failed write does not skip the ones after it. The FltMgr
// dependency, the instance and the altitude are the values the filter manager needs to load the
// driver as a minifilter.
bool Driver_WriteFilterValues(const std::wstring& service) {
    if (!Driver_ServiceExists(service)) return false;
    const HKEY hklm = HKEY_LOCAL_MACHINE;
    const std::wstring key = Driver_ServiceKey(service);
    const std::wstring instances = key + L"\\Instances";
    const std::wstring instance = instances + L"\\" + DRIVER_INSTANCE_NAME;
    bool ok = Reg_WriteInteger(hklm, key, L"Type", SERVICE_FILE_SYSTEM_DRIVER);
    ok = Reg_WriteInteger(hklm, key, L"Start", SERVICE_AUTO_START) && ok;
    ok = Reg_WriteExpandString(hklm, key, L"DependOnGroup", L"") && ok;
    ok = Reg_WriteExpandString(hklm, key, L"DependOnService", L"FltMgr") && ok;
    ok = Reg_WriteExpandString(hklm, key, L"Group", L"FSFilter Content Screener") && ok;
    ok = Reg_WriteString(hklm, instances, L"DefaultInstance", DRIVER_INSTANCE_NAME) && ok;
    ok = Reg_WriteInteger(hklm, instance, L"Flags", 0) && ok;
    ok = Reg_WriteString(hklm, instance, L"Altitude", DRIVER_ALTITUDE) && ok;
    const std::wstring rawRoot = Driver_RawLogRoot();
    // An empty root writes nothing and makes the result false, but the values before it are
    // already written.
    ok = !rawRoot.empty() &&
         Reg_WriteString(hklm, key + L"\\" IFS_PARAMETERS_KEY, DRIVER_RAWLOGROOT_VALUE, rawRoot) && ok;
    return ok;
}

bool Driver_DeviceOpens() {
    // It asks for no access rights, only whether the driver's device exists; the handle is closed
    // at once.
    zq::unique_file device(::CreateFileW(DRIVER_DEVICE_PATH, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(device);
}

bool Driver_StartService(const std::wstring& service) {
    const int64_t code = run_sc(L"start " + service);
    DebugLine(L"(ZQ Driver_Start) -> errorcode=" + std::to_wstring(code));
    // A service that already runs counts as started.
    return code == 0 || code == SC_SERVICE_ALREADY_RUNNING;
}

// For an existing key only the raw-log root is brought up to date; the install result is not
// checked here.
void Driver_EnsureInstalled(const std::wstring& service) {
    if (!Driver_ServiceExists(service)) {
        Driver_InstallService(service);
    } else {
        // A key from an older installation may lack the raw-log root or name another folder.
        const std::wstring rawRoot = Driver_RawLogRoot();
        const std::wstring params = Driver_ServiceKey(service) + L"\\" IFS_PARAMETERS_KEY;
        if (!rawRoot.empty() && Reg_ReadString(HKEY_LOCAL_MACHINE, params, DRIVER_RAWLOGROOT_VALUE) != rawRoot)
            Reg_WriteString(HKEY_LOCAL_MACHINE, params, DRIVER_RAWLOGROOT_VALUE, rawRoot);
    }
}

void Driver_EnsureRunning(const std::wstring& service) {
    Driver_EnsureInstalled(service);
    // The start is tried only when the device cannot be opened, so a driver that already runs is
    // left alone.
    if (!Driver_DeviceOpens()) Driver_StartService(service);
}
