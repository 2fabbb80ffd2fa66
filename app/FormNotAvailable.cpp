// Registered under its own code: the main window falls back to it for every entry whose
// code has no page class.
#include "FormNotAvailable.h"

#include "ProjectMessages.h"
#include "stripeskins.h"
#include "ui_layout.h"

using namespace zq::ui;

namespace {

constexpr SIZE kNotAvailableSize{800, 500};
constexpr int kPictureSize = 64, kTextHeight = 60, kGap = 16;

} // namespace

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
    SetBounds(0, 0, kNotAvailableSize.cx, kNotAvailableSize.cy);
}

void TForm_NotAvailable::BoundsChanged() {
    TModuleForm::BoundsChanged();
    if (!HTMLabel_NotAvailable) return;
    // The picture centred above the page's middle, the text across the page from there.
    const int w = Width();
    TBox column = TBox::Column(*this, *this, 0, Height() / 2 - kPictureSize - kGap, kGap).CentreAcross(w);
    column.Place(*Image_NotAvailable, kPictureSize, kPictureSize);
    column.Place(*HTMLabel_NotAvailable, w, kTextHeight);
}

const TModulePageRegistration<TForm_NotAvailable> notAvailableRegistration(MODULE_NOT_AVAILABLE);
