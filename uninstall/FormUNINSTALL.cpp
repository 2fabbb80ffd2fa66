// The programs page. Everything it shows comes from its inventory; what it changes goes
// through the inventory, the page's engines or the dialogs of the uninstall run.
#include "FormUNINSTALL.h"

#include "Form_ST_CommandLine.h"
#include "Form_ZQ7_Protocoll.h"
#include "FormYesNo.h"
#include "InstallationLog.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "datetime.h"
#include "debug_output.h"
#include "global.h"
#include "importzq4.h"
#include "nogui_UninstallCommand.h"
#include "nogui_UninstallManager_LogRemoval.h"
#include "page_ListFrame.h"
#include "page_list.h"
#include "page_look.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <shlobj.h>

#include <cmath>
#include <optional>

using namespace zq::ui;

namespace {

// Columns 1 to 4 keep their widths; the name column takes what is left.
constexpr int kProgramColumnWidths[] = {0, 100, 80, 120, 100};
// The updates list's date column keeps this width, and the update name column takes the rest of
// the list's width in LayoutControls.
constexpr int kUpdateDateWidth = 110;
// Zero-based index of the rating column in the programs list, the fifth design column. A left
// click on it rates the clicked program.
constexpr int kUninstallRatingColumn = 4;

// Case-sensitive substring test. Callers upper-case both sides first, so their matches ignore
// case.
bool ContainsPart(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

} // namespace

// ---------------------------------------------------------------- settings and filters

TUninstallPageSettings TUninstallPageSettings::Read(HKEY root, const std::wstring& key) {
    namespace set = settings::uninstall;
    // Every value comes from the same root and key. AutoDownloadDB comes from the community group,
    // not the uninstall group.
    TUninstallPageSettings s;
    s.ShowSysCompOther = set::ShowSysCompOther.Read(root, key);
    s.ShowSysCompMS = set::ShowSysCompMS.Read(root, key);
    s.LatestDays = set::LatestDays.Read(root, key);
    s.MinSizeMB = set::MinSize.Read(root, key);
    s.AutoDownloadDB = settings::community::AutoDownloadDB.Read(root, key);
    s.HideRegExportMessage = set::HideRegExportMessage.Read(root, key);
    return s;
}

// The three menu filters hide a record in every category, updates included, before the category
// itself is tested.
bool Uninstall_PassesCategory(const TTreeData_Uninstall& d, int subFilter, const TUninstallMenuFilter& menu,
                              const TUninstallPageSettings& settings, TDateTime now) {
    if (menu.Framework && d.IsKnownFramework) return false;
    if (menu.Redistributable && d.IsKnownRedistributable) return false;
    if (menu.Microsoft && ContainsPart(Text_Upper(d.Publisher), L"MICROSOFT")) return false;
    switch (subFilter) {
    case subRecent:
        // A program without a date was not installed recently, whatever the limit.
        return d.InstallDate != 0 && std::floor(std::fabs(now - d.InstallDate)) <= settings.LatestDays;
    case subLogged: return !d.Protokollfile.empty();
    // A negative limit counts as zero, and the product is taken in 64 bits. Example: MinSizeMB 50
    // gives 51200 KB, and the record needs strictly more than that.
    case subBig: return d.SizeKB > static_cast<uint64_t>(std::max(settings.MinSizeMB, 0)) * 1024u;
    // Needs at least three votes and an average no higher than 2.49, so an average of 2.5 is not a
    // bad rating.
    case subBadRating: return d.is_rateable && d.Community_Rating <= 2.49f && d.Community_Votes > 2;
    // All programs, updates and any unknown category pass, so only the menu filters can hide a
    // record here.
    default: return true;
    }
}

// An empty search matches everything. Otherwise the search text must occur, ignoring case, in the
// display name or the publisher.
bool Uninstall_MatchesSearch(const TTreeData_Uninstall& d, const std::wstring& search) {
    if (search.empty()) return true;
    const std::wstring s = Text_Upper(search);
    return ContainsPart(Text_Upper(d.DisplayName), s) || ContainsPart(Text_Upper(d.Publisher), s);
}

std::wstring Uninstall_SearchUrl(const std::wstring& displayName) {
    // The display name is percent-encoded, so spaces and symbols in it cannot break the query.
    return L"https://www.bing.com/search?q=" + Text_PercentEncode(displayName);
}

// ---------------------------------------------------------------- the page

TForm_ZQ7_Uninstall::TForm_ZQ7_Uninstall(TModuleHost& host) : TModuleForm(host) {
    // Images come first because the view receives their image lists below. Controls and menus must
    // exist before the translation, the captions and the layout that refer to them.
    Name = L"Form_ZQ7_Uninstall";
    SetColor(kPageColor);
    const TPagePlaces& places = Host().Places();
    ReportFile = places.TempFolder + L"report.html";
    LogFilePlaces.LogsFolders = {places.LogsFolder, places.OldLogsFolder};
    Settings = TUninstallPageSettings::Read(places.OptionsRoot, places.OptionsKey);
    RatingHelper = std::make_unique<TRatingHelper>(TRatingType::ratingType_Software);
    CreateImages();
    CreateControls();
    CreateMenus();
    VurnButton_AbortDownload->OnClick = [this](Component*) { AbortDownload(); };
    SetBounds(0, 0, kPageDesignSize.cx, kPageDesignSize.cy);

    // The manager owns the record lists that the view, the filters and every command read. The
    // view fills the two trees from it.
    UNINSTALL = std::make_unique<TUninstallManager>(true);
    UNINSTALL->BackupFolder = places.BackupsFolder;
    UNINSTALL->ShowBackupError = UninstallManager_ShowBackupErrorBox;
    UninstallView = std::make_unique<TUninstallManagerView>(*UNINSTALL);
    UninstallView->Status_ImageList = statusList_.get();
    UninstallView->ImageList_Sterne = starList_.get();
    UninstallView->DefaultIcon = defaultIcon_.get();
    UninstallView->AttachTrees(VirtualDrawTree_UNINSTALL_ZQ7, VirtualDrawTree_Updates);

    // The captions of the search hint, the download label and the abort button are set from
    // message constants after the form has been translated.
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    CurvyEdit_Filter->TextHint = MESSAGE_SEARCHBOXES_EMPTYTEXT;
    Label_DownloadDB->SetCaption(MESSAGE_DOWNLOADING_RATINGS);
    VurnButton_AbortDownload->SetCaption(MESSAGE_ABORT);
    LayoutControls();

    // The constructor does not read the programs. The starter timer's first tick does that a
    // moment later.
    VurnThreadTimer_Starter->SetEnabled(true);
}

TForm_ZQ7_Uninstall::~TForm_ZQ7_Uninstall() {
    // The timer is stopped first, so that no tick starts a Refresh while the page is torn down.
    // Then the size worker is joined, since it posts to this page's window.
    VurnThreadTimer_Starter->SetEnabled(false);
    StopSizeThread();
}

void TForm_ZQ7_Uninstall::CreateImages() {
    Skin_AddRatingStars(stars_);
    // Three stripe cells become the status images, in this order. The image lists are built only
    // after all images have been added.
    for (int cell : {4, 18, 72}) Stripe().AddOneToImageList(status_, cell, false, 1.0f);
    starList_.reset(Skin_ImageListOf(stars_));
    statusList_.reset(Skin_ImageListOf(status_));
    TPicture icon;
    Stripe().CopyToPicture(32, icon, 64, false, 0.25f);
    defaultIcon_.reset(Skin_IconOf(icon));
}

void TForm_ZQ7_Uninstall::CreateControls() {
    // The first builder fills the list panel with both trees, and the second fills the button bar.
    BuildListFrame(*this, Frame(), L"Panel_Bottom", [this](TPanel& list) {
        // The columns' widths follow the list's width (the column layout).
        const auto tree = [this, &list](TVirtualDrawTree*& t, const wchar_t* name, std::span<const ColumnDesign> columns) {
            t = &MakePageList(*this, list, name, {48, columns, std::nullopt});
            // Any check or focus change recounts the marked records and re-enables the buttons.
            t->OnChecked = [this](TVirtualDrawTree&, PVirtualNode) { SelectionChanged(); };
            t->OnFocusChanged = [this](TVirtualDrawTree&, PVirtualNode, int) { SelectionChanged(); };
            // A left click on the rating column of the programs list rates the program. A right
            // click opens the More menu at the cursor, with its items updated to the new selection
            // first.
            t->OnMouseUp = [this, t](Component*, TMouseButton b, WPARAM, int x, int y) {
                SelectionChanged();
                if (b != TMouseButton::Right) {
                    // A click on the stars rates, as the menu item would.
                    int column = -1;
                    if (t == VirtualDrawTree_UNINSTALL_ZQ7 && t->GetNodeAt(x, y, &column) && column == kUninstallRatingColumn &&
                        CanRateSelected())
                        RateOnlineClick();
                    return;
                }
                // The cursor position is taken instead of x and y, as the popup is placed in
                // screen coordinates.
                POINT pt;
                ::GetCursorPos(&pt);
                Update_MoreMenu();
                AdvPopupMenu_More->Popup(Handle(), pt.x, pt.y);
            };
        };
        // These design widths are replaced by LayoutControls, which sets each list's columns from
        // the list's width.
        constexpr ColumnDesign programs[] = {
            {L"Programm", 100}, {L"Installiert am", 100}, {L"Größe", 100}, {L"Status", 100}, {L"Bewertung", 100}};
        constexpr ColumnDesign updates[] = {{L"Update", 100}, {L"Datum", 100}};
        tree(VirtualDrawTree_UNINSTALL_ZQ7, L"VirtualDrawTree_UNINSTALL_ZQ7", programs);
        tree(VirtualDrawTree_Updates, L"VirtualDrawTree_Updates", updates);
        // The updates tree starts hidden. Apply_Filter shows it only for the updates category.
        ShowControl(*VirtualDrawTree_Updates, false);
    }, [this](TPanel& bar) {
        // From the right edge inwards.
        VurnButton_Uninstall = &MakeListFrameButton(*this, bar, L"VurnButton_Uninstall", L"Deinstallieren", 130);
        VurnButton_Protocoll = &MakeListFrameButton(*this, bar, L"VurnButton_Protocoll", L"Protokoll", 120);
        VurnButton_MoreFunctions =
            &MakeListFrameButton(*this, bar, L"VurnButton_MoreFunctions", L"Weitere Funktionen", 170);
        VurnButton_Filter = &MakeListFrameButton(*this, bar, L"VurnButton_Filter", L"Ausblenden", 120);
    });
    // Each change to the search text filters the list again at once.
    CurvyEdit_Filter->OnChange = [this](Component*) { Apply_Filter(); };
    for (TVurnButton* b : {VurnButton_Filter, VurnButton_MoreFunctions, VurnButton_Protocoll}) b->DropDownArrow = true;
    VurnButton_Uninstall->ActionButton = true;
    // Both buttons stay disabled until SelectionChanged finds a check or a single selection.
    VurnButton_Uninstall->SetEnabled(false);
    VurnButton_Protocoll->SetEnabled(false);
    VurnButton_Uninstall->OnClick = [this](Component*) { UninstallClick(); };
    VurnButton_Protocoll->OnClick = [this](Component*) {
        // The log menu is updated before it opens, so its enabled items match the current
        // selection.
        Update_LogMenu();
        PopupBelow(*VurnButton_Protocoll, *AdvDropDownMenu_ZQ5_Protokoll);
    };
    VurnButton_MoreFunctions->OnClick = [this](Component*) {
        Update_MoreMenu();
        PopupBelow(*VurnButton_MoreFunctions, *AdvPopupMenu_More);
    };
    VurnButton_Filter->OnClick = [this](Component*) { PopupBelow(*VurnButton_Filter, *AdvPopupMenu_Filter); };

    // A 200 ms timer whose tick disables it again, so it fires just once after construction.
    VurnThreadTimer_Starter = &MakeThreadTimer(*this, L"VurnThreadTimer_Starter", 200, [this] { StarterTick(); });
}

TListFrame TForm_ZQ7_Uninstall::Frame() {
    // TListFrame is filled by position, so this order must follow its fields.
    return {Panel_Top,          Label_Total,        CurvyEdit_Filter,   Image_Search,
            Panel_List,         Panel_NothingFound, Image_NothingFound, HTMLabel_NothingFound,
            Panel_Bottom,       HTMLabel_MarkedForUninstall,            Panel_DownloadDB,
            Label_DownloadDB,   VurnButton_AbortDownload};
}

void TForm_ZQ7_Uninstall::CreateMenus() {
    // Each item starts with Tag 1. Separators and the four mirrored log items are set to 0 right
    // after they are made. An empty action leaves the item without a click handler.
    const auto item = [](TPopupMenu& menu, TMenuItem*& it, const wchar_t* name, const wchar_t* caption,
                         std::function<void()> action) {
        it = &menu.Add(caption);
        it->Name = name;
        it->Tag = 1;
        if (action) it->OnClick = [action](Component*) { action(); };
    };
    AdvDropDownMenu_ZQ5_Protokoll = &Make<TPopupMenu>();
    AdvDropDownMenu_ZQ5_Protokoll->Name = L"AdvDropDownMenu_ZQ5_Protokoll";
    AdvDropDownMenu_ZQ5_Protokoll->OnPopup = [this](Component*) { Update_LogMenu(); };
    TPopupMenu& log = *AdvDropDownMenu_ZQ5_Protokoll;
    item(log, MenuItem_ShowDetails, L"MenuItem_ShowDetails", L"Installationsprotokoll anzeigen", [this] { ShowLogClick(); });
    item(log, MenuItem_ExportFiles, L"MenuItem_ExportFiles", L"Liste der Dateien exportieren", [this] { ExportFilesClick(); });
    item(log, MenuItem_ExportRegistry, L"MenuItem_ExportRegistry", L"Registry-Änderungen exportieren",
         [this] { ExportRegistryClick(); });
    item(log, MenuItem_DeleteProtokoll, L"MenuItem_DeleteProtokoll", L"Protokoll löschen ohne Deinstallation",
         [this] { DeleteLogClick(); });

    AdvPopupMenu_More = &Make<TPopupMenu>();
    AdvPopupMenu_More->Name = L"AdvPopupMenu_More";
    AdvPopupMenu_More->OnPopup = [this](Component*) { Update_MoreMenu(); };
    TPopupMenu& more = *AdvPopupMenu_More;
    // One pointer serves for all four separators, since each only needs its Tag reset right after
    // it is made.
    TMenuItem* separator = nullptr;
    item(more, MenuItem_DeleteEntry, L"MenuItem_DeleteEntry", L"Eintrag löschen", [this] { DeleteEntryClick(); });
    item(more, MenuItem_CommandLine, L"MenuItem_CommandLine", L"Kommandozeile zur Deinstallation bearbeiten",
         [this] { EditCommandClick(); });
    item(more, MenuItem_SearchOnline, L"MenuItem_SearchOnline", L"Online suchen", [this] { SearchOnlineClick(); });
    item(more, separator, L"MenuItem_Separator1", L"-", {});
    separator->Tag = 0;
    item(more, MenuItem_RateOnline, L"MenuItem_RateOnline", L"Online bewerten", [this] { RateOnlineClick(); });
    item(more, MenuItem_Community_Download, L"MenuItem_Community_Download", L"Datenbank herunterladen",
         [this] { DownloadRatingsClick(); });
    // The upload item is made hidden and with no action.
    item(more, MenuItem_Community_Upload, L"MenuItem_Community_Upload", L"Bewertungen hochladen", {});
    MenuItem_Community_Upload->Visible = false;
    item(more, separator, L"MenuItem_Separator2", L"-", {});
    separator->Tag = 0;
    item(more, MenuItem_UnCheckAll, L"MenuItem_UnCheckAll", L"Alle Markierungen entfernen", [this] { UnCheckAllClick(); });
    item(more, MenuItem_Options, L"MenuItem_Options", L"Optionen", [this] { Host().ShowOptions(); });
    item(more, MenuItem_Refresh, L"MenuItem_Refresh", L"Neu einlesen", [this] { Refresh(); });
    item(more, MenuItem_Report, L"MenuItem_Report", L"Bericht erzeugen", [this] { ReportClick(); });
    item(more, separator, L"MenuItem_Separator3", L"-", {});
    separator->Tag = 0;
    item(more, MenuItem_ImportZQ4, L"MenuItem_ImportZQ4", L"Protokolle importieren", [this] { ImportOldLogsClick(); });
    item(more, MenuItem_ShowFolder, L"MenuItem_ShowFolder", L"Protokoll-Ordner öffnen", [this] { ShowLogsFolderClick(); });
    item(more, separator, L"MenuItem_Separator4", L"-", {});
    separator->Tag = 0;
    // The More menu carries copies of the four log items. A click on a copy forwards to its source
    // item, and Update_LogMenu copies each source's caption and enabled state onto it.
    const std::array<TMenuItem*, 4> logItems{MenuItem_ShowDetails, MenuItem_ExportFiles, MenuItem_ExportRegistry,
                                             MenuItem_DeleteProtokoll};
    for (size_t i = 0; i < 4; ++i) {
        TMenuItem* source = logItems[i];
        item(more, MenuItem_Protocoll[i], (L"MenuItem_Protocoll" + std::to_wstring(i + 1)).c_str(),
             source->Caption.c_str(), [source] { source->Click(); });
        MenuItem_Protocoll[i]->Tag = 0;  // takes the translated caption of its log item
    }

    AdvPopupMenu_Filter = &Make<TPopupMenu>();
    AdvPopupMenu_Filter->Name = L"AdvPopupMenu_Filter";
    TPopupMenu& filter = *AdvPopupMenu_Filter;
    // A filter item flips its own check mark and filters again. Apply_Filter reads the check marks
    // directly.
    const auto check = [this](TMenuItem* it) {
        it->OnClick = [this, it](Component*) {
            it->Checked = !it->Checked;
            Apply_Filter();
        };
    };
    item(filter, MenuItem_Filter_Framework, L"MenuItem_Filter_Framework", L"Bekannte Frameworks ausblenden", {});
    item(filter, MenuItem_Filter_Redistributable, L"MenuItem_Filter_Redistributable",
         L"Bekannte Redistributable-Software ausblenden", {});
    item(filter, MenuItem_Filter_MS, L"MenuItem_Filter_MS", L"Anwendungen von Microsoft ausblenden", {});
    for (TMenuItem* it : {MenuItem_Filter_Framework, MenuItem_Filter_Redistributable, MenuItem_Filter_MS}) check(it);
}

void TForm_ZQ7_Uninstall::BoundsChanged() {
    TModuleForm::BoundsChanged();
    LayoutControls();
}

void TForm_ZQ7_Uninstall::LayoutControls() {
    // A resize that comes before the bottom panel and the abort button exist is ignored. The
    // constructor lays out again once everything has been built.
    if (!Panel_Bottom || !VurnButton_AbortDownload) return;
    const int w = Width();
    // The name column takes the width the others leave.
    auto& programs = VirtualDrawTree_UNINSTALL_ZQ7->Header.Columns;
    int rest = 0;
    // Example: 100 + 80 + 120 + 100 leaves rest = 400. At a width of 900 with a 17-pixel
    // scrollbar, the name column gets 900 - 400 - 17 - 4 = 479 pixels, and never fewer than 150.
    for (size_t i = 1; i < programs.size(); ++i) rest += programs[i].Width = kProgramColumnWidths[i];
    programs[0].Width = std::max(150, w - rest - ::GetSystemMetrics(SM_CXVSCROLL) - 4);
    auto& updates = VirtualDrawTree_Updates->Header.Columns;
    updates[1].Width = kUpdateDateWidth;
    // Example: at a width of 900 with a 17-pixel scrollbar, the update name gets 900 - 110 - 17 -
    // 4 = 769 pixels.
    updates[0].Width = std::max(150, w - kUpdateDateWidth - ::GetSystemMetrics(SM_CXVSCROLL) - 4);
    for (TVirtualDrawTree* t : {VirtualDrawTree_UNINSTALL_ZQ7, VirtualDrawTree_Updates}) t->Invalidate();
}

void TForm_ZQ7_Uninstall::PopupBelow(TVurnButton& button, TPopupMenu& menu) {
    // The menu opens at the button's left edge, directly below its bottom.
    const POINT origin = button.ClientOrigin();
    menu.Popup(Handle(), origin.x, origin.y + button.Height());
}

bool TForm_ZQ7_Uninstall::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // The size worker posts this message, so the sizes are taken on the page's own thread.
    if (msg == WM_ZQ_FOLDERSIZES) {
        TakeSizes();
        result = 0;
        return true;
    }
    return TModuleForm::HandleMessage(msg, wp, lp, result);
}

