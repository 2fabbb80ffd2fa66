// The overview page. Its counting scan runs once per page creation behind the busy
// picture; the program tiles are rebuilt only when the grid's rows or columns change, and
// after an uninstall run that went ahead.
#include "Form_ZQ7_Start.h"

#include "FormYesNo.h"
#include "IPCClient.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "datetime.h"
#include "global.h"
#include "page_look.h"
#include "stripeskins.h"
#include "ui_builders.h"
#include "ui_gdi.h"
#include "ui_layout.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <shellapi.h>

#include <algorithm>
#include <tuple>

using namespace zq::ui;

namespace {

// Fill of the first counter panel, which the constructor copies onto panels 2 to 5.
constexpr TColor kCounterColor = RGB(244, 246, 248);
constexpr TColor kTileColor = RGB(240, 243, 246);
// Fill of the uninstall button on each program tile, painted by TTileButtonLabel.
constexpr TColor kUninstallButtonColor = RGB(0x00, 0xB0, 0xF4);
// The page is built at the size of the main window's page area at its first size.
constexpr SIZE kStartPageSize{854, 652};
// A counter's text column is kCounterWidth - 52 = 98 pixels wide, so icon and text fit together
// within the 150-pixel panel.
constexpr int kCounterWidth = 150, kCounterHeight = 64;
// Three columns of two rows give the six entry tiles for entries 2 to 7; the guard's tile and the
// heading of the latest programs are placed from this grid's right edge and bottom.
constexpr int kEntryTileWidth = 192, kEntryTileHeight = 128;
constexpr int kEntryColumns = 3, kEntryRows = 2;
constexpr int kGuardPanelWidth = 210;
constexpr int kMarginLeft = 24;
constexpr int kWelcomeTop = 18, kWelcomeHeight = 30;
constexpr int kCountersTop = 60;
constexpr int kEntryTilesTop = 140;
constexpr int kGap = 8;          // between tiles, counters and the banner's edge
constexpr int kSectionGap = 16;  // between the page's parts
constexpr int kBusySize = 64;
// The busy picture sits a little below the middle of the area under the heading.
constexpr int kBusyAreaOffset = 32;

// The six entry tiles, three to a row, and the guard's tile beside them.
TGrid EntryGrid() {
    // Each call returns a new grid, so the placing in LayoutControls starts again from its first
    // cell.
    return TGrid(kMarginLeft, kEntryTilesTop, kEntryTileWidth, kEntryTileHeight, kGap, kGap, kEntryColumns);
}

// The counters in panel order and the skin's icon of each.
constexpr const wchar_t* kCounterIcons[] = {L"", L"stat_icon_install.png", L"stat_icon_protocol.png",
                                            L"stat_icon_update.png", L"stat_icon_plugin.png", L"stat_icon_apps.png"};
// Index 0 of these tables is an empty placeholder, so that the counter panels can be indexed 1 to
// 5.
constexpr const wchar_t* kCounterTexts[] = {L"", L"Installierte Programme", L"Protokollierte Installationen",
                                            L"Installierte Updates", L"Browser-Add-ons", L"Store-Apps"};
// Entry tiles 2 to 7 open the navigation's main entries of the same number.
constexpr const wchar_t* kEntryCodes[] = {nullptr,     nullptr,         MODULE_UNINSTALL,  MODULE_INSTALL,
                                          MODULE_APPS, MODULE_TOOLBARS, MODULE_SNAPSHOTS, MODULE_TOOLS};
// The numbers SetNumbers shows under "-FAKE", with the same empty slot 0 as the other tables.
constexpr const wchar_t* kFakeNumbers[] = {L"", L"191", L"17", L"23", L"42", L"65"};

// Without arguments this returns an empty string, which StartPage_IsFakeArgument never matches.
std::wstring FirstArgumentOfProcess() {
    const auto arguments = Proc_CommandLineArguments();
    return arguments.empty() ? std::wstring() : arguments.front();
}

// The font of the program tiles' labels, taking a copy of the given font with face, size and
// colour replaced.
TFont SegoeFont(TFont f, TColor color) {
    f.Name = L"Segoe UI";
    f.Height = -13;  // 10 points at 96 dpi
    f.Color = color;
    return f;
}

// A program's icon on its tile, drawn as in the programs list.
class TProgramIcon : public GraphicControl {
public:
    // Holds a reference to the overview and an index into it, and draws that entry on every paint,
    // so the overview's order must stay as it was when the tile was built. TileUninstallClick
    // clears the overview and frees the tiles together.
    TProgramIcon(const TProgramsOverview& programs, size_t index, TColor fill)
        : programs_(programs), index_(index), fill_(fill) {}
    std::wstring ClassName() const override { return L"TImage"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::None; }
    // Fills the background with the tile's colour and draws the icon at the control's top left
    // corner.
    void Paint(HDC dc) override { programs_.DrawIcon(dc, ColorToRGB(fill_), index_, 0, 0); }

private:
    const TProgramsOverview& programs_;
    size_t index_;
    TColor fill_;
};

// The uninstall button of a tile: a coloured label with its caption in the middle both ways.
class TTileButtonLabel : public TLabel {
public:
    // Replaces TLabel's painting: the whole client area is filled with the label's colour, then
    // the caption is drawn on one line, centred, with an ellipsis when it is too long.
    void Paint(HDC dc) override {
        RECT r{0, 0, Width(), Height()};
        zq::unique_hgdiobj brush(::CreateSolidBrush(ColorToRGB(Color())));
        ::FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
        SelectedObject font(dc, Font().Handle());
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ColorToRGB(Font().Color));
        ::DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &r,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
};

// A control under its design name whose place LayoutControls sets.
template <typename T>
T& NamedControl(Component& owner, WinControl& parent, const wchar_t* name) {
    // The control is owned by owner, and so freed with it, while parent only decides where it is
    // shown.
    T& c = owner.Make<T>();
    c.Name = name;
    c.SetParent(&parent);
    return c;
}

// A translated label whose place LayoutControls sets.
TLabel& TextLabel(Component& owner, WinControl& parent, const wchar_t* name, const wchar_t* caption) {
    TLabel& l = NamedControl<TLabel>(owner, parent, name);
    l.AutoSize = false;
    l.Tag = 1;
    l.SetCaption(caption);
    return l;
}

// The page's headings and big numbers: bold in the heading colour.
TFont HeadingFont(TFont font, int height) {
    // A negative height is the font's character height in pixels, as in a Windows LOGFONT.
    font.Height = height;
    font.Bold = true;
    font.Color = kHeadingColor;
    return font;
}

} // namespace

