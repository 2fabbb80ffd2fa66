// Boxes a page is built of: a row or column that places its controls one after another by
// their sizes and one spacing, the bar of a page's commands, a text label, and the
// icon-caption-value row of a counter block. A page's builder then reads as its structure
// (which box holds what, in which order) instead of a list of coordinates.
#pragma once

#include "VurnButton.h"
#include "ui_component.h"
#include "ui_stdctrls.h"

#include <string>

namespace zq::ui {

// Places controls along a line: a row left to right or a column top to bottom. Each control
// takes its own size; the cursor then moves on by that size and the spacing. A nested box is
// a box started at the cursor of another (or inside a panel the outer box placed).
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
        T& c = MakeControl<T>(owner_, parent_, name, x_, y_, width, height, translated);
        Advance(width, height);
        return c;
    }
    // A control made elsewhere, put at the cursor with this size.
    template <typename T>
    T& Place(T& c, int width, int height) {
        c.SetBounds(x_, y_, width, height);
        Advance(width, height);
        return c;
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
    void Advance(int width, int height) {
        if (direction_ == Direction::Row) x_ += width + spacing_;
        else y_ += height + spacing_;
    }

    Component& owner_;
    WinControl& parent_;
    Direction direction_;
    int x_, y_;
    int spacing_;
};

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
