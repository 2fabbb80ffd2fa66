// The start page over fixture programs in scratch Uninstall keys and a temp logs folder:
// its counters, the grid of latest programs and their uninstall buttons, and the guard
// switches against a stand-in guard queue of this user.
#include "Form_ZQ7_Start.h"
#include "every_page_support.h"

#include "IPCClient.h"
#include "InstallationLog.h"
#include "log_test_support.h"
#include "ProjectMessages.h"
#include "global.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "view_ProgramsOverview.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "win_handles.h"

#include "app/app_test_support.h"
#include "uninstall/addons_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <map>

using namespace zq::ui;
using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// The uninstall area's programs on the page, whose places the tests point at scratch ones.
TUninstallProgramsOverview& ProgramsOf(TForm_ZQ7Start& page) {
    return dynamic_cast<TUninstallProgramsOverview&>(*page.Programs);
}

// A guard queue of this user: answers 992 with 1 until it has taken 995, then with 0, as a
// guard on its way out no longer counts as running.
class StandInGuard {
public:
    StandInGuard() {
        created = Ipc_CreateQueue(Ipc_GuardChannelName(), [this](const std::wstring&, const BYTE* msg, DWORD len,
                                                                 BYTE* answer, DWORD answerLen) {
            if (Ipc_IsMessage(msg, len, ID_GUARD_CLOSE, 4)) {
                closeRequests++;
                ::SetEvent(closeTaken.get());
            }
            if (Ipc_IsMessage(msg, len, ID_GUARD_ARE_YOU_ALIVE, 4) && answerLen == 4) {
                const uint32_t alive = closeRequests > 0 ? 0 : 1;
                std::memcpy(answer, &alive, 4);
            }
        });
    }
    ~StandInGuard() { Ipc_DestroyQueue(Ipc_GuardChannelName()); }
    StandInGuard(const StandInGuard&) = delete;
    StandInGuard& operator=(const StandInGuard&) = delete;
    // The queue lets the sender of a message without answer go before it hands the message
    // on (another of its threads may answer the next question first): true once this guard
    // has taken a close request.
    bool WaitForClose() const { return ::WaitForSingleObject(closeTaken.get(), 10000) == WAIT_OBJECT_0; }
    bool created = false;
    std::atomic<int> closeRequests{0};
    zq::unique_handle closeTaken{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

class StartPage : public ::testing::Test {
protected:
    zqtest::OverrideHKLM hklm;  // the guard's autostart value
    zqtest::UseDefaultSkin skin;
    ScratchKey key;
    TempDir dir;
    GlobalFolders savedFolders = g_Folders;
    zqtest::RecordingHost host;
    std::unique_ptr<TForm_ZQ7Start> page;
    std::unique_ptr<StandInGuard> guard;
    zqtest::AddonKeys addOnKeys;
    TToolBars scratchAddOns;

    void SetUp() override {
        host.Captions = zqtest::WindowCaptions();
        g_Folders.LogsFolder = dir / L"logs";
        g_Folders.OldLogsFolder = dir / L"old logs";
        ::CreateDirectoryW(g_Folders.LogsFolder.c_str(), nullptr);
        page = makePage();
    }
    void TearDown() override {
        page.reset();
        guard.reset();
        g_Folders = savedFolders;
    }
    std::unique_ptr<TForm_ZQ7Start> makePage() {
        auto p = std::make_unique<TForm_ZQ7Start>(host);
        p->VurnThreadTimer_Start->SetEnabled(false);
        p->Frameless = true;  // its pictures show the page as the host panel does
        p->FirstArgument.clear();
        p->ShowAppsPanel = false;
        p->GuardSwitchWaitMs = 0;
        p->StartGuard = [this] { guard = std::make_unique<StandInGuard>(); };
        // The stand-in guard is served by this program, so this program is the guard.
        p->QueryGuardAlive = [] { return Ipc_QueryGuardAlive(App_ModuleFileName()); };
        // The page asks again after its wait for the guard to go, which the stand-in has done
        // once it took the request.
        p->SendGuardClose = [this] {
            return Ipc_SendGuardClose(App_ModuleFileName()) && (!guard || guard->WaitForClose());
        };
        TUninstallManager& m = ProgramsOf(*p).Manager;
        m.Sources = {{HKEY_CURRENT_USER, key.sub(L"Uninstall"), RegView::Default, false, false}};
        m.SizeCacheRoot = HKEY_CURRENT_USER;
        m.SizeCacheKey = key.sub(L"Cache");
        m.RatingFile = dir / L"ratings_Software.dat";
        m.BackupFolder = dir / L"Backups";
        // No add-ons unless a test brings them.
        addOnKeys.PointAt(scratchAddOns);
        TToolBars::Places& addOns = ProgramsOf(*p).AddOnPlaces;
        addOns = scratchAddOns.Where;
        addOns.LocalAppData = dir / L"no profiles\\";
        addOns.RoamingAppData = dir / L"no profiles\\";
        return p;
    }

    std::wstring entryKey(const std::wstring& subkey) const { return key.sub(L"Uninstall\\" + subkey); }
    void entry(const std::wstring& subkey, const std::wstring& name, const std::wstring& date) {
        const std::wstring k = entryKey(subkey);
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"DisplayName", name));
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"Publisher", L"Fixture Software"));
        if (!date.empty()) {
            ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"InstallDate", date));
        }
    }
    // The log's own date wins over the entry's: it is written with the install date.
    void logFor(const std::wstring& subkey, const std::wstring& name, WORD year, WORD month, WORD day) {
        InstallationLog l;
        l.ProtocolVersion = 103;
        l.FileCount = 2;
        l.RegistryValues = 1;
        l.DisplayNames = {name};
        l.UninstallFullKeys = {Text_Upper(L"USER\\S-1-5-21-1-2-3-1000\\" + entryKey(subkey))};
        zqtest::FillCountedSections(l);
        const std::wstring path = g_Folders.LogsFolder + L"\\" + subkey + L".txt";
        ASSERT_TRUE(InstallLog_Write(path, l));
        SYSTEMTIME st{year, month, 0, day, 12, 0, 0, 0};
        FILETIME local, utc;
        ASSERT_TRUE(::SystemTimeToFileTime(&st, &local) && ::LocalFileTimeToFileTime(&local, &utc));
        zq::unique_file file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file.get() != INVALID_HANDLE_VALUE);
        ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &utc));
    }
    // Seven programs (two with logs) and two updates. Newest first: Photo Studio, Mail
    // Client, Zip Tool, Acme Editor, Big Media Player, Tax Helper, Old Game.
    void fixture() {
        entry(L"EDITOR", L"Acme Editor", L"20240310");
        entry(L"PLAYER", L"Big Media Player", L"20231105");
        entry(L"ZIP", L"Zip Tool 9", L"20240415");
        entry(L"PHOTO", L"Photo Studio 2024", L"20240901");
        entry(L"MAIL", L"Mail Client", L"20240620");
        entry(L"TAX", L"Tax Helper 2023", L"20230301");
        entry(L"GAME", L"Old Game", L"20190101");
        logFor(L"PHOTO", L"Photo Studio 2024", 2024, 9, 1);
        logFor(L"TAX", L"Tax Helper 2023", 2023, 3, 1);
        entry(L"KB1", L"Update for Windows (KB4000001)", L"");
        entry(L"KB2", L"Security Update (KB4000002)", L"");
    }
    std::vector<std::wstring> numbers() const {
        std::vector<std::wstring> out;
        for (int i = 1; i <= 5; ++i) out.push_back(page->Label_Unten[static_cast<size_t>(i)]->Caption());
        return out;
    }
    std::vector<std::wstring> tileNames() const {
        std::vector<std::wstring> out;
        for (const auto& t : page->ProgramTiles()) out.push_back(t.Label_Name->Caption());
        return out;
    }
};

