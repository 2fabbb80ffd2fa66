// The apps page with fixture packages registered in the prefix's real AppModel keys: its
// list, search, uninstall through the run and the test PowerShell.exe, the reinstall of the
// default apps; and the apps entry and count from Windows 8 on (the version run).
#include "Form_ZQ7Apps.h"
#include "Form_ZQ7_Start.h"

#include "ProjectMessages.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"

#include "app/app_test_support.h"
#include "test_support.h"
#include "support/loopback_http.h"
#include "uninstall/apps_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zq::ui;
using zqtest::AppFixture;

namespace {

namespace hooks = zq::ui::testhooks;

// Fixture packages in the user's real AppModel keys, removed again afterwards.
class RegisteredApps {
public:
    // The folder under which each added fixture's package folder is made; it is handed to
    // InstallAppFixture unchanged.
    explicit RegisteredApps(const std::wstring& parent) : parent_(parent) {}
    // Deletes both AppModel trees of every fixture that was added, so the user's real keys hold
    // the packages only for this object's lifetime.
    ~RegisteredApps() {
        for (const AppFixture& f : apps_) {
            ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(APPS_SYSTEMAPPDATA_KEY) + L"\\" + f.FamilyName()).c_str());
            ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(APPS_REPOSITORY_PACKAGES_KEY) + L"\\" + f.FullName()).c_str());
        }
    }
    // Copying is barred because each copy's destructor would delete the same registry trees again.
    RegisteredApps(const RegisteredApps&) = delete;
    RegisteredApps& operator=(const RegisteredApps&) = delete;
    // The fixture is recorded before it is installed, so the destructor removes its keys even if
    // the install stops partway. AddThree uses the returned path as the package folder.
    std::wstring Add(const AppFixture& f) {
        apps_.push_back(f);
        return zqtest::InstallAppFixture(f, parent_, HKEY_CURRENT_USER, APPS_SYSTEMAPPDATA_KEY,
                                         APPS_REPOSITORY_PACKAGES_KEY);
    }
    // Weather (Contoso), Notes (Microsoft Corporation) and the store, which must stay; the
    // first two with logos, Notes' only in its scaled form.
    void AddThree() {
        // The default fixture is the Weather package the tests look up by "Weather" and whose full
        // name the uninstall run must pass to PowerShell.
        AppFixture weather;
        weather.Color = L"#2D7D9A";
        // The logo goes to the package folder's Assets, drawn from stripe cell 111.
        Logo(Add(weather) + L"\\Assets\\Square44x44Logo.png", 111);
        AppFixture notes;
        notes.Name = L"Microsoft.MicrosoftStickyNotes";
        notes.DisplayName = L"Sticky Notes";
        notes.Publisher = L"Microsoft Corporation";
        notes.Version = L"4.6.2.0";
        notes.Color = L"transparent";
        notes.Logo = L"Assets\\StickyNotes.png";
        notes.Files = {{L"StickyNotes.exe", 40000}};
        // Only the scale-200 file is written while the manifest names Assets\StickyNotes.png, so
        // the page finds Notes' logo only through its scaled form.
        Logo(Add(notes) + L"\\Assets\\StickyNotes.scale-200.png", 113);
        AppFixture store;
        store.Name = L"Microsoft.WindowsStore";
        store.DisplayName = L"Microsoft Store";
        store.Publisher = L"Microsoft Corporation";
        store.Version = L"22110.1401.12.0";
        // The store gets no logo file; it is the record the tests expect to be marked unsafe to
        // remove.
        Add(store);
    }

private:
    // Makes the file's folder first so the PNG can be saved, then copies a 44-pixel picture of the
    // given stripe cell into it.
    static void Logo(const std::wstring& file, int cell) {
        zqtest::CreateFolders(file.substr(0, file.find_last_of(L'\\')));
        Bitmap32 logo;
        Stripe().CopyToPicture(44, logo, cell, false, 1.0f);
        EXPECT_TRUE(logo.SaveToPng(file));
    }
    std::wstring parent_;
    std::vector<AppFixture> apps_;
};

