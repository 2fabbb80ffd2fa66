// Taskbar progress through the shell's taskbar list.
#include "ui_taskbar.h"

#include "vurn_apptools2.h"

namespace zq::ui {

bool Taskbar_ProgressWanted(DWORD majorVersion, DWORD minorVersion) {
    return majorVersion > 6 || (majorVersion == 6 && minorVersion >= 1);
}

TTaskbarProgress::TTaskbarProgress(HWND window, uint64_t max)
    : window_(window ? ::GetAncestor(window, GA_ROOT) : nullptr), max_(max) {
    const AppSystemInfo& sys = App_System();
    if (!window_ || !Taskbar_ProgressWanted(sys.MajorVersion, sys.MinorVersion)) return;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                  list_.put_void())) ||
        FAILED(list_->HrInit())) {
        // Dropping the list on a failed creation or init makes Shown() false and turns every later
        // Show and the destructor into no-ops.
        list_.reset();
        return;
    }
    list_->SetProgressState(window_, TBPF_NORMAL);
    Show();
}

TTaskbarProgress::~TTaskbarProgress() {
    if (list_) list_->SetProgressState(window_, TBPF_NOPROGRESS);
}

void TTaskbarProgress::SetMax(uint64_t max) {
    max_ = max;
    Show();
}

void TTaskbarProgress::SetPosition(uint64_t position) {
    position_ = position;
    Show();
}

void TTaskbarProgress::Show() {
    // The position is clamped to the total, and a zero total is sent as 1: max 0 with position 5
    // shows 0 of 1, and max 100 with position 150 shows 100 of 100.
    if (list_) list_->SetProgressValue(window_, position_ < max_ ? position_ : max_, max_ ? max_ : 1);
}

} // namespace zq::ui
