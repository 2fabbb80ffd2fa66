// Helper's switch table and its user-data deletion, in this process on temp folders.
#include "helper_actions.h"

#include "vurn_disk.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <shlobj.h>

namespace {

void Touch(const std::wstring& file) {
    ::SHCreateDirectoryExW(nullptr, file.substr(0, file.find_last_of(L'\\')).c_str(), nullptr);
    ASSERT_TRUE(zqtest::write_file(file, "x"));
}

} // namespace

TEST(HelperSwitches, ComparedInUpperCaseAndNothingElseCounts) {
    struct Case {
        const wchar_t* argument;
        HelperSwitch expected;
    };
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
    EXPECT_EQ(Helper_UserDataRoots(L"C:\\D\\Quorvane\\Quorvane Tidewell", program.path()),
              (std::vector<std::wstring>{L"C:\\D\\Quorvane\\Quorvane Tidewell\\",
                                         L"C:\\D\\Quorvane\\Quorvane Tidewell 5\\"}));
    ASSERT_TRUE(::CreateDirectoryW((program / L"SnapShots").c_str(), nullptr));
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

    auto roots = Helper_UserDataRoots(data, program);
    roots.push_back(dir / L"Docs\\");  // a foreign folder is left alone
    roots.push_back(L"\\");
    Helper_DeleteUserData(roots);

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
