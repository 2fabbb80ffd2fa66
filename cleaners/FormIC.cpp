// The internet cleaner page. The engine (TInternetCleaner) searches and deletes; the view
// unit puts its records into the tree; the summary panel draws one line per browser; the
// page asks its host for everything of the product and runs searches and deletions as
// long work.
#include "FormIC.h"

#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "Cleaner_PageShell.h"
#include "SkinAll.h"
#include "SprachenHilfe.h"
#include "VTree_Kram.h"
#include "datetime.h"
#include "debug_output.h"
#include "global.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "ui_builders.h"
#include "vLang3.h"
#include "vurn_REG.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <algorithm>

using namespace zq::ui;
namespace ic_set = settings::internet_cleaner;

namespace {

constexpr int kIcStatusHeight = 76;

// Icon cells: the view buttons Navi0 to Navi6 and the summary button, the summary lines by
// browser number, the engine's browser icons, the searching icon and the selection arrow.
constexpr int kNaviIcons[] = {59, 111, 112, 113, 115, 114, 220};
constexpr int kArrowIcon = 192;
const std::vector<int> kBrowserIconCells = {58, 111, 112, 113, 115, 114, 220};

constexpr ColumnDesign kIcColumns[] = {{L"Eintrag", 200}, {L"URL / Dateipfad", 296}, {L"Bytes", 88}};

// Browser filter entry -> the browser's text, view button and summary line.
struct BrowserEntry {
    uint8_t Browser;
    const std::wstring* Text;
    const std::wstring* SummaryHtml;
    int Icon;
    int WarningIcon;
    const zq::TSetting<bool>* HideWarning;
};
const BrowserEntry& EntryOf(int entry) {
    static const BrowserEntry entries[] = {
        {IC_BROWSER_ANY, &MESSAGE_IC_FILTER_BROWSER0, nullptr, 59, 0, nullptr},
        {IC_BROWSER_IE, &MESSAGE_IC_FILTER_BROWSER1, &MESSAGEHTML_IC_ZUSAMMENFASSUNG_IE_BM15, 111, 0, nullptr},
        {IC_BROWSER_FIREFOX, &MESSAGE_IC_FILTER_BROWSER2, &MESSAGEHTML_IC_ZUSAMMENFASSUNG_FIREFOX_BM15, 112, 112,
         &ic_set::HideWarningFireFox},
        {IC_BROWSER_OPERA, &MESSAGE_IC_FILTER_BROWSER3, &MESSAGEHTML_IC_ZUSAMMENFASSUNG_OPERA_BM15, 113, 113,
         &ic_set::HideWarningOpera},
        {IC_BROWSER_CHROME, &MESSAGE_IC_FILTER_BROWSER4, &MESSAGEHTML_IC_ZUSAMMENFASSUNG_CHROME_BM15, 115, 115,
         &ic_set::HideWarningChrome},
        {IC_BROWSER_SAFARI, &MESSAGE_IC_FILTER_BROWSER5, &MESSAGEHTML_IC_ZUSAMMENFASSUNG_SAFARI_BM15, 114, 114,
         &ic_set::HideWarningSafari},
        {IC_BROWSER_EDGE, &MESSAGE_IC_FILTER_BROWSER6, &MESSAGEHTML_IC_ZUSAMMENFASSUNG_EDGE_BM15, 220, 212,
         &ic_set::HideWarningEdge},
    };
    return entries[entry >= 0 && entry < 7 ? entry : 0];
}

} // namespace

const TModulePageRegistration<TForm_IC> icRegistration(MODULE_IC);

// ---------------------------------------------------------------- steps

bool TForm_IC::Checked(const zq::TSetting<bool>& box) const {
    const TPagePlaces& places = Host().Places();
    return box.Read(places.OptionsRoot, places.OptionsKey);
}

void TForm_IC::ReadEngineOptions() {
    IC->Wanted.clear();
    for (const TIC_SearchStep& s : TInternetCleaner::SearchPlan())
        if (Checked(*s.Box)) IC->Wanted.push_back(s.Box);
    IC->KeepCookies = Checked(ic_set::KeepCookies);
    IC->Places.SafeCookiesFile = SafeCookiesFile();
    IC->MultiUserFirefox = Checked(ic_set::FireFox_MultiUser);
    IC->MultiUserChrome = Checked(ic_set::Chrome_MultiUser);
    IC->MultiUserOpera = Checked(ic_set::Opera_MultiUser);
    IC->MultiUserEdge = Checked(ic_set::Edge_MultiUser);
}

// The product's list, wherever a test points the engine's other places.
std::wstring TForm_IC::SafeCookiesFile() const { return Host().Places().ProgramFolder + L"\\data\\SafeCookies.txt"; }

