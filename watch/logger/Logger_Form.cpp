// The logger's never-shown form: start of the setup, the user's stop and abort, the
// evaluation of what was reported finished, the notices and the end of the program.
#include "Logger_Form.h"

#include "IPCClient.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "debug_output.h"
#include "global.h"
#include "nogui_GuardOptions.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "work_context.h"

using namespace zq::ui;

namespace {

// The hint timer's period is also handed to Tick as its countdown step, so the countdown follows
// the timer.
constexpr int kDriverEventsMs = 250;
constexpr int kHintWindowsMs = 250;
constexpr int kLiveWindowMs = 500;
// Time the driver gets to close the raw logs after command 3.
constexpr DWORD kStopSettleMs = 250;
// Skipped with -NOWAIT.
constexpr unsigned kRebootPauseMs = 4000;
// A pause after an evaluation that created no install entry.
constexpr DWORD kNothingCreatedWaitMs = 250;

} // namespace

// The timers are enabled only at the very end, after the hints, the listener and the watch window
// exist, so no tick reaches an empty pointer.
TForm_Logger::TForm_Logger(const TLoggerCommandLine& commandLine, TLoggerPlaces places)
    : commandLine_(commandLine),
      places_(std::move(places)),
      mainList_(places_.RawLogsFolder),
      msiExecList_(places_.RawLogsFolder) {
    // Empty places take the program's defaults; a caller may pass its own.
    if (places_.ProgramFolder.empty()) places_.ProgramFolder = App_System().ProgramFolder;
    // One skin for all of the logger's windows, the buttons' colours included.
    if (places_.SkinFolder.empty()) places_.SkinFolder = Skin_Folder().empty() ? Skin_GetFolder() : Skin_Folder();
    else Skin_SetFolder(places_.SkinFolder);
    if (places_.ProgramPath.empty()) places_.ProgramPath = App_ModuleFileName(nullptr);
    if (places_.PortName.empty()) places_.PortName = IFS_LOGGER_PORT_NAME;

    Name = L"Form_Logger";
    SetCaption(L"ZQ6 Logger");
    SetVisible(false);
    VurnThreadTimer_DrvEvents =
        &MakeThreadTimer(*this, L"VurnThreadTimer_DrvEvents", kDriverEventsMs, [this] { VurnThreadTimer_DrvEventsTimer(); });
    VurnThreadTimer_HintWindows = &MakeThreadTimer(*this, L"VurnThreadTimer_HintWindows", kHintWindowsMs,
                                                   [this] { VurnThreadTimer_HintWindowsTimer(); });
    VurnThreadTimer_LiveWindow = &MakeThreadTimer(*this, L"VurnThreadTimer_LiveWindow", kLiveWindowMs,
                                                  [this] { VurnThreadTimer_LiveWindowTimer(); });
    OnClose = [this](Component*) { EndProgram(); };
    // The hidden window hears of the end of the session.
    Handle();

    // FormCreate.
    Lang_TranslateForm(places_.ProgramFolder + L"\\translation", g_InterfaceLanguage, *this);
    const bool reboot = commandLine_.kind == TLoggerCommandLine::Kind::Reboot;
    if (reboot) RebootPause();
    Stripe().ErrorIndex = 1;
    // The strip is loaded before any notice asks it for an icon.
    Stripe().LoadFromStripeFile(places_.ProgramFolder + L"\\skins\\stripe.png");
    LOAD_OPTIONS();

    evaluation_.RawLogsFolder = places_.RawLogsFolder;
    evaluation_.LogsFolder = places_.LogsFolder;
    // Notices keep 40 pixels free above the work area's bottom on major version 6 and later.
    hints_ = std::make_unique<THintWindows>(places_.SkinFolder, App_System().MajorVersion >= 6 ? 40 : 0);

    TDriverListener::Services services;
    services.MainList = &mainList_;
    services.MsiExecList = &msiExecList_;
    services.State = &state_;
    services.Commands = &port_;
    services.RawLogsFolder = places_.RawLogsFolder.empty() ? g_Folders.RawLogsFolder : places_.RawLogsFolder;
    // The listener thread only queues: the watch window appears on the next hint tick.
    services.OnRootStarted = [this](const WATCHLIST_ENTRY& root) {
        hints_->QueueSetupStarted(root.ProcessName.empty() ? state_.Get().SetupPath : root.ProcessName);
    };
    listener_ = std::make_unique<TDriverListener>(std::move(services));

    if (!reboot) {
        // Running msiexec processes are watched from the start.
        Refresh_MsiExec_List();
        waiter_ = std::make_unique<TForm_ZQ5_Wait>(places_.SkinFolder);
        waiter_->OnStop = [this] { Tray_StopClick(); };
        waiter_->OnAbort = [this] { AbortLogging(); };
        if (commandLine_.kind == TLoggerCommandLine::Kind::Setup) state_.SetSetupPath(commandLine_.SetupPath);
        if (commandLine_.kind == TLoggerCommandLine::Kind::Pid) {
            state_.SetSetupPath(commandLine_.SetupPath);
            state_.SetSetupPid(commandLine_.Pid);
        }
        VurnThreadTimer_LiveWindow->SetEnabled(true);
    } else {
        RebootPause();
        // The reboot entry's start time is moved back by the earlier run: elapsed 60000 at tick
        // 500000 gives 440000.
        mainList_.Add_Reboot_Auswertung(commandLine_.Pid, ::GetTickCount() - commandLine_.ElapsedMs);
    }
    VurnThreadTimer_HintWindows->SetEnabled(true);
    VurnThreadTimer_DrvEvents->SetEnabled(true);
}

