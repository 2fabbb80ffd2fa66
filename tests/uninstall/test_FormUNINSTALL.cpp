// The programs page over fixture entries in scratch Uninstall keys: its filters and
// headings, the menus' states, the commands that change things (uninstall command, entry
// deletion, report, web search, ratings), the folder-size thread and its pictures.
// Winsock before windows.h.
#include "support/loopback_http.h"

#include "FormUNINSTALL.h"

#include "Backup_Registry.h"
#include "FormYesNo.h"
#include "Form_RateOnline.h"
#include "Form_ST_CommandLine.h"
#include "InstallationLog.h"
#include "log_test_support.h"
#include "ProjectMessages.h"
#include "global.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"
#include "vurn_disk.h"

#include "app/app_test_support.h"
#include "test_support.h"
#include "uninstall/oldlog_builder.h"
#include "uninstall/uninstall_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

using namespace zq::ui;
using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// Sets only the display name. Every other field keeps its default, so each filter case below sets
// exactly the fields it probes and reuses the same row.
TTreeData_Uninstall Row(const wchar_t* name) {
    TTreeData_Uninstall d;
    d.DisplayName = name;
    return d;
}

// The value of an entry: text, a number (REG_DWORD) or a text with variables (REG_EXPAND_SZ).
struct Value {
    std::wstring text;
    DWORD type = REG_SZ;
    DWORD number = 0;
    Value(const wchar_t* t, DWORD ty = REG_SZ) : text(t), type(ty) {}
    Value(std::wstring t) : text(std::move(t)) {}
    Value(DWORD n) : type(REG_DWORD), number(n) {}
};

// Gives each test one page built over the scratch registry and folders. The page reads only the
// fixture's Uninstall key, keeps its size cache in the scratch key, and reports everything it
// asks, shows or opens through the recording host.
class ProgramsPage : public ::testing::Test {
protected:
    zqtest::OverrideHKLM hklm;  // options, backup statistics
    zqtest::UseDefaultSkin skin;
    ScratchKey key;
    TempDir dir;
    // Copied when the fixture is constructed, before SetUp changes the logs folders, so that
    // TearDown can restore them for the tests that follow.
    GlobalFolders savedFolders = g_Folders;
    zqtest::RecordingHost host;
    // Created last in SetUp, after the host's places are filled in, because the page takes the
    // host when it is constructed.
    std::unique_ptr<TForm_ZQ7_Uninstall> page;
    // Collects each target the page hands to host.Opened: the report file, the search address and
    // exported files. Tests compare it in the order of those calls.
    std::vector<std::wstring> opened;

    // Folders and host places are set before the page is built. The page's sources, cache and
    // rating file are then pointed at the scratch places, so the list holds only the entries the
    // test writes.
    void SetUp() override {
        g_Folders.LogsFolder = dir / L"logs";
        g_Folders.OldLogsFolder = dir / L"old logs";
        ::CreateDirectoryW(g_Folders.LogsFolder.c_str(), nullptr);
        host.PagePlaces.OptionsKey = key.sub(L"Options");
        host.PagePlaces.LogsFolder = g_Folders.LogsFolder;
        host.PagePlaces.OldLogsFolder = g_Folders.OldLogsFolder;
        host.PagePlaces.TempFolder = dir / L"";
        host.Opened = [this](const std::wstring& target) { opened.push_back(target); };
        page = std::make_unique<TForm_ZQ7_Uninstall>(host);
        // Keeps the starter timer from beginning a rating download on its own. The once-a-day test
        // turns it back on to check exactly that.
        page->VurnThreadTimer_Starter->SetEnabled(false);
        page->Frameless = true;  // its pictures show the page as the host panel does
        TUninstallManager& m = *page->UNINSTALL;
        m.Sources = {{HKEY_CURRENT_USER, key.sub(L"Uninstall"), RegView::Default, false, false}};
        m.SizeCacheRoot = HKEY_CURRENT_USER;
        m.SizeCacheKey = key.sub(L"Cache");
        m.RatingFile = dir / L"ratings_Software.dat";
        m.BackupFolder = dir / L"Backups";
        // Any backup error the page would show fails the test, so a deletion or command edit that
        // cannot write its backup does not pass silently.
        m.ShowBackupError = [](const std::wstring& text) { ADD_FAILURE() << "backup error shown"; (void)text; };
    }
    // The page goes first, while the test's folders are still in g_Folders, and only then are the
    // saved folders put back.
    void TearDown() override {
        page.reset();
        g_Folders = savedFolders;
    }

    // Maps a subkey such as "EDITOR" to the scratch key's "Uninstall\EDITOR", where the page's
    // single source looks.
    std::wstring entryKey(const std::wstring& subkey) const { return key.sub(L"Uninstall\\" + subkey); }
    // What the page asked and told the user, without its switch lock and other services.
    std::vector<std::wstring> asked() const {
        std::vector<std::wstring> out;
        for (const std::wstring& c : host.Calls)
            for (const wchar_t* kind : {L"ask: ", L"info: ", L"warning: ", L"error: ", L"message: "})
                if (c.rfind(kind, 0) == 0) out.push_back(c);
        return out;
    }
    // Writes each named value with the writer that matches its type, so a REG_EXPAND_SZ command
    // stays expandable and EstimatedSize lands as a DWORD.
    void entry(const std::wstring& subkey, const std::map<std::wstring, Value>& values) {
        const std::wstring k = entryKey(subkey);
        for (const auto& [name, v] : values) {
            if (v.type == REG_DWORD) {
                ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, k, name, static_cast<int32_t>(v.number)));
            } else if (v.type == REG_EXPAND_SZ) {
                ASSERT_TRUE(Reg_WriteExpandString(HKEY_CURRENT_USER, k, name, v.text));
            } else {
                ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, name, v.text));
            }
        }
    }
    // Writes "<subkey>.txt" to the logs folder. The log names the program and the entry's full
    // key, uppercased under a fixed user SID, and that key is what ties the log to the listed
    // entry. RegistryValues of 1 is what later enables the registry export.
    void logFor(const std::wstring& subkey, const std::wstring& name, std::vector<std::wstring> files = {}) {
        InstallationLog l;
        l.FilesAdded = std::move(files);
        l.ProtocolVersion = 103;
        l.FileCount = 2;
        l.RegistryValues = 1;
        l.DisplayNames = {name};
        l.UninstallFullKeys = {Text_Upper(L"USER\\S-1-5-21-1-2-3-1000\\" + entryKey(subkey))};
        zqtest::FillCountedSections(l);
        ASSERT_TRUE(InstallLog_Write(g_Folders.LogsFolder + L"\\" + subkey + L".txt", l));
    }
    // Nine programs and two updates covering every sub-filter.
    void fixture() {
        SYSTEMTIME today;
        ::GetLocalTime(&today);
        wchar_t recent[16];
        // Formats today as four-digit year, two-digit month and two-digit day with no separators,
        // the same form the other entries use for InstallDate.
        swprintf(recent, 16, L"%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
        entry(L"EDITOR", {{L"DisplayName", L"Acme Editor"}, {L"Publisher", L"Acme Software GmbH"},
                          {L"DisplayVersion", L"4.2"}, {L"EstimatedSize", 20480u}, {L"InstallDate", recent},
                          {L"UninstallString", L"C:\\Program Files\\Acme\\unins000.exe"}});
        entry(L"PLAYER", {{L"DisplayName", L"Big Media Player"}, {L"Publisher", L"Tune Corp"},
                          {L"DisplayVersion", L"11.0"}, {L"EstimatedSize", 512000u}, {L"InstallDate", L"20190101"}});
        entry(L"OFFICE", {{L"DisplayName", L"Office Helper"}, {L"Publisher", L"Microsoft Corporation"},
                          {L"DisplayVersion", L"16.0"}, {L"EstimatedSize", 102401u}, {L"InstallDate", L"20200315"}});
        entry(L"NET", {{L"DisplayName", L"Microsoft .NET Framework 4.8"}, {L"Publisher", L"Microsoft Corporation"},
                       {L"DisplayVersion", L"4.8"}, {L"InstallDate", L"20180601"}});
        entry(L"VCREDIST", {{L"DisplayName", L"Microsoft Visual C++ 2015 Redistributable"},
                            {L"Publisher", L"Microsoft Corporation"}, {L"DisplayVersion", L"14.0"},
                            {L"InstallDate", L"20170101"}});
        entry(L"ZIP", {{L"DisplayName", L"Zip Tool 9"}, {L"Publisher", L"Packers Inc."}, {L"EstimatedSize", 102400u},
                       {L"InstallDate", L"20210704"}});
        entry(L"LOGGED", {{L"DisplayName", L"Logged Program"}, {L"Publisher", L"Watchful Ltd"}});
        logFor(L"LOGGED", L"Logged Program");
        entry(L"BADAPP", {{L"DisplayName", L"Bad App 2"}, {L"Publisher", L"Sloppy Devs"}, {L"InstallDate", L"20220202"}});
        entry(L"FAIRAPP", {{L"DisplayName", L"Fair App 1"}, {L"Publisher", L"Fair Devs"}, {L"InstallDate", L"20160101"}});
        entry(L"KB1", {{L"DisplayName", L"Update for Windows (KB4000001)"}, {L"Publisher", L"Microsoft Corporation"}});
        entry(L"KB2", {{L"DisplayName", L"Security Update (KB4000002)"}, {L"Publisher", L"Microsoft Corporation"}});
        ASSERT_TRUE(zqtest::write_file(page->UNINSTALL->RatingFile,
                                       "Bad App 2=1.5;40\r\nFair App 1=2.5;12\r\nAcme Editor=4.5;120\r\n"
                                       "Big Media Player=3.0;8\r\n"));
    }
    // host.SubEntry is set before Refresh so the page reads the chosen sub-filter. The breadcrumb
    // handler is then called as a user's choice would call it.
    void refreshAt(int subEntry) {
        host.SubEntry = subEntry;
        page->Refresh();
        page->BreadNavi_SubEntryChosen(subEntry);
    }
    // Walks whichever tree is visible, in tree order, and skips hidden nodes. Callers compare
    // against ordered vectors, so the page's sorting is part of what they check.
    std::vector<std::wstring> visibleNames() const {
        std::vector<std::wstring> out;
        TVirtualDrawTree& tree = page->VisibleTree();
        for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
            if (tree.IsVisible(n)) out.push_back((*tree.GetNodeData<UninstallNode*>(n))->Data.DisplayName);
        return out;
    }
    // Returns the first node whose display name matches exactly, hidden or not, or null when none
    // does.
    PVirtualNode nodeOf(const std::wstring& name) const {
        TVirtualDrawTree& tree = page->VisibleTree();
        for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
            if ((*tree.GetNodeData<UninstallNode*>(n))->Data.DisplayName == name) return n;
        return nullptr;
    }
    // Replaces the selection, then calls SelectionChanged by hand because setting the selection in
    // code does not stand for the user's click that would refresh the page's buttons and menus.
    void select(std::initializer_list<const wchar_t*> names) {
        TVirtualDrawTree& tree = page->VisibleTree();
        tree.ClearSelection();
        for (const wchar_t* name : names) tree.SetSelected(nodeOf(name), true);
        page->SelectionChanged();
    }
    // Each picture uses the same 840 by 560 size. The page is placed off screen, shown, and given
    // 100 ms of pumping to paint before the capture. An empty state gives the picture the page's
    // bare name.
    void picture(const std::wstring& state) {
        page->SetBounds(0, 0, 840, 560);
        page->PlaceOffScreen();
        page->Show();
        PumpMessagesFor(100);
        const std::wstring name = state.empty() ? L"TForm_ZQ7_Uninstall" : L"TForm_ZQ7_Uninstall_" + state;
        EXPECT_TRUE(testhooks::Capture(page->Handle()).SaveToPng(zqtest::PagePicturePath(name))) << name;
    }
};

} // namespace

