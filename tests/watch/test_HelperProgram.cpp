// Helper.exe end to end: each switch run as the setup runs it. These runs change the
// machine (driver service, Explorer verbs, the Run value, the data folder): they run only
// in the prefix kept for them (ZQ_PROGRAM_TESTS) and remove what they created.
#include "Treiber_IFS.h"
#include "contextmenusupport.h"
#include "global.h"
#include "vurn_REG.h"
#include "vurn_disk.h"
#include "win_handles.h"

#include "support/running_process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <shlobj.h>

namespace {

// Reads ZQ_OUT_DIR and widens it byte by byte, turning slashes into backslashes. A path starting
// with a backslash gets "Z:" in front, so "/build/out" becomes "Z:\build\out". An unset or empty
// variable gives an empty string.
std::wstring OutDir() {
    const char* v = std::getenv("ZQ_OUT_DIR");
    if (!v || !*v) return {};
    std::wstring w;
    for (const char* p = v; *p; ++p) w.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
    if (!w.empty() && w[0] == L'\\') w = L"Z:" + w;
    return w;
}

// Copies each file matching the pattern and skips directories. Existing copies are overwritten,
// and failures are ignored; SetUp checks afterwards that Helper.exe arrived.
void CopyMatching(const std::wstring& from, const std::wstring& to, const std::wstring& pattern) {
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileW((from + L"\\" + pattern).c_str(), &fd));
    if (!find) return;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        ::CopyFileW((from + L"\\" + fd.cFileName).c_str(), (to + L"\\" + fd.cFileName).c_str(), FALSE);
    } while (::FindNextFileW(find.get(), &fd));
}

// Adapts CloseServiceHandle to the deleter form unique_any expects, so service handles close when
// they go out of scope.
void CloseService(SC_HANDLE h) { ::CloseServiceHandle(h); }
using unique_sc = zq::unique_any<zq::null_traits<SC_HANDLE, CloseService>>;

// The Explorer verbs the helper registers, under the executable and the installer package classes.
constexpr const wchar_t* VERB_KEYS[] = {L"exefile\\shell\\zq5", L"Msi.Package\\shell\\zq5"};

bool AnyVerbLeft() {
    for (const wchar_t* key : VERB_KEYS)
        if (Reg_KeyExists(HKEY_CLASSES_ROOT, key)) return true;
    return false;
}

// Removes everything a helper run may leave: the driver service and its key, both verbs, the
// guard's autostart, the data folder and its " 5" sibling. Each step ignores failure, so this runs
// safely on a clean machine.
void RemoveHelperTraces() {
    unique_sc scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (scm) {
        unique_sc svc(::OpenServiceW(scm.get(), DRIVER_SERVICE_NAME, DELETE));
        if (svc) ::DeleteService(svc.get());
    }
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, Driver_ServiceKey().c_str());
    // RegDeleteTreeW empties the key, and RegDeleteKeyW then removes the key itself.
    for (const wchar_t* key : VERB_KEYS) {
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
        ::RegDeleteKeyW(HKEY_CLASSES_ROOT, key);
    }
    Guard_RemoveAutostart();
    const std::wstring data = App_GetDataFolder();
    if (!data.empty()) {
        zqtest::TempDir::remove_tree(data);
        zqtest::TempDir::remove_tree(data + L" 5");
    }
}

