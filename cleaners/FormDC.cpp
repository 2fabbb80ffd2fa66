// The drive cleaner page. The engine (TDriveCleaner) scans, deletes and writes the report;
// the view unit puts its records into the tree; the summary panel draws the categories; the
// page asks its host for everything of the product and runs scans and deletions as long work.
#include "FormDC.h"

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
#include "vurn_disk.h"
#include "work_context.h"
#include "ui_builders.h"
#include "ui_gdi.h"
#include "win_handles.h"

#include <algorithm>

using namespace zq::ui;

namespace {

// Room for the longest status: a deletion's result with files that failed and files kept
// on purpose takes six lines in German.
constexpr int kDcStatusHeight = 96;
// The status text fits inside the 96-pixel status bar: starting 4 pixels down, it ends at 88.
constexpr int kDcStatusTextHeight = 84;

// Icon cells of the categories by category index (0 all, 1..13 the types' positions, then
// the manual scan's pattern groups and the user's own patterns).
constexpr int kDcCategoryIcons[] = {59, 194, 193, 199, 198, 65, 51, 174, 19, 138, 183, 195, 127, 85, 143, 170};

// Design widths of the list's four columns. The folder column is passed to MakeList as the one
// that takes the remaining width, and FitSizeColumn may widen the size column beyond its 72.
constexpr ColumnDesign kDcColumns[] = {{L"Datei", 180}, {L"Typ", 56}, {L"Ordner", 280}, {L"Größe", 72}};

// The summary text of a type by its place in the page's layout (1 to 13).
const std::wstring& DcSummaryMessage(int position) {
    static const std::wstring none;
    // Index 0 is never read, since the check below admits only 1 to 13. The message numbers follow
    // the type IDs in SlotOfTypeId's table (slot 6 holds ID 7, slot 9 ID 20, slot 13 ID 21), so
    // each slot's text belongs to the type that slot holds.
    const std::wstring* texts[] = {nullptr,
                                   &MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_1,
                                   &MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_2,
                                   &MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_3,
                                   &MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_4,
                                   &MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_5,
                                   &MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_7,
                                   &MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_8,
                                   &MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_9_BM15,
                                   &MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_20,
                                   &MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_10,
                                   &MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_11_BM15,
                                   &MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_12_BM15,
                                   &MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_21};
    // Any other position returns the shared empty string, so callers always get a valid reference,
    // never null.
    return position >= 1 && position <= 13 ? *texts[position] : none;
}

std::wstring SummaryLineHtml(const std::wstring& groupName, const std::wstring& explanation) {
    // The group name is escaped and wrapped in bold tags and the %col% placeholder, which LineHtml
    // later turns into grey size-12 text without bold.
    return L"<b><FONT color=\"%col%\">" + Text_HtmlEscape(groupName) + L"</FONT></b><br>" + explanation;
}

// The caption of the options dialog's sheet of the user's own patterns, as translated.
std::wstring OwnFiltersCaption() {
    // Falls back to the German caption when no language is loaded or the key yields an empty text.
    if (const TLang* lang = Lang_Instance()) {
        const std::wstring text = lang->Get_StringW(L"Form_Options", L"TabSheet_DC5");
        if (!text.empty()) return text;
    }
    return L"Eigene Filter";
}

} // namespace

const TModulePageRegistration<TForm_DC> dcRegistration(MODULE_DC);

// ---------------------------------------------------------------- categories

int TForm_DC::CategoryOfButton(int buttonNumber) {
    // Buttons 13, 14 and 15 show categories 14, 15 and 13, which puts category 13 on the last
    // button; ButtonOfCategory is the exact inverse of this swap.
    switch (buttonNumber) {
    case 13: return 14;
    case 14: return 15;
    case 15: return 13;
    default: return buttonNumber;
    }
}

int TForm_DC::ButtonOfCategory(int category) {
    switch (category) {
    case 13: return 15;
    case 14: return 13;
    case 15: return 14;
    // Categories outside the button range get -1, meaning they have no button.
    default: return category >= 0 && category < kCategoryButtons ? category : -1;
    }
}

