// Removal by installation log on scratch places: logs in temp folders, the registry below
// scratch keys of the current user (reached through HKEY_USERS and the user's SID, as the
// logger writes it), services and processes made by the tests themselves.
#include "nogui_UninstallManager_LogRemoval.h"

#include "InstallationLog.h"
#include "ProjectMessages.h"
#include "security_test_support.h"
#include "swap_test_support.h"
#include "test_support.h"
#include "text_helpers.h"
#include "uninstall_test_support.h"
#include "vurn_INI.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "win_handles.h"
#include "work_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteUtf16(const std::wstring& path, const std::wstring& text) {
    std::vector<BYTE> bytes = {0xFF, 0xFE};
    const auto* raw = reinterpret_cast<const BYTE*>(text.data());
    bytes.insert(bytes.end(), raw, raw + text.size() * sizeof(wchar_t));
    zq::unique_file f(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(f);
    DWORD written = 0;
    ::WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void WriteUtf8Bom(const std::wstring& path, const std::string& text) {
    zq::unique_file f(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(f);
    const std::string all = "\xEF\xBB\xBF" + text;
    DWORD written = 0;
    ::WriteFile(f.get(), all.data(), static_cast<DWORD>(all.size()), &written, nullptr);
}

bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 25) {
        if (done()) return true;
        ::Sleep(25);
    }
    return done();
}

// Removes this test's entries from the restart list, which the locked-file test fills.
void ForgetPendingRenamesBelow(const std::wstring& folder) {
    const wchar_t* key = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Reg_ReadRaw(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", type, data)) return;
    std::vector<std::wstring> strings;
    const auto* p = reinterpret_cast<const wchar_t*>(data.data());
    const size_t n = data.size() / sizeof(wchar_t);
    for (size_t i = 0; i < n;) {
        std::wstring s(p + i);
        i += s.size() + 1;
        strings.push_back(s);
    }
    std::wstring kept;
    const std::wstring upper = Text_Upper(folder);
    for (size_t i = 0; i + 1 < strings.size(); i += 2) {
        if (Text_Upper(strings[i]).find(upper) != std::wstring::npos) continue;
        kept += strings[i] + L'\0' + strings[i + 1] + L'\0';
    }
    if (kept.empty()) {
        Reg_DeleteValue(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations");
        return;
    }
    kept += L'\0';
    Reg_WriteValue(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", kept.data(),
                   static_cast<DWORD>(kept.size() * sizeof(wchar_t)), REG_MULTI_SZ);
}

// Every folder from the drive root down to the file's parent as only administrators may
// change it (Wine keeps no security on files, so the table stands in for it).
void OnlyAdministratorsChangeFoldersOf(zqtest::SecurityTable& security, const std::wstring& file) {
    for (size_t at = file.find(L'\\'); at != std::wstring::npos; at = file.find(L'\\', at + 1))
        security.Set(at == 2 ? file.substr(0, 3) : file.substr(0, at), ADMIN_FOLDER_SDDL);
}

class LogRemoval : public ::testing::Test {
protected:
    zqtest::TempDir logs, oldLogs, program, outside, backups;
    zqtest::ScratchKey scratch;  // HKCU
    TLogRemoval removal;
    WorkContext work = zqtest::PageWork();  // pumps, as the uninstall run's dialog does
    std::vector<std::wstring> statuses;
    std::wstring sid = ConsoleUserSid();

    void SetUp() override {
        ASSERT_FALSE(sid.empty());
        removal.LogsFolders = {logs.path(), oldLogs.path()};
        removal.BackupFolder = backups.path();
        removal.UninstallPaths = {scratch.sub(L"Uninstall")};
        removal.Status = [this](const std::wstring& text) { statuses.push_back(text); };
    }
    void MakeEntryKey() {
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, EntryKey(), L"DisplayName", L"Foo"));
    }

    // The scratch key as the log names it.
    std::wstring LogKey(const std::wstring& rest) const {
        return L"USER\\" + sid + L"\\" + Text_Upper(scratch.sub(rest));
    }
    std::wstring UndoKey(const std::wstring& rest) const {
        return L"HKEY_USERS\\" + sid + L"\\" + scratch.sub(rest);
    }
    std::wstring EntryKey() const { return scratch.sub(L"Uninstall\\Foo"); }

    std::wstring WriteLog(const std::wstring& folder, InstallationLog log, const wchar_t* name = L"Foo.txt") {
        if (log.UninstallFullKeys.empty()) log.UninstallFullKeys = {LogKey(L"Uninstall\\Foo")};
        const std::wstring path = folder + L"\\" + name;
        EXPECT_TRUE(InstallLog_Write(path, log));
        return path;
    }

    TTreeData_Uninstall Entry(const std::wstring& logPath, uint32_t regCount = 0) const {
        TTreeData_Uninstall e;
        e.DisplayName = L"Foo";
        e.Key = EntryKey();
        e.root = HKEY_CURRENT_USER;
        e.Protokollfile = logPath;
        e.regundofile = InstallLog_ExistingUndoFileOf(logPath);
        e.Protokoll_RegCount = regCount;
        return e;
    }

    int64_t SizeOf(const std::wstring& f) const {
        WIN32_FILE_ATTRIBUTE_DATA d{};
        if (!::GetFileAttributesExW(f.c_str(), GetFileExInfoStandard, &d)) return 0;
        return (static_cast<int64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    }
};

TEST_F(LogRemoval, DeletesLoggedFilesWhereverTheyLieButNeverUserHives) {
    const std::wstring inProgram = program / L"app.dll";
    const std::wstring elsewhere = outside / L"shared.dat";
    const std::wstring hive = outside / L"NTUSER.DAT";
    const std::wstring readOnly = program / L"readme.txt";
    ASSERT_TRUE(zqtest::write_file(inProgram, std::string(1000, 'x')));
    ASSERT_TRUE(zqtest::write_file(elsewhere, std::string(300, 'x')));
    ASSERT_TRUE(zqtest::write_file(hive, std::string(50, 'x')));
    ASSERT_TRUE(zqtest::write_file(readOnly, std::string(20, 'x')));
    ::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    InstallationLog log;
    log.FilesAdded = {inProgram, elsewhere, hive, readOnly, program / L"gone.dll"};
    const std::wstring logPath = WriteLog(logs.path(), log);
    const int64_t logSize = SizeOf(logPath);

    TUninstallCounters c;
    removal.Run(Entry(logPath), c, work);

    EXPECT_FALSE(Exists(inProgram));
    EXPECT_FALSE(Exists(elsewhere));  // logged: that is what the log is for
    EXPECT_FALSE(Exists(readOnly));
    EXPECT_TRUE(Exists(hive));
    EXPECT_FALSE(Exists(logPath));
    EXPECT_EQ(c.Files, 3u + 1u);  // three logged files and the log
    EXPECT_EQ(c.Bytes, static_cast<uint64_t>(1320 + logSize));
    EXPECT_EQ(removal.FilesDeleteOnReboot, 0u);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), MESSAGE_ZQ7_DOUNINSTALL_STATUS_DELETEFILE + L" " + inProgram),
              statuses.end());
}

