// The logger's never-shown form: its three timers drive the recording on the user-interface
// thread (connecting to the driver, starting the setup, evaluating what the user reported
// as finished, the notices and the watch window's counters), while the listener thread
// answers the driver.
#pragma once

#include "FormWaiter.h"
#include "Form_Hint.h"
#include "LoggerMain.h"
#include "VurnThreadTimer.h"
#include "driver_client.h"
#include "nogui_RawLogEvaluation.h"
#include "recording_state.h"
#include "ui_component.h"
#include "watchlist.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Every place the logger reads or writes; empty fields are the product's own.
struct TLoggerPlaces {
    std::wstring ProgramFolder;  // translation, skins\stripe.png
    std::wstring SkinFolder;     // the watch window's and the notices' pictures
    std::wstring RawLogsFolder;  // the recordings ("logs_raw")
    std::wstring LogsFolder;     // the installation logs
    HKEY RunOnceRoot = HKEY_CURRENT_USER;
    std::wstring RunOnceKey = LOGGER_RUNONCE_KEY;
    std::wstring ProgramPath;    // the logger's own path for the RunOnce value
    std::wstring PortName;       // the driver's logger port
};

class TForm_Logger : public zq::ui::Form {
public:
    // FormCreate. The driver is reached on the first driver-events tick.
    TForm_Logger(const TLoggerCommandLine& commandLine, TLoggerPlaces places);
    ~TForm_Logger() override;
    std::wstring ClassName() const override { return L"TForm_Logger"; }

    zq::ui::TVurnThreadTimer* VurnThreadTimer_DrvEvents = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_HintWindows = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_LiveWindow = nullptr;

    // The watch window's buttons.
    void Tray_StopClick();
    void AbortLogging();
    // Message 991 from a second logger (a queue thread).
    void OnLogChannel(const BYTE* message, DWORD length);
    // The program's end: command 3 and the raw tree of the root evaluated last.
    void Finish();
    // Called once when the logger decides to end (the program quits its message loop).
    std::function<void()> OnEnd;

    TForm_ZQ5_Wait* Waiter() { return waiter_.get(); }
    THintWindows& Hints() { return *hints_; }
    TRecordingState& State() { return state_; }
    TPIDWatchList& MainList() { return mainList_; }
    TRawLogEvaluation& Evaluation() { return evaluation_; }
    // True once the logger has decided to end (the message loop is told to quit).
    bool Ending() const { return ending_; }
    bool RebootPending() const { return evaluation_.RebootPending; }
    // The result of the evaluation made last (for its notice).
    const Final_LogFile_Information& LastEvaluation() const { return lastResult_; }

    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

private:
    void LOAD_OPTIONS();
    void Refresh_MsiExec_List();
    void VurnThreadTimer_DrvEventsTimer();
    void VurnThreadTimer_HintWindowsTimer();
    void VurnThreadTimer_LiveWindowTimer();
    bool StartSetupLoop();
    void EvaluateFirstFlagged();
    bool HasRoot() const;
    bool NothingToRecord() const;
    void QueueBusy(const std::wstring& setupPath);
    void NotifyMainExeChannel();
    void WMQueryEndSession();
    void EndProgram();
    // After a reboot the system is given time to settle (unless "-NOWAIT").
    void RebootPause();

    TLoggerCommandLine commandLine_;
    TLoggerPlaces places_;
    TRecordingState state_;
    TPIDWatchList mainList_;
    TPIDWatchList msiExecList_;
    TDriverPort port_;
    std::unique_ptr<TDriverListener> listener_;
    TRawLogEvaluation evaluation_;
    std::unique_ptr<THintWindows> hints_;
    std::unique_ptr<TForm_ZQ5_Wait> waiter_;
    bool firstTick_ = true;
    bool inDriverTick_ = false;
    bool awaitingShellStart_ = false;
    bool rootEvaluated_ = false;
    bool ending_ = false;
    bool finished_ = false;
    Final_LogFile_Information lastResult_;
};
