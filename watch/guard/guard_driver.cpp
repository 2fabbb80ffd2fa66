// The guard's driver client and its decisions on new processes and logger reports.
#include "guard_driver.h"

#include "debug_output.h"

#include <fltuser.h>

#include <algorithm>
#include <cstring>

namespace {

// Only Disconnect posts this key, to wake a receiving thread so that it returns; the requests
// complete with key 0, given at CreateIoCompletionPort.
constexpr ULONG_PTR kQuitKey = 1;

} // namespace

// ---------------------------------------------------------------- port

bool TGuardDriverPort::Connect(const std::wstring& portName) {
    // A second call with the port open keeps the existing handle and ignores portName.
    if (port_) return true;
    HANDLE port = INVALID_HANDLE_VALUE;
    const HRESULT hr = ::FilterConnectCommunicationPort(portName.c_str(), 0, nullptr, 0, nullptr, &port);
    // Both INVALID_HANDLE_VALUE and null are turned down, so port_ holds only a handle that the
    // connect gave.
    if (FAILED(hr) || port == INVALID_HANDLE_VALUE || port == nullptr) {
        DebugLine(L"*ERROR ZQ5_GUARD : FilterCommunication_Connect failed");
        return false;
    }
    port_.reset(port);
    return true;
}

bool TGuardDriverPort::QueryCounters(DRIVER_STATUS& status) const {
    // Cleared first: on any failure callers see all-zero counters, so LoggerConnected reads 0.
    status = DRIVER_STATUS{};
    if (!port_) return false;
    // The clients' size of this command: the command and 12 bytes of zeros.
    BYTE command[20] = {};
    // The id fills the first 4 bytes; bytes 4 to 19 stay zero.
    const uint32_t id = ID_DRIVER_QUERY_STATUS;
    std::memcpy(command, &id, 4);
    DWORD returned = 0;
    return SUCCEEDED(::FilterSendMessage(port_.get(), command, sizeof(command), &status, sizeof(status), &returned));
}

bool TGuardDriverPort::SetExcludedSuffix(const std::wstring& suffix) const {
    if (!port_) return false;
    // UTF-16 bytes: "ZQ7Log.exe" has 10 characters, giving 20 bytes and a 32-byte command.
    const size_t bytes = suffix.size() * sizeof(wchar_t);
    if (bytes == 0 || bytes > IFS_EXCLUDED_SUFFIX_MAX) return false;
    // Layout: the id at byte 0, bytes 4–7 zero, the length at byte 8, the characters from byte 12,
    // with no terminating zero.
    std::vector<BYTE> command(12 + bytes, 0);
    const uint32_t id = ID_DRIVER_SET_EXCLUDED_SUFFIX;
    const uint32_t length = static_cast<uint32_t>(bytes);
    std::memcpy(command.data(), &id, 4);
    std::memcpy(command.data() + 8, &length, 4);
    std::memcpy(command.data() + 12, suffix.data(), bytes);
    DWORD returned = 0;
    return SUCCEEDED(::FilterSendMessage(port_.get(), command.data(), static_cast<DWORD>(command.size()), nullptr, 0,
                                         &returned));
}

bool TGuardDriverPort::StartListening(unsigned threads, Handler handler) {
    // Calling again while listening returns true and changes nothing; without a port it returns
    // false.
    if (!port_ || listening_) return listening_;
    completion_.reset(::CreateIoCompletionPort(port_.get(), nullptr, 0, threads));
    if (!completion_) {
        DebugLine(L"*ERROR ZQ5 : CreateIoCompletionPort failed!");
        // The port is closed on failure, so that the next Init_Treiber connects afresh.
        port_.reset();
        return false;
    }
    handler_ = std::move(handler);
    stopping_ = false;
    // One request per thread is outstanding; whichever thread takes a completion handles
    // that message and asks for the next one with the same buffer.
    for (unsigned i = 0; i < threads; ++i) {
        // Each Read is on the heap, so its address stays fixed while the vector grows: the system
        // writes into it.
        reads_.push_back(std::make_unique<Read>());
        Post(*reads_.back());
    }
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Receive(); });
    listening_ = true;
    return true;
}

