// The add-ons page over the real browsers' profile files in a temp folder and an Internet
// Explorer helper object in scratch keys: its list and heading, the sub-entries and the
// nothing-found texts, the menu's states, the uninstall run through the page (with the
// Internet Explorer backup pair), and its pictures.
#include "Form_ZQ7_Toolbars.h"

#include "Form_ZQ7_DoUninstall.h"
#include "ProjectMessages.h"
#include "global.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"
#include "vurn_disk.h"

#include "app/app_test_support.h"
#include "test_support.h"
#include "uninstall/addons_test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace zq::ui;
namespace hooks = zq::ui::testhooks;
using json = nlohmann::ordered_json;

namespace {

// One identifier ties the fixture together: it names the helper's key under the helper-object key,
// its class registration and its line in the ratings file, and it is the CLSID the tests look up
// in the tree.
const std::wstring kHelper = L"{77777777-0000-0000-0000-000000000001}";

// Members are built in declaration order and torn down in reverse, so the page, declared last,
// goes before the host, keys and profiles it was built over.
class AddOnsPage : public ::testing::Test {
protected:
    zqtest::UseDefaultSkin skin;
    // Scratch registry key; its Options and Product subkeys hold the page's settings and the
    // rating marks.
    zqtest::ScratchKey options;
    zqtest::AddonKeys keys;
    zqtest::BrowserProfiles profiles;
    // Stands in for the program around the page: it gives the page its places and sub-entry,
    // answers its questions and records each call as text in Calls.
    zqtest::RecordingHost host;
    std::unique_ptr<TForm_ZQ7Toolbars> page;

    // The host's places and settings are written before the page is constructed, because the page
    // is made from the host.
    void SetUp() override {
        host.PagePlaces.OptionsKey = options.sub(L"Options");
        host.PagePlaces.BackupsFolder = profiles.dir / L"Backups";
        host.PagePlaces.ProgramFolder = profiles.dir / L"program";
        // The page starts on the sub-entry that shows every browser's add-ons.
        host.SubEntry = tbAll;
        // No download on the page's first tick.
        ASSERT_TRUE(settings::community::AutoDownloadToolBars.Write(HKEY_CURRENT_USER, host.PagePlaces.OptionsKey, false));
        // An Internet Explorer helper object with its class, seen in the 32-bit view.
        ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, keys.BhoKey() + L"\\" + kHelper, L"", L"Fixture Helper",
                                    RegView::View32));
        // The class name and the 32-bit view here are what the title check later expects as
        // "Fixture Search Helper (32 Bit)".
        keys.Class(kHelper, L"Fixture Search Helper", profiles.dir / L"helper.dll", RegView::View32);
        // The data folder must exist before the ratings file is written into it.
        zqtest::MakeFolders(host.PagePlaces.ProgramFolder + L"\\data");
        // Ratings: the Chrome extension badly rated, the helper well.
        const std::string ratings = zqtest::BrowserProfiles::Narrow(profiles.ChromeId) + "=2.49;3;12\r\n" +
                                    zqtest::BrowserProfiles::Narrow(kHelper) + "=4.5;0;40\r\n";
        // By the ratings rule below, Chrome's 2.49 from 12 votes makes it the only badly rated
        // add-on, while the helper's 4.5 from 40 votes does not. Firefox add-ons get no line, so
        // they keep zero votes and never count as bad.
        ASSERT_TRUE(zqtest::WriteText(host.PagePlaces.ProgramFolder + L"\\data\\ratings_Plugins.dat", ratings));