// The area starts at the heading's left edge and areaTop. One START_TILE_GAP is taken off the
// height first, so the bottom row keeps a gap to the page's edge, while the width gets no such
// margin.
TStartTileGrid StartPage_TileGrid(int clientWidth, int clientHeight, int headingLeft, int areaTop) {
    TStartTileGrid g;
    // A row of tiles keeps the gap to the page's bottom too; the last column reaches its edge.
    g.Rows = FitCount(clientHeight - areaTop - START_TILE_GAP, START_TILE_HEIGHT, START_TILE_GAP);
    g.Columns = FitCount(clientWidth - headingLeft, START_TILE_WIDTH, START_TILE_GAP);
    return g;
}

bool StartPage_IsFakeArgument(const std::wstring& firstArgument) {
    // An ordinal comparison with case ignored (the TRUE argument), so "-fake" matches as well; the
    // string must be exactly the flag with nothing after it.
    return ::CompareStringOrdinal(firstArgument.c_str(), -1, L"-FAKE", -1, TRUE) == CSTR_EQUAL;
}

// The order matters: the controls must exist before the bounds are set and the form is translated
// and skinned, and LayoutControls does nothing until CreateControls has made the timer.
TForm_ZQ7Start::TForm_ZQ7Start(TModuleHost& host) : TModuleForm(host) {
    Name = L"Form_ZQ7Start";
    SetColor(kPageColor);
    ShowAppsPanel = App_System().IsWin8OrLater;
    FirstArgument = FirstArgumentOfProcess();
    // With no overview offered, both counters report 0 and Scan shows zeros.
    CountAddOns = [this] { return Programs ? Programs->CountAddOns() : 0; };
    CountStoreApps = [this] {
        if (!Programs) return 0;
        // The store-app count runs as long work inside the page's TLongRun, just like the program
        // read in Scan.
        TLongRun run(*this);
        return Programs->CountStoreApps(run.Work());
    };
    QueryGuardAlive = [] { return Ipc_QueryGuardAlive(); };
    SendGuardClose = [] { return Ipc_SendGuardClose(); };
    // Runs ZQ7Guard.exe from the program folder through the host's shell open.
    StartGuard = [this] { Host().ShellOpen(App_System().ProgramFolder + L"\\ZQ7Guard.exe"); };

    // The fixed design size comes before translation, so captions are translated on controls that
    // already have their sizes.
    CreateControls();
    SetBounds(0, 0, kStartPageSize.cx, kStartPageSize.cy);
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);

    // Counter panels 2 to 5 take the look of the first.
    for (int i = 2; i <= 5; ++i) {
        // CreateCounterPanels styles only panel 1; this copies its colour, bevel and the font
        // colours of its two labels onto the other four.
        AdvSmoothPanel_Unten[i]->SetColor(AdvSmoothPanel_Unten[1]->Color());
        AdvSmoothPanel_Unten[i]->BevelOuter = AdvSmoothPanel_Unten[1]->BevelOuter;
        TFont number = Label_Unten[i]->Font();
        number.Color = Label_Unten[1]->Font().Color;
        Label_Unten[i]->SetFont(number);
        TFont desc = Label_UntenDESC[i]->Font();
        desc.Color = Label_UntenDESC[1]->Font().Color;
        Label_UntenDESC[i]->SetFont(desc);
    }

    Image_Guard->SetPicture(Skin_LoadPicture(L"startpage2.bmp"));
    Image_Rechts->SetPicture(Skin_LoadPicture(L"startpage.bmp"));
    for (int i = 1; i <= 5; ++i) Image_Unten[i]->SetPicture(Skin_LoadPicture(kCounterIcons[i]));
    // The busy picture is made at 64 pixels, which matches kBusySize, the square LayoutControls
    // centres it in.
    Stripe().CopyToPicture(64, Image_LastInstall_Wait->Picture, 71, false, 1.0f);
    // The tiles take their captions from the host's navigation, so they are built only once the
    // host exists, inside the constructor.
    CreateEntryTiles();
    // Needs the two switches and the status label made by CreateGuardPanel.
    Refresh_GuardInfos();

    Skin_AddRatingStars(PngImageList_Sterne);
    for (int cell : {4, 18, 72}) Stripe().AddOneToImageList(PngImageList_Status, cell, false, 1.0f);
    // The native lists are made only after the stripe cells are added, so they hold the stars and
    // the three status pictures.
    starList_.reset(Skin_ImageListOf(PngImageList_Sterne));
    statusList_.reset(Skin_ImageListOf(PngImageList_Status));

    Stripe().CopyToPicture(32, Image_DefaultIcon->Picture, 64, false, 0.25f);
    defaultIcon_.reset(Skin_IconOf(Image_DefaultIcon->Picture));
    // Without a maker from the uninstall area, Programs stays null: every count is 0 and no
    // program tile is built.
    if (const TProgramsOverviewMaker& offered = Module_ProgramsOverview())
        Programs = offered(Host(), *VirtualDrawTree_UNINSTALL_ZQ6,
                           {starList_.get(), statusList_.get(), defaultIcon_.get()});

    // This layout comes before the scan, so the heading and busy picture are in place; with no
    // programs read yet, it builds no tiles.
    LayoutControls();
    ShowBusy(true);
    // The scan starts on the timer's first tick; StartTimerTick turns the timer off again.
    VurnThreadTimer_Start->SetEnabled(true);
}

