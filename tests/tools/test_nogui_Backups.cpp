// The backup store over scratch folders and keys: backups made by the product's own
// writer are listed, restored exactly, deleted and aged; description and .reg files that
// are malformed or point elsewhere are refused before anything is copied or imported.
#include "nogui_Backups.h"
#include "nogui_Services.h"

#include "Backup_Registry.h"
#include "ProjectMessages.h"
#include "global.h"
#include "text_helpers.h"
#include "vurn_INI.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// The registry editor's text of the key, as reg.exe exports it.
std::string ExportOf(const ScratchKey& key, const std::wstring& sub, const std::wstring& file) {
    ::DeleteFileW(file.c_str());
    // The old export is deleted first, so an export that fails cannot hand back an earlier run's
    // file as this key's text. The command runs reg.exe from the system folder with the key's full
    // HKEY_CURRENT_USER path, and /y overwrites without asking.
    const std::wstring command = L"\"" + App_System().SystemFolder + L"\\reg.exe\" export \"HKEY_CURRENT_USER\\" +
                                 key.sub(sub) + L"\" \"" + file + L"\" /y";
    // The wait is capped at 60000 ms, and exit code 0 is expected. EXPECT rather than ASSERT is
    // used because the helper returns a value, so a failed export is recorded and the file is
    // still read.
    EXPECT_EQ(Proc_RunAndWait(command, L"", SW_HIDE, 60000), 0);
    return zqtest::read_file(file);
}

// Builds little-endian UTF-16 bytes behind the FF FE byte order mark, low byte first for each
// wchar_t, so L"A" gives FF FE 41 00. Units are copied one by one without checks, which lets the
// cases below write lone surrogates and NULs into a file.
std::string Utf16(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

// The counter is read from the Stats subkey of PRODUCT_KEY under HKEY_LOCAL_MACHINE. Tests compare
// it before and after an operation rather than with a fixed number.
int64_t StatsCounter(const wchar_t* name) {
    return Reg_ReadInt64(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\Stats", name);
}

// Each test gets its own scratch key, a temporary folder with a Backups folder below it, and an
// unattended work context. Every TBackups is built through Store() or directly from a backups
// folder and the folder where reg.exe is looked for.
class BackupStore : public ::testing::Test {
protected:
    zqtest::OverrideHKLM hklm;  // the statistics counters
    ScratchKey key;
    TempDir dir;
    // Members are initialised in declaration order, so dir must stay declared above folder, which
    // is built from it.
    std::wstring folder = dir / L"Backups";
    WorkContext work = WorkContext::Unattended();

    // The second folder is where the store finds reg.exe; the reg.exe failure test passes other
    // folders in its place.
    TBackups Store() const { return TBackups({folder, App_System().SystemFolder}); }

    // A new backup file name of the writer that no backup of this test has yet.
    std::wstring NewBackup(const std::wstring& module) {
        // Asks again while either the .reg or its description already exists, so two backups made
        // in quick succession within one test do not share a name.
        std::wstring file;
        do file = Backup_NewFileName(folder, module);
        while (File_Exists(file) || File_Exists(Backup_InfoFileName(file)));
        return file;
    }
    // What the uninstall run writes before it deletes an entry.
    std::wstring UninstallBackup(const std::wstring& sub, const std::wstring& display) {
        // The whole key is saved, and the description gets module UNINSTALL, action
        // UNINSTALL_DELETED and the display text. The description's path is returned because tests
        // select backups by that path.
        const std::wstring file = NewBackup(L"UNINSTALL");
        EXPECT_TRUE(Backup_SaveRegistryKey(HKEY_CURRENT_USER, key.sub(sub), file));
        EXPECT_TRUE(Backup_WriteInfo(file, L"UNINSTALL", L"UNINSTALL_DELETED", true, display));
        return Backup_InfoFileName(file);
    }
    // A description file of our own (no .reg unless written too).
    std::wstring Describe(const std::wstring& name, const std::string& content) {
        ::CreateDirectoryW(folder.c_str(), nullptr);
        // The name is given without extension; the matching .reg or saved copies must be written
        // beside it under the same name to belong to this description.
        const std::wstring ini = folder + L"\\" + name + L".ini";
        EXPECT_TRUE(zqtest::write_file(ini, content));
        return ini;
    }
    // Writes a description dated daysAgo days before now, with module RC, action RC_DELETED,
    // display 3 and the current user. Each wide character of the date text is narrowed to one
    // char.
    static std::string Dated(double daysAgo) {
        std::wstring text = DateTime_ToText(DateTime_Now() - daysAgo);
        return "[Backup]\r\nDateTime=" + std::string(text.begin(), text.end()) +
               "\r\nModul=RC\r\nAction=RC_DELETED\r\nDisplay=3\r\nUser=" + User() + "\r\n";
    }
    // Narrowed the same way as the date in Dated, so the User line matches what the store compares
    // with Backup_GetUserName.
    static std::string User() {
        const std::wstring u = Backup_GetUserName();
        return std::string(u.begin(), u.end());
    }
    // Every item is set, so all other backups are deselected. Paths are compared in upper case, so
    // a different letter case in the stored path still matches.
    void SelectOnly(TBackups& store, const std::wstring& ini) {
        for (auto& d : store.Items) d.Selected = Text_Upper(d.FullPath_Inifile) == Text_Upper(ini);
    }
};

} // namespace

// Descriptions with the regional date of today's writer and the "yyyy-mm-dd" form of
// earlier ones are listed side by side in the order of their times.
TEST_F(BackupStore, SortsRegionalAndEarlierDatesTogetherByTime) {
    // Builds a name of the form RC_yyyy_mm_dd_hh_mm_ss_000 from the backup's time, so that each
    // description has a distinct name.
    const auto stampName = [](double daysAgo) {
        SYSTEMTIME st{};
        DateTime_ToSystemTime(DateTime_Now() - daysAgo, st);
        wchar_t stamp[40];
        std::swprintf(stamp, 40, L"RC_%04u_%02u_%02u_%02u_%02u_%02u_000", st.wYear, st.wMonth, st.wDay, st.wHour,
                      st.wMinute, st.wSecond);
        return std::wstring(stamp);
    };
    // The date is written in Backup_DateTimeText form converted to the ANSI code page. Display
    // holds the whole days as an int, so 1.5 days gives "1".
    const auto regional = [&](double daysAgo) {
        const std::wstring text = Backup_DateTimeText(DateTime_Now() - daysAgo);
        return "[Backup]\r\nDateTime=" + Text_ToAnsiCodePage(text) + "\r\nModul=RC\r\nDisplay=" +
               std::to_string(int(daysAgo)) + "\r\n";
    };
    // Only b uses Dated's DateTime_ToText form. The write order 1.5, 3.5, 0.2, 12.5 days is
    // deliberately not the time order, so the listing has to sort.
    const std::wstring a = Describe(stampName(1.5), regional(1.5));
    const std::wstring b = Describe(stampName(3.5), Dated(3.5));
    const std::wstring c = Describe(stampName(0.2), regional(0.2));
    const std::wstring d = Describe(stampName(12.5), regional(12.5));
    TBackups store = Store();
    store.Read_Backups(work);
    // The expected order is newest first: c (0.2 days), a (1.5), b (3.5), d (12.5). Days are
    // truncated, so 0.2 counts 0, 1.5 counts 1, 3.5 counts 3 and 12.5 counts 12.
    ASSERT_EQ(store.Items.size(), 4u);
    const std::vector<std::wstring> newestFirst = {c, a, b, d};
    const int days[] = {0, 1, 3, 12};
    for (size_t i = 0; i < newestFirst.size(); ++i) {
        EXPECT_EQ(Text_Upper(store.Items[i].FullPath_Inifile), Text_Upper(newestFirst[i])) << i;
        EXPECT_EQ(store.Get_Days_since_Backup(store.Items[i]), days[i]) << i;
    }
    // The page shows the date as the settings write it.
    EXPECT_EQ(Backup_DateText(store.Items[0].DateTime).substr(0, 4),
              Backup_DateTimeText(store.Items[0].DateTime).substr(0, 4));
}

TEST_F(BackupStore, ListsTheWritersBackupsNewestFirstWithTheirDescriptions) {
    // Two keys that UninstallBackup saves whole, each with a DisplayName for the listing to show.
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"A"), L"DisplayName", L"Program A"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"B"), L"DisplayName", L"Program B"));
    const std::wstring older = UninstallBackup(L"A", L"Program A");
    const std::wstring newer = UninstallBackup(L"B", L"Program B");
    // The first backup written is dated back 3.5 days, so the order tested comes from the dates
    // and not from the order of writing.
    ASSERT_TRUE(Ini_WriteDateTime(older, L"Backup", L"DateTime", DateTime_Now() - 3.5));

    TBackups store = Store();
    store.Read_Backups(work);
    ASSERT_EQ(store.Items.size(), 2u);
    const TTreeData_Backup& first = store.Items[0];
    EXPECT_EQ(Text_Upper(first.FullPath_Inifile), Text_Upper(newer));
    EXPECT_EQ(Text_Upper(store.Items[1].FullPath_Inifile), Text_Upper(older));
    EXPECT_EQ(first.Modul, L"UNINSTALL");
    EXPECT_EQ(first.Action, L"UNINSTALL_DELETED");
    EXPECT_EQ(first.Display, L"Program B");
    EXPECT_EQ(first.User, Backup_GetUserName());
    // The .reg path is the description's path with its four-character ".ini" replaced by ".reg".
    EXPECT_EQ(Text_Upper(first.FullPath_regfile), Text_Upper(newer.substr(0, newer.size() - 4) + L".reg"));
    // The listed size is the sum of the .reg and the description.
    EXPECT_EQ(first.size, File_GetSize(first.FullPath_regfile) + File_GetSize(newer));
    EXPECT_EQ(store.Get_Days_since_Backup(first), 0);
    EXPECT_EQ(store.Get_Days_since_Backup(store.Items[1]), 3);
    // Starting at -1 shows any output that Get_Details leaves unset. A key saved whole counts one
    // key, no values and no files.
    int keys = -1, values = -1, files = -1;
    store.Get_Details(first, keys, values, files);
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(values, 0);
    EXPECT_EQ(files, 0);
    // The uninstall action text quotes the display name.
    EXPECT_EQ(Backup_ActionText(first, true), L"Deinstallationseintrag \"Program B\" entfernt");

    // Another column, ascending: the sort is kept for the next read.
    store.SortColumn = colDisplay;
    store.SortDescending = false;
    store.Read_Backups(work);
    EXPECT_EQ(store.Items[0].Display, L"Program A");
}