// ---------------------------------------------------------------- the filter rules

TEST(ProgramsFilter, BoundariesOfTheSubFilters) {
    TUninstallPageSettings s;  // 30 days, 100 MB
    const TDateTime now = DateTime_Now();
    const TUninstallMenuFilter none;
    TTreeData_Uninstall d = Row(L"X");
    // Boundaries taken from the table. Exactly 102400 KB (100 MB) is not big, and 102401 KB is. A
    // date 30.2 days back is recent, while 31.5 days back is not. A rating of 2.49 is bad with
    // three votes but not with two, and 2.5 is never bad.
    const struct {
        int sub;
        uint64_t sizeKB;
        TDateTime date;
        float rating;
        uint32_t votes;
        bool listed;
    } cases[] = {
        {subBig, 102400, 0, 0, 0, false},   {subBig, 102401, 0, 0, 0, true},
        {subRecent, 0, 0, 0, 0, false},     {subRecent, 0, now - 3, 0, 0, true},
        {subRecent, 0, now - 30.2, 0, 0, true}, {subRecent, 0, now - 31.5, 0, 0, false},
        {subBadRating, 0, 0, 2.49f, 3, true}, {subBadRating, 0, 0, 2.5f, 3, false},
        {subBadRating, 0, 0, 2.49f, 2, false}, {subAll, 0, 0, 0, 0, true},
    };
    // The same row is reused, and each case overwrites all four fields it tests, so no value
    // carries over from the case before.
    for (const auto& c : cases) {
        d.SizeKB = c.sizeKB;
        d.InstallDate = c.date;
        d.Community_Rating = c.rating;
        d.Community_Votes = c.votes;
        EXPECT_EQ(Uninstall_PassesCategory(d, c.sub, none, s, now), c.listed)
            << c.sub << " " << c.sizeKB << " " << c.rating << "/" << c.votes;
    }
    // A date of 0 is never recent, however long the period.
    s.LatestDays = 999999;
    // With a 999999-day period every real date would be recent, so only the zero date itself can
    // make this false.
    d.InstallDate = 0;
    EXPECT_FALSE(Uninstall_PassesCategory(d, subRecent, none, s, now));
    // Not rateable (frameworks, updates): never badly rated.
    d.Community_Rating = 1;
    d.Community_Votes = 50;
    d.is_rateable = false;
    EXPECT_FALSE(Uninstall_PassesCategory(d, subBadRating, none, s, now));
}

// The row qualifies for every sub-filter: 900000 KB, dated now, logged, and rated 1 from 10 votes.
// So the Microsoft menu filter is the only reason it is hidden in each sub-filter from subAll
// through subUpdates.
TEST(ProgramsFilter, MenuFiltersHideInEverySubFilterAndSearchCoversThePublisher) {
    const TUninstallPageSettings s;
    const TDateTime now = DateTime_Now();
    TTreeData_Uninstall ms = Row(L"Office Helper");
    ms.Publisher = L"Microsoft Corporation";
    ms.SizeKB = 900000;
    ms.InstallDate = now;
    ms.Protokollfile = L"x.txt";
    ms.Community_Rating = 1;
    ms.Community_Votes = 10;
    TUninstallMenuFilter menu;
    menu.Microsoft = true;
    for (int sub = subAll; sub <= subUpdates; ++sub) {
        EXPECT_FALSE(Uninstall_PassesCategory(ms, sub, menu, s, now)) << sub;
        EXPECT_TRUE(Uninstall_PassesCategory(ms, sub, TUninstallMenuFilter{}, s, now)) << sub;
    }
    TTreeData_Uninstall fw = Row(L"Java 8");
    fw.IsKnownFramework = true;
    // Going by aggregate order, the first flag hides known frameworks and the second hides known
    // redistributables. Each check turns on only the flag for its own row.
    EXPECT_FALSE(Uninstall_PassesCategory(fw, subAll, TUninstallMenuFilter{true, false, false}, s, now));
    TTreeData_Uninstall redist = Row(L"VC Runtime");
    redist.IsKnownRedistributable = true;
    EXPECT_FALSE(Uninstall_PassesCategory(redist, subAll, TUninstallMenuFilter{false, true, false}, s, now));

    TTreeData_Uninstall editor = Row(L"Editor");
    editor.Publisher = L"Acme Software GmbH";
    // Lowercase "acme" matches only through the publisher and uppercase "EDIT" only through the
    // name, so the search ignores case in both fields. An empty search matches everything.
    EXPECT_TRUE(Uninstall_MatchesSearch(editor, L"acme"));
    EXPECT_TRUE(Uninstall_MatchesSearch(editor, L"EDIT"));
    EXPECT_TRUE(Uninstall_MatchesSearch(editor, L""));
    EXPECT_FALSE(Uninstall_MatchesSearch(editor, L"Tune"));
}