// Members are built in declaration order and destroyed in reverse: `registered` needs `dir` for
// its parent folder, and `page` goes first, before the registry keys and the temp folder are
// removed.
class AppsPage : public ::testing::Test {
protected:
    zqtest::UseDefaultSkin skin;
    zqtest::TempDir dir;
    zqtest::ScratchKey options;
    zqtest::RecordingHost host;
    RegisteredApps registered{dir / L"WindowsApps"};
    std::unique_ptr<TForm_ZQ7Apps> page;

    // Options go to a scratch key and the program folder to the temp folder; its data subfolder is
    // where the tests write the ratings list.
    void SetUp() override {
        host.PagePlaces.OptionsRoot = HKEY_CURRENT_USER;
        host.PagePlaces.OptionsKey = options.sub(L"Options");
        host.PagePlaces.ProgramFolder = dir / L"program";
        zqtest::CreateFolders(host.PagePlaces.ProgramFolder + L"\\data");
    }
    // Apps must be registered before this is called. The starter timer is stopped so the list is
    // read only by the explicit Refresh_Apps, never again behind the test's back.
    void MakePage() {
        page = std::make_unique<TForm_ZQ7Apps>(host);
        page->VurnThreadTimer_Starter->SetEnabled(false);
        page->Frameless = true;
        page->SetBounds(0, 0, 800, 520);
        page->PlaceOffScreen();
        page->Show();
        page->Refresh_Apps();
    }
    // A linear search by display name; nullptr means no such record, which the uninstall test uses
    // to prove an app is gone.
    TTreeData_Apps* Record(const std::wstring& name) const {
        for (const auto& d : page->Apps->Items)
            if (d->DisplayName == name) return d.get();
        return nullptr;
    }
    // Counts only the visible top-level nodes, so rows hidden by the filter are left out.
    int VisibleRows() const {
        int n = 0;
        TVirtualDrawTree& tree = *page->VirtualDrawTree_Apps;
        for (PVirtualNode node = tree.GetFirst(); node; node = tree.GetNextSibling(node)) n += tree.IsVisible(node) ? 1 : 0;
        return n;
    }
    // Calls the tree's OnChecked handler after setting the state, as a user's click would, so the
    // page updates its button and marked label. Every node whose record matches is checked.
    void Check(const std::wstring& name) {
        TVirtualDrawTree& tree = *page->VirtualDrawTree_Apps;
        for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
            if (page->AppsView->Binding().RecordOf(n) == Record(name)) {
                tree.SetCheckState(n, TCheckState::csCheckedNormal);
                if (tree.OnChecked) tree.OnChecked(tree, n);
            }
    }
    // Forces a synchronous repaint of the page and all its children, then pumps 150 ms before
    // capturing. An empty state saves as plain TForm_ZQ7Apps, any other as TForm_ZQ7Apps_<state>.
    void Picture(const std::wstring& state) {
        ::RedrawWindow(page->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpMessagesFor(150);
        EXPECT_TRUE(hooks::Capture(page->Handle())
                        .SaveToPng(zqtest::PagePicturePath(L"TForm_ZQ7Apps" + (state.empty() ? L"" : L"_" + state))));
    }
};

// Replaces only the first "%1"; text without one comes back unchanged. For example "Apps: %1" with
// "3" gives "Apps: 3".
std::wstring Replace1(std::wstring text, const std::wstring& value) {
    const size_t at = text.find(L"%1");
    if (at != std::wstring::npos) text.replace(at, 2, value);
    return text;
}

// The ratings list is written before the page is made, so it is read with the first list;
// Weather's 4.5 becomes its Community_Rating.
TEST_F(AppsPage, ListsTheAppsAndSearchesNamesAndPublishers) {
    registered.AddThree();
    zqtest::write_file(host.PagePlaces.ProgramFolder + L"\\data\\ratings_Apps.dat",
                       "Contoso.Weather=4.5;12\r\nMicrosoft.MicrosoftStickyNotes=5;2\r\nMicrosoft.WindowsStore=1;80\r\n");
    MakePage();
    ASSERT_EQ(page->Apps->Items.size(), 3u);
    EXPECT_EQ(page->Label_Total->Caption(), Replace1(MESSAGE_APPS_HEADER, L"3"));
    EXPECT_EQ(VisibleRows(), 3);
    ASSERT_NE(Record(L"Microsoft Store"), nullptr);
    EXPECT_TRUE(Record(L"Microsoft Store")->isUnsafeToRemove);
    EXPECT_EQ(Apps_LogoFileToDraw(Record(L"Sticky Notes")->Logo_FileName),
              Record(L"Sticky Notes")->RelevantFolder + L"\\Assets\\StickyNotes.scale-200.png");
    EXPECT_FLOAT_EQ(Record(L"Weather")->Community_Rating, 4.5f);
    // Nothing is checked yet, so there is nothing to uninstall.
    EXPECT_FALSE(page->VurnButton_Uninstall->Enabled());
    Picture(L"");
    Check(L"Weather");
    EXPECT_TRUE(page->HTMLabel_MarkedForUninstall->Visible());
    EXPECT_TRUE(page->VurnButton_Uninstall->Enabled());
    Picture(L"checked");

    // "MICRO" is in Sticky Notes' publisher only, and in the store's name.
    page->CurvyEdit_Filter->SetText(L"micro");
    page->Apply_Filter();
    // Two of three rows remain; the header keeps the total of 3 and appends the filtered count.
    EXPECT_EQ(VisibleRows(), 2);
    EXPECT_EQ(page->Label_Total->Caption(), Replace1(MESSAGE_APPS_HEADER, L"3") + L" (" +
                                                 Replace1(MESSAGE_TOOLBARS_HEADER_FILTERED, L"2") + L")");
    Picture(L"filtered");
    page->CurvyEdit_Filter->SetText(L"no such app");
    page->Apply_Filter();
    // A filter matching nothing hides every row and shows the nothing-found panel instead.
    EXPECT_EQ(VisibleRows(), 0);
    EXPECT_TRUE(page->Panel_NothingFound->Visible());
    Picture(L"nothingfound");
}

// The language is switched after the apps are registered but before the page is made, so the page
// is built with the English texts.
TEST_F(AppsPage, EnglishTexts) {
    registered.AddThree();
    zqtest::UseShippedLanguage english(L"en-us");
    ASSERT_TRUE(english.Loaded());
    MakePage();
    EXPECT_EQ(page->Label_Total->Caption(), L"Installed Windows apps: 3");
    EXPECT_EQ(page->VurnButton_Uninstall->Caption(), L"Uninstall");
    EXPECT_EQ(page->MenuItem_Reinstall_DefaultApps->Caption, L"Reinstall Windows standard apps");
    EXPECT_EQ(page->VirtualDrawTree_Apps->Header.Columns[1].Text, L"Installed on");
    Picture(L"english");
}

TEST_F(AppsPage, AnAppThatMustStayIsRemovedOnlyAfterTheWarning) {
    registered.AddThree();
    MakePage();
    Check(L"Microsoft Store");
    EXPECT_TRUE(page->VurnButton_Uninstall->Enabled());
    EXPECT_TRUE(page->HTMLabel_MarkedForUninstall->Visible());
    // Declining the warning must stop the run: no dialog may open, and the warning is asked
    // exactly once.
    host.Warning = [](const std::wstring&) { return false; };
    int runs = 0;
    zqtest::AnswerDialogs answer([&](Form& form) {
        ++runs;
        form.Hide();
    });
    hooks::Click(*page->VurnButton_Uninstall);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(std::count(host.Calls.begin(), host.Calls.end(),
                         L"warning question: " + std::wstring(MESSAGEHTML_UNINSTALL_WARNING_SYSAPP_OBEN)),
              1);
    // The declined run leaves all three records in the list.
    EXPECT_EQ(page->Apps->Items.size(), 3u);
}

TEST_F(AppsPage, UninstallRunRemovesTheCheckedAppThroughPowerShell) {
    zqtest::PowerShellStandIn powershell(dir / L"powershell.log");
    ASSERT_TRUE(powershell.Installed());
    registered.AddThree();
    MakePage();
    Check(L"Weather");
    uint32_t successes = 0;
    int shown = 0;
    // Answers the uninstall-run dialog: it must hold the one checked entry, its own Uninstall
    // click must reach step 4, and Hide returns control to the page's click.
    zqtest::AnswerDialogs answer([&](Form& form) {
        auto* run = dynamic_cast<TForm_DoUninstall*>(&form);
        ASSERT_NE(run, nullptr);
        ++shown;
        EXPECT_EQ(run->EntryCount(), 1u);
        hooks::Click(*run->VurnButton_Uninstall);
        EXPECT_EQ(run->CurrentStep(), 4);
        successes = run->Successes();
        run->Hide();
    });
    hooks::Click(*page->VurnButton_Uninstall);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(successes, 1u);
    const std::string recorded = powershell.Recorded();
    EXPECT_NE(recorded.find("line: Remove-AppxPackage '" + zqtest::Utf8(AppFixture{}.FullName()) + "'"),
              std::string::npos)
        << recorded;
    // The list was read again: the app is gone, the others stay.
    EXPECT_EQ(page->Apps->Items.size(), 2u);
    EXPECT_EQ(Record(L"Weather"), nullptr);
}

// The display name holds a space, "&" and "%", so the search link shows them percent-encoded as
// %20, %26 and %25.
TEST_F(AppsPage, SearchOnlineAndFolderGoThroughTheHost) {
    AppFixture f;
    f.DisplayName = L"Tide & Co 100%";
    registered.Add(f);
    MakePage();
    ASSERT_EQ(page->Apps->Items.size(), 1u);
    page->VirtualDrawTree_Apps->SetSelected(page->VirtualDrawTree_Apps->GetFirst(), true);
    // Opening the popup sets the menu items' enabled states for the selected row.
    page->AdvPopupMenu_AppsPopup();
    EXPECT_TRUE(page->MenuItem_SearchOnline->Enabled);
    // Calls are cleared so only the two menu commands' host calls are compared.
    host.Calls.clear();
    page->MenuItem_SearchOnlineClick();
    page->MenuItem_ShowFolderClick();
    EXPECT_EQ(host.Calls, (std::vector<std::wstring>{
                              L"shell open: https://www.bing.com/search?q=Tide%20%26%20Co%20100%25",
                              L"shell open: " + page->Apps->Items[0]->RelevantFolder}));
}

// Four runs of the same command in turn: before Windows 8 an info only, then a declined warning,
// then a held lock, and only then the real run.
TEST_F(AppsPage, ReinstallWritesItsScriptRunsItAndCleansUp) {
    MakePage();
    page->IsWin8OrLater = false;
    int runs = 0;
    std::vector<std::string> scripts;
    bool windowShownMeanwhile = true;
    // The script is read inside the run callback because the page deletes it and its batch file
    // afterwards. A missing file leaves `read` at 0, so the recorded text is empty.
    page->Apps->Places.RunBatch = [&](const std::wstring&, int) {
        ++runs;
        // The page stands alone here: it is the window that is hidden meanwhile.
        windowShownMeanwhile = ::IsWindowVisible(page->Handle()) != FALSE;
        HANDLE h = ::CreateFileW((host.PagePlaces.ProgramFolder + L"\\temp_reinstall_apps.ps1").c_str(), GENERIC_READ,
                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        std::string text(4096, '\0');
        DWORD read = 0;
        if (h != INVALID_HANDLE_VALUE) {
            ::ReadFile(h, text.data(), 4096, &read, nullptr);
            ::CloseHandle(h);
        }
        text.resize(read);
        scripts.push_back(text);
    };
    page->MenuItem_Reinstall_DefaultAppsClick();
    EXPECT_EQ(runs, 0);
    ASSERT_FALSE(host.Calls.empty());
    EXPECT_EQ(host.Calls.back(), L"info: Only available on Windows 8 or higher");

    page->IsWin8OrLater = true;
    host.Warning = [](const std::wstring&) { return false; };
    page->MenuItem_Reinstall_DefaultAppsClick();
    EXPECT_EQ(runs, 0);
    host.Warning = nullptr;
    {
        // Another run holds the scripts: nothing runs, and the window comes back.
        TAppsScriptLock other(host.PagePlaces.ProgramFolder, L"temp_reinstall_apps.lock");
        page->MenuItem_Reinstall_DefaultAppsClick();
        EXPECT_EQ(runs, 0);
        EXPECT_TRUE(::IsWindowVisible(page->Handle()));
    }
    page->MenuItem_Reinstall_DefaultAppsClick();
    ASSERT_EQ(runs, 1);
    EXPECT_FALSE(windowShownMeanwhile);
    EXPECT_TRUE(::IsWindowVisible(page->Handle()));
    EXPECT_EQ(scripts[0],
              "Get-AppXPackage -AllUsers | Foreach {Add-AppxPackage -DisableDevelopmentMode -Register "
              "\"$($_.InstallLocation)\\AppXManifest.xml\"}\r\n");
    for (const wchar_t* file : {L"\\temp_reinstall_apps.ps1", L"\\temp_reinstall_apps.bat"})
        EXPECT_EQ(::GetFileAttributesW((host.PagePlaces.ProgramFolder + file).c_str()), INVALID_FILE_ATTRIBUTES);
}

// The rating server's address is stored in the scratch options key, so the page's download goes to
// the loopback server.
TEST_F(AppsPage, RatingDownloadReplacesTheListOnlyWhenItArrived) {
    registered.AddThree();
    zqtest::LoopbackHttpServer server;
    const std::wstring productKey = options.path();
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, productKey, RATING_SERVER_VALUE, server.Base()));
    const std::wstring list = host.PagePlaces.ProgramFolder + L"\\data\\ratings_Apps.dat";
    zqtest::write_file(list, "Contoso.Weather=2;10\r\n");
    MakePage();
    EXPECT_FLOAT_EQ(Record(L"Weather")->Community_Rating, 2.0f);

