// Test stand-in for the Filter Manager's user-mode library: the four port functions with
// their real signatures and HRESULTs, reaching the driver simulator over named pipes. The
// port handle is the message pipe itself, so overlapped reads, several pending reads and
// I/O completion ports behave as with a real port. Loaded by programs under test with
// WINEDLLOVERRIDES="fltlib=n"; never shipped.
#include <windows.h>
#include <fltuser.h>

#include "ifs_sim_wire.h"
#include "win_handles.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// FilterConnectCommunicationPort adds each accepted port handle here, and FilterSendMessage looks
// it up to find that port's command pipe. The client may call both from any of its threads, hence
// the mutex.
std::mutex g_ports_mutex;
std::map<HANDLE, std::wstring> g_ports;  // port handle -> port name

// Turns a status from the simulator into an HRESULT. Zero is S_OK. Otherwise ntdll's
// RtlNtStatusToDosError, looked up once and kept in the static, maps it to a Win32 error; for
// example 0xC0000008 becomes ERROR_INVALID_HANDLE and so 0x80070006.
HRESULT FromStatus(int32_t status) {
    if (status == 0) return S_OK;
    static auto to_dos = zq::proc_address<ULONG(WINAPI*)(LONG)>(L"ntdll.dll", "RtlNtStatusToDosError");
    ULONG error = to_dos ? to_dos(status) : ERROR_MR_MID_NOT_FOUND;
    // With no ntdll entry, or a status that has no Win32 counterpart (ERROR_MR_MID_NOT_FOUND), the
    // status is wrapped as it is.
    if (error == ERROR_MR_MID_NOT_FOUND) return HRESULT_FROM_NT(status);
    return HRESULT_FROM_WIN32(error);
}

