// The base of the drive, registry and internet cleaner pages: what the three do alike
// around their engines. It starts the search by itself once the page is shown, keeps the
// status line and its icon, and runs a search or deletion as the page's long work with the
// engine's progress on the page's bar and on the taskbar button. It owns the handlers the
// three share: the choice of a view in the navigation, the filter, the check marks of the
// list, the summary's lines and the layout of the search box and the navigation; a page
// answers them through a few virtuals about its own records. Each page builds its own
// controls through cleaner_shell and keeps only what is its own.
#pragma once

#include "Cleaner_PageShell.h"
#include "Cleaner_Zusammenfassung.h"
#include "VirtualDrawTree.h"
#include "VurnThreadTimer.h"
#include "global_Module.h"
#include "view_Cleaner.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class WorkContext;

class TCleanerPage : public TModuleForm {
public:
    bool AutoStartSearch = true;
    // Set while the page refills its filter lists itself: their change handlers wait.
    bool READING_SETTINGS_NOW = false;
    std::unique_ptr<TCleanerZusammenfassung> Zusammenfassung;

    // ---- the controls every cleaner page has
    zq::ui::TPanel* AdvSmoothPanel_Navi = nullptr;
    zq::ui::TImage* Image_NaviBackground = nullptr;
    zq::ui::TShape* Gradient_Navi = nullptr;
    zq::ui::TImage* Image_NaviPfeil = nullptr;
    zq::ui::TVurnUnicodeSTButton* VurnUnicodeSTButton_NaviReport = nullptr;

    zq::ui::TVurnButton* VurnButton_Zusammenfassung = nullptr;
    zq::ui::TVurnButton* VurnButton_SelectAll = nullptr;
    zq::ui::TVurnButton* VurnButton_SelectNone = nullptr;
    zq::ui::TEdit* CurvyEdit_Filter = nullptr;
    zq::ui::TImage* Image_Search = nullptr;

    zq::ui::TPanel* Panel_Status = nullptr;
    zq::ui::TImage* Image_InfoBar = nullptr;
    zq::ui::THTMLabel* HTMLabel_Status = nullptr;
    zq::ui::TPanel* Panel_Content = nullptr;
    zq::ui::TScrollBox* Panel_Zusammenfassung = nullptr;

    zq::ui::TVurnButton* VurnButton_MainMenu = nullptr;
    zq::ui::TVurnButton* VurnButton_Options = nullptr;
    zq::ui::TVurnButton* VurnButton_Report = nullptr;
    zq::ui::TVurnButton* VurnButton_Search = nullptr;
    zq::ui::TVurnButton* VurnButton_Stop = nullptr;
    zq::ui::TVurnButton* VurnButton_Delete = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_Count_Funde = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_AutoStartSearch = nullptr;
    // The run's progress on the taskbar button, while a search or deletion runs.
    std::unique_ptr<zq::ui::TTaskbarProgress> TaskbarProgress;

    // The page's commands, as its buttons run them. The base wires the buttons to them and
    // does what the three pages do alike; a page states only what is its own.
    void SummaryClick() { ChooseView(VurnUnicodeSTButton_NaviReport); }
    // Check marks of every row the list shows.
    void SelectAllClick();
    void SelectNoneClick();
    // The main menu from the summary; from any other view, the summary first.
    virtual void MainMenuClick();
    virtual void OptionsClick();
    virtual void ReportClick() = 0;
    virtual void SearchClick() = 0;
    virtual void StopClick();
    virtual void DeleteClick() = 0;

    bool SummaryShown() const { return summaryShown_; }

    // Check marks of the selected rows, as the list's menu sets them.
    void CheckSelectedRows(bool checked);
    // The search text or a filter list changed: the records' visibility afresh, then the
    // rows and the status.
    void FilterChange();
    // A navigation button was clicked: the summary, or the list of its category.
    void ChooseView(zq::ui::Control* sender);
    // The summary's lines afresh, one per group with findings (a page's SummaryLines).
    void Update_Zusammenfassung();

protected:
    explicit TCleanerPage(TModuleHost& host);
    ~TCleanerPage() override;
    void BoundsChanged() override;

    // ---- what a page answers the shared handlers
    // The status and the commands after a change of the list, with no check change pending.
    virtual void RefreshStatus() = 0;
    // Sets the records' Visible flags from the page's filters and the search text.
    virtual void ApplyFilter(const std::wstring& text) = 0;
    // After a filter change has reached the rows and the status.
    virtual void FilterApplied() {}
    // The category list's entry that the view button `button` shows (index order by default).
    virtual int CategoryOfView(int button) const { return button; }
    // The status bar's icon while the list of view button `button` is shown.
    virtual int ViewIcon(int button) const = 0;
    // After a view was chosen and filtered, before the page is laid out.
    virtual void ViewChosen() {}
    // One summary line: the group's icon, its view button (-1: none), its counts and text.
    struct TSummaryLine {
        int Icon;
        int Button;
        uint32_t Checked;
        uint32_t Found;
        std::wstring Html;
    };
    // Each group's line in the summary's order; a group without findings is left out.
    virtual void SummaryLines(const std::function<void(const TSummaryLine&)>& add) = 0;
    // The list was clicked; its menu is about to open.
    virtual void ListClicked() {}
    virtual void ListMenuPopup() = 0;
    // Enables what a run leaves alone and disables what it must not meet.
    virtual void SetRunning(bool running);

