// The installed-programs inventory over a fixture registry in scratch keys: what is listed
// and where, logs, sizes, dates, IDs, ratings, sorting, drawing and entry deletion.
#include "nogui_UninstallManager_ZQ5.h"
#include "view_UninstallManager.h"
#include "work_context.h"

#include "VTree_Kram.h"
#include "VirtualDrawTree.h"
#include "ui_imagelist.h"
#include "ui_testhooks.h"

#include "Backup_Registry.h"
#include "InstallationLog.h"
#include "log_test_support.h"
#include "global.h"
#include "nogui_Rating.h"
#include "vurn_INI.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "win_handles.h"

#include "test_support.h"
#include "text_helpers.h"

#include "security_test_support.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <cmath>
#include <map>
#include <optional>

using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// Holds one registry value for entry(): text by default, or a DWORD when built from a number. The
// constructors are not explicit, so a map initialiser can mix {L"DisplayName", L"x"} with
// {L"SystemComponent", 1u}. An unsigned literal picks the DWORD constructor and a wide string
// literal picks the text one.
struct Value {
    std::wstring text;
    bool isDword = false;
    DWORD dword = 0;
    Value(const wchar_t* t) : text(t) {}
    Value(std::wstring t) : text(std::move(t)) {}
    Value(DWORD d) : isDword(true), dword(d) {}
};

// Builds a TDateTime from a calendar date with every time field left at zero. Expected dates built
// here therefore compare equal to dates parsed from registry text, which carry no time of day.
TDateTime date(int y, int m, int d) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    return DateTime_FromSystemTime(st);
}

// Two Uninstall keys (think: both registry views), logs folders, cache, ratings and backups
// in scratch places; the manager reads only these.
class Inventory : public ::testing::Test {
protected:
    // Scratch key under HKEY_CURRENT_USER. Its subkeys A, B and Cache serve as the two Uninstall
    // sources and the size cache.
    ScratchKey key;
    // Temporary folder that holds both logs folders, the program folders made by exeFile, the
    // rating file and the backups.
    TempDir dir;
    // Copy of the global folders taken when the fixture is built. SetUp points them into dir and
    // TearDown puts this copy back, so later tests see the folders as they were.
    GlobalFolders savedFolders = g_Folders;
    TUninstallManager m;
    WorkContext work = zqtest::PageWork();  // the caller's, as a page hands it over

    void SetUp() override {
        // The manager looks for logs in these two global folders. Both are created empty here, so
        // each test decides which logs exist.
        g_Folders.LogsFolder = dir / L"logs";
        g_Folders.OldLogsFolder = dir / L"old logs";
        ::CreateDirectoryW(g_Folders.LogsFolder.c_str(), nullptr);
        ::CreateDirectoryW(g_Folders.OldLogsFolder.c_str(), nullptr);
        // Source A reads the default registry view and source B the 32-bit view; entry() writes
        // B's values in that same view so the manager finds them. The fourth field is set true
        // only in the console-user test, where it makes current-user keys be reported under
        // HKEY_USERS.
        m.Sources = {{HKEY_CURRENT_USER, key.sub(L"A"), RegView::Default, false, false},
                     {HKEY_CURRENT_USER, key.sub(L"B"), RegView::View32, false, false}};
        // Sizes are looked up in this key under the value name SizeCache_ValueName gives for a
        // folder.
        m.SizeCacheRoot = HKEY_CURRENT_USER;
        m.SizeCacheKey = key.sub(L"Cache");
        // Read as name=rating;votes lines; the ratings test writes this file directly.
        m.RatingFile = dir / L"ratings_Software.dat";
        m.BackupFolder = dir / L"Backups";
        // Backup errors are collected here instead of being shown. A test can then check the exact
        // text, or check that no error occurred.
        m.ShowBackupError = [this](const std::wstring& text) { shownErrors.push_back(text); };
    }
    void TearDown() override { g_Folders = savedFolders; }

    // Path of an entry's key relative to HKEY_CURRENT_USER, as m.Sources names it. Data.Key of
    // records read from the default sources is compared with this.
    std::wstring entryKey(const wchar_t* source, const std::wstring& subkey) const {
        return key.sub(source) + L"\\" + subkey;
    }
    void entry(const wchar_t* source, const std::wstring& subkey, const std::map<std::wstring, Value>& values) {
        const std::wstring k = entryKey(source, subkey);
        // B's entries must be written in the 32-bit view, because that is the view m.Sources reads
        // B through.
        const RegView view = std::wstring(source) == L"B" ? RegView::View32 : RegView::Default;
        // The Marker value is written first so that the key exists even when values is empty or
        // holds only values the manager ignores.
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"Marker", L"", view));
        for (const auto& [name, v] : values) {
            // DWORDs go through the signed writer. The cast keeps the bit pattern, so 1u is stored
            // as 1.
            if (v.isDword) ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, k, name, static_cast<int32_t>(v.dword), view));
            else ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, name, v.text, view));
        }
    }
    // A log in the logs folder naming the entry subkeys of source A.
    std::wstring log(const std::wstring& base, const std::vector<std::wstring>& subkeys,
                     const std::vector<std::wstring>& names, int version = 103, const wchar_t* folder = nullptr) {
        // The figures below are fixed so assertions can check them: 4321 ms, 7 files, 1
        // rename-on-reboot file, 5000000000 bytes and 3 registry values. The byte count is above
        // 32 bits, and the rename-on-reboot count must not be taken as the file count.
        InstallationLog l;
        // Version 103 is the default. Logs written with 102 are never joined or listed in the
        // tests below.
        l.ProtocolVersion = version;
        l.InstallTookMs = 4321;
        l.FileCount = 7;
        l.FileCountRenameOnReboot = 1;
        l.TotalBytes = 5000000000LL;
        l.RegistryValues = 3;
        l.DisplayNames = names;
        for (const auto& s : subkeys) l.UninstallFullKeys.push_back(s);
        zqtest::FillCountedSections(l);
        // The log is named base.txt in the given folder, or in the logs folder by default. The
        // file name matters because damaged logs are joined by their names.
        const std::wstring path = (folder ? std::wstring(folder) : g_Folders.LogsFolder) + L"\\" + base + L".txt";
        EXPECT_TRUE(InstallLog_Write(path, l));
        return path;
    }
    // The key as a log records it: uppercased and placed after USER and a SID that is not this
    // user's. Logs written with it still join entries read from HKEY_CURRENT_USER.
    std::wstring userLine(const std::wstring& subkey) const {
        return Text_Upper(L"USER\\S-1-5-21-1-2-3-1000\\" + entryKey(L"A", subkey));
    }
    // Finds the first record whose DisplayName matches exactly, with case. Returns nullptr when no
    // record matches.
    const TTreeData_Uninstall* find(const UninstallNodeList& list, const std::wstring& name) const {
        for (const auto& n : list.Nodes)
            if (n->Data.DisplayName == name) return &n->Data;
        return nullptr;
    }
    // Same lookup in the programs list, but a missing name fails the test. It then returns a
    // static empty record, so the caller's field reads fail as mismatches instead of dereferencing
    // null.
    const TTreeData_Uninstall& program(const std::wstring& name) const {
        const TTreeData_Uninstall* d = find(m.Tree_Normal, name);
        EXPECT_NE(d, nullptr) << "missing program";
        static const TTreeData_Uninstall none;
        return d ? *d : none;
    }
    std::wstring exeFile(const std::wstring& folder) const {
        ::CreateDirectoryW((dir / folder).c_str(), nullptr);
        const std::wstring f = dir / (folder + L"\\unins000.exe");
        zqtest::write_file(f, "MZ");
        return f;
    }

    // Every text passed to ShowBackupError, in the order the texts were shown.
    std::vector<std::wstring> shownErrors;
};

} // namespace

// Two entries are merged only when name and version are both equal. "Same" 1.0 in A and B is
// listed once. "Other" 1.0 in A and "Other" 2.0 in B stay apart, but B's 2.0 matches A's "three",
// so three programs remain.
TEST_F(Inventory, DuplicatesAcrossKeysNeedTheSameNameAndVersion) {
    entry(L"A", L"one", {{L"DisplayName", L"Same"}, {L"DisplayVersion", L"1.0"}});
    entry(L"B", L"one", {{L"DisplayName", L"Same"}, {L"DisplayVersion", L"1.0"}});
    entry(L"A", L"two", {{L"DisplayName", L"Other"}, {L"DisplayVersion", L"1.0"}});
    entry(L"B", L"two", {{L"DisplayName", L"Other"}, {L"DisplayVersion", L"2.0"}});
    entry(L"A", L"three", {{L"DisplayName", L"Other"}, {L"DisplayVersion", L"2.0"}});  // same key path, other source
    // An empty DisplayName keeps the entry out of both lists, even though it has an
    // UninstallString.
    entry(L"A", L"noname", {{L"DisplayName", L""}, {L"UninstallString", L"x"}});
    entry(L"A", L"u1", {{L"DisplayName", L"Patch (KB1)"}});
    entry(L"B", L"u1", {{L"DisplayName", L"Patch (KB1)"}});
    m.Read(work);
    // The three programs are Same, Other 1.0 and Other 2.0.
    ASSERT_EQ(m.Tree_Normal.Count(), 3u);
    // The first node is A's "one" (Same), not "Other" as name order would put first. The list
    // keeps the order in which the keys were read.
    EXPECT_EQ(m.Tree_Normal.Nodes[0]->Data.Key, entryKey(L"A", L"one"));
    EXPECT_EQ(m.Tree_Normal.Nodes[0]->Data.root, HKEY_CURRENT_USER);
    EXPECT_EQ(m.Tree_Updates.Count(), 2u);  // updates are not compared with each other
    // Both copies of the patch are counted.
    EXPECT_EQ(m.Updates, 2);
    const TTreeData_Uninstall* other2 = nullptr;
    for (const auto& n : m.Tree_Normal.Nodes)
        if (n->Data.Version == L"2.0") other2 = &n->Data;
    ASSERT_NE(other2, nullptr);
    EXPECT_EQ(other2->Key, entryKey(L"A", L"three"));  // the first key that lists it wins
    // Updates follow source order, A's copy first and then B's. So the second node is B's copy,
    // and it carries B's 32-bit view.
    EXPECT_EQ(m.Tree_Updates.Nodes[1]->Data.Key, entryKey(L"B", L"u1"));
    EXPECT_EQ(m.Tree_Updates.Nodes[1]->Data.KeyView, RegView::View32);
}