TEST_F(LogRemoval, ALogOrUndoFileOfAnotherUserIsNotApplied) {
    const std::wstring file = program / L"app.dll";
    ASSERT_TRUE(zqtest::write_file(file, std::string(10, 'x')));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, scratch.sub(L"Run"), L"Planted", L"old"));
    // The last case: the undo file is another user's only from the first look on, as when it
    // was planted after the log had been found trusted; the owner that counts is the one of
    // the file the undo text is read from.
    enum Planted { Log, UndoFile, UndoFileAfterTheCheck };
    for (const Planted planted : {Log, UndoFile, UndoFileAfterTheCheck}) {
        SCOPED_TRACE(planted == Log ? "log planted" : planted == UndoFile ? "undo file planted" : "planted after the check");
        zqtest::SecurityTable owners;
        InstallationLog log;
        log.FilesAdded = {file};
        const std::wstring logPath = WriteLog(logs.path(), log);
        const std::wstring undo = InstallLog_UndoFileOf(logPath);
        WriteUtf16(undo, L"Windows Registry Editor Version 5.00\r\n\r\n[" + UndoKey(L"Run") +
                             L"]\r\n\"Planted\"=-\r\n");
        if (planted != UndoFileAfterTheCheck) owners.OwnedByAnotherUser(planted == UndoFile ? undo : logPath);
        const SecurityReader tableReader = Security_Reader();
        int looks = 0;
        if (planted == UndoFileAfterTheCheck)
            Security_Reader() = [&](const std::wstring& path) -> std::optional<ObjectSecurity> {
                if (Text_CompareOrdinalNoCase(path, undo) == 0 && looks++ > 0)
                    return ObjectSecurity_FromSddl(L"O:S-1-5-21-10-20-30-1002D:(A;;FA;;;S-1-5-21-10-20-30-1002)");
                return tableReader(path);
            };
        removal.UntrustedLogs.clear();
        TUninstallCounters c;
        removal.Run(Entry(logPath), c, work);
        Security_Reader() = tableReader;
        EXPECT_TRUE(Exists(file));
        EXPECT_TRUE(Exists(logPath));
        EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, scratch.sub(L"Run"), L"Planted"));
        EXPECT_EQ(removal.UntrustedLogs, std::vector<std::wstring>{logPath});
        EXPECT_EQ(c.Files + c.RegistryKeys + c.RegistryValues + c.Other, 0u);
    }
}

TEST_F(LogRemoval, ADamagedLogIsNotApplied) {
    // Read as it stands, each of these gives a part of the files or none, and the log
    // would go as if it had been applied.
    const std::wstring file = program / L"app.dll";
    ASSERT_TRUE(zqtest::write_file(file, std::string(10, 'x')));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, scratch.sub(L"Run"), L"Kept", L"old"));
    InstallationLog log;
    log.FilesAdded = {file, program / L"other.dll"};
    log.UninstallFullKeys = {LogKey(L"Uninstall\\Foo")};
    const std::wstring text = InstallLog_Text(log);
    std::string utf16NoMark, ansi;
    for (wchar_t c : text) {
        utf16NoMark += static_cast<char>(c & 0xFF);
        utf16NoMark += static_cast<char>(c >> 8);
        ansi += static_cast<char>(c);
    }
    std::string nulInFiles = ansi;
    nulInFiles.insert(nulInFiles.find("other.dll"), 1, '\0');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"UTF-16LE without its mark", utf16NoMark},
                 {"8-bit text behind a UTF-16 mark", "\xFF\xFE" + ansi},
                 {"a NUL after the first file", nulInFiles},
                 {"empty", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeEntryKey();
        const std::wstring logPath = logs / L"Foo.txt";
        ASSERT_TRUE(zqtest::write_file(logPath, c.bytes));
        WriteUtf16(InstallLog_UndoFileOf(logPath), L"Windows Registry Editor Version 5.00\r\n\r\n[" +
                                                       UndoKey(L"Run") + L"]\r\n\"Kept\"=-\r\n");
        removal.DamagedLogs.clear();
        TUninstallCounters counters;
        EXPECT_FALSE(removal.Run(Entry(logPath), counters, work));
        EXPECT_TRUE(Exists(file));
        EXPECT_TRUE(Exists(logPath));
        EXPECT_TRUE(Exists(InstallLog_UndoFileOf(logPath)));
        EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, EntryKey()));
        EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, scratch.sub(L"Run"), L"Kept"));
        EXPECT_EQ(removal.DamagedLogs, std::vector<std::wstring>{logPath});
        EXPECT_EQ(counters.Files + counters.RegistryKeys + counters.RegistryValues + counters.Other, 0u);
    }
}

// A log cut inside a line reads as whole up to the cut, and an undo file cut at a line end
// as a whole script: applied, the one deletes a file named by the cut line's beginning that
// the program never installed and leaves the rest, the other leaves values behind. Neither
// is applied, and both files stay.
TEST_F(LogRemoval, ALogOrUndoFileCutShortIsNotApplied) {
    zqtest::make_dirs(program / L"Example2");
    const std::wstring uninstaller = program / L"Example2\\uninstall.exe";
    const std::wstring settings = program / L"Example2\\settings.ini";
    const std::wstring planted = program / L"Example2\\settings";
    for (const std::wstring& f : {uninstaller, settings, planted}) ASSERT_TRUE(zqtest::write_file(f, "x"));
    InstallationLog log;
    log.FileCount = 2;
    log.FilesAdded = {uninstaller, settings};
    log.RegistryValues = 2;
    log.Registry = {LogKey(L"Values") + LOG_VALUE_SEPARATOR + L"A", LogKey(L"Values") + LOG_VALUE_SEPARATOR + L"B"};
    log.UninstallFullKeys = {LogKey(L"Uninstall\\Foo")};
    std::string whole;
    for (wchar_t c : InstallLog_Text(log)) whole += static_cast<char>(c);
    const std::wstring undoWhole = L"Windows Registry Editor Version 5.00\r\n\r\n[" + UndoKey(L"Values") +
                                   L"]\r\n\"A\"=-\r\n\"B\"=-\r\n\r\n";
    const struct {
        const char* What;
        std::string Log;
        std::wstring Undo;
    } cases[] = {
        {"the log cut inside a line", whole.substr(0, whole.find("settings.ini") + 8), undoWhole},
        {"the undo file cut at a line end", whole, undoWhole.substr(0, undoWhole.find(L"\"B\""))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        MakeEntryKey();
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, scratch.sub(L"Values"), L"A", L"1"));
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, scratch.sub(L"Values"), L"B", L"2"));
        const std::wstring logPath = logs / L"Foo.txt";
        ASSERT_TRUE(zqtest::write_file(logPath, c.Log));
        WriteUtf16(InstallLog_UndoFileOf(logPath), c.Undo);
        removal.DamagedLogs.clear();
        TUninstallCounters counters;
        EXPECT_FALSE(removal.Run(Entry(logPath), counters, work));
        for (const std::wstring& f : {uninstaller, settings, planted}) EXPECT_TRUE(Exists(f));
        EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, scratch.sub(L"Values"), L"A"));
        EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, scratch.sub(L"Values"), L"B"));
        EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, EntryKey()));
        EXPECT_TRUE(Exists(logPath));
        EXPECT_TRUE(Exists(InstallLog_UndoFileOf(logPath)));
        EXPECT_EQ(removal.DamagedLogs, std::vector<std::wstring>{logPath});
        EXPECT_EQ(counters.Files + counters.RegistryKeys + counters.RegistryValues + counters.Other, 0u);
    }
}

TEST_F(LogRemoval, FilesThatWindowsProtectsStay) {
    const std::wstring guarded = program / L"guarded.dll";
    const std::wstring plain = program / L"plain.dll";
    ASSERT_TRUE(zqtest::write_file(guarded, std::string(10, 'x')));
    ASSERT_TRUE(zqtest::write_file(plain, std::string(10, 'x')));
    std::vector<std::wstring> asked;
    removal.IsProtectedFile = [&](const std::wstring& file) {
        asked.push_back(file);
        return file == guarded;
    };
    InstallationLog log;
    log.FilesAdded = {guarded, plain};
    TUninstallCounters c;
    removal.Run(Entry(WriteLog(logs.path(), log)), c, work);
    EXPECT_TRUE(Exists(guarded));
    EXPECT_FALSE(Exists(plain));
    EXPECT_EQ(asked, (std::vector<std::wstring>{guarded, plain}));
}

