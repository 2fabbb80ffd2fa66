// The undeleter page. The engine (TUndeleter) searches and restores; the view unit puts
// its records into the tree; the page asks its host for everything else (places,
// questions, messages) and runs searches and restores as long work.
#include "Form_UNDELETE.h"

#include "Form_UNDELETE_Drive.h"
#include "Form_UNDELETE_Target.h"
#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "SprachenHilfe.h"
#include "VTree_Kram.h"
#include "global.h"
#include "settings_Undeleter.h"
#include "page_list.h"
#include "page_look.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "ui_builders.h"
#include "ui_layout.h"
#include "ui_gdi.h"
#include "vurn_BrowseForFolder.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <algorithm>
#include <cwctype>

using namespace zq::ui;
namespace undeleter_set = settings::undeleter;

namespace {

// Width of the right-hand side panel. CreateSidePanel derives its inner widths and its counter
// columns from it.
constexpr int kUndeleteSideWidth = 240;
constexpr int kUndeleteRowHeight = 22;
// Smallest width the status column gets once any record cannot be restored (see
// WidenStatusColumn).
constexpr int kStatusColumnWidthWithReasons = 160;
// The note over the empty list before the first search, kept in the list's middle.
constexpr SIZE kNothingDoneYetSize{380, 96};
// Icon cells of the strip.
constexpr int kUndeleteIdleCell = 2;
constexpr int kSearchingCell = 15;
constexpr int kUndeletingCell = 105;
constexpr int kNothingDoneCell = 73;
constexpr int kVisibleCell = 60;
constexpr int kSizeCell = 61;
// Images 0, 1 and 2 of PngImageList_16, in that order: "mark", "unmark" and "use as filter" in
// CreateMenu.
constexpr int kMenuCells[] = {20, 21, 48};
// Matched against the first command-line argument in upper case, so any letter case of the switch
// counts.
constexpr wchar_t kRecycleSwitch[] = L"-CONTEXTUNDELETERECYCLE";

// Column widths as designed. FitColumns later lets the path column take up the width that is left.
constexpr ColumnDesign kUndeleteColumns[] = {{L"Datei/Ordner", 500}, {L"Endung", 80}, {L"Größe", 80}, {L"Status", 100}};

// A plain text of the engine for the HTML message dialog: escaped, its line breaks kept.
std::wstring Html(const std::wstring& text) {
    // Escaping comes first, so the inserted "<br>" tags are not escaped themselves. Each step
    // skips the four characters of "<br>". Example: "a\r\nb" becomes "a<br>b". A lone "\n" is left
    // as it is.
    std::wstring html = Text_HtmlEscape(text);
    for (size_t pos = 0; (pos = html.find(L"\r\n", pos)) != std::wstring::npos; pos += 4) html.replace(pos, 2, L"<br>");
    return html;
}

bool StartedForRecycleBins() {
    const auto args = Proc_CommandLineArguments();
    return !args.empty() && Text_Upper(args.front()) == kRecycleSwitch;
}

// Whether the target's file system keeps files encrypted.
bool SupportsEncryption(const std::wstring& folder) {
    // The buffer is zero-filled, so the three characters copied below stay terminated. If the
    // volume path cannot be found, the first three characters serve as the root: "D:\Restore"
    // gives "D:\". Anything shorter than three characters gives false.
    wchar_t root[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(folder.c_str(), root, MAX_PATH + 1)) {
        if (folder.size() < 3) return false;
        wcsncpy(root, folder.substr(0, 3).c_str(), 3);
    }
    DWORD flags = 0;
    // True only when the volume query succeeds and the file system reports encryption support.
    return ::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_SUPPORTS_ENCRYPTION);
}

} // namespace

// Registers this page under MODULE_UNDELETER.
const TModulePageRegistration<TForm_UNDELETE> undeleteRegistration(MODULE_UNDELETER);

