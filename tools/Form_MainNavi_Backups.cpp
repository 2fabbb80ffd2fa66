// The backups page. The store (TBackups) reads, deletes and restores; the view unit puts
// its records into the tree; the page asks its host for everything else (places,
// questions, messages, the shell) and runs deletions and restores as long work.
#include "Form_MainNavi_Backups.h"

#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "VTree_Kram.h"
#include "global.h"
#include "page_list.h"
#include "page_look.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "vurn_apptools2.h"
#include "work_context.h"
#include "ui_builders.h"

using namespace zq::ui;

namespace {

// The side panel's width; its controls sit 16 pixels in from each edge, so they are 240 - 32 = 208
// pixels wide.
constexpr int kBackupsDetailsWidth = 240;
constexpr int kBackupsRowHeight = 36;
// In the compact view the list starts 40 pixels down, below the heading label, which spans 12 to
// 34.
constexpr int kCompactTopMargin = 40;
// The detailed view hides the heading and shows the column header instead, so the list needs only
// a small top margin.
constexpr int kDetailedTopMargin = 8;
// ApplyView sets the description column to this width on each switch to the detailed view, before
// FitColumns shares out the rest.
constexpr int kDetailedDisplayWidth = 188;
// Icon cells of the strip (beside the pages' common ones): the automatic deletion's question.
constexpr int kAutoDeleteQuestionCell = 29;
// The icon cell shown with the message after a successful restore.
constexpr int kRestoredMessageCell = 0;

// The date column fits the regional date with its time.
constexpr ColumnDesign kBackupsColumns[] = {
    {L"Modul", 188}, {L"Beschreibung", 172}, {L"Größe", 64}, {L"Benutzer", 88}, {L"Erstellt", 124}};

} // namespace

// A file-scope registration object for this page class under MODULE_BACKUPS, built during static
// initialisation.
const TModulePageRegistration<TForm_MainNavi_Backups> backupsRegistration(MODULE_BACKUPS);

// A function-local static: one flag per process, shared by every instance of the page, so
// reopening the page in the same run does not ask again.
bool& TForm_MainNavi_Backups::AutoDeleteCheckDone() {
    static bool done = false;
    return done;
}

TForm_MainNavi_Backups::TForm_MainNavi_Backups(TModuleHost& host) : TModuleForm(host) {
    Name = L"Form_MainNavi_Backups";
    SetColor(kPageColor);
    // SetBounds runs before CreateControls, so BoundsChanged can arrive while the tree is still
    // null; FitColumns checks for that.
    SetBounds(0, 0, kPageDesignSize.cx, kPageDesignSize.cy);
    const TPagePlaces& places = Host().Places();
    Settings = TBackupsSettings::Read(places.OptionsRoot, places.OptionsKey);
    Backups = std::make_unique<TBackups>(TBackups::Places{places.BackupsFolder, App_System().SystemFolder});

    CreateControls();
    // The view needs the tree, so it is made after CreateControls. The paint callback reads
    // detailed_ at draw time, so a view switch needs no new callback.
    view_ = std::make_unique<TBackupsView>(*Backups);
    view_->Create(*VirtualDrawTree_Backups_BM15, [this](const TVTPaintInfo& pi, const TTreeData_Backup& d) {
        view_->DrawPageCell(pi, d, detailed_);
    });

    // Translation and skinning come after CreateControls, once the controls they work on exist.
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    Image_Status_Total->SetPicture(StripeIcon(kTotalCell, 16));
    Image_Status_Selected->SetPicture(StripeIcon(kSelectedCell, 16));

    // What interrupted runs left in the folder goes before anything is listed.
    Backups->Remove_Leftovers();
    // Stops BoundsChanged from fitting columns during the first fill; FitColumns runs once
    // afterwards.
    READING_BACKUPS_NOW = true;
    ApplyView();
    Read_Backups_and_RefreshScreen();
    READING_BACKUPS_NOW = false;
    FitColumns();
    // Enabled last, so the first tick comes 2000 ms after the page is complete.
    VurnThreadTimer_AutoDeleteOldBackups->SetEnabled(true);
}

TForm_MainNavi_Backups::~TForm_MainNavi_Backups() {
    // Stopped first, so the automatic check cannot start while the page is being torn down.
    VurnThreadTimer_AutoDeleteOldBackups->SetEnabled(false);
    // The tree outlives nothing it draws from: its rows go before the records.
    view_->Clear();
}

