// The store apps in a tree, and the engine's removal as the uninstall run calls it.
#include "view_apps.h"

#include "nogui_Rating.h"
#include "text_helpers.h"
#include "vurn_disk.h"
#include "work_context.h"

using namespace zq::ui;

namespace {

// Both colours go through the paint info's TextColor rather than being set directly, so a selected
// row can take another colour.
constexpr COLORREF kTitleColor = RGB(0, 0, 0);
constexpr COLORREF kPublisherColor = RGB(64, 64, 64);

// Draws one line in an 18-pixel band of the given width, cut with an ellipsis when too long; does
// nothing for empty text or a column too narrow to leave positive width.
void DrawLine(HDC dc, const std::wstring& text, int left, int top, int width, COLORREF color) {
    if (text.empty() || width <= 0) return;
    ::SetTextColor(dc, color);
    RECT r{left, top, left + width, top + 18};
    std::wstring copy = text;
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &r,
                DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

} // namespace

// For example, a missing "C:\Apps\logo.PNG" gives "C:\Apps\logo.scale-100.png" if that file
// exists, else the scale-200 form, else empty; a missing name that does not end in .png gives
// empty.
std::wstring Apps_LogoFileToDraw(const std::wstring& logoFileName) {
    if (logoFileName.empty()) return {};
    if (File_Exists(logoFileName)) return logoFileName;
    // The file's own extension alone: a folder on the way may carry ".png" in its name.
    const size_t slash = logoFileName.find_last_of(L"\\/");
    // With "C:\x.png\logo", the last dot comes before the last slash, so the name counts as having
    // no extension and is rejected.
    const size_t at = logoFileName.rfind(L'.');
    if (at == std::wstring::npos || (slash != std::wstring::npos && at < slash) ||
        Text_Upper(logoFileName.substr(at)) != L".PNG")
        return {};
    // The 100 form is tried before the 200 form, and the first one that exists wins.
    for (const wchar_t* scale : {L".scale-100.png", L".scale-200.png"}) {
        const std::wstring candidate = logoFileName.substr(0, at) + scale;
        if (File_Exists(candidate)) return candidate;
    }
    return {};
}

// Copies every item in the engine's order, checked or not, carrying each one's Checked flag so the
// run can pick out the checked ones.
std::vector<TUninstallOtherEntry> Apps_RunEntries(const TApps& apps) {
    std::vector<TUninstallOtherEntry> entries;
    for (const auto& d : apps.Items) {
        TUninstallOtherEntry e;
        e.DisplayName = d->DisplayName;
        e.ID = d->ID;
        e.RelevantFolder = d->RelevantFolder;
        e.Checked = d->Checked;
        entries.push_back(std::move(e));
    }
    return entries;
}

void TAppsView::Create(TVirtualDrawTree& Tree) {
    TreeBinding<TTreeData_Apps>::Handlers handlers;
    // The unary plus turns the captureless lambda into a plain function pointer; the draw and
    // header handlers capture this, so they call back into this view.
    handlers.Compare = +[](const TTreeData_Apps& a, const TTreeData_Apps& b, int column) {
        return DefaultEvent_CompareNodes(a, b, column);
    };
    handlers.DrawCell = [this](const TVTPaintInfo& pi, const TTreeData_Apps& d) { DefaultEvent_DrawNode(pi, d); };
    handlers.HeaderClick = [this](TSortOrder current, int column) { return DefaultEvent_HeaderClick(current, column); };
    binding_ = std::make_unique<TreeBinding<TTreeData_Apps>>(Tree, &TTreeData_Apps::Checked, std::move(handlers));
    // Only the tree's header gets the initial column 0 ascending; apps_ keeps its own sort fields
    // until the first header click.
    Tree.Header.SortColumn = 0;
    Tree.Header.SortDirection = TSortDirection::sdAscending;
}

// Before Create there is no binding, so Fill and Clear do nothing.
void TAppsView::Fill() {
    if (binding_) binding_->Fill(apps_.Items);
}

void TAppsView::Clear() {
    if (binding_) binding_->Clear();
}

TTreeData_Apps* TAppsView::FirstSelected() const {
    if (!binding_) return nullptr;
    const auto selected = binding_->SelectedRecords();
    return selected.empty() ? nullptr : selected.front();
}

// The next order is stored in the engine's SortColumn and SortDescending and also returned to the
// binding.
TSortOrder TAppsView::DefaultEvent_HeaderClick(TSortOrder current, int column) {
    const TSortOrder next = Header_NextSortOrder(current, column);
    apps_.SortColumn = next.Column;
    apps_.SortDescending = next.Direction == TSortDirection::sdDescending;
    return next;
}

// Built once from the DC's current font at 9 points for the DC's vertical DPI (at 96 dpi, MulDiv
// gives 12, and the minus sign asks for character height); later DCs reuse the cached font.
HFONT TAppsView::Font(HDC dc) {
    if (!font_) {
        LOGFONTW lf{};
        ::GetObjectW(::GetCurrentObject(dc, OBJ_FONT), sizeof(lf), &lf);
        lf.lfHeight = -::MulDiv(9, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
        font_.reset(::CreateFontIndirectW(&lf));
    }
    return static_cast<HFONT>(font_.get());
}

const Bitmap32* TAppsView::Logo(const std::wstring& logoFileName) {
    const std::wstring file = Apps_LogoFileToDraw(logoFileName);
    if (file.empty()) return nullptr;
    // The first lookup of a resolved file inserts an empty picture and loads it once; a failed
    // load leaves width 0, which returns null on every later call without another attempt.
    auto [it, added] = logos_.try_emplace(file);
    if (added) it->second.LoadFromFile(file);
    return it->second.Width() > 0 ? &it->second : nullptr;
}

void TAppsView::DefaultEvent_DrawNode(const TVTPaintInfo& pi, const TTreeData_Apps& d) {
    HDC dc = pi.Canvas;
    const RECT& c = pi.ContentRect;
    const int L = c.left, T = c.top, R = c.right;
    // The row font is selected here and the previous font is put back after the switch.
    const HGDIOBJ oldFont = ::SelectObject(dc, Font(dc));
    ::SetBkMode(dc, TRANSPARENT);
    switch (pi.Column) {
    case 0: {
        // The logo is scaled into this 44 x 44 tile; the default picture is drawn unscaled, offset
        // 6 pixels further in.
        RECT tile{L + 4, T + 3, L + 48, T + 47};
        ::SetDCBrushColor(dc, d.Logo_BackGroundColor);
        ::FillRect(dc, &tile, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
        if (const Bitmap32* logo = Logo(d.Logo_FileName)) logo->Draw(dc, L + 4, T + 3, 44, 44);
        else if (Picture_DefaultAppImage) Picture_DefaultAppImage->Draw(dc, L + 10, T + 9);
        std::wstring title = d.DisplayName;
        if (!d.FileVersion.empty()) title += L" (" + d.FileVersion + L")";
        const int width = R - L - 58;
        // With no publisher the title sits alone at T+15; otherwise it moves up to T+7 and the
        // publisher goes below at T+24.
        DrawLine(dc, title, L + 58, d.FileCompany.empty() ? T + 15 : T + 7, width, pi.TextColor(kTitleColor));
        DrawLine(dc, d.FileCompany, L + 58, T + 24, width, pi.TextColor(kPublisherColor));
        break;
    }
    case 1: DrawLine(dc, DateTime_ToShortDateText(d.InstallDate), L, T + 15, R - L, pi.TextColor(kTitleColor)); break;
    case 2: DrawLine(dc, Text_FormatSizeKB(d.SizeKB), L, T + 15, R - L, pi.TextColor(kTitleColor)); break;
    case 3:
        // Unsafe apps show no stars; each of the five stars is a 16-pixel step, drawn with the
        // image index its state gives.
        if (!d.isUnsafeToRemove && ImageList_Sterne) {
            const auto states = Rating_StarStates(d.Community_Rating, d.Community_Votes);
            for (int i = 0; i < 5; ++i)
                ImageList_Sterne->Draw(dc, L + 16 * i, T + 15, static_cast<int>(states[static_cast<size_t>(i)]));
        }
        break;
    default: break;
    }
    ::SelectObject(dc, oldFont);
}

bool TAppsRunEngine::UninstallThis(const std::wstring& fullPackageName, const std::wstring& packageFolder,
                                   TUninstallCounters& counters, WorkContext& work) {
    // The run's flags are copied onto the shared engine only for this call and reset to false
    // afterwards, so a later call on apps_ does not inherit them.
    apps_.FLAG_UNINSTALL_ALLUSERS = FLAG_UNINSTALL_ALLUSERS;
    apps_.FLAG_DELETE_PROVISIONED = FLAG_DELETE_PROVISIONED;
    const bool ok = apps_.UninstallThis(fullPackageName, packageFolder, counters.Files, counters.Bytes,
                                        counters.RegistryKeys, counters.RegistryValues, work);
    apps_.FLAG_UNINSTALL_ALLUSERS = false;
    apps_.FLAG_DELETE_PROVISIONED = false;
    return ok;
}
