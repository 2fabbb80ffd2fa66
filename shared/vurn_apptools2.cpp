// Folders, Windows generation, user and rights of the running system, and the ways
// the programs start other processes.
#include "vurn_apptools2.h"

#include "vurn_REG.h"
#include "win_handles.h"
#include "text_helpers.h"

#include <sddl.h>
#include <tlhelp32.h>
#include <shellapi.h>
#include <shlobj.h>
#include <userenv.h>
#include <wtsapi32.h>

#include <algorithm>
#include <cwctype>

namespace {

using zq::unique_handle;

// The system call returns the length without the zero when the buffer fits, or else the size
// needed with the zero; one retry with that size follows.
std::wstring dir_of(UINT (WINAPI* get)(LPWSTR, UINT)) {
    std::wstring s(MAX_PATH, L'\0');
    UINT n = get(s.data(), static_cast<UINT>(s.size()));
    if (n > s.size()) {
        s.resize(n);
        n = get(s.data(), static_cast<UINT>(s.size()));
    }
    // A failure (0) or a second result that still does not fit gives an empty string.
    s.resize(n <= s.size() ? n : 0);
    return s;
}

std::wstring parent_of(const std::wstring& path) {
    // Returns everything before the last backslash, or empty when there is none.
    const auto cut = path.find_last_of(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

AppSystemInfo compute_system_info() {
    AppSystemInfo info;
    // True for a 32-bit process under WOW64 and for any 64-bit build, whose pointers are 8 bytes.
    info.Is64BitWindows = Wow64_IsWow64Process() || sizeof(void*) == 8;

    OSVERSIONINFOW vi{};
    vi.dwOSVersionInfoSize = sizeof(vi);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ::GetVersionExW(&vi);
#pragma GCC diagnostic pop
    info.MajorVersion = vi.dwMajorVersion;
    info.MinorVersion = vi.dwMinorVersion;
    std::wstring productName;
    // The product name is read only from version 6.2 on, where GetVersionExW may report 6.2 for
    // newer systems; Os_Classify uses the name to recognise Windows 10.
    if (vi.dwMajorVersion > 6 || (vi.dwMajorVersion == 6 && vi.dwMinorVersion >= 2))
        productName = Reg_ReadString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                     L"ProductName");
    const OsGeneration gen = Os_Classify(vi.dwMajorVersion, vi.dwMinorVersion, productName);
    info.OsName = gen.OsName;
    info.IsWin7OrLater = gen.IsWin7OrLater;
    info.IsWin8OrLater = gen.IsWin8OrLater;
    info.IsWin10 = gen.IsWin10;

    info.ProgramFolder = Path_ProgramFolderOf(App_ModuleFileName());
    info.WindowsFolder = dir_of(::GetWindowsDirectoryW);
    info.SystemFolder = dir_of(::GetSystemDirectoryW);
    // The folder is derived, not checked for existence.
    info.WindowsTempFolder = info.WindowsFolder + L"\\TEMP";
    const std::wstring localAppData = Os_SpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA);
    if (!localAppData.empty())
        info.UserTempFolder = parent_of(localAppData) + (info.MajorVersion > 5 ? L"\\Local\\Temp" : L"\\TEMP");
    return info;
}

} // namespace

const AppSystemInfo& App_System() {
    // Computed once, on the first call, and shared by all later callers.
    static const AppSystemInfo info = compute_system_info();
    return info;
}

