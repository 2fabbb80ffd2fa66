// The ratings library against a loopback rating server: database downloads and what
// bad answers leave behind, votes with their text and answer, what this computer has rated, the
// daily download mark and the machine id. The machine key is a scratch key throughout.
// Winsock before windows.h.
#include "support/loopback_http.h"

#include "nogui_Rating.h"

#include "vurn_REG.h"
#include "vurn_disk.h"

#include "test_support.h"

#include "work_context.h"

#include <gtest/gtest.h>

#include <atomic>

using zqtest::LoopbackHttpServer;
using zqtest::TempDir;

namespace {

// A failed write ends only this helper, not the calling test, because gtest's fatal assertions
// return from the function they sit in; the test then goes on and fails at its own checks on the
// file.
void WriteAll(const std::wstring& path, const std::string& text) {
    ASSERT_TRUE(File_WriteReplacing(path, text.data(), text.size()));
}

// Only year, month and day are set and every other field stays zero, which is all Rating_DayNumber
// needs in the tests below.
SYSTEMTIME Day(WORD y, WORD m, WORD d) {
    SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = m;
    t.wDay = d;
    return t;
}

// Members are built in the order they are declared and torn down in reverse. The machine key is
// swapped for a scratch key before anything writes to it, and the loopback server is running
// before SetUp writes its address. Each test therefore starts with an empty machine key, a fresh
// data folder and a server with no answers set.
class RatingHelper : public ::testing::Test {
protected:
    zqtest::OverrideHKLM hklm;
    TempDir dir;
    LoopbackHttpServer server;
    TRatingHelper helper{TRatingType::ratingType_Software};
    WorkContext work = zqtest::PageWork();  // the page's context: pumps, stops on the abort flag

    // The data folder lies inside a temp folder that is new for each test. The result of
    // CreateDirectoryW is not checked; a failure shows up later as failed file writes.
    void SetUp() override {
        helper.DataFolder = dir / L"data";
        ::CreateDirectoryW(helper.DataFolder.c_str(), nullptr);
        // The address is stored with a trailing "/" so that the tests below can check that the
        // helper drops it.
        ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, PRODUCT_KEY, RATING_SERVER_VALUE, server.Base() + L"/"));
    }
};

} // namespace

// SetUp stored the base with a trailing "/" and ServerAddress gives it back without one, so
// DatabaseUrl has exactly one slash before "export". Once the value is deleted, the built-in
// default is used.
TEST_F(RatingHelper, TheServerAddressIsASettingWithADefault) {
    EXPECT_EQ(server.Base(), helper.ServerAddress());
    EXPECT_EQ(server.Base() + L"/export/software-ratings.dat", helper.DatabaseUrl());
    ASSERT_TRUE(Reg_DeleteValue(HKEY_LOCAL_MACHINE, PRODUCT_KEY, RATING_SERVER_VALUE));
    EXPECT_EQ(RATING_SERVER_DEFAULT, helper.ServerAddress());
}

// A good answer replaces the old file completely. Code 0 means success. The "_new" file the
// download goes through is gone afterwards. The lookup with "acmeeditor" finds the line written as
// "ACMEEDITOR".
TEST_F(RatingHelper, DownloadReplacesTheDatabase) {
    const std::wstring db = helper.DatabaseFile();
    EXPECT_EQ(helper.DataFolder + L"\\ratings_Software.dat", db);
    WriteAll(db, "OLD=1.0;3\r\n");
    server.Set("/export/software-ratings.dat", {200, "OK", "ACMEEDITOR=4.5;120\r\nPLAYER=1.25;7\r\n"});
    int code = -1;
    std::wstring reason;
    ASSERT_TRUE(helper.Download_DB(code, reason, work)) << std::string(reason.begin(), reason.end());
    EXPECT_EQ(0, code);
    EXPECT_EQ("ACMEEDITOR=4.5;120\r\nPLAYER=1.25;7\r\n", zqtest::read_file(db));
    EXPECT_FALSE(File_Exists(helper.DataFolder + L"\\ratings_Software_new.dat"));
    TRatingDatabase read;
    ASSERT_TRUE(read.Load(db));
    EXPECT_FLOAT_EQ(4.5f, read.SoftwareRatingOf(L"acmeeditor").Rating);
}

