// The progress of a page's long work on the taskbar button of the window that holds it.
// The taskbar list exists from Windows 7 (6.1) on; elsewhere the indicator does nothing.
#pragma once

#include "ui_com.h"

#include <windows.h>
#include <shobjidl.h>

#include <cstdint>

namespace zq::ui {

// Whether the system's version has the taskbar progress: 6.1 and every later one (10.0
// included, whose minor number is 0).
bool Taskbar_ProgressWanted(DWORD majorVersion, DWORD minorVersion);

class TTaskbarProgress {
public:
    // A normal progress at 0 of `max` on the button of the top-level window of `window`,
    // when the running system is one that has it (and its taskbar list can be made).
    TTaskbarProgress(HWND window, uint64_t max);
    // The button loses its progress.
    ~TTaskbarProgress();
    TTaskbarProgress(const TTaskbarProgress&) = delete;
    TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;

    void SetMax(uint64_t max);
    void SetPosition(uint64_t position);
    uint64_t Max() const { return max_; }
    uint64_t Position() const { return position_; }
    // Whether the button shows it (false where the system has no taskbar list).
    bool Shown() const { return static_cast<bool>(list_); }

private:
    void Show();

    HWND window_ = nullptr;
    ComScope com_;
    com_ptr<ITaskbarList3> list_;
    uint64_t max_ = 0;
    uint64_t position_ = 0;
};

} // namespace zq::ui
