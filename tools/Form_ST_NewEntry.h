// The autostart page's dialog for a new entry: a command (typed or chosen as a program
// file), a name and whether the entry starts for every user. The caller reads the fields
// and Confirmed.
#pragma once

#include "HTMLabel.h"
#include "VurnButton.h"
#include "global_Module.h"
#include "ui_component.h"
#include "ui_stdctrls.h"

class TForm_KSVD_ST_NewEntry : public zq::ui::Form {
public:
    explicit TForm_KSVD_ST_NewEntry(TModuleHost& host);
    std::wstring ClassName() const override { return L"TForm_KSVD_ST_NewEntry"; }

    zq::ui::TImage* Image1 = nullptr;
    zq::ui::THTMLabel* HTMLabel_Options_Tab5 = nullptr;
    zq::ui::TLabel* Label1 = nullptr;
    zq::ui::TEdit* Edit_CommandLine = nullptr;
    zq::ui::TVurnButton* Button1 = nullptr;
    zq::ui::TLabel* Label2 = nullptr;
    zq::ui::TEdit* Edit_Name = nullptr;
    zq::ui::TCheckBox* CheckBox_AllUsers = nullptr;
    zq::ui::TVurnButton* Button_Ok = nullptr;
    zq::ui::TVurnButton* Button_Cancel = nullptr;

    // True only when closed with OK and both fields filled.
    bool Confirmed = false;

    // The picture: the icon strip's cell at 48 pixels.
    void SetStripeIcon(int index);
    // The "..." button: a program file chosen in the open dialog becomes the command.
    void Button1Click();
    // OK: closes only when command and name are not blank, else says so and stays open.
    void Button_OkClick();

protected:
    DWORD WindowStyle() const override;

private:
    TModuleHost& host_;
};