// ---------------------------------------------------------------- host events

void TForm_ZQ7_Uninstall::StopWorkBeforeClose() {
    // Any running ratings download is aborted and the size worker is joined before the page
    // closes.
    AbortDownload();
    StopSizeThread();
}

void TForm_ZQ7_Uninstall::AbortDownload() {
    if (!RatingHelper) return;
    // A disabled abort button is how the download learns that the user stopped it.
    if (RatingHelper->CURRENT_HTTP) VurnButton_AbortDownload->SetEnabled(false);
    RatingHelper->Abort();
}

void TForm_ZQ7_Uninstall::OptionsChanged() {
    // The settings are read again before Refresh, which passes the system-component flags to the
    // manager and filters the list with the new limits.
    Settings = TUninstallPageSettings::Read(Host().Places().OptionsRoot, Host().Places().OptionsKey);
    Refresh();
}

void TForm_ZQ7_Uninstall::BreadNavi_SubEntryChosen(int subEntry) {
    // Checks are cleared in both lists, so a new category starts with nothing marked. Apply_Filter
    // then takes the new category from the host before the sort.
    for (UninstallNodeList* list : {&UNINSTALL->Tree_Normal, &UNINSTALL->Tree_Updates})
        for (auto& node : list->Nodes) node->Checked = false;
    Apply_Filter();
    if (subEntry == subRecent) UninstallView->Sort_by_Date();
    else if (subEntry == subBig) UninstallView->Sort_by_Size();
    else UninstallView->Sort_by_Name();
    SelectionChanged();
}

