// The logger's evaluation of raw recordings on temp recording trees, with the machine key
// redirected into a scratch key for the Uninstall entries and the debug switch.
#include "nogui_RawLogEvaluation.h"
#include "undo_reg.h"

#include "Backup_Registry.h"
#include "InstallationLog.h"
#include "global.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_disk.h"
#include "watch_folders.h"
#include "win_handles.h"
#include "work_context.h"

#include "security_test_support.h"
#include "support/ifs_simulator_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <random>
#include <set>
#include <cstring>
#include <fstream>

namespace {

const std::wstring UNINSTALL = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::wstring UNINSTALL_UPPER = L"MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\";

std::string Utf16Bytes(const std::wstring& text, bool bom) {
    std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

std::wstring ReadUtf16(const std::wstring& file) {
    std::vector<BYTE> bytes;
    if (!File_ReadAllBytes(file, bytes) || bytes.size() < 2) return {};
    std::wstring text((bytes.size() - 2) / 2, L'\0');
    memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    return text;
}


// A value block as the listener writes it, numbered.
std::wstring Block(uint64_t seq, const std::wstring& key, const std::wstring& valueLine) {
    return UndoReg_SequenceLine(seq) + L"[" + key + L"]\r\n" + valueLine + L"\r\n\r\n";
}

class RawLogEvaluation : public ::testing::Test {
protected:
    void SetUp() override {
        ::CreateDirectoryW(Files().c_str(), nullptr);
        eval_.RawLogsFolder = Raw();
        eval_.LogsFolder = Logs();
        eval_.SettleMs = 0;
    }

    std::wstring Raw() const { return dir_ / L"logs_raw"; }
    std::wstring Logs() const { return dir_ / L"logs"; }
    std::wstring Files() const { return dir_ / L"files"; }
    std::wstring File(const std::wstring& name) const { return Files() + L"\\" + name; }

    // Creates the folder of a process below the recording and returns it.
    std::wstring Proc(const std::wstring& relative) const {
        const std::wstring folder = Raw() + L"\\" + relative;
        EXPECT_EQ(::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr), ERROR_SUCCESS);
        return folder;
    }
    // A raw log: UTF-16 without mark, each line ended; the first line as the driver writes it.
    static void RawLog(const std::wstring& folder, const std::vector<std::wstring>& lines,
                       const std::wstring& tail = {}) {
        std::wstring text = L"+00100\\00004 \\Device\\HarddiskVolume1\\setup.exe\r\n";
        for (const auto& l : lines) text += l + L"\r\n";
        ASSERT_TRUE(zqtest::write_file(folder + L"\\log.txt", Utf16Bytes(text + tail, false)));
    }
    static void Undo(const std::wstring& folder, const std::wstring& blocks) {
        ASSERT_TRUE(zqtest::write_file(folder + L"\\undo.reg",
                                       Utf16Bytes(L"Windows Registry Editor Version 5.00\r\n\r\n" + blocks, true)));
    }
    void Make(const std::wstring& name, size_t size = 3) const {
        ASSERT_TRUE(zqtest::write_file(File(name), std::string(size, 'x')));
    }
    // The Uninstall entry a setup created: its DisplayName block and the value in the registry.
    static std::wstring Entry(uint64_t seq, const std::wstring& sub, const std::wstring& displayName) {
        Reg_WriteString(HKEY_LOCAL_MACHINE, UNINSTALL + L"\\" + sub, L"DisplayName", displayName);
        return Block(seq, L"HKEY_LOCAL_MACHINE\\" + UNINSTALL + L"\\" + sub, L"\"DisplayName\"=-");
    }

    WATCHLIST_ENTRY Root(uint32_t pid = 100) const {
        WATCHLIST_ENTRY e;
        e.PID = e.OriginalSetupPID = pid;
        e.StartTime = ::GetTickCount() - 5000;
        e.FolderName = Raw() + L"\\" + std::to_wstring(pid);
        return e;
    }
    Final_LogFile_Information Run(uint32_t pid = 100) {
        WorkContext work = WorkContext::Unattended();
        return eval_.RawLogFile_Auswerten(Root(pid), work);
    }
    static std::vector<std::wstring> Section(const std::wstring& log, const wchar_t* name) {
        return InstallLog_ReadSectionStream(log, name);
    }

    zqtest::OverrideHKLM hklm_;
    zqtest::TempDir dir_;
    TRawLogEvaluation eval_;
};

} // namespace

TEST_F(RawLogEvaluation, SetupWithGuidEntryGivesOneLogNamedByTheKey) {
    const std::wstring root = Proc(L"100");
    Make(L"app.exe", 1000);
    Make(L"readme.txt", 24);
    RawLog(root, {File(L"app.exe"), File(L"readme.txt"), File(L"app.exe"), File(L"gone.tmp"),
                  L"*comment", Raw() + L"\\100\\log.txt", L"C:\\System Volume Information\\x"});
    Undo(root, Entry(20, L"{1234-abcd}", L"  My App 1.0 ") +
                   Block(10, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme", L"\"Path\"=\"C:\\\\Acme\""));

    const auto result = Run();
    const std::wstring log = Logs() + L"\\{1234-ABCD}.txt";
    EXPECT_EQ(result.LogFile, log);
    EXPECT_EQ(result.DisplayName, L"My App 1.0");
    EXPECT_EQ(result.InstallEntriesCreated, 1u);
    EXPECT_EQ(result.FileCount, 2u);
    EXPECT_EQ(result.TotalBytes, 1024u);
    EXPECT_EQ(result.RegistryCount, 2u);
    EXPECT_GE(result.Tookms, 5000u);
    ASSERT_TRUE(File_Exists(log));
    EXPECT_EQ(Section(log, L"DisplayNames"), std::vector<std::wstring>{L"My App 1.0"});
    EXPECT_EQ(Section(log, L"UninstallFullKeys"), std::vector<std::wstring>{UNINSTALL_UPPER + L"{1234-ABCD}"});
    EXPECT_EQ(Section(log, L"Files_Added"), (std::vector<std::wstring>{File(L"app.exe"), File(L"readme.txt")}));
    EXPECT_EQ(Section(log, L"Registry"),
              (std::vector<std::wstring>{L"MACHINE\\SOFTWARE\\Acme\\\\*VAL*\\\\Path",
                                         L"MACHINE\\" + UNINSTALL + L"\\{1234-abcd}\\\\*VAL*\\\\DisplayName"}));
    const InstallLogInfo info = InstallLog_ReadInfo(log);
    EXPECT_EQ(info.ProtocolVersion, 103);
    EXPECT_EQ(info.FileCount, 2);
    EXPECT_EQ(info.TotalBytes, 1024);
    EXPECT_EQ(info.RegistryValues, 2);
    EXPECT_EQ(InstallLog_ReadSectionStream(log, L"Info").back(), L"InstallDate = " + TodayStamp());
    EXPECT_TRUE(File_Exists(root + L"\\hasuninstallentry.txt"));

    // The undo file: the header, then the newest block first, without the numbering.
    const std::wstring undo = ReadUtf16(Logs() + L"\\{1234-ABCD}.reg");
    EXPECT_EQ(undo, L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" + UNINSTALL +
                        L"\\{1234-abcd}]\r\n\"DisplayName\"=-\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme]\r\n"
                        L"\"Path\"=\"C:\\\\Acme\"\r\n\r\n");

    EXPECT_TRUE(eval_.LastEvaluationComplete());
    eval_.Clear_RAW_Log();
    EXPECT_FALSE(Folder_Exists(root));
    EXPECT_TRUE(File_Exists(log));
}

