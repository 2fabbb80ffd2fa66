// Small GDI owners and helpers of the window layer: a window's device context that is
// released and an object selection that is undone on scope exit, and solid fills and
// frames without loose brush handles.
#pragma once

#include <windows.h>

#include "win_handles.h"

namespace zq::ui {

// A device context borrowed from a window and released on scope exit: `WindowDC` is the
// client area's (GetDC; the screen's for a null window), `WholeWindowDC` the whole
// window's, frame included (GetWindowDC), for windows that paint their own frame.
namespace detail {
inline HDC client_dc(HWND hwnd) noexcept { return ::GetDC(hwnd); }
inline HDC whole_window_dc(HWND hwnd) noexcept { return ::GetWindowDC(hwnd); }
} // namespace detail

template <HDC (*Acquire)(HWND)>
class BorrowedDC {
public:
    explicit BorrowedDC(HWND hwnd = nullptr) noexcept : hwnd_(hwnd), dc_(Acquire(hwnd)) {}
    ~BorrowedDC() {
        if (dc_) ::ReleaseDC(hwnd_, dc_);
    }
    BorrowedDC(const BorrowedDC&) = delete;
    BorrowedDC& operator=(const BorrowedDC&) = delete;
    HDC get() const noexcept { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};
using WindowDC = BorrowedDC<detail::client_dc>;
using WholeWindowDC = BorrowedDC<detail::whole_window_dc>;

// Selects a pen, brush, font or bitmap into a device context and puts the one it
// replaced back on scope exit. Declare it after the owner of the selected object, so that
// the object is deselected before it is deleted.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(::SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (old_ && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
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