OsGeneration Os_Classify(DWORD major, DWORD minor, const std::wstring& productName) {
    OsGeneration g;
    // The product name counts only from 6.2 on; e.g. 6.2 with "Windows 10 Pro" gives OsName
    // "Windows 10" and sets both IsWin8OrLater and IsWin10.
    const bool win10Name = (major > 6 || (major == 6 && minor >= 2)) &&
                           Text_Upper(Text_Trim(productName)).find(L"WINDOWS 10") != std::wstring::npos;
    if (major == 5) g.OsName = L"Windows XP";
    else if (major == 6 && minor == 0) g.OsName = L"Windows Vista";
    else if (major == 6 && minor == 1) g.OsName = L"Windows 7";
    else if (major == 6 && minor == 2) g.OsName = L"Windows 8";
    else if (major > 6 || (major == 6 && minor >= 3)) g.OsName = L"Windows 10";
    if (win10Name) g.OsName = L"Windows 10";
    // Versions 6.3 and higher get the name "Windows 10" above, but IsWin10 follows only the
    // product name.
    g.IsWin7OrLater = major > 6 || (major == 6 && minor > 0);
    g.IsWin8OrLater = major > 6 || (major == 6 && minor > 1) || win10Name;
    g.IsWin10 = win10Name;
    return g;
}

std::wstring Path_ProgramFolderOf(const std::wstring& programFile) {
    const auto cut = programFile.find_last_of(L'\\');
    return cut == std::wstring::npos ? std::wstring() : programFile.substr(0, cut);
}

std::wstring App_ModuleFileName(HMODULE module) {
    std::wstring s(MAX_PATH, L'\0');
    for (;;) {
        // A result equal to the buffer size means the name was cut; the buffer doubles from 260 up
        // to 33280 characters, and a cut result at that size gives empty.
        const DWORD n = ::GetModuleFileNameW(module, s.data(), static_cast<DWORD>(s.size()));
        if (n == 0) return {};
        if (n < s.size()) { s.resize(n); return s; }
        if (s.size() >= 32768) return {};
        s.resize(s.size() * 2);
    }
}

std::wstring Os_ErrorText(DWORD code) {
    wchar_t* buf = nullptr;
    // ALLOCATE_BUFFER makes the system allocate the text; owner frees it through unique_hlocal on
    // every return.
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                         FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    zq::unique_hlocal owner(buf);
    if (n == 0 || !buf) return {};
    // The line breaks and blanks that the system appends are stripped after the copy.
    std::wstring s(buf, n);
    while (!s.empty() && (s.back() == L'\r' || s.back() == L'\n' || s.back() == L' ')) s.pop_back();
    return s;
}

std::wstring Os_LastErrorText() { return Os_ErrorText(::GetLastError()); }

std::wstring Os_UserName() {
    DWORD size = 256;
    std::wstring s(size, L'\0');
    // On ERROR_INSUFFICIENT_BUFFER, size holds the count needed and one retry follows.
    if (!::GetUserNameW(s.data(), &size)) {
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        s.resize(size);
        if (!::GetUserNameW(s.data(), &size)) return {};
    }
    // On success the size counts the terminating zero, hence size - 1.
    s.resize(size ? size - 1 : 0);
    return s;
}

std::wstring Os_ComputerName() {
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    std::wstring s(size, L'\0');
    if (!::GetComputerNameW(s.data(), &size)) return {};
    // Unlike GetUserNameW, success leaves size without the zero.
    s.resize(size);
    return s;
}

std::wstring ConsoleUserSid() {
    using EnumFn = BOOL(WINAPI*)(HANDLE, DWORD, DWORD, PWTS_PROCESS_INFOW*, DWORD*);
    using FreeFn = void(WINAPI*)(PVOID);
    using ConsoleFn = DWORD(WINAPI*)();
    // wtsapi32 is loaded at run time and freed when the handle goes out of scope; the enumeration
    // functions come from it, the console-session function from kernel32.
    zq::unique_hmodule wts(::LoadLibraryW(L"wtsapi32.dll"));
    if (!wts) return {};
    auto enumerate = reinterpret_cast<EnumFn>(reinterpret_cast<void*>(::GetProcAddress(wts.get(), "WTSEnumerateProcessesW")));
    auto release = reinterpret_cast<FreeFn>(reinterpret_cast<void*>(::GetProcAddress(wts.get(), "WTSFreeMemory")));
    auto console = zq::proc_address<ConsoleFn>(L"kernel32.dll", "WTSGetActiveConsoleSessionId");
    if (!enumerate || !release || !console) return {};
    // Processes outside the active console session are skipped below.
    const DWORD session = console();
    PWTS_PROCESS_INFOW list = nullptr;
    DWORD count = 0;
    // The arguments are reserved 0 and version 1; the list returned must be freed with
    // WTSFreeMemory.
    if (!enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count) || !list) return {};
    std::wstring sid;
    for (DWORD i = 0; i < count; ++i) {
        const auto& p = list[i];
        // The first explorer.exe of the console session supplies the SID; the loop ends there even
        // when the string conversion fails, which leaves sid empty.
        if (p.SessionId != session || p.ProcessId == 0 || !p.pProcessName || !p.pUserSid) continue;
        if (::lstrcmpiW(p.pProcessName, L"explorer.exe") != 0) continue;
        wchar_t* text = nullptr;
        if (::ConvertSidToStringSidW(p.pUserSid, &text) && text) {
            sid = text;
            ::LocalFree(text);
        }
        break;
    }
    // The list is released on every path after a successful enumeration.
    release(list);
    return sid;
}