// Stops the timer first, so no tick can run Scan while the page is being destroyed.
TForm_ZQ7Start::~TForm_ZQ7Start() { VurnThreadTimer_Start->SetEnabled(false); }

void TForm_ZQ7Start::CreateControls() {
    // The banner across the top, the welcome on it, the counters and the entry tiles are
    // placed by LayoutControls.
    Image_Rechts = &NamedControl<TImage>(*this, *this, L"Image_Rechts");
    // The banner is stretched to the page width in LayoutControls.
    Image_Rechts->Stretch = true;
    Label_ZQ7_Welcome = &TextLabel(*this, *this, L"Label_ZQ7_Welcome", L"Willkommen bei Quorvane Tidewell 7");
    Label_ZQ7_Welcome->SetFont(HeadingFont(Label_ZQ7_Welcome->Font(), -22));

    CreateCounterPanels();
    // Tiles use indices 2 to 7 to match kEntryCodes; slots 0 and 1 stay null.
    for (int i = 2; i <= 7; ++i) {
        TTolvekMouseImage3State*& t = TolvekMouseImage3State_Navi[static_cast<size_t>(i)];
        t = &Make<TTolvekMouseImage3State>();
        t->Name = L"TolvekMouseImage3State_Navi" + std::to_wstring(i);
        t->SetParent(this);
        t->Cursor = IDC_HAND;
        EntryGrid().Place(*t);  // each takes its cell in LayoutControls
        // The code is copied into a string, so the click handler holds its own value.
        const std::wstring code = kEntryCodes[i];
        t->OnClick = [this, code](Component*) { Host().OpenModule(code); };
    }

    CreateGuardPanel();

    // The heading of the latest programs under the guard's tile; the program tiles follow it.
    TBox below = TBox::Column(*this, *this, kMarginLeft, EntryGrid().Bottom(kEntryRows) + kSectionGap);
    // The heading sits below the second row of entry tiles. LayoutControls takes its bounds as the
    // top of the busy area and of the program tiles.
    Label_LastInstalls = &below.AddText(L"Label_LastInstalls", L"Zuletzt installierte Programme", 400, 22, true);
    Label_LastInstalls->SetFont(HeadingFont(Label_LastInstalls->Font(), -17));
    Image_LastInstall_Wait = &NamedControl<TImage>(*this, *this, L"Image_LastInstall_Wait");
    Image_LastInstall_Wait->Center = true;
    Image_DefaultIcon = &NamedControl<TImage>(*this, *this, L"Image_DefaultIcon");
    Image_DefaultIcon->SetVisible(false);
    AdvSmoothPanel_Dummy = &NamedControl<TPanel>(*this, *this, L"AdvSmoothPanel_Dummy");
    AdvSmoothPanel_Dummy->SetColor(kTileColor);
    AdvSmoothPanel_Dummy->BevelOuter = TPanel::Bevel::Flat;
    AdvSmoothPanel_Dummy->SetVisible(false);

    VirtualDrawTree_UNINSTALL_ZQ6 = &NamedControl<TVirtualDrawTree>(*this, *this, L"VirtualDrawTree_UNINSTALL_ZQ6");
    VirtualDrawTree_UNINSTALL_ZQ6->MultiSelect = true;
    // The tree's own SetVisible hides nodes; this one hides the control.
    static_cast<Control&>(*VirtualDrawTree_UNINSTALL_ZQ6).SetVisible(false);
    for (const wchar_t* c : {L"Programm", L"Installiert am", L"Größe", L"Status", L"Bewertung"})
        VirtualDrawTree_UNINSTALL_ZQ6->Header.Columns.push_back({c, 100, 10, 0, true});

    // Its tick disables the timer before scanning, so each enabling runs Scan exactly once.
    VurnThreadTimer_Start = &MakeThreadTimer(*this, L"VurnThreadTimer_Start", 200, [this] { StartTimerTick(); });
}

