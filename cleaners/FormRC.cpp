// The registry cleaner page. The engine (TRegistryCleaner) searches, deletes with backup and
// writes the report; the view unit puts its findings into the tree; the summary panel draws
// the categories; the page asks its host for everything of the product and runs searches and
// deletions as long work.
#include "FormRC.h"

#include "HTMLabel.h"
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
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "work_context.h"

#include <algorithm>
#include <functional>

using namespace zq::ui;
namespace rc_set = settings::registry_cleaner;

namespace {

// Passed to MakeFrame with the names of the bottom and top panels when CreateControls builds the
// page's frame.
constexpr int kRcStatusHeight = 88;

// The list has one column, 590 wide; MakeList in CreateControls gets this table.
constexpr ColumnDesign kRcColumns[] = {{L"Problembeschreibung", 590}};

// Icon cells by category (0: all).
constexpr int kRcCategoryIcons[] = {59, 181, 184, 182, 179, 186, 178, 180, 150, 127, 51, 165, 86};
// Each category button needs its own icon cell, and CategoryIcon indexes this table up to
// kCategoryButtons - 1, so a table of the wrong length stops the build instead of reading past its
// end.
static_assert(std::size(kRcCategoryIcons) == TForm_RC::kCategoryButtons);

// Shown by DeleteClick when the engine cannot open its backup; the <br> tags break lines in the
// HTML message.
const wchar_t kBackupError[] =
    L"Error creating backup-file! Operation aborted.<br>Possible causes:<br>- Disk full<br>-Insufficient rights<br>"
    L"- Operation blocked by another Software (Security-Software)";

// Maps categories 1 to RC_CATEGORY_COUNT to their summary texts, in table order, for the summary
// lines.
const std::wstring& RcSummaryMessage(int category) {
    // A function-local static, so the reference returned for an unknown category stays valid after
    // the call returns.
    static const std::wstring none;
    const std::wstring* texts[] = {nullptr,
                                   &MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_1,
                                   &MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_2,
                                   &MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_3,
                                   &MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_4,
                                   &MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_5,
                                   &MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_6,
                                   &MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_7,
                                   &MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_8,
                                   &MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_9,
                                   &MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_10,
                                   &MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_11,
                                   &MESSAGEHTML_RC_ZUSAMMENFASSUNG_TEXT_ID_12};
    // The range check starts at 1, so the null entry for category 0 (all) is never dereferenced; 0
    // and values out of range get the empty text.
    return category >= 1 && category <= RC_CATEGORY_COUNT ? *texts[category] : none;
}

// Separators spaced, as the status shows key paths so that they can wrap.
std::wstring Spaced(std::wstring text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\\') out += L" \\ ";
        else if (c == L'-') out += L" - ";
        else out += c;
    }
    return out;
}