// A deadline of 800 ms lets the answer delayed by 3000 ms time out quickly. In each case the
// earlier file must come through byte for byte, no "_new" file may be left and no request may stay
// open.
TEST_F(RatingHelper, BadAnswersLeaveTheEarlierDatabaseAndSayWhy) {
    const std::wstring db = helper.DatabaseFile();
    const std::string old = "OLD=1.0;3\r\n";
    helper.DeadlineMs = 800;
    // code is the status the call should report: the HTTP status for an answer other than 200, and
    // 0 for every failure that arrives with a 200 or with no answer at all.
    struct Case {
        const char* what;
        LoopbackHttpServer::Answer answer;
        int code;
    } cases[] = {
        {"server error", {500, "Internal Server Error", "x"}, 500},
        {"not found", {404, "Not Found", ""}, 404},
        {"slow past the deadline", {200, "OK", "LATE=1;3\r\n", 3000}, 0},
        {"cut short", {200, "OK", std::string(2000, 'A') + "=1;3\r\n", 0, true}, 0},
        {"not the line format", {200, "OK", "<html><body>Maintenance</body></html>\r\n"}, 0},
        {"truncated line", {200, "OK", "A=4.5;12\r\nB=3."}, 0},
        {"binary", {200, "OK", std::string("A=1;3\r\n\0\0\0", 10)}, 0},
        {"empty", {200, "OK", ""}, 0},
        {"20 MB", {200, "OK", std::string(20u * 1024 * 1024, 'Z')}, 0},
    };
    // The old database is written again before every case, so a case that damaged the file cannot
    // hide behind a later case's check.
    for (const Case& c : cases) {
        WriteAll(db, old);
        server.Set("/export/software-ratings.dat", c.answer);
        int code = -1;
        std::wstring reason;
        EXPECT_FALSE(helper.Download_DB(code, reason, work)) << c.what;
        EXPECT_EQ(c.code, code) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_EQ(old, zqtest::read_file(db)) << c.what;
        EXPECT_FALSE(File_Exists(helper.DataFolder + L"\\ratings_Software_new.dat")) << c.what;
        EXPECT_EQ(nullptr, helper.CURRENT_HTTP) << c.what;
    }
    // For an error status, the reason is the server's own status text and nothing more.
    EXPECT_EQ(L"Not Found", [&] {
        server.Set("/export/software-ratings.dat", {404, "Not Found", ""});
        int code = 0;
        std::wstring reason;
        helper.Download_DB(code, reason, work);
        return reason;
    }());
    // With the server gone there is no HTTP status, so code stays 0 while the reason is still
    // filled and the file kept.
    server.Stop();
    WriteAll(db, old);
    int code = -1;
    std::wstring reason;
    EXPECT_FALSE(helper.Download_DB(code, reason, work));
    EXPECT_EQ(0, code);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(old, zqtest::read_file(db));
}

// The stop flag is already set when the call starts. The download gives up without touching the
// file, and once the flag is cleared the same work context downloads normally.
TEST_F(RatingHelper, ADownloadStopsWhenTheCallersWorkStops) {
    const std::wstring db = helper.DatabaseFile();
    WriteAll(db, "OLD=1.0;3\r\n");
    server.Set("/export/software-ratings.dat", {200, "OK", "ACMEEDITOR=4.5;120\r\n"});
    std::atomic<bool> stop{true};
    work.SetStopFlag(&stop);
    int code = -1;
    std::wstring reason;
    EXPECT_FALSE(helper.Download_DB(code, reason, work));
    EXPECT_EQ("OLD=1.0;3\r\n", zqtest::read_file(db));
    stop = false;
    EXPECT_TRUE(helper.Download_DB(code, reason, work));
}