// Construction order matters. The engine is built and leftovers are removed first. Then engine
// events are wired, controls are made, the view is bound to the tree, and the form is translated.
// Captions that must come from message constants are set after translation.
TForm_UNDELETE::TForm_UNDELETE(TModuleHost& host) : TModuleForm(host) {
    Name = L"Form_UNDELETE";
    SetColor(kPageColor);
    SetBounds(0, 0, kPageDesignSize.cx, kPageDesignSize.cy);
    const TPagePlaces& places = Host().Places();
    Undeleter = std::make_unique<TUndeleter>(TUndeleter::Places{
        places.ProgramFolder, nullptr, places.OptionsRoot, places.OptionsKey + L"\\Undeleter_PartFiles"});
    // Before anything is listed: what an ended restore left half written goes.
    Undeleter->RemoveLeftoverParts();
    // Engine messages reach the user through the host, converted from plain text to HTML. An
    // overwrite question defaults to No, and only an explicit Yes lets the file be overwritten.
    Undeleter->Events.Error = [this](const std::wstring& text) { Host().Show_Error(Html(text)); };
    Undeleter->Events.Warning = [this](const std::wstring& text) { Host().Show_Warning(Html(text)); };
    Undeleter->Events.AskOverwrite = [this](const std::wstring& file) {
        return Host().AskYesOrNo(Html(Msg_Format(MESSAGE_UNDELETER_ASK_OVERWRITEFILE, {file})), kNo) == kYes;
    };

    CreateControls();
    view_ = std::make_unique<TUndeleterView>(*Undeleter);
    // The view needs the tree, so CreateControls must run first.
    view_->Create(*VirtualDrawTree_Undeleter);

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    // Set after Lang_TranslateForm, so these message texts are not replaced by the translation of
    // the design captions.
    Label_Filter->SetCaption(MESSAGE_UNDELETER_FILTERBOX_LABEL_BM15);
    AdvDirectoryEdit_Filter->TextHint = MESSAGE_UNDELETER_FILTERBOX_EMPTY_NOTSTARTED_BM15;
    // The filter stays disabled until a search finds something. FilterChanged also ignores input
    // while the edit is disabled.
    AdvDirectoryEdit_Filter->SetEnabled(false);
    AdvDirectoryEdit_Filter_Button->SetEnabled(false);
    Image_Status_Total->SetPicture(StripeIcon(kTotalCell, 16));
    Image_Status_Visible->SetPicture(StripeIcon(kVisibleCell, 16));
    Image_Status_Selected->SetPicture(StripeIcon(kSelectedCell, 16));
    Image_Status_SelectedMB->SetPicture(StripeIcon(kSizeCell, 16));
    Image_NothingDoneYet->SetPicture(StripeIcon(kNothingDoneCell, 64));
    // Starting state: the idle advice, no work running, and all counters at zero.
    SetStatus(MESSAGEHTML_UNDELETER_STARTED_BM15, kUndeleteIdleCell);
    SetWorking(false);
    UpdateCounters();
    // FirstShow guards itself with ONSHOW_DONE, so it does its work only once however often the
    // page is shown.
    OnShow = [this](Component*) { FirstShow(); };
    FitColumns();
    // Reported once, when the page opens; a search then says nothing more of it.
    if (!Undeleter->EngineLoaded()) Host().Show_Error(Html(Undeleter->LoadError()));
}

TForm_UNDELETE::~TForm_UNDELETE() {
    // Both timers stop first, so no tick can start a search while the page is being torn down.
    VurnThreadTimer_ContextCheck->SetEnabled(false);
    VurnThreadTimer1->SetEnabled(false);
    // The rows point into the engine's records: none may outlive them.
    view_->Clear();
}

