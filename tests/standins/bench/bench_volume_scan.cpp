// Measures the engine's existing-files scan of an NTFS drive against one sequential read of
// the drive's whole master file table, and against a FindFirstFileExW walk of the same
// files: bench_volume_scan X: [ENGINE_FOLDER] [--no-walk]. Prints the ratios. Run by
// scripts/bench_volume_scan.sh, not by the tests.
#include "UndeleteDLL.h"
#include "volume_core.h"
#include "win_handles.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct VirtualFreeDeleter {
    void operator()(void* p) const { ::VirtualFree(p, 0, MEM_RELEASE); }
};

constexpr size_t CHUNK = 1 << 20;

// Whole sectors through an aligned buffer, as the engine reads.
class VolumeFile final : public volcore::Device {
public:
    explicit VolumeFile(HANDLE h) : h_(h), buf_(::VirtualAlloc(nullptr, CHUNK, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
    uint64_t size() const override { return 1ull << 50; }
    bool read(uint64_t offset, void* out, size_t len) override {
        auto* dst = static_cast<uint8_t*>(out);
        while (len) {
            const uint64_t start = offset / 512 * 512;
            const size_t lead = static_cast<size_t>(offset - start);
            const size_t n = std::min(len, CHUNK - lead);
            if (!raw(start, (lead + n + 511) / 512 * 512)) return false;
            std::memcpy(dst, static_cast<uint8_t*>(buf_.get()) + lead, n);
            dst += n, offset += n, len -= n;
        }
        return true;
    }
    // One aligned read into the buffer.
    bool raw(uint64_t offset, size_t len) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        DWORD got = 0;
        return ::SetFilePointerEx(h_, at, nullptr, FILE_BEGIN) &&
               ::ReadFile(h_, buf_.get(), static_cast<DWORD>(len), &got, nullptr) && got == len;
    }

private:
    HANDLE h_;
    std::unique_ptr<void, VirtualFreeDeleter> buf_;
};

// Seconds for one sequential read of the table; -1 when it cannot be read.
double read_table(wchar_t letter, uint64_t& bytesRead) {
    const std::wstring device = std::wstring(L"\\\\.\\") + letter + L":";
    zq::unique_file h(::CreateFileW(device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!h) return -1;
    const auto start = Clock::now();
    VolumeFile file(h.get());
    std::vector<volcore::Extent> extents;
    uint64_t bytes = 0;
    uint32_t cluster = 0;
    std::string error;
    if (!volcore::ntfs_table_extents(file, extents, bytes, cluster, error)) {
        std::printf("table: %s\n", error.c_str());
        return -1;
    }
    bytesRead = 0;
    for (const auto& e : extents) {
        const uint64_t len = std::min<uint64_t>(e.clusters * cluster, bytes - bytesRead);
        for (uint64_t at = 0; at < len; at += CHUNK) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(CHUNK, len - at));
            if (!file.raw(e.offset + at, (n + 511) / 512 * 512)) return -1;
            bytesRead += n;
        }
        if (bytesRead >= bytes) break;
    }
    return seconds_since(start);
}

// Bytes of the process's memory in use now (pages it has touched).
uint64_t working_set() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    return ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &c, sizeof(c)) ? c.WorkingSetSize : 0;
}

