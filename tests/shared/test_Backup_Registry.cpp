// Registry backups: value lines, block order, description file, and exact round trips
// through "reg import".
#include "Backup_Registry.h"

#include "SprachenHilfe.h"
#include "global.h"
#include "reg_script.h"
#include "text_helpers.h"
#include "vurn_INI.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>

using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// Reinterprets the wide string's storage as the bytes the registry keeps for string data. With the
// terminator the count includes the trailing null: L"ab" gives the 6 bytes 61 00 62 00 00 00, and
// without it the first 4 only. This relies on the 2-byte wchar_t of Windows.
std::vector<BYTE> bytes_of(const std::wstring& s, bool terminator = true) {
    const auto* p = reinterpret_cast<const BYTE*>(s.c_str());
    return std::vector<BYTE>(p, p + (s.size() + (terminator ? 1 : 0)) * sizeof(wchar_t));
}

// Reads the whole file as raw bytes and takes each pair as one UTF-16 unit, so a byte-order mark
// stays as the string's first character and an odd last byte is dropped by the halving. A file
// that cannot be opened reads as an empty string.
std::wstring read_utf16(const std::wstring& path) {
    std::ifstream f(path.c_str(), std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(f)), {});
    return std::wstring(reinterpret_cast<const wchar_t*>(b.data()), b.size() / 2);
}

// Runs reg.exe from the system folder on the file, hidden, waiting up to 60 seconds, and returns
// its exit code; the tests take 0 as a successful import. Both paths are quoted so that folders
// with spaces still form one argument each.
int64_t reg_import(const std::wstring& file) {
    return Proc_RunAndWait(L"\"" + App_System().SystemFolder + L"\\reg.exe\" import \"" + file + L"\"", L"",
                           SW_HIDE, 60000);
}

// Type and bytes of a value as read back, compared whole against what was written so that any
// change of type or length shows.
struct RawValue {
    DWORD type;
    std::vector<BYTE> data;
};

} // namespace

// Each case pins the exact text of one value line. The empty name becomes @, and backslashes and
// quotes are escaped in names and texts. A terminated string goes as quoted text, but one without
// a terminator or with a lone surrogate goes as hex(1), so its bytes survive unchanged. Only a
// DWORD of exactly four bytes goes as dword: with eight uppercase digits; three bytes become
// hex(4). Other types go as hex(n) with the type in lowercase hex, b for REG_QWORD. A well-formed
// surrogate pair stays text.
TEST(Backup_Registry, ValueLinesForEveryType) {
    struct Case {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
        const wchar_t* line;
    };
    const Case cases[] = {
        {L"n", REG_SZ, bytes_of(L"a\\b \"q\""), L"\"n\"=\"a\\\\b \\\"q\\\"\""},
        {L"back\\slash", REG_SZ, bytes_of(L""), L"\"back\\\\slash\"=\"\""},
        {L"", REG_SZ, bytes_of(L"def"), L"@=\"def\""},
        {L"noterm", REG_SZ, bytes_of(L"ab", false), L"\"noterm\"=hex(1):61,00,62,00"},
        {L"d", REG_DWORD, {10, 0, 0, 0}, L"\"d\"=dword:0000000A"},
        {L"d3", REG_DWORD, {1, 2, 3}, L"\"d3\"=hex(4):01,02,03"},
        {L"b", REG_BINARY, {1, 0xAB, 3}, L"\"b\"=hex:01,AB,03"},
        {L"b0", REG_BINARY, {}, L"\"b0\"=hex:"},
        {L"none", REG_NONE, {1, 2, 3}, L"\"none\"=hex(0):01,02,03"},
        {L"e", REG_EXPAND_SZ, bytes_of(L"%A%"), L"\"e\"=hex(2):25,00,41,00,25,00,00,00"},
        {L"m", REG_MULTI_SZ, {0x61, 0, 0, 0, 0, 0}, L"\"m\"=hex(7):61,00,00,00,00,00"},
        {L"q", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, L"\"q\"=hex(b):01,00,00,00,00,00,00,00"},
        {L"", REG_DWORD, {5, 0, 0, 0}, L"@=dword:00000005"},
        {L"hi", REG_SZ, bytes_of(L"a\xD800"), L"\"hi\"=hex(1):61,00,00,D8,00,00"},
        {L"lo", REG_SZ, bytes_of(L"\xDC00z"), L"\"lo\"=hex(1):00,DC,7A,00,00,00"},
        {L"pair", REG_SZ, bytes_of(L"\xD83D\xDE00"), L"\"pair\"=\"\xD83D\xDE00\""},
    };
    // EXPECT rather than ASSERT, so every case is checked and reported even after the first
    // mismatch.
    for (const auto& c : cases) EXPECT_EQ(Backup_ValueLine(c.name, c.type, c.data), c.line);
}

