// Every page the program registers, in one table: made against scratch places with the
// recording host, told everything a host tells a page, and pictured with the main
// window's own navigation captions.
#include "every_page_support.h"

#include "global.h"
#include "global_Module.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "ui_testhooks.h"

#include "app/app_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

using namespace zq::ui;

namespace {

// The codes whose pages the program has today; a new page adds its code here.
const std::set<std::wstring> kProgramPages = {MODULE_START, MODULE_UNINSTALL, MODULE_INSTALL, MODULE_APPS, MODULE_TOOLS,
                                              MODULE_BACKUPS, MODULE_DC, MODULE_IC, MODULE_FA, MODULE_RC, MODULE_SM,
                                              MODULE_ST, MODULE_TOOLBARS, MODULE_UNDELETER, MODULE_SNAPSHOTS,
                                              MODULE_NOT_AVAILABLE};

// The visible windows of this thread that are not inside another window.
std::set<HWND> VisibleTopLevelWindows() {
    std::set<HWND> found;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND w, LPARAM p) {
            if (::IsWindowVisible(w)) reinterpret_cast<std::set<HWND>*>(p)->insert(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Pumps until `settled` holds and then until the queue is empty, paints included, so that a
// picture shows the window as it stays. Work that never ends fails the test rather than
// being pictured halfway.
::testing::AssertionResult PumpUntilSettled(const std::function<bool()>& settled) {
    constexpr ULONGLONG kLimitMs = 60000;
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        if (settled()) {
            // What the queue held may have started more work (a tick, a posted result).
            ProcessMessages();
            if (settled()) return ::testing::AssertionSuccess();
        }
        if (::GetTickCount64() - start > kLimitMs)
            return ::testing::AssertionFailure() << "still at work after " << kLimitMs << " ms";
        PumpMessagesFor(20);
    }
}

// A stand-in for the main window's client panel.
struct HostWindow : zq::ui::Form {
    HostWindow() {
        Frameless = true;
        SetBounds(0, 0, 854, 652);
        PlaceOffScreen();
        Show();
    }
};

// Hosts every registered page in turn as the main window does, tells it everything a host
// tells a page, and saves its picture under the page's class name and the suffix.
void HostEveryPage(const std::wstring& pictureSuffix) {
    zqtest::UseDefaultSkin skin;
    // The product's folders are not the host's: a page that still reads them would write
    // outside the scratch places, so they point at nothing during the test.
    const GlobalFolders savedFolders = g_Folders;
    g_Folders = {};
    // A page that asks at its first show (the undeleter's drive dialog) is answered "cancel".
    zqtest::AnswerDialogs cancel([](zq::ui::Form& dialog) { dialog.Close(); });
    // A main window of the language in use names the navigation entries the start page shows.
    TForm_BM7 mainWindow;
    if (Lang_Instance()) Lang_TranslateForm({}, {}, mainWindow);
    for (const TFormClass* cls : Module_Pages().All()) {
        SCOPED_TRACE(cls->Code);
        zqtest::RecordingHost host;
        host.Captions = [&mainWindow](const std::wstring& code) { return mainWindow.NavigationCaption(code); };
        HostWindow window;
        std::unique_ptr<TModuleForm> page = cls->Create(host);
        ASSERT_NE(page, nullptr);
        // Placed as the main window places it.
        page->SetParent(&window);
        page->BorderStyle = WinControl::Border::None;
        page->SetBounds(0, 0, page->WantsFullWidth() ? 854 : 800, 652);
        page->HandleNeeded();
        page->SetVisible(true);
        if (page->OnActivate) page->OnActivate(page.get());
        page->Show();
        if (page->OnShow) page->OnShow(page.get());
        ASSERT_TRUE(PumpUntilSettled([&page] { return page->Settled(); }));
        // A page that made its window while it was built got a top-level window with a frame,
        // which keeps its caption bar inside the host.
        const LONG_PTR style = ::GetWindowLongPtrW(page->Handle(), GWL_STYLE);
        EXPECT_TRUE(style & WS_CHILD);
        EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
        EXPECT_EQ(::GetParent(page->Handle()), window.Handle());
        EXPECT_EQ(VisibleTopLevelWindows(), std::set<HWND>{window.Handle()});
        // A search box has its magnifier on its right on every page.
        const auto* box = dynamic_cast<const Control*>(page->FindComponent(L"CurvyEdit_Filter"));
        const auto* magnifier = dynamic_cast<const Control*>(page->FindComponent(L"Image_Search"));
        EXPECT_EQ(box == nullptr, magnifier == nullptr);
        if (box && magnifier) {
            EXPECT_EQ(box->Parent(), magnifier->Parent());
            EXPECT_GE(magnifier->Left(), box->Left() + box->Width());
        }
        for (int sub = 1; sub <= 6; ++sub) page->BreadNavi_SubEntryChosen(sub);
        page->OptionsChanged();
        page->GuardStateChanged();
        ASSERT_TRUE(PumpUntilSettled([&page] { return page->Settled(); }));
        EXPECT_TRUE(host.Modulwechsel_Enabled());
        EXPECT_TRUE(testhooks::Capture(page->Handle())
                        .SaveToPng(zqtest::PagePicturePath(page->ClassName() + L"_hosted" + pictureSuffix)));
        // The close: the abort flag first, then the page's own stops.
        g_AbortFlag = true;
        page->AbortDownload();
        page->RequestStop();
        page->StopWorkBeforeClose();
        page.reset();
        g_AbortFlag = false;
    }
    g_Folders = savedFolders;
}

} // namespace

TEST(EveryPage, EachRegisteredPageAnswersEveryHostCallAgainstScratchPlaces) {
    EXPECT_EQ(Module_RegistrationErrors(), L"");
    std::set<std::wstring> registered;
    for (const TFormClass* cls : Module_Pages().All()) registered.insert(cls->Code);
    EXPECT_EQ(registered, kProgramPages);
    HostEveryPage(L"");
}

// The same in the shipped English, for the pictures of both languages.
TEST(EveryPage, EachPageInEnglish) {
    zqtest::UseShippedLanguage english(L"en-us");
    ASSERT_TRUE(english.Loaded());
    HostEveryPage(L"_english");
}

// The main window at the size a new user first sees, with the real page of every entry and
// tool, in both languages: what the pages look like hosted, with the navigation beside them.
TEST(EveryPage, InTheMainWindowAtItsFirstSize) {
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "German");
        std::optional<zqtest::UseShippedLanguage> language;
        if (english) language.emplace(L"en-us");
        zqtest::UseDefaultSkin skin;
        const GlobalFolders savedFolders = g_Folders;
        g_Folders = {};
        zqtest::AnswerDialogs cancel([](zq::ui::Form& dialog) { dialog.Close(); });
        const zqtest::RecordingHost scratch;  // lends its scratch places to the window
        {
            TForm_BM7 window;
            window.PagePlaces = scratch.Places();
            window.PagePlaces.ProgramFolder = zqtest::OutDir();  // the shipped data files and libraries
            window.StoreAppsEntry = true;
            window.Perform_EveryThingAfterOnCreate();
            window.Show();
            PumpMessagesFor(100);
            auto picture = [&](const std::wstring& code) {
                SCOPED_TRACE(code);
                window.OpenModule(code);
                // The window's own repaint after its first show is part of what is pictured.
                ASSERT_TRUE(PumpUntilSettled([&] {
                    return window.CurrentModuleClass && window.CurrentModuleClass->Code == code &&
                           window.CurrentModuleForm && window.CurrentModuleForm->Settled() &&
                           !window.VurnThreadTimer_Redraw->Enabled();
                }));
                Bitmap32 shot = testhooks::CaptureFromScreen(window.Handle());
                EXPECT_EQ(shot.Width(), 1050);
                EXPECT_TRUE(shot.SaveToPng(
                    zqtest::PagePicturePath(L"TForm_BM7_" + code + (english ? L"_english" : L""))));
            };
            for (const TNavEntry& entry : Nav_MainEntries()) picture(entry.ModuleCode);
            for (const auto& tool : Nav_ToolsEntries()) picture(tool.second);
            g_AbortFlag = true;
            if (window.CurrentModuleForm) window.CurrentModuleForm->StopWorkBeforeClose();
        }
        g_AbortFlag = false;
        g_Folders = savedFolders;
    }
}
