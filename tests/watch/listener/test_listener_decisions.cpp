// The listener's decisions, one message at a time and without a driver: which processes join
// the recording and where their raw logs go, what is saved before a registry change, and that
// every message the driver waits on gets an answer, a malformed one included.
#include "listener_test_support.h"

#include "IPCClient.h"
#include "undo_reg.h"
#include "vurn_REG.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <map>

using namespace listener_test;

namespace {

// The kernel-form image of the expected setup. It differs from the DOS path given to ExpectSetup
// in device prefix and letter case, yet the tests expect the listener to take it as that setup.
const std::wstring SETUP_IMAGE = L"\\Device\\HarddiskVolume1\\Downloads\\SETUP.EXE";

// Builds a TDriverListener over two watch lists, a recording state and a command recorder, all
// kept under a temporary folder. Members are constructed in declaration order, so raw_, the lists,
// the state and the recorder must all come before listener_, whose Services call points at them.
class Listener : public ::testing::Test {
protected:
    // Looks up image names in images_ and returns an empty name for an unknown pid, as for a
    // process already gone. Each root the listener starts is appended to rootsStarted_ so tests
    // can count them.
    TDriverListener::Services Services(const std::wstring& raw) {
        TDriverListener::Services s;
        s.MainList = &main_;
        s.MsiExecList = &msi_;
        s.State = &state_;
        s.Commands = &commands_;
        s.RawLogsFolder = raw;
        s.ProcessImageName = [this](uint32_t pid) {
            const auto it = images_.find(pid);
            return it == images_.end() ? std::wstring() : it->second;
        };
        s.OnRootStarted = [this](const WATCHLIST_ENTRY& root) { rootsStarted_.push_back(root.PID); };
        return s;
    }

    // A bytes value of 0 means the whole packet; a nonzero value lets a case report fewer bytes
    // than were built. The result is the number of reply bytes the listener fills, and 0 means no
    // answer.
    DWORD Handle(const std::vector<BYTE>& packet, IFS_REPLY_PACKET& reply, DWORD bytes = 0) {
        return listener_.HandleMessage(packet.data(), bytes ? bytes : static_cast<DWORD>(packet.size()), reply);
    }
    // Sends a start message (flag 0) with the image as Name1 and requires a full-size reply, since
    // the driver waits on every start.
    IFS_REPLY_PACKET Process(uint32_t pid, uint32_t parent, const std::wstring& image) {
        IFS_REPLY_PACKET reply{};
        EXPECT_EQ(Handle(Packet(ID_MSG_PROCESS, 0, pid, parent, image, L""), reply), sizeof(IFS_REPLY_PACKET));
        return reply;
    }
    // Sends flag 1 with a ReplyLength of 0, because the driver does not wait on an end. The
    // listener's answer length is returned so tests can check it stays 0.
    DWORD Ended(uint32_t pid) {
        IFS_REPLY_PACKET reply{};
        return Handle(Packet(ID_MSG_PROCESS, 1, pid, 0, L"", L"", 0), reply);
    }
    // The raw-log path as the reply carries it: for root 5000 this is
    // \DosDevices\<raw>\5000\log.txt, and a child adds its own pid below its parent's folder.
    std::wstring Log(const std::wstring& folder) const { return L"\\DosDevices\\" + raw_ + folder + L"\\log.txt"; }
    // Makes pid 5000, with parent 812, the recording root; most tests build on this.
    void StartRoot() {
        state_.ExpectSetup(L"C:\\Downloads\\Setup.exe");
        ASSERT_EQ(Process(5000, 812, SETUP_IMAGE).Reply.Log, 1u);
    }

    zqtest::TempDir dir_;
    const std::wstring raw_ = dir_ / L"logs_raw";
    TPIDWatchList main_{raw_};
    TPIDWatchList msi_{raw_};
    TRecordingState state_;
    RecordingCommands commands_;
    std::map<uint32_t, std::wstring> images_;
    std::vector<uint32_t> rootsStarted_;
    // Declared last so that every service it is handed already exists.
    TDriverListener listener_{Services(raw_)};
};

} // namespace

