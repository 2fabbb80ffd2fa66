// Named message queues over message-mode pipes. Every pipe instance of a queue is made
// by the receiving program at creation time, so that no other process can add an
// instance under the same name; a request carries a small header that says how large an
// answer the sender waits for.
#include "debug_output.h"

#include "IPCClient.h"
#include "file_security.h"
#include "vurn_Utils.h"
#include "vurn_INI.h"

#include "global.h"
#include "vurn_apptools2.h"
#include "win_handles.h"
#include "text_helpers.h"

#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using zq::unique_file;
using zq::unique_handle;
using zq::unique_hlocal;

constexpr uint32_t FRAME_MAGIC = 0x51495A51; // "QZIQ"
struct FrameHeader {
    uint32_t magic;
    uint32_t answerLength;
};
constexpr DWORD HEADER_SIZE = sizeof(FrameHeader);
// How long a connected client may hold a receiving thread without delivering its message
// or, once answered, without hanging up. Every pipe instance is one thread: longer, and a
// few idle connections keep every legitimate sender out.
constexpr DWORD CLIENT_IDLE_MS = 1000;
// Slice of a busy-pipe wait between two rounds of message processing.
constexpr DWORD BUSY_SLICE_MS = 50;
// Connections a sender tries when the receiver drops one before the message is written.
constexpr int SEND_ATTEMPTS = 3;
// Pause before the alive query asks again after a broken connection.
constexpr DWORD ALIVE_RETRY_MS = 50;


std::wstring pipe_path(const std::wstring& name) { return L"\\\\.\\pipe\\" + name; }

bool valid_name(const std::wstring& name) {
    return !name.empty() && name.size() <= 200 && name.find(L'\\') == std::wstring::npos;
}


// Clients get read, write and attribute rights only: no right to create pipe instances
// (FILE_APPEND_DATA), so nobody can stand in for the receiver. The medium label lets the
// user-level logger and guard write to the elevated main program's queue.
constexpr wchar_t CLIENT_RIGHTS[] = L"0x12019b";

class QueueSecurity {
public:
    QueueSecurity() {
        std::wstring dacl = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";
        const std::wstring sid = Process_UserSid();
        if (!sid.empty()) dacl += L"(A;;GA;;;" + sid + L")";
        dacl += L"(A;;" + std::wstring(CLIENT_RIGHTS) + L";;;AU)";
        // Systems without integrity levels do not know the label part.
        for (const std::wstring& text : {dacl + L"S:(ML;;NW;;;ME)", dacl}) {
            PSECURITY_DESCRIPTOR sd = nullptr;
            if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &sd,
                                                                       nullptr)) {
                descriptor_.reset(sd);
                break;
            }
        }
        attributes_.nLength = sizeof(attributes_);
        attributes_.lpSecurityDescriptor = descriptor_.get();
        attributes_.bInheritHandle = FALSE;
    }
    SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

private:
    unique_hlocal descriptor_;
    SECURITY_ATTRIBUTES attributes_{};
};

// Waits for an overlapped operation. Returns the transferred byte count through bytes;
// false on failure, stop or time-out (the operation is cancelled then).
enum class IoEnd { Done, Failed, Stopped, TimedOut };

IoEnd finish_io(HANDLE file, OVERLAPPED& ov, BOOL started, DWORD& bytes, HANDLE stop, DWORD timeoutMs) {
    bytes = 0;
    if (!started && ::GetLastError() != ERROR_IO_PENDING) return IoEnd::Failed;
    HANDLE waits[2] = {ov.hEvent, stop};
    const DWORD r = ::WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, timeoutMs);
    if (r != WAIT_OBJECT_0) {
        ::CancelIo(file);
        ::GetOverlappedResult(file, &ov, &bytes, TRUE);
        return r == WAIT_OBJECT_0 + 1 ? IoEnd::Stopped : IoEnd::TimedOut;
    }
    return ::GetOverlappedResult(file, &ov, &bytes, FALSE) ? IoEnd::Done : IoEnd::Failed;
}

