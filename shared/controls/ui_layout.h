// Boxes a page is built of: a row or column that places its controls one after another by
// their sizes and one spacing, the bar of a page's commands, a text label, and the
// icon-caption-value row of a counter block. A page's builder then reads as its structure
// (which box holds what, in which order) instead of a list of coordinates.
#pragma once

#include "HTMLabel.h"
#include "VurnButton.h"
#include "ui_component.h"
#include "ui_stdctrls.h"

#include <algorithm>
#include <optional>
#include <string>

namespace zq::ui {

// Places controls along a line: a row left to right or a column top to bottom. Each control
// takes its own size; the cursor then moves on by that size and the spacing. A nested box is
// a box started at the cursor of another (or inside a panel the outer box placed). A box may
// centre its controls across its line, and may keep them inside an end edge.
class TBox {
public:
    enum class Direction { Row, Column };
    TBox(Component& owner, WinControl& parent, Direction direction, int left, int top, int spacing = 0)
        : owner_(owner), parent_(parent), direction_(direction), x_(left), y_(top), spacing_(spacing) {}
    static TBox Row(Component& owner, WinControl& parent, int left, int top, int spacing = 0) {
        return TBox(owner, parent, Direction::Row, left, top, spacing);
    }
    static TBox Column(Component& owner, WinControl& parent, int left, int top, int spacing = 0) {
        return TBox(owner, parent, Direction::Column, left, top, spacing);
    }

    // A new control of type T under its design name at the cursor (translated: Tag 1).
    template <typename T>
    T& Add(const wchar_t* name, int width, int height, bool translated = false) {
        const POINT at = Spot(width, height);
        T& c = MakeControl<T>(owner_, parent_, name, at.x, at.y, width, height, translated);
        Advance(width, height);
        return c;
    }
    // A label of fixed size with its caption at the cursor (see MakeTextLabel).
    TLabel& AddText(const wchar_t* name, const std::wstring& caption, int width, int height, bool translated);
    // A control made elsewhere, put at the cursor with this size.
    template <typename T>
    T& Place(T& c, int width, int height) {
        const POINT at = Spot(width, height);
        c.SetBounds(at.x, at.y, width, height);
        Advance(width, height);
        return c;
    }
    // Later controls go in the middle of `extent` pixels across the line: a column's
    // between its left and left + extent, a row's between its top and top + extent.
    TBox& CentreAcross(int extent) {
        across_ = extent;
        return *this;
    }
    // Later controls end at `edge` at the latest (a column's bottom, a row's right edge): one
    // that would reach beyond it moves back to end there.
    TBox& EndAt(int edge) {
        end_ = edge;
        return *this;
    }
    // A gap beyond the spacing (a new group in a column, say).
    TBox& Skip(int pixels) {
        (direction_ == Direction::Row ? x_ : y_) += pixels;
        return *this;
    }
    // Where the next control goes.
    int Left() const { return x_; }
    int Top() const { return y_; }
    Component& Owner() const { return owner_; }
    WinControl& Parent() const { return parent_; }

private:
    POINT Spot(int width, int height) const {
        const bool row = direction_ == Direction::Row;
        int along = row ? x_ : y_, across = row ? y_ : x_;
        if (across_ >= 0) across += (across_ - (row ? height : width)) / 2;
        if (end_) along = std::min(along, *end_ - (row ? width : height));
        return row ? POINT{along, across} : POINT{across, along};
    }
    void Advance(int width, int height) {
        if (direction_ == Direction::Row) x_ += width + spacing_;
        else y_ += height + spacing_;
    }

    Component& owner_;
    WinControl& parent_;
    Direction direction_;
    int x_, y_;
    int spacing_;
    int across_ = -1;
    std::optional<int> end_;
};

// Equal cells row by row, left to right, `Columns` to a row. A cell's slot is the cell and
// the gap after it; each control put into the grid takes the next cell.
class TGrid {
public:
    TGrid(int left, int top, int cellWidth, int cellHeight, int gapX, int gapY, int columns)
        : left_(left), top_(top), cellWidth_(cellWidth), cellHeight_(cellHeight), gapX_(gapX), gapY_(gapY),
          columns_(std::max(columns, 1)) {}
    // Cells that share what `area` holds in `columns` by `rows` (with the gaps between them),
    // none smaller than the least cell size.
    static TGrid Filling(const RECT& area, int columns, int rows, int gapX, int gapY, SIZE leastCell);

