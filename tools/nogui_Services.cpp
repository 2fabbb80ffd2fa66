// The service manager's engine (see the header).
#include "nogui_Services.h"

#include "Backup_Registry.h"
#include "debug_output.h"
#include "service_control.h"
#include "text_helpers.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace {

// Pause between two status queries while a start or stop is awaited; the last pause of a wait is
// cut down to the time that remains.
constexpr DWORD POLL_INTERVAL_MS = 100;
// Fixed key under HKEY_LOCAL_MACHINE that only direct_dependencies reads "DependOnService" from;
// READ, the backups and the delayed-flag writes go through Places.ServicesKey instead.
constexpr wchar_t SERVICES_KEY[] = L"SYSTEM\\CurrentControlSet\\Services";
// Rights for every manager handle of this file except the restore's: enough to open services by
// name and to enumerate the list.
constexpr DWORD MANAGER_ACCESS = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE;

// The case-insensitive identity of a key name: the seen sets, the reverse map and ProtectedNames
// all hold names in this form, so "Spooler" and "SPOOLER" are one service.
std::wstring upper_key(const std::wstring& name) { return Text_Upper(name); }

// Sleeps until the next poll, but wakes for new window input, so the page stays responsive.
void wait_slice(DWORD ms) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
}

// Milliseconds since t0, taken from the 64-bit tick count and narrowed to DWORD so it compares
// with the time-out.
DWORD elapsed_since(ULONGLONG t0) { return static_cast<DWORD>(::GetTickCount64() - t0); }

// Polls the service until `reached` holds, `goOn` no longer holds, a query fails, the wait
// point goes backwards, the time is up or the work is stopped. The last status stays in `status`.
template <typename Reached, typename GoOn>
bool wait_for_state(SC_HANDLE service, ULONGLONG t0, DWORD timeoutMs, WorkContext& work,
                    SERVICE_STATUS_PROCESS& status, Reached reached, GoOn goOn) {
    // The first query fills status before any test, so a service already in the wanted state
    // returns true without a pause.
    if (!Svc_QueryStatus(service, status)) return false;
    for (;;) {
        if (reached(status.dwCurrentState)) return true;
        if (!goOn(status.dwCurrentState)) return false;
        // Example: with timeoutMs 6000 and 5950 ms elapsed the pause below is 50 ms; the
        // subtraction runs only after elapsed < timeoutMs has been checked, so it cannot wrap.
        const DWORD elapsed = elapsed_since(t0);
        if (elapsed >= timeoutMs) return false;
        // Pumped before each pause so that a stop request made meanwhile ends the wait with false
        // on this pass.
        work.PumpNow();
        if (work.StopRequested()) return false;
        wait_slice(std::min<DWORD>(POLL_INTERVAL_MS, timeoutMs - elapsed));
        // The previous checkpoint and state are kept so the next answer can be compared against
        // them.
        const DWORD lastCheckPoint = status.dwCheckPoint;
        const DWORD lastState = status.dwCurrentState;
        if (!Svc_QueryStatus(service, status)) return false;
        // A service that counts its progress backwards within one pending state has lost its way.
        if (status.dwCurrentState == lastState && status.dwCheckPoint < lastCheckPoint) return reached(status.dwCurrentState);
    }
}

// Both predicates count a pending state with the state it leads to, so a service already on its
// way up or down is neither started nor stopped a second time.
bool is_running_or_starting(DWORD state) { return state == SERVICE_RUNNING || state == SERVICE_START_PENDING; }
bool is_stopped_or_stopping(DWORD state) { return state == SERVICE_STOPPED || state == SERVICE_STOP_PENDING; }

using Neighbours = std::function<std::vector<std::wstring>(const std::wstring&)>;

// Post-order walk over a relation between services: every neighbour's whole subtree comes
// before the service itself, so the result is an order to act in (deepest first).
void walk_post_order(const std::wstring& name, const Neighbours& neighbours, std::set<std::wstring>& seen,
                     std::vector<std::wstring>& order) {
    // A name is visited only when its upper-cased form is new to seen; this keeps a service shared
    // by two branches at its first place and stops a cycle.
    for (const std::wstring& next : neighbours(name)) {
        if (!seen.insert(upper_key(next)).second) continue;
        walk_post_order(next, neighbours, seen, order);
        // Pushed after its own subtree: for A needs B and B needs C, walking from A yields [C, B].
        order.push_back(next);
    }
}

