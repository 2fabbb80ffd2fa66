// The logger's side of the driver port: connecting to "\ZQ5_LoggerPort", the commands, and
// the listener thread that answers every message the driver waits on, decides which new
// processes belong to the recorded setup and where their raw logs go, and saves the old
// state of every registry change a watched process is about to make.
//
// Raw recording tree (below the data folder's "logs_raw", the listener's RawLogsFolder):
//   <root pid>\                         one original setup process
//   ...\<pid>\log.txt                   the driver's raw log of that process
//   ...\<pid>\undo.reg                  old registry states, newest first (undo_reg.h)
//   ...\<pid>\undo.reg.journal          the states saved since, until the process ends
//   ...\<pid>\hasuninstallentry.txt     marker of the evaluation
//   ...\<pid>\<child pid>\              a process started by <pid>, or an msiexec or service
//                                       process attached to the root; "<child pid>_<n>"
//                                       (n from 2) when an earlier process with the same id
//                                       left its folder there
//   <pid>.txt, <pid>.reg                joined files of the evaluation
#pragma once

#include "ifs_protocol.h"
#include "recording_state.h"
#include "watchlist.h"
#include "win_handles.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

constexpr wchar_t RAW_LOG_FILE_NAME[] = L"log.txt";
constexpr wchar_t UNDO_FILE_NAME[] = L"undo.reg";
constexpr wchar_t UNINSTALL_MARKER_FILE_NAME[] = L"hasuninstallentry.txt";
// The logger's own image, which the driver is told never to report.
constexpr wchar_t LOGGER_IMAGE_NAME[] = L"ZQ7Log.exe";

// The longest raw-log file path (DOS form) that command 4 carries whole: its 544 bytes hold
// "\DosDevices\", the path and a terminating zero from offset 20.
constexpr size_t RAW_LOG_COMMAND_PATH_MAX = (IFS_ADD_PROCESS_LOGGER_BYTES - 20) / 2 - 1 - 12;
// The same for the RawLogPath of a reply (300 characters with the terminator).
constexpr size_t RAW_LOG_REPLY_PATH_MAX = IFS_RAW_LOG_PATH_CHARS - 1 - 12;

// "\DosDevices\" + the DOS path: the object-manager form the driver opens.
std::wstring RawLog_ObjectPath(const std::wstring& dosPath);
// "<folder>\log.txt" and "<folder>\undo.reg".
std::wstring RawLog_LogFile(const std::wstring& folder);
std::wstring RawLog_UndoFile(const std::wstring& folder);

// A new folder of its own for a process below parentFolder: "<pid>", or "<pid>_<n>" with
// the smallest n from 2 that is free. Created here (the creation is the claim), with the
// recording folders' access list (Folder_CreateRecording); empty when none could be created.
std::wstring RawLog_ClaimProcessFolder(const std::wstring& parentFolder, uint32_t pid);

// The image path of a running process (device form); when it cannot be read, the file name
// of its executable from a process snapshot; empty when all fail.
std::wstring GetProcessImageName(uint32_t pid);

// The commands the listener sends while it answers; the port implements them, tests record them.
class IDriverCommands {
public:
    virtual ~IDriverCommands() = default;
    // Command 4. False without an open port or when the raw-log path does not fit the command
    // whole (it is never cut: a cut path would name another file).
    virtual bool DriverAddProcess(uint32_t pid, uint32_t parentPid, uint32_t originalSetupPid,
                                  const std::wstring& rawLogFile) = 0;
};

// The connection to the driver's logger port. Every sender returns false when the port is
// not open and true otherwise; the driver's status is not examined and nothing raises.
class TDriverPort final : public IDriverCommands {
public:
    TDriverPort() = default;
    TDriverPort(const TDriverPort&) = delete;
    TDriverPort& operator=(const TDriverPort&) = delete;

    // No options, no context; true when a valid port handle was obtained.
    bool DriverPortConnect(const std::wstring& portName = IFS_LOGGER_PORT_NAME);
    bool IsOpen() const { return static_cast<bool>(port_); }
    HANDLE Handle() const { return port_.get(); }
    void Close() { port_.reset(); }