class HelperProgram : public ::testing::Test {
protected:
    // Cleaning before the test means traces of an earlier run cannot make a check pass.
    void SetUp() override {
        if (!zqtest::program_tests_enabled()) GTEST_SKIP() << "runs only in the helper's own prefix";
        CopyMatching(OutDir(), program_.path(), L"Helper.exe");
        CopyMatching(OutDir(), program_.path(), L"*.sys");
        ASSERT_TRUE(File_Exists(program_ / L"Helper.exe"));
        RemoveHelperTraces();
    }
    // Skipped tests touched nothing, so cleanup runs only when program tests are enabled.
    void TearDown() override {
        if (zqtest::program_tests_enabled()) RemoveHelperTraces();
    }
    // Helper's exit code; nothing when it did not end within a minute.
    std::optional<DWORD> RunHelper(const std::wstring& arguments) {
        // The helper runs from its own copy, so folders it derives from its location point into
        // program_.
        zqtest::Running p(L"\"" + (program_ / L"Helper.exe") + L"\" " + arguments);
        EXPECT_TRUE(static_cast<bool>(p));
        return p.Wait(60000);
    }
    // zq_child.exe under another program's name, waiting until it is ended.
    std::unique_ptr<zqtest::Running> StartStandIn(const std::wstring& name) {
        const std::wstring exe = stands_ / name;
        ::SHCreateDirectoryExW(nullptr, exe.substr(0, exe.find_last_of(L'\\')).c_str(), nullptr);
        ::CopyFileW((zqtest::test_dir() + L"\\zq_child.exe").c_str(), exe.c_str(), FALSE);
        // The copy carries the other program's name, so the helper sees a process by that name.
        return std::make_unique<zqtest::Running>(L"\"" + exe + L"\" sleep 120000");
    }

    zqtest::TempDir program_;
    zqtest::TempDir stands_;
};

} // namespace

TEST_F(HelperProgram, InstallRegistersTheDriverServiceAndTheVerbs) {
    ASSERT_EQ(RunHelper(L"-INSTALL"), 0u);
    ASSERT_TRUE(Driver_ServiceExists());
    const std::wstring image = Reg_ReadString(HKEY_LOCAL_MACHINE, Driver_ServiceKey(), L"ImagePath");
    // The driver image path points into the helper's own folder.
    EXPECT_NE(image.find(program_.path() + L"\\IFS"), std::wstring::npos) << testing::PrintToString(image);
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, Driver_ServiceKey() + L"\\Instances", L"DefaultInstance"),
              L"ZQ5Log Instance");

    // Each verb's command is the logger beside the helper, quoted, with the file as "%1".
    const std::wstring command = L"\"" + program_.path() + L"\\ZQ7Log.exe\" \"%1\"";
    for (const wchar_t* key : VERB_KEYS) {
        EXPECT_EQ(Reg_ReadString(HKEY_CLASSES_ROOT, key, L""), CONTEXTMENU_DEFAULT_CAPTION);
        EXPECT_EQ(Reg_ReadString(HKEY_CLASSES_ROOT, std::wstring(key) + L"\\command", L""), command);
    }
}

// In lower case, as a setup script may write it, with the programs it ends running and no
// guard queue to tell.
TEST_F(HelperProgram, UninstallEndsTheProgramsAndRemovesServiceAndVerbs) {
    ASSERT_EQ(RunHelper(L"-INSTALL"), 0u);
    ASSERT_TRUE(Driver_ServiceExists());
    auto main = StartStandIn(L"ZQ7.exe");
    auto logger1 = StartStandIn(L"ZQ7Log.exe");
    // The lower-case name in a subfolder shows that matching ignores case and folder.
    auto logger2 = StartStandIn(L"second\\zq7log.exe");
    auto guard = StartStandIn(L"ZQ7Guard.exe");
    auto other = StartStandIn(L"ZQ7Other.exe");
    ::Sleep(500);

    ASSERT_EQ(RunHelper(L"-uninstall"), 0u);
    // Each of the four named programs must end, with exit code 0, within five seconds.
    for (auto* p : {main.get(), logger1.get(), logger2.get(), guard.get()}) EXPECT_EQ(p->Wait(5000), 0u);
    // Wait(0) gives nothing while the process still runs.
    EXPECT_FALSE(other->Wait(0));  // a name of its own is no business of the helper
    EXPECT_FALSE(Driver_ServiceExists());
    EXPECT_FALSE(AnyVerbLeft());

    // Again with nothing left to remove: no error, same end.
    EXPECT_EQ(RunHelper(L"-UNINSTALL"), 0u);
    EXPECT_FALSE(Driver_ServiceExists());
}

