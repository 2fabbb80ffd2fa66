// The base of the drive, registry and internet cleaner pages: what the three do alike
// around their engines. It starts the search by itself once the page is shown, keeps the
// status line and its icon, and runs a search or deletion as the page's long work with the
// engine's progress on the page's bar and on the taskbar button. Each page builds its own
// controls through cleaner_shell and keeps only what is its own.
#pragma once

#include "Cleaner_PageShell.h"
#include "VurnThreadTimer.h"
#include "global_Module.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

class WorkContext;

class TCleanerPage : public TModuleForm {
public:
    bool AutoStartSearch = true;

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
    virtual void SummaryClick() = 0;
    virtual void SelectAllClick() = 0;
    virtual void SelectNoneClick() = 0;
    // The main menu from the summary; from any other view, the summary first.
    virtual void MainMenuClick();
    virtual void OptionsClick();
    virtual void ReportClick() = 0;
    virtual void SearchClick() = 0;
    virtual void StopClick();
    virtual void DeleteClick() = 0;

    bool SummaryShown() const { return summaryShown_; }

protected:
    explicit TCleanerPage(TModuleHost& host);
    ~TCleanerPage() override;

    // The frame around the content (the navigation, status and content panels kept here;
    // the page keeps its bars under its own names).
    cleaner_shell::TFrame MakeFrame(const wchar_t* buttonsName, const wchar_t* topName, int statusHeight);
    // The top bar: back to the summary, check all or none, the page's filter (`makeFilter`,
    // made in between, as the pages always made it) and the search box, which calls `onFilter`.
    void MakeTopBar(zq::ui::TPanel& top, const std::function<void(zq::ui::TPanel&)>& makeFilter,
                    std::function<void()> onFilter);
    // The bottom bar's buttons, and every button wired to its command.
    void MakeBottomBar(zq::ui::TPanel& bar);
    // The navigation's chrome with one button per view in `views`.
    void MakeNavigation(int arrowIcon, std::span<zq::ui::TVurnUnicodeSTButton*> views,
                        const std::function<int(int)>& iconOf,
                        const std::function<void(zq::ui::TVurnUnicodeSTButton*)>& onClick);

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

private:
    void AutoStartSearchTimer();

    zq::ui::TProgressBar* progressBar_ = nullptr;
};