int TForm_DC::SlotOfTypeId(int id) {
    // The loop skips slot 0, so ID 0 or any unlisted ID returns 0. Example: ID 20 is found at slot
    // 9.
    constexpr int kIdOfSlot[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 20, 10, 11, 12, 21};
    for (int slot = 1; slot < static_cast<int>(std::size(kIdOfSlot)); ++slot)
        if (kIdOfSlot[slot] == id) return slot;
    return 0;
}

int TForm_DC::CategorySlot(int category) const {
    const int count = CategoryCount();
    if (category == 0) return 0;
    // The last two categories are checked before the types, so they always get slots 14 and 15,
    // whatever type holds those indices.
    if (category == count - 2) return 14;
    if (category == count - 1) return 15;
    for (const TTreeData_DC_Type& t : Types)
        if (t.Index == category) {
            const int slot = SlotOfTypeId(t.ID);
            // A type whose ID has no slot keeps its own index as its slot when that index is 13 or
            // less, and otherwise gets -1; an index that no type holds also gives -1.
            return slot ? slot : category <= 13 ? category : -1;
        }
    return -1;
}

int TForm_DC::CategoryIcon(int category) const {
    const int slot = CategorySlot(category);
    // A slot outside the icon table, including -1, gives -1, which callers treat as having no
    // icon.
    return slot >= 0 && slot < static_cast<int>(std::size(kDcCategoryIcons)) ? kDcCategoryIcons[slot] : -1;
}

std::wstring TForm_DC::TypeCaption(const TTreeData_DC_Type& type) { return DC_TypeCaption(type); }

int TForm_DC::CurrentCategory() const {
    // Having no combo box yet and having no item selected (-1) both count as category 0.
    const int k = ComboBox_DC_Filter_Typ ? ComboBox_DC_Filter_Typ->ItemIndex() : 0;
    return k < 0 ? 0 : k;
}

// ---------------------------------------------------------------- creation

TForm_DC::TForm_DC(TModuleHost& host) : TCleanerPage(host) {
    Name = L"Form_DC";
    SetCaption(MESSAGE_MODULNAME_DC);
    const TPagePlaces& places = Host().Places();
    settings_ = settings::drive_cleaner::TDriveCleanerSettings::Read(places.OptionsRoot, places.OptionsKey);
    // The engine's data, exception lists, report and undelete folder all live under the program
    // folder; the types are stored in a dc-types key below the options key.
    DC = std::make_unique<TDriveCleaner>();
    TDriveCleanerPlaces& p = DC->Places;
    p.DefinitionsFile = places.ProgramFolder + L"\\data\\dc.ini";
    p.FileExceptionsFile = places.ProgramFolder + L"\\data\\DC-Files2.txt";
    p.FolderExceptionsFile = places.ProgramFolder + L"\\data\\DC-Folders2.txt";
    p.ReportFile = places.ProgramFolder + L"\\DC_export.txt";
    p.UndeleteFolder = places.ProgramFolder;
    p.TypesRoot = places.OptionsRoot;
    p.TypesKey = places.OptionsKey + L"\\dc-types";

    // The order matters: the controls must exist before the navigation and the menu, and the view
    // needs the tree that CreateControls makes before it can attach to it.
    CreateControls();
    CreateNavigation();
    CreateMenu();
    View = std::make_unique<TDriveCleanerView>(*DC);
    View->AttachTree(*VirtualDrawTree_DC);
    SetList(*View);
    FinishControls();

    SetStatus(MESSAGEHTML_DC_STATUS_CLICKSEARCH, true);
    Refresh_Status_DC(0, 0);
    // Definitions load before the combo boxes are filled, because Update_DC_Filter_ComboBoxen
    // copies the category texts that Build_Categories makes.
    LoadDefinitions();
    SummaryClick();
    Update_DC_Filter_ComboBoxen();
    Update_Zusammenfassung();
}

TForm_DC::~TForm_DC() {
    // The rows point into the engine's records: they go first.
    View->Clear();
}

