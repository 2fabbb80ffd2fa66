// Every module that writes registry backups, through its own engine call over scratch keys,
// restored through the backup store as the backups page restores it: whatever a module
// changes or deletes must come back from the store, byte for byte. The registry cleaner's
// backup is listed from its first deletion on, so that a run that ends midway can be undone.
#include "nogui_AutostartManager.h"
#include "nogui_Backups.h"
#include "nogui_FileAssociator.h"
#include "nogui_RC.h"
#include "nogui_Services.h"
#include "nogui_Toolbars.h"
#include "nogui_UninstallCommand.h"
#include "nogui_UninstallManager_LogRemoval.h"
#include "nogui_UninstallManager_ZQ5.h"

#include "Backup_Registry.h"
#include "InstallationLog.h"
#include "reg_script.h"
#include "text_helpers.h"
#include "vurn_INI.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "cleaners/rc_test_support.h"
#include "test_support.h"
#include "tools/test_services_support.h"
#include "uninstall/addons_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>

using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

struct Tree {
    HKEY Root;
    std::wstring Key;
};

zqtest::RegPicture PictureOf(const std::vector<Tree>& trees) {
    zqtest::RegPicture all;
    for (const Tree& t : trees) {
        zqtest::RegPicture one;
        if (Reg_KeyExists(t.Root, t.Key)) zqtest::picture_tree(t.Root, t.Key, one);
        for (auto& [name, value] : one) all[Reg_RootKeyName(t.Root) + L"\\" + name] = value;
    }
    return all;
}

std::wstring TextOf(const std::wstring& regFile) {
    std::vector<BYTE> bytes;
    if (!File_ReadAllBytes(regFile, bytes)) return {};
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
}

class BackupWriters : public ::testing::Test {
protected:
    ScratchKey key;  // HKCU
    TempDir dir;
    std::wstring folder = dir / L"Backups";
    WorkContext work = WorkContext::Unattended();
    std::set<std::wstring> restored;  // description files already taken, upper case

    // The one backup of the module that came since the last call, restored through the
    // store; its .reg file's text.
    std::wstring RestoreNewBackupOf(const std::wstring& modul) {
        TBackups store({folder, App_System().SystemFolder});
        store.Read_Backups(work);
        TTreeData_Backup* fresh = nullptr;
        int count = 0;
        for (TTreeData_Backup& d : store.Items) {
            if (restored.count(Text_Upper(d.FullPath_Inifile))) continue;
            fresh = &d;
            ++count;
        }
        EXPECT_EQ(count, 1) << "one new backup is listed";
        if (!fresh) return {};
        restored.insert(Text_Upper(fresh->FullPath_Inifile));
        EXPECT_EQ(fresh->Modul, modul);
        fresh->Selected = true;
        std::vector<BYTE> bytes;
        EXPECT_TRUE(File_ReadAllBytes(fresh->FullPath_regfile, bytes));
        EXPECT_TRUE(Backup_RegFileIsImportable(bytes)) << "the store must take what the writer wrote";
        EXPECT_TRUE(store.Restore_Selected(work));
        return TextOf(fresh->FullPath_regfile);
    }
};

// Puts `undo` beside the log as its undo file (UTF-16LE behind its mark) and removes the
// program of that name by its log, with its backups in `backups`.
void RemoveByLogWithUndo(const std::wstring& logs, const std::wstring& backups, const std::wstring& logPath,
                         const std::wstring& displayName, const std::wstring& undo, TUninstallCounters& counters,
                         WorkContext& work) {
    std::vector<BYTE> undoBytes = {0xFF, 0xFE};
    undoBytes.insert(undoBytes.end(), reinterpret_cast<const BYTE*>(undo.data()),
                     reinterpret_cast<const BYTE*>(undo.data() + undo.size()));
    ASSERT_TRUE(File_WriteReplacing(InstallLog_UndoFileOf(logPath), undoBytes.data(), undoBytes.size()));
    TLogRemoval removal;
    removal.LogsFolders = {logs};
    removal.BackupFolder = backups;
    TTreeData_Uninstall entry;
    entry.DisplayName = displayName;
    entry.Protokollfile = logPath;
    removal.Run(entry, counters, work);
}

} // namespace

