// The component model of every window: forms own components by Name and Tag, controls
// sit in a parent with bounds, font and colour, and texts live in typed slots that the
// translation engine reads and writes. Window handles are made only when a form is
// shown or a caller asks for them, so a form can be built and walked without a window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win_handles.h"

namespace zq::ui {

using TColor = COLORREF;
// System colours are written as 0x80000000 + COLOR_xxx, resolved when drawn.
constexpr TColor SysColor(int index) { return 0x80000000u | static_cast<TColor>(index); }
constexpr TColor clBtnFace = SysColor(COLOR_BTNFACE);
constexpr TColor clWindow = SysColor(COLOR_WINDOW);
constexpr TColor clWindowText = SysColor(COLOR_WINDOWTEXT);
constexpr TColor clHighlight = SysColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SysColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clNone = 0x1FFFFFFFu;
COLORREF ColorToRGB(TColor c);

// A font description; the GDI font is made from it on demand and kept until it changes.
struct TFont {
    std::wstring Name = L"Tahoma";
    int Height = -11;  // negative: character height in pixels; positive: cell height
    TColor Color = clWindowText;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool operator==(const TFont&) const = default;
    // The GDI font for this description (cached program-wide, never freed by callers).
    HFONT Handle() const;
};

// Which kind of text a component carries for translation and export.
enum class TextSlotKind {
    None,
    Caption,         // one plain text
    HtmlText,        // one text with HTML mark-up
    HtmlLines,       // HTML text kept as lines
    ColumnCaptions,  // one caption per column
    TabCaptions,     // one caption per tab
};

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
struct TAnchors {
    bool Left = true, Top = true, Right = false, Bottom = false;
};

class Component;
class Control;
class WinControl;
class Form;

using TNotifyEvent = std::function<void(Component* sender)>;
enum class TMouseButton { Left, Right, Middle };
using TMouseEvent = std::function<void(Component* sender, TMouseButton button, WPARAM keys, int x, int y)>;
using TMouseMoveEvent = std::function<void(Component* sender, WPARAM keys, int x, int y)>;
// Modifier keys held with a key (bits of a TShiftState).
using TShiftState = UINT;
constexpr TShiftState ssShift = 1, ssCtrl = 2, ssAlt = 4;
// A key pressed while the control has the focus; the handler sets key to 0 when it used it.
using TKeyEvent = std::function<void(Component* sender, WORD& key, TShiftState shift)>;

// A named, tagged object owned by another; owners free what they own in reverse order.
class Component {
public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    std::wstring Name;
    int Tag = 0;

    // Class name as the original component library spells it (for the translation
    // engine's class rules), e.g. "TVurnButton".
    virtual std::wstring ClassName() const = 0;

    Component* Owner() const { return owner_; }
    // Owned components in creation order.
    const std::vector<std::unique_ptr<Component>>& Components() const { return owned_; }
    int ComponentCount() const { return static_cast<int>(owned_.size()); }
    // Direct owned component of that name (case-insensitive), or null.
    Component* FindComponent(const std::wstring& name) const;
    // The form this component belongs to (itself for a form).
    Form* OwnerForm();

    // Creates a component owned by this one.
    template <typename T, typename... Args>
    T& Make(Args&&... args) {
        auto p = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *p;
        Adopt(std::move(p));
        return ref;
    }
    // Frees an owned component now (and what it owns).
    void Free(Component* c);

    // Text slots. Single-text kinds use element 0; the column and tab kinds hold one
    // element per caption (the count is fixed by the component).
    virtual TextSlotKind TextSlot() const { return TextSlotKind::None; }
    virtual std::vector<std::wstring> SlotTexts() const { return {}; }
    virtual void SetSlotTexts(const std::vector<std::wstring>&) {}

protected:
    void Adopt(std::unique_ptr<Component> child);

private:
    Component* owner_ = nullptr;
    std::vector<std::unique_ptr<Component>> owned_;
};

// A visible element with bounds in its parent's client coordinates.
class Control : public Component {
public:
    ~Control() override;

