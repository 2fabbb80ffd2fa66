/*
 * Implements the shared base of the cleaner pages: builders that make the frame, bars, counters,
 * progress bar, list and menu through cleaner_shell and keep pointers to them, then handlers that
 * lay out, choose views, filter, check, summarise and run work on those pointers. The builders
 * must run before the handlers: MakeFrame first, since MakeCounters, MakeProgressBar and MakeList
 * dereference its panels; MakeTopBar before MakeBottomBar, which wires the top bar's buttons; and
 * SetList and SetSummaryArea before any view is chosen or filtered. A change flows from a control
 * to FilterChange, then the page's ApplyFilter, the list's visibility and RefreshStatus.
 */
#include "Cleaner_Page.h"

#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "VTree_Kram.h"
#include "global.h"
#include "page_list.h"
#include "stripeskins.h"
#include "ui_builders.h"
#include "ui_layout.h"
#include "work_context.h"

#include <algorithm>

using namespace zq::ui;

namespace {

// The size a cleaner page is designed at; the host sizes it afterwards.
constexpr int kPageWidth = 800;
constexpr int kPageHeight = 560;

} // namespace

// The summary object is made here so that FinishControls can fill it in; showing the page only
// arms the auto-start timer, which starts the search on its tick.
TCleanerPage::TCleanerPage(TModuleHost& host) : TModuleForm(host) {
    SetColor(kPageColor);
    SetBounds(0, 0, kPageWidth, kPageHeight);
    Zusammenfassung = std::make_unique<TCleanerZusammenfassung>();
    OnShow = [this](Component*) { StartSearchWhenShown(); };
}

// Both timers call back into this page, so they are stopped first; either may be null when
// MakeTimers never ran, or ran without a count tick.
TCleanerPage::~TCleanerPage() {
    if (VurnThreadTimer_AutoStartSearch) VurnThreadTimer_AutoStartSearch->SetEnabled(false);
    if (VurnThreadTimer_Count_Funde) VurnThreadTimer_Count_Funde->SetEnabled(false);
}

// The navigation, status and content panels are kept here because MakeCounters, MakeProgressBar,
// MakeList and the navigation code use them, so this must come before those builders.
cleaner_shell::TFrame TCleanerPage::MakeFrame(const wchar_t* buttonsName, const wchar_t* topName, int statusHeight) {
    const cleaner_shell::TFrame frame = cleaner_shell::MakeFrame(*this, *this, buttonsName, topName, statusHeight);
    AdvSmoothPanel_Navi = frame.Navi;
    Panel_Status = frame.Status;
    Panel_Content = frame.Content;
    return frame;
}

// topBar_ is kept for PlaceSearchBox; both the hidden category list and the search box report
// their changes to FilterChange.
TComboBox& TCleanerPage::MakeTopBar(TPanel& top, const wchar_t* categoryListName) {
    topBar_ = &top;
    cleaner_shell::MakeTopButtons(*this, top, {VurnButton_Zusammenfassung, VurnButton_SelectAll, VurnButton_SelectNone});
    // The category list is the model of the navigation's choice; the navigation shows it.
    categoryList_ = &MakeControl<TComboBox>(*this, top, categoryListName, 0, 13, 180, 300);
    categoryList_->SetVisible(false);
    categoryList_->OnChange = [this](Component*) { FilterChange(); };
    cleaner_shell::MakeSearchBox(*this, top, {CurvyEdit_Filter, Image_Search}, [this] { FilterChange(); });
    return *categoryList_;
}

// Captions and values grow together, one entry each per row, so ShowCounters can index both lists
// with the same i.
void TCleanerPage::MakeCounters(int top, std::span<const cleaner_shell::TCounter> rows) {
    cleaner_shell::MakeCounters(*this, *Panel_Status, top, rows);
    for (const cleaner_shell::TCounter& r : rows) {
        counterCaptions_.push_back(r.Caption);
        counterValues_.push_back(r.Value);
    }
}