void TForm_DC::CreateControls() {
    const cleaner_shell::TFrame frame = MakeFrame(L"Panel_Buttons", L"Panel_Top", kDcStatusHeight);
    Panel_Buttons = frame.Buttons;
    Panel_Top = frame.Top;

    // Top bar: back to the summary, check all or none, the category list and the search.
    ComboBox_DC_Filter_Typ = &MakeTopBar(*Panel_Top, L"ComboBox_DC_Filter_Typ");

    // Status: the big icon, the text, the counters and the progress.
    cleaner_shell::MakeStatusHead(*this, *Panel_Status, {Image_InfoBar, HTMLabel_Status}, kDcStatusTextHeight);
    const cleaner_shell::TCounter counters[] = {
        {Label_DC_Result_Found_Caption, Label_DC_Result_Found, L"Label_DC_Result_Found_Caption", L"Label_DC_Result_Found",
         L"Gefunden:"},
        {Label_DC_Result_Selected_Caption, Label_DC_Result_Selected, L"Label_DC_Result_Selected_Caption",
         L"Label_DC_Result_Selected", L"Markiert:"},
        {Label_DC_Result_Visible_Caption, Label_DC_Result_Visible, L"Label_DC_Result_Visible_Caption",
         L"Label_DC_Result_Visible", L"Angezeigt:"},
        {Label_DC_Result_MB_Caption, Label_DC_Result_MB, L"Label_DC_Result_MB_Caption", L"Label_DC_Result_MB", L"Größe:"}};
    // The counters start 6 pixels down, each row 16 lower: found at 6, selected at 22, visible at
    // 38, size at 54.
    MakeCounters(6, counters);
    ProgressBar_DC = &MakeProgressBar(L"ProgressBar_DC");

    // Content: the list (the folder column takes the width the others leave), or the
    // summary with its delete button.
    VirtualDrawTree_DC = &MakeList(L"VirtualDrawTree_DC", 22, kDcColumns, {dcColFolder});
    // The summary's own delete picture calls DeleteClick, so it runs the same guarded deletion.
    cleaner_shell::MakeSummaryArea(*this, *Panel_Content,
                                   {Panel_SummaryArea, TolvekMouseImage3State_Delete, Panel_Zusammenfassung},
                                   [this] { DeleteClick(); });
    SetSummaryArea(*Panel_SummaryArea);

    // Bottom bar: back at the left, the commands at the right, deletion last.
    MakeBottomBar(*Panel_Buttons);

    // The timer's tick refreshes the found count and the progress; SearchClick switches it on only
    // around the engine's search.
    MakeTimers([this] { VurnThreadTimer_Count_FundeTimer(); });
}

void TForm_DC::CreateNavigation() {
    // The searching icon serves as the navigation arrow. Each view button's glyph is the icon of
    // the category that button shows, after CategoryOfButton's swap.
    MakeNavigation(
        cleaner_shell::kSearchingIcon, VurnUnicodeSTButton_Navi,
        [this](int i) { return CategoryIcon(CategoryOfButton(i)); });
    // Type names and their counts are as long as the language makes them: they wrap.
    for (TVurnUnicodeSTButton* b : VurnUnicodeSTButton_Navi) b->WordWrap = true;
}

void TForm_DC::CreateMenu() {
    AdvPopupMenu_DC = &MakeListMenu(L"AdvPopupMenu_DC");
    AddMenuItem(MenuItem_DC_MarkSelected, L"MenuItem_DC_MarkSelected", L"Ausgewählte markieren",
                [this] { MenuItem_DC_MarkSelectedClick(); });
    AddMenuItem(MenuItem_DC_UnmarkSelected, L"MenuItem_DC_UnmarkSelected", L"Markierung der ausgewählten entfernen",
                [this] { MenuItem_DC_UnmarkSelectedClick(); });
    AddMenuSeparator(L"MenuItem_DC_Separator");
    AddMenuItem(MenuItem_DC_AddAusnahme_FullPath, L"MenuItem_DC_AddAusnahme_FullPath", L"Diese Datei nie mehr anzeigen",
                [this] { AddExceptions(TExceptionKind::FullPath); });
    AddMenuItem(MenuItem_DC_AddAusnahme_Filename, L"MenuItem_DC_AddAusnahme_Filename",
                L"Dateien mit diesem Namen nie mehr anzeigen", [this] { AddExceptions(TExceptionKind::FileName); });
    AddMenuItem(MenuItem_DC_AddAusnahme_Ordner, L"MenuItem_DC_AddAusnahme_Ordner", L"Diesen Ordner nie mehr durchsuchen",
                [this] { AddExceptions(TExceptionKind::Folder); });
}

