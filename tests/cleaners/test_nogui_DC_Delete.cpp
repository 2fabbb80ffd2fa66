// Deletion of the checked results: which ones go, files in use, write-protected files,
// the recycle bin, paths that lead out of their folder by the time of the delete, the
// empty folders afterwards; and the text report.
#include "dc_test_support.h"

#include "file_security.h"
#include "link_test_support.h"
#include "swap_test_support.h"
#include "text_helpers.h"
#include "vurn_disk.h"
#include "win_handles.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace zqtest;

namespace {

// Each test scans files under dir\scan, which is kept apart from dir\elsewhere and similar folders
// used as targets outside the scanned one.
class DcDelete : public DcFixture {
protected:
    std::wstring root() const { return dir / L"scan"; }
    std::vector<TTreeData_DC_Type> types;
    void scan() {
        // One type over root() with filter *.*; its results land in dc.Results.
        types = {type(3, 1, {root()}, {L"*.*"})};
        dc.ScanDriveCleanerTypes(types, work);
    }
    // Returns a reference so a test can change a result's fields. It throws when no result has
    // that name, so the test fails instead of reading nothing.
    TTreeData_DC_File& at(const std::wstring& name) {
        for (auto& r : dc.Results)
            if (r.FileName() == name) return r;
        throw std::runtime_error("no such result");
    }
};

} // namespace

TEST_F(DcDelete, OnlyCheckedAndInMode1VisibleResultsGo) {
    for (const wchar_t* f : {L"a.tmp", L"b.tmp", L"c.tmp", L"d.tmp"}) touch(root() + L"\\" + f, "123");
    scan();
    ASSERT_EQ(dc.Results.size(), 4u);
    at(L"b.tmp").Checked = false;
    // Category 0 with the text "c.tmp" leaves only c visible. Mode 1 then deletes results that are
    // both checked and visible; a and d are checked but hidden.
    dc.Results_ApplyFilter(0, L"c.tmp");        // only c is visible
    dc.DeleteDriveCleanerFiles(types, 1, work);
    EXPECT_FALSE(exists(root() + L"\\c.tmp"));
    EXPECT_TRUE(exists(root() + L"\\a.tmp"));
    EXPECT_TRUE(at(L"c.tmp").Deleted);
    // Each file holds 3 bytes.
    EXPECT_EQ(dc.FilesDeleted, 1u);
    EXPECT_EQ(dc.BytesDeleted, 3u);

    dc.Results_ApplyFilter(0, L"");
    // Mode 0 ignores visibility. The counters add up across calls: c before, plus a and d now,
    // makes 3 files and 9 bytes. Unchecked b stays.
    dc.DeleteDriveCleanerFiles(types, 0, work);  // every checked one
    EXPECT_FALSE(exists(root() + L"\\a.tmp"));
    EXPECT_FALSE(exists(root() + L"\\d.tmp"));
    EXPECT_TRUE(exists(root() + L"\\b.tmp"));
    EXPECT_EQ(dc.FilesDeleted, 3u);
    EXPECT_EQ(dc.BytesDeleted, 9u);
    // Only the results marked Deleted are dropped from the list.
    dc.Results_RemoveDeleted();
    ASSERT_EQ(dc.Results.size(), 1u);
    EXPECT_EQ(dc.Results[0].FileName(), L"b.tmp");
}

TEST_F(DcDelete, FilterByCategoryAndText) {
    touch(dir / L"one\\Adobe\\x.tmp");
    touch(dir / L"one\\y.tmp");
    touch(dir / L"two\\adobe.tmp");
    types = {type(3, 1, {dir / L"one"}, {L"*.*"}), type(4, 2, {dir / L"two"}, {L"*.*"})};
    dc.ScanDriveCleanerTypes(types, work);
    // Category 1 is the first type. The text matches the path ignoring letter case: "adobe" hits
    // one\Adobe\x.tmp, while two\adobe.tmp is hidden because it belongs to category 2.
    dc.Results_ApplyFilter(1, L"adobe");
    std::vector<std::wstring> visible;
    for (const auto& r : dc.Results)
        if (r.Visible) visible.push_back(r.FullPath);
    EXPECT_EQ(visible, std::vector<std::wstring>{dir / L"one\\Adobe\\x.tmp"});
    // Category 2 with empty text shows only the second type's single file.
    dc.Results_ApplyFilter(2, L"");
    EXPECT_EQ(std::count_if(dc.Results.begin(), dc.Results.end(), [](const auto& r) { return r.Visible; }), 1);
}

