// The apps page. The engine lists and removes packages; the view draws them; removals go
// through the uninstall run with the engine handed over, the reinstall of the default apps
// through a script of its own. Everything of the product comes from the host.
#include "Form_ZQ7Apps.h"

#include "FormYesNo.h"
#include "Form_ZQ7_DoUninstall.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "VTree_Kram.h"
#include "debug_output.h"
#include "global.h"
#include "settings_Uninstall.h"
#include "page_ListFrame.h"
#include "page_list.h"
#include "page_look.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "vurn_apptools2.h"
#include "work_context.h"

#include <algorithm>

using namespace zq::ui;

namespace {

// Runs the apps page: the constructor points a rating helper and a TApps engine at the host's
// option and program places, builds the list, menu and buttons, and starts a timer that does the
// first read. Refresh_Apps clears the view before the engine, searches under a long-run guard,
// refills the view and reapplies the filter. The filter, the checked count and the selection drive
// the header, the marked-for-uninstall text and which buttons and menu items are enabled. Commands
// rate, search, download the rating database, uninstall through TForm_DoUninstall with a
// TAppsRunEngine, and reinstall the default apps; scriptOwner_ names the window that owns a
// running script.
constexpr int kAppsRowHeight = 52;
// Index of the rating column in kAppsColumns; a left click in it rates the app.
constexpr int kAppsRatingColumn = 3;
constexpr ColumnDesign kAppsColumns[] = {{L"App", 500}, {L"Installiert am", 120}, {L"Größe", 92}, {L"Bewertung", 108}};
constexpr int kDefaultAppCell = 226;
// The menu's icons in the strip, in the menu's order (after the three stars of the list).
constexpr int kMenuCells[] = {100, 31, 3, 48, 10, 15, 72, 44};
constexpr int kFirstMenuIcon = 3;

std::wstring ReplaceAll(std::wstring text, const std::wstring& what, const std::wstring& with) {
    // The search resumes after the inserted text, so text inside the replacement is not replaced
    // again: "%1 of %1" with "5" becomes "5 of 5".
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Hides the main window while the default apps are reinstalled; shows it again on every
// way out.
class HiddenMainWindow {
public:
    // GA_ROOT yields the top-level window; it is remembered only if it was visible and got hidden
    // here, so the destructor shows nothing this object did not hide.
    explicit HiddenMainWindow(HWND page) : window_(page ? ::GetAncestor(page, GA_ROOT) : nullptr) {
        if (window_ && ::IsWindowVisible(window_)) ::ShowWindow(window_, SW_HIDE);
        else window_ = nullptr;
    }
    ~HiddenMainWindow() {
        if (window_) ::ShowWindow(window_, SW_SHOW);
    }
    // Not copyable, so exactly one object shows the window again.
    HiddenMainWindow(const HiddenMainWindow&) = delete;
    HiddenMainWindow& operator=(const HiddenMainWindow&) = delete;

private:
    HWND window_;
};

} // namespace

std::wstring Apps_SearchUrl(const std::wstring& displayName) {
    // Percent-encoding keeps spaces and '&' in the name from breaking the query.
    return L"https://www.bing.com/search?q=" + Text_PercentEncode(displayName);
}

const TModulePageRegistration<TForm_ZQ7Apps> appsRegistration(MODULE_APPS);

TForm_ZQ7Apps::TForm_ZQ7Apps(TModuleHost& host) : TModuleForm(host) {
    Name = L"Form_ZQ7Apps";
    SetColor(kPageColor);
    const TPagePlaces& places = Host().Places();
    IsWin8OrLater = App_System().IsWin8OrLater;
    // The first command-line argument, or empty; compared with "-SAVE" before a download.
    FirstArgument = Proc_CommandLineArguments().empty() ? std::wstring() : Proc_CommandLineArguments().front();
    RatingHelper = std::make_unique<TRatingHelper>(TRatingType::ratingType_Apps);
    // Its marks and the server setting live beside the options, its list in "data".
    RatingHelper->Root = places.OptionsRoot;
    RatingHelper->OptionsKey = places.OptionsKey;
    // The options key without its last segment, e.g. "A\B\Options" gives "A\B"; without a
    // backslash npos keeps the whole key.
    RatingHelper->ProductKey = places.OptionsKey.substr(0, places.OptionsKey.find_last_of(L'\\'));
    RatingHelper->DataFolder = places.ProgramFolder + L"\\data";
    Apps = std::make_unique<TApps>();
    Apps->Places.ProgramFolder = places.ProgramFolder;
    // The removal script runs elevated and waits, owned by scriptOwner_, which the uninstall and
    // reinstall commands set while their window is open; a failed start is only logged.
    Apps->Places.RunBatch = [this](const std::wstring& batchFile, int showState) {
        std::wstring error;
        if (!Proc_RunElevatedAndWait(scriptOwner_, batchFile, L"", showState, error))
            DebugLine(L"Apps: the removal script did not start: " + error);
    };
    // The size cache sits beside the options: the product key's "Cache\Apps".
    Apps->Places.CacheRoot = places.OptionsRoot;
    // The + 1 keeps the backslash: "A\B\Options" gives "A\B\Cache\Apps".
    Apps->Places.CacheKey = places.OptionsKey.substr(0, places.OptionsKey.find_last_of(L'\\') + 1) + L"Cache\\Apps";

    Skin_AddRatingStars(stars_);
    Skin_AddRatingStars(PngImageList_16);
    // The star images go in first, so the menu's icons take the indexes from kFirstMenuIcon on,
    // one per kMenuCells entry.
    for (int cell : kMenuCells) Stripe().AddOneToImageList(PngImageList_16, cell, false, 1.0f);
    Stripe().CopyToPicture(32, defaultAppImage_, kDefaultAppCell, false, 0.5f);
    CreateControls();
    CreateMenu();
    SetBounds(0, 0, kPageDesignSize.cx, kPageDesignSize.cy);

    AppsView = std::make_unique<TAppsView>(*Apps);
    AppsView->ImageList_Sterne = &stars_;
    AppsView->Picture_DefaultAppImage = &defaultAppImage_;
    // Made after CreateControls because it attaches to VirtualDrawTree_Apps.
    AppsView->Create(*VirtualDrawTree_Apps);

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    Label_Total->SetCaption(MESSAGE_TOOLBARS_PLEASE_WAIT_SHORT);
    CurvyEdit_Filter->TextHint = MESSAGE_SEARCHBOXES_EMPTYTEXT;
    // The programs page's download item says the same; its translation is used here too.
    if (const TLang* lang = Lang_Instance()) {
        const std::wstring caption = lang->Get_StringW(L"Form_ZQ7_Uninstall", L"MenuItem_Community_Download");
        if (!caption.empty()) MenuItem_Community_Download->Caption = caption;
    }
    Label_DownloadDB->SetCaption(MESSAGE_DOWNLOADING_RATINGS);
    VurnButton_AbortDownload->SetCaption(MESSAGE_ABORT);
    HTMLabel_NothingFound->SetHTMLText({L"<P align=\"center\">" + std::wstring(MESSAGEHTML_NOTHINGFOUND_SOFTWARE_APPS) +
                                        L"</P>"});
    LayoutControls();
    VurnButton_Uninstall->SetEnabled(false);
    // The first read runs from the 200 ms timer, after the constructor has returned and the page
    // can show.
    VurnThreadTimer_Starter->SetEnabled(true);
}

TForm_ZQ7Apps::~TForm_ZQ7Apps() {
    // Stopped first so the timer cannot start a read during destruction.
    VurnThreadTimer_Starter->SetEnabled(false);
    // The rows go before the records they point at.
    AppsView->Clear();
}

void TForm_ZQ7Apps::CreateControls() {
    BuildListFrame(*this, Frame(), L"Panel_Unten", [this](TPanel& list) {
        VirtualDrawTree_Apps = &MakePageList(*this, list, L"VirtualDrawTree_Apps", {kAppsRowHeight, kAppsColumns, std::nullopt});
        TVirtualDrawTree& tree = *VirtualDrawTree_Apps;
        tree.OnChecked = [this](TVirtualDrawTree&, PVirtualNode) { VirtualDrawTree_AppsChange(); };
        tree.OnFocusChanged = [this](TVirtualDrawTree&, PVirtualNode, int) { VirtualDrawTree_AppsChange(); };
        tree.OnMouseUp = [this](Component*, TMouseButton b, WPARAM, int x, int y) {
            VirtualDrawTree_AppsChange();
            if (b == TMouseButton::Right) {
                POINT pt;
                ::GetCursorPos(&pt);
                // The menu's enabled states are brought up to date before it opens at the cursor.
                AdvPopupMenu_AppsPopup();
                AdvPopupMenu_Apps->Popup(Handle(), pt.x, pt.y);
                return;
            }
            // A click on the stars rates, as the menu item would.
            int column = -1;
            if (VirtualDrawTree_Apps->GetNodeAt(x, y, &column) && column == kAppsRatingColumn) {
                // Running the popup handler first applies the menu's rules, so a star click rates
                // only when the menu item would.
                AdvPopupMenu_AppsPopup();
                if (MenuItem_Online->Enabled) MenuItem_OnlineClick();
            }
        };
    }, [this](TPanel& bar) {
        // From the right edge inwards.
        VurnButton_Uninstall = &MakeListFrameButton(*this, bar, L"VurnButton_Uninstall", L"Deinstallieren", 130);
        VurnButton_MoreFunctions =
            &MakeListFrameButton(*this, bar, L"VurnButton_MoreFunctions", L"Weitere Funktionen", 170);
    });
    CurvyEdit_Filter->OnChange = [this](Component*) { Apply_Filter(); };
    VurnButton_MoreFunctions->DropDownArrow = true;
    VurnButton_Uninstall->ActionButton = true;
    VurnButton_Uninstall->OnClick = [this](Component*) { VurnButton_UninstallClick(); };
    VurnButton_MoreFunctions->OnClick = [this](Component*) {
        AdvPopupMenu_AppsPopup();
        const POINT origin = VurnButton_MoreFunctions->ClientOrigin();
        AdvPopupMenu_Apps->Popup(Handle(), origin.x, origin.y + VurnButton_MoreFunctions->Height());
    };

    VurnThreadTimer_Starter = &MakeThreadTimer(*this, L"VurnThreadTimer_Starter", 200, [this] { VurnThreadTimer_StarterTimer(); });
}

TListFrame TForm_ZQ7Apps::Frame() {
    return {Panel_Top,          Label_Total,        CurvyEdit_Filter,   Image_Search,
            Panel_List,         Panel_NothingFound, Image_NothingFound, HTMLabel_NothingFound,
            Panel_Unten,        HTMLabel_MarkedForUninstall,            Panel_DownloadDB,
            Label_DownloadDB,   VurnButton_AbortDownload};
}

void TForm_ZQ7Apps::CreateMenu() {
    AdvPopupMenu_Apps = &Make<TPopupMenu>();
    AdvPopupMenu_Apps->Name = L"AdvPopupMenu_Apps";
    AdvPopupMenu_Apps->OnPopup = [this](Component*) { AdvPopupMenu_AppsPopup(); };
    AdvPopupMenu_Apps->Images = &PngImageList_16;
    TPopupMenu& menu = *AdvPopupMenu_Apps;
    int icon = kFirstMenuIcon;
    int separators = 0;
    const auto item = [&menu, &icon](TMenuItem*& it, const wchar_t* name, const wchar_t* caption,
                                     std::function<void()> action) {
        it = &menu.Add(caption);
        it->Name = name;
        it->Tag = 1;
        // Icons are handed out in creation order until kMenuCells is used up; later items get
        // none.
        if (icon < kFirstMenuIcon + static_cast<int>(std::size(kMenuCells))) it->ImageIndex = icon++;
        if (action) it->OnClick = [action](Component*) { action(); };
    };
    const auto separator = [&menu, &separators] {
        TMenuItem& it = menu.Add(L"-");
        it.Name = L"MenuItem_Separator" + std::to_wstring(++separators);
    };
    item(MenuItem_Uninstall, L"MenuItem_Uninstall", L"Deinstallieren", [this] { VurnButton_UninstallClick(); });
    separator();
    item(MenuItem_Online, L"MenuItem_Online", L"Online bewerten", [this] { MenuItem_OnlineClick(); });
    item(MenuItem_SearchOnline, L"MenuItem_SearchOnline", L"Online suchen", [this] { MenuItem_SearchOnlineClick(); });
    item(MenuItem_Community_Download, L"MenuItem_Community_Download", L"Datenbank herunterladen",
         [this] { MenuItem_Community_DownloadClick(); });
    separator();
    item(MenuItem_ShowFolder, L"MenuItem_ShowFolder", L"Ordner anzeigen", [this] { MenuItem_ShowFolderClick(); });
    separator();
    item(MenuItem_Refresh, L"MenuItem_Refresh", L"Neu einlesen", [this] { Refresh_Apps(); });
    separator();
    item(MenuItem_Reinstall_DefaultApps, L"MenuItem_Reinstall_DefaultApps", L"Windows-Standard-Apps neu installieren",
         [this] { MenuItem_Reinstall_DefaultAppsClick(); });
    item(MenuItem_RepairCaches, L"MenuItem_RepairCaches", L"Caches reparieren", {});
    MenuItem_RepairCaches->Enabled = false;
    MenuItem_RepairCaches->Visible = false;
    item(MenuItem_Debug_ShowShell, L"MenuItem_Debug_ShowShell", L"Debug: Shell anzeigen", {});
    MenuItem_Debug_ShowShell->Visible = false;
    MenuItem_Debug_ShowShell->ImageIndex = -1;
    MenuItem_Debug_ShowShell->OnClick = [this](Component*) {
        MenuItem_Debug_ShowShell->Checked = !MenuItem_Debug_ShowShell->Checked;
    };
}

void TForm_ZQ7Apps::BoundsChanged() {
    TModuleForm::BoundsChanged();
    LayoutControls();
}

void TForm_ZQ7Apps::LayoutControls() {
    // LayoutControls can run from BoundsChanged before these controls exist; then there is nothing
    // to place.
    if (!Panel_Unten || !VurnButton_Uninstall) return;
    const int w = Width();
    // The app column takes the width the others leave.
    auto& columns = VirtualDrawTree_Apps->Header.Columns;
    int rest = 0;
    for (size_t i = 1; i < columns.size(); ++i) rest += columns[i].Width = kAppsColumns[i].Width;
    // The other columns are reset to their design widths and summed: 120 + 92 + 108 = 320, so a
    // 1000 pixel page with a 17 pixel scroll bar gives the app column 659, and never under 150.
    columns[0].Width = std::max(150, w - rest - ::GetSystemMetrics(SM_CXVSCROLL) - 4);
    VirtualDrawTree_Apps->Invalidate();
}

// ---------------------------------------------------------------- list

void TForm_ZQ7Apps::Refresh_Apps() {
    // No new read while another long run is going.
    if (Busy()) return;
    AppsView->Clear();
    Apps->Clear();
    Label_Total->SetCaption(MESSAGE_TOOLBARS_PLEASE_WAIT_SHORT);
    VurnButton_Uninstall->SetEnabled(false);
    {
        TLongRun run(*this);
        // Lets the "please wait" caption paint before the search blocks.
        run.Work().PumpNow();
        // No apps below the Windows folder and no Edge extensions; sizes are worked out.
        Apps->Search(false, true, false, run.Work());
    }
    AppsView->Fill();
    VirtualDrawTree_AppsChange();
    Apply_Filter();
}

void TForm_ZQ7Apps::Apply_Filter() {
    const std::wstring search = Text_Upper(CurvyEdit_Filter->Text());
    TVirtualDrawTree& tree = *VirtualDrawTree_Apps;
    tree.BeginUpdate();
    int total = 0, visible = 0;
    // Only top-level nodes are counted and filtered.
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) {
        ++total;
        bool show = true;
        if (!search.empty()) {
            const TTreeData_Apps* d = AppsView->Binding().RecordOf(n);
            // Case-insensitive substring match on display name or company; a node without a record
            // is hidden while a search is typed.
            show = d && (Text_Upper(d->DisplayName).find(search) != std::wstring::npos ||
                         Text_Upper(d->FileCompany).find(search) != std::wstring::npos);
        }
        tree.SetVisible(n, show);
        visible += show ? 1 : 0;
    }
    tree.EndUpdate();
    // With 40 apps and 3 shown, the header gets 40 and then the filtered text with 3 in brackets.
    std::wstring header = ReplaceAll(MESSAGE_APPS_HEADER, L"%1", std::to_wstring(total));
    if (visible != total)
        header += L" (" + ReplaceAll(MESSAGE_TOOLBARS_HEADER_FILTERED, L"%1", std::to_wstring(visible)) + L")";
    Label_Total->SetCaption(header);
    ShowControl(tree, visible > 0);
    ShowControl(*Panel_NothingFound, visible == 0);
    // Keeps the nothing-found panel above the hidden list.
    if (visible == 0) Panel_NothingFound->BringToFront();
    tree.Invalidate();
}

