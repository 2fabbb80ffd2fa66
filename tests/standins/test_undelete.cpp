// The undelete engine through its binding, on disk images linked as drives: exports, the
// existing-files and deleted-files scans of FAT, exFAT and NTFS volumes, stream reading by whole
// clusters, the progress protocol, and what it refuses (folders, unknown volumes).
#include "UndeleteDLL.h"

#include "standins_test_support.h"
#include "test_support.h"
#include "volume_image_support.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace {

struct ProgressLog {
    std::vector<int32_t> kinds;
    std::vector<int32_t> positions;
    int stopAfterAsks = -1; // answer kind 0 with -1 from this ask on
    int asks = 0;
};

int32_t WINAPI record_progress(int32_t kind, int32_t, int32_t value, void* user) {
    auto* log = static_cast<ProgressLog*>(user);
    log->kinds.push_back(kind);
    if (kind == UNDELETE_PROGRESS_POSITION) log->positions.push_back(value);
    bool abort = false;
    if (kind == UNDELETE_PROGRESS_ASKSTOP) abort = log->stopAfterAsks >= 0 && log->asks++ >= log->stopAfterAsks;
    return Undelete_ProgressAnswer(kind, abort);
}

struct Found {
    const TUndeleteObject* object;
    int64_t size;
};

// Path (relative to the root, folders end in "\") -> object and size, from a scanned tree.
void flatten(const TUndeleteObject* folder, const std::wstring& prefix, std::map<std::wstring, Found>& out) {
    for (uint32_t i = 0; i < folder->ChildCount; ++i) {
        const TUndeleteChild& c = folder->Children[i];
        ASSERT_TRUE(c.Name && c.Name->Name && c.Object);
        const std::wstring name = c.Name->Name;
        if (c.Object->IsFolder) {
            out[prefix + name + L"\\"] = {c.Object, -1};
            flatten(c.Object, prefix + name + L"\\", out);
        } else {
            out[prefix + name] = {c.Object, c.Object->Streams ? static_cast<int64_t>(c.Object->Streams->Size) : -2};
        }
    }
}

class UndeleteImage : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.Load(zqtest::out_dir())) << "undelete.dll in the program folder";
        t = lib.Table();
        ASSERT_NE(t, nullptr);
        image = std::make_unique<zqtest::MappedImage>(GetParam());
        if (!image->ok()) GTEST_SKIP() << image->reason();
    }

    // Opens the mapped drive and scans it; the scanner and volume are freed by TearDown.
    int32_t scan(uint32_t mode, ProgressLog& log, TUndeleteObject*& root) {
        volume = t->NewVolume();
        EXPECT_NE(volume, 0u);
        EXPECT_NE(t->OpenVolume(volume, image->root().c_str()), 0);
        scanner = t->NewScanner(volume);
        EXPECT_NE(scanner, 0u);
        root = reinterpret_cast<TUndeleteObject*>(1);
        return t->ScanVolume(scanner, mode, &root, record_progress, &log, 0);
    }

    std::vector<BYTE> read_stream(const TUndeleteStream* stream, bool& ok) {
        const uint32_t cluster = t->GetClusterSize(volume);
        std::vector<BYTE> data;
        ok = cluster != 0;
        if (!ok) return data;
        const TUndeleteHandle reader = t->NewStreamReader(volume, stream);
        ok = reader != 0;
        if (!ok) return data;
        const uint64_t clusters = (stream->Size + cluster - 1) / cluster;
        data.resize(static_cast<size_t>(clusters * cluster));
        // An odd number of clusters per call, as a restore with another buffer size would ask.
        for (uint64_t c = 0; c < clusters && ok; c += 3) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(3, clusters - c));
            ok = t->ReadClusters(reader, data.data() + c * cluster, n) != 0;
        }
        EXPECT_NE(t->FreeStreamReader(reader), 0);
        data.resize(static_cast<size_t>(stream->Size));
        return data;
    }

    void TearDown() override {
        if (!t) return;
        if (scanner) {
            EXPECT_NE(t->FreeScanner(scanner), 0);
        }
        if (volume) {
            EXPECT_NE(t->CloseVolume(volume), 0);
            EXPECT_NE(t->FreeVolume(volume), 0);
        }
        image.reset();
    }

    UndeleteLibrary lib;
    const TUNDELETE_EXPORT_TABLE* t = nullptr;
    std::unique_ptr<zqtest::MappedImage> image;
    TUndeleteHandle volume = 0;
    TUndeleteHandle scanner = 0;
};

} // namespace

