// Changing an entry's uninstall command with a backup of the old one.
#include "nogui_UninstallCommand.h"

#include "Backup_Registry.h"
#include "vurn_apptools2.h"
#include "vurn_REG.h"

#include <vector>

UninstallCommandPlaces UninstallCommandPlaces::Default() {
    return {App_System().ProgramFolder + L"\\Backups"};
}

bool Uninstall_ChangeCommand(const TTreeData_Uninstall& d, const std::wstring& command,
                             const UninstallCommandPlaces& places) {
    if (d.Key.empty() || !d.root) return false;
    DWORD type = REG_SZ;
    std::vector<BYTE> old;
    const bool exists = Reg_ReadRaw(d.root, d.Key, L"UninstallString", type, old, d.KeyView);
    const std::wstring backup = Backup_NewFileName(places.BackupFolder, L"UNINSTALL");
    if (backup.empty()) return false;
    Backup_WriteInfo(backup, L"UNINSTALL", L"UNINSTALL_CHANGED", true, d.DisplayName);
    const bool saved = Backup_SaveRegistryValue(d.root, d.Key, L"UninstallString", backup, d.KeyView);
    Backup_UpdateInfo(backup);
    if (!saved) return false;
    // A command with environment variables must keep being expanded by its readers.
    if (exists && type == REG_EXPAND_SZ) return Reg_WriteExpandString(d.root, d.Key, L"UninstallString", command, d.KeyView);
    return Reg_WriteString(d.root, d.Key, L"UninstallString", command, d.KeyView);
}
