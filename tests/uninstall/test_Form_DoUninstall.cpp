// The uninstall wizard driven through its test hooks: a whole run over a scratch entry and
// a temp program folder (with pictures of every step), the abort on the confirm page and
// during a wait, and the warning dialog.
#include "Form_ZQ7_DoUninstall.h"

#include "FormYesNo.h"
#include "InstallationLog.h"
#include "app/app_test_support.h"
#include "global.h"
#include "link_test_support.h"
#include "test_support.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "uninstall_test_support.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

#include <gtest/gtest.h>

using zqtest::PollingWatch;
using zqtest::ScratchKey;
using zqtest::TempDir;
namespace hooks = zq::ui::testhooks;

namespace {

// A file of `bytes` times "x".
void write_filled(const std::wstring& path, size_t bytes) {
    // CREATE_ALWAYS truncates an existing file, so a second call on the same path replaces its
    // content. When the handle is empty the write is skipped. The count of bytes written is not
    // checked, so callers learn of a short write only through their own later checks.
    zq::unique_file f(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    std::string data(bytes, 'x');
    DWORD written = 0;
    if (f) ::WriteFile(f.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
}

// As shown on the screen: the native check boxes and the progress bar draw themselves
// only there.
void save_picture(zq::ui::Form& form, const std::wstring& name) {
    ::RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Pumps the thread's queue for 150 ms after the forced redraw, so the paint messages are
    // handled before the picture is taken; capturing at once could show an unpainted window.
    zq::ui::PumpMessagesFor(150);
    // EXPECT rather than ASSERT: a picture that cannot be saved marks the test failed, but the
    // test goes on to its remaining checks.
    EXPECT_TRUE(hooks::CaptureFromScreen(form.Handle()).SaveToPng(zqtest::PagePicturePath(name)));
}

// Clicks a control from a timer once the condition holds (the run is busy in its own loop
// meanwhile, pumping messages).
struct LaterClick {
    // Condition and action are static, so only one armed pair exists at a time; a later Arm
    // replaces both for every timer still running.
    static inline std::function<bool()> when;
    static inline std::function<void()> action;
    // A thread timer (no window) fires from whichever loop on this thread dispatches messages,
    // here the run's own wait loop. While the condition is false or empty, Tick returns and the
    // timer keeps firing every 50 ms.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
        if (!when || !when()) return;
        ::KillTimer(nullptr, id);
        // The action is moved to a local and the condition cleared before it runs. Click runs
        // nested loops, so a re-entrant Tick then finds no condition and does nothing, and the
        // action may call Arm again without losing its own body.
        auto act = std::move(action);
        when = nullptr;
        if (act) act();
    }
    // Needs a thread that pumps messages afterwards; without a loop dispatching WM_TIMER the
    // action never runs.
    static void Arm(std::function<bool()> condition, std::function<void()> act) {
        when = std::move(condition);
        action = std::move(act);
        ::SetTimer(nullptr, 0, 50, Tick);
    }
};

// Each test builds a fresh fixture: a default skin, a host that records every message it is asked
// to show (host.Calls) and answers with host.Answer, the work context of the calling page, a temp
// folder and a scratch registry key under HKCU.
class DoUninstallDialog : public ::testing::Test {
protected:
    zqtest::UseDefaultSkin skin;
    zqtest::RecordingHost host;
    // Tests replace this context's pump with SetPump to observe how the dialog keeps its window
    // responsive.
    WorkContext work = zqtest::PageWork();  // the run of the page that opens the dialog
    TempDir dir;
    ScratchKey key;

    // The program-files folder of the run, inside the temp folder; SetUp creates it with App and
    // App\Data beneath.
    std::wstring pf() const { return dir / L"PF"; }

    void SetUp() override {
        // g_AbortFlag is global, so it is reset before and after each test; otherwise an abort in
        // one test would end the next test's run early.
        g_AbortFlag = false;
        ::CreateDirectoryW(pf().c_str(), nullptr);
        ::CreateDirectoryW((pf() + L"\\App").c_str(), nullptr);
        ::CreateDirectoryW((pf() + L"\\App\\Data").c_str(), nullptr);
    }
    void TearDown() override { g_AbortFlag = false; }

    // Redirects every folder the run may touch into the temp folder, so a run never sees the
    // machine's real program, Windows or backup folders. The watched files become the list each
    // PollingWatch observes.
    void pointAtScratch(TForm_DoUninstall& dlg, std::vector<std::wstring> watchedFiles) {
        TUninstallRun& run = dlg.Engine();
        // Resets Places first, so any place not set below, such as UninstallPaths, stays empty
        // unless a test sets it.
        run.Places = {};
        run.Places.ProgramFiles = pf();
        run.Places.Common = pf() + L"\\Common Files";
        run.Places.WindowsFolder = dir / L"Windows";
        run.Places.SystemFolder = dir / L"Windows\\System32";
        run.BackupFolder = dir / L"Backups";
        // The paths are captured by value, because the factory outlives this call and may build
        // several watches.
        run.WatchFactory = [watchedFiles] { return std::make_unique<PollingWatch>(watchedFiles); };
        // Uninstallers are started with the test process's own primary token instead of a token
        // from the desktop shell.
        run.DesktopUserToken = zqtest::OwnPrimaryToken;
        // Short waits (20 ms per step, one settle step, no pause before deleting leftovers) keep
        // each run within a few seconds.
        run.WaitStepMs = 20;
        run.SettleSteps = 1;
        run.LeftoverDeletePauseMs = 0;
    }

    // Writes the entry both into the node and into the scratch key, so later registry checks show
    // whether the run removed it. An empty command is still written as an empty UninstallString
    // value. Entries start checked.
    UninstallNode& addEntry(UninstallNodeList& list, const std::wstring& name, const std::wstring& command) {
        UninstallNode& node = list.Add();
        node.Checked = true;
        node.Data.DisplayName = name;
        node.Data.Publisher = L"Test Publisher";
        node.Data.root = HKEY_CURRENT_USER;
        node.Data.Key = key.sub(L"Uninstall\\" + name);
        node.Data.Command = command;
        Reg_WriteString(HKEY_CURRENT_USER, node.Data.Key, L"DisplayName", name);
        Reg_WriteString(HKEY_CURRENT_USER, node.Data.Key, L"UninstallString", command);
        return node;
    }

    // Waits at most 5 s for the process to end. For pid 0 or a process already gone, OpenProcess
    // fails and nothing is done.
    static void kill(DWORD pid) {
        zq::unique_handle p(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (p) {
            ::TerminateProcess(p.get(), 1);
            ::WaitForSingleObject(p.get(), 5000);
        }
    }
};

// The pages are numbered 1 confirm, 2 run, 3 leftovers and 4 summary. Hooks on the dialog answer
// the run from inside its own loop, so one Click on Uninstall drives the whole sequence.
TEST_F(DoUninstallDialog, WalksAllFourSteps) {
    write_filled(pf() + L"\\App\\core.dll", 4096);
    write_filled(pf() + L"\\App\\Data\\settings.ini", 100);
    write_filled(pf() + L"\\App\\Data\\user.db", 200);
    const std::wstring uninstaller = pf() + L"\\App\\uninst.exe";
    // The uninstaller lives inside App, so it is itself one of the leftovers found afterwards.
    ASSERT_TRUE(::CopyFileW((zqtest::test_dir() + L"\\zq_fake_uninstaller.exe").c_str(), uninstaller.c_str(), FALSE));

    TForm_DoUninstall dlg(host, work);
    pointAtScratch(dlg, {pf() + L"\\App\\core.dll", pf() + L"\\App\\Data\\settings.ini",
                         pf() + L"\\App\\Data\\user.db"});
    UninstallNodeList list;
    UninstallNode& entry = addEntry(list, L"Scratch Program", L"");
    // The key is known only after addEntry, so the command is set afterwards. The wait condition
    // below watches for exactly its two effects: core.dll gone and the UninstallString value gone.
    entry.Data.Command = L"\"" + uninstaller + L"\" delfile \"" + pf() + L"\\App\\core.dll\" delvalue \"" +
                         entry.Data.Key + L"\" UninstallString";
    entry.Data.Version = L"1.0";
    // 4 KB matches the 4096-byte core.dll written above.
    entry.Data.SizeKB = 4;
    // The unchecked entry is not added, which is why the confirm label says "1 Programm".
    addEntry(list, L"Not Chosen", L"x.exe").Checked = false;
    dlg.UNINSTALL_TYP = TUninstallType::uninstallType_Software;
    dlg.Add_SourceTree_To_UninstallList(list, nullptr);
    // No language is loaded here, so the captions are the default German ones.
    EXPECT_EQ(dlg.Caption(), L"Deinstallation");
    EXPECT_EQ(dlg.HTMLabel_DoUninstall_Confirm1->Caption(), L"<b>1 Programm</b> wird jetzt deinstalliert:");
    EXPECT_TRUE(dlg.CheckBox_Progs_AutoWait->Checked());
    EXPECT_TRUE(dlg.CheckBox_Progs_ResteSuchen->Checked());
    EXPECT_FALSE(dlg.CheckBox_Progs_HideOrgSetups->Checked());
    EXPECT_FALSE(dlg.CheckBox_Progs_AutoUseOrgSetups->Checked());

    // Show returns with the dialog on the confirm page; nothing runs until Uninstall is clicked.
    dlg.Show();
    EXPECT_EQ(dlg.CurrentStep(), 1);
    save_picture(dlg, L"TForm_DoUninstall_confirm");

    std::vector<int> steps;
    bool sawRun = false;
    // Called when the run starts waiting for the uninstaller. The timer polls until the
    // uninstaller's effects are visible and the watch has reported a detail, then pictures the
    // page and ends the wait.
    dlg.OnWaitingForUninstaller = [&](TForm_DoUninstall& d) {
        // Once the uninstaller deleted its file and its entry: picture, then
        // "Original-Deinstallation ist beendet".
        LaterClick::Arm([&] { return !File_Exists(pf() + L"\\App\\core.dll") && d.Label_WatchDetail->Caption() != L"" &&
                                     !Reg_ValueExists(HKEY_CURRENT_USER, entry.Data.Key, L"UninstallString"); },
                        [&] {
                            sawRun = true;
                            // Still on the run page while the wait lasts.
                            EXPECT_EQ(d.CurrentStep(), 2);
                            EXPECT_TRUE(d.VurnButton_StopWaitingForOrgUninstall->Visible());
                            save_picture(d, L"TForm_DoUninstall_run");
                            // Ending the wait moves the run on to its search for leftovers.
                            hooks::Click(*d.VurnButton_StopWaitingForOrgUninstall);
                        });
    };
    // Records every page shown. On the leftovers page it checks all leftovers and deletes them,
    // which moves the run back to page 2 and then to the summary.
    dlg.OnStepShown = [&](TForm_DoUninstall& d, int step) {
        steps.push_back(step);
        if (step != 3) return;
        EXPECT_EQ(d.Leftovers().size(), 3u);  // the uninstaller, settings.ini, user.db
        EXPECT_TRUE(d.VurnButton_DeleteReste->Visible());
        EXPECT_FALSE(d.VurnButton_Abort->Visible());
        save_picture(d, L"TForm_DoUninstall_leftovers");
        // Check All must leave every leftover checked before the deletion, whatever the list's
        // starting marks were.
        hooks::Click(*d.VurnButton_CheckAll);
        for (const LeftoverFile& f : d.Leftovers()) EXPECT_TRUE(f.Checked);
        hooks::Click(*d.VurnButton_DeleteReste);
    };
    // Returns only after the whole run reaches the summary, because both hooks above run inside
    // it.
    hooks::Click(*dlg.VurnButton_Uninstall);
    EXPECT_TRUE(sawRun);
    // Page 2 appears twice: once for the uninstaller, once while the leftovers are deleted.
    EXPECT_EQ(steps, (std::vector<int>{2, 3, 2, 4}));
    EXPECT_EQ(dlg.CurrentStep(), 4);
    EXPECT_FALSE(dlg.RESULT_ABORTED_STEP1);
    EXPECT_EQ(dlg.Successes(), 1u);
    EXPECT_EQ(dlg.Failures(), 0u);
    // Four files were created under App (core.dll, settings.ini, user.db, uninst.exe), and all of
    // them are gone at the end.
    EXPECT_EQ(dlg.Counters().Files, 4u);
    // The folder check covers App\Data too, since it lies inside App.
    EXPECT_FALSE(Folder_Exists(pf() + L"\\App"));
    EXPECT_TRUE(dlg.VurnButton_Close->Visible());
    EXPECT_FALSE(dlg.VurnButton_Abort->Visible());
    // The panel for other counts stays hidden in a software run; the apps run shows it.
    EXPECT_FALSE(dlg.Panel_Stats_Other->Visible());
    EXPECT_NE(dlg.HTMLabel_Done->Caption().find(L"vollständig deinstalliert"), std::wstring::npos);
    save_picture(dlg, L"TForm_DoUninstall_summary");
    hooks::Click(*dlg.VurnButton_Close);
    // Close hides the dialog.
    EXPECT_FALSE(dlg.Visible());
}

// Abort on the first page closes the dialog without starting the run: the entry's key stays, and
// only the dialog's own result records the abort, not the global flag.
TEST_F(DoUninstallDialog, AbortOnTheConfirmPageClosesWithoutRunning) {
    TForm_DoUninstall dlg(host, work);
    pointAtScratch(dlg, {});
    UninstallNodeList list;
    addEntry(list, L"Kept Program", L"");
    dlg.Add_SourceTree_To_UninstallList(list, nullptr);
    dlg.Show();
    hooks::Click(*dlg.VurnButton_Abort);
    EXPECT_FALSE(dlg.Visible());
    EXPECT_TRUE(dlg.RESULT_ABORTED_STEP1);
    EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, list.Nodes[0]->Data.Key));
    EXPECT_FALSE(g_AbortFlag);
}

// Both entries start an uninstaller that never ends. Abort during the first wait must end the run
// after that entry, so the second is never started and its key stays.
TEST_F(DoUninstallDialog, AbortEndsTheWaitForAnUninstallerThatNeverEnds) {
    const std::wstring uninstaller = pf() + L"\\App\\uninst.exe";
    ASSERT_TRUE(::CopyFileW((zqtest::test_dir() + L"\\zq_fake_uninstaller.exe").c_str(), uninstaller.c_str(), FALSE));
    TForm_DoUninstall dlg(host, work);
    pointAtScratch(dlg, {});
    UninstallNodeList list;
    addEntry(list, L"Hanging Program", L"\"" + uninstaller + L"\" hang");
    addEntry(list, L"Second Program", L"\"" + uninstaller + L"\" hang");
    dlg.Add_SourceTree_To_UninstallList(list, nullptr);
    dlg.Show();
    // The wait keeps the window alive through the run of the page that opened the dialog.
    int pumps = 0;
    // Set after Show, so only the run's pumping is counted. The pump still handles messages;
    // without that, the LaterClick timer would never fire and the wait would never end.
    work.SetPump([&] {
        ++pumps;
        App_ProcessMessages();
    });
    DWORD pid = 0;
    int waits = 0;
    dlg.OnWaitingForUninstaller = [&](TForm_DoUninstall& d) {
        ++waits;
        // Clicks Abort once the run reports a process id, that is once the uninstaller is started;
        // the id is kept so the test can end the process.
        LaterClick::Arm([&] { return d.Engine().CurrentProcessId() != 0; },
                        [&] {
                            pid = d.Engine().CurrentProcessId();
                            hooks::Click(*d.VurnButton_Abort);
                        });
    };
    const uint64_t start = ::GetTickCount64();
    // Returns with the hanging uninstaller still running, so it is ended here to leave nothing
    // behind.
    hooks::Click(*dlg.VurnButton_Uninstall);
    kill(pid);
    // The run must end well before the uninstaller would, within 20 s of the click.
    EXPECT_LT(::GetTickCount64() - start, 20000u);
    EXPECT_EQ(waits, 1);  // the run ended after the current entry
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(dlg.CurrentStep(), 4);
    EXPECT_FALSE(g_AbortFlag);  // reset for the summary
    EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, list.Nodes[1]->Data.Key));
}