// The services a service needs. Where the manager leaves the list empty (Wine's does), the
// list it keeps in the service's key is read instead.
std::vector<std::wstring> direct_dependencies(SC_HANDLE manager, const std::wstring& name) {
    // If the open or the configuration query fails, the service counts as needing nothing.
    const zq::unique_schandle service = Svc_Open(manager, name, SERVICE_QUERY_CONFIG);
    const auto config = Svc_QueryConfig(service.get());
    if (!config) return {};
    if (!config->Dependencies.empty()) return config->Dependencies;
    std::vector<std::wstring> names;
    DWORD type = 0;
    std::vector<BYTE> data;
    // The fallback value must be REG_MULTI_SZ; any other type or a failed read gives an empty
    // list.
    if (!Reg_ReadRaw(HKEY_LOCAL_MACHINE, std::wstring(SERVICES_KEY) + L"\\" + name, L"DependOnService", type, data) ||
        type != REG_MULTI_SZ)
        return names;
    const auto* text = reinterpret_cast<const wchar_t*>(data.data());
    const size_t count = data.size() / sizeof(wchar_t);
    // The multi-string is cut at each null; an empty string (the closing double null) or the end
    // of the data ends the loop, so "A\0B\0\0" gives A and B, and data lacking a final null still
    // stops at count.
    for (size_t at = 0; at < count && text[at];) {
        size_t end = at;
        while (end < count && text[end]) ++end;
        names.emplace_back(text + at, text + end);
        at = end + 1;
    }
    return names;
}

// The services that need one service, from the manager; where it names none, from the
// dependency lists of every service (read once per walk).
class DependentsOf {
public:
    // The manager handle is borrowed, not owned: it must outlive the object.
    explicit DependentsOf(SC_HANDLE manager) : manager_(manager) {}
    // The manager's answer wins whenever it names at least one dependent; the reverse map is only
    // a fallback for an empty answer.
    std::vector<std::wstring> operator()(const std::wstring& name) {
        const zq::unique_schandle service = Svc_Open(manager_, name, SERVICE_ENUMERATE_DEPENDENTS);
        std::vector<std::wstring> names;
        if (const auto list = Svc_EnumDependents(service.get()))
            for (const ServiceListEntry& entry : *list) names.push_back(entry.Name);
        if (!names.empty()) return names;
        // Built on the first call that needs it and reused for every later name of the same walk,
        // so each service's configuration is read once per walk.
        if (!reverse_) BuildReverse();
        const auto found = reverse_->find(upper_key(name));
        return found == reverse_->end() ? names : found->second;
    }

private:
    // Example: if E needs D, E is filed under upper-cased D. When enumeration fails the map stays
    // empty but present, so it is not rebuilt and every lookup yields nothing.
    void BuildReverse() {
        reverse_.emplace();
        const auto services = Svc_EnumServices(manager_, SERVICE_WIN32);
        if (!services) return;
        for (const ServiceListEntry& entry : *services)
            for (const std::wstring& needed : direct_dependencies(manager_, entry.Name))
                (*reverse_)[upper_key(needed)].push_back(entry.Name);
    }

    SC_HANDLE manager_;
    std::optional<std::map<std::wstring, std::vector<std::wstring>>> reverse_;
};

// Example: A needs B, B needs C; the walk gives [C, B], the reversal [B, C], and a caller going
// from the last entry acts on C, then B. The service itself is marked as seen first, so it never
// appears in its own list, even through a cycle.
std::vector<std::wstring> collect(const std::wstring& service, const Neighbours& neighbours) {
    std::set<std::wstring> seen{upper_key(service)};
    std::vector<std::wstring> order;
    walk_post_order(service, neighbours, seen, order);
    // Callers act from the last entry to the first.
    std::reverse(order.begin(), order.end());
    return order;
}

// One entry per name, in the same order, with the display name's indirect text resolved.
std::vector<std::wstring> display_names(SC_HANDLE manager, const std::vector<std::wstring>& names) {
    std::vector<std::wstring> shown;
    for (const std::wstring& name : names) {
        const zq::unique_schandle service = Svc_Open(manager, name, SERVICE_QUERY_CONFIG);
        const auto config = Svc_QueryConfig(service.get());
        shown.push_back(config ? Svc_ResolveIndirectText(config->DisplayName) : L"ID=" + name);
    }
    return shown;
}

} // namespace

// Paused and continue-pending states give 0: neither running nor stopped.
int32_t Dienst_StatusOf(DWORD currentState) {
    if (is_running_or_starting(currentState)) return 4;
    if (is_stopped_or_stopping(currentState)) return 1;
    return 0;
}

// Example: automatic with the delayed flag gives 99 only when vistaOrLater holds, 2 otherwise;
// boot and system start fall to 0.
int32_t Dienst_AutostartOf(DWORD startType, bool delayed, bool vistaOrLater) {
    switch (startType) {
    case SERVICE_AUTO_START: return vistaOrLater && delayed ? 99 : 2;
    case SERVICE_DEMAND_START: return 3;
    case SERVICE_DISABLED: return 4;
    default: return 0;
    }
}

