// The notification-area icon of the guard.
#include "guard_tray.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <thread>

zq::unique_hicon Guard_IconFromPicture(const zq::ui::Bitmap32& picture) {
    if (picture.Empty()) return {};
    const int w = picture.Width(), h = picture.Height();
    BITMAPV5HEADER bi{};
    bi.bV5Size = sizeof(bi);
    bi.bV5Width = w;
    // A negative height makes row 0 the top row, matching picture.Row(0).
    bi.bV5Height = -h;  // top-down
    bi.bV5Planes = 1;
    bi.bV5BitCount = 32;
    bi.bV5Compression = BI_BITFIELDS;
    // These masks lay out each pixel in memory as blue, green, red, alpha.
    bi.bV5RedMask = 0x00FF0000;
    bi.bV5GreenMask = 0x0000FF00;
    bi.bV5BlueMask = 0x000000FF;
    bi.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    zq::unique_hdc screen(::CreateCompatibleDC(nullptr));
    zq::unique_hgdiobj color(::CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits,
                                                nullptr, 0));
    // Without a device context the DIB section fails too, and both failures end here with a null
    // icon.
    if (!color || !bits) return {};
    // Icons take straight (not premultiplied) alpha: the pixels go in as they are.
    for (int y = 0; y < h; ++y) std::memcpy(static_cast<BYTE*>(bits) + size_t(y) * w * 4, picture.Row(y), size_t(w) * 4);
    // The mask is a one-bit bitmap of the same size. Its contents are not set; the colour bitmap's
    // alpha supplies the shape.
    zq::unique_hgdiobj mask(::CreateBitmap(w, h, 1, 1, nullptr));
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = static_cast<HBITMAP>(color.get());
    info.hbmMask = static_cast<HBITMAP>(mask.get());
    // CreateIconIndirect makes its own copies of both bitmaps, so color and mask can be freed when
    // this function returns.
    return zq::unique_hicon(::CreateIconIndirect(&info));
}

TGuardTrayIcon::TGuardTrayIcon(HWND owner, UINT callbackMessage, const std::wstring& tip)
    : owner_(owner), message_(callbackMessage), tip_(tip) {}

TGuardTrayIcon::~TGuardTrayIcon() {
    // The wait is capped at 250 ms. The removing thread may still be running afterwards, but it
    // holds its own share of the event.
    BeginRemove();
    WaitRemoved(GUARD_TRAY_REMOVE_WAIT_MS);
}

void TGuardTrayIcon::BeginRemove() {
    // removing_ is set even when nothing is shown, so a later Show never adds the icon again.
    removing_ = true;
    if (!shown_) return;
    shown_ = false;
    NOTIFYICONDATAW data = Data();
    // This is a manual-reset event, created unset. If it cannot be created, the thread still
    // deletes the icon, and WaitRemoved returns true at once.
    auto removed = std::make_shared<zq::unique_handle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    try {
        // The request carries its own copy of the icon's data: nothing of this object is
        // touched once the thread runs.
        std::thread([data, removed]() mutable {
            ::Shell_NotifyIconW(NIM_DELETE, &data);
            if (*removed) ::SetEvent(removed->get());
        }).detach();
        // removed_ is stored only once the thread has started. If starting it throws, the icon is
        // deleted on this thread, and WaitRemoved then finds nothing to wait for.
        removed_ = std::move(removed);
    } catch (...) {
        ::Shell_NotifyIconW(NIM_DELETE, &data);
    }
}

bool TGuardTrayIcon::WaitRemoved(DWORD ms) const {
    // There is nothing to wait for when no thread was started or its event could not be created.
    if (!removed_ || !*removed_) return true;
    return ::WaitForSingleObject(removed_->get(), ms) == WAIT_OBJECT_0;
}

NOTIFYICONDATAW TGuardTrayIcon::Data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = owner_;
    // The id is always 1, so the owner window plus 1 names the same icon for add, modify and
    // delete.
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = message_;
    data.hIcon = icon_;
    // The tip is cut so the zero-filled last character stays as terminator; with the usual
    // 128-character field, a 200-character tip keeps 127.
    const size_t n = std::min(tip_.size(), std::size(data.szTip) - 1);
    std::wmemcpy(data.szTip, tip_.c_str(), n);
    return data;
}

bool TGuardTrayIcon::Show(HICON icon) {
    // The icon is stored even when nothing is shown, so Restore and a later Show use the latest
    // picture.
    icon_ = icon;
    if (removing_) return false;
    if (shown_) {
        SetIcon(icon);
        return true;
    }
    NOTIFYICONDATAW data = Data();
    // shown_ becomes true only when the shell accepted the icon, so SetIcon and Restore do nothing
    // after a failed add.
    shown_ = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    return shown_;
}

void TGuardTrayIcon::SetIcon(HICON icon) {
    icon_ = icon;
    if (!shown_) return;
    NOTIFYICONDATAW data = Data();
    // Only the icon flag is sent, so the tip and the callback message stay as they were added.
    data.uFlags = NIF_ICON;
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TGuardTrayIcon::Restore() {
    if (!shown_) return;
    // shown_ is cleared so that Show makes a fresh add rather than a modify. After BeginRemove,
    // shown_ is already false and nothing happens.
    shown_ = false;
    Show(icon_);
}
