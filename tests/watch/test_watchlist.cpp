// The logger's watched-process lists on temp recording folders, and its never-watch test.
#include "watchlist.h"

#include "driver_client.h"
#include "file_security.h"
#include "global.h"
#include "nogui_GuardOptions.h"
#include "text_helpers.h"
#include "vurn_disk.h"

#include "security_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace {

class WatchList : public ::testing::Test {
protected:
    std::wstring Raw() const { return dir_ / L"logs_raw"; }
    static void Touch(const std::wstring& file) { ASSERT_TRUE(zqtest::write_file(file, "x")); }

    zqtest::TempDir dir_;
    TPIDWatchList list_{dir_ / L"logs_raw"};
};

} // namespace

TEST_F(WatchList, NormalProcessGetsAFolderBelowTheRecordingsOrItsParent) {
    const auto root = list_.StartWatch_NormalProcess(100, 4, L"", L"C:\\Setups\\setup.exe", 100);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->PID, 100u);
    EXPECT_EQ(root->ParentPID, 4u);
    EXPECT_TRUE(root->IsRoot());
    EXPECT_FALSE(root->is_msi);
    EXPECT_FALSE(root->SignalReceived_SetupIsDone);
    EXPECT_EQ(root->ProcessName, L"C:\\Setups\\setup.exe");
    EXPECT_EQ(root->FolderName, Raw() + L"\\100");
    EXPECT_TRUE(Folder_Exists(root->FolderName));  // made with its parent "logs_raw"
    EXPECT_LE(::GetTickCount() - root->StartTime, 10000u);

    // A trailing separator of the parent's folder makes no double one.
    const auto child = list_.StartWatch_NormalProcess(200, 100, root->FolderName + L"\\", L"C:\\x\\MsiExec.EXE", 100);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->FolderName, Raw() + L"\\100\\200");
    EXPECT_TRUE(child->is_msi);
    EXPECT_FALSE(child->IsRoot());
    EXPECT_TRUE(Folder_Exists(child->FolderName));
    EXPECT_EQ(list_.Count(), 2u);
}

TEST_F(WatchList, ListedPidGetsNoSecondEntryAndItsFolderStays) {
    const auto first = list_.StartWatch_NormalProcess(100, 0, L"", L"setup.exe", 100);
    ASSERT_TRUE(first);
    Touch(first->FolderName + L"\\log.txt");
    EXPECT_FALSE(list_.StartWatch_NormalProcess(100, 0, L"", L"other.exe", 100));
    EXPECT_FALSE(list_.StartWatch_MsiExec(100, 0, dir_.path(), L"msiexec.exe", 100));
    EXPECT_TRUE(File_Exists(first->FolderName + L"\\log.txt"));
    EXPECT_EQ(list_.Count(), 1u);
    EXPECT_EQ(list_.FindPID(100)->ProcessName, L"setup.exe");
}

TEST_F(WatchList, LeftOverFolderOfAnEarlierRecordingIsEmptiedFirst) {
    const std::wstring old = Raw() + L"\\100";
    ASSERT_TRUE(::SHCreateDirectoryExW(nullptr, (old + L"\\300\\400").c_str(), nullptr) == ERROR_SUCCESS);
    Touch(old + L"\\log.txt");
    Touch(old + L"\\undo.reg");
    Touch(old + L"\\300\\400\\log.txt");
    const auto e = list_.StartWatch_NormalProcess(100, 0, L"", L"setup.exe", 100);
    ASSERT_TRUE(e);
    EXPECT_TRUE(Folder_Exists(old));
    EXPECT_TRUE(Folder_IsTreeEmpty(old));
    EXPECT_FALSE(Folder_Exists(old + L"\\300"));
}

