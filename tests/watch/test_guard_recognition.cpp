// The guard's setup rules on their own: names, ignore patterns, the parent check and the
// version texts of real files, with the built-in lists unless a case changes them.
#include "guard_driver.h"
#include "guard_recognition.h"

#include "support/e2e_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <map>
#include <string>

namespace {

constexpr DWORD kExplorer = 100, kCommandPrompt = 200, kUpperExplorer = 300, kGone = 400;

std::wstring Fixture(const std::wstring& name) { return zqtest::test_dir() + L"\\version_fixtures\\" + name; }

TSetupRecognition Rules(const std::function<void(TGuardOptions&)>& change) {
    TSetupRecognition r;
    r.Options = GuardOptions_BuiltIn();
    if (change) change(r.Options);
    const std::map<DWORD, std::wstring> parents = {
        {kExplorer, L"C:\\windows\\explorer.exe"},
        {kCommandPrompt, L"C:\\windows\\system32\\cmd.exe"},
        {kUpperExplorer, L"C:\\WINDOWS\\EXPLORER.EXE"},
    };
    r.ProcessImageName = [parents](DWORD pid) {
        auto it = parents.find(pid);
        return it == parents.end() ? std::wstring() : it->second;
    };
    return r;
}


} // namespace

TEST(GuardRecognition, NamesParentsAndVersionTexts) {
    struct Case {
        const wchar_t* what;
        std::wstring path;
        DWORD parent;
        std::function<void(TGuardOptions&)> change;
        bool setup;
    };
    const auto noParentCheck = [](TGuardOptions& o) { o.Flag_Guard_CheckParent = false; };
    const Case cases[] = {
        {L"a setup from Explorer", L"C:\\Downloads\\mysetup.exe", kExplorer, {}, true},
        {L"the parent's name in another case", L"C:\\Downloads\\mysetup.exe", kUpperExplorer, {}, true},
        {L"upper-case pattern text", L"C:\\Downloads\\MYINSTALLER.EXE", kExplorer, {}, true},
        {L"a fixed name", L"C:\\Downloads\\wsetup.exe", kExplorer, {}, true},
        {L"a wildcard name", L"C:\\Downloads\\wrar590.exe", kExplorer, {}, true},
        {L"the ignore list comes first", L"C:\\Downloads\\Setup_Uninstall.exe", kExplorer, {}, false},
        {L"ignored by its exact name", L"C:\\Downloads\\plugins-setup.exe", kExplorer, {}, false},
        {L"that launcher", L"C:\\Games\\Battle.net Launcher Setup.exe", kExplorer, {}, false},
        {L"started from a command prompt", L"C:\\Downloads\\mysetup.exe", kCommandPrompt, {}, false},
        {L"a parent that is gone", L"C:\\Downloads\\mysetup.exe", kGone, {}, false},
        {L"parent check off", L"C:\\Downloads\\mysetup.exe", kCommandPrompt, noParentCheck, true},
        {L"no parent names", L"C:\\Downloads\\mysetup.exe", kCommandPrompt,
         [](TGuardOptions& o) { o.ParentNames.clear(); }, true},
        {L"a program without version texts", L"C:\\Windows\\notepad.exe", kExplorer, {}, false},
        {L"\"?\" stands for one character", L"C:\\x\\Xetup.exe", kExplorer,
         [](TGuardOptions& o) { o.SetupFileNames = {L"?etup.exe"}; }, true},
        {L"and for one only", L"C:\\x\\XXetup.exe", kExplorer,
         [](TGuardOptions& o) { o.SetupFileNames = {L"?etup.exe"}; }, false},
        {L"a quote in the path", L"C:\\Downloads\\my\"setup.exe", kExplorer, {}, false},
        {L"device form", zqtest::DeviceForm(L"C:\\Downloads\\mysetup.exe"), kExplorer, {}, true},
        {L"description \"Acme Setup\"", Fixture(L"vi_setup.dll"), kExplorer, {}, true},
        {L"the description not searched",
         Fixture(L"vi_setup.dll"), kExplorer, [](TGuardOptions& o) { o.Flag_Guard_Ressources_Description = false; },
         false},
        {L"no words to search", Fixture(L"vi_setup.dll"), kExplorer, [](TGuardOptions& o) { o.Ressources.clear(); },
         false},
        {L"\"Uninstaller\" ends the search before the product name", Fixture(L"vi_uninstaller.dll"), kExplorer, {},
         false},
        {L"the same product name counts without that description", Fixture(L"vi_uninstaller.dll"), kExplorer,
         [](TGuardOptions& o) { o.Flag_Guard_Ressources_Description = false; }, true},
        {L"comments ending in \"Install.\"", Fixture(L"vi_comments.dll"), kExplorer, {}, true},
        {L"comments not searched", Fixture(L"vi_comments.dll"), kExplorer,
         [](TGuardOptions& o) { o.Flag_Guard_Ressources_Comments = false; }, false},
        {L"words only as words: \"Acme Test Library\"", Fixture(L"vi_normal.dll"), kExplorer,
         [](TGuardOptions& o) { o.Ressources = {L"Test"}; }, true},
        {L"neither at a word's start nor at its end", Fixture(L"vi_normal.dll"), kExplorer,
         [](TGuardOptions& o) { o.Ressources = {L"ibrar"}; }, false},
        {L"a word's start is enough", Fixture(L"vi_normal.dll"), kExplorer,
         [](TGuardOptions& o) { o.Ressources = {L"Libr"}; }, true},
        {L"version texts need the parent too", Fixture(L"vi_setup.dll"), kCommandPrompt, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.what, c.what + wcslen(c.what)));
        EXPECT_EQ(IsSetupProcess(Rules(c.change), 4242, c.parent, c.path), c.setup);
    }
}