bool IsUserAdmin() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    // Builds the SID of the built-in Administrators group, which is freed after the check.
    if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                    0, &admins))
        return false;
    BOOL member = FALSE;
    // CheckTokenMembership honours deny-only groups, unlike a plain walk of the token's groups.
    const BOOL ok = ::CheckTokenMembership(nullptr, admins, &member);
    ::FreeSid(admins);
    // Also false when the SID cannot be made or the membership check itself fails.
    return ok && member;
}

std::wstring Os_SpecialFolderPath(HWND owner, int csidl) {
    wchar_t buf[MAX_PATH + 1] = {};
    if (FAILED(::SHGetFolderPathW(owner, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
    return buf;
}

void App_ProcessMessages() {
    MSG msg;
    // Removes and dispatches every waiting message without blocking, and returns once the queue is
    // empty.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Leave the quit request for the main loop.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

namespace {

// CreateProcess with the system's rules: new console, normal priority, nothing inherited.
bool create_process(const std::wstring& commandLine, const std::wstring& workingFolder, WORD showState,
                    PROCESS_INFORMATION& pi) {
    // CreateProcessW takes at most 32767 characters including the zero; an empty or longer line
    // fails here with ERROR_INVALID_PARAMETER as the last error.
    if (commandLine.empty() || commandLine.size() >= 32767) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::wstring mutableLine = commandLine; // CreateProcessW may write into it
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = showState;
    pi = {};
    // With no application name, the first token of the line names the program; no handles are
    // inherited.
    return ::CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, FALSE,
                            CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT, nullptr,
                            workingFolder.empty() ? nullptr : workingFolder.c_str(), &si, &pi) != FALSE;
}

// ShellExecuteEx of a verb; the process handle is kept when wanted.
bool shell_execute(HWND owner, const wchar_t* verb, const std::wstring& file, const std::wstring& parameters,
                   int show, bool keepProcess, unique_handle& process, std::wstring& errorText) {
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof(sei);
    // NOASYNC makes the call finish before it returns; NO_UI keeps the system from showing error
    // dialogs, so failures reach the caller through errorText.
    sei.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | (keepProcess ? SEE_MASK_NOCLOSEPROCESS : 0);
    sei.hwnd = owner;
    sei.lpVerb = verb;
    sei.lpFile = file.c_str();
    sei.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    sei.nShow = show;
    errorText.clear();
    if (!::ShellExecuteExW(&sei)) {
        const DWORD err = ::GetLastError();
        // ERROR_CANCELLED, as when the user declines an elevation prompt, gives false with an
        // empty errorText.
        if (err != ERROR_CANCELLED) errorText = Os_ErrorText(err);
        return false;
    }
    // hProcess may be null even on success, e.g. when keepProcess is false; callers test it before
    // use.
    process.reset(sei.hProcess);
    return true;
}

// Waits in 200 ms steps and keeps the window messages flowing meanwhile.
void wait_pumping(HANDLE process) {
    // Any result other than the process signalling, such as the 200 ms timeout or new input, pumps
    // messages and waits again.
    while (::MsgWaitForMultipleObjects(1, &process, FALSE, 200, QS_ALLINPUT) != WAIT_OBJECT_0)
        App_ProcessMessages();
}

} // namespace

int64_t Proc_RunAndWait(const std::wstring& commandLine, const std::wstring& workingFolder, WORD showState,
                        DWORD timeoutMs) {
    PROCESS_INFORMATION pi;
    if (!create_process(commandLine, workingFolder, showState, pi)) return -1;
    unique_handle process(pi.hProcess), thread(pi.hThread);
    // On a timeout or a failed wait the process is ended with exit code 1, given up to 5 seconds
    // to go, and -1 is returned.
    if (::WaitForSingleObject(process.get(), timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), 5000);
        return -1;
    }
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code)) return -1;
    // The 64-bit result keeps every DWORD exit code, e.g. 0xFFFFFFFF as 4294967295, apart from the
    // -1 of failure.
    return code;
}