void TForm_ZQ7_Uninstall::StarterTick() {
    VurnThreadTimer_Starter->SetEnabled(false);
    Refresh();
    // The automatic download runs at most once a day, and only when the setting asks for it.
    if (Settings.AutoDownloadDB && !RatingHelper->Download_DB_DoneForToday()) {
        // Nobody asked for this download: a failure stays quiet.
        FLAG_Hide_Download_Error = true;
        // The download runs synchronously, so the flag covers exactly this call and is reset
        // afterwards.
        DownloadRatingsClick();
        FLAG_Hide_Download_Error = false;
    }
}

// ---------------------------------------------------------------- list

TVirtualDrawTree& TForm_ZQ7_Uninstall::VisibleTree() const {
    // subFilter_ is set by Apply_Filter, so before its first run the programs tree counts as
    // visible.
    return subFilter_ == subUpdates ? *VirtualDrawTree_Updates : *VirtualDrawTree_UNINSTALL_ZQ7;
}

UninstallNodeList& TForm_ZQ7_Uninstall::VisibleList() const {
    return subFilter_ == subUpdates ? UNINSTALL->Tree_Updates : UNINSTALL->Tree_Normal;
}

std::vector<UninstallNode*> TForm_ZQ7_Uninstall::SelectedNodes() const {
    std::vector<UninstallNode*> out;
    TVirtualDrawTree& tree = VisibleTree();
    for (PVirtualNode n = tree.GetFirstSelected(); n; n = tree.GetNextSelected(n))
        if (UninstallNode* r = *tree.GetNodeData<UninstallNode*>(n)) out.push_back(r);
    return out;
}

