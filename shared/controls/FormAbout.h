// The about box: product name, version and the legal notice on the skin's background.
#pragma once

#include "HTMLabel.h"
#include "VurnButton.h"
#include "ui_component.h"
#include "ui_stdctrls.h"

#include <functional>
#include <string>

namespace zq::ui {

class TForm_About : public Form {
public:
    // translate applies the language to the new window (the window layer knows no
    // language); version is appended to Label_Version's text afterwards (none: the
    // designed text alone, as the text export wants it). The height follows the text.
    TForm_About(const std::wstring& version, const std::function<void(Form&)>& translate = {});
    std::wstring ClassName() const override { return L"TForm_About"; }

    TImage* Image_Background = nullptr;
    TLabel* Label_Product = nullptr;
    TLabel* Label_Version = nullptr;
    THTMLabel* HTMLabel_Legal = nullptr;
    TVurnButton* Button_Ok = nullptr;

protected:
    DWORD WindowStyle() const override;

private:
    void FitToText();
    DWORD WindowExStyle() const override { return WS_EX_TOPMOST; }
};

} // namespace zq::ui
