// What every program knows about the running system: its folders, the Windows
// generation, user and rights, and the ways it starts other processes.
#pragma once

#include "win_handles.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Fixed once at first use (before any program code needs them) and read-only afterwards.
struct AppSystemInfo {
    std::wstring ProgramFolder;      // folder of the running program file, no trailing "\"
    std::wstring WindowsFolder;
    std::wstring SystemFolder;       // under WOW64 the redirected 32-bit folder
    std::wstring WindowsTempFolder;  // Windows folder + "\TEMP"
    std::wstring UserTempFolder;     // from the local application-data folder; empty when unknown
    std::wstring OsName;             // "Windows XP" ... "Windows 10"
    DWORD MajorVersion = 0;
    DWORD MinorVersion = 0;
    bool IsWin7OrLater = false;
    bool IsWin8OrLater = false;
    bool IsWin10 = false;
    bool Is64BitWindows = false;
};

const AppSystemInfo& App_System();

// The OS flags and name for a reported version and the "ProductName" value (pure; used
// by App_System and by tests for every Windows generation).
struct OsGeneration {
    std::wstring OsName;
    bool IsWin7OrLater = false;
    bool IsWin8OrLater = false;
    bool IsWin10 = false;
};
OsGeneration Os_Classify(DWORD major, DWORD minor, const std::wstring& productName);
// The program folder of a program file path: everything from the last "\" removed.
std::wstring Path_ProgramFolderOf(const std::wstring& programFile);

// The full path of the running program file.
std::wstring App_ModuleFileName(HMODULE module = nullptr);
// System message text of the last error of the calling thread (or of the given code).
std::wstring Os_LastErrorText();
std::wstring Os_ErrorText(DWORD code);
std::wstring Os_UserName();
std::wstring Os_ComputerName();
// SID text of the owner of the console session's Explorer; empty when none runs.
std::wstring ConsoleUserSid();
bool IsUserAdmin();
std::wstring Os_SpecialFolderPath(HWND owner, int csidl);

// Pumps the calling thread's window messages once (the long loops call it between items).
void App_ProcessMessages();

// Process starts. Command lines are never truncated: a command line the system
// cannot take fails cleanly with -1.
// With a time-out, a process still running after it is ended and the result is -1.
int64_t Proc_RunAndWait(const std::wstring& commandLine, const std::wstring& workingFolder,
                        WORD showState, DWORD timeoutMs = INFINITE);
// Exit code taken at once (STILL_ACTIVE, 259, for a running process) or -1.
int64_t Proc_RunNoWait(const std::wstring& commandLine, const std::wstring& workingFolder,
                       WORD showState, DWORD& processId);
// Whether a process of that number may still be running: only a number no process has is
// taken as ended (one that cannot be asked, say another user's, may run).
bool Proc_MayRun(DWORD processId);
// A process started from a program file: its handle (full access) and id.
struct StartedProcess {
    zq::unique_handle Process;
    DWORD ProcessId = 0;
};
// Starts the program file (full path) with the whole command line (the program's own
// quoted path first), a new console, normal priority, nothing inherited. With a token (a
// primary token, such as Proc_ShellUserToken's) the process runs as that token's user with
// that user's environment and never with this process's rights; without one it runs with
// this process's token. False with the system's error text when it did not start.
bool Proc_StartProgram(HANDLE token, const std::wstring& application, const std::wstring& commandLine,
                       const std::wstring& workingFolder, int showState, StartedProcess& started,
                       std::wstring& errorText);
// The signed-in user's own rights as the desktop shell has them: a primary token of the
// shell's process (without this program's elevation). Empty, with errorText saying why, when
// no shell runs on this desktop or its token cannot be read.
zq::unique_handle Proc_ShellUserToken(std::wstring& errorText);

// The shell's "open" / "runas": false with the error text in errorText when it failed;
// true with an empty errorText also when the user cancelled (error 1223 is silent).
// "raises the system error" of the callers becomes: the caller shows errorText.
bool Proc_ShellOpen(HWND owner, const std::wstring& file, const std::wstring& parameters,
                    std::wstring& errorText);
bool Proc_RunElevatedAndWait(HWND owner, const std::wstring& file, const std::wstring& parameters,
                             int showState, std::wstring& errorText);

// Watch-program starters (ZQ7Log: the first two; ZQ7Guard: the last two).
// Process id of the started process; 0 when the shell started none or failed
// (errorText says why; empty when the user cancelled).
DWORD StartProgramGetPid(HWND owner, const std::wstring& file, const std::wstring& parameters,
                         std::wstring& errorText);
// false when the user refused the elevation (errorText empty) or on failure (errorText set).
bool StartProgramElevated(HWND owner, const std::wstring& file, const std::wstring& parameters,
                          std::wstring& errorText);
int64_t StartProcess(const std::wstring& commandLine, const std::wstring& workingFolder, WORD showState);
// The arguments of a command line as the C run-time splits them, without the program name
// (this process's own command line when none is given).
std::vector<std::wstring> Proc_CommandLineArguments(const wchar_t* commandLine = nullptr);
// Ids of the running processes whose executable has that file name (case ignored), this
// process left out.
std::vector<DWORD> Proc_IdsByImageName(const std::wstring& fileName);
void TrimWorkingSet();

bool Wow64_IsWow64Process();
bool Wow64_DisableFsRedirection(void*& oldState);
bool Wow64_EnableFsRedirection();
bool Wow64_RevertFsRedirection(void* oldState);

// Switches file-system redirection off for the lifetime of the object (no-op where
// there is none, such as in a native 64-bit process).
class ScopedFsRedirectionOff {
public:
    ScopedFsRedirectionOff() { active_ = Wow64_DisableFsRedirection(old_); }
    ~ScopedFsRedirectionOff() { if (active_) Wow64_RevertFsRedirection(old_); }
    ScopedFsRedirectionOff(const ScopedFsRedirectionOff&) = delete;
    ScopedFsRedirectionOff& operator=(const ScopedFsRedirectionOff&) = delete;
private:
    void* old_ = nullptr;
    bool active_ = false;
};
