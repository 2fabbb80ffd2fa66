// Keeps the test prefix's desktop open for the whole test run: Wine closes a desktop a
// moment after the last program with windows on it ends, and a test program starting in
// that moment would attach to a desktop on its way out. One hidden window is enough.
// Usage: zq_desktop_keeper READY-FILE. The file is written once the window exists; the
// program runs until the prefix's server ends it.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZqDesktopKeeper";
    if (!::RegisterClassExW(&wc)) return 3;
    // A top-level window (never shown), not a message-only one: only those hold the desktop.
    HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                    nullptr, wc.hInstance, nullptr);
    if (!window) return 4;
    HANDLE ready = ::CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 5;
    ::CloseHandle(ready);
    MSG m;
    while (::GetMessageW(&m, nullptr, 0, 0) > 0) ::DispatchMessageW(&m);
    return 0;
}