const UninstallNode* TForm_ZQ7_Uninstall::SingleSelected() const {
    const auto selected = SelectedNodes();
    // Null when nothing or more than one node is selected.
    return selected.size() == 1 ? selected.front() : nullptr;
}

void TForm_ZQ7_Uninstall::Refresh() {
    // The Refresh item is also disabled while a ratings download runs, so a refresh is refused
    // then as well.
    if (!MenuItem_Refresh->Enabled) return;  // a read is running: it pumps messages
    TLongRun run(*this);
    // The worker's jobs refer to the current records. It is stopped, and its results are taken,
    // before Read replaces the records, and it is restarted for the new ones at the end.
    StopSizeThread();
    MenuItem_Refresh->Enabled = false;
    Label_Total->SetCaption(MESSAGE_TOOLBARS_PLEASE_WAIT_SHORT);
    Label_Total->Repaint();
    // The system-component settings must reach the manager before Read, which decides which
    // entries it finds.
    UNINSTALL->FLAG_FIND_SYSTEMCOMPONENTS_OTHER = Settings.ShowSysCompOther;
    UNINSTALL->FLAG_FIND_SYSTEMCOMPONENTS_MS = Settings.ShowSysCompMS;
    const DWORD start = ::GetTickCount();
    // With the programs removed without their log; the trees are filled once.
    UninstallView->Read(run.Work(), true);
    DebugLine(L"Uninstall.read took ms = " + std::to_wstring(::GetTickCount() - start));
    MenuItem_Refresh->Enabled = true;
    // After the read comes filtering, counting the marks, column layout, and last of all the size
    // worker.
    Apply_Filter();
    SelectionChanged();
    LayoutControls();
    StartSizeThread();
}

