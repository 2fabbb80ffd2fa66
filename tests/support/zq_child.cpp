// A small program that tests start: "exit N", "sleep MS" or "cwd FILE" (writes its
// current folder into FILE, then exits 0).
#include <windows.h>

#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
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
