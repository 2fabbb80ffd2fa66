// Report-style list view (exception lists of the options dialog and the cleaners), a
// multi-line memo and a plain shape (background bands of summary panels).
#pragma once

#include "ui_bitmap32.h"
#include "ui_component.h"

#include <string>
#include <vector>

namespace zq::ui {

struct TListColumn {
    std::wstring Caption;
    int Width = 100;
};

struct TListItem {
    std::wstring Caption;
    int ImageIndex = -1;
    std::vector<std::wstring> SubItems;
    bool Checked = false;
    intptr_t Data = 0;  // the owner's own mark (a kind, an index); never shown
};

// The items live here; the window shows them (report view with small images).
class TListView : public WinControl {
public:
    TListView();
    std::wstring ClassName() const override { return L"TListView"; }
    TextSlotKind TextSlot() const override {
        return Columns.empty() ? TextSlotKind::None : TextSlotKind::ColumnCaptions;
    }
    std::vector<std::wstring> SlotTexts() const override;
    void SetSlotTexts(const std::vector<std::wstring>& t) override;

    std::vector<TListColumn> Columns;
    const TPngImageList* SmallImages = nullptr;
    bool Checkboxes = false;
    bool MultiSelect = false;
    // The selected item keeps the highlight colours while the list has no focus: where the
    // selection is the setting the list shows (a choice, not a pick to act on), the system's
    // pale grey of an unfocused selection does not mark it.
    bool HighlightSelectionAlways = false;

    int Count() const { return static_cast<int>(items_.size()); }
    const TListItem& Item(int i) const { return items_[std::size_t(i)]; }
    TListItem& Add(const std::wstring& caption, int imageIndex = -1);
    void Delete(int i);
    void Clear();
    // Sorts the items by caption (case-insensitive, as the class library's AlphaSort).
    void AlphaSort();
    int ItemIndex() const;
    void SetItemIndex(int i);
    bool Selected(int i) const;
    // Pushes the item list to the window (after direct changes through Items()).
    void Refresh();
    std::vector<TListItem>& Items() { return items_; }
    TNotifyEvent OnChange;
    bool HandleNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    const wchar_t* WindowClassName() const override;
    bool IsNativeClass() const override { return true; }
    DWORD WindowStyle() const override;
    DWORD WindowExStyle() const override { return WS_EX_CLIENTEDGE; }
    void HandleCreated() override;

private:
    void SyncColumns();
    void SyncImages();
    void FitLastColumn();
    std::vector<TListItem> items_;
    int itemIndex_ = -1;
};

class TMemo : public WinControl {
public:
    TMemo();
    ~TMemo() override = default;
    std::wstring ClassName() const override { return L"TMemo"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::None; }
    std::vector<std::wstring> Lines() const;
    void SetLines(const std::vector<std::wstring>& lines);
    std::wstring Text() const;
    void SetText(const std::wstring& t);
    bool ReadOnly = false;
    bool WordWrap = true;

protected:
    const wchar_t* WindowClassName() const override { return L"EDIT"; }
    bool IsNativeClass() const override { return true; }
    DWORD WindowStyle() const override;
    DWORD WindowExStyle() const override { return WS_EX_CLIENTEDGE; }
};

class TShape : public GraphicControl {
public:
    std::wstring ClassName() const override { return L"TShape"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::None; }
    TColor BrushColor = clWhite;
    TColor PenColor = clBlack;
    int PenWidth = 1;
    bool RoundRect = false;
    void Paint(HDC dc) override;
};

} // namespace zq::ui
