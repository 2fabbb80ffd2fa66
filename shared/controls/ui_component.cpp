// Component ownership, control bounds and state, and the one window procedure that
// paints windowless children and hands them the mouse.
#include "debug_output.h"

#include "ui_component.h"
#include "ui_gdi.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <exception>
#include <map>
#include <mutex>
#include <tuple>

namespace zq::ui {

namespace {

constexpr wchar_t kControlClass[] = L"ZqControl";
constexpr wchar_t kObjectProp[] = L"ZqControlObject";

// Null for a null handle or for a window that never got the property, such as one not made here.
WinControl* ObjectOf(HWND hwnd) {
    return hwnd ? static_cast<WinControl*>(::GetPropW(hwnd, kObjectProp)) : nullptr;
}

// The comparison is ordinal and ignores case, not locale rules; component names are looked up this
// way.
bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

// Brushes are cached per colour and kept for the life of the process; callers must not delete the
// handle returned.
HBRUSH BrushFor(COLORREF c) {
    static std::map<COLORREF, unique_hgdiobj> brushes;
    auto& b = brushes[c];
    if (!b) b.reset(::CreateSolidBrush(c));
    return static_cast<HBRUSH>(b.get());
}

// The first id handed out is 1001; each call returns the next one, so child ids in a parent
// differ.
UINT_PTR NextChildId() {
    static UINT_PTR id = 1000;
    return ++id;
}

// ---- keyboard focus of windowless controls
// Per top-level window, the windowless control that has the focus while its parent window
// holds the system's focus. A dialog taking the focus leaves the main window's entry alone,
// so its control has the focus again when the dialog is gone.
std::vector<std::pair<HWND, Control*>>& FocusHints() {
    // Holds at most one entry per root and one per control, because SetFocusHint removes both
    // kinds of clash before adding.
    static std::vector<std::pair<HWND, Control*>> hints;
    return hints;
}

HWND RootOf(HWND h) { return h ? ::GetAncestor(h, GA_ROOT) : nullptr; }

Control* FocusHint(HWND root) {
    for (auto& [r, c] : FocusHints())
        if (r == root) return c;
    return nullptr;
}

// Passing a null control only clears the root's entry.
void SetFocusHint(HWND root, Control* c) {
    auto& hints = FocusHints();
    std::erase_if(hints, [&](const auto& e) { return e.first == root || e.second == c; });
    if (c) hints.emplace_back(root, c);
}

// Called when a control is destroyed, hidden or disabled, so no entry points at a control that is
// gone or cannot take the focus.
void DropFocusHint(const Control* c) {
    std::erase_if(FocusHints(), [&](const auto& e) { return e.second == c; });
}

// Null when the control has no parent or the parent's window is not created yet.
HWND ParentWindowOf(const Control* c) { return c && c->Parent() ? c->Parent()->HandleIfCreated() : nullptr; }

// The control a key sent to this window is for: the window's focused windowless child,
// else the window's own control (or that of the nearest parent window that has one).
Control* KeyTarget(HWND target) {
    // The hint counts only if its parent window is exactly the target and it is showing and
    // enabled; otherwise the search walks up the window chain to the first window that has an
    // object.
    Control* hint = FocusHint(RootOf(target));
    if (hint && ParentWindowOf(hint) == target && hint->Showing() && hint->Enabled()) return hint;
    for (HWND h = target; h; h = ::GetAncestor(h, GA_PARENT))
        if (WinControl* w = ObjectOf(h)) return w;
    return nullptr;
}

// The entry stays while other windows of the root have the focus (activation passes the
// focus through the top-level window first): it counts again, mark included, once its
// parent window has the focus back.
void WindowGotFocus(HWND h) {
    // Repaints the hinted control so its focus mark appears; PaintTo draws the mark only while
    // this window has the system focus.
    if (Control* hint = FocusHint(RootOf(h)); hint && ParentWindowOf(hint) == h) hint->Invalidate();
}

// Repaints so the mark is drawn without focus, which removes it.
void WindowLostFocus(HWND h) {
    if (Control* hint = FocusHint(RootOf(h)); hint && ParentWindowOf(hint) == h) hint->Invalidate();
}

// Keys that a window takes from the dialog handling. TranslateMessage has already queued
// the character of a key that was used here: it belongs to nobody now.
bool RouteDialogKey(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Only a Form at the root gives dialog keys; other roots leave the key to normal handling.
    auto* form = dynamic_cast<Form*>(ObjectOf(RootOf(hwnd)));
    if (!form || !form->DialogKey(hwnd, msg, wp, lp)) return false;
    UINT charMsg = msg == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    MSG m;
    // The handler may have destroyed the window, so the queue is only searched while it still
    // exists.
    if (::IsWindow(hwnd)) ::PeekMessageW(&m, hwnd, charMsg, charMsg, PM_REMOVE);
    return true;
}

// Siblings are sorted top to bottom, then left to right; stable_sort keeps child order for equal
// positions. Recursion is depth first, and a hidden or disabled container is skipped together with
// all its children.
void CollectControls(WinControl& parent, std::vector<Control*>& out, bool tabStopsOnly) {
    std::vector<Control*> kids = parent.Controls();
    std::stable_sort(kids.begin(), kids.end(), [](const Control* a, const Control* b) {
        return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
    });
    for (Control* c : kids) {
        if (!c->Visible() || !c->Enabled()) continue;
        if (c->TabStop || !tabStopsOnly) out.push_back(c);
        if (auto* w = dynamic_cast<WinControl*>(c)) CollectControls(*w, out, tabStopsOnly);
    }
}

TShiftState ShiftNow(UINT msg, LPARAM lp) {
    TShiftState s = 0;
    if (::GetKeyState(VK_SHIFT) < 0) s |= ssShift;
    if (::GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
    // For WM_SYSKEYDOWN, bit 29 of lParam is the context code that says Alt was down; other
    // messages ask the key state.
    if (msg == WM_SYSKEYDOWN ? (lp & (1 << 29)) != 0 : ::GetKeyState(VK_MENU) < 0) s |= ssAlt;
    return s;
}

bool Usable(const Control* c) { return c && c->Showing() && c->Enabled(); }

// Upper-cases the local copy in place with the user locale's rules.
wchar_t UpperChar(wchar_t c) {
    ::CharUpperBuffW(&c, 1);
    return c;
}

} // namespace

// A set high bit means the low byte is a system colour index: for example, 0x80000005 gives
// GetSysColor(5). Otherwise the low 24 bits are taken as the COLORREF.
COLORREF ColorToRGB(TColor c) {
    if (c & 0x80000000u) return ::GetSysColor(static_cast<int>(c & 0xFF));
    return c & 0x00FFFFFFu;
}

// Fonts are cached by face, height and style flags (colour does not shape the font) and kept for
// the process's life. If creation fails, the stock GUI font stands in.
HFONT TFont::Handle() const {
    using Key = std::tuple<std::wstring, int, bool, bool, bool, bool>;
    static std::map<Key, unique_hgdiobj> fonts;
    auto& f = fonts[Key{Name, Height, Bold, Italic, Underline, StrikeOut}];
    if (!f) {
        LOGFONTW lf{};
        lf.lfHeight = Height;
        lf.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = Italic;
        lf.lfUnderline = Underline;
        lf.lfStrikeOut = StrikeOut;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = CLEARTYPE_QUALITY;
        // lstrcpynW cuts a longer face name to LF_FACESIZE - 1 characters plus the terminator.
        lstrcpynW(lf.lfFaceName, Name.c_str(), LF_FACESIZE);
        f.reset(::CreateFontIndirectW(&lf));
        if (!f) f.reset(::GetStockObject(DEFAULT_GUI_FONT));
    }
    return static_cast<HFONT>(f.get());
}

void DrawFocusMark(HDC dc, const RECT& r) {
    // An 8×8 checkerboard pattern brush, made once on first use.
    static unique_hgdiobj brush = [] {
        static const WORD bits[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
        unique_hgdiobj bmp(::CreateBitmap(8, 8, 1, 1, bits));
        return unique_hgdiobj(::CreatePatternBrush(static_cast<HBITMAP>(bmp.get())));
    }();
    // A rectangle under 2 pixels in either direction gets no mark.
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    // With a monochrome pattern brush, the text and background colours map the pattern's bits.
    // PATINVERT XORs the pixels, so drawing the mark twice restores them. The side strips skip the
    // corner pixels the top and bottom rows already inverted.
    COLORREF oldText = ::SetTextColor(dc, RGB(0, 0, 0));
    COLORREF oldBack = ::SetBkColor(dc, RGB(255, 255, 255));
    SelectedObject selected(dc, brush.get());
    int w = r.right - r.left, h = r.bottom - r.top;
    ::PatBlt(dc, r.left, r.top, w, 1, PATINVERT);
    ::PatBlt(dc, r.left, r.bottom - 1, w, 1, PATINVERT);
    ::PatBlt(dc, r.left, r.top + 1, 1, h - 2, PATINVERT);
    ::PatBlt(dc, r.right - 1, r.top + 1, 1, h - 2, PATINVERT);
    ::SetTextColor(dc, oldText);
    ::SetBkColor(dc, oldBack);
}


namespace {
constexpr UINT kCaptionFlags = DT_SINGLELINE | DT_NOCLIP | DT_LEFT | DT_TOP;
}

void DrawCaptionText(HDC dc, int x, int y, const std::wstring& text) {
    // Without '&', the text goes straight out. With it, DrawTextW does prefix handling: "&&" shows
    // one '&' and the marked letter is underlined.
    if (text.find(L'&') == std::wstring::npos) {
        ::TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
        return;
    }
    // An empty rectangle with DT_NOCLIP draws the single line from (x, y) without clipping.
    RECT r{x, y, x, y};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, kCaptionFlags);
}

// Measured the same way it is drawn, so the prefix '&' adds no width and both paths agree.
SIZE MeasureCaptionText(HDC dc, const std::wstring& text) {
    SIZE sz{0, 0};
    if (text.find(L'&') == std::wstring::npos) {
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
        return sz;
    }
    RECT r{0, 0, 0, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, kCaptionFlags | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// ---------------------------------------------------------------- Component

Component::~Component() {
    // Later components may refer to earlier ones (children to their parents).
    while (!owned_.empty()) {
        // Each entry leaves owned_ before its destructor runs, so destruction goes in reverse
        // order of adoption, and anything that destructor does to this list never touches the
        // element being destroyed.
        auto last = std::move(owned_.back());
        owned_.pop_back();
        last.reset();
    }
}

// The order of adoption sets the order of destruction: last adopted, first freed.
void Component::Adopt(std::unique_ptr<Component> child) {
    child->owner_ = this;
    owned_.push_back(std::move(child));
}

// A pointer this component does not own is ignored. The entry is erased before the object is
// destroyed, for the same reason as in the destructor.
void Component::Free(Component* c) {
    auto it = std::find_if(owned_.begin(), owned_.end(), [c](const auto& p) { return p.get() == c; });
    if (it == owned_.end()) return;
    auto keep = std::move(*it);
    owned_.erase(it);
    keep.reset();
}

// Searches only directly owned components and returns the first name that matches, ignoring case.
Component* Component::FindComponent(const std::wstring& name) const {
    for (const auto& c : owned_)
        if (EqualNoCase(c->Name, name)) return c.get();
    return nullptr;
}

// Starts at this component itself, so a Form finds itself.
Form* Component::OwnerForm() {
    for (Component* c = this; c; c = c->owner_)
        if (auto* f = dynamic_cast<Form*>(c)) return f;
    return nullptr;
}

// Depth first and root included; the first match in creation order wins.
Component* FindByName(Component& root, const std::wstring& name) {
    if (EqualNoCase(root.Name, name)) return &root;
    for (const auto& c : root.Components())
        if (Component* hit = FindByName(*c, name)) return hit;
    return nullptr;
}

// ---------------------------------------------------------------- Control

Control::~Control() {
    // Removes the focus entry so no hint is left pointing at freed memory. RemoveChild also clears
    // the parent's hover and capture pointers to this control.
    DropFocusHint(this);
    if (parent_) {
        // A windowless control's pixels are its parent's: unless the parent draws that
        // place again, the screen keeps showing the control after it is gone.
        Control::Invalidate();
        parent_->RemoveChild(this);
    }
}

void Control::SetParent(WinControl* parent) {
    if (parent == parent_) return;
    // The old place is invalidated before the move and the new place after it, so both areas
    // repaint.
    Invalidate();
    if (parent_) parent_->RemoveChild(this);
    parent_ = parent;
    if (parent_) parent_->AddChild(this);
    // A windowed control with a window is moved under the new parent's window, or destroyed if
    // that parent has none. One without a window gets it created when the new parent already has
    // one.
    if (auto* self = dynamic_cast<WinControl*>(this)) {
        if (self->HandleAllocated()) {
            if (parent_ && parent_->HandleAllocated())
                ::SetParent(self->HandleIfCreated(), parent_->Handle());
            else
                self->DestroyHandle();
        } else if (parent_ && parent_->HandleAllocated()) {
            self->Handle();
        }
    }
    Invalidate();
}

void Control::SetBounds(int left, int top, int width, int height) {
    // What a smaller parent cut off is given back when it grows again.
    cutWidth_ = std::max(-width, 0);
    cutHeight_ = std::max(-height, 0);
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    // A windowless control invalidates its old area; a windowed one moves its own window in
    // BoundsChanged.
    if (!IsWindowed()) Invalidate();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    BoundsChanged();
    // aligning_ stops Realign from restarting while the parent is placing its children itself.
    if (align_ != TAlign::alNone && parent_ && !parent_->aligning_) parent_->Realign();
}

void Control::SetAlign(TAlign a) {
    if (a == align_) return;
    align_ = a;
    if (parent_) parent_->Realign();
}

void Control::SetVisible(bool v) {
    if (v == visible_) return;
    if (!v) Invalidate();
    if (!v) DropFocusHint(this);
    visible_ = v;
    VisibleChanged();
    // Realign skips hidden controls, so a visibility change of an aligned control reflows its
    // siblings.
    if (align_ != TAlign::alNone && parent_) parent_->Realign();
}

void Control::VisibleChanged() {
    // A control hidden under the mouse gets its MouseLeave through the parent's hover change.
    if (!visible_ && mouse_inside_ && parent_) parent_->SetHover(nullptr);
    Invalidate();
}

void Control::SetEnabled(bool v) {
    if (v == enabled_) return;
    if (!v) DropFocusHint(this);
    enabled_ = v;
    EnabledChanged();
}

// True only if this control and every parent are visible; the window's own state is not consulted.
bool Control::Showing() const {
    for (const Control* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

void Control::SetFont(const TFont& f) {
    if (f == font_) return;
    font_ = f;
    FontChanged();
}

void Control::SetColor(TColor c) {
    if (c == color_) return;
    color_ = c;
    Invalidate();
}

void Control::SetCaption(const std::wstring& text) {
    if (text == caption_) return;
    caption_ = text;
    TextChanged();
}

// A windowed control with a window gives the screen position of its client origin. Otherwise
// left/top are turned into screen coordinates through the parent's window. Without one, they stay
// parent-relative.
POINT Control::ClientOrigin() const {
    POINT pt{left_, top_};
    if (IsWindowed()) {
        if (HWND h = static_cast<const WinControl*>(this)->HandleIfCreated()) {
            pt = {0, 0};
            ::ClientToScreen(h, &pt);
            return pt;
        }
    }
    if (parent_ && parent_->HandleAllocated()) ::ClientToScreen(parent_->HandleIfCreated(), &pt);
    return pt;
}

bool Control::ParentHasWindow() const { return parent_ && parent_->HandleAllocated(); }

// The background is not erased, because PaintTo fills it itself.
void Control::Invalidate() {
    if (parent_ && parent_->HandleAllocated()) {
        RECT r = BoundsRect();
        ::InvalidateRect(parent_->HandleIfCreated(), &r, FALSE);
    }
}

// UpdateWindow paints the invalid area at once instead of waiting for WM_PAINT.
void Control::Repaint() {
    Invalidate();
    if (parent_ && parent_->HandleAllocated()) ::UpdateWindow(parent_->HandleIfCreated());
}

// mouse_inside_ is tracked even while disabled; only the event is held back.
void Control::MouseEnter() {
    mouse_inside_ = true;
    if (enabled_ && OnMouseEnter) OnMouseEnter(this);
}

void Control::MouseLeave() {
    mouse_inside_ = false;
    if (enabled_ && OnMouseLeave) OnMouseLeave(this);
}

void Control::MouseDown(TMouseButton button, WPARAM keys, int x, int y) {
    // Only a left press sets pressed_, and RouteMouse clicks only a control whose pressed_ was
    // set.
    if (button == TMouseButton::Left) pressed_ = true;
    if (OnMouseDown) OnMouseDown(this, button, keys, x, y);
}

void Control::MouseUp(TMouseButton button, WPARAM keys, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, keys, x, y);
}

void Control::MouseMove(WPARAM keys, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, keys, x, y);
}

void Control::Click() {
    if (OnClick) OnClick(this);
}

// Needs TabStop, Showing(), and every control up the parent chain enabled.
bool Control::CanFocus() const {
    if (!TabStop || !Showing()) return false;
    for (const Control* c = this; c; c = c->parent_)
        if (!c->enabled_) return false;
    return true;
}

bool Control::Focused() const { return FocusedControl() == this; }

void Control::SetFocus() {
    if (IsWindowed()) {
        // Handle() creates the window on demand before it takes the system focus.
        if (HWND h = static_cast<WinControl*>(this)->Handle()) ::SetFocus(h);
        return;
    }
    // A windowless control records itself as the root's focus entry and then focuses its parent
    // window. The previous holder repaints to drop its mark.
    HWND ph = parent_ ? parent_->Handle() : nullptr;
    if (!ph) return;
    HWND root = RootOf(ph);
    Control* old = FocusHint(root);
    SetFocusHint(root, this);
    if (old && old != this) old->Invalidate();
    // The window's WM_SETFOCUS keeps the entry: it is this control's parent.
    if (::GetFocus() != ph) ::SetFocus(ph);
    Invalidate();
}

// OnKeyDown may set key to 0 to consume it. Enter or Space with no modifiers becomes a click when
// OnClick is set. The result is true when the key was used.
bool Control::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) {
        OnKeyDown(this, key, shift);
        if (key == 0) return true;
    }
    if ((key == VK_RETURN || key == VK_SPACE) && shift == 0 && OnClick) {
        Click();  // may free the control
        return true;
    }
    return false;
}

wchar_t Control::Accelerator() const {
    // Only controls that take the focus draw the marked letter.
    if (!TabStop || TextSlot() != TextSlotKind::Caption) return 0;
    const std::wstring text = Caption();
    // Examples: "Save &As" gives 'A', "R&&D" gives none, "& x" gives none, and a trailing '&' is
    // never examined.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&') continue;
        if (text[i + 1] != L'&') return ::iswspace(text[i + 1]) ? 0 : UpperChar(text[i + 1]);
        ++i;  // "&&" is a plain "&"
    }
    return 0;
}

void Control::AcceleratorPressed() {
    // The click happens even when the control cannot take the focus.
    if (CanFocus()) SetFocus();
    Click();
}

// Null when the system focus is outside this layer's windows.
Control* FocusedControl() { return KeyTarget(::GetFocus()); }

// ---------------------------------------------------------------- swallowed exceptions

namespace {

// The count is atomic; the text is guarded by the mutex and holds only the latest note.
std::atomic<uint64_t> g_swallowed{0};
std::mutex g_swallowedTextLock;
std::wstring g_swallowedText;

std::wstring WidenWhat(const char* what) {
    std::string s = what ? what : "";
    // what() texts are narrow; most are ASCII, the rest shown in the ANSI code page.
    int n = ::MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

} // namespace

// Must be called inside a catch block, because the bare rethrow with no active exception calls
// std::terminate. For example, it records "*** exception in a window handler: bad allocation".
void NoteSwallowedException(const wchar_t* where) {
    std::wstring text = L"*** exception in ";
    text += where;
    try {
        throw;
    } catch (const std::exception& e) {
        text += L": ";
        text += WidenWhat(e.what());
    } catch (...) {
        text += L" (not a std::exception)";
    }
    {
        std::lock_guard<std::mutex> lock(g_swallowedTextLock);
        g_swallowedText = text;
    }
    g_swallowed.fetch_add(1);
    DebugLine(text);
}

uint64_t SwallowedExceptionCount() { return g_swallowed.load(); }

std::wstring LastSwallowedException() {
    std::lock_guard<std::mutex> lock(g_swallowedTextLock);
    return g_swallowedText;
}

// ---------------------------------------------------------------- WinControl

LRESULT CALLBACK ControlWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WinControl* self = nullptr;
    // WM_NCCREATE brings the this pointer passed in Handle(), so hwnd_ is set before
    // CreateWindowExW returns. Messages that arrive before it find no object and get default
    // handling.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        self = static_cast<WinControl*>(cs->lpCreateParams);
        ::SetPropW(hwnd, kObjectProp, self);
        self->hwnd_.reset(hwnd);
    } else {
        self = ObjectOf(hwnd);
    }
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    // The last message: the property is removed, and the handle is released without destroying it,
    // so a later DestroyHandle has nothing to reset.
    if (msg == WM_NCDESTROY) {
        ::RemovePropW(hwnd, kObjectProp);
        self->hwnd_.release();
        self->hover_ = self->captured_ = nullptr;
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
    LRESULT result = 0;
    // Page handlers run inside; nothing they throw may unwind through the system.
    try {
        // Dialog keys are handled before the control's own handling, and a consumed key stops
        // there.
        if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && RouteDialogKey(hwnd, msg, wp, lp)) return 0;
        if (msg == WM_SETFOCUS) WindowGotFocus(hwnd);
        if (msg == WM_KILLFOCUS) WindowLostFocus(hwnd);
        // Handlers return true when they produced the result; everything else, including a message
        // whose handler threw, gets default handling.
        if (self->HandleMessage(msg, wp, lp, result)) return result;
    } catch (...) {
        NoteSwallowedException(L"a window handler");
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// Window procedure for native-class windows, subclassed with id 1; ref is their WinControl. On the
// first move it starts TrackMouseEvent so WM_MOUSELEAVE arrives, and that gives enter and leave
// events.
LRESULT CALLBACK NativeSubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) {
    auto* self = reinterpret_cast<WinControl*>(ref);
    if (msg == WM_NCDESTROY) {
        ::RemoveWindowSubclass(hwnd, NativeSubclassProc, 1);
        ::RemovePropW(hwnd, kObjectProp);
        self->hwnd_.release();
        return ::DefSubclassProc(hwnd, msg, wp, lp);
    }
    LRESULT result = 0;
    try {
        if (msg == WM_MOUSEMOVE && !self->mouse_inside_) {
            TRACKMOUSEEVENT tme{};
            tme.cbSize = sizeof(tme);
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = hwnd;
            ::TrackMouseEvent(&tme);
            self->MouseEnter();
        } else if (msg == WM_MOUSELEAVE) {
            self->MouseLeave();
        } else if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && RouteDialogKey(hwnd, msg, wp, lp)) {
            return 0;
        } else if (msg == WM_SETFOCUS) {
            WindowGotFocus(hwnd);
        }
        if (self->NativeMessage(msg, wp, lp, result)) return result;
    } catch (...) {
        NoteSwallowedException(L"a window handler");
    }
    return ::DefSubclassProc(hwnd, msg, wp, lp);
}

