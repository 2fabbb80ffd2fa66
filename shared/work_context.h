// The one link between a long loop and whoever started it: whether to stop (the global
// abort flag, plus a stop flag of the caller's own), the pumping of window messages on
// one schedule, and progress reports. Engines take a WorkContext& and call Step()
// between items; they never pump or read the abort flag on their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct WorkProgress {
    uint64_t Done = 0;
    uint64_t Total = 0; // 0 when the total is not known
    std::wstring Item;  // what is being worked on, when the caller shows it
};

class WorkContext {
public:
    using Pump = std::function<void()>;
    using ProgressSink = std::function<void(const WorkProgress&)>;
    // Window messages are kept flowing at least this often during a run.
    static constexpr uint64_t PUMP_INTERVAL_MS = 20;

    // Neither pumps nor stops on the global abort flag: for helpers that must run to the
    // end without a window, threads, and windows of their own that pump by SetPump.
    static WorkContext Unattended();

    WorkContext& SetPump(Pump pump);
    WorkContext& SetStopFlag(const std::atomic<bool>* stop);
    WorkContext& SetProgressSink(ProgressSink sink);

    // Between two items: pumps when the interval has passed; false once the run must stop.
    bool Step();
    // Pumps now (before a wait, after a visible change).
    void PumpNow();
    bool StopRequested() const;
    void Report(uint64_t done, uint64_t total, const std::wstring& item = {});

private:
    // Pumps the calling thread's window messages and stops on the global abort flag. Only a
    // page's long-run scope makes one (TModuleForm::TLongRun), so that no window is pumped
    // while nothing locks the module switch.
    WorkContext();
    friend class TModuleForm;
    // The tests' stand-in for a page's scope (tests/test_support.h).
    friend struct WorkContextForTests;

    Pump pump_;
    const std::atomic<bool>* stop_ = nullptr;
    bool honourGlobalAbort_ = true;
    ProgressSink sink_;
    uint64_t lastPump_ = 0;
};
