// Test hooks: messages as the system would send them, and window pictures via WM_PRINT.
#include "ui_testhooks.h"

#include "ui_gdi.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <iterator>

namespace zq::ui::testhooks {

namespace {

// The window that receives the mouse for this control and the point in its client area.
HWND MouseTarget(Control& c, int& x, int& y) {
    // A negative coordinate stands for the centre, so width 80 gives x 40. A windowed control
    // keeps its own point, but a windowless one is shifted into its parent's client area by Left
    // and Top (Left 10 makes x 40 into 50). With no parent the result is null, and callers then
    // send nothing.
    if (x < 0) x = c.Width() / 2;
    if (y < 0) y = c.Height() / 2;
    if (c.IsWindowed()) return static_cast<WinControl&>(c).Handle();
    WinControl* p = c.Parent();
    if (!p) return nullptr;
    x += c.Left();
    y += c.Top();
    return p->Handle();
}

// Each visible child is drawn at its offset from origin and clipped to its window size, first with
// its frame through WM_PRINT and then its client area through WM_PRINTCLIENT. SaveDC and RestoreDC
// undo the viewport and clip before the next sibling.
void PrintChildren(HWND parent, HDC dc, POINT origin) {
    for (HWND ch = ::GetWindow(parent, GW_CHILD); ch; ch = ::GetWindow(ch, GW_HWNDNEXT)) {
        // The style bit, not IsWindowVisible: a form that was never shown is pictured too.
        if (!(::GetWindowLongW(ch, GWL_STYLE) & WS_VISIBLE)) continue;
        RECT r;
        ::GetWindowRect(ch, &r);
        POINT tl{r.left, r.top};
        ::ScreenToClient(parent, &tl);
        POINT at{origin.x + tl.x, origin.y + tl.y};
        int saved = ::SaveDC(dc);
        ::SetViewportOrgEx(dc, at.x, at.y, nullptr);
        ::IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
        ::SendMessageW(ch, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_ERASEBKGND);
        // The client area starts inside the frame.
        POINT cl{0, 0};
        ::ClientToScreen(ch, &cl);
        // Difference between the client origin and the window's top-left, i.e. the frame and
        // caption thickness, so the client paint lands inside the frame.
        POINT off{cl.x - r.left, cl.y - r.top};
        ::SetViewportOrgEx(dc, at.x + off.x, at.y + off.y, nullptr);
        ::SendMessageW(ch, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
        ::RestoreDC(dc, saved);
        // Grandchildren are placed relative to this child's client origin, which already includes
        // the frame offset.
        PrintChildren(ch, dc, POINT{at.x + off.x, at.y + off.y});
    }
}

} // namespace

namespace {
// Running total of announced deliberate exceptions, added to by every call to
// ExpectSwallowedExceptions.
std::atomic<uint64_t> g_expectedSwallowed{0};
} // namespace

void ExpectSwallowedExceptions(uint64_t n) { g_expectedSwallowed.fetch_add(n); }

// Swallowed minus announced: two swallowed after announcing two gives 0.
uint64_t UnexpectedSwallowedExceptions() { return SwallowedExceptions() - g_expectedSwallowed.load(); }

Control* FindControl(Component& root, const std::wstring& name) {
    return dynamic_cast<Control*>(FindByName(root, name));
}

ControlState ReadState(Control& c) {
    ControlState s;
    s.className = c.ClassName();
    auto texts = c.SlotTexts();
    // Only the first slot is read; a control with no slots leaves text empty.
    if (!texts.empty()) s.text = texts[0];
    s.bounds = c.BoundsRect();
    POINT o = c.ClientOrigin();
    // Screen rectangle built from the client origin plus the control's own width and height.
    s.screenBounds = {o.x, o.y, o.x + c.Width(), o.y + c.Height()};
    s.visible = c.Visible();
    s.showing = c.Showing();
    s.enabled = c.Enabled();
    s.mouseInside = c.MouseInside();
    return s;
}

void MouseDown(Control& c, int x, int y) {
    HWND h = MouseTarget(c, x, y);
    if (!h) return;
    ::SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    // Pending messages, including any the handlers posted, run before returning, so the test sees
    // the effects.
    ProcessMessages();
}

void MouseUp(Control& c, int x, int y) {
    HWND h = MouseTarget(c, x, y);
    if (!h) return;
    ::SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    ProcessMessages();
}

void Click(Control& c, int x, int y) {
    HWND h = MouseTarget(c, x, y);
    if (!h) return;
    ::SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    ::SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    ProcessMessages();
}

void HoverEnter(Control& c, int x, int y) {
    HWND h = MouseTarget(c, x, y);
    if (!h) return;
    ::SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    ProcessMessages();
}

void HoverLeave(Control& c) {
    HWND h = c.IsWindowed() ? static_cast<WinControl&>(c).Handle() : (c.Parent() ? c.Parent()->Handle() : nullptr);
    if (!h) return;
    ::SendMessageW(h, WM_MOUSELEAVE, 0, 0);
    ProcessMessages();
}

void Key(Control& c, WORD vk) {
    HWND h = c.IsWindowed() ? static_cast<WinControl&>(c).Handle() : (c.Parent() ? c.Parent()->Handle() : nullptr);
    if (!h) return;
    ::SendMessageW(h, WM_KEYDOWN, vk, 1);
    ::SendMessageW(h, WM_KEYUP, vk, 0xC0000001);
    ProcessMessages();
}

void PressKey(Form& root, WORD vk, TShiftState modifiers) {
    HWND rootWnd = root.Handle();
    if (!rootWnd) return;
    // Re-evaluated for each post, because the key down may have moved the focus.
    auto focusWindow = [rootWnd] {
        HWND f = ::GetFocus();
        return f && ::GetAncestor(f, GA_ROOT) == rootWnd ? f : rootWnd;
    };
    // The real keyboard state is saved so the held modifiers are undone at the end and do not leak
    // into later checks.
    BYTE saved[256]{};
    ::GetKeyboardState(saved);
    BYTE held[256];
    std::copy(std::begin(saved), std::end(saved), std::begin(held));
    auto hold = [&](bool on, std::initializer_list<int> keys) {
        // 0x80 marks a key as down. An unrequested modifier is cleared, not left as it was, and
        // both the generic and the left-hand codes are set.
        for (int k : keys) held[k] = on ? 0x80 : 0;
    };
    hold(modifiers & ssShift, {VK_SHIFT, VK_LSHIFT});
    hold(modifiers & ssCtrl, {VK_CONTROL, VK_LCONTROL});
    hold(modifiers & ssAlt, {VK_MENU, VK_LMENU});
    ::SetKeyboardState(held);
    const bool alt = (modifiers & ssAlt) != 0;
    // Repeat count 1, the scan code in bits 16 to 23, and with Alt the context bit 29 together
    // with the WM_SYS variants of the messages.
    LPARAM lp = 1 | (static_cast<LPARAM>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16) | (alt ? (1 << 29) : 0);
    ::PostMessageW(focusWindow(), alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lp);
    // The down is processed before the release is posted, so a focus change it causes (Tab, for
    // example) decides where the up goes.
    ProcessMessages();
    // The release goes where the focus is now, as the system sends it.
    ::PostMessageW(focusWindow(), alt ? WM_SYSKEYUP : WM_KEYUP, vk, lp | 0xC0000000);
    ProcessMessages();
    ::SetKeyboardState(saved);
}

void Type(Control& c, const std::wstring& text) {
    HWND h = c.IsWindowed() ? static_cast<WinControl&>(c).Handle() : (c.Parent() ? c.Parent()->Handle() : nullptr);
    if (!h) return;
    // Each UTF-16 unit is a separate WM_CHAR with repeat count 1, so a surrogate pair arrives as
    // two messages.
    for (wchar_t ch : text) ::SendMessageW(h, WM_CHAR, ch, 1);
    ProcessMessages();
}

Bitmap32 Capture(HWND hwnd) {
    RECT rc;
    // An empty picture results for a null handle, an unreadable client rectangle or a zero-size
    // client area.
    if (!hwnd || !::GetClientRect(hwnd, &rc) || rc.right <= 0 || rc.bottom <= 0) return {};
    WindowDC screen(nullptr);
    unique_hdc mem(::CreateCompatibleDC(screen.get()));
    // The bitmap is made compatible with the screen DC, not the memory DC, so it has colour depth
    // instead of one bit per pixel.
    unique_hgdiobj bmp(::CreateCompatibleBitmap(screen.get(), rc.right, rc.bottom));
    SelectedObject selected(mem.get(), bmp.get());
    ::SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem.get()), PRF_CLIENT | PRF_ERASEBKGND);
    // The window's own client area is painted first, and the children are then painted over it
    // from origin 0,0.
    PrintChildren(hwnd, mem.get(), POINT{0, 0});
    return Bitmap32::FromDC(mem.get(), 0, 0, rc.right, rc.bottom);
}

Bitmap32 CaptureFromScreen(HWND hwnd) {
    RECT rc;
    if (!hwnd || !::GetClientRect(hwnd, &rc)) return {};
    WindowDC dc(hwnd);
    // The window's DC is read as it stands, without asking the window to paint, so this shows only
    // what is on screen.
    return Bitmap32::FromDC(dc.get(), 0, 0, rc.right, rc.bottom);
}

bool SaveScreenshot(HWND hwnd, const std::wstring& pngPath) {
    // This uses the WM_PRINT path, so the window need not be visible on the screen.
    return Capture(hwnd).SaveToPng(pngPath);
}

} // namespace zq::ui::testhooks
