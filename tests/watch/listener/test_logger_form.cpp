// The logger form against the driver simulator: a setup known by its id is recorded,
// stopped by the user and evaluated into an installation log; a second setup is refused
// while one is recorded; the end of the session keeps the recording for the evaluation
// after the reboot; abort throws the recording away; no driver, no recording.
#include "Logger_Form.h"

#include "InstallationLog.h"
#include "IPCClient.h"
#include "vurn_REG.h"
#include "vurn_disk.h"

#include "controls/controls_test_support.h"
#include "support/ifs_simulator_support.h"
#include "support/running_process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Pumps the form's messages in 25 ms slices until the predicate holds or the limit, 15 s by
// default, runs out, then checks once more. Pumping on this thread keeps the form's timers and
// notices working while a test waits.
bool PumpUntil(const std::function<bool()>& done, unsigned limitMs = 15000) {
    for (unsigned waited = 0; waited < limitMs; waited += 25) {
        if (done()) return true;
        zq::ui::PumpMessagesFor(25);
    }
    return done();
}

// Returns full paths of the entries matching the pattern, directories included, so "*" also yields
// "." and "..". It returns an empty list when nothing matches or the folder cannot be searched.
std::vector<std::wstring> LogsIn(const std::wstring& folder, const wchar_t* pattern) {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileW((folder + L"\\" + pattern).c_str(), &fd));
    if (!find) return found;
    do found.push_back(folder + L"\\" + fd.cFileName);
    while (::FindNextFileW(find.get(), &fd));
    return found;
}

// What the logger shows on the screen: it has no window of its own to picture.
void SaveScreen(const std::wstring& name) {
    // The pause lets the notices finish sliding in before the desktop is captured.
    zq::ui::PumpMessagesFor(600);  // notices slide in
    EXPECT_TRUE(zq::ui::testhooks::CaptureFromScreen(::GetDesktopWindow()).SaveToPng(zqtest::PagePicturePath(name)));
}

// Each test gets empty raw log, log and file folders, a scratch key for RunOnce and the Uninstall
// entries, the driver simulator, and a live child process standing in for the setup.
class LoggerForm : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(::CreateDirectoryW(raw_.c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW(logs_.c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW(files_.c_str(), nullptr));
        ASSERT_TRUE(sim_.Running());
        ASSERT_TRUE(setup_);
    }

    // An empty port name is the default. The missing driver test passes a name no port has.
    TLoggerPlaces Places(const std::wstring& portName = {}) const {
        TLoggerPlaces p;
        p.ProgramFolder = zqtest::OutDir();
        p.SkinFolder = zqtest::OutDir() + L"\\skins\\default";
        p.RawLogsFolder = raw_;
        p.LogsFolder = logs_;
        p.RunOnceRoot = HKEY_CURRENT_USER;
        p.RunOnceKey = key_.sub(L"RunOnce");
        // This path is never run; it only appears in the RunOnce command the session end writes.
        p.ProgramPath = L"C:\\Program Files\\Quorvane\\ZQ7Log.exe";
        p.PortName = portName;
        return p;
    }
    std::unique_ptr<TForm_Logger> Start(const std::vector<std::wstring>& arguments, const std::wstring& portName = {}) {
        auto form = std::make_unique<TForm_Logger>(Logger_ParseCommandLine(arguments), Places(portName));
        // OnEnd is the only way the tests learn that the logger ended.
        form->OnEnd = [this] { ended_ = true; };
        return form;
    }
    std::wstring Pid() const { return std::to_wstring(setup_.pid()); }
    // The setup's actions as the driver reports them: a file and its Uninstall entry.
    void Install() {
        const std::wstring entry = L"\\REGISTRY\\USER\\" + zqtest::ProcessUserSid() + L"\\" +
                                   key_.sub(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TidyTool");
        EXPECT_EQ(sim_.Control(L"write|" + Pid() + L"|" + files_ + L"\\tidy.dll|tidy"), L"ok");
        EXPECT_EQ(sim_.Control(L"setvalue|" + Pid() + L"|" + entry + L"|DisplayName|Tidy Tool"), L"ok");
    }

    zqtest::TempDir dir_;
    const std::wstring raw_ = dir_ / L"logs_raw";
    const std::wstring logs_ = dir_ / L"logs";
    const std::wstring files_ = dir_ / L"files";
    zqtest::ScratchKey key_;
    zqtest::IfsSimulator sim_{raw_};
    // Stands in for the setup process whose id the guard hands over.
    zqtest::Running setup_{L"\"" + zqtest::test_dir() + L"\\zq_child.exe\" sleep 120000"};
    bool ended_ = false;
};

} // namespace

