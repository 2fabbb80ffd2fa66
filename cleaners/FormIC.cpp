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

// Height of the status area; MakeFrame receives it in CreateControls.
constexpr int kIcStatusHeight = 76;

// Icon cells: the view buttons Navi0 to Navi6 and the summary button, the summary lines by
// browser number, the engine's browser icons, the searching icon and the selection arrow.
constexpr int kNaviIcons[] = {59, 111, 112, 113, 115, 114, 220};
// Passed to MakeNavigation as the icon that marks the chosen view button.
constexpr int kArrowIcon = 192;
// Handed to the view through FillBrowserIcons in the constructor, once the view exists.
const std::vector<int> kBrowserIconCells = {58, 111, 112, 113, 115, 114, 220};

// Name, location and size columns with their starting widths; CreateControls lets the name and
// location columns share what the size column leaves.
constexpr ColumnDesign kIcColumns[] = {{L"Eintrag", 200}, {L"URL / Dateipfad", 296}, {L"Bytes", 88}};

// Browser filter entry -> the browser's text, view button and summary line.
struct BrowserEntry {
    // Engine browser constant that ApplyFilter compares with each record's Browser and that the
    // count calls receive.
    uint8_t Browser;
    // Caption of the browser filter entry; it also names the browser in the running-browser
    // warning.
    const std::wstring* Text;
    // Null for the "any browser" entry; SummaryLines only reads entries 1 to 6.
    const std::wstring* SummaryHtml;
    // Icon cell of the entry's summary line.
    int Icon;
    // Icon shown with the running-browser warning.
    int WarningIcon;
    // Null for the "any browser" and Internet Explorer entries; IC_WarnRunningBrowsers only looks
    // up entries 2 to 6, each of which has one.
    const zq::TSetting<bool>* HideWarning;
};
// Maps a browser filter index to its entry; the table is a function-local static, built on first
// use.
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
    // Any index outside 0 to 6 falls back to entry 0, so an empty combo box (index -1) or an index
    // of 9 both mean "any browser".
    return entries[entry >= 0 && entry < 7 ? entry : 0];
}

} // namespace

// Namespace-scope object that ties TForm_IC to MODULE_IC through TModulePageRegistration.
const TModulePageRegistration<TForm_IC> icRegistration(MODULE_IC);

// ---------------------------------------------------------------- steps

bool TForm_IC::Checked(const zq::TSetting<bool>& box) const {
    const TPagePlaces& places = Host().Places();
    return box.Read(places.OptionsRoot, places.OptionsKey);
}

// Runs before every search and every deletion, so the engine works with the options as they are at
// that moment.
void TForm_IC::ReadEngineOptions() {
    // Cleared first so a second search doesn't append the same steps again; Wanted then holds the
    // checked steps in SearchPlan's order.
    IC->Wanted.clear();
    for (const TIC_SearchStep& s : TInternetCleaner::SearchPlan())
        if (Checked(*s.Box)) IC->Wanted.push_back(s.Box);
    IC->KeepCookies = Checked(ic_set::KeepCookies);
    // The path is set again here and before making safe cookies, so it follows the current program
    // folder.
    IC->Places.SafeCookiesFile = SafeCookiesFile();
    IC->MultiUserFirefox = Checked(ic_set::FireFox_MultiUser);
    IC->MultiUserChrome = Checked(ic_set::Chrome_MultiUser);
    IC->MultiUserOpera = Checked(ic_set::Opera_MultiUser);
    IC->MultiUserEdge = Checked(ic_set::Edge_MultiUser);
}

// The product's list, wherever a test points the engine's other places.
std::wstring TForm_IC::SafeCookiesFile() const { return Host().Places().ProgramFolder + L"\\data\\SafeCookies.txt"; }

// Returns IC_BROWSER_ANY for index 0 and for any index outside the table.
int TForm_IC::BrowserOfEntry(int entry) { return EntryOf(entry).Browser; }

