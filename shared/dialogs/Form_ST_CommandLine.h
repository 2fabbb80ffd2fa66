// The small dialog that edits one command line: the autostart page uses it for an
// entry's command and the programs page for an uninstall command. The caller sets and
// reads Edit1 and Confirmed.
#pragma once

#include "HTMLabel.h"
#include "VurnButton.h"
#include "ui_component.h"
#include "ui_stdctrls.h"

class TForm_KSVD_ST_CommandLine : public zq::ui::Form {
public:
    TForm_KSVD_ST_CommandLine();
    std::wstring ClassName() const override { return L"TForm_KSVD_ST_CommandLine"; }

    zq::ui::TImage* Image1 = nullptr;
    zq::ui::THTMLabel* HTMLabel_ST_ChangeCommandline = nullptr;
    zq::ui::TLabel* Label1 = nullptr;
    zq::ui::TEdit* Edit1 = nullptr;
    zq::ui::TVurnButton* Button_Ok = nullptr;
    zq::ui::TVurnButton* Button_Cancel = nullptr;

    // True only when closed with OK.
    bool Confirmed = false;

    // The picture: the icon strip's cell at 48 pixels.
    void SetStripeIcon(int index);
    // The description above the edit (HTML).
    void SetDescription(const std::wstring& html);

protected:
    DWORD WindowStyle() const override;
};
