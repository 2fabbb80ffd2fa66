// The browser add-on inventory on scratch keys and temp profiles: Internet Explorer items
// in both registry views and their removal with a backup, Chrome and Firefox add-ons from
// the files the real browsers wrote, their removal and what it leaves of the browsers'
// JSON files, the ratings join, and bad input.
#include "addons_test_support.h"
#include "apps_test_support.h"
#include "link_test_support.h"
#include "swap_test_support.h"

#include "Backup_Registry.h"
#include "nogui_Toolbars.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <gtest/gtest.h>

using zqtest::AddonKeys;
using zqtest::BrowserProfiles;
using zqtest::ReadText;
using zqtest::WriteText;
using json = nlohmann::ordered_json;

namespace {

// An add-on run's backup; one in a folder that cannot be made is never described and
// takes nothing.
std::unique_ptr<TRegistryBackupSession> RunBackup(const std::wstring& folder) {
    // Each call opens a new session, so a test that needs a working backup after a blocked one
    // makes a second session rather than reusing the first; whether the folder could be made is
    // read back through Described().
    return std::make_unique<TRegistryBackupSession>(folder, L"TOOLBARS", L"REMOVED_IE");
}
// The run's backup file with everything saved so far in it.
std::wstring FlushedBackup(TRegistryBackupSession* backup) {
    // EXPECT rather than ASSERT because the helper returns a value: a failed flush marks the test
    // failed, and the file name is still returned so the caller's own read reports what is
    // missing.
    EXPECT_TRUE(backup->Flush());
    return backup->FileName();
}
// A plain file called blocker is written first, and the returned path runs beneath it, e.g.
// dir\blocker\Backups. Because a file stands where a folder would have to be, that path can never
// be created, which gives a backup that cannot be written.
std::wstring Unmakeable(const std::wstring& dir) {
    zqtest::write_file(dir + L"\\blocker", "x");
    return dir + L"\\blocker\\Backups";
}

// Returns the first item whose CLSID matches exactly, as a case-sensitive wide-string comparison,
// or nullptr when there is none. Callers that must also rule out duplicates use Count instead.
const TTreeData_ToolBar* Find(const TToolBars& engine, const std::wstring& clsid) {
    for (const auto& item : engine.Items)
        if (item->CLSID == clsid) return item.get();
    return nullptr;
}

// Counts every item with that CLSID, so an id found in both registry views can be shown to be
// listed exactly once rather than just found.
size_t Count(const TToolBars& engine, const std::wstring& clsid) {
    size_t n = 0;
    for (const auto& item : engine.Items) n += item->CLSID == clsid ? 1 : 0;
    return n;
}

// Passing nullptr as the callback and false for exceptions makes a bad file yield a discarded
// value instead of throwing, so callers test is_discarded() or rely on lookups on it finding
// nothing.
json ParseFile(const std::wstring& file) { return json::parse(ReadText(file), nullptr, false); }

// Only the length and the first byte are checked. That is enough to tell whether a rewrite put the
// UTF-8 byte order mark (EF BB BF) back in front of a file that had none.
bool HasBom(const std::wstring& file) {
    const std::string text = ReadText(file);
    return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF;
}

// Points the engine at scratch registry keys and a temp folder, so every item the searches find
// here comes from keys the test wrote itself.
class IeAddons : public ::testing::Test {
protected:
    AddonKeys keys;
    zqtest::TempDir dir;
    TToolBars engine;
    WorkContext work = WorkContext::Unattended();
    std::wstring server32 = dir / L"helper32.dll";
    std::wstring server64 = dir / L"helper64.dll";

    // Both profile folders name subfolders of dir that the fixture never creates, so the
    // browser-profile searches find nothing and only registry or package items are listed.
    // DataFolder is where the ratings file is read from.
    void SetUp() override {
        keys.PointAt(engine);
        engine.Where.LocalAppData = dir / L"nolocal\\";
        engine.Where.RoamingAppData = dir / L"noroaming\\";
        engine.Where.DataFolder = dir / L"data";
    }
};

} // namespace

// The same helper id, with its class, is written in both views, and a second id only in the
// default view. The engine must keep the 32-bit view's copy once, with its server path and flag,
// and must list the other as 64-bit.
TEST_F(IeAddons, AHelperObjectInBothViewsIsListedOnceAs32BitOneOnlyIn64BitAs64Bit) {
    const std::wstring both = L"{11111111-0000-0000-0000-000000000001}";
    const std::wstring only64 = L"{11111111-0000-0000-0000-000000000002}";
    // The 32-bit view is written first and the default view second. The expectations below show
    // that the 32-bit copy wins whatever the order.
    for (RegView view : {RegView::View32, RegView::Default}) {
        ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, keys.BhoKey() + L"\\" + both, L"", L"Both Helper", view));
        keys.Class(both, L"Both Helper", server32, view);
    }
    // The key gets a default value but no class registration, so its display name can only come
    // from that value.
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, keys.BhoKey() + L"\\" + only64, L"", L"Only Sixty-Four", RegView::Default));
    engine.Search_all(work);

    ASSERT_EQ(Count(engine, both), 1u);
    const TTreeData_ToolBar* b = Find(engine, both);
    EXPECT_TRUE(b->is_32Bit);
    EXPECT_EQ(b->TypeInfo, TToolbarTyp::typ_BHO);
    EXPECT_EQ(b->Browser, TBrowser::browser_ie);
    EXPECT_EQ(b->FullPath, server32);
    EXPECT_EQ(b->FileDesc, L"[BHO] ");  // a file without a version block: the kind label alone
    const TTreeData_ToolBar* o = Find(engine, only64);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->is_32Bit);
    EXPECT_EQ(o->DisplayName, L"Only Sixty-Four");  // no class name: the key's default value
    EXPECT_EQ(o->Key, keys.BhoKey() + L"\\" + only64);
}

// Toolbars are values named by their CLSID under the toolbar key, and the value's data is a
// fallback name. ActiveX controls are listed only from the user's statistics key, and only when
// they have an iexplore subkey and a server other than the system mshtml.dll.
TEST_F(IeAddons, ToolbarsAndActiveXControlsFollowTheListingRules) {
    const std::wstring named = L"{22222222-0000-0000-0000-000000000001}";
    const std::wstring bare = L"{22222222-0000-0000-0000-000000000002}";
    const std::wstring data = L"{22222222-0000-0000-0000-000000000003}";
    keys.Class(named, L"Named Bar", server64, RegView::Default);
    // The value's data is empty, so the name must come from the class registration written above.
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, keys.ToolbarKey(), named, L"", RegView::Default));
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, keys.ToolbarKey(), bare, L"", RegView::Default));
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, keys.ToolbarKey(), data, L"Bar From Data", RegView::Default));

    const std::wstring control = L"{33333333-0000-0000-0000-000000000001}";
    const std::wstring mshtml = L"{33333333-0000-0000-0000-000000000002}";
    const std::wstring noIexplore = L"{33333333-0000-0000-0000-000000000003}";
    keys.Class(control, L"Viewer Control", server64, RegView::Default);
    // This server is the browser's own HTML engine in the system folder. The item must be left out
    // even though its statistics key has an iexplore subkey.
    keys.Class(mshtml, L"Html Thing", L"C:\\Windows\\System32\\mshtml.dll", RegView::Default);
    keys.Class(noIexplore, L"Other Control", server64, RegView::Default);
    for (const std::wstring& id : {control, mshtml})
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, keys.StatsKey() + L"\\" + id + L"\\iexplore", L"Count", L"1"));
    // The statistics key exists but holds a subkey other than iexplore, so the control must not be
    // listed.
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, keys.StatsKey() + L"\\" + noIexplore + L"\\other", L"Count", L"1"));

    engine.Search_all(work);
    ASSERT_NE(Find(engine, named), nullptr);
    EXPECT_EQ(Find(engine, named)->DisplayName, L"Named Bar");
    // For a toolbar, Value holds the registry value name, which is the CLSID itself. That name is
    // what removal deletes.
    EXPECT_EQ(Find(engine, named)->Value, named);
    EXPECT_EQ(Find(engine, named)->FileDesc, L"[Toolbar] ");
    EXPECT_EQ(Find(engine, bare), nullptr);  // neither a class name nor data
    ASSERT_NE(Find(engine, data), nullptr);
    EXPECT_EQ(Find(engine, data)->DisplayName, L"Bar From Data");
    ASSERT_EQ(Count(engine, control), 1u);
    EXPECT_EQ(Find(engine, control)->TypeInfo, TToolbarTyp::typ_ActiveX);
    EXPECT_EQ(Find(engine, mshtml), nullptr);
    EXPECT_EQ(Find(engine, noIexplore), nullptr);
}

