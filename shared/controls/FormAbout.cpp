// The about box.
#include "FormAbout.h"

#include "FormYesNo.h"
#include "SkinAll.h"

namespace zq::ui {

TForm_About::TForm_About(const std::wstring& version, const std::function<void(Form&)>& translate) {
    Name = L"Form_About";
    SetColor(clWhite);
    SetClientSize(417, 372);
    Form_CenterOnScreen(*this);

    Image_Background = &Make<TImage>();
    Image_Background->Name = L"Image_Background";
    Image_Background->SetParent(this);
    Image_Background->SetBounds(0, 0, 417, 372);
    Image_Background->Stretch = true;
    Image_Background->SetPicture(Msg_BackgroundPicture());

    Label_Product = &Make<TLabel>();
    Label_Product->Name = L"Label_Product";
    Label_Product->SetParent(this);
    Label_Product->SetBounds(24, 24, 360, 24);
    TFont big = Label_Product->Font();
    big.Height = -20;
    big.Bold = true;
    big.Color = RGB(0x2A, 0x2E, 0x38);
    Label_Product->SetFont(big);
    Label_Product->SetCaption(L"Quorvane Tidewell 7");

    Label_Version = &Make<TLabel>();
    Label_Version->Name = L"Label_Version";
    Label_Version->Tag = 1;
    Label_Version->SetParent(this);
    Label_Version->SetBounds(24, 56, 360, 16);
    Label_Version->SetCaption(L"Version");

    HTMLabel_Legal = &Make<THTMLabel>();
    HTMLabel_Legal->Name = L"HTMLabel_Legal";
    HTMLabel_Legal->Tag = 1;
    HTMLabel_Legal->SetParent(this);
    HTMLabel_Legal->SetBounds(24, 92, 369, 220);
    HTMLabel_Legal->SetHTMLText(
        {L"<b>Quorvane Tidewell 7</b><br>",
         L"Copyright &copy; Quorvane. Alle Rechte vorbehalten.<br><br>",
         L"Dieses Programm wird ohne jede Gew&auml;hrleistung bereitgestellt. Legen Sie vor dem Entfernen von "
         L"Programmen und Registrierungseintr&auml;gen eine Sicherung an.<br><br>",
         L"Danke an alle, die mit Berichten, &Uuml;bersetzungen und Ideen geholfen haben."});

    Button_Ok = &Make<TVurnButton>();
    Button_Ok->Name = L"Button_Ok";
    Button_Ok->Tag = 1;
    Button_Ok->SetParent(this);
    Button_Ok->AutoWidth = false;
    Button_Ok->AlignWithMargins = false;
    Button_Ok->SetBounds(417 - 96 - 16, 372 - 29 - 16, 96, 29);
    Button_Ok->SetCaption(L"Ok");
    Button_Ok->OnClick = [this](Component*) { Close(); };
    DefaultButton = CancelButton = Button_Ok;
    OnShow = [this](Component*) { Button_Ok->SetFocus(); };
    if (translate) translate(*this);
    Skin_ApplyButtonsInForm(*this);

    // The version is added after the designed text, so a translation keeps it.
    Label_Version->SetCaption(Label_Version->Caption() + L" " + version);
}

DWORD TForm_About::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

} // namespace zq::ui