// One overlapped transfer on the port handle, waited for here. The event's low bit keeps
// its completion out of a completion port the client bound to the handle.
bool TransferAndWait(HANDLE port, bool write, void* buffer, DWORD bytes, DWORD* done) {
    // Manual-reset event, because GetOverlappedResult with bWait TRUE waits on it until the
    // transfer is done.
    zq::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return false;
    OVERLAPPED ov{};
    ov.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<ULONG_PTR>(event.get()) | 1);
    // The byte count is left null here, as for any overlapped call; the real count comes from
    // GetOverlappedResult.
    BOOL ok = write ? ::WriteFile(port, buffer, bytes, nullptr, &ov) : ::ReadFile(port, buffer, bytes, nullptr, &ov);
    if (!ok && ::GetLastError() != ERROR_IO_PENDING) return false;
    return ::GetOverlappedResult(port, &ov, done, TRUE) != FALSE;
}

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT WINAPI FilterConnectCommunicationPort(LPCWSTR lpPortName, DWORD dwOptions,
                                                                    LPCVOID lpContext, WORD wSizeOfContext,
                                                                    LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                                                    HANDLE* hPort) {
    (void)dwOptions, (void)lpContext, (void)wSizeOfContext;
    // A null name or a null out-pointer fails before *hPort is touched; every later failure leaves
    // it as INVALID_HANDLE_VALUE.
    if (!lpPortName || !hPort) return E_INVALIDARG;
    *hPort = INVALID_HANDLE_VALUE;
    try {
        std::wstring port_name = lpPortName;
        std::wstring pipe = ifs_sim::MessagePipe(ifs_sim::Prefix(), port_name);
        zq::unique_file owned;
        // While every pipe instance is busy, it waits up to 100 ms for one, for at most 50 rounds,
        // so about 5 s in all. Any other error, or a handle, ends the loop at once.
        for (int attempt = 0; attempt < 50; ++attempt) {
            owned.reset(::CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, lpSecurityAttributes,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
            if (owned || ::GetLastError() != ERROR_PIPE_BUSY) break;
            ::WaitNamedPipeW(pipe.c_str(), 100);
        }
        // owned closes the pipe on each early return below, so a refused or broken connect hands
        // back no handle.
        if (!owned) return HRESULT_FROM_WIN32(::GetLastError());
        HANDLE h = owned.get();
        // The simulator's pipes are message pipes. In message read mode each ReadFile returns one
        // whole packet, which FilterGetMessage relies on.
        DWORD mode = PIPE_READMODE_MESSAGE;
        if (!::SetNamedPipeHandleState(h, &mode, nullptr, nullptr)) return HRESULT_FROM_WIN32(::GetLastError());
        int32_t status = 0;
        DWORD got = 0;
        // The simulator writes a 4-byte connect status before any message. Reading it here means
        // the first FilterGetMessage sees a message packet. A failed or short read counts as a
        // broken pipe.
        if (!TransferAndWait(h, false, &status, sizeof(status), &got) || got != sizeof(status))
            return HRESULT_FROM_WIN32(ERROR_PIPE_NOT_CONNECTED);
        if (status != 0) return FromStatus(status);
        {
            std::lock_guard lock(g_ports_mutex);
            // A handle is registered only once the driver side has accepted it, so
            // FilterSendMessage answers E_HANDLE for any other.
            g_ports[h] = port_name;
        }
        *hPort = owned.release();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

__declspec(dllexport) HRESULT WINAPI FilterSendMessage(HANDLE hPort, LPVOID lpInBuffer, DWORD dwInBufferSize,
                                                       LPVOID lpOutBuffer, DWORD dwOutBufferSize,
                                                       LPDWORD lpBytesReturned) {
    if (lpBytesReturned) *lpBytesReturned = 0;
    // A null buffer is allowed only with a size of zero.
    if ((!lpInBuffer && dwInBufferSize) || (!lpOutBuffer && dwOutBufferSize)) return E_INVALIDARG;
    // The request is a 4-byte output size plus the input, and it must fit one packet: 4092 input
    // bytes fit kMaxPacket exactly, 4093 do not.
    if (dwInBufferSize + 4 > ifs_sim::kMaxPacket) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    try {
        std::wstring port_name;
        {
            std::lock_guard lock(g_ports_mutex);
            auto it = g_ports.find(hPort);
            if (it == g_ports.end()) return E_HANDLE;
            port_name = it->second;
        }
        std::vector<uint8_t> request(4 + dwInBufferSize);
        std::memcpy(request.data(), &dwOutBufferSize, 4);
        if (dwInBufferSize) std::memcpy(request.data() + 4, lpInBuffer, dwInBufferSize);
        std::vector<uint8_t> answer(ifs_sim::kMaxPacket);
        DWORD got = 0;
        std::wstring pipe = ifs_sim::CommandPipe(ifs_sim::Prefix(), port_name);
        // CallNamedPipeW opens, writes, reads one answer and closes. Each send is a transaction of
        // its own, so sends from several threads never share a pipe instance.
        if (!::CallNamedPipeW(pipe.c_str(), request.data(), static_cast<DWORD>(request.size()), answer.data(),
                              static_cast<DWORD>(answer.size()), &got, NMPWAIT_WAIT_FOREVER))
            return HRESULT_FROM_WIN32(::GetLastError());
        // The answer starts with an int32 status and a u32 byte count; less than 8 bytes is no
        // answer.
        if (got < 8) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        int32_t status;
        uint32_t count;
        std::memcpy(&status, answer.data(), 4);
        std::memcpy(&count, answer.data() + 4, 4);
        // A count beyond the bytes received or beyond the caller's buffer copies nothing and
        // reports 0 bytes, but the status is still returned; for example count 16 into an 8-byte
        // buffer gives 0.
        if (count > got - 8 || count > dwOutBufferSize) count = 0;
        if (count) std::memcpy(lpOutBuffer, answer.data() + 8, count);
        if (lpBytesReturned) *lpBytesReturned = count;
        return FromStatus(status);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

__declspec(dllexport) HRESULT WINAPI FilterGetMessage(HANDLE hPort, PFILTER_MESSAGE_HEADER lpMessageBuffer,
                                                      DWORD dwMessageBufferSize, LPOVERLAPPED lpOverlapped) {
    if (!lpMessageBuffer || dwMessageBufferSize < sizeof(FILTER_MESSAGE_HEADER)) return E_INVALIDARG;
    if (lpOverlapped) {
        // The client's OVERLAPPED goes straight to ReadFile, so its event or completion port gets
        // the completion. A pending read comes back as HRESULT_FROM_WIN32(ERROR_IO_PENDING), the
        // value callers of the real function expect.
        if (::ReadFile(hPort, lpMessageBuffer, dwMessageBufferSize, nullptr, lpOverlapped)) return S_OK;
        return HRESULT_FROM_WIN32(::GetLastError());
    }
    DWORD got = 0;
    // Without an OVERLAPPED the read is waited for here; the number of bytes read is not passed
    // back.
    if (!TransferAndWait(hPort, false, lpMessageBuffer, dwMessageBufferSize, &got))
        return HRESULT_FROM_WIN32(::GetLastError());
    return S_OK;
}

__declspec(dllexport) HRESULT WINAPI FilterReplyMessage(HANDLE hPort, PFILTER_REPLY_HEADER lpReplyBuffer,
                                                        DWORD dwReplyBufferSize) {
    if (!lpReplyBuffer || dwReplyBufferSize < sizeof(FILTER_REPLY_HEADER)) return E_INVALIDARG;
    DWORD done = 0;
    // The whole reply buffer goes as one message, which ReadReplies in the simulator matches to
    // its sender by MessageId.
    if (!TransferAndWait(hPort, true, lpReplyBuffer, dwReplyBufferSize, &done))
        return HRESULT_FROM_WIN32(::GetLastError());
    return S_OK;
}

}  // extern "C"
