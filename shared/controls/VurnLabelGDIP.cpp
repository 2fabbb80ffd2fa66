// GDI+ label: cached font objects, width fitting, ellipsis and shadowed lines.
#include "VurnLabelGDIP.h"

#include "ui_gdiplus.h"

#include <cmath>
#include <cwctype>

namespace zq::ui {

// Scans for a four-character tag made of "<", B or b, R or r, and ">". Each match ends the current
// piece, and the scan resumes after the tag. The piece after the last tag is always pushed, so
// "a<br>b<BR>" gives "a", "b" and "", and an empty caption gives one empty line. The bound i + 4
// <= size keeps all four reads inside the string.
std::vector<std::wstring> SplitAtBr(const std::wstring& s) {
    std::vector<std::wstring> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 4 <= s.size(); ++i) {
        if (s[i] == L'<' && std::towupper(s[i + 1]) == L'B' && std::towupper(s[i + 2]) == L'R' && s[i + 3] == L'>') {
            out.push_back(s.substr(start, i - start));
            start = i + 4;
            // Together with the loop's ++i this steps past the whole tag, so the next test starts
            // at the character after ">".
            i += 3;
        }
    }
    out.push_back(s.substr(start));
    return out;
}

TVurnLabelGDIP::TVurnLabelGDIP() {
    width_ = 100;
    height_ = 16;
    caption_ = L"xxxxxx";
    // The font objects exist from the start, so MeasureWidth and Paint have a font before any font
    // change arrives.
    MakeGdiObjects();
}

TVurnLabelGDIP::~TVurnLabelGDIP() = default;

// Rebuilds the family, font and brush from font_. It is called from the constructor and from
// FontChanged, so the cached GDI+ objects follow every font change.
void TVurnLabelGDIP::MakeGdiObjects() {
    GdiplusNeeded();
    family_ = MakeFontFamily(font_.Name);
    int style = Gdiplus::FontStyleRegular;
    if (font_.Bold) style |= Gdiplus::FontStyleBold;
    if (font_.Underline) style |= Gdiplus::FontStyleUnderline;
    // The font height is used as a pixel size whatever its sign: -13 and 13 both give 13 pixels. A
    // zero height falls back to 11 pixels.
    float size = static_cast<float>(font_.Height < 0 ? -font_.Height : font_.Height);
    gdiFont_ = std::make_unique<Gdiplus::Font>(family_.get(), size > 0 ? size : 11.0f, style, Gdiplus::UnitPixel);
    brush_ = std::make_unique<Gdiplus::SolidBrush>(ToGdiColor(ArgbFromColorRef(ColorToRGB(font_.Color))));
}

void TVurnLabelGDIP::FontChanged() {
    MakeGdiObjects();
    FitWidth();
    Invalidate();
}

void TVurnLabelGDIP::SetCaption(const std::wstring& text) {
    if (text == caption_) return;
    caption_ = text;
    FitWidth();
    Invalidate();
}

void TVurnLabelGDIP::TextChanged() {
    FitWidth();
    Invalidate();
}

// Measures on a screen DC with the same antialias hint used for drawing. It returns the box width
// and writes the height only when a pointer is given.
double TVurnLabelGDIP::MeasureWidth(const std::wstring& s, double* height) {
    HDC screen = ::GetDC(nullptr);
    double w = 0, h = 0;
    {
        Gdiplus::Graphics g(screen);
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        Gdiplus::RectF box;
        g.MeasureString(s.c_str(), static_cast<INT>(s.size()), gdiFont_.get(), Gdiplus::PointF(0, 0), &box);
        w = box.Width;
        h = box.Height;
    }
    ::ReleaseDC(nullptr, screen);
    if (height) *height = h;
    return w;
}

// Does nothing unless auto width is on and the parent has a window. A shadow adds one pixel: a
// measured 57.4 becomes 57 + 1 = 58. The height only serves as a guard, so only the width changes.
void TVurnLabelGDIP::FitWidth() {
    if (!autoWidth_ || !ParentHasWindow()) return;
    double h = 0;
    double w = MeasureWidth(caption_, &h);
    int iw = static_cast<int>(std::lround(w)) + (shadow_ ? 1 : 0);
    int ih = static_cast<int>(std::lround(h)) + (shadow_ ? 1 : 0);
    if (iw > 0 && ih > 0) SetWidth(iw);
}

