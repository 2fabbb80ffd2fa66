// The one driver core of the kernel build and the C entry points of the adapter.
// IfsCore is trivially constructible: the zero-filled global needs no constructor run.
#include "ifs_kernel_core.h"

#include "ifs_core.h"

namespace {
// The single core instance behind every C entry point below; each call forwards to it, so all
// driver state lives in this one object.
IfsCore g_core;
}

extern "C" {

// Hands the environment to the core; the other entry points assume the core has already been set
// up this way.
void IfsK_Init(const IfsEnv* env) { g_core.Init(env); }
void IfsK_SetRawLogRoot(const IFS_WCHAR* root, uint32_t chars) { g_core.SetRawLogRoot(root, chars); }
int32_t IfsK_LoggerPortConnect(void* client_port, uint32_t pid) { return g_core.LoggerPortConnect(client_port, pid); }
void IfsK_LoggerPortDisconnect(void) { g_core.LoggerPortDisconnect(); }
int32_t IfsK_GuardPortConnect(void* client_port, uint32_t pid) { return g_core.GuardPortConnect(client_port, pid); }
void IfsK_GuardPortDisconnect(void) { g_core.GuardPortDisconnect(); }
// The adapter tells the ports apart with a bool. The core takes an IfsPort, and true selects the
// logger port.
int32_t IfsK_PortMessageHandler(bool logger_port, const void* input, uint32_t input_bytes, void* output,
                                uint32_t output_bytes, uint32_t* returned_bytes) {
    return g_core.PortMessageHandler(logger_port ? IfsPort::Logger : IfsPort::Guard, input, input_bytes, output,
                                     output_bytes, returned_bytes);
}
void IfsK_ProcessCreated(uint32_t pid) { g_core.ProcessCreated(pid); }
void IfsK_ProcessEnded(uint32_t pid) { g_core.ProcessEnded(pid); }
bool IfsK_RegistryChangeWatched(uint32_t pid) { return g_core.RegistryChangeWatched(pid); }
// Registry texts come with lengths in characters. The rename paths take their lengths in bytes,
// and the written file's DOS path has no length at all.
void IfsK_RegistrySetValue(uint32_t pid, const IFS_WCHAR* key, uint32_t key_chars, const IFS_WCHAR* value,
                           uint32_t value_chars) {
    g_core.RegistrySetValue(pid, key, key_chars, value, value_chars);
}
void IfsK_RegistryCreateKey(uint32_t pid, const IFS_WCHAR* key, uint32_t key_chars) {
    g_core.RegistryCreateKey(pid, key, key_chars);
}
bool IfsK_FileEventWatched(uint32_t pid) { return g_core.FileEventWatched(pid); }
bool IfsK_IsOwnRawLog(const void* file_object) { return g_core.IsOwnRawLog(file_object); }
void IfsK_LogWrittenFile(uint32_t pid, const IFS_WCHAR* dos_path, uint32_t bytes) {
    g_core.LogWrittenFile(pid, dos_path, bytes);
}
void IfsK_LogRename(uint32_t pid, bool folder, const IFS_WCHAR* from, uint32_t from_bytes, const IFS_WCHAR* to,
                    uint32_t to_bytes) {
    g_core.LogRename(pid, folder, from, from_bytes, to, to_bytes);
}
// Both notification sources are turned off before the process table is cleared, so no process or
// registry callback runs against the table once it has been emptied.
void IfsK_Shutdown(void) {
    g_core.UnregisterProcessNotify();
    g_core.UnregisterRegistryCallback();
    g_core.ClearProcessTable();
}

}  // extern "C"
