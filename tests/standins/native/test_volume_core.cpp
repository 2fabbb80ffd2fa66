// The volume reader on images made by make_volume_images.sh, built for the build machine
// with sanitizers: existing and deleted files of FAT12/16/32 and NTFS, their contents, the
// comparison with ntfsundelete, damaged structures and a run over randomly damaged images.
#include "volume_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

using namespace volcore;

namespace {

// The folder of generated images and their lists comes from VOLUME_IMAGES. It is empty when the
// variable is unset, which the fixtures use to skip.
std::string images() {
    const char* d = std::getenv("VOLUME_IMAGES");
    return d ? d : "";
}

// A file that cannot be opened yields an empty vector, which the callers assert against.
std::vector<uint8_t> load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Converts UTF-16 names to UTF-8 so they can be compared with the text lists. A high surrogate
// that has a following unit is merged with it: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600, which is written as four bytes.
std::string utf8(std::u16string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
        else if (c < 0x10000)
            out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                out += static_cast<char>(0x80 | (c & 0x3F));
        else
            out += static_cast<char>(0xF0 | (c >> 18)), out += static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// node points into a Scanned's tree, so an Entry is valid only while that Scanned lives. size is
// the first stream's size, -1 for a folder and -2 for a file with no stream.
struct Entry {
    const Node* node;
    int64_t size;
};

// path -> entry; folders end in "/" with size -1.
void flatten(const Tree& t, uint32_t n, const std::string& prefix, std::map<std::string, Entry>& out, int depth = 0) {
    // In a void function ASSERT returns only from this call, so a looping tree stops at 64 levels
    // with a recorded failure instead of recursing without end.
    ASSERT_LT(depth, 64) << "tree deeper than the images";
    for (const Child& c : t.children_of(t.nodes[n])) {
        const Node& child = t.nodes[c.node];
        const std::string name = utf8(t.name(c.name));
        // Folders are keyed with a trailing slash and walked with the longer prefix, so gone.bin
        // under sub/deeper becomes sub/deeper/gone.bin.
        if (child.folder) {
            out[prefix + name + "/"] = {&child, -1};
            flatten(t, c.node, prefix + name + "/", out, depth + 1);
        } else {
            const auto streams = t.streams_of(child);
            out[prefix + name] = {&child, streams.empty() ? -2 : static_cast<int64_t>(streams[0].size)};
        }
    }
}

// One line of a .existing or .deleted list holds four tab-separated fields: the path, the size,
// the path of a file with the original content, and a condition such as reused.
struct Listed {
    std::string path;
    int64_t size;
    std::string original;
    std::string condition;
};

// Missing trailing fields stay empty, but stoll throws on a size that is not a number, so a
// malformed list ends the test with an exception. A missing list gives an empty vector.
std::vector<Listed> read_list(const std::string& file) {
    std::vector<Listed> out;
    std::ifstream f(file);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        Listed l;
        std::string size;
        std::getline(s, l.path, '\t');
        std::getline(s, size, '\t');
        std::getline(s, l.original, '\t');
        std::getline(s, l.condition, '\t');
        l.size = std::stoll(size);
        out.push_back(l);
    }
    return out;
}

// Reads whole clusters in batches of at most 7 and stops at the first failed batch, then cuts the
// buffer to the stream's byte size. For size 5000 and a 4096-byte cluster, that is 2 clusters and
// 8192 bytes read in one batch, then cut to 5000. Clusters after a failure stay zero.
std::vector<uint8_t> read_stream(Device& d, const StreamView& s, uint32_t cluster, bool* ok = nullptr) {
    StreamReader r(d, s, cluster);
    const uint64_t clusters = (s.size + cluster - 1) / cluster;
    std::vector<uint8_t> data(static_cast<size_t>(clusters * cluster));
    bool good = true;
    for (uint64_t c = 0; c < clusters && good; c += 7) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(7, clusters - c));
        good = r.read_clusters(data.data() + c * cluster, n);
    }
    data.resize(static_cast<size_t>(s.size));
    if (ok) *ok = good;
    return data;
}

// An image seen through changed bytes and a shorter end, without copying it.
class PatchedDevice : public Device {
public:
    // size is clamped to the image's length, so SIZE_MAX means the whole image and a smaller value
    // cuts it short. base_ is only a reference, so the vector must outlive the device.
    PatchedDevice(const std::vector<uint8_t>& base, size_t size, std::map<uint64_t, uint8_t> patches)
        : base_(base), size_(std::min(size, base.size())), patches_(std::move(patches)) {}
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, void* buf, size_t len) override {
        // The checks are written as len <= size_ - offset so that offset + len cannot overflow. A
        // read past the end is both a test failure and a failed read, so no memory beyond the
        // image is touched.
        EXPECT_TRUE(offset <= size_ && len <= size_ - offset) << "read outside the volume";
        if (offset > size_ || len > size_ - offset) return false;
        std::memcpy(buf, base_.data() + offset, len);
        // lower_bound finds the first patched byte at or after offset, and the loop ends before
        // offset + len. For example, a read at 1000 of 512 bytes with a patch at 1010 changes
        // buf[10].
        for (auto it = patches_.lower_bound(offset); it != patches_.end() && it->first < offset + len; ++it)
            static_cast<uint8_t*>(buf)[it->first - offset] = it->second;
        return true;
    }

