// Test-only user-mode host of the driver core: serves "\ZQ5_LoggerPort" and
// "\ZQ5_GuardPort" over named pipes (reached through the stand-in fltlib.dll), writes real
// raw-log files and makes real registry and file changes for events that tests inject on
// its control pipe. Each injected event blocks as the kernel would until the client has
// answered. Never shipped.
//
//   ifs_simulator.exe [--parameters-key HKCU-subkey] [--reply-timeout-ms N]
// The raw-log root is the value "RawLogRoot" of the service's "Parameters" key, or of the
// given HKCU key that stands in for it in tests. The pipe prefix is ZQ_IFS_SIM_PREFIX.
#include <windows.h>

#include "ifs_core.h"
#include "ifs_sim_wire.h"
#include "win_handles.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32_t kStatusPortDisconnected = static_cast<int32_t>(0xC0000037);
// What a command from a process that holds no port gets back.
constexpr int32_t kStatusInvalidHandle = static_cast<int32_t>(0xC0000008);

// One per Send that expects a reply; it lives on Send's stack. ReadReplies fills reply, sets
// answered under the connection's waiters_mutex and signals the event. WakeAll only signals,
// leaving answered false, so a woken Send can tell a drop from an answer.
struct Waiter {
    zq::unique_handle event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::vector<uint8_t> reply;
    bool answered = false;
};

// Shared by the connections_ map and the reader thread. Its map id, cast to a pointer, is the port
// value the core sees.
struct Connection {
    zq::unique_file pipe;  // disconnected by its reader thread
    bool logger = false;
    ULONG pid = 0;
    // Keeps Send's packet writes one at a time on the pipe when the core sends from several
    // threads.
    std::mutex write_mutex;
    std::mutex waiters_mutex;
    std::map<uint64_t, Waiter*> waiters;
    // Pre-incremented in Send, so message ids start at 1 and are unique within one connection.
    std::atomic<uint64_t> next_message_id{0};
    // Set by close_client_port and DropClient. Send checks it to fail at once instead of writing.
    std::atomic<bool> closed{false};
    bool holds = false;                // the driver took it as its port's client (under clients_mutex_)
    std::atomic<bool> dropped{false};  // the driver has heard of its disconnection

    // Wakes every pending Send without an answer, so each returns port-disconnected at once
    // instead of waiting out the reply timeout.
    void WakeAll() {
        std::lock_guard lock(waiters_mutex);
        for (auto& [id, w] : waiters) ::SetEvent(w->event.get());
    }
};

// All pipes here are overlapped, so every transfer needs an OVERLAPPED; this one waits until the
// transfer completes. Unlike the client side, the event's low bit is left clear.
bool OverlappedIo(HANDLE h, bool write, void* buffer, DWORD bytes, DWORD* done) {
    zq::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED ov{};
    ov.hEvent = event.get();
    BOOL ok = write ? ::WriteFile(h, buffer, bytes, nullptr, &ov) : ::ReadFile(h, buffer, bytes, nullptr, &ov);
    if (!ok && ::GetLastError() != ERROR_IO_PENDING) return false;
    return ::GetOverlappedResult(h, &ov, done, TRUE) != FALSE;
}

bool WaitForClient(HANDLE pipe) {
    zq::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED ov{};
    ov.hEvent = event.get();
    // An instance that is already connected counts as success (ERROR_PIPE_CONNECTED). Any other
    // failure makes the caller replace the instance.
    if (::ConnectNamedPipe(pipe, &ov)) return true;
    DWORD err = ::GetLastError();
    if (err == ERROR_PIPE_CONNECTED) return true;
    if (err != ERROR_IO_PENDING) return false;
    DWORD ignored;
    return ::GetOverlappedResult(pipe, &ov, &ignored, TRUE) != FALSE;
}

// Runs `work` on a system thread of its own that nobody waits for. Not a detached
// std::thread: under load, now and then one of those started by the thousand here (one a
// transaction) never ran its work, and its client waited for an answer for ever.
template <class F>
DWORD WINAPI RunJob(void* param) {
    // The thread owns the closure and frees it when the work returns.
    std::unique_ptr<F> owned(static_cast<F*>(param));
    (*owned)();
    return 0;
}