// A source marked for current-user redirection reports its entries under HKEY_USERS, behind the
// SID in g_UserHivePrefix. Here the prefix is this process's own SID, so both roots reach the same
// hive. An entry written through HKEY_CURRENT_USER therefore comes back under HKEY_USERS.
TEST_F(Inventory, CurrentUserKeysFollowTheConsoleUsersHive) {
    std::wstring sid;
    {
        zq::unique_handle token;
        ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()));
        // 256 bytes hold the TOKEN_USER and the SID it points into. If the buffer is too small,
        // GetTokenInformation fails and so does the test.
        BYTE buf[256];
        DWORD size = 0;
        ASSERT_TRUE(::GetTokenInformation(token.get(), TokenUser, buf, sizeof(buf), &size));
        wchar_t* text = nullptr;
        // ConvertSidToStringSidW allocates the string with LocalAlloc. It is copied into sid and
        // then released with LocalFree.
        ASSERT_TRUE(::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &text));
        sid = text;
        ::LocalFree(text);
    }
    // The user's hive must be loaded under HKEY_USERS, as it is for the interactive user who runs
    // the tests.
    ASSERT_TRUE(Reg_KeyExists(HKEY_USERS, sid + L"\\Software"));
    entry(L"A", L"MINE", {{L"DisplayName", L"Mine"}});
    // g_UserHivePrefix is global. It is put back right after Read and before any assertion, so a
    // failure cannot leave it changed.
    const std::wstring savedPrefix = g_UserHivePrefix;
    g_UserHivePrefix = sid;
    m.Sources = {{HKEY_CURRENT_USER, key.sub(L"A"), RegView::Default, true, false}};
    m.Read(work);
    g_UserHivePrefix = savedPrefix;
    const auto& mine = program(L"Mine");
    EXPECT_EQ(mine.root, HKEY_USERS);
    EXPECT_EQ(mine.Key, sid + L"\\" + entryKey(L"A", L"MINE"));
    // Deleting without a backup through the HKEY_USERS path removes the key as seen under
    // HKEY_CURRENT_USER, because both paths name one key.
    EXPECT_TRUE(m.BackupUninstallEntry(mine, false));
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, entryKey(L"A", L"MINE")));
}

TEST_F(Inventory, UpdatesByParentKeyOrKbAfterTheFirstCharacter) {
    // A "(KB" marks an update only when it does not start the name, and only in capitals: "(kb1)"
    // does not count. Any non-empty ParentKeyName marks an update whatever the name is.
    const struct { const wchar_t* name; const wchar_t* parent; bool update; } cases[] = {
        {L"Security Update (KB123)", L"", true},
        {L"(KB123) Tool", L"", false},
        {L"Hotfix", L"Office", true},
        {L"Plain (kb1)", L"", false},
    };
    // Numbers the subkeys e0 to e3.
    int i = 0;
    for (const auto& c : cases)
        entry(L"A", L"e" + std::to_wstring(i++), {{L"DisplayName", c.name}, {L"ParentKeyName", c.parent}});
    m.Read(work);
    for (const auto& c : cases) {
        // Each name lands in exactly one of the two lists.
        EXPECT_EQ(find(m.Tree_Updates, c.name) != nullptr, c.update) << c.name;
        EXPECT_EQ(find(m.Tree_Normal, c.name) != nullptr, !c.update) << c.name;
    }
    // The two updates are Security Update and Hotfix.
    EXPECT_EQ(m.Updates, 2);
    EXPECT_TRUE(find(m.Tree_Updates, L"Hotfix")->IsUpdate);
    // Updates are never rateable.
    EXPECT_FALSE(find(m.Tree_Updates, L"Hotfix")->is_rateable);

    // Built with false, the manager counts updates but does not list them: Tree_Updates stays
    // empty. The flag below keeps ratings out of this read.
    TUninstallManager noUpdates(false);
    noUpdates.Sources = m.Sources;
    noUpdates.FLAG_DO_NOT_USE_DB = true;
    noUpdates.Read(work);
    EXPECT_EQ(noUpdates.Updates, 2);  // counted, then dropped
    EXPECT_EQ(noUpdates.Tree_Updates.Count(), 0u);
    // Only "(KB123) Tool" and "Plain (kb1)" remain.
    EXPECT_EQ(noUpdates.Tree_Normal.Count(), 2u);
}

// SystemComponent may be a DWORD or the string "1", and either marks a system component; 0 does
// not. FLAG_FIND_SYSTEMCOMPONENTS_MS decides whether the Microsoft Corporation entry is listed.
// FLAG_FIND_SYSTEMCOMPONENTS_OTHER decides for the other publisher.
TEST_F(Inventory, SystemComponentsFollowTheTwoFlags) {
    entry(L"A", L"ms", {{L"DisplayName", L"MS Part"}, {L"Publisher", L"Microsoft Corporation"}, {L"SystemComponent", 1u}});
    entry(L"A", L"other", {{L"DisplayName", L"Other Part"}, {L"Publisher", L"Acme"}, {L"SystemComponent", L"1"}});
    entry(L"A", L"zero", {{L"DisplayName", L"Visible"}, {L"SystemComponent", 0u}});
    const struct { bool ms, other; bool listMs, listOther; } cases[] = {
        {false, false, false, false}, {true, false, true, false}, {false, true, false, true}, {true, true, true, true}};
    for (const auto& c : cases) {
        m.FLAG_FIND_SYSTEMCOMPONENTS_MS = c.ms;
        m.FLAG_FIND_SYSTEMCOMPONENTS_OTHER = c.other;
        // Each Read rebuilds the lists, so flags changed between reads take effect.
        m.Read(work);
        EXPECT_EQ(find(m.Tree_Normal, L"MS Part") != nullptr, c.listMs);
        EXPECT_EQ(find(m.Tree_Normal, L"Other Part") != nullptr, c.listOther);
        ASSERT_NE(find(m.Tree_Normal, L"Visible"), nullptr);
        EXPECT_FALSE(find(m.Tree_Normal, L"Visible")->IsSystemComponent);
    }
    // The last case sets both flags, so MS Part is listed and carries the flag.
    EXPECT_TRUE(program(L"MS Part").IsSystemComponent);
}

TEST_F(Inventory, InstallLocationRules) {
    // The drive root, the Windows folder and the system folder are never reported as an install
    // location, with or without a trailing backslash.
    const std::wstring win = App_System().WindowsFolder, sys = App_System().SystemFolder;
    const std::wstring exe = exeFile(L"Prog");
    const std::wstring progFolder = dir / L"Prog\\";
    // A usable location loses its quotes and gains a trailing backslash. Without a location, the
    // folder of the DisplayIcon file (its ",0" stripped) or of the quoted exe in UninstallString
    // is used. An MsiExec command gives no folder.
    const struct { std::wstring location, icon, uninstall, expected; } cases[] = {
        {L"C:\\", L"", L"", L""},
        {win, L"", L"", L""},
        {sys + L"\\", L"", L"", L""},
        {L"\"C:\\Apps\\Tool\"", L"", L"", L"C:\\Apps\\Tool\\"},
        {L"C:\\Apps\\Tool", L"", L"", L"C:\\Apps\\Tool\\"},
        // Another computer's folder or a drive that is not a local fixed one is never measured.
        {L"\\\\server\\share\\Tool", L"", L"", L""},
        {L"//server/share/Tool", L"", L"", L""},
        {L"\\\\?\\UNC\\server\\share\\Tool", L"", L"", L""},
        {L"Q:\\Apps\\Tool", L"", L"", L""},
        {L"Apps\\Tool", L"", L"", L""},
        {L"", exe + L",0", L"", progFolder},
        {L"", L"", L"\"" + exe + L"\" /SILENT", progFolder},
        {L"", L"", L"MsiExec.exe /X{12345678-1234-1234-1234-123456789012}", L""},
    };
    // The entries are P0 to P12, in the order of the cases.
    for (size_t i = 0; i < std::size(cases); ++i)
        entry(L"A", L"e" + std::to_wstring(i), {{L"DisplayName", L"P" + std::to_wstring(i)},
                                                 {L"InstallLocation", cases[i].location},
                                                 {L"DisplayIcon", cases[i].icon},
                                                 {L"UninstallString", cases[i].uninstall}});
    m.Read(work);
    // Streaming i names the case that failed.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(program(L"P" + std::to_wstring(i)).InstallLocation, cases[i].expected) << i;
}

