// The progress a cleaner page shows during a run: its bar at every report, the taskbar
// button only where the button shows a change (each change is a call to the shell).
#include "Cleaner_PageShell.h"
#include "ui_stdctrls.h"
#include "ui_taskbar.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

TEST(CleanerProgress, TheBarFollowsEveryEntryTheTaskbarButtonEveryThousandthAndTheEnd) {
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"progress", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                          nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    constexpr int kEntries = 4000;
    zq::ui::TProgressBar bar;
    std::unique_ptr<zq::ui::TTaskbarProgress> taskbar;
    cleaner_shell::StartProgress(bar, taskbar, window, kEntries);
    ASSERT_TRUE(taskbar);
    int changes = 0;
    uint64_t shown = taskbar->Position();
    for (int i = 1; i <= kEntries; ++i) {
        cleaner_shell::SetProgress(bar, taskbar.get(), i);
        ASSERT_EQ(bar.Position(), i);
        if (taskbar->Position() != shown) ++changes;
        shown = taskbar->Position();
        // Never a thousandth behind the bar.
        ASSERT_LT((uint64_t(i) - shown) * 1000, uint64_t(kEntries)) << i;
    }
    EXPECT_EQ(taskbar->Position(), uint64_t(kEntries));
    EXPECT_LE(changes, 1000);
    // A step back (a new run on the same bar) shows at once.
    cleaner_shell::SetProgress(bar, taskbar.get(), 1);
    EXPECT_EQ(taskbar->Position(), 1u);
    cleaner_shell::EndProgress(bar, taskbar);
    ::DestroyWindow(window);
}
