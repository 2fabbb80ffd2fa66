// A real service for the service engine's tests: started by the service control manager,
// it writes "start <name>" into its log file before it reports running, and "stop <name>"
// when asked to stop, so a test can see the order in which services were started and
// stopped. Command line: <service name> <log file> [--end-at-once | --stop-at-once]; with
// the first it ends at once after reporting its start, with the second it reports itself
// stopped without ever reporting a start, both without an error code.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::wstring g_name;
std::wstring g_log;
bool g_endAtOnce = false;
bool g_stopAtOnce = false;
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
HANDLE g_stopEvent = nullptr;

void write_log(const std::wstring& line) {
    const std::string text = [&] {
        std::string s;
        for (wchar_t c : line + L"\r\n") s.push_back(static_cast<char>(c));
        return s;
    }();
    // Another service of the same test may be writing at this moment.
    for (int attempt = 0; attempt < 200; ++attempt) {
        HANDLE file = ::CreateFileW(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            ::CloseHandle(file);
            return;
        }
        ::Sleep(10);
    }
}

void report(DWORD state, DWORD accepted = 0) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = accepted;
    status.dwWin32ExitCode = NO_ERROR;
    status.dwWaitHint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? 3000 : 0;
    ::SetServiceStatus(g_statusHandle, &status);
}

DWORD WINAPI handler(DWORD control, DWORD, void*, void*) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        report(SERVICE_STOP_PENDING);
        write_log(L"stop " + g_name);
        ::SetEvent(g_stopEvent);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI service_main(DWORD, LPWSTR*) {
    g_statusHandle = ::RegisterServiceCtrlHandlerExW(g_name.c_str(), handler, nullptr);
    if (!g_statusHandle) return;
    if (g_stopAtOnce) {
        write_log(L"start " + g_name);
        report(SERVICE_STOPPED);
        return;
    }
    report(SERVICE_START_PENDING);
    write_log(L"start " + g_name);
    if (g_endAtOnce) {
        report(SERVICE_STOPPED);
        return;
    }
    report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN);
    ::WaitForSingleObject(g_stopEvent, INFINITE);
    report(SERVICE_STOPPED);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    g_name = argv[1];
    g_log = argv[2];
    g_endAtOnce = argc > 3 && std::wstring(argv[3]) == L"--end-at-once";
    g_stopAtOnce = argc > 3 && std::wstring(argv[3]) == L"--stop-at-once";
    g_stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SERVICE_TABLE_ENTRYW table[] = {{g_name.data(), service_main}, {nullptr, nullptr}};
    return ::StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
