// The undeleter's records in a tree: binding, painter and the page's filter and counters.
#include "view_Undeleter.h"

#include "ProjectMessages.h"
#include "VTree_Kram.h"
#include "text_helpers.h"

#include <shellapi.h>

#include <cmath>
#include <cstdio>

using namespace zq::ui;

namespace {

// Text colour of unselected rows whose record reports Encrypted.
constexpr COLORREF kEncryptedColor = RGB(0, 128, 0);
// Indexed by 4 - Condition through marks_, red first and green last.
constexpr COLORREF kMarkColors[4] = {RGB(200, 40, 40), RGB(230, 120, 30), RGB(230, 190, 20), RGB(60, 170, 70)};

std::wstring LocaleText(LCTYPE type, const wchar_t* fallback) {
    wchar_t buffer[8] = {};
    // GetLocaleInfoEx counts the terminating null, so a result above 1 means at least one
    // character. A value longer than the 8-character buffer makes the call fail, and the fallback
    // is used.
    return ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 8) > 1 ? buffer : fallback;
}

// The number with `decimals` places, grouped by threes with the user's separators.
std::wstring LocaleNumber(double value, int decimals) {
    wchar_t digits[64];
    // The C library's default locale writes '.' as the decimal point, which the split below looks
    // for.
    std::swprintf(digits, 64, L"%.*f", decimals, value);
    std::wstring text = digits;
    const auto dot = text.find(L'.');
    std::wstring whole = text.substr(0, dot);
    const std::wstring fraction = dot == std::wstring::npos ? std::wstring{} : text.substr(dot + 1);
    const std::wstring thousands = LocaleText(LOCALE_STHOUSAND, L",");
    // Inserts from the right, so earlier positions stay valid. Example: "1234567" takes a
    // separator at 4 and then at 1, giving "1,234,567".
    for (int pos = static_cast<int>(whole.size()) - 3; pos > 0; pos -= 3) whole.insert(pos, thousands);
    // With no decimals (decimals 0), no decimal separator is added.
    return fraction.empty() ? whole : whole + LocaleText(LOCALE_SDECIMAL, L".") + fraction;
}

} // namespace

std::wstring Undelete_ConditionText(int condition) {
    switch (condition) {
    case ucGood: return MESSAGE_UNDELETER_CONDITION_GOOD;
    case ucFair: return MESSAGE_UNDELETER_CONDITION_FAIR;
    case ucPoor: return MESSAGE_UNDELETER_CONDITION_POOR;
    case ucLost: return MESSAGE_UNDELETER_CONDITION_LOST;
    // Any value not listed, ucUnknown included, gets the "unknown" text.
    default: return MESSAGE_UNDELETER_CONDITION_UNKNOWN;
    }
}

bool Undelete_FilterShows(const std::wstring& fullPath, const std::wstring& filter) {
    if (filter.empty()) return true;
    // A path shorter than the filter cannot hold it, so the size check skips the upper-casing. The
    // match ignores case.
    return fullPath.size() >= filter.size() && Text_Upper(fullPath).find(Text_Upper(filter)) != std::wstring::npos;
}

std::wstring Undelete_SelectedSizeText(uint64_t bytes) {
    const double b = static_cast<double>(bytes);
    // 1048576000 bytes is 1000 MiB, so GB starts there. Example: exactly 1048576000 gives
    // 0.9765625, shown as "0.98 GB". 1536 bytes falls to the last line as "1.5 KB", and 0 bytes as
    // "0.0 KB".
    if (bytes >= 1048576000ull) return LocaleNumber(b / 1073741824.0, 2) + L" GB";
    if (bytes >= 1048576ull) return LocaleNumber(b / 1048576.0, 2) + L" MB";
    return LocaleNumber(b / 1024.0, 1) + L" KB";
}

// ---------------------------------------------------------------- binding

TUndeleterView::~TUndeleterView() { Clear(); }

void TUndeleterView::Create(TVirtualDrawTree& Tree) {
    TreeBinding<UndeleteNode>::Handlers handlers;
    handlers.Compare = +[](const UndeleteNode& a, const UndeleteNode& b, int column) {
        return DefaultEvent_CompareNodes(a, b, column);
    };
    handlers.DrawCell = [this](const TVTPaintInfo& pi, const UndeleteNode& d) { DefaultEvent_DrawNode(pi, d); };
    handlers.HeaderClick = [this](TSortOrder current, int column) { return DefaultEvent_HeaderClick(current, column); };
    // UndeleteNode::Checked carries each row's check box. The header is set from the engine before
    // any Fill.
    binding_ = std::make_unique<TreeBinding<UndeleteNode>>(Tree, &UndeleteNode::Checked, std::move(handlers));
    Tree.Header.SortColumn = undeleter_.SortColumn;
    Tree.Header.SortDirection = undeleter_.SortDescending ? TSortDirection::sdDescending : TSortDirection::sdAscending;
    // One brush per mark colour, in the order of kMarkColors.
    for (int i = 0; i < 4; ++i) marks_[i].reset(::CreateSolidBrush(kMarkColors[i]));
}