// The recordings folder lets every desktop user add to it; a recording's own folders let
// nobody but SYSTEM, the administrators and the recording user add anything below them,
// from the moment they exist (a root, a child's folder, a folder claimed for a process).
// Wine keeps no access lists, but it makes a new folder's Unix mode from the list it is
// created with and shows that mode as the folder's list: nobody else appears in it.
TEST_F(WatchList, RecordingFoldersLetNoOtherUserAddAnything) {
    const std::wstring user = Process_UserSid();
    ASSERT_FALSE(user.empty());
    const std::set<std::wstring> recordingUsers{SID_LOCAL_SYSTEM, SID_ADMINISTRATORS, user};
    auto allowed = [](const ObjectSecurity& security) {
        std::set<std::wstring> sids;
        for (const auto& e : security.Entries)
            if (e.Allow && e.Mask) sids.insert(e.Sid);
        return sids;
    };
    // The list itself: full control for those three, inherited by everything below, and
    // nothing from the folder above.
    const auto list = ObjectSecurity_FromSddl(RecordingFolder_Sddl(user));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->DaclProtected);
    EXPECT_EQ(allowed(*list), recordingUsers);
    for (const auto& e : list->Entries) {
        EXPECT_EQ(e.Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
        EXPECT_EQ(e.Flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE), OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    }

    const auto root = list_.StartWatch_NormalProcess(100, 0, L"", L"setup.exe", 100);
    ASSERT_TRUE(root);
    const auto child = list_.StartWatch_NormalProcess(200, 100, root->FolderName, L"child.exe", 100);
    ASSERT_TRUE(child);
    const std::wstring claimed = RawLog_ClaimProcessFolder(root->FolderName, 400);
    ASSERT_EQ(claimed, root->FolderName + L"\\400");
    for (const auto& folder : {root->FolderName, child->FolderName, claimed}) {
        SCOPED_TRACE(Text_ToAnsiCodePage(folder));
        const auto security = ObjectSecurity_OfPath(folder);
        ASSERT_TRUE(security);
        const auto sids = allowed(*security);
        EXPECT_TRUE(std::includes(recordingUsers.begin(), recordingUsers.end(), sids.begin(), sids.end()))
            << "another user may open it";
    }
}

// A folder of a root's name that another user made holds what that user put there: the
// logger neither empties it nor records into it, and the process goes unrecorded.
TEST_F(WatchList, AnotherUsersFolderOfTheNameIsNotTaken) {
    const std::wstring planted = Raw() + L"\\100";
    ASSERT_TRUE(::SHCreateDirectoryExW(nullptr, (planted + L"\\4242").c_str(), nullptr) == ERROR_SUCCESS);
    Touch(planted + L"\\4242\\log.txt");
    zqtest::SecurityTable owners;
    owners.OwnedByAnotherUser(planted);
    EXPECT_FALSE(list_.StartWatch_NormalProcess(100, 0, L"", L"setup.exe", 100));
    EXPECT_EQ(list_.Count(), 0u);
    EXPECT_TRUE(File_Exists(planted + L"\\4242\\log.txt"));
    // A folder of the same user's, left from before, is taken.
    owners.Set(planted, L"O:" + Process_UserSid() + L"D:(A;;FA;;;" + Process_UserSid() + L")");
    EXPECT_TRUE(list_.StartWatch_NormalProcess(100, 0, L"", L"setup.exe", 100));
    EXPECT_FALSE(File_Exists(planted + L"\\4242\\log.txt"));
}

TEST_F(WatchList, MsiExecEntryTakesItsFolderAsGivenAndMakesNone) {
    const std::wstring folder = dir_ / L"given";
    const auto e = list_.StartWatch_MsiExec(500, 0, folder, L"C:\\setup.exe", 100);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->is_msi);  // whatever its name
    EXPECT_EQ(e->FolderName, folder);
    EXPECT_EQ(e->OriginalSetupPID, 100u);
    EXPECT_FALSE(Folder_Exists(folder));
}