// InstallDate text comes in three forms: yyyymmdd, mm/dd/yy and dd/mm/yy. "02/03/19" is read month
// first, giving 3 February. "31/12/19" can only be day first, since 31 is no month. Impossible
// dates such as 30 February or month 13, a stray letter, a dash, empty text and six digits all
// give 0.
TEST(InventoryDates, ThreeFormsOfInstallDate) {
    const TDateTime newYearsEve = date(2019, 12, 31);
    const struct { const wchar_t* text; TDateTime expected; } cases[] = {
        {L"20191231", newYearsEve}, {L"12/31/19", newYearsEve}, {L"31/12/19", newYearsEve},
        {L"02/03/19", date(2019, 2, 3)}, {L"20190230", 0}, {L"13/13/19", 0}, {L"2019123x", 0},
        {L"2019-1231", 0}, {L"", 0}, {L"191231", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(InstallDate_FromRegistryText(c.text), c.expected) << c.text;
}

// Valued has both an InstallDate value and a folder, and the value wins. Folder has no value, so
// the folder's creation time is used. KeyOnly falls back to the key's last write. Logged has a
// 2019 value, but its log outranks it.
TEST_F(Inventory, DatesFromValueLogAndFallbacks) {
    const std::wstring exe = exeFile(L"Dated");
    entry(L"A", L"valued", {{L"DisplayName", L"Valued"}, {L"InstallDate", L"31/12/19"}, {L"InstallLocation", dir / L"Dated"}});
    entry(L"A", L"folder", {{L"DisplayName", L"Folder"}, {L"InstallLocation", dir / L"Dated"}});
    entry(L"A", L"keyonly", {{L"DisplayName", L"KeyOnly"}});
    entry(L"A", L"logged", {{L"DisplayName", L"Logged"}, {L"InstallDate", L"20191231"}});
    const std::wstring logPath = log(L"LOGGED", {userLine(L"logged")}, {L"Logged"});
    m.Read(work);
    EXPECT_EQ(program(L"Valued").InstallDate, date(2019, 12, 31));
    // Only the whole-day part is compared, so the time of day the record keeps does not matter.
    EXPECT_EQ(std::floor(program(L"Folder").InstallDate), std::floor(File_GetCreationTime(dir / L"Dated\\")));
    // The folder was created during the run, so its date lies after 2020. That shows the date did
    // not come from the 2019 value of another entry.
    EXPECT_GT(program(L"Folder").InstallDate, date(2020, 1, 1));
    EXPECT_GT(program(L"KeyOnly").InstallDate, date(2020, 1, 1));  // the key's last write
    // The log was written moments ago, so its last write lies within a day of now. The entry's
    // value says 2019.
    EXPECT_NEAR(program(L"Logged").InstallDate, DateTime_Now(), 1.0);  // the log's last write wins
}

// The first version number is cut to its integer part, so 3.21.5 becomes 3. A "v." or "V." in
// front of it is dropped. A later number is left whole, as "10.0.1" shows. A name without digits,
// a trailing dot and an empty name pass through unchanged.
TEST(InventoryIds, InternalIdsCutTheFirstVersionNumber) {
    const struct { const wchar_t* name; const wchar_t* id; } cases[] = {
        {L"Foo Bar 3.21.5", L"Foo Bar 3"},
        {L"Tool v.2.0 Pro", L"Tool 2 Pro"},
        {L"Tool V.2.0 Pro", L"Tool 2 Pro"},
        {L"A.B Tool 1.5", L"A.B Tool 1.5"},
        {L"Mr. Tool 2.5", L"Mr. Tool 2"},
        {L"Tool 10.0 and 10.0.1", L"Tool 10 and 10.0.1"},
        {L"NoVersion", L"NoVersion"},
        {L"Ends with.", L"Ends with."},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(Community_InternalIDOf(c.name), c.id) << c.name;
}

TEST(InventoryRatings, StarStatesAndDatabaseValues) {
    using S = StarState;
    // Stars show only from 3 votes up: 2 votes give five empty stars. 3.5 gives three full stars
    // and a half. 4.49 gives four full stars, since .49 does not reach a half. 0.4 gives nothing.
    const struct { float rating; uint32_t votes; std::array<StarState, 5> stars; } cases[] = {
        {3.5f, 10, {S::Full, S::Full, S::Full, S::Half, S::Empty}},
        {3.5f, 2, {S::Empty, S::Empty, S::Empty, S::Empty, S::Empty}},
        {3.5f, 3, {S::Full, S::Full, S::Full, S::Half, S::Empty}},
        {5.0f, 100, {S::Full, S::Full, S::Full, S::Full, S::Full}},
        {0.4f, 100, {S::Empty, S::Empty, S::Empty, S::Empty, S::Empty}},
        {4.49f, 100, {S::Full, S::Full, S::Full, S::Full, S::Empty}},
    };
    for (const auto& c : cases) EXPECT_EQ(Rating_StarStates(c.rating, c.votes), c.stars) << c.rating << "/" << c.votes;

    // The value is "rating;votes", and each half is parsed on its own, an unreadable half giving
    // 0. A comma is no decimal point, so "3,5" gives rating 0. Without a semicolon both halves are
    // 0.
    const struct { const wchar_t* value; float rating; uint32_t votes; } values[] = {
        {L"3.5;10", 3.5f, 10}, {L"4;7", 4.0f, 7}, {L"x;10", 0, 10}, {L"3.5;x", 3.5f, 0},
        {L"3.5", 0, 0}, {L"3,5;10", 0, 10}, {L"", 0, 0},
    };
    for (const auto& v : values) {
        const SoftwareRating r = Rating_ParseSoftwareValue(v.value);
        EXPECT_EQ(r.Rating, v.rating) << v.value;
        EXPECT_EQ(r.Votes, v.votes) << v.value;
    }
}

TEST_F(Inventory, RatingsJoinByInternalIdAndSkipUnrateables) {
    // "foo bar 3" and "Foo Bar 3" name the same ID in different case. NoVotes has no ";votes"
    // part, so its rating reads as 0.
    ASSERT_TRUE(zqtest::write_file(m.RatingFile, "foo bar 3=3.5;10\r\nFoo Bar 3=1.0;99\r\nLow=4.5;2\r\nNoVotes=4.5\r\n"));
    entry(L"A", L"foo", {{L"DisplayName", L"Foo Bar 3.21.5"}});
    entry(L"A", L"low", {{L"DisplayName", L"Low"}});
    entry(L"A", L"nv", {{L"DisplayName", L"NoVotes"}});
    entry(L"A", L"java", {{L"DisplayName", L"Java 8 Update 1"}, {L"Publisher", L"Oracle Corporation"}});
    entry(L"A", L"net", {{L"DisplayName", L"Microsoft .NET Framework 4.8"}, {L"Publisher", L"Microsoft Corporation"}});
    entry(L"A", L"vc", {{L"DisplayName", L"Microsoft Visual C++ 2015 Redistributable"}, {L"Publisher", L"Microsoft Corporation"}});
    m.Read(work);
    const auto& foo = program(L"Foo Bar 3.21.5");
    EXPECT_EQ(foo.Community_InternalID, L"Foo Bar 3");
    EXPECT_EQ(foo.Community_Rating, 3.5f);  // the first line of a name wins, without regard to case
    EXPECT_EQ(foo.Community_Votes, 10u);
    // Low keeps its two votes, even though the stars hide them.
    EXPECT_EQ(program(L"Low").Community_Votes, 2u);
    EXPECT_EQ(program(L"NoVotes").Community_Rating, 0.0f);
    // Java, .NET and the Visual C++ runtime are recognised by their names and publishers, and none
    // of them is rateable.
    EXPECT_TRUE(program(L"Java 8 Update 1").IsKnownFramework);
    EXPECT_TRUE(program(L"Microsoft .NET Framework 4.8").IsKnownFramework);
    EXPECT_TRUE(program(L"Microsoft Visual C++ 2015 Redistributable").IsKnownRedistributable);
    for (const wchar_t* n : {L"Java 8 Update 1", L"Microsoft .NET Framework 4.8", L"Microsoft Visual C++ 2015 Redistributable"})
        EXPECT_FALSE(program(n).is_rateable) << n;
    EXPECT_TRUE(foo.is_rateable);

    // With the flag set, Read joins no ratings.
    m.FLAG_DO_NOT_USE_DB = true;
    m.Read(work);
    EXPECT_EQ(program(L"Foo Bar 3.21.5").Community_Votes, 0u);
    ::DeleteFileW(m.RatingFile.c_str());
    // Recomputing after the file is gone leaves every rating at 0.
    m.Community_Calculate_Stuff();  // a missing database leaves every rating 0
    EXPECT_EQ(program(L"Foo Bar 3.21.5").Community_Rating, 0.0f);
}

// Only an uninstall command with a path that can be checked and is missing marks an entry broken.
// That means a missing exe, or the dll a rundll32 line names. MsiExec and a command with no path
// are not checked.
TEST_F(Inventory, BrokenEntriesAndCommandFallbacks) {
    const std::wstring exe = exeFile(L"Fine");
    ::CreateDirectoryW((dir / L"Source").c_str(), nullptr);
    // The .msi in the InstallSource folder from which Source's command is built.
    zqtest::write_file(dir / L"Source\\setup.msi", "x");
    entry(L"A", L"fine", {{L"DisplayName", L"Fine"}, {L"UninstallString", L"\"" + exe + L"\" /SILENT"}});
    entry(L"A", L"gone", {{L"DisplayName", L"Gone"}, {L"UninstallString", L"\"" + (dir / L"Nowhere\\unins000.exe") + L"\" /S"}});
    entry(L"A", L"dll", {{L"DisplayName", L"Dll"}, {L"UninstallString", L"rundll32.exe " + (dir / L"Nowhere\\x.dll") + L",Remove"}});
    entry(L"A", L"msi", {{L"DisplayName", L"Msi"}, {L"UninstallString", L"MsiExec.exe /X{12345678-1234-1234-1234-123456789012}"}});
    entry(L"A", L"noexe", {{L"DisplayName", L"NoExe"}, {L"UninstallString", L"something"}});
    entry(L"A", L"local", {{L"DisplayName", L"Local"}, {L"LocalPackage", L"C:\\Windows\\Installer\\1a2b.msi"}});
    entry(L"A", L"source", {{L"DisplayName", L"Source"}, {L"InstallSource", dir / L"Source"}});
    m.Read(work);
    EXPECT_FALSE(program(L"Fine").defekt);
    EXPECT_TRUE(program(L"Gone").defekt);
    EXPECT_TRUE(program(L"Dll").defekt);
    EXPECT_FALSE(program(L"Msi").defekt);
    EXPECT_FALSE(program(L"NoExe").defekt);
    // The two broken entries are Gone and Dll.
    EXPECT_EQ(m.Defekt, 2);
    // Without an UninstallString, a LocalPackage or an .msi found in InstallSource becomes a
    // quoted msiexec /x command.
    EXPECT_EQ(program(L"Local").Command, L"msiexec /x \"C:\\Windows\\Installer\\1a2b.msi\"");
    EXPECT_EQ(program(L"Source").Command, L"msiexec /x \"" + (dir / L"Source\\setup.msi") + L"\"");
    EXPECT_EQ(program(L"Fine").IconFile_File, exe);  // from the command when there is no DisplayIcon
    EXPECT_EQ(program(L"Fine").IconFile_Index, 0);
}

TEST_F(Inventory, IconReferenceIsSplit) {
    // A quoted file with ",index" is split at the comma and the quotes are removed; the index may
    // be negative.
    entry(L"A", L"i", {{L"DisplayName", L"Icon"}, {L"DisplayIcon", L"\"C:\\x.dll\",-101"}});
    entry(L"A", L"j", {{L"DisplayName", L"Plain"}, {L"DisplayIcon", L"C:\\x.ico"}});
    m.Read(work);
    EXPECT_EQ(program(L"Icon").IconFile_File, L"C:\\x.dll");
    EXPECT_EQ(program(L"Icon").IconFile_Index, -101);
    EXPECT_EQ(program(L"Plain").IconFile_File, L"C:\\x.ico");
    // Without a comma the index is 0.
    EXPECT_EQ(program(L"Plain").IconFile_Index, 0);
}

TEST_F(Inventory, LogsJoinOnWholeKeysOnly) {
    // The entry's own EstimatedSize of 10 KB outranks the log's byte count.
    entry(L"A", L"FOO", {{L"DisplayName", L"Foo"}, {L"EstimatedSize", 10u}});
    entry(L"A", L"BAR", {{L"DisplayName", L"Bar"}});
    entry(L"A", L"OLD", {{L"DisplayName", L"Old"}});
    // FOOBAR's key begins with FOO's key, but a log must name the whole key to join. So FOO gets
    // only its own log, which lies in the old logs folder.
    log(L"FOOBAR", {userLine(L"FOOBAR")}, {L"Foobar"});
    const std::wstring barLog = log(L"BAR", {userLine(L"BAR")}, {L"Bar"});
    // An undo file beside BAR's log.
    zqtest::write_file(InstallLog_UndoFileOf(barLog), zqtest::CountedUndoFileBytes(3));
    // Version 102 is never joined.
    log(L"OLD", {userLine(L"OLD")}, {L"Old"}, 102);
    const std::wstring fooOld = log(L"FOO", {userLine(L"FOO")}, {L"Foo"}, 103, g_Folders.OldLogsFolder.c_str());
    m.Read(work);
    EXPECT_EQ(program(L"Foo").Protokollfile, fooOld);  // from the old logs folder, never FOOBAR's
    EXPECT_EQ(program(L"Foo").SizeKB, 10u);
    EXPECT_EQ(program(L"Foo").regundofile, L"");
    const auto& bar = program(L"Bar");
    EXPECT_EQ(bar.Protokollfile, barLog);
    EXPECT_EQ(bar.regundofile, InstallLog_UndoFileOf(barLog));
    EXPECT_EQ(bar.Protokoll_FileCount, 7u);  // not FileCount_RenameOnReboot
    EXPECT_EQ(bar.Protokoll_RegCount, 3u);
    EXPECT_EQ(bar.Protokoll_TooksMS, 4321u);
    // 5000000000 / 1024 = 4882812.5 KB, which is rounded to 4882813. A 32-bit count would have
    // wrapped.
    EXPECT_EQ(bar.SizeKB, 4882813u);  // 5000000000 bytes, a 64-bit count
    EXPECT_EQ(program(L"Old").Protokollfile, L"");  // Protocolversion 102
    // Foo and Bar are counted; Old's log is not.
    EXPECT_EQ(m.ProtokolliertCount, 2);
    // The per-read index and the direct lookup agree.
    for (const auto& n : m.Tree_Normal.Nodes)
        EXPECT_EQ(n->Data.Protokollfile, m.Search_ProtokollFile(Text_Upper(n->Data.Key))) << n->Data.DisplayName;
    std::vector<std::wstring> logs;
    // Returns the count of logs for the key and fills the list with them. FOOBAR's log is not
    // among them.
    EXPECT_EQ(m.Search_ALL_ProtokollFiles(Text_Upper(entryKey(L"A", L"FOO")), logs), 1);
    EXPECT_EQ(logs, std::vector<std::wstring>{fooOld});
}

TEST_F(Inventory, TheEntrysLogIsTrustedAndNamedForItsKey) {
    // Logs of desktop users may lie beside ours: one planted by another user named to come
    // first in path order must neither become the entry's log nor be applied.
    zqtest::SecurityTable owners;
    entry(L"A", L"FOO", {{L"DisplayName", L"Foo"}});
    entry(L"A", L"BAR", {{L"DisplayName", L"Bar"}});
    entry(L"A", L"BAZ", {{L"DisplayName", L"Baz"}});
    // "!" sorts before letters, so "!x.txt" is the first log for FOO in path order.
    const std::wstring planted = log(L"!x", {userLine(L"FOO")}, {L"Foo"});
    owners.OwnedByAnotherUser(planted);
    const std::wstring fooLog = log(L"FOO", {userLine(L"FOO")}, {L"Foo"});
    // Both trusted: the one named as the logger names the key's log, not the first by path.
    log(L"!bar merged", {userLine(L"BAR")}, {L"Bar"});
    const std::wstring barLog = log(L"BAR", {userLine(L"BAR")}, {L"Bar"});
    // Only another user's log: shown as such, flagged untrusted.
    const std::wstring bazLog = log(L"BAZ", {userLine(L"BAZ")}, {L"Baz"});
    owners.OwnedByAnotherUser(bazLog);
    // A trusted log whose undo file another user wrote is not trusted either.
    entry(L"A", L"QUX", {{L"DisplayName", L"Qux"}});
    const std::wstring quxLog = log(L"QUX", {userLine(L"QUX")}, {L"Qux"});
    zqtest::write_file(InstallLog_UndoFileOf(quxLog), zqtest::CountedUndoFileBytes(3));
    owners.OwnedByAnotherUser(InstallLog_UndoFileOf(quxLog));

    m.Read(work);
    EXPECT_EQ(program(L"Foo").Protokollfile, fooLog);
    EXPECT_FALSE(program(L"Foo").Protokoll_Untrusted);
    EXPECT_EQ(program(L"Bar").Protokollfile, barLog);
    EXPECT_EQ(program(L"Baz").Protokollfile, bazLog);
    // Baz's only log is used, but it is marked untrusted.
    EXPECT_TRUE(program(L"Baz").Protokoll_Untrusted);
    // Qux's log itself is trusted, but another user wrote its undo file.
    EXPECT_TRUE(program(L"Qux").Protokoll_Untrusted);
    for (const auto& n : m.Tree_Normal.Nodes)
        EXPECT_EQ(n->Data.Protokollfile, m.Search_ProtokollFile(Text_Upper(n->Data.Key))) << n->Data.DisplayName;
    std::vector<std::wstring> logs;
    m.Search_ALL_ProtokollFiles(Text_Upper(entryKey(L"A", L"FOO")), logs);
    // Every log naming FOO is listed, the planted one included, and the chosen log comes first.
    EXPECT_EQ(logs, (std::vector<std::wstring>{fooLog, planted}));
}

TEST_F(Inventory, ADamagedLogIsShownAsSuchAndJoinsByItsNameAlone) {
    // A log damaged so that it tells no key and no name is the entry's log when it is named
    // as a writer names the log of the entry (by its key, or by its display name as the
    // snapshot conversion does) and no sound log names the key. Named so for a program that
    // has a sound log, it is that program's as well and never a row of its own, which would
    // say the program was uninstalled; else it is a row of its own by its file's name. A log
    // damaged further on joins the key it names. Never read as a log without content.
    entry(L"A", L"FOO", {{L"DisplayName", L"Foo"}});
    entry(L"A", L"BAR", {{L"DisplayName", L"Bar"}});
    entry(L"A", L"{E2-GUID}", {{L"DisplayName", L"NSIS Example2"}});
    entry(L"A", L"CUT", {{L"DisplayName", L"Cut Tool"}});
    // A sound log for Foo. Its text is re-encoded below to damage it.
    InstallationLog l;
    l.FileCount = 7;
    l.DisplayNames = {L"Foo"};
    l.UninstallFullKeys = {userLine(L"FOO")};
    zqtest::FillCountedSections(l);
    // utf16NoMark holds the log text as UTF-16 little-endian bytes with no byte-order mark.
    // behindMark has the FF FE mark but then one byte per character, so the bytes after the mark
    // do not form UTF-16 text.
    std::string utf16NoMark, behindMark = "\xFF\xFE";
    for (wchar_t c : InstallLog_Text(l)) {
        // Low byte first, then the high byte, as in little-endian order.
        utf16NoMark += static_cast<char>(c & 0xFF);
        utf16NoMark += static_cast<char>(c >> 8);
        behindMark += static_cast<char>(c);
    }
    // Named like Foo's key.
    const std::wstring fooLog = g_Folders.LogsFolder + L"\\FOO.txt";
    ASSERT_TRUE(zqtest::write_file(fooLog, utf16NoMark));
    // Named like the display name, because the entry's key {E2-GUID} appears nowhere in the file
    // name.
    const std::wstring exampleLog = g_Folders.LogsFolder + L"\\NSIS Example2.txt";
    ASSERT_TRUE(zqtest::write_file(exampleLog, utf16NoMark));
    const std::wstring barLog = log(L"BAR", {userLine(L"BAR")}, {L"Bar"});
    // An empty file named for Bar's key. Bar's sound log in the logs folder keeps precedence over
    // it.
    const std::wstring barDamaged = g_Folders.OldLogsFolder + L"\\BAR.txt";
    ASSERT_TRUE(zqtest::write_file(barDamaged, ""));
    // Gone Tool names no installed program, so it becomes a row of its own.
    const std::wstring goneLog = g_Folders.LogsFolder + L"\\Gone Tool.txt";
    ASSERT_TRUE(zqtest::write_file(goneLog, behindMark));
    const std::wstring cutLog = log(L"Cut Tool", {userLine(L"CUT")}, {L"Cut Tool"});
    const std::string cutWhole = zqtest::read_file(cutLog);
    // The file is cut four characters into the first "added3". Its key and name stay readable, but
    // the file ends early.
    ASSERT_TRUE(zqtest::write_file(cutLog, cutWhole.substr(0, cutWhole.find("added3") + 4)));

    m.Read(work);
    EXPECT_EQ(program(L"Foo").Protokollfile, fooLog);
    EXPECT_TRUE(program(L"Foo").Protokoll_Damaged);
    // A damaged log's figures are not read: the count is 0, though the text said 7.
    EXPECT_EQ(program(L"Foo").Protokoll_FileCount, 0u);
    EXPECT_EQ(program(L"NSIS Example2").Protokollfile, exampleLog);
    EXPECT_TRUE(program(L"NSIS Example2").Protokoll_Damaged);
    EXPECT_EQ(program(L"Cut Tool").Protokollfile, cutLog);
    EXPECT_TRUE(program(L"Cut Tool").Protokoll_Damaged);
    EXPECT_EQ(program(L"Cut Tool").Protokoll_FileCount, 0u);
    EXPECT_EQ(program(L"Bar").Protokollfile, barLog);
    EXPECT_FALSE(program(L"Bar").Protokoll_Damaged);
    // Foo, NSIS Example2, Cut Tool and Bar.
    EXPECT_EQ(m.ProtokolliertCount, 4);
    // Adds rows for logs that no program claims; only Gone Tool's log qualifies.
    m.Add_falsch_deinstalliert_to_Tree();
    EXPECT_EQ(m.Falsch_Deinstalliert, 1);
    // The row is named after the file, because the damaged log tells no name.
    const TTreeData_Uninstall& row = program(L"Gone Tool");
    EXPECT_EQ(row.Protokollfile, goneLog);
    EXPECT_TRUE(row.Protokoll_Damaged);
    EXPECT_TRUE(row.falsch_deinstalliert);
    // Each damaged log is listed with its program only.
    for (const wchar_t* name : {L"FOO", L"BAR", L"NSIS Example2", L"Cut Tool"}) {
        // SCOPED_TRACE takes narrow text, so the name is converted first.
        SCOPED_TRACE(Text_ToAnsiCodePage(name));
        EXPECT_EQ(std::count_if(m.Tree_Normal.Nodes.begin(), m.Tree_Normal.Nodes.end(),
                                [&](const auto& n) { return n->Data.DisplayName == name; }),
                  std::wstring(name) == L"FOO" || std::wstring(name) == L"BAR" ? 0 : 1);
    }
}

TEST_F(Inventory, UndoFilesAreFoundWhateverTheCaseOfTheirNames) {
    // The logs folder is listed once for its undo files: a name in other letters is the same
    // file, a folder of that name is none.
    zqtest::SecurityTable owners;
    entry(L"A", L"ONE", {{L"DisplayName", L"One"}});
    entry(L"A", L"TWO", {{L"DisplayName", L"Two"}});
    const std::wstring oneLog = log(L"ONE", {userLine(L"ONE")}, {L"One"});
    const std::wstring twoLog = log(L"TWO", {userLine(L"TWO")}, {L"Two"});
    // The undo file's name differs in case from ONE.txt. The file system ignores case, so it still
    // counts as ONE's undo file. Because another user wrote it, the log becomes untrusted.
    const std::wstring oneUndo = g_Folders.LogsFolder + L"\\one.REG";
    ASSERT_TRUE(zqtest::write_file(oneUndo, zqtest::CountedUndoFileBytes(3)));
    owners.OwnedByAnotherUser(oneUndo);
    // A folder at Two's undo path is not an undo file: Two gets none and stays trusted.
    ASSERT_TRUE(::CreateDirectoryW(InstallLog_UndoFileOf(twoLog).c_str(), nullptr));

    m.Read(work);
    // Compared in upper case, because the stored name may keep either spelling.
    EXPECT_EQ(Text_Upper(program(L"One").regundofile), Text_Upper(oneUndo));
    EXPECT_TRUE(program(L"One").Protokoll_Untrusted);
    EXPECT_EQ(program(L"Two").regundofile, L"");
    EXPECT_FALSE(program(L"Two").Protokoll_Untrusted);
    EXPECT_EQ(program(L"Two").Protokollfile, twoLog);
}

TEST_F(Inventory, ProgramsRemovedWithoutTheirLog) {
    // The first read runs with no entries at all.
    m.Read(work);
    log(L"GONE", {userLine(L"GONE")}, {L"Gone App", L"Gone Helper"});
    m.Add_falsch_deinstalliert_to_Tree();  // nothing while the programs tree is empty
    EXPECT_EQ(m.Tree_Normal.Count(), 0u);

    entry(L"A", L"RENAMED", {{L"DisplayName", L"New Name"}});
    entry(L"A", L"HIDDEN", {{L"DisplayName", L"Hidden"}, {L"SystemComponent", 1u}});
    entry(L"A", L"LISTED", {{L"DisplayName", L"Listed App"}});
    // Still installed under the key RENAMED; only the log's display name differs.
    log(L"RENAMED", {userLine(L"RENAMED")}, {L"Old Name"});
    // The key is written in HKEY_CURRENT_USER form. The entry is a hidden system component, yet
    // its key still exists.
    log(L"HIDDEN", {L"HKEY_CURRENT_USER\\" + entryKey(L"A", L"HIDDEN")}, {L"Hidden Old"});
    // ELSEWHERE is missing, but the second name matches Listed App in another case, so this log is
    // not listed.
    log(L"BYNAME", {userLine(L"ELSEWHERE")}, {L"Other", L"LISTED APP"});
    // No names and a missing key: the log is listed as a row with an empty name.
    log(L"NONAMES", {userLine(L"NOWHERE")}, {});
    log(L"ANCIENT", {userLine(L"ANCIENT")}, {L"Ancient"}, 102);
    // An imported log is listed even though its key still joins it to an installed program.
    InstallationLog imported;
    // The imported flag makes the log listed even though its key joins Listed App.
    imported.ImportedFromZQ4 = 1;
    imported.DisplayNames = {L"(ZQ4) Listed.App.QSN"};
    imported.UninstallFullKeys = {userLine(L"LISTED")};
    ASSERT_TRUE(InstallLog_Write(g_Folders.LogsFolder + L"\\LISTED.txt", imported));
    m.Read(work);
    EXPECT_EQ(program(L"Listed App").Protokollfile, g_Folders.LogsFolder + L"\\LISTED.txt");
    const int logged = m.ProtokolliertCount;
    m.Add_falsch_deinstalliert_to_Tree();
    // GONE, NONAMES and the imported log make three, one row for each log. GONE's two names still
    // give one row.
    EXPECT_EQ(m.Falsch_Deinstalliert, 3);
    EXPECT_EQ(m.ProtokolliertCount, logged + 3);
    EXPECT_TRUE(program(L"(ZQ4) Listed.App.QSN").falsch_deinstalliert);
    const auto& gone = program(L"Gone App");
    EXPECT_TRUE(gone.falsch_deinstalliert);
    EXPECT_EQ(gone.Protokollfile, g_Folders.LogsFolder + L"\\GONE.txt");
    EXPECT_EQ(gone.Protokoll_FileCount, 7u);
    // Rows made from logs carry icon index -1 and remain rateable.
    EXPECT_EQ(gone.IconFile_Index, -1);
    EXPECT_TRUE(gone.is_rateable);
    EXPECT_NE(find(m.Tree_Normal, L""), nullptr);  // a log without display names matches nothing
    EXPECT_EQ(find(m.Tree_Normal, L"Old Name"), nullptr);  // still installed under another name
    EXPECT_EQ(find(m.Tree_Normal, L"Hidden Old"), nullptr);  // its key is still there
    EXPECT_EQ(find(m.Tree_Normal, L"Other"), nullptr);
    EXPECT_EQ(find(m.Tree_Normal, L"Ancient"), nullptr);
}

TEST_F(Inventory, TheRemovedProgramsPassReadsTheLogsThatChangedAfterTheRead) {
    // The pass takes the logs the read has just read, unless the folder shows one changed.
    entry(L"A", L"KEPT", {{L"DisplayName", L"Kept App"}});
    entry(L"A", L"TURNED", {{L"DisplayName", L"Turned App"}});
    log(L"KEPT", {userLine(L"KEPT")}, {L"Kept App"});
    const std::wstring turned = log(L"TURNED", {userLine(L"TURNED")}, {L"Turned App"});
    m.Read(work);
    ASSERT_EQ(program(L"Turned App").Protokollfile, turned);
    // Rewritten as an imported log between the read and the pass: listed although joined.
    InstallationLog imported;
    imported.ImportedFromZQ4 = 1;
    imported.DisplayNames = {L"(ZQ4) Turned.App.QSN"};
    imported.UninstallFullKeys = {userLine(L"TURNED")};
    // Rewrites the joined log in place after the read.
    ASSERT_TRUE(InstallLog_Write(turned, imported));
    // The pass rereads the log because the file changed, and finds it imported.
    m.Add_falsch_deinstalliert_to_Tree();
    EXPECT_EQ(m.Falsch_Deinstalliert, 1);
    EXPECT_TRUE(program(L"(ZQ4) Turned.App.QSN").falsch_deinstalliert);
    // KEPT did not change, so it stays joined to its program.
    EXPECT_EQ(find(m.Tree_Normal, L"Kept App")->Protokollfile, g_Folders.LogsFolder + L"\\KEPT.txt");
}

TEST_F(Inventory, TheRemovedProgramsPassSeesAnUndoFileCutAfterTheRead) {
    // The log itself unchanged: its undo file, cut between the read and the pass, damages it.
    entry(L"A", L"LISTED", {{L"DisplayName", L"Listed App"}});
    const std::wstring gone = log(L"GONE", {userLine(L"GONE")}, {L"Gone App"});
    // The undo file is written with count 3 before the read.
    ASSERT_TRUE(zqtest::write_file(InstallLog_UndoFileOf(gone), zqtest::CountedUndoFileBytes(3)));
    m.Read(work);
    // It is rewritten with count 1 after the read, while the log itself stays untouched.
    ASSERT_TRUE(zqtest::write_file(InstallLog_UndoFileOf(gone), zqtest::CountedUndoFileBytes(1)));
    m.Add_falsch_deinstalliert_to_Tree();
    EXPECT_EQ(m.Falsch_Deinstalliert, 1);
    // The damaged row takes the file's name, GONE, not the name written in the log.
    EXPECT_EQ(find(m.Tree_Normal, L"Gone App"), nullptr);
    const TTreeData_Uninstall* row = find(m.Tree_Normal, L"GONE");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->Protokoll_Damaged);
}

TEST_F(Inventory, SizesFromEstimateCacheAndLog) {
    const std::wstring folder = dir / L"Cached";
    // The same folder has 777 in the cache, but EstimatedSize wins.
    entry(L"A", L"est", {{L"DisplayName", L"Estimated"}, {L"EstimatedSize", 2048u}, {L"InstallLocation", folder}});
    entry(L"A", L"cache", {{L"DisplayName", L"Cached"}, {L"InstallLocation", folder}});
    entry(L"A", L"big", {{L"DisplayName", L"Big"}, {L"InstallLocation", dir / L"Big"}});
    entry(L"A", L"none", {{L"DisplayName", L"None"}, {L"InstallLocation", dir / L"None"}});
    // The cache value is named from the folder with a trailing backslash, the form InstallLocation
    // takes.
    ASSERT_TRUE(Reg_WriteInt64(HKEY_CURRENT_USER, m.SizeCacheKey, SizeCache_ValueName(folder + L"\\"), 777));
    // 5000000000 KB, beyond 32 bits, passes through whole.
    ASSERT_TRUE(Reg_WriteInt64(HKEY_CURRENT_USER, m.SizeCacheKey, SizeCache_ValueName(dir / L"Big\\"), 5000000000LL));
    m.Read(work);
    EXPECT_EQ(program(L"Estimated").SizeKB, 2048u);
    EXPECT_EQ(program(L"Cached").SizeKB, 777u);
    EXPECT_EQ(program(L"Big").SizeKB, 5000000000ULL);
    // No estimate, no cache value and no log give 0.
    EXPECT_EQ(program(L"None").SizeKB, 0u);
    for (auto& n : m.Tree_Normal.Nodes) n->Checked = true;
    // The checked nodes are summed in 64 bits.
    EXPECT_EQ(Get_CheckedSizeKB(m.Tree_Normal), 2048u + 777u + 5000000000ULL);
}

TEST(InventorySizes, SizeTexts) {
    wchar_t sep[8];
    ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8);
    const std::wstring s(1, sep[0]);
    // 0 gives empty text. Below 1024 the size is whole KB, from 1024 it is MB, and from 1048576 it
    // is GB. 1048575 KB is 1023.999 MB and shows as 1024.00 MB. 1264 KB is 1.234 MB, giving 1.23.
    // 126415 KB is 123.45 MB, giving 123.50. 5000000000 KB is 4768.37 GB, giving 4768.00.
    // 20000000000 KB is 19073.49 GB, giving 19073.00.
    const struct { uint64_t kb; std::wstring text; } cases[] = {
        {0, L""}, {1, L"1 KB"}, {1023, L"1023 KB"}, {1024, L"1" + s + L"00 MB"}, {1536, L"1" + s + L"50 MB"},
        {1048575, L"1024" + s + L"00 MB"}, {3 * 1048576, L"3" + s + L"00 GB"}, {5000000000ULL, L"4768" + s + L"00 GB"},
        {126415, L"123" + s + L"50 MB"}, {1264, L"1" + s + L"23 MB"}, {20000000000ULL, L"19073" + s + L"00 GB"},
    };
    for (const auto& c : cases) {
        TTreeData_Uninstall d;
        d.SizeKB = c.kb;
        EXPECT_EQ(GetTextString_SizeKB(d), c.text) << c.kb;
    }
}

TEST(InventorySorting, HeaderClicksAndComparisons) {
    using D = zq::ui::TSortDirection;
    // A second click on the sorting column turns the direction round. Another column, or none
    // (-1), starts ascending whatever the old direction was.
    const struct { int column; D dir; int clicked; int newColumn; D newDir; } clicks[] = {
        {0, D::sdAscending, 0, 0, D::sdDescending}, {0, D::sdDescending, 0, 0, D::sdAscending},
        {0, D::sdAscending, 2, 2, D::sdAscending},  {-1, D::sdAscending, 1, 1, D::sdAscending},
        {2, D::sdDescending, 1, 1, D::sdAscending},
    };
    for (const auto& c : clicks) {
        const SortState s = DefaultEvent_HeaderClick(c.column, c.dir, c.clicked);
        EXPECT_EQ(s.Column, c.newColumn);
        EXPECT_EQ(s.Direction, c.newDir);
    }
    TTreeData_Uninstall a, b;
    a.DisplayName = L"alpha"; b.DisplayName = L"BETA";
    a.InstallDate = 2; b.InstallDate = 1;
    a.SizeKB = 5000000000ULL; b.SizeKB = 1;
    a.Community_Rating = 1; b.Community_Rating = 4;
    // Names compare without case: "alpha" comes before "BETA", although 'B' is below 'a' in code
    // units.
    EXPECT_LT(DefaultEvent_CompareNodes(a, b, 0), 0);
    // Column 1 compares install dates, and a's is later.
    EXPECT_GT(DefaultEvent_CompareNodes(a, b, 1), 0);
    // Column 2 compares sizes in 64 bits: 5000000000 is greater than 1.
    EXPECT_GT(DefaultEvent_CompareNodes(a, b, 2), 0);
    // Column 3 finds these two records equal.
    EXPECT_EQ(DefaultEvent_CompareNodes(a, b, 3), 0);
    // Column 4 compares ratings, and a's 1 is below b's 4.
    EXPECT_LT(DefaultEvent_CompareNodes(a, b, 4), 0);
    b.DisplayName = L"ALPHA";
    EXPECT_EQ(DefaultEvent_CompareNodes(a, b, 0), 0);
}

// b, A and c differ in name case, date and size. Each sort below therefore gives a distinct order.
TEST_F(Inventory, SortingMovesPointersNotRecords) {
    entry(L"A", L"1", {{L"DisplayName", L"b"}, {L"InstallDate", L"20200101"}, {L"EstimatedSize", 5u}});
    entry(L"A", L"2", {{L"DisplayName", L"A"}, {L"InstallDate", L"20210101"}, {L"EstimatedSize", 1u}});
    entry(L"A", L"3", {{L"DisplayName", L"c"}, {L"InstallDate", L"20190101"}, {L"EstimatedSize", 9u}});
    m.Read(work);
    // The record's address is kept to show later that sorting leaves records where they are.
    const TTreeData_Uninstall* bRecord = &program(L"b");
    const auto names = [&] {
        std::wstring s;
        for (const auto& n : m.Tree_Normal.Nodes) s += n->Data.DisplayName;
        return s;
    };
    // Case is ignored: A, b, c.
    m.Sort_by_Name();
    EXPECT_EQ(names(), L"Abc");
    // Newest first: A is 2021, b is 2020, c is 2019.
    m.Sort_by_Date();
    EXPECT_EQ(names(), L"Abc");
    // Largest first: c is 9, b is 5, A is 1.
    m.Sort_by_Size();
    EXPECT_EQ(names(), L"cbA");
    m.HeaderClick(m.Tree_Normal, 2);  // descending size clicked again: ascending
    EXPECT_EQ(names(), L"Abc");
    m.HeaderClick(m.Tree_Normal, 2);
    EXPECT_EQ(names(), L"cbA");
    // Only the node pointers moved; the record has the same address.
    EXPECT_EQ(&program(L"b"), bRecord);
    m.Read(work);  // a read keeps the sort column
    EXPECT_EQ(names(), L"cbA");
}

TEST_F(Inventory, ProgressReportsEveryScannedSubkey) {
    entry(L"A", L"one", {{L"DisplayName", L"One"}});
    // The nameless entry in B is still reported as scanned.
    entry(L"B", L"two", {{L"DisplayName", L""}});
    std::vector<std::wstring> seen;
    int pumps = 0;
    WorkContext progress = zqtest::PageWork();
    // Each report becomes one string: ">" plus Done once Total is set, "<" for the opening report
    // with Total and Done both zero, and otherwise the item.
    progress.SetPump([&] { ++pumps; }).SetProgressSink([&](const WorkProgress& p) {
        seen.push_back(p.Total ? L">" + std::to_wstring(p.Done) : p.Done == 0 ? L"<" : p.Item);
    });
    m.Read(progress);
    // The opening report, one item per scanned subkey in source order, then the closing report
    // with Done at 2.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"<", L"one", L"two", L">2"}));
    ::Sleep(WorkContext::PUMP_INTERVAL_MS + 10);
    m.Read(progress); // the scan pumps through the caller's context
    EXPECT_GE(pumps, 1);
}

namespace {

// A 24-bit DIB section painted white, for drawing cells into.
struct Canvas {
    // A memory DC compatible with the screen.
    zq::unique_hdc dc{::CreateCompatibleDC(nullptr)};
    zq::unique_hgdiobj bitmap;
    HGDIOBJ old = nullptr;
    int w, h;
    Canvas(int width, int height) : w(width), h(height) {
        BITMAPINFO bi{};
        // The negative height makes the DIB top-down, so row y is y pixels from the top. It uses
        // 32 bits per pixel.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap.reset(::CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        // The old object is kept so the destructor can deselect the bitmap before it is freed.
        old = ::SelectObject(dc.get(), bitmap.get());
        RECT r{0, 0, w, h};
        ::FillRect(dc.get(), &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    }
    // Restores the old object before the members are destroyed; the bitmap is released before the
    // DC.
    ~Canvas() { ::SelectObject(dc.get(), old); }
    // Counts pixels exactly equal to c in columns x0 up to x1, where x1 of -1 means the full
    // width.
    int count(COLORREF c, int x0 = 0, int x1 = -1) const {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < (x1 < 0 ? w : x1); ++x) n += ::GetPixel(dc.get(), x, y) == c;
        return n;
    }
};

// Builds a list of 16x16 squares, with images indexed in argument order. The drawing tests pass
// empty, half and full, so an image index equals the StarState value.
HIMAGELIST solid_images(std::initializer_list<COLORREF> colors) {
    HIMAGELIST list = ::ImageList_Create(16, 16, ILC_COLOR24, 3, 0);
    for (COLORREF c : colors) {
        Canvas img(16, 16);
        zq::unique_hgdiobj brush(::CreateSolidBrush(c));
        RECT r{0, 0, 16, 16};
        ::FillRect(img.dc.get(), &r, static_cast<HBRUSH>(brush.get()));
        ::SelectObject(img.dc.get(), img.old);
        ::ImageList_Add(list, static_cast<HBITMAP>(img.bitmap.get()), nullptr);
        // It is selected again so Canvas's destructor can restore the original object.
        img.old = ::SelectObject(img.dc.get(), img.bitmap.get());
    }
    return list;
}

// What the tree hands a painter for a cell: the rectangle, and whether its row is selected.
zq::ui::TVTPaintInfo paint_of(HDC dc, const RECT& cell, bool selected = false) {
    zq::ui::TVTPaintInfo pi;
    pi.Canvas = dc;
    pi.CellRect = pi.ContentRect = cell;
    pi.Selected = selected;
    return pi;
}

} // namespace

TEST(InventoryDrawing, TextColoursAndStars) {
    TUninstallManager m;
    TUninstallManagerView view(m);
    TTreeData_Uninstall d;
    d.DisplayName = L"Some Program";
    d.Publisher = L"Acme";
    d.Version = L"1.0";
    // A 300 x 48 cell, drawn as column 0 unless stated otherwise.
    const RECT cell{0, 0, 300, 48};
    {
        Canvas c(300, 48);
        view.DefaultEvent_DrawNode(paint_of(c.dc.get(), cell), d, 0);
        // The name is drawn in black and the secondary text in grey 64,64,64.
        EXPECT_GT(c.count(RGB(0, 0, 0)), 10);
        EXPECT_GT(c.count(RGB(64, 64, 64)), 10);
        EXPECT_EQ(c.count(RGB(255, 0, 0)), 0);
    }
    // A broken entry's name is drawn red.
    d.defekt = true;
    {
        Canvas c(300, 48);
        view.DefaultEvent_DrawNode(paint_of(c.dc.get(), cell), d, 0);
        EXPECT_GT(c.count(RGB(255, 0, 0)), 10);
    }
    // On the selection bar every text, the red one and the grey one too, takes the bar's
    // text colour: red on blue cannot be read.
    for (int column : {0, 3}) {
        Canvas c(300, 48);
        const COLORREF bar = RGB(51, 153, 255);
        zq::unique_hgdiobj brush(::CreateSolidBrush(bar));
        RECT all{0, 0, 300, 48};
        ::FillRect(c.dc.get(), &all, static_cast<HBRUSH>(brush.get()));
        zq::ui::TVTPaintInfo pi = paint_of(c.dc.get(), cell, true);
        // White selection text, so the assertions below can count white pixels on the blue bar.
        pi.SelectionText = RGB(255, 255, 255);
        view.DefaultEvent_DrawNode(pi, d, column);
        EXPECT_GT(c.count(RGB(255, 255, 255)), 10) << column;
        EXPECT_EQ(c.count(RGB(255, 0, 0)), 0) << column;
        EXPECT_EQ(c.count(RGB(64, 64, 64)), 0) << column;
    }

    // Three distinct colours, so a single pixel tells which image a star used.
    const COLORREF empty = RGB(0, 0, 255), half = RGB(0, 255, 0), full = RGB(255, 0, 255);
    view.ImageList_Sterne = solid_images({empty, half, full});
    d.Community_Rating = 3.5f;
    d.Community_Votes = 10;
    const struct { uint32_t votes; std::array<COLORREF, 5> colors; } cases[] = {
        {10, {full, full, full, half, empty}}, {2, {empty, empty, empty, empty, empty}}};
    for (const auto& k : cases) {
        d.Community_Votes = k.votes;
        Canvas c(100, 48);
        view.DefaultEvent_DrawNode(paint_of(c.dc.get(), RECT{0, 0, 100, 48}), d, 4);
        // Star i starts at x 16*i and y 15, so its centre pixel is at 16*i+8, 23.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(::GetPixel(c.dc.get(), 16 * i + 8, 23), k.colors[static_cast<size_t>(i)]) << i;
    }
    // An entry that is not rateable draws nothing in column 4, so the canvas stays all white.
    d.is_rateable = false;
    Canvas c(100, 48);
    view.DefaultEvent_DrawNode(paint_of(c.dc.get(), RECT{0, 0, 100, 48}), d, 4);
    EXPECT_EQ(c.count(RGB(255, 255, 255)), 100 * 48);
    ::ImageList_Destroy(view.ImageList_Sterne);
}

namespace {

// A star as the skin makes one: premultiplied pixels whose alpha and colour change from
// pixel to pixel, so that any other blending would show.
zq::unique_hgdiobj alpha_star(int seed, int i) {
    BITMAPINFO bi{};
    // 16x16, top-down, 32 bits per pixel.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    zq::unique_hgdiobj bitmap(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    auto* px = static_cast<uint32_t*>(bits);
    for (uint32_t p = 0; p < 256; ++p) {
        // Alpha depends on the pixel index, the image index and the seed, so lists made with other
        // seeds differ pixel by pixel.
        const uint32_t a = (p * 37 + static_cast<uint32_t>(i * 50 + seed)) % 256;
        // Each channel is scaled by a/255 and so never exceeds alpha, as premultiplied pixels
        // require.
        const uint32_t r = a * ((p + 11) % 256) / 255, g = a * ((p * 3 + static_cast<uint32_t>(seed)) % 256) / 255,
                       b = a * static_cast<uint32_t>(80 * i + 40) / 255;
        // Packs the pixel as alpha, red, green, blue from the high byte down.
        px[p] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    return bitmap;
}

HIMAGELIST alpha_stars(int seed) {
    HIMAGELIST list = ::ImageList_Create(16, 16, ILC_COLOR32, 3, 0);
    // ImageList_Add copies the bitmap. The temporary handle from alpha_star is freed at the end of
    // the statement.
    for (int i = 0; i < 3; ++i) ::ImageList_Add(list, static_cast<HBITMAP>(alpha_star(seed, i).get()), nullptr);
    return list;
}

// A canvas's background: of one colour, or (none) differing from pixel to pixel.
void paint_background(Canvas& c, std::optional<COLORREF> colour) {
    // A solid fill of one colour, like a row's background.
    if (colour) {
        zq::unique_hgdiobj brush(::CreateSolidBrush(*colour));
        RECT all{0, 0, c.w, c.h};
        ::FillRect(c.dc.get(), &all, static_cast<HBRUSH>(brush.get()));
        return;
    }
    // A pattern that varies per pixel, so blending against the wrong background shows. On a 110 x
    // 52 canvas the values stay in range: x*2 is at most 218 and 255-y*4 is at least 51.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) ::SetPixel(c.dc.get(), x, y, RGB(x * 2, 255 - y * 4, (x * y) % 256));
}

// Compares every pixel of a with the same position in b; the two canvases must be the same size.
bool same_pixels(const Canvas& a, const Canvas& b) {
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            if (::GetPixel(a.dc.get(), x, y) != ::GetPixel(b.dc.get(), x, y)) return false;
    return true;
}

} // namespace

TEST(InventoryDrawing, StarsOfEveryRatingLookAsDrawnOneByOne) {
    TUninstallManager m;
    TUninstallManagerView view(m);
    // Two lists from different seeds live at the same time.
    const zq::unique_himagelist first(alpha_stars(0)), second(alpha_stars(99));
    TTreeData_Uninstall d;
    d.Community_Votes = 10;
    // Backgrounds of one colour (a row's) and of many; a cell whose stars reach past the
    // canvas's foot; a clip that cuts the stars.
    const struct {
        std::optional<COLORREF> background;
        RECT cell;
        std::optional<RECT> clip;
    } cases[] = {{RGB(255, 255, 255), {3, 2, 103, 50}, {}},
                 {RGB(204, 228, 247), {3, 2, 103, 50}, {}},
                 {std::nullopt, {3, 2, 103, 50}, {}},
                 {RGB(255, 255, 255), {3, 30, 103, 78}, {}},
                 {RGB(240, 240, 240), {3, 2, 103, 50}, RECT{3, 2, 50, 50}}};
    // Each list twice: the second round draws the stars made in the first; the second
    // list, made while the first still lives, must not be drawn from the first's pixels,
    // nor the first from its old ones once they were replaced.
    for (int round = 0; round < 5; ++round) {
        // Rounds 0 and 2 draw the first list and rounds 1, 3 and 4 the second. In round 4 the
        // second list's images have first been replaced with seed 7 images.
        HIMAGELIST stars = round % 2 || round == 4 ? second.get() : first.get();
        if (round == 4)
            for (int i = 0; i < 3; ++i)
                ::ImageList_Replace(stars, i, static_cast<HBITMAP>(alpha_star(7, i).get()), nullptr);
        view.ImageList_Sterne = stars;
        for (const auto& k : cases)
            for (int halves = 0; halves <= 10; ++halves) {
                d.Community_Rating = static_cast<float>(halves) / 2;
                Canvas drawn(110, 52), expected(110, 52);
                for (Canvas* c : {&drawn, &expected}) {
                    paint_background(*c, k.background);
                    // Both canvases get the same background and clip.
                    if (k.clip) ::IntersectClipRect(c->dc.get(), k.clip->left, k.clip->top, k.clip->right, k.clip->bottom);
                }
                // The manager draws the stars into one canvas.
                view.DefaultEvent_DrawNode(paint_of(drawn.dc.get(), k.cell), d, 4);
                const auto states = Rating_StarStates(d.Community_Rating, d.Community_Votes);
                // The expected canvas gets each star drawn alone with ILD_TRANSPARENT, at cell
                // left plus 16*i and cell top plus 15.
                for (int i = 0; i < 5; ++i)
                    ::ImageList_Draw(stars, static_cast<int>(states[static_cast<size_t>(i)]), expected.dc.get(),
                                     k.cell.left + 16 * i, k.cell.top + 15, ILD_TRANSPARENT);
                // The two canvases must match pixel for pixel.
                EXPECT_TRUE(same_pixels(drawn, expected))
                    << "rating " << d.Community_Rating << ", cell at " << k.cell.top << ", background "
                    << (k.background ? static_cast<long>(*k.background) : -1L);
            }
    }
}

TEST_F(Inventory, DeletingAnEntryWithABackupThatRestoresIt) {
    zqtest::OverrideHKLM hklm;  // the backup statistics go to a scratch key
    entry(L"A", L"DEL", {{L"DisplayName", L"To Delete"}, {L"UninstallString", L"C:\\x.exe"}, {L"EstimatedSize", 42u}});
    m.Read(work);
    // The record is copied by value, so its Key stays readable after the delete.
    const TTreeData_Uninstall data = program(L"To Delete");
    // true means a backup is written before the key is deleted.
    ASSERT_TRUE(m.BackupUninstallEntry(data, true));
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, data.Key));
    std::vector<std::wstring> backups;
    // The backup is a .reg file named UNINSTALL_*, written into BackupFolder.
    Folder_FindFiles(m.BackupFolder + L"\\", L"UNINSTALL_*.reg", backups);
    ASSERT_EQ(backups.size(), 1u);
    // The info file that goes with the backup file.
    const std::wstring ini = Backup_InfoFileName(backups[0]);
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"Action"), L"UNINSTALL_DELETED");
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"Display"), L"To Delete");
    EXPECT_EQ(Ini_ReadString(ini, L"Backup", L"Modul"), L"UNINSTALL");

    // reg.exe must import the backup and exit with 0 within 30 seconds. The key then comes back
    // with its values.
    ASSERT_EQ(Proc_RunAndWait(L"\"" + App_System().SystemFolder + L"\\reg.exe\" import \"" + backups[0] + L"\"", L"",
                              SW_HIDE, 30000),
              0);
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, data.Key, L"DisplayName"), L"To Delete");
    EXPECT_EQ(Reg_ReadInteger(HKEY_CURRENT_USER, data.Key, L"EstimatedSize"), 42);
    // No error was shown.
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(Inventory, DeletingWithoutBackupOrWithoutAPlaceForIt) {
    zqtest::OverrideHKLM hklm;
    entry(L"A", L"X", {{L"DisplayName", L"X"}});
    entry(L"A", L"Y", {{L"DisplayName", L"Y"}});
    m.Read(work);
    TTreeData_Uninstall x = program(L"X"), y = program(L"Y");

    zqtest::write_file(dir / L"blocker", "x");
    // A folder below a file cannot be created.
    m.BackupFolder = dir / L"blocker\\Backups";  // below a file: cannot be created
    // When the backup fails, the entry is kept and the exact message is shown once.
    EXPECT_FALSE(m.BackupUninstallEntry(y, true));
    EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, y.Key));
    ASSERT_EQ(shownErrors.size(), 1u);
    EXPECT_EQ(shownErrors[0], L"Error creating backup-file! Operation aborted.\r\nPossible causes:\r\n- Disk full\r\n"
                              L"-Insufficient rights\r\n- Operation blocked by another Software (Security-Software)");

    // Without a backup, the deletion goes ahead.
    EXPECT_TRUE(m.BackupUninstallEntry(x, false));
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, x.Key));
    // An empty key is refused.
    x.Key.clear();
    EXPECT_FALSE(m.BackupUninstallEntry(x, false));
}

