// The cleaners' summary lines, built as plain controls in the page's scroll box.
#include "Cleaner_Zusammenfassung.h"

#include "HTMLabel.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "ui_gdi.h"
#include "ui_layout.h"
#include "ui_listview.h"

#include <cwctype>

using namespace zq::ui;

namespace {

constexpr TColor kBandBrush = RGB(244, 244, 244);
constexpr TColor kBandPen = RGB(248, 248, 248);
constexpr TColor kCountColor = RGB(0x20, 0x40, 0x90);
constexpr int kHeadlineCell = 0;
constexpr int kArrowCell = 15;
constexpr int kCountWidth = 160;

// A font of that point size with the control's face.
TFont PointFont(TFont font, int points) {
    // A negative height asks for a character height in pixels, computed at 96 DPI: 12 points give
    // -MulDiv(12, 96, 72) = -16.
    font.Height = -::MulDiv(points, 96, 72);
    return font;
}

} // namespace

TCleanerZusammenfassung::TCleanerZusammenfassung() {
    // The headline icon becomes image 0 of HeadlineIcons, which ShowNothingFound's HTML refers to
    // as idx:0.
    Stripe().AddOneToImageList(HeadlineIcons, kHeadlineCell, false, 1.0f);
}

TCleanerZusammenfassung::~TCleanerZusammenfassung() = default;

std::wstring TCleanerZusammenfassung::CountText(uint32_t checked, uint32_t found, const std::wstring& unitWord,
                                               const std::wstring& unitWordOne) {
    // The singular word is used only when exactly one was found and a singular is given; with
    // found 1 and an empty UnitWordOne, the plural is used.
    const std::wstring& word = found == 1 && !unitWordOne.empty() ? unitWordOne : unitWord;
    // The checked part appears only when fewer are checked than found; a checked count equal to or
    // above found shows the found count alone.
    if (checked < found) return std::to_wstring(checked) + L"/" + std::to_wstring(found) + L" " + word;
    return std::to_wstring(found) + L" " + word;
}

std::wstring TCleanerZusammenfassung::LineHtml(const std::wstring& html) {
    // Bold tags are removed in any letter case, and the placeholder %col%" becomes a grey colour
    // plus a size attribute, so a page's <FONT color="%col%"> ends up grey at size 12.
    std::wstring text = Text_ReplaceNoCase(html, L"<b>", L"");
    text = Text_ReplaceNoCase(text, L"</b>", L"");
    return Text_ReplaceNoCase(text, L"%col%\"", L"#404040\" size=\"12\"");
}

std::wstring TCleanerZusammenfassung::KeywordOf(const Component* c) const {
    // Controls that no line registered give an empty string, which OnCountClick treats as having
    // no target.
    const auto it = keywords_.find(c);
    return it == keywords_.end() ? std::wstring() : it->second;
}

void TCleanerZusammenfassung::Clear() {
    if (!TargetPanel) return;
    // Scroll position and alignment are reset before anything is freed, so a rebuilt summary
    // starts at the top.
    TargetPanel->ScrollTo(0);
    TargetPanel->SetAlign(TAlign::alClient);
    TargetPanel->AlignWithMargins = true;
    // Only what the summary made is owned by the panel; the page's own controls stay.
    while (TargetPanel->ComponentCount() > 0) TargetPanel->Free(TargetPanel->Components().back().get());
    keywords_.clear();
    LineCount = 0;
}

// The `top` argument is not used: the headline is centred vertically in the whole panel.
void TCleanerZusammenfassung::ShowNothingFound(int /*top*/) {
    if (!TargetPanel) return;
    // Owned by the panel, so Clear frees it like any line control.
    THTMLabel& label = TargetPanel->Make<THTMLabel>();
    label.Name = L"HTMLabel_Zusammenfassung_Headline";
    label.SetParent(TargetPanel);
    label.SetFont(PointFont(label.Font(), 12));
    label.FontRef().Color = clBlack;
    label.VAlignment = TVAlignment::tvaCenter;
    label.AutoSizing = true;
    label.AutoSizeType = TAutoSizeType::asHorizontal;
    label.WordWrap = false;
    label.Anchors = {false, false, false, false};
    label.Images = &HeadlineIcons;
    label.SetHTMLText({L"<IMG src=\"idx:0\" align=\"middle\"><IND x=\"12\">" + EmptyHeadline});
    // The label's width, as it will size itself when first painted.
    int width = 0;
    {
        WindowDC screen(nullptr);
        HtmlRenderOptions o{label.Font(), label.Images, false, 0};
        // Rendering the joined HTML on a screen DC gives the label's extent before it is ever
        // painted; its cx becomes the placement width.
        width = static_cast<int>(Html_Render(screen.get(), label.HTMLTextJoined(), o, 0, 0, false).cx);
    }
    // Centred in the panel, the scroll bar's room left aside.
    const int height = 44;
    // Example: a 600 by 300 panel with no reserve and a 300-pixel label gives x = (600 + 0 - 300 +
    // 28) / 2 = 164 and y = (300 - 44) / 2 = 128.
    TBox::Row(*TargetPanel, *TargetPanel, (TargetPanel->Width() + RightReserve - width + 28) / 2,
              (TargetPanel->Height() - height) / 2)
        .Place(label, width, height);
}