size_t TForm_ZQ7Apps::CheckedCount() const {
    return static_cast<size_t>(
        std::count_if(Apps->Items.begin(), Apps->Items.end(), [](const auto& d) { return d->Checked; }));
}

void TForm_ZQ7Apps::VirtualDrawTree_AppsChange() {
    const size_t checked = CheckedCount();
    if (checked > 0)
        HTMLabel_MarkedForUninstall->SetHTMLText(
            {ReplaceAll(Msg_ForCount(checked, MESSAGEHTML_APPS_READYTOUNINSTALL, MESSAGEHTML_APPS_READYTOUNINSTALL_ONE),
                        L"%1", std::to_wstring(checked))});
    // The text is only rebuilt when something is checked; otherwise the label is just hidden.
    HTMLabel_MarkedForUninstall->SetVisible(checked > 0);
    const size_t selected = AppsView ? AppsView->Binding().SelectedRecords().size() : 0;
    // Uninstall works on the checked apps, or on exactly one selected app.
    VurnButton_Uninstall->SetEnabled(checked > 0 || selected == 1);
}

void TForm_ZQ7Apps::AdvPopupMenu_AppsPopup() {
    const auto selected = AppsView->Binding().SelectedRecords();
    MenuItem_Uninstall->Enabled = !selected.empty() || CheckedCount() > 0;
    const TTreeData_Apps* d = selected.empty() ? nullptr : selected.front();
    MenuItem_ShowFolder->Enabled = d && !d->RelevantFolder.empty();
    MenuItem_SearchOnline->Enabled = d != nullptr;
    // Rating needs one selected app that is safe to remove and not yet rated by this user.
    MenuItem_Online->Enabled = d && !d->isUnsafeToRemove && selected.size() == 1 &&
                               !RatingHelper->Rating_isAlreadyRatedByThisUser(d->Community_InternalID, 0);
    MenuItem_Refresh->Enabled = !Busy();
    MenuItem_Community_Download->Enabled = !downloading_ && !RatingHelper->Download_DB_DoneForToday();
}

