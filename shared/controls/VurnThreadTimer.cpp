// Worker loop of the thread timer and the shared stop signal that makes destruction safe.
#include "debug_output.h"

#include "VurnThreadTimer.h"

#include "ui_sync.h"

#include <mmsystem.h>

#include <algorithm>

namespace zq::ui {

struct TVurnThreadTimer::Shared {
    std::atomic<bool> stop{false};
    std::atomic<bool> enabled{false};
    std::atomic<int> interval{0};
    HWND uiWindow = nullptr;
    // Read and cleared only on the UI thread, where the destructor also runs.
    TVurnThreadTimer* timer = nullptr;
    unique_handle wake;    // set by the destructor so the worker need not sleep out its cycle
    unique_handle thread;  // for priority checks; the worker frees nothing of the timer
};

namespace {

DWORD WINAPI TimerWorker(LPVOID param) {
    // The worker's own reference keeps the shared state alive until it ends.
    std::unique_ptr<std::shared_ptr<TVurnThreadTimer::Shared>> holder(
        static_cast<std::shared_ptr<TVurnThreadTimer::Shared>*>(param));
    std::shared_ptr<TVurnThreadTimer::Shared> s = *holder;
    holder.reset();
    while (!s->stop.load()) {
        DWORD t0 = ::timeGetTime();
        if (s->enabled.load()) {
            Synchronize(s->uiWindow, [&s] {
                // Both tests happen on the UI thread at the time of the call.
                TVurnThreadTimer* t = s->timer;
                if (!s->stop.load() && t && t->OnTimer) t->OnTimer(t);
            });
        }
        long long d = static_cast<long long>(s->interval.load()) + static_cast<long long>(t0) -
                      static_cast<long long>(::timeGetTime());
        d = std::max(d, 10LL);
        if (s->stop.load()) break;
        ::WaitForSingleObject(s->wake.get(), static_cast<DWORD>(d));
    }
    return 0;
}

} // namespace

TVurnThreadTimer::TVurnThreadTimer() : shared_(std::make_shared<Shared>()) {
    shared_->uiWindow = SyncWindowOfThisThread();
    shared_->timer = this;
    shared_->wake.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto param = std::make_unique<std::shared_ptr<Shared>>(shared_);
    HANDLE h = ::CreateThread(nullptr, 0, TimerWorker, param.get(), CREATE_SUSPENDED, nullptr);
    if (h) {
        param.release();  // the worker owns it now
        ::SetThreadPriority(h, THREAD_PRIORITY_NORMAL);
        shared_->thread.reset(h);
        ::ResumeThread(h);
    } else {
        DebugLine(L"*** thread timer: worker could not be started");
    }
}

TVurnThreadTimer::~TVurnThreadTimer() {
    shared_->timer = nullptr;
    shared_->stop.store(true);
    if (shared_->wake) ::SetEvent(shared_->wake.get());
}

bool TVurnThreadTimer::Enabled() const { return shared_->enabled.load(); }
void TVurnThreadTimer::SetEnabled(bool v) { shared_->enabled.store(v); }
int TVurnThreadTimer::Interval() const { return shared_->interval.load(); }
void TVurnThreadTimer::SetInterval(int ms) { shared_->interval.store(ms); }

int TVurnThreadTimer::WorkerPriority() const {
    return shared_->thread ? ::GetThreadPriority(shared_->thread.get()) : THREAD_PRIORITY_ERROR_RETURN;
}

TVurnThreadTimer& MakeThreadTimer(Component& owner, const wchar_t* name, int intervalMs, std::function<void()> tick) {
    auto& t = owner.Make<TVurnThreadTimer>();
    t.Name = name;
    t.SetInterval(intervalMs);
    t.SetEnabled(false);
    t.OnTimer = [tick = std::move(tick)](Component*) { tick(); };
    return t;
}

} // namespace zq::ui