WinControl::WinControl() {
    color_ = clBtnFace;
}

WinControl::~WinControl() {
    // Children that outlive us (owned elsewhere) lose their parent; their windows go
    // with ours.
    for (Control* c : children_) c->parent_ = nullptr;
    children_.clear();
    DestroyHandle();
}

void WinControl::DestroyHandle() {
    hwnd_.reset();  // WM_NCDESTROY inside has already let go of the handle
}

const wchar_t* WinControl::WindowClassName() const {
    // Registered once, on first use. CS_DBLCLKS lets WM_LBUTTONDBLCLK arrive, and RouteMouse
    // treats it as a left press.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ControlWndProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kControlClass;
        return ::RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    return kControlClass;
}

DWORD WinControl::WindowStyle() const {
    // WS_CLIPCHILDREN keeps this window's painting off its child windows.
    DWORD s = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (visible_) s |= WS_VISIBLE;
    if (!enabled_) s |= WS_DISABLED;
    if (BorderStyle == Border::Single) s |= WS_BORDER;
    return s;
}

DWORD WinControl::WindowExStyle() const {
    // Containers let the dialog keyboard handling step into their children.
    return (BorderStyle == Border::Sunken ? WS_EX_CLIENTEDGE : 0) | WS_EX_CONTROLPARENT;
}