void TForm_DC::LoadDefinitions() {
    // The flag is raised only around loading and sorting the types and building the categories.
    READING_SETTINGS_NOW = true;
    DC->Types_Load(Types);
    // The lists show the translated names of the types the program names.
    for (TTreeData_DC_Type& t : Types) t.SectionName = TypeCaption(t);
    // Sorting by index makes Types follow category order, which is also the order of the summary's
    // type lines.
    std::sort(Types.begin(), Types.end(), [](const auto& a, const auto& b) { return a.Index < b.Index; });
    Build_Categories();
    READING_SETTINGS_NOW = false;
}

void TForm_DC::Build_Categories() {
    // The selected category is read before the items are replaced and restored afterwards, falling
    // back to 0 when the list has become shorter.
    const int keep = CurrentCategory();
    categoryTexts_.assign(std::size_t(CategoryCount()), std::wstring());
    categoryTexts_[0] = MESSAGE_DC_FILTER_TYP0;
    for (const TTreeData_DC_Type& t : Types)
        if (t.Index >= 1 && t.Index < CategoryCount() - 2) categoryTexts_[std::size_t(t.Index)] = t.SectionName;
    categoryTexts_[std::size_t(CategoryCount() - 2)] = MESSAGE_DC_FILTER_ID_FINDER_BM8;
    categoryTexts_[std::size_t(CategoryCount() - 1)] = OwnFiltersCaption();
    for (int i = 0; i < kCategoryButtons; ++i) {
        const int cell = CategoryIcon(CategoryOfButton(i));
        // A category without an icon clears its button's glyph with a null picture.
        const TPicture glyph = cell >= 0 ? StripeIcon(cell, 16) : TPicture();
        VurnUnicodeSTButton_Navi[std::size_t(i)]->SetGlyph(cell >= 0 ? &glyph : nullptr);
    }
    ComboBox_DC_Filter_Typ->SetItems(categoryTexts_);
    ComboBox_DC_Filter_Typ->SetItemIndex(keep < CategoryCount() ? keep : 0);
}

// ---------------------------------------------------------------- status

void TForm_DC::VurnThreadTimer_Count_FundeTimer() {
    // While a search runs, the count comes straight from the engine's results, because the tree is
    // filled only after the search.
    Label_DC_Result_Found->SetCaption(std::to_wstring(DC->Results.size()));
    SetProgress(ProgressPosition());
}