// Five counters in a row: an icon, the number, and what it counts below it.
void TForm_ZQ7Start::CreateCounterPanels() {
    constexpr int iconSize = 32, textWidth = kCounterWidth - 52;
    for (int i = 1; i <= 5; ++i) {
        const std::wstring n = std::to_wstring(i);
        // Each panel starts at x = 0 in a row of its own; LayoutControls moves it to its slot in
        // the centred row of counters.
        TPanel& p = TBox::Row(*this, *this, 0, kCountersTop)
                        .Add<TPanel>((L"AdvSmoothPanel_Unten" + n).c_str(), kCounterWidth, kCounterHeight);
        AdvSmoothPanel_Unten[i] = &p;
        // The icon is centred vertically in the 64-pixel panel, kGap from its left edge.
        TBox row = TBox::Row(*this, p, kGap, 0, kGap).CentreAcross(kCounterHeight);
        Image_Unten[i] = &row.Place(MakeCenteredImage(*this, p, (L"Image_Unten" + n).c_str(), 0, 0, iconSize), iconSize,
                                    iconSize);
        TBox text = TBox::Column(*this, p, row.Left(), 6);
        Label_Unten[i] = &text.AddText((L"Label_Unten" + n).c_str(), L"-", textWidth, 28, false);
        Label_UntenDESC[i] =
            &text.AddText((L"Label_Unten" + n + L"DESC").c_str(), kCounterTexts[i], textWidth, 26, true);
        Label_UntenDESC[i]->WordWrap = true;
    }
    // Only panel 1 gets the fill, bevel and description font here; the constructor copies colour
    // and bevel to the others after translation.
    AdvSmoothPanel_Unten[1]->SetColor(kCounterColor);
    AdvSmoothPanel_Unten[1]->BevelOuter = TPanel::Bevel::Flat;
    const TFont number = HeadingFont(Label_Unten[1]->Font(), -22);
    // All five numbers share one bold 22-pixel heading font.
    for (int i = 1; i <= 5; ++i) Label_Unten[i]->SetFont(number);
    TFont desc = Label_UntenDESC[1]->Font();
    desc.Height = -11;
    desc.Color = RGB(96, 100, 108);
    Label_UntenDESC[1]->SetFont(desc);
}