void TForm_ZQ7_Uninstall::Apply_Filter() {
    if (!UNINSTALL) return;
    const int chosen = Host().ChosenSubEntry();
    // A host sub entry outside the known range falls back to all programs.
    subFilter_ = chosen >= subAll && chosen <= subUpdates ? chosen : subAll;
    const bool updates = subFilter_ == subUpdates;
    ShowControl(*VirtualDrawTree_Updates, updates);
    ShowControl(*VirtualDrawTree_UNINSTALL_ZQ7, !updates);
    TVirtualDrawTree& tree = VisibleTree();

    const TUninstallMenuFilter menu{MenuItem_Filter_Framework->Checked, MenuItem_Filter_Redistributable->Checked,
                                    MenuItem_Filter_MS->Checked};
    const std::wstring search = Text_Trim(CurvyEdit_Filter->Text());
    const TDateTime now = DateTime_Now();
    int inCategory = 0, visible = 0;
    // inCategory counts nodes that pass the category and menu filters. visible counts those that
    // also match the search. Nodes without a record are hidden.
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
        const UninstallNode* r = *tree.GetNodeData<UninstallNode*>(n);
        const bool passes = r && Uninstall_PassesCategory(r->Data, subFilter_, menu, Settings, now);
        if (passes) ++inCategory;
        const bool show = passes && Uninstall_MatchesSearch(r->Data, search);
        tree.SetVisible(n, show);
        if (show) ++visible;
    }
    PVirtualNode first = tree.GetFirstSelected();
    // Only the first selected node is checked. If the filter hid it, the selection is cleared and
    // the buttons are updated.
    if (first && !tree.IsVisible(first)) {
        tree.ClearSelection();
        SelectionChanged();
    }

    std::wstring heading;
    int shown = inCategory;
    switch (subFilter_) {
    case subRecent: heading = Msg_Format(MESSAGE_SOFTWARE_HEADER_RECENTLY, {std::to_wstring(inCategory)}); break;
    case subLogged: heading = Msg_Format(MESSAGE_SOFTWARE_HEADER_PROTOCOL, {std::to_wstring(inCategory)}); break;
    case subBig: heading = Msg_Format(MESSAGE_SOFTWARE_HEADER_BIG, {std::to_wstring(inCategory)}); break;
    case subBadRating: heading = Msg_Format(MESSAGE_SOFTWARE_HEADER_BADRATING, {std::to_wstring(inCategory)}); break;
    // For all programs and for updates the heading counts every node in the tree. The menu filters
    // alone can then cause the filtered suffix.
    default:
        shown = tree.TotalCount();
        heading = Msg_Format(updates ? MESSAGE_UPDATES_HEADER : MESSAGE_SOFTWARE_HEADER, {std::to_wstring(shown)});
        break;
    }
    // Example: 120 programs with 5 matching the search give the heading for 120 followed by the
    // filtered note for 5.
    if (shown != visible)
        heading += L" (" + Msg_Format(MESSAGE_TOOLBARS_HEADER_FILTERED, {std::to_wstring(visible)}) + L")";
    Label_Total->SetCaption(heading);

    if (visible > 0) {
        Panel_NothingFound->SetVisible(false);
        ShowControl(tree, true);
    } else {
        std::wstring text = MESSAGEHTML_NOTHINGFOUND_SOFTWARE_GENERAL;
        // The search text, when present, is what left the list empty, so the general message is
        // kept. Without it, each category explains its own empty result, such as the recent-days
        // limit in singular or plural form.
        if (search.empty()) {
            switch (subFilter_) {
            case subRecent:
                text = MsgHtml_Format(Msg_ForCount(Settings.LatestDays, MESSAGEHTML_NOTHINGFOUND_SOFTWARE_LATEST,
                                                   MESSAGEHTML_NOTHINGFOUND_SOFTWARE_LATEST_ONE),
                                      {std::to_wstring(Settings.LatestDays)});
                break;
            case subLogged: text = MESSAGEHTML_NOTHINGFOUND_SOFTWARE_PROTOCOL; break;
            case subBig:
                text = MsgHtml_Format(MESSAGEHTML_NOTHINGFOUND_SOFTWARE_BIG, {std::to_wstring(Settings.MinSizeMB)});
                break;
            case subBadRating: text = MESSAGEHTML_NOTHINGFOUND_SOFTWARE_BADRATING; break;
            default: break;
            }
        }
        // The message is wrapped in a centred paragraph. The tree is hidden and the panel is put
        // in front of it.
        HTMLabel_NothingFound->SetHTMLText({L"<P align=\"center\">" + text + L"</P>"});
        ShowControl(tree, false);
        Panel_NothingFound->SetVisible(true);
        Panel_NothingFound->BringToFront();
    }
    tree.Invalidate();
}

void TForm_ZQ7_Uninstall::SelectionChanged() {
    if (!UNINSTALL) return;
    TVirtualDrawTree& tree = VisibleTree();
    // During a ratings download the trees are disabled, so the controls keep the state the
    // download gave them.
    if (!tree.Enabled()) return;
    const bool updates = subFilter_ == subUpdates;
    const UninstallNodeList& list = VisibleList();
    int checked = 0;
    // Checks are counted over the whole visible list, including rows that the filter currently
    // hides.
    for (const auto& node : list.Nodes) checked += node->Checked ? 1 : 0;
    if (checked > 0) {
        std::wstring html = MsgHtml_Format(
            updates ? Msg_ForCount(checked, MESSAGEHTML_UPDATES_READYTOUNINSTALL, MESSAGEHTML_UPDATES_READYTOUNINSTALL_ONE)
                    : Msg_ForCount(checked, MESSAGEHTML_SOFTWARE_READYTOUNINSTALL,
                                   MESSAGEHTML_SOFTWARE_READYTOUNINSTALL_ONE),
            {std::to_wstring(checked)});
        // Only programs get the size line, and it is left out when the marked programs have no
        // known size.
        const uint64_t kb = Get_CheckedSizeKB(list);
        // Below one megabyte the figure stays in kilobytes: a small program would free "0 MB".
        if (!updates && kb != 0)
            html += L"<br>" + (kb < 1024 ? MsgHtml_Format(MESSAGEHTML_READYTOUNINSTALL_ADDER_KB, {std::to_wstring(kb)})
                                         : MsgHtml_Format(MESSAGEHTML_READYTOUNINSTALL_ADDER,
                                                          {std::to_wstring(static_cast<uint64_t>(std::llround(kb / 1024.0)))}));
        HTMLabel_MarkedForUninstall->SetHTMLText({html});
    }
    HTMLabel_MarkedForUninstall->SetVisible(checked > 0);
    const auto selected = SelectedNodes();
    VurnButton_Protocoll->SetEnabled(selected.size() == 1 && !selected.front()->Data.Protokollfile.empty());
    // Uninstall works on the marked records, or on the one selected record when nothing is marked.
    VurnButton_Uninstall->SetEnabled(checked > 0 || selected.size() == 1);
}