TForm_Logger::~TForm_Logger() {
    // Timers stop before Finish, so no tick runs during teardown; Finish returns at once if
    // Logger_Main already called it.
    for (TVurnThreadTimer* t : {VurnThreadTimer_DrvEvents, VurnThreadTimer_HintWindows, VurnThreadTimer_LiveWindow})
        t->SetEnabled(false);
    Finish();
}

void TForm_Logger::RebootPause() {
    if (commandLine_.NoWait) return;
    // Messages keep flowing during the pause.
    PumpMessagesFor(kRebootPauseMs);
}

void TForm_Logger::LOAD_OPTIONS() { Guard_ReadOptionsIni(); }

void TForm_Logger::Refresh_MsiExec_List() {
    msiExecList_.Clear();
    for (const DWORD pid : Proc_IdsByImageName(L"msiexec.exe")) msiExecList_.StartWatch_MsiExec(pid, 0, L"", L"msiexec.exe", 0);
}

bool TForm_Logger::HasRoot() const {
    for (const auto& entry : mainList_.Entries())
        if (entry.IsRoot()) return true;
    return false;
}

bool TForm_Logger::NothingToRecord() const {
    // A root, an awaited shell start or any queued notice keeps the logger running; otherwise it
    // ends once no setup path is pending and either no id was given or it was already handled.
    if (HasRoot() || awaitingShellStart_ || hints_->Count() > 0) return false;
    const auto s = state_.Get();
    return s.SetupPath.empty() && (s.SetupPid == 0 || s.SetupRecognised);
}

void TForm_Logger::QueueBusy(const std::wstring& setupPath) {
    HintItem item;
    item.Type = HINT_ALREADY_RECORDING;
    item.Name = setupPath;
    hints_->Queue(std::move(item));
}

void TForm_Logger::OnLogChannel(const BYTE* message, DWORD length) {
    // While a setup is recorded, a second one is refused and the recording stays as it is.
    LogChannelCallback(state_, message, length, [this](const std::wstring& path) {
        // Without a root the callback returns false and leaves the path to LogChannelCallback.
        if (!HasRoot()) return false;
        DebugLine(L"ZQ7Log: already recording, refused " + path);
        QueueBusy(path);
        return true;
    });
}

void TForm_Logger::VurnThreadTimer_DrvEventsTimer() {
    // The evaluation keeps messages flowing, and with them this timer's next ticks.
    if (ending_ || inDriverTick_) return;
    inDriverTick_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inDriverTick_};

    // The driver is connected on the first tick only, and never for a reboot evaluation.
    if (commandLine_.kind != TLoggerCommandLine::Kind::Reboot && firstTick_) {
        firstTick_ = false;
        if (!DriverConnectAndListen(port_, *listener_, places_.PortName)) {
            DebugLine(L"*ERROR ZQ7Log: no driver");
            HintItem item;
            item.Type = HINT_DRIVER_MISSING;
            hints_->Queue(std::move(item));
            // Marking the setup recognised and clearing its path keeps StartSetupLoop from
            // starting it.
            state_.SetRecognised(true);
            state_.SetSetupPath(L"");
            VurnThreadTimer_HintWindows->SetEnabled(true);
            // The notice ends the program when it closes.
            VurnThreadTimer_DrvEvents->SetEnabled(false);
            return;
        }
    }
    // False only after a package failed to start and the program ended.
    if (!StartSetupLoop()) return;

    const auto s = state_.Get();
    // After StartSetupLoop returned true, the else case means a pending path while the list
    // already holds entries, that is a second setup.
    if (s.SetupPid != 0 || s.SetupPath.empty() || s.SetupRecognised || mainList_.Count() == 0) {
        EvaluateFirstFlagged();
    } else {
        // A setup handed over while another is recorded.
        QueueBusy(s.SetupPath);
        state_.SetRecognised(true);
        state_.SetSetupPath(L"");
        VurnThreadTimer_HintWindows->SetEnabled(true);
    }
    // Checked after the evaluation, which may itself have ended the program.
    if (!ending_ && NothingToRecord()) {
        DebugLine(L"ZQ7Log: nothing to record");
        port_.DriverStopWatch();
        EndProgram();
    }
}

