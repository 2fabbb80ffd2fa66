// The driver protocol end to end in user mode: a logger and a guard connect through the
// stand-in fltlib.dll to the simulator's two ports, send commands, receive and answer the
// messages of injected events in order, and the raw logs are read back byte for byte.
#include "ifs_protocol.h"
#include "support/ifs_simulator_support.h"
#include "test_support.h"
#include "win_handles.h"

#include <windows.h>
#include <fltuser.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {


// Returns "<missing>" when the file cannot be opened, otherwise the whole file read as UTF-16
// units with nothing skipped or converted; the tests compare this against the exact text the log
// should hold.
std::wstring ReadUtf16File(const std::wstring& path) {
    // Sharing write access lets the open succeed even while the simulator still holds the raw log
    // open for writing.
    zq::unique_file file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    if (!file) return L"<missing>";
    // Dividing the byte size by two gives whole characters: a 38-byte log becomes 19 units, and a
    // trailing odd byte is dropped.
    std::wstring text(::GetFileSize(file.get(), nullptr) / 2, L'\0');
    DWORD read = 0;
    ::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size() * 2), &read, nullptr);
    return text;
}

// One message as it arrived, with the reply length from its header; a length of 0 means the sender
// awaits no answer, as for a process's exit.
struct Received {
    DRIVER_MESSAGE message;
    uint32_t reply_length;
};

// A port client as the logger and the guard run it: overlapped reads on a completion port,
// `pending` of them outstanding at once; `answer` fills the reply of each awaited message.
class PortClient {
public:
    using Answer = std::function<bool(const DRIVER_MESSAGE&, DRIVER_REPLY*)>;  // false: do not reply

    // On a failed connect the constructor stops early, so no completion port, no reads and no
    // thread exist, connect_result() reports the error and Disconnect does nothing. The Read
    // buffers are sized once and never resized, so the OVERLAPPED addresses handed to
    // FilterGetMessage stay valid. The thread starts last, after Post has counted the outstanding
    // reads that its loop depends on.
    PortClient(const wchar_t* port_name, int pending, Answer answer) : answer_(std::move(answer)) {
        HANDLE port = INVALID_HANDLE_VALUE;
        connect_result_ = ::FilterConnectCommunicationPort(port_name, 0, nullptr, 0, nullptr, &port);
        if (FAILED(connect_result_)) return;
        port_.reset(port);
        completion_.reset(::CreateIoCompletionPort(port, nullptr, 0, 1));
        reads_.resize(pending);
        for (auto& r : reads_) Post(r);
        thread_ = std::thread([this] { Run(); });
    }
    ~PortClient() { Disconnect(); }
    PortClient(const PortClient&) = delete;
    PortClient& operator=(const PortClient&) = delete;

    HRESULT connect_result() const { return connect_result_; }

    // closing_ is set before the reads are cancelled, so Run neither reposts nor records the
    // cancelled completions. Run ends once every outstanding read has completed, or after 20 idle
    // waits of 500 ms while closing, and the join waits for that.
    void Disconnect() {
        if (!port_) return;
        closing_ = true;
        ::CancelIoEx(port_.get(), nullptr);
        port_.reset();
        if (thread_.joinable()) thread_.join();
    }

    // The driver's answer, if any, is written to out up to out_bytes; the returned byte count is
    // not passed on, only the HRESULT.
    HRESULT Command(const std::vector<uint8_t>& message, void* out = nullptr, DWORD out_bytes = 0) {
        DWORD returned = 0;
        return ::FilterSendMessage(port_.get(), const_cast<uint8_t*>(message.data()),
                                   static_cast<DWORD>(message.size()), out, out_bytes, &returned);
    }

    // Waits until `count` messages have arrived in all.
    std::vector<Received> WaitFor(size_t count) {
        // Waits at most 10 seconds and returns a copy of everything received so far, which can
        // hold fewer than count messages; the callers check the size themselves.
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return received_.size() >= count; });
        return received_;
    }

