// ZQ7Guard.exe end to end against the driver simulator (reached through the stand-in
// fltlib.dll): it holds a new process, recognises setups by name and by version texts,
// starts a stand-in logger with "-PID", lets the setup go once the logger watches it, and
// ends by itself after the main program's close request.
// The guard's queue and the data folder belong to the whole prefix: these runs happen only
// in the prefix kept for them (ZQ_PROGRAM_TESTS). Also the picture of the guard's menu.
#include "Guard_Form.h"
#include "guard_ipc.h"
#include "guard_recognition.h"
#include "ifs_protocol.h"
#include "ProjectMessages.h"
#include "ifs_sim_wire.h"
#include "ui_testhooks.h"
#include "vurn_apptools2.h"
#include "win_handles.h"

#include "controls/controls_test_support.h"
#include "support/e2e_support.h"
#include "support/guard_port_probe.h"
#include "support/ifs_simulator_support.h"
#include "support/running_process.h"
#include "test_support.h"

#include <windows.h>
#include <fltuser.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zqtest::Eventually;
using zqtest::Running;


bool Copy(const std::wstring& from, const std::wstring& to) { return ::CopyFileW(from.c_str(), to.c_str(), FALSE) != 0; }

// A logger as far as the guard can tell: connected to the logger port, answering every
// message, adding the setup with its raw log.
class StandInLogger {
public:
    StandInLogger() {
        HANDLE port = INVALID_HANDLE_VALUE;
        result_ = ::FilterConnectCommunicationPort(IFS_LOGGER_PORT_NAME, 0, nullptr, 0, nullptr, &port);
        if (SUCCEEDED(result_)) port_.reset(port);
    }
    HRESULT result() const { return result_; }
    HRESULT AddProcess(DWORD pid, const std::wstring& rawLog) {
        std::vector<BYTE> m(IFS_ADD_PROCESS_LOGGER_BYTES, 0);
        const uint32_t ids[4] = {ID_DRIVER_ADD_PROCESS, 0, 0, 0};
        std::memcpy(m.data(), ids, 8);
        const uint32_t body[3] = {pid, 0, pid};
        std::memcpy(m.data() + 8, body, 12);
        const std::wstring path = std::wstring(IFS_OBJECT_PATH_PREFIX) + rawLog;
        std::memcpy(m.data() + 20, path.data(), path.size() * 2);
        DWORD returned = 0;
        return ::FilterSendMessage(port_.get(), m.data(), static_cast<DWORD>(m.size()), nullptr, 0, &returned);
    }
    HRESULT StopWatch() {
        BYTE m[12] = {};
        const uint32_t id = ID_DRIVER_STOP_WATCH;
        std::memcpy(m, &id, 4);
        DWORD returned = 0;
        return ::FilterSendMessage(port_.get(), m, sizeof(m), nullptr, 0, &returned);
    }

private:
    HRESULT result_ = E_FAIL;
    zq::unique_file port_;
};

// The arguments that each start of the stand-in logger recorded, in the order of the files.
std::vector<std::vector<std::wstring>> Recorded(const std::wstring& folder) {
    std::vector<std::vector<std::wstring>> starts;
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileW((folder + L"\\*.txt").c_str(), &fd));
    if (!find) return starts;
    do {
        // A record just renamed into place may still be open for deletion by the rename: it
        // is not counted until it can be read.
        zq::unique_file file(::CreateFileW((folder + L"\\" + fd.cFileName).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
        if (!file) continue;
        std::wstring text(::GetFileSize(file.get(), nullptr) / 2, L'\0');
        DWORD read = 0;
        ::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size() * 2), &read, nullptr);
        std::vector<std::wstring> args;
        for (size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
            args.push_back(text.substr(start, end - start));
        starts.push_back(args);
    } while (::FindNextFileW(find.get(), &fd));
    return starts;
}

int64_t RunPeer(const std::wstring& exe, const std::wstring& args) {
    return Proc_RunAndWait(L"\"" + exe + L"\" " + args, zqtest::test_dir(), SW_HIDE, 30000);
}

