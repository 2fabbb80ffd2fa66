// Command-line and environment helpers: parsers by tables of cases (with a fixed
// look-up of bare names), the real look-up and the environment on the test system.
#include "vurn_Utils.h"

#include "vurn_apptools2.h"
#include "test_support.h"

#include <gtest/gtest.h>

using zqtest::TempDir;

namespace {

// Bare names the table tests know; everything else is "not found".
std::wstring fake_lookup(const std::wstring& name) {
    // lstrcmpiW ignores case, so "MsiExec.exe" in a command line matches these entries.
    if (::lstrcmpiW(name.c_str(), L"msiexec.exe") == 0) return L"C:\\windows\\system32\\msiexec.exe";
    if (::lstrcmpiW(name.c_str(), L"notepad.exe") == 0) return L"C:\\windows\\notepad.exe";
    if (::lstrcmpiW(name.c_str(), L"shell32.dll") == 0) return L"C:\\windows\\system32\\shell32.dll";
    return {};
}

// Compares text only, ignoring case: no separators or short names are normalized.
bool same_path(const std::wstring& a, const std::wstring& b) { return ::lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// Renders wide strings readably in gtest failure messages.
std::string show(const std::wstring& s) { return ::testing::PrintToString(s); }

// Sets an environment variable for one test and puts the old value back.
class EnvOverride {
public:
    EnvOverride(const wchar_t* name, const wchar_t* value) : name_(name) {
        // The old value is read raw (no expansion) before it is overwritten; had_ records whether
        // the variable existed at all.
        had_ = Env_GetVariable(name, old_, false);
        ::SetEnvironmentVariableW(name, value);
    }
    // Passing nullptr deletes a variable that did not exist before the override; copying is
    // deleted so the restore happens only once.
    ~EnvOverride() { ::SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    std::wstring name_, old_;
    bool had_ = false;
};

} // namespace

TEST(vurn_Utils, ExeFromCommandLineTable) {
    struct Case { const wchar_t* commandLine; const wchar_t* exe; };
    // Covered: a quoted path taken up to its closing quote, even with no space before the switch;
    // an unquoted path with spaces cut after its .exe or .msi; bare names resolved through the
    // look-up; unknown bare names kept as they are; surrounding blanks trimmed; empty, blank and
    // "" input giving nothing.
    const Case cases[] = {
        {L"\"C:\\Program Files\\App\\unins000.exe\" /SILENT", L"C:\\Program Files\\App\\unins000.exe"},
        {L"MsiExec.exe /X{9A1B2C3D-0000-1111-2222-333344445555}", L"C:\\windows\\system32\\msiexec.exe"},
        {L"C:\\App\\setup.exe -uninstall", L"C:\\App\\setup.exe"},
        {L"C:\\App\\package.msi -x", L"C:\\App\\package.msi"},
        {L"C:\\Program Files\\App\\uninst.exe uninstall now", L"C:\\Program Files\\App\\uninst.exe"},
        {L"\"C:\\a b\\x.exe\"", L"C:\\a b\\x.exe"},
        {L"\"C:\\a b\\x.exe\"/S", L"C:\\a b\\x.exe"},
        {L"C:\\App\\x.exe /S \"quoted arg\"", L"C:\\App\\x.exe"},
        {L"  C:\\Program Files (x86)\\App\\app.exe  ", L"C:\\Program Files (x86)\\App\\app.exe"},
        {L"notepad.exe C:\\file.txt", L"C:\\windows\\notepad.exe"},
        {L"unknown.exe /S", L"unknown.exe"},
        {L"\"\"", L""},
        {L"", L""},
        {L"   ", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(Path_ExeFromCommandLine(c.commandLine, fake_lookup), c.exe) << show(c.commandLine);
}

TEST(vurn_Utils, FileFromRundllCommandLineTable) {
    struct Case { const wchar_t* commandLine; const wchar_t* file; };
    // A rundll or rundll32 prefix is skipped and the file ends at the comma; a folder named like a
    // program ("App.exe", "dir.dll") must not end the path early; a lone "rundll32.exe" and a file
    // with no arguments come back whole; a short name of a missing folder is kept as written.
    const Case cases[] = {
        {L"rundll32.exe C:\\Windows\\x.dll,Entry", L"C:\\Windows\\x.dll"},
        {L"RUNDLL32 C:\\x.dll,Entry", L"C:\\x.dll"},
        {L"rundll C:\\x.dll,Entry", L"C:\\x.dll"},
        {L"rundll32.exe shell32.dll,Control_RunDLL", L"C:\\windows\\system32\\shell32.dll"},
        {L"C:\\Windows\\System32\\rundll32.exe \"C:\\Program Files\\X\\un.dll\",Uninstall", L"C:\\Program Files\\X\\un.dll"},
        {L"\"C:\\Windows\\System32\\rundll32.exe\" C:\\X\\un.dll,Run", L"C:\\X\\un.dll"},
        {L"\"C:\\Program Files\\App.exe\\tool.exe\" -x", L"C:\\Program Files\\App.exe\\tool.exe"},
        {L"C:\\dir.dll\\lib.dll,Entry", L"C:\\dir.dll\\lib.dll"},
        {L"C:\\App\\setup.exe -remove", L"C:\\App\\setup.exe"},
        {L"C:\\App\\tool.com /x", L"C:\\App\\tool.com"},
        {L"C:\\App\\x.dll,Entry C:\\other.exe", L"C:\\App\\x.dll"},
        {L"C:\\App\\prog.exe /uninstall", L"C:\\App\\prog.exe"},
        {L"C:\\App\\readme.txt", L"C:\\App\\readme.txt"},
        {L"rundll32.exe C:\\NOSUCH~1\\App\\x.dll,Entry extra", L"C:\\NOSUCH~1\\App\\x.dll"},
        {L"rundll32.exe", L"rundll32.exe"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Path_FileFromRundllCommandLine(c.commandLine, fake_lookup), c.file) << show(c.commandLine);
}

TEST(vurn_Utils, SplitIconLocationTable) {
    struct Case { const wchar_t* text; const wchar_t* file; int32_t index; };
    // The index follows the last comma, so a comma inside a folder name stays part of the file; a
    // missing index gives 0, while a non-numeric or empty one gives -1; blanks around both parts
    // are trimmed.
    const Case cases[] = {
        {L"C:\\x.dll,-101", L"C:\\x.dll", -101},     {L"C:\\x.ico", L"C:\\x.ico", 0},
        {L"\"C:\\a b\\x.dll\",3", L"C:\\a b\\x.dll", 3}, {L"\"C:\\x.dll\"", L"C:\\x.dll", 0},
        {L"C:\\x.dll,abc", L"C:\\x.dll", -1},         {L"C:\\x.dll,", L"C:\\x.dll", -1},
        {L"  C:\\x.exe , 2 ", L"C:\\x.exe", 2},       {L"C:\\a,b\\x.dll,4", L"C:\\a,b\\x.dll", 4},
        {L"", L"", 0},                                {L"   ", L"", 0},
    };
    for (const auto& c : cases) {
        // Both outputs are seeded so that every case, including empty input, proves the call wrote
        // both of them.
        std::wstring file = L"old";
        int32_t index = 99;
        Path_SplitIconLocation(c.text, file, index);
        EXPECT_EQ(file, c.file) << show(c.text);
        EXPECT_EQ(index, c.index) << show(c.text);
    }
}

TEST(vurn_Utils, SplitPathListTable) {
    using List = std::vector<std::wstring>;
    struct Case { const wchar_t* value; List folders; };
    // Entries are trimmed and unquoted, empty entries are skipped and trailing backslashes are
    // dropped, so "C:\" becomes "C:".
    const Case cases[] = {
        {L"C:\\A;C:\\B\\", {L"C:\\A", L"C:\\B"}},
        {L"C:\\A;;C:\\B;", {L"C:\\A", L"C:\\B"}},
        {L" ; C:\\A ; \"C:\\Program Files\\X\\\" ;", {L"C:\\A", L"C:\\Program Files\\X"}},
        {L"C:\\A;;;C:\\B", {L"C:\\A", L"C:\\B"}},
        {L"C:\\", {L"C:"}},
        {L"C:\\Last", {L"C:\\Last"}},
        {L"", {}},
        {L";;", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Env_SplitPathList(c.value), c.folders) << show(c.value);
}

TEST(vurn_Utils, PathFoldersFromTheEnvironment) {
    {
        EnvOverride path(L"PATH", L"C:\\A;C:\\B\\");
        // The override ends with this block, before the uncontrolled PATH of the real system is
        // read below.
        EXPECT_EQ(Env_ReadPathFolders(), (std::vector<std::wstring>{L"C:\\A", L"C:\\B"}));
    }
    // With the real PATH only a non-empty result can be checked.
    EXPECT_FALSE(Env_PathFolders().empty());
}

TEST(vurn_Utils, EnvironmentVariables) {
    std::wstring value = L"old";
    // A missing variable returns false and also clears the output.
    EXPECT_FALSE(Env_GetVariable(L"ZQ_TEST_SURELY_MISSING", value, true));
    EXPECT_EQ(value, L"");

    EnvOverride v(L"ZQ_TEST_VAR", L"%SystemRoot%\\x");
    ASSERT_TRUE(Env_GetVariable(L"ZQ_TEST_VAR", value, false));
    EXPECT_EQ(value, L"%SystemRoot%\\x");
    // The third argument selects expansion: with true, %SystemRoot% becomes the Windows folder.
    ASSERT_TRUE(Env_GetVariable(L"ZQ_TEST_VAR", value, true));
    EXPECT_TRUE(same_path(value, App_System().WindowsFolder + L"\\x")) << show(value);

    std::wstring text = L"%ZQ_TEST_VAR%;%ZQ_TEST_SURELY_MISSING%";
    // Expansion runs once: ZQ_TEST_VAR becomes its raw text, whose own %SystemRoot% is not
    // expanded again, and an unknown variable stays literal.
    ASSERT_TRUE(Env_ExpandInPlace(text));
    EXPECT_EQ(text, L"%SystemRoot%\\x;%ZQ_TEST_SURELY_MISSING%");

    const std::wstring big(20000, L'y');
    EnvOverride b(L"ZQ_TEST_BIG", big.c_str());
    ASSERT_TRUE(Env_GetVariable(L"ZQ_TEST_BIG", value, false));
    // A 20000-character value must come back whole.
    EXPECT_EQ(value, big);
}

TEST(vurn_Utils, BareNamesFoundInSystemAndListedFolders) {
    const std::wstring msiexec = Path_FindBareName(L"MsiExec.exe");
    EXPECT_TRUE(same_path(msiexec, App_System().SystemFolder + L"\\MsiExec.exe")) << show(msiexec);
    // Without a look-up argument the command-line parser uses the real search, so it must agree
    // with Path_FindBareName.
    EXPECT_TRUE(same_path(Path_ExeFromCommandLine(L"MsiExec.exe /X{GUID}"), msiexec));
    // Environment variables in the command line are expanded before the path is taken.
    EXPECT_TRUE(same_path(Path_ExeFromCommandLine(L"%SystemRoot%\\system32\\msiexec.exe /x"),
                          App_System().WindowsFolder + L"\\system32\\msiexec.exe"));

    TempDir d;
    ::CreateDirectoryW((d / L"one").c_str(), nullptr);
    ::CreateDirectoryW((d / L"two").c_str(), nullptr);
    ::CreateDirectoryW((d / L"one\\folder.exe").c_str(), nullptr); // a folder is no program
    // "one" holds only a folder named folder.exe, so the search has to skip it and go on to "two";
    // the missing folder listed first is skipped as well.
    ASSERT_TRUE(zqtest::write_file(d / L"two\\folder.exe", "x"));
    ASSERT_TRUE(zqtest::write_file(d / L"two\\zq_tool.exe", "x"));
    const std::vector<std::wstring> folders{d / L"missing", d / L"one", d / L"two"};
    EXPECT_EQ(Path_FindBareName(L"zq_tool.exe", folders), d / L"two\\zq_tool.exe");
    EXPECT_EQ(Path_FindBareName(L"folder.exe", folders), d / L"two\\folder.exe");
    EXPECT_EQ(Path_FindBareName(L"zq_none.exe", folders), L"");
    EXPECT_EQ(Path_FindBareName(L"", folders), L"");
    // A bare name that the real search cannot find is returned unchanged.
    EXPECT_EQ(Path_ExeFromCommandLine(L"zq_none.exe /x"), L"zq_none.exe");
}

TEST(vurn_Utils, SystemFoldersOfARegistryView) {
    // The native folder first for the native view, the 32-bit one first for the 32-bit view;
    // a 32-bit process names the native one through its Sysnative alias.
    const std::wstring sys = App_System().SystemFolder, win = App_System().WindowsFolder;
    wchar_t wow[MAX_PATH];
    // This returns 0 where there is no WOW64 system folder, and a value of MAX_PATH or more when
    // the buffer is too small; both are treated as a single-folder system.
    const UINT n = ::GetSystemWow64DirectoryW(wow, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        EXPECT_EQ(Path_SystemFoldersOf(RegView::Default), (std::vector<std::wstring>{sys, win}));
    } else {
        std::vector<std::wstring> native{sys}, view32{std::wstring(wow, n)};
        // A 32-bit process sees the native system folder only through the Sysnative alias, which
        // then comes first in the native list.
        if (Wow64_IsWow64Process()) native.insert(native.begin(), win + L"\\Sysnative");
        // Appends the other view's folders, and then the Windows folder last.
        auto joined = [&win](std::vector<std::wstring> a, const std::vector<std::wstring>& b) {
            a.insert(a.end(), b.begin(), b.end());
            a.push_back(win);
            return a;
        };
        EXPECT_EQ(Path_SystemFoldersOf(RegView::Default), joined(native, view32));
        EXPECT_EQ(Path_SystemFoldersOf(RegView::View32), joined(view32, native));
    }

    TempDir d;
    ::CreateDirectoryW((d / L"one").c_str(), nullptr);
    ::CreateDirectoryW((d / L"one\\folder.exe").c_str(), nullptr);  // a folder is no program
    ASSERT_TRUE(zqtest::write_file(d / L"tool.exe", "x"));
    // The second folder ends in a backslash; the expected result shows that no doubled separator
    // appears.
    const std::vector<std::wstring> folders{d / L"one", d.path() + L"\\"};
    EXPECT_EQ(Path_FindInFolders(L"tool.exe", folders), d / L"tool.exe");
    // Only a plain file name is searched: folders, names with a ".." part, a drive-relative name
    // and the empty name all give nothing.
    for (const wchar_t* refused : {L"folder.exe", L"one\\..\\tool.exe", L"..\\tool.exe", L"C:tool.exe", L""})
        EXPECT_EQ(Path_FindInFolders(refused, folders), L"") << show(refused);
}

// Wine's short names carry a hash ("PROG~FBU") rather than "~1": this runs on Windows.
TEST(vurn_Utils, ShortNamesBecomeLong) {
    TempDir d;
    const std::wstring folder = d / L"Long Folder Name";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(zqtest::write_file(folder + L"\\library.dll", "x"));
    wchar_t shortName[MAX_PATH];
    const DWORD n = ::GetShortPathNameW(folder.c_str(), shortName, MAX_PATH);
    // Windows names the folder "LONGFO~1"; a hashed name may hold "~1" by chance ("ZQTE~1V4").
    const std::wstring shortText(shortName, n < MAX_PATH ? n : 0);
    if (shortText.size() < 2 || shortText.compare(shortText.size() - 2, 2, L"~1") != 0)
        GTEST_SKIP() << "no short names here";
    // The line names the DLL through the folder's short name; the long path is expected back.
    const std::wstring line = L"rundll32.exe " + std::wstring(shortName) + L"\\library.dll,Entry extra";
    const std::wstring file = Path_FileFromRundllCommandLine(line, fake_lookup);
    EXPECT_TRUE(same_path(file, folder + L"\\library.dll")) << show(line) << " -> " << show(file);
}

TEST(vurn_Utils, LongCommandLinesAreNotCut) {
    // The path is over 1200 characters, far beyond MAX_PATH, and all three parsers must return it
    // uncut.
    const std::wstring exe = L"C:\\" + std::wstring(600, L'a') + L"\\" + std::wstring(600, L'b') + L".exe";
    EXPECT_EQ(Path_ExeFromCommandLine(L"\"" + exe + L"\" /S", fake_lookup), exe);
    EXPECT_EQ(Path_FileFromRundllCommandLine(L"rundll32.exe " + exe + L" -x", fake_lookup), exe);
    std::wstring file;
    int32_t index = 0;
    Path_SplitIconLocation(exe + L",7", file, index);
    EXPECT_EQ(file, exe);
    EXPECT_EQ(index, 7);
}
