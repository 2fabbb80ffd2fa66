// The programs page's engines on scratch places: the folder-size thread, the uninstall
// command's change, the log files' deletion and export, and the report.
#include "nogui_FolderSizes.h"
#include "nogui_UninstallCommand.h"
#include "nogui_UninstallLogFiles.h"
#include "nogui_UninstallReport.h"

#include "InstallationLog.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_disk.h"

#include "test_support.h"
#include "uninstall/uninstall_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// Builds a row with only its display name set; every other field keeps its default, so each test
// sets just the fields it checks.
TTreeData_Uninstall Row(const wchar_t* name) {
    TTreeData_Uninstall d;
    d.DisplayName = name;
    return d;
}

// Waits for the thread's end; a loaded machine may take its time.
bool WaitFinished(const TCalcDirSizeThread& thread) {
    // Polls every 10 ms up to 6000 times, about a minute in all. The result comes from a final
    // check, so a thread that ends during the last sleep still counts as finished.
    for (int i = 0; i < 6000 && !thread.Finished(); ++i) ::Sleep(10);
    return thread.Finished();
}

} // namespace

// ---------------------------------------------------------------- report

TEST(ProgramsReport, ValuesAreEscapedAndTheFileIsUtf8WithMark) {
    // Two rows, so the title line at the end must count 2.
    UninstallNodeList list;
    // One name carries markup, an ampersand and double quotes, so each of the four escapes can be
    // seen in the output.
    list.Add().Data = Row(L"<script>alert(1)</script> & \"Co\"");
    list.Nodes.back()->Data.Version = L"1<2";
    // A name with non-ASCII letters checks that values reach the file as UTF-8.
    list.Add().Data = Row(L"Grüße");
    // The caller supplies the column titles. The third one has non-ASCII letters, so the header
    // cells are checked for encoding as well as the values.
    const std::string html = Uninstall_ReportHtml(list, {L"Programm", L"Installiert am", L"Größe"});
    // rfind with position 0 is a prefix test: the mark bytes must come first and be followed
    // directly by the doctype line.
    ASSERT_EQ(html.rfind("\xEF\xBB\xBF<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">", 0), 0u);
    // No raw tag taken from a value may survive into the page.
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;Co&quot;"), std::string::npos);
    EXPECT_NE(html.find("<td>1&lt;2</td>"), std::string::npos);
    EXPECT_NE(html.find("Gr\xC3\xBC\xC3\x9F" "e"), std::string::npos);
    EXPECT_NE(html.find("<b>2 Installierte Software-Titel:</b>"), std::string::npos);
    // The third column title shows up as a header cell of width 100, encoded like the values.
    EXPECT_NE(html.find("<td width=\"100\">Gr\xC3\xB6\xC3\x9F" "e</td>"), std::string::npos);
    EXPECT_NE(html.find("charset=utf-8"), std::string::npos);
}

// Writing the report over an existing file must leave exactly the new text behind.
TEST(ProgramsReport, IsWrittenToItsPlaceReplacingAnOldReport) {
    TempDir dir;
    const UninstallReportPlaces places{dir / L"report.html"};
    // The old file is longer than the new report. If the old tail survived, the equality check
    // below would fail.
    ASSERT_TRUE(zqtest::write_file(places.ReportFile, "old report, much longer than the new one would ever be..."));
    UninstallNodeList list;
    list.Add().Data = Row(L"Acme Editor");
    ASSERT_TRUE(Uninstall_WriteReport(list, {L"Programm", L"Installiert am", L"Größe"}, places));
    EXPECT_EQ(zqtest::read_file(places.ReportFile), Uninstall_ReportHtml(list, {L"Programm", L"Installiert am", L"Größe"}));
    // Writing below a folder that does not exist fails and returns false.
    EXPECT_FALSE(Uninstall_WriteReport(list, {}, UninstallReportPlaces{dir / L"missing\\report.html"}));
    // The default place ends in a file named report.html; 12 is the length of that name with its
    // leading backslash.
    EXPECT_EQ(UninstallReportPlaces::Default().ReportFile.substr(UninstallReportPlaces::Default().ReportFile.size() - 12),
              L"\\report.html");
}

// ---------------------------------------------------------------- folder sizes

TEST(FolderSizeThread, StopsWithinAFileAndPostsNothingAfterwards) {
    ScratchKey key;
    TempDir dir;
    std::vector<TCalcDirSizeThread::Job> jobs;
    // Forty nodes, one per job. Each result points back at one of these.
    std::vector<UninstallNode> nodes(40);
    // Four folders of 200 files of 4 bytes each: 800 bytes per folder and 8000 files across the
    // forty walks.
    for (int f = 0; f < 4; ++f) {
        const std::wstring folder = dir / (L"F" + std::to_wstring(f));
        ::CreateDirectoryW(folder.c_str(), nullptr);
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(zqtest::write_file(folder + L"\\" + std::to_wstring(i), "1234"));
    }
    // The same four folders under ten spellings each: forty walks in all.
    for (size_t j = 0; j < nodes.size(); ++j)
        jobs.push_back({&nodes[j], dir / (L"F" + std::to_wstring(j % 4) + std::wstring(j / 4, L'\\') + L"\\")});
    // Job j walks folder j%4 with j/4+1 trailing backslashes. For example, j=5 gives F1 followed
    // by two backslashes. The cache sits under its own scratch sub key, and there is no owner
    // callback.
    TCalcDirSizeThread thread(jobs, {HKEY_CURRENT_USER, key.sub(L"Cache")}, nullptr);
    thread.Start();
    ::Sleep(20);
    // Only the stop and join is timed, not the start or the short head start before it.
    const DWORD start = ::GetTickCount();
    thread.StopAndJoin();
    // Stopping must take under a second, although a full run would walk all 8000 files.
    EXPECT_LT(::GetTickCount() - start, 1000u);
    EXPECT_TRUE(thread.Finished());
    // The first call drains whatever was posted before the stop. The second must be empty because
    // the joined thread can post nothing more.
    thread.TakeResults();
    EXPECT_TRUE(thread.TakeResults().empty());  // joined: nothing can follow

    // Run to its end: each folder's size once per spelling, from the walk or the cache.
    TCalcDirSizeThread whole(jobs, {HKEY_CURRENT_USER, key.sub(L"Cache2")}, nullptr);
    whole.Start();
    ASSERT_TRUE(WaitFinished(whole));
    const auto results = whole.TakeResults();
    // One result per job, even though only four distinct folders lie behind the forty spellings.
    ASSERT_EQ(results.size(), nodes.size());
    // A folder of 800 bytes is reported as 1 KB, so a small but non-empty folder does not show as
    // 0.
    for (const auto& r : results) EXPECT_EQ(r.SizeKB, 1u);  // 800 bytes
}

TEST(FolderSizeThread, MeasuresLocalFoldersOnly) {
    zqtest::WineShare share;
    // The test needs a share of another computer and skips itself without one.
    if (!share.Ready()) GTEST_SKIP() << "no share of another computer here";
    ScratchKey key;
    TempDir dir;
    ASSERT_TRUE(zqtest::write_file(dir / L"app.exe", std::string(2048, 'x')));
    ASSERT_TRUE(zqtest::write_file(share / L"app.exe", std::string(2048, 'x')));
    std::vector<UninstallNode> nodes(3);
    // The same share in two spellings, the plain one and the long UNC form, next to a local
    // folder. substr(2) drops the share path's two leading backslashes before the UNC prefix is
    // added.
    const std::vector<TCalcDirSizeThread::Job> jobs = {
        {&nodes[0], share.Path() + L"\\"},
        {&nodes[1], L"\\\\?\\UNC\\" + share.Path().substr(2) + L"\\"},
        {&nodes[2], dir.path() + L"\\"},
    };
    TCalcDirSizeThread thread(jobs, {HKEY_CURRENT_USER, key.sub(L"Cache")}, nullptr);
    thread.Start();
    ASSERT_TRUE(WaitFinished(thread));
    const auto results = thread.TakeResults();
    // The two remote jobs yield no result at all, not a zero. Only the local folder is measured.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Node, &nodes[2]);
    // 2048 bytes are reported as 2 KB.
    EXPECT_EQ(results[0].SizeKB, 2u);
    // Nothing is cached for the remote folder either.
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, key.sub(L"Cache"), SizeCache_ValueName(share.Path() + L"\\")));
}