// The registered uninstaller's path does not exist: the run ends on the summary with one failure,
// the German summary contains "<b>nicht</b>", and the entry's key is left as it was.
TEST_F(DoUninstallDialog, BadCommandCountsAsFailureInTheSummary) {
    TForm_DoUninstall dlg(host, work);
    pointAtScratch(dlg, {});
    UninstallNodeList list;
    addEntry(list, L"Broken Path", pf() + L"\\Missing\\uninst.exe /S");
    dlg.Add_SourceTree_To_UninstallList(list, nullptr);
    dlg.Show();
    hooks::Click(*dlg.VurnButton_Uninstall);
    EXPECT_EQ(dlg.CurrentStep(), 4);
    EXPECT_EQ(dlg.Failures(), 1u);
    EXPECT_EQ(dlg.Successes(), 0u);
    EXPECT_NE(dlg.HTMLabel_Done->Caption().find(L"<b>nicht</b>"), std::wstring::npos);
    EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, list.Nodes[0]->Data.Key));
}

// The dialog keeps its window alive only through the run it was handed: a message posted
// before the click stays queued at every step while that run's pump leaves it there.
TEST_F(DoUninstallDialog, PumpsOnlyThroughTheRunItWasGiven) {
    // Both cases post the same marker before the click; each one counts every pump and page on
    // which the marker had left the queue.
    const struct {
        const char* what;
        bool run;  // the run of a broken entry to its summary, else Abort on the first page
    } cases[] = {{"abort on the first page", false}, {"a run to its summary", true}};
    // A message number in the WM_APP range that nothing else on this thread uses; it only marks
    // the queue.
    constexpr UINT kMarker = WM_APP + 77;
    const auto queued = [] {
        MSG m;
        // PM_NOREMOVE, so looking for the marker does not take it off the queue itself.
        return ::PeekMessageW(&m, nullptr, kMarker, kMarker, PM_NOREMOVE) != FALSE;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TForm_DoUninstall dlg(host, work);
        pointAtScratch(dlg, {});
        UninstallNodeList list;
        addEntry(list, L"Broken Path", pf() + L"\\Missing\\uninst.exe /S");
        dlg.Add_SourceTree_To_UninstallList(list, nullptr);
        dlg.Show();
        int pumps = 0, lost = 0;
        // This pump leaves the queue untouched. If the dialog ran any other loop during the click,
        // the marker would be taken off and lost would grow.
        work.SetPump([&] {
            ++pumps;
            if (!queued()) ++lost;
        });
        dlg.OnStepShown = [&](TForm_DoUninstall&, int) {
            if (!queued()) ++lost;
        };
        ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), kMarker, 0, 0));
        // Even the Abort on the first page is expected to pump through the given run at least
        // once.
        hooks::Click(c.run ? *dlg.VurnButton_Uninstall : *dlg.VurnButton_Abort);
        EXPECT_GT(pumps, 0);
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(dlg.CurrentStep(), c.run ? 4 : 1);
        // Restores the normal pump and runs it once before the next case posts its own marker.
        work.SetPump(App_ProcessMessages);
        App_ProcessMessages();
    }
}

