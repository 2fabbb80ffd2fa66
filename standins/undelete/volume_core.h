// The volume reader behind undelete.dll: it parses a volume's own structures (NTFS master
// file table, FAT12/16/32 tables and directories) from raw reads and builds a tree of
// existing or deleted files. No Windows dependency, so that it is also built for the build
// machine with sanitizers and fuzzed with truncated and corrupted images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace volcore {

// Raw access to the volume. Reads outside [0, size()) are never asked for.
class Device {
public:
    virtual ~Device() = default;
    virtual uint64_t size() const = 0;
    // Exactly len bytes at offset into buf; false on any failure.
    virtual bool read(uint64_t offset, void* buf, size_t len) = 0;
};

// A device over bytes in memory (tests, fuzzing).
class MemoryDevice : public Device {
public:
    explicit MemoryDevice(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    bool read(uint64_t offset, void* buf, size_t len) override;

private:
    std::vector<uint8_t> bytes_;
};

constexpr uint64_t SPARSE = UINT64_MAX;

// Contiguous clusters of a stream: their byte offset on the volume (SPARSE for a hole).
struct Extent {
    uint64_t offset = 0;
    uint64_t clusters = 0;
};

// A scan's tree keeps no heap object per file: every name, stream, extent and resident byte
// lies in one array per scan, and the records below hold offsets and counts into them.
// Freeing a tree of a hundred thousand files is then a handful of frees, not half a million.

// A name in the tree's name block: length units, followed there by a zero.
struct NameRef {
    uint32_t at = 0;  // 0 is the empty name
    uint32_t length = 0;
};

struct Stream {
    NameRef name;                  // empty for the main data
    uint64_t size = 0;             // bytes
    uint32_t firstExtent = 0;      // the extents in stream order
    uint32_t extentCount = 0;
    uint64_t residentAt = 0;       // the data itself when it lives in the file record
    uint32_t residentSize = 0;
    bool isResident = false;
    bool broken = false;           // a run left the volume or the chain broke: not readable
    bool compressed = false;
    uint8_t unitShift = 0;         // compressed: log2 of the clusters in a compression unit
};

enum Condition : uint8_t { COND_UNKNOWN = 0, COND_GOOD = 1, COND_FAIR = 2, COND_POOR = 3, COND_LOST = 4 };

struct Child {
    NameRef name;        // as on disk, at most MAX_NAME units
    uint32_t node = 0;
    uint32_t parent = 0; // the folder's node
};

// Kept to 40 bytes (no holes): a scan writes one per file.
struct Node {
    bool folder = false;
    bool deleted = false;
    uint8_t condition = 0;    // Condition, for deleted files
    uint32_t attributes = 0;  // Windows file attributes
    uint64_t written = 0;     // FILETIME units (100 ns since 1601)
    uint64_t created = 0;
    uint32_t firstStream = 0; // the streams, the unnamed one first
    uint32_t streamCount = 0;
    uint32_t firstChild = 0;  // valid once the tree's children are grouped
    uint32_t childCount = 0;
};
static_assert(sizeof(Node) <= 40);

// What a stream reader needs of a stream, wherever its parts are kept.
struct StreamView {
    uint64_t size = 0;
    std::span<const Extent> extents;
    std::span<const uint8_t> resident;
    bool isResident = false;
    bool broken = false;
    bool compressed = false;
    uint8_t unitShift = 0;
};

// Node 0 is the root folder. The readers add children in any order, each with its folder,
// and group them by folder at the end of a scan (group_children), keeping their order.
struct Tree {
    std::vector<Node> nodes;
    std::vector<Child> children;
    std::vector<Stream> streams;
    std::vector<Extent> extents;
    std::vector<char16_t> names; // every name followed by a zero; the empty name first
    std::vector<uint8_t> data;   // resident stream data
    // Bytes that the tree's owner will lay over each node once the scan is done (at least a
    // node's). A reader that knows up front how many nodes it makes reserves that much room,
    // so that the owner's records take the nodes' place instead of touching pages anew.
    size_t roomPerNode = sizeof(Node);

    // An empty tree with its root folder.
    void reset();
    // A name into the name block; the block's offsets are 32-bit, a larger one fails the scan.
    NameRef add_name(const char16_t* units, size_t length);
    // UTF-16LE units from bytes, cut at MAX_NAME units and at the first zero.
    NameRef add_utf16le(const uint8_t* p, size_t units);
    // Bytes kept as a stream's resident data: their offset in the data block.
    uint64_t add_data(const uint8_t* p, size_t n);
    void add_child(uint32_t parent, NameRef name, uint32_t node) { children.push_back({name, node, parent}); }
    // Sorts the children by folder (stable) and sets every node's range.
    void group_children();
    // Drops every folder below which nothing deleted lies (the children must be grouped).
    void prune_to_deleted();

