/* The part of the Filter Manager kernel interface this driver uses, declared from its
 * documented behaviour (mingw-w64 ships no such header). Include after <ntifs.h>. Layouts
 * follow the documented structures; only the members the driver reads or fills are relied on. */
#pragma once

#ifndef FLTAPI
/* The default calling convention for every callback and function below, so they match the kernel's
   convention on 32-bit builds. */
#define FLTAPI NTAPI
#endif

/* Incomplete struct types: only pointers are used, and passing a volume where an instance is
   expected fails to compile. */
typedef struct _FLT_FILTER* PFLT_FILTER;
typedef struct _FLT_VOLUME* PFLT_VOLUME;
typedef struct _FLT_INSTANCE* PFLT_INSTANCE;
typedef struct _FLT_PORT* PFLT_PORT;
/* Points to driver-defined memory from FltAllocateContext. */
typedef PVOID PFLT_CONTEXT;

typedef USHORT FLT_CONTEXT_TYPE;
#define FLT_STREAMHANDLE_CONTEXT 0x0010
/* Marks the end of an array of FLT_CONTEXT_REGISTRATION entries. */
#define FLT_CONTEXT_END 0xffff

#define FLT_REGISTRATION_VERSION_0202 0x0202
/* Placed in MajorFunction to end the array of FLT_OPERATION_REGISTRATION entries. */
#define IRP_MJ_OPERATION_END ((UCHAR)0x80)

#define FLT_PORT_CONNECT 0x0001
#define FLT_PORT_ALL_ACCESS (FLT_PORT_CONNECT | STANDARD_RIGHTS_ALL)

typedef ULONG FLT_FILE_NAME_OPTIONS;
#define FLT_FILE_NAME_NORMALIZED 0x01
/* Options are combined with OR, for example FLT_FILE_NAME_NORMALIZED |
   FLT_FILE_NAME_QUERY_DEFAULT. */
#define FLT_FILE_NAME_QUERY_DEFAULT 0x0100

/* Numbered from 0 in this order. The kernel reads the returned number, so the order must not
   change. */
typedef enum _FLT_PREOP_CALLBACK_STATUS {
    FLT_PREOP_SUCCESS_WITH_CALLBACK,
    FLT_PREOP_SUCCESS_NO_CALLBACK,
    FLT_PREOP_PENDING,
    FLT_PREOP_DISALLOW_FASTIO,
    FLT_PREOP_COMPLETE,
    FLT_PREOP_SYNCHRONIZE
} FLT_PREOP_CALLBACK_STATUS;

typedef enum _FLT_SET_CONTEXT_OPERATION {
    FLT_SET_CONTEXT_REPLACE_IF_EXISTS,
    FLT_SET_CONTEXT_KEEP_IF_EXISTS
} FLT_SET_CONTEXT_OPERATION;

typedef ULONG FLT_FILTER_UNLOAD_FLAGS;
typedef ULONG FLT_INSTANCE_SETUP_FLAGS;
typedef ULONG FLT_INSTANCE_QUERY_TEARDOWN_FLAGS;
typedef ULONG FLT_INSTANCE_TEARDOWN_FLAGS;
/* Received and passed on only; not interpreted. */
typedef int FLT_FILESYSTEM_TYPE;

#if defined(_WIN64)
/* On 64-bit, pushes the member after a leading ULONG from offset 4 to 8, as the asserts below
   require. */
#define FLT_POINTER_ALIGNMENT __attribute__((aligned(8)))
#else
#define FLT_POINTER_ALIGNMENT
#endif

/* Overlaid parameter sets. Which one applies depends on the operation's major function. Others
   sets the union's size: 5 pointers and a LARGE_INTEGER are 48 bytes on 64-bit. */
typedef union _FLT_PARAMETERS {
    struct {
        ULONG Length;
        ULONG FLT_POINTER_ALIGNMENT Key;
        LARGE_INTEGER ByteOffset;
        PVOID WriteBuffer;
        PMDL MdlAddress;
    } Write;
    struct {
        ULONG Length;
        FILE_INFORMATION_CLASS FLT_POINTER_ALIGNMENT FileInformationClass;
        PFILE_OBJECT ParentOfTarget;
        /* These share storage. Which member is meaningful depends on FileInformationClass. On
           64-bit the union lies at 24, so InfoBuffer lands at 32; on 32-bit at 12 and 16. */
        union {
            struct {
                BOOLEAN ReplaceIfExists;
                BOOLEAN AdvanceOnly;
            };
            ULONG ClusterCount;
            HANDLE DeleteHandle;
        };
        PVOID InfoBuffer;
    } SetFileInformation;
    struct {
        PVOID Argument1;
        PVOID Argument2;
        PVOID Argument3;
        PVOID Argument4;
        PVOID Argument5;
        LARGE_INTEGER Argument6;
    } Others;
} FLT_PARAMETERS;

