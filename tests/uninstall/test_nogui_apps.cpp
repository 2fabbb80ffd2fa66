// The store-app engine on scratch keys and temp folders, and its removal through the test
// PowerShell.exe with the real AppModel keys of the prefix.
#include "nogui_apps.h"
#include "nogui_UninstallManager_ZQ5.h"

#include "apps_test_support.h"
#include "link_test_support.h"
#include "test_support.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "work_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace zqtest;

namespace {

// Fixture that points the engine's AppModel keys (SystemAppData, Repository\Packages) and its size
// cache at a scratch key, and its program and Windows folders into a temp dir, so each test sees
// only the packages it installs itself.
class AppsEngine : public ::testing::Test {
protected:
    void SetUp() override {
        apps.Places.UserRoot = HKEY_CURRENT_USER;
        apps.Places.RedirectCurrentUser = false;
        apps.Places.SystemAppDataKey = key.sub(L"SystemAppData");
        apps.Places.RepositoryKey = key.sub(L"Repository\\Packages");
        apps.Places.CacheRoot = HKEY_CURRENT_USER;
        apps.Places.CacheKey = key.sub(L"Cache\\Apps");
        apps.Places.ProgramFolder = dir / L"program";
        apps.Places.WindowsFolder = dir / L"OS";
        // No delay before manifests are read, so searches return at once; the data subfolder is
        // created because the ratings file is read from ProgramFolder\data.
        apps.Places.ManifestCheckDelayMs = 0;
        CreateFolders(apps.Places.ProgramFolder + L"\\data");
        // The batch is never run: each call is counted and its text kept, and OnRun, when a test
        // sets it, acts in place of the removal at the moment the script would run. The second
        // argument is ignored.
        apps.Places.RunBatch = [this](const std::wstring& batch, int) {
            ++runs;
            batches.push_back(batch);
            if (OnRun) OnRun();
        };
    }
    // Writes the fixture under dir\Apps unless a parent folder is given, and registers it under
    // the fixture's own keys; the returned package root is what RelevantFolder is compared with.
    std::wstring Install(const AppFixture& f, const std::wstring& parent = L"") {
        return InstallAppFixture(f, parent.empty() ? dir / L"Apps" : parent, HKEY_CURRENT_USER,
                                 apps.Places.SystemAppDataKey, apps.Places.RepositoryKey);
    }
    // Each search starts from a cleared list. Results are keyed by DisplayName, so two packages
    // with the same name would keep only the last; the pointers stay valid until the next Clear.
    std::map<std::wstring, const TTreeData_Apps*> Search(bool system, bool user, bool edge) {
        apps.Clear();
        WorkContext work = WorkContext::Unattended();
        apps.Search(system, user, edge, work);
        std::map<std::wstring, const TTreeData_Apps*> byName;
        for (const auto& d : apps.Items) byName[d->DisplayName] = d.get();
        return byName;
    }