    WinControl* Parent() const { return parent_; }
    void SetParent(WinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    RECT BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }

    // Docking inside the parent; aligned controls follow the parent's size.
    TAlign Align() const { return align_; }
    void SetAlign(TAlign a);
    // Edges that keep their distance to the parent's edges when it is resized.
    TAnchors Anchors;
    bool AlignWithMargins = false;
    RECT Margins{3, 3, 3, 3};

    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    // Visible here and in every parent up to the form.
    bool Showing() const;

    const TFont& Font() const { return font_; }
    void SetFont(const TFont& f);
    TFont& FontRef() { return font_; }  // change, then call FontChanged()
    TColor Color() const { return color_; }
    void SetColor(TColor c);

    // Plain caption text (the Caption slot for most controls).
    virtual std::wstring Caption() const { return caption_; }
    virtual void SetCaption(const std::wstring& text);

    TextSlotKind TextSlot() const override { return TextSlotKind::Caption; }
    std::vector<std::wstring> SlotTexts() const override { return {Caption()}; }

    // What the developer export reads besides the text: the published AutoSize (absent
    // when the class has none), whether the size follows the text vertically only, and
    // a CaptionMaxWidth where the class has one.
    struct ExportInfo {
        std::optional<bool> autoSize;
        bool autoSizeVertical = false;
        std::optional<int> captionMaxWidth;
    };
    virtual ExportInfo ExportHints() const { return {}; }
    void SetSlotTexts(const std::vector<std::wstring>& t) override { if (!t.empty()) SetCaption(t[0]); }

    // Bounds relative to the nearest window (for graphic controls: the parent).
    virtual bool IsWindowed() const { return false; }
    // Top-left in screen coordinates, when the parent has a window.
    POINT ClientOrigin() const;
    // Asks for a redraw of the area this control covers.
    virtual void Invalidate();
    void Repaint();
    // Makes sure the windows up to the form exist.
    bool ParentHasWindow() const;

    // Events (assigned by pages).
    TNotifyEvent OnClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // Called by the parent window for windowless controls, and by our window
    // procedure for windowed ones. Coordinates are control-relative.
    virtual void Paint(HDC) {}
    // Size fitting that needs a device context (auto width); runs before each paint
    // of the parent, so a picture taken in one pass is already laid out.
    virtual void PrepareLayout(HDC) {}
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void MouseDown(TMouseButton button, WPARAM keys, int x, int y);
    virtual void MouseUp(TMouseButton button, WPARAM keys, int x, int y);
    virtual void MouseMove(WPARAM keys, int x, int y);
    // The click action (what a user's click or a test's click runs).
    virtual void Click();
    bool MouseInside() const { return mouse_inside_; }
    // Cursor shown over the control (a system cursor id such as IDC_HAND).
    const wchar_t* Cursor = IDC_ARROW;
    // Left pressed inside and not yet released.
    bool Pressed() const { return pressed_; }

    // ---- keyboard
    // Reached by Tab and Shift+Tab. Windowless controls take the focus too: their window
    // holds the system's focus, hands them its keys and draws the focus mark around them.
    bool TabStop = false;
    // Tab stop, enabled and showing, with every parent enabled.
    bool CanFocus() const;
    bool Focused() const;
    void SetFocus();
    TKeyEvent OnKeyDown;
    // A key for this control while it has the focus: true when used. The default runs
    // OnKeyDown, then Enter or Space click a control that has a click handler.
    virtual bool KeyDown(WORD& key, TShiftState shift);
    // The letter after a single "&" of the caption (upper case) of a tab stop, or 0: Alt
    // with it presses the control.
    virtual wchar_t Accelerator() const;
    // Alt with the accelerator: focus (when it can take it) and click.
    virtual void AcceleratorPressed();
    // Where the focus mark goes, in control coordinates.
    virtual RECT FocusRect() const { return RECT{3, 3, width_ - 3, height_ - 3}; }

protected:
    virtual void BoundsChanged() { Invalidate(); }
    virtual void FontChanged() { Invalidate(); }
    virtual void EnabledChanged() { Invalidate(); }
    virtual void VisibleChanged();
    virtual void TextChanged() { Invalidate(); }