    // Each case sets the server's answer for the list's path, then records whether an error
    // reached the host and what Weather's rating became; only the complete list replaces the 2.0.
    struct Case {
        const char* what;
        zqtest::LoopbackHttpServer::Answer answer;
        bool automatic;
        float rating;    // Weather's afterwards
        bool errorShown;
    } cases[] = {{"server error", {500, "Internal Server Error", ""}, false, 2.0f, true},
                 {"server error, automatic", {500, "Internal Server Error", ""}, true, 2.0f, false},
                 {"cut short", {200, "OK", "Contoso.Weather=5;99\r\n", 0, true}, false, 2.0f, true},
                 {"new list", {200, "OK", "Contoso.Weather=4;20\r\n"}, false, 4.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Set("/export/app-ratings.dat", c.answer);
        host.Calls.clear();
        page->FLAG_Hide_Download_Error = c.automatic;
        page->MenuItem_Community_DownloadClick();
        // Reset at once so the next case starts as a manual download again.
        page->FLAG_Hide_Download_Error = false;
        EXPECT_FLOAT_EQ(Record(L"Weather")->Community_Rating, c.rating);
        const bool shown = std::any_of(host.Calls.begin(), host.Calls.end(),
                                       [](const std::wstring& call) { return call.rfind(L"error: ", 0) == 0; });
        EXPECT_EQ(shown, c.errorShown);
        // After every outcome the bottom panel is back and the download panel hidden.
        EXPECT_TRUE(page->Panel_Unten->Visible());
        EXPECT_FALSE(page->Panel_DownloadDB->Visible());
    }
    // Today's download is done: the menu offers it no more.
    page->AdvPopupMenu_AppsPopup();
    EXPECT_FALSE(page->MenuItem_Community_Download->Enabled);

    // Started with -SAVE, the command asks the server nothing.
    const size_t asked = server.Requests().size();
    page->FirstArgument = L"-save";
    page->MenuItem_Community_DownloadClick();
    EXPECT_EQ(server.Requests().size(), asked);
}

// The host's rating dialog answers 4; the vote must leave as one POST and not be offered for the
// store.
TEST_F(AppsPage, AVoteIsSentOnceAndNotForAppsThatMustStay) {
    registered.AddThree();
    zqtest::LoopbackHttpServer server;
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, options.path(), RATING_SERVER_VALUE, server.Base()));
    server.Set("/rateApp", {200, "OK", "ok"});
    MakePage();
    host.Rating = [](const std::wstring&, uint32_t) { return 4; };
    TVirtualDrawTree& tree = *page->VirtualDrawTree_Apps;
    // Selects only the named app's row, then opens the popup so the menu's enabled states are set
    // for it.
    const auto select = [&](const std::wstring& name) {
        tree.ClearSelection();
        for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
            if (page->AppsView->Binding().RecordOf(n) == Record(name)) tree.SetSelected(n, true);
        page->AdvPopupMenu_AppsPopup();
    };
    select(L"Microsoft Store");
    EXPECT_FALSE(page->MenuItem_Online->Enabled);
    select(L"Weather");
    ASSERT_TRUE(page->MenuItem_Online->Enabled);
    page->MenuItem_OnlineClick();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Method, "POST");
    EXPECT_NE(std::find(host.Calls.begin(), host.Calls.end(), L"rating: Weather (0)"), host.Calls.end());
    // Rated: the command is offered no more for this app.
    page->AdvPopupMenu_AppsPopup();
    EXPECT_FALSE(page->MenuItem_Online->Enabled);
}

