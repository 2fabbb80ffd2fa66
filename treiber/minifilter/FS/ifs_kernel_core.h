/* The driver core as the C kernel adapter calls it: one core per driver, behind plain
 * functions. Meanings are those of IfsCore (ifs_core.h). */
#pragma once

#include "ifs_env.h"

#ifdef __cplusplus
extern "C" {
#endif

void IfsK_Init(const IfsEnv* env);
void IfsK_SetRawLogRoot(const IFS_WCHAR* root, uint32_t chars);
int32_t IfsK_LoggerPortConnect(void* client_port, uint32_t pid);
void IfsK_LoggerPortDisconnect(void);
int32_t IfsK_GuardPortConnect(void* client_port, uint32_t pid);
void IfsK_GuardPortDisconnect(void);
int32_t IfsK_PortMessageHandler(bool logger_port, const void* input, uint32_t input_bytes, void* output,
                                uint32_t output_bytes, uint32_t* returned_bytes);
void IfsK_ProcessCreated(uint32_t pid);
void IfsK_ProcessEnded(uint32_t pid);
bool IfsK_RegistryChangeWatched(uint32_t pid);
void IfsK_RegistrySetValue(uint32_t pid, const IFS_WCHAR* key, uint32_t key_chars, const IFS_WCHAR* value,
                           uint32_t value_chars);
void IfsK_RegistryCreateKey(uint32_t pid, const IFS_WCHAR* key, uint32_t key_chars);
bool IfsK_FileEventWatched(uint32_t pid);
bool IfsK_IsOwnRawLog(const void* file_object);
void IfsK_LogWrittenFile(uint32_t pid, const IFS_WCHAR* dos_path, uint32_t bytes);
void IfsK_LogRename(uint32_t pid, bool folder, const IFS_WCHAR* from, uint32_t from_bytes, const IFS_WCHAR* to,
                    uint32_t to_bytes);
/* Unload: notifications off, every raw log closed. */
void IfsK_Shutdown(void);

#ifdef __cplusplus
}
#endif
