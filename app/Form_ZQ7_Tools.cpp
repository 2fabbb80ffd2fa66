// The tools page opens nothing itself: every click goes to the host as the navigation's
// tools entry, so the switch lock and the marking of the entry apply as there.
#include "Form_ZQ7_Tools.h"

#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "global.h"
#include "page_look.h"
#include "stripeskins.h"
#include "ui_layout.h"

using namespace zq::ui;

namespace {

// The same colour value as the chosen navigation entry's caption in the main window.
constexpr TColor kToolNameColor = RGB(0x00, 0xAD, 0xEF);
// Height of Panel_Unten; LayoutControls also takes it off the grid's area, so the panel and the
// cells never overlap.
constexpr int kBottomHeight = 40;
// Edge of the square icon copied from the stripe and of the box LayoutControls gives each image.
constexpr int kIconSize = 48;
// Tool i is placed in cell i, so columns times rows must stay at least the number of tools (2 × 4
// = 8).
constexpr int kToolColumns = 2, kToolRows = 4;
constexpr int kColumnGap = 16, kTopGap = 8;
// A tool's cell shares the page, but keeps the room its name, text and button need.
constexpr SIZE kLeastCell{200, 120};

// The control names keep the page's own spellings (UNDELETE, Backups) beside the codes.
struct ToolNames {
    // Module code that the catalogue lookups and the click handler use.
    const wchar_t* Code;
    const wchar_t* Image;
    const wchar_t* Label;
    const wchar_t* Html;
    const wchar_t* Button;
};
// Row i gives the code and control names of Tools[i]; the constructor walks both with one index,
// so this order is the page's order and must keep eight rows like Tools.
constexpr ToolNames kToolNames[] = {
    {MODULE_DC, L"Image_DC", L"Label_BIG_DC", L"HTMLabel_DC", L"VurnButton_Start_DC"},
    {MODULE_RC, L"Image_RC", L"Label_BIG_RC", L"HTMLabel_RC", L"VurnButton_Start_RC"},
    {MODULE_IC, L"Image_IC", L"Label_BIG_IC", L"HTMLabel_IC", L"VurnButton_Start_IC"},
    {MODULE_ST, L"Image_ST", L"Label_BIG_ST", L"HTMLabel_ST", L"VurnButton_Start_ST"},
    {MODULE_SM, L"Image_SM", L"Label_BIG_SM", L"HTMLabel_SM", L"VurnButton_Start_SM"},
    {MODULE_UNDELETER, L"Image_UNDELETE", L"Label_BIG_UNDELETE", L"HTMLabel_UNDELETER", L"VurnButton_Start_UNDELETE"},
    {MODULE_FA, L"Image_FA", L"Label_BIG_FA", L"HTMLabel_FA", L"VurnButton_Start_FA"},
    {MODULE_BACKUPS, L"Image_Backups", L"Label_BIG_Backups", L"HTMLabel_Backups", L"VurnButton_Start_Backups"},
};

} // namespace