template <class F>
void RunDetached(F work) {
    // The closure is moved to the heap so that it outlives this call; the new thread receives the
    // raw pointer.
    auto job = std::make_unique<F>(std::move(work));
    HANDLE thread = ::CreateThread(nullptr, 0, &RunJob<F>, job.get(), 0, nullptr);
    // If no thread can be made, the work runs here, blocking the caller (a server loop, for
    // instance) until it ends.
    if (!thread) {
        (*job)();  // late rather than never
        return;
    }
    job.release();  // the thread owns it now
    ::CloseHandle(thread);
}

// Every instance of a name gets the same settings: message type, overlapped, no instance limit,
// and 16 packets (65536 bytes) of buffer each way. On failure it returns INVALID_HANDLE_VALUE,
// which unique_file treats as empty.
HANDLE NewPipeInstance(const std::wstring& name) {
    return ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                              PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                              ifs_sim::kMaxPacket * 16, ifs_sim::kMaxPacket * 16, 0, nullptr);
}

// "a||b" gives three fields, the middle one empty. An empty text gives one empty field, so f[0]
// always exists in Control.
std::vector<std::wstring> Split(const std::wstring& text) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find(L'|', start);
        fields.push_back(text.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
        if (bar == std::wstring::npos) return fields;
        start = bar + 1;
    }
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& head) {
    return text.size() >= head.size() && ::_wcsnicmp(text.c_str(), head.c_str(), head.size()) == 0;
}

// "\REGISTRY\MACHINE\..." and "\REGISTRY\USER\..." as a root key and the rest.
bool KernelKeyToWin32(const std::wstring& kernel, HKEY* root, std::wstring* rest) {
    // 18 is the length of "\REGISTRY\MACHINE\" and 15 that of "\REGISTRY\USER\", so rest starts
    // after the root's final backslash. The prefix test ignores case.
    if (StartsWithNoCase(kernel, L"\\REGISTRY\\MACHINE\\")) {
        *root = HKEY_LOCAL_MACHINE;
        *rest = kernel.substr(18);
        return true;
    }
    if (StartsWithNoCase(kernel, L"\\REGISTRY\\USER\\")) {
        *root = HKEY_USERS;
        *rest = kernel.substr(15);
        return true;
    }
    return false;
}

// C:\dir\file -> \Device\HarddiskVolumeN\dir\file, as the file system names it.
std::wstring DeviceForm(const std::wstring& dos) {
    // Only drive-letter paths are converted. Others are returned unchanged, and so is the path
    // when the drive has no device name.
    if (dos.size() < 2 || dos[1] != L':') return dos;
    wchar_t device[MAX_PATH];
    if (!::QueryDosDeviceW(dos.substr(0, 2).c_str(), device, MAX_PATH)) return dos;
    return std::wstring(device) + dos.substr(2);
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t buf[4096];
    // Relative paths resolve against the simulator's current directory. On failure, or past 4096
    // characters, the path stays as given.
    DWORD n = ::GetFullPathNameW(path.c_str(), 4096, buf, nullptr);
    return (n > 0 && n < 4096) ? std::wstring(buf, n) : path;
}

