// The snapshots page and its name dialog. The store (TSnapshots) takes, lists, deletes and
// compares snapshots; the view puts them into the tree; the page asks its host for
// everything of the product and runs creation and comparison as long work.
#include "Form_Snapshots.h"

#include "FormYesNo.h"
#include "Form_SnapShots_Protocoll.h"
#include "Form_Snapshots_Compare.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "VTree_Kram.h"
#include "global.h"
#include "page_list.h"
#include "page_look.h"
#include "ui_layout.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "ui_builders.h"
#include "vurn_apptools2.h"
#include "work_context.h"

#include <algorithm>

using namespace zq::ui;

namespace {

// Height of the top status panel. It holds the 32-pixel icon at y 12 and HTMLabel_Status, 42 high
// at y 8.
constexpr int kSnapshotsStatusHeight = 56;
// Icon cells of the strip.
constexpr int kSnapshotsIdleCell = 10;
constexpr int kCreateCell = 137;
constexpr int kCompareCell = 143;
constexpr int kNameDialogCell = 18;
// The status line follows a running walk at most this often.
constexpr ULONGLONG kStatusIntervalMs = 150;

// Each column's caption and design width. FitColumns later stretches the name column to fill the
// tree.
constexpr ColumnDesign kSnapshotsColumns[] = {{L"Snapshot-Name", 178}, {L"Erstellt am", 146}, {L"Größe", 88},
                                              {L"Erstellt auf", 140},  {L"Dateien", 76},      {L"Ordner", 76},
                                              {L"Registry-Werte", 100}};

} // namespace

// Registers the page under MODULE_SNAPSHOTS.
const TModulePageRegistration<TForm_Snapshots> snapshotsRegistration(MODULE_SNAPSHOTS);

// ---------------------------------------------------------------- name dialog

TForm_SnapShotNew::TForm_SnapShotNew(TModuleHost& host) : host_(host) {
    Name = L"Form_SnapShotNew";
    SetCaption(L"Name des Snapshots festlegen");
    Tag = 1;  // the caption is translated
    SetColor(clWhite);
    SetClientSize(460, 170);
    Image1 = &MakeControl<TImage>(*this, *this, L"Image1", 16, 16, 64, 64);
    Image1->SetPicture(StripeIcon(kNameDialogCell, 64));
    Label1 = &MakeControl<TLabel>(*this, *this, L"Label1", 96, 20, 348, 36, true);
    Label1->SetCaption(L"Geben Sie einen Namen für den neuen Snapshot ein, zum Beispiel \"Vor der Installation\":");
    Label1->WordWrap = true;
    Edit_Decription = &MakeControl<TEdit>(*this, *this, L"Edit_Decription", 96, 64, 348, 23);
    Edit_Decription->TabStop = true;
    Button_Ok = &MakeDialogButton(*this, *this, L"Button_Ok", L"Ok", 236, 124);
    Button_Cancel = &MakeDialogButton(*this, *this, L"Button_Cancel", L"Abbrechen", 340, 124);
    for (TVurnButton* b : {Button_Ok, Button_Cancel}) b->TabStop = true;
    Button_Ok->OnClick = [this](Component*) { Button_OkClick(); };
    // Cancel clears Confirmed, so CreateClick goes on only after Ok has passed the name check.
    Button_Cancel->OnClick = [this](Component*) {
        Confirmed = false;
        Close();
    };
    DefaultButton = Button_Ok;
    CancelButton = Button_Cancel;
    // Focus goes to the name field every time the dialog is shown.
    OnShow = [this](Component*) { Edit_Decription->SetFocus(); };
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    Form_CenterOnScreen(*this);
}

// Trimmed, so the validity check, the existence check and the new snapshot all use the same name
// without outer spaces.
std::wstring TForm_SnapShotNew::ChosenName() const { return Text_Trim(Edit_Decription->Text()); }

