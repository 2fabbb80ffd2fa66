// The registry cleaner's engine: findings and their texts, path tests, exceptions, the report,
// and the deletion that never removes what the backup did not take, with exact restores.
#include "rc_test_support.h"

#include "Backup_Registry.h"
#include "text_helpers.h"
#include "vurn_INI.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

#include <aclapi.h>

#include <fstream>

using zqtest::RcWorld;

namespace {

// Paint's recent-file list in the user hive. Tests store missing bitmap paths there so that the
// recent-file scan reports one finding per value.
const wchar_t kPaint[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Paint\\Recent File List";

// Runs reg.exe from the system folder hidden and waits up to 60000 ms for it. It returns the exit
// code, and the tests require 0 before comparing the restored tree, so a backup must be importable
// by the stock tool.
int64_t reg_import(const std::wstring& file) {
    return Proc_RunAndWait(L"\"" + App_System().SystemFolder + L"\\reg.exe\" import \"" + file + L"\"", L"",
                           SW_HIDE, 60000);
}

// Reads the whole file as raw bytes. A file that cannot be opened leaves the stream failed, so the
// result is an empty string.
std::string read_bytes(const std::wstring& path) {
    std::ifstream f(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

// Reinterprets the bytes as UTF-16 code units, with a BOM kept as the first character and an odd
// trailing byte dropped by the division. Backups are searched with wide strings through this.
std::wstring read_utf16(const std::wstring& path) {
    const std::string b = read_bytes(path);
    return std::wstring(reinterpret_cast<const wchar_t*>(b.data()), b.size() / 2);
}

// Counts the names that Folder_FindFiles lists for the mask, for example "*.reg" in the backups
// folder.
size_t count_files(const std::wstring& folder, const std::wstring& mask) {
    std::vector<std::wstring> list;
    Folder_FindFiles(folder, mask, list);
    return list.size();
}

// Sets a value through the native call, which takes a counted name (a NUL inside included).
bool set_value_counted(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    // Mirrors the native counted string. Both lengths are in bytes, not characters, and the buffer
    // need not end in NUL, which is what lets a name carry a NUL inside it.
    struct UnicodeString {
        USHORT Length, MaximumLength;
        PWSTR Buffer;
    };
    using Fn = LONG(NTAPI*)(HANDLE, UnicodeString*, ULONG, ULONG, PVOID, ULONG);
    // The native call is looked up at run time. If it is absent, the function returns false and
    // the caller skips the test instead of failing.
    const auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
    HKEY k = nullptr;
    // Opens the key, creating it if needed, with full access.
    if (!fn || ::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != 0)
        return false;
    std::wstring n = name;
    // Both lengths are size*2 bytes, so every character counts, the embedded NUL included: L"a\0b"
    // gives 3 characters and 6 bytes. The name is copied into n because Buffer is a non-const
    // pointer.
    UnicodeString us{USHORT(n.size() * 2), USHORT(n.size() * 2), n.data()};
    // The data size includes the terminator: "x" gives (1+1)*2 = 4 bytes. A status of 0 means
    // success.
    const LONG rc = fn(k, &us, 0, REG_SZ, const_cast<wchar_t*>(text.c_str()), ULONG((text.size() + 1) * 2));
    ::RegCloseKey(k);
    return rc == 0;
}

} // namespace

// ---------------------------------------------------------------- findings and texts

TEST(RegistryCleanerEngine, AddFindingSplitsThePathAndSkipsTheNeverListedOnes) {
    RcWorld w;
    // The full path is split at its last backslash into Filename and Folder. A new finding starts
    // checked, with nothing yet marked for deletion.
    TTreeData_RC_Finding* f = w.rc.AddFinding(L"C:\\A\\b.dll", L"b", L"v", L"K", HKEY_LOCAL_MACHINE, 3, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Filename, L"b.dll");
    EXPECT_EQ(f->Folder, L"C:\\A");
    EXPECT_TRUE(f->Checked);
    EXPECT_FALSE(f->DeleteKey || f->DeleteValue || f->Deleted);
    // Each path here is refused with nullptr: a system ole32.dll, anything under a VBE folder,
    // names with ? or * wildcards, and a program folder the engine never lists.
    for (const wchar_t* never : {L"C:\\Windows\\System32\\ole32.dll", L"C:\\x\\VBE\\a.dll", L"C:\\a?.dll",
                                 L"C:\\a*.dll", L"C:\\Prog\\IncrediMail\\x.exe"})
        EXPECT_EQ(w.rc.AddFinding(never, L"x", L"", L"K", HKEY_LOCAL_MACHINE, 3, 1), nullptr) << never;
    // An empty path is accepted, so key-only findings with no file can be added. Together with the
    // first finding this makes the 2 counted below.
    EXPECT_NE(w.rc.AddFinding(L"", L"x", L"", L"K", HKEY_LOCAL_MACHINE, 3, 1), nullptr);
    EXPECT_EQ(w.rc.Findings.size(), 2u);
}

TEST(RegistryCleanerEngine, DescriptionsReplacePlaceholdersWithoutRegardToCase) {
    TTreeData_RC_Finding f;
    f.ProblemID = 4;
    f.DisplayName = L"Gone Font";
    f.FullPath = L"C:\\Fonts\\gone.ttf";
    f.Filename = L"gone.ttf";
    f.Folder = L"C:\\Fonts";
    // DescribeFinding picks its texts by ProblemID. For ID 4 it quotes the display name and the
    // file name in Line1 and puts the folder in Line2, and the icon equals the ID.
    TRC_Description d = TRegistryCleaner::DescribeFinding(f);
    EXPECT_EQ(d.Icon, 4);
    EXPECT_NE(d.Line1.find(L"\"Gone Font\""), std::wstring::npos) << d.Line1;
    EXPECT_NE(d.Line1.find(L"\"gone.ttf\""), std::wstring::npos) << d.Line1;
    EXPECT_EQ(d.Line2, L"C:\\Fonts");
    // ID 42 has the fixed second line "InprocServer32" and ID 32 shows MissingKey. An unknown ID
    // such as 99 gives icon 0 and two empty lines.
    f.ProblemID = 42;
    EXPECT_EQ(TRegistryCleaner::DescribeFinding(f).Line2, L"InprocServer32");
    f.ProblemID = 32;
    f.MissingKey = L"Missing.ProgId";
    EXPECT_EQ(TRegistryCleaner::DescribeFinding(f).Line2, L"Missing.ProgId");
    f.ProblemID = 99;
    d = TRegistryCleaner::DescribeFinding(f);
    EXPECT_EQ(d.Icon, 0);
    EXPECT_TRUE(d.Line1.empty() && d.Line2.empty());
}

TEST(RegistryCleanerEngine, PathRules) {
    // Letters are rotated by 13 (U→H, P→C, n→a), while colon, backslash and dot pass through
    // unchanged.
    EXPECT_EQ(RC_Rot13(L"UEME_RUNPATH:P:\\n.rkr"), L"HRZR_EHACNGU:C:\\a.exe");
    EXPECT_EQ(RC_CleanFilePath(L""), L"");
    // Only the quoted part of a quoted path is kept, so the arguments after it are dropped.
    EXPECT_EQ(RC_CleanFilePath(L"\"C:\\Prog\\a b.exe\" /x"), L"C:\\Prog\\a b.exe");
    // Text that goes on after ".exe\" yields no path, and neither does an icon under
    // Windows\Installer.
    EXPECT_EQ(RC_CleanFilePath(L"C:\\x.exe\\y"), L"");
    EXPECT_EQ(RC_CleanFilePath(L"C:\\Windows\\Installer\\{GUID}\\i.ico"), L"");
    // The ",-3" icon index is cut off. A file that is not an icon source, such as .txt, gives
    // empty, while "%1" passes through as is.
    EXPECT_EQ(RC_IconFile(L"C:\\a\\b.dll,-3"), L"C:\\a\\b.dll");
    EXPECT_EQ(RC_IconFile(L"C:\\a\\b.txt"), L"");
    EXPECT_EQ(RC_IconFile(L"%1"), L"%1");
    // The text is cut right after ".EXE", matched without regard to case. Without an .exe, even
    // for a .com file, the result is empty.
    EXPECT_EQ(RC_CutAfterExe(L"C:\\a\\b.EXE extra"), L"C:\\a\\b.EXE");
    EXPECT_EQ(RC_CutAfterExe(L"C:\\a\\b.com"), L"");
    // The application path is the text after "App=" up to the next "|". A rule with no App= field
    // gives empty.
    EXPECT_EQ(RC_FirewallRuleApp(L"v2|App=C:\\Gone\\x.exe|Name=y|"), L"C:\\Gone\\x.exe");
    EXPECT_EQ(RC_FirewallRuleApp(L"v2|Name=y|"), L"");
    // The path follows 28 zero bytes as UTF-16LE (each character is its low byte, then 0). With 33
    // zero bytes the path area holds only zeros, so the result is empty.
    std::vector<BYTE> slow(28, 0);
    for (wchar_t c : std::wstring(L"C:\\A.EXE")) slow.insert(slow.end(), {BYTE(c), 0});
    EXPECT_EQ(RC_SlowInfoCachePath(slow), L"C:\\A.EXE");
    EXPECT_EQ(RC_SlowInfoCachePath(std::vector<BYTE>(33, 0)), L"");
    // Undefined variables stay as they are and make no drive path.
    EXPECT_EQ(RC_ExpandUserVariables(L"%ZQ_UNDEFINED%\\a;%X%", {{L"X", L"y"}}), L"%ZQ_UNDEFINED%\\a;y");
}

TEST(RegistryCleanerEngine, ProgramFilesOfTheNativeViewOnlyOn64BitVista) {
    RcWorld w;
    w.rc.ProgramFiles64 = L"C:\\Program Files";
    // With Is64 still false, the text is returned unchanged.
    EXPECT_EQ(w.rc.ReplaceProgramFilesVar(L"@%programfiles%\\a.dll"), L"@%programfiles%\\a.dll");
    // Once Is64 is true, every %ProgramFiles% is replaced regardless of case, and a leading "@"
    // goes with it: "@%programfiles%\a.dll" becomes "C:\Program Files\a.dll".
    w.rc.Is64 = true;
    EXPECT_EQ(w.rc.ReplaceProgramFilesVar(L"@%programfiles%\\a.dll"), L"C:\\Program Files\\a.dll");
    EXPECT_EQ(w.rc.ReplaceProgramFilesVar(L"%ProgramFiles%\\a;%PROGRAMFILES%"), L"C:\\Program Files\\a;C:\\Program Files");
    // Turning VistaOrLater off disables the replacement again, even on 64 bits.
    w.rc.VistaOrLater = false;
    EXPECT_EQ(w.rc.ReplaceProgramFilesVar(L"%ProgramFiles%\\a"), L"%ProgramFiles%\\a");
}

// ---------------------------------------------------------------- drives

TEST(RegistryCleanerEngine, PathsOnDrivesThatAreNotFixedOrNotThereAreNoFindings) {
    // Each case says whether only fixed drives count, whether drive Q is present, and whether the
    // two Q: entries must be reported.
    struct Case {
        const char* Name;
        bool OnlyFixed;
        bool Present;
        bool Finding;
    };
    const Case cases[] = {
        {"a CD drive with only fixed drives", true, true, false},
        {"a removable drive that is not there", false, false, false},
        {"a removable drive that is there", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RcWorld w;
        // Only C is a fixed drive, so Q: is never fixed. The first case therefore yields nothing
        // even though Q is present.
        w.rc.FixedDrives = L"C";
        w.rc.OnlyFixedDrives = c.OnlyFixed;
        w.rc.DrivePresent = [&c](wchar_t letter) { return c.Present && letter == L'Q'; };
        // Two independent scans meet a Q: path: a shared DLL counter and an Installer folder. This
        // gives 2 findings when the drive counts and 0 otherwise.
        w.put_raw(w.M(kSharedDlls), L"Q:\\zq_surely_missing\\a.dll", REG_DWORD, {1, 0, 0, 0});
        w.put(w.M(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders"), L"Q:\\zq_surely_missing\\", L"");
        w.search();
        EXPECT_EQ(w.rc.Findings.size(), c.Finding ? 2u : 0u);
    }
}

TEST(RegistryCleanerEngine, PerUserVariablesAreTheConsoleUsers) {
    RcWorld w;
    // The variable exists only in the engine's user table, not in the process environment, and it
    // points at a folder that does not exist.
    w.rc.UserVariables = {{L"ZQ_USER_ONLY_DIR", w.dir / L"gone"}};
    // File1 expands to a missing file and is reported. File2's variable is undefined, so its text
    // stays unexpanded and no drive path comes of it.
    w.put_raw(w.U(kPaint), L"File1", REG_EXPAND_SZ, zqtest::sz_bytes(L"%ZQ_USER_ONLY_DIR%\\a.bmp"));
    w.put_raw(w.U(kPaint), L"File2", REG_EXPAND_SZ, zqtest::sz_bytes(L"%ZQ_UNDEFINED_VAR%\\b.bmp"));
    w.search();
    ASSERT_EQ(w.rc.Findings.size(), 1u);
    // FullPath holds the expanded path, not the %...% text stored in the registry.
    EXPECT_EQ(w.rc.Findings[0].FullPath, w.gone(L"a.bmp"));
    EXPECT_EQ(w.rc.Findings[0].DeleteValueName, L"File1");
}

TEST(RegistryCleanerEngine, HelpFileOfZeroBytesIsAnEmptyHelpFileNotAMissingOne) {
    RcWorld w;
    // Creates an empty zero.hlp in the folder that the help entry below names as its location.
    w.here(L"zero.hlp", "");
    w.put(w.M(L"SOFTWARE\\Microsoft\\Windows\\Help"), L"zero.hlp", w.dir / L"here");
    w.search();
    ASSERT_EQ(w.rc.Findings.size(), 1u);
    // A zero-byte help file is reported under ID 13 rather than under the missing-file problem.
    EXPECT_EQ(w.rc.Findings[0].ProblemID, 13);
}

TEST(RegistryCleanerEngine, AppPathsWithProgramFilesVariablesOrX86AreNeverReported) {
    RcWorld w;
    // All three App Paths targets are missing. Only c.exe is reported, because %ProgramFiles% and
    // "(x86)" paths are left out, as the test name states.
    w.put(w.M(kAppPaths) + L"\\a.exe", L"", L"%ProgramFiles%\\zq_gone\\a.exe");
    w.put(w.M(kAppPaths) + L"\\b.exe", L"", L"C:\\Program Files (x86)\\zq_gone\\b.exe");
    w.put(w.M(kAppPaths) + L"\\c.exe", L"", w.gone(L"c.exe"));
    w.search();
    ASSERT_EQ(w.rc.Findings.size(), 1u);
    EXPECT_EQ(w.rc.Findings[0].DisplayName, L"c.exe");
}

TEST(RegistryCleanerEngine, ProgIdOfAnExtensionIsOnTheSecondLine) {
    RcWorld w;
    // The extension's default value names a ProgId that does not exist, and that ProgId becomes
    // the description's second line.
    w.put(w.C(L".xyz"), L"", L"Zq.Missing");
    w.search();
    ASSERT_EQ(w.rc.Findings.size(), 1u);
    EXPECT_EQ(TRegistryCleaner::DescribeFinding(w.rc.Findings[0]).Line2, L"Zq.Missing");
}

TEST(RegistryCleanerEngine, StartMenuOrderNamesThePathBelowItsBaseWhateverTheBaseLength) {
    RcWorld w;
    w.rc.VistaOrLater = false;
    const std::wstring base =
        w.U(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu2\\Programs");
    // Tools\Old lies below the base, but the start menu has only Tools, so Old is the single
    // finding. Its Detail is the path relative to the base.
    w.put_key(base + L"\\Tools\\Old");
    zqtest::make_dirs(w.rc.Places.StartMenuFolders[0] + L"\\Tools");
    w.search();
    ASSERT_EQ(w.rc.Findings.size(), 1u);
    EXPECT_EQ(w.rc.Findings[0].Detail, L"Tools\\Old");
    EXPECT_EQ(w.rc.Findings[0].DeleteKeyPath, base + L"\\Tools\\Old");
}

// ---------------------------------------------------------------- exceptions

TEST(RegistryCleanerEngine, ExceptionsAreStoredAsUtf8WithBomAndRemoveMatchingFindingsOnly) {
    RcWorld w;
    const std::wstring file = w.dir / L"rc_exceptions.txt";
    std::vector<TRC_Exception> list;
    // One key exception with an empty value name and one value exception, both carrying non-ASCII
    // text to test the encoding.
    RC_Exceptions_AddItem(RC_EXCEPTION_KEY, L"HKEY_CLASSES_ROOT", L".abc", list, L"");
    RC_Exceptions_AddItem(RC_EXCEPTION_VALUE, L"HKEY_CURRENT_USER", L"Software\\Ä", list, L"Wert ü");
    ASSERT_TRUE(RC_Exceptions_Save(file, list));
    const std::string bytes = read_bytes(file);
    ASSERT_GE(bytes.size(), 3u);
    // EF BB BF is the UTF-8 BOM, and "ü" must appear as C3 BC.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("Wert \xC3\xBC"), std::string::npos);
    // Loading what was saved gives back an equal list.
    EXPECT_EQ(RC_Exceptions_Load(file), list);
    // No temporary file stays beside it.
    EXPECT_EQ(count_files(w.dir.path(), L"*"), 1u);

    // Two findings on the same HKCR key: one deletes the key, the other a value in it.
    TTreeData_RC_Finding* key = w.rc.AddFinding(L"", L".abc", L"", L".abc", HKEY_CLASSES_ROOT, 1, 31);
    key->DeleteKey = true;
    key->DeleteRoot = HKEY_CLASSES_ROOT;
    key->DeleteKeyPath = L".abc";
    TTreeData_RC_Finding* value = w.rc.AddFinding(L"", L".abc", L"", L".abc", HKEY_CLASSES_ROOT, 1, 31);
    value->DeleteValue = true;
    value->DeleteRoot = HKEY_CLASSES_ROOT;
    value->DeleteKeyPath = L".abc";
    // The key exception matches only the key-deleting finding, so ApplyExceptions removes 1 and
    // the value finding stays.
    EXPECT_EQ(w.rc.ApplyExceptions(list), 1);
    ASSERT_EQ(w.rc.Findings.size(), 1u);
    EXPECT_TRUE(w.rc.Findings[0].DeleteValue);
}

TEST(RegistryCleanerEngine, ExceptionFilesOfSevenLinesAndOldAnsiFilesLoad) {
    RcWorld w;
    const std::wstring file = w.dir / L"rc_exceptions.txt";
    // The first four lines (kind 1, root, key, empty value name) make one key exception. The
    // trailing three-line record is incomplete and is not loaded.
    ASSERT_TRUE(zqtest::write_file(file, "1\r\nHKEY_CLASSES_ROOT\r\n.abc\r\n\r\n0\r\nHKEY_CURRENT_USER\r\nSoftware\r\n"));
    const std::vector<TRC_Exception> list = RC_Exceptions_Load(file);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (TRC_Exception{RC_EXCEPTION_KEY, L"HKEY_CLASSES_ROOT", L".abc", L""}));
    // With no BOM and the byte C4, which is not valid UTF-8, the text is read in the ANSI code
    // page. The unrecognised kind "x" loads as a value exception.
    ASSERT_TRUE(zqtest::write_file(file, "x\r\nHKEY_CURRENT_USER\r\nSoftware\\\xC4\r\nv\r\n"));
    const std::vector<TRC_Exception> old = RC_Exceptions_Load(file);
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].Kind, RC_EXCEPTION_VALUE);
    EXPECT_EQ(old[0].Key, Text_FromAnsiCodePage("Software\\\xC4"));
    // An empty list leaves no file.
    EXPECT_TRUE(RC_Exceptions_Save(file, {}));
    // Saving an empty list also removes the file written before.
    EXPECT_FALSE(File_Exists(file));
}

// ---------------------------------------------------------------- report and places

TEST(RegistryCleanerEngine, ReportIsUtf8WithBomAndNamesWhatEachDeletionRemoves) {
    RcWorld w;
    // The last argument appears in the report as "Typ=": 3 here and 1 for the value finding.
    TTreeData_RC_Finding* k = w.rc.AddFinding(L"C:\\g\\a.exe", L"a.exe", L"", L"K1", HKEY_LOCAL_MACHINE, 7, 3);
    k->DeleteKey = true;
    k->DeleteRoot = HKEY_LOCAL_MACHINE;
    k->DeleteKeyPath = L"K1";
    TTreeData_RC_Finding* v = w.rc.AddFinding(L"C:\\g\\ü.dll", L"ü.dll", L"C:\\g\\ü.dll", L"K2", HKEY_LOCAL_MACHINE, 3, 1);
    v->DeleteValue = true;
    v->DeleteRoot = HKEY_LOCAL_MACHINE;
    v->DeleteKeyPath = L"K2";
    v->DeleteValueName = L"C:\\g\\ü.dll";
    const std::wstring file = w.dir / L"RC_export.txt";
    ASSERT_TRUE(w.rc.Report_Write(file, DateTime_Now()));
    const std::string bytes = read_bytes(file);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("Entries found: 2"), std::string::npos);
    // Entries are numbered with four digits, starting at #0001.
    EXPECT_NE(bytes.find("#0001 "), std::string::npos);
    EXPECT_NE(bytes.find(" <Typ=3 Delete key HKEY_LOCAL_MACHINE\\K1>"), std::string::npos);
    // Value names are quoted and written in UTF-8.
    EXPECT_NE(bytes.find(" <Typ=1 Delete value \"C:\\g\\\xC3\xBC.dll\" in HKEY_LOCAL_MACHINE\\K2>"), std::string::npos);
}

TEST(RegistryCleanerEngine, StatusKeyOfTheLoggedOnUser) {
    TTreeData_RC_Finding f;
    f.DeleteRoot = HKEY_USERS;
    f.DeleteKeyPath = L"S-1-5-21-1\\Software\\X";
    // Under HKEY_USERS, a path that starts with the given SID is shown as HKEY_CURRENT_USER. With
    // an empty SID the full HKEY_USERS path is shown.
    EXPECT_EQ(RC_StatusKeyText(f, L"S-1-5-21-1"), L"HKEY_CURRENT_USER\\Software\\X");
    EXPECT_EQ(RC_StatusKeyText(f, L""), L"HKEY_USERS\\S-1-5-21-1\\Software\\X");
}

// ---------------------------------------------------------------- deletion

TEST(RegistryCleanerEngine, DeletionWritesOneBackupThatRestoresEveryValueByteForByte) {
    RcWorld w;
    const std::wstring k = w.M(kSharedDlls);
    // Stores the raw type and bytes so that the restore can be compared exactly, not just by text.
    struct Typed {
        const wchar_t* Name;
        DWORD Type;
        std::vector<BYTE> Data;
    };
    // The whole name is 16000 characters: prefix plus the n's plus ".dll" (4). For example, with a
    // 60-character prefix that is 15936 n's.
    const std::wstring longName = w.gone(std::wstring(16000 - w.gone(L"").size() - 4, L'n') + L".dll");
    // One value for every registry type, including odd data: a multi-string without its double
    // NUL, a REG_SZ without a terminator, and a big-endian DWORD.
    const std::vector<Typed> values = {
        {L"none.dll", REG_NONE, {1, 2, 3}},
        {L"sz.dll", REG_SZ, zqtest::sz_bytes(L"text \"quoted\" \\ back")},
        {L"expand.dll", REG_EXPAND_SZ, zqtest::sz_bytes(L"%ZQ_UNDEFINED%\\x")},
        {L"binary.dll", REG_BINARY, {0, 0xFF, 0x10}},
        {L"dword.dll", REG_DWORD, {1, 0, 0, 0}},
        {L"bigendian.dll", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}},
        {L"multi_noterm.dll", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0}},
        {L"resource.dll", REG_RESOURCE_LIST, {9, 8, 7}},
        {L"fullres.dll", REG_FULL_RESOURCE_DESCRIPTOR, {1}},
        {L"reqs.dll", REG_RESOURCE_REQUIREMENTS_LIST, {2, 2}},
        {L"qword.dll", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {L"sz_noterm.dll", REG_SZ, zqtest::sz_bytes(L"odd", false)},
    };
    for (const Typed& t : values) w.put_raw(k, w.gone(t.Name), t.Type, t.Data);
    w.put_raw(k, longName, REG_DWORD, {2, 0, 0, 0});
    // A key finding with a tree below it.
    w.put(w.M(kAppPaths) + L"\\gone.exe", L"", w.gone(L"gone.exe"));
    w.put_raw(w.M(kAppPaths) + L"\\gone.exe\\sub", L"bin", REG_BINARY, {5, 6});
    w.put(w.M(kAppPaths) + L"\\gone.exe", L"Path", L"line one\r\nline two");

    zqtest::RegPicture before;
    // Takes a snapshot of the whole scratch tree. After import the tree must match it name for
    // name and byte for byte.
    zqtest::picture_tree(w.root(), w.key.path(), before);
    w.search();
    // Twelve typed values, the long name and the App Paths key give values.size() + 2 findings.
    ASSERT_EQ(w.rc.Findings.size(), values.size() + 2);

    const std::wstring backups = w.dir / L"Backups";
    w.rc.BackupsFolder = backups;
    // The return value counts handled findings: 13 deleted values and 1 key, whose subkey goes
    // with it.
    EXPECT_EQ(w.rc.DeleteRegistryFindings(w.work), int(values.size() + 2));
    const std::wstring backup = w.rc.BackupFile;
    ASSERT_FALSE(backup.empty());
    EXPECT_EQ(w.rc.ValuesDeleted, values.size() + 1);
    EXPECT_EQ(w.rc.KeysDeleted, 1u);
    // The engine describes its own backup.
    const std::wstring ini = Backup_InfoFileName(backup);
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"Modul"), L"RC");
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"Action"), L"RC_DELETED");
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"Display"), std::to_wstring(values.size() + 2));
    EXPECT_EQ(Ini_ReadInteger(ini, L"Backup", L"SavedKeys"), 1);
    EXPECT_EQ(Ini_ReadInteger(ini, L"Backup", L"SavedValues"), int(values.size() + 1));
    EXPECT_EQ(Reg_GetValueCount(w.root(), k), 0u);
    EXPECT_FALSE(Reg_KeyExists(w.root(), w.M(kAppPaths) + L"\\gone.exe"));
    // Exactly one .reg and one .ini are written for the whole run.
    EXPECT_EQ(count_files(backups, L"*.reg"), 1u);
    EXPECT_EQ(count_files(backups, L"*.ini"), 1u);

    ASSERT_EQ(reg_import(backup), 0);
    zqtest::RegPicture after;
    zqtest::picture_tree(w.root(), w.key.path(), after);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, value] : before) {
        const auto it = after.find(name);
        // Names are cut to 200 characters in failure messages because one of them is 16000 long.
        ASSERT_NE(it, after.end()) << testing::PrintToString(name.substr(0, 200));
        EXPECT_EQ(it->second, value) << testing::PrintToString(name.substr(0, 200));
    }
}

