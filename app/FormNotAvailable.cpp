// Registered under its own code: the main window falls back to it for every entry whose
// code has no page class.
#include "FormNotAvailable.h"

#include "ProjectMessages.h"
#include "stripeskins.h"

using namespace zq::ui;

TForm_NotAvailable::TForm_NotAvailable(TModuleHost& host) : TModuleForm(host) {
    Name = L"Form_NotAvailable";
    SetColor(clWhite);
    Image_NotAvailable = &Make<TImage>();
    Image_NotAvailable->Name = L"Image_NotAvailable";
    Image_NotAvailable->SetParent(this);
    Stripe().CopyToPicture(64, Image_NotAvailable->Picture, 3, false, 1.0f);
    HTMLabel_NotAvailable = &Make<THTMLabel>();
    HTMLabel_NotAvailable->Name = L"HTMLabel_NotAvailable";
    HTMLabel_NotAvailable->SetParent(this);
    TFont f = HTMLabel_NotAvailable->Font();
    f.Height = -15;
    f.Color = RGB(64, 64, 64);
    HTMLabel_NotAvailable->SetFont(f);
    HTMLabel_NotAvailable->SetHTMLText({L"<P align=\"center\">" + MESSAGE_MODULE_NOT_AVAILABLE + L"</P>"});
    SetBounds(0, 0, 800, 500);
}

void TForm_NotAvailable::BoundsChanged() {
    TModuleForm::BoundsChanged();
    if (!HTMLabel_NotAvailable) return;
    const int w = Width(), h = Height();
    Image_NotAvailable->SetBounds((w - 64) / 2, h / 2 - 80, 64, 64);
    HTMLabel_NotAvailable->SetBounds(0, h / 2, w, 60);
}

const TModulePageRegistration<TForm_NotAvailable> notAvailableRegistration(MODULE_NOT_AVAILABLE);
