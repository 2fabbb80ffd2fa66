// WinHTTP in blocking mode on a worker thread. The waiting thread owns the deadline:
// when it gives up it closes the request handle, which makes the worker's pending call
// return, and it never touches the answer afterwards; the worker holds its own share of
// the state, so a late worker finds it alive.
#include "vurn_HTTP.h"

#include "SecretText.h"
#include "debug_output.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "win_handles.h"

#include <winhttp.h>

#include <mutex>
#include <vector>

namespace {

void close_internet(HINTERNET h) { ::WinHttpCloseHandle(h); }
using unique_hinternet = zq::unique_any<zq::null_traits<HINTERNET, close_internet>>;

// The texts for failures before an answer; they follow "Reason: " in the page's box.
std::wstring ErrorText(DWORD error) {
    // Also used by Run for its own time-out and cancel answers.
    switch (error) {
    case ERROR_WINHTTP_CANNOT_CONNECT: return L"Cannot connect to the server";
    case ERROR_WINHTTP_TIMEOUT: return L"The server did not answer in time";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return L"Server name not found";
    case ERROR_WINHTTP_CONNECTION_ERROR: return L"Connection broken";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return L"Invalid answer from the server";
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return L"Invalid address";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return L"Cancelled";
    // Codes not listed show their number instead.
    default: return L"Network error " + std::to_wstring(error);
    }
}

bool QueryText(HINTERNET request, DWORD info, std::wstring& out) {
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return false;
    // One more unit than the byte size gives, for the terminator the call writes.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (!::WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                               WINHTTP_NO_HEADER_INDEX))
        return false;
    // On success size holds the bytes without the terminator, so the resize drops it.
    text.resize(size / sizeof(wchar_t));
    out = std::move(text);
    return true;
}

} // namespace

HttpProxy HttpProxy::Read(HKEY root, const std::wstring& optionsKey) {
    HttpProxy p;
    // Only a stored 1 turns the option on.
    p.Use = Reg_ReadInteger(root, optionsKey, L"CheckBox_UseProxy") == 1;
    p.Host = Reg_ReadString(root, optionsKey, L"Edit_Host");
    // The dialog stores the port as text; older versions wrote a number.
    DWORD type = 0, size = 0;
    if (Reg_GetValueInfo(root, optionsKey, L"Edit_Port", size, type) && type == REG_DWORD)
        p.Port = Reg_ReadInteger(root, optionsKey, L"Edit_Port");
    else
        p.Port = _wtoi(Reg_ReadString(root, optionsKey, L"Edit_Port").c_str());
    p.Auth = Reg_ReadInteger(root, optionsKey, L"CheckBox_ProxyAuth") == 1;
    p.Username = Reg_ReadString(root, optionsKey, L"Edit_Username");
    // An absent or unreadable secret leaves the password empty.
    p.Password = Reg_ReadSecretText(root, optionsKey, L"Edit_Passwort").value_or(L"");
    return p;
}

// Reached by both the waiting thread and the worker through shared_ptr, so it lives until the
// later of the two lets go.
struct THttpRequest::Shared {
    // Inputs, fixed before the worker starts.
    std::wstring Url, Method, ContentType;
    std::string Body;
    DWORD DeadlineMs = 0;
    uint64_t MaxBytes = 0;
    HttpProxy Proxy;

    std::mutex Lock;
    bool Cancelled = false;              // under Lock
    unique_hinternet Session, Connection, Request;  // under Lock
    // Run reads it only after it has seen the worker thread end.
    HttpResult Result;                   // the worker's until it ends

    // Closing the handles ends whatever WinHTTP call the worker is in.
    void Cancel() {
        std::lock_guard<std::mutex> guard(Lock);
        Cancelled = true;
        CloseHandles();
    }
    void CloseHandles() {
        // Children close before their parents: request, then connection, then session.
        Request.reset();
        Connection.reset();
        Session.reset();
    }
    bool IsCancelled() {
        std::lock_guard<std::mutex> guard(Lock);
        return Cancelled;
    }
    void Fail(DWORD error) {
        Result.Win32Error = error;
        Result.Reason = ErrorText(error);
    }
    void Work();
};