HWND WinControl::ParentWindowForCreate() {
    return Parent() ? Parent()->Handle() : nullptr;
}

HWND WinControl::Handle() {
    if (hwnd_) return hwnd_.get();
    static const bool commonControls = [] {
        INITCOMMONCONTROLSEX icc{};
        icc.dwSize = sizeof(icc);
        icc.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
        return ::InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)commonControls;
    HWND parentWnd = ParentWindowForCreate();
    // A control whose parent cannot get a window gets none either; null is returned.
    if (Parent() && !parentWnd) return nullptr;
    if (hwnd_) return hwnd_.get();  // the parent's creation made ours
    const wchar_t* cls = WindowClassName();
    bool native = IsNativeClass();
    // Child windows get ids from NextChildId; WM_MEASUREITEM finds them by id. Top-level windows
    // need no id.
    HMENU id = (WindowStyle() & WS_CHILD) ? reinterpret_cast<HMENU>(NextChildId()) : nullptr;
    HWND h = ::CreateWindowExW(WindowExStyle(), cls, caption_.c_str(), WindowStyle(), left_, top_, width_, height_,
                               parentWnd, id, ::GetModuleHandleW(nullptr), native ? nullptr : this);
    if (!h) return nullptr;
    if (native) {
        hwnd_.reset(h);
        ::SetPropW(h, kObjectProp, this);
        ::SetWindowSubclass(h, NativeSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
        ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), FALSE);
    }
    HandleCreated();
    // Child windows are created after this one, since they need it as their parent.
    for (Control* c : children_)
        if (auto* w = dynamic_cast<WinControl*>(c)) w->Handle();
    // Records the first client size and lays out aligned children.
    ClientSizeChanged();
    return hwnd_.get();
}

