// A drive-cleaner engine whose every place is a scratch folder or key, and small helpers
// to lay out file trees for it.
#pragma once

#include "nogui_DC.h"
#include "test_support.h"
#include "work_context.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace zqtest {

inline void touch(const std::wstring& p, const std::string& content = "x") {
    make_dirs(p.substr(0, p.rfind(L'\\')));
    ASSERT_TRUE(write_file(p, content)) << testing::PrintToString(p);
}

inline bool exists(const std::wstring& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Sets the last-write time to that many minutes before now.
inline bool age_file(const std::wstring& p, uint64_t minutes) {
    HANDLE h = ::CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
    t.QuadPart -= minutes * 600000000ull;
    const FILETIME then{t.LowPart, t.HighPart};
    const BOOL ok = ::SetFileTime(h, nullptr, nullptr, &then);
    ::CloseHandle(h);
    return ok;
}

// The engine with its places in a scratch folder: program data, profiles and the Windows
// folders lie below the folder, the type check states below a scratch key.
struct DcFixture : testing::Test {
    TempDir dir;
    ScratchKey key;
    TDriveCleaner dc;
    std::atomic<bool> stop{false};
    WorkContext work = WorkContext::Unattended();

    DcFixture() {
        work.SetStopFlag(&stop);
        TDriveCleanerPlaces& p = dc.Places;
        make_dirs(dir / L"program\\data");
        p.DefinitionsFile = dir / L"program\\data\\dc.ini";
        p.FileExceptionsFile = dir / L"program\\data\\DC-Files2.txt";
        p.FolderExceptionsFile = dir / L"program\\data\\DC-Folders2.txt";
        p.ReportFile = dir / L"program\\DC_export.txt";
        p.UndeleteFolder = dir / L"program";  // no engine there unless a test puts one
        p.TypesRoot = key.root();
        p.TypesKey = key.sub(L"dc-types");
        p.LocalAppData = dir / L"Users\\Bob\\AppData\\Local\\";
        p.RoamingAppData = dir / L"Users\\Bob\\AppData\\Roaming\\";
        p.WindowsFolder = dir / L"Windows";
        p.SystemFolder = dir / L"Windows\\System32";
        p.WindowsTempFolder = dir / L"Windows\\TEMP";
        p.UserTempFolder = dir / L"Users\\Bob\\AppData\\Local\\Temp";
        p.ProgramData = dir / L"ProgramData";
        p.TempVariable = p.UserTempFolder;
        p.TmpVariable = p.UserTempFolder;
        p.DriverSetupFolders = {dir / L"NVIDIA\\DisplayDriver\\", dir / L"ATI\\Support\\"};
        make_dirs(p.LocalAppData);
        dc.Options.InUseCheckMode = 2;
    }

    // One type of one folder entry, as dc.ini would give it.
    static TTreeData_DC_Type type(int32_t id, int32_t index, std::vector<std::wstring> dirs,
                                  std::vector<std::wstring> filters, bool recurse = true) {
        TTreeData_DC_Type t;
        t.SectionName = L"Type " + std::to_wstring(id);
        t.ID = id;
        t.Index = index;
        t.Dirs = std::move(dirs);
        t.Filters = std::move(filters);
        t.Recurse.assign(t.Dirs.size(), recurse);
        t.RemoveEmptySubDirs.assign(t.Dirs.size(), false);
        t.DontAddTo_ManualScan_IgnoreThisFolders.assign(t.Dirs.size(), false);
        return t;
    }

    std::vector<std::wstring> found() const {
        std::vector<std::wstring> paths;
        for (const auto& r : dc.Results) paths.push_back(r.FullPath);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    const TTreeData_DC_File* result(const std::wstring& path) const {
        for (const auto& r : dc.Results)
            if (r.FullPath == path) return &r;
        return nullptr;
    }
};

inline std::vector<std::wstring> sorted(std::vector<std::wstring> v) {
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace zqtest
