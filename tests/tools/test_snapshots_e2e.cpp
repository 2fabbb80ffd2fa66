// A user who installed a program without recording it: a snapshot before, the real NSIS
// fixture setup installed into the prefix, a snapshot after. Their comparison lists exactly
// the setup's files and values; the log made of it is joined to the program by the
// inventory, and the removal by log takes the installation away again.
#include "nogui_SnapshotLog.h"
#include "nogui_Snapshots.h"
#include "nogui_UninstallManager_LogRemoval.h"
#include "nogui_UninstallManager_ZQ5.h"

#include "InstallationLog.h"
#include "global.h"
#include "text_helpers.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "standins/standins_test_support.h"
#include "standins/volume_image_support.h"
#include "support/fixture_setups.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace setups = zqtest::setups;
using zqtest::TempDir;

namespace {

std::set<std::wstring> Upper(const std::set<std::wstring>& in) {
    std::set<std::wstring> out;
    for (const auto& s : in) out.insert(Text_Upper(s));
    return out;
}

std::set<std::wstring> FilePaths(const TSnapshotPartData& d) {
    std::set<std::wstring> out;
    for (uint32_t i = 0; i < d.RecordCount; ++i) out.insert(d.FilePath(i));
    return out;
}

TSnapshotPartData Parse(TSnapshotPart& part, TSnapshotPartKind kind, const TempDir& dir) {
    const std::wstring path = dir / L"part.bin";
    EXPECT_TRUE(part.Save(path));
    TSnapshotPartData d;
    EXPECT_EQ(Snapshot_ReadPart(path, kind, d), TSnapshotError::None);
    return d;
}

} // namespace

// A user may give values and keys of the own hive names with line breaks and brackets. The
// snapshot records them as they are; the log an administrator makes of them must leave them
// out, because the removal imports the undo file with administrator rights.
TEST(SnapshotsEndToEnd, NamesFromAUsersHiveNeverMakeTheRemovalDeleteAMachineKey) {
    const std::wstring sid = ConsoleUserSid();
    ASSERT_FALSE(sid.empty());
    zqtest::ScratchKey machine(HKEY_LOCAL_MACHINE);
    zqtest::ScratchKey user;
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, machine.sub(L"Victim"), L"Kept", L"1"));
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, machine.sub(L"Other"), L"Kept", L"1"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, user.sub(L"Foo"), L"Plain", L"1"));
    const std::wstring hive = L"HKEY_USERS\\" + sid + L"\\" + user.path() + L"\\Foo\\";
    const std::wstring machineKey = L"HKEY_LOCAL_MACHINE\\" + machine.path();
    std::vector<CompareNode> added{
        {hive + L"Plain", kindAdded, 2},
        // A value name: the item's key ends in "]", a line that deletes the machine key, "[".
        {hive + L"]\r\n[-" + machineKey + L"\\Victim]\r\n", kindAdded, 2},
        // Three key names in a row that do the same for another machine key.
        {hive + L"k]\r\n[-" + machineKey + L"\\Other]\r\n[" + hive + L"k\\Value", kindAdded, 2},
    };
    TempDir dir;
    const std::wstring logs = dir / L"logs";
    std::wstring log;
    ASSERT_TRUE(SnapshotLog_Write(logs, added, {}, {L"Planted"}, log));

    TTreeData_Uninstall entry;
    entry.DisplayName = L"Planted";
    entry.Protokollfile = log;
    TLogRemoval removal;
    removal.LogsFolders = {logs};
    removal.BackupFolder = dir / L"backups";
    TUninstallCounters removed;
    WorkContext removing = WorkContext::Unattended();
    removal.Run(entry, removed, removing);
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, user.sub(L"Foo"), L"Plain")) << "the undo file was imported";
    EXPECT_TRUE(Reg_ValueExists(HKEY_LOCAL_MACHINE, machine.sub(L"Victim"), L"Kept"));
    EXPECT_TRUE(Reg_ValueExists(HKEY_LOCAL_MACHINE, machine.sub(L"Other"), L"Kept"));
}

