// The guard's icon in the notification area and the small icons made from strip cells.
#pragma once

#include "ui_bitmap32.h"
#include "win_handles.h"

#include <windows.h>

#include <memory>
#include <string>

// An icon of the picture's size with its alpha channel; null when it cannot be made.
zq::unique_hicon Guard_IconFromPicture(const zq::ui::Bitmap32& picture);

// One icon of the notification area, owned by a window that receives its mouse messages
// as `callbackMessage` (lParam: the mouse message). Removed when the object goes; that
// waits at most GUARD_TRAY_REMOVE_WAIT_MS for the shell.
class TGuardTrayIcon {
public:
    TGuardTrayIcon(HWND owner, UINT callbackMessage, const std::wstring& tip);
    ~TGuardTrayIcon();
    TGuardTrayIcon(const TGuardTrayIcon&) = delete;
    TGuardTrayIcon& operator=(const TGuardTrayIcon&) = delete;

    // Adds the icon; false when the shell did not take it (no notification area yet).
    bool Show(HICON icon);
    bool Shown() const { return shown_; }
    // Changes the picture of a shown icon.
    void SetIcon(HICON icon);
    // Shows the icon again after Explorer restarted (its notification area is new).
    void Restore();
    // Asks the shell to remove the icon without waiting for its answer: the shell may take
    // seconds over it, and an ending program need not wait that long. The icon stays
    // removed.
    void BeginRemove();
    // Waits until the shell has removed the icon, at most ms; true once it has (or when
    // there was nothing to remove).
    bool WaitRemoved(DWORD ms) const;

private:
    NOTIFYICONDATAW Data() const;
    HWND owner_;
    UINT message_;
    std::wstring tip_;
    HICON icon_ = nullptr;
    bool shown_ = false;
    bool removing_ = false;
    // Set by the removing thread when the shell has answered; shared with that thread,
    // which may outlive the object.
    std::shared_ptr<zq::unique_handle> removed_;
};

inline constexpr DWORD GUARD_TRAY_REMOVE_WAIT_MS = 250;