void TForm_DC::Refresh_Status_DC(int Offset_Selected, int64_t Offset_SelectedMB) {
    // The offsets are added to the view's counts and each sum is clamped at 0. Example: 5 checked
    // with Offset_Selected -1 shows 4 selected, and -6 shows 0.
    const TDriveCleanerView::TCounts c = View->Counts();
    const bool hasResults = VirtualDrawTree_DC->RootNodeCount() > 0;
    // Idle means no long work is running and the stop button is disabled.
    const bool idle = !Busy() && !VurnButton_Stop->Enabled();
    VurnButton_SelectAll->SetEnabled(hasResults && !summaryShown_);
    VurnButton_SelectNone->SetEnabled(hasResults && !summaryShown_);
    VurnButton_Delete->SetEnabled(hasResults && idle);
    VurnButton_Report->SetEnabled(hasResults && idle);
    TolvekMouseImage3State_Delete->SetVisible(hasResults);
    ShowCounters(!summaryShown_);

    TotalFoundBytes = c.TotalBytes;
    // These totals count every checked result; the labels below count only the visible ones.
    TotalSelected_for_SystemScan = static_cast<uint64_t>(std::max<int64_t>(0, int64_t(c.Checked) + Offset_Selected));
    SelectedMB_for_SystemScan = static_cast<uint64_t>(std::max<int64_t>(0, int64_t(c.CheckedBytes) + Offset_SelectedMB));
    const int64_t selectedVisible = int64_t(c.CheckedVisible) + Offset_Selected;
    // Delete stays disabled when nothing visible is checked, even if there are results.
    if (selectedVisible <= 0) VurnButton_Delete->SetEnabled(false);
    if (c.Visible == 0) {
        VurnButton_SelectAll->SetEnabled(false);
        VurnButton_SelectNone->SetEnabled(false);
    }
    Label_DC_Result_Found->SetCaption(std::to_wstring(VirtualDrawTree_DC->RootNodeCount()));
    Label_DC_Result_Selected->SetCaption(std::to_wstring(std::max<int64_t>(0, selectedVisible)));
    Label_DC_Result_Visible->SetCaption(std::to_wstring(c.Visible));
    Label_DC_Result_MB->SetCaption(
        Text_FormatByteCount(std::max<int64_t>(0, int64_t(c.CheckedVisibleBytes) + Offset_SelectedMB)));
    Update_StatusText();
}

void TForm_DC::Update_StatusText() {
    // Before the first scan ends the status tells what happens; afterwards it sums up.
    if (!SEARCH_COMPLETE) return;
    // Once the search is done, an empty tree makes the status say that nothing was found.
    if (VirtualDrawTree_DC->RootNodeCount() == 0) {
        SetStatus(MESSAGEHTML_DC_STATUS_NOTHINGFOUND, true);
        return;
    }
    // Msg_ForCounts picks the message from the found and checked counts; the three values fill in
    // the found count, the checked total and the checked size.
    SetStatus(MsgHtml_Format(Msg_ForCounts(VirtualDrawTree_DC->RootNodeCount(), TotalSelected_for_SystemScan,
                                           MESSAGEHTML_DC_STATUS_FOUND_BM15, MESSAGEHTML_DC_STATUS_FOUND_BM15_ONE,
                                           MESSAGEHTML_DC_STATUS_FOUND_BM15_ONECHECKED),
                             {std::to_wstring(VirtualDrawTree_DC->RootNodeCount()),
                              std::to_wstring(TotalSelected_for_SystemScan),
                              Text_FormatByteCount(static_cast<int64_t>(SelectedMB_for_SystemScan))}) +
                  L" " + MESSAGEHTML_DC_STATUS_FOUND_ADDER,
              true);
}

void TForm_DC::Update_DC_Filter_ComboBoxen() {
    std::vector<std::wstring> items = categoryTexts_;
    uint32_t all = 0;
    // Category 0 counts every result not marked deleted; the other categories come from the
    // engine, and its checked count is not used here.
    for (const TTreeData_DC_File& r : DC->Results) all += r.Deleted ? 0 : 1;
    for (int k = 0; k < static_cast<int>(items.size()); ++k) {
        uint32_t checked = 0;
        const uint32_t count = k == 0 ? all : DC->Results_CountByIndex(k, checked);
        items[std::size_t(k)] = cleaner_shell::WithCount(items[std::size_t(k)], count);
    }
    ShowCategories(items);
}

void TForm_DC::SummaryLines(const std::function<void(const TSummaryLine&)>& add) {
    // Each line counts its category's results and names its button through ButtonOfCategory, so a
    // click on its count opens that category's view.
    const auto line = [&](int category, int icon, const std::wstring& html) {
        uint32_t checked = 0;
        const uint32_t found = DC->Results_CountByIndex(category, checked);
        add({icon, ButtonOfCategory(category), checked, found, html});
    };
    for (const TTreeData_DC_Type& t : Types)
        if (const int slot = CategorySlot(t.Index); slot >= 1 && slot <= 13)
            line(t.Index, kDcCategoryIcons[slot], SummaryLineHtml(t.SectionName, DcSummaryMessage(slot)));
    // The manual scan line and the own-patterns line are always added, even when nothing was
    // found.
    const int manual = CategoryCount() - 2;
    line(manual, kDcCategoryIcons[14],
         SummaryLineHtml(MESSAGE_DC_FILTER_ID_FINDER_BM8, MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_FINDER_BM15));
    line(manual + 1, kDcCategoryIcons[15],
         SummaryLineHtml(OwnFiltersCaption(), MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_OWNFILTER_BM15));
}

