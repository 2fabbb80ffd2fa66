// Named message queues between the four programs, the main program's calls to the
// guard and its handler for the guard's start and end reports. A queue is a family of
// message-mode named pipes owned by the program that receives on it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr wchar_t IPC_MAIN_CHANNEL[] = L"ZQ6_MainExeChannel";
inline constexpr wchar_t IPC_GUARD_CHANNEL_PREFIX[] = L"ZQ6_GuardChannel_";
inline constexpr wchar_t IPC_LOG_CHANNEL_PREFIX[] = L"ZQ6_LogChannel_";

inline constexpr wchar_t MUTEX_MAIN[] = L"Quorvane_ZQ7";
inline constexpr wchar_t MUTEX_LOGGER_PREFIX[] = L"ZQ5_LOGGERMUTEX_";
inline constexpr wchar_t MUTEX_GUARD_PREFIX[] = L"ZQ5_GUARDMUTEX_";

// Message ids; every message starts with one of them as a 32-bit little-endian value.
constexpr uint32_t ID_LOGGER_SETUP_PATH = 991;
constexpr uint32_t ID_GUARD_ARE_YOU_ALIVE = 992;
constexpr uint32_t ID_GUARD_REPORT_ONOFF_TOMAINEXE = 993;
constexpr uint32_t ID_NEW_INSTALLATION_LOG = 994;
constexpr uint32_t ID_GUARD_CLOSE = 995;

constexpr DWORD IPC_MAX_THREADS = 16;
constexpr DWORD IPC_MAX_MESSAGE = 4096;
constexpr DWORD IPC_SETUP_MESSAGE_SIZE = 260;
constexpr DWORD IPC_SETUP_PATH_MAX = 255;
constexpr DWORD IPC_GUARD_ALIVE_TIMEOUT = 1000;
// The longest a send waits, also when its caller asked for no time-out: a queue whose
// instances are all held by clients that never finish must not hang the sender.
constexpr DWORD IPC_SEND_LIMIT = 10000;

// Runs on one of the queue's receiving threads. The answer buffer is zero-filled and
// has the size the sender asked for (0 when the sender wants no answer).
using IpcHandler = std::function<void(const std::wstring& queue, const BYTE* message, DWORD length,
                                      BYTE* answer, DWORD answerLength)>;

// Decides whether the client just connected to a pipe instance of the queue may send;
// runs on the queue's thread before anything is read. False drops the connection.
using IpcPeerCheck = std::function<bool(HANDLE pipe)>;

struct IpcQueueOptions {
    DWORD maxThreads = IPC_MAX_THREADS; // receiving threads, 1..16
    DWORD maxMessage = IPC_MAX_MESSAGE; // longest message in bytes
    IpcPeerCheck peerCheck;             // empty: every client the pipe lets in
};

// Creates the queue with up to maxThreads receiving threads (1..16) for messages of up
// to maxMessage bytes. False when the name is taken, by this or another process.
// A client that connects and does not deliver its message within a second is dropped,
// so idle connections cannot keep the queue's threads from serving others.
bool Ipc_CreateQueue(const std::wstring& name, IpcHandler handler, DWORD maxThreads = IPC_MAX_THREADS,
                     DWORD maxMessage = IPC_MAX_MESSAGE);
bool Ipc_CreateQueue(const std::wstring& name, IpcHandler handler, const IpcQueueOptions& options);
// Stops the receiving threads (handlers that run are waited for) and frees the name.
bool Ipc_DestroyQueue(const std::wstring& name);
enum class IpcSendResult {
    Delivered, // taken and, with an answer buffer, answered
    NoQueue,   // no queue of that name exists: its receiver does not run
    Busy,      // every instance stayed busy until the time-out
    TimedOut,  // connected, but the receiver did not take or answer it in time
    Failed,    // bad arguments, refused, or the connection broke
    Stranger,  // the queue's name is held by a program other than the receiver meant: nothing was sent
};

// Decides whether the server end of a freshly connected client pipe is the receiver the
// sender means; runs before anything is written. False leaves the message unsent.
using IpcReceiverCheck = std::function<bool(HANDLE pipe)>;

// Delivered when the receiver took the message and, with an answer buffer, answered within
// the time-out. Without answer the send is complete once the receiver has read the message.
// A queue that does not exist fails at once. INFINITE stands for IPC_SEND_LIMIT.
// processMessages keeps the calling thread's window messages flowing while it waits.
// The receiver may identify the sender but never act in its name. With a receiver check,
// a queue whose server fails it yields Stranger.
IpcSendResult Ipc_SendMessageEx(const std::wstring& name, const void* message, DWORD length, void* answer,
                                DWORD answerLength, DWORD timeoutMs, bool processMessages = true,
                                const IpcReceiverCheck& receiverCheck = {});
// The same, true when delivered.
bool Ipc_SendMessage(const std::wstring& name, const void* message, DWORD length, void* answer,
                     DWORD answerLength, DWORD timeoutMs, bool processMessages = true);

