// A program's uninstall command, changed by hand from the programs list: the old value is
// saved into a registry backup before the entry is written.
#pragma once

#include "nogui_UninstallManager_ZQ5.h"

#include <string>

struct UninstallCommandPlaces {
    std::wstring BackupFolder;  // the program folder's "Backups"

    static UninstallCommandPlaces Default();
};

// Sets the entry's "UninstallString" after saving the value into a new backup in the
// backup folder; a REG_EXPAND_SZ value stays one. False when no backup could be written
// (nothing is changed then) or the write failed.
bool Uninstall_ChangeCommand(const TTreeData_Uninstall& d, const std::wstring& command,
                             const UninstallCommandPlaces& places);
