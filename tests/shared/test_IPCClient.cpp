// Named queues: delivery, answers, time-outs, the thread limit, refusal of a second
// server, malformed requests, idle and unknown senders, the setup-path message and the
// main program's handler.
#include "IPCClient.h"
#include "text_helpers.h"

#include "global.h"
#include "vurn_INI.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "win_handles.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// A name no other test or run uses, so queues of different tests do not collide.
std::wstring unique_queue() { return L"ZqTestQueue_" + zqtest::unique_suffix(); }

// Destroys the queue when the test ends, also after a failed assertion.
struct QueueGuard {
    std::wstring name;
    // The result is ignored, so a queue the test has already destroyed causes no failure here.
    ~QueueGuard() { Ipc_DestroyQueue(name); }
};

// Waits until pred holds, at most timeoutMs.
template <typename Pred>
bool eventually(Pred pred, DWORD timeoutMs = 5000) {
    // The predicate is checked before the time is, so one that holds at once succeeds even with a
    // time-out of 0; it is retried every 10 ms.
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!pred()) {
        if (::GetTickCount64() > end) return false;
        ::Sleep(10);
    }
    return true;
}

// The answer stays 0 when the send fails, so callers that must tell failure from an answer of 0
// pass ok.
uint32_t send_u32(const std::wstring& queue, uint32_t id, DWORD timeoutMs, bool* ok = nullptr) {
    uint32_t answer = 0;
    const bool sent = Ipc_SendMessage(queue, &id, sizeof(id), &answer, sizeof(answer), timeoutMs);
    if (ok) *ok = sent;
    return answer;
}

// Counts dispatches of WM_APP + 7; a global, because the window procedure cannot capture anything.
std::atomic<int> pump_seen{0};

LRESULT CALLBACK pump_window_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_APP + 7) ++pump_seen;
    return ::DefWindowProcW(h, msg, w, l);
}

} // namespace

// The handler answers with the id plus one, so 992 must come back as 993, and it sees the name of
// the queue it serves.
TEST(IPCClient, AnswerComesBackFromTheHandler) {
    QueueGuard q{unique_queue()};
    std::wstring seenQueue;
    ASSERT_TRUE(Ipc_CreateQueue(q.name, [&](const std::wstring& name, const BYTE* msg, DWORD len, BYTE* answer,
                                            DWORD answerLen) {
        seenQueue = name;
        if (len == 4 && answerLen == 4) {
            const uint32_t v = Ipc_MessageId(msg, len) + 1;
            std::memcpy(answer, &v, 4);
        }
    }));
    bool ok = false;
    EXPECT_EQ(send_u32(q.name, 992, 1000, &ok), 993u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(seenQueue, q.name);
}

TEST(IPCClient, MessageWithoutAnswerIsDeliveredAndHandled) {
    QueueGuard q{unique_queue()};
    std::atomic<uint32_t> got{0};
    // Starts at 99, so that seeing 0 proves the handler was given a zero-length answer buffer.
    std::atomic<DWORD> gotAnswerLen{99};
    ASSERT_TRUE(Ipc_CreateQueue(q.name, [&](const std::wstring&, const BYTE* msg, DWORD len, BYTE*, DWORD answerLen) {
        gotAnswerLen = answerLen;
        got = Ipc_MessageId(msg, len);
    }));
    const uint32_t id = ID_GUARD_CLOSE;
    // The send returns once the message is delivered; the handler may run after that, hence the
    // wait that follows.
    EXPECT_TRUE(Ipc_SendMessage(q.name, &id, sizeof(id), nullptr, 0, INFINITE));
    EXPECT_TRUE(eventually([&] { return got.load() == ID_GUARD_CLOSE; }));
    EXPECT_EQ(gotAnswerLen.load(), 0u);
}

// Both a question and a plain message to a queue that never existed fail.
TEST(IPCClient, MissingQueueFailsAtOnce) {
    const ULONGLONG start = ::GetTickCount64();
    bool ok = true;
    EXPECT_EQ(send_u32(unique_queue(), 992, INFINITE, &ok), 0u);
    EXPECT_FALSE(ok);
    const uint32_t id = 995;
    EXPECT_FALSE(Ipc_SendMessage(unique_queue(), &id, 4, nullptr, 0, INFINITE));
    // Neither waits for a queue that may come later: both end without a wait of their own.
    EXPECT_LT(::GetTickCount64() - start, 5000u);
}

// The handler sleeps 8 seconds, but the sender's 300 ms time-out ends the call without an answer,
// well before 6 seconds pass.
TEST(IPCClient, SlowAnswerTimesOut) {
    QueueGuard q{unique_queue()};
    ASSERT_TRUE(Ipc_CreateQueue(q.name, [](const std::wstring&, const BYTE*, DWORD, BYTE* answer, DWORD answerLen) {
        ::Sleep(8000);
        if (answerLen == 4) answer[0] = 1;
    }));
    const ULONGLONG start = ::GetTickCount64();
    bool ok = true;
    EXPECT_EQ(send_u32(q.name, 992, 300, &ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_LT(::GetTickCount64() - start, 6000u) << "ended at its time-out, not with the answer";
}

TEST(IPCClient, SecondServerOfTheSameNameIsRefused) {
    QueueGuard q{unique_queue()};
    // The second creation in this process is refused while the first one holds the name.
    ASSERT_TRUE(Ipc_CreateQueue(q.name, nullptr));
    EXPECT_FALSE(Ipc_CreateQueue(q.name, nullptr));
    // Another creator, as another process would do it, gets no instance either.
    const std::wstring path = L"\\\\.\\pipe\\" + q.name;
    // Even a direct pipe creation under the queue's name gets no instance.
    zq::unique_file other(::CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE,
                                             PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr));
    EXPECT_FALSE(other);

    // A name already held elsewhere cannot be taken.
    const std::wstring taken = unique_queue();
    // A pipe already created under a name by direct call makes Ipc_CreateQueue refuse that name.
    zq::unique_file squatter(::CreateNamedPipeW((L"\\\\.\\pipe\\" + taken).c_str(), PIPE_ACCESS_DUPLEX,
                                                PIPE_TYPE_MESSAGE, PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr));
    ASSERT_TRUE(squatter);
    EXPECT_FALSE(Ipc_CreateQueue(taken, nullptr));

    // After destruction the name is free again.
    EXPECT_TRUE(Ipc_DestroyQueue(q.name));
    // Destroying twice reports false the second time.
    EXPECT_FALSE(Ipc_DestroyQueue(q.name));
    EXPECT_TRUE(Ipc_CreateQueue(q.name, nullptr));
}

// Each handler waits up to 5 seconds until 16 have been inside at once, so most reaches 16 only if
// 16 handlers really run side by side. The senders' 10-second time-out leaves room for this.
TEST(IPCClient, SixteenHandlersRunAtOnce) {
    QueueGuard q{unique_queue()};
    std::mutex m;
    std::condition_variable cv;
    int inside = 0;
    int most = 0;
    ASSERT_TRUE(Ipc_CreateQueue(q.name, [&](const std::wstring&, const BYTE*, DWORD, BYTE* answer, DWORD answerLen) {
        std::unique_lock lock(m);
        most = std::max(most, ++inside);
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return most >= 16; });
        --inside;
        // The first byte is 1 and the others stay 0, so the little-endian answer reads as 1.
        if (answerLen) answer[0] = 1;
    }));
    std::atomic<int> answered{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 16; ++i)
        senders.emplace_back([&] {
            if (send_u32(q.name, 992, 10000) == 1) ++answered;
        });
    for (auto& t : senders) t.join();
    EXPECT_EQ(most, 16);
    EXPECT_EQ(answered.load(), 16);
}