namespace {

// Every value below the key with its type and data, by key path and exact name.
using ValueMap = std::map<std::pair<std::wstring, std::wstring>, std::pair<DWORD, std::vector<BYTE>>>;
void ValuesBelow(HKEY root, const std::wstring& path, ValueMap& out) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        BYTE data[4096];
        DWORD chars = 16384, size = sizeof data, type = 0;
        if (::RegEnumValueW(key, i, name, &chars, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        out[{path, std::wstring(name, chars)}] = {type, std::vector<BYTE>(data, data + size)};
    }
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD chars = 256;
        if (::RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.emplace_back(name, chars);
    }
    ::RegCloseKey(key);
    for (const auto& sub : subkeys) ValuesBelow(root, path + L"\\" + sub, out);
}

// A character the system's code page cannot carry: a CJK one, or, where the code page is
// UTF-8, half a surrogate pair.
std::wstring LossyCharacter() {
    for (const std::wstring& c : {std::wstring(L"\u4E2D"), std::wstring(1, static_cast<wchar_t>(0xD800))})
        if (Text_FromAnsiCodePage(Text_ToAnsiCodePage(c)) != c) return c;
    return {};
}

} // namespace

// A user's hive can hold value names that a record's "key\name" text cannot carry exactly: a
// name with a "\" of its own, and names the ANSI code page turns into "?". Such values are
// taken into the snapshots only as left out, listed with the reason, and the removal by the
// log made of the two snapshots leaves them, and the values their code-page pictures name,
// where they are.
TEST(SnapshotsEndToEnd, ValueNamesARecordCannotCarryExactlyAreLeftOutAndTheRemovalTouchesNoOtherValue) {
    const std::wstring sid = ConsoleUserSid();
    ASSERT_FALSE(sid.empty());
    const std::wstring lossy = LossyCharacter();
    ASSERT_FALSE(lossy.empty());
    const std::wstring shownLossy = Text_FromAnsiCodePage(Text_ToAnsiCodePage(lossy));
    zqtest::ScratchKey user;
    const std::wstring k = user.sub(L"K");
    // The values the log would name in their place, there before the installation.
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k + L"\\sub", L"victim", L"victim 1"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"a" + shownLossy, L"victim 2"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k + L"\\" + shownLossy + L"key", L"v", L"victim 3"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"kept", L"there before"));

    TempDir dir;
    TSnapshots::Places places;
    places.SnapshotsFolder = dir / L"SnapShots";
    places.EngineFolder = dir.path();
    places.ExportFile = dir / L"export.txt";
    places.ComputerName = L"PC";
    places.SystemRegistry = false;
    places.UserTrees = {{HKEY_USERS, sid + L"\\" + user.path(), L"HKEY_USERS\\" + sid}};
    TSnapshots store(places);
    WorkContext work = WorkContext::Unattended();
    ASSERT_EQ(store.Create(L"before", {}, work), TSnapshots::TCreateResult::Created);
    // The installation.
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"sub\\victim", L"installed"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"a" + lossy, L"installed"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k + L"\\" + lossy + L"key", L"v", L"installed"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"plain", L"installed"));
    ASSERT_EQ(store.Create(L"after", {}, work), TSnapshots::TCreateResult::Created);
    store.Read_Snapshots();
    const TTreeData_SnapShot* before = store.Find(L"before");
    const TTreeData_SnapShot* after = store.Find(L"after");
    ASSERT_TRUE(before && after);

    // The comparison lists the four added values; three of them as left out, with the reason.
    const std::wstring hive = L"HKEY_USERS\\" + sid + L"\\" + k + L"\\";
    const std::set<std::tuple<std::wstring, int, TLeftOutReason>> expected{
        {hive + L"plain", kindAdded, TLeftOutReason::None},
        {hive + L"sub\\victim", kindAdded, TLeftOutReason::NameHoldsBackslash},
        {hive + L"a" + shownLossy, kindAdded, TLeftOutReason::CodePage},
        {hive + shownLossy + L"key\\v", kindAdded, TLeftOutReason::CodePage}};
    for (const bool onlyAdded : {false, true}) {
        std::vector<CompareNode> nodes;
        TCompareCounters counters;
        for (const wchar_t* ext : {SNAPSHOT_EXT_MACHINE, SNAPSHOT_EXT_USERS})
            ASSERT_FALSE(Compare_Registry(ext, *before, *after, nodes, counters, onlyAdded, work));
        std::set<std::tuple<std::wstring, int, TLeftOutReason>> found;
        for (const CompareNode& n : nodes) found.insert({n.Path, n.Kind, n.LeftOut});
        EXPECT_EQ(found, expected) << "only added: " << onlyAdded;
    }

    // The wizard's steps: the log holds the plain value alone and lists the others as left out.
    std::vector<CompareNode> added;
    TCompareCounters counters;
    for (const wchar_t* ext : {SNAPSHOT_EXT_MACHINE, SNAPSHOT_EXT_USERS})
        ASSERT_FALSE(Compare_Registry(ext, *before, *after, added, counters, true, work));
    std::set<std::pair<std::wstring, TLeftOutReason>> leftOut;
    for (const CompareNode& n : SnapshotLog_LeftOut(added)) {
        leftOut.insert({n.Path, SnapshotLog_LeftOutReason(n)});
        EXPECT_FALSE(Snapshot_LeftOutText(SnapshotLog_LeftOutReason(n)).empty());
    }
    EXPECT_EQ(leftOut, (std::set<std::pair<std::wstring, TLeftOutReason>>{
                           {hive + L"sub\\victim", TLeftOutReason::NameHoldsBackslash},
                           {hive + L"a" + shownLossy, TLeftOutReason::CodePage},
                           {hive + shownLossy + L"key\\v", TLeftOutReason::CodePage}}));
    const std::wstring logs = dir / L"logs";
    std::wstring log;
    ASSERT_TRUE(SnapshotLog_Write(logs, added, {}, {L"Left Out"}, log));
    EXPECT_EQ(InstallLog_ReadSectionWhole(log, L"Registry"),
              std::vector<std::wstring>{L"USER\\" + sid + L"\\" + k + LOG_VALUE_SEPARATOR + L"plain"});

    // The removal by that log deletes the plain value and nothing else.
    ValueMap kept;
    ValuesBelow(HKEY_CURRENT_USER, user.path(), kept);
    ASSERT_EQ(kept.erase({k, L"plain"}), 1u);
    TTreeData_Uninstall entry;
    entry.DisplayName = L"Left Out";
    entry.Protokollfile = log;
    TLogRemoval removal;
    removal.LogsFolders = {logs};
    removal.BackupFolder = dir / L"backups";
    ::CreateDirectoryW(removal.BackupFolder.c_str(), nullptr);
    TUninstallCounters removed;
    WorkContext removing = WorkContext::Unattended();
    removal.Run(entry, removed, removing);
    ValueMap now;
    ValuesBelow(HKEY_CURRENT_USER, user.path(), now);
    EXPECT_EQ(now, kept);
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, k, L"plain")) << "the undo file was imported";
}

