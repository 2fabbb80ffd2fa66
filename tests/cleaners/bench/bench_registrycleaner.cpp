// Registry cleaner benchmark: the full search of a scratch prefix holding N fixture keys (class
// IDs, application paths, shared files, Uninstall entries, file extensions, the MUI cache)
// against a bare walk of the same keys (every key and value listed, one attribute query per
// value that names a path) in the same run. Prints both times and their ratio (goal: at
// most 2). Usage: bench_registrycleaner [keys] [rounds]
#include "nogui_RC.h"
#include "test_support.h"
#include "vurn_REG.h"
#include "work_context.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

void put(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    Reg_WriteString(root, key, name, text);
}

// The bare walk: every key and value below the key, and one attribute query per value whose
// name or text holds a drive path.
void bare_walk(HKEY parent, const std::wstring& name, uint64_t& paths) {
    HKEY k = nullptr;
    if (::RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return;
    // Buffers sized by the key's own longest name and data, as a careful walk does.
    DWORD maxSub = 0, maxName = 0, maxData = 0;
    ::RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, &maxSub, nullptr, nullptr, &maxName, &maxData, nullptr,
                       nullptr);
    std::vector<wchar_t> valueName(maxName + 1), data(maxData / 2 + 2);
    for (DWORD i = 0;; ++i) {
        DWORD nameLen = DWORD(valueName.size()), type = 0, size = DWORD(data.size() * sizeof(wchar_t));
        const LONG rc = ::RegEnumValueW(k, i, valueName.data(), &nameLen, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data.data()), &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue;
        const std::wstring n(valueName.data(), nameLen);
        std::wstring text;
        if (type == REG_SZ || type == REG_EXPAND_SZ) text.assign(data.data(), wcsnlen(data.data(), size / 2));
        for (const std::wstring* s : {static_cast<const std::wstring*>(&n), static_cast<const std::wstring*>(&text)}) {
            if (s->size() > 3 && (*s)[1] == L':' && (*s)[2] == L'\\') {
                ::GetFileAttributesW(s->c_str());
                ++paths;
                break;
            }
        }
    }
    std::vector<wchar_t> sub(maxSub + 1);
    for (DWORD i = 0;; ++i) {
        DWORD len = DWORD(sub.size());
        const LONG rc = ::RegEnumKeyExW(k, i, sub.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_SUCCESS) bare_walk(k, std::wstring(sub.data(), len), paths);
    }
    ::RegCloseKey(k);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::max(60, std::atoi(argv[1])) : 20000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    zqtest::ScratchKey scratch;
    zqtest::TempDir dir;
    const HKEY root = scratch.root();
    const std::wstring m = scratch.sub(L"M\\"), u = scratch.sub(L"U\\"), c = scratch.sub(L"C\\");
    const std::wstring existing = dir / L"here.dll";
    zqtest::write_file(existing, "x");
    // Every tenth entry points to a file that is gone.
    const auto target = [&](int i) { return i % 10 == 0 ? dir / (L"gone\\" + std::to_wstring(i) + L".dll") : existing; };

    const auto t0 = std::chrono::steady_clock::now();
    const int share = keys / 20;  // parts of twenty
    int made = 0;
    for (int i = 0; i < share * 8; i += 2, made += 2) {  // class IDs: the key and its server
        const std::wstring k = c + L"CLSID\\{" + std::to_wstring(100000 + i) + L"}";
        put(root, k, L"", L"Class " + std::to_wstring(i));
        put(root, k + L"\\InprocServer32", L"", target(i));
    }
    for (int i = 0; i < share * 3; ++i, ++made)
        put(root, m + L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\app" + std::to_wstring(i) + L".exe", L"",
            target(i));
    for (int i = 0; i < share * 2; ++i)
        Reg_WriteInteger(root, m + L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS",
                         dir / (L"s" + std::to_wstring(i) + (i % 10 == 0 ? L"gone.dll" : L".dll")), 1);
    for (int i = 0; i < share * 3; ++i, ++made) {
        const std::wstring k = m + L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App" + std::to_wstring(i);
        put(root, k, L"DisplayName", L"App " + std::to_wstring(i));
        put(root, k, L"InstallSource", i % 10 == 0 ? dir / L"gone\\" : dir.path() + L"\\");
    }
    for (int i = 0; i < share * 3; i += 2, made += 2) {  // an extension and its class
        put(root, c + L".e" + std::to_wstring(i), L"", L"Zq.Type" + std::to_wstring(i));
        if (i % 10 != 0) put(root, c + L"Zq.Type" + std::to_wstring(i), L"", L"Type " + std::to_wstring(i));
    }
    for (int i = 0; i < share; ++i)
        put(root, u + L"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache",
            dir / (L"m" + std::to_wstring(i) + (i % 10 == 0 ? L"gone.exe" : L".exe")), L"App");
    while (made < keys) {  // the rest: more application paths
        put(root, m + L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\more" + std::to_wstring(made) + L".exe",
            L"", target(made));
        ++made;
    }
    std::printf("fixture: %d keys in %.2f s\n", made, seconds_since(t0));

    double bestScan = 1e9, bestBare = 1e9;
    size_t findings = 0;
    uint64_t paths = 0;
    for (int r = 0; r < rounds; ++r) {
        TRegistryCleaner rc;
        rc.Places.MachineRoot = rc.Places.UserRoot = rc.Places.ClassesRoot = root;
        rc.Places.MachinePrefix = m;
        rc.Places.UserPrefix = u;
        rc.Places.ClassesPrefix = c;
        rc.FixedDrives = std::wstring(1, wchar_t(::towupper(dir.path()[0])));
        std::array<bool, RC_CATEGORY_COUNT + 1> all{};
        all.fill(true);
        WorkContext work = WorkContext::Unattended();
        auto start = std::chrono::steady_clock::now();
        rc.Search(all, work);
        bestScan = std::min(bestScan, seconds_since(start));
        findings = rc.Findings.size();

        paths = 0;
        start = std::chrono::steady_clock::now();
        bare_walk(root, scratch.path(), paths);
        bestBare = std::min(bestBare, seconds_since(start));
    }
    std::printf("search: %.3f s, %zu findings\n", bestScan, findings);
    std::printf("bare walk: %.3f s, %llu path values\n", bestBare, static_cast<unsigned long long>(paths));
    std::printf("ratio: %.2f (goal: at most 2)\n", bestScan / std::max(bestBare, 1e-6));
    return findings > 0 ? 0 : 1;
}