void TForm_ZQ7_Uninstall::Update_LogMenu() {
    // All four items start disabled. Only a single selected record with a log enables them, and
    // each export also needs logged files or registry changes to export.
    for (TMenuItem* it : {MenuItem_ShowDetails, MenuItem_ExportFiles, MenuItem_ExportRegistry, MenuItem_DeleteProtokoll})
        it->Enabled = false;
    if (const UninstallNode* n = SingleSelected(); n && !n->Data.Protokollfile.empty()) {
        MenuItem_ShowDetails->Enabled = true;
        MenuItem_DeleteProtokoll->Enabled = true;
        MenuItem_ExportFiles->Enabled = n->Data.Protokoll_FileCount != 0;
        MenuItem_ExportRegistry->Enabled = n->Data.Protokoll_RegCount != 0;
    }
    const std::array<TMenuItem*, 4> logItems{MenuItem_ShowDetails, MenuItem_ExportFiles, MenuItem_ExportRegistry,
                                             MenuItem_DeleteProtokoll};
    // The mirrored copies in the More menu take their translated captions and enabled states from
    // here.
    for (size_t i = 0; i < 4; ++i) {
        MenuItem_Protocoll[i]->Caption = logItems[i]->Caption;
        MenuItem_Protocoll[i]->Enabled = logItems[i]->Enabled;
    }
}

void TForm_ZQ7_Uninstall::Update_MoreMenu() {
    if (!UNINSTALL) return;
    const UninstallNode* single = SingleSelected();
    // Deleting the entry and editing its command both need the record's registry key.
    const bool withKey = single && !single->Data.Key.empty();
    MenuItem_DeleteEntry->Enabled = withKey;
    MenuItem_CommandLine->Enabled = withKey;
    MenuItem_SearchOnline->Enabled = single != nullptr;
    bool anyChecked = false;
    for (const auto& node : VisibleList().Nodes) anyChecked = anyChecked || node->Checked;
    MenuItem_UnCheckAll->Enabled = anyChecked;
    MenuItem_RateOnline->Enabled = CanRateSelected();
    // The Refresh item's enabled state is false while a read or a download runs, so a download
    // cannot start then, nor more than once a day.
    MenuItem_Community_Download->Enabled = !RatingHelper->Download_DB_DoneForToday() && MenuItem_Refresh->Enabled;
    Update_LogMenu();
}

// ---------------------------------------------------------------- commands

void TForm_ZQ7_Uninstall::UninstallClick() {
    TVirtualDrawTree& tree = VisibleTree();
    const UninstallNodeList& list = VisibleList();
    // The marked records are gathered from the whole visible list, including rows the filter
    // hides.
    std::vector<const UninstallNode*> checked;
    for (const auto& node : list.Nodes)
        if (node->Checked) checked.push_back(node.get());
    const auto selected = SelectedNodes();
    if (checked.empty() && selected.empty()) return;
    // Updates always ask first. Programs ask only when a record to be removed is a system
    // component: among the marked ones if any are marked, otherwise the first selected one.
    if (&tree == VirtualDrawTree_Updates) {
        if (!Host().AskWarning(MESSAGEHTML_UNINSTALL_WARNING_UPDATES_OBEN, MESSAGEHTML_UNINSTALL_WARNING_UPDATES_MITTE,
                        MESSAGEHTML_UNINSTALL_WARNING_UNTEN))
            return;
    } else {
        bool system = false;
        if (!checked.empty())
            for (const UninstallNode* n : checked) system = system || n->Data.IsSystemComponent;
        else
            system = selected.front()->Data.IsSystemComponent;
        if (system && !Host().AskWarning(MESSAGEHTML_UNINSTALL_WARNING_SYSCOMP_OBEN, MESSAGEHTML_UNINSTALL_WARNING_SYSCOMP_MITTE,
                                  MESSAGEHTML_UNINSTALL_WARNING_UNTEN))
            return;
    }
    // The size worker rests during the run. A run that happened is followed by a full Refresh,
    // which restarts the worker, and otherwise the worker is restarted directly.
    StopSizeThread();
    const TTreeData_Uninstall* focus = selected.empty() ? nullptr : &selected.front()->Data;
    // The run's dialog pumps messages for minutes: the page stays busy meanwhile, so that no
    // switch frees it under its own click.
    bool ran = false;
    {
        TLongRun run(*this);
        ran = Host().StartUninstallRun(run.Work(), list, focus);
    }
    if (ran) Refresh();
    else StartSizeThread();
}

void TForm_ZQ7_Uninstall::ShowLogClick() {
    if (const UninstallNode* n = SingleSelected(); n && !n->Data.Protokollfile.empty()) {
        TLongRun run(*this);
        ProtocolView_Show(HandleIfCreated(), n->Data.Protokollfile, run.Work());
    }
}

void TForm_ZQ7_Uninstall::ExportFilesClick() {
    const UninstallNode* n = SingleSelected();
    if (!n || n->Data.Protokollfile.empty() || n->Data.Protokoll_FileCount == 0) return;
    const std::wstring target = Host().AskSaveFile(L"Textfile", L"txt");
    // An empty path means the save dialog was cancelled.
    if (target.empty()) return;
    if (!UninstallLog_ExportFiles(n->Data.Protokollfile, target)) {
        Host().Show_Error(L"Error:<br>" + Text_HtmlEscape(Os_LastErrorText()));
        return;
    }
    Host().ShellOpen(target);
}

void TForm_ZQ7_Uninstall::ExportRegistryClick() {
    const UninstallNode* n = SingleSelected();
    // Exporting registry changes also needs the record's undo file.
    if (!n || n->Data.Protokollfile.empty() || n->Data.regundofile.empty() || n->Data.Protokoll_RegCount == 0) return;
    const std::wstring target = Host().AskSaveFile(L"Regfile", L"reg");
    if (target.empty()) return;
    UndoScriptReading refused;
    if (!UninstallLog_ExportRegistry(n->Data.regundofile, target, &refused)) {
        // An undo script that does not read soundly is reported with its faulting line and text.
        // Otherwise the export failed while copying, and the system's error text is shown.
        if (!refused.Sound())
            Host().Show_Error(MsgHtml_Format(MESSAGEHTML_REGEXPORT_UNDOREFUSED,
                                             {std::to_wstring(refused.FaultLine), refused.FaultText}));
        else
            Host().Show_Error(L"Error:<br>Copyfile failed!<br>" + Text_HtmlEscape(Os_LastErrorText()));
        return;
    }
    if (Settings.HideRegExportMessage) return;
    bool dontShowAgain = false;
    Host().AskYesOrNo_Custom(MESSAGEHTML_REGEXPORT_NOTICE, MESSAGE_REBOOT_NEEDED_CHECKBOX, 3, 6, true, dontShowAgain);
    // Only the check box of the notice counts. Setting it stores the choice and updates the page's
    // copy, so later exports do not show the notice again.
    if (dontShowAgain) {
        settings::uninstall::HideRegExportMessage.Write(Host().Places().OptionsRoot, Host().Places().OptionsKey, true);
        Settings.HideRegExportMessage = true;
    }
}