TEST_F(Inventory, LogInfoKeysMatchExactlyAndTheFirstLineCounts) {
    const std::wstring path = g_Folders.LogsFolder + L"\\RAW.txt";
    // Raw log text with two FileCount lines, a 2^32 RegistryValues count and 1535 TotalBytes.
    ASSERT_TRUE(zqtest::write_file(path, "[Info]\r\nProtocolversion = 103\r\nFileCount_RenameOnReboot = 9\r\n"
                                         "FileCount = 7\r\nFileCount = 8\r\nRegistryValues = 4294967296\r\n"
                                         "TotalBytes = 1535\r\n\r\n[DisplayNames]\r\n\r\n"));
    TTreeData_Uninstall d;
    d.Protokollfile = path;
    m.Read_AdditionalData_from_Protocoll_to_PTreeData(d);
    // FileCount_RenameOnReboot is not taken as FileCount, and of the two FileCount lines the first
    // one, 7, counts.
    EXPECT_EQ(d.Protokoll_FileCount, 7u);
    EXPECT_EQ(d.Protokoll_RegCount, 0u);  // above 32 bits
    // The text has no time line, so the time is 0.
    EXPECT_EQ(d.Protokoll_TooksMS, 0u);
    // 1535 bytes is 1.499 KB, which rounds to 1.
    EXPECT_EQ(d.SizeKB, 1u);
    // There is no undo file beside RAW.txt.
    EXPECT_EQ(d.regundofile, L"");
    d.SizeKB = 5;  // a size the entry has is kept
    m.Read_AdditionalData_from_Protocoll_to_PTreeData(d);
    EXPECT_EQ(d.SizeKB, 5u);
}