TEST(GuardRecognition, DevicePathsBecomeDosPaths) {
    zqtest::TempDir temp;
    const std::wstring file = temp / L"setup.exe";
    EXPECT_EQ(Guard_DevicePathToDosPath(zqtest::DeviceForm(file)), file);
    EXPECT_EQ(Guard_DevicePathToDosPath(L"\\??\\C:\\x\\setup.exe"), L"C:\\x\\setup.exe");
    EXPECT_EQ(Guard_DevicePathToDosPath(L"C:\\x\\setup.exe"), L"C:\\x\\setup.exe");
    // A longer device name that merely begins like a known one is no drive of ours.
    const std::wstring device = zqtest::DeviceForm(L"C:\\");
    EXPECT_EQ(Guard_DevicePathToDosPath(device.substr(0, device.size() - 1) + L"99\\x.exe"),
              device.substr(0, device.size() - 1) + L"99\\x.exe");
}

TEST(GuardRecognition, ImageNameOfARunningProcess) {
    wchar_t self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(_wcsicmp(Guard_ProcessImageName(::GetCurrentProcessId()).c_str(), std::wstring(self, n).c_str()), 0);
    EXPECT_EQ(Guard_ProcessImageName(0), L"");
}

TEST(GuardRecognition, LoggerCommandLine) {
    EXPECT_EQ(Guard_LoggerCommandLine(L"C:\\Prog", 1234, L"\\Device\\HarddiskVolume1\\Downloads\\setup.exe"),
              L"\"C:\\Prog\\ZQ7Log.exe\" -PID 1234 \"\\Device\\HarddiskVolume1\\Downloads\\setup.exe\"");
    // A quote would end the path early and hand the logger arguments of someone else's making.
    EXPECT_EQ(Guard_LoggerCommandLine(L"C:\\Prog", 1234, L"C:\\a\" -REBOOT 1 2 \"x.exe"), L"");
}

namespace {

DRIVER_MESSAGE Message(uint32_t kind, uint32_t pid, uint32_t flag, uint32_t parent, const std::wstring& name) {
    DRIVER_MESSAGE m{};
    m.Kind = kind;
    m.ProcessId = pid;
    m.Flag = flag;
    m.ParentProcessId = parent;
    for (size_t i = 0; i < name.size() && i < IFS_NAME_CHARS; ++i) m.Name1[i] = name[i];
    return m;
}

// A watch whose driver counters the test sets.
struct FakeDriver {
    std::atomic<uint32_t> loggerConnected{0};
    std::atomic<uint32_t> openRawLogs{0};
    void Attach(TGuardWatch& w) {
        w.Recognition = Rules({});
        w.QueryCounters = [this](DRIVER_STATUS& s) {
            s.LoggerConnected = loggerConnected;
            s.OpenRawLogCount = openRawLogs;
            return true;
        };
    }
};

} // namespace