TEST(IPCClient, MalformedRequestsAreIgnored) {
    QueueGuard q{unique_queue()};
    std::atomic<int> calls{0};
    ASSERT_TRUE(Ipc_CreateQueue(
        q.name, [&](const std::wstring&, const BYTE*, DWORD, BYTE*, DWORD) { ++calls; }, 2, 64));
    const std::wstring path = L"\\\\.\\pipe\\" + q.name;
    // Opens the raw pipe, retrying for about five seconds while every instance is busy, switches
    // to message mode, writes the bytes and never reads a reply.
    auto raw_send = [&](const std::vector<BYTE>& bytes) {
        zq::unique_file pipe;
        for (int i = 0; i < 50 && !pipe; ++i) {
            ::WaitNamedPipeW(path.c_str(), 100);
            pipe.reset(::CreateFileW(path.c_str(), GENERIC_READ | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
        }
        ASSERT_TRUE(pipe);
        DWORD mode = PIPE_READMODE_MESSAGE;
        ::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr);
        DWORD written = 0;
        ::WriteFile(pipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    };
    // An 8-byte header, a 4-byte value and then the answer length, followed by bodyLen zero bytes.
    auto frame = [](uint32_t magic, uint32_t answerLen, size_t bodyLen) {
        std::vector<BYTE> f(8 + bodyLen, 0);
        std::memcpy(f.data(), &magic, 4);
        std::memcpy(f.data() + 4, &answerLen, 4);
        return f;
    };
    // Each frame breaks one rule, and none of them may reach the handler.
    const std::vector<BYTE> bad[] = {
        {1, 2, 3},                 // shorter than a header
        frame(0x12345678, 0, 4),   // wrong header
        frame(0x51495A51, 0, 2),   // body shorter than an id
        frame(0x51495A51, 0, 65),  // longer than the queue takes
        frame(0x51495A51, 999, 4), // asks for too large an answer
    };
    for (const auto& b : bad) raw_send(b);
    const uint32_t id = 994;
    EXPECT_TRUE(Ipc_SendMessage(q.name, &id, 4, nullptr, 0, 5000));
    EXPECT_TRUE(eventually([&] { return calls.load() == 1; }));
    ::Sleep(100);
    // Still 1 after a further 100 ms, so no late call came from the bad frames.
    EXPECT_EQ(calls.load(), 1);
}

TEST(IPCClient, QueueGrantsClientsNoRightToAddInstances) {
    QueueGuard q{unique_queue()};
    ASSERT_TRUE(Ipc_CreateQueue(q.name, nullptr, 1));
    zq::unique_file pipe(::CreateFileW((L"\\\\.\\pipe\\" + q.name).c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                                       0, nullptr));
    ASSERT_TRUE(pipe);
    PSECURITY_DESCRIPTOR sd = nullptr;
    // Opened with READ_CONTROL only, to read the access list; the test is skipped where pipes give
    // no security information.
    if (::GetSecurityInfo(pipe.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                          &sd) != ERROR_SUCCESS)
        GTEST_SKIP() << "no security information for pipes here";
    zq::unique_hlocal owner(sd);
    LPWSTR text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                       &text, nullptr));
    zq::unique_hlocal textOwner(text);
    const std::wstring dacl = text;
    // Authenticated users have some entry, but neither they nor everyone (WD) are granted generic
    // all (GA), which would include the right to create further instances of the pipe.
    EXPECT_NE(dacl.find(L";;;AU)"), std::wstring::npos) << dacl;
    EXPECT_EQ(dacl.find(L"(A;;GA;;;AU)"), std::wstring::npos) << dacl;
    EXPECT_EQ(dacl.find(L"(A;;GA;;;WD)"), std::wstring::npos) << dacl;
}