/* On 64-bit, 4 + 4 bytes of flags and codes put TargetFileObject at 8, TargetInstance at 16 and
   Parameters at 24; on 32-bit at 8, 12 and 16. */
typedef struct _FLT_IO_PARAMETER_BLOCK {
    ULONG IrpFlags;
    UCHAR MajorFunction;
    UCHAR MinorFunction;
    UCHAR OperationFlags;
    UCHAR Reserved;
    PFILE_OBJECT TargetFileObject;
    PFLT_INSTANCE TargetInstance;
    FLT_PARAMETERS Parameters;
} FLT_IO_PARAMETER_BLOCK, *PFLT_IO_PARAMETER_BLOCK;

/* On 64-bit, Flags plus padding put Thread at 8 and Iopb at 16; on 32-bit at 4 and 8. */
typedef struct _FLT_CALLBACK_DATA {
    ULONG Flags;
    PETHREAD Thread;
    PFLT_IO_PARAMETER_BLOCK Iopb;
    IO_STATUS_BLOCK IoStatus;
    PVOID TagData;
    /* Both views of the union have the same size: on 64-bit a 16-byte LIST_ENTRY and two pointers
       equal four pointers (32 bytes). */
    union {
        struct {
            LIST_ENTRY QueueLinks;
            PVOID QueueContext[2];
        };
        PVOID FilterContext[4];
    };
    KPROCESSOR_MODE RequestorMode;
} FLT_CALLBACK_DATA, *PFLT_CALLBACK_DATA;

/* On 64-bit the two USHORTs and padding fill 8 bytes, so Filter, Volume, Instance and FileObject
   sit at 8, 16, 24 and 32; on 32-bit at 4, 8, 12 and 16. */
typedef struct _FLT_RELATED_OBJECTS {
    USHORT Size;
    USHORT TransactionContext;
    PFLT_FILTER Filter;
    PFLT_VOLUME Volume;
    PFLT_INSTANCE Instance;
    PFILE_OBJECT FileObject;
    PVOID Transaction;
} FLT_RELATED_OBJECTS;
/* Callbacks get a read-only view of the related objects. */
typedef const FLT_RELATED_OBJECTS* PCFLT_RELATED_OBJECTS;

/* Size, NamesParsed and Format take 8 bytes on both widths, so Name starts at 8. */
typedef struct _FLT_FILE_NAME_INFORMATION {
    USHORT Size;
    USHORT NamesParsed;
    FLT_FILE_NAME_OPTIONS Format;
    UNICODE_STRING Name;
    UNICODE_STRING Volume;
    UNICODE_STRING Share;
    UNICODE_STRING Extension;
    UNICODE_STRING Stream;
    UNICODE_STRING FinalComponent;
    UNICODE_STRING ParentDir;
} FLT_FILE_NAME_INFORMATION, *PFLT_FILE_NAME_INFORMATION;

/* CompletionContext is an out-parameter. */
typedef FLT_PREOP_CALLBACK_STATUS(FLTAPI* PFLT_PRE_OPERATION_CALLBACK)(PFLT_CALLBACK_DATA Data,
                                                                        PCFLT_RELATED_OBJECTS FltObjects,
                                                                        PVOID* CompletionContext);
/* Post-operation callbacks are kept untyped here; the struct only needs their pointer width. */
typedef PVOID PFLT_POST_OPERATION_CALLBACK;
typedef NTSTATUS(FLTAPI* PFLT_FILTER_UNLOAD_CALLBACK)(FLT_FILTER_UNLOAD_FLAGS Flags);
typedef NTSTATUS(FLTAPI* PFLT_INSTANCE_SETUP_CALLBACK)(PCFLT_RELATED_OBJECTS FltObjects, FLT_INSTANCE_SETUP_FLAGS Flags,
                                                       DEVICE_TYPE VolumeDeviceType,
                                                       FLT_FILESYSTEM_TYPE VolumeFilesystemType);
typedef NTSTATUS(FLTAPI* PFLT_INSTANCE_QUERY_TEARDOWN_CALLBACK)(PCFLT_RELATED_OBJECTS FltObjects,
                                                                FLT_INSTANCE_QUERY_TEARDOWN_FLAGS Flags);
typedef NTSTATUS(FLTAPI* PFLT_CONNECT_NOTIFY)(PFLT_PORT ClientPort, PVOID ServerPortCookie, PVOID ConnectionContext,
                                              ULONG SizeOfContext, PVOID* ConnectionPortCookie);