// In English the caption is translated and every sentence agrees with its own count.
TEST_F(DoUninstallDialog, EnglishCaptionAndCountsOfOne) {
    // Loading the shipped English language before the dialog is built yields the English caption.
    zqtest::UseShippedLanguage english(L"en-us");
    ASSERT_TRUE(english.Loaded());
    TForm_DoUninstall dlg(host, work);
    EXPECT_EQ(dlg.Caption(), L"Uninstall");
    pointAtScratch(dlg, {});
    UninstallNodeList list;
    // An entry with an empty command counts as uninstalled once its key is removed; the broken
    // path counts as a failure, so the summary holds one sentence of each kind.
    addEntry(list, L"Entry Without Uninstaller", L"");  // its key is removed: a success
    addEntry(list, L"Broken Path", pf() + L"\\Missing\\uninst.exe /S");  // a failure
    dlg.Add_SourceTree_To_UninstallList(list, nullptr);
    // Two entries give the plural form; the single-entry dialog below gives "1 program".
    EXPECT_EQ(dlg.HTMLabel_DoUninstall_Confirm1->Caption(), L"The following <b>2 programs</b> will now be uninstalled:");
    dlg.Show();
    save_picture(dlg, L"TForm_DoUninstall_english");
    hooks::Click(*dlg.VurnButton_Uninstall);
    EXPECT_EQ(dlg.CurrentStep(), 4);
    EXPECT_EQ(dlg.Successes(), 1u);
    EXPECT_EQ(dlg.Failures(), 1u);
    EXPECT_EQ(dlg.HTMLabel_Done->Caption(),
              L"<P align=\"center\">1 program was uninstalled.<br>1 program could <b>not</b> be uninstalled!<br>Close "
              L"every open program, app and browser window and try again.</P>");
    save_picture(dlg, L"TForm_DoUninstall_english_summary");

    // These dialogs are never shown or run; only their confirm captions are checked, so they need
    // no scratch places.
    TForm_DoUninstall single(host, work);
    UninstallNodeList one;
    addEntry(one, L"Only Program", L"");
    single.Add_SourceTree_To_UninstallList(one, nullptr);
    EXPECT_EQ(single.HTMLabel_DoUninstall_Confirm1->Caption(), L"The following <b>1 program</b> will now be uninstalled:");
    std::vector<TUninstallOtherEntry> apps(1);
    apps[0] = {L"Weather", L"Weather_1.0_x64__abc", L"", false, false, true};
    TForm_DoUninstall app(host, work);
    app.UNINSTALL_TYP = TUninstallType::uninstallType_Apps;
    // An apps run names its entries "Windows app" in the confirm caption.
    app.Add_OtherEntries_To_UninstallList(apps, nullptr);
    EXPECT_EQ(app.HTMLabel_DoUninstall_Confirm1->Caption(), L"The following <b>1 Windows app</b> will now be uninstalled:");
}