TEST(IPCClient, WaitingSenderKeepsWindowMessagesFlowing) {
    // The handler posts to the sender's window while the sender waits for the answer. A
    // pumping sender dispatches it before the answer comes (the handler waits for that); one
    // that does not pump leaves it queued however long the handler takes.
    static std::atomic<HWND> window{nullptr};
    static std::atomic<bool> expectPump{false};
    QueueGuard q{unique_queue()};
    ASSERT_TRUE(Ipc_CreateQueue(q.name, [](const std::wstring&, const BYTE*, DWORD, BYTE* answer, DWORD answerLen) {
        ::PostMessageW(window.load(), WM_APP + 7, 0, 0);
        if (expectPump.load()) {
            for (int waited = 0; pump_seen.load() == 0 && waited < 10000; waited += 10) ::Sleep(10);
        } else {
            ::Sleep(300);
        }
        if (answerLen) answer[0] = 1;
    }));
    pump_seen = 0;
    WNDCLASSW wc{};
    wc.lpfnWndProc = pump_window_proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZqTestIpcPump";
    ::RegisterClassW(&wc);
    // A message-only window, which is enough to receive posted messages.
    window = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(window.load());
    // First without pumping, where the handler only sleeps, then with pumping, where the handler
    // waits until the message has been dispatched.
    for (bool pump : {false, true}) {
        pump_seen = 0;
        expectPump = pump;
        const uint32_t id = 992;
        uint32_t answer = 0;
        // The last argument chooses whether the sender dispatches window messages while it waits.
        EXPECT_TRUE(Ipc_SendMessage(q.name, &id, 4, &answer, 4, 30000, pump));
        EXPECT_EQ(pump_seen.load(), pump ? 1 : 0) << "pump=" << pump;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    }
    ::DestroyWindow(window.load());
}

TEST(IPCClient, SetupPathMessage) {
    struct Case {
        std::wstring path;
        bool fits;
    };
    // The length limit is 255 characters: 3 + 252 fits, 3 + 253 does not.
    const Case cases[] = {
        {L"C:\\Setups\\setup.exe", true},
        {L"", true},
        {L"C:\\" + std::wstring(252, L'a'), true},  // 255 characters
        {L"C:\\" + std::wstring(253, L'a'), false}, // 256 characters
        {L"C:\\bad\xD800.exe", false},              // no code page has a lone surrogate
    };
    for (const auto& c : cases) {
        std::vector<BYTE> msg;
        EXPECT_EQ(Ipc_BuildSetupMessage(c.path, msg), c.fits) << c.path.size();
        if (!c.fits) {
            EXPECT_TRUE(msg.empty());
            continue;
        }
        ASSERT_EQ(msg.size(), IPC_SETUP_MESSAGE_SIZE);
        // The message is read from 260 bytes; its id is 991.
        EXPECT_EQ(Ipc_MessageId(msg.data(), 260), 991u);
        // The length byte at offset 4 holds the character count, which equals the byte count here.
        EXPECT_EQ(msg[4], c.path.size());
        // Everything after the path is zero.
        for (size_t i = 5 + c.path.size(); i < msg.size(); ++i) ASSERT_EQ(msg[i], 0) << i;
        std::wstring back;
        EXPECT_TRUE(Ipc_ReadSetupMessage(msg.data(), 260, back));
        EXPECT_EQ(back, c.path);
    }
    // Only on code page 1252: an umlaut converts, Chinese characters do not.
    if (::GetACP() == 1252) {
        std::vector<BYTE> msg;
        EXPECT_TRUE(Ipc_BuildSetupMessage(L"C:\\D\x00FC"
                                          L"rer\\setup.exe",
                                          msg));
        EXPECT_FALSE(Ipc_BuildSetupMessage(L"C:\\\x4E2D\x6587\\setup.exe", msg));
    }

    std::vector<BYTE> good;
    ASSERT_TRUE(Ipc_BuildSetupMessage(L"C:\\x.exe", good));
    std::wstring out;
    // One byte short of the full size is refused.
    EXPECT_FALSE(Ipc_ReadSetupMessage(good.data(), 259, out));
    auto wrongId = good;
    wrongId[0] = 0xE0;
    // A changed id byte is refused.
    EXPECT_FALSE(Ipc_ReadSetupMessage(wrongId.data(), 260, out));
    auto zeroInside = good;
    zeroInside[6] = 0;
    // Offset 5 holds 'C' and offset 6 the colon, so this puts a zero inside the declared length,
    // which is refused.
    EXPECT_FALSE(Ipc_ReadSetupMessage(zeroInside.data(), 260, out));
}

TEST(IPCClient, SetupPathReachesTheLoggerQueue) {
    // The queue takes the logger channel's name, so Ipc_SendSetupPath reaches this handler.
    QueueGuard q{Ipc_LogChannelName()};
    std::mutex m;
    std::wstring received;
    ASSERT_TRUE(Ipc_CreateQueue(q.name, [&](const std::wstring&, const BYTE* msg, DWORD len, BYTE*, DWORD) {
        std::wstring path;
        if (Ipc_ReadSetupMessage(msg, len, path)) {
            std::lock_guard lock(m);
            received = path;
        }
    }));
    EXPECT_TRUE(Ipc_SendSetupPath(L"C:\\Downloads\\setup.exe"));
    // 300 characters do not fit into the message, so nothing is sent.
    EXPECT_FALSE(Ipc_SendSetupPath(std::wstring(300, L'x')));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(m);
        return received == L"C:\\Downloads\\setup.exe";
    }));
}

