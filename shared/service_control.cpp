// The local service control manager through owned handles (see the header).
#include "service_control.h"

#include <shlwapi.h>

namespace {

// The "ask for the size, then fill" APIs of the manager, with a buffer that grows to what
// the system asked for. The buffer is kept in 8-byte units so the records in it are aligned.
template <typename Call>
bool fill_buffer(std::vector<unsigned long long>& buffer, Call call) {
    // The buffer starts as one 8-byte unit, so the first call nearly always fails and reports the
    // size it needs in needed.
    DWORD needed = 0;
    buffer.assign(1, 0);
    // Four tries leave room for the needed size to grow between calls. Four shortfalls in a row,
    // or any error other than too small, give false.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(buffer[0]));
        if (call(reinterpret_cast<BYTE*>(buffer.data()), size, needed)) return true;
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER && ::GetLastError() != ERROR_MORE_DATA) return false;
        // The size in bytes is rounded up to whole 8-byte units with one spare. For example,
        // needed = 100 gives 100 / 8 + 1 = 13 units, which is 104 bytes.
        buffer.assign(needed / sizeof(buffer[0]) + 1, 0);
    }
    return false;
}

// A null string pointer becomes an empty text, so a record without a display name or dependency
// list still converts.
std::wstring text_of(const wchar_t* p) { return p ? std::wstring(p) : std::wstring(); }

} // namespace

zq::unique_schandle Svc_OpenManager(DWORD access) {
    return zq::unique_schandle(::OpenSCManagerW(nullptr, nullptr, access));
}

zq::unique_schandle Svc_Open(SC_HANDLE manager, const std::wstring& name, DWORD access) {
    // Without a manager or a name the system is not called, so GetLastError says nothing about
    // this refusal.
    if (!manager || name.empty()) return {};
    return zq::unique_schandle(::OpenServiceW(manager, name.c_str(), access));
}

std::optional<std::vector<ServiceListEntry>> Svc_EnumServices(SC_HANDLE manager, DWORD types) {
    if (!manager) return std::nullopt;
    std::vector<ServiceListEntry> list;
    std::vector<unsigned long long> buffer;
    // The resume point carries across rounds, so each call goes on where the last piece stopped.
    // Zero means from the start.
    DWORD resume = 0;
    // The list comes in pieces when it does not fit: ERROR_MORE_DATA with a resume point.
    for (;;) {
        DWORD count = 0;
        DWORD needed = 0;
        // Each round refills a fresh 64 KiB buffer. The previous piece's records were already
        // copied into list, so their strings, which point into the buffer, are no longer needed.
        buffer.assign(64 * 1024 / sizeof(buffer[0]), 0);
        BOOL ok = ::EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, types, SERVICE_STATE_ALL,
                                          reinterpret_cast<BYTE*>(buffer.data()),
                                          static_cast<DWORD>(buffer.size() * sizeof(buffer[0])), &needed, &count,
                                          &resume, nullptr);
        const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
        if (!ok && error != ERROR_MORE_DATA) return std::nullopt;
        // ERROR_MORE_DATA with a count of zero means the next record alone is larger than the
        // buffer.
        if (!ok && count == 0) {
            // Not even one record fitted: once more with the size the system asked for.
            buffer.assign(needed / sizeof(buffer[0]) + 1, 0);
            ok = ::EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, types, SERVICE_STATE_ALL,
                                         reinterpret_cast<BYTE*>(buffer.data()),
                                         static_cast<DWORD>(buffer.size() * sizeof(buffer[0])), &needed, &count,
                                         &resume, nullptr);
            if (!ok && ::GetLastError() != ERROR_MORE_DATA) return std::nullopt;
            // If the retry still delivered nothing, the list cannot progress, so the whole result
            // is refused rather than returned partly.
            if (count == 0) return std::nullopt;
        }
        // The records and the strings they point to both live inside buffer, so they are copied
        // out before the next round reassigns it.
        const auto* records = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            list.push_back({text_of(records[i].lpServiceName), text_of(records[i].lpDisplayName),
                            records[i].ServiceStatusProcess.dwServiceType,
                            records[i].ServiceStatusProcess.dwCurrentState});
        // Success means this was the last piece. ERROR_MORE_DATA goes round again from the resume
        // point.
        if (ok) break;
    }
    return list;
}