// Both views hold the same toolbar value with different data. The search asked for with true
// yields only the 32-bit entry. Removing it must delete just that view's value and must write a
// backup that names the key with Wow6432Node, so that importing it restores the 32-bit copy.
TEST_F(IeAddons, RemovingA32BitToolbarBacksItUpUnderWow6432NodeAndDeletesItIn32BitView) {
    const std::wstring id = L"{44444444-0000-0000-0000-000000000001}";
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, keys.ToolbarKey(), id, L"Thirty-Two Bar", RegView::View32));
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, keys.ToolbarKey(), id, L"Sixty-Four Bar", RegView::Default));
    engine.Search_IE_Toolbars(true);
    ASSERT_EQ(engine.Items.size(), 1u);
    const TTreeData_ToolBar item = *engine.Items.front();
    ASSERT_TRUE(item.is_32Bit);

    auto run1 = RunBackup(dir / L"Backups");
    engine.RegistryBackup = run1.get();
    // Described() is true only when the session's folder could be made. A false here would make
    // the removal below fail for a reason this test does not mean to check.
    ASSERT_TRUE(engine.RegistryBackup->Described());
    TUninstallCounters counters;
    EXPECT_TRUE(engine.UninstallThis(item, counters, work));
    // A toolbar is a single value, not a key, so exactly one registry value is counted and no key.
    EXPECT_EQ(counters.RegistryValues, 1u);
    EXPECT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, keys.ToolbarKey(), id, RegView::View32));
    EXPECT_TRUE(Reg_ValueExists(HKEY_LOCAL_MACHINE, keys.ToolbarKey(), id, RegView::Default));

    // The backup names the key as the 64-bit view sees the 32-bit one.
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(FlushedBackup(engine.RegistryBackup), bytes));
    // The backup is read as UTF-16: the byte count is halved into wide characters, and an odd
    // trailing byte would simply be dropped.
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    EXPECT_NE(text.find(ToolBars_BackupKeyPath(keys.ToolbarKey(), true, true)), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"Thirty-Two Bar"), std::wstring::npos);
}

TEST_F(IeAddons, AHelperObjectGoesWithItsStatisticsAfterABackupAndStaysWhenTheBackupFails) {
    const std::wstring id = L"{55555555-0000-0000-0000-000000000001}";
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, keys.BhoKey() + L"\\" + id, L"", L"Helper One", RegView::Default));
    // Three per-user statistics keys carry the helper's id: its own key (with an iexplore subkey),
    // one under PreApproved and one under Settings. All of them must go together with the helper.
    for (const std::wstring& sub : {L"\\" + id + L"\\iexplore", L"\\PreApproved\\" + id, L"\\Settings\\" + id})
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, keys.StatsKey() + sub, L"x", L"1"));
    engine.Search_IE_BHO(false);
    ASSERT_EQ(engine.Items.size(), 1u);
    const TTreeData_ToolBar item = *engine.Items.front();

    // A backup that cannot be written: nothing is deleted.
    auto blocked = RunBackup(Unmakeable(dir.path()));
    engine.RegistryBackup = blocked.get();
    TUninstallCounters counters;
    EXPECT_FALSE(engine.UninstallThis(item, counters, work));
    EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, item.Key));
    EXPECT_EQ(counters.RegistryKeys, 0u);

    // A fresh session is used because the blocked one can never be described. The same counters
    // carry on from the failed attempt, which left them at zero.
    auto run2 = RunBackup(dir / L"Backups");
    engine.RegistryBackup = run2.get();
    EXPECT_TRUE(engine.UninstallThis(item, counters, work));
    EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, item.Key));
    // 4 = 1 helper key under the machine's BHO key + 3 statistics keys. The iexplore subkey goes
    // with its parent id key and adds nothing of its own.
    EXPECT_EQ(counters.RegistryKeys, 4u);  // the helper and its three statistics keys
    for (const std::wstring& sub : {L"\\" + id, L"\\PreApproved\\" + id, L"\\Settings\\" + id})
        EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, keys.StatsKey() + sub));
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(FlushedBackup(engine.RegistryBackup), bytes));
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    EXPECT_NE(text.find(L"Helper One"), std::wstring::npos);
    EXPECT_NE(text.find(L"PreApproved"), std::wstring::npos);
}

// The engine's backup session is never set in this test. Removal still proceeds and deletes the
// 32-bit key, and no backup folder appears under dir.
TEST_F(IeAddons, WithoutABackupFileTheItemIsDeletedWithoutBackup) {
    const std::wstring id = L"{66666666-0000-0000-0000-000000000001}";
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, keys.BhoKey() + L"\\" + id, L"", L"Helper Two", RegView::View32));
    engine.Search_IE_BHO(true);
    ASSERT_EQ(engine.Items.size(), 1u);
    TUninstallCounters counters;
    EXPECT_TRUE(engine.UninstallThis(*engine.Items.front(), counters, work));
    EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, keys.BhoKey() + L"\\" + id, RegView::View32));
    EXPECT_FALSE(File_Exists(dir / L"Backups"));
}