        page = std::make_unique<TForm_ZQ7Toolbars>(host);
        // With the starter timer off, the list is filled once, by the explicit refresh at the end
        // of SetUp, after every path below is in place.
        page->VurnThreadTimer_Starter->SetEnabled(false);
        page->Frameless = true;  // as the host panel shows it
        // The rating marks in scratch keys; the Internet Explorer item in real machine keys of
        // the prefix (scratch ones), which the backup's "reg export" must see.
        page->RatingHelper->Root = HKEY_CURRENT_USER;
        page->RatingHelper->ProductKey = options.sub(L"Product");
        page->RatingHelper->OptionsKey = options.sub(L"Options");
        // Redirects the add-on scan's registry keys to the scratch keys, where the helper above
        // was written.
        keys.PointAt(*page->ToolBars);
        page->ToolBars->Where.LocalAppData = profiles.Local;
        page->ToolBars->Where.RoamingAppData = profiles.Roaming;
        page->SetBounds(0, 0, 900, 560);
        // Showing it off-screen gives the page a real window handle for the size, hint and picture
        // checks without putting it in view.
        page->PlaceOffScreen();
        page->Show();
        // The scan runs only now, so it sees the temp profiles and scratch keys rather than the
        // machine's real ones.
        page->Refresh_Toolbars();
    }
    // The page is released first, while the host, keys and profile folders it uses still exist.
    void TearDown() override { page.reset(); }

    // Walks the tree node by node and returns the first node whose record carries the CLSID, or
    // nullptr. Machine-wide rows share the CLSID of the user's own row, so for those the first one
    // in tree order wins.
    PVirtualNode NodeOf(const std::wstring& clsid) const {
        TVirtualDrawTree& tree = *page->VirtualDrawTree_ToolBars;
        for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
            if (TreeBinding<TTreeData_ToolBar>::RecordOf(tree, n)->CLSID == clsid) return n;
        return nullptr;
    }
    const TTreeData_ToolBar* RecordOf(const std::wstring& clsid) const {
        const PVirtualNode n = NodeOf(clsid);
        return n ? TreeBinding<TTreeData_ToolBar>::RecordOf(*page->VirtualDrawTree_ToolBars, n) : nullptr;
    }
    // After setting the state, the tree's checked handler is called by hand when one is set; the
    // checks that Uninstall becomes enabled and the marked label shows rely on that handler having
    // run.
    void Check(const std::wstring& clsid) {
        TVirtualDrawTree& tree = *page->VirtualDrawTree_ToolBars;
        const PVirtualNode n = NodeOf(clsid);
        ASSERT_NE(n, nullptr);
        tree.SetCheckState(n, TCheckState::csCheckedNormal);
        if (tree.OnChecked) tree.OnChecked(tree, n);
    }
    // The selection is cleared first, so the menu tests see exactly one selected row.
    void Select(const std::wstring& clsid) {
        TVirtualDrawTree& tree = *page->VirtualDrawTree_ToolBars;
        tree.ClearSelection();
        tree.SetSelected(NodeOf(clsid), true);
    }
    // Pumps messages for 100 ms so pending layout and paint land before the capture. An empty
    // state gives the base picture name, and "ie" gives TForm_ZQ7Toolbars_ie.
    void Picture(const std::wstring& state) {
        PumpMessagesFor(100);
        const std::wstring name = state.empty() ? L"TForm_ZQ7Toolbars" : L"TForm_ZQ7Toolbars_" + state;
        EXPECT_TRUE(hooks::Capture(page->Handle()).SaveToPng(zqtest::PagePicturePath(name))) << zqtest::BrowserProfiles::Narrow(name);
    }
    // The number of Firefox add-ons depends on the profile fixture, so the tests count them
    // instead of assuming a fixed figure.
    size_t FireFoxAddOns() const {
        size_t n = 0;
        for (const auto& d : page->ToolBars->Items) n += d->Browser == TBrowser::browser_FireFox ? 1 : 0;
        return n;
    }
};

