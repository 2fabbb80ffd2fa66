// Painting and mouse handling of the text link button.
#include "VurnUnicodeSTButton.h"
#include "ui_gdi.h"

#include <algorithm>

namespace zq::ui {

// fontHot_ is copied from font_ once here and underlined. Later changes to font_ do not reach it;
// only SetFontHOT replaces it.
TVurnUnicodeSTButton::TVurnUnicodeSTButton() {
    width_ = 88;
    height_ = 25;
    caption_ = L"xxxxxx";
    Cursor = IDC_HAND;
    TabStop = true;
    fontHot_ = font_;
    fontHot_.Underline = true;
}

void TVurnUnicodeSTButton::SetGlyph(const TPicture* g) {
    if (!g) return;
    glyph_ = *g;
    Invalidate();
}

void TVurnUnicodeSTButton::SetGlyphRightSide(const TPicture* g) {
    if (!g) return;
    glyphRight_ = *g;
    Invalidate();
}

// Measures with DrawFont, so the hot font is used while the mouse is inside. A shadow adds one
// pixel.
int TVurnUnicodeSTButton::TextWidth(HDC dc) const {
    const TFont& f = DrawFont();
    SelectedObject font(dc, f.Handle());
    SIZE sz = MeasureCaptionText(dc, caption_);
    return sz.cx + (shadow_ ? 1 : 0);
}

// Left edge of the text: glyph width plus a 4-pixel gap, plus image width and another gap when an
// image is shown. A 16-pixel glyph with a 20-pixel image gives 16+4+20+4 = 44.
int TVurnUnicodeSTButton::TextLeft() const {
    return glyph_.Width() + 4 + (ImageShown() ? ImageList->Width + 4 : 0);
}

RECT TVurnUnicodeSTButton::WrappedTextRect(HDC dc) const {
    SelectedObject font(dc, DrawFont().Handle());
    // The right edge is kept at least one pixel past the left, so DT_CALCRECT always gets some
    // room to wrap in.
    RECT r{TextLeft(), 0, std::max(TextLeft() + 1, Width()), 0};
    ::DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r,
                DT_WORDBREAK | DT_NOPREFIX | DT_LEFT | DT_TOP | DT_CALCRECT);
    return r;
}

// Uses a screen DC. Without a DC or caption the current height is returned; otherwise it returns
// the wrapped block's height plus 4.
int TVurnUnicodeSTButton::NeededHeight() const {
    WindowDC screen;
    if (!screen.get() || caption_.empty()) return Height();
    const RECT r = WrappedTextRect(screen.get());
    return static_cast<int>(r.bottom - r.top) + 4;
}

void TVurnUnicodeSTButton::PrepareLayout(HDC dc) {
    // Only single-line auto-width buttons resize: new width = text width + glyph width + 4.
    if (AutoWidth && !WordWrap) {
        int nw = TextWidth(dc) + glyph_.Width() + 4;
        if (nw != Width()) SetWidth(nw);
    }
}

void TVurnUnicodeSTButton::Paint(HDC dc) {
    if (!Visible()) return;
    const TFont& f = DrawFont();
    int H = Height();
    // Centres the font's pixel height in the button, 2 pixels higher. Height 25 with font height
    // -11 gives (25-11)/2-2 = 5, the same as with +11.
    int y = font_.Height <= 0 ? (H + font_.Height) / 2 - 2 : (H - font_.Height) / 2 - 2;
    // Layout runs before measuring, so W below is the width after any auto-width change.
    PrepareLayout(dc);
    int tw = TextWidth(dc);
    int W = Width();
    int imgW = ImageShown() ? ImageList->Width : 0;
    int x = glyph_.Width() + 4 + (ImageShown() ? imgW + 4 : 0);
    if (alignment_ == 1) x = W - tw;
    else if (alignment_ == 2) x = std::max(0, (W - tw) / 2 + glyph_.Width() / 2 + (ImageShown() ? imgW / 2 : 0));
    // Glyph and image are placed left of x, so they move with the text under every alignment.
    glyph_.Draw(dc, x - glyph_.Width() - 4, (H - glyph_.Height()) / 2);
    if (ImageShown()) ImageList->Draw(dc, x - imgW - 4, (H - ImageList->Height) / 2, ImageIndex);
    glyphRight_.Draw(dc, GlyphRightSide_OffsetX, GlyphRightSide_OffsetY);
    if (caption_.empty()) return;
    SelectedObject font(dc, f.Handle());
    ::SetBkMode(dc, TRANSPARENT);
    // Wrapped text is centred vertically as a block and may use the full width to the right edge.
    if (WordWrap && !AutoWidth) {
        RECT r = WrappedTextRect(dc);
        const int lines = static_cast<int>(r.bottom - r.top);
        ::OffsetRect(&r, 0, std::max(0, (H - lines) / 2));
        r.right = W;
        const UINT flags = DT_WORDBREAK | DT_NOPREFIX | DT_LEFT | DT_TOP;
        if (shadow_) {
            RECT s = r;
            ::OffsetRect(&s, 1, 1);
            ::SetTextColor(dc, ColorToRGB(shadowColor_));
            ::DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &s, flags);
        }
        ::SetTextColor(dc, ColorToRGB(f.Color));
        ::DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r, flags);
        return;
    }
    // The shadow is drawn first at +1,+1, so the text lies over it.
    if (shadow_) {
        ::SetTextColor(dc, ColorToRGB(shadowColor_));
        DrawCaptionText(dc, x + 1, y + 1, caption_);
    }
    ::SetTextColor(dc, ColorToRGB(f.Color));
    DrawCaptionText(dc, x, y, caption_);
}

void TVurnUnicodeSTButton::MouseEnter() {
    mouse_inside_ = true;
    // The repaint switches the text between font_ and fontHot_ through DrawFont.
    if (Enabled()) {
        if (OnMouseEnter) OnMouseEnter(this);
        Invalidate();
    }
}

void TVurnUnicodeSTButton::MouseLeave() {
    mouse_inside_ = false;
    if (Enabled()) {
        if (OnMouseLeave) OnMouseLeave(this);
        Invalidate();
    }
}

} // namespace zq::ui
