// System facts and process starts.
#include "vurn_apptools2.h"

#include "test_support.h"
#include "win_handles.h"

#include <gtest/gtest.h>

#include <fstream>

using zqtest::TempDir;

TEST(vurn_apptools2, OsClassifyTable) {
    struct Case {
        DWORD major, minor;
        const wchar_t* product;
        const wchar_t* name;
        bool win7, win8, win10;
    };
    const Case cases[] = {
        {5, 1, L"", L"Windows XP", false, false, false},
        {5, 2, L"", L"Windows XP", false, false, false},
        {6, 0, L"Windows Vista (TM) Business", L"Windows Vista", false, false, false},
        {6, 1, L"Windows 10 Pro", L"Windows 7", true, false, false}, // name test only from 6.2 on
        {6, 2, L"Windows 8", L"Windows 8", true, true, false},
        {6, 2, L"  windows 10 pro ", L"Windows 10", true, true, true},
        {6, 3, L"Windows 8.1", L"Windows 10", true, true, false},
        {10, 0, L"Windows 10 Home", L"Windows 10", true, true, true},
    };
    for (const auto& c : cases) {
        const OsGeneration g = Os_Classify(c.major, c.minor, c.product);
        EXPECT_EQ(g.OsName, c.name) << c.major << "." << c.minor;
        EXPECT_EQ(g.IsWin7OrLater, c.win7) << c.major << "." << c.minor;
        EXPECT_EQ(g.IsWin8OrLater, c.win8) << c.major << "." << c.minor;
        EXPECT_EQ(g.IsWin10, c.win10) << c.major << "." << c.minor;
    }
}

TEST(vurn_apptools2, ProgramFolderOf) {
    EXPECT_EQ(Path_ProgramFolderOf(L"C:\\Programs\\Tool\\ZQ7.exe"), L"C:\\Programs\\Tool");
    // A bare file name has no folder part, so the result is empty.
    EXPECT_EQ(Path_ProgramFolderOf(L"ZQ7.exe"), L"");
}

TEST(vurn_apptools2, SystemFoldersAndFacts) {
    const AppSystemInfo& s = App_System();
    EXPECT_EQ(s.ProgramFolder, zqtest::test_dir());
    EXPECT_FALSE(s.WindowsFolder.empty());
    EXPECT_EQ(s.WindowsTempFolder, s.WindowsFolder + L"\\TEMP");
    EXPECT_EQ(s.SystemFolder, s.WindowsFolder + L"\\system32");
    EXPECT_TRUE(s.Is64BitWindows);
    EXPECT_FALSE(Os_UserName().empty());
    EXPECT_FALSE(Os_ComputerName().empty());
    // These tests expect to run with administrator rights.
    EXPECT_TRUE(IsUserAdmin());
    EXPECT_EQ(Os_ErrorText(ERROR_FILE_NOT_FOUND).empty(), false);
}

// Runs in the default prefix and again in prefixes switched to other Windows versions.
TEST(vurn_apptools2, VersionDependentFacts) {
    const AppSystemInfo& s = App_System();
    // The branch is picked by the Windows version the test run expects.
    const std::wstring v = zqtest::expected_winver();
    if (v == L"winxp64") {
        EXPECT_EQ(s.MajorVersion, 5u);
        EXPECT_EQ(s.OsName, L"Windows XP");
        EXPECT_FALSE(s.IsWin7OrLater);
        EXPECT_TRUE(s.UserTempFolder.empty() || s.UserTempFolder.ends_with(L"\\TEMP"));
    } else if (v == L"win10") {
        EXPECT_EQ(s.OsName, L"Windows 10");
        EXPECT_TRUE(s.IsWin8OrLater);
        EXPECT_TRUE(s.IsWin10); // through "ProductName"
    } else {
        EXPECT_EQ(s.OsName, L"Windows 7");
        EXPECT_TRUE(s.IsWin7OrLater);
        EXPECT_FALSE(s.IsWin8OrLater);
        EXPECT_TRUE(s.UserTempFolder.ends_with(L"\\Local\\Temp"));
    }
}

TEST(vurn_apptools2, RunAndWaitGivesExitCodeAndWorkingFolder) {
    const std::wstring child = L"\"" + zqtest::test_dir() + L"\\zq_child.exe\"";
    // The child's exit code is passed straight through.
    EXPECT_EQ(Proc_RunAndWait(child + L" exit 7", L"", SW_HIDE), 7);
    // A program that cannot be started, an empty command and a command line longer than the
    // 32767-character CreateProcess limit all give -1.
    EXPECT_EQ(Proc_RunAndWait(L"\"C:\\no\\such\\program.exe\"", L"", SW_HIDE), -1);
    EXPECT_EQ(Proc_RunAndWait(L"", L"", SW_HIDE), -1);
    EXPECT_EQ(Proc_RunAndWait(child + L" exit 0 " + std::wstring(40000, L'x'), L"", SW_HIDE), -1);

    TempDir dir;
    const std::wstring out = dir / L"cwd.txt";
    // The child writes its working folder into the file as UTF-16 bytes, so half the byte count
    // gives the character count; the comparison ignores case.
    ASSERT_EQ(Proc_RunAndWait(child + L" cwd \"" + out + L"\"", dir.path(), SW_HIDE), 0);
    std::ifstream f(out.c_str(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    std::wstring cwd(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    EXPECT_EQ(_wcsicmp(cwd.c_str(), dir.path().c_str()), 0) << cwd.c_str();
}

TEST(vurn_apptools2, RunNoWaitReportsStillActive) {
    const std::wstring child = L"\"" + zqtest::test_dir() + L"\\zq_child.exe\"";
    DWORD pid = 0;
    // The child sleeps, so the call returns STILL_ACTIVE right away and fills in its process id.
    EXPECT_EQ(Proc_RunNoWait(child + L" sleep 3000", L"", SW_HIDE, pid), STILL_ACTIVE);
    EXPECT_NE(pid, 0u);
    // The child is opened by id and killed so it does not outlive the test.
    zq::unique_handle p(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    ASSERT_TRUE(p);
    ::TerminateProcess(p.get(), 0);
    EXPECT_EQ(Proc_RunNoWait(L"C:\\no\\such.exe", L"", SW_HIDE, pid), -1);
    // A failed start returns -1 and resets the id to 0.
    EXPECT_EQ(pid, 0u);
    EXPECT_EQ(StartProcess(L"C:\\no\\such.exe", L"", SW_HIDE), -1);
}

TEST(vurn_apptools2, ElevatedRunWaitsForTheProcess) {
    TempDir dir;
    const std::wstring out = dir / L"elevated.txt";
    std::wstring err;
    ASSERT_TRUE(Proc_RunElevatedAndWait(nullptr, zqtest::test_dir() + L"\\zq_child.exe",
                                        L"cwd \"" + out + L"\"", SW_HIDE, err));
    EXPECT_TRUE(err.empty());
    // The output file exists as soon as the call returns, so the call waited for the child to
    // finish; err stays empty on success.
    EXPECT_NE(::GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);

    EXPECT_FALSE(Proc_ShellOpen(nullptr, L"C:\\no\\such\\file.exe", L"", err));
    // A failed shell open fills err with a message.
    EXPECT_FALSE(err.empty());
}