TEST(RegistryCleanerEngine, WhatTheBackupCannotHoldIsNotDeleted) {
    RcWorld w;
    const std::wstring k = w.M(kSharedDlls);
    // A line break inside the name is the case the test requires the backup to be unable to hold.
    const std::wstring broken = w.gone(L"line\nbreak.dll");
    w.put_raw(k, broken, REG_DWORD, {1, 0, 0, 0});
    w.search();
    ASSERT_EQ(w.rc.Findings.size(), 1u);
    w.rc.BackupsFolder = w.dir / L"Backups";
    // Nothing is deleted, and the finding stays checked and not Deleted, so it is still offered
    // next time.
    EXPECT_EQ(w.rc.DeleteRegistryFindings(w.work), 0);
    EXPECT_TRUE(Reg_ValueExists(w.root(), k, broken));
    EXPECT_FALSE(w.rc.Findings[0].Deleted);
    EXPECT_TRUE(w.rc.Findings[0].Checked);
    // Without a backup nothing is deleted either.
    w.rc.BackupsFolder.clear();
    // With no backups folder there is no backup, so again 0 are deleted and the value remains.
    EXPECT_EQ(w.rc.DeleteRegistryFindings(w.work), 0);
    EXPECT_TRUE(Reg_ValueExists(w.root(), k, broken));
}