void WinControl::AddChild(Control* c) {
    children_.push_back(c);
}

void WinControl::RemoveChild(Control* c) {
    std::erase(children_, c);
    // A removed child must not stay the hover or capture target; a capture it held is released.
    if (hover_ == c) hover_ = nullptr;
    if (captured_ == c) {
        captured_ = nullptr;
        if (hwnd_ && ::GetCapture() == hwnd_.get()) ::ReleaseCapture();
    }
}

void WinControl::BringToFront() {
    if (Parent()) {
        auto& sib = Parent()->children_;
        // The last child paints last and is found first by ControlAtPos, so moving to the end puts
        // the control on top.
        std::erase(sib, static_cast<Control*>(this));
        sib.push_back(this);
    }
    if (hwnd_) ::SetWindowPos(hwnd_.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Searches from the last child, so the topmost control wins. Windowed children are skipped by
// default because they get their own mouse messages. Disabled controls are still returned.
Control* WinControl::ControlAtPos(POINT pt, bool windowedToo) const {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        Control* c = *it;
        if (!c->Visible() || (c->IsWindowed() && !windowedToo)) continue;
        RECT r = c->BoundsRect();
        if (::PtInRect(&r, pt)) return c;
    }
    return nullptr;
}

// Invalidates the whole client area, not the bounds in the parent.
void WinControl::Invalidate() {
    if (hwnd_) ::InvalidateRect(hwnd_.get(), nullptr, FALSE);
}

void WinControl::SetCaption(const std::wstring& text) {
    if (text == caption_) return;
    caption_ = text;
    if (hwnd_) ::SetWindowTextW(hwnd_.get(), caption_.c_str());
    TextChanged();
}

void WinControl::BoundsChanged() {
    if (hwnd_) ::MoveWindow(hwnd_.get(), left_, top_, width_, height_, TRUE);
    ClientSizeChanged();
}

RECT WinControl::AlignRect() {
    RECT r{0, 0, width_, height_};
    // Without a window the client area is taken as 0..width by 0..height.
    if (hwnd_) ::GetClientRect(hwnd_.get(), &r);
    return r;
}

void WinControl::ClientSizeChanged() {
    RECT r = AlignRect();
    int w = r.right - r.left, h = r.bottom - r.top;
    // Anchors apply only once a previous size is recorded. For example, with dw 100, Left+Right
    // widens a child by 100, and Right alone moves it right by 100. Aligned children are left to
    // Realign.
    if (lastClientW_ >= 0 && (w != lastClientW_ || h != lastClientH_)) {
        int dw = w - lastClientW_, dh = h - lastClientH_;
        aligning_ = true;
        for (Control* c : children_) {
            if (c->align_ != TAlign::alNone) continue;
            int l = c->left_, t = c->top_, cw = c->width_ - c->cutWidth_, ch = c->height_ - c->cutHeight_;
            if (c->Anchors.Right) (c->Anchors.Left ? cw : l) += dw;
            if (c->Anchors.Bottom) (c->Anchors.Top ? ch : t) += dh;
            c->SetBounds(l, t, cw, ch);
        }
        aligning_ = false;
    }
    lastClientW_ = w;
    lastClientH_ = h;
    Realign();
}

// Kinds are placed in order: top, bottom, left, right, then client, each taking its strip from rc.
// For example, in 600×400, alTop 40 gets (0,0,600,40); alBottom 42 gets (0,358,600,42); alClient
// gets (0,40,600,318).
void WinControl::Realign() {
    if (aligning_) return;
    // Blocks re-entry while the children's SetBounds calls run.
    aligning_ = true;
    RECT rc = AlignRect();
    for (TAlign kind : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
        for (Control* c : children_) {
            if (c->align_ != kind || !c->visible_) continue;
            RECT m = c->AlignWithMargins ? c->Margins : RECT{0, 0, 0, 0};
            int w = c->width_, h = c->height_;
            switch (kind) {
            case TAlign::alTop:
                c->SetBounds(rc.left + m.left, rc.top + m.top, rc.right - rc.left - m.left - m.right, h);
                rc.top += h + m.top + m.bottom;
                break;
            case TAlign::alBottom:
                c->SetBounds(rc.left + m.left, rc.bottom - h - m.bottom, rc.right - rc.left - m.left - m.right, h);
                rc.bottom -= h + m.top + m.bottom;
                break;
            case TAlign::alLeft:
                c->SetBounds(rc.left + m.left, rc.top + m.top, w, rc.bottom - rc.top - m.top - m.bottom);
                rc.left += w + m.left + m.right;
                break;
            case TAlign::alRight:
                c->SetBounds(rc.right - w - m.right, rc.top + m.top, w, rc.bottom - rc.top - m.top - m.bottom);
                rc.right -= w + m.left + m.right;
                break;
            default:
                c->SetBounds(rc.left + m.left, rc.top + m.top, rc.right - rc.left - m.left - m.right,
                             rc.bottom - rc.top - m.top - m.bottom);
                break;
            }
        }
    }
    aligning_ = false;
}

void WinControl::FontChanged() {
    // Native windows must be sent the font; custom ones read it when painting.
    if (hwnd_ && IsNativeClass()) ::SendMessageW(hwnd_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), TRUE);
    Invalidate();
}

