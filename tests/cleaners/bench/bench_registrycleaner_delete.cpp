// Registry cleaner deletion benchmark: N checked findings (keys with two sub-keys each)
// backed up and deleted through the engine's deletion, with the progress the page shows for
// every entry (its bar and the taskbar button), against a bare loop that for each key reads
// its tree, appends its lines to a file and deletes it (no backup that a kill leaves whole,
// no description, no checks). Prints the engine alone, what the page's progress adds, the
// bare loop and the ratio (goal: at most 2).
// Usage: bench_registrycleaner_delete [keys=4000] [rounds=1]
#include "Backup_Registry.h"
#include "Cleaner_PageShell.h"
#include "nogui_RC.h"
#include "ui_stdctrls.h"
#include "ui_taskbar.h"
#include "test_support.h"
#include "vurn_REG.h"
#include "work_context.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::wstring key_of(const std::wstring& base, int i) { return base + L"\\app" + std::to_wstring(i) + L".exe"; }

// Keys as an application leaves them: two values, and two sub-keys of one value each.
void make_keys(const std::wstring& base, int count) {
    for (int i = 0; i < count; ++i) {
        const std::wstring k = key_of(base, i);
        Reg_WriteString(HKEY_CURRENT_USER, k, L"", L"C:\\Gone\\Bench\\app" + std::to_wstring(i) + L".exe");
        Reg_WriteString(HKEY_CURRENT_USER, k, L"Path", L"C:\\Gone\\Bench");
        Reg_WriteInteger(HKEY_CURRENT_USER, k + L"\\Settings", L"Runs", i);
        Reg_WriteString(HKEY_CURRENT_USER, k + L"\\Shell", L"Verb", L"open");
    }
}

