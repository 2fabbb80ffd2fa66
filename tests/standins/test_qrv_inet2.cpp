// The internet library stand-in through its binding: exports, the start-up calls and the
// data they leave under the product key, menu entries from the registry, and link
// targets opened with the shell.
#include "qrvnet.h"

#include "global.h"
#include "vurn_REG.h"

#include "standins_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// The tests read the library's product data from this key and write their menu and link entries
// below it.
const std::wstring LIB_KEY = std::wstring(PRODUCT_KEY) + L"\\qrv_inet";

// Polls every 20 ms because the started child writes its file in its own time. Returns false once
// the timeout, 10 s by default, has passed.
bool file_appears(const std::wstring& path, DWORD timeoutMs = 10000) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (::GetTickCount64() > end) return false;
        ::Sleep(20);
    }
    return true;
}

class InternetLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.Load(zqtest::out_dir())) << "qrv_inet2.dll in the program folder";
        // The base folder is passed without a trailing backslash; a test below expects the library
        // to add one.
        lib.StartUp(L"C:\\Program Files\\QT7", L"7.00.10", L"Quorvane Tidewell 7", L"de-de");
    }
    // Runs even when a test has already shut the library down, which relies on repeat calls being
    // allowed.
    void TearDown() override { lib.ShutDownOnce(); }

    // Only Text is always written. The other values are written only when non-empty or
    // non-negative, so with the defaults they are absent from the key.
    void add_entry(const std::wstring& name, const std::wstring& text, const std::wstring& target = {},
                   const std::wstring& parameters = {}, int id = -1, int result = -1) {
        const std::wstring k = LIB_KEY + L"\\InfoMenu\\" + name;
        ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, k, L"Text", text));
        if (!target.empty()) Reg_WriteString(HKEY_LOCAL_MACHINE, k, L"Target", target);
        if (!parameters.empty()) Reg_WriteString(HKEY_LOCAL_MACHINE, k, L"Parameters", parameters);
        if (id >= 0) Reg_WriteInteger(HKEY_LOCAL_MACHINE, k, L"ID", id);
        if (result >= 0) Reg_WriteInteger(HKEY_LOCAL_MACHINE, k, L"Result", result);
    }

    // Members are destroyed in reverse order, so the override also outlives the library.
    zqtest::OverrideHKLM hklm; // before the library: it writes below HKLM
    QrvNetLibrary lib;
    zqtest::TempDir dir;
    // The tests expect a "cwd" command with a file path to make that file appear, and "exit 0" to
    // do nothing visible.
    const std::wstring child = zqtest::test_dir() + L"\\zq_child.exe";
};

} // namespace

// The exports are read from the PE headers, because a 32-bit DLL cannot be loaded into a 64-bit
// test process. Set equality means no missing names, no extras and no decorated forms.
TEST(qrv_inet2, ExportsExactlyTheInterfaceUndecorated) {
    const std::set<std::string> want = {
        "qrvnet_Init", "qrvnet_SetBaseFolder", "qrvnet_SetProductID", "qrvnet_SetProductVersion",
        "qrvnet_SetProductName", "qrvnet_SetProductLang", "qrvnet_SetRegistryKey", "qrvnet_SetUserRegistryKey",
        "qrvnet_SetSystemRegistryKey", "qrvnet_InitAnalyticsManager", "qrvnet_GetMenuItemsCount",
        "qrvnet_GetMenuItemsID", "qrvnet_GetMenuItemsText", "qrvnet_GetMenuItemsImage", "qrvnet_ProcessMenuItem",
        "qrvnet_OpenLinkTargetInBrowser", "qrvnet_ProblemReportSend", "qrvnet_StartInfoChannelsConfig",
        "qrvnet_Shutdown", "qrvnet_Destroy"};
    struct Build {
        std::wstring folder;
        WORD machine;
    };
    // Without ZQ_SOURCE_DIR the i686 folder is empty, so the path becomes "\qrv_inet2.dll" and the
    // assertion below stops the test.
    for (const Build& b : {Build{zqtest::out_dir(), IMAGE_FILE_MACHINE_AMD64},
                           Build{zqtest::out_dir_i686(), IMAGE_FILE_MACHINE_I386}}) {
        const auto pe = zqtest::read_pe_exports(b.folder + L"\\qrv_inet2.dll");
        // Narrows the folder one character at a time, which is enough for ASCII paths.
        ASSERT_TRUE(pe.ok) << "no build in " << std::string(b.folder.begin(), b.folder.end());
        EXPECT_EQ(pe.machine, b.machine);
        EXPECT_EQ(pe.names, want);
    }
}

TEST(qrv_inet2, MissingLibraryDoesNotLoad) {
    zqtest::TempDir empty;
    QrvNetLibrary lib;
    EXPECT_FALSE(lib.Load(empty.path()));
    EXPECT_FALSE(lib.Loaded());
    lib.ShutDownOnce(); // harmless without a library
}