void TForm_UNDELETE::CreateControls() {
    // Bottom first, then right: the aligned panels share the page in creation order.
    Panel_Unten = &MakeAlignedPanel(*this, *this, L"Panel_Unten", TAlign::alBottom, kPageColor);
    Panel_Unten->SetHeight(kButtonsHeight);
    Panel_Rechts = &MakeAlignedPanel(*this, *this, L"Panel_Rechts", TAlign::alRight, kSidePanelColor);
    Panel_Rechts->SetWidth(kUndeleteSideWidth);
    Panel_List = &MakeAlignedPanel(*this, *this, L"Panel_List", TAlign::alClient, kPageColor);

    // Tree with the fixed row height, the four designed columns and a 12 px margin, except 4 px at
    // the bottom.
    VirtualDrawTree_Undeleter = &MakePageList(*this, *Panel_List, L"VirtualDrawTree_Undeleter",
                                              {kUndeleteRowHeight, kUndeleteColumns, RECT{12, 12, 12, 4}});
    TVirtualDrawTree& tree = *VirtualDrawTree_Undeleter;
    // Checking or unchecking any row recomputes the counters and the Undelete button.
    tree.OnChecked = [this](TVirtualDrawTree&, PVirtualNode) { UpdateCounters(); };
    // Only a right button release opens the menu. The menu's items are enabled for the current
    // selection first, then it opens at the cursor's screen position rather than at the click's
    // client coordinates.
    tree.OnMouseUp = [this](Component*, TMouseButton b, WPARAM, int, int) {
        if (b != TMouseButton::Right) return;
        AdvPopupMenu_UndeletePopup();
        POINT pt;
        ::GetCursorPos(&pt);
        AdvPopupMenu_Undelete->Popup(Handle(), pt.x, pt.y);
    };

    // The note over the empty list until the first search.
    Panel_NothingDoneYet = &MakeControl<TPanel>(*this, *Panel_List, L"Panel_NothingDoneYet", 0, 0,
                                                kNothingDoneYetSize.cx, kNothingDoneYetSize.cy);
    Panel_NothingDoneYet->SetColor(kPageColor);
    Panel_NothingDoneYet->BevelOuter = TPanel::Bevel::None;
    Image_NothingDoneYet = &MakeCenteredImage(*this, *Panel_NothingDoneYet, L"Image_NothingDoneYet", 8, 16, 64);
    HTMLabel_NothingDoneYet_BM15 =
        &MakeControl<THTMLabel>(*this, *Panel_NothingDoneYet, L"HTMLabel_NothingDoneYet_BM15", 84, 20, 288, 64, true);
    HTMLabel_NothingDoneYet_BM15->SetHTMLText(
        {L"<b>Noch keine Suche</b><br>Klicken Sie auf \"Gelöschte Dateien suchen\" und wählen Sie ein Laufwerk aus."});

    TButtonBar bar(*this, *Panel_Unten);
    VurnButton_Options = &bar.Add(L"VurnButton_Options", L"Optionen", 110);
    VurnButton_Search = &bar.Add(L"VurnButton_Search", L"Gelöschte Dateien suchen", 210);
    // Marks the search button as the bar's main action.
    VurnButton_Search->ActionButton = true;
    VurnButton_Undelete = &bar.Add(L"VurnButton_Undelete", L"Wiederherstellen", 160);
    VurnButton_Stop = &bar.Add(L"VurnButton_Stop", L"Abbrechen", 110);
    // The main menu's button, the recycle bins' button and the drive list take one place;
    // none of them shows in this version.
    const int spare = bar.NextLeft();
    VurnButton_MainMenu = &bar.Add(L"VurnButton_MainMenu", L"Hauptmenü", 110);
    VurnButton_MainMenu->SetVisible(false);
    ButtonTest = &MakePageButton(*this, *Panel_Unten, L"ButtonTest", L"Papierkorb", spare, bar.Top(), 110);
    ButtonTest->SetVisible(false);
    DriveComboBoxEx1 = &MakeControl<TComboBox>(*this, *Panel_Unten, L"DriveComboBoxEx1", spare, 14, 100, 24);
    DriveComboBoxEx1->SetVisible(false);

    CreateSidePanel();

    VurnButton_Options->OnClick = [this](Component*) { Host().ShowOptions(); };
    VurnButton_MainMenu->OnClick = [this](Component*) { Host().ShowMainmenu(); };
    VurnButton_Search->OnClick = [this](Component*) { VurnButton_SearchClick(); };
    VurnButton_Undelete->OnClick = [this](Component*) { VurnButton_UndeleteClick(); };
    VurnButton_Stop->OnClick = [this](Component*) { VurnButton_StopClick(); };
    ButtonTest->OnClick = [this](Component*) { ButtonTestClick(); };

    CreateMenu();

    // Each timer disables itself on its first tick, so it acts once each time FirstShow enables
    // it. When the page is started with the recycle switch, only this timer starts a search.
    // Otherwise only VurnThreadTimer1 does.
    VurnThreadTimer_ContextCheck = &MakeThreadTimer(*this, L"VurnThreadTimer_ContextCheck", 150, [this] {
        VurnThreadTimer_ContextCheck->SetEnabled(false);
        if (StartedForRecycleBins()) ButtonTestClick();
    });
    VurnThreadTimer1 = &MakeThreadTimer(*this, L"VurnThreadTimer1", 150, [this] {
        VurnThreadTimer1->SetEnabled(false);
        // Started for the recycle bins: the context check runs that search alone.
        if (!StartedForRecycleBins()) VurnButton_SearchClick();
    });
}