private:
    // The OVERLAPPED is a member so that Run can step back from the completed OVERLAPPED pointer
    // to its Read with offsetof.
    struct Read {
        OVERLAPPED ov{};
        IFS_MESSAGE_PACKET packet{};
    };

    // The OVERLAPPED is cleared before each reuse. A read counts as outstanding only when it was
    // accepted, either at once or as pending; any other result leaves the counter unchanged.
    void Post(Read& r) {
        r.ov = OVERLAPPED{};
        HRESULT hr = ::FilterGetMessage(port_.get(), reinterpret_cast<PFILTER_MESSAGE_HEADER>(&r.packet),
                                        sizeof(r.packet), &r.ov);
        if (hr == S_OK || hr == HRESULT_FROM_WIN32(ERROR_IO_PENDING)) ++outstanding_;
    }

    // Each completion carries one message: it is copied, its buffer is posted again, it is
    // answered if the sender waits, and then it is recorded for WaitFor.
    void Run() {
        int idle_while_closing = 0;
        while (outstanding_ > 0 && idle_while_closing < 20) {
            DWORD bytes = 0;
            ULONG_PTR key = 0;
            OVERLAPPED* ov = nullptr;
            // With the 500 ms timeout, a null OVERLAPPED means no completion arrived, which counts
            // toward giving up only while closing.
            BOOL ok = ::GetQueuedCompletionStatus(completion_.get(), &bytes, &key, &ov, 500);
            if (!ov) {
                if (closing_) ++idle_while_closing;
                continue;
            }
            // Every completion with an OVERLAPPED, whether it succeeded or failed, uses up one
            // posted read.
            --outstanding_;
            // A failed or cancelled read, or anything that completes while closing, is not
            // reposted, so outstanding_ falls to zero and the loop can end.
            if (!ok || closing_) continue;
            Read& r = *reinterpret_cast<Read*>(reinterpret_cast<char*>(ov) - offsetof(Read, ov));
            // The packet is copied first because Post at once hands the same buffer back for the
            // next message.
            IFS_MESSAGE_PACKET packet = r.packet;
            Post(r);
            // A nonzero ReplyLength marks a message whose sender waits; the reply carries the same
            // MessageId so the driver can match it.
            if (packet.Header.ReplyLength) {
                IFS_REPLY_PACKET reply{};
                reply.Header.MessageId = packet.Header.MessageId;
                // When answer returns false no reply is sent, and the sender is left waiting on
                // its own; the test checks this with process 6000.
                if (answer_(packet.Message, &reply.Reply)) ::FilterReplyMessage(port_.get(), reinterpret_cast<PFILTER_REPLY_HEADER>(&reply), sizeof(reply));
            }
            // The message is recorded only after the reply, and under the mutex, because WaitFor
            // reads received_ from the test thread.
            std::lock_guard lock(mutex_);
            received_.push_back({packet.Message, packet.Header.ReplyLength});
            arrived_.notify_all();
        }
    }

    Answer answer_;
    HRESULT connect_result_ = E_FAIL;
    zq::unique_file port_;
    zq::unique_handle completion_;
    std::vector<Read> reads_;
    std::atomic<int> outstanding_{0};
    std::atomic<bool> closing_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Received> received_;
};

// Allocates at least 8 bytes so the 4-byte command id always fits, then trims to the requested
// size. For bytes = 7 the id is written and the buffer is cut to 7, which the driver rejects. All
// bytes after the id are zero.
std::vector<uint8_t> Command(uint32_t command, size_t bytes) {
    std::vector<uint8_t> m(bytes < 8 ? 8 : bytes, 0);
    std::memcpy(m.data(), &command, 4);
    m.resize(bytes);
    return m;
}

// Layout used here: the command at offset 0, the three ids at 8..19, then the UTF-16 log path from
// 20 with no terminator written; the zero filling ends it when it is shorter than the buffer.
std::vector<uint8_t> AddProcess(uint32_t pid, uint32_t parent, uint32_t original, const std::wstring& log) {
    auto m = Command(ID_DRIVER_ADD_PROCESS, IFS_ADD_PROCESS_LOGGER_BYTES);
    uint32_t ids[3] = {pid, parent, original};
    std::memcpy(m.data() + 8, ids, 12);
    std::wstring path = L"\\DosDevices\\" + log;
    std::memcpy(m.data() + 20, path.data(), path.size() * 2);
    return m;
}

