/* What passes between the IFS driver and its two clients (logger and guard): port names,
 * commands, messages, replies and status, and the few constants that the driver's C kernel
 * adapter and its C++ core share. One definition for C and C++, kernel and user mode,
 * 32-bit and 64-bit builds: every field is a 32-bit integer or a UTF-16 array. */
#pragma once

#include "ifs_wchar.h"

#include <stddef.h>
#include <stdint.h>

/* Layouts and constants are pinned at compile time, in C and C++ alike. */
#ifdef __cplusplus
#define IFS_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define IFS_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif

#define IFS_LOGGER_PORT_NAME IFS_TEXT("\\ZQ5_LoggerPort")
#define IFS_GUARD_PORT_NAME IFS_TEXT("\\ZQ5_GuardPort")
/* Object-manager form of a DOS path: raw-log paths of command 4 and of replies. */
#define IFS_OBJECT_PATH_PREFIX IFS_TEXT("\\DosDevices\\")
/* The device and its link; user mode opens \\.\ followed by the link name to see that the
 * driver runs. */
#define IFS_LINK_NAME IFS_TEXT("ZQ5IFS")
#define IFS_DEVICE_NAME IFS_TEXT("\\Device\\") IFS_LINK_NAME
#define IFS_DOS_DEVICE_NAME IFS_OBJECT_PATH_PREFIX IFS_LINK_NAME
#define IFS_SERVICE_NAME IFS_TEXT("ZQ5IFS")
/* Below the service key: "Parameters" value "RawLogRoot" (REG_SZ, DOS path of "logs_raw"). */
#define IFS_PARAMETERS_KEY IFS_TEXT("Parameters")
#define IFS_RAW_LOG_ROOT_VALUE IFS_TEXT("RawLogRoot")

/* Commands (DRIVER_COMMAND.Command). */
#define ID_DRIVER_START_REGISTRY_WATCH 2u
#define ID_DRIVER_STOP_WATCH 3u
#define ID_DRIVER_ADD_PROCESS 4u
#define ID_DRIVER_REMOVE_PROCESS 5u
#define ID_DRIVER_QUERY_STATUS 6u
#define ID_DRIVER_SET_EXCLUDED_SUFFIX 7u

/* Message kinds (DRIVER_MESSAGE.Kind). */
#define ID_MSG_REGISTRY_SETVALUE 1u
#define ID_MSG_PROCESS 2u
#define ID_MSG_GUARD_NEWPROCESS 3u
#define ID_MSG_LOGGER_ONOFF 4u
#define ID_MSG_REGISTRY_CREATEKEY 5u

/* NTSTATUS values the driver returns to its clients. */
#define IFS_STATUS_SUCCESS ((int32_t)0)
#define IFS_STATUS_TIMEOUT ((int32_t)0x00000102)
#define IFS_STATUS_BUFFER_OVERFLOW ((int32_t)0x80000005u)
#define IFS_STATUS_INVALID_PARAMETER ((int32_t)0xC000000Du)
#define IFS_STATUS_ACCESS_DENIED ((int32_t)0xC0000022u)
#define IFS_STATUS_INSUFFICIENT_RESOURCES ((int32_t)0xC000009Au)
#define IFS_STATUS_INVALID_DEVICE_STATE ((int32_t)0xC0000184u)
#define IFS_STATUS_CONNECTION_COUNT_LIMIT ((int32_t)0xC0000246u)

#define IFS_NAME_CHARS 256u          /* Name1 / Name2 */
#define IFS_RAW_LOG_PATH_CHARS 300u  /* RawLogPath of a reply; also the longest path of command 4 */
#define IFS_EXCLUDED_SUFFIX_MAX 64u  /* bytes */
#define IFS_PROCESS_SLOTS 32u
#define IFS_SLOT_NOT_FOUND 999u