TEST(RegistryCleanerEngine, NamesWithANulInsideAreNeverFindingsNorTouched) {
    RcWorld w;
    const std::wstring k = w.M(kSharedDlls);
    const std::wstring cut = w.gone(L"a.dll");
    std::wstring withNul = cut;
    withNul.push_back(L'\0');
    withNul += L"tail";
    // Skips where the counted name cannot be written or where the registry returns it cut. The
    // enumeration must give back exactly the one name, NUL included.
    if (!set_value_counted(w.root(), k, withNul, L"x")) GTEST_SKIP() << "no counted value names here";
    std::vector<std::wstring> names;
    Reg_GetValueNames(w.root(), k, names);
    if (names.size() != 1 || names[0] != withNul) GTEST_SKIP() << "the registry cut the name";
    w.search();
    // The scan does not report the NUL-containing name.
    EXPECT_TRUE(w.rc.Findings.empty());
    // A finding that names it anyway (as a stale list might) does not delete the cut name's value.
    w.put_raw(k, cut, REG_DWORD, {1, 0, 0, 0});
    // Passed as a NUL-terminated string, this name would end at the NUL and reach the value named
    // cut. The test requires 0 deletions and that value untouched.
    TTreeData_RC_Finding* f = w.rc.AddFinding(cut, L"a", withNul, k, w.root(), 3, 1);
    f->DeleteValue = true;
    f->DeleteRoot = w.root();
    f->DeleteKeyPath = k;
    f->DeleteValueName = withNul;
    w.rc.BackupsFolder = w.dir / L"Backups";
    EXPECT_EQ(w.rc.DeleteRegistryFindings(w.work), 0);
    EXPECT_TRUE(Reg_ValueExists(w.root(), k, cut));
}