int TForm_IC::BrowserOfEntry(int entry) { return EntryOf(entry).Browser; }

// ---------------------------------------------------------------- creation

TForm_IC::TForm_IC(TModuleHost& host) : TCleanerPage(host) {
    Name = L"Form_IC";
    SetCaption(MESSAGE_MODULNAME_IC);
    SetColor(kPageColor);
    SetBounds(0, 0, 800, 560);
    const TPagePlaces& places = Host().Places();
    IC = std::make_unique<TInternetCleaner>(TInternetCleanerPlaces::Default(places.ProgramFolder));
    IC->UserHivePrefix = g_UserHivePrefix;

    Zusammenfassung = std::make_unique<TCleanerZusammenfassung>();
    CreateControls();
    CreateNavigation();
    CreateMenu();
    Zusammenfassung->NavigationPanel = AdvSmoothPanel_Navi;
    Zusammenfassung->TargetPanel = Panel_Zusammenfassung;
    Zusammenfassung->UnitWord = MESSAGE_IC_ZUSAMMENFASSUNG_OBJECTS;
    Zusammenfassung->UnitWordOne = MESSAGE_IC_ZUSAMMENFASSUNG_OBJECT;
    Zusammenfassung->EmptyHeadline = MESSAGE_IC_ZUSAMMENFASSUNG_HEADER4;

    View = std::make_unique<TInternetCleanerView>(*IC);
    View->AttachTree(*VirtualDrawTree_IC);
    View->FillBrowserIcons(kBrowserIconCells);

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    CurvyEdit_Filter->TextHint = MESSAGE_SEARCHBOXES_EMPTYTEXT;

    READING_SETTINGS_NOW = true;
    std::vector<std::wstring> browsers, kinds;
    for (int e = 0; e < 7; ++e) browsers.push_back(*EntryOf(e).Text);
    kinds = {MESSAGE_IC_FILTER_TYP0, MESSAGE_IC_FILTER_TYP1_BM8, MESSAGE_IC_FILTER_TYP2, MESSAGE_IC_FILTER_TYP3_BM8,
             MESSAGE_IC_FILTER_TYP4};
    ComboBox_IC_Filter_Browser->SetItems(browsers);
    ComboBox_IC_Filter_Typ->SetItems(kinds);
    ComboBox_IC_Filter_Browser->SetItemIndex(0);
    ComboBox_IC_Filter_Typ->SetItemIndex(0);
    READING_SETTINGS_NOW = false;

    SetStatus(MESSAGEHTML_IC_STATUS_CLICKSEARCH3, true);
    Refresh_Status_IC(0, 0);
    Update_IC_Filter_ComboBoxen();
    VurnUnicodeSTButton_Navi0Click(VurnUnicodeSTButton_NaviReport);
    Update_Zusammenfassung();
    OnShow = [this](Component*) { StartSearchWhenShown(); };
}

TForm_IC::~TForm_IC() {
    // The rows point into the engine's records: they go first.
    View->Clear();
}