    ScratchKey key;
    TempDir dir;
    TApps apps;
    // runs and batches record every RunBatch call across a test, including each loop pass in the
    // removal test.
    int runs = 0;
    std::vector<std::wstring> batches;
    std::function<void()> OnRun;
};

TEST_F(AppsEngine, SearchListsUserAppsWithTheirManifestDetails) {
    AppFixture weather;
    const std::wstring root = Install(weather);
    const auto found = Search(false, true, false);
    ASSERT_EQ(found.size(), 1u);
    const TTreeData_Apps& d = *found.at(L"Weather");
    EXPECT_EQ(d.ID, weather.FullName());
    EXPECT_EQ(d.RelevantFolder, root);
    EXPECT_EQ(d.FileCompany, L"Contoso Ltd.");
    EXPECT_EQ(d.FileVersion, L"1.2.3.0");
    EXPECT_EQ(d.Logo_BackGroundColor, RGB(0x00, 0x78, 0xD7));
    EXPECT_EQ(d.Logo_FileName, root + L"\\Assets\\Square44x44Logo.png");
    EXPECT_TRUE(d.FileDesc.empty());
    // InstallDate is checked only as a whole number above 40000, with no fraction of a day.
    EXPECT_GT(d.InstallDate, 40000.0);
    EXPECT_EQ(d.InstallDate, static_cast<double>(static_cast<int64_t>(d.InstallDate)));
    // 3000 + 9000 bytes and the manifest: about 12 KB.
    EXPECT_GE(d.SizeKB, 12u);
    EXPECT_LE(d.SizeKB, 16u);
    EXPECT_FALSE(d.isUnsafeToRemove);
    EXPECT_FALSE(d.Checked);
    EXPECT_EQ(d.Community_InternalID, L"Contoso.Weather");
}

// A user-only search must drop frameworks, packages with no root folder value, manifests that do
// not parse, and packages under the Windows folder or marked Edge; those last two come back only
// with their own flags.
TEST_F(AppsEngine, PackagesThatAreNotAppsOrCannotBeReadAreLeftOut) {
    AppFixture framework;
    framework.Name = L"Contoso.Runtime";
    framework.DisplayName = L"Runtime";
    framework.Framework = 1;
    AppFixture noRoot;
    noRoot.Name = L"Contoso.NoRoot";
    noRoot.DisplayName = L"NoRoot";
    noRoot.WriteRootFolderValue = false;
    AppFixture notXml;
    notXml.Name = L"Contoso.Broken";
    notXml.DisplayName = L"Broken";
    notXml.ManifestOverride = "this is { not xml <Package";
    AppFixture truncated;
    truncated.Name = L"Contoso.Truncated";
    truncated.DisplayName = L"Truncated";
    // Cutting the manifest to its first 300 bytes leaves XML that stops mid-document, which must
    // be treated like unreadable text.
    truncated.ManifestOverride = AppManifestXml(truncated).substr(0, 300);
    AppFixture bare;
    bare.Name = L"Contoso.Bare";
    bare.DisplayName = L"Bare";
    bare.ManifestOverride = "<?xml version=\"1.0\"?><Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\"/>";
    AppFixture system;
    system.Name = L"Contoso.SystemApp";
    system.DisplayName = L"SystemApp";
    AppFixture edge;
    edge.Name = L"Contoso.EdgeHelper";
    edge.DisplayName = L"EdgeHelper";
    edge.Edge = true;
    edge.Description = L"Blocks things";
    for (const AppFixture* f : {&framework, &noRoot, &notXml, &truncated, &bare, &edge}) Install(*f);
    // Below the Windows folder, spelt in another case.
    std::wstring windows = apps.Places.WindowsFolder;
    // The path is uppercased so the test shows that the Windows-folder check ignores case.
    std::transform(windows.begin(), windows.end(), windows.begin(), ::towupper);
    Install(system, windows + L"\\SystemApps");

    auto found = Search(false, true, false);
    // A manifest without the elements lists the package with empty details.
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found.count(L"Bare"));
    EXPECT_TRUE(found.at(L"Bare")->FileCompany.empty());
    EXPECT_EQ(found.at(L"Bare")->Logo_BackGroundColor, APPS_DEFAULT_TILE_COLOR);

    // With system packages included, SystemApp joins Bare, so the count is 2.
    found = Search(true, true, false);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_TRUE(found.count(L"SystemApp"));

    // An Edge-only search lists only EdgeHelper, and for it the manifest Description becomes
    // FileDesc, which the first test shows empty for a plain app.
    found = Search(false, false, true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.at(L"EdgeHelper")->FileDesc, L"Blocks things");
}

TEST_F(AppsEngine, IndirectTextsThatCannotBeResolved) {
    AppFixture app;
    // An indirect "@{full name?ms-resource:...}" display name that no resource lookup answers must
    // come back unchanged as the DisplayName.
    app.DisplayName = L"@{" + app.FullName() + L"?ms-resource://Contoso.Weather/resources/AppName}";
    Install(app);
    AppFixture edge;
    edge.Name = L"Contoso.EdgeHelper";
    edge.DisplayName = L"EdgeHelper";
    edge.Edge = true;
    edge.Description = L"ms-resource:Description";
    Install(edge);
    // The name stays as it is; the description is asked for in its full form and, as
    // nothing answers, left empty.
    auto found = Search(false, true, true);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found.count(app.DisplayName));
    ASSERT_TRUE(found.count(L"EdgeHelper"));
    EXPECT_EQ(found.at(L"EdgeHelper")->FileDesc, L"");
}

// With both flags the package is still listed, but company, version, date and size stay empty or
// zero, and no size cache key is written.
TEST_F(AppsEngine, OnlyTheCountLeavesDetailsAndSizesOut) {
    Install(AppFixture{});
    apps.FLAG_ONLY_APPCOUNT = true;
    apps.FLAG_DONT_CALCULATE_SIZE = true;
    const auto found = Search(false, true, false);
    ASSERT_EQ(found.size(), 1u);
    const TTreeData_Apps& d = *found.begin()->second;
    EXPECT_TRUE(d.FileCompany.empty());
    EXPECT_TRUE(d.FileVersion.empty());
    EXPECT_EQ(d.InstallDate, 0.0);
    EXPECT_EQ(d.SizeKB, 0u);
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, apps.Places.CacheKey));
}

