// The manual scan: the pattern groups (a table of names), the walk through the undelete
// engine's folder tree of a volume image and by enumeration (folders, which the engine
// does not open, are enumerated), the folders it skips, a link inside the tree, the
// fallback when the engine is missing and a stop.
#include "dc_test_support.h"

#include "link_test_support.h"
#include "standins/standins_test_support.h"
#include "standins/volume_image_support.h"

using namespace zqtest;

namespace {

const TDC_ManualPatterns& all_groups() {
    static const TDC_ManualPatterns p = [] {
        TDC_Options o;
        o.UserFilters = {L"*.log", L"foo*.txt", L"*.tmp"};
        return ManualPatterns_FromOptions(o);
    }();
    return p;
}

// Walks with the engine (true) or by enumeration (false).
class DcManualScan : public DcFixture, public testing::WithParamInterface<bool> {
protected:
    std::wstring root() const { return dir / L"drive\\"; }
    void use_engine() { dc.Places.UndeleteFolder = out_dir(); }
    void scan(const std::wstring& from = {}) {
        dc.ScanDrivesForPatterns(from.empty() ? root() : from, all_groups(), 20, !GetParam(), work);
    }
};

} // namespace

TEST(DcPatterns, GroupsFromOptions) {
    TDC_Options o;
    o.FormatBackup = false;
    o.FormatThumbsDB = false;
    o.UserFilters = {L"my*.Dat"};
    const TDC_ManualPatterns p = ManualPatterns_FromOptions(o);
    EXPECT_EQ(p.TmpPatterns, (std::vector<std::wstring>{L"*.TMP", L"*._MP", L"*.~MP"}));
    EXPECT_TRUE(p.BackupPatterns.empty());
    EXPECT_EQ(p.Backup2Patterns, (std::vector<std::wstring>{L"*.??~", L"*.~*", L"*~.*"}));
    EXPECT_TRUE(p.ThumbsPatterns.empty());
    EXPECT_EQ(p.UselessPatterns, (std::vector<std::wstring>{L"MSCREATE.DIR", L"*.$$$"}));
    EXPECT_EQ(p.UserPatterns, (std::vector<std::wstring>{L"MY*.DAT"}));
}

TEST(DcPatterns, MatchTable) {
    struct Case {
        const wchar_t* name;
        const wchar_t* path;
        std::vector<std::wstring> patterns;
        int index;
    };
    const Case cases[] = {
        {L"THUMBS.DB", L"C:\\X\\THUMBS.DB", {L"THUMBS.DB"}, 0},
        {L"THUMBS.DB.OLD", L"C:\\X\\THUMBS.DB.OLD", {L"THUMBS.DB"}, -1},
        {L"THUMBS.DB.OLD", L"C:\\X\\THUMBS.DB.OLD", {L"*.OLD", L"*.BAK"}, 0},
        {L"FOO1.TXT", L"C:\\FOO1.TXT", {L"FOO*.TXT"}, -1},          // no "*" first: equality only
        {L"FOO*.TXT", L"C:\\FOO*.TXT", {L"FOO*.TXT"}, 0},
        {L"A.TXT", L"C:\\DIR\\A.TXT", {L"C:\\DIR\\A.TXT"}, 0},      // or the whole path
        {L"SERVER.LOG", L"C:\\SERVER.LOG", {L"*.TMP", L"*.LOG"}, 1},
        {L"A.LOG", L"C:\\A.LOG", {L"*.TMP", L"", L"*.LOG"}, -1},    // an empty pattern ends the group
        {L"REPORT.DO~", L"C:\\REPORT.DO~", {L"*.??~"}, 0},
        {L"BOOK~.XLS", L"C:\\BOOK~.XLS", {L"*.~*", L"*~.*"}, 1},
        {L"a.tmp", L"C:\\a.tmp", {L"*.TMP"}, -1},                    // callers give upper case
    };
    for (const auto& c : cases)
        EXPECT_EQ(Patterns_Match(c.name, c.path, c.patterns), c.index) << testing::PrintToString(std::wstring(c.name));
}

