// Owner and access-list decisions: trusted writers, folders that others could swap for a
// link, and the data folders' own access list. Wine keeps no security on files, so the
// descriptors come from SDDL tables through the reader seam.
#include "file_security.h"

#include "link_test_support.h"
#include "security_test_support.h"
#include "test_support.h"
#include "win_handles.h"

#include <gtest/gtest.h>

namespace {

const std::wstring USER = L"S-1-5-21-10-20-30-1001";   // the user running ZQ7
const std::wstring OTHER = L"S-1-5-21-10-20-30-1002";  // another local user

ObjectSecurity sd(const std::wstring& sddl) {
    auto s = ObjectSecurity_FromSddl(sddl);
    EXPECT_TRUE(s.has_value()) << sddl;
    return s.value_or(ObjectSecurity{});
}

} // namespace

TEST(file_security, TrustedOwners) {
    struct Case {
        std::wstring sddl;
        bool trusted;
    } cases[] = {
        {L"O:BAD:(A;;FA;;;BA)", true},
        {L"O:SYD:(A;;FA;;;SY)", true},
        {L"O:" + std::wstring(SID_TRUSTED_INSTALLER) + L"D:(A;;FA;;;SY)", true},
        {L"O:" + USER + L"D:(A;;FA;;;SY)", true},
        {L"O:" + OTHER + L"D:(A;;FA;;;SY)", false},
        {L"O:BUD:(A;;FA;;;SY)", false},
        {L"O:WDD:(A;;FA;;;SY)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Security_OwnerTrusted(sd(c.sddl), USER), c.trusted) << c.sddl;
    EXPECT_FALSE(Security_OwnerTrusted(ObjectSecurity{}, USER)) << "unknown owner";
    EXPECT_FALSE(Security_OwnerTrusted(sd(L"O:" + USER + L"D:(A;;FA;;;SY)"), L"")) << "no running user";
}

TEST(file_security, FoldersOthersCanReplace) {
    struct Case {
        std::wstring sddl;
        bool replace;
        bool deleteChildren;
    } cases[] = {
        // Program Files: administrators change it, users read.
        {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", false, false},
        // A drive root: users may add folders, nothing more.
        {L"O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;;0x4;;;AU)(A;OICIIO;SDGXGWGR;;;AU)",
         false, false},
        // A folder users made below the root: they may modify it.
        {L"O:" + OTHER + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)", true, true},
        {L"O:BAD:(A;OICI;FA;;;SY)(A;;0x10000;;;BU)", true, false},       // DELETE for users
        {L"O:BAD:(A;OICI;FA;;;SY)(A;;0x40;;;BU)", false, true},          // delete child
        {L"O:BAD:(A;OICI;FA;;;SY)(A;;0x40000;;;IU)", true, true},        // WRITE_DAC
        {L"O:BAD:(A;OICI;FA;;;SY)(A;;GA;;;WD)", true, true},             // generic all
        {L"O:BAD:(A;OICI;FA;;;SY)(A;OICIIO;FA;;;BU)", false, false},     // children only
        {L"O:BAD:(A;OICI;FA;;;SY)(D;;FA;;;BU)", false, false},           // deny only
        {L"O:BAD:(A;OICI;FA;;;SY)(A;OICIIO;FA;;;CO)", false, false},
        {L"O:BA", true, true},                                            // null DACL
    };
    for (const auto& c : cases) {
        const auto s = sd(c.sddl);
        EXPECT_EQ(Security_NonAdminsCanReplace(s), c.replace) << c.sddl;
        EXPECT_EQ(Security_NonAdminsCanDeleteChildren(s), c.deleteChildren) << c.sddl;
    }
}

TEST(file_security, AnOpenFileHasTheOwnerOfItsPath) {
    zqtest::TempDir dir;
    const std::wstring path = dir / L"log.txt";
    ASSERT_TRUE(zqtest::write_file(path, "[Info]\r\n"));
    zq::unique_file file(::CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    // The file system's own answer, taken from the handle.
    const auto byName = ObjectSecurity_OfPath(path);
    const auto byHandle = ObjectSecurity_OfOpenFile(file.get(), path);
    ASSERT_TRUE(byName && byHandle);
    EXPECT_FALSE(byHandle->Owner.empty());
    EXPECT_EQ(byHandle->Owner, byName->Owner);
    EXPECT_EQ(OpenFile_OwnerTrusted(file.get(), path, byName->Owner), true);
    EXPECT_FALSE(ObjectSecurity_OfOpenFile(INVALID_HANDLE_VALUE, path).has_value());
    EXPECT_FALSE(OpenFile_OwnerTrusted(INVALID_HANDLE_VALUE, path, byName->Owner)) << "owner unknown";

    // A reader put in place answers by path, whatever the handle.
    zqtest::SecurityTable table;
    table.OwnedByAnotherUser(path);
    const auto fromTable = ObjectSecurity_OfOpenFile(file.get(), path);
    ASSERT_TRUE(fromTable);
    EXPECT_EQ(fromTable->Owner, L"S-1-5-21-10-20-30-1002");
    EXPECT_FALSE(OpenFile_OwnerTrusted(file.get(), path, byName->Owner));
    table.Set(path, L"O:" + USER + L"D:(A;;FA;;;SY)");
    EXPECT_TRUE(OpenFile_OwnerTrusted(file.get(), path, USER));
}

TEST(file_security, PathChainFromTheRootDown) {
    const std::wstring tight = L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
    const std::wstring loose = L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)";
    zqtest::SecurityTable table;
    table.Set(L"C:\\", L"O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x4;;;AU)");
    table.Set(L"C:\\Program Files", tight);
    table.Set(L"C:\\Program Files\\App", tight);
    table.Set(L"C:\\Games", loose);
    table.Set(L"C:\\Games\\App", tight);

    EXPECT_FALSE(Path_FoldersChangeableByNonAdmins(L"C:\\Program Files\\App\\app.dll"));
    EXPECT_FALSE(Path_FoldersChangeableByNonAdmins(L"C:\\boot.ini"));
    // The loose folder can be swapped although the file's own folder is tight.
    EXPECT_TRUE(Path_FoldersChangeableByNonAdmins(L"C:\\Games\\App\\app.dll"));
    // A folder whose security is unknown, and paths that are not plain local paths.
    EXPECT_TRUE(Path_FoldersChangeableByNonAdmins(L"C:\\Program Files\\Unknown\\app.dll"));
    for (const wchar_t* p : {L"\\\\server\\share\\app.dll", L"\\\\?\\C:\\Program Files\\App\\app.dll",
                             L"C:\\Program Files\\App\\..\\..\\Games\\App\\app.dll", L"app.dll",
                             L"C:Program Files\\app.dll", L"C:\\Program Files\\\\App\\app.dll"})
        EXPECT_TRUE(Path_FoldersChangeableByNonAdmins(p)) << p;
}

TEST(file_security, DataFolderAccessList) {
    EXPECT_TRUE(Security_FolderIsTight(sd(DATA_FOLDER_SDDL), true));
    EXPECT_TRUE(Security_FolderIsTight(sd(ADMIN_FOLDER_SDDL), false));
    EXPECT_FALSE(Security_FolderIsTight(sd(DATA_FOLDER_SDDL), false)) << "users may not add to backups";
    struct Case {
        std::wstring sddl;
        const char* why;
    } loose[] = {
        // The public documents folder's own list, inherited.
        {L"O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;IU)(A;OICI;0x1301bf;;;SU)", "inherited modify"},
        {L"O:BUD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", "owned by users"},
        {L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", "not protected"},
        {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x100006;;;IU)", "add rights reach files"},
        {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;CI;0x100046;;;IU)", "delete child"},
        {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;CO)", "creator owner on the folder itself"},
        {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200af;;;BU)", "users write"},
        {L"O:BA", "null DACL"},
    };
    for (const auto& c : loose) EXPECT_FALSE(Security_FolderIsTight(sd(c.sddl), true)) << c.why;
}

// ---------------------------------------------------------------- the walker

// What the walk from the drive's root deletes and what it refuses: a link anywhere on the
// path (Wine shows a host link only by its name and its resolved path), names that are no
// plain names, and a folder that still holds something.
TEST(ConfinedFolderWalk, DeletesThroughHeldFoldersAndRefusesLinksAndOddNames) {
    zqtest::TempDir dir, outside;
    ASSERT_TRUE(zqtest::write_file(outside / L"victim.dat", "keep"));
    zqtest::make_dirs(dir / L"a\\b");
    ASSERT_TRUE(zqtest::write_file(dir / L"a\\b\\plain.dat", "x"));
    ASSERT_TRUE(zqtest::write_file(dir / L"a\\b\\readonly.dat", "x"));
    ::SetFileAttributesW((dir / L"a\\b\\readonly.dat").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(zqtest::write_file(dir / L"a\\victim.dat", "keep"));
    zqtest::make_dirs(dir / L"a\\full");
    ASSERT_TRUE(zqtest::write_file(dir / L"a\\full\\f.dat", "keep"));
    zqtest::make_dirs(dir / L"a\\empty");
    zqtest::LinkMaker links;
    const bool linked = links.make(dir / L"a\\link", outside.path());

    struct Case {
        const char* what;
        std::wstring path;
        bool deleted;
    };
    const Case files[] = {
        {"plain file", dir / L"a\\b\\plain.dat", true},
        {"read-only hidden file", dir / L"a\\b\\readonly.dat", true},
        {"through a link", dir / L"a\\link\\victim.dat", false},
        {"dot-dot", dir / L"a\\b\\..\\victim.dat", false},
        {"dot", dir / L"a\\.\\victim.dat", false},
        {"doubled separator", dir / L"a\\\\victim.dat", false},
        {"forward slash", dir / L"a/victim.dat", false},
        {"relative", L"a\\victim.dat", false},
        {"another computer's", L"\\\\server\\share\\victim.dat", false},
        {"device form", L"\\\\?\\" + dir / L"a\\victim.dat", false},
        {"a folder", dir / L"a\\empty", false},
    };
    for (const Case& c : files) {
        if (!linked && std::string(c.what) == "through a link") continue;
        EXPECT_EQ(File_DeleteConfined(c.path), c.deleted) << c.what;
    }
    EXPECT_FALSE(zqtest::read_file(outside / L"victim.dat").empty());
    EXPECT_FALSE(zqtest::read_file(dir / L"a\\victim.dat").empty());
    EXPECT_EQ(::GetFileAttributesW((dir / L"a\\b\\plain.dat").c_str()), INVALID_FILE_ATTRIBUTES);
    // Below a given folder only: the same file outside it stays.
    EXPECT_FALSE(File_DeleteConfined(dir / L"a\\victim.dat", dir / L"a\\b"));
    EXPECT_FALSE(File_DeleteConfined(dir / L"a\\b2\\victim.dat", dir / L"a\\b"));

    EXPECT_FALSE(Folder_RemoveEmptyConfined(dir / L"a\\full"));
    EXPECT_TRUE(zqtest::read_file(dir / L"a\\full\\f.dat") == "keep");
    EXPECT_TRUE(Folder_RemoveEmptyConfined(dir / L"a\\empty"));
    EXPECT_EQ(::GetFileAttributesW((dir / L"a\\empty").c_str()), INVALID_FILE_ATTRIBUTES);
    if (linked) {
        EXPECT_FALSE(Folder_RemoveEmptyConfined(dir / L"a\\link"));
        EXPECT_FALSE(ConfinedFolder::FromDriveRoot(dir / L"a\\link").has_value());
    }
    // The walk holds the folders on the way: none of them can be renamed meanwhile.
    {
        const auto held = ConfinedFolder::FromDriveRoot(dir / L"a\\b");
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(held->Path(), dir / L"a\\b");
        EXPECT_FALSE(::MoveFileExW((dir / L"a").c_str(), (dir / L"moved").c_str(), 0));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    EXPECT_TRUE(::MoveFileExW((dir / L"a").c_str(), (dir / L"moved").c_str(), 0));
    EXPECT_TRUE(::MoveFileExW((dir / L"moved").c_str(), (dir / L"a").c_str(), 0));  // where the link's owner finds it
    EXPECT_TRUE(ConfinedFolder::FromDriveRoot(dir.path().substr(0, 3)).has_value());
}

// A run of deletions walks each folder from the drive's root once and keeps it, held, for
// the rest of its files; a file that cannot go has its folder let go and walked anew, with
// the same answer as a walk of its own; nothing stays held after the run.
TEST(ConfinedFolderWalk, ARunKeepsEachFolderForAllOfItsFiles) {
    zqtest::TempDir dir;
    const std::wstring a = dir / L"a", b = dir / L"a\\b";
    zqtest::make_dirs(b);
    for (const std::wstring& folder : {a, b})
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(zqtest::write_file(folder + L"\\f" + std::to_wstring(i) + L".dat", "x"));
    std::vector<std::wstring> walks;
    ConfinedFolder_SetWalkObserver([&](const std::wstring& folder) { walks.push_back(folder); });
    {
        zq::unique_file busy(::CreateFileW((b + L"\\f2.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(busy);
        ConfinedDeletions run;
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(run.RemoveFile(a + L"\\f" + std::to_wstring(i) + L".dat", dir.path()));
        EXPECT_EQ(walks, std::vector<std::wstring>{a});
        // Held while the run lives: the folder cannot be renamed away meanwhile.
        EXPECT_FALSE(::MoveFileExW(a.c_str(), (dir / L"moved").c_str(), 0));
        walks.clear();
        for (int i = 0; i < 5; ++i) {
            const std::wstring file = b + L"\\f" + std::to_wstring(i) + L".dat";
            EXPECT_EQ(run.RemoveFile(file), i != 2) << i;
            if (i == 2) {
                EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            }
        }
        // The folder let go after the failure is walked anew for the failed file and the next one.
        EXPECT_EQ(walks, (std::vector<std::wstring>{b, b, b}));
        // Outside the folder given, nothing is tried.
        EXPECT_FALSE(run.RemoveFile(b + L"\\f2.dat", dir / L"other"));
    }
    ConfinedFolder_SetWalkObserver({});
    EXPECT_TRUE(zqtest::read_file(b + L"\\f2.dat") == "x");
    ASSERT_TRUE(::DeleteFileW((b + L"\\f2.dat").c_str()));
    // Nothing held after the run: the emptied folders go.
    EXPECT_TRUE(Folder_RemoveEmptyConfined(b));
    EXPECT_TRUE(Folder_RemoveEmptyConfined(a));
}