// One log names two programs and only one of them is checked: the page asks, naming both,
// before the run; without a yes the other program and the log stay, with it both go and
// the summary counts both.
TEST_F(DoUninstallDialog, ALogOfTwoProgramsIsAppliedToTheUncheckedOneOnlyAfterAYes) {
    // Runs twice, with the host answering No and then Yes. The unchecked Example2 entry shares its
    // log with the checked Walker entry, and the log also names example.dll as one of its added
    // files.
    zqtest::UseShippedLanguage english(L"en-us");
    ASSERT_TRUE(english.Loaded());
    const std::wstring sid = ConsoleUserSid();
    ASSERT_FALSE(sid.empty());
    const std::wstring uninstaller = pf() + L"\\App\\uninst.exe";
    ASSERT_TRUE(::CopyFileW((zqtest::test_dir() + L"\\zq_fake_uninstaller.exe").c_str(), uninstaller.c_str(), FALSE));
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        host.Calls.clear();
        // host.Answer is what the host returns to the ask call; clearing Calls makes each pass
        // count only its own messages.
        host.Answer = yes ? IDYES : IDNO;
        const std::wstring exampleDll = pf() + L"\\Example2\\example.dll";
        ::CreateDirectoryW((pf() + L"\\Example2").c_str(), nullptr);
        write_filled(exampleDll, 100);
        TForm_DoUninstall dlg(host, work);
        pointAtScratch(dlg, {});
        // The run's uninstall paths point at the scratch parent key, the same key the entries and
        // the log's full keys lie under.
        dlg.Engine().Places.UninstallPaths = {key.sub(L"Uninstall")};
        // The wait ends once the current uninstaller has ended (or cannot be opened) and the
        // entry's UninstallString is gone. A zero-timeout wait that returns WAIT_TIMEOUT means the
        // process still runs.
        dlg.Engine().WaitEndsWhen = [&dlg](const TTreeData_Uninstall& e) {
            zq::unique_handle process(::OpenProcess(SYNCHRONIZE, FALSE, dlg.Engine().CurrentProcessId()));
            if (process && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) return false;
            return !Reg_ValueExists(e.root, e.Key, L"UninstallString");
        };
        UninstallNodeList list;
        UninstallNode& example = addEntry(list, L"NSIS Example2", L"\"" + uninstaller + L"\"");
        example.Checked = false;
        UninstallNode& walker = addEntry(list, L"Walker Notes 3", L"");
        walker.Data.Command = L"\"" + uninstaller + L"\" delvalue \"" + walker.Data.Key + L"\" UninstallString";
        // addEntry wrote an empty UninstallString; the real command is written here, so its
        // removal by the uninstaller is what ends the wait.
        Reg_WriteString(HKEY_CURRENT_USER, walker.Data.Key, L"UninstallString", walker.Data.Command);
        InstallationLog log;
        log.DisplayNames = {L"NSIS Example2", L"Walker Notes 3"};
        log.UninstallFullKeys = {L"USER\\" + sid + L"\\" + Text_Upper(example.Data.Key),
                                 L"USER\\" + sid + L"\\" + Text_Upper(walker.Data.Key)};
        log.FilesAdded = {exampleDll};
        const std::wstring logPath = dir / L"NSIS Example2.txt";
        ASSERT_TRUE(InstallLog_Write(logPath, log));
        // Both nodes point at the same log file.
        example.Data.Protokollfile = walker.Data.Protokollfile = logPath;
        dlg.UNINSTALL_TYP = TUninstallType::uninstallType_Software;
        dlg.Add_SourceTree_To_UninstallList(list, nullptr);
        dlg.Show();
        hooks::Click(*dlg.VurnButton_Uninstall);
        EXPECT_EQ(dlg.CurrentStep(), 4);

        // The run asks exactly once, before it starts; comparing with rfind from 0 checks that the
        // call starts with the question, and on failure the whole call is printed.
        ASSERT_EQ(host.Calls.size(), 1u);
        EXPECT_EQ(host.Calls[0].rfind(L"ask: The installation log of <b>Walker Notes 3</b> also belongs to other "
                                      L"programs. Applying it removes all of these programs: <b>NSIS Example2, "
                                      L"Walker Notes 3</b>.",
                                      0),
                  0u)
            << Text_ToAnsiCodePage(host.Calls[0]);
        // After No, the file, the unchecked entry's key and the log all stay; after Yes all three
        // go.
        EXPECT_EQ(File_Exists(exampleDll), !yes);
        EXPECT_EQ(Reg_KeyExists(HKEY_CURRENT_USER, example.Data.Key), !yes);
        EXPECT_EQ(File_Exists(logPath), !yes);
        // Walker's own uninstaller removes its value in both passes, so Walker counts as a success
        // either way.
        EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, walker.Data.Key, L"UninstallString"));
        EXPECT_EQ(dlg.Successes(), yes ? 2u : 1u);
        EXPECT_EQ(dlg.Failures(), 0u);
        EXPECT_EQ(dlg.HTMLabel_Done->Caption(), yes ? L"<P align=\"center\">The selected programs were uninstalled completely.</P>"
                                                    : L"<P align=\"center\">1 program was uninstalled completely.</P>");
        if (yes) save_picture(dlg, L"TForm_DoUninstall_sharedlog_summary");
        hooks::Click(*dlg.VurnButton_Close);
        // Removes the whole scratch Uninstall key and the log, so the second pass starts from the
        // same state; example.dll is written anew at the start of each pass.
        Reg_DeleteKey(HKEY_CURRENT_USER, key.sub(L"Uninstall"));
        ::DeleteFileW(logPath.c_str());
    }
}