void TCleanerPage::ShowCounters(bool visible) {
    for (std::size_t i = 0; i < counterCaptions_.size(); ++i) {
        counterCaptions_[i]->SetVisible(visible);
        counterValues_[i]->SetVisible(visible);
    }
}

void TCleanerPage::SetCountersSearching() {
    for (TLabel* l : counterValues_) l->SetCaption(MESSAGE_IC_SEARCHING);
}

TProgressBar& TCleanerPage::MakeProgressBar(const wchar_t* name) {
    TPanel& status = *Panel_Status;
    // The bar sits 56 px from the left, 12 px above the bottom and 12 px short of the right edge;
    // for a status panel 800 x 60 that is left 56, top 48, width 732, height 6.
    TProgressBar& bar = MakeControl<TProgressBar>(*this, status, name, 56, status.Height() - 12, status.Width() - 56 - 12, 6);
    bar.Anchors = {true, true, true, false};
    bar.SetVisible(false);
    // Registered as the bar that StartProgress, SetProgress, EndProgress and RunLong work on.
    SetProgressBar(bar);
    return bar;
}

TVirtualDrawTree& TCleanerPage::MakeList(const wchar_t* name, int rowHeight, std::span<const ColumnDesign> columns,
                                         std::vector<int> stretch) {
    TVirtualDrawTree& tree = MakePageList(*this, *Panel_Content, name, {rowHeight, columns, RECT{12, 4, 12, 4}});
    tree.OnChecked = [this](TVirtualDrawTree&, PVirtualNode) { RefreshStatus(); };
    // ListClicked hears every mouse release; the menu opens only for a right click.
    tree.OnMouseUp = [this](Component*, TMouseButton b, WPARAM, int, int) {
        ListClicked();
        // The list's menu changes check marks and more: not while a run works on them.
        if (b != TMouseButton::Right || !listMenu_ || Busy() || VurnButton_Stop->Enabled()) return;
        ListMenuPopup();
        // The menu opens at the cursor's screen position.
        POINT pt;
        ::GetCursorPos(&pt);
        listMenu_->Popup(Handle(), pt.x, pt.y);
    };
    // Once listTree_ is set, FormResize stops returning early.
    listTree_ = &tree;
    stretchColumns_ = std::move(stretch);
    return tree;
}

TPopupMenu& TCleanerPage::MakeListMenu(const wchar_t* name) {
    listMenu_ = &Make<TPopupMenu>();
    listMenu_->Name = name;
    return *listMenu_;
}

void TCleanerPage::AddMenuItem(TMenuItem*& item, const wchar_t* name, const wchar_t* caption,
                               std::function<void()> action) {
    // The page's own member pointer receives the new item through the reference; the action
    // ignores the sender.
    item = &listMenu_->Add(caption, [action = std::move(action)](Component*) { action(); });
    item->Name = name;
    item->Tag = 1;
}

void TCleanerPage::AddMenuSeparator(const wchar_t* name) { listMenu_->Add(L"-").Name = name; }

// Ties the summary to the navigation panel and the scroll box, then translates and skins the built
// controls; the search box's hint is set after the translation pass.
void TCleanerPage::FinishControls() {
    Zusammenfassung->NavigationPanel = AdvSmoothPanel_Navi;
    Zusammenfassung->TargetPanel = Panel_Zusammenfassung;
    Zusammenfassung->UnitWord = MESSAGE_IC_ZUSAMMENFASSUNG_OBJECTS;
    Zusammenfassung->UnitWordOne = MESSAGE_IC_ZUSAMMENFASSUNG_OBJECT;
    Zusammenfassung->EmptyHeadline = MESSAGE_IC_ZUSAMMENFASSUNG_HEADER4;
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    CurvyEdit_Filter->TextHint = MESSAGE_SEARCHBOXES_EMPTYTEXT;
}