// Only when both flags are true is Wow6432Node inserted after the leading SOFTWARE. That first
// segment is matched regardless of case and is written back upper-case, so Software\X\SOFTWARE\Y
// becomes SOFTWARE\Wow6432Node\X\SOFTWARE\Y, while the later SOFTWARE is left as it is. With
// either flag false the path comes back unchanged.
TEST(ToolBarsRules, TheBackupPathOfA32BitKeyNamesWow6432Node) {
    struct Case {
        const wchar_t* key;
        bool is32, is64;
        const wchar_t* expected;
    } cases[] = {
        {L"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar", true, true, L"SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer\\Toolbar"},
        {L"Software\\X\\SOFTWARE\\Y", true, true, L"SOFTWARE\\Wow6432Node\\X\\SOFTWARE\\Y"},
        {L"SOFTWARE\\Microsoft", false, true, L"SOFTWARE\\Microsoft"},
        {L"SOFTWARE\\Microsoft", true, false, L"SOFTWARE\\Microsoft"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToolBars_BackupKeyPath(c.key, c.is32, c.is64), c.expected) << c.key;
}

// A Chrome folder passes only when it is exactly ext plus the id, one level deep, with or without
// a trailing separator and compared regardless of case (ABC matches abc). A version subfolder, an
// empty id, dot names, an id that holds a separator, and folders outside ext all fail.
TEST(ToolBarsRules, OnlyAnExtensionsOwnFolderOrAProfilesAddOnMayBeDeleted) {
    const std::wstring ext = L"C:\\U\\Local\\Google\\Chrome\\User Data\\Default\\Extensions\\";
    struct ChromeCase {
        std::wstring folder, id;
        bool ok;
    } chrome[] = {
        {ext + L"abc\\", L"abc", true},
        {ext + L"ABC", L"abc", true},
        {ext + L"abc\\1.0_0\\", L"abc", false},
        {ext, L"", false},
        {ext + L"..\\", L"..", false},
        {ext + L".\\", L".", false},
        {ext + L"a\\b\\", L"a\\b", false},
        {L"C:\\Other\\abc\\", L"abc", false},
    };
    for (const ChromeCase& c : chrome)
        EXPECT_EQ(ToolBars_IsChromeExtensionFolder(c.folder, ext, c.id), c.ok) << c.folder;

    // A Firefox path passes only when it lies strictly inside the extensions folder beside the
    // profile's extensions.json, compared regardless of case. The folder itself, a path that
    // climbs out with .., a sibling whose name merely starts with extensions, a folder elsewhere,
    // and the empty string all fail.
    const std::wstring config = L"C:\\U\\Roaming\\Mozilla\\Firefox\\Profiles\\p.default\\extensions.json";
    struct FireFoxCase {
        std::wstring path;
        bool ok;
    } firefox[] = {
        {L"C:\\U\\Roaming\\Mozilla\\Firefox\\Profiles\\p.default\\extensions\\a@b.xpi", true},
        {L"C:\\U\\Roaming\\Mozilla\\Firefox\\Profiles\\P.DEFAULT\\EXTENSIONS\\a@b", true},
        {L"C:\\U\\Roaming\\Mozilla\\Firefox\\Profiles\\p.default\\extensions", false},
        {L"C:\\U\\Roaming\\Mozilla\\Firefox\\Profiles\\p.default\\extensions\\..\\prefs.js", false},
        {L"C:\\U\\Roaming\\Mozilla\\Firefox\\Profiles\\p.default\\extensions2\\a.xpi", false},
        {L"C:\\Windows\\System32\\extensions\\a.xpi", false},
        {L"", false},
    };
    for (const FireFoxCase& c : firefox) EXPECT_EQ(ToolBars_IsInsideProfileExtensions(c.path, config), c.ok) << c.path;
}

// Items are pushed straight into the engine without a search. The same id, abcdef, is given to a
// Chrome item and an IE item, so the results show that a ratings line is matched on more than the
// id alone.
TEST_F(IeAddons, RatingsAreJoinedPerBrowser) {
    auto add = [&](const std::wstring& id, TBrowser browser) {
        auto item = std::make_unique<TTreeData_ToolBar>();
        item->CLSID = id;
        item->Browser = browser;
        engine.Items.push_back(std::move(item));
        return engine.Items.back().get();
    };
    TTreeData_ToolBar* chrome = add(L"abcdef", TBrowser::browser_Chrome);
    TTreeData_ToolBar* ie = add(L"abcdef", TBrowser::browser_ie);
    TTreeData_ToolBar* twoFields = add(L"{two}", TBrowser::browser_ie);
    TTreeData_ToolBar* badBrowser = add(L"bad=br;owser", TBrowser::browser_FireFox);
    ::CreateDirectoryW(engine.Where.DataFolder.c_str(), nullptr);
    ASSERT_TRUE(WriteText(engine.Where.DataFolder + L"\\ratings_Plugins.dat",
                          "abcdef=4.5;3;10\r\n{two}=3.25;7\r\nbadbrowser=4;x;12\r\n"));
    engine.Calc_Community_Stuff();
    EXPECT_FLOAT_EQ(chrome->Community_Rating, 4.5f);
    EXPECT_EQ(chrome->Community_Votes, 10u);
    // The IE item shares the id of the line rated 4.5, yet both its rating and its votes stay
    // zero.
    EXPECT_FLOAT_EQ(ie->Community_Rating, 0.f);
    EXPECT_EQ(ie->Community_Votes, 0u);
    EXPECT_FLOAT_EQ(twoFields->Community_Rating, 3.25f);
    // A line with only two fields still gives its rating, and the votes stay zero.
    EXPECT_EQ(twoFields->Community_Votes, 0u);
    // The internal id is the CLSID with its = and ; removed: bad=br;owser becomes badbrowser. That
    // is the name the ratings file's lines are matched against.
    EXPECT_EQ(badBrowser->Community_InternalID, L"badbrowser");
    EXPECT_FLOAT_EQ(badBrowser->Community_Rating, 0.f);
}

// ---------------------------------------------------------------- Chrome and Firefox

namespace {

// Uses the same scratch keys, plus browser profiles that BrowserProfiles places and points the
// engine at. An ASSERT in SetUp stops each test before its body when the fixture's Chrome id is
// empty.
class BrowserAddons : public ::testing::Test {
protected:
    AddonKeys keys;
    BrowserProfiles profiles;
    TToolBars engine;
    WorkContext work = WorkContext::Unattended();

    void SetUp() override {
        keys.PointAt(engine);
        profiles.PointAt(engine);
        ASSERT_FALSE(profiles.ChromeId.empty()) << "the fixture's extension id is missing";
    }
};

} // namespace

// A full search must list the Chrome extension and the Firefox add-on of the profiles with their
// localized texts, version and paths. It must leave out every other entry of the profile's
// extensions.json.
TEST_F(BrowserAddons, TheRealBrowsersAddOnsAreListedWithTheirTexts) {
    engine.Search_all(work);
    const TTreeData_ToolBar* chrome = Find(engine, profiles.ChromeId);
    ASSERT_NE(chrome, nullptr);
    EXPECT_EQ(chrome->DisplayName, L"Tidewell Test-Erweiterung");  // __MSG_extName__ in the default locale "de"
    EXPECT_EQ(chrome->FileDesc, L"Eine kleine Erweiterung für die Tests.");
    EXPECT_EQ(chrome->FileCompany, L"Tidewell Test Works");
    EXPECT_EQ(chrome->FileVersion, L"1.2.3");
    EXPECT_EQ(chrome->RelevantFolder, profiles.ChromeFolder);
    EXPECT_EQ(chrome->Browser, TBrowser::browser_Chrome);
    EXPECT_FALSE(chrome->Deactivated);

    const TTreeData_ToolBar* firefox = Find(engine, profiles.FireFoxId);
    ASSERT_NE(firefox, nullptr);
    EXPECT_EQ(firefox->DisplayName, L"Tidewell Test-Erweiterung");
    EXPECT_EQ(firefox->FullPath, profiles.FireFoxXpi);
    EXPECT_TRUE(firefox->RelevantFolder.empty());
    EXPECT_EQ(firefox->FireFox_ConfigFile, profiles.FireFoxProfile + L"extensions.json");
    EXPECT_EQ(firefox->FileVersion, L"1.2.3");
    EXPECT_FALSE(firefox->Deactivated);
    EXPECT_EQ(firefox->TypeInfo, TToolbarTyp::typ_FireFox);
    // Firefox's own add-ons (Form Autofill, New Tab, Picture-In-Picture...) live outside the
    // profile and cannot be removed: they are not listed, nor is the theme.
    const json list = ParseFile(profiles.FireFoxProfile + L"extensions.json");
    size_t own = 0;
    for (const auto& addon : list["addons"]) {
        // Every entry other than the fixture's own add-on must be absent from the engine's items.
        if (addon["id"] == "tidewell-fixture@example.org") continue;
        ++own;
        EXPECT_EQ(Find(engine, zqtest::Widen(addon["id"].get<std::string>())), nullptr) << addon["id"];
    }
    // Requiring at least six such entries makes sure the loop above checked something real and did
    // not pass on an empty list.
    EXPECT_GE(own, 6u);
    EXPECT_EQ(Count(engine, L"formautofill@mozilla.org") + Count(engine, L"pictureinpicture@mozilla.org"), 0u);
    ASSERT_EQ(engine.FireFoxProfileDirs().size(), 1u);
}

TEST_F(BrowserAddons, LocaleTextsFallBackToEnglishAndToTheLowerCaseKey) {
    const std::wstring version = profiles.ChromeFolder + L"1.2.3_0";
    // With the default locale's messages deleted, names must come from the en messages. Their key
    // is written in lower case, so the match of message keys cannot depend on case.
    ASSERT_TRUE(::DeleteFileW((version + L"\\_locales\\de\\messages.json").c_str()));
    ASSERT_TRUE(WriteText(version + L"\\_locales\\en\\messages.json",
                          R"({"extname": {"message": "Lower Case Name"}, "extDesc": {"message": "English text"}})"));
    engine.Search_Chrome_Extensions(work);
    const TTreeData_ToolBar* chrome = Find(engine, profiles.ChromeId);
    ASSERT_NE(chrome, nullptr);
    EXPECT_EQ(chrome->DisplayName, L"Lower Case Name");
    EXPECT_EQ(chrome->FileDesc, L"English text");
}

// A second version folder is added and its last-write time is set a year ahead. The engine must
// read the manifest of the folder changed last, not the one that sorts first by name.
TEST_F(BrowserAddons, TheVersionFolderChangedLastIsRead) {
    const std::wstring newer = profiles.ChromeFolder + L"2.0.0_0";
    zqtest::MakeFolders(newer);
    ASSERT_TRUE(WriteText(newer + L"\\manifest.json", R"({"name": "Newer One", "version": "2.0.0"})"));
    // Two seconds apart at least: the packed times count in steps of two.
    FILETIME t{};
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory handle at all, and
    // FILE_WRITE_ATTRIBUTES is the least access that SetFileTime needs. Only the last-write time,
    // the fourth argument, is changed.
    HANDLE h = ::CreateFileW(newer.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SYSTEMTIME future{};
    ::GetSystemTime(&future);
    future.wYear = static_cast<WORD>(future.wYear + 1);
    ::SystemTimeToFileTime(&future, &t);
    EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &t));
    ::CloseHandle(h);
    engine.Search_Chrome_Extensions(work);
    ASSERT_NE(Find(engine, profiles.ChromeId), nullptr);
    EXPECT_EQ(Find(engine, profiles.ChromeId)->DisplayName, L"Newer One");
}

