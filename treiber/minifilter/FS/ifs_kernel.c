/* The kernel side of the IFS minifilter: entry, device, filter registration, ports,
 * file-system callbacks, process and registry notification. Every callback is short and
 * hands its decision to the driver core (ifs_kernel_core.h); this file only talks to the
 * kernel and copies what comes from user mode under exception protection. */
#include <ntifs.h>

#include "fltmgr_api.h"
#include "ifs_guarded_copy.h"
#include "ifs_kernel_core.h"
#include "ifs_protocol.h"

/* A registry key's object name, queried before the value name that follows it. */
#define IFS_KEY_NAME_BYTES 1024
/* Size given to the filter manager for the stream-handle context in kContexts; the assertion after
   IFS_HANDLE_CONTEXT ties it to the structure, so changing the structure without changing this
   fails to compile. */
#define IFS_HANDLE_CONTEXT_BYTES 8
/* Used by EnvSend as a relative timeout. It is turned into 100-nanosecond units and made negative:
   30 * 10 * 1000 * 1000 = 300,000,000 units. */
#define IFS_SEND_TIMEOUT_SECONDS 30
/* Connection cookies handed back at connect. PortMessageHandler compares the cookie with
   IFS_LOGGER_COOKIE alone, so any other cookie is treated as the guard port. */
#define IFS_LOGGER_COOKIE ((PVOID)1)
#define IFS_GUARD_COOKIE ((PVOID)2)

#if defined(_WIN64)
/* These assertions pin the CONTEXT and EXCEPTION_RECORD offsets the guarded copy relies on. With
   headers whose layout differs, the build stops instead of producing a copy that corrupts the
   wrong fields. */
_Static_assert(FIELD_OFFSET(CONTEXT, Rip) == 0xF8, "the guarded copy sets Rip at this offset");
#else
_Static_assert(FIELD_OFFSET(CONTEXT, Eax) == 0xB0 && FIELD_OFFSET(CONTEXT, Ebp) == 0xB4, "guarded copy");
_Static_assert(FIELD_OFFSET(CONTEXT, Eip) == 0xB8 && FIELD_OFFSET(CONTEXT, Esp) == 0xC4, "guarded copy");
#endif
_Static_assert(FIELD_OFFSET(EXCEPTION_RECORD, ExceptionFlags) == 4, "guarded copy tests the flags here");

/* Lives in the device object, so it exists only when IoCreateDevice succeeded. RegistryCookie
   receives the cookie from CmRegisterCallback and is read back to unregister. */
typedef struct _IFS_DEVICE_EXTENSION {
    PDRIVER_OBJECT DriverObject;
    PDEVICE_OBJECT DeviceObject;
    LARGE_INTEGER RegistryCookie;
} IFS_DEVICE_EXTENSION;

/* Per-handle state for files written by a watched process. PreWrite sets Written and records the
   pid of the writer that created the context. PreCleanup reads both to log the file under that
   pid. */
typedef struct _IFS_HANDLE_CONTEXT {
    UCHAR Written;
    ULONG ProcessId;
} IFS_HANDLE_CONTEXT;
/* UCHAR plus padding plus ULONG gives the 8 bytes registered in kContexts. */
_Static_assert(sizeof(IFS_HANDLE_CONTEXT) == IFS_HANDLE_CONTEXT_BYTES, "handle context");

/* Everything the kernel side keeps. */
static struct {
    /* Driver, device, link flag, filter and the two server ports are released by DeleteDevice,
       CloseServerPorts and Shutdown. Each of those clears what it releases, so repeating them is
       harmless. */
    PDRIVER_OBJECT Driver;
    PDEVICE_OBJECT Device;
    BOOLEAN LinkCreated;
    PFLT_FILTER Filter;
    PFLT_PORT LoggerServerPort;
    PFLT_PORT GuardServerPort;
    /* Indices 0 and 1 of the core's lock numbers map straight onto these spin locks; index 2 maps
       onto SwitchMutex. */
    KSPIN_LOCK Locks[2];
    KMUTEX SwitchMutex;  /* lock 2 of the core: passive level, may call into the system */
    IfsEnv Env;
    /* Built once in DriverEntry as "<service key>\Parameters". Its Length is left 0 when the name
       did not fit in ParametersKeyBuffer. */
    UNICODE_STRING ParametersKey;
    WCHAR ParametersKeyBuffer[260];
} g;

/* Only prints a debug message when the IRQL is above APC_LEVEL; execution continues either way. */
#define IFS_PAGED_CODE()                                                          \
    do {                                                                          \
        if (KeGetCurrentIrql() > APC_LEVEL)                                       \
            DbgPrint("EX: Pageable code called at IRQL %d\n", KeGetCurrentIrql()); \
    } while (0)

/* Yields NULL when the device could not be created, so every caller must handle a missing
   extension. */
static IFS_DEVICE_EXTENSION* DeviceExtension(void) {
    return g.Device ? (IFS_DEVICE_EXTENSION*)g.Device->DeviceExtension : NULL;
}

/* ---- user buffers ---- */

static BOOLEAN UserRangeValid(const void* p, SIZE_T bytes) {
    /* Rejects a range whose end wraps past the top of the address space (end < start). It also
       rejects a range reaching above MmUserProbeAddress. For example, start 0x1000 with 0x10 bytes
       gives end 0x1010, which passes if below the limit. */
    ULONG_PTR start = (ULONG_PTR)p;
    ULONG_PTR end = start + bytes;
    return end >= start && end <= (ULONG_PTR)MmUserProbeAddress;
}

/* Copies from a buffer that may belong to the caller's address space. */
static BOOLEAN CopyFromCaller(void* to, const void* from, SIZE_T bytes) {
    /* A zero-byte copy succeeds even with a null pointer; a non-empty copy from null fails before
       any access. */
    if (bytes == 0) return TRUE;
    if (!from) return FALSE;
    /* Only a request whose previous mode is user mode has its range checked; kernel-mode callers
       go straight to the guarded copy. */
    if (ExGetPreviousMode() == UserMode && !UserRangeValid(from, bytes)) return FALSE;
    return IfsGuardedCopy(to, from, bytes) == 0;
}

/* Mirror of CopyFromCaller for the destination: zero bytes always succeed, null fails, and a
   user-mode destination must lie entirely below the probe limit. */
static BOOLEAN CopyToCaller(void* to, const void* from, SIZE_T bytes) {
    if (bytes == 0) return TRUE;
    if (!to) return FALSE;
    if (ExGetPreviousMode() == UserMode && !UserRangeValid(to, bytes)) return FALSE;
    return IfsGuardedCopy(to, from, bytes) == 0;
}

