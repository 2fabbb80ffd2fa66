// ZQ7Log's start and end: the command line, one logger per user with the hand-over of a
// second setup to the running one, the checks every watching program makes, the queue on
// which a second logger reaches this one, then the logger form's message loop.
#include "LoggerMain.h"

#include "IPCClient.h"
#include "Logger_Form.h"
#include "SkinAll.h"
#include "text_helpers.h"
#include "vurn_apptools2.h"
#include "watch_start.h"
#include "win_handles.h"

#include <windows.h>

#include <limits>

namespace {

// The setup a second logger hands to the running one: only a real path.
std::wstring HandOverPath(const TLoggerCommandLine& command) {
    if (command.kind == TLoggerCommandLine::Kind::Setup || command.kind == TLoggerCommandLine::Kind::Pid)
        return command.SetupPath;
    return {};
}

// The queue on which a second logger of this user hands its setup over. Only this
// product's programs may send.
class TLogChannel {
public:
    explicit TLogChannel(TForm_Logger& form) {
        IpcQueueOptions options;
        const IpcTrustedPrograms ours = Ipc_OurPrograms();
        options.peerCheck = [ours](HANDLE pipe) { return Ipc_ClientIsOneOf(pipe, ours); };
        created_ = Ipc_CreateQueue(
            Ipc_LogChannelName(),
            [&form](const std::wstring&, const BYTE* message, DWORD length, BYTE*, DWORD) {
                if (Ipc_MessageId(message, length) == ID_LOGGER_SETUP_PATH) form.OnLogChannel(message, length);
            },
            options);
    }
    ~TLogChannel() {
        if (created_) Ipc_DestroyQueue(Ipc_LogChannelName());
    }
    TLogChannel(const TLogChannel&) = delete;
    TLogChannel& operator=(const TLogChannel&) = delete;

private:
    bool created_ = false;
};

} // namespace

bool Logger_ParseDecimal(const std::wstring& text, uint32_t& value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t n = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        n = n * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (n > std::numeric_limits<uint32_t>::max()) return false;
    value = static_cast<uint32_t>(n);
    return true;
}

TLoggerCommandLine Logger_ParseCommandLine(const std::vector<std::wstring>& arguments) {
    using Kind = TLoggerCommandLine::Kind;
    TLoggerCommandLine c;
    if (arguments.empty()) return c;
    c.First = arguments[0];
    const std::wstring first = Text_Upper(arguments[0]);
    c.kind = Kind::Nothing;
    if (first == L"-SAVE") {
        c.kind = Kind::Save;
    } else if (first == L"-PID") {
        if (arguments.size() >= 2 && Logger_ParseDecimal(arguments[1], c.Pid) && c.Pid != 0) {
            c.kind = Kind::Pid;
            if (arguments.size() > 2) c.SetupPath = arguments[2];
        }
    } else if (first == L"-REBOOT") {
        if (arguments.size() >= 3 && Logger_ParseDecimal(arguments[1], c.Pid) && c.Pid != 0 &&
            Logger_ParseDecimal(arguments[2], c.ElapsedMs)) {
            c.kind = Kind::Reboot;
            c.NoWait = arguments.size() > 3 && Text_Upper(arguments[3]) == L"-NOWAIT";
        }
    } else if (arguments[0].find(L'\\') != std::wstring::npos) {
        c.kind = Kind::Setup;
        c.SetupPath = arguments[0];
    }
    return c;
}

std::wstring Logger_RunOnceCommand(const std::wstring& programPath, uint32_t rootPid, uint32_t elapsedMs) {
    return L"\"" + programPath + L"\" -REBOOT " + std::to_wstring(rootPid) + L" " + std::to_wstring(elapsedMs);
}

int Logger_Main(const std::vector<std::wstring>& arguments) {
    if (arguments.empty()) return 0;
    const TLoggerCommandLine command = Logger_ParseCommandLine(arguments);
    // One logger per user; a second one hands its setup over and ends.
    zq::unique_handle mutex(::CreateMutexW(nullptr, TRUE, (std::wstring(MUTEX_LOGGER_PREFIX) + Os_UserName()).c_str()));
    if (!mutex) return 1;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        const std::wstring path = HandOverPath(command);
        if (!path.empty() && !Ipc_SendSetupPath(path)) return 1;
        return 0;
    }
    if (command.kind == TLoggerCommandLine::Kind::Nothing) return 0;

    if (!WatchProgram_Start(LOGGER_TITLE)) return 1;
    zq::ui::Skin_GetFolder();
    if (command.kind == TLoggerCommandLine::Kind::Save) {
        WatchProgram_TranslationSaved();
        return 0;
    }

    TForm_Logger form(command, TLoggerPlaces{});
    form.OnEnd = [] { ::PostQuitMessage(0); };
    {
        TLogChannel channel(form);
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    form.Finish();
    return 0;
}
