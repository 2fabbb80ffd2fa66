// The add-ons page. The inventory (TToolBars) finds and removes the add-ons, the view
// draws them; removal runs in the uninstall run's dialog with the inventory behind it.
#include "Form_ZQ7_Toolbars.h"

#include "FormYesNo.h"
#include "Form_ZQ7_DoUninstall.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "VTree_Kram.h"
#include "debug_output.h"
#include "global.h"
#include "page_list.h"
#include "page_look.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "ui_builders.h"
#include "vurn_Utils.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <shellapi.h>

#include <optional>

using namespace zq::ui;

namespace {

// Rows are 48 pixels high. The column widths are only the opening ones; FitColumns stretches just
// the name column.
constexpr int kToolbarsRowHeight = 48;
constexpr ColumnDesign kToolbarsColumns[] = {{L"Add-on", 604}, {L"Hersteller", 160}, {L"Bewertung", 108}};

// The run's view of the inventory: an entry of the run is found again among the records
// it was made from.
class TToolBarsRunEngine : public TUninstallToolBarsEngine {
public:
    // records holds the inventory records the run may act on; entries are matched back to them in
    // UninstallThis.
    TToolBarsRunEngine(TToolBars& engine, std::vector<const TTreeData_ToolBar*> records)
        : engine_(engine), records_(std::move(records)) {}

    // Searches linearly for the first unused record with the same CLSID, display name, folder and
    // machine-wide flag. Nulling the match means two identical entries reach two distinct records,
    // not the same one twice.
    bool UninstallThis(const TUninstallOtherEntry& entry, TUninstallCounters& counters, WorkContext& work) override {
        const TTreeData_ToolBar* record = nullptr;
        for (const TTreeData_ToolBar*& r : records_)
            if (r && r->CLSID == entry.ID && r->DisplayName == entry.DisplayName &&
                r->RelevantFolder == entry.RelevantFolder && r->MachineWide == entry.IsMachineWide) {
                record = r;
                r = nullptr;  // each record once
                break;
            }
        // An entry with no matching record fails without calling the inventory.
        if (!record) return false;
        // The run's backup is given to the inventory only for this one call and is cleared
        // afterwards.
        engine_.RegistryBackup = Backup;
        const bool ok = engine_.UninstallThis(*record, counters, work);
        engine_.RegistryBackup = nullptr;
        return ok;
    }
    bool FirefoxRestartNeeded() const override { return engine_.RESULT_FIREFOX_NEED_RESTART; }

private:
    TToolBars& engine_;
    std::vector<const TTreeData_ToolBar*> records_;
};

// Copies a record into a run entry; browsers other than Internet Explorer and Firefox leave both
// browser flags false.
TUninstallOtherEntry EntryOf(const TTreeData_ToolBar& d) {
    TUninstallOtherEntry e;
    e.DisplayName = d.DisplayName;
    e.ID = d.CLSID;
    e.RelevantFolder = d.RelevantFolder;
    e.IsInternetExplorer = d.Browser == TBrowser::browser_ie;
    e.IsFirefox = d.Browser == TBrowser::browser_FireFox;
    e.IsMachineWide = d.MachineWide;
    e.Checked = d.Checked;
    return e;
}

// Returns upper up to and including the first occurrence of ext, or empty when ext is absent. For
// example, "C:\X\A.DLL,1" with ".DLL" gives "C:\X\A.DLL". The search is case-sensitive, so callers
// pass upper-case text.
std::wstring CutAfter(const std::wstring& upper, const std::wstring& ext) {
    const size_t p = upper.find(ext);
    return p == std::wstring::npos ? std::wstring() : upper.substr(0, p + ext.size());
}

} // namespace