TEST_F(BackupStore, RestoreBringsTheRegistryBackExactlyAsItWasBeforeTheChange) {
    // Each case builds the same values and compares reg.exe exports of the key before the change
    // and after the restore byte for byte.
    struct Case {
        const char* name;
        bool wholeKey;  // the entry is deleted (else one value changed and one added)
    };
    // Each case gets its own subkey, so one case's restore leaves the other untouched.
    for (const Case& c : {Case{"deleted key", true}, Case{"changed values", false}}) {
        SCOPED_TRACE(c.name);
        const std::wstring sub = c.wholeKey ? L"Entry" : L"Values";
        const std::wstring k = key.sub(sub);
        // The quotes and backslash test escaping in the .reg text, byte 250 tests binary values
        // above 127, and the expand string sits in a subkey so nested keys come back too.
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"DisplayName", L"Program \"quoted\" \\ path"));
        ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, k, L"NoModify", 1));
        ASSERT_TRUE(Reg_WriteBinary(HKEY_CURRENT_USER, k, L"Blob", {1, 2, 3, 250}));
        ASSERT_TRUE(Reg_WriteExpandString(HKEY_CURRENT_USER, k + L"\\Sub", L"Path", L"%SystemRoot%\\x"));
        // The export made before the change is the reference that the restore must reproduce
        // exactly.
        const std::string before = ExportOf(key, sub, dir / L"before.reg");
        ASSERT_FALSE(before.empty());

        std::wstring ini;
        if (c.wholeKey) {
            // The key is saved whole and then deleted, as an uninstall run does.
            ini = UninstallBackup(sub, L"Program");
            ASSERT_TRUE(Reg_DeleteKey(HKEY_CURRENT_USER, k));
        } else {
            // Both values go into one file. "Added" does not exist when it is saved, and the
            // restore must remove it again for the final export to equal the earlier one.
            const std::wstring file = NewBackup(L"RC");
            ASSERT_TRUE(Backup_SaveRegistryValue(HKEY_CURRENT_USER, k, L"DisplayName", file));
            ASSERT_TRUE(Backup_SaveRegistryValue(HKEY_CURRENT_USER, k, L"Added", file));
            ASSERT_TRUE(Backup_WriteInfo(file, L"RC", L"RC_DELETED", true, L"2"));
            ini = Backup_InfoFileName(file);
            ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"DisplayName", L"changed"));
            ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"Added", L"new"));
        }
        // Checks that the change really happened, so that equality after the restore shows the
        // restore's work.
        if (c.wholeKey) ASSERT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, k));
        else ASSERT_NE(ExportOf(key, sub, dir / L"changed.reg"), before);

        TBackups store = Store();
        store.Read_Backups(work);
        SelectOnly(store, ini);
        ASSERT_EQ(store.SelectedCount(), 1);
        EXPECT_FALSE(store.created_by_different_User());
        EXPECT_TRUE(store.Restore_Selected(work));
        EXPECT_EQ(ExportOf(key, sub, dir / L"after.reg"), before);
    }
}

// A reg.exe that exits nonzero and a folder without reg.exe both make Restore_Selected return
// false.
TEST_F(BackupStore, RestoreFailsWhenRegExeFailsOrDoesNotStart) {
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"Entry"), L"DisplayName", L"Program"));
    const std::wstring ini = UninstallBackup(L"Entry", L"Program");
    // A stand-in reg.exe that ends with exit code 1, and a folder without any.
    const std::wstring failing = dir / L"failing";
    const std::wstring missing = dir / L"missing";
    ::CreateDirectoryW(failing.c_str(), nullptr);
    ::CreateDirectoryW(missing.c_str(), nullptr);
    // Only the folder passed as the store's second argument changes between the two runs; the
    // backup and its description stay the same.
    ASSERT_TRUE(::CopyFileW((zqtest::test_dir() + L"\\zq_child.exe").c_str(), (failing + L"\\reg.exe").c_str(), FALSE));
    for (const std::wstring& system : {failing, missing}) {
        SCOPED_TRACE(system);
        TBackups store({folder, system});
        store.Read_Backups(work);
        SelectOnly(store, ini);
        EXPECT_FALSE(store.Restore_Selected(work));
    }
}