// Folder sizes are cached in bytes under CacheKey, with the package root as the value name. A
// cached 4096*1024 gives exactly 4096 KB, while a cached 0 counts as no entry and the folder is
// walked again.
TEST_F(AppsEngine, FolderSizesAreCachedAndZeroIsCountedAgain) {
    AppFixture f;
    f.Files = {{L"big.bin", 2048 * 1024}};
    const std::wstring root = Install(f);
    auto found = Search(false, true, false);
    ASSERT_TRUE(found.count(L"Weather"));
    const int64_t cached = Reg_ReadInt64(HKEY_CURRENT_USER, apps.Places.CacheKey, root);
    EXPECT_GT(cached, 2048 * 1024);
    // Adding 511 before dividing rounds to the nearest KB with an exact half rounding down: 1537
    // bytes gives (1537+511)/1024 = 2 KB, but 1536 gives 2047/1024 = 1 KB.
    const uint32_t counted = static_cast<uint32_t>((cached + 511) / 1024);  // no half KB here
    EXPECT_EQ(found.at(L"Weather")->SizeKB, counted);

    // A cached size is used as it is; a cached 0 is counted again.
    Reg_WriteInt64(HKEY_CURRENT_USER, apps.Places.CacheKey, root, 4096 * 1024);
    EXPECT_EQ(Search(false, true, false).at(L"Weather")->SizeKB, 4096u);
    Reg_WriteInt64(HKEY_CURRENT_USER, apps.Places.CacheKey, root, 0);
    EXPECT_EQ(Search(false, true, false).at(L"Weather")->SizeKB, counted);
}

// A trailing backslash is accepted, and an empty subfolder adds neither a file nor bytes.
TEST_F(AppsEngine, AFolderWithoutFilesCountsNothing) {
    uint64_t files = 0, bytes = 0;
    WorkContext work = WorkContext::Unattended();
    CreateFolders(dir / L"empty\\sub");
    Apps_CountFolder(dir / L"empty\\", files, bytes, work);
    EXPECT_EQ(files, 0u);
    EXPECT_EQ(bytes, 0u);
}

// A folder link inside the package points at a 1 MiB file; the walk must count only the package's
// own three files and stay under 1 << 20 = 1048576 bytes.
TEST_F(AppsEngine, TheSizeWalkDoesNotFollowFolderLinks) {
    AppFixture f;
    const std::wstring root = Install(f);
    CreateFolders(dir / L"elsewhere");
    write_file(dir / L"elsewhere\\huge.bin", std::string(1 << 20, 'y'));
    LinkMaker links;
    ASSERT_TRUE(links.make(root + L"\\Linked", dir / L"elsewhere"));
    uint64_t files = 0, bytes = 0;
    WorkContext work = WorkContext::Unattended();
    Apps_CountFolder(root + L"\\", files, bytes, work);
    EXPECT_EQ(files, 3u);  // manifest, logo, program
    EXPECT_LT(bytes, 1u << 20);
}

// Only "#" plus six hex digits, in either case, becomes an RGB value; a colour name, five digits,
// non-hex digits or an empty text give APPS_DEFAULT_TILE_COLOR.
TEST(AppsRules, TileColours) {
    const std::pair<const wchar_t*, COLORREF> cases[] = {
        {L"#0078D7", RGB(0x00, 0x78, 0xD7)}, {L"#ff8000", RGB(0xFF, 0x80, 0x00)},
        {L"transparent", APPS_DEFAULT_TILE_COLOR}, {L"#12345", APPS_DEFAULT_TILE_COLOR},
        {L"#GG0000", APPS_DEFAULT_TILE_COLOR}, {L"", APPS_DEFAULT_TILE_COLOR}};
    for (const auto& [text, colour] : cases) EXPECT_EQ(Apps_TileColor(text), colour) << text;
}

