// The service manager page. The service engine reads, starts, stops and changes; the
// ratings unit reads the rating and protected lists; the view puts the records into the
// list; the page asks its host for everything else (places, questions, messages, the
// rating dialog) and runs the service work and the network as long work.
#include "FormSM.h"

#include "FormSMDetails.h"
#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "SprachenHilfe.h"
#include "VTree_Kram.h"
#include "global.h"
#include "settings_Community.h"
#include "page_list.h"
#include "page_look.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "vLang3.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"
#include "ui_builders.h"
#include "ui_layout.h"
#include "vote_answer.h"

#include <algorithm>
#include <set>

using namespace zq::ui;

namespace {

// The info bar's background, a near-white that sets it apart from the list above it.
constexpr TColor kInfoBarColor = RGB(250, 250, 251);
// The side panel's width, the info bar's height and the list's row height, used by
// CreateSidePanel, CreateList and the list.
constexpr int kSmSideWidth = 250;
constexpr int kSmInfoBarHeight = 64;
constexpr int kSmRowHeight = 22;

// Icon-strip cells (beside the pages' common ones): the info bar while downloading and
// without a selection; the counters; the start-type menu.
constexpr int kDownloadingCell = 44;
constexpr int kNoneSelectedCell = 3;
constexpr int kRunningCell = 6;
constexpr int kVotedCell = 30;
constexpr int kUnneededCell = 7;

// Shown by AfterServiceAction when a start fails without a system error code.
const wchar_t kStartFailedText[] =
    L"This service started, but stopped immediatly. Maybe the service needs hardware connected to your system or an "
    L"application need to be started first.";
const wchar_t kStopFailedText[] =
    L"This service could not be stopped. Maybe the service is needed to operate connected hardware or an running "
    L"application needs this service.";
// Shown when the registry backup fails. That backup is needed before a start type changes and
// before a disabled service is started.
const wchar_t kBackupFailedText[] =
    L"Error creating backup-file! Operation aborted.\r\nPossible causes:\r\n- Disk full\r\n-Insufficient "
    L"rights\r\n- Operation blocked by another Software (Security-Software)";

// Headers and starting widths. FitColumns later resizes the columns at colStartType, colRunning
// and colRating, and gives colService the rest.
constexpr ColumnDesign kSmColumns[] = {{L"Dienst", 300}, {L"Starttyp", 180}, {L"Gestartet", 72}, {L"Bewertung", 120}};

// The message dialogs show HTML: line ends become breaks, the rest is shown as written.
std::wstring PlainToHtml(const std::wstring& text) {
    // Escaping comes first so the "<br>" inserted afterwards stays markup. For example, "a<b\r\nc"
    // becomes "a&lt;b<br>c".
    std::wstring html = Text_HtmlEscape(text);
    // Each search starts again at the front. This still ends, because "<br>" contains no "\r\n".
    for (size_t p; (p = html.find(L"\r\n")) != std::wstring::npos;) html.replace(p, 2, L"<br>");
    return html;
}

} // namespace

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text. That is why the address of
// the pointer is passed, cast, and why LocalFree is called.
std::wstring SM_SystemErrorText(DWORD errorCode) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, errorCode, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // n is the length without the terminator. When n is zero or the buffer is null, the text stays
    // empty.
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    text = Text_Trim(text);
    // The system text ends in a line break, which the trim removes. A code with no system text,
    // for example 12345, becomes "Error 12345".
    return text.empty() ? L"Error " + std::to_wstring(errorCode) : text;
}

// Registers the page under MODULE_SM.
const TModulePageRegistration<TForm_SM> smRegistration(MODULE_SM);

TForm_SM::TForm_SM(TModuleHost& host) : TModuleForm(host) {
    Name = L"Form_SM";
    SetColor(kPageColor);
    // SetBounds runs before CreateControls. BoundsChanged can therefore reach FitColumns before
    // the list exists, which is why that method checks for null.
    SetBounds(0, 0, 800, 520);
    const TPagePlaces& places = Host().Places();
    // Only this option is kept by the page. OptionsChanged reads it again.
    AutoDownload_SM = settings::community::AutoDownloadServices.Read(places.OptionsRoot, places.OptionsKey);
    ServicesPlaces servicePlaces = ServicesPlaces::Default();
    // The engine's registry backups go to the host's backup folder.
    servicePlaces.BackupFolder = places.BackupsFolder;
    services = std::make_unique<TServicesEngine>(servicePlaces);
    RatingHelper = std::make_unique<TRatingHelper>(TRatingType::ratingType_Services);
    // Made after RatingHelper, because it reads that helper's data folder.
    Ratings = std::make_unique<TServiceRatings>(RatingHelper->DataFolder);

    CreateControls();
    CreateMenus();
    // Made after CreateControls, because Create needs VirtualDrawTree_SM.
    view_ = std::make_unique<TServicesView>(*services);
    view_->Create(*VirtualDrawTree_SM);

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    CurvyEdit_Filter->TextHint = MESSAGE_SEARCHBOXES_EMPTYTEXT;
    // Captions come from the message table once the counts are known.
    READING_SETTINGS_NOW = true;
    // Placeholder items give the box an index 0. The flag keeps OnChange from filtering before
    // Update_SM_ComboBoxen writes the real captions, with zero counts before the first read.
    ComboBox_Filter_SM->SetItems(std::vector<std::wstring>(kServiceFilterCount, L""));
    ComboBox_Filter_SM->SetItemIndex(0);
    READING_SETTINGS_NOW = false;
    Update_SM_ComboBoxen();
    ShowInfoBar(kNoneSelectedCell);
    FitColumns();
    // With no services read yet, this disables start and stop and clears both status texts.
    VirtualDrawTree_SMChange();
    // The first read or download starts from this timer, 150 ms later, instead of inside the
    // constructor.
    VurnThreadTimer_Starter->SetEnabled(true);
}

TForm_SM::~TForm_SM() {
    // The timer is stopped first so no read starts while the page is being destroyed.
    VurnThreadTimer_Starter->SetEnabled(false);
    // The rows point into the engine's records: they go first.
    view_->Clear();
}

