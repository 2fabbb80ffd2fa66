// The rating dialog: stars from the program folder's skins, texts through the
// translation, closed with the chosen rating or none.
#include "Form_RateOnline.h"

#include "FormYesNo.h"
#include "global_Module.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "global.h"
#include "ui_layout.h"
#include "vurn_disk.h"

using namespace zq::ui;

namespace {

// Builds a modal rating dialog with five clickable star images, a rate button that stays disabled
// until a star is picked, and an abort button. The constructor creates, lays out, translates and
// skins the controls, then keeps the translated vote-count text so SetObject can fill in its
// placeholder later. StarClick stores the choice and ShowStars redraws the row from it.
// Rating_ShowRateDialog runs one dialog modally and returns its result, and a static initializer
// stores that function in the module's dialog table so pages ask for ratings through their host.
constexpr int kStarSize = 24;
// Distance between the left edges of neighbouring stars; the row is given kStarStep - kStarSize, a
// 6 pixel gap.
constexpr int kStarStep = 30;
constexpr int kStarsLeft = 112;
constexpr int kStarsTop = 112;
constexpr SIZE kClientSize{420, 200};
constexpr int kPadding = 16, kTextWidth = 380;
constexpr int kButtonsTop = 156;

// A star of the program folder's skins (or, without them, of the folder that holds the
// chosen skin); a missing file leaves a plain square of the star's size, so the row
// keeps its place.
TPicture StarPicture(const wchar_t* name) {
    TPicture p;
    // The program folder's "skins" subfolder is tried first; the fallback keeps everything of
    // Skin_Folder() up to and including its last backslash.
    std::wstring file = Skin_ProgramFolder() + L"\\skins\\" + name;
    if (!File_Exists(file)) {
        const std::wstring skin = Skin_Folder();
        // Without any backslash find_last_of gives npos, npos + 1 wraps to 0, and the bare file
        // name is tried.
        file = skin.substr(0, skin.find_last_of(L'\\') + 1) + name;
    }
    // Checked again because the fallback may be missing as well; a failed load also ends with the
    // blank square.
    if (!File_Exists(file) || !p.LoadFromFile(file)) p.SetSize(kStarSize, kStarSize);
    return p;
}

} // namespace