TEST(UndeleteDLL, ExportsOnlyItsEntryUndecorated) {
    for (const std::wstring& folder : {zqtest::out_dir(), zqtest::out_dir_i686()}) {
        const std::wstring file = folder + L"\\undelete.dll";
        if (folder == zqtest::out_dir_i686() && ::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
            ADD_FAILURE() << "no i686 build to check";
            continue;
        }
        const auto pe = zqtest::read_pe_exports(file);
        ASSERT_TRUE(pe.ok);
        EXPECT_EQ(pe.names, std::set<std::string>{"UndeleteDLLEntryW"});
    }
}

TEST(UndeleteDLL, CallersAnswerKindsOneToThreeWithMinusOne) {
    struct Case {
        int32_t kind;
        bool abort;
        int32_t answer;
    };
    const Case cases[] = {{0, false, 0}, {0, true, -1}, {1, false, -1}, {2, false, -1},
                          {3, false, -1}, {4, true, 0}, {-1, false, 0}};
    for (const auto& c : cases) EXPECT_EQ(Undelete_ProgressAnswer(c.kind, c.abort), c.answer) << c.kind;
}

TEST_P(UndeleteImage, ExistingFilesScanListsTheVolume) {
    ProgressLog log;
    TUndeleteObject* root = nullptr;
    ASSERT_NE(scan(UNDELETE_SCAN_EXISTING, log, root), 0);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->IsFolder, 0u);
    std::map<std::wstring, Found> found;
    flatten(root, L"", found);
    std::map<std::wstring, int64_t> got, want;
    for (const auto& [path, f] : found) {
        got[path] = f.size;
        EXPECT_EQ(f.object->Flags & UNDELETE_FLAG_DELETED, 0u);
    }
    for (const auto& l : zqtest::volume_image_list(GetParam(), "existing")) want[l.path] = l.size;
    EXPECT_EQ(got, want);
    // The answers -1 to kinds 1 to 3 did not stop the scan; it announced, progressed and ended.
    ASSERT_FALSE(log.kinds.empty());
    EXPECT_EQ(log.kinds.front(), UNDELETE_PROGRESS_START);
    EXPECT_EQ(log.kinds.back(), UNDELETE_PROGRESS_DONE);
    EXPECT_NE(std::count(log.kinds.begin(), log.kinds.end(), UNDELETE_PROGRESS_ASKSTOP), 0);
    ASSERT_FALSE(log.positions.empty());
    EXPECT_TRUE(std::is_sorted(log.positions.begin(), log.positions.end()));
    EXPECT_EQ(log.positions.back(), UNDELETE_PROGRESS_MAX);
    // A small file read by whole clusters: the tail after its end is zero.
    ASSERT_TRUE(found.count(L"hello.txt"));
    const TUndeleteStream* stream = found[L"hello.txt"].object->Streams;
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(!stream->Name || !*stream->Name);
    const uint32_t cluster = t->GetClusterSize(volume);
    ASSERT_GT(cluster, 0u);
    const TUndeleteHandle reader = t->NewStreamReader(volume, stream);
    ASSERT_NE(reader, 0u);
    std::vector<BYTE> buf(cluster, 0xAA);
    EXPECT_NE(t->ReadClusters(reader, buf.data(), 1), 0);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 5), "hello");
    EXPECT_EQ(buf[5], 0);
    EXPECT_NE(t->FreeStreamReader(reader), 0);
    EXPECT_EQ(t->NewStreamReader(volume, nullptr), 0u);
    TUndeleteStream foreign{};
    EXPECT_EQ(t->NewStreamReader(volume, &foreign), 0u);
    // A second scan on the same scanner is refused: the first tree stays as it was.
    TUndeleteObject* again = nullptr;
    EXPECT_EQ(t->ScanVolume(scanner, UNDELETE_SCAN_DELETED, &again, nullptr, nullptr, 0), 0);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(std::wstring(root->Children[0].Name->Name).empty(), false);
    EXPECT_EQ(found[L"hello.txt"].object->Streams, stream);
}

TEST_P(UndeleteImage, DeletedFilesScanFindsAndReadsThem) {
    ProgressLog log;
    TUndeleteObject* root = nullptr;
    ASSERT_NE(scan(UNDELETE_SCAN_DELETED, log, root), 0);
    ASSERT_NE(root, nullptr);
    std::map<std::wstring, Found> found;
    flatten(root, L"", found);
    std::map<std::wstring, int64_t> got, want;
    for (const auto& [path, f] : found)
        if (!f.object->IsFolder && (f.object->Flags & UNDELETE_FLAG_DELETED)) got[path] = f.size;
    const auto listed = zqtest::volume_image_list(GetParam(), "deleted");
    for (const auto& l : listed) want[l.path] = l.size;
    EXPECT_EQ(got, want);
    for (const auto& l : listed) {
        if (!found.count(l.path)) continue;
        const uint32_t condition = found[l.path].object->Flags & UNDELETE_FLAG_CONDITION_MASK;
        if (l.condition == L"reused") {
            // Its clusters hold another file now: the condition says so.
            EXPECT_GT(condition, 1u) << l.path;
            continue;
        }
        EXPECT_EQ(condition, 1u) << l.path;
        bool ok = false;
        const auto data = read_stream(found[l.path].object->Streams, ok);
        EXPECT_TRUE(ok) << l.path;
        EXPECT_TRUE(data == zqtest::read_whole_file(l.original)) << l.path;
    }
}