    bool DriverStartRegistryWatch();  // command 2
    bool DriverStopWatch();           // command 3
    bool DriverAddProcess(uint32_t pid, uint32_t parentPid, uint32_t originalSetupPid,
                          const std::wstring& rawLogFile) override;
    // Command 6; all three 0 when the port is not open or the driver gave no status.
    bool DriverQueryCounters(uint32_t& loggedFileCount, bool& loggerConnected, uint32_t& openRawLogCount);
    // Command 7. The driver takes 1 to 64 bytes; a longer or empty text is not sent (false).
    bool DriverSetExcludedSuffix(const std::wstring& text);

private:
    bool Send(const void* message, DWORD bytes, void* output = nullptr, DWORD outputBytes = 0);

    zq::unique_file port_;
};

// Decides and answers the driver's messages. The decisions (HandleMessage) are a plain
// function of one message, the lists and the recording state, so that they can be run
// without a driver; the thread around it only receives and replies.
class TDriverListener {
public:
    struct Services {
        TPIDWatchList* MainList = nullptr;     // the recording's processes
        TPIDWatchList* MsiExecList = nullptr;  // msiexec processes not attached yet
        TRecordingState* State = nullptr;
        IDriverCommands* Commands = nullptr;
        // The folder of the recordings; new roots get "<RawLogsFolder>\<pid>".
        std::wstring RawLogsFolder;
        // Image path of a running process by id (GetProcessImageName unless replaced).
        std::function<std::wstring(uint32_t pid)> ProcessImageName;
        // Called on the listener thread when a new root is made (the setup-started notice);
        // it must return at once and never wait for the user-interface thread.
        std::function<void(const WATCHLIST_ENTRY& root)> OnRootStarted;
    };

    explicit TDriverListener(Services services);
    ~TDriverListener();
    TDriverListener(const TDriverListener&) = delete;
    TDriverListener& operator=(const TDriverListener&) = delete;

    // Binds a completion port to the open port and starts the thread; false (nothing runs)
    // when either fails. The port must stay open while the listener runs.
    bool Start(HANDLE port);
    bool Running() const { return running_; }
    // Ends the thread after the message it is answering; a pending receive is cancelled.
    void Stop();

    // One received packet (message header and message, `bytes` long): fills the reply and
    // returns how many bytes of it to send, 0 when the driver waits for no answer. Every
    // message that waits gets an answer, a malformed one an answer that watches nothing.
    DWORD HandleMessage(const void* packet, DWORD bytes, IFS_REPLY_PACKET& reply);

    // The root of a setup whose process id is known ("-PID" or an installer started by the
    // logger itself): entry, command 4, the attached msiexec processes. Empty when the
    // process is listed already or its raw log cannot be named whole.
    std::optional<WATCHLIST_ENTRY> MakeSetupRoot(uint32_t pid, const std::wstring& imagePath);

private:
    void Run();
    void Dispatch(const DRIVER_MESSAGE& m, DWORD replyBytes, IFS_REPLY_PACKET& reply);
    void OnRegistryValue(const DRIVER_MESSAGE& m);
    void OnKeyCreation(const DRIVER_MESSAGE& m);
    void OnProcessCreated(const DRIVER_MESSAGE& m, DRIVER_REPLY& reply, size_t replyPathChars);
    void OnRootMade(const WATCHLIST_ENTRY& root);
    // A process attached to a root with its own folder and command 4; the entry is marked as
    // an msiexec entry. False when nothing was attached.
    bool Attach(const WATCHLIST_ENTRY& root, uint32_t pid, uint32_t parentPid, const std::wstring& name);
    std::wstring ImageName(uint32_t pid) const;

    Services services_;
    zq::unique_handle completion_;
    HANDLE port_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
};

// The connection as the logger makes it on its first driver tick: connect and switch the
// registry watch on, start the listener (the port is closed again when it cannot run), and
// tell the driver never to report the logger's own image. True when the listener runs.
bool DriverConnectAndListen(TDriverPort& port, TDriverListener& listener,
                            const std::wstring& portName = IFS_LOGGER_PORT_NAME);