TEST_F(BackupWriters, EveryModulesBackupComesBackThroughTheStore) {
    // The classes root: a key below it lives among the machine's or the user's classes.
    ScratchKey classes(HKEY_CLASSES_ROOT);
    zqtest::RcWorld rc;
    const std::wstring sid = ConsoleUserSid();
    zqtest::AddonKeys addons;
    std::optional<zqtest::TestServices> services;
    if (zqtest::ServiceTestsEnabled()) services.emplace(L"ZQ7Bw" + std::to_wstring(::GetCurrentProcessId()), dir / L"svc.log");

    struct Writer {
        const char* Name;
        const wchar_t* Modul;
        std::vector<Tree> Trees;
        std::function<void()> Plant;   // the state before the change
        std::function<void()> Change;  // the module's own call, which backs up and changes
        std::wstring MustName;         // a key line the backup must hold
    };
    const std::wstring gone = dir / L"gone\\tool.exe";
    std::vector<Writer> writers;

    // Registry cleaner, a key of the classes root: backed up where it really lives.
    writers.push_back({"RC classes", L"RC", {{HKEY_CLASSES_ROOT, classes.path()}},
                       [&] {
                           ASSERT_TRUE(Reg_WriteString(HKEY_CLASSES_ROOT, classes.sub(L"C\\ZqProg\\shell\\open\\command"),
                                                       L"", L"\"" + gone + L"\" \"%1\""));
                           ASSERT_TRUE(Reg_WriteString(HKEY_CLASSES_ROOT, classes.sub(L"C\\ZqProg"), L"", L"Zq program"));
                       },
                       [&] {
                           rc.rc.Places.ClassesRoot = HKEY_CLASSES_ROOT;
                           rc.rc.Places.ClassesPrefix = classes.sub(L"C\\");
                           std::array<bool, RC_CATEGORY_COUNT + 1> only{};
                           only[rcCatFileFormats] = true;
                           rc.rc.Findings.clear();
                           rc.rc.Search(only, rc.work);
                           ASSERT_EQ(rc.rc.Findings.size(), 1u);
                           EXPECT_EQ(rc.rc.Findings[0].DeleteRoot, HKEY_CLASSES_ROOT);
                           rc.rc.BackupsFolder = folder;
                           EXPECT_EQ(rc.rc.DeleteRegistryFindings(work), 1);
                       },
                       L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\" + classes.sub(L"C\\ZqProg") + L"]"});
    // Registry cleaner, a value of the user's hive.
    writers.push_back({"RC value", L"RC", {{rc.root(), rc.M(kSharedDlls)}},
                       [&] { rc.put(rc.M(kSharedDlls), rc.gone(L"a.dll"), L"1"); },
                       [&] {
                           rc.rc.Places.ClassesRoot = rc.root();
                           rc.rc.Places.ClassesPrefix = rc.key.sub(L"C\\");
                           rc.search();
                           ASSERT_EQ(rc.rc.Findings.size(), 1u);
                           rc.rc.BackupsFolder = folder;
                           EXPECT_EQ(rc.rc.DeleteRegistryFindings(work), 1);
                       },
                       {}});
    // Autostart manager: an entry deleted.
    AutoStartPlaces st;
    st.Registry = {{AUTOSTART_MACHINE, HKEY_CURRENT_USER, key.sub(L"ST\\M"), RegView::Default, false},
                   {AUTOSTART_USER, HKEY_CURRENT_USER, key.sub(L"ST\\U"), RegView::Default, false}};
    st.MachineApprovedRoot = st.UserApprovedRoot = HKEY_CURRENT_USER;
    st.MachineApprovedKey = key.sub(L"ST\\ApprovedM");
    st.UserApprovedKey = key.sub(L"ST\\ApprovedU");
    st.ProgramFolder = dir / L"Program";
    st.BackupFolder = folder;
    st.NotActiveCommonFolder = dir / L"na1";
    st.NotActiveUserFolder = dir / L"na2";
    st.ExceptionsRoot = HKEY_CURRENT_USER;
    st.ExceptionsKey = key.sub(L"ST\\Exceptions");
    writers.push_back({"ST", L"ST", {{HKEY_CURRENT_USER, key.sub(L"ST")}},
                       [&] { ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"ST\\M\\Run"), L"Alpha", L"C:\\a.exe -x")); },
                       [&] {
                           TAutoStartManager manager(st);
                           manager.Read(work);
                           AutoStartNode* alpha = nullptr;
                           for (const auto& node : manager.Nodes)
                               if (node->Data.DisplayName == L"Alpha") alpha = node.get();
                           ASSERT_NE(alpha, nullptr);
                           EXPECT_EQ(manager.Delete_Selected({alpha}), 1);
                       },
                       {}});
    // File associations: an extension removed from both classes places.
    TFileAssociator::Places fa;
    fa.User = {HKEY_CURRENT_USER, key.sub(L"FA\\User")};
    fa.Machine = {HKEY_CURRENT_USER, key.sub(L"FA\\Machine")};
    writers.push_back({"FA", L"FA", {{HKEY_CURRENT_USER, key.sub(L"FA")}},
                       [&] {
                           ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"FA\\Machine\\.zqx"), L"", L"zqxfile"));
                           ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"FA\\Machine\\zqxfile"), L"", L"Zq file"));
                           ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"FA\\User\\.zqx\\OpenWithProgIDs"),
                                                       L"zqxfile", L""));
                       },
                       [&] {
                           TFileAssociator engine(fa);
                           engine.ReadAll(work);
                           FileAssociationNode* node = nullptr;
                           for (const auto& n : engine.Tree)
                               if (Text_Upper(n->Name) == L"ZQX") node = n.get();
                           ASSERT_NE(node, nullptr);
                           node->RemoveMark = true;
                           EXPECT_EQ(engine.ApplyChanges(folder, work).Successes, 1);
                       },
                       {}});
    // Uninstall entry deleted from the programs list, and an entry's uninstall command changed.
    TTreeData_Uninstall entry;
    entry.DisplayName = L"Zq Program";
    entry.root = HKEY_CURRENT_USER;
    entry.Key = key.sub(L"Uninstall\\ZqProgram");
    writers.push_back({"UNINSTALL entry", L"UNINSTALL", {{HKEY_CURRENT_USER, key.sub(L"Uninstall")}},
                       [&] {
                           ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, entry.Key, L"DisplayName", L"Zq Program"));
                           ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, entry.Key, L"UninstallString", L"C:\\u.exe"));
                       },
                       [&] {
                           TUninstallManager manager(false);
                           manager.BackupFolder = folder;
                           EXPECT_TRUE(manager.BackupUninstallEntry(entry, true));
                       },
                       {}});
    writers.push_back({"UNINSTALL command", L"UNINSTALL", {{HKEY_CURRENT_USER, key.sub(L"Uninstall")}},
                       [&] {
                           ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, entry.Key, L"DisplayName", L"Zq Program"));
                           ASSERT_TRUE(Reg_WriteExpandString(HKEY_CURRENT_USER, entry.Key, L"UninstallString",
                                                             L"%SystemRoot%\\u.exe"));
                       },
                       [&] { EXPECT_TRUE(Uninstall_ChangeCommand(entry, L"C:\\new.exe /x", {folder})); },
                       {}});
    // Removal by log: the logged Uninstall entry goes after its backup; a key of the classes
    // root that an imported log names stays.
    const std::wstring logs = dir / L"logs";
    writers.push_back({"UNINSTALL by log", L"UNINSTALL",
                       {{HKEY_CURRENT_USER, key.sub(L"Uninstall")}, {HKEY_CLASSES_ROOT, classes.path()}},
                       [&] {
                           ASSERT_FALSE(sid.empty());
                           ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, entry.Key, L"DisplayName", L"Zq Program"));
                           ASSERT_TRUE(Reg_WriteString(HKEY_CLASSES_ROOT, classes.sub(L"Logged"), L"", L"kept"));
                           ::CreateDirectoryW(logs.c_str(), nullptr);
                           InstallationLog log;
                           log.UninstallFullKeys = {L"USER\\" + sid + L"\\" + Text_Upper(entry.Key),
                                                    L"CLASSES\\" + Text_Upper(classes.sub(L"Logged"))};
                           ASSERT_TRUE(InstallLog_Write(logs + L"\\ZqProgram.txt", log));
                       },
                       [&] {
                           TLogRemoval removal;
                           removal.LogsFolders = {logs};
                           removal.BackupFolder = folder;
                           removal.UninstallPaths = {key.sub(L"Uninstall")};
                           TTreeData_Uninstall logged = entry;
                           logged.Protokollfile = logs + L"\\ZqProgram.txt";
                           TUninstallCounters counters;
                           removal.Run(logged, counters, work);
                           EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, entry.Key));
                           EXPECT_TRUE(Reg_KeyExists(HKEY_CLASSES_ROOT, classes.sub(L"Logged")));
                       },
                       {}});
    // Internet Explorer add-on removed in an uninstall run.
    writers.push_back({"TOOLBARS", L"TOOLBARS", {{HKEY_LOCAL_MACHINE, addons.machine.path()}},
                       [&] {
                           const std::wstring id = L"{77777777-0000-0000-0000-000000000001}";
                           ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, addons.BhoKey() + L"\\" + id, L"", L"Zq Helper"));
                           addons.Class(id, L"Zq Helper", dir / L"helper.dll", RegView::Default);
                       },
                       [&] {
                           TToolBars engine;
                           addons.PointAt(engine);
                           engine.Where.Is64BitWindows = false;
                           engine.Search_IE_BHO(false);
                           ASSERT_EQ(engine.Items.size(), 1u);
                           TRegistryBackupSession backup(folder, L"TOOLBARS", L"REMOVED_IE");
                           ASSERT_TRUE(backup.Described());
                           engine.RegistryBackup = &backup;
                           TUninstallCounters counters;
                           EXPECT_TRUE(engine.UninstallThis(*engine.Items.front(), counters, work));
                       },
                       {}});
    // Service manager: a start type changed (services of the test's own, in their own prefix).
    const std::wstring service = services ? services->Name(L"Base") : std::wstring();
    const std::wstring serviceKey = L"SYSTEM\\CurrentControlSet\\Services\\" + service;
    if (services)
        writers.push_back({"SM", L"SM", {{HKEY_LOCAL_MACHINE, serviceKey}},
                           [&] { services->Install(service, SERVICE_DEMAND_START); },
                           [&] {
                               ServicesPlaces places = ServicesPlaces::Default();
                               places.BackupFolder = folder;
                               TServicesEngine engine(places);
                               TTreeData_Dienst data;
                               data.RegName = service;
                               EXPECT_EQ(engine.ChangeAutoStartType(data, 4), StartTypeChange::Changed);
                           },
                           {}});

    for (const Writer& w : writers) {
        SCOPED_TRACE(w.Name);
        w.Plant();
        if (::testing::Test::HasFatalFailure()) return;
        const zqtest::RegPicture before = PictureOf(w.Trees);
        w.Change();
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_NE(PictureOf(w.Trees), before) << "the module changed nothing";
        const std::wstring text = RestoreNewBackupOf(w.Modul);
        EXPECT_EQ(text.find(L"[HKEY_CLASSES_ROOT"), std::wstring::npos) << "no backup names the merged classes root";
        EXPECT_EQ(text.find(L"[-HKEY_CLASSES_ROOT"), std::wstring::npos);
        if (!w.MustName.empty()) {
            EXPECT_NE(text.find(w.MustName), std::wstring::npos) << testing::PrintToString(text);
        }
        const zqtest::RegPicture after = PictureOf(w.Trees);
        EXPECT_EQ(after.size(), before.size()) << testing::PrintToString(text);
        for (const auto& [name, value] : before) {
            const auto it = after.find(name);
            ASSERT_NE(it, after.end()) << testing::PrintToString(name);
            EXPECT_EQ(it->second, value) << testing::PrintToString(name);
        }
    }
    if (!services) std::printf("[ NOTE     ] the service manager's backup runs in the services' own prefix\n");
}

