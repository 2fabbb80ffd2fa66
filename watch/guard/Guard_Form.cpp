// The guard's never-shown form: tray icon and menu, timers, driver client, logger start.
#include "Guard_Form.h"

#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "debug_output.h"
#include "global.h"
#include "nogui_GuardOptions.h"
#include "stripeskins.h"
#include "vurn_apptools2.h"

#include <shellapi.h>

using namespace zq::ui;

namespace {

// WM_GUARD_TRAY is the tray icon's callback message (the mouse event in lParam); WM_GUARD_LOGGER
// carries the logger's state from a message thread in wParam (1 on, 0 off). HandleMessage handles
// both.
constexpr UINT WM_GUARD_TRAY = WM_APP + 0x106;
constexpr UINT WM_GUARD_LOGGER = WM_APP + 0x107;
// A plain window timer on window_, apart from the thread timers; with 333 ms per frame, the four
// busy frames go round in about 1.3 s.
constexpr UINT_PTR kAnimationTimer = 1;
constexpr UINT kAnimationMs = 333;
// At a tray start, Start pumps 250 ms, then tries up to 41 times with 250 ms between: at most
// about 250 + 41 × 250 = 10.5 s before the error icon.
constexpr int kDriverAttempts = 41;
constexpr DWORD kDriverAttemptMs = 250;
constexpr wchar_t kMainProgram[] = L"ZQ7.exe";

} // namespace

TForm_Ravolin::TForm_Ravolin(TGuardIpc& ipc, bool trayStart, std::wstring programFolder)
    : ipc_(ipc), trayStart_(trayStart), programFolder_(std::move(programFolder)) {
    Name = L"Form_Ravolin";
    SetCaption(L"ZQ6 Guard");
    SetVisible(false);
    // Intervals 250, 100, 100 and 1000. Start enables the tray, start-log and sanity timers; the
    // close-now timer runs only after a close request.
    VurnThreadTimer_TrayIcon = &MakeThreadTimer(*this, L"VurnThreadTimer_TrayIcon", 250, [this] { TrayTimerTick(); });
    VurnThreadTimer_StartLog = &MakeThreadTimer(*this, L"VurnThreadTimer_StartLog", 100, [this] { StartLogTimerTick(); });
    VurnThreadTimer_CloseNow = &MakeThreadTimer(*this, L"VurnThreadTimer_CloseNow", 100, [this] { CloseNowTick(); });
    VurnThreadTimer_SanityChecker =
        &MakeThreadTimer(*this, L"VurnThreadTimer_SanityChecker", 1000, [this] { SanityCheckerTick(); });

    AdvPopupMenu_Tray = &Make<TPopupMenu>();
    AdvPopupMenu_Tray->Name = L"AdvPopupMenu_Tray";
    // The captions given here are overwritten after the translation for Tray_OpenMainExe,
    // Tray_EnableGuard and Tray_Quit; the two hidden items keep theirs.
    Tray_OpenMainExe = &AdvPopupMenu_Tray->Add(L"Quorvane Tidewell \u00F6ffnen", [this](Component*) { Tray_OpenMainExeClick(); });
    Tray_OpenMainExe->Name = L"Tray_OpenMainExe";
    Tray_EnableGuard = &AdvPopupMenu_Tray->Add(L"Installationen \u00FCberwachen");
    Tray_EnableGuard->Name = L"Tray_EnableGuard";
    Tray_EnableGuard->Visible = false;
    // A failure to open the folder is not reported: the error text is dropped.
    Tray_DebugShowLogsFolder = &AdvPopupMenu_Tray->Add(L"Log-Ordner zeigen", [](Component*) {
        std::wstring error;
        Proc_ShellOpen(nullptr, g_Folders.LogsFolder, L"", error);
    });
    Tray_DebugShowLogsFolder->Name = L"Tray_DebugShowLogsFolder";
    Tray_DebugShowLogsFolder->Visible = false;
    Tray_Separator = &AdvPopupMenu_Tray->Add(L"-");
    Tray_Separator->Name = L"Tray_Separator";
    Tray_Quit = &AdvPopupMenu_Tray->Add(L"Beenden", [this](Component*) { Tray_QuitClick(); });
    Tray_Quit->Name = L"Tray_Quit";
    // The tray timer stops so that no tick shows the icon again while the form ends; BeginEnding
    // releases a setup held on a message thread, and the quit message ends Guard_Main's loop.
    OnClose = [this](Component*) {
        VurnThreadTimer_TrayIcon->SetEnabled(false);
        BeginEnding();
        // The shell removes the icon while the rest ends.
        if (THE_TrayIcon) THE_TrayIcon->BeginRemove();
        ::PostQuitMessage(0);
    };

    // FormCreate: texts, icons, options.
    Lang_TranslateForm(programFolder_ + L"\\translation", g_InterfaceLanguage, *this);
    // Set after Lang_TranslateForm, so these message texts take the place of whatever the form's
    // translation gave the three items.
    Tray_OpenMainExe->Caption = MESSAGE_ZQ5_GUARD_TRAY_OPENMAINEXE_ZQ7;
    Tray_EnableGuard->Caption = MESSAGE_ZQ5_GUARD_TRAY_ENABLEGUARD;
    Tray_Quit->Caption = MESSAGE_QUIT;
    Stripe().ErrorIndex = 1;
    Stripe().LoadFromStripeFile(programFolder_ + L"\\skins\\stripe.png");
    LoadIcons();
    LOAD_OPTIONS();

    // Kept once here; OnLoggerChanged captures it by value, so a message thread posts without
    // touching the form.
    window_ = Handle();
    // The shell broadcasts this message when the taskbar is made again; HandleMessage then
    // restores the icon. A zero result leaves that case out.
    taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    // The watch asks the driver through this form's port, both from a message thread during a hold
    // and from the sanity timer.
    watch_.QueryCounters = [this](DRIVER_STATUS& status) { return port_.QueryCounters(status); };
    // Posted: the tray icon belongs to the user-interface thread, and a message thread must
    // never wait for that thread.
    watch_.OnLoggerChanged = [window = window_](bool active) {
        ::PostMessageW(window, WM_GUARD_LOGGER, active ? 1 : 0, 0);
    };
    // The callback only marks the end and enables the close-now timer; the form itself is closed
    // by that timer's tick.
    ipc_.SetOnCloseRequest([this] {
        ipc_.Ending = true;
        VurnThreadTimer_CloseNow->SetEnabled(true);
    });
}