TEST(Backup_Registry, FileNamesAndUserRule) {
    TempDir dir;
    // The folder is two levels deep and does not exist yet; the pattern expects it in the returned
    // name, followed by the prefix, a four-digit year, five two-digit groups and three digits,
    // each after an underscore, then .reg.
    const std::wstring name = Backup_NewFileName(dir / L"Backups\\deep", L"RC");
    EXPECT_TRUE(std::regex_match(name, std::wregex(LR"(.*\\Backups\\deep\\RC_\d{4}(_\d{2}){5}_\d{3}\.reg)")))
        << name.c_str();
    // The extension is replaced whatever its case: .REG becomes .ini.
    EXPECT_EQ(Backup_InfoFileName(L"C:\\B\\RC_1.REG"), L"C:\\B\\RC_1.ini");
    // Only the file's own extension: folders on the way may carry ".reg" in their names.
    EXPECT_EQ(Backup_InfoFileName(L"C:\\zq\\Tools.reg\\Backups\\RC_1.reg"), L"C:\\zq\\Tools.reg\\Backups\\RC_1.ini");
    // A folder whose name only begins with ".reg" is not taken for the extension either.
    EXPECT_EQ(Backup_InfoFileName(L"C:\\zq\\Tools.Registry\\RC_1.reg"), L"C:\\zq\\Tools.Registry\\RC_1.ini");
    // A folder that cannot exist (a file stands in its way) gives no name.
    ASSERT_TRUE(zqtest::write_file(dir / L"file", "x"));
    // When the folder cannot be made because a file holds its place, the result is empty instead
    // of a name in a folder that cannot exist.
    EXPECT_EQ(Backup_NewFileName(dir / L"file\\sub", L"RC"), L"");

    // Of these names, "bob" and "root" are kept while the two-letter name, the one starting with a
    // digit and the one starting with a non-ASCII letter all become "Default".
    const struct { const wchar_t* in; const wchar_t* out; } users[] = {
        {L"Al", L"Default"}, {L"bob", L"bob"}, {L"1abc", L"Default"}, {L"\u00c4rger", L"Default"}, {L"root", L"root"}};
    for (const auto& u : users) EXPECT_EQ(Backup_UserNameRule(u.in), u.out);
}

// Each save puts its block directly after the header, so the last one saved is read first. As reg
// import applies lines in order, the state saved first is applied last and wins.
TEST(Backup_Registry, NewestBlockComesFirst) {
    TempDir dir;
    ScratchKey s;
    const std::wstring file = Backup_NewFileName(dir.path(), L"ST");
    Reg_WriteString(HKEY_CURRENT_USER, s.path(), L"v1", L"one");
    Reg_WriteString(HKEY_CURRENT_USER, s.path(), L"v2", L"two");
    ASSERT_TRUE(Backup_SaveRegistryValue(HKEY_CURRENT_USER, s.path(), L"v1", file));
    ASSERT_TRUE(Backup_SaveRegistryValue(HKEY_CURRENT_USER, s.path(), L"v2", file));
    // The key written with a leading backslash still appears under the same bracketed key. Because
    // "gone" does not exist, its block is a deletion line, so an import removes a value created
    // after the backup; it still counts as a saved value.
    ASSERT_TRUE(Backup_SaveRegistryValue(HKEY_CURRENT_USER, L"\\" + s.path(), L"gone", file));
    EXPECT_EQ(Backup_SavedValuesCounter(), 3);
    const std::wstring k = L"[HKEY_CURRENT_USER\\" + s.path() + L"]\r\n";
    // The whole file: byte-order mark, header, blank line, then each block as key line, value line
    // and blank line, with CRLF line ends throughout.
    EXPECT_EQ(read_utf16(file), L"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n" + k + L"\"gone\"=-\r\n\r\n" + k +
                                    L"\"v2\"=\"two\"\r\n\r\n" + k + L"\"v1\"=\"one\"\r\n\r\n");
}

