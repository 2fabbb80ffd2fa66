// The type scan over scratch folder trees: filters and recursion, exceptions, the special
// rules of the temporary and history types, write-protected, in-use and young files, a
// file reached twice, the other users' profiles, links and a stop through the work context.
#include "dc_test_support.h"

#include "link_test_support.h"
#include "text_helpers.h"
#include "win_handles.h"

using namespace zqtest;

namespace {

// Runs the drive cleaner's type scan over trees planted under the test's scratch folder and checks
// what it lists in dc.Results and in its counters. Each test plants files with touch, builds types
// with type(id, index, folders, filters), hands them to scan, and reads the outcome through
// found(), result() and the engine's fields. scan takes its types by value and starts from them
// alone, so a test can scan again after changing options and compare afresh. The fixture keeps no
// state of its own beyond the inherited engine, work context and scratch folder.
class DcTypeScan : public DcFixture {
protected:
    // No trailing separator, so tests append "\\name" to reach files inside it.
    std::wstring root() const { return dir / L"scan"; }
    void scan(std::vector<TTreeData_DC_Type> types) { dc.ScanDriveCleanerTypes(types, work); }
};

} // namespace

TEST_F(DcTypeScan, FiltersRecursionAndRecords) {
    touch(root() + L"\\a.tmp", "12345");
    touch(root() + L"\\b.log");
    touch(root() + L"\\.hidden.tmp");
    touch(root() + L"\\sub\\c.tmp");
    touch(root() + L"\\.dotdir\\d.tmp");
    touch(dir / L"flat\\e.tmp");
    touch(dir / L"flat\\deep\\f.tmp");
    // The flat folder is given with its trailing separator and still scanned. The root is given to
    // both types, so it appears twice in TypeScannedFolders and counts twice in FoldersScanned,
    // while subfolders count in neither.
    scan({type(3, 1, {root(), dir / L"flat\\"}, {L"*.tmp", L"*.tmp"}), type(4, 2, {root()}, {L"*.log"}, false)});
    // .dotdir\d.tmp is absent: a folder whose name starts with a dot is not entered, although a
    // file named that way is listed.
    EXPECT_EQ(found(), sorted({root() + L"\\.hidden.tmp", root() + L"\\a.tmp", root() + L"\\b.log", root() + L"\\sub\\c.tmp",
                               dir / L"flat\\deep\\f.tmp", dir / L"flat\\e.tmp"}));
    const TTreeData_DC_File* a = result(root() + L"\\a.tmp");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->FileName(), L"a.tmp");
    EXPECT_EQ(a->Folder(), root() + L"\\");
    EXPECT_EQ(a->Extension(), L"tmp");
    EXPECT_EQ(a->Size, 5u);
    EXPECT_EQ(a->TypeID, 3);
    EXPECT_EQ(a->TypeIndex, 1);
    EXPECT_TRUE(a->Checked);
    EXPECT_FALSE(a->Deleted);
    EXPECT_EQ(result(root() + L"\\.hidden.tmp")->Extension(), L"tmp");
    EXPECT_EQ(result(root() + L"\\b.log")->TypeIndex, 2);
    EXPECT_EQ(dc.FoldersScanned, 3u);
    EXPECT_EQ(dc.FilesExamined, 6u);
    EXPECT_EQ(dc.TypeScannedFolders, (std::vector<std::wstring>{root() + L"\\", dir / L"flat\\", root() + L"\\"}));
    uint32_t checked = 0;
    // Of the five .tmp files under index 1, all five start checked.
    EXPECT_EQ(dc.Results_CountByIndex(1, checked), 5u);
    EXPECT_EQ(checked, 5u);
}

TEST_F(DcTypeScan, UncheckedTypesAndMissingFoldersAreSkipped) {
    touch(root() + L"\\a.tmp");
    auto off = type(3, 1, {root()}, {L"*.*"});
    off.Checked = false;
    // A missing folder, an empty folder and a folder with an empty filter are all skipped, so not
    // one folder counts as scanned.
    scan({off, type(4, 2, {dir / L"missing", L"", root()}, {L"*.*", L"*.*", L""})});
    EXPECT_TRUE(dc.Results.empty());
    EXPECT_EQ(dc.FoldersScanned, 0u);
}