// In every case the registry part is imported, but only a file that reaches its target makes the
// restore a success.
TEST_F(BackupStore, ARestoreIsASuccessOnlyWhenEverySavedFileCameBack) {
    // A saved file that cannot be copied to its place (as on a full disk) leaves the restore
    // unsuccessful although the registry part came back: the page then keeps the backup.
    struct Case {
        const char* name;
        std::wstring target;
        bool restored;
    };
    ::CreateDirectoryW((dir / L"app").c_str(), nullptr);
    ::CreateDirectoryW((dir / L"app\\taken").c_str(), nullptr);
    // The targets are an existing folder, a folder that does not exist, and a path taken by a
    // directory.
    const Case cases[] = {
        {"copied", dir / L"app\\settings.dat", true},
        {"folder gone", dir / L"gone\\settings.dat", false},
        {"a folder in the way", dir / L"app\\taken", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbered subkeys keep each case's deleted and restored key apart.
        const std::wstring sub = L"Entry" + std::to_wstring(++n);
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(sub), L"DisplayName", L"Program"));
        const std::wstring ini = UninstallBackup(sub, L"Program");
        // FileCount 1 with the entry key f1 means the saved copy is named after the description
        // with extension .f1 in the backups folder.
        ASSERT_TRUE(Ini_WriteIntegerChecked(ini, L"Files", L"FileCount", 1));
        ASSERT_TRUE(Ini_WriteStringChecked(ini, L"Files", L"f1", c.target));
        const std::wstring copy = ini.substr(0, ini.size() - 4) + L".f1";
        ASSERT_TRUE(zqtest::write_file(copy, "saved"));
        ASSERT_TRUE(Reg_DeleteKey(HKEY_CURRENT_USER, key.sub(sub)));

        TBackups store = Store();
        store.Read_Backups(work);
        SelectOnly(store, ini);
        // The return value must follow only whether the file copy succeeded.
        EXPECT_EQ(store.Restore_Selected(work), c.restored);
        EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, key.sub(sub))) << "the registry part is imported all the same";
        if (c.restored) {
            EXPECT_EQ(zqtest::read_file(c.target), "saved");
        }
        // The saved copy stays in the backups folder after the restore, whether it succeeded or
        // not.
        EXPECT_TRUE(File_Exists(copy));
    }
}

// Remove_Leftovers deletes unfinished writes and temporary files in the backups folder, and
// Read_Backups afterwards lists only the real backup.
TEST_F(BackupStore, LeftoversOfInterruptedWritesGoAtTheStartAndAreNeverListed) {
    const std::wstring reg = NewBackup(L"RC");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"Entry"), L"DisplayName", L"Program"));
    ASSERT_TRUE(Backup_SaveRegistryKey(HKEY_CURRENT_USER, key.sub(L"Entry"), reg));
    ASSERT_TRUE(Backup_WriteInfo(reg, L"RC", L"RC_DELETED", true, L"1"));
    const std::wstring ini = Backup_InfoFileName(reg);
    // What the writer of a whole file leaves when the program ends before its rename, and
    // the exporter's and the folder probe's temporary files.
    const std::vector<std::wstring> leftovers = {reg + L".1f2c3a0.new", ini + L".a7b0.new",
                                                 folder + L"\\RC_2020_01_01_00_00_00_000.reg.5e1.new",
                                                 folder + L"\\zqr3A1.tmp", folder + L"\\zqb12.tmp"};
    for (const std::wstring& f : leftovers) ASSERT_TRUE(zqtest::write_file(f, "part"));
    // Files that only look alike are the user's and stay.
    const std::vector<std::wstring> kept = {folder + L"\\notes.reg.new", folder + L"\\RC_1.reg.xyz.new",
                                            folder + L"\\other.tmp", dir / L"outside.reg.1a.new"};
    // These are kept: a name that is not a backup's, a middle part that is not hexadecimal,
    // another .tmp name, and a matching pattern outside the backups folder.
    for (const std::wstring& f : kept) ASSERT_TRUE(zqtest::write_file(f, "mine"));
    // One that is being written now (open without sharing) is not taken away from its writer.
    const std::wstring busy = reg + L".b0b.new";
    // Share mode 0 with CREATE_NEW keeps the file open without sharing while Remove_Leftovers
    // runs, so it cannot be deleted then.
    HANDLE writing = ::CreateFileW(busy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(writing, INVALID_HANDLE_VALUE);

    TBackups store = Store();
    // Called before the handle is closed; the busy file must still exist afterwards.
    store.Remove_Leftovers();
    ::CloseHandle(writing);
    for (const std::wstring& f : leftovers) EXPECT_FALSE(File_Exists(f)) << testing::PrintToString(f);
    for (const std::wstring& f : kept) EXPECT_TRUE(File_Exists(f)) << testing::PrintToString(f);
    EXPECT_TRUE(File_Exists(busy));
    EXPECT_TRUE(File_Exists(reg));
    EXPECT_TRUE(File_Exists(ini));
    // Only the one complete backup remains to be listed.
    store.Read_Backups(work);
    ASSERT_EQ(store.Items.size(), 1u);
    EXPECT_EQ(Text_Upper(store.Items[0].FullPath_Inifile), Text_Upper(ini));
}