// The visible controls that stick out of the page's client area, with their place in it.
std::vector<std::string> ControlsOutside(TForm_ZQ7Toolbars& page) {
    // Each entry is the control's name and its edges in the page's client coordinates; an empty
    // result means everything fits.
    std::vector<std::string> outside;
    RECT client{};
    ::GetClientRect(page.Handle(), &client);
    // A std::function is used because the lambda calls itself for nested containers.
    const std::function<void(const WinControl&, POINT)> walk = [&](const WinControl& parent, POINT origin) {
        for (const Control* c : parent.Controls()) {
            // Hidden controls are skipped along with their children, since the recursion below is
            // never reached for them.
            if (!c->Visible()) continue;
            // BoundsRect is relative to the parent, so it is shifted by the parent's origin. For
            // example, a button at 10,5 inside a panel at 0,500 is checked as 10,505.
            RECT r = c->BoundsRect();
            ::OffsetRect(&r, origin.x, origin.y);
            if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom)
                outside.push_back(zqtest::BrowserProfiles::Narrow(c->Name) + " " + std::to_string(r.left) + "," +
                                  std::to_string(r.top) + "-" + std::to_string(r.right) + "," + std::to_string(r.bottom));
            // Only windowed controls contain other controls, and their own shifted top-left
            // becomes the origin for their children.
            if (const auto* w = dynamic_cast<const WinControl*>(c)) walk(*w, POINT{r.left, r.top});
        }
    };
    walk(page, POINT{0, 0});
    return outside;
}

} // namespace

// At any width the page shows its search box and buttons whole: the strips keep to the
// page's edges and what is anchored to their right ends follows.
TEST_F(AddOnsPage, EveryControlStaysInsideThePageAtEveryWidth) {
    // Shrinking, widening and shrinking again also checks that right-anchored controls come back
    // after the page has grown.
    for (int width : {900, 800, 1100, 800}) {
        SCOPED_TRACE(width);
        page->SetBounds(page->Left(), page->Top(), width, 560);
        // Lets the resize messages be handled before the positions are read.
        PumpMessagesFor(50);
        EXPECT_EQ(ControlsOutside(*page), std::vector<std::string>{});
        EXPECT_TRUE(page->CurvyEdit_Filter->Visible());
        EXPECT_GE(page->CurvyEdit_Filter->Width(), 150);
        // The empty box says what it is for (the program's common controls draw the hint).
        wchar_t hint[128] = {};
        ::SendMessageW(page->CurvyEdit_Filter->Handle(), EM_GETCUEBANNER, reinterpret_cast<WPARAM>(hint), 128);
        EXPECT_EQ(std::wstring(hint), MESSAGE_SEARCHBOXES_EMPTYTEXT);
        // The Uninstall button stays anchored flush with the right end of the bottom strip.
        EXPECT_EQ(page->VurnButton_Uninstall->Left() + page->VurnButton_Uninstall->Width(), page->Panel_Unten->Width());
        EXPECT_EQ(page->Panel_Top->Width(), width);
    }
}

TEST_F(AddOnsPage, ListsTheAddOnsOfEveryBrowserWithTheirTitles) {
    const size_t total = page->ToolBars->Items.size();
    // One helper object, one Chrome extension, and whatever add-ons the Firefox profile holds.
    EXPECT_EQ(total, 1 + 1 + FireFoxAddOns());
    EXPECT_EQ(page->Label_Total->Caption(), Msg_Format(MESSAGE_TOOLBARS_HEADER, {std::to_wstring(total)}));
    const TTreeData_ToolBar* helper = RecordOf(kHelper);
    ASSERT_NE(helper, nullptr);
    // Display name from the class registration, with the view it was found in.
    EXPECT_EQ(ToolBars_Title(*helper), L"Fixture Search Helper (32 Bit)");
    EXPECT_FLOAT_EQ(helper->Community_Rating, 4.5f);
    const TTreeData_ToolBar* chrome = RecordOf(profiles.ChromeId);
    ASSERT_NE(chrome, nullptr);
    // Name followed by the version in parentheses.
    EXPECT_EQ(ToolBars_Title(*chrome), L"Tidewell Test-Erweiterung (1.2.3)");
    // The votes come from the third field of the ratings line.
    EXPECT_EQ(chrome->Community_Votes, 12u);
    EXPECT_TRUE(static_cast<Control&>(*page->VirtualDrawTree_ToolBars).Visible());
    // Nothing is checked yet, so there is nothing to uninstall.
    EXPECT_FALSE(page->VurnButton_Uninstall->Enabled());

    // The search narrows the list and says so in the heading.
    page->CurvyEdit_Filter->SetText(L"tidewell");
    page->Apply_Filter();
    // The search matches two of the rows. The heading keeps the full total and appends the
    // filtered count in parentheses.
    EXPECT_EQ(page->CountVisible(), 2);
    EXPECT_EQ(page->Label_Total->Caption(),
              Msg_Format(MESSAGE_TOOLBARS_HEADER, {std::to_wstring(total)}) + L" (" +
                  Msg_Format(MESSAGE_TOOLBARS_HEADER_FILTERED, {L"2"}) + L")");
    // The filter is cleared again so the Chrome row is visible when it is checked below.
    page->CurvyEdit_Filter->SetText(L"");
    page->Apply_Filter();
    Check(profiles.ChromeId);
    EXPECT_TRUE(page->VurnButton_Uninstall->Enabled());
    EXPECT_TRUE(page->HTMLabel_MarkedForUninstall->Visible());
    Picture(L"");
}

