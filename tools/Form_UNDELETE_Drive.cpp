// The undeleter's drive dialog.
#include "Form_UNDELETE_Drive.h"

#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "global.h"
#include "stripeskins.h"

#include <algorithm>

using namespace zq::ui;

namespace {
constexpr int kDriveCell = 47;
} // namespace

// Builds the head of both undeleter dialogs. The background is stretched and client-aligned, so it
// keeps covering the client area when the form changes size. The 64×64 icon always sits at 16,16,
// left of the text column that starts at x 96 in both dialogs.
void UndeleteDialog_MakeHead(Form& form, int width, int height, int iconCell, TImage*& background, TImage*& icon) {
    background = &MakeControl<TImage>(form, form, L"Image_Background", 0, 0, width, height);
    background->Stretch = true;
    background->SetAlign(TAlign::alClient);
    background->SetPicture(Msg_BackgroundPicture());
    icon = &MakeControl<TImage>(form, form, L"Image1", 16, 16, 64, 64);
    TPicture picture;
    // If the stripe cannot copy the cell, the icon control stays without a picture and the dialog
    // still opens.
    if (Stripe().CopyToPicture(64, picture, iconCell, false, 1.0f)) icon->SetPicture(picture);
}

TForm_UNDELETE_Drive::TForm_UNDELETE_Drive() {
    Name = L"Form_UNDELETE_Drive";
    SetCaption(L"Laufwerk wählen");
    Tag = 1;  // the caption is translated
    SetColor(clWhite);
    SetClientSize(460, 190);
    // The head gets the same 460×190 as the client size, so the background starts out covering the
    // whole client area.
    UndeleteDialog_MakeHead(*this, 460, 190, kDriveCell, Image_Background, Image1);
    HTMLabel_SelectDrive = &MakeControl<THTMLabel>(*this, *this, L"HTMLabel_SelectDrive", 96, 16, 348, 60, true);
    HTMLabel_SelectDrive->SetHTMLText(
        {L"Bitte wählen Sie aus, auf welchem Laufwerk nach gelöschten Dateien gesucht werden soll."});
    DriveComboBoxEx1 = &MakeControl<TComboBox>(*this, *this, L"DriveComboBoxEx1", 96, 88, 200, 24);
    DriveComboBoxEx1->TabStop = true;

    VurnButton_Ok = &MakeDialogButton(*this, *this, L"VurnButton_Ok", L"Ok", 244, 146);
    VurnButton_Abort = &MakeDialogButton(*this, *this, L"VurnButton_Abort", L"Abbrechen", 348, 146);
    for (TVurnButton* b : {VurnButton_Ok, VurnButton_Abort}) {
        b->TabStop = true;
        b->Anchors = {false, false, true, true};
    }
    VurnButton_Ok->OnClick = [this](Component*) {
        // Ok with no drive chosen (an empty list leaves the index at -1) closes with Result false,
        // the same outcome as Abort.
        Result = !ChosenDrive().empty();
        Close();
    };
    VurnButton_Abort->OnClick = [this](Component*) {
        Result = false;
        Close();
    };
    DefaultButton = VurnButton_Ok;
    CancelButton = VurnButton_Abort;
    OnShow = [this](Component*) { DriveComboBoxEx1->SetFocus(); };

    // Translation runs after every control exists. Ok and Abort then get their captions from the
    // shared messages, which overrides whatever the translation put there.
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    VurnButton_Ok->SetCaption(MESSAGE_OK);
    VurnButton_Abort->SetCaption(MESSAGE_ABORT);
    Skin_ApplyButtonsInForm(*this);
    Form_CenterOnScreen(*this);
}

void TForm_UNDELETE_Drive::SetDrives(const std::vector<std::wstring>& drives, int chosen) {
    DriveComboBoxEx1->SetItems(drives);
    // The starting index is clamped into the list. For example, with 3 drives a chosen 5 becomes 2
    // and a chosen -1 becomes 0. An empty list gets -1, so ChosenDrive returns empty.
    DriveComboBoxEx1->SetItemIndex(drives.empty() ? -1 : std::clamp(chosen, 0, int(drives.size()) - 1));
}

std::wstring TForm_UNDELETE_Drive::ChosenDrive() const {
    const int i = DriveComboBoxEx1->ItemIndex();
    // The bounds check covers both -1 and an index past the current items.
    return i >= 0 && i < int(DriveComboBoxEx1->Items.size()) ? DriveComboBoxEx1->Items[size_t(i)] : std::wstring{};
}

DWORD TForm_UNDELETE_Drive::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // A form that is disabled when its style is read gets WS_DISABLED with its window.
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

namespace {
const TDialogRegistration<TForm_UNDELETE_Drive> driveRegistration(L"TForm_UNDELETE_Drive");
}
