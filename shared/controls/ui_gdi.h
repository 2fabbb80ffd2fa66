// Small GDI owners and helpers of the window layer: a window's device context that is
// released on scope exit, and solid fills and frames without loose brush handles.
#pragma once

#include <windows.h>

#include "win_handles.h"

namespace zq::ui {

class WindowDC {
public:
    explicit WindowDC(HWND hwnd = nullptr) noexcept : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
    ~WindowDC() {
        if (dc_) ::ReleaseDC(hwnd_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const noexcept { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

// The DC's own brush takes the colour: painting many small areas creates no GDI objects.
inline void FillSolid(HDC dc, const RECT& r, COLORREF c) {
    const COLORREF old = ::SetDCBrushColor(dc, c);
    ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
    ::SetDCBrushColor(dc, old);
}

inline void FrameSolid(HDC dc, const RECT& r, COLORREF c) {
    const COLORREF old = ::SetDCBrushColor(dc, c);
    ::FrameRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
    ::SetDCBrushColor(dc, old);
}

} // namespace zq::ui
