// Long runs: one stop question, one pumping schedule, progress to the caller.
#include "work_context.h"

#include "global.h"
#include "vurn_disk.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <windows.h>

using zqtest::TempDir;

namespace {

struct AbortFlagClearedAfter {
    ~AbortFlagClearedAfter() { g_AbortFlag = false; }
};

// Whether a folder walk can be called with these arguments.
template <class... Args>
concept ListsSubfolders = requires(Args&&... args) { Folder_GetSubfolderNames(std::forward<Args>(args)...); };
template <class... Args>
concept FindsFiles = requires(Args&&... args) { Folder_FindFilesRecursive(std::forward<Args>(args)...); };
template <class... Args>
concept EnumeratesFiles = requires(Args&&... args) { Folder_EnumerateFilesEx(std::forward<Args>(args)...); };

} // namespace

TEST(WorkContext, StopsOnTheGlobalFlagOrItsOwnAndPumpsByTime) {
    AbortFlagClearedAfter reset;
    int pumps = 0;
    std::atomic<bool> own{false};
    // The schedule follows the tick count, which under load can lag behind or jump: the
    // test waits for the ticks themselves and checks "too soon" only while it still is.
    const auto ticksSince = [](uint64_t start) { return ::GetTickCount64() - start; };
    const uint64_t beforeStart = ::GetTickCount64();
    WorkContext work = zqtest::PageWork();
    work.SetPump([&] { ++pumps; }).SetStopFlag(&own);
    EXPECT_TRUE(work.Step());
    if (ticksSince(beforeStart) < WorkContext::PUMP_INTERVAL_MS) {
        EXPECT_EQ(pumps, 0); // too soon after the start
    }
    const uint64_t afterFirstStep = ::GetTickCount64();
    while (ticksSince(afterFirstStep) < WorkContext::PUMP_INTERVAL_MS) ::Sleep(5);
    const int before = pumps;
    const uint64_t beforePump = ::GetTickCount64();
    EXPECT_TRUE(work.Step());
    EXPECT_EQ(pumps, before + 1);
    EXPECT_TRUE(work.Step());
    if (ticksSince(beforePump) < WorkContext::PUMP_INTERVAL_MS) {
        EXPECT_EQ(pumps, before + 1); // the schedule restarted with that pump
    }

    own = true;
    EXPECT_FALSE(work.Step());
    own = false;
    g_AbortFlag = true;
    EXPECT_FALSE(work.Step());
    EXPECT_TRUE(WorkContext::Unattended().Step()); // helpers that must finish ignore it

    std::vector<WorkProgress> seen;
    work.SetProgressSink([&](const WorkProgress& p) { seen.push_back(p); });
    work.Report(3, 10, L"x");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Done, 3u);
    EXPECT_EQ(seen[0].Total, 10u);
    EXPECT_EQ(seen[0].Item, L"x");
}

TEST(WorkContext, FolderWalksStopWhenTheirWorkIsStopped) {
    TempDir dir;
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(zqtest::write_file(dir / (L"f" + std::to_wstring(i) + L".txt"), "x"));
    std::atomic<bool> stop{false};
    int files = 0;
    WorkContext work = zqtest::PageWork();
    work.SetPump([] {}).SetStopFlag(&stop);
    FileEnumCallback callback;
    callback.OnFile = [&](const std::wstring&, const WIN32_FIND_DATAW&, LPARAM) {
        if (++files == 5) stop = true;
    };
    Folder_EnumerateFilesEx(callback, dir.path() + L"\\", L"*", work);
    EXPECT_EQ(files, 5);

    stop = false;
    std::vector<std::wstring> list;
    Folder_FindFilesRecursive(dir.path(), L"*.txt", list, work);
    EXPECT_EQ(list.size(), 40u);
}

// A walk without the caller's work would pump and stop on a schedule of its own.
TEST(WorkContext, FolderWalksTakeTheCallersWork) {
    using Names = std::vector<std::wstring>&;
    using Text = const std::wstring&;
    EXPECT_FALSE((ListsSubfolders<Text, Names>));
    EXPECT_FALSE((FindsFiles<Text, Text, Names>));
    EXPECT_FALSE((EnumeratesFiles<const FileEnumCallback&, Text, Text>));
    EXPECT_TRUE((ListsSubfolders<Text, Names, WorkContext&>));
    EXPECT_TRUE((FindsFiles<Text, Text, Names, WorkContext&>));
    EXPECT_TRUE((EnumeratesFiles<const FileEnumCallback&, Text, Text, WorkContext&>));
}

// Window messages are pumped inside a page's long-run scope only: elsewhere a context is made
// unattended, and whoever wants it to pump says so.
TEST(WorkContext, NoContextPumpsByDefaultOutsideAPagesRun) {
    EXPECT_FALSE(std::is_default_constructible_v<WorkContext>);
}
