// The installation log made from the added objects of two snapshots: noise that Windows
// makes by itself dropped, Uninstall keys and services found, the log read back by the
// log readers, the undo file as UTF-16LE with escaped names, and no log ever overwritten.
#include "nogui_SnapshotLog.h"

#include "InstallationLog.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_disk.h"

#include "test_support.h"

#include <gtest/gtest.h>

using zqtest::TempDir;

namespace {

CompareNode Item(const std::wstring& path, uint64_t size = 0) { return CompareNode{path, kindAdded, size}; }

std::wstring ReadUtf16(const std::wstring& path, bool& bom) {
    std::vector<BYTE> bytes;
    File_ReadAllBytes(path, bytes);
    bom = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    if (!bom) return {};
    std::wstring text((bytes.size() - 2) / 2, L'\0');
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    return text;
}

constexpr wchar_t kUninst[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

} // namespace

TEST(SnapshotLog, ChangesWindowsMakesByItselfAreNoise) {
    const std::wstring data = L"C:\\USERS\\PUBLIC\\DOCUMENTS\\QUORVANE";
    const std::pair<std::wstring, bool> cases[] = {
        {L"C:\\ProgramData\\Microsoft\\Crypto\\RSA\\MachineKeys\\k1", true},
        {L"C:\\Users\\u\\AppData\\Microsoft\\CryptnetUrlCache\\x", true},
        {L"C:\\Users\\u\\AppData\\Local\\Microsoft\\Windows\\WebCache\\w.dat", true},
        {L"C:\\Users\\u\\Microsoft\\Internet Explorer\\Recovery\\r", true},
        {L"C:\\Users\\u\\Microsoft\\Internet Explorer\\DOMStore\\d", true},
        {L"C:\\Users\\Public\\Documents\\Quorvane\\logs\\a.txt", true},
        {L"C:\\Program Files\\App\\app.exe", false},
        {L"HKEY_USERS\\S-1-5-21-1_Classes\\Local Settings\\MuiCache\\1\\x", true},
        {L"HKEY_USERS\\S-1\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist\\{G}\\Count\\x", true},
        {L"HKEY_USERS\\S-1\\Software\\Microsoft\\Windows\\Shell\\Bags\\1\\x", true},
        {L"HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\MySvc\\ImagePath", true},
        {L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\MySvc\\ImagePath", false},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\App\\Version", false},
    };
    for (const auto& [path, noise] : cases) EXPECT_EQ(SnapshotLog_IsNoise(Item(path), data), noise) << path;
}

TEST(SnapshotLog, EachNewUninstallEntryGivesOneUpperCaseKey) {
    const std::vector<CompareNode> items{
        Item(std::wstring(kUninst) + L"MyApp\\DisplayName"), Item(std::wstring(kUninst) + L"MyApp\\UninstallString"),
        Item(std::wstring(kUninst) + L"MyApp\\"), Item(std::wstring(kUninst) + L"Direct"),
        Item(L"HKEY_USERS\\S-1-5-21-9\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mine\\DisplayName"),
        Item(L"C:\\Program Files\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\file.txt")};
    EXPECT_EQ(SnapshotLog_UninstallKeys(items),
              (std::vector<std::wstring>{
                  L"HKEY_LOCAL_MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\MYAPP",
                  L"HKEY_USERS\\S-1-5-21-9\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\MINE"}));
}

TEST(SnapshotLog, ServicesAreTheCheckedKeysBelowTheCurrentControlSet) {
    const std::wstring svc = L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\";
    std::vector<CompareNode> items{Item(svc + L"MySvc\\ImagePath"), Item(svc + L"mysvc\\DisplayName"),
                                   Item(svc + L"Another\\Start"),  Item(svc + L"EventLog\\Application\\App\\x"),
                                   Item(svc + L"Tcpip\\Parameters\\x"), Item(svc + L"Value"),
                                   Item(svc + L"Unchecked\\ImagePath")};
    items.back().Checked = false;
    EXPECT_EQ(SnapshotLog_Services(items), (std::vector<std::wstring>{L"Another", L"MySvc"}));
}

class SnapshotLogWrite : public ::testing::Test {
protected:
    TempDir dir;
    std::wstring logs = dir / L"logs";
    std::vector<CompareNode> items{Item(L"C:\\Program Files\\App\\app.exe", 100),
                                   Item(L"C:\\Program Files\\App\\readme.txt", 23),
                                   Item(std::wstring(kUninst) + L"App\\DisplayName", 8),
                                   Item(std::wstring(kUninst) + L"App\\", 2),
                                   Item(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\App\\a\"b\\c", 4)};
    std::vector<std::wstring> keys = SnapshotLog_UninstallKeys(items);
};

TEST_F(SnapshotLogWrite, TheLogReadsBackAsAnInstallationLogOfTheCheckedItems) {
    items[1].Checked = false;
    std::wstring path;
    ASSERT_TRUE(SnapshotLog_Write(logs, items, keys, {L"My App: 1/2"}, path));
    EXPECT_EQ(path, logs + L"\\My App_ 1_2.txt");
    const InstallLogInfo info = InstallLog_ReadInfo(path);
    EXPECT_EQ(info.ProtocolVersion, 103);
    EXPECT_EQ(info.InstallTookMs, 0);
    EXPECT_EQ(info.FileCount, 1);
    EXPECT_EQ(info.FileCountRenameOnReboot, 0);
    EXPECT_EQ(info.TotalBytes, 100);
    EXPECT_EQ(info.RegistryValues, 3);
    EXPECT_EQ(InstallLog_ReadSectionStream(path, L"Info").back(), L"CreatedFromSnapshots = 1");
    EXPECT_EQ(InstallLog_ReadSectionWhole(path, L"DisplayNames"), std::vector<std::wstring>{L"My App: 1/2"});
    EXPECT_EQ(InstallLog_ReadSectionWhole(path, L"UninstallFullKeys"),
              std::vector<std::wstring>{L"MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\APP"});
    EXPECT_EQ(InstallLog_ReadSectionWhole(path, L"Files_Added"),
              std::vector<std::wstring>{L"C:\\Program Files\\App\\app.exe"});
    const auto registry = InstallLog_ReadSectionWhole(path, L"Registry");
    ASSERT_EQ(registry.size(), 3u);
    std::wstring key, name;
    ASSERT_TRUE(InstallLog_SplitRegistryItem(registry[1], key, name));
    EXPECT_EQ(key, L"MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App");
    EXPECT_EQ(name, L"");
    ASSERT_TRUE(InstallLog_SplitRegistryItem(registry[2], key, name));
    EXPECT_EQ(key, L"MACHINE\\SOFTWARE\\App\\a\"b");
    EXPECT_EQ(name, L"c");

    bool bom = false;
    const std::wstring undo = ReadUtf16(InstallLog_UndoFileOf(path), bom);
    EXPECT_TRUE(bom);
    EXPECT_EQ(undo.find(L"Windows Registry Editor Version 5.00\r\n\r\n\r\n["), 0u);
    EXPECT_NE(undo.find(L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App]\r\n@=-\r\n\r\n"),
              std::wstring::npos);
    EXPECT_NE(undo.find(L"\"DisplayName\"=-\r\n\r\n"), std::wstring::npos);
    // The undo file's items are the log's: the readers split both alike.
    EXPECT_EQ(InstallLog_RegistryItemsFromUndoText(undo).size(), 3u);
    EXPECT_EQ(InstallLog_CheckDamage(path).Damage, InstallLogDamage::None);
}

TEST_F(SnapshotLogWrite, ValueNamesAreEscapedInTheUndoFile) {
    const std::wstring undo = SnapshotLog_UndoText({Item(L"HKEY_USERS\\S\\Key\\say \"hi\""),
                                                    Item(L"HKEY_USERS\\S\\Key\\x")});
    EXPECT_NE(undo.find(L"[HKEY_USERS\\S\\Key]\r\n\"say \\\"hi\\\"\"=-\r\n"), std::wstring::npos);
}

// Names a user may give values and keys in the own hive, as the comparison gives them: after
// the split at the last "\\", the key or the value name would end its line in the undo file
// and open a key line of its own, which the removal imports with administrator rights.
TEST_F(SnapshotLogWrite, NamesThatWouldOpenALineOfTheirOwnAreLeftOutAndListed) {
    const std::wstring hive = L"HKEY_USERS\\S-1-5-21-9\\Software\\Foo\\";
    const std::vector<CompareNode> planted{
        // A value name that ends the key line and deletes a machine key.
        Item(hive + L"]\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n"),
        // A value name whose second line deletes the key's default value.
        Item(hive + L"v\r\n@=-"),
        // Key names that do the same over three keys.
        Item(hive + L"k]\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n[" + hive + L"k\\Value"),
        // A key name that a reader may end at its first "]".
        Item(hive + L"a]b\\Value"),
        // A file name with a line break would be a second [Files_Added] line.
        Item(L"C:\\Users\\u\\x\r\nC:\\Windows\\System32\\kernel32.dll", 5),
        // Value and key names with half a surrogate pair: the undo file would read as damaged.
        Item(hive + L"v\xD800"),
        Item(hive + L"k\xDC00k\\Value"),
    };
    std::vector<CompareNode> all = items;
    all.insert(all.begin() + 1, planted.begin(), planted.end());
    std::vector<CompareNode> uncheckedPlanted = planted;
    for (CompareNode& n : uncheckedPlanted) n.Checked = false;
    all.insert(all.end(), uncheckedPlanted.begin(), uncheckedPlanted.end());

    std::wstring path;
    ASSERT_TRUE(SnapshotLog_Write(logs, all, keys, {L"App"}, path));
    // The log is the one of the plain items alone.
    std::wstring plainPath;
    ASSERT_TRUE(SnapshotLog_Write(dir / L"plain", items, keys, {L"App"}, plainPath));
    EXPECT_EQ(zqtest::read_file(path), zqtest::read_file(plainPath));
    bool bom = false;
    const std::wstring undo = ReadUtf16(InstallLog_UndoFileOf(path), bom);
    EXPECT_EQ(undo, ReadUtf16(InstallLog_UndoFileOf(plainPath), bom));
    for (size_t at = undo.find(L"\n["); at != std::wstring::npos; at = undo.find(L"\n[", at + 1))
        EXPECT_EQ(undo.compare(at + 1, 19, L"[HKEY_LOCAL_MACHINE"), 0) << at;

    // The wizard lists the checked ones it left out.
    const std::vector<CompareNode> leftOut = SnapshotLog_LeftOut(all);
    ASSERT_EQ(leftOut.size(), planted.size());
    for (size_t i = 0; i < planted.size(); ++i) {
        EXPECT_EQ(leftOut[i].Path, planted[i].Path);
        EXPECT_FALSE(SnapshotLog_CanWrite(planted[i]));
    }
    for (const CompareNode& n : items) EXPECT_TRUE(SnapshotLog_CanWrite(n)) << Text_ToAnsiCodePage(n.Path);
    // The log holds a file's path with one in its UTF-16 form.
    EXPECT_TRUE(SnapshotLog_CanWrite(Item(L"C:\\Users\\u\\x\xD800y.txt", 5)));
    EXPECT_EQ(SnapshotLog_VisiblePath(planted[1]), hive + L"v\\r\\n@=-");
    // An Uninstall key is never found through such a name.
    EXPECT_EQ(SnapshotLog_UninstallKeys({Item(std::wstring(kUninst) + L"x]\r\n[y\\DisplayName")}),
              std::vector<std::wstring>{});
}

TEST_F(SnapshotLogWrite, WithoutCheckedRegistryItemsNoUndoFileIsWritten) {
    for (auto& n : items)
        if (n.Path.rfind(L"HKEY_", 0) == 0) n.Checked = false;
    std::wstring path;
    ASSERT_TRUE(SnapshotLog_Write(logs, items, keys, {}, path));
    EXPECT_EQ(path, logs + L"\\FromSnapshot_1.txt");
    EXPECT_EQ(InstallLog_ReadInfo(path).RegistryValues, 0);
    EXPECT_FALSE(File_Exists(InstallLog_UndoFileOf(path)));
    // A second log of the same installation comes beside it, never over it.
    std::wstring second;
    ASSERT_TRUE(SnapshotLog_Write(logs, items, keys, {}, second));
    EXPECT_EQ(second, logs + L"\\FromSnapshot_2.txt");
    ASSERT_TRUE(SnapshotLog_Write(logs, items, keys, {L"Same"}, path));
    ASSERT_TRUE(SnapshotLog_Write(logs, items, keys, {L"Same"}, second));
    EXPECT_EQ(second, logs + L"\\Same (2).txt");
    EXPECT_TRUE(File_Exists(path));
}

TEST_F(SnapshotLogWrite, AFailedWriteIsReportedAndLeavesNothingBehind) {
    // The logs folder's name is taken by a file.
    std::wstring path;
    ASSERT_TRUE(zqtest::write_file(dir / L"file", "x"));
    EXPECT_FALSE(SnapshotLog_Write(dir / L"file", items, keys, {L"App"}, path));
    EXPECT_FALSE(File_Exists(path));
}
