// ZQ7Log.exe end to end, as a user walks the road of one logged installation: the install
// page hands a setup to the logger as "Durchsuchen" does, the logger starts the setup and
// records it through the driver (the simulator, reached through the stand-in fltlib.dll),
// a second logger started meanwhile hands its setup over and ends while the running one
// says it is busy, the user reports the end in the watch window, the logger writes the
// installation log and its undo file into the data folder, reports with its notice and
// ends; the programs page then lists the program as logged and its removal takes exactly
// what was recorded. Pictures of the windows as the screen shows them are kept. The
// logger's queues and the data folder belong to the whole prefix: this runs only in the
// prefix kept for it (ZQ_PROGRAM_TESTS).
#include "FormWaiter.h"
#include "Form_Hint.h"
#include "Form_ZQ7_Install.h"
#include "InstallationLog.h"
#include "LoggerMain.h"

#include "global.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"
#include "vurn_disk.h"

#include "support/e2e_support.h"
#include "support/guard_port_probe.h"
#include "support/ifs_simulator_support.h"
#include "support/programs_page_e2e.h"
#include "support/running_process.h"
#include "test_support.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace hooks = zq::ui::testhooks;
using zqtest::Eventually;
using zqtest::ForeignWindowStartingWith;
using zqtest::Narrow;
using zqtest::UpperSet;

constexpr wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The running process of that image (full path, case ignored), 0 when none runs.
DWORD RunningProcessOf(const std::wstring& image) {
    zq::unique_file snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    const std::wstring name = image.substr(image.find_last_of(L'\\') + 1);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (Text_Upper(entry.szExeFile) != Text_Upper(name)) continue;
        zq::unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        wchar_t path[MAX_PATH];
        DWORD size = MAX_PATH;
        if (process && ::QueryFullProcessImageNameW(process.get(), 0, path, &size) &&
            Text_Upper(std::wstring(path, size)) == Text_Upper(image))
            return entry.th32ProcessID;
    }
    return 0;
}

// A click at the centre of `control`, whose place is read from an in-process copy of the
// other process's form, delivered to the same place of the other process's window (to
// the child window there, if any) as the mouse delivers it. Windowless controls get it
// through the window that holds them.
void ClickLikeTheMouse(HWND foreign, zq::ui::Form& copy, zq::ui::Control& control) {
    copy.HandleNeeded();
    const hooks::ControlState state = hooks::ReadState(control);
    POINT origin{0, 0};
    ::ClientToScreen(copy.Handle(), &origin);
    POINT at{(state.screenBounds.left + state.screenBounds.right) / 2 - origin.x,
             (state.screenBounds.top + state.screenBounds.bottom) / 2 - origin.y};
    ::ClientToScreen(foreign, &at);
    HWND target = foreign;
    for (;;) {
        POINT local = at;
        ::ScreenToClient(target, &local);
        HWND child = ::ChildWindowFromPointEx(target, local, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (!child || child == target) break;
        target = child;
    }
    POINT local = at;
    ::ScreenToClient(target, &local);
    const LPARAM where = MAKELPARAM(local.x, local.y);
    ::PostMessageW(target, WM_MOUSEMOVE, 0, where);
    ::PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, where);
    ::PostMessageW(target, WM_LBUTTONUP, 0, where);
}

// A picture of another process's window as the screen shows it, once it has settled.
bool SaveForeignPicture(HWND window, const std::wstring& name) {
    ::Sleep(700);
    return hooks::CaptureFromScreen(window).SaveToPng(zqtest::PagePicturePath(name));
}

// The Uninstall entry that the setup makes, gone afterwards however the test ends.
struct UninstallEntry {
    std::wstring name = L"ZQTidy_" + zqtest::unique_suffix();
    std::wstring path = std::wstring(kUninstallRoot) + L"\\" + name;
    ~UninstallEntry() {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    }
};

