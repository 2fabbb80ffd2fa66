// The autostart and service rating lists on temp folders: which lines may rate, what their
// figures become, how the files are read (order, encoding, size) and the protected services.
#include "nogui_RatingLists.h"

#include "test_support.h"

#include <gtest/gtest.h>

using zqtest::TempDir;

// Halves round away from zero, as 2.125 (exact in binary) becoming 2.13 shows. The input
// 1.005000001 is used because the double nearest 1.005 lies just below it and would round down.
TEST(RatingLists, FiguresRoundToTwoDecimalsHalvesAwayFromZero) {
    EXPECT_FLOAT_EQ(Rating_Round2(1.005000001), 1.01f);
    EXPECT_FLOAT_EQ(Rating_Round2(3.14159), 3.14f);
    EXPECT_FLOAT_EQ(Rating_Round2(2.125), 2.13f);
    EXPECT_FLOAT_EQ(Rating_Round2(4.567), 4.57f);
}

// A usable startup line has exactly six ";" fields. Votes must be a plain decimal whole number
// above 2. The rating must be a plain decimal with "." that, once rounded to two places, is above
// 0 and at most 5. The first field may be anything, even empty, and a trailing CR or CR LF is
// allowed.
TEST(RatingLists, StartupLinesRateOnlyWithSixFieldsMoreThanTwoVotesAndARating) {
    const std::wstring longName(RATING_LIST_MAX_LINE, L'x');
    struct Case {
        std::wstring line;
        bool usable;
        int32_t votes;
        float rating;
    };
    // Lines holding a NUL or longer than RATING_LIST_MAX_LINE are rejected whole.
    const Case cases[] = {
        {L"abc;Acme;tool.exe;Tool;12;4.567", true, 12, 4.57f},
        {L";Acme;tool.exe;Tool;3;1.6\r", true, 3, 1.6f},
        {L";Acme;tool.exe;Tool;3;2.125\r\n", true, 3, 2.13f},
        {L";Acme;tool.exe;Tool;2;5", false, 0, 0},           // 2 votes are too few
        {L";Acme;tool.exe;Tool;3;0", false, 0, 0},           // no rating
        {L";Acme;tool.exe;Tool;3;0.004", false, 0, 0},       // none once rounded
        {L";Acme;tool.exe;Tool;many;4,5", false, 0, 0},
        {L";Acme;tool.exe;Tool;3;4,5", false, 0, 0},         // "." is the separator
        {L";Acme;tool.exe;Tool;3", false, 0, 0},
        {L";Acme;tool.exe;Tool;3;4;extra", false, 0, 0},
        {L"<html>", false, 0, 0},
        {L"", false, 0, 0},
        // Lines the rating service never writes.
        {L";Acme;tool.exe;Tool;3.0;4", false, 0, 0},         // votes are whole numbers
        {L";Acme;tool.exe;Tool;0x10;4", false, 0, 0},
        {L";Acme;tool.exe;Tool;-3;4", false, 0, 0},
        {L";Acme;tool.exe;Tool;3;5.5", false, 0, 0},         // above the best vote
        {L";Acme;tool.exe;Tool;3;4e0", false, 0, 0},
        {std::wstring(L";Ac\0me;tool.exe;Tool;3;4", 24), false, 0, 0},
        {L";Acme;" + longName + L";Tool;3;4", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Only the first 60 characters go into the trace, because one line here is longer than
        // RATING_LIST_MAX_LINE.
        SCOPED_TRACE(testing::PrintToString(c.line.substr(0, 60)));
        TStartupRatingLine line;
        ASSERT_EQ(Rating_ParseStartupLine(c.line, line), c.usable);
        // Fields of a rejected line are never read, so nothing is assumed about what a failed
        // parse leaves in line.
        if (!c.usable) continue;
        EXPECT_EQ(line.Votes, c.votes);
        EXPECT_FLOAT_EQ(line.Rating, c.rating);
    }

    // Blanks around every field are trimmed, while blanks inside a field, as in "Acme Inc.", stay.
    TStartupRatingLine line;
    ASSERT_TRUE(Rating_ParseStartupLine(L" D41D8CD98F00B204E9800998ECF8427E ; Acme Inc. ; tool.exe ; The Tool ; 3 ; 4 ",
                                        line));
    EXPECT_EQ(line.Md5, L"D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(line.Company, L"Acme Inc.");
    EXPECT_EQ(line.ExeName, L"tool.exe");
    EXPECT_EQ(line.FileDesc, L"The Tool");
}

// A usable service line is "name;votes;average": exactly two separators, a non-empty name and
// votes of decimal digits only (no sign) that fit the 32-bit field. The average, once rounded to
// two places, must be above 0 and at most 5; 4.004999 rounds to 4.0 and still counts.
TEST(RatingLists, ServiceLinesRateOnlyWithANameMoreThanTwoVotesAndAnAverage) {
    struct Case {
        std::wstring line;
        bool usable;
        const wchar_t* name;
        int32_t votes;
        float average;
    };
    const Case cases[] = {
        {L"Spooler;12;3.25", true, L"Spooler", 12, 3.25f},
        {L" Audiosrv ; 3 ; 1.5 ", true, L"Audiosrv", 3, 1.5f},
        {L"Fax;3;2.125", true, L"Fax", 3, 2.13f},  // halves away from zero
        {L"Fax;3;4.004999", true, L"Fax", 3, 4.0f},
        {L"Fax;3;5\r\n", true, L"Fax", 3, 5.0f},
        {L"Fax;2;4", false, L"", 0, 0},            // 2 votes are too few
        {L"Fax;3;0", false, L"", 0, 0},            // no average
        {L"Fax;3;-1", false, L"", 0, 0},
        {L";9;4", false, L"", 0, 0},               // no name
        {L"Fax;9", false, L"", 0, 0},              // one separator
        {L"Fax=4;9", false, L"", 0, 0},
        {L"Fax;x;4", false, L"", 0, 0},
        {L"Fax;9;4,5", false, L"", 0, 0},          // "." is the separator
        {L"Fax;9;4;1", false, L"", 0, 0},
        {L"", false, L"", 0, 0},
        // Lines the rating service never writes.
        {L"Fax;0x10;4", false, L"", 0, 0},         // votes are decimal
        {L"Fax;$10;4", false, L"", 0, 0},
        {L"Fax;+5;4", false, L"", 0, 0},
        {L"Fax;99999999999;4", false, L"", 0, 0},
        {L"Fax;3;5.01", false, L"", 0, 0},         // above the best vote
        {L"Fax;3;99", false, L"", 0, 0},           // what marks a protected service
        {L"Fax;3;0.004", false, L"", 0, 0},        // none once rounded
        {std::wstring(L"Fax\0;3;4", 8), false, L"", 0, 0},
        {std::wstring(RATING_LIST_MAX_LINE, L'S') + L";3;4", false, L"", 0, 0},
    };
    // The name, votes and average are checked only for usable lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line.substr(0, 60)));
        TServiceRatingLine line;
        ASSERT_EQ(Rating_ParseServiceLine(c.line, line), c.usable);
        if (!c.usable) continue;
        EXPECT_EQ(line.Name, c.name);
        EXPECT_EQ(line.Votes, c.votes);
        EXPECT_FLOAT_EQ(line.Average, c.average);
    }
}

// A missing file and an empty path both give an empty list rather than an error.
TEST(RatingLists, FilesGiveTheirUsableLinesInFileOrder) {
    TempDir dir;
    const std::wstring startup = dir / L"startup.dat";
    const std::wstring services = dir / L"services.dat";
    EXPECT_TRUE(Rating_ReadStartupList(startup).empty());  // missing
    EXPECT_TRUE(Rating_ReadServiceList(services).empty());
    EXPECT_TRUE(Rating_ReadStartupList(L"").empty());

    // Lines may end in CR LF or LF alone, and the last one needs no line end. Unusable lines ("not
    // a line", 2 votes) are dropped. Names differing only in case are both kept in file order, so
    // the list readers do not merge duplicates.
    ASSERT_TRUE(zqtest::write_file(startup, ";acme;b.exe;x;9;2.0\r\nnot a line\r\n;ACME;B.EXE;x;10;4.567\n;a;c.exe;x;2;5"));
    ASSERT_TRUE(zqtest::write_file(services, "Audio;7;1.25\r\nFax;2;1\r\nAUDIO;8;1.5\nSpooler;4;4.756"));
    const std::vector<TStartupRatingLine> st = Rating_ReadStartupList(startup);
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0].Votes, 9);
    EXPECT_EQ(st[1].ExeName, L"B.EXE");
    EXPECT_FLOAT_EQ(st[1].Rating, 4.57f);
    const std::vector<TServiceRatingLine> sm = Rating_ReadServiceList(services);
    ASSERT_EQ(sm.size(), 3u);
    EXPECT_EQ(sm[0].Name, L"Audio");
    EXPECT_EQ(sm[1].Name, L"AUDIO");
    EXPECT_EQ(sm[2].Name, L"Spooler");
    EXPECT_FLOAT_EQ(sm[2].Average, 4.76f);

    // UTF-8 when a byte-order mark says so, for both lists.
    ASSERT_TRUE(zqtest::write_file(startup, "\xEF\xBB\xBF;M\xC3\xBCller;m.exe;x;3;4\r\n"));
    ASSERT_TRUE(zqtest::write_file(services, "\xEF\xBB\xBF" "Dienst\xC3\xBC;3;4\r\n"));
    ASSERT_EQ(Rating_ReadStartupList(startup).size(), 1u);
    EXPECT_EQ(Rating_ReadStartupList(startup)[0].Company, L"M\u00FCller");
    ASSERT_EQ(Rating_ReadServiceList(services).size(), 1u);
    EXPECT_EQ(Rating_ReadServiceList(services)[0].Name, L"Dienst\u00FC");

    // A file larger than any download is no list, even where it starts like one.
    std::string big = "Spooler;4;4\r\n";
    // Only the file size is checked against the limit, before any line is read: one byte over
    // rejects everything, while exactly RATING_LIST_MAX_BYTES is read. The padding spaces form a
    // line that is not usable and is dropped.
    big.resize(static_cast<size_t>(RATING_LIST_MAX_BYTES) + 1, ' ');
    ASSERT_TRUE(zqtest::write_file(services, big));
    EXPECT_TRUE(Rating_ReadServiceList(services).empty());
    big.resize(static_cast<size_t>(RATING_LIST_MAX_BYTES));
    ASSERT_TRUE(zqtest::write_file(services, big));
    EXPECT_EQ(Rating_ReadServiceList(services).size(), 1u);
}

