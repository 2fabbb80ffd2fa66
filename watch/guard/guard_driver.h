// The guard's client of the driver port "\ZQ5_GuardPort" and what it decides on the driver's
// messages: which new process is held until a logger watches it, and when the logger runs.
#pragma once

#include "guard_recognition.h"
#include "ifs_protocol.h"
#include "win_handles.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The port, its completion port and the receiving threads. Every awaited message (kind 3)
// is answered, whatever the handler decided, since the process creation waits for it.
class TGuardDriverPort {
public:
    TGuardDriverPort() = default;
    ~TGuardDriverPort() { Disconnect(); }
    TGuardDriverPort(const TGuardDriverPort&) = delete;
    TGuardDriverPort& operator=(const TGuardDriverPort&) = delete;

    // DriverPortConnect: false (with the debugger line) when the port cannot be reached.
    bool Connect(const std::wstring& portName = IFS_GUARD_PORT_NAME);
    bool Connected() const { return static_cast<bool>(port_); }
    // DriverQueryCounters: command 6.
    bool QueryCounters(DRIVER_STATUS& status) const;
    // DriverSetExcludedSuffix: command 7 with the suffix's UTF-16 bytes (at most 64).
    bool SetExcludedSuffix(const std::wstring& suffix) const;

    // Runs on a receiving thread for every message; returns when a kind-3 message may be
    // answered.
    using Handler = std::function<void(const DRIVER_MESSAGE&)>;
    // The completion port and `threads` receiving threads; false (the port is closed) when
    // the completion port cannot be made.
    bool StartListening(unsigned threads, Handler handler);
    bool Listening() const { return listening_; }
    // Ends the threads (a handler that is waiting is let go first by its owner) and
    // closes the port.
    void Disconnect();

private:
    struct Read {
        OVERLAPPED ov{};
        // 1080 bytes: the 1056 of a message packet and room to spare.
        union {
            IFS_MESSAGE_PACKET packet;
            BYTE bytes[1080];
        } buffer{};
    };
    bool Post(Read& read);
    void Receive();

    zq::unique_file port_;
    zq::unique_handle completion_;
    Handler handler_;
    std::vector<std::unique_ptr<Read>> reads_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
    // Requests the system still owns: their buffers may not go before they come back.
    std::atomic<int> outstanding_{0};
    bool listening_ = false;
};

// The state that the message threads share with the form's timers, all under one lock,
// and the decisions taken on it.
class TGuardWatch {
public:
    TSetupRecognition Recognition;
    // DriverQueryCounters of the port (tests give their own).
    std::function<bool(DRIVER_STATUS&)> QueryCounters;
    // Called from a message thread when a logger came or went (true: one runs); the form
    // carries the change of its tray icon over to the user-interface thread.
    std::function<void(bool loggerActive)> OnLoggerChanged;
    // How long a recognised setup is held for the logger: until HoldMs have passed by the
    // clock (a loaded machine stretches every pause and query, never the hold), asking the
    // driver every StepMs; then SettleMs more.
    unsigned HoldMs = 10000;
    unsigned StepMs = 50;
    unsigned SettleMs = 100;

    // Kind 4 and kind 3 (the caller answers kind 3 when this returns); others are ignored.
    void HandleMessage(const DRIVER_MESSAGE& message);

    struct PendingSetup {
        DWORD ProcessId = 0;
        std::wstring ImagePath;  // as the driver reported it (device form)
        bool StartLogger = false;  // false: a logger runs already, the setup is dropped
    };
    // The start-log timer's step: the pending setup, if any, now cleared.
    std::optional<PendingSetup> TakePendingSetup();
    // The sanity timer's step: true when the flag was set but the driver knows no logger
    // any more (the flag is cleared then).
    bool SanityCheck();

    bool LoggerActive() const;
    void SetLoggerActive(bool active);
    // Lets every held setup go at once (the guard is ending).
    void StopWaiting();

private:
    void OnNewProcess(const DRIVER_MESSAGE& message);
    void WaitForLogger();
    // Waits ms unless the guard is ending; false once it is.
    bool Pause(DWORD ms);

    mutable std::mutex lock_;
    bool loggerActive_ = false;
    DWORD pendingId_ = 0;
    std::wstring pendingPath_;
    std::atomic<bool> stopping_{false};
    zq::unique_handle stopped_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// The text of a message name field: at most 256 characters, up to the first zero.
std::wstring Guard_NameField(const IFS_WCHAR* field);
// The logger's command line for a held setup: the quoted ZQ7Log.exe of the program folder,
// "-PID", the id and the quoted image path; empty when the path holds a quote character.
std::wstring Guard_LoggerCommandLine(const std::wstring& programFolder, DWORD processId, const std::wstring& imagePath);

inline constexpr wchar_t GUARD_LOGGER_FILE_NAME[] = L"ZQ7Log.exe";