// After the extension is pinned beside another one and given local settings, removal must delete
// both folders and take the id out of the toolbar list and out of Secure Preferences with its MAC
// entry. Every other member must be left as it was, and neither file may gain a byte order mark.
TEST_F(BrowserAddons, RemovingTheChromeExtensionEditsBothSettingsFilesAndKeepsTheOthers) {
    // The extension pinned to the toolbar beside another one.
    json prefs = ParseFile(profiles.ChromeProfile + L"Preferences");
    ASSERT_FALSE(prefs.is_discarded());
    const std::string id = BrowserProfiles::Narrow(profiles.ChromeId);
    prefs["extensions"]["toolbar"] = json::array({id, "otherextensionid"});
    ASSERT_TRUE(WriteText(profiles.ChromeProfile + L"Preferences", prefs.dump()));
    zqtest::MakeFolders(profiles.ChromeProfile + L"Local Extension Settings\\" + profiles.ChromeId);
    ASSERT_TRUE(WriteText(profiles.ChromeProfile + L"Local Extension Settings\\" + profiles.ChromeId + L"\\000003.log", "x"));

    engine.Search_Chrome_Extensions(work);
    const TTreeData_ToolBar* chrome = Find(engine, profiles.ChromeId);
    ASSERT_NE(chrome, nullptr);
    std::vector<std::wstring> statuses;
    // The sink records the item text of each progress report. The final report must carry an empty
    // item, so the run ends by clearing what it showed.
    work.SetProgressSink([&](const WorkProgress& p) { statuses.push_back(p.Item); });
    TUninstallCounters counters;
    EXPECT_TRUE(engine.UninstallThis(*chrome, counters, work));

    EXPECT_FALSE(Folder_Exists(profiles.ChromeFolder));
    EXPECT_FALSE(Folder_Exists(profiles.ChromeProfile + L"Local Extension Settings\\" + profiles.ChromeId));
    EXPECT_EQ(counters.Files, 4u);  // manifest, two locale files, the settings log
    // Other counts the settings files that were rewritten, here Preferences and Secure
    // Preferences. When a settings file does not parse it is left alone and not counted.
    EXPECT_EQ(counters.Other, 2u);
    EXPECT_EQ(counters.RegistryKeys + counters.RegistryValues, 0u);

    const json after = ParseFile(profiles.ChromeProfile + L"Preferences");
    ASSERT_FALSE(after.is_discarded());
    EXPECT_EQ(after["extensions"]["toolbar"], json::array({"otherextensionid"}));
    // An unrelated member must keep the value it had before removal, which shows the rest of
    // Preferences is written back unchanged.
    EXPECT_EQ(after["extensions"]["last_chrome_version"], prefs["extensions"]["last_chrome_version"]);
    const json secure = ParseFile(profiles.ChromeProfile + L"Secure Preferences");
    ASSERT_FALSE(secure.is_discarded());
    EXPECT_FALSE(secure["extensions"]["settings"].contains(id));
    EXPECT_FALSE(secure["protection"]["macs"]["extensions"]["settings"].contains(id));
    // The browser's own PDF viewer stays, as does every other member.
    EXPECT_TRUE(secure["extensions"]["settings"].contains("mhjfbmdgcfjbbpaeojofohoefgiehjai"));
    EXPECT_TRUE(secure["protection"].contains("super_mac"));
    EXPECT_FALSE(HasBom(profiles.ChromeProfile + L"Preferences"));
    EXPECT_FALSE(HasBom(profiles.ChromeProfile + L"Secure Preferences"));
    EXPECT_EQ(statuses.back(), L"");
}

// If the extension's folder is a link to a folder elsewhere, the removal must refuse it rather
// than follow it. The outside file survives and no file is counted. The test is skipped where no
// folder link can be made.
TEST_F(BrowserAddons, AChromeExtensionFolderThatIsALinkIsNotFollowed) {
    // The extension's folder is a link to a folder outside the profile.
    zqtest::TempDir outside;
    ASSERT_TRUE(WriteText(outside / L"keep.txt", "precious"));
    zqtest::LinkMaker links;
    const std::wstring linked = profiles.ChromeProfile + L"Extensions\\linkedextensionid";
    if (!links.make(linked, outside.path())) GTEST_SKIP() << "no folder link can be made here";
    TTreeData_ToolBar item;
    item.Browser = TBrowser::browser_Chrome;
    item.CLSID = L"linkedextensionid";
    // The trailing separator matches the form that a search stores in RelevantFolder.
    item.RelevantFolder = linked + L"\\";
    TUninstallCounters counters;
    EXPECT_FALSE(engine.UninstallThis(item, counters, work));
    EXPECT_TRUE(File_Exists(outside / L"keep.txt"));
    EXPECT_EQ(counters.Files, 0u);
}

