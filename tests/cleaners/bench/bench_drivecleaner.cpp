// Drive cleaner benchmark: the engine's type scan of one type over a tree of files against
// a bare FindFirstFileExW walk (basic information level, large fetches) of the same tree in
// the same run. Prints the best processor time of each (the thread's own, which a busy
// machine does not stretch) and their ratio, and the clock times beside them. The in-use
// test opens every file and is an option of its own: the scan with it follows on lines of
// its own, against the bare walk and against the least that test must do: the bare walk
// with an exclusive open and close of every file it finds (the test's own open).
// Usage: bench_drivecleaner [folders=5000] [files per folder=20] [rounds=3]
#include "nogui_DC.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "bench_dc_type.h"
#include "test_support.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// User and kernel time of the calling thread in seconds.
double thread_seconds() {
    FILETIME created, ended, kernel, user;
    if (!::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
    const auto value = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return value(kernel) + value(user);
}

// Clock and processor seconds of one measured piece.
struct Timing {
    double Clock = 1e9, Cpu = 1e9;
    template <typename Fn>
    void Best(Fn&& fn) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = thread_seconds();
        fn();
        Cpu = std::min(Cpu, thread_seconds() - cpu);
        Clock = std::min(Clock, seconds_since(start));
    }
};

// Every folder listed once (basic information level, large fetches); onFile(folder, data)
// for each file.
template <typename OnFile>
void walk(const std::wstring& folder, OnFile&& onFile) {
    WIN32_FIND_DATAW d;
    HANDLE h = ::FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (d.cFileName[0] != L'.' && !(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                walk(folder + d.cFileName + L"\\", onFile);
        } else {
            onFile(folder, d);
        }
    } while (::FindNextFileW(h, &d));
    ::FindClose(h);
}

// The least a scan must do: list every folder once and keep each file's name and size.
void bare_walk(const std::wstring& folder, size_t& files, uint64_t& bytes) {
    walk(folder, [&](const std::wstring&, const WIN32_FIND_DATAW& d) {
        ++files;
        bytes += (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    });
}

// The bare walk, and each file found opened for exclusive access and closed again, as the
// in-use test must do for every file.
void walk_and_open(const std::wstring& folder, size_t& files, size_t& opened) {
    walk(folder, [&](const std::wstring& in, const WIN32_FIND_DATAW& d) {
        ++files;
        HANDLE file = ::CreateFileW((in + d.cFileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ++opened;
            ::CloseHandle(file);
        }
    });
}

bool make_file(const std::wstring& path) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(h, "waste", 5, &written, nullptr) && written == 5;
    ::CloseHandle(h);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const int folders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    const int perFolder = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    zqtest::TempDir dir;
    const std::wstring root = dir / L"tree\\";
    ::CreateDirectoryW(root.c_str(), nullptr);
    // Folders in groups of a hundred, as caches and temp folders grow.
    for (int f = 0; f < folders; ++f) {
        const std::wstring group = root + L"g" + std::to_wstring(f / 100) + L"\\";
        if (f % 100 == 0) ::CreateDirectoryW(group.c_str(), nullptr);
        const std::wstring folder = group + L"f" + std::to_wstring(f) + L"\\";
        ::CreateDirectoryW(folder.c_str(), nullptr);
        for (int n = 0; n < perFolder; ++n)
            if (!make_file(folder + L"cache_" + std::to_wstring(n) + L".tmp")) {
                std::printf("cannot make the fixture\n");
                return 2;
            }
    }
    const size_t expected = static_cast<size_t>(folders) * static_cast<size_t>(perFolder);

    TDriveCleaner dc;
    TDriveCleanerPlaces& p = dc.Places;
    p.LocalAppData = dir / L"Users\\Bob\\AppData\\Local\\";
    p.UndeleteFolder = dir / L"none";
    const std::vector<TTreeData_DC_Type> types{Bench_EveryFileBelow(root)};
    const auto scan = [&](int inUseMode) {
        dc.Options = TDC_Options();
        dc.Options.MultiUser = false;
        dc.Options.InUseCheckMode = inUseMode;
        WorkContext work = WorkContext::Unattended();
        dc.ScanDriveCleanerTypes(types, work);
    };
    // The shared folder walk alone, to tell the walk's cost from the engine's tests.
    const auto shared_walk = [&] {
        size_t files = 0;
        FileEnumCallback callback;
        callback.DotFiles = true;
        callback.OnFile = [&](const std::wstring&, const WIN32_FIND_DATAW&, LPARAM) { ++files; };
        WorkContext work = WorkContext::Unattended();
        Folder_EnumerateFilesEx(callback, root, L"*.*", work);
    };
    Timing engine, bare, walk;
    size_t engineRows = 0, bareRows = 0;
    for (int r = 0; r < rounds; ++r) {
        bare.Best([&] {
            size_t files = 0;
            uint64_t bytes = 0;
            bare_walk(root, files, bytes);
            bareRows = files;
        });
        // The page empties the list before it scans: the last round's results are not this one's cost.
        dc.Results_Clear();
        engine.Best([&] { scan(2); });
        engineRows = dc.Results.size();
        walk.Best(shared_walk);
    }
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("files %zu in %d folders: type scan %.3f s (%zu found), bare walk %.3f s (%zu files), ratio %.2f "
                "(processor time; by the clock %.3f s and %.3f s, %.2f)\n",
                expected, folders, engine.Cpu, engineRows, bare.Cpu, bareRows, ratio(engine.Cpu, bare.Cpu),
                engine.Clock, bare.Clock, ratio(engine.Clock, bare.Clock));
    std::printf("of it the shared folder walk alone: %.3f s (by the clock %.3f s)\n", walk.Cpu, walk.Clock);
    // The scan with the in-use test alternates with its floor, best of the rounds for each.
    Timing inUse, opening;
    size_t inUseRows = 0, openedFiles = 0;
    for (int r = 0; r < rounds; ++r) {
        opening.Best([&] {
            size_t files = 0;
            openedFiles = 0;
            walk_and_open(root, files, openedFiles);
        });
        dc.Results_Clear();
        inUse.Best([&] { scan(0); });
        inUseRows = dc.Results.size();
    }
    // Under Wine every open and close is work of the wineserver, which the thread's processor
    // time leaves out: the clock tells what the user waits.
    std::printf("with the in-use test of every file: type scan %.3f s (%zu found), %.2f times the bare walk "
                "(processor time; by the clock %.3f s, ratio %.2f)\n",
                inUse.Cpu, inUseRows, ratio(inUse.Cpu, bare.Cpu), inUse.Clock, ratio(inUse.Clock, bare.Clock));
    std::printf("floor of the in-use test: the bare walk opening each of its files for exclusive access and closing "
                "it again, %zu opened: %.3f s by the clock (processor time %.3f s); type scan with the in-use test "
                "%.3f s by the clock, ratio %.2f against that floor\n",
                openedFiles, opening.Clock, opening.Cpu, inUse.Clock, ratio(inUse.Clock, opening.Clock));
    return engineRows == expected && bareRows == expected && inUseRows == expected && openedFiles == expected ? 0 : 1;
}
