// The programs page as the end-to-end tests drive it: the page over the prefix's
// Uninstall keys (or given sources) with everything else it writes pointed at scratch
// places, and a run through "Deinstallieren" to its summary, as a user walks it.
#pragma once

#include "FormUNINSTALL.h"
#include "Form_ZQ7_DoUninstall.h"

#include "global.h"
#include "text_helpers.h"
#include "ui_testhooks.h"

#include "app/app_test_support.h"
#include "support/e2e_support.h"
#include "test_support.h"
#include "uninstall/uninstall_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zqtest {

// As shown on the screen: the native check boxes draw themselves only there.
inline void SavePagePicture(zq::ui::Form& form, const std::wstring& name) {
    ::RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    zq::ui::PumpMessagesFor(150);
    EXPECT_TRUE(zq::ui::testhooks::CaptureFromScreen(form.Handle()).SaveToPng(PagePicturePath(name)));
}

// Runs a check every 100 ms from a thread timer while the run pumps messages, until the
// check reports that it is done. A check that pumps (a click does) lets the timer fire
// again inside it: that tick is skipped, so a check never runs on top of itself and never
// acts twice on what it saw once.
struct Ticker {
    static inline std::function<bool()> step;
    static inline UINT_PTR timer = 0;
    static inline bool inStep = false;
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
        if (id != timer) {  // left over from a check that was replaced
            ::KillTimer(nullptr, id);
            return;
        }
        if (inStep) return;
        if (!step) {
            Stop();
            return;
        }
        auto current = step;  // the step may replace itself
        inStep = true;
        const bool done = current();
        inStep = false;
        if (done) Stop();
    }
    static void Start(std::function<bool()> s) {
        Stop();
        step = std::move(s);
        timer = ::SetTimer(nullptr, 0, 100, Tick);
    }
    static void Stop() {
        if (timer) ::KillTimer(nullptr, timer);
        timer = 0;
        step = nullptr;
    }
};

inline std::set<std::wstring> UpperSet(const std::vector<std::wstring>& paths) {
    std::set<std::wstring> out;
    for (const auto& p : paths) out.insert(Text_Upper(p));
    return out;
}

// What a run through the page saw.
struct RunSeen {
    std::vector<int> steps;
    std::set<std::wstring> leftoversShown;  // upper case
    uint64_t leftoverBytes = 0;
    TUninstallCounters counters;
    uint32_t successes = 0, failures = 0;
    std::map<std::wstring, std::wstring> figures;  // label name -> caption
    std::wstring summaryHtml;
};

// The page over the prefix's real Uninstall keys, with everything it writes besides
// pointed at scratch places. The logs folder is a scratch one unless a test keeps the
// data folder's own (useLogsFolder).
class ProgramsPageEndToEnd : public ::testing::Test {
protected:
    UseDefaultSkin skin;
    RecordingHost host;
    ScratchKey key;
    TempDir dir;
    GlobalFolders savedFolders = g_Folders;
    std::unique_ptr<TForm_ZQ7_Uninstall> page;

    std::wstring backups() const { return dir / L"Backups"; }

    void SetUp() override {
        g_AbortFlag = false;
        g_Folders.LogsFolder = dir / L"logs";
        g_Folders.OldLogsFolder = dir / L"old logs";
        ::CreateDirectoryW(g_Folders.LogsFolder.c_str(), nullptr);
        ::CreateDirectoryW(backups().c_str(), nullptr);
    }
    void TearDown() override {
        page.reset();
        Ticker::Stop();
        g_Folders = savedFolders;
        g_AbortFlag = false;
    }

    void openPage(std::vector<UninstallSource> sources) {
        host.PagePlaces.OptionsKey = key.sub(L"Options");
        host.PagePlaces.LogsFolder = g_Folders.LogsFolder;
        host.PagePlaces.OldLogsFolder = g_Folders.OldLogsFolder;
        host.PagePlaces.TempFolder = dir / L"";
        page = std::make_unique<TForm_ZQ7_Uninstall>(host);
        page->VurnThreadTimer_Starter->SetEnabled(false);
        TUninstallManager& m = *page->UNINSTALL;
        if (!sources.empty()) m.Sources = std::move(sources);
        m.SizeCacheRoot = HKEY_CURRENT_USER;
        m.SizeCacheKey = key.sub(L"Cache");
        m.RatingFile = dir / L"ratings_Software.dat";
        m.BackupFolder = backups();
        m.ShowBackupError = [](const std::wstring&) { ADD_FAILURE() << "backup error shown"; };
        page->SetBounds(0, 0, 840, 560);
        page->PlaceOffScreen();
        page->Show();
        page->Refresh();
    }

    UninstallNode* listed(const std::wstring& nameStart) const {
        for (const auto& n : page->UNINSTALL->Tree_Normal.Nodes)
            if (n->Data.DisplayName.rfind(nameStart, 0) == 0) return n.get();
        return nullptr;
    }