// Hosts one IfsCore in user mode. env_ gives the core callbacks for locking, memory, raw-log
// files, port sends and process lookups, each casting ctx back to this object. Pipe server threads
// turn client traffic into core calls and control events into both core calls and real changes.
class Simulator {
public:
    Simulator(std::wstring prefix, DWORD reply_timeout_ms) : prefix_(std::move(prefix)), timeout_ms_(reply_timeout_ms) {
        env_.ctx = this;
        // The core picks which of the three locks_ to take. The returned token is ignored by
        // unlock.
        env_.lock = [](void* c, int which) -> uintptr_t {
            static_cast<Simulator*>(c)->locks_[which].lock();
            return 0;
        };
        env_.unlock = [](void* c, int which, uintptr_t) { static_cast<Simulator*>(c)->locks_[which].unlock(); };
        // User mode has no IRQL, so every call counts as passive.
        env_.at_passive = [](void*) { return true; };
        env_.alloc = [](void*, size_t bytes, uint32_t) -> void* { return ::HeapAlloc(::GetProcessHeap(), 0, bytes); };
        env_.free = [](void*, void* block, uint32_t) { ::HeapFree(::GetProcessHeap(), 0, block); };
        env_.create_raw_log = &Simulator::CreateRawLog;
        env_.write_raw_log = [](void*, void* handle, const void* data, uint32_t bytes) -> int32_t {
            DWORD written = 0;
            // Any write failure reaches the core as access denied.
            return ::WriteFile(handle, data, bytes, &written, nullptr) ? 0 : IFS_STATUS_ACCESS_DENIED;
        };
        env_.close_raw_log = [](void*, void* handle) { ::CloseHandle(handle); };
        env_.send = [](void* c, void** port, const void* message, uint32_t bytes, void* reply, uint32_t* reply_bytes) {
            return static_cast<Simulator*>(c)->Send(port, message, bytes, reply, reply_bytes);
        };
        // The core dropping a client itself. Erasing the entry makes later Sends to that id fail.
        // It also makes DropClient's still_registered false, so the core gets no disconnect
        // callback for a port it closed.
        env_.close_client_port = [](void* c, void** port) {
            auto* self = static_cast<Simulator*>(c);
            std::lock_guard lock(self->connections_mutex_);
            auto it = self->connections_.find(reinterpret_cast<uintptr_t>(*port));
            if (it != self->connections_.end()) {
                it->second->closed = true;
                it->second->WakeAll();
                self->connections_.erase(it);
            }
            *port = nullptr;
        };
        // Answers from processes_, filled by "process" control events; 0 for a process never
        // announced.
        env_.parent_pid = [](void* c, uint32_t pid) -> uint32_t {
            auto* self = static_cast<Simulator*>(c);
            std::lock_guard lock(self->processes_mutex_);
            auto it = self->processes_.find(pid);
            return it == self->processes_.end() ? 0 : it->second.first;
        };
        // Copies the image name without a terminator: a 40-character name needs 80 bytes. A
        // smaller capacity gets buffer overflow and nothing copied.
        env_.image_name = [](void* c, uint32_t pid, IFS_WCHAR* buffer, uint32_t capacity, uint32_t* bytes) -> int32_t {
            auto* self = static_cast<Simulator*>(c);
            std::lock_guard lock(self->processes_mutex_);
            auto it = self->processes_.find(pid);
            if (it == self->processes_.end()) return IFS_STATUS_INVALID_PARAMETER;
            uint32_t need = static_cast<uint32_t>(it->second.second.size() * 2);
            if (need > capacity) return IFS_STATUS_BUFFER_OVERFLOW;
            std::memcpy(buffer, it->second.second.data(), need);
            *bytes = need;
            return 0;
        };
        // The core's real notification sources are not used; those events arrive only through the
        // control pipe.
        env_.set_process_notify = [](void*, bool) -> int32_t { return 0; };
        env_.set_registry_callback = [](void*, bool) -> int32_t { return 0; };
        env_.upcase = [](void*, IFS_WCHAR ch) -> IFS_WCHAR { return static_cast<IFS_WCHAR>(std::towupper(ch)); };
        env_.debug_print = [](void*, const char* text) {
            ::OutputDebugStringA(text);
            std::fprintf(stderr, "%s\n", text);
        };
        // Init runs only after every env_ callback is set.
        core_.Init(&env_);
    }

    // An empty root is passed on as it is when the registry value is missing (ReadRawLogRoot
    // returns nothing).
    void SetRoot(const std::wstring& root) { core_.SetRawLogRoot(root.data(), static_cast<uint32_t>(root.size())); }

    // Creates every first pipe instance, so that a client finding the control pipe finds all.
    bool Start() {
        struct PortPipes {
            const wchar_t* port;
            bool logger;
        };
        const PortPipes ports[] = {{IFS_LOGGER_PORT_NAME, true}, {IFS_GUARD_PORT_NAME, false}};
        for (const auto& p : ports) {
            std::wstring msg = ifs_sim::MessagePipe(prefix_, p.port), cmd = ifs_sim::CommandPipe(prefix_, p.port);
            // The first instances are made here, before Start returns, so the names exist before
            // any server thread runs.
            HANDLE first_msg = NewPipeInstance(msg), first_cmd = NewPipeInstance(cmd);
            if (first_msg == INVALID_HANDLE_VALUE || first_cmd == INVALID_HANDLE_VALUE) return false;
            // Message pipes keep each client connected (PortServer). Command and control pipes
            // serve one transaction per connection (Serve).
            RunDetached([this, msg, first_msg, logger = p.logger] { PortServer(msg, first_msg, logger); });
            RunDetached([this, cmd, first_cmd, logger = p.logger] {
                Serve(cmd, first_cmd, [this, logger](HANDLE pipe) { HandleCommand(pipe, logger); });
            });
        }
        std::wstring control = ifs_sim::ControlPipe(prefix_);
        HANDLE first_control = NewPipeInstance(control);
        if (first_control == INVALID_HANDLE_VALUE) return false;
        RunDetached([this, control, first_control] {
            Serve(control, first_control, [this](HANDLE pipe) { HandleControl(pipe); });
        });
        return true;
    }

