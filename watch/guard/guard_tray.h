// The guard's icon in the notification area and the small icons made from strip cells.
#pragma once

#include "ui_bitmap32.h"
#include "win_handles.h"

#include <windows.h>

#include <string>

// An icon of the picture's size with its alpha channel; null when it cannot be made.
zq::unique_hicon Guard_IconFromPicture(const zq::ui::Bitmap32& picture);

// One icon of the notification area, owned by a window that receives its mouse messages
// as `callbackMessage` (lParam: the mouse message). Removed when the object goes.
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

private:
    NOTIFYICONDATAW Data() const;
    HWND owner_;
    UINT message_;
    std::wstring tip_;
    HICON icon_ = nullptr;
    bool shown_ = false;
};