void TForm_ZQ7Apps::VurnThreadTimer_StarterTimer() {
    // Disabled first, so the read runs once.
    VurnThreadTimer_Starter->SetEnabled(false);
    Refresh_Apps();
    const TPagePlaces& places = Host().Places();
    if (settings::community::AutoDownloadApps.Read(places.OptionsRoot, places.OptionsKey) &&
        !RatingHelper->Download_DB_DoneForToday()) {
        // Nobody asked for this download: a failure stays quiet.
        FLAG_Hide_Download_Error = true;
        MenuItem_Community_DownloadClick();
        // Reset so later downloads the user asks for report their failures.
        FLAG_Hide_Download_Error = false;
    }
}

void TForm_ZQ7Apps::AbortDownload() {
    if (RatingHelper) RatingHelper->Abort();
}

void TForm_ZQ7Apps::MenuItem_Community_DownloadClick() {
    // "-SAVE" is matched case-insensitively; a running download or long run also blocks a new one.
    if (Text_Upper(FirstArgument) == L"-SAVE" || downloading_ || Busy()) return;
    downloading_ = true;
    bool ok = false;
    int code = 0;
    std::wstring reason;
    {
        TLongRun run(*this);
        ShowControl(*Panel_Unten, false);
        ShowControl(*Panel_DownloadDB, true);
        VurnButton_AbortDownload->SetEnabled(true);
        MenuItem_Community_Download->Enabled = false;
        MenuItem_Refresh->Enabled = false;
        VirtualDrawTree_Apps->SetEnabled(false);
        // The list, filter and refresh item stay disabled so nothing re-reads or restarts the
        // download midway; the same scope restores them.
        CurvyEdit_Filter->SetEnabled(false);
        run.Work().PumpNow();
        // Into a new file, moved over the old list only when complete: a failure keeps it.
        ok = RatingHelper->Download_DB(code, reason, run.Work());
        // Only success marks the day, so a failed download can be tried again today.
        if (ok) RatingHelper->Download_DB_Mark_as_DoneForToday();
        VurnButton_AbortDownload->SetEnabled(false);
        ShowControl(*Panel_DownloadDB, false);
        ShowControl(*Panel_Unten, true);
        MenuItem_Refresh->Enabled = true;
        VirtualDrawTree_Apps->SetEnabled(true);
        CurvyEdit_Filter->SetEnabled(true);
    }
    downloading_ = false;
    // Stays quiet for the automatic download and while the application closes; file and reason are
    // escaped because the message is HTML.
    if (!ok && !FLAG_Hide_Download_Error && !Host().ApplicationClosing())
        Host().Show_Error(MESSAGE_ERROR_DOWNLOAD + L"<br>File: " + Text_HtmlEscape(RatingHelper->DatabaseFile()) +
                          L"<br>Code: " + std::to_wstring(code) + L"<br>Reason: " + Text_HtmlEscape(reason));
    if (ok && !Apps->Items.empty()) {
        // Community figures are recalculated only when there are apps to attach them to.
        Apps->Calc_Community_Stuff();
        VirtualDrawTree_Apps->Invalidate();
    }
}