void WinControl::EnabledChanged() {
    if (hwnd_) ::EnableWindow(hwnd_.get(), Enabled());
    Invalidate();
}

void WinControl::VisibleChanged() {
    // SW_SHOWNA shows the window without activating it.
    if (hwnd_) ::ShowWindow(hwnd_.get(), Visible() ? SW_SHOWNA : SW_HIDE);
    if (!Visible() && mouse_inside_ && Parent()) Parent()->SetHover(nullptr);
}

void WinControl::PaintBackground(HDC dc, const RECT& rc) {
    ::FillRect(dc, &rc, BrushFor(ColorToRGB(color_)));
}

// Windowless children prepare their layout before any drawing. Then come the background, this
// control's own Paint, and each visible windowless child clipped to its bounds with the origin
// moved, so it paints at (0,0). The focus mark is drawn last, on top.
void WinControl::PaintTo(HDC dc) {
    RECT rc{};
    if (hwnd_) ::GetClientRect(hwnd_.get(), &rc);
    else rc = {0, 0, width_, height_};
    for (Control* c : children_)
        if (!c->IsWindowed() && c->Visible()) c->PrepareLayout(dc);
    PaintBackground(dc, rc);
    Paint(dc);
    for (Control* c : children_) {
        if (c->IsWindowed() || !c->Visible() || c->Width() <= 0 || c->Height() <= 0) continue;
        int saved = ::SaveDC(dc);
        POINT org{};
        ::GetViewportOrgEx(dc, &org);
        ::IntersectClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
        ::SetViewportOrgEx(dc, org.x + c->Left(), org.y + c->Top(), nullptr);
        c->Paint(dc);
        ::RestoreDC(dc, saved);
    }
    // The mark shows only for a hinted child of this control, and only while this window has the
    // system focus.
    if (Control* f = hwnd_ ? FocusHint(RootOf(hwnd_.get())) : nullptr;
        f && f->Parent() == this && f->Visible() && ::GetFocus() == hwnd_.get()) {
        RECT r = f->FocusRect();
        ::OffsetRect(&r, f->Left(), f->Top());
        DrawFocusMark(dc, r);
    }
}

