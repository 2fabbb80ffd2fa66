// The logger's driver port and message listener. The driver holds the thread that creates a
// process or writes to the registry until the listener has answered, so the listener never
// waits for anything but the driver, and every message that waits gets an answer.
#define PSAPI_VERSION 1  // psapi.dll's own entries: they exist on every Windows version

#include "driver_client.h"

#include "debug_output.h"
#include "file_security.h"
#include "global.h"
#include "text_helpers.h"
#include "undo_reg.h"
#include "vurn_apptools2.h"

#include <fltuser.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD COMMAND_BYTES = 12;        // commands 2 and 3 as the logger sends them
constexpr DWORD QUERY_COMMAND_BYTES = 20;  // command 6, zero-filled
constexpr DWORD SUFFIX_HEADER_BYTES = 12;
constexpr DWORD RECEIVE_BUFFER_BYTES = 1080;
constexpr DWORD IMAGE_NAME_CHARS = 1024;
constexpr size_t OBJECT_PREFIX_CHARS = 12;  // "\DosDevices\"

void PutU32(std::vector<BYTE>& message, size_t offset, uint32_t value) {
    std::memcpy(message.data() + offset, &value, sizeof(value));
}

std::vector<BYTE> Command(uint32_t command, DWORD bytes) {
    std::vector<BYTE> message(bytes, 0);
    PutU32(message, 0, command);
    return message;
}

// A name field holds at most 256 characters; one that fills it has no terminator and may
// have been cut by the driver, so it cannot be trusted to name the right key or file.
bool ReadName(const IFS_WCHAR* field, std::wstring& name) {
    size_t n = 0;
    while (n < IFS_NAME_CHARS && field[n]) ++n;
    name.assign(reinterpret_cast<const wchar_t*>(field), n);
    return n < IFS_NAME_CHARS;
}

// The raw log must reach the driver exactly as the folder is named: not cut by the watch
// list's short texts, not cut by the field that carries it.
bool FitsWhole(const std::wstring& folder, size_t maxLogPathChars) {
    return !folder.empty() && WatchList_ShortText(folder) == folder &&
           RawLog_LogFile(folder).size() <= maxLogPathChars;
}

void ReportMissingRawLog(uint32_t pid, const std::wstring& folder) {
    DebugLine(L"*** ERROR: the raw log of process " + std::to_wstring(pid) +
              L" does not fit the driver's field and is missing from the recording: " + RawLog_LogFile(folder));
}

std::wstring ImageNameFromHandle(HANDLE process) {
    std::wstring name(IMAGE_NAME_CHARS, L'\0');
    const DWORD n = ::GetProcessImageFileNameW(process, name.data(), IMAGE_NAME_CHARS);
    name.resize(n < IMAGE_NAME_CHARS ? n : 0);
    return name;
}

std::wstring ImageNameOpening(uint32_t pid, DWORD access) {
    zq::unique_handle process(::OpenProcess(access, FALSE, pid));
    return process ? ImageNameFromHandle(process.get()) : std::wstring();
}

std::wstring ExeNameFromSnapshot(uint32_t pid) {
    zq::unique_file snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return {};
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry))
        if (entry.th32ProcessID == pid) return Text_AfterLastChar(entry.szExeFile, L'\\');
    return {};
}

} // namespace

std::wstring RawLog_ObjectPath(const std::wstring& dosPath) { return IFS_OBJECT_PATH_PREFIX + dosPath; }
std::wstring RawLog_LogFile(const std::wstring& folder) { return folder + L"\\" + RAW_LOG_FILE_NAME; }
std::wstring RawLog_UndoFile(const std::wstring& folder) { return folder + L"\\" + UNDO_FILE_NAME; }