// ---------------------------------------------------------------- commands

void TForm_ZQ7Apps::MenuItem_OnlineClick() {
    const TTreeData_Apps* d = nullptr;
    // The first selected app that is safe to remove; unsafe ones are skipped.
    for (const TTreeData_Apps* s : AppsView->Binding().SelectedRecords())
        if (s && !s->isUnsafeToRemove) {
            d = s;
            break;
        }
    if (!d) return;
    const std::wstring id = d->Community_InternalID;
    const int rating = Host().AskRating(d->DisplayName, d->Community_Votes);
    // A cancel or any value outside 1..5 sends nothing.
    if (rating == RATING_DIALOG_CANCELLED || rating < 1 || rating > 5) return;
    bool sent = false;
    {
        TLongRun run(*this);
        sent = RatingHelper->RateThis(id, rating, 0, run.Work());
    }
    // Marked as rated only after RateThis reports success, so a failed send can be repeated.
    if (sent) RatingHelper->Rating_MarkAsRated(id, 0);
}

void TForm_ZQ7Apps::MenuItem_SearchOnlineClick() {
    if (const TTreeData_Apps* d = AppsView->FirstSelected()) Host().ShellOpen(Apps_SearchUrl(d->DisplayName));
}

void TForm_ZQ7Apps::MenuItem_ShowFolderClick() {
    const TTreeData_Apps* d = AppsView->FirstSelected();
    if (d && !d->RelevantFolder.empty()) Host().ShellOpen(d->RelevantFolder);
}

