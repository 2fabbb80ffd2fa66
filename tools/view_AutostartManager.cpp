// The autostart entries in a tree: binding, painter, icons and the texts of one entry.
#include "view_AutostartManager.h"

#include "ProjectMessages.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>

using namespace zq::ui;

namespace {

// Width of one rating star; each star is drawn this far right of the one before.
constexpr int kStarSize = 16;
constexpr int kIconSize = 16;

// Draws one line, cut with an ellipsis at the right edge; "&" is shown as itself. Empty text and
// cells with no width draw nothing.
void DrawLine(HDC dc, const std::wstring& text, int left, int top, int right, int bottom) {
    if (text.empty() || right <= left) return;
    RECT r{left, top, right, bottom};
    std::wstring copy = text;
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &r,
                DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// A rating as text with two decimals: 3.456 gives "3.46".
std::wstring TwoDecimals(float value) {
    wchar_t text[32] = {};
    std::swprintf(text, 32, L"%.2f", static_cast<double>(value));
    return text;
}

} // namespace

// ---------------------------------------------------------------- texts

std::wstring AutoStart_DisplayText(const TTreeData_AutoStart& data) {
    // Marks 32-bit entries by their flag or by a key that contains Wow6432Node in any case, so
    // "Software\Wow6432Node\..." gives "Name (32Bit)".
    const bool is32 = data.Is32Bit || Text_Upper(data.Key).find(L"WOW6432NODE") != std::wstring::npos;
    return is32 ? data.DisplayName + L" (32Bit)" : data.DisplayName;
}

std::wstring AutoStart_LocationText(const TTreeData_AutoStart& data) {
    // A shortcut entry shows the folder of its link file ("C:\X\Startup\a.lnk" gives
    // "C:\X\Startup"); a link path without a backslash gives an empty text.
    if (!data.LinkFile.empty()) {
        const size_t slash = data.LinkFile.find_last_of(L'\\');
        return slash == std::wstring::npos ? std::wstring() : data.LinkFile.substr(0, slash);
    }
    // A registry entry shows the root's name and the key.
    return Reg_RootKeyName(data.RootKey) + L"\\" + data.Key;
}

std::wstring AutoStart_DescriptionHtml(const AutoStartNode& node) {
    const TTreeData_AutoStart& d = node.Data;
    std::wstring text = MESSAGEHTML_ST_STATUS_DESCRIPTION_BM15;
    // The company's part of the template is added only when a company is known.
    if (!d.FileCompany.empty()) text += MESSAGEHTML_ST_STATUS_DESCRIPTION_ADDER_COMPANY_BM15;
    // The state is a text of ours (HTML); command, place and company come from the system.
    const std::wstring state =
        node.Checked ? MESSAGEHTML_ST_STATUS_DESCRIPTION_ACTIVE : MESSAGEHTML_ST_STATUS_DESCRIPTION_DEACTIVE;
    return Msg_Format(text, {state, Text_HtmlEscape(d.CommandLine), Text_HtmlEscape(AutoStart_LocationText(d)),
                             Text_HtmlEscape(d.FileCompany)});
}

// Own entries are always needed. Below 3 votes there is no verdict. A rating of 1.6 or less is
// bad, 4.0 or more is good, and anything between gets no verdict. For example, 2 votes at 5.0 give
// no verdict, and 3 votes at 1.5 give "bad". The advice for bad entries depends on whether the
// entry is unneeded; for good entries it depends on whether the entry is active.
std::wstring AutoStart_RatingHtml(const AutoStartNode& node) {
    const TTreeData_AutoStart& d = node.Data;
    std::wstring verdict;
    if (d.isOwnEntry) {
        verdict = MESSAGE_ST_BEWERTUNG_NEEDED;
    } else if (d.Community_Votes < 3) {
        verdict = MESSAGE_ST_BEWERTUNG_NONE_BM15;
    } else if (d.Community_Rating <= 1.6f) {
        verdict = MESSAGE_ST_BEWERTUNG_BAD + L"<br>" +
                  (TAutoStartManager::is_Unneeded(node) ? MESSAGE_ST_ADVISE_DEACTIVATE : MESSAGE_ST_ADVISE_DONT_CHANGE);
    } else if (d.Community_Rating >= 4.0f) {
        verdict = MESSAGE_ST_BEWERTUNG_GOOD + L"<br>" +
                  (node.Checked ? MESSAGE_ST_ADVISE_DONT_CHANGE : MESSAGE_ST_ADVISE_ACTIVATE);
    } else {
        verdict = MESSAGE_ST_BEWERTUNG_NONE_BM15;
    }
    // Falls back to the "no verdict" text when the chosen message is empty.
    if (verdict.empty()) verdict = MESSAGE_ST_BEWERTUNG_NONE_BM15;
    // The vote count and the average are shown from one vote on, even when too few votes exist for
    // a verdict.
    if (d.Community_Votes >= 1)
        verdict += L"<br><br>" + std::to_wstring(d.Community_Votes) + L" " + MESSAGE_SM_TREE_VOTES + L"<br>" +
                   MESSAGE_SM_AVERAGE_VOTE + L" " + TwoDecimals(d.Community_Rating);
    return verdict;
}

// ---------------------------------------------------------------- binding

TAutoStartManagerView::~TAutoStartManagerView() { Clear(); }

void TAutoStartManagerView::Create(TVirtualDrawTree& Tree) {
    TreeBinding<AutoStartNode>::Handlers handlers;
    // The unary plus turns the capture-less lambda into a plain function pointer; the comparison
    // is the engine's own.
    handlers.Compare = +[](const AutoStartNode& a, const AutoStartNode& b, int column) {
        return DefaultEvent_CompareNodes(a, b, column);
    };
    handlers.DrawCell = [this](const TVTPaintInfo& pi, const AutoStartNode& node) { DefaultEvent_DrawNode(pi, node); };
    handlers.HeaderClick = [this](TSortOrder current, int column) { return DefaultEvent_HeaderClick(current, column); };
    // The records' Checked member is the state of each row's check box.
    binding_ = std::make_unique<TreeBinding<AutoStartNode>>(Tree, &AutoStartNode::Checked, std::move(handlers));
    Tree.Header.SortColumn = st_.SortColumn;
    Tree.Header.SortDirection = st_.SortDirection;
}

void TAutoStartManagerView::Fill() {
    if (!binding_) return;
    // The engine has sorted them already; the rows keep its order.
    binding_->Fill(st_.Nodes, TSortOrder{-1, TSortDirection::sdAscending});
    TVirtualDrawTree& tree = binding_->Tree();
    tree.Header.SortColumn = st_.SortColumn;
    tree.Header.SortDirection = st_.SortDirection;
    tree.Invalidate();
}

void TAutoStartManagerView::Clear() {
    if (binding_) binding_->Clear();
}

PVirtualNode TAutoStartManagerView::NodeOf(const AutoStartNode* record) const {
    if (!binding_ || !record) return nullptr;
    TVirtualDrawTree& tree = binding_->Tree();
    // Linear walk over the top-level rows only.
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
        if (binding_->RecordOf(n) == record) return n;
    return nullptr;
}

std::vector<AutoStartNode*> TAutoStartManagerView::SelectedNodes() const {
    return binding_ ? binding_->SelectedRecords() : std::vector<AutoStartNode*>{};
}

AutoStartNode* TAutoStartManagerView::FirstSelected() const {
    return binding_ ? binding_->RecordOf(binding_->Tree().GetFirstSelected()) : nullptr;
}

// The engine decides the new order from the clicked column alone; the returned order is what the
// header shows.
TSortOrder TAutoStartManagerView::DefaultEvent_HeaderClick(TSortOrder current, int column) {
    (void)current;
    st_.HeaderClick(column);
    return TSortOrder{st_.SortColumn, st_.SortDirection};
}

// ---------------------------------------------------------------- painter

HICON TAutoStartManagerView::ShellIcon(const std::wstring& fullPath, bool large) {
    // One cache per icon size, keyed by path. try_emplace adds an empty entry on the first
    // request, so a path without an icon stays null and the shell is not asked about it again.
    auto& cache = large ? largeIcons_ : smallIcons_;
    auto [it, added] = cache.try_emplace(fullPath);
    if (!added) return static_cast<HICON>(it->second.get());
    SHFILEINFOW info{};
    const UINT size = large ? SHGFI_LARGEICON : SHGFI_SMALLICON;
    bool found = false;
    if (!fullPath.empty() && File_Exists(fullPath)) {
        // The 32-bit build must ask for the system's own files, not their WOW64 stand-ins.
        std::unique_ptr<ScopedFsRedirectionOff> redirection;
        // Redirection is switched off only for paths that contain upper-case "SYSTEM32".
        if (fullPath.find(L"SYSTEM32") != std::wstring::npos) redirection = std::make_unique<ScopedFsRedirectionOff>();
        found = ::SHGetFileInfoW(fullPath.c_str(), 0, &info, sizeof(info), SHGFI_ICON | size) != 0 && info.hIcon;
    }
    // With SHGFI_USEFILEATTRIBUTES the shell reads no file and picks the icon by the name's kind.
    if (!found && !fullPath.empty()) {
        // A missing program still shows the icon of its kind.
        info = {};
        found = ::SHGetFileInfoW(fullPath.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                                 SHGFI_ICON | size | SHGFI_USEFILEATTRIBUTES) != 0 &&
                info.hIcon;
    }
    // The cache owns the icon; callers get a handle that they must not destroy.
    if (found) it->second.reset(info.hIcon);
    return static_cast<HICON>(it->second.get());
}

HICON TAutoStartManagerView::SmallIconOf(const std::wstring& fullPath) { return ShellIcon(fullPath, false); }
HICON TAutoStartManagerView::LargeIconOf(const std::wstring& fullPath) { return ShellIcon(fullPath, true); }

// Built once, from the font that was selected in the first device context passed in; later calls
// reuse it whatever context they get.
HFONT TAutoStartManagerView::BoldFont(HDC dc) {
    if (!boldFont_) {
        LOGFONTW lf{};
        if (HGDIOBJ current = ::GetCurrentObject(dc, OBJ_FONT)) ::GetObjectW(current, sizeof(lf), &lf);
        lf.lfWeight = FW_BOLD;
        boldFont_.reset(::CreateFontIndirectW(&lf));
    }
    return static_cast<HFONT>(boldFont_.get());
}

void TAutoStartManagerView::DefaultEvent_DrawNode(const TVTPaintInfo& pi, const AutoStartNode& node) {
    HDC dc = pi.Canvas;
    const TTreeData_AutoStart& d = node.Data;
    const RECT& r = pi.ContentRect;
    ::SetBkMode(dc, TRANSPARENT);
    if (!pi.Selected) ::SetTextColor(dc, Color_Font_on_Tree);
    // With a row height of 24, text and icon both start 4 pixels down. With a row height of 16,
    // the text starts 2 pixels down and the icon 1, kept by the minimums.
    const int rowHeight = r.bottom - r.top;
    // Rows are taller than a line of text: the text sits in the middle, as the icons do.
    const int textTop = r.top + std::max(2, (rowHeight - 16) / 2);
    const int iconTop = r.top + std::max(1, (rowHeight - kIconSize) / 2);
    HGDIOBJ oldFont = nullptr;
    // Unneeded entries are drawn bold; the previous font is selected again at the end.
    if (TAutoStartManager::is_Unneeded(node)) oldFont = ::SelectObject(dc, BoldFont(dc));
    switch (pi.Column) {
    case 0:
        if (HICON icon = SmallIconOf(d.FullPath))
            ::DrawIconEx(dc, r.left, iconTop, icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
        // The text starts 20 pixels in, past the 16-pixel icon.
        DrawLine(dc, AutoStart_DisplayText(d), r.left + 20, textTop, r.right, r.bottom);
        break;
    case 1: DrawLine(dc, d.FileDesc, r.left, textTop, r.right, r.bottom); break;
    case 2:
        if (d.isException) {
            DrawLine(dc, MESSAGE_ST_EXCEPTION_RATING, r.left, textTop, r.right, r.bottom);
        } else if (!d.isOwnEntry && d.Community_Votes >= 1 && ImageList_Sterne) {
            for (int i = 1; i <= 5; ++i) {
                const float rating = d.Community_Rating;
                // Full at or above the star's number, half from half a point below it. A rating of
                // 3.5 gives three full stars, one half star and one empty star.
                const int image = rating >= static_cast<float>(i) ? 2 : rating >= static_cast<float>(i) - 0.5f ? 1 : 0;
                ::ImageList_Draw(ImageList_Sterne, image, dc, r.left + (i - 1) * kStarSize, iconTop, ILD_TRANSPARENT);
            }
        }
        break;
    default: break;
    }
    if (oldFont) ::SelectObject(dc, oldFont);
}
