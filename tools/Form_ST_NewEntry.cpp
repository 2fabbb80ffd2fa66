// The new-entry dialog of the autostart page.
#include "Form_ST_NewEntry.h"

#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "global.h"
#include "stripeskins.h"
#include "text_helpers.h"

using namespace zq::ui;

// Confirmed stays false until OK succeeds. Enter triggers OK and Escape triggers Cancel, through
// DefaultButton and CancelButton.
TForm_KSVD_ST_NewEntry::TForm_KSVD_ST_NewEntry(TModuleHost& host) : host_(host) {
    Name = L"Form_KSVD_ST_NewEntry";
    SetCaption(L"Neuer Autostart-Eintrag");
    SetColor(clWhite);
    SetClientSize(520, 250);

    Image1 = &MakeControl<TImage>(*this, *this, L"Image1", 12, 12, 48, 48);
    HTMLabel_Options_Tab5 = &MakeControl<THTMLabel>(*this, *this, L"HTMLabel_Options_Tab5", 72, 12, 436, 44, true);
    HTMLabel_Options_Tab5->SetHTMLText(
        {L"Geben Sie den Befehl und einen Namen f&uuml;r den neuen Eintrag ein. Das Programm wird dann mit Windows gestartet."});
    Label1 = &MakeControl<TLabel>(*this, *this, L"Label1", 72, 64, 300, 16, true);
    Label1->SetCaption(L"Befehl (Programm und Parameter):");
    // 398 pixels wide, so the "..." button fits at 476 on the same row.
    Edit_CommandLine = &MakeControl<TEdit>(*this, *this, L"Edit_CommandLine", 72, 84, 398, 23);
    Edit_CommandLine->TabStop = true;
    Button1 = &MakeDialogButton(*this, *this, L"Button1", L"...", 476, 83, 32, 25);
    Label2 = &MakeControl<TLabel>(*this, *this, L"Label2", 72, 116, 300, 16, true);
    Label2->SetCaption(L"Name des Eintrags:");
    Edit_Name = &MakeControl<TEdit>(*this, *this, L"Edit_Name", 72, 136, 436, 23);
    Edit_Name->TabStop = true;
    CheckBox_AllUsers = &MakeControl<TCheckBox>(*this, *this, L"CheckBox_AllUsers", 72, 170, 436, 20, true);
    CheckBox_AllUsers->SetCaption(L"F\u00fcr alle Benutzer starten");
    CheckBox_AllUsers->SetColor(clWhite);
    CheckBox_AllUsers->TabStop = true;

    Button_Ok = &MakeDialogButton(*this, *this, L"Button_Ok", L"OK", 308, 208);
    Button_Cancel = &MakeDialogButton(*this, *this, L"Button_Cancel", L"Abbrechen", 412, 208);
    for (TVurnButton* b : {Button1, Button_Ok, Button_Cancel}) b->TabStop = true;
    Button1->OnClick = [this](Component*) { Button1Click(); };
    Button_Ok->OnClick = [this](Component*) { Button_OkClick(); };
    Button_Cancel->OnClick = [this](Component*) {
        // Reset explicitly, so a dialog reused after an earlier OK reports a cancel.
        Confirmed = false;
        Close();
    };
    DefaultButton = Button_Ok;
    CancelButton = Button_Cancel;
    OnShow = [this](Component*) { Edit_CommandLine->SetFocus(); };

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    Form_CenterOnScreen(*this);
}

void TForm_KSVD_ST_NewEntry::SetStripeIcon(int index) {
    TPicture icon;
    // The picture changes only when the strip copy succeeds; otherwise the previous one stays.
    if (Stripe().CopyToPicture(48, icon, index, false, 1.0f)) Image1->SetPicture(icon);
}

void TForm_KSVD_ST_NewEntry::Button1Click() {
    const std::vector<std::wstring> chosen = host_.AskOpenFiles(L"Executeable", L"*.exe", L"");
    // A cancelled open dialog returns nothing and leaves the field as it was. Only the first file
    // is used, as the path without parameters.
    if (!chosen.empty()) Edit_CommandLine->SetText(chosen.front());
}

void TForm_KSVD_ST_NewEntry::Button_OkClick() {
    // Fields holding only whitespace count as empty; the dialog then stays open.
    if (Text_Trim(Edit_CommandLine->Text()).empty() || Text_Trim(Edit_Name->Text()).empty()) {
        host_.Show_Warning(Text_HtmlEscape(MESSAGE_ST_COMMAND_OR_NAME_EMPTY));
        return;
    }
    Confirmed = true;
    Close();
}

DWORD TForm_KSVD_ST_NewEntry::WindowStyle() const {
    // A captioned popup with a system menu, without the thick frame or minimise and maximise
    // boxes; WS_DISABLED follows Enabled().
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

namespace {
// A file-scope registration object for the dialog under its class name, built during static
// initialisation.
const TDialogRegistration<TForm_KSVD_ST_NewEntry> newEntryRegistration(L"TForm_KSVD_ST_NewEntry");
}