// The name is UTF-8 encoded and then every reserved byte is percent-encoded. A space becomes %20,
// the characters & = ? # / become %26 %3D %3F %23 %2F, and "ü" becomes its two UTF-8 bytes %C3%BC.
TEST(ProgramsSearch, TheNameIsPercentEncoded) {
    const struct {
        const wchar_t* name;
        const wchar_t* url;
    } cases[] = {
        {L"Acme Editor", L"https://www.bing.com/search?q=Acme%20Editor"},
        {L"A&B=C?#/", L"https://www.bing.com/search?q=A%26B%3DC%3F%23%2F"},
        {L"Grüße 1.0", L"https://www.bing.com/search?q=Gr%C3%BC%C3%9Fe%201.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Uninstall_SearchUrl(c.name), c.url);
}

// ---------------------------------------------------------------- the page

TEST_F(ProgramsPage, SubFiltersListTheirProgramsWithTheirHeadings) {
    fixture();
    const struct {
        int sub;
        std::vector<std::wstring> names;
        std::wstring heading;
    } cases[] = {
        {subAll,
         {L"Acme Editor", L"Bad App 2", L"Big Media Player", L"Fair App 1", L"Logged Program",
          L"Microsoft .NET Framework 4.8", L"Microsoft Visual C++ 2015 Redistributable", L"Office Helper", L"Zip Tool 9"},
         L"Installierte Programme: 9"},
        // The logged program's date is its log's (just now).
        {subRecent, {L"Logged Program", L"Acme Editor"}, L"Kürzlich installiert: 2"},
        {subLogged, {L"Logged Program"}, L"Mit Protokoll: 1"},
        {subBig, {L"Big Media Player", L"Office Helper"}, L"Große Programme: 2"},
        {subBadRating, {L"Bad App 2"}, L"Schlecht bewertet: 1"},
        {subUpdates, {L"Security Update (KB4000002)", L"Update for Windows (KB4000001)"}, L"Installierte Updates: 2"},
    };
    // The nothing-found panel must stay hidden in every case, because each sub-filter has at least
    // one fixture member.
    for (const auto& c : cases) {
        refreshAt(c.sub);
        EXPECT_EQ(visibleNames(), c.names) << c.sub;
        EXPECT_EQ(page->Label_Total->Caption(), c.heading) << c.sub;
        EXPECT_EQ(page->VirtualDrawTree_Updates->Visible(), c.sub == subUpdates);
        EXPECT_EQ(page->VirtualDrawTree_UNINSTALL_ZQ7->Visible(), c.sub != subUpdates);
        EXPECT_FALSE(page->Panel_NothingFound->Visible()) << c.sub;
    }
    // Sorted by size under "Große".
    refreshAt(subBig);
    // Under the big sub-filter the list is sorted by column 2, which is why Big Media Player
    // (512000 KB) comes before Office Helper above.
    EXPECT_EQ(page->VirtualDrawTree_UNINSTALL_ZQ7->Header.SortColumn, 2);
}

TEST_F(ProgramsPage, SearchAndMenuFiltersCountWhatTheyHide) {
    fixture();
    refreshAt(subAll);
    // Hides the three Microsoft Corporation programs (Office Helper, .NET and Visual C++), leaving
    // 6 of 9. The heading keeps the total and adds the visible count.
    page->MenuItem_Filter_MS->Click();
    EXPECT_TRUE(page->MenuItem_Filter_MS->Checked);
    EXPECT_EQ(visibleNames().size(), 6u);
    EXPECT_EQ(page->Label_Total->Caption(), L"Installierte Programme: 9 (6 sichtbar)");
    page->CurvyEdit_Filter->SetText(L"software");
    page->Apply_Filter();
    EXPECT_EQ(visibleNames(), std::vector<std::wstring>{L"Acme Editor"});  // found by its publisher word
    EXPECT_EQ(page->Label_Total->Caption(), L"Installierte Programme: 9 (1 sichtbar)");
    // Under "Große" the Microsoft program stays hidden.
    page->CurvyEdit_Filter->SetText(L"");
    // Chosen without Refresh, so the menu filter and the emptied search carry over. Office Helper
    // stays hidden and the heading counts only the one program left, without a "sichtbar" part.
    host.SubEntry = subBig;
    page->BreadNavi_SubEntryChosen(subBig);
    EXPECT_EQ(visibleNames(), std::vector<std::wstring>{L"Big Media Player"});
    EXPECT_EQ(page->Label_Total->Caption(), L"Große Programme: 1");
}

// The search text is set before the refresh, so the very first listing already finds nothing and
// the note replaces the tree.
TEST_F(ProgramsPage, NothingFoundNamesTheSubFilter) {
    fixture();
    page->CurvyEdit_Filter->SetText(L"no such program");
    refreshAt(subAll);
    EXPECT_TRUE(page->Panel_NothingFound->Visible());
    EXPECT_FALSE(page->VirtualDrawTree_UNINSTALL_ZQ7->Visible());
    EXPECT_EQ(page->HTMLabel_NothingFound->HTMLTextJoined(),
              L"<P align=\"center\">" + MESSAGEHTML_NOTHINGFOUND_SOFTWARE_GENERAL + L"</P>");
    picture(L"nothingfound");
    page->CurvyEdit_Filter->SetText(L"");
    // The option is written as 5000 MB and OptionsChanged makes the page read it again. The
    // largest fixture program is 512000 KB, about 500 MB, so nothing qualifies, and the note names
    // the 5000.
    ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, host.PagePlaces.OptionsKey, L"AdvSpinEdit_ZQ7Software_MinSize", 5000));
    page->OptionsChanged();
    host.SubEntry = subBig;
    page->BreadNavi_SubEntryChosen(subBig);
    EXPECT_TRUE(page->Panel_NothingFound->Visible());
    EXPECT_EQ(page->HTMLabel_NothingFound->HTMLTextJoined(),
              L"<P align=\"center\">Es wurden keine Programme gefunden, die größer als 5000 MB sind.</P>");
}

// The frame follows the page's size: the search at the right edge, the list in between, the
// note in the list's middle, the bar's buttons from the right and the summary in the rest;
// made small and large again, every part is where it was.
TEST_F(ProgramsPage, TheFrameFollowsThePageWhenItIsResized) {
    using Rect = std::array<int, 4>;
    // A rectangle is {left, top, width, height}, the same order as the expected values in each
    // Case.
    const auto bounds = [](const Control& c) { return Rect{c.Left(), c.Top(), c.Width(), c.Height()}; };
    // Both parts are hidden until they are needed. They are made visible here so that their bounds
    // follow the layout that is checked below.
    page->HTMLabel_MarkedForUninstall->SetVisible(true);
    page->Panel_NothingFound->SetVisible(true);
    struct Case {
        int width, height;
        Rect top, search, searchIcon, list, note, bar, summary, filter, more, protocol, uninstall;
    };
    // Large, worked through: the list is 900 - 44 - 52 = 804 high, and the note is centred at
    // (1200 - 500) / 2 = 350 and (804 - 150) / 2 = 327. Buttons are placed from the right with 8
    // pixels between them: 1070 = 1200 - 130, 942 = 1070 - 8 - 120, 764, and 636. The summary's
    // width is then 636 - 16 = 620.
    const Case large{1200, 900, {0, 0, 1200, 44}, {980, 11, 194, 22}, {1176, 11, 22, 22}, {0, 44, 1200, 804},
                     {350, 327, 500, 150}, {0, 848, 1200, 52}, {0, 8, 620, 40}, {636, 12, 120, 32},
                     {764, 12, 170, 32}, {942, 12, 120, 32}, {1070, 12, 130, 32}};
    // The same rules at 640 by 480: the list is 384 high, the note sits at 70 and 117, the buttons
    // begin at 510 = 640 - 130, and the summary gets 76 - 16 = 60.
    const Case small{640, 480, {0, 0, 640, 44}, {420, 11, 194, 22}, {616, 11, 22, 22}, {0, 44, 640, 384},
                     {70, 117, 500, 150}, {0, 428, 640, 52}, {0, 8, 60, 40}, {76, 12, 120, 32},
                     {204, 12, 170, 32}, {382, 12, 120, 32}, {510, 12, 130, 32}};
    // Smaller than the bar's buttons: the note keeps inside the list, the summary has no room.
    const Case tiny{300, 200, {0, 0, 300, 44}, {80, 11, 194, 22}, {276, 11, 22, 22}, {0, 44, 300, 104},
                    {0, 0, 300, 104}, {0, 148, 300, 52}, {0, 8, 0, 40}, {-264, 12, 120, 32},
                    {-136, 12, 170, 32}, {42, 12, 120, 32}, {170, 12, 130, 32}};
    // Large comes again at the end, so after shrinking to tiny every part must return to exactly
    // where it first was.
    for (const Case& c : {large, small, tiny, large}) {
        page->SetBounds(0, 0, c.width, c.height);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(bounds(*page->Panel_Top), c.top) << size;
        EXPECT_EQ(bounds(*page->CurvyEdit_Filter), c.search) << size;
        EXPECT_EQ(bounds(*page->Image_Search), c.searchIcon) << size;
        EXPECT_EQ(bounds(*page->Panel_List), c.list) << size;
        // The tree fills its panel, so its rectangle is derived from the list's width and height
        // rather than listed per case.
        EXPECT_EQ(bounds(*page->VirtualDrawTree_UNINSTALL_ZQ7), (Rect{0, 0, c.list[2], c.list[3]})) << size;
        EXPECT_EQ(bounds(*page->Panel_NothingFound), c.note) << size;
        EXPECT_EQ(bounds(*page->Panel_Bottom), c.bar) << size;
        EXPECT_EQ(bounds(*page->HTMLabel_MarkedForUninstall), c.summary) << size;
        EXPECT_EQ(bounds(*page->VurnButton_Filter), c.filter) << size;
        EXPECT_EQ(bounds(*page->VurnButton_MoreFunctions), c.more) << size;
        EXPECT_EQ(bounds(*page->VurnButton_Protocoll), c.protocol) << size;
        EXPECT_EQ(bounds(*page->VurnButton_Uninstall), c.uninstall) << size;
    }
    // The download strip takes the bar's place, its abort button at the right edge.
    page->SetBounds(0, 0, small.width, small.height);
    // Hiding the bar and showing the download strip must not change the list, as the next two
    // checks show.
    page->Panel_Bottom->SetVisible(false);
    page->Panel_DownloadDB->SetVisible(true);
    EXPECT_EQ(bounds(*page->Panel_DownloadDB), small.bar);
    EXPECT_EQ(bounds(*page->Panel_List), small.list);
    // The abort button is 120 wide at the right edge: 640 - 120 = 520.
    EXPECT_EQ(bounds(*page->VurnButton_AbortDownload), (Rect{520, 12, 120, 32}));
}