TEST(FolderSizeThread, TellsItsOwnerOfEachSizeAndTakesTheCacheFirst) {
    ScratchKey key;
    TempDir dir;
    for (const wchar_t* folder : {L"A", L"B"}) ::CreateDirectoryW((dir / folder).c_str(), nullptr);
    ASSERT_TRUE(zqtest::write_file(dir / L"A\\app.exe", std::string(3000, 'x')));
    ASSERT_TRUE(zqtest::write_file(dir / L"B\\app.exe", std::string(3000, 'x')));
    // The cache's place is a registry root plus a key path, both scratch here.
    const TCalcDirSizeThread::Places places{HKEY_CURRENT_USER, key.sub(L"Cache")};
    // B's cached size, 77, differs from its real 3000 bytes, so the result shows which source was
    // used.
    ASSERT_TRUE(Reg_WriteInt64(places.CacheRoot, places.CacheKey, SizeCache_ValueName(dir / L"B\\"), 77));

    UninstallNodeList list;
    for (const wchar_t* name : {L"A", L"B", L"C"}) {
        TTreeData_Uninstall& d = list.Add().Data;
        d.DisplayName = name;
        // Install locations end in a backslash, in the same form the cache value names are built
        // from.
        d.InstallLocation = dir / (std::wstring(name) + L"\\");
    }
    // A row whose size is already known gets no job from JobsOf, so only A and B are measured.
    list.Nodes[2]->Data.SizeKB = 5;  // known: no job
    const auto jobs = TCalcDirSizeThread::JobsOf(list);
    ASSERT_EQ(jobs.size(), 2u);

    std::atomic<int> told{0};
    // The counter is atomic so the count stays correct if the owner callback runs on the worker
    // thread.
    TCalcDirSizeThread thread(jobs, places, [&] { ++told; });
    thread.Start();
    ASSERT_TRUE(WaitFinished(thread));
    // Joining before the results and the counter are read means no post can still arrive.
    thread.StopAndJoin();
    const auto results = thread.TakeResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(told, 2);
    // Results come in job order, and each points at its list node.
    EXPECT_EQ(results[0].Node, list.Nodes[0].get());
    // A's 3000 bytes are walked and reported as 3 KB.
    EXPECT_EQ(results[0].SizeKB, 3u);
    EXPECT_EQ(results[1].SizeKB, 77u);  // from the cache, not the walk
    // A walked size is written back to the cache under the folder's value name.
    EXPECT_EQ(Reg_ReadInt64(places.CacheRoot, places.CacheKey, SizeCache_ValueName(dir / L"A\\")), 3);
    // Default-constructed Places use the default cache key.
    EXPECT_EQ(TCalcDirSizeThread::Places{}.CacheKey, SizeCache_DefaultKey());
}

