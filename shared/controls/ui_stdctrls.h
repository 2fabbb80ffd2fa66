// The standard pieces the pages are built from: panel, image, label, edit with cue
// banner, check box, radio button, list boxes, combo box, spin edit, progress bar, tab
// set, page control with sheets, scroll box, and popup menus with images.
#pragma once

#include "ui_bitmap32.h"
#include "ui_component.h"

#include <functional>
#include <string>
#include <vector>

namespace zq::ui {

// ---------------------------------------------------------------- containers

class TPanel : public WinControl {
public:
    TPanel();
    std::wstring ClassName() const override { return L"TPanel"; }
    enum class Bevel { None, Lowered, Raised, Flat };
    Bevel BevelOuter = Bevel::None;
    // Optional picture painted behind the children (stretched to the panel).
    TPicture Background;
    bool ShowCaption = false;
    void Paint(HDC dc) override;
};

class TScrollBox : public WinControl {
public:
    TScrollBox();
    std::wstring ClassName() const override { return L"TScrollBox"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::None; }
    // Size of the scrolled area; children are placed in its coordinates.
    void SetRange(int width, int height);
    int ScrollY() const { return scrollY_; }
    void ScrollTo(int y);
    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    DWORD WindowStyle() const override { return WinControl::WindowStyle() | WS_VSCROLL; }
    void HandleCreated() override { UpdateBars(); }
    void BoundsChanged() override;

private:
    void UpdateBars();
    int rangeW_ = 0, rangeH_ = 0, scrollY_ = 0;
};

// ---------------------------------------------------------------- windowless

class TImage : public GraphicControl {
public:
    std::wstring ClassName() const override { return L"TImage"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::None; }
    TPicture Picture;
    bool Stretch = false;
    bool Center = false;
    bool AutoSize = false;
    void SetPicture(const TPicture& p);
    void Paint(HDC dc) override;
};

class TLabel : public GraphicControl {
public:
    TLabel();
    std::wstring ClassName() const override { return L"TLabel"; }
    bool AutoSize = true;
    bool WordWrap = false;
    bool Transparent = true;
    int Alignment = 0;  // 0 left, 1 right, 2 centre
    ExportInfo ExportHints() const override { return {AutoSize, false, std::nullopt}; }
    void PrepareLayout(HDC dc) override;
    void Paint(HDC dc) override;

protected:
    void TextChanged() override { Remeasure(); }
    void FontChanged() override { Remeasure(); }

private:
    void Remeasure();
};

// ---------------------------------------------------------------- native controls

class TEdit : public WinControl {
public:
    TEdit();
    std::wstring ClassName() const override { return L"TEdit"; }
    std::wstring Text() const;
    void SetText(const std::wstring& t);
    // Grey hint shown while the edit is empty.
    std::wstring TextHint;
    bool ReadOnly = false;
    TNotifyEvent OnChange;
    std::wstring Caption() const override { return Text(); }
    void SetCaption(const std::wstring& t) override { SetText(t); }
    TextSlotKind TextSlot() const override { return TextSlotKind::None; }
    bool HandleNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    const wchar_t* WindowClassName() const override { return L"EDIT"; }
    bool IsNativeClass() const override { return true; }
    DWORD WindowStyle() const override;
    DWORD WindowExStyle() const override { return WS_EX_CLIENTEDGE; }
    void HandleCreated() override;
};

// An edit that reports Enter (and swallows its beep) instead of passing it to the dialog.
class TEnterEdit : public TEdit {
public:
    TNotifyEvent OnEnter;
    bool NativeMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
};

class TCheckBox : public WinControl {
public:
    TCheckBox();
    std::wstring ClassName() const override { return L"TCheckBox"; }
    bool Checked() const;
    void SetChecked(bool v);
    void AcceleratorPressed() override;
    bool HandleNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    const wchar_t* WindowClassName() const override { return L"BUTTON"; }
    bool IsNativeClass() const override { return true; }
    DWORD WindowStyle() const override;
    void HandleCreated() override;
    virtual DWORD ButtonKind() const { return BS_AUTOCHECKBOX; }
    bool checked_ = false;
};

class TRadioButton : public TCheckBox {
public:
    std::wstring ClassName() const override { return L"TRadioButton"; }

protected:
    DWORD ButtonKind() const override { return BS_AUTORADIOBUTTON; }
};

// A list box; with OnDrawItem set it is owner-drawn at ItemHeight.
class TListBox : public WinControl {
public:
    TListBox();
    std::wstring ClassName() const override { return L"TListBox"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::None; }
    std::vector<std::wstring> Items;
    void SetItems(const std::vector<std::wstring>& items);
    void AddItem(const std::wstring& s);
    void Clear();
    int ItemIndex() const;
    void SetItemIndex(int i);
    int Count() const { return static_cast<int>(Items.size()); }
    int ItemHeight = 16;
    std::function<void(TListBox& list, int index, HDC dc, const RECT& rect, bool selected)> OnDrawItem;
    TNotifyEvent OnChange;
    bool HandleNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    const wchar_t* WindowClassName() const override { return L"LISTBOX"; }
    bool IsNativeClass() const override { return true; }
    DWORD WindowStyle() const override;
    DWORD WindowExStyle() const override { return WS_EX_CLIENTEDGE; }
    void HandleCreated() override;
    virtual void DrawItem(int index, HDC dc, const RECT& rect, bool selected);
    int itemIndex_ = -1;
};

class TCheckListBox : public TListBox {
public:
    TCheckListBox();
    std::wstring ClassName() const override { return L"TCheckListBox"; }
    bool Checked(int i) const { return i >= 0 && i < int(checked_.size()) && checked_[std::size_t(i)]; }
    void SetChecked(int i, bool v);
    void AddItem(const std::wstring& s, bool checked = false);
    TNotifyEvent OnClickCheck;
    bool NativeMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    void DrawItem(int index, HDC dc, const RECT& rect, bool selected) override;

private:
    std::vector<bool> checked_;
};

class TComboBox : public WinControl {
public:
    TComboBox();
    std::wstring ClassName() const override { return L"TComboBox"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::None; }
    std::vector<std::wstring> Items;
    bool DropDownList = true;  // false: editable text
    void SetItems(const std::vector<std::wstring>& items);
    int ItemIndex() const;
    void SetItemIndex(int i);
    std::wstring Text() const;
    TNotifyEvent OnChange;
    bool HandleNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    const wchar_t* WindowClassName() const override { return L"COMBOBOX"; }
    bool IsNativeClass() const override { return true; }
    DWORD WindowStyle() const override;
    void HandleCreated() override;

private:
    int itemIndex_ = -1;
};

class TSpinEdit : public WinControl {
public:
    TSpinEdit();
    std::wstring ClassName() const override { return L"TSpinEdit"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::None; }
    int Value() const;
    void SetValue(int v);
    int MinValue = 0;
    int MaxValue = 100;
    TNotifyEvent OnChange;
    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

protected:
    void HandleCreated() override;
    void BoundsChanged() override;

private:
    unique_hwnd edit_, updown_;
    int value_ = 0;
};

class TProgressBar : public WinControl {
public:
    TProgressBar();
    std::wstring ClassName() const override { return L"TProgressBar"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::None; }
    int Position() const { return position_; }
    void SetPosition(int p);
    int Max() const { return max_; }
    void SetMax(int m);
    TColor BarColor = RGB(247, 164, 11);
    void Paint(HDC dc) override;

private:
    int position_ = 0, max_ = 100;
};

// ---------------------------------------------------------------- tabs

struct TTabItem {
    std::wstring Caption;
    bool Visible = true;
    int Tag = 0;
    int ImageIndex = -1;
};

// A row of tabs painted by us (the skinned tab set of the cleaner and options pages).
class TTabSet : public WinControl {
public:
    TTabSet();
    std::wstring ClassName() const override { return L"TAdvOfficeTabSet"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::TabCaptions; }
    std::vector<std::wstring> SlotTexts() const override;
    void SetSlotTexts(const std::vector<std::wstring>& t) override;