TEST_F(LogRemoval, LockedFileIsMarkedForRestartAndCountedOnce) {
    const std::wstring locked = program / L"busy.dll";
    ASSERT_TRUE(zqtest::write_file(locked, std::string(400, 'x')));
    InstallationLog log;
    log.FilesAdded = {locked};
    log.TotalBytes = 400;
    const std::wstring logPath = WriteLog(logs.path(), log);
    zqtest::SecurityTable security;
    OnlyAdministratorsChangeFoldersOf(security, locked);
    TUninstallCounters c;
    {
        zq::unique_file hold(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(hold);
        removal.Run(Entry(logPath), c, work);
    }
    ForgetPendingRenamesBelow(program.path());
    EXPECT_EQ(removal.FilesDeleteOnReboot, 1u);
    EXPECT_EQ(c.Files, 2u);  // the marked file and the log
    EXPECT_GE(c.Bytes, 400u);
    EXPECT_TRUE(removal.Kept.empty());
}

TEST_F(LogRemoval, LockedFileInAFolderOthersCanChangeIsReportedNotMarked) {
    const std::wstring locked = program / L"busy.dll";
    ASSERT_TRUE(zqtest::write_file(locked, std::string(400, 'x')));
    InstallationLog log;
    log.FilesAdded = {locked};
    const std::wstring logPath = WriteLog(logs.path(), log);
    // Users may modify the program's folder: they could put a link in its place.
    zqtest::SecurityTable security;
    OnlyAdministratorsChangeFoldersOf(security, locked);
    security.Set(program.path(), L"O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)");
    TUninstallCounters c;
    {
        zq::unique_file hold(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(hold);
        removal.Run(Entry(logPath), c, work);
    }
    ForgetPendingRenamesBelow(program.path());
    EXPECT_TRUE(Exists(locked));
    EXPECT_EQ(removal.FilesDeleteOnReboot, 0u);
    EXPECT_EQ(c.Files, 1u);  // the log only
    ASSERT_EQ(removal.Kept.size(), 1u);
    EXPECT_EQ(removal.Kept[0].Item, locked);
    EXPECT_EQ(removal.Kept[0].Reason, TLogRemovalKeptReason::LockedInChangeableFolder);
}

// Wine makes no junctions itself but shows a host symbolic link to a folder as one.
using DosNameFn = wchar_t*(CDECL*)(const char*);
using UnixNameFn = char*(CDECL*)(const wchar_t*);

bool MakeHostFolderLink(const std::wstring& link, const std::wstring& target) {
    auto dos = zq::proc_address<DosNameFn>(L"kernel32.dll", "wine_get_dos_file_name");
    auto unix_name = zq::proc_address<UnixNameFn>(L"kernel32.dll", "wine_get_unix_file_name");
    if (!dos || !unix_name) return false;
    wchar_t* ln = dos("/bin/ln");
    if (!ln) return false;
    std::wstring command = L"\"" + std::wstring(ln) + L"\" -s";
    ::HeapFree(::GetProcessHeap(), 0, ln);
    for (const auto* p : {&target, &link}) {
        char* u = unix_name(p->c_str());
        if (!u) return false;
        command += L" \"" + std::wstring(u, u + std::strlen(u)) + L"\"";
        ::HeapFree(::GetProcessHeap(), 0, u);
    }
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hProcess) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    return WaitUntil([&] {
        const DWORD a = ::GetFileAttributesW(link.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
    });
}

TEST_F(LogRemoval, FileBehindALinkIsNeitherDeletedNorMarked) {
    const std::wstring target = outside / L"precious.dat";
    ASSERT_TRUE(zqtest::write_file(target, std::string(10, 'x')));
    const std::wstring link = program / L"linked";
    if (!MakeHostFolderLink(link, outside.path())) GTEST_SKIP() << "no host link";
    InstallationLog log;
    log.FilesAdded = {link + L"\\precious.dat"};
    const std::wstring logPath = WriteLog(logs.path(), log);
    TUninstallCounters c;
    removal.Run(Entry(logPath), c, work);
    EXPECT_TRUE(Exists(target));
    EXPECT_EQ(removal.FilesDeleteOnReboot, 0u);
    EXPECT_EQ(c.Files, 1u);  // the log only
    ::RemoveDirectoryW(link.c_str());
    ::DeleteFileW(link.c_str());
}

// A logged file the deletion refuses for a reason other than a lock or a link (here: a path
// its held folders cannot take, written with a "/" or a "." element) is the program's file
// all the same: it is named as stayed and the log stays. A logged file already gone is none.
TEST_F(LogRemoval, AFileRefusedForAnyOtherReasonStaysNamedAndSoDoesTheLog) {
    ASSERT_TRUE(zqtest::write_file(program / L"slash.dll", "x"));
    ASSERT_TRUE(zqtest::write_file(program / L"dot.dll", "x"));
    InstallationLog log;
    log.FilesAdded = {program.path() + L"/slash.dll", program.path() + L"\\.\\dot.dll", program / L"gone.dll"};
    const std::wstring logPath = WriteLog(logs.path(), log);
    TUninstallCounters c;
    EXPECT_FALSE(removal.Run(Entry(logPath), c, work));
    EXPECT_TRUE(Exists(logPath));
    EXPECT_TRUE(Exists(program / L"slash.dll"));
    EXPECT_TRUE(Exists(program / L"dot.dll"));
    std::vector<std::wstring> stayed;
    for (const TLogRemovalStayed& s : removal.Stayed) {
        EXPECT_EQ(s.Reason, TLogRemovalStayedReason::StillThere);
        stayed.push_back(s.Item);
    }
    std::sort(stayed.begin(), stayed.end());
    std::vector<std::wstring> expected(log.FilesAdded.begin(), log.FilesAdded.begin() + 2);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stayed, expected);
    EXPECT_EQ(removal.FilesDeleteOnReboot, 0u);
}

// Logged files in a folder its user owns: while the removal runs, the user keeps swapping
// that folder with a look-alike whose sub-folder of the same name is a link to files of the
// same names that the installation never wrote.
TEST_F(LogRemoval, AFolderSwappedForALinkMeanwhileNeverHasAnUnloggedFileDeleted) {
    zqtest::TempDir base;
    zqtest::SwapScene scene;
    if (!scene.Make(base.path(), L"user", L"app", 40, L".dat")) GTEST_SKIP() << "no host link";
    zqtest::SecurityTable security;
    security.OwnedByAnotherUser(scene.Real);
    std::wstring logPath;
    const auto count = zqtest::RaceRounds(
        scene, 20,
        [&] {
            InstallationLog log;
            log.FilesAdded = scene.RealFiles();
            logPath = WriteLog(logs.path(), log);
        },
        [&] {
            TUninstallCounters c;
            removal.Run(Entry(logPath), c, work);
        });
    ForgetPendingRenamesBelow(base.path());
    RecordProperty("swaps", static_cast<int>(count.Swaps));
    RecordProperty("logged_files_deleted", static_cast<int>(count.RealDeleted));
    RecordProperty("unlogged_files_deleted", static_cast<int>(count.DecoysLost));
    EXPECT_EQ(count.DecoysLost, 0u) << "of " << scene.Names.size() * 20 << " over " << count.Swaps << " swaps";
    EXPECT_GT(count.RealDeleted, 0u);
    EXPECT_EQ(removal.FilesDeleteOnReboot, 0u);

    // With nothing swapping, every logged file goes.
    scene.Refill();
    InstallationLog log;
    log.FilesAdded = scene.RealFiles();
    TUninstallCounters c;
    removal.Run(Entry(WriteLog(logs.path(), log)), c, work);
    EXPECT_EQ(scene.RealFilesLeft(), 0u);
    EXPECT_EQ(scene.TakeDecoysLost(), 0u);
}

TEST_F(LogRemoval, UndoFileIsImportedAndOnlyValuesReallyGoneCount) {
    const std::wstring values = scratch.sub(L"Values");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"A", L"1"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"B", L"2"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"Kept", L"3"));
    InstallationLog log;
    log.Registry = {LogKey(L"Values") + LOG_VALUE_SEPARATOR + L"A", LogKey(L"Values") + LOG_VALUE_SEPARATOR + L"B",
                    LogKey(L"Values") + LOG_VALUE_SEPARATOR + L"KEPT"};
    const std::wstring logPath = WriteLog(logs.path(), log);
    WriteUtf16(InstallLog_UndoFileOf(logPath), L"Windows Registry Editor Version 5.00\r\n\r\n[" + UndoKey(L"Values") +
                                                   L"]\r\n\"A\"=-\r\n\"B\"=-\r\n\"Kept\"=\"restored\"\r\n\r\n");
    TUninstallCounters c;
    removal.Run(Entry(logPath, 40), c, work);  // more than the computer held: must not show up in the figures
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, values, L"A"));
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, values, L"B"));
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, values, L"Kept"), L"restored");
    EXPECT_EQ(c.RegistryValues, 2u);
    EXPECT_FALSE(Exists(InstallLog_UndoFileOf(logPath)));
}