/* ---- environment of the core ---- */

static uintptr_t EnvLock(void* ctx, int which) {
    /* Precondition: which is 0, 1 or 2. For 0 and 1 the spin lock raises the IRQL and the previous
       IRQL becomes the token EnvUnlock restores. For 2 the token is always 0. */
    KIRQL old;
    (void)ctx;
    if (which == 2) {
        /* Waits without timeout, so lock 2 must be taken at passive level and never while a spin
           lock is held. */
        KeWaitForSingleObject(&g.SwitchMutex, Executive, KernelMode, FALSE, NULL);
        return 0;
    }
    KeAcquireSpinLock(&g.Locks[which], &old);
    return old;
}

static void EnvUnlock(void* ctx, int which, uintptr_t token) {
    (void)ctx;
    if (which == 2) {
        KeReleaseMutex(&g.SwitchMutex, FALSE);
        return;
    }
    /* The token must be the value EnvLock returned for the same lock, or the wrong IRQL is
       restored. */
    KeReleaseSpinLock(&g.Locks[which], (KIRQL)token);
}

static bool EnvAtPassive(void* ctx) {
    (void)ctx;
    return KeGetCurrentIrql() == PASSIVE_LEVEL;
}

static void* EnvAlloc(void* ctx, size_t bytes, uint32_t tag) {
    (void)ctx;
    /* Non-paged pool, so blocks the core allocates may be touched while a spin lock is held. */
    return ExAllocatePoolWithTag(NonPagedPool, bytes, tag);
}

static void EnvFree(void* ctx, void* block, uint32_t tag) {
    (void)ctx;
    ExFreePoolWithTag(block, tag);
}

/* Opens the raw log's folder first and checks where it really is: a junction or link
 * anywhere on the way would show in its DOS name. The file is then created inside that
 * open folder, without following a reparse point, with the caller's access checked. */