TEST_P(UndeleteImage, StopAnswerEndsTheScanWithoutTree) {
    ProgressLog log;
    log.stopAfterAsks = 0;
    TUndeleteObject* root = nullptr;
    EXPECT_EQ(scan(UNDELETE_SCAN_DELETED, log, root), 0);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(std::count(log.kinds.begin(), log.kinds.end(), UNDELETE_PROGRESS_DONE), 0);
}

// The engine keeps the memory of freed scans for the next ones: scans freed and made again on
// two threads at once, each on a volume handle of its own, all give the first scan's tree, and a
// file's clusters read the same into a sector-aligned buffer (read straight from the volume) as
// into an unaligned one.
TEST_P(UndeleteImage, RepeatedScansOnTwoThreadsGiveTheSameTree) {
    const std::wstring drive = image->root();
    const auto scan_once = [&](uint32_t mode, std::map<std::wstring, int64_t>& got, std::string& hello) {
        const TUndeleteHandle v = t->NewVolume();
        if (!t->OpenVolume(v, drive.c_str())) return t->FreeVolume(v), false;
        const TUndeleteHandle s = t->NewScanner(v);
        TUndeleteObject* top = nullptr;
        bool ok = t->ScanVolume(s, mode, &top, nullptr, nullptr, 0) != 0 && top;
        got.clear();
        if (ok) {
            std::map<std::wstring, Found> found;
            flatten(top, L"", found);
            for (const auto& [path, f] : found) got[path] = f.size;
            hello.clear();
            if (mode == UNDELETE_SCAN_EXISTING && found.count(L"hello.txt")) {
                const uint32_t cluster = t->GetClusterSize(v);
                // One buffer of two clusters: its start is page-aligned, one byte in is not.
                auto* buf = static_cast<BYTE*>(
                    ::VirtualAlloc(nullptr, 2 * cluster + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
                ok = buf != nullptr;
                for (BYTE* at : {buf, buf + 1}) {
                    if (!ok) break;
                    const TUndeleteHandle r = t->NewStreamReader(v, found[L"hello.txt"].object->Streams);
                    ok = r && t->ReadClusters(r, at, 1) != 0;
                    hello += std::string(at, at + 6) + "|";
                    if (r) t->FreeStreamReader(r);
                }
                if (buf) ::VirtualFree(buf, 0, MEM_RELEASE);
            }
        }
        t->FreeScanner(s);
        t->CloseVolume(v);
        t->FreeVolume(v);
        return ok;
    };
    std::map<std::wstring, int64_t> existing, deleted;
    std::string hello, none;
    ASSERT_TRUE(scan_once(UNDELETE_SCAN_EXISTING, existing, hello));
    EXPECT_EQ(hello, std::string("hello\0|hello\0|", 14));
    ASSERT_TRUE(scan_once(UNDELETE_SCAN_DELETED, deleted, none));
    ASSERT_FALSE(existing.empty());
    std::atomic<int> failures{0};
    const auto worker = [&] {
        std::map<std::wstring, int64_t> got;
        std::string text;
        for (int i = 0; i < 20; ++i) {
            const uint32_t mode = i % 2 ? UNDELETE_SCAN_DELETED : UNDELETE_SCAN_EXISTING;
            if (!scan_once(mode, got, text) || got != (i % 2 ? deleted : existing) ||
                (mode == UNDELETE_SCAN_EXISTING && text != hello))
                ++failures;
        }
    };
    std::thread other(worker);
    worker();
    other.join();
    EXPECT_EQ(failures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Images, UndeleteImage, testing::Values("fat12", "fat16", "fat32", "exfat", "ntfs"));

TEST(UndeleteDLL, NtfsStreamsAndEncryptedImportRefusal) {
    UndeleteLibrary lib;
    ASSERT_TRUE(lib.Load(zqtest::out_dir()));
    const TUNDELETE_EXPORT_TABLE* t = lib.Table();
    zqtest::MappedImage image("ntfs");
    if (!image.ok()) GTEST_SKIP() << image.reason();
    const TUndeleteHandle v = t->NewVolume();
    ASSERT_NE(t->OpenVolume(v, image.root().c_str()), 0);
    EXPECT_EQ(t->GetClusterSize(v), 4096u);
    const TUndeleteHandle s = t->NewScanner(v);
    TUndeleteObject* root = nullptr;
    ASSERT_NE(t->ScanVolume(s, UNDELETE_SCAN_EXISTING, &root, nullptr, nullptr, 0), 0);
    std::map<std::wstring, Found> found;
    flatten(root, L"", found);
    ASSERT_TRUE(found.count(L"with_stream.txt"));
    const TUndeleteStream* main = found[L"with_stream.txt"].object->Streams;
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->Next, nullptr);
    EXPECT_STREQ(main->Next->Name, L"extra");
    EXPECT_EQ(main->Next->Size, 17u);
    EXPECT_EQ(main->Next->Next, nullptr);
    BYTE buffer[16];
    EXPECT_EQ(t->NewImportContext(v, main, buffer, sizeof(buffer), nullptr, nullptr), 0u);
    EXPECT_NE(t->FreeScanner(s), 0);
    EXPECT_NE(t->CloseVolume(v), 0);
    EXPECT_NE(t->FreeVolume(v), 0);
}

// Bytes of the process's memory in use now (pages it has touched).
uint64_t working_set() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    return ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &c, sizeof(c)) ? c.WorkingSetSize : 0;
}