TEST_F(LoggerForm, ASetupByIdIsRecordedStoppedAndEvaluated) {
    auto form = Start({L"-PID", Pid(), L"C:\\Downloads\\tidy_setup.exe"});
    // One entry in the main list is the root made from the id given on the command line.
    ASSERT_TRUE(PumpUntil([&] { return form->MainList().Count() == 1; })) << "the root from the first tick";
    EXPECT_TRUE(Folder_Exists(raw_ + L"\\" + Pid()));
    ASSERT_TRUE(PumpUntil([&] { return form->Waiter()->Visible(); })) << "the watch window comes with the root";
    EXPECT_EQ(form->Waiter()->VurnLabel_Header2->Caption(), L"zq_child.exe");
    SaveScreen(L"TForm_Logger_recording");
    Install();

    // A second setup handed over meanwhile is refused and changes nothing.
    const auto before = form->State().Get();
    const size_t notices = form->Hints().Count();
    std::vector<BYTE> message;
    // The message is built as the guard sends it and fed straight to the form's log channel
    // handler.
    ASSERT_TRUE(Ipc_BuildSetupMessage(L"C:\\Downloads\\other_setup.exe", message));
    form->OnLogChannel(message.data(), static_cast<DWORD>(message.size()));
    const auto after = form->State().Get();
    EXPECT_EQ(after.SetupPath, before.SetupPath);
    EXPECT_EQ(after.SetupPid, before.SetupPid);
    EXPECT_EQ(after.SetupRecognised, before.SetupRecognised);
    // The only effect of the refused setup is one more notice.
    EXPECT_EQ(form->Hints().Count(), notices + 1) << "the busy notice";

    form->Tray_StopClick();
    // Evaluation runs over the next ticks after the stop, so the test pumps until a log appears.
    ASSERT_TRUE(PumpUntil([&] { return !LogsIn(logs_, L"*.txt").empty(); })) << "evaluated on the next ticks";
    // The log is named after the Uninstall key, and the .reg beside it is its undo file.
    const std::wstring log = logs_ + L"\\TidyTool.txt";
    ASSERT_TRUE(File_Exists(log));
    EXPECT_TRUE(File_Exists(logs_ + L"\\TidyTool.reg"));
    const auto added = InstallLog_ReadSectionWhole(log, L"Files_Added");
    EXPECT_NE(std::find(added.begin(), added.end(), files_ + L"\\tidy.dll"), added.end());
    EXPECT_EQ(InstallLog_ReadSectionWhole(log, L"DisplayNames"), std::vector<std::wstring>{L"Tidy Tool"});
    EXPECT_EQ(form->LastEvaluation().DisplayName, L"Tidy Tool");
    EXPECT_EQ(form->LastEvaluation().InstallEntriesCreated, 1u);
    EXPECT_FALSE(ended_) << "the logger ends when the notice closes";
    // The log's own notice waits behind the busy notice from the refused setup.
    ASSERT_TRUE(PumpUntil([&] { return form->Hints().ShownNotice() != nullptr; })) << "the busy notice comes first";
    SaveScreen(L"TForm_Logger_busy");

    // The raw recording is deleted only at Finish, after evaluation.
    form->Finish();
    EXPECT_FALSE(Folder_Exists(raw_ + L"\\" + Pid())) << "the evaluated recording goes at the end";
}

