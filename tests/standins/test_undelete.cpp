// The undelete engine stand-in through its binding: exports, the existing-files scan of
// a folder tree (no walk into reparse points), the progress protocol, stream reading and
// the unavailable deleted-files scan.
#include "UndeleteDLL.h"

#include "standins_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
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

// Path (relative to the root, folders end in "\") -> size, from a scanned tree.
void flatten(const TUndeleteObject* folder, const std::wstring& prefix, std::map<std::wstring, int64_t>& out) {
    for (uint32_t i = 0; i < folder->ChildCount; ++i) {
        const TUndeleteChild& c = folder->Children[i];
        ASSERT_TRUE(c.Name && c.Name->Name && c.Object);
        EXPECT_EQ(c.Object->Flags & UNDELETE_FLAG_DELETED, 0u);
        const std::wstring name = c.Name->Name;
        if (c.Object->IsFolder) {
            out[prefix + name + L"\\"] = -1;
            flatten(c.Object, prefix + name + L"\\", out);
        } else {
            out[prefix + name] = c.Object->Streams ? static_cast<int64_t>(c.Object->Streams->Size) : -2;
        }
    }
}

// A mount-point reparse point (junction) at link that leads to target.
bool make_junction(const std::wstring& link, const std::wstring& target) {
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    zq::unique_file h(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return false;
    const std::wstring substitute = L"\\??\\" + target;
    const USHORT subBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
    const USHORT printBytes = static_cast<USHORT>(target.size() * sizeof(wchar_t));
    // Tag, data length, reserved; then the mount-point header and both names, each ended by a zero.
    std::vector<BYTE> buf(8 + 8 + subBytes + 2 + printBytes + 2, 0);
    auto put16 = [&](size_t at, USHORT v) { std::memcpy(buf.data() + at, &v, 2); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buf.data(), &tag, 4);
    put16(4, static_cast<USHORT>(buf.size() - 8));
    put16(8, 0);
    put16(10, subBytes);
    put16(12, static_cast<USHORT>(subBytes + 2));
    put16(14, printBytes);
    std::memcpy(buf.data() + 16, substitute.data(), subBytes);
    std::memcpy(buf.data() + 16 + subBytes + 2, target.data(), printBytes);
    DWORD bytes = 0;
    return ::DeviceIoControl(h.get(), FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0,
                             &bytes, nullptr) != FALSE;
}

class UndeleteEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.Load(zqtest::out_dir())) << "undelete.dll in the program folder";
        t = lib.Table();
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(zqtest::write_file(dir / L"a.txt", "hello"));
        ASSERT_TRUE(::CreateDirectoryW((dir / L"sub").c_str(), nullptr));
        ASSERT_TRUE(zqtest::write_file(dir / L"sub\\b.bin", "0123456789"));
        ASSERT_TRUE(::CreateDirectoryW((dir / L"empty").c_str(), nullptr));
    }

    // Runs a scan of the temp folder; the scanner and volume are freed by TearDown.
    int32_t scan(uint32_t mode, ProgressLog& log, TUndeleteObject*& root) {
        volume = t->NewVolume();
        EXPECT_NE(volume, 0u);
        EXPECT_NE(t->OpenVolume(volume, dir.path().c_str()), 0);
        scanner = t->NewScanner(volume);
        EXPECT_NE(scanner, 0u);
        root = reinterpret_cast<TUndeleteObject*>(1);
        return t->ScanVolume(scanner, mode, &root, record_progress, &log, 0);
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
    }

    zqtest::TempDir dir;
    UndeleteLibrary lib;
    const TUNDELETE_EXPORT_TABLE* t = nullptr;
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

TEST_F(UndeleteEngine, ExistingFilesScanListsTheTree) {
    ProgressLog log;
    TUndeleteObject* root = nullptr;
    ASSERT_NE(scan(UNDELETE_SCAN_EXISTING, log, root), 0);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->IsFolder, 0u);
    std::map<std::wstring, int64_t> files;
    flatten(root, L"", files);
    const std::map<std::wstring, int64_t> want = {
        {L"a.txt", 5}, {L"sub\\", -1}, {L"sub\\b.bin", 10}, {L"empty\\", -1}};
    EXPECT_EQ(files, want);
    // The answers -1 to kinds 1 to 3 did not stop the scan; it announced, progressed and ended.
    ASSERT_FALSE(log.kinds.empty());
    EXPECT_EQ(log.kinds.front(), UNDELETE_PROGRESS_START);
    EXPECT_EQ(log.kinds.back(), UNDELETE_PROGRESS_DONE);
    EXPECT_NE(std::count(log.kinds.begin(), log.kinds.end(), UNDELETE_PROGRESS_ASKSTOP), 0);
    ASSERT_FALSE(log.positions.empty());
    EXPECT_TRUE(std::is_sorted(log.positions.begin(), log.positions.end()));
    EXPECT_EQ(log.positions.back(), UNDELETE_PROGRESS_MAX);
    for (int32_t p : log.positions) EXPECT_TRUE(p >= 0 && p <= UNDELETE_PROGRESS_MAX);
}