void TForm_SM::CreateControls() {
    // Bottom, right, top, then the list: the aligned panels share the page in creation order.
    Panel_Unten = &MakeAlignedPanel(*this, *this, L"Panel_Unten", TAlign::alBottom, kPageColor);
    Panel_Unten->SetHeight(kButtonsHeight);
    Panel_Rechts = &MakeAlignedPanel(*this, *this, L"Panel_Rechts", TAlign::alRight, kSidePanelColor);
    Panel_Rechts->SetWidth(kSmSideWidth);
    Panel_Oben = &MakeAlignedPanel(*this, *this, L"Panel_Oben", TAlign::alTop, kPageColor);
    Panel_Oben->SetHeight(kTopHeight);
    Panel_Liste = &MakeAlignedPanel(*this, *this, L"Panel_Liste", TAlign::alClient, kPageColor);

    // Filter on the left, search on the right.
    TPanel& top = *Panel_Oben;
    Label_SMFilterDESC1 = &MakeTextLabel(*this, top, L"Label_SMFilterDESC1", L"Anzeigen:", 12, 15, 70, true);
    ComboBox_Filter_SM = &MakeControl<TComboBox>(*this, top, L"ComboBox_Filter_SM", 86, 10, 230, 24);
    ComboBox_Filter_SM->TabStop = true;
    ComboBox_Filter_SM->OnChange = [this](Component*) { ComboBox_Filter_SMChange(); };
    // The panel's width at creation. The search box and the magnifier are placed from its right
    // edge.
    const int topRight = top.Width();
    // The magnifier right of the box, as on every other page.
    CurvyEdit_Filter = &MakeControl<TEdit>(*this, top, L"CurvyEdit_Filter", topRight - kSearchWidth - 12, 10,
                                           kSearchWidth - 26, 24);
    CurvyEdit_Filter->TabStop = true;
    // Typing in the search box and changing the filter share one handler, so either one filters
    // the list again.
    CurvyEdit_Filter->OnChange = [this](Component*) { ComboBox_Filter_SMChange(); };
    Image_Search = &MakeCenteredImage(*this, top, L"Image_Search", topRight - 34, 14, 16);
    Image_Search->SetPicture(Skin_LoadProgramSkinPicture(L"searchbar_icon.png"));
    // Both get the same anchors, so the box and the magnifier stay together when the panel's width
    // changes.
    for (Control* c : std::initializer_list<Control*>{Image_Search, CurvyEdit_Filter}) c->Anchors = {false, true, true, false};

    // These two must run before the OnClick lines below. They create VurnButton_Start,
    // VurnButton_Details and the other side buttons, which would otherwise still be null.
    CreateList();
    CreateSidePanel();

    TButtonBar bar(*this, *Panel_Unten);
    VurnButton_Refresh = &bar.Add(L"VurnButton_Refresh", L"Neu einlesen", 130);
    VurnButton_DownloadDB = &bar.Add(L"VurnButton_DownloadDB", L"Bewertungen herunterladen", 210);
    // The abort button is hidden and disabled until a download starts. Its enabled state also
    // records whether the user aborted.
    VurnButton_AbortDownload = &bar.Add(L"VurnButton_AbortDownload", L"Abbrechen", 110);
    VurnButton_AbortDownload->SetVisible(false);
    VurnButton_AbortDownload->SetEnabled(false);
    VurnButton_MainMenu = &bar.AddRight(L"VurnButton_MainMenu", L"Hauptmenü", 130);

    VurnButton_Refresh->OnClick = [this](Component*) { AdvToolBarButton_RefreshClick(); };
    VurnButton_DownloadDB->OnClick = [this](Component*) { AdvGlowButton_SM_DownloadDB_BM8Click(); };
    VurnButton_AbortDownload->OnClick = [this](Component*) { AbortDownload(); };
    VurnButton_MainMenu->OnClick = [this](Component*) { AdvGlowButton_MainmenuClick(); };
    VurnButton_Start->OnClick = [this](Component*) { AdvToolBarButton_StartServiceClick(); };
    VurnButton_Stop->OnClick = [this](Component*) { AdvToolBarButton_StopServiceClick(); };
    VurnButton_Online->OnClick = [this](Component*) { AdvToolBarButton_SM_Online_BM8Click(); };
    VurnButton_Details->OnClick = [this](Component*) { AdvToolBarButton_DetailsClick(); };
    // Enables the start-type items for the selection first, then opens the menu just below the
    // button (origin y plus button height).
    VurnButton_ChangeStartTyp->OnClick = [this](Component*) {
        AdvPopupMenu_SM_ChangeStartTypePopup();
        const POINT origin = VurnButton_ChangeStartTyp->ClientOrigin();
        AdvPopupMenu_SM_ChangeStartType->Popup(Handle(), origin.x, origin.y + VurnButton_ChangeStartTyp->Height());
    };

    // Runs once: its handler disables the timer before doing anything else.
    VurnThreadTimer_Starter = &MakeThreadTimer(*this, L"VurnThreadTimer_Starter", 150, [this] {
        VurnThreadTimer_StarterTimer();
    });
}