std::wstring ToolBars_PropertiesFile(const std::wstring& fullPath, const std::wstring& windowsFolder,
                                     const std::wstring& systemFolder) {
    std::wstring path;
    // Upper-cases and trims the text, then drops every quote wherever it stands.
    for (wchar_t c : Text_Trim(Text_Upper(fullPath)))
        if (c != L'"') path += c;
    Env_ExpandInPlace(path);
    // Only short names containing "~1" are expanded to their long form, then upper-cased again.
    if (path.find(L"~1") != std::wstring::npos) path = Text_Upper(Path_LongForm(path));
    // For each non-empty folder in turn, replaces text with folder\text when that file exists.
    // With withDll it also tries folder\text.DLL, for RUNDLL targets written without an extension.
    const auto lookUp = [&](std::wstring& text, bool withDll) {
        for (const std::wstring& folder : {windowsFolder, systemFolder}) {
            if (folder.empty()) continue;
            if (File_Exists(folder + L"\\" + text)) text = folder + L"\\" + text;
            else if (withDll && File_Exists(folder + L"\\" + text + L".DLL")) text = folder + L"\\" + text + L".DLL";
        }
    };
    // For an ordinary command line, cuts after the first extension found, trying .EXE, then .DLL,
    // then .OCX. For example, "C:\P\TOOL.EXE /S" gives "C:\P\TOOL.EXE".
    if (path.rfind(L"RUNDLL", 0) != 0) {
        for (const wchar_t* ext : {L".EXE", L".DLL", L".OCX"}) {
            const std::wstring cut = CutAfter(path, ext);
            if (!cut.empty()) {
                path = cut;
                break;
            }
        }
        path = Text_Trim(path);
        lookUp(path, false);
        return path;
    }
    // Skips ".EXE" and the one character after it. For example, "RUNDLL32.EXE SHDOCVW.DLL,OPENURL"
    // becomes "SHDOCVW.DLL,OPENURL", then "SHDOCVW.DLL" after the comma cut, which lookUp then
    // finds in the Windows or system folder.
    if (const size_t exe = path.find(L".EXE"); exe != std::wstring::npos) path = path.substr(exe + 5);
    path = Text_Trim(path);
    if (const size_t comma = path.find(L','); comma != std::wstring::npos) path = path.substr(0, comma);
    lookUp(path, true);
    return path;
}

TForm_ZQ7Toolbars::TForm_ZQ7Toolbars(TModuleHost& host) : TModuleForm(host) {
    Name = L"Form_ZQ7Toolbars";
    SetColor(kPageColor);
    SetBounds(0, 0, kPageDesignSize.cx, kPageDesignSize.cy);
    const TPagePlaces& places = Host().Places();
    // Whether ratings are fetched by themselves is read from the host's options key.
    AutoDownload = settings::community::AutoDownloadToolBars.Read(places.OptionsRoot, places.OptionsKey);
    RatingHelper = std::make_unique<TRatingHelper>(TRatingType::ratingType_ToolBars);
    RatingHelper->DataFolder = places.ProgramFolder + L"\\data";

    Skin_AddRatingStars(PngImageList_16);
    // The rating stars are added first, then these cells in this order; the view receives this
    // list as its star list.
    for (int cell : {100, 31, 3, 48, 10, 15, 44}) Stripe().AddOneToImageList(PngImageList_16, cell, false, 1.0f);
    for (int cell : {111, 112, 115, 220, 113, 114}) Stripe().AddOneToImageList(PngImageList32, cell, false, 1.0f);

    ToolBars = std::make_unique<TToolBars>();
    ToolBars->Where.DataFolder = places.ProgramFolder + L"\\data";
    CreateControls();
    // The view is built after CreateControls because it binds to the tree made there.
    ToolBarsView = std::make_unique<TToolBarsView>(*ToolBars);
    ToolBarsView->ImageList_Sterne = &PngImageList_16;
    ToolBarsView->ImageList_Browsers = &PngImageList32;
    ToolBarsView->Create(*VirtualDrawTree_ToolBars);

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    // These are set after Lang_TranslateForm, so the message-table texts are what shows.
    CurvyEdit_Filter->TextHint = MESSAGE_SEARCHBOXES_EMPTYTEXT;
    Label_DownloadDB->SetCaption(MESSAGE_DOWNLOADING_RATINGS);
    VurnButton_AbortDownload->SetCaption(MESSAGE_ABORT);
    // Stays disabled until something is checked or selected.
    VurnButton_Uninstall->SetEnabled(false);
    FitColumns();
    // The first read and any automatic download run from StarterTimer after 200 ms, not inside the
    // constructor.
    VurnThreadTimer_Starter->SetEnabled(true);
}