TEST_F(Listener, TheExpectedSetupBecomesARootAndItsChildrenFollowIt) {
    state_.ExpectSetup(L"C:\\Downloads\\Setup.exe");
    const IFS_REPLY_PACKET root = Process(5000, 812, SETUP_IMAGE);
    // The reply echoes the driver's message id, 42 by default in Packet.
    EXPECT_EQ(root.Header.MessageId, 42u);
    EXPECT_EQ(root.Reply.Log, 1u);
    EXPECT_EQ(root.Reply.OriginalSetupPid, 5000u);
    EXPECT_EQ(ReplyPath(root), Log(L"\\5000"));
    EXPECT_TRUE(Folder_Exists(raw_ + L"\\5000"));
    EXPECT_EQ(rootsStarted_, std::vector<uint32_t>{5000});
    const auto state = state_.Get();
    EXPECT_TRUE(state.SetupRecognised);
    EXPECT_EQ(state.LastRootPid, 5000u);

    const IFS_REPLY_PACKET child = Process(5001, 5000, L"\\Device\\HarddiskVolume1\\Temp\\child.exe");
    EXPECT_EQ(child.Reply.Log, 1u);
    EXPECT_EQ(child.Reply.OriginalSetupPid, 5000u);
    // A child's folder is nested in its parent's folder, so the folder chain follows the process
    // tree.
    EXPECT_EQ(ReplyPath(child), Log(L"\\5000\\5001"));
    const IFS_REPLY_PACKET grandchild = Process(5002, 5001, L"\\Device\\HarddiskVolume1\\Temp\\grand.exe");
    EXPECT_EQ(ReplyPath(grandchild), Log(L"\\5000\\5001\\5002"));
    EXPECT_TRUE(Folder_Exists(raw_ + L"\\5000\\5001\\5002"));

    // Answered through the reply alone: the driver needs no command for them.
    EXPECT_TRUE(commands_.Added().empty());
    // The root, the child and the grandchild are all in the main list, while OnRootStarted ran
    // only for the root.
    EXPECT_EQ(main_.Count(), 3u);
    EXPECT_EQ(rootsStarted_.size(), 1u);
}

// An id the system hands out again below the same recording never empties the folder of the
// earlier process: its raw log is part of the recording.
TEST_F(Listener, AReusedProcessIdGetsAFolderOfItsOwn) {
    StartRoot();
    ASSERT_EQ(ReplyPath(Process(5001, 5000, L"\\Device\\HarddiskVolume1\\a.exe")), Log(L"\\5000\\5001"));
    ASSERT_TRUE(zqtest::write_file(raw_ + L"\\5000\\5001\\log.txt", "first"));
    // An end removes the entry from the list but leaves its folder and log where they are.
    EXPECT_EQ(Ended(5001), 0u) << "an end is never answered";
    EXPECT_FALSE(main_.FindPID(5001));

    // The second use of the id gets a _2 suffix and the third gets _3, so each folder holds one
    // process's log.
    EXPECT_EQ(ReplyPath(Process(5001, 5000, L"\\Device\\HarddiskVolume1\\b.exe")), Log(L"\\5000\\5001_2"));
    EXPECT_EQ(Ended(5001), 0u);
    EXPECT_EQ(ReplyPath(Process(5001, 5000, L"\\Device\\HarddiskVolume1\\c.exe")), Log(L"\\5000\\5001_3"));
    std::vector<BYTE> first;
    ASSERT_TRUE(File_ReadAllBytes(raw_ + L"\\5000\\5001\\log.txt", first));
    EXPECT_EQ(std::string(first.begin(), first.end()), "first");
    // The entry found for a reused id is always the newest one.
    EXPECT_EQ(main_.FindPID(5001)->FolderName, raw_ + L"\\5000\\5001_3");
}