TEST_F(AppsPage, ReinstallRunsTheScriptThroughPowerShell) {
    zqtest::PowerShellStandIn powershell(dir / L"powershell.log");
    ASSERT_TRUE(powershell.Installed());
    MakePage();
    page->IsWin8OrLater = true;
    page->MenuItem_Reinstall_DefaultAppsClick();
    const std::string recorded = powershell.Recorded();
    EXPECT_NE(recorded.find("line: Get-AppXPackage -AllUsers | Foreach {Add-AppxPackage -DisableDevelopmentMode "
                            "-Register \"$($_.InstallLocation)\\AppXManifest.xml\"}"),
              std::string::npos)
        << recorded;
    EXPECT_EQ(recorded.find("unknown"), std::string::npos) << recorded;
}

// Run once more in a prefix that reports Windows 10: the apps panel and its count exist
// from Windows 8 on.
TEST(AppsVersion, TheStartPageCountsStoreAppsFromWindows8On) {
    // The prefix's reported version decides what to expect: on win10 the system must say Windows 8
    // or later, on any other version not.
    const bool win10 = zqtest::expected_winver() == L"win10";
    EXPECT_EQ(App_System().IsWin8OrLater, win10);
    zqtest::UseDefaultSkin skin;
    zqtest::TempDir dir;
    zqtest::RecordingHost host;
    host.PagePlaces.ProgramFolder = dir / L"program";
    RegisteredApps registered(dir / L"WindowsApps");
    registered.AddThree();
    TForm_ZQ7Start page(host);
    // The start timer is stopped so only the explicit Scan fills the counters.
    page.VurnThreadTimer_Start->SetEnabled(false);
    EXPECT_EQ(page.ShowAppsPanel, win10);
    // The three registered packages are counted on either version; only the shown count depends on
    // it, being "0" when the apps panel is off.
    EXPECT_EQ(page.CountStoreApps(), 3);
    page.Scan();
    EXPECT_EQ(page.Label_Unten[5]->Caption(), win10 ? L"3" : L"0");
}

} // namespace