TEST(Backup_Registry, ValuesOfEveryTypeComeBackExactly) {
    TempDir dir;
    ScratchKey s;
    const HKEY cu = HKEY_CURRENT_USER;
    const std::wstring file = Backup_NewFileName(dir.path(), L"RC");
    // 20000 bytes make a long hex line; each byte is i*7 modulo 256, so byte 37 holds 259 - 256 =
    // 3 and all byte values occur.
    std::vector<BYTE> big(20000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7);
    // One value per type and per edge: an empty REG_SZ with no bytes at all, an empty REG_BINARY,
    // the default value under the empty name, and a name holding a backslash and quotes.
    const std::vector<std::pair<std::wstring, RawValue>> values = {
        {L"sz", {REG_SZ, bytes_of(L"C:\\Path \"quoted\" \u00e4\u4e2d")}},
        {L"sz_empty", {REG_SZ, {}}},
        {L"expand", {REG_EXPAND_SZ, bytes_of(L"%SystemRoot%\\x")}},
        {L"multi", {REG_MULTI_SZ, {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}}},
        {L"dword", {REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}}},
        {L"qword", {REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {L"bin_big", {REG_BINARY, big}},
        {L"bin_empty", {REG_BINARY, {}}},
        {L"none", {REG_NONE, {9, 8, 7}}},
        {L"", {REG_DWORD, {7, 0, 0, 0}}},
        {L"name\\with \"quotes\"", {REG_SZ, bytes_of(L"x")}},
    };
    // Each value is written and then saved into the same file, one block per value, so the file
    // ends up holding them newest first.
    for (const auto& [name, v] : values) {
        ASSERT_TRUE(Reg_WriteValue(cu, s.path(), name, v.data.data(), static_cast<DWORD>(v.data.size()), v.type));
        ASSERT_TRUE(Backup_SaveRegistryValue(cu, s.path(), name, file)) << name.c_str();
    }
    // This value does not exist yet, so its block is a deletion line.
    ASSERT_TRUE(Backup_SaveRegistryValue(cu, s.path(), L"created_later", file));
    // Deleting the whole key forces the import to recreate every value, and writing created_later
    // afterwards stands for a value added after the backup was taken.
    ASSERT_TRUE(Reg_DeleteKey(cu, s.path()));
    Reg_WriteString(cu, s.path(), L"created_later", L"x");

    ASSERT_EQ(reg_import(file), 0);
    // Every value must come back with the same type and the same bytes, the zero-byte REG_SZ and
    // the 20000-byte binary included.
    for (const auto& [name, v] : values) {
        RawValue got;
        ASSERT_TRUE(Reg_ReadRaw(cu, s.path(), name, got.type, got.data)) << name.c_str();
        EXPECT_EQ(got.type, v.type) << name.c_str();
        EXPECT_EQ(got.data, v.data) << name.c_str();
    }
    // The deletion line of the value saved while absent removed it again.
    EXPECT_FALSE(Reg_ValueExists(cu, s.path(), L"created_later"));
}

TEST(Backup_Registry, KeysComeBackAndNewKeysGoAgain) {
    TempDir dir;
    ScratchKey s;
    const HKEY cu = HKEY_CURRENT_USER;
    Reg_WriteString(cu, s.sub(L"tree\\sub"), L"a", L"1");
    Reg_WriteInteger(cu, s.sub(L"tree"), L"b", 2);
    const std::wstring file = Backup_NewFileName(dir.path(), L"UNINSTALL");
    // Saving the key takes its subkey "sub" along with it.
    ASSERT_TRUE(Backup_SaveRegistryKey(cu, s.sub(L"tree"), file));
    // The key "new" does not exist at save time, so its block deletes the key; the counter counts
    // it all the same.
    ASSERT_TRUE(Backup_SaveRegistryKey(cu, s.sub(L"new"), file));
    EXPECT_EQ(Backup_SavedKeysCounter(), 2);
    ASSERT_TRUE(Reg_DeleteKey(cu, s.sub(L"tree")));
    // Created after the backup, with a subkey of its own, which the key deletion must take along
    // on import.
    Reg_WriteString(cu, s.sub(L"new\\x"), L"v", L"x");

    ASSERT_EQ(reg_import(file), 0);
    EXPECT_EQ(Reg_ReadString(cu, s.sub(L"tree\\sub"), L"a"), L"1");
    EXPECT_EQ(Reg_ReadInteger(cu, s.sub(L"tree"), L"b"), 2);
    // The whole key "new" is gone, not only its values.
    EXPECT_FALSE(Reg_KeyExists(cu, s.sub(L"new")));
}

TEST(Backup_Registry, DescriptionFileAndCounters) {
    TempDir dir;
    ScratchKey s;
    zqtest::OverrideHKLM hklm; // statistics go to a scratch key
    // The product key's Stats subkey, below the scratch HKLM set up by the line before.
    const std::wstring stats = std::wstring(PRODUCT_KEY) + L"\\Stats";
    Reg_WriteString(HKEY_CURRENT_USER, s.path(), L"v", L"x");

    const std::wstring file = Backup_NewFileName(dir.path(), L"RC");
    ASSERT_TRUE(Backup_SaveRegistryValue(HKEY_CURRENT_USER, s.path(), L"v", file));
    // The counts in the description are the ones collected so far: no key and one value.
    ASSERT_TRUE(Backup_WriteInfo(file, L"RC", L"RC_DELETED", true, L"3"));
    const std::wstring ini = Backup_InfoFileName(file);
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"Modul"), L"RC");
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"Action"), L"RC_DELETED");
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"Display"), L"3");
    // The user entry is whatever Backup_GetUserName gives for this account.
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"User"), Backup_GetUserName());
    EXPECT_EQ(Ini_ReadInteger(ini, L"Backup", L"SavedKeys"), 0);
    EXPECT_EQ(Ini_ReadInteger(ini, L"Backup", L"SavedValues"), 1);
    // The date as the user's regional settings write it, and read back to the second.
    const std::wstring dateText = Ini_ReadString(ini, L"Backup", L"DateTime");
    TDateTime iso = 0;
    // The stored text is not in the form DateTime_FromText reads, so it is the regional form
    // rather than the fixed one.
    EXPECT_FALSE(DateTime_FromText(dateText, iso)) << dateText;
    // Within ten seconds of now; TDateTime counts days, hence 10 / 86400.
    EXPECT_NEAR(Backup_ReadDateTime(ini), DateTime_Now(), 10.0 / 86400) << dateText;
    // Reading the text and formatting it again gives the same text, so nothing is lost down to the
    // second.
    EXPECT_EQ(dateText, Backup_DateTimeText(Backup_ReadDateTime(ini)));
    // Writing the description starts the counter over from zero.
    EXPECT_EQ(Backup_SavedValuesCounter(), 0);

    ASSERT_TRUE(Backup_SaveRegistryValue(HKEY_CURRENT_USER, s.path(), L"v", file));
    ASSERT_TRUE(Backup_SaveRegistryKey(HKEY_CURRENT_USER, s.path(), file));
    // Updating adds what was saved since: 1 + 1 = 2 values and 0 + 1 = 1 key, and the statistics
    // under the scratch HKLM show one backup with these totals.
    Backup_UpdateInfo(file);
    EXPECT_EQ(Ini_ReadInteger(ini, L"Backup", L"SavedValues"), 2);
    EXPECT_EQ(Ini_ReadInteger(ini, L"Backup", L"SavedKeys"), 1);
    EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, stats, L"Backups_Created"), 1);
    EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, stats, L"Backups_SavedValues"), 2);
    EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, stats, L"Backups_SavedKeys"), 1);

    // A description whose ".reg" never came to be describes nothing and goes.
    const std::wstring empty = Backup_NewFileName(dir.path(), L"SM");
    // With these arguments no date is written, and the .reg of this name never exists.
    ASSERT_TRUE(Backup_WriteInfo(empty, L"SM", L"SM_CHANGED", false, L""));
    EXPECT_FALSE(Ini_ValueExists(Backup_InfoFileName(empty), L"Backup", L"DateTime"));
    // A description whose .reg is missing is deleted by the update, so no empty backup is listed.
    Backup_UpdateInfo(empty);
    EXPECT_EQ(::GetFileAttributesW(Backup_InfoFileName(empty).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Backup_Registry, EmptyNameWritesNothing) {
    // An empty file name writes nothing; appending plain text then counts as done, while saving a
    // value and writing a description report failure.
    EXPECT_TRUE(Backup_AppendRegText(L"[x]\r\n", L""));
    EXPECT_FALSE(Backup_SaveRegistryValue(HKEY_CURRENT_USER, L"Software", L"v", L""));
    EXPECT_FALSE(Backup_WriteInfo(L"", L"RC", L"", false, L""));
}

// A text with line breaks written as a quoted string comes back as nothing, and a line
// such as "@=-" inside it deletes the key's default value on import.
TEST(Backup_Registry, TextsWithLineBreaksComeBackExactly) {
    TempDir dir;
    ScratchKey s;
    const HKEY cu = HKEY_CURRENT_USER;
    // Each line of the text would be a statement if read as .reg text: one deletes the key's
    // default value, one deletes "other", and one deletes the whole sibling key "keep". Both a
    // bare LF and a trailing CR are included.
    const std::wstring evil = L"first\r\n@=-\r\n\"other\"=-\r\n[-HKEY_CURRENT_USER\\" + s.sub(L"keep") + L"]\nlast\r";
    const std::vector<BYTE> evilBytes = bytes_of(evil);
    // Once through a value save and once through a whole-key save; both must keep the text as a
    // value.
    for (const bool wholeKey : {false, true}) {
        SCOPED_TRACE(wholeKey ? "key" : "value");
        const std::wstring key = s.sub(L"tree");
        // Clears what the previous round imported; it fails harmlessly in the first round, when
        // the key does not exist.
        Reg_DeleteKey(cu, key);
        ASSERT_TRUE(Reg_WriteString(cu, key, L"", L"default"));
        ASSERT_TRUE(Reg_WriteString(cu, key, L"other", L"other"));
        // Written raw with its terminator, so the data is exactly evilBytes with type REG_SZ.
        ASSERT_TRUE(Reg_WriteValue(cu, key + L"\\sub", L"text", evilBytes.data(), static_cast<DWORD>(evilBytes.size()),
                                   REG_SZ));
        // The key that the text's last statement line would delete if the text were not kept as
        // data.
        ASSERT_TRUE(Reg_WriteString(cu, s.sub(L"keep"), L"k", L"1"));
        const std::wstring file = Backup_NewFileName(dir.path(), L"RC");
        if (wholeKey) ASSERT_TRUE(Backup_SaveRegistryKey(cu, key, file));
        else ASSERT_TRUE(Backup_SaveRegistryValue(cu, key + L"\\sub", L"text", file));
        if (wholeKey) ASSERT_TRUE(Reg_DeleteKey(cu, key));
        else ASSERT_TRUE(Reg_DeleteValue(cu, key + L"\\sub", L"text"));

        ASSERT_EQ(reg_import(file), 0);
        RawValue got;
        // The text comes back byte for byte with its type, and the default value, "other" and the
        // "keep" key are untouched, which would not hold if its lines had been read as statements.
        ASSERT_TRUE(Reg_ReadRaw(cu, key + L"\\sub", L"text", got.type, got.data));
        EXPECT_EQ(got.type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(got.data, evilBytes);
        EXPECT_EQ(Reg_ReadString(cu, key, L""), L"default");
        EXPECT_EQ(Reg_ReadString(cu, key, L"other"), L"other");
        EXPECT_EQ(Reg_ReadString(cu, s.sub(L"keep"), L"k"), L"1");
    }
    // Such text goes as hex(1), where 0A stands for the LF and no line break enters the file.
    EXPECT_EQ(Backup_ValueLine(L"t", REG_SZ, bytes_of(L"a\nb")), L"\"t\"=hex(1):61,00,0A,00,62,00,00,00");
}

// A name that no .reg line can hold makes the save fail, so the caller deletes nothing.
// A lone surrogate is held the same way: the restore takes a file with one for damaged.
TEST(Backup_Registry, NamesWithLineBreaksRefuseTheSave) {
    TempDir dir;
    const HKEY cu = HKEY_CURRENT_USER;
    // Two names with line breaks and two lone surrogates, a high one and a low one.
    for (const wchar_t* bad : {L"bad\r\nname", L"bad\nkey", L"lone\xD800 high", L"lone\xDC00 low"}) {
        // The trace shows the name in visible form, as its raw characters would break the report.
        SCOPED_TRACE(testing::PrintToString(RegScript_VisibleName(bad)));
        // A fresh scratch key for each name, so values of the previous round do not take part.
        ScratchKey s;
        ASSERT_TRUE(Reg_WriteString(cu, s.sub(L"tree\\deep"), bad, L"x"));
        const std::wstring file = Backup_NewFileName(dir.path(), L"RC");
        // Neither the value alone nor its parent key two levels up can be saved, so one unwritable
        // value anywhere below refuses the whole key.
        EXPECT_FALSE(Backup_SaveRegistryValue(cu, s.sub(L"tree\\deep"), bad, file));
        EXPECT_FALSE(Backup_SaveRegistryKey(cu, s.sub(L"tree"), file));
        // Now the bad text is a key name, below "keyname".
        ASSERT_TRUE(Reg_WriteString(cu, s.sub(L"keyname\\") + bad, L"v", L"x"));
        EXPECT_FALSE(Backup_SaveRegistryKey(cu, s.sub(L"keyname"), file));
        // The refused saves counted nothing, neither values nor keys.
        EXPECT_EQ(Backup_SavedKeysCounter() + Backup_SavedValuesCounter(), 0);
    }
}

// A .reg file cannot say which view it means: what was saved from the 32-bit view of the
// machine's software key is named by its Wow6432Node path, so that the native import of a
// restore puts it back there and leaves the 64-bit namesake alone.
TEST(Backup_Registry, The32BitViewComesBackIntoThe32BitView) {
    // Asserted, not skipped: on 32-bit Windows this test fails.
    ASSERT_TRUE(App_System().Is64BitWindows);
    TempDir dir;
    ScratchKey machine(HKEY_LOCAL_MACHINE);
    const HKEY lm = HKEY_LOCAL_MACHINE;
    const std::wstring key = machine.sub(L"Run");
    // One value name with different data in each view, and a subkey that only the 32-bit view has.
    ASSERT_TRUE(Reg_WriteString(lm, key, L"Tool", L"32", RegView::View32));
    ASSERT_TRUE(Reg_WriteString(lm, key, L"Tool", L"64", RegView::Default));
    ASSERT_TRUE(Reg_WriteString(lm, key + L"\\sub", L"Kept", L"32", RegView::View32));

    const std::wstring valueFile = Backup_NewFileName(dir / L"value", L"ST");
    const std::wstring keyFile = Backup_NewFileName(dir / L"key", L"RC");
    // The view is chosen explicitly for both the value save and the key save.
    ASSERT_TRUE(Backup_SaveRegistryValue(lm, key, L"Tool", valueFile, RegView::View32));
    ASSERT_TRUE(Backup_SaveRegistryKey(lm, key, keyFile, RegView::View32));
    for (const std::wstring& file : {valueFile, keyFile}) {
        const std::wstring text = Text_Upper(read_utf16(file));
        // Compared uppercase, so case makes no difference: both files name the Wow6432Node path
        // and never the plain path below SOFTWARE.
        EXPECT_NE(text.find(L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432NODE\\ZQTEST\\"), std::wstring::npos);
        EXPECT_EQ(text.find(L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZQTEST\\"), std::wstring::npos);
    }

    // The restore of the backups page: the native reg.exe.
    const auto native_import = [](const std::wstring& file) {
        // With file system redirection off for this scope, the system folder leads to the native
        // reg.exe, as the backups page uses it.
        ScopedFsRedirectionOff nativeSystemFolder;
        return reg_import(file);
    };
    // Changed only in the 32-bit view, so that the import visibly brings "32" back.
    ASSERT_TRUE(Reg_WriteString(lm, key, L"Tool", L"changed", RegView::View32));
    ASSERT_EQ(native_import(valueFile), 0);
    EXPECT_EQ(Reg_ReadString(lm, key, L"Tool", RegView::View32), L"32");
    // The 64-bit namesake keeps its own data.
    EXPECT_EQ(Reg_ReadString(lm, key, L"Tool", RegView::Default), L"64");

    // The whole 32-bit key goes, and the key file must bring back its value and its subkey.
    ASSERT_TRUE(Reg_DeleteKey(lm, key, RegView::View32));
    ASSERT_EQ(native_import(keyFile), 0);
    EXPECT_EQ(Reg_ReadString(lm, key, L"Tool", RegView::View32), L"32");
    EXPECT_EQ(Reg_ReadString(lm, key + L"\\sub", L"Kept", RegView::View32), L"32");
    EXPECT_EQ(Reg_ReadString(lm, key, L"Tool", RegView::Default), L"64");
    // The subkey is not created in the 64-bit view, where it never was.
    EXPECT_FALSE(Reg_KeyExists(lm, key + L"\\sub", RegView::Default));
}

// The description's date in every form a backup folder may hold: the regional text this
// writer puts there, the "yyyy-mm-dd hh:mm:ss" of earlier ones, a regional text the
// settings now read as another day (the name's stamp wins), and none.
TEST(BackupInfo, ReadsTheDateInEveryFormWrittenAndFallsBackToTheNamesStamp) {
    TempDir dir;
    SYSTEMTIME st{};
    // 19:47:58 on the fourth of March 2026, the same moment the file name below is stamped with.
    st.wYear = 2026; st.wMonth = 3; st.wDay = 4; st.wHour = 19; st.wMinute = 47; st.wSecond = 58;
    const TDateTime when = DateTime_FromSystemTime(st);
    const std::wstring name = L"\\RC_2026_03_04_19_47_58_123.ini";
    // The stamp is read from the name's digits, within half a second, in a folder path and after a
    // prefix that holds underscores itself.
    EXPECT_NEAR(Backup_StampOfFileName(dir.path() + name), when, 0.5 / 86400);
    EXPECT_NEAR(Backup_StampOfFileName(L"C:\\B\\TOOL_BARS_2026_03_04_19_47_58_123.reg"), when, 0.5 / 86400);
    // A name without a stamp gives 0.
    EXPECT_EQ(Backup_StampOfFileName(L"C:\\B\\RC.ini"), 0.0);

    TDateTime swapped = 0;  // the fourth of March written where the month comes first, read here
    {
        SYSTEMTIME other = st;
        other.wMonth = 4; other.wDay = 3;
        swapped = DateTime_FromSystemTime(other);
    }
    // Regional text written now, the older fixed form, regional text that these settings read as
    // the third of April, text that is no date at all, and no entry. In the third and fourth cases
    // the stamp of the file name wins; with no entry the result is 0.
    struct Case {
        const wchar_t* what;
        std::wstring text;
        TDateTime expected;
    } cases[] = {
        {L"regional", Backup_DateTimeText(when), when},
        {L"earlier form", L"2026-03-04 19:47:58", when},
        {L"regional of other settings", Backup_DateTimeText(swapped), when},
        {L"no date", L"soon", when},
        {L"missing", L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring ini = dir.path() + name;
        ::DeleteFileW(ini.c_str());
        // Each case starts from a file holding only the section and its module line.
        ASSERT_TRUE(zqtest::write_file(ini, "[Backup]\r\nModul=RC\r\n"));
        // An empty text stands for no DateTime entry at all.
        if (!c.text.empty()) {
            ASSERT_TRUE(Ini_WriteStringChecked(ini, L"Backup", L"DateTime", c.text));
        }
        // On failure the expected moment is shown in the regional form.
        EXPECT_NEAR(Backup_ReadDateTime(ini), c.expected, 0.5 / 86400) << Backup_DateTimeText(c.expected);
    }
}

// The description is on disk before anything is saved, and each block before the save
// returns, so that the caller's deletion that follows is always listed and restorable.
TEST(RegistryBackupSession, DescribesFirstAndHoldsEachBlockBeforeTheDeletion) {
    TempDir dir;
    ScratchKey s;
    zqtest::OverrideHKLM hklm; // statistics go to a scratch key
    const HKEY cu = HKEY_CURRENT_USER;
    ASSERT_TRUE(Reg_WriteString(cu, s.path(), L"v", L"one"));
    ASSERT_TRUE(Reg_WriteString(cu, s.sub(L"tree"), L"t", L"two"));

    // The constructor writes the description at once, before any block.
    TRegistryBackupSession session(dir.path(), L"ST", L"ST_CHANGED", L"shown");
    ASSERT_TRUE(session.Described());
    const std::wstring ini = session.InfoFileName();
    EXPECT_EQ(ini, Backup_InfoFileName(session.FileName()));
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"Modul"), L"ST");
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"Action"), L"ST_CHANGED");
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"Display"), L"shown");
    EXPECT_NE(Ini_ReadString(ini, L"Backup", L"DateTime"), L"");
    // The .reg itself is not written until the first flush.
    EXPECT_FALSE(File_Exists(session.FileName()));

    const std::wstring k = L"[HKEY_CURRENT_USER\\" + s.path() + L"]\r\n";
    ASSERT_TRUE(session.SaveValue(cu, s.path(), L"v"));
    // The block sits in the journal beside the .reg before SaveValue returns.
    EXPECT_TRUE(File_Exists(session.FileName() + L".journal")) << "the block is on disk";
    ASSERT_TRUE(session.Flush());
    // After the flush the .reg holds the header and the single block, in the same form as
    // Backup_SaveRegistryValue writes it.
    EXPECT_EQ(read_utf16(session.FileName()),
              L"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n" + k + L"\"v\"=\"one\"\r\n\r\n");
    ASSERT_TRUE(Reg_DeleteValue(cu, s.path(), L"v"));
    ASSERT_TRUE(session.SaveKey(cu, s.sub(L"tree")));
    ASSERT_TRUE(Reg_DeleteKey(cu, s.sub(L"tree")));
    // The value is absent now, so this newest block comes first in the file and the first state,
    // read later, is the one the import leaves.
    ASSERT_TRUE(session.SaveValue(cu, s.path(), L"v")); // saved again: the first state wins on import
    EXPECT_EQ(session.SavedKeys(), 1);
    EXPECT_EQ(session.SavedValues(), 2);

    // Flushed: the file restores everything deleted so far, the first state of a value
    // saved twice included (a killed run: AKilledRunLeavesABackupOfEverythingItDeleted).
    ASSERT_TRUE(session.Flush());
    // The import restores the value as first saved and the key with its value.
    ASSERT_EQ(reg_import(session.FileName()), 0);
    EXPECT_EQ(Reg_ReadString(cu, s.path(), L"v"), L"one");
    EXPECT_EQ(Reg_ReadString(cu, s.sub(L"tree"), L"t"), L"two");

    // Closing writes the session's own counts into the description.
    ASSERT_TRUE(session.Close());
    EXPECT_EQ(Ini_ReadInteger(ini, L"Backup", L"SavedKeys"), 1);
    EXPECT_EQ(Ini_ReadInteger(ini, L"Backup", L"SavedValues"), 2);
    // A closed session refuses further saves.
    EXPECT_FALSE(session.SaveValue(cu, s.path(), L"v"));
    const std::wstring stats = std::wstring(PRODUCT_KEY) + L"\\Stats";
    // The statistics count one backup with two values.
    EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, stats, L"Backups_Created"), 1);
    EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, stats, L"Backups_SavedValues"), 2);
}