// Runs on the worker thread only. Every exit leaves its outcome in Result, and Completed is set
// only at the very end.
void THttpRequest::Shared::Work() {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // Non-zero lengths with null pointers make WinHttpCrackUrl point into Url rather than copy;
    // the parts are copied into strings right below.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(Url.c_str(), static_cast<DWORD>(Url.size()), 0, &parts)) return Fail(::GetLastError());
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The query joins the path because WinHttpOpenRequest takes both as one object name.
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    HINTERNET request = nullptr;
    {
        // Handles are created under Lock, so a Cancel either comes first and stops the work here,
        // or comes later and finds every handle stored, ready to close.
        std::lock_guard<std::mutex> guard(Lock);
        if (Cancelled) return;
        const bool viaProxy = Proxy.Use && !Proxy.Host.empty();
        // A port of 0 or below falls back to 8080.
        const std::wstring proxyName = Proxy.Host + L":" + std::to_wstring(Proxy.Port > 0 ? Proxy.Port : 8080);
        Session.reset(::WinHttpOpen(L"Quorvane Tidewell 7", viaProxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY
                                                                   : WINHTTP_ACCESS_TYPE_NO_PROXY,
                                    viaProxy ? proxyName.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (!Session) return Fail(::GetLastError());
        const int t = static_cast<int>(DeadlineMs);
        ::WinHttpSetTimeouts(Session.get(), t, t, t, t);
        Connection.reset(::WinHttpConnect(Session.get(), host.c_str(), parts.nPort, 0));
        if (!Connection) return Fail(::GetLastError());
        Request.reset(::WinHttpOpenRequest(Connection.get(), Method.c_str(), path.c_str(), nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           secure ? WINHTTP_FLAG_SECURE : 0));
        if (!Request) return Fail(::GetLastError());
        // Kept as a raw handle so the calls below run outside Lock; if a Cancel closes it, those
        // calls fail and return.
        request = Request.get();
        // Over HTTPS the proxy only sees the tunnel request, so WinHTTP is given the credentials;
        // plain HTTP gets the header built below instead.
        if (viaProxy && Proxy.Auth && secure)
            ::WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                                    Proxy.Username.c_str(), Proxy.Password.c_str(), nullptr);
    }

    std::wstring headers = L"Connection: Keep-Alive\r\n";
    // Sent with the first request: a plain-HTTP proxy that wants basic authentication
    // would otherwise cost a refused round trip first.
    if (Proxy.Use && !Proxy.Host.empty() && Proxy.Auth && !secure) {
        // "name:password" as bytes of the ANSI code page, then Base64.
        const std::string pair = Text_ToAnsiCodePage(Proxy.Username + L":" + Proxy.Password);
        const std::string token = Http_Base64(pair);
        // Base64 output is pure ASCII, so widening it byte by byte is exact.
        headers += L"Proxy-Authorization: Basic " + std::wstring(token.begin(), token.end()) + L"\r\n";
    }
    if (!ContentType.empty()) headers += L"Content-Type: " + ContentType + L"\r\n";
    const DWORD bodySize = static_cast<DWORD>(Body.size());
    // The whole body goes with the send call, so the total length equals the optional part.
    if (!::WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                              bodySize ? Body.data() : WINHTTP_NO_REQUEST_DATA, bodySize, bodySize, 0) ||
        !::WinHttpReceiveResponse(request, nullptr))
        return Fail(::GetLastError());

    DWORD status = 0, size = sizeof(status);
    if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return Fail(::GetLastError());
    // Reason takes the server's status text, "Not Found" for 404 for example, whatever the status.
    Result.Status = status;
    QueryText(request, WINHTTP_QUERY_STATUS_TEXT, Result.Reason);

    std::wstring lengthText;
    const bool hasLength = QueryText(request, WINHTTP_QUERY_CONTENT_LENGTH, lengthText);
    // A non-numeric length reads as 0.
    const uint64_t announced = hasLength ? _wcstoui64(lengthText.c_str(), nullptr, 10) : 0;
    // An announced length above MaxBytes stops the request before any body is read; TooLarge is
    // set and Completed stays false.
    if (hasLength && announced > MaxBytes) {
        Result.TooLarge = true;
        return;
    }

    // Reads in 64 KB pieces until WinHttpReadData reports 0 bytes, which marks the end of the
    // answer.
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        DWORD read = 0;
        if (!::WinHttpReadData(request, chunk.data(), static_cast<DWORD>(chunk.size()), &read)) {
            Result.Body.clear();
            return Fail(::GetLastError());
        }
        if (read == 0) break;
        // The limit is checked before appending, so the body never holds more than MaxBytes.
        if (Result.Body.size() + read > MaxBytes) {
            Result.Body.clear();
            Result.TooLarge = true;
            return;
        }
        Result.Body.append(chunk.data(), read);
    }
    // A connection that ends early reads as a normal end here.
    if (hasLength && Result.Body.size() != announced) {
        Result.Body.clear();
        Result.Win32Error = ERROR_WINHTTP_CONNECTION_ERROR;
        Result.Reason = L"The answer arrived incomplete";
        return;
    }
    // Set only when every byte arrived within the limits.
    Result.Completed = true;
}

THttpRequest::THttpRequest() : shared_(std::make_shared<Shared>()) {}

// Cancelling here makes a worker that is still running fail out; its own share keeps Shared alive
// until it ends.
THttpRequest::~THttpRequest() { shared_->Cancel(); }