void TForm_IC::CreateControls() {
    const auto panel = [this](TPanel*& p, const wchar_t* name, WinControl* parent, TAlign align, TColor color) {
        p = &MakeAlignedPanel(*this, *parent, name, align, color);
    };
    const cleaner_shell::TFrame frame = MakeFrame(L"Panel_Unten", L"Panel_Oben", kIcStatusHeight);
    Panel_Unten = frame.Buttons;
    Panel_Oben = frame.Top;

    // Top bar: back to the summary, check all or none, the kind filter and the search.
    // The browser filter is the model of the navigation's choice; the navigation shows it.
    MakeTopBar(
        *Panel_Oben,
        [this](TPanel& bar) {
            ComboBox_IC_Filter_Browser =
                &MakeControl<TComboBox>(*this, bar, L"ComboBox_IC_Filter_Browser", 0, 12, 150, 300);
            ComboBox_IC_Filter_Browser->SetVisible(false);
            ComboBox_IC_Filter_Browser->OnChange = [this](Component*) { ComboBox_IC_Filter_BrowserChange(); };
        },
        [this] { ComboBox_IC_Filter_BrowserChange(); });

    // Status: the big icon, the text, the figures and the progress.
    TPanel& status = *Panel_Status;
    cleaner_shell::MakeStatusHead(*this, status, {Image_InfoBar, HTMLabel_Status}, 60);
    const cleaner_shell::TCounter figures[] = {
        {Label_IC_Total_DESC, Label_IC_Result_Found, L"Label_IC_Total_DESC", L"Label_IC_Result_Found", L"Gefunden:"},
        {Label_IC_Selected_DESC, Label_IC_Result_Selected, L"Label_IC_Selected_DESC", L"Label_IC_Result_Selected",
         L"Markiert:"},
        {Label_IC_Visible_DESC, Label_IC_Result_Visible, L"Label_IC_Visible_DESC", L"Label_IC_Result_Visible",
         L"Sichtbar:"},
        {Label_IC_MB_DESC, Label_IC_Result_MB, L"Label_IC_MB_DESC", L"Label_IC_Result_MB", L"Belegen:"}};
    cleaner_shell::MakeCounters(*this, status, 6, figures);
    ProgressBar_IC = &MakeControl<TProgressBar>(*this, status, L"ProgressBar_IC", 56, kIcStatusHeight - 12,
                                                status.Width() - 56 - 12, 6);
    ProgressBar_IC->Anchors = {true, true, true, false};
    ProgressBar_IC->SetVisible(false);
    SetProgressBar(*ProgressBar_IC);

    // Content: the kind filter above the list, or the summary.
    panel(Panel_Filter, L"Panel_Filter", Panel_Content, TAlign::alTop, kPageColor);
    Panel_Filter->SetHeight(30);
    Label_Filter_BM15 = &MakeControl<TLabel>(*this, *Panel_Filter, L"Label_Filter_BM15", 14, 8, 70, 16, true);
    Label_Filter_BM15->SetCaption(L"Anzeigen:");
    ComboBox_IC_Filter_Typ = &MakeControl<TComboBox>(*this, *Panel_Filter, L"ComboBox_IC_Filter_Typ", 86, 4, 180, 300);
    ComboBox_IC_Filter_Typ->OnChange = [this](Component*) { ComboBox_IC_Filter_BrowserChange(); };
    VirtualDrawTree_IC = &MakeControl<TVirtualDrawTree>(*this, *Panel_Content, L"VirtualDrawTree_IC", 0, 0, 100, 100, true);
    TVirtualDrawTree& tree = *VirtualDrawTree_IC;
    tree.SetAlign(TAlign::alClient);
    tree.AlignWithMargins = true;
    tree.Margins = RECT{12, 4, 12, 4};
    tree.MultiSelect = true;
    tree.TabStop = true;
    tree.BorderStyle = Border::Single;
    tree.DefaultNodeHeight = 22;
    tree.Header.Height = 24;
    for (const ColumnDesign& c : kIcColumns) tree.Header.Columns.push_back({c.Caption, c.Width, 10, 0, true});
    tree.OnChecked = [this](TVirtualDrawTree&, PVirtualNode) { Refresh_Status_IC(0, 0); };
    tree.OnMouseUp = [this](Component*, TMouseButton b, WPARAM, int, int) {
        if (b != TMouseButton::Right) return;
        AdvPopupMenu_ICPopup();
        POINT pt;
        ::GetCursorPos(&pt);
        AdvPopupMenu_IC->Popup(Handle(), pt.x, pt.y);
    };
    Panel_Zusammenfassung = &cleaner_shell::MakeSummaryBox(*this, *Panel_Content);

    // Bottom bar: back at the left, the commands at the right, deletion last.
    MakeBottomBar(*Panel_Unten);

    MakeTimers();
}

void TForm_IC::CreateNavigation() {
    MakeNavigation(
        kArrowIcon, VurnUnicodeSTButton_Navi,
        [](int i) { return kNaviIcons[i]; },
        [this](TVurnUnicodeSTButton* b) { VurnUnicodeSTButton_Navi0Click(b); });
}

void TForm_IC::CreateMenu() {
    AdvPopupMenu_IC = &Make<TPopupMenu>();
    AdvPopupMenu_IC->Name = L"AdvPopupMenu_IC";
    const auto item = [this](TMenuItem*& it, const wchar_t* name, const wchar_t* caption, std::function<void()> action) {
        it = &AdvPopupMenu_IC->Add(caption, [action](Component*) { action(); });
        it->Name = name;
        it->Tag = 1;
    };
    item(MenuItem_IC_MarkSelected, L"MenuItem_IC_MarkSelected", L"Ausgewählte Objekte zum Löschen markieren",
         [this] { MenuItem_IC_MarkSelectedClick(); });
    item(MenuItem_IC_UnmarkSelected, L"MenuItem_IC_UnmarkSelected", L"Ausgewählte Objekte nicht zum Löschen markieren",
         [this] { MenuItem_IC_UnmarkSelectedClick(); });
    item(MenuItem_IC_MakeSafeCookies, L"MenuItem_IC_MakeSafeCookies",
         L"Ausgewählte Cookies als \"Sichere Cookies\" merken", [this] { MenuItem_IC_MakeSafeCookiesClick(); });
}

