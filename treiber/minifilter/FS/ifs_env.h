/* What the driver core needs from its host (the kernel adapter or the user-mode simulator).
 * Plain C so that the kernel adapter, written in C against the kernel headers, can fill it. */
#pragma once

#include "ifs_wchar.h"

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

// What the host provides. Every function gets `ctx` first; none may fail by throwing.
typedef struct IfsEnv {
    void* ctx;
    // Two spin locks: 0 the process table, 1 the written-file counter; and 2, a mutex taken
    // only at passive level around switching the notifications (the holder may call into
    // the system). The token is what the host needs to release (the previous IRQL).
    uintptr_t (*lock)(void* ctx, int which);
    void (*unlock)(void* ctx, int which, uintptr_t token);
    bool (*at_passive)(void* ctx);
    void* (*alloc)(void* ctx, size_t bytes, uint32_t tag);
    void (*free)(void* ctx, void* block, uint32_t tag);
    // `path` is an object-manager path ("\DosDevices\..."), already checked against the raw-log
    // root as text; the host opens it with access checks and refuses a target that resolves
    // outside the root. `file_object` identifies the open file for the own-I/O test.
    int32_t (*create_raw_log)(void* ctx, const IFS_WCHAR* path, uint32_t chars, void** handle, void** file_object);
    int32_t (*write_raw_log)(void* ctx, void* handle, const void* data, uint32_t bytes);
    void (*close_raw_log)(void* ctx, void* handle);
    // Sends to a client port; `reply` is null when no reply is awaited. The host gives up an
    // awaited reply after 30 seconds with IFS_STATUS_TIMEOUT.
    int32_t (*send)(void* ctx, void** client_port, const void* message, uint32_t bytes, void* reply,
                    uint32_t* reply_bytes);
    void (*close_client_port)(void* ctx, void** client_port);
    uint32_t (*parent_pid)(void* ctx, uint32_t pid);
    // Image path in device form without terminator; `bytes` receives its length.
    int32_t (*image_name)(void* ctx, uint32_t pid, IFS_WCHAR* buffer, uint32_t capacity_bytes, uint32_t* bytes);
    int32_t (*set_process_notify)(void* ctx, bool on);
    int32_t (*set_registry_callback)(void* ctx, bool on);
    IFS_WCHAR (*upcase)(void* ctx, IFS_WCHAR c);
    void (*debug_print)(void* ctx, const char* text);
} IfsEnv;