TForm_Ravolin::~TForm_Ravolin() {
    // Cleared first, so that a close request arriving during the teardown reaches no timer being
    // taken apart.
    ipc_.SetOnCloseRequest({});
    // Releasing any hold first means the join in port_.Disconnect does not wait out a hold of up
    // to HoldMs.
    BeginEnding();
    for (TVurnThreadTimer* t : {VurnThreadTimer_TrayIcon, VurnThreadTimer_StartLog, VurnThreadTimer_CloseNow,
                                VurnThreadTimer_SanityChecker})
        t->SetEnabled(false);
    if (window_) ::KillTimer(window_, kAnimationTimer);
    // The message threads use the watch: they end before it goes.
    port_.Disconnect();
    THE_TrayIcon.reset();
}

void TForm_Ravolin::LOAD_OPTIONS() {
    Guard_ReadOptionsIni();
    // Each reading of the options puts a default TSetupRecognition into the watch.
    watch_.Recognition = TSetupRecognition();
}

void TForm_Ravolin::LoadIcons() {
    TStripeSkinner& strip = Stripe();
    // The three state pictures are the 16-pixel strip cells 225, 71 and 5.
    strip.CopyToPicture(16, Image_Icon_Normal, GUARD_ICON_CELL_NORMAL, false, 1.0f);
    strip.CopyToPicture(16, Image_Icon_Waiting, GUARD_ICON_CELL_WAITING, false, 1.0f);
    strip.CopyToPicture(16, Image_Icon_Error, GUARD_ICON_CELL_ERROR, false, 1.0f);
    // The busy frames: the guard's symbol, with the refresh arrow, faded, with the arrow.
    ImageList_TrayIconWORK.Clear();
    strip.AddOneToImageList(ImageList_TrayIconWORK, GUARD_ICON_CELL_NORMAL, false, 1.0f);
    strip.CombineToImageList(ImageList_TrayIconWORK, GUARD_ICON_CELL_NORMAL, GUARD_ICON_CELL_BUSY_OVERLAY, false, 1.0f, 0, 0);
    strip.AddOneToImageList(ImageList_TrayIconWORK, GUARD_ICON_CELL_NORMAL, false, 0.55f);
    strip.CombineToImageList(ImageList_TrayIconWORK, GUARD_ICON_CELL_NORMAL, GUARD_ICON_CELL_BUSY_OVERLAY, false, 1.0f, 0, 0);
    // The icons are made once here; ShowTrayPicture picks one of them by the picture's address.
    normal_ = Guard_IconFromPicture(Image_Icon_Normal);
    waiting_ = Guard_IconFromPicture(Image_Icon_Waiting);
    error_ = Guard_IconFromPicture(Image_Icon_Error);
    frames_.clear();
    for (int i = 0; i < ImageList_TrayIconWORK.Count(); ++i)
        frames_.push_back(Guard_IconFromPicture(*ImageList_TrayIconWORK.Item(i)));
}

