// Whether a guard holds the driver's guard port, as seen from outside: the port takes one
// client, so a guard that is connected turns a probe away.
#pragma once

#include "ifs_protocol.h"

#include <windows.h>
#include <fltuser.h>

#include <chrono>

namespace zqtest {

// True once a guard holds the port. A probe that gets in lets go at once and the guard tries
// again; the simulator may take a moment to notice that the probe left, so only refusals
// well after the probe's own last connection count.
inline bool WaitForGuardConnection(std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + limit;
    auto probeLeft = Clock::now();
    int refusals = 0;
    while (Clock::now() < end) {
        HANDLE port = INVALID_HANDLE_VALUE;
        const HRESULT hr = ::FilterConnectCommunicationPort(IFS_GUARD_PORT_NAME, 0, nullptr, 0, nullptr, &port);
        if (SUCCEEDED(hr)) {
            ::CloseHandle(port);
            probeLeft = Clock::now();
            refusals = 0;
        } else if (hr == HRESULT_FROM_WIN32(ERROR_CONNECTION_COUNT_LIMIT) &&
                   Clock::now() - probeLeft > std::chrono::seconds(1)) {
            if (++refusals >= 3) return true;
        }
        ::Sleep(100);
    }
    return false;
}

} // namespace zqtest