struct Queue {
    std::wstring name;
    IpcHandler handler;
    IpcPeerCheck peerCheck;
    DWORD maxMessage = IPC_MAX_MESSAGE;
    unique_handle stop;
    std::vector<std::thread> threads;
    // Starts the threads of all instances but the first (see Ipc_CreateQueue); `threads`
    // is its own until it has ended.
    std::thread starter;
    // Threads share the queue; whichever lets go of it last must not end the process
    // by dropping a thread that was never joined (a queue left to the end of the process).
    ~Queue() {
        if (starter.joinable()) starter.detach();
        for (auto& t : threads)
            if (t.joinable()) t.detach();
    }
};

std::mutex g_queuesLock;
std::map<std::wstring, std::shared_ptr<Queue>> g_queues; // key: upper-cased name

bool peer_allowed(const Queue& q, HANDLE pipe) {
    if (!q.peerCheck) return true;
    try {
        if (q.peerCheck(pipe)) return true;
    } catch (...) {
    }
    DebugLine(L"ZQ5 IPC: message from an unknown program dropped");
    return false;
}

void call_handler(const Queue& q, const BYTE* message, DWORD length, BYTE* answer, DWORD answerLength) {
    try {
        if (q.handler) q.handler(q.name, message, length, answer, answerLength);
    } catch (...) {
        DebugLine(L"*ERROR ZQ5 IPC handler failed");
    }
}

// One receiving thread: serves its own pipe instance, one client at a time.
void serve_instance(std::shared_ptr<Queue> q, unique_file pipe) {
    unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return;
    std::vector<BYTE> request(HEADER_SIZE + q->maxMessage + 1);
    const HANDLE stop = q->stop.get();
    while (::WaitForSingleObject(stop, 0) == WAIT_TIMEOUT) {
        OVERLAPPED ov{};
        ov.hEvent = event.get();
        DWORD bytes = 0;
        BOOL ok = ::ConnectNamedPipe(pipe.get(), &ov);
        if (!ok && ::GetLastError() == ERROR_PIPE_CONNECTED) ok = TRUE;
        else {
            const IoEnd end = finish_io(pipe.get(), ov, ok, bytes, stop, INFINITE);
            if (end == IoEnd::Stopped) break;
            ok = end == IoEnd::Done;
        }
        if (!ok || !peer_allowed(*q, pipe.get())) {
            ::DisconnectNamedPipe(pipe.get());
            continue;
        }

        // Read one request; anything that is not a well-formed frame is dropped.
        ov = OVERLAPPED{};
        ov.hEvent = event.get();
        IoEnd end = finish_io(pipe.get(), ov,
                              ::ReadFile(pipe.get(), request.data(), static_cast<DWORD>(request.size()), nullptr, &ov),
                              bytes, stop, CLIENT_IDLE_MS);
        if (end == IoEnd::Stopped) break;
        FrameHeader header{};
        if (end == IoEnd::Done && bytes >= HEADER_SIZE) std::memcpy(&header, request.data(), HEADER_SIZE);
        const DWORD length = bytes >= HEADER_SIZE ? bytes - HEADER_SIZE : 0;
        const bool wellFormed = end == IoEnd::Done && header.magic == FRAME_MAGIC && length >= sizeof(uint32_t) &&
                                length <= q->maxMessage && header.answerLength <= q->maxMessage;
        if (!wellFormed) {
            ::DisconnectNamedPipe(pipe.get());
            continue;
        }

        const BYTE* message = request.data() + HEADER_SIZE;
        std::vector<BYTE> reply;
        std::vector<BYTE> copy;
        if (header.answerLength == 0) {
            // Without an answer the sender is let go as soon as the message is taken.
            copy.assign(message, message + length);
            reply.resize(sizeof(FRAME_MAGIC));
            std::memcpy(reply.data(), &FRAME_MAGIC, sizeof(FRAME_MAGIC));
        } else {
            reply.assign(header.answerLength, 0);
            call_handler(*q, message, length, reply.data(), header.answerLength);
        }
        ov = OVERLAPPED{};
        ov.hEvent = event.get();
        end = finish_io(pipe.get(), ov,
                        ::WriteFile(pipe.get(), reply.data(), static_cast<DWORD>(reply.size()), nullptr, &ov), bytes,
                        stop, CLIENT_IDLE_MS);
        if (end == IoEnd::Done) {
            // Disconnecting throws away what the client has not read yet: wait until it
            // hangs up (its read of the next message ends with a broken pipe).
            BYTE probe = 0;
            ov = OVERLAPPED{};
            ov.hEvent = event.get();
            end = finish_io(pipe.get(), ov, ::ReadFile(pipe.get(), &probe, 1, nullptr, &ov), bytes, stop,
                            CLIENT_IDLE_MS);
        }
        ::DisconnectNamedPipe(pipe.get());
        if (end == IoEnd::Stopped) break;
        if (!copy.empty()) call_handler(*q, copy.data(), static_cast<DWORD>(copy.size()), nullptr, 0);
    }
}