// ---------------------------------------------------------------- uninstall command

TEST(UninstallCommand, TheOldValueGoesIntoABackupInItsPlaceFirst) {
    zqtest::OverrideHKLM hklm;  // the backup statistics go to a scratch key
    ScratchKey key;
    TempDir dir;
    TTreeData_Uninstall d = Row(L"Acme Editor");
    d.root = HKEY_CURRENT_USER;
    // The row's uninstall key is a scratch key under HKEY_CURRENT_USER.
    d.Key = key.sub(L"Uninstall\\EDITOR");
    ASSERT_TRUE(Reg_WriteString(d.root, d.Key, L"UninstallString", L"C:\\old\\unins000.exe"));

    // No backup possible (its folder would lie below a file): nothing changes.
    ASSERT_TRUE(zqtest::write_file(dir / L"file", "x"));
    // The backup folder would have to be created under a plain file, so the backup fails. The
    // change is refused before the value is touched.
    EXPECT_FALSE(Uninstall_ChangeCommand(d, L"new.exe", UninstallCommandPlaces{dir / L"file\\Backups"}));
    EXPECT_EQ(Reg_ReadString(d.root, d.Key, L"UninstallString"), L"C:\\old\\unins000.exe");

    const UninstallCommandPlaces places{dir / L"Backups"};
    ASSERT_TRUE(Uninstall_ChangeCommand(d, L"C:\\new\\unins000.exe /S", places));
    EXPECT_EQ(Reg_ReadString(d.root, d.Key, L"UninstallString"), L"C:\\new\\unins000.exe /S");
    std::vector<std::wstring> backups;
    // Backups are found by their file name pattern in the backup folder.
    Folder_FindFiles(places.BackupFolder + L"\\", L"UNINSTALL_*.reg", backups);
    ASSERT_EQ(backups.size(), 1u);
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(backups[0], bytes));
    // The backup is read as two-byte characters; the byte count halved gives the character count.
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    // The backup holds the old command and not the new /S switch, which shows it was taken before
    // the value changed.
    EXPECT_NE(text.find(L"unins000.exe"), std::wstring::npos);
    EXPECT_EQ(text.find(L"/S"), std::wstring::npos);
}

// ---------------------------------------------------------------- log files