TEST_F(DcTypeScan, Exceptions) {
    touch(root() + L"\\TEMPLATES\\a.tmp");
    touch(root() + L"\\docs\\desktop.ini");
    touch(root() + L"\\docs\\keep.tmp");
    touch(root() + L"\\docs\\gone.tmp");
    touch(root() + L"\\other\\keep.tmp");
    // A folder exception is matched case-insensitively anywhere in the path. A name that also
    // occurs in the scratch path would exclude every file.
    dc.FolderExceptions = {L"plate"};  // (the scratch folder lies in the temp folder)
    // The first entry matches by file name in any case. The full path excludes docs\keep.tmp
    // alone, so other\keep.tmp is still found.
    dc.FileExceptions = {L"DESKTOP.INI", root() + L"\\docs\\keep.tmp"};
    scan({type(3, 1, {root()}, {L"*.*"})});
    // "plate" occurs inside "TEMPLATES": a substring, not a prefix, decides.
    EXPECT_EQ(found(), sorted({root() + L"\\docs\\gone.tmp", root() + L"\\other\\keep.tmp"}));

    // Exceptions added after the scan uncheck what they now exclude; nothing goes away.
    dc.FileExceptions.push_back(L"gone.tmp");
    dc.Exceptions_ApplyToResults();
    EXPECT_FALSE(result(root() + L"\\docs\\gone.tmp")->Checked);
    EXPECT_TRUE(result(root() + L"\\other\\keep.tmp")->Checked);
    // Separators on both sides let the exception match the folder name only.
    dc.FolderExceptions.push_back(L"\\OTHER\\");
    dc.Exceptions_ApplyToResults();
    EXPECT_FALSE(result(root() + L"\\other\\keep.tmp")->Checked);
    EXPECT_EQ(dc.Results.size(), 2u);
}

TEST_F(DcTypeScan, DesktopIniOnlyLeftOutOfTempAndHistory) {
    touch(root() + L"\\Desktop.ini");
    for (int32_t id : {5, 7, 8}) {
        scan({type(id, 1, {root()}, {L"*.*"})});
        // Of these three type IDs, only 8 lists Desktop.ini; 5 and 7 leave it out.
        EXPECT_EQ(dc.Results.size(), id == 8 ? 1u : 0u) << id;
    }
}