// The store, store purchase and App Installer package folders must stay, whatever the case of the
// name (one is in lower case); Photos and an empty path may go, and a null item is not flagged.
TEST(AppsRules, AppsThatMustStay) {
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"C:\\Program Files\\WindowsApps\\Microsoft.WindowsStore_22.0_x64__8wekyb3d8bbwe", true},
        {L"C:\\Program Files\\WindowsApps\\microsoft.storepurchaseapp_1.0_x64__8wekyb3d8bbwe", true},
        {L"C:\\Program Files\\WindowsApps\\Microsoft.DesktopAppInstaller_1.0_x64__8wekyb3d8bbwe", true},
        {L"C:\\Program Files\\WindowsApps\\Microsoft.Windows.Photos_1.0_x64__8wekyb3d8bbwe", false},
        {L"", false}};
    for (const auto& [folder, unsafe] : cases) EXPECT_EQ(Apps_IsUnsafeFolder(folder), unsafe) << folder;
    EXPECT_FALSE(TApps::Helper_return_isUnsafeToUninstallThis(nullptr));
}

// Names are accepted only in package full-name form; quotes, semicolons, spaces, "$" and the empty
// name are refused, and a refused name yields no script lines at all, so nothing unchecked reaches
// the PowerShell text.
TEST(AppsRules, ScriptsQuoteCheckedNamesOnly) {
    const std::pair<const wchar_t*, bool> names[] = {
        {L"Contoso.Weather_1.2.3.0_x64__8wekyb3d8bbwe", true},
        {L"Contoso.Weather_1.2.3.0_neutral_~_8wekyb3d8bbwe", true},
        {L"Contoso'; Remove-Item C:\\ -Recurse; '", false},
        {L"Contoso.Weather_1.0_x64__abc;calc", false},
        {L"Contoso Weather_1.0_x64__abc", false},
        {L"Contoso\"Weather", false},
        {L"$(calc)", false},
        {L"", false}};
    for (const auto& [name, ok] : names) {
        EXPECT_EQ(Apps_IsValidPackageName(name), ok) << name;
        EXPECT_EQ(Apps_RemovalScriptLines(name, false, false, false).empty(), !ok) << name;
    }
    // With no flags there is one quoted Remove-AppxPackage line; the second and third flags add
    // -AllUsers and a provisioned-package removal matching the part before the first "_".
    EXPECT_EQ(Apps_RemovalScriptLines(L"Contoso.Weather_1.0_x64__abc", false, false, false),
              (std::vector<std::wstring>{L"Remove-AppxPackage 'Contoso.Weather_1.0_x64__abc'"}));
    EXPECT_EQ(Apps_RemovalScriptLines(L"Contoso.Weather_1.0_x64__abc", true, true, false),
              (std::vector<std::wstring>{L"Remove-AppxPackage -AllUsers 'Contoso.Weather_1.0_x64__abc'",
                                         L"Get-AppxProvisionedPackage -Online | Where-Object {$_.PackageName -like "
                                         L"'*Contoso.Weather*'} | Remove-AppxProvisionedPackage -Online"}));
    // No provisioned line without "_", for a short name, or one without ".".
    for (const wchar_t* name : {L"Contoso.Weather", L"A.bc_1.0_x64__abc", L"Contoso_1.0_x64__abc"})
        EXPECT_EQ(Apps_RemovalScriptLines(name, false, true, false).size(), 1u) << name;
    // The fourth flag brings the script to eight lines; only their count is checked here.
    EXPECT_EQ(Apps_RemovalScriptLines(L"Contoso.Weather_1.0_x64__abc", false, false, true).size(), 8u);
    // The script path is single-quoted inside a double-quoted -Command, so its quote is doubled
    // for PowerShell and its "%" doubled for the batch file; true adds a final pause line.
    EXPECT_EQ(Apps_BatchLines(L"C:\\Tide's 100%\\temp_uninstall_app.ps1", true),
              (std::vector<std::wstring>{
                  L"PowerShell.exe -NoProfile -ExecutionPolicy Bypass -Command \"& 'C:\\Tide''s 100%%\\temp_uninstall_app.ps1'\"",
                  L"pause"}));
}