namespace {

// Stand-in guards served by this process stand for the guard program: this program file.
std::wstring this_program() { return App_ModuleFileName(); }

// A stand-in guard queue of this user answering 992 with a fixed value.
struct FakeGuard {
    // The queue is created under the guard channel name, and created records whether that worked.
    explicit FakeGuard(uint32_t value) {
        created = Ipc_CreateQueue(Ipc_GuardChannelName(), [value](const std::wstring&, const BYTE* msg, DWORD len,
                                                                  BYTE* answer, DWORD answerLen) {
            if (Ipc_IsMessage(msg, len, ID_GUARD_ARE_YOU_ALIVE, 4) && answerLen == 4) std::memcpy(answer, &value, 4);
        });
    }
    // Destroys the channel by name even if creation failed.
    ~FakeGuard() { Ipc_DestroyQueue(Ipc_GuardChannelName()); }
    bool created = false;
};

// Services with no main window, naming this program as the guard so that the fake guards qualify.
struct NoWindow final : MainIpcServices {
    HWND MainWindow() const override { return nullptr; }
    std::wstring GuardProgram() const override { return this_program(); }
};

// Copies at most four bytes of the id and pads with zeros; a length of 2 keeps only the id's two
// low bytes.
std::vector<BYTE> id_message(uint32_t id, DWORD length = 4) {
    std::vector<BYTE> m(length, 0);
    std::memcpy(m.data(), &id, std::min<DWORD>(4, length));
    return m;
}

} // namespace

TEST(IPCClient, GuardClientCalls) {
    // Without a guard queue the question gives 0 and the close message fails.
    EXPECT_EQ(Ipc_QueryGuardAlive(this_program()), 0u);
    EXPECT_FALSE(Ipc_SendGuardClose(this_program()));
    FakeGuard guard(1);
    ASSERT_TRUE(guard.created);
    EXPECT_EQ(Ipc_QueryGuardAlive(this_program()), 1u);
    EXPECT_TRUE(Ipc_SendGuardClose(this_program()));
    // The guard is ZQ7Guard.exe of the program folder, which this program is not.
    EXPECT_EQ(Ipc_GuardProgram(), App_System().ProgramFolder + L"\\ZQ7Guard.exe");
    // The calls without an argument ask for ZQ7Guard.exe in the program folder; the fake queue is
    // served by this program instead, so they give 0 and false.
    EXPECT_EQ(Ipc_QueryGuardAlive(), 0u);
    EXPECT_FALSE(Ipc_SendGuardClose());
}

TEST(IPCClient, MainHandlerKeepsOrRemovesTheGuardAutostart) {
    zqtest::OverrideHKLM hklm;
    const NoWindow none;
    struct Case {
        uint32_t id;
        DWORD length;
        int guardAnswer; // -1: no guard queue
        bool autostartKept;
    };
    // A report only removes the autostart when the guard is gone or answers 0; other ids and wrong
    // lengths leave it alone.
    const Case cases[] = {
        {993, 4, 1, true},   // guard answers: keep
        {993, 4, -1, false}, // guard gone: remove
        {993, 4, 0, false},  // guard answers 0: remove
        {994, 4, -1, true},  // new log: ignored
        {993, 8, -1, true},  // malformed 993: ignored
        {993, 2, -1, true},
        {991, 4, -1, true},
    };
    for (const auto& c : cases) {
        // Set again in each case, since a previous case may have removed it.
        ASSERT_TRUE(Guard_SetAutostart());
        std::unique_ptr<FakeGuard> guard;
        // A negative answer means no guard queue at all.
        if (c.guardAnswer >= 0) guard = std::make_unique<FakeGuard>(static_cast<uint32_t>(c.guardAnswer));
        const auto msg = id_message(c.id, c.length);
        MainIpc_HandleMessage(msg.data(), c.length, none);
        EXPECT_EQ(Guard_AutostartExists(), c.autostartKept) << c.id << "/" << c.length << "/" << c.guardAnswer;
    }
    Guard_RemoveAutostart();
}

TEST(IPCClient, MainHandlerPostsTheRefreshToTheWindowThread) {
    zqtest::OverrideHKLM hklm;
    FakeGuard guard(1);
    ASSERT_TRUE(guard.created);
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    MainIpcWindowRef ref;
    // A second creation is refused below, while this queue holds the main channel name.
    ASSERT_TRUE(MainIpc_CreateQueue(ref));
    struct Cleanup {
        HWND w;
        ~Cleanup() {
            MainIpc_DestroyQueue();
            ::DestroyWindow(w);
        }
    } cleanup{window};
    EXPECT_FALSE(MainIpc_CreateQueue(ref));

    // Counts the refresh messages that arrive at the window within ms, removing them as it goes.
    auto refreshes_within = [&](DWORD ms) {
        int count = 0;
        const ULONGLONG end = ::GetTickCount64() + ms;
        while (::GetTickCount64() < end) {
            MSG msg;
            while (::PeekMessageW(&msg, window, WM_ZQ_GUARD_STATE_CHANGED, WM_ZQ_GUARD_STATE_CHANGED, PM_REMOVE))
                ++count;
            ::Sleep(10);
        }
        return count;
    };
    const uint32_t id = ID_GUARD_REPORT_ONOFF_TOMAINEXE;
    // Before the main window exists there is nothing to refresh.
    ASSERT_TRUE(Ipc_SendMessage(IPC_MAIN_CHANNEL, &id, 4, nullptr, 0, INFINITE));
    // The ref has no window yet, so the report posts nothing.
    EXPECT_EQ(refreshes_within(800), 0);
    ref.Set(window);
    ASSERT_TRUE(Ipc_SendMessage(IPC_MAIN_CHANNEL, &id, 4, nullptr, 0, INFINITE));
    // Exactly one refresh per report.
    EXPECT_EQ(refreshes_within(1500), 1);
    const uint32_t other = ID_NEW_INSTALLATION_LOG;
    ASSERT_TRUE(Ipc_SendMessage(IPC_MAIN_CHANNEL, &other, 4, nullptr, 0, INFINITE));
    // Any other id posts no refresh.
    EXPECT_EQ(refreshes_within(500), 0);
}

namespace {

// The peer program in the test folder, quoted, followed by its arguments.
std::wstring peer(const std::wstring& arguments) {
    return L"\"" + zqtest::test_dir() + L"\\zq_ipc_peer.exe\" " + arguments;
}

} // namespace