bool TGuardDriverPort::Post(Read& read) {
    read.ov = OVERLAPPED{};
    const HRESULT hr = ::FilterGetMessage(port_.get(), reinterpret_cast<PFILTER_MESSAGE_HEADER>(read.buffer.bytes),
                                          sizeof(read.buffer.bytes), &read.ov);
    // S_OK and pending both mean a completion will arrive on the port, so outstanding_ counts it.
    const bool pending = hr == S_OK || hr == HRESULT_FROM_WIN32(ERROR_IO_PENDING);
    if (pending) ++outstanding_;
    return pending;
}

void TGuardDriverPort::Receive() {
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* ov = nullptr;
        const BOOL ok = ::GetQueuedCompletionStatus(completion_.get(), &bytes, &key, &ov, INFINITE);
        // The quit key ends the thread. A wakeup with no OVERLAPPED ends it only while stopping;
        // otherwise the wait starts again.
        if (key == kQuitKey || !ov) {
            if (key == kQuitKey || stopping_) return;
            continue;
        }
        // The Read is found again from the address of its OVERLAPPED member.
        Read& read = *reinterpret_cast<Read*>(reinterpret_cast<BYTE*>(ov) - offsetof(Read, ov));
        --outstanding_;
        // While stopping, nothing is posted again, so outstanding_ can drain to zero.
        if (stopping_) continue;
        if (!ok) {
            // A broken port gives nothing more; a request that failed for another reason is
            // asked again after a pause, so that no thread spins on it.
            ::Sleep(50);
            if (!stopping_) Post(read);
            continue;
        }
        // Copied before the buffer is posted again, since the new request may overwrite it while
        // the handler runs.
        const IFS_MESSAGE_PACKET packet = read.buffer.packet;
        Post(read);
        // The exception is caught so that the reply below is still sent.
        try {
            if (handler_) handler_(packet.Message);
        } catch (...) {
            DebugLine(L"*ERROR ZQ5_GUARD : message handler failed");
        }
        // Only kind 3 is answered, with status 0 and the message's id, after the handler (and any
        // hold) has returned.
        if (packet.Message.Kind == ID_MSG_GUARD_NEWPROCESS) {
            IFS_REPLY_PACKET reply{};
            reply.Header.Status = 0;
            reply.Header.MessageId = packet.Header.MessageId;
            if (FAILED(::FilterReplyMessage(port_.get(), reinterpret_cast<PFILTER_REPLY_HEADER>(&reply), sizeof(reply))))
                DebugLine(L"*ERROR ZQ5_GUARD : FilterReplyMessage failed");
        }
    }
}

void TGuardDriverPort::Disconnect() {
    stopping_ = true;
    if (completion_)
        for (size_t i = 0; i < threads_.size(); ++i) ::PostQueuedCompletionStatus(completion_.get(), 0, kQuitKey, nullptr);
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    // Cancels the requests still posted; each one still completes on the port.
    if (port_) ::CancelIoEx(port_.get(), nullptr);
    // The cancelled requests still write their results into their buffers: collect them
    // before the buffers go.
    while (completion_ && outstanding_ > 0) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* ov = nullptr;
        ::GetQueuedCompletionStatus(completion_.get(), &bytes, &key, &ov, 2000);
        if (!ov && key != kQuitKey) break;
        if (ov) --outstanding_;
    }
    port_.reset();
    completion_.reset();
    // A request that never came back keeps its buffer for the rest of the run.
    if (outstanding_ > 0)
        for (auto& read : reads_) static_cast<void>(read.release());
    reads_.clear();
    outstanding_ = 0;
    listening_ = false;
}

// ---------------------------------------------------------------- decisions

std::wstring Guard_NameField(const IFS_WCHAR* field) {
    size_t n = 0;
    while (n < IFS_NAME_CHARS && field[n]) ++n;
    return std::wstring(reinterpret_cast<const wchar_t*>(field), n);
}

std::wstring Guard_LoggerCommandLine(const std::wstring& programFolder, DWORD processId, const std::wstring& imagePath) {
    if (imagePath.find(L'"') != std::wstring::npos || programFolder.find(L'"') != std::wstring::npos) return {};
    // Folder C:\P, id 1234, path X:\s.exe give "C:\P\ZQ7Log.exe" -PID 1234 "X:\s.exe".
    return L"\"" + programFolder + L"\\" + GUARD_LOGGER_FILE_NAME + L"\" -PID " + std::to_wstring(processId) + L" \"" +
           imagePath + L"\"";
}