TEST(RegistryCleanerEngine, EntriesRemovedBySomeoneElseCountAsHandledWithoutBackup) {
    RcWorld w;
    w.put(w.M(kAppPaths) + L"\\gone.exe", L"", w.gone(L"gone.exe"));
    w.put(w.U(kPaint), L"File1", w.gone(L"a.bmp"));
    w.search();
    ASSERT_EQ(w.rc.Findings.size(), 2u);
    ::RegDeleteTreeW(w.root(), (w.M(kAppPaths) + L"\\gone.exe").c_str());
    ::RegDeleteKeyW(w.root(), (w.M(kAppPaths) + L"\\gone.exe").c_str());
    Reg_DeleteValue(w.root(), w.U(kPaint), L"File1");
    w.rc.BackupsFolder = w.dir / L"Backups";
    // Both findings count as handled (return value 2) though nothing was deleted. The backup names
    // neither entry, because it holds only what existed.
    EXPECT_EQ(w.rc.DeleteRegistryFindings(w.work), 2);
    const std::wstring backup = w.rc.BackupFile;
    EXPECT_EQ(w.rc.Handled, 2u);
    EXPECT_EQ(w.rc.ValuesDeleted + w.rc.KeysDeleted, 0u);
    EXPECT_EQ(read_utf16(backup).find(L"gone.exe"), std::wstring::npos);
    EXPECT_EQ(read_utf16(backup).find(L"File1"), std::wstring::npos);
    // Both were marked Deleted, so removing deleted findings empties the list.
    w.rc.Findings_RemoveDeleted();
    EXPECT_TRUE(w.rc.Findings.empty());
}