TForm_ZQ7Toolbars::~TForm_ZQ7Toolbars() {
    // Stopping the timer first means StarterTimer cannot fire while the page is going.
    VurnThreadTimer_Starter->SetEnabled(false);
    // The rows go before the records they point at.
    ToolBarsView->Clear();
}

void TForm_ZQ7Toolbars::CreateControls() {
    Panel_Top = &MakeAlignedPanel(*this, *this, L"Panel_Top", TAlign::alTop, kPageColor);
    Panel_Top->SetHeight(kTopHeight);
    Panel_Unten = &MakeAlignedPanel(*this, *this, L"Panel_Unten", TAlign::alBottom, kPageColor);
    Panel_Unten->SetHeight(kButtonsHeight);
    Panel_DownloadDB = &MakeAlignedPanel(*this, *this, L"Panel_DownloadDB", TAlign::alBottom, kPageColor);
    Panel_DownloadDB->SetHeight(kButtonsHeight);
    Panel_DownloadDB->SetVisible(false);
    TCentringPanel& list = Make<TCentringPanel>();
    list.Name = L"Panel_List";
    list.SetParent(this);
    list.SetColor(kPageColor);
    list.SetAlign(TAlign::alClient);
    Panel_List = &list;

    // The strips are as wide as the client area, not the window: until the host parents the
    // page, the page is a window of its own whose frame takes part of its width.
    const int w = ClientWidth();
    // Positions derive from w; the label leaves room for the search box and its icon on the right.
    Label_Total = &MakeControl<TLabel>(*this, *Panel_Top, L"Label_Total", 0, 11, w - kSearchWidth - 12, 24);
    Label_Total->Anchors = {true, true, true, false};
    TFont heading = Label_Total->Font();
    heading.Height = -17;
    heading.Bold = true;
    heading.Color = kHeadingColor;
    Label_Total->SetFont(heading);
    CurvyEdit_Filter = &MakeControl<TEdit>(*this, *Panel_Top, L"CurvyEdit_Filter", w - kSearchWidth, 11, kSearchWidth - 26, 22);
    CurvyEdit_Filter->Anchors = {false, true, true, false};
    CurvyEdit_Filter->TabStop = true;
    CurvyEdit_Filter->OnChange = [this](Component*) { Apply_Filter(); };
    TImage& search = MakeCenteredImage(*this, *Panel_Top, L"Image_Search", w - 24, 11, 22);
    search.Anchors = {false, true, true, false};
    search.SetPicture(Skin_LoadProgramSkinPicture(L"searchbar_icon.png"));

    VirtualDrawTree_ToolBars =
        &MakePageList(*this, *Panel_List, L"VirtualDrawTree_ToolBars", {kToolbarsRowHeight, kToolbarsColumns, std::nullopt});
    TVirtualDrawTree& tree = *VirtualDrawTree_ToolBars;
    // Checking, focus changes and mouse clicks all recompute the status line and the Uninstall
    // button.
    tree.OnChecked = [this](TVirtualDrawTree&, PVirtualNode) { VirtualDrawTree_ToolBarsChange(); };
    tree.OnFocusChanged = [this](TVirtualDrawTree&, PVirtualNode, int) { VirtualDrawTree_ToolBarsChange(); };
    tree.OnMouseUp = [this](Component*, TMouseButton b, WPARAM, int x, int y) {
        VirtualDrawTree_ToolBarsChange();
        int column = -1;
        if (b == TMouseButton::Right) {
            POINT pt;
            ::GetCursorPos(&pt);
            // Enabled states are refreshed before the menu opens at the cursor.
            AdvPopupMenu_ToolbarsPopup();
            AdvPopupMenu_Toolbars->Popup(Handle(), pt.x, pt.y);
        } else if (VirtualDrawTree_ToolBars->GetNodeAt(x, y, &column) && column == colToolBarRating) {
            // A click on the stars rates, as the menu item would.
            AdvPopupMenu_ToolbarsPopup();
            // Rates only when the same conditions as the menu item allow it.
            if (MenuItem_Online->Enabled) MenuItem_Online->Click();
        }
    };

    const TListNote note =
        MakeListNote(*this, list, {L"Panel_NothingFound", L"Image_NothingFound", L"HTMLabel_NothingFound"}, kPageColor);
    Panel_NothingFound = note.Panel;
    Image_NothingFound = note.Image;
    HTMLabel_NothingFound = note.Text;
    Stripe().CopyToPicture(64, Image_NothingFound->Picture, kNothingFoundCell, false, 1.0f);

    TPanel& bottom = *Panel_Unten;
    HTMLabel_MarkedForUninstall =
        &MakeControl<THTMLabel>(*this, bottom, L"HTMLabel_MarkedForUninstall", 0, 8, w - 330, 40);
    HTMLabel_MarkedForUninstall->Anchors = {true, true, true, false};
    HTMLabel_MarkedForUninstall->SetVisible(false);
    VurnButton_MoreFunctions = &MakePageButton(*this, bottom, L"VurnButton_MoreFunctions", L"Weitere Funktionen", w - 308, 12, 170);
    VurnButton_MoreFunctions->DropDownArrow = true;
    VurnButton_Uninstall = &MakePageButton(*this, bottom, L"VurnButton_Uninstall", L"Deinstallieren", w - 130, 12, 130);
    VurnButton_Uninstall->ActionButton = true;
    for (TVurnButton* b : {VurnButton_MoreFunctions, VurnButton_Uninstall}) b->Anchors = {false, true, true, false};
    VurnButton_Uninstall->OnClick = [this](Component*) { VurnButton_UninstallClick(); };
    VurnButton_MoreFunctions->OnClick = [this](Component*) {
        AdvPopupMenu_ToolbarsPopup();
        const POINT origin = VurnButton_MoreFunctions->ClientOrigin();
        AdvPopupMenu_Toolbars->Popup(Handle(), origin.x, origin.y + VurnButton_MoreFunctions->Height());
    };

    Label_DownloadDB = &MakeControl<TLabel>(*this, *Panel_DownloadDB, L"Label_DownloadDB", 0, 20, w - 140, 16);
    Label_DownloadDB->Anchors = {true, true, true, false};
    VurnButton_AbortDownload = &MakePageButton(*this, *Panel_DownloadDB, L"VurnButton_AbortDownload", L"Abbrechen", w - 120, 12, 120);
    VurnButton_AbortDownload->Anchors = {false, true, true, false};
    VurnButton_AbortDownload->Tag = 0;  // its caption comes from the message table
    VurnButton_AbortDownload->SetEnabled(false);

    // Fires once after 200 ms; StarterTimer stops it.
    VurnThreadTimer_Starter = &MakeThreadTimer(*this, L"VurnThreadTimer_Starter", 200, [this] { StarterTimer(); });

    CreateMenu();
}