    std::vector<TTabItem> Tabs;
    void AddTab(const std::wstring& caption, int imageIndex = -1, int tag = 0);
    void ClearTabs();
    int TabIndex() const { return tabIndex_; }
    void SetTabIndex(int i);
    const TPngImageList* Images = nullptr;
    TColor SelectedColor = RGB(247, 164, 11);
    TNotifyEvent OnChange;
    // Left edge and width of visible tab i (for tests and hit testing).
    RECT TabRect(HDC dc, int i) const;
    void Paint(HDC dc) override;
    void MouseDown(TMouseButton button, WPARAM keys, int x, int y) override;
    bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

private:
    int tabIndex_ = -1;
};

class TPageControl;

class TTabSheet : public WinControl {
public:
    TTabSheet();
    std::wstring ClassName() const override { return L"TTabSheet"; }
    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* pc);
    int PageIndex() const;
    bool TabVisible = true;

private:
    TPageControl* pageControl_ = nullptr;
};

// Pages with a painted tab row (or without tabs when the tab set drives them).
class TPageControl : public WinControl {
public:
    TPageControl();
    std::wstring ClassName() const override { return L"TPageControl"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::None; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int i) const { return i >= 0 && i < PageCount() ? pages_[std::size_t(i)] : nullptr; }
    TTabSheet* ActivePage() const { return active_; }
    void SetActivePage(TTabSheet* p);
    int ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }
    bool ShowTabs = true;
    int TabHeight = 24;
    TNotifyEvent OnChange;
    void Paint(HDC dc) override;
    void MouseDown(TMouseButton button, WPARAM keys, int x, int y) override;

