// The boxes pages are built of. The command bar's right-hand buttons are anchored to its
// right edge, so a wider page moves them along instead of leaving them in the middle.
#include "ui_layout.h"

#include "ui_builders.h"

#include <initializer_list>

namespace zq::ui {

TLabel& MakeTextLabel(Component& owner, WinControl& parent, const wchar_t* name, const std::wstring& caption, int left,
                      int top, int width, bool translated, int height) {
    TLabel& l = MakeControl<TLabel>(owner, parent, name, left, top, width, height, translated);
    l.AutoSize = false;
    l.SetCaption(caption);
    return l;
}

TVurnButton& TButtonBar::Add(const wchar_t* name, const std::wstring& caption, int width) {
    TVurnButton& b = MakePageButton(owner_, bar_, name, caption, left_, top_, width);
    left_ += width + gap_;
    return b;
}

TVurnButton& TButtonBar::AddRight(const wchar_t* name, const std::wstring& caption, int width) {
    right_ -= width;
    TVurnButton& b = MakePageButton(owner_, bar_, name, caption, right_, top_, width);
    b.Anchors = {.Left = false, .Top = true, .Right = true, .Bottom = false};
    right_ -= gap_;
    return b;
}

TCounterRow MakeCounterRow(Component& owner, WinControl& parent, const TCounterColumns& columns, int top,
                           const TCounterNames& names, const std::wstring& caption) {
    TCounterRow row;
    row.Icon = &MakeCenteredImage(owner, parent, names.Icon, columns.IconLeft, top + 1, 16);
    row.Caption = &MakeTextLabel(owner, parent, names.Caption, caption, columns.CaptionLeft, top, columns.CaptionWidth, true);
    row.Value = &MakeTextLabel(owner, parent, names.Value, L"", columns.ValueLeft, top, columns.ValueWidth, false);
    row.Value->Alignment = columns.ValueAlignment;
    if (columns.KeepToBottom)
        for (Control* c : std::initializer_list<Control*>{row.Icon, row.Caption, row.Value})
            c->Anchors = {.Left = true, .Top = false, .Right = false, .Bottom = true};
    return row;
}

} // namespace zq::ui