void TCleanerPage::MakeBottomBar(TPanel& bar) {
    cleaner_shell::MakeBottomButtons(*this, bar, cleaner_shell::kBottomLayout,
                                     {VurnButton_MainMenu, VurnButton_Options, VurnButton_Report, VurnButton_Search,
                                      VurnButton_Stop, VurnButton_Delete});
    using Command = void (TCleanerPage::*)();
    // Each button runs its command through a pointer to member, so the virtual commands reach the
    // page's overrides; the top-bar buttons must already exist, which MakeTopBar provides.
    const std::pair<TVurnButton*, Command> wiring[] = {
        {VurnButton_Zusammenfassung, &TCleanerPage::SummaryClick}, {VurnButton_SelectAll, &TCleanerPage::SelectAllClick},
        {VurnButton_SelectNone, &TCleanerPage::SelectNoneClick},   {VurnButton_MainMenu, &TCleanerPage::MainMenuClick},
        {VurnButton_Options, &TCleanerPage::OptionsClick},         {VurnButton_Report, &TCleanerPage::ReportClick},
        {VurnButton_Search, &TCleanerPage::SearchClick},           {VurnButton_Stop, &TCleanerPage::StopClick},
        {VurnButton_Delete, &TCleanerPage::DeleteClick}};
    for (const auto& [button, command] : wiring)
        button->OnClick = [this, run = command](Component*) { (this->*run)(); };
}

// From a list view the first click returns to the summary; only from the summary does it open the
// main menu.
void TCleanerPage::MainMenuClick() {
    if (!summaryShown_) {
        SummaryClick();
        return;
    }
    Host().ShowMainmenu();
}

void TCleanerPage::OptionsClick() { Host().ShowOptions(); }

void TCleanerPage::StopClick() { RequestStop(); }

void TCleanerPage::MakeNavigation(int arrowIcon, std::span<TVurnUnicodeSTButton*> views,
                                  const std::function<int(int)>& iconOf) {
    // The span holds no copy of the buttons: it refers to the page's own array, which must stay
    // alive as long as the page.
    views_ = views;
    cleaner_shell::MakeNavigation(*this, *AdvSmoothPanel_Navi, arrowIcon, cleaner_shell::kSummaryButtonIcon,
                                  {Image_NaviBackground, Gradient_Navi, Image_NaviPfeil, VurnUnicodeSTButton_NaviReport,
                                   views},
                                  iconOf, [this](TVurnUnicodeSTButton* b) { ChooseView(b); });
}

// ---------------------------------------------------------------- layout

void TCleanerPage::BoundsChanged() {
    TModuleForm::BoundsChanged();
    // Every change of size lays the page out afresh.
    FormResize();
}

void TCleanerPage::FormResize() {
    // Until MakeList has run there is no list, search box or navigation to lay out.
    if (!listTree_) return;
    PlaceSearchBox();
    Tree_FitColumnsToWidth(listTree_, stretchColumns_);
    LayoutNavigation();
}

void TCleanerPage::PlaceSearchBox() {
    // At the right of the top bar, as wide as the bar leaves room for beside the buttons.
    const int w = topBar_->Width();
    // The box starts at the larger of 16 px past SelectNone and 212 px from the right; for w = 800
    // and SelectNone at 200 + 100 wide, max(316, 588) = 588, so the edit is max(80, 800 - 36 -
    // 588) = 176 wide, then the 22 px image.
    const int left = std::max(VurnButton_SelectNone->Left() + VurnButton_SelectNone->Width() + 16, w - 212);
    TBox row = TBox::Row(*this, *topBar_, left, 13, 6);
    row.Place(*CurvyEdit_Filter, std::max(80, w - 36 - left), 22);
    row.Place(*Image_Search, 22, 22);
}