    std::wstring caption_;
    TFont font_;
    TColor color_ = clBtnFace;
    bool mouse_inside_ = false;
    bool pressed_ = false;
    bool visible_ = true;
    bool enabled_ = true;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;

private:
    friend class WinControl;
    WinControl* parent_ = nullptr;
    TAlign align_ = TAlign::alNone;
    // How far below zero the last size asked for went: anchored edges count from there.
    int cutWidth_ = 0, cutHeight_ = 0;
};

// A control without a window of its own: drawn by and on its parent.
class GraphicControl : public Control {};

struct unique_hwnd_traits {
    using type = HWND;
    static HWND invalid() noexcept { return nullptr; }
    static void close(HWND h) noexcept { ::DestroyWindow(h); }
};
using unique_hwnd = unique_any<unique_hwnd_traits>;

// A control with a window; it hosts child controls and paints the windowless ones.
class WinControl : public Control {
public:
    WinControl();
    ~WinControl() override;

    bool IsWindowed() const override { return true; }
    // The window, created (with the parents' windows) on first request.
    HWND Handle();
    HWND HandleIfCreated() const { return hwnd_.get(); }
    bool HandleAllocated() const { return hwnd_.get() != nullptr; }
    void HandleNeeded() { Handle(); }

    // Child controls in z-order (first = bottom).
    const std::vector<Control*>& Controls() const { return children_; }
    int ControlCount() const { return static_cast<int>(children_.size()); }
    // The topmost visible child at a client point, or null.
    Control* ControlAtPos(POINT pt, bool windowedToo = false) const;

    void Invalidate() override;
    void SetCaption(const std::wstring& text) override;
    void BringToFront();
    // Lays out the aligned children (top, bottom, left, right, then client).
    void Realign();
    // The area aligned children share (the client area).
    virtual RECT AlignRect();
    // Double-buffered painting of the background and the windowless children.
    bool DoubleBuffered = true;
    // Draws client area and windowless children into dc (also used by WM_PRINTCLIENT).
    void PaintTo(HDC dc);
    // The border style of a windowed control (none, a flat single line, or sunken).
    enum class Border { None, Single, Sunken };
    Border BorderStyle = Border::None;

    // Window procedure of our own window class; returns true when handled.
    virtual bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
    // Notifications (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM ...) sent to the parent about
    // this control's own native window.
    virtual bool HandleNotify(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
    // Messages of a native (system class) window before its own procedure sees them.
    virtual bool NativeMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

protected:
    // Class and styles of the window; native controls override these.
    virtual const wchar_t* WindowClassName() const;
    virtual DWORD WindowStyle() const;
    virtual DWORD WindowExStyle() const;
    // After the window exists: native controls push their stored state into it.
    virtual void HandleCreated() {}
    virtual void PaintBackground(HDC dc, const RECT& rc);
    // Native windows handled by the system class: subclassed so the events still reach us.
    virtual bool IsNativeClass() const { return false; }
    void BoundsChanged() override;
    void FontChanged() override;
    void EnabledChanged() override;
    void VisibleChanged() override;
    HWND ParentWindowForCreate();
    void DestroyHandle();
    // The client area changed size: anchored children follow, aligned ones re-dock.
    void ClientSizeChanged();

private:
    friend class Control;
    friend LRESULT CALLBACK ControlWndProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK NativeSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    void RouteMouse(UINT msg, WPARAM wp, LPARAM lp);
    void SetHover(Control* c);
    void AddChild(Control* c);
    void RemoveChild(Control* c);

    unique_hwnd hwnd_;
    std::vector<Control*> children_;
    int lastClientW_ = -1, lastClientH_ = -1;
    bool aligning_ = false;
    Control* hover_ = nullptr;
    Control* captured_ = nullptr;
    bool tracking_ = false;
};

// A control owned by `owner`, shown in `parent` at the bounds under its design name; a
// translated one (Tag 1) takes its text from the language file.
template <typename T>
T& MakeControl(Component& owner, WinControl& parent, const wchar_t* name, int left, int top, int width, int height,
               bool translated = false) {
    T& control = owner.Make<T>();
    control.Name = name;
    if (translated) control.Tag = 1;
    control.SetParent(&parent);
    control.SetBounds(left, top, width, height);
    return control;
}

// A top-level window (or a page hosted inside another form's panel).
class Form : public WinControl {
public:
    Form();
    ~Form() override;
    std::wstring ClassName() const override { return L"TForm"; }