const std::vector<std::wstring> kNewestFirst = {L"Photo Studio 2024", L"Mail Client",      L"Zip Tool 9",
                                                L"Acme Editor",       L"Big Media Player", L"Tax Helper 2023",
                                                L"Old Game"};

} // namespace

// ---------------------------------------------------------------- pure rules

TEST(StartPageRules, TileGridFromTheClientSizeAndTheHeading) {
    struct Case {
        int width, height, left, top;
        TStartTileGrid grid;
    };
    const Case cases[] = {
        {854, 652, 24, 464, {1, 4}},    // the usual page: one row of four
        {854, 635, 24, 464, {0, 4}},    // one pixel short of a row of tiles: none
        {854, 636, 24, 464, {1, 4}},
        {1200, 900, 24, 464, {2, 6}},
        {196, 900, 16, 100, {4, 1}},
        {100, 100, 24, 464, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartPage_TileGrid(c.width, c.height, c.left, c.top), c.grid)
            << c.width << "x" << c.height << " at " << c.left << "," << c.top;
}

TEST(StartPageRules, FakeArgumentInAnyCase) {
    for (const wchar_t* yes : {L"-FAKE", L"-fake", L"-Fake"}) EXPECT_TRUE(StartPage_IsFakeArgument(yes)) << yes;
    for (const wchar_t* no : {L"", L"FAKE", L"-FAKE2", L"-SETUPCONTEXT"}) EXPECT_FALSE(StartPage_IsFakeArgument(no)) << no;
}

// ---------------------------------------------------------------- counters

TEST_F(StartPage, CountersShowProgramsLogsUpdatesAndTheHookedCounts) {
    fixture();
    page->CountAddOns = [] { return 3; };
    page->CountStoreApps = [] { return 9; };
    page->Scan();
    EXPECT_EQ(numbers(), (std::vector<std::wstring>{L"7", L"2", L"2", L"3", L"0"}));
    EXPECT_FALSE(page->Image_LastInstall_Wait->Visible());
    EXPECT_FALSE(static_cast<Control&>(*page->VirtualDrawTree_UNINSTALL_ZQ6).Visible());

    // Windows 8 and later: the apps panel is shown and counted.
    auto win8 = makePage();
    win8->ShowAppsPanel = true;
    win8->CountStoreApps = [] { return 9; };
    page = std::move(win8);
    page->Scan();
    EXPECT_EQ(numbers(), (std::vector<std::wstring>{L"7", L"2", L"2", L"0", L"9"}));
}

TEST_F(StartPage, TheAddOnCounterCountsTheAddOnsTheUserCanRemove) {
    // The real browsers' profiles: the Chrome extension and the Firefox add-on the user
    // installed. The theme and Firefox's own add-ons (Form Autofill, New Tab...) do not count.
    zqtest::BrowserProfiles profiles;
    const auto doc = nlohmann::json::parse(zqtest::ReadText(profiles.FireFoxProfile + L"extensions.json"));
    ASSERT_GT(doc["addons"].size(), 5u);
    ProgramsOf(*page).AddOnPlaces.LocalAppData = profiles.Local;
    ProgramsOf(*page).AddOnPlaces.RoamingAppData = profiles.Roaming;
    page->CountStoreApps = [] { return 0; };
    page->Scan();
    EXPECT_EQ(numbers()[3], L"2");
}

TEST_F(StartPage, FakeArgumentShowsFixedNumbers) {
    fixture();
    for (bool apps : {false, true}) {
        page->ShowAppsPanel = apps;
        page->FirstArgument = L"-fake";
        page->Scan();
        EXPECT_EQ(numbers(), (std::vector<std::wstring>{L"191", L"17", L"23", L"42", L"65"}));
    }
}

TEST_F(StartPage, CounterPanelsAreCentredUnderTheWelcome) {
    for (bool apps : {false, true}) {
        auto p = makePage();
        p->ShowAppsPanel = apps;
        p->AdvSmoothPanel_Unten[5]->SetVisible(apps);
        p->SetBounds(0, 0, 854, 652);
        p->LayoutControls();
        const int count = apps ? 5 : 4;
        const auto& panels = p->AdvSmoothPanel_Unten;
        const int step = panels[1]->Width() + 8;
        const int left = panels[1]->Left(), right = panels[static_cast<size_t>(count)]->Left() + step;
        const int welcomeMiddle = p->Label_ZQ7_Welcome->Left() + p->Label_ZQ7_Welcome->Width() / 2;
        EXPECT_LE(std::abs((left + right) / 2 - welcomeMiddle), 1) << apps;
        for (int i = 2; i <= count; ++i) EXPECT_EQ(panels[static_cast<size_t>(i)]->Left() - panels[static_cast<size_t>(i) - 1]->Left(), step);
        EXPECT_EQ(panels[5]->Visible(), apps);
    }
}

// The page at two sizes, shrunk to almost nothing in between: the counters stay centred under
// the welcome, the entry tiles and the guard keep their cells, the busy picture stays in the
// middle below the heading.
TEST_F(StartPage, ThePartsKeepTheirPlacesAtEverySize) {
    using Rect = std::array<int, 4>;
    const auto bounds = [](const Control& c) { return Rect{c.Left(), c.Top(), c.Width(), c.Height()}; };
    struct Case {
        int width, height;
        bool apps;
        int welcomeWidth, firstCounter;
        Rect busy;
    };
    const Case cases[] = {
        {854, 652, false, 806, 111, {395, 520, 64, 64}},
        {1200, 900, false, 1152, 284, {568, 644, 64, 64}},
        {40, 30, false, 0, -292, {0, 452, 40, 0}},  // nothing fits: the parts start at their edges
        {854, 652, true, 806, 32, {395, 520, 64, 64}},
        {1200, 900, true, 1152, 205, {568, 644, 64, 64}},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.apps ? " apps" : "");
        page->ShowAppsPanel = c.apps;
        page->SetBounds(0, 0, c.width, c.height);
        page->LayoutControls();
        EXPECT_EQ(bounds(*page->Label_ZQ7_Welcome), (Rect{24, 18, c.welcomeWidth, 30})) << what;
        for (int i = 1; i <= (c.apps ? 5 : 4); ++i)
            EXPECT_EQ(bounds(*page->AdvSmoothPanel_Unten[static_cast<size_t>(i)]),
                      (Rect{c.firstCounter + (i - 1) * 158, 60, 150, 64}))
                << what << " counter " << i;
        EXPECT_EQ(bounds(*page->Image_LastInstall_Wait), c.busy) << what;
        std::vector<Rect> tiles;
        for (int i = 2; i <= 7; ++i)
            if (const auto* t = page->TolvekMouseImage3State_Navi[static_cast<size_t>(i)]; t->Visible())
                tiles.push_back(bounds(*t));
        std::vector<Rect> cells = {{24, 140, 192, 128}, {224, 140, 192, 128}, {424, 140, 192, 128},
                                   {24, 276, 192, 128}, {224, 276, 192, 128}, {424, 276, 192, 128}};
        cells.resize(c.apps ? 6 : 5);
        EXPECT_EQ(tiles, cells) << what;
        EXPECT_EQ(bounds(*page->AdvSmoothPanel_Guard), (Rect{632, 140, 210, 264})) << what;
        EXPECT_EQ(bounds(*page->Label_LastInstalls), (Rect{24, 420, 400, 22})) << what;
        EXPECT_EQ(bounds(*page->Image_Rechts), (Rect{0, 0, c.width, 132})) << what;
    }
}