void TForm_ZQ7_Uninstall::DeleteLogClick() {
    const UninstallNode* n = SingleSelected();
    if (!n || n->Data.Protokollfile.empty()) return;
    // A log of several programs is theirs too: the question names every one of them, those
    // listed here as the list shows them.
    std::vector<std::wstring> uninstallPaths;
    // The paths of every uninstall source are passed on to find which programs the log covers.
    for (const UninstallSource& source : UNINSTALL->Sources) uninstallPaths.push_back(source.Path);
    // Maps a log line to the display name of the first listed record whose key it names, in either
    // list. It returns an empty name when none matches.
    const auto listedName = [this](const std::wstring& line) {
        for (const UninstallNodeList* list : {&UNINSTALL->Tree_Normal, &UNINSTALL->Tree_Updates})
            for (const auto& node : list->Nodes)
                if (!node->Data.Key.empty() && InstallLog_LineNamesKey(line, Text_Upper(node->Data.Key)))
                    return node->Data.DisplayName;
        return std::wstring();
    };
    std::wstring owners = n->Data.DisplayName;
    if (const auto programs = LogRemoval_ProgramsOf(n->Data.Protokollfile, uninstallPaths, listedName);
        programs.size() > 1) {
        owners.clear();
        // Several owners are joined with a quote, comma, space, quote separator, for example
        // Alpha", "Beta.
        for (const LogProgram& program : programs) owners += (owners.empty() ? L"" : L"\", \"") + program.Name;
    }
    // Any answer other than 6 leaves the log where it is.
    if (Host().AskYesOrNo(MsgHtml_Format(MESSAGEHTML_UNINSTALL_SURETODELETEPROTOCOL, {owners}), 7) != 6) return;
    // A log outside the page's logs folders is not deleted. The page still refreshes afterwards.
    if (!UninstallLog_Delete(n->Data.Protokollfile, LogFilePlaces))
        DebugLine(L"Log outside the logs folders not deleted: " + n->Data.Protokollfile);
    Refresh();
}

void TForm_ZQ7_Uninstall::DeleteEntryClick() {
    const UninstallNode* n = SingleSelected();
    if (!n || n->Data.Key.empty()) return;
    if (Host().AskYesOrNo(MsgHtml_Format(MESSAGEHTML_UNINSTALL_SURETODELETE_ZQ5, {n->Data.DisplayName}), 7) != 6) return;
    // The size worker is stopped before the entry is backed up, and Refresh restarts it with the
    // new list.
    StopSizeThread();
    UNINSTALL->BackupUninstallEntry(n->Data, true);
    Refresh();
}

void TForm_ZQ7_Uninstall::EditCommandClick() {
    const UninstallNode* n = SingleSelected();
    if (!n || n->Data.Key.empty()) return;
    TForm_KSVD_ST_CommandLine dialog;
    dialog.SetStripeIcon(19);
    dialog.SetDescription(MESSAGEHTML_ZQ7_CHANGEUNINSTALLCOMMANDDESC);
    dialog.Edit1->SetText(n->Data.Command);
    Form_ShowModal(dialog);
    const std::wstring command = dialog.Edit1->Text();
    // Nothing is changed unless the dialog was confirmed with a different command.
    if (!dialog.Confirmed || command == n->Data.Command) return;
    // A failed change is only written to the debug output. The record keeps its old command.
    if (!Uninstall_ChangeCommand(n->Data, command, UninstallCommandPlaces{UNINSTALL->BackupFolder})) {
        DebugLine(L"Uninstall command not changed: " + n->Data.Key);
        return;
    }
    // The page's own record, found again: the selection holds it by address.
    for (auto& node : UNINSTALL->Tree_Normal.Nodes)
        if (node.get() == n) node->Data.Command = command;
    // The record may belong to either list, so both are searched.
    for (auto& node : UNINSTALL->Tree_Updates.Nodes)
        if (node.get() == n) node->Data.Command = command;
    VisibleTree().Invalidate();
}

void TForm_ZQ7_Uninstall::SearchOnlineClick() {
    if (const UninstallNode* n = SingleSelected()) Host().ShellOpen(Uninstall_SearchUrl(n->Data.DisplayName));
}

void TForm_ZQ7_Uninstall::ReportClick() {
    const auto& columns = VirtualDrawTree_UNINSTALL_ZQ7->Header.Columns;
    // The report covers the programs list only. The headers are the first three column captions as
    // they are currently shown.
    if (!Uninstall_WriteReport(UNINSTALL->Tree_Normal, {columns[0].Text, columns[1].Text, columns[2].Text},
                               UninstallReportPlaces{ReportFile})) {
        Host().Show_Error(L"Error:<br>" + Text_HtmlEscape(Os_LastErrorText()));
        return;
    }
    Host().ShellOpen(ReportFile);
}

void TForm_ZQ7_Uninstall::UnCheckAllClick() {
    // Only the list now shown loses its checks. The other list keeps them.
    for (auto& node : VisibleList().Nodes) node->Checked = false;
    Apply_Filter();
    SelectionChanged();
}

void TForm_ZQ7_Uninstall::ShowLogsFolderClick() { Host().ShellOpen(Host().Places().LogsFolder); }

void TForm_ZQ7_Uninstall::ImportOldLogsClick() {
    const std::vector<std::wstring> files =
        Host().AskOpenFiles(L"ZQ4-Log", L"*.QSN",
                            Os_SpecialFolderPath(HandleIfCreated(), CSIDL_COMMON_APPDATA) + L"\\quorvane\\Quorvane Tidewell 4");
    if (files.empty()) return;
    const ImportOldLogDialogs dialogs{[this](const std::wstring& html) { Host().Show_Error(html); },
                                      [this](const std::wstring& html) { return Host().AskYesOrNo(html, 6) == 6; }};
    int imported = 0;
    for (const std::wstring& file : files) {
        const DWORD start = ::GetTickCount();
        // A file that cannot be imported says so itself; the others still come in.
        if (ImportOldLog(file, Host().Places().LogsFolder, dialogs)) ++imported;
        DebugLine(L"Import " + file + L" took ms = " + std::to_wstring(::GetTickCount() - start));
    }
    // The list is read again only if something came in. The count is reported even when it is
    // zero.
    if (imported > 0) Refresh();
    Host().Show_Info(MsgHtml_Format(Msg_ForCount(imported, MESSAGEHTML_UNINSTALL_ZQ5_IMPORTEDFROMZQ4,
                                                 MESSAGEHTML_UNINSTALL_ZQ5_IMPORTEDFROMZQ4_ONE),
                                    {std::to_wstring(imported)}));
}