TEST(SnapshotsEndToEnd, AnInstallationBetweenTwoSnapshotsBecomesALogThatRemovesIt) {
    const setups::Kind kind = setups::Kind::Nsis;
    const setups::Fixture& fixture = setups::Get(kind);
    setups::CleanSlate clean(kind);
    TempDir dir;
    const std::wstring logs = dir / L"logs";
    ASSERT_TRUE(::CreateDirectoryW(logs.c_str(), nullptr));

    TSnapshots::Places places = TSnapshots::Places::Product();
    places.SnapshotsFolder = dir / L"SnapShots";
    places.EngineFolder = zqtest::out_dir();
    TSnapshots store(places);
    TSnapshots::CreateSettings settings;
    settings.Drives = {App_System().SystemFolder.substr(0, 3)};
    // The temp folders change with every program start; this test's own folder lies there too.
    wchar_t temp[MAX_PATH + 1];
    settings.Exclusions = {std::wstring(temp, ::GetTempPathW(MAX_PATH + 1, temp)), App_System().WindowsFolder + L"\\TEMP"};

    WorkContext work = WorkContext::Unattended();
    ASSERT_EQ(store.Create(L"before", settings, work), TSnapshots::TCreateResult::Created);
    ASSERT_TRUE(setups::Install(kind));
    ASSERT_EQ(store.Create(L"after", settings, work), TSnapshots::TCreateResult::Created);
    store.Read_Snapshots();
    const TTreeData_SnapShot* before = store.Find(L"before");
    const TTreeData_SnapShot* after = store.Find(L"after");
    ASSERT_TRUE(before && after);
    EXPECT_GT(before->count_Files, 100u) << "the system drive was read";

    // What the setup added, as the whole comparison and the wizard's added-only one see it.
    std::set<std::wstring> files, values;
    for (const auto& f : setups::RemovedFiles(kind)) files.insert(f);
    for (const auto& f : setups::LeftoverFiles(kind)) files.insert(f);
    const std::wstring appKey = L"HKEY_LOCAL_MACHINE\\" + std::wstring(fixture.appKey) + L"\\";
    for (const wchar_t* v : {L"InstallPath", L"Version", L"Leftover"}) values.insert(appKey + v);
    const std::wstring entryKey = L"HKEY_LOCAL_MACHINE\\" + setups::UninstallKeyPath(kind) + L"\\";
    for (const wchar_t* v : {L"DisplayName", L"UninstallString", L"QuietUninstallString", L"DisplayVersion",
                             L"Publisher", L"InstallLocation", L"DisplayIcon", L"EstimatedSize", L"NoModify",
                             L"NoRepair"})
        values.insert(entryKey + v);

    std::vector<CompareNode> all;
    TCompareCounters counters;
    ASSERT_FALSE(Compare_Files(*before, *after, all, counters, false, work));
    for (const wchar_t* ext : {SNAPSHOT_EXT_MACHINE, SNAPSHOT_EXT_USERS, SNAPSHOT_EXT_REG3})
        ASSERT_FALSE(Compare_Registry(ext, *before, *after, all, counters, false, work));
    std::set<std::wstring> addedFiles, addedValues;
    for (const CompareNode& n : all) {
        // Windows' own changes meanwhile (as the wizard drops them) are no part of the setup.
        if (SnapshotLog_IsNoise(n, L"")) continue;
        const std::wstring upper = Text_Upper(n.Path);
        const bool ours = upper.find(Text_Upper(setups::ProgramFolder(kind))) == 0 ||
                          upper.find(L"\\ZQFIXTURE") != std::wstring::npos;
        if (n.Kind != kindAdded) {
            EXPECT_FALSE(ours) << "changed or removed: " << Text_ToAnsiCodePage(n.Path);
            continue;
        }
        (CompareNode_IsFile(n) ? addedFiles : addedValues).insert(n.Path);
    }
    EXPECT_EQ(Upper(addedFiles), Upper(files));
    EXPECT_EQ(Upper(addedValues), Upper(values));

    // The wizard's steps: added objects only, the noise dropped, the entry found, all checked.
    std::vector<CompareNode> added;
    TCompareCounters addedCounters;
    ASSERT_FALSE(Compare_Files(*before, *after, added, addedCounters, true, work));
    for (const wchar_t* ext : {SNAPSHOT_EXT_MACHINE, SNAPSHOT_EXT_USERS, SNAPSHOT_EXT_REG3})
        ASSERT_FALSE(Compare_Registry(ext, *before, *after, added, addedCounters, true, work));
    EXPECT_EQ(addedCounters.AddedCount, counters.AddedCount);
    std::erase_if(added, [](const CompareNode& n) { return SnapshotLog_IsNoise(n, L""); });
    const std::vector<std::wstring> keys = SnapshotLog_UninstallKeys(added);
    ASSERT_EQ(keys, std::vector<std::wstring>{Text_Upper(entryKey.substr(0, entryKey.size() - 1))});
    std::vector<std::wstring> names;
    for (const auto& e : SnapshotLog_Entries(keys)) names.push_back(e.DisplayName);
    ASSERT_EQ(names, std::vector<std::wstring>{fixture.name});
    std::wstring log;
    ASSERT_TRUE(SnapshotLog_Write(logs, added, keys, names, log));
    EXPECT_EQ(log, logs + L"\\" + fixture.name + L".txt");

    // The inventory joins the log to the program.
    const GlobalFolders savedFolders = g_Folders;
    g_Folders.LogsFolder = logs;
    g_Folders.OldLogsFolder = dir / L"old logs";
    TTreeData_Uninstall entry;
    {
        TUninstallManager inventory(false);
        WorkContext reading = WorkContext::Unattended();
        inventory.Read(reading);
        for (const auto& node : inventory.Tree_Normal.Nodes)
            if (node->Data.DisplayName == fixture.name) entry = node->Data;
    }
    g_Folders = savedFolders;
    ASSERT_EQ(entry.DisplayName, fixture.name);
    EXPECT_EQ(Text_Upper(entry.Protokollfile), Text_Upper(log));

    // The removal by log takes away exactly what the log names.
    TLogRemoval removal;
    removal.LogsFolders = {logs};
    removal.BackupFolder = dir / L"backups";
    ::CreateDirectoryW(removal.BackupFolder.c_str(), nullptr);
    TUninstallCounters removed;
    WorkContext removing = WorkContext::Unattended();
    removal.Run(entry, removed, removing);
    for (const auto& f : files) EXPECT_FALSE(File_Exists(f)) << Text_ToAnsiCodePage(f);
    for (const auto& v : fixture.removedValues) EXPECT_FALSE(setups::ValueExists(fixture.appKey, v));
    for (const auto& v : fixture.leftoverValues) EXPECT_FALSE(setups::ValueExists(fixture.appKey, v));
    EXPECT_FALSE(setups::KeyExists(setups::UninstallKeyPath(kind)));
    // The log and its undo file go with the program and count among the files.
    EXPECT_GE(removed.Files, files.size());
    EXPECT_GE(removed.RegistryValues, 3u);
    EXPECT_TRUE(removal.UntrustedLogs.empty());
}