// Processes window messages of the calling thread; a quit request ends the processing
// for the rest of the wait and is posted again afterwards.
class MessagePump {
public:
    explicit MessagePump(bool enabled) : enabled_(enabled) {}
    ~MessagePump() {
        if (quit_) ::PostQuitMessage(quitCode_);
    }
    MessagePump(const MessagePump&) = delete;
    MessagePump& operator=(const MessagePump&) = delete;
    bool enabled() const { return enabled_ && !quit_; }
    void run() {
        MSG msg;
        while (enabled() && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit_ = true;
                quitCode_ = static_cast<int>(msg.wParam);
                return;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }

private:
    bool enabled_;
    bool quit_ = false;
    int quitCode_ = 0;
};

// INFINITE is taken as IPC_SEND_LIMIT.
class Deadline {
public:
    explicit Deadline(DWORD timeoutMs)
        : end_(::GetTickCount64() + (timeoutMs == INFINITE ? IPC_SEND_LIMIT : timeoutMs)) {}
    DWORD remaining() const {
        const ULONGLONG now = ::GetTickCount64();
        return now >= end_ ? 0 : static_cast<DWORD>(end_ - now);
    }

private:
    ULONGLONG end_;
};

enum class ClientIo { Done, Failed, TimedOut };

// Client side of one overlapped operation, with message processing and the deadline.
ClientIo client_io(HANDLE pipe, OVERLAPPED& ov, BOOL started, DWORD& bytes, const Deadline& deadline,
                   MessagePump& pump) {
    bytes = 0;
    if (!started && ::GetLastError() != ERROR_IO_PENDING) return ClientIo::Failed;
    for (;;) {
        const DWORD wait = deadline.remaining();
        const DWORD r = pump.enabled()
                            ? ::MsgWaitForMultipleObjects(1, &ov.hEvent, FALSE, wait, QS_ALLINPUT)
                            : ::WaitForSingleObject(ov.hEvent, wait);
        if (r == WAIT_OBJECT_0)
            return ::GetOverlappedResult(pipe, &ov, &bytes, FALSE) ? ClientIo::Done : ClientIo::Failed;
        if (r == WAIT_OBJECT_0 + 1 && pump.enabled()) {
            pump.run();
            continue;
        }
        ::CancelIo(pipe);
        ::GetOverlappedResult(pipe, &ov, &bytes, TRUE);
        return r == WAIT_TIMEOUT ? ClientIo::TimedOut : ClientIo::Failed;
    }
}

// The client end of a free instance; without one, why none was had.
unique_file connect_client(const std::wstring& name, const Deadline& deadline, MessagePump& pump,
                           IpcSendResult& failure) {
    const std::wstring path = pipe_path(name);
    for (;;) {
        // Identification only: a stand-in receiver learns who sends but cannot act as the
        // (possibly elevated) sender.
        unique_file pipe(::CreateFileW(path.c_str(), GENERIC_READ | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES, 0,
                                       nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                       nullptr));
        if (pipe) return pipe;
        const DWORD error = ::GetLastError();
        if (error != ERROR_PIPE_BUSY) {
            failure = error == ERROR_FILE_NOT_FOUND ? IpcSendResult::NoQueue : IpcSendResult::Failed;
            return {};
        }
        // Every receiving thread is busy: wait for a free instance in short slices.
        const DWORD left = deadline.remaining();
        if (left == 0) {
            failure = IpcSendResult::Busy;
            return {};
        }
        ::WaitNamedPipeW(path.c_str(), std::min(left, BUSY_SLICE_MS));
        pump.run();
    }
}

// One request over one connection.
enum class Attempt { Delivered, Dropped, TimedOut, Failed };

Attempt send_frame(HANDLE pipe, HANDLE event, const std::vector<BYTE>& frame, void* answer, DWORD answerLength,
                   const Deadline& deadline, MessagePump& pump) {
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr)) return Attempt::Dropped;
    OVERLAPPED ov{};
    ov.hEvent = event;
    DWORD bytes = 0;
    ClientIo io = client_io(pipe, ov, ::WriteFile(pipe, frame.data(), static_cast<DWORD>(frame.size()), nullptr, &ov),
                            bytes, deadline, pump);
    if (io == ClientIo::TimedOut) return Attempt::TimedOut;
    // Nothing of the message arrived: the receiver let the connection go before it was
    // written (it drops connections that stay idle too long), so another one may do.
    if (io != ClientIo::Done) return Attempt::Dropped;
    if (bytes != frame.size()) return Attempt::Failed;

    std::vector<BYTE> reply(std::max<DWORD>(answerLength, sizeof(FRAME_MAGIC)));
    ov = OVERLAPPED{};
    ov.hEvent = event;
    io = client_io(pipe, ov, ::ReadFile(pipe, reply.data(), static_cast<DWORD>(reply.size()), nullptr, &ov), bytes,
                   deadline, pump);
    if (io != ClientIo::Done) return io == ClientIo::TimedOut ? Attempt::TimedOut : Attempt::Failed;
    if (answerLength == 0) {
        uint32_t magic = 0;
        if (bytes != sizeof(magic)) return Attempt::Failed;
        std::memcpy(&magic, reply.data(), sizeof(magic));
        return magic == FRAME_MAGIC ? Attempt::Delivered : Attempt::Failed;
    }
    if (bytes != answerLength) return Attempt::Failed;
    std::memcpy(answer, reply.data(), answerLength);
    return Attempt::Delivered;
}

