// Leftover benchmark: the uninstall run's leftover hunt over a program folder tree (every
// folder watched, as after an uninstaller that deleted a file in each) and its key-gone
// probe over the Uninstall entries, against a bare FindFirstFileExW walk and a bare
// RegEnumKeyExW + RegQueryValueExW loop over the same places, in the same run. Each pair has
// a line of its own: the probe opens every key by its full path where the loop enumerates,
// so their sum would tell nothing about either.
// Usage: bench_leftovers [files=50000] [keys=5000] [rounds=5]
#include "nogui_UninstallRun.h"
#include "vurn_REG.h"
#include "win_handles.h"
#include "work_context.h"

#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The least a hunt must do: every folder opened, every file's path kept with its size.
struct FoundFile {
    std::wstring Path;
    uint64_t Size = 0;
};

void bare_walk(const std::wstring& folder, std::vector<FoundFile>& found) {
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileExW((folder + L"\\*.*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                            nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return;
    do {
        if (fd.cFileName[0] == L'.' && (fd.cFileName[1] == 0 || (fd.cFileName[1] == L'.' && fd.cFileName[2] == 0)))
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) bare_walk(folder + L"\\" + fd.cFileName, found);
        } else {
            found.push_back({folder + L"\\" + fd.cFileName,
                             (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow});
        }
    } while (::FindNextFileW(find.get(), &fd));
}

size_t bare_keys(const std::wstring& path) {
    zq::unique_hkey parent;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, parent.put()) != ERROR_SUCCESS) return 0;
    size_t present = 0;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = 256;
        if (::RegEnumKeyExW(parent.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        zq::unique_hkey k;
        if (::RegOpenKeyExW(parent.get(), name, 0, KEY_READ, k.put()) != ERROR_SUCCESS) continue;
        if (::RegQueryValueExW(k.get(), L"UninstallString", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            ++present;
    }
    return present;
}

} // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::max(10, std::atoi(argv[1])) : 50000;
    const int keys = argc > 2 ? std::max(10, std::atoi(argv[2])) : 5000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    zqtest::TempDir dir;
    zqtest::ScratchKey key;
    const std::wstring pf = dir / L"Program Files";
    ::CreateDirectoryW(pf.c_str(), nullptr);

    // Programs of 10 folders with 100 files each (the last program takes the rest).
    TUninstallRun run;
    run.Places = {};
    run.Places.ProgramFiles = pf;
    run.Places.Common = pf + L"\\Common Files";
    run.Places.WindowsFolder = dir / L"Windows";
    run.Places.SystemFolder = dir / L"Windows\\System32";
    std::vector<std::wstring> watched;
    const std::string content(100, 'x');
    for (int made = 0, program = 0; made < files; ++program) {
        const std::wstring app = pf + L"\\Program " + std::to_wstring(program);
        ::CreateDirectoryW(app.c_str(), nullptr);
        watched.push_back(app);
        for (int sub = 0; sub < 10 && made < files; ++sub) {
            const std::wstring folder = app + L"\\Folder " + std::to_wstring(sub);
            ::CreateDirectoryW(folder.c_str(), nullptr);
            watched.push_back(folder);
            for (int f = 0; f < 100 && made < files; ++f, ++made)
                zqtest::write_file(folder + L"\\file" + std::to_wstring(f) + L".dat", content);
        }
    }
    const std::wstring uninstall = key.sub(L"Uninstall");
    std::vector<std::wstring> entryKeys;
    for (int i = 0; i < keys; ++i) {
        entryKeys.push_back(uninstall + L"\\{" + std::to_wstring(100000 + i) + L"-PROGRAM}");
        Reg_WriteString(HKEY_CURRENT_USER, entryKeys.back(), L"DisplayName", L"Program " + std::to_wstring(i));
        if (i % 2) Reg_WriteString(HKEY_CURRENT_USER, entryKeys.back(), L"UninstallString", L"x.exe");
    }

    WorkContext work = WorkContext::Unattended();
    double bestHunt = 1e9, bestWalk = 1e9, bestProbe = 1e9, bestEnum = 1e9;
    size_t found = 0, walked = 0, present = 0, enumerated = 0;
    std::vector<FoundFile> walkedFiles;
    for (int r = 0; r < rounds; ++r) {
        // The machine is shared: the two sides take turns at going first, best round counts.
        auto walk = [&] {
            // Emptied as the hunt's list is: both keep their room from the round before.
            walkedFiles.clear();
            const auto t0 = std::chrono::steady_clock::now();
            bare_walk(pf, walkedFiles);
            bestWalk = std::min(bestWalk, seconds_since(t0));
            walked = walkedFiles.size();
        };
        auto hunt = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            run.Leftovers.clear();
            run.Watched.Clear();
            for (const std::wstring& w : watched) run.Watched.Add(w);
            run.CollectLeftovers(work);
            bestHunt = std::min(bestHunt, seconds_since(t0));
            found = run.Leftovers.size();
        };
        if (r % 2) {
            hunt();
            walk();
        } else {
            walk();
            hunt();
        }

        auto t = std::chrono::steady_clock::now();
        enumerated = bare_keys(uninstall);
        bestEnum = std::min(bestEnum, seconds_since(t));

        t = std::chrono::steady_clock::now();
        present = 0;
        for (const std::wstring& k : entryKeys)
            if (Reg_ValueExists(HKEY_CURRENT_USER, k, L"UninstallString")) ++present;
        bestProbe = std::min(bestProbe, seconds_since(t));
    }
    std::printf("floors: a bare FindFirstFileExW walk of the program folders that keeps each file's path and size; "
                "a bare RegEnumKeyExW loop with one RegQueryValueExW per entry\n");
    std::printf("files %d (found %zu, walked %zu), keys %d (present %zu / %zu), best of %d rounds\n", files, found,
                walked, keys, present, enumerated, rounds);
    std::printf("leftover hunt            %8.1f ms   bare walk  %8.1f ms   ratio %.2f\n", bestHunt * 1000,
                bestWalk * 1000, bestHunt / bestWalk);
    std::printf("key probe                %8.1f ms   bare enum  %8.1f ms   ratio %.2f\n", bestProbe * 1000,
                bestEnum * 1000, bestProbe / bestEnum);
    return found == walked && found == static_cast<size_t>(files) && present == enumerated ? 0 : 1;
}