// A log of the same name that another user wrote stays as it is: the recording goes to the
// next free name, and the result names that log and counts what it holds.
TEST_F(RawLogEvaluation, AnotherUsersLogOfTheNameLeavesTheResultOnTheLogWritten) {
    const std::wstring root = Proc(L"100");
    Make(L"app.exe", 10);
    RawLog(root, {File(L"app.exe")});
    Undo(root, Entry(20, L"{1234-abcd}", L"My App"));
    ::CreateDirectoryW(Logs().c_str(), nullptr);
    InstallationLog planted;
    planted.FilesAdded = {L"C:\\Windows\\System32\\kernel32.dll", L"C:\\Windows\\System32\\user32.dll"};
    ASSERT_TRUE(InstallLog_Write(Logs() + L"\\{1234-ABCD}.txt", planted));
    zqtest::SecurityTable owners;
    owners.OwnedByAnotherUser(Logs() + L"\\{1234-ABCD}.txt");

    const auto result = Run();
    const std::wstring log = Logs() + L"\\{1234-ABCD}_2.txt";
    EXPECT_EQ(result.LogFile, log);
    EXPECT_EQ(eval_.LastLogFiles(), std::vector<std::wstring>{log});
    EXPECT_EQ(result.FileCount, 1u);
    EXPECT_EQ(Section(log, L"Files_Added"), std::vector<std::wstring>{File(L"app.exe")});
    EXPECT_TRUE(File_Exists(Logs() + L"\\{1234-ABCD}_2.reg"));
    EXPECT_EQ(Section(Logs() + L"\\{1234-ABCD}.txt", L"Files_Added"), planted.FilesAdded);
}

TEST_F(RawLogEvaluation, ChildWithItsOwnEntryGetsItsOwnLogEvenWhenItsParentEndedFirst) {
    // 100 (entry) -> 200 (ended early: no raw log, no undo file) -> 300 (entry) -> 400
    //                                                           \-> 500
    const std::wstring p100 = Proc(L"100"), p200 = Proc(L"100\\200"), p300 = Proc(L"100\\200\\300"),
                       p400 = Proc(L"100\\200\\300\\400"), p500 = Proc(L"100\\200\\500");
    Proc(L"100\\.hidden");
    for (const auto* name : {L"outer.dll", L"inner.dll", L"helper.dll", L"sibling.dll", L"hidden.dll"}) Make(name);
    RawLog(p100, {File(L"outer.dll")});
    Undo(p100, Entry(1, L"Outer", L"Outer Program"));
    RawLog(p300, {File(L"inner.dll")});
    Undo(p300, Entry(2, L"Inner", L"Inner Runtime"));
    RawLog(p400, {File(L"helper.dll")});
    RawLog(p500, {File(L"sibling.dll")});
    RawLog(Raw() + L"\\100\\.hidden", {File(L"hidden.dll")});

    const auto result = Run();
    EXPECT_EQ(result.InstallEntriesCreated, 2u);
    EXPECT_EQ(result.LogFile, Logs() + L"\\OUTER.txt");  // taken while one entry was counted
    EXPECT_EQ(result.DisplayName, L"Outer Program");
    EXPECT_EQ(result.FileCount, 4u);
    EXPECT_EQ(Section(Logs() + L"\\OUTER.txt", L"Files_Added"),
              (std::vector<std::wstring>{File(L"outer.dll"), File(L"sibling.dll")}));
    EXPECT_EQ(Section(Logs() + L"\\INNER.txt", L"Files_Added"),
              (std::vector<std::wstring>{File(L"helper.dll"), File(L"inner.dll")}));
    EXPECT_EQ(Section(Logs() + L"\\INNER.txt", L"UninstallFullKeys"), std::vector<std::wstring>{UNINSTALL_UPPER + L"INNER"});
    EXPECT_EQ(eval_.LastLogFiles(), (std::vector<std::wstring>{Logs() + L"\\OUTER.txt", Logs() + L"\\INNER.txt"}));
}