// The list's menu, also opened by "Weitere Funktionen".
void TForm_ZQ7Toolbars::CreateMenu() {
    AdvPopupMenu_Toolbars = &Make<TPopupMenu>();
    AdvPopupMenu_Toolbars->Name = L"AdvPopupMenu_Toolbars";
    AdvPopupMenu_Toolbars->OnPopup = [this](Component*) { AdvPopupMenu_ToolbarsPopup(); };
    TPopupMenu& menu = *AdvPopupMenu_Toolbars;
    // The counter gives each separator a unique name: MenuItem_Separator1, 2 and 3.
    int separators = 0;
    const auto item = [&](TMenuItem*& it, const wchar_t* name, const wchar_t* caption, std::function<void()> action) {
        it = &menu.Add(caption);
        it->Name = name;
        // Tag 1 marks the item for translation.
        it->Tag = 1;
        it->OnClick = [action](Component*) { action(); };
    };
    const auto separator = [&] {
        TMenuItem& s = menu.Add(L"-");
        s.Name = L"MenuItem_Separator" + std::to_wstring(++separators);
    };
    item(MenuItem_Uninstall, L"MenuItem_Uninstall", L"Deinstallieren", [this] { VurnButton_UninstallClick(); });
    separator();
    item(MenuItem_SearchOnline, L"MenuItem_SearchOnline", L"Online suchen", [this] { MenuItem_SearchOnlineClick(); });
    item(MenuItem_Online, L"MenuItem_Online", L"Online bewerten", [this] { MenuItem_OnlineClick(); });
    item(MenuItem_Community_Download, L"MenuItem_Community_Download", L"Datenbank herunterladen",
         [this] { MenuItem_Community_DownloadClick(); });
    separator();
    item(MenuItem_ShowProperties, L"MenuItem_ShowProperties", L"Eigenschaften anzeigen", [this] { MenuItem_ShowPropertiesClick(); });
    item(MenuItem_ShowFolder, L"MenuItem_ShowFolder", L"Ordner anzeigen", [this] { MenuItem_ShowFolderClick(); });
    separator();
    item(MenuItem_Refresh, L"MenuItem_Refresh", L"Neu einlesen", [this] { Refresh_Toolbars(); });
}

