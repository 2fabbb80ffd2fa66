// The driver core against an in-memory environment: commands, table, raw-log lines,
// notifications and client state. Builds for Windows (Wine) and natively (sanitizers).
#include "fake_ifs_env.h"

#include <gtest/gtest.h>

namespace {

// Widens each byte to one IFS_WCHAR without any conversion, so it is meant only for ASCII text
// such as the paths and keys in these tests.
istring W(const std::string& ascii) { return istring(ascii.begin(), ascii.end()); }
// Reads raw file bytes back as two-byte characters; an odd trailing byte is dropped by the integer
// division.
istring FromBytes(const std::string& b) {
    return istring(reinterpret_cast<const IFS_WCHAR*>(b.data()), b.size() / 2);
}
// Stops at the first zero or after IFS_NAME_CHARS characters, so a field filled to the end without
// a terminator comes back at full length.
istring Field(const IFS_WCHAR* f) {
    size_t n = 0;
    while (n < IFS_NAME_CHARS && f[n]) ++n;
    return istring(f, n);
}

// The root given to the core in SetUp; every allowed raw-log path in these tests lies below it,
// behind a DosDevices prefix.
const istring kRoot = IFS_TEXT("C:\\Data\\logs_raw");

class IfsCoreTest : public ::testing::Test {
protected:
    // The core is initialised against the fake environment before the root is set, and each test
    // starts with no port connected.
    void SetUp() override {
        core.Init(fake.env());
        core.SetRawLogRoot(kRoot.data(), static_cast<uint32_t>(kRoot.size()));
    }
    // Runs after every test: the fake must have seen no lock, allocation or I/O misuse, and every
    // block the core allocated must have been freed.
    void TearDown() override {
        EXPECT_EQ(fake.lock_errors, 0);
        EXPECT_EQ(fake.alloc_errors, 0);
        EXPECT_EQ(fake.io_errors, 0);
        EXPECT_EQ(fake.OutstandingBlocks(), 0u);
    }

    // The one raw-log path form the core accepts, as in LogPath(2468) giving
    // \DosDevices\C:\Data\logs_raw\2468\log.txt; it is also the key of that file's bytes in
    // fake.files.
    static istring LogPath(uint32_t pid) { return W("\\DosDevices\\C:\\Data\\logs_raw\\") + W(std::to_string(pid)) + W("\\log.txt"); }
    static istring FileOf(uint32_t pid) { return LogPath(pid); }

    // The buffer has at least 8 bytes while the command id is copied into its first four, and is
    // only then cut to the requested size, so even a 7-byte message still starts with the id.
    static std::vector<uint8_t> Cmd(uint32_t command, size_t bytes) {
        std::vector<uint8_t> m(bytes < 8 ? 8 : bytes, 0);
        std::memcpy(m.data(), &command, 4);
        m.resize(bytes);
        return m;
    }
    static void Put32(std::vector<uint8_t>& m, size_t at, uint32_t v) { std::memcpy(m.data() + at, &v, 4); }
    // Lays out an add-process command: pid at byte 8, parent at 12, original setup pid at 16 and
    // the path from byte 20 on, clipped to the message size and zero-padded behind it.
    static std::vector<uint8_t> AddCmd(uint32_t pid, uint32_t parent, uint32_t original, const istring& path,
                                       size_t bytes = IFS_ADD_PROCESS_LOGGER_BYTES) {
        auto m = Cmd(ID_DRIVER_ADD_PROCESS, bytes);
        Put32(m, 8, pid);
        Put32(m, 12, parent);
        Put32(m, 16, original);
        std::memcpy(m.data() + 20, path.data(), std::min(path.size() * 2, bytes - 20));
        return m;
    }
    // Lays out a suffix command with the count at byte 8 and the text from byte 12 on; the text is
    // clipped to the message and zero-padded.
    static std::vector<uint8_t> SuffixCmd(uint32_t n, const istring& text, size_t bytes) {
        auto m = Cmd(ID_DRIVER_SET_EXCLUDED_SUFFIX, bytes);
        Put32(m, 8, n);
        std::memcpy(m.data() + 12, text.data(), std::min(text.size() * 2, bytes - 12));
        return m;
    }
    // Goes straight to the core's message handler; an output buffer is passed only when out_bytes
    // is nonzero, and the status record is copied out of it for the caller.
    int32_t Send(const std::vector<uint8_t>& m, IfsPort port = IfsPort::Logger, uint32_t out_bytes = 0,
                 DRIVER_STATUS* status = nullptr) {
        uint8_t out[32] = {};
        uint32_t returned = 0;
        int32_t st = core.PortMessageHandler(port, m.data(), static_cast<uint32_t>(m.size()), out_bytes ? out : nullptr,
                                             out_bytes, &returned);
        if (status) std::memcpy(status, out, sizeof(*status));
        return st;
    }
    // Connects as the given pid; the port cookie is the address of the fixture field, which the
    // tests later compare against a sent message's port.
    void ConnectLogger(uint32_t pid = 500) { ASSERT_EQ(core.LoggerPortConnect(&logger_port, pid), IFS_STATUS_SUCCESS); }
    void ConnectGuard(uint32_t pid = 600) { ASSERT_EQ(core.GuardPortConnect(&guard_port, pid), IFS_STATUS_SUCCESS); }
    // Adds through the logger port with a raw log below the root; an original of 0 makes the
    // process its own original setup.
    void Add(uint32_t pid, uint32_t parent = 100, uint32_t original = 0) {
        ASSERT_EQ(Send(AddCmd(pid, parent, original ? original : pid, LogPath(pid))), IFS_STATUS_SUCCESS);
    }
    // Reading through operator[] creates an empty entry for a file the core never wrote, so a
    // missing log compares as empty text.
    istring Log(uint32_t pid) { return FromBytes(fake.files[FileOf(pid)]); }