// The lines of a key's tree in a simple text form.
void read_tree(HKEY parent, const std::wstring& name, const std::wstring& full, std::wstring& text) {
    HKEY k = nullptr;
    if (::RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return;
    text += L"[" + full + L"]\r\n";
    wchar_t valueName[512];
    BYTE data[4096];
    for (DWORD i = 0;; ++i) {
        DWORD nameLen = 512, type = 0, size = sizeof(data);
        if (::RegEnumValueW(k, i, valueName, &nameLen, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        text += L"\"" + std::wstring(valueName, nameLen) + L"\"=";
        wchar_t hex[4];
        for (DWORD b = 0; b < size; ++b) {
            std::swprintf(hex, 4, L"%02X,", data[b]);
            text += hex;
        }
        text += L"\r\n";
    }
    text += L"\r\n";
    std::vector<std::wstring> subs;
    wchar_t sub[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = 256;
        if (::RegEnumKeyExW(k, i, sub, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subs.emplace_back(sub, len);
    }
    for (const std::wstring& s : subs) read_tree(k, s, full + L"\\" + s, text);
    ::RegCloseKey(k);
}

double bare_loop(const std::wstring& base, int count, const std::wstring& file) {
    const auto start = std::chrono::steady_clock::now();
    HANDLE out = ::CreateFileW(file.c_str(), FILE_APPEND_DATA, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HKEY parent = nullptr;
    ::RegOpenKeyExW(HKEY_CURRENT_USER, base.c_str(), 0, KEY_ALL_ACCESS, &parent);
    for (int i = 0; i < count; ++i) {
        const std::wstring name = L"app" + std::to_wstring(i) + L".exe";
        std::wstring text;
        read_tree(parent, name, L"HKEY_CURRENT_USER\\" + base + L"\\" + name, text);
        DWORD written = 0;
        ::WriteFile(out, text.data(), DWORD(text.size() * sizeof(wchar_t)), &written, nullptr);
        ::RegDeleteTreeW(parent, name.c_str());
        ::RegDeleteKeyW(parent, name.c_str());
    }
    ::RegCloseKey(parent);
    ::CloseHandle(out);
    return seconds_since(start);
}

// A window whose taskbar button shows the page's progress, as the main window's does.
struct ProgressWindow {
    HWND window = ::CreateWindowExW(0, L"STATIC", L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                    nullptr, nullptr);
    ~ProgressWindow() { ::DestroyWindow(window); }
};

// Seconds for the engine's deletion of every key (with the page's progress report per entry
// when `page`), or -1 when one was left.
double engine_delete(const std::wstring& base, int count, const std::wstring& folder, bool page) {
    TRegistryCleaner rc;
    for (int i = 0; i < count; ++i) {
        TTreeData_RC_Finding* f = rc.AddFinding(L"C:\\Gone\\Bench\\app" + std::to_wstring(i) + L".exe",
                                                L"app" + std::to_wstring(i) + L".exe", L"", key_of(base, i),
                                                HKEY_CURRENT_USER, rcCatAppPaths, 3);
        f->DeleteKey = true;
        f->DeleteRoot = HKEY_CURRENT_USER;
        f->DeleteKeyPath = key_of(base, i);
    }
    rc.BackupsFolder = folder;
    WorkContext work = WorkContext::Unattended();
    ProgressWindow shown;
    zq::ui::TProgressBar bar;
    std::unique_ptr<zq::ui::TTaskbarProgress> taskbar;
    if (page) {
        ::ShowWindow(shown.window, SW_SHOWNOACTIVATE);
        cleaner_shell::StartProgress(bar, taskbar, shown.window, count);
        // The page's sink (TCleanerPage::RunLong): the bar's position from every report.
        work.SetProgressSink([&](const WorkProgress& p) {
            if (p.Total > 0) cleaner_shell::SetProgress(bar, taskbar.get(), int(std::min(p.Done, p.Total) * uint64_t(bar.Max()) / p.Total));
        });
    }
    const auto start = std::chrono::steady_clock::now();
    const int handled = rc.DeleteRegistryFindings(work);
    const double seconds = seconds_since(start);
    if (handled != count || int(rc.KeysDeleted) != count) return -1;
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::max(10, std::atoi(argv[1])) : 4000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    zqtest::TempDir dir;
    double bestEngine = 1e9, bestPage = 1e9, bestBare = 1e9;
    for (int r = 0; r < rounds; ++r) {
        zqtest::ScratchKey engineKeys, pageKeys, bareKeys;
        make_keys(engineKeys.path(), keys);
        make_keys(pageKeys.path(), keys);
        make_keys(bareKeys.path(), keys);
        const double e = engine_delete(engineKeys.path(), keys, dir / (L"Backups" + std::to_wstring(r)), false);
        const double p = engine_delete(pageKeys.path(), keys, dir / (L"PageBackups" + std::to_wstring(r)), true);
        if (e < 0 || p < 0) {
            std::printf("the engine left keys it should have deleted\n");
            return 1;
        }
        bestEngine = std::min(bestEngine, e);
        bestPage = std::min(bestPage, p);
        bestBare = std::min(bestBare, bare_loop(bareKeys.path(), keys, dir / (L"bare" + std::to_wstring(r) + L".txt")));
    }
    std::printf("engine alone: %d keys backed up and deleted in %.3f s (%.3f ms a key)\n", keys, bestEngine,
                bestEngine * 1000 / keys);
    std::printf("with the page's progress per entry: %.3f s (%.3f ms a key; the page adds %.3f ms a key)\n", bestPage,
                bestPage * 1000 / keys, (bestPage - bestEngine) * 1000 / keys);
    std::printf("bare loop: read, append, delete in %.3f s (%.3f ms a key)\n", bestBare, bestBare * 1000 / keys);
    std::printf("ratio: %.2f (engine with the page's progress %.3f s against bare loop %.3f s; goal: at most 2)\n",
                bestPage / std::max(bestBare, 1e-6), bestPage, bestBare);
    return 0;
}