// The programs allowed to send to the main program's queue: file names in one folder.
struct IpcTrustedPrograms {
    std::wstring folder; // no trailing "\"
    std::vector<std::wstring> fileNames;
};
// ZQ7.exe, ZQ7Log.exe, ZQ7Guard.exe and Helper.exe in the folder of the running program.
IpcTrustedPrograms Ipc_OurPrograms();
// True when the client of the connected pipe is this process or one of the programs
// (full path, compared case-insensitively in its long form). Systems before Vista cannot
// name a pipe's client: there every client is accepted.
bool Ipc_ClientIsOneOf(HANDLE pipe, const IpcTrustedPrograms& programs);
// True when the server of the connected client pipe runs the given program file (full
// path, compared as above). Any user may create a queue's pipe before its owner does, so a
// sender that acts on what the receiver says asks this first. Systems before Vista cannot
// name a pipe's server: there every server is taken.
bool Ipc_ServerIsProgram(HANDLE pipe, const std::wstring& programFile);

// Queue names of the per-user programs: prefix + the Windows user name (bare prefix
// when the user name cannot be read).
std::wstring Ipc_GuardChannelName();
std::wstring Ipc_LogChannelName();

// The 32-bit id of a message, or 0 when it is shorter than an id.
uint32_t Ipc_MessageId(const BYTE* message, DWORD length);
// The message has the given id and exactly the given length.
bool Ipc_IsMessage(const BYTE* message, DWORD length, uint32_t id, DWORD expectedLength);

// 991: 260 zero-filled bytes, the id, one length byte and the path in the ANSI code page.
// False (and nothing to send) when the path has more than 255 characters or does not
// survive the conversion.
bool Ipc_BuildSetupMessage(const std::wstring& setupPath, std::vector<BYTE>& message);
// False for anything that is not a well-formed 991.
bool Ipc_ReadSetupMessage(const BYTE* message, DWORD length, std::wstring& setupPath);
// Hands a setup path to the running logger of this user; false when it does not fit the
// message or the logger's queue did not take it.
bool Ipc_SendSetupPath(const std::wstring& setupPath);

// The guard's program file: ZQ7Guard.exe in the folder of the running program. Only a
// queue served by it speaks for the guard.
std::wstring Ipc_GuardProgram();

enum class GuardReach {
    Answered,   // the guard's queue answered 992
    NotRunning, // no guard queue exists
    Unknown,    // the queue exists but was busy, slow or broke off: nothing can be said
    Stranger,   // another program holds the guard's queue name: it was not asked
};
struct GuardAliveAnswer {
    GuardReach reach = GuardReach::Unknown;
    uint32_t value = 0; // the answer, when there is one
};
// 992 to the guard of this user within 1000 ms, with why no answer came. guardProgram is
// the program file the queue's server must run.
GuardAliveAnswer Ipc_AskGuardAlive(const std::wstring& guardProgram = Ipc_GuardProgram());
// 992 to the guard of this user: its answer, 0 when it does not answer within 1000 ms or
// another program holds its queue.
uint32_t Ipc_QueryGuardAlive(const std::wstring& guardProgram = Ipc_GuardProgram());
// 995 to the guard of this user: true when it was delivered within IPC_SEND_LIMIT; false,
// and nothing sent, when another program holds its queue.
bool Ipc_SendGuardClose(const std::wstring& guardProgram = Ipc_GuardProgram());

// What the main program's queue handler needs from the main window. The handler runs
// on a queue thread, possibly before the window exists, so it only ever posts to it.
class MainIpcServices {
public:
    virtual ~MainIpcServices() = default;
    // The main window, or null while it does not exist.
    virtual HWND MainWindow() const = 0;
    // The program file whose queue speaks for the guard.
    virtual std::wstring GuardProgram() const { return Ipc_GuardProgram(); }
};

// The main window stores its handle here when it is created and clears it before it goes.
class MainIpcWindowRef final : public MainIpcServices {
public:
    void Set(HWND window) { window_.store(window); }
    HWND MainWindow() const override { return window_.load(); }

private:
    std::atomic<HWND> window_{nullptr};
};

// Posted to the main window after a guard start or end; on the user-interface thread the
// window lets the start page redraw its guard state when that page is shown.
constexpr UINT WM_ZQ_GUARD_STATE_CHANGED = WM_APP + 0x993;

// The main program's handler: acts on 993 only (id and length checked). When the guard's
// queue does not exist, or the guard answers 992 with 0, its autostart value is removed; a
// queue that cannot be asked (busy, slow) or that another program holds changes nothing. With a main window the
// guard-state refresh is posted to it 100 ms later.
void MainIpc_HandleMessage(const BYTE* message, DWORD length, const MainIpcServices& services);
// Creates "ZQ6_MainExeChannel" with the handler above, taking messages from the senders'
// programs only; services must outlive the queue.
bool MainIpc_CreateQueue(const MainIpcServices& services, const IpcTrustedPrograms& senders = Ipc_OurPrograms());
bool MainIpc_DestroyQueue();