TEST(InventoryDrawing, IconsFromTheFileOrTheDefault) {
    TUninstallManager m;
    TUninstallManagerView view(m);
    const COLORREF green = RGB(0, 255, 0);
    TTreeData_Uninstall d;
    // Counts inside the 32 x 32 square and white pixels outside it.
    int outsideWhites = 0;
    // Draws d at 4,4 on a fresh 40 x 40 canvas with an optional fill, then counts green, white,
    // and white outside the square.
    const auto draw = [&](std::optional<COLORREF> fill, int& greens, int& whites) {
        Canvas c(40, 40);
        view.Helper_DrawIcon(c.dc.get(), fill, d, 4, 4);
        greens = c.count(green);
        whites = c.count(RGB(255, 255, 255));
        outsideWhites = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if ((x < 4 || x >= 36 || y < 4 || y >= 36) && ::GetPixel(c.dc.get(), x, y) == RGB(255, 255, 255))
                    ++outsideWhites;
    };
    int greens = 0, whites = 0;
    draw(green, greens, whites);
    EXPECT_EQ(whites, 40 * 40);  // no icon and no default: nothing at all

    // The stock application icon.
    view.DefaultIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    draw(green, greens, whites);
    // The fill shows around the icon's opaque parts but does not cover the whole square.
    EXPECT_GT(greens, 0);
    EXPECT_LT(greens, 32 * 32);
    EXPECT_EQ(outsideWhites, 40 * 40 - 32 * 32);  // only the square is painted

    // Icon 3 of shell32.dll, with no fill and no default icon. Any non-white pixel comes from the
    // file's icon.
    d.IconFile_File = App_System().SystemFolder + L"\\shell32.dll";
    d.IconFile_Index = 3;
    view.DefaultIcon = nullptr;
    draw(std::nullopt, greens, whites);
    EXPECT_EQ(greens, 0);
    EXPECT_LT(whites, 40 * 40);  // the file's icon
}