// Seconds to write once into every page of that many bytes of fresh memory: what the pages
// a scan touches anew cost by themselves, whatever is written into them.
double touch_fresh(uint64_t bytes) {
    const size_t n = static_cast<size_t>(bytes);
    if (n == 0) return 0;
    const auto start = Clock::now();
    std::unique_ptr<void, VirtualFreeDeleter> block(::VirtualAlloc(nullptr, n, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!block) return -1;
    auto* p = static_cast<volatile uint8_t*>(block.get());
    for (size_t at = 0; at < n; at += 4096) p[at] = 1;
    return seconds_since(start);
}

uint64_t count_files(const TUndeleteObject* folder) {
    uint64_t n = 0;
    for (uint32_t i = 0; i < folder->ChildCount; ++i) {
        const TUndeleteObject* o = folder->Children[i].Object;
        n += o->IsFolder ? count_files(o) : 1;
    }
    return n;
}

double engine_scan(const UndeleteLibrary& lib, const std::wstring& root, uint64_t& files, double& opening) {
    const TUNDELETE_EXPORT_TABLE* t = lib.Table();
    const auto start = Clock::now();
    const TUndeleteHandle v = t->NewVolume();
    if (!t->OpenVolume(v, root.c_str())) {
        t->FreeVolume(v);
        return -1;
    }
    opening = seconds_since(start);
    const TUndeleteHandle s = t->NewScanner(v);
    TUndeleteObject* top = nullptr;
    t->ScanVolume(s, UNDELETE_SCAN_EXISTING, &top, nullptr, nullptr, 0);
    const double took = seconds_since(start);
    files = top ? count_files(top) : 0;
    t->FreeScanner(s);
    t->CloseVolume(v);
    t->FreeVolume(v);
    return top ? took : -1;
}

void walk(const std::wstring& folder, uint64_t& files) {
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                            FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) walk(folder + name + L"\\", files);
        } else {
            ++files;
        }
    } while (::FindNextFileW(find.get(), &fd));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || !argv[1][0]) {
        std::printf("usage: bench_volume_scan X: [ENGINE_FOLDER] [--no-walk]\n");
        return 2;
    }
    // The walk through a mounted image takes far longer than everything else: repeated
    // measurements of the scan may leave it out.
    const bool walkToo = !(argc > 3 && std::wstring(argv[3]) == L"--no-walk");
    const wchar_t letter = argv[1][0];
    const std::wstring root = std::wstring(1, letter) + L":\\";
    UndeleteLibrary lib;
    if (!lib.Load(argc > 2 ? argv[2] : L"")) {
        std::printf("undelete.dll not loaded\n");
        return 2;
    }
    // The table is read twice first, so that every measured pass finds the drive's data in
    // the same cache state. The engine's first scan in a process is the one a user waits
    // for (the undeleter and the manual scan each scan once): it is measured, and a second
    // scan beside it.
    uint64_t tableBytes = 0, engineFiles = 0, walkFiles = 0;
    read_table(letter, tableBytes);
    const double table = read_table(letter, tableBytes);
    double opening = 0, laterOpening = 0;
    uint64_t laterFiles = 0;
    const uint64_t memoryBefore = working_set();
    const double scan = engine_scan(lib, root, engineFiles, opening);
    const uint64_t memoryAfter = working_set();
    const double later = engine_scan(lib, root, laterFiles, laterOpening);
    const auto walkStart = Clock::now();
    if (walkToo) walk(root, walkFiles);
    const double walked = seconds_since(walkStart);
    const uint64_t touched = memoryAfter > memoryBefore ? memoryAfter - memoryBefore : 0;
    const double touching = touch_fresh(touched);
    if (table <= 0 || scan <= 0) {
        std::printf("the drive could not be read as NTFS (table %.3f s, scan %.3f s)\n", table, scan);
        return 1;
    }
    std::printf("floor: one sequential read of the whole file table: %.3f s (%llu bytes)\n", table,
                static_cast<unsigned long long>(tableBytes));
    std::printf("engine scan (mode 1), the first in the process: %.3f s (of which opening the volume %.3f s), "
                "%llu files\n",
                scan, opening, static_cast<unsigned long long>(engineFiles));
    // Every page a process touches for the first time is dear (dearer still in a virtual
    // machine): the first scan pays for those the engine keeps for the next.
    std::printf("memory the first scan touched anew: %.1f MB; touching as much fresh memory alone: %.3f s\n",
                static_cast<double>(touched) / (1 << 20), touching);
    std::printf("engine scan (mode 1), the second: %.3f s (of which opening the volume %.3f s), %llu files\n", later,
                laterOpening, static_cast<unsigned long long>(laterFiles));
    if (walkToo)
        std::printf("FindFirstFileExW walk: %.3f s, %llu files\n", walked, static_cast<unsigned long long>(walkFiles));
    std::printf("ratio first scan / table read: %.2f (goal: at most 2)\n", scan / table);
    if (later > 0) std::printf("ratio second scan / table read: %.2f\n", later / table);
    if (touching >= 0)
        std::printf("ratio (table read + touching that memory alone) / table read: %.2f\n", (table + touching) / table);
    if (walkFiles) std::printf("ratio walk / scan: %.2f (the engine should win clearly)\n", walked / scan);
    return 0;
}
