// A label drawn with GDI+: antialiased or ClearType text, opacity, shadow or emboss,
// end ellipsis and line breaks written "<BR>".
#pragma once

#include "ui_component.h"

#include <memory>

namespace Gdiplus {
class FontFamily;
class Font;
class SolidBrush;
} // namespace Gdiplus

namespace zq::ui {

enum class TAntiAliasingType { at_antialiasing, at_cleartype };

class TVurnLabelGDIP : public GraphicControl {
public:
    TVurnLabelGDIP();
    ~TVurnLabelGDIP() override;
    std::wstring ClassName() const override { return L"TVurnLabelGDIP"; }

    void SetCaption(const std::wstring& text) override;
    int AlphaChannel = 255;
    int Alignment = 0;  // 0 left, 1 right, 2 centre
    bool AutoWidth() const { return autoWidth_; }
    void SetAutoWidth(bool v) { autoWidth_ = v; FitWidth(); Invalidate(); }
    bool EndEllipsis = false;
    bool Shadow() const { return shadow_; }
    void SetShadow(bool v) { shadow_ = v; FitWidth(); Invalidate(); }
    bool ShadowEmboss() const { return emboss_; }
    void SetShadowEmboss(bool v) { emboss_ = v; FitWidth(); Invalidate(); }
    int ShadowAlpha = 255;
    TColor ShadowColor = clWhite;
    TAntiAliasingType AntiAliasingType = TAntiAliasingType::at_antialiasing;

    // After the form is built (the class library's "Loaded"): fits the width.
    void Loaded() { FitWidth(); }
    // The text as painted (shortened with "..." when EndEllipsis applies).
    std::wstring DisplayText();

    void PrepareLayout(HDC dc) override;
    void Paint(HDC dc) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseMove(WPARAM keys, int x, int y) override;
    void MouseDown(TMouseButton button, WPARAM keys, int x, int y) override;

protected:
    void FontChanged() override;
    void TextChanged() override;

private:
    void MakeGdiObjects();
    void FitWidth();
    double MeasureWidth(const std::wstring& s, double* height = nullptr);

    bool autoWidth_ = false;
    bool shadow_ = false;
    bool emboss_ = false;
    std::unique_ptr<Gdiplus::FontFamily> family_;
    std::unique_ptr<Gdiplus::Font> gdiFont_;
    std::unique_ptr<Gdiplus::SolidBrush> brush_;
};

// The lines of a caption split at "<BR>" in any letter case.
std::vector<std::wstring> SplitAtBr(const std::wstring& s);

} // namespace zq::ui