// ---------------------------------------------------------------- layout

void TForm_IC::BoundsChanged() {
    TModuleForm::BoundsChanged();
    FormResize();
}

void TForm_IC::FormResize() {
    if (!VirtualDrawTree_IC) return;
    const int w = Panel_Oben->Width();
    const int searchLeft = std::max(VurnButton_SelectNone->Left() + VurnButton_SelectNone->Width() + 16, w - 212);
    CurvyEdit_Filter->SetBounds(searchLeft, 13, std::max(80, w - 36 - searchLeft), 22);
    Image_Search->SetBounds(w - 30, 13, 22, 22);
    // The name and location columns share what the size column leaves.
    Tree_FitColumnsToWidth(VirtualDrawTree_IC, {icColName, icColLocation});
    LayoutNavigation();
}

void TForm_IC::LayoutNavigation() {
    if (!VurnUnicodeSTButton_NaviReport) return;
    VurnUnicodeSTButton_NaviReport->SetBounds(12, 14, cleaner_shell::kNaviWidth - 36, 22);
    int top = cleaner_shell::kNaviFirstTop;
    for (TVurnUnicodeSTButton* b : VurnUnicodeSTButton_Navi) {
        b->SetBounds(12, top, cleaner_shell::kNaviWidth - 36, 22);
        top += cleaner_shell::kNaviStep;
    }
    const Control* chosen = chosenButton_ < 0 ? static_cast<Control*>(VurnUnicodeSTButton_NaviReport)
                                              : VurnUnicodeSTButton_Navi[std::size_t(chosenButton_)];
    Image_NaviPfeil->SetBounds(AdvSmoothPanel_Navi->Width() - 16 - 3, chosen->Top() + 2, 16, 16);
    Gradient_Navi->SetBounds(0, chosen->Top() - 3, AdvSmoothPanel_Navi->Width(), 28);
    Gradient_Navi->SetVisible(true);
    Image_NaviPfeil->SetVisible(true);
}

// ---------------------------------------------------------------- status

void TForm_IC::Refresh_Status_IC(int Offset_Selected, int64_t Offset_SelectedMB) {
    const TInternetCleanerView::TCounts c = View->Counts();
    const uint32_t found = VirtualDrawTree_IC->RootNodeCount();
    const bool any = found > 0;
    const bool idle = !Busy() && !VurnButton_Stop->Enabled();
    VurnButton_SelectAll->SetEnabled(any && !summaryShown_);
    VurnButton_SelectNone->SetEnabled(any && !summaryShown_);
    VurnButton_Delete->SetEnabled(any && idle);
    VurnButton_Report->SetEnabled(any && idle);
    for (Control* l : std::initializer_list<Control*>{Label_IC_Total_DESC, Label_IC_Result_Found, Label_IC_Selected_DESC,
                                                      Label_IC_Result_Selected, Label_IC_Visible_DESC,
                                                      Label_IC_Result_Visible, Label_IC_MB_DESC, Label_IC_Result_MB})
        l->SetVisible(!summaryShown_);
    TotalSelected_for_SystemScan = std::max<int64_t>(0, int64_t(c.Checked) + Offset_Selected);
    SelectedMB_for_SystemScan = std::max<int64_t>(0, int64_t(c.CheckedBytes) + Offset_SelectedMB);
    const int64_t selectedVisible = int64_t(c.CheckedVisible) + Offset_Selected;
    if (selectedVisible <= 0) VurnButton_Delete->SetEnabled(false);
    if (c.Visible == 0) {
        VurnButton_SelectAll->SetEnabled(false);
        VurnButton_SelectNone->SetEnabled(false);
    }
    Label_IC_Result_Found->SetCaption(std::to_wstring(found));
    Label_IC_Result_Selected->SetCaption(std::to_wstring(std::max<int64_t>(0, selectedVisible)));
    Label_IC_Result_Visible->SetCaption(std::to_wstring(c.Visible));
    Label_IC_Result_MB->SetCaption(
        Text_FormatByteCount(std::max<int64_t>(0, int64_t(c.CheckedVisibleBytes) + Offset_SelectedMB)));
    Update_StatusText();
}

