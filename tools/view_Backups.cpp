// The backup records in a tree: binding, painters and the texts the page shows of them.
#include "view_Backups.h"

#include "ProjectMessages.h"
#include "global_Module.h"
#include "stripeskins.h"
#include "text_helpers.h"

#include <algorithm>

using namespace zq::ui;

namespace {

// Stripe cell used for automatic backups, whose records name the module "AUTO".
// Backup_ModuleCaption pairs that case with the main menu's caption.
constexpr int kMainMenuCell = 0;

// One line of text, cut with an ellipsis at the cell's right edge.
void DrawTextLine(HDC dc, const std::wstring& text, int left, int top, int right, int height) {
    // Nothing is drawn for an empty text or when `right` leaves no room. DT_END_ELLIPSIS cuts a
    // text too long for the rectangle with an ellipsis instead of running past the edge.
    if (text.empty() || right <= left) return;
    RECT r{left, top, right, top + height};
    std::wstring copy = text;
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &r,
                DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// A text vertically centred in the cell.
void DrawCentredLine(HDC dc, const std::wstring& text, const RECT& cell, int left) {
    // Same early return as DrawTextLine. The rectangle spans the whole cell height so DT_VCENTER,
    // which works only together with DT_SINGLELINE, can centre the text. It stops 4 pixels short
    // of the cell's right edge.
    if (text.empty() || cell.right <= left) return;
    RECT r{left, cell.top, cell.right - 4, cell.bottom};
    std::wstring copy = text;
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &r,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// The first "%n" replaced, as every placeholder of the selection text.
void ReplaceFirst(std::wstring& text, const std::wstring& placeholder, const std::wstring& value) {
    // Only the first occurrence changes. A placeholder missing from the text leaves the text as it
    // is, so a message may leave out any of %1 to %7.
    const auto pos = text.find(placeholder);
    if (pos != std::wstring::npos) text.replace(pos, placeholder.size(), value);
}

} // namespace

// The module name is compared against "AUTO" after Text_Upper. That case gets the main menu's
// caption, and every other name gets the module catalogue's display name.
std::wstring Backup_ModuleCaption(const std::wstring& modul) {
    return Text_Upper(modul) == L"AUTO" ? MESSAGE_MODULENAME_MAINMENU : Module_DisplayName(modul);
}

// Same AUTO test as Backup_ModuleCaption, giving cell 0. Every other module's cell is checked
// against the strip's image count, so callers get either a cell the strip holds or -1.
int Backup_ModuleStripeIndex(const std::wstring& modul) {
    if (Text_Upper(modul) == L"AUTO") return kMainMenuCell;
    const int cell = Module_StripeIndex(modul);
    // The catalogue names modules without an icon by a cell the strip does not have.
    return cell >= 0 && cell < Stripe().ImageCount() ? cell : -1;
}

// There are three outcomes: no selected record, several selected records, or exactly one. Only the
// last one reads details, days and texts from the store.
std::wstring Backups_SelectionHtml(const TBackups& backups, bool treeEmpty) {
    const auto selected = backups.Selected();
    // With nothing selected, the empty-store HTML text is used as it is when treeEmpty. Otherwise
    // the plain hint is escaped for the HTML label.
    if (selected.empty()) return treeEmpty ? MESSAGEHTML_BACKUP_NOBACKUPS : Text_HtmlEscape(MESSAGE_MAIN_BACKUPS_NONESELECTED_BM15);
    // With two or more selected, only their count fills the message. For example, three records
    // give "3".
    if (selected.size() > 1)
        return Msg_Format(MESSAGEHTML_BACKUP_SELECTED_MULTIPLE, {std::to_wstring(selected.size())});
    const TTreeData_Backup& d = *selected.front();
    int keys = 0, values = 0, files = 0;
    // Keys, values and files start at 0 and are filled by the store for this record. They end up
    // as %5 to %7.
    backups.Get_Details(d, keys, values, files);
    // The day count serves twice: Msg_ForCount picks between the two selected-texts by it, and it
    // fills %3.
    const int days = backups.Get_Days_since_Backup(d);
    // Module caption and action text are escaped. The bold tags, the line breaks and the
    // count-chosen text are markup already and go in unescaped.
    std::wstring html = L"<b>" + Text_HtmlEscape(Backup_ModuleCaption(d.Modul)) + L"</b><br>" +
                        Text_HtmlEscape(Backup_ActionText(d, false)) + L"<br><br>" +
                        Msg_ForCount(static_cast<uint64_t>(days), MESSAGEHTML_MAIN_BACKUPS_SELECTED,
                                     MESSAGEHTML_MAIN_BACKUPS_SELECTED_ONE);
    // In order from %1 to %7, each the first of its number in the whole text; the user's
    // own texts come escaped for the HTML label.
    const std::wstring fills[] = {Text_HtmlEscape(d.User),
                                    Text_HtmlEscape(Backup_DateText(d.DateTime)),
                                    std::to_wstring(days),
                                    Backup_SizeText(d.size),
                                    std::to_wstring(keys),
                                    std::to_wstring(values),
                                    std::to_wstring(files)};
    // i runs from 0 to 6, so fills[0] goes to %1 and fills[6] to %7. Each ReplaceFirst searches
    // the whole text built so far.
    for (int i = 0; i < 7; ++i) ReplaceFirst(html, L"%" + std::to_wstring(i + 1), fills[i]);
    return html;
}

std::wstring Backups_RestoreGapsHtml(const std::vector<TBackupRestoreGap>& gaps) {
    using TPart = TBackupRestoreGap::TPart;
    using TReason = TBackupRestoreGap::TReason;
    // Maps each reason to its text. NotImported, None and any value outside the listed cases all
    // end in the not-imported text after the switch.
    const auto why = [](TReason reason) -> const std::wstring& {
        switch (reason) {
        case TReason::Missing: return MESSAGE_BACKUPS_RESTORE_WHY_MISSING;
        case TReason::Damaged: return MESSAGE_BACKUPS_RESTORE_WHY_DAMAGED;
        case TReason::Cut: return MESSAGE_BACKUPS_RESTORE_WHY_CUT;
        case TReason::StillWritten: return MESSAGE_BACKUPS_RESTORE_WHY_STILLWRITTEN;
        case TReason::TargetRefused: return MESSAGE_BACKUPS_RESTORE_WHY_TARGETREFUSED;
        case TReason::NotCopied: return MESSAGE_BACKUPS_RESTORE_WHY_NOTCOPIED;
        case TReason::NotImported:
        case TReason::None: break;
        }
        return MESSAGE_BACKUPS_RESTORE_WHY_NOTIMPORTED;
    };
    std::wstring parts;
    // Each gap becomes one line. A registry gap gives the saved key and value counts plus the
    // reason, and a saved file gives its target and reason. Unnamed files give only their count,
    // while services and nothing give fixed escaped texts.
    for (const TBackupRestoreGap& gap : gaps) {
        std::wstring part;
        switch (gap.Part) {
        case TPart::Registry:
            part = MsgHtml_Format(MESSAGEHTML_BACKUPS_RESTORE_MISSING_REGISTRY,
                                  {std::to_wstring(gap.SavedKeys), std::to_wstring(gap.SavedValues), why(gap.Reason)});
            break;
        case TPart::SavedFile:
            part = MsgHtml_Format(MESSAGEHTML_BACKUPS_RESTORE_MISSING_FILE, {gap.Target, why(gap.Reason)});
            break;
        case TPart::UnnamedFiles:
            part = MsgHtml_Format(MESSAGEHTML_BACKUPS_RESTORE_MISSING_UNNAMEDFILES, {std::to_wstring(gap.Count)});
            break;
        case TPart::ServiceStartTypes: part = Text_HtmlEscape(MESSAGE_BACKUPS_RESTORE_MISSING_SERVICES); break;
        case TPart::Nothing: part = Text_HtmlEscape(MESSAGE_BACKUPS_RESTORE_MISSING_NOTHING); break;
        }
        // A bullet a part: a part's text may wrap.
        parts += (parts.empty() ? L"" : L"<br>") + std::wstring(L"\u2022 ") + part;
    }
    // The joined lines fill the incomplete-restore text's single value. For example, two gaps give
    // "• A<br>• B", and an empty list fills it with an empty string.
    return Msg_Format(MESSAGEHTML_BACKUPS_RESTORE_INCOMPLETE, {parts});
}

// ---------------------------------------------------------------- binding

void TBackupsView::Create(TVirtualDrawTree& Tree, TDrawCell painter) {
    // Comparison goes through the static DefaultEvent_CompareNodes, so its lambda captures nothing
    // and the unary plus turns it into a plain function pointer. Drawing and header clicks capture
    // this, which holds because the view owns binding_.
    TreeBinding<TTreeData_Backup>::Handlers handlers;
    handlers.Compare = +[](const TTreeData_Backup& a, const TTreeData_Backup& b, int column) {
        return DefaultEvent_CompareNodes(a, b, column);
    };
    // A given painter is moved in. An empty one falls back to DefaultEvent_DrawNode.
    handlers.DrawCell = painter ? std::move(painter)
                                : TDrawCell([this](const TVTPaintInfo& pi, const TTreeData_Backup& d) {
                                      DefaultEvent_DrawNode(pi, d);
                                  });
    handlers.HeaderClick = [this](TSortOrder current, int column) { return DefaultEvent_HeaderClick(current, column); };
    binding_ = std::make_unique<TreeBinding<TTreeData_Backup>>(Tree, nullptr, std::move(handlers));
    // The header starts out showing the store's saved sort column and direction.
    Tree.Header.SortColumn = backups_.SortColumn;
    Tree.Header.SortDirection = backups_.SortDescending ? TSortDirection::sdDescending : TSortDirection::sdAscending;
}

void TBackupsView::Fill(int visibleRows) {
    if (!binding_) return;
    // Resolving every record's module icon before any row exists fills both image lists, so the
    // indexes are settled before the first paint.
    for (const auto& d : backups_.Items) IconIndex(d.Modul);
    // The store has sorted them already; the rows keep its order.
    binding_->Fill(backups_.Items, TSortOrder{-1, TSortDirection::sdAscending});
    // The header is set again after filling, so it shows the store's order rather than the -1
    // column given to the binding.
    TVirtualDrawTree& tree = binding_->Tree();
    tree.Header.SortColumn = backups_.SortColumn;
    tree.Header.SortDirection = backups_.SortDescending ? TSortDirection::sdDescending : TSortDirection::sdAscending;
    // The records' Selected flags are copied back into the fresh rows.
    ShowSelection();
    // Only top-level rows are counted. For example, visibleRows 3 keeps rows 0 to 2 and hides the
    // rest, 0 hides every row, and a negative value leaves visibility as the fill made it.
    if (visibleRows >= 0) {
        int row = 0;
        for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) tree.SetVisible(n, row++ < visibleRows);
    }
    tree.Invalidate();
}

void TBackupsView::Clear() {
    if (binding_) binding_->Clear();
}

// Every record's flag is cleared first, so a record the user deselected does not stay marked; then
// each selected row's record is set. Call this before the store acts on Selected.
void TBackupsView::TakeSelection() {
    if (!binding_) return;
    for (auto& d : backups_.Items) d.Selected = false;
    for (TTreeData_Backup* d : binding_->SelectedRecords())
        if (d) d->Selected = true;
}

// Walks the top-level rows and copies each record's flag into the tree. Rows without a record are
// left as they are.
void TBackupsView::ShowSelection() {
    if (!binding_) return;
    TVirtualDrawTree& tree = binding_->Tree();
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
        if (const TTreeData_Backup* d = binding_->RecordOf(n)) tree.SetSelected(n, d->Selected);
}

// Computes the next order from the current one, saves it in the store and re-sorts the store's
// records. The returned order is what the binding puts in the header.
TSortOrder TBackupsView::DefaultEvent_HeaderClick(TSortOrder current, int column) {
    const TSortOrder next = Header_NextSortOrder(current, column);
    backups_.SortColumn = next.Column;
    backups_.SortDescending = next.Direction == TSortDirection::sdDescending;
    backups_.Sort();
    return next;
}

// ---------------------------------------------------------------- painters

int TBackupsView::IconIndex(const std::wstring& modul) {
    // A module with no strip cell gets -1 and nothing is cached. A new cell is added once to both
    // the 16- and 32-pixel lists, and the index is kept only when both lists gave the same one. A
    // mismatch caches -1, so that cell never gets an icon later.
    const int cell = Backup_ModuleStripeIndex(modul);
    if (cell < 0) return -1;
    auto [it, added] = iconOfCell_.try_emplace(cell, -1);
    if (added) {
        const int small = Stripe().AddOneToImageList(ImageList_Module, cell, false, 1.0f);
        const int large = Stripe().AddOneToImageList(icons32_, cell, false, 1.0f);
        it->second = small == large ? small : -1;
    }
    return it->second;
}

// Uses IconIndex's index directly in the 32-pixel list, which is why IconIndex requires the same
// index in both lists.
const Bitmap32* TBackupsView::ModuleIcon32(const std::wstring& modul) { return icons32_.Item(IconIndex(modul)); }

HFONT TBackupsView::CaptionFont(HDC dc) {
    // Built once, from the current font of the first DC passed in, with only the weight raised to
    // bold. Later calls return that same font whatever DC they pass.
    if (!captionFont_) {
        LOGFONTW lf{};
        if (HGDIOBJ current = ::GetCurrentObject(dc, OBJ_FONT)) ::GetObjectW(current, sizeof(lf), &lf);
        lf.lfWeight = FW_BOLD;
        captionFont_.reset(::CreateFontIndirectW(&lf));
    }
    return static_cast<HFONT>(captionFont_.get());
}

void TBackupsView::DefaultEvent_DrawNode(const TVTPaintInfo& pi, const TTreeData_Backup& d) {
    HDC dc = pi.Canvas;
    const RECT& cell = pi.ContentRect;
    ::SetBkMode(dc, TRANSPARENT);
    // Selected rows keep the colour the tree set for selection; other rows use Color_Font_on_Tree.
    if (!pi.Selected) ::SetTextColor(dc, Color_Font_on_Tree);
    // Leaves 20 pixels for the 16-pixel icon plus a 4-pixel gap. Only the module column uses it;
    // the others start 4 pixels in.
    int textLeft = cell.left + 20;
    switch (pi.Column) {
    case colModul: {
        const int icon = IconIndex(d.Modul);
        // Centres the 16-pixel icon vertically; for example, a cell from 100 to 124 draws it at
        // 104. The caption is drawn whether or not an icon exists.
        if (icon >= 0) ImageList_Module.Draw(dc, cell.left, cell.top + (cell.bottom - cell.top - 16) / 2, icon);
        DrawCentredLine(dc, Backup_ModuleCaption(d.Modul), cell, textLeft);
        break;
    }
    // The action text is asked for with true here, where the selection text passes false.
    case colDisplay: DrawCentredLine(dc, Backup_ActionText(d, true), cell, cell.left + 4); break;
    case colSize: DrawCentredLine(dc, Backup_SizeText(d.size), cell, cell.left + 4); break;
    case colUser: DrawCentredLine(dc, d.User, cell, cell.left + 4); break;
    case colDateTime: DrawCentredLine(dc, Backup_DateText(d.DateTime), cell, cell.left + 4); break;
    default: break;
    }
}

// detailed decides whether size, user and date are drawn. With it false those cells stay empty,
// while module and action always show.
void TBackupsView::DrawPageCell(const TVTPaintInfo& pi, const TTreeData_Backup& d, bool detailed) {
    HDC dc = pi.Canvas;
    const RECT& cell = pi.ContentRect;
    ::SetBkMode(dc, TRANSPARENT);
    switch (pi.Column) {
    case colModul: {
        // The 32-pixel icon sits 2 pixels below the cell top, and the caption starts at left+36,
        // past it.
        if (const Bitmap32* icon = ModuleIcon32(d.Modul)) icon->Draw(dc, cell.left, cell.top + 2);
        // The bold caption font is selected only around the caption and the previous font is
        // restored right after, so other columns draw in the tree's font.
        const HGDIOBJ old = ::SelectObject(dc, CaptionFont(dc));
        // The caption's box starts 11 pixels down and runs to the cell bottom, with the text
        // top-aligned.
        DrawTextLine(dc, Backup_ModuleCaption(d.Modul), cell.left + 36, cell.top + 11, cell.right - 2,
                     cell.bottom - cell.top - 11);
        ::SelectObject(dc, old);
        break;
    }
    case colDisplay: DrawCentredLine(dc, Backup_ActionText(d, true), cell, cell.left + 4); break;
    case colSize:
        if (detailed) DrawCentredLine(dc, Backup_SizeText(d.size), cell, cell.left + 4);
        break;
    case colUser:
        if (detailed) DrawCentredLine(dc, d.User, cell, cell.left + 4);
        break;
    case colDateTime:
        if (detailed) DrawCentredLine(dc, Backup_DateText(d.DateTime), cell, cell.left + 4);
        break;
    default: break;
    }
}
