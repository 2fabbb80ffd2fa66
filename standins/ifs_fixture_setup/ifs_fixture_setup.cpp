// Test fixture playing a setup under the simulator: it announces its own creation (real
// process id, real parent, its image in device form), then performs its steps through the
// simulator, which reports and carries them out as the driver would see them, and finally
// announces its end. Never shipped.
//
// Steps come from the command line:
//   ifs_fixture_setup.exe [write PATH TEXT] [setvalue KERNEL-KEY NAME DATA]
//                         [createkey KERNEL-KEY] [rename FROM TO] ...
// or, when it is started without arguments (as the logger starts a setup through the
// shell), from the file beside it named as itself with ".steps" in place of ".exe"
// (tidy_setup.exe reads tidy_setup.steps): UTF-8, one step a line, the step's name and
// its arguments separated by "|", for example
//   write|C:\Program Files\Tidy\tidy.txt|some text
//   setvalue|\REGISTRY\USER\S-1-5-21-0-0-0-1000\Software\Tidy|Name|Data
//   createkey|\REGISTRY\USER\S-1-5-21-0-0-0-1000\Software\Tidy\Sub
//   rename|C:\old.txt|C:\new.txt
// Empty lines and lines beginning with "#" are skipped. A missing steps file is a setup
// without steps.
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

std::wstring OwnPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring OwnDeviceImage() {
    std::wstring dos = OwnPath();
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

std::vector<std::wstring> SplitFields(const std::wstring& line) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find(L'|', start);
        fields.push_back(line.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
        if (bar == std::wstring::npos) return fields;
        start = bar + 1;
    }
}

using StepList = std::vector<std::vector<std::wstring>>;

// How many arguments each step takes; -1 for an unknown name.
int ArgumentCount(const std::wstring& name) {
    if (name == L"write" || name == L"rename") return 2;
    if (name == L"setvalue") return 3;
    if (name == L"createkey") return 1;
    return -1;
}

// The command line's words grouped into steps; false on an unknown step or missing arguments.
bool StepsFromWords(const std::vector<std::wstring>& words, StepList& steps) {
    for (size_t i = 0; i < words.size();) {
        const int n = ArgumentCount(words[i]);
        if (n < 0 || i + static_cast<size_t>(n) >= words.size()) return false;
        steps.emplace_back(words.begin() + static_cast<std::ptrdiff_t>(i),
                           words.begin() + static_cast<std::ptrdiff_t>(i + 1 + static_cast<size_t>(n)));
        i += 1 + static_cast<size_t>(n);
    }
    return true;
}

// One step a line; false when the file exists but cannot be read, or a line is no step.
bool StepsFromFile(const std::wstring& path, StepList& steps) {
    zq::unique_file file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got) bytes.append(buffer, got);
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    std::wstring text;
    if (!bytes.empty()) {
        const int n = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        text.resize(static_cast<size_t>(n));
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    }
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (line.empty() || line[0] == L'#') continue;
        std::vector<std::wstring> fields = SplitFields(line);
        if (ArgumentCount(fields[0]) + 1 != static_cast<int>(fields.size())) return false;
        steps.push_back(std::move(fields));
    }
    return true;
}

std::wstring StepsFileBesideSelf() {
    std::wstring path = OwnPath();
    const size_t dot = path.find_last_of(L".\\");
    if (dot != std::wstring::npos && path[dot] == L'.') path.erase(dot);
    return path + L".steps";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    StepList steps;
    bool ok = argc > 1 ? StepsFromWords(std::vector<std::wstring>(argv + 1, argv + argc), steps)
                       : StepsFromFile(StepsFileBesideSelf(), steps);

    const std::wstring pid = std::to_wstring(::GetCurrentProcessId());
    ok = Control(L"process|" + pid + L"|" + std::to_wstring(ParentId()) + L"|" + OwnDeviceImage()) && ok;
    for (size_t i = 0; i < steps.size() && ok; ++i) {
        std::wstring request = steps[i][0] + L"|" + pid;
        for (size_t a = 1; a < steps[i].size(); ++a) request += L"|" + steps[i][a];
        ok = Control(request);
    }
    ok = Control(L"exit|" + pid) && ok;
    return ok ? 0 : 1;
}
