// The service records in a tree: binding, painter and the texts the page shows of them.
#include "view_Services.h"

#include "ProjectMessages.h"
#include "SkinAll.h"
#include "stripeskins.h"
#include "VTree_Kram.h"
#include "text_helpers.h"

#include <cstdio>

using namespace zq::ui;

namespace {

// Pixel size of one star: stars are drawn this far apart and centred as this high. Create also
// passes it to CopyToPicture.
constexpr int kStarCell = 16;
constexpr int kFlagCell = 72;
// Image indexes in ImageList_Sterne, chosen per star by the painter.
enum { kStarEmpty = 0, kStarHalf = 1, kStarFull = 2 };

// The user's decimal separator, or "." when the locale call fails or returns an empty string.
std::wstring DecimalSeparator() {
    wchar_t buf[8] = {};
    if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) > 0 && buf[0]) return buf;
    return L".";
}

} // namespace

// Start values 2, 3, 4 and 99 have their own texts. Every other value, 0 included, shows the
// AUTOSTART_0 text.
std::wstring Dienst_StartTypeText(int32_t autostart) {
    switch (autostart) {
    case 2: return MESSAGE_SM_AUTOSTART_2;
    case 3: return MESSAGE_SM_AUTOSTART_3;
    case 4: return MESSAGE_SM_AUTOSTART_4;
    case 99: return MESSAGE_SM_AUTOSTART_99;
    default: return MESSAGE_SM_AUTOSTART_0;
    }
}

// Same cases as Dienst_StartTypeText, each mapped to a cell number; other values give 2.
int Dienst_StartTypeCell(int32_t autostart) {
    switch (autostart) {
    case 2: return 6;
    case 3: return 8;
    case 4: return 7;
    case 99: return 9;
    default: return 2;
    }
}

// Formats with two decimals, then replaces the first '.' with the locale separator. For example,
// 3.456 gives "3.46", or "3,46" where the separator is a comma.
std::wstring Dienst_AverageText(float average) {
    char buf[32] = {};
    std::snprintf(buf, sizeof(buf), "%.2f", static_cast<double>(average));
    std::wstring text(buf, buf + std::char_traits<char>::length(buf));
    const size_t dot = text.find(L'.');
    if (dot != std::wstring::npos) text.replace(dot, 1, DecimalSeparator());
    return text;
}

// Checked in order: untouchable, fewer than 3 votes (no verdict), an average of at most 1.5 (bad),
// at least 4 (good), and anything between (no verdict). Automatic means start type 2 or 99. For
// example, 5 votes averaging 1.2 on start type 2 give the bad verdict with the deactivate advice.
std::wstring Dienst_AdviceHtml(const TTreeData_Dienst& d) {
    const bool automatic = d.Autostart == 2 || d.Autostart == 99;
    std::wstring html;
    if (d.Untouchable) html = Text_HtmlEscape(MESSAGE_SM_BEWERTUNG_NEEDED);
    else if (d.Community_count < 3) html = Text_HtmlEscape(MESSAGE_SM_BEWERTUNG_NONE_BM15);
    else if (d.Community_average <= 1.5f)
        // The verdict texts carry their own markup.
        html = MESSAGE_SM_BEWERTUNG_BAD + L" " +
               Text_HtmlEscape(automatic ? MESSAGE_SM_ADVISE_DEACTIVATE : MESSAGE_SM_ADVISE_DONT_CHANGE);
    else if (d.Community_average >= 4.0f)
        html = Text_HtmlEscape(MESSAGE_SM_BEWERTUNG_GOOD) + L" " +
               Text_HtmlEscape(automatic || d.Autostart == 3 ? MESSAGE_SM_ADVISE_DONT_CHANGE : MESSAGE_SM_ADVISE_ACTIVATE);
    else html = Text_HtmlEscape(MESSAGE_SM_BEWERTUNG_NONE_BM15);
    // The vote count and average are appended for any record that is not untouchable and has at
    // least one vote, so 1 or 2 votes still show under the no-verdict text.
    if (!d.Untouchable && d.Community_count > 0)
        html += L"<br><br>" + std::to_wstring(d.Community_count) + L" " + Text_HtmlEscape(MESSAGE_SM_TREE_VOTES) +
                L"<br>" + Text_HtmlEscape(MESSAGE_SM_AVERAGE_VOTE) + L" " + Dienst_AverageText(d.Community_average);
    return html;
}

// ---------------------------------------------------------------- binding

void TServicesView::Create(TVirtualDrawTree& Tree) {
    // The images are filled only while empty, so a second Create adds no duplicates.
    if (ImageList_Sterne.Count() == 0) Skin_AddRatingStars(ImageList_Sterne);
    if (Image_WindowsFahne.Empty()) Stripe().CopyToPicture(kStarCell, Image_WindowsFahne, kFlagCell, false, 1.0f);
    TreeBinding<TTreeData_Dienst>::Handlers handlers;
    handlers.Compare = +[](const TTreeData_Dienst& a, const TTreeData_Dienst& b, int column) {
        return DefaultEvent_CompareNodes(a, b, column);
    };
    handlers.DrawCell = [this](const TVTPaintInfo& pi, const TTreeData_Dienst& d) { DefaultEvent_DrawNode(pi, d); };
    handlers.HeaderClick = [this](TSortOrder current, int column) { return DefaultEvent_HeaderClick(current, column); };
    binding_ = std::make_unique<TreeBinding<TTreeData_Dienst>>(Tree, nullptr, std::move(handlers));
    // Starts ascending on the service column; there is no saved order to restore here.
    Tree.Header.SortColumn = colService;
    Tree.Header.SortDirection = TSortDirection::sdAscending;
}