TForm_RateOnline::TForm_RateOnline() {
    Name = L"Form_RateOnline";
    Tag = 1;
    SetCaption(L"Objekt bewerten");
    SetColor(clWhite);
    SetClientSize(kClientSize.cx, kClientSize.cy);
    Form_CenterOnScreen(*this);

    HTMLabel_Rate_Header_ZQ7 = &Make<THTMLabel>();
    HTMLabel_Rate_Header_ZQ7->Name = L"HTMLabel_Rate_Header_ZQ7";
    HTMLabel_Rate_Header_ZQ7->Tag = 1;
    HTMLabel_Rate_Header_ZQ7->SetParent(this);
    HTMLabel_Rate_Header_ZQ7->SetHTMLText(
        {L"<b>Vielen Dank</b>, dass Sie Ihre Erfahrung mit anderen Benutzern teilen!"});

    auto label = [this](TLabel*& l, const wchar_t* name, const wchar_t* caption, int tag) {
        l = &Make<TLabel>();
        l->Name = name;
        l->Tag = tag;
        l->SetParent(this);
        l->SetCaption(caption);
    };
    label(Label_ObjectName, L"Label_ObjectName", L"", 0);
    // The label's font is copied, made bold and set back.
    TFont bold = Label_ObjectName->Font();
    bold.Bold = true;
    Label_ObjectName->SetFont(bold);
    label(Label_Rate_UserCount, L"Label_Rate_UserCount", L"%1 Benutzer haben dieses Objekt bisher bewertet", 1);
    label(Label_Bad, L"Label_Bad", L"schlecht", 1);
    label(Label_VeryGood, L"Label_VeryGood", L"sehr gut", 1);
    Label_Bad->AutoSize = false;
    Label_Bad->Alignment = 1;

    empty_ = StarPicture(L"feedbackstar_empty.png");
    full_ = StarPicture(L"feedbackstar_full.png");
    for (int i = 0; i < 5; ++i) {
        TImage*& img = Image[static_cast<size_t>(i)];
        img = &Make<TImage>();
        img->Name = L"Image" + std::to_wstring(i + 1);
        img->SetParent(this);
        img->Center = true;
        img->Cursor = IDC_HAND;
        // i is captured by value, so each image reports its own number, 1 to 5.
        img->OnClick = [this, i](Component*) { StarClick(i + 1); };
    }

    VurnButton_Rate = &MakeDialogButton(*this, *this, L"VurnButton_Rate", L"Bewerten", 0, 0);
    VurnButton_Abort = &MakeDialogButton(*this, *this, L"VurnButton_Abort", L"Abbrechen", 0, 0);

    // Top down: the thanks, the object and its votes; the row of stars between its two
    // words; the buttons at the bottom right.
    TBox column = TBox::Column(*this, *this, kPadding, 12, 6);
    column.Place(*HTMLabel_Rate_Header_ZQ7, kClientSize.cx - 2 * kPadding, 36);
    column.Skip(2);
    column.Place(*Label_ObjectName, kTextWidth, 16);
    column.Place(*Label_Rate_UserCount, kTextWidth, 16);
    TBox stars = TBox::Row(*this, *this, kPadding, kStarsTop, kStarStep - kStarSize).CentreAcross(kStarSize);
    stars.Place(*Label_Bad, kStarsLeft - kPadding - 8, 16);  // ends 8 pixels before the stars
    stars.Skip(2);
    for (TImage* img : Image) stars.Place(*img, kStarSize, kStarSize);
    stars.Skip(4);
    stars.Place(*Label_VeryGood, kTextWidth, 16);
    constexpr int buttonGap = 8;
    const int buttonWidth = VurnButton_Rate->Width();
    TBox buttons =
        TBox::Row(*this, *this, kClientSize.cx - kPadding - 2 * buttonWidth - buttonGap, kButtonsTop, buttonGap);
    for (TVurnButton* b : {VurnButton_Rate, VurnButton_Abort}) buttons.Place(*b, buttonWidth, b->Height());
    // Stays disabled until StarClick; the click handler below checks chosen_ as well.
    VurnButton_Rate->SetEnabled(false);
    VurnButton_Rate->OnClick = [this](Component*) {
        if (chosen_ < 1) return;
        // result_ changes only here, so closing the window any other way leaves
        // RATING_DIALOG_CANCELLED.
        result_ = chosen_;
        Close();
    };
    VurnButton_Abort->OnClick = [this](Component*) {
        result_ = RATING_DIALOG_CANCELLED;
        Close();
    };
    DefaultButton = VurnButton_Rate;
    CancelButton = VurnButton_Abort;

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    // Read after translation so it holds the translated "%1" text; SetObject formats from this
    // copy, so a second call still finds the placeholder the first one replaced in the caption.
    userCountText_ = Label_Rate_UserCount->Caption();
    ShowStars();
}

DWORD TForm_RateOnline::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // Carries the form's disabled state into the window style.
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

void TForm_RateOnline::SetObject(const std::wstring& objectName, uint32_t votes) {
    Label_ObjectName->SetCaption(objectName);
    Label_Rate_UserCount->SetCaption(Msg_Format(userCountText_, {std::to_wstring(votes)}));
}

void TForm_RateOnline::StarClick(int n) {
    // Numbers outside 1..5 change nothing and leave the rate button as it was.
    if (n < 1 || n > 5) return;
    chosen_ = n;
    VurnButton_Rate->SetEnabled(true);
    ShowStars();
}

void TForm_RateOnline::ShowStars() {
    // Stars before chosen_ are full: chosen_ 3 fills images 0 to 2, and 0 leaves all five empty.
    for (int i = 0; i < 5; ++i) Image[static_cast<size_t>(i)]->SetPicture(i < chosen_ ? full_ : empty_);
}

int Rating_ShowRateDialog(const std::wstring& objectName, uint32_t votes) {
    TForm_RateOnline dialog;
    dialog.SetObject(objectName, votes);
    Form_ShowModal(dialog);
    // The result is read after the modal loop returns; the dialog ends with this scope.
    return dialog.Result();
}

namespace {
const TDialogRegistration<TForm_RateOnline> rateRegistration(L"TForm_RateOnline");
// Every page that rates (programs, add-ons, autostart, services) asks through its host.
const bool ratingOffered = [] {
    Module_AreaDialogs().Rating = Rating_ShowRateDialog;
    return true;
}();
}