TEST_F(WatchList, SearchesTakeTheFirstMatchInListOrder) {
    EXPECT_FALSE(list_.FindFirstTerminated());
    EXPECT_FALSE(list_.FindPID(1));
    list_.StartWatch_MsiExec(1, 0, L"a", L"a.exe", 1);
    list_.StartWatch_MsiExec(2, 0, L"b", L"b.exe", 2);
    list_.StartWatch_MsiExec(3, 0, L"c", L"c.exe", 3);
    EXPECT_FALSE(list_.FindFirstTerminated());  // none flagged yet
    EXPECT_TRUE(list_.SetSetupIsDone(3));
    EXPECT_TRUE(list_.SetSetupIsDone(2));
    EXPECT_FALSE(list_.SetSetupIsDone(9));
    ASSERT_TRUE(list_.FindFirstTerminated());
    EXPECT_EQ(list_.FindFirstTerminated()->PID, 2u);

    // The reboot entry is appended even for a listed id; the older entry stays first.
    const WATCHLIST_ENTRY reboot = list_.Add_Reboot_Auswertung(2, 1234);
    EXPECT_EQ(reboot.PID, 2u);
    EXPECT_EQ(reboot.ParentPID, 2u);
    EXPECT_EQ(reboot.OriginalSetupPID, 2u);
    EXPECT_EQ(reboot.StartTime, 1234u);
    EXPECT_TRUE(reboot.ProcessName.empty());
    EXPECT_TRUE(reboot.SignalReceived_SetupIsDone);
    EXPECT_EQ(reboot.FolderName, Raw() + L"\\2");
    EXPECT_FALSE(Folder_Exists(Raw() + L"\\2"));  // neither emptied nor made
    EXPECT_EQ(list_.Count(), 4u);
    EXPECT_EQ(list_.FindPID(2)->FolderName, L"b");

    EXPECT_TRUE(list_.StopWatch(2));  // the first one
    EXPECT_EQ(list_.FindPID(2)->FolderName, Raw() + L"\\2");
    EXPECT_TRUE(list_.StopWatch(2));
    EXPECT_FALSE(list_.StopWatch(2));
    EXPECT_EQ(list_.FindFirstTerminated()->PID, 3u);

    list_.Clear();
    EXPECT_EQ(list_.Count(), 0u);
    EXPECT_FALSE(list_.FindFirstTerminated());
}

// The setup ended before its child, and its id came back for another process.
TEST_F(WatchList, TreeWhoseParentEndedFirstAndAReusedId) {
    const auto root = list_.StartWatch_NormalProcess(100, 0, L"", L"setup.exe", 100);
    const auto child = list_.StartWatch_NormalProcess(200, 100, root->FolderName, L"child.exe", 100);
    ASSERT_TRUE(root && child);
    Touch(root->FolderName + L"\\log.txt");
    Touch(child->FolderName + L"\\log.txt");

    // The parent's process ended: it leaves the list, its child carries on.
    EXPECT_TRUE(list_.StopWatch(100));
    EXPECT_FALSE(list_.FindPID(100));
    // A grandchild still finds its parent; the caller passes 0 for a parent it cannot know.
    const auto parent = list_.FindPID(200);
    ASSERT_TRUE(parent);
    const auto grandchild = list_.StartWatch_NormalProcess(300, parent->PID, parent->FolderName, L"g.exe",
                                                           parent->OriginalSetupPID);
    ASSERT_TRUE(grandchild);
    EXPECT_EQ(grandchild->FolderName, Raw() + L"\\100\\200\\300");
    EXPECT_EQ(grandchild->OriginalSetupPID, 100u);
    const auto orphan = list_.StartWatch_NormalProcess(310, 0, parent->FolderName, L"o.exe", 100);
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->ParentPID, 0u);
    EXPECT_TRUE(File_Exists(child->FolderName + L"\\log.txt"));

    // Id 100 is used again by an unrelated process that becomes a new root: it gets a
    // fresh entry, and the folder of the ended setup is emptied for it.
    const auto reused = list_.StartWatch_NormalProcess(100, 0, L"", L"next-setup.exe", 100);
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->ProcessName, L"next-setup.exe");
    EXPECT_FALSE(File_Exists(root->FolderName + L"\\log.txt"));
    EXPECT_FALSE(File_Exists(child->FolderName + L"\\log.txt"));
    EXPECT_EQ(list_.Count(), 4u);
}

TEST_F(WatchList, CopiesStayAsTheyWereRead) {
    list_.StartWatch_MsiExec(7, 0, L"f", L"setup.exe", 7);
    const auto copy = list_.FindPID(7);
    const auto all = list_.Entries();
    list_.SetSetupIsDone(7);
    list_.StopWatch(7);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->SignalReceived_SetupIsDone);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].FolderName, L"f");
}