// The driver reports a process that may be gone before the listener looks at it: no image
// name can be found then, and the answer is given all the same.
TEST_F(Listener, AProcessThatEndedBeforeItsMessageIsStillAnswered) {
    StartRoot();
    // An empty image still joins, because the parent 5000 is watched. Joining depends on the
    // parent here, not on the name.
    const IFS_REPLY_PACKET child = Process(5009, 5000, L"");
    EXPECT_EQ(child.Reply.Log, 1u);
    EXPECT_EQ(ReplyPath(child), Log(L"\\5000\\5009"));
    ASSERT_TRUE(main_.FindPID(5009));
    EXPECT_EQ(main_.FindPID(5009)->ProcessName, L"");
    // The parent 4242 is not watched, so this process stays out and gets Log 0.
    EXPECT_EQ(Process(5010, 4242, L"").Reply.Log, 0u);
    EXPECT_EQ(Ended(5009), 0u);
    // Ending a pid that was never listed is harmless and unanswered.
    EXPECT_EQ(Ended(4242), 0u);
    EXPECT_FALSE(main_.FindPID(5009));
    EXPECT_EQ(main_.Count(), 1u);
}

TEST_F(Listener, MsiExecAndServiceProcessesAreAttachedToTheRoot) {
    const std::wstring msiexec = L"\\Device\\HarddiskVolume1\\windows\\system32\\msiexec.exe";
    // An msiexec start before any root is held in the msi list only, with Log 0.
    IFS_REPLY_PACKET early = Process(6000, 700, msiexec);
    EXPECT_EQ(early.Reply.Log, 0u);
    EXPECT_TRUE(msi_.FindPID(6000));
    EXPECT_EQ(main_.Count(), 0u);

    StartRoot();
    // The trailing space is deliberate: the expected command below shows that 6100 is still
    // attached as a service child.
    images_[900] = L"\\Device\\HarddiskVolume1\\windows\\system32\\services.exe ";
    const IFS_REPLY_PACKET service = Process(6100, 900, L"\\Device\\HarddiskVolume1\\App\\svc.exe");
    // Attached processes get Log 0 in the reply, because the listener tells the driver about them
    // through DriverAddProcess instead.
    EXPECT_EQ(service.Reply.Log, 0u) << "the driver already has it from command 4";
    const IFS_REPLY_PACKET late = Process(6200, 700, msiexec);
    EXPECT_EQ(late.Reply.Log, 0u);
    // A child of explorer has no link to the setup and stays out.
    images_[901] = L"\\Device\\HarddiskVolume1\\windows\\explorer.exe";
    EXPECT_EQ(Process(6300, 901, L"\\Device\\HarddiskVolume1\\App\\other.exe").Reply.Log, 0u);

    const std::wstring root = raw_ + L"\\5000";
    // The msiexec started early (6000) is added once the root starts, with parent 812, the root's
    // parent, and not 700 from its own message. It comes first, then 6100 and 6200 in arrival
    // order.
    const std::vector<AddedProcess> expected = {
        {6000, 812, 5000, root + L"\\6000\\log.txt"},
        {6100, 900, 5000, root + L"\\6100\\log.txt"},
        {6200, 700, 5000, root + L"\\6200\\log.txt"},
    };
    EXPECT_EQ(commands_.Added(), expected);
    // Each attached process is flagged is_msi and gets a folder directly under the root's folder,
    // not under its real parent.
    for (uint32_t pid : {6000u, 6100u, 6200u}) {
        const auto entry = main_.FindPID(pid);
        ASSERT_TRUE(entry) << pid;
        EXPECT_TRUE(entry->is_msi);
        EXPECT_EQ(entry->OriginalSetupPID, 5000u);
        EXPECT_EQ(entry->FolderName, root + L"\\" + std::to_wstring(pid));
        EXPECT_TRUE(Folder_Exists(entry->FolderName));
    }
    EXPECT_FALSE(main_.FindPID(6300));
}