// A backup that cannot be described refuses every save, so that its caller deletes nothing;
// one that saved nothing leaves no description behind; a run's summary replaces the text.
TEST(RegistryBackupSession, RefusesWithoutDescriptionAndLeavesNoEmptyBackup) {
    TempDir dir;
    ScratchKey s;
    zqtest::OverrideHKLM hklm;
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, s.path(), L"v", L"one"));
    ASSERT_TRUE(zqtest::write_file(dir / L"file", "x"));
    {
        // The folder cannot be made because a file holds its place, so the session is not
        // described and refuses both kinds of save.
        TRegistryBackupSession blocked(dir / L"file\\sub", L"RC", L"RC_DELETED");
        EXPECT_FALSE(blocked.Described());
        EXPECT_FALSE(blocked.SaveValue(HKEY_CURRENT_USER, s.path(), L"v"));
        EXPECT_FALSE(blocked.SaveKey(HKEY_CURRENT_USER, s.path()));
    }
    std::wstring ini;
    {
        // Described while open; the description is removed when the session ends without having
        // saved anything.
        TRegistryBackupSession empty(dir.path(), L"SM", L"SM_CHANGED");
        ASSERT_TRUE(empty.Described());
        ini = empty.InfoFileName();
        EXPECT_TRUE(File_Exists(ini));
    }
    EXPECT_FALSE(File_Exists(ini));

    TRegistryBackupSession toolbars(dir.path(), L"TOOLBARS", L"REMOVED_IE");
    // A raw block, given as text, that deletes a key.
    ASSERT_TRUE(toolbars.SaveText(L"[-HKEY_CURRENT_USER\\" + s.sub(L"gone") + L"]\r\n"));
    // The later description replaces the display text given at construction.
    ASSERT_TRUE(toolbars.Describe(L"REMOVED_IE", L"2 removed"));
    ASSERT_TRUE(toolbars.Close());
    EXPECT_EQ(Ini_ReadString(toolbars.InfoFileName(), L"Backup", L"Display"), L"2 removed");
    // Text blocks add to neither count, and the description stays because the file holds a block.
    EXPECT_EQ(Ini_ReadInteger(toolbars.InfoFileName(), L"Backup", L"SavedKeys"), 0);
    EXPECT_TRUE(File_Exists(toolbars.InfoFileName())) << "it holds a block";
}

