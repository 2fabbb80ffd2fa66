// The HTTP client against a loopback server of the test's own: answers, failures before
// and during an answer, the deadline, aborting from the pumped wait, the proxy, and the
// encodings that votes use.
// Winsock before windows.h.
#include "support/loopback_http.h"

#include "vurn_HTTP.h"

#include "SecretText.h"
#include "vurn_REG.h"

#include "test_support.h"

#include <gtest/gtest.h>

using zqtest::LoopbackHttpServer;

namespace {

// Runs one request against url with a deadline in milliseconds and a byte limit. It uses the
// WorkContext from zqtest::PageWork as the pumped wait that Run needs.
HttpResult Get(const std::wstring& url, DWORD deadline = 10000, uint64_t maxBytes = THttpRequest::DEFAULT_MAX_BYTES) {
    THttpRequest r;
    r.Url = url;
    r.DeadlineMs = deadline;
    r.MaxBytes = maxBytes;
    WorkContext work = zqtest::PageWork();
    return r.Run(work);
}

} // namespace

// Each path is fetched on its own. The /missing path is never Set, so the server answers 404; that
// still counts as Completed because a status arrived, but only the 200 makes Ok true.
TEST(HttpRequest, AnswersCarryStatusReasonAndBody) {
    LoopbackHttpServer server;
    server.Set("/ok", {200, "OK", "A=1;2\r\n"});
    server.Set("/broken", {500, "Internal Server Error", "oops"});
    struct Case {
        std::string path;
        DWORD status;
        const wchar_t* reason;
        bool ok;
    } cases[] = {
        {"/ok", 200, L"OK", true},
        {"/missing", 404, L"Not Found", false},
        {"/broken", 500, L"Internal Server Error", false},
    };
    for (const Case& c : cases) {
        const HttpResult r = Get(server.Base() + std::wstring(c.path.begin(), c.path.end()));
        EXPECT_TRUE(r.Completed) << c.path;
        EXPECT_EQ(c.status, r.Status) << c.path;
        EXPECT_EQ(c.reason, r.Reason) << c.path;
        EXPECT_EQ(c.ok, r.Ok()) << c.path;
    }
    // The body comes back byte for byte, including its trailing CRLF.
    EXPECT_EQ("A=1;2\r\n", Get(server.Base() + L"/ok").Body);
    // Requests() holds what the server received. The first request must be a GET whose headers
    // contain Keep-Alive somewhere, checked as a plain substring search.
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("GET", requests[0].Method);
    EXPECT_NE(std::string::npos, requests[0].Headers.find("Keep-Alive"));
}

// The server is destroyed before the request, so nothing answers at its address. The connection
// then fails before any answer: Completed and TimedOut stay false, Status stays 0 and Reason is
// filled.
TEST(HttpRequest, ServerDownFailsWithAReasonAndNoStatus) {
    std::wstring base;
    {
        LoopbackHttpServer gone;
        base = gone.Base();
    }
    const HttpResult r = Get(base + L"/export/software-ratings.dat");
    EXPECT_FALSE(r.Completed);
    EXPECT_FALSE(r.TimedOut);
    EXPECT_EQ(0u, r.Status);
    EXPECT_FALSE(r.Reason.empty());
}

// The limit of 8000 ms is ten times the 800 ms deadline but below the 10000 ms delay. Only a
// request that ended at the deadline can pass it.
TEST(HttpRequest, SlowServerEndsAtTheDeadline) {
    LoopbackHttpServer server;
    // The answer comes far later than the deadline, so that a request that waited for it
    // stands apart from one that ended at the deadline, however busy the machine.
    server.Set("/slow", {200, "OK", "late", 10000});
    const ULONGLONG start = ::GetTickCount64();
    const HttpResult r = Get(server.Base() + L"/slow", 800);
    const ULONGLONG took = ::GetTickCount64() - start;
    // A timeout leaves Status at 0 and the body empty, even though the server would later have
    // sent a 200.
    EXPECT_TRUE(r.TimedOut);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(0u, r.Status);
    EXPECT_TRUE(r.Body.empty());
    EXPECT_LT(took, 8000u);
}

// The trailing true makes the server cut its answer short, and the cut answer is dropped with a
// reason. With a limit of 1000 bytes, the 5000-byte body sets TooLarge. In both cases the body
// stays empty.
TEST(HttpRequest, CutOffAndOversizedAnswersAreDropped) {
    LoopbackHttpServer server;
    server.Set("/cut", {200, "OK", std::string(4000, 'x'), 0, true});
    server.Set("/big", {200, "OK", std::string(5000, 'y')});
    const HttpResult cut = Get(server.Base() + L"/cut");
    EXPECT_FALSE(cut.Ok());
    EXPECT_TRUE(cut.Body.empty());
    EXPECT_FALSE(cut.Reason.empty());
    const HttpResult big = Get(server.Base() + L"/big", 10000, 1000);
    EXPECT_TRUE(big.TooLarge);
    EXPECT_FALSE(big.Ok());
    EXPECT_TRUE(big.Body.empty());
}