// Whatever the import of the undo file would delete goes into the run's backup first; when
// any of it cannot be saved, nothing is imported, nothing counted and the log stays for
// another attempt.
TEST_F(LogRemoval, UndoFileIsNotImportedWhenWhatItDeletesCannotBeSaved) {
    const std::wstring blocker = backups / L"file";
    ASSERT_TRUE(zqtest::write_file(blocker, std::string(1, 'x')));
    const struct {
        const char* What;
        bool BackupFolderUnusable;
    } cases[] = {{"the backup cannot be written", true}, {"a name no backup line can carry", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::wstring values = scratch.sub(L"Values");
        const std::wstring app = scratch.sub(L"App");
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"A", L"1"));
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, app, L"Plain", L"x"));
        // A name from a user's hive that would end its line in a backup.
        if (!c.BackupFolderUnusable) {
            ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, app, std::wstring(L"odd\x01name"), L"y"));
        }
        removal.BackupFolder = c.BackupFolderUnusable ? blocker + L"\\sub" : backups.path();
        InstallationLog log;
        log.Registry = {LogKey(L"Values") + LOG_VALUE_SEPARATOR + L"A"};
        log.RegistryValues = 1;
        const std::wstring logPath = WriteLog(logs.path(), log);
        const std::wstring undo = InstallLog_UndoFileOf(logPath);
        WriteUtf16(undo, L"Windows Registry Editor Version 5.00\r\n\r\n[" + UndoKey(L"Values") + L"]\r\n\"A\"=-\r\n\r\n[-" +
                             UndoKey(L"App") + L"]\r\n\r\n");
        removal.RegistryNotBackedUp.clear();
        TUninstallCounters counts;
        EXPECT_FALSE(removal.Run(Entry(logPath, 2), counts, work));
        EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, values, L"A"));
        EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, app, L"Plain"));
        EXPECT_EQ(counts.RegistryKeys + counts.RegistryValues + counts.Files, 0u);
        EXPECT_TRUE(Exists(logPath));
        EXPECT_TRUE(Exists(undo));
        EXPECT_EQ(removal.RegistryNotBackedUp, std::vector<std::wstring>{logPath});
        Reg_DeleteKey(HKEY_CURRENT_USER, app);
        Reg_DeleteKey(HKEY_CURRENT_USER, values);
        ::DeleteFileW(logPath.c_str());
        ::DeleteFileW(undo.c_str());
    }
}

// Another log of the entry's key that was written for several programs belongs to the
// others as well: it stays when the entry's own log is applied.
TEST_F(LogRemoval, ALogOfSeveralProgramsIsNotDeletedWithAnotherLogOfTheKey) {
    InstallationLog own;
    own.DisplayNames = {L"Foo"};
    const std::wstring ownPath = WriteLog(logs.path(), own);
    InstallationLog shared;
    shared.DisplayNames = {L"Foo", L"Bar"};
    const std::wstring sharedPath = WriteLog(logs.path(), shared, L"FooAndBar.txt");
    TUninstallCounters c;
    EXPECT_TRUE(removal.Run(Entry(ownPath), c, work));
    EXPECT_FALSE(Exists(ownPath));
    EXPECT_TRUE(Exists(sharedPath));
    EXPECT_EQ(LogRemoval_ProgramsOf(sharedPath), (std::vector<std::wstring>{L"Foo", L"Bar"}));
}

// Logs whose names differ only in a part that reads like an extension: removing one program
// takes its own log's undo file and leaves the other's, which that program's removal needs.
TEST_F(LogRemoval, TheUndoFileThatGoesWithALogIsItsOwnWhateverItsNameHolds) {
    const std::wstring header = L"Windows Registry Editor Version 5.00\r\n\r\n";
    InstallationLog app;
    app.UninstallFullKeys = {LogKey(L"Uninstall\\App.txt")};
    const std::wstring appLog = WriteLog(logs.path(), app, L"APP.TXT.txt");
    InstallationLog other;
    other.UninstallFullKeys = {LogKey(L"Uninstall\\App.reg")};
    const std::wstring otherLog = WriteLog(logs.path(), other, L"APP.REG.txt");
    const std::wstring appUndo = logs / L"APP.TXT.reg", otherUndo = logs / L"APP.REG.reg";
    ASSERT_EQ(InstallLog_UndoFileOf(appLog), appUndo);
    ASSERT_EQ(InstallLog_UndoFileOf(otherLog), otherUndo);
    WriteUtf16(appUndo, header);
    WriteUtf16(otherUndo, header);
    TTreeData_Uninstall e = Entry(appLog);
    e.DisplayName = L"App";
    e.Key = scratch.sub(L"Uninstall\\App.txt");
    TUninstallCounters c;
    EXPECT_TRUE(removal.Run(e, c, work));
    EXPECT_FALSE(Exists(appLog));
    EXPECT_FALSE(Exists(appUndo));
    EXPECT_TRUE(Exists(otherLog));
    EXPECT_TRUE(Exists(otherUndo));
    EXPECT_EQ(c.Files, 2u);
}