void TForm_MainNavi_Backups::CreateControls() {
    // Each helper stores the new control's address in the page's member pointer, passed by
    // reference.
    const auto panel = [this](TPanel*& p, const wchar_t* name, TAlign align, TColor color) {
        p = &MakeAlignedPanel(*this, *this, name, align, color);
    };
    const auto button = [this](TVurnButton*& b, const wchar_t* name, const wchar_t* caption, WinControl* parent,
                               int left, int top, int width) {
        b = &MakePageButton(*this, *parent, name, caption, left, top, width);
    };
    const auto image = [this](TImage*& i, const wchar_t* name, WinControl* parent, int left, int top, int size) {
        i = &MakeCenteredImage(*this, *parent, name, left, top, size);
    };
    const auto label = [this](TLabel*& l, const wchar_t* name, WinControl* parent, int left, int top, int width) {
        l = &MakeControl<TLabel>(*this, *parent, name, left, top, width, 18);
        l->AutoSize = false;
    };

    // Bottom first, then right: the aligned panels share the page in creation order.
    panel(Panel_Buttons, L"Panel_Buttons", TAlign::alBottom, kPageColor);
    Panel_Buttons->SetHeight(kButtonsHeight);
    panel(Panel_Selected, L"Panel_Selected", TAlign::alRight, kSidePanelColor);
    Panel_Selected->SetWidth(kBackupsDetailsWidth);
    panel(Panel_List, L"Panel_List", TAlign::alClient, kPageColor);

    Label_LastMadeBackups_BM15 = &MakeControl<TLabel>(*this, *Panel_List, L"Label_LastMadeBackups_BM15", 12, 12, 400, 22, true);
    TFont heading = Label_LastMadeBackups_BM15->Font();
    // A negative height gives a character height of 16 pixels, as in Windows fonts.
    heading.Height = -16;
    heading.Bold = true;
    heading.Color = kHeadingColor;
    Label_LastMadeBackups_BM15->SetFont(heading);
    Label_LastMadeBackups_BM15->SetCaption(L"Zuletzt erstellte Sicherungen");

    VirtualDrawTree_Backups_BM15 = &MakePageList(*this, *Panel_List, L"VirtualDrawTree_Backups_BM15",
                                                 {kBackupsRowHeight, kBackupsColumns, RECT{3, 3, 3, 3}});
    TVirtualDrawTree& tree = *VirtualDrawTree_Backups_BM15;
    // Both focus moves and mouse releases refresh the details. SelectionChanged reads the
    // selection from the tree each time, so an extra call does no harm.
    tree.OnFocusChanged = [this](TVirtualDrawTree&, PVirtualNode, int) { SelectionChanged(); };
    tree.OnMouseUp = [this](Component*, TMouseButton, WPARAM, int, int) { SelectionChanged(); };

    TPanel& details = *Panel_Selected;
    const int inner = kBackupsDetailsWidth - 32;
    image(Image_SelectedBackup, L"Image_SelectedBackup", &details, 16, 16, 32);
    HTMLabel_Selected = &MakeControl<THTMLabel>(*this, details, L"HTMLabel_Selected", 16, 56, inner, 250);
    HTMLabel_Selected->Anchors = {true, true, true, true};
    // The buttons are placed from the panel's height at creation: Restore 88 pixels and Delete 48
    // pixels above the bottom edge.
    const int bottom = details.Height();
    button(VurnButton_Restore, L"VurnButton_Restore", L"Wiederherstellen", &details, 16, bottom - 88, inner);
    VurnButton_Restore->ActionButton = true;
    button(VurnButton_Delete, L"VurnButton_Delete", L"Löschen", &details, 16, bottom - 48, inner);
    for (TVurnButton* b : {VurnButton_Restore, VurnButton_Delete}) b->Anchors = {true, false, true, true};

    TPanel& buttons = *Panel_Buttons;
    button(VurnButton_ChangeView, L"VurnButton_ChangeView", L"Ansicht umschalten", &buttons, 12, 10, 150);
    button(VurnButton_Refresh, L"VurnButton_Refresh", L"Neu einlesen", &buttons, 170, 10, 120);
    button(VurnButton_Explorer, L"VurnButton_Explorer", L"Sicherungsordner anzeigen", &buttons, 298, 10, 180);
    button(VurnButton_DeleteOld, L"VurnButton_DeleteOld", L"Alte Sicherungen löschen", &buttons, 486, 10, 170);
    VurnButton_DeleteOld->DropDownArrow = true;
    // The counters keep clear of the drop-down button's arrow.
    const int right = buttons.Width();
    // Placed from the right edge: total icon at -136, its 44-pixel label from -116 to -72;
    // selected icon at -68, its label from -48 to -4.
    image(Image_Status_Total, L"Image_Status_Total", &buttons, right - 136, 18, 16);
    label(Label_Status_Total, L"Label_Status_Total", &buttons, right - 116, 17, 44);
    image(Image_Status_Selected, L"Image_Status_Selected", &buttons, right - 68, 18, 16);
    label(Label_Status_Selected, L"Label_Status_Selected", &buttons, right - 48, 17, 44);
    for (Control* c : std::initializer_list<Control*>{Image_Status_Total, Label_Status_Total, Image_Status_Selected,
                                                      Label_Status_Selected})
        c->Anchors = {false, true, true, false};

    VurnButton_ChangeView->OnClick = [this](Component*) { ChangeViewClick(); };
    VurnButton_Refresh->OnClick = [this](Component*) { Read_Backups_and_RefreshScreen(); };
    VurnButton_Explorer->OnClick = [this](Component*) { ExplorerClick(); };
    VurnButton_Delete->OnClick = [this](Component*) { DeleteClick(); };
    VurnButton_Restore->OnClick = [this](Component*) { RestoreClick(); };

    AdvPopupMenu_BackupsDropDown = &Make<TPopupMenu>();
    AdvPopupMenu_BackupsDropDown->Name = L"AdvPopupMenu_BackupsDropDown";
    // Each item captures its own day count, so all three menu entries share DeleteOldClick.
    const auto item = [this](TMenuItem*& it, const wchar_t* name, const wchar_t* caption, int days) {
        it = &AdvPopupMenu_BackupsDropDown->Add(caption, [this, days](Component*) { DeleteOldClick(days); });
        it->Name = name;
        it->Tag = 1;
    };
    item(Menu_DeleteOld_7days, L"Menu_DeleteOld_7days", L"Älter als 7 Tage", 7);
    item(Menu_DeleteOld_14days, L"Menu_DeleteOld_14days", L"Älter als 14 Tage", 14);
    item(Menu_DeleteOld_30days, L"Menu_DeleteOld_30days", L"Älter als 30 Tage", 30);
    VurnButton_DeleteOld->OnClick = [this](Component*) {
        // ClientOrigin gives screen coordinates, so the menu opens just below the button's lower
        // edge.
        const POINT origin = VurnButton_DeleteOld->ClientOrigin();
        AdvPopupMenu_BackupsDropDown->Popup(Handle(), origin.x, origin.y + VurnButton_DeleteOld->Height());
    };

    VurnThreadTimer_AutoDeleteOldBackups =
        &MakeThreadTimer(*this, L"VurnThreadTimer_AutoDeleteOldBackups", 2000, [this] {
            // Disabling first makes the timer fire once. AutoDeleteOldBackups_Check then marks the
            // check as done.
            VurnThreadTimer_AutoDeleteOldBackups->SetEnabled(false);
            // Once per program run, and not when the program was started for a special task.
            if (AutoDeleteCheckDone() || !Proc_CommandLineArguments().empty()) return;
            AutoDeleteOldBackups_Check();
        });
}

