// Test fixture playing a setup under the simulator: it announces its own creation (real
// process id, real parent, its image in device form), then performs the actions named on its
// command line through the simulator, which reports and carries them out as the driver
// would see them, and finally announces its end. Never shipped.
//
//   ifs_fixture_setup.exe [write PATH TEXT] [setvalue KERNEL-KEY NAME DATA]
//                         [createkey KERNEL-KEY] [rename FROM TO] ...
// Exit code 0 when the simulator accepted every step.
#include <windows.h>
#include <tlhelp32.h>

#include "ifs_sim_wire.h"
#include "win_handles.h"

#include <string>
#include <vector>

namespace {

DWORD ParentId() {
    zq::unique_file snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    DWORD self = ::GetCurrentProcessId();
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry))
        if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
    return 0;
}

std::wstring OwnDeviceImage() {
    wchar_t path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dos(path, n);
    wchar_t device[MAX_PATH];
    if (dos.size() < 2 || dos[1] != L':' || !::QueryDosDeviceW(dos.substr(0, 2).c_str(), device, MAX_PATH)) return dos;
    return std::wstring(device) + dos.substr(2);
}

bool Control(const std::wstring& request) {
    std::wstring pipe = ifs_sim::ControlPipe(ifs_sim::Prefix());
    wchar_t answer[256];
    DWORD got = 0;
    return ::CallNamedPipeW(pipe.c_str(), const_cast<wchar_t*>(request.data()), static_cast<DWORD>(request.size() * 2),
                            answer, sizeof(answer), &got, NMPWAIT_WAIT_FOREVER) &&
           std::wstring(answer, got / 2) == L"ok";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring pid = std::to_wstring(::GetCurrentProcessId());
    bool ok = Control(L"process|" + pid + L"|" + std::to_wstring(ParentId()) + L"|" + OwnDeviceImage());
    struct Step {
        const wchar_t* name;
        int arguments;
    };
    const Step steps[] = {{L"write", 2}, {L"setvalue", 3}, {L"createkey", 1}, {L"rename", 2}};
    for (int i = 1; i < argc && ok;) {
        const Step* step = nullptr;
        for (const auto& s : steps)
            if (std::wstring(argv[i]) == s.name) step = &s;
        if (!step || i + step->arguments >= argc) {
            ok = false;
            break;
        }
        std::wstring request = std::wstring(step->name) + L"|" + pid;
        for (int a = 1; a <= step->arguments; ++a) request += L"|" + std::wstring(argv[i + a]);
        ok = Control(request);
        i += 1 + step->arguments;
    }
    ok = Control(L"exit|" + pid) && ok;
    return ok ? 0 : 1;
}
