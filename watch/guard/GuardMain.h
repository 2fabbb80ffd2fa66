// The guard program's run from its single-instance check to the end of its message loop.
#pragma once

#include <string>
#include <vector>

inline constexpr wchar_t GUARD_TITLE[] = L"Quorvane Tidewell 7";

// arguments: the command line without the program name. The result is the exit code.
int Guard_Main(const std::vector<std::wstring>& arguments);