// The profile's Extensions folder is its user's, who keeps swapping it with a look-alike
// whose folder of the extension's id is a link to same-named decoys while the extension's
// files are deleted.
TEST_F(BrowserAddons, AnExtensionsFolderSwappedMeanwhileNeverHasADecoyDeleted) {
    // The real Extensions folder is moved aside first, so only the swapping scene occupies that
    // name while the rounds run.
    zqtest::SwapScene scene;
    const std::wstring extensions = profiles.ChromeProfile + L"Extensions";
    zqtest::TempDir keep;  // the real extension's files, parked while the race uses its place
    ASSERT_TRUE(::MoveFileExW(extensions.c_str(), (keep / L"Extensions").c_str(), 0));
    // ChromeProfile ends in a separator, since file names are appended to it directly elsewhere.
    // The substring drops that separator to give the profile folder itself.
    if (!scene.Make(profiles.ChromeProfile.substr(0, profiles.ChromeProfile.size() - 1), L"Extensions", profiles.ChromeId + L"\\1.2.3_0", 30,
                    L".js"))
        GTEST_SKIP() << "no folder link can be made here";
    TTreeData_ToolBar item;
    item.Browser = TBrowser::browser_Chrome;
    item.CLSID = profiles.ChromeId;
    item.RelevantFolder = profiles.ChromeFolder;
    // Twenty rounds of removal race the swapping. The counts returned are written into the test
    // report by RecordProperty so they can be read even when the test passes.
    const auto count = zqtest::RaceRounds(scene, 20, [] {}, [&] {
        TUninstallCounters counters;
        engine.UninstallThis(item, counters, work);
    });
    RecordProperty("swaps", static_cast<int>(count.Swaps));
    RecordProperty("files_deleted", static_cast<int>(count.RealDeleted));
    RecordProperty("decoys_deleted", static_cast<int>(count.DecoysLost));
    // The extension's files are listed by name while the folders swap, so a round may find
    // none of them: only what went matters here.
    EXPECT_EQ(count.DecoysLost, 0u) << "of " << scene.Names.size() * 20 << " over " << count.Swaps << " swaps";

    // Refill restores the scene for one final, unraced removal. That removal must succeed, delete
    // every real file and still lose no decoy.
    scene.Refill();
    TUninstallCounters counters;
    EXPECT_TRUE(engine.UninstallThis(item, counters, work));
    EXPECT_EQ(scene.RealFilesLeft(), 0u);
    EXPECT_EQ(scene.TakeDecoysLost(), 0u);
}

// Two folders with the id .. are tried: a folder outside the profile, and Extensions\..\, which
// resolves to the profile itself. Both must be refused with no settings file rewritten, and the
// profile's Preferences must still exist.
TEST_F(BrowserAddons, AChromeFolderOutsideTheExtensionsFolderIsNotTouched) {
    zqtest::TempDir outside;
    ASSERT_TRUE(WriteText(outside / L"keep.txt", "precious"));
    for (const std::wstring& folder : {outside.path() + L"\\", profiles.ChromeProfile + L"Extensions\\..\\"}) {
        TTreeData_ToolBar item;
        item.Browser = TBrowser::browser_Chrome;
        item.CLSID = L"..";
        item.RelevantFolder = folder;
        TUninstallCounters counters;
        EXPECT_FALSE(engine.UninstallThis(item, counters, work)) << folder;
        EXPECT_EQ(counters.Other, 0u);
    }
    EXPECT_TRUE(File_Exists(outside / L"keep.txt"));
    EXPECT_TRUE(File_Exists(profiles.ChromeProfile + L"Preferences"));
}

TEST_F(BrowserAddons, RemovingTheFirefoxAddOnDeletesItsFileAndListEntryOnly) {
    // A per-user registration of the add-on is written first, so the removal must also delete that
    // value. That is the one registry value counted below.
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, keys.user.sub(L"Mozilla\\Firefox\\Extensions"), profiles.FireFoxId,
                                profiles.FireFoxXpi));
    engine.Search_FireFox(work);
    const TTreeData_ToolBar* firefox = Find(engine, profiles.FireFoxId);
    ASSERT_NE(firefox, nullptr);
    const json before = ParseFile(profiles.FireFoxProfile + L"extensions.json");
    TUninstallCounters counters;
    EXPECT_TRUE(engine.UninstallThis(*firefox, counters, work));
    // The list was rewritten without the add-on, so no browser restart is asked for. The bad-list
    // test shows the opposite case.
    EXPECT_FALSE(engine.RESULT_FIREFOX_NEED_RESTART);
    EXPECT_FALSE(File_Exists(profiles.FireFoxXpi));
    EXPECT_EQ(counters.Files, 1u);
    EXPECT_EQ(counters.Bytes, 4096u);
    EXPECT_EQ(counters.Other, 1u);
    // Other 1 is the rewritten extensions.json, and the registry value is the user registration
    // written above.
    EXPECT_EQ(counters.RegistryValues, 1u);

    const json after = ParseFile(profiles.FireFoxProfile + L"extensions.json");
    ASSERT_FALSE(after.is_discarded());
    ASSERT_EQ(after["addons"].size(), before["addons"].size() - 1);
    for (const auto& addon : after["addons"]) EXPECT_NE(addon["id"], "tidewell-fixture@example.org");
    EXPECT_EQ(after["schemaVersion"], before["schemaVersion"]);
    EXPECT_FALSE(HasBom(profiles.FireFoxProfile + L"extensions.json"));
}

namespace {

// Firefox registrations of the machine: the add-on's id as a value in both registry views
// and as a key in the 32-bit view, and the user's own registration of the same id.
struct FireFoxRegistrations {
    // A reference to the fixture's keys, which must outlive this struct. Both are locals of the
    // same test, so they do.
    const AddonKeys& keys;
    std::wstring id;
    std::wstring Machine() const { return keys.machine.sub(L"Mozilla\\Firefox\\Extensions"); }
    std::wstring User() const { return keys.user.sub(L"Mozilla\\Firefox\\Extensions"); }
    // Writes the four registrations in order and stops at the first one that fails, so a true
    // result means all four exist.
    bool Write() const {
        return Reg_WriteString(HKEY_LOCAL_MACHINE, Machine(), id, L"C:\\Tools\\Sixty-Four", RegView::Default) &&
               Reg_WriteString(HKEY_LOCAL_MACHINE, Machine(), id, L"C:\\Tools\\Thirty-Two", RegView::View32) &&
               Reg_WriteString(HKEY_LOCAL_MACHINE, Machine() + L"\\" + id, L"", L"C:\\Tools\\Keyed", RegView::View32) &&
               Reg_WriteString(HKEY_CURRENT_USER, User(), id, L"C:\\Users\\Own");
    }
    bool MachineValue(RegView view) const { return Reg_ValueExists(HKEY_LOCAL_MACHINE, Machine(), id, view); }
    bool MachineKey32() const { return Reg_KeyExists(HKEY_LOCAL_MACHINE, Machine() + L"\\" + id, RegView::View32); }
};

// Keeps the engine's item order, which the machine-wide tests index into.
std::vector<const TTreeData_ToolBar*> MachineWideItems(const TToolBars& engine) {
    std::vector<const TTreeData_ToolBar*> found;
    for (const auto& item : engine.Items)
        if (item->MachineWide) found.push_back(item.get());
    return found;
}

// The read's result is not checked: a missing file gives an empty text, and every search in it
// then fails.
std::wstring BackupText(const std::wstring& file) {
    std::vector<BYTE> bytes;
    File_ReadAllBytes(file, bytes);
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
}

} // namespace