using GetNamedPipeEndProcessIdFn = BOOL(WINAPI*)(HANDLE, PULONG);
using QueryFullProcessImageNameWFn = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);

// The Win32 path of a process's program file, empty when it cannot be read.
std::wstring process_image_path(DWORD pid, QueryFullProcessImageNameWFn query) {
    unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return {};
    // The call does not tell the size it needs: grow until the path fits.
    for (DWORD capacity = MAX_PATH; capacity <= 32768 * 4; capacity *= 4) {
        std::wstring path(capacity, L'\0');
        DWORD size = capacity;
        if (query(process.get(), 0, path.data(), &size)) {
            path.resize(size);
            return path;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    }
    return {};
}

// A path in the form that two names of one file share: no long-path prefix, short
// names expanded. A path that does not exist stays as it is.
std::wstring comparable_path(std::wstring path) {
    if (path.rfind(L"\\\\?\\", 0) == 0 && path.rfind(L"\\\\?\\UNC\\", 0) != 0) path.erase(0, 4);
    std::wstring longForm = Path_LongForm(path);
    return longForm.empty() ? path : longForm;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

void put_id(std::vector<BYTE>& message, uint32_t id) {
    if (message.size() < sizeof(id)) message.resize(sizeof(id));
    std::memcpy(message.data(), &id, sizeof(id));
}

} // namespace

bool Ipc_CreateQueue(const std::wstring& name, IpcHandler handler, DWORD maxThreads, DWORD maxMessage) {
    IpcQueueOptions options;
    options.maxThreads = maxThreads;
    options.maxMessage = maxMessage;
    return Ipc_CreateQueue(name, std::move(handler), options);
}

bool Ipc_CreateQueue(const std::wstring& name, IpcHandler handler, const IpcQueueOptions& options) {
    const DWORD maxMessage = options.maxMessage;
    if (!valid_name(name) || maxMessage < sizeof(uint32_t)) return false;
    const DWORD maxThreads = std::clamp<DWORD>(options.maxThreads, 1, IPC_MAX_THREADS);
    std::lock_guard lock(g_queuesLock);
    const std::wstring key = Text_Upper(name);
    if (g_queues.count(key)) return false;

    auto q = std::make_shared<Queue>();
    q->name = name;
    q->handler = std::move(handler);
    q->peerCheck = options.peerCheck;
    q->maxMessage = maxMessage;
    q->stop.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!q->stop) return false;

    // All instances first: the first one claims the name (another process holding it makes
    // this fail), the others fill the instance limit so that nobody can add one.
    QueueSecurity security;
    const std::wstring path = pipe_path(name);
    // Not every system honours the first-instance flag; a pipe that already answers a
    // wait (or times it out) belongs to someone else.
    if (::WaitNamedPipeW(path.c_str(), 1) || ::GetLastError() == ERROR_SEM_TIMEOUT) return false;
    std::vector<unique_file> instances;
    for (DWORD i = 0; i < maxThreads; ++i) {
        DWORD mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
        if (i == 0) mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
        unique_file pipe(::CreateNamedPipeW(path.c_str(), mode,
                                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT |
                                                PIPE_REJECT_REMOTE_CLIENTS,
                                            maxThreads, maxMessage + HEADER_SIZE, maxMessage + HEADER_SIZE, 0,
                                            security.get()));
        if (!pipe) return false;
        instances.push_back(std::move(pipe));
    }
    // The first instance is served at once. The others' threads are started on a thread
    // of their own: each takes milliseconds to start, and a program's start waits for its
    // queue. Their instances already hold their places, and a client that connects to one
    // before its thread runs is served once it does.
    try {
        q->threads.emplace_back(serve_instance, q, std::move(instances.front()));
        instances.erase(instances.begin());
        if (!instances.empty())
            q->starter = std::thread(
                [q](std::vector<unique_file> rest) {
                    try {
                        for (auto& pipe : rest) {
                            if (::WaitForSingleObject(q->stop.get(), 0) == WAIT_OBJECT_0) return;
                            q->threads.emplace_back(serve_instance, q, std::move(pipe));
                        }
                    } catch (...) {
                        // Instances without a thread close with `rest`: clients find the others.
                    }
                },
                std::move(instances));
    } catch (...) {
        ::SetEvent(q->stop.get());
        for (auto& t : q->threads) t.join();
        return false;
    }
    g_queues.emplace(key, std::move(q));
    return true;
}