bool TForm_Logger::StartSetupLoop() {
    for (;;) {
        auto s = state_.Get();
        // A setup known by its process id becomes the recording's root.
        if (s.SetupPid != 0 && !s.SetupRecognised && mainList_.Count() == 0) {
            const std::wstring image = GetProcessImageName(s.SetupPid);
            if (!listener_->MakeSetupRoot(s.SetupPid, image))
                DebugLine(L"*ERROR ZQ7Log: no recording for PID=" + std::to_wstring(s.SetupPid));
            state_.SetRecognised(true);
            s = state_.Get();
        }
        // Any of these means nothing is left to start now.
        if (s.SetupPid != 0 || s.SetupPath.empty() || s.SetupRecognised || mainList_.Count() > 0) return true;

        // The listener takes the setup's process by its file name from here on.
        state_.ExpectSetup(s.SetupPath);
        const std::wstring name = Recording_UpperFileName(s.SetupPath);
        std::wstring error;
        // The name is upper-cased, so "setup.msi" goes the package way and "SETUP.EXE", or any
        // name shorter than four characters, goes through the shell.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, L".MSI") != 0) {
            const bool started = App_System().MajorVersion >= 6
                                     ? StartProgramElevated(Handle(), s.SetupPath, L"", error)
                                     : Proc_ShellOpen(Handle(), s.SetupPath, L"", error);
            // Cleared either way, so the next tick does not start the setup again.
            state_.SetSetupPath(L"");
            if (started) {
                // The report of the new process may come after the shell returned (an
                // elevated start goes through the consent service): the expected name
                // stays open until the listener has made the root.
                awaitingShellStart_ = true;
            } else {
                DebugLine(L"ZQ7Log: setup not started " + error);
                // Recognised with nothing started, so NothingToRecord can end the logger.
                state_.SetRecognised(true);
            }
            return true;
        }
        // An installer package: the installer client is the root, and every msiexec
        // process joins it by the same-image rule.
        const DWORD pid = StartProgramGetPid(Handle(), s.SetupPath, L"", error);
        if (pid == 0) {
            DebugLine(L"ZQ7Log: package not started " + error);
            port_.DriverStopWatch();
            EndProgram();
            return false;
        }
        // The loop runs again, and the id branch makes the installer client the root in this same
        // call.
        state_.SetSetupPid(pid);
    }
}

void TForm_Logger::EvaluateFirstFlagged() {
    // One finished root per tick; any others are evaluated on later ticks.
    const auto root = mainList_.FindFirstTerminated();
    if (!root) return;
    // A finished root ends the wait for the shell start.
    awaitingShellStart_ = false;
    // The watch window keeps painting during the evaluation; nothing but its end stops it.
    WorkContext work = WorkContext::Unattended();
    work.SetPump(App_ProcessMessages);
    // The result is kept in lastResult_; info refers to it.
    lastResult_ = evaluation_.RawLogFile_Auswerten(*root, work);
    const Final_LogFile_Information& info = lastResult_;
    rootEvaluated_ = true;
    mainList_.StopWatch(root->PID);
    if (info.InstallEntriesCreated == 0) PumpMessagesFor(kNothingCreatedWaitMs);
    HintItem item;
    item.Type = HINT_RECORDING_FINISHED;
    item.FileCount = info.FileCount;
    item.TotalBytes = info.TotalBytes;
    item.RegistryCount = info.RegistryCount;
    item.Tookms = info.Tookms;
    item.InstallEntriesCreated = info.InstallEntriesCreated;
    item.Name = info.DisplayName;
    item.LogFile = info.LogFile;
    item.UnreadableRecording = info.UnreadableRecording;
    hints_->Queue(std::move(item));
    VurnThreadTimer_HintWindows->SetEnabled(true);
    // The main program is told only when files or registry values were recorded.
    if (info.FileCount != 0 || info.RegistryCount != 0) NotifyMainExeChannel();
}

