// Builders for the pieces every dialog repeats: a captioned push button (caption, icon
// cell, tip, size from its text) and a dialog's footer (a strip along the bottom with the
// closing buttons on the right and others on the left), laid out by alignment, so a
// caller names what it wants instead of listing coordinates.
#pragma once

#include "VurnButton.h"
#include "ui_component.h"
#include "ui_stdctrls.h"

#include <string>
#include <utility>
#include <vector>

namespace zq::ui {

class TToolTips;

struct TButtonSpec {
    TButtonSpec() = default;
    TButtonSpec(const wchar_t* name, std::wstring caption, int width = 0)
        : Name(name), Caption(std::move(caption)), Width(width) {}

    const wchar_t* Name = L"";
    std::wstring Caption;
    // An icon cell beside the caption; none without a list.
    const TPngImageList* Icons = nullptr;
    int IconIndex = -1;
    // Shown by `tips` when given to the builder.
    std::wstring Tip;
    // 0: as wide as its text (and icon) needs, following later translations; at least MinWidth.
    int Width = 0;
    int MinWidth = 80;
    int Height = 27;
};

// A translated (Tag 1) button owned by `owner` in `parent`, at the parent's origin until
// placed or aligned.
TVurnButton& MakeCaptionedButton(Component& owner, WinControl& parent, const TButtonSpec& spec,
                                 TToolTips* tips = nullptr);

struct TFooterSpec {
    int Height = 42;
    // Where the strip starts in the parent (right of a navigation column, say); it ends at
    // the parent's right edge and keeps to the bottom when the parent is resized.
    int StripLeft = 0;
    // Distances of the buttons to the strip's edges and to each other.
    int EdgeLeft = 12, EdgeRight = 12, Top = 8, Bottom = 7, Gap = 8;
    // Left to right as they appear: the right-hand group ("OK", "Cancel") and the left one.
    std::vector<TButtonSpec> RightButtons;
    std::vector<TButtonSpec> LeftButtons;
    TColor Color = clWhite;
};

struct TDialogFooter {
    TPanel* Panel = nullptr;
    // In the order of the TFooterSpec lists.
    std::vector<TVurnButton*> Right;
    std::vector<TVurnButton*> Left;
};

TDialogFooter MakeDialogFooter(Component& owner, WinControl& parent, const TFooterSpec& spec,
                               TToolTips* tips = nullptr);

// The pieces a page is built of, owned by `owner` in `parent`:
// a panel that takes its side of the parent (or the rest of it) in creation order;
TPanel& MakeAlignedPanel(Component& owner, WinControl& parent, const wchar_t* name, TAlign align, TColor color);
// a translated push button of the pages' height (32) and a fixed width, reached by Tab;
TVurnButton& MakePageButton(Component& owner, WinControl& parent, const wchar_t* name, const std::wstring& caption,
                            int left, int top, int width);
// a square picture shown centred.
TImage& MakeCenteredImage(Component& owner, WinControl& parent, const wchar_t* name, int left, int top, int size);

} // namespace zq::ui