// The list with the description of the selected service below it.
void TForm_SM::CreateList() {
    // Made before the list so it takes the bottom of the list panel.
    Panel_InfoBar = &MakeAlignedPanel(*this, *Panel_Liste, L"Panel_InfoBar", TAlign::alBottom, kInfoBarColor);
    Panel_InfoBar->SetHeight(kSmInfoBarHeight);
    Image_InfoBar = &MakeCenteredImage(*this, *Panel_InfoBar, L"Image_InfoBar", 14, 16, 32);
    // The label starts at 58 and is Width - 70 wide, so it ends 12 pixels from the right. It is 64
    // - 14 = 50 high, starting 8 pixels down.
    HTMLabel_Status2 = &MakeControl<THTMLabel>(*this, *Panel_InfoBar, L"HTMLabel_Status2", 58, 8,
                                               Panel_InfoBar->Width() - 70, kSmInfoBarHeight - 14);
    HTMLabel_Status2->Anchors = {true, true, true, true};
    HTMLabel_Status2->VAlignment = TVAlignment::tvaCenter;

    VirtualDrawTree_SM =
        &MakePageList(*this, *Panel_Liste, L"VirtualDrawTree_SM", {kSmRowHeight, kSmColumns, RECT{12, 0, 12, 8}, false});
    TVirtualDrawTree& tree = *VirtualDrawTree_SM;
    tree.OnFocusChanged = [this](TVirtualDrawTree&, PVirtualNode, int) { VirtualDrawTree_SMChange(); };
    // Double-click opens the details only when the details button is enabled, so it follows the
    // same rules as the button.
    tree.OnDblClick = [this](Component*) {
        if (VurnButton_Details->Enabled()) AdvToolBarButton_DetailsClick();
    };
    // Every mouse-up brings the side panel up to date. A right click then opens the context menu
    // at the cursor, after AdvPopupMenu_SMPopup has copied the button states into it.
    tree.OnMouseUp = [this](Component*, TMouseButton b, WPARAM, int, int) {
        VirtualDrawTree_SMChange();
        if (b != TMouseButton::Right) return;
        POINT pt;
        ::GetCursorPos(&pt);
        AdvPopupMenu_SMPopup();
        AdvPopupMenu_SM->Popup(Handle(), pt.x, pt.y);
    };
}

// The selected service: advice and actions from the top, the counters kept to the bottom.
void TForm_SM::CreateSidePanel() {
    TPanel& side = *Panel_Rechts;
    // 250 - 32 = 218 pixels, leaving 16 pixels on each side.
    const int inner = kSmSideWidth - 32;
    TBox column = TBox::Column(*this, side, 16, 12, 6);
    HTMLabel_Status = &column.Add<THTMLabel>(L"HTMLabel_Status", inner, 128);
    const wchar_t* const actions[][2] = {{L"VurnButton_Start", L"Dienst starten"},
                                         {L"VurnButton_Stop", L"Dienst beenden"},
                                         {L"VurnButton_ChangeStartTyp", L"Starttyp ändern"},
                                         {L"VurnButton_Online", L"Dienst bewerten"},
                                         {L"VurnButton_Details", L"Details anzeigen"}};
    TVurnButton** const actionButtons[] = {&VurnButton_Start, &VurnButton_Stop, &VurnButton_ChangeStartTyp,
                                           &VurnButton_Online, &VurnButton_Details};
    // Each button is placed in order below the status text at 30 pixels high. Its address is
    // written back through actionButtons into the matching field.
    for (size_t i = 0; i < std::size(actions); ++i)
        *actionButtons[i] = &column.Place(MakePageButton(*this, side, actions[i][0], actions[i][1], 0, 0, inner), inner, 30);
    VurnButton_ChangeStartTyp->DropDownArrow = true;
    VurnButton_ChangeStartTyp->ActionButton = true;

    // The overview is measured from the panel's bottom. The heading is at bottom - 126 and the
    // rows start at bottom - 100 in steps of 22, so the fourth row's top is at bottom - 34.
    const int bottom = side.Height();
    Label_ST_Small1 = &MakeTextLabel(*this, side, L"Label_ST_Small1", L"Übersicht", 16, bottom - 126, inner, true);
    Label_ST_Small1->Anchors = {true, false, false, true};
    TFont heading = Label_ST_Small1->Font();
    heading.Bold = true;
    Label_ST_Small1->SetFont(heading);
    // The Counter entries hold references to the member pointers, so the loop can store the made
    // controls in the page's fields.
    struct Counter {
        TImage*& Icon;
        TLabel*& Caption;
        TLabel*& Value;
        TCounterNames Names;
        const wchar_t* Text;
        int Cell;
    };
    const Counter counters[] = {
        {Image_SM_Status_Total, Label_DESC1, Label_SM_Total,
         {L"Image_SM_Status_Total", L"Label_DESC1", L"Label_SM_Total"}, L"Dienste insgesamt:", kTotalCell},
        {Image_SM_Status_Running, Label_DESC2, Label_SM_Running,
         {L"Image_SM_Status_Running", L"Label_DESC2", L"Label_SM_Running"}, L"Gestartet:", kRunningCell},
        {Image_SM_Status_Voted, Label_DESC3, Label_SM_Voted,
         {L"Image_SM_Status_Voted", L"Label_DESC3", L"Label_SM_Voted"}, L"Bewertet:", kVotedCell},
        {Image_SM_Status_Unneeded, Label_DESC4, Label_SM_Unneeded,
         {L"Image_SM_Status_Unneeded", L"Label_DESC4", L"Label_SM_Unneeded"}, L"Als unnütz bewertet:", kUnneededCell},
    };
    // The caption runs from 38 to 176 (inner - 80 = 138 wide). The value runs from 178 to 234,
    // inside the 250-pixel panel.
    const TCounterColumns columns{.CaptionLeft = 38, .CaptionWidth = inner - 80, .ValueLeft = kSmSideWidth - 72,
                                  .ValueWidth = 56, .KeepToBottom = true};
    int row = bottom - 100;
    for (const Counter& c : counters) {
        const TCounterRow made = MakeCounterRow(*this, side, columns, row, c.Names, c.Text);
        c.Icon = made.Icon;
        c.Caption = made.Caption;
        c.Value = made.Value;
        // Each counter's icon is its strip cell at 16 pixels.
        c.Icon->SetPicture(StripeIcon(c.Cell, 16));
        row += 22;
    }
}