void TForm_SnapShotNew::Button_OkClick() {
    // An invalid name keeps the dialog open with a warning, and Confirmed is left unchanged.
    if (!Snapshot_NameIsValid(ChosenName())) {
        host_.Show_Warning(Text_HtmlEscape(MESSAGE_SNAPSHOTS_INVALIDNAME));
        return;
    }
    Confirmed = true;
    Close();
}

// No WS_THICKFRAME, so this small dialog cannot be resized, unlike the wizard.
DWORD TForm_SnapShotNew::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

namespace {
const TDialogRegistration<TForm_SnapShotNew> nameDialogRegistration(L"TForm_SnapShotNew");
}

// ---------------------------------------------------------------- the page

TForm_Snapshots::TForm_Snapshots(TModuleHost& host) : TModuleForm(host) {
    Name = L"Form_Snapshots";
    SetColor(kPageColor);
    SetBounds(0, 0, kPageDesignSize.cx, kPageDesignSize.cy);
    const TPagePlaces& places = Host().Places();
    TSnapshots::Places where = TSnapshots::Places::Product();
    where.SnapshotsFolder = places.ProgramFolder + L"\\SnapShots";
    where.EngineFolder = places.ProgramFolder;
    where.ExportFile = places.ProgramFolder + L"\\SnapShotComparison_export.txt";
    // Snapshots are kept in the SnapShots folder under the program folder, and the export file in
    // the program folder itself. The store is made from these places before any control uses it.
    Snapshots = std::make_unique<TSnapshots>(where);
    ::CreateDirectoryW(where.SnapshotsFolder.c_str(), nullptr);

    // While this flag is set, BoundsChanged and SelectionChanged do nothing, so neither works on
    // half-built controls.
    READING_SETTINGS_NOW = true;
    CreateControls();
    View = std::make_unique<TSnapshotsView>(*Snapshots);
    View->Create(*VirtualDrawTree_SnapShots);
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    Skin_ApplyButtonsInPanel(*Panel_Unten);
    // The picture is optional: if the skin has none, the image stays empty.
    const Bitmap32 nothing = Skin_LoadProgramSkinPicture(L"BIG_PleaseDoSomething.png");
    if (!nothing.Empty()) Image_NothingDoneYet->SetPicture(nothing);
    SetStatus(kSnapshotsIdleCell, MESSAGEHTML_UNINSTALL_PLEASEWAIT);
    READING_SETTINGS_NOW = false;
    // Called once the flag is off, to set the buttons and status from the still empty selection.
    SelectionChanged();
    FitColumns();
    // The list is not read in the constructor but on the timer's first tick.
    VurnThreadTimer_Starter->SetEnabled(true);
}

TForm_Snapshots::~TForm_Snapshots() {
    // Stopped first so the timer's handler cannot call RefreshList on a page that is being
    // destroyed.
    VurnThreadTimer_Starter->SetEnabled(false);
    View->Clear();
}