void THttpRequest::Abort() { shared_->Cancel(); }

DWORD WINAPI THttpRequest::Worker(void* param) {
    // The worker's share keeps the state alive after the waiting side gave up.
    const std::unique_ptr<std::shared_ptr<THttpRequest::Shared>> own(
        static_cast<std::shared_ptr<THttpRequest::Shared>*>(param));
    Shared& s = **own;
    s.Work();
    // Closing under Lock keeps this from running at the same time as a Cancel from the waiting
    // thread.
    std::lock_guard<std::mutex> guard(s.Lock);
    s.CloseHandles();
    return 0;
}

HttpResult THttpRequest::Run(WorkContext& work) {
    HttpResult answer;
    // Refuses a second Run on the same object while one is still waiting; that answer carries only
    // a Reason.
    if (running_.exchange(true)) {
        answer.Reason = L"A request is running";
        return answer;
    }
    Shared& s = *shared_;
    // Aborted, or the caller's work stopped, before it started: nothing is sent (a fast
    // answer must not win the race against a stop that was already asked for).
    if (s.IsCancelled() || work.StopRequested()) {
        running_ = false;
        answer.Aborted = true;
        answer.Reason = ErrorText(ERROR_WINHTTP_OPERATION_CANCELLED);
        return answer;
    }
    // The inputs are copied before the thread starts, and starting the thread orders these writes
    // before anything the worker reads.
    s.Url = Url;
    s.Method = Method;
    s.ContentType = ContentType;
    s.Body = Body;
    s.DeadlineMs = DeadlineMs;
    s.MaxBytes = MaxBytes;
    s.Proxy = Proxy;

    auto share = std::make_unique<std::shared_ptr<Shared>>(shared_);
    zq::unique_handle thread(::CreateThread(nullptr, 0, Worker, share.get(), 0, nullptr));
    // On failure share still owns the pointer and frees it on return.
    if (!thread) {
        running_ = false;
        answer.Win32Error = ::GetLastError();
        answer.Reason = L"No worker thread";
        return answer;
    }
    share.release();  // the worker owns it now

    const ULONGLONG start = ::GetTickCount64();
    HANDLE waitOn = thread.get();
    for (;;) {
        // Wakes when the worker ends, when a message arrives, or after at most 25 ms, so messages
        // are pumped and stop and deadline are checked often.
        if (::MsgWaitForMultipleObjects(1, &waitOn, FALSE, 25, QS_ALLINPUT) == WAIT_OBJECT_0) break;
        work.PumpNow();
        if (s.IsCancelled() || work.StopRequested()) {
            answer.Aborted = true;
            break;
        }
        // Wall time since start: with DeadlineMs at 10000 the loop gives up at the first check
        // after ten seconds, that is within about 25 ms.
        if (::GetTickCount64() - start >= DeadlineMs) {
            answer.TimedOut = true;
            break;
        }
    }

    if (answer.Aborted || answer.TimedOut) {
        s.Cancel();
        // Closing the handles ends the worker's pending call; one that lingers anyway ends
        // at its own time-outs and keeps its own share of the state until then.
        ::WaitForSingleObject(thread.get(), 250);
        answer.Reason = answer.TimedOut ? ErrorText(ERROR_WINHTTP_TIMEOUT) : ErrorText(ERROR_WINHTTP_OPERATION_CANCELLED);
        answer.Win32Error = answer.TimedOut ? ERROR_WINHTTP_TIMEOUT : ERROR_WINHTTP_OPERATION_CANCELLED;
    } else {
        // Reached only after the wait saw the worker end, so nothing writes Result any more and it
        // can be moved out.
        answer = std::move(s.Result);
        if (answer.TooLarge) answer.Reason = L"The answer is too large";
    }
    running_ = false;
    // Logs every outcome; Status stays 0 when no answer arrived.
    DebugLine(L"HTTP " + Method + L" " + Url + L" ; Status=" + std::to_wstring(answer.Status) + L" ; " + answer.Reason);
    return answer;
}

// Three bytes become four characters of six bits each, and a last one or two bytes are padded with
// "=": "Ma" gives "TWE=", "M" gives "TQ==".
std::string Http_Base64(const std::string& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Exact output size: each started group of three bytes takes four characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (const size_t rest = bytes.size() - i; rest) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Encodes the bytes as given, with no UTF-8 step: unreserved ASCII stays, and any other byte
// becomes "%" with two upper-case hex digits, so 0xC3 gives "%C3".
std::wstring Http_PercentEncode(const std::string& bytes) {
    static constexpr wchar_t hex[] = L"0123456789ABCDEF";
    std::wstring out;
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '~') {
            out += static_cast<wchar_t>(b);
        } else {
            out += L'%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}