TEST(RegistryCleanerEngine, OnlyCheckedFindingsAreDeletedHiddenOnesIncluded) {
    RcWorld w;
    w.put(w.U(kPaint), L"File1", w.gone(L"a.bmp"));
    w.put(w.U(kPaint), L"File2", w.gone(L"b.bmp"));
    w.put(w.U(kPaint), L"File3", w.gone(L"c.bmp"));
    w.search();
    ASSERT_EQ(w.rc.Findings.size(), 3u);
    // Unchecks File1. The filter, matched without regard to case, then hides File2 and leaves
    // File3 visible.
    w.rc.Findings[0].Checked = false;
    w.rc.Findings_ApplyFilter(0, L"C.BMP");
    EXPECT_FALSE(w.rc.Findings[1].Visible);
    EXPECT_TRUE(w.rc.Findings[2].Visible);
    w.rc.BackupsFolder = w.dir / L"Backups";
    // Deletion ignores visibility: the hidden but checked File2 goes, and the unchecked File1
    // stays.
    EXPECT_EQ(w.rc.DeleteRegistryFindings(w.work), 2);
    EXPECT_TRUE(Reg_ValueExists(w.root(), w.U(kPaint), L"File1"));
    EXPECT_FALSE(Reg_ValueExists(w.root(), w.U(kPaint), L"File2"));
    EXPECT_FALSE(Reg_ValueExists(w.root(), w.U(kPaint), L"File3"));
}