// A path shortened in its middle: the first name, "…" and the last `kept` names.
std::wstring PathWithoutMiddle(const std::wstring& path, size_t kept) {
    // Splits the path at each backslash. An empty path gives one empty name, and a trailing
    // backslash gives an empty last name.
    std::vector<std::wstring> names;
    for (size_t start = 0;;) {
        const size_t end = path.find(L'\\', start);
        // When no further backslash is found, npos takes the rest of the path as the last name.
        names.push_back(path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    // `kept` counts names after the first, so a path is cut only when at least one name lies
    // between the first name and the kept ones. With A\B\C\D\E, kept 4 or more returns the path
    // whole, and kept 2 gives A\…\D\E.
    if (names.size() <= kept + 1) return path;
    std::wstring out = names.front() + L"\\\u2026";
    for (size_t i = names.size() - kept; i < names.size(); ++i) out += L"\\" + names[i];
    return out;
}

// The status text of a finding with its paths whole when it fits the label, else with
// names left out in the middle of the longer path first: the label cannot scroll, and
// a text cut at its edge loses the last names, which tell most.
std::wstring FittedPathsText(const THTMLabel& label, const std::function<std::wstring(const std::wstring&, const std::wstring&)>& format,
                             const std::wstring& value, const std::wstring& key) {
    // Counts names as separators plus one, so the empty value of a key-only finding counts 1 and
    // is never shortened.
    const auto names = [](const std::wstring& path) { return size_t(std::count(path.begin(), path.end(), L'\\')) + 1; };
    // Measures with the label's own font, images, wrapping and width, so the test height matches
    // what the label will show.
    const HtmlRenderOptions options{label.Font(), label.Images, label.WordWrap, label.Width()};
    // A text fits when the height (cy) that Html_Render reports is no taller than the label.
    const auto fits = [&](const std::wstring& html) { return Html_Render(nullptr, html, options, 0, 0, false).cy <= label.Height(); };
    // Starts from each path's full name count. The first step or two leave a path whole (see
    // PathWithoutMiddle), so the loop only starts cutting from the count minus two.
    size_t keptValue = names(value), keptKey = names(key);
    std::wstring html = format(Spaced(value), Spaced(key));
    // Ends when the text fits or both paths are down to one kept name; the last text is then
    // returned even if it still overflows.
    while (!fits(html) && (keptValue > 1 || keptKey > 1)) {
        // The key gives up a name while it keeps at least as many as the value, or when the value
        // cannot shrink; otherwise the value does. With key 4 and value 4 kept, the key drops to
        // 3, then the value to 3, and they alternate.
        if (keptKey > 1 && (keptKey >= keptValue || keptValue <= 1)) --keptKey;
        else --keptValue;
        html = format(Spaced(PathWithoutMiddle(value, keptValue)), Spaced(PathWithoutMiddle(key, keptKey)));
    }
    return html;
}

// The part of the options that finds a category's findings.
const zq::TSetting<bool>* SettingOfCategory(int category) {
    // Returns the first option whose entry in PartCategories names this category, so Parts and
    // PartCategories are read as lists in the same order. It gives null when no option covers the
    // category.
    for (size_t i = 0; i < std::size(rc_set::Parts); ++i)
        if (rc_set::PartCategories[i] == category) return rc_set::Parts[i];
    return nullptr;
}

} // namespace

// A namespace-scope TModulePageRegistration for TForm_RC under MODULE_RC, built during static
// initialisation.
const TModulePageRegistration<TForm_RC> rcRegistration(MODULE_RC);

// ---------------------------------------------------------------- categories

int TForm_RC::CategoryIcon(int category) {
    // Category 0 (all) has its own icon, and numbers outside the buttons get -1.
    return category >= 0 && category < kCategoryButtons ? kRcCategoryIcons[category] : -1;
}

std::wstring TForm_RC::CategoryCaption(int category) { return RC_CategoryCaption(category); }

// Entry 0 (all) and categories with no option stay false. The others take the stored option, and
// SearchClick hands the array to the engine as the categories to search.
std::array<bool, RC_CATEGORY_COUNT + 1> TForm_RC::EnabledCategories() const {
    const TPagePlaces& places = Host().Places();
    std::array<bool, RC_CATEGORY_COUNT + 1> enabled{};
    for (int c = 1; c <= RC_CATEGORY_COUNT; ++c)
        if (const zq::TSetting<bool>* s = SettingOfCategory(c)) enabled[size_t(c)] = s->Read(places.OptionsRoot, places.OptionsKey);
    return enabled;
}

int TForm_RC::CurrentCategory() const {
    // Without the combo, or with no entry chosen (-1), the filter is category 0, all findings.
    const int k = ComboBox_RC_Filter ? ComboBox_RC_Filter->ItemIndex() : 0;
    return k < 0 ? 0 : k;
}

// ---------------------------------------------------------------- creation

TForm_RC::TForm_RC(TModuleHost& host) : TCleanerPage(host) {
    Name = L"Form_RC";
    SetCaption(MESSAGE_MODULNAME_RC);
    const TPagePlaces& places = Host().Places();
    // Both paths are built from the program folder that the host reports. ReportClick writes and
    // opens ReportFile, while the exception menu and the search read ExceptionsFile.
    ExceptionsFile = places.ProgramFolder + L"\\data\\rc_exceptions.txt";
    ReportFile = places.ProgramFolder + L"\\RC_export.txt";
    BackupsFolder = places.BackupsFolder;
    // Copied from the global at construction and used by RC_StatusKeyText to build the status text
    // of a finding.
    UserHivePrefix = g_UserHivePrefix;
    RC = std::make_unique<TRegistryCleaner>();

    // The controls, navigation and menu must exist before the view attaches to the tree and
    // FinishControls runs.
    CreateControls();
    CreateNavigation();
    CreateMenu();
    View = std::make_unique<TRegistryCleanerView>(*RC);
    View->AttachTree(*VirtualDrawTree_RC);
    SetList(*View);
    FinishControls();

    SetStatus(MESSAGEHTML_RC_STATUS_CLICKSEARCH, true);
    // READING_SETTINGS_NOW is raised only while the combo gets one caption per category button and
    // is set to entry 0, all.
    READING_SETTINGS_NOW = true;
    std::vector<std::wstring> items;
    for (int c = 0; c < kCategoryButtons; ++c) items.push_back(CategoryCaption(c));
    ComboBox_RC_Filter->SetItems(items);
    ComboBox_RC_Filter->SetItemIndex(0);
    READING_SETTINGS_NOW = false;
    // With no findings yet, this disables every command button and shows zero counts. The page
    // then opens on the summary with zero counts per category.
    Refresh_Status_RC(0);
    SummaryClick();
    Update_RC_Filter_ComboBoxen();
    Update_Zusammenfassung();
}

TForm_RC::~TForm_RC() {
    // The rows point into the engine's records: they go first.
    View->Clear();
}

void TForm_RC::CreateControls() {
    // The frame gives the bottom and top panels, and kRcStatusHeight is passed as the third
    // argument.
    const cleaner_shell::TFrame frame = MakeFrame(L"Panel_Unten", L"Panel_Oben", kRcStatusHeight);
    Panel_Unten = frame.Buttons;
    Panel_Oben = frame.Top;

    // Top bar: back to the summary, check all or none, the category list and the search.
    ComboBox_RC_Filter = &MakeTopBar(*Panel_Oben, L"ComboBox_RC_Filter");

    // Status: the big icon, the text, the counters and the progress.
    cleaner_shell::MakeStatusHead(*this, *Panel_Status, {Image_InfoBar, HTMLabel_Status}, 70);
    // Three label pairs: found, checked and visible. Each pair joins a caption with the label that
    // Refresh_Status_RC fills.
    const cleaner_shell::TCounter counters[] = {
        {Label_RC_Total_DESC, Label_RC_Result_Found, L"Label_RC_Total_DESC", L"Label_RC_Result_Found", L"Gefunden:"},
        {Label_RC_Selected_DESC, Label_RC_Result_Selected, L"Label_RC_Selected_DESC", L"Label_RC_Result_Selected",
         L"Markiert:"},
        {Label_RC_Visible_DESC, Label_RC_Result_Visible, L"Label_RC_Visible_DESC", L"Label_RC_Result_Visible",
         L"Sichtbar:"}};
    MakeCounters(10, counters);
    ProgressBar_RC = &MakeProgressBar(L"ProgressBar_RC");

    // Content: the list, or the summary with its delete button.
    VirtualDrawTree_RC = &MakeList(L"VirtualDrawTree_RC", 34, kRcColumns, {0});
    // Moving the focus rewrites the status with the focused finding's paths.
    VirtualDrawTree_RC->OnFocusChanged = [this](TVirtualDrawTree&, PVirtualNode, int) { VirtualDrawTree_RCChange(); };

    // The summary's delete picture runs the same DeleteClick as the delete button, so the same
    // guards apply.
    cleaner_shell::MakeSummaryArea(*this, *Panel_Content,
                                   {Panel_SummaryArea, TolvekMouseImage3State_Delete, Panel_Zusammenfassung},
                                   [this] { DeleteClick(); });
    SetSummaryArea(*Panel_SummaryArea);

    // Bottom bar: back at the left, the commands at the right, deletion last.
    MakeBottomBar(*Panel_Unten);

    // The timer callback shows the growing number of findings. SearchClick enables the timer only
    // around RC->Search.
    MakeTimers([this] { VurnThreadTimer_Count_FundeTimer(); });
}

void TForm_RC::CreateNavigation() {
    // The navigation buttons take their icons from CategoryIcon by button index.
    MakeNavigation(
        192, VurnUnicodeSTButton_Navi,
        [](int i) { return CategoryIcon(i); });
}

void TForm_RC::CreateMenu() {
    // AdvPopupMenu_RCPopup enables these items from the number of selected rows each time the menu
    // opens.
    AdvPopupMenu_RC = &MakeListMenu(L"AdvPopupMenu_RC");
    AddMenuItem(MenuItem_RC_MarkSelected, L"MenuItem_RC_MarkSelected", L"Ausgewählte Einträge zum Löschen markieren",
                [this] { MenuItem_RC_MarkSelectedClick(); });
    AddMenuItem(MenuItem_RC_UnmarkSelected, L"MenuItem_RC_UnmarkSelected",
                L"Ausgewählte Einträge nicht zum Löschen markieren", [this] { MenuItem_RC_UnmarkSelectedClick(); });
    AddMenuItem(MenuItem_RC_AddToExceptions, L"MenuItem_RC_AddToExceptions",
                L"Ausgewählte Einträge als Ausnahmen festlegen", [this] { MenuItem_RC_AddToExceptionsClick(); });
    AddMenuSeparator(L"MenuItem_RC_Separator");
    AddMenuItem(MenuItem_RC_OpenInRegEdit, L"MenuItem_RC_OpenInRegEdit", L"Ausgewählten Eintrag in Regedit öffnen",
                [this] { MenuItem_RC_OpenInRegEditClick(); });
}

// ---------------------------------------------------------------- status

void TForm_RC::VurnThreadTimer_Count_FundeTimer() {
    // The timer can still fire while the application closes; the label is then left untouched.
    if (Host().ApplicationClosing()) return;
    Label_RC_Result_Found->SetCaption(std::to_wstring(RC->Findings.size()));
}

// Offset_Selected is added to the checked count. Every call in this file passes 0.
void TForm_RC::Refresh_Status_RC(int Offset_Selected) {
    const TRegistryCleanerView::TCounts c = View->Counts();
    const bool hasFindings = !RC->Findings.empty();
    // Idle means neither long work is running nor the stop button is live. Commands stay off while
    // either holds.
    const bool idle = !Busy() && !VurnButton_Stop->Enabled();
    // Check all and check none act on list rows, so the summary view disables them.
    VurnButton_SelectAll->SetEnabled(hasFindings && idle && !summaryShown_);
    VurnButton_SelectNone->SetEnabled(hasFindings && idle && !summaryShown_);
    VurnButton_Delete->SetEnabled(hasFindings && idle);
    VurnButton_Report->SetEnabled(hasFindings && idle);
    const int64_t selected = int64_t(c.CheckedVisible) + Offset_Selected;
    // The delete button counts only checked rows that are visible. The summary picture below
    // counts every checked finding, so a filter hiding all checked rows disables the button but
    // not the picture.
    if (selected <= 0) VurnButton_Delete->SetEnabled(false);
    // The summary's delete picture is there only while it can delete something.
    TolvekMouseImage3State_Delete->SetVisible(hasFindings && idle && int64_t(c.Checked) + Offset_Selected > 0);
    ShowCounters(!summaryShown_);
    Label_RC_Result_Found->SetCaption(std::to_wstring(RC->Findings.size()));
    // Clamped so that a negative offset never shows a count below zero.
    Label_RC_Result_Selected->SetCaption(std::to_wstring(std::max<int64_t>(0, selected)));
    Label_RC_Result_Visible->SetCaption(std::to_wstring(c.Visible));
}

void TForm_RC::VirtualDrawTree_RCChange() {
    const std::vector<TTreeData_RC_Finding*> selected = View->SelectedRecords();
    // Only the first selected record is described. A null record falls through to the general
    // status.
    if (!selected.empty() && selected.front()) {
        const TTreeData_RC_Finding& f = *selected.front();
        const std::wstring key = RC_StatusKeyText(f, UserHivePrefix);
        // A finding that deletes the key and no value shows the key alone. Its empty value path
        // counts one name and is never cut.
        if (f.DeleteKey && !f.DeleteValue) {
            SetStatus(FittedPathsText(*HTMLabel_Status,
                                      [](const std::wstring&, const std::wstring& k) {
                                          return MsgHtml_Format(MESSAGEHTML_RC_STATUS_ACTION_SELECTED_DELETE_KEY_BM15, {k});
                                      },
                                      L"", key),
                      true);
        } else {
            // An empty value name stands for the key's default value and is shown as "(default)".
            const std::wstring value = f.DeleteValueName.empty() ? L"(default)" : f.DeleteValueName;
            SetStatus(FittedPathsText(*HTMLabel_Status,
                                      [](const std::wstring& v, const std::wstring& k) {
                                          return MsgHtml_Format(MESSAGEHTML_RC_STATUS_ACTION_SELECTED_DELETE_VALUE_BM15,
                                                                {v, k});
                                      },
                                      value, key),
                      true);
        }
        return;
    }
    // Before the first search ends, a cleared selection leaves the status as it is.
    if (!ANY_SEARCH_DONE) return;
    if (RC->Findings.empty()) {
        SetStatus(MESSAGEHTML_RC_STATUS_NOTHINGFOUND, true);
        return;
    }
    const std::wstring found = std::to_wstring(RC->Findings.size());
    // With findings but check all and delete both off outside the summary, the status reports them
    // as deleted.
    if (!VurnButton_SelectAll->Enabled() && !VurnButton_Delete->Enabled() && !summaryShown_) {
        SetStatus(MsgHtml_Format(MESSAGEHTML_RC_STATUS_DELETED_OCO, {found}), true);
        return;
    }
    const size_t checked = RC->Findings_CountChecked();
    // Msg_ForCounts picks a text variant from the found and checked counts, for example when only
    // one is found or one is checked.
    std::wstring text = MsgHtml_Format(Msg_ForCounts(RC->Findings.size(), checked, MESSAGEHTML_RC_STATUS_FOUND_BM15,
                                                     MESSAGEHTML_RC_STATUS_FOUND_BM15_ONE,
                                                     MESSAGEHTML_RC_STATUS_FOUND_BM15_ONECHECKED),
                                       {found, std::to_wstring(checked)});
    // The hint about deletion is added only while the delete button is enabled, so
    // Refresh_Status_RC must run before this.
    if (VurnButton_Delete->Enabled()) text += L" " + MESSAGEHTML_RC_STATUS_FOUND_ADDER;
    SetStatus(text, true);
}

// Each combo entry gets its category's finding count. Entry 0 counts all findings, so its caption
// shows the total.
void TForm_RC::Update_RC_Filter_ComboBoxen() {
    std::vector<std::wstring> items;
    for (int c = 0; c < kCategoryButtons; ++c) {
        const uint64_t count = c == 0 ? RC->Findings.size() : RC->Findings_CountByCategory(c);
        items.push_back(cleaner_shell::WithCount(CategoryCaption(c), count));
    }
    ShowCategories(items);
}

// One line per category 1 to RC_CATEGORY_COUNT: its icon, checked count, total count and HTML
// text. The caption is escaped, and %col% is left in place as a placeholder.
void TForm_RC::SummaryLines(const std::function<void(const TSummaryLine&)>& add) {
    for (int c = 1; c <= RC_CATEGORY_COUNT; ++c)
        add({kRcCategoryIcons[c], c, RC->Findings_CountCheckedByCategory(c), RC->Findings_CountByCategory(c),
             L"<b><FONT color=\"%col%\">" + Text_HtmlEscape(CategoryCaption(c)) + L"</FONT></b><br>" +
                 RcSummaryMessage(c)});
}

// ---------------------------------------------------------------- navigation and filter

void TForm_RC::ViewChosen() {
    // A list opens with its first finding selected, and the status tells of it.
    VirtualDrawTree_RC->ClearSelection();
    // In the list view the first visible top-level row is selected and focused. The summary only
    // loses the selection.
    if (!summaryShown_) {
        for (PVirtualNode n = VirtualDrawTree_RC->GetFirst(); n; n = VirtualDrawTree_RC->GetNextSibling(n)) {
            if (!VirtualDrawTree_RC->IsVisible(n)) continue;
            VirtualDrawTree_RC->SetSelected(n, true);
            VirtualDrawTree_RC->SetFocusedNode(n);
            break;
        }
    }
    // Called even with nothing selected, so the general status is written.
    VirtualDrawTree_RCChange();
}

void TForm_RC::ComboBox_RC_FilterChange() { FilterChange(); }

// The engine filters its findings by the chosen category and the search text.
void TForm_RC::ApplyFilter(const std::wstring& text) { RC->Findings_ApplyFilter(CurrentCategory(), text); }

// ---------------------------------------------------------------- search

void TForm_RC::SetRunning(bool running) {
    TCleanerPage::SetRunning(running);
    // The tree takes no input during a run. SetRunning(false) re-enables it, and Refresh_Status_RC
    // decides the buttons again.
    VirtualDrawTree_RC->SetEnabled(!running);
    if (running) {
        for (TVurnButton* b : {VurnButton_SelectAll, VurnButton_SelectNone}) b->SetEnabled(false);
        TolvekMouseImage3State_Delete->SetVisible(false);
    }
}

void TForm_RC::SearchClick() {
    // A second click during a search or deletion does nothing.
    if (VurnButton_Stop->Enabled() || Busy()) return;
    const TPagePlaces& places = Host().Places();
    const std::array<bool, RC_CATEGORY_COUNT + 1> enabled = EnabledCategories();
    // Options are read before the findings are dropped, so the search uses what is stored now.
    RC->OnlyFixedDrives = rc_set::IgnoreNoHDDs.Read(places.OptionsRoot, places.OptionsKey);
    RC->ClearCounters();
    RC->Categories = enabled;
    // The view is cleared before Findings, because its rows point into the engine's records.
    View->Clear();
    RC->Findings.clear();
    VirtualDrawTree_RC->Invalidate();
    Update_RC_Filter_ComboBoxen();
    Refresh_Status_RC(0);

    SetRunning(true);
    SetCountersSearching();
    StartProgress(RC->SearchSteps());
    SetStatus(MESSAGEHTML_RC_STATUS_SEARCHING_BM15, false);
    ShowInfoBarIcon(cleaner_shell::kSearchingIcon);
    // GetTickCount wraps, but unsigned DWORD subtraction still gives the elapsed time.
    const DWORD start = ::GetTickCount();
    bool firstGroup = true;
    const bool open = RunLong(
        [&](WorkContext& work) {
            Update_Zusammenfassung();
            VurnThreadTimer_Count_Funde->SetEnabled(true);
            RC->Search(work);
            VurnThreadTimer_Count_Funde->SetEnabled(false);
        },
        [&](const std::wstring& group, WorkContext& work) {
            // The worker already updated the summary before searching, so the first group skips
            // that update.
            if (!firstGroup) Update_Zusammenfassung();
            firstGroup = false;
            SetStatus(MESSAGEHTML_RC_STATUS_SEARCHING_BM15 + L" " + Text_HtmlEscape(group), false);
            // Pumps messages so the group name is drawn while the search runs.
            work.PumpNow();
        });
    // The window is going away: nothing of the page is touched any more.
    if (!open) return;
    // Applies the exceptions loaded from the file after the search ends, so the view is filled
    // only with what is left.
    RC->ApplyExceptions(RC_Exceptions_Load(ExceptionsFile));
    DebugLine(L"RC-Search took ms=" + std::to_wstring(::GetTickCount() - start));

    // Lets VirtualDrawTree_RCChange report results instead of leaving the status as it was.
    ANY_SEARCH_DONE = true;
    Stats_AddToCounter(L"Registry_ValuesScanned", RC->ValuesScanned);
    Stats_AddToCounter(L"Registry_KeysScanned", RC->KeysScanned);
    View->Fill();
    SetRunning(false);
    ComboBox_RC_FilterChange();
    EndProgress();
    ShowViewIcon();
    Update_RC_Filter_ComboBoxen();
    Update_Zusammenfassung();
    // Must come before VirtualDrawTree_RCChange, which reads the button states set here.
    Refresh_Status_RC(0);
    VirtualDrawTree_RCChange();
}

// ---------------------------------------------------------------- deletion

void TForm_RC::DeleteClick() {
    if (VurnButton_Stop->Enabled() || Busy()) return;
    // Counts every checked finding, hidden or shown. With none checked, the click does nothing.
    const uint32_t n = RC->Findings_CountChecked();
    if (n == 0) return;
    RC->BackupsFolder = BackupsFolder;
    // Described before the run starts, so that a folder that takes no backup stops it here.
    if (!RC->OpenBackup()) {
        // The run is not started, so no key is touched without a backup open.
        Host().Show_Error(kBackupError);
        return;
    }
    SetRunning(true);
    SetStatus(MESSAGEHTML_RC_STATUS_DELETING, true);
    StartProgress(int(n));
    // RunLong returns false when the window is going away; the page is then left as it is.
    if (!RunLong([&](WorkContext& work) {
            Update_Zusammenfassung();
            RC->Delete(work);
        }))
        return;

    // The rows go before the records they point into are removed.
    View->Clear();
    RC->Findings_RemoveDeleted();
    View->Fill();
    Stats_AddToCounter(L"Registry_ValuesDeleted", RC->ValuesDeleted);
    Stats_AddToCounter(L"Registry_KeysDeleted", RC->KeysDeleted);
    SetRunning(false);
    EndProgress();
    const uint32_t left = RC->Findings_CountChecked();
    // Findings still checked after the run are counted as failed. The min keeps the subtraction
    // from wrapping if more are checked than before. For example, 10 checked with 2 left gives 8
    // deleted and 2 failed.
    const uint32_t deleted = n - std::min(n, left);
    Update_Zusammenfassung();
    if (deleted == n)
        SetStatus(MsgHtml_Format(Msg_ForCount(deleted, MESSAGEHTML_RC_STATUS_DELETED, MESSAGEHTML_RC_STATUS_DELETED_ONE),
                                 {std::to_wstring(deleted)}),
                  true);
    else
        SetStatus(MsgHtml_Format(Msg_ForCounts(deleted, n - deleted, MESSAGEHTML_RC_STATUS_DELETEDERRORS,
                                               MESSAGEHTML_RC_STATUS_DELETEDERRORS_ONE,
                                               MESSAGEHTML_RC_STATUS_DELETEDERRORS_ONEFAILED),
                                 {std::to_wstring(deleted), std::to_wstring(n - deleted)}),
                  true);
    Update_RC_Filter_ComboBoxen();
    ComboBox_RC_FilterChange();
    VirtualDrawTree_RC->Invalidate();
}

// ---------------------------------------------------------------- check marks, menu, report

void TForm_RC::AdvPopupMenu_RCPopup() {
    // Counts the selected rows, which decide which menu items are usable.
    const size_t selected = View->SelectedRecords().size();
    for (TMenuItem* it : {MenuItem_RC_MarkSelected, MenuItem_RC_UnmarkSelected, MenuItem_RC_AddToExceptions})
        it->Enabled = selected > 0;
    // Opening in the registry editor needs exactly one selected row; the other items need at least
    // one.
    MenuItem_RC_OpenInRegEdit->Enabled = selected == 1;
}

// Checks the selected rows through the base page's CheckSelectedRows.
void TForm_RC::MenuItem_RC_MarkSelectedClick() { CheckSelectedRows(true); }

void TForm_RC::MenuItem_RC_UnmarkSelectedClick() { CheckSelectedRows(false); }

void TForm_RC::MenuItem_RC_AddToExceptionsClick() {
    const std::vector<TTreeData_RC_Finding*> selected = View->SelectedRecords();
    if (selected.empty() || Busy() || VurnButton_Stop->Enabled()) return;
    // Asks for confirmation with a text that fits the count, with Yes as the default answer.
    if (Host().AskYesOrNo(MsgHtml_Format(Msg_ForCount(selected.size(), MESSAGEHTML_RC_SURETO_ADDEXCEPTIONS,
                                                        MESSAGEHTML_RC_SURETO_ADDEXCEPTIONS_ONE),
                                           {std::to_wstring(selected.size())}),
                          IDYES) != IDYES)
        return;
    // The stored list first: the options dialog may have changed it since the search.
    std::vector<TRC_Exception> list = RC_Exceptions_Load(ExceptionsFile);
    // Null records are skipped. A finding already matched by the list is not added again, so the
    // file holds no duplicates.
    for (TTreeData_RC_Finding* f : selected) {
        if (!f) continue;
        const TRC_Exception e = RC_ExceptionOf(*f);
        if (!RC_Exceptions_Match(e.Kind, e.RootName, e.Key, list, e.ValueName))
            RC_Exceptions_AddItem(e.Kind, e.RootName, e.Key, list, e.ValueName);
        f->Deleted = true;  // leaves the list like a deleted finding
    }
    // The view is cleared before the findings marked deleted are removed, because its rows point
    // into them.
    View->Clear();
    RC->Findings_RemoveDeleted();
    View->Fill();
    Refresh_Status_RC(0);
    Update_RC_Filter_ComboBoxen();
    ComboBox_RC_FilterChange();
    // The list is saved last. A failed save is only logged, and the findings are already gone from
    // the list.
    if (!RC_Exceptions_Save(ExceptionsFile, list)) DebugLine(L"*** ERROR: registry cleaner exceptions not saved");
}

void TForm_RC::MenuItem_RC_OpenInRegEditClick() {
    const std::vector<TTreeData_RC_Finding*> selected = View->SelectedRecords();
    if (selected.empty() || !selected.front()) return;
    const TTreeData_RC_Finding& f = *selected.front();
    // Joins the root's name and the key path with a backslash for the host to open.
    Host().OpenInRegEdit(Reg_RootKeyName(f.DeleteRoot) + L"\\" + f.DeleteKeyPath);
}

void TForm_RC::ReportClick() {
    // The report is written with the current time and opened only if writing succeeded.
    if (RC->Report_Write(ReportFile, DateTime_Now())) Host().ShellOpen(ReportFile);
}