// The guard's tile: its state over a picture, and a switch for running it and for starting
// it with Windows.
void TForm_ZQ7Start::CreateGuardPanel() {
    const TGrid entries = EntryGrid();
    // Sits kSectionGap to the right of the entry grid and spans its two rows, so it is as tall as
    // the six tiles together.
    AdvSmoothPanel_Guard =
        &TBox::Row(*this, *this, entries.Right() + kSectionGap, kEntryTilesTop)
             .Add<TPanel>(L"AdvSmoothPanel_Guard", kGuardPanelWidth, entries.Bottom(kEntryRows) - kEntryTilesTop);
    TPanel& guard = *AdvSmoothPanel_Guard;
    Image_Guard = &NamedControl<TImage>(*this, guard, L"Image_Guard");
    Image_Guard->SetAlign(TAlign::alClient);
    Image_Guard->Stretch = true;
    // The state at the top; each switch under its caption below it.
    HTMLabel_GuardStatus = &TBox::Column(*this, guard, kGap, 12)
                                .Add<THTMLabel>(L"HTMLabel_GuardStatus", kGuardPanelWidth - 2 * kGap, 48);
    TFont white = HTMLabel_GuardStatus->Font();
    white.Height = -15;
    white.Bold = true;
    white.Color = clWhite;
    HTMLabel_GuardStatus->SetFont(white);
    constexpr int captionWidth = kGuardPanelWidth - 24, switchWidth = 96, switchHeight = 36;
    TBox switches = TBox::Column(*this, guard, kSectionGap, 76, 4);
    Label_GuardOnOff = &switches.AddText(L"Label_GuardOnOff", L"Wächter läuft", captionWidth, 18, true);
    // The second switch starts 36 + 26 pixels below the top of the first box, leaving room for the
    // first caption and switch.
    TBox secondSwitch = TBox::Column(*this, guard, kSectionGap, switches.Top() + switchHeight + 26, 4);
    Label_AutoGuard = &secondSwitch.AddText(L"Label_AutoGuard", L"Mit Windows starten", captionWidth, 18, true);
    // The captions take the same white font, smaller and not bold.
    white.Height = -12;
    white.Bold = false;
    for (TLabel* l : {Label_GuardOnOff, Label_AutoGuard}) l->SetFont(white);
    // Both switches are made the same way; each tuple holds the member to fill, its design name
    // and the box it goes into.
    for (auto [sw, name, box] :
         {std::tuple{&TolvekMouseImage3State_GuardOnOff, L"TolvekMouseImage3State_GuardOnOff", &switches},
          std::tuple{&TolvekMouseImage3State_AutoGuard, L"TolvekMouseImage3State_AutoGuard", &secondSwitch}}) {
        *sw = &box->Add<TTolvekMouseImage3State>(name, switchWidth, switchHeight);
        (*sw)->Cursor = IDC_HAND;
        (*sw)->Move_If_MousePressed = false;
    }
    TolvekMouseImage3State_GuardOnOff->OnClick = [this](Component*) { GuardOnOffClick(); };
    TolvekMouseImage3State_AutoGuard->OnClick = [this](Component*) { AutoGuardClick(); };
}

void TForm_ZQ7Start::CreateEntryTiles() {
    // The tiles were made in CreateControls; here each gets the skin's three box pictures, its
    // navigation caption in white and an icon from the stripe.
    for (int i = 2; i <= 7; ++i) {
        TTolvekMouseImage3State& t = *TolvekMouseImage3State_Navi[static_cast<size_t>(i)];
        TButtonDescription3 d;
        d.PngFile_Normal = Skin_Folder() + L"\\box_normal.png";
        d.PngFile_Hover = Skin_Folder() + L"\\box_hover.png";
        d.PngFile_Down = Skin_Folder() + L"\\box_down.png";
        d.Text = Host().NavigationCaption(kEntryCodes[i]);
        d.TextAlign = 2;
        d.TextOffsetY = 88;
        d.FontName = L"Tahoma";
        d.FontSize = 14;
        d.TextBold = true;
        d.Font_Normal.Color = d.Font_Hover.Color = d.Font_Down.Color = clWhite;
        d.DrawIcon = true;
        // Tiles 2 to 7 take consecutive stripe cells starting at 224.
        d.StripeIndex = 224 + (i - 2);
        d.IconSize = 64;
        // (192 - 64) / 2 = 64 centres the 64-pixel icon across the tile.
        d.IconOffsetX = (kEntryTileWidth - 64) / 2;
        d.IconOffsetY = 16;
        BuildSkinnedImageButton(t, nullptr, d);
    }
}

void TForm_ZQ7Start::BoundsChanged() {
    TModuleForm::BoundsChanged();
    // Each size change relays the page out, but the program tiles are rebuilt only when the
    // fitting grid changes.
    LayoutControls();
}

void TForm_ZQ7Start::ShowBusy(bool busy) { Image_LastInstall_Wait->SetVisible(busy); }