// ---------------------------------------------------------------- layout

void TForm_MainNavi_Backups::BoundsChanged() {
    // The base class handles the resize first; the columns are fitted afterwards, except during
    // the first fill.
    TModuleForm::BoundsChanged();
    if (!READING_BACKUPS_NOW) FitColumns();
}

void TForm_MainNavi_Backups::ApplyView() {
    TVirtualDrawTree& tree = *VirtualDrawTree_Backups_BM15;
    tree.Header.Visible = detailed_;
    Label_LastMadeBackups_BM15->SetVisible(!detailed_);
    tree.Margins = RECT{12, detailed_ ? kDetailedTopMargin : kCompactTopMargin, 12, 8};
    // The compact view shows module and action only, the newest first.
    for (size_t i = colSize; i < tree.Header.Columns.size(); ++i) tree.Header.Columns[i].Visible = detailed_;
    if (!detailed_) {
        // The compact view always sorts newest first, so its first twelve rows are the latest
        // backups.
        Backups->SortColumn = colDateTime;
        Backups->SortDescending = true;
    } else {
        tree.Header.Columns[colDisplay].Width = kDetailedDisplayWidth;
    }
    // Realign before FitColumns, because fitting reads the tree's width after the margins have
    // changed.
    Panel_List->Realign();
    FitColumns();
}

