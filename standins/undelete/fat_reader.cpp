// FAT12/16/32: the boot sector's geometry, the first table, and the directories walked
// from the root, long names included. A deleted entry keeps its first cluster and size but
// its chain is gone from the table: its clusters are taken to follow each other, as a file
// written to a tidy volume does, and counted against the table for its condition.
#include "volume_parse.h"

#include <algorithm>
#include <new>
#include <unordered_set>

namespace volcore {
namespace {

// An entry with exactly these attribute bits is a long-name part.
constexpr uint8_t ATTR_LFN = 0x0F;
constexpr uint8_t ATTR_VOLUME = 0x08;
constexpr size_t ENTRY = 32;
// A deleted folder's entries are read from at most this many clusters after its first.
constexpr uint64_t MAX_DELETED_FOLDER_CLUSTERS = 64;

// Checksum over the 11-byte short name that each of its long-name parts stores. The sum is rotated
// right one bit and then the next byte is added, kept to 8 bits.
uint8_t short_checksum(const uint8_t* name11) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

// Builds a name from an 8.3 entry. Padding spaces are dropped, the base and extension are
// lowercased when the matching flag in byte 12 is set, and a dot is added only when there is an
// extension. firstChar replaces byte 0.
std::u16string short_name(const uint8_t* e, uint8_t firstChar) {
    const uint8_t caseFlags = e[12];
    std::u16string base, ext;
    for (int i = 0; i < 8; ++i) {
        uint8_t c = i == 0 ? firstChar : e[i];
        if (c == ' ') continue;
        if ((caseFlags & 0x08) && c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
        base.push_back(static_cast<char16_t>(c));
    }
    for (int i = 8; i < 11; ++i) {
        uint8_t c = e[i];
        if (c == ' ') continue;
        if ((caseFlags & 0x10) && c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
        ext.push_back(static_cast<char16_t>(c));
    }
    return ext.empty() ? base : base + u'.' + ext;
}

class FatVolume final : public FileSystem {
public:
    FatVolume(Device& d) : FileSystem(d) {}

    // Reads the BIOS parameter block and works out the layout: table offset, fixed root area, data
    // start, cluster count and FAT width. It then loads as much of the first table as the clusters
    // need. It returns false with a message on bad geometry or a failed read. The boot buffer must
    // hold at least 48 bytes.
    bool init(const uint8_t* b, std::string& error) {
        const uint16_t bps = le16(b + 0x0B);
        const uint8_t spc = b[0x0D];
        const uint16_t reserved = le16(b + 0x0E);
        const uint8_t fats = b[0x10];
        const uint16_t rootEntries = le16(b + 0x11);
        // The 16-bit total sector count is used when it is non-zero; otherwise the 32-bit one is.
        // The table size follows the same pattern.
        const uint64_t total = le16(b + 0x13) ? le16(b + 0x13) : le32(b + 0x20);
        const uint64_t fatSectors = le16(b + 0x16) ? le16(b + 0x16) : le32(b + 0x24);
        // Sector size and sectors per cluster must both be non-zero powers of two.
        const bool pow2 = bps && !(bps & (bps - 1)) && spc && !(spc & (spc - 1));
        if (!pow2 || bps < 512 || bps > 4096 || reserved == 0 || fats == 0 || fats > 4 || total == 0 || fatSectors == 0) {
            error = "The FAT boot sector holds no valid geometry.";
            return false;
        }
        bps_ = bps;
        clusterSize_ = static_cast<uint32_t>(bps) * spc;
        // The fixed root area in sectors, rounded up. For example, 512 entries at 32 bytes each
        // with 512-byte sectors take 32 sectors. On FAT32 this is zero.
        const uint64_t rootSectors = (static_cast<uint64_t>(rootEntries) * ENTRY + bps - 1) / bps;
        fatOffset_ = static_cast<uint64_t>(reserved) * bps;
        // The fixed root follows all copies of the table.
        rootOffset_ = fatOffset_ + fats * fatSectors * bps;
        rootBytes_ = rootSectors * bps;
        // The first data sector comes after the reserved sectors, every table copy, and the fixed
        // root.
        const uint64_t firstData = reserved + fats * fatSectors + rootSectors;
        if (firstData >= total) {
            error = "The FAT boot sector leaves no room for data.";
            return false;
        }
        dataOffset_ = firstData * bps;
        clusters_ = (total - firstData) / spc;
        volumeBytes_ = std::min<uint64_t>(total * bps, device().size());
        // The FAT width follows from the cluster count alone: below 4085 it is FAT12, below 65525
        // FAT16, and otherwise FAT32.
        bits_ = clusters_ < 4085 ? 12 : clusters_ < 65525 ? 16 : 32;
        if (bits_ == 32) {
            // Only the low 28 bits of a FAT32 cluster number count.
            rootCluster_ = le32(b + 0x2C) & 0x0FFFFFFF;
            if (rootEntries != 0 || rootCluster_ < 2) {
                error = "The FAT32 boot sector names no root folder.";
                return false;
            }
        } else if (rootEntries == 0) {
            error = "The FAT boot sector gives the root folder no room.";
            return false;
        }
        // The first table, as far as the clusters reach.
        const uint64_t needed = bits_ == 12 ? (clusters_ + 2) * 3 / 2 + 1 : (clusters_ + 2) * (bits_ / 8);
        const uint64_t fatBytes = std::min<uint64_t>(needed, fatSectors * bps);
        try {
            fat_.resize(static_cast<size_t>(fatBytes));
        } catch (const std::bad_alloc&) {
            error = "Not enough memory for the allocation table.";
            return false;
        }
        if (!read_checked(device(), fatOffset_, fat_.data(), fat_.size())) {
            error = "The allocation table cannot be read.";
            return false;
        }
        return true;
    }

    const char* kind() const override { return bits_ == 12 ? "FAT12" : bits_ == 16 ? "FAT16" : "FAT32"; }
    uint32_t cluster_size() const override { return clusterSize_; }

    // Reads the root (the fixed area on FAT12/16, a chain on FAT32) and walks the tree from it
    // into out. It reports progress in thousandths, and returns Stopped when the callback declines
    // and Failed when grouping runs out of memory.
    ScanResult scan(ScanMode mode, const Progress& progress, Tree& out) override {
        mode_ = mode;
        progress_ = &progress;
        stopped_ = false;
        visitedFolders_.clear();
        // The FAT12/16 root has no cluster, so only the FAT32 root is marked as visited.
        if (bits_ == 32) visitedFolders_.insert(rootCluster_);
        out.reset();
        tree_ = &out;
        if (!report(0)) return ScanResult::Stopped;
        const std::vector<uint8_t> root = bits_ == 32 ? read_chain_folder(rootCluster_) : read_fixed_root();
        if (stopped_) return ScanResult::Stopped;
        walk(root, 0, false, true);
        if (stopped_) return ScanResult::Stopped;
        try {
            out.group_children();
            if (mode == ScanMode::Deleted) out.prune_to_deleted();
        } catch (const std::bad_alloc&) {
            return ScanResult::Failed;
        }
        if (!report(1000)) return ScanResult::Stopped;
        return ScanResult::Done;
    }

private:
    // Calls the progress callback, if one is set. After the first refusal, stopped_ stays set and
    // further calls return false at once.
    bool report(int permille) {
        if (stopped_) return false;
        if (*progress_ && !(*progress_)(permille)) stopped_ = true;
        return !stopped_;
    }

    bool valid_cluster(uint64_t c) const { return c >= 2 && c < clusters_ + 2; }
    uint64_t cluster_offset(uint64_t c) const { return dataOffset_ + (c - 2) * clusterSize_; }

    // Returns the table entry for cluster c. Every end, bad or reserved-high value, and any entry
    // beyond the loaded table, comes back as 0x0FFFFFFF, so chain checks for only one end value.
    uint32_t next(uint64_t c) const {
        if (bits_ == 12) {
            // FAT12 packs two entries into three bytes. Cluster 4 reads offset 6 and keeps the low
            // 12 bits; cluster 5 reads offset 7 and keeps the high 12 bits.
            const size_t off = static_cast<size_t>(c + c / 2);
            if (off + 1 >= fat_.size()) return 0x0FFFFFFF;
            const uint16_t v = le16(&fat_[off]);
            const uint32_t e = (c & 1) ? (v >> 4) : (v & 0xFFF);
            return e >= 0xFF7 ? 0x0FFFFFFF : e;
        }
        if (bits_ == 16) {
            const size_t off = static_cast<size_t>(c * 2);
            if (off + 2 > fat_.size()) return 0x0FFFFFFF;
            const uint32_t e = le16(&fat_[off]);
            return e >= 0xFFF7 ? 0x0FFFFFFF : e;
        }
        const size_t off = static_cast<size_t>(c * 4);
        if (off + 4 > fat_.size()) return 0x0FFFFFFF;
        const uint32_t e = le32(&fat_[off]) & 0x0FFFFFFF;
        return e >= 0x0FFFFFF7 ? 0x0FFFFFFF : e;
    }
    // True when the table entry is non-zero. Entries past the loaded table count as used, so the
    // clusters behind them never look free.
    bool in_use(uint64_t c) const {
        if (bits_ == 12) {
            const size_t off = static_cast<size_t>(c + c / 2);
            if (off + 1 >= fat_.size()) return true;
            const uint16_t v = le16(&fat_[off]);
            return ((c & 1) ? (v >> 4) : (v & 0xFFF)) != 0;
        }
        const size_t w = bits_ / 8, off = static_cast<size_t>(c * w);
        if (off + w > fat_.size()) return true;
        return (bits_ == 16 ? le16(&fat_[off]) : (le32(&fat_[off]) & 0x0FFFFFFF)) != 0;
    }

    // The chain from first, at most maxClusters long; a loop or a step out of the volume
    // ends it (and marks it broken when more was expected).
    std::vector<Extent> chain(uint64_t first, uint64_t maxClusters, bool& broken) const {
        std::vector<Extent> extents;
        broken = false;
        uint64_t c = first, count = 0;
        std::unordered_set<uint64_t> seen;
        while (count < maxClusters) {
            // A cluster outside the data area or met twice ends the chain as broken; a table value
            // of 0 or 1 fails this test on the next pass.
            if (!valid_cluster(c) || !seen.insert(c).second) {
                broken = true;
                break;
            }
            const uint64_t off = cluster_offset(c);
            if (off + clusterSize_ > volumeBytes_) {
                broken = true;
                break;
            }
            // A cluster that directly follows the last extent lengthens it, so a file written in
            // one run becomes a single extent.
            if (!extents.empty() && extents.back().offset + extents.back().clusters * clusterSize_ == off)
                ++extents.back().clusters;
            else
                extents.push_back({off, 1});
            ++count;
            const uint32_t n = next(c);
            if (n == 0x0FFFFFFF) break;
            c = n;
        }
        return extents;
    }

    // Reads each extent in full and appends it. A failed read drops that extent and stops, keeping
    // the data read so far.
    std::vector<uint8_t> read_extents(const std::vector<Extent>& extents) {
        std::vector<uint8_t> data;
        for (const Extent& e : extents) {
            const size_t at = data.size();
            data.resize(at + static_cast<size_t>(e.clusters * clusterSize_));
            if (!read_checked(device(), e.offset, data.data() + at, data.size() - at)) {
                data.resize(at);
                break;
            }
        }
        return data;
    }

    std::vector<uint8_t> read_fixed_root() {
        std::vector<uint8_t> data(static_cast<size_t>(rootBytes_));
        // A failed read gives an empty root, so the walk finds no entries.
        if (!read_checked(device(), rootOffset_, data.data(), data.size())) data.clear();
        return data;
    }

    std::vector<uint8_t> read_chain_folder(uint64_t first) {
        bool broken = false;
        // A folder of more than 65536 entries is not valid FAT.
        const uint64_t maxClusters = std::max<uint64_t>(1, 65536 * ENTRY / clusterSize_);
        return read_extents(chain(first, maxClusters, broken));
    }

    // A deleted folder: its first cluster and those after it that are still free, until an
    // end-of-folder entry.
    std::vector<uint8_t> read_deleted_folder(uint64_t first) {
        std::vector<uint8_t> data;
        // The first cluster is read even when the table marks it used; later clusters stop the
        // read as soon as one is in use.
        for (uint64_t c = first, i = 0; i < MAX_DELETED_FOLDER_CLUSTERS && valid_cluster(c); ++c, ++i) {
            if (i > 0 && in_use(c)) break;
            const uint64_t off = cluster_offset(c);
            if (off + clusterSize_ > volumeBytes_) break;
            const size_t at = data.size();
            data.resize(at + clusterSize_);
            if (!read_checked(device(), off, data.data() + at, clusterSize_)) {
                data.resize(at);
                break;
            }
            bool ended = false;
            // The read stops after the cluster that holds an entry with a zero first byte, which
            // marks the end of the folder.
            for (size_t e = at; e < data.size(); e += ENTRY) ended = ended || data[e] == 0;
            if (ended) break;
        }
        return data;
    }

    // A file's one stream, in the tree's stream block.
    Stream& add_stream(uint32_t node) {
        Node& n = tree_->nodes[node];
        n.firstStream = static_cast<uint32_t>(tree_->streams.size());
        n.streamCount = 1;
        Stream& s = tree_->streams.emplace_back();
        s.firstExtent = static_cast<uint32_t>(tree_->extents.size());
        return s;
    }

    // Streams of a deleted file: its clusters taken as contiguous from the first.
    void deleted_stream(uint32_t index, uint64_t first, uint32_t size) {
        Stream& s = add_stream(index);
        Node& node = tree_->nodes[index];
        s.size = size;
        // Rounds the size up to whole clusters. An empty file needs none and counts as good.
        const uint64_t need = (static_cast<uint64_t>(size) + clusterSize_ - 1) / clusterSize_;
        if (need == 0) {
            node.condition = COND_GOOD;
            return;
        }
        uint64_t used = 0, have = 0;
        // Counts how many of the needed clusters, taken one after another from first, the table
        // marks as used. The count stops early at the end of the data area or of the volume.
        for (uint64_t c = first; have < need && valid_cluster(c) && cluster_offset(c) + clusterSize_ <= volumeBytes_;
             ++c, ++have)
            used += in_use(c) ? 1 : 0;
        // A run that cannot fit in the volume marks the file as lost, with no extents.
        if (have < need || !valid_cluster(first)) {
            s.broken = true;
            node.condition = COND_LOST;
            return;
        }
        // The whole run becomes one extent, and its condition comes from the share of those
        // clusters now in use.
        tree_->extents.push_back({cluster_offset(first), need});
        s.extentCount = 1;
        node.condition = condition_from(need, used);
    }

    // Parses folders depth first from an explicit stack. Only the first folder popped, the root
    // when top is set, reports progress. Running out of memory on one folder skips it without
    // ending the walk.
    void walk(const std::vector<uint8_t>& root, uint32_t rootNode, bool rootDeleted, bool top) {
        struct Pending {
            std::vector<uint8_t> data;
            uint32_t node;
            bool deleted;
        };
        std::vector<Pending> stack;
        stack.push_back({root, rootNode, rootDeleted});
        bool first = top;
        while (!stack.empty() && !stopped_) {
            Pending p = std::move(stack.back());
            stack.pop_back();
            try {
                parse_folder(p.data, p.node, p.deleted, stack, first);
            } catch (const std::bad_alloc&) {
                // This folder is lost; the others are still walked.
            }
            first = false;
        }
    }

    template <typename Stack>
    void parse_folder(const std::vector<uint8_t>& data, uint32_t folder, bool folderDeleted, Stack& stack, bool top) {
        // One long-name part: the short-name checksum it carries and its 13 UTF-16 characters.
        struct LongPart {
            uint8_t checksum;
            char16_t chars[13];
        };
        std::vector<LongPart> parts;
        const size_t entries = data.size() / ENTRY;
        for (size_t i = 0; i < entries; ++i) {
            // In the root, progress is reported every 16 entries as the share of entries done.
            if (top && (i % 16) == 0 && !report(static_cast<int>(i * 1000 / entries))) return;
            const uint8_t* e = data.data() + i * ENTRY;
            if (e[0] == 0x00) break;
            // A first byte of 0xE5 marks a deleted entry. Entries inside a deleted folder count as
            // deleted too.
            const bool deleted = e[0] == 0xE5 || folderDeleted;
            const uint8_t attr = e[11];
            if (attr == ATTR_LFN) {
                LongPart lp{e[13], {}};
                // Byte offsets of the 13 characters in a long-name entry: five, then six, then
                // two.
                static constexpr int at[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
                for (int k = 0; k < 13; ++k) lp.chars[k] = static_cast<char16_t>(le16(e + at[k]));
                // An undamaged long name starts a new sequence at its last part.
                if (e[0] != 0xE5 && (e[0] & 0x40)) parts.clear();
                parts.push_back(lp);
                continue;
            }
            std::vector<LongPart> longParts;
            // Every non-long-name entry takes the parts gathered so far and leaves parts empty, so
            // a long name only ever applies to the short entry right after it.
            longParts.swap(parts);
            if (attr & ATTR_VOLUME) continue;
            // Skips the "." and ".." entries, which point at the folder itself and its parent.
            if (e[0] == '.' && (e[1] == ' ' || e[1] == '.')) continue;
            const bool isFolder = (attr & ATTR_DIRECTORY) != 0;
            if (mode_ == ScanMode::Existing && deleted) continue;
            // The first character of a deleted short name is gone; the long name's checksum
            // tells it when there is one.
            uint8_t firstChar = e[0] == 0x05 ? 0xE5 : e[0];
            std::u16string name;
            if (!longParts.empty()) {
                uint8_t copy[11];
                std::memcpy(copy, e, 11);
                bool match = false;
                // For a live entry only its own first byte is tried. For a deleted one, each of
                // the 256 values is tried until every long-name part's checksum matches, and the
                // matching value becomes the first character.
                for (int c = (e[0] == 0xE5 ? 0 : firstChar); c <= (e[0] == 0xE5 ? 255 : firstChar) && !match; ++c) {
                    copy[0] = static_cast<uint8_t>(c);
                    const uint8_t sum = short_checksum(copy);
                    match = std::all_of(longParts.begin(), longParts.end(), [&](const LongPart& lp) { return lp.checksum == sum; });
                    if (match && e[0] == 0xE5) firstChar = static_cast<uint8_t>(c);
                }
                if (match) {
                    // Parts are stored in the order they appear on disk, last part first, so they
                    // are read in reverse to build the name. A 0 or 0xFFFF character ends a part's
                    // text.
                    for (auto it = longParts.rbegin(); it != longParts.rend() && name.size() < MAX_NAME; ++it)
                        for (char16_t ch : it->chars) {
                            if (ch == 0 || ch == 0xFFFF || name.size() >= MAX_NAME) break;
                            name.push_back(ch);
                        }
                }
            }
            // A deleted entry with no long name gets '_' in place of its lost first character.
            if (e[0] == 0xE5 && longParts.empty()) firstChar = '_';
            if (name.empty()) name = short_name(e, firstChar);
            if (name.empty()) continue;

            uint64_t firstCluster = le16(e + 26);
            // Only FAT32 keeps the high 16 bits of the first cluster at offset 20.
            if (bits_ == 32) firstCluster |= static_cast<uint64_t>(le16(e + 20)) << 16;
            // A deleted entry whose 32-bit cluster number is out of range falls back to the low 16
            // bits alone.
            if (deleted && !valid_cluster(firstCluster)) firstCluster = le16(e + 26);
            const uint32_t size = le32(e + 28);

            const uint32_t index = static_cast<uint32_t>(tree_->nodes.size());
            Node& node = tree_->nodes.emplace_back();
            node.folder = isFolder;
            node.deleted = deleted;
            node.attributes = attr & 0x37;
            // Writing time and date come from offsets 22 and 24, creation time and date from 14
            // and 16; the date word is passed first.
            node.written = dos_time(le16(e + 24), le16(e + 22));
            node.created = dos_time(le16(e + 16), le16(e + 14));
            tree_->add_child(folder, tree_->add_name(name.data(), name.size()), index);

            if (isFolder) {
                // Each folder is entered once: a folder entry that leads back up the tree (or
                // to a folder already walked) is listed without its contents.
                if (!valid_cluster(firstCluster) || !visitedFolders_.insert(firstCluster).second) continue;
                // A live folder is read through its chain; a deleted one from its first cluster
                // onward, as far as the clusters stay free.
                std::vector<uint8_t> sub = deleted ? read_deleted_folder(firstCluster) : read_chain_folder(firstCluster);
                stack.push_back({std::move(sub), index, deleted});
                continue;
            }
            if (deleted) {
                // A deleted file's chain is gone from the table, so its stream and condition come
                // from a contiguous run.
                deleted_stream(index, firstCluster, size);
                continue;
            }
            // Rounds up: a 5000-byte file with 4096-byte clusters needs 2 clusters. A zero-size
            // file gets a stream with no extents.
            const uint64_t need = (static_cast<uint64_t>(size) + clusterSize_ - 1) / clusterSize_;
            bool broken = false;
            const std::vector<Extent> extents = need ? chain(firstCluster, need, broken) : std::vector<Extent>{};
            Stream& s = add_stream(index);
            s.size = size;
            if (need) {
                uint64_t got = 0;
                for (const Extent& x : extents) got += x.clusters;
                tree_->extents.insert(tree_->extents.end(), extents.begin(), extents.end());
                s.extentCount = static_cast<uint32_t>(extents.size());
                // The stream is broken when the chain ended early, looped, or left the volume
                // before covering the size.
                s.broken = broken || got < need;
            }
        }
    }

    uint32_t bps_ = 512;
    uint32_t clusterSize_ = 512;
    uint64_t fatOffset_ = 0, rootOffset_ = 0, rootBytes_ = 0, dataOffset_ = 0;
    uint64_t clusters_ = 0, volumeBytes_ = 0, rootCluster_ = 0;
    // 12, 16 or 32, set by init from the cluster count; it decides how next and in_use read the
    // table.
    int bits_ = 12;
    std::vector<uint8_t> fat_;
    ScanMode mode_ = ScanMode::Existing;
    const Progress* progress_ = nullptr;
    Tree* tree_ = nullptr;
    bool stopped_ = false;
    // First clusters of the folders already queued in this scan.
    std::unordered_set<uint64_t> visitedFolders_;
};

} // namespace

// Returns a FAT reader for the device, or null with error set when the boot sector's geometry does
// not check out.
std::unique_ptr<FileSystem> open_fat(Device& device, const uint8_t* boot, std::string& error) {
    auto v = std::make_unique<FatVolume>(device);
    if (!v->init(boot, error)) return nullptr;
    return v;
}

} // namespace volcore
