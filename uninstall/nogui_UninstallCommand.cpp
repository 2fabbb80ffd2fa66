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
    TRegistryBackupSession backup(places.BackupFolder, L"UNINSTALL", L"UNINSTALL_CHANGED", d.DisplayName);
    if (!backup.SaveValue(d.root, d.Key, L"UninstallString", d.KeyView)) return false;
    backup.Close();
    // A command with environment variables must keep being expanded by its readers.
    if (exists && type == REG_EXPAND_SZ) return Reg_WriteExpandString(d.root, d.Key, L"UninstallString", command, d.KeyView);
    return Reg_WriteString(d.root, d.Key, L"UninstallString", command, d.KeyView);
}