TEST_F(RawLogEvaluation, NoLogWithoutAnEntryThatCounts) {
    const struct {
        const wchar_t* what;
        bool systemComponent;
        bool withEntry;
    } cases[] = {{L"system component", true, true}, {L"no entry", false, false}};
    for (const auto& c : cases) {
        const std::wstring root = Proc(L"100");
        Make(L"a.dll");
        RawLog(root, {File(L"a.dll")});
        Undo(root, c.withEntry ? Entry(1, L"Sys", L"Hidden Part") : Block(1, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\X", L"@=-"));
        if (c.systemComponent) Reg_WriteInteger(HKEY_LOCAL_MACHINE, UNINSTALL + L"\\Sys", L"SystemComponent", 1);
        const auto result = Run();
        EXPECT_EQ(result.InstallEntriesCreated, 0u) << c.what;
        EXPECT_EQ(result.FileCount, 0u) << c.what;
        EXPECT_TRUE(result.LogFile.empty()) << c.what;
        EXPECT_FALSE(Folder_Exists(Logs())) << c.what;
        EXPECT_TRUE(eval_.LastEvaluationComplete()) << c.what;
        eval_.Clear_RAW_Log();
        EXPECT_FALSE(Folder_Exists(root)) << c.what;
    }
}

TEST_F(RawLogEvaluation, RenamesFollowTheRecordOrderAndKeepOldNamesThatStillExist) {
    ASSERT_TRUE(::CreateDirectoryW(File(L"Old").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(File(L"New").c_str(), nullptr));
    Make(L"New\\moved.dll");       // written into Old, then Old became New
    Make(L"Old\\again.dll");       // written after the rename into a new Old
    Make(L"Old\\stayed.dll");      // written before the rename, still under its old name
    Make(L"final.exe");            // setup.tmp renamed to final.exe
    Make(L"locked.dll");           // pending.tmp waits to replace locked.dll at reboot
    Make(L"pending.tmp");
    const std::wstring root = Proc(L"100");
    RawLog(root, {File(L"Old\\moved.dll"), File(L"Old\\stayed.dll"), File(L"setup.tmp"),
                  L"<-" + zqtest::DeviceForm(File(L"setup.tmp")), L"->" + zqtest::DeviceForm(File(L"final.exe")),
                  L"<#" + zqtest::DeviceForm(File(L"Old")), L"[00100]#>" + zqtest::DeviceForm(File(L"New")),
                  File(L"Old\\again.dll"), File(L"pending.tmp"),
                  L"<-" + zqtest::DeviceForm(File(L"pending.tmp")), L"->" + zqtest::DeviceForm(File(L"locked.dll")),
                  L"<-\\Device\\NoSuchVolume\\x.tmp", L"->\\Device\\NoSuchVolume\\x.dll"});
    Undo(root, Entry(1, L"Renamer", L"Renamer"));

    Run();
    const std::wstring log = Logs() + L"\\RENAMER.txt";
    EXPECT_EQ(Section(log, L"Files_Added"),
              (std::vector<std::wstring>{File(L"final.exe"), File(L"locked.dll"), File(L"New\\moved.dll"),
                                         File(L"Old\\again.dll"), File(L"Old\\stayed.dll"), File(L"pending.tmp")}));
    EXPECT_EQ(Section(log, L"ReplaceFilesOnReboot"), std::vector<std::wstring>{File(L"pending.tmp")});
}

// A path named again in another spelling is listed as its list first named it: a rename's
// own spelling where the rename is the first naming of that list, a name moved by a folder
// rename as its first naming before the rename.
TEST_F(RawLogEvaluation, EachListKeepsTheSpellingThatFirstNamedAPath) {
    ASSERT_TRUE(::CreateDirectoryW(File(L"Old").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(File(L"New").c_str(), nullptr));
    Make(L"Data.BIN");
    Make(L"Target.dll");
    Make(L"New\\a.dat");
    const std::wstring root = Proc(L"100");
    RawLog(root, {File(L"Data.BIN"), File(L"Target.dll"), File(L"Old\\A.dat"), File(L"data.bin"), File(L"OLD\\a.DAT"),
                  L"<-" + zqtest::DeviceForm(File(L"DATA.bin")), L"->" + zqtest::DeviceForm(File(L"target.DLL")),
                  L"<#" + zqtest::DeviceForm(File(L"Old")), L"#>" + zqtest::DeviceForm(File(L"New"))});
    Undo(root, Entry(1, L"Speller", L"Speller"));

    Run();
    const std::wstring log = Logs() + L"\\SPELLER.txt";
    EXPECT_EQ(Section(log, L"Files_Added"),
              (std::vector<std::wstring>{File(L"Data.BIN"), File(L"New\\A.dat"), File(L"Target.dll")}));
    EXPECT_EQ(Section(log, L"ReplaceFilesOnReboot"), std::vector<std::wstring>{File(L"DATA.bin")});
}

TEST_F(RawLogEvaluation, DevicePathsBecomeDosPaths) {
    const std::wstring c = zqtest::DeviceForm(L"C:\\");
    ASSERT_FALSE(c.empty());
    const struct {
        std::wstring in, out;
    } cases[] = {
        {c + L"dir\\file.txt", L"C:\\dir\\file.txt"},
        {L"\\" + c + L"dir", L"C:\\dir"},
        {c.substr(0, c.size() - 1), L"C:\\"},
        {L"\\Device\\NoSuchVolume\\dir", L""},
        {L"relative", L""},
    };
    for (const auto& t : cases) EXPECT_EQ(DevicePathToDosPath(t.in), t.out) << t.in;
    EXPECT_EQ(TodayStamp().size(), 8u);
}

TEST_F(RawLogEvaluation, SecondRecordingOfTheSameProgramMergesWithTheFirst) {
    ::CreateDirectoryW(Logs().c_str(), nullptr);
    InstallationLog old;
    old.Services = {L"OldSvc"};
    old.FilesAdded = {File(L"old.dll")};
    old.ReplaceFilesOnReboot = {File(L"old.tmp")};
    ASSERT_TRUE(InstallLog_Write(Logs() + L"\\TOOL.txt", old));
    ASSERT_TRUE(zqtest::write_file(Logs() + L"\\TOOL.reg",
                                   Utf16Bytes(L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\S\\Old]\r\n"
                                              L"\"Before\"=-\r\n\r\n",
                                              true)));
    const std::wstring root = Proc(L"100");
    Make(L"new.dll", 10);
    RawLog(root, {File(L"new.dll")});
    Undo(root, Entry(5, L"Tool", L"Tool 2") +
                   Block(4, L"HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\NewSvc", L"\"ImagePath\"=-"));

    const auto result = Run();
    const std::wstring log = Logs() + L"\\TOOL.txt";
    EXPECT_EQ(Section(log, L"Services"), (std::vector<std::wstring>{L"NewSvc", L"OldSvc"}));
    EXPECT_EQ(Section(log, L"Files_Added"), (std::vector<std::wstring>{File(L"new.dll"), File(L"old.dll")}));
    EXPECT_EQ(Section(log, L"ReplaceFilesOnReboot"), std::vector<std::wstring>{File(L"old.tmp")});
    EXPECT_EQ(Section(log, L"Registry").size(), 3u);
    EXPECT_EQ(result.FileCount, 3u);
    EXPECT_EQ(result.RegistryCount, 3u);
    EXPECT_EQ(result.TotalBytes, 10u);  // only what this recording found
    const std::wstring undo = ReadUtf16(Logs() + L"\\TOOL.reg");
    EXPECT_LT(undo.find(L"\\Uninstall\\Tool]"), undo.find(L"[HKEY_USERS\\S\\Old]"));
}

TEST_F(RawLogEvaluation, LogNamesAreCleanAndFallbackNamesPickAFreeNumber) {
    ::CreateDirectoryW(Logs().c_str(), nullptr);
    for (int n = 0; n <= 5; ++n) {
        const std::wstring base = Logs() + L"\\log_PID100_" + std::to_wstring(n);
        ASSERT_TRUE(zqtest::write_file(base + (n == 3 ? L".reg" : L".txt"), "x"));
    }
    eval_.RandomNumber = [] { return 5u; };
    const struct {
        const wchar_t* key;
        const wchar_t* displayName;
        const wchar_t* log;
    } cases[] = {
        {L"CON", L"Console Tool", L"_CON"},
        {L"My\tApp:1", L"x", L"MYAPP1"},
        {L"?*", L"Name:\x01", L"Name"},
        {L"<|>", L"   ", L"log_PID100_6"},  // a blank DisplayName is no name
    };
    for (const auto& c : cases) {
        const std::wstring root = Proc(L"100");
        Make(L"f.dll");
        RawLog(root, {File(L"f.dll")});
        Undo(root, Entry(1, c.key, c.displayName));
        const auto result = Run();
        EXPECT_EQ(result.LogFile, Logs() + L"\\" + c.log + L".txt") << c.key;
        EXPECT_TRUE(File_Exists(Logs() + L"\\" + c.log + L".txt")) << c.key;
        eval_.Clear_RAW_Log();
        Reg_DeleteKey(HKEY_LOCAL_MACHINE, UNINSTALL + L"\\" + c.key);
    }
    EXPECT_EQ(Section(Logs() + L"\\log_PID100_6.txt", L"DisplayNames"), std::vector<std::wstring>{});
}

TEST_F(RawLogEvaluation, UndoBlocksJoinNewestFirstAcrossTheSubTree) {
    const std::wstring root = Proc(L"100"), child = Proc(L"100\\200"), grandchild = Proc(L"100\\200\\300");
    Make(L"f.dll");
    RawLog(root, {File(L"f.dll")});
    // The setup set V (saving the state before the installation), its child changed V again
    // later, and an older-format file of the grandchild has no numbers at all.
    Undo(root, Entry(40, L"Multi", L"Multi") + Block(10, L"HKEY_USERS\\S\\K", L"\"V\"=\"original\""));
    Undo(child, Block(30, L"HKEY_USERS\\S\\K", L"\"V\"=\"by setup\"") +
                    L"[HKEY_USERS\\S\\Unnumbered]\r\n\"U\"=-\r\n\r\n" +
                    Block(20, L"HKEY_USERS\\S\\K", L"\"W\"=dword:00000001"));
    ASSERT_TRUE(zqtest::write_file(grandchild + L"\\undo.reg",
                                   Utf16Bytes(L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\S\\Old]\r\n"
                                              L"\"O\"=hex:01,02,\\\r\n  03\r\n\r\n",
                                              true)));
    Run();
    const std::wstring undo = ReadUtf16(Logs() + L"\\MULTI.reg");
    std::vector<size_t> at;
    for (const auto* text : {L"\"DisplayName\"=-", L"\"V\"=\"by setup\"", L"\"U\"=-", L"\"W\"=dword", L"\"V\"=\"original\"",
                             L"\"O\"=hex:01,02,\\\r\n  03"})
        at.push_back(undo.find(text));
    for (size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::wstring::npos) << i;
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << std::string(undo.begin(), undo.end());
    EXPECT_EQ(undo.find(UNDO_SEQUENCE_PREFIX), std::wstring::npos);
}

TEST_F(RawLogEvaluation, UndoBlocksTheReadingDoesNotUnderstandAreCounted) {
    const struct {
        const wchar_t* text;
        size_t good, bad;
    } cases[] = {
        {L"[HKEY_USERS\\S\\A]\r\n\"x\"=-\r\n\r\n", 1, 0},
        {L"[HKEY_USERS\\S\\A\r\n\"x\"=-\r\n\r\n[HKEY_USERS\\S\\B]\r\n@=-\r\n", 1, 1},          // no bracket
        {L"\"stray\"=-\r\n[HKEY_USERS\\S\\B]\r\n\"y\"=\"ok\"\r\n", 1, 1},                        // value before a key
        {L"[HKEY_USERS\\S\\A]\r\n\"x\"=hex:01,\\\r\n\r\n[HKEY_USERS\\S\\B]\r\n@=-\r\n", 1, 1},   // cut continuation
        {L"[HKEY_USERS\\S\\A]\r\n\"x\"=dword:123456789\r\n[HKEY_USERS\\S\\B]\r\n@=-\r\n", 1, 1}, // dword too long
        {L"[HKEY_USERS\\S\\A]\r\ngarbage\r\n[-HKEY_USERS\\S\\B]\r\n", 1, 1},
        {L"[NOT_A_ROOT\\A]\r\n@=-\r\n[HKEY_USERS\\S\\B]\r\n\"q\\\"x\"=hex(2):41,00\r\n", 1, 1},
        {L"[HKEY_USERS\\S\\A]\r\n\"x\"=hex:01,0", 1, 0},  // complete without a last line end
        {L"[HKEY_USERS\\S\\A]\r\n\"x\"=hex:01,\\", 0, 1},  // cut at the end of the file
        // Read as every reader of undo files reads them: an escape that one reader takes for a
        // line break, a key followed by more, a lone CR.
        {L"[HKEY_USERS\\S\\A]\r\n\"a\\nb\"=-\r\n[HKEY_USERS\\S\\B]\r\n@=-\r\n", 1, 1},
        {L"[HKEY_USERS\\S\\A]junk\r\n\"x\"=-\r\n[HKEY_USERS\\S\\B]\r\n@=-\r\n", 1, 1},
        {L"[HKEY_USERS\\S\\A]\r\n\"x\"=-\r\"y\"=-\r\n[HKEY_USERS\\S\\B]\r\n@=-\r\n", 1, 1},
    };
    for (const auto& c : cases) {
        size_t bad = 0;
        const auto blocks = UndoReg_ParseBlocks(c.text, &bad);
        EXPECT_EQ(blocks.size(), c.good) << c.text;
        EXPECT_EQ(bad, c.bad) << c.text;
    }

}

namespace {

std::string Narrow(const std::wstring& ascii) {
    std::string out;
    for (wchar_t c : ascii) out.push_back(static_cast<char>(c));
    return out;
}

std::string SwappedUnits(std::string bytes) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to) {
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// A recording one of whose files cannot be read whole (an undo file or a raw log damaged,
// cut, or in another encoding than its writer's) is the only record of what the setup did:
// it stays as it is, the evaluation is not complete, the result names it, and no log is made
// of the rest of it. Each case damages one file of a recording that is evaluated otherwise.
TEST_F(RawLogEvaluation, ARecordingThatCannotBeReadWholeIsKeptAndGivesNoLog) {
    enum Target { RootLog, RootUndo, ChildLog };
    Make(L"f.dll");
    Make(L"c.dll");
    Make(L"app");  // what a cut line would name
    const std::wstring head = L"+00100\\00004 \\Device\\HarddiskVolume1\\setup.exe\r\n";
    const std::wstring soundLog = head + File(L"f.dll") + L"\r\n" + File(L"app") + L"\r\n";
    const std::wstring undoHead = L"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n";
    const std::wstring entry = Entry(3, L"Kept", L"Kept App");
    const std::wstring soundUndo = undoHead + entry + Block(1, L"HKEY_USERS\\S\\Good", L"\"g\"=-");
    auto bytes = [](const std::wstring& text) { return Utf16Bytes(text, false); };
    const std::wstring cutEntry = entry.substr(0, entry.find(L"\"DisplayName\"") + 5);
    const struct {
        const char* what;
        Target target;
        std::string damaged;
    } cases[] = {
        {"undo file cut inside its first block", RootUndo, bytes(undoHead + cutEntry)},
        {"undo file with a NUL in a key line", RootUndo,
         bytes(Replaced(soundUndo, L"\\Uninstall\\", std::wstring(L"\\Unin\0stall\\", 12)))},
        {"undo file with a later block damaged", RootUndo,
         bytes(undoHead + entry + UndoReg_SequenceLine(2) + L"[HKEY_USERS\\S\\Bad]\r\n\"x\"=hex:01,\\\r\n\r\n" +
               Block(1, L"HKEY_USERS\\S\\Good", L"\"g\"=-"))},
        {"undo file cut inside a character", RootUndo, bytes(soundUndo) + "\x41"},
        {"raw log of NULs", RootLog, std::string(256, '\0')},
        {"raw log empty", RootLog, std::string()},
        {"raw log in UTF-16BE", RootLog, SwappedUnits(bytes(soundLog))},
        {"raw log behind a UTF-8 mark", RootLog, "\xEF\xBB\xBF" + Narrow(soundLog)},
        {"raw log with CR line ends", RootLog, bytes(Replaced(soundLog, L"\r\n", L"\r"))},
        {"raw log with LF line ends", RootLog, bytes(Replaced(soundLog, L"\r\n", L"\n"))},
        {"raw log cut inside its first line", RootLog, bytes(head.substr(0, 20))},
        {"raw log cut inside a later line", RootLog, bytes(soundLog.substr(0, soundLog.size() - 4))},
        {"raw log cut inside a character", RootLog, bytes(soundLog) + "\x41"},
        {"raw log with a NUL in a line", RootLog, bytes(Replaced(soundLog, L"f.dll", std::wstring(L"f\0dll", 5)))},
        {"child's raw log cut in half a rename", ChildLog,
         bytes(head + File(L"c.dll") + L"\r\n<-" + zqtest::DeviceForm(File(L"f.dll")) + L"\r\n->" +
               zqtest::DeviceForm(File(L"ne")))},
    };
    uint32_t pid = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring root = Proc(std::to_wstring(++pid)), child = Proc(std::to_wstring(pid) + L"\\200");
        ASSERT_TRUE(zqtest::write_file(root + L"\\log.txt", bytes(soundLog)));
        ASSERT_TRUE(zqtest::write_file(root + L"\\undo.reg", bytes(soundUndo)));
        ASSERT_TRUE(zqtest::write_file(child + L"\\log.txt", bytes(head + File(L"c.dll") + L"\r\n")));
        const std::wstring damaged = c.target == RootLog    ? root + L"\\log.txt"
                                     : c.target == RootUndo ? root + L"\\undo.reg"
                                                            : child + L"\\log.txt";
        ASSERT_TRUE(zqtest::write_file(damaged, c.damaged));

        const auto result = Run(pid);
        EXPECT_EQ(result.UnreadableRecording, root);
        EXPECT_EQ(eval_.LastUnreadable(), std::vector<std::wstring>{damaged});
        EXPECT_FALSE(eval_.LastEvaluationComplete());
        EXPECT_TRUE(eval_.LastLogFiles().empty());
        EXPECT_TRUE(result.LogFile.empty());
        EXPECT_EQ(result.FileCount + result.RegistryCount + result.InstallEntriesCreated, 0u);
        EXPECT_FALSE(File_Exists(Logs() + L"\\KEPT.txt"));
        EXPECT_FALSE(File_Exists(Logs() + L"\\KEPT.reg"));
        eval_.Clear_RAW_Log();
        EXPECT_EQ(zqtest::read_file(damaged), c.damaged);
        EXPECT_TRUE(File_Exists(root + L"\\undo.reg"));
        EXPECT_FALSE(File_Exists(root + L"\\hasuninstallentry.txt"));  // as it was found
    }

    // The same recording whole, in each form the driver and the listener write it, is
    // evaluated and cleared.
    const struct {
        const char* what;
        std::string log;
        size_t files;  // with the child's
    } sound[] = {
        {"as the driver writes it", bytes(soundLog), 3},
        {"with a byte-order mark", Utf16Bytes(soundLog, true), 3},
        {"of a process that wrote nothing", bytes(L"+99999\\00100 \r\n"), 1},
    };
    for (const auto& c : sound) {
        SCOPED_TRACE(c.what);
        const std::wstring root = Proc(std::to_wstring(++pid)), child = Proc(std::to_wstring(pid) + L"\\200");
        ASSERT_TRUE(zqtest::write_file(root + L"\\log.txt", c.log));
        ASSERT_TRUE(zqtest::write_file(root + L"\\undo.reg", bytes(soundUndo)));
        ASSERT_TRUE(zqtest::write_file(child + L"\\log.txt", bytes(head + File(L"c.dll") + L"\r\n")));
        const auto result = Run(pid);
        EXPECT_TRUE(result.UnreadableRecording.empty());
        EXPECT_TRUE(eval_.LastUnreadable().empty());
        EXPECT_TRUE(eval_.LastEvaluationComplete());
        EXPECT_EQ(result.InstallEntriesCreated, 1u);
        EXPECT_EQ(result.RegistryCount, 2u);
        EXPECT_EQ(Section(Logs() + L"\\KEPT.txt", L"Files_Added").size(), c.files);
        eval_.Clear_RAW_Log();
        EXPECT_FALSE(Folder_Exists(root));
        ASSERT_TRUE(::DeleteFileW((Logs() + L"\\KEPT.txt").c_str()));
        ASSERT_TRUE(::DeleteFileW((Logs() + L"\\KEPT.reg").c_str()));
    }
}

TEST_F(RawLogEvaluation, RawRecordingStaysUntilItsLogIsWritten) {
    const std::wstring root = Proc(L"100");
    Make(L"f.dll");
    RawLog(root, {File(L"f.dll")});
    Undo(root, Entry(1, L"Keep", L"Keep"));

    // The logs folder cannot be made (a file stands in its place).
    ASSERT_TRUE(zqtest::write_file(Logs(), "not a folder"));
    Run();
    EXPECT_FALSE(eval_.LastEvaluationComplete());
    eval_.Clear_RAW_Log();
    EXPECT_TRUE(File_Exists(root + L"\\log.txt"));
    ASSERT_TRUE(::DeleteFileW(Logs().c_str()));

    // A stopped evaluation writes nothing and keeps the recording.
    std::atomic<bool> stop{true};
    WorkContext stopped = WorkContext::Unattended();
    stopped.SetStopFlag(&stop);
    eval_.RawLogFile_Auswerten(Root(), stopped);
    EXPECT_FALSE(Folder_Exists(Logs()));
    eval_.Clear_RAW_Log();
    EXPECT_TRUE(File_Exists(root + L"\\log.txt"));

    // Kept for debugging, and for the evaluation after a pending reboot.
    Run();
    EXPECT_TRUE(eval_.LastEvaluationComplete());
    Reg_WriteInteger(HKEY_LOCAL_MACHINE, PRODUCT_KEY, L"Logger_DebugMode", 1);
    eval_.Clear_RAW_Log();
    EXPECT_TRUE(File_Exists(root + L"\\log.txt"));
    Reg_WriteInteger(HKEY_LOCAL_MACHINE, PRODUCT_KEY, L"Logger_DebugMode", 0);
    eval_.RebootPending = true;
    eval_.Clear_RAW_Log();
    EXPECT_TRUE(File_Exists(root + L"\\log.txt"));
    eval_.RebootPending = false;
    eval_.Clear_RAW_Log();
    EXPECT_FALSE(Folder_Exists(root));
}

// Blocks that wait in an undo file's journal, left by a logger that was killed or still held
// by this one for a process it records, are evaluated: the journal goes into the file first,
// newest first, and a journal held open does not keep the recording from being deleted.
TEST_F(RawLogEvaluation, BlocksWaitingInAJournalAreEvaluated) {
    zqtest::ScratchKey key;
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.path(), L"Saved", L"before"));
    const std::wstring below = zqtest::ProcessUserSid() + L"\\" + key.path();
    const std::wstring kernel = L"\\REGISTRY\\USER\\" + below;
    struct Case {
        const char* what;
        bool killed;
        uint32_t pid;
        std::wstring entry;
    } cases[] = {{"left by a killed logger", true, 100, L"Killed"}, {"held by this logger", false, 200, L"Held"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring root = Proc(std::to_wstring(c.pid));
        RawLog(root, {});
        Undo(root, Entry(5, c.entry, c.entry + L" App"));
        const std::wstring undo = root + L"\\undo.reg";
        if (c.killed) {
            // Saved and never folded, as a kill leaves it.
            TRegBlockJournal journal(undo);
            ASSERT_TRUE(journal.SaveValue(HKEY_USERS, below, L"Saved", RegView::Default, UndoReg_SequenceLine(7)));
        } else {
            ASSERT_TRUE(SaveValueState(undo, kernel, L"Saved"));
        }
        ASSERT_TRUE(File_Exists(undo + L".journal"));

        const auto result = Run(c.pid);
        EXPECT_EQ(result.InstallEntriesCreated, 1u);
        EXPECT_EQ(result.RegistryCount, 2u);
        EXPECT_FALSE(File_Exists(undo + L".journal"));
        std::wstring upper = c.entry;
        for (auto& ch : upper) ch = static_cast<wchar_t>(std::towupper(ch));
        const std::wstring reg = ReadUtf16(Logs() + L"\\" + upper + L".reg");
        const size_t saved = reg.find(L"[HKEY_USERS\\" + below + L"]\r\n\"Saved\"=\"before\"\r\n");
        EXPECT_NE(saved, std::wstring::npos) << reg;
        EXPECT_LT(saved, reg.find(L"\\Uninstall\\" + c.entry + L"]")) << "newest first";
        EXPECT_NE(ReadUtf16(undo).find(L"\"Saved\"=\"before\""), std::wstring::npos) << "the raw file holds it too";

        if (!c.killed) {
            // The process is still recorded and saves again; the recording goes all the same.
            ASSERT_TRUE(SaveValueState(undo, kernel, L"Again"));
            eval_.Clear_RAW_Log();
            EXPECT_FALSE(Folder_Exists(root));
        }
    }
}

// Another user of the computer adds to a recording while it runs: a process folder whose raw
// log names five files of a folder the setup never touched and whose undo file would set a
// debugger for sethc.exe, and a journal with a Run value beside the setup's own undo file.
// Each is taken only when it belongs to the recording's owner (the owner of its top folder)
// or an administrative account (the driver's raw logs); everything else is left out of the
// log and named. Owners come from the table, as Wine keeps none.
TEST_F(RawLogEvaluation, OnlyWhatTheRecordingsOwnerOrAnAdministratorWroteIsTaken) {
    const std::wstring ifeoKey =
        L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\sethc.exe";
    const std::wstring run = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::wstring debuggerItem = L"MACHINE\\" + ifeoKey + L"\\\\*VAL*\\\\Debugger";
    const std::wstring runItem = L"MACHINE\\" + run + L"\\\\*VAL*\\\\Planted";
    const std::wstring other = dir_ / L"other";
    ASSERT_TRUE(::CreateDirectoryW(other.c_str(), nullptr));
    std::vector<std::wstring> unrelated;
    for (int i = 1; i <= 5; ++i) {
        unrelated.push_back(other + L"\\doc" + std::to_wstring(i) + L".txt");
        ASSERT_TRUE(zqtest::write_file(unrelated.back(), "precious"));
    }
    const std::wstring recorder = zqtest::ProcessUserSid();
    ASSERT_FALSE(recorder.empty());
    enum Owner { Recorder, Other, System, Admins };
    auto sddl = [&](Owner o) -> std::wstring {
        const std::wstring sid = o == Recorder ? recorder
                                 : o == System ? std::wstring(L"SY")
                                 : o == Admins ? std::wstring(L"BA")
                                               : std::wstring(L"S-1-5-21-10-20-30-1002");
        return L"O:" + sid + L"D:(A;;FA;;;" + sid + L")";
    };
    struct Case {
        const char* what;
        Owner folder, log, undo, journal;  // of the planted process folder 4242 and its files
        bool filesIn, debuggerIn, runIn;
        std::vector<std::wstring> leftOut;  // below the recording 100
    } cases[] = {
        {"all planted by another user", Other, Other, Other, Other, false, false, false, {L"undo.reg.journal", L"4242\\"}},
        {"files of another user in the recording's folders", Recorder, Other, Other, Other, false, false, false,
         {L"undo.reg.journal", L"4242\\undo.reg", L"4242\\log.txt"}},
        {"another user's folder holding the owner's files", Other, Recorder, Recorder, Recorder, false, false, true,
         {L"4242\\"}},
        {"all the recording owner's", Recorder, Recorder, Recorder, Recorder, true, true, true, {}},
        {"a raw log of the driver and a journal of an administrator", Recorder, System, Recorder, Admins, true, true,
         true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring root = Proc(L"100"), planted = Proc(L"100\\4242");
        Make(L"app.exe", 10);
        RawLog(root, {File(L"app.exe")});
        Undo(root, Entry(20, L"{1234-abcd}", L"My App"));
        RawLog(planted, unrelated);
        Undo(planted, Block(30, L"HKEY_LOCAL_MACHINE\\" + ifeoKey, L"\"Debugger\"=-"));
        {
            // Saved and never folded, as a kill leaves it.
            TRegBlockJournal journal(root + L"\\undo.reg");
            ASSERT_TRUE(journal.SaveValue(HKEY_LOCAL_MACHINE, run, L"Planted", RegView::Default, UndoReg_SequenceLine(40)));
        }
        zqtest::SecurityTable owners;
        owners.Set(root, sddl(Recorder));
        owners.Set(planted, sddl(c.folder));
        owners.Set(planted + L"\\log.txt", sddl(c.log));
        owners.Set(planted + L"\\undo.reg", sddl(c.undo));
        owners.Set(root + L"\\undo.reg.journal", sddl(c.journal));

        const auto result = Run();
        const std::wstring log = Logs() + L"\\{1234-ABCD}.txt";
        ASSERT_EQ(result.LogFile, log);
        const auto files = Section(log, L"Files_Added");
        EXPECT_TRUE(std::find(files.begin(), files.end(), File(L"app.exe")) != files.end());
        for (const auto& f : unrelated)
            EXPECT_EQ(std::find(files.begin(), files.end(), f) != files.end(), c.filesIn) << Text_ToAnsiCodePage(f);
        const auto registry = Section(log, L"Registry");
        auto listed = [&](const std::wstring& item) {
            return std::any_of(registry.begin(), registry.end(),
                               [&](const std::wstring& r) { return Text_CompareOrdinalNoCase(r, item) == 0; });
        };
        EXPECT_EQ(listed(debuggerItem), c.debuggerIn);
        EXPECT_EQ(listed(runItem), c.runIn);
        const std::wstring undo = ReadUtf16(Logs() + L"\\{1234-ABCD}.reg");
        EXPECT_EQ(undo.find(L"\"Debugger\"") != std::wstring::npos, c.debuggerIn);
        EXPECT_EQ(undo.find(L"\"Planted\"") != std::wstring::npos, c.runIn);
        std::vector<std::wstring> expected;
        for (const auto& item : c.leftOut) expected.push_back(root + L"\\" + item);
        EXPECT_EQ(eval_.LastLeftOut(), expected);

        // The next case starts from nothing: no recording, no log to merge with.
        eval_.Clear_RAW_Log();
        ::DeleteFileW((root + L"\\undo.reg.journal").c_str());
        DeleteFolderContents(Raw());
        ::RemoveDirectoryW(root.c_str());
        ASSERT_FALSE(Folder_Exists(root));
        DeleteFolderContents(Logs());
    }
    for (const auto& f : unrelated) EXPECT_TRUE(File_Exists(f));
}

// A top folder of the recording's name that another user made holds only what that user put
// there: nothing of it is read, it is named, and it stays where it is.
TEST_F(RawLogEvaluation, ARecordingFolderOfAnotherUserGivesNothing) {
    const std::wstring root = Proc(L"100");
    Make(L"app.exe", 10);
    RawLog(root, {File(L"app.exe")});
    Undo(root, Entry(20, L"{1234-abcd}", L"My App"));
    zqtest::SecurityTable owners;
    owners.OwnedByAnotherUser(root);

    const auto result = Run();
    EXPECT_EQ(result.InstallEntriesCreated, 0u);
    EXPECT_EQ(result.FileCount, 0u);
    EXPECT_FALSE(File_Exists(Logs() + L"\\{1234-ABCD}.txt"));
    EXPECT_EQ(eval_.LastLeftOut(), std::vector<std::wstring>{root + L"\\"});
    EXPECT_FALSE(File_Exists(root + L"\\hasuninstallentry.txt"));
    eval_.Clear_RAW_Log();
    EXPECT_TRUE(File_Exists(root + L"\\log.txt"));

    // The same folder, another user's only from the first look on (as when it changed hands
    // between the check and the walk): nothing read, and the recording is kept as well.
    SecurityReader table = Security_Reader();
    int looks = 0;
    Security_Reader() = [&](const std::wstring& path) -> std::optional<ObjectSecurity> {
        if (Text_CompareOrdinalNoCase(path, root) == 0 && looks++ == 0) return ObjectSecurity_FromSddl(L"O:BAD:");
        return table(path);
    };
    const auto second = Run();
    Security_Reader() = table;
    EXPECT_EQ(second.InstallEntriesCreated, 0u);
    EXPECT_FALSE(eval_.LastEvaluationComplete());
    eval_.Clear_RAW_Log();
    EXPECT_TRUE(File_Exists(root + L"\\log.txt"));
}

namespace {

// The kill test runs this program again with the child's test and this variable set to
// "<undo file>|<key below HKEY_CURRENT_USER>".
constexpr wchar_t kUndoChildVariable[] = L"ZQTEST_UNDO_KILL_CHILD";
constexpr int kUndoChildValues = 400;

std::wstring UndoChildValue(int i) { return L"v" + std::to_wstring(i); }

} // namespace

// The child of the kill test: saves the state of one value after another as the listener does
// and changes it, ends the recording now and then, and waits to be killed with a journal open.
TEST(UndoRegKillChild, SavesAndChangesUntilKilled) {
    wchar_t buffer[1024];
    const DWORD n = ::GetEnvironmentVariableW(kUndoChildVariable, buffer, 1024);
    if (n == 0 || n >= 1024) GTEST_SKIP() << "only as the kill test's child";
    const std::wstring given(buffer, n);
    const size_t bar = given.find(L'|');
    ASSERT_NE(bar, std::wstring::npos);
    const std::wstring undo = given.substr(0, bar), key = given.substr(bar + 1);
    const std::wstring kernel = L"\\REGISTRY\\USER\\" + zqtest::ProcessUserSid() + L"\\" + key;
    for (int i = 0; i < kUndoChildValues; ++i) {
        ASSERT_TRUE(SaveValueState(undo, kernel, UndoChildValue(i)));
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key, UndoChildValue(i), L"changed by the setup"));
        if (i % 64 == 63) {
            ASSERT_TRUE(UndoReg_EndRecording(undo));
        }
        ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, key + L"\\progress", L"saved", i + 1));
    }
    ::Sleep(INFINITE);  // killed here at the latest
}