bool Ipc_DestroyQueue(const std::wstring& name) {
    std::shared_ptr<Queue> q;
    {
        std::lock_guard lock(g_queuesLock);
        auto it = g_queues.find(Text_Upper(name));
        if (it == g_queues.end()) return false;
        q = std::move(it->second);
        g_queues.erase(it);
    }
    ::SetEvent(q->stop.get());
    if (q->starter.joinable()) q->starter.join();
    for (auto& t : q->threads) {
        // A handler that destroys its own queue cannot wait for itself.
        if (t.get_id() == std::this_thread::get_id()) t.detach();
        else t.join();
    }
    return true;
}

IpcSendResult Ipc_SendMessageEx(const std::wstring& name, const void* message, DWORD length, void* answer,
                                DWORD answerLength, DWORD timeoutMs, bool processMessages,
                                const IpcReceiverCheck& receiverCheck) {
    if (!valid_name(name) || !message || length < sizeof(uint32_t) || (answerLength && !answer))
        return IpcSendResult::Failed;
    MessagePump pump(processMessages);
    const Deadline deadline(timeoutMs);
    unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return IpcSendResult::Failed;
    std::vector<BYTE> frame(HEADER_SIZE + length);
    const FrameHeader header{FRAME_MAGIC, answerLength};
    std::memcpy(frame.data(), &header, HEADER_SIZE);
    std::memcpy(frame.data() + HEADER_SIZE, message, length);

    for (int attempt = 1;; ++attempt) {
        IpcSendResult failure = IpcSendResult::Failed;
        unique_file pipe = connect_client(name, deadline, pump, failure);
        if (!pipe) return failure;
        if (receiverCheck && !receiverCheck(pipe.get())) {
            DebugLine(L"ZQ5 IPC: queue " + name + L" is held by another program; nothing sent");
            return IpcSendResult::Stranger;
        }
        switch (send_frame(pipe.get(), event.get(), frame, answer, answerLength, deadline, pump)) {
        case Attempt::Delivered: return IpcSendResult::Delivered;
        case Attempt::TimedOut: return IpcSendResult::TimedOut;
        case Attempt::Failed: return IpcSendResult::Failed;
        case Attempt::Dropped:
            if (attempt >= SEND_ATTEMPTS || deadline.remaining() == 0) return IpcSendResult::Failed;
            break;
        }
    }
}