    // Whether the page shows the node among the logged programs.
    bool shownAsLogged(const UninstallNode* node) {
        host.SubEntry = subLogged;
        page->BreadNavi_SubEntryChosen(subLogged);
        zq::ui::TVirtualDrawTree& tree = page->VisibleTree();
        for (zq::ui::PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
            if (tree.IsVisible(n) && *tree.GetNodeData<UninstallNode*>(n) == node) return true;
        return false;
    }

    // Checks the program on the page, presses "Deinstallieren" and walks the run: the
    // caller's hooks drive the wait; the leftovers step checks all and finishes; the
    // summary is read and closed. picturePrefix empty: no pictures.
    RunSeen uninstallThroughPage(UninstallNode& node, std::function<void(TForm_DoUninstall&)> prepare,
                                 const std::wstring& picturePrefix) {
        namespace hooks = zq::ui::testhooks;
        RunSeen seen;
        zq::ui::TVirtualDrawTree& tree = page->VisibleTree();
        for (zq::ui::PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
            if (*tree.GetNodeData<UninstallNode*>(n) == &node) {
                // As a click on the row's check box does.
                tree.SetCheckState(n, zq::ui::TCheckState::csCheckedNormal);
                if (tree.OnChecked) tree.OnChecked(tree, n);
            }
        EXPECT_TRUE(node.Checked);
        EXPECT_TRUE(page->VurnButton_Uninstall->Enabled());
        int shown = 0;
        AnswerDialogs answer([&](zq::ui::Form& form) {
            auto* run = dynamic_cast<TForm_DoUninstall*>(&form);
            ASSERT_NE(run, nullptr) << "unexpected dialog " << Narrow(form.ClassName());
            ++shown;
            EXPECT_EQ(run->CurrentStep(), 1);
            TUninstallRun& engine = run->Engine();
            engine.BackupFolder = backups();
            engine.DesktopUserToken = zqtest::OwnPrimaryToken;
            run->BackupFolder = backups();
            if (prepare) prepare(*run);
            run->OnStepShown = [&](TForm_DoUninstall& d, int step) {
                seen.steps.push_back(step);
                if (step != 3) return;
                for (const LeftoverFile& f : d.Leftovers()) {
                    seen.leftoversShown.insert(Text_Upper(f.Path));
                    seen.leftoverBytes += f.Size;
                }
                hooks::Click(*d.VurnButton_CheckAll);
                for (const LeftoverFile& f : d.Leftovers()) EXPECT_TRUE(f.Checked) << Narrow(f.Path);
                if (!picturePrefix.empty()) SavePagePicture(d, picturePrefix + L"_leftovers");
                hooks::Click(*d.VurnButton_DeleteReste);
            };
            hooks::Click(*run->VurnButton_Uninstall);
            // The click runs the whole run before it returns: a dialog still on its first
            // step took no run, and its state says why.
            if (run->CurrentStep() == 1 && seen.steps.empty()) {
                const hooks::ControlState button = hooks::ReadState(*run->VurnButton_Uninstall);
                ADD_FAILURE() << "the run did not start on the click: running " << run->Running() << ", entries "
                              << run->EntryCount() << ", step " << run->CurrentStep() << ", button "
                              << (button.visible ? "visible" : "hidden") << " and "
                              << (button.enabled ? "enabled" : "disabled") << ", exceptions swallowed "
                              << hooks::SwallowedExceptions() << " (last: "
                              << Narrow(hooks::LastSwallowedExceptionText()) << ")";
                run->Hide();
                return;
            }
            EXPECT_EQ(run->CurrentStep(), 4);
            seen.counters = run->Counters();
            seen.successes = run->Successes();
            seen.failures = run->Failures();
            seen.summaryHtml = run->HTMLabel_Done->Caption();
            for (zq::ui::TLabel* l : {run->Label_Stats_Registry, run->Label_Stats_Files, run->Label_Stats_Bytes,
                                      run->Label_Stats_Other})
                seen.figures[l->Name] = l->Visible() ? l->Caption() : L"(hidden)";
            seen.figures[L"Panel_Stats_Registry"] = run->Panel_Stats_Registry->Visible() ? L"shown" : L"hidden";
            if (!picturePrefix.empty()) SavePagePicture(*run, picturePrefix + L"_summary");
            hooks::Click(*run->VurnButton_Close);
        });
        // The page's own run, counted.
        int runs = 0;
        host.UninstallRun = [&](WorkContext& work, const UninstallNodeList& list, const TTreeData_Uninstall* selected) {
            ++runs;
            return Module_AreaDialogs().UninstallRun(host, work, list, selected);
        };
        hooks::Click(*page->VurnButton_Uninstall);
        host.UninstallRun = nullptr;
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(shown, 1);
        return seen;
    }
};

} // namespace zqtest