std::wstring RawLog_ClaimProcessFolder(const std::wstring& parentFolder, uint32_t pid) {
    if (parentFolder.empty()) return {};
    const std::wstring base = parentFolder + L"\\" + std::to_wstring(pid);
    // The first free name: a folder that exists belongs to an earlier process with this id.
    for (unsigned n = 1; n < 10000; ++n) {
        const std::wstring folder = n == 1 ? base : base + L"_" + std::to_wstring(n);
        // Made with the recording's own access list: no other user adds anything below it.
        if (Folder_CreateRecording(folder, true)) return folder;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

std::wstring GetProcessImageName(uint32_t pid) {
    std::wstring name = ImageNameOpening(pid, PROCESS_QUERY_INFORMATION);
    if (name.empty() && App_System().MajorVersion >= 6) name = ImageNameOpening(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    if (name.empty()) {
        DebugLine(L"ZQLoger: CreateToolHelp32SnapShot-> search for PID " + std::to_wstring(pid));
        name = ExeNameFromSnapshot(pid);
    }
    return name;
}

// ---------------------------------------------------------------------------------------
// TDriverPort

bool TDriverPort::DriverPortConnect(const std::wstring& portName) {
    port_.reset();
    HANDLE port = INVALID_HANDLE_VALUE;
    const HRESULT hr = ::FilterConnectCommunicationPort(portName.c_str(), 0, nullptr, 0, nullptr, &port);
    if (SUCCEEDED(hr) && port && port != INVALID_HANDLE_VALUE) port_.reset(port);
    return IsOpen();
}

bool TDriverPort::Send(const void* message, DWORD bytes, void* output, DWORD outputBytes) {
    if (!port_) return false;
    DWORD returned = 0;
    ::FilterSendMessage(port_.get(), const_cast<void*>(message), bytes, output, outputBytes, &returned);
    return true;
}

bool TDriverPort::DriverStartRegistryWatch() {
    const auto message = Command(ID_DRIVER_START_REGISTRY_WATCH, COMMAND_BYTES);
    return Send(message.data(), COMMAND_BYTES);
}

bool TDriverPort::DriverStopWatch() {
    const auto message = Command(ID_DRIVER_STOP_WATCH, COMMAND_BYTES);
    return Send(message.data(), COMMAND_BYTES);
}

bool TDriverPort::DriverAddProcess(uint32_t pid, uint32_t parentPid, uint32_t originalSetupPid,
                                   const std::wstring& rawLogFile) {
    if (!port_) return false;
    if (rawLogFile.size() > RAW_LOG_COMMAND_PATH_MAX) {
        DebugLine(L"*** ERROR: raw log path too long for the driver, not sent: " + rawLogFile);
        return false;
    }
    auto message = Command(ID_DRIVER_ADD_PROCESS, IFS_ADD_PROCESS_LOGGER_BYTES);
    PutU32(message, 8, pid);
    PutU32(message, 12, parentPid);
    PutU32(message, 16, originalSetupPid);
    const std::wstring path = RawLog_ObjectPath(rawLogFile);
    std::memcpy(message.data() + 20, path.data(), path.size() * sizeof(wchar_t));
    return Send(message.data(), IFS_ADD_PROCESS_LOGGER_BYTES);
}

bool TDriverPort::DriverQueryCounters(uint32_t& loggedFileCount, bool& loggerConnected, uint32_t& openRawLogCount) {
    loggedFileCount = openRawLogCount = 0;
    loggerConnected = false;
    if (!port_) return false;
    const auto message = Command(ID_DRIVER_QUERY_STATUS, QUERY_COMMAND_BYTES);
    DRIVER_STATUS status{};
    DWORD returned = 0;
    const HRESULT hr = ::FilterSendMessage(port_.get(), const_cast<BYTE*>(message.data()), QUERY_COMMAND_BYTES,
                                           &status, sizeof(status), &returned);
    // Counters the driver did not write are not reported as if it had.
    if (SUCCEEDED(hr) && returned >= sizeof(status)) {
        loggedFileCount = status.LoggedFileCount;
        loggerConnected = status.LoggerConnected == 1;
        openRawLogCount = status.OpenRawLogCount;
    }
    return true;
}

bool TDriverPort::DriverSetExcludedSuffix(const std::wstring& text) {
    if (!port_) return false;
    const DWORD n = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    // The driver would clear its suffix for an empty text and refuse a longer message.
    if (n == 0 || n > IFS_EXCLUDED_SUFFIX_MAX) return false;
    auto message = Command(ID_DRIVER_SET_EXCLUDED_SUFFIX, SUFFIX_HEADER_BYTES + n);
    PutU32(message, 8, n);
    std::memcpy(message.data() + SUFFIX_HEADER_BYTES, text.data(), n);
    return Send(message.data(), static_cast<DWORD>(message.size()));
}

// ---------------------------------------------------------------------------------------
// TDriverListener

TDriverListener::TDriverListener(Services services) : services_(std::move(services)) {
    if (services_.RawLogsFolder.empty()) services_.RawLogsFolder = g_Folders.RawLogsFolder;
    while (!services_.RawLogsFolder.empty() && services_.RawLogsFolder.back() == L'\\')
        services_.RawLogsFolder.pop_back();
    if (!services_.ProcessImageName) services_.ProcessImageName = GetProcessImageName;
}

TDriverListener::~TDriverListener() { Stop(); }

bool TDriverListener::Start(HANDLE port) {
    if (thread_.joinable() || !port || port == INVALID_HANDLE_VALUE) return false;
    completion_.reset(::CreateIoCompletionPort(port, nullptr, 0, 1));
    if (!completion_) {
        DebugLine(L"*ERROR ZQ5 : CreateIoCompletionPort failed!");
        return false;
    }
    port_ = port;
    stopping_ = false;
    running_ = true;
    thread_ = std::thread([this] {
        try {
            Run();
        } catch (...) {
            DebugLine(L"*** ERROR: the driver listener ended unexpectedly");
        }
        running_ = false;
    });
    return true;
}

void TDriverListener::Stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    ::PostQueuedCompletionStatus(completion_.get(), 0, 0, nullptr);
    thread_.join();
    running_ = false;
    // Nothing saves any more: the processes still recorded get their undo files whole.
    UndoReg_EndRecordingsBelow(services_.RawLogsFolder);
}

void TDriverListener::Run() {
    struct alignas(8) ReceiveBuffer {
        BYTE bytes[RECEIVE_BUFFER_BYTES];
    };
    ReceiveBuffer buffer{};
    zq::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    while (!stopping_) {
        OVERLAPPED ov{};
        ov.hEvent = event.get();
        ::ResetEvent(event.get());
        const HRESULT hr = ::FilterGetMessage(port_, reinterpret_cast<PFILTER_MESSAGE_HEADER>(buffer.bytes),
                                              RECEIVE_BUFFER_BYTES, &ov);
        if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_IO_PENDING)) {
            DebugLine(L"*ERROR ZQ5 : FilterGetMessage failed, hr=" + std::to_wstring(static_cast<long>(hr)));
            break;
        }
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* done = nullptr;
        const BOOL ok = ::GetQueuedCompletionStatus(completion_.get(), &bytes, &key, &done, INFINITE);
        if (!done) {
            // The stop request: the pending receive must end before its buffer does.
            ::CancelIoEx(port_, &ov);
            ::GetOverlappedResult(port_, &ov, &bytes, TRUE);
            break;
        }
        if (!ok) {
            // A message larger than the buffer still carries its header: it is answered
            // as malformed; any other failure means the port is gone.
            if (::GetLastError() != ERROR_MORE_DATA) {
                DebugLine(L"*ERROR ZQ5 : driver port receive failed, error=" + std::to_wstring(::GetLastError()));
                break;
            }
            bytes = std::min<DWORD>(bytes, sizeof(IFS_MESSAGE_HEADER));
        }
        IFS_REPLY_PACKET reply{};
        const DWORD replyBytes = HandleMessage(buffer.bytes, bytes, reply);
        if (replyBytes == 0) continue;
        if (FAILED(::FilterReplyMessage(port_, reinterpret_cast<PFILTER_REPLY_HEADER>(&reply), replyBytes))) {
            DRIVER_MESSAGE m{};
            if (bytes >= sizeof(IFS_MESSAGE_PACKET)) std::memcpy(&m, buffer.bytes + sizeof(IFS_MESSAGE_HEADER), sizeof(m));
            DebugLine(m.Kind == ID_MSG_REGISTRY_SETVALUE || m.Kind == ID_MSG_REGISTRY_CREATEKEY
                          ? L"*ERROR ZQ5 : FilterReplyMessage (Registry) failed"
                          : L"*ERROR ZQ5 : FilterReplyMessage failed");
        }
    }
    running_ = false;
}