TEST_F(AddOnsPage, TheSubEntriesFilterByBrowserAndBadRating) {
    struct Case {
        int sub;
        int count;
        const wchar_t* picture;
    } cases[] = {
        {tbInternetExplorer, 1, L"ie"},
        {tbChrome, 1, L"chrome"},
        {tbFireFox, static_cast<int>(FireFoxAddOns()), L"firefox"},
        {tbEdge, 0, L"edge"},
        {tbBadRating, 1, L"badrating"},
        {tbAll, static_cast<int>(page->ToolBars->Items.size()), L"all"},
    };
    // Chrome is checked again before each switch, so each case shows that choosing a sub-entry
    // clears both the checks and the selection.
    for (const Case& c : cases) {
        Check(profiles.ChromeId);
        host.SubEntry = c.sub;
        page->BreadNavi_SubEntryChosen(c.sub);
        EXPECT_EQ(page->CountInSubFilter(), c.count) << c.sub;
        EXPECT_EQ(page->VirtualDrawTree_ToolBars->GetFirstSelected(), nullptr);
        for (const auto& d : page->ToolBars->Items) EXPECT_FALSE(d->Checked);
        EXPECT_EQ(page->Panel_NothingFound->Visible(), c.count == 0) << c.sub;
        // The all-browsers view is the base picture, which the listing test takes.
        if (c.sub != tbAll) Picture(c.picture);
    }
    // Nothing found: the general text, or the bad-rating text under its sub-entry.
    page->ToolBars->Items.erase(std::remove_if(page->ToolBars->Items.begin(), page->ToolBars->Items.end(),
                                               [](const auto& d) { return d->Browser != TBrowser::browser_FireFox; }),
                                page->ToolBars->Items.end());
    for (auto& d : page->ToolBars->Items) d->Community_Votes = 0;
    // Rebuilds the tree from the trimmed item list.
    page->ToolBarsView->Fill();
    for (const auto& [sub, text] : {std::pair{tbEdge, MESSAGEHTML_NOTHINGFOUND_SOFTWARE_TOOLBAR},
                                    std::pair{tbBadRating, MESSAGEHTML_NOTHINGFOUND_SOFTWARE_TOOLBAR_BADRATING}}) {
        host.SubEntry = sub;
        page->Apply_Filter();
        EXPECT_TRUE(page->Panel_NothingFound->Visible());
        // The nothing-found text is wrapped in a centred paragraph for the HTML label.
        EXPECT_EQ(page->HTMLabel_NothingFound->Caption(), L"<P align=\"center\">" + text + L"</P>");
    }
}

TEST(AddOnsRules, BadlyRatedMeansAtMost249FromMoreThanTwoVotes) {
    struct Case {
        float rating;
        uint32_t votes;
        bool bad;
    } cases[] = {{2.49f, 3, true}, {2.5f, 3, false}, {2.0f, 2, false}, {0.f, 0, false}, {1.0f, 100, true}};
    for (const Case& c : cases) {
        TTreeData_ToolBar d;
        d.Community_Rating = c.rating;
        d.Community_Votes = c.votes;
        EXPECT_EQ(ToolBars_PassesSubFilter(d, tbBadRating), c.bad) << c.rating << " " << c.votes;
    }
    TTreeData_ToolBar ff;
    ff.Browser = TBrowser::browser_FireFox;
    ff.DisplayName = L"Blocker";
    ff.FileVersion = L"2.0";
    ff.Deactivated = true;
    // A deactivated Firefox add-on gets its version and then the deactivated marker.
    EXPECT_EQ(ToolBars_Title(ff), L"Blocker (2.0) (" + MESSAGE_DEACTIVE + L")");
    TTreeData_ToolBar ie;
    ie.DisplayName = L"Bar";
    // A fresh record is titled as 64-bit, which appears to be the record's default view.
    EXPECT_EQ(ToolBars_Title(ie), L"Bar (64 Bit)");
}