// The decimal separator comes from the user's locale, so the expected texts use whatever the
// formatter will write.
TEST(AppsRules, SizeTextsAndOrder) {
    wchar_t sep[8] = L".";
    ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8);
    const std::wstring s(sep);
    // Rounded to four significant digits before the two decimals are written, as the
    // programs page writes its sizes.
    const struct { uint32_t kb; std::wstring text; } cases[] = {
        {0, L""}, {1023, L"1023 KB"}, {127500, L"124" + s + L"50 MB"}, {130000, L"127" + s + L"00 MB"},
        {1264, L"1" + s + L"23 MB"}, {1048575, L"1024" + s + L"00 MB"}, {1048576, L"1" + s + L"00 GB"},
        {4000000000u, L"3815" + s + L"00 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text_FormatSizeKB(c.kb), c.text) << c.kb;
        TTreeData_Uninstall program;
        program.SizeKB = c.kb;
        EXPECT_EQ(GetTextString_SizeKB(program), c.text) << c.kb;
    }
    // Column 0 sorts by name and puts alpha before BETA, which a case-sensitive ordinal compare
    // would reverse; column 2 sorts by size (5 after 3); an unknown column gives 0.
    TTreeData_Apps a, b;
    a.DisplayName = L"alpha";
    b.DisplayName = L"BETA";
    a.SizeKB = 5;
    b.SizeKB = 3;
    EXPECT_EQ(Compare_Apps(a, b, 0), -1);
    EXPECT_EQ(Compare_Apps(a, b, 2), 1);
    EXPECT_EQ(Compare_Apps(a, a, 1), 0);
    EXPECT_EQ(Compare_Apps(a, b, 7), 0);
}

TEST_F(AppsEngine, RatingsAreJoinedByThePackageName) {
    AppFixture weather;
    Install(weather);
    AppFixture news;
    news.Name = L"Contoso.News";
    news.DisplayName = L"News";
    Install(news);
    // Lines are "name=rating;votes". Weather's line gives 4.5 and 12 votes; News's line has a
    // lower-case name and non-numeric fields, and it stays at 0 either way.
    write_file(apps.Places.ProgramFolder + L"\\data\\ratings_Apps.dat",
               "Contoso.Weather=4.5;12\r\ncontoso.news=x;y\r\n");
    const auto found = Search(false, true, false);
    EXPECT_FLOAT_EQ(found.at(L"Weather")->Community_Rating, 4.5f);
    EXPECT_EQ(found.at(L"Weather")->Community_Votes, 12u);
    EXPECT_EQ(found.at(L"News")->Community_Rating, 0.0f);
    EXPECT_EQ(found.at(L"News")->Community_Votes, 0u);
    // In this example the ";" and "=" are dropped and the text stops at the first "_".
    EXPECT_EQ(Apps_CommunityInternalID(L"A;b=c_1.0"), L"Abc");
}