TEST(UninstallLogFiles, OnlyLogsInTheLogsFoldersAreDeletedWithTheirUndoFiles) {
    TempDir dir;
    // Two logs folders, one given without and one with a trailing backslash; both forms must
    // match.
    const UninstallLogFilesPlaces places{{dir / L"logs", dir / L"old logs\\"}};
    for (const wchar_t* folder : {L"logs", L"logs\\sub", L"old logs", L"elsewhere"})
        ::CreateDirectoryW((dir / folder).c_str(), nullptr);
    // Each case is a log path under the scratch folder and whether deleting it is allowed.
    const struct {
        const wchar_t* log;
        bool deleted;
    } cases[] = {
        {L"logs\\Tool.txt", true},
        {L"LOGS\\Other.txt", true},  // case does not count
        {L"old logs\\Old.txt", true},
        {L"logs\\sub\\Deeper.txt", false},
        {L"elsewhere\\Tool.txt", false},
        {L"logs\\..\\elsewhere\\Sneaky.txt", false},
    };
    for (const auto& c : cases) {
        const std::wstring log = dir / c.log;
        // The undo file's path is derived from the log's path, so each log has its own.
        const std::wstring undo = InstallLog_UndoFileOf(log);
        ASSERT_TRUE(zqtest::write_file(log, "log")) << ::testing::PrintToString(std::wstring(c.log));
        ASSERT_TRUE(zqtest::write_file(undo, "undo")) << ::testing::PrintToString(std::wstring(c.log));
        // Only a log directly inside a logs folder is deleted. A subfolder, another folder, and a
        // path that leaves the folder through ".." are all refused.
        EXPECT_EQ(UninstallLog_Delete(log, places), c.deleted) << ::testing::PrintToString(std::wstring(c.log));
        // The log and its undo file go together or stay together.
        EXPECT_EQ(File_Exists(log), !c.deleted) << ::testing::PrintToString(std::wstring(c.log));
        EXPECT_EQ(File_Exists(undo), !c.deleted) << ::testing::PrintToString(std::wstring(c.log));
    }
    // A log without an undo file, or already gone, is no failure.
    ASSERT_TRUE(zqtest::write_file(dir / L"logs\\Alone.txt", "log"));
    // The first call deletes a log that has no undo file. The second finds nothing and still
    // reports success.
    EXPECT_TRUE(UninstallLog_Delete(dir / L"logs\\Alone.txt", places));
    EXPECT_TRUE(UninstallLog_Delete(dir / L"logs\\Alone.txt", places));
    EXPECT_FALSE(File_Exists(dir / L"logs\\Alone.txt"));
}

TEST(UninstallLogFiles, ExportsTheFileListAndTheUndoFile) {
    TempDir dir;
    InstallationLog log;
    log.FilesAdded = {L"C:\\Program Files\\Tool\\tool.exe", L"C:\\Program Files\\Tool\\read me.txt"};
    const std::wstring logPath = dir / L"Tool.txt";
    ASSERT_TRUE(InstallLog_Write(logPath, log));
    // The older export is longer than the new list, so any leftover tail would break the equality
    // below.
    ASSERT_TRUE(zqtest::write_file(dir / L"list.txt", "an older, longer export that must not survive in part"));
    ASSERT_TRUE(UninstallLog_ExportFiles(logPath, dir / L"list.txt"));
    // One added file per line, in log order, each ended with CRLF.
    EXPECT_EQ(zqtest::read_file(dir / L"list.txt"),
              "C:\\Program Files\\Tool\\tool.exe\r\nC:\\Program Files\\Tool\\read me.txt\r\n");
    // A target in a missing folder fails.
    EXPECT_FALSE(UninstallLog_ExportFiles(logPath, dir / L"missing\\list.txt"));

    ASSERT_TRUE(zqtest::write_file(dir / L"Tool.reg", "Windows Registry Editor Version 5.00\r\n"));
    // The registry export gives a copy of the undo file with the same bytes.
    ASSERT_TRUE(UninstallLog_ExportRegistry(dir / L"Tool.reg", dir / L"export.reg"));
    EXPECT_EQ(zqtest::read_file(dir / L"export.reg"), "Windows Registry Editor Version 5.00\r\n");
    // A missing undo file fails, and no target file is left behind.
    EXPECT_FALSE(UninstallLog_ExportRegistry(dir / L"none.reg", dir / L"export2.reg"));
    EXPECT_FALSE(File_Exists(dir / L"export2.reg"));
}