TEST_F(LoggerForm, TheEndOfTheSessionKeepsTheRecordingForTheRebootStart) {
    std::wstring runOnce;
    {
        auto form = Start({L"-PID", Pid()});
        ASSERT_TRUE(PumpUntil([&] { return form->MainList().Count() == 1; }));
        Install();
        ::SendMessageW(form->Handle(), WM_QUERYENDSESSION, 0, 0);
        ::SendMessageW(form->Handle(), WM_ENDSESSION, TRUE, 0);
        // WM_ENDSESSION ends the logger right away without evaluating.
        EXPECT_TRUE(ended_);
        runOnce = Reg_ReadString(HKEY_CURRENT_USER, key_.sub(L"RunOnce"), LOGGER_RUNONCE_VALUE);
    }
    // The RunOnce command is the quoted program path, -REBOOT and the setup id. Whatever follows
    // is not checked here.
    const std::wstring prefix = L"\"C:\\Program Files\\Quorvane\\ZQ7Log.exe\" -REBOOT " + Pid() + L" ";
    ASSERT_EQ(runOnce.substr(0, prefix.size()), prefix);
    // The recording stays on disk and no log is written yet, because the evaluation is left for
    // the start after the reboot.
    EXPECT_TRUE(Folder_Exists(raw_ + L"\\" + Pid())) << "kept for the evaluation after the reboot";
    EXPECT_TRUE(LogsIn(logs_, L"*.txt").empty());

    // After the reboot: the recording ran a minute before it.
    ended_ = false;
    // The third argument says the recording ran 60000 ms before this start, so the time taken must
    // be at least that. It stays under 120000 here.
    auto form = Start({L"-REBOOT", Pid(), L"60000", L"-NOWAIT"});
    ASSERT_TRUE(PumpUntil([&] { return !LogsIn(logs_, L"*.txt").empty(); }));
    EXPECT_TRUE(File_Exists(logs_ + L"\\TidyTool.txt"));
    EXPECT_GE(form->LastEvaluation().Tookms, 60000u);
    EXPECT_LT(form->LastEvaluation().Tookms, 120000u);
    // A start after a reboot shows no watch window.
    EXPECT_EQ(form->Waiter(), nullptr) << "no watch window after a reboot";
}

TEST_F(LoggerForm, AbortThrowsTheRecordingAwayAndEnds) {
    auto form = Start({L"-PID", Pid()});
    ASSERT_TRUE(PumpUntil([&] { return form->MainList().Count() == 1; }));
    Install();
    // Abort ends the logger at once: the raw folder is deleted and the list emptied without
    // evaluation.
    form->AbortLogging();
    EXPECT_TRUE(ended_);
    EXPECT_FALSE(Folder_Exists(raw_ + L"\\" + Pid()));
    // At most the two directory entries "." and ".." remain in the logs folder.
    EXPECT_TRUE(LogsIn(logs_, L"*").size() <= 2) << "only . and ..";
    EXPECT_EQ(form->MainList().Count(), 0u);
}

TEST_F(LoggerForm, WithoutTheDriverOnlyTheMissingDriverNoticeComes) {
    // With a port name that does not exist, the driver events timer is switched off and no root is
    // made.
    auto form = Start({L"-PID", Pid()}, L"\\ZQ5_NoSuchPort");
    ASSERT_TRUE(PumpUntil([&] { return !form->VurnThreadTimer_DrvEvents->Enabled(); }));
    EXPECT_EQ(form->MainList().Count(), 0u);
    EXPECT_GE(form->Hints().Count(), 1u);
    EXPECT_FALSE(ended_) << "the notice ends the logger when it closes";
}

TEST_F(LoggerForm, ASetupThatCannotStartLeavesNothingToRecord) {
    // A setup path that does not exist, given without -PID, ends the logger with an empty list.
    auto form = Start({dir_ / L"missing\\setup.exe"});
    ASSERT_TRUE(PumpUntil([&] { return ended_; }));
    EXPECT_EQ(form->MainList().Count(), 0u);
}