int64_t Proc_RunNoWait(const std::wstring& commandLine, const std::wstring& workingFolder, WORD showState,
                       DWORD& processId) {
    processId = 0;
    PROCESS_INFORMATION pi;
    if (!create_process(commandLine, workingFolder, showState, pi)) return -1;
    unique_handle process(pi.hProcess), thread(pi.hThread);
    processId = pi.dwProcessId;
    DWORD code = 0;
    // Read right after the start, the exit code is STILL_ACTIVE while the process runs; the
    // handles close on return and the process keeps running.
    if (!::GetExitCodeProcess(process.get(), &code)) return -1;
    return code;
}

namespace {

// A user's environment block (CreateEnvironmentBlock); null when it could not be made.
class UserEnvironment {
public:
    explicit UserEnvironment(HANDLE token) {
        // With a null block, CreateProcessAsUserW and CreateProcessWithTokenW get no environment
        // from this object.
        if (!::CreateEnvironmentBlock(&block_, token, FALSE)) block_ = nullptr;
    }
    ~UserEnvironment() {
        if (block_) ::DestroyEnvironmentBlock(block_);
    }
    UserEnvironment(const UserEnvironment&) = delete;
    UserEnvironment& operator=(const UserEnvironment&) = delete;
    void* get() const { return block_; }

private:
    void* block_ = nullptr;
};

// Enables a privilege this process holds for the lifetime of the object; its former state
// comes back afterwards.
class ScopedPrivilege {
public:
    explicit ScopedPrivilege(const wchar_t* name) {
        // Any early return leaves adjusted_ false, so the destructor changes nothing.
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token_.put())) return;
        TOKEN_PRIVILEGES wanted{};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!::LookupPrivilegeValueW(nullptr, name, &wanted.Privileges[0].Luid)) return;
        DWORD size = sizeof(previous_);
        // AdjustTokenPrivileges succeeds even when the privilege is not held, reporting
        // ERROR_NOT_ALL_ASSIGNED, so only ERROR_SUCCESS counts as adjusted.
        adjusted_ = ::AdjustTokenPrivileges(token_.get(), FALSE, &wanted, sizeof(wanted), &previous_, &size) &&
                    ::GetLastError() == ERROR_SUCCESS;
    }
    ~ScopedPrivilege() {
        // Restores the state saved in previous_.
        if (adjusted_) ::AdjustTokenPrivileges(token_.get(), FALSE, &previous_, 0, nullptr, nullptr);
    }
    ScopedPrivilege(const ScopedPrivilege&) = delete;
    ScopedPrivilege& operator=(const ScopedPrivilege&) = delete;

private:
    unique_handle token_;
    TOKEN_PRIVILEGES previous_{};
    bool adjusted_ = false;
};

} // namespace