// The message is 12 bytes plus the text. For "ZQ7Log.exe" that is 32 bytes, with 20 stored at
// offset 8 as the text's byte count and the ten characters at 12.
std::vector<uint8_t> Suffix(const std::wstring& text) {
    auto m = Command(ID_DRIVER_SET_EXCLUDED_SUFFIX, 12 + text.size() * 2);
    uint32_t n = static_cast<uint32_t>(text.size() * 2);
    std::memcpy(m.data() + 8, &n, 4);
    std::memcpy(m.data() + 12, text.data(), n);
    return m;
}

// Stops at the first null or after IFS_NAME_CHARS units, so even a field that fills its whole
// width gives a bounded string.
std::wstring Name(const IFS_WCHAR* field) {
    size_t n = 0;
    while (n < IFS_NAME_CHARS && field[n]) ++n;
    return std::wstring(field, n);
}

TEST(IfsSmoke, LoggerAndGuardThroughTheStandInLibrary) {
    zqtest::TempDir temp;
    std::wstring root = temp / L"logs_raw";
    ::CreateDirectoryW(root.c_str(), nullptr);
    ::CreateDirectoryW((root + L"\\5000").c_str(), nullptr);
    ::CreateDirectoryW((root + L"\\5000\\5001").c_str(), nullptr);
    zqtest::IfsSimulator sim(root);
    ASSERT_TRUE(sim.Running());
    zqtest::ScratchKey registry;
    // The kernel names the current user's scratch key through the user's SID under \REGISTRY\USER,
    // and the simulator's registry events use this form.
    const std::wstring kernel_key = L"\\REGISTRY\\USER\\" + zqtest::ProcessUserSid() + L"\\" + registry.path();

    // The guard, alone: a new process waits for its answer.
    PortClient guard(IFS_GUARD_PORT_NAME, 2, [](const DRIVER_MESSAGE&, DRIVER_REPLY*) { return true; });
    ASSERT_EQ(guard.connect_result(), S_OK);
    PortClient second_guard(IFS_GUARD_PORT_NAME, 1, [](const DRIVER_MESSAGE&, DRIVER_REPLY*) { return true; });
    // Only one guard connection is accepted at a time; the second is refused with the
    // connection-limit error.
    EXPECT_EQ(second_guard.connect_result(), HRESULT_FROM_WIN32(ERROR_CONNECTION_COUNT_LIMIT));
    // Process 4000 is reported to the guard only, because no logger is connected yet.
    EXPECT_EQ(sim.Control(L"process|4000|100|\\Device\\HarddiskVolume1\\Downloads\\setup.exe"), L"ok");
    // Starting the registry watch is refused on the guard port.
    EXPECT_EQ(guard.Command(Command(ID_DRIVER_START_REGISTRY_WATCH, 12)), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));

    // The logger: answers new processes below the setup with a raw log, saves nothing itself.
    bool value_existed_when_asked = true;
    HKEY value_root = HKEY_CURRENT_USER;
    std::wstring value_key = registry.sub(L"App");
    // Only child 5001 is asked to be logged, with the setup 5000 as its original and its raw log
    // in the 5001 folder under 5000's folder.
    PortClient logger(IFS_LOGGER_PORT_NAME, 1, [&](const DRIVER_MESSAGE& m, DRIVER_REPLY* r) {
        if (m.Kind == ID_MSG_PROCESS && m.ProcessId == 5001) {
            r->Log = 1;
            r->OriginalSetupPid = 5000;
            std::wstring path = L"\\DosDevices\\" + root + L"\\5000\\5001\\log.txt";
            std::memcpy(r->RawLogPath, path.data(), path.size() * 2);
        }
        // Checks whether the value already exists at the moment it is asked about; the test later
        // expects it not to, which shows that the set happens only after the answer.
        if (m.Kind == ID_MSG_REGISTRY_SETVALUE) {
            DWORD size = 0;
            value_existed_when_asked = ::RegGetValueW(value_root, value_key.c_str(), L"Version", RRF_RT_ANY, nullptr,
                                                      nullptr, &size) == ERROR_SUCCESS;
        }
        return m.ProcessId != 6000;  // 6000 is never answered
    });
    ASSERT_EQ(logger.connect_result(), S_OK);
    DWORD logger_pid = ::GetCurrentProcessId();

    // A 7-byte command is refused and the full 12-byte one is accepted.
    EXPECT_EQ(logger.Command(Command(ID_DRIVER_START_REGISTRY_WATCH, 7)), HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(logger.Command(Command(ID_DRIVER_START_REGISTRY_WATCH, 12)), S_OK);
    // Process names with this suffix are not reported: process 5003 below never reaches the
    // logger, which gets five messages in all.
    EXPECT_EQ(logger.Command(Suffix(L"ZQ7Log.exe")), S_OK);
    EXPECT_EQ(logger.Command(AddProcess(5000, 0, 5000, root + L"\\5000\\log.txt")), S_OK);
    // A log path in C:\windows is refused, while the one under root above is accepted.
    EXPECT_EQ(logger.Command(AddProcess(5002, 0, 5002, L"C:\\windows\\log.txt")), HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER));

    EXPECT_EQ(sim.Control(L"process|5001|5000|\\Device\\HarddiskVolume1\\Setup\\child.exe"), L"ok");
    EXPECT_EQ(sim.Control(L"process|5003|5000|\\Device\\HarddiskVolume1\\Prog\\ZQ7Log.exe"), L"ok");
    EXPECT_EQ(sim.Control(L"setvalue|5000|" + kernel_key + L"\\App|Version|1.0"), L"ok");
    EXPECT_EQ(sim.Control(L"createkey|5001|" + kernel_key + L"\\New"), L"ok");
    std::wstring a = temp / L"a.txt", b = temp / L"b.txt", d1 = temp / L"dir1", d2 = temp / L"dir2";
    ::CreateDirectoryW(d1.c_str(), nullptr);
    EXPECT_EQ(sim.Control(L"write|5000|" + a + L"|content"), L"ok");
    // Process 4000 was never added, so its write appears in no raw log.
    EXPECT_EQ(sim.Control(L"write|4000|" + temp / L"unwatched.txt" + L"|x"), L"ok");
    EXPECT_EQ(sim.Control(L"rename|5000|" + a + L"|" + b), L"ok");
    EXPECT_EQ(sim.Control(L"rename|5000|" + d1 + L"|" + d2), L"ok");
    // Only the exit of the logged child 5001 reaches the logger, with Flag 1; the exit of setup
    // 5000 does not.
    EXPECT_EQ(sim.Control(L"exit|5001"), L"ok");
    EXPECT_EQ(sim.Control(L"exit|5000"), L"ok");
    auto started = std::chrono::steady_clock::now();
    // The logger never answers 6000, so this call returns only after the simulator has waited at
    // least 1.5 s for an answer.
    EXPECT_EQ(sim.Control(L"process|6000|5000|\\Device\\HarddiskVolume1\\Setup\\silent.exe"), L"ok");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500)) << "waited for the answer";

    DRIVER_STATUS status{};
    EXPECT_EQ(logger.Command(Command(ID_DRIVER_QUERY_STATUS, 20), &status, sizeof(status)), S_OK);
    EXPECT_EQ(status.LoggedFileCount, 1u);
    EXPECT_EQ(status.LoggerConnected, 1u);
    EXPECT_EQ(status.OpenRawLogCount, 1u) << "the setup's own log stays open";
    // Removing a process and stopping the watch close the setup's log, so the second status shows
    // 0 open raw logs.
    EXPECT_EQ(logger.Command(Command(ID_DRIVER_REMOVE_PROCESS, 12)), S_OK);
    EXPECT_EQ(logger.Command(Command(ID_DRIVER_STOP_WATCH, 12)), S_OK);
    EXPECT_EQ(logger.Command(Command(ID_DRIVER_QUERY_STATUS, 20), &status, sizeof(status)), S_OK);
    EXPECT_EQ(status.OpenRawLogCount, 0u);
    // The logger saw, in this order: the child (kind 2), the value (1), the key (5), the
    // child's end (2, Flag 1) and the unanswered process (2).
    auto to_logger = logger.WaitFor(5);
    // Disconnecting here produces the guard's third message, the logger going away.
    logger.Disconnect();

    ASSERT_EQ(to_logger.size(), 5u);
    EXPECT_EQ(to_logger[0].message.Kind, ID_MSG_PROCESS);
    EXPECT_EQ(to_logger[0].message.Flag, 0u);
    EXPECT_EQ(to_logger[0].message.ProcessId, 5001u);
    EXPECT_EQ(to_logger[0].message.ParentProcessId, 5000u);
    EXPECT_EQ(Name(to_logger[0].message.Name1), L"\\Device\\HarddiskVolume1\\Setup\\child.exe");
    // The new child was sent as a message that awaited an answer, while its exit at index 3 was
    // not.
    EXPECT_NE(to_logger[0].reply_length, 0u);
    EXPECT_EQ(to_logger[1].message.Kind, ID_MSG_REGISTRY_SETVALUE);
    EXPECT_EQ(Name(to_logger[1].message.Name1), L"Version");
    EXPECT_EQ(Name(to_logger[1].message.Name2), kernel_key + L"\\App");
    EXPECT_FALSE(value_existed_when_asked) << "the value is set only after the answer";
    EXPECT_EQ(to_logger[2].message.Kind, ID_MSG_REGISTRY_CREATEKEY);
    EXPECT_EQ(to_logger[2].message.ProcessId, 5001u);
    EXPECT_EQ(Name(to_logger[2].message.Name2), kernel_key + L"\\New");
    EXPECT_EQ(to_logger[3].message.Kind, ID_MSG_PROCESS);
    EXPECT_EQ(to_logger[3].message.Flag, 1u);
    EXPECT_EQ(to_logger[3].message.ProcessId, 5001u);
    EXPECT_EQ(to_logger[3].reply_length, 0u);
    EXPECT_EQ(to_logger[4].message.ProcessId, 6000u);

    // The guard saw the process while it was alone, then the logger coming and going.
    auto to_guard = guard.WaitFor(3);
    ASSERT_EQ(to_guard.size(), 3u);
    EXPECT_EQ(to_guard[0].message.Kind, ID_MSG_GUARD_NEWPROCESS);
    EXPECT_EQ(to_guard[0].message.ProcessId, 4000u);
    EXPECT_EQ(to_guard[0].message.ParentProcessId, 100u);
    EXPECT_EQ(Name(to_guard[0].message.Name1), L"\\Device\\HarddiskVolume1\\Downloads\\setup.exe");
    // A logger connecting is reported with Flag 0 and its pid in ProcessId; leaving is reported
    // with Flag 1 and the pid in ParentProcessId.
    EXPECT_EQ(to_guard[1].message.Kind, ID_MSG_LOGGER_ONOFF);
    EXPECT_EQ(to_guard[1].message.Flag, 0u);
    EXPECT_EQ(to_guard[1].message.ProcessId, logger_pid);
    EXPECT_EQ(to_guard[2].message.Kind, ID_MSG_LOGGER_ONOFF);
    EXPECT_EQ(to_guard[2].message.Flag, 1u);
    EXPECT_EQ(to_guard[2].message.ParentProcessId, logger_pid);

    // Registry changes happened after the answers; the raw logs hold exactly these bytes.
    DWORD size = 0;
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, value_key.c_str(), L"Version", RRF_RT_REG_SZ, nullptr, nullptr, &size),
              ERROR_SUCCESS);
    HKEY created = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, registry.sub(L"New").c_str(), 0, KEY_READ, &created), ERROR_SUCCESS);
    zq::unique_hkey created_owner(created);
    // Each raw log starts with "+" and the five-digit pids of the process and its parent, here
    // 5000 and 0; then come the written file and the old and new names of each rename in device
    // form.
    EXPECT_EQ(ReadUtf16File(root + L"\\5000\\log.txt"),
              L"+05000\\00000 \r\n" + a + L"\r\n<-" + zqtest::DeviceForm(a) + L"\r\n->" + zqtest::DeviceForm(b) + L"\r\n<#" +
                  zqtest::DeviceForm(d1) + L"\r\n#>" + zqtest::DeviceForm(d2) + L"\r\n");
    EXPECT_EQ(ReadUtf16File(root + L"\\5000\\5001\\log.txt"),
              L"+05001\\05000 \\Device\\HarddiskVolume1\\Setup\\child.exe\r\n");
    // No folder is made for the unanswered 6000.
    EXPECT_EQ(::GetFileAttributesW((root + L"\\5000\\6000").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A client that closes its port handle has left at once, as with the system's ports: the
// next client gets in straight away, and the status request (the driver's counters, then
// whether a guard is connected) no longer counts it.
TEST(IfsSmoke, AClosedClientLeavesItsPortAtOnce) {
    zqtest::TempDir temp;
    zqtest::IfsSimulator sim(temp.path());
    ASSERT_TRUE(sim.Running());
    struct Case {
        const wchar_t* port;
        const wchar_t* held;  // the status while the client is connected
    };
    // Per the comment above this test, the status reports the driver's counters and then whether a
    // guard is connected: a guard sets the last field to 1, and a logger sets the second.
    const Case cases[] = {{IFS_GUARD_PORT_NAME, L"ok|0|0|0|1"}, {IFS_LOGGER_PORT_NAME, L"ok|0|1|0|0"}};
    EXPECT_EQ(sim.Control(L"status"), L"ok|0|0|0|0");
    for (const Case& c : cases) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(testing::Message() << (c.port == cases[0].port ? "guard" : "logger") << " round " << round);
            HANDLE port = INVALID_HANDLE_VALUE;
            ASSERT_EQ(::FilterConnectCommunicationPort(c.port, 0, nullptr, 0, nullptr, &port), S_OK);
            EXPECT_EQ(sim.Control(L"status"), c.held);
            ::CloseHandle(port);
            EXPECT_EQ(sim.Control(L"status"), L"ok|0|0|0|0");
        }
    }
}

