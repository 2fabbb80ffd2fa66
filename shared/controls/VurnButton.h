// The flat push button of all pages and dialogs: a two-pixel coloured frame, optional
// glyph or image-list image, optional drop-down arrow, and an "action" variant filled
// with the frame colour.
#pragma once

#include "ui_bitmap32.h"
#include "ui_component.h"

namespace zq::ui {

class TVurnButton : public GraphicControl {
public:
    TVurnButton();
    std::wstring ClassName() const override { return L"TVurnButton"; }

    const TPicture& Glyph() const { return glyph_; }
    void SetGlyph(const TPicture* g);
    void SetFontFrom(const TFont* f);

    bool AutoWidth = true;
    int AutoWidthMin = 80;
    // The automatic width leaves room for the image-list image beside the caption too.
    bool AutoWidthCountsImage = false;
    bool DropDownArrow = false;
    bool DropDownArrowUp = false;
    int ImageIndex = -1;
    const TPngImageList* ImageList = nullptr;
    TColor BorderColor = 763127;
    TColor BorderColorHover = 769527;
    TColor BorderColorDisabled = 11578024;
    bool ActionButton = false;
    TColor ActionButtonFontColor = clWhite;

    // Setters of the published properties that repaint.
    void SetAutoWidth(bool v) { AutoWidth = v; Invalidate(); }
    void SetDropDownArrow(bool v) { DropDownArrow = v; Invalidate(); }
    void SetActionButton(bool v) { ActionButton = v; Invalidate(); }
    void SetBorderColors(TColor normal, TColor hover, TColor disabled);
    void SetImage(const TPngImageList* list, int index) { ImageList = list; ImageIndex = index; Invalidate(); }

    void Paint(HDC dc) override;
    void PrepareLayout(HDC dc) override;
    void MouseEnter() override;
    void MouseLeave() override;

    // The width the button takes when AutoWidth is on (measured with its font).
    int AutoWidthFor(HDC dc) const;

private:
    bool ImageShown() const { return ImageList && ImageIndex != -1; }
    TPicture glyph_;
};

// A dialog's push button: translated, of fixed size, at its place in the parent.
TVurnButton& MakeDialogButton(Component& owner, WinControl& parent, const wchar_t* name, const wchar_t* caption,
                              int left, int top, int width = 96, int height = 29);

} // namespace zq::ui
