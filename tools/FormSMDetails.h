// The details of one service: its display and key names, its description, the services it
// needs and the services that need it (display names; "ID=" and the key name for one the
// service manager does not know).
#pragma once

#include "VurnButton.h"
#include "ui_component.h"
#include "ui_listview.h"
#include "ui_stdctrls.h"

#include <string>

class TForm_SMDetails : public zq::ui::Form {
public:
    TForm_SMDetails();
    std::wstring ClassName() const override { return L"TForm_SMDetails"; }

    void Button_OkClick() { Close(); }

    zq::ui::TLabel* Label_NameCaption = nullptr;
    zq::ui::TLabel* Label_DienstName = nullptr;
    zq::ui::TLabel* Label_IDCaption = nullptr;
    zq::ui::TLabel* Label_DienstID = nullptr;
    zq::ui::TLabel* Label_DescriptionCaption = nullptr;
    zq::ui::TMemo* Memo1 = nullptr;
    zq::ui::TLabel* Label_DependsOn = nullptr;
    zq::ui::TListBox* ListBox1 = nullptr;
    zq::ui::TLabel* Label_NeededBy = nullptr;
    zq::ui::TListBox* ListBox2 = nullptr;
    zq::ui::TPanel* Panel_Footer = nullptr;
    zq::ui::TVurnButton* Button_Ok = nullptr;

protected:
    DWORD WindowStyle() const override;
    DWORD WindowExStyle() const override { return WS_EX_DLGMODALFRAME; }
};