// Shared hosts are excluded first: their command line names the host program, not the service's
// own.
bool Dienst_ImagePathMissing(const std::wstring& imagePath) {
    const std::wstring upper = Text_Trim(Text_Upper(imagePath));
    if (upper.find(L"SVCHOST") != std::wstring::npos || upper.find(L"DLLHOST") != std::wstring::npos) return false;
    // Only a command line that starts with a quote after trimming is tested; an unquoted or empty
    // one counts as not missing.
    if (upper.empty() || upper[0] != L'"') return false;
    const size_t close = upper.find(L'"', 1);
    // The path is cut from the trimmed original so it keeps its case; with no closing quote it
    // runs to the end. Example: "\"C:\\P\\x.exe\" -k" gives C:\P\x.exe, which ends in .EXE and is
    // then looked up on disk.
    const std::wstring quoted = Text_Trim(imagePath).substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    if (quoted.size() < 4 || Text_Upper(quoted.substr(quoted.size() - 4)) != L".EXE") return false;
    return !File_Exists(quoted);
}

// Backups go below the program folder; a major version of 6 or higher turns on the delayed start.
ServicesPlaces ServicesPlaces::Default() {
    ServicesPlaces places;
    places.BackupFolder = App_System().ProgramFolder + L"\\Backups";
    places.VistaOrLater = App_System().MajorVersion >= 6;
    return places;
}

TServicesEngine::TServicesEngine() : TServicesEngine(ServicesPlaces::Default()) {}

// OpenForAction starts as Svc_Open, so MayControl asks the system unless a caller replaces it.
TServicesEngine::TServicesEngine(ServicesPlaces places) : Places(std::move(places)), OpenForAction(Svc_Open) {}

namespace {

// A service deleted while something still holds it is only marked: it is as good as gone.
bool service_gone(DWORD error) {
    // A service marked for deletion is treated exactly like one that no longer exists.
    return error == ERROR_SERVICE_DOES_NOT_EXIST || error == ERROR_SERVICE_MARKED_FOR_DELETE;
}

// Found and Protected true, Ok false, ErrorCode 0: what StartService and StopService return when
// they refuse before asking the system.
ServiceActionResult protected_refusal() {
    ServiceActionResult result;
    result.Found = true;
    result.Protected = true;
    return result;
}

} // namespace

ServiceActionResult TServicesEngine::MayControl(const std::wstring& regName, DWORD access) const {
    ServiceActionResult result;
    // A manager that cannot be opened is reported as Found with its error, not as a vanished
    // service.
    const zq::unique_schandle manager = Svc_OpenManager(MANAGER_ACCESS);
    if (!manager) {
        result.Found = true;
        result.ErrorCode = ::GetLastError();
        return result;
    }
    ::SetLastError(ERROR_SUCCESS);
    // SERVICE_QUERY_STATUS is added to the asked rights so the status query below can run on this
    // handle.
    const zq::unique_schandle service =
        OpenForAction ? OpenForAction(manager.get(), regName, access | SERVICE_QUERY_STATUS) : zq::unique_schandle();
    const DWORD error = ::GetLastError();
    if (!service) {
        result.Found = !service_gone(error);
        result.ErrorCode = error;
        return result;
    }
    // One marked for deletion may still open; its status says so.
    SERVICE_STATUS_PROCESS status{};
    // A query failing for any other reason still lets the action go on; only a gone service
    // returns the default Found false, Ok false.
    if (!Svc_QueryStatus(service.get(), status) && service_gone(::GetLastError())) return result;
    result.Found = true;
    result.Ok = true;
    return result;
}

bool TServicesEngine::READ(WorkContext& work) {
    // The list is rebuilt from scratch: records handed out before are destroyed, so pointers from
    // Find do not survive a READ.
    Services.clear();
    const zq::unique_schandle manager = Svc_OpenManager(MANAGER_ACCESS);
    // Kernel, file-system, adapter and recognizer drivers are not services of the list.
    const auto list = Svc_EnumServices(manager.get(), SERVICE_WIN32);
    if (!list) return false;
    for (const ServiceListEntry& entry : *list) {
        // A false Step ends the read early; the services read so far stay listed and READ still
        // returns true.
        if (!work.Step()) break;
        auto data = std::make_unique<TTreeData_Dienst>();
        data->RegName = entry.Name;
        data->Name = Svc_ResolveIndirectText(entry.DisplayName);
        data->Status = Dienst_StatusOf(entry.CurrentState);
        const zq::unique_schandle service = Svc_Open(manager.get(), entry.Name, SERVICE_QUERY_CONFIG);
        if (const auto config = Svc_QueryConfig(service.get())) {
            data->ImagePath = config->BinaryPathName;
            // The registry value is read only for automatic services on Vista or later, and only a
            // value of exactly 1 counts as delayed.
            const bool delayed = Places.VistaOrLater && config->StartType == SERVICE_AUTO_START &&
                                 Reg_ReadInteger(Places.ServicesRoot, Places.ServicesKey + L"\\" + entry.Name,
                                                 L"DelayedAutostart") == 1;
            data->Autostart = Dienst_AutostartOf(config->StartType, delayed, Places.VistaOrLater);
        }
        data->Beschreibung = Svc_QueryDescription(service.get());
        // Only services that are not running or starting get the program check.
        data->ImagePath_Missing = data->Status != 4 && Dienst_ImagePathMissing(data->ImagePath);
        // ProtectedNames must be filled before READ: a name added later leaves its record
        // unmarked, although IsProtected still refuses it.
        if (ProtectedNames.count(upper_key(entry.Name))) {
            data->Untouchable = true;
            data->Community_average = 99.0f;
        }
        Services.push_back(std::move(data));
    }
    return true;
}