void TForm_Snapshots::CreateControls() {
    Panel_Status = &MakeAlignedPanel(*this, *this, L"Panel_Status", TAlign::alTop, kSidePanelColor);
    Panel_Status->SetHeight(kSnapshotsStatusHeight);
    Panel_Unten = &MakeAlignedPanel(*this, *this, L"Panel_Unten", TAlign::alBottom, kPageColor);
    Panel_Unten->SetHeight(kButtonsHeight);
    Panel_List = &MakeAlignedPanel(*this, *this, L"Panel_List", TAlign::alClient, kPageColor);

    TPanel& status = *Panel_Status;
    Image_InfoBar = &MakeCenteredImage(*this, status, L"Image_InfoBar", 12, 12, 32);
    // The label leaves 260 pixels on the right for the progress bar, which starts 192 from the
    // right edge, is 180 wide and ends 12 short of it.
    HTMLabel_Status = &MakeControl<THTMLabel>(*this, status, L"HTMLabel_Status", 56, 8, status.Width() - 260, 42);
    HTMLabel_Status->Anchors = {true, true, true, false};
    ProgressBar = &MakeControl<TProgressBar>(*this, status, L"ProgressBar", status.Width() - 192, 20, 180, 16);
    ProgressBar->Anchors = {false, true, true, false};
    ProgressBar->SetVisible(false);

    VirtualDrawTree_SnapShots = &MakePageList(*this, *Panel_List, L"VirtualDrawTree_SnapShots",
                                              {22, kSnapshotsColumns, RECT{12, 10, 12, 6}, false});
    TVirtualDrawTree& tree = *VirtualDrawTree_SnapShots;
    // Focus changes and mouse releases both refresh the buttons and status, so clicking the row
    // that already has focus also counts.
    tree.OnFocusChanged = [this](TVirtualDrawTree&, PVirtualNode, int) { SelectionChanged(); };
    tree.OnMouseUp = [this](Component*, TMouseButton, WPARAM, int, int) { SelectionChanged(); };

    // Stays hidden until RefreshList finds no snapshots.
    Panel_NothingDoneYet = &MakeControl<TPanel>(*this, *Panel_List, L"Panel_NothingDoneYet", 0, 0, 100, 100, true);
    Panel_NothingDoneYet->SetAlign(TAlign::alClient);
    Panel_NothingDoneYet->SetColor(kPageColor);
    Panel_NothingDoneYet->SetCaption(L"");
    Image_NothingDoneYet = &MakeControl<TImage>(*this, *Panel_NothingDoneYet, L"Image_NothingDoneYet", 0, 0, 100, 100);
    Image_NothingDoneYet->Center = true;
    HTMLabel_NothingDoneYet =
        &MakeControl<THTMLabel>(*this, *Panel_NothingDoneYet, L"HTMLabel_NothingDoneYet", 0, 0, 100, 40);
    Panel_NothingDoneYet->SetVisible(false);

    TPanel& buttons = *Panel_Unten;
    const auto button = [&](TVurnButton*& b, const wchar_t* name, const wchar_t* caption, int left, int width) {
        b = &MakePageButton(*this, buttons, name, caption, left, 10, width);
    };
    button(VurnButton_Create, L"VurnButton_Create", L"Anlegen", 12, 110);
    VurnButton_Create->ActionButton = true;
    button(VurnButton_Stop, L"VurnButton_Stop", L"Abbrechen", 130, 110);
    button(VurnButton_Compare, L"VurnButton_Compare", L"Vergleichen mit", 248, 150);
    VurnButton_Compare->DropDownArrow = true;
    button(VurnButton_CreateProtokoll, L"VurnButton_CreateProtokoll", L"Protokoll erstellen", 406, 160);
    // Placed 182 from the right edge, so the 170-wide button ends 12 short of it.
    button(VurnButton_More, L"VurnButton_More", L"Weitere Funktionen", buttons.Width() - 182, 170);
    VurnButton_More->DropDownArrow = true;
    VurnButton_More->Anchors = {false, true, true, false};
    // Abbrechen is enabled only by SetIdle(false), while work runs.
    VurnButton_Stop->SetEnabled(false);

    VurnButton_Create->OnClick = [this](Component*) { CreateClick(); };
    VurnButton_Stop->OnClick = [this](Component*) { StopClick(); };
    VurnButton_Compare->OnClick = [this](Component*) { CompareClick(); };
    VurnButton_CreateProtokoll->OnClick = [this](Component*) { CreateProtokollClick(); };

    AdvPopupMenu_SnapShot_Compare = &Make<TPopupMenu>();
    AdvPopupMenu_SnapShot_Compare->Name = L"AdvPopupMenu_SnapShot_Compare";
    AdvPopupMenu_More = &Make<TPopupMenu>();
    AdvPopupMenu_More->Name = L"AdvPopupMenu_More";
    // Adds an entry to the More menu with Tag 1, the value the forms set for a translated caption.
    const auto item = [this](TMenuItem*& it, const wchar_t* name, const wchar_t* caption, TNotifyEvent click) {
        it = &AdvPopupMenu_More->Add(caption, std::move(click));
        it->Name = name;
        it->Tag = 1;
    };
    item(MenuItem_Refresh, L"MenuItem_Refresh", L"Aktualisieren", [this](Component*) { RefreshList(); });
    item(MenuItem_Options, L"MenuItem_Options", L"Optionen", [this](Component*) { Host().ShowOptions(); });
    item(MenuItem_ShowFolder, L"MenuItem_ShowFolder", L"Ordner anzeigen", [this](Component*) { ShowFolderClick(); });
    AdvPopupMenu_More->Add(L"-");
    item(MenuItem_Delete, L"MenuItem_Delete", L"Löschen", [this](Component*) { DeleteClick(); });
    // The menu opens just below the button, at its client origin plus its height.
    VurnButton_More->OnClick = [this](Component*) {
        const POINT origin = VurnButton_More->ClientOrigin();
        AdvPopupMenu_More->Popup(Handle(), origin.x, origin.y + VurnButton_More->Height());
    };

    // The handler disables the timer before reading the list, so the timer fires once and does not
    // run again unless it is enabled anew.
    VurnThreadTimer_Starter = &MakeThreadTimer(*this, L"VurnThreadTimer_Starter", 100, [this] {
        VurnThreadTimer_Starter->SetEnabled(false);
        RefreshList();
    });
}

