// The autostart ratings without a window: the hash of a program file, the join of the
// database to the engine's records, the page's filter and search rules, the file whose
// properties are shown, and new entries.
#include "nogui_AutostartRatings.h"

#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "test_support.h"

#include <gtest/gtest.h>

using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// Builds a checked-by-default node that carries only a display name and a source type. Every other
// field keeps its default, so the filter tests depend on nothing else.
std::unique_ptr<AutoStartNode> Entry(const std::wstring& name, int32_t type, bool checked = true) {
    auto node = std::make_unique<AutoStartNode>();
    node->Data.DisplayName = name;
    node->Data.SourceType = type;
    node->Checked = checked;
    return node;
}

} // namespace

TEST(AutostartRatings, Md5OfKnownTextsAndOfAFile) {
    EXPECT_EQ(Md5_Hex("", 0), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5_Hex("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(Md5_Hex(fox.data(), fox.size()), "9e107d9d372bb6826bd81d3542a419d6");
    // Across the 64-byte blocks and the file's read chunks.
    std::string big(200000, '\0');
    // The i / 251 term breaks the 256-byte period of i * 7, so the bytes do not repeat. Identical
    // digests therefore show that every block was hashed in the right order.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    TempDir dir;
    const std::wstring file = dir / L"prog.exe";
    ASSERT_TRUE(zqtest::write_file(file, big));
    EXPECT_EQ(AutoStart_FileMD5(file), Md5_Hex(big.data(), big.size()));
    // A file that cannot be opened yields an empty digest rather than a failure.
    EXPECT_EQ(AutoStart_FileMD5(dir / L"missing.exe"), "");
}

TEST(AutostartRatings, TheJoinMatchesByHashOrByCompanyAndName) {
    TempDir dir;
    // The paths are upper-cased, so the exe name the join takes from each path is VENDOR.EXE and
    // NAMELESS.EXE, as checked below.
    const std::wstring withCompany = Text_Upper(dir / L"vendor.exe");
    const std::wstring withoutCompany = Text_Upper(dir / L"nameless.exe");
    ASSERT_TRUE(zqtest::write_file(withCompany, "vendor"));
    ASSERT_TRUE(zqtest::write_file(withoutCompany, "nameless"));
    // This is the digest of the bytes written to nameless.exe, so it equals the hash the join
    // computes for that file.
    const std::string hash = Md5_Hex("nameless", 8);
    const std::string otherHash = Md5_Hex("vendor", 6);

    TAutoStartManager st(AutoStartPlaces{});
    const auto add = [&](const std::wstring& name, const std::wstring& path, const std::wstring& company) {
        auto node = Entry(name, AUTOSTART_USER);
        node->Data.FullPath = path;
        node->Data.FileExists = File_Exists(path);
        node->Data.FileCompany = company;
        st.Nodes.push_back(std::move(node));
        return st.Nodes.back().get();
    };
    // Missing gets a path that was never written, so FileExists is false for it. Own shares
    // nameless.exe but is marked as the product's own entry.
    AutoStartNode* vendor = add(L"Vendor", withCompany, L"Acme");
    AutoStartNode* nameless = add(L"Nameless", withoutCompany, L"");
    AutoStartNode* missing = add(L"Missing", Text_Upper(dir / L"gone.exe"), L"");
    AutoStartNode* own = add(L"Own", withoutCompany, L"");
    own->Data.isOwnEntry = true;
    own->Data.Community_Votes = 7;
    own->Data.Community_Rating = 3;

    // The fields of each line are hash; company; exe name; an unused field; votes; rating. Company
    // and name compare without regard to case.
    const std::string db =
        // The vendor's hash does not count for an entry with a company...
        otherHash + ";;VENDOR.EXE;x;50;1.0\r\n"
        // ...its company and name do; a later line wins.
        ";acme;vendor.exe;x;9;2.0\r\n"
        ";ACME;VENDOR.EXE;x;10;4.567\r\n"
        // Without a company only the hash and the name match; never through a company.
        ";;nameless.exe;x;30;1.5\r\n" +
        hash + ";;NAMELESS.EXE;x;30;1.25\r\n" +
        hash + ";;other.exe;x;30;5\r\n"
        // Too few votes, no rating, broken lines: nothing.
        + hash + ";;nameless.exe;x;2;5\r\n" + hash + ";;nameless.exe;x;3;0\r\nnot a line\r\n";
    const std::wstring file = dir / L"startup.dat";
    ASSERT_TRUE(zqtest::write_file(file, db));

    WorkContext work = WorkContext::Unattended();
    EXPECT_EQ(AutoStart_JoinRatings(st, file, work), 3);
    EXPECT_EQ(vendor->Data.ExeName, L"VENDOR.EXE");
    EXPECT_EQ(vendor->Data.FileMD5, "") << "an entry with a company is not hashed";
    EXPECT_EQ(vendor->Data.Community_Votes, 10);
    // Two later lines match Vendor by company and name, and the last one wins: 10 votes and 4.567.
    // The rating is rounded to two places, so 4.567 gives 4.57.
    EXPECT_FLOAT_EQ(vendor->Data.Community_Rating, 4.57f);
    EXPECT_EQ(nameless->Data.FileMD5, hash);
    EXPECT_EQ(nameless->Data.Community_Votes, 30);
    // The name-only line (1.5) has no hash, and the hash line for other.exe has the wrong name.
    // The hash line rated 1.25 survives, because the lines with 2 votes and with rating 0 that
    // follow it are dropped.
    EXPECT_FLOAT_EQ(nameless->Data.Community_Rating, 1.25f);
    EXPECT_EQ(missing->Data.ExeName, L"");
    EXPECT_EQ(missing->Data.Community_Votes, 0);
    EXPECT_EQ(own->Data.Community_Votes, 7) << "the product's own entries are left alone";
    EXPECT_EQ(own->Data.FileMD5, "");

    // Without a database every entry is unrated, the own one still as it was.
    EXPECT_EQ(AutoStart_JoinRatings(st, dir / L"none.dat", work), 0);
    // A join that finds no database clears the earlier ratings of every non-own entry.
    EXPECT_EQ(vendor->Data.Community_Votes, 0);
    EXPECT_EQ(nameless->Data.Community_Votes, 0);
    EXPECT_EQ(own->Data.Community_Votes, 7);
}

// Rows are the filter items and columns are the five nodes in order: machine, user, common
// startup, user startup, Bad. For example, item 2 shows only the two startup-folder entries. Item
// 6 shows only Bad, the user entry rated 1.6 from 3 votes.
TEST(AutostartRatings, FilterItemsAndSearch) {
    std::vector<std::unique_ptr<AutoStartNode>> nodes;
    for (int32_t type : {AUTOSTART_MACHINE, AUTOSTART_USER, AUTOSTART_COMMON_STARTUP, AUTOSTART_USER_STARTUP})
        nodes.push_back(Entry(L"Type" + std::to_wstring(type), type));
    auto bad = Entry(L"Bad", AUTOSTART_USER);
    bad->Data.Community_Votes = 3;
    bad->Data.Community_Rating = 1.6f;
    nodes.push_back(std::move(bad));
    // Which of the five each item shows.
    const std::vector<std::vector<bool>> shown = {
        {true, true, true, true, true},     {true, true, false, false, true}, {false, false, true, true, false},
        {true, false, true, false, false},  {false, true, false, true, true}, {false, false, false, false, false},
        {false, false, false, false, true},
    };
    for (int item = 0; item < AUTOSTART_FILTER_COUNT; ++item)
        for (size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ(AutoStart_PassesFilter(*nodes[i], item), shown[item][i]) << "item " << item << " entry " << i;

    // Search is a case-insensitive substring test over the display name and the file description.
    // An empty text matches everything, and Updater2 fails because it is longer than the name.
    TTreeData_AutoStart d;
    d.DisplayName = L"Updater";
    d.FileDesc = L"Acme Cloud Sync";
    EXPECT_TRUE(AutoStart_MatchesSearch(d, L""));
    EXPECT_TRUE(AutoStart_MatchesSearch(d, L"upd"));
    EXPECT_TRUE(AutoStart_MatchesSearch(d, L"CLOUD"));
    EXPECT_FALSE(AutoStart_MatchesSearch(d, L"Updater2"));
}

// Fake Windows and System32 folders live under the temp directory, so bare names resolve against
// files the test itself created.
TEST(AutostartRatings, PropertiesTargetOfACommand) {
    TempDir dir;
    const std::wstring windows = Text_Upper(dir / L"WIN");
    const std::wstring system = windows + L"\\SYSTEM32";
    ::CreateDirectoryW(windows.c_str(), nullptr);
    ::CreateDirectoryW(system.c_str(), nullptr);
    ASSERT_TRUE(zqtest::write_file(windows + L"\\EXPLORER.EXE", "x"));
    ASSERT_TRUE(zqtest::write_file(system + L"\\SHELL32.DLL", "x"));
    ASSERT_TRUE(zqtest::write_file(system + L"\\PRINTUI.DLL", "x"));
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\TOOLS\\APP.EXE /MIN", L"C:\\TOOLS\\APP.EXE"},
        {L"\"C:\\Program Files\\Tool\\tool.exe\" -tray", L"C:\\PROGRAM FILES\\TOOL\\TOOL.EXE"},
        {L"explorer.exe /n", windows + L"\\EXPLORER.EXE"},
        {L"regsvr32 /s helper.ocx", L"REGSVR32 /S HELPER.OCX"},
        {L"RUNDLL32.EXE SHELL32.DLL,Control_RunDLL", system + L"\\SHELL32.DLL"},
        {L"rundll32.exe printui,PrintUIEntry /x", system + L"\\PRINTUI.DLL"},
        {L"rundll32", L""},
        {L"C:\\TOOLS\\SCRIPT.CMD", L""},
    };
    // A quoted path loses its quotes and is upper-cased. A bare explorer.exe is found in the
    // Windows folder. The DLL argument of rundll32 is found in System32, with .DLL added when it
    // is missing (printui gives PRINTUI.DLL). A regsvr32 command comes back whole and upper-cased.
    // A lone rundll32 or a .CMD script gives an empty target.
    for (const auto& [command, target] : cases)
        EXPECT_EQ(AutoStart_PropertiesTarget(command, windows, system), target) << command;
}

TEST(AutostartRatings, NewEntriesGoIntoTheRunKeyOfTheMachineOrTheUser) {
    zqtest::OverrideHKLM hklm;  // the backup's statistics
    ScratchKey key;
    TempDir dir;
    AutoStartPlaces places;
    // All three places point into the scratch key under HKCU. The machine place flagged true must
    // stay untouched, so the machine entry lands only in M.
    places.Registry = {
        {AUTOSTART_MACHINE, HKEY_CURRENT_USER, key.sub(L"M32"), RegView::Default, true},
        {AUTOSTART_MACHINE, HKEY_CURRENT_USER, key.sub(L"M"), RegView::Default, false},
        {AUTOSTART_USER, HKEY_CURRENT_USER, key.sub(L"U"), RegView::Default, false},
    };
    places.BackupFolder = dir / L"Backups";
    TAutoStartManager st(places);
    // The third argument selects the place: true writes under the machine's Run key and false
    // under the user's, as the reads below confirm.
    ASSERT_TRUE(st.Add_Entry(L"Everyone", L"C:\\a.exe /x", true));
    ASSERT_TRUE(st.Add_Entry(L"Mine", L"C:\\b.exe", false));
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, key.sub(L"M") + L"\\Run", L"Everyone"), L"C:\\a.exe /x");
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, key.sub(L"U") + L"\\Run", L"Mine"), L"C:\\b.exe");
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, key.sub(L"M32") + L"\\Run", L"Everyone"));
    DWORD size = 0, type = 0;
    ASSERT_TRUE(Reg_GetValueInfo(HKEY_CURRENT_USER, key.sub(L"U") + L"\\Run", L"Mine", size, type));
    // A command with arguments is still stored as a plain REG_SZ value, not an expandable string.
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
}