TEST_F(UndeleteEngine, StreamsReadByWholeClusters) {
    ProgressLog log;
    TUndeleteObject* root = nullptr;
    ASSERT_NE(scan(UNDELETE_SCAN_EXISTING, log, root), 0);
    const TUndeleteStream* stream = nullptr;
    for (uint32_t i = 0; i < root->ChildCount; ++i)
        if (std::wstring(root->Children[i].Name->Name) == L"a.txt") stream = root->Children[i].Object->Streams;
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(!stream->Name || !*stream->Name);
    EXPECT_EQ(stream->Next, nullptr);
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
}

TEST_F(UndeleteEngine, StopAnswerEndsTheScanWithoutTree) {
    ProgressLog log;
    log.stopAfterAsks = 1;
    TUndeleteObject* root = nullptr;
    EXPECT_EQ(scan(UNDELETE_SCAN_EXISTING, log, root), 0);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(std::count(log.kinds.begin(), log.kinds.end(), UNDELETE_PROGRESS_DONE), 0);
}

TEST_F(UndeleteEngine, DeletedFilesScanIsUnavailable) {
    ProgressLog log;
    TUndeleteObject* root = nullptr;
    EXPECT_EQ(scan(UNDELETE_SCAN_DELETED, log, root), 0);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(root, nullptr);
    BYTE buffer[16];
    EXPECT_EQ(t->NewImportContext(volume, nullptr, buffer, sizeof(buffer), nullptr, nullptr), 0u);
}

TEST_F(UndeleteEngine, ReparsePointsAreListedButNotEntered) {
    // A junction back to the scanned folder would make an endless tree.
    const std::wstring link = dir / L"loop";
    if (!make_junction(link, dir.path())) GTEST_SKIP() << "no junctions here: " << ::GetLastError();
    {
        WIN32_FIND_DATAW fd;
        zq::unique_find listed(::FindFirstFileW(link.c_str(), &fd));
        if (!listed || !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            GTEST_SKIP() << "junctions are not listed as reparse points here";
    }
    ProgressLog log;
    TUndeleteObject* root = nullptr;
    ASSERT_NE(scan(UNDELETE_SCAN_EXISTING, log, root), 0);
    const TUndeleteObject* loop = nullptr;
    for (uint32_t i = 0; i < root->ChildCount; ++i)
        if (std::wstring(root->Children[i].Name->Name) == L"loop") loop = root->Children[i].Object;
    ASSERT_NE(loop, nullptr);
    EXPECT_NE(loop->IsFolder, 0u);
    EXPECT_NE(loop->Attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(loop->ChildCount, 0u);
    ::RemoveDirectoryW(link.c_str());
}

TEST_F(UndeleteEngine, VolumeCallsRefuseWhatIsNotThere) {
    const TUndeleteHandle v = t->NewVolume();
    ASSERT_NE(v, 0u);
    EXPECT_EQ(t->OpenVolume(v, (dir / L"missing").c_str()), 0);
    EXPECT_EQ(t->NewScanner(v), 0u);
    EXPECT_EQ(t->GetClusterSize(v), 0u);
    EXPECT_NE(t->FreeVolume(v), 0);
    EXPECT_EQ(t->FreeVolume(v), 0);
    EXPECT_EQ(t->OpenVolume(v, L"C:\\"), 0);
}

TEST_F(UndeleteEngine, DriveRootIsWalkedWhole) {
    const TUndeleteHandle v = t->NewVolume();
    ASSERT_NE(t->OpenVolume(v, L"C:\\"), 0);
    const TUndeleteHandle s = t->NewScanner(v);
    ASSERT_NE(s, 0u);
    ProgressLog log;
    TUndeleteObject* root = nullptr;
    ASSERT_NE(t->ScanVolume(s, UNDELETE_SCAN_EXISTING, &root, record_progress, &log, 0), 0);
    ASSERT_NE(root, nullptr);
    bool windows = false;
    for (uint32_t i = 0; i < root->ChildCount; ++i)
        windows = windows || _wcsicmp(root->Children[i].Name->Name, L"windows") == 0;
    EXPECT_TRUE(windows);
    EXPECT_NE(t->FreeScanner(s), 0);
    EXPECT_NE(t->CloseVolume(v), 0);
    EXPECT_NE(t->FreeVolume(v), 0);
}