void TForm_ZQ7Apps::VurnButton_UninstallClick() {
    if (Busy()) return;
    TTreeData_Apps* selected = AppsView->FirstSelected();
    const size_t checked = CheckedCount();
    // Nothing checked and nothing selected: nothing to remove.
    if (checked == 0 && !selected) return;
    bool unsafe = false;
    for (const auto& d : Apps->Items)
        if ((checked > 0 ? d->Checked : d.get() == selected) && TApps::Helper_return_isUnsafeToUninstallThis(d.get()))
            unsafe = true;
    if (unsafe && !Host().AskWarning(MESSAGEHTML_UNINSTALL_WARNING_SYSAPP_OBEN, MESSAGEHTML_UNINSTALL_WARNING_SYSAPP_MITTE,
                                     MESSAGEHTML_UNINSTALL_WARNING_UNTEN))
        return;

    bool aborted = true;
    {
        TLongRun run(*this);
        TForm_DoUninstall wizard(Host(), run.Work());
        wizard.UNINSTALL_TYP = TUninstallType::uninstallType_Apps;
        Apps->FLAG_SHOW_SHELL = MenuItem_Debug_ShowShell->Checked;
        // The wizard owns the elevated removal script until it closes.
        scriptOwner_ = wizard.Handle();
        // The wizard holds a pointer to this engine, so both end with this scope.
        TAppsRunEngine engine(*Apps);
        wizard.USE_THIS_OBJECT_APPS = &engine;
        const std::vector<TUninstallOtherEntry> entries = Apps_RunEntries(*Apps);
        const TUninstallOtherEntry* shown = nullptr;
        for (size_t i = 0; i < Apps->Items.size(); ++i)
            if (Apps->Items[i].get() == selected) shown = &entries[i];
        wizard.Add_OtherEntries_To_UninstallList(entries, shown);
        Form_ShowModal(wizard);
        scriptOwner_ = nullptr;
        aborted = wizard.RESULT_ABORTED_STEP1;
    }
    // The list is read again unless the wizard was aborted in its first step.
    if (!aborted) Refresh_Apps();
}

