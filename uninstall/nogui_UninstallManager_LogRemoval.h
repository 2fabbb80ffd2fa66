// Removal by installation log: after a program's own uninstaller has run (or at once for a
// program known only from its log), removes what the log recorded and the uninstaller
// left: logged services, running logged programs, logged files, the registry changes (by
// importing the undo file) and the logged Uninstall keys; then deletes the logs.
#pragma once

#include "nogui_UninstallManager_ZQ5.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class WorkContext;

// The figures an uninstall run reports in its summary.
struct TUninstallCounters {
    uint64_t Files = 0;          // files deleted (or marked for deletion at restart)
    uint64_t Bytes = 0;          // bytes freed
    uint64_t RegistryKeys = 0;   // keys deleted
    uint64_t RegistryValues = 0; // values deleted
    uint64_t Other = 0;          // services removed, processes ended
};

class TLogRemoval {
public:
    TLogRemoval();

    // The run's status line; called before each item.
    std::function<void(const std::wstring& text)> Status;
    // Pumps before each item; null: a context of its own.
    WorkContext* Work = nullptr;
    // Files that could only be marked for deletion at the next restart (grows with each Run).
    uint32_t FilesDeleteOnReboot = 0;
    // Logs that were not applied because another user wrote them (grows with each Run).
    std::vector<std::wstring> UntrustedLogs;

    // Where things are read and written; defaults are the product's own places.
    std::vector<std::wstring> LogsFolders;   // logs folder, then the old generation's
    HKEY ServicesRoot = HKEY_LOCAL_MACHINE;  // where a service's key shows it is still there
    std::wstring ServicesKey = L"SYSTEM\\CurrentControlSet\\Services";
    std::wstring SystemFolder;               // holds reg.exe
    std::wstring WindowsFolder;              // its INF folders are never touched
    std::wstring BackupFolder;               // keys are saved here before they are deleted
    // Whether Windows guards the file (default: File Protection, asked at run time).
    std::function<bool(const std::wstring& file)> IsProtectedFile;
    // How long a stopped service may take to lose its key.
    DWORD ServiceGoneTimeoutMs = 3000;

    // Applies the entry's log (each step skipped when the entry has none) and adds what
    // was really removed to the counters.
    void Run(const TTreeData_Uninstall& entry, TUninstallCounters& counters);
};