// A logger killed at a random moment leaves every block it saved to the evaluation: the
// child is killed after a random number of saves, and the recording it left is evaluated.
TEST_F(RawLogEvaluation, AKilledLoggerLeavesEveryBlockItSavedToTheEvaluation) {
    zqtest::ScratchKey s;
    const HKEY cu = HKEY_CURRENT_USER;
    for (int i = 0; i < kUndoChildValues; ++i)
        ASSERT_TRUE(Reg_WriteString(cu, s.path(), UndoChildValue(i), L"text " + std::to_wstring(i * 7)));
    const std::wstring root = Proc(L"100");
    RawLog(root, {});
    Undo(root, Entry(1, L"KillTest", L"Kill Test"));
    const std::wstring undo = root + L"\\undo.reg";
    std::mt19937 random(std::random_device{}());
    const int killAfter = std::uniform_int_distribution<int>(1, kUndoChildValues - 1)(random);
    SCOPED_TRACE(killAfter);

    wchar_t self[MAX_PATH + 1] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=UndoRegKillChild.*";
    ASSERT_TRUE(::SetEnvironmentVariableW(kUndoChildVariable, (undo + L"|" + s.path()).c_str()));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                          nullptr, &si, &pi);
    ::SetEnvironmentVariableW(kUndoChildVariable, nullptr);
    ASSERT_TRUE(started);
    const zq::unique_handle process(pi.hProcess), thread(pi.hThread);
    const auto saved = [&] { return Reg_ReadInteger(cu, s.sub(L"progress"), L"saved"); };
    // Asked without a pause, so that the kill lands close behind the chosen save.
    const auto start = std::chrono::steady_clock::now();
    while (saved() < killAfter && std::chrono::steady_clock::now() - start < std::chrono::minutes(2))
        if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) break;
    ASSERT_GE(saved(), killAfter) << "the child ended or hung before";
    ASSERT_TRUE(::TerminateProcess(process.get(), 9));
    ASSERT_EQ(::WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
    const int done = saved();

    const auto result = Run();
    EXPECT_EQ(result.InstallEntriesCreated, 1u);
    EXPECT_GE(result.RegistryCount, static_cast<uint64_t>(done) + 1);
    EXPECT_FALSE(File_Exists(undo + L".journal"));
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(undo, bytes));
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    size_t bad = 0;
    const std::vector<UndoBlock> blocks = UndoReg_ParseBlocks(text, &bad);
    EXPECT_EQ(bad, 0u);
    EXPECT_GE(blocks.size(), static_cast<size_t>(done) + 1);
    // Every save that returned is there once, with the state from before its change.
    const std::wstring reg = ReadUtf16(Logs() + L"\\KILLTEST.reg");
    const auto upper = [](std::wstring text) {
        for (auto& ch : text) ch = static_cast<wchar_t>(std::towupper(ch));
        return text;
    };
    std::set<std::wstring> registry;
    for (const auto& entry : Section(Logs() + L"\\KILLTEST.txt", L"Registry")) registry.insert(upper(entry));
    const std::wstring valuePrefix = L"USER\\" + zqtest::ProcessUserSid() + L"\\" + s.path() + L"\\\\*VAL*\\\\";
    for (int i = 0; i < done; ++i) {
        const std::wstring line = L"\"" + UndoChildValue(i) + L"\"=\"text " + std::to_wstring(i * 7) + L"\"\r\n";
        const size_t at = reg.find(line);
        EXPECT_NE(at, std::wstring::npos) << i;
        EXPECT_EQ(reg.find(line, at + 1), std::wstring::npos) << i << " is there twice";
        EXPECT_EQ(registry.count(upper(valuePrefix + UndoChildValue(i))), 1u) << i;
    }
}