bool Ipc_SendMessage(const std::wstring& name, const void* message, DWORD length, void* answer, DWORD answerLength,
                     DWORD timeoutMs, bool processMessages) {
    return Ipc_SendMessageEx(name, message, length, answer, answerLength, timeoutMs, processMessages) ==
           IpcSendResult::Delivered;
}

IpcTrustedPrograms Ipc_OurPrograms() {
    return {App_System().ProgramFolder, {L"ZQ7.exe", L"ZQ7Log.exe", L"ZQ7Guard.exe", L"Helper.exe"}};
}

bool Ipc_ClientIsOneOf(HANDLE pipe, const IpcTrustedPrograms& programs) {
    static const auto clientPid =
        zq::proc_address<GetNamedPipeEndProcessIdFn>(L"kernel32.dll", "GetNamedPipeClientProcessId");
    static const auto imageName =
        zq::proc_address<QueryFullProcessImageNameWFn>(L"kernel32.dll", "QueryFullProcessImageNameW");
    if (!clientPid || !imageName) return true;
    ULONG pid = 0;
    if (!clientPid(pipe, &pid)) return false;
    if (pid == ::GetCurrentProcessId()) return true;
    const std::wstring image = process_image_path(pid, imageName);
    if (image.empty()) return false;
    const std::wstring client = comparable_path(image);
    for (const std::wstring& fileName : programs.fileNames)
        if (same_path(client, comparable_path(programs.folder + L"\\" + fileName))) return true;
    return false;
}

bool Ipc_ServerIsProgram(HANDLE pipe, const std::wstring& programFile) {
    static const auto serverPid =
        zq::proc_address<GetNamedPipeEndProcessIdFn>(L"kernel32.dll", "GetNamedPipeServerProcessId");
    static const auto imageName =
        zq::proc_address<QueryFullProcessImageNameWFn>(L"kernel32.dll", "QueryFullProcessImageNameW");
    if (!serverPid || !imageName) return true;
    ULONG pid = 0;
    if (!serverPid(pipe, &pid)) return false;
    // The Win32 form of the image name: the device form would never match a program path.
    const std::wstring image = process_image_path(pid, imageName);
    return !image.empty() && same_path(comparable_path(image), comparable_path(programFile));
}