TEST_F(DcTypeScan, WriteProtectedFiles) {
    const std::wstring f = root() + L"\\ro.tmp";
    touch(f);
    ASSERT_TRUE(::SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    scan({type(3, 1, {root()}, {L"*.*"})});
    // By default a read-only file is neither listed nor changed.
    EXPECT_TRUE(dc.Results.empty());
    EXPECT_TRUE(::GetFileAttributesW(f.c_str()) & FILE_ATTRIBUTE_READONLY);

    dc.Options.IgnoreWriteProtected = false;
    scan({type(3, 1, {root()}, {L"*.*"})});
    EXPECT_EQ(found(), std::vector<std::wstring>{f});
    // Listed, but not changed: only a deletion may clear the attribute.
    EXPECT_EQ(::GetFileAttributesW(f.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    // The deletion removes it despite the read-only attribute the scan kept.
    dc.DeleteDriveCleanerFiles({type(3, 1, {root()}, {L"*.*"})}, 0, work);
    EXPECT_FALSE(exists(f));
}

TEST_F(DcTypeScan, InUseModes) {
    const std::wstring f = root() + L"\\busy.tmp";
    touch(f);
    // Share mode 0 keeps the file open exclusively for the test's whole length.
    zq::unique_file busy(::CreateFileW(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(busy);
    struct Case {
        int mode;
        int32_t id;
        bool listed;
    };
    // Mode 0 lists the busy file for no type. Mode 1 lists it for types 3 and 8 only. Mode 2 lists
    // it for type 5.
    const Case cases[] = {{0, 3, false}, {0, 5, false}, {1, 3, true}, {1, 5, false}, {1, 9, false},
                          {1, 12, false}, {1, 8, true}, {2, 5, true}};
    for (const auto& c : cases) {
        dc.Options.InUseCheckMode = c.mode;
        scan({type(c.id, 1, {root()}, {L"*.*"})});
        EXPECT_EQ(dc.Results.size(), c.listed ? 1u : 0u) << "mode " << c.mode << " type " << c.id;
    }
}

TEST_F(DcTypeScan, MinimumAge) {
    // The engine's clock stands half a millisecond into a millisecond: a file written exactly
    // 120 minutes before it is 120 minutes old, at the file time's full precision (a "now"
    // cut to whole milliseconds would make it 119), and one written a tick later is not.
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER at{{now.dwLowDateTime, now.dwHighDateTime}};
    // Cuts the time to a whole millisecond (10000 units) and adds half of one. Example: a count
    // ending 12345678 becomes 12340000 and then 12345000.
    at.QuadPart = at.QuadPart / 10000 * 10000 + 5000;
    now = {at.LowPart, at.HighPart};
    const auto systemClock = dc.Now;
    // A fixed clock, so every file's age is exact; the system clock is kept to be put back later.
    dc.Now = [now] { return now; };
    const struct {
        const wchar_t* name;
        uint64_t before;  // the last write, in 100-ns units before now
        bool listed;
    } cases[] = {
        {L"older.tmp", 121 * kFileTimeMinute, true},
        {L"old.tmp", 120 * kFileTimeMinute, true},
        {L"almost.tmp", 120 * kFileTimeMinute - 1, false},
        {L"young.tmp", 119 * kFileTimeMinute, false},
        {L"new.tmp", 0, false},
    };
    std::vector<std::wstring> listed;
    for (const auto& c : cases) {
        touch(root() + L"\\" + c.name);
        // Sets the last write time to now minus the case's distance.
        ASSERT_TRUE(write_time_before(root() + L"\\" + c.name, now, c.before));
        if (c.listed) listed.push_back(root() + L"\\" + c.name);
    }
    dc.Options.MinAgeMinutes = 120;
    scan({type(3, 1, {root()}, {L"*.*"})});
    EXPECT_EQ(found(), sorted(listed));

    // On the system's clock as well, however soon the scan follows the aging.
    dc.Now = systemClock;
    // Ages are set against the real clock here. A file at exactly 120 minutes must still pass,
    // even though the scan runs a moment later.
    ASSERT_TRUE(age_file(root() + L"\\old.tmp", 120));
    ASSERT_TRUE(age_file(root() + L"\\young.tmp", 119));
    scan({type(3, 1, {root()}, {L"*.*"})});
    EXPECT_NE(result(root() + L"\\old.tmp"), nullptr);
    EXPECT_EQ(result(root() + L"\\young.tmp"), nullptr);
    dc.Options.MinAgeMinutes = 0;
    scan({type(3, 1, {root()}, {L"*.*"})});
    // With no minimum age, all five files are listed.
    EXPECT_EQ(dc.Results.size(), std::size(cases));
}

TEST_F(DcTypeScan, AFileReachedTwiceIsListedUnderTheFirstType) {
    touch(root() + L"\\twice.tmp");
    // The file matches type 3 once and type 4 twice, through the same folder written with and
    // without a separator. It is listed once, under the type that comes first.
    scan({type(3, 1, {root()}, {L"*.tmp"}), type(4, 2, {root(), root() + L"\\"}, {L"*.*", L"twice.*"})});
    ASSERT_EQ(dc.Results.size(), 1u);
    EXPECT_EQ(dc.Results[0].TypeID, 3);
}

TEST_F(DcTypeScan, DriveRootsOnlyForCheckDiskFragments) {
    // "X:\" with a filter other than FILE*.CHK is never scanned; the check needs no drive.
    scan({type(3, 1, {L"Q:\\", L"Q:"}, {L"*.TMP", L"*.*"})});
    // The filters differ from the check-disk one, so the drive roots are dropped before any disk
    // access.
    EXPECT_EQ(dc.FoldersScanned, 0u);
    // An empty expansion is skipped the same way.
    dc.Places.UserTempFolder.clear();
    // %TEMPDIR_USER% now expands to nothing, so not even the check-disk filter makes it scanned.
    scan({type(3, 1, {L"%TEMPDIR_USER%"}, {DC_FILTER_CHKDSK})});
    EXPECT_EQ(dc.FoldersScanned, 0u);
}

TEST_F(DcTypeScan, OtherProfilesWhenMultiUser) {
    const std::wstring users = dir / L"Users";
    for (const wchar_t* who : {L"Bob", L"Eve", L"Default User", L"Ann"})
        touch(users + L"\\" + who + L"\\AppData\\Local\\Temp\\x.tmp");
    const auto temp = type(5, 1, {L"%TEMPDIR_USER%"}, {L"*.*"});
    scan({temp});
    // Without MultiUser, only the current profile's temp folder is searched.
    EXPECT_EQ(found(), std::vector<std::wstring>{users + L"\\Bob\\AppData\\Local\\Temp\\x.tmp"});
    EXPECT_EQ(dc.CurrentProfileName, L"Bob");
    EXPECT_EQ(dc.ProfilesRoot, Text_Upper(users) + L"\\");

    dc.Options.MultiUser = true;
    scan({temp});
    // MultiUser adds the other profiles but never "Default User": three folders in all.
    EXPECT_EQ(found(), sorted({users + L"\\Ann\\AppData\\Local\\Temp\\x.tmp", users + L"\\Bob\\AppData\\Local\\Temp\\x.tmp",
                               users + L"\\Eve\\AppData\\Local\\Temp\\x.tmp"}));
    // RootFolder is the temp folder of the profile the file came from, with a trailing separator.
    EXPECT_EQ(result(users + L"\\Eve\\AppData\\Local\\Temp\\x.tmp")->RootFolder(), users + L"\\Eve\\AppData\\Local\\Temp\\");
    EXPECT_EQ(dc.FoldersScanned, 3u);
}

TEST_F(DcTypeScan, LinksAreNeverEntered) {
    LinkMaker links;
    touch(dir / L"elsewhere\\victim.tmp");
    touch(root() + L"\\own.tmp");
    // Both kinds are planted: a link inside a scanned folder, and a scanned folder that is itself
    // a link.
    if (!links.make(root() + L"\\link", dir / L"elsewhere") || !links.make(dir / L"linkedroot", dir / L"elsewhere"))
        GTEST_SKIP() << "no folder link could be made here";
    scan({type(3, 1, {root(), dir / L"linkedroot"}, {L"*.*", L"*.*"})});
    // Neither link is followed, so victim.tmp is never reached.
    EXPECT_EQ(found(), std::vector<std::wstring>{root() + L"\\own.tmp"});
}

TEST_F(DcTypeScan, StopThroughTheWorkContext) {
    touch(dir / L"one\\a.tmp");
    touch(dir / L"two\\b.tmp");
    std::vector<std::wstring> started;
    std::vector<WorkProgress> reports;
    work.SetProgressSink([&](const WorkProgress& p) {
        reports.push_back(p);
        started.push_back(p.Item);
        // The sink reports each type as it starts. Stopping during the second report leaves type
        // 4's folder unscanned and type 6 never started.
        if (started.size() == 2) stop = true;
    });
    scan({type(3, 1, {dir / L"one"}, {L"*.*"}), type(4, 2, {dir / L"two"}, {L"*.*"}), type(6, 3, {dir / L"two"}, {L"*.*"})});
    EXPECT_EQ(found(), std::vector<std::wstring>{dir / L"one\\a.tmp"});
    EXPECT_EQ(started.size(), 2u);
    ASSERT_EQ(reports.size(), 2u);
    // Total is the number of types handed to the scan.
    EXPECT_EQ(reports[0].Total, 3u);
    EXPECT_EQ(reports[1].Item, L"Type 4");
}

TEST_F(DcTypeScan, InstallationLeftovers) {
    const std::wstring pd = dc.Places.ProgramData;
    touch(pd + L"\\{ABC-1}\\setup.msi");
    touch(pd + L"\\{ABC-1}\\sub\\data.cab");
    touch(pd + L"\\NotBraced\\x.msi");
    touch(dir / L"NVIDIA\\DisplayDriver\\400\\setup.exe");
    // This special filter runs a fixed search rather than matching names in the given folder.
    auto leftovers = type(21, 1, {dc.Places.WindowsFolder}, {L"ID21_HARDCODED_ACTION"});
    // The Windows folder must exist, since a missing folder is skipped.
    make_dirs(dc.Places.WindowsFolder);
    scan({leftovers});
    // Braced folders under ProgramData are listed with their subfolders; unbraced ones are not.
    EXPECT_EQ(found(), sorted({pd + L"\\{ABC-1}\\setup.msi", pd + L"\\{ABC-1}\\sub\\data.cab",
                               dir / L"NVIDIA\\DisplayDriver\\400\\setup.exe"}));
    // Each leftover folder is recorded once, with a trailing separator, and those folders are also
    // what the type counts as scanned.
    EXPECT_EQ(dc.Id21Folders, (std::vector<std::wstring>{pd + L"\\{ABC-1}\\", dir / L"NVIDIA\\DisplayDriver\\"}));
    EXPECT_EQ(dc.TypeScannedFolders, dc.Id21Folders);
}