    FakeIfsEnv fake;
    IfsCore core{};
    int logger_port = 0;
    int guard_port = 0;
};

// One row of the command table: the message, the port it arrives on, the output size offered and
// the status expected.
struct CommandCase {
    const char* what;
    std::vector<uint8_t> message;
    IfsPort port;
    uint32_t out_bytes;
    int32_t expected;
};

// Commands are addressed by their numeric ids; the rows fix the minimum and maximum message sizes
// and which commands the guard port may use.
TEST_F(IfsCoreTest, CommandSizeRulesAndStatusCodes) {
    ConnectLogger();
    auto seven = Cmd(ID_DRIVER_START_REGISTRY_WATCH, 7);
    // Every command needs at least 8 bytes; 4 needs 280; 5 needs 12; 6 needs a 12-byte output; 7
    // needs 14 to 68 bytes and a count of text bytes that fits, for example 56 bytes of text fit
    // in 68 but 64 do not; on the guard port commands 2 to 5 are denied.
    const CommandCase cases[] = {
        {"7-byte command", seven, IfsPort::Logger, 0, IFS_STATUS_INVALID_PARAMETER},
        {"8-byte command 2", Cmd(2, 8), IfsPort::Logger, 0, IFS_STATUS_SUCCESS},
        {"12-byte command 3", Cmd(3, 12), IfsPort::Logger, 0, IFS_STATUS_SUCCESS},
        {"command 4 of 279 bytes", AddCmd(0, 0, 0, {}, 279), IfsPort::Logger, 0, IFS_STATUS_INVALID_PARAMETER},
        {"command 4 of 280 bytes, pid 0", AddCmd(0, 0, 0, {}, 280), IfsPort::Logger, 0, IFS_STATUS_SUCCESS},
        {"command 5 of 11 bytes", Cmd(5, 11), IfsPort::Logger, 0, IFS_STATUS_INVALID_PARAMETER},
        {"command 5 of 12 bytes", Cmd(5, 12), IfsPort::Logger, 0, IFS_STATUS_SUCCESS},
        {"command 6, 11-byte output", Cmd(6, 20), IfsPort::Logger, 11, IFS_STATUS_INVALID_PARAMETER},
        {"command 6, 12-byte output", Cmd(6, 20), IfsPort::Logger, 12, IFS_STATUS_SUCCESS},
        {"command 7 of 13 bytes", SuffixCmd(1, W("ab"), 13), IfsPort::Logger, 0, IFS_STATUS_INVALID_PARAMETER},
        {"command 7 of 69 bytes", SuffixCmd(2, W("ab"), 69), IfsPort::Logger, 0, IFS_STATUS_INVALID_PARAMETER},
        {"command 7 of 14 bytes", SuffixCmd(2, W("a"), 14), IfsPort::Logger, 0, IFS_STATUS_SUCCESS},
        {"command 7 of 68 bytes", SuffixCmd(56, W("x"), 68), IfsPort::Logger, 0, IFS_STATUS_SUCCESS},
        {"command 7, n=64 in 68 bytes", SuffixCmd(64, W("x"), 68), IfsPort::Logger, 0, IFS_STATUS_INVALID_PARAMETER},
        {"command 7, n beyond message", SuffixCmd(10, W("a"), 14), IfsPort::Logger, 0, IFS_STATUS_INVALID_PARAMETER},
        {"command 7 n=0", SuffixCmd(0, W("a"), 14), IfsPort::Logger, 0, IFS_STATUS_SUCCESS},
        {"command 7 n=65", SuffixCmd(65, W("a"), 14), IfsPort::Logger, 0, IFS_STATUS_SUCCESS},
        {"unknown command", Cmd(9, 12), IfsPort::Logger, 0, IFS_STATUS_INVALID_PARAMETER},
        {"command 1", Cmd(1, 12), IfsPort::Logger, 0, IFS_STATUS_INVALID_PARAMETER},
        {"guard: command 2", Cmd(2, 12), IfsPort::Guard, 0, IFS_STATUS_ACCESS_DENIED},
        {"guard: command 3", Cmd(3, 12), IfsPort::Guard, 0, IFS_STATUS_ACCESS_DENIED},
        {"guard: command 4", AddCmd(0, 0, 0, {}, 544), IfsPort::Guard, 0, IFS_STATUS_ACCESS_DENIED},
        {"guard: command 5", Cmd(5, 12), IfsPort::Guard, 0, IFS_STATUS_ACCESS_DENIED},
        {"guard: command 6", Cmd(6, 20), IfsPort::Guard, 12, IFS_STATUS_SUCCESS},
        {"guard: command 7", SuffixCmd(2, W("a"), 14), IfsPort::Guard, 0, IFS_STATUS_SUCCESS},
    };
    for (const auto& c : cases) EXPECT_EQ(Send(c.message, c.port, c.out_bytes), c.expected) << c.what;
    // Looking up pid 0 finds the first free slot, so slot 0 here means no row added a process, not
    // even the successful add with pid 0.
    EXPECT_EQ(core.LookupProcessSlot(0), 0u) << "nothing was added";
}

// Command 2 starts the registry watch and command 3 stops it; the status record from command 6
// reports the counters.
TEST_F(IfsCoreTest, RegistryWatchSwitchesAndStatusCounters) {
    ConnectLogger();
    EXPECT_EQ(Send(Cmd(2, 12)), IFS_STATUS_SUCCESS);
    EXPECT_EQ(Send(Cmd(2, 12)), IFS_STATUS_SUCCESS);
    // A second start while the watch is on succeeds without registering the callback again.
    EXPECT_EQ(fake.registry_calls, std::vector<bool>{true}) << "registered once";
    Add(1000);
    Add(1001);
    core.LogWrittenFile(1000, IFS_TEXT("C:\\a.txt"), 16);
    DRIVER_STATUS st{};
    // Two processes with one written file each give a logged count of 1 and two open raw logs.
    ASSERT_EQ(Send(Cmd(6, 20), IfsPort::Logger, 12, &st), IFS_STATUS_SUCCESS);
    EXPECT_EQ(st.LoggedFileCount, 1u);
    EXPECT_EQ(st.LoggerConnected, 1u);
    EXPECT_EQ(st.OpenRawLogCount, 2u);
    // Stopping the watch also closes every raw log and empties the process table, as the following
    // checks show.
    EXPECT_EQ(Send(Cmd(3, 12)), IFS_STATUS_SUCCESS);
    ASSERT_EQ(Send(Cmd(6, 20), IfsPort::Logger, 12, &st), IFS_STATUS_SUCCESS);
    EXPECT_EQ(st.OpenRawLogCount, 0u);
    EXPECT_TRUE(fake.open.empty());
    EXPECT_EQ(core.LookupProcessSlot(1000), IFS_SLOT_NOT_FOUND);
    EXPECT_EQ(fake.registry_calls, (std::vector<bool>{true, false}));
    // Restarting the watch resets the logged-file count to zero.
    EXPECT_EQ(Send(Cmd(2, 12)), IFS_STATUS_SUCCESS);
    ASSERT_EQ(Send(Cmd(6, 20), IfsPort::Logger, 12, &st), IFS_STATUS_SUCCESS);
    EXPECT_EQ(st.LoggedFileCount, 0u) << "command 2 resets the counter";
}

// The table has IFS_PROCESS_SLOTS slots, filled in order, so pid 1031 lands in slot 31.
TEST_F(IfsCoreTest, ProcessTableLimits) {
    ConnectLogger();
    // Process ids 0 to 8 are refused by the table itself.
    for (uint32_t pid = 0; pid <= 8; ++pid) {
        EXPECT_EQ(core.WatchTableAddProcess(pid, 1, pid, LogPath(pid).data(), static_cast<uint32_t>(LogPath(pid).size()),
                                            nullptr, 0),
                  IFS_STATUS_INVALID_PARAMETER);
    }
    for (uint32_t i = 0; i < IFS_PROCESS_SLOTS; ++i) Add(1000 + i);
    EXPECT_EQ(core.LookupProcessSlot(1031), 31u);
    EXPECT_EQ(core.LookupProcessSlot(0), IFS_SLOT_NOT_FOUND);
    istring p = LogPath(2000);
    // A 33rd process is refused directly, yet the same add through the logger port returns success
    // and creates no file.
    EXPECT_EQ(core.WatchTableAddProcess(2000, 1, 2000, p.data(), static_cast<uint32_t>(p.size()), nullptr, 0),
              IFS_STATUS_INVALID_PARAMETER) << "33rd process";
    EXPECT_EQ(Send(AddCmd(2000, 1, 2000, p)), IFS_STATUS_SUCCESS) << "a refused add is not reported";
    EXPECT_EQ(fake.files.count(p), 0u);

    // A second add of a known id leaves its slot and raw log untouched.
    core.LogWrittenFile(1005, IFS_TEXT("C:\\x"), 8);
    istring before = Log(1005);
    p = LogPath(1005);
    // A repeated add of a known pid fails and keeps the old slot and log, even with a different
    // parent and original.
    EXPECT_EQ(core.WatchTableAddProcess(1005, 7, 7, p.data(), static_cast<uint32_t>(p.size()), nullptr, 0),
              IFS_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Log(1005), before);
    EXPECT_EQ(core.LookupProcessSlot(1005), 5u);

    // Closing removes the process, so a second close of the same pid fails, as does closing pid 4,
    // which was never added.
    EXPECT_EQ(core.CloseProcessRawLog(1005), IFS_STATUS_SUCCESS);
    EXPECT_EQ(core.CloseProcessRawLog(1005), IFS_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(core.CloseProcessRawLog(4), IFS_STATUS_INVALID_PARAMETER);
    // Slot 5 was freed by the close; lookups for 0 return the lowest free slot, so the next add
    // would reuse it.
    EXPECT_EQ(core.LookupProcessSlot(0), 5u) << "the freed slot is the first free one";
    EXPECT_EQ(core.QueryStatus().OpenRawLogCount, 31u);
}

// A failed log creation still keeps the process in the table, but no raw log counts as open.
TEST_F(IfsCoreTest, FailedCreationKeepsTheProcessWatchedWithoutLog) {
    ConnectLogger();
    fake.fail_create = true;
    Add(1000);
    EXPECT_NE(core.LookupProcessSlot(1000), IFS_SLOT_NOT_FOUND);
    EXPECT_EQ(core.QueryStatus().OpenRawLogCount, 0u);
    core.LogWrittenFile(1000, IFS_TEXT("C:\\x"), 8);
    // The written file is counted although nothing could be written for it.
    EXPECT_EQ(core.QueryStatus().LoggedFileCount, 1u) << "counted although no file is open";
    fake.fail_create = false;
    // Outside passive level adding a process fails with an invalid device state.
    fake.passive = false;
    istring p = LogPath(1001);
    EXPECT_EQ(core.WatchTableAddProcess(1001, 1, 1001, p.data(), static_cast<uint32_t>(p.size()), nullptr, 0),
              IFS_STATUS_INVALID_DEVICE_STATE);
}

// One raw-log path and whether the core is expected to accept it.
struct PathCase {
    std::string path;
    bool allowed;
};

// Accepted paths need the DosDevices prefix, the configured root compared without regard to case,
// at least one plain directory below it and a final component exactly log.txt; dot-dot, colons,
// empty components, slashes, another drive and other prefixes are refused.
TEST_F(IfsCoreTest, RawLogPathsOnlyBelowTheRoot) {
    ConnectLogger();
    const PathCase cases[] = {
        {"\\DosDevices\\C:\\Data\\logs_raw\\1234\\log.txt", true},
        {"\\DosDevices\\c:\\data\\LOGS_RAW\\1234\\5678\\LOG.TXT", true},
        {"\\DosDevices\\C:\\Data\\logs_raw\\log.txt", false},
        {"\\DosDevices\\C:\\Data\\logs_rawx\\1234\\log.txt", false},
        {"\\DosDevices\\C:\\Data\\logs_raw\\1234\\other.txt", false},
        {"\\DosDevices\\C:\\Data\\logs_raw\\1234\\xlog.txt", false},
        {"\\DosDevices\\C:\\Data\\logs_raw\\..\\..\\Windows\\log.txt", false},
        {"\\DosDevices\\C:\\Data\\logs_raw\\1234\\..\\log.txt", false},
        {"\\DosDevices\\C:\\Data\\logs_raw\\1234:x\\log.txt", false},
        {"\\DosDevices\\C:\\Data\\logs_raw\\\\1234\\log.txt", false},
        {"\\DosDevices\\C:\\Data\\logs_raw\\1/2\\log.txt", false},
        {"\\DosDevices\\D:\\Data\\logs_raw\\1234\\log.txt", false},
        {"\\??\\C:\\Data\\logs_raw\\1234\\log.txt", false},
        {"C:\\Data\\logs_raw\\1234\\log.txt", false},
        {"\\Device\\HarddiskVolume1\\Data\\logs_raw\\1234\\log.txt", false},
    };
    uint32_t pid = 1000;
    for (const auto& c : cases) {
        istring p = W(c.path);
        // The direct check and the add command must agree, and a refused path keeps the process
        // out of the table.
        EXPECT_EQ(core.RawLogPathAllowed(p.data(), static_cast<uint32_t>(p.size())), c.allowed) << c.path;
        EXPECT_EQ(Send(AddCmd(pid, 1, pid, p)), c.allowed ? IFS_STATUS_SUCCESS : IFS_STATUS_INVALID_PARAMETER)
            << c.path;
        EXPECT_EQ(core.InTable(pid), c.allowed) << c.path;
        ++pid;
    }
    // A path that fills its field without a terminator is refused.
    auto m = AddCmd(3000, 1, 3000, istring(400, 'a'), 620);
    // The path bytes are clipped to the 600 bytes between offset 20 and the end of the 620-byte
    // message, so all 300 characters of the field are 'a' and none is a terminator.
    EXPECT_EQ(Send(m), IFS_STATUS_INVALID_PARAMETER);
    // Without a configured root nothing is accepted.
    core.SetRawLogRoot(nullptr, 0);
    istring good = LogPath(3001);
    EXPECT_FALSE(core.RawLogPathAllowed(good.data(), static_cast<uint32_t>(good.size())));
}

// A raw log opens with a plus sign, the pid and the parent each as their last five decimal digits
// with leading zeros, a space, the image path and a line break.
TEST_F(IfsCoreTest, FirstLineOfARawLog) {
    ConnectLogger();
    Add(2468, 812);
    // An add by command gives no image, so nothing follows the space: pid 2468 becomes 02468,
    // parent 812 becomes 00812.
    EXPECT_EQ(Log(2468), W("+02468\\00812 \r\n"));
    // 1234567 keeps only 34567 and 100000 becomes 00000.
    Add(1234567, 100000);
    EXPECT_EQ(Log(1234567), W("+34567\\00000 \r\n")) << "last five digits";

    fake.parents[2470] = 812;
    fake.images[2470] = W("\\Device\\HarddiskVolume2\\Temp\\setup.exe");
    istring path = LogPath(2470);
    // The fake asks the logger and gets this reply: watch the process, with itself as original
    // setup and its raw log below the root.
    fake.answer = [&](const DRIVER_MESSAGE&, DRIVER_REPLY* r) {
        r->Log = 1;
        r->OriginalSetupPid = 2470;
        std::memcpy(r->RawLogPath, path.data(), path.size() * 2);
        return IFS_STATUS_SUCCESS;
    };
    core.ProcessCreated(2470);
    // A process added through the reply carries its image path from the fake in the first line.
    EXPECT_EQ(Log(2470), W("+02470\\00812 \\Device\\HarddiskVolume2\\Temp\\setup.exe\r\n"));
}

// A written path's length and how many of its characters reach the log.
struct WrittenCase {
    size_t chars;
    size_t logged_chars;  // 0: nothing logged
};

// A path of up to 596 bytes is logged whole, a slightly longer one is cut to 298 characters, and
// from 301 characters on nothing is logged.
TEST_F(IfsCoreTest, WrittenFileLinesAndThe596ByteRule) {
    ConnectLogger();
    Add(1000);
    // 299 characters are 598 bytes and 300 are 600, both cut to 596; 301 characters are 602 bytes
    // and are dropped, as is an empty path.
    const WrittenCase cases[] = {{3, 3}, {297, 297}, {298, 298}, {299, 298}, {300, 298}, {301, 0}, {302, 0}, {0, 0}};
    for (const auto& c : cases) {
        // Builds a path of exactly c.chars characters starting with C:\; shorter requests are cut
        // by the resize on the next line.
        istring path = W("C:\\") + istring(c.chars > 3 ? c.chars - 3 : 0, 'f');
        path.resize(c.chars, 'g');
        size_t before = fake.files[FileOf(1000)].size();
        core.LogWrittenFile(1000, path.data(), static_cast<uint32_t>(path.size() * 2));
        istring added = FromBytes(fake.files[FileOf(1000)].substr(before));
        if (c.logged_chars) EXPECT_EQ(added, path.substr(0, c.logged_chars) + W("\r\n")) << c.chars;
        else EXPECT_TRUE(added.empty()) << c.chars;
    }
    // Five cases logged something, so five files are counted; dropped paths are not counted.
    EXPECT_EQ(core.QueryStatus().LoggedFileCount, 5u);
    core.LogWrittenFile(4242, IFS_TEXT("C:\\x"), 8);
    EXPECT_EQ(core.QueryStatus().LoggedFileCount, 5u) << "not in the table";
    // Above passive level the write is neither logged nor counted.
    fake.passive = false;
    core.LogWrittenFile(1000, IFS_TEXT("C:\\x"), 8);
    EXPECT_EQ(core.QueryStatus().LoggedFileCount, 5u) << "above passive level";
}

// A plain rename writes two lines starting with <- and ->, the other kind writes lines starting
// with <# and #>.
TEST_F(IfsCoreTest, RenameRecords) {
    ConnectLogger();
    Add(1000);
    size_t start = fake.files[FileOf(1000)].size();
    istring from = W("\\Device\\HarddiskVolume2\\App\\x.tmp"), to = W("\\Device\\HarddiskVolume2\\App\\x.dll");
    core.LogRename(1000, false, from.data(), static_cast<uint32_t>(from.size() * 2), to.data(),
                   static_cast<uint32_t>(to.size() * 2));
    core.LogRename(1000, true, from.data(), static_cast<uint32_t>(from.size() * 2), to.data(),
                   static_cast<uint32_t>(to.size() * 2));
    EXPECT_EQ(FromBytes(fake.files[FileOf(1000)].substr(start)),
              W("<-") + from + W("\r\n->") + to + W("\r\n<#") + from + W("\r\n#>") + to + W("\r\n"));

    // 1200 bytes in all: names of 592 bytes each fit, one more character does not.
    start = fake.files[FileOf(1000)].size();
    // Each name is 296 characters or 592 bytes; with the four markers and line breaks at four
    // bytes each the record is 4+592+4+4+592+4 = 1200 bytes.
    istring a(296, 'a'), b(296, 'b');
    core.LogRename(1000, false, a.data(), 592, b.data(), 592);
    EXPECT_EQ(fake.files[FileOf(1000)].size() - start, 1200u);
    start = fake.files[FileOf(1000)].size();
    istring c(297, 'c');
    // One more character makes 1202 bytes, and the whole record is dropped rather than cut.
    core.LogRename(1000, false, c.data(), 594, b.data(), 592);
    EXPECT_EQ(fake.files[FileOf(1000)].size(), start);
}

// Events of the connected clients, of pid 4 and of processes not in the table are not watched, and
// nothing is watched while no logger is connected.
TEST_F(IfsCoreTest, FileEventsOfClientsAndSystemAreNotWatched) {
    ConnectGuard(600);
    EXPECT_FALSE(core.FileEventWatched(1000)) << "no logger";
    ConnectLogger(500);
    Add(1000);
    ASSERT_EQ(core.WatchTableAddProcess(500, 1, 500, LogPath(500).data(), static_cast<uint32_t>(LogPath(500).size()),
                                        nullptr, 0),
              IFS_STATUS_SUCCESS);
    ASSERT_EQ(core.WatchTableAddProcess(600, 1, 600, LogPath(600).data(), static_cast<uint32_t>(LogPath(600).size()),
                                        nullptr, 0),
              IFS_STATUS_SUCCESS);
    EXPECT_TRUE(core.FileEventWatched(1000));
    // The logger and guard pids were added to the table on purpose, to show that their events are
    // left out anyway.
    EXPECT_FALSE(core.FileEventWatched(500));
    EXPECT_FALSE(core.FileEventWatched(600));
    EXPECT_FALSE(core.FileEventWatched(4));
    EXPECT_FALSE(core.FileEventWatched(1001));
    // The driver's own raw-log files are recognised by their file object.
    void* handle = nullptr;
    for (auto& [h, path] : fake.open)
        if (path == LogPath(1000)) handle = h;
    ASSERT_NE(handle, nullptr);
    // The file object for a raw-log handle is taken as the handle plus 0x1000; IsOwnRawLog must
    // recognise it while the log is open.
    void* object = reinterpret_cast<void*>(0x1000 + reinterpret_cast<uintptr_t>(handle));
    EXPECT_TRUE(core.IsOwnRawLog(object));
    EXPECT_FALSE(core.IsOwnRawLog(reinterpret_cast<void*>(0x5)));
    core.CloseProcessRawLog(1000);
    // After the close the same object is no longer one of the driver's own logs.
    EXPECT_FALSE(core.IsOwnRawLog(object));
}

// One image path and whether its creation reaches the logger.
struct ImageCase {
    const char* what;
    std::string image;
    bool reported;
};

// Images ending in the task manager name behind a backslash, or in the configured suffix, are not
// reported; both matches here depend on case.
TEST_F(IfsCoreTest, TaskManagerAndExcludedSuffixAreNotReported) {
    ConnectLogger(500);
    // The count 20 is the byte length of the ten-character suffix, which fills the 32-byte message
    // from offset 12 to its end.
    std::vector<uint8_t> suffix = SuffixCmd(20, W("ZQ7Log.exe"), 32);
    ASSERT_EQ(Send(suffix), IFS_STATUS_SUCCESS);
    // The bare name without a directory part is reported.
    const ImageCase cases[] = {
        {"task manager", "\\Device\\HarddiskVolume1\\Windows\\System32\\taskmgr.exe", false},
        {"task manager, other case", "\\Device\\HarddiskVolume1\\Windows\\System32\\Taskmgr.exe", true},
        {"exactly the name", "taskmgr.exe", true},
        {"second logger", "\\Device\\HarddiskVolume1\\Prog\\ZQ7Log.exe", false},
        {"logger, other case", "\\Device\\HarddiskVolume1\\Prog\\zq7log.exe", true},
        {"setup", "\\Device\\HarddiskVolume1\\Temp\\setup.exe", true},
    };
    uint32_t pid = 1000;
    for (const auto& c : cases) {
        fake.parents[pid] = 100;
        fake.images[pid] = W(c.image);
        size_t before = fake.sent.size();
        core.ProcessCreated(pid);
        EXPECT_EQ(fake.sent.size() - before, c.reported ? 1u : 0u) << c.what;
        ++pid;
    }
    // Cleared suffix: the second logger is reported again.
    ASSERT_EQ(Send(SuffixCmd(0, W("x"), 14)), IFS_STATUS_SUCCESS);
    fake.parents[pid] = 100;
    fake.images[pid] = W("\\Device\\HarddiskVolume1\\Prog\\ZQ7Log.exe");
    core.ProcessCreated(pid);
    EXPECT_EQ(fake.sent.back().message.ProcessId, pid);
}

// New processes go to the guard, awaiting its answer, only while no logger is connected; once a
// logger is there they go to it instead.
TEST_F(IfsCoreTest, NewProcessGoesToTheGuardOnlyWhileNoLoggerRuns) {
    fake.parents[1000] = 100;
    fake.images[1000] = W("\\Device\\HarddiskVolume1\\a.exe");
    core.ProcessCreated(1000);
    // Without any connection the creation is dropped silently.
    EXPECT_TRUE(fake.sent.empty()) << "nobody connected";

    ConnectGuard(600);
    core.ProcessCreated(1000);
    ASSERT_EQ(fake.sent.size(), 1u);
    EXPECT_EQ(fake.sent[0].port, &guard_port);
    EXPECT_EQ(fake.sent[0].message.Kind, ID_MSG_GUARD_NEWPROCESS);
    EXPECT_TRUE(fake.sent[0].awaited);
    EXPECT_EQ(fake.sent[0].message.ProcessId, 1000u);
    EXPECT_EQ(fake.sent[0].message.ParentProcessId, 100u);
    EXPECT_EQ(Field(fake.sent[0].message.Name1), W("\\Device\\HarddiskVolume1\\a.exe"));

    // Connecting the logger sends an on/off message with flag 0 that carries the logger pid in
    // both pid fields and is not awaited.
    ConnectLogger(500);
    ASSERT_EQ(fake.sent.size(), 2u);
    EXPECT_EQ(fake.sent[1].message.Kind, ID_MSG_LOGGER_ONOFF);
    EXPECT_EQ(fake.sent[1].message.Flag, 0u);
    EXPECT_EQ(fake.sent[1].message.ProcessId, 500u);
    EXPECT_EQ(fake.sent[1].message.ParentProcessId, 500u);
    EXPECT_FALSE(fake.sent[1].awaited);

    core.ProcessCreated(1000);
    ASSERT_EQ(fake.sent.size(), 3u);
    EXPECT_EQ(fake.sent[2].port, &logger_port);
    EXPECT_EQ(fake.sent[2].message.Kind, ID_MSG_PROCESS);
    EXPECT_EQ(fake.sent[2].message.Flag, 0u);

    // The logger's own creation is not reported, but a child of the logger is, with the decision
    // left to the logger.
    fake.parents[500] = 100;
    fake.images[500] = W("\\Device\\HarddiskVolume1\\ZQ7Log.exe");
    fake.parents[501] = 500;
    fake.images[501] = W("\\Device\\HarddiskVolume1\\child.exe");
    core.ProcessCreated(500);
    EXPECT_EQ(fake.sent.size(), 3u) << "the logger itself is not reported";
    core.ProcessCreated(501);
    EXPECT_EQ(fake.sent.size(), 4u) << "a process the logger started is (the logger decides)";

    // Without a known parent the creation is not reported.
    fake.parents.erase(1000);
    core.ProcessCreated(1000);
    EXPECT_EQ(fake.sent.size(), 4u) << "parent unknown";

    // Disconnecting the logger tells the guard with flag 1, while process notification stays on
    // until the guard disconnects too.
    core.LoggerPortDisconnect();
    EXPECT_EQ(fake.sent.back().message.Kind, ID_MSG_LOGGER_ONOFF);
    EXPECT_EQ(fake.sent.back().message.Flag, 1u);
    EXPECT_EQ(fake.sent.back().message.ProcessId, 500u);
    EXPECT_EQ(fake.sent.back().port, &guard_port);
    EXPECT_EQ(fake.notify_calls, std::vector<bool>{true}) << "notification stays on for the guard";
    core.GuardPortDisconnect();
    EXPECT_EQ(fake.notify_calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(fake.closed_ports.size(), 2u);
}

// Image paths of up to 255 characters reach Name1 with a terminator; longer ones leave Name1 empty
// but are still reported.
TEST_F(IfsCoreTest, ImagePathBoundsInName1) {
    ConnectLogger();
    const size_t lengths[] = {255, 256, 300};
    uint32_t pid = 1000;
    for (size_t n : lengths) {
        fake.parents[pid] = 100;
        fake.images[pid] = istring(n, 'p');
        core.ProcessCreated(pid);
        const DRIVER_MESSAGE& m = fake.sent.back().message;
        EXPECT_EQ(m.ProcessId, pid);
        // 255 characters fill all but the last element, which holds the terminator.
        if (n == 255) {
            EXPECT_EQ(Field(m.Name1), istring(255, 'p'));
            EXPECT_EQ(m.Name1[255], 0);
        } else {
            // From 256 characters on the message is still sent, with an empty Name1.
            EXPECT_EQ(m.Name1[0], 0) << n;
        }
        ++pid;
    }
}

// A process is watched only when the reply arrives in time, asks for logging and names a raw log
// below the root.
TEST_F(IfsCoreTest, ReplyDecidesWatchingAndTimeoutMeansNo) {
    ConnectLogger(500);
    fake.parents[1000] = 100;
    fake.images[1000] = W("\\Device\\HarddiskVolume1\\a.exe");
    istring path = LogPath(1000);
    // The inner lambda captures path by reference, so it reads whatever path holds when the fake
    // answers; reassigning path between calls changes the reply.
    auto answer_with = [&](uint32_t log, int32_t status) {
        fake.answer = [&, log, status](const DRIVER_MESSAGE&, DRIVER_REPLY* r) {
            r->Log = log;
            r->OriginalSetupPid = 1000;
            std::memcpy(r->RawLogPath, path.data(), path.size() * 2);
            return status;
        };
    };
    // A timeout keeps the process out even though the reply asks for logging.
    answer_with(1, IFS_STATUS_TIMEOUT);
    core.ProcessCreated(1000);
    EXPECT_FALSE(core.InTable(1000)) << "no answer in time: not watched";
    answer_with(0, IFS_STATUS_SUCCESS);
    core.ProcessCreated(1000);
    EXPECT_FALSE(core.InTable(1000));
    path = W("\\DosDevices\\C:\\Windows\\log.txt");
    answer_with(1, IFS_STATUS_SUCCESS);
    core.ProcessCreated(1000);
    EXPECT_FALSE(core.InTable(1000)) << "raw log outside the root";
    path = LogPath(1000);
    answer_with(1, IFS_STATUS_SUCCESS);
    core.ProcessCreated(1000);
    EXPECT_TRUE(core.InTable(1000));
}

// A process whose original setup is itself stays watched when it ends; any other watched process
// is reported as ended and its log is closed.
TEST_F(IfsCoreTest, ProcessEndClosesLogExceptForTheSetupItself) {
    ConnectLogger(500);
    Add(1000, 100, 1000);
    Add(1001, 1000, 1000);
    size_t before = fake.sent.size();
    // The setup ending sends nothing and keeps both raw logs open.
    core.ProcessEnded(1000);
    EXPECT_EQ(fake.sent.size(), before) << "the setup ending sends nothing";
    EXPECT_TRUE(core.InTable(1000));
    EXPECT_EQ(fake.open.size(), 2u);
    // The child's end is a process message with flag 1, not awaited, and the child leaves the
    // table.
    core.ProcessEnded(1001);
    ASSERT_EQ(fake.sent.size(), before + 1);
    EXPECT_EQ(fake.sent.back().message.Kind, ID_MSG_PROCESS);
    EXPECT_EQ(fake.sent.back().message.Flag, 1u);
    EXPECT_EQ(fake.sent.back().message.ProcessId, 1001u);
    EXPECT_FALSE(fake.sent.back().awaited);
    EXPECT_FALSE(core.InTable(1001));
    EXPECT_EQ(fake.open.size(), 1u);
    // The logger process ending clears the recorded logger pid while the port stays connected.
    core.ProcessEnded(500);
    EXPECT_EQ(core.LoggerPid(), 0u);
    EXPECT_TRUE(core.LoggerConnected()) << "the port stays until its disconnect";
}

// One registry key and whether setting a value under it is reported.
struct KeyCase {
    std::string key;
    bool reported;
};

// Registry events are reported only while the watch is on, only for watched processes other than
// the logger, and never for the Cryptography RNG key itself.
TEST_F(IfsCoreTest, RegistryReportsAndTheIgnoredKey) {
    ConnectLogger(500);
    Add(1000);
    istring value = W("Setting");
    auto set_value = [&](uint32_t pid, const std::string& key) {
        istring k = W(key);
        size_t before = fake.sent.size();
        core.RegistrySetValue(pid, k.data(), static_cast<uint32_t>(k.size()), value.data(),
                              static_cast<uint32_t>(value.size()));
        return fake.sent.size() > before;
    };
    EXPECT_FALSE(set_value(1000, "\\REGISTRY\\MACHINE\\SOFTWARE\\App")) << "registry watch off";
    ASSERT_EQ(Send(Cmd(2, 12)), IFS_STATUS_SUCCESS);
    // The RNG key is ignored in any case, but a subkey of it and its parent key are reported.
    const KeyCase cases[] = {
        {"\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\RNG", false},
        {"\\registry\\machine\\software\\microsoft\\cryptography\\rng", false},
        {"\\REGISTRY\\MACHINE\\SOFTWARE\\MICROSOFT\\CRYPTOGRAPHY\\RNG", false},
        {"\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\RNG\\Sub", true},
        {"\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Cryptography", true},
        {"\\REGISTRY\\USER\\S-1-5-21-0-0-0-1000\\Software\\App", true},
    };
    // The last reported set-value carries the value name in Name1 and the key in Name2, and waits
    // for an answer.
    for (const auto& c : cases) EXPECT_EQ(set_value(1000, c.key), c.reported) << c.key;
    const DRIVER_MESSAGE& m = fake.sent.back().message;
    EXPECT_EQ(m.Kind, ID_MSG_REGISTRY_SETVALUE);
    EXPECT_EQ(m.ProcessId, 1000u);
    EXPECT_EQ(Field(m.Name1), value);
    EXPECT_EQ(Field(m.Name2), W("\\REGISTRY\\USER\\S-1-5-21-0-0-0-1000\\Software\\App"));
    EXPECT_TRUE(fake.sent.back().awaited);
    EXPECT_FALSE(set_value(1001, "\\REGISTRY\\MACHINE\\SOFTWARE\\App")) << "not in the table";
    ASSERT_EQ(core.WatchTableAddProcess(500, 1, 500, LogPath(500).data(), static_cast<uint32_t>(LogPath(500).size()),
                                        nullptr, 0),
              IFS_STATUS_SUCCESS);
    EXPECT_FALSE(set_value(500, "\\REGISTRY\\MACHINE\\SOFTWARE\\App")) << "the logger";

    istring key = W("Software\\New");
    // A created key goes into Name2 with Name1 left empty.
    core.RegistryCreateKey(1000, key.data(), static_cast<uint32_t>(key.size()));
    EXPECT_EQ(fake.sent.back().message.Kind, ID_MSG_REGISTRY_CREATEKEY);
    EXPECT_EQ(Field(fake.sent.back().message.Name2), key);
    EXPECT_EQ(fake.sent.back().message.Name1[0], 0);

    // A name of 256 characters fills its field without a terminator; a longer one is left out.
    istring v256(256, 'v'), v257(257, 'v');
    istring k = W("\\REGISTRY\\MACHINE\\SOFTWARE\\App");
    // Unlike image paths, a 256-character value name fills Name1 completely, and Name2 still holds
    // the key.
    core.RegistrySetValue(1000, k.data(), static_cast<uint32_t>(k.size()), v256.data(), 256);
    EXPECT_EQ(istring(fake.sent.back().message.Name1, 256), v256);
    EXPECT_EQ(fake.sent.back().message.Name2[0], '\\');
    // At 257 characters Name1 stays empty while the event is still sent.
    core.RegistrySetValue(1000, k.data(), static_cast<uint32_t>(k.size()), v257.data(), 257);
    EXPECT_EQ(fake.sent.back().message.Name1[0], 0);
}

// Each port accepts one client at a time; a second connect fails and leaves the first in place.
TEST_F(IfsCoreTest, OneConnectionPerPort) {
    ConnectLogger(500);
    int other = 0;
    EXPECT_EQ(core.LoggerPortConnect(&other, 501), IFS_STATUS_CONNECTION_COUNT_LIMIT);
    EXPECT_EQ(core.LoggerPid(), 500u);
    ConnectGuard(600);
    EXPECT_EQ(core.GuardPortConnect(&other, 601), IFS_STATUS_CONNECTION_COUNT_LIMIT);
    Add(1000);
    ASSERT_EQ(Send(Cmd(2, 12)), IFS_STATUS_SUCCESS);
    // Disconnecting the logger empties the table, turns the registry watch off and frees the port
    // for a new logger.
    core.LoggerPortDisconnect();
    EXPECT_FALSE(core.InTable(1000)) << "the table empties with the logger";
    EXPECT_FALSE(core.RegistryWatchOn());
    EXPECT_EQ(core.QueryStatus().LoggerConnected, 0u);
    ConnectLogger(700);
    EXPECT_EQ(core.LoggerPid(), 700u);
}

// When an allocation fails the event is skipped; the teardown checks still require no misuse and
// no leaked block.
TEST_F(IfsCoreTest, AllocationFailureSkipsTheEvent) {
    ConnectLogger(500);
    Add(1000);
    ASSERT_EQ(Send(Cmd(2, 12)), IFS_STATUS_SUCCESS);
    fake.fail_alloc = true;
    fake.parents[1001] = 100;
    fake.images[1001] = W("x.exe");
    size_t before = fake.sent.size();
    core.ProcessCreated(1001);
    istring k = W("\\REGISTRY\\MACHINE\\SOFTWARE\\App");
    core.RegistryCreateKey(1000, k.data(), static_cast<uint32_t>(k.size()));
    core.LogRename(1000, false, k.data(), 8, k.data(), 8);
    // None of the three events sent a message while allocations failed.
    EXPECT_EQ(fake.sent.size(), before);
    fake.fail_alloc = false;
}

// A close during a write must not free the handle or the slot until the writer has finished.
TEST_F(IfsCoreTest, CloseDuringAWriteWaitsForTheWriter) {
    ConnectLogger();
    Add(1000);
    ASSERT_EQ(fake.open.size(), 1u);
    void* handle = fake.open.begin()->first;
    bool open_while_writing = false;
    uint32_t reused_slot = IFS_SLOT_NOT_FOUND;
    // Runs inside the write: the close succeeds and the process leaves the table at once, but its
    // handle stays open for the writer.
    fake.on_write = [&] {
        EXPECT_EQ(core.CloseProcessRawLog(1000), IFS_STATUS_SUCCESS);
        open_while_writing = fake.open.count(handle) == 1;
        EXPECT_EQ(core.QueryStatus().OpenRawLogCount, 0u);
        EXPECT_FALSE(core.InTable(1000));
        Add(1001);
        reused_slot = core.LookupProcessSlot(1001);
    };
    // The write in progress still completes, so the log ends with the written path.
    core.LogWrittenFile(1000, IFS_TEXT("C:\\x"), 8);
    EXPECT_TRUE(open_while_writing) << "the writer's handle stays valid";
    EXPECT_EQ(fake.open.count(handle), 0u) << "closed by the last writer";
    // Slot 0 is still busy with the writer, so the add made during the write takes slot 1.
    EXPECT_EQ(reused_slot, 1u) << "the busy slot is not handed out again";
    // After the write the last writer closes the handle and slot 0 is free again.
    EXPECT_EQ(core.LookupProcessSlot(0), 0u);
    EXPECT_EQ(Log(1000), W("+01000\\00100 \r\nC:\\x\r\n"));
}

// A process removed while its raw log is being created ends up with no table entry, no open file
// and no counted log.
TEST_F(IfsCoreTest, RemovedWhileItsLogIsCreated) {
    ConnectLogger();
    // The close runs from inside the file creation, before the add has finished.
    fake.on_create = [&] { EXPECT_EQ(core.CloseProcessRawLog(1000), IFS_STATUS_SUCCESS); };
    Add(1000);
    EXPECT_FALSE(core.InTable(1000));
    EXPECT_TRUE(fake.open.empty()) << "the new file is closed, not leaked";
    EXPECT_EQ(core.QueryStatus().OpenRawLogCount, 0u);
}

}  // namespace