// ---------------------------------------------------------------- creation

TForm_IC::TForm_IC(TModuleHost& host) : TCleanerPage(host) {
    Name = L"Form_IC";
    SetCaption(MESSAGE_MODULNAME_IC);
    const TPagePlaces& places = Host().Places();
    IC = std::make_unique<TInternetCleaner>(TInternetCleanerPlaces::Default(places.ProgramFolder));
    IC->UserHivePrefix = g_UserHivePrefix;

    CreateControls();
    CreateNavigation();
    CreateMenu();
    View = std::make_unique<TInternetCleanerView>(*IC);
    View->AttachTree(*VirtualDrawTree_IC);
    View->FillBrowserIcons(kBrowserIconCells);
    SetList(*View);
    FinishControls();

    // Raised only while the two filter combo boxes get their first items and selection.
    READING_SETTINGS_NOW = true;
    std::vector<std::wstring> browsers, kinds;
    // Browser captions in EntryOf's order, so a combo box index is also an EntryOf index, as
    // ApplyFilter and Update_IC_Filter_ComboBoxen expect.
    for (int e = 0; e < 7; ++e) browsers.push_back(*EntryOf(e).Text);
    // ApplyFilter compares entries 1 to 3 with a record's Kind directly, so they must follow the
    // kind numbers that Update_IC_Filter_ComboBoxen counts as cache, cookie and history; entry 4
    // gathers the other kinds and URL history.
    kinds = {MESSAGE_IC_FILTER_TYP0, MESSAGE_IC_FILTER_TYP1_BM8, MESSAGE_IC_FILTER_TYP2, MESSAGE_IC_FILTER_TYP3_BM8,
             MESSAGE_IC_FILTER_TYP4};
    ComboBox_IC_Filter_Browser->SetItems(browsers);
    ComboBox_IC_Filter_Typ->SetItems(kinds);
    ComboBox_IC_Filter_Browser->SetItemIndex(0);
    ComboBox_IC_Filter_Typ->SetItemIndex(0);
    READING_SETTINGS_NOW = false;

    // Before any search the status asks the user to search; the page opens on the summary.
    SetStatus(MESSAGEHTML_IC_STATUS_CLICKSEARCH3, true);
    Refresh_Status_IC(0, 0);
    Update_IC_Filter_ComboBoxen();
    SummaryClick();
    Update_Zusammenfassung();
}

TForm_IC::~TForm_IC() {
    // The rows point into the engine's records: they go first.
    View->Clear();
}

