// The driver's decisions, free of any kernel header: process table, raw logs, commands,
// notifications and the client state. The kernel adapter and the user-mode simulator host
// it and give it an environment; it uses no C++ run-time and no exceptions.
#pragma once

#include "ifs_env.h"
#include "ifs_protocol.h"

constexpr uint32_t IFS_WRITTEN_PATH_MAX_BYTES = 596;
constexpr uint32_t IFS_WRITTEN_PATH_REFUSED_BYTES = 601;
constexpr uint32_t IFS_RENAME_RECORD_BYTES = 1200;
// Longest raw-log root (DOS path) the driver keeps.
constexpr uint32_t IFS_ROOT_CHARS = 260;

enum class IfsPort { Logger, Guard };

struct IfsProcessSlot {
    uint32_t ProcessId;        // 0 = free
    uint32_t ParentProcessId;
    uint32_t OriginalSetupPid;
    void* RawLog;              // handle, null when none is open
    void* RawLogObject;
    uint32_t Writers;          // writes in progress outside the lock
    bool ClosePending;         // closed while writers were busy: the last writer closes it
};

class IfsCore {
public:
    // Zero-initialised storage is a valid state; Init sets the environment.
    void Init(const IfsEnv* env);
    // DOS path of "logs_raw" (no trailing backslash); an empty root refuses every raw log.
    void SetRawLogRoot(const IFS_WCHAR* root, uint32_t chars);

    int32_t LoggerPortConnect(void* client_port, uint32_t pid);
    void LoggerPortDisconnect();
    int32_t GuardPortConnect(void* client_port, uint32_t pid);
    void GuardPortDisconnect();
    // `input` holds min(input_bytes, IFS_COMMAND_COPY_BYTES) bytes copied from the client;
    // `output` is a kernel buffer of output_bytes that the adapter copies back.
    int32_t PortMessageHandler(IfsPort port, const void* input, uint32_t input_bytes, void* output,
                               uint32_t output_bytes, uint32_t* returned_bytes);

    uint32_t LookupProcessSlot(uint32_t pid);
    int32_t WatchTableAddProcess(uint32_t pid, uint32_t parent_pid, uint32_t original_pid, const IFS_WCHAR* raw_log_path,
                                 uint32_t path_chars, const IFS_WCHAR* image, uint32_t image_bytes);
    int32_t CloseProcessRawLog(uint32_t pid);
    void ClearProcessTable();

    void ProcessCreated(uint32_t pid);
    void ProcessEnded(uint32_t pid);
    // Whether a registry change of `pid` is reported at all (checked before names are read).
    bool RegistryChangeWatched(uint32_t pid);
    void RegistrySetValue(uint32_t pid, const IFS_WCHAR* key, uint32_t key_chars, const IFS_WCHAR* value,
                          uint32_t value_chars);
    void RegistryCreateKey(uint32_t pid, const IFS_WCHAR* key, uint32_t key_chars);

    // Write, clean-up and rename decisions of the file-system callbacks.
    bool FileEventWatched(uint32_t pid);
    bool IsOwnRawLog(const void* file_object);
    bool InTable(uint32_t pid) { return LookupProcessSlot(pid) != IFS_SLOT_NOT_FOUND; }
    void LogWrittenFile(uint32_t pid, const IFS_WCHAR* dos_path, uint32_t bytes);
    void LogRename(uint32_t pid, bool folder, const IFS_WCHAR* from, uint32_t from_bytes, const IFS_WCHAR* to,
                   uint32_t to_bytes);

    DRIVER_STATUS QueryStatus();
    uint32_t LoggerPid() const { return __atomic_load_n(&logger_pid_, __ATOMIC_ACQUIRE); }
    uint32_t GuardPid() const { return __atomic_load_n(&guard_pid_, __ATOMIC_ACQUIRE); }
    bool LoggerConnected() const { return __atomic_load_n(&logger_port_, __ATOMIC_ACQUIRE) != nullptr; }
    bool GuardConnected() const { return __atomic_load_n(&guard_port_, __ATOMIC_ACQUIRE) != nullptr; }
    bool RegistryWatchOn() const { return __atomic_load_n(&registry_on_, __ATOMIC_ACQUIRE); }
    bool ProcessNotifyOn() const { return process_notify_on_; }
    // Whether a command-4 or reply path may be opened as a raw log.
    bool RawLogPathAllowed(const IFS_WCHAR* path, uint32_t chars);

    // Process notification on exactly while a client is connected.
    void UpdateProcessNotify();
    void UnregisterProcessNotify();
    void RegisterRegistryCallback();
    void UnregisterRegistryCallback();

private:
    struct SlotUse {
        uint32_t index;
        void* handle;
    };
    uint32_t FindSlotLocked(uint32_t pid);
    bool AcquireRawLog(uint32_t pid, SlotUse* use);
    void ReleaseRawLog(const SlotUse& use);
    void WriteToProcessLog(uint32_t pid, const void* data, uint32_t bytes);
    void CountLoggedFile();
    int32_t SendMessage(void** port, uint32_t kind, uint32_t flag, uint32_t pid, uint32_t parent,
                        const IFS_WCHAR* name1, uint32_t name1_chars, const IFS_WCHAR* name2, uint32_t name2_chars,
                        DRIVER_REPLY* reply);
    void Print(const char* text) { env_->debug_print(env_->ctx, text); }
    bool EqualsIgnoringCase(const IFS_WCHAR* a, const IFS_WCHAR* b, uint32_t chars);

    const IfsEnv* env_;
    IfsProcessSlot slots_[IFS_PROCESS_SLOTS];
    void* logger_port_;
    uint32_t logger_pid_;
    void* guard_port_;
    uint32_t guard_pid_;
    bool process_notify_on_;
    bool registry_on_;
    uint32_t logged_file_count_;
    uint32_t open_raw_log_count_;
    uint8_t excluded_suffix_[IFS_EXCLUDED_SUFFIX_MAX];
    uint32_t excluded_suffix_bytes_;
    IFS_WCHAR root_[IFS_ROOT_CHARS];
    uint32_t root_chars_;
};