private:
    const std::vector<uint8_t>& base_;
    size_t size_;
    std::map<uint64_t, uint8_t> patches_;
};

// Keeps the device, the file system and the tree together, because the file system reads through
// the device and Entry points into the tree. result stays Failed when no file system is
// recognized.
struct Scanned {
    std::unique_ptr<Device> device;
    std::unique_ptr<FileSystem> fs;
    Tree tree;
    ScanResult result = ScanResult::Failed;
    std::string error;
};

// The device is moved in before opening, so fs refers to the copy owned by Scanned. Returning
// Scanned by value moves only the unique_ptrs, and the objects keep their addresses. The callback
// passed to scan returns true every time.
Scanned scan_device(std::unique_ptr<Device> device, ScanMode mode) {
    Scanned s;
    s.device = std::move(device);
    s.fs = open_filesystem(*s.device, s.error);
    if (s.fs) s.result = s.fs->scan(mode, [](int) { return true; }, s.tree);
    return s;
}
// scan_bytes owns its bytes, for tests that edit a copy of the image. scan_view reads the
// fixture's bytes through patches and an optional shorter end without copying them.
Scanned scan_bytes(std::vector<uint8_t> bytes, ScanMode mode) {
    return scan_device(std::make_unique<MemoryDevice>(std::move(bytes)), mode);
}
Scanned scan_view(const std::vector<uint8_t>& bytes, ScanMode mode, std::map<uint64_t, uint8_t> patches = {},
                  size_t size = SIZE_MAX) {
    return scan_device(std::make_unique<PatchedDevice>(bytes, size, std::move(patches)), mode);
}

// Each VolumeImage test runs once per name. An image with a .skip file beside it is skipped, with
// the first line of that file as the reason.
const char* const kImages[] = {"fat12", "fat16", "fat32", "exfat", "ntfs"};

class VolumeImage : public testing::TestWithParam<const char*> {
protected:
    // Skips first when VOLUME_IMAGES is unset, then when a .skip file exists, and loads the image
    // only after that.
    void SetUp() override {
        if (images().empty()) GTEST_SKIP() << "VOLUME_IMAGES is not set";
        base = images() + "/" + GetParam() + ".img";
        std::ifstream skip(images() + "/" + GetParam() + ".skip");
        if (skip) {
            std::string reason;
            std::getline(skip, reason);
            GTEST_SKIP() << reason;
        }
        bytes = load(base);
        ASSERT_FALSE(bytes.empty()) << base;
    }
    std::string base;
    std::vector<uint8_t> bytes;
};

} // namespace

// The path-to-size map must equal the .existing list exactly, so an extra or a missing entry
// fails, and no node may be marked deleted. Content is checked only when hello.txt is present.
TEST_P(VolumeImage, ExistingFilesAreTheWrittenOnes) {
    Scanned s = scan_view(bytes, ScanMode::Existing);
    ASSERT_TRUE(s.fs) << s.error;
    ASSERT_EQ(s.result, ScanResult::Done);
    std::map<std::string, Entry> got;
    flatten(s.tree, 0, "", got);
    std::map<std::string, int64_t> sizes, want;
    for (const auto& [p, e] : got) {
        sizes[p] = e.size;
        EXPECT_FALSE(e.node->deleted) << p;
    }
    for (const Listed& l : read_list(base + ".existing")) want[l.path] = l.size;
    EXPECT_EQ(sizes, want);
    // Contents read through the stream reader.
    const uint32_t cs = s.fs->cluster_size();
    if (got.count("hello.txt")) {
        const auto data = read_stream(*s.device, s.tree.view(s.tree.streams_of(*got["hello.txt"].node)[0]), cs);
        EXPECT_EQ(std::string(data.begin(), data.end()), "hello");
    }
    for (const auto& [p, e] : got)
        if (p.size() > 255 + 4) ADD_FAILURE() << "name longer than 255 units: " << p;
}

// Only deleted non-folder nodes are compared with the .deleted list. Reused entries must be rated
// neither good nor unknown. Every other entry must be good, and its first stream must read without
// failure and equal the original byte for byte.
TEST_P(VolumeImage, DeletedFilesAreFoundWithTheirContent) {
    Scanned s = scan_view(bytes, ScanMode::Deleted);
    ASSERT_TRUE(s.fs) << s.error;
    ASSERT_EQ(s.result, ScanResult::Done);
    std::map<std::string, Entry> got;
    flatten(s.tree, 0, "", got);
    std::map<std::string, int64_t> files, want;
    for (const auto& [p, e] : got)
        if (!e.node->folder && e.node->deleted) files[p] = e.size;
    const auto listed = read_list(base + ".deleted");
    for (const Listed& l : listed) want[l.path] = l.size;
    EXPECT_EQ(files, want);
    const uint32_t cs = s.fs->cluster_size();
    for (const Listed& l : listed) {
        // A listed path that is missing already fails the map comparison above, so it is skipped
        // here rather than reported twice.
        if (!got.count(l.path)) continue;
        const Node& n = *got[l.path].node;
        if (l.condition == "reused") {
            EXPECT_NE(n.condition, COND_GOOD) << l.path;
            EXPECT_NE(n.condition, COND_UNKNOWN) << l.path;
            continue;
        }
        EXPECT_EQ(n.condition, COND_GOOD) << l.path;
        ASSERT_FALSE(s.tree.streams_of(n).empty());
        bool ok = false;
        const auto data = read_stream(*s.device, s.tree.view(s.tree.streams_of(n)[0]), cs, &ok);
        EXPECT_TRUE(ok) << l.path;
        EXPECT_TRUE(data == load(l.original)) << l.path;
    }
    // Nothing that exists is listed as a file of the deleted scan.
    for (const auto& [p, e] : got) EXPECT_TRUE(e.node->folder || e.node->deleted) << p;
}