bool TServicesEngine::IsProtected(const std::wstring& regName) const {
    return ProtectedNames.count(upper_key(regName)) != 0;
}

std::wstring TServicesEngine::ProtectedServiceStoppedWith(const std::wstring& regName) const {
    // With no protected names the dependents walk is skipped entirely.
    if (ProtectedNames.empty()) return {};
    // Only dependents that neither stand stopped nor stop pending are checked; the first in
    // ServicesStoppedWith's order is returned.
    for (const std::wstring& name : ServicesStoppedWith(regName))
        if (IsProtected(name)) return name;
    return {};
}

// Linear scan comparing upper-cased names; the pointer is owned by Services and stays valid until
// the next READ.
TTreeData_Dienst* TServicesEngine::Find(const std::wstring& regName) {
    const std::wstring key = upper_key(regName);
    for (const auto& data : Services)
        if (upper_key(data->RegName) == key) return data.get();
    return nullptr;
}

bool TServicesEngine::StartOrContinueBackup() {
    // One session per engine: once made, every later change of this visit writes into the same
    // file.
    if (Backup) return true;
    auto session = std::make_unique<TRegistryBackupSession>(Places.BackupFolder, L"SM", L"SM_CHANGED");
    // A session that could not describe itself is dropped unkept, so a later call tries again.
    if (!session->Described()) return false;
    Backup = std::move(session);
    return true;
}

bool TServicesEngine::BackupStartValues(const std::wstring& regName) {
    const std::wstring key = Places.ServicesKey + L"\\" + regName;
    // Requires a session from StartOrContinueBackup; without one nothing is saved.
    if (!Backup) return false;
    bool ok = Backup->SaveValue(Places.ServicesRoot, key, L"Start");
    // DelayedAutostart is saved only when Start was saved; Flush runs either way so whatever was
    // saved reaches the file.
    if (ok && Places.VistaOrLater) ok = Backup->SaveValue(Places.ServicesRoot, key, L"DelayedAutostart");
    Backup->Flush();
    return ok;
}

StartTypeChange TServicesEngine::ChangeAutoStartType(TTreeData_Dienst& data, int32_t changeTo, DWORD* errorCode) {
    if (errorCode) *errorCode = 0;
    // Both the record flag and the name list are checked, so a record read before its name was
    // added is refused too.
    if (data.Untouchable || IsProtected(data.RegName)) return StartTypeChange::Protected;
    const zq::unique_schandle manager = Svc_OpenManager(MANAGER_ACCESS);
    const ServiceActionResult may = MayControl(data.RegName, SERVICE_CHANGE_CONFIG | SERVICE_QUERY_CONFIG);
    // NotFound only when this manager opened; otherwise a not-found from MayControl falls through
    // to Failed with its error code.
    if (manager && !may.Found) return StartTypeChange::NotFound;
    if (!may.Ok) {
        if (errorCode) *errorCode = may.ErrorCode;
        return StartTypeChange::Failed;
    }
    const zq::unique_schandle service =
        Svc_Open(manager.get(), data.RegName, SERVICE_CHANGE_CONFIG | SERVICE_QUERY_CONFIG);
    if (!service) {
        const DWORD error = ::GetLastError();
        if (service_gone(error)) return StartTypeChange::NotFound;
        if (errorCode) *errorCode = error;
        return StartTypeChange::Failed;
    }
    // Example: 99 maps to SERVICE_AUTO_START here and sets the delayed flag to 1 below; an unknown
    // value fails before any backup is made.
    DWORD startType = 0;
    switch (changeTo) {
    case 2: case 99: startType = SERVICE_AUTO_START; break;
    case 3: startType = SERVICE_DEMAND_START; break;
    case 4: startType = SERVICE_DISABLED; break;
    default: if (errorCode) *errorCode = ERROR_INVALID_PARAMETER; return StartTypeChange::Failed;
    }
    // The backup precedes every write: when it fails, the start type is untouched.
    if (!StartOrContinueBackup() || !BackupStartValues(data.RegName)) return StartTypeChange::BackupFailed;
    if (!Svc_SetStartType(service.get(), startType)) {
        if (errorCode) *errorCode = ::GetLastError();
        return StartTypeChange::Failed;
    }
    // Before Vista, 2 and 99 both write only the start type, while the record still takes changeTo
    // as given.
    if (Places.VistaOrLater && (changeTo == 2 || changeTo == 99)) {
        const bool delayed = changeTo == 99;
        // The value the system keeps the flag in, where the manager does not take the setting.
        if (!Svc_SetDelayedAutoStart(service.get(), delayed) &&
            !Reg_WriteInteger(Places.ServicesRoot, Places.ServicesKey + L"\\" + data.RegName, L"DelayedAutostart",
                              delayed ? 1 : 0)) {
            if (errorCode) *errorCode = ::GetLastError();
            return StartTypeChange::Failed;
        }
    }
    // The record follows only after every write succeeded.
    data.Autostart = changeTo;
    return StartTypeChange::Changed;
}