TEST_F(Listener, ASetupKnownByItsIdIsRecordedWithEveryProcessOfItsImage) {
    const std::wstring installer = L"\\Device\\HarddiskVolume1\\windows\\system32\\msiexec.exe";
    // This runs before any setup is known, so 6000 is only held in the msi list.
    Process(6000, 700, installer);  // the installer service, running before the client
    state_.SetSetupPid(5000);
    // When the root is made from a known pid, the root and the held installer are both announced
    // through commands with parent 0.
    const auto root = listener_.MakeSetupRoot(5000, installer);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->FolderName, raw_ + L"\\5000");
    const std::vector<AddedProcess> expected = {{5000, 0, 5000, raw_ + L"\\5000\\log.txt"},
                                                {6000, 0, 5000, raw_ + L"\\5000\\6000\\log.txt"}};
    EXPECT_EQ(commands_.Added(), expected);
    EXPECT_EQ(rootsStarted_, std::vector<uint32_t>{5000});
    EXPECT_TRUE(state_.Get().SetupRecognised);
    EXPECT_EQ(state_.Get().SetupPath, installer);
    // A second call for a pid already listed returns nothing and sends no command.
    EXPECT_FALSE(listener_.MakeSetupRoot(5000, installer)) << "listed already";

    // A later process of the same image is recorded under the root even though its parent, 4, is
    // unrelated.
    const IFS_REPLY_PACKET same = Process(5100, 4, installer);
    EXPECT_EQ(same.Reply.Log, 1u);
    EXPECT_EQ(same.Reply.OriginalSetupPid, 5000u);
    EXPECT_EQ(ReplyPath(same), Log(L"\\5000\\5100"));
}

// While one setup is recorded, a second setup's process (not started by the first) stays
// out, also when its file name is the one expected and when a second logger has just
// handed its path over.
TEST_F(Listener, ASecondSetupIsNotRecordedWhileOneIs) {
    StartRoot();
    // The file name matches the expected one, but the folder differs and a root is already
    // recording.
    EXPECT_EQ(Process(7000, 100, L"\\Device\\HarddiskVolume1\\Other\\setup.exe").Reply.Log, 0u);
    std::vector<BYTE> handOver;
    ASSERT_TRUE(Ipc_BuildSetupMessage(L"C:\\Other\\setup.exe", handOver));
    // A handed-over path replaces SetupPath and clears SetupRecognised.
    ASSERT_TRUE(LogChannelCallback(state_, handOver.data(), static_cast<DWORD>(handOver.size())));
    EXPECT_FALSE(state_.Get().SetupRecognised);
    EXPECT_EQ(state_.Get().SetupPath, L"C:\\Other\\setup.exe");
    // Even with the new expected path in place, the listener starts no second root while 5000
    // records.
    EXPECT_EQ(Process(7001, 100, L"\\Device\\HarddiskVolume1\\Other\\setup.exe").Reply.Log, 0u);
    // The test expects this image never to be recorded, even though its parent is the root.
    EXPECT_EQ(Process(7002, 5000, L"\\Device\\HarddiskVolume1\\Tools\\Velomixer.exe").Reply.Log, 0u)
        << "never recorded, even as a child";

    EXPECT_FALSE(Folder_Exists(raw_ + L"\\7000"));
    EXPECT_FALSE(Folder_Exists(raw_ + L"\\7001"));
    EXPECT_FALSE(Folder_Exists(raw_ + L"\\5000\\7002"));
    EXPECT_EQ(main_.Count(), 1u);
    EXPECT_EQ(rootsStarted_.size(), 1u);
}