TEST(InventoryDrawing, RowMessagesComeFromTheMessageTableUnlessTheOwnerSetsThem) {
    TUninstallManager m;
    // Values from the built-in message table.
    EXPECT_EQ(m.Message(L"MESSAGE_VERSION"), L"Version");
    EXPECT_EQ(m.Message(L"MESSAGE_ZQ7_TREE_STATUS_HASPROTOCOL"), L"Protokoll");
    EXPECT_EQ(m.Message(L"MESSAGE_ZQ7_TREE_STATUS_SYSCOMP"), L"System");
    EXPECT_EQ(m.Message(L"MESSAGE_ZQ7_TREE_STATUS_DEFEKT"), L"Defekt");
    // Only checked to be non-empty.
    EXPECT_FALSE(m.Message(L"MESSAGE_ZQ7_TREE_ADDER_FALSCH_DEINSTALLIERT").empty());
    // An unknown key gives empty text.
    EXPECT_EQ(m.Message(L"NO_SUCH_KEY"), L"");
    // Once MessageText is set, every lookup goes through it and it receives the key.
    m.MessageText = [](const wchar_t* key) { return std::wstring(L"<") + key + L">"; };
    EXPECT_EQ(m.Message(L"MESSAGE_VERSION"), L"<MESSAGE_VERSION>");
}

