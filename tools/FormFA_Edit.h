// The dialog that edits one file association: its open command and its icon, each with
// a button that picks the program or the icon. The page sets and reads the fields and
// Confirmed.
#pragma once

#include "VurnButton.h"
#include "ui_component.h"
#include "ui_stdctrls.h"

#include <string>

class TModuleHost;

class TForm_FA_Edit : public zq::ui::Form {
public:
    explicit TForm_FA_Edit(TModuleHost& host);
    std::wstring ClassName() const override { return L"TForm_FA_Edit"; }

    zq::ui::TImage* Image_Icon = nullptr;
    zq::ui::TLabel* Label_EndungDESC = nullptr;
    zq::ui::TLabel* Label_Endung = nullptr;
    zq::ui::TLabel* Label_FormatDESC = nullptr;
    zq::ui::TLabel* Label_Format = nullptr;
    zq::ui::TLabel* Label_Command = nullptr;
    zq::ui::TEdit* Edit_Command = nullptr;
    zq::ui::TVurnButton* Button_Command = nullptr;
    zq::ui::TLabel* Label_IconFile = nullptr;
    zq::ui::TEdit* Edit_IconFile = nullptr;
    zq::ui::TVurnButton* Button_IconFile = nullptr;
    zq::ui::TVurnButton* Button_Ok = nullptr;
    zq::ui::TVurnButton* Button_Cancel = nullptr;

    // True only when closed with "Ok".
    bool Confirmed = false;

    // The ".." of the command: a program chosen in the open dialog becomes
    // "<program>" "%1".
    void ChooseProgramClick();
    // The ".." of the icon: the system's icon picker, started on the current icon file.
    void ChooseIconClick();

protected:
    DWORD WindowStyle() const override;

private:
    TModuleHost& host_;
};