bool Proc_StartProgram(HANDLE token, const std::wstring& application, const std::wstring& commandLine,
                       const std::wstring& workingFolder, int showState, StartedProcess& started,
                       std::wstring& errorText) {
    started = {};
    errorText.clear();
    // Both the application and the line are required; the line length limit is the same as in
    // create_process.
    if (application.empty() || commandLine.empty() || commandLine.size() >= 32767) {
        errorText = Os_ErrorText(ERROR_INVALID_PARAMETER);
        return false;
    }
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(showState);
    PROCESS_INFORMATION pi{};
    constexpr DWORD flags = CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT;
    const wchar_t* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();
    std::wstring line = commandLine;  // the system may write into it
    BOOL ok = FALSE;
    // Without a token, the program starts as the current user with this process's environment.
    if (!token) {
        ok = ::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, folder, &si, &pi);
    } else {
        // The environment is built once for the token and serves both attempts.
        const UserEnvironment environment(token);
        {
            // The quota privilege is enabled only around CreateProcessAsUserW and is restored
            // before the fallback runs.
            ScopedPrivilege quota(SE_INCREASE_QUOTA_NAME);
            ok = ::CreateProcessAsUserW(token, application.c_str(), line.data(), nullptr, nullptr, FALSE, flags,
                                        environment.get(), folder, &si, &pi);
        }
        if (!ok) {
            // An administrator may not assign a primary token itself; the secondary logon
            // service starts the process for it.
            line = commandLine;
            ok = ::CreateProcessWithTokenW(token, 0, application.c_str(), line.data(), flags, environment.get(), folder,
                                           &si, &pi);
        }
    }
    if (!ok) {
        errorText = Os_LastErrorText();
        return false;
    }
    // The caller owns the process handle; the thread handle is closed on return.
    started.Process.reset(pi.hProcess);
    unique_handle thread(pi.hThread);
    started.ProcessId = pi.dwProcessId;
    return true;
}

bool Proc_MayRun(DWORD processId) {
    unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    // When no process has that id, OpenProcess fails with ERROR_INVALID_PARAMETER and the result
    // is false; other failures, such as denied access, count as possibly running, as does a failed
    // exit-code read or an exit code equal to STILL_ACTIVE.
    if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    return !::GetExitCodeProcess(process.get(), &code) || code == STILL_ACTIVE;
}

zq::unique_handle Proc_ShellUserToken(std::wstring& errorText) {
    errorText.clear();
    DWORD pid = 0;
    // pid comes from the process that owns the desktop shell window; it stays 0 when no shell
    // window exists.
    if (const HWND shell = ::GetShellWindow()) ::GetWindowThreadProcessId(shell, &pid);
    if (pid == 0) {
        errorText = L"no desktop shell runs on this desktop";
        return {};
    }
    unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    // Falls back to the broader right when the limited one is refused.
    if (!process) process.reset(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));  // before Vista
    unique_handle token, primary;
    // The token is duplicated as a primary token with assign-primary and session rights, which
    // process creation with a token needs.
    if (!process || !::OpenProcessToken(process.get(), TOKEN_DUPLICATE, token.put()) ||
        !::DuplicateTokenEx(token.get(),
                            TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_ADJUST_DEFAULT |
                                TOKEN_ADJUST_SESSIONID,
                            nullptr, SecurityImpersonation, TokenPrimary, primary.put())) {
        errorText = L"the desktop shell's token cannot be read: " + Os_LastErrorText();
        return {};
    }
    return primary;
}

bool Proc_ShellOpen(HWND owner, const std::wstring& file, const std::wstring& parameters, std::wstring& errorText) {
    unique_handle none;
    return shell_execute(owner, L"open", file, parameters, SW_SHOWNORMAL, false, none, errorText);
}

bool Proc_RunElevatedAndWait(HWND owner, const std::wstring& file, const std::wstring& parameters, int showState,
                             std::wstring& errorText) {
    errorText.clear();
    // Below major version 6, the file runs directly with this process's rights and the program
    // folder as working folder, and the call waits for it; any exit code counts as success.
    if (App_System().MajorVersion < 6) {
        // The quotes keep a path with blanks as one token.
        std::wstring line = L"\"" + file + L"\"";
        if (!parameters.empty()) line += L" " + parameters;
        if (Proc_RunAndWait(line, App_System().ProgramFolder, static_cast<WORD>(showState)) == -1) {
            errorText = Os_LastErrorText();
            return false;
        }
        return true;
    }
    unique_handle process;
    if (!shell_execute(owner, L"runas", file, parameters, showState, true, process, errorText)) return false;
    // Without a process handle there is nothing to wait for and true is returned at once;
    // otherwise messages keep flowing until the elevated process ends.
    if (process) wait_pumping(process.get());
    return true;
}