TEST(LoggerChannel, OnlyAWellFormedSetupMessageIsTaken) {
    std::vector<BYTE> good;
    // "C:\Setups\" has 10 characters, so the path has 10 + 241 + 4 = 255 and the message has 260
    // bytes.
    ASSERT_TRUE(Ipc_BuildSetupMessage(L"C:\\Setups\\" + std::wstring(241, L'a') + L".exe", good));
    ASSERT_EQ(good.size(), 260u);
    ASSERT_EQ(good[4], 255);  // the longest path the length byte can count
    auto wrongId = good;
    // Each variant changes one thing: the first byte, a byte inside the counted path, or one extra
    // byte.
    wrongId[0] = 0xE0;
    auto zeroInside = good;
    zeroInside[20] = 0;
    auto longer = good;
    longer.push_back(0);
    struct Case {
        const char* what;
        std::vector<BYTE> message;
        DWORD length;
        bool taken;
    } cases[] = {
        {"well formed", good, 260, true},
        {"cut short", good, 259, false},
        {"too long", longer, 261, false},
        {"other id", wrongId, 260, false},
        {"zero within the counted path", zeroInside, 260, false},
        {"no bytes", good, 0, false},
    };
    for (const auto& c : cases) {
        TRecordingState state;
        // The state is preset so that a taken message visibly changes both fields.
        state.SetSetupPath(L"before");
        state.SetRecognised(true);
        EXPECT_EQ(LogChannelCallback(state, c.message.data(), c.length), c.taken) << c.what;
        EXPECT_EQ(state.Get().SetupPath == L"before", !c.taken) << c.what;
        EXPECT_EQ(state.Get().SetupRecognised, !c.taken) << c.what;
    }
}

TEST_F(Listener, RegistryChangesOfWatchedProcessesAreSavedFirst) {
    zqtest::ScratchKey key;
    // The scratch key under HKCU, named the way the kernel reports it.
    const std::wstring kernel = L"\\REGISTRY\\USER\\" + UserSid() + L"\\" + key.path();
    // The same key as it appears in a .reg file.
    const std::wstring keyLine = L"[HKEY_USERS\\" + UserSid() + L"\\" + key.path() + L"]\r\n";
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.path(), L"Version", L"1.0"));
    StartRoot();
    const std::wstring undo = raw_ + L"\\5000\\undo.reg";
    const std::wstring full(IFS_NAME_CHARS, L'x');  // fills the field: no terminator

    struct Case {
        const char* what;
        uint32_t kind, pid;
        std::wstring name1, name2;
        std::wstring block;  // expected at the top of the file afterwards; empty: nothing new
    } cases[] = {
        {"value of the setup", ID_MSG_REGISTRY_SETVALUE, 5000, L"Version", kernel, keyLine + L"\"Version\"=\"1.0\"\r\n\r\n"},
        {"new value", ID_MSG_REGISTRY_SETVALUE, 5000, L"Added", kernel, keyLine + L"\"Added\"=-\r\n\r\n"},
        {"new key", ID_MSG_REGISTRY_CREATEKEY, 5000, L"", kernel + L"\\Sub",
         L"[-HKEY_USERS\\" + UserSid() + L"\\" + key.path() + L"\\Sub]\r\n\r\n"},
        {"process that already ended", ID_MSG_REGISTRY_SETVALUE, 9999, L"Version", kernel, L""},
        {"key creation of an ended process", ID_MSG_REGISTRY_CREATEKEY, 9999, L"", kernel + L"\\Other", L""},
        {"value name without terminator", ID_MSG_REGISTRY_SETVALUE, 5000, full, kernel, L""},
        {"key name without terminator", ID_MSG_REGISTRY_SETVALUE, 5000, L"Version", full, L""},
        {"new key name without terminator", ID_MSG_REGISTRY_CREATEKEY, 5000, L"", L"\\REGISTRY\\USER\\" + full, L""},
        {"control set", ID_MSG_REGISTRY_SETVALUE, 5000, L"X", L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Control\\Y",
         L""},
    };
    std::wstring expected = UNDO_HEADER;
    uint64_t counted = 0;
    for (const auto& c : cases) {
        IFS_REPLY_PACKET reply{};
        // Preset to a nonzero value to show that the listener clears Log in every answer.
        reply.Reply.Log = 77;
        EXPECT_EQ(Handle(Packet(c.kind, 0, c.pid, 0, c.name1, c.name2), reply), sizeof(IFS_REPLY_PACKET)) << c.what;
        EXPECT_EQ(reply.Reply.Log, 0u) << c.what;
        EXPECT_EQ(reply.Header.MessageId, 42u) << c.what;
        // Each new block goes just below the header, so the newest save comes first.
        if (!c.block.empty()) expected.insert(UNDO_HEADER.size(), c.block);
        // Only saved value changes count toward RegistryChanges; key creations do not.
        if (c.kind == ID_MSG_REGISTRY_SETVALUE && !c.block.empty()) ++counted;
        // Flushes the journal into undo.reg so the file can be checked after each message.
        EXPECT_TRUE(UndoReg_EndRecording(undo)) << c.what;
        EXPECT_EQ(ReadUtf16(undo), expected) << c.what;
    }
    EXPECT_EQ(state_.RegistryChanges(), counted);
    EXPECT_FALSE(File_Exists(raw_ + L"\\9999\\undo.reg"));
}