// The machine's registrations share the add-on's id and are items too, so the profile's own item
// is picked as the one that has a config file.
TEST_F(BrowserAddons, RemovingAProfilesFirefoxAddOnLeavesTheMachineWideRegistrationsOfItsId) {
    const FireFoxRegistrations regs{keys, profiles.FireFoxId};
    ASSERT_TRUE(regs.Write());
    engine.Search_FireFox(work);
    const TTreeData_ToolBar* own = nullptr;
    for (const auto& item : engine.Items)
        if (item->CLSID == profiles.FireFoxId && !item->FireFox_ConfigFile.empty()) own = item.get();
    ASSERT_NE(own, nullptr);
    auto run3 = RunBackup(profiles.dir / L"Backups");
    engine.RegistryBackup = run3.get();
    ASSERT_TRUE(engine.RegistryBackup->Described());

    TUninstallCounters counters;
    EXPECT_TRUE(engine.UninstallThis(*own, counters, work));
    EXPECT_FALSE(File_Exists(profiles.FireFoxXpi));
    // The user's registration went, after its backup; the machine's stay in both views.
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, regs.User(), profiles.FireFoxId));
    EXPECT_EQ(counters.RegistryValues, 1u);
    EXPECT_EQ(counters.RegistryKeys, 0u);
    // The backup doubles each backslash inside string data, as .reg files do. The single backslash
    // in C:\Users\Own therefore appears as two, written here as four in the C++ literal.
    EXPECT_NE(BackupText(FlushedBackup(engine.RegistryBackup)).find(L"C:\\\\Users\\\\Own"), std::wstring::npos);
    EXPECT_TRUE(regs.MachineValue(RegView::Default));
    EXPECT_TRUE(regs.MachineValue(RegView::View32));
    EXPECT_TRUE(regs.MachineKey32());
}

TEST_F(BrowserAddons, MachineWideFirefoxRegistrationsAreItemsOfTheirOwnRemovedOnlyAfterTheirBackup) {
    const FireFoxRegistrations regs{keys, profiles.FireFoxId};
    ASSERT_TRUE(regs.Write());
    engine.Search_FireFox(work);
    const auto machine = MachineWideItems(engine);
    // Order follows the comment: the 32-bit view's value, then that view's keyed registration,
    // then the 64-bit view's value. The index checks below rely on that order.
    ASSERT_EQ(machine.size(), 3u);  // 32-bit view first: its value and its key, then the 64-bit value
    struct Expected {
        bool is32;
        std::wstring key, value, desc;
    } expected[] = {
        {true, regs.Machine(), profiles.FireFoxId, L"C:\\Tools\\Thirty-Two"},
        {true, regs.Machine() + L"\\" + profiles.FireFoxId, L"", L"C:\\Tools\\Keyed"},
        {false, regs.Machine(), profiles.FireFoxId, L"C:\\Tools\\Sixty-Four"},
    };
    for (size_t i = 0; i < 3; ++i) {
        const TTreeData_ToolBar& d = *machine[i];
        EXPECT_EQ(d.Browser, TBrowser::browser_FireFox) << i;
        EXPECT_EQ(d.CLSID, profiles.FireFoxId) << i;
        EXPECT_EQ(d.DisplayName, L"Tidewell Test-Erweiterung") << i;  // the profile's name of the id
        EXPECT_EQ(d.is_32Bit, expected[i].is32) << i;
        EXPECT_EQ(d.RootKey, HKEY_LOCAL_MACHINE) << i;
        EXPECT_EQ(d.Key, expected[i].key) << i;
        EXPECT_EQ(d.Value, expected[i].value) << i;
        EXPECT_EQ(d.FileDesc, expected[i].desc) << i;
        EXPECT_TRUE(d.FullPath.empty() && d.RelevantFolder.empty() && d.FireFox_ConfigFile.empty()) << i;
    }

    // Without a backup, or with one that cannot be written, nothing is deleted.
    auto blocked = RunBackup(Unmakeable(profiles.dir.path()));
    // The cast gives the braced list one element type, so both the missing backup and the blocked
    // one can be tried in a single loop.
    for (TRegistryBackupSession* backup : {static_cast<TRegistryBackupSession*>(nullptr), blocked.get()}) {
        engine.RegistryBackup = backup;
        TUninstallCounters counters;
        for (const TTreeData_ToolBar* d : machine) EXPECT_FALSE(engine.UninstallThis(*d, counters, work));
        EXPECT_EQ(counters.RegistryKeys + counters.RegistryValues, 0u);
    }
    EXPECT_TRUE(regs.MachineValue(RegView::View32) && regs.MachineKey32() && regs.MachineValue(RegView::Default));

    // With one: each goes from its own view, named in the backup as the 64-bit view sees it;
    // the user's add-on and registration stay.
    auto run4 = RunBackup(profiles.dir / L"Backups");
    engine.RegistryBackup = run4.get();
    ASSERT_TRUE(engine.RegistryBackup->Described());
    TUninstallCounters counters;
    // Each item is deleted only in its own view: the 32-bit value goes and the 64-bit value of the
    // same name stays.
    EXPECT_TRUE(engine.UninstallThis(*machine[0], counters, work));
    EXPECT_FALSE(regs.MachineValue(RegView::View32));
    EXPECT_TRUE(regs.MachineValue(RegView::Default));
    EXPECT_TRUE(engine.UninstallThis(*machine[1], counters, work));
    EXPECT_FALSE(regs.MachineKey32());
    EXPECT_TRUE(regs.MachineValue(RegView::Default));
    EXPECT_EQ(counters.RegistryValues, 1u);
    EXPECT_EQ(counters.RegistryKeys, 1u);
    EXPECT_TRUE(File_Exists(profiles.FireFoxXpi));
    EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, regs.User(), profiles.FireFoxId));
    const std::wstring text = BackupText(FlushedBackup(engine.RegistryBackup));
    const std::wstring wow = ToolBars_BackupKeyPath(regs.Machine(), true, true);
    // Checks the exact .reg layout: the key in brackets, CRLF, then the quoted value name, =, and
    // the quoted data with doubled backslashes.
    EXPECT_NE(text.find(L"[HKEY_LOCAL_MACHINE\\" + wow + L"]\r\n\"" + profiles.FireFoxId + L"\"=\"C:\\\\Tools\\\\Thirty-Two\""),
              std::wstring::npos)
        << text;
    EXPECT_NE(text.find(L"[HKEY_LOCAL_MACHINE\\" + wow + L"\\" + profiles.FireFoxId + L"]"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"C:\\\\Tools\\\\Keyed"), std::wstring::npos) << text;
    // Only what was deleted is saved. The 64-bit value was never removed, so its data must not
    // appear in the backup.
    EXPECT_EQ(text.find(L"Sixty-Four"), std::wstring::npos) << text;

    // Imported, the backup puts both back where they were: in the 32-bit view.
    ASSERT_EQ(Proc_RunAndWait(L"\"" + App_System().SystemFolder + L"\\reg.exe\" import \"" + FlushedBackup(engine.RegistryBackup) + L"\"",
                              L"", SW_HIDE, 60000),
              0);
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, regs.Machine(), profiles.FireFoxId, RegView::View32),
              L"C:\\Tools\\Thirty-Two");
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, regs.Machine() + L"\\" + profiles.FireFoxId, L"", RegView::View32),
              L"C:\\Tools\\Keyed");
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, regs.Machine(), profiles.FireFoxId), L"C:\\Tools\\Sixty-Four");
}

