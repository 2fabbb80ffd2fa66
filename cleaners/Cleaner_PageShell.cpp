/*
 * Builds the chrome that the cleaner pages share. Each Make function creates controls owned by
 * `owner` and parented to the given window, sets their look, and stores the new pointers through
 * the reference members of its out struct, which fills the page's own member pointers in place.
 * MakeFrame comes first, because the other builders take its panels as parents. Creation order
 * also decides how the aligned panels stack. StartProgress, SetProgress and EndProgress form one
 * run's sequence: they share the page's progress bar and a taskbar object that StartProgress
 * creates and EndProgress destroys.
 */
#include "Cleaner_PageShell.h"

#include "SkinAll.h"
#include "stripeskins.h"
#include "ui_builders.h"

#include <algorithm>
#include <string>

using namespace zq::ui;

namespace cleaner_shell {

namespace {

// Stripe cell for the summary footer's delete picture, drawn at 64 pixels for both its normal and
// its highlighted state.
constexpr int kDeleteIcon = 14;

} // namespace

// Built on every call from Skin_Folder, so the path follows the current skin folder rather than a
// cached one.
std::wstring SkinIni() { return Skin_Folder() + L"\\skin.ini"; }

std::wstring WithCount(const std::wstring& text, uint64_t count) {
    return text + L" (" + std::to_wstring(count) + L")";
}

TFrame MakeFrame(Component& owner, WinControl& form, const wchar_t* buttonsName, const wchar_t* topName,
                 int statusHeight) {
    TFrame f;
    // Creation order decides the split: the bottom bar is aligned first and so spans the form's
    // full width, the navigation then takes the left of what remains, and the main panel fills the
    // rest.
    f.Buttons = &MakeAlignedPanel(owner, form, buttonsName, TAlign::alBottom, kPageColor);
    f.Buttons->SetHeight(kButtonsHeight);
    f.Navi = &MakeAlignedPanel(owner, form, L"AdvSmoothPanel_Navi", TAlign::alLeft, kNaviColor);
    f.Navi->SetWidth(kNaviWidth);
    TPanel& main = MakeAlignedPanel(owner, form, L"Panel_Main", TAlign::alClient, kPageColor);
    // Top and Status are both top-aligned inside the main panel; Top is created first and so sits
    // above Status, and Content fills what the two leave.
    f.Top = &MakeAlignedPanel(owner, main, topName, TAlign::alTop, kPageColor);
    f.Top->SetHeight(kTopHeight);
    f.Status = &MakeAlignedPanel(owner, main, L"Panel_Status", TAlign::alTop, kPageColor);
    f.Status->SetHeight(statusHeight);
    f.Content = &MakeAlignedPanel(owner, main, L"Panel_Content", TAlign::alClient, kPageColor);
    return f;
}

void MakeTopButtons(Component& owner, WinControl& top, const TTopButtons& out) {
    // Fixed x positions along the bar: the first button spans 12 to 152, the second starts 8
    // pixels later at 160 and ends at 270, and the third starts at 278.
    out.Zusammenfassung = &MakePageButton(owner, top, L"VurnButton_Zusammenfassung", L"< Zusammenfassung", 12, 8, 140);
    out.SelectAll = &MakePageButton(owner, top, L"VurnButton_SelectAll", L"Alle markieren", 160, 8, 110);
    out.SelectNone = &MakePageButton(owner, top, L"VurnButton_SelectNone", L"Keine markieren", 278, 8, 120);
}

TScrollBox& MakeSummaryBox(Component& owner, WinControl& parent) {
    // Created at 100 by 100 only as a start; client alignment with the margins below sizes it to
    // the parent, inset 12 at the sides and 8 at the top.
    TScrollBox& box = MakeControl<TScrollBox>(owner, parent, L"Panel_Zusammenfassung", 0, 0, 100, 100);
    box.SetColor(kPageColor);
    box.SetAlign(TAlign::alClient);
    box.AlignWithMargins = true;
    box.Margins = RECT{12, 8, 12, 0};
    return box;
}

void MakeSummaryArea(Component& owner, WinControl& content, const TSummaryArea& out, std::function<void()> onDelete) {
    out.Area = &MakeAlignedPanel(owner, content, L"Panel_SummaryArea", TAlign::alClient, kPageColor);
    // The footer is bottom-aligned before the scroll box is made client-aligned, so the box fills
    // only the space above the 72-pixel footer.
    TPanel& footer = MakeAlignedPanel(owner, *out.Area, L"Panel_SummaryFooter", TAlign::alBottom, kPageColor);
    footer.SetHeight(72);
    // The summary's own delete button: a visible picture, shown only while there is something to delete.
    TTolvekMouseImage3State& del = MakeControl<TTolvekMouseImage3State>(owner, footer, L"TolvekMouseImage3State_Delete",
                                                                      footer.Width() - 76, 4, 64, 64);
    // Placed from the footer's width at creation: with a 600-pixel footer the 64-pixel picture
    // spans 524 to 588.
    del.Anchors = {false, true, true, false};
    del.Cursor = IDC_HAND;
    // A second copy of the same cell, made with 0.85 as CopyToPicture's last argument, serves as
    // both the highlighted and the pressed picture.
    const TPicture deleteNormal = StripeIcon(kDeleteIcon, 64);
    TPicture deleteHot;
    Stripe().CopyToPicture(64, deleteHot, kDeleteIcon, false, 0.85f);
    del.SetPicture_Normal(&deleteNormal);
    del.SetPicture_Highlight(&deleteHot);
    del.SetPicture_Pressed(&deleteHot);
    // The callback is moved into the click handler, which ignores the sender and only calls it;
    // what deleting means is up to the page.
    del.OnClick = [onDelete = std::move(onDelete)](Component*) { onDelete(); };
    out.DeletePicture = &del;
    out.Box = &MakeSummaryBox(owner, *out.Area);
}

void MakeBottomButtons(Component& owner, WinControl& bar, const TBottomLayout& layout, const TBottomButtons& out) {
    out.MainMenu = &MakePageButton(owner, bar, L"VurnButton_MainMenu", L"Zurück", 12, 10, 110);
    // Each right-hand button's x is the bar's width at creation minus its FromRight. With
    // kBottomLayout on an 800-pixel bar, Delete spans 638 to 788 and Options spans 156 to 256,
    // clear of the back button's 12 to 122.
    const int bw = bar.Width();
    // `b` is one of the out struct's reference members, so assigning through it fills the page's
    // pointer.
    const auto right = [&](TVurnButton*& b, const wchar_t* name, const wchar_t* caption, TBottomPlace place) {
        b = &MakePageButton(owner, bar, name, caption, bw - place.FromRight, 10, place.Width);
        b->Anchors = {false, true, true, false};
    };
    right(out.Options, L"VurnButton_Options", L"Optionen", layout.Options);
    right(out.Report, L"VurnButton_Report", L"Bericht erstellen", layout.Report);
    right(out.Search, L"VurnButton_Search", L"Erneut suchen", layout.Search);
    right(out.Stop, L"VurnButton_Stop", L"Abbrechen", layout.Stop);
    right(out.Delete, L"VurnButton_Delete", L"Jetzt löschen", layout.Delete);
    out.Delete->ActionButton = true;
    // Stop starts disabled; the pages read its Enabled state, together with Busy, to refuse a
    // second run.
    out.Stop->SetEnabled(false);
}

void MakeNavigation(Component& owner, WinControl& navi, int arrowIcon, int summaryIcon, const TNavigation& out,
                    const std::function<int(int)>& iconOf, const std::function<void(TVurnUnicodeSTButton*)>& onClick) {
    // A top-aligned strip, 44 pixels high, stretched across the panel from the skin's tiled
    // bitmap.
    out.Background = &MakeControl<TImage>(owner, navi, L"Image_NaviBackground", 0, 0, kNaviWidth, 44);
    out.Background->SetAlign(TAlign::alTop);
    out.Background->Stretch = true;
    out.Background->SetPicture(Skin_LoadPicture(Skin_Folder() + L"\\Navi_Top_tiled.bmp"));
    // The selection shape is one navigation step tall; its fill and outline colours come from the
    // Navi_resizeable section of the skin file.
    out.Gradient = &MakeControl<TShape>(owner, navi, L"Gradient_Navi", 0, 0, kNaviWidth, kNaviStep);
    out.Gradient->BrushColor = Skin_ReadColor(SkinIni(), L"Navi_resizeable", L"Selector_ColorFrom");
    out.Gradient->PenColor = Skin_ReadColor(SkinIni(), L"Navi_resizeable", L"Selector_ColorTo");
    // With the 230-pixel navigation, the 16-pixel arrow sits at x 211, near the right edge.
    out.Arrow = &MakeControl<TImage>(owner, navi, L"Image_NaviPfeil", kNaviWidth - 19, 0, 16, 16);
    out.Arrow->SetPicture(StripeIcon(arrowIcon, 16));

    // The summary button heads the navigation; the page lays out the views' buttons below it.
    const auto make = [&](const std::wstring& name, int cell, int top) {
        TVurnUnicodeSTButton& b = MakeControl<TVurnUnicodeSTButton>(owner, navi, name.c_str(), 12, top, kNaviWidth - 36, kNaviButtonHeight);
        b.AutoWidth = false;
        b.TabStop = true;
        b.Cursor = IDC_HAND;
        const TPicture glyph = StripeIcon(cell, 16);
        b.SetGlyph(&glyph);
        // The handler passes the clicked button to the shared `onClick`, so one callback serves
        // every button and tells them apart by the pointer.
        b.OnClick = [onClick, &b](Component*) { onClick(&b); };
        return &b;
    };
    out.Summary = make(L"VurnUnicodeSTButton_NaviReport", summaryIcon, kNaviSummaryTop);
    out.Summary->Tag = 1;
    out.Summary->SetCaption(L"Zusammenfassung");
    out.Summary->FontRef().Bold = true;
    // Every view button is created at the same top, kNaviFirstTop; only the page's layout moves
    // them apart.
    for (std::size_t i = 0; i < out.Views.size(); ++i)
        out.Views[i] = make(L"VurnUnicodeSTButton_Navi" + std::to_wstring(i), iconOf(int(i)), kNaviFirstTop);
}

void MakeSearchBox(Component& owner, WinControl& top, const TSearchBox& out, std::function<void()> onChange) {
    // Both controls start at x 0 and 13 pixels down; only their size is set here.
    out.Edit = &MakeControl<TEdit>(owner, top, L"CurvyEdit_Filter", 0, 13, 160, 22);
    out.Edit->TabStop = true;
    out.Edit->OnChange = [onChange = std::move(onChange)](Component*) { onChange(); };
    out.Icon = &MakeControl<TImage>(owner, top, L"Image_Search", 0, 13, 22, 22);
    out.Icon->Center = true;
    out.Icon->SetPicture(Skin_LoadProgramSkinPicture(L"searchbar_icon.png"));
}

void MakeStatusHead(Component& owner, WinControl& status, const TStatusHead& out, int textHeight) {
    // Created hidden; the page shows it later with the icon it needs.
    out.Icon = &MakeControl<TImage>(owner, status, L"Image_InfoBar", 14, 10, 32, 32);
    out.Icon->Center = true;
    out.Icon->SetVisible(false);
    // The text starts at 56, to the right of the 32-pixel icon at 14, and leaves 230 pixels at the
    // right, where MakeCounters starts its column at width minus 220.
    out.Text = &MakeControl<THTMLabel>(owner, status, L"HTMLabel_Status", 56, 4, status.Width() - 56 - 230, textHeight);
    out.Text->Anchors = {true, true, true, false};
}

void MakeCounters(Component& owner, WinControl& status, int top, std::span<const TCounter> rows) {
    // The column starts 220 pixels from the right edge: captions are 110 wide and values 96 wide
    // beside them, so the values end 14 pixels before the edge.
    const int left = status.Width() - 220;
    const auto label = [&](TLabel*& l, const wchar_t* name, const wchar_t* caption, int x, int y, int width,
                           bool translated) {
        l = &MakeControl<TLabel>(owner, status, name, x, y, width, 16, translated);
        l->AutoSize = false;
        l->SetCaption(caption);
        l->Anchors = {false, true, true, false};
    };
    int y = top;
    // Captions and values are made in two passes, all captions first. Each row lies 16 pixels
    // below the last, so four rows from top 6 sit at 6, 22, 38 and 54.
    for (const TCounter& r : rows) {
        label(r.Caption, r.CaptionName, r.CaptionText, left, y, 110, true);
        y += 16;
    }
    y = top;
    for (const TCounter& r : rows) {
        label(r.Value, r.ValueName, L"0", left + 110, y, 96, false);
        r.Value->Alignment = 1;
        r.Value->FontRef().Bold = true;
        y += 16;
    }
}

void StartProgress(TProgressBar& bar, std::unique_ptr<TTaskbarProgress>& taskbar, HWND window, int max) {
    bar.SetMax(max);
    bar.SetPosition(0);
    bar.SetVisible(true);
    // The taskbar maximum is at least 1, so a run of 0 steps still gets a valid range. Assigning
    // the new object replaces any taskbar progress left over from an earlier run.
    taskbar = std::make_unique<TTaskbarProgress>(window, static_cast<uint64_t>(std::max(1, max)));
}

void SetProgress(TProgressBar& bar, TTaskbarProgress* taskbar, int position) {
    bar.SetPosition(position);
    // Without a taskbar object, whether before StartProgress or after EndProgress, only the page's
    // bar moves.
    if (!taskbar) return;
    // Each change of the button's progress is a call to the shell, which costs about what a
    // deletion of one registry entry does: the button, a few dozen pixels wide, follows in
    // thousandths (and to the end), not per entry.
    const uint64_t now = static_cast<uint64_t>(std::max(0, bar.Position()));
    const uint64_t shown = taskbar->Position();
    const uint64_t max = std::max<uint64_t>(1, taskbar->Max());
    // Example with a maximum of 5000 and 1000 shown: 1004 falls in thousandth 200 like 1000 and is
    // skipped, while 1005 falls in 201 and is sent. A step back, or a position at or past the
    // maximum, is always sent.
    if (now == shown || (now > shown && now < max && now * 1000 / max == shown * 1000 / max)) return;
    taskbar->SetPosition(now);
}

void EndProgress(TProgressBar& bar, std::unique_ptr<TTaskbarProgress>& taskbar) {
    // Destroying the taskbar object is what clears the button's progress; SetProgress calls made
    // after this only move the page's bar.
    taskbar.reset();
    bar.SetVisible(false);
}

} // namespace cleaner_shell
