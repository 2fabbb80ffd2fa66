// Whether a locked file may be left to the deletion at restart: the rights on the folders
// of its path, decided from security descriptors written as SDDL, the folders of a path
// asked in order, and the descriptors the system really keeps on a scratch folder.
#include "reboot_delete_guard.h"

#include "test_support.h"
#include "win_handles.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <utility>
#include <vector>

namespace {

zq::unique_hlocal FromSddl(const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) << sddl;
    return zq::unique_hlocal(sd);
}

constexpr wchar_t kInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

TEST(RebootDeleteGuard, RightsThatLetOthersReplaceAFolder) {
    const std::wstring admins = L"(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
    const struct {
        std::wstring sddl;
        bool driveRoot;
        bool changeable;
    } cases[] = {
        {L"O:BAD:PAI" + admins + L"(A;OICI;0x1200a9;;;BU)", false, false},  // users read and run
        {L"O:" + std::wstring(kInstaller) + L"D:PAI" + admins + L"(A;;FA;;;" + kInstaller + L")", false, false},
        {L"O:SYD:PAI" + admins, false, false},
        {L"O:S-1-5-21-1-2-3-1000D:PAI" + admins, false, true},  // a user owns it
        {L"O:BAD:PAI" + admins + L"(A;OICI;0x1301bf;;;BU)", false, true},  // users modify
        {L"O:BAD:PAI" + admins + L"(A;;0x2;;;BU)", false, true},          // add file
        {L"O:BAD:PAI" + admins + L"(A;;0x4;;;AU)", false, true},          // add subfolder
        {L"O:BAD:PAI" + admins + L"(A;;0x4;;;AU)(A;;0x2;;;AU)", true, false},  // ...at a drive root
        {L"O:BAD:PAI" + admins + L"(A;;0x40;;;BU)", true, true},          // delete child, even at a root
        {L"O:BAD:PAI" + admins + L"(A;;SD;;;BU)", false, true},           // delete
        {L"O:BAD:PAI" + admins + L"(A;;WD;;;BU)", false, true},           // WRITE_DAC
        {L"O:BAD:PAI" + admins + L"(A;;WO;;;BU)", false, true},           // WRITE_OWNER
        {L"O:BAD:PAI" + admins + L"(A;;GW;;;BU)", false, true},           // generic write
        {L"O:BAD:PAI" + admins + L"(A;;FA;;;WD)", false, true},           // everyone
        {L"O:BAD:PAI" + admins + L"(A;;FA;;;CO)", false, true},           // creator owner, applied
        {L"O:BAD:PAI" + admins + L"(A;OICIIO;GA;;;BU)", false, false},    // inherit only
        {L"O:BAD:PAI" + admins + L"(D;;FA;;;BU)", false, false},          // a denial grants nothing
        {L"O:BAD:PAI" + admins + L"(A;;0x100;;;BU)", false, false},       // write attributes
    };
    for (const auto& c : cases) {
        zq::unique_hlocal sd = FromSddl(c.sddl.c_str());
        ASSERT_TRUE(sd);
        EXPECT_EQ(SecurityDescriptor_ChangeableByNonAdmins(sd.get(), c.driveRoot), c.changeable)
            << ::testing::PrintToString(c.sddl) << (c.driveRoot ? " (drive root)" : "");
    }
    // A null DACL, or none at all, lets everyone do everything (made by hand: Wine's SDDL
    // reader turns "NO_ACCESS_CONTROL" into an empty DACL).
    zq::unique_hlocal sd = FromSddl(L"O:BAD:PAI(A;;FA;;;BA)");
    for (const BOOL present : {TRUE, FALSE}) {
        SECURITY_DESCRIPTOR absolute{};
        ASSERT_TRUE(::InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        ASSERT_TRUE(::GetSecurityDescriptorOwner(sd.get(), &owner, &defaulted));
        ASSERT_TRUE(::SetSecurityDescriptorOwner(&absolute, owner, FALSE));
        ASSERT_TRUE(::SetSecurityDescriptorDacl(&absolute, present, nullptr, FALSE));
        EXPECT_TRUE(SecurityDescriptor_ChangeableByNonAdmins(&absolute, false)) << present;
    }
}

TEST(RebootDeleteGuard, EveryFolderFromTheDriveRootDownIsAsked) {
    std::vector<std::pair<std::wstring, bool>> asked;
    std::wstring changeable;
    auto folders = [&](const std::wstring& folder, bool root) {
        asked.emplace_back(folder, root);
        return folder == changeable;
    };
    const std::wstring file = L"C:\\Program Files\\App\\bin\\x.dll";
    EXPECT_FALSE(Path_FoldersChangeableByNonAdminsOf(file, folders));
    EXPECT_EQ(asked, (std::vector<std::pair<std::wstring, bool>>{{L"C:\\", true},
                                                                 {L"C:\\Program Files", false},
                                                                 {L"C:\\Program Files\\App", false},
                                                                 {L"C:\\Program Files\\App\\bin", false}}));
    changeable = L"C:\\Program Files\\App";
    EXPECT_TRUE(Path_FoldersChangeableByNonAdminsOf(file, folders));
    changeable.clear();
    for (const wchar_t* odd : {L"\\\\srv\\share\\x.dll", L"\\\\?\\C:\\x.dll", L"App\\x.dll", L"C:App\\x.dll",
                               L"C:\\App\\..\\x.dll", L"C:\\App\\\\x.dll", L"C:\\.\\x.dll"})
        EXPECT_TRUE(Path_FoldersChangeableByNonAdminsOf(odd, folders)) << ::testing::PrintToString(std::wstring(odd));
}

// Reads back what the system keeps. Wine 8 keeps no DACL or owner set on a file: it shows
// a descriptor made from the Unix owner and mode (owned by the user), so there only the
// user's folder is shown; Windows shows both.
TEST(RebootDeleteGuard, FoldersAsTheSystemKeepsThem) {
    zqtest::TempDir dir;
    const std::wstring userFolder = dir / L"user";
    const std::wstring adminFolder = dir / L"admin";
    ASSERT_TRUE(::CreateDirectoryW(userFolder.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(adminFolder.c_str(), nullptr));
    zq::unique_hlocal userOnly = FromSddl(L"O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)");
    zq::unique_hlocal adminOnly = FromSddl(L"O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)");
    for (const auto& [folder, sd] : {std::pair{&userFolder, userOnly.get()}, std::pair{&adminFolder, adminOnly.get()}}) {
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        PSID owner = nullptr;
        ASSERT_TRUE(::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
        ASSERT_TRUE(::GetSecurityDescriptorOwner(sd, &owner, &defaulted));
        ::SetNamedSecurityInfoW(const_cast<wchar_t*>(folder->c_str()), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                    PROTECTED_DACL_SECURITY_INFORMATION,
                                owner, nullptr, dacl, nullptr);
    }
    EXPECT_TRUE(Folder_ChangeableByNonAdmins(userFolder, false));
    EXPECT_TRUE(Folder_ChangeableByNonAdmins(dir / L"missing", false));

    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(adminFolder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                      nullptr, nullptr, &raw),
              static_cast<DWORD>(ERROR_SUCCESS));
    zq::unique_hlocal kept(raw);
    if (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
        EXPECT_FALSE(Folder_ChangeableByNonAdmins(adminFolder, false));
    } else {
        // The owner set was not kept (Wine): the folder is the user's, and so changeable.
        EXPECT_TRUE(Folder_ChangeableByNonAdmins(adminFolder, false));
    }
}

}  // namespace
