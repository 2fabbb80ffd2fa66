// The main window: its look with the default skin, module switching through the
// switcher thread, the switch lock, the message services and closing while a page works.
#include "FormNotAvailable.h"
#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "Unit1.h"
#include "vLang3.h"
#include "vLang3Components.h"
#include "global.h"
#include "ui_gdi.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"

#include "app/app_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zq::ui;

namespace {

// A module page for the tests: counts its lives, has a button and a working loop, and
// records what its host told it.
class TestPage : public TModuleForm {
public:
    static inline int Created = 0;
    static inline int Alive = 0;

    TestPage(TModuleHost& host, std::wstring className) : TModuleForm(host), className_(std::move(className)) {
        ++Created;
        ++Alive;
        Name = L"Form_Test";
        SetColor(RGB(250, 250, 250));
        Label = &Make<TLabel>();
        Label->Name = L"Label_Test";
        Label->SetParent(this);
        Label->SetBounds(20, 20, 300, 20);
        Label->SetCaption(L"Test page " + className_);
        Button = &Make<TVurnButton>();
        Button->Name = L"VurnButton_Test";
        Button->SetParent(this);
        Button->SetBounds(20, 60, 120, 33);
        Button->SetCaption(L"Switch");
    }
    ~TestPage() override { --Alive; }
    std::wstring ClassName() const override { return className_; }
    void BreadNavi_SubEntryChosen(int subEntry) override { SubEntries.push_back(subEntry); }
    void GuardStateChanged() override { ++GuardReports; }
    void OptionsChanged() override { ++OptionsReports; }
    bool WantsFullWidth() const override { return FullWidth; }
    void AbortDownload() override { StopCalls.push_back(g_AbortFlag ? L"download, flag set" : L"download"); }
    void StopWorkBeforeClose() override { StopCalls.push_back(g_AbortFlag ? L"work, flag set" : L"work"); }

    TLabel* Label = nullptr;
    TVurnButton* Button = nullptr;
    std::vector<int> SubEntries;
    int GuardReports = 0;
    int OptionsReports = 0;
    bool FullWidth = false;
    std::vector<std::wstring> StopCalls;

private:
    std::wstring className_;
};

// A page class under a module code; its pages are named after the code.
TFormClass MakeClass(const wchar_t* code) {
    return TFormClass{code, [code](TModuleHost& host) { return std::make_unique<TestPage>(host, code); }};
}

const TFormClass kPageA = MakeClass(L"TESTA");
const TFormClass kPageB = MakeClass(L"TESTB");
const TFormClass kTools = MakeClass(MODULE_TOOLS);
const TFormClass kPrograms = MakeClass(MODULE_UNINSTALL);
const TFormClass kAddons = MakeClass(MODULE_TOOLBARS);
const TFormClass kDriveCleaner = MakeClass(MODULE_DC);

TestPage* Hosted(TForm_BM7& f) { return dynamic_cast<TestPage*>(f.CurrentModuleForm.get()); }

class MainWindow : public ::testing::Test {
protected:
    // Moves the pointer onto the settings button and waits until its tip shows (at most 10
    // s); where the pointer now is.
    POINT PointAtSettingsButton() {
        const TTolvekMouseImage3State& button = *form->TolvekMouseImage3State_Options;
        POINT centre{button.Left() + button.Width() / 2, button.Top() + button.Height() / 2};
        ::ClientToScreen(form->Handle(), &centre);
        const HWND tip = form->ToolTips_Header.Handle();
        ::SetCursorPos(centre.x - 2, centre.y);
        PumpMessagesFor(50);
        ::SetCursorPos(centre.x, centre.y);
        const DWORD start = ::GetTickCount();
        while (!::IsWindowVisible(tip) && ::GetTickCount() - start < 10000) PumpMessagesFor(20);
        return centre;
    }
    void SetUp() override {
        g_AbortFlag = false;
        TestPage::Created = 0;
        form = std::make_unique<TForm_BM7>();
        form->Perform_EveryThingAfterOnCreate();
        form->Show();
        PumpMessagesFor(100);
    }
    void TearDown() override {
        form.reset();
        EXPECT_EQ(TestPage::Alive, 0);
        for (const TFormClass* cls : {&kTools, &kPrograms, &kAddons, &kDriveCleaner}) Module_Pages().Unregister(*cls);
        g_AbortFlag = false;
        g_ApplicationClosing = false;
    }
    // Waits until the switcher thread has carried a request out.
    bool WaitForPage(const std::wstring& code, unsigned ms = 2000) {
        DWORD start = ::GetTickCount();
        while (::GetTickCount() - start < ms) {
            PumpMessagesFor(20);
            if (form->CurrentModuleClass && form->CurrentModuleClass->Code == code) return true;
        }
        return false;
    }

    zqtest::UseDefaultSkin skin;
    std::unique_ptr<TForm_BM7> form;
};

std::wstring ArtifactPath(const wchar_t* name) { return zqtest::test_dir() + L"\\" + name; }

} // namespace