void TForm_IC::Update_StatusText() {
    if (VurnButton_Stop->Enabled()) return;  // a run writes its own status meanwhile
    const uint32_t count = VirtualDrawTree_IC->RootNodeCount();
    if (count == 0) {
        // Before the first search the status invites to search.
        if (searched_) SetStatus(MESSAGEHTML_IC_STATUS_NOTHINGFOUND, true);
        return;
    }
    // The "deleted" wording only after a deletion: a group without items after a search
    // (nothing to select, nothing to delete) has deleted nothing.
    std::wstring text = VurnButton_SelectAll->Enabled() || VurnButton_Delete->Enabled() || !deletedLast_
                            ? Msg_ForCounts(count, TotalSelected_for_SystemScan, MESSAGEHTML_IC_STATUS_FOUND_BM15,
                                            MESSAGEHTML_IC_STATUS_FOUND_BM15_ONE,
                                            MESSAGEHTML_IC_STATUS_FOUND_BM15_ONECHECKED)
                            : MESSAGEHTML_IC_STATUS_DELETED_OCO;
    if (VurnButton_Delete->Enabled()) text += L" " + MESSAGEHTML_IC_STATUS_FOUND_ADDER;
    SetStatus(MsgHtml_Format(text, {std::to_wstring(count), std::to_wstring(TotalSelected_for_SystemScan),
                                    Text_FormatByteCount(SelectedMB_for_SystemScan)}),
              true);
}

void TForm_IC::Update_IC_Filter_ComboBoxen() {
    READING_SETTINGS_NOW = true;
    const int browserIndex = std::max(0, ComboBox_IC_Filter_Browser->ItemIndex());
    const int kindIndex = std::max(0, ComboBox_IC_Filter_Typ->ItemIndex());
    std::vector<std::wstring> browsers;
    uint32_t checked = 0;
    for (int e = 0; e < 7; ++e) {
        const uint32_t n = e == 0 ? static_cast<uint32_t>(IC->Items.size()) : IC->CountByBrowser(EntryOf(e).Browser, checked);
        browsers.push_back(cleaner_shell::WithCount(*EntryOf(e).Text, n));
    }
    const int browser = EntryOf(browserIndex).Browser;
    const uint32_t inBrowser = browserIndex == 0 ? static_cast<uint32_t>(IC->Items.size()) : IC->CountByBrowser(browser, checked);
    const bool withStore = browserIndex == 0 || browser == IC_BROWSER_IE;
    const std::vector<std::wstring> kinds = {
        cleaner_shell::WithCount(MESSAGE_IC_FILTER_TYP0, inBrowser),
        cleaner_shell::WithCount(MESSAGE_IC_FILTER_TYP1_BM8, IC->CountByBrowserAndKind(browser, IC_KIND_CACHE)),
        cleaner_shell::WithCount(MESSAGE_IC_FILTER_TYP2, IC->CountByBrowserAndKind(browser, IC_KIND_COOKIE)),
        cleaner_shell::WithCount(MESSAGE_IC_FILTER_TYP3_BM8, IC->CountByBrowserAndKind(browser, IC_KIND_HISTORY)),
        cleaner_shell::WithCount(MESSAGE_IC_FILTER_TYP4, IC->CountByBrowserAndKind(browser, IC_KIND_OTHER) +
                                              (withStore ? IC->CountByBrowserAndKind(browser, IC_KIND_URLHISTORY) : 0))};
    ComboBox_IC_Filter_Browser->SetItems(browsers);
    ComboBox_IC_Filter_Typ->SetItems(kinds);
    for (int e = 0; e < 7; ++e) VurnUnicodeSTButton_Navi[std::size_t(e)]->SetCaption(browsers[std::size_t(e)]);
    ComboBox_IC_Filter_Browser->SetItemIndex(browserIndex);
    ComboBox_IC_Filter_Typ->SetItemIndex(kindIndex);
    AdvSmoothPanel_Navi->Invalidate();
    FormResize();
    READING_SETTINGS_NOW = false;
}

void TForm_IC::Update_Zusammenfassung() {
    if (buildingSummary_) return;
    buildingSummary_ = true;
    for (int pass = 0; pass < 2; ++pass) {
        TCleanerZusammenfassung& z = *Zusammenfassung;
        z.Clear();
        if (VurnButton_Search->Enabled() && IC->Items.empty()) z.ShowNothingFound(TCleanerZusammenfassung::kFirstTop);
        int top = TCleanerZusammenfassung::kFirstTop;
        // Internet Explorer, Firefox, Opera, Chrome, Safari, Edge.
        for (int e = 1; e < 7; ++e) {
            const BrowserEntry& b = EntryOf(e);
            uint32_t checked = 0;
            const uint32_t found = IC->CountByBrowser(b.Browser, checked);
            if (found == 0) continue;
            z.AddLine(top, b.Icon, VurnUnicodeSTButton_Navi[std::size_t(e)]->Name, checked, found, *b.SummaryHtml);
            top += TCleanerZusammenfassung::kLineHeight;
        }
        if (!z.FitScroll(top)) break;
    }
    buildingSummary_ = false;
}

