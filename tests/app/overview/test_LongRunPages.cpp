// The real pages' long work inside the main window: while the programs page re-reads a large
// inventory and while the start page counts, navigation clicks do nothing, a switch that
// still arrives waits until the work has ended, and the page is never freed under it.
#include "FormUNINSTALL.h"
#include "Form_ZQ7_Start.h"
#include "Unit1.h"
#include "global.h"
#include "ui_testhooks.h"
#include "view_ProgramsOverview.h"
#include "vurn_REG.h"

#include "app/app_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace zq::ui;
using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

constexpr int kEntries = 3000;

class LongRunInTheWindow : public ::testing::Test {
protected:
    zqtest::OverrideHKLM hklm;
    zqtest::UseDefaultSkin skin;
    ScratchKey key;
    TempDir dir;
    std::unique_ptr<TForm_BM7> form;

    void SetUp() override {
        g_AbortFlag = false;
        for (int i = 0; i < kEntries; ++i) {
            const std::wstring k = key.sub(L"Uninstall\\APP" + std::to_wstring(i));
            Reg_WriteString(HKEY_CURRENT_USER, k, L"DisplayName", L"Program " + std::to_wstring(i));
            Reg_WriteString(HKEY_CURRENT_USER, k, L"Publisher", L"Acme Software");
            Reg_WriteString(HKEY_CURRENT_USER, k, L"UninstallString", L"C:\\Acme\\unins" + std::to_wstring(i) + L".exe");
        }
        form = std::make_unique<TForm_BM7>();
        form->PagePlaces.OptionsRoot = HKEY_CURRENT_USER;
        form->PagePlaces.OptionsKey = key.sub(L"Options");
        form->PagePlaces.TempFolder = dir / L"";
        form->PagePlaces.BackupsFolder = dir / L"Backups";
        form->PagePlaces.LogsFolder = dir / L"logs";
        form->Perform_EveryThingAfterOnCreate();
        form->Show();
        PumpMessagesFor(100);
    }
    void TearDown() override {
        form.reset();
        g_AbortFlag = false;
        g_ApplicationClosing = false;
    }
    bool WaitForPage(const std::wstring& code, unsigned ms = 5000) {
        const DWORD start = ::GetTickCount();
        while (::GetTickCount() - start < ms) {
            PumpMessagesFor(20);
            if (form->CurrentModuleClass && form->CurrentModuleClass->Code == code && !form->CurrentModuleForm->Busy())
                return true;
        }
        return false;
    }
    std::vector<UninstallSource> Scratch() const {
        return {{HKEY_CURRENT_USER, key.sub(L"Uninstall"), RegView::Default, false, false}};
    }
    // The programs page as its navigation entry opens it, reading the scratch entries.
    TForm_ZQ7_Uninstall* OpenProgramsPage() {
        testhooks::Click(*form->Label_BreadNavi_Big[2]);
        if (!WaitForPage(MODULE_UNINSTALL)) return nullptr;
        auto* page = dynamic_cast<TForm_ZQ7_Uninstall*>(form->CurrentModuleForm.get());
        if (!page) return nullptr;
        page->VurnThreadTimer_Starter->SetEnabled(false);
        page->UNINSTALL->Sources = Scratch();
        return page;
    }
    // While the page works: a switch request through the switcher thread and clicks on two
    // navigation entries, all of which arrive during the work's pumping.
    void DisturbDuringWork() {
        form->ChangeModule(Module_Pages().Find(MODULE_TOOLS), true);
        for (TBreadNaviLabel* l : {form->Label_BreadNavi_Big[3], form->Label_BreadNavi_Big[7]}) {
            // The labels draw on the navigation panel, which takes their clicks.
            const RECT r = l->BoundsRect();
            const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            ::PostMessageW(form->Panel_BreadNavi->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
            ::PostMessageW(form->Panel_BreadNavi->Handle(), WM_LBUTTONUP, 0, at);
        }
    }
};

} // namespace

TEST_F(LongRunInTheWindow, ASwitchDuringTheProgramsPagesRefreshWaitsForItsEnd) {
    TForm_ZQ7_Uninstall* page = OpenProgramsPage();
    ASSERT_NE(page, nullptr);

    DisturbDuringWork();
    page->MenuItem_Refresh->Click();
    // The page survived its own work and still holds the whole list...
    ASSERT_EQ(form->CurrentModuleForm.get(), page);
    EXPECT_EQ(page->UNINSTALL->Tree_Normal.Count(), static_cast<size_t>(kEntries));
    EXPECT_EQ(page->VirtualDrawTree_UNINSTALL_ZQ7->RootNodeCount(), static_cast<unsigned>(kEntries));
    // ...the switch arrived during it and waited for its end; the clicks did nothing.
    EXPECT_GE(form->SwitchesHeldBack(), 1);
    EXPECT_EQ(form->WaitingSwitch(), nullptr);  // handed on when the work ended
    EXPECT_EQ(form->Current_MainNavi_Index, 2);
    EXPECT_TRUE(form->Modulwechsel_Enabled());
    ASSERT_TRUE(WaitForPage(MODULE_TOOLS));
}

TEST_F(LongRunInTheWindow, ASwitchDuringTheStartPagesCountWaitsForItsEnd) {
    testhooks::Click(*form->Label_BreadNavi_Big[1]);
    ASSERT_TRUE(WaitForPage(MODULE_START));
    auto* page = dynamic_cast<TForm_ZQ7Start*>(form->CurrentModuleForm.get());
    ASSERT_NE(page, nullptr);
    page->VurnThreadTimer_Start->SetEnabled(false);
    TUninstallManager& programs = dynamic_cast<TUninstallProgramsOverview&>(*page->Programs).Manager;
    programs.Sources = Scratch();

    DisturbDuringWork();
    page->Scan();
    ASSERT_EQ(form->CurrentModuleForm.get(), page);
    EXPECT_EQ(programs.Tree_Normal.Count(), static_cast<size_t>(kEntries));
    EXPECT_GE(form->SwitchesHeldBack(), 1);
    EXPECT_EQ(form->Current_MainNavi_Index, 1);
    ASSERT_TRUE(WaitForPage(MODULE_TOOLS));
}

TEST_F(LongRunInTheWindow, TheUninstallRunsDialogKeepsTheProgramsPageAlive) {
    TForm_ZQ7_Uninstall* page = OpenProgramsPage();
    ASSERT_NE(page, nullptr);
    page->MenuItem_Refresh->Click();
    page->VisibleTree().SetSelected(page->VisibleTree().GetFirst(), true);

    // The run's dialog pumps while a switch arrives; the page must outlive it.
    TAreaDialogs& dialogs = Module_AreaDialogs();
    const auto realRun = dialogs.UninstallRun;
    bool aliveAtTheEnd = false;
    dialogs.UninstallRun = [&](TModuleHost&, WorkContext&, const UninstallNodeList&, const TTreeData_Uninstall*) {
        form->ChangeModule(Module_Pages().Find(MODULE_TOOLS), true);
        while (form->SwitcherThread().flag_ChangeModuleNow) PumpMessagesFor(10);
        PumpMessagesFor(50);
        aliveAtTheEnd = form->CurrentModuleForm.get() == page;
        return false;
    };
    const int heldBefore = form->SwitchesHeldBack();
    page->UninstallClick();
    dialogs.UninstallRun = realRun;
    EXPECT_TRUE(aliveAtTheEnd);
    EXPECT_EQ(form->SwitchesHeldBack(), heldBefore + 1);
    ASSERT_TRUE(WaitForPage(MODULE_TOOLS));
}