TEST_P(DcManualScan, HitsOfThePatternGroups) {
    if (GetParam()) use_engine();
    for (const wchar_t* f : {L"Thumbs.db", L"thumbs.db.old", L"a\\setup.TMP", L"a\\b\\server.log", L"FOO1.TXT",
                             L"README", L"notes.txt", L"mscreate.dir", L"a\\x.$$$", L"a\\b\\c\\report.do~", L".tmp"})
        touch(root() + f);
    scan();
    EXPECT_EQ(found(), sorted({root() + L".tmp", root() + L"Thumbs.db", root() + L"thumbs.db.old", root() + L"a\\setup.TMP",
                               root() + L"a\\b\\server.log", root() + L"mscreate.dir", root() + L"a\\x.$$$",
                               root() + L"a\\b\\c\\report.do~"}));
    for (const auto& r : dc.Results) {
        EXPECT_EQ(r.TypeID, DC_TYPE_MANUAL);
        EXPECT_EQ(r.RootFolder(), root());
        EXPECT_EQ(r.Size, 1u); // queried for each hit
    }
    // A name of a group and of the user's own patterns counts in the group's category.
    EXPECT_EQ(result(root() + L"a\\setup.TMP")->TypeIndex, 20);
    EXPECT_EQ(result(root() + L"a\\b\\server.log")->TypeIndex, 21);
    EXPECT_EQ(result(root() + L".tmp")->Extension(), L"");
    EXPECT_EQ(result(root() + L"a\\x.$$$")->Extension(), L"$$$");
    EXPECT_GE(dc.FoldersScanned, 3u);
}

TEST_P(DcManualScan, SkipsTypeFoldersExceptionsAndLinks) {
    if (GetParam()) use_engine();
    touch(root() + L"scanned\\a.tmp");
    touch(root() + L"keep_out\\b.tmp");
    touch(root() + L"open\\c.tmp");
    touch(dir / L"elsewhere\\victim.tmp");
    LinkMaker links;
    const bool linked = links.make(root() + L"link", dir / L"elsewhere");
    // The type scan's folders come first; then the manual hits join the same results.
    auto t = type(3, 1, {root() + L"scanned"}, {L"*.log"});
    dc.FolderExceptions = {L"KEEP_OUT"};
    dc.ScanDriveCleanerTypes({t}, work);
    EXPECT_EQ(dc.TypeScannedFolders, std::vector<std::wstring>{root() + L"scanned\\"});
    scan();
    EXPECT_EQ(found(), std::vector<std::wstring>{root() + L"open\\c.tmp"});
    if (!linked) GTEST_SKIP() << "no folder link could be made here";
}

TEST_P(DcManualScan, StopEndsTheWalk) {
    if (GetParam()) use_engine();
    touch(root() + L"a\\x.tmp");
    scan();
    EXPECT_EQ(dc.Results.size(), 1u);
    dc.Results_Clear();
    stop = true;
    scan();
    EXPECT_TRUE(dc.Results.empty());
}

