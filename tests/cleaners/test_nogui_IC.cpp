// The internet cleaner's engine on scratch user profiles filled with the databases and
// cache folders the real browsers made (tests/fixtures/browser-traces), and on damaged,
// locked and hostile variants of them.
#include "ic_test_support.h"
#include "link_test_support.h"
#include "ProjectMessages.h"
#include "settings_InternetCleaner.h"
#include "vurn_REG.h"
#include "vurn_disk.h"
#include "win_handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace ictest;

namespace {

std::vector<const TTreeData_IC*> items_of(const TInternetCleaner& e, int browser, int kind) {
    std::vector<const TTreeData_IC*> out;
    for (auto& n : e.Items)
        if (n.Browser == browser && n.Kind == kind) out.push_back(&n);
    return out;
}

TTreeData_IC* cookie_with_key(TInternetCleaner& e, int browser, const std::wstring& key) {
    for (auto& n : e.Items)
        if (n.Browser == browser && n.Kind == IC_KIND_COOKIE && n.DatabaseKey == key) return &n;
    return nullptr;
}

bool any_error_names(const TInternetCleaner& e, const std::wstring& path) {
    return std::any_of(e.Errors.begin(), e.Errors.end(),
                       [&](const std::wstring& s) { return s.find(path) != std::wstring::npos; });
}

} // namespace

TEST(IcSqlite, TheShippedLibraryOpensABrowserDatabaseAndFindsItIntact) {
    ScratchProfile p;
    const std::wstring db = p.firefox() + L"\\places.sqlite";
    EXPECT_EQ(integrity(db), L"ok");
    EXPECT_EQ(query(db, "SELECT COUNT(*) FROM moz_historyvisits"), std::vector<std::wstring>{L"4"});
    // Another program's schema is not trusted on the connections the engine opens.
    EXPECT_EQ(query(db, "PRAGMA trusted_schema"), std::vector<std::wstring>{L"0"});
}

TEST(IcSqlite, AMissingDatabaseIsNeverCreatedAndTheErrorNamesIt) {
    zqtest::TempDir dir;
    const std::wstring path = dir / L"absent.sqlite";
    zq::sqlite::Database db(api());
    EXPECT_FALSE(db.Open(path));
    EXPECT_NE(db.LastError().find(path), std::wstring::npos);
    EXPECT_EQ(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(IcEngine, FindsTheRealBrowsersTracesAndDeletesOnlyTheCheckedRows) {
    ScratchProfile p;
    auto e = engine_for(p);
    auto work = quiet();
    ASSERT_EQ(e->FirefoxProfiles, std::vector<std::wstring>{L"fixture.default-esr"});
    EXPECT_GT(e->SearchCache(IC_BROWSER_FIREFOX, work), 0);
    EXPECT_EQ(e->SearchCookies(IC_BROWSER_FIREFOX, work), 4);
    EXPECT_EQ(e->SearchHistory(IC_BROWSER_FIREFOX, work), 1);
    EXPECT_GT(e->SearchCache(IC_BROWSER_CHROME, work), 0);
    EXPECT_EQ(e->SearchCookies(IC_BROWSER_CHROME, work), 4);
    EXPECT_GE(e->SearchHistory(IC_BROWSER_CHROME, work), 1);
    EXPECT_TRUE(e->Errors.empty()) << (e->Errors.empty() ? "" : std::string(e->Errors[0].begin(), e->Errors[0].end()));

    const auto ffCookies = items_of(*e, IC_BROWSER_FIREFOX, IC_KIND_COOKIE);
    ASSERT_EQ(ffCookies.size(), 4u);
    EXPECT_EQ(ffCookies[0]->DatabasePath, p.firefox() + L"\\cookies.sqlite");
    const auto history = items_of(*e, IC_BROWSER_FIREFOX, IC_KIND_HISTORY);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]->Location, L"4 " + MESSAGE_IC_FILTER_TYP3_BM8 + L" (places.sqlite)");
    const auto chromeHistory = items_of(*e, IC_BROWSER_CHROME, IC_KIND_HISTORY);
    ASSERT_FALSE(chromeHistory.empty());
    EXPECT_EQ(chromeHistory[0]->FilePath, p.chrome() + L"\\History");
    for (auto* n : items_of(*e, IC_BROWSER_FIREFOX, IC_KIND_CACHE))
        EXPECT_EQ(n->FilePath.rfind(p.firefoxLocal() + L"\\cache2\\", 0), 0u);

    // Keep one cookie of each browser and the Chrome history file.
    cookie_with_key(*e, IC_BROWSER_FIREFOX, L"2")->Checked = false;
    const std::wstring keptChrome = items_of(*e, IC_BROWSER_CHROME, IC_KIND_COOKIE)[1]->DatabaseKey;
    cookie_with_key(*e, IC_BROWSER_CHROME, keptChrome)->Checked = false;
    for (auto& n : e->Items)
        if (n.FilePath == p.chrome() + L"\\History") n.Checked = false;

    EXPECT_EQ(e->DeleteFirefoxCookies(0, work), 3);
    EXPECT_EQ(e->DeleteFirefoxHistoryVisits(work), 1);
    EXPECT_EQ(e->DeleteChromeCookies(0, work), 3);
    const int files = e->DeleteCheckedItems(0, work);
    EXPECT_GT(files, 0);
    EXPECT_TRUE(e->Errors.empty());

    const std::wstring ffCookiesDb = p.firefox() + L"\\cookies.sqlite";
    const std::wstring chromeCookiesDb = p.chrome() + L"\\Cookies";
    for (const auto& db : {ffCookiesDb, p.firefox() + L"\\places.sqlite", chromeCookiesDb, p.chrome() + L"\\History"})
        EXPECT_EQ(integrity(db), L"ok") << std::string(db.begin(), db.end());
    EXPECT_EQ(query(ffCookiesDb, "SELECT id FROM moz_cookies"), std::vector<std::wstring>{L"2"});
    EXPECT_EQ(query(p.firefox() + L"\\places.sqlite", "SELECT COUNT(*) FROM moz_historyvisits"),
              std::vector<std::wstring>{L"0"});
    // Bookmarked places stay with their bookmarks.
    EXPECT_NE(query(p.firefox() + L"\\places.sqlite", "SELECT COUNT(*) FROM moz_places"), std::vector<std::wstring>{L"0"});
    EXPECT_EQ(query(chromeCookiesDb, "SELECT creation_utc FROM cookies"), std::vector<std::wstring>{keptChrome});
    EXPECT_TRUE(File_Exists(p.chrome() + L"\\History"));
    EXPECT_FALSE(File_Exists(items_of(*e, IC_BROWSER_FIREFOX, IC_KIND_CACHE)[0]->FilePath));

    e->RemoveDeletedNodes();
    uint32_t checked = 0;
    EXPECT_EQ(e->CountByBrowser(IC_BROWSER_FIREFOX, checked), 1u);  // the kept cookie
    EXPECT_EQ(checked, 0u);
    EXPECT_EQ(e->EntriesDeleted, 7u);
}