void TForm_IC::CreateControls() {
    // The frame's bottom and top panels become the page's button and top bars.
    const cleaner_shell::TFrame frame = MakeFrame(L"Panel_Unten", L"Panel_Oben", kIcStatusHeight);
    Panel_Unten = frame.Buttons;
    Panel_Oben = frame.Top;

    // Top bar: back to the summary, check all or none, the browser list and the search.
    ComboBox_IC_Filter_Browser = &MakeTopBar(*Panel_Oben, L"ComboBox_IC_Filter_Browser");

    // Status: the big icon, the text, the figures and the progress.
    cleaner_shell::MakeStatusHead(*this, *Panel_Status, {Image_InfoBar, HTMLabel_Status}, 60);
    // Each counter pairs a caption label with a value label and gives their names and caption
    // text; Refresh_Status_IC writes the value labels.
    const cleaner_shell::TCounter figures[] = {
        {Label_IC_Total_DESC, Label_IC_Result_Found, L"Label_IC_Total_DESC", L"Label_IC_Result_Found", L"Gefunden:"},
        {Label_IC_Selected_DESC, Label_IC_Result_Selected, L"Label_IC_Selected_DESC", L"Label_IC_Result_Selected",
         L"Markiert:"},
        {Label_IC_Visible_DESC, Label_IC_Result_Visible, L"Label_IC_Visible_DESC", L"Label_IC_Result_Visible",
         L"Sichtbar:"},
        {Label_IC_MB_DESC, Label_IC_Result_MB, L"Label_IC_MB_DESC", L"Label_IC_Result_MB", L"Belegen:"}};
    MakeCounters(6, figures);
    ProgressBar_IC = &MakeProgressBar(L"ProgressBar_IC");

    // Content: the kind filter above the list, or the summary.
    Panel_Filter = &MakeAlignedPanel(*this, *Panel_Content, L"Panel_Filter", TAlign::alTop, kPageColor);
    // A fixed-height strip above the list holds the kind filter.
    Panel_Filter->SetHeight(30);
    Label_Filter_BM15 = &MakeControl<TLabel>(*this, *Panel_Filter, L"Label_Filter_BM15", 14, 8, 70, 16, true);
    Label_Filter_BM15->SetCaption(L"Anzeigen:");
    ComboBox_IC_Filter_Typ = &MakeControl<TComboBox>(*this, *Panel_Filter, L"ComboBox_IC_Filter_Typ", 86, 4, 180, 300);
    // The kind box runs the browser handler too: both filters end in FilterChange, which applies
    // both at once.
    ComboBox_IC_Filter_Typ->OnChange = [this](Component*) { ComboBox_IC_Filter_BrowserChange(); };
    // The name and location columns share what the size column leaves.
    VirtualDrawTree_IC = &MakeList(L"VirtualDrawTree_IC", 22, kIcColumns, {icColName, icColLocation});
    Panel_Zusammenfassung = &cleaner_shell::MakeSummaryBox(*this, *Panel_Content);
    // Registers the summary box with the base page as the area shown in place of the list.
    SetSummaryArea(*Panel_Zusammenfassung);

    // Bottom bar: back at the left, the commands at the right, deletion last.
    MakeBottomBar(*Panel_Unten);

    // Timers are made last, after every control they might touch exists.
    MakeTimers();
}

void TForm_IC::CreateNavigation() {
    // Button i gets kNaviIcons[i], so i must stay within the array's seven cells.
    MakeNavigation(
        kArrowIcon, VurnUnicodeSTButton_Navi,
        [](int i) { return kNaviIcons[i]; });
}

void TForm_IC::CreateMenu() {
    // The list's context menu; AdvPopupMenu_ICPopup enables its items each time it opens.
    AdvPopupMenu_IC = &MakeListMenu(L"AdvPopupMenu_IC");
    AddMenuItem(MenuItem_IC_MarkSelected, L"MenuItem_IC_MarkSelected", L"Ausgewählte Objekte zum Löschen markieren",
                [this] { MenuItem_IC_MarkSelectedClick(); });
    AddMenuItem(MenuItem_IC_UnmarkSelected, L"MenuItem_IC_UnmarkSelected",
                L"Ausgewählte Objekte nicht zum Löschen markieren", [this] { MenuItem_IC_UnmarkSelectedClick(); });
    // Enabled only when the selection holds a cookie of Internet Explorer, Firefox or Chrome.
    AddMenuItem(MenuItem_IC_MakeSafeCookies, L"MenuItem_IC_MakeSafeCookies",
                L"Ausgewählte Cookies als \"Sichere Cookies\" merken", [this] { MenuItem_IC_MakeSafeCookiesClick(); });
}

// ---------------------------------------------------------------- status