// The program folder: the guard as it ships, the stand-in driver library, a stand-in
// logger that records its arguments, and a main program that can ask the guard.
bool MakeProgramFolder(const zqtest::TempDir& program) {
    const std::wstring tests = zqtest::test_dir();
    if (!Copy(zqtest::OutDir() + L"\\ZQ7Guard.exe", program / L"ZQ7Guard.exe") ||
        !Copy(tests + L"\\fltlib.dll", program / L"fltlib.dll") ||
        !Copy(tests + L"\\zq_child.exe", program / L"ZQ7Log.exe") ||
        !Copy(tests + L"\\zq_ipc_peer.exe", program / L"ZQ7.exe"))
        return false;
    ::CreateDirectoryW((program / L"skins").c_str(), nullptr);
    Copy(zqtest::OutDir() + L"\\skins\\stripe.png", program / L"skins\\stripe.png");
    return true;
}

// The main program's queue, to hear the guard's start and end reports, for as long as the
// object lives.
class MainQueue {
public:
    MainQueue() {
        created_ = Ipc_CreateQueue(IPC_MAIN_CHANNEL, [this](const std::wstring&, const BYTE* m, DWORD length, BYTE*, DWORD) {
            if (Ipc_IsMessage(m, length, ID_GUARD_REPORT_ONOFF_TOMAINEXE, 4)) ++reports_;
        });
    }
    ~MainQueue() {
        if (created_) Ipc_DestroyQueue(IPC_MAIN_CHANNEL);
    }
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;
    bool Created() const { return created_; }
    int Reports() const { return reports_.load(); }

private:
    bool created_ = false;
    std::atomic<int> reports_{0};
};

} // namespace