// Backup_RegFileIsImportable accepts only UTF-16 text with the version 5.00 header, complete
// lines, and keys below HKLM, HKCU or HKU in long or short form, any letter case. It refuses other
// roots, a bare root, cut or unclosed lines, other encodings, lone surrogates and embedded NULs.
TEST(BackupRegFile, OnlyCompleteUtf16FilesOfTheUsersAndMachineKeysAreImported) {
    const std::wstring header = L"Windows Registry Editor Version 5.00\r\n\r\n";
    const std::wstring value = L"\"v\"=\"1\"\r\n\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool importable;
    };
    // "hex carried on" is accepted because its backslash continuation is followed by the continued
    // line. "hex cut off" ends on the continuation and is refused.
    const Case cases[] = {
        {"machine key", Utf16(header + L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n" + value), true},
        {"user key and deletion", Utf16(header + L"[HKEY_CURRENT_USER\\Software\\X]\r\n" + value + L"[-HKEY_CURRENT_USER\\Software\\Y]\r\n"), true},
        {"users", Utf16(header + L"[HKEY_USERS\\S-1-5-21-1\\Software\\X]\r\n" + value), true},
        {"short forms", Utf16(header + L"[HKLM\\A]\r\n" + value + L"[hkcu\\B]\r\n" + value + L"[HKU\\C]\r\n" + value), true},
        {"hex carried on", Utf16(header + L"[HKCU\\A]\r\n\"b\"=hex:01,02,\\\r\n  03,04\r\n\r\n"), true},
        {"hex cut off", Utf16(header + L"[HKCU\\A]\r\n\"b\"=hex:01,02,\\\r\n"), false},
        {"classes root", Utf16(header + L"[HKEY_CLASSES_ROOT\\.txt]\r\n" + value), false},
        {"deletion in classes root", Utf16(header + L"[-HKEY_CLASSES_ROOT\\.txt]\r\n"), false},
        {"current config", Utf16(header + L"[HKEY_CURRENT_CONFIG\\X]\r\n" + value), false},
        // No key below the root: the one reading of registry scripts takes no such line.
        {"root alone", Utf16(header + L"[HKEY_LOCAL_MACHINE]\r\n" + value), false},
        {"key line cut", Utf16(header + L"[HKEY_CURRENT_USER\\Software\\X]\r\n" + value + L"[HKEY_CURRENT_USER\\Soft"), false},
        {"key line unclosed", Utf16(header + L"[HKEY_CURRENT_USER\\Software\\X\r\n" + value), false},
        {"odd length", Utf16(header + L"[HKCU\\A]\r\n" + value) + "x", false},
        {"ansi", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"1\"\r\n", false},
        {"utf-8", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n", false},
        {"old header", Utf16(L"REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n"), false},
        {"empty", "", false},
        // Damage that reg.exe reads otherwise than the check would.
        {"nul inside a value line", Utf16(header + L"[HKCU\\A]\r\n\"v\"=\"1") + std::string("\0\0", 2) +
                                       Utf16(L"2\"\r\n\r\n").substr(2), false},
        {"lone high surrogate", Utf16(header + L"[HKCU\\A]\r\n\"v\"=\"\xD800\"\r\n\r\n"), false},
        {"lone low surrogate in a key", Utf16(header + L"[HKCU\\A\xDC00]\r\n" + value), false},
        {"surrogate pair", Utf16(header + L"[HKCU\\A]\r\n\"v\"=\"\xD83D\xDE00\"\r\n\r\n"), true},
        {"junk after the header", Utf16(header + L"junk\r\n[HKCU\\A]\r\n" + value), false},
        {"junk on the header line", Utf16(L"Windows Registry Editor Version 5.00junk\r\n\r\n[HKCU\\A]\r\n" + value), false},
        {"last line without its end", Utf16(header + L"[HKCU\\A]\r\n\"v\"=\"1\""), false},
    };
    // Each case is checked as raw bytes, so encoding damage reaches the check unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check takes the file's bytes as a vector of unsigned char.
        EXPECT_EQ(Backup_RegFileIsImportable(std::vector<unsigned char>(c.bytes.begin(), c.bytes.end())), c.importable);
    }
}

// reg.exe also takes a key line after blanks or a tab, and after a lone CR: the restore reads
// each of them as the key line it is and refuses its root, and imports nothing of the backup.
TEST_F(BackupStore, KeyLinesAfterBlanksOrALoneCrAreReadAsRegExeReadsThem) {
    // The backup holds one saved value. The appended lines add a key line under a refused root,
    // written in a form reg.exe still reads as a key line.
    const std::wstring k = key.sub(L"Values");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"Saved", L"original"));
    const std::wstring file = NewBackup(L"RC");
    ASSERT_TRUE(Backup_SaveRegistryValue(HKEY_CURRENT_USER, k, L"Saved", file));
    ASSERT_TRUE(Backup_WriteInfo(file, L"RC", L"RC_DELETED", true, L"1"));
    // The untouched bytes are kept, so each case appends to the same original and the real file
    // can be put back at the end.
    const std::string whole = zqtest::read_file(file);
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"Saved", L"changed"));
    // A unique name keeps the shared classes and configuration roots free of clashes with other
    // runs.
    const std::wstring classes = L"zqtest_backups_" + zqtest::unique_suffix();
    struct Case {
        const char* name;
        std::wstring lines;  // appended to the real backup
        HKEY root;
    };
    // Blank, tab and lone CR before the bracket each hide the key line from a check that looks
    // only at line starts after CRLF. The plain case shows the refusal itself.
    const Case cases[] = {
        {"blank before the classes root", L" [HKEY_CLASSES_ROOT\\" + classes + L"]\r\n\"v\"=\"1\"\r\n\r\n",
         HKEY_CLASSES_ROOT},
        {"tab before the current configuration", L"\t[HKEY_CURRENT_CONFIG\\" + classes + L"]\r\n\"v\"=\"1\"\r\n\r\n",
         HKEY_CURRENT_CONFIG},
        {"lone CR before the classes root", L"\"w\"=\"2\"\r[HKEY_CLASSES_ROOT\\" + classes + L"]\r\n\"v\"=\"1\"\r\n\r\n",
         HKEY_CLASSES_ROOT},
        {"plain classes root", L"[HKEY_CLASSES_ROOT\\" + classes + L"]\r\n\"v\"=\"1\"\r\n\r\n", HKEY_CLASSES_ROOT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The added text opens again with the saved key's line, so the appended values belong to a
        // real block. substr(2) drops the BOM that Utf16 adds, because the bytes go after the
        // existing file's text.
        const std::string appended = Utf16(L"[HKEY_CURRENT_USER\\" + k + L"]\r\n" + c.lines).substr(2);
        ASSERT_TRUE(zqtest::write_file(file, whole + appended));
        TBackups store = Store();
        store.Read_Backups(work);
        SelectOnly(store, Backup_InfoFileName(file));
        // Besides the refusal, the store must report what did not come back, nothing may exist
        // under the refused root, and the saved value must still read "changed". So the whole file
        // was refused before any import.
        EXPECT_FALSE(store.Restore_Selected(work));
        EXPECT_FALSE(store.LastRestoreMissing().empty());
        EXPECT_FALSE(Reg_KeyExists(c.root, classes)) << "nothing written under a refused root";
        EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, k, L"Saved"), L"changed") << "nothing of the file imported";
        // Removes anything a failed check might have left under the shared root before the next
        // case.
        Reg_DeleteKey(c.root, classes);
    }
    // The backup as written comes back.
    ASSERT_TRUE(zqtest::write_file(file, whole));
    TBackups store = Store();
    store.Read_Backups(work);
    SelectOnly(store, Backup_InfoFileName(file));
    EXPECT_TRUE(store.Restore_Selected(work));
    EXPECT_TRUE(store.LastRestoreMissing().empty());
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, k, L"Saved"), L"original");
}