void TForm_Ravolin::Start() {
    // A normal start tries the driver once; when that fails, TrayTimerTick shows the waiting icon.
    if (!trayStart_) {
        Init_Treiber();
    } else {
        // At logon the driver may still be starting: the icon shows meanwhile.
        TrayTimerTick();
        // The window keeps handling messages during the driver wait, so the icon and its menu work
        // meanwhile.
        ProcessMessages();
        PumpMessagesFor(kDriverAttemptMs);
        for (int attempt = 0; attempt < kDriverAttempts && !Listening(); ++attempt) {
            Init_Treiber();
            if (!Listening()) PumpMessagesFor(kDriverAttemptMs);
        }
        ShowTrayPicture(Listening() ? Image_Icon_Normal : Image_Icon_Error);
    }
    // One reading of the driver's logger flag: a logger already running makes the icon animate
    // once it is shown, and new setups are passed over.
    if (Listening()) {
        DRIVER_STATUS status{};
        if (port_.QueryCounters(status)) watch_.SetLoggerActive(status.LoggerConnected != 0);
    }
    VurnThreadTimer_TrayIcon->SetEnabled(true);
    VurnThreadTimer_StartLog->SetEnabled(true);
    VurnThreadTimer_SanityChecker->SetEnabled(true);
    // A close request that came before the timers ran is acted on here.
    if (ipc_.CloseRequested) VurnThreadTimer_CloseNow->SetEnabled(true);
}

void TForm_Ravolin::Init_Treiber() {
    // Safe to repeat: a listening port returns at once, and Connect keeps a port already open.
    if (Listening()) return;
    if (!port_.Connect()) return;
    // Four receiving threads; each message is handled on its thread, so a held setup occupies one
    // of them for the hold.
    port_.StartListening(4, [this](const DRIVER_MESSAGE& message) { watch_.HandleMessage(message); });
    // Sent only once the threads listen, naming the logger's file name to the driver's
    // excluded-suffix command.
    if (Listening()) port_.SetExcludedSuffix(GUARD_LOGGER_FILE_NAME);
}

void TForm_Ravolin::ShowTrayPicture(const TPicture& picture) {
    // Only the three Image_Icon_ members are told apart; any other picture gives the normal icon.
    HICON icon = &picture == &Image_Icon_Error ? error_.get() : &picture == &Image_Icon_Waiting ? waiting_.get() : normal_.get();
    shownIcon_ = icon;
    // While animating, the choice is only kept in shownIcon_ and the busy frames stay on screen.
    if (THE_TrayIcon && !animating_) THE_TrayIcon->SetIcon(icon);
}

void TForm_Ravolin::TrayTimerTick() {
    // The timer keeps ticking until Show succeeds, e.g. at logon before the notification area
    // exists.
    if (THE_TrayIcon && THE_TrayIcon->Shown()) {
        VurnThreadTimer_TrayIcon->SetEnabled(false);
        return;
    }
    if (!THE_TrayIcon) THE_TrayIcon = std::make_unique<TGuardTrayIcon>(window_, WM_GUARD_TRAY, L"Quorvane Tidewell 7");
    // Not listening: the error icon after a tray start's driver wait, the waiting icon otherwise.
    const TPicture& picture = Listening() ? Image_Icon_Normal : trayStart_ ? Image_Icon_Error : Image_Icon_Waiting;
    ShowTrayPicture(picture);
    // No notification area yet: the next tick tries again.
    if (!THE_TrayIcon->Show(shownIcon_)) return;
    SetAnimation(watch_.LoggerActive());
    VurnThreadTimer_TrayIcon->SetEnabled(false);
    TrimWorkingSet();
}