/* Minimum and maximum message sizes of the commands, in bytes. */
#define IFS_COMMAND_MIN_BYTES 8u
#define IFS_ADD_PROCESS_MIN_BYTES 280u
#define IFS_ADD_PROCESS_LOGGER_BYTES 544u
#define IFS_REMOVE_PROCESS_MIN_BYTES 12u
#define IFS_STATUS_OUTPUT_MIN_BYTES 12u
#define IFS_SUFFIX_COMMAND_MIN_BYTES 14u
#define IFS_SUFFIX_COMMAND_MAX_BYTES 68u

/* Driver side, kernel adapter and core alike. Pool tags: the first character in the most
 * significant byte, "AZQ5" for everything but image names, "ipgD" for those. */
#define IFS_POOL_TAG 0x415A5135u
#define IFS_IMAGE_POOL_TAG 0x69706744u
/* An image name or a registry value name as the system hands it over. */
#define IFS_NAME_BUFFER_BYTES 2048u

IFS_STATIC_ASSERT(IFS_POOL_TAG == (('A' << 24) | ('Z' << 16) | ('Q' << 8) | '5'));
IFS_STATIC_ASSERT(IFS_IMAGE_POOL_TAG == (('i' << 24) | ('p' << 16) | ('g' << 8) | 'D'));

/* Both filter-manager headers are 16 bytes on both architectures (the 64-bit id is 8-aligned). */
typedef struct IFS_MESSAGE_HEADER {
    uint32_t ReplyLength;
    uint32_t Padding;
    uint64_t MessageId;
} IFS_MESSAGE_HEADER;
typedef struct IFS_REPLY_HEADER {
    int32_t Status;
    uint32_t Padding;
    uint64_t MessageId;
} IFS_REPLY_HEADER;

typedef struct DRIVER_ADD_PROCESS_BODY {
    uint32_t ProcessId;
    uint32_t ParentProcessId;
    uint32_t OriginalSetupPid;
    IFS_WCHAR RawLogPath[IFS_RAW_LOG_PATH_CHARS];
} DRIVER_ADD_PROCESS_BODY;
typedef struct DRIVER_REMOVE_PROCESS_BODY {
    uint32_t ProcessId;
} DRIVER_REMOVE_PROCESS_BODY;
typedef struct DRIVER_SUFFIX_BODY {
    uint32_t Length;  /* bytes */
    IFS_WCHAR Suffix[IFS_EXCLUDED_SUFFIX_MAX / 2];
} DRIVER_SUFFIX_BODY;

/* A command as the client sends it; the message length says how much of the body is there. */
typedef struct DRIVER_COMMAND {
    uint32_t Command;
    uint32_t Reserved;
    union {
        DRIVER_ADD_PROCESS_BODY AddProcess;
        DRIVER_REMOVE_PROCESS_BODY RemoveProcess;
        DRIVER_SUFFIX_BODY ExcludedSuffix;
    } Body;
} DRIVER_COMMAND;

typedef struct DRIVER_STATUS {
    uint32_t LoggedFileCount;
    uint32_t LoggerConnected;
    uint32_t OpenRawLogCount;
} DRIVER_STATUS;

/* Sent by the driver after the 16-byte message header. */
typedef struct DRIVER_MESSAGE {
    uint32_t ProcessId;
    uint32_t Flag;
    uint32_t ParentProcessId;
    uint32_t Kind;
    IFS_WCHAR Name1[IFS_NAME_CHARS];
    IFS_WCHAR Name2[IFS_NAME_CHARS];
} DRIVER_MESSAGE;

/* Sent by the client after the 16-byte reply header. */
typedef struct DRIVER_REPLY {
    uint32_t Log;
    uint32_t OriginalSetupPid;
    IFS_WCHAR RawLogPath[IFS_RAW_LOG_PATH_CHARS];
} DRIVER_REPLY;

/* The driver copies at most this much of a command into its own buffer; the core reads no
 * further. The query command writes a DRIVER_STATUS into the client's output buffer. */