// The result depends on what is left after the script has run: no registration means success, and
// files and bytes are counted only when the folder is gone too; a package still registered means
// failure.
TEST_F(AppsEngine, RemovalResultFollowsTheManifestAndTheRegistration) {
    struct Case {
        const char* what;
        bool deleteFolder;
        bool unregister;
        bool result;
        bool counted;
    };
    const Case cases[] = {{"gone", true, true, true, true},
                          {"folder stays, not registered", false, true, true, false},
                          {"stays registered", false, false, false, false}};
    for (const Case& c : cases) {
        AppFixture f;
        const std::wstring root = Install(f);
        // Captures the case, root and fixture by reference, so OnRun is set again on each loop
        // pass.
        OnRun = [&] {
            // The scripts exist while they run.
            EXPECT_TRUE(::GetFileAttributesW((apps.Places.ProgramFolder + L"\\temp_uninstall_app.ps1").c_str()) !=
                        INVALID_FILE_ATTRIBUTES);
            if (c.deleteFolder) TempDir::remove_tree(root);
            if (c.unregister) ::RegDeleteTreeW(HKEY_CURRENT_USER, (apps.Places.SystemAppDataKey + L"\\" + f.FamilyName()).c_str());
        };
        // keys and values start at 7 and 9 to show that a removal neither resets nor adds to them.
        uint64_t files = 0, bytes = 0, keys = 7, values = 9;
        WorkContext work = WorkContext::Unattended();
        EXPECT_EQ(apps.UninstallThis(f.FullName(), root, files, bytes, keys, values, work), c.result) << c.what;
        EXPECT_EQ(files, c.counted ? 3u : 0u) << c.what;
        EXPECT_EQ(bytes > 12000, c.counted) << c.what;
        EXPECT_EQ(keys, 7u);
        EXPECT_EQ(values, 9u);
        // Both temporary scripts must be deleted after every run, whatever the outcome.
        EXPECT_EQ(::GetFileAttributesW((apps.Places.ProgramFolder + L"\\temp_uninstall_app.ps1").c_str()),
                  INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(::GetFileAttributesW((apps.Places.ProgramFolder + L"\\temp_uninstall_app.bat").c_str()),
                  INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_EQ(runs, 3);
}

// Each refusal must come before any script is written or run: bad names, an empty folder, and a
// lock file already held by someone else.
TEST_F(AppsEngine, RefusedNamesAndBusyScriptsRunNothing) {
    uint64_t files = 0, bytes = 0, keys = 0, values = 0;
    WorkContext work = WorkContext::Unattended();
    const std::wstring folder = dir / L"pkg";
    CreateFolders(folder);
    for (const wchar_t* name : {L"", L"Bad'; calc; '", L"Bad Name_1_x64__a", L"Bad;Name"})
        EXPECT_FALSE(apps.UninstallThis(name, folder, files, bytes, keys, values, work)) << name;
    EXPECT_FALSE(apps.UninstallThis(L"Good.Name_1_x64__a", L"", files, bytes, keys, values, work));
    {
        // The lock is held only inside this block, so the engine's own lock attempt on the same
        // file fails.
        TAppsScriptLock other(apps.Places.ProgramFolder, L"temp_uninstall_app.lock");
        ASSERT_TRUE(other.Held());
        EXPECT_FALSE(apps.UninstallThis(L"Good.Name_1_x64__a", folder, files, bytes, keys, values, work));
    }
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(files, 0u);
}

// The removal with its real scripts: the batch file starts the prefix's PowerShell.exe (our
// stand-in), which removes the package registered in the prefix's real AppModel keys.
TEST(AppsRemoval, RemovesARegisteredPackageThroughPowerShell) {
    TempDir dir;
    // Recorded() later returns every line the PowerShell.exe called by the batch has logged.
    PowerShellStandIn powershell(dir / L"powershell.log");
    ASSERT_TRUE(powershell.Installed());
    TApps apps;
    apps.Places.RedirectCurrentUser = false;
    apps.Places.ProgramFolder = dir / L"program";
    apps.Places.CacheRoot = HKEY_CURRENT_USER;
    ScratchKey cache;
    apps.Places.CacheKey = cache.path();
    CreateFolders(apps.Places.ProgramFolder);
    AppFixture f;
    f.Name = L"Contoso.Removable" + unique_suffix();
    // The suffix keeps runs apart on the real keys; "_" becomes "." because the
    // provisioned-package pattern uses the text before the first "_", which must still be the
    // whole name.
    std::replace(f.Name.begin(), f.Name.end(), L'_', L'.');
    f.DisplayName = L"Removable";
    // The real AppModel key paths are used, since the PowerShell removal deletes the package from
    // those keys.
    const std::wstring root = InstallAppFixture(f, dir / L"WindowsApps", HKEY_CURRENT_USER, APPS_SYSTEMAPPDATA_KEY,
                                                APPS_REPOSITORY_PACKAGES_KEY);
    WorkContext work = WorkContext::Unattended();
    apps.Search(false, true, false, work);
    const auto it = std::find_if(apps.Items.begin(), apps.Items.end(), [&](const auto& d) { return d->ID == f.FullName(); });
    ASSERT_NE(it, apps.Items.end());

    // Both flags are set so the log must show the -AllUsers line and the provisioned-package
    // pipeline.
    apps.FLAG_UNINSTALL_ALLUSERS = true;
    apps.FLAG_DELETE_PROVISIONED = true;
    uint64_t files = 0, bytes = 0, keys = 0, values = 0;
    EXPECT_TRUE(apps.UninstallThis(f.FullName(), root, files, bytes, keys, values, work));
    EXPECT_EQ(files, 3u);
    EXPECT_GT(bytes, 12000u);
    const std::string recorded = powershell.Recorded();
    EXPECT_NE(recorded.find("line: Remove-AppxPackage -AllUsers '" + Utf8(f.FullName()) + "'"), std::string::npos)
        << recorded;
    EXPECT_NE(recorded.find("-like '*" + Utf8(f.Name) + "*'} | Remove-AppxProvisionedPackage -Online"), std::string::npos);
    EXPECT_EQ(recorded.find("unknown"), std::string::npos) << recorded;
    // Removal is confirmed three ways: both registration keys are gone and a fresh search no
    // longer lists the package.
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, std::wstring(APPS_REPOSITORY_PACKAGES_KEY) + L"\\" + f.FullName()));
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, std::wstring(APPS_SYSTEMAPPDATA_KEY) + L"\\" + f.FamilyName()));
    apps.Clear();
    apps.Search(false, true, false, work);
    EXPECT_TRUE(std::none_of(apps.Items.begin(), apps.Items.end(), [&](const auto& d) { return d->ID == f.FullName(); }));
}

} // namespace