    void WaitForQuit() { ::WaitForSingleObject(quit_.get(), INFINITE); }

private:
    // One transaction per connection, each on its own thread.
    template <class F>
    void Serve(const std::wstring& name, HANDLE first, F handle) {
        // Owns the listening instance. Each connected instance moves into a detached job that runs
        // handle, flushes so the client can read the answer, and disconnects; the handle closes
        // when the job's closure is destroyed.
        zq::unique_file pipe(first);
        for (;;) {
            if (!pipe || !WaitForClient(pipe.get())) {
                if (!pipe) ::Sleep(50);
                zq::unique_file fresh(NewPipeInstance(name));  // before the old one goes
                pipe = std::move(fresh);
                continue;
            }
            // The next instance exists before this one can close: the name never vanishes.
            zq::unique_file next(NewPipeInstance(name));
            // The instance moves into the job so the loop can go on listening with next.
            RunDetached([p = std::move(pipe), handle]() {
                handle(p.get());
                ::FlushFileBuffers(p.get());
                ::DisconnectNamedPipe(p.get());
            });
            pipe = std::move(next);
        }
    }

    void PortServer(const std::wstring& name, HANDLE first, bool logger) {
        zq::unique_file next(first);
        for (;;) {
            if (!next || !WaitForClient(next.get())) {
                if (!next) ::Sleep(50);
                zq::unique_file fresh(NewPipeInstance(name));  // before the old one goes
                next = std::move(fresh);
                continue;
            }
            // A connection is built for each client before the core decides on it; a refused one
            // is dropped again below.
            auto conn = std::make_shared<Connection>();
            conn->pipe = std::move(next);
            next.reset(NewPipeInstance(name));
            conn->logger = logger;
            HANDLE pipe = conn->pipe.get();
            ::GetNamedPipeClientProcessId(pipe, &conn->pid);
            uintptr_t id;
            {
                std::lock_guard lock(connections_mutex_);
                // Ids start at 1, so the port pointer the core sees is never null.
                id = ++next_connection_;
                connections_[id] = conn;
            }
            void* port = reinterpret_cast<void*>(id);
            // A client that closed its handle has left the port, even if its reader has not
            // noticed yet: the newcomer must not be turned away for it.
            DropClosedClients();
            int32_t status;
            {
                std::lock_guard lock(clients_mutex_);
                // Zero means the core took this client. holds records that for DropClient.
                status = logger ? core_.LoggerPortConnect(port, conn->pid) : core_.GuardPortConnect(port, conn->pid);
                conn->holds = status == 0;
            }
            DWORD done = 0;
            // The status goes out first, matching the 4-byte read in the client's connect.
            OverlappedIo(pipe, true, &status, sizeof(status), &done);
            // A refused client is removed from the map, flushed so it can read the status, and
            // disconnected. conn is freed with the last reference, and no reader is started.
            if (status != 0) {
                {
                    std::lock_guard lock(connections_mutex_);
                    connections_.erase(id);
                }
                ::FlushFileBuffers(pipe);
                ::DisconnectNamedPipe(pipe);
            } else {
                RunDetached([this, conn] { ReadReplies(conn); });
            }
        }
    }