TEST(InventorySources, MachineThenUserEachInBothViewsOn64BitWindows) {
    const auto sources = UninstallSources_Default();
    // The source list below is checked as a 64-bit process sees it.
    ASSERT_TRUE(Reg_Is64BitView());  // the tests run as a 64-bit program
    ASSERT_EQ(sources.size(), 4u);
    // HKEY_LOCAL_MACHINE comes before HKEY_CURRENT_USER, and in each root the plain path comes
    // before the WOW path. Every source uses the default view. Current-user sources redirect, and
    // the plain paths turn file system redirection off.
    const struct { HKEY root; const wchar_t* path; bool redirectUser, native; } expected[] = {
        {HKEY_LOCAL_MACHINE, UNINSTALL_PATH, false, true},
        {HKEY_LOCAL_MACHINE, UNINSTALL_PATH_WOW, false, false},
        {HKEY_CURRENT_USER, UNINSTALL_PATH, true, true},
        {HKEY_CURRENT_USER, UNINSTALL_PATH_WOW, true, false},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sources[i].Root, expected[i].root) << i;
        EXPECT_EQ(sources[i].Path, expected[i].path) << i;
        EXPECT_EQ(sources[i].View, RegView::Default) << i;
        EXPECT_EQ(sources[i].RedirectCurrentUser, expected[i].redirectUser) << i;
        EXPECT_EQ(sources[i].FileSystemRedirectionOff, expected[i].native) << i;
    }
}