// ---------------------------------------------------------------- layout and state

void TForm_Snapshots::BoundsChanged() {
    TModuleForm::BoundsChanged();
    // Skipped while the constructor builds the page, which calls FitColumns itself afterwards.
    if (READING_SETTINGS_NOW) return;
    FitColumns();
    LayoutNothingDoneYet();
}

void TForm_Snapshots::LayoutNothingDoneYet() {
    if (!Panel_NothingDoneYet) return;
    // Picture and text centred as one block in the panel, each across the whole panel.
    constexpr int pictureHeight = 256, textHeight = 40, gap = 8;
    const RECT panel = Panel_NothingDoneYet->AlignRect();
    // Example: in a panel 600 wide, the block is 600 by 256 + 8 + 40 = 304, and the picture and
    // the text each get the full 600.
    const RECT block = CentredRect(panel, {panel.right - panel.left, pictureHeight + gap + textHeight});
    TBox column = TBox::Column(*this, *Panel_NothingDoneYet, block.left, block.top, gap);
    column.Place(*Image_NothingDoneYet, block.right - block.left, pictureHeight);
    column.Place(*HTMLabel_NothingDoneYet, block.right - block.left, textHeight);
}

void TForm_Snapshots::FitColumns() {
    if (VirtualDrawTree_SnapShots) Tree_FitColumnsToClientWidth(VirtualDrawTree_SnapShots, {colSnapName});
}

void TForm_Snapshots::SetStatus(int cell, const std::wstring& html) {
    Image_InfoBar->SetPicture(StripeIcon(cell, 32));
    HTMLabel_Status->SetHTMLText({html});
}

// Going idle does not re-enable Compare and Delete, because those depend on the selection.
// SelectionChanged decides them, and it only acts once the tree and Refresh are enabled again.
void TForm_Snapshots::SetIdle(bool idle) {
    for (TMenuItem* m : {MenuItem_Refresh, MenuItem_Options}) m->Enabled = idle;
    VurnButton_Create->SetEnabled(idle);
    VurnButton_CreateProtokoll->SetEnabled(idle);
    VurnButton_More->SetEnabled(idle);
    VirtualDrawTree_SnapShots->SetEnabled(idle);
    VurnButton_Stop->SetEnabled(!idle);
    if (!idle) {
        VurnButton_Compare->SetEnabled(false);
        MenuItem_Delete->Enabled = false;
    }
}