    // Reads reply packets until the read fails, which happens when the client closes or DropClient
    // disconnects the pipe.
    void ReadReplies(std::shared_ptr<Connection> conn) {
        std::vector<uint8_t> packet(ifs_sim::kMaxPacket);
        for (;;) {
            DWORD got = 0;
            if (!OverlappedIo(conn->pipe.get(), false, packet.data(), static_cast<DWORD>(packet.size()), &got)) break;
            // Packets shorter than a reply header are skipped.
            if (got < sizeof(IFS_REPLY_HEADER)) continue;
            IFS_REPLY_HEADER header;
            std::memcpy(&header, packet.data(), sizeof(header));
            std::lock_guard lock(conn->waiters_mutex);
            auto it = conn->waiters.find(header.MessageId);
            // Unknown ids (a sender that timed out has already removed its waiter) are dropped.
            if (it == conn->waiters.end()) continue;
            // The copy happens under waiters_mutex, the lock Send takes to remove its waiter, so a
            // Waiter on Send's stack is never touched once it is gone.
            it->second->reply.assign(packet.begin() + sizeof(header), packet.begin() + got);
            it->second->answered = true;
            ::SetEvent(it->second->event.get());
        }
        // The end of the reader is the client's disconnection.
        DropClient(conn);
    }

    // The driver's disconnect callback for a client, once, and only while the client still
    // holds its port (a refused one never did; the driver may have closed it itself).
    void DropClient(const std::shared_ptr<Connection>& conn) {
        {
            std::lock_guard lock(clients_mutex_);
            // exchange makes only the first of racing callers (the reader, DropClosedClients) go
            // on.
            if (conn->dropped.exchange(true)) return;
            conn->closed = true;
            conn->WakeAll();
            bool still_registered = false;
            {
                std::lock_guard connections(connections_mutex_);
                // False once close_client_port or a refused connect has erased it.
                for (auto& [id, c] : connections_) still_registered |= c == conn;
            }
            if (conn->holds && still_registered) {
                if (conn->logger) core_.LoggerPortDisconnect();
                else core_.GuardPortDisconnect();
            }
        }
        // Ends the reader's pending read, if the reader is not the caller.
        ::DisconnectNamedPipe(conn->pipe.get());
    }

    // As with the system's ports, a client whose handle is closed is gone at once.
    void DropClosedClients() {
        // Connections are copied out under connections_mutex_ and probed after it is released.
        // DropClient takes clients_mutex_ and then connections_mutex_, so holding the latter here
        // would reverse that order.
        std::vector<std::shared_ptr<Connection>> held;
        {
            std::lock_guard lock(connections_mutex_);
            for (auto& [id, c] : connections_) held.push_back(c);
        }
        // PeekNamedPipe fails once the client has closed its end, even before the reader's read
        // has ended.
        for (auto& conn : held)
            if (!conn->dropped && !::PeekNamedPipe(conn->pipe.get(), nullptr, 0, nullptr, nullptr, nullptr))
                DropClient(conn);
    }

    // Finds the connection, writes one packet, and, when a reply buffer is given, waits for the
    // matching reply or a drop.
    int32_t Send(void** port, const void* message, uint32_t bytes, void* reply, uint32_t* reply_bytes) {
        std::shared_ptr<Connection> conn;
        {
            std::lock_guard lock(connections_mutex_);
            auto it = connections_.find(reinterpret_cast<uintptr_t>(*port));
            if (it != connections_.end()) conn = it->second;
        }
        if (!conn || conn->closed) return kStatusPortDisconnected;
        IFS_MESSAGE_HEADER header{};
        header.MessageId = ++conn->next_message_id;
        // Includes the reply header, so the client knows the largest reply packet. 0 marks a
        // message that wants no reply.
        header.ReplyLength = reply ? *reply_bytes + static_cast<uint32_t>(sizeof(IFS_REPLY_HEADER)) : 0;
        std::vector<uint8_t> packet(sizeof(header) + bytes);
        std::memcpy(packet.data(), &header, sizeof(header));
        std::memcpy(packet.data() + sizeof(header), message, bytes);
        // The waiter is registered before the write, so a reply that arrives before the wait
        // starts is not lost.
        Waiter waiter;
        if (reply) {
            std::lock_guard lock(conn->waiters_mutex);
            conn->waiters[header.MessageId] = &waiter;
        }
        bool written;
        {
            std::lock_guard lock(conn->write_mutex);
            DWORD done = 0;
            written = OverlappedIo(conn->pipe.get(), true, packet.data(), static_cast<DWORD>(packet.size()), &done);
        }
        int32_t status = written ? 0 : kStatusPortDisconnected;
        if (reply && written) {
            ::WaitForSingleObject(waiter.event.get(), timeout_ms_);
            std::lock_guard lock(conn->waiters_mutex);
            if (waiter.answered) {
                uint32_t n = static_cast<uint32_t>(waiter.reply.size());
                // Replies longer than the caller's buffer are cut: a 100-byte reply into 64 bytes
                // gives 64.
                if (n > *reply_bytes) n = *reply_bytes;
                std::memcpy(reply, waiter.reply.data(), n);
                *reply_bytes = n;
            } else {
                // Unanswered: disconnected if the connection was closed meanwhile, otherwise a
                // timeout.
                status = conn->closed ? kStatusPortDisconnected : IFS_STATUS_TIMEOUT;
            }
        }
        // Removed on every path, so ReadReplies cannot reach this stack Waiter after Send returns.
        if (reply) {
            std::lock_guard lock(conn->waiters_mutex);
            conn->waiters.erase(header.MessageId);
        }
        return status;
    }