TEST_F(BackupWriters, RegistryCleanerBackupIsListedFromItsFirstDeletionOn) {
    // The state a run leaves when it ends at any point (the program killed): taken after
    // each deletion, it must list a backup of everything deleted so far. A kill leaves the
    // files of the backups folder as they are: the description, the backup and the journal
    // of the saves since its last flush, which the store folds in when it lists them.
    zqtest::RcWorld rc;
    const std::wstring k = rc.M(kSharedDlls);
    constexpr int kValues = 20;
    for (int i = 0; i < kValues; ++i) rc.put(k, rc.gone(L"lib" + std::to_wstring(i) + L".dll"), L"1");
    rc.search();
    ASSERT_EQ(rc.rc.Findings.size(), size_t(kValues));
    const auto left_by_a_kill = [&](const std::wstring& to) {
        ::CreateDirectoryW(to.c_str(), nullptr);
        WIN32_FIND_DATAW found;
        const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            // The running deletion holds its journal open for writing; it shares it for reading.
            const HANDLE in = ::CreateFileW((folder + L"\\" + found.cFileName).c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(in, INVALID_HANDLE_VALUE) << testing::PrintToString(std::wstring(found.cFileName));
            std::string bytes(found.nFileSizeLow, '\0');
            DWORD read = 0;
            EXPECT_TRUE(::ReadFile(in, bytes.data(), DWORD(bytes.size()), &read, nullptr));
            ::CloseHandle(in);
            bytes.resize(read);
            zqtest::write_file(to + L"\\" + found.cFileName, bytes);
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    };
    const std::wstring killed = dir / L"killed";
    int checks = 0;
    WorkContext watched = WorkContext::Unattended();
    watched.SetProgressSink([&](const WorkProgress& p) {
        const std::wstring at = dir / (L"killed_after_" + std::to_wstring(p.Done));
        left_by_a_kill(at);
        TBackups store({at, App_System().SystemFolder});
        store.Read_Backups(work);
        ASSERT_EQ(store.Items.size(), 1u) << "after " << p.Done << " deletions";
        int keys = 0, values = 0, files = 0;
        store.Get_Details(store.Items[0], keys, values, files);
        EXPECT_EQ(values, int(p.Done));
        EXPECT_EQ(store.Items[0].Modul, L"RC");
        EXPECT_EQ(store.Items[0].Display, std::to_wstring(p.Done));
        ++checks;
        if (p.Done == kValues / 2) left_by_a_kill(killed);  // restored below
    });
    rc.rc.BackupsFolder = folder;
    EXPECT_EQ(rc.rc.DeleteRegistryFindings(watched), kValues);
    EXPECT_EQ(checks, kValues);
    EXPECT_EQ(Reg_GetValueCount(rc.root(), k), 0u);

    TBackups halfway({killed, App_System().SystemFolder});
    halfway.Read_Backups(work);
    ASSERT_EQ(halfway.Items.size(), 1u);
    halfway.Items[0].Selected = true;
    EXPECT_TRUE(halfway.Restore_Selected(work));
    EXPECT_EQ(Reg_GetValueCount(rc.root(), k), DWORD(kValues / 2)) << "what the first half deleted is back";
}

// Removal by log: every key and value that the import of the log's undo file deletes is in
// the run's backup first, under the key where it really lives, and the store brings each
// back byte for byte: a whole key with its subkeys, single values of every kind, the
// default value, a name that needs escaping, and a value seen through the classes root.
TEST_F(BackupWriters, RemovalByLogBringsBackEverythingItsUndoFileDeleted) {
    const std::wstring sid = ConsoleUserSid();
    ASSERT_FALSE(sid.empty());
    ScratchKey classes(HKEY_CLASSES_ROOT);
    const std::wstring app = key.sub(L"Vendor\\App");
    const std::wstring settings = key.sub(L"Vendor\\Settings");
    const std::wstring entryKey = key.sub(L"Uninstall\\ZqLogged");
    const std::wstring classKey = classes.sub(L"ZqLogged.Document");

    auto put = [](HKEY root, const std::wstring& k, const std::wstring& name, DWORD type, const std::vector<BYTE>& data) {
        ASSERT_TRUE(Reg_WriteValue(root, k, name, data.data(), static_cast<DWORD>(data.size()), type)) << type;
    };
    auto text = [](const std::wstring& t) {
        std::vector<BYTE> data(reinterpret_cast<const BYTE*>(t.data()),
                               reinterpret_cast<const BYTE*>(t.data() + t.size() + 1));
        return data;
    };
    std::vector<BYTE> bytes(256), big(10000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7);
    const std::vector<BYTE> dword = {0x78, 0x56, 0x34, 0x12};
    const std::vector<BYTE> qword = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::wstring multi(L"one\0two\0\0", 9);
    const std::vector<BYTE> multiBytes(reinterpret_cast<const BYTE*>(multi.data()),
                                       reinterpret_cast<const BYTE*>(multi.data() + multi.size()));
    const std::wstring odd = L"with \"quote\" \\ slash";
    // The whole key the setup created, and the values it added to a key it shares.
    for (const std::wstring& k : {app, settings}) {
        put(HKEY_CURRENT_USER, k, L"", REG_SZ, text(L"default of " + k));
        put(HKEY_CURRENT_USER, k, L"Text", REG_SZ, text(L"C:\\Program Files\\Zq \"App\""));
        put(HKEY_CURRENT_USER, k, L"Expand", REG_EXPAND_SZ, text(L"%ProgramFiles%\\Zq"));
        put(HKEY_CURRENT_USER, k, L"Multi", REG_MULTI_SZ, multiBytes);
        put(HKEY_CURRENT_USER, k, L"Bin", REG_BINARY, bytes);
        put(HKEY_CURRENT_USER, k, L"Big", REG_BINARY, big);
        put(HKEY_CURRENT_USER, k, L"Dword", REG_DWORD, dword);
        put(HKEY_CURRENT_USER, k, L"Qword", REG_QWORD, qword);
        put(HKEY_CURRENT_USER, k, L"None", REG_NONE, {9, 8, 7});
        put(HKEY_CURRENT_USER, k, odd, REG_SZ, text(L"odd"));
    }
    put(HKEY_CURRENT_USER, app + L"\\Sub\\Deeper", L"Depth", REG_DWORD, dword);
    put(HKEY_CURRENT_USER, settings, L"Kept", REG_SZ, text(L"not the setup's"));
    put(HKEY_CLASSES_ROOT, classKey, L"ZqOpen", REG_EXPAND_SZ, text(L"%SystemRoot%\\zq.exe \"%1\""));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, entryKey, L"DisplayName", L"Zq Logged"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, entryKey, L"UninstallString", L"C:\\gone\\uninst.exe"));

    const std::wstring logs = dir / L"logs";
    ::CreateDirectoryW(logs.c_str(), nullptr);
    InstallationLog log;
    log.DisplayNames = {L"Zq Logged"};
    log.UninstallFullKeys = {L"USER\\" + sid + L"\\" + Text_Upper(entryKey)};
    const std::wstring logPath = logs + L"\\ZqLogged.txt";
    ASSERT_TRUE(InstallLog_Write(logPath, log));
    const std::wstring user = L"HKEY_USERS\\" + sid + L"\\";
    std::wstring undo = L"Windows Registry Editor Version 5.00\r\n\r\n[-" + user + app + L"]\r\n\r\n[" + user + settings +
                        L"]\r\n@=-\r\n";
    for (const wchar_t* name : {L"Text", L"Expand", L"Multi", L"Bin", L"Big", L"Dword", L"Qword", L"None"})
        undo += L"\"" + std::wstring(name) + L"\"=-\r\n";
    undo += L"\"with \\\"quote\\\" \\\\ slash\"=-\r\n\r\n[HKEY_CLASSES_ROOT\\" + classKey + L"]\r\n\"ZqOpen\"=-\r\n\r\n";
    std::vector<BYTE> undoBytes = {0xFF, 0xFE};
    undoBytes.insert(undoBytes.end(), reinterpret_cast<const BYTE*>(undo.data()),
                     reinterpret_cast<const BYTE*>(undo.data() + undo.size()));
    ASSERT_TRUE(File_WriteReplacing(InstallLog_UndoFileOf(logPath), undoBytes.data(), undoBytes.size()));

    const std::vector<Tree> trees = {{HKEY_CURRENT_USER, key.path()}, {HKEY_CLASSES_ROOT, classes.path()}};
    const zqtest::RegPicture before = PictureOf(trees);
    TLogRemoval removal;
    removal.LogsFolders = {logs};
    removal.BackupFolder = folder;
    removal.UninstallPaths = {key.sub(L"Uninstall")};
    TTreeData_Uninstall entry;
    entry.DisplayName = L"Zq Logged";
    entry.root = HKEY_CURRENT_USER;
    entry.Key = entryKey;
    entry.Protokollfile = logPath;
    TUninstallCounters counters;
    EXPECT_TRUE(removal.Run(entry, counters, work));
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, app));
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, entryKey));
    EXPECT_FALSE(Reg_ValueExists(HKEY_CLASSES_ROOT, classKey, L"ZqOpen"));
    std::vector<std::wstring> left;
    Reg_GetValueNames(HKEY_CURRENT_USER, settings, left);
    EXPECT_EQ(left, std::vector<std::wstring>{L"Kept"});
    EXPECT_EQ(counters.RegistryKeys, 2u);     // the whole key and the Uninstall entry
    EXPECT_EQ(counters.RegistryValues, 11u);  // the default and nine named values, one of the classes
    EXPECT_FALSE(File_Exists(logPath));

    const std::wstring backup = RestoreNewBackupOf(L"UNINSTALL");
    EXPECT_EQ(backup.find(L"[HKEY_CLASSES_ROOT"), std::wstring::npos) << "no backup names the merged classes root";
    const zqtest::RegPicture after = PictureOf(trees);
    EXPECT_EQ(after.size(), before.size()) << testing::PrintToString(backup);
    for (const auto& [name, value] : before) {
        const auto it = after.find(name);
        ASSERT_NE(it, after.end()) << testing::PrintToString(name) << " is not back";
        EXPECT_EQ(it->second, value) << testing::PrintToString(name);
    }
}