INSTANTIATE_TEST_SUITE_P(Images, VolumeImage, testing::ValuesIn(kImages));

// Reuses VolumeImage's loading and skipping, but is instantiated only with ntfs.
class NtfsImage : public VolumeImage {};

TEST_P(NtfsImage, DeletedFilesMatchTheReference) {
    std::ifstream ref(images() + "/ntfs.ntfsundelete");
    ASSERT_TRUE(ref);
    // "inode flags %age date time size name": files (flag F) with a name.
    std::multiset<std::pair<std::string, int64_t>> theirs, ours;
    std::string line;
    while (std::getline(ref, line)) {
        std::istringstream s(line);
        std::string inode, flags, pct, date, time, size;
        if (!(s >> inode >> flags >> pct >> date >> time >> size) || flags.empty() || flags[0] != 'F' ||
            inode.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string name;
        std::getline(s >> std::ws, name);
        if (name != "<none>") theirs.insert({name, std::stoll(size)});
    }
    Scanned s = scan_view(bytes, ScanMode::Deleted);
    ASSERT_TRUE(s.fs);
    std::map<std::string, Entry> got;
    flatten(s.tree, 0, "", got);
    for (const auto& [p, e] : got)
        if (!e.node->folder && e.node->deleted) ours.insert({p.substr(p.rfind('/') + 1), e.size});
    EXPECT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs);
}

// with_stream.txt must have exactly two streams: an unnamed one first and extra second, with its
// content. sub/frag.bin must have more than one extent and still read back equal to its original.
TEST_P(NtfsImage, StreamsFragmentsAndLongNames) {
    Scanned s = scan_view(bytes, ScanMode::Existing);
    ASSERT_TRUE(s.fs);
    std::map<std::string, Entry> got;
    flatten(s.tree, 0, "", got);
    const uint32_t cs = s.fs->cluster_size();
    ASSERT_TRUE(got.count("with_stream.txt"));
    const auto ads = s.tree.streams_of(*got["with_stream.txt"].node);
    ASSERT_EQ(ads.size(), 2u);
    EXPECT_TRUE(s.tree.name(ads[0].name).empty());
    EXPECT_EQ(utf8(s.tree.name(ads[1].name)), "extra");
    const auto extra = read_stream(*s.device, s.tree.view(ads[1]), cs);
    EXPECT_EQ(std::string(extra.begin(), extra.end()), "alternate stream\n");
    ASSERT_TRUE(got.count("sub/frag.bin"));
    const StreamView frag = s.tree.view(s.tree.streams_of(*got["sub/frag.bin"].node)[0]);
    EXPECT_GT(frag.extents.size(), 1u) << "the image's file is not fragmented";
    EXPECT_TRUE(read_stream(*s.device, frag, cs) == load(images() + "/originals/frag_small.bin"));
}

INSTANTIATE_TEST_SUITE_P(Images, NtfsImage, testing::Values("ntfs"));

// ---------------------------------------------------------------- damaged volumes