typedef VOID(FLTAPI* PFLT_DISCONNECT_NOTIFY)(PVOID ConnectionCookie);
typedef NTSTATUS(FLTAPI* PFLT_MESSAGE_NOTIFY)(PVOID PortCookie, PVOID InputBuffer, ULONG InputBufferLength,
                                              PVOID OutputBuffer, ULONG OutputBufferLength,
                                              PULONG ReturnOutputBufferLength);

/* On 64-bit, MajorFunction is padded to 4 before Flags, and the three pointers follow at 8, 16 and
   24, making 32 bytes. On 32-bit they sit at 8, 12 and 16, making 20. */
typedef struct _FLT_OPERATION_REGISTRATION {
    UCHAR MajorFunction;
    ULONG Flags;
    PFLT_PRE_OPERATION_CALLBACK PreOperation;
    PFLT_POST_OPERATION_CALLBACK PostOperation;
    PVOID Reserved1;
} FLT_OPERATION_REGISTRATION;

/* On 64-bit, the members sit at 0, 2, 8, 16, 24, 32, 40 and 48, making 56 bytes. On 32-bit at 0,
   2, 4, 8, 12, 16, 20 and 24, making 28. */
typedef struct _FLT_CONTEXT_REGISTRATION {
    FLT_CONTEXT_TYPE ContextType;
    USHORT Flags;
    PVOID ContextCleanupCallback;
    SIZE_T Size;
    ULONG PoolTag;
    PVOID ContextAllocateCallback;
    PVOID ContextFreeCallback;
    PVOID Reserved1;
} FLT_CONTEXT_REGISTRATION;

/* Registration structure as of version 2.2. */
typedef struct _FLT_REGISTRATION {
    /* 8 bytes of header followed by twelve pointers: 8 + 12 × 8 = 104 on 64-bit, 8 + 12 × 4 = 56
       on 32-bit. Adding or dropping a field changes this size and trips the assert. */
    USHORT Size;
    USHORT Version;
    ULONG Flags;
    const FLT_CONTEXT_REGISTRATION* ContextRegistration;
    const FLT_OPERATION_REGISTRATION* OperationRegistration;
    PFLT_FILTER_UNLOAD_CALLBACK FilterUnloadCallback;
    PFLT_INSTANCE_SETUP_CALLBACK InstanceSetupCallback;
    PFLT_INSTANCE_QUERY_TEARDOWN_CALLBACK InstanceQueryTeardownCallback;
    PVOID InstanceTeardownStartCallback;
    PVOID InstanceTeardownCompleteCallback;
    PVOID GenerateFileNameCallback;
    PVOID NormalizeNameComponentCallback;
    PVOID NormalizeContextCleanupCallback;
    PVOID TransactionNotificationCallback;
    PVOID NormalizeNameComponentExCallback;
} FLT_REGISTRATION;

#if defined(_WIN64)
/* Any change to a layout above breaks the build here instead of misreading kernel memory. */
_Static_assert(sizeof(FLT_REGISTRATION) == 104, "registration 2.2, 64-bit");
_Static_assert(__builtin_offsetof(FLT_CALLBACK_DATA, Iopb) == 16, "callback data");
_Static_assert(__builtin_offsetof(FLT_IO_PARAMETER_BLOCK, Parameters) == 24, "parameter block");
_Static_assert(__builtin_offsetof(FLT_PARAMETERS, SetFileInformation.FileInformationClass) == 8, "set information");
_Static_assert(__builtin_offsetof(FLT_PARAMETERS, SetFileInformation.InfoBuffer) == 32, "set information");
_Static_assert(__builtin_offsetof(FLT_RELATED_OBJECTS, FileObject) == 32, "related objects");
_Static_assert(sizeof(FLT_CONTEXT_REGISTRATION) == 56, "context registration");
_Static_assert(sizeof(FLT_OPERATION_REGISTRATION) == 32, "operation registration");
#else
_Static_assert(sizeof(FLT_REGISTRATION) == 56, "registration 2.2, 32-bit");
_Static_assert(__builtin_offsetof(FLT_CALLBACK_DATA, Iopb) == 8, "callback data");
_Static_assert(__builtin_offsetof(FLT_IO_PARAMETER_BLOCK, Parameters) == 16, "parameter block");
_Static_assert(__builtin_offsetof(FLT_PARAMETERS, SetFileInformation.FileInformationClass) == 4, "set information");
_Static_assert(__builtin_offsetof(FLT_PARAMETERS, SetFileInformation.InfoBuffer) == 16, "set information");
_Static_assert(__builtin_offsetof(FLT_RELATED_OBJECTS, FileObject) == 16, "related objects");
_Static_assert(sizeof(FLT_CONTEXT_REGISTRATION) == 28, "context registration");
_Static_assert(sizeof(FLT_OPERATION_REGISTRATION) == 20, "operation registration");
#endif
_Static_assert(__builtin_offsetof(FLT_FILE_NAME_INFORMATION, Name) == 8, "file name information");

