// The boxes pages are built of. The command bar's right-hand buttons are anchored to its
// right edge, so a wider page moves them along instead of leaving them in the middle.
#include "ui_layout.h"

#include "ui_builders.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zq::ui {

TLabel& MakeTextLabel(Component& owner, WinControl& parent, const wchar_t* name, const std::wstring& caption, int left,
                      int top, int width, bool translated, int height) {
    // AutoSize is off, so the given width and height stay whatever the caption is.
    TLabel& l = MakeControl<TLabel>(owner, parent, name, left, top, width, height, translated);
    l.AutoSize = false;
    l.SetCaption(caption);
    return l;
}

TLabel& TBox::AddText(const wchar_t* name, const std::wstring& caption, int width, int height, bool translated) {
    // The position comes from Spot before the label exists, and Advance is called with the same
    // size afterwards.
    const POINT at = Spot(width, height);
    TLabel& l = MakeTextLabel(owner_, parent_, name, caption, at.x, at.y, width, translated, height);
    Advance(width, height);
    return l;
}

TGrid TGrid::Filling(const RECT& area, int columns, int rows, int gapX, int gapY, SIZE leastCell) {
    // Columns and rows are at least 1, which keeps the divisions below from dividing by zero.
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // The gaps come out first: a 300-wide area with 3 columns and gap 10 gives (300-20)/3 = 93 per
    // cell. leastCell raises too small a result.
    const int width = (area.right - area.left - (columns - 1) * gapX) / columns;
    const int height = (area.bottom - area.top - (rows - 1) * gapY) / rows;
    return TGrid(area.left, area.top, std::max<int>(width, leastCell.cx), std::max<int>(height, leastCell.cy), gapX,
                 gapY, columns);
}

TGrid& TGrid::CentreSlotsIn(int left, int width) {
    // The row's width counts one gap per column, the last one included. Width 400 with 3 cells of
    // 100 and gap 10 gives (400-330)/2 = 35.
    left_ = left + static_cast<int>(std::lround((width - columns_ * (cellWidth_ + gapX_)) / 2.0));
    return *this;
}

RECT TGrid::Cell(int index) const {
    // Cells run left to right and then wrap: with 3 columns, index 4 is column 1 of row 1.
    const int left = left_ + index % columns_ * (cellWidth_ + gapX_);
    const int top = top_ + index / columns_ * (cellHeight_ + gapY_);
    return {left, top, left + cellWidth_, top + cellHeight_};
}

// n cells fit when n*cell + (n-1)*gap <= length. Length 100, cell 30, gap 5 gives 105/35 = 3. The
// result never goes below 0.
int FitCount(int length, int cell, int gap) { return std::max(0, (length + gap) / std::max(cell + gap, 1)); }

RECT CentredRect(const RECT& area, SIZE size) {
    const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    // The size is clipped to the area, and a negative size becomes 0, so the rectangle always lies
    // inside the area.
    const int width = std::max(0, std::min<int>(size.cx, areaWidth));
    const int height = std::max(0, std::min<int>(size.cy, areaHeight));
    const int left = area.left + std::max(0, (areaWidth - width) / 2);
    const int top = area.top + std::max(0, (areaHeight - height) / 2);
    return {left, top, left + width, top + height};
}

void PlaceCentred(Control& c, const RECT& area, SIZE size) {
    const RECT r = CentredRect(area, size);
    c.SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TCentringPanel::KeepCentred(Control& child, SIZE size) {
    child_ = &child;
    size_ = size;
    // The child is placed at once; BoundsChanged places it again whenever the panel's bounds
    // change.
    PlaceCentred(child, AlignRect(), size_);
}

void TCentringPanel::BoundsChanged() {
    TPanel::BoundsChanged();
    // A child freed before the panel is no longer among its controls.
    if (child_ && std::ranges::find(Controls(), child_) != Controls().end()) PlaceCentred(*child_, AlignRect(), size_);
}

TListNote MakeListNote(Component& owner, TCentringPanel& list, const TListNoteNames& names, TColor color) {
    constexpr SIZE size{500, 150};
    constexpr int pictureSize = 64, textHeight = 60, gap = 8;
    TListNote note;
    // The note panel starts hidden and stays centred in the list at 500x150.
    note.Panel = &MakeControl<TPanel>(owner, list, names.Panel, 0, 0, size.cx, size.cy);
    note.Panel->SetColor(color);
    note.Panel->SetVisible(false);
    list.KeepCentred(*note.Panel, size);
    // Across the note, under one another: the picture in the middle of its line, the text.
    const auto line = [&](Control& c, int height) -> Control& {
        c.SetHeight(height);
        c.AlignWithMargins = true;
        c.Margins = {0, gap, 0, 0};
        c.SetAlign(TAlign::alTop);
        return c;
    };
    note.Image = &MakeControl<TImage>(owner, *note.Panel, names.Image, 0, 0, pictureSize, pictureSize);
    note.Image->Center = true;
    line(*note.Image, pictureSize);
    note.Text = &MakeControl<THTMLabel>(owner, *note.Panel, names.Text, 0, 0, size.cx, textHeight);
    line(*note.Text, textHeight);
    return note;
}

TVurnButton& TButtonBar::Add(const wchar_t* name, const std::wstring& caption, int width) {
    // Buttons fill from the left: left_ moves past each one by its width plus the gap.
    TVurnButton& b = MakePageButton(owner_, bar_, name, caption, left_, top_, width);
    left_ += width + gap_;
    return b;
}

TVurnButton& TButtonBar::AddRight(const wchar_t* name, const std::wstring& caption, int width) {
    // Buttons fill from the right edge leftwards. With right_ 600 and width 100 the button sits at
    // 500, and right_ becomes 500 minus the gap.
    right_ -= width;
    TVurnButton& b = MakePageButton(owner_, bar_, name, caption, right_, top_, width);
    b.Anchors = {.Left = false, .Top = true, .Right = true, .Bottom = false};
    right_ -= gap_;
    return b;
}

TCounterRow MakeCounterRow(Component& owner, WinControl& parent, const TCounterColumns& columns, int top,
                           const TCounterNames& names, const std::wstring& caption) {
    TCounterRow row;
    // The icon is 16 pixels square, one pixel lower than the labels.
    row.Icon = &MakeCenteredImage(owner, parent, names.Icon, columns.IconLeft, top + 1, 16);
    row.Caption = &MakeTextLabel(owner, parent, names.Caption, caption, columns.CaptionLeft, top, columns.CaptionWidth, true);
    // The value label is not translated; its text is set later by the page.
    row.Value = &MakeTextLabel(owner, parent, names.Value, L"", columns.ValueLeft, top, columns.ValueWidth, false);
    row.Value->Alignment = columns.ValueAlignment;
    // With KeepToBottom the whole row keeps its distance to the parent's bottom edge instead of
    // its top when the parent is resized.
    if (columns.KeepToBottom)
        for (Control* c : std::initializer_list<Control*>{row.Icon, row.Caption, row.Value})
            c->Anchors = {.Left = true, .Top = false, .Right = false, .Bottom = true};
    return row;
}

} // namespace zq::ui
