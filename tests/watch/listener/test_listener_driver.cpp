// The logger's listener against the driver simulator, through the stand-in fltlib.dll: the
// driver's threads wait on every answer, so each injected event returns only once the
// listener has decided; raw logs and undo files are read back byte for byte.
#include "listener_test_support.h"

#include "vurn_REG.h"

#include "support/ifs_simulator_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace listener_test;

namespace {

// Polls the predicate up to 200 times with 25 ms sleeps between, about five seconds in all. It
// then looks once more, so a condition met during the last sleep still counts as met.
bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        ::Sleep(25);
    }
    return done();
}

// Wires one listener to the simulator. The listener's watch lists, recording state and port are
// members here, so each test can look at them directly after the simulator's control calls return.
class ListenerWithDriver : public ::testing::Test {
protected:
    // SetUp needs this order: the raw logs folder, then a running simulator, then the listener
    // connected. The test bodies assume events are answered from their first control call on.
    void SetUp() override {
        ASSERT_TRUE(::CreateDirectoryW(raw_.c_str(), nullptr));
        ASSERT_TRUE(sim_.Running());
        TDriverListener::Services s;
        s.MainList = &main_;
        s.MsiExecList = &msi_;
        s.State = &state_;
        s.Commands = &port_;
        s.RawLogsFolder = raw_;
        // Every process id maps to an empty image name here, so names seen in the logs come only
        // from the simulated events.
        s.ProcessImageName = [](uint32_t) { return std::wstring(); };
        // The listener is optional so that it is built only once Services is filled in; the
        // services are moved into it.
        listener_.emplace(std::move(s));
        ASSERT_TRUE(DriverConnectAndListen(port_, *listener_));
    }
    // Stop must tolerate a second call, since the first test already stops the listener itself
    // before TearDown runs.
    void TearDown() override {
        if (listener_) listener_->Stop();
        port_.Close();
    }

    // The declaration order is load-bearing. raw_ is built from dir_, and the simulator and both
    // watch lists are built from raw_, so moving these members would read raw_ before it exists.
    zqtest::TempDir dir_;
    const std::wstring raw_ = dir_ / L"logs_raw";
    zqtest::IfsSimulator sim_{raw_};
    TPIDWatchList main_{raw_};
    TPIDWatchList msi_{raw_};
    TRecordingState state_;
    TDriverPort port_;
    std::optional<TDriverListener> listener_;
};

} // namespace

TEST_F(ListenerWithDriver, ARecordingIsAnsweredAndWrittenWhole) {
    zqtest::ScratchKey key;
    const std::wstring sid = UserSid();
    const std::wstring app = L"\\REGISTRY\\USER\\" + sid + L"\\" + key.path() + L"\\App";
    const std::wstring appLine = L"[HKEY_USERS\\" + sid + L"\\" + key.path() + L"\\App]\r\n";
    // The value is 1.0 before the setup touches it, so 1.0 is the state the first 5001's undo file
    // must save.
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"App"), L"Version", L"1.0"));

    state_.ExpectSetup(L"C:\\Downloads\\setup.exe");
    EXPECT_EQ(sim_.Control(L"process|5000|812|\\Device\\HarddiskVolume1\\Downloads\\setup.exe"), L"ok");
    EXPECT_EQ(sim_.Control(L"process|5001|5000|\\Device\\HarddiskVolume1\\Temp\\child.exe"), L"ok");
    EXPECT_EQ(sim_.Control(L"setvalue|5001|" + app + L"|Version|2.0"), L"ok");
    EXPECT_EQ(sim_.Control(L"createkey|5001|" + app + L"\\New"), L"ok");
    const std::wstring written = dir_ / L"a.txt";
    EXPECT_EQ(sim_.Control(L"write|5001|" + written + L"|x"), L"ok");
    EXPECT_EQ(sim_.Control(L"exit|5001"), L"ok");
    // The end waits for no answer: the listener takes it in its own time.
    ASSERT_TRUE(WaitUntil([&] { return !main_.FindPID(5001); }));

    // The same id again, below the same setup.
    EXPECT_EQ(sim_.Control(L"process|5001|5000|\\Device\\HarddiskVolume1\\Temp\\again.exe"), L"ok");
    // The reused 5001 changes the value that the first 5001 left at 2.0, so its own undo file
    // saves 2.0, not 1.0.
    EXPECT_EQ(sim_.Control(L"setvalue|5001|" + app + L"|Version|3.0"), L"ok");
    // A name that fills its field is answered at once and saves nothing.
    const auto started = std::chrono::steady_clock::now();
    // A value name of exactly IFS_NAME_CHARS characters. The timing check below tells an answer
    // given at once apart from a driver wait that ran out.
    EXPECT_EQ(sim_.Control(L"setvalue|5001|" + app + L"|" + std::wstring(IFS_NAME_CHARS, L'n') + L"|x"), L"ok");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500)) << "answered, not timed out";
    // Another logger is never reported to this one.
    EXPECT_EQ(sim_.Control(L"process|5003|5000|\\Device\\HarddiskVolume1\\Prog\\ZQ7Log.exe"), L"ok");

    // logged and open start at zero so that a failed query cannot pass for a real result.
    uint32_t logged = 0, open = 0;
    bool connected = false;
    ASSERT_TRUE(port_.DriverQueryCounters(logged, connected, open));
    EXPECT_EQ(logged, 1u);
    EXPECT_TRUE(connected);
    // Open recordings are the setup 5000 and the reused 5001. The first 5001 has exited, and 5003
    // is never reported.
    EXPECT_EQ(open, 2u) << "the setup's and the second 5001's";
    // Stopping the watch closes every open recording, so the count then falls to zero.
    ASSERT_TRUE(port_.DriverStopWatch());
    ASSERT_TRUE(port_.DriverQueryCounters(logged, connected, open));
    EXPECT_EQ(open, 0u);
    // The listener is stopped before the files are read, so nothing is still writing to them.
    listener_->Stop();
    EXPECT_FALSE(listener_->Running());

    // A child's folder lies below its setup's folder, and an id seen again below the same setup
    // gets the suffix _2.
    const std::wstring root = raw_ + L"\\5000";
    // A first line is "+", the id padded to five digits, a backslash, the parent id padded to five
    // digits, a space and the image path; 812 becomes 00812.
    EXPECT_EQ(ReadUtf16(root + L"\\log.txt"), L"+05000\\00812 \\Device\\HarddiskVolume1\\Downloads\\setup.exe\r\n");
    EXPECT_EQ(ReadUtf16(root + L"\\5001\\log.txt"),
              L"+05001\\05000 \\Device\\HarddiskVolume1\\Temp\\child.exe\r\n" + written + L"\r\n");
    EXPECT_EQ(ReadUtf16(root + L"\\5001_2\\log.txt"), L"+05001\\05000 \\Device\\HarddiskVolume1\\Temp\\again.exe\r\n");
    // The undo file holds the newest change first: the removal of the created New key, then App's
    // Version as it was before the change, 1.0.
    EXPECT_EQ(ReadUtf16(root + L"\\5001\\undo.reg"), UNDO_HEADER + L"[-HKEY_USERS\\" + sid + L"\\" + key.path() +
                                                          L"\\App\\New]\r\n\r\n" + appLine +
                                                          L"\"Version\"=\"1.0\"\r\n\r\n");
    EXPECT_EQ(ReadUtf16(root + L"\\5001_2\\undo.reg"), UNDO_HEADER + appLine + L"\"Version\"=\"2.0\"\r\n\r\n");
    EXPECT_EQ(state_.RegistryChanges(), 2u);
    // Only the undo files record the old state; the registry itself keeps the last value written.
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, key.sub(L"App"), L"Version"), L"3.0");
    EXPECT_FALSE(Folder_Exists(root + L"\\5003"));
}