// ---------------------------------------------------------------- navigation and filter

int TForm_DC::ViewIcon(int button) const { return CategoryIcon(CategoryOfButton(button)); }

// The category list is usable only while a list, not the summary, is shown.
void TForm_DC::ViewChosen() { ComboBox_DC_Filter_Typ->SetEnabled(!summaryShown_); }

void TForm_DC::ComboBox_DC_Filter_TypChange() { FilterChange(); }

// Filters by the selected category and the search text together.
void TForm_DC::ApplyFilter(const std::wstring& text) { DC->Results_ApplyFilter(CurrentCategory(), text); }

// ---------------------------------------------------------------- search

void TForm_DC::SetRunning(bool running) {
    TCleanerPage::SetRunning(running);
    // The options dialog would change the settings and types the run is working with.
    VurnButton_Options->SetEnabled(!running);
}

void TForm_DC::SearchClick() {
    // A click during a running search or deletion is ignored.
    if (VurnButton_Stop->Enabled() || Busy()) return;
    const TPagePlaces& places = Host().Places();
    // Settings are read again, so changes made in the options dialog since the last run take
    // effect.
    settings_ = settings::drive_cleaner::TDriveCleanerSettings::Read(places.OptionsRoot, places.OptionsKey);
    SEARCH_COMPLETE = false;
    // The view is cleared before the engine's results, because its rows point into those records.
    View->Clear();
    DC->Results_Clear();
    LoadDefinitions();
    DC->Exceptions_LoadFromFiles(DC->Places.FileExceptionsFile, DC->Places.FolderExceptionsFile);
    Refresh_Status_DC(0, 0);
    Update_DC_Filter_ComboBoxen();

    SetRunning(true);
    SetStatus(MESSAGEHTML_DC_STATUS_SEARCHING_BM15, false);
    SetCountersSearching();
    DC->Options = settings_.Options;
    // A copy: the page's own records may be refilled while the run pumps messages.
    DC->SearchTypes = Types;
    DC->DriveRoots = settings_.DriveRoots;
    StartProgress(DC->SearchSteps());
    ShowInfoBarIcon(cleaner_shell::kSearchingIcon);
    const DWORD start = ::GetTickCount();
    // The first callback runs the search, with the count timer on only around it; the second shows
    // each reported part in the status and refreshes the summary. A false result leaves the page
    // as it is.
    const bool open = RunLong(
        [&](WorkContext& work) {
            Update_Zusammenfassung();
            VurnThreadTimer_Count_Funde->SetEnabled(true);
            DC->Search(work);
            VurnThreadTimer_Count_Funde->SetEnabled(false);
        },
        [this](const std::wstring& part, WorkContext&) {
            SetStatus(MESSAGEHTML_DC_STATUS_SEARCHING_BM15 + L" " + Text_HtmlEscape(part), false);
            Update_Zusammenfassung();
        },
        false);
    // The unsigned DWORD subtraction gives the right duration even across GetTickCount's
    // wraparound.
    DebugLine(L"DC-Search took ms=" + std::to_wstring(::GetTickCount() - start));
    // The window is going away: nothing is restored.
    if (!open) return;

    View->AssignIcons();
    Stats_AddToCounter(L"Files_scanned", DC->FilesExamined);
    Stats_AddToCounter(L"Folders_scanned", DC->FoldersScanned);
    View->Fill();
    FitSizeColumn();
    SetRunning(false);
    // The category filter is applied to the freshly filled tree before it is resorted.
    ComboBox_DC_Filter_TypChange();
    View->Resort();
    EndProgress();
    ShowViewIcon();
    Update_DC_Filter_ComboBoxen();
    // SEARCH_COMPLETE turns true before Refresh_Status_DC, so Update_StatusText now writes the
    // summary of the findings in place of the searching message.
    SEARCH_COMPLETE = true;
    Refresh_Status_DC(0, 0);
    Update_Zusammenfassung();
}

