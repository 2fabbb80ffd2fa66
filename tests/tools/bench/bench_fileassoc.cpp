// File associations benchmark: the engine's read of every extension with its type,
// description, command and icon (and whether it is broken) against its floor: a bare
// RegEnumKeyExW + RegOpenKeyExW + RegQueryValueExW loop reading the same values that also
// asks whether each command's program exists (each program asked once, as the engine
// remembers its answers), over the same fixture keys in the same run. Prints the best time
// of each and their ratio.
// Usage: bench_fileassoc [extensions=20000] [rounds=3]
#include "nogui_FileAssociator.h"
#include "vurn_REG.h"
#include "win_handles.h"
#include "work_context.h"

#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool query_value(HKEY k, std::wstring& text) {
    wchar_t buffer[260];
    DWORD size = sizeof(buffer), type = 0;
    if (::RegQueryValueExW(k, L"", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return false;
    text.assign(buffer, size / sizeof(wchar_t));
    return true;
}

bool query_default(HKEY parent, const wchar_t* sub, std::wstring& text) {
    zq::unique_hkey k;
    return ::RegOpenKeyExW(parent, sub, 0, KEY_READ, k.put()) == ERROR_SUCCESS && query_value(k.get(), text);
}

// The program a command line starts: its quoted first part, else up to the first blank.
std::wstring program_of(const std::wstring& command) {
    const size_t from = !command.empty() && command.front() == L'"' ? 1 : 0;
    const size_t end = command.find(from ? L'"' : L' ', from);
    return command.substr(from, end == std::wstring::npos ? end : end - from);
}

// The least a read must do: every extension key, its type's key, command and icon values,
// and whether the command's program exists.
size_t bare_read(const std::wstring& path) {
    std::unordered_set<std::wstring> asked;
    zq::unique_hkey classes;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, classes.put()) != ERROR_SUCCESS) return 0;
    size_t found = 0;
    wchar_t name[256];
    std::wstring type, description, command, icon;
    for (DWORD i = 0;; ++i) {
        DWORD len = 256;
        if (::RegEnumKeyExW(classes.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (name[0] != L'.') continue;
        if (!query_default(classes.get(), name, type)) continue;
        type.resize(wcslen(type.c_str()));
        zq::unique_hkey progId;
        if (::RegOpenKeyExW(classes.get(), type.c_str(), 0, KEY_READ, progId.put()) != ERROR_SUCCESS) continue;
        query_value(progId.get(), description);
        if (query_default(progId.get(), L"shell\\open\\command", command)) {
            command.resize(wcslen(command.c_str()));
            if (std::wstring program = program_of(command); asked.insert(program).second)
                ::GetFileAttributesW(program.c_str());
        }
        query_default(progId.get(), L"DefaultIcon", icon);
        ++found;
    }
    return found;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    zqtest::ScratchKey key;
    const std::wstring machine = key.sub(L"Machine");
    zq::unique_hkey classes;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, machine.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, classes.put(), nullptr);
    // Few programs for many extensions, as on a real system; a tenth name one that is gone.
    for (int i = 0; i < count; ++i) {
        const std::wstring n = std::to_wstring(i);
        const std::wstring progId = L"bench" + n + L"file";
        const std::wstring program = i % 10 == 9 ? L"C:\\Gone\\tool9.exe" : L"C:\\windows\\notepad.exe";
        Reg_WriteString(classes.get(), L".b" + n, L"", progId);
        Reg_WriteString(classes.get(), progId, L"", L"Benchmark type " + n);
        Reg_WriteString(classes.get(), progId + L"\\shell\\open\\command", L"", L"\"" + program + L"\" \"%1\"");
        Reg_WriteString(classes.get(), progId + L"\\DefaultIcon", L"", program + L"," + std::to_wstring(i % 4));
    }

    TFileAssociator::Places places;
    places.User = {HKEY_CURRENT_USER, key.sub(L"User")};
    places.Machine = {HKEY_CURRENT_USER, machine};
    double engineBest = 1e9, bareBest = 1e9;
    size_t engineRows = 0, bareRows = 0;
    int defects = 0;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        bareRows = bare_read(machine);
        bareBest = std::min(bareBest, seconds_since(start));

        TFileAssociator fa(places);
        WorkContext work = WorkContext::Unattended();
        start = std::chrono::steady_clock::now();
        fa.ReadAll(work);
        engineBest = std::min(engineBest, seconds_since(start));
        engineRows = fa.Tree.size();
        defects = fa.DefectCount;
    }
    std::printf("floor: a bare registry loop reading the same values and asking once for each command's program "
                "whether it exists\n");
    std::printf("extensions %d: engine %.3f s (%zu rows, %d broken), floor %.3f s (%zu rows), ratio %.2f\n", count,
                engineBest, engineRows, defects, bareBest, bareRows, bareBest > 0 ? engineBest / bareBest : 0.0);
    return engineRows == static_cast<size_t>(count) && bareRows == engineRows ? 0 : 1;
}