void TForm_ZQ7Start::LayoutControls() {
    // BoundsChanged can arrive before CreateControls has made the timer, its last control; without
    // the timer, the controls used below may not exist yet.
    if (!VurnThreadTimer_Start) return;  // still creating
    const int w = Width(), h = Height();
    const RECT heading = Label_LastInstalls->BoundsRect();
    // Centred in the area from 32 pixels below the heading's top down to the page's bottom.
    PlaceCentred(*Image_LastInstall_Wait, {0, heading.top + kBusyAreaOffset, w, h}, {kBusySize, kBusySize});
    // The banner is as wide as the page and ends kGap above the entry tiles: 140 - 8 = 132 pixels.
    TBox::Column(*this, *this, 0, 0).Place(*Image_Rechts, w, kEntryTilesTop - kGap);
    // The width is clamped, so a page narrower than both margins gives zero width, never a
    // negative one.
    TBox::Row(*this, *this, kMarginLeft, kWelcomeTop)
        .Place(*Label_ZQ7_Welcome, std::max(0, w - 2 * kMarginLeft), kWelcomeHeight);

    // The store-apps tile goes with the navigation's store-apps entry; the others close up
    // in the grid, as the entries below it move up in the navigation.
    TolvekMouseImage3State_Navi[4]->SetVisible(ShowAppsPanel);
    // A fresh grid places only the visible tiles, so with tile 4 hidden, tiles 5 to 7 each move
    // one cell back.
    TGrid entries = EntryGrid();
    for (int i = 2; i <= 7; ++i)
        if (TTolvekMouseImage3State& tile = *TolvekMouseImage3State_Navi[static_cast<size_t>(i)]; tile.Visible())
            entries.Place(tile);

    // Panel 5 holds the store-app count.
    AdvSmoothPanel_Unten[5]->SetVisible(ShowAppsPanel);
    const int panels = ShowAppsPanel ? 5 : 4;
    // Four or five slots, centred within the span of the welcome label.
    TGrid counters = TGrid(0, kCountersTop, kCounterWidth, kCounterHeight, kGap, kGap, panels)
                         .CentreSlotsIn(Label_ZQ7_Welcome->Left(), Label_ZQ7_Welcome->Width());
    for (int i = 1; i <= panels; ++i) counters.Place(*AdvSmoothPanel_Unten[static_cast<size_t>(i)]);

    // The program tiles start kSectionGap below the heading, at its left edge.
    const int areaTop = heading.bottom + kSectionGap;
    const TStartTileGrid grid = StartPage_TileGrid(w, h, heading.left, areaTop);
    // An unchanged grid keeps the existing tiles.
    if (!Programs || grid == lastGrid_) return;
    const size_t programs = Programs->Count();
    // lastGrid_ is stored only when there are programs, so a layout before or during the read
    // leaves the grid unrecorded, and the layout after Scan's read builds the tiles.
    if (programs == 0) return;
    lastGrid_ = grid;
    FreeTiles();
    TGrid cells(heading.left, areaTop, START_TILE_WIDTH, START_TILE_HEIGHT, START_TILE_GAP, START_TILE_GAP,
                      grid.Columns);
    // For example, a grid of 3 rows and 4 columns with 40 programs shows 12 tiles; START_MAX_TILES
    // caps very large grids at 1000.
    const size_t shown = std::min({programs, static_cast<size_t>(grid.Rows) * static_cast<size_t>(grid.Columns),
                                   static_cast<size_t>(START_MAX_TILES)});
    for (size_t index = 0; index < shown; ++index) AddRecentProgramTile(index, cells);
}

void TForm_ZQ7Start::FreeTiles() {
    // Each tile's labels, icon and marker belong to its panel, so freeing the panel frees them
    // all.
    for (TProgramTile& t : tiles_) Free(t.Panel);
    tiles_.clear();
}