// A real backup damaged in any of the ways a file is damaged is never imported, and the
// restore says what did not come back: cut at any line end (the oldest blocks gone), a NUL
// in a line, a lone surrogate in a line, junk after the header. Descriptions of earlier
// versions, which do not record the file's length, tell a cut by the saved counts.
TEST_F(BackupStore, ARestoreOfADamagedRegFileImportsNothingAndSaysWhatIsMissing) {
    // The tree key holds three key levels and the values key holds two values, so the backup has
    // three key lines for the whole-key save and one per saved value.
    const std::wstring tree = key.sub(L"Tree"), values = key.sub(L"Values");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, tree, L"Top", L"1"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, tree + L"\\Sub", L"Below", L"2"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, tree + L"\\Sub\\Deeper", L"Deepest", L"3"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"A", L"a"));
    ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, values, L"B", 7));
    const std::wstring file = NewBackup(L"RC");
    ASSERT_TRUE(Backup_SaveRegistryKey(HKEY_CURRENT_USER, tree, file));
    ASSERT_TRUE(Backup_SaveRegistryValue(HKEY_CURRENT_USER, values, L"A", file));
    ASSERT_TRUE(Backup_SaveRegistryValue(HKEY_CURRENT_USER, values, L"B", file));
    ASSERT_TRUE(Backup_WriteInfo(file, L"RC", L"RC_DELETED", true, L"3"));
    const std::wstring ini = Backup_InfoFileName(file);
    const std::string whole = zqtest::read_file(file);
    // The file is read back as UTF-16 units after its two-byte mark; this relies on wchar_t being
    // two bytes.
    const std::wstring text(reinterpret_cast<const wchar_t*>(whole.data() + 2), (whole.size() - 2) / 2);
    const std::string mark = whole.substr(0, 2);
    // Every damaged form gets back the same two-byte mark, so only the body differs from the
    // original.
    const auto bytesOf = [&mark](const std::wstring& t) {
        return mark + std::string(reinterpret_cast<const char*>(t.data()), t.size() * sizeof(wchar_t));
    };
    // Deletes the tree and changes both values, so any partial import would show up in the checks
    // below.
    const auto changeAll = [&] {
        ASSERT_TRUE(Reg_DeleteKey(HKEY_CURRENT_USER, tree));
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"A", L"changed"));
        ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, values, L"B", 8));
    };
    changeAll();

    // Every damaged form; the line starts after the header's two lines.
    struct Damaged {
        std::string what, bytes;
        ptrdiff_t keyLines;  // a cut's
    };
    std::vector<Damaged> damaged;
    std::vector<size_t> lineStarts;
    // Each CRLF gives a cut ending right after it. keyLines counts the '[' in the cut, which here
    // are only key-line openers, since no saved value contains a bracket.
    for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at + 2)) {
        const std::wstring cut = text.substr(0, at + 2);
        // The final CRLF is skipped as a cut, because cutting there would give back the whole
        // file.
        if (at + 2 < text.size())
            damaged.push_back({"cut after unit " + std::to_string(at + 2), bytesOf(cut), std::count(cut.begin(), cut.end(), L'[')});
        lineStarts.push_back(at + 2);
    }
    for (size_t start : lineStarts) {
        const size_t end = text.find(L"\r\n", start);
        // The header line and the blank line after it take units 0 to 39, so lines starting before
        // 40 are skipped. Lines shorter than two units are skipped as blank.
        if (start < 40 || end == std::wstring::npos || end - start < 2) continue;  // the header and blank lines
        for (const auto& [what, unit] : {std::pair<std::string, wchar_t>{"NUL", L'\0'}, {"lone surrogate", L'\xD800'}}) {
            std::wstring t = text;
            // The NUL or lone high surrogate goes into the middle of the line, away from its ends.
            t.insert(start + (end - start) / 2, 1, unit);
            damaged.push_back({what + " in the line at unit " + std::to_string(start), bytesOf(t), 0});
        }
    }
    // Unit 38 is just after the header line's CRLF, so "junk" becomes its own line before the
    // blank line.
    damaged.push_back({"junk after the header", bytesOf(text.substr(0, 38) + L"junk\r\n" + text.substr(38)), 0});
    // Guards against the cut loop finding too few lines and leaving the checks below nearly empty.
    ASSERT_GT(damaged.size(), 20u);

    // The second pass deletes the recorded file length from the description and repeats every
    // damaged form. Then cuts can only be found by comparing the saved key and value counts.
    for (bool earlierVersion : {false, true}) {
        if (earlierVersion) {
            // Written before descriptions recorded the file's length.
            ASSERT_TRUE(::WritePrivateProfileStringW(L"Backup", BACKUP_REGFILE_BYTES_KEY, nullptr, ini.c_str()));
            ASSERT_EQ(Ini_ReadString(ini, L"Backup", BACKUP_REGFILE_BYTES_KEY), L"");
        }
        for (const auto& [what, bytes, keyLines] : damaged) {
            // A cut inside the oldest block (the key saved whole, three key lines) leaves a
            // key line for each save: an earlier version's description cannot tell it.
            if (earlierVersion && keyLines >= 3) continue;
            SCOPED_TRACE(what + (earlierVersion ? " (earlier version)" : ""));
            // The damaged bytes replace the .reg, and a fresh store reads the description again
            // for each form.
            ASSERT_TRUE(zqtest::write_file(file, bytes));
            TBackups store = Store();
            store.Read_Backups(work);
            SelectOnly(store, ini);
            EXPECT_FALSE(store.Restore_Selected(work));
            // The registry part, with what its description counts as saved, cut or damaged.
            ASSERT_EQ(store.LastRestoreMissing().size(), 1u);
            const TBackupRestoreGap& gap = store.LastRestoreMissing().front();
            EXPECT_EQ(gap.Part, TBackupRestoreGap::TPart::Registry);
            EXPECT_EQ(gap.Reason, what.rfind("cut", 0) == 0 ? TBackupRestoreGap::TReason::Cut
                                                             : TBackupRestoreGap::TReason::Damaged);
            // The gap carries the same saved counts that Get_Details reports for the backup, and
            // at least one of them is nonzero.
            int savedKeys = 0, savedValues = 0, files = 0;
            store.Get_Details(store.Items.front(), savedKeys, savedValues, files);
            EXPECT_EQ(gap.SavedKeys, savedKeys);
            EXPECT_EQ(gap.SavedValues, savedValues);
            EXPECT_GT(savedKeys + savedValues, 0);
            // The tree still missing and A still "changed" show that none of the damaged file was
            // imported.
            EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, tree)) << "nothing imported";
            EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, values, L"A"), L"changed") << "nothing imported";
        }
        // Whole, it comes back.
        ASSERT_TRUE(zqtest::write_file(file, whole));
        TBackups store = Store();
        store.Read_Backups(work);
        SelectOnly(store, ini);
        EXPECT_TRUE(store.Restore_Selected(work));
        EXPECT_TRUE(store.LastRestoreMissing().empty());
        EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, tree + L"\\Sub\\Deeper", L"Deepest"), L"3");
        EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, values, L"A"), L"a");
        EXPECT_EQ(Reg_ReadInteger(HKEY_CURRENT_USER, values, L"B"), 7);
        changeAll();
    }
}

