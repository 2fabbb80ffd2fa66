// A drive-cleaner engine whose every place is a scratch folder or key, and small helpers
// to lay out file trees for it.
#pragma once

#include "nogui_DC.h"
#include "link_test_support.h"
#include "test_support.h"
#include "win_handles.h"
#include "work_context.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <cwchar>
#include <vector>

namespace zqtest {

inline void touch(const std::wstring& p, const std::string& content = "x") {
    make_dirs(p.substr(0, p.rfind(L'\\')));
    ASSERT_TRUE(write_file(p, content)) << testing::PrintToString(p);
}

inline bool exists(const std::wstring& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline constexpr uint64_t kFileTimeMinute = 600000000ull;  // in 100-ns units

// Sets the last-write time to `ticks` (100-ns units) before the moment `from` (UTC).
inline bool write_time_before(const std::wstring& p, const FILETIME& from, uint64_t ticks) {
    zq::unique_file h(::CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!h) return false;
    ULARGE_INTEGER t{{from.dwLowDateTime, from.dwHighDateTime}};
    t.QuadPart -= ticks;
    const FILETIME then{t.LowPart, t.HighPart};
    return ::SetFileTime(h.get(), nullptr, nullptr, &then) != FALSE;
}

// Sets the last-write time to that many minutes before now.
inline bool age_file(const std::wstring& p, uint64_t minutes) {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return write_time_before(p, now, minutes * kFileTimeMinute);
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

// The dc.ini the build puts into the program folder.
inline std::wstring shipped_definitions() {
    const char* out = std::getenv("ZQ_OUT_DIR");
    if (!out || !*out) return {};
    std::wstring file = L"Z:";
    for (const char* p = out; *p; ++p) file.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
    return file + L"\\data\\dc.ini";
}

inline std::vector<std::wstring> sorted(std::vector<std::wstring> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A drive letter of the test's own for a folder: Wine finds its drives as links in the
// prefix's "dosdevices", so one is made there (and removed again).
// Wine names an open file's place from a table of its drives that each process reads again
// only once a second: for up to a second after the link is gone, a folder that takes the
// mapped folder's place on the disk (a later test's new folder often gets its freed number)
// reads as that drive's root, and the program rightly refuses to act in a folder that seems
// to lie elsewhere. Likewise a new drive is there only once the table names it: until then
// a walk from the drive's root reads the folders below as lying on the drive they are on
// for the host. The drive comes and goes only once the table says so.
//
// That table is each process's own: another test program in the same prefix may still hold
// one, up to a second old, that names the mapped folder as the drive's root. Once the drive
// is gone the folder is therefore put aside rather than deleted with the test's folder, so
// that no folder of that program gets its number meanwhile and seems to lie on the drive.
// What ended programs put aside goes when the next drive is mapped.
class MappedDriveLetter {
public:
    explicit MappedDriveLetter(const std::wstring& target) : target_(target) {
        RemoveWhatEndedProgramsPutAside();
        wchar_t prefix[MAX_PATH];
        const DWORD n = ::GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
        if (n == 0 || n >= MAX_PATH || prefix[0] != L'/') return;
        wchar_t letter = 0;
        for (wchar_t l = L'Q'; l <= L'Y' && !letter; ++l) {
            const std::wstring root = std::wstring(1, l) + L":\\";
            if (::GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES &&
                ::GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR)
                letter = l;
        }
        if (!letter) return;
        link_ = std::wstring(prefix, n) + L"/dosdevices/" + static_cast<wchar_t>(letter - L'A' + L'a') + L":";
        drive_ = std::wstring(1, letter) + L":\\";
        if (!detail::run_host("/bin/ln", L"-s -- \"" + detail::host_path(target) + L"\" \"" + link_ + L"\"") ||
            !wait_for([&] { return ::GetFileAttributesW(drive_.c_str()) != INVALID_FILE_ATTRIBUTES && SeenAsDriveRoot(); }))
            drive_.clear();
    }
    ~MappedDriveLetter() {
        if (!Unmap() || drive_.empty()) return;
        static std::atomic<unsigned> serial{0};
        const std::wstring aside = AsideFolder() + L"\\" + ProcessTag(::GetCurrentProcess(), ::GetCurrentProcessId()) +
                                   L"-" + std::to_wstring(serial++);
        make_dirs(AsideFolder());
        ::MoveFileExW(target_.c_str(), aside.c_str(), 0);
    }
    MappedDriveLetter(const MappedDriveLetter&) = delete;
    MappedDriveLetter& operator=(const MappedDriveLetter&) = delete;

    // "X:\", or empty when no drive could be mapped here.
    const std::wstring& Drive() const { return drive_; }
    // Takes the drive away; true once the system no longer finds it.
    bool Unmap() {
        if (link_.empty()) return true;
        if (!detail::run_host("/bin/rm", L"-f -- \"" + link_ + L"\"")) return false;
        link_.clear();
        return drive_.empty() ||
               wait_for([&] { return ::GetFileAttributesW(drive_.c_str()) == INVALID_FILE_ATTRIBUTES && !SeenAsDriveRoot(); });
    }

private:
    static std::wstring AsideFolder() {
        wchar_t temp[MAX_PATH];
        const DWORD n = ::GetTempPathW(MAX_PATH, temp);
        return std::wstring(temp, n > 0 && n < MAX_PATH ? n : 0) + L"zq-unmapped-drives";
    }
    // A process by its number and its start, as numbers come again.
    static std::wstring ProcessTag(HANDLE process, DWORD pid) {
        FILETIME created{}, exited{}, kernel{}, user{};
        ::GetProcessTimes(process, &created, &exited, &kernel, &user);
        return std::to_wstring(pid) + L"-" +
               std::to_wstring((static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    }
    static void RemoveWhatEndedProgramsPutAside() {
        WIN32_FIND_DATAW data{};
        zq::unique_find list(::FindFirstFileW((AsideFolder() + L"\\*").c_str(), &data));
        if (!list) return;
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const DWORD pid = static_cast<DWORD>(std::wcstoul(name.c_str(), nullptr, 10));
            zq::unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
            DWORD code = 0;
            if (process && ::GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE &&
                name.rfind(ProcessTag(process.get(), pid) + L"-", 0) == 0)
                continue;
            TempDir::remove_tree(AsideFolder() + L"\\" + name);
        } while (::FindNextFileW(list.get(), &data));
    }

    // The mapped folder still reads as a drive's root through a handle of its own.
    bool SeenAsDriveRoot() const {
        zq::unique_file folder(::CreateFileW(target_.c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!folder) return false;
        std::vector<BYTE> buffer(sizeof(FILE_NAME_INFO) + MAX_PATH * 2 * sizeof(wchar_t));
        if (!::GetFileInformationByHandleEx(folder.get(), FileNameInfo, buffer.data(), static_cast<DWORD>(buffer.size())))
            return false;
        const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
        return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t)) == L"\\";
    }

    std::wstring target_, link_, drive_;
};

} // namespace zqtest