DWORD TDriverListener::HandleMessage(const void* packet, DWORD bytes, IFS_REPLY_PACKET& reply) {
    reply = IFS_REPLY_PACKET{};
    if (!packet || bytes < sizeof(IFS_MESSAGE_HEADER)) {
        DebugLine(L"*** ERROR: driver message without header (" + std::to_wstring(bytes) + L" bytes)");
        return 0;
    }
    IFS_MESSAGE_HEADER header;
    std::memcpy(&header, packet, sizeof(header));
    reply.Header.Status = 0;
    reply.Header.MessageId = header.MessageId;
    // The driver takes as many reply bytes as it said it waits for, never more than ours.
    const DWORD replyBytes =
        header.ReplyLength == 0
            ? 0
            : std::max<DWORD>(sizeof(IFS_REPLY_HEADER), std::min<DWORD>(header.ReplyLength, sizeof(IFS_REPLY_PACKET)));
    if (bytes < sizeof(IFS_MESSAGE_PACKET)) {
        DebugLine(L"*** ERROR: driver message of " + std::to_wstring(bytes) + L" bytes, expected " +
                  std::to_wstring(sizeof(IFS_MESSAGE_PACKET)) + L": answered without action");
        return replyBytes;
    }
    DRIVER_MESSAGE m;
    std::memcpy(&m, static_cast<const BYTE*>(packet) + sizeof(IFS_MESSAGE_HEADER), sizeof(m));

    // Whatever fails while deciding, the waiting driver thread still gets an answer.
    try {
        Dispatch(m, replyBytes, reply);
    } catch (...) {
        reply.Reply = DRIVER_REPLY{};
        DebugLine(L"*** ERROR: driver message of kind " + std::to_wstring(m.Kind) + L" could not be handled");
    }
    return replyBytes;
}

