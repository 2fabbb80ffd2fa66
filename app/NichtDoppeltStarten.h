// Single instance of the main program: the named mutex "Quorvane_ZQ7", held until the
// program ends.
#pragma once

#include "win_handles.h"

#include <string>

class TSingleInstance {
public:
    // Creates the mutex with initial ownership; FirstInstance() is false when the
    // name existed already (another instance runs).
    explicit TSingleInstance(const std::wstring& name);
    bool FirstInstance() const { return first_; }

private:
    zq::unique_handle mutex_;
    bool first_ = false;
};
