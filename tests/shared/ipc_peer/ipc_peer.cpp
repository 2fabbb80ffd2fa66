// A second process for the queue tests: "serve QUEUE MS [VALUE]" receives for MS
// milliseconds, or until it is sent 995, and answers 992 with VALUE (1 unless given; exit 3
// when the name is taken), "ask QUEUE" exits with the answer to 992 (255 when none came),
// "send QUEUE ID" exits 0 when the message was delivered.
#include "IPCClient.h"
#include "win_handles.h"

#include <cstring>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring command = argv[1];
    const std::wstring queue = argv[2];
    if (command == L"serve" && argc >= 4) {
        const uint32_t value = argc >= 5 ? static_cast<uint32_t>(std::wcstoul(argv[4], nullptr, 10)) : 1;
        const zq::unique_handle closed(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        const bool created = Ipc_CreateQueue(queue, [value, &closed](const std::wstring&, const BYTE* msg, DWORD len,
                                                                     BYTE* answer, DWORD answerLen) {
            if (Ipc_IsMessage(msg, len, ID_GUARD_ARE_YOU_ALIVE, 4) && answerLen == 4) std::memcpy(answer, &value, 4);
            if (Ipc_IsMessage(msg, len, ID_GUARD_CLOSE, 4)) ::SetEvent(closed.get());
        });
        if (!created) return 3;
        ::WaitForSingleObject(closed.get(), static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
        Ipc_DestroyQueue(queue);
        return 0;
    }
    if (command == L"ask") {
        const uint32_t id = ID_GUARD_ARE_YOU_ALIVE;
        uint32_t answer = 0;
        if (!Ipc_SendMessage(queue, &id, 4, &answer, 4, 5000)) return 255;
        return static_cast<int>(answer);
    }
    if (command == L"send" && argc >= 4) {
        const uint32_t id = static_cast<uint32_t>(std::wcstoul(argv[3], nullptr, 10));
        return Ipc_SendMessage(queue, &id, 4, nullptr, 0, 5000) ? 0 : 1;
    }
    return 2;
}