void TForm_DC::FitSizeColumn() {
    TVirtualDrawTree& tree = *VirtualDrawTree_DC;
    // A tree with fewer columns than the size column keeps its layout.
    if (tree.Header.Columns.size() <= dcColSize) return;
    TVirtualTreeColumn& column = tree.Header.Columns[dcColSize];
    // The width starts at the design width and only grows: to the widest size text in the list
    // font, and to the header caption plus 26 pixels, so a 50-pixel caption asks for 76.
    int width = kDcColumns[dcColSize].Width;
    if (const zq::unique_hdc dc{::CreateCompatibleDC(nullptr)}) {
        {
            SelectedObject font(dc.get(), tree.Font().Handle());
            width = std::max(width, View->Results_SizeColumnWidth(dc.get()));
        }
        // The caption keeps its margins and the room of the sort mark.
        SelectedObject font(dc.get(), tree.Header.Font.Handle());
        SIZE caption{};
        if (::GetTextExtentPoint32W(dc.get(), column.Text.c_str(), static_cast<int>(column.Text.size()), &caption))
            width = std::max(width, static_cast<int>(caption.cx) + 26);
    }
    column.Width = width;
    FormResize();
    tree.Invalidate();
}

// ---------------------------------------------------------------- deletion

void TForm_DC::DeleteClick() {
    if (VurnButton_Stop->Enabled() || Busy()) return;
    // Only checked rows that are visible under the current filter are deleted, and their number is
    // the progress maximum.
    const uint32_t count = View->Counts().CheckedVisible;
    if (count == 0) {
        // When nothing is checked and visible, an info message is shown and no run starts.
        Host().Show_Info(Text_HtmlEscape(MESSAGE_DC_NOTHINTODELETE));
        return;
    }
    const TPagePlaces& places = Host().Places();
    settings_ = settings::drive_cleaner::TDriveCleanerSettings::Read(places.OptionsRoot, places.OptionsKey);
    // SetRunning(true) also disables the options button for the whole run.
    SetRunning(true);
    SetStatus(MESSAGEHTML_DC_STATUS_DELETING, true);
    StartProgress(static_cast<int>(count));
    // The engine's tallies restart at 0, so the statistics below add only this deletion.
    DC->FilesDeleted = 0;
    DC->FoldersRemoved = 0;
    DC->BytesDeleted = 0;
    // Of the freshly read settings, only the recycle bin choice is passed on; the other options
    // stay as the last search set them.
    DC->Options.UseRecycleBin = settings_.Options.UseRecycleBin;
    DC->SearchTypes = Types;
    if (!RunLong([&](WorkContext& work) {
            Update_Zusammenfassung();
            DC->Delete(work);
        }))
        return;

    // The view is cleared before the engine drops the deleted records, because its rows point into
    // them.
    View->Clear();
    DC->Results_RemoveDeleted();
    View->Fill();
    Stats_AddToCounter(L"Files_deleted", DC->FilesDeleted);
    Stats_AddToCounter(L"Folders_deleted", DC->FoldersRemoved);
    Stats_AddToCounter(L"Deleted_Bytes", static_cast<int64_t>(DC->BytesDeleted));
    SetRunning(false);
    EndProgress();
    Update_Zusammenfassung();
    Update_DC_Filter_ComboBoxen();
    VirtualDrawTree_DC->Invalidate();
    Refresh_Status_DC(0, 0);
    // What the deletion did stays in the status until the next change of the list. Files
    // kept because their path leads out of the searched folders are named apart from those
    // that failed: they were left on purpose.
    const uint32_t left = View->Counts().CheckedVisible;
    uint32_t outside = 0;
    for (const TTreeData_DC_File& r : DC->Results) outside += r.Checked && r.Visible && r.LeadsOutside ? 1 : 0;
    // Capping at what is left keeps the subtraction for failed from going below zero.
    outside = std::min(outside, left);
    const uint32_t failed = left - outside;
    // min keeps done at 0 should more remain checked than were counted.
    const uint32_t done = count - std::min(count, left);
    const std::wstring deleted = std::to_wstring(done);
    std::wstring status =
        failed == 0
            ? Msg_Format(Msg_ForCount(done, MESSAGEHTML_DC_STATUS_DELETED, MESSAGEHTML_DC_STATUS_DELETED_ONE), {deleted})
            : Msg_Format(Msg_ForCounts(done, failed, MESSAGEHTML_DC_STATUS_DELETEDERRORS,
                                       MESSAGEHTML_DC_STATUS_DELETEDERRORS_ONE,
                                       MESSAGEHTML_DC_STATUS_DELETEDERRORS_ONEFAILED),
                         {deleted, std::to_wstring(failed)});
    if (outside > 0)
        status += L" " + Msg_Format(Msg_ForCount(outside, MESSAGEHTML_DC_STATUS_KEPTOUTSIDE,
                                                 MESSAGEHTML_DC_STATUS_KEPTOUTSIDE_ONE),
                                    {std::to_wstring(outside)});
    SetStatus(status, true);
}