bool TForm_IC::IC_Auswahl_Contains_FilterableCookies() const {
    for (const TTreeData_IC* d : View->SelectedRecords())
        if (d && d->Kind == IC_KIND_COOKIE &&
            (d->Browser == IC_BROWSER_IE || d->Browser == IC_BROWSER_FIREFOX || d->Browser == IC_BROWSER_CHROME))
            return true;
    return false;
}

// ---------------------------------------------------------------- navigation and filters

void TForm_IC::VurnUnicodeSTButton_Navi0Click(Control* sender) {
    const COLORREF normal = Skin_ReadColor(cleaner_shell::SkinIni(), L"Navi_resizeable", L"FontColor_Normal");
    const COLORREF down = Skin_ReadColor(cleaner_shell::SkinIni(), L"Navi_resizeable", L"FontColor_Down");
    const bool running = VurnButton_Stop->Enabled();
    chosenButton_ = -1;
    for (int i = 0; i <= 7; ++i) {
        TVurnUnicodeSTButton* b = i < 7 ? VurnUnicodeSTButton_Navi[std::size_t(i)] : VurnUnicodeSTButton_NaviReport;
        const bool clicked = b == sender;
        if (clicked && i < 7) chosenButton_ = i;
        TFont font = b->Font();
        font.Color = clicked ? down : normal;
        font.Underline = false;
        b->SetFont(font);
        TFont hot = font;
        hot.Underline = !clicked;
        b->SetFontHOT(hot);
        b->SetShadow(false);
        // The current view is not a link; the browsers' lists wait while a run is active.
        b->SetEnabled(!clicked && !(running && i >= 1 && i < 7));
    }
    summaryShown_ = sender == VurnUnicodeSTButton_NaviReport;
    Panel_Zusammenfassung->SetVisible(summaryShown_);
    VirtualDrawTree_IC->Control::SetVisible(!summaryShown_);
    CurvyEdit_Filter->SetEnabled(!summaryShown_);
    READING_SETTINGS_NOW = true;
    ComboBox_IC_Filter_Browser->SetItemIndex(summaryShown_ ? 0 : chosenButton_);
    READING_SETTINGS_NOW = false;
    if (summaryShown_) {
        Update_Zusammenfassung();
        if (!running) ShowInfoBarIcon(-1);
    } else {
        ShowInfoBarIcon(kNaviIcons[chosenButton_]);
    }
    ComboBox_IC_Filter_BrowserChange();
    ComboBox_IC_Filter_Typ->SetEnabled(!summaryShown_);
    VurnButton_Zusammenfassung->SetEnabled(!summaryShown_);
    Panel_Filter->SetVisible(!summaryShown_);
    FormResize();
    const std::wstring back = summaryShown_ ? L"back.png" : L"back_Cleaner.png";
    const TPicture glyph = Skin_LoadProgramSkinPicture(back);
    if (!glyph.Empty()) VurnButton_MainMenu->SetGlyph(&glyph);
}

void TForm_IC::SummaryClick() { VurnUnicodeSTButton_Navi0Click(VurnUnicodeSTButton_NaviReport); }

void TForm_IC::ComboBox_IC_Filter_BrowserChange() {
    if (READING_SETTINGS_NOW) return;
    const int browserEntry = std::max(0, ComboBox_IC_Filter_Browser->ItemIndex());
    const int kindEntry = std::max(0, ComboBox_IC_Filter_Typ->ItemIndex());
    const std::wstring text = Text_Upper(CurvyEdit_Filter->Text());
    for (TTreeData_IC& n : IC->Items) {
        bool visible = true;
        if (browserEntry >= 1 && n.Browser != EntryOf(browserEntry).Browser) visible = false;
        if (kindEntry >= 1 && kindEntry <= 3 && n.Kind != kindEntry) visible = false;
        if (kindEntry == 4 && n.Kind != IC_KIND_OTHER && n.Kind != IC_KIND_URLHISTORY) visible = false;
        if (visible && !text.empty()) {
            const bool inPath = n.FilePath.size() >= text.size() && Text_Upper(n.FilePath).find(text) != std::wstring::npos;
            const bool inLocation =
                n.Location.size() >= text.size() && Text_Upper(n.Location).find(text) != std::wstring::npos;
            visible = inPath || inLocation;
        }
        n.Visible = visible;
    }
    View->ApplyVisibility();
    Refresh_Status_IC(0, 0);
    Update_IC_Filter_ComboBoxen();
}

// ---------------------------------------------------------------- running browsers