// Windows 7 has no store-apps entry in the navigation and so no apps tile: the other five
// close up in the grid in the entries' order.
TEST_F(StartPage, TheAppsTileGoesWithTheStoreAppsEntry) {
    for (bool apps : {false, true}) {
        SCOPED_TRACE(apps ? "Windows 8 and later" : "Windows 7");
        auto p = makePage();
        p->ShowAppsPanel = apps;
        p->LayoutControls();
        EXPECT_EQ(p->TolvekMouseImage3State_Navi[4]->Visible(), apps);
        const TTolvekMouseImage3State& first = *p->TolvekMouseImage3State_Navi[2];
        const int stepX = p->TolvekMouseImage3State_Navi[3]->Left() - first.Left();
        const int stepY = first.Height() + 8;
        int cell = 0;
        for (int i = 2; i <= 7; ++i) {
            const TTolvekMouseImage3State& tile = *p->TolvekMouseImage3State_Navi[static_cast<size_t>(i)];
            if (!tile.Visible()) continue;
            EXPECT_EQ(tile.Left(), first.Left() + (cell % 3) * stepX) << i;
            EXPECT_EQ(tile.Top(), first.Top() + (cell / 3) * stepY) << i;
            ++cell;
        }
        EXPECT_EQ(cell, apps ? 6 : 5);
    }
}

