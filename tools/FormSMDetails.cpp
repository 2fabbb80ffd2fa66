// The service details dialog: filled by the service manager page, shown modally.
#include "FormSMDetails.h"

#include "FormYesNo.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "global.h"
#include "global_Module.h"

using namespace zq::ui;

namespace {

// Client width of the dialog; every full-width control is kWidth - 2 * kMargin = 488 pixels wide,
// starting 16 pixels in.
constexpr int kWidth = 520;
constexpr int kMargin = 16;
// Width of the caption column: value labels start at 16 + 110 = 126 and are 488 - 110 = 378 pixels
// wide, so they end at the same right margin as the memo and lists.
constexpr int kCaptionWidth = 110;
constexpr int kListHeight = 96;
constexpr int kFooterHeight = 48;

} // namespace

// Builds every control at a fixed position in a 520-pixel-wide client area and leaves the service
// texts and list contents empty for the caller to set before showing.
TForm_SMDetails::TForm_SMDetails() {
    Name = L"Form_SMDetails";
    Tag = 1;
    SetCaption(L"Details des Dienstes");
    SetColor(clWhite);
    SetClientSize(kWidth, 470);
    Form_CenterOnScreen(*this);

    const int inner = kWidth - 2 * kMargin;
    // Creates a fixed-size, 18-pixel-high label with no auto-size. The flag goes on to
    // MakeControl: the fixed captions pass true, and the two value labels pass false because they
    // are filled in later.
    const auto label = [this](TLabel*& l, const wchar_t* name, const wchar_t* caption, bool translated, int left,
                              int top, int width) {
        l = &MakeControl<TLabel>(*this, *this, name, left, top, width, 18, translated);
        l->AutoSize = false;
        l->SetCaption(caption);
    };
    label(Label_NameCaption, L"Label_NameCaption", L"Dienst:", true, kMargin, 16, kCaptionWidth);
    label(Label_DienstName, L"Label_DienstName", L"", false, kMargin + kCaptionWidth, 16, inner - kCaptionWidth);
    // The font is taken as a copy, so the bold change only applies once it is set back on the
    // label.
    TFont bold = Label_DienstName->Font();
    bold.Bold = true;
    Label_DienstName->SetFont(bold);
    label(Label_IDCaption, L"Label_IDCaption", L"Dienstname:", true, kMargin, 40, kCaptionWidth);
    label(Label_DienstID, L"Label_DienstID", L"", false, kMargin + kCaptionWidth, 40, inner - kCaptionWidth);

    label(Label_DescriptionCaption, L"Label_DescriptionCaption", L"Beschreibung:", true, kMargin, 70, inner);
    // Read-only but still a tab stop, so the description can be reached and scrolled from the
    // keyboard.
    Memo1 = &MakeControl<TMemo>(*this, *this, L"Memo1", kMargin, 90, inner, 72);
    Memo1->ReadOnly = true;
    Memo1->TabStop = true;

    label(Label_DependsOn, L"Label_DependsOn", L"Dieser Dienst benötigt:", true, kMargin, 174, inner);
    ListBox1 = &MakeControl<TListBox>(*this, *this, L"ListBox1", kMargin, 194, inner, kListHeight);
    label(Label_NeededBy, L"Label_NeededBy", L"Diese Dienste benötigen diesen Dienst:", true, kMargin, 302, inner);
    ListBox2 = &MakeControl<TListBox>(*this, *this, L"ListBox2", kMargin, 322, inner, kListHeight);
    for (TListBox* list : {ListBox1, ListBox2}) list->TabStop = true;

    Panel_Footer = &Make<TPanel>();
    Panel_Footer->Name = L"Panel_Footer";
    Panel_Footer->SetParent(this);
    Panel_Footer->SetColor(RGB(246, 247, 249));
    Panel_Footer->SetAlign(TAlign::alBottom);
    Panel_Footer->SetHeight(kFooterHeight);
    // Left edge 520 - 16 - 96 = 408 puts the OK button's right edge on the right margin of the
    // footer.
    Button_Ok = &MakeDialogButton(*this, *Panel_Footer, L"Button_Ok", L"OK", kWidth - kMargin - 96, 10);
    Button_Ok->Anchors = {false, true, true, false};
    Button_Ok->TabStop = true;
    Button_Ok->OnClick = [this](Component*) { Button_OkClick(); };
    // OK is both the default and the cancel button, so Enter and Escape both end up on it, and the
    // dialog has no other way to close apart from the system menu.
    DefaultButton = Button_Ok;
    CancelButton = Button_Ok;

    // Runs after all controls exist, so it can reach every named control; the skin is applied
    // after it.
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
}

// Captioned popup with a system menu and no sizing or minimise bits; a form that is already
// disabled gets WS_DISABLED added to its style.
DWORD TForm_SMDetails::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

namespace {
// Static registration under the class name, done when the program starts.
const TDialogRegistration<TForm_SMDetails> detailsRegistration(L"TForm_SMDetails");
}