void TForm_IC::IC_WarnRunningBrowsers() {
    struct Warned {
        int Entry;
        std::vector<const zq::TSetting<bool>*> Boxes;
    };
    const Warned browsers[] = {
        {2, {&ic_set::FireFox_Cache, &ic_set::FireFox_Cookies, &ic_set::FireFox_History, &ic_set::FireFox_DownloadHistory,
             &ic_set::FireFox_FormData}},
        {3,
         {&ic_set::Opera_Cache, &ic_set::Opera_Cookies, &ic_set::Opera_History, &ic_set::Opera_DownloadHistory,
          &ic_set::Opera_Icons}},
        {4, {&ic_set::Chrome_Cache, &ic_set::Chrome_Cookies, &ic_set::Chrome_History, &ic_set::Chrome_Other}},
        {5, {&ic_set::Safari_Cache, &ic_set::Safari_Cookies, &ic_set::Safari_History, &ic_set::Safari_FormData}},
        {6, {&ic_set::Edge_Cache, &ic_set::Edge_Cookies, &ic_set::Edge_History, &ic_set::Edge_Other}},
    };
    const TPagePlaces& places = Host().Places();
    for (const Warned& w : browsers) {
        const BrowserEntry& b = EntryOf(w.Entry);
        if (std::none_of(w.Boxes.begin(), w.Boxes.end(), [&](const auto* box) { return Checked(*box); })) continue;
        if (b.HideWarning->Read(places.OptionsRoot, places.OptionsKey)) continue;
        if (!IC->IsBrowserRunning(b.Browser)) continue;
        bool remember = false;
        Host().Show_MessageWithRemember(MsgHtml_Format(MESSAGEHTML_IC_WARN_OPEN_BROWSER, {*b.Text}),
                                        MESSAGE_REBOOT_NEEDED_CHECKBOX, b.WarningIcon, remember);
        // Only this browser's warning is hidden from now on; the options show it unchecked.
        if (remember) b.HideWarning->Write(places.OptionsRoot, places.OptionsKey, true);
    }
}

// ---------------------------------------------------------------- search

void TForm_IC::SetRunning(bool running) {
    VurnButton_Search->SetEnabled(!running);
    VurnButton_Stop->SetEnabled(running);
    VurnButton_MainMenu->SetEnabled(!running);
    if (running) {
        VurnButton_Delete->SetEnabled(false);
        VurnButton_Report->SetEnabled(false);
    }
    for (int i = 1; i < 7; ++i) VurnUnicodeSTButton_Navi[std::size_t(i)]->SetEnabled(!running && i != chosenButton_);
}

void TForm_IC::SearchClick() {
    if (VurnButton_Stop->Enabled() || Busy()) return;
    View->Clear();
    IC->Clear();
    ReadEngineOptions();
    StartProgress(IC->SearchSteps());
    ShowInfoBarIcon(cleaner_shell::kSearchingIcon);
    Refresh_Status_IC(0, 0);
    SetRunning(true);
    SetStatus(MESSAGEHTML_IC_STATUS_SEARCHING_BM15, true);
    for (TLabel* l : {Label_IC_Result_Found, Label_IC_Result_Selected, Label_IC_Result_Visible, Label_IC_Result_MB})
        l->SetCaption(MESSAGE_IC_SEARCHING);
    Update_Zusammenfassung();
    IC->ResetCounters();
    bool firstStep = true;
    if (!RunLong(
            [&](WorkContext& work) {
                IC_WarnRunningBrowsers();
                IC->Search(work);
            },
            [&](const std::wstring& step, WorkContext&) {
                if (!firstStep) Update_Zusammenfassung();
                firstStep = false;
                SetStatus(MESSAGEHTML_IC_STATUS_SEARCHING_BM15 + L" " + Text_HtmlEscape(step), false);
            }))
        return;

    searched_ = true;
    deletedLast_ = false;
    View->AssignExtensionIcons();
    View->Fill();
    Stats_AddToCounter(L"Files_scanned", IC->FilesFound);
    Stats_AddToCounter(L"Folders_scanned", IC->FoldersScanned);
    Stats_AddToCounter(L"Registry_ValuesScanned", IC->RegistryValuesScanned);
    Stats_AddToCounter(L"DBEntries_scanned", IC->EntriesScanned);
    for (const std::wstring& e : IC->Errors) DebugLine(L"InternetCleaner: " + e);
    SetRunning(false);
    EndProgress();
    ComboBox_IC_Filter_BrowserChange();
    View->Resort();
    ShowRefusedDatabases();
    if (summaryShown_) ShowInfoBarIcon(-1);
    else ShowInfoBarIcon(kNaviIcons[chosenButton_]);
    Refresh_Status_IC(0, 0);
    Update_IC_Filter_ComboBoxen();
    ComboBox_IC_Filter_Typ->SetEnabled(!summaryShown_);
    Update_Zusammenfassung();
    Update_StatusText();
}