TEST_F(BrowserAddons, MachineWideChromeRegistrationsAreItemsOfTheirOwnThatOutliveTheProfilesExtension) {
    // Another program's installer registered the extension for the machine: a packed file in
    // the 64-bit view, an update address in the 32-bit view. Chrome reads no values there.
    const std::wstring machine = keys.machine.sub(L"Google\\Chrome\\Extensions");
    const std::wstring sub = machine + L"\\" + profiles.ChromeId;
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, sub, L"path", L"C:\\Tools\\Sixty-Four.crx", RegView::Default));
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, sub, L"version", L"1.2.3", RegView::Default));
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, sub, L"update_url", L"https://updates.example.org/crx", RegView::View32));
    // A value directly on the parent key, used below to build records that point at the parent
    // rather than at one registration.
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, machine, L"stray", L"x", RegView::Default));
    const auto registered = [&](RegView view) { return Reg_KeyExists(HKEY_LOCAL_MACHINE, sub, view); };

    engine.Search_Chrome_Extensions(work);
    // Items 0 to 2 are the profile's extension, then the 32-bit and the 64-bit machine
    // registrations. Copies are taken because later calls to UninstallThis may change
    // engine.Items.
    ASSERT_EQ(engine.Items.size(), 3u);  // the profile's, then the machine's: 32-bit view first
    const TTreeData_ToolBar own = *engine.Items[0];
    EXPECT_FALSE(own.MachineWide);
    struct Expected {
        bool is32;
        std::wstring desc;
    } expected[] = {{true, L"https://updates.example.org/crx"}, {false, L"C:\\Tools\\Sixty-Four.crx"}};
    for (size_t i = 0; i < 2; ++i) {
        const TTreeData_ToolBar& d = *engine.Items[i + 1];
        EXPECT_TRUE(d.MachineWide) << i;
        EXPECT_EQ(d.Browser, TBrowser::browser_Chrome) << i;
        EXPECT_EQ(d.TypeInfo, TToolbarTyp::typ_Chrome) << i;
        EXPECT_EQ(d.CLSID, profiles.ChromeId) << i;
        EXPECT_EQ(d.DisplayName, L"Tidewell Test-Erweiterung") << i;  // the profile's name of the id
        EXPECT_EQ(d.is_32Bit, expected[i].is32) << i;
        EXPECT_EQ(d.RootKey, HKEY_LOCAL_MACHINE) << i;
        EXPECT_EQ(d.Key, sub) << i;
        EXPECT_TRUE(d.Value.empty() && d.RelevantFolder.empty() && d.FullPath.empty()) << i;
        EXPECT_EQ(d.FileDesc, expected[i].desc) << i;
    }
    const TTreeData_ToolBar machine32 = *engine.Items[1], machine64 = *engine.Items[2];

    // The profile's extension takes the profile's data only, even with a backup at hand.
    auto run5 = RunBackup(profiles.dir / L"Backups");
    engine.RegistryBackup = run5.get();
    ASSERT_TRUE(engine.RegistryBackup->Described());
    TUninstallCounters counters;
    EXPECT_TRUE(engine.UninstallThis(own, counters, work));
    EXPECT_FALSE(Folder_Exists(profiles.ChromeFolder));
    EXPECT_EQ(counters.RegistryKeys + counters.RegistryValues, 0u);
    EXPECT_TRUE(registered(RegView::View32));
    EXPECT_TRUE(registered(RegView::Default));

    // Nothing goes without a backup, with one that cannot be written, or for a record that
    // names more than one registration's key.
    TTreeData_ToolBar whole = machine64, value = machine64;
    whole.Key = machine;
    value.Key = machine;
    value.CLSID = value.Value = L"stray";
    // The working session is kept so it can be restored after the missing and blocked passes.
    TRegistryBackupSession* const backup = engine.RegistryBackup;
    auto blocked = RunBackup(Unmakeable(profiles.dir.path()));
    for (TRegistryBackupSession* given : {static_cast<TRegistryBackupSession*>(nullptr), blocked.get()}) {
        engine.RegistryBackup = given;
        for (const TTreeData_ToolBar* d : {&machine32, &machine64}) EXPECT_FALSE(engine.UninstallThis(*d, counters, work));
    }
    engine.RegistryBackup = backup;
    for (const TTreeData_ToolBar* d : {&whole, &value}) EXPECT_FALSE(engine.UninstallThis(*d, counters, work));
    EXPECT_EQ(counters.RegistryKeys + counters.RegistryValues, 0u);
    EXPECT_TRUE(registered(RegView::View32) && registered(RegView::Default));
    EXPECT_TRUE(Reg_ValueExists(HKEY_LOCAL_MACHINE, machine, L"stray"));

    // With one: the registration goes from its own view, named in the backup as the 64-bit
    // view sees it, and importing the backup puts it back there.
    EXPECT_TRUE(engine.UninstallThis(machine32, counters, work));
    // The counters were still zero after every refused call, so this 1 is the single 32-bit
    // registration key.
    EXPECT_EQ(counters.RegistryKeys, 1u);
    EXPECT_FALSE(registered(RegView::View32));
    EXPECT_TRUE(registered(RegView::Default));
    const std::wstring text = BackupText(FlushedBackup(engine.RegistryBackup));
    EXPECT_NE(text.find(L"[HKEY_LOCAL_MACHINE\\" + ToolBars_BackupKeyPath(sub, true, true) + L"]"), std::wstring::npos)
        << text;
    EXPECT_NE(text.find(L"https://updates.example.org/crx"), std::wstring::npos) << text;
    EXPECT_EQ(text.find(L"Sixty-Four"), std::wstring::npos) << text;
    ASSERT_EQ(Proc_RunAndWait(L"\"" + App_System().SystemFolder + L"\\reg.exe\" import \"" + FlushedBackup(engine.RegistryBackup) + L"\"",
                              L"", SW_HIDE, 60000),
              0);
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, sub, L"update_url", RegView::View32), L"https://updates.example.org/crx");
    // After the import, the 64-bit view's key must still lack update_url, because the backup named
    // only the 32-bit key.
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, sub, L"update_url", RegView::Default), L"");
}

// Entries whose location is one of the four built-in kinds are left out, matched regardless of
// case. Profile, system-share and registry locations are listed, and so is an entry with no
// location at all.
TEST_F(BrowserAddons, FirefoxsOwnAddOnsAreLeftOutByTheirLocation) {
    struct Case {
        const char* location;  // nullptr: none given
        bool listed;
    } cases[] = {
        {"app-builtin", false},        {"APP-BUILTIN-ADDONS", false}, {"app-system-defaults", false},
        {"app-system-addons", false},  {"app-profile", true},         {"app-system-share", true},
        {"winreg-app-user", true},     {nullptr, true},
    };
    json doc = json::parse(R"({"schemaVersion": 37, "addons": []})");
    // Each case becomes an active extension with the id addonN@x, where N is its index, so the
    // results can be matched back to their case.
    for (size_t i = 0; i < std::size(cases); ++i) {
        json addon = {{"id", "addon" + std::to_string(i) + "@x"}, {"type", "extension"}, {"active", true},
                      {"defaultLocale", {{"name", "Add-on " + std::to_string(i)}}}};
        if (cases[i].location) addon["location"] = cases[i].location;
        doc["addons"].push_back(addon);
    }
    ASSERT_TRUE(WriteText(profiles.FireFoxProfile + L"extensions.json", doc.dump()));
    engine.Search_FireFox(work);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Find(engine, L"addon" + std::to_wstring(i) + L"@x") != nullptr, cases[i].listed)
            << (cases[i].location ? cases[i].location : "(none)");
}

