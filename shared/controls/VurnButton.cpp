// Painting and mouse handling of the flat push button.
#include "VurnButton.h"

#include "ui_gdi.h"

#include <algorithm>

namespace zq::ui {

namespace {

// Measures s with f selected into dc, so the size follows the button's own font and not whatever
// font dc holds.
SIZE TextSize(HDC dc, const TFont& f, const std::wstring& s) {
    SelectedObject font(dc, f.Handle());
    SIZE sz{0, 0};
    sz = MeasureCaptionText(dc, s);
    return sz;
}

void Frame(HDC dc, int l, int t, int r, int b, COLORREF c) { FrameSolid(dc, RECT{l, t, r, b}, c); }
void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) { FillSolid(dc, RECT{l, t, r, b}, c); }

} // namespace

TVurnButton::TVurnButton() {
    width_ = 100;
    height_ = 33;
    font_.Color = clBlack;
    Cursor = IDC_HAND;
    TabStop = true;
    AlignWithMargins = true;
    Margins = RECT{4, 12, 4, 12};
}

void TVurnButton::SetGlyph(const TPicture* g) {
    if (!g) return;
    glyph_ = *g;
    Invalidate();
}

void TVurnButton::SetFontFrom(const TFont* f) {
    if (!f) return;
    SetFont(*f);
}

void TVurnButton::SetBorderColors(TColor normal, TColor hover, TColor disabled) {
    BorderColor = normal;
    BorderColorHover = hover;
    BorderColorDisabled = disabled;
    Invalidate();
}

// Width needed: text, glyph, a 4-pixel gap, 16 of padding, and 16 more for a drop-down arrow; the
// image adds its width plus 4 only when it is counted, shown and beside a caption. Example: text
// 60, glyph 16, no arrow gives 96, raised to AutoWidthMin if that is larger.
int TVurnButton::AutoWidthFor(HDC dc) const {
    int w = TextSize(dc, font_, caption_).cx;
    int need = w + glyph_.Width() + 4 + 16 + (DropDownArrow ? 16 : 0);
    if (AutoWidthCountsImage && ImageShown() && !caption_.empty()) need += ImageList->Width + 4;
    return std::max(AutoWidthMin, need);
}

// Calls SetWidth only when the width actually differs.
void TVurnButton::PrepareLayout(HDC dc) {
    if (AutoWidth) {
        int nw = AutoWidthFor(dc);
        if (nw != Width()) SetWidth(nw);
    }
}

void TVurnButton::Paint(HDC dc) {
    if (!Visible()) return;
    int H = Height();
    // A negative font height and a positive one of the same size give the same top. Example: H 33
    // with Height -12 or 12 both give (33-12)/2-2 = 8.
    int y = font_.Height <= 0 ? (H + font_.Height) / 2 - 2 : (H - font_.Height) / 2 - 2;
    SIZE ts = TextSize(dc, font_, caption_);
    int w = caption_.empty() ? 0 : ts.cx;
    // Layout runs before Width() is read, so centring uses any width AutoWidth just set.
    PrepareLayout(dc);
    int W = Width();
    int imgW = ImageShown() ? ImageList->Width : 0;
    // Centres the text, then moves it right by half the glyph and image widths to make room for
    // them on the left. Example: W 100, text 40, glyph 16 gives x 38 and glyph at 18.
    int x = (W - w) / 2 - (DropDownArrow ? 8 : 0);
    if (!caption_.empty()) {
        x += glyph_.Width() / 2;
        if (ImageShown()) x += imgW / 2;
    } else {
        x = (W - glyph_.Width()) / 2;
        if (ImageShown()) x = (W - imgW) / 2;
    }
    // Keeps the start inside the button when the content is wider than it.
    x = std::max(x, 0);
    bool enabled = Enabled();
    // An enabled action button is filled with its border colour, which is why it returns before
    // the frame below.
    if (ActionButton && enabled) Fill(dc, 0, 0, W - 1, H - 1, ColorToRGB(BorderColor));
    // With a caption the picture stands left of the text, which the centring leaves room for.
    int gx = caption_.empty() ? x : x - glyph_.Width() - 4;
    glyph_.Draw(dc, gx, (H - glyph_.Height()) / 2);
    if (ImageShown()) {
        int ix = caption_.empty() ? x : x - imgW - 4;
        ImageList->Draw(dc, ix, (H - ImageList->Height) / 2, ImageIndex);
    }
    COLORREF textColor = ColorToRGB(font_.Color);
    if (!enabled) textColor = RGB(128, 128, 128);
    else if (ActionButton) textColor = ColorToRGB(ActionButtonFontColor);
    if (!caption_.empty()) {
        SelectedObject font(dc, font_.Handle());
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, textColor);
        DrawCaptionText(dc, x, y, caption_);
    }
    if (DropDownArrow) {
        // Four one-pixel rows, each one pixel narrower at both ends, form the arrow triangle,
        // pointing up or down by DropDownArrowUp.
        int c = caption_.empty() ? -6 : x + w;
        for (int k = 0; k < 4; ++k) {
            int row = DropDownArrowUp ? y + 8 - k : y + 4 + k;
            Fill(dc, c + 8 + k, row, c + 16 - k, row + 1, textColor);
        }
    }
    TColor frame = !enabled ? BorderColorDisabled : (mouse_inside_ ? BorderColorHover : BorderColor);
    COLORREF fc = ColorToRGB(frame);
    if (ActionButton && enabled) return;
    if (!DropDownArrow || !caption_.empty()) {
        Frame(dc, 0, 0, W, H, fc);
        Frame(dc, 1, 1, W - 1, H - 1, fc);
    } else {
        Fill(dc, 0, 0, W, 2, fc);
        Fill(dc, 0, H - 2, W, H, fc);
        Fill(dc, W - 2, 0, W, H, fc);
    }
}

// The hover flag is tracked even when disabled, so the frame colour is right once the button is
// enabled again.
void TVurnButton::MouseEnter() {
    mouse_inside_ = true;
    if (Enabled()) {
        if (OnMouseEnter) OnMouseEnter(this);
        Invalidate();
    }
}

void TVurnButton::MouseLeave() {
    mouse_inside_ = false;
    if (Enabled()) {
        if (OnMouseLeave) OnMouseLeave(this);
        Invalidate();
    }
}

// The bounds are set again after AutoWidth and AlignWithMargins are turned off, so the button
// keeps exactly the given rectangle.
TVurnButton& MakeDialogButton(Component& owner, WinControl& parent, const wchar_t* name, const wchar_t* caption,
                              int left, int top, int width, int height) {
    TVurnButton& b = MakeControl<TVurnButton>(owner, parent, name, left, top, width, height, true);
    b.AutoWidth = false;
    b.AlignWithMargins = false;
    b.SetBounds(left, top, width, height);
    b.SetCaption(caption);
    return b;
}

} // namespace zq::ui