void TForm_Logger::NotifyMainExeChannel() {
    const uint32_t id = ID_NEW_INSTALLATION_LOG;
    Ipc_SendMessage(IPC_MAIN_CHANNEL, &id, sizeof(id), nullptr, 0, INFINITE, false);
}

void TForm_Logger::VurnThreadTimer_HintWindowsTimer() {
    if (ending_) return;
    // A closed finishing or driver notice stops the driver and ends the program.
    if (hints_->Tick(kHintWindowsMs, waiter_.get()) == HintTickResult::EndLogger) {
        port_.DriverStopWatch();
        EndProgram();
    }
}

void TForm_Logger::VurnThreadTimer_LiveWindowTimer() {
    if (ending_ || !waiter_ || !waiter_->Visible()) return;
    uint32_t logged = 0, open = 0;
    bool connected = false;
    // A failed query shows 0 logged files.
    if (!port_.DriverQueryCounters(logged, connected, open)) logged = 0;
    waiter_->ShowCounters(::GetTickCount(), logged, state_.RegistryChanges());
}

void TForm_Logger::Tray_StopClick() {
    if (waiter_) waiter_->Hide();
    port_.DriverStopWatch();
    ::Sleep(kStopSettleMs);
    // Every root not yet reported done is marked done, and the driver-events tick, enabled again
    // below, then evaluates them.
    for (const auto& entry : mainList_.Entries())
        if (entry.IsRoot() && !entry.SignalReceived_SetupIsDone) mainList_.SetSetupIsDone(entry.PID);
    VurnThreadTimer_DrvEvents->SetEnabled(true);
}

void TForm_Logger::AbortLogging() {
    if (waiter_) waiter_->Hide();
    port_.DriverStopWatch();
    ::Sleep(kStopSettleMs);
    // Raw logs are deleted only while no root has been evaluated.
    if (!rootEvaluated_)
        for (const auto& entry : mainList_.Entries())
            if (entry.IsRoot()) evaluation_.Clear_RAW_Log(entry.FolderName);
    mainList_.Clear();
    port_.DriverStopWatch();
    EndProgram();
}

void TForm_Logger::WMQueryEndSession() {
    // Set even without a root, so the evaluation knows a reboot is coming.
    evaluation_.RebootPending = true;
    // Only a recording that exists can be evaluated after the reboot.
    if (HasRoot()) {
        const auto s = state_.Get();
        // The RunOnce command carries the last root's id and how long it has run: started at
        // 440000 with the tick at 500000 gives 60000.
        Reg_WriteString(places_.RunOnceRoot, places_.RunOnceKey, LOGGER_RUNONCE_VALUE,
                        Logger_RunOnceCommand(places_.ProgramPath, s.LastRootPid, ::GetTickCount() - s.LastRootStartTime));
    }
}

void TForm_Logger::EndProgram() {
    // The flag makes this run once and makes every timer handler return at once from here on.
    if (ending_) return;
    ending_ = true;
    for (TVurnThreadTimer* t : {VurnThreadTimer_DrvEvents, VurnThreadTimer_HintWindows, VurnThreadTimer_LiveWindow})
        t->SetEnabled(false);
    // In Logger_Main OnEnd posts the quit message that ends the message loop.
    if (OnEnd) OnEnd();
}

void TForm_Logger::Finish() {
    if (finished_) return;
    finished_ = true;
    DebugLine(L"ZQLog: finalization start");
    // The driver stops reporting before the listener goes, so no process waits on an answer.
    port_.DriverStopWatch();
    if (listener_) listener_->Stop();
    port_.Close();
    evaluation_.Clear_RAW_Log();
    DebugLine(L"ZQLog: finalization done");
}

bool TForm_Logger::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_QUERYENDSESSION) {
        WMQueryEndSession();
        // TRUE lets the session end.
        result = TRUE;
        return true;
    }
    if (msg == WM_ENDSESSION) {
        // A nonzero wParam means the session really ends.
        if (wp) EndProgram();
        result = 0;
        return true;
    }
    return Form::HandleMessage(msg, wp, lp, result);
}