class LoggerEndToEnd : public zqtest::ProgramsPageEndToEnd {
protected:
    void SetUp() override {
        // Before anything touches the data folder, which is the whole prefix's.
        if (!zqtest::program_tests_enabled()) GTEST_SKIP() << "runs in the logger's own prefix only";
        ProgramsPageEndToEnd::SetUp();
        // The logger writes into the prefix's data folder; the page reads the same one.
        ASSERT_TRUE(App_CreateDataFolders());
        // Logs of earlier runs that failed half-way: process ids come back in a new
        // prefix server, and with them the names below, whose logs would be merged.
        for (const auto& log : zqtest::FilesIn(g_Folders.LogsFolder))
            if (Text_Upper(log.substr(log.find_last_of(L'\\') + 1)).rfind(L"ZQTIDY_", 0) == 0) ::DeleteFileW(log.c_str());
        // Recordings of earlier runs in this prefix would only confuse the count below.
        WIN32_FIND_DATAW fd;
        zq::unique_find find(::FindFirstFileW((g_Folders.RawLogsFolder + L"\\*").c_str(), &fd));
        if (find) {
            do {
                const std::wstring name = fd.cFileName;
                if (name != L"." && name != L"..")
                    zqtest::TempDir::remove_tree(g_Folders.RawLogsFolder + L"\\" + name);
            } while (::FindNextFileW(find.get(), &fd));
        }
    }

    // The recordings' folders in "logs_raw".
    static std::vector<std::wstring> RawFolders() {
        std::vector<std::wstring> folders;
        WIN32_FIND_DATAW fd;
        zq::unique_find find(::FindFirstFileW((g_Folders.RawLogsFolder + L"\\*").c_str(), &fd));
        if (!find) return folders;
        do {
            const std::wstring name = fd.cFileName;
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
                folders.push_back(g_Folders.RawLogsFolder + L"\\" + name);
        } while (::FindNextFileW(find.get(), &fd));
        return folders;
    }
};