// Builds every control with its name first, then translates once, and only then sets the name,
// description and icon from the module catalogue, so what the page shows for those comes from the
// catalogue whatever the translation pass did.
TForm_ZQ7Tools::TForm_ZQ7Tools(TModuleHost& host) : TModuleForm(host) {
    Name = L"Form_ZQ7Tools";
    SetColor(kPageColor);

    Panel_Unten = &Make<TPanel>();
    Panel_Unten->Name = L"Panel_Unten";
    Panel_Unten->SetParent(this);
    Panel_Unten->SetColor(kPageColor);
    Panel_Unten->SetHeight(kBottomHeight);
    Panel_Unten->SetAlign(TAlign::alBottom);

    for (size_t i = 0; i < Tools.size(); ++i) {
        const ToolNames& n = kToolNames[i];
        Tool& t = Tools[i];
        t.Code = n.Code;
        t.Image = &Make<TImage>();
        t.Image->Name = n.Image;
        t.Image->SetParent(this);
        t.Image->Center = true;
        t.Label_BIG = &Make<TLabel>();
        t.Label_BIG->Name = n.Label;
        t.Label_BIG->SetParent(this);
        t.Label_BIG->Cursor = IDC_HAND;
        t.Label_BIG->AutoSize = false;
        TFont big = t.Label_BIG->Font();
        big.Height = -19;
        big.Bold = true;
        big.Color = kToolNameColor;
        t.Label_BIG->SetFont(big);
        t.HTMLabel = &Make<THTMLabel>();
        t.HTMLabel->Name = n.Html;
        t.HTMLabel->SetParent(this);
        TFont text = t.HTMLabel->Font();
        text.Height = -12;
        text.Color = RGB(64, 64, 64);
        t.HTMLabel->SetFont(text);
        t.VurnButton_Start = &Make<TVurnButton>();
        t.VurnButton_Start->Name = n.Button;
        t.VurnButton_Start->SetParent(this);
        t.VurnButton_Start->TabStop = true;
        t.VurnButton_Start->AutoWidth = false;
        const std::wstring code = n.Code;
        // The code is held by value in the handler; a click asks the host to open the module,
        // which resolves it through its navigation tables and does nothing for a code it does not
        // know.
        const TNotifyEvent open = [this, code](Component*) { Host().OpenModule(code); };
        t.Label_BIG->OnClick = open;
        t.VurnButton_Start->OnClick = open;
    }
    // One translated caption serves all eight buttons.
    Tools[0].VurnButton_Start->Tag = 1;
    // Only this first button is tagged and captioned before translation; the loop below copies its
    // caption, translated or not, to all eight.
    Tools[0].VurnButton_Start->SetCaption(L"Starten");

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    for (Tool& t : Tools) {
        t.VurnButton_Start->SetCaption(Tools[0].VurnButton_Start->Caption());
        // Each icon is the stripe cell the catalogue gives for the tool's code, at kIconSize
        // pixels.
        Stripe().CopyToPicture(kIconSize, t.Image->Picture, Module_StripeIndex(t.Code), false, 1.0f);
        t.Label_BIG->SetCaption(Module_DisplayName(t.Code));
        t.HTMLabel->SetHTMLText({Module_Description(t.Code)});
    }
    Skin_ApplyButtonsInPanel(*Panel_Unten);
    Skin_ApplyButtonsInForm(*this);
    // Setting the design size runs BoundsChanged, which lays the controls out for the first time.
    SetBounds(0, 0, kPageDesignSize.cx, kPageDesignSize.cy);
}

// The base class takes the new bounds first; the cells are then computed from the new width and
// height.
void TForm_ZQ7Tools::BoundsChanged() {
    TModuleForm::BoundsChanged();
    LayoutControls();
}

// Two columns of four tools above the bottom panel; each cell: icon on the left, name,
// description and button beside it, the button kept inside a short cell.
void TForm_ZQ7Tools::LayoutControls() {
    // BoundsChanged may arrive before the constructor has made every control; the last tool's
    // button is made last, so its presence means all are there.
    if (!Panel_Unten || !Tools.back().VurnButton_Start) return;
    // The grid spans the page below the 8-pixel top gap and above the bottom panel, with 16 pixels
    // between columns, none between rows, and kLeastCell as the least cell size.
    const TGrid cells = TGrid::Filling({0, kTopGap, Width(), Height() - kBottomHeight}, kToolColumns, kToolRows,
                                        kColumnGap, 0, kLeastCell);
    constexpr int padding = 4;
    for (size_t i = 0; i < Tools.size(); ++i) {
        const Tool& t = Tools[i];
        const RECT cell = cells.Cell(static_cast<int>(i));
        TBox row = TBox::Row(*this, *this, cell.left + padding, cell.top + padding, 12);
        row.Place(*t.Image, kIconSize, kIconSize);
        // Taken after the icon is placed: from row.Left() to the cell's right edge, less the
        // padding on both sides.
        const int textWidth = cell.right - row.Left() - 2 * padding;
        TBox text = TBox::Column(*this, *this, row.Left(), cell.top + padding, 2).EndAt(cell.bottom - 12);
        text.Place(*t.Label_BIG, textWidth, 26);
        text.Place(*t.HTMLabel, textWidth, 60);
        text.Skip(6);
        text.Place(*t.VurnButton_Start, 130, 30);
    }
}

// A namespace-scope object, so the page is registered for MODULE_TOOLS when this file's statics
// are initialised.
const TModulePageRegistration<TForm_ZQ7Tools> toolsRegistration(MODULE_TOOLS);