namespace {

// The kill test runs this program again with the child's test and this variable set to
// "<backups folder>|<key below HKEY_CURRENT_USER>".
constexpr wchar_t kChildVariable[] = L"ZQTEST_BACKUP_SESSION_CHILD";
// Enough values for the random kill point to land both before and after several flushes.
constexpr int kChildValues = 400;

// Names v0 to v399, shared by parent and child so both mean the same values.
std::wstring child_value_name(int i) { return L"v" + std::to_wstring(i); }

} // namespace

// The child of the kill test: saves and deletes one value after another, flushing now and
// then, and waits to be killed with its session open.
TEST(RegistryBackupSessionChild, SavesAndDeletesUntilKilled) {
    wchar_t buffer[1024];
    const DWORD n = ::GetEnvironmentVariableW(kChildVariable, buffer, 1024);
    // Without the variable this test does nothing in a normal run; a length of 1024 or more means
    // the buffer was too small, and GetEnvironmentVariableW then returns the size it needs.
    if (n == 0 || n >= 1024) GTEST_SKIP() << "only as the kill test's child";
    const std::wstring given(buffer, n);
    const size_t bar = given.find(L'|');
    ASSERT_NE(bar, std::wstring::npos);
    // Split at the first bar: the backups folder before it, the key below HKEY_CURRENT_USER after
    // it.
    const std::wstring folder = given.substr(0, bar), key = given.substr(bar + 1);
    TRegistryBackupSession session(folder, L"RC", L"RC_DELETED");
    ASSERT_TRUE(session.Described());
    for (int i = 0; i < kChildValues; ++i) {
        // Saved before the deletion, so every deleted value has a block in the journal first.
        ASSERT_TRUE(session.SaveValue(HKEY_CURRENT_USER, key, child_value_name(i)));
        ASSERT_TRUE(Reg_DeleteValue(HKEY_CURRENT_USER, key, child_value_name(i)));
        // A flush after every 64th value: i = 63, 127, 191, 255, 319 and 383, six in 400.
        if (i % 64 == 63) {
            ASSERT_TRUE(session.Flush());
        }
        // Written only after the deletion, so the parent's count never exceeds what was really
        // deleted.
        ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, key + L"\\progress", L"deleted", i + 1));
    }
    ::Sleep(INFINITE);  // killed here at the latest
}

