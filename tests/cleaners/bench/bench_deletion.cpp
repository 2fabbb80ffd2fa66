// Deletion benchmark: what a user waits for when the cleaners and the uninstaller delete many
// files below folders that others may write, against the bare call per file over an
// identical tree in the same run. The drive cleaner's deletion of a type scan's results
// against a DeleteFileW loop; its deletion with the recycle-bin option against a loop handing
// each file to the shell's recycle bin; the leftover deletion after an uninstall against a
// DeleteFileW loop. Prints the clock time of each (under Wine the work is the wineserver's,
// which the thread's processor time leaves out) and their ratio, best of the rounds.
// Usage: bench_deletion [folders=100] [files per folder=20] [folders to recycle=25] [rounds=3]
#include "nogui_DC.h"
#include "nogui_UninstallRun.h"
#include "work_context.h"

#include "bench_dc_type.h"
#include "test_support.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

bool make_file(const std::wstring& path) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(h, "junk", 4, &written, nullptr) && written == 4;
    ::CloseHandle(h);
    return ok;
}

// A tree of junk below `root`: folders of files with the same names in each, as caches and
// temp folders hold them. The files' paths, or nothing when the tree could not be made.
std::vector<std::wstring> make_tree(const std::wstring& root, int folders, int perFolder) {
    std::vector<std::wstring> files;
    ::CreateDirectoryW(root.c_str(), nullptr);
    for (int f = 0; f < folders; ++f) {
        const std::wstring folder = root + L"\\d" + std::to_wstring(f);
        ::CreateDirectoryW(folder.c_str(), nullptr);
        for (int n = 0; n < perFolder; ++n) {
            files.push_back(folder + L"\\junk_" + std::to_wstring(n) + L".tmp");
            if (!make_file(files.back())) return {};
        }
    }
    return files;
}

size_t files_left(const std::vector<std::wstring>& files) {
    return static_cast<size_t>(std::count_if(files.begin(), files.end(), [](const std::wstring& f) {
        return ::GetFileAttributesW(f.c_str()) != INVALID_FILE_ATTRIBUTES;
    }));
}

double seconds(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool recycle_bare(const std::wstring& file) {
    std::wstring list = file;
    list.append(2, L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = list.c_str();
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    return ::SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

// One measured way of deleting a tree against its bare loop: best times over the rounds.
// The engine's part times itself, so that what only readies its work (a scan) is left out.
using EngineRun = std::function<double(const std::wstring& root, const std::vector<std::wstring>& files)>;
struct Race {
    const char* What;
    double Engine = 1e9, Bare = 1e9;
    bool Complete = true;

    void Round(const std::wstring& base, int folders, int perFolder, const EngineRun& engine,
               const std::function<bool(const std::wstring& file)>& bare) {
        ::CreateDirectoryW(base.c_str(), nullptr);
        const std::wstring own = base + L"\\engine", plain = base + L"\\bare";
        const auto engineFiles = make_tree(own, folders, perFolder);
        const auto bareFiles = make_tree(plain, folders, perFolder);
        if (engineFiles.empty() || bareFiles.empty()) {
            Complete = false;
            return;
        }
        Bare = std::min(Bare, seconds([&] {
                            for (const auto& f : bareFiles) bare(f);
                        }));
        Engine = std::min(Engine, engine(own, engineFiles));
        if (files_left(engineFiles) != 0 || files_left(bareFiles) != 0) Complete = false;
    }
    void Print(int folders, int perFolder) const {
        std::printf("%s, %d files in %d folders: %.3f s, bare call per file %.3f s, ratio %.2f%s\n", What,
                    folders * perFolder, folders, Engine, Bare, Bare > 0 ? Engine / Bare : 0.0,
                    Complete ? "" : " (NOT ALL DELETED)");
    }
};

} // namespace

int main(int argc, char** argv) {
    const int folders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int perFolder = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const int recycleFolders = argc > 3 ? std::max(1, std::atoi(argv[3])) : 25;
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    zqtest::TempDir dir;

    const auto drive_cleaner = [&](bool recycle) -> EngineRun {
        return [&dir, recycle](const std::wstring& root, const std::vector<std::wstring>&) {
            TDriveCleaner dc;
            dc.Places.LocalAppData = dir / L"Users\\Bob\\AppData\\Local\\";
            dc.Places.UndeleteFolder = dir / L"none";
            dc.Options = TDC_Options();
            dc.Options.MultiUser = false;
            dc.Options.InUseCheckMode = 2;
            dc.Options.UseRecycleBin = recycle;
            const std::vector<TTreeData_DC_Type> types{Bench_EveryFileBelow(root + L"\\")};
            WorkContext work = WorkContext::Unattended();
            dc.ScanDriveCleanerTypes(types, work);
            return seconds([&] { dc.DeleteDriveCleanerFiles(types, 0, work); });
        };
    };
    const EngineRun leftovers = [](const std::wstring&, const std::vector<std::wstring>& files) {
        TUninstallRun run;
        run.LeftoverDeletePauseMs = 0;
        for (const auto& f : files) run.Leftovers.push_back({f, false, 4, true});
        WorkContext work = WorkContext::Unattended();
        return seconds([&] { run.DeleteCheckedLeftovers(work); });
    };
    const auto delete_bare = [](const std::wstring& f) { return ::DeleteFileW(f.c_str()) != FALSE; };

    Race cleaner{"drive cleaner deletion against DeleteFileW"};
    Race recycling{"drive cleaner recycling against SHFileOperationW to the recycle bin"};
    Race leftover{"uninstall leftover deletion against DeleteFileW"};
    for (int r = 0; r < rounds; ++r) {
        cleaner.Round(dir / (L"dc" + std::to_wstring(r)), folders, perFolder, drive_cleaner(false), delete_bare);
        recycling.Round(dir / (L"rb" + std::to_wstring(r)), recycleFolders, perFolder, drive_cleaner(true),
                        recycle_bare);
        leftover.Round(dir / (L"lo" + std::to_wstring(r)), folders, perFolder, leftovers, delete_bare);
    }
    cleaner.Print(folders, perFolder);
    recycling.Print(recycleFolders, perFolder);
    leftover.Print(folders, perFolder);
    return cleaner.Complete && recycling.Complete && leftover.Complete ? 0 : 1;
}