// Every transaction is answered, however many follow each other: each is served on a
// thread of its own, and a thread that never ran its work left its client waiting (here
// for the minute after which a request gives up).
TEST(IfsSmoke, EveryTransactionIsAnswered) {
    zqtest::TempDir temp;
    zqtest::IfsSimulator sim(temp.path());
    ASSERT_TRUE(sim.Running());
    // 2000 requests one after another, each expected to be answered with the idle status.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(sim.Control(L"status"), L"ok|0|0|0|0") << "request " << i;
}

// The cooperating setup takes its steps from its command line, or, started without
// arguments as the logger starts a setup, from the ".steps" file beside it: both give the
// same recording.
class CooperatingSetup : public ::testing::TestWithParam<bool> {};

TEST_P(CooperatingSetup, RealProcessIdsAndItsSteps) {
    const bool fromFile = GetParam();
    zqtest::TempDir temp;
    std::wstring root = temp / L"logs_raw";
    ::CreateDirectoryW(root.c_str(), nullptr);
    zqtest::IfsSimulator sim(root);
    ASSERT_TRUE(sim.Running());
    zqtest::ScratchKey registry;
    const std::wstring kernel_key = L"\\REGISTRY\\USER\\" + zqtest::ProcessUserSid() + L"\\" + registry.path();

    // Atomic because the answer runs on the client's thread while this thread sets the pid after
    // starting the setup.
    std::atomic<DWORD> setup_pid{0};
    PortClient logger(IFS_LOGGER_PORT_NAME, 1, [&](const DRIVER_MESSAGE& m, DRIVER_REPLY* r) {
        if (m.Kind == ID_MSG_PROCESS && m.ProcessId == setup_pid) {
            r->Log = 1;
            r->OriginalSetupPid = m.ProcessId;
            std::wstring path = L"\\DosDevices\\" + root + L"\\" + std::to_wstring(m.ProcessId) + L"\\log.txt";
            std::memcpy(r->RawLogPath, path.data(), path.size() * 2);
        }
        return true;
    });
    ASSERT_EQ(logger.connect_result(), S_OK);
    ASSERT_EQ(logger.Command(Command(ID_DRIVER_START_REGISTRY_WATCH, 12)), S_OK);

    std::wstring f = temp / L"f.txt", g = temp / L"g.txt";
    std::wstring exe = zqtest::test_dir() + L"\\ifs_fixture_setup.exe";
    std::wstring command = L"\"" + exe + L"\" write \"" + f + L"\" hello setvalue \"" + kernel_key +
                           L"\" Path C:\\App rename \"" + f + L"\" \"" + g + L"\"";
    if (fromFile) {
        // Under a setup's name, with comments, an empty line and a blank in a path.
        exe = temp / L"tidy setup.exe";
        ASSERT_TRUE(::CopyFileW((zqtest::test_dir() + L"\\ifs_fixture_setup.exe").c_str(), exe.c_str(), FALSE));
        const std::wstring steps = L"# what the setup does\r\nwrite|" + f + L"|hello\r\n\r\nsetvalue|" + kernel_key +
                                   L"|Path|C:\\App\nrename|" + f + L"|" + g + L"\r\n";
        // The first call counts the terminating null, hence the - 1 for the string length; the
        // second call writes size + 1 units so that the null also fits.
        std::string utf8(static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, steps.c_str(), -1, nullptr, 0, nullptr,
                                                                   nullptr)) - 1, '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, steps.c_str(), -1, utf8.data(), static_cast<int>(utf8.size() + 1), nullptr,
                              nullptr);
        // The steps file is UTF-8 with a byte order mark, and its content mixes CRLF, a bare LF, a
        // comment line and an empty line.
        ASSERT_TRUE(zqtest::write_file(temp / L"tidy setup.steps", "\xEF\xBB\xBF" + utf8));
        command = L"\"" + exe + L"\"";
    }
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // Started suspended, so setup_pid is set and the log folder exists before the setup's first
    // event reaches the answer callback.
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                                 &si, &pi));
    zq::unique_handle process(pi.hProcess), thread(pi.hThread);
    setup_pid = pi.dwProcessId;
    ::CreateDirectoryW((root + L"\\" + std::to_wstring(pi.dwProcessId)).c_str(), nullptr);
    ::ResumeThread(pi.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
    DWORD exit_code = 1;
    ::GetExitCodeProcess(process.get(), &exit_code);
    EXPECT_EQ(exit_code, 0u);
    // Stopping the watch before waiting; the writes and renames reach the raw log, not the port,
    // so exactly two messages are expected.
    ASSERT_EQ(logger.Command(Command(ID_DRIVER_STOP_WATCH, 12)), S_OK);
    auto received = logger.WaitFor(2);
    logger.Disconnect();

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message.Kind, ID_MSG_PROCESS);
    EXPECT_EQ(received[0].message.ProcessId, pi.dwProcessId);
    EXPECT_EQ(received[0].message.ParentProcessId, ::GetCurrentProcessId());
    EXPECT_EQ(Name(received[0].message.Name1), zqtest::DeviceForm(exe));
    EXPECT_EQ(received[1].message.Kind, ID_MSG_REGISTRY_SETVALUE);
    EXPECT_EQ(Name(received[1].message.Name1), L"Path");

    wchar_t head[32];
    ::swprintf(head, 32, L"+%05lu\\%05lu ", pi.dwProcessId % 100000, ::GetCurrentProcessId() % 100000);
    EXPECT_EQ(ReadUtf16File(root + L"\\" + std::to_wstring(pi.dwProcessId) + L"\\log.txt"),
              head + zqtest::DeviceForm(exe) + L"\r\n" + f + L"\r\n<-" + zqtest::DeviceForm(f) + L"\r\n->" + zqtest::DeviceForm(g) + L"\r\n");
    wchar_t value[32] = {};
    DWORD size = sizeof(value);
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, registry.path().c_str(), L"Path", RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, L"C:\\App");
    EXPECT_EQ(::GetFileAttributesW(g.c_str()) != INVALID_FILE_ATTRIBUTES, true);
}

INSTANTIATE_TEST_SUITE_P(CommandLineOrStepsFile, CooperatingSetup, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the two cases StepsFile and CommandLine instead of the
                             // default 0 and 1.
                             return std::string(info.param ? "StepsFile" : "CommandLine");
                         });

}  // namespace
