// Whether a guard holds the driver's guard port, as the driver simulator knows it. Asked
// of the simulator, not by connecting: the port takes one client, and a probe holding it
// for a moment could turn away a guard that tries only once.
#pragma once

#include "support/ifs_simulator_support.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace zqtest {

// The simulator's status answer "ok|<logged files>|<logger>|<open raw logs>|<guard>": true
// when the last field says a guard is connected.
inline bool GuardHoldsPort(IfsSimulator& sim) {
    const std::wstring status = sim.Control(L"status");
    const size_t bar = status.rfind(L'|');
    return status.compare(0, 3, L"ok|") == 0 && bar != std::wstring::npos && status.substr(bar + 1) == L"1" &&
           std::count(status.begin(), status.end(), L'|') == 4;
}

// True once a guard holds the port, false when none did within `limit`.
inline bool WaitForGuardConnection(IfsSimulator& sim, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + limit;
    for (;;) {
        if (GuardHoldsPort(sim)) return true;
        if (Clock::now() >= end) return false;
        ::Sleep(50);
    }
}

} // namespace zqtest
