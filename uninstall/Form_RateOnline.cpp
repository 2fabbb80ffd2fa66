// The rating dialog: stars from the program folder's skins, texts through the
// translation, closed with the chosen rating or none.
#include "Form_RateOnline.h"

#include "FormYesNo.h"
#include "global_Module.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "global.h"
#include "vurn_disk.h"

using namespace zq::ui;

namespace {

constexpr int kStarSize = 24;
constexpr int kStarStep = 30;
constexpr int kStarsLeft = 112;
constexpr int kStarsTop = 112;

// A star of the program folder's skins (or, without them, of the folder that holds the
// chosen skin); a missing file leaves a plain square of the star's size, so the row
// keeps its place.
TPicture StarPicture(const wchar_t* name) {
    TPicture p;
    std::wstring file = Skin_ProgramFolder() + L"\\skins\\" + name;
    if (!File_Exists(file)) {
        const std::wstring skin = Skin_Folder();
        file = skin.substr(0, skin.find_last_of(L'\\') + 1) + name;
    }
    if (!File_Exists(file) || !p.LoadFromFile(file)) p.SetSize(kStarSize, kStarSize);
    return p;
}

} // namespace

TForm_RateOnline::TForm_RateOnline() {
    Name = L"Form_RateOnline";
    Tag = 1;
    SetCaption(L"Objekt bewerten");
    SetColor(clWhite);
    SetClientSize(420, 200);
    Form_CenterOnScreen(*this);

    HTMLabel_Rate_Header_ZQ7 = &Make<THTMLabel>();
    HTMLabel_Rate_Header_ZQ7->Name = L"HTMLabel_Rate_Header_ZQ7";
    HTMLabel_Rate_Header_ZQ7->Tag = 1;
    HTMLabel_Rate_Header_ZQ7->SetParent(this);
    HTMLabel_Rate_Header_ZQ7->SetBounds(16, 12, 388, 36);
    HTMLabel_Rate_Header_ZQ7->SetHTMLText(
        {L"<b>Vielen Dank</b>, dass Sie Ihre Erfahrung mit anderen Benutzern teilen!"});

    auto label = [this](TLabel*& l, const wchar_t* name, const wchar_t* caption, int tag, int x, int y) {
        l = &Make<TLabel>();
        l->Name = name;
        l->Tag = tag;
        l->SetParent(this);
        l->SetBounds(x, y, 380, 16);
        l->SetCaption(caption);
    };
    label(Label_ObjectName, L"Label_ObjectName", L"", 0, 16, 56);
    TFont bold = Label_ObjectName->Font();
    bold.Bold = true;
    Label_ObjectName->SetFont(bold);
    label(Label_Rate_UserCount, L"Label_Rate_UserCount", L"%1 Benutzer haben dieses Objekt bisher bewertet", 1, 16, 78);
    label(Label_Bad, L"Label_Bad", L"schlecht", 1, 16, kStarsTop + 4);
    label(Label_VeryGood, L"Label_VeryGood", L"sehr gut", 1, kStarsLeft + 5 * kStarStep + 4, kStarsTop + 4);
    Label_Bad->AutoSize = false;
    Label_Bad->Alignment = 1;
    Label_Bad->SetBounds(16, kStarsTop + 4, kStarsLeft - 24, 16);

    empty_ = StarPicture(L"feedbackstar_empty.png");
    full_ = StarPicture(L"feedbackstar_full.png");
    for (int i = 0; i < 5; ++i) {
        TImage*& img = Image[static_cast<size_t>(i)];
        img = &Make<TImage>();
        img->Name = L"Image" + std::to_wstring(i + 1);
        img->SetParent(this);
        img->Center = true;
        img->Cursor = IDC_HAND;
        img->SetBounds(kStarsLeft + i * kStarStep, kStarsTop, kStarSize, kStarSize);
        img->OnClick = [this, i](Component*) { StarClick(i + 1); };
    }

    VurnButton_Rate = &MakeDialogButton(*this, *this, L"VurnButton_Rate", L"Bewerten", 204, 156);
    VurnButton_Abort = &MakeDialogButton(*this, *this, L"VurnButton_Abort", L"Abbrechen", 308, 156);
    VurnButton_Rate->SetEnabled(false);
    VurnButton_Rate->OnClick = [this](Component*) {
        if (chosen_ < 1) return;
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
    userCountText_ = Label_Rate_UserCount->Caption();
    ShowStars();
}

DWORD TForm_RateOnline::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

void TForm_RateOnline::SetObject(const std::wstring& objectName, uint32_t votes) {
    Label_ObjectName->SetCaption(objectName);
    Label_Rate_UserCount->SetCaption(Msg_Format(userCountText_, {std::to_wstring(votes)}));
}

void TForm_RateOnline::StarClick(int n) {
    if (n < 1 || n > 5) return;
    chosen_ = n;
    VurnButton_Rate->SetEnabled(true);
    ShowStars();
}

void TForm_RateOnline::ShowStars() {
    for (int i = 0; i < 5; ++i) Image[static_cast<size_t>(i)]->SetPicture(i < chosen_ ? full_ : empty_);
}

int Rating_ShowRateDialog(const std::wstring& objectName, uint32_t votes) {
    TForm_RateOnline dialog;
    dialog.SetObject(objectName, votes);
    Form_ShowModal(dialog);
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