std::optional<std::vector<ServiceListEntry>> Svc_EnumDependents(SC_HANDLE service) {
    if (!service) return std::nullopt;
    std::vector<unsigned long long> buffer;
    DWORD count = 0;
    // count is captured by reference, so it holds the number written by the call that finally
    // succeeded.
    const bool ok = fill_buffer(buffer, [&](BYTE* data, DWORD size, DWORD& needed) {
        return ::EnumDependentServicesW(service, SERVICE_STATE_ALL, reinterpret_cast<ENUM_SERVICE_STATUSW*>(data),
                                        size, &needed, &count) != FALSE;
    });
    if (!ok) return std::nullopt;
    std::vector<ServiceListEntry> list;
    const auto* records = reinterpret_cast<const ENUM_SERVICE_STATUSW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        list.push_back({text_of(records[i].lpServiceName), text_of(records[i].lpDisplayName),
                        records[i].ServiceStatus.dwServiceType, records[i].ServiceStatus.dwCurrentState});
    return list;
}

bool Svc_QueryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
    // The status is cleared first, so a null handle or a failed query leaves zeros rather than
    // stale values.
    status = {};
    if (!service) return false;
    DWORD needed = 0;
    return ::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status),
                                  &needed) != FALSE;
}

std::optional<ServiceConfigInfo> Svc_QueryConfig(SC_HANDLE service) {
    if (!service) return std::nullopt;
    std::vector<unsigned long long> buffer;
    const bool ok = fill_buffer(buffer, [&](BYTE* data, DWORD size, DWORD& needed) {
        return ::QueryServiceConfigW(service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(data), size, &needed) != FALSE;
    });
    if (!ok) return std::nullopt;
    const auto* config = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(buffer.data());
    ServiceConfigInfo info;
    info.ServiceType = config->dwServiceType;
    info.StartType = config->dwStartType;
    info.BinaryPathName = text_of(config->lpBinaryPathName);
    info.DisplayName = text_of(config->lpDisplayName);
    // A double-NUL-terminated list; load-order groups start with SC_GROUP_IDENTIFIER.
    for (const wchar_t* p = config->lpDependencies; p && *p; p += wcslen(p) + 1)
        if (*p != SC_GROUP_IDENTIFIERW) info.Dependencies.emplace_back(p);
    return info;
}

std::wstring Svc_QueryDescription(SC_HANDLE service) {
    if (!service) return {};
    std::vector<unsigned long long> buffer;
    const bool ok = fill_buffer(buffer, [&](BYTE* data, DWORD size, DWORD& needed) {
        return ::QueryServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, data, size, &needed) != FALSE;
    });
    if (!ok) return {};
    const auto* description = reinterpret_cast<const SERVICE_DESCRIPTIONW*>(buffer.data());
    // With no description the pointer is null and the text is empty, which Svc_ResolveIndirectText
    // returns unchanged.
    return Svc_ResolveIndirectText(text_of(description->lpDescription));
}

bool Svc_SetStartType(SC_HANDLE service, DWORD startType) {
    if (!service) return false;
    // SERVICE_NO_CHANGE for type and error control, and null for every string and the tag, leave
    // all of the configuration but the start type as it is.
    return ::ChangeServiceConfigW(service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr) != FALSE;
}

bool Svc_SetDelayedAutoStart(SC_HANDLE service, bool delayed) {
    if (!service) return false;
    SERVICE_DELAYED_AUTO_START_INFO info{};
    info.fDelayedAutostart = delayed ? TRUE : FALSE;
    return ::ChangeServiceConfig2W(service, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &info) != FALSE;
}

std::optional<bool> Svc_QueryDelayedAutoStart(SC_HANDLE service) {
    if (!service) return std::nullopt;
    SERVICE_DELAYED_AUTO_START_INFO info{};
    DWORD needed = 0;
    // The structure has a fixed size and is read straight into info, so no growing buffer is
    // needed.
    if (!::QueryServiceConfig2W(service, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, reinterpret_cast<BYTE*>(&info),
                                sizeof(info), &needed))
        return std::nullopt;
    return info.fDelayedAutostart != FALSE;
}

bool Svc_Start(SC_HANDLE service) {
    return service && ::StartServiceW(service, 0, nullptr) != FALSE;
}

bool Svc_Control(SC_HANDLE service, DWORD control, SERVICE_STATUS& status) {
    // Cleared before the null check, so a refused control reports an all-zero status.
    status = {};
    return service && ::ControlService(service, control, &status) != FALSE;
}

std::wstring Svc_ResolveIndirectText(const std::wstring& text) {
    // Only texts starting with "@" are resolved; an empty text is returned as is.
    if (text.empty() || text[0] != L'@') return text;
    wchar_t buffer[1024] = {};
    // The resolved text may take up to 1024 characters including its terminator. On failure the
    // raw "@" text is returned, so the caller still has something to show.
    if (SUCCEEDED(::SHLoadIndirectString(text.c_str(), buffer, static_cast<UINT>(std::size(buffer)), nullptr)))
        return buffer;
    return text;
}