TEST_F(MainWindow, LooksRightWithTheDefaultSkin) {
    Module_Pages().Register(kPrograms);
    testhooks::Click(*form->Label_BreadNavi_Big[2]);
    ASSERT_TRUE(WaitForPage(MODULE_UNINSTALL));
    PumpMessagesFor(600);  // the one repaint 400 ms after the first show
    Bitmap32 shot = testhooks::CaptureFromScreen(form->Handle());
    ASSERT_EQ(shot.Width(), 1050);
    ASSERT_EQ(shot.Height(), 700);
    EXPECT_TRUE(shot.SaveToPng(ArtifactPath(L"zq7_mainwindow.png")));

    const Argb frame = ArgbFromColorRef(MAINWINDOW_FRAME_COLOR);
    EXPECT_EQ(shot.Pixel(0, 0), frame);
    EXPECT_EQ(shot.Pixel(1049, 699), frame);
    EXPECT_EQ(shot.Pixel(520, 3), frame);  // header band
    EXPECT_EQ(shot.Pixel(600, 400), MakeArgb(255, 250, 250, 250));  // the hosted page
    EXPECT_EQ(form->Caption(), L"Quorvane Tidewell 7 (Version 7.00.10)");
    // The programs entry is chosen: its sub-entries show, the first one marked.
    EXPECT_TRUE(form->Label_BreadNavi_Uninstall[1]->Visible());
    EXPECT_EQ(form->BreadNavi_Current_SubLabel, form->Label_BreadNavi_Uninstall[1]);
    EXPECT_EQ(form->LastHelpKeyword, L"uninstall");
    EXPECT_EQ(form->Label_BreadNavi_Big[2]->Font().Color, RGB(0x00, 0xAD, 0xEF));
    EXPECT_EQ(form->Label_BreadNavi_Big[1]->Font().Color, RGB(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(form->Label_BreadNavi_Big[3]->Top(), 368);
    EXPECT_TRUE(form->Image_SizeGrip->Visible());
    EXPECT_TRUE(form->TolvekMouseImage3State_Maximize->Enabled());
}

TEST_F(MainWindow, SwitchesPagesAndTheLastRequestWins) {
    form->ChangeModule(&kPageA, true);
    form->ChangeModule(&kPageB, true);
    ASSERT_TRUE(WaitForPage(L"TESTB"));
    EXPECT_EQ(TestPage::Created, 1);
    EXPECT_EQ(TestPage::Alive, 1);
    EXPECT_EQ(form->CurrentModuleForm->Parent(), form->Panel1);
    EXPECT_EQ(form->CurrentModuleForm->Width(), form->Panel1->Width());
    EXPECT_EQ(form->Panel1->Left(), NAVI_WIDTH + 14);
    form->ChangeModule(&kPageA, false);
    ASSERT_TRUE(WaitForPage(L"TESTA"));
    EXPECT_EQ(TestPage::Alive, 1);
    EXPECT_FALSE(form->CurrentModuleForm_resizeable);
    EXPECT_FALSE(form->TolvekMouseImage3State_Maximize->Enabled());
    EXPECT_FALSE(form->Image_SizeGrip->Visible());
    EXPECT_EQ(form->ClientWidth(), 1050);
}

// A page chosen before the window is shown (the start page at start-up) is built without
// showing the window.
TEST(MainWindowHidden, APageSwitchBeforeTheShowLeavesTheWindowHidden) {
    zqtest::UseDefaultSkin skin;
    TForm_BM7 form;
    form.Perform_EveryThingAfterOnCreate();
    ASSERT_FALSE(::IsWindowVisible(form.Handle()));
    form.ChangeModule_Real(&kPageA, true);
    ASSERT_TRUE(form.CurrentModuleClass && form.CurrentModuleClass->Code == L"TESTA");
    EXPECT_FALSE(::IsWindowVisible(form.Handle()));
    form.Show();
    EXPECT_TRUE(::IsWindowVisible(form.Handle()));
}

TEST_F(MainWindow, APageIsFreedOnlyAfterItsOwnHandlerReturned) {
    form->ChangeModule(&kPageA, true);
    ASSERT_TRUE(WaitForPage(L"TESTA"));
    TestPage* page = Hosted(*form);
    bool stillHostedAtReturn = false;
    page->Button->OnClick = [&, page](Component*) {
        form->ChangeModule(&kPageB, true);
        ::Sleep(200);  // several switcher periods without pumping
        stillHostedAtReturn = form->CurrentModuleForm.get() == page;
    };
    testhooks::Click(*page->Button);
    EXPECT_TRUE(stillHostedAtReturn);
    ASSERT_TRUE(WaitForPage(L"TESTB"));
    EXPECT_EQ(TestPage::Alive, 1);
}

TEST_F(MainWindow, APagePumpingInItsLongRunIsNeitherSwitchedAwayNorFreedByAClose) {
    Module_Pages().Register(kTools);
    form->ChangeModule(&kPageA, true);
    ASSERT_TRUE(WaitForPage(L"TESTA"));
    TestPage* page = Hosted(*form);
    std::vector<std::wstring> seen;
    page->Button->OnClick = [&, page](Component*) {
        TModuleForm::TLongRun run(*page);
        if (form->Modulwechsel_Enabled()) seen.push_back(L"switching not locked");
        // A switch asked for meanwhile, by the page itself or one queued before the lock,
        // reaches the window while the work pumps...
        form->ChangeModule(&kPageB, true);
        while (form->SwitcherThread().flag_ChangeModuleNow) run.Work().PumpNow();
        if (form->WaitingSwitch() != &kPageB) seen.push_back(L"switch not held back");
        // ...and a navigation click does nothing while switching is locked.
        testhooks::Click(*form->Label_BreadNavi_Big[7]);
        run.Work().PumpNow();
        if (form->CurrentModuleForm.get() != page) seen.push_back(L"page replaced");
        // Nested scopes: the inner end neither unlocks nor lets the switch go.
        { TModuleForm::TLongRun inner(*page); }
        if (form->Modulwechsel_Enabled() || form->WaitingSwitch() != &kPageB) seen.push_back(L"inner scope ended the run");
        // The close asks the work to stop and waits for it.
        ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
        while (run.Work().Step()) {
        }
        if (!page->StopRequested()) seen.push_back(L"page's stop flag not set");
        if (form->CompleteClose() || TestPage::Alive != 1) seen.push_back(L"closed during the run");
    };
    RECT r = page->Button->BoundsRect();
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ::PostMessageW(page->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(page->Handle(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(Application_Run(*form), 0);
    EXPECT_EQ(seen, std::vector<std::wstring>{});
    EXPECT_TRUE(form->Closed());
    EXPECT_EQ(TestPage::Alive, 0);
    // The page the navigation click asked for was never made.
    EXPECT_EQ(TestPage::Created, 1);
}

TEST_F(MainWindow, AHeldSwitchHappensWhenTheLongRunEnds) {
    form->ChangeModule(&kPageA, true);
    ASSERT_TRUE(WaitForPage(L"TESTA"));
    TestPage* page = Hosted(*form);
    page->Button->OnClick = [&, page](Component*) {
        TModuleForm::TLongRun run(*page);
        page->Host().OpenModule(MODULE_TOOLS);  // no navigation entry click: locked
        form->ChangeModule(&kPageB, true);
        while (form->SwitcherThread().flag_ChangeModuleNow) run.Work().PumpNow();
    };
    testhooks::Click(*page->Button);
    EXPECT_TRUE(form->Modulwechsel_Enabled());
    ASSERT_TRUE(WaitForPage(L"TESTB"));
    EXPECT_EQ(TestPage::Alive, 1);
    EXPECT_EQ(form->WaitingSwitch(), nullptr);
}

TEST_F(MainWindow, SwitchLockKeepsColumnAndPage) {
    Module_Pages().Register(kTools);
    form->EnableDisable_Modulwechsel(false);
    testhooks::Click(*form->Label_BreadNavi_Big[7]);
    PumpMessagesFor(200);
    EXPECT_EQ(form->CurrentModuleForm, nullptr);
    EXPECT_FALSE(form->Label_BreadNavi_Tools[0]->Visible());
    EXPECT_FALSE(form->Image_BreadNavi_Down->Visible());

    form->EnableDisable_Modulwechsel(true);
    testhooks::Click(*form->Label_BreadNavi_Big[7]);
    ASSERT_TRUE(WaitForPage(MODULE_TOOLS));
    EXPECT_TRUE(form->Label_BreadNavi_Tools[0]->Visible());
    EXPECT_EQ(form->LastHelpKeyword, L"tools");
    // Overview has no page yet: it shows the fallback page and keeps the help keyword.
    testhooks::Click(*form->Label_BreadNavi_Big[1]);
    ASSERT_TRUE(WaitForPage(MODULE_NOT_AVAILABLE));
    EXPECT_EQ(form->LastHelpKeyword, L"tools");
}

TEST_F(MainWindow, EntriesWithoutTheirPageShowTheNotAvailablePage) {
    for (TBreadNaviLabel* entry : {form->Label_BreadNavi_Big[3], form->Label_BreadNavi_Big[7]}) {
        testhooks::Click(*entry);
        ASSERT_TRUE(WaitForPage(MODULE_NOT_AVAILABLE)) << entry->Name;
    }
    testhooks::Click(*form->Label_BreadNavi_Tools[0]);
    PumpMessagesFor(200);
    ASSERT_TRUE(WaitForPage(MODULE_NOT_AVAILABLE));
    auto* page = dynamic_cast<TForm_NotAvailable*>(form->CurrentModuleForm.get());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(Html_PlainText(page->HTMLabel_NotAvailable->HTMLTextJoined()).find(MESSAGE_MODULE_NOT_AVAILABLE),
              std::wstring::npos);
    EXPECT_TRUE(page->HTMLabel_NotAvailable->Showing());
    EXPECT_EQ(page->HTMLabel_NotAvailable->Width(), page->Width());
    PumpMessagesFor(600);
    EXPECT_TRUE(testhooks::CaptureFromScreen(page->Handle()).SaveToPng(zqtest::PagePicturePath(L"TForm_NotAvailable")));
    // A registered page still opens for its own entry.
    Module_Pages().Register(kTools);
    testhooks::Click(*form->Label_BreadNavi_Big[7]);
    ASSERT_TRUE(WaitForPage(MODULE_TOOLS));
}

TEST_F(MainWindow, SubEntriesReachOnlyTheirOwnPage) {
    Module_Pages().Register(kPrograms);
    Module_Pages().Register(kAddons);
    struct Case {
        int entry;
        std::array<TBreadNaviLabel*, 7>* own;
        std::array<TBreadNaviLabel*, 7>* other;
    };
    for (const Case& c : {Case{2, &form->Label_BreadNavi_Uninstall, &form->Label_BreadNavi_Toolbars},
                          Case{5, &form->Label_BreadNavi_Toolbars, &form->Label_BreadNavi_Uninstall}}) {
        testhooks::Click(*form->Label_BreadNavi_Big[static_cast<std::size_t>(c.entry)]);
        ASSERT_TRUE(WaitForPage(Nav_MainEntries()[static_cast<std::size_t>(c.entry - 1)].ModuleCode));
        TestPage* page = Hosted(*form);
        // The entry marks its first sub-entry before the page exists; the page asks for it.
        EXPECT_EQ(page->Host().ChosenSubEntry(), 1) << c.entry;
        testhooks::Click(*(*c.own)[4]);
        EXPECT_EQ(form->BreadNavi_Current_SubLabel, (*c.own)[4]);
        EXPECT_EQ(form->Image_BreadNavi_Down->Top(), (*c.own)[4]->Top());
        EXPECT_EQ(page->Host().ChosenSubEntry(), 4);
        // The other entry's sub-entries, hidden now, as if clicked before a pending switch.
        (*c.other)[2]->Click();
        EXPECT_EQ(page->Host().ChosenSubEntry(), 0);
        EXPECT_EQ(page->SubEntries, std::vector<int>{4}) << c.entry;
    }
}

TEST_F(MainWindow, TheKeyboardMovesThroughNavigationHeaderAndPageAndOpensEntries) {
    Module_Pages().Register(kPrograms);
    auto focus = [] {
        Control* c = FocusedControl();
        return c ? c->Name : std::wstring(L"(none)");
    };
    // The column first, in the order it shows its entries.
    testhooks::PressKey(*form, VK_TAB);
    EXPECT_EQ(focus(), L"Label_BreadNavi_Big1");
    const struct {
        WORD key;
        const wchar_t* focus;
    } moves[] = {{VK_DOWN, L"Label_BreadNavi_Big2"}, {VK_DOWN, L"Label_BreadNavi_Big3"},
                 {VK_END, L"Label_BreadNavi_Big7"},  {VK_UP, L"Label_BreadNavi_Big6"},
                 {VK_HOME, L"Label_BreadNavi_Big1"}, {VK_NEXT, L"Label_BreadNavi_Big2"}};
    for (const auto& m : moves) {
        testhooks::PressKey(*form, m.key);
        EXPECT_EQ(focus(), m.focus) << m.key;
    }
    EXPECT_EQ(form->CurrentModuleForm, nullptr);

    // Enter opens the entry; its sub-entries join the column between the main entries.
    testhooks::PressKey(*form, VK_RETURN);
    ASSERT_TRUE(WaitForPage(MODULE_UNINSTALL));
    EXPECT_EQ(focus(), L"Label_BreadNavi_Big2");
    const struct {
        WORD key;
        const wchar_t* focus;
    } inside[] = {{VK_DOWN, L"Label_BreadNavi_Uninstall1"}, {VK_DOWN, L"Label_BreadNavi_Uninstall2"},
                  {VK_NEXT, L"Label_BreadNavi_Big3"},      {VK_PRIOR, L"Label_BreadNavi_Big2"},
                  {VK_PRIOR, L"Label_BreadNavi_Big1"},     {VK_PRIOR, L"Label_BreadNavi_Big1"}};
    for (const auto& m : inside) {
        testhooks::PressKey(*form, m.key);
        EXPECT_EQ(focus(), m.focus) << m.key;
    }
    testhooks::PressKey(*form, VK_NEXT);
    testhooks::PressKey(*form, VK_DOWN);
    testhooks::PressKey(*form, VK_DOWN);
    testhooks::PressKey(*form, VK_SPACE);  // Space chooses an entry as Enter does
    EXPECT_EQ(form->BreadNavi_Current_SubLabel, form->Label_BreadNavi_Uninstall[2]);

    // Shift+Tab from the first entry wraps round to the page's last control; Tab from
    // the last entry goes on to the header's buttons.
    testhooks::PressKey(*form, VK_HOME);
    testhooks::PressKey(*form, VK_TAB, ssShift);
    EXPECT_EQ(focus(), L"VurnButton_Test");
    testhooks::PressKey(*form, VK_TAB);
    EXPECT_EQ(focus(), L"Label_BreadNavi_Big1");
    testhooks::PressKey(*form, VK_END);
    testhooks::PressKey(*form, VK_TAB);
    ASSERT_NE(FocusedControl(), nullptr);
    EXPECT_EQ(FocusedControl()->ClassName(), L"TTolvekMouseImage3State");
    EXPECT_EQ(FocusedControl()->Parent(), form.get());

    // A screenshot with the focus mark on an entry of the column.
    testhooks::PressKey(*form, VK_TAB, ssShift);
    EXPECT_EQ(focus(), L"Label_BreadNavi_Big7");
    PumpMessagesFor(50);
    EXPECT_TRUE(testhooks::CaptureFromScreen(form->Handle()).SaveToPng(ArtifactPath(L"zq7_mainwindow_keyboard.png")));
}

TEST_F(MainWindow, PagesOpenModulesThroughTheirHostAsTheNavigationDoes) {
    Module_Pages().Register(kTools);
    Module_Pages().Register(kDriveCleaner);
    form->OpenModule(MODULE_TOOLS);
    ASSERT_TRUE(WaitForPage(MODULE_TOOLS));
    TModuleHost& host = Hosted(*form)->Host();
    EXPECT_EQ(&host, static_cast<TModuleHost*>(form.get()));
    EXPECT_EQ(form->LastHelpKeyword, L"tools");
    EXPECT_EQ(host.NavigationCaption(MODULE_DC), form->Label_BreadNavi_Tools[0]->Caption());
    EXPECT_EQ(host.NavigationCaption(MODULE_APPS), form->Label_BreadNavi_Big[4]->Caption());
    EXPECT_EQ(host.NavigationCaption(L"NOSUCHMODULE"), L"");

    // Locked, a tool's start button does nothing, as the column's entry would.
    host.EnableDisable_Modulwechsel(false);
    EXPECT_FALSE(host.Modulwechsel_Enabled());
    host.OpenModule(MODULE_DC);
    PumpMessagesFor(200);
    EXPECT_EQ(form->CurrentModuleClass, &kTools);
    EXPECT_EQ(form->BreadNavi_Current_SubLabel, nullptr);
    host.EnableDisable_Modulwechsel(true);
    host.OpenModule(MODULE_DC);
    ASSERT_TRUE(WaitForPage(MODULE_DC));
    EXPECT_EQ(form->BreadNavi_Current_SubLabel, form->Label_BreadNavi_Tools[0]);
    EXPECT_TRUE(form->Label_BreadNavi_Tools[0]->Visible());
    EXPECT_EQ(TestPage::Alive, 1);
}

TEST_F(MainWindow, APageThatWantsTheFullWidthGetsIt) {
    struct Case {
        bool fullWidth;
        int left, widthLoss, heightLoss;
    };
    for (const Case& c : {Case{true, NAVI_WIDTH, NAVI_WIDTH, 48}, Case{false, NAVI_WIDTH + 14, NAVI_WIDTH + 28, 40}}) {
        TFormClass cls{L"TESTWIDTH", [c](TModuleHost& host) {
                           auto page = std::make_unique<TestPage>(host, L"TESTWIDTH");
                           page->FullWidth = c.fullWidth;
                           return page;
                       }};
        form->ChangeModule(&cls, true);
        ASSERT_TRUE(WaitForPage(L"TESTWIDTH"));
        EXPECT_EQ(form->Panel1->Left(), c.left) << c.fullWidth;
        EXPECT_EQ(form->Panel1->Width(), form->ClientWidth() - c.widthLoss) << c.fullWidth;
        EXPECT_EQ(form->Panel1->Height(), form->ClientHeight() - c.heightLoss) << c.fullWidth;
        EXPECT_EQ(form->CurrentModuleForm->Width(), form->Panel1->Width());
        form->ChangeModule(&kPageA, true);
        ASSERT_TRUE(WaitForPage(L"TESTA"));
    }
}

TEST_F(MainWindow, MessageServicesShowTheDialogWithTheirIcon) {
    std::vector<int> results;
    zqtest::AnswerDialogs answer([&](Form& f) {
        auto& d = dynamic_cast<TForm_YesNo&>(f);
        EXPECT_EQ(d.Caption(), g_ApplicationTitle);
        EXPECT_EQ(d.Image1->Picture.Width(), 64);
        testhooks::Click(*(d.Button_Ok->Visible() ? d.Button_Ok : d.Button_Ja));
        results.push_back(d.RESULT);
    });
    form->Show_Info(L"Info");
    form->Show_Warning(L"Warning");
    form->Show_Error(L"Error");
    form->Show_CustomMessage(L"Custom", 57);
    EXPECT_EQ(form->AskYesOrNo(L"Sure?", 7), 6);
    EXPECT_EQ(results, (std::vector<int>{99, 99, 99, 99, 6}));
}

TEST_F(MainWindow, ClosingWhileAPageLoopsCompletesAfterTheLoopReturned) {
    form->ChangeModule(&kPageA, true);
    ASSERT_TRUE(WaitForPage(L"TESTA"));
    TestPage* page = Hosted(*form);
    bool closedDuringLoop = true;
    bool abortSeen = false;
    page->Button->OnClick = [&](Component*) {
        // A long scan: pumps messages and polls the abort flag. The user closes meanwhile.
        ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 200 && !g_AbortFlag; ++i) {
            ProcessMessages();
            ::Sleep(10);
        }
        abortSeen = g_AbortFlag;
        closedDuringLoop = form->Closed() || TestPage::Alive == 0;
    };
    // The click arrives through the outermost loop, as a user's click would.
    RECT r = page->Button->BoundsRect();
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ::PostMessageW(page->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(page->Handle(), WM_LBUTTONUP, 0, at);
    int code = Application_Run(*form);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(abortSeen);
    EXPECT_FALSE(closedDuringLoop);
    EXPECT_TRUE(form->Closed());
    EXPECT_TRUE(g_ApplicationClosing);
    EXPECT_EQ(TestPage::Alive, 0);
    EXPECT_FALSE(form->SwitcherThread().Running());
    EXPECT_FALSE(form->Visible());
}

TEST_F(MainWindow, GuardReportsReachTheHostedPageOnTheWindowThread) {
    ::PostMessageW(form->Handle(), WM_ZQ_GUARD_STATE_CHANGED, 0, 0);
    PumpMessagesFor(50);  // no page yet: nothing to tell
    form->ChangeModule(&kPageA, true);
    ASSERT_TRUE(WaitForPage(L"TESTA"));
    ::PostMessageW(form->Handle(), WM_ZQ_GUARD_STATE_CHANGED, 0, 0);
    PumpMessagesFor(50);
    EXPECT_EQ(Hosted(*form)->GuardReports, 1);
}

TEST_F(MainWindow, MainMenuRequestMovesTheHostPanel) {
    form->ShowMainmenu();
    DWORD start = ::GetTickCount();
    while (form->Panel1->Top() != 66 && ::GetTickCount() - start < 2000) PumpMessagesFor(20);
    EXPECT_EQ(form->Panel1->Top(), 66);
    form->ChangeModule(&kPageA, true);
    ASSERT_TRUE(WaitForPage(L"TESTA"));
    EXPECT_EQ(form->Panel1->Top(), HEADER_HEIGHT);
}

TEST_F(MainWindow, MaximiseAndEdgesFollowTheResizeablePage) {
    HWND h = form->Handle();
    RECT wr;
    ::GetWindowRect(h, &wr);
    auto hit = [&](int x, int y) {
        return ::SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(wr.left + x, wr.top + y));
    };
    // No page: the window keeps its size.
    EXPECT_EQ(hit(0, 300), HTCLIENT);
    form->ChangeModule(&kPageA, true);
    ASSERT_TRUE(WaitForPage(L"TESTA"));
    ::GetWindowRect(h, &wr);
    int w = form->ClientWidth(), ht = form->ClientHeight();
    struct Case {
        int x, y;
        LRESULT expected;
    };
    for (const Case& c : {Case{0, 300, HTLEFT}, Case{1, 300, HTLEFT}, Case{w - 1, 300, HTRIGHT},
                          Case{500, 0, HTTOP}, Case{500, ht - 1, HTBOTTOM}, Case{0, 0, HTTOPLEFT},
                          Case{1, ht - 1, HTBOTTOMLEFT}, Case{w - 1, 1, HTTOPRIGHT},
                          Case{w - 1, ht - 1, HTBOTTOMRIGHT}, Case{500, 300, HTCLIENT}})
        EXPECT_EQ(hit(c.x, c.y), c.expected) << c.x << "," << c.y;

    // Wine's display driver applies the new window state when the X server answers, which
    // on a loaded machine takes seconds.
    auto zoomedBecomes = [h](bool zoomed) {
        DWORD start = ::GetTickCount();
        while ((::IsZoomed(h) != FALSE) != zoomed && ::GetTickCount() - start < 10000) PumpMessagesFor(20);
        return (::IsZoomed(h) != FALSE) == zoomed;
    };
    // The repaint 400 ms after the first show sets the normal size again: a maximise
    // before it would be undone.
    PumpMessagesFor(600);
    testhooks::Click(*form->TolvekMouseImage3State_Maximize);
    ASSERT_TRUE(zoomedBecomes(true));
    EXPECT_FALSE(form->Image_SizeGrip->Visible());
    PumpMessagesFor(50);
    const Control& maxButton = *form->TolvekMouseImage3State_Maximize;
    POINT onMax{maxButton.Left() + maxButton.Width() / 2, maxButton.Top() + maxButton.Height() / 2};
    EXPECT_EQ(form->ToolTips_Header.TipAt(form->Handle(), onMax), MESSAGE_ZQ7_TIP_RESTORE);
    EXPECT_EQ(hit(0, 300), HTCLIENT);
    testhooks::Click(*form->TolvekMouseImage3State_Maximize);
    ASSERT_TRUE(zoomedBecomes(false));
    EXPECT_TRUE(form->Image_SizeGrip->Visible());
}

TEST_F(MainWindow, InfoMenuComesFromTheInternetLibraryAndItsAnswersAct) {
    zqtest::OverrideHKLM hklm;
    const std::wstring menu = std::wstring(PRODUCT_KEY) + L"\\qrv_inet\\InfoMenu";
    Reg_WriteString(HKEY_LOCAL_MACHINE, menu + L"\\1", L"Text", L"News");
    Reg_WriteInteger(HKEY_LOCAL_MACHINE, menu + L"\\1", L"ID", 6);
    Reg_WriteString(HKEY_LOCAL_MACHINE, menu + L"\\1", L"Icon", L"shell32.dll,0");
    Reg_WriteString(HKEY_LOCAL_MACHINE, menu + L"\\2", L"Text", L"");
    Reg_WriteString(HKEY_LOCAL_MACHINE, menu + L"\\3", L"Text", L"Close me");
    Reg_WriteInteger(HKEY_LOCAL_MACHINE, menu + L"\\3", L"ID", 9);
    Reg_WriteInteger(HKEY_LOCAL_MACHINE, menu + L"\\3", L"Result", 7);
    ASSERT_TRUE(QrvNet().Load(zqtest::OutDir()));
    QrvNet().StartUp(zqtest::OutDir(), ZQ7_VERSION, ZQ7_TITLE, L"en-us");

    form->INIT_INTERNETMENU();
    auto items = form->AdvPopupMenu_IM->Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->Caption, L"News");
    EXPECT_EQ(items[0]->HelpContext, 6);
    EXPECT_EQ(items[0]->ImageIndex, 0);
    EXPECT_EQ(form->ImageList_IM.Count(), 1);
    EXPECT_EQ(items[1]->Caption, L"-");
    items[0]->Click();  // any other answer rebuilds the menu
    EXPECT_EQ(form->AdvPopupMenu_IM->Items().size(), 3u);
    EXPECT_FALSE(form->ClosePending());
    form->AdvPopupMenu_IM->Items()[2]->Click();  // 7 closes the main window
    EXPECT_TRUE(form->ClosePending());
    EXPECT_TRUE(g_AbortFlag);

    QrvNet().ShutDownOnce();
    QrvNet().Unload();
}

TEST_F(MainWindow, CloseQueryStopsTheWorkOfTheHostedPage) {
    form->ChangeModule(&kPageA, true);
    ASSERT_TRUE(WaitForPage(L"TESTA"));
    TestPage* page = Hosted(*form);
    ::SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
    // Once each, after the abort flag: a running download first, then any other work.
    EXPECT_EQ(page->StopCalls, (std::vector<std::wstring>{L"download, flag set", L"work, flag set"}));
    EXPECT_TRUE(g_ApplicationClosing);
    EXPECT_TRUE(form->ClosePending());
    ::SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(page->StopCalls.size(), 2u);
    form->CompleteClose();
    EXPECT_EQ(form->CurrentModuleForm, nullptr);
}

TEST_F(MainWindow, OptionsTellAboutARestartOnlyForSkinOrLanguage) {
    zqtest::OverrideHKLM hklm;
    const std::wstring options = std::wstring(PRODUCT_KEY) + L"\\Options";
    const std::wstring skinName = Skin_Folder().substr(Skin_Folder().find_last_of(L'\\') + 1);
    int notices = 0;
    zqtest::AnswerDialogs answer([&](Form& f) {
        ++notices;
        testhooks::Click(*dynamic_cast<TForm_YesNo&>(f).Button_Ok);
    });
    form->ChangeModule(&kPageA, true);
    ASSERT_TRUE(WaitForPage(L"TESTA"));
    struct Case {
        std::wstring useSkin, language;
        int notices;
    };
    for (const Case& c : {Case{L"", L"", 0}, Case{skinName, g_InterfaceLanguage, 0}, Case{L"other", L"", 1},
                          Case{L"", L"xx-yy", 1}}) {
        notices = 0;
        form->ShowOptionsDialog = [&] {
            Reg_WriteString(HKEY_LOCAL_MACHINE, options, L"UseSkin", c.useSkin);
            Reg_WriteString(HKEY_LOCAL_MACHINE, options, L"ForceLanguage_LCID", c.language);
        };
        Hosted(*form)->Host().ShowOptions();
        EXPECT_EQ(notices, c.notices) << c.useSkin << "|" << c.language;
    }
    EXPECT_EQ(Hosted(*form)->OptionsReports, 4);
}

// The shipped English file carries the main window's texts, so an English system gets an
// English main window.
TEST(MainWindowTexts, ShippedEnglishFileTranslatesTheNavigation) {
    zqtest::UseDefaultSkin skin;
    TForm_BM7 form;
    form.Perform_EveryThingAfterOnCreate();
    TLang english;
    const std::wstring folder = zqtest::OutDir() + L"\\translation";
    english.Load_Translation(folder + L"\\en-us.vlang3", folder + L"\\index.txt");
    Set_Components(english, form.Name, form);
    ASSERT_NE(form.NavLabel(L"Label_BreadNavi_Big1"), nullptr);
    EXPECT_EQ(form.NavLabel(L"Label_BreadNavi_Big1")->Caption(), L"Overview");
    EXPECT_EQ(form.NavLabel(L"Label_BreadNavi_Tools_UNDELETE")->Caption(), L"Undelete");
    EXPECT_EQ(form.MenuItem_Options->Caption, L"Settings");
}

namespace {

// The column's pixel row y of the band's accent edge (the panel starts one pixel in).
bool AccentAt(const Bitmap32& shot, const Bitmap32& band, int panelY) {
    return zqtest::NearArgb(shot.Pixel(1 + 2, 1 + panelY), band.Pixel(2, band.Height() / 2), 8);
}

// Checks that the band covers the control's row and nothing above or below it.
void ExpectBandOnRow(TForm_BM7& form, const Control& row, const std::string& what) {
    Bitmap32 shot = testhooks::Capture(form.Handle());
    const Bitmap32& band = form.Image_BreadNavi_Down->Picture;
    const int top = row.Top(), bottom = row.Top() + row.Height();
    EXPECT_EQ(form.Image_BreadNavi_Down->Top(), top) << what;
    EXPECT_EQ(form.Image_BreadNavi_Down->Height(), row.Height()) << what;
    EXPECT_TRUE(AccentAt(shot, band, top)) << what << ": first row";
    EXPECT_TRUE(AccentAt(shot, band, bottom - 1)) << what << ": last row";
    EXPECT_FALSE(AccentAt(shot, band, top - 1)) << what << ": above";
    EXPECT_FALSE(AccentAt(shot, band, bottom)) << what << ": below";
}

// Closes the popup menu that the window's thread is about to show, after taking a picture
// of the window with the menu on it when asked.
class MenuCloser {
public:
    MenuCloser(HWND window, std::wstring picture = {}) : window_(window), picture_(std::move(picture)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~MenuCloser() { thread_.join(); }
    bool Seen() const { return seen_; }

private:
    static BOOL CALLBACK MatchMenu(HWND h, LPARAM lp) {
        wchar_t cls[16] = {};
        ::GetClassNameW(h, cls, 16);
        if (std::wstring(cls) != L"#32768" || !::IsWindowVisible(h)) return TRUE;
        *reinterpret_cast<HWND*>(lp) = h;
        return FALSE;
    }
    static HWND FindMenu(DWORD thread) {
        HWND found = nullptr;
        ::EnumThreadWindows(thread, MatchMenu, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    void Run() {
        const DWORD ui = ::GetWindowThreadProcessId(window_, nullptr);
        for (int i = 0; i < 250; ++i) {
            HWND menu = FindMenu(ui);
            if (!menu) {
                if (seen_) return;
                ::Sleep(20);
                continue;
            }
            if (!seen_) {
                seen_ = true;
                ::Sleep(300);
                if (!picture_.empty()) TakePicture(menu);
            }
            ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            ::Sleep(100);
        }
    }
    void TakePicture(HWND menu) {
        RECT w, m, all;
        ::GetWindowRect(window_, &w);
        ::GetWindowRect(menu, &m);
        ::UnionRect(&all, &w, &m);
        WindowDC screen(nullptr);
        Bitmap32 shot = Bitmap32::FromDC(screen.get(), all.left, all.top, all.right - all.left, all.bottom - all.top);
        shot.SaveToPng(picture_);
    }

    HWND window_;
    std::wstring picture_;
    std::atomic<bool> seen_{false};
    std::thread thread_;
};

// The header's buttons, each with the text of its tip.
std::vector<std::pair<TTolvekMouseImage3State*, std::wstring>> HeaderButtons(TForm_BM7& f) {
    return {{f.TolvekMouseImage3State_Close, MESSAGE_ZQ7_TIP_CLOSE},
            {f.TolvekMouseImage3State_Maximize, MESSAGE_ZQ7_TIP_MAXIMIZE},
            {f.TolvekMouseImage3State_Minimize, MESSAGE_ZQ7_TIP_MINIMIZE},
            {f.TolvekMouseImage3State_Options, MESSAGE_ZQ7_TIP_SETTINGS},
            {f.TolvekMouseImage3State_Help, MESSAGE_ZQ7_TIP_HELP},
            {f.TolvekMouseImage3State_IM, MESSAGE_ZQ7_TIP_INFOMENU},
            {f.TolvekMouseImage3State_Feedback, MESSAGE_ZQ7_TIP_FEEDBACK}};
}

// Pixels inside the control's bounds that stand out from the dark header: the symbol of
// a caption button (a disabled one's grey included).
int LightPixels(const Bitmap32& shot, const Control& c) {
    int n = 0;
    for (int y = c.Top(); y < c.Top() + c.Height(); ++y)
        for (int x = c.Left(); x < c.Left() + c.Width(); ++x) {
            Argb p = shot.Pixel(x, y);
            if (ArgbR(p) + ArgbG(p) + ArgbB(p) > 3 * 85) ++n;
        }
    return n;
}

// Where a caption button's symbol lies and how light its lightest pixel is.
struct SymbolBox {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    unsigned brightest = 0;
};
SymbolBox SymbolOf(const Bitmap32& shot, const Control& c) {
    SymbolBox b;
    for (int y = c.Top(); y < c.Top() + c.Height(); ++y)
        for (int x = c.Left(); x < c.Left() + c.Width(); ++x) {
            Argb p = shot.Pixel(x, y);
            unsigned level = (ArgbR(p) + ArgbG(p) + ArgbB(p)) / 3;
            b.brightest = std::max(b.brightest, level);
            if (level < 128) continue;
            b.left = std::min(b.left, x);
            b.top = std::min(b.top, y);
            b.right = std::max(b.right, x + 1);
            b.bottom = std::max(b.bottom, y + 1);
        }
    return b;
}

} // namespace

TEST_F(MainWindow, NavigationBandCoversExactlyTheChosenRow) {
    for (bool storeApps : {false, true}) {
        form->StoreAppsEntry = storeApps;
        const std::string version = storeApps ? "Windows 8+ " : "Windows 7 ";
        for (std::size_t e = 1; e <= 7; ++e) {
            if (e == 4 && !storeApps) continue;
            testhooks::Click(*form->Label_BreadNavi_Big[e]);
            // The programs and add-ons entries mark their first sub-entry.
            const Control* row = e == 2   ? form->Label_BreadNavi_Uninstall[1]
                                 : e == 5 ? form->Label_BreadNavi_Toolbars[1]
                                          : form->Label_BreadNavi_Big[e];
            ExpectBandOnRow(*form, *row, version + "entry " + std::to_string(e));
        }
        for (std::size_t t = 0; t < 8; ++t) {
            testhooks::Click(*form->Label_BreadNavi_Tools[t]);
            ExpectBandOnRow(*form, *form->Label_BreadNavi_Tools[t], version + "tool " + std::to_string(t));
        }
        for (std::size_t e : {2u, 5u}) {
            testhooks::Click(*form->Label_BreadNavi_Big[e]);
            auto& subs = e == 2 ? form->Label_BreadNavi_Uninstall : form->Label_BreadNavi_Toolbars;
            for (std::size_t i = 1; i <= 6; ++i) {
                testhooks::Click(*subs[i]);
                ExpectBandOnRow(*form, *subs[i], version + "entry " + std::to_string(e) + " sub " + std::to_string(i));
            }
        }
    }
}

// One picture per navigation entry, with the store-apps entry of newer systems. This
// program links no page: each picture shows the navigation with its entry chosen and the
// window's fallback page, and is named so.
TEST_F(MainWindow, PicturesOfEveryEntryAndTheHelpMenu) {
    form->StoreAppsEntry = true;
    PumpMessagesFor(500);
    auto save = [&](const std::wstring& code) {
        PumpMessagesFor(100);
        EXPECT_EQ(Module_Pages().Find(code), nullptr) << "the picture would show the page";
        Bitmap32 shot = testhooks::CaptureFromScreen(form->Handle());
        EXPECT_EQ(shot.Width(), 1050);
        EXPECT_TRUE(shot.SaveToPng(zqtest::PagePicturePath(L"TForm_BM7_" + code + L"_NotAvailable"))) << code;
    };
    for (std::size_t e = 1; e <= 7; ++e) {
        testhooks::Click(*form->Label_BreadNavi_Big[e]);
        save(Nav_MainEntries()[e - 1].ModuleCode);
    }
    for (std::size_t t = 0; t < 8; ++t) {
        testhooks::Click(*form->Label_BreadNavi_Tools[t]);
        save(Nav_ToolsEntries()[t].second);
    }
    const std::wstring menuPicture = zqtest::PagePicturePath(L"TForm_BM7_helpmenu");
    ::DeleteFileW(menuPicture.c_str());
    {
        MenuCloser closer(form->Handle(), menuPicture);
        testhooks::Click(*form->TolvekMouseImage3State_Help);
    }
    EXPECT_NE(::GetFileAttributesW(menuPicture.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(MainWindow, HeaderButtonsCarryTheirTipsAtOneWeight) {
    // A resizeable page: the maximise button is enabled and white like the others.
    form->ChangeModule(&kPageA, true);
    ASSERT_TRUE(WaitForPage(L"TESTA"));
    ASSERT_NE(form->ToolTips_Header.Handle(), nullptr);
    wchar_t cls[64] = {};
    ::GetClassNameW(form->ToolTips_Header.Handle(), cls, 64);
    EXPECT_EQ(std::wstring(cls), TOOLTIPS_CLASSW);
    Bitmap32 shot = testhooks::Capture(form->Handle());
    for (auto& [button, tip] : HeaderButtons(*form)) {
        ASSERT_FALSE(tip.empty());
        POINT centre{button->Left() + button->Width() / 2, button->Top() + button->Height() / 2};
        EXPECT_EQ(form->ToolTips_Header.TipAt(form->Handle(), centre), tip);
        // One weight: every symbol white, about 14 pixels across and centred (the minimise
        // bar only across).
        SymbolBox box = SymbolOf(shot, *button);
        const bool bar = button == form->TolvekMouseImage3State_Minimize;
        EXPECT_GE(box.brightest, 240u) << button->Name;
        EXPECT_GE(box.right - box.left, 12) << button->Name;
        EXPECT_LE(box.right - box.left, 18) << button->Name;
        if (bar) continue;
        EXPECT_GE(box.bottom - box.top, 12) << button->Name;
        EXPECT_LE(box.bottom - box.top, 18) << button->Name;
        EXPECT_NEAR((box.left + box.right) / 2.0, centre.x, 2.0) << button->Name;
        EXPECT_NEAR((box.top + box.bottom) / 2.0, centre.y, 2.0) << button->Name;
    }
    EXPECT_EQ(form->ToolTips_Header.TipAt(form->Handle(), POINT{500, 300}), L"");
}

TEST_F(MainWindow, FeedbackAndGlobeOpenTheirTargets) {
    std::vector<std::wstring> opened;
    form->OpenWebTarget = [&](const std::wstring& target) { opened.push_back(target); };
    // Without the library's pages: the maker's link-target pages of the same purpose.
    testhooks::Click(*form->TolvekMouseImage3State_Feedback);
    testhooks::Click(*form->TolvekMouseImage3State_IM);
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"feedback", L"info"}));

    // With them: the library opens its feedback page and the globe pops its menu up.
    zqtest::OverrideHKLM hklm;
    zqtest::TempDir dir;
    const std::wstring lib = std::wstring(PRODUCT_KEY) + L"\\qrv_inet";
    const std::wstring marker = dir / L"feedback.txt";
    Reg_WriteString(HKEY_LOCAL_MACHINE, lib + L"\\Links\\feedback", L"Target", zqtest::test_dir() + L"\\zq_child.exe");
    Reg_WriteString(HKEY_LOCAL_MACHINE, lib + L"\\Links\\feedback", L"Parameters", L"cwd \"" + marker + L"\"");
    Reg_WriteString(HKEY_LOCAL_MACHINE, lib + L"\\InfoMenu\\1", L"Text", L"News");
    ASSERT_TRUE(QrvNet().Load(zqtest::OutDir()));
    QrvNet().StartUp(zqtest::OutDir(), ZQ7_VERSION, ZQ7_TITLE, L"en-us");
    opened.clear();
    testhooks::Click(*form->TolvekMouseImage3State_Feedback);
    bool menuShown = false;
    {
        MenuCloser closer(form->Handle());
        testhooks::Click(*form->TolvekMouseImage3State_IM);
        menuShown = closer.Seen();
    }
    EXPECT_TRUE(menuShown);
    EXPECT_TRUE(opened.empty());
    DWORD start = ::GetTickCount();
    while (::GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES && ::GetTickCount() - start < 10000)
        ::Sleep(50);
    EXPECT_NE(::GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES);
    QrvNet().ShutDownOnce();
    QrvNet().Unload();
}

// The window against the screen's right edge: the settings button's tip, shown below the
// pointer, stays whole on the screen.
TEST_F(MainWindow, SettingsTipStaysOnTheScreen) {
    HMONITOR monitor = ::MonitorFromWindow(form->Handle(), MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(::GetMonitorInfoW(monitor, &info));
    const RECT work = info.rcWork;
    form->SetBounds(work.right - form->Width(), work.top + 40, form->Width(), form->Height());
    PumpMessagesFor(100);
    const HWND tip = form->ToolTips_Header.Handle();
    ASSERT_NE(tip, nullptr);
    POINT saved{};
    ::GetCursorPos(&saved);
    PointAtSettingsButton();
    ASSERT_TRUE(::IsWindowVisible(tip));
    PumpMessagesFor(100);
    RECT r{};
    ::GetWindowRect(tip, &r);
    {
        WindowDC screen(nullptr);
        Bitmap32::FromDC(screen.get(), work.right - 700, work.top, 700, 200)
            .SaveToPng(zqtest::PagePicturePath(L"TForm_BM7_settingstip"));
    }
    ::SetCursorPos(saved.x, saved.y);
    EXPECT_GE(r.left, work.left);
    EXPECT_LE(r.right, work.right);
    EXPECT_GE(r.top, work.top);
    EXPECT_LE(r.bottom, work.bottom);
}

// A tip's text keeps a distance from its border: the ring of pixels just inside the border
// holds no text, and the control reports the system's edge metrics as its margins.
TEST_F(MainWindow, TipTextKeepsTheSystemsMarginsFromItsBorder) {
    const HWND tip = form->ToolTips_Header.Handle();
    ASSERT_NE(tip, nullptr);
    RECT margin{};
    ::SendMessageW(tip, TTM_GETMARGIN, 0, reinterpret_cast<LPARAM>(&margin));
    EXPECT_EQ(margin.left, 2 * ::GetSystemMetrics(SM_CXEDGE));
    EXPECT_EQ(margin.top, ::GetSystemMetrics(SM_CYEDGE));
    POINT saved{};
    ::GetCursorPos(&saved);
    PointAtSettingsButton();
    ASSERT_TRUE(::IsWindowVisible(tip));
    RECT r{};
    ::GetWindowRect(tip, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The tip paints itself once shown; the picture is taken when its middle holds text.
    Bitmap32 shot;
    const auto inked = [&] {
        WindowDC screen(nullptr);
        shot = Bitmap32::FromDC(screen.get(), r.left, r.top, w, h);
        const uint32_t back = shot.Pixel(w / 2, 1) & 0xFFFFFF;
        for (int x = 0; x < w; ++x)
            if ((shot.Pixel(x, h / 2) & 0xFFFFFF) != back) return true;
        return false;
    };
    const DWORD start = ::GetTickCount();
    while (!inked() && ::GetTickCount() - start < 10000) PumpMessagesFor(20);
    ASSERT_TRUE(inked());
    shot.SaveToPng(zqtest::PagePicturePath(L"TToolTips_settings"));
    ::SetCursorPos(saved.x, saved.y);
    // Inside the one-pixel border, the next ring is all background.
    const uint32_t back = shot.Pixel(1, 1) & 0xFFFFFF;
    for (int x = 1; x < w - 1; ++x) {
        EXPECT_EQ(shot.Pixel(x, 1) & 0xFFFFFF, back) << x;
        EXPECT_EQ(shot.Pixel(x, h - 2) & 0xFFFFFF, back) << x;
    }
    for (int y = 1; y < h - 1; ++y) {
        EXPECT_EQ(shot.Pixel(1, y) & 0xFFFFFF, back) << y;
        EXPECT_EQ(shot.Pixel(w - 2, y) & 0xFFFFFF, back) << y;
    }
}

// The settings button's tip is showing when the button opens the options dialog: the tip
// goes while the dialog is up, in front of which it would otherwise stay, and comes back after.
TEST_F(MainWindow, TheSettingsTipGoesWhileTheOptionsDialogIsUp) {
    const HWND tip = form->ToolTips_Header.Handle();
    ASSERT_NE(tip, nullptr);
    POINT saved{};
    ::GetCursorPos(&saved);
    PointAtSettingsButton();
    ASSERT_TRUE(::IsWindowVisible(tip));

    // The tip's own delay is the time in which it could come back by itself.
    const int delay = int(::SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0));
    int shown = 0;
    bool tipWhileShown = true, tipLater = true;
    zqtest::AnswerDialogs answer([&](Form& f) {
        tipWhileShown = ::IsWindowVisible(tip) != FALSE;
        PumpMessagesFor(unsigned(std::max(delay, 100) * 3));
        tipLater = ::IsWindowVisible(tip) != FALSE;
        {
            WindowDC screen(nullptr);
            RECT r{};
            ::GetWindowRect(form->Handle(), &r);
            Bitmap32::FromDC(screen.get(), r.left, r.top, r.right - r.left, r.bottom - r.top)
                .SaveToPng(zqtest::PagePicturePath(L"TForm_BM7_optionsopen"));
        }
        f.SetVisible(false);
    });
    form->ShowOptionsDialog = [&] {
        ++shown;
        TForm_YesNo dialog;
        dialog.HTMLabel1->SetHTMLText({L"Options"});
        Form_CenterOver(dialog, form->Handle());
        Form_ShowModal(dialog);
    };
    testhooks::Click(*form->TolvekMouseImage3State_Options);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(tipWhileShown);
    EXPECT_FALSE(tipLater);
    // Once the dialog is gone the tip shows again for the pointer.
    PointAtSettingsButton();
    EXPECT_TRUE(::IsWindowVisible(tip));
    ::SetCursorPos(saved.x, saved.y);
}

TEST_F(MainWindow, SettingsButtonOpensTheOptionsDialogOnceThereIsOne) {
    // No dialog yet: nothing happens (its tip tells what it is for).
    testhooks::Click(*form->TolvekMouseImage3State_Options);
    int shown = 0;
    form->ShowOptionsDialog = [&] { ++shown; };
    testhooks::Click(*form->TolvekMouseImage3State_Options);
    EXPECT_EQ(shown, 1);
}

// A program folder without skins: the window names the missing pictures (start-up says
// so once) and draws the system's caption symbols, so every button stays usable.
TEST(MainWindowWithoutSkin, DrawsReplacementCaptionButtons) {
    zqtest::UseDefaultSkin restore;
    zqtest::TempDir empty;
    Skin_SetFolder(empty / L"skins\\default");
    {
        TForm_BM7 form;
        form.Perform_EveryThingAfterOnCreate();
        form.Show();
        PumpMessagesFor(200);
        auto has = [&](const wchar_t* name) {
            return std::find(form.SkinProblems.begin(), form.SkinProblems.end(), name) != form.SkinProblems.end();
        };
        EXPECT_TRUE(has(L"but_close.png"));
        EXPECT_TRUE(has(L"breadnavi_down.bmp"));
        Bitmap32 shot = testhooks::Capture(form.Handle());
        EXPECT_TRUE(shot.SaveToPng(zqtest::PagePicturePath(L"TForm_BM7_noskin")));
        for (auto& [button, tip] : HeaderButtons(form)) {
            EXPECT_EQ(button->Width(), 32) << button->Name;
            EXPECT_EQ(button->Height(), 28) << button->Name;
            EXPECT_GT(LightPixels(shot, *button), 6) << button->Name;
            EXPECT_FALSE(button->Picture_Highlight().Empty()) << button->Name;
        }
        // The chosen row still shows.
        testhooks::Click(*form.Label_BreadNavi_Big[3]);
        ExpectBandOnRow(form, *form.Label_BreadNavi_Big[3], "no skin");
    }
    Stripe().LoadFromStripeFile(zqtest::DefaultSkin() + L"\\stripe.png");
}

// Maximised, the window grows past the frame it drew at its old size: the strip between the
// navigation and the page shows no piece of that old frame.
TEST_F(MainWindow, MaximisedTheStripBesideTheNavigationIsPlain) {
    form->ChangeModule(&kPageA, true);
    ASSERT_TRUE(WaitForPage(L"TESTA"));
    // The repaint after the first show sets the normal size again: it is over once its
    // timer has switched itself off.
    const auto until = [](const auto& done) {
        const DWORD start = ::GetTickCount();
        while (!done() && ::GetTickCount() - start < 10000) PumpMessagesFor(20);
        return done();
    };
    ASSERT_TRUE(until([&] { return !form->VurnThreadTimer_Redraw->Enabled(); }));
    HWND h = form->Handle();
    testhooks::Click(*form->TolvekMouseImage3State_Maximize);
    ASSERT_TRUE(until([&] { return ::IsZoomed(h) != FALSE; }));
    // Pictured once the window and its children have nothing left to paint.
    const auto painted = [](HWND w) {
        bool clean = ::GetUpdateRect(w, nullptr, FALSE) == FALSE;
        ::EnumChildWindows(
            w, [](HWND c, LPARAM all) {
                if (::GetUpdateRect(c, nullptr, FALSE)) *reinterpret_cast<bool*>(all) = false;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&clean));
        return clean;
    };
    ASSERT_TRUE(until([&] { return painted(h); }));
    const Bitmap32 shot = testhooks::CaptureFromScreen(h);
    EXPECT_TRUE(shot.SaveToPng(zqtest::PagePicturePath(L"TForm_BM7_maximized")));
    ASSERT_GT(shot.Height(), 700);
    const int left = NAVI_WIDTH + 1, right = form->Panel1->Left();
    ASSERT_LT(left, right);
    const Argb plain = shot.Pixel(left, HEADER_HEIGHT + 20);
    int stray = 0;
    for (int y = HEADER_HEIGHT; y < shot.Height() - 1; ++y)
        for (int x = left; x < right; ++x) stray += shot.Pixel(x, y) != plain;
    EXPECT_EQ(stray, 0);
}
