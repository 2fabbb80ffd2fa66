// The service manager's engine: the list of Windows services (not drivers) with start type,
// running state, description and command line; starting a service after the services it
// needs, stopping it after the services that need it, and changing its start type after a
// registry backup of the service's start values. No window: the page shows the records and
// the messages from the results.
#pragma once

#include "Backup_Registry.h"

class WorkContext;

#include "vurn_REG.h"
#include "win_handles.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One listed service.
struct TTreeData_Dienst {
    std::wstring RegName;         // key name (service name)
    std::wstring Name;            // display name
    std::wstring Beschreibung;    // description
    std::wstring ImagePath;       // command line
    bool ImagePath_Missing = false;
    int32_t Status = 0;           // 4 running or start pending, 1 stopped or stop pending, 0 else
    int32_t Autostart = 0;        // 2 automatic, 3 manual, 4 disabled, 99 delayed automatic, 0 else
    float Community_average = 0;  // 99.0 for a protected service
    int32_t Community_count = 0;
    bool Untouchable = false;     // protected: neither rated nor changed
};

// The record's Status for a service state.
int32_t Dienst_StatusOf(DWORD currentState);
// The record's Autostart for a start type and the delayed flag (the flag counts on
// Windows Vista and later only).
int32_t Dienst_AutostartOf(DWORD startType, bool delayed, bool vistaOrLater);
// Whether a stopped service's command line names a missing program: only a quoted ".EXE"
// path outside the shared service hosts (svchost, dllhost) is tested.
bool Dienst_ImagePathMissing(const std::wstring& imagePath);

// Outcome of a start or stop: Ok, or the system's error code (0 when the system gave none:
// the service started and ended at once, or never reached the state in time).
struct ServiceActionResult {
    bool Found = false;  // the service still exists (nothing was done otherwise)
    bool Ok = false;
    DWORD ErrorCode = 0;
    // Refused without asking the system: the service is protected, or a protected service
    // needs it and would be stopped with it. Nothing was done.
    bool Protected = false;
};

// Outcome of a start-type change.
enum class StartTypeChange {
    Changed,
    NotFound,       // the service disappeared; nothing done
    BackupFailed,   // no backup file could be made; nothing changed
    Protected,      // a protected service; nothing asked of the system, nothing changed
    Failed,         // the system refused; ErrorCode in the result
};

// Where the engine reads and writes; the defaults are the product's own.
struct ServicesPlaces {
    // Registry backups ("<program folder>\Backups"), module code "SM".
    std::wstring BackupFolder;
    // The services' keys (start values are backed up from here, "DelayedAutostart" is read here).
    HKEY ServicesRoot = HKEY_LOCAL_MACHINE;
    std::wstring ServicesKey = L"SYSTEM\\CurrentControlSet\\Services";
    // Windows Vista and later: the delayed automatic start exists.
    bool VistaOrLater = true;

    static ServicesPlaces Default();
};

class TServicesEngine {
public:
    TServicesEngine();
    explicit TServicesEngine(ServicesPlaces places);

    ServicesPlaces Places;
    // The backup of this page visit; none until the first change made one.
    std::unique_ptr<TRegistryBackupSession> Backup;
    std::wstring backupfile() const { return Backup ? Backup->FileName() : std::wstring(); }
    // Upper-cased key names of protected services (the ratings fill it before READ). The
    // engine itself refuses to act on them, whatever a caller asks.
    std::set<std::wstring> ProtectedNames;
    // How long one start or stop may take.
    DWORD WaitTimeoutMs = 6000;

    std::vector<std::unique_ptr<TTreeData_Dienst>> Services;

    // How a service is opened to be acted on: the system's own answer, unless a test puts
    // another here (a refusal that the system of the test machine cannot give).
    std::function<zq::unique_schandle(SC_HANDLE manager, const std::wstring& name, DWORD access)> OpenForAction;

    // Whether the service may be acted on with these rights, asked before anything is done:
    // Found false when it is gone (deleted, or marked for deletion, since the list was read);
    // Ok false with the system's error code (access denied) when the user may not do it.
    ServiceActionResult MayControl(const std::wstring& regName, DWORD access) const;