TEST_F(HelperProgram, UnknownSwitchChangesNothing) {
    // The last case puts an unknown switch first; the valid -INSTALL after it is not acted on.
    for (const wchar_t* args : {L"", L"-FOO", L"/INSTALL", L"INSTALL", L"-INSTALLX -INSTALL"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(args)));
        EXPECT_EQ(RunHelper(args), 0u);
        EXPECT_FALSE(Driver_ServiceExists());
        EXPECT_FALSE(AnyVerbLeft());
    }
    ASSERT_EQ(RunHelper(L"-INSTALL"), 0u);
    // Autostart is set here so the runs below can show they leave it in place.
    ASSERT_TRUE(Guard_SetAutostart());
    auto logger = StartStandIn(L"ZQ7Log.exe");
    // Near-miss spellings must leave the service, the verbs, autostart and the running logger as
    // they are.
    for (const wchar_t* args : {L"-UNINSTAL", L"-REMOVE", L"-DELETE"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(args)));
        EXPECT_EQ(RunHelper(args), 0u);
        EXPECT_TRUE(Driver_ServiceExists());
        EXPECT_TRUE(Reg_KeyExists(HKEY_CLASSES_ROOT, L"exefile\\shell\\zq5\\command"));
        EXPECT_TRUE(Guard_AutostartExists());
        EXPECT_FALSE(logger->Wait(0));
    }
}

TEST_F(HelperProgram, RemoveAutorunDeletesTheGuardsRunValue) {
    ASSERT_TRUE(Guard_SetAutostart());
    ASSERT_TRUE(Guard_AutostartExists());
    EXPECT_EQ(RunHelper(L"-REMOVEAUTORUN"), 0u);
    EXPECT_FALSE(Guard_AutostartExists());
    // A second run with the value already gone still exits with 0.
    EXPECT_EQ(RunHelper(L"-REMOVEAUTORUN"), 0u);  // missing value: no error
}

TEST_F(HelperProgram, DeleteAllUserDataRemovesLogsRecordingsAndSnapshots) {
    const std::wstring data = App_GetDataFolder();
    ASSERT_FALSE(data.empty());
    // The parent folder gets a file of its own, to show the deletion stays inside the data
    // folders.
    const std::wstring parent = data.substr(0, data.find_last_of(L'\\'));
    for (const std::wstring& file : {data + L"\\options.ini", data + L"\\logs\\App.txt", data + L"\\logs\\App.reg",
                                    data + L"\\logs_raw\\100\\200\\log.txt", data + L" 5\\logs\\Old.txt",
                                    program_ / L"SnapShots\\first.snp", program_ / L"Backups\\RC_1.reg",
                                    parent + L"\\other.txt"}) {
        ::SHCreateDirectoryExW(nullptr, file.substr(0, file.find_last_of(L'\\')).c_str(), nullptr);
        ASSERT_TRUE(zqtest::write_file(file, "x"));
    }
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, PRODUCT_KEY, L"HelperTest", L"stays"));

    // The switch is matched whatever its case.
    EXPECT_EQ(RunHelper(L"-DeleteAllUserData"), 0u);
    EXPECT_FALSE(Folder_Exists(data));
    EXPECT_FALSE(Folder_Exists(data + L" 5"));
    EXPECT_FALSE(Folder_Exists(program_ / L"SnapShots"));
    EXPECT_TRUE(File_Exists(program_ / L"Backups\\RC_1.reg"));
    EXPECT_TRUE(File_Exists(parent + L"\\other.txt"));
    // The product key value survives, so the switch deletes files only.
    EXPECT_TRUE(Reg_ValueExists(HKEY_LOCAL_MACHINE, PRODUCT_KEY, L"HelperTest"));

    ::DeleteFileW((parent + L"\\other.txt").c_str());
    ::RemoveDirectoryW(parent.c_str());
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvane");
}