// ---------------------------------------------------------------- latest programs

TEST_F(StartPage, TilesShowTheNewestProgramsRowByRowAsFarAsTheGridGoes) {
    fixture();
    struct Case {
        int width, height;
        size_t tiles;
    };
    const int areaTop = page->Label_LastInstalls->Top() + page->Label_LastInstalls->Height() + 16;
    const Case cases[] = {
        {854, 652, 4},                          // one row of four
        {854, areaTop + 171, 0},                // too low for one row
        {1050, areaTop + 2 * 172, 7},           // two rows of five: all seven
        {600, areaTop + 172, 3},                // one row of three
    };
    page->Scan();
    for (const Case& c : cases) {
        page->SetBounds(0, 0, c.width, c.height);
        const TStartTileGrid grid = page->LastGrid();
        const size_t fit = static_cast<size_t>(grid.Rows * grid.Columns);
        ASSERT_EQ(page->ProgramTiles().size(), std::min(c.tiles, fit)) << c.width << "x" << c.height;
        const std::vector<std::wstring> names = tileNames();
        EXPECT_EQ(names, std::vector<std::wstring>(kNewestFirst.begin(), kNewestFirst.begin() + static_cast<long>(names.size())))
            << c.width << "x" << c.height;
        // Row by row, 196 pixels apart, 172 rows apart, from the heading's left.
        for (size_t i = 0; i < page->ProgramTiles().size(); ++i) {
            const TPanel& p = *page->ProgramTiles()[i].Panel;
            const int columns = page->LastGrid().Columns;
            EXPECT_EQ(p.Left(), page->Label_LastInstalls->Left() + static_cast<int>(i) % columns * 196) << i;
            EXPECT_EQ(p.Top(), areaTop + static_cast<int>(i) / columns * 172) << i;
            EXPECT_EQ(p.Width(), 180);
            EXPECT_EQ(p.Height(), 156);
        }
    }
    // Logged programs carry the marker; the button is the translated uninstall caption.
    page->SetBounds(0, 0, 1400, 900);
    for (const auto& t : page->ProgramTiles()) {
        const std::wstring name = t.Label_Name->Caption();
        EXPECT_EQ(t.Image_Logged != nullptr, name == L"Photo Studio 2024" || name == L"Tax Helper 2023") << name;
        EXPECT_EQ(t.Label_Uninstall->Caption(), MESSAGE_ZQ7_STARTPAGE_BUTTONS_UNINSTALL);
    }
}

