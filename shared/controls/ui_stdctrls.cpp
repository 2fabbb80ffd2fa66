// Standard controls: thin owners around the system classes where they fit, painted by
// us where the pages expect the skin's look (tabs, progress, panels, menus).
#include "ui_stdctrls.h"

#include "ui_gdi.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace zq::ui {

namespace {

// The font stays selected only while the text is measured; the result is one line's extent without
// wrapping.
SIZE MeasureText(HDC dc, const TFont& f, const std::wstring& s) {
    SelectedObject font(dc, f.Handle());
    SIZE sz{0, 0};
    ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
    return sz;
}

void DrawTextIn(HDC dc, const TFont& f, COLORREF c, const std::wstring& s, RECT r, UINT flags) {
    // The text is drawn without a background, over what is already painted, in colour `c`.
    SelectedObject font(dc, f.Handle());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, c);
    ::DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, flags);
}

std::wstring WindowText(HWND h) {
    int n = ::GetWindowTextLengthW(h);
    // Room for the terminator; the string is then cut to the count actually copied.
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    n = ::GetWindowTextW(h, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(std::max(n, 0)));
    return s;
}

} // namespace

// ---------------------------------------------------------------- TPanel

TPanel::TPanel() {
    width_ = 185;
    height_ = 41;
}

void TPanel::Paint(HDC dc) {
    RECT r{0, 0, Width(), Height()};
    // The background picture is stretched over the whole panel, then the bevel and last the
    // caption are drawn on top.
    if (!Background.Empty()) Background.Draw(dc, 0, 0, Width(), Height());
    switch (BevelOuter) {
    case Bevel::Lowered: ::DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT); break;
    case Bevel::Raised: ::DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT); break;
    case Bevel::Flat: FrameSolid(dc, r, RGB(200, 204, 208)); break;
    case Bevel::None: break;
    }
    if (ShowCaption && !caption_.empty())
        DrawTextIn(dc, font_, ColorToRGB(font_.Color), caption_, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// ---------------------------------------------------------------- TScrollBox

TScrollBox::TScrollBox() {
    width_ = 185;
    height_ = 41;
    color_ = clWindow;
}

// Sets the size of the content; only its height drives the bar and the scroll limits.
void TScrollBox::SetRange(int width, int height) {
    rangeW_ = width;
    rangeH_ = height;
    UpdateBars();
}

void TScrollBox::BoundsChanged() {
    WinControl::BoundsChanged();
    UpdateBars();
}

void TScrollBox::UpdateBars() {
    HWND h = HandleIfCreated();
    if (!h) return;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range is inclusive, so 500 pixels of content give 0..499; with a 200-pixel client as the
    // page, the thumb covers 200 of 500.
    si.nMax = std::max(rangeH_ - 1, 0);
    RECT rc;
    ::GetClientRect(h, &rc);
    si.nPage = static_cast<UINT>(rc.bottom);
    si.nPos = scrollY_;
    ::SetScrollInfo(h, SB_VERT, &si, TRUE);
}

void TScrollBox::ScrollTo(int y) {
    HWND h = HandleIfCreated();
    RECT rc{0, 0, width_, height_};
    if (h) ::GetClientRect(h, &rc);
    // The position stays between 0 and the content height less the client height. Example: content
    // 500, client 200: positions 0..300, so ScrollTo(350) stops at 300. Without a window, the
    // control's own height stands for the client.
    y = std::clamp(y, 0, std::max(0, rangeH_ - static_cast<int>(rc.bottom)));
    int dy = scrollY_ - y;
    if (dy == 0) return;
    scrollY_ = y;
    // Children are moved by the old position less the new one: scrolling down 16 pixels moves each
    // child 16 pixels up.
    for (Control* c : Controls()) c->SetBounds(c->Left(), c->Top() + dy, c->Width(), c->Height());
    UpdateBars();
    Invalidate();
}

bool TScrollBox::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_VSCROLL) {
        // A page is the height less 20, so 20 pixels of the last view stay visible.
        int page = height_ - 20;
        switch (LOWORD(wp)) {
        case SB_LINEUP: ScrollTo(scrollY_ - 16); break;
        case SB_LINEDOWN: ScrollTo(scrollY_ + 16); break;
        case SB_PAGEUP: ScrollTo(scrollY_ - page); break;
        case SB_PAGEDOWN: ScrollTo(scrollY_ + page); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: ScrollTo(HIWORD(wp)); break;
        default: break;
        }
        result = 0;
        return true;
    }
    if (msg == WM_MOUSEWHEEL) {
        // A forward wheel notch (delta 120) scrolls 60 pixels up.
        ScrollTo(scrollY_ - GET_WHEEL_DELTA_WPARAM(wp) / 2);
        result = 0;
        return true;
    }
    return WinControl::HandleMessage(msg, wp, lp, result);
}

// ---------------------------------------------------------------- TImage, TLabel