TEST(IPCClient, AnotherProcessSendsAndAsks) {
    QueueGuard q{unique_queue()};
    std::atomic<uint32_t> got{0};
    ASSERT_TRUE(Ipc_CreateQueue(q.name, [&](const std::wstring&, const BYTE* msg, DWORD len, BYTE* answer,
                                            DWORD answerLen) {
        // A question, with a 4-byte answer buffer, is answered 42; a plain message records its id.
        if (answerLen == 4) {
            const uint32_t v = 42;
            std::memcpy(answer, &v, 4);
        } else {
            got = Ipc_MessageId(msg, len);
        }
    }));
    // The peer exits with the answer, so 42 shows it came back across processes.
    EXPECT_EQ(Proc_RunAndWait(peer(L"ask " + q.name), zqtest::test_dir(), SW_HIDE, 20000), 42);
    EXPECT_EQ(Proc_RunAndWait(peer(L"send " + q.name + L" 994"), zqtest::test_dir(), SW_HIDE, 20000), 0);
    EXPECT_TRUE(eventually([&] { return got.load() == 994; }));
    // The name is ours: another process cannot receive on it.
    EXPECT_EQ(Proc_RunAndWait(peer(L"serve " + q.name + L" 0"), zqtest::test_dir(), SW_HIDE, 20000), 3);
}

// The peer serves the guard channel for up to 20 seconds and answers 1, the peer's default.
TEST(IPCClient, GuardInAnotherProcessAnswersUntilItEnds) {
    const std::wstring guard = zqtest::test_dir() + L"\\zq_ipc_peer.exe";
    DWORD pid = 0;
    // STILL_ACTIVE means the peer was started and was still running when the call returned.
    ASSERT_EQ(Proc_RunNoWait(peer(L"serve " + Ipc_GuardChannelName() + L" 20000"), zqtest::test_dir(), SW_HIDE, pid),
              STILL_ACTIVE);
    zq::unique_handle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    ASSERT_TRUE(process);
    // The peer needs time to create its queue, hence the retries for up to 10 seconds.
    EXPECT_TRUE(eventually([&] { return Ipc_QueryGuardAlive(guard) == 1; }, 10000));
    // The close message ends it.
    EXPECT_TRUE(Ipc_SendGuardClose(guard));
    // The close message made the peer end before its 20 seconds ran out.
    ASSERT_EQ(::WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
    // After it ends, the question gives 0 and the close finds no receiver.
    EXPECT_EQ(Ipc_QueryGuardAlive(guard), 0u);
    EXPECT_FALSE(Ipc_SendGuardClose(guard));
}

namespace {

// Stand-in guard queues of this user: one that answers at once, one that answers too late
// and one whose every receiving thread is held by other senders.
class StandInGuard {
public:
    enum class Kind { Answers, Slow, Busy };
    // A manual-reset event, unsignaled, that holds the Busy handlers until the destructor sets it.
    StandInGuard(Kind kind, uint32_t value) : kind_(kind), release_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        created = Ipc_CreateQueue(Ipc_GuardChannelName(), [this, value](const std::wstring&, const BYTE* msg,
                                                                        DWORD len, BYTE* answer, DWORD answerLen) {
            // Only the 4-byte question with a 4-byte answer buffer is handled; anything else is
            // ignored.
            if (!Ipc_IsMessage(msg, len, ID_GUARD_ARE_YOU_ALIVE, 4) || answerLen != 4) return;
            // 1.5 seconds, longer than the question waits.
            if (kind_ == Kind::Slow) ::Sleep(1500);
            // Each held handler counts itself and waits for the release or for 15 seconds.
            if (kind_ == Kind::Busy) {
                ++held_;
                ::WaitForSingleObject(release_.get(), 15000);
            }
            std::memcpy(answer, &value, 4);
        });
        // For Busy, one sender thread per receiving thread; the guard counts as created only once
        // all of them are held.
        if (created && kind_ == Kind::Busy) {
            for (DWORD i = 0; i < IPC_MAX_THREADS; ++i)
                holders_.emplace_back([] { send_u32(Ipc_GuardChannelName(), ID_GUARD_ARE_YOU_ALIVE, 20000); });
            created = eventually([this] { return held_.load() == static_cast<int>(IPC_MAX_THREADS); }, 10000);
        }
    }
    // The release comes before the joins, otherwise each holder would wait until its 15 seconds
    // ran out.
    ~StandInGuard() {
        ::SetEvent(release_.get());
        for (auto& t : holders_) t.join();
        Ipc_DestroyQueue(Ipc_GuardChannelName());
    }
    StandInGuard(const StandInGuard&) = delete;
    StandInGuard& operator=(const StandInGuard&) = delete;
    bool created = false;

private:
    Kind kind_;
    zq::unique_handle release_;
    std::atomic<int> held_{0};
    std::vector<std::thread> holders_;
};

// Names the reach so that a mismatch shows as readable text.
const char* reach_name(GuardReach reach) {
    switch (reach) {
    case GuardReach::Answered: return "answered";
    case GuardReach::NotRunning: return "not running";
    case GuardReach::Unknown: return "unknown";
    case GuardReach::Stranger: return "stranger";
    }
    return "?";
}

} // namespace