// Two programs known from their logs alone: one log is damaged, the other names an entry
// whose backup finds no room on a full drive. The summary gives each reason (the damaged log;
// what stayed, by name) instead of the advice to close programs, in both languages.
TEST_F(DoUninstallDialog, TheSummaryGivesADamagedLogAndWhatStayedAsTheReasons) {
    // Mounts a small drive inside the temp folder; the backups of the run go there, and it is
    // filled just before the run so no backup fits.
    zqtest::SmallDrive drive(dir / L"small", 64);
    ASSERT_TRUE(drive.Mounted()) << "no small drive could be mounted";
    const std::wstring sid = ConsoleUserSid();
    ASSERT_FALSE(sid.empty());
    // The only real entry, named by Walker's log; the run must leave it, because its backup cannot
    // be written.
    const std::wstring programKey = key.sub(L"Uninstall\\C6ProgYB");
    for (const wchar_t* language : {L"en-us", L"de-de"}) {
        SCOPED_TRACE(Text_ToAnsiCodePage(language));
        zqtest::UseShippedLanguage shipped(language);
        ASSERT_TRUE(shipped.Loaded());
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, programKey, L"DisplayName", L"Walker Notes 3"));
        TForm_DoUninstall dlg(host, work);
        pointAtScratch(dlg, {});
        dlg.Engine().BackupFolder = dir / L"small\\Backups";
        dlg.Engine().Places.UninstallPaths = {key.sub(L"Uninstall")};
        UninstallNodeList list;
        // Nodes with no key and no command, only a display name, the log-only flag and a log file
        // named after the program.
        auto logOnly = [&](const std::wstring& name) -> TTreeData_Uninstall& {
            UninstallNode& node = list.Add();
            node.Checked = true;
            node.Data.DisplayName = name;
            node.Data.falsch_deinstalliert = true;
            node.Data.Protokollfile = dir / (name + L".txt");
            return node.Data;
        };
        InstallationLog damaged;
        damaged.DisplayNames = {L"NSIS Example2"};
        std::string utf16NoMark;
        for (wchar_t c : InstallLog_Text(damaged))
            utf16NoMark += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        ASSERT_TRUE(zqtest::write_file(logOnly(L"NSIS Example2").Protokollfile, utf16NoMark));
        InstallationLog walker;
        walker.DisplayNames = {L"Walker Notes 3"};
        walker.UninstallFullKeys = {L"USER\\" + sid + L"\\" + Text_Upper(programKey)};
        ASSERT_TRUE(InstallLog_Write(logOnly(L"Walker Notes 3").Protokollfile, walker));
        dlg.UNINSTALL_TYP = TUninstallType::uninstallType_Software;
        dlg.Add_SourceTree_To_UninstallList(list, nullptr);
        dlg.Show();
        // Filled after Show and freed right after the run, so only the run itself meets the full
        // drive.
        ASSERT_TRUE(drive.Fill());
        hooks::Click(*dlg.VurnButton_Uninstall);
        drive.Free();
        EXPECT_EQ(dlg.CurrentStep(), 4);
        // Both programs fail: one for its damaged log, the other for the key that stayed.
        EXPECT_EQ(dlg.Failures(), 2u);
        EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, programKey));
        // The full English summary; it names the key that stayed exactly as the log wrote it.
        const std::wstring english =
            L"<P align=\"center\">1 program could <b>not</b> be uninstalled completely: its installation log is damaged. "
            L"It was not applied and is kept.<br>1 program could <b>not</b> be uninstalled completely: not everything "
            L"its installation log names could be removed (for example because the drive had no room for the backup). "
            L"The log is kept so that you can run the uninstallation again. What stayed:<br>" +
            walker.UninstallFullKeys[0] + L"</P>";
        // The first letter tells en-us from de-de; the German summary is checked by two of its
        // sentences only.
        if (language[0] == L'e') {
            EXPECT_EQ(dlg.HTMLabel_Done->Caption(), english);
        } else {
            EXPECT_NE(dlg.HTMLabel_Done->Caption().find(L"Sein Installationsprotokoll ist besch\u00E4digt"),
                      std::wstring::npos);
            EXPECT_NE(dlg.HTMLabel_Done->Caption().find(L"Geblieben ist:<br>" + walker.UninstallFullKeys[0]),
                      std::wstring::npos);
        }
        // Only the English picture gets a suffix; the German one keeps the bare name.
        save_picture(dlg, std::wstring(L"TForm_DoUninstall_logs_kept_summary") + (language[0] == L'e' ? L"_english" : L""));
        hooks::Click(*dlg.VurnButton_Close);
    }
}