void TDriverListener::Dispatch(const DRIVER_MESSAGE& m, DWORD replyBytes, IFS_REPLY_PACKET& reply) {
    switch (m.Kind) {
    case ID_MSG_REGISTRY_CREATEKEY: OnKeyCreation(m); break;
    case ID_MSG_REGISTRY_SETVALUE: OnRegistryValue(m); break;
    case ID_MSG_PROCESS:
        if (m.Flag == 1) {
            services_.MsiExecList->StopWatch(m.ProcessId);
            const auto ended = services_.MainList->FindPID(m.ProcessId);
            services_.MainList->StopWatch(m.ProcessId);
            // The process saves no more: its blocks go into its undo file now.
            if (ended && !ended->FolderName.empty()) UndoReg_EndRecording(RawLog_UndoFile(ended->FolderName));
        } else if (m.Flag == 0) {
            // Characters of RawLogPath the driver takes, the terminator included.
            const size_t offset = sizeof(IFS_REPLY_HEADER) + offsetof(DRIVER_REPLY, RawLogPath);
            const size_t pathChars = replyBytes > offset ? (replyBytes - offset) / sizeof(IFS_WCHAR) : 0;
            OnProcessCreated(m, reply.Reply, std::min<size_t>(pathChars, IFS_RAW_LOG_PATH_CHARS));
        }
        break;
    default: break;
    }
}

void TDriverListener::OnKeyCreation(const DRIVER_MESSAGE& m) {
    std::wstring key;
    if (!ReadName(m.Name2, key)) return;
    const auto entry = services_.MainList->FindPID(m.ProcessId);
    if (!entry || entry->FolderName.empty()) return;
    SaveKeyCreation(RawLog_UndoFile(entry->FolderName), key);
}

