// A text link button (navigation entries of the cleaner pages): glyph, image-list image,
// a second glyph at a free position, a separate font under the mouse and a drop shadow.
#pragma once

#include "ui_bitmap32.h"
#include "ui_component.h"

namespace zq::ui {

class TVurnUnicodeSTButton : public GraphicControl {
public:
    TVurnUnicodeSTButton();
    std::wstring ClassName() const override { return L"TVurnUnicodeSTButton"; }

    const TPicture& Glyph() const { return glyph_; }
    void SetGlyph(const TPicture* g);
    const TPicture& GlyphRightSide() const { return glyphRight_; }
    void SetGlyphRightSide(const TPicture* g);
    int GlyphRightSide_OffsetX = 0;
    int GlyphRightSide_OffsetY = 0;
    const TFont& FontHOT() const { return fontHot_; }
    void SetFontHOT(const TFont& f) { fontHot_ = f; Invalidate(); }
    bool AutoWidth = true;
    // A fixed-width button (AutoWidth off) may break its caption into lines at blanks
    // rather than run past its right edge; NeededHeight says how tall the lines are.
    bool WordWrap = false;
    int NeededHeight() const;
    int Alignment() const { return alignment_; }  // 0 left, 1 right, 2 centre
    void SetAlignment(int a) { alignment_ = a; Invalidate(); }
    bool Shadow() const { return shadow_; }
    void SetShadow(bool v) { shadow_ = v; Invalidate(); }
    TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(TColor c) { shadowColor_ = c; Invalidate(); }
    int ImageIndex = -1;
    const TPngImageList* ImageList = nullptr;

    void PrepareLayout(HDC dc) override;
    void Paint(HDC dc) override;
    void MouseEnter() override;
    void MouseLeave() override;

private:
    const TFont& DrawFont() const { return mouse_inside_ ? fontHot_ : font_; }
    int TextWidth(HDC dc) const;
    int TextLeft() const;
    // The caption's lines in the room right of the glyph (wrapping buttons only).
    RECT WrappedTextRect(HDC dc) const;
    bool ImageShown() const { return ImageList && ImageIndex != -1; }
    TPicture glyph_, glyphRight_;
    TFont fontHot_;
    int alignment_ = 0;
    bool shadow_ = false;
    TColor shadowColor_ = RGB(160, 160, 160);
};

} // namespace zq::ui