// The search's advice, the counters, the folder filter and the progress of a search.
void TForm_UNDELETE::CreateSidePanel() {
    TPanel& side = *Panel_Rechts;
    // Width 240 less 16 px of margin on each side gives 208 px for the status text, the filter
    // label and the progress bar.
    const int inner = kUndeleteSideWidth - 32;
    Image_InfoBar = &MakeCenteredImage(*this, side, L"Image_InfoBar", 16, 16, 48);
    HTMLabel_Status = &MakeControl<THTMLabel>(*this, side, L"HTMLabel_Status", 16, 72, inner, 96);
    // Each spec carries the page's own member pointers, so the loop below fills Image_Status_Total
    // and the other counter controls.
    const TCounterSpec counters[] = {
        {Image_Status_Total, Label_Caption_Total, Label_Status_Total,
         {L"Image_Status_Total", L"Label_Caption_Total", L"Label_Status_Total"}, L"Gefunden:"},
        {Image_Status_Visible, Label_Caption_Visible, Label_Status_Visible,
         {L"Image_Status_Visible", L"Label_Caption_Visible", L"Label_Status_Visible"}, L"Sichtbar:"},
        {Image_Status_Selected, Label_Caption_Selected, Label_Status_Selected,
         {L"Image_Status_Selected", L"Label_Caption_Selected", L"Label_Status_Selected"}, L"Ausgewählt:"},
        {Image_Status_SelectedMB, Label_Caption_SelectedMB, Label_Status_SelectedMB,
         {L"Image_Status_SelectedMB", L"Label_Caption_SelectedMB", L"Label_Status_SelectedMB"}, L"Größe:"},
    };
    // The value column runs from 140 to 140 + 84 = 224, which leaves the same 16 px at the right
    // as the margin at the left.
    const TCounterColumns columns{.CaptionLeft = 40, .CaptionWidth = 100, .ValueLeft = 140,
                                  .ValueWidth = kUndeleteSideWidth - 156};
    // Counter rows at y 180, 204, 228 and 252, above the filter label at 292.
    int row = 180;
    for (const TCounterSpec& c : counters) {
        const TCounterRow made = MakeCounterRow(*this, side, columns, row, c.Names, c.Text);
        c.Icon = made.Icon;
        c.Caption = made.Caption;
        c.Value = made.Value;
        row += 24;
    }

    // The folder filter: its label, the edit and the button that browses for a folder.
    Label_Filter = &MakeTextLabel(*this, side, L"Label_Filter", L"Durchsuchen nach:", 16, 292, inner, false);
    // The edit is 176 px wide (208 − 32). The browse button sits at 196 and ends at 224.
    AdvDirectoryEdit_Filter = &MakeControl<TEdit>(*this, side, L"AdvDirectoryEdit_Filter", 16, 312, inner - 32, 24);
    AdvDirectoryEdit_Filter->TabStop = true;
    AdvDirectoryEdit_Filter->OnChange = [this](Component*) { FilterChanged(); };
    AdvDirectoryEdit_Filter_Button =
        &MakeDialogButton(*this, side, L"AdvDirectoryEdit_Filter_Button", L"...", kUndeleteSideWidth - 44, 311, 28, 26);
    AdvDirectoryEdit_Filter_Button->Tag = 0;
    // Browsing starts at the edit's text when it looks like "X:\…", for example "D:\Fotos".
    // Otherwise it starts at the selected drive's text with a backslash added. A blank result, as
    // from cancelling, leaves the filter unchanged.
    AdvDirectoryEdit_Filter_Button->OnClick = [this](Component*) {
        const std::wstring text = AdvDirectoryEdit_Filter->Text();
        std::wstring start = text.size() > 2 && text.compare(1, 2, L":\\") == 0 ? text : std::wstring{};
        if (start.empty() && DriveComboBoxEx1->ItemIndex() >= 0) start = DriveComboBoxEx1->Text() + L"\\";
        const std::wstring chosen = Folder_BrowseDialog(L"", start, Handle());
        if (!Text_Trim(chosen).empty()) AdvDirectoryEdit_Filter->SetText(chosen);
    };
    // Placed 36 px above the side panel's bottom and hidden until SetWorking(true) shows it.
    ProgressBar1 = &MakeControl<TProgressBar>(*this, side, L"ProgressBar1", 16, side.Height() - 36, inner, 16);
    ProgressBar1->Anchors = {true, false, true, true};
    ProgressBar1->SetVisible(false);
}

void TForm_UNDELETE::CreateMenu() {
    AdvPopupMenu_Undelete = &Make<TPopupMenu>();
    AdvPopupMenu_Undelete->Name = L"AdvPopupMenu_Undelete";
    for (int cell : kMenuCells) Stripe().AddOneToImageList(PngImageList_16, cell, false, 1.0f);
    AdvPopupMenu_Undelete->Images = &PngImageList_16;
    const auto item = [this](TMenuItem*& it, const wchar_t* name, const wchar_t* caption, int image,
                             std::function<void()> action) {
        it = &AdvPopupMenu_Undelete->Add(caption, [action](Component*) { action(); });
        it->Name = name;
        it->Tag = 1;
        it->ImageIndex = image;
    };
    // CheckRows(check, selectedOnly): the first two items act on the selected rows, the next two
    // on all visible rows.
    item(PopUp_MarkSelected, L"PopUp_MarkSelected", L"Ausgewählte markieren", 0, [this] { CheckRows(true, true); });
    item(PopUp_UnmarkSelected, L"PopUp_UnmarkSelected", L"Markierung der ausgewählten entfernen", 1,
         [this] { CheckRows(false, true); });
    item(PopUp_MarkAll, L"PopUp_MarkAll", L"Alle markieren", 0, [this] { CheckRows(true, false); });
    item(PopUp_MarkNone, L"PopUp_MarkNone", L"Keine markieren", 1, [this] { CheckRows(false, false); });
    AdvPopupMenu_Undelete->Add(L"-").Name = L"PopUp_Separator";
    item(PopUp_SetAsFilter, L"PopUp_SetAsFilter", L"Diesen Ordner als Filter verwenden", 2,
         [this] { SetSelectedFolderAsFilter(); });
}