static int32_t EnvCreateRawLog(void* ctx, const IFS_WCHAR* path, uint32_t chars, void** handle, void** file_object) {
    /* IFS_OBJECT_PATH_PREFIX is the part of path that is not part of the DOS name. prefix_chars
       excludes its terminator. */
    static const WCHAR kPrefix[] = IFS_OBJECT_PATH_PREFIX;
    const uint32_t prefix_chars = sizeof(kPrefix) / sizeof(WCHAR) - 1;
    uint32_t folder_chars = chars;
    UNICODE_STRING folder, expected, file_name;
    OBJECT_ATTRIBUTES oa;
    IO_STATUS_BLOCK iosb;
    HANDLE folder_handle = NULL, file_handle = NULL;
    PFILE_OBJECT folder_object = NULL, object = NULL;
    POBJECT_NAME_INFORMATION dos_name = NULL;
    NTSTATUS status;
    (void)ctx;

    while (folder_chars > prefix_chars && path[folder_chars - 1] != L'\\') --folder_chars;
    /* Refused when no backslash follows the prefix, when the folder part after the prefix is
       empty, or when the path ends in a backslash and so names no file. */
    if (folder_chars <= prefix_chars + 1 || chars - folder_chars == 0) return STATUS_INVALID_PARAMETER;
    folder.Buffer = (PWSTR)path;
    /* Worked example: a prefix of P chars followed by C:\r\a.log (P+10 chars). The loop stops at
       the last backslash, giving folder_chars = P+5. The folder is P+4 chars without its
       backslash, expected is "C:\r" (4 chars), and file_name is "a.log" (5 chars). */
    folder.Length = folder.MaximumLength = (USHORT)((folder_chars - 1) * sizeof(WCHAR));
    expected.Buffer = (PWSTR)path + prefix_chars;
    expected.Length = expected.MaximumLength = (USHORT)((folder_chars - 1 - prefix_chars) * sizeof(WCHAR));
    file_name.Buffer = (PWSTR)path + folder_chars;
    file_name.Length = file_name.MaximumLength = (USHORT)((chars - folder_chars) * sizeof(WCHAR));

    /* A kernel handle, so the process on whose behalf this runs cannot use or close it. */
    InitializeObjectAttributes(&oa, &folder, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE | OBJ_FORCE_ACCESS_CHECK, NULL,
                               NULL);
    /* Opens only an existing directory (FILE_OPEN with FILE_DIRECTORY_FILE) for traversal. It
       shares every access so other users of the folder are not blocked. */
    status = ZwCreateFile(&folder_handle, FILE_TRAVERSE | SYNCHRONIZE, &oa, &iosb, NULL, 0,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                          FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    if (!NT_SUCCESS(status)) return status;
    /* The object reference is only needed for the name query and is dropped right after it; the
       handle keeps the folder open. */
    status = ObReferenceObjectByHandle(folder_handle, 0, *IoFileObjectType, KernelMode, (PVOID*)&folder_object, NULL);
    if (NT_SUCCESS(status)) {
        status = IoQueryFileDosDeviceName(folder_object, &dos_name);
        ObDereferenceObject(folder_object);
    }
    if (NT_SUCCESS(status)) {
        /* The comparison ignores case, matching OBJ_CASE_INSENSITIVE on the open. A mismatch turns
           every later step into a failure with STATUS_REPARSE_POINT_NOT_RESOLVED. */
        if (!RtlEqualUnicodeString(&dos_name->Name, &expected, TRUE)) status = STATUS_REPARSE_POINT_NOT_RESOLVED;
        ExFreePool(dos_name);
    }
    if (NT_SUCCESS(status)) {
        /* RootDirectory is the open folder handle, so file_name is resolved inside the folder that
           was just checked. */
        InitializeObjectAttributes(&oa, &file_name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE | OBJ_FORCE_ACCESS_CHECK,
                                   folder_handle, NULL);
        /* FILE_OVERWRITE_IF truncates an existing log or creates a new one. Share access 0 keeps
           anyone else from opening it while the driver holds it, and write-through pushes each
           write to disk. */
        status = ZwCreateFile(&file_handle, FILE_WRITE_DATA | SYNCHRONIZE, &oa, &iosb, NULL, FILE_ATTRIBUTE_SYSTEM, 0,
                              FILE_OVERWRITE_IF,
                              FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_WRITE_THROUGH |
                                  FILE_OPEN_REPARSE_POINT,
                              NULL, 0);
    }
    /* The folder handle is closed on every path past its open, whether or not the file was
       created. */
    ZwClose(folder_handle);
    if (!NT_SUCCESS(status)) return status;
    /* The reference is taken only to learn the file object pointer that the own-I/O test compares
       against. */
    status = ObReferenceObjectByHandle(file_handle, 0, *IoFileObjectType, KernelMode, (PVOID*)&object, NULL);
    if (!NT_SUCCESS(status)) {
        ZwClose(file_handle);
        return status;
    }
    /* The handle keeps the object alive; the pointer only identifies our own I/O. */
    ObDereferenceObject(object);
    *handle = file_handle;
    *file_object = object;
    return STATUS_SUCCESS;
}

/* The handle was opened for synchronous I/O and no byte offset is given, so each write lands at
   the current position after the previous one. Only the status is returned; the bytes-written
   count in iosb is discarded. */
static int32_t EnvWriteRawLog(void* ctx, void* handle, const void* data, uint32_t bytes) {
    IO_STATUS_BLOCK iosb;
    (void)ctx;
    return ZwWriteFile((HANDLE)handle, NULL, NULL, NULL, &iosb, (PVOID)data, bytes, NULL, NULL);
}

static void EnvCloseRawLog(void* ctx, void* handle) {
    (void)ctx;
    ZwClose((HANDLE)handle);
}

/* reply_bytes is in and out: it carries the reply buffer's capacity in and the length the client
   actually replied out. The length pointer is passed to FltSendMessage only when a reply buffer is
   given. */
static int32_t EnvSend(void* ctx, void** client_port, const void* message, uint32_t bytes, void* reply,
                       uint32_t* reply_bytes) {
    LARGE_INTEGER timeout;
    ULONG reply_length = reply_bytes ? *reply_bytes : 0;
    NTSTATUS status;
    (void)ctx;
    /* A negative value makes the timeout relative to now rather than an absolute time. */
    timeout.QuadPart = -(LONGLONG)IFS_SEND_TIMEOUT_SECONDS * 10 * 1000 * 1000;
    status = FltSendMessage(g.Filter, (PFLT_PORT*)client_port, (PVOID)message, bytes, reply,
                            reply ? &reply_length : NULL, &timeout);
    if (reply_bytes) *reply_bytes = reply_length;
    return status;
}

static void EnvCloseClientPort(void* ctx, void** client_port) {
    (void)ctx;
    /* A port already null is skipped; otherwise FltCloseClientPort closes it and clears the
       pointer through client_port. */
    if (*client_port) FltCloseClientPort(g.Filter, (PFLT_PORT*)client_port);
}

/* The lookup's reference is released once the handle exists. The returned kernel handle must be
   closed by the caller with ZwClose. */
static NTSTATUS OpenProcess(uint32_t pid, HANDLE* handle) {
    PEPROCESS process;
    NTSTATUS status = PsLookupProcessByProcessId((HANDLE)(ULONG_PTR)pid, &process);
    if (!NT_SUCCESS(status)) return status;
    status = ObOpenObjectByPointer(process, OBJ_KERNEL_HANDLE, NULL, 0, *PsProcessType, KernelMode, handle);
    ObDereferenceObject(process);
    return status;
}

/* QueryParentProcessId */
static uint32_t EnvParentPid(void* ctx, uint32_t pid) {
    /* Returns 0 both when the process cannot be opened and when the query fails, so 0 means the
       parent is unknown. */
    HANDLE process;
    PROCESS_BASIC_INFORMATION info;
    uint32_t parent = 0;
    (void)ctx;
    if (!NT_SUCCESS(OpenProcess(pid, &process))) return 0;
    if (NT_SUCCESS(ZwQueryInformationProcess(process, ProcessBasicInformation, &info, sizeof(info), NULL)))
        parent = (uint32_t)info.InheritedFromUniqueProcessId;
    ZwClose(process);
    return parent;
}

/* QueryProcessImageName */
static int32_t EnvImageName(void* ctx, uint32_t pid, IFS_WCHAR* buffer, uint32_t capacity, uint32_t* bytes) {
    HANDLE process;
    ULONG size = IFS_NAME_BUFFER_BYTES + sizeof(UNICODE_STRING);
    PUNICODE_STRING name;
    NTSTATUS status;
    (void)ctx;
    IFS_PAGED_CODE();
    status = OpenProcess(pid, &process);
    if (!NT_SUCCESS(status)) return status;
    name = (PUNICODE_STRING)ExAllocatePoolWithTag(NonPagedPool, size, IFS_IMAGE_POOL_TAG);
    if (!name) {
        ZwClose(process);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    status = ZwQueryInformationProcess(process, ProcessImageFileName, name, size, NULL);
    if (NT_SUCCESS(status)) {
        /* A name longer than capacity yields STATUS_BUFFER_OVERFLOW and leaves *bytes unchanged.
           Otherwise Length bytes are copied with no terminator added. */
        if (name->Length > capacity) {
            status = STATUS_BUFFER_OVERFLOW;
        } else {
            RtlCopyMemory(buffer, name->Buffer, name->Length);
            *bytes = name->Length;
        }
    }
    ExFreePoolWithTag(name, IFS_IMAGE_POOL_TAG);
    ZwClose(process);
    return status;
}

/* Forward declarations, because the notification setters below take the addresses of routines
   defined further down. */
static VOID NTAPI ProcessNotifyRoutine(HANDLE parent, HANDLE process, BOOLEAN created);
static NTSTATUS NTAPI RegistryCallback(PVOID context, PVOID argument1, PVOID argument2);

static int32_t EnvSetProcessNotify(void* ctx, bool on) {
    (void)ctx;
    /* The routine's second argument means "remove", hence the inversion: on registers, off
       removes. */
    return PsSetCreateProcessNotifyRoutine(ProcessNotifyRoutine, on ? FALSE : TRUE);
}

static int32_t EnvSetRegistryCallback(void* ctx, bool on) {
    IFS_DEVICE_EXTENSION* ext = DeviceExtension();
    /* When the device is missing, this static cookie stands in, so a registration and its later
       removal still share one cookie. */
    static LARGE_INTEGER cookie_without_device;
    LARGE_INTEGER* cookie = ext ? &ext->RegistryCookie : &cookie_without_device;
    (void)ctx;
    /* Registering writes the cookie; unregistering reads it, so the two calls must use the same
       storage. */
    return on ? CmRegisterCallback(RegistryCallback, NULL, cookie) : CmUnRegisterCallback(*cookie);
}

static IFS_WCHAR EnvUpcase(void* ctx, IFS_WCHAR c) {
    (void)ctx;
    return RtlUpcaseUnicodeChar(c);
}

static void EnvDebugPrint(void* ctx, const char* text) {
    (void)ctx;
    /* The newline is added here, so texts from the core carry none. */
    DbgPrint("%s\n", text);
}

/* "Parameters" value "RawLogRoot" of the service key: the DOS path of "logs_raw". */
static void ReadRawLogRoot(void) {
    UNICODE_STRING value_name;
    OBJECT_ATTRIBUTES oa;
    HANDLE key;
    /* Room for the value header plus IFS_RAW_LOG_PATH_CHARS characters. A longer value makes
       ZwQueryValueKey fail, and the root is then not set. */
    ULONG size = sizeof(KEY_VALUE_PARTIAL_INFORMATION) + sizeof(WCHAR) * IFS_RAW_LOG_PATH_CHARS, returned = 0;
    PKEY_VALUE_PARTIAL_INFORMATION info;
    RtlInitUnicodeString(&value_name, IFS_RAW_LOG_ROOT_VALUE);
    InitializeObjectAttributes(&oa, &g.ParametersKey, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    if (!NT_SUCCESS(ZwOpenKey(&key, KEY_QUERY_VALUE, &oa))) return;
    info = (PKEY_VALUE_PARTIAL_INFORMATION)ExAllocatePoolWithTag(PagedPool, size, IFS_POOL_TAG);
    if (info) {
        /* Only a REG_SZ value is taken. On any failure (no key, no value, wrong type, too long)
           IfsK_SetRawLogRoot is not called, so the root the core already holds stays. */
        if (NT_SUCCESS(ZwQueryValueKey(key, &value_name, KeyValuePartialInformation, info, size, &returned)) &&
            info->Type == REG_SZ)
            IfsK_SetRawLogRoot((const IFS_WCHAR*)info->Data, info->DataLength / sizeof(WCHAR));
        ExFreePoolWithTag(info, IFS_POOL_TAG);
    }
    ZwClose(key);
}

/* ---- device ---- */

static NTSTATUS NTAPI DispatchCreateClose(PDEVICE_OBJECT device, PIRP irp) {
    (void)device;
    /* Open and close always succeed, so the device can be opened as a check that the driver is
       running; any other request is refused below. */
    irp->IoStatus.Status = STATUS_SUCCESS;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_SUCCESS;
}

static NTSTATUS NTAPI DispatchRefused(PDEVICE_OBJECT device, PIRP irp) {
    (void)device;
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_INVALID_DEVICE_REQUEST;
}

/* ---- ports ---- */

static NTSTATUS NTAPI LoggerPortConnect(PFLT_PORT client, PVOID server_cookie, PVOID context, ULONG context_size,
                                        PVOID* connection_cookie) {
    (void)server_cookie, (void)context, (void)context_size;
    /* The raw-log root is re-read on every logger connect, before the core is told. A change to
       the registry value therefore takes effect at the next connection. */
    IFS_PAGED_CODE();
    ReadRawLogRoot();
    *connection_cookie = IFS_LOGGER_COOKIE;
    /* PsGetCurrentProcessId here is the connecting process. The core's status decides whether the
       connection is accepted. */
    return IfsK_LoggerPortConnect(client, (uint32_t)(ULONG_PTR)PsGetCurrentProcessId());
}

static VOID NTAPI LoggerPortDisconnect(PVOID connection_cookie) {
    (void)connection_cookie;
    IFS_PAGED_CODE();
    IfsK_LoggerPortDisconnect();
}

static NTSTATUS NTAPI GuardPortConnect(PFLT_PORT client, PVOID server_cookie, PVOID context, ULONG context_size,
                                       PVOID* connection_cookie) {
    (void)server_cookie, (void)context, (void)context_size;
    IFS_PAGED_CODE();
    *connection_cookie = IFS_GUARD_COOKIE;
    return IfsK_GuardPortConnect(client, (uint32_t)(ULONG_PTR)PsGetCurrentProcessId());
}

static VOID NTAPI GuardPortDisconnect(PVOID connection_cookie) {
    (void)connection_cookie;
    IFS_PAGED_CODE();
    IfsK_GuardPortDisconnect();
}

/* The client's buffers are user addresses: they are copied in and out under protection. */
static NTSTATUS NTAPI PortMessageHandler(PVOID port_cookie, PVOID input, ULONG input_bytes, PVOID output,
                                         ULONG output_bytes, PULONG returned_bytes) {
    /* At most IFS_COMMAND_COPY_BYTES of the client's input are copied. input_bytes is still passed
       on whole, so the core sees the size the client claimed. */
    UCHAR command[IFS_COMMAND_COPY_BYTES];
    UCHAR status_out[IFS_STATUS_BYTES];
    ULONG copy = input_bytes < sizeof(command) ? input_bytes : sizeof(command);
    uint32_t produced = 0;
    NTSTATUS status;
    IFS_PAGED_CODE();
    if (returned_bytes) *returned_bytes = 0;
    /* A null input is refused even when input_bytes is 0, as is any fault or out-of-range address
       during the copy. */
    if (!input || !CopyFromCaller(command, input, copy)) return STATUS_INVALID_PARAMETER;
    status = IfsK_PortMessageHandler(port_cookie == IFS_LOGGER_COOKIE, command, input_bytes, status_out, output_bytes,
                                     &produced);
    /* Output is copied back only for a successful command that produced bytes. A count larger than
       status_out is refused rather than copied, and *returned_bytes stays 0 unless the copy
       succeeded. */
    if (NT_SUCCESS(status) && produced) {
        if (produced > sizeof(status_out) || !CopyToCaller(output, status_out, produced))
            return STATUS_INVALID_PARAMETER;
        if (returned_bytes) *returned_bytes = produced;
    }
    return status;
}

/* Both ports are cleared afterwards, so the unload path and the failed-start path may both call
   this. */
static void CloseServerPorts(void) {
    if (g.LoggerServerPort) FltCloseCommunicationPort(g.LoggerServerPort);
    if (g.GuardServerPort) FltCloseCommunicationPort(g.GuardServerPort);
    g.LoggerServerPort = g.GuardServerPort = NULL;
}

/* SYSTEM, Administrators and interactive users may connect: the guard and the logger run
 * with the rights of the user at the desktop. */
static NTSTATUS CreatePort(PFLT_PORT* port, PCWSTR name, PFLT_CONNECT_NOTIFY connect, PFLT_DISCONNECT_NOTIFY disconnect) {
    static SID_IDENTIFIER_AUTHORITY nt_authority = {SECURITY_NT_AUTHORITY};
    /* Room for SIDs of up to two sub-authorities, ULONG-aligned as SIDs must be. */
    ULONG system_sid[4], admins_sid[4], interactive_sid[4];
    PSECURITY_DESCRIPTOR sd = NULL;
    PACL acl;
    ULONG acl_size;
    UNICODE_STRING port_name;
    OBJECT_ATTRIBUTES oa;
    NTSTATUS status;

    RtlInitializeSid((PSID)system_sid, &nt_authority, 1);
    *RtlSubAuthoritySid((PSID)system_sid, 0) = SECURITY_LOCAL_SYSTEM_RID;
    RtlInitializeSid((PSID)admins_sid, &nt_authority, 2);
    *RtlSubAuthoritySid((PSID)admins_sid, 0) = SECURITY_BUILTIN_DOMAIN_RID;
    *RtlSubAuthoritySid((PSID)admins_sid, 1) = DOMAIN_ALIAS_RID_ADMINS;
    RtlInitializeSid((PSID)interactive_sid, &nt_authority, 1);
    *RtlSubAuthoritySid((PSID)interactive_sid, 0) = SECURITY_INTERACTIVE_RID;

    /* ACL header, one ACE header per SID, and the three SID lengths as built above. */
    acl_size = sizeof(ACL) + 3 * sizeof(ACCESS_ALLOWED_ACE) + RtlLengthSid((PSID)system_sid) +
               RtlLengthSid((PSID)admins_sid) + RtlLengthSid((PSID)interactive_sid);
    acl = (PACL)ExAllocatePoolWithTag(PagedPool, acl_size, IFS_POOL_TAG);
    if (!acl) return STATUS_INSUFFICIENT_RESOURCES;
    status = RtlCreateAcl(acl, acl_size, ACL_REVISION);
    if (NT_SUCCESS(status)) status = RtlAddAccessAllowedAce(acl, ACL_REVISION, FLT_PORT_ALL_ACCESS, (PSID)system_sid);
    if (NT_SUCCESS(status)) status = RtlAddAccessAllowedAce(acl, ACL_REVISION, FLT_PORT_ALL_ACCESS, (PSID)admins_sid);
    if (NT_SUCCESS(status))
        status = RtlAddAccessAllowedAce(acl, ACL_REVISION, FLT_PORT_ALL_ACCESS, (PSID)interactive_sid);
    /* A default descriptor is built first and its DACL then replaced by the three-entry ACL. */
    if (NT_SUCCESS(status)) status = FltBuildDefaultSecurityDescriptor(&sd, FLT_PORT_ALL_ACCESS);
    if (NT_SUCCESS(status)) status = RtlSetDaclSecurityDescriptor(sd, TRUE, acl, FALSE);
    if (NT_SUCCESS(status)) {
        RtlInitUnicodeString(&port_name, name);
        InitializeObjectAttributes(&oa, &port_name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, sd);
        /* Both ports share PortMessageHandler and tell themselves apart by the connection cookie.
           The final 1 allows a single client connection per port at a time. */
        status = FltCreateCommunicationPort(g.Filter, port, &oa, NULL, connect, disconnect, PortMessageHandler, 1);
    }
    /* The descriptor and ACL are freed once the port exists or creation has failed. */
    if (sd) FltFreeSecurityDescriptor(sd);
    ExFreePoolWithTag(acl, IFS_POOL_TAG);
    /* A failed port stays null, so CloseServerPorts skips it. */
    if (!NT_SUCCESS(status)) *port = NULL;
    return status;
}

/* ---- file-system callbacks ---- */

static FLT_PREOP_CALLBACK_STATUS NTAPI PreWrite(PFLT_CALLBACK_DATA data, PCFLT_RELATED_OBJECTS objects,
                                                PVOID* completion) {
    IFS_HANDLE_CONTEXT* context = NULL;
    ULONG pid;
    (void)completion;
    /* Every exit returns NO_CALLBACK: the write itself is never held or changed, only its handle
       is marked. */
    if (!objects->FileObject) return FLT_PREOP_SUCCESS_NO_CALLBACK;
    pid = FltGetRequestorProcessId(data);
    /* Writes by unwatched processes and writes to the driver's own raw logs get no context, so
       they are never reported at cleanup. */
    if (!IfsK_FileEventWatched(pid) || IfsK_IsOwnRawLog(objects->FileObject)) return FLT_PREOP_SUCCESS_NO_CALLBACK;
    /* A handle written before only needs its flag set; the pid recorded by its first write is
       kept. */
    if (NT_SUCCESS(FltGetStreamHandleContext(objects->Instance, objects->FileObject, (PFLT_CONTEXT*)&context))) {
        context->Written = 1;
        FltReleaseContext(context);
        return FLT_PREOP_SUCCESS_NO_CALLBACK;
    }
    if (NT_SUCCESS(FltAllocateContext(g.Filter, FLT_STREAMHANDLE_CONTEXT, sizeof(IFS_HANDLE_CONTEXT), PagedPool,
                                      (PFLT_CONTEXT*)&context))) {
        IFS_HANDLE_CONTEXT* existing = NULL;
        context->Written = 1;
        context->ProcessId = pid;
        /* KEEP_IF_EXISTS means a context set by a concurrent write wins. It is then returned in
           existing, and only its flag is set. */
        if (!NT_SUCCESS(FltSetStreamHandleContext(objects->Instance, objects->FileObject,
                                                  FLT_SET_CONTEXT_KEEP_IF_EXISTS, context,
                                                  (PFLT_CONTEXT*)&existing)) &&
            existing) {
            /* Another write set it first: that context keeps its process. */
            existing->Written = 1;
            FltReleaseContext(existing);
        }
        /* The local reference is dropped in every case. If the context was attached, the handle's
           own reference keeps it alive until the handle goes away. */
        FltReleaseContext(context);
    }
    return FLT_PREOP_SUCCESS_NO_CALLBACK;
}

static FLT_PREOP_CALLBACK_STATUS NTAPI PreCleanup(PFLT_CALLBACK_DATA data, PCFLT_RELATED_OBJECTS objects,
                                                  PVOID* completion) {
    IFS_HANDLE_CONTEXT* context = NULL;
    PFLT_FILE_NAME_INFORMATION name = NULL;
    POBJECT_NAME_INFORMATION dos = NULL;
    (void)completion;
    /* A handle without a context was never written by a watched process, so cleanup has nothing to
       report. */
    if (!objects->FileObject ||
        !NT_SUCCESS(FltGetStreamHandleContext(objects->Instance, objects->FileObject, (PFLT_CONTEXT*)&context)))
        return FLT_PREOP_SUCCESS_NO_CALLBACK;
    if (context->Written == 1 &&
        NT_SUCCESS(FltGetFileNameInformation(data, FLT_FILE_NAME_NORMALIZED | FLT_FILE_NAME_QUERY_DEFAULT, &name))) {
        FltReleaseFileNameInformation(name);
        if (NT_SUCCESS(IoQueryFileDosDeviceName(objects->FileObject, &dos))) {
            /* Length is in bytes. Names of 1 to 600 bytes are passed on, 601 being
               IFS_WRITTEN_PATH_REFUSED_BYTES in the core header. The pid is the one recorded in
               the context, not the cleanup's requestor, and nothing is logged above passive level. */
            if (dos->Name.Length > 0 && dos->Name.Length < 601 && KeGetCurrentIrql() == PASSIVE_LEVEL)
                IfsK_LogWrittenFile(context->ProcessId, dos->Name.Buffer, dos->Name.Length);
            ExFreePool(dos);
        }
    }
    FltReleaseContext(context);
    return FLT_PREOP_SUCCESS_NO_CALLBACK;
}

static FLT_PREOP_CALLBACK_STATUS NTAPI PreSetInformation(PFLT_CALLBACK_DATA data, PCFLT_RELATED_OBJECTS objects,
                                                         PVOID* completion) {
    PFLT_FILE_NAME_INFORMATION source = NULL, target = NULL;
    PFILE_RENAME_INFORMATION rename;
    FILE_STANDARD_INFORMATION standard;
    BOOLEAN folder = FALSE;
    ULONG pid;
    (void)completion;
    if (!objects->FileObject) return FLT_PREOP_SUCCESS_NO_CALLBACK;
    pid = FltGetRequestorProcessId(data);
    if (!IfsK_FileEventWatched(pid) || IfsK_IsOwnRawLog(objects->FileObject)) return FLT_PREOP_SUCCESS_NO_CALLBACK;
    /* Only FileRenameInformation is examined; other set-information classes pass untouched. */
    if (data->Iopb->Parameters.SetFileInformation.FileInformationClass != FileRenameInformation)
        return FLT_PREOP_SUCCESS_NO_CALLBACK;
    rename = (PFILE_RENAME_INFORMATION)data->Iopb->Parameters.SetFileInformation.InfoBuffer;
    if (!rename) return FLT_PREOP_SUCCESS_NO_CALLBACK;
    if (!NT_SUCCESS(FltGetFileNameInformation(data, FLT_FILE_NAME_NORMALIZED | FLT_FILE_NAME_QUERY_DEFAULT, &source)))
        return FLT_PREOP_SUCCESS_NO_CALLBACK;
    /* When the standard information cannot be read, folder stays FALSE and the rename is reported
       as a file rename. */
    if (NT_SUCCESS(FltQueryInformationFile(objects->Instance, objects->FileObject, &standard, sizeof(standard),
                                           FileStandardInformation, NULL)))
        folder = standard.Directory;
    /* The filter manager resolves the target from the rename buffer's root directory and name, so
       a relative target also arrives as a full normalized name. */
    if (NT_SUCCESS(FltGetDestinationFileNameInformation(objects->Instance, objects->FileObject, rename->RootDirectory,
                                                        rename->FileName, rename->FileNameLength,
                                                        FLT_FILE_NAME_NORMALIZED | FLT_FILE_NAME_QUERY_DEFAULT,
                                                        &target))) {
        /* Names are passed with their byte lengths; the core receives them only at passive level. */
        if (KeGetCurrentIrql() == PASSIVE_LEVEL)
            IfsK_LogRename(pid, folder, source->Name.Buffer, source->Name.Length, target->Name.Buffer,
                           target->Name.Length);
        FltReleaseFileNameInformation(target);
    }
    FltReleaseFileNameInformation(source);
    return FLT_PREOP_SUCCESS_NO_CALLBACK;
}

/* ---- process and registry notification ---- */

static VOID NTAPI ProcessNotifyRoutine(HANDLE parent, HANDLE process, BOOLEAN created) {
    (void)parent;
    /* The process handle value given here is the process id, so the cast yields the pid used by
       the process table. */
    if (created) IfsK_ProcessCreated((uint32_t)(ULONG_PTR)process);
    else IfsK_ProcessEnded((uint32_t)(ULONG_PTR)process);
}

/* Copies a counted name from a registry notification into `buffer` (bytes). The registry
 * hands over kernel copies, but the copy is guarded all the same. */
static BOOLEAN CopyCallerName(PUNICODE_STRING from, WCHAR* buffer, ULONG capacity, ULONG* chars) {
    UNICODE_STRING name;
    *chars = 0;
    if (!from) return TRUE;
    if (IfsGuardedCopy(&name, from, sizeof(name)) != 0) return FALSE;
    /* A name longer than the buffer, or a non-zero length with no buffer, is refused before any
       name byte is copied. */
    if (name.Length > capacity || (name.Length && !name.Buffer)) return FALSE;
    if (IfsGuardedCopy(buffer, name.Buffer, name.Length) != 0) return FALSE;
    *chars = name.Length / sizeof(WCHAR);
    return TRUE;
}

static void ReportSetValue(uint32_t pid, PREG_SET_VALUE_KEY_INFORMATION info) {
    POBJECT_NAME_INFORMATION key;
    WCHAR* value;
    ULONG returned = 0, value_chars = 0;
    if (!info) {
        DbgPrint("***ERROR: ZQ5_RegWatcher: RegNtPreSetValueKey failed ; pInfo=NULL\n");
        return;
    }
    if (KeGetCurrentIrql() > PASSIVE_LEVEL) {
        DbgPrint("***ERROR: ZQ5_RegWatcher: RegNtPreSetValueKey failed ; KeGetCurrentIrql > PASSIVE\n");
        return;
    }
    /* One block holds two areas. The first IFS_KEY_NAME_BYTES receive the key's
       OBJECT_NAME_INFORMATION, whose Name.Buffer points inside that area; the value name is copied
       after it. */
    key = (POBJECT_NAME_INFORMATION)ExAllocatePoolWithTag(PagedPool, IFS_KEY_NAME_BYTES + IFS_NAME_BUFFER_BYTES,
                                                          IFS_POOL_TAG);
    if (!key) {
        DbgPrint("***ERROR: ZQ5_RegWatcher: RegNtPreSetValueKey failed ; ExAllocatePoolWithTag failed\n");
        return;
    }
    value = (WCHAR*)((UCHAR*)key + IFS_KEY_NAME_BYTES);
    /* ObQueryNameString is limited to the first area, so a key name that does not fit fails the
       query and nothing is reported. */
    if (!NT_SUCCESS(ObQueryNameString(info->Object, key, IFS_KEY_NAME_BYTES, &returned))) {
        DbgPrint("***ERROR: ZQ5_RegWatcher: RegNtPreSetValueKey failed ; ObQueryNameString failed\n");
    } else if (CopyCallerName(info->ValueName, value, IFS_NAME_BUFFER_BYTES, &value_chars)) {
        IfsK_RegistrySetValue(pid, key->Name.Buffer, key->Name.Length / sizeof(WCHAR), value, value_chars);
    }
    ExFreePoolWithTag(key, IFS_POOL_TAG);
}

/* Both create-key notifications: the older one gives the complete name, the newer one may
 * give a name relative to a root key, made absolute here from the root's object name. */
static void ReportCreateKey(uint32_t pid, PUNICODE_STRING complete_name, PVOID root_object, BOOLEAN has_info) {
    WCHAR* buffer;
    ULONG chars = 0, returned = 0;
    if (!has_info) {
        DbgPrint("***ERROR: ZQ5_RegWatcher: RegNtPreCreateKey failed ; pInfo=NULL\n");
        return;
    }
    if (KeGetCurrentIrql() > PASSIVE_LEVEL) {
        DbgPrint("***ERROR: ZQ5_RegWatcher: RegNtPreCreateKey failed ; KeGetCurrentIrql > PASSIVE\n");
        return;
    }
    /* The layout here is the reverse of ReportSetValue's: the key name takes the first
       IFS_NAME_BUFFER_BYTES and the root's name information the area after it. */
    buffer = (WCHAR*)ExAllocatePoolWithTag(PagedPool, IFS_KEY_NAME_BYTES + IFS_NAME_BUFFER_BYTES, IFS_POOL_TAG);
    if (!buffer) return;
    if (CopyCallerName(complete_name, buffer, IFS_NAME_BUFFER_BYTES, &chars)) {
        /* A name counts as relative only when a root object is given and the name is empty or does
           not start with a backslash. The older notification passes no root, so its name is taken
           as complete. */
        if (root_object && (chars == 0 || buffer[0] != L'\\')) {
            POBJECT_NAME_INFORMATION root = (POBJECT_NAME_INFORMATION)(buffer + IFS_NAME_BUFFER_BYTES / sizeof(WCHAR));
            ULONG root_chars;
            if (NT_SUCCESS(ObQueryNameString(root_object, root, IFS_KEY_NAME_BYTES, &returned)) &&
                (root_chars = root->Name.Length / sizeof(WCHAR)) + 1 + chars <= IFS_NAME_BUFFER_BYTES / sizeof(WCHAR)) {
                /* The regions overlap, hence a move. Example: root \REGISTRY\MACHINE\SOFTWARE (26
                   chars) and name Foo (3). Foo moves to index 27, the root fills 0..25, index 26
                   gets the backslash, and chars becomes 30. */
                RtlMoveMemory(buffer + root_chars + 1, buffer, chars * sizeof(WCHAR));
                RtlCopyMemory(buffer, root->Name.Buffer, root_chars * sizeof(WCHAR));
                buffer[root_chars] = L'\\';
                chars += root_chars + 1;
            } else {
                /* A root that cannot be named, or a joined name that would not fit, clears chars,
                   so no relative name is ever reported as if it were absolute. */
                chars = 0;
            }
        }
        if (chars) IfsK_RegistryCreateKey(pid, buffer, chars);
    }
    ExFreePoolWithTag(buffer, IFS_POOL_TAG);
}

static NTSTATUS NTAPI RegistryCallback(PVOID context, PVOID argument1, PVOID argument2) {
    REG_NOTIFY_CLASS kind = (REG_NOTIFY_CLASS)(ULONG_PTR)argument1;
    /* Registry callbacks run in the thread making the change, so this is the pid of the process
       changing the registry. */
    uint32_t pid = (uint32_t)(ULONG_PTR)PsGetCurrentProcessId();
    (void)context;
    /* Tested before any name is read, so unwatched processes cost no allocation or name query. */
    if (!IfsK_RegistryChangeWatched(pid)) return STATUS_SUCCESS;
    switch (kind) {
    case RegNtPreSetValueKey:
        ReportSetValue(pid, (PREG_SET_VALUE_KEY_INFORMATION)argument2);
        break;
    case RegNtPreCreateKey: {
        PREG_PRE_CREATE_KEY_INFORMATION info = (PREG_PRE_CREATE_KEY_INFORMATION)argument2;
        ReportCreateKey(pid, info ? info->CompleteName : NULL, NULL, info != NULL);
        break;
    }
    case RegNtPreCreateKeyEx: {
        PREG_CREATE_KEY_INFORMATION info = (PREG_CREATE_KEY_INFORMATION)argument2;
        ReportCreateKey(pid, info ? info->CompleteName : NULL, info ? info->RootObject : NULL, info != NULL);
        break;
    }
    default:
        break;
    }
    /* Every notification returns success, so the registry operation always proceeds; the driver
       only observes. */
    return STATUS_SUCCESS;
}

/* ---- registration, start and unload ---- */

static void Shutdown(void) {
    /* The core is shut down before the server ports close and before the filter is unregistered.
       Ports and filter are cleared, so a second call skips them. */
    IfsK_Shutdown();
    CloseServerPorts();
    if (g.Filter) {
        FltUnregisterFilter(g.Filter);
        g.Filter = NULL;
    }
}

/* Always allows the filter to be unloaded. */
static NTSTATUS NTAPI FilterUnload(FLT_FILTER_UNLOAD_FLAGS flags) {
    (void)flags;
    Shutdown();
    return STATUS_SUCCESS;
}

/* Returning success attaches an instance to every volume offered, whatever its device or
   file-system type. */
static NTSTATUS NTAPI InstanceSetup(PCFLT_RELATED_OBJECTS objects, FLT_INSTANCE_SETUP_FLAGS flags,
                                    DEVICE_TYPE device_type, FLT_FILESYSTEM_TYPE file_system) {
    (void)objects, (void)flags, (void)device_type, (void)file_system;
    IFS_PAGED_CODE();
    return STATUS_SUCCESS;
}

static NTSTATUS NTAPI InstanceQueryTeardown(PCFLT_RELATED_OBJECTS objects, FLT_INSTANCE_QUERY_TEARDOWN_FLAGS flags) {
    (void)objects, (void)flags;
    return STATUS_SUCCESS;
}

/* Each part is deleted only if it exists and is then cleared, so this is safe to call from any
   failure path and from unload. */
static void DeleteDevice(void) {
    UNICODE_STRING link;
    if (g.LinkCreated) {
        RtlInitUnicodeString(&link, IFS_DOS_DEVICE_NAME);
        IoDeleteSymbolicLink(&link);
        g.LinkCreated = FALSE;
    }
    if (g.Device) {
        IoDeleteDevice(g.Device);
        g.Device = NULL;
    }
}

static VOID NTAPI DriverUnload(PDRIVER_OBJECT driver) {
    (void)driver;
    Shutdown();
    DeleteDevice();
}

/* The stream-handle context registered here is the one PreWrite allocates; its size comes from the
   same constant. */
static const FLT_CONTEXT_REGISTRATION kContexts[] = {
    {FLT_STREAMHANDLE_CONTEXT, 0, NULL, IFS_HANDLE_CONTEXT_BYTES, IFS_POOL_TAG, NULL, NULL, NULL},
    {FLT_CONTEXT_END, 0, NULL, 0, 0, NULL, NULL, NULL},
};

/* Pre-operation callbacks only: no post-operation routine is registered for any of the three
   operations. */
static const FLT_OPERATION_REGISTRATION kOperations[] = {
    {IRP_MJ_SET_INFORMATION, 0, PreSetInformation, NULL, NULL},
    {IRP_MJ_CLEANUP, 0, PreCleanup, NULL, NULL},
    {IRP_MJ_WRITE, 0, PreWrite, NULL, NULL},
    {IRP_MJ_OPERATION_END, 0, NULL, NULL, NULL},
};

/* Unload and the two instance routines are the only optional routines given; the rest stay NULL. */
static const FLT_REGISTRATION kRegistration = {
    sizeof(FLT_REGISTRATION), FLT_REGISTRATION_VERSION_0202, 0, kContexts, kOperations, FilterUnload, InstanceSetup,
    InstanceQueryTeardown, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
};

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path) {
    UNICODE_STRING device_name, link_name;
    NTSTATUS status;
    int i;

    /* The order matters. Locks and environment are set before IfsK_Init, and IfsK_Init runs before
       ReadRawLogRoot, which hands the root to the core. Filtering starts last, once both ports are
       attempted. */
    g.Driver = driver;
    /* Device and link: the sign that the driver runs; neither failure stops the start. */
    RtlInitUnicodeString(&device_name, IFS_DEVICE_NAME);
    /* Failure to create the device is not fatal: g.Device stays null and DeviceExtension reports
       no extension. */
    if (NT_SUCCESS(IoCreateDevice(driver, sizeof(IFS_DEVICE_EXTENSION), &device_name, FILE_DEVICE_UNKNOWN, 0, FALSE,
                                  &g.Device))) {
        IFS_DEVICE_EXTENSION* ext = DeviceExtension();
        ext->DriverObject = driver;
        ext->DeviceObject = g.Device;
        ext->RegistryCookie.QuadPart = 0;
        RtlInitUnicodeString(&link_name, IFS_DOS_DEVICE_NAME);
        if (NT_SUCCESS(IoCreateSymbolicLink(&link_name, &device_name))) g.LinkCreated = TRUE;
        else DeleteDevice();
    } else {
        g.Device = NULL;
    }
    /* Fills entries 0 through IRP_MJ_MAXIMUM_FUNCTION inclusive, then lets only create and close
       through. */
    for (i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; ++i) driver->MajorFunction[i] = DispatchRefused;
    driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreateClose;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchCreateClose;

    KeInitializeSpinLock(&g.Locks[0]);
    KeInitializeSpinLock(&g.Locks[1]);
    KeInitializeMutex(&g.SwitchMutex, 0);
    g.Env.ctx = NULL;
    g.Env.lock = EnvLock;
    g.Env.unlock = EnvUnlock;
    g.Env.at_passive = EnvAtPassive;
    g.Env.alloc = EnvAlloc;
    g.Env.free = EnvFree;
    g.Env.create_raw_log = EnvCreateRawLog;
    g.Env.write_raw_log = EnvWriteRawLog;
    g.Env.close_raw_log = EnvCloseRawLog;
    g.Env.send = EnvSend;
    g.Env.close_client_port = EnvCloseClientPort;
    g.Env.parent_pid = EnvParentPid;
    g.Env.image_name = EnvImageName;
    g.Env.set_process_notify = EnvSetProcessNotify;
    g.Env.set_registry_callback = EnvSetRegistryCallback;
    g.Env.upcase = EnvUpcase;
    g.Env.debug_print = EnvDebugPrint;
    IfsK_Init(&g.Env);

    /* <service key>\Parameters, kept for re-reading the raw-log root at each logger connect. */
    g.ParametersKey.Buffer = g.ParametersKeyBuffer;
    /* The buffer holds 260 WCHARs. If the service path plus "\" and IFS_PARAMETERS_KEY does not
       fit, an append fails, Length is reset and the root is not read. */
    g.ParametersKey.Length = 0;
    g.ParametersKey.MaximumLength = sizeof(g.ParametersKeyBuffer);
    if (NT_SUCCESS(RtlAppendUnicodeStringToString(&g.ParametersKey, registry_path)) &&
        NT_SUCCESS(RtlAppendUnicodeToString(&g.ParametersKey, L"\\" IFS_PARAMETERS_KEY)))
        ReadRawLogRoot();
    else
        g.ParametersKey.Length = 0;

    /* If registration fails, the device is removed and the start is refused. */
    status = FltRegisterFilter(driver, &kRegistration, &g.Filter);
    if (!NT_SUCCESS(status)) {
        g.Filter = NULL;
        DeleteDevice();
        return status;
    }
    /* Port creation results are not checked: the driver runs even if a port is missing, and that
       port simply stays null. */
    CreatePort(&g.LoggerServerPort, IFS_LOGGER_PORT_NAME, LoggerPortConnect, LoggerPortDisconnect);
    CreatePort(&g.GuardServerPort, IFS_GUARD_PORT_NAME, GuardPortConnect, GuardPortDisconnect);
    status = FltStartFiltering(g.Filter);
    /* A failed start undoes ports, filter and device in the reverse order of their creation. */
    if (!NT_SUCCESS(status)) {
        CloseServerPorts();
        FltUnregisterFilter(g.Filter);
        g.Filter = NULL;
        DeleteDevice();
        return status;
    }
    /* The unload routine is set only after a complete start, so a failed start never reaches
       DriverUnload. */
    driver->DriverUnload = DriverUnload;
    return STATUS_SUCCESS;
}