// A program folder below a folder named like a backup's files ("Tools.ini") takes nothing
// from beside the backups folder: the .reg file and the saved copies are named from the
// description's own name in the backups folder, and only they are imported and deleted.
TEST_F(BackupStore, ABackupsFilesAreNamedFromItsDescriptionInTheBackupsFolderOnly) {
    // The backups folder lies below a folder named "Tools.ini", so the text ".ini" appears in the
    // path before the description's own extension.
    const std::wstring root = dir / L"zq";
    const std::wstring backups = root + L"\\Tools.ini\\Backups";
    const std::wstring k = key.sub(L"Values");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"Saved", L"original"));
    const std::wstring file = Backup_NewFileName(backups, L"RC");
    ASSERT_TRUE(Backup_SaveRegistryValue(HKEY_CURRENT_USER, k, L"Saved", file));
    ASSERT_TRUE(Backup_WriteInfo(file, L"RC", L"RC_DELETED", true, L"1"));
    const std::wstring ini = Backup_InfoFileName(file);
    // The description's file name without its ".ini" is the base for the .reg and the saved copy
    // beside it.
    const std::wstring name = Path_FileNameOf(ini).substr(0, Path_FileNameOf(ini).size() - 4);
    const std::wstring target = dir / L"app\\settings.dat";
    zqtest::make_dirs(dir / L"app");
    ASSERT_TRUE(zqtest::write_file(target, "old"));
    ASSERT_TRUE(Ini_WriteIntegerChecked(ini, L"Files", L"FileCount", 1));
    ASSERT_TRUE(Ini_WriteStringChecked(ini, L"Files", L"f1", target));
    ASSERT_TRUE(zqtest::write_file(backups + L"\\" + name + L".f1", "saved"));
    // What others planted where the first ".ini" of the path, replaced, would lead.
    const std::wstring plantedReg = root + L"\\Tools.reg\\Backups\\" + name + L".reg";
    const std::wstring plantedCopy = root + L"\\Tools.f1\\Backups\\" + name + L".ini";
    zqtest::make_dirs(Path_FolderOf(plantedReg));
    zqtest::make_dirs(Path_FolderOf(plantedCopy));
    ASSERT_TRUE(zqtest::write_file(plantedReg, Utf16(L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" +
                                                     key.sub(L"Planted") + L"]\r\n\"v\"=\"1\"\r\n\r\n")));
    ASSERT_TRUE(zqtest::write_file(plantedCopy, "planted"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"Saved", L"changed"));

    // The store works on the nested backups folder instead of the fixture's.
    TBackups store({backups, App_System().SystemFolder});
    store.Read_Backups(work);
    ASSERT_EQ(store.Items.size(), 1u);
    EXPECT_EQ(Text_Upper(store.Items[0].FullPath_regfile), Text_Upper(file));
    std::vector<std::wstring> copies;
    // Exactly one copy name is produced, inside the backups folder itself.
    store.ExtraFiles_Get_Filenames_in_BackupDir(ini, copies);
    EXPECT_EQ(copies, std::vector<std::wstring>{backups + L"\\" + name + L".f1"});
    store.Items[0].Selected = true;
    EXPECT_TRUE(store.Restore_Selected(work));
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, k, L"Saved"), L"original");
    // The planted .reg would have created this key, so its absence shows it was not imported.
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, key.sub(L"Planted")));
    EXPECT_EQ(zqtest::read_file(target), "saved");

    // Deletion removes the backup's .reg, description and copy, and leaves both planted files
    // where they are.
    store.Delete_Selected_Backups(work);
    EXPECT_FALSE(File_Exists(file));
    EXPECT_FALSE(File_Exists(ini));
    EXPECT_FALSE(File_Exists(backups + L"\\" + name + L".f1"));
    EXPECT_TRUE(File_Exists(plantedReg));
    EXPECT_TRUE(File_Exists(plantedCopy));
}

// Four backups, each with its own description, and a .reg that is cut, not UTF-16, reaching a
// refused root, or complete. The marker key must appear only after the complete one.
TEST_F(BackupStore, RefusedRegFilesAreNeverImported) {
    const std::wstring marker = L"HKEY_CURRENT_USER\\" + key.sub(L"Marker");
    const std::wstring header = L"Windows Registry Editor Version 5.00\r\n\r\n";
    const std::wstring block = L"[" + marker + L"]\r\n\"v\"=\"1\"\r\n\r\n";
    // The wide text is narrowed character by character for the "not utf-16" case.
    const std::wstring ansi = header + block;
    struct Case {
        const char* name;
        std::string bytes;
        bool restored;
    };
    const Case cases[] = {
        {"truncated", Utf16(header + block + L"[" + marker + L"\\Mo"), false},
        {"not utf-16", std::string(ansi.begin(), ansi.end()), false},
        {"outside the allowed roots", Utf16(header + block + L"[HKEY_CLASSES_ROOT\\zqtest_backups]\r\n"), false},
        {"complete", Utf16(header + block), true},
    };
    // The complete case comes last, so the marker key it creates cannot mask a wrong import in the
    // earlier cases.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring name = L"RC_" + std::to_wstring(++n);
        // Each case has its own name RC_1 to RC_4, dated one day back, with a .reg written beside
        // it.
        const std::wstring ini = Describe(name, Dated(1));
        ASSERT_TRUE(zqtest::write_file(folder + L"\\" + name + L".reg", c.bytes));
        TBackups store = Store();
        store.Read_Backups(work);
        SelectOnly(store, ini);
        EXPECT_EQ(store.Restore_Selected(work), c.restored);
        EXPECT_EQ(Reg_KeyExists(HKEY_CURRENT_USER, key.sub(L"Marker")), c.restored);
    }
}

// The description lists three file entries. "good" is a plain key with a full target, "..\..\x" is
// not a plain key, and "relative" is a plain key whose target climbs out with "..".
TEST_F(BackupStore, SavedFilesComeBackOnlyFromPlainNamesToFullTargetsThroughAReplace) {
    const std::wstring target = dir / L"app\\settings.dat";
    ::CreateDirectoryW((dir / L"app").c_str(), nullptr);
    ASSERT_TRUE(zqtest::write_file(target, "old"));
    ASSERT_TRUE(zqtest::write_file(dir / L"victim.txt", "keep"));
    ASSERT_TRUE(zqtest::write_file(dir / L"x", "keep"));
    // The ".." leads from the Backups folder back into the temporary folder, so writing the copy
    // there would overwrite victim.txt.
    const std::string victim = std::string(dir.path().begin(), dir.path().end()) + "\\Backups\\..\\victim.txt";
    const std::string targetText(target.begin(), target.end());
    const std::wstring ini = Describe(L"FA_1", "[Backup]\r\nModul=FA\r\nAction=FA_CHANGED\r\nDisplay=1\r\nUser=" + User() +
                                                   "\r\n[Files]\r\nFileCount=3\r\ngood=" + targetText +
                                                   "\r\n..\\..\\x=" + targetText + "\r\nrelative=" + victim + "\r\n");
    ASSERT_TRUE(zqtest::write_file(folder + L"\\FA_1.good", "new"));
    ASSERT_TRUE(zqtest::write_file(folder + L"\\FA_1.relative", "bad"));

    TBackups store = Store();
    std::vector<std::wstring> copies;
    store.ExtraFiles_Get_Filenames_in_BackupDir(ini, copies);
    // The non-plain key gets no copy name. "relative" still gets one because its key is plain, and
    // its target is refused at restore time instead.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(Text_Upper(copies[0]), Text_Upper(folder + L"\\FA_1.good"));
    EXPECT_EQ(Text_Upper(copies[1]), Text_Upper(folder + L"\\FA_1.relative"));

    store.Read_Backups(work);
    ASSERT_EQ(store.Items.size(), 1u);
    store.Items[0].Selected = true;
    // No .reg: the one plain copy comes back, yet the refused entries did not: no success.
    EXPECT_FALSE(store.Restore_Selected(work));
    EXPECT_EQ(zqtest::read_file(target), "new");
    EXPECT_EQ(zqtest::read_file(dir / L"victim.txt"), "keep");
    std::vector<std::wstring> left;
    // Only settings.dat is left in the target folder; the copy replaced it without a temporary
    // file staying behind.
    Folder_FindFiles(dir / L"app", L"*", left);
    EXPECT_EQ(left.size(), 1u) << "no temporary file stays beside the target";

    // Deleting the backup removes its own copies only.
    store.Delete_Selected_Backups(work);
    EXPECT_FALSE(File_Exists(folder + L"\\FA_1.good"));
    EXPECT_FALSE(File_Exists(ini));
    EXPECT_TRUE(File_Exists(dir / L"x"));
    EXPECT_TRUE(File_Exists(dir / L"victim.txt"));
}

