// The undeleter's restore dialog.
#include "Form_UNDELETE_Target.h"

#include "FormYesNo.h"
#include "Form_UNDELETE_Drive.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "global.h"
#include "text_helpers.h"
#include "view_Undeleter.h"
#include "vurn_BrowseForFolder.h"

using namespace zq::ui;

namespace {
constexpr int kRestoreCell = 105;
} // namespace

TForm_UNDELETE_Target::TForm_UNDELETE_Target(TModuleHost& host) : host_(host) {
    Name = L"Form_UNDELETE_Target";
    SetCaption(L"Dateien wiederherstellen");
    Tag = 1;  // the caption is translated
    SetColor(clWhite);
    SetClientSize(520, 210);
    // Both dialogs share the same head; here it is sized to this dialog's 520×210 client area.
    UndeleteDialog_MakeHead(*this, 520, 210, kRestoreCell, Image_Background, Image1);
    HTMLabel_TargetFolder = &MakeControl<THTMLabel>(*this, *this, L"HTMLabel_TargetFolder", 96, 16, 408, 40);
    Label_Files = &MakeControl<TLabel>(*this, *this, L"Label_Files", 96, 60, 408, 18);
    Label_Files->AutoSize = false;
    Edit_TargetFolder = &MakeControl<TEdit>(*this, *this, L"Edit_TargetFolder", 96, 92, 370, 24);
    Edit_TargetFolder->TabStop = true;
    // The button's right edge is 472 + 32 = 504, the same right edge as the labels (96 + 408).
    VurnButton_Browse = &MakeDialogButton(*this, *this, L"VurnButton_Browse", L"...", 472, 91, 32, 26);

    VurnButton_Ok = &MakeDialogButton(*this, *this, L"VurnButton_Ok", L"Ok", 304, 166);
    VurnButton_Abort = &MakeDialogButton(*this, *this, L"VurnButton_Abort", L"Abbrechen", 408, 166);
    for (TVurnButton* b : {VurnButton_Browse, VurnButton_Ok, VurnButton_Abort}) b->TabStop = true;
    VurnButton_Browse->OnClick = [this](Component*) {
        // The folder dialog opens at the edit's trimmed folder. A blank answer, empty or only
        // spaces, leaves the typed folder untouched.
        const std::wstring chosen = Folder_BrowseDialog(MESSAGE_UNDELETER_ASKFOLDER_TITLE, Folder(), Handle());
        if (!Text_Trim(chosen).empty()) Edit_TargetFolder->SetText(chosen);
    };
    VurnButton_Ok->OnClick = [this](Component*) {
        // A folder is a drive path ("E:\...") or a share ("\\server\share").
        const std::wstring folder = Folder();
        // Size is checked before indexes 1 and 2 are read. "E:\Restore" passes through the colon
        // and backslash test, and "\\server\share" passes by its prefix. "E:", "E:Restore" and
        // "Restore" fail. The check is only on the text's form; it does not test whether the
        // folder exists.
        if (folder.size() < 3 || !((folder[1] == L':' && folder[2] == L'\\') || folder.starts_with(L"\\\\"))) {
            // On an invalid folder the warning goes through the host and the dialog stays open
            // with Result unchanged.
            host_.Show_Warning(Text_HtmlEscape(MESSAGE_UNDELETER_NOFOLDER));
            return;
        }
        Result = true;
        Close();
    };
    VurnButton_Abort->OnClick = [this](Component*) {
        Result = false;
        Close();
    };
    DefaultButton = VurnButton_Ok;
    CancelButton = VurnButton_Abort;
    OnShow = [this](Component*) { Edit_TargetFolder->SetFocus(); };

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    // The head text is set after translation, so it always shows the message escaped for HTML.
    HTMLabel_TargetFolder->SetHTMLText({Text_HtmlEscape(MESSAGE_UNDELETER_ASKFOLDER_TITLE)});
    VurnButton_Ok->SetCaption(MESSAGE_OK);
    VurnButton_Abort->SetCaption(MESSAGE_ABORT);
    Skin_ApplyButtonsInForm(*this);
    Form_CenterOnScreen(*this);
}

void TForm_UNDELETE_Target::SetFiles(int count, uint64_t bytes, const std::wstring& startFolder) {
    Label_Files->SetCaption(
        Msg_Format(Msg_ForCount(static_cast<uint64_t>(count), MESSAGE_UNDELETER_RESTORE_FILES, MESSAGE_UNDELETER_RESTORE_FILES_ONE),
                   {std::to_wstring(count), Undelete_SelectedSizeText(bytes)}));
    // The start folder goes in untrimmed; Folder trims it when it is read.
    Edit_TargetFolder->SetText(startFolder);
}

// Trimming lets "  E:\x" pass the Ok check, because its colon then lands at index 1.
std::wstring TForm_UNDELETE_Target::Folder() const { return Text_Trim(Edit_TargetFolder->Text()); }

DWORD TForm_UNDELETE_Target::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

namespace {
const TDialogRegistration<TForm_UNDELETE_Target> targetRegistration(L"TForm_UNDELETE_Target");
}