protected:
    void BoundsChanged() override;

private:
    friend class TTabSheet;
    void LayoutPages();
    std::vector<TTabSheet*> pages_;
    TTabSheet* active_ = nullptr;
};

// ---------------------------------------------------------------- menus

class TMenuItem : public Component {
public:
    std::wstring ClassName() const override { return L"TMenuItem"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::Caption; }
    std::vector<std::wstring> SlotTexts() const override { return {Caption}; }
    void SetSlotTexts(const std::vector<std::wstring>& t) override { if (!t.empty()) Caption = t[0]; }
    std::wstring Caption;  // "-" is a separator
    int ImageIndex = -1;
    bool Enabled = true;
    bool Visible = true;
    bool Checked = false;
    int HelpContext = 0;
    TNotifyEvent OnClick;
    // Sub-items are owned components of this item.
    TMenuItem& Add(const std::wstring& caption, TNotifyEvent onClick = {});
    std::vector<TMenuItem*> Items() const;
    void Click() { if (OnClick) OnClick(this); }
};

// A popup menu, owner-drawn so that it shows the items' images and the skin's colours.
class TPopupMenu : public Component {
public:
    std::wstring ClassName() const override { return L"TPopupMenu"; }
    // Top-level items are owned by the menu, sub-items by their item (so a walk over
    // the form's components reaches every item by name).
    TMenuItem& Add(const std::wstring& caption, TNotifyEvent onClick = {});
    std::vector<TMenuItem*> Items() const;
    void ClearItems();
    const TPngImageList* Images = nullptr;
    TColor HighlightColor = RGB(247, 164, 11);
    // Shows the menu at screen coordinates; returns the item chosen (its OnClick has run).
    TMenuItem* Popup(HWND owner, int x, int y);
    // Builds the native menu (for tests: item count and texts).
    HMENU BuildMenu();
    TNotifyEvent OnPopup;

private:
    HMENU BuildFrom(const std::vector<TMenuItem*>& items);
    std::vector<TMenuItem*> flat_;
};

} // namespace zq::ui