void TForm_ZQ7Toolbars::BoundsChanged() {
    TModuleForm::BoundsChanged();
    FitColumns();
}

void TForm_ZQ7Toolbars::FitColumns() {
    // Returns until both the tree and the note panel exist; only the name column absorbs changes
    // in width.
    if (!VirtualDrawTree_ToolBars || !Panel_NothingFound) return;
    Tree_FitColumnsToWidth(VirtualDrawTree_ToolBars, {colToolBarName});
    VirtualDrawTree_ToolBars->Invalidate();
}

// ---------------------------------------------------------------- host events

void TForm_ZQ7Toolbars::AbortDownload() {
    if (!RatingHelper) return;
    // The button is disabled only while a request is running; MenuItem_Community_DownloadClick
    // later reads that disabled state as "aborted".
    if (RatingHelper->CURRENT_HTTP) VurnButton_AbortDownload->SetEnabled(false);
    RatingHelper->Abort();
}

void TForm_ZQ7Toolbars::BreadNavi_SubEntryChosen(int) {
    // Choosing another sub-entry unchecks all items and clears the selection before refiltering.
    for (auto& d : ToolBars->Items) d->Checked = false;
    VirtualDrawTree_ToolBars->ClearSelection();
    Apply_Filter();
    VirtualDrawTree_ToolBarsChange();
}

void TForm_ZQ7Toolbars::StarterTimer() {
    // Disabled first, so the timer acts once.
    VurnThreadTimer_Starter->SetEnabled(false);
    Refresh_Toolbars();
    // Automatic download happens at most once per day, because the helper records a successful
    // download.
    if (AutoDownload && !RatingHelper->Download_DB_DoneForToday()) {
        // Nobody asked for this download: a failure stays quiet.
        FLAG_Hide_Download_Error = true;
        MenuItem_Community_DownloadClick();
        FLAG_Hide_Download_Error = false;
    }
}

// ---------------------------------------------------------------- list