// The question as the program's message dialog shows it, in both languages: every name
// and the answer's meaning must be readable within the dialog.
TEST_F(DoUninstallDialog, TheSharedLogQuestionFitsTheMessageDialog) {
    // The question is built from a SharedLog directly, without a run: one program was chosen and
    // the other was not.
    SharedLog shared;
    shared.Log = dir / L"NSIS Example2.txt";
    shared.Programs = {L"NSIS Example2", L"Walker Notes 3"};
    shared.Chosen = {L"Walker Notes 3"};
    shared.NotChosen = {L"NSIS Example2"};
    for (const wchar_t* language : {L"en-us", L"de-de"}) {
        zqtest::UseShippedLanguage shipped(language);
        ASSERT_TRUE(shipped.Loaded());
        bool shown = false;
        // Called with each dialog that is shown. The cast to a reference throws if the dialog is
        // not a yes/no dialog; No must be the default, and No is clicked after the picture.
        zqtest::AnswerDialogs answer([&](zq::ui::Form& f) {
            auto& d = dynamic_cast<zq::ui::TForm_YesNo&>(f);
            shown = true;
            EXPECT_TRUE(d.DefaultNo());
            zq::ui::PumpMessagesFor(150);
            EXPECT_TRUE(hooks::Capture(d.Handle()).SaveToPng(
                zqtest::PagePicturePath(std::wstring(L"TForm_YesNo_sharedlog_") + language)));
            hooks::Click(*d.Button_Nein);
        });
        bool remember = false;
        // The dialog must return IDNO, the answer clicked in the callback above.
        EXPECT_EQ(zq::ui::Msg_AskYesNo(nullptr, SharedLog_Question(shared), L"Quorvane Tidewell", IDNO, remember, false,
                                       L""),
                  IDNO);
        EXPECT_TRUE(shown);
    }
}

// An uninstaller that ends with 0 and has removed nothing: the program is still installed,
// so the summary counts it as not uninstalled and no leftovers of it are offered.
TEST_F(DoUninstallDialog, UninstallerThatRemovedNothingIsNotUninstalled) {
    // The uninstaller ends with 0 but deletes nothing; the entry and both files stay, so the run
    // records a failure and shows no leftovers page.
    zqtest::UseShippedLanguage english(L"en-us");
    ASSERT_TRUE(english.Loaded());
    write_filled(pf() + L"\\App\\core.dll", 4096);
    write_filled(pf() + L"\\App\\Data\\settings.ini", 100);
    const std::wstring uninstaller = pf() + L"\\App\\uninst.exe";
    ASSERT_TRUE(::CopyFileW((zqtest::test_dir() + L"\\zq_fake_uninstaller.exe").c_str(), uninstaller.c_str(), FALSE));

    TForm_DoUninstall dlg(host, work);
    // The uninstaller itself is among the watched files, next to the two program files.
    pointAtScratch(dlg, {pf() + L"\\App\\core.dll", pf() + L"\\App\\Data\\settings.ini", uninstaller});
    UninstallNodeList list;
    UninstallNode& entry = addEntry(list, L"Unmoved Program", L"\"" + uninstaller + L"\" exit 0");
    // The install location names App, the folder the watched files are in.
    entry.Data.InstallLocation = pf() + L"\\App\\";
    dlg.Add_SourceTree_To_UninstallList(list, nullptr);
    dlg.Show();

    std::vector<int> steps;
    dlg.OnStepShown = [&](TForm_DoUninstall&, int step) { steps.push_back(step); };
    DWORD pid = 0;
    dlg.OnWaitingForUninstaller = [&](TForm_DoUninstall& d) {
        // The user says it is over once the uninstaller has ended.
        LaterClick::Arm(
            [&] {
                if (!pid) pid = d.Engine().CurrentProcessId();
                zq::unique_handle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
                return pid && (!process || ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0);
            },
            [&] { hooks::Click(*d.VurnButton_StopWaitingForOrgUninstall); });
    };
    hooks::Click(*dlg.VurnButton_Uninstall);
    EXPECT_NE(pid, 0u);
    // The run skips page 3 and goes from the run page straight to the summary.
    EXPECT_EQ(steps, (std::vector<int>{2, 4}));  // no leftovers page
    EXPECT_TRUE(dlg.Leftovers().empty());
    EXPECT_EQ(dlg.Successes(), 0u);
    EXPECT_EQ(dlg.Failures(), 1u);
    EXPECT_EQ(dlg.HTMLabel_Done->Caption(),
              L"<P align=\"center\">1 program could <b>not</b> be uninstalled: its uninstaller ended, but the program "
              L"is still installed (its entry is still there).</P>");
    save_picture(dlg, L"TForm_DoUninstall_nothing_removed");
    // The entry's value and both files are left as they were.
    EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, entry.Data.Key, L"UninstallString"));
    EXPECT_TRUE(File_Exists(pf() + L"\\App\\core.dll"));
    EXPECT_TRUE(File_Exists(pf() + L"\\App\\Data\\settings.ini"));
}