    // Shows the window; a form that never shows still has its components.
    void Show();
    void Hide();
    void Close();
    // Places the form at (-32000, -32000) so that screenshots and clicks can run
    // without it ever appearing on the desktop.
    void PlaceOffScreen();
    // Sets the client area size (the outer size follows the frame style).
    void SetClientSize(int width, int height);
    int ClientWidth();
    int ClientHeight();

    bool Frameless = false;
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
    RECT AlignRect() override { return RECT{0, 0, ClientWidth(), ClientHeight()}; }

    // Modal run: the owner window is disabled while the form shows; ends when the form
    // closes or ModalResult becomes non-zero. Returns ModalResult (IDCANCEL on close).
    int ShowModal(HWND owner = nullptr);
    int ModalResult() const { return modalResult_; }
    // Ends a modal run (wakes its message loop).
    void SetModalResult(int r);

    // Enter clicks DefaultButton unless the focused control uses Enter itself (a focused
    // button clicks itself); Escape clicks CancelButton. A hosted page's buttons come
    // before its host's.
    Control* DefaultButton = nullptr;
    Control* CancelButton = nullptr;
    // The controls that Tab visits, in its order: by rows (top, then left) inside each
    // parent, a windowed container's children right after the container's place.
    std::vector<Control*> TabOrder();
    // The keyboard handling of the window and its dialogs (what IsDialogMessage does for
    // system dialogs): Tab, arrows among windowless controls, Enter, Escape, Alt with an
    // accelerator, and the keys of a focused windowless control. `target` is the window the
    // key came to; true when the key was used.
    bool DialogKey(HWND target, UINT msg, WPARAM wp, LPARAM lp);

protected:
    DWORD WindowStyle() const override;
    DWORD WindowExStyle() const override;

private:
    int modalResult_ = 0;
};

// Runs pending window messages of this thread (the pages' "process messages").
void ProcessMessages();
// Pumps messages for at least ms milliseconds (tests and modal waits).
void PumpMessagesFor(unsigned ms);

// A window procedure that catches what a handler threw (nothing may unwind through the
// system) reports it here: it is counted and written to the debugger output, with its
// what() text when it is a std::exception. Call only from inside a catch block.
void NoteSwallowedException(const wchar_t* where);
// How many exceptions the window procedures of this process have swallowed, and the text
// of the last one.
uint64_t SwallowedExceptionCount();
std::wstring LastSwallowedException();

// The dotted frame of the keyboard focus: it inverts what is under it, so that it shows
// on any background.
void DrawFocusMark(HDC dc, const RECT& r);
// A caption with "&" marks (the letter after a single "&" underlined, "&&" a plain "&"),
// drawn with its top-left at (x, y) in the selected font; text without "&" is drawn as is.
void DrawCaptionText(HDC dc, int x, int y, const std::wstring& text);
SIZE MeasureCaptionText(HDC dc, const std::wstring& text);

// The control with the keyboard focus in this thread (a windowless one included), or null.
Control* FocusedControl();

// Control found by name anywhere below root (owned components, recursively).
Component* FindByName(Component& root, const std::wstring& name);

} // namespace zq::ui