std::wstring Ipc_GuardProgram() { return App_System().ProgramFolder + L"\\ZQ7Guard.exe"; }

std::wstring Ipc_GuardChannelName() { return IPC_GUARD_CHANNEL_PREFIX + Os_UserName(); }
std::wstring Ipc_LogChannelName() { return IPC_LOG_CHANNEL_PREFIX + Os_UserName(); }

uint32_t Ipc_MessageId(const BYTE* message, DWORD length) {
    uint32_t id = 0;
    if (message && length >= sizeof(id)) std::memcpy(&id, message, sizeof(id));
    return id;
}

bool Ipc_IsMessage(const BYTE* message, DWORD length, uint32_t id, DWORD expectedLength) {
    return length == expectedLength && Ipc_MessageId(message, length) == id;
}

bool Ipc_BuildSetupMessage(const std::wstring& setupPath, std::vector<BYTE>& message) {
    message.clear();
    if (setupPath.size() > IPC_SETUP_PATH_MAX || setupPath.find(L'\0') != std::wstring::npos) return false;
    std::string ansi;
    if (!setupPath.empty()) {
        const int size = static_cast<int>(setupPath.size());
        const int n = ::WideCharToMultiByte(CP_ACP, 0, setupPath.data(), size, nullptr, 0, nullptr, nullptr);
        if (n <= 0) return false;
        ansi.resize(n);
        ::WideCharToMultiByte(CP_ACP, 0, setupPath.data(), size, ansi.data(), n, nullptr, nullptr);
        // A character the code page lacks comes back as another one: the receiver would
        // watch a different file.
        std::wstring back(setupPath.size() * 2 + 1, L'\0');
        const int m = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), n, back.data(), static_cast<int>(back.size()));
        back.resize(m > 0 ? m : 0);
        if (back != setupPath) return false;
    }
    if (ansi.size() > IPC_SETUP_PATH_MAX) return false;
    std::vector<BYTE> out(IPC_SETUP_MESSAGE_SIZE, 0);
    put_id(out, ID_LOGGER_SETUP_PATH);
    out[4] = static_cast<BYTE>(ansi.size());
    std::memcpy(out.data() + 5, ansi.data(), ansi.size());
    message = std::move(out);
    return true;
}

bool Ipc_ReadSetupMessage(const BYTE* message, DWORD length, std::wstring& setupPath) {
    setupPath.clear();
    if (!Ipc_IsMessage(message, length, ID_LOGGER_SETUP_PATH, IPC_SETUP_MESSAGE_SIZE)) return false;
    const DWORD n = message[4];
    const BYTE* text = message + 5;
    if (std::find(text, text + n, BYTE{0}) != text + n) return false;
    if (n == 0) return true;
    std::wstring out(n, L'\0');
    const int m = ::MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(text), static_cast<int>(n),
                                        out.data(), static_cast<int>(out.size()));
    if (m <= 0) return false;
    out.resize(m);
    setupPath = std::move(out);
    return true;
}

bool Ipc_SendSetupPath(const std::wstring& setupPath) {
    std::vector<BYTE> message;
    if (!Ipc_BuildSetupMessage(setupPath, message)) return false;
    return Ipc_SendMessage(Ipc_LogChannelName(), message.data(), static_cast<DWORD>(message.size()), nullptr, 0,
                           IPC_SEND_LIMIT, true);
}

