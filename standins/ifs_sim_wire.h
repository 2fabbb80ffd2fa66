// How the test stand-ins for the driver talk: the simulator serves each driver port as two
// named pipes and takes injected events on a control pipe. Shared by the simulator, the
// stand-in fltlib.dll and the tests; never shipped.
//
// For a port "\ZQ5_LoggerPort" and the prefix P (environment ZQ_IFS_SIM_PREFIX, default
// "zq_ifs_sim"):
//   \\.\pipe\P\ZQ5_LoggerPort      message pipe: the port handle itself. The simulator writes
//                                  an int32 connect status first, then message packets
//                                  (16-byte header + DRIVER_MESSAGE); the client writes reply
//                                  packets (16-byte header + DRIVER_REPLY).
//   \\.\pipe\P\ZQ5_LoggerPort.cmd  one transaction per command: request = u32 output size +
//                                  the command bytes; answer = int32 status + u32 byte count +
//                                  the output bytes.
//   \\.\pipe\P\control             one transaction per injected event: UTF-16 fields joined
//                                  by '|'; answer "ok" or "error|text".
#pragma once

#include <windows.h>

#include <string>

namespace ifs_sim {

constexpr wchar_t kPrefixVariable[] = L"ZQ_IFS_SIM_PREFIX";
constexpr wchar_t kDefaultPrefix[] = L"zq_ifs_sim";
constexpr DWORD kMaxPacket = 4096;

inline std::wstring Prefix() {
    wchar_t buf[128];
    DWORD n = ::GetEnvironmentVariableW(kPrefixVariable, buf, 128);
    return (n > 0 && n < 128) ? std::wstring(buf, n) : std::wstring(kDefaultPrefix);
}

// Port names begin with "\"; the pipe keeps the rest.
inline std::wstring MessagePipe(const std::wstring& prefix, const std::wstring& port) {
    std::wstring name = port;
    while (!name.empty() && name[0] == L'\\') name.erase(0, 1);
    return L"\\\\.\\pipe\\" + prefix + L"\\" + name;
}
inline std::wstring CommandPipe(const std::wstring& prefix, const std::wstring& port) {
    return MessagePipe(prefix, port) + L".cmd";
}
inline std::wstring ControlPipe(const std::wstring& prefix) { return L"\\\\.\\pipe\\" + prefix + L"\\control"; }

}  // namespace ifs_sim