// The MachineGuid is stored with blanks around it, and the uniqueid field carries it trimmed.
TEST_F(RatingHelper, AVoteReachesTheServerInTheAgreedFormat) {
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                                L" 1b2c3d4e-0000-1111-2222-333344445555 "));
    server.Set("/rateSoftware", {200, "OK", "thanks"});
    EXPECT_TRUE(helper.RateThis(L"ACMEEDITOR", 4, 0, work));
    const auto requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST", requests[0].Method);
    EXPECT_EQ("/rateSoftware", requests[0].Target);
    // Every field is "&*name=value" and the fields are joined by CR LF, with no line end after the
    // last one. The request body is the Base64 of exactly this text, which is what Rating_VoteText
    // builds.
    const std::string text = "&*uniqueid=1b2c3d4e-0000-1111-2222-333344445555\r\n&*ID=ACMEEDITOR\r\n&*Rating=4";
    EXPECT_EQ(Http_Base64(text), requests[0].Body);
    EXPECT_EQ(text, Rating_VoteText(TRatingType::ratingType_Software, L"1b2c3d4e-0000-1111-2222-333344445555",
                                    L"ACMEEDITOR", 4, 0));
}

// Only a 200 counts as delivered. An empty ID, a rating of 0, a rating of 99 and an unknown kind
// are all refused before any request goes out, so the server sees just the two votes with real
// ratings.
TEST_F(RatingHelper, AVoteCountsOnlyWhenTheServerAnswered200) {
    server.Set("/rateSoftware", {500, "Internal Server Error", ""});
    EXPECT_FALSE(helper.RateThis(L"ACMEEDITOR", 2, 0, work));
    server.Set("/rateSoftware", {200, "OK", ""});
    EXPECT_TRUE(helper.RateThis(L"ACMEEDITOR", 2, 0, work));
    EXPECT_FALSE(helper.RateThis(L"", 2, 0, work));   // no ID: nothing to rate
    EXPECT_FALSE(helper.RateThis(L"ACMEEDITOR", 0, 0, work));
    EXPECT_FALSE(helper.RateThis(L"ACMEEDITOR", 99, 0, work));  // the dialog's "cancelled"
    EXPECT_EQ(2u, server.Requests().size());
    TRatingHelper unknown(TRatingType::ratingType_Unknown);
    EXPECT_FALSE(unknown.RateThis(L"ACMEEDITOR", 3, 0, work));
    EXPECT_EQ(2u, server.Requests().size());
    server.Stop();
    EXPECT_FALSE(helper.RateThis(L"ACMEEDITOR", 2, 0, work));
}

// Add-on votes go to "/rateAddOn" instead of "/rateSoftware". The browser number passed as the
// last argument becomes a Browser field, and the machine id in the body is the one MachineId
// returns.
TEST_F(RatingHelper, AddOnVotesNameTheBrowserAndGoToTheirPath) {
    TRatingHelper addons(TRatingType::ratingType_ToolBars);
    server.Set("/rateAddOn", {200, "OK", ""});
    ASSERT_TRUE(addons.RateThis(L"{ext-1}", 5, 3, work));
    const auto requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("/rateAddOn", requests[0].Target);
    EXPECT_EQ(Http_Base64(Rating_VoteText(TRatingType::ratingType_ToolBars, addons.MachineId(), L"{ext-1}", 5, 3)),
              requests[0].Body);
    EXPECT_NE(std::string::npos,
              Rating_VoteText(TRatingType::ratingType_ToolBars, L"M", L"X", 5, 3).find("\r\n&*Browser=3"));
}