bool TGuardWatch::LoggerActive() const {
    std::lock_guard guard(lock_);
    return loggerActive_;
}

void TGuardWatch::SetLoggerActive(bool active) {
    std::lock_guard guard(lock_);
    loggerActive_ = active;
}

void TGuardWatch::HandleMessage(const DRIVER_MESSAGE& m) {
    if (m.Kind == ID_MSG_LOGGER_ONOFF) {
        // Flag 0 means a logger started; any other value means one ended.
        const bool started = m.Flag == 0;
        DebugLine(std::wstring(started ? L"ZQGuard : Logger started , PID=" : L"ZQGuard : Logger terminated , PID=") +
                  std::to_wstring(m.ProcessId));
        SetLoggerActive(started);
        // Called after the flag is stored and outside the lock, so the form's post never runs
        // while the lock is held.
        if (OnLoggerChanged) OnLoggerChanged(started);
        return;
    }
    if (m.Kind == ID_MSG_GUARD_NEWPROCESS) OnNewProcess(m);
}

void TGuardWatch::OnNewProcess(const DRIVER_MESSAGE& m) {
    // Flag 1, a running logger or an ending guard: the message is answered at once, with no hold.
    if (m.Flag == 1 || LoggerActive() || stopping_) return;
    std::wstring name = Guard_NameField(m.Name1);
    // An empty name field is filled, when Recognition offers it, by looking up the image name by
    // process id.
    if (name.empty() && Recognition.ProcessImageName) name = Recognition.ProcessImageName(m.ProcessId);
    if (!IsSetupProcess(Recognition, m.ProcessId, m.ParentProcessId, name)) return;
    {
        std::lock_guard guard(lock_);
        // A second setup while one waits for its logger goes on unwatched.
        if (pendingId_ != 0) return;
        pendingId_ = m.ProcessId;
        pendingPath_ = name;
    }
    // The hold runs on this receiving thread, and the kind-3 reply waits for it; meanwhile the
    // start-log timer takes the setup and starts the logger.
    WaitForLogger();
}

void TGuardWatch::WaitForLogger() {
    // A deadline by the tick count: with HoldMs 10000 and StepMs 50, at most about 200 steps.
    const ULONGLONG deadline = ::GetTickCount64() + HoldMs;
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        // Each pause is cut to the time left; a false Pause (the guard is ending) leaves the loop
        // at once.
        if (now >= deadline || !Pause(static_cast<DWORD>(std::min<ULONGLONG>(StepMs, deadline - now)))) break;
        DRIVER_STATUS status{};
        const bool known = QueryCounters && QueryCounters(status);
        // Ends early only when the logger is flagged and the driver reports an open raw log.
        if (LoggerActive() && known && status.OpenRawLogCount != 0) break;
    }
    // SettleMs follows a timeout as well; while ending, Pause returns at once.
    Pause(SettleMs);
}

bool TGuardWatch::Pause(DWORD ms) {
    if (stopping_) return false;
    // The manual-reset event wakes every wait early once StopWaiting sets it and stays set, so
    // later waits return at once; without the event a plain Sleep is used.
    if (stopped_) return ::WaitForSingleObject(stopped_.get(), ms) == WAIT_TIMEOUT && !stopping_;
    ::Sleep(ms);
    return !stopping_;
}

void TGuardWatch::StopWaiting() {
    stopping_ = true;
    if (stopped_) ::SetEvent(stopped_.get());
}

std::optional<TGuardWatch::PendingSetup> TGuardWatch::TakePendingSetup() {
    std::lock_guard guard(lock_);
    if (pendingId_ == 0) return std::nullopt;
    // StartLogger is decided when the setup is taken: a logger flagged meanwhile drops the setup.
    PendingSetup setup{pendingId_, pendingPath_, !loggerActive_};
    pendingId_ = 0;
    pendingPath_.clear();
    return setup;
}

bool TGuardWatch::SanityCheck() {
    if (!LoggerActive()) return false;
    DRIVER_STATUS status{};
    // A missing or failed query returns false, so the flag stays set when the driver cannot be
    // asked.
    if (!QueryCounters || !QueryCounters(status) || status.LoggerConnected != 0) return false;
    DebugLine(L"ZQGuard : SanityChecker -> Logger terminated");
    SetLoggerActive(false);
    return true;
}
