// The file associations page. The engine (TFileAssociator) reads, writes and backs up;
// the view unit puts its records into the tree; the page filters, keeps the pending
// changes counted and asks its host for everything of the product.
#include "FormFA.h"

#include "FormFA_Edit.h"
#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "VTree_Kram.h"
#include "global.h"
#include "settings_FileAssociations.h"
#include "page_list.h"
#include "page_look.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "work_context.h"
#include "ui_builders.h"
#include "ui_layout.h"

using namespace zq::ui;

namespace {

constexpr int kFaDetailsWidth = 240;
// Icon cells of the strip (beside the pages' common ones): the info bar for a broken
// association; the counters.
constexpr int kDefectiveCell = 4;
constexpr int kDefectCell = 64;
constexpr int kChangesCell = 23;

constexpr ColumnDesign kFaColumns[] = {{L"Datei-Endung", 120}, {L"Format-Beschreibung", 300}, {L"Wird geöffnet mit", 348}};

} // namespace

const TModulePageRegistration<TForm_FA> faRegistration(MODULE_FA);

// Parts must be built in this order. CreateControls builds the tree before the view is attached to
// it, and it builds HTMLabel_Status and the icons that the lines below fill in. Translation runs
// before BoundsChanged so that the category list is placed after the translated label's real
// width. The starter timer is switched on last, so the first read begins about 200 ms after
// construction, from StarterTick.
TForm_FA::TForm_FA(TModuleHost& host) : TModuleForm(host) {
    Name = L"Form_FA";
    SetColor(kPageColor);
    SetBounds(0, 0, kPageDesignSize.cx, kPageDesignSize.cy);
    FA = std::make_unique<TFileAssociator>();

    CreateControls();
    view_ = std::make_unique<TFileAssociatorView>(*FA);
    view_->Create(*VirtualDrawTree_FA);
    // Turning the key-search timer off and on again restarts its 1000 ms countdown, so the
    // typed-ahead text is cleared one second after the last change.
    view_->OnChange = [this] {
        SelectionDisplay();
        VurnThreadTimer_KeySearch->SetEnabled(false);
        VurnThreadTimer_KeySearch->SetEnabled(true);
    };

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    Image_FA_Total->SetPicture(StripeIcon(kTotalCell, 16));
    Image_FA_Defekt->SetPicture(StripeIcon(kDefectCell, 16));
    Image_FA_Changes->SetPicture(StripeIcon(kChangesCell, 16));
    CurvyEdit_Filter->TextHint = MESSAGE_SEARCHBOXES_EMPTYTEXT;
    ComboBoxEx_Filter->SetItems({MESSAGE_FA_FILTER_ALL, MESSAGE_FA_FILTER_PICTURES, MESSAGE_FA_FILTER_VIDEO,
                                 MESSAGE_FA_FILTER_AUDIO, MESSAGE_FA_FILTER_DOCS, MESSAGE_FA_FILTER_USER,
                                 MESSAGE_FA_FILTER_DEFEKTE, MESSAGE_FA_FILTER_CHANGED});
    ComboBoxEx_Filter->SetItemIndex(fcAll);
    SetInfoCell(kReadingCell);
    HTMLabel_Status->SetHTMLText({MESSAGEHTML_FA_PLEASEWAIT});
    BoundsChanged();
    VurnThreadTimer_Starter->SetEnabled(true);
}

TForm_FA::~TForm_FA() {
    // The timers go off first so that neither callback runs on a page that is being torn down.
    VurnThreadTimer_Starter->SetEnabled(false);
    VurnThreadTimer_KeySearch->SetEnabled(false);
    // The tree's rows point at the records: they go first.
    view_->Clear();
}