// A process's saves wait in its undo file's journal while it runs; its end puts them into the
// file, newest first, and another process's saves stay where they are.
TEST_F(Listener, TheEndOfAProcessPutsItsSavesIntoItsUndoFile) {
    zqtest::ScratchKey key;
    const std::wstring kernel = L"\\REGISTRY\\USER\\" + UserSid() + L"\\" + key.path();
    const std::wstring keyLine = L"[HKEY_USERS\\" + UserSid() + L"\\" + key.path() + L"]\r\n";
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.path(), L"A", L"1.0"));
    StartRoot();
    ASSERT_EQ(Process(5001, 5000, L"\\Device\\HarddiskVolume1\\Temp\\child.exe").Reply.Log, 1u);
    IFS_REPLY_PACKET reply{};
    Handle(Packet(ID_MSG_REGISTRY_SETVALUE, 0, 5001, 0, L"A", kernel), reply);
    Handle(Packet(ID_MSG_REGISTRY_CREATEKEY, 0, 5001, 0, L"", kernel + L"\\Sub"), reply);
    Handle(Packet(ID_MSG_REGISTRY_SETVALUE, 0, 5000, 0, L"B", kernel), reply);
    const std::wstring child = raw_ + L"\\5000\\5001\\undo.reg", root = raw_ + L"\\5000\\undo.reg";
    // While 5001 runs, its saves live only in the journal.
    EXPECT_FALSE(File_Exists(child));
    EXPECT_TRUE(File_Exists(child + L".journal"));

    EXPECT_EQ(Ended(5001), 0u);
    // After the end, the newest save comes first: the Sub key deletion, then the old value of A.
    EXPECT_EQ(ReadUtf16(child), UNDO_HEADER + L"[-HKEY_USERS\\" + UserSid() + L"\\" + key.path() + L"\\Sub]\r\n\r\n" +
                                    keyLine + L"\"A\"=\"1.0\"\r\n\r\n");
    EXPECT_FALSE(File_Exists(child + L".journal"));
    EXPECT_FALSE(File_Exists(root)) << "the setup still runs";
    EXPECT_EQ(Ended(5000), 0u);
    // B did not exist before, so undoing it deletes the value.
    EXPECT_EQ(ReadUtf16(root), UNDO_HEADER + keyLine + L"\"B\"=-\r\n\r\n");
    EXPECT_FALSE(File_Exists(root + L".journal"));
}