TEST_F(BrowserAddons, AFirefoxAddOnPathOutsideTheProfileIsNotDeleted) {
    zqtest::TempDir outside;
    const std::wstring victim = outside / L"important.dll";
    ASSERT_TRUE(WriteText(victim, "precious"));
    // substr(3) drops the first three characters of victim, e.g. C:\, so the path is appended
    // after the .. segments as if rooted there.
    const std::wstring escaping = profiles.FireFoxProfile + L"extensions\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\" +
                                  victim.substr(3);  // climbs out of the profile
    const json original = ParseFile(profiles.FireFoxProfile + L"extensions.json");
    for (const std::wstring& path : {victim, escaping}) {
        json doc = original;
        for (auto& addon : doc["addons"])
            if (addon["id"] == "tidewell-fixture@example.org") addon["path"] = BrowserProfiles::Narrow(path);
        ASSERT_TRUE(WriteText(profiles.FireFoxProfile + L"extensions.json", doc.dump()));
        // Clear empties the items before each search, so Find sees only this round's result.
        engine.Clear();
        engine.Search_FireFox(work);
        const TTreeData_ToolBar* firefox = Find(engine, profiles.FireFoxId);
        ASSERT_NE(firefox, nullptr);
        ASSERT_FALSE(firefox->FullPath.empty());
        TUninstallCounters counters;
        EXPECT_FALSE(engine.UninstallThis(*firefox, counters, work)) << path;
        EXPECT_TRUE(File_Exists(victim)) << path;
        EXPECT_EQ(counters.Files, 0u);
    }
}

// Four broken lists are tried: cut in half, not JSON, an array, and the good file with a 1024-byte
// limit. The other cases allow 32u << 20 = 33554432 bytes. Each must give no item, and a removal
// must still delete the add-on's file without touching the list.
TEST_F(BrowserAddons, BadFirefoxListsAreSkippedAndNeverRewritten) {
    const std::wstring file = profiles.FireFoxProfile + L"extensions.json";
    const std::string good = ReadText(file);
    struct Case {
        const char* what;
        std::string text;
        size_t limit;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), 32u << 20},
        {"not JSON", "<?xml version=\"1.0\"?><addons/>", 32u << 20},
        {"an array", "[1,2,3]", 32u << 20},
        {"huge", good, 1024},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteText(file, c.text));
        engine.MaxJsonBytes = c.limit;
        engine.Clear();
        engine.Search_FireFox(work);
        EXPECT_EQ(Find(engine, profiles.FireFoxId), nullptr) << c.what;

        // The add-on's file goes; the list stays as it was and Firefox must restart.
        TTreeData_ToolBar item;
        item.Browser = TBrowser::browser_FireFox;
        item.CLSID = profiles.FireFoxId;
        item.FireFox_ConfigFile = file;
        item.FullPath = profiles.FireFoxXpi;
        // The file is written again each round because the previous round's removal deleted it.
        ASSERT_TRUE(WriteText(profiles.FireFoxXpi, "xpi"));
        TUninstallCounters counters;
        EXPECT_TRUE(engine.UninstallThis(item, counters, work)) << c.what;
        // The list could not be edited, so the engine asks for a restart, and Other stays 0.
        EXPECT_TRUE(engine.RESULT_FIREFOX_NEED_RESTART) << c.what;
        EXPECT_EQ(ReadText(file), c.text) << c.what;
        EXPECT_EQ(counters.Other, 0u) << c.what;
    }
}

TEST_F(BrowserAddons, ASwitchedOffAddOnIsMarkedAndAThemeOfAnyCaseIsLeftOut) {
    const std::wstring file = profiles.FireFoxProfile + L"extensions.json";
    const json doc = json::parse(R"({"schemaVersion": 37, "addons": [
        {"id": "off@x", "type": "extension", "version": "1", "defaultLocale": {"name": "Off One", "creator": "Someone"}},
        {"id": "on@x", "type": "extension", "active": true, "defaultLocale": {"name": "On One"}},
        {"id": "theme@x", "type": "Theme", "active": true, "defaultLocale": {"name": "A Theme"}},
        {"id": "", "type": "extension", "defaultLocale": {"name": "No Id"}},
        {"id": "noname@x", "type": "extension"},
        "not an object"]})");
    ASSERT_TRUE(WriteText(file, doc.dump()));
    engine.Search_FireFox(work);
    // Of the six entries only off@x and on@x survive. The Theme type is left out whatever its
    // case, and so are the empty id, the entry without a name and the entry that is not an object.
    ASSERT_EQ(engine.Items.size(), 2u);
    ASSERT_NE(Find(engine, L"off@x"), nullptr);
    // An entry without an active member counts as switched off, and its creator becomes
    // FileCompany.
    EXPECT_TRUE(Find(engine, L"off@x")->Deactivated);
    EXPECT_EQ(Find(engine, L"off@x")->FileCompany, L"Someone");
    EXPECT_FALSE(Find(engine, L"on@x")->Deactivated);
}

TEST_F(BrowserAddons, BadChromeManifestsAreSkipped) {
    const std::wstring manifest = profiles.ChromeFolder + L"1.2.3_0\\manifest.json";
    // A cut string, plain text and an empty file all fail to parse, and each must leave the
    // extension unlisted.
    for (const char* text : {"{\"name\": \"cut", "not json at all", ""}) {
        ASSERT_TRUE(WriteText(manifest, text));
        engine.Clear();
        engine.Search_Chrome_Extensions(work);
        EXPECT_EQ(Find(engine, profiles.ChromeId), nullptr) << text;
    }
    // A settings file that does not parse is left as it is; the folder still goes.
    ASSERT_TRUE(WriteText(profiles.ChromeProfile + L"Secure Preferences", "{broken"));
    TTreeData_ToolBar item;
    item.Browser = TBrowser::browser_Chrome;
    item.CLSID = profiles.ChromeId;
    item.RelevantFolder = profiles.ChromeFolder;
    TUninstallCounters counters;
    EXPECT_TRUE(engine.UninstallThis(item, counters, work));
    EXPECT_EQ(ReadText(profiles.ChromeProfile + L"Secure Preferences"), "{broken");
    // Only Preferences was rewritten: the broken Secure Preferences is left byte for byte, yet the
    // folder is still deleted and the removal succeeds.
    EXPECT_EQ(counters.Other, 1u);
    EXPECT_FALSE(Folder_Exists(profiles.ChromeFolder));
}

// Two package fixtures are installed under dir\WindowsApps with per-user scratch keys. Only the
// one marked Edge becomes an item, with its full package name as CLSID and its install root as
// RelevantFolder.
TEST_F(IeAddons, EdgeExtensionsAreTheStorePackagesThatExtendEdge) {
    zqtest::AppFixture extension;
    extension.Name = L"Contoso.PageTools";
    extension.DisplayName = L"Page Tools";
    extension.Edge = true;
    extension.Description = L"Tools for pages";
    zqtest::AppFixture app;  // an ordinary app is no add-on
    const std::wstring root = zqtest::InstallAppFixture(extension, dir / L"WindowsApps", HKEY_CURRENT_USER,
                                                        keys.user.sub(L"SystemAppData"), keys.user.sub(L"Repository\\Packages"));
    zqtest::InstallAppFixture(app, dir / L"WindowsApps", HKEY_CURRENT_USER, keys.user.sub(L"SystemAppData"),
                              keys.user.sub(L"Repository\\Packages"));
    engine.Search_all(work);
    ASSERT_EQ(engine.Items.size(), 1u);
    const TTreeData_ToolBar& d = *engine.Items.front();
    EXPECT_EQ(d.CLSID, extension.FullName());
    EXPECT_EQ(d.DisplayName, L"Page Tools");
    EXPECT_EQ(d.FileDesc, L"Tools for pages");
    EXPECT_EQ(d.FileCompany, L"Contoso Ltd.");
    EXPECT_EQ(d.RelevantFolder, root);
    EXPECT_EQ(d.Browser, TBrowser::browser_Edge);
    EXPECT_EQ(d.TypeInfo, TToolbarTyp::typ_Edge);
}