void WinControl::SetHover(Control* c) {
    if (c == hover_) return;
    Control* old = hover_;
    hover_ = c;
    if (old) old->MouseLeave();
    // Rechecked because the old control's MouseLeave handler may have changed hover_.
    if (c && c == hover_) c->MouseEnter();
}

void WinControl::RouteMouse(UINT msg, WPARAM wp, LPARAM lp) {
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    Control* hit = ControlAtPos(pt);
    // While captured, every message goes to the control that got the left press, even outside it.
    // Coordinates are made relative to the target.
    Control* target = captured_ ? captured_ : (hit ? hit : this);
    auto local = [&](Control* c) {
        return c == this ? pt : POINT{pt.x - c->Left(), pt.y - c->Top()};
    };
    switch (msg) {
    case WM_MOUSEMOVE: {
        // TrackMouseEvent arms one WM_MOUSELEAVE; tracking_ is reset when that arrives.
        if (!tracking_) {
            TRACKMOUSEEVENT tme{};
            tme.cbSize = sizeof(tme);
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = hwnd_.get();
            tracking_ = ::TrackMouseEvent(&tme) != FALSE;
        }
        SetHover(hit ? hit : this);
        POINT p = local(target);
        target->MouseMove(wp, p.x, p.y);
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        // A disabled windowless target gets no press; this window itself always does.
        if (target != this && !target->Enabled()) break;
        auto button = msg == WM_RBUTTONDOWN ? TMouseButton::Right
                      : msg == WM_MBUTTONDOWN ? TMouseButton::Middle : TMouseButton::Left;
        if (button == TMouseButton::Left) {
            // Only the left button captures; a double click counts as a left press.
            captured_ = target;
            ::SetCapture(hwnd_.get());
        }
        POINT p = local(target);
        target->MouseDown(button, wp, p.x, p.y);
        break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        auto button = msg == WM_RBUTTONUP ? TMouseButton::Right
                      : msg == WM_MBUTTONUP ? TMouseButton::Middle : TMouseButton::Left;
        if (button == TMouseButton::Left) {
            captured_ = nullptr;
            if (::GetCapture() == hwnd_.get()) ::ReleaseCapture();
        }
        // Releasing over a disabled control drops its pressed state without events.
        if (target != this && !target->Enabled()) { target->pressed_ = false; break; }
        POINT p = local(target);
        bool wasPressed = target->pressed_;
        if (button == TMouseButton::Left) target->pressed_ = false;
        // Computed before MouseUp runs. A click needs the press to start on the target and the
        // release to be inside it. For example, pressing, dragging off and releasing gives no
        // click.
        bool inside = p.x >= 0 && p.y >= 0 && p.x < target->Width() && p.y < target->Height();
        target->MouseUp(button, wp, p.x, p.y);
        // The handler may free the control; nothing of it is touched after the click.
        if (button == TMouseButton::Left && wasPressed && inside) target->Click();
        break;
    }
    default:
        break;
    }
}