void TForm_FA::CreateControls() {
    // Top and bottom first, then right: the aligned panels share the page in creation order.
    Panel_Oben = &MakeAlignedPanel(*this, *this, L"Panel_Oben", TAlign::alTop, kPageColor);
    Panel_Oben->SetHeight(kTopHeight);
    Panel_Unten = &MakeAlignedPanel(*this, *this, L"Panel_Unten", TAlign::alBottom, kPageColor);
    Panel_Unten->SetHeight(kButtonsHeight);
    Panel_Rechts = &MakeAlignedPanel(*this, *this, L"Panel_Rechts", TAlign::alRight, kSidePanelColor);
    Panel_Rechts->SetWidth(kFaDetailsWidth);
    // The client panel is created last, so it takes whatever space the top, bottom and right
    // panels leave.
    Panel_Liste = &MakeAlignedPanel(*this, *this, L"Panel_Liste", TAlign::alClient, kPageColor);

    TPanel& top = *Panel_Oben;
    Label_FilterDESC = &MakeTextLabel(*this, top, L"Label_FilterDESC", L"Dateiformate anzeigen:", 12, 15, 150, true);
    Label_FilterDESC->AutoSize = true;
    ComboBoxEx_Filter = &MakeControl<TComboBox>(*this, top, L"ComboBoxEx_Filter", 170, 11, 180, 240);
    ComboBoxEx_Filter->TabStop = true;
    ComboBoxEx_Filter->OnChange = [this](Component*) { ApplyFilter(); };
    // The search box and icon are placed from the panel's width at creation. The edit spans from
    // right - kSearchWidth - 12 to right - 38, and the 22-wide icon spans from right - 36 to right
    // - 14, just beside it.
    const int right = top.Width();
    CurvyEdit_Filter = &MakeControl<TEdit>(*this, top, L"CurvyEdit_Filter", right - kSearchWidth - 12, 11,
                                           kSearchWidth - 26, 22);
    CurvyEdit_Filter->TabStop = true;
    CurvyEdit_Filter->Anchors = {false, true, true, false};
    CurvyEdit_Filter->OnChange = [this](Component*) { ApplyFilter(); };
    Image_Search = &MakeCenteredImage(*this, top, L"Image_Search", right - 36, 11, 22);
    Image_Search->Anchors = {false, true, true, false};
    Image_Search->SetPicture(Skin_LoadProgramSkinPicture(L"searchbar_icon.png"));

    VirtualDrawTree_FA = &MakePageList<TFileAssociationTree>(*this, *Panel_Liste, L"VirtualDrawTree_FA",
                                                             {20, kFaColumns, RECT{12, 0, 12, 4}});
    TVirtualDrawTree& tree = *VirtualDrawTree_FA;
    tree.OnFocusChanged = [this](TVirtualDrawTree&, PVirtualNode, int) { SelectionDisplay(); };
    tree.OnMouseUp = [this](Component*, TMouseButton, WPARAM, int, int) { SelectionDisplay(); };
    tree.OnDblClick = [this](Component*) { EditClick(); };
    tree.OnDefaultAction = [this](TVirtualDrawTree&, PVirtualNode) { EditClick(); };

    // This must come before the OnClick assignments of Edit, Delete and Reverse below, because
    // those buttons are created there.
    CreateDetailsPanel();

    TButtonBar bar(*this, *Panel_Unten);
    VurnButton_Options = &bar.Add(L"VurnButton_Options", L"Optionen", 110);
    VurnButton_Refresh = &bar.Add(L"VurnButton_Refresh", L"Neu einlesen", 130);
    VurnButton_MainMenu = &bar.Add(L"VurnButton_MainMenu", L"Hauptmenü", 110);
    // Apply starts disabled. SelectionDisplay later enables it only while FA->ChangeCount is
    // nonzero.
    VurnButton_MainMenu->SetVisible(false);
    VurnButton_Apply = &bar.AddRight(L"VurnButton_Apply", L"Änderungen anwenden", 200);
    VurnButton_Apply->ActionButton = true;
    VurnButton_Apply->SetEnabled(false);

    VurnButton_Options->OnClick = [this](Component*) { OptionsClick(); };
    VurnButton_Refresh->OnClick = [this](Component*) { ReadClick(); };
    VurnButton_Apply->OnClick = [this](Component*) { ApplyClick(); };
    VurnButton_MainMenu->OnClick = [this](Component*) { Host().ShowMainmenu(); };
    VurnButton_Edit->OnClick = [this](Component*) { EditClick(); };
    VurnButton_Delete->OnClick = [this](Component*) { DeleteClick(); };
    VurnButton_Reverse->OnClick = [this](Component*) { ReverseClick(); };

    VurnThreadTimer_Starter = &MakeThreadTimer(*this, L"VurnThreadTimer_Starter", 200, [this] { StarterTick(); });
    VurnThreadTimer_Starter->SetEnabled(false);
    // This is a one-shot timer: its callback switches itself off and drops the engine's type-ahead
    // text.
    VurnThreadTimer_KeySearch = &MakeThreadTimer(*this, L"VurnThreadTimer_KeySearch", 1000, [this] {
        VurnThreadTimer_KeySearch->SetEnabled(false);
        FA->TypeAheadText.clear();
    });
    VurnThreadTimer_KeySearch->SetEnabled(false);
}