TEST_F(BackupStore, DeletionRemovesEveryFileOfTheSelectedBackupsAndCountsThem) {
    // Runs once with permanent deletion and once with the recycle bin. The folder is removed at
    // the end of each run so the next starts empty.
    for (bool recycle : {false, true}) {
        SCOPED_TRACE(recycle ? "recycle bin" : "deleted");
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"E"), L"DisplayName", L"E"));
        const std::wstring gone = UninstallBackup(L"E", L"gone");
        // Both backups save the same key, and only the first is selected, so the second shows that
        // deletion stays within the selection.
        const std::wstring kept = UninstallBackup(L"E", L"kept");
        ASSERT_TRUE(Ini_WriteIntegerChecked(gone, L"Files", L"FileCount", 1));
        ASSERT_TRUE(Ini_WriteStringChecked(gone, L"Files", L"copy", dir / L"somewhere.txt"));
        const std::wstring copy = gone.substr(0, gone.size() - 4) + L".copy";
        ASSERT_TRUE(zqtest::write_file(copy, "saved"));
        // The counter is read before deleting, so exactly one more deleted backup is expected.
        const int64_t counted = StatsCounter(L"Backups_Deleted");

        TBackups store = Store();
        store.FLAG_USE_RECYCLEBIN = recycle;
        store.Read_Backups(work);
        SelectOnly(store, gone);
        store.Delete_Selected_Backups(work);
        EXPECT_FALSE(File_Exists(gone));
        EXPECT_FALSE(File_Exists(gone.substr(0, gone.size() - 4) + L".reg"));
        EXPECT_FALSE(File_Exists(copy));
        EXPECT_TRUE(File_Exists(kept));
        EXPECT_TRUE(File_Exists(kept.substr(0, kept.size() - 4) + L".reg"));
        EXPECT_EQ(StatsCounter(L"Backups_Deleted"), counted + 1);
        store.Read_Backups(work);
        EXPECT_EQ(store.Items.size(), 1u);
        TempDir::remove_tree(folder);
    }
}

TEST_F(BackupStore, OldBackupsAreCountedSelectedAndDeletedByTheirAge) {
    for (double age : {1.0, 8.0, 15.0, 31.0}) Describe(L"RC_" + std::to_wstring(int(age)), Dated(age));
    TBackups store = Store();
    store.Read_Backups(work);
    ASSERT_EQ(store.Items.size(), 4u);
    // Above 7 days: 8, 15 and 31 give 3. Above 14: 15 and 31 give 2. Above 30: 31 gives 1. Above
    // 60: none.
    EXPECT_EQ(store.Get_OldCount(7), 3);
    EXPECT_EQ(store.Get_OldCount(14), 2);
    EXPECT_EQ(store.Get_OldCount(30), 1);
    EXPECT_EQ(store.Get_OldCount(60), 0);

    // With a limit beyond every age, nothing is selected and the delete that follows removes
    // nothing.
    EXPECT_EQ(store.Select_OldBackups(60), 0);
    store.Delete_Selected_Backups(work);
    store.Read_Backups(work);
    EXPECT_EQ(store.Items.size(), 4u) << "nothing older than the limit: nothing deleted";

    // The 15- and 31-day backups are selected; each item's selection must equal whether its days
    // exceed 14.
    EXPECT_EQ(store.Select_OldBackups(14), 2);
    for (const auto& d : store.Items) EXPECT_EQ(d.Selected, store.Get_Days_since_Backup(d) > 14);
    store.Delete_Selected_Backups(work);
    store.Read_Backups(work);
    ASSERT_EQ(store.Items.size(), 2u);
    // The 1- and 8-day backups remain, and only the 8-day one is older than 7.
    EXPECT_EQ(store.Get_OldCount(7), 1);
    // A folder that does not exist lists nothing, so even a limit of 0 counts zero.
    EXPECT_TRUE(TBackups({folder + L"\\none", App_System().SystemFolder}).Get_OldCount(0) == 0);
}