void TForm_SM::CreateMenus() {
    // The 16-pixel list takes cells 6, 8, 7 and 9 as indices 0 to 3. The items below use those
    // indices: type 2 gets 0, type 99 gets 3, type 3 gets 1 and type 4 gets 2.
    for (int cell : {6, 8, 7, 9}) Stripe().AddOneToImageList(PngImageList_16, cell, false, 1.0f);
    for (int cell : {2, 6, 8, 7, 9}) Stripe().AddOneToImageList(PngImageList_32starttyp, cell, false, 1.0f);
    const auto item = [](TPopupMenu& menu, TMenuItem*& it, const wchar_t* name, const std::wstring& caption,
                         int image, std::function<void()> action) {
        it = &menu.Add(caption);
        it->Name = name;
        it->ImageIndex = image;
        // An item made without an action, such as the start-type submenu's parent, gets no click
        // handler.
        if (action) it->OnClick = [action](Component*) { action(); };
    };
    // Start-type captions are the message table's.
    AdvPopupMenu_SM_ChangeStartType = &Make<TPopupMenu>();
    AdvPopupMenu_SM_ChangeStartType->Name = L"AdvPopupMenu_SM_ChangeStartType";
    AdvPopupMenu_SM_ChangeStartType->Images = &PngImageList_16;
    TPopupMenu& types = *AdvPopupMenu_SM_ChangeStartType;
    item(types, MenuItem_SM_2, L"MenuItem_SM_2", MESSAGE_SM_AUTOSTART_2, 0, [this] { ChangeAutoStartType(2); });
    item(types, MenuItem_SM_99, L"MenuItem_SM_99", MESSAGE_SM_AUTOSTART_99, 3, [this] { ChangeAutoStartType(99); });
    item(types, MenuItem_SM_3, L"MenuItem_SM_3", MESSAGE_SM_AUTOSTART_3, 1, [this] { ChangeAutoStartType(3); });
    item(types, MenuItem_SM_4, L"MenuItem_SM_4", MESSAGE_SM_AUTOSTART_4, 2, [this] { ChangeAutoStartType(4); });
    // The item for type 99 is shown only when the system's major version is 6 or higher.
    MenuItem_SM_99->Visible = App_System().MajorVersion >= 6;

    AdvPopupMenu_SM = &Make<TPopupMenu>();
    AdvPopupMenu_SM->Name = L"AdvPopupMenu_SM";
    AdvPopupMenu_SM->Images = &PngImageList_16;
    TPopupMenu& list = *AdvPopupMenu_SM;
    item(list, MenuItem_SM_Details, L"MenuItem_SM_Details", L"Details anzeigen", -1, [this] { AdvToolBarButton_DetailsClick(); });
    item(list, MenuItem_SM_Start, L"MenuItem_SM_Start", L"Dienst starten", -1, [this] { AdvToolBarButton_StartServiceClick(); });
    item(list, MenuItem_SM_Stop, L"MenuItem_SM_Stop", L"Dienst beenden", -1, [this] { AdvToolBarButton_StopServiceClick(); });
    item(list, MenuItem_SM_Online, L"MenuItem_SM_Online", L"Dienst bewerten", -1, [this] { AdvToolBarButton_SM_Online_BM8Click(); });
    item(list, MenuItem_SM_Starttyp, L"MenuItem_SM_Starttyp", L"Starttyp ändern", -1, {});
    for (TMenuItem* it : {MenuItem_SM_Details, MenuItem_SM_Start, MenuItem_SM_Stop, MenuItem_SM_Online, MenuItem_SM_Starttyp})
        it->Tag = 1;
    const auto twin = [this](TMenuItem*& it, const wchar_t* name, int changeTo) {
        // The twins start with empty captions. AdvPopupMenu_SMPopup copies each original's
        // caption, image, enabled state and visibility into its twin whenever the menu opens.
        it = &MenuItem_SM_Starttyp->Add(L"", [this, changeTo](Component*) { ChangeAutoStartType(changeTo); });
        it->Name = name;
    };
    twin(MenuItem_SM_Starttyp_2, L"MenuItem_SM_Starttyp_2", 2);
    twin(MenuItem_SM_Starttyp_99, L"MenuItem_SM_Starttyp_99", 99);
    twin(MenuItem_SM_Starttyp_3, L"MenuItem_SM_Starttyp_3", 3);
    twin(MenuItem_SM_Starttyp_4, L"MenuItem_SM_Starttyp_4", 4);
}

// ---------------------------------------------------------------- layout

void TForm_SM::BoundsChanged() {
    TModuleForm::BoundsChanged();
    FitColumns();
    // The tips' areas follow the controls after the page is resized.
    tips_.UpdateAreas();
}

// A tip belongs to its control's window, which it would make at once: set while the page
// was being built, it made the page a top-level window with a frame before the host
// parented it. So the counters' icons get their tips once the page has its window.
void TForm_SM::HandleCreated() {
    TModuleForm::HandleCreated();
    const std::pair<TImage*, TLabel*> counters[] = {{Image_SM_Status_Total, Label_DESC1},
                                                    {Image_SM_Status_Running, Label_DESC2},
                                                    {Image_SM_Status_Voted, Label_DESC3},
                                                    {Image_SM_Status_Unneeded, Label_DESC4}};
    // Each icon's tip text is its counter's caption, read after translation has set it.
    for (const auto& [image, label] : counters) {
        tips_.SetTip(*image, L"");  // a window made anew has none of the old tools
        tips_.SetTip(*image, label->Caption());
    }
}

