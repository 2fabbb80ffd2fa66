// Data folders, the console-user redirect and the guard's autostart value.
#include "global.h"

#include "vurn_REG.h"
#include "vurn_apptools2.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <shlobj.h>

namespace {

// True only for an existing directory; a plain file at the path gives false.
bool is_folder(const std::wstring& p) {
    const DWORD a = ::GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

TEST(global, VersionDependentDataFolder) {
    const std::wstring data = App_GetDataFolder();
    // The base depends on the Windows version the test expects: common application data on
    // winxp64, the public documents folder otherwise.
    const std::wstring base = zqtest::expected_winver() == L"winxp64"
                                  ? Os_SpecialFolderPath(nullptr, CSIDL_COMMON_APPDATA)
                                  : Os_SpecialFolderPath(nullptr, CSIDL_COMMON_DOCUMENTS);
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(data, base + L"\\Quorvane\\Quorvane Tidewell");
}

TEST(global, CreateDataFoldersFollowsTheSharedDocumentsFolder) {
    // Point the common documents folder at a temp folder for this process only.
    zqtest::TempDir dir;
    // HKLM is redirected so the Common Documents value is changed for this process only.
    zqtest::OverrideHKLM hklm;
    const std::wstring shellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, shellFolders, L"Common Documents", dir.path()));
    if (Os_SpecialFolderPath(nullptr, CSIDL_COMMON_DOCUMENTS) != dir.path())
        GTEST_SKIP() << "the shell does not read the redirected folder here";
    ASSERT_TRUE(App_CreateDataFolders());
    const std::wstring data = dir.path() + L"\\Quorvane\\Quorvane Tidewell";
    EXPECT_EQ(g_Folders.DataFolder, data);
    EXPECT_EQ(g_Folders.LogsFolder, data + L"\\logs");
    EXPECT_EQ(g_Folders.RawLogsFolder, data + L"\\logs_raw");
    // The old logs folder sits beside the data folder with " 5" appended to its name; it is only
    // named, not created, as the is_folder check below shows.
    EXPECT_EQ(g_Folders.OldLogsFolder, data + L" 5\\logs");
    EXPECT_TRUE(is_folder(g_Folders.LogsFolder));
    EXPECT_TRUE(is_folder(g_Folders.RawLogsFolder));
    EXPECT_FALSE(is_folder(g_Folders.OldLogsFolder));

    // A data folder that cannot be created (a file stands in its way) gives false.
    zqtest::TempDir blocked;
    // A file named Quorvane in the new root occupies the first folder level, so creating the data
    // folder below it must fail.
    ASSERT_TRUE(zqtest::write_file(blocked / L"Quorvane", "x"));
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, shellFolders, L"Common Documents", blocked.path()));
    EXPECT_FALSE(App_CreateDataFolders());
}

TEST(global, RedirectCurrentUser) {
    // g_UserHivePrefix is process-wide, so it is saved here and restored after the cases.
    const std::wstring saved = g_UserHivePrefix;
    struct Case {
        const wchar_t* prefix;
        HKEY root;
        HKEY wantRoot;
        const wchar_t* wantPath;
    };
    // An empty prefix leaves HKCU paths alone; a SID prefix moves them under HKEY_USERS\<sid>; an
    // HKLM path stays as it is even with a prefix set.
    const Case cases[] = {
        {L"", HKEY_CURRENT_USER, HKEY_CURRENT_USER, L"Software\\X"},
        {L"S-1-5-21-0-0-0-1000", HKEY_CURRENT_USER, HKEY_USERS, L"S-1-5-21-0-0-0-1000\\Software\\X"},
        {L"S-1-5-21-0-0-0-1000", HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, L"Software\\X"},
    };
    for (const auto& c : cases) {
        g_UserHivePrefix = c.prefix;
        HKEY root = c.root;
        std::wstring path = L"Software\\X";
        Reg_RedirectCurrentUser(root, path);
        EXPECT_EQ(root, c.wantRoot);
        EXPECT_EQ(path, c.wantPath);
    }
    g_UserHivePrefix = saved;
}

TEST(global, ConsoleUserSidMatchesTheDesktopUser) {
    const std::wstring sid = ConsoleUserSid();
    // Under Wine the desktop process runs for the console user when a desktop exists.
    if (!sid.empty()) {
        // Only the S-1-5- prefix is checked, since the full SID differs between machines.
        EXPECT_EQ(sid.rfind(L"S-1-5-", 0), 0u) << sid.c_str();
    }
}

TEST(global, GuardAutostartValue) {
    zqtest::OverrideHKLM hklm;
    EXPECT_FALSE(Guard_AutostartExists());
    // Removing an autostart value that is not there reports false.
    EXPECT_FALSE(Guard_RemoveAutostart());
    ASSERT_TRUE(Guard_SetAutostart());
    EXPECT_TRUE(Guard_AutostartExists());
    // The value quotes the guard's program path and appends -TRAY.
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, RUN_KEY, GUARD_AUTOSTART_VALUE),
              L"\"" + App_System().ProgramFolder + L"\\ZQ7Guard.exe\" -TRAY");
    EXPECT_TRUE(Guard_RemoveAutostart());
    EXPECT_FALSE(Guard_AutostartExists());
}
