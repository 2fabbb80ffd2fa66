// The autostart page. The engine (TAutoStartManager) reads and changes the entries and
// saves every registry change into the page's backup first; the view unit shows them;
// the rating helper downloads the database and sends votes; everything of the product
// comes through the host.
#include "FormST.h"

#include "Backup_Registry.h"
#include "FormYesNo.h"
#include "Form_ST_CommandLine.h"
#include "Form_ST_NewEntry.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "SprachenHilfe.h"
#include "VTree_Kram.h"
#include "debug_output.h"
#include "global.h"
#include "nogui_AutostartRatings.h"
#include "settings_Community.h"
#include "page_list.h"
#include "page_look.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "ui_gdi.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"
#include "ui_builders.h"
#include "ui_layout.h"
#include "vote_answer.h"

#include <shellapi.h>

using namespace zq::ui;

namespace {

// Grey used for the captions of the four counters in the side panel.
constexpr TColor kCaptionColor = RGB(90, 96, 108);
constexpr int kRightWidth = 250;
// Height of the details bar under the list; its HTML label gets 132 - 14 = 118 pixels of it.
constexpr int kStInfoBarHeight = 132;
constexpr int kStRowHeight = 22;
// The rating column keeps this width; FitColumns only stretches columns 0 and 1.
constexpr int kRatingColumnWidth = 108;
// Icon cells of the strip.
constexpr int kCellNothing = 3;
constexpr int kCellPleaseWait = 10;
constexpr int kCellDownloading = 44;
// The edit and new-entry dialogs get these cells through SetStripeIcon.
constexpr int kCellEditDialog = 19;
constexpr int kCellNewDialog = 17;

// Starting widths of entry, description and rating columns; the first two are refitted to the tree
// width on every resize.
constexpr ColumnDesign kStColumns[] = {{L"Eintrag", 250}, {L"Beschreibung", 310}, {L"Bewertung", kRatingColumnWidth}};

// Maps filter indices 0 to 5 to their messages; index 6 and any other value get the unneeded
// caption.
std::wstring FilterCaption(int index) {
    switch (index) {
    case 0: return MESSAGE_ST_FILTER0;
    case 1: return MESSAGE_ST_FILTER1;
    case 2: return MESSAGE_ST_FILTER2;
    case 3: return MESSAGE_ST_FILTER3;
    case 4: return MESSAGE_ST_FILTER4;
    case 5: return MESSAGE_ST_FILTER5;
    default: return MESSAGE_SM_ST_UNNEEDED;
    }
}

// A shell icon as a picture on the given background (icons bring their own mask).
TPicture IconPicture(HICON icon, int size, COLORREF background) {
    // An empty picture is returned if either the memory DC or the bitmap cannot be made.
    TPicture picture;
    // The screen DC only serves as the template, so the DC and bitmap get the screen's format.
    WindowDC screen(nullptr);
    zq::unique_hdc dc(::CreateCompatibleDC(screen.get()));
    zq::unique_hgdiobj bitmap(::CreateCompatibleBitmap(screen.get(), size, size));
    if (!dc || !bitmap) return picture;
    // The bitmap stays selected until the end of the function, so the fill, the icon drawing and
    // the copy all land in it; the fill comes first, so pixels the icon leaves uncovered show the
    // background colour.
    SelectedObject selected(dc.get(), bitmap.get());
    FillSolid(dc.get(), RECT{0, 0, size, size}, background);
    ::DrawIconEx(dc.get(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    return TPicture::FromDC(dc.get(), 0, 0, size, size);
}

// The text an entry is found by again after a re-read.
std::wstring IdentityOf(const TTreeData_AutoStart& d) {
    // Upper-cased so a difference in letter case does not lose the selection; e.g. "Tool", key
    // "Run", no link file, source 2 gives "TOOL|RUN||2".
    return Text_Upper(d.DisplayName + L"|" + d.Key + L"|" + d.LinkFile + L"|" + std::to_wstring(d.SourceType));
}

// HTML text for Show_Error: the <br> tags split it into lines.
const wchar_t kBackupError[] =
    L"Error creating backup-file! Operation aborted.<br>Possible causes:<br>- Disk full<br>-Insufficient rights<br>"
    L"- Operation blocked by another Software (Security-Software)";

} // namespace

// Registers the page with the module host under MODULE_ST when the program starts.
const TModulePageRegistration<TForm_ST> stRegistration(MODULE_ST);

// ---------------------------------------------------------------- creation

TForm_ST::TForm_ST(TModuleHost& host) : TModuleForm(host) {
    // The order below matters: the engine and options come first, then images, controls and menu,
    // then the view, which needs both the engine and the tree.
    Name = L"Form_ST";
    SetColor(kPageColor);
    SetBounds(0, 0, 800, 520);
    const TPagePlaces& places = Host().Places();

    // The product's Run keys and Startup folders; the options, exceptions and backups of
    // the host's places.
    AutoStartPlaces stPlaces = AutoStartPlaces::Default();
    // Every folder the engine writes to lies under the host's backups folder; e.g. a backups
    // folder of C:\B gives C:\B\ST\not active1 and C:\B\ST\not active2.
    stPlaces.BackupFolder = places.BackupsFolder;
    stPlaces.NotActiveCommonFolder = places.BackupsFolder + L"\\ST\\not active1";
    stPlaces.NotActiveUserFolder = places.BackupsFolder + L"\\ST\\not active2";
    stPlaces.ExceptionsRoot = places.OptionsRoot;
    stPlaces.ExceptionsKey = places.OptionsKey + L"\\ST_Exceptions";
    // stPlaces is moved into the engine and not used again.
    ST = std::make_unique<TAutoStartManager>(std::move(stPlaces));
    ST->FLAG_RECYCLE_LINKFILES = true;
    RatingHelper = std::make_unique<TRatingHelper>(TRatingType::ratingType_Startup);
    // Reads the auto-download option once now; the timer handler reads it again before each use.
    OptionsChanged();

    // Images first, because the menu and the view use PngImageList_16 and stars_.
    CreateImages();
    CreateControls();
    CreateMenu();
    // The view draws the engine's records into the tree made by CreateControls and gets the star
    // list before Create.
    STView = std::make_unique<TAutoStartManagerView>(*ST);
    STView->ImageList_Sterne = stars_.get();
    STView->Create(*VirtualDrawTree_ST);

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    CurvyEdit_Filter->TextHint = MESSAGE_SEARCHBOXES_EMPTYTEXT;
    // The four counter icons, taken from the strip at 16 pixels.
    Image_ST_Status_Total->SetPicture(StripeIcon(59, 16));
    Image_ST_Status_Running->SetPicture(StripeIcon(6, 16));
    Image_ST_Status_Voted->SetPicture(StripeIcon(30, 16));
    Image_ST_Status_Unneeded->SetPicture(StripeIcon(7, 16));

    // The flag makes ComboBox_Filter_STChange return at once. The empty placeholders only give the
    // combo AUTOSTART_FILTER_COUNT items; Update_ST_ComboBoxen replaces them with the counted
    // captions.
    READING_SETTINGS_NOW = true;
    ComboBox_Filter_ST->SetItems(std::vector<std::wstring>(AUTOSTART_FILTER_COUNT));
    ComboBox_Filter_ST->SetItemIndex(0);
    READING_SETTINGS_NOW = false;
    Update_ST_ComboBoxen();
    HTMLabel_Status2->SetHTMLText({MESSAGEHTML_ST_STATUS_NONESELECTED});
    // Start state: nothing read and nothing selected, so only Refresh and New are enabled.
    ShowInfoCell(kCellNothing);
    SetCommandButtons(true, false);
    FitColumns();
    // The first read is not done here: the timer fires once after its 250 interval and starts
    // either the daily download or a refresh.
    VurnThreadTimer_Starter->SetEnabled(true);
}

// Stops the timer first so no read starts while the page is being torn down, then ends a download
// still in flight.
TForm_ST::~TForm_ST() {
    VurnThreadTimer_Starter->SetEnabled(false);
    AbortDownload();
    // The tree outlives nothing it draws from: its rows go before the records.
    if (STView) STView->Clear();
}

// The 16-pixel list holds the stars at the front, then seven strip cells; the menu's indices 3 to
// 9 pick cells 31, 16, 19, 62, 63, 3 and 170 in that order, so Activate (4) shows cell 16.
void TForm_ST::CreateImages() {
    Skin_AddRatingStars(PngImageList_16);
    for (int cell : {31, 16, 19, 62, 63, 3, 170}) Stripe().AddOneToImageList(PngImageList_16, cell, false, 1.0f);
    for (int cell : {75, 23, 0, 10, 31, 44, 17, 16, 19}) Stripe().AddOneToImageList(PngImageList_32, cell, false, 1.0f);
    TPngImageList stars{16, 16};
    Skin_AddRatingStars(stars);
    // A separate star list for the view's rating column; stars_ owns the converted list.
    stars_.reset(Skin_ImageListOf(stars));
}

void TForm_ST::CreateControls() {
    // Bottom and right first: the aligned panels share the page in creation order.
    Panel_Unten = &MakeAlignedPanel(*this, *this, L"Panel_Unten", TAlign::alBottom, kPageColor);
    // Bottom and right panels get their sizes; the client panel made last takes what is left.
    Panel_Unten->SetHeight(kButtonsHeight);
    Panel_Rechts = &MakeAlignedPanel(*this, *this, L"Panel_Rechts", TAlign::alRight, kSidePanelColor);
    Panel_Rechts->SetWidth(kRightWidth);
    Panel_Oben = &MakeAlignedPanel(*this, *this, L"Panel_Oben", TAlign::alTop, kPageColor);
    Panel_Oben->SetHeight(kTopHeight);
    Panel_Liste = &MakeAlignedPanel(*this, *this, L"Panel_Liste", TAlign::alClient, kPageColor);

    // ---- filter and search
    TPanel& top = *Panel_Oben;
    // Filter combo and search edit sit in the top panel; both call the same change handler.
    Label_STFilterDESC1 = &MakeTextLabel(*this, top, L"Label_STFilterDESC1", L"Anzeigen:", 12, 14, 70, true);
    ComboBox_Filter_ST = &MakeControl<TComboBox>(*this, top, L"ComboBox_Filter_ST", 84, 10, 230, 200);
    ComboBox_Filter_ST->TabStop = true;
    ComboBox_Filter_ST->OnChange = [this](Component*) { ComboBox_Filter_STChange(); };
    const int topRight = top.Width();
    // Placed from the panel width at creation time: kSearchWidth + 12 from the right edge.
    CurvyEdit_Filter = &MakeControl<TEdit>(*this, top, L"CurvyEdit_Filter", topRight - kSearchWidth - 12, 11,
                                           kSearchWidth - 26, 22);
    CurvyEdit_Filter->TabStop = true;
    CurvyEdit_Filter->Anchors = {false, true, true, false};
    CurvyEdit_Filter->OnChange = [this](Component*) { ComboBox_Filter_STChange(); };
    Image_Search = &MakeCenteredImage(*this, top, L"Image_Search", topRight - 34, 14, 16);
    Image_Search->Anchors = {false, true, true, false};
    Image_Search->SetPicture(Skin_LoadProgramSkinPicture(L"searchbar_icon.png"));

    // Must run before the OnClick assignments below: VurnButton_Edit, VurnButton_Delete and
    // VurnButton_Online are created in CreateSidePanel.
    CreateList();
    CreateSidePanel();

    // ---- commands of the page
    TButtonBar bar(*this, *Panel_Unten);
    // The left-hand buttons of the bar; the main menu button goes to its right end.
    VurnButton_Refresh = &bar.Add(L"VurnButton_Refresh", L"Neu einlesen", 130);
    VurnButton_New = &bar.Add(L"VurnButton_New", L"Neuer Eintrag", 130);
    VurnButton_DownloadDB = &bar.Add(L"VurnButton_DownloadDB", L"Bewertungen aktualisieren", 200);
    VurnButton_AbortDownload = &bar.Add(L"VurnButton_AbortDownload", L"Download abbrechen", 160);
    // Hidden until a download runs; its enabled state also tells the download whether it was
    // stopped.
    VurnButton_AbortDownload->SetVisible(false);
    VurnButton_MainMenu = &bar.AddRight(L"VurnButton_MainMenu", L"Hauptmen\u00fc", 130);

    VurnButton_Refresh->OnClick = [this](Component*) { AdvToolBarButton_RefreshClick(); };
    VurnButton_New->OnClick = [this](Component*) { AdvToolBarButton_ST_NewClick(); };
    VurnButton_DownloadDB->OnClick = [this](Component*) { AdvGlowButton_ST_DownloadDBClick(); };
    VurnButton_AbortDownload->OnClick = [this](Component*) { Button_AbortDownloadClick(); };
    VurnButton_MainMenu->OnClick = [this](Component*) { AdvGlowButton_MainmenuClick(); };
    VurnButton_Edit->OnClick = [this](Component*) { AdvToolBarButton_ST_EditClick(); };
    VurnButton_Delete->OnClick = [this](Component*) { AdvToolBarButton_ST_DeleteClick(); };
    VurnButton_Online->OnClick = [this](Component*) { AdvToolBarButton_ST_OnlineClick(); };

    // Thread timer with a 250 interval; it is only switched on at the end of the constructor and
    // switches itself off when it fires.
    VurnThreadTimer_Starter = &MakeThreadTimer(*this, L"VurnThreadTimer_Starter", 250, [this] {
        VurnThreadTimer_StarterTimer();
    });
}

// ---- list and details of the selected entry
void TForm_ST::CreateList() {
    // Docked to the bottom of the list panel with the same side margins of 12 that the tree uses.
    Panel_InfoBar = &MakeAlignedPanel(*this, *Panel_Liste, L"Panel_InfoBar", TAlign::alBottom, kSidePanelColor);
    Panel_InfoBar->SetHeight(kStInfoBarHeight);
    Panel_InfoBar->AlignWithMargins = true;
    Panel_InfoBar->Margins = RECT{12, 0, 12, 8};
    Image_InfoBar = &MakeCenteredImage(*this, *Panel_InfoBar, L"Image_InfoBar", 12, 12, 32);
    // From x = 56 with width panel - 68 the label ends 12 pixels short of the right edge; all four
    // anchors are set, so it grows with the bar.
    HTMLabel_Status2 = &MakeControl<THTMLabel>(*this, *Panel_InfoBar, L"HTMLabel_Status2", 56, 8,
                                               Panel_InfoBar->Width() - 68, kStInfoBarHeight - 14);
    HTMLabel_Status2->Anchors = {true, true, true, true};

    VirtualDrawTree_ST =
        &MakePageList(*this, *Panel_Liste, L"VirtualDrawTree_ST", {kStRowHeight, kStColumns, RECT{12, 0, 12, 8}, false});
    TVirtualDrawTree& tree = *VirtualDrawTree_ST;
    // Any focus change refreshes the buttons, counters and detail texts.
    tree.OnFocusChanged = [this](TVirtualDrawTree&, PVirtualNode, int) { VirtualDrawTree_STChange(); };
    // The tree has already toggled the box; the handler applies the change to the record and may
    // turn the box back, so the tree is repainted afterwards.
    tree.OnChecked = [this](TVirtualDrawTree& t, PVirtualNode n) {
        if (STView) VirtualDrawTree_STChecked(STView->RecordOf(n));
        t.Invalidate();
    };
    tree.OnDblClick = [this](Component*) { MenuItem_ST_ShowPropertiesClick(); };
    tree.OnDefaultAction = [this](TVirtualDrawTree&, PVirtualNode) { MenuItem_ST_ShowPropertiesClick(); };
    // Every mouse-up refreshes the details. A right click on a row first makes that row the only
    // selection, so FirstSelected and the menu items refer to the row under the mouse. A click on
    // empty space keeps the old selection. The menu items are enabled before the menu opens at the
    // screen position of the click.
    tree.OnMouseUp = [this](Component*, TMouseButton b, WPARAM, int x, int y) {
        VirtualDrawTree_STChange();
        if (b != TMouseButton::Right) return;
        // The menu acts on the row under the mouse.
        if (PVirtualNode n = VirtualDrawTree_ST->GetNodeAt(x, y)) {
            VirtualDrawTree_ST->ClearSelection();
            VirtualDrawTree_ST->SetSelected(n, true);
            VirtualDrawTree_ST->SetFocusedNode(n);
        }
        AdvPopupMenu_STPopup();
        POINT p{x, y};
        ::ClientToScreen(VirtualDrawTree_ST->Handle(), &p);
        AdvPopupMenu_ST->Popup(Handle(), p.x, p.y);
    };
}

// ---- the right-hand column: advice and commands from the top, counters kept to the bottom
void TForm_ST::CreateSidePanel() {
    TPanel& right = *Panel_Rechts;
    // 250 - 32 = 218 pixels of content width, 16 pixels from each side.
    const int inner = kRightWidth - 32;
    HTMLabel_Status = &MakeControl<THTMLabel>(*this, right, L"HTMLabel_Status", 16, 16, inner, 170);
    HTMLabel_Status->Anchors = {true, true, true, false};
    // The buttons stack from y = 196, just under the 170-pixel status label that ends at 186, with
    // 8 pixels between them.
    TBox column = TBox::Column(*this, right, 16, 196, 8);
    const auto button = [&](const wchar_t* name, const wchar_t* caption) {
        return &column.Place(MakePageButton(*this, right, name, caption, 0, 0, inner), inner, 32);
    };
    VurnButton_Edit = button(L"VurnButton_Edit", L"Befehl bearbeiten");
    VurnButton_Delete = button(L"VurnButton_Delete", L"Eintrag l\u00f6schen");
    VurnButton_Online = button(L"VurnButton_Online", L"Online bewerten");
    VurnButton_Online->ActionButton = true;

    // Each spec holds the page's pointer members by reference, so assigning through the const spec
    // below fills Image_ST_Status_Total and the other members.
    const TCounterSpec counters[] = {
        {Image_ST_Status_Total, Label_DESC1, Label_ST_Total, {L"Image_ST_Status_Total", L"Label_DESC1", L"Label_ST_Total"},
         L"Eintr\u00e4ge gesamt:"},
        {Image_ST_Status_Running, Label_DESC2, Label_ST_Running,
         {L"Image_ST_Status_Running", L"Label_DESC2", L"Label_ST_Running"}, L"Davon aktiv:"},
        {Image_ST_Status_Voted, Label_DESC3, Label_ST_Voted, {L"Image_ST_Status_Voted", L"Label_DESC3", L"Label_ST_Voted"},
         L"Bewertet:"},
        {Image_ST_Status_Unneeded, Label_DESC4, Label_ST_Unneeded,
         {L"Image_ST_Status_Unneeded", L"Label_DESC4", L"Label_ST_Unneeded"}, L"Als unn\u00fctz bewertet:"},
    };
    // Captions from x = 40, 218 - 84 = 134 wide; values from 16 + 218 - 48 = 186, 48 wide, ending
    // 16 pixels before the panel edge.
    const TCounterColumns columns{.CaptionLeft = 40, .CaptionWidth = inner - 84, .ValueLeft = 16 + inner - 48,
                                  .ValueWidth = 48, .KeepToBottom = true};
    // The four 24-pixel rows end 12 pixels above the bottom; e.g. a panel 520 high puts them at
    // 412, 436, 460 and 484.
    int row = right.Height() - 4 * 24 - 12;
    for (const TCounterSpec& c : counters) {
        const TCounterRow made = MakeCounterRow(*this, right, columns, row, c.Names, c.Text);
        c.Icon = made.Icon;
        c.Caption = made.Caption;
        c.Value = made.Value;
        // Copy, recolour and set back: the caption's font is only changed once SetFont is called.
        TFont f = c.Caption->Font();
        f.Color = kCaptionColor;
        c.Caption->SetFont(f);
        row += 24;
    }
}

void TForm_ST::CreateMenu() {
    // The menu draws its icons from PngImageList_16, so it must be filled by CreateImages first.
    AdvPopupMenu_ST = &Make<TPopupMenu>();
    AdvPopupMenu_ST->Name = L"AdvPopupMenu_ST";
    AdvPopupMenu_ST->Images = &PngImageList_16;
    const auto item = [this](TMenuItem*& it, const wchar_t* name, const wchar_t* caption, int image,
                             TNotifyEvent onClick) {
        it = &AdvPopupMenu_ST->Add(caption, std::move(onClick));
        it->Name = name;
        it->Tag = 1;
        it->ImageIndex = image;
    };
    // A "-" caption adds a separator line.
    const auto separator = [this] { AdvPopupMenu_ST->Add(L"-"); };
    // Images: 3 onwards are the strip cells of CreateImages (after the three stars).
    item(MenuItem_ST_ShowProperties, L"MenuItem_ST_ShowProperties", L"Eigenschaften", 3,
         [this](Component*) { MenuItem_ST_ShowPropertiesClick(); });
    separator();
    // Index 4 is strip cell 16 and index 8 is cell 3, in the order of the 16-pixel list.
    item(MenuItem_ST_Activate, L"MenuItem_ST_Activate", L"Aktivieren", 4,
         [this](Component*) { MenuItem_ST_ActivateClick(); });
    item(MenuItem_ST_Deactivate, L"MenuItem_ST_Deactivate", L"Deaktivieren", 8,
         [this](Component*) { MenuItem_ST_DeactivateClick(); });
    separator();
    item(MenuItem_ST_Delete, L"MenuItem_ST_Delete", L"L\u00f6schen", 9,
         [this](Component*) { AdvToolBarButton_ST_DeleteClick(); });
    item(MenuItem_ST_Edit, L"MenuItem_ST_Edit", L"Befehl bearbeiten", 5,
         [this](Component*) { AdvToolBarButton_ST_EditClick(); });
    item(MenuItem_ST_Online, L"MenuItem_ST_Online", L"Online bewerten", 2,
         [this](Component*) { AdvToolBarButton_ST_OnlineClick(); });
    separator();
    item(MenuItem_ST_AddToException_BM15, L"MenuItem_ST_AddToException_BM15", L"Zu den Ausnahmen hinzuf\u00fcgen", 6,
         [this](Component*) { MenuItem_ST_AddToException_BM15Click(); });
    item(MenuItem_ST_RemoveException, L"MenuItem_ST_RemoveException", L"Aus den Ausnahmen entfernen", 7,
         [this](Component*) { MenuItem_ST_RemoveExceptionClick(); });
}

// ---------------------------------------------------------------- layout

void TForm_ST::BoundsChanged() {
    // Every resize refits the entry and description columns.
    TModuleForm::BoundsChanged();
    FitColumns();
}

void TForm_ST::FitColumns() {
    // SetBounds in the constructor can get here before CreateControls has made the tree.
    if (!VirtualDrawTree_ST) return;
    Tree_FitColumnsToWidth(VirtualDrawTree_ST, {0, 1});
    VirtualDrawTree_ST->Invalidate();
}

void TForm_ST::OptionsChanged() {
    const TPagePlaces& places = Host().Places();
    // Whether the ratings database is downloaded without being asked; read from the host's options
    // key.
    AutoDownload_ST = settings::community::AutoDownloadStartup.Read(places.OptionsRoot, places.OptionsKey);
}

void TForm_ST::ShowInfoCell(int cell) { Image_InfoBar->SetPicture(StripeIcon(cell, 32)); }

// The four counters stay empty while the list is being rebuilt; VirtualDrawTree_STChange fills
// three of them again, and Compare_With_DV fills the voted one.
void TForm_ST::ClearCounters() {
    for (TLabel* l : {Label_ST_Total, Label_ST_Running, Label_ST_Voted, Label_ST_Unneeded}) l->SetCaption(L"");
}

// The first group covers Refresh and New, the second the commands that need a selected entry.
void TForm_ST::SetCommandButtons(bool refreshAndNew, bool selection) {
    VurnButton_Refresh->SetEnabled(refreshAndNew);
    VurnButton_New->SetEnabled(refreshAndNew);
    for (TVurnButton* b : {VurnButton_Delete, VurnButton_Edit, VurnButton_Online}) b->SetEnabled(selection);
}

// ---------------------------------------------------------------- reading and showing

void TForm_ST::VurnThreadTimer_StarterTimer() {
    // Switched off first, so the handler runs only once; if the page is busy nothing is read and
    // the timer stays off.
    VurnThreadTimer_Starter->SetEnabled(false);
    if (Busy()) return;
    OptionsChanged();
    // A download already refreshes the list when it ends, so the return avoids a second read.
    if (AutoDownload_ST && !RatingHelper->Download_DB_DoneForToday()) {
        // Nobody asked for this download: a failure stays quiet.
        Hide_Download_Error = true;
        AdvGlowButton_ST_DownloadDBClick();
        Hide_Download_Error = false;
        return;
    }
    AdvToolBarButton_RefreshClick();
}

// Clears the view and the counters, re-reads every entry in a long run, joins in the ratings,
// sorts, fills the view again and selects the entry that was selected before.
void TForm_ST::AdvToolBarButton_RefreshClick() {
    if (Busy()) return;
    ShowInfoCell(kCellPleaseWait);
    HTMLabel_Status->VAlignment = TVAlignment::tvaTop;
    HTMLabel_Status->SetHTMLText({MESSAGEHTML_ST_PLEASEWAIT});
    HTMLabel_Status2->SetHTMLText({MESSAGEHTML_ST_PLEASEWAIT});
    // The entry that was selected is selected again once it is read anew.
    std::wstring selected;
    // Taken before Clear frees the rows the selection points to.
    if (const AutoStartNode* s = STView->FirstSelected()) selected = IdentityOf(s->Data);

    // The download button keeps the state it had before, e.g. off after today's download.
    const bool downloadEnabled = VurnButton_DownloadDB->Enabled();
    VurnButton_DownloadDB->SetEnabled(false);
    STView->Clear();
    ClearCounters();
    // A disabled Refresh button marks the reading: VirtualDrawTree_STChange returns early until it
    // is enabled again.
    SetCommandButtons(false, false);
    ComboBox_Filter_ST->SetEnabled(false);
    CurvyEdit_Filter->SetEnabled(false);
    {
        // Reading, joining the ratings and sorting all happen inside one long run; the view is
        // only filled after it ends.
        TLongRun run(*this);
        run.Work().PumpNow();
        ST->Read(run.Work());
        Compare_With_DV(run.Work());
        ST->Sort();
    }
    STView->Fill();
    // The first record with the same identity is selected, focused and scrolled to; if the entry
    // is gone, nothing is selected.
    if (!selected.empty())
        for (const auto& node : ST->Nodes)
            if (IdentityOf(node->Data) == selected) {
                PVirtualNode n = STView->NodeOf(node.get());
                VirtualDrawTree_ST->SetSelected(n, true);
                VirtualDrawTree_ST->SetFocusedNode(n);
                VirtualDrawTree_ST->ScrollIntoView(n);
                break;
            }

    // Refresh must be enabled before VirtualDrawTree_STChange below, or that call would return
    // without updating anything.
    VurnButton_Refresh->SetEnabled(true);
    VurnButton_New->SetEnabled(true);
    ComboBox_Filter_ST->SetEnabled(true);
    CurvyEdit_Filter->SetEnabled(true);
    VurnButton_DownloadDB->SetEnabled(downloadEnabled);
    // Re-applies filter and search to the new rows, recounts the filter captions, then fills
    // counters and details.
    ComboBox_Filter_STChange();
    VirtualDrawTree_STChange();
}

int TForm_ST::Compare_With_DV(WorkContext& work) {
    // The number of records that found a rating is shown as the voted counter;
    // VirtualDrawTree_STChange leaves that label alone.
    const int matches = AutoStart_JoinRatings(*ST, RatingHelper->DatabaseFile(), work);
    Label_ST_Voted->SetCaption(std::to_wstring(matches));
    return matches;
}

void TForm_ST::ComboBox_Filter_STChange() {
    if (READING_SETTINGS_NOW) return;
    // No chosen item (-1) counts as filter 0.
    const int filter = std::max(0, ComboBox_Filter_ST->ItemIndex());
    const std::wstring search = CurvyEdit_Filter->Text();
    TVirtualDrawTree& tree = *VirtualDrawTree_ST;
    tree.BeginUpdate();
    // Only top-level rows are walked; a row without a record is hidden, and a row is shown only if
    // it passes both the filter and the search.
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) {
        const AutoStartNode* record = STView->RecordOf(n);
        tree.SetVisible(n, record && AutoStart_PassesFilter(*record, filter) &&
                               AutoStart_MatchesSearch(record->Data, search));
    }
    tree.EndUpdate();
    tree.Invalidate();
    Update_ST_ComboBoxen();
}

void TForm_ST::Update_ST_ComboBoxen() {
    // The guard stops OnChange, fired by SetItems or SetItemIndex, from calling back into the
    // filter handler and so back into this method.
    READING_SETTINGS_NOW = true;
    std::vector<std::wstring> captions;
    for (int i = 0; i < AUTOSTART_FILTER_COUNT; ++i) {
        int count = 0;
        // Counts over all records, whatever the search text; e.g. four records passing filter 2
        // give its caption plus " (4)".
        for (const auto& node : ST->Nodes) count += AutoStart_PassesFilter(*node, i) ? 1 : 0;
        captions.push_back(FilterCaption(i) + L" (" + std::to_wstring(count) + L")");
    }
    // SetItems drops the selection, so the index is saved first and restored afterwards, with 0
    // taking the place of none.
    const int chosen = ComboBox_Filter_ST->ItemIndex();
    ComboBox_Filter_ST->SetItems(captions);
    ComboBox_Filter_ST->SetItemIndex(chosen < 0 ? 0 : chosen);
    ComboBox_Filter_ST->Invalidate();
    READING_SETTINGS_NOW = false;
}

int TForm_ST::Count_Running_Unneeded() const {
    int count = 0;
    // Counts every record is_Unneeded accepts, over all records, shown or hidden.
    for (const auto& node : ST->Nodes) count += TAutoStartManager::is_Unneeded(*node) ? 1 : 0;
    return count;
}

void TForm_ST::VirtualDrawTree_STChange() {
    // Nothing to explain while the entries are being read.
    if (!VurnButton_Refresh->Enabled()) return;
    const AutoStartNode* selected = STView->FirstSelected();
    // Online can be switched off again below for the selected record.
    for (TVurnButton* b : {VurnButton_Online, VurnButton_Edit, VurnButton_Delete}) b->SetEnabled(selected != nullptr);
    int checked = 0;
    // The active count is the number of checked records.
    for (const auto& node : ST->Nodes) checked += node->Checked ? 1 : 0;
    Label_ST_Unneeded->SetCaption(std::to_wstring(Count_Running_Unneeded()));
    Label_ST_Total->SetCaption(std::to_wstring(ST->Nodes.size()));
    Label_ST_Running->SetCaption(std::to_wstring(checked));

    if (!selected) {
        ShowInfoCell(kCellNothing);
        HTMLabel_Status->VAlignment = TVAlignment::tvaCenter;
        HTMLabel_Status->SetHTMLText(
            {ST->Nodes.empty() ? MESSAGEHTML_ST_STATUS_NONEFOUND : MESSAGEHTML_ST_PLEASESELECT_BM15});
        HTMLabel_Status2->SetHTMLText({MESSAGEHTML_ST_STATUS_NONESELECTED});
        return;
    }
    const TTreeData_AutoStart& d = selected->Data;
    // Voting needs a file description or an MD5 and is never offered for the product's own
    // entries.
    if ((d.FileDesc.empty() && d.FileMD5.empty()) || d.isOwnEntry) VurnButton_Online->SetEnabled(false);
    // The file's own icon is shown only if the view has one and the file exists; otherwise the
    // blank info cell is shown.
    if (HICON icon = STView->LargeIconOf(d.FullPath); icon && d.FileExists)
        Image_InfoBar->SetPicture(IconPicture(icon, 32, kSidePanelColor));
    else
        ShowInfoCell(kCellNothing);
    HTMLabel_Status2->SetHTMLText({AutoStart_DescriptionHtml(*selected)});
    HTMLabel_Status->VAlignment = TVAlignment::tvaTop;
    HTMLabel_Status->SetHTMLText({AutoStart_RatingHtml(*selected)});
}

// ---------------------------------------------------------------- changes

bool TForm_ST::Start_or_continue_Backup() {
    // Every registry change is preceded by this call; if it fails, the change is not made and the
    // error is shown.
    if (!ST->StartOrContinueBackup()) {
        Host().Show_Error(kBackupError);
        return false;
    }
    return true;
}

// Takes the backup, then makes the system match the box. Example: the user ticks an entry, Checked
// becomes true; if the backup or the change fails, Checked goes back to false and the repaint
// shows the box unticked.
void TForm_ST::VirtualDrawTree_STChecked(AutoStartNode* node) {
    if (!node) return;
    bool done = Start_or_continue_Backup();
    if (done) done = ST->Apply_CheckState(node);
    // The box shows what the system does: a change that could not be made is taken back.
    if (!done) node->Checked = !node->Checked;
    VirtualDrawTree_ST->Invalidate();
    // The filter counts depend on the check state, so the captions are recounted.
    Update_ST_ComboBoxen();
    VirtualDrawTree_STChange();
}

void TForm_ST::ApplyCheck(AutoStartNode* node, bool checked) {
    // Nothing happens if the record already has that state, so Activate on an active entry changes
    // nothing.
    if (!node || node->Checked == checked) return;
    node->Checked = checked;
    VirtualDrawTree_STChecked(node);
}

// Both menu items go through the same path as a click on the box.
void TForm_ST::MenuItem_ST_ActivateClick() { ApplyCheck(STView->FirstSelected(), true); }
void TForm_ST::MenuItem_ST_DeactivateClick() { ApplyCheck(STView->FirstSelected(), false); }

// Asks with No as the default, takes the backup and deletes every selected record, although the
// question names only the first. The list is then re-read.
void TForm_ST::AdvToolBarButton_ST_DeleteClick() {
    if (Busy()) return;
    AutoStartNode* selected = STView->FirstSelected();
    if (!selected) return;
    const std::wstring question = Msg_Format(MESSAGE_ST_SURETODELETE, {selected->Data.DisplayName});
    if (Host().AskYesOrNo(Text_HtmlEscape(question), kNo) != kYes) return;
    if (!Start_or_continue_Backup()) return;
    // The selection is taken before Clear, which drops the rows.
    const std::vector<AutoStartNode*> doomed = STView->SelectedNodes();
    // The rows point at the records the engine is about to free.
    STView->Clear();
    {
        TLongRun run(*this);
        ST->Delete_Selected(doomed);
    }
    AdvToolBarButton_RefreshClick();
}

// Opens the command dialog on a copy of the command line; a cancelled dialog or an unchanged text
// ends here, otherwise the change is confirmed, backed up, written and the list re-read.
void TForm_ST::AdvToolBarButton_ST_EditClick() {
    if (Busy()) return;
    AutoStartNode* selected = STView->FirstSelected();
    if (!selected) return;
    const std::wstring old = selected->Data.CommandLine;
    TForm_KSVD_ST_CommandLine dialog;
    dialog.SetStripeIcon(kCellEditDialog);
    dialog.Edit1->SetText(old);
    Form_ShowModal(dialog);
    const std::wstring command = dialog.Edit1->Text();
    if (!dialog.Confirmed || command == old) return;
    const std::wstring question = Msg_Format(MESSAGE_ST_SURETOCHANGECOMMAND, {selected->Data.DisplayName});
    if (Host().AskYesOrNo(Text_HtmlEscape(question), kNo) != kYes) return;
    if (!Start_or_continue_Backup()) return;
    ST->Change_CommandLine(selected, command);
    AdvToolBarButton_RefreshClick();
}

// Unlike delete and edit, the confirmation here defaults to Yes.
void TForm_ST::AdvToolBarButton_ST_NewClick() {
    if (Busy()) return;
    TForm_KSVD_ST_NewEntry dialog(Host());
    dialog.SetStripeIcon(kCellNewDialog);
    Form_ShowModal(dialog);
    if (!dialog.Confirmed) return;
    if (Host().AskYesOrNo(Text_HtmlEscape(MESSAGE_ST_SURETOADD), kYes) != kYes) return;
    // The name may already be taken: its value is replaced, so the backup comes first.
    if (!Start_or_continue_Backup()) return;
    // Name and command are trimmed; a failed write is only logged, and the list is re-read either
    // way.
    if (!ST->Add_Entry(Text_Trim(dialog.Edit_Name->Text()), Text_Trim(dialog.Edit_CommandLine->Text()),
                       dialog.CheckBox_AllUsers->Checked()))
        DebugLine(L"FormST : new entry not written");
    AdvToolBarButton_RefreshClick();
}

void TForm_ST::SetException(bool add) {
    // Changes the exception list without taking a backup; a failed write is only logged.
    const AutoStartNode* selected = STView->FirstSelected();
    if (!selected || Busy()) return;
    if (!ST->Set_Exception(*selected, add)) DebugLine(L"FormST : exception list not written");
    AdvToolBarButton_RefreshClick();
}

void TForm_ST::MenuItem_ST_AddToException_BM15Click() { SetException(true); }
void TForm_ST::MenuItem_ST_RemoveExceptionClick() { SetException(false); }

void TForm_ST::AdvPopupMenu_STPopup() {
    // All five are disabled first, so without a selection only Delete, Edit and Online can follow
    // their buttons.
    for (TMenuItem* it : {MenuItem_ST_ShowProperties, MenuItem_ST_Activate, MenuItem_ST_Deactivate,
                          MenuItem_ST_AddToException_BM15, MenuItem_ST_RemoveException})
        it->Enabled = false;
    MenuItem_ST_Delete->Enabled = VurnButton_Delete->Enabled();
    MenuItem_ST_Edit->Enabled = VurnButton_Edit->Enabled();
    MenuItem_ST_Online->Enabled = VurnButton_Online->Enabled();
    const AutoStartNode* selected = STView->FirstSelected();
    if (!selected) return;
    MenuItem_ST_AddToException_BM15->Enabled = !selected->Data.isException;
    MenuItem_ST_RemoveException->Enabled = selected->Data.isException;
    MenuItem_ST_Activate->Enabled = !selected->Checked;
    // Deactivate is always the opposite of Activate for the selected record.
    MenuItem_ST_Deactivate->Enabled = !MenuItem_ST_Activate->Enabled;
    // Properties needs a known path to a file that exists.
    MenuItem_ST_ShowProperties->Enabled = !selected->Data.FullPath.empty() && selected->Data.FileExists;
}

std::wstring TForm_ST::PropertiesTargetOfSelected() const {
    const AutoStartNode* selected = STView->FirstSelected();
    if (!selected) return {};
    const TTreeData_AutoStart& d = selected->Data;
    // Empty when the command line has three characters or fewer, or when a path is known but its
    // file is missing; e.g. "a.e" gives an empty target.
    if (d.CommandLine.size() <= 3 || (!d.FullPath.empty() && !d.FileExists)) return {};
    const AppSystemInfo& system = App_System();
    // The target is worked out from the command line with the Windows and system folders.
    return AutoStart_PropertiesTarget(d.CommandLine, system.WindowsFolder, system.SystemFolder);
}

void TForm_ST::MenuItem_ST_ShowPropertiesClick() {
    const std::wstring target = PropertiesTargetOfSelected();
    // An empty target means there is nothing to show.
    if (target.empty()) return;
    Host().ShowFileProperties(target);
}

void TForm_ST::AdvGlowButton_MainmenuClick() { Host().ShowMainmenu(); }
void TForm_ST::AdvGlowButton_OptionsClick() { Host().ShowOptions(); }

// ---------------------------------------------------------------- ratings

void TForm_ST::AbortDownload() {
    // Only acts while a request is in flight.
    if (RatingHelper && RatingHelper->CURRENT_HTTP) Button_AbortDownloadClick();
}

void TForm_ST::Button_AbortDownloadClick() {
    // The abort goes through the rating helper when it exists.
    if (RatingHelper) RatingHelper->Abort();
    // A disabled abort button is how the download learns that the user stopped it.
    VurnButton_AbortDownload->SetEnabled(false);
}

void TForm_ST::AdvGlowButton_ST_DownloadDBClick() {
    // Downloads the ratings database in a long run with the page emptied, then re-reads the list
    // so the new ratings show up.
    DebugLine(L"FormST : Read DB");
    // networkBusy_ keeps a second download or a vote from starting while one runs.
    if (networkBusy_ || Busy()) return;
    const auto args = Proc_CommandLineArguments();
    // With "-SAVE" as the first argument, in any letter case, no download is done; e.g. "-save"
    // matches.
    if (!args.empty() && Text_Upper(args.front()) == L"-SAVE") return;

    networkBusy_ = true;
    ShowInfoCell(kCellDownloading);
    HTMLabel_Status->VAlignment = TVAlignment::tvaTop;
    HTMLabel_Status->SetHTMLText({MESSAGEHTML_SM_DOWNLOADINGDB});
    HTMLabel_Status2->SetHTMLText({MESSAGEHTML_SM_DOWNLOADINGDB});
    CurvyEdit_Filter->TextHint = MESSAGE_SEARCHBOXES_EMPTYTEXT;
    VurnButton_DownloadDB->SetEnabled(false);
    ClearCounters();
    SetCommandButtons(false, false);
    // The list stays empty during the download; the refresh at the end fills it again.
    STView->Clear();
    VurnButton_AbortDownload->SetVisible(true);
    // Enabled now, so a disabled button afterwards means the user pressed it.
    VurnButton_AbortDownload->SetEnabled(true);

    int code = 0;
    std::wstring reason;
    bool ok = false;
    {
        TLongRun run(*this);
        run.Work().PumpNow();
        ok = RatingHelper->Download_DB(code, reason, run.Work());
    }
    // Read before the button is hidden and before the next download enables it again.
    const bool aborted = !VurnButton_AbortDownload->Enabled();
    VurnButton_AbortDownload->SetVisible(false);
    // Only a success counts for today, so after a failure the timer tries again the next time.
    if (ok) RatingHelper->Download_DB_Mark_as_DoneForToday();
    networkBusy_ = false;
    // No error if the user aborted, if the download was started by the timer, or if the
    // application is closing; the message names the file startup_new.dat in the helper's data
    // folder.
    if (!ok && !aborted && !Hide_Download_Error && !Host().ApplicationClosing())
        Host().Show_Error(Text_HtmlEscape(MESSAGE_ERROR_DOWNLOAD) + L"<br>File: " +
                          Text_HtmlEscape(RatingHelper->DataFolder + L"\\startup_new.dat") + L"<br>Code: " +
                          std::to_wstring(code) + L"<br>Reason: " + Text_HtmlEscape(reason));
    VurnButton_Refresh->SetEnabled(true);
    VurnButton_New->SetEnabled(true);
    // Once a day is enough: a successful download leaves the button off.
    VurnButton_DownloadDB->SetEnabled(!ok);
    // Skipped while the application closes.
    if (!Host().ApplicationClosing()) AdvToolBarButton_RefreshClick();
}

void TForm_ST::AdvToolBarButton_ST_OnlineClick() {
    // A disabled Online button also blocks the call from the menu or elsewhere.
    if (networkBusy_ || Busy() || !VurnButton_Online->Enabled()) return;
    const AutoStartNode* selected = STView->FirstSelected();
    if (!selected) return;
    // A copy of the record's data is used for the dialog and the vote.
    const TTreeData_AutoStart d = selected->Data;
    // Negative vote counts become 0 before the unsigned cast; e.g. -1 is passed as 0.
    const int rating = Host().AskRating(d.DisplayName, static_cast<uint32_t>(std::max(0, d.Community_Votes)));
    // Only ratings 1 to 5 are sent; any other answer ends here.
    if (rating < 1 || rating > 5) return;

    const AppSystemInfo& system = App_System();
    TStartupVoteSender sender;
    sender.MachineId = RatingHelper->MachineId();
    sender.Language = Lang_CurrentCultureName();
    sender.SysLanguage = Lang_CultureNameOfLcid(::GetUserDefaultLCID());
    sender.PartnerID = Rating_PartnerID(RatingHelper->Root, RatingHelper->ProductKey);
    // Windows version as "major.minor", e.g. 10 and 0 give "10.0".
    sender.OS = std::to_wstring(system.MajorVersion) + L"." + std::to_wstring(system.MinorVersion);
    // FileMD5's characters are widened one by one into a wide string.
    const std::string text = Rating_AutostartVoteText(sender, d.ExeName, d.FileCompany, d.FileDesc,
                                                      std::wstring(d.FileMD5.begin(), d.FileMD5.end()), rating);
    // The vote text is encoded into the URL under /startup/ on the helper's startup server.
    const std::wstring url = Rating_EncodedVoteUrl(RatingHelper->StartupServerAddress(), L"/startup/", text);
    networkBusy_ = true;
    int code = 0;
    std::wstring reason;
    TRatingHelper::VoteAnswer answer = TRatingHelper::VoteAnswer::None;
    bool ok = false;
    {
        TLongRun run(*this);
        ok = RatingHelper->SendVoteByAddress(url, answer, code, reason, run.Work());
    }
    networkBusy_ = false;
    // A success shows the server's answer; a failure shows code and reason unless the application
    // is closing. The list is not re-read after a vote.
    if (ok) {
        ShowVoteAnswer(Host(), answer);
    } else if (!Host().ApplicationClosing()) {
        Host().Show_Error(Text_HtmlEscape(MESSAGE_RATINGDIALOG_ERROR) + L"<br>Code: " + std::to_wstring(code) +
                          L"<br>Reason: " + Text_HtmlEscape(reason));
    }
}
