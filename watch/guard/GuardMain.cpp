// ZQ7Guard's start and end: single instance per user, its queue with the reports to the
// main program, the checks every watching program makes, then the form's message loop.
#include "GuardMain.h"

#include "Guard_Form.h"
#include "IPCClient.h"
#include "ProjectMessages.h"
#include "SprachenHilfe.h"
#include "global.h"
#include "guard_ipc.h"
#include "text_helpers.h"
#include "vurn_apptools2.h"
#include "win_handles.h"

namespace {

constexpr wchar_t kWindowsTooOld[] = L"This software requires Windows XP or higher!";
constexpr wchar_t kNoDataFolder[] =
    L"Unable to get or create one or more log-folders for this application! Please contact support...";
constexpr wchar_t kTranslationSaved[] = L"Translation saved...";

void Box(const wchar_t* text, UINT icon) { ::MessageBoxW(nullptr, text, GUARD_TITLE, MB_OK | icon | MB_SETFOREGROUND); }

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

    g_ApplicationTitle = GUARD_TITLE;
    const AppSystemInfo& sys = App_System();
    if (sys.MajorVersion < 5) {
        Box(kWindowsTooOld, MB_ICONERROR);
        return 1;
    }
    if (!App_CreateDataFolders()) {
        Box(kNoDataFolder, MB_ICONERROR);
        return 1;
    }
    Messages_SetTableKind(MessageTableKind::WatchProgram);
    Lang_SelectInterfaceLanguage();
    Lang_LoadMessages(App_TranslationFolder(), g_InterfaceLanguage);
    if (first == L"-SAVE") {
        Box(kTranslationSaved, MB_ICONINFORMATION);
        return 0;
    }

    TForm_Ravolin form(ipcUnit.Ipc(), first == L"-TRAY", sys.ProgramFolder);
    form.Start();
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