// The undo import deletes only what its backup holds: the undo file is read once, and what
// is imported is written from that reading. Each line form that reg.exe may read otherwise
// than a careless reader (blanks before a key or value line, a lone CR as a line end, an
// escape that makes a line break, blanks around "=") either leaves its victim in place or
// deletes it after saving it, so that the backups store brings it back byte for byte; a
// deletion is counted only for what came back.
TEST_F(BackupWriters, RemovalByLogImportsOnlyWhatItsBackupHolds) {
    const std::wstring sid = ConsoleUserSid();
    ASSERT_FALSE(sid.empty());
    const std::wstring user = L"HKEY_USERS\\" + sid + L"\\";
    const std::wstring victimKey = key.sub(L"Victim"), values = key.sub(L"Values");
    const std::wstring lf(L"a\nb");
    struct Case {
        const char* Form;
        std::wstring Lines;  // below the header; KEY and VALUES stand for the victims' keys
    };
    const Case cases[] = {
        {"plain key deletion", L"[-KEY]\r\n"},
        {"plain value deletion", L"[VALUES]\r\n\"val\"=-\r\n"},
        {"blanks before a key deletion", L"  [-KEY]\r\n"},
        {"a tab before a key deletion", L"\t[-KEY]\r\n"},
        {"a lone CR before a key deletion", L"[VALUES]\r\n\"other\"=-\r[-KEY]\r\n"},
        {"blanks before a value deletion", L"[VALUES]\r\n  \"val\"=-\r\n"},
        {"a lone CR before a value deletion", L"[VALUES]\r\n\"other\"=-\r\"val\"=-\r\n"},
        {"an escaped line break in a name", L"[VALUES]\r\n\"a\\nb\"=-\r\n"},
        {"blanks around the equals sign", L"[VALUES]\r\n\"val\" = -\r\n"},
    };
    const std::wstring logs = dir / L"logs";
    ::CreateDirectoryW(logs.c_str(), nullptr);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Form);
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, victimKey, L"Data", L"victim"));
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, victimKey + L"\\Sub", L"", L"deeper"));
        for (const std::wstring& name : {std::wstring(L"val"), std::wstring(L"other"), lf})
            ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, name, L"victim " + name));
        const std::vector<Tree> trees = {{HKEY_CURRENT_USER, key.path()}};
        const zqtest::RegPicture before = PictureOf(trees);

        std::wstring lines = c.Lines;
        for (const auto& [mark, real] : {std::pair<std::wstring, std::wstring>{L"VALUES", user + values},
                                         std::pair<std::wstring, std::wstring>{L"KEY", user + victimKey}})
            for (size_t at = lines.find(mark); at != std::wstring::npos; at = lines.find(mark, at + real.size()))
                lines.replace(at, mark.size(), real);
        const std::wstring undo = L"Windows Registry Editor Version 5.00\r\n\r\n" + lines;
        InstallationLog log;
        log.DisplayNames = {L"Zq Forms"};
        const std::wstring logPath = logs + L"\\Forms" + std::to_wstring(++n) + L".txt";
        ASSERT_TRUE(InstallLog_Write(logPath, log));
        TUninstallCounters counters;
        ASSERT_NO_FATAL_FAILURE(RemoveByLogWithUndo(logs, folder, logPath, L"Zq Forms", undo, counters, work));

        const zqtest::RegPicture after = PictureOf(trees);
        size_t gone = 0;  // keys and values the run took away
        if (!Reg_KeyExists(HKEY_CURRENT_USER, victimKey)) ++gone;
        for (const auto& [name, value] : before)
            if (!after.count(name) && name.find(L"\\Victim") == std::wstring::npos) ++gone;
        EXPECT_EQ(counters.RegistryKeys + counters.RegistryValues, gone) << "only what went away is counted";
        if (gone > 0) {
            RestoreNewBackupOf(L"UNINSTALL");
            EXPECT_EQ(PictureOf(trees), before) << "everything the import deleted comes back from the backup";
        }
        Reg_DeleteKey(HKEY_CURRENT_USER, victimKey);
        Reg_DeleteKey(HKEY_CURRENT_USER, values);
    }
}