    // Reads every service that is no driver; false when the manager refused the list.
    bool READ(WorkContext& work);
    // The listed record of a key name (any case); null when none.
    TTreeData_Dienst* Find(const std::wstring& regName);
    // Whether the key name (any case) is on the protected list.
    bool IsProtected(const std::wstring& regName) const;
    // The first protected service among those that need this one, directly or through
    // others, and do not stand stopped; empty when none. Stopping this one would stop it.
    std::wstring ProtectedServiceStoppedWith(const std::wstring& regName) const;

    // Starts the service after every service it needs (deepest first; disabled ones become
    // manual after a backup; a protected one keeps its start type). One that already runs or
    // starts counts as started. On success the record's Status becomes 4; a disabled
    // service's Autostart becomes 3. Nothing is done, the services it needs included, when
    // the service is protected, gone or may not be started.
    ServiceActionResult StartService(TTreeData_Dienst& data, WorkContext& work);
    // Stops every service that needs this one (deepest first), then the service. On
    // success the record's Status becomes 1. Nothing is done, the services that need it
    // included, when the service is protected, a protected service that does not stand
    // stopped needs it, or it is gone or may not be stopped.
    ServiceActionResult StopService(TTreeData_Dienst& data, WorkContext& work);
    // 2 automatic, 3 manual, 4 disabled, 99 delayed automatic; after a backup of "Start"
    // (and "DelayedAutostart" on Windows Vista and later) into this visit's backup file.
    // A protected service is refused before the system is asked anything.
    StartTypeChange ChangeAutoStartType(TTreeData_Dienst& data, int32_t changeTo, DWORD* errorCode = nullptr);

    // This visit's backup file, made on first use (module "SM", action "SM_CHANGED"); false
    // when none can be made: the caller must then change nothing.
    bool StartOrContinueBackup();

    // The other services that a start would start first (those it needs that do not run or
    // start) and that a stop would stop first (those that need it and run): what the user
    // is asked about before the service is started or stopped.
    std::vector<std::wstring> ServicesStartedWith(const std::wstring& regName) const;
    std::vector<std::wstring> ServicesStoppedWith(const std::wstring& regName) const;

    // Display names of the services it needs / of those that need it (details dialog); a name
    // the manager does not know is shown as "ID=" + the key name.
    std::vector<std::wstring> DependencyDisplayNames(const std::wstring& regName) const;
    std::vector<std::wstring> DependentDisplayNames(const std::wstring& regName) const;

private:
    bool BackupStartValues(const std::wstring& regName);
};

// Every service the service needs, directly or through others, each once; acting on the
// list from the last entry to the first starts the deepest ones first.
std::vector<std::wstring> Svc_CollectDependencies(SC_HANDLE manager, const std::wstring& service);
// Every service that needs the service, directly or through others, each once; acting on
// the list from the last entry to the first stops the deepest ones first.
std::vector<std::wstring> Svc_CollectDependents(SC_HANDLE manager, const std::wstring& service);
// Starts the service and waits until it runs, ends, or the time is up (polling the work
// context between checks; a stop request ends the wait). True when it runs at the end;
// errorCode: the system's code for a refused start or the service's exit code.
bool Svc_StartAndWait(const std::wstring& serviceName, DWORD timeoutMs, WorkContext& work, DWORD* errorCode = nullptr);
// The same for stopping; true when it is stopped at the end.
bool Svc_StopAndWait(const std::wstring& serviceName, DWORD timeoutMs, WorkContext& work, DWORD* errorCode = nullptr);

// A service's start values as importing a backup of the service manager leaves them.
struct ServiceStartValues {
    std::wstring RegName;
    std::optional<DWORD> Start;             // "Start"; none when the backup deletes it or lacks it
    std::optional<bool> DelayedAutostart;   // "DelayedAutostart" = 1; false when the backup deletes it
};
// The start values of the services' keys (HKEY_LOCAL_MACHINE, `servicesKey`, one level below)
// in a backup's registry text. A value saved twice keeps the block that comes last in the text:
// the import applies it last.
std::vector<ServiceStartValues> Services_StartValuesInBackup(const std::wstring& regText,
                                                             const std::wstring& servicesKey = L"SYSTEM\\CurrentControlSet\\Services");
// Puts each start type (automatic, manual, disabled) and the delayed flag of an automatic one
// through the service control manager: the manager goes on with the start type it holds,
// whatever the registry says, and writes it back over an imported value. True when every
// listed start type is in effect (a service that is gone fails); other start values are left
// to the import.
bool Services_RestoreStartTypes(const std::vector<ServiceStartValues>& values);