TEST(GuardWatch, HoldsASetupUntilTheLoggerWatchesIt) {
    TGuardWatch watch;
    FakeDriver driver;
    driver.Attach(watch);
    std::atomic<bool> released{false};
    std::thread held([&] {
        watch.HandleMessage(Message(ID_MSG_GUARD_NEWPROCESS, 4242, 0, kExplorer, L"C:\\Downloads\\mysetup.exe"));
        released = true;
    });
    std::optional<TGuardWatch::PendingSetup> pending;
    ASSERT_TRUE(zqtest::Eventually([&] { return (pending = watch.TakePendingSetup()).has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(pending->ProcessId, 4242u);
    EXPECT_EQ(pending->ImagePath, L"C:\\Downloads\\mysetup.exe");
    EXPECT_TRUE(pending->StartLogger);
    // The logger connects, but has no raw log open yet: the setup still waits.
    std::atomic<int> changes{0};
    watch.OnLoggerChanged = [&](bool active) { changes += active ? 1 : 100; };
    driver.loggerConnected = 1;
    watch.HandleMessage(Message(ID_MSG_LOGGER_ONOFF, 77, 0, 77, L""));
    EXPECT_EQ(changes.load(), 1);
    ::Sleep(300);
    EXPECT_FALSE(released.load());
    driver.openRawLogs = 1;
    EXPECT_TRUE(zqtest::Eventually([&] { return released.load(); }, std::chrono::milliseconds(1000)));
    held.join();
    // While a logger runs the guard decides nothing: the driver sends it no processes then
    // anyway, and a late one goes on at once.
    watch.HandleMessage(Message(ID_MSG_GUARD_NEWPROCESS, 4343, 0, kExplorer, L"C:\\Downloads\\mysetup.exe"));
    EXPECT_FALSE(watch.TakePendingSetup().has_value());
    // The logger ends without telling: the sanity check notices.
    driver.loggerConnected = 0;
    EXPECT_TRUE(watch.SanityCheck());
    EXPECT_FALSE(watch.LoggerActive());
    EXPECT_FALSE(watch.SanityCheck());
}

TEST(GuardWatch, ASecondSetupGoesOnAtOnceAndNoSetupWaitsForever) {
    TGuardWatch watch;
    FakeDriver driver;
    driver.Attach(watch);
    watch.HoldMs = 1000;
    watch.StepMs = 50;
    // The hold asks the driver while it waits: the first ask shows the first setup is held.
    std::atomic<bool> holding{false};
    watch.QueryCounters = [&, ask = watch.QueryCounters](DRIVER_STATUS& s) {
        holding = true;
        return ask(s);
    };
    std::atomic<bool> released{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread held([&] {
        watch.HandleMessage(Message(ID_MSG_GUARD_NEWPROCESS, 4242, 0, kExplorer, L"C:\\a\\setup.exe"));
        released = true;
    });
    if (!zqtest::Eventually([&] { return holding.load(); }, std::chrono::seconds(30))) {
        held.join();
        FAIL() << "the first setup was never held";
    }
    const auto second = std::chrono::steady_clock::now();
    watch.HandleMessage(Message(ID_MSG_GUARD_NEWPROCESS, 4343, 0, kExplorer, L"C:\\b\\setup.exe"));
    // Answered well inside the first setup's one-second hold: the second setup was not held.
    EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::milliseconds(500));
    // Not a setup, or a process the driver marks with Flag 1: answered at once as well.
    watch.HandleMessage(Message(ID_MSG_GUARD_NEWPROCESS, 4444, 0, kExplorer, L"C:\\b\\notepad.exe"));
    watch.HandleMessage(Message(ID_MSG_GUARD_NEWPROCESS, 4545, 1, kExplorer, L"C:\\b\\setup.exe"));
    held.join();
    // A second's hold and the settling pause, then the setup goes on.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    const auto pending = watch.TakePendingSetup();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->ProcessId, 4242u);
    EXPECT_FALSE(watch.TakePendingSetup().has_value());
}

// The hold is a span of time, not a count of steps: when every status query is slow, as
// on a busy machine, the setup still goes on once the hold has passed.
TEST(GuardWatch, TheHoldEndsByTheClockWhateverTheStepsCost) {
    TGuardWatch watch;
    FakeDriver driver;
    driver.Attach(watch);
    watch.Recognition = Rules({});
    watch.QueryCounters = [](DRIVER_STATUS& s) {
        ::Sleep(400);
        s = DRIVER_STATUS{};
        return true;
    };
    watch.HoldMs = 1000;
    const auto start = std::chrono::steady_clock::now();
    watch.HandleMessage(Message(ID_MSG_GUARD_NEWPROCESS, 4242, 0, kExplorer, L"C:\\a\\setup.exe"));
    const auto held = std::chrono::steady_clock::now() - start;
    EXPECT_GE(held, std::chrono::milliseconds(1000));
    // The hold, one query begun before its end and the settling pause, with room for a
    // loaded machine; twenty steps of 450 ms would take nine seconds.
    EXPECT_LT(held, std::chrono::milliseconds(5000));
    EXPECT_TRUE(watch.TakePendingSetup().has_value());
}

TEST(GuardWatch, AnEndingGuardLetsAHeldSetupGo) {
    TGuardWatch watch;
    FakeDriver driver;
    driver.Attach(watch);
    std::atomic<bool> released{false};
    std::thread held([&] {
        watch.HandleMessage(Message(ID_MSG_GUARD_NEWPROCESS, 4242, 0, kExplorer, L"C:\\a\\setup.exe"));
        released = true;
    });
    ::Sleep(200);
    watch.StopWaiting();
    EXPECT_TRUE(zqtest::Eventually([&] { return released.load(); }, std::chrono::milliseconds(500)));
    held.join();
}