// A setup known by its id: command 4 names its raw log, and the driver opens it there.
TEST_F(ListenerWithDriver, ARootMadeByIdReachesTheDriver) {
    // The root made by id 6000 reaches the driver, so the child 6001 that follows is recorded
    // below it, giving two open recordings.
    ASSERT_TRUE(listener_->MakeSetupRoot(6000, L"\\Device\\HarddiskVolume1\\Downloads\\setup.exe"));
    EXPECT_EQ(sim_.Control(L"process|6001|6000|\\Device\\HarddiskVolume1\\Temp\\child.exe"), L"ok");
    uint32_t logged = 0, open = 0;
    bool connected = false;
    ASSERT_TRUE(port_.DriverQueryCounters(logged, connected, open));
    EXPECT_EQ(open, 2u);
    ASSERT_TRUE(port_.DriverStopWatch());
    // A root made by id has no parent and no image name, so the parent field reads 00000 and the
    // path after the space is empty.
    EXPECT_EQ(ReadUtf16(raw_ + L"\\6000\\log.txt"), L"+06000\\00000 \r\n");
    EXPECT_EQ(ReadUtf16(raw_ + L"\\6000\\6001\\log.txt"),
              L"+06001\\06000 \\Device\\HarddiskVolume1\\Temp\\child.exe\r\n");
}

// No port was opened. Every sender must fail, and the query must also reset its outputs.
TEST(DriverPort, SendersNeedAnOpenPort) {
    TDriverPort port;
    // The outputs start nonzero and true, so the checks below prove the failed query cleared them.
    uint32_t logged = 1, open = 1;
    bool connected = true;
    EXPECT_FALSE(port.DriverStartRegistryWatch());
    EXPECT_FALSE(port.DriverStopWatch());
    EXPECT_FALSE(port.DriverAddProcess(1, 0, 1, L"C:\\x\\log.txt"));
    EXPECT_FALSE(port.DriverQueryCounters(logged, connected, open));
    EXPECT_EQ(logged + open, 0u);
    EXPECT_FALSE(connected);
    EXPECT_FALSE(port.DriverSetExcludedSuffix(LOGGER_IMAGE_NAME));
}

// The test program's own image name comes back in device form; upper-casing its file name gives
// the executable's name.
TEST(DriverPort, ImageNamesOfRunningProcessesInDeviceForm) {
    const std::wstring own = GetProcessImageName(::GetCurrentProcessId());
    EXPECT_EQ(own.rfind(L"\\Device\\", 0), 0u) << own;
    EXPECT_EQ(Recording_UpperFileName(own), L"TEST_WATCH_LISTENER.EXE");
    // Ids are multiples of four: this one never names a process.
    EXPECT_EQ(GetProcessImageName(0xFFFFFFF1u), L"");
}