// A single logged program enables every command about one program and its log. With two selected,
// the single-program commands, the two bar buttons and every log-menu item turn off, while checks
// are counted apart from the selection.
TEST_F(ProgramsPage, MenusFollowTheSelection) {
    fixture();
    refreshAt(subAll);
    select({L"Logged Program"});
    page->Update_MoreMenu();
    EXPECT_TRUE(page->VurnButton_Protocoll->Enabled());
    EXPECT_TRUE(page->VurnButton_Uninstall->Enabled());
    EXPECT_TRUE(page->MenuItem_ShowDetails->Enabled);
    EXPECT_TRUE(page->MenuItem_DeleteProtokoll->Enabled);
    EXPECT_TRUE(page->MenuItem_ExportFiles->Enabled);
    EXPECT_TRUE(page->MenuItem_ExportRegistry->Enabled);  // the log counts registry values
    EXPECT_TRUE(page->MenuItem_Protocoll[0]->Enabled);
    EXPECT_EQ(page->MenuItem_Protocoll[0]->Caption, page->MenuItem_ShowDetails->Caption);
    EXPECT_TRUE(page->MenuItem_DeleteEntry->Enabled);
    EXPECT_TRUE(page->MenuItem_CommandLine->Enabled);
    EXPECT_TRUE(page->MenuItem_RateOnline->Enabled);
    EXPECT_TRUE(page->MenuItem_Community_Download->Enabled);
    EXPECT_TRUE(page->MenuItem_ImportZQ4->Enabled);  // whatever is selected
    // Nothing is checked yet, so there is nothing to clear.
    EXPECT_FALSE(page->MenuItem_UnCheckAll->Enabled);

    select({L"Logged Program", L"Acme Editor"});
    page->Update_MoreMenu();
    EXPECT_FALSE(page->VurnButton_Protocoll->Enabled());
    EXPECT_FALSE(page->VurnButton_Uninstall->Enabled());
    for (TMenuItem* it : {page->MenuItem_ShowDetails, page->MenuItem_ExportFiles, page->MenuItem_ExportRegistry,
                          page->MenuItem_DeleteProtokoll, page->MenuItem_DeleteEntry, page->MenuItem_CommandLine,
                          page->MenuItem_RateOnline})
        EXPECT_FALSE(it->Enabled) << it->Name;
    for (TMenuItem* it : page->MenuItem_Protocoll) EXPECT_FALSE(it->Enabled) << it->Name;

    // Checks: the label counts them and their size; "uncheck all" clears them.
    page->VirtualDrawTree_UNINSTALL_ZQ7->ToggleCheck(nodeOf(L"Acme Editor"));
    // Acme Editor (20480 KB) plus Big Media Player (512000 KB) is 532480 KB, and 532480 / 1024 =
    // 520 MB, the figure the label shows.
    page->VirtualDrawTree_UNINSTALL_ZQ7->ToggleCheck(nodeOf(L"Big Media Player"));
    EXPECT_TRUE(page->HTMLabel_MarkedForUninstall->Visible());
    EXPECT_EQ(page->HTMLabel_MarkedForUninstall->HTMLTextJoined(),
              L"<b>2</b> Programme zum Deinstallieren markiert.<br>Dadurch werden ca. <b>520 MB</b> frei.");
    // With two programs selected the button was off, but checks alone turn it on again.
    EXPECT_TRUE(page->VurnButton_Uninstall->Enabled());
    page->Update_MoreMenu();
    EXPECT_TRUE(page->MenuItem_UnCheckAll->Enabled);
    picture(L"");
    page->MenuItem_UnCheckAll->Click();
    EXPECT_FALSE(page->HTMLabel_MarkedForUninstall->Visible());
    // Reads the manager's own node list rather than the tree, so that no checked program is left
    // behind.
    for (const auto& n : page->UNINSTALL->Tree_Normal.Nodes) EXPECT_FALSE(n->Checked);
}

// Below one megabyte the freed space is told in kilobytes, never as "0 MB".
TEST_F(ProgramsPage, MarkedSizeBelowOneMegabyteIsShownInKilobytes) {
    // 96 and 1023 KB are told in KB. 1024 KB is exactly 1 MB, and 1536 KB, which is 1.5 MB, is
    // shown as 2 MB.
    const struct {
        const wchar_t* name;
        uint32_t sizeKB;
        const wchar_t* adder;
    } cases[] = {
        {L"Tiny Tool", 96, L"<b>96 KB</b>"},
        {L"Small Tool", 1023, L"<b>1023 KB</b>"},
        {L"Megabyte Tool", 1024, L"<b>1 MB</b>"},
        {L"Mid Tool", 1536, L"<b>2 MB</b>"},
    };
    // Each entry's subkey is its display name, so every case makes its own entry.
    for (const auto& c : cases)
        entry(c.name, {{L"DisplayName", c.name}, {L"Publisher", L"Small Things"}, {L"EstimatedSize", c.sizeKB}});
    refreshAt(subAll);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PVirtualNode node = nodeOf(c.name);
        ASSERT_NE(node, nullptr);
        page->VirtualDrawTree_UNINSTALL_ZQ7->ToggleCheck(node);
        EXPECT_EQ(page->HTMLabel_MarkedForUninstall->HTMLTextJoined(),
                  std::wstring(L"<b>1</b> Programm zum Deinstallieren markiert.<br>Dadurch werden ca. ") + c.adder +
                      L" frei.");
        if (c.sizeKB == 96) picture(L"small");
        // The check is removed again, so each case counts exactly one marked program.
        page->VirtualDrawTree_UNINSTALL_ZQ7->ToggleCheck(node);
    }
}

TEST_F(ProgramsPage, UpdatesAndSystemComponentsAskFirst) {
    fixture();
    // A system component is listed only because the option for other system components is switched
    // on and then read with OptionsChanged.
    entry(L"SYS", {{L"DisplayName", L"Driver Component"}, {L"Publisher", L"Chips Inc."}, {L"SystemComponent", 1u}});
    ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, host.PagePlaces.OptionsKey, L"CheckBox_ZQ7Software_ShowSysCompOther", 1));
    page->OptionsChanged();
    std::vector<std::wstring> warnings;
    bool answer = false;
    // Records the heading of each warning and answers with whatever answer holds at that moment. A
    // false answer must stop the run.
    host.Warning = [&](const std::wstring& top) {
        warnings.push_back(top);
        return answer;
    };
    std::vector<std::wstring> runs;
    // Records the count of the list handed to the run and the selected name, then returns false.
    // The list counts 10 in the program tree (nine fixture programs plus the component) and 2 in
    // the updates tree.
    host.UninstallRun = [&](WorkContext&, const UninstallNodeList& list, const TTreeData_Uninstall* selected) {
        runs.push_back(std::to_wstring(list.Count()) + L" " + (selected ? selected->DisplayName : L"-"));
        return false;
    };
    refreshAt(subAll);
    select({L"Acme Editor"});
    page->UninstallClick();  // an ordinary program: no question
    select({L"Driver Component"});
    page->UninstallClick();  // declined
    answer = true;
    page->UninstallClick();
    refreshAt(subUpdates);
    select({L"Security Update (KB4000002)"});
    page->UninstallClick();
    // Two component warnings (the declined one and the accepted one) and one update warning. The
    // ordinary program never asks.
    EXPECT_EQ(warnings, (std::vector<std::wstring>{MESSAGEHTML_UNINSTALL_WARNING_SYSCOMP_OBEN,
                                                   MESSAGEHTML_UNINSTALL_WARNING_SYSCOMP_OBEN,
                                                   MESSAGEHTML_UNINSTALL_WARNING_UPDATES_OBEN}));
    // The declined click made no run, so there are three runs for four clicks.
    EXPECT_EQ(runs, (std::vector<std::wstring>{L"10 Acme Editor", L"10 Driver Component",
                                               L"2 Security Update (KB4000002)"}));
}

