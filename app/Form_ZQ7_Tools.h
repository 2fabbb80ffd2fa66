// The tools page: the eight system tools of the program, each with its icon, name and
// description from the module catalogue and a button that opens it as its navigation
// entry does.
#pragma once

#include "HTMLabel.h"
#include "VurnButton.h"
#include "global_Module.h"
#include "ui_stdctrls.h"

#include <array>
#include <string>

class TForm_ZQ7Tools : public TModuleForm {
public:
    explicit TForm_ZQ7Tools(TModuleHost& host);
    std::wstring ClassName() const override { return L"TForm_ZQ7Tools"; }

    // One tool's controls, in the order the page shows them.
    struct Tool {
        const wchar_t* Code = nullptr;
        zq::ui::TImage* Image = nullptr;
        zq::ui::TLabel* Label_BIG = nullptr;
        zq::ui::THTMLabel* HTMLabel = nullptr;
        zq::ui::TVurnButton* VurnButton_Start = nullptr;
    };
    // DC, RC, IC, ST, SM, UNDELETER, FA, BACKUPS.
    std::array<Tool, 8> Tools{};
    zq::ui::TPanel* Panel_Unten = nullptr;

protected:
    void BoundsChanged() override;

private:
    void LayoutControls();
};
