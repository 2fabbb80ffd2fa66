// exFAT: the boot sector's geometry, the allocation bitmap and the entry sets of the
// folders walked from the root. A deleted entry set keeps its whole name, first cluster and
// length; its clusters are followed through the table when it still chains them, else
// taken as contiguous, and counted against the bitmap for the condition.
#include "volume_parse.h"

#include <algorithm>
#include <new>
#include <unordered_set>

namespace volcore {
namespace {

// Each exFAT directory entry is 32 bytes; parse_folder and load_bitmap step through folder data in
// units of this size.
constexpr size_t EXFAT_ENTRY = 32;
// The high bit of an entry's type byte is set while the entry is live. A deleted entry set keeps
// its type with this bit cleared, which is how parse_folder tells deleted sets apart.
constexpr uint8_t IN_USE = 0x80;
constexpr uint8_t T_BITMAP = 0x81, T_FILE = 0x05, T_STREAM = 0x40, T_NAME = 0x41; // without the in-use bit
// Table value that ends a chain; chain also stops on any value below 2.
constexpr uint32_t END = 0xFFFFFFFF;
constexpr uint64_t MAX_FOLDER_BYTES = 256ull << 20; // the format's own limit

class ExfatVolume final : public FileSystem {
public:
    explicit ExfatVolume(Device& d) : FileSystem(d) {}