// Each edit must keep the value's registry type, expandable or plain, and update the listed row.
// Two edits leave two UNINSTALL_*.reg backups, and one of them holds the command as it was before.
TEST_F(ProgramsPage, EditingTheCommandKeepsItsTypeAndWritesABackup) {
    fixture();
    entry(L"EXPAND", {{L"DisplayName", L"Expand Tool"},
                      {L"UninstallString", Value(L"%ProgramFiles%\\Expand\\uninst.exe", REG_EXPAND_SZ)}});
    refreshAt(subAll);
    const struct {
        const wchar_t* name;
        const wchar_t* subkey;
        const wchar_t* command;
        DWORD type;
    } cases[] = {
        {L"Expand Tool", L"EXPAND", L"%ProgramFiles%\\Expand\\uninst.exe /S", REG_EXPAND_SZ},
        {L"Acme Editor", L"EDITOR", L"C:\\Program Files\\Acme\\unins001.exe", REG_SZ},
    };
    bool pictured = false;
    for (const auto& c : cases) {
        select({c.name});
        // Answers the command dialog: the first time it is pictured, then the new command is typed
        // and OK is clicked.
        zqtest::AnswerDialogs answer([&](Form& f) {
            auto& dialog = dynamic_cast<TForm_KSVD_ST_CommandLine&>(f);
            if (!pictured) {
                PumpMessagesFor(100);
                EXPECT_TRUE(testhooks::Capture(dialog.Handle())
                                .SaveToPng(zqtest::PagePicturePath(L"TForm_KSVD_ST_CommandLine")));
                pictured = true;
            }
            dialog.Edit1->SetText(c.command);
            testhooks::Click(*dialog.Button_Ok);
        });
        page->EditCommandClick();
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_TRUE(Reg_ReadRaw(HKEY_CURRENT_USER, entryKey(c.subkey), L"UninstallString", type, data));
        EXPECT_EQ(type, c.type) << c.name;
        // The raw data is read as a null-terminated UTF-16 string, and the row's Command must
        // match the stored value.
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(data.data())), c.command);
        EXPECT_EQ((*page->VisibleTree().GetNodeData<UninstallNode*>(nodeOf(c.name)))->Data.Command, c.command);
    }
    std::vector<std::wstring> backups;
    Folder_FindFiles(page->UNINSTALL->BackupFolder + L"\\", L"UNINSTALL_*.reg", backups);
    ASSERT_EQ(backups.size(), 2u);
    std::vector<BYTE> bytes;
    bool foundOld = false;
    for (const auto& b : backups) {
        ASSERT_TRUE(File_ReadAllBytes(b, bytes));
        // Backups are read as UTF-16 text, two bytes per character, and only one of them has to
        // contain the old unins000.exe.
        const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
        foundOld = foundOld || text.find(L"unins000.exe") != std::wstring::npos;
    }
    EXPECT_TRUE(foundOld);

    // Cancel or the same text change nothing.
    select({L"Acme Editor"});
    // Text is typed and then cancelled, so the value must stay unins001.exe, the value from the
    // edit above.
    zqtest::AnswerDialogs cancel([](Form& f) {
        auto& dialog = dynamic_cast<TForm_KSVD_ST_CommandLine&>(f);
        dialog.Edit1->SetText(L"other.exe");
        testhooks::Click(*dialog.Button_Cancel);
    });
    page->EditCommandClick();
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, entryKey(L"EDITOR"), L"UninstallString"),
              L"C:\\Program Files\\Acme\\unins001.exe");
}

TEST_F(ProgramsPage, ReportSearchAndDeletion) {
    fixture();
    // A name made of markup characters shows whether the report escapes them. It also raises the
    // count to 10: nine fixture programs plus this one, with no updates.
    entry(L"HTML", {{L"DisplayName", L"<b>Bold</b> & Co"}});
    refreshAt(subAll);
    page->ReportClick();
    ASSERT_EQ(opened, std::vector<std::wstring>{page->ReportFile});
    const std::string report = zqtest::read_file(page->ReportFile);
    EXPECT_NE(report.find("&lt;b&gt;Bold&lt;/b&gt; &amp; Co"), std::string::npos);
    EXPECT_NE(report.find("<b>10 Installierte Software-Titel:</b>"), std::string::npos);

    select({L"Acme Editor"});
    page->SearchOnlineClick();
    EXPECT_EQ(opened.back(), L"https://www.bing.com/search?q=Acme%20Editor");

    // 7 is the standard IDNO and 6 is IDYES. The No answer must leave the key in place.
    host.Answer = 7;
    page->DeleteEntryClick();
    EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, entryKey(L"EDITOR")));
    host.Answer = 6;
    // The selection is made again before the second deletion, which removes the key, the row and
    // writes one backup.
    select({L"Acme Editor"});
    page->DeleteEntryClick();
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, entryKey(L"EDITOR")));
    EXPECT_EQ(nodeOf(L"Acme Editor"), nullptr);
    std::vector<std::wstring> backups;
    Folder_FindFiles(page->UNINSTALL->BackupFolder + L"\\", L"UNINSTALL_*.reg", backups);
    EXPECT_EQ(backups.size(), 1u);
    const auto questions = asked();
    ASSERT_GE(questions.size(), 2u);
    // The last question the user met names the program chosen for deletion.
    EXPECT_EQ(questions.back(), L"ask: " + MsgHtml_Format(MESSAGEHTML_UNINSTALL_SURETODELETE_ZQ5, {L"Acme Editor"}));
}

TEST_F(ProgramsPage, UpdatesPicture) {
    fixture();
    refreshAt(subUpdates);
    picture(L"updates");
    refreshAt(subBadRating);
    picture(L"badrating");
}