// Whatever arrives, a driver thread that waits gets its answer, and nothing else happens.
TEST_F(Listener, MalformedMessagesAreAnsweredWithoutAction) {
    state_.ExpectSetup(L"C:\\Downloads\\Setup.exe");
    const auto root = Packet(ID_MSG_PROCESS, 0, 5000, 812, SETUP_IMAGE, L"");
    struct Case {
        const char* what;
        std::vector<BYTE> packet;
        DWORD bytes;
        DWORD answered;
    } cases[] = {
        {"shorter than a header", root, 8, 0},
        {"header alone", root, sizeof(IFS_MESSAGE_HEADER), sizeof(IFS_REPLY_PACKET)},
        {"one byte short", root, sizeof(IFS_MESSAGE_PACKET) - 1, sizeof(IFS_REPLY_PACKET)},
        {"unknown kind", Packet(9, 0, 5000, 812, SETUP_IMAGE, L""), 0, sizeof(IFS_REPLY_PACKET)},
        {"guard's kind", Packet(ID_MSG_GUARD_NEWPROCESS, 0, 5000, 812, SETUP_IMAGE, L""), 0, sizeof(IFS_REPLY_PACKET)},
        {"unknown flag", Packet(ID_MSG_PROCESS, 2, 5000, 812, SETUP_IMAGE, L""), 0, sizeof(IFS_REPLY_PACKET)},
        {"reply field too short for the path", Packet(ID_MSG_PROCESS, 0, 5000, 812, SETUP_IMAGE, L"", 16 + 8 + 2 * 40),
         0, 16 + 8 + 2 * 40},
    };
    for (const auto& c : cases) {
        IFS_REPLY_PACKET reply{};
        EXPECT_EQ(Handle(c.packet, reply, c.bytes), c.answered) << c.what;
        if (c.answered) {
            EXPECT_EQ(reply.Header.MessageId, 42u) << c.what;
        }
        EXPECT_EQ(reply.Reply.Log, 0u) << c.what;
        EXPECT_EQ(ReplyPath(reply), L"") << c.what;
        EXPECT_EQ(main_.Count(), 0u) << c.what;
        EXPECT_FALSE(Folder_Exists(raw_ + L"\\5000")) << c.what;
        // Sets the expectation again before the next case, so every case starts from the same
        // state.
        state_.ExpectSetup(L"C:\\Downloads\\Setup.exe");
    }
    EXPECT_TRUE(rootsStarted_.empty());
    EXPECT_TRUE(commands_.Added().empty());
}

// A raw log that the driver's field cannot carry whole is reported missing; a cut path would
// have the driver write another file.
TEST_F(Listener, ARawLogPathTooLongForItsFieldIsMissingNotCut) {
    // The reply carries raw-log paths of 287 characters, command 4 only of 249: here 250.
    const std::wstring deep = dir_ / std::wstring(237 - (dir_.path().size() + 1), L'd');
    // deep is 237 characters, since the directory plus its separator is subtracted from 237.
    // Adding "\5000\log.txt" gives 250 characters, one more than command 4 carries.
    ASSERT_EQ((deep + L"\\5000\\log.txt").size(), 250u);
    TDriverListener listener(Services(deep));
    // The listener refuses to make a root rather than send a cut path, so no command is sent and
    // nothing is listed.
    EXPECT_FALSE(listener.MakeSetupRoot(5000, SETUP_IMAGE));
    EXPECT_TRUE(commands_.Added().empty());
    EXPECT_EQ(main_.Count(), 0u);

    const std::wstring deeper = deep + std::wstring(30, L'e');  // "<deeper>\5000" has more than 255 characters
    // deeper has 267 characters, so the reply path would be 12 + 267 + 5 + 8 = 292 characters,
    // longer than the 287 the reply carries.
    TDriverListener tooDeep(Services(deeper));
    state_.ExpectSetup(L"C:\\Downloads\\Setup.exe");
    IFS_REPLY_PACKET reply{};
    const auto packet = Packet(ID_MSG_PROCESS, 0, 5000, 812, SETUP_IMAGE, L"");
    // The message is still answered in full, but with Log 0 and no path, and no root is started.
    EXPECT_EQ(tooDeep.HandleMessage(packet.data(), static_cast<DWORD>(packet.size()), reply),
              sizeof(IFS_REPLY_PACKET));
    EXPECT_EQ(reply.Reply.Log, 0u);
    EXPECT_EQ(ReplyPath(reply), L"");
    EXPECT_EQ(main_.Count(), 0u);
    EXPECT_TRUE(rootsStarted_.empty());
}