// The selected format's details and counters from the top, its commands kept to the bottom.
void TForm_FA::CreateDetailsPanel() {
    TPanel& details = *Panel_Rechts;
    // With the 240-wide panel, inner is 208. A 16 left margin then leaves 16 on the right.
    const int inner = kFaDetailsWidth - 32;
    Image_InfoBar = &MakeCenteredImage(*this, details, L"Image_InfoBar", 16, 16, 32);
    HTMLabel_Status = &MakeControl<THTMLabel>(*this, details, L"HTMLabel_Status", 16, 56, inner, 150);
    HTMLabel_Status->Anchors = {true, true, true, false};
    // The value column runs from 160 with width 208 - 144 = 64, so it ends at 224, the same right
    // edge as the other controls (16 + 208).
    const TCounterColumns columns{.CaptionLeft = 38, .CaptionWidth = 120, .ValueLeft = 160, .ValueWidth = inner - 144,
                                  .ValueAlignment = 0};
    // The lambda copies the icon, caption and value label of each counter row into the page's
    // member pointers, which are used later by the constructor and ShowCounters.
    const auto counter = [&](TImage*& icon, TLabel*& desc, TLabel*& value, const TCounterNames& names,
                             const wchar_t* caption, int top) {
        const TCounterRow row = MakeCounterRow(*this, details, columns, top, names, caption);
        icon = row.Icon;
        desc = row.Caption;
        value = row.Value;
    };
    counter(Image_FA_Total, Label_FA_TotalDESC, Label_FA_Total,
            {L"Image_FA_Total", L"Label_FA_TotalDESC", L"Label_FA_Total"}, L"Formate gesamt:", 214);
    counter(Image_FA_Defekt, Label_FA_DefektDESC, Label_FA_Defekt,
            {L"Image_FA_Defekt", L"Label_FA_DefektDESC", L"Label_FA_Defekt"}, L"Formate defekt:", 236);
    counter(Image_FA_Changes, Label_FA_ChangesDESC, Label_FA_Changes,
            {L"Image_FA_Changes", L"Label_FA_ChangesDESC", L"Label_FA_Changes"}, L"Änderungen:", 258);

    // Three 32-high buttons with gaps of 8 take 112 of the 128 reserved above the bottom edge,
    // which leaves a 16 margin. Their bottom anchor keeps them there when the panel resizes.
    TBox commands = TBox::Column(*this, details, 16, details.Height() - 128, 8);
    const auto button = [&](const wchar_t* name, const wchar_t* caption) {
        TVurnButton& b = commands.Place(MakePageButton(*this, details, name, caption, 0, 0, inner), inner, 32);
        b.Anchors = {true, false, true, true};
        // The buttons stay disabled until SelectionDisplay finds a selection they apply to.
        b.SetEnabled(false);
        return &b;
    };
    VurnButton_Edit = button(L"VurnButton_Edit", L"Bearbeiten");
    VurnButton_Delete = button(L"VurnButton_Delete", L"Entfernen");
    VurnButton_Reverse = button(L"VurnButton_Reverse", L"Änderung zurücknehmen");
}