// A broken program's red texts turn to the selection's text colour on the selection bar.
TEST_F(ProgramsPage, ASelectedBrokenProgramKeepsItsTextsReadable) {
    fixture();
    refreshAt(subAll);
    const PVirtualNode broken = nodeOf(L"Acme Editor");
    ASSERT_TRUE(broken);
    ASSERT_TRUE((*page->VisibleTree().GetNodeData<UninstallNode*>(broken))->Data.defekt);
    select({L"Acme Editor"});
    picture(L"selected_broken");
    TVirtualDrawTree& tree = page->VisibleTree();
    const Bitmap32 shot = testhooks::Capture(tree.Handle());
    // Counts pixels across the full client width of the row's height. Strong red (r > 160, g and b
    // < 100) must be absent, and more than 50 near-white pixels show the texts drawn in the
    // selection colour. The colour is taken apart as 0xAARRGGBB.
    const RECT row = tree.GetDisplayRect(broken, 0);
    int red = 0, light = 0;
    for (int y = row.top; y < row.bottom; ++y)
        for (int x = 0; x < tree.ClientWidth(); ++x) {
            const Argb p = shot.Pixel(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            red += r > 160 && g < 100 && b < 100;
            light += r > 230 && g > 230 && b > 230;
        }
    EXPECT_EQ(red, 0);
    EXPECT_GT(light, 50);  // the texts, in the selection's white
}

// The two files hold 300000 + 100000 = 400000 bytes, which is 390.625 KB, shown as 391. The size
// is measured by the page's thread and also written to the cache under the folder's name with a
// trailing backslash.
TEST_F(ProgramsPage, FolderSizesArriveFromTheThreadAndGoToTheCache) {
    const std::wstring folder = dir / L"Sized";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    ::CreateDirectoryW((folder + L"\\sub").c_str(), nullptr);
    ASSERT_TRUE(zqtest::write_file(folder + L"\\a.bin", std::string(300000, 'a')));
    ASSERT_TRUE(zqtest::write_file(folder + L"\\sub\\b.bin", std::string(100000, 'b')));
    entry(L"SIZED", {{L"DisplayName", L"Sized Program"}, {L"InstallLocation", folder}});
    refreshAt(subAll);
    const auto sized = [&] { return page->UNINSTALL->Tree_Normal.Nodes.front()->Data.SizeKB; };
    // Pumps for up to 100 × 20 ms = 2 s, because the size arrives as a message from the thread.
    for (int i = 0; i < 100 && sized() == 0; ++i) PumpMessagesFor(20);
    EXPECT_EQ(sized(), 391u);  // 400000 bytes
    EXPECT_EQ(Reg_ReadInt64(HKEY_CURRENT_USER, page->UNINSTALL->SizeCacheKey, SizeCache_ValueName(folder + L"\\")), 391);
    // The next read takes it from the cache.
    ASSERT_TRUE(Reg_WriteInt64(HKEY_CURRENT_USER, page->UNINSTALL->SizeCacheKey, SizeCache_ValueName(folder + L"\\"), 7));
    page->Refresh();
    EXPECT_EQ(sized(), 7u);
}

// A page is pictured once it is settled: by then every folder size is in the list.
TEST_F(ProgramsPage, IsSettledOnlyOnceTheFolderSizesAreIn) {
    // Six folders of 40 files of 1024 bytes each, so every folder is exactly 40 KB.
    for (int f = 0; f < 6; ++f) {
        const std::wstring folder = dir / (L"Sized" + std::to_wstring(f));
        ::CreateDirectoryW(folder.c_str(), nullptr);
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(zqtest::write_file(folder + L"\\f" + std::to_wstring(i) + L".bin", std::string(1024, 'x')));
        entry(L"SIZED" + std::to_wstring(f),
              {{L"DisplayName", L"Sized " + std::to_wstring(f)}, {L"InstallLocation", folder}});
    }
    refreshAt(subAll);
    const ULONGLONG start = ::GetTickCount64();
    while (!page->Settled() && ::GetTickCount64() - start < 60000) PumpMessagesFor(20);
    ASSERT_TRUE(page->Settled());
    // Settled can become true while the last sizes are still queued, so they are handled before
    // the list is checked.
    ProcessMessages();  // the sizes posted last
    ASSERT_EQ(page->UNINSTALL->Tree_Normal.Nodes.size(), 6u);
    for (const auto& node : page->UNINSTALL->Tree_Normal.Nodes) EXPECT_EQ(node->Data.SizeKB, 40u) << node->Data.DisplayName;
}

TEST_F(ProgramsPage, ClosingWhileTheSizeThreadRunsStopsItFirst) {
    // Many folders with many files: the walk is still going when the page goes.
    for (int f = 0; f < 12; ++f) {
        const std::wstring folder = dir / (L"Many" + std::to_wstring(f));
        ::CreateDirectoryW(folder.c_str(), nullptr);
        for (int i = 0; i < 150; ++i)
            ASSERT_TRUE(zqtest::write_file(folder + L"\\f" + std::to_wstring(i) + L".bin", "12345678"));
        entry(L"MANY" + std::to_wstring(f),
              {{L"DisplayName", L"Many " + std::to_wstring(f)}, {L"InstallLocation", folder}});
    }
    refreshAt(subAll);
    // Recorded as a property only, because whether the thread is still running at this moment
    // depends on the machine's speed.
    const bool running = page->SizeThreadRunning();
    page.reset();
    PumpMessagesFor(200);  // sizes posted to the window that went are dropped
    // Whatever the thread wrote, it wrote before the page went: nothing changes afterwards.
    std::vector<std::wstring> before;
    // The cache's value names are read twice, 300 ms apart. Any write from a thread that outlived
    // the page would change the second list.
    Reg_GetValueNames(HKEY_CURRENT_USER, key.sub(L"Cache"), before);
    ::Sleep(300);
    std::vector<std::wstring> after;
    Reg_GetValueNames(HKEY_CURRENT_USER, key.sub(L"Cache"), after);
    EXPECT_EQ(before, after);
    RecordProperty("running_at_close", running ? "yes" : "no");
}

TEST_F(ProgramsPage, LogCommandsExportAndDelete) {
    fixture();
    // Writes the log again, now with two file names, one of them non-ASCII, to test how the export
    // encodes them.
    logFor(L"LOGGED", L"Logged Program", {L"C:\\Prog\\a.exe", L"C:\\Prog\\Gr\u00FC\u00DFe.txt"});
    const std::wstring undo = g_Folders.LogsFolder + L"\\LOGGED.reg";
    ASSERT_TRUE(zqtest::write_file(undo, zqtest::CountedUndoFileBytes(1)));
    refreshAt(subAll);
    select({L"Logged Program"});
    std::vector<std::wstring> asked;
    std::wstring target;
    // Records each save request as "description|extension" and returns the current target. An
    // empty target stands for a cancelled dialog.
    host.SaveFile = [&](const std::wstring& description, const std::wstring& extension) {
        asked.push_back(description + L"|" + extension);
        return target;
    };

    target = dir / L"files.txt";
    page->ExportFilesClick();
    // The exported file list is ANSI text with one name and CRLF per line, and the page then opens
    // the exported file.
    EXPECT_EQ(zqtest::read_file(target), Text_ToAnsiCodePage(L"C:\\Prog\\a.exe\r\nC:\\Prog\\Gr\u00FC\u00DFe.txt\r\n"));
    EXPECT_EQ(opened, std::vector<std::wstring>{target});

    // The registry changes: a copy of the undo file, then the notice until it is turned off.
    target = dir / L"changes.reg";
    // The first export shows the notice and the check box is left clear, so the notice is shown
    // again. The second export's check turns it off, so the third shows none: two notices and the
    // option stored as 1.
    host.CheckResult = false;
    page->ExportRegistryClick();
    EXPECT_EQ(zqtest::read_file(target), zqtest::read_file(undo));
    host.CheckResult = true;
    page->ExportRegistryClick();
    page->ExportRegistryClick();
    EXPECT_EQ(std::count(host.Calls.begin(), host.Calls.end(), L"ask: " + MESSAGEHTML_REGEXPORT_NOTICE), 2);
    EXPECT_EQ(Reg_ReadInteger(HKEY_CURRENT_USER, host.PagePlaces.OptionsKey, L"HideRegExportMessage"), 1);
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"Textfile|txt", L"Regfile|reg", L"Regfile|reg", L"Regfile|reg"}));

    // An undo file with a line that is not understood is not handed on: the user is told which.
    ASSERT_TRUE(zqtest::write_file(undo, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]junk\r\n"));
    target = dir / L"damaged.reg";
    page->ExportRegistryClick();
    EXPECT_EQ(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(std::count(host.Calls.begin(), host.Calls.end(),
                         L"error: " + MsgHtml_Format(MESSAGEHTML_REGEXPORT_UNDOREFUSED,
                                                     {L"3", L"[HKEY_CURRENT_USER\\Software\\X]junk"})),
              1);

    // Cancelled save dialogs write nothing.
    target.clear();
    // The only entry in opened is still the file list from the first export.
    page->ExportFilesClick();
    EXPECT_EQ(opened.size(), 1u);

    // Yes deletes the log and its undo file, but the program's entry stays, and its row forgets
    // the log.
    host.Answer = 6;
    page->DeleteLogClick();
    EXPECT_FALSE(File_Exists(g_Folders.LogsFolder + L"\\LOGGED.txt"));
    EXPECT_FALSE(File_Exists(undo));
    EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, entryKey(L"LOGGED")));  // the program stays
    EXPECT_EQ((*page->VisibleTree().GetNodeData<UninstallNode*>(nodeOf(L"Logged Program")))->Data.Protokollfile, L"");
}

// A log that names several programs belongs to each of them: the question before it is
// deleted names them all, and "No" keeps it. A log's programs are the Uninstall entries it
// names, with a display name or without: the question names the listed one as the list does
// and the other by its key.
TEST_F(ProgramsPage, DeletingALogOfSeveralProgramsNamesThemAll) {
    fixture();
    // Full keys are stored uppercased under this fixed user prefix, so a key's last part, such as
    // "UNNAMED", is how an entry without a listed name is shown.
    const std::wstring user = L"USER\\S-1-5-21-1-2-3-1000\\";
    const struct {
        const char* What;
        std::vector<std::wstring> DisplayNames, Keys;
        std::wstring Named;
    } cases[] = {
        {"two names, one entry", {L"Logged Program", L"Other Program"}, {Text_Upper(user + entryKey(L"LOGGED"))},
         L"Logged Program\", \"Other Program"},
        {"one name, two entries",
         {L"Logged Program"},
         {Text_Upper(user + entryKey(L"LOGGED")), Text_Upper(user + entryKey(L"Unnamed"))},
         L"Logged Program\", \"UNNAMED"},
    };
    // Each case rewrites the same log and refreshes, then answers No (7). Calls are cleared first
    // so that the count of exactly one question covers only this deletion.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        InstallationLog l;
        l.ProtocolVersion = 103;
        l.DisplayNames = c.DisplayNames;
        l.UninstallFullKeys = c.Keys;
        const std::wstring log = g_Folders.LogsFolder + L"\\LOGGED.txt";
        ASSERT_TRUE(InstallLog_Write(log, l));
        refreshAt(subAll);
        select({L"Logged Program"});
        host.Calls.clear();
        host.Answer = 7;
        page->DeleteLogClick();
        const std::wstring question = L"ask: " + MsgHtml_Format(MESSAGEHTML_UNINSTALL_SURETODELETEPROTOCOL, {c.Named});
        EXPECT_EQ(std::count(host.Calls.begin(), host.Calls.end(), question), 1) << testing::PrintToString(host.Calls);
        EXPECT_TRUE(File_Exists(log));
    }
}