// Firefox's history on the real browser's places.sqlite, with what a used profile adds: a
// bookmarked page that was visited too, a keyword, typed input, page metadata, an
// annotation and the extra rows Firefox ties to visits and places. Deleting the history
// empties the visits and removes every place no bookmark or keyword holds, with the rows
// that belong to those places alone and the origins left without a place; bookmarked
// places stay with their bookmarks, without visit figures, also one whose bookmark the
// count misses. All in one transaction: a failure at its last statement leaves the
// database as it was.
TEST(IcEngine, FirefoxHistoryTakesThePlacesNoBookmarkHolds) {
    const char* used =
        "INSERT INTO moz_historyvisits (id, from_visit, place_id, visit_date, visit_type, session) "
        "VALUES (5, 0, 2, 1797311700000000, 1, 0);"
        "UPDATE moz_places SET visit_count = 1, last_visit_date = 1797311700000000 WHERE id = 2;"
        "INSERT INTO moz_keywords (keyword, place_id) VALUES ('two', 7);"
        "UPDATE moz_places SET foreign_count = foreign_count + 1 WHERE id = 7;"
        "INSERT INTO moz_inputhistory (place_id, input, use_count) VALUES (1, 'fix', 1), (2, 'sup', 1);"
        "INSERT INTO moz_places_metadata (place_id, created_at) VALUES (1, 1), (2, 1);"
        "INSERT INTO moz_places_extra (place_id, sync_json) VALUES (6, '{}');"
        "INSERT INTO moz_historyvisits_extra (visit_id, sync_json) VALUES (1, '{}');"
        "INSERT INTO moz_anno_attributes (id, name) VALUES (1, 'downloads/destinationFileURI');"
        "INSERT INTO moz_annos (place_id, anno_attribute_id, content) VALUES (6, 1, 'file:///C:/dl/a.zip'), "
        "(8, 1, 'file:///C:/dl/b.zip')";
    const std::vector<std::pair<const char*, const char*>> tables = {
        {"places", "SELECT id || ' ' || visit_count || ' ' || ifnull(last_visit_date, '-') FROM moz_places ORDER BY id"},
        {"visits", "SELECT place_id FROM moz_historyvisits ORDER BY id"},
        {"visits extra", "SELECT visit_id FROM moz_historyvisits_extra"},
        {"places extra", "SELECT place_id FROM moz_places_extra"},
        {"origins", "SELECT id FROM moz_origins ORDER BY id"},
        {"input", "SELECT place_id FROM moz_inputhistory ORDER BY place_id"},
        {"metadata", "SELECT place_id FROM moz_places_metadata ORDER BY place_id"},
        {"annotations", "SELECT place_id FROM moz_annos"},
        {"bookmarks", "SELECT id || ' ' || ifnull(fk, '-') FROM moz_bookmarks ORDER BY id"},
        {"keywords", "SELECT place_id FROM moz_keywords"},
        {"foreign keys", "PRAGMA foreign_key_check"},
    };
    using Rows = std::vector<std::wstring>;
    const auto snapshot = [&](const std::wstring& db) {
        std::vector<Rows> all;
        for (const auto& t : tables) all.push_back(query(db, t.second));
        return all;
    };
    struct Case {
        const char* name;
        const char* planted;    // more SQL on the profile's database
        bool deleted;
        bool uncounted;         // place 8 has a bookmark that foreign_count misses
    };
    const Case cases[] = {
        {"whole", "", true, false},
        // Another program added the bookmark without counting it: the place stays all the same.
        {"a bookmark not counted",
         "INSERT INTO moz_bookmarks (type, fk, parent, position, title, guid) VALUES (1, 8, 5, 0, 'b', 'zqfixture001')",
         true, true},
        {"failing at the end",
         "CREATE TRIGGER refuse BEFORE DELETE ON moz_origins BEGIN SELECT RAISE(ABORT, 'refused'); END", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchProfile p;
        const std::wstring db = p.firefox() + L"\\places.sqlite";
        ASSERT_TRUE(execute(db, used));
        if (*c.planted) {
            ASSERT_TRUE(execute(db, c.planted));
        }
        const auto before = snapshot(db);
        auto e = engine_for(p);
        auto work = quiet();
        ASSERT_EQ(e->SearchHistory(IC_BROWSER_FIREFOX, work), 1);
        ASSERT_EQ(items_of(*e, IC_BROWSER_FIREFOX, IC_KIND_HISTORY).size(), 1u);
        EXPECT_EQ(e->Items.front().Location, L"5 " + MESSAGE_IC_FILTER_TYP3_BM8 + L" (places.sqlite)");

        EXPECT_EQ(e->DeleteFirefoxHistoryVisits(work), c.deleted ? 1 : 0);
        EXPECT_EQ(e->Items.front().Deleted, c.deleted);
        EXPECT_EQ(e->EntriesDeleted, c.deleted ? 1u : 0u);
        EXPECT_EQ(any_error_names(*e, db), !c.deleted);
        EXPECT_EQ(integrity(db), L"ok");
        const auto after = snapshot(db);
        if (!c.deleted) {
            EXPECT_EQ(after, before);
            continue;
        }
        // Places 2 to 5 are the default bookmarks, 7 holds the keyword; the origins 2 to 4
        // are theirs.
        std::vector<Rows> expected = {
            {L"2 0 -", L"3 0 -", L"4 0 -", L"5 0 -", L"7 0 -"},
            {},
            {},
            {},
            {L"2", L"3", L"4"},
            {L"2"},
            {L"2"},
            {},
            before[8],
            {L"7"},
            {},
        };
        if (c.uncounted) {
            expected[0].push_back(L"8 0 -");
            expected[4].push_back(L"5");
            expected[7] = {L"8"};
        }
        for (size_t i = 0; i < tables.size(); ++i)
            EXPECT_EQ(after[i], expected[i]) << tables[i].first;
        EXPECT_EQ(query(db, "SELECT id FROM moz_places WHERE foreign_count = 0"), c.uncounted ? Rows{L"8"} : Rows{});
    }
}

// Firefox's download and form-data files (a fresh profile of today's Firefox writes
// neither, older ones do): each counts as found while it exists, and is listed as an
// "other" item of the profile only while no one holds it open.
TEST(IcEngine, FirefoxDownloadAndFormDataFilesCountWhenPresentAndAreListedWhenFree) {
    ScratchProfile p;
    auto e = engine_for(p);
    auto work = quiet();
    for (const wchar_t* name : {L"downloads.sqlite", L"formhistory.sqlite", L"content-prefs.sqlite"})
        ASSERT_TRUE(zqtest::write_file(p.firefox() + L"\\" + name, "x"));
    const auto listed = [&] {
        std::vector<std::wstring> found;
        for (const auto* n : items_of(*e, IC_BROWSER_FIREFOX, IC_KIND_OTHER)) found.push_back(n->FilePath);
        std::sort(found.begin(), found.end());
        return found;
    };
    {
        zq::unique_handle inUse(::CreateFileW((p.firefox() + L"\\downloads.sqlite").c_str(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(inUse);
        EXPECT_EQ(e->SearchFirefoxDownloads(work), 1);
        EXPECT_EQ(e->SearchFirefoxFormData(work), 2);
        EXPECT_EQ(listed(), (std::vector<std::wstring>{p.firefox() + L"\\content-prefs.sqlite",
                                                       p.firefox() + L"\\formhistory.sqlite"}));
    }
    EXPECT_EQ(e->SearchFirefoxDownloads(work), 1);
    EXPECT_EQ(listed(), (std::vector<std::wstring>{p.firefox() + L"\\content-prefs.sqlite",
                                                   p.firefox() + L"\\downloads.sqlite",
                                                   p.firefox() + L"\\formhistory.sqlite"}));
}

// A cookie whose value and host carry quotes and SQL: the row key is bound, never spliced.
TEST(IcEngine, QuotesAndSqlInCookiesDeleteNothingElse) {
    ScratchProfile p;
    const std::wstring db = p.firefox() + L"\\cookies.sqlite";
    ASSERT_TRUE(execute(db, "INSERT INTO moz_cookies (id, originAttributes, name, value, host, path, expiry, "
                            "lastAccessed, creationTime, isSecure, isHttpOnly, inBrowserElement, sameSite, schemeMap) "
                            "VALUES (101, '', 'x', '1'' OR ''1''=''1', '1'' OR ''1''=''1', '/', 0, 0, 0, 0, 0, 0, 0, 0)"));
    auto e = engine_for(p);
    auto work = quiet();
    ASSERT_EQ(e->SearchCookies(IC_BROWSER_FIREFOX, work), 5);
    for (auto& n : e->Items) n.Checked = n.DatabaseKey == L"101" || n.DatabaseKey == L"1";
    EXPECT_EQ(e->Items.back().Location, L"1' OR '1'='1");
    EXPECT_EQ(e->DeleteFirefoxCookies(0, work), 2);
    EXPECT_EQ(query(db, "SELECT id FROM moz_cookies ORDER BY id"), (std::vector<std::wstring>{L"2", L"3", L"4"}));
    EXPECT_EQ(integrity(db), L"ok");
}

// Damaged, foreign and hostile databases: one row per case, what the search finds and
// whether an error names the file.
TEST(IcEngine, BadDatabasesAreReportedAndLeftAsTheyAre) {
    struct Case {
        const char* name;
        std::function<void(const std::wstring& db)> make;
        int found;
        bool error;
    };
    const Case cases[] = {
        {"random bytes",
         [](const std::wstring& db) {
             std::string junk(8192, '\0');
             for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919 + 13) % 251);
             zqtest::write_file(db, junk);
         },
         0, true},
        {"zero bytes", [](const std::wstring& db) { zqtest::write_file(db, ""); }, 0, false},
        {"newer schema with extra columns",
         [](const std::wstring& db) { ASSERT_TRUE(execute(db, "ALTER TABLE moz_cookies ADD COLUMN futureThing TEXT")); }, 4,
         false},
        {"a key that is text",
         [](const std::wstring& db) {
             ASSERT_TRUE(execute(db, "CREATE TABLE t AS SELECT * FROM moz_cookies; DROP TABLE moz_cookies; "
                                     "CREATE TABLE moz_cookies AS SELECT * FROM t; DROP TABLE t; "
                                     "UPDATE moz_cookies SET id = '1'' OR ''1''=''1' WHERE id = 1"));
         },
         3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchProfile p;
        const std::wstring db = p.firefox() + L"\\cookies.sqlite";
        c.make(db);
        std::vector<BYTE> before, after;
        File_ReadAllBytes(db, before);
        auto e = engine_for(p);
        auto work = quiet();
        EXPECT_EQ(e->SearchCookies(IC_BROWSER_FIREFOX, work), c.found);
        EXPECT_EQ(any_error_names(*e, db), c.error);
        e->DeleteFirefoxCookies(0, work);
        File_ReadAllBytes(db, after);
        if (c.found == 0) {
            EXPECT_EQ(before, after);
        }
        if (std::string(c.name) == "a key that is text") {
            EXPECT_EQ(query(db, "SELECT id FROM moz_cookies"), std::vector<std::wstring>{L"1' OR '1'='1"});
        }
    }
}

TEST(IcEngine, ADatabaseHeldByTheRunningBrowserIsNeitherReadNorChanged) {
    ScratchProfile p;
    const std::wstring db = p.firefox() + L"\\cookies.sqlite";
    {
        // The browser holds its database open without sharing.
        zq::unique_file held(::CreateFileW(db.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        auto e = engine_for(p);
        auto work = quiet();
        EXPECT_EQ(e->SearchCookies(IC_BROWSER_FIREFOX, work), 0);
    }
    // The browser's process runs: nothing of it is searched or deleted.
    auto e = engine_for(p);
    auto work = quiet();
    ASSERT_EQ(e->SearchCookies(IC_BROWSER_FIREFOX, work), 4);
    e->ProcessRunning = [](const std::wstring& exe) { return exe == L"firefox.exe"; };
    EXPECT_EQ(e->DeleteFirefoxCookies(0, work), 0);
    EXPECT_EQ(e->SearchCookies(IC_BROWSER_FIREFOX, work), 0);
    EXPECT_EQ(query(db, "SELECT COUNT(*) FROM moz_cookies"), std::vector<std::wstring>{L"4"});
}

// Another program starts reading the database while the rows are deleted: the COMMIT
// cannot take its lock, the transaction is rolled back and no row counts as deleted.
TEST(IcEngine, AFailedCommitRollsBackAndMarksNothingDeleted) {
    ScratchProfile p;
    const std::wstring db = p.chrome() + L"\\Cookies";
    ASSERT_EQ(query(db, "PRAGMA journal_mode"), std::vector<std::wstring>{L"delete"});
    auto e = engine_for(p);
    auto search = quiet();
    ASSERT_EQ(e->SearchCookies(IC_BROWSER_CHROME, search), 4);

    zq::sqlite::Database reader(api());
    zq::sqlite::Statement held;
    auto work = quiet();
    // The second row is reported after the first one's DELETE ran inside the transaction:
    // the reader takes its shared lock there and keeps it.
    work.SetProgressSink([&](const WorkProgress& progress) {
        if (progress.Done != 2 || reader.IsOpen()) return;
        ASSERT_TRUE(reader.Open(db));
        ASSERT_TRUE(reader.Execute("BEGIN"));
        held = reader.Prepare("SELECT creation_utc FROM cookies");
        ASSERT_EQ(held.Step(), zq::sqlite::StepResult::Row);
    });
    EXPECT_EQ(e->DeleteChromeCookies(0, work), 0);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_TRUE(std::none_of(e->Items.begin(), e->Items.end(), [](const TTreeData_IC& n) { return n.Deleted; }));
    EXPECT_TRUE(any_error_names(*e, db));
    EXPECT_EQ(e->EntriesDeleted, 0u);
    held = {};
    reader.Close();
    EXPECT_EQ(query(db, "SELECT COUNT(*) FROM cookies"), std::vector<std::wstring>{L"4"});
    EXPECT_EQ(integrity(db), L"ok");
}

TEST(IcEngine, AProfileFolderThatIsALinkIsNotSearched) {
    ScratchProfile p;
    zqtest::TempDir elsewhere;
    copy_tree(p.firefox(), elsewhere / L"victim");
    const std::wstring link = p.roaming + L"\\Mozilla\\Firefox\\Profiles\\linked.profile";
    zqtest::LinkMaker links;
    if (!links.make(link, elsewhere / L"victim")) GTEST_SKIP() << "no folder link can be made here";
    auto e = engine_for(p);
    auto work = quiet();
    ASSERT_EQ(e->FirefoxProfiles.size(), 2u);
    e->SearchCookies(IC_BROWSER_FIREFOX, work);
    e->SearchHistory(IC_BROWSER_FIREFOX, work);
    e->SearchFirefoxSessions(work);
    for (auto& n : e->Items) {
        EXPECT_EQ(n.FilePath.find(L"linked.profile"), std::wstring::npos);
        EXPECT_EQ(n.DatabasePath.find(L"linked.profile"), std::wstring::npos);
    }
    EXPECT_EQ(items_of(*e, IC_BROWSER_FIREFOX, IC_KIND_COOKIE).size(), 4u);
}

TEST(IcEngine, ACacheFolderInPrefsOutsideTheProfileIsIgnored) {
    ScratchProfile p;
    zqtest::TempDir outside;
    zqtest::make_dirs(outside / L"Cache");
    zqtest::write_file(outside / L"Cache\\precious.doc", "keep");
    zqtest::make_dirs(p.firefox() + L"\\own\\Cache");
    zqtest::write_file(p.firefox() + L"\\own\\Cache\\entry1", "x");
    for (const auto& dir : {outside.path(), p.firefox() + L"\\own"}) {
        std::wstring escaped;
        for (wchar_t ch : dir) escaped += ch == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, ch);
        const std::wstring line = L"user_pref(\"browser.cache.disk.parent_directory\", \"" + escaped + L"\");\n";
        zqtest::write_file(p.firefox() + L"\\prefs.js", std::string(line.begin(), line.end()));
        EXPECT_EQ(IC_FirefoxCacheFolderFromPrefs(line), dir);
        auto e = engine_for(p);
        auto work = quiet();
        e->SearchCache(IC_BROWSER_FIREFOX, work);
        const bool sawOutside = std::any_of(e->Items.begin(), e->Items.end(),
                                            [](const TTreeData_IC& n) { return n.Name == L"precious.doc"; });
        const bool sawOwn =
            std::any_of(e->Items.begin(), e->Items.end(), [](const TTreeData_IC& n) { return n.Name == L"entry1"; });
        EXPECT_FALSE(sawOutside);
        EXPECT_EQ(sawOwn, dir != outside.path());
    }
}

TEST(IcEngine, ADeletionStaysInsideTheProfileThatFoundTheFile) {
    ScratchProfile p;
    zqtest::TempDir outside;
    zqtest::write_file(outside / L"precious.doc", "keep");
    auto e = engine_for(p);
    auto work = quiet();
    ASSERT_GT(e->SearchCache(IC_BROWSER_CHROME, work), 0);
    // An item whose path was changed to lie elsewhere is refused at deletion.
    for (auto& n : e->Items) n.Checked = false;
    TTreeData_IC& n = e->Items.front();
    n.Checked = true;
    n.FilePath = outside / L"precious.doc";
    EXPECT_EQ(e->DeleteCheckedItems(0, work), 0);
    EXPECT_TRUE(File_Exists(outside / L"precious.doc"));
    EXPECT_FALSE(n.Deleted);
}

TEST(IcEngine, OtherUsersFoldersAreBuiltFromPathParts) {
    // The profiles folder itself carries the current user's name.
    zqtest::TempDir dir;
    const std::wstring users = dir / L"alice\\Users";
    zqtest::make_dirs(users + L"\\alice\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles\\a.default");
    zqtest::make_dirs(users + L"\\alice\\AppData\\Local");
    zqtest::make_dirs(users + L"\\bob\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles\\b.default");
    zqtest::make_dirs(users + L"\\Default User");
    TInternetCleanerPlaces places;
    places.AppDataFolder = users + L"\\alice\\AppData\\Roaming\\";
    places.LocalAppDataFolder = users + L"\\alice\\AppData\\Local\\";
    TInternetCleaner e(places);
    EXPECT_EQ(e.CurrentUserFolderName, L"alice");
    EXPECT_EQ(e.OtherUserFolders, std::vector<std::wstring>{L"bob"});
    auto work = quiet();
    e.SwitchUser(L"bob", work);
    EXPECT_EQ(e.AppDataFolder, users + L"\\bob\\AppData\\Roaming\\");
    EXPECT_EQ(e.LocalAppDataFolder, users + L"\\bob\\AppData\\Local\\");
    EXPECT_EQ(e.LocalLowFolder, users + L"\\bob\\AppData\\LocalLow\\");
    EXPECT_EQ(e.FirefoxProfiles, std::vector<std::wstring>{L"b.default"});
    e.SwitchUser(L"..\\alice", work);
    EXPECT_TRUE(e.AppDataFolder.empty());
    e.SwitchUser(L"", work);
    EXPECT_EQ(e.AppDataFolder, places.AppDataFolder);
    EXPECT_EQ(e.FirefoxProfiles, std::vector<std::wstring>{L"a.default"});
}

TEST(IcEngine, SafeCookiesMatchAsTheListHoldsThem) {
    TInternetCleanerPlaces places;
    TInternetCleaner e(places);
    e.SafeCookies = {L"example.com", L"www.shop.org"};
    struct Row {
        const wchar_t* s;
        bool safe;
    } rows[] = {{L".example.com", true}, {L"EXAMPLE.COM/", true}, {L"www.example.com", false}, {L"shop.org", true},
                {L"C:\\Cookies\\example[2].com", true}, {L"C:\\Cookies\\other[1].com", false}};
    for (auto& r : rows) EXPECT_EQ(e.IsSafeCookie(r.s), r.safe) << std::string(r.s, r.s + wcslen(r.s));
}

TEST(IcEngine, ASafeCookieListThatCannotBeReadIsNotReplaced) {
    // UTF-16LE without its mark: no longer read as 8-bit junk, and not overwritten with the
    // new host alone either.
    zqtest::TempDir dir;
    TInternetCleanerPlaces places;
    places.SafeCookiesFile = dir / L"SafeCookies.txt";
    const std::string unreadable("e\0x\0a\0m\0p\0l\0e\0.\0c\0o\0m\0\r\0\n\0", 26);
    ASSERT_TRUE(zqtest::write_file(places.SafeCookiesFile, unreadable));
    TInternetCleaner e(places);
    TTreeData_IC cookie;
    cookie.Browser = IC_BROWSER_FIREFOX;
    cookie.Kind = IC_KIND_COOKIE;
    cookie.Location = L"shop.org";
    EXPECT_FALSE(e.MakeSafeCookies({&cookie}));
    EXPECT_EQ(zqtest::read_file(places.SafeCookiesFile), unreadable);
}

TEST(IcEngine, TypedUrlsAreOneItemAndAreDeletedValueByValue) {
    zqtest::ScratchKey key;
    TInternetCleanerPlaces places;
    places.TypedUrlsRoot = key.root();
    places.TypedUrlsKey = key.path();
    TInternetCleaner e(places);
    EXPECT_EQ(e.SearchTypedURLs(MESSAGE_IC_TYPEDURLS_TEXT), 0);
    EXPECT_TRUE(e.Items.empty());
    Reg_WriteString(key.root(), key.path(), L"url1", L"http://a.example/");
    Reg_WriteString(key.root(), key.path(), L"url2", L"http://b.example/");
    EXPECT_EQ(e.SearchTypedURLs(L"%1 typed"), 2);
    ASSERT_EQ(e.Items.size(), 1u);
    // One URL takes the singular text; a language without one keeps the plural.
    const struct {
        int urls;
        const wchar_t* one;
        const wchar_t* location;
    } singular[] = {{1, L"%1 typed one", L"1 typed one"}, {1, L"", L"1 typed"}, {2, L"%1 typed one", L"2 typed"}};
    for (const auto& c : singular) {
        zqtest::ScratchKey urls;
        for (int i = 0; i < c.urls; ++i) Reg_WriteString(urls.root(), urls.path(), L"url" + std::to_wstring(i), L"http://a.example/");
        TInternetCleanerPlaces at;
        at.TypedUrlsRoot = urls.root();
        at.TypedUrlsKey = urls.path();
        TInternetCleaner one(at);
        EXPECT_EQ(one.SearchTypedURLs(L"%1 typed", c.one), c.urls);
        ASSERT_EQ(one.Items.size(), 1u);
        EXPECT_EQ(one.Items[0].Location, c.location);
    }
    EXPECT_EQ(e.Items[0].Name, L"2 URLs");
    EXPECT_EQ(e.Items[0].Location, L"2 typed");
    EXPECT_EQ(e.Items[0].Size, 4 + 17 + 4 + 17);
    auto work = quiet();
    EXPECT_EQ(e.DeleteCheckedItems(0, work), 1);
    EXPECT_TRUE(e.Items[0].Deleted);
    EXPECT_EQ(e.RegistryValuesDeleted, 2u);
    EXPECT_FALSE(Reg_ValueExists(key.root(), key.path(), L"url1"));
}

TEST(IcEngine, TheReportIsUtf8WithAByteOrderMark) {
    zqtest::TempDir dir;
    std::deque<TTreeData_IC> items(2);
    items[0].Name = L"caf\u00e9";
    items[0].Location = L"\u6771\u4eac.example";
    items[1].Name = L"n";
    const std::wstring file = dir / L"IC_export.txt";
    ASSERT_TRUE(IC_WriteReport(file, items, L"now"));
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(file, bytes));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF" "Report created: now\r\nItems found: 2\r\n\r\n#0001 caf\xC3\xA9 ", 0), 0u);
    EXPECT_NE(text.find("#0002 n "), std::string::npos);
    EXPECT_FALSE(IC_WriteReport(dir / L"none.txt", {}, L"now"));
}

TEST(IcEngine, OtherBrowsersAreFoundInFoldersShapedAsTheyKeepThem) {
    ScratchProfile p(false);
    const std::wstring opera = p.roaming + L"\\Opera Software\\Opera Stable";
    const std::wstring operaLocal = p.local + L"\\Opera Software\\Opera Stable";
    const std::wstring safari = p.roaming + L"\\Apple Computer\\Safari";
    const std::wstring safariLocal = p.local + L"\\Apple Computer\\Safari";
    const std::wstring edge = p.local + L"\\Packages\\Microsoft.MicrosoftEdge_8wekyb3d8bbwe\\AC";
    for (const auto& d : {opera + L"\\GPUCache", operaLocal + L"\\Cache", safari + L"\\Cookies", safariLocal,
                          edge + L"\\MicrosoftEdge\\Cache\\X1", edge + L"\\#!001\\MicrosoftEdge\\Cookies",
                          edge + L"\\other\\MicrosoftEdge\\Cache", edge + L"\\MicrosoftEdge\\History"})
        zqtest::make_dirs(d);
    const std::wstring files[] = {opera + L"\\GPUCache\\data_0", operaLocal + L"\\Cache\\f_000001", opera + L"\\cookies",
                                  opera + L"\\History", opera + L"\\download.dat", safari + L"\\Cookies\\Cookies.binarycookies",
                                  safari + L"\\History.plist", safariLocal + L"\\cache.db", safari + L"\\Form Values.plist",
                                  edge + L"\\MicrosoftEdge\\Cache\\X1\\page[1].htm",
                                  edge + L"\\#!001\\MicrosoftEdge\\Cookies\\c.txt",
                                  edge + L"\\other\\MicrosoftEdge\\Cache\\not-searched.htm",
                                  edge + L"\\MicrosoftEdge\\History\\container.dat"};
    for (auto& f : files) zqtest::write_file(f, "data");
    auto e = engine_for(p);
    auto work = quiet();
    EXPECT_EQ(e->SearchCache(IC_BROWSER_OPERA, work), 2);
    EXPECT_EQ(e->SearchCookies(IC_BROWSER_OPERA, work), 1);
    EXPECT_EQ(e->SearchHistory(IC_BROWSER_OPERA, work), 1);
    EXPECT_EQ(e->SearchOperaDownloads(work), 1);
    EXPECT_EQ(e->SearchCache(IC_BROWSER_SAFARI, work), 1);
    EXPECT_EQ(e->SearchCookies(IC_BROWSER_SAFARI, work), 1);
    EXPECT_EQ(e->SearchHistory(IC_BROWSER_SAFARI, work), 1);
    EXPECT_EQ(e->SearchSafariFormData(work), 1);
    EXPECT_EQ(e->SearchCache(IC_BROWSER_EDGE, work), 1);
    EXPECT_EQ(e->SearchCookies(IC_BROWSER_EDGE, work), 1);
    EXPECT_EQ(e->SearchHistory(IC_BROWSER_EDGE, work), 1);
    EXPECT_EQ(e->DeleteCheckedItems(0, work), 13 - 1);
    EXPECT_TRUE(File_Exists(edge + L"\\other\\MicrosoftEdge\\Cache\\not-searched.htm"));
    for (auto& f : files)
        if (f.find(L"not-searched") == std::wstring::npos) {
            EXPECT_FALSE(File_Exists(f)) << std::string(f.begin(), f.end());
        }
}

namespace {

// Refused with its reason among the errors, and named once for the page.
bool any_refusal_of(const TInternetCleaner& e, const std::wstring& db) {
    return any_error_names(e, db + L": refused: ") && e.RefusedDatabases == std::vector<std::wstring>{db};
}

std::string narrow(const std::wstring& s) {
    return std::string(s.begin(), s.end());
}

} // namespace

namespace {

// Links a user of the profile makes on the host, removed again by the host's own means:
// Wine shows a link to a file as the file it leads to, and deleting it through Windows
// calls would delete what it leads to.
class HostFileLinks {
public:
    HostFileLinks() = default;
    HostFileLinks(const HostFileLinks&) = delete;
    HostFileLinks& operator=(const HostFileLinks&) = delete;
    ~HostFileLinks() {
        for (const auto& link : made_) zqtest::detail::run_host("/bin/rm", L"-f -- \"" + link + L"\"");
    }
    bool make(const std::wstring& link, const std::wstring& target) {
        const std::wstring from = zqtest::detail::host_path(target), to = zqtest::detail::host_path(link);
        if (from.empty() || to.empty() ||
            !zqtest::detail::run_host("/bin/ln", L"-s -- \"" + from + L"\" \"" + to + L"\""))
            return false;
        made_.push_back(to);
        return zqtest::wait_for([&] { return ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; });
    }

private:
    std::vector<std::wstring> made_;
};

std::string pattern_bytes() {
    std::string content(65536, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23);
    return content;
}

} // namespace

// A user of the profile plants a link or a second name where SQLite opens a file beside the
// database by name (made on the host as users make them; Wine shows a link to a file as the
// file it leads to). Such a side file is never read as the database's, what it leads to keeps
// every byte, and its name leaves the profile when the cleaned database is put back. The
// database itself as a second name of a file elsewhere, or with a link to a folder beside it
// (whose name cannot be taken away), is refused and left alone.
TEST(IcEngine, LinksBesideADatabaseNeverReachWhatTheyLeadTo) {
    enum class Plant { HostLink, SecondName, FolderLink };
    struct Case {
        int browser;
        const wchar_t* suffix;   // "" for the database file itself
        Plant plant;
    };
    const Case cases[] = {
        {IC_BROWSER_FIREFOX, L"", Plant::SecondName},        {IC_BROWSER_FIREFOX, L"-journal", Plant::HostLink},
        {IC_BROWSER_FIREFOX, L"-wal", Plant::HostLink},      {IC_BROWSER_FIREFOX, L"-shm", Plant::HostLink},
        {IC_BROWSER_CHROME, L"-journal", Plant::HostLink},   {IC_BROWSER_CHROME, L"-wal", Plant::HostLink},
        {IC_BROWSER_CHROME, L"-shm", Plant::HostLink},       {IC_BROWSER_FIREFOX, L"-wal", Plant::SecondName},
        {IC_BROWSER_CHROME, L"-journal", Plant::SecondName}, {IC_BROWSER_FIREFOX, L"-shm", Plant::FolderLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.browser) + " " + narrow(c.suffix) + " plant " + std::to_string(int(c.plant)));
        ScratchProfile p;
        zqtest::TempDir outside;
        const bool ff = c.browser == IC_BROWSER_FIREFOX;
        const std::wstring db = ff ? p.firefox() + L"\\cookies.sqlite" : p.chrome() + L"\\Cookies";
        const std::wstring planted = db + c.suffix;
        std::wstring precious = outside / L"precious.bin";
        HostFileLinks hostLinks;
        zqtest::LinkMaker folderLinks;
        if (*c.suffix == L'\0') {
            // The outside name is the database's second name.
            ASSERT_TRUE(::CreateHardLinkW(precious.c_str(), db.c_str(), nullptr));
        } else if (c.plant == Plant::FolderLink) {
            zqtest::make_dirs(outside / L"folder");
            precious = outside / L"folder\\precious.bin";
            ASSERT_TRUE(zqtest::write_file(precious, pattern_bytes()));
            if (!folderLinks.make(planted, outside / L"folder")) continue;  // no link can be made here
        } else {
            ASSERT_TRUE(zqtest::write_file(precious, pattern_bytes()));
            if (c.plant == Plant::SecondName) {
                ASSERT_TRUE(::CreateHardLinkW(planted.c_str(), precious.c_str(), nullptr));
            } else if (!hostLinks.make(planted, precious)) {
                GTEST_SKIP() << "no host link can be made here";
            }
        }
        const std::string before = zqtest::read_file(precious);
        const std::string dbBefore = zqtest::read_file(db);
        ASSERT_FALSE(before.empty());

        auto e = engine_for(p);
        auto work = quiet();
        if (*c.suffix == L'\0' || c.plant == Plant::FolderLink) {
            EXPECT_EQ(e->SearchCookies(c.browser, work), 0);
            EXPECT_TRUE(any_refusal_of(*e, db));
            // Rows listed before the second name was made are not deleted through it either.
            TTreeData_IC& n = e->Items.emplace_back();
            n.Browser = static_cast<uint8_t>(c.browser);
            n.Kind = IC_KIND_COOKIE;
            n.RowId = n.RowKey = 1;
            n.DatabaseKey = L"1";
            n.DatabasePath = db;
            n.Root = p.firefox();
            e->ResetCounters();
            EXPECT_EQ(e->DeleteFirefoxCookies(0, work), 0);
            EXPECT_TRUE(any_refusal_of(*e, db));
            EXPECT_FALSE(n.Deleted);
            EXPECT_EQ(zqtest::read_file(db), dbBefore) << "database changed";
            EXPECT_EQ(zqtest::read_file(precious), before) << "changed outside";
            continue;
        }
        ASSERT_EQ(e->SearchCookies(c.browser, work), 4);
        EXPECT_TRUE(e->RefusedDatabases.empty());
        EXPECT_EQ(zqtest::read_file(precious), before) << "changed by the search";
        // One cookie goes; the others are kept.
        const TTreeData_IC* first = items_of(*e, c.browser, IC_KIND_COOKIE)[0];
        for (auto& n : e->Items) n.Checked = &n == first;
        EXPECT_EQ(ff ? e->DeleteFirefoxCookies(0, work) : e->DeleteChromeCookies(0, work), 1);
        EXPECT_TRUE(e->Errors.empty()) << (e->Errors.empty() ? "" : narrow(e->Errors[0]));
        EXPECT_EQ(zqtest::read_file(precious), before) << "changed by the deletion";
        // The planted name itself is gone from the profile.
        EXPECT_EQ(::GetFileAttributesW(planted.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(integrity(db), L"ok");
        EXPECT_EQ(query(db, ff ? "SELECT COUNT(*) FROM moz_cookies" : "SELECT COUNT(*) FROM cookies"),
                  std::vector<std::wstring>{L"3"});
    }
}

// A database in write-ahead mode whose last transaction lives in its log only, as a browser
// leaves it when it was killed: the copy takes the log in, and the cleaned database that
// comes back holds that transaction without any log or index beside it. Where a side file's
// name cannot be taken away (another program holds the journal open), the database comes back
// with its log folded in and nothing deleted: its rows are the same with or without the old
// log beside it.
TEST(IcEngine, ADatabaseWhoseLastRowIsInItsLogIsCleanedWhole) {
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "a side name that cannot go" : "side files that go");
        ScratchProfile p;
        const std::wstring db = p.firefox() + L"\\cookies.sqlite";
        std::string dbBytes, walBytes, shmBytes;
        {
            // The browser's connection: its last row is in the log when its files are taken.
            zq::sqlite::Database writer(api());
            ASSERT_TRUE(writer.Open(db));
            ASSERT_TRUE(writer.Execute("PRAGMA journal_mode = WAL"));
            ASSERT_TRUE(writer.Execute("PRAGMA wal_autocheckpoint = 0"));
            ASSERT_TRUE(writer.Execute(
                "INSERT INTO moz_cookies (id, originAttributes, name, value, host, path, expiry, lastAccessed, "
                "creationTime, isSecure, isHttpOnly, inBrowserElement, sameSite, schemeMap) "
                "VALUES (200, '', 'late', 'v', 'wal.example', '/', 0, 0, 0, 0, 0, 0, 0, 0)"));
            dbBytes = zqtest::read_file(db);
            walBytes = zqtest::read_file(db + L"-wal");
            shmBytes = zqtest::read_file(db + L"-shm");
        }
        ASSERT_FALSE(walBytes.empty());
        ASSERT_TRUE(zqtest::write_file(db, dbBytes));
        ASSERT_TRUE(zqtest::write_file(db + L"-wal", walBytes));
        ASSERT_TRUE(zqtest::write_file(db + L"-shm", shmBytes));
        const char* late = "SELECT COUNT(*) FROM moz_cookies WHERE host = 'wal.example'";
        const auto alone = [&](const std::string& bytes) {
            zqtest::TempDir copy;
            zqtest::write_file(copy / L"c.sqlite", bytes);
            return query(copy / L"c.sqlite", late);
        };
        ASSERT_EQ(alone(dbBytes), std::vector<std::wstring>{L"0"}) << "the row is not in the log only";
        // Another program holds an empty journal open: its name cannot be replaced.
        zq::unique_file holder;
        if (blocked) {
            ASSERT_TRUE(zqtest::write_file(db + L"-journal", ""));
            holder.reset(::CreateFileW((db + L"-journal").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(holder);
        }

        auto e = engine_for(p);
        auto work = quiet();
        ASSERT_EQ(e->SearchCookies(IC_BROWSER_FIREFOX, work), 5);  // the log's row too
        for (auto& n : e->Items) n.Checked = n.DatabaseKey == L"1";
        const int deleted = e->DeleteFirefoxCookies(0, work);
        if (blocked) {
            EXPECT_EQ(deleted, 0);
            EXPECT_TRUE(any_error_names(*e, db));
            EXPECT_TRUE(std::none_of(e->Items.begin(), e->Items.end(), [](const TTreeData_IC& n) { return n.Deleted; }));
            // The database alone holds the log's row now, and with the old log beside it the
            // same rows.
            EXPECT_EQ(alone(zqtest::read_file(db)), std::vector<std::wstring>{L"1"});
            holder.reset();
            EXPECT_EQ(query(db, "SELECT id FROM moz_cookies ORDER BY id"),
                      (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"200"}));
        } else {
            EXPECT_EQ(deleted, 1);
            EXPECT_TRUE(e->Errors.empty()) << (e->Errors.empty() ? "" : narrow(e->Errors[0]));
            for (const wchar_t* side : {L"-wal", L"-shm", L"-journal"})
                EXPECT_FALSE(File_Exists(db + side)) << narrow(side);
            EXPECT_EQ(alone(zqtest::read_file(db)), std::vector<std::wstring>{L"1"});
            EXPECT_EQ(query(db, "SELECT id FROM moz_cookies ORDER BY id"),
                      (std::vector<std::wstring>{L"2", L"3", L"4", L"200"}));
            EXPECT_EQ(query(db, "PRAGMA journal_mode"), std::vector<std::wstring>{L"wal"});
        }
        EXPECT_EQ(integrity(db), L"ok");
    }
}

// The deletion takes what the page shows and the user checked: checked traces of a browser
// the page's filter hides keep their files and rows, and the report counts the traces that
// went, not the values or rows behind them.
TEST(IcEngine, TheDeletionTakesOnlyTheCheckedTracesShown) {
    ScratchProfile p;
    auto e = engine_for(p);
    auto work = quiet();
    for (int browser : {IC_BROWSER_FIREFOX, IC_BROWSER_CHROME}) {
        e->SearchCache(browser, work);
        e->SearchCookies(browser, work);
        e->SearchHistory(browser, work);
    }
    for (const TIC_SearchStep& s : TInternetCleaner::SearchPlan()) e->Wanted.push_back(s.Box);
    for (auto& n : e->Items) n.Visible = n.Browser == IC_BROWSER_FIREFOX;
    const std::wstring keptFile = items_of(*e, IC_BROWSER_FIREFOX, IC_KIND_CACHE)[0]->FilePath;
    for (auto& n : e->Items)
        if (n.FilePath == keptFile) n.Checked = false;
    const auto firefox = static_cast<uint64_t>(
        std::count_if(e->Items.begin(), e->Items.end(), [](const TTreeData_IC& n) { return n.Visible && n.Checked; }));
    std::vector<std::wstring> chromeFiles;
    for (auto& n : e->Items)
        if (n.Browser == IC_BROWSER_CHROME && !n.FilePath.empty()) chromeFiles.push_back(n.FilePath);
    ASSERT_FALSE(chromeFiles.empty());
    ASSERT_GT(firefox, 5u);

    e->Delete(work);
    const TCleanerReport report = e->Report();
    EXPECT_EQ(report.Deleted, firefox);
    EXPECT_EQ(report.Failed, 0u);
    for (auto& n : e->Items) EXPECT_EQ(n.Deleted, n.Browser == IC_BROWSER_FIREFOX && n.Checked) << narrow(n.Name);
    for (auto& f : chromeFiles) EXPECT_TRUE(File_Exists(f)) << narrow(f);
    EXPECT_TRUE(File_Exists(keptFile));
    EXPECT_EQ(query(p.chrome() + L"\\Cookies", "SELECT COUNT(*) FROM cookies"), std::vector<std::wstring>{L"4"});
    EXPECT_EQ(query(p.firefox() + L"\\cookies.sqlite", "SELECT COUNT(*) FROM moz_cookies"),
              std::vector<std::wstring>{L"0"});
}

// A cookie is shown by its name and host, as the user knows it; the row's key is only how the
// deletion finds the row again.
TEST(IcEngine, CookiesAreShownByNameAndHost) {
    struct Case {
        int browser;
        const char* shown;   // name and host of every row, as the list should show them
    };
    const Case cases[] = {
        {IC_BROWSER_FIREFOX, "SELECT name || ' ' || ltrim(host, '.') FROM moz_cookies"},
        {IC_BROWSER_CHROME, "SELECT name || ' ' || ltrim(host_key, '.') FROM cookies"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.browser);
        ScratchProfile p;
        auto e = engine_for(p);
        auto work = quiet();
        ASSERT_EQ(e->SearchCookies(c.browser, work), 4);
        std::vector<std::wstring> shown;
        for (const auto* n : items_of(*e, c.browser, IC_KIND_COOKIE)) {
            shown.push_back(n->Name + L" " + n->Location);
            EXPECT_NE(n->Name, n->DatabaseKey);
            EXPECT_EQ(n->DatabaseKey, std::to_wstring(n->RowKey));
        }
        auto expected = query(c.browser == IC_BROWSER_FIREFOX ? p.firefox() + L"\\cookies.sqlite" : p.chrome() + L"\\Cookies",
                              c.shown);
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        EXPECT_NE(std::find(shown.begin(), shown.end(), L"fixture 127.0.0.1"), shown.end());
    }
}

// A cookie deletion that was killed left Chrome's Cookies with a hot journal: SQLite rolls
// it back on the next opening and the database is whole again. The cache search, which
// looks for stray journals in the whole user-data folder, must not offer that journal, or
// deleting it leaves the half-written database.
TEST(IcEngine, AJournalOfAnInterruptedTransactionIsNeverListedAsCache) {
    ScratchProfile p;
    const std::wstring db = p.chrome() + L"\\Cookies";
    // Enough rows that the change does not fit SQLite's page cache and is written to the
    // database before the commit.
    ASSERT_TRUE(execute(db, "CREATE TEMP TABLE f AS SELECT * FROM cookies WHERE rowid = 1; "
                            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000) "
                            "INSERT INTO cookies SELECT f.creation_utc + x, 'filler.example', f.top_frame_site_key, "
                            "'n' || x, hex(randomblob(40)), f.encrypted_value, f.path, f.expires_utc, f.is_secure, "
                            "f.is_httponly, f.last_access_utc, f.has_expires, f.is_persistent, f.priority, f.samesite, "
                            "f.source_scheme, f.source_port, f.last_update_utc, f.source_type, "
                            "f.has_cross_site_ancestor FROM f, n"));
    const auto rows = query(db, "SELECT rowid || value FROM cookies ORDER BY rowid");
    ASSERT_EQ(rows.size(), 3004u);
    {
        // The deletion, killed halfway: the database and its journal as the process left them.
        std::vector<BYTE> halfWritten, journal, original;
        zq::sqlite::Database writer(api());
        ASSERT_TRUE(writer.Open(db));
        ASSERT_TRUE(writer.Execute("PRAGMA cache_size = 10"));
        ASSERT_TRUE(writer.Begin());
        ASSERT_TRUE(writer.Execute("DELETE FROM cookies WHERE name LIKE 'n%'"));
        ASSERT_TRUE(File_ReadAllBytes(db, halfWritten));
        ASSERT_TRUE(File_ReadAllBytes(db + L"-journal", journal));
        writer.Close();
        ASSERT_TRUE(File_ReadAllBytes(db, original));
        ASSERT_TRUE(original != halfWritten) << "nothing was written before the commit";
        ASSERT_TRUE(zqtest::write_file(db, std::string(halfWritten.begin(), halfWritten.end())));
        ASSERT_TRUE(zqtest::write_file(db + L"-journal", std::string(journal.begin(), journal.end())));
        // SQLite rolls such a journal back: a copy of the pair opens whole.
        zqtest::TempDir copy;
        ASSERT_TRUE(zqtest::write_file(copy / L"Cookies", std::string(halfWritten.begin(), halfWritten.end())));
        ASSERT_TRUE(zqtest::write_file(copy / L"Cookies-journal", std::string(journal.begin(), journal.end())));
        EXPECT_EQ(integrity(copy / L"Cookies"), L"ok");
        EXPECT_EQ(query(copy / L"Cookies", "SELECT rowid || value FROM cookies ORDER BY rowid"), rows);
    }
    // A leftover journal whose database is gone is still offered.
    ASSERT_TRUE(zqtest::write_file(p.chrome() + L"\\Gone-journal", "stale"));

    auto e = engine_for(p);
    auto work = quiet();
    ASSERT_GT(e->SearchCache(IC_BROWSER_CHROME, work), 0);
    std::vector<std::wstring> journals;
    for (const auto& n : e->Items)
        if (n.Name.size() > 8 && n.Name.compare(n.Name.size() - 8, 8, L"-journal") == 0) journals.push_back(n.FilePath);
    EXPECT_EQ(journals, std::vector<std::wstring>{p.chrome() + L"\\Gone-journal"});
    e->DeleteCheckedItems(0, work);
    EXPECT_FALSE(File_Exists(p.chrome() + L"\\Gone-journal"));
    EXPECT_EQ(integrity(db), L"ok");
    EXPECT_EQ(query(db, "SELECT rowid || value FROM cookies ORDER BY rowid"), rows);
}

// Every search that names journals, logs and their index files: one whose database lies
// beside it is never listed, one without its database is.
TEST(IcEngine, SideFilesAreListedOnlyWithoutTheirDatabase) {
    ScratchProfile p(false);
    const std::wstring opera = p.roaming + L"\\Opera Software\\Opera Stable";
    const std::wstring firefox = p.firefox();
    const std::wstring userData = p.local + L"\\Google\\Chrome\\User Data";
    for (const auto& d : {opera, firefox, userData + L"\\Profile 1"}) zqtest::make_dirs(d);
    struct Case {
        std::wstring file;
        bool withDatabase;
    };
    const Case cases[] = {
        {opera + L"\\History-journal", true},          {opera + L"\\session.db-journal", false},
        {opera + L"\\cookies-journal", true},          {firefox + L"\\places.sqlite-wal", true},
        {firefox + L"\\places.sqlite-shm", true},      {userData + L"\\Profile 1\\Web Data-journal", true},
        {userData + L"\\Profile 1\\Favicons-journal", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(zqtest::write_file(c.file, "side"));
        if (c.withDatabase) {
            const std::wstring database = c.file.substr(0, c.file.rfind(L'-'));
            if (!File_Exists(database)) {
                ASSERT_TRUE(zqtest::write_file(database, "database"));
            }
        }
    }
    auto e = engine_for(p);
    auto work = quiet();
    e->SearchHistory(IC_BROWSER_OPERA, work);
    e->SearchCookies(IC_BROWSER_OPERA, work);
    e->SearchFirefoxFormData(work);
    e->SearchCache(IC_BROWSER_CHROME, work);
    for (const auto& c : cases) {
        const bool listed = std::any_of(e->Items.begin(), e->Items.end(),
                                        [&](const TTreeData_IC& n) { return n.FilePath == c.file; });
        EXPECT_EQ(listed, !c.withDatabase) << narrow(c.file);
    }
    // A database that appeared since the search keeps its journal at the deletion.
    const std::wstring late = opera + L"\\session.db";
    ASSERT_TRUE(zqtest::write_file(late, "database"));
    e->DeleteCheckedItems(0, work);
    EXPECT_TRUE(File_Exists(opera + L"\\session.db-journal"));
    EXPECT_FALSE(File_Exists(userData + L"\\Profile 1\\Favicons-journal"));
}

// Neither browser's table makes the key the engine shows unique: Chrome's creation times
// repeat, and a Firefox table rebuilt without its primary key repeats ids. Deleting a
// checked cookie deletes that row alone, never an unchecked or safe one with the same key,
// and only rows really deleted are counted.
TEST(IcEngine, ACookieIsDeletedAloneEvenWhenItsKeyRepeats) {
    struct Case {
        int browser;
        const char* repeatKey;     // SQL that adds a safe and a kept row with the key of row 1
        const char* hostOf;        // SQL listing the hosts left
    };
    const Case cases[] = {
        {IC_BROWSER_CHROME,
         "CREATE TEMP TABLE d AS SELECT * FROM cookies WHERE rowid = 1; "
         "UPDATE d SET host_key = 'safe.example'; INSERT INTO cookies SELECT * FROM d; "
         "UPDATE d SET host_key = 'kept.example'; INSERT INTO cookies SELECT * FROM d",
         "SELECT host_key FROM cookies ORDER BY host_key"},
        {IC_BROWSER_FIREFOX,
         "CREATE TABLE t AS SELECT * FROM moz_cookies; DROP TABLE moz_cookies; "
         "CREATE TABLE moz_cookies AS SELECT * FROM t; DROP TABLE t; "
         "CREATE TEMP TABLE d AS SELECT * FROM moz_cookies WHERE id = 1; "
         "UPDATE d SET host = 'safe.example'; INSERT INTO moz_cookies SELECT * FROM d; "
         "UPDATE d SET host = 'kept.example'; INSERT INTO moz_cookies SELECT * FROM d",
         "SELECT host FROM moz_cookies ORDER BY host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.browser);
        ScratchProfile p;
        const bool ff = c.browser == IC_BROWSER_FIREFOX;
        const std::wstring db = ff ? p.firefox() + L"\\cookies.sqlite" : p.chrome() + L"\\Cookies";
        ASSERT_TRUE(execute(db, c.repeatKey));
        auto e = engine_for(p);
        e->SafeCookies = {L"safe.example"};
        auto work = quiet();
        ASSERT_EQ(e->SearchCookies(c.browser, work), 5);
        TTreeData_IC* kept = nullptr;
        for (auto& n : e->Items)
            if (n.Location == L"kept.example") kept = &n;
        ASSERT_TRUE(kept);
        TTreeData_IC* vanished = nullptr;
        for (auto& n : e->Items)
            if (n.DatabaseKey != kept->DatabaseKey && !vanished) vanished = &n;
        ASSERT_TRUE(vanished);
        EXPECT_EQ(std::count_if(e->Items.begin(), e->Items.end(),
                                [&](const TTreeData_IC& n) { return n.DatabaseKey == kept->DatabaseKey; }),
                  2);
        kept->Checked = false;
        // One listed row is gone before the deletion: it is not counted as deleted.
        const std::string gone = std::string(ff ? "DELETE FROM moz_cookies" : "DELETE FROM cookies") +
                                 " WHERE rowid = " + std::to_string(vanished->RowId);
        ASSERT_TRUE(execute(db, gone.c_str()));

        EXPECT_EQ(ff ? e->DeleteFirefoxCookies(0, work) : e->DeleteChromeCookies(0, work), 3);
        EXPECT_EQ(e->EntriesDeleted, 3u);
        EXPECT_TRUE(e->Errors.empty());
        EXPECT_FALSE(kept->Deleted);
        EXPECT_EQ(query(db, c.hostOf), (std::vector<std::wstring>{L"kept.example", L"safe.example"}));
        EXPECT_EQ(integrity(db), L"ok");
    }
}