/* A filter returned by FltRegisterFilter is started with FltStartFiltering and ended with
   FltUnregisterFilter. */
NTSTATUS FLTAPI FltRegisterFilter(PDRIVER_OBJECT Driver, const FLT_REGISTRATION* Registration, PFLT_FILTER* RetFilter);
VOID FLTAPI FltUnregisterFilter(PFLT_FILTER Filter);
NTSTATUS FLTAPI FltStartFiltering(PFLT_FILTER Filter);
/* The descriptor from FltBuildDefaultSecurityDescriptor is given back with
   FltFreeSecurityDescriptor. */
NTSTATUS FLTAPI FltBuildDefaultSecurityDescriptor(PSECURITY_DESCRIPTOR* SecurityDescriptor, ACCESS_MASK DesiredAccess);
VOID FLTAPI FltFreeSecurityDescriptor(PSECURITY_DESCRIPTOR SecurityDescriptor);
NTSTATUS FLTAPI FltCreateCommunicationPort(PFLT_FILTER Filter, PFLT_PORT* ServerPort, POBJECT_ATTRIBUTES ObjectAttributes,
                                           PVOID ServerPortCookie, PFLT_CONNECT_NOTIFY ConnectNotifyCallback,
                                           PFLT_DISCONNECT_NOTIFY DisconnectNotifyCallback,
                                           PFLT_MESSAGE_NOTIFY MessageNotifyCallback, LONG MaxConnections);
VOID FLTAPI FltCloseCommunicationPort(PFLT_PORT ServerPort);
VOID FLTAPI FltCloseClientPort(PFLT_FILTER Filter, PFLT_PORT* ClientPort);
/* ClientPort is passed by address. */
NTSTATUS FLTAPI FltSendMessage(PFLT_FILTER Filter, PFLT_PORT* ClientPort, PVOID SenderBuffer, ULONG SenderBufferLength,
                               PVOID ReplyBuffer, PULONG ReplyLength, PLARGE_INTEGER Timeout);
NTSTATUS FLTAPI FltAllocateContext(PFLT_FILTER Filter, FLT_CONTEXT_TYPE ContextType, SIZE_T ContextSize,
                                   POOL_TYPE PoolType, PFLT_CONTEXT* ReturnedContext);
/* A context obtained by get or allocate holds a reference that FltReleaseContext drops. */
NTSTATUS FLTAPI FltGetStreamHandleContext(PFLT_INSTANCE Instance, PFILE_OBJECT FileObject, PFLT_CONTEXT* Context);
NTSTATUS FLTAPI FltSetStreamHandleContext(PFLT_INSTANCE Instance, PFILE_OBJECT FileObject,
                                          FLT_SET_CONTEXT_OPERATION Operation, PFLT_CONTEXT NewContext,
                                          PFLT_CONTEXT* OldContext);
VOID FLTAPI FltReleaseContext(PFLT_CONTEXT Context);
NTSTATUS FLTAPI FltGetFileNameInformation(PFLT_CALLBACK_DATA CallbackData, FLT_FILE_NAME_OPTIONS NameOptions,
                                          PFLT_FILE_NAME_INFORMATION* FileNameInformation);
/* Releases what either of the two name-information queries returned. */
VOID FLTAPI FltReleaseFileNameInformation(PFLT_FILE_NAME_INFORMATION FileNameInformation);
NTSTATUS FLTAPI FltGetDestinationFileNameInformation(PFLT_INSTANCE Instance, PFILE_OBJECT FileObject,
                                                     HANDLE RootDirectory, PWSTR FileName, ULONG FileNameLength,
                                                     FLT_FILE_NAME_OPTIONS NameOptions,
                                                     PFLT_FILE_NAME_INFORMATION* RetFileNameInformation);
ULONG FLTAPI FltGetRequestorProcessId(PFLT_CALLBACK_DATA CallbackData);
NTSTATUS FLTAPI FltQueryInformationFile(PFLT_INSTANCE Instance, PFILE_OBJECT FileObject, PVOID FileInformation,
                                        ULONG Length, FILE_INFORMATION_CLASS FileInformationClass,
                                        PULONG LengthReturned);
