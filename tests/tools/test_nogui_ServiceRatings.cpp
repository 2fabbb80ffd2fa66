// The services' rating and protected lists on temp folders joined to the service list, and
// the rules of the list built on them: rated, useless, filters, counters and sorting.
#include "nogui_ServiceRatings.h"

#include "test_support.h"

#include <gtest/gtest.h>

using zqtest::TempDir;

namespace {

// Builds one service entry for the tests: autostart defaults to 3 and status to 1, and a null
// display name falls back to the registry name, so a case can give just one name.
std::unique_ptr<TTreeData_Dienst> Service(const wchar_t* regName, int32_t autostart = 3, int32_t status = 1,
                                          const wchar_t* name = nullptr, const wchar_t* description = L"") {
    auto d = std::make_unique<TTreeData_Dienst>();
    d->RegName = regName;
    d->Name = name ? name : regName;
    d->Beschreibung = description;
    d->Autostart = autostart;
    d->Status = status;
    return d;
}

} // namespace

// The rating file's lines are name;count;average, with both CRLF and bare LF endings. RPCSS
// reaches RpcSs and AUDIO reaches audio whatever the case, and of the two audio lines the later
// one wins with 8 votes and 1.5. Fax's line leaves it with no count, Other has no line at all, and
// the protected RpcSs keeps the 99 set beforehand and gets no count.
TEST(ServiceRatingJoin, ProtectedServicesKeepTheirMarkAndGetNoRating) {
    TempDir dir;
    TServiceRatings ratings(dir.path());
    ASSERT_TRUE(zqtest::write_file(ratings.RatingFile(),
                                   "RPCSS;50;4.5\r\nAudio;7;1.25\r\nFax;2;1\r\nAUDIO;8;1.5\nSpooler;4;4.756\r\n"));

    std::vector<std::unique_ptr<TTreeData_Dienst>> services;
    services.push_back(Service(L"RpcSs", 2, 4));
    services.push_back(Service(L"audio", 2, 4));
    services.push_back(Service(L"Fax"));
    services.push_back(Service(L"Spooler"));
    services.push_back(Service(L"Other"));
    services[0]->Untouchable = true;
    services[0]->Community_average = 99.0f;

    ratings.LoadRatings();
    // The join reports 2, the entries it rated, which are audio and Spooler; the protected RpcSs,
    // the Fax line and the unlisted Other add nothing.
    EXPECT_EQ(Services_JoinRatings(ratings, services), 2);
    EXPECT_FLOAT_EQ(services[0]->Community_average, 99.0f);
    EXPECT_EQ(services[0]->Community_count, 0);
    EXPECT_EQ(services[1]->Community_count, 8);  // the later line of a name
    EXPECT_FLOAT_EQ(services[1]->Community_average, 1.5f);
    EXPECT_EQ(services[2]->Community_count, 0);
    EXPECT_EQ(services[3]->Community_count, 4);
    // The file's 4.756 comes back as 4.76, rounded to two decimal places.
    EXPECT_FLOAT_EQ(services[3]->Community_average, 4.76f);
    EXPECT_EQ(services[4]->Community_count, 0);
}

// The unneeded rule, traced on these entries: start types 2 and 99 pass and 3 does not, 3 votes
// pass and 2 do not, and the average must be no higher than 1.5. ManualBad has AutoBad's votes and
// average but start type 3, and Few has the low average but only 2 votes.
TEST(ServiceRules, UselessRatedFiltersAndCounts) {
    std::vector<std::unique_ptr<TTreeData_Dienst>> services;
    services.push_back(Service(L"AutoBad", 2, 4, L"Audio Helper", L"Plays sound"));     // useless, running
    services.push_back(Service(L"DelayedBad", 99, 1, L"Delayed", L"plays AUDIO later")); // useless
    services.push_back(Service(L"ManualBad", 3, 1, L"Manual"));                          // bad but manual
    services.push_back(Service(L"Good", 4, 1, L"Good"));
    services.push_back(Service(L"Few", 2, 4, L"Few votes"));
    services.push_back(Service(L"Needed", 2, 4, L"Needed"));
    services[0]->Community_count = 3, services[0]->Community_average = 1.5f;
    services[1]->Community_count = 9, services[1]->Community_average = 1.0f;
    services[2]->Community_count = 3, services[2]->Community_average = 1.5f;
    services[3]->Community_count = 3, services[3]->Community_average = 4.0f;
    services[4]->Community_count = 2, services[4]->Community_average = 1.0f;
    services[5]->Untouchable = true, services[5]->Community_average = 99.0f;

    EXPECT_TRUE(is_Unneeded(*services[0]));
    EXPECT_TRUE(is_Unneeded(*services[1]));
    EXPECT_FALSE(is_Unneeded(*services[2]));
    EXPECT_FALSE(is_Unneeded(*services[4]));
    // 1.51 lies just above the limit and turns AutoBad's result to false; the next line puts 1.5
    // back for the counts below.
    services[0]->Community_average = 1.51f;
    EXPECT_FALSE(is_Unneeded(*services[0]));
    services[0]->Community_average = 1.5f;
    EXPECT_EQ(Count_Running_Unneeded(services), 2);

    // all, running, protected, rated, not rated, useless
    EXPECT_EQ(Dienst_FilterCounts(services), (std::vector<int>{6, 3, 1, 4, 1, 2}));
    // Search looks in the name and in the description, regardless of case. A query longer than the
    // name does not match it, and an empty query matches.
    EXPECT_TRUE(Dienst_MatchesSearch(*services[0], L"audio"));
    EXPECT_TRUE(Dienst_MatchesSearch(*services[1], L"Audio"));  // in the description
    EXPECT_FALSE(Dienst_MatchesSearch(*services[2], L"audio"));
    EXPECT_FALSE(Dienst_MatchesSearch(*services[3], L"Good service"));  // longer than the name
    EXPECT_TRUE(Dienst_MatchesSearch(*services[3], L""));

    // Compare_Dienst orders by the given column: names without regard to case, start type 99 after
    // 2, a service with status 1 before one with status 4, and the protected entry's 99 average
    // after Good's 4.0.
    EXPECT_LT(Compare_Dienst(*services[0], *services[1], colService), 0);  // "AUDIO HELPER" < "DELAYED"
    EXPECT_GT(Compare_Dienst(*services[1], *services[0], colStartType), 0);
    EXPECT_LT(Compare_Dienst(*services[2], *services[0], colRunning), 0);
    EXPECT_GT(Compare_Dienst(*services[5], *services[3], colRating), 0);
    // Equal averages by the votes.
    EXPECT_EQ(Compare_Dienst(*services[0], *services[2], colRating), 0);
    // AutoBad and ManualBad both average 1.5 with 3 votes, so they compare equal. With 4 votes
    // ManualBad moves after AutoBad, so equal averages are ordered by rising vote count.
    services[2]->Community_count = 4;
    EXPECT_LT(Compare_Dienst(*services[0], *services[2], colRating), 0);
    EXPECT_EQ(Compare_Dienst(*services[0], *services[0], colRating), 0);
}
