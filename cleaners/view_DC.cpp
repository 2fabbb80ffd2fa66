// The drive cleaner's results in a tree: binding, comparison, painter and icons.
#include "view_DC.h"

#include "SkinAll.h"
#include "text_helpers.h"
#include "win_handles.h"

#include <shellapi.h>

#include <algorithm>
#include <map>

using namespace zq::ui;

namespace {

// Uses only operator<, so any type ordered by < works; for example 5 and 9 give -1, 9 and 5 give
// 1, and equal values give 0.
template <typename T>
int ThreeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A cell's text keeps this far from the cell's edges.
constexpr int kCellTextMargin = 4;

// Draws nothing when the text is empty or the start point is at or past the cell's right edge. The
// right side stops kCellTextMargin short of the cell, and text that is too long ends in an
// ellipsis.
void DrawCentredLine(HDC dc, std::wstring_view text, const RECT& cell, int left, UINT align = DT_LEFT) {
    if (text.empty() || cell.right <= left) return;
    RECT r{left, cell.top, cell.right - kCellTextMargin, cell.bottom};
    std::wstring copy(text);
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &r,
                align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

} // namespace

// SHGFI_USEFILEATTRIBUTES lets the shell answer from the made-up name "." plus the extension
// alone, so no real file is needed. The caller owns the returned icon; AssignIcons wraps it in
// unique_hicon.
HICON DC_ShellSmallIconForExtension(const std::wstring& extension) {
    if (extension.empty()) return nullptr;
    SHFILEINFOW info{};
    const std::wstring name = L"." + extension;
    if (!::SHGetFileInfoW(name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                          SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_SMALLICON))
        return nullptr;
    return info.hIcon;
}

TDriveCleanerView::~TDriveCleanerView() {
    // The rows point into the engine's records: none may outlive the view's binding.
    Clear();
}

// Compare captures nothing, so the leading + turns it into a plain function pointer. DrawCell and
// HeaderClick capture this, so they call back into this view for as long as the binding keeps
// them.
void TDriveCleanerView::AttachTree(TVirtualDrawTree& Tree) {
    TreeBinding<TTreeData_DC_File>::Handlers handlers;
    handlers.Compare = +[](const TTreeData_DC_File& a, const TTreeData_DC_File& b, int column) {
        return Results_CompareNodes(a, b, column);
    };
    handlers.DrawCell = [this](const TVTPaintInfo& pi, const TTreeData_DC_File& d) { Results_DrawNode(pi, d); };
    handlers.HeaderClick = [this](TSortOrder current, int column) { return Results_HeaderClick(current, column); };
    Bind(Tree, std::move(handlers));
}

// Sorts again with the binding's current order, so rows that were added or changed take their
// place.
void TDriveCleanerView::Resort() {
    if (Attached()) Binding().Sort(Binding().SortOrder());
}

// Builds a new image list on each call and gives every result an index into it. The map caches one
// index per upper-cased extension, so "a.TXT" and "b.txt" share one shell lookup. An extension
// whose icon could not be fetched is cached as -1 and is not asked for again. For "x.tar.gz" only
// "GZ" counts, and a name with no dot gets -1.
void TDriveCleanerView::AssignIcons() {
    images_.reset(::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 16, 16));
    std::map<std::wstring, int> byExtension;
    for (TTreeData_DC_File& r : dc_.Results) {
        r.IconIndex = -1;
        const std::wstring_view name = r.FileName();
        const auto dot = name.rfind(L'.');
        if (dot == std::wstring_view::npos) continue;
        const std::wstring extension = Text_Upper(std::wstring(name.substr(dot + 1)));
        auto [it, added] = byExtension.try_emplace(extension, -1);
        if (added && images_) {
            zq::unique_hicon icon(DC_ShellSmallIconForExtension(extension));
            if (icon) it->second = ::ImageList_AddIcon(images_.get(), icon.get());
        }
        r.IconIndex = it->second;
    }
}

TSortOrder TDriveCleanerView::Results_HeaderClick(TSortOrder current, int column) {
    return Header_NextSortOrder(current, column);
}

// Text columns compare by ordinal value, ignoring case. Size compares as a number. Any other
// column reports the rows as equal.
int TDriveCleanerView::Results_CompareNodes(const TTreeData_DC_File& a, const TTreeData_DC_File& b, int column) {
    switch (column) {
    case dcColFile: return Text_CompareOrdinalNoCase(a.FileName(), b.FileName());
    case dcColType: return Text_CompareOrdinalNoCase(a.Extension(), b.Extension());
    case dcColFolder: return Text_CompareOrdinalNoCase(a.Folder(), b.Folder());
    case dcColSize: return ThreeWay(a.Size, b.Size);
    default: return 0;
    }
}

// In the file column the 16-pixel icon sits 2 pixels from the left and is centred vertically. With
// a 20-pixel row, (20 - 16) / 2 puts it 2 pixels below the top. The name starts at 22 so it clears
// the icon.
void TDriveCleanerView::Results_DrawNode(const TVTPaintInfo& pi, const TTreeData_DC_File& d) {
    HDC dc = pi.Canvas;
    const RECT& cell = pi.ContentRect;
    ::SetBkMode(dc, TRANSPARENT);
    switch (pi.Column) {
    case dcColFile: {
        if (images_ && d.IconIndex >= 0)
            ::ImageList_Draw(images_.get(), d.IconIndex, dc, cell.left + 2, cell.top + (cell.bottom - cell.top - 16) / 2,
                             ILD_TRANSPARENT);
        DrawCentredLine(dc, d.FileName(), cell, cell.left + 22);
        break;
    }
    // The extension is shown in upper case, as it is compared.
    case dcColType: DrawCentredLine(dc, Text_Upper(std::wstring(d.Extension())), cell, cell.left + 4); break;
    case dcColFolder: DrawCentredLine(dc, d.Folder(), cell, cell.left + 4); break;
    case dcColSize:
        // Sizes are right-aligned so their units line up.
        DrawCentredLine(dc, Text_FormatByteCount(static_cast<int64_t>(d.Size)), cell, cell.left + kCellTextMargin,
                        DT_RIGHT);
        break;
    default: break;
    }
}

// Groups the size texts by the part after the last space (a text with no space goes under the
// empty key) and keeps the longest text of each group. For example "999 KB" wins over "1.5 KB".
// Only those texts are measured, and with a widest of 50 pixels the result is 50 + 8 + 2 = 60.
int TDriveCleanerView::Results_SizeColumnWidth(HDC dc) const {
    // Of the texts of one unit the longest is the widest (digits are equally wide), so the
    // longest text of each unit is measured rather than every result's.
    std::map<std::wstring, std::wstring> longest;
    for (const TTreeData_DC_File& r : dc_.Results) {
        std::wstring text = Text_FormatByteCount(static_cast<int64_t>(r.Size));
        const size_t space = text.rfind(L' ');
        std::wstring& known = longest[space == std::wstring::npos ? std::wstring() : text.substr(space + 1)];
        if (text.size() > known.size()) known = std::move(text);
    }
    int widest = 0;
    for (const auto& [unit, text] : longest) {
        SIZE size{};
        if (::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size))
            widest = std::max(widest, static_cast<int>(size.cx));
    }
    return widest + 2 * kCellTextMargin + 2;
}