void TForm_SM::FitColumns() {
    // Can be reached through SetBounds in the constructor before the list exists.
    if (!VirtualDrawTree_SM) return;
    // The other columns as wide as the texts of the listed services need (in bold, as a
    // useless service's row is drawn) and their headers: the service's name keeps the rest,
    // instead of being cut beside empty room.
    auto& columns = VirtualDrawTree_SM->Header.Columns;
    const zq::unique_hdc dc{::CreateCompatibleDC(nullptr)};
    // All three indices must exist. Without a DC, or with fewer columns, only the final fit runs.
    if (dc && columns.size() > colRating) {
        LOGFONTW lf{};
        ::GetObjectW(VirtualDrawTree_SM->Font().Handle(), sizeof(lf), &lf);
        lf.lfWeight = FW_BOLD;
        const zq::unique_hgdiobj bold{::CreateFontIndirectW(&lf)};
        const auto widthOf = [&](HGDIOBJ font, const std::wstring& text) {
            SelectedObject selected(dc.get(), font);
            SIZE size{};
            return ::GetTextExtentPoint32W(dc.get(), text.c_str(), int(text.size()), &size) ? int(size.cx) : 0;
        };
        // Falls back to the normal font if the bold one could not be made.
        HGDIOBJ rows = bold ? bold.get() : VirtualDrawTree_SM->Font().Handle();
        // Five 16-pixel stars take 80 pixels. The flag takes 20 pixels beside the "needed" text.
        constexpr int kStarsWidth = 5 * 16, kFlagWidth = 20;
        std::set<int32_t> startTypes;
        bool running = false, protectedShown = false;
        for (const auto& d : services->Services) {
            // The set holds each start type once, so each text is measured only once.
            startTypes.insert(d->Autostart);
            // Status 4 is what this page counts as running, here and in the running counter.
            running = running || d->Status == 4;
            protectedShown = protectedShown || d->Untouchable;
        }
        int startType = 0;
        for (int32_t t : startTypes) startType = std::max(startType, widthOf(rows, Dienst_StartTypeText(t)));
        // With any protected service listed, the column needs the flag plus the "needed" text, but
        // never less than the stars.
        const int rating = protectedShown ? std::max(kStarsWidth, kFlagWidth + widthOf(rows, MESSAGE_SM_TREE_NEEDED))
                                          : kStarsWidth;
        // The cell's margins; the header's, with room for the sort arrow.
        constexpr int kCellMargin = 12, kHeaderMargin = 26;
        const auto fit = [&](int column, int content) {
            auto& c = columns[size_t(column)];
            // Width is the larger of content + 12 and header + 26. For example, content 80 and
            // header 60 give max(92, 86) = 92.
            c.Width = std::max(content + kCellMargin, widthOf(VirtualDrawTree_SM->Header.Font.Handle(), c.Text) + kHeaderMargin);
        };
        fit(colStartType, startType);
        // With nothing running, the content width is 0 and the header alone sets the width.
        fit(colRunning, running ? widthOf(rows, MESSAGE_YES) : 0);
        fit(colRating, rating);
    }
    // The service name column takes whatever width is left.
    Tree_FitColumnsToWidth(VirtualDrawTree_SM, {colService});
    VirtualDrawTree_SM->Invalidate();
}

void TForm_SM::ShowInfoBar(int cell) {
    Image_InfoBar->SetPicture(StripeIcon(cell, 32));
}

// Refresh's enabled state doubles as a sign of work: VirtualDrawTree_SMChange returns at once
// while it is disabled.
void TForm_SM::SetBusyControls(bool busy) {
    for (Control* c : std::initializer_list<Control*>{VurnButton_Refresh, VurnButton_Details, VurnButton_Start,
                                                      VurnButton_Stop, VurnButton_ChangeStartTyp, VurnButton_Online,
                                                      ComboBox_Filter_SM, CurvyEdit_Filter})
        c->SetEnabled(!busy);
}

int TForm_SM::CurrentFilter() const {
    const int index = ComboBox_Filter_SM->ItemIndex();
    // An index of -1, or one past the last filter, falls back to 0.
    return index < 0 || index >= kServiceFilterCount ? 0 : index;
}

// ---------------------------------------------------------------- reading

void TForm_SM::VurnThreadTimer_StarterTimer() {
    // Disabled at once so the tick acts only once.
    VurnThreadTimer_Starter->SetEnabled(false);
    // The automatic download runs only once per day. It ends in a refresh of its own, hence the
    // return.
    if (AutoDownload_SM && !RatingHelper->Download_DB_DoneForToday()) {
        // Nobody asked for this download: a failure stays quiet. It refreshes when done.
        Hide_Download_Error = true;
        AdvGlowButton_SM_DownloadDB_BM8Click();
        // The download runs inside the click as long work, so the flag covers all of it.
        Hide_Download_Error = false;
        return;
    }
    AdvToolBarButton_RefreshClick();
}

void TForm_SM::AdvToolBarButton_RefreshClick() {
    // Ignored while long work runs.
    if (Busy()) return;
    ShowInfoBar(kReadingCell);
    HTMLabel_Status->SetHTMLText({MESSAGEHTML_SM_PLEASEWAIT_BM15});
    HTMLabel_Status2->SetHTMLText({MESSAGEHTML_SM_PLEASEWAIT_BM15});
    // The download button's state is saved because it is disabled during the read, then restored.
    const bool downloadEnabled = VurnButton_DownloadDB->Enabled();
    VurnButton_DownloadDB->SetEnabled(false);
    // The rows are cleared before READ replaces the records they point into.
    view_->Clear();
    for (TLabel* l : {Label_SM_Total, Label_SM_Running, Label_SM_Voted, Label_SM_Unneeded}) l->SetCaption(L"");
    SetBusyControls(true);
    Panel_Rechts->Repaint();
    int voted = 0;
    {
        // The block ends the long run before the view is filled.
        TLongRun run(*this);
        // The protected names go to the engine before READ. The ratings are loaded after it and
        // joined to the new records; the join's result is the rated counter.
        services->ProtectedNames = Ratings->LoadProtected();
        services->READ(run.Work());
        Ratings->LoadRatings();
        voted = Services_JoinRatings(*Ratings, services->Services);
    }
    view_->Fill();
    FitColumns();
    int running = 0;
    for (const auto& d : services->Services) running += d->Status == 4 ? 1 : 0;
    Label_SM_Total->SetCaption(std::to_wstring(services->Services.size()));
    Label_SM_Running->SetCaption(std::to_wstring(running));
    Label_SM_Voted->SetCaption(std::to_wstring(voted));
    SetBusyControls(false);
    VurnButton_DownloadDB->SetEnabled(downloadEnabled);
    // Filters again, updates the filter counts and brings the side panel up to date.
    ComboBox_Filter_SMChange();
}

void TForm_SM::ComboBox_Filter_SMChange() {
    // Set while the filter items are replaced, so those changes do not filter again.
    if (READING_SETTINGS_NOW) return;
    view_->ApplyFilter(CurrentFilter(), CurvyEdit_Filter->Text());
    Update_SM_ComboBoxen();
    VirtualDrawTree_SMChange();
}

