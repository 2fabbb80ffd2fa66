// Running a call on the user-interface thread from a worker and waiting for it (the
// class library's "synchronize"): each UI thread owns one hidden message window.
#pragma once

#include <windows.h>

#include <functional>

namespace zq::ui {

// The calling thread's synchronisation window (made on first use; lives until the
// thread ends). Call on the user-interface thread.
HWND SyncWindowOfThisThread();
// Runs fn on the thread that owns target and waits until it returned. False when the
// target window is gone (the call did not run).
bool Synchronize(HWND target, const std::function<void()>& fn);

} // namespace zq::ui