TEST_F(ProgramsPage, ImportingOldLogsGoesOnPastBadFilesAndCountsTheImported) {
    fixture();
    refreshAt(subAll);
    page->Update_MoreMenu();
    EXPECT_TRUE(page->MenuItem_ImportZQ4->Enabled);

    const std::wstring missing = dir / L"Missing.QSN", bad = dir / L"Bad.QSN", good = dir / L"Old_Tool.QSN";
    // The default layout builds a valid file. Changing only the header then builds the
    // incompatible one.
    zqtest::OldLogLayout layout;
    ASSERT_TRUE(zqtest::write_file(good, layout.Build()));
    layout.Header = L"* SOMETHING ELSE *";
    ASSERT_TRUE(zqtest::write_file(bad, layout.Build()));
    // Chosen in this order: missing, bad, good. The import must report each failure and still
    // import the good file.
    std::vector<std::wstring> chosen{missing, bad, good};
    host.OpenFiles = [&] { return chosen; };
    host.Calls.clear();
    page->ImportOldLogsClick();
    ASSERT_FALSE(host.Calls.empty());
    EXPECT_EQ(host.Calls[0].rfind(L"open files: ZQ4-Log (*.QSN) in ", 0), 0u);
    const auto messages = asked();
    ASSERT_EQ(messages.size(), 3u);
    // Only the start of the message is compared, because the text after the path describes the
    // open failure.
    EXPECT_EQ(messages[0].rfind(L"error: Error<br>Cannot open protocoll-file:<br>" + missing + L"<br>", 0), 0u);
    EXPECT_EQ(messages[1], L"error: Error #1<br>Incompatible protocoll-file:<br>" + bad);
    EXPECT_EQ(messages[2], L"info: " + MsgHtml_Format(MESSAGEHTML_UNINSTALL_ZQ5_IMPORTEDFROMZQ4_ONE, {L"1"}));
    // The file name's underscore becomes a dot in the new log name, and the same name appears in
    // the list entry checked below.
    EXPECT_TRUE(File_Exists(g_Folders.LogsFolder + L"\\Old.Tool.txt"));
    // The list was read again: the log of no listed program is a program removed without it.
    const auto names = visibleNames();
    EXPECT_NE(std::find(names.begin(), names.end(), L"(ZQ4) Old.Tool.QSN"), names.end());

    // A cancelled dialog does nothing.
    chosen.clear();
    host.Calls.clear();
    page->ImportOldLogsClick();
    // The only call is the open-files dialog, with no message and no import.
    ASSERT_EQ(host.Calls.size(), 1u);
    EXPECT_EQ(host.Calls[0].rfind(L"open files: ", 0), 0u);
}

// ---------------------------------------------------------------- ratings

namespace {

// Clicks the download panel's abort button from inside the download's pumped wait.
TForm_ZQ7_Uninstall* g_pageToAbort = nullptr;
// Fires once from a thread timer set with no window, during the pumped wait of the download. The
// pointer is checked because it is cleared after each case.
void CALLBACK ClickAbort(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    if (g_pageToAbort) g_pageToAbort->VurnButton_AbortDownload->Click();
}

// Adds a loopback server whose address is written as the rating server in the overridden HKLM. The
// page and the helper share one database file in a scratch data folder. The machine GUID is set
// because it is sent as the vote's unique id.
class ProgramsPageRatings : public ProgramsPage {
protected:
    zqtest::LoopbackHttpServer server;

    void SetUp() override {
        ProgramsPage::SetUp();
        TRatingHelper& h = *page->RatingHelper;
        h.DataFolder = dir / L"data";
        ::CreateDirectoryW(h.DataFolder.c_str(), nullptr);
        page->UNINSTALL->RatingFile = h.DatabaseFile();
        ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, PRODUCT_KEY, RATING_SERVER_VALUE, server.Base()));
        ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                                    L"machine-1"));
    }
    const UninstallNode& row(const std::wstring& name) const {
        // Dereferences the node found by name without a check, so the name must be in the visible
        // tree.
        return **page->VisibleTree().GetNodeData<UninstallNode*>(nodeOf(name));
    }
    std::vector<std::wstring> errors() const {
        std::vector<std::wstring> out;
        for (const auto& c : host.Calls)
            if (c.rfind(L"error: ", 0) == 0) out.push_back(c);
        return out;
    }
};

} // namespace

TEST_F(ProgramsPageRatings, TheDownloadedDatabaseShowsAsStars) {
    fixture();  // the old database: "Acme Editor" 4.5 of 120 votes
    refreshAt(subAll);
    EXPECT_FLOAT_EQ(4.5f, row(L"Acme Editor").Data.Community_Rating);
    const std::wstring acme = row(L"Acme Editor").Data.Community_InternalID;
    const std::wstring zip = row(L"Zip Tool 9").Data.Community_InternalID;
    // Database lines are "id=rating;votes", keyed by each row's internal id and not by its display
    // name.
    const std::string body = std::string(acme.begin(), acme.end()) + "=2.0;300\r\n" +
                             std::string(zip.begin(), zip.end()) + "=5;44\r\n";
    server.Set("/export/software-ratings.dat", {200, "OK", body});
    page->Update_MoreMenu();
    ASSERT_TRUE(page->MenuItem_Community_Download->Enabled);
    page->MenuItem_Community_Download->Click();
    EXPECT_TRUE(errors().empty());
    EXPECT_FLOAT_EQ(2.0f, row(L"Acme Editor").Data.Community_Rating);
    EXPECT_EQ(300u, row(L"Acme Editor").Data.Community_Votes);
    EXPECT_FLOAT_EQ(5.0f, row(L"Zip Tool 9").Data.Community_Rating);
    // Any program missing from the downloaded database loses its old rating, so its votes drop to
    // 0.
    EXPECT_EQ(0u, row(L"Big Media Player").Data.Community_Votes);  // no longer in the database
    EXPECT_TRUE(page->RatingHelper->Download_DB_DoneForToday());
    EXPECT_FALSE(page->Panel_DownloadDB->Visible());
    EXPECT_TRUE(page->Panel_Bottom->Visible());
    EXPECT_TRUE(page->VirtualDrawTree_UNINSTALL_ZQ7->Enabled());
    page->Update_MoreMenu();
    EXPECT_FALSE(page->MenuItem_Community_Download->Enabled);  // once a day
    picture(L"ratings");
}

TEST_F(ProgramsPageRatings, FailedDownloadsSayWhyUnlessAbortedOrAutomatic) {
    fixture();
    refreshAt(subAll);
    const std::string old = zqtest::read_file(page->RatingHelper->DatabaseFile());
    // Overridden per case below: 1500 ms generally, and 30000 ms for the abort case, so that only
    // the abort can end it.
    page->RatingHelper->DeadlineMs = 1500;
    struct Case {
        const char* what;
        zqtest::LoopbackHttpServer::Answer answer;
        bool automatic, abort;
        const wchar_t* shown;  // part of the error box, or null for none
    } cases[] = {
        {"server error", {500, "Internal Server Error", ""}, false, false, L"Code: 500<br>Reason: Internal Server Error"},
        {"time-out", {200, "OK", "A=1;3\r\n", 4000}, false, false, L"Code: 0<br>Reason: "},
        {"malformed", {200, "OK", "<html>\r\n"}, false, false, L"Code: 0<br>Reason: The rating database is damaged"},
        {"automatic", {500, "Internal Server Error", ""}, true, false, nullptr},
        // Neither the deadline nor the answer comes before the abort, however busy the machine.
        {"aborted", {200, "OK", "A=1;3\r\n", 12000}, false, true, nullptr},
    };
    for (const Case& c : cases) {
        host.Calls.clear();
        server.Set("/export/software-ratings.dat", c.answer);
        g_pageToAbort = page.get();
        // A timer with no window and id 0 gets its id from the system. ClickAbort kills that id
        // when it fires.
        if (c.abort) ::SetTimer(nullptr, 0, 300, ClickAbort);
        const ULONGLONG start = ::GetTickCount64();
        page->RatingHelper->DeadlineMs = c.abort ? 30000 : 1500;
        page->FLAG_Hide_Download_Error = c.automatic;
        page->DownloadRatingsClick();
        // Reset straight away, so the next case starts as a manual download.
        page->FLAG_Hide_Download_Error = false;
        g_pageToAbort = nullptr;
        const auto shown = errors();
        if (c.shown) {
            ASSERT_EQ(1u, shown.size()) << c.what;
            EXPECT_NE(std::wstring::npos, shown[0].find(MESSAGE_ERROR_DOWNLOAD)) << c.what;
            EXPECT_NE(std::wstring::npos, shown[0].find(c.shown)) << c.what;
        } else {
            EXPECT_TRUE(shown.empty()) << c.what;
        }
        if (c.abort) {
            // The answer takes 12 s and the deadline is 30 s, so finishing within 10 s can only be
            // the abort's doing.
            EXPECT_LT(::GetTickCount64() - start, 10000u) << c.what;
        }
        EXPECT_EQ(old, zqtest::read_file(page->RatingHelper->DatabaseFile())) << c.what;
        EXPECT_FALSE(page->RatingHelper->Download_DB_DoneForToday()) << c.what;
        EXPECT_TRUE(page->MenuItem_Refresh->Enabled) << c.what;
        EXPECT_FALSE(page->Panel_DownloadDB->Visible()) << c.what;
    }
}