// Rating_CleanField drops CR, LF and every "&*" pair. A pair that forms once another is removed
// goes too, so "&&**x" ends as "x". A lone "&" or "*" stays.
TEST(RatingVoteText, FieldsLoseLineBreaksAndLineMarkers) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"PLAIN", L"PLAIN"},
        {L"A\r\n&*Rating=5", L"ARating=5"},
        {L"&&**x", L"x"},
        {L"a&b*c", L"a&b*c"},
        {L"\n\r", L""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(out, Rating_CleanField(in));
    // Cleaning applies to the machine id as well. An ID that carries its own "&*Rating=5" line
    // cannot add a second rating field; its text simply joins the ID value.
    EXPECT_EQ("&*uniqueid=M\r\n&*ID=EVILRating=5\r\n&*Rating=1",
              Rating_VoteText(TRatingType::ratingType_Software, L"M\r\n", L"EVIL\r\n&*Rating=5", 1, 0));
}

// With no PartnerID value the partner is 0. The sender block always comes first, in the order
// uniqueid, Version, Language, SysLanguage, PartnerID, OS, each field ending in CR LF.
TEST_F(RatingHelper, AutostartAndServiceVotesCarryTheSender) {
    EXPECT_EQ(0u, Rating_PartnerID(HKEY_LOCAL_MACHINE, PRODUCT_KEY));
    ASSERT_TRUE(Reg_WriteInteger(HKEY_LOCAL_MACHINE, PRODUCT_KEY, L"PartnerID", 4711));
    TStartupVoteSender s{L"M", L"de-de", L"de-at", Rating_PartnerID(HKEY_LOCAL_MACHINE, PRODUCT_KEY), L"6.1"};
    const std::string sender =
        "&*uniqueid=M\r\n&*Version=7.00.10\r\n&*Language=de-de\r\n&*SysLanguage=de-at\r\n&*PartnerID=4711\r\n"
        "&*OS=6.1\r\n";
    // With a company the hash stays out; the rating follows the md5 field directly.
    EXPECT_EQ(sender + "&*exe_name=tool.exe\r\n&*company=Acme\r\n&*filedesc=Tool\r\n&*md5=&*Rating=2",
              Rating_AutostartVoteText(s, L"tool.exe", L"Acme", L"Tool", L"ABC", 2));
    EXPECT_EQ(sender + "&*exe_name=x.exe\r\n&*company=\r\n&*filedesc=X\r\n&*md5=ABC&*Rating=5",
              Rating_AutostartVoteText(s, L"x.exe", L"", L"X", L"ABC", 5));
    // Like the md5 field, the display name has no line end before "&*Rating". The display name is
    // cleaned just as a generic vote's fields are, so the injected rating is only text.
    EXPECT_EQ(sender + "&*ServiceID=Spooler\r\n&*Displayname=Print SpoolerRating=1&*Rating=1",
              Rating_ServiceVoteText(s, L"Spooler", L"Print Spooler\r\n&*Rating=1", 1));
    // The startup service address has its own setting and default, and a trailing "/" is dropped
    // just as it is for the rating server.
    EXPECT_EQ(STARTUP_RATING_SERVER_DEFAULT, helper.StartupServerAddress());
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, PRODUCT_KEY, STARTUP_RATING_SERVER_VALUE, L"http://h:81/"));
    EXPECT_EQ(L"http://h:81", helper.StartupServerAddress());
}

TEST(RatingVoteText, EncodedVoteAddressesKeepBase64Intact) {
    // Base64 of these bytes is "+//+" and "Zg==": all three special characters.
    EXPECT_EQ(L"https://s.example/startup/?encoded=%2B%2F%2F%2B",
              Rating_EncodedVoteUrl(L"https://s.example/", L"/startup/", "\xfb\xff\xfe"));
    // A base with or without a trailing "/" gives a single "/" before the path. "+", "/" and "="
    // are sent as %2B, %2F and %3D so that the query keeps them as data.
    EXPECT_EQ(L"https://s.example/services/?encoded=Zg%3D%3D",
              Rating_EncodedVoteUrl(L"https://s.example", L"/services/", "f"));
}