// Builds captions such as "<filter> (12)". The flag keeps the item changes from calling back into
// filtering.
void TForm_SM::Update_SM_ComboBoxen() {
    READING_SETTINGS_NOW = true;
    const std::vector<int> counts = Dienst_FilterCounts(services->Services);
    // Six names, one for each filter index. kServiceFilterCount must not exceed them, nor the size
    // of Dienst_FilterCounts' result.
    const std::wstring names[] = {MESSAGE_SM_FILTER0, MESSAGE_SM_FILTER1, MESSAGE_SM_FILTER2,
                                  MESSAGE_SM_FILTER3, MESSAGE_SM_FILTER4, MESSAGE_SM_ST_UNNEEDED};
    std::vector<std::wstring> captions;
    for (int i = 0; i < kServiceFilterCount; ++i)
        captions.push_back(names[i] + L" (" + std::to_wstring(counts[static_cast<size_t>(i)]) + L")");
    // Read before SetItems so the user's choice survives replacing the items.
    const int chosen = CurrentFilter();
    ComboBox_Filter_SM->SetItems(captions);
    ComboBox_Filter_SM->SetItemIndex(chosen);
    READING_SETTINGS_NOW = false;
    VirtualDrawTree_SM->Invalidate();
}

void TForm_SM::VirtualDrawTree_SMChange() {
    // While reading or downloading the list is empty and the buttons stay as they are.
    if (!VurnButton_Refresh->Enabled() || Busy()) return;
    TTreeData_Dienst* d = view_->Selected();
    // Any selection enables these three. The lines below narrow them down for protected services.
    for (TVurnButton* b : {VurnButton_Online, VurnButton_ChangeStartTyp, VurnButton_Details}) b->SetEnabled(d != nullptr);
    // Recounted on every change, since starting or stopping a service changes the count.
    Label_SM_Unneeded->SetCaption(std::to_wstring(Count_Running_Unneeded(services->Services)));
    if (services->Services.empty()) {
        for (TVurnButton* b : {VurnButton_Start, VurnButton_Stop}) b->SetEnabled(false);
        HTMLabel_Status->SetHTMLText({L""});
        HTMLabel_Status2->SetHTMLText({L""});
        return;
    }
    if (!d) {
        ShowInfoBar(kNoneSelectedCell);
        HTMLabel_Status->VAlignment = TVAlignment::tvaCenter;
        HTMLabel_Status->SetHTMLText({L"<p align=\"center\">" + MESSAGEHTML_SM_PLEASESELECT_BM15 + L"</p>"});
        HTMLabel_Status2->SetHTMLText({MESSAGEHTML_SM_STATUS_NONESELECTED});
        for (TVurnButton* b : {VurnButton_Start, VurnButton_Stop, VurnButton_ChangeStartTyp}) b->SetEnabled(false);
        return;
    }
    // A protected service can't be rated, started, stopped or given another start type.
    VurnButton_Online->SetEnabled(!d->Untouchable);
    if (d->Untouchable) {
        for (TVurnButton* b : {VurnButton_Start, VurnButton_Stop, VurnButton_ChangeStartTyp}) b->SetEnabled(false);
    } else {
        // A disabled service is offered too: its start makes it manual first.
        VurnButton_Start->SetEnabled(d->Status == 1);
        // Status 1 is treated as not running: start is offered only then, stop in every other
        // case.
        VurnButton_Stop->SetEnabled(d->Status != 1);
        VurnButton_ChangeStartTyp->SetEnabled(true);
    }
    HTMLabel_Status2->SetHTMLText(
        {Text_HtmlEscape(d->Beschreibung.empty() ? MESSAGE_SM_NO_DESCRIPTION : d->Beschreibung)});
    HTMLabel_Status->VAlignment = TVAlignment::tvaTop;
    HTMLabel_Status->SetHTMLText({Dienst_AdviceHtml(*d)});
    // The info bar's icon follows the selected service's start type.
    ShowInfoBar(Dienst_StartTypeCell(d->Autostart));
}

// ---------------------------------------------------------------- start, stop, start type

bool TForm_SM::AskForOtherServices(const std::vector<std::wstring>& others) {
    // The question is followed by one line per service. The display name is used when the service
    // is listed with one, otherwise its registry name. Yes is the default answer.
    std::wstring html = Text_HtmlEscape(MESSAGE_SM_ASK_CHANGEOTHERSERVICES) + L"<br>";
    for (const std::wstring& name : others) {
        const TTreeData_Dienst* listed = services->Find(name);
        html += L"<br>" + Text_HtmlEscape(listed && !listed->Name.empty() ? listed->Name : name);
    }
    return Host().AskYesOrNo(html, kYes) == kYes;
}

void TForm_SM::ShowError(DWORD errorCode) {
    Host().Show_Error(PlainToHtml(MESSAGE_SM_ERROR + SM_SystemErrorText(errorCode)));
}

bool TForm_SM::MayAct(const TTreeData_Dienst& d, DWORD access) {
    // Access is checked before any question is asked or any backup made.
    const ServiceActionResult may = services->MayControl(d.RegName, access);
    // A service deleted since the list was read: nothing is done, nothing asked.
    if (!may.Found) return false;
    // A service that exists but refuses the access shows the system's error, and nothing is done.
    if (!may.Ok) ShowError(may.ErrorCode);
    return may.Ok;
}

// A protected result gives a warning. A failure with a code shows the system text; a failure with
// code 0 shows the given warning. A success or a missing service shows nothing. The list and
// counts are updated in every case.
void TForm_SM::AfterServiceAction(const ServiceActionResult& result, const wchar_t* warning) {
    if (result.Protected) {
        Host().Show_Warning(PlainToHtml(MESSAGE_SM_BEWERTUNG_NEEDED));
    } else if (result.Found && !result.Ok) {
        if (result.ErrorCode != 0) ShowError(result.ErrorCode);
        else Host().Show_Warning(PlainToHtml(warning));
    }
    FitColumns();
    Update_SM_ComboBoxen();
    VirtualDrawTree_SMChange();
}