// The first scan in a process is the one a user waits for, and every page it writes anew costs
// more than parsing the records on it: its table and what it keeps beside take a bounded number
// of bytes per file. The library is loaded afresh, so that no memory of an earlier scan is
// reused.
TEST(UndeleteDLL, FirstScanOfManyFilesTouchesLittleMemoryPerFile) {
    zqtest::MappedImage image("ntfs-many");
    if (!image.ok()) GTEST_SKIP() << image.reason();
    ASSERT_EQ(::GetModuleHandleW(UNDELETE_DLL_NAME), nullptr) << "an earlier test kept the library loaded";
    UndeleteLibrary lib;
    ASSERT_TRUE(lib.Load(zqtest::out_dir()));
    const TUNDELETE_EXPORT_TABLE* t = lib.Table();
    const TUndeleteHandle v = t->NewVolume();
    ASSERT_NE(t->OpenVolume(v, image.root().c_str()), 0);
    const TUndeleteHandle s = t->NewScanner(v);
    TUndeleteObject* root = nullptr;
    const uint64_t before = working_set();
    ASSERT_NE(t->ScanVolume(s, UNDELETE_SCAN_EXISTING, &root, nullptr, nullptr, 0), 0);
    const uint64_t touched = working_set() - before;
    std::map<std::wstring, Found> found;
    flatten(root, L"", found);
    const auto files = static_cast<uint64_t>(std::count_if(found.begin(), found.end(), [](const auto& f) { return f.second.size >= 0; }));
    ASSERT_EQ(files, 20000u);
    // The table handed out alone takes about 150 bytes per file on 64-bit Windows (object,
    // child, name record, stream record and the name).
    EXPECT_LE(touched / files, 230u) << touched << " bytes touched for " << files << " files";
    EXPECT_NE(t->FreeScanner(s), 0);
    EXPECT_NE(t->CloseVolume(v), 0);
    EXPECT_NE(t->FreeVolume(v), 0);
}

TEST(UndeleteDLL, FoldersAndUnknownVolumesAreNotOpened) {
    UndeleteLibrary lib;
    ASSERT_TRUE(lib.Load(zqtest::out_dir()));
    const TUNDELETE_EXPORT_TABLE* t = lib.Table();
    zqtest::TempDir dir;
    const TUndeleteHandle v = t->NewVolume();
    ASSERT_NE(v, 0u);
    for (const std::wstring& root : {dir.path(), std::wstring(L"\\\\?\\C:\\"), std::wstring(L"C:\\Windows"), std::wstring()})
        EXPECT_EQ(t->OpenVolume(v, root.c_str()), 0) << root;
    EXPECT_EQ(t->OpenVolume(v, nullptr), 0);
    EXPECT_EQ(t->NewScanner(v), 0u);
    EXPECT_EQ(t->GetClusterSize(v), 0u);
    // An empty image and one of random bytes: no file system is recognised.
    for (const char* name : {"empty", "garbage"}) {
        zqtest::MappedImage image(name);
        if (!image.ok()) {
            ADD_FAILURE() << name << ": " << image.reason();
            continue;
        }
        EXPECT_EQ(t->OpenVolume(v, image.root().c_str()), 0) << name;
        EXPECT_EQ(t->NewScanner(v), 0u);
    }
    EXPECT_NE(t->FreeVolume(v), 0);
    EXPECT_EQ(t->FreeVolume(v), 0);
}