TEST_F(RawLogEvaluation, ExistingLogIsReplacedOnlyByACompleteNewOne) {
    ::CreateDirectoryW(Logs().c_str(), nullptr);
    InstallationLog old;
    old.FilesAdded = {File(L"old.dll")};
    const std::wstring log = Logs() + L"\\LOCKED.txt";
    ASSERT_TRUE(InstallLog_Write(log, old));
    std::vector<BYTE> before;
    ASSERT_TRUE(File_ReadAllBytes(log, before));

    const std::wstring root = Proc(L"100");
    Make(L"f.dll");
    RawLog(root, {File(L"f.dll")});
    Undo(root, Entry(1, L"Locked", L"Locked"));
    {
        // Another program holds the log open: it cannot be replaced now.
        zq::unique_file holder(::CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        Run();
        EXPECT_FALSE(eval_.LastEvaluationComplete());
    }
    std::vector<BYTE> after;
    ASSERT_TRUE(File_ReadAllBytes(log, after));
    EXPECT_EQ(after, before);
    std::vector<std::wstring> leftovers;
    Folder_FindFiles(Logs(), L"*.new", leftovers);
    EXPECT_TRUE(leftovers.empty());
    eval_.Clear_RAW_Log();
    EXPECT_TRUE(Folder_Exists(root));

    Run();  // once the log is free
    EXPECT_TRUE(eval_.LastEvaluationComplete());
    EXPECT_EQ(Section(log, L"Files_Added"), (std::vector<std::wstring>{File(L"f.dll"), File(L"old.dll")}));
}

// ---- Logs compared byte for byte with stored ones ------------------------------------
// The stored logs (tests/watch/data/evaluation/<case>) hold what the evaluation wrote for
// these recordings, in the file's own encoding, with the scratch folder, the time taken
// and the date replaced by %DIR%, %MS% and %DATE%. ZQ_UPDATE_GOLDEN=1 stores them anew.

namespace {

std::wstring SourcePath(const char* variable) {
    const char* v = std::getenv(variable);
    if (!v || !*v) return {};
    std::wstring w;
    for (const char* p = v; *p; ++p) w.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    if (!w.empty() && w[0] == L'\\') w = L"Z:" + w;
    return w;
}

std::string ReadBytes(const std::wstring& file) {
    std::vector<BYTE> bytes;
    if (!File_ReadAllBytes(file, bytes)) return {};
    return std::string(bytes.begin(), bytes.end());
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with) {
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The digits after each occurrence of the head become the placeholder.
void ReplaceNumbersAfter(std::wstring& text, const std::wstring& head, const std::wstring& with) {
    for (size_t at = text.find(head); at != std::wstring::npos; at = text.find(head, at + 1)) {
        const size_t from = at + head.size();
        size_t to = from;
        while (to < text.size() && text[to] >= L'0' && text[to] <= L'9') ++to;
        text.replace(from, to - from, with);
    }
}

// A written file with its varying parts replaced, still in its own encoding: UTF-16LE
// after its mark, else single bytes (the scratch folder's name is plain ASCII).
std::string Normalized(const std::string& bytes, const std::wstring& dir) {
    const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    std::wstring text;
    if (utf16) {
        text.resize(bytes.size() / 2);
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
    } else {
        for (char c : bytes) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    ReplaceAll(text, dir, L"%DIR%");
    ReplaceNumbersAfter(text, L"Install took ms = ", L"%MS%");
    ReplaceNumbersAfter(text, L"InstallDate = ", L"%DATE%");
    if (utf16) return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    std::string out;
    for (wchar_t c : text) out.push_back(static_cast<char>(c));
    return out;
}

} // namespace

class RawLogEvaluationGolden : public RawLogEvaluation {
protected:
    // Every file in the logs folder and the result against the stored case.
    void ExpectStored(const char* name, const Final_LogFile_Information& result) {
        const std::wstring& dir = dir_.path();
        ASSERT_TRUE(std::all_of(dir.begin(), dir.end(), [](wchar_t c) { return c < 0x80; })) << "scratch folder not ASCII";
        std::vector<std::pair<std::wstring, std::string>> produced;
        std::vector<std::wstring> files;
        Folder_FindFiles(Logs(), L"*", files);
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            produced.emplace_back(file.substr(file.find_last_of(L'\\') + 1), Normalized(ReadBytes(file), dir));
        std::wstring summary = L"LogFile=" + result.LogFile + L"\r\nDisplayName=" + result.DisplayName +
                               L"\r\nTotalBytes=" + std::to_wstring(result.TotalBytes) + L"\r\nFileCount=" +
                               std::to_wstring(result.FileCount) + L"\r\nRegistryCount=" +
                               std::to_wstring(result.RegistryCount) + L"\r\nInstallEntriesCreated=" +
                               std::to_wstring(result.InstallEntriesCreated) + L"\r\n";
        for (const auto& log : eval_.LastLogFiles()) summary += L"LastLogFile=" + log + L"\r\n";
        ReplaceAll(summary, dir, L"%DIR%");
        produced.emplace_back(L"result.utf8", Utf8(summary));

        const std::wstring source = SourcePath("ZQ_SOURCE_DIR");
        ASSERT_FALSE(source.empty()) << "ZQ_SOURCE_DIR is not set";
        std::wstring stored = source + L"\\tests\\watch\\data\\evaluation\\";
        for (const char* p = name; *p; ++p) stored.push_back(static_cast<wchar_t>(*p));
        if (const char* update = std::getenv("ZQ_UPDATE_GOLDEN"); update && *update == '1') {
            ::SHCreateDirectoryExW(nullptr, stored.c_str(), nullptr);
            for (const auto& [file, bytes] : produced) ASSERT_TRUE(zqtest::write_file(stored + L"\\" + file, bytes));
            return;
        }
        std::vector<std::wstring> expectedFiles;
        Folder_FindFiles(stored, L"*", expectedFiles);
        EXPECT_EQ(expectedFiles.size(), produced.size()) << name;
        for (const auto& [file, bytes] : produced) {
            const std::wstring path = stored + L"\\" + file;
            ASSERT_TRUE(File_Exists(path)) << Utf8(path);
            EXPECT_EQ(bytes, ReadBytes(path)) << Utf8(file);
        }
    }

    // A file below the files folder, made with its folders (the long form reaches past MAX_PATH).
    void MakeDeep(const std::wstring& relative, size_t size) const {
        const std::wstring path = L"\\\\?\\" + File(relative);
        for (size_t at = path.find(L'\\', 7); at != std::wstring::npos; at = path.find(L'\\', at + 1))
            ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
        ASSERT_TRUE(zqtest::write_file(path, std::string(size, 'd')));
    }
};

// A setup with a child that makes its own entry: renames of files and folders, files gone
// again or deleted, lines the evaluation skips, the same file in other cases, a folder
// listed whole, a path past MAX_PATH, registry blocks of every root and kind, and names
// outside ASCII that the ANSI code page holds.
TEST_F(RawLogEvaluationGolden, TreeWithRenamesAndAnsiNames) {
    if (::GetACP() != 1252) GTEST_SKIP() << "the stored logs are of code page 1252, this is " << ::GetACP();
    for (const auto* folder : {L"App", L"App\\data", L"App\\\x00FC" L"ber", L"Old", L"New", L"runtime"})
        ASSERT_TRUE(::CreateDirectoryW(File(folder).c_str(), nullptr));
    Make(L"App\\app.exe", 1000);
    Make(L"App\\Readme.TXT", 24);
    Make(L"App\\caf\x00E9.dll", 7);
    for (int i = 1; i <= 4; ++i) Make(L"App\\data\\a" + std::to_wstring(i) + L".dat", static_cast<size_t>(i));
    Make(L"App\\\x00FC" L"ber\\Gr\x00F6\x00DF" L"e.ini", 5);
    Make(L"New\\moved.dll", 11);
    Make(L"Old\\again.dll", 12);
    Make(L"Old\\stayed.dll", 13);
    Make(L"final.exe", 14);
    Make(L"locked.dll", 15);
    Make(L"pending.tmp", 16);
    Make(L"child.dll", 17);
    Make(L"runtime\\rt.dll", 18);
    Make(L"runtime\\RT2.dll", 19);
    Make(L"hidden.dll", 20);
    const std::wstring deep = L"App\\" + std::wstring(60, L'L') + L"\\" + std::wstring(60, L'M') + L"\\" +
                              std::wstring(60, L'N') + L"\\" + std::wstring(60, L'O') + L"\\deep.bin";
    MakeDeep(deep, 21);

    const std::wstring p100 = Proc(L"100"), p200 = Proc(L"100\\200"), p300 = Proc(L"100\\200\\300"),
                       p400 = Proc(L"100\\400"), hidden = Proc(L"100\\.hidden");
    (void)p400;  // ended before it wrote anything
    RawLog(p100, {File(L"App\\app.exe"), L"[00100]" + File(L"App\\Readme.TXT"), File(L"APP\\APP.EXE"),
                  File(L"App\\caf\x00E9.dll"), File(L"App\\data\\a1.dat"), File(L"App\\data\\a2.dat"),
                  File(L"App\\data\\gone.dat"), File(L"App\\data\\a4.dat"), File(L"App\\data\\a2.dat"),
                  File(L"App\\\x00FC" L"ber\\Gr\x00F6\x00DF" L"e.ini"), File(L"gone.tmp"), L"-" + File(L"App\\deleted.txt"),
                  L"*comment", L"", Raw() + L"\\100\\log.txt", L"C:\\System Volume Information\\x", File(deep),
                  File(L"Old\\moved.dll"), File(L"Old\\stayed.dll"), File(L"setup.tmp"),
                  L"<-" + zqtest::DeviceForm(File(L"setup.tmp")), L"->" + zqtest::DeviceForm(File(L"final.exe")),
                  L"<#" + zqtest::DeviceForm(File(L"Old")), L"[00100]#>" + zqtest::DeviceForm(File(L"New")),
                  File(L"Old\\again.dll"), File(L"pending.tmp"), L"#>" + File(L"stray"),
                  L"<-" + zqtest::DeviceForm(File(L"pending.tmp")), L"->" + zqtest::DeviceForm(File(L"locked.dll")),
                  L"<-" + zqtest::DeviceForm(File(L"nowhere.tmp")), File(L"App\\data\\a3.dat"),
                  L"<-\\Device\\NoSuchVolume\\x.tmp", L"->\\Device\\NoSuchVolume\\x.dll"});
    // The child's raw log and undo file are large, as those of a real setup are.
    std::vector<std::wstring> bulk = {File(L"App\\data\\a3.dat"), File(L"child.dll"), File(L"App\\CAF\x00C9.DLL"),
                                      File(L"App\\app.exe")};
    for (int i = 0; i < 25; ++i) Make(L"App\\data\\bulk" + std::to_wstring(i) + L".dat", static_cast<size_t>(i));
    for (int i = 0; i < 3000; ++i) bulk.push_back(File(L"App\\data\\bulk" + std::to_wstring(i % 50) + L".dat"));
    RawLog(p200, bulk);
    std::wstring bulkUndo;
    for (int b = 0; b < 2000; ++b)
        bulkUndo += Block(1000 + static_cast<uint64_t>(b), L"HKEY_USERS\\S-1-5-21-1\\Software\\Acme\\Bulk\\K" + std::to_wstring(b / 10),
                          L"\"V" + std::to_wstring(b) + L"\"=dword:0000002a");
    RawLog(p300, {File(L"runtime\\rt.dll"), File(L"runtime\\RT2.dll"), File(L"runtime\\gone.dll")});
    RawLog(hidden, {File(L"hidden.dll")});
    Undo(p100, Entry(50, L"{AB12-cd34}", L" Caf\x00E9 Tool 1.0 ") +
                   Block(40, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme", L"\"Path\"=\"C:\\\\Acme\"") +
                   Block(30, L"HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\AcmeSvc", L"\"ImagePath\"=-") +
                   Block(29, L"HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet002\\Services\\AcmeSvc", L"\"DisplayName\"=-") +
                   Block(25, L"HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\EventLog\\Application\\Acme",
                         L"\"DisplayName\"=-") +
                   Block(20, L"HKEY_USERS\\S-1-5-21-1\\Software\\Acme", L"@=-") +
                   Block(15, L"HKEY_CLASSES_ROOT\\.acme", L"@=\"Acme.File\"") +
                   L"[-HKEY_CURRENT_USER\\Software\\AcmeTemp]\r\n\r\n" +
                   Block(10, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme\\Gr\x00F6\x00DF" L"e",
                         L"\"Gr\x00F6\x00DF" L"e\"=hex:01,02,\\\r\n  03,04\r\n\"q\\\"x\"=dword:00000007"));
    Undo(p200, Block(45, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme", L"\"Version\"=\"1\"") +
                   Block(5, L"HKEY_USERS\\S-1-5-21-1\\Software\\Acme\\Child", L"\"c\"=-") + bulkUndo);
    Undo(p300, Entry(60, L"HelperRT", L"Helper Runtime") +
                   Block(55, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\HelperRT", L"\"x\"=dword:00000001"));
    for (const auto* file : {L"\\log.txt", L"\\undo.reg"}) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(::GetFileAttributesExW((p200 + file).c_str(), GetFileExInfoStandard, &data));
        EXPECT_GT(data.nFileSizeLow, 320u * 1024) << "no longer large";
    }

    ExpectStored("tree", Run());
}

// Names no ANSI code page of the west holds: the log is written in UTF-16.
TEST_F(RawLogEvaluationGolden, UnicodeNamesGiveAUtf16Log) {
    ASSERT_TRUE(::CreateDirectoryW(File(L"\x65E5\x672C").c_str(), nullptr));
    Make(L"\x65E5\x672C\\\x30C7\x30FC\x30BF.txt", 30);
    Make(L"plain.txt", 31);
    const std::wstring root = Proc(L"100");
    RawLog(root, {File(L"\x65E5\x672C\\\x30C7\x30FC\x30BF.txt"), File(L"plain.txt"), File(L"\x65E5\x672C\\gone.txt")});
    Undo(root, Entry(2, L"Uni", L"\x65E5\x672C\x30C4\x30FC\x30EB") +
                   Block(1, L"HKEY_USERS\\S-1-5-21-1\\Software\\\x65E5\x672C", L"\"\x540D\x524D\"=\"x\""));
    ExpectStored("unicode", Run());
}

// A second recording of a program joins the log and undo file of the first (plain ASCII).
TEST_F(RawLogEvaluationGolden, SecondRecordingMergesWithTheFirst) {
    ::CreateDirectoryW(Logs().c_str(), nullptr);
    InstallationLog old;
    old.Services = {L"OldSvc", L"NewSvc"};
    old.FilesAdded = {File(L"old.dll"), File(L"b.dll")};
    old.ReplaceFilesOnReboot = {File(L"old.tmp")};
    old.Registry = {L"USER\\S\\Old\\\\*VAL*\\\\Before"};
    ASSERT_TRUE(InstallLog_Write(Logs() + L"\\TOOL.txt", old));
    ASSERT_TRUE(zqtest::write_file(Logs() + L"\\TOOL.reg",
                                   Utf16Bytes(L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\S\\Old]\r\n"
                                              L"\"Before\"=-\r\n\r\n",
                                              true)));
    const std::wstring root = Proc(L"100");
    Make(L"new.dll", 10);
    Make(L"b.dll", 3);
    Make(L"A.dll", 4);
    RawLog(root, {File(L"new.dll"), File(L"B.DLL"), File(L"A.dll")});
    Undo(root, Entry(5, L"Tool", L"Tool 2") +
                   Block(4, L"HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\NewSvc", L"\"ImagePath\"=-") +
                   Block(3, L"HKEY_USERS\\S\\Old", L"\"Before\"=-"));
    ExpectStored("merge", Run());
}