    // Commands are accepted only from the process that holds the port.
    void HandleCommand(HANDLE pipe, bool logger) {
        std::vector<uint8_t> request(ifs_sim::kMaxPacket);
        DWORD got = 0;
        // A request shorter than its 4-byte size field gets no answer at all.
        if (!OverlappedIo(pipe, false, request.data(), static_cast<DWORD>(request.size()), &got) || got < 4) return;
        ULONG client = 0;
        ::GetNamedPipeClientProcessId(pipe, &client);
        bool holder = false;
        {
            std::lock_guard lock(connections_mutex_);
            // The command pipe is a separate transaction, so the caller is matched by process id
            // to an open connection on the same port.
            for (auto& [id, c] : connections_) holder |= c->logger == logger && c->pid == client && !c->closed;
        }
        uint32_t out_size;
        std::memcpy(&out_size, request.data(), 4);
        // Output holds at most one DRIVER_STATUS.
        uint8_t output[sizeof(DRIVER_STATUS)] = {};
        uint32_t produced = 0;
        // Non-holders get invalid-handle, which the client's FilterSendMessage returns as an
        // HRESULT.
        int32_t status = holder ? core_.PortMessageHandler(logger ? IfsPort::Logger : IfsPort::Guard, request.data() + 4,
                                                           got - 4, output, out_size, &produced)
                                : kStatusInvalidHandle;
        // Answer layout: int32 status, u32 byte count, then the bytes.
        std::vector<uint8_t> answer(8 + produced);
        std::memcpy(answer.data(), &status, 4);
        std::memcpy(answer.data() + 4, &produced, 4);
        std::memcpy(answer.data() + 8, output, produced);
        DWORD done = 0;
        OverlappedIo(pipe, true, answer.data(), static_cast<DWORD>(answer.size()), &done);
    }

    void HandleControl(HANDLE pipe) {
        // kMaxPacket bytes are 2048 UTF-16 characters.
        std::vector<wchar_t> request(ifs_sim::kMaxPacket / 2);
        DWORD got = 0;
        if (!OverlappedIo(pipe, false, request.data(), static_cast<DWORD>(request.size() * 2), &got)) return;
        // got is in bytes and halved to characters.
        std::wstring answer = Control(Split(std::wstring(request.data(), got / 2)));
        DWORD done = 0;
        OverlappedIo(pipe, true, answer.data(), static_cast<DWORD>(answer.size() * 2), &done);
        // Quit only once the answer is out.
        if (quit_requested_) {
            ::FlushFileBuffers(pipe);
            ::SetEvent(quit_.get());
        }
    }