TEST(GuardProgram, HoldsSetupsStartsTheLoggerAndAnswersItsQueue) {
    if (!zqtest::program_tests_enabled()) GTEST_SKIP() << "runs in the guard's own prefix only";
    const std::wstring tests = zqtest::test_dir();
    zqtest::TempDir program, records, work;
    ASSERT_TRUE(MakeProgramFolder(program));
    // Setups are accepted from Explorer only: a stand-in of that name is the parent.
    ASSERT_TRUE(Copy(tests + L"\\zq_child.exe", work / L"explorer.exe"));
    Running explorer(L"\"" + (work / L"explorer.exe") + L"\" sleep 300000");
    ASSERT_TRUE(explorer);
    const std::wstring parent = std::to_wstring(explorer.pid());
    // Only the programs started from here on record their arguments.
    ::SetEnvironmentVariableW(L"ZQ_CHILD_RECORD", records.path().c_str());
    const std::wstring rawRoot = work / L"logs_raw";
    ::CreateDirectoryW(rawRoot.c_str(), nullptr);
    zqtest::IfsSimulator sim(rawRoot, 30000);
    ASSERT_TRUE(sim.Running());

    MainQueue mainQueue;
    ASSERT_TRUE(mainQueue.Created());

    // At logon the guard waits for the driver.
    Running guard(L"\"" + (program / L"ZQ7Guard.exe") + L"\" -TRAY");
    ASSERT_TRUE(guard);
    const std::wstring queue = Ipc_GuardChannelName();
    ASSERT_TRUE(Eventually([&] { return RunPeer(program / L"ZQ7.exe", L"ask " + queue) == 1; }, 20s));
    // Connected once the driver knows it.
    ASSERT_TRUE(zqtest::WaitForGuardConnection(sim, 20s));
    EXPECT_TRUE(Eventually([&] { return mainQueue.Reports() == 1; }, 5s)) << "the guard reports its start";
    // The guard's queue turns away programs that are not the system's own.
    EXPECT_EQ(RunPeer(tests + L"\\zq_ipc_peer.exe", L"ask " + queue), 255);

    // 1. A setup by its name, started from Explorer: held until the logger watches it.
    const std::wstring setup = zqtest::DeviceForm(work / L"Downloads\\mysetup.exe");
    const auto heldSince = Clock::now();
    std::atomic<long long> heldMs{-1};
    auto held = std::async(std::launch::async, [&] {
        std::wstring answer = sim.Control(L"process|5001|" + parent + L"|" + setup);
        heldMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - heldSince).count();
        return answer;
    });
    ASSERT_TRUE(Eventually([&] { return Recorded(records.path()).size() == 1; }, 10s))
        << "held for " << heldMs.load() << " ms; parent " << std::string(parent.begin(), parent.end()) << " is "
        << testing::PrintToString(Guard_ProcessImageName(explorer.pid()));
    EXPECT_EQ(Recorded(records.path())[0], (std::vector<std::wstring>{L"-PID", L"5001", setup}));
    // The hold lasts 10 seconds by the clock. Where starting the logger's stand-in took most
    // of them (a machine loaded beyond what the hold allows for), the rest of the test
    // cannot see the setup held.
    const auto startedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - heldSince);
    if (startedAfter > 6s && held.wait_for(0ms) == std::future_status::ready)
        GTEST_SKIP() << "the logger took " << startedAfter.count() << " ms to start; the hold ended after "
                     << heldMs.load() << " ms";
    EXPECT_EQ(held.wait_for(300ms), std::future_status::timeout) << "the setup waits for its logger";
    {
        StandInLogger logger;
        ASSERT_EQ(logger.result(), S_OK);
        ::Sleep(300);
        if (Clock::now() - heldSince > 9s && held.wait_for(0ms) == std::future_status::ready)
            GTEST_SKIP() << "the logger's stand-in came too late to see the hold; it ended after " << heldMs.load()
                         << " ms";
        EXPECT_EQ(held.wait_for(0ms), std::future_status::timeout) << "a logger without a raw log does not watch yet";
        ::CreateDirectoryW((rawRoot + L"\\5001").c_str(), nullptr);
        ASSERT_EQ(logger.AddProcess(5001, rawRoot + L"\\5001\\log.txt"), S_OK);
        EXPECT_EQ(held.wait_for(2s), std::future_status::ready) << "released once the logger watches";
        EXPECT_EQ(held.get(), L"ok");
        logger.StopWatch();
    }
    ::Sleep(500);  // the guard hears that the logger went

    // 2. Neither an uninstaller's name nor a setup from a command prompt is a setup: both
    // go on at once and no logger starts.
    for (const std::wstring& event :
         {L"process|5002|" + parent + L"|" + zqtest::DeviceForm(work / L"Downloads\\Setup_Uninstall.exe"),
          L"process|5003|" + std::to_wstring(::GetCurrentProcessId()) + L"|" + setup}) {
        const auto start = Clock::now();
        EXPECT_EQ(sim.Control(event), L"ok");
        EXPECT_LT(Clock::now() - start, 2s);
    }

    // 3. A setup by its version texts only; no logger comes, so it goes on unwatched after
    // about ten seconds.
    const std::wstring tool = work / L"acmetool.exe";
    ASSERT_TRUE(Copy(tests + L"\\version_fixtures\\vi_setup.dll", tool));
    const auto start = Clock::now();
    EXPECT_EQ(sim.Control(L"process|5004|" + parent + L"|" + zqtest::DeviceForm(tool)), L"ok");
    const auto heldFor = Clock::now() - start;
    EXPECT_GE(heldFor, 9s);
    EXPECT_LT(heldFor, 11s) << "ten seconds by the clock, however busy the machine";
    const auto starts = Recorded(records.path());
    ASSERT_EQ(starts.size(), 2u) << "one start for the setup by name, one for the setup by version texts";
    std::vector<std::wstring> second = starts[0][1] == L"5004" ? starts[0] : starts[1];
    EXPECT_EQ(second, (std::vector<std::wstring>{L"-PID", L"5004", zqtest::DeviceForm(tool)}));

    // 4. The main program's close request ends the guard at once.
    EXPECT_EQ(RunPeer(program / L"ZQ7.exe", L"send " + queue + L" 995"), 0);
    EXPECT_TRUE(guard.Ended(3000));
    EXPECT_EQ(mainQueue.Reports(), 2) << "and its end";
    EXPECT_EQ(RunPeer(program / L"ZQ7.exe", L"ask " + queue), 255) << "the queue is gone with the guard";
}

