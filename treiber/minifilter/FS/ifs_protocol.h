// What passes between the IFS driver and its two clients (logger and guard): port names,
// commands, messages, replies and status. One definition for kernel and user mode, for
// 32-bit and 64-bit builds: every field is a 32-bit integer or a UTF-16 array.
#pragma once

#include "ifs_wchar.h"

#include <stddef.h>
#include <stdint.h>

#define IFS_LOGGER_PORT_NAME IFS_TEXT("\\ZQ5_LoggerPort")
#define IFS_GUARD_PORT_NAME IFS_TEXT("\\ZQ5_GuardPort")
#define IFS_DEVICE_NAME IFS_TEXT("\\Device\\ZQ5IFS")
#define IFS_DOS_DEVICE_NAME IFS_TEXT("\\DosDevices\\ZQ5IFS")
#define IFS_SERVICE_NAME IFS_TEXT("ZQ5IFS")
// Below the service key: "Parameters" value "RawLogRoot" (REG_SZ, DOS path of "logs_raw").
#define IFS_PARAMETERS_KEY IFS_TEXT("Parameters")
#define IFS_RAW_LOG_ROOT_VALUE IFS_TEXT("RawLogRoot")
#define IFS_OBJECT_PATH_PREFIX IFS_TEXT("\\DosDevices\\")

// Commands (DRIVER_COMMAND.Command).
enum : uint32_t {
    ID_DRIVER_START_REGISTRY_WATCH = 2,
    ID_DRIVER_STOP_WATCH = 3,
    ID_DRIVER_ADD_PROCESS = 4,
    ID_DRIVER_REMOVE_PROCESS = 5,
    ID_DRIVER_QUERY_STATUS = 6,
    ID_DRIVER_SET_EXCLUDED_SUFFIX = 7,
};

// Message kinds (DRIVER_MESSAGE.Kind).
enum : uint32_t {
    ID_MSG_REGISTRY_SETVALUE = 1,
    ID_MSG_PROCESS = 2,
    ID_MSG_GUARD_NEWPROCESS = 3,
    ID_MSG_LOGGER_ONOFF = 4,
    ID_MSG_REGISTRY_CREATEKEY = 5,
};

// NTSTATUS values the driver returns to its clients.
enum : int32_t {
    IFS_STATUS_SUCCESS = 0,
    IFS_STATUS_TIMEOUT = 0x00000102,
    IFS_STATUS_BUFFER_OVERFLOW = (int32_t)0x80000005,
    IFS_STATUS_INVALID_PARAMETER = (int32_t)0xC000000D,
    IFS_STATUS_ACCESS_DENIED = (int32_t)0xC0000022,
    IFS_STATUS_INSUFFICIENT_RESOURCES = (int32_t)0xC000009A,
    IFS_STATUS_INVALID_DEVICE_STATE = (int32_t)0xC0000184,
    IFS_STATUS_CONNECTION_COUNT_LIMIT = (int32_t)0xC0000246,
};

enum : uint32_t {
    IFS_NAME_CHARS = 256,           // Name1 / Name2
    IFS_RAW_LOG_PATH_CHARS = 300,   // RawLogPath of a reply; also the longest path of command 4
    IFS_EXCLUDED_SUFFIX_MAX = 64,   // bytes
    IFS_PROCESS_SLOTS = 32,
    IFS_SLOT_NOT_FOUND = 999,
};

// Minimum and maximum message sizes of the commands, in bytes.
enum : uint32_t {
    IFS_COMMAND_MIN_BYTES = 8,
    IFS_ADD_PROCESS_MIN_BYTES = 280,
    IFS_ADD_PROCESS_LOGGER_BYTES = 544,
    IFS_REMOVE_PROCESS_MIN_BYTES = 12,
    IFS_STATUS_OUTPUT_MIN_BYTES = 12,
    IFS_SUFFIX_COMMAND_MIN_BYTES = 14,
    IFS_SUFFIX_COMMAND_MAX_BYTES = 68,
};

// Both filter-manager headers are 16 bytes on both architectures (the 64-bit id is 8-aligned).
struct IFS_MESSAGE_HEADER {
    uint32_t ReplyLength;
    uint32_t Padding;
    uint64_t MessageId;
};
struct IFS_REPLY_HEADER {
    int32_t Status;
    uint32_t Padding;
    uint64_t MessageId;
};