TEST_F(LoggerEndToEnd, InstallPageLoggerWatchWindowLogNoticeAndRemovalByLog) {
    const std::wstring out = zqtest::OutDir(), tests = zqtest::test_dir();
    ASSERT_TRUE(File_Exists(out + L"\\ZQ7Log.exe")) << "the build has no logger program";

    // The program folder: the logger as it ships with its skins and translations, and the
    // stand-in driver library.
    zqtest::TempDir program, downloads, installed;
    const std::wstring logger = program / L"ZQ7Log.exe";
    ASSERT_TRUE(::CopyFileW((out + L"\\ZQ7Log.exe").c_str(), logger.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW((tests + L"\\fltlib.dll").c_str(), (program / L"fltlib.dll").c_str(), FALSE));
    ASSERT_TRUE(zqtest::CopyTree(out + L"\\skins", program / L"skins"));
    ASSERT_TRUE(zqtest::CopyTree(out + L"\\translation", program / L"translation"));

    // The setup: files into its program folder, one new and one changed value in its own
    // key, and its Uninstall entry, whose uninstaller removes the entry only.
    const std::wstring sid = zqtest::ProcessUserSid();
    ASSERT_FALSE(sid.empty());
    const std::wstring hive = L"\\REGISTRY\\USER\\" + sid + L"\\";
    const std::wstring appKey = key.sub(L"Software\\Tidy");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, appKey, L"Changed", L"before the setup"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, appKey, L"Untouched", L"the user's"));
    UninstallEntry entry;
    const std::wstring displayName = L"Tidy Test App " + entry.name.substr(7);
    const std::vector<std::wstring> files = {installed / L"tidy.exe", installed / L"tidy.dll", installed / L"readme.txt"};
    const std::wstring userFile = installed / L"user settings.ini";
    ASSERT_TRUE(zqtest::write_file(userFile, "[mine]\r\n"));
    const std::wstring uninstaller =
        L"\"" + tests + L"\\zq_fake_uninstaller.exe\" delkey \"" + entry.path + L"\"";
    std::wstring steps = L"# a setup as the logger sees it\r\n";
    for (size_t i = 0; i < files.size(); ++i) steps += L"write|" + files[i] + L"|" + std::wstring(100 * (i + 1), L'x') + L"\r\n";
    steps += L"setvalue|" + hive + appKey + L"|Added|by the setup\r\n";
    steps += L"setvalue|" + hive + appKey + L"|Changed|by the setup\r\n";
    steps += L"createkey|" + hive + entry.path + L"\r\n";
    steps += L"setvalue|" + hive + entry.path + L"|DisplayName|" + displayName + L"\r\n";
    steps += L"setvalue|" + hive + entry.path + L"|UninstallString|" + uninstaller + L"\r\n";
    const std::wstring setup = downloads / L"tidy_setup.exe";
    ASSERT_TRUE(::CopyFileW((tests + L"\\ifs_fixture_setup.exe").c_str(), setup.c_str(), FALSE));
    ASSERT_TRUE(zqtest::write_file(downloads / L"tidy_setup.steps", Narrow(steps)));

    // The driver, writing its raw logs where the logger looks for them.
    zqtest::IfsSimulator sim(g_Folders.RawLogsFolder, 30000);
    ASSERT_TRUE(sim.Running());
    const auto started = std::chrono::steady_clock::now();

    // 1. The install page hands the chosen setup to the logger.
    {
        TForm_ZQ7Install install(host);
        install.LoggerProgram = logger;
        install.PickSetupFiles = [&](HWND, const std::wstring&) { return std::vector<std::wstring>{setup}; };
        install.PlaceOffScreen();
        install.Show();
        hooks::Click(*install.VurnButton_Options);
        EXPECT_TRUE(host.Calls.empty()) << Narrow(host.Calls.empty() ? L"" : host.Calls.front());
    }
    DWORD loggerPid = 0;
    ASSERT_TRUE(Eventually([&] { return (loggerPid = RunningProcessOf(logger)) != 0; }, 20s)) << "the logger did not start";
    zqtest::Running running(loggerPid);
    ASSERT_TRUE(running);

    // 2. It starts the setup, records it, and shows its watch window.
    ASSERT_TRUE(Eventually([&] { return Reg_ValueExists(HKEY_CURRENT_USER, entry.path, L"UninstallString"); }, 30s))
        << "the setup did not run its steps";
    for (const auto& file : files) EXPECT_TRUE(File_Exists(file)) << Narrow(file);
    const std::vector<std::wstring> raw = RawFolders();
    ASSERT_EQ(raw.size(), 1u) << "one recording, of the setup";
    EXPECT_TRUE(File_Exists(raw.front() + L"\\log.txt"));
    // The saves wait in the journal until the setup's process ends.
    EXPECT_TRUE(File_Exists(raw.front() + L"\\undo.reg") || File_Exists(raw.front() + L"\\undo.reg.journal"));
    HWND watch = nullptr;
    ASSERT_TRUE(Eventually([&] { return (watch = ForeignWindowStartingWith(WAIT_WINDOW_CAPTION)) != nullptr; }, 10s))
        << "no watch window";
    EXPECT_TRUE(SaveForeignPicture(watch, L"TForm_ZQ5_Wait_e2e"));

    // 3. A second logger with another setup ends at once; the running one says it is busy
    // and records on.
    {
        zqtest::Running second(L"\"" + logger + L"\" \"" + (downloads / L"other_setup.exe") + L"\"");
        ASSERT_TRUE(second);
        EXPECT_TRUE(second.Ended(10000)) << "the second logger hands over and ends";
    }
    HWND busy = nullptr;
    EXPECT_TRUE(Eventually([&] { return (busy = ForeignWindowStartingWith(LOGGER_TITLE)) != nullptr; }, 10s))
        << "no busy notice";
    if (busy) {
        EXPECT_TRUE(SaveForeignPicture(busy, L"TForm_ZQ5Hint_e2e_busy"));
        TForm_ZQ5Hint copy(program / L"skins\\default");
        ASSERT_NE(copy.TolvekMouseImage3State_Close, nullptr);
        ClickLikeTheMouse(busy, copy, *copy.TolvekMouseImage3State_Close);
        EXPECT_TRUE(Eventually([&] { return !::IsWindowVisible(busy); }, 5s)) << "the busy notice closes";
    }
    EXPECT_FALSE(running.Ended(500)) << "closing the busy notice does not end the recording";
    EXPECT_TRUE(::IsWindowVisible(watch));

    // 4. "Installation beendet".
    {
        TForm_ZQ5_Wait copy(program / L"skins\\default");
        ASSERT_NE(copy.VurnButton_Stop, nullptr);
        ClickLikeTheMouse(watch, copy, *copy.VurnButton_Stop);
    }
    EXPECT_TRUE(Eventually([&] { return !::IsWindowVisible(watch); }, 5s)) << "the watch window goes";

    // 5. The installation log and its undo file, named by the Uninstall key.
    const std::wstring logPath = g_Folders.LogsFolder + L"\\" + Text_Upper(entry.name) + L".txt";
    const std::wstring undoPath = InstallLog_UndoFileOf(logPath);
    ASSERT_TRUE(Eventually([&] { return File_Exists(logPath) && File_Exists(undoPath); }, 30s)) << Narrow(logPath);
    HWND notice = nullptr;
    EXPECT_TRUE(Eventually([&] { return (notice = ForeignWindowStartingWith(LOGGER_TITLE)) != nullptr; }, 10s))
        << "no finishing notice";
    if (notice) {
        EXPECT_TRUE(SaveForeignPicture(notice, L"TForm_ZQ5Hint_e2e"));
    }
    // It closes by itself after ten seconds, and the logger ends with it, taking the
    // recording's raw tree along.
    EXPECT_TRUE(running.Ended(25000)) << "the logger ends with its notice";
    EXPECT_FALSE(Folder_Exists(raw.front())) << "the raw tree is gone";
    const auto took = std::chrono::steady_clock::now() - started;

    const InstallLogInfo info = InstallLog_ReadInfo(logPath);
    EXPECT_EQ(info.ProtocolVersion, 103);
    EXPECT_EQ(info.FileCount, static_cast<int64_t>(files.size()));
    EXPECT_EQ(info.TotalBytes, 600);
    EXPECT_EQ(info.RegistryValues, 4);
    EXPECT_EQ(InstallLog_ReadSectionWhole(logPath, L"DisplayNames"), std::vector<std::wstring>{displayName});
    const std::wstring userKey = L"USER\\" + sid + L"\\";
    EXPECT_EQ(InstallLog_ReadSectionWhole(logPath, L"UninstallFullKeys"),
              std::vector<std::wstring>{Text_Upper(userKey + entry.path)});
    EXPECT_EQ(UpperSet(InstallLog_ReadSectionWhole(logPath, L"Files_Added")), UpperSet(files));
    EXPECT_TRUE(InstallLog_ReadSectionWhole(logPath, L"ReplaceFilesOnReboot").empty());
    EXPECT_EQ(UpperSet(InstallLog_ReadSectionWhole(logPath, L"Registry")),
              UpperSet({userKey + appKey + LOG_VALUE_SEPARATOR + L"Added", userKey + appKey + LOG_VALUE_SEPARATOR + L"Changed",
                        userKey + entry.path + LOG_VALUE_SEPARATOR + L"DisplayName",
                        userKey + entry.path + LOG_VALUE_SEPARATOR + L"UninstallString"}));
    const std::wstring undo = zqtest::ReadText(undoPath);
    EXPECT_NE(undo.find(L"[-HKEY_USERS\\" + sid + L"\\" + entry.path + L"]"), std::wstring::npos) << Narrow(undo);
    EXPECT_NE(undo.find(L"\"Changed\"=\"before the setup\""), std::wstring::npos) << Narrow(undo);
    EXPECT_NE(undo.find(L"\"Added\"=-"), std::wstring::npos) << Narrow(undo);

    // 6. The programs page lists the program as logged, and its removal takes exactly what
    // was recorded: the files, the new value; the changed value is as before the setup.
    openPage({});
    UninstallNode* node = listed(displayName);
    ASSERT_NE(node, nullptr) << "the page does not list " << Narrow(displayName);
    EXPECT_EQ(Text_Upper(node->Data.Protokollfile), Text_Upper(logPath));
    EXPECT_TRUE(shownAsLogged(node));
    const auto prepare = [&](TForm_DoUninstall& run) {
        // The program's uninstaller removes its entry and ends; should the wait not end
        // by rule, the user says it is over.
        run.OnWaitingForUninstaller = [&entry](TForm_DoUninstall& d) {
            const uint64_t giveUp = ::GetTickCount64() + 30000;
            zqtest::Ticker::Start([&d, &entry, giveUp] {
                if (Reg_KeyExists(HKEY_CURRENT_USER, entry.path) && ::GetTickCount64() < giveUp) return false;
                ::Sleep(300);
                if (d.CurrentStep() == 2 && d.VurnButton_StopWaitingForOrgUninstall->Visible())
                    hooks::Click(*d.VurnButton_StopWaitingForOrgUninstall);
                return true;
            });
        };
    };
    const zqtest::RunSeen seen = uninstallThroughPage(*node, prepare, L"");
    zqtest::Ticker::Stop();
    node = nullptr;
    for (const auto& file : files) EXPECT_FALSE(File_Exists(file)) << Narrow(file);
    EXPECT_TRUE(File_Exists(userFile));
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, appKey, L"Added"));
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, appKey, L"Changed"), L"before the setup");
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, appKey, L"Untouched"), L"the user's");
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, entry.path));
    EXPECT_FALSE(File_Exists(logPath));
    EXPECT_FALSE(File_Exists(undoPath));
    EXPECT_EQ(seen.steps, (std::vector<int>{2, 4})) << "no leftovers outside the program folders";
    EXPECT_EQ(seen.successes, 1u);
    EXPECT_EQ(seen.failures, 0u);
    EXPECT_EQ(seen.counters.Files, files.size() + 2) << "the logged files and the two logs";
    EXPECT_EQ(listed(displayName), nullptr);
    std::printf("logger road from the install page to the log: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

// The guard holds a setup started from Explorer, starts the logger as it ships with "-PID",
// and lets the setup go once the logger watches it; what the setup does from then on
// becomes its installation log.
TEST_F(LoggerEndToEnd, GuardStartsTheLoggerAndTheSetupIsRecordedFromItsFirstStep) {
    const std::wstring out = zqtest::OutDir(), tests = zqtest::test_dir();
    zqtest::TempDir program, work;
    for (const wchar_t* file : {L"ZQ7Guard.exe", L"ZQ7Log.exe"})
        ASSERT_TRUE(::CopyFileW((out + L"\\" + file).c_str(), (program / file).c_str(), FALSE)) << Narrow(file);
    ASSERT_TRUE(::CopyFileW((tests + L"\\fltlib.dll").c_str(), (program / L"fltlib.dll").c_str(), FALSE));
    ASSERT_TRUE(zqtest::CopyTree(out + L"\\skins", program / L"skins"));
    ASSERT_TRUE(zqtest::CopyTree(out + L"\\translation", program / L"translation"));
    // Explorer and a setup started from it, both stand-ins that wait; the driver reports
    // the setup's creation as Explorer's child.
    ASSERT_TRUE(::CopyFileW((tests + L"\\zq_child.exe").c_str(), (work / L"explorer.exe").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW((tests + L"\\zq_child.exe").c_str(), (work / L"tidy_setup.exe").c_str(), FALSE));
    zqtest::Running explorer(L"\"" + (work / L"explorer.exe") + L"\" sleep 300000");
    zqtest::Running setup(L"\"" + (work / L"tidy_setup.exe") + L"\" sleep 300000");
    ASSERT_TRUE(explorer && setup);
    const std::wstring pid = std::to_wstring(setup.pid());

    zqtest::IfsSimulator sim(g_Folders.RawLogsFolder, 30000);
    ASSERT_TRUE(sim.Running());
    zqtest::Running guard(L"\"" + (program / L"ZQ7Guard.exe") + L"\"");
    ASSERT_TRUE(guard);
    ASSERT_TRUE(zqtest::WaitForGuardConnection(sim, 20s)) << "the guard did not connect";

    // 1. Held until the logger watches it.
    const auto heldSince = std::chrono::steady_clock::now();
    auto held = std::async(std::launch::async, [&] {
        return sim.Control(L"process|" + pid + L"|" + std::to_wstring(explorer.pid()) + L"|" +
                           zqtest::DeviceForm(work / L"tidy_setup.exe"));
    });
    ASSERT_EQ(held.wait_for(20s), std::future_status::ready) << "the setup was never let go";
    EXPECT_EQ(held.get(), L"ok");
    const auto heldFor = std::chrono::steady_clock::now() - heldSince;
    DWORD loggerPid = 0;
    ASSERT_TRUE(Eventually([&] { return (loggerPid = RunningProcessOf(program / L"ZQ7Log.exe")) != 0; }, 5s))
        << "the guard started no logger";
    zqtest::Running logger(loggerPid);
    const std::wstring rawLog = g_Folders.RawLogsFolder + L"\\" + pid + L"\\log.txt";
    EXPECT_TRUE(File_Exists(rawLog)) << "let go only once its raw log is open";
    EXPECT_LT(heldFor, 10500ms) << "the guard waits ten seconds at most";

    // 2. The setup's first steps are recorded.
    UninstallEntry entry;
    const std::wstring hive = L"\\REGISTRY\\USER\\" + zqtest::ProcessUserSid() + L"\\";
    const std::wstring file = work / L"Tidy\\tidy.exe";
    ASSERT_TRUE(::CreateDirectoryW((work / L"Tidy").c_str(), nullptr));
    EXPECT_EQ(sim.Control(L"write|" + pid + L"|" + file + L"|tidy"), L"ok");
    EXPECT_EQ(sim.Control(L"setvalue|" + pid + L"|" + hive + entry.path + L"|DisplayName|Tidy by the guard"), L"ok");

    // 3. The user reports the end; the log follows and the logger ends with its notice.
    HWND watch = nullptr;
    ASSERT_TRUE(Eventually([&] { return (watch = ForeignWindowStartingWith(WAIT_WINDOW_CAPTION)) != nullptr; }, 10s))
        << "no watch window";
    {
        TForm_ZQ5_Wait copy(program / L"skins\\default");
        ClickLikeTheMouse(watch, copy, *copy.VurnButton_Stop);
    }
    const std::wstring logPath = g_Folders.LogsFolder + L"\\" + Text_Upper(entry.name) + L".txt";
    ASSERT_TRUE(Eventually([&] { return File_Exists(logPath); }, 30s)) << Narrow(logPath);
    // The name is claimed by an empty file before the log is written in its place: the log
    // is read once the logger is through with it.
    EXPECT_TRUE(logger.Ended(25000)) << "the logger ends with its notice";
    EXPECT_EQ(UpperSet(InstallLog_ReadSectionWhole(logPath, L"Files_Added")), UpperSet({file}));
    EXPECT_EQ(InstallLog_ReadSectionWhole(logPath, L"DisplayNames"), std::vector<std::wstring>{L"Tidy by the guard"});
    EXPECT_FALSE(guard.Ended(0)) << "the guard watches on";
    ::DeleteFileW(logPath.c_str());
    ::DeleteFileW(InstallLog_UndoFileOf(logPath).c_str());
}

} // namespace
