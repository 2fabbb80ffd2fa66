// The hidden message window that carries synchronised calls into its thread.

#include "ui_sync.h"

#include "ui_component.h"

namespace zq::ui {

namespace {

constexpr UINT kRunCall = WM_APP + 0x51;

LRESULT CALLBACK SyncProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kRunCall) {
        const auto* fn = reinterpret_cast<const std::function<void()>*>(lp);
        // No exception may cross back into the window procedure.
        try {
            if (fn && *fn) (*fn)();
        } catch (...) {
            NoteSwallowedException(L"a synchronised call");
        }
        return 1;
    }
    return ::DefWindowProcW(h, msg, wp, lp);
}

struct ThreadSyncWindow {
    unique_hwnd hwnd;
    ThreadSyncWindow() {
        static const ATOM cls = [] {
            WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = SyncProc;
            wc.hInstance = ::GetModuleHandleW(nullptr);
            wc.lpszClassName = L"ZqSyncWindow";
            return ::RegisterClassExW(&wc);
        }();
        (void)cls;
        hwnd.reset(::CreateWindowExW(0, L"ZqSyncWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     ::GetModuleHandleW(nullptr), nullptr));
    }
};

} // namespace

HWND SyncWindowOfThisThread() {
    thread_local ThreadSyncWindow w;
    return w.hwnd.get();
}

bool Synchronize(HWND target, const std::function<void()>& fn) {
    if (!target) return false;
    DWORD_PTR res = 0;
    // No time-out: the caller waits for the tick like the class library does; a window
    // that disappears ends the wait with failure.
    if (!::SendMessageTimeoutW(target, kRunCall, 0, reinterpret_cast<LPARAM>(&fn), SMTO_NORMAL, 0xFFFFFFFF, &res))
        return false;
    return res == 1;
}

} // namespace zq::ui