void TForm_IC::Refresh_Status_IC(int Offset_Selected, int64_t Offset_SelectedMB) {
    // Counts come from the view's records; found is the tree's row count instead.
    const TInternetCleanerView::TCounts c = View->Counts();
    const uint32_t found = VirtualDrawTree_IC->RootNodeCount();
    const bool any = found > 0;
    // Delete and report stay off while a run is busy or its Stop button is still live.
    const bool idle = !Busy() && !VurnButton_Stop->Enabled();
    VurnButton_SelectAll->SetEnabled(any && !summaryShown_);
    VurnButton_SelectNone->SetEnabled(any && !summaryShown_);
    VurnButton_Delete->SetEnabled(any && idle);
    VurnButton_Report->SetEnabled(any && idle);
    ShowCounters(!summaryShown_);
    // The offsets anticipate a check-box click. With 5 checked and an uncheck pending (offset -1),
    // 4 is stored; the max keeps the totals from dropping below 0.
    TotalSelected_for_SystemScan = std::max<int64_t>(0, int64_t(c.Checked) + Offset_Selected);
    SelectedMB_for_SystemScan = std::max<int64_t>(0, int64_t(c.CheckedBytes) + Offset_SelectedMB);
    const int64_t selectedVisible = int64_t(c.CheckedVisible) + Offset_Selected;
    // Deletion works on checked visible items only, as DeleteClick counts them, so none checked in
    // view turns it off.
    if (selectedVisible <= 0) VurnButton_Delete->SetEnabled(false);
    // With every row filtered out there is nothing to check or uncheck.
    if (c.Visible == 0) {
        VurnButton_SelectAll->SetEnabled(false);
        VurnButton_SelectNone->SetEnabled(false);
    }
    Label_IC_Result_Found->SetCaption(std::to_wstring(found));
    // Selected and bytes show the visible part, while the SystemScan totals above count hidden
    // checked items too.
    Label_IC_Result_Selected->SetCaption(std::to_wstring(std::max<int64_t>(0, selectedVisible)));
    Label_IC_Result_Visible->SetCaption(std::to_wstring(c.Visible));
    Label_IC_Result_MB->SetCaption(
        Text_FormatByteCount(std::max<int64_t>(0, int64_t(c.CheckedVisibleBytes) + Offset_SelectedMB)));
    Update_StatusText();
}

void TForm_IC::Update_StatusText() {
    // While Stop is enabled the run owns the status; StopClick disables it, after which updates
    // resume.
    if (VurnButton_Stop->Enabled()) return;  // a run writes its own status meanwhile
    const uint32_t count = VirtualDrawTree_IC->RootNodeCount();
    // With no rows, the status only changes once a search has run.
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
    // The extra sentence is added only when the delete button is on.
    if (VurnButton_Delete->Enabled()) text += L" " + MESSAGEHTML_IC_STATUS_FOUND_ADDER;
    // Fills the message with the row count, the checked total over all items and their byte count,
    // in that order.
    SetStatus(MsgHtml_Format(text, {std::to_wstring(count), std::to_wstring(TotalSelected_for_SystemScan),
                                    Text_FormatByteCount(SelectedMB_for_SystemScan)}),
              true);
}

void TForm_IC::Update_IC_Filter_ComboBoxen() {
    // The chosen indexes are kept, with -1 read as 0, because the kind items are replaced below.
    const int browserIndex = std::max(0, ComboBox_IC_Filter_Browser->ItemIndex());
    const int kindIndex = std::max(0, ComboBox_IC_Filter_Typ->ItemIndex());
    std::vector<std::wstring> browsers;
    uint32_t checked = 0;
    for (int e = 0; e < 7; ++e) {
        // Entry 0 counts every engine item; the others count by browser, which also writes a
        // checked count that this method leaves unused.
        const uint32_t n = e == 0 ? static_cast<uint32_t>(IC->Items.size()) : IC->CountByBrowser(EntryOf(e).Browser, checked);
        browsers.push_back(cleaner_shell::WithCount(*EntryOf(e).Text, n));
    }
    const int browser = EntryOf(browserIndex).Browser;
    const uint32_t inBrowser = browserIndex == 0 ? static_cast<uint32_t>(IC->Items.size()) : IC->CountByBrowser(browser, checked);
    // URL history is counted under the last kind entry only for all browsers or Internet Explorer.
    const bool withStore = browserIndex == 0 || browser == IC_BROWSER_IE;
    const std::vector<std::wstring> kinds = {
        cleaner_shell::WithCount(MESSAGE_IC_FILTER_TYP0, inBrowser),
        cleaner_shell::WithCount(MESSAGE_IC_FILTER_TYP1_BM8, IC->CountByBrowserAndKind(browser, IC_KIND_CACHE)),
        cleaner_shell::WithCount(MESSAGE_IC_FILTER_TYP2, IC->CountByBrowserAndKind(browser, IC_KIND_COOKIE)),
        cleaner_shell::WithCount(MESSAGE_IC_FILTER_TYP3_BM8, IC->CountByBrowserAndKind(browser, IC_KIND_HISTORY)),
        cleaner_shell::WithCount(MESSAGE_IC_FILTER_TYP4, IC->CountByBrowserAndKind(browser, IC_KIND_OTHER) +
                                              (withStore ? IC->CountByBrowserAndKind(browser, IC_KIND_URLHISTORY) : 0))};
    ComboBox_IC_Filter_Typ->SetItems(kinds);
    // Setting the old index again keeps the user's kind choice across the rebuild.
    ComboBox_IC_Filter_Typ->SetItemIndex(kindIndex);
    // The browser captions with counts go to the category buttons through ShowCategories.
    ShowCategories(browsers);
}

