// Driver service registration: file choice, the minifilter values, sc.exe against a
// test service of its own name, and the start that Wine cannot perform for a driver.
#include "Treiber_IFS.h"

#include "global.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// A service name of this test run; the service and its key go when the object goes.
struct TestService {
    // The suffix makes the name unique to each run, so a service left behind by another run cannot
    // collide with this one.
    std::wstring name = L"ZqTestIFS_" + zqtest::unique_suffix();
    // After sc.exe delete, the service key is removed directly as well, so values written below it
    // go even if sc.exe could not delete the service.
    ~TestService() {
        Proc_RunAndWait(L"\"" + Driver_ScExe() + L"\" delete " + name, App_System().ProgramFolder, SW_HIDE, 20000);
        Reg_DeleteKey(HKEY_LOCAL_MACHINE, Driver_ServiceKey(name));
    }
};

// Returns the string only when the stored type equals wantType, so a value stored as REG_SZ where
// REG_EXPAND_SZ is required reads as "<missing>" and fails the comparison.
std::wstring read_sz(const std::wstring& key, const wchar_t* name, DWORD wantType) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Reg_ReadRaw(HKEY_LOCAL_MACHINE, key, name, type, data) || type != wantType) return L"<missing>";
    // The byte count is divided by the wide-char size, and every trailing NUL is then stripped, so
    // stored data "FltMgr\0\0" compares equal to L"FltMgr".
    std::wstring s(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    while (!s.empty() && s.back() == L'\0') s.pop_back();
    return s;
}

// Holds all three ways of creating the service (direct write, sc.exe install, EnsureRunning) to
// one identical set of values below the service key and its Instances and Parameters subkeys.
void expect_filter_values(const std::wstring& service) {
    const std::wstring key = Driver_ServiceKey(service);
    EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, key, L"Type"), 2);
    EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, key, L"Start"), 2);
    EXPECT_EQ(read_sz(key, L"DependOnGroup", REG_EXPAND_SZ), L"");
    EXPECT_EQ(read_sz(key, L"DependOnService", REG_EXPAND_SZ), L"FltMgr");
    EXPECT_EQ(read_sz(key, L"Group", REG_EXPAND_SZ), L"FSFilter Content Screener");
    EXPECT_EQ(read_sz(key + L"\\Instances", L"DefaultInstance", REG_SZ), L"ZQ5Log Instance");
    // Existence is checked apart from the number, so the test does not rest on what
    // Reg_ReadInteger returns for an absent value.
    EXPECT_TRUE(Reg_ValueExists(HKEY_LOCAL_MACHINE, key + L"\\Instances\\ZQ5Log Instance", L"Flags"));
    EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, key + L"\\Instances\\ZQ5Log Instance", L"Flags"), 0);
    EXPECT_EQ(read_sz(key + L"\\Instances\\ZQ5Log Instance", L"Altitude", REG_SZ), L"265001");
    // Compared against the live Driver_RawLogRoot, which the EnsureRunning test relies on after it
    // overwrites this value.
    EXPECT_EQ(read_sz(key + L"\\Parameters", L"RawLogRoot", REG_SZ), Driver_RawLogRoot());
}

} // namespace

TEST(Treiber_IFS, DriverFileFollowsBitnessAndSecureBoot) {
    struct Case {
        bool is64, secureBoot;
        const wchar_t* file;
    };
    // All four combinations of bitness and Secure Boot, each with its own file name.
    const Case cases[] = {
        {false, false, L"IFS32.sys"}, {true, false, L"IFS64.sys"},
        {false, true, L"IFS32sb.sys"}, {true, true, L"IFS64sb.sys"},
    };
    for (const auto& c : cases) EXPECT_EQ(Driver_FileName(c.is64, c.secureBoot), c.file);

    // With HKLM redirected, the Secure Boot state key starts empty, so the first check must report
    // Secure Boot as off.
    zqtest::OverrideHKLM hklm;
    const wchar_t* state = L"SYSTEM\\CurrentControlSet\\Control\\SecureBoot\\State";
    EXPECT_FALSE(Driver_SecureBootOn());
    ASSERT_TRUE(Reg_WriteInteger(HKEY_LOCAL_MACHINE, state, L"UEFISecureBootEnabled", 1));
    EXPECT_TRUE(Driver_SecureBootOn());
    // Driver_FilePath follows the registry value at each call: 1 selects the sb file, and after
    // writing 0 the plain 64-bit file.
    EXPECT_EQ(Driver_FilePath(), App_System().ProgramFolder + L"\\IFS64sb.sys"); // this test runs 64-bit
    ASSERT_TRUE(Reg_WriteInteger(HKEY_LOCAL_MACHINE, state, L"UEFISecureBootEnabled", 0));
    EXPECT_EQ(Driver_FilePath(), App_System().ProgramFolder + L"\\IFS64.sys");
}