// ---------------------------------------------------------------- layout and state

void TForm_UNDELETE::BoundsChanged() {
    TModuleForm::BoundsChanged();
    FitColumns();
}

// The path column takes whatever width the other columns leave. The note is centred again because
// the list's size may have changed.
void TForm_UNDELETE::FitColumns() {
    if (!VirtualDrawTree_Undeleter) return;
    Tree_FitColumnsToWidth(VirtualDrawTree_Undeleter, {ucolPath});
    VirtualDrawTree_Undeleter->Invalidate();
    CenterNothingDoneYet();
}

// Acts only when some record cannot be restored. Each such record's reason is measured in the
// tree's font, plus 28 px. The result is capped at 9/20 of the tree's width, and an existing wider
// column is never narrowed. Example: tree 800 px gives a cap of 360. A 200 px reason gives 228,
// larger than 160, so the column becomes 228, unless it is already wider. If the device context
// cannot be made, 160 is used.
void TForm_UNDELETE::WidenStatusColumn() {
    auto& columns = VirtualDrawTree_Undeleter->Header.Columns;
    const bool reasons = std::any_of(Undeleter->Nodes.begin(), Undeleter->Nodes.end(),
                                     [](const auto& n) { return !n->Restorable(); });
    if (!reasons || columns.size() <= ucolCondition) return;
    // Wide enough for the reason a file cannot be restored, not only for its condition.
    int width = kStatusColumnWidthWithReasons;
    if (const zq::unique_hdc dc{::CreateCompatibleDC(nullptr)}) {
        SelectedObject font(dc.get(), VirtualDrawTree_Undeleter->Font().Handle());
        for (const auto& n : Undeleter->Nodes) {
            SIZE size{};
            if (!n->Restorable() &&
                ::GetTextExtentPoint32W(dc.get(), n->NotRestorable.c_str(), int(n->NotRestorable.size()), &size))
                width = std::max(width, int(size.cx) + 28);
        }
    }
    // The path keeps most of the row.
    width = std::min(width, VirtualDrawTree_Undeleter->Width() * 9 / 20);
    columns[ucolCondition].Width = std::max(columns[ucolCondition].Width, width);
    FitColumns();
}

void TForm_UNDELETE::CenterNothingDoneYet() {
    if (!Panel_NothingDoneYet || !Panel_List) return;
    // Centred on the list panel's free area and raised above the tree that shares the panel.
    PlaceCentred(*Panel_NothingDoneYet, Panel_List->AlignRect(), kNothingDoneYetSize);
    Panel_NothingDoneYet->BringToFront();
}

void TForm_UNDELETE::FirstShow() {
    if (ONSHOW_DONE) return;
    // The drive list is built only once, when it is still empty. The engine decides whether each
    // drive can be opened.
    if (DriveComboBoxEx1->Items.empty()) {
        // The system's list misses a drive that is a device alone (a disk image mapped
        // without a root folder), which the engine reads all the same.
        const auto typeOf = [](wchar_t letter) {
            const std::wstring root = std::wstring(1, letter) + L":\\";
            return ::GetDriveTypeW(root.c_str());
        };
        SetDrives(Undelete_OfferedDrives(::GetLogicalDrives(), typeOf,
                                         [this](wchar_t letter) { return Undeleter->CanOpenDrive(letter); }));
    }
    // The timers start only after the drives are known, because a search asks for a drive from
    // that list.
    ONSHOW_DONE = true;
    VurnThreadTimer_ContextCheck->SetEnabled(true);
    VurnThreadTimer1->SetEnabled(true);
}

void TForm_UNDELETE::SetDrives(const std::vector<std::wstring>& drives) {
    DriveComboBoxEx1->SetItems(drives);
    // Selects the first drive, or nothing (-1) when the list is empty.
    DriveComboBoxEx1->SetItemIndex(drives.empty() ? -1 : 0);
}

void TForm_UNDELETE::SetStatus(const std::wstring& html, int cell) {
    HTMLabel_Status->SetHTMLText({html});
    Image_InfoBar->SetPicture(StripeIcon(cell, 48));
}

