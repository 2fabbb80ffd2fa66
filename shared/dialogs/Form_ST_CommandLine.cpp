// The command-line dialog: no checks of its own, OK and Cancel only say which it was.
#include "Form_ST_CommandLine.h"

#include "FormYesNo.h"
#include "global_Module.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "global.h"
#include "stripeskins.h"

using namespace zq::ui;

// Controls are placed at fixed client coordinates. Translation, skinning and centring run last,
// once every control exists.
TForm_KSVD_ST_CommandLine::TForm_KSVD_ST_CommandLine() {
    Name = L"Form_KSVD_ST_CommandLine";
    SetCaption(L"Kommandozeile bearbeiten");
    SetColor(clWhite);
    SetClientSize(520, 178);

    Image1 = &MakeControl<TImage>(*this, *this, L"Image1", 12, 12, 48, 48);
    HTMLabel_ST_ChangeCommandline =
        &MakeControl<THTMLabel>(*this, *this, L"HTMLabel_ST_ChangeCommandline", 72, 12, 436, 52, true);
    HTMLabel_ST_ChangeCommandline->SetHTMLText(
        {L"Hier k&ouml;nnen Sie die Kommandozeile des Eintrags &auml;ndern."});
    Label1 = &MakeControl<TLabel>(*this, *this, L"Label1", 72, 74, 200, 16, true);
    Label1->SetCaption(L"Kommandozeile:");
    Edit1 = &MakeControl<TEdit>(*this, *this, L"Edit1", 72, 94, 436, 22);
    Edit1->TabStop = true;

    Button_Ok = &MakeDialogButton(*this, *this, L"Button_Ok", L"OK", 308, 136);
    Button_Cancel = &MakeDialogButton(*this, *this, L"Button_Cancel", L"Abbrechen", 412, 136);
    // The two buttons differ only in the flag they set; Confirmed is the only result either leaves
    // behind.
    Button_Ok->OnClick = [this](Component*) {
        Confirmed = true;
        Close();
    };
    Button_Cancel->OnClick = [this](Component*) {
        Confirmed = false;
        Close();
    };
    DefaultButton = Button_Ok;
    CancelButton = Button_Cancel;
    // Focus goes to the edit box each time the form is shown, not only on the first show.
    OnShow = [this](Component*) { Edit1->SetFocus(); };

    // Runs after the German captions above are set, so the translation can replace them.
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    Form_CenterOnScreen(*this);
}

void TForm_KSVD_ST_CommandLine::SetStripeIcon(int index) {
    TPicture icon;
    // The picture is replaced only when the copy succeeds; otherwise the current image stays.
    if (Stripe().CopyToPicture(48, icon, index, false, 1.0f)) Image1->SetPicture(icon);
}

void TForm_KSVD_ST_CommandLine::SetDescription(const std::wstring& html) {
    HTMLabel_ST_ChangeCommandline->SetHTMLText({html});
}

DWORD TForm_KSVD_ST_CommandLine::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // No sizing frame and no minimise or maximise boxes, and the disabled bit follows Enabled().
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

namespace {
// A namespace-scope object, so the dialog's registration under this class name happens during
// static initialisation.
const TDialogRegistration<TForm_KSVD_ST_CommandLine> dialogRegistration(L"TForm_KSVD_ST_CommandLine");
}