    // The frame around the content (the navigation, status and content panels kept here;
    // the page keeps its bars under its own names).
    cleaner_shell::TFrame MakeFrame(const wchar_t* buttonsName, const wchar_t* topName, int statusHeight);
    // The top bar: back to the summary, check all or none, the hidden category list that the
    // navigation shows (`categoryListName`) and the search box.
    zq::ui::TComboBox& MakeTopBar(zq::ui::TPanel& top, const wchar_t* categoryListName);
    // The status bar's figures; they hide while the summary is shown.
    void MakeCounters(int top, std::span<const cleaner_shell::TCounter> rows);
    void ShowCounters(bool visible);
    // Every figure's value says that the search is counting.
    void SetCountersSearching();
    // The progress bar along the status bar's bottom.
    zq::ui::TProgressBar& MakeProgressBar(const wchar_t* name);
    // The list of the records in the content panel, rows of `rowHeight`; the columns in
    // `stretch` share the width the others leave.
    zq::ui::TVirtualDrawTree& MakeList(const wchar_t* name, int rowHeight, std::span<const ColumnDesign> columns,
                                       std::vector<int> stretch);
    // The list's menu, opened by a right click; its items by AddMenuItem.
    zq::ui::TPopupMenu& MakeListMenu(const wchar_t* name);
    void AddMenuItem(zq::ui::TMenuItem*& item, const wchar_t* name, const wchar_t* caption,
                     std::function<void()> action);
    void AddMenuSeparator(const wchar_t* name);
    // What the page made that the shared handlers work with: its records' list, and the
    // control that holds the summary.
    void SetList(TCleanerList& list) { list_ = &list; }
    void SetSummaryArea(zq::ui::Control& area) { summaryArea_ = &area; }
    // The summary tied to the navigation, the texts translated and the skin applied.
    void FinishControls();
    // The category list's entries (with their counts) and the view buttons' captions; the
    // list keeps its choice where it still has that entry.
    void ShowCategories(const std::vector<std::wstring>& items);
    // The status bar's icon of the view shown (none for the summary).
    void ShowViewIcon();
    // The bottom bar's buttons, and every button wired to its command.
    void MakeBottomBar(zq::ui::TPanel& bar);
    // The navigation's chrome with one button per view in `views`, each choosing its view.
    void MakeNavigation(int arrowIcon, std::span<zq::ui::TVurnUnicodeSTButton*> views,
                        const std::function<int(int)>& iconOf);
    // The search box at the top bar's right, the list's columns fitted and the navigation laid out.
    void FormResize();

    // The timers: the figures of a running search counted afresh (for a page that counts
    // them), and the start of the search shortly after the page is shown.
    void MakeTimers(std::function<void()> countTick = {});
    void StartSearchWhenShown();
    void SetStatus(const std::wstring& html, bool centred);
    // The status bar's big icon; a negative cell hides it.
    void ShowInfoBarIcon(int cell);

    // The page's progress bar, set by the page as it builds its status bar.
    void SetProgressBar(zq::ui::TProgressBar& bar) { progressBar_ = &bar; }
    void StartProgress(int max);
    void SetProgress(int position);
    void EndProgress();
    int ProgressPosition() const;

    // Runs `work` as the page's long work (the bar started before): each progress report
    // moves the bar to its share of the way, and `onPart` hears of each new item the
    // engine names; once the window closes, reports change nothing unless told otherwise.
    // False when the window is closing: then nothing of the page may be touched any more.
    bool RunLong(const std::function<void(WorkContext&)>& work,
                 const std::function<void(const std::wstring& part, WorkContext&)>& onPart = {},
                 bool frozenWhenClosing = true);

    // The summary is the view shown (the page's navigation sets it).
    bool summaryShown_ = true;
    // The view button chosen; -1 for the summary.
    int chosenButton_ = -1;

private:
    void AutoStartSearchTimer();
    void PlaceSearchBox();
    // The summary button, then the view buttons with a caption in category order, one below
    // the other; the selection's gradient and arrow behind the chosen one.
    void LayoutNavigation();

    zq::ui::TProgressBar* progressBar_ = nullptr;
    TCleanerList* list_ = nullptr;
    zq::ui::TVirtualDrawTree* listTree_ = nullptr;
    std::vector<int> stretchColumns_;
    zq::ui::TPopupMenu* listMenu_ = nullptr;
    zq::ui::TPanel* topBar_ = nullptr;
    zq::ui::TComboBox* categoryList_ = nullptr;
    zq::ui::Control* summaryArea_ = nullptr;
    std::span<zq::ui::TVurnUnicodeSTButton*> views_;
    std::vector<zq::ui::TLabel*> counterCaptions_, counterValues_;
    bool buildingSummary_ = false;
};