// BaseFolder is expected to gain a trailing backslash. ProductID comes from the header constant,
// not from the StartUp call.
TEST_F(InternetLibrary, StartUpLeavesTheProductDataUnderItsKey) {
    const struct {
        const wchar_t* name;
        const wchar_t* value;
    } want[] = {{L"BaseFolder", L"C:\\Program Files\\QT7\\"},
                {L"ProductID", QRVNET_PRODUCT_ID},
                {L"ProductVersion", L"7.00.10"},
                {L"ProductName", L"Quorvane Tidewell 7"},
                {L"ProductLang", L"de-de"}};
    for (const auto& w : want) EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, LIB_KEY, w.name), w.value) << w.name;
}

// Entries are expected in key-name order 01 to 04. The first entry without an ID gets 1000, and an
// entry with empty text reads as a separator.
TEST_F(InternetLibrary, MenuEntriesComeFromTheRegistry) {
    EXPECT_TRUE(lib.MenuItems().empty());
    add_entry(L"01", L"Homepage", L"https://example.invalid/");
    add_entry(L"02", L"");
    add_entry(L"03", L"Program folder", L"%BASEFOLDER%", {}, 77);
    add_entry(L"04", L"With icon");
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, LIB_KEY + L"\\InfoMenu\\04", L"Icon", L"shell32.dll,3"));
    const auto items = lib.MenuItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_NE(items[3].icon, nullptr);
    EXPECT_EQ(items[0].text, L"Homepage");
    EXPECT_EQ(items[0].id, 1000);
    EXPECT_TRUE(items[1].text.empty()); // separator
    EXPECT_EQ(items[2].id, 77);
    EXPECT_EQ(items[2].icon, nullptr);
    // Only the info menu exists; out-of-range questions get neutral answers.
    EXPECT_EQ(lib.GetMenuItemsCount(2), 0);
    EXPECT_EQ(lib.GetMenuItemsID(1, 4), 0);
    EXPECT_STREQ(lib.GetMenuItemsText(1, -1), L"");
    EXPECT_EQ(lib.GetMenuItemsImage(1, 9), nullptr);
}

// Entry ID 5 carries Result 7 and is expected to answer QRVNET_CLOSE_MAINWINDOW_7. ID 6 has no
// Result, and 12345 matches no entry, so both answer 0.
TEST_F(InternetLibrary, MenuItemOpensItsTargetAndAnswersItsResult) {
    const std::wstring out = dir / L"opened.txt";
    add_entry(L"01", L"Run", child, L"cwd \"" + out + L"\"", 5, 7);
    add_entry(L"02", L"Plain", child, L"exit 0", 6);
    ASSERT_EQ(lib.MenuItems().size(), 2u);
    EXPECT_EQ(lib.ProcessMenuItem(nullptr, 5), QRVNET_CLOSE_MAINWINDOW_7);
    EXPECT_TRUE(file_appears(out));
    EXPECT_EQ(lib.ProcessMenuItem(nullptr, 6), 0);
    EXPECT_EQ(lib.ProcessMenuItem(nullptr, 12345), 0);
}

TEST_F(InternetLibrary, LinkTargetsOpenWithTheProductDataFilledIn) {
    // Nothing configured: nothing opens, nothing is sent.
    EXPECT_EQ(lib.OpenLinkTargetInBrowser(L"feedback", QRVNET_PRODUCT_ID, L"7.00.10", 0, L"de-de", L""), 0);
    EXPECT_EQ(lib.ProblemReportSend(nullptr), 0);
    EXPECT_EQ(lib.StartInfoChannelsConfig(nullptr), 0);

    // A link name selects a key below Links. Its Target is started with Parameters after
    // placeholders are replaced by the call's arguments, and the call returns 1 when something was
    // opened.
    const std::wstring k = LIB_KEY + L"\\Links\\feedback";
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, k, L"Target", child));
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, k, L"Parameters",
                                L"cwd \"" + dir.path() + L"\\fb_%PRODUCTID%_%VERSION%_%LANG%.txt\""));
    EXPECT_EQ(lib.OpenLinkTargetInBrowser(L"feedback", QRVNET_PRODUCT_ID, L"7.00.10", 0, L"de-de", L""), 1);
    // %PRODUCTID%, %VERSION% and %LANG% become the ID constant, "7.00.10" and "de-de", so the file
    // is named fb_<ID>_7.00.10_de-de.txt.
    EXPECT_TRUE(file_appears(dir / (std::wstring(L"fb_") + QRVNET_PRODUCT_ID + L"_7.00.10_de-de.txt")));
    // A name containing "..\" opens nothing and returns 0.
    EXPECT_EQ(lib.OpenLinkTargetInBrowser(L"..\\feedback", L"", L"", 0, L"", L""), 0);
}

TEST_F(InternetLibrary, ShutDownHappensOnce) {
    add_entry(L"01", L"Homepage");
    ASSERT_EQ(lib.MenuItems().size(), 1u);
    lib.ShutDownOnce();
    // The second call must have no effect; after shutdown the count is 0 even though an entry
    // exists in the registry.
    lib.ShutDownOnce();
    // Destroyed: the library has forgotten its key and offers nothing.
    EXPECT_EQ(lib.GetMenuItemsCount(1), 0);
}