// ---------------------------------------------------------------- folder sizes

void TForm_ZQ7_Uninstall::StartSizeThread() {
    StopSizeThread();
    // Jobs come only from the programs list. Without jobs no worker is started.
    std::vector<TCalcDirSizeThread::Job> jobs = TCalcDirSizeThread::JobsOf(UNINSTALL->Tree_Normal);
    if (jobs.empty()) return;
    // The sizes are taken on this thread, when the page's window gets the message.
    const HWND page = Handle();
    sizeThread_ = std::make_unique<TCalcDirSizeThread>(
        std::move(jobs), TCalcDirSizeThread::Places{UNINSTALL->SizeCacheRoot, UNINSTALL->SizeCacheKey},
        [page] { ::PostMessageW(page, WM_ZQ_FOLDERSIZES, 0, 0); });
    sizeThread_->Start();
}

void TForm_ZQ7_Uninstall::StopSizeThread() {
    if (!sizeThread_) return;
    // The worker is joined before its results are taken, so they can no longer change. The reset
    // comes after TakeSizes, which needs the worker to still exist.
    sizeThread_->StopAndJoin();
    // Sizes that were found before the stop still belong to the records shown.
    TakeSizes();
    sizeThread_.reset();
}

void TForm_ZQ7_Uninstall::TakeSizes() {
    if (!sizeThread_) return;
    bool changed = false;
    // Results are matched to records by address. A result whose record is no longer in the list is
    // dropped.
    for (const auto& r : sizeThread_->TakeResults())
        for (auto& node : UNINSTALL->Tree_Normal.Nodes)
            if (node.get() == r.Node) {
                node->Data.SizeKB = r.SizeKB;
                changed = true;
            }
    if (changed) VirtualDrawTree_UNINSTALL_ZQ7->Invalidate();
}

// This object is built at program start and ties the page class to MODULE_UNINSTALL.
const TModulePageRegistration<TForm_ZQ7_Uninstall> uninstallRegistration(MODULE_UNINSTALL);

// ---------------------------------------------------------------- ratings

bool TForm_ZQ7_Uninstall::CanRateSelected() const {
    // Rating is refused while a network call runs and in the updates view. The record also needs
    // an internal community ID and must not have been rated already by this user.
    if (!UNINSTALL || !RatingHelper || networkBusy_ || subFilter_ == subUpdates) return false;
    const UninstallNode* n = SingleSelected();
    return n && n->Data.is_rateable && !n->Data.IsUpdate && !n->Data.Community_InternalID.empty() &&
           !RatingHelper->Rating_isAlreadyRatedByThisUser(n->Data.Community_InternalID, 0);
}

void TForm_ZQ7_Uninstall::RateOnlineClick() {
    if (!CanRateSelected()) return;
    const UninstallNode* n = SingleSelected();
    // The ID is kept in a local string, so the vote and the mark both use the value taken before
    // the network call.
    const std::wstring id = n->Data.Community_InternalID;
    const int rating = Host().AskRating(n->Data.DisplayName, n->Data.Community_Votes);
    // A result outside 1 to 5 means the user gave no rating.
    if (rating < 1 || rating > 5) return;
    // While the vote is sent, the busy flag blocks a second rating or a download started from the
    // messages the run pumps.
    networkBusy_ = true;
    bool sent = false;
    {
        TLongRun run(*this);
        sent = RatingHelper->RateThis(id, rating, 0, run.Work());
    }
    networkBusy_ = false;
    // Only a vote the server took counts as given: otherwise the user may try again.
    if (sent) RatingHelper->Rating_MarkAsRated(id, 0);
    else Host().Show_Error(MESSAGE_RATINGDIALOG_ERROR);
    Update_MoreMenu();
}

void TForm_ZQ7_Uninstall::DownloadRatingsClick() {
    if (networkBusy_ || !RatingHelper) return;
    networkBusy_ = true;
    // The long run sits in an optional so it can end before any error box is shown, leaving the
    // page usable while the box is open.
    std::optional<TLongRun> run(std::in_place, *this);
    ShowControl(*Panel_Bottom, false);
    ShowControl(*Panel_DownloadDB, true);
    VurnButton_AbortDownload->SetEnabled(true);
    MenuItem_Community_Download->Enabled = false;
    MenuItem_Refresh->Enabled = false;
    // The trees and the search box are disabled during the download. SelectionChanged then leaves
    // the buttons alone.
    for (Control* c : std::initializer_list<Control*>{VirtualDrawTree_UNINSTALL_ZQ7, VirtualDrawTree_Updates,
                                                      CurvyEdit_Filter})
        c->SetEnabled(false);
    Panel_DownloadDB->Repaint();

    int code = 0;
    std::wstring reason;
    const bool ok = RatingHelper->Download_DB(code, reason, run->Work());
    // Must be read before the button is disabled below, since a disabled button is the only sign
    // of the user's stop.
    const bool aborted = !VurnButton_AbortDownload->Enabled();
    if (ok) RatingHelper->Download_DB_Mark_as_DoneForToday();
    VurnButton_AbortDownload->SetEnabled(false);

    ShowControl(*Panel_DownloadDB, false);
    ShowControl(*Panel_Bottom, true);
    MenuItem_Refresh->Enabled = true;
    for (Control* c : std::initializer_list<Control*>{VirtualDrawTree_UNINSTALL_ZQ7, VirtualDrawTree_Updates,
                                                      CurvyEdit_Filter})
        c->SetEnabled(true);
    run.reset();
    networkBusy_ = false;

    // No error box appears for a success, a stop by the user or an automatic download.
    if (!ok && !aborted && !FLAG_Hide_Download_Error)
        Host().Show_Error(MESSAGE_ERROR_DOWNLOAD + L"<br>File: " + RatingHelper->DatabaseFile() +
                          L"<br>Code: " + std::to_wstring(code) + L"<br>Reason: " + reason);
    // New ratings change the bad-rating category, so the records are recalculated and the list is
    // filtered again.
    if (ok && !UNINSTALL->Tree_Normal.Empty()) {
        UNINSTALL->Community_Calculate_Stuff();
        Apply_Filter();
        VirtualDrawTree_UNINSTALL_ZQ7->Invalidate();
    }
    Update_MoreMenu();
}