void TVurnLabelGDIP::PrepareLayout(HDC) {
    FitWidth();
}

std::wstring TVurnLabelGDIP::DisplayText() {
    std::wstring text = caption_;
    // Auto-width labels are sized to their text, so only fixed-width labels with EndEllipsis are
    // shortened.
    if (!EndEllipsis || autoWidth_) return text;
    bool shortened = false;
    double measured = MeasureWidth(text);
    // Drops one character at a time and re-measures with "..." appended, until the text fits or
    // only three characters are left. The first test measures the full caption without dots.
    while (measured > Width() && text.size() > 3) {
        text.pop_back();
        shortened = true;
        measured = MeasureWidth(text + L"...");
    }
    if (shortened) text += L"...";
    return text;
}

void TVurnLabelGDIP::Paint(HDC dc) {
    if (caption_.empty()) return;
    std::wstring text = DisplayText();
    Gdiplus::Graphics g(dc);
    if (AntiAliasingType == TAntiAliasingType::at_cleartype)
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    else
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    Gdiplus::StringFormat fmt;
    // Alignment 0 keeps the format's default near alignment. NoWrap keeps each piece on one line.
    if (Alignment == 1) fmt.SetAlignment(Gdiplus::StringAlignmentFar);
    else if (Alignment == 2) fmt.SetAlignment(Gdiplus::StringAlignmentCenter);
    fmt.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    // Lines are stepped by the font height and not by a measured line height, so line i is drawn
    // at y = i * |Height|.
    float lineH = static_cast<float>(font_.Height < 0 ? -font_.Height : font_.Height);
    COLORREF fc = ColorToRGB(font_.Color), sc = ColorToRGB(ShadowColor);
    // Opacity values outside 0..255 are clamped before they become the alpha of the brush colour.
    Gdiplus::SolidBrush textBrush(ToGdiColor(ArgbFromColorRef(fc, static_cast<unsigned>(std::clamp(AlphaChannel, 0, 255)))));
    Gdiplus::SolidBrush shadowBrush(ToGdiColor(ArgbFromColorRef(sc, static_cast<unsigned>(std::clamp(ShadowAlpha, 0, 255)))));
    auto lines = SplitAtBr(text);
    float W = static_cast<float>(Width()), H = static_cast<float>(Height());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::wstring& l = lines[i];
        float y = static_cast<float>(i) * lineH;
        auto draw = [&](Gdiplus::SolidBrush& b, float dx, float dy) {
            Gdiplus::RectF r(dx, y + dy, W, H);
            g.DrawString(l.c_str(), static_cast<INT>(l.size()), gdiFont_.get(), r, &fmt, &b);
        };
        // A plain shadow is drawn first at +1,+1 behind the text. Emboss swaps the two, putting
        // the shadow at the origin and the text at +1,+1.
        if (shadow_ && !emboss_) {
            draw(shadowBrush, 1, 1);
            draw(textBrush, 0, 0);
        } else if (shadow_) {
            draw(shadowBrush, 0, 0);
            draw(textBrush, 1, 1);
        } else {
            draw(textBrush, 0, 0);
        }
    }
}

void TVurnLabelGDIP::MouseEnter() {
    // The repaint runs only when the control is enabled and a handler is assigned. The inside flag
    // is updated in every case.
    mouse_inside_ = true;
    if (Enabled() && OnMouseEnter) {
        OnMouseEnter(this);
        Invalidate();
    }
}

void TVurnLabelGDIP::MouseLeave() {
    mouse_inside_ = false;
    if (Enabled() && OnMouseLeave) {
        OnMouseLeave(this);
        Invalidate();
    }
}

void TVurnLabelGDIP::MouseMove(WPARAM, int, int) {
    // The handler receives zeros for shift state and position, not the values passed in.
    if (OnMouseMove) OnMouseMove(this, 0, 0, 0);
}

// Buttons other than the left one go to the base class. The left button sets pressed_ and fires
// OnMouseDown with zero coordinates, and does not call the base.
void TVurnLabelGDIP::MouseDown(TMouseButton button, WPARAM keys, int x, int y) {
    if (button != TMouseButton::Left) {
        GraphicControl::MouseDown(button, keys, x, y);
        return;
    }
    pressed_ = true;
    if (OnMouseDown) OnMouseDown(this, TMouseButton::Left, 0, 0, 0);
}

} // namespace zq::ui