bool WinControl::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
    case WM_ERASEBKGND:
        // Reporting the erase as done stops the system fill; PaintTo paints the background itself,
        // which avoids flicker.
        result = 1;
        return true;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd_.get(), &ps);
        RECT rc;
        ::GetClientRect(hwnd_.get(), &rc);
        // Paints into an offscreen bitmap of the client size and copies it with one BitBlt.
        if (DoubleBuffered && rc.right > 0 && rc.bottom > 0) {
            unique_hdc mem(::CreateCompatibleDC(dc));
            unique_hgdiobj bmp(::CreateCompatibleBitmap(dc, rc.right, rc.bottom));
            SelectedObject selected(mem.get(), bmp.get());
            PaintTo(mem.get());
            ::BitBlt(dc, 0, 0, rc.right, rc.bottom, mem.get(), 0, 0, SRCCOPY);
        } else {
            PaintTo(dc);
        }
        ::EndPaint(hwnd_.get(), &ps);
        return true;
    }
    case WM_PRINTCLIENT:
        PaintTo(reinterpret_cast<HDC>(wp));
        return true;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        RouteMouse(msg, wp, lp);
        return true;
    case WM_MOUSELEAVE:
        tracking_ = false;
        SetHover(nullptr);
        return true;
    case WM_CAPTURECHANGED:
        // lp is the window that gains the capture; losing it to another window ends the captured
        // drag.
        if (reinterpret_cast<HWND>(lp) != hwnd_.get()) captured_ = nullptr;
        return false;
    case WM_SETCURSOR:
        // Only the client area of this window is handled. The cursor comes from the windowless
        // control under the mouse, else from this control.
        if (LOWORD(lp) == HTCLIENT && reinterpret_cast<HWND>(wp) == hwnd_.get()) {
            POINT pt;
            ::GetCursorPos(&pt);
            ::ScreenToClient(hwnd_.get(), &pt);
            Control* hit = ControlAtPos(pt);
            ::SetCursor(::LoadCursorW(nullptr, hit ? hit->Cursor : Cursor));
            result = TRUE;
            return true;
        }
        return false;
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_HSCROLL:
    case WM_VSCROLL:
        // lp is the child's window. The child object handles its own notifications first. Colour
        // requests it leaves unanswered get this control's background and the child's font colour,
        // with a cached brush.
        if (WinControl* child = ObjectOf(reinterpret_cast<HWND>(lp)); child && child != this) {
            if (child->HandleNotify(msg, wp, lp, result)) return true;
            if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN) {
                HDC dc = reinterpret_cast<HDC>(wp);
                ::SetBkColor(dc, ColorToRGB(color_));
                ::SetTextColor(dc, ColorToRGB(child->Font().Color));
                result = reinterpret_cast<LRESULT>(BrushFor(ColorToRGB(color_)));
                return true;
            }
        }
        return false;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        if (WinControl* child = ObjectOf(hdr->hwndFrom); child && child != this)
            return child->HandleNotify(msg, wp, lp, result);
        return false;
    }
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (di->CtlType != ODT_MENU)
            if (WinControl* child = ObjectOf(di->hwndItem); child && child != this)
                return child->HandleNotify(msg, wp, lp, result);
        return false;
    }
    case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        // WM_MEASUREITEM carries no window handle, so the child is found by its control id.
        if (mi->CtlType != ODT_MENU)
            if (WinControl* child = ObjectOf(::GetDlgItem(hwnd_.get(), static_cast<int>(mi->CtlID))))
                return child->HandleNotify(msg, wp, lp, result);
        return false;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- Form

Form::Form() {
    // Forms start hidden and 640×480. CW_USEDEFAULT lets the system place a top-level window.
    visible_ = false;
    width_ = 640;
    height_ = 480;
    left_ = CW_USEDEFAULT;
    top_ = CW_USEDEFAULT;
}

Form::~Form() = default;