INSTANTIATE_TEST_SUITE_P(Walk, DcManualScan, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Engine" : "Enumeration"; });

TEST_F(DcFixture, ManualScanFallsBackWithoutTheEngine) {
    touch(dir / L"drive\\x.tmp");
    dc.Places.UndeleteFolder = dir / L"no_engine_here";
    dc.ScanDrivesForPatterns(dir / L"drive", all_groups(), 5, false, work);
    EXPECT_EQ(found(), std::vector<std::wstring>{dir / L"drive\\x.tmp"});
}

// A volume image as a drive: the engine reads its tree from the raw volume, deleted
// entries included, and the hits are the existing files of the drive.
TEST_F(DcFixture, ManualScanReadsTheDriveThroughTheEngine) {
    MappedImage image("fat16", true);
    if (!image.ok()) GTEST_SKIP() << image.reason();
    dc.Places.UndeleteFolder = out_dir();
    size_t reports = 0;
    work.SetProgressSink([&](const WorkProgress& p) { reports += p.Total == 1000u ? 1 : 0; });
    TDC_Options o;
    o.UserFilters = {L"*.bin"};
    dc.ScanDrivesForPatterns(image.root(), ManualPatterns_FromOptions(o), 5, false, work);
    EXPECT_GE(reports, 1u) << "the engine's scan reported no progress";
    // The image's deleted .bin files are not hits.
    EXPECT_EQ(found(), sorted({image.root() + L"sub\\b.bin", image.root() + L"sub\\filler.bin"}));
}

TEST_F(DcFixture, ManualScanThroughTheEngineStopsWhenAsked) {
    MappedImage image("fat16", true);
    if (!image.ok()) GTEST_SKIP() << image.reason();
    dc.Places.UndeleteFolder = out_dir();
    size_t reports = 0;
    // The first progress report of the engine's scan asks to stop: the engine gives no tree
    // and the drive is not enumerated instead.
    work.SetProgressSink([&](const WorkProgress& p) {
        ++reports;
        EXPECT_EQ(p.Total, 1000u);
        stop = true;
    });
    TDC_Options o;
    o.UserFilters = {L"*.*"};
    dc.ScanDrivesForPatterns(image.root(), ManualPatterns_FromOptions(o), 5, false, work);
    EXPECT_GE(reports, 1u);
    EXPECT_TRUE(dc.Results.empty());
}

// A drive letter of the test's own: the folders the manual scan never enters lie in a
// drive root, and only check-disk fragments are looked for in one.
TEST_F(DcFixture, MappedDrive) {
    const std::wstring target = dir / L"mapped";
    make_dirs(target);
    MappedDriveLetter mapped(target);
    if (mapped.Drive().empty()) GTEST_SKIP() << "no drive letter can be mapped here";
    const std::wstring drive = mapped.Drive();

    touch(drive + L"FILE0001.CHK");
    touch(drive + L"root.tmp");
    touch(drive + L"$Recycle.Bin\\S-1\\old.tmp");
    touch(drive + L"System Volume Information\\x.tmp");
    touch(drive + L"RECYCLER\\y.tmp");
    touch(drive + L"dir\\z.tmp");
    for (bool engine : {false, true}) {
        SCOPED_TRACE(engine ? "engine" : "enumeration");
        dc.ScanDriveCleanerTypes({type(10, 1, {drive, drive}, {L"file*.chk", L"*.TMP"}, false)}, work);
        EXPECT_EQ(found(), std::vector<std::wstring>{drive + L"FILE0001.CHK"});
        // The drive root is in the type's folders but too short to keep the manual scan out.
        EXPECT_EQ(dc.TypeScannedFolders, (std::vector<std::wstring>{drive}));
        dc.Places.UndeleteFolder = engine ? out_dir() : dir / L"none";
        dc.ScanDrivesForPatterns(drive, all_groups(), 5, false, work);
        EXPECT_EQ(found(), sorted({drive + L"FILE0001.CHK", drive + L"dir\\z.tmp", drive + L"root.tmp"}));
    }
}

// A mapped drive taken away while the scan runs: the scan ends normally with what it found
// before, the manual scan of the gone drive finds nothing, and the deletion of the files
// found there fails for each of them without marking one as deleted.
TEST_F(DcFixture, ADriveThatDisappearsDuringTheScan) {
    const std::wstring target = dir / L"vanishing";
    make_dirs(target);
    MappedDriveLetter mapped(target);
    if (mapped.Drive().empty()) GTEST_SKIP() << "no drive letter can be mapped here";
    const std::wstring drive = mapped.Drive();
    touch(drive + L"first\\a.tmp");
    touch(drive + L"first\\sub\\b.tmp");
    touch(drive + L"second\\c.tmp");
    touch(dir / L"local\\d.tmp");

    // The drive goes when the second type starts, after the first walked its folder.
    bool unmapped = false;
    work.SetProgressSink([&](const WorkProgress& p) {
        if (p.Item == L"Type 4") unmapped = mapped.Unmap();
    });
    auto second = type(4, 2, {drive + L"second", dir / L"local"}, {L"*.tmp", L"*.tmp"});
    second.RemoveEmptySubDirs = {true, false};
    dc.ScanDriveCleanerTypes({type(3, 1, {drive + L"first"}, {L"*.tmp"}), second}, work);
    ASSERT_TRUE(unmapped);
    EXPECT_EQ(found(), sorted({drive + L"first\\a.tmp", drive + L"first\\sub\\b.tmp", dir / L"local\\d.tmp"}));
    EXPECT_EQ(dc.TypeScannedFolders, (std::vector<std::wstring>{drive + L"first\\", dir / L"local\\"}));

    const size_t before = dc.Results.size();
    dc.ScanDrivesForPatterns(drive, all_groups(), 5, true, work);
    EXPECT_EQ(dc.Results.size(), before);

    dc.DeleteDriveCleanerFiles({type(3, 1, {drive + L"first"}, {L"*.tmp"}), second}, 0, work);
    EXPECT_EQ(dc.FilesDeleted, 1u);
    EXPECT_FALSE(exists(dir / L"local\\d.tmp"));
    for (const auto& r : dc.Results) EXPECT_EQ(r.Deleted, r.FullPath == dir / L"local\\d.tmp") << testing::PrintToString(r.FullPath);
    // Nothing of the drive's files was touched: they are back once the drive is.
    EXPECT_TRUE(exists(target + L"\\first\\a.tmp"));
    EXPECT_TRUE(exists(target + L"\\second\\c.tmp"));
}
