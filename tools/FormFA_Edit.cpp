// The edit dialog of the file associations page.
#include "FormFA_Edit.h"

#include "FormYesNo.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "global.h"
#include "global_Module.h"
#include "nogui_FileAssociator.h"
#include "ui_gdi.h"

#include <shlobj.h>

using namespace zq::ui;

namespace {
// Both edit fields start at this left edge and share this width, so each ".." button sits 8 pixels
// to their right, at 112 + 360 + 8 = 480.
constexpr int kEditLeft = 112;
constexpr int kEditWidth = 360;
} // namespace

// The dialog is built in full before translation, skinning and centring run at the end, so those
// three calls see every control.
TForm_FA_Edit::TForm_FA_Edit(TModuleHost& host) : host_(host) {
    Name = L"Form_FA_Edit";
    SetCaption(L"Dateizuordnung bearbeiten");
    Tag = 1;  // the caption is translated
    SetColor(clWhite);
    SetClientSize(536, 232);

    Image_Icon = &MakeControl<TImage>(*this, *this, L"Image_Icon", 16, 16, 32, 32);
    Image_Icon->Center = true;
    // Each label is 18 pixels high and keeps its width. The last flag goes to MakeControl: the
    // extension and format labels pass false and start empty, because the page fills them in.
    const auto label = [this](TLabel*& l, const wchar_t* name, const wchar_t* caption, int left, int top, int width,
                              bool translated) {
        l = &MakeControl<TLabel>(*this, *this, name, left, top, width, 18, translated);
        l->AutoSize = false;
        l->SetCaption(caption);
    };
    label(Label_EndungDESC, L"Label_EndungDESC", L"Datei-Endung:", 64, 16, 120, true);
    label(Label_Endung, L"Label_Endung", L"", 184, 16, 336, false);
    label(Label_FormatDESC, L"Label_FormatDESC", L"Format:", 64, 36, 120, true);
    label(Label_Format, L"Label_Format", L"", 184, 36, 336, false);
    TFont bold = Label_Endung->Font();
    bold.Bold = true;
    Label_Endung->SetFont(bold);

    label(Label_Command, L"Label_Command", L"Öffnen mit:", 16, 80, 92, true);
    Edit_Command = &MakeControl<TEdit>(*this, *this, L"Edit_Command", kEditLeft, 77, kEditWidth, 22);
    Edit_Command->TabStop = true;
    Button_Command = &MakeDialogButton(*this, *this, L"Button_Command", L"..", kEditLeft + kEditWidth + 8, 74, 40, 28);
    Button_Command->OnClick = [this](Component*) { ChooseProgramClick(); };

    label(Label_IconFile, L"Label_IconFile", L"Symbol:", 16, 120, 92, true);
    Edit_IconFile = &MakeControl<TEdit>(*this, *this, L"Edit_IconFile", kEditLeft, 117, kEditWidth, 22);
    Edit_IconFile->TabStop = true;
    Button_IconFile =
        &MakeDialogButton(*this, *this, L"Button_IconFile", L"..", kEditLeft + kEditWidth + 8, 114, 40, 28);
    Button_IconFile->OnClick = [this](Component*) { ChooseIconClick(); };

    Button_Ok = &MakeDialogButton(*this, *this, L"Button_Ok", L"Ok", 324, 184);
    Button_Cancel = &MakeDialogButton(*this, *this, L"Button_Cancel", L"Abbrechen", 428, 184);
    // Confirmed is set before Close, so the page can read it once the dialog is gone. Cancel sets
    // it false again, so a dialog that is shown a second time does not keep an earlier "Ok".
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
    // Focus goes to the command when the dialog appears, because the command is the field most
    // edits change.
    OnShow = [this](Component*) { Edit_Command->SetFocus(); };

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    Form_CenterOnScreen(*this);
}

void TForm_FA_Edit::ChooseProgramClick() {
    // Only the first chosen file is used. An empty list, from a cancelled dialog, leaves the
    // command as it was.
    const std::vector<std::wstring> files = host_.AskOpenFiles(L"Executeable Files", L"*.exe", L"");
    if (files.empty()) return;
    Edit_Command->SetText(FA_CommandForProgram(files.front()));
}

void TForm_FA_Edit::ChooseIconClick() {
    std::wstring file;
    int32_t index = 0;
    // FA_IconPickerStart derives the file and index that the picker opens on from the current icon
    // text and the command. It writes them into file and index.
    FA_IconPickerStart(Edit_IconFile->Text(), Edit_Command->Text(), file, index);
    std::wstring buffer = file;
    // PickIconDlg writes the chosen path into this buffer. The buffer is grown to at least
    // MAX_PATH characters plus one for the terminator. For example, a 20-character path gives a
    // 261-character buffer.
    buffer.resize(std::max<size_t>(buffer.size(), MAX_PATH) + 1);
    int chosen = index;
    // When the picker returns zero, nothing changes: neither the text nor the preview.
    if (!::PickIconDlg(Handle(), buffer.data(), static_cast<UINT>(buffer.size()), &chosen)) return;
    // Cuts the buffer back to the terminator that PickIconDlg wrote, so the appended index does
    // not follow padding.
    buffer.resize(wcslen(buffer.c_str()));
    Edit_IconFile->SetText(buffer + L"," + std::to_wstring(chosen));
    HICON icon = nullptr;
    // One large icon is asked for. If none comes back, the text is already updated but the preview
    // keeps the old picture.
    if (::ExtractIconExW(buffer.c_str(), chosen, &icon, nullptr, 1) && icon) {
        zq::unique_hicon owned(icon);
        Bitmap32 picture(32, 32);
        zq::unique_hdc dc(::CreateCompatibleDC(nullptr));
        BITMAPINFO bi{};
        // A 32x32 section with 32 bits per pixel. The negative height makes the rows run top-down.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        zq::unique_hgdiobj bmp(::CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        // If the section cannot be made, the edit already shows the new icon but the preview stays
        // as it was.
        if (!bmp) return;
        const HGDIOBJ old = ::SelectObject(dc.get(), bmp.get());
        // The background is filled white first so the icon's transparent parts match the dialog's
        // white background.
        RECT r{0, 0, 32, 32};
        ::FillRect(dc.get(), &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        ::DrawIconEx(dc.get(), 0, 0, owned.get(), 32, 32, 0, nullptr, DI_NORMAL);
        // The picture is copied out while the section is still selected, and the old object is
        // restored afterwards.
        picture = Bitmap32::FromDC(dc.get(), 0, 0, 32, 32);
        ::SelectObject(dc.get(), old);
        Image_Icon->SetPicture(picture);
    }
}

// A popup with a caption and a system menu, but no sizing frame. WS_DISABLED follows the form's
// enabled state.
DWORD TForm_FA_Edit::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

namespace {
// A namespace-scope object, so it runs during static initialisation and registers the dialog under
// this class name.
const TDialogRegistration<TForm_FA_Edit> editRegistration(L"TForm_FA_Edit");
}