void TForm_Snapshots::RefreshList() {
    // The list cannot be re-read while a long run holds the page.
    if (Busy()) return;
    SetStatus(kSnapshotsIdleCell, MESSAGEHTML_SNAPSHOTS_PLEASEWAIT);
    View->Clear();
    SetIdle(false);
    // SetIdle(false) enables Abbrechen, but reading the list has no work that could be stopped, so
    // the button is turned off again.
    VurnButton_Stop->SetEnabled(false);
    Snapshots->Read_Snapshots();
    View->Fill();
    SetIdle(true);
    VurnButton_Stop->SetEnabled(false);
    const bool none = Snapshots->Items.empty();
    // The invitation text is set only when the list is empty.
    if (none) HTMLabel_NothingDoneYet->SetHTMLText({MESSAGEHTML_SNAPSHOTS_NONEFOUND_KASTEN});
    // The invitation takes the list's place while there is nothing to list.
    VirtualDrawTree_SnapShots->WinControl::SetVisible(!none);
    Panel_NothingDoneYet->SetVisible(none);
    // Realign lays the panel out again after swapping its visible child, before the centred block
    // is placed.
    Panel_List->Realign();
    LayoutNothingDoneYet();
    SelectionChanged();
}

std::vector<std::wstring> TForm_Snapshots::CompareMenuCaptions() const {
    std::vector<std::wstring> captions;
    const auto selected = Snapshots->Selected();
    // No captions, and so no menu, without a selection or with fewer than two snapshots.
    if (selected.empty() || Snapshots->Items.size() < 2) return captions;
    // Every snapshot except the first selected one, compared by address. Example: with A, B and C
    // and B selected, the captions are A and C.
    for (const auto& s : Snapshots->Items)
        if (&s != selected.front()) captions.push_back(s.DisplayName);
    return captions;
}

void TForm_Snapshots::SelectionChanged() {
    // Does nothing while the page is being built, or while SetIdle has disabled the tree and
    // Refresh. The buttons then stay as SetIdle left them.
    if (READING_SETTINGS_NOW || !VirtualDrawTree_SnapShots->Enabled() || !MenuItem_Refresh->Enabled) return;
    // TakeSelection runs before Selected() is read, as in every command here that uses the
    // selection.
    View->TakeSelection();
    const bool selected = !Snapshots->Selected().empty();
    // Comparing needs a selected snapshot and at least one other.
    VurnButton_Compare->SetEnabled(selected && Snapshots->Items.size() > 1);
    MenuItem_Delete->Enabled = selected;
    if (!selected) SetStatus(kSelectCell, MESSAGEHTML_SNAPSHOTS_PLEASESELECT_ZQ7);
    else SetStatus(kSelectCell, L"<b>" + Text_HtmlEscape(Snapshots->Selected().front()->DisplayName) + L"</b><br>" +
                                    Text_HtmlEscape(Snapshot_CellText(*Snapshots->Selected().front(), colSnapDate)));
}

// ---------------------------------------------------------------- commands