// The scratch key has no MachineGuid at first, so the helper makes a braced GUID (38 characters),
// stores it under Preloading\ID and returns that same value on later calls. A stored ID is trimmed
// of blanks. Once a MachineGuid exists it wins over the stored ID, also trimmed, here of a tab.
TEST_F(RatingHelper, MachineIdComesFromTheSystemOrIsCreatedOnce) {
    static constexpr wchar_t preloading[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Preloading";
    const std::wstring made = helper.MachineId();
    ASSERT_EQ(38u, made.size());
    EXPECT_EQ(L'{', made.front());
    EXPECT_EQ(made, Reg_ReadString(HKEY_LOCAL_MACHINE, preloading, L"ID"));
    EXPECT_EQ(made, helper.MachineId());
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, preloading, L"ID", L"  kept-id "));
    EXPECT_EQ(L"kept-id", helper.MachineId());
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid", L"guid\t"));
    EXPECT_EQ(L"guid", helper.MachineId());
}

// Browser 0 uses the plugins key itself, while 1 to 4 each get their own subkey. An unknown kind
// records under Votings directly. A rated object is a value of 1 named after the object, and
// deleting it after each case keeps every case starting unrated.
TEST_F(RatingHelper, RatedObjectsAreRememberedPerKindAndBrowser) {
    struct Case {
        TRatingType type;
        int browser;
        const wchar_t* key;
    } cases[] = {
        {TRatingType::ratingType_Software, 0, L"Votings\\Software"},
        {TRatingType::ratingType_Apps, 0, L"Votings\\Apps"},
        {TRatingType::ratingType_ToolBars, 0, L"Votings\\plugins"},
        {TRatingType::ratingType_ToolBars, 1, L"Votings\\plugins\\Opera"},
        {TRatingType::ratingType_ToolBars, 2, L"Votings\\plugins\\FireFox"},
        {TRatingType::ratingType_ToolBars, 3, L"Votings\\plugins\\Chrome"},
        {TRatingType::ratingType_ToolBars, 4, L"Votings\\plugins\\Edge"},
        {TRatingType::ratingType_Unknown, 0, L"Votings"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.key, Rating_VotingsKey(c.type, c.browser));
        TRatingHelper h(c.type);
        EXPECT_FALSE(h.Rating_isAlreadyRatedByThisUser(L"OBJ", c.browser));
        h.Rating_MarkAsRated(L"OBJ", c.browser);
        EXPECT_TRUE(h.Rating_isAlreadyRatedByThisUser(L"OBJ", c.browser));
        EXPECT_EQ(1, Reg_ReadInteger(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\" + c.key, L"OBJ"));
        ASSERT_TRUE(Reg_DeleteValue(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\" + c.key, L"OBJ"));
    }
    // An empty object name is neither recorded nor reported as rated.
    helper.Rating_MarkAsRated(L"", 0);
    EXPECT_FALSE(helper.Rating_isAlreadyRatedByThisUser(L"", 0));
}

TEST_F(RatingHelper, TheDailyDownloadIsOfferedAgainTheNextDay) {
    // Day 1 is 1 January of year 1. The gap from 1970-01-01 to 2000-01-01 is 730120 - 719163 =
    // 10957 days, which is 30 years of 365 days plus the 7 leap days from 1972 to 1996.
    EXPECT_EQ(1, Rating_DayNumber(Day(1, 1, 1)));
    EXPECT_EQ(693594, Rating_DayNumber(Day(1899, 12, 30)));
    EXPECT_EQ(719163, Rating_DayNumber(Day(1970, 1, 1)));
    EXPECT_EQ(730120, Rating_DayNumber(Day(2000, 1, 1)));
    SYSTEMTIME today = Day(2026, 3, 1);
    // Today is injected, so the check depends only on the day set here and never on the real
    // clock.
    helper.Today = [&] { return today; };
    EXPECT_FALSE(helper.Download_DB_DoneForToday());
    helper.Download_DB_Mark_as_DoneForToday();
    EXPECT_TRUE(helper.Download_DB_DoneForToday());
    // The mark is the day number, stored under a value whose name carries the kind.
    EXPECT_EQ(Rating_DayNumber(today),
              Reg_ReadInteger(HKEY_LOCAL_MACHINE, PRODUCT_KEY, L"LastDownload_DB_Software"));
    today = Day(2026, 3, 2);
    EXPECT_FALSE(helper.Download_DB_DoneForToday());
    TRatingHelper apps(TRatingType::ratingType_Apps);
    apps.Today = helper.Today;
    EXPECT_FALSE(apps.Download_DB_DoneForToday());  // each kind has its own day
}

// A software line is "name=rating;votes", and the blank lines left by "\n\r\n" are allowed. A
// toolbar line needs three numbers after the "=". A rating above the best vote (7) or an empty
// name rejects the whole file and fills why.
TEST(RatingDatabaseCheck, LineFormatsOfTheKinds) {
    std::wstring why;
    EXPECT_TRUE(Rating_DatabaseIsValid(TRatingType::ratingType_Software, "A=4.5;12\r\nB=0;0\n\r\n", why));
    EXPECT_TRUE(Rating_DatabaseIsValid(TRatingType::ratingType_ToolBars, "X=3.25;2;40\r\n", why));
    EXPECT_FALSE(Rating_DatabaseIsValid(TRatingType::ratingType_ToolBars, "X=3.25;40\r\n", why));
    EXPECT_FALSE(Rating_DatabaseIsValid(TRatingType::ratingType_Software, "A=7;12\r\n", why));
    EXPECT_FALSE(Rating_DatabaseIsValid(TRatingType::ratingType_Software, "=4;12\r\n", why));
    EXPECT_FALSE(why.empty());
    // The autostart database's readers skip odd lines; one of its six fields must be there.
    EXPECT_TRUE(Rating_DatabaseIsValid(TRatingType::ratingType_Startup, "header\r\n;Acme;a.exe;A;3;4.5\r\n", why));
    EXPECT_FALSE(Rating_DatabaseIsValid(TRatingType::ratingType_Startup, "<html>\r\n</html>\r\n", why));
    EXPECT_FALSE(Rating_DatabaseIsValid(TRatingType::ratingType_Startup, ";Acme;a.exe;A;3\r\n", why));
}

// The autostart kind takes its file name, its URL and its done-for-today value name from its own
// service. Its download still goes through a "_new" file that is not left behind.
TEST_F(RatingHelper, TheAutostartDatabaseComesFromItsOwnService) {
    TRatingHelper startup(TRatingType::ratingType_Startup);
    startup.DataFolder = helper.DataFolder;
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, PRODUCT_KEY, STARTUP_RATING_SERVER_VALUE, server.Base()));
    EXPECT_EQ(helper.DataFolder + L"\\startup.dat", startup.DatabaseFile());
    EXPECT_EQ(server.Base() + L"/export/startup.dat", startup.DatabaseUrl());
    server.Set("/export/startup.dat", {200, "OK", ";Acme;a.exe;A;3;4.5\r\n"});
    int code = 0;
    std::wstring why;
    ASSERT_TRUE(startup.Download_DB(code, why, work)) << why;
    startup.Download_DB_Mark_as_DoneForToday();
    EXPECT_TRUE(Reg_ValueExists(HKEY_LOCAL_MACHINE, PRODUCT_KEY, L"LastDownload_ST"));
    EXPECT_FALSE(File_Exists(helper.DataFolder + L"\\startup_new.dat"));
    // Its votes carry the entry's fields in the address, not an id in a body.
    EXPECT_FALSE(startup.RateThis(L"a.exe", 3, 0, work));
}

// The services kind shares the startup server setting, but has its own file name and its own mark
// value, "LastDownload_SM".
TEST_F(RatingHelper, TheServicesListComesFromTheAutostartRatingService) {
    TRatingHelper services(TRatingType::ratingType_Services);
    services.DataFolder = helper.DataFolder;
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, PRODUCT_KEY, STARTUP_RATING_SERVER_VALUE, server.Base()));
    EXPECT_EQ(server.Base() + L"/export/services.dat", services.DatabaseUrl());
    EXPECT_EQ(helper.DataFolder + L"\\services.dat", services.DatabaseFile());
    server.Set("/export/services.dat", {200, "OK", "Spooler;12;3.25\r\nFax;2;0\r\n"});
    int code = 0;
    std::wstring reason;
    ASSERT_TRUE(services.Download_DB(code, reason, work)) << reason;
    EXPECT_EQ("Spooler;12;3.25\r\nFax;2;0\r\n", zqtest::read_file(services.DatabaseFile()));
    services.Download_DB_Mark_as_DoneForToday();
    EXPECT_TRUE(Reg_ValueExists(HKEY_LOCAL_MACHINE, PRODUCT_KEY, L"LastDownload_SM"));
    // A page that is no list keeps the old one.
    server.Set("/export/services.dat", {200, "OK", "<html>\r\n"});
    EXPECT_FALSE(services.Download_DB(code, reason, work));
    EXPECT_EQ("Spooler;12;3.25\r\nFax;2;0\r\n", zqtest::read_file(services.DatabaseFile()));
    // Service votes go by address with their sender, never through the generic vote.
    EXPECT_FALSE(services.RateThis(L"Spooler", 4, 0, work));
    // Only the two downloads reached the server; the refused vote sent nothing.
    EXPECT_EQ(2u, server.Requests().size());
}