void TCleanerZusammenfassung::AddLine(int top, int iconCell, const std::wstring& buttonName, uint32_t checked,
                                      uint32_t found, const std::wstring& html) {
    if (!TargetPanel) return;
    TScrollBox& panel = *TargetPanel;
    const int W = panel.Width();
    // Every control's name ends in the line number, so names of different lines never clash until
    // Clear resets LineCount.
    const std::wstring n = std::to_wstring(LineCount);
    const auto name = [&n](const wchar_t* stem) { return stem + n; };
    // Odd lines (1, 3, ...) get the band, so the first line stands on the plain background.
    if (LineCount % 2 == 1) {
        // Every second line lies on a light band.
        TShape& band =
            TBox::Row(panel, panel, 4, top).Add<TShape>(name(L"Shape_Zusammenfassung_").c_str(), W - RightReserve - 8, kLineHeight);
        // The band starts at x 4, is one line height tall, and runs across the width less the
        // scroll bar reserve and 8 pixels.
        band.BrushColor = kBandBrush;
        band.PenColor = kBandPen;
        band.Anchors = {true, true, true, false};
    }
    // At the left the group's icon and its text beside it.
    TBox left = TBox::Row(panel, panel, 8, top + 4, 8);
    TImage& icon = left.Add<TImage>(name(L"Image_Zusammenfassung_").c_str(), 32, 32);
    icon.AutoSize = false;
    TPicture picture;
    Stripe().CopyToPicture(32, picture, iconCell, false, 1.0f);
    icon.SetPicture(picture);

    // The text starts at the row's current left, one pixel below the line's top and 38 high; its
    // width leaves the reserve and 64 pixels free.
    THTMLabel& text = TBox::Row(panel, panel, left.Left(), top + 1)
                          .Add<THTMLabel>(name(L"HTMLabel_Zusammenfassung_").c_str(), W - RightReserve - 64, 38);
    text.Anchors = {true, true, true, false};
    text.SetHTMLText({LineHtml(html)});

    // At the right the count and the arrow, which open the group's list.
    TBox right = TBox::Row(panel, panel, W - kCountWidth - RightReserve - 32, top + 12, 8);
    TLabel& count = right.Add<TLabel>(name(L"Label_Zusammenfassung_").c_str(), kCountWidth, 20);
    count.AutoSize = false;
    count.Alignment = 1;
    TFont font = count.Font();
    font.Color = kCountColor;
    count.SetFont(font);
    count.Cursor = IDC_HAND;
    count.Anchors = {false, true, true, false};
    count.SetCaption(CountText(checked, found, UnitWord, UnitWordOne));

    TImage& arrow = right.Add<TImage>(name(L"Image_Zusammenfassung_Arrow").c_str(), 16, 16);
    TPicture arrowPicture;
    Stripe().CopyToPicture(16, arrowPicture, kArrowCell, false, 1.0f);
    arrow.SetPicture(arrowPicture);
    arrow.Cursor = IDC_HAND;
    arrow.Anchors = {false, true, true, false};

    // The count and the arrow are both registered under the group's button name and share one
    // handler.
    for (Control* c : {static_cast<Control*>(&count), static_cast<Control*>(&arrow)}) {
        keywords_[c] = buttonName;
        // The handler captures this, so the summary object has to outlive its line controls; Clear
        // frees them.
        c->OnClick = [this](Component* sender) { OnCountClick(sender); };
    }
    ++LineCount;
}

void TCleanerZusammenfassung::OnCountClick(Component* sender) {
    // The keyword is copied, so it stays valid even after the clicked control is freed by the
    // rebuild.
    const std::wstring keyword = KeywordOf(sender);
    if (keyword.empty() || !NavigationPanel) return;
    // The handler switches the page's view, which rebuilds this summary: copy the
    // buttons' handlers before any of them runs.
    std::vector<TNotifyEvent> handlers;
    std::vector<Control*> buttons;
    for (Control* c : NavigationPanel->Controls())
        if (c->ClassName() == L"TVurnUnicodeSTButton" && Text_Upper(c->Name) == Text_Upper(keyword) && c->OnClick) {
            handlers.push_back(c->OnClick);
            buttons.push_back(c);
        }
    for (size_t i = 0; i < handlers.size(); ++i) handlers[i](buttons[i]);
}

bool TCleanerZusammenfassung::FitScroll(int next) {
    if (!TargetPanel) return false;
    // When the lines end above the panel's bottom, no bar is needed: the reserve drops to 0 and
    // the scroll range is cleared.
    if (next < TargetPanel->Height()) {
        RightReserve = 0;
        TargetPanel->ScrollTo(0);
        TargetPanel->SetRange(0, 0);
        scrollBarShown_ = false;
        return false;
    }
    RightReserve = kScrollBarReserve;
    // The range covers the lines' full height `next` at the width left beside the bar. Example: a
    // 300-pixel-high panel with eight 40-pixel lines from top 4 gives next = 324, so the bar is
    // needed.
    TargetPanel->SetRange(TargetPanel->Width() - kScrollBarReserve, next);
    // Only the change from hidden to shown returns true; the page's second build then returns
    // false, so the rebuild happens only once.
    if (scrollBarShown_) return false;
    scrollBarShown_ = true;
    return true;
}
