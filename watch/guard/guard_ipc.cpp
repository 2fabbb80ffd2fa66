// The guard's queue handler and its reports to the main program.
#include "guard_ipc.h"

#include "debug_output.h"

#include <cstring>

void TGuardIpc::HandleMessage(const BYTE* message, DWORD length, BYTE* answer, DWORD answerLength) {
    if (Ipc_IsMessage(message, length, ID_GUARD_ARE_YOU_ALIVE, 4)) {
        // An alive query without an answer buffer, or with one of any size but 4, gets no reply
        // and leaves the buffer as it is.
        if (answerLength != 4 || !answer) return;
        // Ending is read once per query, so the answer is 0 from the moment the flag is set and 1
        // before that.
        const uint32_t alive = Ending.load() ? 0u : 1u;
        std::memcpy(answer, &alive, 4);
        return;
    }
    if (Ipc_IsMessage(message, length, ID_GUARD_CLOSE, 4) && answerLength == 0) {
        DebugLine(L"ZQGuard : close requested");
        // The flag is set before the handler is looked up, so a form that registers its handler
        // later can still find the request.
        CloseRequested = true;
        // The handler is copied under the lock and called after the lock is released. A handler
        // may then call SetOnCloseRequest without blocking itself, and a concurrent replacement
        // cannot change the function while it runs.
        std::function<void()> handler;
        {
            std::lock_guard guard(lock_);
            handler = onCloseRequest_;
        }
        if (handler) handler();
    }
}

void TGuardIpc::SetOnCloseRequest(std::function<void()> handler) {
    std::lock_guard guard(lock_);
    onCloseRequest_ = std::move(handler);
}

bool GuardIpc_CreateQueue(TGuardIpc& ipc, const std::wstring& name, const IpcTrustedPrograms& senders) {
    IpcQueueOptions options;
    options.maxThreads = IPC_MAX_THREADS;
    options.maxMessage = IPC_MAX_MESSAGE;
    // senders is captured by value, so the check does not depend on the caller's list once this
    // function returns.
    options.peerCheck = [senders](HANDLE pipe) { return Ipc_ClientIsOneOf(pipe, senders); };
    return Ipc_CreateQueue(
        name,
        [&ipc](const std::wstring&, const BYTE* message, DWORD length, BYTE* answer, DWORD answerLength) {
            ipc.HandleMessage(message, length, answer, answerLength);
        },
        options);
}

bool GuardIpc_DestroyQueue(const std::wstring& name) { return Ipc_DestroyQueue(name); }

bool GuardIpc_NotifyMainExe() {
    const uint32_t id = ID_GUARD_REPORT_ONOFF_TOMAINEXE;
    return Ipc_SendMessage(IPC_MAIN_CHANNEL, &id, sizeof(id), nullptr, 0, INFINITE, true);
}