// ---------------------------------------------------------------- layout

void TForm_FA::BoundsChanged() {
    TModuleForm::BoundsChanged();
    // Calls that arrive before CreateControls has built the tree return here, because the code
    // below needs the tree and the filter controls.
    if (!VirtualDrawTree_FA) return;
    // Only the description and command columns are stretched to the width. The extension column
    // keeps its width from kFaColumns.
    Tree_FitColumnsToWidth(VirtualDrawTree_FA, {colFA_Description, colFA_Command});
    // The translated label decides where the category list starts: right after it.
    TBox::Row(*this, *ComboBoxEx_Filter->Parent(), Label_FilterDESC->BoundsRect().right + 8, ComboBoxEx_Filter->Top())
        .Place(*ComboBoxEx_Filter, ComboBoxEx_Filter->Width(), ComboBoxEx_Filter->Height());
}

void TForm_FA::SetInfoCell(int cell) { Image_InfoBar->SetPicture(StripeIcon(cell, 32)); }

void TForm_FA::ShowCounters() {
    // The total counts every record in the engine's tree, including rows hidden by the current
    // filter.
    Label_FA_Total->SetCaption(std::to_wstring(FA->Tree.size()));
    Label_FA_Defekt->SetCaption(std::to_wstring(FA->DefectCount));
    Label_FA_Changes->SetCaption(std::to_wstring(FA->ChangeCount));
}

// ---------------------------------------------------------------- reading and filters

void TForm_FA::StarterTick() {
    // The timer is disabled first, so the starting read happens only once.
    VurnThreadTimer_Starter->SetEnabled(false);
    ApplyFilter();
    ReadClick();
}

void TForm_FA::ReadClick() {
    // Busy() keeps a second read from starting while a long run is already going.
    if (Busy()) return;
    SetInfoCell(kReadingCell);
    for (TLabel* l : {Label_FA_Total, Label_FA_Defekt, Label_FA_Changes}) l->SetCaption(L"");
    HTMLabel_Status->SetHTMLText({MESSAGEHTML_FA_PLEASEWAIT});
    // The view's rows point at the engine's records, so they are cleared before ReadAll replaces
    // those records.
    view_->Clear();
    // Refresh is disabled here, and this also makes SelectionDisplay return at once until it is
    // enabled again below. Tree events during the read therefore leave the buttons alone.
    for (Control* c : std::initializer_list<Control*>{VurnButton_Refresh, VurnButton_Apply, VurnButton_Reverse,
                                                      VurnButton_Edit, VurnButton_Delete, ComboBoxEx_Filter,
                                                      CurvyEdit_Filter})
        c->SetEnabled(false);
    {
        // The run is scoped so it ends before the tree is filled and the controls are enabled
        // again.
        TLongRun run(*this);
        run.Work().PumpNow();
        FA->ReadAll(run.Work());
    }
    ComboBoxEx_Filter->SetEnabled(true);
    CurvyEdit_Filter->SetEnabled(true);
    view_->Fill();
    ApplyFilter();
    // Refresh must be enabled again before SelectionDisplay, or that call would return without
    // setting the Apply, Edit, Delete and Reverse buttons.
    VurnButton_Refresh->SetEnabled(true);
    ShowCounters();
    VirtualDrawTree_FA->ClearSelection();
    SelectionDisplay();
}

std::wstring TForm_FA::CategoryList(int category) const {
    // Only the categories from fcPictures to fcUser have an extension list. Any other index
    // returns an empty text. For example, fcUser reads Filters[fcUser - fcPictures] from the
    // options place the host provides.
    if (category < fcPictures || category > fcUser) return {};
    const TPagePlaces& places = Host().Places();
    return Text_Trim(settings::file_associations::Filters[category - fcPictures]->Read(places.OptionsRoot,
                                                                                       places.OptionsKey));
}

