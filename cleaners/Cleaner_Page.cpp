#include "Cleaner_Page.h"

#include "stripeskins.h"
#include "ui_builders.h"
#include "work_context.h"

using namespace zq::ui;

TCleanerPage::TCleanerPage(TModuleHost& host) : TModuleForm(host) {}

TCleanerPage::~TCleanerPage() {
    if (VurnThreadTimer_AutoStartSearch) VurnThreadTimer_AutoStartSearch->SetEnabled(false);
    if (VurnThreadTimer_Count_Funde) VurnThreadTimer_Count_Funde->SetEnabled(false);
}

cleaner_shell::TFrame TCleanerPage::MakeFrame(const wchar_t* buttonsName, const wchar_t* topName, int statusHeight) {
    const cleaner_shell::TFrame frame = cleaner_shell::MakeFrame(*this, *this, buttonsName, topName, statusHeight);
    AdvSmoothPanel_Navi = frame.Navi;
    Panel_Status = frame.Status;
    Panel_Content = frame.Content;
    return frame;
}

void TCleanerPage::MakeTopBar(TPanel& top, const std::function<void(TPanel&)>& makeFilter,
                              std::function<void()> onFilter) {
    cleaner_shell::MakeTopButtons(*this, top, {VurnButton_Zusammenfassung, VurnButton_SelectAll, VurnButton_SelectNone});
    makeFilter(top);
    cleaner_shell::MakeSearchBox(*this, top, {CurvyEdit_Filter, Image_Search}, std::move(onFilter));
}

void TCleanerPage::MakeBottomBar(TPanel& bar) {
    cleaner_shell::MakeBottomButtons(*this, bar, cleaner_shell::kBottomLayout,
                                     {VurnButton_MainMenu, VurnButton_Options, VurnButton_Report, VurnButton_Search,
                                      VurnButton_Stop, VurnButton_Delete});
    using Command = void (TCleanerPage::*)();
    const std::pair<TVurnButton*, Command> wiring[] = {
        {VurnButton_Zusammenfassung, &TCleanerPage::SummaryClick}, {VurnButton_SelectAll, &TCleanerPage::SelectAllClick},
        {VurnButton_SelectNone, &TCleanerPage::SelectNoneClick},   {VurnButton_MainMenu, &TCleanerPage::MainMenuClick},
        {VurnButton_Options, &TCleanerPage::OptionsClick},         {VurnButton_Report, &TCleanerPage::ReportClick},
        {VurnButton_Search, &TCleanerPage::SearchClick},           {VurnButton_Stop, &TCleanerPage::StopClick},
        {VurnButton_Delete, &TCleanerPage::DeleteClick}};
    for (const auto& [button, command] : wiring)
        button->OnClick = [this, run = command](Component*) { (this->*run)(); };
}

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
                                  const std::function<int(int)>& iconOf,
                                  const std::function<void(TVurnUnicodeSTButton*)>& onClick) {
    cleaner_shell::MakeNavigation(*this, *AdvSmoothPanel_Navi, arrowIcon, cleaner_shell::kSummaryButtonIcon,
                                  {Image_NaviBackground, Gradient_Navi, Image_NaviPfeil, VurnUnicodeSTButton_NaviReport,
                                   views},
                                  iconOf, onClick);
}

void TCleanerPage::MakeTimers(std::function<void()> countTick) {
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
    Image_InfoBar->SetPicture(StripeIcon(cell, 32));
    Image_InfoBar->SetVisible(true);
}

void TCleanerPage::StartProgress(int max) { cleaner_shell::StartProgress(*progressBar_, TaskbarProgress, Handle(), max); }

void TCleanerPage::SetProgress(int position) {
    cleaner_shell::SetProgress(*progressBar_, TaskbarProgress.get(), position);
}

void TCleanerPage::EndProgress() { cleaner_shell::EndProgress(*progressBar_, TaskbarProgress); }

int TCleanerPage::ProgressPosition() const { return progressBar_->Position(); }

bool TCleanerPage::RunLong(const std::function<void(WorkContext&)>& work,
                           const std::function<void(const std::wstring& part, WorkContext&)>& onPart,
                           bool frozenWhenClosing) {
    bool closing = false;
    {
        TLongRun run(*this);
        std::wstring part;
        run.Work().SetProgressSink([&](const WorkProgress& p) {
            // Once the window closes, the page is left as it is.
            if (frozenWhenClosing && Host().ApplicationClosing()) return;
            if (p.Total > 0) {
                const uint64_t max = uint64_t(std::max(0, progressBar_->Max()));
                SetProgress(int(std::min(p.Done, p.Total) * max / p.Total));
            }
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