struct DRIVER_ADD_PROCESS_BODY {
    uint32_t ProcessId;
    uint32_t ParentProcessId;
    uint32_t OriginalSetupPid;
    IFS_WCHAR RawLogPath[IFS_RAW_LOG_PATH_CHARS];
};
struct DRIVER_REMOVE_PROCESS_BODY {
    uint32_t ProcessId;
};
struct DRIVER_SUFFIX_BODY {
    uint32_t Length;  // bytes
    IFS_WCHAR Suffix[IFS_EXCLUDED_SUFFIX_MAX / 2];
};

// A command as the client sends it; the message length says how much of the body is there.
struct DRIVER_COMMAND {
    uint32_t Command;
    uint32_t Reserved;
    union {
        DRIVER_ADD_PROCESS_BODY AddProcess;
        DRIVER_REMOVE_PROCESS_BODY RemoveProcess;
        DRIVER_SUFFIX_BODY ExcludedSuffix;
    } Body;
};

struct DRIVER_STATUS {
    uint32_t LoggedFileCount;
    uint32_t LoggerConnected;
    uint32_t OpenRawLogCount;
};

// Sent by the driver after the 16-byte message header.
struct DRIVER_MESSAGE {
    uint32_t ProcessId;
    uint32_t Flag;
    uint32_t ParentProcessId;
    uint32_t Kind;
    IFS_WCHAR Name1[IFS_NAME_CHARS];
    IFS_WCHAR Name2[IFS_NAME_CHARS];
};

// Sent by the client after the 16-byte reply header.
struct DRIVER_REPLY {
    uint32_t Log;
    uint32_t OriginalSetupPid;
    IFS_WCHAR RawLogPath[IFS_RAW_LOG_PATH_CHARS];
};

// What a client's receive and reply buffers hold.
struct IFS_MESSAGE_PACKET {
    IFS_MESSAGE_HEADER Header;
    DRIVER_MESSAGE Message;
};
struct IFS_REPLY_PACKET {
    IFS_REPLY_HEADER Header;
    DRIVER_REPLY Reply;
};

static_assert(sizeof(IFS_MESSAGE_HEADER) == 16 && offsetof(IFS_MESSAGE_HEADER, MessageId) == 8);
static_assert(sizeof(IFS_REPLY_HEADER) == 16 && offsetof(IFS_REPLY_HEADER, MessageId) == 8);
static_assert(offsetof(DRIVER_COMMAND, Command) == 0 && offsetof(DRIVER_COMMAND, Reserved) == 4);
static_assert(offsetof(DRIVER_COMMAND, Body) == 8);
static_assert(offsetof(DRIVER_COMMAND, Body.AddProcess.ProcessId) == 8);
static_assert(offsetof(DRIVER_COMMAND, Body.AddProcess.ParentProcessId) == 12);
static_assert(offsetof(DRIVER_COMMAND, Body.AddProcess.OriginalSetupPid) == 16);
static_assert(offsetof(DRIVER_COMMAND, Body.AddProcess.RawLogPath) == 20);
static_assert(offsetof(DRIVER_COMMAND, Body.RemoveProcess.ProcessId) == 8);
static_assert(offsetof(DRIVER_COMMAND, Body.ExcludedSuffix.Length) == 8);
static_assert(offsetof(DRIVER_COMMAND, Body.ExcludedSuffix.Suffix) == 12);
static_assert(sizeof(DRIVER_COMMAND) == 20 + 2 * IFS_RAW_LOG_PATH_CHARS);
static_assert(sizeof(DRIVER_STATUS) == 12);
static_assert(offsetof(DRIVER_STATUS, LoggerConnected) == 4 && offsetof(DRIVER_STATUS, OpenRawLogCount) == 8);
static_assert(sizeof(DRIVER_MESSAGE) == 1040);
static_assert(offsetof(DRIVER_MESSAGE, Flag) == 4 && offsetof(DRIVER_MESSAGE, ParentProcessId) == 8);
static_assert(offsetof(DRIVER_MESSAGE, Kind) == 12 && offsetof(DRIVER_MESSAGE, Name1) == 16);
static_assert(offsetof(DRIVER_MESSAGE, Name2) == 528);
static_assert(sizeof(DRIVER_REPLY) == 608);
static_assert(offsetof(DRIVER_REPLY, OriginalSetupPid) == 4 && offsetof(DRIVER_REPLY, RawLogPath) == 8);
static_assert(sizeof(IFS_MESSAGE_PACKET) == 1056 && offsetof(IFS_MESSAGE_PACKET, Message) == 16);
static_assert(sizeof(IFS_REPLY_PACKET) == 624 && offsetof(IFS_REPLY_PACKET, Reply) == 16);