void TServicesView::Fill() {
    if (binding_) binding_->Fill(engine_.Services);
}

void TServicesView::Clear() {
    if (binding_) binding_->Clear();
}

void TServicesView::ApplyFilter(int filter, const std::wstring& search) {
    if (!binding_) return;
    TVirtualDrawTree& tree = binding_->Tree();
    tree.BeginUpdate();
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) {
        const TTreeData_Dienst* d = binding_->RecordOf(n);
        // A row shows only when it has a record that passes both the filter and the search.
        const bool shown = d && Dienst_PassesFilter(*d, filter) && Dienst_MatchesSearch(*d, search);
        tree.SetVisible(n, shown);
        // A hidden row must not stay the one the buttons act on.
        if (!shown && tree.Selected(n)) tree.SetSelected(n, false);
    }
    tree.EndUpdate();
    tree.Invalidate();
}

TTreeData_Dienst* TServicesView::Selected() const {
    if (!binding_) return nullptr;
    const TVirtualDrawTree& tree = binding_->Tree();
    // Returns the record of the first selected row that is also visible, skipping hidden ones;
    // null when there is none.
    for (PVirtualNode n = tree.GetFirstSelected(); n; n = tree.GetNextSelected(n))
        if (tree.IsVisible(n)) return binding_->RecordOf(n);
    return nullptr;
}

// Walks the top-level rows comparing record addresses. Returns null for a null record or one not
// in the tree.
PVirtualNode TServicesView::NodeOf(const TTreeData_Dienst* d) const {
    if (!binding_ || !d) return nullptr;
    const TVirtualDrawTree& tree = binding_->Tree();
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
        if (binding_->RecordOf(n) == d) return n;
    return nullptr;
}

void TServicesView::Select(const TTreeData_Dienst* d) {
    if (!binding_) return;
    TVirtualDrawTree& tree = binding_->Tree();
    // The selection is cleared before the lookup, so an unknown or null record leaves nothing
    // selected.
    tree.ClearSelection();
    if (PVirtualNode n = NodeOf(d)) {
        tree.SetSelected(n, true);
        tree.SetFocusedNode(n);
        tree.ScrollIntoView(n);
    }
}

int TServicesView::VisibleCount() const {
    if (!binding_) return 0;
    int count = 0;
    const TVirtualDrawTree& tree = binding_->Tree();
    // Counts only top-level rows, one by one.
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) count += tree.IsVisible(n) ? 1 : 0;
    return count;
}

TSortOrder TServicesView::DefaultEvent_HeaderClick(TSortOrder current, int column) {
    // Only the next order is computed; nothing is stored or re-sorted here.
    return Header_NextSortOrder(current, column);
}

// ---------------------------------------------------------------- painter

HFONT TServicesView::BoldFont(HDC dc) {
    if (!boldFont_) {
        LOGFONTW lf{};
        if (HGDIOBJ current = ::GetCurrentObject(dc, OBJ_FONT)) ::GetObjectW(current, sizeof(lf), &lf);
        lf.lfWeight = FW_BOLD;
        boldFont_.reset(::CreateFontIndirectW(&lf));
    }
    return static_cast<HFONT>(boldFont_.get());
}

void TServicesView::DefaultEvent_DrawNode(const TVTPaintInfo& pi, const TTreeData_Dienst& d) {
    HDC dc = pi.Canvas;
    const RECT& cell = pi.ContentRect;
    ::SetBkMode(dc, TRANSPARENT);
    // Bold for records is_Unneeded accepts; the previous font is restored at the end only when one
    // was selected.
    const HGDIOBJ oldFont = is_Unneeded(d) ? ::SelectObject(dc, BoldFont(dc)) : nullptr;
    // Top that centres a star-high image in the row.
    const int iconTop = cell.top + (cell.bottom - cell.top - kStarCell) / 2;
    switch (pi.Column) {
    case colService: Tree_DrawCellText(dc, d.Name, cell, cell.left); break;
    case colStartType: Tree_DrawCellText(dc, Dienst_StartTypeText(d.Autostart), cell, cell.left); break;
    case colRunning:
        // Only a Status of 4 writes the yes text; any other status leaves the cell empty.
        if (d.Status == 4) Tree_DrawCellText(dc, MESSAGE_YES, cell, cell.left);
        break;
    case colRating:
        // Untouchable services show the flag and the needed text 20 pixels in. Others with votes
        // show five stars, and without votes the cell stays empty.
        if (d.Untouchable) {
            Image_WindowsFahne.Draw(dc, cell.left, iconTop);
            Tree_DrawCellText(dc, MESSAGE_SM_TREE_NEEDED, cell, cell.left + 20);
        } else if (d.Community_count > 0) {
            for (int k = 1; k <= 5; ++k) {
                const float star = static_cast<float>(k);
                // Star k is full when the average reaches k and half when it reaches k-0.5. For
                // example, 3.6 gives three full stars, a half star for star 4 (3.6 is at least
                // 3.5) and an empty fifth.
                const int index = d.Community_average >= star          ? kStarFull
                                  : d.Community_average >= star - 0.5f ? kStarHalf
                                                                       : kStarEmpty;
                // Each star sits one star width right of the one before.
                ImageList_Sterne.Draw(dc, cell.left + (k - 1) * kStarCell, iconTop, index);
            }
        }
        break;
    default: break;
    }
    if (oldFont) ::SelectObject(dc, oldFont);
}