// Programs that were not uninstalled for a known reason: the summary says what happened
// instead of asking to close every program. An MSI entry whose command only repairs it (the
// fake answers to the installer's name and removes nothing) points to the two options by
// their captions; a per-user entry whose uninstaller could not have the user's own rights
// says so. In both shipped languages.
TEST_F(DoUninstallDialog, FailureSummarySaysWhatHappened) {
    // The test uninstaller is copied under the installer's name, so the run treats the first
    // entry's command as an installer command.
    const std::wstring msiexec = dir / L"Tools\\msiexec.exe";
    ::CreateDirectoryW((dir / L"Tools").c_str(), nullptr);
    ASSERT_TRUE(::CopyFileW((zqtest::test_dir() + L"\\zq_fake_uninstaller.exe").c_str(), msiexec.c_str(), FALSE));
    const struct {
        const wchar_t* language;
        const wchar_t* picture;
        std::wstring html;
    } cases[] = {
        {L"en-us", L"TForm_DoUninstall_summary_what_happened_english",
         L"<P align=\"center\">1 program could <b>not</b> be uninstalled: its uninstaller ended, but the program is "
         L"still installed (its entry is still there).<br>The command it registered only repairs or changes it. Check "
         L"<b>\"Hide the original program uninstallation (if possible)\"</b> or <b>\"Answer the questions of the "
         L"original program uninstallation automatically (if possible)\"</b> and try again: its removal command is "
         L"used then.<br>1 program could <b>not</b> be uninstalled: its uninstaller could not be started with the "
         L"signed-in user's own rights.<br>A program installed for one user is removed only with that user's rights, "
         L"never with administrator rights.</P>"},
        {L"de-de", L"TForm_DoUninstall_summary_what_happened_german",
         L"<P align=\"center\">1 Programm konnte <b>nicht</b> deinstalliert werden: Das Deinstallationsprogramm wurde "
         L"beendet, aber das Programm ist noch installiert (sein Eintrag ist noch vorhanden).<br>Sein eingetragener "
         L"Befehl repariert oder \u00E4ndert es nur. Markieren Sie <b>\"Original Programm-Deinstallation verbergen "
         L"(wenn m\u00F6glich)\"</b> oder <b>\"Abfragen der Original Programm-Deinstallation automatisch beantworten "
         L"(wenn m\u00F6glich)\"</b> und versuchen Sie es erneut: Dann wird der Befehl zum Entfernen verwendet.<br>1 "
         L"Programm konnte <b>nicht</b> deinstalliert werden: Das Deinstallationsprogramm konnte nicht mit den "
         L"eigenen Rechten des angemeldeten Benutzers gestartet werden.<br>Ein Programm, das nur f\u00FCr einen "
         L"Benutzer installiert ist, wird nur mit dessen Rechten entfernt, nie mit Administratorrechten.</P>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text_ToAnsiCodePage(c.language));
        zqtest::UseShippedLanguage language(c.language);
        ASSERT_TRUE(language.Loaded());
        TForm_DoUninstall dlg(host, work);
        pointAtScratch(dlg, {});
        TUninstallRun& run = dlg.Engine();
        // The first uninstaller gets the user's token; for the second there is none, as
        // where no desktop shell runs.
        int asked = 0;
        // Counts the calls. The first returns the process's own token; the second returns an empty
        // handle and sets the error, so the second uninstaller cannot be started with a user
        // token.
        run.DesktopUserToken = [&asked](std::wstring& error) {
            if (++asked == 1) return zqtest::OwnPrimaryToken(error);
            error = L"no desktop shell runs on this desktop";
            return zq::unique_handle();
        };
        // The user says it is over once the uninstaller has ended.
        run.WaitEndsWhen = [&run](const TTreeData_Uninstall&) {
            zq::unique_handle process(::OpenProcess(SYNCHRONIZE, FALSE, run.CurrentProcessId()));
            return !process || ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
        };
        UninstallNodeList list;
        // The first entry, and so the first token request, belongs to the repaired package.
        addEntry(list, L"Repaired Package", L"\"" + msiexec + L"\" /I{5A1B2C3D-0000-4E5F-8A9B-0C1D2E3F4A5B}");
        const std::wstring perUser = pf() + L"\\App\\uninst.exe";
        ::CopyFileW((zqtest::test_dir() + L"\\zq_fake_uninstaller.exe").c_str(), perUser.c_str(), FALSE);
        addEntry(list, L"Per-User Program", L"\"" + perUser + L"\" exit 0");
        dlg.Add_SourceTree_To_UninstallList(list, nullptr);
        dlg.Show();
        hooks::Click(*dlg.VurnButton_Uninstall);
        EXPECT_EQ(dlg.CurrentStep(), 4);
        // Both entries ask for a token, so the run goes on to the second entry after the first
        // fails.
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(dlg.Successes(), 0u);
        EXPECT_EQ(dlg.Failures(), 2u);
        EXPECT_EQ(dlg.HTMLabel_Done->Caption(), c.html);
        save_picture(dlg, c.picture);
        // Neither went.
        for (const auto& node : list.Nodes)
            EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, node->Data.Key, L"UninstallString"));
    }
}

// Apps and add-on runs go through the engines' interfaces.
class FakeToolBars : public TUninstallToolBarsEngine {
public:
    // The run's status line as each removal left it.
    TForm_DoUninstall* dialog = nullptr;
    // The dialog's status line, as read right after each report.
    std::vector<std::wstring> statuses;
    std::vector<std::wstring> removed;
    std::wstring backupSeen;
    // Records the ID and the name of the backup file at that moment, reports a status line through
    // the run, and counts one registry key. Returns false only for the ID "fails", which gives
    // exactly one failure.
    bool UninstallThis(const TUninstallOtherEntry& entry, TUninstallCounters& counters, WorkContext& work) override {
        removed.push_back(entry.ID);
        backupSeen = Backup ? Backup->FileName() : std::wstring();
        work.Report(0, 0, L"removing " + entry.DisplayName);
        if (dialog) statuses.push_back(dialog->Label_Status->Caption());
        ++counters.RegistryKeys;
        return entry.ID != L"fails";
    }
    // Always true, so the run ends with a message that names Firefox.
    bool FirefoxRestartNeeded() const override { return true; }
};

TEST_F(DoUninstallDialog, AddOnRunUsesTheEngine) {
    TForm_DoUninstall dlg(host, work);
    dlg.BackupFolder = dir / L"Backups";
    // Only firefox.exe counts as running, so the run's first host call is an info about an open
    // browser.
    dlg.ProcessRunning = [](const std::wstring& exe) { return exe == L"firefox.exe"; };
    FakeToolBars engine;
    engine.dialog = &dlg;
    dlg.UNINSTALL_TYP = TUninstallType::uninstallType_ToolBars;
    dlg.USE_THIS_OBJECT_TOOLBARS = &engine;
    std::vector<TUninstallOtherEntry> entries(2);
    entries[0] = {L"IE Toolbar", L"ie", L"", true, false, true};
    entries[1] = {L"Firefox Add-on", L"fails", L"", false, true, true};
    dlg.Add_OtherEntries_To_UninstallList(entries, nullptr);
    // A toolbars run shows the warning panel and hides the option to wait for uninstallers.
    EXPECT_TRUE(dlg.Panel_Warning->Visible());
    EXPECT_FALSE(dlg.CheckBox_Progs_AutoWait->Visible());
    dlg.Show();
    hooks::Click(*dlg.VurnButton_Uninstall);
    EXPECT_EQ(engine.removed, (std::vector<std::wstring>{L"ie", L"fails"}));
    // What the engine reports as its work's item is the run's status line.
    EXPECT_EQ(engine.statuses, (std::vector<std::wstring>{L"removing IE Toolbar", L"removing Firefox Add-on"}));
    EXPECT_EQ(dlg.Successes(), 1u);
    EXPECT_EQ(dlg.Failures(), 1u);
    // An Internet Explorer add-on was in the list: the engine had a backup to write into.
    EXPECT_EQ(engine.backupSeen.rfind(dir / L"Backups\\TOOLBARS_", 0), 0u);
    // After the run the engine no longer holds the backup.
    EXPECT_EQ(engine.Backup, nullptr);
    ASSERT_GE(host.Calls.size(), 2u);
    EXPECT_EQ(host.Calls.front().rfind(L"info: ", 0), 0u);  // a browser is open
    EXPECT_NE(host.Calls.back().find(L"Firefox"), std::wstring::npos);
}