TEST(AddOnsRules, ThePropertiesFileOfAPath) {
    zqtest::TempDir dir;
    const std::wstring windows = dir / L"WINDOWS";
    const std::wstring system = windows + L"\\SYSTEM32";
    zqtest::MakeFolders(system);
    // The file is created so that the bare-name and rundll32 cases can resolve to it in the given
    // system folder.
    ASSERT_TRUE(zqtest::WriteText(system + L"\\SHDOCVW.DLL", "x"));
    struct Case {
        std::wstring path, expected;
    } cases[] = {
        {L"\"C:\\Program Files\\Bar\\bar.dll\" /x", L"C:\\PROGRAM FILES\\BAR\\BAR.DLL"},
        {L"c:\\tools\\viewer.ocx", L"C:\\TOOLS\\VIEWER.OCX"},
        {L"shdocvw.dll", system + L"\\SHDOCVW.DLL"},
        {L"rundll32.exe shdocvw,OpenURL", system + L"\\SHDOCVW.DLL"},
    };
    // Both sides are upper-cased, so only the resolved path counts, not its letter case. The
    // quotes and trailing arguments are dropped, and "shdocvw,OpenURL" becomes the DLL in the
    // system folder.
    for (const Case& c : cases)
        EXPECT_EQ(Text_Upper(ToolBars_PropertiesFile(c.path, windows, system)), Text_Upper(c.expected))
            << zqtest::BrowserProfiles::Narrow(c.path);
}

TEST_F(AddOnsPage, TheMenuFollowsTheSelection) {
    page->VirtualDrawTree_ToolBars->ClearSelection();
    // With no selection, every item that acts on a row is disabled, while the community download
    // stays available.
    page->AdvPopupMenu_ToolbarsPopup();
    for (TMenuItem* it : {page->MenuItem_ShowProperties, page->MenuItem_Online, page->MenuItem_SearchOnline,
                          page->MenuItem_ShowFolder, page->MenuItem_Uninstall})
        EXPECT_FALSE(it->Enabled) << zqtest::BrowserProfiles::Narrow(it->Name);
    EXPECT_TRUE(page->MenuItem_Community_Download->Enabled);

    Select(profiles.ChromeId);
    page->AdvPopupMenu_ToolbarsPopup();
    // The Chrome extension is a folder with no single file, so it has no properties to show.
    EXPECT_FALSE(page->MenuItem_ShowProperties->Enabled);  // no file
    EXPECT_TRUE(page->MenuItem_ShowFolder->Enabled);
    EXPECT_TRUE(page->MenuItem_Online->Enabled);
    page->MenuItem_ShowFolderClick();
    page->MenuItem_SearchOnlineClick();
    ASSERT_GE(host.Calls.size(), 2u);
    // The folder opening comes second to last, before the search whose URL encodes the blank of
    // the name as %20.
    EXPECT_EQ(host.Calls[host.Calls.size() - 2], L"shell open: " + profiles.ChromeFolder);
    EXPECT_EQ(host.Calls.back(), L"shell open: https://www.bing.com/search?q=Tidewell%20Test-Erweiterung");

    Select(profiles.FireFoxId);
    page->AdvPopupMenu_ToolbarsPopup();
    // The Firefox add-on is a packed file, so properties apply, but there is no folder to show.
    EXPECT_TRUE(page->MenuItem_ShowProperties->Enabled);  // the packed add-on
    page->MenuItem_ShowPropertiesClick();
    // The expected target is resolved with the machine's real Windows and system folders.
    EXPECT_EQ(host.Calls.back(),
              L"properties: " + ToolBars_PropertiesFile(Text_Upper(RecordOf(profiles.FireFoxId)->FullPath),
                                                       App_System().WindowsFolder, App_System().SystemFolder));
    EXPECT_FALSE(page->MenuItem_ShowFolder->Enabled);
    // Rated once already: not again, for that browser.
    page->RatingHelper->Rating_MarkAsRated(RecordOf(profiles.FireFoxId)->Community_InternalID, 2);
    page->AdvPopupMenu_ToolbarsPopup();
    EXPECT_FALSE(page->MenuItem_Online->Enabled);
}