TEST(IPCClient, GuardQueryTellsAMissingGuardFromOneThatCannotAnswer) {
    zqtest::OverrideHKLM hklm;
    const NoWindow none;
    using Kind = StandInGuard::Kind;
    struct Case {
        const char* what;
        bool guardQueue;
        Kind kind;
        uint32_t value;
        GuardReach reach;
        bool autostartKept;
    };
    // A missing guard is NotRunning; a slow or busy guard is Unknown. Only the Answered cases give
    // a value, and only a missing guard or an answer of 0 removes the autostart.
    const Case cases[] = {
        {"no guard", false, Kind::Answers, 0, GuardReach::NotRunning, false},
        {"guard answers 1", true, Kind::Answers, 1, GuardReach::Answered, true},
        {"guard answers 0", true, Kind::Answers, 0, GuardReach::Answered, false},
        {"guard too slow", true, Kind::Slow, 1, GuardReach::Unknown, true},
        {"every instance busy", true, Kind::Busy, 1, GuardReach::Unknown, true},
    };
    const auto report = id_message(ID_GUARD_REPORT_ONOFF_TOMAINEXE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Guard_SetAutostart());
        std::unique_ptr<StandInGuard> guard;
        if (c.guardQueue) {
            guard = std::make_unique<StandInGuard>(c.kind, c.value);
            ASSERT_TRUE(guard->created);
        }
        const GuardAliveAnswer got = Ipc_AskGuardAlive(this_program());
        EXPECT_STREQ(reach_name(got.reach), reach_name(c.reach));
        EXPECT_EQ(got.value, c.reach == GuardReach::Answered ? c.value : 0u);
        // The simple query gives the answered value and 0 in every other case.
        EXPECT_EQ(Ipc_QueryGuardAlive(this_program()), c.reach == GuardReach::Answered ? c.value : 0u);
        // The report checks the guard again and decides on the autostart from what it finds.
        MainIpc_HandleMessage(report.data(), 4, none);
        EXPECT_EQ(Guard_AutostartExists(), c.autostartKept);
    }
    Guard_RemoveAutostart();
}

namespace {

// Copies of the second process under the names and in the folders of the cases.
class PeerCopies {
public:
    // rest: path below the scratch folder; the folders on the way are created.
    std::wstring Add(const std::wstring& rest) {
        // Each folder below the scratch folder is created in turn; the search starts after the
        // scratch folder's own path, and failures for folders that exist already are ignored.
        // "sub\\ZQ7Guard.exe" creates <scratch>\sub.
        std::wstring path = dir_ / rest;
        for (size_t at = path.find(L'\\', dir_.path().size() + 1); at != std::wstring::npos;
             at = path.find(L'\\', at + 1))
            ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
        // An empty result tells the caller the copy failed.
        if (!::CopyFileW((zqtest::test_dir() + L"\\zq_ipc_peer.exe").c_str(), path.c_str(), FALSE)) return {};
        return path;
    }
    const std::wstring& folder() const { return dir_.path(); }

private:
    zqtest::TempDir dir_;
};

// The peer copy's send command: exit 0 when delivered, 1 when not.
int64_t send_from(const std::wstring& exe, const std::wstring& queue, uint32_t id) {
    return Proc_RunAndWait(L"\"" + exe + L"\" send " + queue + L" " + std::to_wstring(id), zqtest::test_dir(),
                           SW_HIDE, 30000);
}

} // namespace