void TDriverListener::OnRegistryValue(const DRIVER_MESSAGE& m) {
    std::wstring value, key;
    if (!ReadName(m.Name1, value) || !ReadName(m.Name2, key)) return;
    if (Undo_IsUnrecordedValueKey(key)) return;
    const auto entry = services_.MainList->FindPID(m.ProcessId);
    if (!entry || entry->FolderName.empty()) return;
    SaveValueState(RawLog_UndoFile(entry->FolderName), key, value);
    services_.State->CountRegistryChange();
}

std::wstring TDriverListener::ImageName(uint32_t pid) const { return services_.ProcessImageName(pid); }

bool TDriverListener::Attach(const WATCHLIST_ENTRY& root, uint32_t pid, uint32_t parentPid, const std::wstring& name) {
    // One entry per process: the driver, too, takes only the first root's command 4.
    if (services_.MainList->FindPID(pid)) return false;
    const std::wstring folder = RawLog_ClaimProcessFolder(root.FolderName, pid);
    if (folder.empty()) return false;
    if (!FitsWhole(folder, RAW_LOG_COMMAND_PATH_MAX)) {
        ReportMissingRawLog(pid, folder);
        ::RemoveDirectoryW(folder.c_str());
        return false;
    }
    services_.Commands->DriverAddProcess(pid, parentPid, root.OriginalSetupPID, RawLog_LogFile(folder));
    if (!services_.MainList->StartWatch_MsiExec(pid, parentPid, folder, name, root.OriginalSetupPID)) {
        ::RemoveDirectoryW(folder.c_str());
        return false;
    }
    return true;
}

void TDriverListener::OnRootMade(const WATCHLIST_ENTRY& root) {
    if (services_.OnRootStarted) services_.OnRootStarted(root);
    services_.State->RememberRoot(root.OriginalSetupPID, root.StartTime);
    for (const auto& msi : services_.MsiExecList->Entries()) Attach(root, msi.PID, root.ParentPID, root.ProcessName);
}

std::optional<WATCHLIST_ENTRY> TDriverListener::MakeSetupRoot(uint32_t pid, const std::wstring& imagePath) {
    const std::wstring folder = services_.RawLogsFolder + L"\\" + std::to_wstring(pid);
    if (!FitsWhole(folder, RAW_LOG_COMMAND_PATH_MAX)) {
        ReportMissingRawLog(pid, folder);
        return std::nullopt;
    }
    const auto root = services_.MainList->StartWatch_NormalProcess(pid, 0, services_.RawLogsFolder, imagePath, pid);
    if (!root) return std::nullopt;
    services_.Commands->DriverAddProcess(pid, 0, pid, RawLog_LogFile(root->FolderName));
    OnRootMade(*root);
    services_.State->SetRecognised(true);
    services_.State->SetSetupPath(imagePath);
    return root;
}