DWORD StartProgramGetPid(HWND owner, const std::wstring& file, const std::wstring& parameters,
                         std::wstring& errorText) {
    unique_handle process;
    if (!shell_execute(owner, L"open", file, parameters, SW_SHOWNORMAL, true, process, errorText)) return 0;
    // Returns 0 both on failure and when no process handle came back.
    return process ? ::GetProcessId(process.get()) : 0;
}

bool StartProgramElevated(HWND owner, const std::wstring& file, const std::wstring& parameters,
                          std::wstring& errorText) {
    unique_handle none;
    return shell_execute(owner, L"runas", file, parameters, SW_SHOWNORMAL, false, none, errorText);
}

// Returns STILL_ACTIVE while the process runs, its exit code if it has already ended, or -1.
int64_t StartProcess(const std::wstring& commandLine, const std::wstring& workingFolder, WORD showState) {
    DWORD pid = 0;
    return Proc_RunNoWait(commandLine, workingFolder, showState, pid);
}

// Passing (SIZE_T)-1 for both sizes asks the system to remove as many pages as possible from the
// working set.
void TrimWorkingSet() {
    ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

bool Wow64_IsWow64Process() { return IsWow64(); }

// The function is looked up at run time, so the result is false where kernel32 lacks it; oldState
// is meant to be passed to Wow64_RevertFsRedirection later.
bool Wow64_DisableFsRedirection(void*& oldState) {
    using Fn = BOOL(WINAPI*)(PVOID*);
    auto fn = zq::proc_address<Fn>(L"kernel32.dll", "Wow64DisableWow64FsRedirection");
    return fn && fn(&oldState);
}

bool Wow64_EnableFsRedirection() {
    using Fn = BOOLEAN(WINAPI*)(BOOLEAN);
    auto fn = zq::proc_address<Fn>(L"kernel32.dll", "Wow64EnableWow64FsRedirection");
    // Takes no saved state and turns redirection back on for the calling thread.
    return fn && fn(TRUE);
}

bool Wow64_RevertFsRedirection(void* oldState) {
    using Fn = BOOL(WINAPI*)(PVOID);
    auto fn = zq::proc_address<Fn>(L"kernel32.dll", "Wow64RevertWow64FsRedirection");
    return fn && fn(oldState);
}

std::vector<DWORD> Proc_IdsByImageName(const std::wstring& fileName) {
    std::vector<DWORD> ids;
    zq::unique_file snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        // This process is left out of the result.
        if (entry.th32ProcessID == ::GetCurrentProcessId()) continue;
        // Toolhelp gives the bare file name; a path in its place is cut to its name.
        std::wstring name = entry.szExeFile;
        const size_t slash = name.find_last_of(L'\\');
        if (slash != std::wstring::npos) name.erase(0, slash + 1);
        // Compares the bare file name ordinally, ignoring case.
        if (Text_CompareOrdinalNoCase(name, fileName) == 0) ids.push_back(entry.th32ProcessID);
    }
    return ids;
}

std::vector<std::wstring> Proc_CommandLineArguments(const wchar_t* commandLine) {
    std::vector<std::wstring> arguments;
    if (!commandLine) commandLine = ::GetCommandLineW();
    // An empty line would give this program's own path as the first argument.
    if (!*commandLine) return arguments;
    int count = 0;
    // The array is freed with LocalFree through unique_hlocal; index 0, the program name, is
    // skipped, and a failed parse gives an empty list.
    zq::unique_hlocal argv(reinterpret_cast<HLOCAL>(::CommandLineToArgvW(commandLine, &count)));
    auto* list = static_cast<LPWSTR*>(argv.get());
    for (int i = 1; list && i < count; ++i) arguments.emplace_back(list[i]);
    return arguments;
}