// A hosted form (one with a parent) is a child window; a top-level one is overlapped, or a popup
// when Frameless.
DWORD Form::WindowStyle() const {
    if (Parent()) return WinControl::WindowStyle();
    DWORD s = WS_CLIPCHILDREN;
    s |= Frameless ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

DWORD Form::WindowExStyle() const {
    return Parent() ? WinControl::WindowExStyle() : WS_EX_CONTROLPARENT;
}

void Form::Show() {
    // CW_USEDEFAULT only places top-level windows, so a hosted form still at the default is moved
    // to 0,0.
    if (Parent() && (left_ == CW_USEDEFAULT || top_ == CW_USEDEFAULT)) SetBounds(0, 0, width_, height_);
    bool wasVisible = visible_;
    visible_ = true;
    // Realign skips hidden controls, so an aligned form reflows its parent once it becomes
    // visible. If the window cannot be created, the old visibility is restored.
    if (!wasVisible && Align() != TAlign::alNone && Parent()) Parent()->Realign();
    HWND h = Handle();
    if (!h) {
        visible_ = wasVisible;
        return;
    }
    ::ShowWindow(h, Parent() ? SW_SHOWNA : SW_SHOWNORMAL);
    ::UpdateWindow(h);
    if (OnShow) OnShow(this);
}

int Form::ShowModal(HWND owner) {
    HWND h = Handle();
    if (!h) return 0;
    if (owner) ::SetWindowLongPtrW(h, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    // The owner is disabled during the loop only if it was enabled, and only then enabled again.
    bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
    modalResult_ = 0;
    Show();
    MSG m;
    while (modalResult_ == 0 && visible_) {
        BOOL r = ::GetMessageW(&m, nullptr, 0, 0);
        // GetMessage returns 0 on WM_QUIT; reposting its exit code lets the outer loop end too.
        if (r == 0) {
            ::PostQuitMessage(static_cast<int>(m.wParam));  // hand the quit on to the outer loop
            break;
        }
        if (r < 0) break;
        // The windows' own keyboard handling does what IsDialogMessage would.
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
    if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
    // Ending without a result counts as cancel. For example, closing the window hides the form,
    // the loop sees visible_ false, and IDCANCEL is returned.
    if (modalResult_ == 0) modalResult_ = IDCANCEL;
    Hide();
    if (owner) ::SetActiveWindow(owner);
    return modalResult_;
}

void Form::SetModalResult(int r) {
    modalResult_ = r;
    // WM_NULL wakes a modal loop blocked in GetMessageW so it checks the result.
    if (HWND h = HandleIfCreated()) ::PostMessageW(h, WM_NULL, 0, 0);
}

void Form::Hide() {
    visible_ = false;
    if (HWND h = HandleIfCreated()) {
        ::ShowWindow(h, SW_HIDE);
        ::PostMessageW(h, WM_NULL, 0, 0);  // a modal loop waiting for messages sees the change
    }
}

void Form::Close() {
    // Sending WM_CLOSE runs OnClose and then hides; without a window the form just hides.
    if (HWND h = HandleIfCreated()) ::SendMessageW(h, WM_CLOSE, 0, 0);
    else Hide();
}

void Form::PlaceOffScreen() {
    // Moves the form to -32000, -32000 and keeps its size.
    SetBounds(-32000, -32000, width_, height_);
}

void Form::SetClientSize(int width, int height) {
    RECT r{0, 0, width, height};
    // A top-level form converts the client size to a window size through its frame; a hosted
    // form's size is its client size. A default position becomes 0.
    if (!Parent()) ::AdjustWindowRectEx(&r, WindowStyle(), FALSE, WindowExStyle());
    SetBounds(left_ == CW_USEDEFAULT ? 0 : left_, top_ == CW_USEDEFAULT ? 0 : top_, r.right - r.left,
              r.bottom - r.top);
}

int Form::ClientWidth() {
    RECT r{0, 0, width_, height_};
    if (HWND h = HandleIfCreated()) ::GetClientRect(h, &r);
    else if (!Parent()) {
        // Without a window, the frame size is measured on an empty rectangle and subtracted.
        RECT a{0, 0, 0, 0};
        ::AdjustWindowRectEx(&a, WindowStyle(), FALSE, WindowExStyle());
        r.right -= a.right - a.left;
    }
    return r.right - r.left;
}

int Form::ClientHeight() {
    RECT r{0, 0, width_, height_};
    if (HWND h = HandleIfCreated()) ::GetClientRect(h, &r);
    else if (!Parent()) {
        RECT a{0, 0, 0, 0};
        ::AdjustWindowRectEx(&a, WindowStyle(), FALSE, WindowExStyle());
        r.bottom -= a.bottom - a.top;
    }
    return r.bottom - r.top;
}

bool Form::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
    case WM_CLOSE:
        // Closing hides the form and keeps its window; OnClose runs before it is hidden.
        if (OnClose) OnClose(this);
        Hide();
        result = 0;
        return true;
    case WM_MOVE:
    case WM_SIZE:
        // A top-level form copies the real window rectangle into its fields directly, because
        // SetBounds would move the window again.
        if (!Parent()) {
            RECT r;
            ::GetWindowRect(HandleIfCreated(), &r);
            left_ = r.left;
            top_ = r.top;
            width_ = r.right - r.left;
            height_ = r.bottom - r.top;
        }
        if (msg == WM_SIZE) ClientSizeChanged();
        return WinControl::HandleMessage(msg, wp, lp, result);
    default:
        return WinControl::HandleMessage(msg, wp, lp, result);
    }
}

// ---------------------------------------------------------------- keyboard

std::vector<Control*> Form::TabOrder() {
    std::vector<Control*> out;
    CollectControls(*this, out, true);
    return out;
}

// Returns true when the key was consumed. Alt with a key looks for an accelerator; Ctrl+Alt and
// Alt alone are left alone. MapVirtualKeyW gives the unshifted character, which is upper-cased to
// match Accelerator().
bool Form::DialogKey(HWND target, UINT msg, WPARAM wp, LPARAM lp) {
    const TShiftState shift = ShiftNow(msg, lp);
    Control* focus = KeyTarget(target);
    WORD key = LOWORD(wp);
    if (msg == WM_SYSKEYDOWN) {
        if ((shift & ssCtrl) || key == VK_MENU) return false;
        auto ch = static_cast<wchar_t>(::MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) & 0xFFFF);
        if (!ch) return false;
        ch = UpperChar(ch);
        std::vector<Control*> all;
        CollectControls(*this, all, false);
        // From the focused control on, so that controls sharing a letter take turns.
        auto at = std::find(all.begin(), all.end(), focus);
        // For example, with the focus at index 2 of 5, the search runs 3, 4, 0, 1, 2.
        std::size_t start = at == all.end() ? 0 : static_cast<std::size_t>(at - all.begin()) + 1;
        for (std::size_t k = 0; k < all.size(); ++k) {
            Control* c = all[(start + k) % all.size()];
            if (c->Accelerator() == ch) {
                c->AcceleratorPressed();
                return true;
            }
        }
        return false;
    }
    if (msg != WM_KEYDOWN) return false;

    // What the focused window wants for itself (a windowless control has no say here).
    UINT code = 0;
    // A windowed focus is asked WM_GETDLGCODE, and a window that wants all keys keeps them.
    if (focus && focus->IsWindowed()) {
        MSG m{target, msg, wp, lp, 0, {}};
        code = static_cast<UINT>(::SendMessageW(target, WM_GETDLGCODE, wp, reinterpret_cast<LPARAM>(&m)));
        if (code & (DLGC_WANTMESSAGE | DLGC_WANTALLKEYS)) return false;
    }
    if (key == VK_TAB && !(shift & (ssCtrl | ssAlt))) {
        if (code & DLGC_WANTTAB) return false;
        std::vector<Control*> order = TabOrder();
        if (order.empty()) return false;
        auto at = std::find(order.begin(), order.end(), focus);
        const auto n = static_cast<std::ptrdiff_t>(order.size());
        // With no focus in the order, Tab goes to the first control and Shift+Tab to the last. For
        // example, with n = 4, Tab at 3 goes to 0, and Shift+Tab at 0 goes to 3.
        std::ptrdiff_t i = at == order.end() ? (shift & ssShift ? 0 : -1) : at - order.begin();
        i = ((shift & ssShift) ? i - 1 + n : i + 1) % n;
        order[static_cast<std::size_t>(i)]->SetFocus();
        return true;
    }
    if (focus && !focus->IsWindowed()) {
        WORD k = key;
        if (focus->KeyDown(k, shift)) return true;  // the control may be gone now
        if (shift == 0 && (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN || key == VK_HOME ||
                           key == VK_END)) {
            // Arrows step through the windowless controls that share the focused one's parent.
            std::vector<Control*> group;
            // The group keeps TabOrder's sorting. Home and End jump to its ends, and arrows stop
            // at the ends without wrapping.
            for (Control* c : TabOrder())
                if (c->Parent() == focus->Parent() && !c->IsWindowed()) group.push_back(c);
            auto at = std::find(group.begin(), group.end(), focus);
            if (at == group.end()) return false;
            auto i = at - group.begin();
            const auto last = static_cast<std::ptrdiff_t>(group.size()) - 1;
            if (key == VK_HOME) i = 0;
            else if (key == VK_END) i = last;
            else if (key == VK_LEFT || key == VK_UP) i = std::max<std::ptrdiff_t>(i - 1, 0);
            else i = std::min(i + 1, last);
            group[static_cast<std::size_t>(i)]->SetFocus();
            return true;
        }
    }
    if ((key == VK_RETURN || key == VK_ESCAPE) && shift == 0) {
        // The innermost form with such a button: a hosted page before its host.
        Control* start = focus ? focus : this;
        // Climbs from the focus for the first form whose default or cancel button is showing and
        // enabled.
        for (Control* c = start; c; c = c->Parent()) {
            auto* f = dynamic_cast<Form*>(c);
            if (!f) continue;
            Control* b = key == VK_RETURN ? f->DefaultButton : f->CancelButton;
            if (Usable(b)) {
                b->Click();
                return true;
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------- message pumps

void ProcessMessages() {
    // Dispatches every queued message without waiting for new ones.
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
}

void PumpMessagesFor(unsigned ms) {
    DWORD start = ::GetTickCount();
    for (;;) {
        ProcessMessages();
        // The unsigned subtraction stays right when GetTickCount wraps. Each wait lasts for the
        // rest of the time or until input arrives; ms 0 gives one drain.
        DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= ms) break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
    }
}

} // namespace zq::ui