TEST_F(AddOnsPage, TheUninstallRunRemovesAChromeAFirefoxAndAnInternetExplorerAddOn) {
    const size_t before = page->ToolBars->Items.size();
    // Parsed without exceptions, so a broken file would come back as discarded. Its add-on count
    // is the baseline for the check after the run.
    const json listBefore = json::parse(zqtest::ReadText(profiles.FireFoxProfile + L"extensions.json"), nullptr, false);
    for (const std::wstring& id : {profiles.ChromeId, profiles.FireFoxId, kHelper}) Check(id);
    int shown = 0;
    std::wstring summary;
    // Answers the run dialog the page shows modally, from inside its own message loop.
    zqtest::AnswerDialogs answer([&](Form& form) {
        auto* run = dynamic_cast<TForm_DoUninstall*>(&form);
        ASSERT_NE(run, nullptr);
        ++shown;
        // No browser is reported as running, so the run does not stop on one.
        run->ProcessRunning = [](const std::wstring&) { return false; };
        EXPECT_EQ(run->EntryCount(), 3u);
        hooks::Click(*run->VurnButton_Uninstall);
        // Step 4 is the step the run is on after all three entries are done.
        EXPECT_EQ(run->CurrentStep(), 4);
        EXPECT_EQ(run->Successes(), 3u);
        EXPECT_EQ(run->Failures(), 0u);
        summary = run->HTMLabel_Done->Caption();
        hooks::Click(*run->VurnButton_Close);
    });
    // Opens the run dialog; the handler above drives it and closes it.
    hooks::Click(*page->VurnButton_Uninstall);
    EXPECT_EQ(shown, 1);

    // Gone from disk, registry and list; the browsers' files still parse and keep the others.
    EXPECT_FALSE(Folder_Exists(profiles.ChromeFolder));
    EXPECT_FALSE(File_Exists(profiles.FireFoxXpi));
    EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, keys.BhoKey() + L"\\" + kHelper, RegView::View32));
    EXPECT_EQ(page->ToolBars->Items.size(), before - 3);
    const json secure = json::parse(zqtest::ReadText(profiles.ChromeProfile + L"Secure Preferences"), nullptr, false);
    ASSERT_FALSE(secure.is_discarded());
    // An entry of another id has to survive the removal, which shows the file was edited rather
    // than replaced.
    EXPECT_TRUE(secure["extensions"]["settings"].contains("mhjfbmdgcfjbbpaeojofohoefgiehjai"));
    const json list = json::parse(zqtest::ReadText(profiles.FireFoxProfile + L"extensions.json"), nullptr, false);
    ASSERT_FALSE(list.is_discarded());
    // The theme and Firefox's own add-ons stay, unlisted.
    EXPECT_EQ(list["addons"].size(), listBefore["addons"].size() - 1);
    EXPECT_EQ(FireFoxAddOns(), 0u);

    // The backup pair of the Internet Explorer removal.
    std::vector<std::wstring> reg, ini;
    // Removing the helper object leaves one registry export and one matching ini file.
    Folder_FindFiles(host.PagePlaces.BackupsFolder, L"TOOLBARS_*.reg", reg);
    Folder_FindFiles(host.PagePlaces.BackupsFolder, L"TOOLBARS_*.ini", ini);
    ASSERT_EQ(reg.size(), 1u);
    ASSERT_EQ(ini.size(), 1u);
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(reg.front(), bytes));
    // The export is read as UTF-16 text, two bytes per character.
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    EXPECT_NE(text.find(L"Fixture Helper"), std::wstring::npos);
}

