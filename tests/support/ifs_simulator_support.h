// The driver simulator in a process of its own for the tests of the driver's clients: its
// own pipe names and a scratch "Parameters" key naming the raw-log root; unanswered driver
// messages give up after the reply time-out (two seconds unless given).
#pragma once

#include "test_support.h"
#include "win_handles.h"

#include <windows.h>
#include <sddl.h>

#include <string>
#include <string_view>
#include <vector>

namespace zqtest {

class IfsSimulator {
public:
    explicit IfsSimulator(const std::wstring& rawRoot, int replyTimeoutMs = 2000) {
        prefix_ = L"zq_ifs_test_" + unique_suffix();
        ::SetEnvironmentVariableW(L"ZQ_IFS_SIM_PREFIX", prefix_.c_str());
        HKEY raw = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, parameters_.path().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw,
                          nullptr);
        zq::unique_hkey key(raw);
        ::RegSetValueExW(raw, L"RawLogRoot", 0, REG_SZ, reinterpret_cast<const BYTE*>(rawRoot.c_str()),
                         static_cast<DWORD>((rawRoot.size() + 1) * 2));
        std::wstring command = L"\"" + test_dir() + L"\\ifs_simulator.exe\" --parameters-key \"" + parameters_.path() +
                               L"\" --reply-timeout-ms " + std::to_wstring(replyTimeoutMs);
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            process_.reset(pi.hProcess);
            zq::unique_handle thread(pi.hThread);
        }
        const std::wstring control = ControlPipe();
        for (int i = 0; i < 200 && process_; ++i) {
            if (::WaitNamedPipeW(control.c_str(), 50)) break;
            ::Sleep(50);
        }
    }
    ~IfsSimulator() {
        if (!process_) return;
        Control(L"quit");
        if (::WaitForSingleObject(process_.get(), 5000) != WAIT_OBJECT_0) ::TerminateProcess(process_.get(), 1);
    }
    IfsSimulator(const IfsSimulator&) = delete;
    IfsSimulator& operator=(const IfsSimulator&) = delete;

    bool Running() const { return static_cast<bool>(process_); }

    // One injected event or request on the control pipe; returns once the driver has its
    // answers. A simulator that does not answer within a minute fails the step instead of
    // holding the test.
    std::wstring Control(const std::wstring& request) {
        const std::wstring name = ControlPipe();
        zq::unique_file pipe;
        for (int i = 0; i < 100 && !pipe; ++i) {
            pipe.reset(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OVERLAPPED, nullptr));
            if (!pipe) ::WaitNamedPipeW(name.c_str(), 100);
        }
        if (!pipe) return L"error|pipe " + std::to_wstring(::GetLastError());
        DWORD mode = PIPE_READMODE_MESSAGE;
        ::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr);
        zq::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        OVERLAPPED ov{};
        ov.hEvent = event.get();
        wchar_t answer[512];
        DWORD got = 0;
        if (!::TransactNamedPipe(pipe.get(), const_cast<wchar_t*>(request.data()),
                                 static_cast<DWORD>(request.size() * 2), answer, sizeof(answer), nullptr, &ov) &&
            ::GetLastError() != ERROR_IO_PENDING)
            return L"error|transact " + std::to_wstring(::GetLastError());
        if (::WaitForSingleObject(event.get(), 60000) != WAIT_OBJECT_0) {
            ::CancelIoEx(pipe.get(), &ov);
            ::GetOverlappedResult(pipe.get(), &ov, &got, TRUE);
            return L"error|no answer";
        }
        if (!::GetOverlappedResult(pipe.get(), &ov, &got, FALSE)) return L"error|read";
        return std::wstring(answer, got / 2);
    }

private:
    std::wstring ControlPipe() const { return L"\\\\.\\pipe\\" + prefix_ + L"\\control"; }

    std::wstring prefix_;
    ScratchKey parameters_;
    zq::unique_handle process_;
};

// The SID of the user the test runs as, in text form.
inline std::wstring ProcessUserSid() {
    zq::unique_handle token;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put());
    std::vector<BYTE> info(256);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, info.data(), static_cast<DWORD>(info.size()), &size);
    wchar_t* text = nullptr;
    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid, &text);
    zq::unique_hlocal owner(text);
    return text ? text : L"";
}

// A UTF-16 file's text as written ("<missing>" when it cannot be read). Undo files lose
// their sequence lines (";ZQ7Log-Seq=<n>"), whose numbers differ from run to run.
inline std::wstring ReadUtf16WithoutSequenceLines(const std::wstring& path) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return L"<missing>";
    zq::unique_file file(h);
    std::wstring text;
    wchar_t buf[4096];
    DWORD got = 0;
    while (::ReadFile(h, buf, sizeof(buf), &got, nullptr) && got) text.append(buf, got / 2);
    std::wstring out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(L"\r\n", at);
        end = end == std::wstring::npos ? text.size() : end + 2;
        const std::wstring_view line(text.data() + at, end - at);
        if (line.substr(0, 12) != L";ZQ7Log-Seq=") out.append(line);
        at = end;
    }
    return out;
}

} // namespace zqtest
