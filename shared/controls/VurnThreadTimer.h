// A timer paced by a worker thread of its own whose ticks run on the user-interface
// thread. Destroying it never waits for the worker: the worker may itself be waiting
// for the UI thread, which is the thread that runs the destructor.
#pragma once

#include "ui_component.h"

#include <atomic>
#include <functional>
#include <memory>

namespace zq::ui {

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TVurnThreadTimer : public Component {
public:
    TVurnThreadTimer();
    ~TVurnThreadTimer() override;
    std::wstring ClassName() const override { return L"TVurnThreadTimer"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::None; }

    bool Enabled() const;
    void SetEnabled(bool v);
    int Interval() const;
    void SetInterval(int ms);
    // Stored only: the worker keeps the priority it was started with.
    TThreadPriority ThreadPriority() const { return priority_; }
    void SetThreadPriority(TThreadPriority p) { priority_ = p; }
    TNotifyEvent OnTimer;

    // The worker's current Windows priority (for checks).
    int WorkerPriority() const;

    // State shared by the timer and its worker; outlives the timer while the worker runs.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    TThreadPriority priority_ = TThreadPriority::tpNormal;
};

// A named timer owned by the component, switched off, whose ticks run `tick`.
TVurnThreadTimer& MakeThreadTimer(Component& owner, const wchar_t* name, int intervalMs, std::function<void()> tick);

} // namespace zq::ui