TEST_F(AddOnsPage, MachineWideRegistrationsAreRowsOfTheirOwnAndGoAloneWithABackup) {
    // Firefox's as a value of its Extensions key, Chrome's as a key named by the id.
    const std::wstring firefoxKey = keys.machine.sub(L"Mozilla\\Firefox\\Extensions");
    // Registered as a key named by the id, holding a path value.
    const std::wstring chromeKey = keys.machine.sub(L"Google\\Chrome\\Extensions\\" + profiles.ChromeId);
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, firefoxKey, profiles.FireFoxId, L"C:\\Tools\\Machine Add-on"));
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, chromeKey, L"path", L"C:\\Tools\\Machine Extension.crx"));
    // The list is rescanned so that the new registrations become rows.
    page->Refresh_Toolbars();
    TVirtualDrawTree& tree = *page->VirtualDrawTree_ToolBars;
    for (const std::wstring& id : {profiles.FireFoxId, profiles.ChromeId}) {
        PVirtualNode machine = nullptr, own = nullptr;
        for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
            const TTreeData_ToolBar* d = TreeBinding<TTreeData_ToolBar>::RecordOf(tree, n);
            // Each id should now have two rows, sorted here by the MachineWide flag.
            if (d->CLSID == id) (d->MachineWide ? machine : own) = n;
        }
        ASSERT_NE(machine, nullptr) << zqtest::BrowserProfiles::Narrow(id);
        ASSERT_NE(own, nullptr) << zqtest::BrowserProfiles::Narrow(id);
        // Marked with the language file's text, and the view it is registered in.
        EXPECT_EQ(ToolBars_Title(*TreeBinding<TTreeData_ToolBar>::RecordOf(tree, machine)),
                  L"Tidewell Test-Erweiterung (1.2.3) (64 Bit) (" + MESSAGE_TOOLBARS_MACHINEWIDE + L")");
        // Only the machine-wide rows are checked, so the user's own add-ons must survive the run.
        tree.SetCheckState(machine, TCheckState::csCheckedNormal);
        if (tree.OnChecked) tree.OnChecked(tree, machine);
    }
    EXPECT_FALSE(MESSAGE_TOOLBARS_MACHINEWIDE.empty());
    Picture(L"machinewide");

    zqtest::AnswerDialogs answer([&](Form& form) {
        auto* run = dynamic_cast<TForm_DoUninstall*>(&form);
        ASSERT_NE(run, nullptr);
        run->ProcessRunning = [](const std::wstring&) { return false; };
        hooks::Click(*run->VurnButton_Uninstall);
        // One success for each machine-wide registration.
        EXPECT_EQ(run->Successes(), 2u);
        EXPECT_EQ(run->Failures(), 0u);
        hooks::Click(*run->VurnButton_Close);
    });
    hooks::Click(*page->VurnButton_Uninstall);

    // The registrations went after their backup; the user's add-ons stay.
    EXPECT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, firefoxKey, profiles.FireFoxId));
    EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, chromeKey));
    EXPECT_TRUE(File_Exists(profiles.FireFoxXpi));
    EXPECT_NE(zqtest::ReadText(profiles.FireFoxProfile + L"extensions.json").find("tidewell-fixture@example.org"),
              std::string::npos);
    EXPECT_TRUE(Folder_Exists(profiles.ChromeFolder));
    std::vector<std::wstring> reg;
    Folder_FindFiles(host.PagePlaces.BackupsFolder, L"TOOLBARS_*.reg", reg);
    ASSERT_EQ(reg.size(), 1u);
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(reg.front(), bytes));
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    // The single export holds both registration keys and their data, which shows the backup was
    // written before they went.
    EXPECT_NE(text.find(L"[HKEY_LOCAL_MACHINE\\" + firefoxKey + L"]"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"Machine Add-on"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"[HKEY_LOCAL_MACHINE\\" + chromeKey + L"]"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"Machine Extension.crx"), std::wstring::npos) << text;
}