void TForm_ZQ7Start::AddRecentProgramTile(size_t index, TGrid& cells) {
    constexpr int padding = 8, markerSize = 16, iconSize = 32;
    TProgramTile tile;
    // The panel is owned by the page and takes the next cell of the grid passed in by
    // LayoutControls.
    tile.Panel = &cells.Place(Make<TPanel>());
    tile.Panel->SetParent(this);
    tile.Panel->SetColor(AdvSmoothPanel_Dummy->Color());
    tile.Panel->BevelOuter = AdvSmoothPanel_Dummy->BevelOuter;
    // The tile's parts belong to its panel, so that freeing the panel frees the tile.
    const auto label = [&tile]<typename Label = TLabel>(TColor color) {
        TLabel& lab = tile.Panel->Make<Label>();
        lab.SetParent(tile.Panel);
        lab.AutoSize = false;
        lab.SetFont(SegoeFont(lab.Font(), color));
        return &lab;
    };
    // Index counts from 0 in the overview's order, the same index the icon and the uninstall click
    // use.
    const TProgramsOverview::TProgram d = Programs->Program(index);
    tile.Label_Name = label(clBlack);
    tile.Label_Name->WordWrap = true;
    tile.Label_Name->Alignment = 2;
    tile.Label_Name->SetCaption(d.DisplayName);
    // The icon is filled with the panel's colour, so it blends into the tile.
    TProgramIcon& icon = tile.Panel->Make<TProgramIcon>(*Programs, index, tile.Panel->Color());
    icon.SetParent(tile.Panel);
    tile.Label_Date = label(clBlack);
    tile.Label_Date->Alignment = 1;
    tile.Label_Date->SetCaption(DateTime_ToShortDateText(d.InstallDate));
    // Made as a TTileButtonLabel, so it is painted as a coloured button rather than plain text.
    tile.Label_Uninstall = label.operator()<TTileButtonLabel>(clWhite);
    tile.Label_Uninstall->Alignment = 2;
    tile.Label_Uninstall->Transparent = false;
    tile.Label_Uninstall->SetColor(kUninstallButtonColor);
    tile.Label_Uninstall->Cursor = IDC_HAND;
    tile.Label_Uninstall->SetCaption(MESSAGE_ZQ7_STARTPAGE_BUTTONS_UNINSTALL);
    // The click carries the tile's index, and TileUninstallClick checks it against tiles_.
    tile.Label_Uninstall->OnClick = [this, index](Component*) { TileUninstallClick(index); };
    // Only logged programs get a marker; on other tiles Image_Logged stays null.
    if (d.Logged) {
        tile.Image_Logged = &tile.Panel->Make<TImage>();
        tile.Image_Logged->SetParent(tile.Panel);
        Stripe().CopyToPicture(markerSize, tile.Image_Logged->Picture, 18, false, 1.0f);
    }

    // The logged marker and the date share the top line; under it, centred across the tile,
    // the program's icon, its name and the uninstall button.
    TBox line = TBox::Row(*tile.Panel, *tile.Panel, padding, padding, padding);
    if (tile.Image_Logged) line.Place(*tile.Image_Logged, markerSize, markerSize);
    else line.Skip(markerSize + padding);
    // The date gets 180 - 5 * 8 = 140 pixels.
    line.Place(*tile.Label_Date, START_TILE_WIDTH - 5 * padding, markerSize);
    TBox column =
        TBox::Column(*tile.Panel, *tile.Panel, 0, padding + markerSize + 12, 4).CentreAcross(START_TILE_WIDTH);
    column.Place(icon, iconSize, iconSize);
    column.Skip(6);
    column.Place(*tile.Label_Name, START_TILE_WIDTH - padding, 34);
    // The button is 180 - 64 = 116 pixels wide, narrower than the name above it.
    column.Place(*tile.Label_Uninstall, START_TILE_WIDTH - 8 * padding, 28);
    // The stored copy keeps only pointers; the controls stay owned by the panel.
    tiles_.push_back(tile);
}

void TForm_ZQ7Start::SetNumbers(const std::array<std::wstring, 6>& numbers) {
    // Slot 0 of numbers is ignored; slots 1 to 5 go to the five counters.
    for (int i = 1; i <= 5; ++i) Label_Unten[i]->SetCaption(numbers[static_cast<size_t>(i)]);
}

void TForm_ZQ7Start::StartTimerTick() {
    // Disabling first makes the tick one-shot, even though Scan pumps messages while it runs.
    VurnThreadTimer_Start->SetEnabled(false);
    Scan();
}

void TForm_ZQ7Start::Scan() {
    TLongRun run(*this);
    // The busy picture, the hidden tree and the dashes must be shown before the read; PumpNow gets
    // them drawn while the long work is still going on.
    ShowBusy(true);
    // The tree's own SetVisible hides nodes; this one hides the control.
    static_cast<Control&>(*VirtualDrawTree_UNINSTALL_ZQ6).SetVisible(false);
    SetNumbers({L"", L"-", L"-", L"-", L"-", L"-"});
    run.Work().PumpNow();

    // Fills the overview, and with it the hidden tree. The counts below and the tiles built by
    // LayoutControls both rely on this read.
    if (Programs) Programs->Read(run.Work());
    const int addOns = CountAddOns ? CountAddOns() : 0;
    // The store apps are counted only when their panel is shown.
    const int apps = ShowAppsPanel && CountStoreApps ? CountStoreApps() : 0;

    ShowBusy(false);
    // Now that the overview holds programs, this layout can build the tiles.
    LayoutControls();
    // Under "-FAKE" only the numbers are replaced; the tiles built above still show the real
    // programs.
    if (StartPage_IsFakeArgument(FirstArgument)) {
        SetNumbers({kFakeNumbers[0], kFakeNumbers[1], kFakeNumbers[2], kFakeNumbers[3], kFakeNumbers[4],
                    kFakeNumbers[5]});
        return;
    }
    // Calls the given counting member of the overview, or gives 0 when there is none.
    const auto count = [this](int (TProgramsOverview::*of)() const) { return Programs ? (*Programs.*of)() : 0; };
    SetNumbers({L"", std::to_wstring(count(&TProgramsOverview::ProgramCount)),
                std::to_wstring(count(&TProgramsOverview::LoggedCount)),
                std::to_wstring(count(&TProgramsOverview::UpdateCount)), std::to_wstring(addOns),
                std::to_wstring(apps)});
}