void TForm_Snapshots::CreateClick() {
    if (Busy()) return;
    TForm_SnapShotNew dialog(Host());
    Form_ShowModal(dialog);
    if (!dialog.Confirmed) return;
    const std::wstring name = dialog.ChosenName();
    // Checked before any work starts. Create can still report Exists, which is handled after the
    // run.
    if (Snapshots->Exists(name)) {
        Host().Show_Warning(Text_HtmlEscape(MESSAGE_SNAPSHOTS_EXISTINGNAME));
        return;
    }
    SetStatus(kCreateCell, MESSAGEHTML_SNAPSHOTS_CREATE_PLEASEWAIT);
    SetIdle(false);
    // While the snapshot is taken, the invitation is hidden and the tree shown.
    Panel_NothingDoneYet->SetVisible(false);
    VirtualDrawTree_SnapShots->WinControl::SetVisible(true);
    Panel_List->Realign();
    const TPagePlaces& places = Host().Places();
    // Drives, the alternate setting and the exceptions are read from the options at every
    // creation, so changed options apply to the next snapshot.
    const TSnapshotSettings settings = TSnapshotSettings::Read(places.OptionsRoot, places.OptionsKey);
    TSnapshots::TCreateResult result;
    {
        // The long run lives only inside this block. SetIdle(true) and the messages come after it
        // has ended.
        TLongRun run(*this);
        ULONGLONG shown = 0;
        run.Work().SetProgressSink([this, &shown](const WorkProgress& p) {
            const ULONGLONG now = ::GetTickCount64();
            // Items without a name are skipped, and the status shows at most one item per 150 ms.
            // Example: reports at 0, 100 and 160 ms show the first and the last.
            if (p.Item.empty() || now - shown < kStatusIntervalMs) return;
            shown = now;
            HTMLabel_Status->SetHTMLText({MESSAGEHTML_SNAPSHOTS_CREATE_PLEASEWAIT + L"<br>" + Text_HtmlEscape(p.Item)});
        });
        // Lets the wait message paint before Create takes over.
        run.Work().PumpNow();
        result = Snapshots->Create(name, {settings.DriveRoots(), settings.Alternate, settings.Exceptions}, run.Work());
    }
    SetIdle(true);
    if (result == TSnapshots::TCreateResult::WriteFailed) Host().Show_Error(MESSAGEHTML_SNAPSHOTS_WRITE_FAILED);
    else if (result == TSnapshots::TCreateResult::InvalidName)
        Host().Show_Warning(Text_HtmlEscape(MESSAGE_SNAPSHOTS_INVALIDNAME));
    else if (result == TSnapshots::TCreateResult::Exists)
        Host().Show_Warning(Text_HtmlEscape(MESSAGE_SNAPSHOTS_EXISTINGNAME));
    // The list is re-read whatever the result, so it matches the store after any outcome.
    RefreshList();
}

void TForm_Snapshots::StopClick() {
    // Only asks for the stop. The command that started the work restores the page when its run
    // ends.
    RequestStop();
    VurnButton_Stop->SetEnabled(false);
}

void TForm_Snapshots::DeleteClick() {
    if (Busy()) return;
    View->TakeSelection();
    const auto selected = Snapshots->Selected();
    if (selected.empty()) return;
    // A copy taken before Delete, so the entry used for the question and the delete stays whole
    // while the list changes.
    const TTreeData_SnapShot chosen = *selected.front();
    // Returns only when the answer is kNo, which is also the value passed as the second argument.
    if (Host().AskYesOrNo(MsgHtml_Format(MESSAGEHTML_SNAPSHOTS_ASKDELETE, {chosen.DisplayName}), kNo) == kNo) return;
    Snapshots->Delete(chosen);
    RefreshList();
}

void TForm_Snapshots::CompareClick() {
    if (Busy()) return;
    View->TakeSelection();
    const std::vector<std::wstring> captions = CompareMenuCaptions();
    // The menu is rebuilt on every click, so it always lists the current snapshots without the
    // selected one.
    AdvPopupMenu_SnapShot_Compare->ClearItems();
    for (const std::wstring& caption : captions)
        AdvPopupMenu_SnapShot_Compare->Add(caption, [this, caption](Component*) { CompareWith(caption); });
    if (captions.empty()) return;
    const POINT origin = VurnButton_Compare->ClientOrigin();
    AdvPopupMenu_SnapShot_Compare->Popup(Handle(), origin.x, origin.y + VurnButton_Compare->Height());
}

void TForm_Snapshots::ShowCompareError(const TCompareError& e) {
    Host().Show_Error(Snapshot_CompareErrorHtml(e));
}