TEST(RegistryCleanerEngine, UnreadableKeysAreSkipped) {
    RcWorld w;
    const std::wstring locked = w.M(kAppPaths) + L"\\locked.exe";
    w.put(locked, L"", w.gone(L"locked.exe"));
    w.put(w.M(kAppPaths) + L"\\open.exe", L"", w.gone(L"open.exe"));
    // Everyone is denied reading the key (its owner may still change the list back).
    HKEY h = nullptr;
    // WRITE_DAC is enough to replace the key's access list.
    ASSERT_EQ(::RegOpenKeyExW(w.root(), locked.c_str(), 0, WRITE_DAC, &h), ERROR_SUCCESS);
    EXPLICIT_ACCESSW deny{};
    // Denies reading to everyone on this key only. NO_INHERITANCE keeps the entry from spreading
    // to subkeys.
    deny.grfAccessPermissions = KEY_READ;
    deny.grfAccessMode = DENY_ACCESS;
    deny.grfInheritance = NO_INHERITANCE;
    wchar_t everyone[] = L"EVERYONE";
    deny.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    deny.Trustee.ptstrName = everyone;
    PACL acl = nullptr;
    ASSERT_EQ(::SetEntriesInAclW(1, &deny, nullptr, &acl), ERROR_SUCCESS);
    const DWORD set = ::SetSecurityInfo(h, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
    ::LocalFree(acl);
    ::RegCloseKey(h);
    HKEY probe = nullptr;
    // The denial counts as enforced only if setting it succeeded and a read open now fails.
    const bool enforced = set == ERROR_SUCCESS &&
                          ::RegOpenKeyExW(w.root(), locked.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS;
    if (probe) ::RegCloseKey(probe);
    w.search();
    if (!enforced) {
        // The registry here does not enforce the list: both are plain findings.
        EXPECT_EQ(w.rc.Findings.size(), 2u);
        GTEST_SKIP() << "the registry does not enforce a denied read here";
    }
    // The unreadable key is skipped rather than reported, and the readable one still is.
    ASSERT_EQ(w.rc.Findings.size(), 1u);
    EXPECT_EQ(w.rc.Findings[0].DisplayName, L"open.exe");
}

TEST(RegistryCleanerClasses, AClassesKeyIsBackedUpAndDeletedWhereItReallyLivesTheUsersFirst) {
    // The homes of the classes root stand in scratch keys: the user's, then the machine's.
    RcWorld w;
    // Two scratch keys act as the user's and the machine's classes homes, listed in that order so
    // the user's is looked at first.
    const std::wstring user = w.key.sub(L"UserClasses"), machine = w.key.sub(L"MachineClasses");
    w.rc.Places.ClassesHomes = {{w.root(), user}, {w.root(), machine}};
    const std::wstring name = L"ZqClass_" + zqtest::unique_suffix();
    // inUser and inMachine say where the class key exists, and valueInUser says whether the user's
    // copy holds the value "v" or only "other".
    struct Case {
        const char* name;
        bool inUser, inMachine, valueInUser;
        bool value;                // a value finding (else a key finding)
        const std::wstring* home;  // where it is backed up and deleted; null: nowhere (gone)
    };
    const Case cases[] = {
        {"only the machine's", false, true, false, false, &machine},
        {"both, the user's wins", true, true, false, false, &user},
        {"value only in the machine's key", true, true, false, true, &machine},
        {"value in the user's key", true, true, true, true, &user},
        {"nowhere", false, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::RegDeleteTreeW(w.root(), user.c_str());
        ::RegDeleteTreeW(w.root(), machine.c_str());
        // Both homes are cleared first, so each case starts from nothing.
        if (c.inUser) w.put(user + L"\\" + name, c.valueInUser ? L"v" : L"other", L"u");
        if (c.inMachine) w.put(machine + L"\\" + name, L"v", L"m");
        HKEY root = nullptr;
        std::wstring key;
        const std::wstring valueName = L"v";
        // RealPlaceOf succeeds even when the key is nowhere, leaving the root at
        // HKEY_CLASSES_ROOT. For a value, the home holding the value wins over one that merely has
        // the key.
        ASSERT_TRUE(w.rc.RealPlaceOf(HKEY_CLASSES_ROOT, name, c.value ? &valueName : nullptr, root, key));
        if (!c.home) {
            EXPECT_EQ(root, HKEY_CLASSES_ROOT);
            continue;
        }
        EXPECT_EQ(root, w.root());
        EXPECT_EQ(key, *c.home + L"\\" + name);

        w.rc.Findings.clear();
        TTreeData_RC_Finding* f = w.rc.AddFinding(L"", name, L"v", name, HKEY_CLASSES_ROOT, rcCatFileFormats, 31);
        f->DeleteRoot = HKEY_CLASSES_ROOT;
        f->DeleteKeyPath = name;
        f->DeleteKey = !c.value;
        f->DeleteValue = c.value;
        f->DeleteValueName = c.value ? valueName : L"";
        w.rc.BackupsFolder = w.dir / L"Backups";
        // The finding is given through HKEY_CLASSES_ROOT but deleted in its real home.
        EXPECT_EQ(w.rc.DeleteRegistryFindings(w.work), 1);
        const std::wstring backup = w.rc.BackupFile;
        const auto there = [&] {
            return c.value ? Reg_ValueExists(w.root(), key, valueName) : Reg_KeyExists(w.root(), key);
        };
        EXPECT_FALSE(there());
        const std::wstring text = read_utf16(backup);
        // The backup names the real key and never HKEY_CLASSES_ROOT, so importing it restores the
        // entry to the same home.
        EXPECT_NE(text.find(L"[" + Reg_RootKeyName(w.root()) + L"\\" + key + L"]"), std::wstring::npos);
        EXPECT_EQ(text.find(L"HKEY_CLASSES_ROOT"), std::wstring::npos);
        ASSERT_EQ(reg_import(backup), 0);
        EXPECT_TRUE(there());
    }
}

namespace {

// The registry's own name of a key ("\REGISTRY\USER\S-1-5-...\SOFTWARE\..."): what a link names.
std::wstring registry_name_of(HKEY root, const std::wstring& key) {
    using Fn = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    // Looked up at run time. A missing call or an unopenable key gives an empty name.
    const auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryKey")));
    HKEY k = nullptr;
    if (!fn || ::RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return {};
    std::vector<BYTE> info(4096);
    ULONG needed = 0;
    // Class 3 returns a byte length followed by the name. A name that does not fit the 4096 bytes
    // gives a failure status and thus an empty result.
    const LONG status = fn(k, 3 /* KeyNameInformation */, info.data(), ULONG(info.size()), &needed);
    ::RegCloseKey(k);
    if (status < 0) return {};
    ULONG bytes = 0;
    std::memcpy(&bytes, info.data(), sizeof(bytes));
    // The length is in bytes, so it is halved to get characters.
    return std::wstring(reinterpret_cast<const wchar_t*>(info.data() + sizeof(bytes)), bytes / sizeof(wchar_t));
}

bool link_itself_there(HKEY root, const std::wstring& key) {
    HKEY k = nullptr;
    // REG_OPTION_OPEN_LINK opens the link key itself instead of the key it names.
    if (::RegOpenKeyExW(root, key.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
    DWORD type = REG_NONE;
    // A link is recognised by its SymbolicLinkValue having type REG_LINK.
    const bool link = ::RegQueryValueExW(k, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
                      type == REG_LINK;
    ::RegCloseKey(k);
    return link;
}

// A registry link as Wine keeps many keys of Wow6432Node: the key `link` names `target`.
// Removed (the link itself, never its target) when it goes.
class ScratchLink {
public:
    // Resolves the target's registry name first. If that fails, no link is made and Made() reports
    // false.
    ScratchLink(HKEY root, std::wstring link, const std::wstring& target) : root_(root), link_(std::move(link)) {
        const std::wstring name = registry_name_of(root, target);
        HKEY k = nullptr;
        if (name.empty() || ::RegCreateKeyExW(root, link_.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                                              KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &k, nullptr) != ERROR_SUCCESS)
            return;
        // The link data is the name without a terminating NUL, hence size*2 bytes. made_ records
        // whether setting it succeeded.
        made_ = ::RegSetValueExW(k, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(name.data()),
                                 DWORD(name.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
        ::RegCloseKey(k);
    }
    ~ScratchLink() { Reg_DeleteKey(root_, link_); }
    ScratchLink(const ScratchLink&) = delete;
    ScratchLink& operator=(const ScratchLink&) = delete;
    // Requires both that the value was set and that the key still opens as a link.
    bool Made() const { return made_ && link_itself_there(root_, link_); }

private:
    HKEY root_;
    std::wstring link_;
    bool made_ = false;
};

// Adds a checked finding that deletes the whole key under the scratch root, and returns a
// reference to it.
TTreeData_RC_Finding& key_finding(RcWorld& w, const std::wstring& key, const std::wstring& name) {
    TTreeData_RC_Finding* f = w.rc.AddFinding(L"", name, L"", key, w.root(), rcCatInstallations, 12);
    f->DeleteKey = true;
    f->DeleteRoot = w.root();
    f->DeleteKeyPath = key;
    return *f;
}

} // namespace

// Wine keeps "Software\Wow6432Node\Registered Applications" (and many more) as a link to
// the 64-bit key: the second pass reaches the same key, which is listed once, under the
// native key; a link to a key outside the scanned places is no key of its own either.
TEST(RegistryCleanerViews, AKeyTheOtherViewReachesThroughALinkIsListedOnce) {
    RcWorld w;
    const std::wstring native = w.M(L"Software\\Registered Applications");
    w.put_key(native);
    w.put_key(w.key.sub(L"Elsewhere"));
    w.put_key(w.M(L"SOFTWARE\\Wow6432Node\\Own"));
    // One link points at a key that is scanned, the other at a key outside the scanned places.
    ScratchLink same(w.root(), w.M(L"SOFTWARE\\Wow6432Node\\Registered Applications"), native);
    ScratchLink elsewhere(w.root(), w.M(L"SOFTWARE\\Wow6432Node\\Elsewhere"), w.key.sub(L"Elsewhere"));
    ASSERT_TRUE(same.Made());
    ASSERT_TRUE(elsewhere.Made());
    // The two scans differ only in their last flag, which selects the second pass.
    w.rc.Scan_EmptySoftwareKeys(12, rcCatInstallations, true, false, w.work);
    w.rc.Scan_EmptySoftwareKeys(12, rcCatInstallations, true, true, w.work);
    std::vector<std::wstring> listed;
    for (const TTreeData_RC_Finding& f : w.rc.Findings) listed.push_back(f.DeleteKeyPath);
    // A key of the 32-bit view's own is a finding of its own.
    EXPECT_EQ(listed, (std::vector<std::wstring>{native, w.M(L"SOFTWARE\\Wow6432Node\\Own")}));
}

// A value the other view reaches through a link to its key is listed once as well.
TEST(RegistryCleanerViews, AValueTheOtherViewReachesThroughALinkIsListedOnce) {
    RcWorld w;
    const std::wstring native = w.M(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS");
    const std::wstring missing = w.gone(L"shared.dll");
    w.put(native, missing, L"1");
    w.put_key(w.M(L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion"));
    ScratchLink link(w.root(), w.M(L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS"), native);
    ASSERT_TRUE(link.Made());
    w.rc.Scan_SharedDlls(1, rcCatSharedFiles, false, w.work);
    // Both passes run, yet the value reached through the link is listed once, under the native
    // key.
    w.rc.Scan_SharedDlls(1, rcCatSharedFiles, true, w.work);
    ASSERT_EQ(w.rc.Findings.size(), 1u);
    EXPECT_EQ(w.rc.Findings[0].DeleteKeyPath, native);
    EXPECT_EQ(w.rc.Findings[0].DeleteValueName, missing);
}

// A finding counts as deleted only when its key or value is gone afterwards; a link whose
// target went with another finding is still there, and the description counts what the
// backup holds (an entry someone else removed is not in it).
TEST(RegistryCleanerViews, OnlyWhatIsGoneCountsAndTheDescriptionCountsWhatTheBackupHolds) {
    RcWorld w;
    const std::wstring native = w.M(L"Software\\Registered Applications");
    const std::wstring linked = w.M(L"SOFTWARE\\Wow6432Node\\Registered Applications");
    w.put_key(native);
    w.put(w.U(kPaint), L"File1", w.gone(L"a.bmp"));
    w.put(w.U(kPaint), L"File2", w.gone(L"b.bmp"));
    ScratchLink link(w.root(), linked, native);
    ASSERT_TRUE(link.Made());
    // Finds the two missing bitmaps in Paint's list.
    w.rc.Scan_RecentFileList(17, rcCatHistory, kPaint, w.work);
    ASSERT_EQ(w.rc.Findings.size(), 2u);
    Reg_DeleteValue(w.root(), w.U(kPaint), L"File1");  // someone else was first
    // A list made before the views were told apart names the key and the link to it.
    key_finding(w, native, L"Registered Applications");
    TTreeData_RC_Finding& viaLink = key_finding(w, linked, L"Registered Applications");
    w.rc.BackupsFolder = w.dir / L"Backups";

    // The 3 are File1, already gone, File2, deleted, and the native key, deleted. The link finding
    // fails because the link still exists after its target is gone.
    EXPECT_EQ(w.rc.DeleteRegistryFindings(w.work), 3);
    EXPECT_FALSE(Reg_KeyExists(w.root(), native));
    EXPECT_TRUE(link_itself_there(w.root(), linked));
    // Not gone, so it is neither Deleted nor unchecked.
    EXPECT_FALSE(viaLink.Deleted);
    EXPECT_TRUE(viaLink.Checked);
    EXPECT_EQ(w.rc.KeysDeleted, 1u);
    EXPECT_EQ(w.rc.ValuesDeleted, 1u);
    const std::wstring ini = Backup_InfoFileName(w.rc.BackupFile);
    EXPECT_EQ(Ini_ReadInteger(ini, L"Backup", L"SavedKeys"), 1);
    EXPECT_EQ(Ini_ReadInteger(ini, L"Backup", L"SavedValues"), 1);
    // Display is 2: the backup holds one key and one value, not the entry someone else removed.
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"Display"), L"2");
    w.rc.Findings_RemoveDeleted();
    ASSERT_EQ(w.rc.Findings.size(), 1u);
    // Only the finding for the link remains after deleted findings are removed.
    EXPECT_EQ(w.rc.Findings[0].DeleteKeyPath, linked);
}