void TForm_MainNavi_Backups::FitColumns() {
    // Null when a resize comes before CreateControls, as happens with the constructor's SetBounds
    // call.
    if (!VirtualDrawTree_Backups_BM15) return;
    TVirtualDrawTree& tree = *VirtualDrawTree_Backups_BM15;
    if (detailed_) {
        Tree_FitColumnsToWidth(&tree, {colModul, colDisplay});
    } else {
        auto& columns = tree.Header.Columns;
        // The description column takes what the module column leaves, at least 80. For example,
        // width 600 with module 188 gives 380; width 250 gives -30, so 80.
        columns[colDisplay].Width = std::max(80, tree.Width() - columns[colModul].Width - 32);
    }
    tree.Invalidate();
}

// ---------------------------------------------------------------- reading and selection

void TForm_MainNavi_Backups::Read_Backups_and_RefreshScreen() {
    // A deletion running now works on the records: they are read again once it ended.
    if (Busy()) return;
    // Cleared before reading, because the rows point into the records that Read_Backups replaces.
    view_->Clear();
    // Reading a folder of small files: no pumping, so no handler runs in between.
    WorkContext work = WorkContext::Unattended();
    Backups->Read_Backups(work);
    // -1 fills every record; the compact view stops at kCompactRows (12).
    view_->Fill(detailed_ ? -1 : kCompactRows);
    Label_Status_Total->SetCaption(std::to_wstring(Backups->Items.size()));
    // The rows are new, so the buttons, details and counters are worked out again.
    SelectionChanged();
}

void TForm_MainNavi_Backups::SelectionChanged() {
    // The store's selection is brought in line with the tree first; the counts below depend on it.
    view_->TakeSelection();
    const int count = Backups->SelectedCount();
    // Restore needs exactly one backup, Delete at least one. The module icon shows only for a
    // single selection and only when the view has one.
    VurnButton_Restore->SetEnabled(count == 1);
    VurnButton_Delete->SetEnabled(count > 0);
    const Bitmap32* icon = nullptr;
    if (count == 1) icon = view_->ModuleIcon32(Backups->Selected().front()->Modul);
    if (icon) Image_SelectedBackup->SetPicture(*icon);
    Image_SelectedBackup->SetVisible(icon != nullptr);
    HTMLabel_Selected->SetHTMLText({Backups_SelectionHtml(*Backups, Backups->Items.empty())});
    Label_Status_Selected->SetCaption(std::to_wstring(count));
}

// ---------------------------------------------------------------- commands

void TForm_MainNavi_Backups::OptionsChanged() {
    const TPagePlaces& places = Host().Places();
    // Re-read before each deletion and after each restore, so changes made in the options apply
    // straight away.
    Settings = TBackupsSettings::Read(places.OptionsRoot, places.OptionsKey);
}

void TForm_MainNavi_Backups::ChangeViewClick() {
    if (Busy()) return;
    detailed_ = !detailed_;
    ApplyView();
    Read_Backups_and_RefreshScreen();
}

void TForm_MainNavi_Backups::ExplorerClick() { Host().ShellOpen(Host().Places().BackupsFolder); }

// Takes the store as a parameter, so the page's store and the automatic check's own store share
// one path.
void TForm_MainNavi_Backups::DeleteSelected(TBackups& backups) {
    OptionsChanged();
    backups.FLAG_USE_RECYCLEBIN = Settings.UseRecycleBin;
    TLongRun run(*this);
    // The long-run object covers only this deletion and ends when the method returns.
    backups.Delete_Selected_Backups(run.Work());
}

void TForm_MainNavi_Backups::DeleteClick() {
    if (Busy()) return;
    // Takes the tree's selection before counting; nothing is asked when no backup is selected.
    view_->TakeSelection();
    if (Backups->SelectedCount() == 0) return;
    if (Host().AskYesOrNo(Text_HtmlEscape(MESSAGE_BACKUPS_ASK_DELETE), kYes) != kYes) return;
    DeleteSelected(*Backups);
    Read_Backups_and_RefreshScreen();
}