void TForm_ZQ7Toolbars::Refresh_Toolbars() {
    if (!MenuItem_Refresh->Enabled) return;  // a read is running: it pumps messages
    MenuItem_Refresh->Enabled = false;
    Label_Total->SetCaption(MESSAGE_TOOLBARS_PLEASE_WAIT_SHORT);
    VurnButton_Uninstall->SetEnabled(false);
    Label_Total->Repaint();
    {
        TLongRun run(*this);
        // The view's rows are cleared before the inventory's records, since the rows point at
        // them.
        ToolBarsView->Clear();
        ToolBars->Clear();
        ToolBars->Search_all(run.Work());
        ToolBarsView->Fill();
    }
    // Re-enabled only after the long run's scope has closed.
    MenuItem_Refresh->Enabled = true;
    VirtualDrawTree_ToolBarsChange();
    Apply_Filter();
}

void TForm_ZQ7Toolbars::Apply_Filter() {
    if (!ToolBarsView) return;
    const int subFilter = Host().ChosenSubEntry();
    const std::wstring search = Text_Upper(Text_Trim(CurvyEdit_Filter->Text()));
    TVirtualDrawTree& tree = *VirtualDrawTree_ToolBars;
    // inSubFilter_ counts nodes passing the sub-filter; visible_ counts those that also match the
    // search. For example, 12 and 3 give the count 12 plus a "(3)" note; equal counts give no
    // note.
    inSubFilter_ = visible_ = 0;
    tree.BeginUpdate();
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
        const TTreeData_ToolBar* d = TreeBinding<TTreeData_ToolBar>::RecordOf(tree, n);
        // Nodes without a record are hidden and not counted.
        const bool passes = d && ToolBars_PassesSubFilter(*d, subFilter);
        if (passes) ++inSubFilter_;
        const bool show = passes && ToolBars_MatchesSearch(*d, search);
        tree.SetVisible(n, show);
        if (show) ++visible_;
    }
    tree.EndUpdate();
    std::wstring heading = Msg_Format(MESSAGE_TOOLBARS_HEADER, {std::to_wstring(inSubFilter_)});
    if (visible_ != inSubFilter_)
        heading += L" (" + Msg_Format(MESSAGE_TOOLBARS_HEADER_FILTERED, {std::to_wstring(visible_)}) + L")";
    Label_Total->SetCaption(heading);
    // With nothing visible, the note panel replaces the tree; the bad-rating sub-entry has its own
    // text.
    if (visible_ == 0) {
        const std::wstring& text = subFilter == tbBadRating ? MESSAGEHTML_NOTHINGFOUND_SOFTWARE_TOOLBAR_BADRATING
                                                            : MESSAGEHTML_NOTHINGFOUND_SOFTWARE_TOOLBAR;
        HTMLabel_NothingFound->SetHTMLText({L"<P align=\"center\">" + text + L"</P>"});
        static_cast<Control&>(tree).SetVisible(false);
        Panel_NothingFound->SetVisible(true);
        Panel_NothingFound->BringToFront();
    } else {
        Panel_NothingFound->SetVisible(false);
        static_cast<Control&>(tree).SetVisible(true);
    }
    tree.Invalidate();
}

std::vector<TTreeData_ToolBar*> TForm_ZQ7Toolbars::Selected() const { return ToolBarsView->SelectedRecords(); }

void TForm_ZQ7Toolbars::VirtualDrawTree_ToolBarsChange() {
    if (!ToolBarsView) return;
    const int checked = ToolBarsView->CheckedCount();
    if (checked > 0)
        HTMLabel_MarkedForUninstall->SetHTMLText(
            {MsgHtml_Format(Msg_ForCount(checked, MESSAGEHTML_TOOLBARS_READYTOUNINSTALL,
                                         MESSAGEHTML_TOOLBARS_READYTOUNINSTALL_ONE),
                            {std::to_wstring(checked)})});
    HTMLabel_MarkedForUninstall->SetVisible(checked > 0);
    // The button is enabled by any checked item or by a selection alone.
    VurnButton_Uninstall->SetEnabled(checked > 0 || !Selected().empty());
}