    // Reads the geometry from the exFAT boot sector and loads the whole allocation table into
    // fat_, 4 bytes per cluster. It returns false with a message when a field is out of range or
    // the table cannot be read or allocated. The boot buffer must hold at least the bytes up to
    // offset 111.
    bool init(const uint8_t* b, std::string& error) {
        const uint8_t bpsShift = b[108], spcShift = b[109];
        // The two shifts give sector and cluster sizes as powers of two. Sectors are 512 to 4096
        // bytes, and a cluster is never above 2^25 bytes, so the shift by spcShift below cannot
        // overflow 32 bits.
        if (bpsShift < 9 || bpsShift > 12 || spcShift > 25 - bpsShift) {
            error = "The exFAT boot sector holds no valid cluster size.";
            return false;
        }
        // For example, bpsShift 9 and spcShift 3 give bps_ 512 and clusterSize_ 4096.
        bps_ = 1u << bpsShift;
        clusterSize_ = bps_ << spcShift;
        const uint64_t volumeSectors = le64(b + 72);
        fatOffset_ = static_cast<uint64_t>(le32(b + 80)) * bps_;
        const uint64_t fatBytes = static_cast<uint64_t>(le32(b + 84)) * bps_;
        heapOffset_ = static_cast<uint64_t>(le32(b + 88)) * bps_;
        clusters_ = le32(b + 92);
        rootCluster_ = le32(b + 96);
        // The cap keeps volumeSectors * bps_ (bps_ is at most 4096) from overflowing 64 bits.
        if (volumeSectors == 0 || volumeSectors > (UINT64_MAX >> 12)) {
            error = "The exFAT boot sector holds no valid volume size.";
            return false;
        }
        // Clamping to the device size means a volume that claims more space than the device has is
        // only read up to the device's end.
        volumeBytes_ = std::min(volumeSectors * bps_, device().size());
        // Table entries 0 and 1 are reserved, so the table needs (clusters_ + 2) * 4 bytes; for
        // example, 1000 clusters need 4008 bytes. The cluster heap must also fit inside the
        // declared volume.
        if (clusters_ == 0 || fatBytes < (clusters_ + 2) * 4 || !valid_cluster(rootCluster_) ||
            heapOffset_ + clusters_ * clusterSize_ > volumeSectors * bps_) {
            error = "The exFAT boot sector's layout does not hold together.";
            return false;
        }
        try {
            fat_.resize(static_cast<size_t>((clusters_ + 2) * 4));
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

    const char* kind() const override { return "exFAT"; }
    uint32_t cluster_size() const override { return clusterSize_; }

    // Walks the whole tree from the root into out and reports progress in thousandths. It returns
    // Stopped when the callback declines, and Failed only when grouping or pruning runs out of
    // memory.
    ScanResult scan(ScanMode mode, const Progress& progress, Tree& out) override {
        mode_ = mode;
        progress_ = &progress;
        stopped_ = false;
        // visited_ holds the first clusters of folders already queued; the root goes in first so
        // that no entry can lead back to it.
        visited_.clear();
        visited_.insert(rootCluster_);
        out.reset();
        tree_ = &out;
        if (!report(0)) return ScanResult::Stopped;
        bool broken = false;
        // The root is read through the table, capped at the largest folder size in clusters.
        std::vector<uint8_t> root = read_extents(chain(rootCluster_, MAX_FOLDER_BYTES / clusterSize_, broken));
        // The bitmap's entry lies in the root folder.
        load_bitmap(root);
        struct Pending {
            std::vector<uint8_t> data;
            uint32_t node;
            bool deleted;
        };
        std::vector<Pending> stack;
        // Folders wait on a stack: a folder found while parsing is pushed and parsed later, so the
        // walk goes depth first with no recursion. Node 0 is taken as the root.
        stack.push_back({std::move(root), 0, false});
        // Only the first folder parsed, the root, reports progress; top is cleared after it.
        bool top = true;
        while (!stack.empty() && !stopped_) {
            Pending p = std::move(stack.back());
            stack.pop_back();
            try {
                parse_folder(p.data, p.node, p.deleted, stack, top);
            } catch (const std::bad_alloc&) {
                // This folder is lost; the others are still walked.
            }
            top = false;
        }
        if (stopped_) return ScanResult::Stopped;
        try {
            out.group_children();
            if (mode == ScanMode::Deleted) out.prune_to_deleted();
        } catch (const std::bad_alloc&) {
            return ScanResult::Failed;
        }
        return report(1000) ? ScanResult::Done : ScanResult::Stopped;
    }

private:
    // Calls the progress callback, if one is set. Once it returns false, stopped_ stays set and
    // every later call returns false without calling it again.
    bool report(int permille) {
        if (stopped_) return false;
        if (*progress_ && !(*progress_)(permille)) stopped_ = true;
        return !stopped_;
    }
    bool valid_cluster(uint64_t c) const { return c >= 2 && c < clusters_ + 2; }
    // Clusters are numbered from 2, so cluster 2 starts at heapOffset_.
    uint64_t cluster_offset(uint64_t c) const { return heapOffset_ + (c - 2) * clusterSize_; }
    // The caller must pass a cluster below clusters_ + 2, the range that fat_ covers.
    uint32_t next(uint64_t c) const { return le32(&fat_[static_cast<size_t>(c * 4)]); }
    // Bit 0 of the bitmap is cluster 2. Without a complete bitmap, or past its end, a cluster
    // counts as used.
    bool in_use(uint64_t c) const {
        const uint64_t bit = c - 2;
        return !haveBitmap_ || bit / 8 >= bitmap_.size() || ((bitmap_[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1);
    }

    // Follows the table from first for at most maxClusters clusters and merges neighbouring
    // clusters into extents. broken is set when the walk hits an invalid cluster, a cluster it has
    // already seen, or a cluster past the volume's end.
    std::vector<Extent> chain(uint64_t first, uint64_t maxClusters, bool& broken) const {
        std::vector<Extent> extents;
        std::unordered_set<uint64_t> seen;
        broken = false;
        for (uint64_t c = first, count = 0; count < maxClusters; ++count) {
            if (!valid_cluster(c) || !seen.insert(c).second || cluster_offset(c) + clusterSize_ > volumeBytes_) {
                broken = true;
                break;
            }
            const uint64_t off = cluster_offset(c);
            // A cluster that starts right where the last extent ends lengthens that extent.
            // Clusters 5, 6 and 9, for example, give two extents of 2 and 1 clusters.
            if (!extents.empty() && extents.back().offset + extents.back().clusters * clusterSize_ == off)
                ++extents.back().clusters;
            else
                extents.push_back({off, 1});
            const uint32_t n = next(c);
            // An end marker, or a free or reserved value, ends the chain quietly; broken stays
            // false here.
            if (n == END || n < 2) break;
            c = n;
        }
        return extents;
    }

    // A stream's clusters: contiguous when the entry says so, else through the table.
    std::vector<Extent> clusters_of(uint64_t first, uint64_t bytes, bool noChain, bool& broken) const {
        // Rounds up, so 5000 bytes with 4096-byte clusters need 2 clusters. A zero length gives no
        // extents and no break.
        const uint64_t need = (bytes + clusterSize_ - 1) / clusterSize_;
        broken = false;
        if (need == 0) return {};
        if (noChain) {
            // A contiguous run must start at a valid cluster, stay within the heap's cluster
            // count, and end inside the volume.
            if (!valid_cluster(first) || need > clusters_ + 2 - first ||
                cluster_offset(first) + need * clusterSize_ > volumeBytes_) {
                broken = true;
                return {};
            }
            return {{cluster_offset(first), need}};
        }
        auto extents = chain(first, need, broken);
        uint64_t got = 0;
        for (const Extent& e : extents) got += e.clusters;
        // A chain that ended before reaching the needed cluster count is marked broken even though
        // chain itself stopped quietly.
        broken = broken || got < need;
        return extents;
    }

    // Reads the extents in order into one buffer of at most limit bytes. On a read failure it
    // keeps only what was read before the failing extent.
    std::vector<uint8_t> read_extents(const std::vector<Extent>& extents, uint64_t limit = MAX_FOLDER_BYTES) {
        std::vector<uint8_t> data;
        for (const Extent& e : extents) {
            const size_t at = data.size();
            const uint64_t len = std::min<uint64_t>(e.clusters * clusterSize_, limit - at);
            if (len == 0) break;
            data.resize(at + static_cast<size_t>(len));
            if (!read_checked(device(), e.offset, data.data() + at, static_cast<size_t>(len))) {
                data.resize(at);
                break;
            }
        }
        return data;
    }

    // Looks in the root for the allocation bitmap's entry, reads the bitmap through its chain, and
    // stops at the first such entry or at the end-of-folder entry.
    void load_bitmap(const std::vector<uint8_t>& root) {
        haveBitmap_ = false;
        for (size_t i = 0; i + EXFAT_ENTRY <= root.size(); i += EXFAT_ENTRY) {
            const uint8_t* e = root.data() + i;
            if (e[0] == 0) break;
            if (e[0] != T_BITMAP) continue;
            // The bitmap is capped at one bit per cluster; 1000 clusters, for example, give 125
            // bytes.
            const uint64_t bytes = std::min<uint64_t>(le64(e + 24), (clusters_ + 7) / 8);
            bool broken = false;
            const auto extents = chain(le32(e + 20), (bytes + clusterSize_ - 1) / clusterSize_, broken);
            bitmap_ = read_extents(extents, bytes);
            // A short read leaves haveBitmap_ false, so in_use reports every cluster as used and
            // deleted files get COND_UNKNOWN.
            haveBitmap_ = bitmap_.size() == bytes;
            return;
        }
    }

    template <typename Stack>
    void parse_folder(const std::vector<uint8_t>& data, uint32_t folder, bool folderDeleted, Stack& stack, bool top) {
        const size_t entries = data.size() / EXFAT_ENTRY;
        for (size_t i = 0; i < entries; ++i) {
            // Every 16 entries the root reports its progress as a share of its entries. A declined
            // report ends the parse at once.
            if (top && (i % 16) == 0 && !report(static_cast<int>(i * 1000 / entries))) return;
            const uint8_t* e = data.data() + i * EXFAT_ENTRY;
            // A zero type byte marks the end of the folder's entries.
            if (e[0] == 0) break;
            const uint8_t type = e[0] & 0x7F;
            if (type != T_FILE) continue;
            // Everything under a deleted folder is treated as deleted, whatever its own in-use bit
            // says.
            const bool deleted = folderDeleted || !(e[0] & IN_USE);
            const size_t secondary = e[1];
            // A set needs at least a stream entry and one name entry, and all its secondary
            // entries must lie inside the buffer.
            if (secondary < 2 || i + secondary >= entries) continue;
            const uint8_t* stream = e + EXFAT_ENTRY;
            // The entry right after the file entry must be a stream entry with the same in-use
            // state, or the set is skipped.
            if ((stream[0] & 0x7F) != T_STREAM || ((stream[0] & IN_USE) != 0) != ((e[0] & IN_USE) != 0)) continue;
            // The name from the name entries that follow, as many as its length needs.
            const size_t nameLength = std::min<size_t>(stream[3], MAX_NAME);
            std::u16string name;
            // Each name entry holds 15 UTF-16 characters from offset 2. Copying stops at the name
            // length, so a 20-character name takes 15 from the first entry and 5 from the second.
            for (size_t k = 2; k <= secondary && name.size() < nameLength; ++k) {
                const uint8_t* n = e + k * EXFAT_ENTRY;
                if ((n[0] & 0x7F) != T_NAME) break;
                for (size_t c = 0; c < 15 && name.size() < nameLength; ++c) name.push_back(static_cast<char16_t>(le16(n + 2 + 2 * c)));
            }
            // Skips the set's secondary entries; together with the loop's ++i, the next pass lands
            // on the entry after the set.
            i += secondary;
            if (name.empty() || (mode_ == ScanMode::Existing && deleted)) continue;
            const uint16_t attr = le16(e + 4);
            const bool isFolder = (attr & ATTR_DIRECTORY) != 0;
            // This stream flag says the clusters are contiguous and the table holds no chain for
            // them.
            const bool noChain = (stream[1] & 0x02) != 0;
            const uint64_t first = le32(stream + 20);
            const uint64_t length = le64(stream + 24);

            // The node's index is its position in tree_->nodes, taken before the node is appended.
            const uint32_t index = static_cast<uint32_t>(tree_->nodes.size());
            Node& node = tree_->nodes.emplace_back();
            node.folder = isFolder;
            node.deleted = deleted;
            node.attributes = attr & 0x37;
            // The 32-bit stamp is split into its upper and lower halves, passed in the same order
            // the FAT reader passes its date and time words.
            node.written = dos_time(static_cast<uint16_t>(le32(e + 12) >> 16), static_cast<uint16_t>(le32(e + 12)));
            node.created = dos_time(static_cast<uint16_t>(le32(e + 8) >> 16), static_cast<uint16_t>(le32(e + 8)));
            tree_->add_child(folder, tree_->add_name(name.data(), name.size()), index);

            // A deleted chain may be gone from the table: then its clusters are taken as contiguous.
            const bool chainGone = deleted && !noChain && valid_cluster(first) && next(first) == 0;
            bool broken = false;
            const auto extents =
                clusters_of(first, std::min(length, isFolder ? MAX_FOLDER_BYTES : length), noChain || chainGone, broken);
            if (isFolder) {
                // Each folder is entered once, so that a folder that leads back up the tree ends.
                if (extents.empty() || !visited_.insert(first).second) continue;
                // The folder's data is read now and parsed when its stack entry is popped; deleted
                // carries down to its entries.
                stack.push_back({read_extents(extents), index, deleted});
                continue;
            }
            Node& file = tree_->nodes[index];
            // Each file gets one stream, whose extents are appended to the tree's shared extent
            // list.
            file.firstStream = static_cast<uint32_t>(tree_->streams.size());
            file.streamCount = 1;
            Stream& s = tree_->streams.emplace_back();
            s.size = length;
            s.firstExtent = static_cast<uint32_t>(tree_->extents.size());
            s.extentCount = static_cast<uint32_t>(extents.size());
            tree_->extents.insert(tree_->extents.end(), extents.begin(), extents.end());
            s.broken = broken;
            // Live files keep no condition; only deleted ones are graded.
            if (!deleted) continue;
            if (broken) {
                file.condition = COND_LOST;
                continue;
            }
            uint64_t total = 0, used = 0;
            for (const Extent& x : extents)
                for (uint64_t c = 0; c < x.clusters; ++c, ++total) used += in_use((x.offset - heapOffset_) / clusterSize_ + 2 + c) ? 1 : 0;
            // condition_from gets the cluster count and how many of those clusters the bitmap
            // marks as used.
            file.condition = haveBitmap_ ? condition_from(total, used) : uint8_t{COND_UNKNOWN};
        }
    }

    uint32_t bps_ = 512, clusterSize_ = 4096;
    uint64_t fatOffset_ = 0, heapOffset_ = 0, clusters_ = 0, rootCluster_ = 0, volumeBytes_ = 0;
    std::vector<uint8_t> fat_, bitmap_;
    bool haveBitmap_ = false;
    ScanMode mode_ = ScanMode::Existing;
    const Progress* progress_ = nullptr;
    Tree* tree_ = nullptr;
    bool stopped_ = false;
    // First clusters of the folders queued in the current scan.
    std::unordered_set<uint64_t> visited_;
};

} // namespace

// Returns an exFAT reader for the device, or null with error set when the boot sector does not
// check out.
std::unique_ptr<FileSystem> open_exfat(Device& device, const uint8_t* boot, std::string& error) {
    auto v = std::make_unique<ExfatVolume>(device);
    if (!v->init(boot, error)) return nullptr;
    return v;
}

} // namespace volcore