// A package folder whose name holds ".png" does not lead the logo's scaled form elsewhere:
// only the file's own extension gives way.
TEST(AppsLogo, TheScaledFormReplacesTheFilesOwnExtensionOnly) {
    // The decoy folder "Contoso.scale-100.png_1.0" holds a Logo.PNG; a replacement that hit the
    // ".png" in the folder name would lead there instead.
    zqtest::TempDir dir;
    const std::wstring assets = dir / L"Contoso.png_1.0\\Assets";
    zqtest::make_dirs(assets);
    zqtest::make_dirs(dir / L"Contoso.scale-100.png_1.0\\Assets");
    ASSERT_TRUE(zqtest::write_file(dir / L"Contoso.scale-100.png_1.0\\Assets\\Logo.PNG", "elsewhere"));
    ASSERT_TRUE(zqtest::write_file(assets + L"\\Logo.scale-200.png", "scaled"));
    // The upper-case ".PNG" extension is replaced by ".scale-200.png" inside the same Assets
    // folder.
    EXPECT_EQ(Apps_LogoFileToDraw(assets + L"\\Logo.PNG"), assets + L"\\Logo.scale-200.png");
    // No scaled ".jpg" file exists there, so the result is empty.
    EXPECT_EQ(Apps_LogoFileToDraw(assets + L"\\Logo.jpg"), L"");
}