void TForm_SM::AdvToolBarButton_StartServiceClick() {
    if (Busy()) return;
    TTreeData_Dienst* d = view_->Selected();
    // A disabled service (type 4) also needs SERVICE_CHANGE_CONFIG, because its start type changes
    // before the start.
    if (!d || d->Untouchable || !MayAct(*d, SERVICE_START | (d->Autostart == 4 ? SERVICE_CHANGE_CONFIG : 0))) return;
    const std::vector<std::wstring> others = services->ServicesStartedWith(d->RegName);
    // Dependent services are asked about before anything changes. A "No" leaves everything as it
    // was.
    if (!others.empty() && !AskForOtherServices(others)) return;
    // A disabled service becomes manual first: not without a backup.
    if (d->Autostart == 4 && !services->StartOrContinueBackup()) {
        Host().Show_Error(PlainToHtml(kBackupFailedText));
        return;
    }
    HTMLabel_Status->SetHTMLText({MESSAGEHTML_SM_CHANGING_DEPENDENT});
    SetBusyControls(true);
    ServiceActionResult result;
    {
        TLongRun run(*this);
        result = services->StartService(*d, run.Work());
    }
    SetBusyControls(false);
    AfterServiceAction(result, kStartFailedText);
}

void TForm_SM::AdvToolBarButton_StopServiceClick() {
    if (Busy()) return;
    TTreeData_Dienst* d = view_->Selected();
    if (!d || d->Untouchable || !MayAct(*d, SERVICE_STOP)) return;
    // Not asked about at all: a protected service that needs this one is never stopped.
    if (!services->ProtectedServiceStoppedWith(d->RegName).empty()) {
        Host().Show_Warning(PlainToHtml(MESSAGE_SM_BEWERTUNG_NEEDED));
        return;
    }
    const std::vector<std::wstring> others = services->ServicesStoppedWith(d->RegName);
    if (!others.empty() && !AskForOtherServices(others)) return;
    HTMLabel_Status->SetHTMLText({MESSAGEHTML_SM_CHANGING_DEPENDENT});
    SetBusyControls(true);
    ServiceActionResult result;
    {
        TLongRun run(*this);
        result = services->StopService(*d, run.Work());
    }
    SetBusyControls(false);
    AfterServiceAction(result, kStopFailedText);
}

void TForm_SM::ChangeAutoStartType(int ChangeTo) {
    if (Busy()) return;
    TTreeData_Dienst* d = view_->Selected();
    // Choosing the current type does nothing. For example, changing 3 to 3 returns here.
    if (!d || d->Untouchable || d->Autostart == ChangeTo) return;
    DWORD error = 0;
    StartTypeChange change = StartTypeChange::NotFound;
    {
        TLongRun run(*this);
        // error receives the system code that the Failed case shows.
        change = services->ChangeAutoStartType(*d, ChangeTo, &error);
    }
    // Only these three results show a message. Every other result is silent, but the list is still
    // updated below.
    if (change == StartTypeChange::BackupFailed) Host().Show_Error(PlainToHtml(kBackupFailedText));
    else if (change == StartTypeChange::Protected) Host().Show_Warning(PlainToHtml(MESSAGE_SM_BEWERTUNG_NEEDED));
    else if (change == StartTypeChange::Failed) ShowError(error);
    FitColumns();
    Update_SM_ComboBoxen();
    VirtualDrawTree_SMChange();
}

void TForm_SM::AdvPopupMenu_SM_ChangeStartTypePopup() {
    const TTreeData_Dienst* d = view_->Selected();
    const bool changeable = d && !d->Untouchable;
    const std::pair<TMenuItem*, int> items[] = {{MenuItem_SM_2, 2}, {MenuItem_SM_99, 99}, {MenuItem_SM_3, 3}, {MenuItem_SM_4, 4}};
    // The short-circuit means d is only read when changeable is true. The current type's item is
    // disabled, so no change to the same type is offered.
    for (auto [item, type] : items) item->Enabled = changeable && d->Autostart != type;
}

void TForm_SM::AdvPopupMenu_SMPopup() {
    // The buttons are brought up to date first so the menu copies fresh states.
    VirtualDrawTree_SMChange();
    AdvPopupMenu_SM_ChangeStartTypePopup();
    MenuItem_SM_Details->Enabled = VurnButton_Details->Enabled();
    MenuItem_SM_Start->Enabled = VurnButton_Start->Enabled();
    MenuItem_SM_Stop->Enabled = VurnButton_Stop->Enabled();
    MenuItem_SM_Online->Enabled = VurnButton_Online->Enabled();
    MenuItem_SM_Starttyp->Enabled = VurnButton_ChangeStartTyp->Enabled();
    const std::pair<TMenuItem*, TMenuItem*> twins[] = {{MenuItem_SM_Starttyp_2, MenuItem_SM_2},
                                                       {MenuItem_SM_Starttyp_99, MenuItem_SM_99},
                                                       {MenuItem_SM_Starttyp_3, MenuItem_SM_3},
                                                       {MenuItem_SM_Starttyp_4, MenuItem_SM_4}};
    for (auto [twin, original] : twins) {
        twin->Enabled = original->Enabled;
        twin->Caption = original->Caption;
        twin->ImageIndex = original->ImageIndex;
        twin->Visible = original->Visible;
    }
}

// ---------------------------------------------------------------- details

void TForm_SM::AdvToolBarButton_DetailsClick() {
    if (Busy()) return;
    const TTreeData_Dienst* d = view_->Selected();
    // A service deleted since the list was read has no details left to show.
    if (!d || !services->MayControl(d->RegName, SERVICE_QUERY_CONFIG).Found) return;
    // The modal dialog lists the dependencies and the dependents by display name.
    TForm_SMDetails dialog;
    dialog.Label_DienstName->SetCaption(d->Name);
    dialog.Label_DienstID->SetCaption(d->RegName);
    dialog.Memo1->SetText(d->Beschreibung);
    dialog.ListBox1->SetItems(services->DependencyDisplayNames(d->RegName));
    dialog.ListBox2->SetItems(services->DependentDisplayNames(d->RegName));
    Form_ShowModal(dialog);
}