void TForm_ZQ7Toolbars::AdvPopupMenu_ToolbarsPopup() {
    const auto selected = Selected();
    // Runs before every popup and before the commands that check these flags, so the flags match
    // the current selection.
    MenuItem_Uninstall->Enabled = !selected.empty() || ToolBarsView->CheckedCount() > 0;
    MenuItem_Community_Download->Enabled = !RatingHelper->Download_DB_DoneForToday() && !networkBusy_;
    const TTreeData_ToolBar* first = selected.empty() ? nullptr : selected.front();
    MenuItem_ShowProperties->Enabled = first && !first->FullPath.empty();
    MenuItem_ShowFolder->Enabled = first && !first->RelevantFolder.empty();
    MenuItem_SearchOnline->Enabled = first != nullptr;
    // Rating needs exactly one selected item, no network activity, a community ID, and no earlier
    // rating by this user for that ID and browser.
    MenuItem_Online->Enabled = selected.size() == 1 && !networkBusy_ && !first->Community_InternalID.empty() &&
                               !RatingHelper->Rating_isAlreadyRatedByThisUser(first->Community_InternalID,
                                                                              static_cast<int>(first->Browser));
}

// ---------------------------------------------------------------- commands

void TForm_ZQ7Toolbars::VurnButton_UninstallClick() {
    std::vector<TUninstallOtherEntry> entries;
    std::vector<const TTreeData_ToolBar*> records;
    // Checked items take precedence; the selection is used only when nothing is checked.
    for (const auto& d : ToolBars->Items)
        if (d->Checked) {
            entries.push_back(EntryOf(*d));
            records.push_back(d.get());
        }
    const auto selected = Selected();
    if (entries.empty() && selected.empty()) return;
    std::optional<TUninstallOtherEntry> focus;
    if (entries.empty()) {
        // With nothing checked, the first selected record becomes the focus entry, and entries
        // stays empty.
        focus = EntryOf(*selected.front());
        records.push_back(selected.front());
    }
    bool ran = false;
    {
        // The run's dialog pumps messages for minutes: no switch may free the page meanwhile.
        TLongRun run(*this);
        // Files removed in this run are not sent to the recycle bin.
        ToolBars->FLAG_RECYLE_FILES = false;
        // The engine lives in this scope, so it outlives the modal dialog that uses it.
        TToolBarsRunEngine engine(*ToolBars, records);
        TForm_DoUninstall dialog(Host(), run.Work());
        dialog.UNINSTALL_TYP = TUninstallType::uninstallType_ToolBars;
        dialog.USE_THIS_OBJECT_TOOLBARS = &engine;
        dialog.BackupFolder = Host().Places().BackupsFolder;
        dialog.Add_OtherEntries_To_UninstallList(entries, focus ? &*focus : nullptr);
        Form_ShowModal(dialog);
        // The list is re-read unless the run was aborted at its first step.
        ran = !dialog.RESULT_ABORTED_STEP1;
    }
    if (ran) Refresh_Toolbars();
}

void TForm_ZQ7Toolbars::MenuItem_OnlineClick() {
    // Re-evaluates the menu conditions, since the stars click also reaches here.
    AdvPopupMenu_ToolbarsPopup();
    if (!MenuItem_Online->Enabled) return;
    const TTreeData_ToolBar& d = *Selected().front();
    const std::wstring id = d.Community_InternalID;
    const int browser = static_cast<int>(d.Browser);
    const int rating = Host().AskRating(d.DisplayName, d.Community_Votes);
    // Values outside 1 to 5 send nothing.
    if (rating < 1 || rating > 5) return;
    // networkBusy_ blocks downloads and other ratings while this one is sent.
    networkBusy_ = true;
    bool sent = false;
    {
        TLongRun run(*this);
        sent = RatingHelper->RateThis(id, rating, browser, run.Work());
    }
    networkBusy_ = false;
    // Marked as rated only after a successful send.
    if (sent) RatingHelper->Rating_MarkAsRated(id, browser);
    else Host().Show_Error(MESSAGE_RATINGDIALOG_ERROR);
}