namespace {

// Returns npos when there is no match. from must not exceed hay.size().
size_t find_bytes(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle, size_t from = 0) {
    auto it = std::search(hay.begin() + static_cast<std::ptrdiff_t>(from), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? std::string::npos : static_cast<size_t>(it - hay.begin());
}
// Spreads each ASCII byte into two bytes, low byte first, to match names as they are stored in
// NTFS file records.
std::vector<uint8_t> utf16le(const std::string& ascii) {
    std::vector<uint8_t> v;
    for (char c : ascii) v.push_back(static_cast<uint8_t>(c)), v.push_back(0);
    return v;
}
std::vector<uint8_t> ascii(const std::string& s) { return {s.begin(), s.end()}; }

// The start of the file record that holds a name.
size_t record_of(const std::vector<uint8_t>& img, const std::string& name) {
    size_t at = find_bytes(img, utf16le(name));
    while (at != std::string::npos) {
        const size_t rec = at / 1024 * 1024;
        if (std::memcmp(&img[rec], "FILE", 4) == 0) return rec;
        at = find_bytes(img, utf16le(name), at + 1);
    }
    return std::string::npos;
}

} // namespace

// Volume handles on Windows take whole sectors at sector offsets only (Wine also takes
// other reads, so only this decision is tested).
TEST(VolumeReads, AreWidenedToWholeSectors) {
    // start is aligned down to the sector, lead is the gap before the wanted bytes, and span is
    // rounded up to whole sectors. For offset 5000, 8192 bytes and 4096-byte sectors: start 4096,
    // lead 904, and 904 + 8192 = 9096 rounds up to 12288. Wanting 0 bytes gives a span of 0.
    struct Case {
        uint64_t offset;
        size_t want;
        uint32_t sector;
        uint64_t start;
        size_t lead, span;
    };
    const Case cases[] = {{0, 512, 512, 0, 0, 512},          {3, 100, 512, 0, 3, 512},
                          {510, 4, 512, 0, 510, 1024},        {4096, 1, 4096, 4096, 0, 4096},
                          {5000, 8192, 4096, 4096, 904, 12288}, {1 << 20, 0, 512, 1 << 20, 0, 0}};
    for (const Case& c : cases) {
        const AlignedRead r = align_read(c.offset, c.want, c.sector);
        EXPECT_EQ(r.start, c.start) << c.offset;
        EXPECT_EQ(r.lead, c.lead) << c.offset;
        EXPECT_EQ(r.span, c.span) << c.offset;
        EXPECT_EQ(r.start % c.sector, 0u);
        EXPECT_EQ(r.span % c.sector, 0u);
        EXPECT_GE(r.span, r.lead + c.want);
    }
}

// All-zero images of these sizes must be refused, each time with a non-empty message.
TEST(VolumeDamage, ZeroAndTinyImagesAreRefused) {
    for (size_t n : {0, 1, 511, 512}) {
        Scanned s = scan_bytes(std::vector<uint8_t>(n, 0), ScanMode::Existing);
        EXPECT_FALSE(s.fs) << n;
        EXPECT_FALSE(s.error.empty());
    }
}

// The same patch list is applied to every image, so an offset that means something to one file
// system lands on other data in another. Each patch alone only has to end in a refusal with a
// message or in a finished scan.
TEST_P(VolumeImage, CorruptedBootSectorIsRefusedWithAReason) {
    struct Patch {
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Sector size, cluster size, record size / FAT count and the total size.
    const Patch patches[] = {{0x0B, {0x00, 0x00}}, {0x0D, {0x03}}, {0x0B, {0x01, 0x03}}, {0x40, {0x00}},
                             {0x10, {0x00}},       {0x28, {0, 0, 0, 0, 0, 0, 0, 0}}, {0x20, {0, 0, 0, 0}},
                             // exFAT: sector and cluster shifts, cluster count
                             {108, {0x20}},        {109, {0x30}},      {92, {0xFF, 0xFF, 0xFF, 0x7F}}};
    for (const Patch& p : patches) {
        std::map<uint64_t, uint8_t> changed;
        // A patch's bytes go to consecutive offsets starting at its offset.
        for (size_t i = 0; i < p.bytes.size(); ++i) changed[p.offset + i] = p.bytes[i];
        Scanned s = scan_view(bytes, ScanMode::Existing, changed);
        // Either refused with a reason or read to the end: never a crash or a hang.
        if (!s.fs) {
            EXPECT_FALSE(s.error.empty());
        }
    }
    // These two bytes changed together must be refused with a message on every image.
    Scanned s = scan_view(bytes, ScanMode::Existing, {{3, 'X'}, {510, 0}});
    EXPECT_FALSE(s.fs);
    EXPECT_FALSE(s.error.empty());
}

// Only the damaged record may vanish: the scan still finishes, sub/deeper/gone.bin is gone and
// del_small.txt is still found.
TEST_P(NtfsImage, RecordWithBadFixupIsSkippedAlone) {
    std::vector<uint8_t> img = bytes;
    const size_t rec = record_of(img, "gone.bin");
    ASSERT_NE(rec, std::string::npos);
    img[rec + 510] ^= 0xFF; // the first sector's check value no longer matches
    Scanned s = scan_bytes(std::move(img), ScanMode::Deleted);
    ASSERT_EQ(s.result, ScanResult::Done);
    std::map<std::string, Entry> got;
    flatten(s.tree, 0, "", got);
    EXPECT_FALSE(got.count("sub/deeper/gone.bin"));
    EXPECT_TRUE(got.count("del_small.txt"));
}

TEST_P(NtfsImage, RunPastTheVolumeIsNotRead) {
    std::vector<uint8_t> img = bytes;
    const size_t rec = record_of(img, "frag.bin");
    ASSERT_NE(rec, std::string::npos);
    // The non-resident data attribute's first run: its start cluster is set far past the end.
    size_t off = rec + (img[rec + 0x14] | (img[rec + 0x15] << 8));
    while (off + 16 < rec + 1024 && !(img[off] == 0x80 && img[off + 8] == 1)) off += img[off + 4] | (img[off + 5] << 8);
    ASSERT_LT(off + 16, rec + 1024);
    // The run list starts at the offset stored at +0x20 of the attribute. Its header byte gives
    // the count of length bytes in the low nibble and of offset bytes in the high nibble. The
    // offset bytes are set to FF and the highest to 7F, a large positive start. With header 0x21,
    // runs+2 and runs+3 become FF 7F, which is 0x7FFF clusters.
    const size_t runs = off + (img[off + 0x20] | (img[off + 0x21] << 8));
    const size_t lenBytes = img[runs] & 0xF, offBytes = img[runs] >> 4;
    ASSERT_GT(offBytes, 0u);
    for (size_t i = 0; i < offBytes; ++i) img[runs + 1 + lenBytes + i] = 0xFF;
    img[runs + lenBytes + offBytes] = 0x7F;
    Scanned s = scan_bytes(std::move(img), ScanMode::Existing);
    ASSERT_EQ(s.result, ScanResult::Done);
    std::map<std::string, Entry> got;
    flatten(s.tree, 0, "", got);
    ASSERT_TRUE(got.count("sub/frag.bin"));
    const StreamView st = s.tree.view(s.tree.streams_of(*got["sub/frag.bin"].node)[0]);
    // The stream must be marked broken, and reading it must fail instead of going past the
    // volume's end.
    EXPECT_TRUE(st.broken);
    bool ok = true;
    read_stream(*s.device, st, s.fs->cluster_size(), &ok);
    EXPECT_FALSE(ok);
}

TEST_P(NtfsImage, FileWithoutDataStillHasAnEmptyFirstStream) {
    std::vector<uint8_t> img = bytes;
    const size_t rec = record_of(img, "hello.txt");
    ASSERT_NE(rec, std::string::npos);
    // The data attribute becomes one the reader does not know.
    size_t off = rec + (img[rec + 0x14] | (img[rec + 0x15] << 8));
    while (off + 16 < rec + 1024 && img[off] != 0x80) off += img[off + 4] | (img[off + 5] << 8);
    ASSERT_LT(off + 16, rec + 1024);
    img[off] = 0x70;
    // The file must still show exactly one unnamed stream, of size 0.
    Scanned s = scan_bytes(std::move(img), ScanMode::Existing);
    std::map<std::string, Entry> got;
    flatten(s.tree, 0, "", got);
    ASSERT_TRUE(got.count("hello.txt"));
    const auto streams = s.tree.streams_of(*got["hello.txt"].node);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_TRUE(s.tree.name(streams[0].name).empty());
    EXPECT_EQ(got["hello.txt"].size, 0);
}

// bps comes from the boot sector, and the reserved sector count times bps gives the byte offset of
// the first FAT.
TEST(VolumeDamage, FatChainLoopAndFolderLoopEnd) {
    if (images().empty()) GTEST_SKIP() << "VOLUME_IMAGES is not set";
    for (const char* name : {"fat12", "fat16", "fat32"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> img = load(images() + "/" + name + ".img");
        ASSERT_FALSE(img.empty());
        const size_t bps = img[0x0B] | (img[0x0C] << 8);
        const size_t fat = (img[0x0E] | (img[0x0F] << 8)) * bps;
        const bool fat32 = std::string(name) == "fat32", fat12 = std::string(name) == "fat12";
        // filler.bin's first cluster points at itself.
        const size_t e = find_bytes(img, ascii("FILLER  BIN"));
        ASSERT_NE(e, std::string::npos);
        // Only the 16 bits at +26 of the directory entry are taken as filler.bin's first cluster.
        const uint32_t c = img[e + 26] | (img[e + 27] << 8);
        if (fat12) {
            // FAT12 packs entries in 12 bits: entry c starts at byte c + c/2, odd entries use the
            // upper 12 bits and even ones the lower 12. For c = 5, o is fat + 7, the low nibble is
            // kept and c << 4 fills the rest. Writing c into its own entry makes the chain loop.
            const size_t o = fat + c + c / 2;
            uint16_t v = static_cast<uint16_t>(img[o] | (img[o + 1] << 8));
            v = (c & 1) ? static_cast<uint16_t>((v & 0x000F) | (c << 4)) : static_cast<uint16_t>((v & 0xF000) | c);
            img[o] = v & 0xFF, img[o + 1] = static_cast<uint8_t>(v >> 8);
        } else if (fat32) {
            std::memcpy(&img[fat + c * 4], &c, 4);
        } else {
            img[fat + c * 2] = c & 0xFF, img[fat + c * 2 + 1] = static_cast<uint8_t>(c >> 8);
        }
        // sub\deeper leads back to sub.
        const size_t deeper = find_bytes(img, ascii("DEEPER     "));
        const size_t sub = find_bytes(img, ascii("SUB        "));
        ASSERT_NE(deeper, std::string::npos);
        ASSERT_NE(sub, std::string::npos);
        // Copies sub's first-cluster fields, the high word at +20 and the low word at +26, into
        // deeper's entry, so that deeper's contents are sub's.
        std::memcpy(&img[deeper + 26], &img[sub + 26], 2);
        std::memcpy(&img[deeper + 20], &img[sub + 20], 2);
        for (ScanMode mode : {ScanMode::Existing, ScanMode::Deleted}) {
            Scanned s = scan_bytes(img, mode);
            ASSERT_EQ(s.result, ScanResult::Done);
            std::map<std::string, Entry> got;
            flatten(s.tree, 0, "", got);
            // The existing scan must mark filler.bin's stream broken and still list sub/deeper/,
            // but not b.bin under it. The deleted scan only has to finish.
            if (mode == ScanMode::Existing) {
                ASSERT_TRUE(got.count("sub/filler.bin"));
                EXPECT_TRUE(s.tree.streams_of(*got["sub/filler.bin"].node)[0].broken);
                EXPECT_TRUE(got.count("sub/deeper/"));
                EXPECT_FALSE(got.count("sub/deeper/b.bin"));
            }
        }
    }
}

// The rounds of random damage: a short fixed set by default, so that every run checks the
// same damage quickly; VOLUME_FUZZ_ROUNDS asks for a longer hunt (e.g. 60).
namespace {
// A positive VOLUME_FUZZ_ROUNDS replaces the default. Zero, a negative value or a non-number falls
// back to quick.
int FuzzRounds(int quick) {
    const char* asked = std::getenv("VOLUME_FUZZ_ROUNDS");
    return asked && std::atoi(asked) > 0 ? std::atoi(asked) : quick;
}
} // namespace

// Random damage: bytes flipped in the structures and images cut short. Whatever the
// readers make of it, they end, stay inside their buffers and read only inside the volume.
TEST_P(VolumeImage, RandomDamageNeverCrashesOrHangs) {
    // A fixed seed gives the same damage on every run, so a failure can be reproduced with the
    // same round count.
    std::mt19937 rng(12345);
    // Damage is limited to the first 4 MiB, or to the whole image if it is smaller.
    const size_t hot = std::min<size_t>(bytes.size(), 4 << 20); // boot sector, tables, directories
    const int rounds = FuzzRounds(12);
    for (int round = 0; round < rounds; ++round) {
        std::map<uint64_t, uint8_t> changed;
        const int flips = 1 + static_cast<int>(rng() % 64);
        for (int i = 0; i < flips; ++i) {
            // Half of the damage lands in the first sectors, where the geometry lives.
            const size_t at = (rng() & 1) ? rng() % std::min<size_t>(hot, 8192) : rng() % hot;
            changed[at] = static_cast<uint8_t>(rng());
        }
        // In rounds 0, 5, 10 and so on, the image is cut to a random length below its size;
        // PatchedDevice refuses reads past that length.
        const size_t size = round % 5 == 0 ? rng() % bytes.size() : bytes.size();
        for (ScanMode mode : {ScanMode::Existing, ScanMode::Deleted}) {
            Scanned s = scan_view(bytes, mode, changed, size);
            if (!s.fs) continue;
            int calls = 0;
            const uint32_t cs = s.fs->cluster_size();
            for (const Node& n : s.tree.nodes)
                for (const Stream& st : s.tree.streams_of(n)) {
                    // Streams over 1 MiB, and any read beyond the first 200 per scan, are skipped
                    // to keep rounds short. Only ending and staying in bounds are checked here,
                    // not content.
                    if (st.size > (1 << 20) || ++calls > 200) continue;
                    read_stream(*s.device, s.tree.view(st), cs);
                }
        }
    }
}

// ---------------------------------------------------------------- compressed files

namespace {

// in is the compressed input, outSize is the output buffer's size and ok is the expected return.
// expect places texts at offsets over an otherwise zero buffer.
struct Lznt1Case {
    const char* what;
    std::vector<uint8_t> in;
    size_t outSize;
    bool ok;
    std::vector<std::pair<size_t, std::string>> expect; // decoded bytes at offsets (the rest zero)
};

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// The compressed files of the NTFS image: path -> original.
std::map<std::string, std::string> compressed_files() {
    std::map<std::string, std::string> out;
    std::ifstream f(images() + "/ntfs.compressed");
    std::string line;
    while (std::getline(f, line)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return out;
}

} // namespace

TEST(Lznt1, DecodesChunksAndRefusesWhatDoesNotHoldTogether) {
    const std::vector<uint8_t> hello = ascii("hello");
    const Lznt1Case cases[] = {
        {"stored chunk", cat({{0x04, 0x30}, hello}), 4096, true, {{0, "hello"}}},
        // literals a b c, then 6 bytes from 3 back (offset 4 bits, length 12 this early)
        {"back-reference", {0x05, 0xB0, 0x08, 'a', 'b', 'c', 0x03, 0x20}, 4096, true, {{0, "abcabcabc"}}},
        {"every chunk starts 4096 bytes after the last",
         {0x02, 0xB0, 0x00, 'a', 'b', 0x00, 0x30, 'z'}, 8192, true, {{0, "ab"}, {4096, "z"}}},
        {"a zero header ends the data", cat({{0x04, 0x30}, hello, {0, 0, 0xFF, 0xFF, 0xFF}}), 4096, true, {{0, "hello"}}},
        {"chunks past the output are not read", cat({{0x04, 0x30}, hello, {0xFF, 0xFF}}), 4096, true, {{0, "hello"}}},
        {"reference before any byte", {0x02, 0xB0, 0x01, 0x00, 0x00}, 4096, false, {}},
        {"reference before the chunk", {0x04, 0xB0, 0x02, 'a', 0x00, 0x10}, 4096, false, {}},
        {"reference past the chunk", {0x04, 0xB0, 0x02, 'a', 0xFF, 0x0F}, 4096, false, {}},
        {"chunk past the input", {0x10, 0x30, 'a', 'b'}, 4096, false, {}},
        {"not a chunk header", cat({{0x04, 0x00}, hello}), 4096, false, {}},
        {"stored chunk larger than the output", cat({{0x04, 0x30}, hello}), 3, false, {}},
        {"token cut short", {0x02, 0xB0, 0x02, 'a', 0x00}, 4096, false, {}},
    };
    // The output is filled with 0xAA beforehand, while the expectation is zero outside the texts.
    // A passing decode must therefore write zeros over every byte it does not fill with data.
    for (const Lznt1Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out(c.outSize, 0xAA);
        ASSERT_EQ(lznt1_decompress(c.in, out), c.ok);
        if (!c.ok) continue;
        std::vector<uint8_t> want(c.outSize, 0);
        for (const auto& [at, text] : c.expect) std::copy(text.begin(), text.end(), want.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_TRUE(out == want);
    }
}

// Compressed files, kept and deleted, read back byte for byte; the deleted one has a unit of
// each kind: compressed, stored as it is, and a hole.
TEST_P(NtfsImage, CompressedFilesReadByteForByte) {
    const auto files = compressed_files();
    ASSERT_FALSE(files.empty()) << "the image has no compressed files";
    for (ScanMode mode : {ScanMode::Existing, ScanMode::Deleted}) {
        Scanned s = scan_view(bytes, mode);
        ASSERT_EQ(s.result, ScanResult::Done);
        std::map<std::string, Entry> got;
        flatten(s.tree, 0, "", got);
        const uint32_t cs = s.fs->cluster_size();
        for (const auto& [path, original] : files) {
            // Each file is checked only in the scan that matches whether it is deleted.
            if (!got.count(path) || got[path].node->deleted != (mode == ScanMode::Deleted)) continue;
            SCOPED_TRACE(path);
            const Node& n = *got[path].node;
            EXPECT_TRUE(n.attributes & ATTR_COMPRESSED);
            const StreamView v = s.tree.view(s.tree.streams_of(n)[0]);
            ASSERT_TRUE(v.compressed);
            // A unit of 1 << 4 = 16 clusters, which the extent checks below rely on.
            EXPECT_EQ(v.unitShift, 4);
            bool ok = false;
            EXPECT_TRUE(read_stream(*s.device, v, cs, &ok) == load(original));
            EXPECT_TRUE(ok);
            if (mode != ScanMode::Deleted) continue;
            EXPECT_EQ(n.condition, COND_GOOD);
            bool stored = false, packed = false, hole = false;
            // A non-sparse run of at least 16 clusters is a unit stored as it is, a shorter
            // non-sparse run is a compressed unit, and a sparse run of at least 16 clusters is a
            // hole.
            for (const Extent& e : v.extents) {
                stored = stored || (e.offset != SPARSE && e.clusters >= 16);
                packed = packed || (e.offset != SPARSE && e.clusters < 16);
                hole = hole || (e.offset == SPARSE && e.clusters >= 16);
            }
            EXPECT_TRUE(stored && packed && hole) << "a unit kind is missing from the image's file";
        }
    }
}

namespace {

// The deleted compressed file of the NTFS image: its record and its stored clusters.
struct PackedFile {
    // record left at npos, or extents left empty, means the file was not found.
    size_t record = std::string::npos;
    std::vector<Extent> extents;
    uint32_t cluster = 0;
};

// First takes packed/gone.bin's extents from a deleted scan. It then walks each FILE record
// holding the name gone.bin through its attributes until the FF end marker or a length under 16,
// and keeps the record whose non-resident data attribute has bit 0 set at +0xC.
PackedFile packed_file(const std::vector<uint8_t>& img) {
    PackedFile p;
    Scanned s = scan_view(img, ScanMode::Deleted);
    if (s.result != ScanResult::Done) return p;
    std::map<std::string, Entry> got;
    flatten(s.tree, 0, "", got);
    if (!got.count("packed/gone.bin")) return p;
    const auto ext = s.tree.extents_of(s.tree.streams_of(*got["packed/gone.bin"].node)[0]);
    p.extents.assign(ext.begin(), ext.end());
    p.cluster = s.fs->cluster_size();
    // The name is also that of another deleted file: the record whose data is compressed.
    for (size_t at = find_bytes(img, utf16le("gone.bin")); at != std::string::npos;
         at = find_bytes(img, utf16le("gone.bin"), at + 1)) {
        const size_t rec = at / 1024 * 1024;
        if (std::memcmp(&img[rec], "FILE", 4) != 0) continue;
        for (size_t off = rec + (img[rec + 0x14] | (img[rec + 0x15] << 8)); off + 16 < rec + 1024 && img[off] != 0xFF;) {
            const size_t len = img[off + 4] | (img[off + 5] << 8);
            if (len < 16) break;
            if (img[off] == 0x80 && img[off + 8] == 1 && (img[off + 0xC] & 1)) p.record = rec;
            off += len;
        }
        if (p.record != std::string::npos) break;
    }
    return p;
}

} // namespace

// Clusters of a deleted compressed file that were overwritten and freed again: the file is not
// offered as good, and reading it fails instead of handing out wrong bytes.
TEST_P(NtfsImage, DamagedCompressedFileIsNotRatedGood) {
    const PackedFile p = packed_file(bytes);
    ASSERT_FALSE(p.extents.empty());
    // The first non-sparse run shorter than 16 clusters is a compressed unit, and its byte offset
    // is where that unit's data begins.
    const Extent* packed = nullptr; // the first unit: text stored in a few clusters
    for (const Extent& e : p.extents)
        if (!packed && e.offset != SPARSE && e.clusters < 16) packed = &e;
    ASSERT_NE(packed, nullptr);
    const uint64_t at = packed->offset;
    struct Damage {
        const char* what;
        std::map<uint64_t, uint8_t> bytes;
    };
    // Each damage is applied on its own to that unit: two header bytes set to FF, one byte at +2
    // changed, and the first 64 bytes overwritten with a pattern.
    const Damage damages[] = {
        {"chunk header overwritten", {{at, 0xFF}, {at + 1, 0xFF}}},
        {"back-reference before the first byte", {{at + 2, 0x01}}},
        {"clusters overwritten with other data", [&] {
             std::map<uint64_t, uint8_t> m;
             for (uint64_t i = 0; i < 64; ++i) m[at + i] = static_cast<uint8_t>(0x5A + i * 7);
             return m;
         }()},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Scanned s = scan_view(bytes, ScanMode::Deleted, d.bytes);
        ASSERT_EQ(s.result, ScanResult::Done);
        std::map<std::string, Entry> got;
        flatten(s.tree, 0, "", got);
        ASSERT_TRUE(got.count("packed/gone.bin"));
        const Node& n = *got["packed/gone.bin"].node;
        // Each damage must lower the file to COND_LOST and make its read fail.
        EXPECT_EQ(n.condition, COND_LOST);
        bool ok = true;
        read_stream(*s.device, s.tree.view(s.tree.streams_of(n)[0]), s.fs->cluster_size(), &ok);
        EXPECT_FALSE(ok);
        // The other deleted files keep their rating.
        ASSERT_TRUE(got.count("del_small.txt"));
        EXPECT_EQ(got["del_small.txt"].node->condition, COND_GOOD);
    }
}

// Random damage to a compressed file's run list and stored clusters: the readers end, stay
// inside their buffers and the volume, and what they call good reads.
TEST_P(NtfsImage, RandomDamageToCompressedFilesNeverCrashes) {
    const PackedFile p = packed_file(bytes);
    ASSERT_FALSE(p.extents.empty());
    ASSERT_NE(p.record, std::string::npos);
    // Each stored run becomes a byte range from its offset, clusters times the cluster size long.
    std::vector<std::pair<uint64_t, uint64_t>> stored; // byte ranges of the stored clusters
    for (const Extent& e : p.extents)
        if (e.offset != SPARSE) stored.push_back({e.offset, e.clusters * p.cluster});
    std::mt19937 rng(4242);
    const int rounds = FuzzRounds(8);
    for (int round = 0; round < rounds; ++round) {
        std::map<uint64_t, uint8_t> changed;
        const int flips = 1 + static_cast<int>(rng() % 16);
        for (int i = 0; i < flips; ++i) {
            // One flip in three lands in record bytes 0x100 to 0x2FF.
            if (rng() % 3 == 0) {
                // The record's attributes, run list included (its second half is the data attribute).
                changed[p.record + 0x100 + rng() % 0x200] = static_cast<uint8_t>(rng());
            } else {
                const auto& [from, len] = stored[rng() % stored.size()];
                // Chunk headers lie at the starts of the stored clusters more often than elsewhere.
                const uint64_t off = rng() % 2 ? (rng() % (len / p.cluster)) * p.cluster + rng() % 2 : rng() % len;
                changed[from + off] = static_cast<uint8_t>(rng());
            }
        }
        Scanned s = scan_view(bytes, ScanMode::Deleted, changed);
        if (!s.fs) continue;
        const uint32_t cs = s.fs->cluster_size();
        std::map<std::string, Entry> got;
        flatten(s.tree, 0, "", got);
        for (const auto& [path, e] : got) {
            if (e.node->folder) continue;
            for (const Stream& st : s.tree.streams_of(*e.node)) {
                // Streams over 4 MiB are skipped.
                if (st.size > (4 << 20)) continue;
                bool ok = false;
                read_stream(*s.device, s.tree.view(st), cs, &ok);
                // A good rating promises a read that succeeds.
                if (e.node->condition == COND_GOOD && st.compressed) {
                    EXPECT_TRUE(ok) << path << " round " << round;
                }
            }
        }
    }
}
