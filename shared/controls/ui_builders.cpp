// The footer is a panel anchored to the parent's bottom; its buttons dock to its sides
// with margins, so they keep their places when the dialog or a translation changes sizes.
#include "ui_builders.h"

#include "ui_tooltips.h"

#include <algorithm>

namespace zq::ui {

// The button is created through owner.Make, so the owner frees it. Width 0 turns on AutoWidth and
// starts it at MinWidth. For example, {Width 0, MinWidth 80} is 80 wide until the auto width
// resizes it.
TVurnButton& MakeCaptionedButton(Component& owner, WinControl& parent, const TButtonSpec& spec, TToolTips* tips) {
    TVurnButton& b = owner.Make<TVurnButton>();
    b.Name = spec.Name;
    b.Tag = 1;
    b.SetParent(&parent);
    b.AutoWidth = spec.Width == 0;
    b.AutoWidthMin = spec.MinWidth;
    b.AutoWidthCountsImage = true;
    b.SetBounds(0, 0, spec.Width == 0 ? spec.MinWidth : spec.Width, spec.Height);
    b.SetCaption(spec.Caption);
    b.SetColor(clWhite);
    // An icon cell needs both a list and an index of 0 or more; otherwise the button shows text
    // only.
    if (spec.Icons && spec.IconIndex >= 0) b.SetImage(spec.Icons, spec.IconIndex);
    if (tips && !spec.Tip.empty()) tips->SetTip(b, spec.Tip);
    return b;
}

TDialogFooter MakeDialogFooter(Component& owner, WinControl& parent, const TFooterSpec& spec, TToolTips* tips) {
    TDialogFooter footer;
    TPanel& panel = owner.Make<TPanel>();
    panel.Name = L"Panel_Footer";
    panel.SetParent(&parent);
    const RECT area = parent.AlignRect();
    // The strip fills the parent's area from StripLeft to the right edge along the bottom. For
    // example, a 600×400 area with StripLeft 160 and Height 42 gives (160, 358, 440, 42).
    panel.SetBounds(area.left + spec.StripLeft, area.bottom - spec.Height, area.right - area.left - spec.StripLeft,
                    spec.Height);
    // With Left and Right set, width follows the parent's width changes; with Bottom set and Top
    // not, the top moves by the height change, so the strip stays on the bottom.
    panel.Anchors = {.Left = true, .Top = false, .Right = true, .Bottom = true};
    panel.SetColor(spec.Color);
    footer.Panel = &panel;

    // Docking stacks from the edge inwards, so the rightmost button docks first.
    auto dock = [&](const TButtonSpec& s, TAlign side, bool atEdge) {
        TVurnButton& b = MakeCaptionedButton(owner, panel, s, tips);
        b.AlignWithMargins = true;
        const int edge = side == TAlign::alRight ? spec.EdgeRight : spec.EdgeLeft;
        const int outer = atEdge ? edge : spec.Gap;
        b.Margins = side == TAlign::alRight ? RECT{0, spec.Top, outer, spec.Bottom}
                                            : RECT{outer, spec.Top, 0, spec.Bottom};
        b.SetAlign(side);
        return &b;
    };
    // Right buttons dock in reverse, so the last one takes the EdgeRight margin and each earlier
    // one sits Gap to its left. For example, with [OK, Cancel], Cancel gets right margin 12 and OK
    // gets right margin 8. Sizing the vector first keeps the results in spec order.
    footer.Right.resize(spec.RightButtons.size());
    for (std::size_t i = spec.RightButtons.size(); i-- > 0;)
        footer.Right[i] = dock(spec.RightButtons[i], TAlign::alRight, i + 1 == spec.RightButtons.size());
    // Left buttons dock in spec order; only the first has the EdgeLeft margin.
    for (std::size_t i = 0; i < spec.LeftButtons.size(); ++i)
        footer.Left.push_back(dock(spec.LeftButtons[i], TAlign::alLeft, i == 0));
    return footer;
}

TPanel& MakeAlignedPanel(Component& owner, WinControl& parent, const wchar_t* name, TAlign align, TColor color) {
    TPanel& p = owner.Make<TPanel>();
    p.Name = name;
    p.SetParent(&parent);
    p.SetColor(color);
    p.SetAlign(align);
    return p;
}

TVurnButton& MakePageButton(Component& owner, WinControl& parent, const wchar_t* name, const std::wstring& caption,
                            int left, int top, int width) {
    // The height is fixed at 32, and AutoWidth is switched off so the given width stays.
    TVurnButton& b = MakeControl<TVurnButton>(owner, parent, name, left, top, width, 32, true);
    b.AutoWidth = false;
    b.TabStop = true;
    b.SetCaption(caption);
    return b;
}

TImage& MakeCenteredImage(Component& owner, WinControl& parent, const wchar_t* name, int left, int top, int size) {
    TImage& i = MakeControl<TImage>(owner, parent, name, left, top, size, size);
    i.Center = true;
    return i;
}

} // namespace zq::ui