// An autostart or service vote by address: the service's first answer line decides the
// answer, an answer file left from before never counts, and none is left afterwards.
TEST_F(RatingHelper, AVoteByAddressReadsTheAnswerAndLeavesNoAnswerFile) {
    using V = TRatingHelper::VoteAnswer;
    // delivered is what SendVoteByAddress should return, and expected is the answer it should
    // report. The answer is read only from the first line, trimmed, where 200, 300 and 500 are the
    // three known codes.
    struct Case {
        const char* what;
        LoopbackHttpServer::Answer answer;
        bool delivered;
        V expected;
    } cases[] = {
        {"thanks", {200, "OK", "200\r\nmore"}, true, V::Thanks},
        {"already voted, blanks around", {200, "OK", " 300 \n"}, true, V::AlreadyVoted},
        {"refused, no line end", {200, "OK", "500"}, true, V::Refused},
        {"unknown answer", {200, "OK", "OK\r\n"}, true, V::None},
        {"empty answer", {200, "OK", ""}, true, V::None},
        {"server error", {500, "Internal Server Error", "200\r\n"}, false, V::None},
    };
    // The encoded part is only there to form an address; the server's answer is set per case, and
    // the address is the same for every case.
    const std::wstring url = server.Base() + L"/services/?encoded=AAAA";
    EXPECT_EQ(helper.AnswerFile(), helper.DataFolder + L"\\ratingfile.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An answer file with "200" is left in place on purpose. If it were read, the unknown,
        // empty and error cases would wrongly report Thanks.
        WriteAll(helper.AnswerFile(), "200\r\n");  // an earlier vote's
        server.Set("/services/", c.answer);
        // Starting from Thanks proves that the call itself writes None when no known answer came
        // back.
        V answer = V::Thanks;
        int code = -1;
        std::wstring reason;
        EXPECT_EQ(helper.SendVoteByAddress(url, answer, code, reason, work), c.delivered);
        EXPECT_EQ(answer, c.expected);
        // A delivered vote reports code 0, and a failed one reports the server's HTTP status.
        EXPECT_EQ(code, c.delivered ? 0 : c.answer.Status);
        EXPECT_FALSE(File_Exists(helper.AnswerFile()));
    }
}