void TForm_Snapshots::CompareWith(const std::wstring& displayName) {
    if (Busy()) return;
    // The counters of the previous comparison are reset before this run fills them.
    LastCompare = {};
    View->TakeSelection();
    const auto selected = Snapshots->Selected();
    const TTreeData_SnapShot* other = Snapshots->Find(displayName);
    if (selected.empty() || !other) return;
    TTreeData_SnapShot first = *selected.front();
    TTreeData_SnapShot second = *other;
    // Added and removed mean what happened from the older to the newer snapshot, whichever
    // of the two was selected and which was chosen from the menu.
    if (Snapshot_TakenBefore(second, first)) std::swap(first, second);

    SetStatus(kCompareCell, MESSAGEHTML_SNAPSHOTS_COMPARING);
    // The same progress scheme as the wizard: the older snapshot's files plus registry values,
    // capped at INT32_MAX, with base moved to the file count once the files are done.
    ProgressBar->SetMax(static_cast<int>(std::min<uint64_t>(INT32_MAX, uint64_t(first.count_Files) + first.count_RegistryValues)));
    ProgressBar->SetPosition(0);
    ProgressBar->SetVisible(true);
    SetIdle(false);

    std::vector<CompareNode> nodes;
    TCompareError error;
    bool stopped = false;
    {
        TLongRun run(*this);
        uint64_t base = 0;
        run.Work().SetProgressSink([this, &base](const WorkProgress& p) {
            ProgressBar->SetPosition(static_cast<int>(std::min<uint64_t>(INT32_MAX, base + p.Done)));
        });
        // Shows the stage under the comparing message and pumps so the text paints before the
        // stage starts.
        const auto stage = [&](const std::wstring& what) {
            HTMLabel_Status->SetHTMLText({MESSAGEHTML_SNAPSHOTS_COMPARING + L"<br>" + Text_HtmlEscape(what)});
            run.Work().PumpNow();
        };
        stage(MESSAGE_ZQ5_PROTOKOLLVIEW_HEADER_FILESYSTEM);
        error = Compare_Files(first, second, nodes, LastCompare, false, run.Work());
        base = first.count_Files;
        const std::pair<const wchar_t*, const wchar_t*> parts[] = {{SNAPSHOT_EXT_MACHINE, L" : HKEY_LOCAL_MACHINE"},
                                                                   {SNAPSHOT_EXT_USERS, L" : HKEY_USERS"},
                                                                   {SNAPSHOT_EXT_REG3, L""}};
        for (const auto& [ext, root] : parts) {
            if (error) break;
            if (*root) stage(MESSAGE_ZQ5_PROTOKOLLVIEW_HEADER_REGISTRY + root);
            error = Compare_Registry(ext, first, second, nodes, LastCompare, false, run.Work());
        }
        // Read while the long run still exists, since it ends with this block.
        stopped = run.Work().StopRequested();
    }
    ProgressBar->SetVisible(false);
    SetIdle(true);
    SetStatus(kSelectCell, MESSAGEHTML_SNAPSHOTS_PLEASESELECT_ZQ7);
    // An error is reported even after a stop, while a stop without an error shows no result at
    // all.
    if (error) {
        ShowCompareError(error);
    } else if (!stopped) {
        TForm_Snapshots_Compare dialog(Host());
        // The nodes are moved into the dialog, which also gets the path of the export file.
        dialog.Prepare(first, second, std::move(nodes), Snapshots->GetPlaces().ExportFile);
        Form_ShowModal(dialog);
    }
    SelectionChanged();
}

void TForm_Snapshots::CreateProtokollClick() {
    if (Busy()) return;
    // The wizard needs two snapshots, so this is checked before it is built.
    if (Snapshots->Items.size() < 2) {
        Host().Show_CustomMessage(MESSAGEHTML_SNAPSHOTS2PROT_NEED2PROTS, kNoticeCell);
        return;
    }
    TForm_SnapShots_Protocoll wizard(Host());
    {
        // The wizard compares inside the page's long work: switching waits until it closed.
        TLongRun run(*this);
        // Abort in the wizard stops this page's long run through RequestStop.
        wizard.Prepare(*Snapshots, run.Work(), [this] { RequestStop(); });
        Form_ShowModal(wizard);
    }
}

// Opens the snapshots folder through the host's shell.
void TForm_Snapshots::ShowFolderClick() { Host().ShellOpen(Snapshots->GetPlaces().SnapshotsFolder); }
