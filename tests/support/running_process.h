// A program started for a test and, unless it ended by itself, ended when the object goes.
#pragma once

#include "win_handles.h"

#include <windows.h>

#include <optional>
#include <string>

namespace zqtest {

class Running {
public:
    explicit Running(const std::wstring& commandLine) {
        std::wstring cmd = commandLine;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        // Under load Wine now and then refuses a start right after the previous one ended.
        for (int attempt = 0; attempt < 10 && !process_; ++attempt) {
            if (attempt) ::Sleep(300);
            if (::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
                process_.reset(pi.hProcess);
                zq::unique_handle thread(pi.hThread);
                pid_ = pi.dwProcessId;
            }
        }
    }
    // A process somebody else started, watched (and ended) from now on.
    explicit Running(DWORD pid)
        : process_(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)),
          pid_(process_ ? pid : 0) {}
    ~Running() {
        if (process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(process_.get(), 99);
            ::WaitForSingleObject(process_.get(), 5000);
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    explicit operator bool() const { return static_cast<bool>(process_); }
    DWORD pid() const { return pid_; }
    bool Ended(DWORD waitMs) const { return ::WaitForSingleObject(process_.get(), waitMs) == WAIT_OBJECT_0; }
    // The exit code, or nothing when it still runs after ms.
    std::optional<DWORD> Wait(DWORD ms) const {
        if (!process_ || ::WaitForSingleObject(process_.get(), ms) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        ::GetExitCodeProcess(process_.get(), &code);
        return code;
    }
    // The exit code once ended, else -1.
    long ExitCode() const {
        DWORD code = 0;
        return process_ && ::GetExitCodeProcess(process_.get(), &code) && code != STILL_ACTIVE ? static_cast<long>(code) : -1;
    }

private:
    zq::unique_handle process_;
    DWORD pid_ = 0;
};

} // namespace zqtest
