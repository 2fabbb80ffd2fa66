// The options dialog: nine categories of sheets behind a navigation column. The sheets
// come from the areas' registered sets (app/options): the dialog builds each set, shows a
// category's sheets as tabs and has every set load and store its own controls.
#include "FormOptions.h"

#include "OptionsSheets.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "SprachenHilfe.h"
#include "contextmenusupport.h"
#include "FormYesNo.h"
#include "global.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "ui_builders.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

#include <algorithm>

using namespace zq::ui;

namespace {

constexpr int kClientWidth = 920;
constexpr int kClientHeight = 600;
constexpr int kNaviWidth = 214;
constexpr int kPagesLeft = 228;
constexpr int kPagesTop = 46;
constexpr int kPagesWidth = kClientWidth - kPagesLeft - 12;
constexpr int kPagesHeight = 496;
// The page area is 920 − 228 − 12 = 680 pixels wide, and the areas' sheets are laid out for that
// width, so the build stops if kOptionsSheetWidth differs.
static_assert(kPagesWidth == kOptionsSheetWidth);

} // namespace

// ---------------------------------------------------------------- options.ini

// The lists show what the watching programs will use: the file's values, or the built-in
// ones while there is no usable file.
bool WatchOptions_ReadFromIni(TWatchOptions& options) {
    GuardOptionDefaults();
    Guard_ReadOptionsIni();
    options = GuardOptions;
    // Always reports success, whether the file was read or the built-in values are left.
    return true;
}

bool WatchOptions_WriteToIni(const TWatchOptions& options) {
    // Copies into the shared GuardOptions first, because the writer takes its values from there;
    // the result is only the write's.
    GuardOptions = options;
    return WriteGuardOptionsIni();
}

// ---------------------------------------------------------------- creation

TForm_Options::TForm_Options() {
    Name = L"Form_Options";
    OptionsKey = OPTIONS_KEY;
    DataFolder = App_System().ProgramFolder + L"\\data";
    SetCaption(L"Optionen");
    Tag = 1;
    SetColor(clWhite);
    SetClientSize(kClientWidth, kClientHeight);
    Form_CenterOnScreen(*this);

    // Switching off only removes the verbs. Switching on sets the menu caption first and then adds
    // them. Either way the shell call's result is returned.
    ApplyExplorerVerbs = [](bool on) {
        if (!on) return Shell_RemoveVerbs();
        ContextMenu_Caption = MESSAGE_ZQ7_EXPLORERCONTEXTMENU;
        return Shell_AddVerbs();
    };
    AskYesOrNo = [](const std::wstring& html, int defaultAnswer) {
        bool remember = false;
        TPicture icon;
        Stripe().CopyToPicture(64, icon, 2, false, 1.0f);
        return Msg_AskYesNo(&icon, html, g_ApplicationTitle, defaultAnswer, remember, false, L"");
    };
    // Builds an OK-box callback that shows the stripe picture with the given index; the box's
    // remember flag is thrown away.
    auto okBox = [](int stripe) {
        return [stripe](const std::wstring& html) {
            bool remember = false;
            TPicture icon;
            Stripe().CopyToPicture(64, icon, stripe, false, 1.0f);
            Msg_ShowOkMessage(&icon, html, g_ApplicationTitle, remember, false, L"");
        };
    };
    ShowInfo = okBox(3);
    ShowWarning = okBox(4);

    // The controls must exist before the form is translated and skinned; each sheet set is told
    // once the form translation is done.
    BuildControls();
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    Skin_ApplyButtonsInPanel(*VurnButton_Ok->Parent());
    for (TBuiltSheets& set : sheetSets_) set.Sheets->Translated();

    BuildNavigation();
    // Category 1 is selected before loading, so the tab set is built before the first
    // LOAD_OPTIONS.
    SelectCategory(1);
    LOAD_OPTIONS(false);
}

TForm_Options::~TForm_Options() = default;

DWORD TForm_Options::WindowStyle() const {
    return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
}