TEST_F(WatchList, LongAndForeignTextsAreCutAndReplaced) {
    const std::wstring longName = L"C:\\" + std::wstring(300, L'a') + L".exe";
    const auto e = list_.StartWatch_MsiExec(1, 0, L"C:\\" + std::wstring(400, L'f'), longName, 1);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ProcessName, longName.substr(0, 255));
    EXPECT_EQ(e->FolderName.size(), 255u);
    // Runic letters exist in no ANSI code page.
    EXPECT_EQ(WatchList_ShortText(L"C:\\\u16A0\u16A1\\setup.exe"), L"C:\\??\\setup.exe");
    EXPECT_EQ(WatchList_ShortText(L""), L"");
}

TEST_F(WatchList, NoRecordingsFolderNoEntry) {
    TPIDWatchList none(L"");
    const std::wstring saved = g_Folders.RawLogsFolder;
    g_Folders.RawLogsFolder.clear();
    EXPECT_FALSE(none.StartWatch_NormalProcess(1, 0, L"", L"setup.exe", 1));
    g_Folders.RawLogsFolder = dir_ / L"global_raw";
    const auto e = none.StartWatch_NormalProcess(1, 0, L"", L"setup.exe", 1);
    g_Folders.RawLogsFolder = saved;
    ASSERT_TRUE(e);
    EXPECT_EQ(e->FolderName, dir_ / L"global_raw\\1");
}

// The listener thread and the user-interface thread at once: every operation sees a
// whole list, and what was added and removed adds up.
TEST_F(WatchList, ConcurrentWritersAndReaders) {
    constexpr uint32_t kPerThread = 2000;
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (uint32_t i = 0; i < kPerThread; ++i) {
                const uint32_t pid = t * 100000 + i;
                if (!list_.StartWatch_MsiExec(pid, 0, L"f", L"msiexec.exe", pid)) bad = true;
                if (i % 2) {
                    list_.SetSetupIsDone(pid);
                    if (!list_.StopWatch(pid)) bad = true;
                }
            }
        });
    threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i) {
            for (const auto& e : list_.Entries())
                if (e.FolderName != L"f" || e.PID != e.OriginalSetupPID) bad = true;
            if (const auto f = list_.FindFirstTerminated(); f && f->FolderName != L"f") bad = true;
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(bad);
    EXPECT_EQ(list_.Count(), 3 * kPerThread / 2);
    EXPECT_FALSE(list_.FindFirstTerminated());
}

TEST(IsIgnoredProcess, BuiltInListAndVelomixer) {
    const TGuardOptions saved = GuardOptions;
    GuardOptions = GuardOptions_BuiltIn();
    struct Case {
        const wchar_t* path;
        bool ignored;
    };
    const Case cases[] = {
        {L"C:\\Tools\\iexplore.exe", true},
        {L"C:\\Tools\\myiexplore.exe", false},
        {L"c:\\windows\\NotePad.exe", true},
        {L"C:\\backup\\NOTEPAD.EXE.BAK", true},
        {L"C:\\Program Files\\Velomixer\\velomixer.exe", true},
        {L"C:\\Users\\u\\AppData\\toolbarhub.net\\updater\\updater.exe", true},
        {L"C:\\other\\updater\\updater.exe", false},
        {L"C:\\Setups\\setup.exe", false},
        {L"iexplore.exe", false},  // no "\" in front
        {L"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsIgnoredProcess(c.path), c.ignored) << testing::PrintToString(std::wstring(c.path));

    // The list read from the options file replaces the built-in one; blank lines match nothing.
    GuardOptions.RemoveThisFileNamesFromLogFiles = {L"Tool.exe", L"", L"  "};
    EXPECT_TRUE(IsIgnoredProcess(L"D:\\x\\TOOL.EXE"));
    EXPECT_FALSE(IsIgnoredProcess(L"C:\\Tools\\iexplore.exe"));
    EXPECT_TRUE(IsIgnoredProcess(L"C:\\Tools\\velomixer.exe"));
    GuardOptions = saved;
}
