// The driver's decisions. Runs in kernel mode at passive or dispatch level: no C++ run-time,
// no exceptions, no static constructors; every buffer comes from the host's pool.
#include "ifs_core.h"

namespace {

// Indices handed to the host's lock: kTableLock guards the slots, the root, the open-log count and
// the excluded suffix; kCounterLock guards the logged-file count; kSwitchLock guards the notify
// and registry switches.
constexpr int kTableLock = 0;
constexpr int kCounterLock = 1;
constexpr int kSwitchLock = 2;
// Process ids at or below this are refused by add and close and skipped by the registry and file
// filters.
constexpr uint32_t kSystemPidLimit = 8;

const IFS_WCHAR kTaskManager[] = IFS_TEXT("taskmgr.exe");
// Byte length of "taskmgr.exe" without its terminator, 11 wide characters of 2 bytes; the
// static_assert below ties it to the literal.
constexpr uint32_t kTaskManagerBytes = 22;
const IFS_WCHAR kIgnoredKey[] = IFS_TEXT("\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\RNG");
constexpr uint32_t kIgnoredKeyChars = 53;
const IFS_WCHAR kLogFileName[] = IFS_TEXT("\\log.txt");
constexpr uint32_t kLogFileNameChars = 8;
constexpr uint32_t kObjectPrefixChars = 12;  // "\DosDevices\"

static_assert(sizeof(kTaskManager) == kTaskManagerBytes + 2);
static_assert(sizeof(kIgnoredKey) / 2 == kIgnoredKeyChars + 1);

void Copy(void* to, const void* from, size_t bytes) { __builtin_memcpy(to, from, bytes); }
void Zero(void* to, size_t bytes) { __builtin_memset(to, 0, bytes); }
// Plain bytewise comparison; zero bytes always compare equal.
bool SameBytes(const void* a, const void* b, size_t bytes) {
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < bytes; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

// Characters before the first zero within `limit`; `limit` when there is none.
uint32_t BoundedLength(const IFS_WCHAR* text, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return n;
}

// Goes through Copy so fields at offsets such as in + 8 of a client buffer are read without an
// aligned load.
uint32_t Read32(const void* at) {
    uint32_t v;
    Copy(&v, at, 4);
    return v;
}

// Five digits, the last five of the number.
void FiveDigits(IFS_WCHAR* out, uint32_t value) {
    // 123456 becomes "23456" and 42 becomes "00042", so the log head line keeps a fixed width.
    value %= 100000;
    for (int i = 4; i >= 0; --i) {
        out[i] = static_cast<IFS_WCHAR>('0' + value % 10);
        value /= 10;
    }
}

// Copies a name into a message field: whole when it fits in 256 characters (a 256-character
// name has no terminator), left empty when it is longer, so no cut name misleads the client.
void FillName(IFS_WCHAR* field, const IFS_WCHAR* name, uint32_t chars) {
    // Nothing is written for a null, empty or overlong name; the field keeps the zeros SendMessage
    // put there, which also terminates any name shorter than IFS_NAME_CHARS.
    if (name && chars > 0 && chars <= IFS_NAME_CHARS) Copy(field, name, chars * 2);
}

}  // namespace

// Every other method dereferences env_, so this must run first.
void IfsCore::Init(const IfsEnv* env) { env_ = env; }

// Trims trailing backslashes and zeros first, so a root of "C:\logs\\" is stored as "C:\logs" and
// a root of only separators is stored as empty; RawLogPathAllowed then requires its own separator
// right after the root.
void IfsCore::SetRawLogRoot(const IFS_WCHAR* root, uint32_t chars) {
    while (chars > 0 && (root[chars - 1] == '\\' || root[chars - 1] == 0)) --chars;
    uintptr_t token = env_->lock(env_->ctx, kTableLock);
    // A root of IFS_ROOT_CHARS characters or more is stored as empty rather than cut, and an empty
    // root makes RawLogPathAllowed refuse every path until a fitting root is set.
    if (chars >= IFS_ROOT_CHARS) chars = 0;
    if (chars) Copy(root_, root, chars * 2);
    root_chars_ = chars;
    env_->unlock(env_->ctx, kTableLock, token);
}

// Compares one character at a time through the host's upcase function; the caller must already
// know both texts hold `chars` characters, since no length or terminator is checked here.
bool IfsCore::EqualsIgnoringCase(const IFS_WCHAR* a, const IFS_WCHAR* b, uint32_t chars) {
    for (uint32_t i = 0; i < chars; ++i)
        if (env_->upcase(env_->ctx, a[i]) != env_->upcase(env_->ctx, b[i])) return false;
    return true;
}

// "\DosDevices\" + root + "\" + folders + "\log.txt"; no "..", no stream or device syntax,
// no empty component. Whether the target resolves below the root is the host's test.
bool IfsCore::RawLogPathAllowed(const IFS_WCHAR* path, uint32_t chars) {
    // The root is copied under the lock into a local so the case-insensitive comparisons, which
    // call into the host, run unlocked.
    IFS_WCHAR root[IFS_ROOT_CHARS];
    uintptr_t token = env_->lock(env_->ctx, kTableLock);
    uint32_t root_chars = root_chars_;
    if (root_chars) Copy(root, root_, root_chars * 2);
    env_->unlock(env_->ctx, kTableLock, token);
    if (root_chars == 0) return false;
    // head indexes the separator after the root. With root "C:\logs" (7 characters) head is 19,
    // path[19] must be a backslash and chars must exceed 27; the doubled-backslash test below then
    // needs a folder too, as in "\DosDevices\C:\logs\a\log.txt" with 29 characters.
    uint32_t head = kObjectPrefixChars + root_chars;
    if (chars <= head + kLogFileNameChars) return false;
    // The object prefix must match exactly, case included; the root and the log name match
    // case-insensitively.
    if (!SameBytes(path, IFS_OBJECT_PATH_PREFIX, kObjectPrefixChars * 2)) return false;
    if (!EqualsIgnoringCase(path + kObjectPrefixChars, root, root_chars)) return false;
    if (path[head] != '\\') return false;
    if (!EqualsIgnoringCase(path + chars - kLogFileNameChars, kLogFileName, kLogFileNameChars)) return false;
    // Scans from the root separator to the end, the log name included: rejects colons, forward
    // slashes, control characters, wildcards, quotes, angle brackets and pipes, doubled
    // backslashes (an empty component) and any two adjacent dots, so "a..b" is refused as well.
    for (uint32_t i = head; i < chars; ++i) {
        IFS_WCHAR c = path[i];
        if (c == ':' || c == '/' || c < 32 || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            return false;
        if (c == '\\' && i + 1 < chars && path[i + 1] == '\\') return false;
        if (c == '.' && i + 1 < chars && path[i + 1] == '.') return false;
    }
    return true;
}

// ---- process table ----

uint32_t IfsCore::FindSlotLocked(uint32_t pid) {
    // Caller holds kTableLock. A pid of 0 asks for a free slot: no id and no pending close, since
    // a detached slot with a pending close still owns a handle that writers are using. Otherwise
    // the first slot with that id is returned.
    for (uint32_t i = 0; i < IFS_PROCESS_SLOTS; ++i) {
        const IfsProcessSlot& s = slots_[i];
        if (pid == 0) {
            if (s.ProcessId == 0 && !s.ClosePending) return i;
        } else if (s.ProcessId == pid) {
            return i;
        }
    }
    return IFS_SLOT_NOT_FOUND;
}

uint32_t IfsCore::LookupProcessSlot(uint32_t pid) {
    uintptr_t token = env_->lock(env_->ctx, kTableLock);
    // The index can be stale as soon as the lock is released.
    uint32_t slot = FindSlotLocked(pid);
    env_->unlock(env_->ctx, kTableLock, token);
    return slot;
}

int32_t IfsCore::WatchTableAddProcess(uint32_t pid, uint32_t parent_pid, uint32_t original_pid,
                                      const IFS_WCHAR* raw_log_path, uint32_t path_chars, const IFS_WCHAR* image,
                                      uint32_t image_bytes) {
    // The path is checked here even when a caller already did, since ProcessCreated passes a path
    // taken from the logger's reply.
    if (pid <= kSystemPidLimit) return IFS_STATUS_INVALID_PARAMETER;
    if (!RawLogPathAllowed(raw_log_path, path_chars)) return IFS_STATUS_INVALID_PARAMETER;
    uintptr_t token = env_->lock(env_->ctx, kTableLock);
    // Both lookups run in one lock hold, so one pid is never given two slots; a pid already
    // present makes the call fail instead.
    uint32_t slot = FindSlotLocked(pid) == IFS_SLOT_NOT_FOUND ? FindSlotLocked(0) : IFS_SLOT_NOT_FOUND;
    if (slot != IFS_SLOT_NOT_FOUND) {
        slots_[slot].ProcessId = pid;
        slots_[slot].ParentProcessId = parent_pid;
        slots_[slot].OriginalSetupPid = original_pid;
        slots_[slot].RawLog = nullptr;
        slots_[slot].RawLogObject = nullptr;
        // Nobody may write before the first line is in: a writer waits for RawLog.
    }
    env_->unlock(env_->ctx, kTableLock, token);
    if (slot == IFS_SLOT_NOT_FOUND) return IFS_STATUS_INVALID_PARAMETER;
    // Creating the file needs passive level; returning here leaves the claimed slot in place with
    // no log, so writes for that pid are dropped.
    if (!env_->at_passive(env_->ctx)) return IFS_STATUS_INVALID_DEVICE_STATE;

    // The host needs a zero-terminated path.
    IFS_WCHAR* path = static_cast<IFS_WCHAR*>(env_->alloc(env_->ctx, (path_chars + 1) * 2, IFS_POOL_TAG));
    if (!path) return IFS_STATUS_INSUFFICIENT_RESOURCES;
    Copy(path, raw_log_path, path_chars * 2);
    path[path_chars] = 0;
    void* handle = nullptr;
    void* object = nullptr;
    // The host receives the zero-terminated copy, which is freed right after whatever the status.
    int32_t status = env_->create_raw_log(env_->ctx, path, path_chars, &handle, &object);
    env_->free(env_->ctx, path, IFS_POOL_TAG);
    // A success status with no handle becomes INVALID_PARAMETER; a failure status is passed on as
    // it is.
    if (status < 0 || !handle) return status < 0 ? status : IFS_STATUS_INVALID_PARAMETER;

    // Thirteen wide characters: '+', five digits of pid, '\', five of parent, ' '. Pid 4321 with
    // parent 812 gives "+04321\00812 ", followed by the image name and CRLF. All three writes
    // happen before the handle is published, so this line comes first in the file.
    IFS_WCHAR head[13];
    head[0] = '+';
    FiveDigits(head + 1, pid);
    head[6] = '\\';
    FiveDigits(head + 7, parent_pid);
    head[12] = ' ';
    env_->write_raw_log(env_->ctx, handle, head, sizeof(head));
    if (image && image_bytes) env_->write_raw_log(env_->ctx, handle, image, image_bytes);
    const IFS_WCHAR crlf[2] = {'\r', '\n'};
    env_->write_raw_log(env_->ctx, handle, crlf, sizeof(crlf));

    // While the file was created unlocked the slot may have been closed and even reused; the
    // handle is published only if the same pid still holds it with no log yet.
    token = env_->lock(env_->ctx, kTableLock);
    bool still_ours = slots_[slot].ProcessId == pid && !slots_[slot].RawLog;
    if (still_ours) {
        slots_[slot].RawLog = handle;
        slots_[slot].RawLogObject = object;
        ++open_raw_log_count_;
    }
    env_->unlock(env_->ctx, kTableLock, token);
    // Removed while its file was being created: the file is nobody's.
    if (!still_ours) env_->close_raw_log(env_->ctx, handle);
    return IFS_STATUS_SUCCESS;
}

// With writers active the slot is detached: its id is cleared so lookups miss it, and ClosePending
// makes the last ReleaseRawLog close the handle. With no writers the slot is wiped here and its
// handle closed after the lock is released. The open count drops at once in both cases.
int32_t IfsCore::CloseProcessRawLog(uint32_t pid) {
    if (pid <= kSystemPidLimit) return IFS_STATUS_INVALID_PARAMETER;
    void* to_close = nullptr;
    uintptr_t token = env_->lock(env_->ctx, kTableLock);
    uint32_t slot = FindSlotLocked(pid);
    if (slot != IFS_SLOT_NOT_FOUND) {
        IfsProcessSlot& s = slots_[slot];
        if (s.RawLog) --open_raw_log_count_;
        if (s.Writers > 0) {
            s.ClosePending = s.RawLog != nullptr;
            s.ProcessId = 0;
        } else {
            to_close = s.RawLog;
            Zero(&s, sizeof(s));
        }
    }
    env_->unlock(env_->ctx, kTableLock, token);
    if (slot == IFS_SLOT_NOT_FOUND) return IFS_STATUS_INVALID_PARAMETER;
    if (to_close) env_->close_raw_log(env_->ctx, to_close);
    return IFS_STATUS_SUCCESS;
}

// Reads each id under the lock, then calls CloseProcessRawLog, which takes the lock again;
// detached slots with writers are finished by their last release.
void IfsCore::ClearProcessTable() {
    for (uint32_t i = 0; i < IFS_PROCESS_SLOTS; ++i) {
        uintptr_t token = env_->lock(env_->ctx, kTableLock);
        uint32_t pid = slots_[i].ProcessId;
        env_->unlock(env_->ctx, kTableLock, token);
        if (pid) CloseProcessRawLog(pid);
    }
    uintptr_t token = env_->lock(env_->ctx, kTableLock);
    open_raw_log_count_ = 0;
    env_->unlock(env_->ctx, kTableLock, token);
}

// A true return counts the caller as a writer so no close can free the handle during the write;
// each true return must be paired with ReleaseRawLog.
bool IfsCore::AcquireRawLog(uint32_t pid, SlotUse* use) {
    uintptr_t token = env_->lock(env_->ctx, kTableLock);
    uint32_t slot = FindSlotLocked(pid);
    bool ok = slot != IFS_SLOT_NOT_FOUND && slots_[slot].RawLog;
    if (ok) {
        ++slots_[slot].Writers;
        use->index = slot;
        use->handle = slots_[slot].RawLog;
    }
    env_->unlock(env_->ctx, kTableLock, token);
    return ok;
}

void IfsCore::ReleaseRawLog(const SlotUse& use) {
    void* to_close = nullptr;
    uintptr_t token = env_->lock(env_->ctx, kTableLock);
    IfsProcessSlot& s = slots_[use.index];
    // Only the last writer of a detached slot closes the handle and makes the slot free for reuse.
    if (--s.Writers == 0 && s.ClosePending) {
        to_close = s.RawLog;
        Zero(&s, sizeof(s));
    }
    env_->unlock(env_->ctx, kTableLock, token);
    if (to_close) env_->close_raw_log(env_->ctx, to_close);
}

void IfsCore::WriteToProcessLog(uint32_t pid, const void* data, uint32_t bytes) {
    SlotUse use;
    if (!AcquireRawLog(pid, &use)) return;
    // Writes without the lock; the writer count keeps the handle alive.
    env_->write_raw_log(env_->ctx, use.handle, data, bytes);
    ReleaseRawLog(use);
}

bool IfsCore::IsOwnRawLog(const void* file_object) {
    if (!file_object) return false;
    bool own = false;
    uintptr_t token = env_->lock(env_->ctx, kTableLock);
    for (uint32_t i = 0; i < IFS_PROCESS_SLOTS && !own; ++i)
        own = slots_[i].RawLog && slots_[i].RawLogObject == file_object;
    env_->unlock(env_->ctx, kTableLock, token);
    return own;
}

// ---- switches ----

// The switches change only under the switch mutex, and each change re-reads the client
// state, so concurrent connects and disconnects cannot leave them wrong.
void IfsCore::UpdateProcessNotify() {
    uintptr_t token = env_->lock(env_->ctx, kSwitchLock);
    // Notifications are wanted while either client is connected; the stored flag changes only when
    // the host call succeeds, so a failed switch is retried at the next update.
    bool want = LoggerConnected() || GuardConnected();
    if (want != process_notify_on_ && env_->set_process_notify(env_->ctx, want) >= 0) process_notify_on_ = want;
    env_->unlock(env_->ctx, kSwitchLock, token);
}

void IfsCore::UnregisterProcessNotify() {
    uintptr_t token = env_->lock(env_->ctx, kSwitchLock);
    if (process_notify_on_ && env_->set_process_notify(env_->ctx, false) >= 0) process_notify_on_ = false;
    env_->unlock(env_->ctx, kSwitchLock, token);
}

void IfsCore::RegisterRegistryCallback() {
    uintptr_t token = env_->lock(env_->ctx, kSwitchLock);
    // As with the notify switch, the flag follows the host only on success, and a repeated
    // register or unregister is a no-op.
    if (!registry_on_ && env_->set_registry_callback(env_->ctx, true) >= 0)
        __atomic_store_n(&registry_on_, true, __ATOMIC_RELEASE);
    env_->unlock(env_->ctx, kSwitchLock, token);
}

void IfsCore::UnregisterRegistryCallback() {
    uintptr_t token = env_->lock(env_->ctx, kSwitchLock);
    if (registry_on_ && env_->set_registry_callback(env_->ctx, false) >= 0)
        __atomic_store_n(&registry_on_, false, __ATOMIC_RELEASE);
    env_->unlock(env_->ctx, kSwitchLock, token);
}

// ---- ports ----

int32_t IfsCore::LoggerPortConnect(void* client_port, uint32_t pid) {
    // Only one logger at a time; a second connect gets CONNECTION_COUNT_LIMIT. A connected guard
    // is then told with flag 0.
    if (LoggerConnected()) return IFS_STATUS_CONNECTION_COUNT_LIMIT;
    __atomic_store_n(&logger_pid_, pid, __ATOMIC_RELEASE);
    __atomic_store_n(&logger_port_, client_port, __ATOMIC_RELEASE);
    UpdateProcessNotify();
    if (GuardConnected()) SendMessage(&guard_port_, ID_MSG_LOGGER_ONOFF, 0, pid, pid, nullptr, 0, nullptr, 0, nullptr);
    return IFS_STATUS_SUCCESS;
}

void IfsCore::LoggerPortDisconnect() {
    // The pid is read before it is cleared so the guard can be told which logger left, with flag
    // 1. The port is closed before the table is cleared, then the registry callback goes off and
    // the notify switch is re-evaluated with no logger.
    uint32_t pid = LoggerPid();
    __atomic_store_n(&logger_pid_, 0u, __ATOMIC_RELEASE);
    env_->close_client_port(env_->ctx, &logger_port_);
    __atomic_store_n(&logger_port_, static_cast<void*>(nullptr), __ATOMIC_RELEASE);
    ClearProcessTable();
    UnregisterRegistryCallback();
    UpdateProcessNotify();
    if (GuardConnected()) SendMessage(&guard_port_, ID_MSG_LOGGER_ONOFF, 1, pid, pid, nullptr, 0, nullptr, 0, nullptr);
}

int32_t IfsCore::GuardPortConnect(void* client_port, uint32_t pid) {
    // Only one guard at a time, as with the logger.
    if (GuardConnected()) return IFS_STATUS_CONNECTION_COUNT_LIMIT;
    __atomic_store_n(&guard_pid_, pid, __ATOMIC_RELEASE);
    __atomic_store_n(&guard_port_, client_port, __ATOMIC_RELEASE);
    UpdateProcessNotify();
    return IFS_STATUS_SUCCESS;
}

void IfsCore::GuardPortDisconnect() {
    __atomic_store_n(&guard_pid_, 0u, __ATOMIC_RELEASE);
    env_->close_client_port(env_->ctx, &guard_port_);
    __atomic_store_n(&guard_port_, static_cast<void*>(nullptr), __ATOMIC_RELEASE);
    UpdateProcessNotify();
}

DRIVER_STATUS IfsCore::QueryStatus() {
    DRIVER_STATUS st;
    // Each field is read under its own lock, so the result is not one consistent snapshot.
    uintptr_t token = env_->lock(env_->ctx, kCounterLock);
    st.LoggedFileCount = logged_file_count_;
    env_->unlock(env_->ctx, kCounterLock, token);
    st.LoggerConnected = LoggerConnected() ? 1 : 0;
    token = env_->lock(env_->ctx, kTableLock);
    st.OpenRawLogCount = open_raw_log_count_;
    env_->unlock(env_->ctx, kTableLock, token);
    return st;
}

int32_t IfsCore::PortMessageHandler(IfsPort port, const void* input, uint32_t input_bytes, void* output,
                                    uint32_t output_bytes, uint32_t* returned_bytes) {
    // Zeroed first so every failure reports no output.
    if (returned_bytes) *returned_bytes = 0;
    if (!input || input_bytes < IFS_COMMAND_MIN_BYTES) return IFS_STATUS_INVALID_PARAMETER;
    const uint8_t* in = static_cast<const uint8_t*>(input);
    // Command fields sit at fixed offsets and are read only within the first
    // IFS_COMMAND_COPY_BYTES: the command at 0, then command-specific values from offset 8.
    uint32_t available = input_bytes < IFS_COMMAND_COPY_BYTES ? input_bytes : IFS_COMMAND_COPY_BYTES;
    uint32_t command = Read32(in);
    // The guard may query and name the excluded suffix; recording control is the logger's.
    bool logger_only = command >= ID_DRIVER_START_REGISTRY_WATCH && command <= ID_DRIVER_REMOVE_PROCESS;
    // Every command id numerically within that range needs the logger port.
    if (logger_only && port != IfsPort::Logger) return IFS_STATUS_ACCESS_DENIED;

    switch (command) {
    case ID_DRIVER_START_REGISTRY_WATCH: {
        RegisterRegistryCallback();
        uintptr_t token = env_->lock(env_->ctx, kCounterLock);
        // Starting a watch restarts the logged-file count.
        logged_file_count_ = 0;
        env_->unlock(env_->ctx, kCounterLock, token);
        return IFS_STATUS_SUCCESS;
    }
    case ID_DRIVER_STOP_WATCH:
        // The registry callback goes off before the process logs are closed.
        UnregisterRegistryCallback();
        ClearProcessTable();
        return IFS_STATUS_SUCCESS;
    case ID_DRIVER_ADD_PROCESS: {
        if (input_bytes < IFS_ADD_PROCESS_MIN_BYTES) return IFS_STATUS_INVALID_PARAMETER;
        // Layout: pid at 8, parent at 12, original setup pid at 16, zero-terminated path from 20.
        // A pid of 0 is accepted and ignored.
        uint32_t pid = Read32(in + 8);
        if (pid == 0) return IFS_STATUS_SUCCESS;
        const IFS_WCHAR* path = reinterpret_cast<const IFS_WCHAR*>(in + 20);
        // room counts the wide characters between offset 20 and the end of the readable part; with
        // 532 readable bytes room is 256, and a path with no zero within those 256 is refused.
        uint32_t room = (available - 20) / 2;
        uint32_t chars = BoundedLength(path, room);
        if (chars == room || !RawLogPathAllowed(path, chars)) return IFS_STATUS_INVALID_PARAMETER;
        // The add's own status is dropped; the client sees success either way.
        WatchTableAddProcess(pid, Read32(in + 12), Read32(in + 16), path, chars, nullptr, 0);
        return IFS_STATUS_SUCCESS;
    }
    case ID_DRIVER_REMOVE_PROCESS: {
        if (input_bytes < IFS_REMOVE_PROCESS_MIN_BYTES) return IFS_STATUS_INVALID_PARAMETER;
        uint32_t pid = Read32(in + 8);
        if (pid != 0) CloseProcessRawLog(pid);
        return IFS_STATUS_SUCCESS;
    }
    case ID_DRIVER_QUERY_STATUS: {
        if (!output || output_bytes < IFS_STATUS_OUTPUT_MIN_BYTES) return IFS_STATUS_INVALID_PARAMETER;
        DRIVER_STATUS st = QueryStatus();
        Copy(output, &st, sizeof(st));
        if (returned_bytes) *returned_bytes = sizeof(st);
        return IFS_STATUS_SUCCESS;
    }
    case ID_DRIVER_SET_EXCLUDED_SUFFIX: {
        // The suffix byte count is at 8 and the bytes from 12. A count of 0 or above
        // IFS_EXCLUDED_SUFFIX_MAX clears the suffix; a count larger than the bytes sent is
        // refused, so with 20 input bytes a count of 8 is kept and 9 is refused.
        if (input_bytes < IFS_SUFFIX_COMMAND_MIN_BYTES || input_bytes > IFS_SUFFIX_COMMAND_MAX_BYTES)
            return IFS_STATUS_INVALID_PARAMETER;
        uint32_t n = Read32(in + 8);
        bool set = n >= 1 && n <= IFS_EXCLUDED_SUFFIX_MAX;
        if (set && n > input_bytes - 12) return IFS_STATUS_INVALID_PARAMETER;
        uintptr_t token = env_->lock(env_->ctx, kTableLock);
        if (set) Copy(excluded_suffix_, in + 12, n);
        excluded_suffix_bytes_ = set ? n : 0;
        env_->unlock(env_->ctx, kTableLock, token);
        return IFS_STATUS_SUCCESS;
    }
    default:
        return IFS_STATUS_INVALID_PARAMETER;
    }
}

// ---- messages ----

int32_t IfsCore::SendMessage(void** port, uint32_t kind, uint32_t flag, uint32_t pid, uint32_t parent,
                             const IFS_WCHAR* name1, uint32_t name1_chars, const IFS_WCHAR* name2,
                             uint32_t name2_chars, DRIVER_REPLY* reply) {
    // The message is zeroed so unused fields and short names carry zeros, and it is freed after
    // the send whatever the status.
    DRIVER_MESSAGE* msg = static_cast<DRIVER_MESSAGE*>(env_->alloc(env_->ctx, sizeof(DRIVER_MESSAGE), IFS_POOL_TAG));
    if (!msg) return IFS_STATUS_INSUFFICIENT_RESOURCES;
    Zero(msg, sizeof(*msg));
    msg->ProcessId = pid;
    msg->Flag = flag;
    msg->ParentProcessId = parent;
    msg->Kind = kind;
    FillName(msg->Name1, name1, name1_chars);
    FillName(msg->Name2, name2, name2_chars);
    // In and out size for the host: the reply buffer's size going in.
    uint32_t reply_bytes = reply ? sizeof(DRIVER_REPLY) : 0;
    if (reply) Zero(reply, sizeof(*reply));
    int32_t status = env_->send(env_->ctx, port, msg, sizeof(*msg), reply, reply ? &reply_bytes : nullptr);
    env_->free(env_->ctx, msg, IFS_POOL_TAG);
    // A timed-out or short reply counts as "do not watch".
    if (status != IFS_STATUS_SUCCESS) {
        if (reply) Zero(reply, sizeof(*reply));
        // A timeout or negative status is passed on; any other status that is not success becomes
        // INVALID_DEVICE_STATE.
        return status == IFS_STATUS_TIMEOUT ? status : (status < 0 ? status : IFS_STATUS_INVALID_DEVICE_STATE);
    }
    return IFS_STATUS_SUCCESS;
}

void IfsCore::ProcessCreated(uint32_t pid) {
    uint32_t parent = env_->parent_pid(env_->ctx, pid);
    if (parent == 0) return;
    // Returns early when the host reports parent 0, when not at passive level, or when no client
    // is connected.
    if (!env_->at_passive(env_->ctx) || (!LoggerConnected() && !GuardConnected())) return;

    IFS_WCHAR* image = static_cast<IFS_WCHAR*>(env_->alloc(env_->ctx, IFS_NAME_BUFFER_BYTES, IFS_POOL_TAG));
    if (!image) return;
    uint32_t bytes = 0;
    int32_t status = env_->image_name(env_->ctx, pid, image, IFS_NAME_BUFFER_BYTES, &bytes);
    // A failed lookup or a reported size larger than the buffer drops the event.
    if (status < 0 || bytes > IFS_NAME_BUFFER_BYTES) {
        Print("***ZQ5_Driver: RtlUpcaseUnicodeString failed");
        env_->free(env_->ctx, image, IFS_POOL_TAG);
        return;
    }
    // An odd byte count is rounded down to whole wide characters.
    bytes &= ~1u;
    uint32_t chars = bytes / 2;
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(image) + bytes;
    // Exact bytes, so case-sensitive, and the name must be strictly longer than 22 bytes, so at
    // least one character precedes "taskmgr.exe".
    bool skip = bytes > kTaskManagerBytes && SameBytes(tail - kTaskManagerBytes, kTaskManager, kTaskManagerBytes);
    if (!skip) {
        // The suffix is copied under the table lock and compared unlocked; it too must be strictly
        // shorter than the image name.
        uint8_t suffix[IFS_EXCLUDED_SUFFIX_MAX];
        uintptr_t token = env_->lock(env_->ctx, kTableLock);
        uint32_t n = excluded_suffix_bytes_;
        if (n) Copy(suffix, excluded_suffix_, n);
        env_->unlock(env_->ctx, kTableLock, token);
        skip = n && bytes > n && SameBytes(tail - n, suffix, n);
    }
    // Name1 carries the path only when it leaves room for a terminator.
    uint32_t name1_chars = chars < IFS_NAME_CHARS ? chars : 0;
    // With only the guard connected, the guard is told of each new process and its reply awaited;
    // the process then goes no further.
    if (!skip && !LoggerConnected() && GuardConnected()) {
        DRIVER_REPLY reply;
        SendMessage(&guard_port_, ID_MSG_GUARD_NEWPROCESS, 0, pid, parent, image, name1_chars, nullptr, 0, &reply);
        skip = true;
    }
    uint32_t logger = LoggerPid();
    // The logger's own children are reported, but the logger itself is not. A reply with Log equal
    // to 1 and a zero-terminated path adds the process, and the image name goes into its log's
    // first line.
    if (!skip && logger != 0 && pid != logger) {
        DRIVER_REPLY reply;
        if (SendMessage(&logger_port_, ID_MSG_PROCESS, 0, pid, parent, image, name1_chars, nullptr, 0, &reply) ==
                IFS_STATUS_SUCCESS &&
            reply.Log == 1) {
            uint32_t path_chars = BoundedLength(reply.RawLogPath, IFS_RAW_LOG_PATH_CHARS);
            if (path_chars < IFS_RAW_LOG_PATH_CHARS)
                WatchTableAddProcess(pid, parent, reply.OriginalSetupPid, reply.RawLogPath, path_chars, image, bytes);
        }
    }
    env_->free(env_->ctx, image, IFS_POOL_TAG);
}

void IfsCore::ProcessEnded(uint32_t pid) {
    // When the logger itself ends its pid is cleared, so later process ends are ignored until a
    // logger connects again.
    if (pid == LoggerPid()) __atomic_store_n(&logger_pid_, 0u, __ATOMIC_RELEASE);
    if (LoggerPid() == 0) return;
    uintptr_t token = env_->lock(env_->ctx, kTableLock);
    uint32_t slot = FindSlotLocked(pid);
    // A table process whose OriginalSetupPid equals its own pid is neither closed nor reported
    // here.
    bool report = slot != IFS_SLOT_NOT_FOUND && slots_[slot].OriginalSetupPid != pid;
    env_->unlock(env_->ctx, kTableLock, token);
    if (!report) return;
    CloseProcessRawLog(pid);
    SendMessage(&logger_port_, ID_MSG_PROCESS, 1, pid, 0, nullptr, 0, nullptr, 0, nullptr);
}

bool IfsCore::RegistryChangeWatched(uint32_t pid) {
    return RegistryWatchOn() && pid > kSystemPidLimit && pid != LoggerPid() && LoggerConnected() && InTable(pid);
}

void IfsCore::RegistrySetValue(uint32_t pid, const IFS_WCHAR* key, uint32_t key_chars, const IFS_WCHAR* value,
                               uint32_t value_chars) {
    if (!RegistryChangeWatched(pid)) return;
    // The one ignored key must match in exact length and, apart from case, in content.
    if (key_chars == kIgnoredKeyChars && EqualsIgnoringCase(key, kIgnoredKey, kIgnoredKeyChars)) return;
    DRIVER_REPLY reply;
    // Name1 carries the value name and Name2 the key; the reply is awaited but not read.
    SendMessage(&logger_port_, ID_MSG_REGISTRY_SETVALUE, 0, pid, 0, value, value_chars, key, key_chars, &reply);
}

void IfsCore::RegistryCreateKey(uint32_t pid, const IFS_WCHAR* key, uint32_t key_chars) {
    if (!RegistryChangeWatched(pid)) return;
    DRIVER_REPLY reply;
    SendMessage(&logger_port_, ID_MSG_REGISTRY_CREATEKEY, 0, pid, 0, nullptr, 0, key, key_chars, &reply);
}

// ---- file system ----

bool IfsCore::FileEventWatched(uint32_t pid) {
    if (!LoggerConnected() || pid <= kSystemPidLimit) return false;
    if (pid == LoggerPid() || pid == GuardPid()) return false;
    return InTable(pid);
}

void IfsCore::CountLoggedFile() {
    uintptr_t token = env_->lock(env_->ctx, kCounterLock);
    ++logged_file_count_;
    env_->unlock(env_->ctx, kCounterLock, token);
}

void IfsCore::LogWrittenFile(uint32_t pid, const IFS_WCHAR* dos_path, uint32_t bytes) {
    // An odd byte count is rounded down; paths at or above the refusal bound are dropped, and
    // those between the maximum and that bound are cut to the maximum.
    bytes &= ~1u;
    if (!dos_path || bytes == 0 || bytes >= IFS_WRITTEN_PATH_REFUSED_BYTES) return;
    if (!env_->at_passive(env_->ctx) || !InTable(pid)) return;
    if (bytes > IFS_WRITTEN_PATH_MAX_BYTES) bytes = IFS_WRITTEN_PATH_MAX_BYTES;
    // Four extra bytes for the wide CRLF.
    uint8_t* line = static_cast<uint8_t*>(env_->alloc(env_->ctx, bytes + 4, IFS_POOL_TAG));
    if (!line) return;
    Copy(line, dos_path, bytes);
    const IFS_WCHAR crlf[2] = {'\r', '\n'};
    Copy(line + bytes, crlf, 4);
    WriteToProcessLog(pid, line, bytes + 4);
    env_->free(env_->ctx, line, IFS_POOL_TAG);
    // Counts even when WriteToProcessLog dropped the line because the pid had no published log.
    CountLoggedFile();
}

void IfsCore::LogRename(uint32_t pid, bool folder, const IFS_WCHAR* from, uint32_t from_bytes, const IFS_WCHAR* to,
                        uint32_t to_bytes) {
    from_bytes &= ~1u;
    to_bytes &= ~1u;
    if (!env_->at_passive(env_->ctx)) return;
    // Names that do not fit the record are not logged at all: a cut name would point elsewhere.
    if (from_bytes > IFS_RENAME_RECORD_BYTES || to_bytes > IFS_RENAME_RECORD_BYTES ||
        from_bytes + to_bytes + 16 > IFS_RENAME_RECORD_BYTES)
        return;
    uint8_t* record = static_cast<uint8_t*>(env_->alloc(env_->ctx, IFS_RENAME_RECORD_BYTES, IFS_POOL_TAG));
    if (!record) return;
    const IFS_WCHAR file_marks[4] = {'<', '-', '-', '>'};
    const IFS_WCHAR folder_marks[4] = {'<', '#', '#', '>'};
    const IFS_WCHAR* marks = folder ? folder_marks : file_marks;
    const IFS_WCHAR crlf[2] = {'\r', '\n'};
    uint32_t at = 0;
    // Each 4-byte copy is two wide characters, so a file rename writes "<-" from CRLF "->" to
    // CRLF, and a folder rename writes "<#" and "#>".
    Copy(record + at, marks, 4), at += 4;
    Copy(record + at, from, from_bytes), at += from_bytes;
    Copy(record + at, crlf, 4), at += 4;
    Copy(record + at, marks + 2, 4), at += 4;
    Copy(record + at, to, to_bytes), at += to_bytes;
    Copy(record + at, crlf, 4), at += 4;
    WriteToProcessLog(pid, record, at);
    env_->free(env_->ctx, record, IFS_POOL_TAG);
}