// Reads the machine's real keys. Every listed entry has a name, and its key exists in the view it
// was read through.
TEST(InventorySources, ReadingThePrefixsOwnUninstallKeys) {
    TUninstallManager m;
    WorkContext work = zqtest::PageWork();
    m.Read(work);
    for (const auto* list : {&m.Tree_Normal, &m.Tree_Updates})
        for (const auto& n : list->Nodes) {
            EXPECT_FALSE(n->Data.DisplayName.empty());
            EXPECT_TRUE(Reg_KeyExists(n->Data.root, n->Data.Key, n->Data.KeyView)) << n->Data.Key;
        }
}

namespace {

// A form with the two lists of the programs page, off the screen.
struct TreeHost : zq::ui::Form {
    zq::ui::TVirtualDrawTree* programs;
    zq::ui::TVirtualDrawTree* updates;
    TreeHost() {
        // A white background, so drawn rows can be told apart from it.
        SetColor(RGB(255, 255, 255));
        SetClientSize(700, 300);
        // Placed off the screen so the form can be shown and captured without appearing.
        PlaceOffScreen();
        programs = &Make<zq::ui::TVirtualDrawTree>();
        updates = &Make<zq::ui::TVirtualDrawTree>();
        for (auto* t : {programs, updates}) {
            t->SetParent(this);
            // Rows 44 pixels high, as on the page.
            t->DefaultNodeHeight = 44;
            // Column widths 330, 90, 80, 90 and 90, so the size column spans x 420 to 500.
            t->Header.Columns = {{L"Name", 330}, {L"Datum", 90}, {L"Gr\u00f6\u00dfe", 80}, {L"Status", 90}, {L"", 90}};
        }
        programs->SetBounds(0, 0, 700, 200);
        updates->SetBounds(0, 200, 700, 100);
    }
    // Each node's data is a pointer to an UninstallNode. The names are read through it in display
    // order.
    static std::vector<std::wstring> Names(zq::ui::TVirtualDrawTree& t) {
        std::vector<std::wstring> out;
        for (auto n = t.GetFirst(); n; n = t.GetNext(n)) out.push_back((*t.GetNodeData<UninstallNode*>(n))->Data.DisplayName);
        return out;
    }
};

} // namespace

TEST_F(Inventory, AttachedTreesShowSortAndCheckTheLists) {
    using namespace zq::ui;
    entry(L"A", L"b", {{L"DisplayName", L"Beta Tool"}, {L"Publisher", L"Beta Ltd"}, {L"DisplayVersion", L"2.1"},
                       {L"EstimatedSize", DWORD{2048}}});
    entry(L"A", L"a", {{L"DisplayName", L"alpha editor"}, {L"EstimatedSize", DWORD{100}}});
    // Gamma comes from B, and its uninstaller is missing, so it is broken and drawn red.
    entry(L"B", L"c", {{L"DisplayName", L"Gamma"}, {L"UninstallString", L"C:\\missing\\unins.exe"}});
    entry(L"A", L"kb", {{L"DisplayName", L"Fix (KB42)"}});
    TreeHost host;
    TUninstallManagerView view(m);
    view.AttachTrees(host.programs, host.updates);
    view.Read(work);
    // Name order without case. The update appears only in the updates tree.
    EXPECT_EQ(TreeHost::Names(*host.programs), (std::vector<std::wstring>{L"alpha editor", L"Beta Tool", L"Gamma"}));
    EXPECT_EQ(TreeHost::Names(*host.updates), std::vector<std::wstring>{L"Fix (KB42)"});

    // A second click on the sorting column turns it round and keeps the selection.
    host.programs->SetSelected(host.programs->GetFirst(), true);
    // The first click leaves column 0 ascending, and the second turns it round.
    host.programs->OnHeaderClick(*host.programs, 0, TMouseButton::Left, 0);
    EXPECT_EQ(host.programs->Header.SortDirection, TSortDirection::sdAscending);
    host.programs->OnHeaderClick(*host.programs, 0, TMouseButton::Left, 0);
    EXPECT_EQ(TreeHost::Names(*host.programs), (std::vector<std::wstring>{L"Gamma", L"Beta Tool", L"alpha editor"}));
    EXPECT_EQ(host.programs->Header.SortDirection, TSortDirection::sdDescending);
    ASSERT_NE(host.programs->GetFirstSelected(), nullptr);
    // The selection stays with alpha editor's record, now in the last row.
    EXPECT_EQ((*host.programs->GetNodeData<UninstallNode*>(host.programs->GetFirstSelected()))->Data.DisplayName,
              L"alpha editor");
    // Largest first: Beta 2048, alpha 100, Gamma none.
    view.Sort_by_Size();
    EXPECT_EQ(TreeHost::Names(*host.programs), (std::vector<std::wstring>{L"Beta Tool", L"alpha editor", L"Gamma"}));

    // Checking in the tree is checking in the list.
    host.programs->ToggleCheck(host.programs->GetFirst());
    host.programs->ToggleCheck(host.programs->GetNext(host.programs->GetFirst()));
    EXPECT_EQ(Get_CheckedSizeKB(m.Tree_Normal), 2148u);
    view.Read(work);  // a new read starts unchecked
    EXPECT_EQ(Get_CheckedSizeKB(m.Tree_Normal), 0u);

    // The rows are drawn by the manager: the broken entry's name in red.
    host.Show();
    // The programs tree is captured after being drawn by the manager.
    Bitmap32 shot = testhooks::Capture(host.programs->Handle());
    const std::wstring out = zqtest::test_dir() + L"\\artifacts";
    ::CreateDirectoryW(out.c_str(), nullptr);
    // Saved beside the test output so the rows can be inspected.
    testhooks::SaveScreenshot(host.programs->Handle(), out + L"\\programs_tree.png");
    int red = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) {
            const Argb p = shot.Pixel(x, y);
            // The threshold lets the smoothed edges of red text count as well.
            if (ArgbR(p) > 180 && ArgbG(p) < 80 && ArgbB(p) < 80) ++red;
        }
    EXPECT_GT(red, 10);
}

TEST_F(Inventory, ProgramsRemovedWithoutTheirLogTakeTheirPlacesInTheAttachedTree) {
    entry(L"A", L"b", {{L"DisplayName", L"Beta"}});
    entry(L"A", L"d", {{L"DisplayName", L"Delta"}});
    log(L"GONE_A", {userLine(L"GONE_A")}, {L"Alpha (gone)"});
    log(L"GONE_C", {userLine(L"GONE_C")}, {L"Charlie (gone)"});
    TreeHost host;
    TUninstallManagerView view(m);
    view.AttachTrees(host.programs, host.updates);
    // The sort is set before the read, so the fill already uses name order.
    view.Sort_by_Name();  // as the page's sub-entries sort
    // The rows from removed programs' logs are placed among the installed programs by name.
    view.Read(work, true);  // the page's refresh: one fill
    EXPECT_EQ(TreeHost::Names(*host.programs),
              (std::vector<std::wstring>{L"Alpha (gone)", L"Beta", L"Charlie (gone)", L"Delta"}));
    // The same rows as a fill of the whole list gives.
    view.FillTrees();
    EXPECT_EQ(TreeHost::Names(*host.programs),
              (std::vector<std::wstring>{L"Alpha (gone)", L"Beta", L"Charlie (gone)", L"Delta"}));
}

TEST_F(Inventory, CheckAllReachesTheCheckedSizeAndSurvivesAHeaderClick) {
    using namespace zq::ui;
    entry(L"A", L"b", {{L"DisplayName", L"Beta"}, {L"EstimatedSize", DWORD{2048}}});
    entry(L"A", L"a", {{L"DisplayName", L"Alpha"}, {L"EstimatedSize", DWORD{100}}});
    entry(L"A", L"c", {{L"DisplayName", L"Gamma"}, {L"EstimatedSize", DWORD{5}}});
    TreeHost host;
    TUninstallManagerView view(m);
    view.AttachTrees(host.programs, host.updates);
    view.Read(work);
    host.Show();

    // false checks every row, not only the selected ones.
    Tree_CheckAll(host.programs, false);
    // 2048 + 100 + 5.
    EXPECT_EQ(Get_CheckedSizeKB(m.Tree_Normal), 2153u);

    // A click on the size header sorts the rows by size; the checks stay with their programs.
    testhooks::Click(*host.programs, 330 + 90 + 40, 5);
    EXPECT_EQ(TreeHost::Names(*host.programs), (std::vector<std::wstring>{L"Gamma", L"Alpha", L"Beta"}));
    EXPECT_EQ(Tree_CountChecked(host.programs), 3);
    EXPECT_EQ(Get_CheckedSizeKB(m.Tree_Normal), 2153u);

    // Unchecking the selected row after the sort reaches the same records.
    host.programs->SetSelected(host.programs->GetFirst(), true);
    // true unchecks only the selected row: 2153 - 5 = 2148.
    Tree_UncheckAll(host.programs, true);
    EXPECT_EQ(Get_CheckedSizeKB(m.Tree_Normal), 2148u);
    Tree_UncheckAll(host.programs, false);
    EXPECT_EQ(Get_CheckedSizeKB(m.Tree_Normal), 0u);
}