void TForm_UNDELETE::SetWorking(bool working) {
    VurnButton_Stop->SetEnabled(working);
    VurnButton_Search->SetEnabled(!working);
    // Undelete is always disabled here. Callers run UpdateCounters afterwards, which re-enables it
    // when rows are checked and no work is running.
    VurnButton_Undelete->SetEnabled(false);
    DriveComboBoxEx1->SetEnabled(!working);
    ProgressBar1->SetVisible(working);
    ProgressBar1->SetPosition(0);
}

// Read before every search and every restore, so options changed in between apply to the next run.
void TForm_UNDELETE::ReadOptions() {
    const TPagePlaces& places = Host().Places();
    Undeleter->Options.DontShowZeroBytes = undeleter_set::DontShowZeroBytes.Read(places.OptionsRoot, places.OptionsKey);
    Undeleter->Options.DontShowLost = undeleter_set::DontShowLost.Read(places.OptionsRoot, places.OptionsKey);
    Undeleter->Options.IgnoreFolderStructures =
        undeleter_set::IgnoreFolderStructures.Read(places.OptionsRoot, places.OptionsKey);
    view_->DontShowIcon = undeleter_set::DontShowIcon.Read(places.OptionsRoot, places.OptionsKey);
}

void TForm_UNDELETE::UpdateCounters() {
    int count = 0;
    uint64_t bytes = 0;
    Undeleter->CountChecked(count, bytes);
    Label_Status_Total->SetCaption(std::to_wstring(Undeleter->Nodes.size()));
    // Before view_ exists, the visible count shows 0.
    Label_Status_Visible->SetCaption(std::to_wstring(view_ ? view_->VisibleRows() : 0));
    Label_Status_Selected->SetCaption(std::to_wstring(count));
    Label_Status_SelectedMB->SetCaption(Undelete_SelectedSizeText(bytes));
    VurnButton_Undelete->SetEnabled(count > 0 && !Busy());
}

// ---------------------------------------------------------------- search

std::wstring TForm_UNDELETE::AskDrive() {
    TForm_UNDELETE_Drive dialog;
    dialog.SetDrives(DriveComboBoxEx1->Items, DriveComboBoxEx1->ItemIndex());
    Form_ShowModal(dialog);
    // An empty string means the dialog was cancelled.
    return dialog.Result ? dialog.ChosenDrive() : std::wstring{};
}

void TForm_UNDELETE::ButtonTestClick() {
    ButtonTest->SetEnabled(false);
    // The flag is consumed by the next search that gets a drive (see below).
    SPECIAL_RECYCLER_MODE = true;
    VurnButton_SearchClick();
}

void TForm_UNDELETE::VurnButton_SearchClick() {
    // searching_ blocks a second search while the drive dialog or the search is still running, for
    // example a timer tick and a click together.
    if (Busy() || searching_) return;
    searching_ = true;
    {
        // The long work lasts only for this block. searching_ is cleared and the results are shown
        // after it ends.
        TLongRun run(*this);
        const std::wstring drive = AskDrive();
        if (drive.empty()) {
            // A recycle-bin search stays asked for: the next search is one.
            searching_ = false;
            return;
        }
        const auto& items = DriveComboBoxEx1->Items;
        const auto it = std::find(items.begin(), items.end(), drive);
        // Keeps the combo box in step with the drive chosen in the dialog.
        if (it != items.end()) DriveComboBoxEx1->SetItemIndex(int(it - items.begin()));
        for (TLabel* l : {Label_Status_Total, Label_Status_Visible, Label_Status_Selected, Label_Status_SelectedMB})
            l->SetCaption(L"");
        SetWorking(true);
        SetStatus(MESSAGEHTML_UNDELETER_SEARCHING_BM15, kSearchingCell);
        Panel_NothingDoneYet->SetVisible(false);
        ReadOptions();
        // A normal search covers the chosen drive only: "D:" gives "D". A recycle-bin search
        // covers every listed drive, upper-cased: items "c:" and "D:" give "CD".
        std::wstring letters = drive.substr(0, 1);
        const bool recycleBins = SPECIAL_RECYCLER_MODE;
        if (recycleBins) {
            SPECIAL_RECYCLER_MODE = false;
            letters.clear();
            for (const std::wstring& d : items)
                if (!d.empty()) letters += static_cast<wchar_t>(std::towupper(d[0]));
        }
        // The old rows are dropped before the search replaces the engine's records they point
        // into.
        view_->Clear();
        run.Work().SetProgressSink([this](const WorkProgress& p) {
            // The maximum is at least 1, so a Total of 0 still gives the bar a valid range.
            ProgressBar1->SetMax(int(std::max<uint64_t>(1, p.Total)));
            ProgressBar1->SetPosition(int(p.Done));
        });
        run.Work().PumpNow();
        if (!Undeleter->EngineLoaded()) Host().Show_Error(Html(Undeleter->LoadError()));
        // RecyclerOnly applies to this one search and is reset afterwards, so a later normal
        // search is not restricted.
        Undeleter->Options.RecyclerOnly = recycleBins;
        Undeleter->Search(letters, run.Work());
        Undeleter->Options.RecyclerOnly = false;
    }
    searching_ = false;
    // When the application is closing, the controls are left untouched.
    if (Host().ApplicationClosing()) return;
    SetWorking(false);
    view_->Fill();
    WidenStatusColumn();
    UpdateCounters();
    if (!Undeleter->Nodes.empty()) {
        SetStatus(MESSAGEHTML_UNDELETER_SELECTFILES_BM15, kUndeleteIdleCell);
        AdvDirectoryEdit_Filter->TextHint = MESSAGE_UNDELETER_FILTERBOX_EMPTY_STARTED_BM15;
        // The edit's window took the first hint when it was made.
        if (HWND edit = AdvDirectoryEdit_Filter->HandleIfCreated())
            ::SendMessageW(edit, EM_SETCUEBANNER, TRUE,
                           reinterpret_cast<LPARAM>(AdvDirectoryEdit_Filter->TextHint.c_str()));
        // The text is cleared while the edit is still disabled, so FilterChanged, should it run,
        // returns at its Enabled check.
        AdvDirectoryEdit_Filter->SetText(L"");
        AdvDirectoryEdit_Filter->SetEnabled(true);
        AdvDirectoryEdit_Filter_Button->SetEnabled(true);
    } else {
        SetStatus(MESSAGEHTML_UNDELETER_STARTED_BM15, kUndeleteIdleCell);
        // When the engine failed to load, its error has already been shown, so no "nothing found"
        // message is added.
        if (Undeleter->EngineLoaded()) Host().Show_Info(Html(MESSAGE_UNDELETER_NOTHINGFOUND));
    }
}