// A removal's backup is described by the programs whose entries it holds, and when it holds
// none of them, by the programs of the log whose registry changes it holds.
TEST_F(LogRemoval, TheBackupNamesTheProgramsWhoseEntriesItHolds) {
    const struct Case {
        const char* What;
        bool FooThere, BarThere;  // the entries when the log is applied as Foo's
        const wchar_t* Display;
        bool UndoTakesBarsName = false;  // the undo file deletes Bar's DisplayName
        const wchar_t* BarName = L"Bar";
    } cases[] = {
        {"Foo's uninstaller removed its entry; Bar's goes", false, true, L"Bar"},
        {"both entries go", true, true, L"Bar\", \"Foo"},
        // A gone entry is known by the key the log names, in the log's upper case.
        {"no entry is left, a value goes", false, false, L"BAR\", \"Foo"},
        // Bar is named as it was before the import took its DisplayName.
        {"the undo file takes Bar's name", true, true, L"Bar Notes 3\", \"Foo", true, L"Bar Notes 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.FooThere) MakeEntryKey();
        if (c.BarThere) {
            ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, scratch.sub(L"Uninstall\\Bar"), L"DisplayName", c.BarName));
        }
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, scratch.sub(L"Vendor"), L"Setting", L"1"));
        InstallationLog log;
        log.DisplayNames = {c.BarName, L"Foo"};
        log.UninstallFullKeys = {LogKey(L"Uninstall\\Bar"), LogKey(L"Uninstall\\Foo")};
        const std::wstring logPath = WriteLog(logs.path(), log);
        std::wstring undo =
            L"Windows Registry Editor Version 5.00\r\n\r\n[" + UndoKey(L"Vendor") + L"]\r\n\"Setting\"=-\r\n\r\n";
        if (c.UndoTakesBarsName) undo += L"[" + UndoKey(L"Uninstall\\Bar") + L"]\r\n\"DisplayName\"=-\r\n\r\n";
        WriteUtf16(InstallLog_UndoFileOf(logPath), undo);
        TUninstallCounters counts;
        EXPECT_TRUE(removal.Run(Entry(logPath, 1), counts, work));
        EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, scratch.sub(L"Uninstall\\Bar")));
        EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, scratch.sub(L"Vendor"), L"Setting"));
        std::vector<std::wstring> infos;
        Folder_FindFiles(backups.path(), L"UNINSTALL_*.ini", infos);
        ASSERT_EQ(infos.size(), 1u);
        const std::wstring& info = infos[0];
        EXPECT_EQ(Ini_ReadString(info, L"Backup", L"Display"), c.Display);
        EXPECT_EQ(Ini_ReadString(info, L"Backup", L"Action"), L"UNINSTALL_DELETED");

        zqtest::TempDir::remove_tree(backups.path());
        ::CreateDirectoryW(backups.path().c_str(), nullptr);
        Reg_DeleteKey(HKEY_CURRENT_USER, scratch.sub(L"Uninstall"));
        Reg_DeleteKey(HKEY_CURRENT_USER, scratch.sub(L"Vendor"));
    }
}

TEST_F(LogRemoval, KeysTheUninstallerRemovedStayGoneAndAreNotCredited) {
    // The uninstaller already removed its Uninstall key and its settings key: the undo
    // script's key lines must not bring them back to be backed up and counted.
    InstallationLog log;
    log.Registry = {LogKey(L"Uninstall\\Foo") + LOG_VALUE_SEPARATOR + L"DisplayName",
                    LogKey(L"Vendor\\App") + LOG_VALUE_SEPARATOR + L"Setting"};
    const std::wstring logPath = WriteLog(logs.path(), log);
    WriteUtf16(InstallLog_UndoFileOf(logPath), L"Windows Registry Editor Version 5.00\r\n\r\n[" +
                                                   UndoKey(L"Uninstall\\Foo") + L"]\r\n\"DisplayName\"=-\r\n\r\n[" +
                                                   UndoKey(L"Vendor\\App") + L"]\r\n\"Setting\"=-\r\n\r\n");
    // A key that was there before the import keeps its place even when it is empty.
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, scratch.sub(L"Uninstall"), L"Marker", L""));
    ASSERT_TRUE(Reg_DeleteValue(HKEY_CURRENT_USER, scratch.sub(L"Uninstall"), L"Marker"));
    TUninstallCounters c;
    removal.Run(Entry(logPath, 2), c, work);
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, EntryKey()));
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, scratch.sub(L"Vendor\\App")));
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, scratch.sub(L"Vendor")));
    EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, scratch.sub(L"Uninstall")));
    EXPECT_EQ(c.RegistryKeys, 0u);
    EXPECT_EQ(c.RegistryValues, 0u);
    std::vector<std::wstring> backupsMade;
    Folder_FindFiles(backups.path(), L"*.reg", backupsMade);
    EXPECT_TRUE(backupsMade.empty());
}

// Older versions wrote a value name from a user's hive into a snapshot log's undo file as it
// was, so that a name could make a key line of its own that deletes another key: the undo
// files of snapshot and imported logs delete values only, whatever key lines they hold.
TEST_F(LogRemoval, UndoFilesOfSnapshotAndImportedLogsDeleteValuesOnly) {
    for (const int writer : {0, 1, 2}) {
        SCOPED_TRACE(writer);
        const std::wstring values = scratch.sub(L"Values");
        const std::wstring victim = scratch.sub(L"Victim");
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"A", L"1"));
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, victim, L"Kept", L"1"));
        InstallationLog log;
        if (writer == 1) log.CreatedFromSnapshots = 1;
        if (writer == 2) log.ImportedFromZQ4 = 1;
        const std::wstring logPath = WriteLog(logs.path(), log);
        WriteUtf16(InstallLog_UndoFileOf(logPath),
                   L"Windows Registry Editor Version 5.00\r\n\r\n\r\n[" + UndoKey(L"Values") + L"]\r\n\"A\"=-\r\n\r\n[-" +
                       UndoKey(L"Victim") + L"]\r\n\r\n");
        TUninstallCounters c;
        EXPECT_TRUE(removal.Run(Entry(logPath), c, work));
        EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, values, L"A"));
        // A recording's undo file deletes the keys its setup created; the others delete values only.
        EXPECT_EQ(Reg_KeyExists(HKEY_CURRENT_USER, victim), writer != 0);
        Reg_DeleteKey(HKEY_CURRENT_USER, victim);
    }
}

// An undo file with a line the one reading of undo files does not understand (such as the
// names those older versions wrote unescaped) is not applied at all, whoever wrote it: nothing
// is imported or counted, the log and its undo file stay, and the run is told the line.
TEST_F(LogRemoval, AnUndoFileWithALineNotUnderstoodIsNotAppliedAtAll) {
    const struct {
        const char* What;
        int Writer;  // 0 logger, 1 snapshot conversion, 2 import of old logs
        std::wstring Lines;
        size_t Line;
    } cases[] = {
        {"an unescaped name across lines", 1,
         L"[VALUES]\r\n\"A\"=-\r\n\r\n[VALUES\\]\r\n[-VICTIM]\r\n\"X]\r\n\"=-\r\n", 8},
        {"junk after a key line", 0, L"[VALUES]junk\r\n\"A\"=-\r\n[-VICTIM]\r\n", 3},
        {"a lone CR", 2, L"[VALUES]\r\n\"A\"=-\r[-VICTIM]\r\n", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::wstring values = scratch.sub(L"Values");
        const std::wstring victim = scratch.sub(L"Victim");
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"A", L"1"));
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, victim, L"Kept", L"1"));
        // Nothing else the log names goes either: a log is applied whole or not at all.
        const std::wstring file = program / L"app.dll";
        ASSERT_TRUE(zqtest::write_file(file, "app"));
        MakeEntryKey();
        InstallationLog log;
        log.FilesAdded = {file};
        if (c.Writer == 1) log.CreatedFromSnapshots = 1;
        if (c.Writer == 2) log.ImportedFromZQ4 = 1;
        log.Registry = {LogKey(L"Values") + LOG_VALUE_SEPARATOR + L"A"};
        log.RegistryValues = 1;
        const std::wstring logPath = WriteLog(logs.path(), log);
        const std::wstring undo = InstallLog_UndoFileOf(logPath);
        std::wstring lines = c.Lines;
        for (const auto& [mark, real] : {std::pair<std::wstring, std::wstring>{L"VALUES", UndoKey(L"Values")},
                                         std::pair<std::wstring, std::wstring>{L"VICTIM", UndoKey(L"Victim")}})
            for (size_t at = lines.find(mark); at != std::wstring::npos; at = lines.find(mark, at + real.size()))
                lines.replace(at, mark.size(), real);
        WriteUtf16(undo, L"Windows Registry Editor Version 5.00\r\n\r\n" + lines);
        removal.UndoFilesRefused.clear();
        TUninstallCounters counts;
        EXPECT_FALSE(removal.Run(Entry(logPath, 1), counts, work));
        EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, values, L"A"));
        EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, victim));
        EXPECT_EQ(zqtest::read_file(file), "app");
        EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, EntryKey()));
        EXPECT_EQ(counts.Files + counts.RegistryKeys + counts.RegistryValues, 0u);
        EXPECT_TRUE(Exists(logPath));
        EXPECT_TRUE(Exists(undo));
        ASSERT_EQ(removal.UndoFilesRefused.size(), 1u);
        EXPECT_EQ(removal.UndoFilesRefused[0].Log, logPath);
        EXPECT_EQ(removal.UndoFilesRefused[0].Line, c.Line);
        std::vector<std::wstring> backupsMade;
        Folder_FindFiles(backups.path(), L"*.reg", backupsMade);
        EXPECT_TRUE(backupsMade.empty());
        Reg_DeleteKey(HKEY_CURRENT_USER, victim);
        Reg_DeleteKey(HKEY_CURRENT_USER, values);
        Reg_DeleteKey(HKEY_CURRENT_USER, EntryKey());
        ::DeleteFileW(file.c_str());
        ::DeleteFileW(logPath.c_str());
        ::DeleteFileW(undo.c_str());
    }
}

