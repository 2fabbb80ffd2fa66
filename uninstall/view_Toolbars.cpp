// The add-on records in the page's tree: binding, painter, title and filters.
#include "view_Toolbars.h"

#include "ProjectMessages.h"
#include "nogui_Rating.h"
#include "text_helpers.h"

using namespace zq::ui;

namespace {

// The colour of the description line under a row's title.
constexpr COLORREF kDescriptionColor = RGB(64, 64, 64);

// The length test costs nothing and skips the upper-casing. Example: field "ab" against "ABC" is
// false at once, while "abc tool" upper-cases to "ABC TOOL" and matches.
bool Contains(const std::wstring& field, const std::wstring& upperPart) {
    // Fields shorter than the text cannot hold it.
    return field.size() >= upperPart.size() && Text_Upper(field).find(upperPart) != std::wstring::npos;
}

void DrawLine(HDC dc, const std::wstring& text, int left, int top, int right) {
    if (text.empty() || right <= left) return;
    // One line at most 18 pixels high, cut with an ellipsis at `right`; nothing is drawn for empty
    // text or a zero width.
    RECT r{left, top, right, top + 18};
    // DrawTextW takes a writable buffer, so the const text is copied.
    std::wstring copy = text;
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &r,
                DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

} // namespace

bool ToolBars_PassesSubFilter(const TTreeData_ToolBar& d, int subFilter) {
    switch (subFilter) {
    case tbInternetExplorer: return d.Browser == TBrowser::browser_ie;
    case tbChrome: return d.Browser == TBrowser::browser_Chrome;
    case tbFireFox: return d.Browser == TBrowser::browser_FireFox;
    case tbEdge: return d.Browser == TBrowser::browser_Edge;
    case tbBadRating: return ToolBars_IsBadlyRated(d);
    // tbAll and any unknown value let every record through.
    default: return true;
    }
}

bool ToolBars_MatchesSearch(const TTreeData_ToolBar& d, const std::wstring& upperSearch) {
    // An empty search matches every record.
    if (upperSearch.empty()) return true;
    return Contains(d.DisplayName, upperSearch) || Contains(d.FileDesc, upperSearch) ||
           Contains(d.FileCompany, upperSearch);
}

std::wstring ToolBars_Title(const TTreeData_ToolBar& d) {
    std::wstring title = d.DisplayName;
    if (!d.FileVersion.empty()) title += L" (" + d.FileVersion + L")";
    // Registry items name their view: the same id may be registered in both.
    if (d.Browser == TBrowser::browser_ie || d.MachineWide) title += d.is_32Bit ? L" (32 Bit)" : L" (64 Bit)";
    if (d.MachineWide) title += L" (" + MESSAGE_TOOLBARS_MACHINEWIDE + L")";
    if (d.Deactivated) title += L" (" + MESSAGE_DEACTIVE + L")";
    return title;
}

int ToolBars_BrowserIcon(const TTreeData_ToolBar& d) {
    switch (d.Browser) {
    case TBrowser::browser_Edge: return 3;
    case TBrowser::browser_FireFox: return 1;
    case TBrowser::browser_Chrome: return 2;
    // Internet Explorer and any other browser value use icon 0.
    default: return 0;
    }
}

void TToolBarsView::Create(TVirtualDrawTree& Tree) {
    TreeBinding<TTreeData_ToolBar>::Handlers handlers;
    // The unary plus makes the capture-less lambda a plain function pointer.
    handlers.Compare = +[](const TTreeData_ToolBar& a, const TTreeData_ToolBar& b, int column) {
        return DefaultEvent_CompareNodes(a, b, column);
    };
    handlers.DrawCell = [this](const TVTPaintInfo& pi, const TTreeData_ToolBar& d) { DefaultEvent_DrawNode(pi, d); };
    handlers.HeaderClick = [this](TSortOrder current, int column) { return DefaultEvent_HeaderClick(current, column); };
    // The binding keeps each record's Checked field as the node's check box state.
    binding_ = std::make_unique<TreeBinding<TTreeData_ToolBar>>(Tree, &TTreeData_ToolBar::Checked, std::move(handlers));
    // A new tree starts sorted by name, ascending.
    Tree.Header.SortColumn = colToolBarName;
    Tree.Header.SortDirection = TSortDirection::sdAscending;
}

void TToolBarsView::Fill() {
    // Before Create there is no binding, and Fill and Clear do nothing.
    if (binding_) binding_->Fill(engine_.Items);
}

void TToolBarsView::Clear() {
    if (binding_) binding_->Clear();
}

TSortOrder TToolBarsView::DefaultEvent_HeaderClick(TSortOrder current, int column) {
    return Header_NextSortOrder(current, column);
}

void TToolBarsView::TakeSelection() {
    if (!binding_) return;
    // Every record is cleared first, so records no longer selected in the tree lose the flag.
    for (auto& d : engine_.Items) d->Selected = false;
    for (TTreeData_ToolBar* d : binding_->SelectedRecords())
        if (d) d->Selected = true;
}

std::vector<TTreeData_ToolBar*> TToolBarsView::SelectedRecords() const {
    return binding_ ? binding_->SelectedRecords() : std::vector<TTreeData_ToolBar*>{};
}

int TToolBarsView::CheckedCount() const {
    int n = 0;
    // Counts the inventory's records, not the tree's nodes.
    for (const auto& d : engine_.Items) n += d->Checked ? 1 : 0;
    return n;
}

HFONT TToolBarsView::RowFont(HDC dc) {
    // The font is made on the first draw and kept for the view's life.
    if (!font_) {
        LOGFONTW lf{};
        // If no font can be read, lf stays zeroed apart from the height, and the system picks the
        // face.
        if (HGDIOBJ current = ::GetCurrentObject(dc, OBJ_FONT)) ::GetObjectW(current, sizeof(lf), &lf);
        // 9 points at the DC's vertical DPI: at 96 dpi MulDiv(9, 96, 72) = 12, so lfHeight is -12
        // (character height); at 144 dpi it is -18.
        lf.lfHeight = -::MulDiv(9, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
        font_.reset(::CreateFontIndirectW(&lf));
    }
    return static_cast<HFONT>(font_.get());
}

void TToolBarsView::DefaultEvent_DrawNode(const TVTPaintInfo& pi, const TTreeData_ToolBar& d) {
    HDC dc = pi.Canvas;
    const RECT& r = pi.ContentRect;
    ::SetBkMode(dc, TRANSPARENT);
    ::SelectObject(dc, RowFont(dc));
    switch (pi.Column) {
    case colToolBarName: {
        // The browser icon sits 2 pixels in and 6 down; the text starts 40 pixels in, to the right
        // of it.
        if (ImageList_Browsers) ImageList_Browsers->Draw(dc, r.left + 2, r.top + 6, ToolBars_BrowserIcon(d));
        const int right = r.left + 40 + (r.right - r.left - 40);
        ::SetTextColor(dc, pi.TextColor(RGB(0, 0, 0)));
        // A title alone is centred at 15; with a description, the title moves up to 7 and the
        // description goes at 24.
        DrawLine(dc, ToolBars_Title(d), r.left + 40, r.top + (d.FileDesc.empty() ? 15 : 7), right);
        ::SetTextColor(dc, pi.TextColor(kDescriptionColor));
        DrawLine(dc, d.FileDesc, r.left + 40, r.top + 24, right);
        break;
    }
    case colToolBarCompany:
        ::SetTextColor(dc, pi.TextColor(RGB(0, 0, 0)));
        DrawLine(dc, d.FileCompany, r.left, r.top + 15, r.right);
        break;
    case colToolBarRating: {
        if (!ImageList_Sterne) break;
        const auto states = Rating_StarStates(d.Community_Rating, d.Community_Votes);
        for (int i = 0; i < 5; ++i)
            ImageList_Sterne->Draw(dc, r.left + 16 * i, r.top + 15, static_cast<int>(states[static_cast<size_t>(i)]));
        break;
    }
    default: break;
    }
}