void TForm_UNDELETE::VurnButton_StopClick() {
    RequestStop();
    // Disabled at once, so Stop cannot be sent twice. The search or restore ends on its own and
    // then resets the buttons.
    VurnButton_Stop->SetEnabled(false);
}

// ---------------------------------------------------------------- list

void TForm_UNDELETE::FilterChanged() {
    // Ignored before the first successful search and while the list has no records.
    if (!AdvDirectoryEdit_Filter->Enabled() || Undeleter->Nodes.empty()) return;
    view_->ApplyFilter(AdvDirectoryEdit_Filter->Text());
    UpdateCounters();
}

void TForm_UNDELETE::CheckRows(bool check, bool selectedOnly) {
    // Only visible rows are affected, and with selectedOnly only the selected ones among them.
    if (check) Tree_CheckVisible(VirtualDrawTree_Undeleter, selectedOnly);
    else Tree_UncheckVisible(VirtualDrawTree_Undeleter, selectedOnly);
    VirtualDrawTree_Undeleter->Invalidate();
    UpdateCounters();
}

void TForm_UNDELETE::SetSelectedFolderAsFilter() {
    const auto selected = view_->SelectedRecords();
    // Needs a selected record. Only the first one counts.
    if (selected.empty() || !selected.front()) return;
    const std::wstring& path = selected.front()->FullPath;
    // Keeps the folder with its trailing backslash: "C:\Docs\a.txt" gives "C:\Docs\". A path
    // without a backslash gives an empty filter, because npos + 1 is 0.
    AdvDirectoryEdit_Filter->SetText(path.substr(0, path.find_last_of(L'\\') + 1));
}

void TForm_UNDELETE::AdvPopupMenu_UndeletePopup() {
    const size_t selected = view_->SelectedRecords().size();
    const bool rows = VirtualDrawTree_Undeleter->RootNodeCount() > 0;
    // Marking acts on the selection, "all/none" needs rows, and the folder filter needs exactly
    // one selected record.
    PopUp_MarkSelected->Enabled = selected > 0;
    PopUp_UnmarkSelected->Enabled = selected > 0;
    PopUp_MarkAll->Enabled = rows;
    PopUp_MarkNone->Enabled = rows;
    PopUp_SetAsFilter->Enabled = selected == 1;
}

// ---------------------------------------------------------------- restore

std::wstring TForm_UNDELETE::AskTargetFolder(int count, uint64_t bytes) {
    TForm_UNDELETE_Target dialog(Host());
    dialog.SetFiles(count, bytes, Undeleter->LastTargetFolder);
    Form_ShowModal(dialog);
    if (!dialog.Result) return {};
    // The chosen folder becomes the default the next time the dialog is shown. Cancelling returns
    // an empty string and keeps the old default.
    Undeleter->LastTargetFolder = dialog.Folder();
    return dialog.Folder();
}

