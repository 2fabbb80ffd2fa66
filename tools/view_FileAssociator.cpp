// The file association records in a tree: binding, painter, type-ahead, icons and the
// status texts the page shows of them.
#include "view_FileAssociator.h"

#include "ProjectMessages.h"
#include "text_helpers.h"
#include "ui_gdi.h"
#include "vurn_apptools2.h"

#include <shellapi.h>

#include <algorithm>

using namespace zq::ui;

namespace {

// Text colour for Defective records in rows that are not selected.
constexpr COLORREF kDefectiveColor = RGB(200, 0, 0);

// Draws nothing for an empty text or when there is no room. Otherwise it draws 1 pixel below the
// cell top and 2 short of its right edge, vertically centred and cut with an ellipsis.
void DrawTextLine(HDC dc, const std::wstring& text, int left, const RECT& cell) {
    if (text.empty() || cell.right <= left) return;
    RECT r{left, cell.top + 1, cell.right - 2, cell.bottom};
    std::wstring copy = text;
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &r,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Each search resumes after the inserted value, so a value that itself contains the placeholder is
// not replaced again. For example, "%1 or %1" with "x" becomes "x or x".
void ReplaceAll(std::wstring& text, const std::wstring& placeholder, const std::wstring& value) {
    for (size_t at = text.find(placeholder); at != std::wstring::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// System32 of the native system, where a 32-bit program would be sent elsewhere.
bool NeedsNativeSystemFolder(const std::wstring& file) {
    // Any path that contains SYSTEM32 after upper-casing counts, for example
    // "c:\windows\system32\shell32.dll".
    return Text_Upper(file).find(L"SYSTEM32") != std::wstring::npos;
}

} // namespace

bool TFileAssociationTree::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // Characters at or above a space go to OnKeyPress and are reported handled with result 0, so
    // the base tree never sees them. Control characters such as Backspace or Enter, and all input
    // while OnKeyPress is unset, take the base path.
    if (msg == WM_CHAR && OnKeyPress && wp >= L' ') {
        OnKeyPress(static_cast<wchar_t>(wp));
        result = 0;
        return true;
    }
    return TVirtualDrawTree::HandleMessage(msg, wp, lp, result);
}

// Built in layers. A command on a sound record gives the OK text plus extension and program name,
// and a sound record with only a description or icon gives the placeholder text. A defective
// record then gets the no-data or missing-program text put in front, and finally RemoveMark or
// changed replaces everything built.
std::wstring FA_SelectedInfoHtml(const FileAssociationNode& d, bool changed) {
    std::wstring html;
    if (!d.Command.empty() && !d.Defective) {
        std::wstring info = MESSAGEHTML_FA_SELECTEDINFO;
        // %1 becomes the extension with a leading dot added, and %2 the program's file name alone;
        // both are escaped.
        ReplaceAll(info, L"%1", Text_HtmlEscape(L"." + d.Name));
        ReplaceAll(info, L"%2", Text_HtmlEscape(Path_FileNameOf(d.Executable)));
        html = std::wstring(MESSAGEHTML_FA_SELECTEDINFO_OK) + L"<br>" + info;
    } else if (!d.Defective && (!d.Description.empty() || !d.IconFile.empty())) {
        html = MESSAGEHTML_FA_SELECTEDINFO_PLACEHOLDER;
    }
    // The no-data text takes precedence over the missing-program text when a record meets both
    // conditions.
    if (d.Defective && d.Command.empty() && d.Description.empty())
        html = std::wstring(MESSAGEHTML_FA_SELECTEDINFO_NODATA) + L"<br>" + html;
    else if (d.Defective && !d.Executable.empty())
        html = std::wstring(MESSAGEHTML_FA_SELECTEDINFO_MISSINGEXE) + L"<br>" + html;
    // RemoveMark is checked before changed, so a record that is both marked and changed shows only
    // the removal text.
    if (d.RemoveMark) html = MESSAGEHTML_FA_SELECTEDINFO_REMOVE_BM15;
    else if (changed) html = MESSAGEHTML_FA_SELECTEDINFO_CHANGED_BM15;
    return html;
}

// ---------------------------------------------------------------- binding

void TFileAssociatorView::Create(TFileAssociationTree& Tree) {
    TreeBinding<FileAssociationNode>::Handlers handlers;
    // Same function-pointer comparison as the backups view, through the static
    // DefaultEvent_CompareNodes.
    handlers.Compare = +[](const FileAssociationNode& a, const FileAssociationNode& b, int column) {
        return DefaultEvent_CompareNodes(a, b, column);
    };
    handlers.DrawCell = [this](const TVTPaintInfo& pi, const FileAssociationNode& d) { DefaultEvent_DrawNode(pi, d); };
    handlers.HeaderClick = [this](TSortOrder current, int column) { return DefaultEvent_HeaderClick(current, column); };
    binding_ = std::make_unique<TreeBinding<FileAssociationNode>>(Tree, nullptr, std::move(handlers));
    // Typed characters reach DefaultEvent_KeyPress through the tree's OnKeyPress, which is set
    // here.
    Tree.OnKeyPress = [this](wchar_t ch) { DefaultEvent_KeyPress(ch); };
    Tree.Header.SortColumn = fa_.SortColumn;
    Tree.Header.SortDirection = fa_.SortDescending ? TSortDirection::sdDescending : TSortDirection::sdAscending;
}

void TFileAssociatorView::Fill() {
    if (!binding_) return;
    // The -1 column asks for no sort of the binding's own. The header is then set to the engine's
    // column and direction, and the Visible flags are applied last.
    binding_->Fill(fa_.Tree, TSortOrder{-1, TSortDirection::sdAscending});
    TVirtualDrawTree& tree = binding_->Tree();
    tree.Header.SortColumn = fa_.SortColumn;
    tree.Header.SortDirection = fa_.SortDescending ? TSortDirection::sdDescending : TSortDirection::sdAscending;
    ShowVisibility();
}

void TFileAssociatorView::Clear() {
    if (binding_) binding_->Clear();
}

void TFileAssociatorView::ShowVisibility() {
    if (!binding_) return;
    TVirtualDrawTree& tree = binding_->Tree();
    // BeginUpdate and EndUpdate wrap the pass so all rows change in one go before the single
    // Invalidate.
    tree.BeginUpdate();
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
        if (const FileAssociationNode* d = binding_->RecordOf(n)) tree.SetVisible(n, d->Visible);
    tree.EndUpdate();
    tree.Invalidate();
}

void TFileAssociatorView::TakeSelection() {
    if (!binding_) return;
    // fa_.Tree holds pointers. Every record is cleared before the selected rows' records are set,
    // so deselected records lose their mark.
    for (auto& d : fa_.Tree) d->Selected = false;
    for (FileAssociationNode* d : binding_->SelectedRecords())
        if (d) d->Selected = true;
}

FileAssociationNode* TFileAssociatorView::FirstSelected() const {
    // Null without a binding; otherwise the record of the tree's first selected node.
    return binding_ ? binding_->RecordOf(binding_->Tree().GetFirstSelected()) : nullptr;
}

int TFileAssociatorView::SelectedCount() const { return binding_ ? binding_->Tree().SelectedCount() : 0; }

void TFileAssociatorView::SelectAlone(const FileAssociationNode& node) {
    // Needs Create to have run, since binding_ is used unchecked. The selection is cleared only
    // once the record's row is found, so a record not in the tree leaves the selection as it was.
    TVirtualDrawTree& tree = binding_->Tree();
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) {
        if (binding_->RecordOf(n) != &node) continue;
        tree.ClearSelection();
        tree.SetSelected(n, true);
        tree.SetFocusedNode(n);
        tree.ScrollIntoView(n);
        return;
    }
}

// Saves the next order in the engine and re-sorts its records; the returned order goes to the
// header.
TSortOrder TFileAssociatorView::DefaultEvent_HeaderClick(TSortOrder current, int column) {
    const TSortOrder next = Header_NextSortOrder(current, column);
    fa_.SortColumn = next.Column;
    fa_.SortDescending = next.Direction == TSortDirection::sdDescending;
    fa_.Sort();
    return next;
}

bool TFileAssociatorView::DefaultEvent_KeyPress(wchar_t ch) {
    // With no binding or no visible row, nothing is searched and false is returned. Otherwise the
    // engine's TypeAhead picks the record, which is selected alone before OnChange runs.
    if (!binding_ || binding_->Tree().VisibleCount() == 0) return false;
    const FileAssociationNode* found = fa_.TypeAhead(ch);
    if (!found) return false;
    SelectAlone(*found);
    if (OnChange) OnChange();
    return true;
}

// ---------------------------------------------------------------- icons and painter

HICON TFileAssociatorView::FileIcon(const std::wstring& file, int index, bool large) {
    // The cache key joins size, upper-cased path and icon index, for example "S|C:\APP.EXE|0", so
    // a file's small and large icons are kept apart. try_emplace adds an empty handle on first
    // sight, and a failed extraction leaves it null; that null stays cached, so the file is not
    // tried again.
    const std::wstring id = (large ? L"L|" : L"S|") + Text_Upper(file) + L"|" + std::to_wstring(index);
    auto [it, added] = icons_.try_emplace(id);
    if (added) {
        HICON icon = nullptr;
        // ExtractIconExW's fourth argument receives a large icon and its fifth a small one. Only
        // the one asked for is passed, for a single icon at index.
        const auto extract = [&] {
            if (large) ::ExtractIconExW(file.c_str(), index, &icon, nullptr, 1);
            else ::ExtractIconExW(file.c_str(), index, nullptr, &icon, 1);
        };
        // Redirection stays off only while `native` is in scope, so just this extraction sees the
        // native System32.
        if (NeedsNativeSystemFolder(file)) {
            ScopedFsRedirectionOff native;
            extract();
        } else {
            extract();
        }
        it->second.reset(icon);
    }
    return it->second.get();
}

HICON TFileAssociatorView::TypeIcon(const std::wstring& key, bool large) {
    // The T-prefixed keys keep type icons apart from file icons in the shared icons_ map. A key of
    // .txt asks the shell about "*.txt", and as in FileIcon a failed lookup stays cached as null.
    const std::wstring id = (large ? L"TL|" : L"TS|") + Text_Upper(key);
    auto [it, added] = icons_.try_emplace(id);
    if (added) {
        SHFILEINFOW info{};
        const std::wstring name = L"*" + key;
        // By type only: no file of that name is looked at.
        if (::SHGetFileInfoW(name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                             SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | (large ? SHGFI_LARGEICON : SHGFI_SMALLICON)))
            it->second.reset(info.hIcon);
    }
    return it->second.get();
}

HFONT TFileAssociatorView::BoldFont(HDC dc) {
    // Made once from the first DC's current font with bold weight, then reused for every DC.
    if (!boldFont_) {
        LOGFONTW lf{};
        if (HGDIOBJ current = ::GetCurrentObject(dc, OBJ_FONT)) ::GetObjectW(current, sizeof(lf), &lf);
        lf.lfWeight = FW_BOLD;
        boldFont_.reset(::CreateFontIndirectW(&lf));
    }
    return static_cast<HFONT>(boldFont_.get());
}

void TFileAssociatorView::DefaultEvent_DrawNode(const TVTPaintInfo& pi, const FileAssociationNode& d) {
    HDC dc = pi.Canvas;
    const RECT& cell = pi.ContentRect;
    ::SetBkMode(dc, TRANSPARENT);
    // Selected rows keep the tree's selection colour; others are red when defective and black
    // otherwise.
    if (!pi.Selected) ::SetTextColor(dc, d.Defective ? kDefectiveColor : RGB(0, 0, 0));
    const bool changed = FA_IsChanged(d);
    // Changed records draw bold. oldFont stays null when no font was selected, so the closing
    // check restores the DC's font only after a change.
    const HGDIOBJ oldFont = changed ? ::SelectObject(dc, BoldFont(dc)) : nullptr;
    // Top that centres a 16-pixel icon; for example, a 22-pixel-high cell starting at 50 gives 53.
    const int iconTop = cell.top + (cell.bottom - cell.top - 16) / 2;
    switch (pi.Column) {
    case colFA_Name: {
        HICON icon = nullptr;
        // An empty icon file or "%1" skips the file icon. If the file gives none either, the
        // type's icon is tried, and the name starts at 20 pixels whether or not an icon was drawn.
        if (!d.IconFile.empty() && d.IconFile != L"%1") icon = FileIcon(d.IconFile, d.IconIndex, false);
        if (!icon) icon = TypeIcon(d.Key, false);
        if (icon) ::DrawIconEx(dc, cell.left, iconTop, icon, 16, 16, 0, nullptr, DI_NORMAL);
        DrawTextLine(dc, d.Name, cell.left + 20, cell);
        break;
    }
    case colFA_Description: DrawTextLine(dc, d.Description, cell.left + 2, cell); break;
    case colFA_Command: {
        int left = cell.left + 2;
        // The command text moves right whenever an executable is named, even when its icon could
        // not be extracted.
        if (!d.Executable.empty()) {
            if (HICON icon = FileIcon(d.Executable, 0, false))
                ::DrawIconEx(dc, cell.left, iconTop, icon, 16, 16, 0, nullptr, DI_NORMAL);
            left = cell.left + 20;
        }
        DrawTextLine(dc, d.Command, left, cell);
        break;
    }
    default: break;
    }
    if (oldFont) ::SelectObject(dc, oldFont);
}

Bitmap32 TFileAssociatorView::LargeIcon(const FileAssociationNode& d, COLORREF background) {
    HICON icon = nullptr;
    // Same choice as the name column's icon, at large size. With neither icon, an empty Bitmap32
    // comes back.
    if (!d.IconFile.empty() && d.IconFile != L"%1") icon = FileIcon(d.IconFile, d.IconIndex, true);
    if (!icon) icon = TypeIcon(d.Key, true);
    if (!icon) return {};
    constexpr int size = 32;
    // A memory DC holding a 32-bit DIB; the negative height makes rows run top-down.
    zq::unique_hdc screen(::CreateCompatibleDC(nullptr));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = size;
    bi.bmiHeader.biHeight = -size;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    zq::unique_hgdiobj bmp(::CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bmp) return {};
    const HGDIOBJ old = ::SelectObject(screen.get(), bmp.get());
    // The background is filled before the icon is drawn, so the icon's transparent parts show
    // `background` in the copied picture.
    zq::unique_hgdiobj brush(::CreateSolidBrush(background));
    RECT r{0, 0, size, size};
    ::FillRect(screen.get(), &r, static_cast<HBRUSH>(brush.get()));
    ::DrawIconEx(screen.get(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    // The picture is copied while the bitmap is still selected. The old object goes back before
    // the handles are freed at return.
    Bitmap32 picture = Bitmap32::FromDC(screen.get(), 0, 0, size, size);
    ::SelectObject(screen.get(), old);
    return picture;
}