// Texts with half a surrogate pair are kept as bytes, so that the restore, which takes a
// file with a lone surrogate for damaged, brings them back exactly; a key or value name with
// one cannot be carried, and so the removal leaves its key alone.
TEST_F(BackupWriters, LoneSurrogatesComeBackOrAreNotDeleted) {
    const std::wstring sid = ConsoleUserSid();
    ASSERT_FALSE(sid.empty());
    const std::wstring user = L"HKEY_USERS\\" + sid + L"\\";
    const std::wstring victimKey = key.sub(L"Victim"), values = key.sub(L"Values");
    const std::wstring high(1, L'\xD800'), low(1, L'\xDC00');
    auto bytes = [](const std::wstring& t) {
        return std::vector<BYTE>(reinterpret_cast<const BYTE*>(t.data()), reinterpret_cast<const BYTE*>(t.data() + t.size()));
    };
    struct Case {
        const char* Form;
        DWORD Type;
        std::wstring Data;            // with its terminators
        std::wstring ValueName = L"val";
        std::wstring SubKey = L"Sub";
    };
    const Case cases[] = {
        {"REG_SZ, a lone high surrogate", REG_SZ, L"a" + high + L"b" + std::wstring(1, L'\0')},
        {"REG_SZ, a lone low surrogate", REG_SZ, low + L"z" + std::wstring(1, L'\0')},
        {"REG_EXPAND_SZ, a lone high surrogate", REG_EXPAND_SZ, L"%TEMP%" + high + std::wstring(1, L'\0')},
        {"REG_EXPAND_SZ, a lone low surrogate", REG_EXPAND_SZ, L"x" + low + L"%TEMP%" + std::wstring(1, L'\0')},
        {"REG_MULTI_SZ, a lone high surrogate", REG_MULTI_SZ, L"one" + high + std::wstring(L"\0two\0\0", 6)},
        {"REG_MULTI_SZ, a lone low surrogate", REG_MULTI_SZ, std::wstring(L"one\0", 4) + low + std::wstring(L"\0\0", 2)},
        {"a value name", REG_SZ, std::wstring(L"x\0", 2), L"v" + high + L"al"},
        {"a key name", REG_SZ, std::wstring(L"x\0", 2), L"val", L"S" + low + L"ub"},
    };
    const std::wstring logs = dir / L"logs";
    ::CreateDirectoryW(logs.c_str(), nullptr);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Form);
        const bool carried = c.ValueName == L"val" && c.SubKey == L"Sub";
        const std::vector<BYTE> data = bytes(c.Data);
        for (const std::wstring& k : {victimKey + L"\\" + c.SubKey, values})
            ASSERT_TRUE(Reg_WriteValue(HKEY_CURRENT_USER, k, c.ValueName, data.data(), static_cast<DWORD>(data.size()), c.Type));
        const std::vector<Tree> trees = {{HKEY_CURRENT_USER, key.path()}};
        const zqtest::RegPicture before = PictureOf(trees);

        InstallationLog log;
        log.DisplayNames = {L"Zq Halves"};
        const std::wstring logPath = logs + L"\\Halves" + std::to_wstring(++n) + L".txt";
        ASSERT_TRUE(InstallLog_Write(logPath, log));
        // The value's deletion names it by the form that can be read back: a name with a
        // lone surrogate goes with its whole key alone.
        std::wstring undo = L"Windows Registry Editor Version 5.00\r\n\r\n[-" + user + victimKey + L"]\r\n\r\n";
        if (carried) undo += L"[" + user + values + L"]\r\n\"val\"=-\r\n\r\n";
        TUninstallCounters counters;
        ASSERT_NO_FATAL_FAILURE(RemoveByLogWithUndo(logs, folder, logPath, L"Zq Halves", undo, counters, work));

        if (carried) {
            EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, victimKey));
            EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, values, L"val"));
            const std::wstring backup = RestoreNewBackupOf(L"UNINSTALL");
            EXPECT_FALSE(RegScript_HasLoneSurrogate(backup)) << "the backup holds no lone surrogate";
            EXPECT_EQ(PictureOf(trees), before) << "everything deleted comes back byte for byte";
        } else {
            EXPECT_EQ(PictureOf(trees), before) << "nothing is deleted that the backup could not hold";
            EXPECT_EQ(counters.RegistryKeys + counters.RegistryValues, 0u);
        }
        Reg_DeleteKey(HKEY_CURRENT_USER, victimKey);
        Reg_DeleteKey(HKEY_CURRENT_USER, values);
    }
}

