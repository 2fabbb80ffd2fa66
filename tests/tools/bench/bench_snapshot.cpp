// Snapshot benchmark. The file part of a snapshot of a tree (the folder walk into the
// in-memory part) against a bare FindFirstFileExW walk that builds every file's path, over
// the same tree; and the comparison of two file parts that differ in 1% of their records
// against reading both files into memory. Prints the best time of each and their ratios.
// Usage: bench_snapshot [files=100000] [rounds=3]
#include "nogui_Snapshots.h"
#include "vurn_disk.h"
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

// Gives the wall time since start in seconds; the steady clock never goes back when the system
// clock is set, so a round cannot come out negative.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The least a walk must do: list each folder once, make each file's path, enter sub-folders.
size_t bare_walk(const std::wstring& folder) {
    size_t files = 0;
    std::vector<std::wstring> subfolders;
    WIN32_FIND_DATAW d;
    // The folder must already end in a backslash, since the pattern is built by appending "*"
    // directly. Basic info skips short names and the large fetch asks for bigger batches per call,
    // keeping the floor as cheap as the listing allows.
    zq::unique_find find(::FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch,
                                            nullptr, FIND_FIRST_EX_LARGE_FETCH));
    // A folder that cannot be listed counts zero files rather than failing the walk.
    if (!find) return 0;
    std::wstring path;
    do {
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Only the "." and ".." entries are skipped here; other names that begin with a dot
            // are still entered.
            const bool dots = d.cFileName[0] == L'.' && (d.cFileName[1] == 0 || (d.cFileName[1] == L'.' && !d.cFileName[2]));
            // Reparse points such as junctions are listed but not entered, so a link cannot lead
            // the walk out of the tree or round in a loop.
            if (!dots && !(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) subfolders.emplace_back(d.cFileName);
            continue;
        }
        // The one path string is reused for every file, so its capacity is kept rather than
        // allocated again for each name.
        path.assign(folder).append(d.cFileName);
        // A file whose full path reaches 260 characters is listed but not counted.
        files += path.size() < 260 ? 1 : 0;
    } while (::FindNextFileW(find.get(), &d));
    // The find handle is closed before recursing, so only one handle is open at a time however
    // deep the tree goes.
    find.reset();
    for (const auto& s : subfolders) files += bare_walk(folder + s + L"\\");
    return files;
}