void TForm_FA::ApplyFilter() {
    // The combo's item index is used directly as the category, so the items' order in the
    // constructor must follow the fc values.
    const int category = ComboBoxEx_Filter->ItemIndex();
    if (category == fcDefective || category == fcChanged) {
        // The defective and changed categories set each record's Visible flag directly and skip
        // the extension lists.
        for (const auto& n : FA->Tree) n->Visible = category == fcDefective ? n->Defective : FA_IsChanged(*n);
    } else {
        FA->FilterByExtensions(CategoryList(category));
    }
    // The search text filters after the category does, so both apply at the same time.
    FA->FilterBySearch(CurvyEdit_Filter->Text());
    view_->ShowVisibility();
    const FileAssociationNode* first = view_->FirstSelected();
    // If the filter hides the first selected row, the selection is dropped so the side panel does
    // not show a hidden record.
    if (first && !first->Visible) {
        VirtualDrawTree_FA->ClearSelection();
        SelectionDisplay();
    }
}

// ---------------------------------------------------------------- selection

void TForm_FA::SelectionDisplay() {
    // This check skips any update while a read runs, because ReadClick disables Refresh for that
    // time.
    if (!VurnButton_Refresh->Enabled()) return;
    VurnButton_Apply->SetEnabled(FA->ChangeCount != 0);
    view_->TakeSelection();
    const int count = view_->SelectedCount();
    FileAssociationNode* d = view_->FirstSelected();
    if (count == 0 || !d) {
        SetInfoCell(kSelectCell);
        HTMLabel_Status->SetHTMLText({MESSAGEHTML_FA_PLEASESELECT});
        for (TVurnButton* b : {VurnButton_Reverse, VurnButton_Edit, VurnButton_Delete}) b->SetEnabled(false);
        return;
    }
    // With several rows selected, Edit is off because it works on a single record. Delete and
    // Reverse work on every selected record.
    if (count > 1) {
        SetInfoCell(kSelectCell);
        HTMLabel_Status->SetHTMLText({Msg_Format(MESSAGEHTML_FA_MULTISELECT, {std::to_wstring(count)})});
        VurnButton_Edit->SetEnabled(false);
        VurnButton_Delete->SetEnabled(true);
        VurnButton_Reverse->SetEnabled(true);
        return;
    }
    const bool changed = FA_IsChanged(*d);
    // A record already marked for removal can be neither edited nor deleted again, but it can be
    // reversed.
    VurnButton_Edit->SetEnabled(!d->RemoveMark);
    VurnButton_Delete->SetEnabled(!d->RemoveMark);
    VurnButton_Reverse->SetEnabled(changed);
    const Bitmap32 icon = view_->LargeIcon(*d, kSidePanelColor);
    // If the view has no large icon, the info bar falls back to the defective or select cell.
    if (!icon.Empty()) Image_InfoBar->SetPicture(icon);
    else SetInfoCell(d->Defective ? kDefectiveCell : kSelectCell);
    HTMLabel_Status->SetHTMLText({FA_SelectedInfoHtml(*d, changed)});
}

// ---------------------------------------------------------------- commands