// TServiceRatings keeps both lists in the given folder. With neither file present, nothing is
// protected and no service is rated.
TEST(RatingLists, ServiceRatingsByNameAndTheProtectedServices) {
    TempDir dir;
    TServiceRatings ratings(dir.path());
    EXPECT_TRUE(ratings.LoadProtected().empty());  // no list: nothing protected
    ratings.LoadRatings();
    EXPECT_EQ(ratings.Find(L"Spooler"), nullptr);

    ASSERT_TRUE(zqtest::write_file(ratings.ProtectedFile(), "[Services]\r\nRpcSs\r\n\r\nplugplay\r\n"));
    // Every non-blank line becomes an upper-cased entry, including the "[Services]" header line;
    // blank lines are skipped.
    EXPECT_EQ(ratings.LoadProtected(), (std::set<std::wstring>{L"[SERVICES]", L"RPCSS", L"PLUGPLAY"}));

    ASSERT_TRUE(zqtest::write_file(ratings.RatingFile(), "Audio;7;1.25\r\nFax;2;1\r\nAUDIO;8;1.5\nSpooler;4;4.756\r\n"));
    ratings.LoadRatings();
    const TServiceRatingLine* audio = ratings.Find(L"audio");
    ASSERT_NE(audio, nullptr);
    // Find ignores case, and the later line wins when names differ only in case. Fax was dropped
    // for having 2 votes, so it is not found.
    EXPECT_EQ(audio->Votes, 8);  // the later line of a name
    EXPECT_FLOAT_EQ(audio->Average, 1.5f);
    EXPECT_EQ(ratings.Find(L"Fax"), nullptr);
    ASSERT_NE(ratings.Find(L"SPOOLER"), nullptr);

    // An empty list leaves every service unrated.
    ASSERT_TRUE(zqtest::write_file(ratings.RatingFile(), ""));
    // Loading again replaces the earlier ratings instead of adding to them, so the empty file
    // clears Spooler.
    ratings.LoadRatings();
    EXPECT_EQ(ratings.Find(L"Spooler"), nullptr);
}