// With no frames loaded, "on" falls into the else branch, and animating_ ends false.
void TForm_Ravolin::SetAnimation(bool on) {
    animating_ = on;
    frame_ = 0;
    if (on && !frames_.empty()) {
        ::SetTimer(window_, kAnimationTimer, kAnimationMs, nullptr);
        if (THE_TrayIcon) THE_TrayIcon->SetIcon(frames_[0].get());
    } else {
        animating_ = false;
        ::KillTimer(window_, kAnimationTimer);
        // Ending the animation always shows the normal icon, even when the error or waiting icon
        // was chosen before.
        shownIcon_ = normal_.get();
        if (THE_TrayIcon) THE_TrayIcon->SetIcon(shownIcon_);
    }
}

void TForm_Ravolin::StartLogTimerTick() {
    // Takes and clears the pending setup under the watch's lock: at most one logger start per
    // tick.
    const auto setup = watch_.TakePendingSetup();
    // StartLogger false: a logger was flagged as running when the setup was taken, so the setup is
    // dropped.
    if (!setup || !setup->StartLogger) return;
    const std::wstring command = Guard_LoggerCommandLine(programFolder_, setup->ProcessId, setup->ImagePath);
    // An empty command (a quote in the folder or the path) drops the setup, which is already
    // cleared.
    if (command.empty()) return;
    DebugLine(L"ZQGuard : starting the logger for PID=" + std::to_wstring(setup->ProcessId));
    StartProcess(command, programFolder_, SW_SHOWNORMAL);
}

void TForm_Ravolin::SanityCheckerTick() {
    // True means the driver no longer reports a logger and the flag was cleared; the busy
    // animation stops with it.
    if (watch_.SanityCheck()) SetAnimation(false);
}

void TForm_Ravolin::CloseNowTick() {
    // Disabled before closing, so a later tick cannot close a second time.
    VurnThreadTimer_CloseNow->SetEnabled(false);
    Close();
}

void TForm_Ravolin::Tray_OpenMainExeClick() {
    const std::wstring program = programFolder_ + L"\\" + kMainProgram;
    // Below major version 6 the main program is started directly; from 6 on, elevated, with the
    // error text written to the debugger only when there is one.
    if (App_System().MajorVersion < 6) {
        StartProcess(L"\"" + program + L"\"", programFolder_, SW_SHOWNORMAL);
    } else {
        std::wstring error;
        if (!StartProgramElevated(window_, program, L"", error) && !error.empty()) DebugLine(L"*** ZQGuard : " + error);
    }
    TrimWorkingSet();
}

void TForm_Ravolin::Tray_QuitClick() { Close(); }

void TForm_Ravolin::BeginEnding() {
    // StopWaiting sets the watch's event, so a hold waiting in WaitForLogger ends its pause at
    // once.
    ipc_.Ending = true;
    watch_.StopWaiting();
}

void TForm_Ravolin::ShowMenuAtCursor() {
    POINT pt{};
    ::GetCursorPos(&pt);
    AdvPopupMenu_Tray->Popup(window_, pt.x, pt.y);
    // Lets the menu close when the user clicks elsewhere next time.
    ::PostMessageW(window_, WM_NULL, 0, 0);
}

bool TForm_Ravolin::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_GUARD_TRAY) {
        const UINT mouse = static_cast<UINT>(lp);
        // A left or right button release and the context-menu event all open the same menu.
        if (mouse == WM_RBUTTONUP || mouse == WM_LBUTTONUP || mouse == WM_CONTEXTMENU) ShowMenuAtCursor();
        result = 0;
        return true;
    }
    if (msg == WM_GUARD_LOGGER) {
        SetAnimation(wp != 0);
        result = 0;
        return true;
    }
    if (msg == WM_TIMER && wp == kAnimationTimer) {
        if (animating_ && !frames_.empty() && THE_TrayIcon) {
            // The index wraps: with four frames it runs 0, 1, 2, 3, 0, …
            frame_ = (frame_ + 1) % static_cast<int>(frames_.size());
            THE_TrayIcon->SetIcon(frames_[static_cast<size_t>(frame_)].get());
        }
        result = 0;
        return true;
    }
    if (taskbarCreated_ != 0 && msg == taskbarCreated_) {
        if (THE_TrayIcon) THE_TrayIcon->Restore();
        result = 0;
        return true;
    }
    // At logoff the holds end at once, and the posted WM_CLOSE runs the normal close path after
    // this answer; TRUE lets the session end.
    if (msg == WM_QUERYENDSESSION) {
        BeginEnding();
        ::PostMessageW(window_, WM_CLOSE, 0, 0);
        result = TRUE;
        return true;
    }
    return Form::HandleMessage(msg, wp, lp, result);
}