void TDriverListener::OnProcessCreated(const DRIVER_MESSAGE& m, DRIVER_REPLY& reply, size_t replyPathChars) {
    const uint32_t pid = m.ProcessId, parentPid = m.ParentProcessId;
    std::wstring name;
    if (!ReadName(m.Name1, name)) name.clear();
    if (name.empty()) name = ImageName(pid);
    DebugLine(L"ZQ5Logger : New Process \"" + name + L"\" , PID=" + std::to_wstring(pid) +
              L" ; ParentPID=" + std::to_wstring(parentPid));

    const bool isMsi = Text_Contains(Text_Upper(name), L"\\MSIEXEC.EXE");
    if (isMsi) services_.MsiExecList->StartWatch_MsiExec(pid, 0, L"", name, 0);

    bool log = false;
    uint32_t originalSetupPid = 0;
    std::wstring logFolder;

    // Expected-name rule: the process the shell started for the setup becomes a root.
    if (services_.State->ClaimExpectedSetup(name)) {
        log = true;
        originalSetupPid = pid;
    }
    // Same-image rule: every process of the setup's own image joins its recording.
    const auto state = services_.State->Get();
    if (state.SetupRecognised && state.SetupPid != 0 && !state.SetupPath.empty() && state.SetupPath == name) {
        if (const auto setup = services_.MainList->FindPID(state.SetupPid)) {
            log = true;
            originalSetupPid = setup->OriginalSetupPID;
            logFolder = setup->FolderName;
        }
    }
    if (!log && IsIgnoredProcess(name)) return;
    // Child rule.
    if (!log) {
        if (const auto parent = services_.MainList->FindPID(parentPid)) {
            log = true;
            originalSetupPid = parent->OriginalSetupPID;
            logFolder = parent->FolderName;
        }
    }
    // Service rule and msiexec rule: the process is attached to every root; the driver
    // already knows it from command 4, so the answer keeps Log 0.
    if (!log && services_.MainList->Count() > 0) {
        bool attach = isMsi;
        if (!isMsi) {
            const std::wstring parentName = Text_Trim(Text_Upper(ImageName(parentPid)));
            DebugLine(L"ZQ6 Logger (2): ParentPID=" + std::to_wstring(parentPid) + L" ; Name=" + parentName);
            attach = Text_Contains(parentName, L"SERVICES.EXE");
        }
        if (attach) {
            for (const auto& root : services_.MainList->Entries()) {
                if (!root.IsRoot()) continue;
                if (!isMsi)
                    DebugLine(L"ZQ6 Logger: (from services.exe?) Attach this new exe to this setup for logging ; PID=" +
                              std::to_wstring(pid));
                Attach(root, pid, parentPid, name);
            }
        }
    }
    if (!log) return;

    if (services_.MainList->FindPID(pid)) return;  // listed already: the driver keeps its slot
    // What the driver takes of RawLogPath: our field, or less when its reply buffer is shorter.
    const size_t maxPath = replyPathChars > OBJECT_PREFIX_CHARS + 1
                               ? std::min(RAW_LOG_REPLY_PATH_MAX, replyPathChars - 1 - OBJECT_PREFIX_CHARS)
                               : 0;
    std::optional<WATCHLIST_ENTRY> entry;
    if (logFolder.empty()) {
        // A new root: a folder of the same id left from an earlier recording is emptied.
        const std::wstring folder = services_.RawLogsFolder + L"\\" + std::to_wstring(pid);
        if (!FitsWhole(folder, maxPath)) {
            ReportMissingRawLog(pid, folder);
            return;
        }
        entry = services_.MainList->StartWatch_NormalProcess(pid, parentPid, services_.RawLogsFolder, name,
                                                             originalSetupPid);
    } else {
        // Below a recording, a folder of the same id belongs to an earlier process of this
        // recording whose id was reused: it keeps its raw log, the new process gets its own.
        const std::wstring folder = RawLog_ClaimProcessFolder(logFolder, pid);
        if (folder.empty()) return;
        if (!FitsWhole(folder, maxPath)) {
            ReportMissingRawLog(pid, folder);
            ::RemoveDirectoryW(folder.c_str());
            return;
        }
        entry = services_.MainList->StartWatch_InFolder(pid, parentPid, folder, name, originalSetupPid);
        if (!entry) ::RemoveDirectoryW(folder.c_str());
    }
    if (!entry) return;

    const std::wstring path = RawLog_ObjectPath(RawLog_LogFile(entry->FolderName));
    reply.Log = 1;
    reply.OriginalSetupPid = originalSetupPid;
    std::memcpy(reply.RawLogPath, path.data(), path.size() * sizeof(wchar_t));
    if (entry->IsRoot()) OnRootMade(*entry);
}

bool DriverConnectAndListen(TDriverPort& port, TDriverListener& listener, const std::wstring& portName) {
    if (port.DriverPortConnect(portName)) port.DriverStartRegistryWatch();
    else DebugLine(L"*ERROR ZQ5_LOGGER : FilterCommunication_Connect failed");
    if (port.IsOpen() && !listener.Start(port.Handle())) port.Close();
    if (!listener.Running()) return false;
    port.DriverSetExcludedSuffix(LOGGER_IMAGE_NAME);
    return true;
}