    std::u16string_view name(NameRef n) const {
        return n.length && n.at < names.size() && n.length <= names.size() - n.at
                   ? std::u16string_view(names.data() + n.at, n.length)
                   : std::u16string_view();
    }
    std::span<const Child> children_of(const Node& n) const { return range(children, n.firstChild, n.childCount); }
    std::span<const Stream> streams_of(const Node& n) const { return range(streams, n.firstStream, n.streamCount); }
    std::span<const Extent> extents_of(const Stream& s) const { return range(extents, s.firstExtent, s.extentCount); }
    StreamView view(const Stream& s) const;

private:
    template <typename T>
    static std::span<const T> range(const std::vector<T>& v, uint64_t first, uint64_t count) {
        if (first > v.size() || count > v.size() - first) return {};
        return std::span<const T>(v.data() + first, static_cast<size_t>(count));
    }
};

constexpr size_t MAX_NAME = 255;

enum class ScanMode { Existing, Deleted };

// Reports 0..1000; answers false to stop the scan.
using Progress = std::function<bool(int permille)>;

enum class ScanResult { Done, Stopped, Failed };

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual const char* kind() const = 0;
    virtual uint32_t cluster_size() const = 0;
    virtual ScanResult scan(ScanMode mode, const Progress& progress, Tree& out) = 0;
    Device& device() { return *device_; }

protected:
    explicit FileSystem(Device& d) : device_(&d) {}

private:
    Device* device_;
};

// Recognises the file system from the boot sector; null with a reason when the volume is
// not one this reader knows or its boot sector does not hold together.
std::unique_ptr<FileSystem> open_filesystem(Device& device, std::string& error);

// A read of want bytes at offset widened to whole sectors, as volume handles demand: read
// span bytes at start, the wanted bytes begin lead bytes in.
struct AlignedRead {
    uint64_t start = 0;
    size_t lead = 0;
    size_t span = 0;
};
AlignedRead align_read(uint64_t offset, size_t want, uint32_t sector);

// Where an NTFS volume's master file table lies, how many of its bytes are in use and the
// volume's cluster size (for measuring a scan against one plain read of the table).
bool ntfs_table_extents(Device& device, std::vector<Extent>& extents, uint64_t& bytes, uint32_t& clusterSize,
                        std::string& error);

// The largest compression unit a compressed stream may have (NTFS writes 16 clusters of at
// most 4 KB); a larger one is taken for damage rather than buffered.
constexpr uint64_t MAX_COMPRESSION_UNIT = 1 << 20;

// Decompresses LZNT1 data (the stored clusters of one compression unit) into out: chunks of
// 4096 bytes, each behind a 2-byte header, until out is full or a zero header ends the data.
// Whatever out holds past the decoded bytes is zero. False when the data does not hold
// together: a chunk past the end of in or of out, a back-reference before its chunk's start.
bool lznt1_decompress(std::span<const uint8_t> in, std::span<uint8_t> out);

// Reads a stream cluster by cluster: the clusters after the end of the data come back as zeros.
// A compressed stream is read a compression unit at a time, decompressed where it is stored
// in fewer clusters than the unit has.
class StreamReader {
public:
    StreamReader(Device& device, const StreamView& stream, uint32_t clusterSize)
        : device_(device), stream_(stream), clusterSize_(clusterSize) {}
    // count whole clusters into buf (count x cluster size bytes); false when one cannot be read.
    bool read_clusters(uint8_t* buf, uint32_t count);

private:
    bool read_compressed(uint8_t* buf, uint64_t first, uint32_t count);
    bool load_unit(uint64_t unit);

    Device& device_;
    StreamView stream_; // the tree it looks into outlives the reader
    uint32_t clusterSize_;
    uint64_t next_ = 0; // next cluster of the stream
    std::vector<uint8_t> unit_, packed_; // compressed: the decoded unit and its stored clusters
    uint64_t unitIndex_ = UINT64_MAX;    // the unit unit_ holds
};

// Whether every compression unit of a compressed stream decodes (reads all its clusters).
bool compressed_stream_decodes(Device& device, const StreamView& stream, uint32_t clusterSize);

// Windows attribute bits used by the readers.
constexpr uint32_t ATTR_READONLY = 0x1, ATTR_HIDDEN = 0x2, ATTR_SYSTEM = 0x4, ATTR_DIRECTORY = 0x10,
                   ATTR_ARCHIVE = 0x20, ATTR_REPARSE = 0x400, ATTR_COMPRESSED = 0x800, ATTR_ENCRYPTED = 0x4000;

// Condition from how many of a stream's clusters are now used by something else.
uint8_t condition_from(uint64_t clusters, uint64_t inUse);

} // namespace volcore