TEST_F(DcDelete, AFileInUseStaysListedAndChecked) {
    touch(root() + L"\\busy.tmp");
    touch(root() + L"\\free.tmp");
    scan();
    // Opened with share mode 0, so every delete attempt fails while the handle lives.
    zq::unique_file busy(::CreateFileW((root() + L"\\busy.tmp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(busy);
    const ULONGLONG start = ::GetTickCount64();
    dc.DeleteDriveCleanerFiles(types, 0, work);
    // Three attempts 50 ms apart mean at least two waits of 50 ms each; 90 allows for timer slack.
    EXPECT_GE(::GetTickCount64() - start, 90u);  // three attempts 50 ms apart
    EXPECT_TRUE(exists(root() + L"\\busy.tmp"));
    EXPECT_FALSE(exists(root() + L"\\free.tmp"));
    dc.Results_RemoveDeleted();
    ASSERT_EQ(dc.Results.size(), 1u);
    // Still checked so a later deletion can retry it. LeadsOutside stays false because the reason
    // it was kept is that the file is in use.
    EXPECT_TRUE(dc.Results[0].Checked);
    EXPECT_FALSE(dc.Results[0].LeadsOutside);
    EXPECT_EQ(dc.FilesDeleted, 1u);
}

// A found file that is a link to a file outside the scanned folder is left alone, and the
// result says why: not in use, but leading outside.
TEST_F(DcDelete, AFileLinkLeadingOutsideIsKeptForThatReason) {
    touch(dir / L"elsewhere\\precious.doc", "keep");
    ::CreateDirectoryW(root().c_str(), nullptr);
    LinkMaker links;
    if (!links.make_file(root() + L"\\link.tmp", dir / L"elsewhere\\precious.doc"))
        GTEST_SKIP() << "no file link could be made here";
    // Both modes are tried; plain.tmp is recreated each round because the first round deletes it.
    for (bool recycle : {false, true}) {
        SCOPED_TRACE(recycle ? "recycle bin" : "deletion");
        touch(root() + L"\\plain.tmp");
        scan();
        ASSERT_EQ(dc.Results.size(), 2u);
        dc.Options.UseRecycleBin = recycle;
        dc.DeleteDriveCleanerFiles(types, 0, work);
        EXPECT_TRUE(at(L"plain.tmp").Deleted);
        EXPECT_FALSE(at(L"plain.tmp").LeadsOutside);
        EXPECT_FALSE(at(L"link.tmp").Deleted);
        EXPECT_TRUE(at(L"link.tmp").LeadsOutside);
        // The file the link points to keeps its content in both modes.
        EXPECT_EQ(zqtest::read_file(dir / L"elsewhere\\precious.doc"), "keep");
    }
}

TEST_F(DcDelete, WriteProtectedFilesAreDeleted) {
    const std::wstring f = root() + L"\\ro.tmp";
    touch(f);
    scan();
    // The attributes are set after the scan, so the read-only file is already among the results
    // when the delete runs.
    ASSERT_TRUE(::SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    dc.DeleteDriveCleanerFiles(types, 0, work);
    EXPECT_FALSE(exists(f));
    EXPECT_EQ(dc.FilesDeleted, 1u);
}

TEST_F(DcDelete, RecycleBin) {
    // A unique name, so the look into the trash cannot find a file left by an earlier run.
    const std::wstring name = L"recycled_" + unique_suffix() + L".tmp";
    touch(root() + L"\\" + name);
    scan();
    dc.Options.UseRecycleBin = true;
    dc.DeleteDriveCleanerFiles(types, 0, work);
    EXPECT_FALSE(exists(root() + L"\\" + name));
    EXPECT_TRUE(dc.Results[0].Deleted);
    EXPECT_EQ(dc.FilesDeleted, 1u);
    // The test environment keeps the shell's trash inside the build tree.
    wchar_t xdg[1024];
    // Runs only when the variable holds a Unix-style absolute path that fits the buffer. It is
    // then reached through drive Z:, with its slashes turned into backslashes.
    const DWORD n = ::GetEnvironmentVariableW(L"XDG_DATA_HOME", xdg, 1024);
    if (n > 0 && n < 1024 && xdg[0] == L'/') {
        std::wstring trash = L"Z:" + std::wstring(xdg, n) + L"/Trash/files/" + name;
        std::replace(trash.begin(), trash.end(), L'/', L'\\');
        EXPECT_TRUE(exists(trash)) << testing::PrintToString(trash);
    }
}

// The deletion walks each folder from the drive's root once for all of its files, deleting
// or recycling; a file in use among them stays listed, checked, the others go and count.
TEST_F(DcDelete, EachFolderIsWalkedOnceForAllOfItsFiles) {
    for (const bool recycle : {false, true}) {
        // A fresh tag each round gives new folder names, so the round's results and walks are its
        // own.
        const std::wstring tag = unique_suffix();
        const std::wstring a = root() + L"\\a" + tag, b = root() + L"\\b" + tag;
        for (const std::wstring& folder : {a, b})
            for (int i = 0; i < 8; ++i) touch(folder + L"\\junk" + std::to_wstring(i) + L".tmp", "12");
        scan();
        const uint64_t deletedBefore = dc.FilesDeleted, bytesBefore = dc.BytesDeleted;
        std::vector<std::wstring> walks;
        // Walked folders are recorded in upper case so the count below ignores letter case. The
        // observer is cleared before the checks, so no later walk writes into walks.
        ConfinedFolder_SetWalkObserver([&](const std::wstring& folder) { walks.push_back(Text_Upper(folder)); });
        dc.Options.UseRecycleBin = recycle;
        {
            // Held open only while the deletion runs; the handle closes at the end of the block.
            zq::unique_file busy(::CreateFileW((b + L"\\junk3.tmp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(busy);
            dc.DeleteDriveCleanerFiles(types, 0, work);
        }
        ConfinedFolder_SetWalkObserver({});
        // All eight files of folder a are handled in a single walk of a.
        EXPECT_EQ(std::count(walks.begin(), walks.end(), Text_Upper(a)), 1) << recycle;
        // 16 files minus the busy one gives 15, at 2 bytes each gives 30 bytes.
        EXPECT_EQ(dc.FilesDeleted - deletedBefore, 15u) << recycle;
        EXPECT_EQ(dc.BytesDeleted - bytesBefore, 30u) << recycle;
        for (int i = 0; i < 8; ++i) {
            EXPECT_FALSE(exists(a + L"\\junk" + std::to_wstring(i) + L".tmp")) << i;
            EXPECT_EQ(exists(b + L"\\junk" + std::to_wstring(i) + L".tmp"), i == 3) << i;
        }
        dc.Results_RemoveDeleted();
        ASSERT_EQ(dc.Results.size(), 1u) << recycle;
        EXPECT_TRUE(dc.Results[0].Checked);
        EXPECT_FALSE(dc.Results[0].Deleted);
        // The busy file is removed by hand and the results are cleared, so the next round starts
        // with none.
        ASSERT_TRUE(::DeleteFileW((b + L"\\junk3.tmp").c_str()));
        dc.Results_Clear();
    }
}

// A result's path is re-checked when it is deleted: it must still lie inside the folder
// that was scanned and reach its file through no link. Here a folder found during the scan
// is swapped for a link to another folder holding a file of the same name.
TEST_F(DcDelete, ASwappedFolderCannotRedirectTheDelete) {
    touch(root() + L"\\sub\\victim.tmp");
    touch(dir / L"elsewhere\\victim.tmp");
    scan();
    ASSERT_EQ(dc.Results.size(), 1u);
    // The real sub folder is moved away so that its name can become a link to elsewhere, which
    // holds a file with the same name.
    ASSERT_TRUE(::MoveFileW((root() + L"\\sub").c_str(), (root() + L"\\moved").c_str()));
    LinkMaker links;
    if (!links.make(root() + L"\\sub", dir / L"elsewhere")) GTEST_SKIP() << "no folder link could be made here";
    for (bool recycle : {false, true}) {
        dc.Options.UseRecycleBin = recycle;
        dc.DeleteDriveCleanerFiles(types, 0, work);
        // The decoy survives in both modes, and the result is never marked deleted.
        EXPECT_TRUE(exists(dir / L"elsewhere\\victim.tmp")) << recycle;
        EXPECT_FALSE(dc.Results[0].Deleted);
    }
    EXPECT_EQ(dc.FilesDeleted, 0u);
}

// A folder above the scanned one belongs to its user, who keeps swapping it with a
// look-alike whose sub-folder of the same name is a link to same-named decoys while the
// deletion runs.
TEST_F(DcDelete, AFolderAboveTheScannedOneSwappedMeanwhileNeverHasADecoyDeleted) {
    zqtest::SwapScene scene;
    if (!scene.Make(dir / L"race", L"user", L"app", 15, L".tmp")) GTEST_SKIP() << "no folder link could be made here";
    types = {type(3, 1, {scene.Real + L"\\app"}, {L"*.*"})};
    // Runs 20 rounds of scan-then-delete while the scene keeps swapping the folder, and returns
    // the counts of swaps, real files deleted and decoys lost.
    const auto count = zqtest::RaceRounds(
        scene, 20, [&] { dc.ScanDriveCleanerTypes(types, work); },
        [&] { dc.DeleteDriveCleanerFiles(types, 0, work); });
    RecordProperty("swaps", static_cast<int>(count.Swaps));
    RecordProperty("files_deleted", static_cast<int>(count.RealDeleted));
    RecordProperty("decoys_deleted", static_cast<int>(count.DecoysLost));
    EXPECT_EQ(count.DecoysLost, 0u) << "of " << scene.Names.size() * 20 << " over " << count.Swaps << " swaps";
    // At least one real file went, so the deletion did run during the race.
    EXPECT_GT(count.RealDeleted, 0u);

    // With no swapping, one scan and delete removes every real file and still no decoy.
    scene.Refill();
    dc.ScanDriveCleanerTypes(types, work);
    dc.DeleteDriveCleanerFiles(types, 0, work);
    EXPECT_EQ(scene.RealFilesLeft(), 0u);
    EXPECT_EQ(scene.TakeDecoysLost(), 0u);
}

TEST_F(DcDelete, PathsOutsideTheirRootAreRefused) {
    touch(root() + L"\\own.tmp");
    touch(dir / L"outside.tmp");
    scan();
    ASSERT_EQ(dc.Results.size(), 1u);
    TTreeData_DC_File& r = dc.Results[0];
    // The third path begins with root()'s text but names the sibling folder "scanx", whose ".."
    // leads to outside.tmp.
    for (const std::wstring& path : {dir / L"outside.tmp", root() + L"\\..\\outside.tmp", root() + L"x\\..\\outside.tmp"}) {
        r.FullPath = path;
        dc.DeleteDriveCleanerFiles(types, 0, work);
        EXPECT_FALSE(r.Deleted) << testing::PrintToString(path);
    }
    // A result with no root is refused even when its path lies inside the scanned folder.
    r.Root.reset();
    r.FullPath = root() + L"\\own.tmp";
    dc.DeleteDriveCleanerFiles(types, 0, work);
    EXPECT_FALSE(r.Deleted);
    EXPECT_TRUE(exists(dir / L"outside.tmp"));
    EXPECT_TRUE(exists(root() + L"\\own.tmp"));
}

TEST_F(DcDelete, StopEndsTheDeletion) {
    touch(root() + L"\\a.tmp");
    touch(root() + L"\\b.tmp");
    make_dirs(root() + L"\\empty");
    scan();
    types[0].RemoveEmptySubDirs[0] = true;
    // The first progress report asks to stop, so only one file is deleted.
    work.SetProgressSink([&](const WorkProgress&) { stop = true; });
    dc.DeleteDriveCleanerFiles(types, 0, work);
    EXPECT_EQ(dc.FilesDeleted, 1u);
    EXPECT_TRUE(exists(root() + L"\\empty")); // no folder removal after a stop
}

TEST_F(DcDelete, EmptiedFoldersGoButNeverTheTypesOwnOrAnExcepted) {
    touch(root() + L"\\a\\b\\x.tmp");
    touch(root() + L"\\keep\\c\\y.tmp");
    touch(root() + L"\\full\\z.dat");
    make_dirs(root() + L"\\.dot\\inner");
    scan();
    types[0].RemoveEmptySubDirs[0] = true;
    for (auto& r : dc.Results)
        if (r.FileName() == L"z.dat") r.Checked = false;
    // The exception is matched as a part of the path, ignoring letter case.
    dc.FolderExceptions = {L"\\KEEP"};
    dc.Exceptions_Prepare();
    dc.DeleteDriveCleanerFiles(types, 0, work);
    // The type's own folder stays even when nothing is left in it.
    EXPECT_TRUE(exists(root()));
    EXPECT_FALSE(exists(root() + L"\\a"));
    // An exception is a part of the path: the folders below stay as well.
    EXPECT_TRUE(exists(root() + L"\\keep\\c"));
    EXPECT_TRUE(exists(root() + L"\\full\\z.dat"));
    EXPECT_TRUE(exists(root() + L"\\.dot\\inner"));
    // a\b and a both go, but the count is 1.
    EXPECT_EQ(dc.FoldersRemoved, 1u);             // counted once per entry
}

TEST_F(DcDelete, InstallationLeftoverFoldersGoWhenEmpty) {
    touch(dir / L"NVIDIA\\DisplayDriver\\400\\setup.exe");
    touch(dc.Places.ProgramData + L"\\{P}\\a.msi");
    make_dirs(dc.Places.WindowsFolder);
    // The hardcoded ID 21 action finds leftovers outside the type's folder: under dir and in
    // ProgramData.
    types = {type(21, 1, {dc.Places.WindowsFolder}, {L"ID21_HARDCODED_ACTION"})};
    dc.ScanDriveCleanerTypes(types, work);
    ASSERT_EQ(dc.Results.size(), 2u);
    dc.DeleteDriveCleanerFiles(types, 0, work);
    // Each leftover folder goes whole, while the parents ProgramData and the Windows folder stay;
    // that is one removal per leftover, 2 in all.
    EXPECT_FALSE(exists(dir / L"NVIDIA"));
    EXPECT_FALSE(exists(dc.Places.ProgramData + L"\\{P}"));
    EXPECT_TRUE(exists(dc.Places.ProgramData));
    EXPECT_TRUE(exists(dc.Places.WindowsFolder));
    EXPECT_EQ(dc.FoldersRemoved, 2u);
}

TEST_F(DcDelete, Report) {
    // With no results the text is empty, and Report_Write returns false and deletes the report
    // already on disk.
    EXPECT_EQ(dc.Report_Text(DateTime_Now()), L"");
    touch(dc.Places.ReportFile, "old");
    EXPECT_FALSE(dc.Report_Write(dc.Places.ReportFile, DateTime_Now()));
    EXPECT_FALSE(exists(dc.Places.ReportFile)); // an old report never stays behind

    touch(root() + L"\\a.tmp");
    touch(root() + L"\\b.tmp");
    scan();
    SYSTEMTIME st{2026, 3, 0, 14, 9, 5, 7, 0};
    const TDateTime when = DateTime_FromSystemTime(st);
    wchar_t date[64], time[64];
    // The expected header uses the same locale formatting as the report, so the test holds under
    // any user locale.
    ASSERT_GT(::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 64), 0);
    ASSERT_GT(::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 64), 0);
    const std::wstring expected = L"Report created: " + std::wstring(date) + L" " + time + L"\r\nFiles found: 2\r\n\r\n" +
                                  dc.Results[0].FullPath + L"\r\n" + dc.Results[1].FullPath + L"\r\n";
    EXPECT_EQ(dc.Report_Text(when), expected);
    ASSERT_TRUE(dc.Report_Write(dc.Places.ReportFile, when));
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(dc.Places.ReportFile, bytes));
    // The report file is written in the ANSI code page, unlike the exception lists.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Text_ToAnsiCodePage(expected));
}