void TForm_FA::EditClick() {
    if (Busy()) return;
    view_->TakeSelection();
    FileAssociationNode* d = view_->FirstSelected();
    if (!d || d->RemoveMark) return;
    TForm_FA_Edit dialog(Host());
    dialog.Label_Endung->SetCaption(d->Key);
    dialog.Label_Format->SetCaption(d->Description);
    dialog.Image_Icon->SetPicture(Image_InfoBar->Picture);
    dialog.Edit_Command->SetText(d->Command);
    dialog.Edit_IconFile->SetText(d->DefaultIcon);
    Form_ShowModal(dialog);
    // The texts are read after the modal dialog closes. The dialog's Confirmed flag then decides
    // whether they are used.
    const std::wstring command = dialog.Edit_Command->Text();
    const std::wstring icon = dialog.Edit_IconFile->Text();
    // Unchanged texts count as cancelled.
    if (!dialog.Confirmed) return;
    // The comparison ignores case, so a change of letter case alone counts as cancelled.
    if (Text_Upper(command) == Text_Upper(d->Command) && Text_Upper(icon) == Text_Upper(d->DefaultIcon)) return;
    const bool wasChanged = FA_IsChanged(*d);
    d->Command = command;
    d->DefaultIcon = icon;
    // Derived fields are refreshed before FA_IsChanged is asked again.
    FA_Derive(*d);
    const bool isChanged = FA_IsChanged(*d);
    // ChangeCount moves only when the record's changed state flips. Editing a record that was
    // already changed leaves the count as it was.
    if (isChanged && !wasChanged) ++FA->ChangeCount;
    if (!isChanged && wasChanged) --FA->ChangeCount;
    ShowCounters();
    SelectionDisplay();
    VirtualDrawTree_FA->Invalidate();
}

void TForm_FA::DeleteClick() {
    if (Busy()) return;
    view_->TakeSelection();
    for (const auto& n : FA->Tree) {
        if (!n->Selected) continue;
        // A record that was already changed is not counted a second time when it is also marked
        // for removal.
        if (!FA_IsChanged(*n)) ++FA->ChangeCount;
        n->RemoveMark = true;
    }
    VirtualDrawTree_FA->Invalidate();
    ShowCounters();
    SelectionDisplay();
}

void TForm_FA::ReverseClick() {
    if (Busy()) return;
    view_->TakeSelection();
    for (const auto& n : FA->Tree) {
        if (!n->Selected) continue;
        // The count goes down before Reverse runs, because FA_IsChanged must still see the
        // record's changed state.
        if (FA_IsChanged(*n)) --FA->ChangeCount;
        TFileAssociator::Reverse(*n);
    }
    VirtualDrawTree_FA->Invalidate();
    ShowCounters();
    SelectionDisplay();
}

void TForm_FA::ApplyClick() {
    // With nothing pending there is no question and no write.
    if (Busy() || FA->ChangeCount == 0) return;
    // The count goes into the text picked for one or many changes, and the result is escaped for
    // HTML before the host shows it.
    const std::wstring question = Text_HtmlEscape(Msg_Format(Msg_ForCount(FA->ChangeCount, MESSAGE_FA_SURETOAPPLY, MESSAGE_FA_SURETOAPPLY_ONE),
                                                                  {std::to_wstring(FA->ChangeCount)}));
    if (Host().AskYesOrNo(question, kYes) != kYes) return;
    TFileAssociator::ApplyResult result;
    {
        TLongRun run(*this);
        result = FA->ApplyChanges(Host().Places().BackupsFolder, run.Work());
    }
    // If no backup was made, the page stops without rereading, so the pending changes and their
    // count stay as they were.
    if (!result.BackupCreated) {
        Host().Show_Error(L"Error creating backup-file! Operation aborted.<br>Possible causes:<br>- Disk full<br>"
                          L"-Insufficient rights<br>- Operation blocked by another Software (Security-Software)");
        return;
    }
    if (result.Failures > 0)
        Host().Show_Warning(Msg_Format(Msg_ForCount(result.Failures, MESSAGEHTML_FA_UNABLE_TO_WRITE,
                                                         MESSAGEHTML_FA_UNABLE_TO_WRITE_ONE),
                                            {std::to_wstring(result.Failures)}));
    // After writing, everything is read again, so the tree and counters show what was actually
    // written.
    ReadClick();
}

void TForm_FA::OptionsClick() { Host().ShowOptions(); }

void TForm_FA::OptionsChanged() {
    // The category lists are read from the options each time ApplyFilter runs, so edited lists
    // take effect here.
    ApplyFilter();
    SelectionDisplay();
}