TEST_F(LogRemoval, UndoFileInUtf8IsImportedToo) {
    const std::wstring values = scratch.sub(L"Values");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"A", L"1"));
    InstallationLog log;
    const std::wstring logPath = WriteLog(logs.path(), log);
    std::wstring key = UndoKey(L"Values");
    WriteUtf8Bom(InstallLog_UndoFileOf(logPath), "Windows Registry Editor Version 5.00\r\n\r\n[" +
                                                     std::string(key.begin(), key.end()) + "]\r\n\"A\"=-\r\n\r\n");
    TUninstallCounters c;
    removal.Run(Entry(logPath), c, work);
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, values, L"A"));
    EXPECT_EQ(c.RegistryValues, 1u);
}

TEST_F(LogRemoval, RegProgramIsTakenFromTheSystemFolderOnly) {
    const std::wstring values = scratch.sub(L"Values");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"A", L"1"));
    removal.SystemFolder = outside.path();  // no reg.exe here; the search path is not asked
    InstallationLog log;
    const std::wstring logPath = WriteLog(logs.path(), log);
    WriteUtf16(InstallLog_UndoFileOf(logPath), L"Windows Registry Editor Version 5.00\r\n\r\n[" + UndoKey(L"Values") +
                                                   L"]\r\n\"A\"=-\r\n");
    TUninstallCounters c;
    // Not imported: the log stays, so that the removal can be run again.
    EXPECT_FALSE(removal.Run(Entry(logPath), c, work));
    EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, values, L"A"));
    EXPECT_EQ(c.RegistryValues, 0u);
    EXPECT_TRUE(Exists(logPath));
    ASSERT_EQ(removal.Stayed.size(), 1u);
    EXPECT_EQ(removal.Stayed[0].Item, InstallLog_UndoFileOf(logPath));
    EXPECT_EQ(removal.Stayed[0].Reason, TLogRemovalStayedReason::ImportFailed);
}

// reg.exe reads its script by name: the script lies in the backups folder, which only
// administrators write, never in the temporary folder that the user's own programs
// without elevation may change before reg.exe reads it.
TEST_F(LogRemoval, TheImportScriptIsWrittenWhereOnlyAdministratorsWrite) {
    const std::wstring values = scratch.sub(L"Values");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"A", L"1"));
    // A reg.exe that writes down what it was given.
    const std::wstring system = outside / L"System32", record = outside / L"record";
    ASSERT_TRUE(::CreateDirectoryW(system.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(record.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW((zqtest::test_dir() + L"\\zq_child.exe").c_str(), (system + L"\\reg.exe").c_str(), FALSE));
    removal.SystemFolder = system;
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ZQ_CHILD_RECORD", record.c_str()));
    InstallationLog log;
    const std::wstring logPath = WriteLog(logs.path(), log);
    WriteUtf16(InstallLog_UndoFileOf(logPath), L"Windows Registry Editor Version 5.00\r\n\r\n[" + UndoKey(L"Values") +
                                                   L"]\r\n\"A\"=-\r\n");
    TUninstallCounters c;
    removal.Run(Entry(logPath), c, work);
    ::SetEnvironmentVariableW(L"ZQ_CHILD_RECORD", nullptr);
    std::vector<std::wstring> recorded;
    Folder_FindFiles(record, L"*.txt", recorded);
    ASSERT_EQ(recorded.size(), 1u) << "reg.exe was started once";
    const std::string bytes = zqtest::read_file(recorded.front());  // one argument a line, UTF-16LE
    const std::wstring args(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    const size_t line = args.find(L'\n');
    ASSERT_NE(line, std::wstring::npos);
    EXPECT_EQ(args.substr(0, line), L"import");
    const std::wstring script = args.substr(line + 1, args.find(L'\n', line + 1) - line - 1);
    EXPECT_EQ(Text_Upper(script).rfind(Text_Upper(backups.path()) + L"\\", 0), 0u) << Text_ToAnsiCodePage(script);
    EXPECT_FALSE(Exists(script)) << "the script goes after the import";
}

TEST_F(LogRemoval, FailingImportAndRemainingFilesAddNoFiguresFromTheLog) {
    const std::wstring values = scratch.sub(L"Values");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"A", L"1"));
    const std::wstring stays = outside / L"NTUSER.DAT";
    ASSERT_TRUE(zqtest::write_file(stays, std::string(10, 'x')));
    InstallationLog log;
    log.FilesAdded = {stays};
    log.TotalBytes = 5000000;
    log.Registry = {LogKey(L"Values") + LOG_VALUE_SEPARATOR + L"A"};
    log.RegistryValues = 1;
    const std::wstring logPath = WriteLog(logs.path(), log);
    const int64_t logSize = SizeOf(logPath);
    const std::wstring undo = InstallLog_UndoFileOf(logPath);
    WriteUtf16(undo, L"This is no registry script\r\n[HKEY_NOWHERE\\x]\r\n\"A\"=-\r\n");
    TUninstallCounters c;
    // Not even read whole: the log stays for the user, and nothing of it is counted.
    EXPECT_FALSE(removal.Run(Entry(logPath, 25), c, work));
    EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, values, L"A"));
    EXPECT_EQ(c.RegistryValues + c.RegistryKeys + c.Files + c.Bytes, 0u);
    EXPECT_TRUE(Exists(logPath));
    EXPECT_TRUE(Exists(undo));
    // A script that is read whole but whose import fails (here: no reg.exe to run it): the
    // log and its undo file stay for another run.
    WriteUtf16(undo, L"Windows Registry Editor Version 5.00\r\n\r\n[" + UndoKey(L"Values") + L"]\r\n\"A\"=-\r\n");
    removal.SystemFolder = outside.path();
    c = {};
    EXPECT_FALSE(removal.Run(Entry(logPath, 25), c, work));
    EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, values, L"A"));
    EXPECT_EQ(c.RegistryValues, 0u);
    EXPECT_EQ(c.RegistryKeys, 0u);
    EXPECT_EQ(c.Files + c.Bytes, 0u);
    EXPECT_TRUE(Exists(logPath));
    EXPECT_TRUE(Exists(undo));
    (void)logSize;
}