    // Events are chosen by their first field and an exact field count. Field 1 is the process id.
    // A wrong count falls through to error|unknown.
    std::wstring Control(const std::vector<std::wstring>& f) {
        const std::wstring& what = f[0];
        // Base 10; text that is not a number gives 0.
        auto pid = [&](size_t i) { return static_cast<uint32_t>(std::wcstoul(f[i].c_str(), nullptr, 10)); };
        if (what == L"process" && f.size() == 4) {
            {
                std::lock_guard lock(processes_mutex_);
                // Recorded before ProcessCreated, so parent_pid and image_name can answer if the
                // core asks during it.
                processes_[pid(1)] = {pid(2), f[3]};
            }
            core_.ProcessCreated(pid(1));
            return L"ok";
        }
        if (what == L"exit" && f.size() == 2) {
            // The core hears of the end while the process's data is still available to its
            // callbacks.
            core_.ProcessEnded(pid(1));
            std::lock_guard lock(processes_mutex_);
            processes_.erase(pid(1));
            return L"ok";
        }
        if (what == L"setvalue" && f.size() == 5) {
            HKEY root;
            std::wstring rest;
            if (!KernelKeyToWin32(f[2], &root, &rest)) return L"error|key";
            // The core sees the change before it is made, as a registry callback would.
            core_.RegistrySetValue(pid(1), f[2].data(), static_cast<uint32_t>(f[2].size()), f[3].data(),
                                   static_cast<uint32_t>(f[3].size()));
            zq::unique_hkey key;
            HKEY raw = nullptr;
            if (::RegCreateKeyExW(root, rest.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw, nullptr) != ERROR_SUCCESS)
                return L"error|create";
            key.reset(raw);
            // REG_SZ with its terminator: "Data" is (4 + 1) * 2 = 10 bytes.
            if (::RegSetValueExW(raw, f[3].c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(f[4].c_str()),
                                 static_cast<DWORD>((f[4].size() + 1) * 2)) != ERROR_SUCCESS)
                return L"error|set";
            return L"ok";
        }
        if (what == L"createkey" && f.size() == 3) {
            HKEY root;
            std::wstring rest;
            if (!KernelKeyToWin32(f[2], &root, &rest)) return L"error|key";
            core_.RegistryCreateKey(pid(1), f[2].data(), static_cast<uint32_t>(f[2].size()));
            HKEY raw = nullptr;
            if (::RegCreateKeyExW(root, rest.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &raw, nullptr) != ERROR_SUCCESS)
                return L"error|create";
            // The key is opened only so that it exists, and it is closed on return.
            zq::unique_hkey key(raw);
            return L"ok";
        }
        if (what == L"write" && f.size() == 4) {
            // The write itself, then the clean-up line, as the file system would see them.
            std::wstring path = FullPath(f[2]);
            // Asked before the write; the log line follows once the file is closed.
            bool watched = core_.FileEventWatched(pid(1));
            {
                zq::unique_file file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                     FILE_ATTRIBUTE_NORMAL, nullptr));
                if (!file) return L"error|write";
                // Each UTF-16 unit is narrowed to one byte, so ASCII text is written as it is.
                std::string data(f[3].begin(), f[3].end());
                DWORD written = 0;
                ::WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
            }
            // Passed in DOS form, in bytes (characters × 2); rename passes device form.
            if (watched) core_.LogWrittenFile(pid(1), path.data(), static_cast<uint32_t>(path.size() * 2));
            return L"ok";
        }
        if (what == L"rename" && f.size() == 4) {
            // Logged before the rename happens, as the driver does.
            std::wstring from = FullPath(f[2]), to = FullPath(f[3]);
            if (core_.FileEventWatched(pid(1))) {
                // Checked before the move; a source that is missing counts as a file.
                DWORD attributes = ::GetFileAttributesW(from.c_str());
                bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
                std::wstring a = DeviceForm(from), b = DeviceForm(to);
                core_.LogRename(pid(1), folder, a.data(), static_cast<uint32_t>(a.size() * 2), b.data(),
                                static_cast<uint32_t>(b.size() * 2));
            }
            return ::MoveFileW(from.c_str(), to.c_str()) ? L"ok" : L"error|rename";
        }
        if (what == L"status") {
            // The driver's counters, then whether a guard holds its port.
            DropClosedClients();
            // Answer: ok|logged files|logger connected|open raw logs|guard connected.
            DRIVER_STATUS st = core_.QueryStatus();
            return L"ok|" + std::to_wstring(st.LoggedFileCount) + L"|" + std::to_wstring(st.LoggerConnected) + L"|" +
                   std::to_wstring(st.OpenRawLogCount) + L"|" + std::to_wstring(core_.GuardConnected() ? 1 : 0);
        }
        if (what == L"quit") {
            // HandleControl sets quit_ only after this answer has been written.
            quit_requested_ = true;
            return L"ok";
        }
        return L"error|unknown";
    }

    // The folder is opened first and its final path compared with the requested one, so a
    // junction on the way is refused; the file itself is not followed if it is a link.
    static int32_t CreateRawLog(void*, const IFS_WCHAR* path, uint32_t chars, void** handle, void** file_object) {
        std::wstring object(path, chars);
        const std::wstring prefix = IFS_OBJECT_PATH_PREFIX;
        // The object path must start with IFS_OBJECT_PATH_PREFIX; the rest is a DOS path that must
        // contain a folder.
        if (object.compare(0, prefix.size(), prefix) != 0) return IFS_STATUS_INVALID_PARAMETER;
        std::wstring dos = object.substr(prefix.size());
        size_t slash = dos.rfind(L'\\');
        if (slash == std::wstring::npos) return IFS_STATUS_INVALID_PARAMETER;
        std::wstring folder = dos.substr(0, slash);
        // Backup semantics are needed to get a handle to a directory.
        zq::unique_file dir(::CreateFileW((L"\\\\?\\" + folder).c_str(), FILE_LIST_DIRECTORY,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!dir) return IFS_STATUS_ACCESS_DENIED;
        wchar_t final_path[1024];
        DWORD n = ::GetFinalPathNameByHandleW(dir.get(), final_path, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        // n of 1024 or more means the buffer was too small; resolved stays empty and the request
        // is denied.
        std::wstring resolved(final_path, n < 1024 ? n : 0);
        if (StartsWithNoCase(resolved, L"\\\\?\\")) resolved.erase(0, 4);
        if (resolved.empty() || ::_wcsicmp(resolved.c_str(), folder.c_str()) != 0) return IFS_STATUS_ACCESS_DENIED;
        HANDLE file = ::CreateFileW((L"\\\\?\\" + dos).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_SYSTEM | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr);
        if (file == INVALID_HANDLE_VALUE) return IFS_STATUS_ACCESS_DENIED;
        *handle = file;
        *file_object = file;
        return 0;
    }

    std::wstring prefix_;
    DWORD timeout_ms_;
    IfsEnv env_{};
    IfsCore core_{};
    // One mutex for each lock index the core uses.
    std::mutex locks_[3];
    std::mutex processes_mutex_;
    std::map<uint32_t, std::pair<uint32_t, std::wstring>> processes_;  // pid -> parent, image
    // Connecting and dropping a client take turns, so that a drop never meets a newcomer.
    std::mutex clients_mutex_;
    // Guards connections_ and next_connection_. When both are needed, clients_mutex_ is taken
    // first.
    std::mutex connections_mutex_;
    std::map<uintptr_t, std::shared_ptr<Connection>> connections_;
    uintptr_t next_connection_ = 0;
    std::atomic<bool> quit_requested_{false};
    // Manual reset, signalled once by a "quit" control event.
    zq::unique_handle quit_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// Reads REG_SZ only. A missing value, another type or more than 1024 bytes gives an empty root.
std::wstring ReadRawLogRoot(HKEY root, const std::wstring& key_path) {
    wchar_t buf[1024];
    DWORD size = sizeof(buf);
    if (::RegGetValueW(root, key_path.c_str(), IFS_RAW_LOG_ROOT_VALUE, RRF_RT_REG_SZ, nullptr, buf, &size) !=
        ERROR_SUCCESS)
        return {};
    return buf;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring parameters = L"SYSTEM\\CurrentControlSet\\Services\\" IFS_SERVICE_NAME L"\\" IFS_PARAMETERS_KEY;
    DWORD timeout_ms = 30000;
    // Options come in name/value pairs. Unknown names are skipped, and a trailing name with no
    // value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::wstring name = argv[i];
        if (name == L"--parameters-key") {
            // Tests point to an HKCU key that stands in for the service's Parameters key.
            root = HKEY_CURRENT_USER;
            parameters = argv[i + 1];
        } else if (name == L"--reply-timeout-ms") {
            // A non-number gives 0, so Send does not wait and reports a timeout unless the reply
            // is already there.
            timeout_ms = std::wcstoul(argv[i + 1], nullptr, 10);
        }
    }
    // Static, so the object that the detached server threads use through this lives until the
    // process exits.
    static Simulator simulator(ifs_sim::Prefix(), timeout_ms);
    simulator.SetRoot(ReadRawLogRoot(root, parameters));
    if (!simulator.Start()) {
        std::fprintf(stderr, "ifs_simulator: pipes could not be created (%lu)\n", ::GetLastError());
        return 1;
    }
    // The main thread only waits; all work happens on server threads.
    simulator.WaitForQuit();
    // Ends every serving thread at once; nothing is left to save.
    ::ExitProcess(0);
}