TEST_F(StartPage, WithoutProgramsThereAreNoTiles) {
    page->Scan();
    EXPECT_TRUE(page->ProgramTiles().empty());
    EXPECT_EQ(numbers(), (std::vector<std::wstring>{L"0", L"0", L"0", L"0", L"0"}));
}

TEST_F(StartPage, CancelledUninstallLeavesTheTilesAndAFinishedOneRescans) {
    fixture();
    page->Scan();
    ASSERT_EQ(page->ProgramTiles().size(), 4u);
    const TPanel* firstPanel = page->ProgramTiles()[0].Panel;
    std::vector<std::wstring> runs;
    bool goAhead = false;
    host.UninstallRun = [&](WorkContext&, const UninstallNodeList& list, const TTreeData_Uninstall* selected) {
        EXPECT_EQ(&list, &ProgramsOf(*page).Manager.Tree_Normal);
        // The tile's program is the one selected row of the data tree.
        TVirtualDrawTree& tree = *page->VirtualDrawTree_UNINSTALL_ZQ6;
        int selectedRows = 0;
        for (PVirtualNode n = tree.GetFirstSelected(); n; n = tree.GetNextSelected(n)) {
            ++selectedRows;
            EXPECT_EQ(&(*tree.GetNodeData<UninstallNode*>(n))->Data, selected);
        }
        EXPECT_EQ(selectedRows, 1);
        runs.push_back(selected ? selected->DisplayName : L"");
        return goAhead;
    };
    page->ProgramTiles()[2].Label_Uninstall->Click();
    EXPECT_EQ(runs, std::vector<std::wstring>{L"Zip Tool 9"});
    ASSERT_EQ(page->ProgramTiles().size(), 4u);
    EXPECT_EQ(page->ProgramTiles()[0].Panel, firstPanel);
    EXPECT_FALSE(page->VurnThreadTimer_Start->Enabled());

    // The run removed the program: the page forgets its tiles and scans again.
    goAhead = true;
    page->ProgramTiles()[0].Label_Uninstall->Click();
    EXPECT_EQ(runs.back(), L"Photo Studio 2024");
    EXPECT_TRUE(page->ProgramTiles().empty());
    EXPECT_TRUE(page->VurnThreadTimer_Start->Enabled());
    page->VurnThreadTimer_Start->SetEnabled(false);
    ASSERT_TRUE(Reg_DeleteKey(HKEY_CURRENT_USER, entryKey(L"PHOTO")));
    page->Scan();
    EXPECT_EQ(tileNames(), (std::vector<std::wstring>{L"Mail Client", L"Zip Tool 9", L"Acme Editor", L"Big Media Player"}));
    EXPECT_EQ(numbers()[0], L"6");
    EXPECT_EQ(numbers()[1], L"1");
}

// ---------------------------------------------------------------- guard