// A start type restored from the service manager's backup is the one the service control
// manager goes on with, and so the one the service manager lists, not only a registry value.
TEST_F(BackupWriters, ServiceStartTypesComeBackInTheServiceControlManager) {
    if (!zqtest::ServiceTestsEnabled()) GTEST_SKIP() << "runs only in the services' own prefix";
    zqtest::TestServices services(L"ZQ7Bs" + std::to_wstring(::GetCurrentProcessId()), dir / L"svc.log");
    struct Case {
        const char* Name;
        DWORD Installed;
        std::vector<int32_t> Before;   // changes made earlier, in a backup of their own
        std::vector<int32_t> Changes;  // the changes of the visit whose backup is restored
        int32_t Listed;                // what the list shows after the restore
    };
    const Case cases[] = {
        {"manual, disabled", SERVICE_DEMAND_START, {}, {4}, 3},
        {"automatic, manual and then disabled", SERVICE_AUTO_START, {}, {3, 4}, 2},
        {"disabled, automatic", SERVICE_DISABLED, {}, {2}, 4},
        {"delayed, manual", SERVICE_AUTO_START, {99}, {3}, 99},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::wstring name = services.Name(std::to_wstring(++n).c_str());
        services.Install(name, c.Installed);
        if (::testing::Test::HasFatalFailure()) return;
        ServicesPlaces places = ServicesPlaces::Default();
        const auto change = [&](const std::wstring& backups, const std::vector<int32_t>& to) {
            places.BackupFolder = backups;
            TServicesEngine engine(places);
            TTreeData_Dienst data;
            data.RegName = name;
            for (int32_t t : to) EXPECT_EQ(engine.ChangeAutoStartType(data, t), StartTypeChange::Changed);
        };
        change(dir / L"earlier", c.Before);
        const auto listed = [&] {
            TServicesEngine reader(places);
            EXPECT_TRUE(reader.READ(work));
            const TTreeData_Dienst* d = reader.Find(name);
            return d ? d->Autostart : -1;
        };
        const int32_t before = listed();
        ASSERT_EQ(before, c.Before.empty() ? Dienst_AutostartOf(c.Installed, false, true) : c.Before.back());
        const DWORD startType = services.StartType(name);
        change(folder, c.Changes);
        ASSERT_EQ(listed(), c.Changes.back());

        RestoreNewBackupOf(L"SM");
        EXPECT_EQ(services.StartType(name), startType);
        EXPECT_EQ(listed(), c.Listed);
    }
}
