// The volume reader behind undelete.dll: it parses a volume's own structures (NTFS master
// file table, FAT12/16/32 tables and directories) from raw reads and builds a tree of
// existing or deleted files. No Windows dependency, so that it is also built for the build
// machine with sanitizers and fuzzed with truncated and corrupted images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

struct Stream {
    std::u16string name;           // empty for the main data
    uint64_t size = 0;             // bytes
    std::vector<Extent> extents;   // in stream order
    std::vector<uint8_t> resident; // the data itself when it lives in the file record
    bool isResident = false;
    bool broken = false;           // a run left the volume or the chain broke: not readable
    bool compressed = false;
    uint64_t firstVcn = 0;         // internal: where the next extent piece starts
};

enum Condition : uint8_t { COND_UNKNOWN = 0, COND_GOOD = 1, COND_FAIR = 2, COND_POOR = 3, COND_LOST = 4 };

struct Child {
    std::u16string name; // as on disk, at most MAX_NAME units
    uint32_t node = 0;
};

struct Node {
    bool folder = false;
    bool deleted = false;
    uint32_t attributes = 0;  // Windows file attributes
    uint8_t condition = 0;    // Condition, for deleted files
    uint64_t written = 0;     // FILETIME units (100 ns since 1601)
    uint64_t created = 0;
    std::vector<Stream> streams;
    std::vector<Child> children;
};

// Node 0 is the root folder.
struct Tree {
    std::vector<Node> nodes;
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

// Where an NTFS volume's master file table lies and how many of its bytes are in use (for
// measuring a scan against one plain read of the table).
bool ntfs_table_extents(Device& device, std::vector<Extent>& extents, uint64_t& bytes, std::string& error);

// Reads a stream cluster by cluster: the clusters after the end of the data come back as zeros.
class StreamReader {
public:
    StreamReader(Device& device, const Stream& stream, uint32_t clusterSize)
        : device_(device), stream_(stream), clusterSize_(clusterSize) {}
    // count whole clusters into buf (count x cluster size bytes); false when one cannot be read.
    bool read_clusters(uint8_t* buf, uint32_t count);

private:
    Device& device_;
    const Stream& stream_;
    uint32_t clusterSize_;
    uint64_t next_ = 0; // next cluster of the stream
};

// Windows attribute bits used by the readers.
constexpr uint32_t ATTR_READONLY = 0x1, ATTR_HIDDEN = 0x2, ATTR_SYSTEM = 0x4, ATTR_DIRECTORY = 0x10,
                   ATTR_ARCHIVE = 0x20, ATTR_REPARSE = 0x400, ATTR_COMPRESSED = 0x800, ATTR_ENCRYPTED = 0x4000;

// Condition from how many of a stream's clusters are now used by something else.
uint8_t condition_from(uint64_t clusters, uint64_t inUse);

} // namespace volcore
