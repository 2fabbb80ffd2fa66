// The guard's form: never shown, it holds the notification-area icon with its menu, the
// four thread timers and the driver client, and starts the logger for a recognised setup.
#pragma once

#include "VurnThreadTimer.h"
#include "guard_driver.h"
#include "guard_ipc.h"
#include "guard_tray.h"
#include "ui_component.h"
#include "ui_stdctrls.h"

#include <memory>
#include <string>
#include <vector>

// Strip cells of the guard's icons: the install-with-logging symbol, the wait symbol and
// the error symbol; the busy frames lay the refresh arrow over the first.
inline constexpr int GUARD_ICON_CELL_NORMAL = 225;
inline constexpr int GUARD_ICON_CELL_WAITING = 71;
inline constexpr int GUARD_ICON_CELL_ERROR = 5;
inline constexpr int GUARD_ICON_CELL_BUSY_OVERLAY = 10;

class TForm_Ravolin : public zq::ui::Form {
public:
    // trayStart: started with "-TRAY" at logon. Builds every part, translates the form and
    // loads the icons and options; nothing reaches the driver before Start.
    TForm_Ravolin(TGuardIpc& ipc, bool trayStart, std::wstring programFolder);
    ~TForm_Ravolin() override;
    std::wstring ClassName() const override { return L"TForm_Ravolin"; }

    // The rest of the form's creation: the driver (at once, or waiting for it at logon),
    // the counters, the timers.
    void Start();

    zq::ui::TVurnThreadTimer* VurnThreadTimer_TrayIcon = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_StartLog = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_CloseNow = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_SanityChecker = nullptr;
    zq::ui::TPopupMenu* AdvPopupMenu_Tray = nullptr;
    zq::ui::TMenuItem* Tray_OpenMainExe = nullptr;
    zq::ui::TMenuItem* Tray_EnableGuard = nullptr;
    zq::ui::TMenuItem* Tray_DebugShowLogsFolder = nullptr;
    zq::ui::TMenuItem* Tray_Separator = nullptr;
    zq::ui::TMenuItem* Tray_Quit = nullptr;
    zq::ui::TPngImageList ImageList_TrayIconWORK{16, 16};
    zq::ui::TPicture Image_Icon_Normal;
    zq::ui::TPicture Image_Icon_Waiting;
    zq::ui::TPicture Image_Icon_Error;

    bool Listening() const { return port_.Listening(); }
    TGuardWatch& Watch() { return watch_; }
    // The icon now meant for the notification area (for checks): the busy frame's index
    // while animating, else -1.
    int AnimationFrame() const { return animating_ ? frame_ : -1; }

    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

private:
    void LOAD_OPTIONS();
    void LoadIcons();
    void Init_Treiber();
    void TrayTimerTick();
    void StartLogTimerTick();
    void SanityCheckerTick();
    void CloseNowTick();
    void Tray_OpenMainExeClick();
    void Tray_QuitClick();
    void ShowTrayPicture(const zq::ui::TPicture& picture);
    void SetAnimation(bool on);
    void ShowMenuAtCursor();
    void BeginEnding();

    TGuardIpc& ipc_;
    bool trayStart_;
    std::wstring programFolder_;
    TGuardDriverPort port_;
    TGuardWatch watch_;
    std::unique_ptr<TGuardTrayIcon> THE_TrayIcon;
    std::vector<zq::unique_hicon> frames_;
    zq::unique_hicon normal_, waiting_, error_;
    HICON shownIcon_ = nullptr;
    bool animating_ = false;
    int frame_ = 0;
    HWND window_ = nullptr;
    UINT taskbarCreated_ = 0;
};
