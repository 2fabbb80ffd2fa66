// Stop question, pumping schedule and progress of long runs.
#include "work_context.h"

#include "global.h"
#include "vurn_apptools2.h"

#include <windows.h>

WorkContext::WorkContext() : pump_(App_ProcessMessages), lastPump_(::GetTickCount64()) {}

WorkContext WorkContext::Unattended() {
    WorkContext work;
    work.pump_ = nullptr;
    work.honourGlobalAbort_ = false;
    return work;
}

WorkContext& WorkContext::SetPump(Pump pump) {
    pump_ = std::move(pump);
    return *this;
}

WorkContext& WorkContext::SetStopFlag(const std::atomic<bool>* stop) {
    stop_ = stop;
    return *this;
}

WorkContext& WorkContext::SetProgressSink(ProgressSink sink) {
    sink_ = std::move(sink);
    return *this;
}

bool WorkContext::Step() {
    // A pump costs a round trip to the window system: by time, not by item count, so a
    // loop over thousands of quick items stays as responsive as one over a few slow ones.
    if (pump_) {
        const uint64_t now = ::GetTickCount64();
        if (now - lastPump_ >= PUMP_INTERVAL_MS) PumpNow();
    }
    return !StopRequested();
}

void WorkContext::PumpNow() {
    if (!pump_) return;
    pump_();
    lastPump_ = ::GetTickCount64();
}

bool WorkContext::StopRequested() const {
    return (honourGlobalAbort_ && g_AbortFlag.load()) || (stop_ && stop_->load());
}

void WorkContext::Report(uint64_t done, uint64_t total, const std::wstring& item) {
    if (sink_) sink_(WorkProgress{done, total, item});
}