// A description without a date, with an unreadable one, or with one 2000 days back is dated by its
// file's creation time, which makes it zero days old.
TEST_F(BackupStore, DescriptionsWithoutAPlausibleDateAreDatedByTheirCreationTime) {
    struct Case {
        const char* name;
        std::string content;
        bool emptyTexts;
    };
    const Case cases[] = {
        {"no [Backup] keys", "[Other]\r\nx=1\r\n", true},
        {"no DateTime", "[Backup]\r\nModul=RC\r\nDisplay=4\r\n", false},
        {"DateTime 2000 days ago", Dated(2000), false},
        {"DateTime no date", "[Backup]\r\nDateTime=someday\r\nModul=RC\r\n", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied each round, so the one description written is the only item.
        TempDir::remove_tree(folder);
        const std::wstring ini = Describe(L"X_" + std::to_wstring(++n), c.content);
        TBackups store = Store();
        store.Read_Backups(work);
        ASSERT_EQ(store.Items.size(), 1u);
        const TTreeData_Backup& d = store.Items[0];
        EXPECT_NE(d.DateTime, 0);
        EXPECT_EQ(d.DateTime, File_GetCreationTime(ini));
        EXPECT_EQ(store.Get_Days_since_Backup(d), 0);
        // Only a description without a [Backup] section leaves module, action, display and user
        // empty, and then the action text is empty too.
        if (c.emptyTexts) {
            EXPECT_EQ(d.Modul + d.Action + d.Display + d.User, L"");
            EXPECT_EQ(Backup_ActionText(d, true), L"");
        }
        int keys = -1, values = -1, files = -1;
        store.Get_Details(d, keys, values, files);
        // No .reg and no file entries, so every count is zero.
        EXPECT_EQ(keys + values + files, 0);
    }
}

// With nothing selected the restore returns false. A selected description with neither .reg nor
// file entries fails as well.
TEST_F(BackupStore, ARestoreWithoutRegFileAndWithoutSavedFilesFails) {
    const std::wstring ini = Describe(L"RC_1", Dated(1));
    TBackups store = Store();
    store.Read_Backups(work);
    EXPECT_FALSE(store.Restore_Selected(work)) << "nothing selected";
    SelectOnly(store, ini);
    EXPECT_FALSE(store.Restore_Selected(work));
}

// The user name is compared without regard to case, so a lowercased name still counts as the
// current user's. Only selected items are checked, so with nothing selected the other user's
// backup does not count.
TEST_F(BackupStore, OnlyBackupsOfTheCurrentUserCountAsTheirs) {
    Describe(L"RC_mine", "[Backup]\r\nModul=RC\r\nUser=" + Text_ToAnsiCodePage(Text_Lower(Backup_GetUserName())) + "\r\n");
    Describe(L"RC_other", "[Backup]\r\nModul=RC\r\nUser=SomebodyElse\r\n");
    TBackups store = Store();
    store.Read_Backups(work);
    EXPECT_FALSE(store.created_by_different_User());
    SelectOnly(store, folder + L"\\RC_mine.ini");
    EXPECT_FALSE(store.created_by_different_User());
    SelectOnly(store, folder + L"\\RC_other.ini");
    EXPECT_TRUE(store.created_by_different_User());
}

TEST_F(BackupStore, SizesCountEveryFileBeyondFourGigabytes) {
    const std::wstring ini = Describe(L"FA_1", "[Backup]\r\nModul=FA\r\n[Files]\r\nFileCount=1\r\nbig=C:\\big.dat\r\n");
    // A sparse copy of five gigabytes: the sum no longer fits 32 bits.
    const std::wstring big = folder + L"\\FA_1.big";
    // A file extended by SetEndOfFile to 5 << 30 = 5368709120 bytes, more than 32 bits can hold.
    HANDLE h = ::CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = 5LL << 30;
    EXPECT_TRUE(::SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(h));
    ::CloseHandle(h);
    TBackups store = Store();
    store.Read_Backups(work);
    ASSERT_EQ(store.Items.size(), 1u);
    // The missing .reg counts -1.
    EXPECT_EQ(store.Items[0].size, (5LL << 30) + File_GetSize(ini) - 1);
    // The text is the whole kibibytes, size / 1024, followed by " KB".
    EXPECT_EQ(Backup_SizeText(store.Items[0].size), std::to_wstring(store.Items[0].size / 1024) + L" KB");
}

TEST(BackupTexts, SizeAndActionTextsFollowTheirRules) {
    // Sizes below 1024, including 0 and negatives, show "1 KB". 2048 shows 2, and 5 << 30 shows
    // 5242880.
    for (auto [size, text] : std::initializer_list<std::pair<int64_t, const wchar_t*>>{
             {-2, L"1 KB"}, {0, L"1 KB"}, {1023, L"1 KB"}, {2048, L"2 KB"}, {5LL << 30, L"5242880 KB"}})
        EXPECT_EQ(Backup_SizeText(size), text);

    struct Case {
        const wchar_t* modul;
        const wchar_t* action;
        bool painter;
        std::wstring expected;
    };
    // The uninstall action matches in any letter case, and RC_DELETED puts the display count in
    // front. AUTO gives its message only when the flag is true. Unknown modules or actions fall
    // back to the display text alone.
    const Case cases[] = {
        {L"UNINSTALL", L"uninstall_deleted", true, L"Deinstallationseintrag \"Shown\" entfernt"},
        {L"RC", L"RC_DELETED", false, L"Shown Einträge in der Registrierdatenbank gelöscht"},
        {L"SM", L"SM_CHANGED", true, MESSAGE_BACKUPACTION_SM_CHANGED},
        {L"AS", L"", true, MESSAGE_BACKUPACTION_AS_CHANGED},
        {L"XX", L"", true, L"Shown"},
        {L"AUTO", L"AUTO", true, MESSAGE_BACKUPACTION_AUTO},
        {L"AUTO", L"AUTO", false, L"Shown"},
        {L"TOOLBARS", L"REMOVED_IE", true, L"Shown"},
        {L"UNINSTALL", L"SOMETHING_NEW", true, L"Shown"},
    };
    for (const Case& c : cases) {
        TTreeData_Backup d;
        d.Modul = c.modul;
        d.Action = c.action;
        d.Display = L"Shown";
        EXPECT_EQ(Backup_ActionText(d, c.painter), c.expected) << c.modul << L" " << c.action;
    }
    // A zero time gives an empty date text, while now gives a nonempty one.
    EXPECT_EQ(Backup_DateText(0), L"");
    EXPECT_FALSE(Backup_DateText(DateTime_Now()).empty());
}

TEST(BackupFileKeys, OnlyPlainNamesNameSavedCopies) {
    // Plain keys may contain a dot between characters. Empty keys, separators, drive or stream
    // colons, "..", a trailing dot or blank, and wildcards are refused.
    for (const wchar_t* key : {L"good", L"settings_1", L"a.b"}) EXPECT_TRUE(Backup_IsPlainFileKey(key)) << key;
    for (const wchar_t* key : {L"", L"..\\..\\x", L"../x", L"a\\b", L"a/b", L"C:x", L"..", L"x..", L"a.", L"a ", L"*",
                               L"a:stream"})
        EXPECT_FALSE(Backup_IsPlainFileKey(key)) << key;
}

// What a backup of services' start types gives each service: the values the import leaves,
// that is the block that comes last for each value (the writer puts the newest first).
TEST(ServiceBackupText, EachServiceGetsTheStartValuesTheImportLeaves) {
    // Alpha appears three times: Start 4, then DelayedAutostart deleted, then "alpha" with START
    // 2. Key and value names match in any letter case, so the later Start 2 wins.
    const std::wstring text =
        std::wstring(L"Windows Registry Editor Version 5.00\r\n\r\n") +
        L"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Alpha]\r\n\"Start\"=dword:00000004\r\n\r\n"
        L"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Alpha]\r\n\"DelayedAutostart\"=-\r\n\r\n"
        L"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\alpha]\r\n\"START\"=dword:00000002\r\n\r\n"
        L"[HKLM\\SYSTEM\\CurrentControlSet\\Services\\Beta]\r\n\"Start\"=dword:00000003\r\n\r\n"
        L"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Beta]\r\n\"DelayedAutostart\"=dword:00000001\r\n\r\n"
        // Not a start value of a service: a subkey, another key, a deleted key, other values.
        L"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Gamma\\Parameters]\r\n\"Start\"=dword:00000004\r\n\r\n"
        L"[HKEY_CURRENT_USER\\SYSTEM\\CurrentControlSet\\Services\\Delta]\r\n\"Start\"=dword:00000004\r\n\r\n"
        L"[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Epsilon]\r\n\r\n"
        L"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Zeta]\r\n\"Type\"=dword:00000010\r\n"
        L"\"Start\"=-\r\n\r\n";
    // Gamma's subkey, Delta under HKEY_CURRENT_USER and the deleted Epsilon key yield nothing.
    // Zeta is listed because its Start line names the value, even though the line deletes it.
    const std::vector<ServiceStartValues> values = Services_StartValuesInBackup(text);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].RegName, L"Alpha");
    EXPECT_EQ(values[0].Start, std::optional<DWORD>(2));
    // A deleted DelayedAutostart reads as false, while Zeta's deleted Start reads as no value at
    // all.
    EXPECT_EQ(values[0].DelayedAutostart, std::optional<bool>(false));
    EXPECT_EQ(values[1].RegName, L"Beta");
    // Beta is found through the HKLM short form, and its DelayedAutostart of 1 reads as true.
    EXPECT_EQ(values[1].Start, std::optional<DWORD>(3));
    EXPECT_EQ(values[1].DelayedAutostart, std::optional<bool>(true));
    EXPECT_EQ(values[2].RegName, L"Zeta");
    EXPECT_EQ(values[2].Start, std::nullopt);
    EXPECT_EQ(values[2].DelayedAutostart, std::nullopt);
}