void TCleanerPage::LayoutNavigation() {
    if (!VurnUnicodeSTButton_NaviReport) return;
    std::vector<int> order(views_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    // The sort is stable, so buttons of equal category keep their index order; categories {2, 0,
    // 1} give the order {1, 2, 0}.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return CategoryOfView(a) < CategoryOfView(b); });
    TBox column = TBox::Column(*this, *AdvSmoothPanel_Navi, VurnUnicodeSTButton_NaviReport->Left(),
                               cleaner_shell::kNaviFirstTop, cleaner_shell::kNaviStep - cleaner_shell::kNaviButtonHeight);
    for (const int i : order) {
        TVurnUnicodeSTButton& b = *views_[std::size_t(i)];
        // A button without a category stays out of sight.
        const bool used = !b.Caption().empty();
        b.SetVisible(used);
        if (!used) continue;
        // A wrapping caption takes the lines it needs.
        column.Place(b, b.Width(), b.WordWrap ? std::max(cleaner_shell::kNaviButtonHeight, b.NeededHeight()) : cleaner_shell::kNaviButtonHeight);
    }
    // chosenButton_ -1 means the summary button; the gradient reaches 3 px above and below the
    // chosen button, the arrow is centred on it, and both hide when that button is hidden for
    // lacking a caption.
    const Control& chosen = chosenButton_ < 0 ? static_cast<Control&>(*VurnUnicodeSTButton_NaviReport)
                                              : *views_[std::size_t(chosenButton_)];
    Image_NaviPfeil->SetTop(chosen.Top() + (chosen.Height() - Image_NaviPfeil->Height()) / 2);
    Gradient_Navi->SetTop(chosen.Top() - 3);
    Gradient_Navi->SetHeight(chosen.Height() + 6);
    Gradient_Navi->SetVisible(chosen.Visible());
    Image_NaviPfeil->SetVisible(chosen.Visible());
}

// ---------------------------------------------------------------- views, filter and check marks

void TCleanerPage::ChooseView(Control* sender) {
    const COLORREF normal = Skin_ReadColor(cleaner_shell::SkinIni(), L"Navi_resizeable", L"FontColor_Normal");
    const COLORREF down = Skin_ReadColor(cleaner_shell::SkinIni(), L"Navi_resizeable", L"FontColor_Down");
    const bool running = VurnButton_Stop->Enabled();
    const int views = int(views_.size());
    chosenButton_ = -1;
    // The loop runs views + 1 times; the extra pass handles the summary button. While a run is
    // active, view buttons from index 1 are disabled, but index 0 and the summary stay usable, as
    // in SetRunning.
    for (int i = 0; i <= views; ++i) {
        TVurnUnicodeSTButton* b = i < views ? views_[std::size_t(i)] : VurnUnicodeSTButton_NaviReport;
        const bool clicked = b == sender;
        // Clicking the summary, or a sender that matches no button, leaves chosenButton_ at -1.
        if (clicked && i < views) chosenButton_ = i;
        TFont font = b->Font();
        font.Color = clicked ? down : normal;
        font.Underline = false;
        b->SetFont(font);
        TFont hot = font;
        hot.Underline = !clicked;
        b->SetFontHOT(hot);
        b->SetShadow(false);
        // The current choice is not a link; the lists wait while a run is active.
        b->SetEnabled(!clicked && !(running && i >= 1 && i < views));
    }
    summaryShown_ = sender == VurnUnicodeSTButton_NaviReport;
    summaryArea_->SetVisible(summaryShown_);
    listTree_->Control::SetVisible(!summaryShown_);
    CurvyEdit_Filter->SetEnabled(!summaryShown_);
    // The summary selects the category list's entry 0.
    categoryList_->SetItemIndex(summaryShown_ ? 0 : CategoryOfView(chosenButton_));
    if (summaryShown_) {
        Update_Zusammenfassung();
        // While a run is active, the info bar's icon is left as the run set it.
        if (!running) ShowInfoBarIcon(-1);
    } else {
        ShowInfoBarIcon(ViewIcon(chosenButton_));
    }
    // The filter comes first, then the page's ViewChosen, then the layout, which moves the arrow
    // to chosenButton_.
    FilterChange();
    ViewChosen();
    FormResize();
    VurnButton_Zusammenfassung->SetEnabled(!summaryShown_);
    const TPicture glyph = Skin_LoadProgramSkinPicture(summaryShown_ ? L"back.png" : L"back_Cleaner.png");
    VurnButton_MainMenu->SetGlyph(glyph.Empty() ? nullptr : &glyph);
}

void TCleanerPage::ShowViewIcon() { ShowInfoBarIcon(summaryShown_ ? -1 : ViewIcon(chosenButton_)); }

void TCleanerPage::FilterChange() {
    // ShowCategories sets this flag so that refilling the list does not filter through
    // half-updated entries.
    if (READING_SETTINGS_NOW) return;
    ApplyFilter(CurvyEdit_Filter->Text());
    list_->ApplyVisibility();
    RefreshStatus();
    FilterApplied();
}

void TCleanerPage::ShowCategories(const std::vector<std::wstring>& items) {
    READING_SETTINGS_NOW = true;
    // A choice of -1 counts as 0, and a choice past the new end falls back to 0; index 5 with 3
    // items gives 0.
    const int keep = std::max(0, categoryList_->ItemIndex());
    const int count = int(items.size());
    categoryList_->SetItems(items);
    categoryList_->SetItemIndex(keep < count ? keep : 0);
    for (int i = 0; i < int(views_.size()); ++i) {
        const int category = CategoryOfView(i);
        // A view whose category has no entry gets an empty caption, which hides it in
        // LayoutNavigation.
        views_[std::size_t(i)]->SetCaption(category < count ? items[std::size_t(category)] : std::wstring());
    }
    FormResize();
    AdvSmoothPanel_Navi->Invalidate();
    READING_SETTINGS_NOW = false;
}

void TCleanerPage::SelectAllClick() {
    list_->CheckVisible(true);
    RefreshStatus();
}

void TCleanerPage::SelectNoneClick() {
    list_->CheckVisible(false);
    RefreshStatus();
}

void TCleanerPage::CheckSelectedRows(bool checked) {
    list_->CheckSelected(checked);
    RefreshStatus();
}

void TCleanerPage::Update_Zusammenfassung() {
    // The flag stops a nested call while the lines are built.
    if (buildingSummary_) return;
    buildingSummary_ = true;
    // Lines are built at most twice: a second pass runs only when FitScroll reports true after the
    // first.
    for (int pass = 0; pass < 2; ++pass) {
        TCleanerZusammenfassung& z = *Zusammenfassung;
        z.Clear();
        // The nothing-found text shows only when no run is active and the list holds no records.
        if (VurnButton_Search->Enabled() && list_->RecordCount() == 0) z.ShowNothingFound(TCleanerZusammenfassung::kFirstTop);
        int top = TCleanerZusammenfassung::kFirstTop;
        SummaryLines([&](const TSummaryLine& line) {
            if (line.Found == 0) return;
            // A line without a view button (-1) passes an empty name.
            const std::wstring button = line.Button < 0 ? std::wstring() : views_[std::size_t(line.Button)]->Name;
            z.AddLine(top, line.Icon, button, line.Checked, line.Found, line.Html);
            top += TCleanerZusammenfassung::kLineHeight;
        });
        if (!z.FitScroll(top)) break;
    }
    buildingSummary_ = false;
}

// ---------------------------------------------------------------- runs

void TCleanerPage::SetRunning(bool running) {
    // Delete and Report are disabled at the start of a run but not re-enabled at its end; that is
    // left to the page.
    VurnButton_Search->SetEnabled(!running);
    VurnButton_Stop->SetEnabled(running);
    VurnButton_MainMenu->SetEnabled(!running);
    if (running) {
        VurnButton_Delete->SetEnabled(false);
        VurnButton_Report->SetEnabled(false);
    }
    // View buttons from index 1 return after a run, except the chosen one; index 0 is not touched.
    for (int i = 1; i < int(views_.size()); ++i) views_[std::size_t(i)]->SetEnabled(!running && i != chosenButton_);
}

void TCleanerPage::MakeTimers(std::function<void()> countTick) {
    // The count timer is made only for a page that passes a tick; both timers are created stopped.
    if (countTick) {
        VurnThreadTimer_Count_Funde =
            &MakeThreadTimer(*this, L"VurnThreadTimer_Count_Funde", cleaner_shell::kCountMs, std::move(countTick));
        VurnThreadTimer_Count_Funde->SetEnabled(false);
    }
    VurnThreadTimer_AutoStartSearch = &MakeThreadTimer(*this, L"VurnThreadTimer_AutoStartSearch",
                                                       cleaner_shell::kAutoStartMs, [this] { AutoStartSearchTimer(); });
    VurnThreadTimer_AutoStartSearch->SetEnabled(false);
}

void TCleanerPage::StartSearchWhenShown() {
    if (AutoStartSearch) VurnThreadTimer_AutoStartSearch->SetEnabled(true);
}

void TCleanerPage::AutoStartSearchTimer() {
    // A one-shot: the timer stops and the flag clears, so showing the page again does not search
    // again; the click runs SearchClick through the wiring.
    VurnThreadTimer_AutoStartSearch->SetEnabled(false);
    if (!AutoStartSearch) return;
    AutoStartSearch = false;
    VurnButton_Search->Click();
}

void TCleanerPage::SetStatus(const std::wstring& html, bool centred) {
    HTMLabel_Status->VAlignment = centred ? TVAlignment::tvaCenter : TVAlignment::tvaTop;
    HTMLabel_Status->SetHTMLText({html});
}

void TCleanerPage::ShowInfoBarIcon(int cell) {
    if (cell < 0) {
        Image_InfoBar->SetVisible(false);
        return;
    }
    // The icon comes from the stripe at 32 px.
    Image_InfoBar->SetPicture(StripeIcon(cell, 32));
    Image_InfoBar->SetVisible(true);
}

// These need the bar that MakeProgressBar or SetProgressBar recorded.
void TCleanerPage::StartProgress(int max) { cleaner_shell::StartProgress(*progressBar_, TaskbarProgress, Handle(), max); }

void TCleanerPage::SetProgress(int position) {
    cleaner_shell::SetProgress(*progressBar_, TaskbarProgress.get(), position);
}

void TCleanerPage::EndProgress() { cleaner_shell::EndProgress(*progressBar_, TaskbarProgress); }

int TCleanerPage::ProgressPosition() const { return progressBar_->Position(); }

bool TCleanerPage::RunLong(const std::function<void(WorkContext&)>& work,
                           const std::function<void(const std::wstring& part, WorkContext&)>& onPart,
                           bool frozenWhenClosing) {
    // Closing is read before TLongRun is destroyed and again afterwards, so the page reports
    // closing if either check saw it.
    bool closing = false;
    {
        TLongRun run(*this);
        std::wstring part;
        run.Work().SetProgressSink([&](const WorkProgress& p) {
            // Once the window closes, the page is left as it is.
            if (frozenWhenClosing && Host().ApplicationClosing()) return;
            // A total of 0 would divide by zero, so such reports leave the bar alone; a negative
            // maximum counts as 0.
            if (p.Total > 0) {
                const uint64_t max = uint64_t(std::max(0, progressBar_->Max()));
                // Done is capped at the total and the product is 64-bit: with Max 100, Done 30 and
                // Total 120, the bar moves to 30 * 100 / 120 = 25.
                SetProgress(int(std::min(p.Done, p.Total) * max / p.Total));
            }
            // onPart hears an item only when its name differs from the last one reported.
            if (onPart && !p.Item.empty() && p.Item != part) {
                part = p.Item;
                onPart(part, run.Work());
            }
        });
        work(run.Work());
        closing = Host().ApplicationClosing();
    }
    TaskbarProgress.reset();
    return !closing && !Host().ApplicationClosing();
}