// ---------------------------------------------------------------- check marks, menu, report

void TForm_DC::AdvPopupMenu_DCPopup() {
    // All five items depend only on whether any row is selected.
    const bool any = !View->SelectedRecords().empty();
    for (TMenuItem* it : {MenuItem_DC_MarkSelected, MenuItem_DC_UnmarkSelected, MenuItem_DC_AddAusnahme_FullPath,
                          MenuItem_DC_AddAusnahme_Filename, MenuItem_DC_AddAusnahme_Ordner})
        it->Enabled = any;
}

void TForm_DC::MenuItem_DC_MarkSelectedClick() { CheckSelectedRows(true); }

void TForm_DC::MenuItem_DC_UnmarkSelectedClick() { CheckSelectedRows(false); }

void TForm_DC::AddExceptions(TExceptionKind kind) {
    const std::vector<TTreeData_DC_File*> selected = View->SelectedRecords();
    if (selected.empty() || Busy()) return;
    // The stored lists first: the options dialog may have changed them since the scan.
    const TDriveCleanerPlaces& p = DC->Places;
    DC->Exceptions_LoadFromFiles(p.FileExceptionsFile, p.FolderExceptionsFile);
    for (const TTreeData_DC_File* d : selected) {
        if (!d) continue;
        switch (kind) {
        case TExceptionKind::FileName:
            // Exceptions_AddUnique keeps each list free of duplicates; file names and full paths
            // go to the file list, folders to the folder list.
            TDriveCleaner::Exceptions_AddUnique(std::wstring(d->FileName()), DC->FileExceptions);
            break;
        case TExceptionKind::FullPath: TDriveCleaner::Exceptions_AddUnique(d->FullPath, DC->FileExceptions); break;
        case TExceptionKind::Folder:
            TDriveCleaner::Exceptions_AddUnique(std::wstring(d->Folder()), DC->FolderExceptions);
            break;
        }
    }
    // The lists are applied to the current results at once and saved afterwards; a failed save is
    // only logged, and the change still holds for the loaded results.
    DC->Exceptions_ApplyToResults();
    VirtualDrawTree_DC->Invalidate();
    Refresh_Status_DC(0, 0);
    if (!DC->Exceptions_SaveToFiles(p.FileExceptionsFile, p.FolderExceptionsFile))
        DebugLine(L"*** ERROR: drive cleaner exceptions not saved");
}

void TForm_DC::ReportClick() {
    const std::wstring& file = DC->Places.ReportFile;
    // The report is opened only if writing it succeeded.
    if (DC->Report_Write(file, DateTime_Now())) Host().ShellOpen(file);
}