TEST_F(StartPage, GuardSwitchStartsAndStopsTheGuardWithItsAutostart) {
    Guard_RemoveAutostart();
    page->Refresh_GuardInfos();
    EXPECT_EQ(page->GuardOnOff_HelpContext, 0);
    EXPECT_EQ(page->AutoGuard_HelpContext, 0);
    EXPECT_NE(page->HTMLabel_GuardStatus->HTMLTextJoined().find(MESSAGE_DEACTIVE), std::wstring::npos);

    // Not running: the switch starts it and writes the autostart value.
    page->TolvekMouseImage3State_GuardOnOff->Click();
    ASSERT_TRUE(guard && guard->created);
    EXPECT_TRUE(Guard_AutostartExists());
    EXPECT_EQ(page->GuardOnOff_HelpContext, 1);
    EXPECT_EQ(page->AutoGuard_HelpContext, 1);
    const std::wstring status = page->HTMLabel_GuardStatus->HTMLTextJoined();
    EXPECT_NE(status.find(L"<P align=\"center\">" + MESSAGE_ACTIVE + L"</P>"), std::wstring::npos) << status;
    EXPECT_EQ(status.find(L"%1"), std::wstring::npos);

    // Running: the switch sends the close message and removes the value.
    page->TolvekMouseImage3State_GuardOnOff->Click();
    EXPECT_EQ(guard->closeRequests, 1);
    EXPECT_FALSE(Guard_AutostartExists());
    EXPECT_EQ(page->GuardOnOff_HelpContext, 0);
    EXPECT_EQ(page->AutoGuard_HelpContext, 0);
}

TEST_F(StartPage, AutostartSwitchTogglesTheValueOnly) {
    Guard_RemoveAutostart();
    page->Refresh_GuardInfos();
    page->TolvekMouseImage3State_AutoGuard->Click();
    EXPECT_TRUE(Guard_AutostartExists());
    EXPECT_EQ(page->AutoGuard_HelpContext, 1);
    EXPECT_EQ(page->GuardOnOff_HelpContext, 0);
    EXPECT_EQ(guard, nullptr);
    page->TolvekMouseImage3State_AutoGuard->Click();
    EXPECT_FALSE(Guard_AutostartExists());
    EXPECT_EQ(page->AutoGuard_HelpContext, 0);
}

TEST_F(StartPage, GuardReportRedrawsTheGuardState) {
    page->Refresh_GuardInfos();
    EXPECT_EQ(page->GuardOnOff_HelpContext, 0);
    guard = std::make_unique<StandInGuard>();
    ASSERT_TRUE(guard->created);
    page->GuardStateChanged();
    EXPECT_EQ(page->GuardOnOff_HelpContext, 1);
}

// ---------------------------------------------------------------- tiles and picture

TEST_F(StartPage, EntryTilesOpenTheMainEntriesAndThePictureShowsThePage) {
    const std::vector<std::wstring> codes = {MODULE_UNINSTALL, MODULE_INSTALL,    MODULE_APPS,
                                             MODULE_TOOLBARS,  MODULE_SNAPSHOTS, MODULE_TOOLS};
    std::vector<std::wstring> expected;
    for (int i = 2; i <= 7; ++i) {
        TTolvekMouseImage3State& tile = *page->TolvekMouseImage3State_Navi[static_cast<size_t>(i)];
        EXPECT_FALSE(tile.Picture_Normal().Empty()) << i;
        tile.Click();
        expected.push_back(L"open: " + codes[static_cast<size_t>(i - 2)]);
    }
    EXPECT_EQ(host.Calls, expected);

    fixture();
    Guard_SetAutostart();
    page->Refresh_GuardInfos();
    page->Scan();
    page->SetBounds(0, 0, 854, 652);
    page->PlaceOffScreen();
    page->Show();
    PumpMessagesFor(100);
    EXPECT_TRUE(testhooks::Capture(page->Handle()).SaveToPng(zqtest::PagePicturePath(L"TForm_ZQ7Start")));
    Guard_RemoveAutostart();
}

TEST(StartPageRegistration, IsRegisteredUnderTheStartCode) {
    zqtest::UseDefaultSkin skin;
    zqtest::RecordingHost host;
    const TFormClass* cls = Module_Pages().Find(MODULE_START);
    ASSERT_NE(cls, nullptr);
    std::unique_ptr<TModuleForm> page = cls->Create(host);
    EXPECT_EQ(page->ClassName(), L"TForm_ZQ7Start");
    EXPECT_TRUE(page->WantsFullWidth());
}