// One line for each of browser entries 1 to 6: its icon, entry number, checked count, found count
// and summary text.
void TForm_IC::SummaryLines(const std::function<void(const TSummaryLine&)>& add) {
    // Internet Explorer, Firefox, Opera, Chrome, Safari, Edge.
    for (int e = 1; e < 7; ++e) {
        const BrowserEntry& b = EntryOf(e);
        uint32_t checked = 0;
        const uint32_t found = IC->CountByBrowser(b.Browser, checked);
        add({b.Icon, e, checked, found, *b.SummaryHtml});
    }
}

// Null records are skipped; any cookie of Internet Explorer, Firefox or Chrome ends the search
// with true.
bool TForm_IC::IC_Auswahl_Contains_FilterableCookies() const {
    for (const TTreeData_IC* d : View->SelectedRecords())
        if (d && d->Kind == IC_KIND_COOKIE &&
            (d->Browser == IC_BROWSER_IE || d->Browser == IC_BROWSER_FIREFOX || d->Browser == IC_BROWSER_CHROME))
            return true;
    return false;
}

// ---------------------------------------------------------------- navigation and filters

int TForm_IC::ViewIcon(int button) const { return kNaviIcons[button]; }

// The kind filter is hidden and disabled while the summary is shown.
void TForm_IC::ViewChosen() {
    ComboBox_IC_Filter_Typ->SetEnabled(!summaryShown_);
    Panel_Filter->SetVisible(!summaryShown_);
}

// Kept as a named handler because the kind box, the search and the deletion all call it.
void TForm_IC::ComboBox_IC_Filter_BrowserChange() { FilterChange(); }

// Sets each record's Visible from the browser entry, the kind entry and the search text; the combo
// box indexes are read with -1 taken as 0.
void TForm_IC::ApplyFilter(const std::wstring& search) {
    const int browserEntry = std::max(0, ComboBox_IC_Filter_Browser->ItemIndex());
    const int kindEntry = std::max(0, ComboBox_IC_Filter_Typ->ItemIndex());
    // Upper-casing both sides makes the search case-blind: "abc" finds "C:\ABCD".
    const std::wstring text = Text_Upper(search);
    // Set when any record's visibility flips; FilterApplied reads it.
    shownChanged_ = false;
    for (TTreeData_IC& n : IC->Items) {
        bool visible = true;
        if (browserEntry >= 1 && n.Browser != EntryOf(browserEntry).Browser) visible = false;
        if (kindEntry >= 1 && kindEntry <= 3 && n.Kind != kindEntry) visible = false;
        if (kindEntry == 4 && n.Kind != IC_KIND_OTHER && n.Kind != IC_KIND_URLHISTORY) visible = false;
        if (visible && !text.empty()) {
            // A field shorter than the text can't contain it, so it is skipped without
            // upper-casing.
            const bool inPath = n.FilePath.size() >= text.size() && Text_Upper(n.FilePath).find(text) != std::wstring::npos;
            const bool inLocation =
                n.Location.size() >= text.size() && Text_Upper(n.Location).find(text) != std::wstring::npos;
            visible = inPath || inLocation;
        }
        if (n.Visible != visible) shownChanged_ = true;
        n.Visible = visible;
    }
}

