// The guard's answers on its queue: the alive query and the close request with their sizes
// checked, 0 once ending, and only the system's own programs let in.
#include "guard_ipc.h"

#include "vurn_apptools2.h"

#include "support/e2e_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Builds a message of size bytes starting with id. The buffer holds at least four bytes so the
// copy fits, then is cut: size 3 drops the last byte of id.
std::vector<BYTE> Bytes(uint32_t id, size_t size) {
    std::vector<BYTE> m(size < 4 ? 4 : size, 0);
    std::memcpy(m.data(), &id, 4);
    m.resize(size);
    return m;
}

} // namespace

TEST(GuardIpc, AnswersOnlyWellFormedMessages) {
    struct Case {
        const char* what;
        uint32_t id;
        size_t size;
        // Size passed as the answer buffer's length; the real buffer is 8 bytes, so 0, 4 and 8 all
        // fit.
        DWORD answerLength;
        bool ending;
        uint32_t answer;  // what the answer buffer holds afterwards
        bool closes;
    };
    // Only the exact 4-byte alive query with a 4-byte answer buffer, while not ending, writes 1,
    // and only the exact 4-byte close with no answer buffer calls the handler.
    const Case cases[] = {
        {"alive", ID_GUARD_ARE_YOU_ALIVE, 4, 4, false, 1, false},
        {"alive while ending", ID_GUARD_ARE_YOU_ALIVE, 4, 4, true, 0, false},
        {"alive with a longer message", ID_GUARD_ARE_YOU_ALIVE, 8, 4, false, 0, false},
        {"alive cut short", ID_GUARD_ARE_YOU_ALIVE, 3, 4, false, 0, false},
        {"alive with a larger answer buffer", ID_GUARD_ARE_YOU_ALIVE, 4, 8, false, 0, false},
        {"alive without answer buffer", ID_GUARD_ARE_YOU_ALIVE, 4, 0, false, 0, false},
        {"close", ID_GUARD_CLOSE, 4, 0, false, 0, true},
        {"close with a longer message", ID_GUARD_CLOSE, 260, 0, false, 0, false},
        {"close that wants an answer", ID_GUARD_CLOSE, 4, 4, false, 0, false},
        {"another id", ID_NEW_INSTALLATION_LOG, 4, 4, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each case keeps one case's close out of the next.
        TGuardIpc ipc;
        ipc.Ending = c.ending;
        int closes = 0;
        ipc.SetOnCloseRequest([&] { ++closes; });
        const std::vector<BYTE> message = Bytes(c.id, c.size);
        // Zeroed first, so an expected 0 covers both nothing written and 0 written.
        std::vector<BYTE> answer(8, 0);
        ipc.HandleMessage(message.data(), static_cast<DWORD>(message.size()), answer.data(), c.answerLength);
        uint32_t value = 0;
        std::memcpy(&value, answer.data(), 4);
        EXPECT_EQ(value, c.answer);
        EXPECT_EQ(closes, c.closes ? 1 : 0);
        EXPECT_EQ(ipc.CloseRequested.load(), c.closes);
    }
}

// Both copies match the peer byte for byte, so the test expects trust to follow the folder and the
// name, not the contents.
TEST(GuardIpc, QueueTakesMessagesOnlyFromOurPrograms) {
    zqtest::TempDir programFolder;
    const std::wstring peer = zqtest::test_dir() + L"\\zq_ipc_peer.exe";
    const std::wstring mainProgram = programFolder / L"ZQ7.exe";
    const std::wstring helper = programFolder / L"Helper.exe";
    ASSERT_TRUE(::CopyFileW(peer.c_str(), mainProgram.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(peer.c_str(), helper.c_str(), FALSE));
    const std::wstring queue = L"ZQ6_GuardChannel_test_" + zqtest::unique_suffix();
    TGuardIpc ipc;
    std::atomic<int> closes{0};
    ipc.SetOnCloseRequest([&] { ++closes; });
    ASSERT_TRUE(GuardIpc_CreateQueue(ipc, queue, IpcTrustedPrograms{programFolder.path(), Ipc_OurPrograms().fileNames}));
    // Declared after ipc, so the queue goes before the object its handler uses, even when an
    // ASSERT below returns early.
    struct Cleanup {
        std::wstring name;
        ~Cleanup() { GuardIpc_DestroyQueue(name); }
    } cleanup{queue};
    const auto run = [&](const std::wstring& exe, const std::wstring& args) {
        return Proc_RunAndWait(L"\"" + exe + L"\" " + args + L" " + queue, zqtest::test_dir(), SW_HIDE, 30000);
    };
    EXPECT_EQ(run(mainProgram, L"ask"), 1);
    // Another program may not even learn that the guard runs.
    EXPECT_EQ(run(peer, L"ask"), 255);
    // Nor end it.
    EXPECT_EQ(Proc_RunAndWait(L"\"" + peer + L"\" send " + queue + L" 995", zqtest::test_dir(), SW_HIDE, 30000), 1);
    ::Sleep(200);
    // The pause lets a refused request arrive, had it been let in.
    EXPECT_EQ(closes.load(), 0);
    EXPECT_EQ(Proc_RunAndWait(L"\"" + helper + L"\" send " + queue + L" 995", zqtest::test_dir(), SW_HIDE, 30000), 0);
    // The close arrives asynchronously, hence the atomic counter and the polled wait.
    EXPECT_TRUE(zqtest::Eventually([&] { return closes.load() == 1; }, std::chrono::seconds(5)));
    // Setting Ending on the live object makes the queue answer 0, as in the "alive while ending"
    // case.
    ipc.Ending = true;
    EXPECT_EQ(run(mainProgram, L"ask"), 0);
}
