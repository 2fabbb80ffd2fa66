// The guard's side of the IPC queues: the answers on its own queue ("are you alive", "close
// now") and its start and end reports to the main program.
#pragma once

#include "IPCClient.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class TGuardIpc {
public:
    // Set once the guard is on its way out: from then on it answers the alive query with 0,
    // so that the main program does not take a guard that is ending for a running one.
    std::atomic<bool> Ending{false};
    // Set by a close request; a form made after it arrived still sees it.
    std::atomic<bool> CloseRequested{false};
    // Runs on a queue thread when a close request arrives (the form enables its close
    // timer). The queue may take a request before the form exists, so the call is guarded.
    void SetOnCloseRequest(std::function<void()> handler);

    // 992 (exactly 4 bytes, with a 4-byte answer buffer): 1, or 0 once ending. 995 (exactly 4
    // bytes, no answer wanted): OnCloseRequest. Anything else, or a size that does not fit,
    // is ignored and leaves the zero-filled answer as it is.
    void HandleMessage(const BYTE* message, DWORD length, BYTE* answer, DWORD answerLength);

private:
    std::mutex lock_;
    std::function<void()> onCloseRequest_;
};

// Creates the guard's queue (16 threads, messages of up to 4096 bytes) that only the system's
// own programs may send to, as the main program's queue does: the close request ends the
// guard and with it the watching for setups. ipc must outlive the queue.
bool GuardIpc_CreateQueue(TGuardIpc& ipc, const std::wstring& name = Ipc_GuardChannelName(),
                          const IpcTrustedPrograms& senders = Ipc_OurPrograms());
bool GuardIpc_DestroyQueue(const std::wstring& name = Ipc_GuardChannelName());
// 993 to the main program (no answer; fails at once when the main program does not run).
bool GuardIpc_NotifyMainExe();