void TForm_Options::BuildControls() {
    Image_Navi_Back = &Make<TImage>();
    Image_Navi_Back->Name = L"Image_Navi_Back";
    Image_Navi_Back->SetParent(this);
    Image_Navi_Back->SetBounds(0, 0, kNaviWidth, kClientHeight);
    Image_Navi_Back->Stretch = true;

    AdvOfficeTabSet1 = &Make<TTabSet>();
    AdvOfficeTabSet1->Name = L"AdvOfficeTabSet1";
    AdvOfficeTabSet1->SetParent(this);
    AdvOfficeTabSet1->SetBounds(kPagesLeft, 12, kPagesWidth, 30);
    AdvOfficeTabSet1->SetColor(clWhite);
    AdvOfficeTabSet1->OnChange = [this](Component*) {
        // Out-of-range indices, such as −1 with no tab selected, are ignored. The tab's ImageIndex
        // is used as the page index in PageControl1.
        int i = AdvOfficeTabSet1->TabIndex();
        if (i < 0 || i >= int(AdvOfficeTabSet1->Tabs.size())) return;
        PageControl1->SetActivePage(PageControl1->Pages(AdvOfficeTabSet1->Tabs[std::size_t(i)].ImageIndex));
    };
    Shape_Tabs = &Make<TShape>();
    Shape_Tabs->Name = L"Shape_Tabs";
    Shape_Tabs->SetParent(this);
    Shape_Tabs->SetBounds(kPagesLeft, 42, kPagesWidth, 2);
    Shape_Tabs->BrushColor = RGB(247, 164, 11);
    Shape_Tabs->PenColor = RGB(247, 164, 11);

    PageControl1 = &Make<TPageControl>();
    PageControl1->Name = L"PageControl1";
    PageControl1->SetParent(this);
    PageControl1->ShowTabs = false;
    PageControl1->SetBounds(kPagesLeft, kPagesTop + 1, kPagesWidth, kPagesHeight);
    PageControl1->SetColor(clWhite);

    // Reset on the left under the pages, OK at the right edge.
    TFooterSpec spec;
    // 600 − 558 = 42 pixels for the footer strip.
    spec.Height = kClientHeight - 558;
    spec.StripLeft = kPagesLeft;
    spec.EdgeLeft = 0;
    spec.Top = 0;
    spec.Bottom = 15;
    spec.RightButtons = {{L"VurnButton_Ok", L"OK", 110}};
    spec.LeftButtons = {{L"VurnButton_Reset", L"Zurücksetzen", 140}};
    const TDialogFooter footer = MakeDialogFooter(*this, *this, spec);
    VurnButton_Ok = footer.Right[0];
    VurnButton_Reset = footer.Left[0];
    VurnButton_Ok->OnClick = [this](Component*) { OkClick(); };
    VurnButton_Reset->OnClick = [this](Component*) { ResetClick(); };
    DefaultButton = nullptr;

    // The areas' sheets, by category and tab order: also the order of the pages.
    for (const TOptionsSheetSet* set : Options_SheetSets().All())
        sheetSets_.push_back(
            {set->Category, set->LoadOrder, set->SaveOrder, set->DriveCleanerPart, set->Create(*this)});
}

void TForm_Options::BuildNavigation() {
    struct Entry {
        const std::wstring* Caption;
        int Stripe;
    };
    const Entry entries[] = {
        {&MESSAGE_OPTIONS_NAVI1, 127},       {&MESSAGE_MODULNAME_DC, 85},  {&MESSAGE_MODULNAME_RC, 86},
        {&MESSAGE_MODULNAME_IC, 87},         {&MESSAGE_MODULNAME_FA, 99},  {&MESSAGE_MODULNAME_UNDELETER, 105},
        {&MESSAGE_MAINMENU_NAVI5_ZQ6, 228}, {&MESSAGE_GUARD, 225},        {&MESSAGE_OPTIONS_NAVI_ZQ7, 224},
    };
    naviBack_ = Skin_LoadPicture(L"navi.bmp");
    // Resampled to the navigation column's 214 × 600 only when the skin has navi.bmp; an empty
    // picture is still assigned.
    if (!naviBack_.Empty()) naviBack_ = naviBack_.Resampled(kNaviWidth, kClientHeight);
    Image_Navi_Back->SetPicture(naviBack_);
    for (int i = 1; i <= 9; ++i) {
        auto& b = Make<TTolvekMouseImage3State>();
        b.Name = L"TolvekMouseImage3State" + std::to_wstring(i);
        b.SetParent(this);
        // Button i sits at y = 12 + (i − 1) · 44 with height 40, so button 9 covers y 364 to 404.
        b.SetBounds(6, 12 + (i - 1) * 44, kNaviWidth - 12, 40);
        b.OnClick = [this, i](Component*) { SelectCategory(i); };
        // Slot 0 of the array stays null; categories index it directly from 1 to 9.
        TolvekMouseImage3State[std::size_t(i)] = &b;
        // entries[i − 1] gives category i its caption and stripe picture. Without navi.bmp the
        // buttons get no skinned pictures.
        if (!naviBack_.Empty()) Skin_BuildNaviButton(naviBack_, b, *entries[i - 1].Caption, entries[i - 1].Stripe);
    }
}

// ---------------------------------------------------------------- categories

std::vector<TTabSheet*> TForm_Options::CategorySheets(int category) const {
    // Sheets are gathered set by set in sheetSets_ order, so a category's tabs follow registration
    // order.
    std::vector<TTabSheet*> sheets;
    for (const TBuiltSheets& set : sheetSets_)
        if (set.Category == category)
            sheets.insert(sheets.end(), set.Sheets->Sheets().begin(), set.Sheets->Sheets().end());
    return sheets;
}

