// A small HTTP/1.1 server of the tests' own on 127.0.0.1 and a free port: it answers
// each path from a table (status, body, a delay, a cut-off body) and records every
// request it receives. One connection at a time; each answer closes its connection.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zqtest {

class LoopbackHttpServer {
public:
    struct Answer {
        int Status = 200;
        std::string Reason = "OK";
        std::string Body;
        unsigned DelayMs = 0;     // before the status line
        bool CutShort = false;    // announce the whole length, send half, close
    };
    struct Request {
        std::string Method, Target, Headers, Body;
    };

    LoopbackHttpServer() {
        WSADATA wsa;
        ::WSAStartup(MAKEWORD(2, 2), &wsa);
        listen_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        int len = sizeof(addr);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(listen_, 8);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() { Stop(); ::WSACleanup(); }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Closes the port: later connections are refused.
    void Stop() {
        if (stopping_.exchange(true)) return;
        ::closesocket(listen_);
        if (thread_.joinable()) thread_.join();
        for (std::thread& t : connections_)
            if (t.joinable()) t.join();
    }

    int Port() const { return port_; }
    std::wstring Base() const { return L"http://127.0.0.1:" + std::to_wstring(port_); }

    // The answer for a path (the request target up to "?"); unknown paths get 404.
    void Set(const std::string& path, Answer answer) {
        std::lock_guard<std::mutex> g(lock_);
        answers_[path] = std::move(answer);
    }
    std::vector<Request> Requests() {
        std::lock_guard<std::mutex> g(lock_);
        return requests_;
    }

private:
    void Serve() {
        for (;;) {
            SOCKET c = ::accept(listen_, nullptr, nullptr);
            if (c == INVALID_SOCKET) return;
            // A client that stops reading (or never sends) must not hold up Stop for ever.
            const DWORD limit = 5000;
            ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof(limit));
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof(limit));
            connections_.emplace_back([this, c] {
                Handle(c);
                ::shutdown(c, SD_BOTH);
                ::closesocket(c);
            });
        }
    }

    void Handle(SOCKET c) {
        std::string data;
        char buf[65536];
        size_t headEnd = std::string::npos;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const int n = ::recv(c, buf, sizeof(buf), 0);
            if (n <= 0) return;
            data.append(buf, n);
        }
        Request r;
        const std::string head = data.substr(0, headEnd);
        const size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        r.Method = first.substr(0, sp1);
        r.Target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        r.Headers = lineEnd == std::string::npos ? std::string() : head.substr(lineEnd + 2);
        size_t length = 0;
        std::string lower = r.Headers;
        for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        if (const size_t p = lower.find("content-length:"); p != std::string::npos)
            length = std::stoul(lower.substr(p + 15));
        r.Body = data.substr(headEnd + 4);
        while (r.Body.size() < length) {
            const int n = ::recv(c, buf, sizeof(buf), 0);
            if (n <= 0) break;
            r.Body.append(buf, n);
        }
        Answer a;
        a.Status = 404;
        a.Reason = "Not Found";
        {
            std::lock_guard<std::mutex> g(lock_);
            requests_.push_back(r);
            // A proxy request names the whole address: its path starts after the host.
            std::string path = r.Target;
            if (path.rfind("http://", 0) == 0) {
                const size_t slash = path.find('/', 7);
                path = slash == std::string::npos ? "/" : path.substr(slash);
            }
            path = path.substr(0, path.find('?'));
            if (auto it = answers_.find(path); it != answers_.end()) a = it->second;
        }
        for (unsigned waited = 0; waited < a.DelayMs && !stopping_; waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string out = "HTTP/1.1 " + std::to_string(a.Status) + " " + a.Reason +
                          "\r\nContent-Length: " + std::to_string(a.Body.size()) +
                          "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
        out += a.CutShort ? a.Body.substr(0, a.Body.size() / 2) : a.Body;
        for (size_t sent = 0; sent < out.size();) {
            const int n = ::send(c, out.data() + sent, static_cast<int>(std::min<size_t>(out.size() - sent, 1 << 20)), 0);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }

    SOCKET listen_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::map<std::string, Answer> answers_;
    std::vector<Request> requests_;
    std::thread thread_;
    std::vector<std::thread> connections_;  // only the accepting thread adds, before Stop joins it
};

} // namespace zqtest