#define IFS_COMMAND_COPY_BYTES ((uint32_t)sizeof(DRIVER_COMMAND))
#define IFS_STATUS_BYTES ((uint32_t)sizeof(DRIVER_STATUS))

/* What a client's receive and reply buffers hold. */
typedef struct IFS_MESSAGE_PACKET {
    IFS_MESSAGE_HEADER Header;
    DRIVER_MESSAGE Message;
} IFS_MESSAGE_PACKET;
typedef struct IFS_REPLY_PACKET {
    IFS_REPLY_HEADER Header;
    DRIVER_REPLY Reply;
} IFS_REPLY_PACKET;

IFS_STATIC_ASSERT(sizeof(IFS_MESSAGE_HEADER) == 16 && offsetof(IFS_MESSAGE_HEADER, MessageId) == 8);
IFS_STATIC_ASSERT(sizeof(IFS_REPLY_HEADER) == 16 && offsetof(IFS_REPLY_HEADER, MessageId) == 8);
IFS_STATIC_ASSERT(offsetof(DRIVER_COMMAND, Command) == 0 && offsetof(DRIVER_COMMAND, Reserved) == 4);
IFS_STATIC_ASSERT(offsetof(DRIVER_COMMAND, Body) == 8);
IFS_STATIC_ASSERT(offsetof(DRIVER_COMMAND, Body.AddProcess.ProcessId) == 8);
IFS_STATIC_ASSERT(offsetof(DRIVER_COMMAND, Body.AddProcess.ParentProcessId) == 12);
IFS_STATIC_ASSERT(offsetof(DRIVER_COMMAND, Body.AddProcess.OriginalSetupPid) == 16);
IFS_STATIC_ASSERT(offsetof(DRIVER_COMMAND, Body.AddProcess.RawLogPath) == 20);
IFS_STATIC_ASSERT(offsetof(DRIVER_COMMAND, Body.RemoveProcess.ProcessId) == 8);
IFS_STATIC_ASSERT(offsetof(DRIVER_COMMAND, Body.ExcludedSuffix.Length) == 8);
IFS_STATIC_ASSERT(offsetof(DRIVER_COMMAND, Body.ExcludedSuffix.Suffix) == 12);
IFS_STATIC_ASSERT(sizeof(DRIVER_COMMAND) == 20 + 2 * IFS_RAW_LOG_PATH_CHARS);
IFS_STATIC_ASSERT(sizeof(DRIVER_STATUS) == 12);
IFS_STATIC_ASSERT(offsetof(DRIVER_STATUS, LoggerConnected) == 4 && offsetof(DRIVER_STATUS, OpenRawLogCount) == 8);
IFS_STATIC_ASSERT(sizeof(DRIVER_MESSAGE) == 1040);
IFS_STATIC_ASSERT(offsetof(DRIVER_MESSAGE, Flag) == 4 && offsetof(DRIVER_MESSAGE, ParentProcessId) == 8);
IFS_STATIC_ASSERT(offsetof(DRIVER_MESSAGE, Kind) == 12 && offsetof(DRIVER_MESSAGE, Name1) == 16);
IFS_STATIC_ASSERT(offsetof(DRIVER_MESSAGE, Name2) == 528);
IFS_STATIC_ASSERT(sizeof(DRIVER_REPLY) == 608);
IFS_STATIC_ASSERT(offsetof(DRIVER_REPLY, OriginalSetupPid) == 4 && offsetof(DRIVER_REPLY, RawLogPath) == 8);
IFS_STATIC_ASSERT(sizeof(IFS_MESSAGE_PACKET) == 1056 && offsetof(IFS_MESSAGE_PACKET, Message) == 16);
IFS_STATIC_ASSERT(sizeof(IFS_REPLY_PACKET) == 624 && offsetof(IFS_REPLY_PACKET, Reply) == 16);