    // Moves the grid across so that its slots lie in the middle of `width` pixels from `left`
    // (the first rounded half away from zero).
    TGrid& CentreSlotsIn(int left, int width);

    RECT Cell(int index) const;
    // Puts `c` into the next cell at the cell's size.
    template <typename T>
    T& Place(T& c) {
        const RECT r = Cell(placed_++);
        c.SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
        return c;
    }
    int Placed() const { return placed_; }
    int Columns() const { return columns_; }
    // The right edge of the last column, and the bottom edge of `rows` rows.
    int Right() const { return Cell(columns_ - 1).right; }
    int Bottom(int rows) const { return Cell((std::max(rows, 1) - 1) * columns_).bottom; }

private:
    int left_, top_;
    int cellWidth_, cellHeight_;
    int gapX_, gapY_;
    int columns_;
    int placed_ = 0;
};

// How many cells of `cell` pixels with `gap` pixels between them fit into `length` pixels
// (none when not one does).
int FitCount(int length, int cell, int gap);

// The middle of `area` at `size`, made no larger than the area, so that it starts at the
// area's left and top edges at the earliest.
RECT CentredRect(const RECT& area, SIZE size);
// Puts `c` at CentredRect(area, size).
void PlaceCentred(Control& c, const RECT& area, SIZE size);

// A panel that keeps one of its children in its middle at a size of its own (made no larger
// than the panel), as it grows and shrinks: the note over an empty list, which Align and
// Anchors cannot say.
class TCentringPanel : public TPanel {
public:
    void KeepCentred(Control& child, SIZE size);

protected:
    void BoundsChanged() override;

private:
    Control* child_ = nullptr;
    SIZE size_{};
};

// The note over an empty list: a picture centred above a text, in a panel that the list
// keeps in its middle. Hidden until the page shows it.
struct TListNote {
    TPanel* Panel = nullptr;
    TImage* Image = nullptr;
    THTMLabel* Text = nullptr;
};
struct TListNoteNames {
    const wchar_t* Panel;
    const wchar_t* Image;
    const wchar_t* Text;
};
TListNote MakeListNote(Component& owner, TCentringPanel& list, const TListNoteNames& names, TColor color);

// A label of fixed size (no auto size) with its caption; a translated one takes its text from
// the language file.
TLabel& MakeTextLabel(Component& owner, WinControl& parent, const wchar_t* name, const std::wstring& caption, int left,
                      int top, int width, bool translated, int height = 18);

// The bar of a page's commands: page buttons from its left edge to the right, and others
// from its right edge inwards, which keep to that edge when the page is resized.
class TButtonBar {
public:
    TButtonBar(Component& owner, WinControl& bar, int top = 10, int edge = 12, int gap = 8)
        : owner_(owner), bar_(bar), top_(top), gap_(gap), left_(edge), right_(bar.Width() - edge) {}
    TVurnButton& Add(const wchar_t* name, const std::wstring& caption, int width);
    TVurnButton& AddRight(const wchar_t* name, const std::wstring& caption, int width);
    // Where the next button on the left goes (another control may take the place).
    int NextLeft() const { return left_; }
    int Top() const { return top_; }

private:
    Component& owner_;
    WinControl& bar_;
    int top_, gap_;
    int left_, right_;
};

// One row of a counter block: a small icon, a translated caption and the value beside it.
struct TCounterRow {
    TImage* Icon = nullptr;
    TLabel* Caption = nullptr;
    TLabel* Value = nullptr;
};
struct TCounterColumns {
    int IconLeft = 16;
    int CaptionLeft = 0, CaptionWidth = 0;
    int ValueLeft = 0, ValueWidth = 0;
    int ValueAlignment = 1;  // right
    // Rows under a list's bottom edge keep their distance to the parent's bottom.
    bool KeepToBottom = false;
};
struct TCounterNames {
    const wchar_t* Icon;
    const wchar_t* Caption;
    const wchar_t* Value;
};
TCounterRow MakeCounterRow(Component& owner, WinControl& parent, const TCounterColumns& columns, int top,
                           const TCounterNames& names, const std::wstring& caption);

// What a page lists of one counter: the members its controls go into, their designed names and
// the caption.
struct TCounterSpec {
    TImage*& Icon;
    TLabel*& Caption;
    TLabel*& Value;
    TCounterNames Names;
    const wchar_t* Text;
};

} // namespace zq::ui