void TUndeleterView::Fill() {
    if (!binding_) return;
    // The engine keeps its records in the list's order.
    binding_->Fill(undeleter_.Nodes, TSortOrder{-1, TSortDirection::sdAscending});
    TVirtualDrawTree& tree = binding_->Tree();
    // A file that cannot be restored here gets no check box: neither a click nor "mark
    // all" can choose it.
    tree.BeginUpdate();
    // Walks only top-level rows. The record is unchecked too, so its Checked field agrees with the
    // removed box.
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
        if (UndeleteNode* d = binding_->RecordOf(n); d && !d->Restorable()) {
            d->Checked = false;
            tree.SetCheckType(n, TCheckType::ctNone);
        }
    tree.EndUpdate();
    tree.Header.SortColumn = undeleter_.SortColumn;
    tree.Header.SortDirection = undeleter_.SortDescending ? TSortDirection::sdDescending : TSortDirection::sdAscending;
    // Fresh rows get the stored filter, so a refill keeps what the user typed.
    ApplyFilter(filter_);
}

void TUndeleterView::Clear() {
    if (binding_) binding_->Clear();
}

int TUndeleterView::ApplyFilter(const std::wstring& filter) {
    // Stored before the binding check, so a filter set before Create is applied by the first Fill.
    filter_ = filter;
    if (!binding_) return 0;
    TVirtualDrawTree& tree = binding_->Tree();
    tree.BeginUpdate();
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
        if (const UndeleteNode* d = binding_->RecordOf(n)) tree.SetVisible(n, Undelete_FilterShows(d->FullPath, filter_));
    tree.EndUpdate();
    tree.Invalidate();
    return VisibleRows();
}

// Counts top-level rows the tree reports as visible.
int TUndeleterView::VisibleRows() const {
    if (!binding_) return 0;
    int n = 0;
    const TVirtualDrawTree& tree = binding_->Tree();
    for (PVirtualNode p = tree.GetFirst(); p; p = tree.GetNextSibling(p)) n += tree.IsVisible(p) ? 1 : 0;
    return n;
}

std::vector<UndeleteNode*> TUndeleterView::SelectedRecords() const {
    return binding_ ? binding_->SelectedRecords() : std::vector<UndeleteNode*>{};
}

TSortOrder TUndeleterView::DefaultEvent_HeaderClick(TSortOrder current, int column) {
    const TSortOrder next = Header_NextSortOrder(current, column);
    // The engine restores in the list's order: it sorts its records the same way.
    undeleter_.SortColumn = next.Column;
    undeleter_.SortDescending = next.Direction == TSortDirection::sdDescending;
    // The engine's records are sorted the same way, and the returned order lets the tree reorder
    // its rows to match.
    undeleter_.Sort();
    return next;
}

// ---------------------------------------------------------------- painter

HICON TUndeleterView::IconOf(const std::wstring& extension) {
    // One shell lookup per extension. A failed lookup leaves an empty handle in the map, so it is
    // not retried and returns null, which draws no icon.
    auto [it, added] = icons_.try_emplace(extension);
    if (added) {
        SHFILEINFOW info{};
        const std::wstring pattern = L"*." + extension;
        if (::SHGetFileInfoW(pattern.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                             SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_SMALLICON))
            it->second.reset(info.hIcon);
    }
    return it->second.get();
}

void TUndeleterView::DefaultEvent_DrawNode(const TVTPaintInfo& pi, const UndeleteNode& d) {
    HDC dc = pi.Canvas;
    const RECT& cell = pi.ContentRect;
    ::SetBkMode(dc, TRANSPARENT);
    // Selected rows keep the tree's selection text colour.
    if (!pi.Selected) ::SetTextColor(dc, d.Encrypted() ? kEncryptedColor : RGB(0, 0, 0));
    const int middle = (cell.top + cell.bottom) / 2;
    switch (pi.Column) {
    case ucolPath:
        // Even when no icon is found, the path stays 20 pixels in, so the texts line up.
        if (DontShowIcon) {
            Tree_DrawCellText(dc, d.FullPath, cell, cell.left);
        } else {
            if (HICON icon = d.Extension.empty() ? nullptr : IconOf(d.Extension))
                ::DrawIconEx(dc, cell.left, middle - 8, icon, 16, 16, 0, nullptr, DI_NORMAL);
            Tree_DrawCellText(dc, d.FullPath, cell, cell.left + 20);
        }
        break;
    case ucolExtension: Tree_DrawCellText(dc, d.Extension, cell, cell.left); break;
    case ucolSize: Tree_DrawCellText(dc, Undelete_SizeText(d.Size), cell, cell.left); break;
    case ucolCondition: {
        // A record that cannot be restored shows its NotRestorable reason without a mark.
        if (!d.Restorable()) {
            Tree_DrawCellText(dc, d.NotRestorable, cell, cell.left + 20);
            break;
        }
        // Marks in the order of the status pictures: lost, poor, fair, good.
        const int mark = d.Condition == ucUnknown ? -1 : 4 - d.Condition;
        if (mark >= 0 && mark < 4) {
            const HGDIOBJ oldBrush = ::SelectObject(dc, marks_[mark].get());
            const HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
            ::Ellipse(dc, cell.left + 3, middle - 5, cell.left + 14, middle + 6);
            ::SelectObject(dc, oldPen);
            ::SelectObject(dc, oldBrush);
        }
        Tree_DrawCellText(dc, Undelete_ConditionText(d.Condition), cell, cell.left + 20);
        break;
    }
    default: break;
    }
}