TEST(HttpRequest, AbortFromThePumpedWaitEndsTheRequest) {
    LoopbackHttpServer server;
    server.Set("/slow", {200, "OK", "late", 10000});
    THttpRequest r;
    r.Url = server.Base() + L"/slow";
    const ULONGLONG start = ::GetTickCount64();
    WorkContext work = zqtest::PageWork();
    // Run calls the pump during its wait. Once 300 ms have passed it aborts, so Run must end with
    // Aborted set well before the 10000 ms answer arrives.
    work.SetPump([&] {
        if (::GetTickCount64() - start > 300) r.Abort();  // as an abort button's click would
    });
    const HttpResult result = r.Run(work);
    EXPECT_TRUE(result.Aborted);
    EXPECT_FALSE(result.Ok());
    EXPECT_LT(::GetTickCount64() - start, 8000u);
}

// The body is sent as given, not encoded again: the server sees the same bytes, the POST method
// and the bare target.
TEST(HttpRequest, PostSendsTheBodyAsGiven) {
    LoopbackHttpServer server;
    server.Set("/rateSoftware", {200, "OK", "200"});
    THttpRequest r;
    r.Url = server.Base() + L"/rateSoftware";
    r.Method = L"POST";
    r.Body = "JipKRD1hYmM=";
    r.ContentType = L"application/x-www-form-urlencoded";
    WorkContext work = zqtest::PageWork();
    EXPECT_TRUE(r.Run(work).Ok());
    const auto requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST", requests[0].Method);
    EXPECT_EQ("/rateSoftware", requests[0].Target);
    EXPECT_EQ("JipKRD1hYmM=", requests[0].Body);
}

// The proxy settings are stored as named values under a scratch Options key: use flag, host, port,
// auth flag, user name, and a password written with Reg_WriteSecretText that HttpProxy::Read must
// turn back into text.
TEST(HttpRequest, ProxySettingsFromTheOptionsAreUsed) {
    zqtest::ScratchKey key;
    const std::wstring options = key.sub(L"Options");
    LoopbackHttpServer proxy;
    proxy.Set("/export/software-ratings.dat", {200, "OK", "X=1;3\r\n"});
    ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, options, L"CheckBox_UseProxy", 1));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, options, L"Edit_Host", L"127.0.0.1"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, options, L"Edit_Port", std::to_wstring(proxy.Port())));
    ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, options, L"CheckBox_ProxyAuth", 1));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, options, L"Edit_Username", L"anna"));
    ASSERT_TRUE(Reg_WriteSecretText(HKEY_CURRENT_USER, options, L"Edit_Passwort", L"geheim"));

    THttpRequest r;
    r.Proxy = HttpProxy::Read(HKEY_CURRENT_USER, options);
    EXPECT_TRUE(r.Proxy.Use);
    EXPECT_EQ(proxy.Port(), r.Proxy.Port);
    EXPECT_EQ(L"geheim", r.Proxy.Password);
    // The host is under .invalid, a name that never resolves, so success means the request went
    // through the proxy. A proxied request carries the absolute URL as its target, which rfind at
    // position 0 checks as a prefix.
    r.Url = L"http://ratings.example.invalid/export/software-ratings.dat";
    WorkContext work = zqtest::PageWork();
    const HttpResult result = r.Run(work);
    EXPECT_TRUE(result.Ok()) << std::string(result.Reason.begin(), result.Reason.end());
    const auto requests = proxy.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(0u, requests.back().Target.rfind("http://ratings.example.invalid", 0)) << requests.back().Target;
    // "anna:geheim"
    EXPECT_NE(std::string::npos, requests.back().Headers.find("Proxy-Authorization: Basic YW5uYTpnZWhlaW0="))
        << requests.back().Headers;
}

// Base64 pads with = to a multiple of four characters and uses + and /. Percent encoding leaves
// letters, digits and -_.~ alone and turns each other byte into %XX in upper case, so + / = space
// & become %2B %2F %3D %20 %26.
TEST(HttpEncoding, Base64AndPercentEncoding) {
    const std::pair<std::string, std::string> base64[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xfb\xff\xfe", "+//+"},
        {"&*ID=1", "JipJRD0x"},
    };
    for (const auto& [in, out] : base64) EXPECT_EQ(out, Http_Base64(in)) << in;
    const std::pair<std::string, std::wstring> percent[] = {
        {"+//+", L"%2B%2F%2F%2B"}, {"Zg==", L"Zg%3D%3D"}, {"aZ09-_.~", L"aZ09-_.~"}, {"a b&", L"a%20b%26"},
    };
    for (const auto& [in, out] : percent) EXPECT_EQ(out, Http_PercentEncode(in)) << in;
}
