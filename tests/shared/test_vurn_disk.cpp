// Disk and file helpers: pure matchers and path checks by tables; listings, recycle bin
// and empty-folder removal on temp trees, with a junction and a symbolic link inside.
#include "vurn_disk.h"

#include "global.h"
#include "link_test_support.h"
#include "security_test_support.h"
#include "swap_test_support.h"
#include "test_support.h"
#include "win_handles.h"
#include "text_helpers.h"
#include "work_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include <tlhelp32.h>

using zqtest::TempDir;

namespace {

bool exists(const std::wstring& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

void touch(const std::wstring& p, const std::string& content = "x") {
    zqtest::make_dirs(p.substr(0, p.rfind(L'\\')));
    ASSERT_TRUE(zqtest::write_file(p, content));
}

std::vector<std::wstring> sorted(std::vector<std::wstring> v) {
    std::sort(v.begin(), v.end());
    return v;
}

bool is_link(const std::wstring& p) { return zqtest::is_reparse_point(p); }

// Where the shell's trash keeps a recycled file of that name (the test environment keeps the
// trash inside the build tree); empty when the environment does not say.
std::wstring trashed(const std::wstring& name) {
    wchar_t xdg[1024];
    const DWORD n = ::GetEnvironmentVariableW(L"XDG_DATA_HOME", xdg, 1024);
    if (n == 0 || n >= 1024 || xdg[0] != L'/') return {};
    std::wstring trash = L"Z:" + std::wstring(xdg, n) + L"/Trash/files/" + name;
    std::replace(trash.begin(), trash.end(), L'/', L'\\');
    return trash;
}

// Folder links come from the shared link maker (tests/link_test_support.h): a host link to a
// file looks like a plain file under Wine, and DeleteFileW, SetFileAttributesW and the
// shell's recycle bin all act on its target, so the tests use folder links only.
using zqtest::LinkMaker;

} // namespace

TEST(vurn_disk, MatchWildcardTable) {
    struct Case { const wchar_t* text; const wchar_t* pattern; bool match; };
    const Case cases[] = {
        {L"ABC", L"A*", true},           {L"ABC", L"A?", false},          {L"", L"*", true},
        {L"A", L"", false},              {L"", L"", true},                {L"", L"?", false},
        {L"MYSETUP_2.EXE", L"*SETUP*.EXE", true},                         {L"SETUP.EXE", L"*SETUP*.EXE", true},
        {L"SETUP.EXE.TXT", L"*SETUP*.EXE", false},                        {L"A.TMP", L"?.TMP", true},
        {L"AB.TMP", L"?.TMP", false},    {L"abc", L"ABC", false},         {L"ABC", L"ABC", true},
        {L"AXXBXXC", L"A*B*C", true},    {L"AXXBXX", L"A*B*C", false},    {L"ABCBC", L"*BC", true},
        {L"AAB", L"*AB", true},          {L"ABC", L"***", true},          {L"ABC", L"A**C", true},
        {L"ABC", L"?*?", true},          {L"A", L"?*?", false},           {L"~DF12.TMP", L"~DF*.TMP", true},
        {L"X*Y", L"X*Y", true},          {L"X?Y", L"X\?Y", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text_MatchWildcard(c.text, c.pattern), c.match) << '"' << ::testing::PrintToString(std::wstring(c.text))
                                                                  << "\" ~ " << ::testing::PrintToString(std::wstring(c.pattern));
}

TEST(vurn_disk, SafeShellPathTable) {
    struct Case { const wchar_t* path; bool safe; };
    const Case cases[] = {
        {L"C:\\Temp\\x.txt", true},     {L"c:/Temp/x.txt", true},       {L"C:\\Temp\\", true},
        {L"\\\\srv\\share\\dir", true}, {L"C:\\a b\\c.d.e", true},
        {L"", false},                   {L"x.txt", false},              {L"Temp\\x.txt", false},
        {L"\\Temp\\x.txt", false},      {L"C:x.txt", false},            {L"C:", false},
        {L"C:\\", false},               {L"C:\\\\", false},             {L"c:/", false},
        {L"C:\\Temp\\*.txt", false},    {L"C:\\Temp\\x?.txt", false},   {L"C:\\Temp\\..", false},
        {L"C:\\Temp\\..\\..", false},   {L"C:\\.\\Temp", false},        {L"C:\\Temp\\x.txt:stream", false},
        {L"\\\\srv\\share", false},     {L"\\\\srv\\share\\", false},   {L"\\\\srv", false},
        {L"\\\\?\\C:\\Temp\\x", false}, {L"\\\\.\\C:\\x", false},       {L"C:\\a\"b", false},
        {L"C:\\a|b", false},            {L"C:\\a\tb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Path_IsSafeForShell(c.path), c.safe) << ::testing::PrintToString(std::wstring(c.path));
    EXPECT_FALSE(Path_IsSafeForShell(std::wstring(L"C:\\Temp\\x\0y", 12)));
}

TEST(vurn_disk, FixedDriveLetters) {
    auto types = [](wchar_t c) -> UINT {
        switch (c) {
        case L'A': return DRIVE_FIXED; // never tested
        case L'C': case L'D': return DRIVE_FIXED;
        case L'E': return DRIVE_REMOVABLE;
        case L'G': return DRIVE_RAMDISK;
        case L'H': return DRIVE_CDROM;
        case L'Z': return DRIVE_FIXED;
        default: return DRIVE_NO_ROOT_DIR;
        }
    };
    EXPECT_EQ(Disk_FixedLettersOf(types), L"CDGZ");
    EXPECT_EQ(Disk_FixedLettersOf([](wchar_t) { return UINT{DRIVE_REMOTE}; }), L"");
    EXPECT_NE(Disk_GetFixedDriveLetters().find(L'C'), std::wstring::npos);
}

TEST(vurn_disk, OnlyPathsOnLocalFixedDrivesAreLocal) {
    // N stands for a letter mapped to a share, E for a stick.
    auto types = [](wchar_t c) -> UINT {
        switch (c) {
        case L'C': case L'D': return DRIVE_FIXED;
        case L'E': return DRIVE_REMOVABLE;
        case L'N': return DRIVE_REMOTE;
        default: return DRIVE_NO_ROOT_DIR;
        }
    };
    const struct {
        const wchar_t* path;
        bool local;
    } cases[] = {
        {L"C:\\Program Files\\App\\app.exe", true},
        {L"d:\\x", true},
        {L"C:/Program Files/App", true},
        {L"\\\\?\\C:\\App\\app.exe", true},
        {L"N:\\App\\app.exe", false},
        {L"E:\\App", false},
        {L"Q:\\App", false},
        {L"\\\\server\\share\\App\\app.exe", false},
        {L"//server/share/App/app.exe", false},
        {L"\\\\?\\UNC\\server\\share\\app.exe", false},
        {L"\\\\?\\N:\\App", false},
        {L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\app.exe", false},
        {L"\\\\.\\C:\\App", false},
        {L"\\??\\C:\\App", false},
        {L"App\\app.exe", false},
        {L"\\App\\app.exe", false},
        {L"C:App\\app.exe", false},
        {L"C:", false},
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Path_IsOnLocalFixedDriveOf(c.path, types), c.local) << ::testing::PrintToString(std::wstring(c.path));
    // The system's own answer: the system drive is local, a share is not even looked up.
    wchar_t windows[MAX_PATH];
    ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    EXPECT_TRUE(Path_IsOnLocalFixedDrive(windows));
    EXPECT_FALSE(Path_IsOnLocalFixedDrive(L"\\\\zq-nowhere\\share\\x"));
}

TEST(vurn_disk, DriveSpace) {
    int64_t freeBytes = 0, total = 0;
    ASSERT_TRUE(Disk_GetDriveSpace(L'C', freeBytes, total));
    EXPECT_GT(total, 0);
    EXPECT_GE(freeBytes, 0);
    // A letter below those that other test programs of the prefix map for a while (M to Y),
    // so that it is still free when it is asked.
    const DWORD drives = ::GetLogicalDrives();
    for (wchar_t c = L'L'; c > L'B'; --c) {
        if (drives & (1u << (c - L'A'))) continue;
        EXPECT_FALSE(Disk_GetDriveSpace(c, freeBytes, total));
        EXPECT_EQ(freeBytes, -1);
        EXPECT_EQ(total, -1);
        break;
    }
}

TEST(vurn_disk, SizeCreationTimeAndDelete) {
    TempDir d;
    touch(d / L"empty.txt", "");
    touch(d / L"five.txt", "12345");
    EXPECT_EQ(File_GetSize(d / L"empty.txt"), 0);
    EXPECT_EQ(File_GetSize(d / L"five.txt"), 5);
    EXPECT_EQ(File_GetSize(d.path()), -1);
    EXPECT_EQ(File_GetSize(d / L"missing"), -1);

    const TDateTime created = File_GetCreationTime(d / L"five.txt");
    EXPECT_NEAR(created, DateTime_Now(), 10.0 / 86400);
    EXPECT_EQ(File_GetCreationTime(d / L"missing"), 0.0);

    ASSERT_TRUE(::SetFileAttributesW((d / L"five.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(File_Delete(d / L"five.txt"));
    EXPECT_FALSE(exists(d / L"five.txt"));
    EXPECT_FALSE(File_Delete(d / L"five.txt"));
    EXPECT_FALSE(File_Delete(d.path()));
    EXPECT_TRUE(exists(d.path()));
}

TEST(vurn_disk, WriteReplacingIgnoresLeftoverTempFiles) {
    TempDir d;
    const std::wstring file = d / L"options.ini";
    touch(file, "old");
    touch(file + L".new", "stale");
    ASSERT_TRUE(::SetFileAttributesW((file + L".new").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(File_WriteReplacing(file, "new", 3));
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(file, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
    // Nothing but the two files is left behind.
    int count = 0;
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileW((d / L"*").c_str(), &fd));
    if (find) do { count += fd.cFileName[0] != L'.'; } while (::FindNextFileW(find.get(), &fd));
    EXPECT_EQ(count, 2);
    ::SetFileAttributesW((file + L".new").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Pieces below and above the writer's buffer land in order; a writer that is not
// committed leaves the old file as it was and no new file beside it.
TEST(vurn_disk, WriterInPiecesReplacesOnlyOnCommit) {
    TempDir d;
    const std::wstring file = d / L"log.txt";
    touch(file, "old");
    std::string want;
    {
        FileReplacingWriter writer(file);
        for (size_t size : {size_t{0}, size_t{1}, size_t{5000}, size_t{70000}, size_t{3}, size_t{65536}, size_t{200000}}) {
            std::string piece(size, '\0');
            for (size_t i = 0; i < size; ++i) piece[i] = static_cast<char>('a' + (want.size() + i) % 26);
            writer.Write(piece.data(), piece.size());
            want += piece;
        }
        std::vector<BYTE> bytes;
        ASSERT_TRUE(File_ReadAllBytes(file, bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
        ASSERT_TRUE(writer.Commit());
    }
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(file, bytes));
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == want);
    {
        FileReplacingWriter abandoned(file);
        abandoned.Write("new", 3);
    }
    ASSERT_TRUE(File_ReadAllBytes(file, bytes));
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == want);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileW((d / L"*").c_str(), &fd));
    if (find) do {
            if (fd.cFileName[0] != L'.') names.push_back(fd.cFileName);
        } while (::FindNextFileW(find.get(), &fd));
    EXPECT_EQ(names, std::vector<std::wstring>{L"log.txt"});
}

TEST(vurn_disk, LockedFiles) {
    TempDir d;
    const std::wstring f = d / L"data.bin";
    touch(f);
    EXPECT_FALSE(File_IsLockedRaw(f));
    EXPECT_FALSE(File_IsLocked(f));
    EXPECT_TRUE(File_IsLockedRaw(d / L"missing"));
    EXPECT_FALSE(File_IsLocked(d / L"missing"));
    {
        zq::unique_file held(::CreateFileW(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_TRUE(File_IsLockedRaw(f));
        EXPECT_TRUE(File_IsLocked(f));
    }
    EXPECT_FALSE(File_IsLocked(f));
}

TEST(vurn_disk, RecycleMovesToTheTrash) {
    TempDir d;
    const std::wstring name = L"recycled_" + zqtest::unique_suffix() + L".txt";
    const std::wstring f = d / name;
    touch(f);
    EXPECT_TRUE(File_RecycleQuiet(f));
    EXPECT_FALSE(exists(f));
    if (const std::wstring trash = trashed(name); !trash.empty()) {
        EXPECT_TRUE(exists(trash)) << ::testing::PrintToString(trash);
    }

    touch(d / L"b.txt");
    EXPECT_TRUE(File_RecycleNoErrorUI(d / L"b.txt"));
    EXPECT_FALSE(exists(d / L"b.txt"));

    touch(d / L"folder\\inner.txt");
    EXPECT_FALSE(File_RecycleQuiet(d / L"folder")); // a folder is no file
    EXPECT_TRUE(File_RecycleWide(d / L"folder\\"));
    EXPECT_FALSE(exists(d / L"folder"));

    EXPECT_FALSE(File_RecycleQuiet(d / L"missing.txt"));
    EXPECT_FALSE(File_RecycleNoErrorUI(d / L"missing.txt"));
    EXPECT_FALSE(File_RecycleConfirm(d / L"missing.txt"));
}

TEST(vurn_disk, RecycleRefusesPathsThatNameOtherFiles) {
    TempDir d;
    touch(d / L"file.txt");
    touch(d / L"sub\\keep.txt");
    wchar_t cwd[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, cwd);
    ::SetCurrentDirectoryW(d.path().c_str());
    const std::wstring refused[] = {
        L"",
        L"file.txt",                 // relative
        d / L"f?le.txt",             // wildcards
        d / L"*.txt",
        d / L"sub\\..\\file.txt",    // another folder than written
        d / L"file.txt.",            // the system drops the trailing dot
        d / L"file.txt ",
        d.path().substr(0, 3),       // the drive root
    };
    for (const auto& p : refused) {
        EXPECT_FALSE(File_RecycleQuiet(p)) << ::testing::PrintToString(p);
        EXPECT_FALSE(File_RecycleNoErrorUI(p)) << ::testing::PrintToString(p);
        EXPECT_FALSE(File_RecycleWide(p)) << ::testing::PrintToString(p);
        EXPECT_FALSE(File_RecycleConfirm(p)) << ::testing::PrintToString(p);
    }
    ::SetCurrentDirectoryW(cwd);
    EXPECT_TRUE(exists(d / L"file.txt"));
    EXPECT_TRUE(exists(d / L"sub\\keep.txt"));
}

TEST(vurn_disk, OverlongPathsFailCleanly) {
    TempDir d;
    const std::wstring deep = d / (std::wstring(200, L'a') + L"\\" + std::wstring(200, L'b') + L".txt");
    EXPECT_FALSE(File_RecycleWide(deep));
    EXPECT_FALSE(File_RecycleQuiet(deep));
    EXPECT_FALSE(File_ShellMove(deep, d / L"x.txt"));
    EXPECT_EQ(File_GetSize(deep), -1);
    EXPECT_FALSE(File_Delete(deep));
    std::vector<std::wstring> list;
    WorkContext work = WorkContext::Unattended();
    Folder_FindFilesRecursive(deep, L"*", list, work);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(exists(d.path()));
}

TEST(vurn_disk, ShellMove) {
    TempDir d;
    touch(d / L"a.txt", "abc");
    EXPECT_TRUE(File_ShellMove(d / L"a.txt", d / L"b.txt"));
    EXPECT_FALSE(exists(d / L"a.txt"));
    EXPECT_EQ(File_GetSize(d / L"b.txt"), 3);
    EXPECT_TRUE(File_ShellMove(d / L"b.txt", d / L"B.txt"));
    EXPECT_EQ(File_GetSize(d / L"b.txt"), 3);
    EXPECT_FALSE(File_ShellMove(d / L"?.txt", d / L"c.txt"));
    EXPECT_FALSE(File_ShellMove(d / L"missing.txt", d / L"c.txt"));
    EXPECT_FALSE(exists(d / L"c.txt"));
    EXPECT_FALSE(File_ShellMove(d / L"b.txt", L"c.txt"));
    EXPECT_FALSE(File_ShellMove(d / L"b.txt", d / L"*.txt"));
    EXPECT_FALSE(File_ShellMove(d.path().substr(0, 3), d / L"c"));
    EXPECT_TRUE(exists(d / L"b.txt"));
}

TEST(vurn_disk, ShellMoveGoesThroughHeldFoldersAndReplacesOnlyFiles) {
    TempDir d;
    zqtest::make_dirs(d / L"from");
    zqtest::make_dirs(d / L"to\\taken.lnk");
    touch(d / L"from\\a.lnk", "new");
    touch(d / L"to\\a.lnk", "old");
    EXPECT_TRUE(File_ShellMove(d / L"from\\a.lnk", d / L"to\\a.lnk"));
    EXPECT_FALSE(exists(d / L"from\\a.lnk"));
    EXPECT_EQ(zqtest::read_file(d / L"to\\a.lnk"), "new");
    // A folder of the name is never replaced; the file then stays where it was.
    EXPECT_FALSE(File_ShellMove(d / L"to\\a.lnk", d / L"to\\taken.lnk"));
    EXPECT_EQ(zqtest::read_file(d / L"to\\a.lnk"), "new");
    EXPECT_TRUE(Folder_Exists(d / L"to\\taken.lnk"));
    // Nothing of its way is left in either folder.
    std::vector<std::wstring> files;
    Folder_FindFiles(d / L"to", L"*", files);
    EXPECT_EQ(files, std::vector<std::wstring>{d / L"to\\a.lnk"});
    Folder_FindFiles(d / L"from", L"*", files);
    EXPECT_EQ(files.size(), 1u);
}

TEST(vurn_disk, RecycleBelowRecyclesThroughAStagingFolderThatGoesAfterwards) {
    TempDir d;
    const auto before = zqtest::staging_folders(d.path()[0]);
    const std::wstring name = L"staged_" + zqtest::unique_suffix() + L".tmp";
    touch(d / name, "junk");
    EXPECT_TRUE(File_RecycleBelow(d / name, d.path(), false));
    EXPECT_FALSE(exists(d / name));
    EXPECT_EQ(zqtest::staging_folders(d.path()[0]), before);
    // The shell's trash keeps the file's own name.
    if (const std::wstring trash = trashed(name); !trash.empty()) {
        EXPECT_EQ(zqtest::read_file(trash), "junk") << ::testing::PrintToString(trash);
    }
    // Outside its root, or missing: nothing happens.
    touch(d / L"kept.tmp", "kept");
    EXPECT_FALSE(File_RecycleBelow(d / L"kept.tmp", d / L"sub", false));
    EXPECT_FALSE(File_RecycleBelow(d / L"missing.tmp", d.path(), false));
    EXPECT_EQ(zqtest::read_file(d / L"kept.tmp"), "kept");
    EXPECT_EQ(zqtest::staging_folders(d.path()[0]), before);
}

// A run of recyclings makes one staging folder per volume and walks each folder once; files
// of one name from several folders all reach the recycle bin with their own names and
// contents, each answered for; a file that cannot be taken stays where it was; nothing of
// the run is left afterwards.
TEST(vurn_disk, ARunOfRecyclingsStagesOnceAndWalksEachFolderOnce) {
    TempDir d;
    const wchar_t drive = d.path()[0];
    const auto before = zqtest::staging_folders(drive);
    const std::wstring tag = zqtest::unique_suffix();
    std::vector<std::wstring> files;
    for (const wchar_t* folder : {L"a", L"b", L"c"})
        for (int i = 0; i < 4; ++i) {
            files.push_back(d / (std::wstring(folder) + L"\\same_" + tag + L"_" + std::to_wstring(i) + L".tmp"));
            touch(files.back(), std::string("from ") + static_cast<char>(folder[0]));
        }
    zq::unique_file busy(::CreateFileW(files[5].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(busy);
    std::vector<std::wstring> walks;
    ConfinedFolder_SetWalkObserver([&](const std::wstring& folder) { walks.push_back(folder); });
    std::vector<int> answers(files.size(), -1);
    {
        FilesBelowRun run;
        for (size_t i = 0; i < files.size(); ++i) {
            const bool staged = run.Recycle(files[i], d.path(), [&answers, i](bool recycled, DWORD) {
                answers[i] = recycled ? 1 : 0;
            });
            EXPECT_EQ(staged, i != 5) << i;
        }
        run.Finish();
    }
    ConfinedFolder_SetWalkObserver({});
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(answers[i], i == 5 ? -1 : 1) << i;
        EXPECT_EQ(exists(files[i]), i == 5) << i;
    }
    const auto walksOf = [&](const std::wstring& folder) { return std::count(walks.begin(), walks.end(), folder); };
    EXPECT_EQ(walksOf(d / L"a"), 1);
    EXPECT_EQ(walksOf(d / L"c"), 1);
    // The staging folder is walked once, and so is each folder in it where a further file of
    // a name waited with the first rather than after it: one for the second folder's files
    // and one for the third's.
    const std::wstring own = L"$Quorvane staging " + std::to_wstring(::GetCurrentProcessId()) + L"-";
    const auto inStaging = [&](bool part) {
        return std::count_if(walks.begin(), walks.end(), [&](const std::wstring& w) {
            return w.find(own) != w.npos && (w.find(L"~zq same name") != w.npos) == part;
        });
    };
    EXPECT_EQ(inStaging(false), 1);
    EXPECT_EQ(inStaging(true), 2);
    EXPECT_EQ(zqtest::staging_folders(drive), before);
    if (const std::wstring trash = trashed(L"same_" + tag + L"_0.tmp"); !trash.empty()) {
        EXPECT_TRUE(exists(trash)) << ::testing::PrintToString(trash);
    }
}

// A run killed after it took a file into its staging folder left the file there: the next
// recycling on that volume sends it on to the recycle bin and takes the folder away. A
// folder of that name that someone else could have made, or whose process still runs, is
// left alone.
TEST(vurn_disk, WhatAKilledRunLeftInItsStagingFolderGoesToTheRecycleBinNext) {
    TempDir d;
    const std::wstring root = d.path().substr(0, 3);
    DWORD otherProcess = 0;
    {
        zq::unique_file snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more && !otherProcess;
             more = ::Process32NextW(snapshot.get(), &entry))
            if (entry.th32ProcessID != 0 && entry.th32ProcessID != ::GetCurrentProcessId()) otherProcess = entry.th32ProcessID;
    }
    ASSERT_NE(otherProcess, 0u);
    const std::wstring tag = L"-" + zqtest::unique_suffix();
    // No process has a number this high.
    const std::wstring ended = root + L"$Quorvane staging 4294967292-1" + tag;
    const std::wstring planted = root + L"$Quorvane staging 4294967288-2" + tag;
    const std::wstring running = root + L"$Quorvane staging " + std::to_wstring(otherProcess) + L"-3" + tag;
    const std::wstring admins = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    zqtest::SecurityTable security;
    security.Set(ended, admins);
    security.Set(running, admins);
    security.Set(planted, L"O:S-1-5-21-10-20-30-1002D:P(A;OICI;FA;;;S-1-5-21-10-20-30-1002)");
    const std::wstring leftName = L"left_" + zqtest::unique_suffix() + L".tmp";
    for (const std::wstring& folder : {ended, planted, running}) {
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        touch(folder + L"\\" + leftName, "left");
    }
    // A further file of the name waited in a folder of its own in the staging folder.
    const std::wstring part = ended + L"\\~zq same name 1";
    ASSERT_TRUE(::CreateDirectoryW(part.c_str(), nullptr));
    touch(part + L"\\" + leftName, "left too");
    const std::wstring next = d / L"next.tmp";
    touch(next);
    EXPECT_TRUE(File_RecycleBelow(next, d.path(), false));
    EXPECT_FALSE(exists(part)) << "what an ended run left stays hidden";
    EXPECT_FALSE(exists(ended)) << "what an ended run left stays hidden";
    if (const std::wstring trash = trashed(leftName); !trash.empty()) {
        EXPECT_EQ(zqtest::read_file(trash), "left") << ::testing::PrintToString(trash);
    }
    for (const std::wstring& folder : {planted, running}) {
        EXPECT_EQ(zqtest::read_file(folder + L"\\" + leftName), "left") << ::testing::PrintToString(folder);
        ::DeleteFileW((folder + L"\\" + leftName).c_str());
        ::RemoveDirectoryW(folder.c_str());
    }
}

// A user's program switches the name of a file in their folder between the file and a link
// to a folder elsewhere, about every millisecond, while ZQ7 moves (a startup shortcut into
// its inactive folder), recycles or deletes the file by that name. Whatever the timing,
// nothing of the folder elsewhere is moved, recycled or deleted, the program lives on, and
// no staging folder stays behind.
TEST(vurn_disk, ANameSwitchedWithALinkNeverLeadsAMoveRecycleOrDeleteElsewhere) {
    TempDir d;
    const std::wstring user = d / L"Startup", inactive = d / L"not active2", outside = d / L"outside";
    zqtest::make_dirs(user);
    zqtest::make_dirs(inactive);
    const zqtest::OutsideFolder elsewhere(outside);
    const std::wstring victim = user + L"\\Helper.lnk";
    struct Op {
        const char* name;
        std::function<bool()> run;
    };
    const Op ops[] = {
        {"File_ShellMove", [&] { return File_ShellMove(victim, inactive + L"\\Helper.lnk"); }},
        {"File_RecycleBelow", [&] { return File_RecycleBelow(victim, user, false); }},
        {"File_DeleteBelow", [&] { return File_DeleteBelow(victim, user); }},
    };
    constexpr int kCalls = 120;
    for (const Op& op : ops) {
        size_t done = 0, lost = 0;
        long switches = 0;
        {
            zqtest::HostNameSwitcher switcher(victim, outside);
            ASSERT_TRUE(switcher.Ready()) << op.name << ": the host could not switch the name";
            for (int call = 0; call < kCalls; ++call) {
                done += op.run() ? 1 : 0;
                lost += elsewhere.Lost();
            }
            switches = switcher.Stop();
        }
        lost += elsewhere.Lost();
        std::printf("%s: %d calls, %zu done, %ld switches, %zu outside files lost\n", op.name, kCalls, done, switches,
                    lost);
        EXPECT_EQ(lost, 0u) << op.name;
        EXPECT_GT(switches, 0) << op.name;
        // The file itself still goes whenever its name names it.
        EXPECT_GT(done, 0u) << op.name;
    }
    // A link that Wine moved in place of the file cannot be taken away there as a name and
    // stays where it arrived, never followed; nothing else stays behind.
    EXPECT_TRUE(zqtest::only_links_left_in_staging(d.path()[0]));
    std::vector<std::wstring> left;
    Folder_FindFiles(inactive, L"~zq*", left);
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
    zqtest::take_links(inactive);
}

// A tree with dot-named entries and two folder links to places outside: one to a
// folder with a file, one to a tree of empty folders (that a removal through the link
// would take away).
class FolderTree : public ::testing::Test {
protected:
    TempDir d;
    LinkMaker links; // after d: its host links go first
    std::wstring root, outside;
    void SetUp() override {
        root = d / L"root";
        outside = d / L"outside";
        touch(root + L"\\a.txt");
        touch(root + L"\\b.log");
        touch(root + L"\\.hidden.txt");
        touch(root + L"\\sub\\c.txt");
        touch(root + L"\\sub\\deep\\d.txt");
        touch(root + L"\\.git\\e.txt");
        touch(outside + L"\\x.txt");
        zqtest::make_dirs(outside + L"\\empty1\\empty2");
        ASSERT_TRUE(links.make(root + L"\\link", outside));
        ASSERT_TRUE(links.make(root + L"\\sub\\emptylink", outside + L"\\empty1"));
        ASSERT_TRUE(exists(root + L"\\link\\x.txt"));
        ASSERT_TRUE(exists(root + L"\\sub\\emptylink\\empty2"));
    }
    std::vector<std::wstring> expected_recursive() const {
        return sorted({root + L"\\a.txt", root + L"\\sub\\c.txt", root + L"\\sub\\deep\\d.txt"});
    }
    void expect_outside_untouched() const {
        EXPECT_TRUE(exists(outside + L"\\x.txt"));
        EXPECT_TRUE(exists(outside + L"\\empty1\\empty2"));
    }
};

TEST_F(FolderTree, FindFilesListsOneFolder) {
    std::vector<std::wstring> list{L"kept"};
    Folder_FindFiles(root, L"*.txt", list);
    EXPECT_EQ(sorted(list), sorted({L"kept", root + L"\\a.txt", root + L"\\.hidden.txt"}));
    list.clear();
    Folder_FindFiles(root + L"\\", L"*", list);
    EXPECT_EQ(list.size(), 3u);
    list.clear();
    Folder_FindFiles(d / L"missing", L"*", list);
    EXPECT_TRUE(list.empty());
}

TEST_F(FolderTree, SubfolderNames) {
    std::vector<std::wstring> names;
    WorkContext work = WorkContext::Unattended();
    Folder_GetSubfolderNames(root, names, work);
    EXPECT_EQ(sorted(names), sorted({L"sub", L".git", L"link"}));
}

TEST_F(FolderTree, RecursiveSearchesStayOutOfLinksAndDotNames) {
    WorkContext work = WorkContext::Unattended();
    std::vector<std::wstring> found;
    Folder_FindFilesRecursive(root, L"*.txt", found, work);
    EXPECT_EQ(sorted(found), expected_recursive());

    std::vector<std::wstring> listed;
    ListFilesRecursive(root + L"\\", L"*.txt", listed);
    EXPECT_EQ(sorted(listed), expected_recursive());

    std::vector<std::wstring> seen;
    FileEnumCallback cb;
    cb.Extra = 77;
    cb.OnFile = [&](const std::wstring& folder, const WIN32_FIND_DATAW& data, LPARAM extra) {
        EXPECT_EQ(extra, 77);
        EXPECT_EQ(folder.back(), L'\\');
        seen.push_back(folder + data.cFileName);
    };
    Folder_EnumerateFilesEx(cb, root + L"\\", L"*.txt", work);
    EXPECT_EQ(sorted(seen), expected_recursive());
}

TEST_F(FolderTree, AStoppedWorkStopsTheSearches) {
    std::atomic<bool> stop{true};
    WorkContext work = WorkContext::Unattended();
    work.SetStopFlag(&stop);
    std::vector<std::wstring> found;
    Folder_FindFilesRecursive(root, L"*", found, work);
    EXPECT_TRUE(found.empty());

    stop = false;
    size_t calls = 0;
    FileEnumCallback cb;
    cb.OnFile = [&](const std::wstring&, const WIN32_FIND_DATAW&, LPARAM) {
        ++calls;
        stop = true;
    };
    Folder_EnumerateFilesEx(cb, root + L"\\", L"*", work);
    EXPECT_EQ(calls, 1u);
}

TEST_F(FolderTree, TreeEmptiness) {
    zqtest::make_dirs(d / L"bare\\x\\y");
    zqtest::make_dirs(d / L"bare\\z");
    EXPECT_TRUE(Folder_IsTreeEmpty(d / L"bare"));
    EXPECT_TRUE(Folder_IsTreeEmpty(d / L"bare\\"));
    touch(d / L"bare\\x\\y\\file");
    EXPECT_FALSE(Folder_IsTreeEmpty(d / L"bare"));
    EXPECT_TRUE(Folder_IsTreeEmpty(d / L"bare\\z"));
    // A link counts as content, whatever lies behind it.
    EXPECT_TRUE(Folder_IsTreeEmpty(outside + L"\\empty1"));
    zqtest::make_dirs(d / L"linked\\empty");
    ASSERT_TRUE(links.make(d / L"linked\\empty\\l", outside + L"\\empty1"));
    EXPECT_FALSE(Folder_IsTreeEmpty(d / L"linked"));
    EXPECT_FALSE(Folder_IsTreeEmpty(d / L"linked\\empty\\l"));
}

TEST_F(FolderTree, RemoveEmptyTreeKeepsThePathToAFile) {
    zqtest::make_dirs(root + L"\\sub\\empty\\deeper");
    zqtest::make_dirs(root + L"\\other\\empty");
    ::SetFileAttributesW((root + L"\\other").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(Folder_RemoveEmptyTree(root));
    EXPECT_FALSE(exists(root + L"\\other"));
    EXPECT_FALSE(exists(root + L"\\sub\\empty"));
    EXPECT_TRUE(exists(root + L"\\sub\\deep\\d.txt"));
    EXPECT_TRUE(exists(root + L"\\a.txt"));
    // The links stay, and nothing behind them went.
    EXPECT_TRUE(is_link(root + L"\\link"));
    EXPECT_TRUE(is_link(root + L"\\sub\\emptylink"));
    expect_outside_untouched();

    zqtest::make_dirs(d / L"gone\\a\\b");
    zqtest::make_dirs(d / L"gone\\c");
    EXPECT_TRUE(Folder_RemoveEmptyTree(d / L"gone\\"));
    EXPECT_FALSE(exists(d / L"gone"));
}

TEST_F(FolderTree, RemovalsNeverGoThroughALink) {
    // A folder whose only content is a link to empty folders stays, as does the link.
    zqtest::make_dirs(d / L"holder\\inner");
    ASSERT_TRUE(links.make(d / L"holder\\inner\\l", outside + L"\\empty1"));
    EXPECT_FALSE(Folder_RemoveEmptyTree(d / L"holder\\inner\\l"));
    Folder_RemoveEmptySubfolders(d / L"holder\\inner\\l");
    EXPECT_FALSE(Folder_RemoveEmptyTree(d / L"holder"));
    Folder_RemoveEmptySubfolders(d / L"holder");
    EXPECT_TRUE(is_link(d / L"holder\\inner\\l"));
    Folder_RemoveEmptySubfolders(root);
    EXPECT_TRUE(is_link(root + L"\\sub\\emptylink"));
    expect_outside_untouched();
}

TEST_F(FolderTree, RemoveEmptySubfoldersKeepsTheFolder) {
    zqtest::make_dirs(d / L"top\\a\\b\\c");
    zqtest::make_dirs(d / L"top\\d");
    touch(d / L"top\\e\\f\\file.txt");
    zqtest::make_dirs(d / L"top\\e\\g");
    Folder_RemoveEmptySubfolders(d / L"top");
    EXPECT_TRUE(exists(d / L"top"));
    EXPECT_FALSE(exists(d / L"top\\a"));
    EXPECT_FALSE(exists(d / L"top\\d"));
    EXPECT_FALSE(exists(d / L"top\\e\\g"));
    EXPECT_TRUE(exists(d / L"top\\e\\f\\file.txt"));

    zqtest::make_dirs(d / L"top2");
    Folder_RemoveEmptySubfolders(d / L"top2\\");
    EXPECT_TRUE(exists(d / L"top2"));
}

TEST(vurn_disk, RemovalsRefuseEmptyRelativeAndRootPaths) {
    EXPECT_FALSE(Folder_RemoveEmptyTree(L""));
    EXPECT_FALSE(Folder_RemoveEmptyTree(L"relative"));
    EXPECT_FALSE(Folder_RemoveEmptyTree(L"C:\\"));
    EXPECT_FALSE(Folder_RemoveEmptyTree(L"C:"));
    TempDir d;
    zqtest::make_dirs(d / L"x\\y");
    wchar_t cwd[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, cwd);
    ::SetCurrentDirectoryW(d.path().c_str());
    EXPECT_FALSE(Folder_RemoveEmptyTree(L"x"));
    Folder_RemoveEmptySubfolders(L"x");
    ::SetCurrentDirectoryW(cwd);
    EXPECT_TRUE(exists(d / L"x\\y"));
}

namespace {

BOOL CALLBACK FindDialog(HWND w, LPARAM found) {
    wchar_t cls[16] = {};
    ::GetClassNameW(w, cls, 16);
    if (::IsWindowVisible(w) && std::wstring(cls) == L"#32770") {
        *reinterpret_cast<HWND*>(found) = w;
        return FALSE;
    }
    return TRUE;
}

// File_RecycleConfirm with every shell question answered "Yes", so that a recycle the
// helper should have refused shows as done instead of hanging the test.
bool confirmed_recycle(const std::wstring& path) {
    const DWORD ui = ::GetCurrentThreadId();
    std::atomic<bool> done{false};
    std::thread answerer([&] {
        while (!done) {
            ::Sleep(50);
            HWND found = nullptr;
            ::EnumThreadWindows(ui, FindDialog, reinterpret_cast<LPARAM>(&found));
            if (found) ::PostMessageW(found, WM_COMMAND, IDYES, 0);
        }
    });
    const bool ok = File_RecycleConfirm(path);
    done = true;
    answerer.join();
    return ok;
}

// Every helper that deletes, recycles or moves, as one signature; the folder removals
// report nothing, so only what they leave behind tells.
struct Deleter {
    const char* name;
    std::function<bool(const std::wstring&)> run;
};

std::vector<Deleter> deleters(const std::wstring& scratch) {
    return {
        {"File_RecycleQuiet", [](const std::wstring& p) { return File_RecycleQuiet(p); }},
        {"File_RecycleNoErrorUI", [](const std::wstring& p) { return File_RecycleNoErrorUI(p); }},
        {"File_RecycleWide", [](const std::wstring& p) { return File_RecycleWide(p); }},
        {"File_RecycleConfirm", [](const std::wstring& p) { return confirmed_recycle(p); }},
        {"File_Delete", [](const std::wstring& p) { return File_Delete(p); }},
        {"File_ShellMove from", [scratch](const std::wstring& p) { return File_ShellMove(p, scratch + L"\\moved"); }},
        {"File_ShellMove onto",
         [scratch](const std::wstring& p) {
             const std::wstring mover = scratch + L"\\mover.txt";
             return zqtest::write_file(mover, "moved!") && File_ShellMove(mover, p);
         }},
        {"Folder_RemoveEmptyTree", [](const std::wstring& p) { return Folder_RemoveEmptyTree(p); }},
        {"Folder_RemoveEmptySubfolders",
         [](const std::wstring& p) {
             Folder_RemoveEmptySubfolders(p);
             return false;
         }},
        {"Folder_RemoveEmptySubfolders below",
         [](const std::wstring& p) {
             Folder_RemoveEmptySubfolders(p, 1);
             return false;
         }},
    };
}

} // namespace

TEST_F(FolderTree, ReparsePointTestCoversEveryComponent) {
    struct Case { std::wstring path; bool free; };
    std::wstring slashed = root + L"\\link\\x.txt";
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
    const Case cases[] = {
        {root, true},
        {root + L"\\", true},
        {root + L"\\sub\\deep\\d.txt", true},
        {root + L"\\missing\\x.txt", true}, // nothing can lie behind a missing folder
        {root + L"\\link", false},
        {root + L"\\link\\", false},
        {root + L"\\link\\x.txt", false},
        {root + L"\\link\\missing", false},
        {root + L"\\link\\..\\a.txt", false},
        {root + L"\\sub\\emptylink\\empty2", false},
        {slashed, false},
        {L"", false},
        {L"relative\\x.txt", false}, // no root to start from
    };
    for (const auto& c : cases)
        EXPECT_EQ(Path_IsFreeOfReparsePoints(c.path), c.free) << ::testing::PrintToString(c.path);
}

TEST_F(FolderTree, DeletersRefuseLinksAndPathsThroughThem) {
    // The objects behind the links stay as they were, the links too.
    auto outside_intact = [&] {
        std::vector<std::wstring> files;
        ListFilesRecursive(outside + L"\\", L"*", files);
        return files == std::vector<std::wstring>{outside + L"\\x.txt"} && File_GetSize(outside + L"\\x.txt") == 1 &&
               exists(outside + L"\\empty1\\empty2") && is_link(root + L"\\link") &&
               is_link(root + L"\\sub\\emptylink");
    };
    const std::wstring paths[] = {
        root + L"\\link",                  // the link itself
        root + L"\\link\\",
        root + L"\\link\\x.txt",           // through the link
        root + L"\\link\\empty1",
        root + L"\\link\\new.txt",
        root + L"\\sub\\emptylink",
        root + L"\\sub\\emptylink\\empty2",
    };
    for (const auto& op : deleters(d.path())) {
        for (const auto& p : paths) {
            EXPECT_FALSE(op.run(p)) << op.name << ' ' << ::testing::PrintToString(p);
            EXPECT_TRUE(outside_intact()) << op.name << ' ' << ::testing::PrintToString(p);
            // Put back what a failing helper took, so the next case starts alike.
            ::DeleteFileW((outside + L"\\mover.txt").c_str());
            ::DeleteFileW((outside + L"\\new.txt").c_str());
            ::DeleteFileW((outside + L"\\empty1\\mover.txt").c_str());
            touch(outside + L"\\x.txt");
            zqtest::make_dirs(outside + L"\\empty1\\empty2");
        }
    }
}

TEST(vurn_disk, DeletersActOnlyOnTheNamedObject) {
    TempDir d;
    wchar_t cwd[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, cwd);
    ::SetCurrentDirectoryW(d.path().c_str());
    // Each path means something else to the system than written: trailing dots and
    // blanks are dropped, a relative path depends on the current folder, ".." and
    // doubled separators name another route.
    const std::wstring paths[] = {
        d / L"dot.txt.",   d / L"dot.txt ",   d / L"dot.txt. .",     L"dot.txt",
        d / L"top.",       d / L"top ",       d / L"top\\inner.",    L"top",
        d / L"top\\..\\dot.txt",              d / L"top\\inner\\..", d / L".\\top",
        d / L"top\\\\inner",
    };
    for (const auto& op : deleters(d.path())) {
        for (const auto& p : paths) {
            touch(d / L"dot.txt");
            zqtest::make_dirs(d / L"top\\inner\\leaf");
            EXPECT_FALSE(op.run(p)) << op.name << ' ' << ::testing::PrintToString(p);
            EXPECT_TRUE(exists(d / L"dot.txt")) << op.name << ' ' << ::testing::PrintToString(p);
            EXPECT_TRUE(exists(d / L"top\\inner\\leaf")) << op.name << ' ' << ::testing::PrintToString(p);
        }
    }
    ::SetCurrentDirectoryW(cwd);
}