ServiceActionResult TServicesEngine::StartService(TTreeData_Dienst& data, WorkContext& work) {
    if (data.Untouchable || IsProtected(data.RegName)) return protected_refusal();
    // Asked first: a service the user may not start gets none of its dependencies started.
    ServiceActionResult result = MayControl(data.RegName, SERVICE_START | SERVICE_QUERY_CONFIG);
    if (!result.Found || !result.Ok) return result;
    // MayControl left Ok true; it is cleared so every early return below reports failure while
    // keeping Found.
    result.Ok = false;
    const zq::unique_schandle manager = Svc_OpenManager(MANAGER_ACCESS);
    const zq::unique_schandle service = Svc_Open(manager.get(), data.RegName, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
    if (!service) {
        result.Found = !service_gone(::GetLastError());
        return result;
    }

    // A disabled service cannot start: it becomes manual first, after a backup.
    const auto make_startable = [&](TTreeData_Dienst& record, DWORD& error) {
        const zq::unique_schandle s = Svc_Open(manager.get(), record.RegName, SERVICE_QUERY_CONFIG);
        const auto config = Svc_QueryConfig(s.get());
        if (!config) { error = ::GetLastError(); return false; }
        if (config->StartType != SERVICE_DISABLED) return true;
        return ChangeAutoStartType(record, 3, &error) == StartTypeChange::Changed;
    };
    // A service of the chain that the list does not hold (yet) gets a record of its own.
    const auto record_of = [&](const std::wstring& name, TTreeData_Dienst& scratch) -> TTreeData_Dienst& {
        if (TTreeData_Dienst* listed = Find(name)) return *listed;
        scratch.RegName = name;
        return scratch;
    };

    // Taken before any start type changes: Wine's manager drops a service's dependency list
    // when its configuration is written.
    const std::vector<std::wstring> dependencies = Svc_CollectDependencies(manager.get(), data.RegName);
    DWORD error = 0;
    // If the service itself cannot be made startable, no dependency is touched and its error is
    // returned.
    bool ok = make_startable(data, error);

    // Walking from the end starts the deepest dependency first.
    for (auto it = dependencies.rbegin(); ok && it != dependencies.rend(); ++it) {
        TTreeData_Dienst scratch;
        TTreeData_Dienst& record = record_of(*it, scratch);
        DWORD ignored = 0;
        // A protected service is started as it is, never given another start type.
        if (!IsProtected(*it)) make_startable(record, ignored);
        const zq::unique_schandle dependency = Svc_Open(manager.get(), *it, SERVICE_QUERY_STATUS);
        SERVICE_STATUS_PROCESS status{};
        // A dependency already running or starting is skipped without pumping the work context.
        if (Svc_QueryStatus(dependency.get(), status) && is_running_or_starting(status.dwCurrentState)) continue;
        work.PumpNow();
        // With error still 0 here, a stop request ends in Ok false and ErrorCode 0.
        if (work.StopRequested()) { ok = false; break; }
        // The service's own start tells whether a missing dependency matters.
        if (Svc_StartAndWait(*it, WaitTimeoutMs, work, &ignored)) record.Status = 4;
    }

    if (ok) {
        SERVICE_STATUS_PROCESS status{};
        // A service already running or starting counts as started without a new request.
        if (Svc_QueryStatus(service.get(), status) && is_running_or_starting(status.dwCurrentState)) ok = true;
        else ok = Svc_StartAndWait(data.RegName, WaitTimeoutMs, work, &error);
    }
    result.Ok = ok;
    result.ErrorCode = ok ? 0 : error;
    // Only Status is set here; a service made manual already got Autostart 3 from
    // ChangeAutoStartType.
    if (ok) data.Status = 4;
    return result;
}

ServiceActionResult TServicesEngine::StopService(TTreeData_Dienst& data, WorkContext& work) {
    if (data.Untouchable || IsProtected(data.RegName)) return protected_refusal();
    // Asked first: a service the user may not stop keeps the services that need it running.
    ServiceActionResult result = MayControl(data.RegName, SERVICE_STOP);
    if (!result.Found || !result.Ok) return result;
    // The services that need this one are stopped first: a protected one among them keeps
    // this one running.
    if (!ProtectedServiceStoppedWith(data.RegName).empty()) return protected_refusal();
    // Cleared for the same reason as in StartService: every early return below reports failure.
    result.Ok = false;
    const zq::unique_schandle manager = Svc_OpenManager(MANAGER_ACCESS);
    const zq::unique_schandle service = Svc_Open(manager.get(), data.RegName, SERVICE_QUERY_STATUS);
    if (!service) {
        result.Found = !service_gone(::GetLastError());
        return result;
    }

    bool ok = true;
    const std::vector<std::wstring> dependents = Svc_CollectDependents(manager.get(), data.RegName);
    // Deepest dependents first, so each is stopped before the services it needs.
    for (auto it = dependents.rbegin(); it != dependents.rend(); ++it) {
        const zq::unique_schandle dependent = Svc_Open(manager.get(), *it, SERVICE_QUERY_STATUS);
        SERVICE_STATUS_PROCESS status{};
        if (Svc_QueryStatus(dependent.get(), status) && is_stopped_or_stopping(status.dwCurrentState)) continue;
        work.PumpNow();
        if (work.StopRequested()) { ok = false; break; }
        DWORD ignored = 0;
        // A dependent's failure is ignored; the service's own stop decides the result. Only a
        // listed dependent gets Status 1.
        if (Svc_StopAndWait(*it, WaitTimeoutMs, work, &ignored))
            if (TTreeData_Dienst* listed = Find(*it)) listed->Status = 1;
    }

    DWORD error = 0;
    if (ok) {
        SERVICE_STATUS_PROCESS status{};
        // A service already stopped or stop pending counts as stopped without a new request.
        if (Svc_QueryStatus(service.get(), status) && is_stopped_or_stopping(status.dwCurrentState)) ok = true;
        else ok = Svc_StopAndWait(data.RegName, WaitTimeoutMs, work, &error);
    }
    result.Ok = ok;
    result.ErrorCode = ok ? 0 : error;
    if (ok) data.Status = 1;
    return result;
}

namespace {

// A service whose status cannot be read stays in the result, as if it were not in the state.
std::vector<std::wstring> those_not_in(SC_HANDLE manager, const std::vector<std::wstring>& names,
                                       bool (*inState)(DWORD)) {
    std::vector<std::wstring> out;
    for (const std::wstring& name : names) {
        const zq::unique_schandle service = Svc_Open(manager, name, SERVICE_QUERY_STATUS);
        SERVICE_STATUS_PROCESS status{};
        if (Svc_QueryStatus(service.get(), status) && inState(status.dwCurrentState)) continue;
        out.push_back(name);
    }
    return out;
}

} // namespace

std::vector<std::wstring> TServicesEngine::ServicesStartedWith(const std::wstring& regName) const {
    const zq::unique_schandle manager = Svc_OpenManager(MANAGER_ACCESS);
    // The dependencies that neither run nor start pending: those a start would start first.
    return those_not_in(manager.get(), Svc_CollectDependencies(manager.get(), regName), is_running_or_starting);
}

std::vector<std::wstring> TServicesEngine::ServicesStoppedWith(const std::wstring& regName) const {
    const zq::unique_schandle manager = Svc_OpenManager(MANAGER_ACCESS);
    // The dependents that neither stand stopped nor stop pending: those a stop would stop first.
    return those_not_in(manager.get(), Svc_CollectDependents(manager.get(), regName), is_stopped_or_stopping);
}

std::vector<std::wstring> TServicesEngine::DependencyDisplayNames(const std::wstring& regName) const {
    const zq::unique_schandle manager = Svc_OpenManager(MANAGER_ACCESS);
    return display_names(manager.get(), Svc_CollectDependencies(manager.get(), regName));
}

std::vector<std::wstring> TServicesEngine::DependentDisplayNames(const std::wstring& regName) const {
    const zq::unique_schandle manager = Svc_OpenManager(MANAGER_ACCESS);
    return display_names(manager.get(), Svc_CollectDependents(manager.get(), regName));
}

std::vector<std::wstring> Svc_CollectDependencies(SC_HANDLE manager, const std::wstring& service) {
    // Each call makes a fresh walk over fresh configuration reads.
    return collect(service, [manager](const std::wstring& name) { return direct_dependencies(manager, name); });
}

std::vector<std::wstring> Svc_CollectDependents(SC_HANDLE manager, const std::wstring& service) {
    // A fresh DependentsOf per call, so its reverse map is built at most once per call and never
    // shared across calls.
    return collect(service, DependentsOf(manager));
}

bool Svc_StartAndWait(const std::wstring& serviceName, DWORD timeoutMs, WorkContext& work, DWORD* errorCode) {
    if (errorCode) *errorCode = 0;
    const zq::unique_schandle manager = Svc_OpenManager(MANAGER_ACCESS);
    const zq::unique_schandle service = Svc_Open(manager.get(), serviceName, SERVICE_START | SERVICE_QUERY_STATUS);
    if (!service) {
        if (errorCode) *errorCode = ::GetLastError();
        return false;
    }
    // Taken before the start request, so the time the request itself takes counts against
    // timeoutMs.
    const ULONGLONG t0 = ::GetTickCount64();
    SERVICE_STATUS_PROCESS status{};
    if (!Svc_Start(service.get())) {
        const DWORD error = ::GetLastError();
        // A service that stops before the manager saw it start pending makes the manager
        // report a time-out (Wine does so whenever the stop comes first): it started and
        // ended again, with the exit code it gave.
        if (error == ERROR_SERVICE_REQUEST_TIMEOUT && Svc_QueryStatus(service.get(), status) &&
            status.dwCurrentState == SERVICE_STOPPED) {
            if (errorCode) *errorCode = status.dwWin32ExitCode;
            return false;
        }
        // ERROR_SERVICE_ALREADY_RUNNING falls through to the wait, which returns true at once for
        // a running service and waits out a start-pending one.
        if (error != ERROR_SERVICE_ALREADY_RUNNING) {
            if (errorCode) *errorCode = error;
            return false;
        }
    }
    // Still stopped after a start that the manager took means the service ended again.
    const bool running = wait_for_state(
        service.get(), t0, timeoutMs, work, status, [](DWORD s) { return s == SERVICE_RUNNING; },
        [](DWORD s) { return s != SERVICE_STOPPED; });
    // For a service that stopped this is its exit code; after a time-out or a stop request it is
    // whatever the last status read held.
    if (!running && errorCode) *errorCode = status.dwWin32ExitCode;
    return running;
}

bool Svc_StopAndWait(const std::wstring& serviceName, DWORD timeoutMs, WorkContext& work, DWORD* errorCode) {
    if (errorCode) *errorCode = 0;
    const zq::unique_schandle manager = Svc_OpenManager(MANAGER_ACCESS);
    const zq::unique_schandle service = Svc_Open(manager.get(), serviceName, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (!service) {
        if (errorCode) *errorCode = ::GetLastError();
        return false;
    }
    const ULONGLONG t0 = ::GetTickCount64();
    SERVICE_STATUS answered{};
    // ERROR_SERVICE_NOT_ACTIVE means already stopped: it goes on to the wait, which then returns
    // true at once.
    if (!Svc_Control(service.get(), SERVICE_CONTROL_STOP, answered) && ::GetLastError() != ERROR_SERVICE_NOT_ACTIVE) {
        if (errorCode) *errorCode = ::GetLastError();
        return false;
    }
    SERVICE_STATUS_PROCESS status{};
    // goOn never ends the wait: only reaching STOPPED, the time-out, a stop request, a failed
    // query or a backward checkpoint do, and errorCode stays 0 for all of them.
    return wait_for_state(
        service.get(), t0, timeoutMs, work, status, [](DWORD s) { return s == SERVICE_STOPPED; },
        [](DWORD) { return true; });
}

namespace {

// The value of a "dword:XXXXXXXX" line's right side; nullopt for anything else.
std::optional<DWORD> dword_of(const std::wstring& data) {
    // Exactly eight hex digits after a case-insensitive prefix: "dword:00000002" gives 2, while
    // "dword:2" gives nullopt. Eight digits fit a DWORD, so value cannot overflow.
    const std::wstring prefix = L"DWORD:";
    if (data.size() != prefix.size() + 8 || Text_Upper(data.substr(0, prefix.size())) != prefix) return std::nullopt;
    DWORD value = 0;
    for (wchar_t c : data.substr(prefix.size())) {
        int digit;
        if (c >= L'0' && c <= L'9') digit = c - L'0';
        else if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
        else return std::nullopt;
        value = value * 16 + static_cast<DWORD>(digit);
    }
    return value;
}

} // namespace

std::vector<ServiceStartValues> Services_StartValuesInBackup(const std::wstring& regText,
                                                             const std::wstring& servicesKey) {
    std::vector<ServiceStartValues> found;
    std::map<std::wstring, size_t> byName;  // upper-cased key name -> index in `found`
    std::vector<std::wstring> keyPrefixes;
    // Both spellings of the root are accepted, each followed by servicesKey and a backslash and
    // upper-cased for comparison.
    for (const wchar_t* root : {L"HKEY_LOCAL_MACHINE\\", L"HKLM\\"})
        keyPrefixes.push_back(Text_Upper(root + servicesKey + L"\\"));
    constexpr size_t kNone = size_t(-1);
    size_t current = kNone;  // the block's service in `found`
    size_t pos = 0;
    // Lines are cut at \n and a trailing \r is dropped, so both line endings parse; pos going past
    // the end finishes the loop.
    while (pos < regText.size()) {
        size_t end = regText.find(L'\n', pos);
        if (end == std::wstring::npos) end = regText.size();
        std::wstring line = regText.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        // Every header ends the previous block, even one that is then skipped.
        if (!line.empty() && line.front() == L'[') {
            current = kNone;
            // A deletion header "[-...]" or a malformed one leaves current at kNone, so the values
            // below it are ignored.
            if (line.size() < 3 || line.back() != L']' || line[1] == L'-') continue;
            const std::wstring key = Text_Upper(line.substr(1, line.size() - 2));
            for (const std::wstring& prefix : keyPrefixes) {
                if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
                // The name is cut from the original line to keep its case:
                // "[HKLM\SYSTEM\CurrentControlSet\Services\Spooler]" gives "Spooler".
                const std::wstring name = line.substr(1 + prefix.size(), key.size() - prefix.size());
                if (name.find(L'\\') != std::wstring::npos) break;  // a subkey of a service
                // A name seen before reuses its entry, so a later block overwrites the earlier
                // values: the last one in the text wins.
                auto [it, added] = byName.emplace(Text_Upper(name), found.size());
                if (added) found.push_back({name, std::nullopt, std::nullopt});
                current = it->second;
                break;
            }
            continue;
        }
        if (current == kNone) continue;
        const auto eq = line.find(L'=');
        if (eq == std::wstring::npos) continue;
        // The value name is upper-cased with its quotes, so "Start" and "START" match; the data
        // keeps its case for dword_of.
        const std::wstring name = Text_Upper(line.substr(0, eq));
        const std::wstring data = line.substr(eq + 1);
        ServiceStartValues& values = found[current];
        if (name == L"\"START\"") {
            // "-" (a deletion) and an unreadable value both leave Start empty, so that service is
            // skipped on restore.
            values.Start = data == L"-" ? std::nullopt : dword_of(data);
        } else if (name == L"\"DELAYEDAUTOSTART\"") {
            // "-" counts as false; a dword counts as true only when it is 1; anything else clears
            // the flag.
            if (data == L"-") values.DelayedAutostart = false;
            else if (const auto value = dword_of(data)) values.DelayedAutostart = *value == 1;
            else values.DelayedAutostart.reset();
        }
    }
    return found;
}

bool Services_RestoreStartTypes(const std::vector<ServiceStartValues>& values) {
    // Connect is enough here: only opens by name follow, each asking its own rights.
    const zq::unique_schandle manager = Svc_OpenManager(SC_MANAGER_CONNECT);
    bool ok = true;
    for (const ServiceStartValues& v : values) {
        // Boot and system start belong to drivers, which the service manager page never changes.
        if (!v.Start || *v.Start < SERVICE_AUTO_START || *v.Start > SERVICE_DISABLED) continue;
        const zq::unique_schandle service =
            Svc_Open(manager.get(), v.RegName, SERVICE_CHANGE_CONFIG | SERVICE_QUERY_CONFIG);
        const auto config = Svc_QueryConfig(service.get());
        // A service that cannot be opened or queried is logged and makes the result false; the
        // remaining services are still restored.
        if (!config) {
            DebugLine(L"*** ERROR: start type of service " + v.RegName + L" not restored: " + Os_LastErrorText());
            ok = false;
            continue;
        }
        // Written only when it differs: Wine's manager drops a service's dependency list
        // whenever its configuration is written.
        if (config->StartType != *v.Start && !Svc_SetStartType(service.get(), *v.Start)) {
            DebugLine(L"*** ERROR: start type of service " + v.RegName + L" not restored: " + Os_LastErrorText());
            ok = false;
            continue;
        }
        // Where the manager does not take the flag, the imported value is what the system
        // reads at its next start.
        if (v.DelayedAutostart && *v.Start == SERVICE_AUTO_START &&
            Svc_QueryDelayedAutoStart(service.get()) != v.DelayedAutostart)
            Svc_SetDelayedAutoStart(service.get(), *v.DelayedAutostart);
    }
    return ok;
}