// A drive mapped to a disk image: in this program's own prefix, where no other test lists drives.
// The engine reads a FAT volume's table: every existing file with its size, every folder.
TEST(SnapshotVolume, TheEngineRecordsEveryExistingFileOfAVolume) {
    zqtest::MappedImage image("fat16");
    if (!image.ok()) GTEST_SKIP() << image.reason();
    std::set<std::wstring> files;
    std::map<std::wstring, int64_t> sizes;
    uint32_t folders = 1;
    for (const zqtest::ListedFile& f : zqtest::volume_image_list("fat16", "existing")) {
        std::wstring path = f.path;
        while (!path.empty() && path.front() == L'\\') path.erase(0, 1);
        if (!path.empty() && path.back() == L'\\') {
            ++folders;
            continue;
        }
        // Paths of 260 characters or more are not recorded (the image holds a 255-character name).
        if ((image.root() + path).size() >= SNAPSHOT_PATH_CHARS) continue;
        files.insert(image.root() + path);
        sizes[image.root() + path] = f.size;
    }
    ASSERT_FALSE(files.empty());
    TSnapshotPart part(TSnapshotPartKind::Files, L"PC");
    WorkContext work = WorkContext::Unattended();
    ASSERT_TRUE(Snapshot_WalkVolume(part, image.root(), zqtest::out_dir(), {}, work));
    TempDir dir;
    const TSnapshotPartData d = Parse(part, TSnapshotPartKind::Files, dir);
    EXPECT_EQ(FilePaths(d), files);
    EXPECT_EQ(d.FolderCount, folders);
    for (uint32_t i = 0; i < d.RecordCount; ++i)
        EXPECT_EQ(static_cast<int64_t>(d.FileSize(i)), sizes[d.FilePath(i)]) << Text_ToAnsiCodePage(d.FilePath(i));
}