TEST(Treiber_IFS, ScExeComesFromTheSystemFolder) {
    EXPECT_EQ(Driver_ScExe(), App_System().SystemFolder + L"\\sc.exe");
    EXPECT_NE(::GetFileAttributesW(Driver_ScExe().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Treiber_IFS, FilterValuesOnlyBelowAnExistingServiceKey) {
    zqtest::OverrideHKLM hklm;
    const std::wstring service = L"ZqScratchIFS";
    // Without a service key the values are refused, and the following check shows no key was
    // created by the attempt.
    EXPECT_FALSE(Driver_WriteFilterValues(service));
    EXPECT_FALSE(Driver_ServiceExists(service));
    // A single ImagePath value is enough for the key to count as an existing service.
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, Driver_ServiceKey(service), L"ImagePath", L"x.sys"));
    EXPECT_TRUE(Driver_WriteFilterValues(service));
    expect_filter_values(service);
}

TEST(Treiber_IFS, InstallRegistersTheServiceWithItsValues) {
    ASSERT_FALSE(Driver_RawLogRoot().empty());
    TestService svc;
    EXPECT_TRUE(Driver_InstallService(svc.name));
    ASSERT_TRUE(Driver_ServiceExists(svc.name));
    const std::wstring key = Driver_ServiceKey(svc.name);
    const std::wstring image = Reg_ReadString(HKEY_LOCAL_MACHINE, key, L"ImagePath");
    // Only containment of the driver path is required, not equality of the whole ImagePath string.
    EXPECT_NE(image.find(Driver_FilePath()), std::wstring::npos) << image;
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, key, L"DisplayName"), DRIVER_DISPLAY_NAME);
    expect_filter_values(svc.name);

    // sc.exe reports that the service exists: the values are written all the same.
    ASSERT_TRUE(Reg_DeleteKey(HKEY_LOCAL_MACHINE, key + L"\\Instances"));
    // Instances was deleted first, so finding it again proves the values are rewritten even though
    // sc.exe create fails for an existing service and the call returns false.
    EXPECT_FALSE(Driver_InstallService(svc.name));
    expect_filter_values(svc.name);

    // Wine starts no drivers: the start reports its failure, the device never opens.
    EXPECT_FALSE(Driver_StartService(svc.name));
    EXPECT_FALSE(Driver_DeviceOpens());
}

TEST(Treiber_IFS, FailedCreateLeavesNoServiceKey) {
    // The backslash in the name makes sc.exe create fail; the check shows that failure leaves no
    // service key behind.
    const std::wstring bad = L"ZqTest\\Bad_" + zqtest::unique_suffix();
    EXPECT_FALSE(Driver_InstallService(bad));
    EXPECT_FALSE(Driver_ServiceExists(bad));
    // A key for the bad name would sit below a ZqTest key, so that parent is removed in case any
    // part of it was created.
    Reg_DeleteKey(HKEY_LOCAL_MACHINE, Driver_ServiceKey(L"ZqTest"));
}

TEST(Treiber_IFS, EnsureRunningInstallsOnceAndKeepsTheRawLogRootCurrent) {
    TestService svc;
    Driver_EnsureRunning(svc.name);
    ASSERT_TRUE(Driver_ServiceExists(svc.name));
    expect_filter_values(svc.name);
    const std::wstring params = Driver_ServiceKey(svc.name) + L"\\Parameters";
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, params, L"RawLogRoot", L"C:\\elsewhere"));
    // The second call must overwrite the RawLogRoot set to C:\elsewhere with the current root.
    Driver_EnsureRunning(svc.name);
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, params, L"RawLogRoot"), Driver_RawLogRoot());
}