GuardAliveAnswer Ipc_AskGuardAlive(const std::wstring& guardProgram) {
    const uint32_t id = ID_GUARD_ARE_YOU_ALIVE;
    const std::wstring queue = Ipc_GuardChannelName();
    const IpcReceiverCheck isGuard = [&guardProgram](HANDLE pipe) { return Ipc_ServerIsProgram(pipe, guardProgram); };
    const Deadline deadline(IPC_GUARD_ALIVE_TIMEOUT);
    for (;;) {
        uint32_t answer = 0;
        switch (Ipc_SendMessageEx(queue, &id, sizeof(id), &answer, sizeof(answer), deadline.remaining(), true,
                                  isGuard)) {
        case IpcSendResult::Delivered: return {GuardReach::Answered, answer};
        case IpcSendResult::NoQueue: return {GuardReach::NotRunning, 0};
        case IpcSendResult::Stranger: return {GuardReach::Stranger, 0};
        case IpcSendResult::Busy:
        case IpcSendResult::TimedOut: return {GuardReach::Unknown, 0};
        case IpcSendResult::Failed: break;
        }
        // A connection that broke off may be a guard closing its queue right now, which a
        // moment later shows as no queue at all.
        if (deadline.remaining() <= ALIVE_RETRY_MS) return {GuardReach::Unknown, 0};
        ::Sleep(ALIVE_RETRY_MS);
    }
}

uint32_t Ipc_QueryGuardAlive(const std::wstring& guardProgram) {
    const GuardAliveAnswer alive = Ipc_AskGuardAlive(guardProgram);
    return alive.reach == GuardReach::Answered ? alive.value : 0;
}

bool Ipc_SendGuardClose(const std::wstring& guardProgram) {
    const uint32_t id = ID_GUARD_CLOSE;
    return Ipc_SendMessageEx(Ipc_GuardChannelName(), &id, sizeof(id), nullptr, 0, IPC_SEND_LIMIT, true,
                             [&guardProgram](HANDLE pipe) { return Ipc_ServerIsProgram(pipe, guardProgram); }) ==
           IpcSendResult::Delivered;
}

void MainIpc_HandleMessage(const BYTE* message, DWORD length, const MainIpcServices& services) {
    DebugLine(L"ZQ7Main : HandleAllIPC");
    if (!Ipc_IsMessage(message, length, ID_GUARD_REPORT_ONOFF_TOMAINEXE, sizeof(uint32_t))) return;
    DebugLine(L"ZQ7Main : ID_GUARD_REPORT_ONOFF_TOMAINEXE");
    // A guard that is gone must not start again at the next logon. A queue that is there
    // but cannot be asked (busy, slow) may well be a running guard that another program
    // keeps from answering, and one that another program holds says nothing about the
    // guard: its autostart stays.
    const GuardAliveAnswer alive = Ipc_AskGuardAlive(services.GuardProgram());
    if (alive.reach == GuardReach::NotRunning || (alive.reach == GuardReach::Answered && alive.value == 0))
        Guard_RemoveAutostart();
    if (!services.MainWindow()) return;
    ::Sleep(100);
    // Window work belongs to the user-interface thread; the window may be gone by now.
    if (HWND window = services.MainWindow()) ::PostMessageW(window, WM_ZQ_GUARD_STATE_CHANGED, 0, 0);
}

bool MainIpc_CreateQueue(const MainIpcServices& services, const IpcTrustedPrograms& senders) {
    IpcQueueOptions options;
    // The queue is open to every signed-in user, and its handler may remove the guard's
    // machine-wide autostart: only the system's own programs may talk to it.
    options.peerCheck = [senders](HANDLE pipe) { return Ipc_ClientIsOneOf(pipe, senders); };
    return Ipc_CreateQueue(
        IPC_MAIN_CHANNEL,
        [&services](const std::wstring&, const BYTE* message, DWORD length, BYTE*, DWORD) {
            MainIpc_HandleMessage(message, length, services);
        },
        options);
}

bool MainIpc_DestroyQueue() { return Ipc_DestroyQueue(IPC_MAIN_CHANNEL); }