void TForm_UNDELETE::VurnButton_UndeleteClick() {
    // Does nothing while other work runs or when no rows are checked.
    if (Busy()) return;
    int count = 0;
    uint64_t bytes = 0;
    Undeleter->CountChecked(count, bytes);
    if (count == 0) return;
    std::wstring folder;
    {
        TLongRun run(*this);
        folder = AskTargetFolder(count, bytes);
        // Every early return in this block leaves the page as it was, because SetWorking(true) has
        // not run yet.
        if (folder.empty()) return;
        // Restoring to a drive that any checked file comes from is refused.
        for (wchar_t letter : Undeleter->CheckedDriveLetters())
            if (Undelete_TargetOnDrive(folder, letter)) {
                Host().Show_Warning(Html(MESSAGE_UNDELETER_SAMEDRIVE_REFUSED));
                return;
            }
        const bool encryption = SupportsEncryption(folder);
        int64_t freeBytes = 0, totalBytes = 0;
        // Space is checked only for "X:…" targets whose free space can be read. Otherwise this
        // check is skipped. Example: 1 GB free for 2 GB checked gives the warning.
        if (folder.size() >= 2 && folder[1] == L':' && Disk_GetDriveSpace(folder[0], freeBytes, totalBytes) &&
            freeBytes >= 0 && static_cast<uint64_t>(freeBytes) < bytes) {
            Host().Show_Warning(Html(MESSAGE_UNDELETER_NOTENOUGHSPACE));
            return;
        }
        // Encrypted files headed for a target without encryption need a Yes to go on. No is the
        // default.
        if (Undeleter->AnyCheckedEncrypted() && !encryption &&
            Host().AskYesOrNo(Html(MESSAGE_UNDELETER_CANT_RESTORE_ENCRYPTEDHERE), kNo) != kYes)
            return;
        ReadOptions();
        SetWorking(true);
        SetStatus(MESSAGEHTML_UNDELETER_UNDELETING_BM15, kUndeletingCell);
        run.Work().SetProgressSink([this](const WorkProgress& p) {
            ProgressBar1->SetMax(int(std::max<uint64_t>(1, p.Total)));
            ProgressBar1->SetPosition(int(p.Done));
        });
        run.Work().PumpNow();
        Undeleter->Restore(folder, encryption, run.Work());
    }
    // When the application is closing, nothing more is shown.
    if (Host().ApplicationClosing()) return;
    // The rows are dropped before RemoveRestored changes the records they point into, then rebuilt
    // from what is left.
    view_->Clear();
    Undeleter->RemoveRestored();
    view_->Fill();
    SetWorking(false);
    UpdateCounters();
    SetStatus(Undeleter->Nodes.empty() ? MESSAGEHTML_UNDELETER_STARTED_BM15 : MESSAGEHTML_UNDELETER_SELECTFILES_BM15,
              kUndeleteIdleCell);
    // When the engine refused a same-drive target, only that warning is shown and nothing is added
    // to the statistics.
    if (Undeleter->RefusedSameDrive) {
        Host().Show_Warning(Html(MESSAGE_UNDELETER_SAMEDRIVE_REFUSED));
        return;
    }
    Stats_AddToCounter(L"Files_undeleted", Undeleter->RestoredCount);
    const std::wstring restored = std::to_wstring(Undeleter->RestoredCount);
    // No errors gives an info message whose wording depends on the count (one or many). Errors
    // with nothing restored gives an error. Anything mixed gives a warning. Example: 5 restored
    // and 2 failed selects the plain "some errors" text through Msg_ForCounts.
    if (Undeleter->ErrorCount == 0)
        Host().Show_Info(Html(Msg_Format(
            Msg_ForCount(Undeleter->RestoredCount, MESSAGE_UNDELETER_DONE_NOERRORS, MESSAGE_UNDELETER_DONE_NOERRORS_ONE),
            {restored, folder})));
    else if (Undeleter->RestoredCount == 0)
        Host().Show_Error(Html(MESSAGE_UNDELETER_DONE_ALLERRORS));
    else
        Host().Show_Warning(Html(Msg_Format(Msg_ForCounts(Undeleter->RestoredCount, Undeleter->ErrorCount,
                                                          MESSAGE_UNDELETER_DONE_SOMEERRORS,
                                                          MESSAGE_UNDELETER_DONE_SOMEERRORS_ONE,
                                                          MESSAGE_UNDELETER_DONE_SOMEERRORS_ONEFAILED),
                                            {restored, folder, std::to_wstring(Undeleter->ErrorCount)})));
}
