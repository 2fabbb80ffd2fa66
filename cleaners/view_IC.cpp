// The internet cleaner's traces in a tree: binding, comparison, painter and icons.
#include "view_IC.h"

#include "SkinAll.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "view_DC.h"
#include "win_handles.h"

#include <map>

using namespace zq::ui;

namespace {

// Like the drive view's line painter, but with a fixed 4-pixel right margin. Empty text, or a
// start at or past the right edge, draws nothing.
void DrawLine(HDC dc, const std::wstring& text, const RECT& cell, int left, UINT align = DT_LEFT) {
    if (text.empty() || cell.right <= left) return;
    RECT r{left, cell.top, cell.right - 4, cell.bottom};
    std::wstring copy = text;
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &r,
                align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// The browser icon index of an item; -1 when it shows its extension's icon instead.
int BrowserIconOf(const TTreeData_IC& d) {
    // The result is an index into browserIcons_, in the order FillBrowserIcons was given its
    // cells. For any other browser value, the other kind maps to 0, URL history maps to 1, and
    // every other kind gives -1.
    switch (d.Browser) {
    case IC_BROWSER_CHROME: return 4;
    case IC_BROWSER_SAFARI: return 5;
    case IC_BROWSER_FIREFOX: return 2;
    case IC_BROWSER_OPERA: return 3;
    case IC_BROWSER_EDGE: return 6;
    default: return d.Kind == IC_KIND_OTHER ? 0 : d.Kind == IC_KIND_URLHISTORY ? 1 : -1;
    }
}

} // namespace

// The rows point into the engine's items, so the tree is emptied before the view goes.
TInternetCleanerView::~TInternetCleanerView() { Clear(); }

void TInternetCleanerView::AttachTree(TVirtualDrawTree& Tree) {
    TreeBinding<TTreeData_IC>::Handlers handlers;
    // Compare captures nothing and becomes a plain function pointer, while the other two handlers
    // call back into this view.
    handlers.Compare = +[](const TTreeData_IC& a, const TTreeData_IC& b, int column) { return OnCompareNodes(a, b, column); };
    handlers.DrawCell = [this](const TVTPaintInfo& pi, const TTreeData_IC& d) { OnDrawNode(pi, d); };
    handlers.HeaderClick = [this](TSortOrder current, int column) { return OnHeaderClick(current, column); };
    Bind(Tree, std::move(handlers));
}

// Sorts again only once a header column has been chosen; a negative column means there is no sort
// order yet.
void TInternetCleanerView::Resort() {
    if (Attached() && Binding().SortOrder().Column >= 0) Binding().Sort(Binding().SortOrder());
}

// Clears the list, then adds one 16-pixel picture per strip cell, in the given order. A cell's
// position in cells becomes the index that BrowserIconOf returns for it.
void TInternetCleanerView::FillBrowserIcons(const std::vector<int>& cells) {
    browserIcons_.Clear();
    for (int cell : cells) {
        TPicture picture;
        Stripe().CopyToPicture(16, picture, cell, false, 1.0f);
        browserIcons_.Add(picture);
    }
}

// Only items of the three browser values checked here get an extension icon; every other item
// keeps -1. The Internet Explorer items of the other and URL-history kinds are skipped because
// they draw a browser icon instead. The cache keys keep their case, so "JPG" and "jpg" each fetch
// an icon. A failed fetch stays cached as -1.
void TInternetCleanerView::AssignExtensionIcons() {
    extensionIcons_.reset(::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 16, 16));
    std::map<std::wstring, int> byExtension;
    for (TTreeData_IC& r : ic_.Items) {
        r.IconIndex = -1;
        if (r.Browser != IC_BROWSER_IE && r.Browser != IC_BROWSER_OPERA && r.Browser != IC_BROWSER_EDGE) continue;
        if (r.Browser == IC_BROWSER_IE && (r.Kind == IC_KIND_OTHER || r.Kind == IC_KIND_URLHISTORY)) continue;
        const size_t dot = r.Name.rfind(L'.');
        if (dot == std::wstring::npos) continue;
        const std::wstring extension = r.Name.substr(dot + 1);
        auto [it, added] = byExtension.try_emplace(extension, -1);
        if (added && extensionIcons_) {
            zq::unique_hicon icon(DC_ShellSmallIconForExtension(extension));
            if (icon) it->second = ::ImageList_AddIcon(extensionIcons_.get(), icon.get());
        }
        r.IconIndex = it->second;
    }
}

TSortOrder TInternetCleanerView::OnHeaderClick(TSortOrder current, int column) {
    return Header_NextSortOrder(current, column);
}

// Names and locations compare in upper case, and sign turns the result of compare into -1, 0 or 1.
// Size compares as a number, and any other column reports the rows as equal.
int TInternetCleanerView::OnCompareNodes(const TTreeData_IC& a, const TTreeData_IC& b, int column) {
    const auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    switch (column) {
    case icColName: return sign(Text_Upper(a.Name).compare(Text_Upper(b.Name)));
    case icColLocation: return sign(Text_Upper(a.Location).compare(Text_Upper(b.Location)));
    case icColSize: return a.Size < b.Size ? -1 : (b.Size < a.Size ? 1 : 0);
    default: return 0;
    }
}

// In the name column, a browser icon is drawn when its index is inside the list; otherwise the
// extension icon is drawn if there is one. The size cell shows the low 32 bits as a plain
// right-aligned number with no unit.
void TInternetCleanerView::OnDrawNode(const TVTPaintInfo& pi, const TTreeData_IC& d) {
    HDC dc = pi.Canvas;
    const RECT& cell = pi.ContentRect;
    ::SetBkMode(dc, TRANSPARENT);
    const int iconTop = cell.top + (cell.bottom - cell.top - 16) / 2;
    switch (pi.Column) {
    case icColName: {
        const int browserIcon = BrowserIconOf(d);
        if (browserIcon >= 0 && browserIcon < browserIcons_.Count())
            browserIcons_.Draw(dc, cell.left + 2, iconTop, browserIcon);
        else if (d.IconIndex >= 0 && extensionIcons_)
            ::ImageList_Draw(extensionIcons_.get(), d.IconIndex, dc, cell.left + 2, iconTop, ILD_TRANSPARENT);
        DrawLine(dc, d.Name, cell, cell.left + 22);
        break;
    }
    case icColLocation: DrawLine(dc, d.Location, cell, cell.left + 4); break;
    case icColSize: DrawLine(dc, std::to_wstring(static_cast<uint32_t>(d.Size)), cell, cell.left + 4, DT_RIGHT); break;
    default: break;
    }
}