void TForm_ZQ7Toolbars::MenuItem_SearchOnlineClick() {
    const auto selected = Selected();
    if (!selected.empty())
        Host().ShellOpen(L"https://www.bing.com/search?q=" + Text_PercentEncode(selected.front()->DisplayName));
}

void TForm_ZQ7Toolbars::MenuItem_ShowFolderClick() {
    const auto selected = Selected();
    if (!selected.empty() && !selected.front()->RelevantFolder.empty()) Host().ShellOpen(selected.front()->RelevantFolder);
}

void TForm_ZQ7Toolbars::MenuItem_ShowPropertiesClick() {
    const auto selected = Selected();
    if (selected.empty()) return;
    const std::wstring path = Text_Upper(selected.front()->FullPath);
    // Returns for paths of three characters or fewer, such as "C:\", and for files that do not
    // exist.
    if (path.size() <= 3 || !File_Exists(path)) return;
    const std::wstring file = ToolBars_PropertiesFile(path, App_System().WindowsFolder, App_System().SystemFolder);
    if (file.empty()) return;
    Host().ShowFileProperties(file);
}

void TForm_ZQ7Toolbars::MenuItem_Community_DownloadClick() {
    if (networkBusy_ || !RatingHelper) return;
    DebugLine(L"Toolbars : Read DB");
    networkBusy_ = true;
    // The long run is optional so that it can end through reset() before any error is shown.
    std::optional<TLongRun> run(std::in_place, *this);
    Panel_Unten->SetVisible(false);
    Panel_DownloadDB->SetVisible(true);
    VurnButton_AbortDownload->SetEnabled(true);
    MenuItem_Refresh->Enabled = false;
    for (Control* c : std::initializer_list<Control*>{VirtualDrawTree_ToolBars, CurvyEdit_Filter}) c->SetEnabled(false);
    Panel_DownloadDB->Repaint();

    int code = 0;
    std::wstring reason;
    const bool ok = RatingHelper->Download_DB(code, reason, run->Work());
    // AbortDownload disabled the button, so a disabled button here means the user aborted.
    const bool aborted = !VurnButton_AbortDownload->Enabled();
    // Marked done for today only on success, so a failed download can be retried.
    if (ok) RatingHelper->Download_DB_Mark_as_DoneForToday();
    VurnButton_AbortDownload->SetEnabled(false);
    Panel_DownloadDB->SetVisible(false);
    Panel_Unten->SetVisible(true);
    MenuItem_Refresh->Enabled = true;
    for (Control* c : std::initializer_list<Control*>{VirtualDrawTree_ToolBars, CurvyEdit_Filter}) c->SetEnabled(true);
    run.reset();
    networkBusy_ = false;

    // No error is shown after an abort or during the quiet automatic download.
    if (!ok && !aborted && !FLAG_Hide_Download_Error)
        Host().Show_Error(MESSAGE_ERROR_DOWNLOAD + L"<br>File: " + RatingHelper->DatabaseFile() + L"<br>Code: " +
                          std::to_wstring(code) + L"<br>Reason: " + reason);
    // Community data is recomputed and the list refiltered only when there are items.
    if (ok && !ToolBars->Items.empty()) {
        ToolBars->Calc_Community_Stuff();
        Apply_Filter();
    }
}

// Registers the page under MODULE_TOOLBARS.
const TModulePageRegistration<TForm_ZQ7Toolbars> toolbarsRegistration(MODULE_TOOLBARS);