void TImage::SetPicture(const TPicture& p) {
    Picture = p;
    // An empty picture keeps the current bounds even with AutoSize.
    if (AutoSize && !p.Empty()) SetBounds(left_, top_, p.Width(), p.Height());
    Invalidate();
}

void TImage::Paint(HDC dc) {
    if (Picture.Empty()) return;
    // Stretch wins over Center; without either, the picture sits at the top left in its own size.
    if (Stretch) Picture.Draw(dc, 0, 0, Width(), Height());
    else if (Center) Picture.Draw(dc, (Width() - Picture.Width()) / 2, (Height() - Picture.Height()) / 2);
    else Picture.Draw(dc, 0, 0);
}

TLabel::TLabel() {
    width_ = 40;
    height_ = 13;
}

void TLabel::PrepareLayout(HDC dc) {
    if (!AutoSize) return;
    // A wrapping label keeps its width (at least 1) and takes the height DT_CALCRECT finds for the
    // text at that width.
    if (WordWrap) {
        RECT r{0, 0, std::max(Width(), 1), 0};
        {
            SelectedObject font(dc, font_.Handle());
            ::DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r, DT_CALCRECT | DT_WORDBREAK);
        }
        if (r.bottom != Height()) SetHeight(r.bottom);
    } else {
        // An empty caption is measured as a space so it keeps one line's height, but its width
        // becomes 0.
        SIZE s = MeasureText(dc, font_, caption_.empty() ? L" " : caption_);
        if (s.cx != Width() || s.cy != Height()) SetBounds(left_, top_, caption_.empty() ? 0 : s.cx, s.cy);
    }
}

// A label on the screen that sizes itself to its text is measured again at once: its
// parent would only measure it while painting it, and a label whose rectangle is empty
// (its text was empty, or its parent was narrower than it) never asks to be painted.
void TLabel::Remeasure() {
    // Marks the old rectangle; the second call below marks the one the new size gives.
    Invalidate();
    // Without a window above it there is nothing to paint the label on, so it is only marked.
    if (!AutoSize || !ParentHasWindow()) return;
    const WindowDC screen;
    PrepareLayout(screen.get());
    Invalidate();
}

void TLabel::Paint(HDC dc) {
    RECT r{0, 0, Width(), Height()};
    if (!Transparent) FillSolid(dc, r, ColorToRGB(color_));
    // DT_NOPREFIX shows every ampersand as written. Alignment 1 is right, 2 centre, anything else
    // left.
    UINT flags = (WordWrap ? DT_WORDBREAK : DT_SINGLELINE) | DT_NOPREFIX;
    if (Alignment == 1) flags |= DT_RIGHT;
    else if (Alignment == 2) flags |= DT_CENTER;
    // A disabled label draws in the system's grey, whatever its font colour.
    COLORREF c = Enabled() ? ColorToRGB(font_.Color) : ::GetSysColor(COLOR_GRAYTEXT);
    DrawTextIn(dc, font_, c, caption_, r, flags);
}

// ---------------------------------------------------------------- TEdit

TEdit::TEdit() {
    TabStop = true;
    width_ = 121;
    height_ = 21;
    color_ = clWindow;
}

DWORD TEdit::WindowStyle() const {
    DWORD s = WinControl::WindowStyle() | WS_TABSTOP | ES_AUTOHSCROLL;
    // WS_CLIPCHILDREN is dropped from the base style, as for the other native controls here.
    s &= ~static_cast<DWORD>(WS_CLIPCHILDREN);
    if (ReadOnly) s |= ES_READONLY;
    return s;
}

void TEdit::HandleCreated() {
    if (!TextHint.empty())
        ::SendMessageW(HandleIfCreated(), EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(TextHint.c_str()));
}

std::wstring TEdit::Text() const {
    if (HWND h = HandleIfCreated()) return WindowText(h);
    return caption_;
}

void TEdit::SetText(const std::wstring& t) {
    caption_ = t;
    if (HWND h = HandleIfCreated()) ::SetWindowTextW(h, t.c_str());
}

