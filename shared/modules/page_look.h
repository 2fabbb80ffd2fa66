// What the pages have in common in their look: the background, the bars above and below a
// list, the column designs and the icons they cut from the skin's stripe. One place, so
// the pages stay alike and their units can be compiled together.
#pragma once

#include "stripeskins.h"
#include "ui_component.h"

#include <windows.h>

inline constexpr zq::ui::TColor kPageColor = RGB(255, 255, 255);
// The colour of a page's headings.
inline constexpr zq::ui::TColor kHeadingColor = RGB(42, 46, 56);
// The panels beside a list (details, side navigation, status) are a shade darker.
inline constexpr zq::ui::TColor kSidePanelColor = RGB(246, 247, 249);

// The size a page is built at, before its host gives it its place.
inline constexpr SIZE kPageDesignSize{800, 520};

// The bar with the search field above a list and the button bar below it.
inline constexpr int kTopHeight = 44;
inline constexpr int kButtonsHeight = 52;
inline constexpr int kSearchWidth = 220;

// The answers of the page questions (`Msg_AskYesNo`).
inline constexpr int kYes = IDYES;
inline constexpr int kNo = IDNO;

// Stripe cells several pages show for the same thing.
inline constexpr int kSelectCell = 2;
inline constexpr int kNothingFoundCell = 3;
inline constexpr int kReadingCell = 10;
inline constexpr int kSelectedCell = 20;
inline constexpr int kNoticeCell = 25;
inline constexpr int kTotalCell = 59;

// A list column as the page designs it: its caption and its width in pixels.
struct ColumnDesign {
    const wchar_t* Caption;
    int Width;
};

// A tree's own SetVisible hides nodes; this one shows or hides the control.
inline void ShowControl(zq::ui::Control& c, bool visible) { c.SetVisible(visible); }

inline zq::ui::TPicture StripeIcon(int cell, int size) {
    zq::ui::TPicture picture;
    zq::ui::Stripe().CopyToPicture(size, picture, cell, false, 1.0f);
    return picture;
}
