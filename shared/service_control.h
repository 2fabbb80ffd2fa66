// The service control manager of the local machine, in small owned pieces: open the
// manager and a service, list services, read their state and configuration, change the
// start type, start and stop. Every handle lives in a zq::unique_schandle; failures are
// reported by the result with the system's error code kept for the caller's message.
#pragma once

#include "win_handles.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

struct ServiceListEntry {
    std::wstring Name;         // key name below "Services"
    std::wstring DisplayName;
    DWORD ServiceType = 0;
    DWORD CurrentState = 0;
};

struct ServiceConfigInfo {
    DWORD ServiceType = 0;
    DWORD StartType = 0;
    std::wstring BinaryPathName;
    std::wstring DisplayName;
    // Services this one needs before it can start; groups (the system's "+" names) are left out.
    std::vector<std::wstring> Dependencies;
};

// Opens the local service control manager; empty (GetLastError set) when refused.
zq::unique_schandle Svc_OpenManager(DWORD access);
// Opens one service by its key name; empty when the service does not exist or access is refused.
zq::unique_schandle Svc_Open(SC_HANDLE manager, const std::wstring& name, DWORD access);

// The services of the given types (SERVICE_WIN32: no drivers) in every state; nullopt when
// the manager refused the list.
std::optional<std::vector<ServiceListEntry>> Svc_EnumServices(SC_HANDLE manager, DWORD types);
// The services that depend on this one, directly or through others, as the system lists them;
// nullopt when the list could not be read.
std::optional<std::vector<ServiceListEntry>> Svc_EnumDependents(SC_HANDLE service);

bool Svc_QueryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS& status);
std::optional<ServiceConfigInfo> Svc_QueryConfig(SC_HANDLE service);
// The description with an indirect text ("@file,-id") resolved; empty when there is none.
std::wstring Svc_QueryDescription(SC_HANDLE service);

// Start type only (SERVICE_AUTO_START, SERVICE_DEMAND_START, SERVICE_DISABLED); the rest of
// the configuration stays as it is.
bool Svc_SetStartType(SC_HANDLE service, DWORD startType);
// The delayed start of an automatic service (Windows Vista and later).
bool Svc_SetDelayedAutoStart(SC_HANDLE service, bool delayed);
// The delayed-start flag as the manager holds it; nullopt when it gives none.
std::optional<bool> Svc_QueryDelayedAutoStart(SC_HANDLE service);
bool Svc_Start(SC_HANDLE service);
// Sends a control code; the status the service answered with, when the system gave one.
bool Svc_Control(SC_HANDLE service, DWORD control, SERVICE_STATUS& status);

// A text resolved through SHLoadIndirectString when it starts with "@"; else unchanged.
std::wstring Svc_ResolveIndirectText(const std::wstring& text);