// Runs after ApplyFilter and refreshes the filter counts.
void TForm_IC::FilterApplied() {
    // Another set of rows starts at its top: the place scrolled to in the last one may lie
    // past this one's end, which then shows its last rows or none.
    if (shownChanged_) VirtualDrawTree_IC->SetOffsetY(0);
    Update_IC_Filter_ComboBoxen();
}

// ---------------------------------------------------------------- running browsers

void TForm_IC::IC_WarnRunningBrowsers() {
    // Maps each browser entry to the option boxes that make its running state matter.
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
    // Internet Explorer is absent: only entries 2 to 6 are checked, all of which have a
    // HideWarning setting.
    for (const Warned& w : browsers) {
        const BrowserEntry& b = EntryOf(w.Entry);
        // No checked box for that browser means nothing of it is touched, so no warning.
        if (std::none_of(w.Boxes.begin(), w.Boxes.end(), [&](const auto* box) { return Checked(*box); })) continue;
        // Read on every run, so unchecking it in the options brings the warning back.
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

void TForm_IC::SearchClick() {
    // A second run can't start while one is busy or its Stop button is still live.
    if (VurnButton_Stop->Enabled() || Busy()) return;
    // The view is cleared before the engine because its rows point into the engine's records.
    View->Clear();
    IC->Clear();
    ReadEngineOptions();
    // The progress bar spans the engine's search steps.
    StartProgress(IC->SearchSteps());
    ShowInfoBarIcon(cleaner_shell::kSearchingIcon);
    Refresh_Status_IC(0, 0);
    SetRunning(true);
    SetStatus(MESSAGEHTML_IC_STATUS_SEARCHING_BM15, true);
    SetCountersSearching();
    Update_Zusammenfassung();
    IC->ResetCounters();
    bool firstStep = true;
    // On a false result the page returns at once and leaves its counters and status as they are.
    if (!RunLong(
            [&](WorkContext& work) {
                // The running-browser warning comes inside the long work, before the search reads
                // the browsers.
                IC_WarnRunningBrowsers();
                IC->Search(work);
            },
            [&](const std::wstring& step, WorkContext&) {
                // The summary is redrawn at each step after the first.
                if (!firstStep) Update_Zusammenfassung();
                firstStep = false;
                SetStatus(MESSAGEHTML_IC_STATUS_SEARCHING_BM15 + L" " + Text_HtmlEscape(step), false);
            }))
        return;

    // Marks a finished search, so an empty list now reads "nothing found", and resets the deletion
    // wording.
    searched_ = true;
    deletedLast_ = false;
    // Extension icons are assigned before Fill puts the records into the tree.
    View->AssignExtensionIcons();
    View->Fill();
    Stats_AddToCounter(L"Files_scanned", IC->FilesFound);
    Stats_AddToCounter(L"Folders_scanned", IC->FoldersScanned);
    Stats_AddToCounter(L"Registry_ValuesScanned", IC->RegistryValuesScanned);
    Stats_AddToCounter(L"DBEntries_scanned", IC->EntriesScanned);
    for (const std::wstring& e : IC->Errors) DebugLine(L"InternetCleaner: " + e);
    SetRunning(false);
    EndProgress();
    // Applies the current filters to the new records.
    ComboBox_IC_Filter_BrowserChange();
    View->Resort();
    // Warns once, after the search, about databases the engine left alone.
    ShowRefusedDatabases();
    ShowViewIcon();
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

// Asks the running work to stop and disables the button at once, so a second click does nothing
// and status updates resume.
void TForm_IC::StopClick() {
    RequestStop();
    VurnButton_Stop->SetEnabled(false);
}

// ---------------------------------------------------------------- deletion

void TForm_IC::DeleteClick() {
    if (VurnButton_Stop->Enabled() || Busy()) return;
    // Only checked rows in the current filter count, matching Refresh_Status_IC's delete rule.
    const uint32_t n = View->Counts().CheckedVisible;
    if (n == 0) {
        Host().Show_Info(Text_HtmlEscape(MESSAGE_IC_NOTHINTODELETE));
        return;
    }
    SetRunning(true);
    SetStatus(MESSAGEHTML_IC_STATUS_DELETING, false);
    // The progress bar spans the number of items to delete.
    StartProgress(static_cast<int>(n));
    // Options are read again so a deletion follows, for example, the current KeepCookies choice.
    ReadEngineOptions();
    if (!RunLong([&](WorkContext& work) {
            Update_Zusammenfassung();
            IC_WarnRunningBrowsers();
            IC->Delete(work);
        }))
        return;

    // Rows are cleared before RemoveDeletedNodes, which takes records out of the engine that the
    // rows point into.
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
    // Makes Update_StatusText use the "deleted" wording once nothing is left to select or delete.
    deletedLast_ = true;
    SetRunning(false);
    EndProgress();
    // Re-applies the filters to what is left after the deletion.
    ComboBox_IC_Filter_BrowserChange();
    VirtualDrawTree_IC->Invalidate();
    Update_IC_Filter_ComboBoxen();
    Update_Zusammenfassung();
    // What the deletion did stays in the status until the next change of the list: the
    // items that left it, which are shown ones only.
    const uint64_t deleted = IC->Report().Deleted;
    SetStatus(Msg_Format(Msg_ForCount(deleted, MESSAGEHTML_IC_STATUS_DELETED, MESSAGEHTML_IC_STATUS_DELETED_ONE),
                         {std::to_wstring(deleted)}),
              true);
}

// ---------------------------------------------------------------- check marks, menu, report

void TForm_IC::AdvPopupMenu_ICPopup() {
    // Marking and unmarking need at least one selected row.
    const bool any = !View->SelectedRecords().empty();
    MenuItem_IC_MarkSelected->Enabled = any;
    MenuItem_IC_UnmarkSelected->Enabled = any;
    MenuItem_IC_MakeSafeCookies->Enabled = IC_Auswahl_Contains_FilterableCookies();
}

void TForm_IC::MenuItem_IC_MarkSelectedClick() { CheckSelectedRows(true); }

void TForm_IC::MenuItem_IC_UnmarkSelectedClick() { CheckSelectedRows(false); }

void TForm_IC::MenuItem_IC_MakeSafeCookiesClick() {
    // Nothing happens unless the user answers yes; yes is the default answer.
    if (Host().AskYesOrNo(Text_HtmlEscape(MESSAGE_IC_SURESAFECOOKIE), kYes) != kYes) return;
    IC->Places.SafeCookiesFile = SafeCookiesFile();
    // Works on the selected records; the tree is redrawn and the counts refreshed afterwards.
    IC->MakeSafeCookies(View->SelectedRecords());
    VirtualDrawTree_IC->Invalidate();
    Refresh_Status_IC(0, 0);
}

void TForm_IC::ReportClick() {
    // The report goes to a fixed file in the program folder, stamped with the current time, and is
    // opened only when writing succeeds; with no items nothing is written.
    const std::wstring file = Host().Places().ProgramFolder + L"\\IC_export.txt";
    if (IC->Items.empty()) return;
    if (IC_WriteReport(file, IC->Items, DateTime_ToText(DateTime_Now()))) Host().ShellOpen(file);
}
