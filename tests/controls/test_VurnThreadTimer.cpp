// Thread timer: ticks on the UI thread, pacing, disabling inside a tick, safe destruction.
#include "VurnThreadTimer.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <memory>
#include <vector>

using namespace zq::ui;

TEST(VurnThreadTimer, TicksOnTheCreatingThreadUntilDisabled) {
    TVurnThreadTimer t;
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.Interval(), 0);
    DWORD ui = ::GetCurrentThreadId();
    int ticks = 0;
    bool onUi = true;
    t.OnTimer = [&](Component* s) {
        onUi = onUi && ::GetCurrentThreadId() == ui && s == &t;
        if (++ticks == 3) t.SetEnabled(false);
    };
    t.SetInterval(20);
    t.SetEnabled(true);
    // Generous bound: a loaded machine may be slow to schedule; what counts is the count.
    for (int waited = 0; ticks < 3 && waited < 5000; waited += 20) PumpMessagesFor(20);
    PumpMessagesFor(200);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(onUi);
}

TEST(VurnThreadTimer, SlowTickIsFollowedAfterTenMilliseconds) {
    TVurnThreadTimer t;
    std::vector<DWORD> ends, starts;
    // A tick that outlasts the interval is followed almost at once, not a whole interval
    // later; the long interval keeps the two far apart even on a busy machine.
    t.OnTimer = [&](Component*) {
        starts.push_back(::GetTickCount());
        ::Sleep(1200);
        ends.push_back(::GetTickCount());
        if (starts.size() == 2) t.SetEnabled(false);
    };
    t.SetInterval(1000);
    t.SetEnabled(true);
    for (int waited = 0; starts.size() < 2 && waited < 8000; waited += 20) PumpMessagesFor(20);
    ASSERT_EQ(starts.size(), 2u);
    DWORD gap = starts[1] - ends[0];
    EXPECT_LT(gap, 500u);
}

TEST(VurnThreadTimer, PriorityIsStoredOnly) {
    TVurnThreadTimer t;
    t.SetThreadPriority(TThreadPriority::tpLower);
    EXPECT_EQ(t.ThreadPriority(), TThreadPriority::tpLower);
    EXPECT_EQ(t.WorkerPriority(), THREAD_PRIORITY_NORMAL);
}

TEST(VurnThreadTimer, DestroyedWhileATickWaitsCallsNothing) {
    int ticks = 0;
    auto t = std::make_unique<TVurnThreadTimer>();
    t->OnTimer = [&](Component*) { ++ticks; };
    t->SetEnabled(true);
    // Do not pump: the worker's first tick is now waiting for this thread.
    ::Sleep(50);
    t.reset();
    PumpMessagesFor(100);
    EXPECT_EQ(ticks, 0);
}

TEST(VurnThreadTimer, ZeroIntervalTicksNoMoreOftenThanEveryTenMilliseconds) {
    // A zero interval must not flood the user-interface thread: each tick waits ten
    // milliseconds after the one before has ended. How soon the ticks come on a busy
    // machine is the scheduler's affair, so only the spacing is checked.
    TVurnThreadTimer t;
    std::vector<DWORD> starts, ends;
    t.OnTimer = [&](Component*) {
        starts.push_back(::timeGetTime());
        if (starts.size() == 10) t.SetEnabled(false);
        ends.push_back(::timeGetTime());
    };
    t.SetEnabled(true);
    for (int waited = 0; starts.size() < 10 && waited < 10000; waited += 20) PumpMessagesFor(20);
    ASSERT_EQ(starts.size(), 10u);
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - ends[i - 1], 9u) << "tick " << i;
}