TEST_F(DoUninstallDialog, AddOnRunWhoseBackupCannotBeWrittenRemovesNothingThatNeedsIt) {
    // The backups folder is a file: no backup can be made there.
    write_filled(dir / L"NotAFolder", 1);
    TForm_DoUninstall dlg(host, work);
    dlg.BackupFolder = dir / L"NotAFolder";
    dlg.ProcessRunning = [](const std::wstring&) { return false; };
    FakeToolBars engine;
    dlg.UNINSTALL_TYP = TUninstallType::uninstallType_ToolBars;
    dlg.USE_THIS_OBJECT_TOOLBARS = &engine;
    std::vector<TUninstallOtherEntry> entries(3);
    entries[0] = {L"IE Toolbar", L"ie", L"", true, false, true};
    entries[1] = {L"Firefox Add-on", L"firefox", L"", false, true, true};
    entries[2] = {L"Chrome Extension", L"chrome", L"C:\\x\\", false, false, true};
    dlg.Add_OtherEntries_To_UninstallList(entries, nullptr);
    dlg.Show();
    hooks::Click(*dlg.VurnButton_Uninstall);
    // Only the extension whose removal writes no registry backup was handed to the engine.
    EXPECT_EQ(engine.removed, std::vector<std::wstring>{L"chrome"});
    EXPECT_EQ(dlg.Successes(), 1u);
    EXPECT_EQ(dlg.Failures(), 2u);
    EXPECT_EQ(dlg.CurrentStep(), 4);
    ASSERT_FALSE(host.Calls.empty());
    // The first host call is the error about the backup file.
    EXPECT_EQ(host.Calls.front().rfind(L"error: Error creating backup-file!", 0), 0u) << host.Calls.front();
}

class FakeApps : public TUninstallAppsEngine {
public:
    // One record per call: package name, folder, the two flags as the dialog set them, and the
    // status line after the report.
    std::vector<std::wstring> calls;
    TForm_DoUninstall* dialog = nullptr;
    bool UninstallThis(const std::wstring& fullPackageName, const std::wstring& packageFolder,
                       TUninstallCounters& counters, WorkContext& work) override {
        work.Report(0, 0, L"status");
        const std::wstring shown = dialog ? dialog->Label_Status->Caption() : L"";
        // The flags are read during the call; the test below expects them cleared once the run is
        // over.
        calls.push_back(fullPackageName + L"|" + packageFolder + L"|" + (FLAG_UNINSTALL_ALLUSERS ? L"all" : L"user") +
                        L"|" + (FLAG_DELETE_PROVISIONED ? L"image" : L"-") + L"|" + shown);
        ++counters.Other;
        return true;
    }
};

// With ReallyRemoveApps checked, the run asks for confirmation first. After No nothing reaches the
// engine and the dialog stays on the confirm page; after Yes the app is removed for all users and
// from the image.
TEST_F(DoUninstallDialog, AppsRunAsksBeforeRemovingForAllUsers) {
    for (const bool yes : {false, true}) {
        TForm_DoUninstall dlg(host, work);
        FakeApps engine;
        engine.dialog = &dlg;
        dlg.UNINSTALL_TYP = TUninstallType::uninstallType_Apps;
        dlg.USE_THIS_OBJECT_APPS = &engine;
        std::vector<TUninstallOtherEntry> entries(1);
        entries[0] = {L"Weather", L"Weather_1.0_x64__abc", L"C:\\Apps\\Weather", false, false, true};
        dlg.Add_OtherEntries_To_UninstallList(entries, nullptr);
        EXPECT_TRUE(dlg.CheckBox_Options_ReallyRemoveApps->Visible());
        dlg.CheckBox_Options_ReallyRemoveApps->SetChecked(true);
        dlg.Show();
        // Created after Show; it clicks only on a warning dialog and lets every other dialog pass.
        zqtest::AnswerDialogs answer([yes](zq::ui::Form& form) {
            if (auto* w = dynamic_cast<TForm_Warning*>(&form)) hooks::Click(yes ? *w->Button_Yes : *w->Button_No);
        });
        hooks::Click(*dlg.VurnButton_Uninstall);
        if (!yes) {
            EXPECT_TRUE(engine.calls.empty());
            EXPECT_TRUE(dlg.RESULT_ABORTED_STEP1);
            EXPECT_EQ(dlg.CurrentStep(), 1);
            continue;
        }
        EXPECT_EQ(engine.calls, (std::vector<std::wstring>{L"Weather_1.0_x64__abc|C:\\Apps\\Weather|all|image|status"}));
        // Both flags are false again after the run, although they were set during the call.
        EXPECT_FALSE(engine.FLAG_UNINSTALL_ALLUSERS);
        EXPECT_FALSE(engine.FLAG_DELETE_PROVISIONED);
        EXPECT_EQ(dlg.CurrentStep(), 4);
        // An apps run shows the panel for other counts, which the software run hid.
        EXPECT_TRUE(dlg.Panel_Stats_Other->Visible());
    }
}

TEST_F(DoUninstallDialog, WarningAnswersYesOnlyAfterJa) {
    // Shown directly: the buttons carry the German captions, and RESULT_YES turns true only after
    // Yes is clicked.
    TForm_Warning warning;
    warning.HTMLabel_oben->SetCaption(L"<b>Achtung: Apps vollständig entfernen!</b>");
    warning.HTMLabel_Mitte->SetCaption(L"Die ausgewählten Apps werden für alle Benutzer entfernt.");
    warning.HTMLabel_unten->SetCaption(L"Wollen Sie trotzdem fortfahren?");
    warning.Show();
    EXPECT_EQ(warning.Button_Yes->Caption(), L"Ja");
    EXPECT_EQ(warning.Button_No->Caption(), L"Nein");
    save_picture(warning, L"TForm_Warning");
    EXPECT_FALSE(warning.RESULT_YES);
    hooks::Click(*warning.Button_Yes);
    EXPECT_TRUE(warning.RESULT_YES);

    for (const bool yes : {true, false}) {
        zqtest::AnswerDialogs answer([yes](zq::ui::Form& form) {
            auto* w = dynamic_cast<TForm_Warning*>(&form);
            // ASSERT inside the lambda returns only from the lambda, so a wrong dialog fails the
            // test without clicking anything.
            ASSERT_NE(w, nullptr);
            hooks::Click(yes ? *w->Button_Yes : *w->Button_No);
        });
        // Warning_Ask returns true for Yes and false for No.
        EXPECT_EQ(Warning_Ask(nullptr, L"oben", L"mitte", L"unten"), yes);
    }
}

} // namespace
