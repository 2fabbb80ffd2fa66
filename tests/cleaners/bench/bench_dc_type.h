// The drive cleaner's type that the benchmarks scan: every file below one folder, as dc.ini
// would give it.
#pragma once

#include "nogui_DC.h"

#include <string>

inline TTreeData_DC_Type Bench_EveryFileBelow(const std::wstring& root) {
    TTreeData_DC_Type t;
    t.SectionName = L"Benchmark";
    t.ID = 3;
    t.Index = 1;
    t.Dirs = {root};
    t.Filters = {L"*.*"};
    t.Recurse = {true};
    t.RemoveEmptySubDirs = {false};
    t.DontAddTo_ManualScan_IgnoreThisFolders = {false};
    return t;
}