void TForm_SM::AdvGlowButton_MainmenuClick() {
    // The setting decides whether this button closes the page or returns to the main menu.
    if (MAINMENUBUTTON_IS_CLOSE) Close();
    else Host().ShowMainmenu();
}

void TForm_SM::OptionsChanged() {
    const TPagePlaces& places = Host().Places();
    AutoDownload_SM = settings::community::AutoDownloadServices.Read(places.OptionsRoot, places.OptionsKey);
}

// ---------------------------------------------------------------- ratings

void TForm_SM::AbortDownload() {
    // Without a helper there is nothing to abort.
    if (!RatingHelper) return;
    // A disabled abort button is how the download learns that the user stopped it.
    if (RatingHelper->CURRENT_HTTP) VurnButton_AbortDownload->SetEnabled(false);
    RatingHelper->Abort();
}

void TForm_SM::AdvGlowButton_SM_DownloadDB_BM8Click() {
    // downloading_ blocks a second download and a vote while this one runs.
    if (Busy() || downloading_) return;
    downloading_ = true;
    ShowInfoBar(kDownloadingCell);
    HTMLabel_Status->SetHTMLText({MESSAGEHTML_SM_DOWNLOADINGDB});
    HTMLabel_Status2->SetHTMLText({MESSAGEHTML_SM_DOWNLOADINGDB});
    VurnButton_DownloadDB->SetEnabled(false);
    // As in a refresh, the list is emptied during the download.
    view_->Clear();
    for (TLabel* l : {Label_SM_Total, Label_SM_Running, Label_SM_Voted, Label_SM_Unneeded}) l->SetCaption(L"");
    SetBusyControls(true);
    VurnButton_AbortDownload->SetVisible(true);
    VurnButton_AbortDownload->SetEnabled(true);

    int code = 0;
    std::wstring reason;
    bool ok = false;
    {
        TLongRun run(*this);
        ok = RatingHelper->Download_DB(code, reason, run.Work());
    }
    // Only AbortDownload disables this button, and only while a request is running. A disabled
    // button therefore means the user aborted.
    const bool aborted = !VurnButton_AbortDownload->Enabled();
    VurnButton_AbortDownload->SetEnabled(false);
    VurnButton_AbortDownload->SetVisible(false);
    downloading_ = false;

    if (!aborted) {
        // A success marks today as done, so the starter timer won't download again today.
        if (ok) RatingHelper->Download_DB_Mark_as_DoneForToday();
        else if (!Hide_Download_Error)
            Host().Show_Error(Text_HtmlEscape(MESSAGE_ERROR_DOWNLOAD) + L"<br>File: " +
                              Text_HtmlEscape(RatingHelper->DataFolder + L"\\services_new.dat") + L"<br>Code: " +
                              std::to_wstring(code) + L"<br>Reason: " + Text_HtmlEscape(reason));
        // After a success the list is today's: no second download.
        VurnButton_DownloadDB->SetEnabled(!ok);
    }
    // Re-enabled before the refresh, whether the download succeeded, failed or was aborted.
    VurnButton_Refresh->SetEnabled(true);
    AdvToolBarButton_RefreshClick();
}

void TForm_SM::AdvToolBarButton_SM_Online_BM8Click() {
    if (Busy() || downloading_) return;
    const TTreeData_Dienst* d = view_->Selected();
    if (!d || d->Untouchable) return;
    // Copied before the rating dialog, so the names stay at hand for the vote.
    const std::wstring regName = d->RegName;
    const std::wstring displayName = d->Name;
    TStartupVoteSender sender;
    sender.MachineId = RatingHelper->MachineId();
    sender.Language = Lang_CurrentCultureName();
    // For example, "de" and "DE" give "de-de".
    sender.SysLanguage = Text_Lower(Text_Trim(Lang_UserLanguageCode() + L"-" + Lang_UserCountryCode()));
    sender.PartnerID = Rating_PartnerID(RatingHelper->Root, RatingHelper->ProductKey);
    // Major and minor version, for example "10.0".
    sender.OS = std::to_wstring(App_System().MajorVersion) + L"." + std::to_wstring(App_System().MinorVersion);

    // A negative count becomes 0 before the unsigned cast. For example, -1 becomes 0.
    const int rating = Host().AskRating(displayName, static_cast<uint32_t>(std::max(0, d->Community_count)));
    // Any answer outside 1 to 5 sends nothing.
    if (rating < 1 || rating > 5) return;

    const std::wstring url = Rating_EncodedVoteUrl(RatingHelper->StartupServerAddress(), L"/services/",
                                                   Rating_ServiceVoteText(sender, regName, displayName, rating));
    int code = 0;
    std::wstring reason;
    TRatingHelper::VoteAnswer answer = TRatingHelper::VoteAnswer::None;
    bool ok = false;
    // Blocks a download or a second vote while this one is sent.
    downloading_ = true;
    SetBusyControls(true);
    const bool downloadEnabled = VurnButton_DownloadDB->Enabled();
    VurnButton_DownloadDB->SetEnabled(false);
    {
        TLongRun run(*this);
        ok = RatingHelper->SendVoteByAddress(url, answer, code, reason, run.Work());
    }
    downloading_ = false;
    SetBusyControls(false);
    // The download button gets back the state it had before the vote.
    VurnButton_DownloadDB->SetEnabled(downloadEnabled);
    if (ok) {
        ShowVoteAnswer(Host(), answer);
    } else {
        Host().Show_Error(Text_HtmlEscape(MESSAGE_RATINGDIALOG_ERROR) + L"<br>Code: " + std::to_wstring(code) +
                          L"<br>Reason: " + Text_HtmlEscape(reason));
    }
    // Brings the buttons and texts up to date for the selection after the vote.
    VirtualDrawTree_SMChange();
}