bool TEdit::HandleNotify(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
    if (msg == WM_COMMAND && HIWORD(wp) == EN_CHANGE) {
        // caption_ follows every change, so the text is still there if the window is made again.
        caption_ = Text();
        if (OnChange) OnChange(this);
        result = 0;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- TCheckBox

TCheckBox::TCheckBox() {
    TabStop = true;
    width_ = 97;
    height_ = 17;
}

DWORD TCheckBox::WindowStyle() const {
    DWORD s = WinControl::WindowStyle() | WS_TABSTOP | ButtonKind();
    return s & ~static_cast<DWORD>(WS_CLIPCHILDREN);
}

void TCheckBox::HandleCreated() {
    ::SendMessageW(HandleIfCreated(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::Checked() const {
    if (HWND h = HandleIfCreated()) return ::SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return checked_;
}

void TCheckBox::SetChecked(bool v) {
    checked_ = v;
    if (HWND h = HandleIfCreated()) ::SendMessageW(h, BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::AcceleratorPressed() {
    // As a click of the box: it toggles, and the notification runs OnClick.
    if (HWND h = Handle()) {
        ::SetFocus(h);
        ::SendMessageW(h, BM_CLICK, 0, 0);
    }
}

bool TCheckBox::HandleNotify(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
        // checked_ takes the window's new state before Click, so handlers read the toggled value.
        checked_ = Checked();
        Click();
        result = 0;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- TListBox

TListBox::TListBox() {
    TabStop = true;
    width_ = 121;
    height_ = 97;
    color_ = clWindow;
}

DWORD TListBox::WindowStyle() const {
    // Owner-drawn rows of one fixed height; without integral height the list fills its bounds
    // exactly instead of shrinking to whole rows.
    DWORD s = (WinControl::WindowStyle() & ~static_cast<DWORD>(WS_CLIPCHILDREN)) | WS_TABSTOP | WS_VSCROLL |
              LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED;
    return s;
}

void TListBox::HandleCreated() {
    HWND h = HandleIfCreated();
    ::SendMessageW(h, LB_SETITEMHEIGHT, 0, ItemHeight);
    for (const auto& s : Items) ::SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    ::SendMessageW(h, LB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

void TListBox::SetItems(const std::vector<std::wstring>& items) {
    Clear();
    for (const auto& s : items) AddItem(s);
}

void TListBox::AddItem(const std::wstring& s) {
    Items.push_back(s);
    // Without LBS_SORT, LB_ADDSTRING appends, so window rows keep the order of Items.
    if (HWND h = HandleIfCreated()) ::SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

void TListBox::Clear() {
    Items.clear();
    itemIndex_ = -1;
    if (HWND h = HandleIfCreated()) ::SendMessageW(h, LB_RESETCONTENT, 0, 0);
}

int TListBox::ItemIndex() const {
    if (HWND h = HandleIfCreated()) return static_cast<int>(::SendMessageW(h, LB_GETCURSEL, 0, 0));
    return itemIndex_;
}

void TListBox::SetItemIndex(int i) {
    // Any index outside the items becomes -1, which clears the window's selection.
    itemIndex_ = (i >= 0 && i < Count()) ? i : -1;
    if (HWND h = HandleIfCreated()) ::SendMessageW(h, LB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

void TListBox::DrawItem(int index, HDC dc, const RECT& rect, bool selected) {
    FillSolid(dc, rect, selected ? ColorToRGB(clHighlight) : ColorToRGB(color_));
    RECT r = rect;
    // The text starts two pixels in from the row's left edge.
    r.left += 2;
    DrawTextIn(dc, font_, selected ? ColorToRGB(clHighlightText) : ColorToRGB(font_.Color), Items[std::size_t(index)],
               r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

bool TListBox::HandleNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_COMMAND && HIWORD(wp) == LBN_SELCHANGE) {
        // OnChange runs before Click, both after itemIndex_ has been updated.
        itemIndex_ = ItemIndex();
        if (OnChange) OnChange(this);
        Click();
        result = 0;
        return true;
    }
    if (msg == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = static_cast<UINT>(ItemHeight);
        result = TRUE;
        return true;
    }
    if (msg == WM_DRAWITEM) {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        int i = static_cast<int>(di->itemID);
        // Only real rows are drawn; an itemID outside the items (as for the focus of an empty
        // list) is left alone.
        if (i >= 0 && i < Count()) {
            bool sel = (di->itemState & ODS_SELECTED) != 0;
            // The DC is saved and restored around the drawing, so fonts or colours a handler
            // selects do not stay in it.
            int saved = ::SaveDC(di->hDC);
            if (OnDrawItem) OnDrawItem(*this, i, di->hDC, di->rcItem, sel);
            else DrawItem(i, di->hDC, di->rcItem, sel);
            ::RestoreDC(di->hDC, saved);
        }
        result = TRUE;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- TCheckListBox

TCheckListBox::TCheckListBox() { ItemHeight = 18; }

void TCheckListBox::AddItem(const std::wstring& s, bool checked) {
    // Flags are first padded to the item count, so items added without a flag count as unchecked
    // and the new flag lands at the new item's index.
    checked_.resize(Items.size());
    checked_.push_back(checked);
    TListBox::AddItem(s);
}

void TCheckListBox::SetChecked(int i, bool v) {
    if (i < 0 || i >= Count()) return;
    checked_.resize(Items.size());
    // Only the flag and a repaint change here; OnClickCheck is not called.
    checked_[std::size_t(i)] = v;
    Invalidate();
}

void TCheckListBox::DrawItem(int index, HDC dc, const RECT& rect, bool selected) {
    FillSolid(dc, rect, selected ? ColorToRGB(clHighlight) : ColorToRGB(color_));
    // The box is 13 pixels, or the row height less 2 if that is smaller. Example: a row of 18
    // gives a 13-pixel box 2 pixels from the top, from left + 2 to left + 15, with the text from
    // left + 19.
    int box = std::min(13, static_cast<int>(rect.bottom - rect.top) - 2);
    RECT b{rect.left + 2, rect.top + (rect.bottom - rect.top - box) / 2, 0, 0};
    b.right = b.left + box;
    b.bottom = b.top + box;
    ::DrawFrameControl(dc, &b, DFC_BUTTON, DFCS_BUTTONCHECK | (Checked(index) ? DFCS_CHECKED : 0));
    RECT r = rect;
    r.left = b.right + 4;
    DrawTextIn(dc, font_, selected ? ColorToRGB(clHighlightText) : ColorToRGB(font_.Color), Items[std::size_t(index)],
               r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

bool TCheckListBox::NativeMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // A click within 18 pixels of the left edge, where the box is drawn, or Space toggles the item
    // under the mouse or the selected one.
    if ((msg == WM_LBUTTONDOWN && GET_X_LPARAM(lp) < 18) || (msg == WM_KEYDOWN && wp == VK_SPACE)) {
        int i = msg == WM_KEYDOWN ? ItemIndex()
                                  : LOWORD(::SendMessageW(HandleIfCreated(), LB_ITEMFROMPOINT, 0, lp));
        if (i >= 0 && i < Count()) {
            SetChecked(i, !Checked(i));
            if (OnClickCheck) OnClickCheck(this);
        }
        result = 0;
        // The click goes on to the list box as well, so it still selects the row; Space is
        // consumed.
        return msg == WM_KEYDOWN;
    }
    return false;
}

// ---------------------------------------------------------------- TComboBox

TComboBox::TComboBox() {
    TabStop = true;
    width_ = 145;
    height_ = 21;
    color_ = clWindow;
}

DWORD TComboBox::WindowStyle() const {
    DWORD s = (WinControl::WindowStyle() & ~static_cast<DWORD>(WS_CLIPCHILDREN)) | WS_TABSTOP | WS_VSCROLL |
              (DropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
    return s;
}

void TComboBox::HandleCreated() {
    HWND h = HandleIfCreated();
    // The height of a combo box window includes its drop-down list.
    ::SetWindowPos(h, nullptr, left_, top_, width_, height_ + 200, SWP_NOZORDER | SWP_NOACTIVATE);
    for (const auto& s : Items) ::SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    ::SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

void TComboBox::SetItems(const std::vector<std::wstring>& items) {
    Items = items;
    // New items always leave nothing selected.
    itemIndex_ = -1;
    if (HWND h = HandleIfCreated()) {
        ::SendMessageW(h, CB_RESETCONTENT, 0, 0);
        for (const auto& s : Items) ::SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    }
}

int TComboBox::ItemIndex() const {
    if (HWND h = HandleIfCreated()) return static_cast<int>(::SendMessageW(h, CB_GETCURSEL, 0, 0));
    return itemIndex_;
}

void TComboBox::SetItemIndex(int i) {
    itemIndex_ = (i >= 0 && i < static_cast<int>(Items.size())) ? i : -1;
    if (HWND h = HandleIfCreated()) ::SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

std::wstring TComboBox::Text() const {
    if (HWND h = HandleIfCreated()) return WindowText(h);
    // Without a window, the selected item counts, else caption_.
    return itemIndex_ >= 0 ? Items[std::size_t(itemIndex_)] : caption_;
}

bool TComboBox::HandleNotify(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
    // Both choosing from the list and typing in the field count as a change.
    if (msg == WM_COMMAND && (HIWORD(wp) == CBN_SELCHANGE || HIWORD(wp) == CBN_EDITCHANGE)) {
        itemIndex_ = ItemIndex();
        if (OnChange) OnChange(this);
        result = 0;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- TSpinEdit

TSpinEdit::TSpinEdit() {
    width_ = 60;
    height_ = 22;
    color_ = clWindow;
}

void TSpinEdit::HandleCreated() {
    HWND h = HandleIfCreated();
    // Two children fill the control: an edit of width - 18 and an up-down 18 pixels wide at its
    // right. A width of 60 gives an edit over 0..42 and the arrows over 42..60.
    edit_.reset(::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", std::to_wstring(value_).c_str(),
                                  WS_CHILD | WS_VISIBLE | ES_NUMBER | ES_AUTOHSCROLL, 0, 0, width_ - 18, height_, h,
                                  reinterpret_cast<HMENU>(1), ::GetModuleHandleW(nullptr), nullptr));
    updown_.reset(::CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS,
                                    width_ - 18, 0, 18, height_, h, reinterpret_cast<HMENU>(2),
                                    ::GetModuleHandleW(nullptr), nullptr));
    ::SendMessageW(edit_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), FALSE);
    ::SendMessageW(updown_.get(), UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_.get()), 0);
    ::SendMessageW(updown_.get(), UDM_SETRANGE32, static_cast<WPARAM>(MinValue), MaxValue);
    ::SendMessageW(updown_.get(), UDM_SETPOS32, 0, value_);
}

void TSpinEdit::BoundsChanged() {
    WinControl::BoundsChanged();
    // The children keep the same 18-pixel split after every resize.
    if (edit_) ::MoveWindow(edit_.get(), 0, 0, width_ - 18, height_, TRUE);
    if (updown_) ::MoveWindow(updown_.get(), width_ - 18, 0, 18, height_, TRUE);
}

int TSpinEdit::Value() const {
    if (edit_) {
        std::wstring t = WindowText(edit_.get());
        try {
            // An empty edit reads as 0, pulled into the range (MinValue 5 gives 5). Text stoi
            // cannot read keeps the last value; leading digits are read, so "12ab" gives 12.
            return std::clamp(t.empty() ? 0 : std::stoi(t), MinValue, MaxValue);
        } catch (...) {
            return value_;
        }
    }
    return value_;
}

void TSpinEdit::SetValue(int v) {
    // The value is clamped before it reaches the up-down, which updates its buddy edit.
    value_ = std::clamp(v, MinValue, MaxValue);
    if (updown_) ::SendMessageW(updown_.get(), UDM_SETPOS32, 0, value_);
}

bool TSpinEdit::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // The edit reports to this control, its parent; only its EN_CHANGE is taken here, everything
    // else goes to the base.
    if (msg == WM_COMMAND && HIWORD(wp) == EN_CHANGE && reinterpret_cast<HWND>(lp) == edit_.get()) {
        value_ = Value();
        if (OnChange) OnChange(this);
        result = 0;
        return true;
    }
    return WinControl::HandleMessage(msg, wp, lp, result);
}

// ---------------------------------------------------------------- TProgressBar

TProgressBar::TProgressBar() {
    width_ = 150;
    height_ = 17;
    color_ = RGB(230, 232, 235);
}

void TProgressBar::SetPosition(int p) {
    // The position is kept between 0 and max; an unchanged position causes no repaint.
    p = std::clamp(p, 0, std::max(max_, 0));
    if (p == position_) return;
    position_ = p;
    Invalidate();
}

void TProgressBar::SetMax(int m) {
    // A negative maximum becomes 0, and a position above the new maximum is lowered to it.
    max_ = std::max(m, 0);
    position_ = std::min(position_, max_);
    Invalidate();
}

void TProgressBar::Paint(HDC dc) {
    RECT r{0, 0, Width(), Height()};
    FrameSolid(dc, r, RGB(190, 194, 198));
    if (max_ > 0 && position_ > 0) {
        // The bar fills the frame's inside in proportion. Example: width 150, position 30 of 100:
        // 148 * 30 / 100 = 44, so the bar runs from 1 to 45. The product is taken in 64 bits.
        RECT bar{1, 1, 1 + static_cast<int>((static_cast<long long>(Width() - 2) * position_) / max_), Height() - 1};
        FillSolid(dc, bar, ColorToRGB(BarColor));
    }
}

// ---------------------------------------------------------------- TTabSet

TTabSet::TTabSet() {
    TabStop = true;
    width_ = 400;
    height_ = 26;
    color_ = RGB(240, 240, 240);
}

// The tab captions serve as the translatable texts, in tab order.
std::vector<std::wstring> TTabSet::SlotTexts() const {
    std::vector<std::wstring> out;
    for (const auto& t : Tabs) out.push_back(t.Caption);
    return out;
}

void TTabSet::SetSlotTexts(const std::vector<std::wstring>& t) {
    for (std::size_t i = 0; i < Tabs.size() && i < t.size(); ++i) Tabs[i].Caption = t[i];
    Invalidate();
}

void TTabSet::AddTab(const std::wstring& caption, int imageIndex, int tag) {
    Tabs.push_back({caption, true, tag, imageIndex});
    // The first tab added becomes the current one without OnChange.
    if (tabIndex_ < 0) tabIndex_ = 0;
    Invalidate();
}

void TTabSet::ClearTabs() {
    Tabs.clear();
    tabIndex_ = -1;
    Invalidate();
}

void TTabSet::SetTabIndex(int i) {
    // -1 (no tab) is allowed; other indexes outside the tabs, or the current one, change nothing
    // and call no OnChange.
    if (i < -1 || i >= static_cast<int>(Tabs.size()) || i == tabIndex_) return;
    tabIndex_ = i;
    Invalidate();
    if (OnChange) OnChange(this);
}

// Tabs are laid out again on each call, since widths depend on the font: from x = 4, each visible
// tab is its text width + 24 (+ image width + 4 when it has an image), with 2 pixels between tabs.
// A 50-pixel caption without an image spans 4..78, and the next starts at 80. A hidden or unknown
// tab gets an empty rectangle.
RECT TTabSet::TabRect(HDC dc, int i) const {
    int x = 4;
    for (int k = 0; k < static_cast<int>(Tabs.size()); ++k) {
        const TTabItem& t = Tabs[std::size_t(k)];
        if (!t.Visible) {
            if (k == i) return RECT{0, 0, 0, 0};
            continue;
        }
        int w = MeasureText(dc, font_, t.Caption).cx + 24 + (Images && t.ImageIndex >= 0 ? Images->Width + 4 : 0);
        if (k == i) return RECT{x, 2, x + w, Height()};
        x += w + 2;
    }
    return RECT{0, 0, 0, 0};
}

void TTabSet::Paint(HDC dc) {
    // A 2-pixel band in the selected colour runs under all tabs, joining the selected tab to what
    // lies below.
    RECT all{0, Height() - 2, Width(), Height()};
    FillSolid(dc, all, ColorToRGB(SelectedColor));
    for (int k = 0; k < static_cast<int>(Tabs.size()); ++k) {
        const TTabItem& t = Tabs[std::size_t(k)];
        if (!t.Visible) continue;
        RECT r = TabRect(dc, k);
        bool sel = k == tabIndex_;
        FillSolid(dc, r, sel ? ColorToRGB(SelectedColor) : RGB(224, 226, 229));
        RECT text = r;
        // Text starts 12 pixels into the tab, after the image if there is one.
        text.left += 12;
        if (Images && t.ImageIndex >= 0) {
            Images->Draw(dc, text.left, r.top + (r.bottom - r.top - Images->Height) / 2, t.ImageIndex);
            text.left += Images->Width + 4;
        }
        DrawTextIn(dc, font_, sel ? RGB(255, 255, 255) : ColorToRGB(font_.Color), t.Caption, text,
                   DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        // The focus mark sits 2 pixels inside the selected tab, only while the tab set has focus.
        if (sel && HandleAllocated() && ::GetFocus() == HandleIfCreated()) {
            ::InflateRect(&r, -2, -2);
            DrawFocusMark(dc, r);
        }
    }
}

bool TTabSet::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
    case WM_GETDLGCODE:
        // Asks the dialog handling to pass arrow keys here instead of moving focus.
        result = DLGC_WANTARROWS;
        return true;
    case WM_KEYDOWN: {
        // Left and right choose the neighbouring visible tab, Home and End the outer ones.
        const int n = static_cast<int>(Tabs.size());
        auto visible = [&](int k) { return k >= 0 && k < n && Tabs[std::size_t(k)].Visible; };
        // Left and Home step back, Right and End forward; any other key goes to the base class.
        int step = wp == VK_LEFT || wp == VK_HOME ? -1 : wp == VK_RIGHT || wp == VK_END ? 1 : 0;
        if (step == 0) break;
        bool outermost = wp == VK_HOME || wp == VK_END;
        int target = tabIndex_;
        // Left or Right stops at the first visible tab; Home or End goes on to the last visible
        // one. Example: tabs 0..4 with 3 hidden, tab 2 current: Right and End give 4, Home gives
        // 0. With no visible tab in that direction, the index stays.
        for (int k = tabIndex_ + step; k >= 0 && k < n; k += step)
            if (visible(k)) {
                target = k;
                if (!outermost) break;
            }
        SetTabIndex(target);
        result = 0;
        return true;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Repaints to show or hide the focus mark; the message still goes to the base class.
        Invalidate();
        break;
    default:
        break;
    }
    return WinControl::HandleMessage(msg, wp, lp, result);
}

void TTabSet::MouseDown(TMouseButton button, WPARAM keys, int x, int y) {
    WinControl::MouseDown(button, keys, x, y);
    WindowDC wdc(HandleIfCreated());
    HDC dc = wdc.get();
    // Rectangles are measured again with the window's DC; hidden tabs have empty rectangles and
    // are never hit.
    for (int k = 0; k < static_cast<int>(Tabs.size()); ++k) {
        RECT r = TabRect(dc, k);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            SetTabIndex(k);
            break;
        }
    }
}

// ---------------------------------------------------------------- TTabSheet, TPageControl

TTabSheet::TTabSheet() {
    color_ = clBtnFace;
    visible_ = false;
}

void TTabSheet::SetPageControl(TPageControl* pc) {
    // A page leaves its old control's list before joining the new one at its end; a null control
    // only detaches it.
    if (pageControl_) std::erase(pageControl_->pages_, this);
    pageControl_ = pc;
    if (!pc) return;
    pc->pages_.push_back(this);
    SetParent(pc);
    pc->LayoutPages();
    // The first page a control gets becomes its active page.
    if (!pc->active_) pc->SetActivePage(this);
}

int TTabSheet::PageIndex() const {
    if (!pageControl_) return -1;
    auto& p = pageControl_->pages_;
    auto it = std::find(p.begin(), p.end(), this);
    // A page not in its control's list has index -1.
    return it == p.end() ? -1 : static_cast<int>(it - p.begin());
}

TPageControl::TPageControl() {
    width_ = 289;
    height_ = 193;
}

void TPageControl::LayoutPages() {
    int top = ShowTabs ? TabHeight : 0;
    // Pages fill the control below the tab strip, never at a negative height.
    for (TTabSheet* p : pages_) p->SetBounds(0, top, width_, std::max(0, height_ - top));
}

void TPageControl::BoundsChanged() {
    WinControl::BoundsChanged();
    LayoutPages();
}

void TPageControl::SetActivePage(TTabSheet* p) {
    if (p == active_) return;
    // Only the active page is visible; the new one is also raised above its siblings. Null hides
    // all.
    if (active_) active_->SetVisible(false);
    active_ = p;
    if (active_) {
        active_->SetVisible(true);
        active_->BringToFront();
    }
    Invalidate();
    if (OnChange) OnChange(this);
}

void TPageControl::Paint(HDC dc) {
    if (!ShowTabs) return;
    // Tabs start at x = 2 and sit edge to edge, each its text width + 20; MouseDown repeats this
    // arithmetic, so both must change together.
    int x = 2;
    for (TTabSheet* p : pages_) {
        if (!p->TabVisible) continue;
        int w = MeasureText(dc, font_, p->Caption()).cx + 20;
        RECT r{x, 2, x + w, TabHeight};
        bool sel = p == active_;
        // The active tab takes its page's colour, so it joins the page.
        FillSolid(dc, r, sel ? ColorToRGB(p->Color()) : RGB(224, 226, 229));
        FrameSolid(dc, r, RGB(190, 194, 198));
        DrawTextIn(dc, font_, ColorToRGB(font_.Color), p->Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        x += w;
    }
}

void TPageControl::MouseDown(TMouseButton button, WPARAM keys, int x, int y) {
    WinControl::MouseDown(button, keys, x, y);
    // Clicks below the tab strip, or with tabs hidden, choose no page.
    if (!ShowTabs || y >= TabHeight) return;
    WindowDC wdc(HandleIfCreated());
    HDC dc = wdc.get();
    int left = 2;
    for (TTabSheet* p : pages_) {
        if (!p->TabVisible) continue;
        int w = MeasureText(dc, font_, p->Caption()).cx + 20;
        if (x >= left && x < left + w) {
            SetActivePage(p);
            break;
        }
        left += w;
    }
}

// ---------------------------------------------------------------- menus

TMenuItem& TMenuItem::Add(const std::wstring& caption, TNotifyEvent onClick) {
    // The sub-item is a component of this item; Items finds it again among the components.
    auto& m = Make<TMenuItem>();
    m.Caption = caption;
    m.OnClick = std::move(onClick);
    return m;
}

std::vector<TMenuItem*> TMenuItem::Items() const {
    std::vector<TMenuItem*> out;
    // Only TMenuItem components count, in the order they were made.
    for (const auto& c : Components())
        if (auto* m = dynamic_cast<TMenuItem*>(c.get())) out.push_back(m);
    return out;
}

TMenuItem& TPopupMenu::Add(const std::wstring& caption, TNotifyEvent onClick) {
    auto& m = Make<TMenuItem>();
    m.Caption = caption;
    m.OnClick = std::move(onClick);
    return m;
}

std::vector<TMenuItem*> TPopupMenu::Items() const {
    std::vector<TMenuItem*> out;
    for (const auto& c : Components())
        if (auto* m = dynamic_cast<TMenuItem*>(c.get())) out.push_back(m);
    return out;
}

void TPopupMenu::ClearItems() {
    for (TMenuItem* m : Items()) Free(m);
}

HMENU TPopupMenu::BuildFrom(const std::vector<TMenuItem*>& items) {
    HMENU menu = ::CreatePopupMenu();
    for (TMenuItem* m : items) {
        if (!m->Visible) continue;
        // A caption of "-" becomes a separator and takes no id.
        if (m->Caption == L"-") {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        // Each other visible item takes the next slot of flat_, and its id is that 1-based
        // position, so command k names flat_[k - 1]. Example: Open, -, More with A and B gives
        // Open 1, More 2, A 3, B 4.
        flat_.push_back(m);
        UINT id = static_cast<UINT>(flat_.size());
        UINT flags = MF_OWNERDRAW | (m->Enabled ? 0u : MF_GRAYED) | (m->Checked ? MF_CHECKED : 0u);
        auto subs = m->Items();
        if (!subs.empty()) {
            // Sub-menus are built at once, so their items follow the parent in flat_; the item's
            // pointer goes to the owner-draw handler as item data.
            HMENU sub = BuildFrom(subs);
            ::AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), reinterpret_cast<LPCWSTR>(m));
        } else {
            ::AppendMenuW(menu, flags, id, reinterpret_cast<LPCWSTR>(m));
        }
    }
    return menu;
}

HMENU TPopupMenu::BuildMenu() {
    // Ids restart at 1 for each menu built.
    flat_.clear();
    return BuildFrom(Items());
}

namespace {

// Handed to the helper window through its user data, for the owner-draw messages while the menu is
// open.
struct MenuOwner {
    const TPopupMenu* menu;
    TFont font;
};

LRESULT CALLBACK MenuOwnerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* owner = reinterpret_cast<MenuOwner*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
    if (owner && msg == WM_MEASUREITEM) {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        auto* item = reinterpret_cast<TMenuItem*>(mi->itemData);
        WindowDC dc(h);
        SIZE s = MeasureText(dc.get(), owner->font, item ? item->Caption : L"");
        int img = owner->menu->Images ? owner->menu->Images->Width : 16;
        // Text width + image width (16 without images) + 40; height the larger of text + 8 and
        // image + 6. A 60 by 15 caption without images gives 116 by 23.
        mi->itemWidth = static_cast<UINT>(s.cx + img + 40);
        mi->itemHeight = static_cast<UINT>(std::max<int>(s.cy + 8, (owner->menu->Images ? owner->menu->Images->Height : 16) + 6));
        return TRUE;
    }
    if (owner && msg == WM_DRAWITEM) {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        auto* item = reinterpret_cast<TMenuItem*>(di->itemData);
        bool sel = (di->itemState & ODS_SELECTED) != 0;
        bool grey = (di->itemState & ODS_GRAYED) != 0;
        // Only a selected item that is not greyed gets the highlight.
        FillSolid(di->hDC, di->rcItem, sel && !grey ? ColorToRGB(owner->menu->HighlightColor) : RGB(250, 250, 250));
        int imgW = owner->menu->Images ? owner->menu->Images->Width : 16;
        if (item && owner->menu->Images && item->ImageIndex >= 0)
            owner->menu->Images->Draw(di->hDC, di->rcItem.left + 4,
                                      di->rcItem.top + (di->rcItem.bottom - di->rcItem.top - owner->menu->Images->Height) / 2,
                                      item->ImageIndex);
        RECT t = di->rcItem;
        // Text begins after the image column and a 12-pixel margin, whether or not this item has
        // an image.
        t.left += imgW + 12;
        if (item) {
            std::wstring cap = item->Caption;
            DrawTextIn(di->hDC, owner->font, grey ? RGB(160, 160, 160) : (sel ? RGB(255, 255, 255) : RGB(32, 32, 32)), cap,
                       t, DT_SINGLELINE | DT_VCENTER);
        }
        return TRUE;
    }
    return ::DefWindowProcW(h, msg, wp, lp);
}

} // namespace

TMenuItem* TPopupMenu::Popup(HWND owner, int x, int y) {
    // OnPopup runs first, so it can change the items before the menu is built.
    if (OnPopup) OnPopup(this);
    // The helper's window class is registered once per process, on the first popup.
    static const ATOM cls = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = MenuOwnerProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZqMenuOwner";
        return ::RegisterClassExW(&wc);
    }();
    (void)cls;
    // The font, the data and the helper live only for this call; the menu is declared after the
    // helper, so it is destroyed first, and the helper before the data it points to.
    MenuOwner data{this, TFont{}};
    unique_hwnd helper(::CreateWindowExW(WS_EX_TOOLWINDOW, L"ZqMenuOwner", L"", WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                                         ::GetModuleHandleW(nullptr), nullptr));
    if (!helper) return nullptr;
    ::SetWindowLongPtrW(helper.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&data));
    struct MenuOwnerDeleter {
        void operator()(HMENU m) const { ::DestroyMenu(m); }
    };
    std::unique_ptr<std::remove_pointer_t<HMENU>, MenuOwnerDeleter> menu(BuildMenu());
    ::SetForegroundWindow(owner ? owner : helper.get());
    // TPM_RETURNCMD returns the chosen id instead of posting a command; 0 means nothing was
    // chosen.
    UINT cmd = static_cast<UINT>(
        ::TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, helper.get(), nullptr));
    if (cmd == 0 || cmd > flat_.size()) return nullptr;
    TMenuItem* chosen = flat_[cmd - 1];
    // The item's Click runs before it is returned to the caller.
    chosen->Click();
    return chosen;
}

bool TEnterEdit::NativeMessage(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
    // Enter calls OnEnter and goes no further into the edit.
    if (msg == WM_KEYDOWN && wp == VK_RETURN) {
        if (OnEnter) OnEnter(this);
        result = 0;
        return true;
    }
    if (msg == WM_CHAR && wp == L'\r') {  // no beep for the Enter that was answered
        result = 0;
        return true;
    }
    return false;
}

} // namespace zq::ui