// Puts 500 empty files in each numbered folder and creates the folder at its first file; for
// example, 100000 files give folders f0 to f199. CREATE_NEW fails on a name that already exists,
// so the tree must start empty, and the first failure ends the build with false.
bool make_tree(const std::wstring& root, int files) {
    const int perFolder = 500;
    for (int i = 0; i < files; ++i) {
        const std::wstring folder = root + L"\\f" + std::to_wstring(i / perFolder);
        if (i % perFolder == 0 && !::CreateDirectoryW(folder.c_str(), nullptr)) return false;
        zq::unique_file f(::CreateFileW((folder + L"\\file_" + std::to_wstring(i) + L".dat").c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!f) return false;
    }
    return true;
}

TTreeData_SnapShot write_part(const std::wstring& file, int files, bool second) {
    TSnapshotPart part(TSnapshotPartKind::Files, L"BENCH");
    for (int i = 0; i < files; ++i) {
        // 1%: every 200th record of the first is missing in the second, every 200th
        // (another) is new there.
        if (second && i % 200 == 0) continue;
        // Each record's size is its index, so records with the same path in both parts still
        // differ in size only when their indices differ.
        part.AddFile(L"C:\\Program Files\\Bench Application\\sub" + std::to_wstring(i / 500) + L"\\file_" +
                         std::to_wstring(i) + L".dat",
                     static_cast<uint64_t>(i));
        if (second && i % 200 == 100) part.AddFile(L"C:\\New\\file_" + std::to_wstring(i) + L".dat", 1);
    }
    // Only the file part holds records.
    part.Save(file);
    // A snapshot is compared only when complete: its registry parts are there, empty.
    const std::wstring stem = file.substr(0, file.size() - std::wstring(SNAPSHOT_EXT_FILES).size());
    for (const wchar_t* ext : {SNAPSHOT_EXT_MACHINE, SNAPSHOT_EXT_USERS})
        TSnapshotPart(TSnapshotPartKind::Registry, L"BENCH").Save(stem + ext);
    // The returned descriptor carries only the file name; the comparison reads the parts from
    // disk.
    TTreeData_SnapShot s;
    s.filename = file;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    // A round count that is zero, negative or not a number still runs one round.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    zqtest::TempDir dir;
    const std::wstring tree = dir / L"tree";
    ::CreateDirectoryW(tree.c_str(), nullptr);
    if (!make_tree(tree, files)) {
        std::fprintf(stderr, "could not make the tree\n");
        return 1;
    }
    // The trailing backslash is what bare_walk needs; the engine walks get the same root so all
    // three start from the same text.
    const std::wstring root = tree + L"\\";
    // Each best time starts far above any real round, so the first round replaces it and the
    // minimum over the rounds is kept.
    double bare = 1e9, walk = 1e9, shared = 1e9;
    size_t bareFiles = 0, walkFiles = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t = std::chrono::steady_clock::now();
        bareFiles = bare_walk(root);
        bare = std::min(bare, seconds_since(t));
        t = std::chrono::steady_clock::now();
        {
            // Times the shared enumeration helper alone with a counting callback, dot entries
            // included, to show how much of the snapshot walk is the listing itself; its count is
            // not checked.
            size_t n = 0;
            FileEnumCallback count;
            count.DotFiles = count.DotFolders = true;
            count.OnFile = [&n](const std::wstring&, const WIN32_FIND_DATAW&, LPARAM) { ++n; };
            WorkContext work = WorkContext::Unattended();
            Folder_EnumerateFilesEx(count, root, L"*", work);
        }
        shared = std::min(shared, seconds_since(t));
        t = std::chrono::steady_clock::now();
        // A fresh part each round makes RecordCount that round's total rather than a sum over
        // rounds.
        TSnapshotPart part(TSnapshotPartKind::Files, L"BENCH");
        WorkContext work = WorkContext::Unattended();
        Snapshot_WalkFolders(part, root, {}, work);
        walk = std::min(walk, seconds_since(t));
        walkFiles = part.RecordCount();
    }
    // The ratios are printed only when both walks counted exactly the files that were made.
    if (bareFiles != walkFiles || walkFiles != static_cast<size_t>(files)) {
        std::fprintf(stderr, "walks disagree: bare %zu, snapshot %zu, made %d\n", bareFiles, walkFiles, files);
        return 1;
    }

    const TTreeData_SnapShot first = write_part(dir / L"one.snapshot", files, false);
    const TTreeData_SnapShot second = write_part(dir / L"two.snapshot", files, true);
    double read = 1e9, compare = 1e9;
    size_t differences = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t = std::chrono::steady_clock::now();
        // Reading both part files raw is the floor the comparison is measured against.
        std::vector<BYTE> a, b;
        File_ReadAllBytes(first.filename, a);
        File_ReadAllBytes(second.filename, b);
        read = std::min(read, seconds_since(t));
        t = std::chrono::steady_clock::now();
        std::vector<CompareNode> nodes;
        TCompareCounters counters;
        WorkContext work = WorkContext::Unattended();
        Compare_Files(first, second, nodes, counters, false, work);
        compare = std::min(compare, seconds_since(t));
        // Each node is counted as one difference.
        differences = nodes.size();
    }
    // One record is dropped for each index divisible by 200 and one is added for each index that
    // leaves 100 when divided by 200. For example, 100000 files give 500 dropped and 500 added,
    // 1000 in all; 150 files give 1 dropped (index 0) and 1 added (index 100).
    const size_t expected = static_cast<size_t>((files + 199) / 200 + (files + 99) / 200);
    if (differences != expected) {
        std::fprintf(stderr, "comparison found %zu differences, expected %zu\n", differences, expected);
        return 1;
    }
    std::printf("files %d, rounds %d\n", files, rounds);
    std::printf("shared folder walk alone %.3f s\n", shared);
    std::printf("file walk: bare %.3f s, snapshot %.3f s, ratio %.2f (goal at most 1.3)\n", bare, walk, walk / bare);
    std::printf("comparison: reading both %.3f s, comparing %.3f s, ratio %.2f (goal at most 2)\n", read, compare,
                compare / read);
    return 0;
}
