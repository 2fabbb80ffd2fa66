// A small program that tests start: "exit N", "sleep MS" or "cwd FILE" (writes its
// current folder into FILE, then exits 0). With ZQ_CHILD_RECORD naming a folder it first
// writes its arguments there, one per line, into a file of its own: a copy of it then
// stands in for a program that others start with arguments of their own.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

static void record_arguments(int argc, wchar_t** argv) {
    wchar_t folder[MAX_PATH];
    DWORD n = ::GetEnvironmentVariableW(L"ZQ_CHILD_RECORD", folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    std::wstring text;
    for (int i = 1; i < argc; ++i) text += std::wstring(argv[i]) + L"\n";
    // Written under a temporary name and renamed, so a reader never sees half a record.
    // Process ids come back: the clock keeps two starts apart.
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    const std::wstring base = std::wstring(folder) + L"\\" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                              std::to_wstring(now.QuadPart);
    HANDLE h = ::CreateFileW((base + L".part").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(h, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    ::CloseHandle(h);
    ::MoveFileExW((base + L".part").c_str(), (base + L".txt").c_str(), MOVEFILE_REPLACE_EXISTING);
}

int wmain(int argc, wchar_t** argv) {
    record_arguments(argc, argv);
    if (argc >= 3 && std::wcscmp(argv[1], L"exit") == 0) return std::wcstol(argv[2], nullptr, 10);
    if (argc >= 3 && std::wcscmp(argv[1], L"sleep") == 0) {
        ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
        return 0;
    }
    if (argc >= 3 && std::wcscmp(argv[1], L"cwd") == 0) {
        wchar_t cwd[MAX_PATH];
        DWORD n = ::GetCurrentDirectoryW(MAX_PATH, cwd);
        HANDLE h = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return 2;
        DWORD written = 0;
        ::WriteFile(h, cwd, n * sizeof(wchar_t), &written, nullptr);
        ::CloseHandle(h);
        return 0;
    }
    return 1;
}