void TForm_MainNavi_Backups::RestoreClick() {
    if (Busy()) return;
    view_->TakeSelection();
    if (Backups->SelectedCount() == 0) return;
    // Checked before asking, so the user is not asked about a restore that would be refused.
    if (Backups->created_by_different_User()) {
        Host().Show_Warning(MESSAGEHTML_BACKUPS_WRONG_USER);
        return;
    }
    if (Host().AskYesOrNo(MESSAGEHTML_BACKUPS_ASK_RESTORE, kYes) != kYes) return;
    bool restored = false;
    {
        TLongRun run(*this);
        restored = Backups->Restore_Selected(run.Work());
    }
    if (!restored) {
        const auto& missing = Backups->LastRestoreMissing();
        // A list of missing parts gives a detailed message; an empty list gives the general
        // failure text.
        Host().Show_Error(missing.empty() ? MESSAGEHTML_BACKUPS_RESTORE_FAILED : Backups_RestoreGapsHtml(missing));
        return;
    }
    Host().Show_CustomMessage(MESSAGEHTML_BACKUPS_RESTORE_OK, kRestoredMessageCell);
    OptionsChanged();
    // When the option is set, the selection just restored is deleted and the list read again.
    if (!Settings.DeleteAfterSuccessfullRestore) return;
    DeleteSelected(*Backups);
    Read_Backups_and_RefreshScreen();
}

void TForm_MainNavi_Backups::DeleteOldClick(int DayCount) {
    // With no backups listed, the menu does nothing at all.
    if (Busy() || Backups->Items.empty()) return;
    // Msg_ForCount chooses the singular text when old is 1; the count is also put into the text.
    const int old = Backups->Get_OldCount(DayCount);
    // Asked also when there are none: the answer tells the user so.
    if (Host().AskYesOrNo(Text_HtmlEscape(Msg_Format(Msg_ForCount(old, MESSAGE_BACKUPS_ASK_DELETE_OLD, MESSAGE_BACKUPS_ASK_DELETE_OLD_ONE),
                                                             {std::to_wstring(old)})), kYes) !=
        kYes)
        return;
    Backups->Select_OldBackups(DayCount);
    // The tree shows the chosen old backups before they are deleted.
    view_->ShowSelection();
    DeleteSelected(*Backups);
    Read_Backups_and_RefreshScreen();
}

void TForm_MainNavi_Backups::AutoDeleteOldBackups_Check() {
    // Set before any return, so a busy page or a switched-off question still counts as the run's
    // one check.
    AutoDeleteCheckDone() = true;
    if (Busy()) return;
    OptionsChanged();
    // When the question is switched off, the check ends here.
    if (!Settings.Ask_Before_AutoDelete) return;
    // A store of its own: the list on the page keeps what the user selected.
    TBackups old(Backups->GetPlaces());
    WorkContext reading = WorkContext::Unattended();
    old.Read_Backups(reading);
    const int days = Settings.AutoDeleteDays();
    // No old backups means no question.
    const int count = old.Get_OldCount(days);
    if (count == 0) return;
    bool remember = false;
    const int answer = Host().AskYesOrNo_Custom(
        // The days are a week or more: only the backups' count has a singular.
        MsgHtml_Format(Msg_ForCount(count, MESSAGEHTML_BACKUPS_ASK_AUTODELETE_OLD, MESSAGEHTML_BACKUPS_ASK_AUTODELETE_OLD_ONE),
                       {std::to_wstring(count), std::to_wstring(days)}),
        MESSAGE_BACKUPS_ASK_AUTODELETE_OLD_CHECKBOX, kAutoDeleteQuestionCell, kYes, true, remember);
    // With "remember" ticked, the question is switched off, and a No also sets the automatic
    // deletion to never; only these settings are written.
    if (remember) {
        Settings.Ask_Before_AutoDelete = false;
        if (answer == kNo) Settings.AutoDelete = TBackupsSettings::TAutoDelete::Never;
        const TPagePlaces& places = Host().Places();
        Settings.WriteAutoDelete(places.OptionsRoot, places.OptionsKey);
    }
    if (answer != kYes) return;
    old.Select_OldBackups(days);
    // Deletes from the separate store, then refreshes the page's list, which still holds the
    // removed records.
    DeleteSelected(old);
    Read_Backups_and_RefreshScreen();
}
