// Waits for a top-level window of a class, saves a picture of it as shown on the screen,
// then asks it to close: lets the run script show the program without a display and end.
// Usage: zq_snap.exe <window class> <png file> [timeout ms]
#include "ui_testhooks.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

BOOL CALLBACK PrintWindowName(HWND w, LPARAM) {
    wchar_t cls[128] = {}, title[256] = {};
    ::GetClassNameW(w, cls, 128);
    ::GetWindowTextW(w, title, 256);
    std::fwprintf(stderr, L"window: %ls \"%ls\" %d\n", cls, title, ::IsWindowVisible(w) ? 1 : 0);
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring windowClass = argv[1];
    const std::wstring png = argv[2];
    const DWORD timeout = argc > 3 ? static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)) : 120000;
    const ULONGLONG start = ::GetTickCount64();
    HWND window = nullptr;
    while (!(window = ::FindWindowW(windowClass.c_str(), nullptr)) || !::IsWindowVisible(window)) {
        if (::GetTickCount64() - start > timeout) {
            // Name the windows that stand there instead (a message box, say).
            ::EnumWindows(PrintWindowName, 0);
            return 3;
        }
        ::Sleep(200);
    }
    ::Sleep(2000); // the first paint, skin and page included
    ::SetForegroundWindow(window);
    ::Sleep(300);
    const bool saved = zq::ui::testhooks::CaptureFromScreen(window).SaveToPng(png);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    return saved ? 0 : 4;
}