// The guard hands over a setup that ended before the logger got going: the recording
// still starts (its children may run on), and stopping it writes no log.
TEST_F(LoggerForm, ASetupThatAlreadyEndedGivesAnEmptyRecording) {
    // This process has ended before the logger starts, yet its id still gets a root.
    zqtest::Running gone(L"\"" + zqtest::test_dir() + L"\\zq_child.exe\" exit 0");
    ASSERT_TRUE(gone.Ended(10000));
    auto form = Start({L"-PID", std::to_wstring(gone.pid()), L"C:\\Downloads\\quick_setup.exe"});
    ASSERT_TRUE(PumpUntil([&] { return form->MainList().Count() == 1; }));
    form->Tray_StopClick();
    ASSERT_TRUE(PumpUntil([&] { return form->MainList().Count() == 0; }));
    // Nothing was recorded, so the evaluation counts no files and no entries and writes no log.
    EXPECT_EQ(form->LastEvaluation().FileCount, 0u);
    EXPECT_EQ(form->LastEvaluation().InstallEntriesCreated, 0u);
    EXPECT_TRUE(LogsIn(logs_, L"*.txt").empty());
    EXPECT_FALSE(ended_) << "the nothing-logged notice ends the logger when it closes";
}

// Two recordings in the list when the user stops: both get their log, one per tick, and
// both notices wait their turn.
TEST_F(LoggerForm, StoppingWithTwoRootsWritesBothLogs) {
    auto form = Start({L"-PID", Pid()});
    ASSERT_TRUE(PumpUntil([&] { return form->MainList().Count() == 1; }));
    Install();
    // A second recording as an earlier setup left it: its raw log and its saved Uninstall entry.
    const uint32_t second = 99991;
    // Registers a second root with id 99991 in the running list; its raw log and undo file are
    // written by hand below.
    ASSERT_TRUE(form->MainList().StartWatch_NormalProcess(second, 0, L"", L"\\Device\\HarddiskVolume1\\other_setup.exe",
                                                         second));
    const std::wstring folder = raw_ + L"\\" + std::to_wstring(second);
    const std::wstring entryKey = key_.sub(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, entryKey, L"DisplayName", L"Other Tool"));
    const std::wstring otherFile = files_ + L"\\other.dll";
    ASSERT_TRUE(zqtest::write_file(otherFile, "other"));
    // A raw log as the driver writes it: UTF-16 without a mark, the first line naming the id,
    // parent 00000 and the image.
    const std::wstring log = L"+99991\\00000 \\Device\\HarddiskVolume1\\other_setup.exe\r\n" + otherFile + L"\r\n";
    // The leading U+FEFF becomes the bytes FF FE once written as UTF-16, giving the undo file its
    // byte order mark.
    const std::wstring undo = L"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\" + zqtest::ProcessUserSid() +
                              L"\\" + entryKey + L"]\r\n\"DisplayName\"=-\r\n\r\n";
    // Writes the wide characters' raw bytes, two per character, as UTF-16 little-endian.
    ASSERT_TRUE(zqtest::write_file(folder + L"\\log.txt", std::string(reinterpret_cast<const char*>(log.data()), log.size() * 2)));
    ASSERT_TRUE(zqtest::write_file(folder + L"\\undo.reg", std::string(reinterpret_cast<const char*>(undo.data()), undo.size() * 2)));

    form->Tray_StopClick();
    // Both recordings are evaluated, one per tick, so the wait lasts until two logs exist.
    ASSERT_TRUE(PumpUntil([&] { return LogsIn(logs_, L"*.txt").size() == 2; }));
    EXPECT_TRUE(File_Exists(logs_ + L"\\TidyTool.txt"));
    EXPECT_TRUE(File_Exists(logs_ + L"\\Other.txt"));
    EXPECT_EQ(form->MainList().Count(), 0u);
    // Each log has its own notice, and the second waits for the first.
    EXPECT_EQ(form->Hints().Count(), 2u) << "the second notice waits for the first";
    EXPECT_FALSE(ended_);
}