TEST_F(ProgramsPageRatings, TheStarterDownloadsOncePerDayWhenTheOptionSaysSo) {
    fixture();
    server.Set("/export/software-ratings.dat", {200, "OK", "Acme Editor=1.0;9\r\n"});
    page->VurnThreadTimer_Starter->SetEnabled(true);
    // Waits up to 40 × 50 ms = 2 s for the first request, then another 200 ms for the answer to be
    // applied.
    for (int i = 0; i < 40 && server.Requests().empty(); ++i) PumpMessagesFor(50);
    PumpMessagesFor(200);
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_TRUE(page->RatingHelper->Download_DB_DoneForToday());
    EXPECT_FLOAT_EQ(1.0f, row(L"Acme Editor").Data.Community_Rating);
    // Done today: a new page does not download again.
    page = std::make_unique<TForm_ZQ7_Uninstall>(host);
    page->UNINSTALL->Sources = {{HKEY_CURRENT_USER, key.sub(L"Uninstall"), RegView::Default, false, false}};
    PumpMessagesFor(800);
    EXPECT_EQ(1u, server.Requests().size());
}

TEST_F(ProgramsPageRatings, AVoteIsRememberedOnlyWhenTheServerTookIt) {
    fixture();
    refreshAt(subAll);
    std::vector<std::pair<std::wstring, uint32_t>> asked;
    // Records the name and vote count the dialog is shown and chooses 4 stars. The 120 is the old
    // database's vote count for Acme Editor.
    host.Rating = [&](const std::wstring& name, uint32_t votes) {
        asked.emplace_back(name, votes);
        return 4;
    };
    const std::wstring id = row(L"Acme Editor").Data.Community_InternalID;
    select({L"Acme Editor"});

    // A failed upload shows one error, and the vote is not remembered, so rating stays on offer.
    server.Set("/rateSoftware", {500, "Internal Server Error", ""});
    page->MenuItem_RateOnline->Click();
    EXPECT_EQ(1u, errors().size());
    EXPECT_FALSE(page->RatingHelper->Rating_isAlreadyRatedByThisUser(id, 0));
    page->Update_MoreMenu();
    EXPECT_TRUE(page->MenuItem_RateOnline->Enabled);  // may try again

    host.Calls.clear();
    server.Set("/rateSoftware", {200, "OK", ""});
    page->MenuItem_RateOnline->Click();
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(page->RatingHelper->Rating_isAlreadyRatedByThisUser(id, 0));
    page->Update_MoreMenu();
    EXPECT_FALSE(page->MenuItem_RateOnline->Enabled);
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ(L"Acme Editor", asked[0].first);
    EXPECT_EQ(120u, asked[0].second);
    const auto requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("/rateSoftware", requests[1].Target);
    const std::string narrowId(id.begin(), id.end());
    // The body is Base64 of three "&*name=value" fields joined by CRLF: the machine GUID, the
    // program's internal id and the rating.
    EXPECT_EQ(Http_Base64("&*uniqueid=machine-1\r\n&*ID=" + narrowId + "\r\n&*Rating=4"), requests[1].Body);

    // Cancelled in the dialog: nothing is sent.
    select({L"Zip Tool 9"});
    // Cancelled in the dialog, so the request count stays at 2.
    host.Rating = [](const std::wstring&, uint32_t) { return RATING_DIALOG_CANCELLED; };
    page->MenuItem_RateOnline->Click();
    EXPECT_EQ(2u, server.Requests().size());
    // Updates are not rated.
    refreshAt(subUpdates);
    select({L"Update for Windows (KB4000001)"});
    page->Update_MoreMenu();
    EXPECT_FALSE(page->MenuItem_RateOnline->Enabled);
}

TEST_F(ProgramsPageRatings, AClickOnTheStarsRates) {
    fixture();
    refreshAt(subAll);
    page->SetBounds(0, 0, 840, 560);
    page->PlaceOffScreen();
    page->Show();
    PumpMessagesFor(100);
    std::vector<std::wstring> asked;
    host.Rating = [&](const std::wstring& name, uint32_t) {
        asked.push_back(name);
        return RATING_DIALOG_CANCELLED;
    };
    TVirtualDrawTree& tree = *page->VirtualDrawTree_UNINSTALL_ZQ7;
    // Clicks the middle of a node's cell in the given column, then pumps so that the click is
    // handled.
    const auto clickCell = [&](const wchar_t* name, int column) {
        const RECT cell = tree.GetDisplayRect(nodeOf(name), column);
        testhooks::Click(tree, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        PumpMessagesFor(50);
    };
    // Column 0 is the name, so the click must not ask for a rating. Column 4, the stars, does ask.
    clickCell(L"Zip Tool 9", 0);
    EXPECT_TRUE(asked.empty());
    clickCell(L"Zip Tool 9", 4);
    EXPECT_EQ(std::vector<std::wstring>{L"Zip Tool 9"}, asked);
    // Marking the program as rated beforehand makes a click on its stars ask nothing.
    page->RatingHelper->Rating_MarkAsRated(row(L"Fair App 1").Data.Community_InternalID, 0);
    clickCell(L"Fair App 1", 4);  // rated already
    EXPECT_EQ(1u, asked.size());
}

TEST(RateOnlineDialog, StarsChooseTheRatingAndClosingWithoutGives99) {
    zqtest::UseDefaultSkin skin;
    {
        // The abort button closes the dialog with the cancelled result.
        zqtest::AnswerDialogs answer([](Form& f) { static_cast<TForm_RateOnline&>(f).VurnButton_Abort->Click(); });
        EXPECT_EQ(RATING_DIALOG_CANCELLED, Rating_ShowRateDialog(L"Acme Editor", 12));
    }
    {
        // A star is chosen, but the window is closed instead of rated, so the result is still
        // cancelled. Rate with no star chosen does nothing.
        zqtest::AnswerDialogs answer([](Form& f) {
            auto& d = static_cast<TForm_RateOnline&>(f);
            d.VurnButton_Rate->Click();  // no star yet: nothing happens
            d.StarClick(2);
            d.Image[3]->OnClick(d.Image[3]);
            d.Close();  // the window's close button
        });
        EXPECT_EQ(RATING_DIALOG_CANCELLED, Rating_ShowRateDialog(L"Acme Editor", 12));
    }
    {
        zqtest::AnswerDialogs answer([](Form& f) {
            auto& d = static_cast<TForm_RateOnline&>(f);
            EXPECT_FALSE(d.VurnButton_Rate->Enabled());
            // Image index 2 gives a chosen rating of 3, so star indices count from 0 and ratings
            // from 1. The rating becomes 3 once the Rate button is clicked.
            d.Image[2]->OnClick(d.Image[2]);
            EXPECT_EQ(3, d.Chosen());
            EXPECT_TRUE(d.VurnButton_Rate->Enabled());
            EXPECT_EQ(L"12 Benutzer haben dieses Objekt bisher bewertet", d.Label_Rate_UserCount->Caption());
            PumpMessagesFor(150);
            EXPECT_TRUE(testhooks::CaptureFromScreen(d.Handle()).SaveToPng(zqtest::PagePicturePath(L"TForm_RateOnline")));
            d.VurnButton_Rate->Click();
        });
        EXPECT_EQ(3, Rating_ShowRateDialog(L"Acme Editor", 12));
    }
}