// A browser database that is, or has beside it, a link or a second name is never opened:
// the user learns which ones were left alone, and why.
void TForm_IC::ShowRefusedDatabases() {
    if (IC->RefusedDatabases.empty()) return;
    std::wstring list;
    for (const std::wstring& path : IC->RefusedDatabases)
        list += (list.empty() ? L"" : L"<br>") + Text_HtmlEscape(path);
    Host().Show_Warning(Text_ReplaceNoCase(MESSAGEHTML_IC_DATABASES_REFUSED, L"%1", list));
}

void TForm_IC::StopClick() {
    RequestStop();
    VurnButton_Stop->SetEnabled(false);
}

// ---------------------------------------------------------------- deletion

void TForm_IC::DeleteClick() {
    if (VurnButton_Stop->Enabled() || Busy()) return;
    const uint32_t n = View->Counts().CheckedVisible;
    if (n == 0) {
        Host().Show_Info(Text_HtmlEscape(MESSAGE_IC_NOTHINTODELETE));
        return;
    }
    SetRunning(true);
    SetStatus(MESSAGEHTML_IC_STATUS_DELETING, false);
    StartProgress(static_cast<int>(n));
    ReadEngineOptions();
    if (!RunLong([&](WorkContext& work) {
            Update_Zusammenfassung();
            IC_WarnRunningBrowsers();
            IC->Delete(work);
        }))
        return;

    View->Clear();
    IC->RemoveDeletedNodes();
    View->Fill();
    for (const std::wstring& e : IC->Errors) DebugLine(L"InternetCleaner: " + e);
    ShowRefusedDatabases();
    Stats_AddToCounter(L"Files_deleted", IC->FilesDeleted);
    Stats_AddToCounter(L"Deleted_Bytes", static_cast<int64_t>(IC->BytesDeleted));
    Stats_AddToCounter(L"Registry_ValuesDeleted", IC->RegistryValuesDeleted);
    Stats_AddToCounter(L"DBEntries_deleted", IC->EntriesDeleted);
    Stats_AddToCounter(L"IC_TotalObjectsDeleted",
                       int64_t(IC->FilesDeleted) + IC->RegistryValuesDeleted + IC->EntriesDeleted);
    deletedLast_ = true;
    SetRunning(false);
    EndProgress();
    const uint32_t left = View->Counts().CheckedVisible;
    ComboBox_IC_Filter_BrowserChange();
    VirtualDrawTree_IC->Invalidate();
    Update_IC_Filter_ComboBoxen();
    Update_Zusammenfassung();
    // What the deletion did stays in the status until the next change of the list.
    const uint32_t deleted = n - std::min(n, left);
    SetStatus(Msg_Format(Msg_ForCount(deleted, MESSAGEHTML_IC_STATUS_DELETED, MESSAGEHTML_IC_STATUS_DELETED_ONE),
                         {std::to_wstring(deleted)}),
              true);
}

// ---------------------------------------------------------------- check marks, menu, report

void TForm_IC::SelectAllClick() {
    View->CheckVisible(true);
    Refresh_Status_IC(0, 0);
}

void TForm_IC::SelectNoneClick() {
    View->CheckVisible(false);
    Refresh_Status_IC(0, 0);
}

void TForm_IC::AdvPopupMenu_ICPopup() {
    const bool any = !View->SelectedRecords().empty();
    MenuItem_IC_MarkSelected->Enabled = any;
    MenuItem_IC_UnmarkSelected->Enabled = any;
    MenuItem_IC_MakeSafeCookies->Enabled = IC_Auswahl_Contains_FilterableCookies();
}

void TForm_IC::MenuItem_IC_MarkSelectedClick() {
    View->CheckSelected(true);
    Refresh_Status_IC(0, 0);
}

void TForm_IC::MenuItem_IC_UnmarkSelectedClick() {
    View->CheckSelected(false);
    Refresh_Status_IC(0, 0);
}

void TForm_IC::MenuItem_IC_MakeSafeCookiesClick() {
    if (Host().AskYesOrNo(Text_HtmlEscape(MESSAGE_IC_SURESAFECOOKIE), kYes) != kYes) return;
    IC->Places.SafeCookiesFile = SafeCookiesFile();
    IC->MakeSafeCookies(View->SelectedRecords());
    VirtualDrawTree_IC->Invalidate();
    Refresh_Status_IC(0, 0);
}

void TForm_IC::ReportClick() {
    const std::wstring file = Host().Places().ProgramFolder + L"\\IC_export.txt";
    if (IC->Items.empty()) return;
    if (IC_WriteReport(file, IC->Items, DateTime_ToText(DateTime_Now()))) Host().ShellOpen(file);
}