// After the main program's close request the guard ends by itself, whether it
// listens to the driver or waits without one.
TEST(GuardProgram, EndsByItselfAfterTheCloseRequest) {
    if (!zqtest::program_tests_enabled()) GTEST_SKIP() << "runs in the guard's own prefix only";
    struct Case {
        const char* what;
        bool driver;
    };
    const Case cases[] = {{"listening to the driver", true}, {"without a driver", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zqtest::TempDir program, work;
        ASSERT_TRUE(MakeProgramFolder(program));
        const std::wstring rawRoot = work / L"logs_raw";
        ::CreateDirectoryW(rawRoot.c_str(), nullptr);
        std::optional<zqtest::IfsSimulator> sim;
        if (c.driver) {
            sim.emplace(rawRoot, 30000);
            ASSERT_TRUE(sim->Running());
        } else {
            // Pipe names of their own that nothing serves.
            ::SetEnvironmentVariableW(L"ZQ_IFS_SIM_PREFIX", (L"zq_ifs_none_" + zqtest::unique_suffix()).c_str());
        }
        MainQueue mainQueue;
        ASSERT_TRUE(mainQueue.Created());
        Running guard(L"\"" + (program / L"ZQ7Guard.exe") + L"\"");
        ASSERT_TRUE(guard);
        const std::wstring queue = Ipc_GuardChannelName();
        ASSERT_TRUE(Eventually([&] { return RunPeer(program / L"ZQ7.exe", L"ask " + queue) == 1; }, 20s));
        if (sim) {
            ASSERT_TRUE(zqtest::WaitForGuardConnection(*sim, 20s));
        }
        ASSERT_TRUE(Eventually([&] { return mainQueue.Reports() == 1; }, 5s));

        // The request has reached the guard when the sender ends; from then on it counts.
        ASSERT_EQ(RunPeer(program / L"ZQ7.exe", L"send " + queue + L" 995"), 0);
        // How soon a process ends on a busy machine is Wine's and the scheduler's affair: the
        // guard has to end by itself, with its exit code and its report.
        ASSERT_TRUE(guard.Ended(10000));
        EXPECT_EQ(guard.ExitCode(), 0);
        EXPECT_EQ(mainQueue.Reports(), 2) << "and reported its end";
        if (sim) {
            EXPECT_FALSE(zqtest::GuardHoldsPort(*sim)) << "the port is free again";
        }
    }
}

namespace {

struct MenuCapture {
    std::wstring path;
    bool saved = false;
    int width = 0, height = 0;
};
MenuCapture* g_capture = nullptr;

// Runs inside the menu's own message loop: takes the open menu from the screen, closes it.
void CALLBACK TakeMenuPicture(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND menu = ::FindWindowW(L"#32768", nullptr);
    if (!menu || !::IsWindowVisible(menu)) return;
    ::KillTimer(nullptr, timer);
    RECT r{};
    ::GetWindowRect(menu, &r);
    HDC screen = ::GetDC(nullptr);
    const zq::ui::Bitmap32 picture = zq::ui::Bitmap32::FromDC(screen, r.left, r.top, r.right - r.left, r.bottom - r.top);
    ::ReleaseDC(nullptr, screen);
    g_capture->width = picture.Width();
    g_capture->height = picture.Height();
    g_capture->saved = picture.SaveToPng(g_capture->path);
    ::EndMenu();
}


} // namespace

TEST(GuardMenu, ShowsOpenAndQuitWithTheSkinsIcons) {
    TGuardIpc ipc;
    TForm_Ravolin form(ipc, false, zqtest::OutDir());
    // Only the first and the last entry show; the other two are kept for the options.
    ASSERT_NE(form.Tray_OpenMainExe, nullptr);
    EXPECT_TRUE(form.Tray_OpenMainExe->Visible);
    EXPECT_FALSE(form.Tray_EnableGuard->Visible);
    EXPECT_FALSE(form.Tray_DebugShowLogsFolder->Visible);
    EXPECT_TRUE(form.Tray_Quit->Visible);
    EXPECT_EQ(form.Tray_Quit->Caption, MESSAGE_QUIT);
    EXPECT_EQ(form.Tray_OpenMainExe->Caption, MESSAGE_ZQ5_GUARD_TRAY_OPENMAINEXE_ZQ7);
    EXPECT_EQ(form.Image_Icon_Normal.Width(), 16);
    EXPECT_EQ(form.ImageList_TrayIconWORK.Count(), 4);
    struct MenuDeleter {
        void operator()(HMENU m) const { ::DestroyMenu(m); }
    };
    std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter> built(form.AdvPopupMenu_Tray->BuildMenu());
    EXPECT_EQ(::GetMenuItemCount(built.get()), 3) << "open, separator, quit";

    MenuCapture capture{zqtest::PagePicturePath(L"TForm_Ravolin_menu")};
    g_capture = &capture;
    ::SetTimer(nullptr, 0, 300, TakeMenuPicture);
    zq::ui::TMenuItem* chosen = form.AdvPopupMenu_Tray->Popup(form.Handle(), 400, 300);
    g_capture = nullptr;
    EXPECT_EQ(chosen, nullptr);
    EXPECT_TRUE(capture.saved);
    EXPECT_GT(capture.width, 100);
    EXPECT_GT(capture.height, 40);
}