void TForm_Options::SelectCategory(int category) {
    // Out-of-range categories change nothing, not even category_.
    if (category < 1 || category > 9) return;
    category_ = category;
    for (int i = 1; i <= 9; ++i) {
        TTolvekMouseImage3State* b = TolvekMouseImage3State[std::size_t(i)];
        // The chosen button is disabled and shows its pressed picture; all others are enabled and
        // show the normal one.
        b->SetEnabled(i != category);
        b->ShowPicture(i == category ? b->Picture_Pressed() : b->Picture_Normal());
    }
    std::vector<TTabSheet*> sheets = CategorySheets(category);
    Skin_BuildTabSetFromPages(*AdvOfficeTabSet1, *PageControl1, sheets, int(sheets.size()) - 1);
    // The first tab of the new category is selected each time.
    AdvOfficeTabSet1->SetTabIndex(0);
}

int TForm_Options::CategoryForPage(const std::wstring& pageClass) {
    // Matching is case-insensitive through upper-casing, so "TForm_Fa" gives 5. Any class not
    // listed, including an empty one, gives 1.
    const std::wstring cls = Text_Upper(pageClass);
    if (cls == L"TFORM_FA") return 5;
    if (cls == L"TFORM_UNDELETE") return 6;
    if (cls == L"TFORM_IC") return 4;
    if (cls == L"TFORM_DC") return 2;
    if (cls == L"TFORM_RC") return 3;
    if (cls == L"TFORM_ZQ7_UNINSTALL") return 9;
    if (cls == L"TFORM_SNAPSHOTS") return 7;
    return 1;
}

void TForm_Options::Execute(const std::wstring& hostedPageClass, const std::array<std::wstring, 6>& startPageCaptions) {
    // Reloading on each showing drops edits from an earlier showing that was closed without OK.
    LOAD_OPTIONS(false);
    for (std::size_t i = 0; i < 6; ++i)
        if (!startPageCaptions[i].empty()) RadioButton_Startpage[i + 1]->SetCaption(startPageCaptions[i]);
    // The fourth start page (store apps) can only be chosen when IsWin10 is set.
    RadioButton_Startpage[4]->SetEnabled(App_System().IsWin10);
    // An empty class keeps whichever category was selected last.
    if (!hostedPageClass.empty()) SelectCategory(CategoryForPage(hostedPageClass));
    Form_ShowModal(*this);
}

// ---------------------------------------------------------------- load and save

void TForm_Options::Stored(bool ok, const std::wstring& setting) {
    if (ok) return;
    // Each failing setting is listed once, however often its set reports it.
    if (std::find(SaveFailures.begin(), SaveFailures.end(), setting) == SaveFailures.end())
        SaveFailures.push_back(setting);
}

std::vector<TForm_Options::TBuiltSheets*> TForm_Options::InOrder(int TBuiltSheets::*order) {
    std::vector<TBuiltSheets*> sets;
    for (TBuiltSheets& set : sheetSets_) sets.push_back(&set);
    // The pointer to member picks LoadOrder or SaveOrder. stable_sort keeps registration order
    // among sets with equal order values.
    std::stable_sort(sets.begin(), sets.end(),
                     [order](const TBuiltSheets* a, const TBuiltSheets* b) { return a->*order < b->*order; });
    return sets;
}

void TForm_Options::LOAD_OPTIONS(bool forDcOnly) {
    for (TBuiltSheets* set : InOrder(&TBuiltSheets::LoadOrder))
        if (!forDcOnly || set->DriveCleanerPart) set->Sheets->Load();
}

bool TForm_Options::SAVE_OPTIONS() {
    // Cleared first, so the list and the result describe this pass only.
    SaveFailures.clear();
    for (TBuiltSheets* set : InOrder(&TBuiltSheets::SaveOrder)) set->Sheets->Save();
    return SaveFailures.empty();
}

// ---------------------------------------------------------------- buttons

void TForm_Options::OkClick() {
    // Saves twice, 50 ms apart. Only the second pass decides the warning, because each
    // SAVE_OPTIONS clears SaveFailures.
    SAVE_OPTIONS();
    ::Sleep(50);
    if (!SAVE_OPTIONS() && ShowWarning) {
        // The count of settings that were not stored, then their names one per line.
        std::wstring text = Msg_Format(Msg_ForCount(SaveFailures.size(), MESSAGEHTML_FA_UNABLE_TO_WRITE,
                                                    MESSAGEHTML_FA_UNABLE_TO_WRITE_ONE),
                                       {std::to_wstring(SaveFailures.size())});
        // The names are HTML-escaped because they are appended to HTML text.
        for (const std::wstring& n : SaveFailures) text += L"<br>" + Text_HtmlEscape(n);
        ShowWarning(text);
    }
    // The dialog closes whether or not saving succeeded.
    Close();
}

void TForm_Options::ResetClick() {
    // Only an answer of 6 (IDYES in windows.h) goes on. Without an asker, nothing is reset.
    if (!AskYesOrNo || AskYesOrNo(MESSAGEHTML_OPTIONS_ASKER_SURETORESET, 7) != 6) return;
    // The whole options key is removed before the sets reset their own storage. The reload then
    // shows the resulting values in the controls.
    Reg_DeleteKey(OptionsRoot, OptionsKey);
    for (TBuiltSheets& set : sheetSets_) set.Sheets->Reset();
    LOAD_OPTIONS(false);
}
