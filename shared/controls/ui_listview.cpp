// List view over the system's report view; memo over a multi-line edit; shapes by GDI.
#include "ui_listview.h"
#include "ui_gdi.h"
#include "ui_imagelist.h"

#include <commctrl.h>

#include <algorithm>

namespace zq::ui {

TListView::TListView() {
    width_ = 250;
    height_ = 150;
    color_ = clWindow;
}

// The column captions serve as this control's translatable texts, one per column and in column
// order.
std::vector<std::wstring> TListView::SlotTexts() const {
    std::vector<std::wstring> out;
    for (const auto& c : Columns) out.push_back(c.Caption);
    return out;
}

// Only as many captions change as there are both columns and texts: extra texts are ignored, and
// columns without a text keep theirs. The window's columns are then rebuilt, if the window exists.
void TListView::SetSlotTexts(const std::vector<std::wstring>& t) {
    for (std::size_t i = 0; i < Columns.size() && i < t.size(); ++i) Columns[i].Caption = t[i];
    SyncColumns();
}

const wchar_t* TListView::WindowClassName() const { return WC_LISTVIEWW; }

// A report view that keeps its selection visible without focus; it allows one selected row unless
// MultiSelect is set.
DWORD TListView::WindowStyle() const {
    DWORD s = (WinControl::WindowStyle() & ~static_cast<DWORD>(WS_CLIPCHILDREN)) | WS_TABSTOP | LVS_REPORT |
              LVS_SHOWSELALWAYS;
    if (!MultiSelect) s |= LVS_SINGLESEL;
    return s;
}

// The extended styles come first, then images, columns and rows: the rows need the columns to
// exist, and FitLastColumn needs both the columns and the client size.
void TListView::HandleCreated() {
    HWND h = HandleIfCreated();
    DWORD ex = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | (Checkboxes ? LVS_EX_CHECKBOXES : 0);
    ListView_SetExtendedListViewStyle(h, ex);
    SyncImages();
    SyncColumns();
    Refresh();
}

// Each call builds a new image list from SmallImages and hands it to the window; whatever list the
// window held before comes back from ListView_SetImageList and is destroyed with `old`.
void TListView::SyncImages() {
    HWND h = HandleIfCreated();
    if (!h || !SmallImages) return;
    // An image list keeps room for a picture in front of every row, even an empty list:
    // rows without any picture start at the list's edge.
    if (SmallImages->Count() == 0) {
        zq::unique_himagelist old(ListView_SetImageList(h, nullptr, LVSIL_SMALL));
        return;
    }
    // The image list belongs to the list view window (destroyed with it: no LVS_SHAREIMAGELISTS).
    zq::unique_himagelist il(
        ImageList_Create(SmallImages->Width, SmallImages->Height, ILC_COLOR32, SmallImages->Count(), 4));
    // Each picture becomes a DIB section only for as long as ImageList_Add takes to copy it; `bmp`
    // then frees it.
    for (int i = 0; i < SmallImages->Count(); ++i) {
        unique_hgdiobj bmp(SmallImages->Item(i)->CreateDibSection());
        ImageList_Add(il.get(), static_cast<HBITMAP>(bmp.get()), nullptr);
    }
    // The window takes `il`; the list it gave back is destroyed at the end of this scope.
    zq::unique_himagelist old(ListView_SetImageList(h, il.release(), LVSIL_SMALL));
}

void TListView::SyncColumns() {
    HWND h = HandleIfCreated();
    if (!h) return;
    // Removes column 0 until none is left; ListView_DeleteColumn fails on an empty header and ends
    // the loop. The columns are then inserted anew in the order of Columns.
    while (ListView_DeleteColumn(h, 0)) {
    }
    for (std::size_t i = 0; i < Columns.size(); ++i) {
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH;
        c.pszText = const_cast<wchar_t*>(Columns[i].Caption.c_str());
        c.cx = Columns[i].Width;
        ListView_InsertColumn(h, static_cast<int>(i), &c);
    }
    FitLastColumn();
}

void TListView::FitLastColumn() {
    HWND h = HandleIfCreated();
    if (!h || Columns.empty()) return;
    // The last column takes the width the others leave, so that a row and its selection
    // span the whole list; it never gets narrower than designed.
    RECT client{};
    ::GetClientRect(h, &client);
    // Example: a 400-pixel client with columns of 120 and 100 designed gives left = 120 and a last
    // column of max(100, 280) = 280; a 180-pixel client gives max(100, 60) = 100, and the list
    // scrolls across.
    const int last = static_cast<int>(Columns.size()) - 1;
    int left = 0;
    for (int i = 0; i < last; ++i) left += ListView_GetColumnWidth(h, i);
    const int width = std::max(Columns.back().Width, static_cast<int>(client.right - client.left) - left);
    // Sets the width only when it differs, so repeated calls after each Add send no message.
    if (ListView_GetColumnWidth(h, last) != width) ListView_SetColumnWidth(h, last, width);
}

// Rebuilds the window's rows from items_ with redrawing off, so the emptied list is never shown;
// redrawing is turned back on and the whole list repainted at the end.
void TListView::Refresh() {
    HWND h = HandleIfCreated();
    if (!h) return;
    ::SendMessageW(h, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(h);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const TListItem& it = items_[i];
        LVITEMW lv{};
        lv.mask = LVIF_TEXT | LVIF_IMAGE;
        lv.iItem = static_cast<int>(i);
        lv.pszText = const_cast<wchar_t*>(it.Caption.c_str());
        lv.iImage = it.ImageIndex;
        ListView_InsertItem(h, &lv);
        // Sub-items go into columns 1 and on, because column 0 shows the caption.
        for (std::size_t s = 0; s < it.SubItems.size(); ++s)
            ListView_SetItemText(h, static_cast<int>(i), static_cast<int>(s + 1),
                                 const_cast<wchar_t*>(it.SubItems[s].c_str()));
        if (Checkboxes) ListView_SetCheckState(h, static_cast<int>(i), it.Checked);
    }
    // DeleteAllItems dropped the window's selection; the remembered index puts it back.
    if (itemIndex_ >= 0) ListView_SetItemState(h, itemIndex_, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // The pictures may have come since the window was made; a scroll bar may have come or gone.
    SyncImages();
    FitLastColumn();
    ::SendMessageW(h, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(h, nullptr, TRUE);
}

// The item is stored first, and only its caption and image reach the window here. Sub-items or a
// check set later on the returned reference show only after Refresh. The reference lasts until
// items_ next grows or shrinks.
TListItem& TListView::Add(const std::wstring& caption, int imageIndex) {
    items_.push_back({caption, imageIndex, {}, false});
    if (HWND h = HandleIfCreated()) {
        LVITEMW lv{};
        lv.mask = LVIF_TEXT | LVIF_IMAGE;
        // The new row goes last, which keeps the window's row index equal to the item's index in
        // items_.
        lv.iItem = Count() - 1;
        lv.pszText = const_cast<wchar_t*>(items_.back().Caption.c_str());
        lv.iImage = imageIndex;
        ListView_InsertItem(h, &lv);
        FitLastColumn();
    }
    return items_.back();
}

// An index outside the items is ignored. itemIndex_ is reset only when it now lies past the end;
// otherwise it keeps its number, which after the erase names the next item.
void TListView::Delete(int i) {
    if (i < 0 || i >= Count()) return;
    items_.erase(items_.begin() + i);
    if (itemIndex_ >= Count()) itemIndex_ = -1;
    if (HWND h = HandleIfCreated()) ListView_DeleteItem(h, i);
}

void TListView::Clear() {
    items_.clear();
    itemIndex_ = -1;
    if (HWND h = HandleIfCreated()) ListView_DeleteAllItems(h);
}

// A stable sort, so items with equal captions keep their order; the window is rebuilt from the
// sorted items.
void TListView::AlphaSort() {
    std::stable_sort(items_.begin(), items_.end(), [](const TListItem& a, const TListItem& b) {
        return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.Caption.c_str(), -1, b.Caption.c_str(), -1) ==
               CSTR_LESS_THAN;
    });
    Refresh();
}

int TListView::ItemIndex() const {
    // With a window, the first selected row (or -1) counts, not the remembered index.
    if (HWND h = HandleIfCreated()) return ListView_GetNextItem(h, -1, LVNI_SELECTED);
    return itemIndex_;
}

void TListView::SetItemIndex(int i) {
    // Any index outside the items becomes -1. All rows are deselected first (item -1 means all),
    // then the chosen one is selected and focused.
    itemIndex_ = (i >= 0 && i < Count()) ? i : -1;
    if (HWND h = HandleIfCreated()) {
        ListView_SetItemState(h, -1, 0, LVIS_SELECTED);
        if (itemIndex_ >= 0) ListView_SetItemState(h, itemIndex_, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
}

bool TListView::Selected(int i) const {
    if (HWND h = HandleIfCreated()) return (ListView_GetItemState(h, i, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    return i == itemIndex_;
}

bool TListView::HandleNotify(UINT msg, WPARAM, LPARAM lp, LRESULT& result) {
    if (msg != WM_NOTIFY) return false;
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    // Only when HighlightSelectionAlways is set does the list ask for per-item drawing; without it
    // the notification goes unanswered here.
    if (hdr->code == NM_CUSTOMDRAW && HighlightSelectionAlways) {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lp);
        result = CDRF_DODEFAULT;
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
            // Answering the prepaint stage with CDRF_NOTIFYITEMDRAW makes the list send an item
            // stage for every row.
            result = CDRF_NOTIFYITEMDRAW;
        } else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            HWND h = HandleIfCreated();
            const int item = static_cast<int>(cd->nmcd.dwItemSpec);
            // Only a selected row of a list without focus is changed: clearing its selected state
            // makes the control draw it in the given highlight colours instead of its own
            // unfocused grey.
            if (h && ::GetFocus() != h && (ListView_GetItemState(h, item, LVIS_SELECTED) & LVIS_SELECTED)) {
                cd->nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
                cd->clrText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
                cd->clrTextBk = ::GetSysColor(COLOR_HIGHLIGHT);
            }
        }
        return true;
    }
    if (hdr->code == LVN_ITEMCHANGED) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
        // Only state changes of a real item are handled; others still answer 0.
        if (nm->iItem >= 0 && nm->iItem < Count() && (nm->uChanged & LVIF_STATE)) {
            if (Checkboxes)
                items_[std::size_t(nm->iItem)].Checked = ListView_GetCheckState(HandleIfCreated(), nm->iItem) != 0;
            // This runs for each row whose selection bit changes, so moving the selection can call
            // OnChange once for the row left and once for the row chosen.
            if ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED) {
                itemIndex_ = ItemIndex();
                if (OnChange) OnChange(this);
            }
        }
        result = 0;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- TMemo

TMemo::TMemo() {
    width_ = 185;
    height_ = 89;
    color_ = clWindow;
}

DWORD TMemo::WindowStyle() const {
    DWORD s = (WinControl::WindowStyle() & ~static_cast<DWORD>(WS_CLIPCHILDREN)) | WS_TABSTOP | ES_MULTILINE |
              ES_WANTRETURN | WS_VSCROLL | ES_AUTOVSCROLL;
    // Without horizontal auto-scroll the edit wraps its lines at its right edge; a horizontal bar
    // only comes when WordWrap is off.
    if (!WordWrap) s |= WS_HSCROLL | ES_AUTOHSCROLL;
    if (ReadOnly) s |= ES_READONLY;
    return s;
}

std::wstring TMemo::Text() const {
    HWND h = HandleIfCreated();
    if (!h) return caption_;
    int n = ::GetWindowTextLengthW(h);
    // The buffer holds the text and its terminator; it is then cut to the count actually copied,
    // or to nothing if that count is negative.
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    n = ::GetWindowTextW(h, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(std::max(n, 0)));
    return s;
}

void TMemo::SetText(const std::wstring& t) {
    caption_ = t;
    if (HWND h = HandleIfCreated()) ::SetWindowTextW(h, t.c_str());
}

// Splits the text at each CRLF; a lone LF stays inside its line. "a\r\nb\r\n" gives "a" and "b"
// (the final CRLF adds no empty line), "a\r\n\r\nb" gives "a", "" and "b", and an empty text gives
// no lines.
std::vector<std::wstring> TMemo::Lines() const {
    std::vector<std::wstring> out;
    std::wstring t = Text();
    std::size_t start = 0;
    while (start <= t.size()) {
        std::size_t p = t.find(L"\r\n", start);
        if (p == std::wstring::npos) {
            if (start < t.size()) out.push_back(t.substr(start));
            break;
        }
        out.push_back(t.substr(start, p - start));
        start = p + 2;
    }
    return out;
}

void TMemo::SetLines(const std::vector<std::wstring>& lines) {
    std::wstring t;
    // Every line ends in CRLF, the last one too, so Lines reads the same list back, empty lines
    // included.
    for (const auto& l : lines) t += l + L"\r\n";
    SetText(t);
}

// ---------------------------------------------------------------- TShape

void TShape::Paint(HDC dc) {
    // The brush and pen are declared before the selections, so the selections end first: both
    // objects are out of the DC before they are deleted.
    unique_hgdiobj brush(::CreateSolidBrush(ColorToRGB(BrushColor)));
    unique_hgdiobj pen(::CreatePen(PS_SOLID, PenWidth, ColorToRGB(PenColor)));
    SelectedObject selectedBrush(dc, brush.get());
    SelectedObject selectedPen(dc, pen.get());
    // Corners are rounded with an 8 by 8 pixel ellipse.
    if (RoundRect) ::RoundRect(dc, 0, 0, Width(), Height(), 8, 8);
    else ::Rectangle(dc, 0, 0, Width(), Height());
}

} // namespace zq::ui
