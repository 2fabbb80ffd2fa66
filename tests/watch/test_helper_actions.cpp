// Helper's switch table and its user-data deletion, in this process on temp folders.
#include "helper_actions.h"

#include "vurn_disk.h"
#include "win_handles.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>

namespace {

// Makes every missing folder on the way to the file, then writes it. A failed write fails the test
// but returns from Touch only, so the calling test goes on.
void Touch(const std::wstring& file) {
    ::SHCreateDirectoryExW(nullptr, file.substr(0, file.find_last_of(L'\\')).c_str(), nullptr);
    ASSERT_TRUE(zqtest::write_file(file, "x"));
}

bool IsLink(const std::wstring& p) {
    // INVALID_FILE_ATTRIBUTES has every bit set, the reparse bit among them, so it is checked
    // first: a missing path counts as no link.
    const DWORD a = ::GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Wine 8 makes neither junctions nor symbolic links itself but shows a host symbolic link
// to a folder as a reparse point: the links are made with the host's "ln" (and removed
// with its "rm", as the temp folders' cleaning would follow them).
class HostFolderLinks {
public:
    HostFolderLinks() = default;
    HostFolderLinks(const HostFolderLinks&) = delete;
    HostFolderLinks& operator=(const HostFolderLinks&) = delete;
    // Each link is removed with the host's rm, then the destructor waits until Wine no longer sees
    // the path, so the temp folder's own cleaning never walks through it.
    ~HostFolderLinks() {
        for (const auto& link : links_) {
            Run("/bin/rm", L"-f -- \"" + HostPath(link) + L"\"");
            WaitFor([&] { return ::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
        }
    }
    bool Make(const std::wstring& link, const std::wstring& target) {
        const std::wstring from = HostPath(target), to = HostPath(link);
        // An empty host path means the Wine export is absent, which is the case on plain Windows,
        // so callers treat false as having no links here.
        if (from.empty() || to.empty() || !Run("/bin/ln", L"-s -- \"" + from + L"\" \"" + to + L"\""))
            return false;
        // The link is recorded before the wait, so the destructor removes it even when it never
        // shows up in time.
        links_.push_back(link);
        return WaitFor([&] { return IsLink(link); });
    }

private:
    using UnixNameFn = char*(CDECL*)(const wchar_t*);
    using DosNameFn = wchar_t*(CDECL*)(const char*);

    static std::wstring HostPath(const std::wstring& path) {
        // The Wine export is looked up at run time. Its returned buffer comes from the process
        // heap and is freed here once it has been copied.
        auto unixName = zq::proc_address<UnixNameFn>(L"kernel32.dll", "wine_get_unix_file_name");
        char* name = unixName ? unixName(path.c_str()) : nullptr;
        if (!name) return {};
        std::wstring out(name, name + std::strlen(name));  // ASCII paths of the temp folder
        ::HeapFree(::GetProcessHeap(), 0, name);
        return out;
    }
    static bool Run(const char* program, const std::wstring& args) {
        auto dosName = zq::proc_address<DosNameFn>(L"kernel32.dll", "wine_get_dos_file_name");
        // The host program's path must first become a DOS path for CreateProcessW. It is quoted,
        // so a path with spaces stays one argument.
        wchar_t* exe = dosName ? dosName(program) : nullptr;
        if (!exe) return false;
        std::wstring cmd = L"\"" + std::wstring(exe) + L"\" " + args;
        ::HeapFree(::GetProcessHeap(), 0, exe);
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into the command line buffer, hence the mutable data() of a
        // local string. Success means only that the program started, not that it did its work.
        if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return false;
        // A host program gives no process handle to wait on: callers wait for the effect.
        if (pi.hProcess) {
            ::CloseHandle(pi.hThread);
            ::CloseHandle(pi.hProcess);
        }
        return true;
    }
    template <class Done>
    static bool WaitFor(Done done) {
        // Polls up to 200 times, 25 ms apart, about five seconds in all, and returns false when
        // the time runs out.
        for (int i = 0; i < 200; ++i) {
            if (done()) return true;
            ::Sleep(25);
        }
        return false;
    }

    // The Windows-side paths given to Make, in the order they were made; the destructor removes
    // them in that order.
    std::vector<std::wstring> links_;
};

} // namespace

TEST(HelperSwitches, ComparedInUpperCaseAndNothingElseCounts) {
    struct Case {
        const wchar_t* argument;
        HelperSwitch expected;
    };
    // Only a single hyphen followed by the exact name counts, in any letter case. A slash, a
    // missing or doubled hyphen, a trailing space or extra letters all give None.
    const Case cases[] = {
        {L"-UNINSTALL", HelperSwitch::Uninstall},
        {L"-uninstall", HelperSwitch::Uninstall},
        {L"-Install", HelperSwitch::Install},
        {L"-DELETEALLUSERDATA", HelperSwitch::DeleteAllUserData},
        {L"-deleteAllUserData", HelperSwitch::DeleteAllUserData},
        {L"-REMOVEAUTORUN", HelperSwitch::RemoveAutorun},
        {L"", HelperSwitch::None},
        {L"INSTALL", HelperSwitch::None},
        {L"/INSTALL", HelperSwitch::None},
        {L"-INSTALL ", HelperSwitch::None},
        {L"--INSTALL", HelperSwitch::None},
        {L"-UNINSTALLX", HelperSwitch::None},
        {L"-SAVE", HelperSwitch::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Helper_ParseSwitch(c.argument), c.expected) << testing::PrintToString(std::wstring(c.argument));
    // Unknown or missing switches do nothing and end with 0.
    EXPECT_EQ(Helper_Run({}), 0);
    EXPECT_EQ(Helper_Run({L"-NOTHING", L"-INSTALL"}), 0);
}

TEST(HelperUserData, RootsOfTheDataFoldersAndExistingSnapshots) {
    zqtest::TempDir program;
    // The data folder and its " 5" sibling both come back with a trailing backslash.
    EXPECT_EQ(Helper_UserDataRoots(L"C:\\D\\Quorvane\\Quorvane Tidewell", program.path()),
              (std::vector<std::wstring>{L"C:\\D\\Quorvane\\Quorvane Tidewell\\",
                                         L"C:\\D\\Quorvane\\Quorvane Tidewell 5\\"}));
    // The program's SnapShots folder joins the roots only once it exists, as a third entry after
    // the two data roots.
    ASSERT_TRUE(::CreateDirectoryW((program / L"SnapShots").c_str(), nullptr));
    // An empty data folder still yields the two data entries, so the size stays three.
    const auto roots = Helper_UserDataRoots(L"", program.path());
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[2], program / L"SnapShots\\");
}

TEST(HelperUserData, OnlyTheProductsOwnAbsoluteFoldersAreEmptied) {
    zqtest::TempDir dir;
    struct Case {
        std::wstring root;
        bool own;
    };
    // Own roots are absolute, matched in any letter case, with or without a trailing backslash.
    // Relative and drive-relative forms, ".." steps, bare parents, other names and wildcards are
    // refused.
    const Case cases[] = {
        {dir / L"Quorvane\\Quorvane Tidewell\\", true},
        {dir / L"Quorvane\\Quorvane Tidewell 5\\", true},
        {dir / L"quorvane\\QUORVANE TIDEWELL", true},
        {dir / L"Program\\SnapShots\\", true},
        {L"\\", false},                      // data folder unknown
        {L" 5\\", false},                    // its older generation
        {L"\\SnapShots\\", false},           // program folder unknown
        {L"Quorvane\\Quorvane Tidewell\\", false},  // relative
        {L"C:Quorvane\\Quorvane Tidewell\\", false},
        {dir / L"Quorvane\\..\\Quorvane\\Quorvane Tidewell\\", false},
        {dir / L"Documents\\", false},       // a foreign folder
        {dir / L"Quorvane\\", false},
        {dir / L"Other Tidewell\\", false},
        {L"C:\\", false},
        {L"C:\\SnapShots\\*", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Helper_IsOwnDataRoot(c.root), c.own) << testing::PrintToString(c.root);
}

TEST(HelperUserData, DeletesFilesAndFoldersOfOwnRootsOnly) {
    zqtest::TempDir dir;
    const std::wstring data = dir / L"Docs\\Quorvane\\Quorvane Tidewell";
    const std::wstring program = dir / L"Program";
    Touch(data + L"\\options.ini");
    Touch(data + L"\\logs\\setup.txt");
    Touch(data + L"\\logs_raw\\100\\200\\log.txt");
    ::SHCreateDirectoryExW(nullptr, (data + L"\\logs_raw\\empty").c_str(), nullptr);
    Touch(data + L" 5\\logs\\old.txt");
    Touch(program + L"\\SnapShots\\one.snap");
    Touch(program + L"\\Backups\\RC_1.reg");
    Touch(dir / L"Docs\\Quorvane\\keep.txt");
    Touch(dir / L"Docs\\mine.txt");

    // The two roots pushed here are refused by the own-root check: a folder of someone else's and
    // the root an empty data folder would give.
    auto roots = Helper_UserDataRoots(data, program);
    roots.push_back(dir / L"Docs\\");  // a foreign folder is left alone
    roots.push_back(L"\\");
    Helper_DeleteUserData(roots);

    // Whole own roots go, the older generation and SnapShots among them, while Backups and the
    // files beside the data folders stay.
    EXPECT_FALSE(Folder_Exists(data));
    EXPECT_FALSE(Folder_Exists(data + L" 5"));
    EXPECT_FALSE(Folder_Exists(program + L"\\SnapShots"));
    EXPECT_TRUE(File_Exists(program + L"\\Backups\\RC_1.reg"));
    EXPECT_TRUE(File_Exists(dir / L"Docs\\Quorvane\\keep.txt"));
    EXPECT_TRUE(File_Exists(dir / L"Docs\\mine.txt"));

    // Missing roots are no error.
    Helper_DeleteUserData(Helper_UserDataRoots(data, program));
    EXPECT_TRUE(File_Exists(dir / L"Docs\\mine.txt"));
}

// A data root that is itself a link, and a link inside a data root: what lies behind
// either stays.
TEST(HelperUserData, NeverFollowsALink) {
    zqtest::TempDir dir;
    // Declared after the temp folder, so it is destroyed first: the host links are gone before the
    // temp folder is cleaned.
    HostFolderLinks links;
    const std::wstring elsewhere = dir / L"Elsewhere";
    Touch(elsewhere + L"\\precious.txt");
    const std::wstring linkedRoot = dir / L"A\\Quorvane\\Quorvane Tidewell";
    ::SHCreateDirectoryExW(nullptr, (dir / L"A\\Quorvane").c_str(), nullptr);
    // Without Wine's exports Make fails, and the test is skipped rather than failed.
    if (!links.Make(linkedRoot, elsewhere)) GTEST_SKIP() << "no folder links here";
    // A root that is itself a link is refused before any deletion.
    EXPECT_FALSE(Helper_IsOwnDataRoot(linkedRoot + L"\\"));

    const std::wstring data = dir / L"B\\Quorvane\\Quorvane Tidewell";
    Touch(data + L"\\logs\\App.txt");
    // A link inside an own root leaves the root its own. Deletion must then remove the link alone
    // and keep what lies behind it.
    ASSERT_TRUE(links.Make(data + L"\\logs\\linked", elsewhere));
    EXPECT_TRUE(Helper_IsOwnDataRoot(data + L"\\"));

    Helper_DeleteUserData({linkedRoot + L"\\", data + L"\\"});
    EXPECT_TRUE(File_Exists(elsewhere + L"\\precious.txt"));
    EXPECT_FALSE(File_Exists(data + L"\\logs\\App.txt"));
    // The link counts as content: the folders on its way stay.
    EXPECT_TRUE(IsLink(data + L"\\logs\\linked"));
    EXPECT_TRUE(IsLink(linkedRoot));
}