// A run killed at a random moment leaves a backup that is listed and brings back every
// value it deleted: the session's child process is killed after a random number of
// deletions, and what it left is completed and imported.
TEST(RegistryBackupSession, AKilledRunLeavesABackupOfEverythingItDeleted) {
    TempDir dir;
    ScratchKey s;
    const HKEY cu = HKEY_CURRENT_USER;
    // Each value gets its own text, "text " followed by i*7; v3 holds "text 21".
    for (int i = 0; i < kChildValues; ++i)
        ASSERT_TRUE(Reg_WriteString(cu, s.path(), child_value_name(i), L"text " + std::to_wstring(i * 7)));
    std::mt19937 random(std::random_device{}());
    // Between 1 and 399, so the child is always killed with at least one deletion done and before
    // it ends the loop.
    const int killAfter = std::uniform_int_distribution<int>(1, kChildValues - 1)(random);
    SCOPED_TRACE(killAfter);

    wchar_t self[MAX_PATH + 1] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    // This same test program, run with a filter that selects only the child test.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=RegistryBackupSessionChild.*";
    // Set in this process so that the child, started with no environment of its own, inherits it;
    // cleared right after the start so it does not reach later tests.
    ASSERT_TRUE(::SetEnvironmentVariableW(kChildVariable, (dir.path() + L"|" + s.path()).c_str()));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                          nullptr, &si, &pi);
    ::SetEnvironmentVariableW(kChildVariable, nullptr);
    ASSERT_TRUE(started);
    const zq::unique_handle process(pi.hProcess), thread(pi.hThread);
    const auto deleted = [&] { return Reg_ReadInteger(cu, s.sub(L"progress"), L"deleted"); };
    // Polls every 20 ms until the child reports enough deletions, ends on its own, or two minutes
    // pass.
    for (int waited = 0; deleted() < killAfter && waited < 120000; waited += 20)
        if (::WaitForSingleObject(process.get(), 20) == WAIT_OBJECT_0) break;
    ASSERT_GE(deleted(), killAfter) << "the child ended or hung before";
    // Killed mid-run, possibly between a save and its deletion or during a flush.
    ASSERT_TRUE(::TerminateProcess(process.get(), 9));
    // Waited for, so the child's files are closed before they are read.
    ASSERT_EQ(::WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);

    int gone = 0;
    // A value counts as gone when it is missing; the child may have deleted more than killAfter
    // before it was killed.
    for (int i = 0; i < kChildValues; ++i) gone += Reg_ValueExists(cu, s.path(), child_value_name(i)) ? 0 : 1;
    EXPECT_GE(gone, killAfter);
    std::vector<std::wstring> infos;
    // The description was written at the start, so exactly one backup is listed even though the
    // run never closed.
    Folder_FindFiles(dir.path(), L"RC_*.ini", infos);
    ASSERT_EQ(infos.size(), 1u) << "the backup is listed";
    // Strips the 4 characters of ".ini" and adds ".reg".
    const std::wstring reg = infos.front().substr(0, infos.front().size() - 4) + L".reg";
    // Completing builds the .reg from what the child left, and the journal is removed afterwards.
    ASSERT_TRUE(Backup_CompleteInterrupted(reg));
    EXPECT_FALSE(File_Exists(reg + L".journal"));
    EXPECT_GE(Ini_ReadInteger(infos.front(), L"Backup", L"SavedValues"), gone);

    // After the import every value is back with its own text, the deleted ones included.
    ASSERT_EQ(reg_import(reg), 0);
    for (int i = 0; i < kChildValues; ++i)
        EXPECT_EQ(Reg_ReadString(cu, s.path(), child_value_name(i)), L"text " + std::to_wstring(i * 7)) << i;
}