namespace {

// Falls back to the given path when the conversion fails or the result does not fit; a return of
// MAX_PATH or more is the size the call would need.
std::wstring short_path(const std::wstring& path) {
    wchar_t buf[MAX_PATH];
    const DWORD n = ::GetShortPathNameW(path.c_str(), buf, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(buf, n) : path;
}

} // namespace

TEST(IPCClient, PeerCheckAcceptsOurProgramsInTheProgramFolderOnly) {
    PeerCopies copies;
    enum class Folder { AsIs, Upper, Short }; // how the trusted folder is written
    struct Case {
        const wchar_t* sender; // below the scratch folder; empty: the original in the test folder
        Folder folder;
        bool accepted;
    };
    const Case cases[] = {
        {L"ZQ7Guard.exe", Folder::AsIs, true},
        {L"zq7log.EXE", Folder::AsIs, true},  // names compare case-insensitively
        {L"Helper.exe", Folder::Upper, true}, // and so do folders
        {L"ZQ7.exe", Folder::Short, true},    // in any form of the same folder
        {L"Other.exe", Folder::AsIs, false},  // not one of ours
        {L"ZQ7Guard.exe.exe", Folder::AsIs, false},
        {L"sub\\ZQ7Guard.exe", Folder::AsIs, false}, // ours, but not in the program folder
        {L"", Folder::AsIs, false},
    };
    for (const auto& c : cases) {
        // An empty sender stands for the peer in the test folder, which is not one of our program
        // names.
        const std::wstring sender = *c.sender ? copies.Add(c.sender) : zqtest::test_dir() + L"\\zq_ipc_peer.exe";
        // Narrowed character by character, for the trace only.
        SCOPED_TRACE(testing::Message() << std::string(sender.begin(), sender.end()));
        ASSERT_FALSE(sender.empty());
        // The program folder is replaced by the scratch folder, written as it is, in uppercase or
        // in its short form.
        IpcTrustedPrograms programs = Ipc_OurPrograms();
        programs.folder = c.folder == Folder::Upper   ? Text_Upper(copies.folder())
                          : c.folder == Folder::Short ? short_path(copies.folder())
                                                      : copies.folder();
        std::atomic<int> handled{0};
        IpcQueueOptions options;
        // Every connection must come from one of the names in that folder, or it is turned away.
        options.peerCheck = [programs](HANDLE pipe) { return Ipc_ClientIsOneOf(pipe, programs); };
        QueueGuard q{unique_queue()};
        ASSERT_TRUE(Ipc_CreateQueue(
            q.name, [&](const std::wstring&, const BYTE*, DWORD, BYTE*, DWORD) { ++handled; }, options));
        // The sender's exit code shows whether delivery succeeded; a refused sender's message
        // never reaches the handler.
        EXPECT_EQ(send_from(sender, q.name, ID_NEW_INSTALLATION_LOG), c.accepted ? 0 : 1);
        if (c.accepted) EXPECT_TRUE(eventually([&] { return handled.load() == 1; }));
        else EXPECT_EQ(handled.load(), 0);
        // This process itself is always one of them.
        const uint32_t id = ID_NEW_INSTALLATION_LOG;
        EXPECT_TRUE(Ipc_SendMessage(q.name, &id, 4, nullptr, 0, 5000));
    }
}

namespace {

// A guard queue served by a second process, ended when the test leaves.
class ServingPeer {
public:
    // Serves the guard channel for up to 60 seconds with the given answer; the process is only
    // kept when it was still running after the start.
    ServingPeer(const std::wstring& exe, uint32_t value) {
        DWORD pid = 0;
        if (Proc_RunNoWait(L"\"" + exe + L"\" serve " + Ipc_GuardChannelName() + L" 60000 " + std::to_wstring(value),
                           zqtest::test_dir(), SW_HIDE, pid) == STILL_ACTIVE)
            process_.reset(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    }
    // Ends the server if it still runs, then waits up to 20 seconds so its queue name is free for
    // the next case.
    ~ServingPeer() {
        if (!process_) return;
        if (!Ended(0)) ::TerminateProcess(process_.get(), 1);
        ::WaitForSingleObject(process_.get(), 20000);
    }
    ServingPeer(const ServingPeer&) = delete;
    ServingPeer& operator=(const ServingPeer&) = delete;
    explicit operator bool() const { return static_cast<bool>(process_); }
    // True when the process has ended within waitMs.
    bool Ended(DWORD waitMs) const { return ::WaitForSingleObject(process_.get(), waitMs) == WAIT_OBJECT_0; }

private:
    zq::unique_handle process_;
};

// Services naming the guard program given by the case.
struct GuardAt final : MainIpcServices {
    explicit GuardAt(std::wstring program) : program(std::move(program)) {}
    HWND MainWindow() const override { return nullptr; }
    std::wstring GuardProgram() const override { return program; }
    std::wstring program;
};

} // namespace

TEST(IPCClient, OnlyTheGuardProgramSpeaksForTheGuard) {
    zqtest::OverrideHKLM hklm;
    PeerCopies copies;
    const std::wstring guard = copies.Add(L"ZQ7Guard.exe");
    const std::wstring elsewhere = copies.Add(L"other\\ZQ7Guard.exe");
    ASSERT_FALSE(guard.empty());
    ASSERT_FALSE(elsewhere.empty());
    const std::wstring original = zqtest::test_dir() + L"\\zq_ipc_peer.exe";
    struct Case {
        const char* what;
        std::wstring server;   // the program that holds the guard's queue name
        std::wstring expected; // the guard program as the caller names it
        uint32_t value;        // what the server answers
        GuardReach reach;
        bool autostartKept;
    };
    // Only the real guard path is Answered, even written in uppercase. The same name in another
    // folder, or another program, is a Stranger whose answer counts as 0 and never removes the
    // autostart.
    const Case cases[] = {
        {"the guard, running", guard, guard, 1, GuardReach::Answered, true},
        {"the guard, ending", guard, Text_Upper(guard), 0, GuardReach::Answered, false},
        {"same name, other folder, says running", elsewhere, guard, 1, GuardReach::Stranger, true},
        {"same name, other folder, says ending", elsewhere, guard, 0, GuardReach::Stranger, true},
        {"another program", original, guard, 0, GuardReach::Stranger, true},
    };
    const auto report = id_message(ID_GUARD_REPORT_ONOFF_TOMAINEXE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServingPeer server(c.server, c.value);
        ASSERT_TRUE(server);
        // Waits until the server's queue exists, so the cases do not see a not-yet-started server
        // as a missing guard.
        ASSERT_TRUE(eventually([&] { return Ipc_AskGuardAlive(c.expected).reach != GuardReach::NotRunning; }, 20000));
        const GuardAliveAnswer got = Ipc_AskGuardAlive(c.expected);
        EXPECT_STREQ(reach_name(got.reach), reach_name(c.reach));
        // What the caller may believe: the answer of the guard, otherwise 0.
        const uint32_t believed = c.reach == GuardReach::Answered ? c.value : 0u;
        EXPECT_EQ(got.value, believed);
        EXPECT_EQ(Ipc_QueryGuardAlive(c.expected), believed);

        ASSERT_TRUE(Guard_SetAutostart());
        MainIpc_HandleMessage(report.data(), 4, GuardAt(c.expected));
        EXPECT_EQ(Guard_AutostartExists(), c.autostartKept);

        // The close message reaches the guard only; it ends on it.
        const bool isGuard = c.reach == GuardReach::Answered;
        // The close message goes only to the real guard, which then ends; any other server keeps
        // running.
        EXPECT_EQ(Ipc_SendGuardClose(c.expected), isGuard);
        if (isGuard) EXPECT_TRUE(server.Ended(20000));
        else EXPECT_FALSE(server.Ended(0));
    }
    Guard_RemoveAutostart();
}

TEST(IPCClient, OurProgramsAreTheFourInTheProgramFolder) {
    const IpcTrustedPrograms ours = Ipc_OurPrograms();
    EXPECT_EQ(ours.folder, App_System().ProgramFolder);
    // The names and their order as compared.
    const std::vector<std::wstring> names = {L"ZQ7.exe", L"ZQ7Log.exe", L"ZQ7Guard.exe", L"Helper.exe"};
    EXPECT_EQ(ours.fileNames, names);
}

TEST(IPCClient, MainQueueIgnoresGuardReportsFromOtherPrograms) {
    zqtest::OverrideHKLM hklm;
    PeerCopies copies;
    const std::wstring guard = copies.Add(L"ZQ7Guard.exe");
    ASSERT_FALSE(guard.empty());
    const NoWindow none;
    // Only our program names in the scratch folder may report to the main queue.
    ASSERT_TRUE(MainIpc_CreateQueue(none, IpcTrustedPrograms{copies.folder(), Ipc_OurPrograms().fileNames}));
    struct Cleanup {
        ~Cleanup() {
            MainIpc_DestroyQueue();
            Guard_RemoveAutostart();
        }
    } cleanup;
    ASSERT_TRUE(Guard_SetAutostart());
    // No guard runs, so a report that got through would remove the value.
    EXPECT_NE(send_from(zqtest::test_dir() + L"\\zq_ipc_peer.exe", IPC_MAIN_CHANNEL, ID_GUARD_REPORT_ONOFF_TOMAINEXE),
              0);
    ::Sleep(300);
    EXPECT_TRUE(Guard_AutostartExists());
    // The copy named ZQ7Guard.exe in the trusted folder is accepted, and since no guard runs, the
    // autostart is removed.
    EXPECT_EQ(send_from(guard, IPC_MAIN_CHANNEL, ID_GUARD_REPORT_ONOFF_TOMAINEXE), 0);
    EXPECT_TRUE(eventually([] { return !Guard_AutostartExists(); }));
}

namespace {

// Client ends of a queue's pipe that connect and then send nothing.
std::vector<zq::unique_file> idle_clients(const std::wstring& queue, DWORD count) {
    const std::wstring path = L"\\\\.\\pipe\\" + queue;
    std::vector<zq::unique_file> clients;
    for (int tries = 0; clients.size() < count && tries < 200; ++tries) {
        zq::unique_file pipe(::CreateFileW(path.c_str(), GENERIC_READ | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES, 0,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
        if (pipe) clients.push_back(std::move(pipe));
        else ::WaitNamedPipeW(path.c_str(), 50);
    }
    return clients;
}

} // namespace

TEST(IPCClient, IdleClientsDoNotStarveTheQueue) {
    QueueGuard q{unique_queue()};
    std::atomic<int> handled{0};
    ASSERT_TRUE(Ipc_CreateQueue(q.name, [&](const std::wstring&, const BYTE*, DWORD, BYTE* answer, DWORD answerLen) {
        ++handled;
        if (answerLen) answer[0] = 1;
    }));
    // Every receiving thread gets a connection that never sends.
    const auto idle = idle_clients(q.name, IPC_MAX_THREADS);
    ASSERT_EQ(idle.size(), IPC_MAX_THREADS);
    // The idle connections held every thread for five seconds before; a few seconds is
    // plenty once they are dropped.
    const uint32_t id = ID_NEW_INSTALLATION_LOG;
    // Both sends must still succeed within 4 seconds each, although every thread met an idle
    // client first.
    EXPECT_TRUE(Ipc_SendMessage(q.name, &id, 4, nullptr, 0, 4000));
    bool answered = false;
    EXPECT_EQ(send_u32(q.name, ID_GUARD_ARE_YOU_ALIVE, 4000, &answered), 1u);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(eventually([&] { return handled.load() == 2; }));
}

TEST(IPCClient, SendWithoutTimeOutGivesUpAtTheLimit) {
    // A stand-in guard queue that lets clients connect and never reads.
    const std::wstring path = L"\\\\.\\pipe\\" + Ipc_GuardChannelName();
    // One instance that never accepts a connection and never reads.
    zq::unique_file server(::CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX,
                                              PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0,
                                              nullptr));
    ASSERT_TRUE(server);
    std::atomic<bool> done{false};
    std::atomic<bool> result{true};
    std::thread sender([&] {
        // Sent without a time-out of its own.
        result = Ipc_SendGuardClose(this_program());
        done = true;
    });
    // The send must give up by itself within the send limit, plus 20 seconds of margin.
    const bool gaveUp = eventually([&] { return done.load(); }, IPC_SEND_LIMIT + 20000);
    // Closing the server frees a sender that still waits, so the join cannot hang.
    server.reset(); // lets a sender that still waits go
    sender.join();
    EXPECT_TRUE(gaveUp);
    EXPECT_FALSE(result.load());
}

namespace {

// Wine's ntdll exports wine_get_version; Windows' does not.
bool under_wine() { return zq::proc_address<void*>(L"ntdll.dll", "wine_get_version") != nullptr; }

} // namespace

TEST(IPCClient, ReceiverCannotActInTheSendersName) {
    if (under_wine()) GTEST_SKIP() << "Wine lets every pipe server impersonate fully";
    const std::wstring name = unique_queue();
    zq::unique_file server(::CreateNamedPipeW((L"\\\\.\\pipe\\" + name).c_str(), PIPE_ACCESS_DUPLEX,
                                              PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0,
                                              nullptr));
    ASSERT_TRUE(server);
    std::atomic<int> level{-1};
    std::thread receiver([&] {
        ::ConnectNamedPipe(server.get(), nullptr);
        BYTE buf[64];
        DWORD bytes = 0;
        ::ReadFile(server.get(), buf, sizeof(buf), &bytes, nullptr);
        // Reads the sender's message, impersonates the sender and records the level of the token
        // obtained; -1 remains when no level could be read, which fails the first check.
        if (::ImpersonateNamedPipeClient(server.get())) {
            HANDLE raw = nullptr;
            if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &raw)) {
                zq::unique_handle token(raw);
                SECURITY_IMPERSONATION_LEVEL got{};
                DWORD size = 0;
                if (::GetTokenInformation(token.get(), TokenImpersonationLevel, &got, sizeof(got), &size))
                    level = static_cast<int>(got);
            }
            ::RevertToSelf();
        }
        // A 4-byte reply with the header value the queue's own frames use.
        const uint32_t ack = 0x51495A51;
        ::WriteFile(server.get(), &ack, sizeof(ack), &bytes, nullptr);
    });
    const uint32_t id = ID_GUARD_CLOSE;
    Ipc_SendMessage(name, &id, 4, nullptr, 0, 5000);
    receiver.join();
    EXPECT_GE(level.load(), 0);
    // The level may be anonymous or identification, but never one that allows acting as the
    // sender.
    EXPECT_LE(level.load(), static_cast<int>(SecurityIdentification));
}
