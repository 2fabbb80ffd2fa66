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
    HTMLabel_Legal->AutoSizing = true;  // wraps at its width, grows downwards
    HTMLabel_Legal->SetHTMLText(
        {L"Copyright &copy; Quorvane. Alle Rechte vorbehalten.<br><br>",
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
    Button_Ok->SetCaption(L"OK");
    Button_Ok->OnClick = [this](Component*) { Close(); };
    DefaultButton = CancelButton = Button_Ok;
    OnShow = [this](Component*) { Button_Ok->SetFocus(); };
    if (translate) translate(*this);
    Skin_ApplyButtonsInForm(*this);
    FitToText();

    // The version is added after the designed text, so a translation keeps it; the export
    // passes none, so that only the designed text reaches the language file.
    if (!version.empty()) Label_Version->SetCaption(Label_Version->Caption() + L" " + version);
}

// The legal text is as long as its language makes it: the box grows or shrinks to it, so
// the button follows the last line instead of leaving a blank band above itself.
void TForm_About::FitToText() {
    constexpr int margin = 16;
    const HtmlRenderOptions o{HTMLabel_Legal->Font(), HTMLabel_Legal->Images, HTMLabel_Legal->WordWrap,
                              HTMLabel_Legal->Width()};
    const int textHeight = Html_Render(nullptr, HTMLabel_Legal->HTMLTextJoined(), o, 0, 0, false).cy;
    HTMLabel_Legal->SetBounds(HTMLabel_Legal->Left(), HTMLabel_Legal->Top(), HTMLabel_Legal->Width(), textHeight);
    const int buttonTop = HTMLabel_Legal->Top() + textHeight + margin;
    Button_Ok->SetBounds(Button_Ok->Left(), buttonTop, Button_Ok->Width(), Button_Ok->Height());
    const int height = buttonTop + Button_Ok->Height() + margin;
    SetClientSize(ClientWidth(), height);
    Image_Background->SetBounds(0, 0, ClientWidth(), height);
    Form_CenterOnScreen(*this);
}

DWORD TForm_About::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

} // namespace zq::ui