// With its backup folder on a full drive, the removal deletes no Uninstall entry it could
// not save first: it says that it is not complete, names what stayed and keeps the log and
// its undo file, so that a run with room to spare removes all and deletes them.
TEST_F(LogRemoval, OnAFullDriveWhatCannotBeBackedUpStaysAndSoDoesTheLog) {
    zqtest::TempDir holder;
    zqtest::SmallDrive drive(holder / L"drive", 64);
    ASSERT_TRUE(drive.Mounted()) << "no small drive could be mounted";
    removal.BackupFolder = holder / L"drive\\Backups";
    InstallationLog log;
    for (int i = 0; i < 100; ++i) {
        const std::wstring name = L"C6Prog" + std::to_wstring(i);
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, scratch.sub(L"Uninstall\\" + name), L"DisplayName", name));
        log.UninstallFullKeys.push_back(LogKey(L"Uninstall\\" + name));
    }
    const std::wstring logPath = WriteLog(logs.path(), log);
    const std::wstring undo = InstallLog_UndoFileOf(logPath);
    WriteUtf16(undo, L"Windows Registry Editor Version 5.00\r\n\r\n");
    auto entriesLeft = [&] {
        int left = 0;
        for (int i = 0; i < 100; ++i)
            left += Reg_KeyExists(HKEY_CURRENT_USER, scratch.sub(L"Uninstall\\C6Prog" + std::to_wstring(i))) ? 1 : 0;
        return left;
    };

    ASSERT_TRUE(drive.Fill());
    TUninstallCounters c;
    EXPECT_FALSE(removal.Run(Entry(logPath), c, work));
    EXPECT_EQ(entriesLeft(), 100);
    EXPECT_EQ(c.RegistryKeys, 0u);
    EXPECT_TRUE(Exists(logPath));
    EXPECT_TRUE(Exists(undo));
    // The undo file, whose script for reg.exe is written beside the backups, and every entry.
    ASSERT_EQ(removal.Stayed.size(), 101u);
    EXPECT_EQ(removal.Stayed[0].Item, undo);
    EXPECT_EQ(removal.Stayed[0].Reason, TLogRemovalStayedReason::ImportFailed);
    EXPECT_EQ(removal.Stayed[1].Item, log.UninstallFullKeys[0]);
    EXPECT_EQ(removal.Stayed[1].Reason, TLogRemovalStayedReason::NotBackedUp);

    drive.Free();
    removal.Stayed.clear();
    c = {};
    EXPECT_TRUE(removal.Run(Entry(logPath), c, work));
    EXPECT_EQ(entriesLeft(), 0);
    EXPECT_EQ(c.RegistryKeys, 100u);
    EXPECT_TRUE(removal.Stayed.empty());
    EXPECT_FALSE(Exists(logPath));
    EXPECT_FALSE(Exists(undo));
}

TEST_F(LogRemoval, LogSizeCountsWhenEveryLoggedFileIsGone) {
    InstallationLog log;
    log.FilesAdded = {program / L"already_removed.dll"};
    log.TotalBytes = 123456;
    const std::wstring logPath = WriteLog(logs.path(), log);
    const int64_t logSize = SizeOf(logPath);
    TUninstallCounters c;
    removal.Run(Entry(logPath), c, work);
    EXPECT_EQ(c.Bytes, static_cast<uint64_t>(123456 + logSize));  // the log's figure, then the log itself
}

TEST_F(LogRemoval, UninstallKeysAreBackedUpAndDeletedButNeverShortOnes) {
    MakeEntryKey();
    zqtest::OverrideHKLM hklm;  // "MACHINE\SOFTWARE" below reaches a scratch key only
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, L"SOFTWARE", L"x", L"y"));
    InstallationLog log;
    log.UninstallFullKeys = {LogKey(L"Uninstall\\Foo"), L"MACHINE\\SOFTWARE", L"NOWHERE\\" + EntryKey()};
    const std::wstring logPath = WriteLog(logs.path(), log);
    TUninstallCounters c;
    removal.Run(Entry(logPath), c, work);
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, EntryKey()));
    EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE"));
    EXPECT_EQ(c.RegistryKeys, 1u);
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileW((backups / L"*.reg").c_str(), &fd));
    EXPECT_TRUE(find) << "the key was deleted without a backup";
}

TEST(LogRemovalKeys, OnlyEntriesDirectlyBelowAnUninstallKeyMayGo) {
    const std::wstring uninstall = L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL";
    const std::wstring wow = L"SOFTWARE\\WOW6432NODE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL";
    const std::wstring sid = L"S-1-5-21-1-2-3-1000";
    const std::vector<std::wstring> defaults{UNINSTALL_PATH, UNINSTALL_PATH_WOW};
    const struct Case {
        std::wstring line;
        HKEY root;  // null: refused
        std::wstring key;
    } cases[] = {
        {L"MACHINE\\" + uninstall + L"\\FOO", HKEY_LOCAL_MACHINE, uninstall + L"\\FOO"},
        {L"machine\\software\\microsoft\\windows\\currentversion\\uninstall\\{A-1}", HKEY_LOCAL_MACHINE,
         uninstall + L"\\{A-1}"},
        {L"MACHINE\\" + wow + L"\\FOO", HKEY_LOCAL_MACHINE, wow + L"\\FOO"},
        {L"USER\\" + sid + L"\\" + uninstall + L"\\FOO", HKEY_USERS, sid + L"\\" + uninstall + L"\\FOO"},
        {L"USER\\" + sid + L"\\" + wow + L"\\FOO", HKEY_USERS, sid + L"\\" + wow + L"\\FOO"},
        {L"MACHINE\\" + uninstall, nullptr, {}},
        {L"MACHINE\\" + uninstall + L"\\", nullptr, {}},
        {L"MACHINE\\" + uninstall + L"\\FOO\\", nullptr, {}},
        {L"MACHINE\\" + uninstall + L"\\\\FOO", nullptr, {}},
        {L"MACHINE\\" + uninstall + L"\\FOO\\SUB", nullptr, {}},
        {L"MACHINE\\" + uninstall + L"\\..", nullptr, {}},
        {L"MACHINE\\" + uninstall + L"\\.", nullptr, {}},
        {L"MACHINE\\" + uninstall + L"\\FOO\\..\\..\\RUN", nullptr, {}},
        {L"MACHINE\\" + uninstall + L"\\" + std::wstring(1, L'\0') + L"FOO", nullptr, {}},
        {L"MACHINE\\" + uninstall + L"\\FOO\tBAR", nullptr, {}},
        {L"MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN", nullptr, {}},
        {L"MACHINE\\SYSTEM\\CURRENTCONTROLSET\\SERVICES\\FOO", nullptr, {}},
        {L"MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALLX\\FOO", nullptr, {}},
        {L"MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\UNINSTALL\\FOO", nullptr, {}},
        {L"MACHINE\\\\" + uninstall + L"\\FOO", nullptr, {}},
        {L"USER\\" + uninstall + L"\\FOO", nullptr, {}},  // no hive: SOFTWARE taken as the SID
        {L"USER\\\\" + uninstall + L"\\FOO", nullptr, {}},
        {L"USER\\" + sid, nullptr, {}},
        {L"CLASSES\\" + uninstall + L"\\FOO", nullptr, {}},
        {L"HKEY_LOCAL_MACHINE\\" + uninstall + L"\\FOO", nullptr, {}},
        {L" MACHINE\\" + uninstall + L"\\FOO", nullptr, {}},
        {L"", nullptr, {}},
    };
    for (const Case& c : cases) {
        HKEY root = nullptr;
        std::wstring key;
        const bool allowed = LogRemoval_UninstallEntryKey(c.line, defaults, root, key);
        EXPECT_EQ(allowed, c.root != nullptr) << ::testing::PrintToString(c.line);
        if (!allowed || !c.root) continue;
        EXPECT_EQ(root, c.root) << ::testing::PrintToString(c.line);
        EXPECT_EQ(key, c.key) << ::testing::PrintToString(c.line);
    }
    // Scratch places move the rule with them.
    const std::vector<std::wstring> scratch{L"Software\\ZqTest\\7\\Uninstall\\"};
    HKEY root = nullptr;
    std::wstring key;
    EXPECT_TRUE(LogRemoval_UninstallEntryKey(L"USER\\" + sid + L"\\SOFTWARE\\ZQTEST\\7\\UNINSTALL\\FOO", scratch, root, key));
    EXPECT_EQ(key, sid + L"\\SOFTWARE\\ZQTEST\\7\\UNINSTALL\\FOO");
    EXPECT_FALSE(LogRemoval_UninstallEntryKey(L"MACHINE\\" + uninstall + L"\\FOO", scratch, root, key));
}

