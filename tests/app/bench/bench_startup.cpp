// Start-up benchmark: ZQ7.exe from its start until its main window is shown and has painted
// once, against its floor: a stand-in (this program again) that loads the same system
// libraries ZQ7.exe imports and shows one window of the main window's size. Both start the
// same way and are waited for the same way; rounds alternate which starts first after a warm
// start of each, and the medians are compared.
// Usage: bench_startup ZQ7.exe [rounds=7]
// (bench_startup --stand-in ZQ7.exe WIDTH HEIGHT is the stand-in itself.)
#include "win_handles.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kMainClass[] = L"TForm_BM7";
constexpr wchar_t kStandInClass[] = L"ZQStartupStandIn";

// A path as the build names it (/work/...) in the form Windows programs take.
std::wstring WindowsPath(std::wstring path) {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (!path.empty() && path.front() == L'\\' && (path.size() < 2 || path[1] != L'\\')) path = L"Z:" + path;
    return path;
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

// The names of the libraries a program imports (its import directory, read from the file).
std::vector<std::wstring> ImportsOf(const std::wstring& exe) {
    std::vector<std::wstring> names;
    zq::unique_file file(::CreateFileW(exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return names;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > (64 << 20)) return names;
    std::vector<BYTE> bytes(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size())
        return names;
    auto at = [&](size_t offset, size_t length) { return offset + length <= bytes.size() ? bytes.data() + offset : nullptr; };
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(at(0, sizeof(IMAGE_DOS_HEADER)));
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return names;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(at(static_cast<size_t>(dos->e_lfanew), sizeof(IMAGE_NT_HEADERS)));
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE) return names;
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const auto* sections = IMAGE_FIRST_SECTION(nt);
    auto fileOffset = [&](DWORD rva) -> std::optional<size_t> {
        for (WORD s = 0; s < nt->FileHeader.NumberOfSections; ++s) {
            const IMAGE_SECTION_HEADER& h = sections[s];
            if (rva >= h.VirtualAddress && rva < h.VirtualAddress + std::max(h.Misc.VirtualSize, h.SizeOfRawData))
                return static_cast<size_t>(rva - h.VirtualAddress) + h.PointerToRawData;
        }
        return std::nullopt;
    };
    const auto first = fileOffset(dir.VirtualAddress);
    if (!first) return names;
    for (size_t offset = *first;; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(offset, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
        if (!d || d->Name == 0) break;
        const auto name = fileOffset(d->Name);
        if (!name || !at(*name, 1)) continue;
        std::wstring n;
        for (size_t i = *name; i < bytes.size() && bytes[i]; ++i) n.push_back(static_cast<wchar_t>(bytes[i]));
        names.push_back(n);
    }
    return names;
}

LRESULT CALLBACK StandInProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        ::FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// The floor: the system libraries of the program (those not in its own folder) loaded, one
// window of its size shown, messages handled until it is closed.
int StandIn(const std::wstring& exe, int width, int height) {
    const std::wstring own = FolderOf(exe) + L"\\";
    for (const std::wstring& name : ImportsOf(exe))
        if (::GetFileAttributesW((own + name).c_str()) == INVALID_FILE_ATTRIBUTES) ::LoadLibraryW(name.c_str());
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = StandInProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kStandInClass;
    if (!::RegisterClassExW(&wc)) return 2;
    HWND hwnd = ::CreateWindowExW(0, kStandInClass, L"Stand-in", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd) return 2;
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}

struct Search {
    DWORD Pid;
    const wchar_t* Class;
    HWND Found;
};

BOOL CALLBACK FindShown(HWND h, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    wchar_t name[64] = {};
    if (pid != s->Pid || !::IsWindowVisible(h) || !::GetClassNameW(h, name, 64) || std::wcscmp(name, s->Class) != 0)
        return TRUE;
    s->Found = h;
    return FALSE;
}

struct Run {
    double Seconds = -1;  // start until shown and painted once; negative when it failed
    RECT Window{};
};

// Starts the command line and waits until a visible top-level window of the class is there
// and has no part left to paint; then closes it and waits for the program's end.
Run Measure(const std::wstring& exe, std::wstring commandLine, const wchar_t* windowClass) {
    Run run;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const auto start = std::chrono::steady_clock::now();
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, FolderOf(exe).c_str(),
                          &si, &pi)) {
        std::printf("cannot start %ls (error %lu)\n", commandLine.c_str(), ::GetLastError());
        return run;
    }
    zq::unique_handle process(pi.hProcess), thread(pi.hThread);
    Search search{pi.dwProcessId, windowClass, nullptr};
    // Shown: looked for whenever this thread wakes, at the latest every millisecond or two.
    const DWORD limitMs = 120000;
    const DWORD begun = ::GetTickCount();
    // One wait of a millisecond for the program, with our own messages answered; false (and
    // the program ended) when it ended by itself or took longer than the limit.
    const auto waitedOn = [&](const char* failure) {
        HANDLE h = process.get();
        if (::MsgWaitForMultipleObjects(1, &h, FALSE, 1, QS_ALLINPUT) == WAIT_OBJECT_0 ||
            ::GetTickCount() - begun > limitMs) {
            std::printf("%ls %s\n", commandLine.c_str(), failure);
            ::TerminateProcess(process.get(), 99);
            return false;
        }
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        return true;
    };
    while (!search.Found) {
        ::EnumWindows(FindShown, reinterpret_cast<LPARAM>(&search));
        if (search.Found) break;
        if (!waitedOn("ended or showed no window")) return run;
    }
    // Painted: no part of the window waits for its paint any more (looked at as often as
    // the window was looked for).
    while (::GetUpdateRect(search.Found, nullptr, FALSE) && ::IsWindow(search.Found))
        if (!waitedOn("ended or never painted its window")) return run;
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::GetWindowRect(search.Found, &run.Window);
    ::PostMessageW(search.Found, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
        std::printf("%ls did not end after its window was closed\n", commandLine.c_str());
        ::TerminateProcess(process.get(), 99);
        ::WaitForSingleObject(process.get(), 10000);
    }
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 5 && std::wcscmp(argv[1], L"--stand-in") == 0)
        return StandIn(WindowsPath(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]));
    if (argc < 2) {
        std::printf("usage: bench_startup ZQ7.exe [rounds=7]\n");
        return 2;
    }
    const std::wstring zq7 = WindowsPath(argv[1]);
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 7;
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::printf("floor: a stand-in loading the system libraries ZQ7.exe imports and showing one window of the main "
                "window's size; both timed from their start until the window is shown and painted once\n");

    // Warm starts (not counted): the prefix's first start of each, and the main window's size.
    const Run warm = Measure(zq7, L"\"" + zq7 + L"\"", kMainClass);
    if (warm.Seconds < 0) return 1;
    const int width = warm.Window.right - warm.Window.left, height = warm.Window.bottom - warm.Window.top;
    const std::wstring standIn = L"\"" + std::wstring(self) + L"\" --stand-in \"" + zq7 + L"\" " +
                                 std::to_wstring(width) + L" " + std::to_wstring(height);
    if (Measure(self, standIn, kStandInClass).Seconds < 0) return 1;

    std::vector<double> program, floor;
    for (int r = 0; r < rounds; ++r) {
        for (int side = 0; side < 2; ++side) {
            const bool zqSide = (side == 0) == (r % 2 == 0);
            const Run run = zqSide ? Measure(zq7, L"\"" + zq7 + L"\"", kMainClass) : Measure(self, standIn, kStandInClass);
            if (run.Seconds < 0) return 1;
            (zqSide ? program : floor).push_back(run.Seconds);
        }
        std::printf("round %d: ZQ7 %.0f ms, stand-in %.0f ms\n", r + 1, program.back() * 1000, floor.back() * 1000);
    }
    const double p = Median(program), f = Median(floor);
    std::printf("start until the main window (%dx%d) is shown and painted: ZQ7 %.0f ms, floor %.0f ms (medians of %d); "
                "ratio %.2f\n",
                width, height, p * 1000, f * 1000, rounds, f > 0 ? p / f : 0.0);
    return 0;
}