void TForm_ZQ7Start::TileUninstallClick(size_t index) {
    // A stale index outside the current tiles does nothing.
    if (index >= tiles_.size() || !Programs) return;
    // The run's dialog pumps messages: the page stays busy meanwhile, so that no switch
    // frees it under its own click.
    {
        TLongRun run(*this);
        // When the uninstall does not go ahead, the page keeps its tiles and no rescan starts.
        if (!Programs->Uninstall(run.Work(), index)) return;
        // The emptied page is drawn before it is laid out anew, still inside the run.
        Programs->Clear();
        // Clearing lastGrid_ makes the next layout after the rescan rebuild tiles, even at the
        // same size. Right after Clear, the overview is empty, so this layout builds none.
        lastGrid_ = {};
        FreeTiles();
        run.Work().PumpNow();
        LayoutControls();
    }
    // Starts one more scan on the next tick, which reads the programs again and relays the tiles
    // out.
    VurnThreadTimer_Start->SetEnabled(true);
}

void TForm_ZQ7Start::Refresh_GuardInfos() {
    // Only a reply of 1 counts as running; with no query set, the guard counts as stopped.
    const bool running = QueryGuardAlive && QueryGuardAlive() == 1;
    GuardOnOff_HelpContext = running ? 1 : 0;
    // Hover and pressed share one picture.
    const auto setPictures = [](TTolvekMouseImage3State& sw, const wchar_t* normal, const wchar_t* hover) {
        const Bitmap32 n = Skin_LoadPicture(normal), h = Skin_LoadPicture(hover);
        sw.SetPicture_Highlight(&h);
        sw.SetPicture_Pressed(&h);
        sw.SetPicture_Normal(&n);
    };
    if (running) setPictures(*TolvekMouseImage3State_GuardOnOff, L"switch_on_normal.png", L"switch_on_hover.png");
    else setPictures(*TolvekMouseImage3State_GuardOnOff, L"switch_off_normal.png", L"switch_off_hover.png");
    std::wstring status = MESSAGEHTML_ZQ7_STARTPAGE_GUARDSTATUS;
    const std::wstring state = L"<P align=\"center\">" + (running ? MESSAGE_ACTIVE : MESSAGE_DEACTIVE) + L"</P>";
    // Every "%1" is replaced, and the search goes on after the inserted text, so a "%1" inside
    // state cannot be replaced again.
    for (size_t at = status.find(L"%1"); at != std::wstring::npos; at = status.find(L"%1", at + state.size()))
        status.replace(at, 2, state);
    HTMLabel_GuardStatus->SetHTMLText({status});

    // The autostart switch shows the autostart entry itself, whatever the guard's running state.
    const bool autostart = Guard_AutostartExists();
    AutoGuard_HelpContext = autostart ? 1 : 0;
    if (autostart) setPictures(*TolvekMouseImage3State_AutoGuard, L"switch_active_normal.png", L"switch_active_hover.png");
    else setPictures(*TolvekMouseImage3State_AutoGuard, L"switch_inactive_normal.png", L"switch_inactive_hover.png");
}

void TForm_ZQ7Start::GuardOnOffClick() {
    // Stopping the guard also removes its autostart, and starting it sets one, so the two switches
    // end up agreeing.
    if (QueryGuardAlive && QueryGuardAlive() == 1) {
        if (SendGuardClose) SendGuardClose();
        Guard_RemoveAutostart();
    } else {
        if (StartGuard) StartGuard();
        Guard_SetAutostart();
    }
    ::Sleep(GuardSwitchWaitMs);
    Refresh_GuardInfos();
}

void TForm_ZQ7Start::AutoGuardClick() {
    // Toggles only the autostart entry; a running guard keeps running.
    if (Guard_AutostartExists()) Guard_RemoveAutostart();
    else Guard_SetAutostart();
    Refresh_GuardInfos();
}

// A namespace-scope object, so the page is registered under MODULE_START during static
// initialisation.
const TModulePageRegistration<TForm_ZQ7Start> startRegistration(MODULE_START);
