// The page the main window shows for a navigation entry whose own page is not part of
// this build: one translated sentence in the middle of the host panel.
#pragma once

#include "HTMLabel.h"
#include "global_Module.h"
#include "ui_stdctrls.h"

class TForm_NotAvailable : public TModuleForm {
public:
    explicit TForm_NotAvailable(TModuleHost& host);
    std::wstring ClassName() const override { return L"TForm_NotAvailable"; }

    zq::ui::TImage* Image_NotAvailable = nullptr;
    zq::ui::THTMLabel* HTMLabel_NotAvailable = nullptr;

protected:
    void BoundsChanged() override;
};
