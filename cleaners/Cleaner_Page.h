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
#include <string>

class WorkContext;

class TCleanerPage : public TModuleForm {
public:
    bool AutoStartSearch = true;

    zq::ui::TImage* Image_InfoBar = nullptr;
    zq::ui::THTMLabel* HTMLabel_Status = nullptr;
    zq::ui::TVurnButton* VurnButton_Search = nullptr;
    zq::ui::TVurnButton* VurnButton_Stop = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_Count_Funde = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_AutoStartSearch = nullptr;
    // The run's progress on the taskbar button, while a search or deletion runs.
    std::unique_ptr<zq::ui::TTaskbarProgress> TaskbarProgress;

protected:
    explicit TCleanerPage(TModuleHost& host);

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

private:
    void AutoStartSearchTimer();

    zq::ui::TProgressBar* progressBar_ = nullptr;
};
