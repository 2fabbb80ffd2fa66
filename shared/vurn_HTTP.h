// The one HTTP client of the programs: rating databases, votes and the other small
// downloads. A request runs on a worker thread while the calling (user-interface)
// thread keeps its window messages flowing, so a page stays responsive and its abort
// button works; the caller gets an answer within the deadline whatever the server does.
#pragma once

#include "work_context.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The proxy settings of the options dialog.
struct HttpProxy {
    bool Use = false;
    std::wstring Host;
    int Port = 0;
    bool Auth = false;
    std::wstring Username;
    std::wstring Password;

    // "CheckBox_UseProxy", "Edit_Host", "Edit_Port", "CheckBox_ProxyAuth", "Edit_Username"
    // and the protected "Edit_Passwort" under the options key.
    static HttpProxy Read(HKEY root, const std::wstring& optionsKey);
};

struct HttpResult {
    bool Completed = false;   // an answer arrived in full before the deadline
    bool TimedOut = false;
    bool Aborted = false;     // Abort, or the caller's work context asked to stop
    bool TooLarge = false;    // the answer passed MaxBytes and was dropped
    DWORD Status = 0;         // HTTP status; 0 without an answer
    std::wstring Reason;      // the reason phrase, or what went wrong before an answer
    DWORD Win32Error = 0;     // of the failing WinHTTP call, for the debugger line
    std::string Body;         // the answer's bytes (not kept when too large)

    bool Ok() const { return Completed && Status == 200; }
};

class THttpRequest {
public:
    THttpRequest();
    ~THttpRequest();
    THttpRequest(const THttpRequest&) = delete;
    THttpRequest& operator=(const THttpRequest&) = delete;

    static constexpr DWORD DEFAULT_DEADLINE_MS = 10000;
    // Rating databases are a few megabytes; anything far beyond is not one.
    static constexpr uint64_t DEFAULT_MAX_BYTES = 16ull * 1024 * 1024;

    std::wstring Url;              // http:// or https://
    std::wstring Method = L"GET";
    std::string Body;              // sent as is (POST)
    std::wstring ContentType;      // for a body; empty sends none
    DWORD DeadlineMs = DEFAULT_DEADLINE_MS;
    uint64_t MaxBytes = DEFAULT_MAX_BYTES;
    HttpProxy Proxy;

    // Sends the request and waits for the answer, pumping through the work context every
    // 25 ms; stops at the deadline, on Abort or when the context asks to stop. May run once.
    HttpResult Run(WorkContext& work);
    // From a handler that runs during Run's wait (an abort button), or another thread.
    void Abort();
    bool Running() const { return running_; }

private:
    struct Shared;
    static DWORD WINAPI Worker(void* param);
    std::shared_ptr<Shared> shared_;
    std::atomic<bool> running_{false};
};

// Standard Base64 (A-Z a-z 0-9 + /, "=" padding).
std::string Http_Base64(const std::string& bytes);
// Every byte outside the unreserved set (A-Z a-z 0-9 - _ . ~) as %XX, so that Base64's
// '+', '/' and '=' survive in a query string.
std::wstring Http_PercentEncode(const std::string& bytes);
