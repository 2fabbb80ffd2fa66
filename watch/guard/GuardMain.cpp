// ZQ7Guard's start and end: single instance per user, its queue with the reports to the
// main program, the checks every watching program makes, then the form's message loop.
#include "GuardMain.h"

#include "Guard_Form.h"
#include "IPCClient.h"
#include "global.h"
#include "guard_ipc.h"
#include "text_helpers.h"
#include "vurn_apptools2.h"
#include "watch_start.h"
#include "win_handles.h"

namespace {

// The guard's IPC unit: its queue lives from the program's start to its end, and the main
// program hears of both while the queue still answers.
class TGuardIpcUnit {
public:
    TGuardIpcUnit() {
        created_ = GuardIpc_CreateQueue(ipc_);
        GuardIpc_NotifyMainExe();
    }
    ~TGuardIpcUnit() {
        ipc_.Ending = true;
        GuardIpc_NotifyMainExe();
        if (created_) GuardIpc_DestroyQueue();
    }
    TGuardIpcUnit(const TGuardIpcUnit&) = delete;
    TGuardIpcUnit& operator=(const TGuardIpcUnit&) = delete;
    TGuardIpc& Ipc() { return ipc_; }

private:
    TGuardIpc ipc_;
    bool created_ = false;
};

} // namespace

int Guard_Main(const std::vector<std::wstring>& arguments) {
    const std::wstring first = arguments.empty() ? std::wstring() : Text_Upper(arguments[0]);
    // One guard per user; a second one ends at once.
    zq::unique_handle mutex(::CreateMutexW(nullptr, TRUE, (std::wstring(MUTEX_GUARD_PREFIX) + Os_UserName()).c_str()));
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) return 0;
    TGuardIpcUnit ipcUnit;

    if (!WatchProgram_Start(GUARD_TITLE)) return 1;
    if (first == L"-SAVE") {
        WatchProgram_TranslationSaved();
        return 0;
    }

    TForm_Ravolin form(ipcUnit.Ipc(), first == L"-TRAY", App_System().ProgramFolder);
    form.Start();
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