void TForm_ZQ7Apps::MenuItem_Reinstall_DefaultAppsClick() {
    if (!IsWin8OrLater) {
        Host().Show_Info(L"Only available on Windows 8 or higher");
        return;
    }
    if (!Host().AskWarning(MESSAGEHTML_REINSTALLAPS_WARNING_OBEN, MESSAGEHTML_REINSTALLAPS_WARNING_MITTE,
                           MESSAGEHTML_REINSTALLAPS_WARNING_UNTEN))
        return;
    {
        TLongRun run(*this);
        TForm_Warning notice;
        // The warning form serves as a notice: its buttons and bottom text are hidden.
        notice.Button_Yes->SetVisible(false);
        notice.Button_No->SetVisible(false);
        notice.HTMLabel_unten->SetVisible(false);
        notice.HTMLabel_oben->SetCaption(MESSAGEHTML_REINSTALLAPS_NOW_OBEN);
        notice.HTMLabel_Mitte->SetCaption(MESSAGEHTML_REINSTALLAPS_NOW_MITTE);
        notice.Show();
        scriptOwner_ = notice.Handle();
        // The main window comes back however the reinstall ends.
        HiddenMainWindow hidden(Handle());
        run.Work().PumpNow();
        Apps->ReinstallDefaultApps(MenuItem_Debug_ShowShell->Checked);
        scriptOwner_ = nullptr;
    }
    // Read again so reinstalled apps appear.
    Refresh_Apps();
}