TEST_F(LogRemoval, KeysOutsideTheUninstallKeysStayAndAreReported) {
    MakeEntryKey();
    const std::wstring run = scratch.sub(L"Software\\Run");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, run, L"Tool", L"tool.exe"));
    InstallationLog log;
    log.UninstallFullKeys = {LogKey(L"Uninstall"), LogKey(L"Uninstall\\Foo"), LogKey(L"Software\\Run")};
    TUninstallCounters c;
    removal.Run(Entry(WriteLog(logs.path(), log)), c, work);
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, EntryKey()));
    EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, scratch.sub(L"Uninstall")));
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, run, L"Tool"), L"tool.exe");
    EXPECT_EQ(c.RegistryKeys, 1u);
    ASSERT_EQ(removal.Kept.size(), 2u);
    EXPECT_EQ(removal.Kept[0].Item, LogKey(L"Uninstall"));
    EXPECT_EQ(removal.Kept[1].Item, LogKey(L"Software\\Run"));
    for (const auto& kept : removal.Kept) EXPECT_EQ(kept.Reason, TLogRemovalKeptReason::NotAnUninstallEntry);
}

TEST_F(LogRemoval, FilesOnOtherComputersAreLeftUntouchedAndReported) {
    zqtest::WineShare share;
    if (!share.Ready()) GTEST_SKIP() << "no share of another computer here";
    const std::wstring remote = share / L"app.dll";
    ASSERT_TRUE(zqtest::write_file(remote, std::string(100, 'x')));
    const std::wstring longForm = L"\\\\?\\UNC\\" + remote.substr(2);
    const std::wstring local = program / L"app.dll";
    ASSERT_TRUE(zqtest::write_file(local, std::string(10, 'x')));
    InstallationLog log;
    log.FilesAdded = {remote, longForm, local};
    TUninstallCounters c;
    removal.Run(Entry(WriteLog(logs.path(), log)), c, work);
    EXPECT_TRUE(Exists(remote));
    EXPECT_FALSE(Exists(local));
    ASSERT_EQ(removal.Kept.size(), 2u);
    EXPECT_EQ(removal.Kept[0].Item, remote);
    EXPECT_EQ(removal.Kept[1].Item, longForm);
    for (const auto& kept : removal.Kept) EXPECT_EQ(kept.Reason, TLogRemovalKeptReason::NotOnLocalFixedDrive);
    EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(),
                            [](const std::wstring& s) { return s.find(L"app.dll") != std::wstring::npos; }),
              1);  // only the local file was in hand
}

TEST_F(LogRemoval, KeyStaysWhenItsBackupFails) {
    const std::wstring blocker = backups / L"file";
    ASSERT_TRUE(zqtest::write_file(blocker, std::string(1, 'x')));
    removal.BackupFolder = blocker + L"\\sub";  // cannot be made: a file is in the way
    MakeEntryKey();
    InstallationLog log;
    const std::wstring logPath = WriteLog(logs.path(), log);
    TUninstallCounters c;
    removal.Run(Entry(logPath), c, work);
    EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, EntryKey()));
    EXPECT_EQ(c.RegistryKeys, 0u);
}

TEST_F(LogRemoval, LogsOfTheKeyInBothFoldersGoButNotThoseOfALongerName) {
    InstallationLog log;
    const std::wstring first = WriteLog(logs.path(), log);
    const std::wstring second = WriteLog(oldLogs.path(), log, L"Foo_old.txt");
    InstallationLog other;
    other.UninstallFullKeys = {LogKey(L"Uninstall\\FooBar")};
    const std::wstring longer = WriteLog(logs.path(), other, L"FooBar.txt");
    TUninstallCounters c;
    removal.Run(Entry(first), c, work);
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(Exists(second));
    EXPECT_TRUE(Exists(longer));
    EXPECT_EQ(c.Files, 2u);
}

TEST_F(LogRemoval, EntryWithoutLogIsLeftAlone) {
    MakeEntryKey();
    TUninstallCounters c;
    TTreeData_Uninstall e;
    e.Key = EntryKey();
    removal.Run(e, c, work);
    EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, EntryKey()));
    EXPECT_EQ(c.Files + c.Bytes + c.RegistryKeys + c.RegistryValues + c.Other, 0u);
}

TEST_F(LogRemoval, RunningLoggedProgramIsEndedAndItsFileDeleted) {
    const std::wstring exe = program / L"logged_child.exe";
    ASSERT_TRUE(::CopyFileW((zqtest::test_dir() + L"\\zq_child.exe").c_str(), exe.c_str(), FALSE));
    std::wstring command = L"\"" + exe + L"\" sleep 60000";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    zq::unique_handle process(pi.hProcess), thread(pi.hThread);
    InstallationLog log;
    log.FilesAdded = {Text_Lower(exe)};  // the case of the log does not matter
    const std::wstring logPath = WriteLog(logs.path(), log);
    TUninstallCounters c;
    removal.Run(Entry(logPath), c, work);
    EXPECT_EQ(::WaitForSingleObject(process.get(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(c.Other, 1u);
    EXPECT_FALSE(Exists(exe));
    if (::WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0) ::TerminateProcess(process.get(), 1);
}

// A service of the test's own, made through the service manager and removed afterwards.
class TestService {
public:
    explicit TestService(const std::wstring& name) : name_(name) {
        zq::unique_schandle scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        const std::wstring binary = L"\"" + zqtest::test_dir() + L"\\zq_child.exe\" exit 0";
        zq::unique_schandle s(::CreateServiceW(scm.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                               SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                               SERVICE_ERROR_IGNORE, binary.c_str(), nullptr, nullptr, nullptr,
                                               nullptr, nullptr));
        created_ = static_cast<bool>(s);
    }
    ~TestService() {
        zq::unique_schandle scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        zq::unique_schandle s(::OpenServiceW(scm.get(), name_.c_str(), DELETE));
        if (s) ::DeleteService(s.get());
    }
    bool Created() const { return created_; }
    bool Exists() const {
        return Reg_KeyExists(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\" + name_);
    }

private:
    std::wstring name_;
    bool created_ = false;
};

TEST_F(LogRemoval, LoggedServiceIsRemovedByItsExactNameButExcludedNamesStay) {
    const std::wstring name = L"ZqTestSvc_" + zqtest::unique_suffix();
    TestService service(name);
    TestService longer(name + L"X");
    TestService excluded(L"Psched");
    ASSERT_TRUE(service.Created());
    ASSERT_TRUE(longer.Created());
    ASSERT_TRUE(excluded.Created());
    InstallationLog log;
    log.Services = {name, L"PSCHED", L"ZqTestSvc_missing"};
    const std::wstring logPath = WriteLog(logs.path(), log);
    TUninstallCounters c;
    removal.Run(Entry(logPath), c, work);
    EXPECT_FALSE(service.Exists());
    EXPECT_TRUE(longer.Exists());
    EXPECT_TRUE(excluded.Exists());
    EXPECT_EQ(c.Other, 1u);
    EXPECT_EQ(c.RegistryKeys, 1u);  // the service's key
}

}  // namespace
