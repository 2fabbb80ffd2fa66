// The parts of the volume reader that every file system shares: recognition, the stream
// reader and the recovery condition.
#include "volume_parse.h"

#include <algorithm>
#include <new>

namespace volcore {

bool MemoryDevice::read(uint64_t offset, void* buf, size_t len) {
    if (offset > bytes_.size() || len > bytes_.size() - offset) return false;
    if (len) std::memcpy(buf, bytes_.data() + offset, len);
    return true;
}

bool read_checked(Device& d, uint64_t offset, void* buf, size_t len) {
    const uint64_t size = d.size();
    if (offset > size || len > size - offset) return false;
    return len == 0 || d.read(offset, buf, len);
}

void Tree::reset() {
    nodes.clear();
    children.clear();
    streams.clear();
    extents.clear();
    names.assign(1, u'\0');
    data.clear();
    Node& root = nodes.emplace_back();
    root.folder = true;
    root.attributes = ATTR_DIRECTORY;
}

NameRef Tree::add_name(const char16_t* units, size_t length) {
    if (names.empty()) names.push_back(u'\0');
    length = std::min(length, MAX_NAME);
    if (length == 0) return {};
    if (names.size() > UINT32_MAX - length - 1) throw std::bad_alloc();
    const NameRef n{static_cast<uint32_t>(names.size()), static_cast<uint32_t>(length)};
    names.insert(names.end(), units, units + length);
    names.push_back(u'\0');
    return n;
}

NameRef Tree::add_utf16le(const uint8_t* p, size_t units) {
    if (names.empty()) names.push_back(u'\0');
    units = std::min(units, MAX_NAME);
    if (names.size() > UINT32_MAX - units - 1) throw std::bad_alloc();
    const size_t at = names.size();
    for (size_t n = 0; n < units; ++n) {
        const char16_t c = static_cast<char16_t>(le16(p + 2 * n));
        if (c == 0) break;
        names.push_back(c);
    }
    const size_t length = names.size() - at;
    if (length == 0) return {};
    names.push_back(u'\0');
    return NameRef{static_cast<uint32_t>(at), static_cast<uint32_t>(length)};
}

uint64_t Tree::add_data(const uint8_t* p, size_t n) {
    const uint64_t at = data.size();
    data.insert(data.end(), p, p + n);
    return at;
}

void Tree::group_children() {
    // A counting sort by folder: stable, and linear in the number of children. The cursors
    // lie in an array of their own, so that the larger nodes are passed over once.
    std::vector<uint32_t> end(nodes.size() + 1, 0);
    for (const Child& c : children)
        if (c.parent < nodes.size()) ++end[c.parent + 1];
    for (size_t i = 1; i < end.size(); ++i) end[i] += end[i - 1];
    std::vector<Child> sorted(end.back());
    // Each folder's cursor starts where the folder before it ends and ends at its own end.
    for (const Child& c : children)
        if (c.parent < nodes.size()) sorted[end[c.parent]++] = c;
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].firstChild = i ? end[i - 1] : 0;
        nodes[i].childCount = end[i] - nodes[i].firstChild;
    }
    children = std::move(sorted);
}

void Tree::prune_to_deleted() {
    if (nodes.empty()) return;
    std::vector<uint8_t> keep(nodes.size(), 0), done(nodes.size(), 0);
    // Depth first from the root: a folder is settled once all its children are.
    std::vector<std::pair<uint32_t, uint32_t>> stack{{0, 0}};
    done[0] = 1;
    while (!stack.empty()) {
        auto& [n, next] = stack.back();
        const auto kids = children_of(nodes[n]);
        if (next < kids.size()) {
            const uint32_t c = kids[next++].node;
            if (c < nodes.size() && !done[c]) {
                done[c] = 1;
                stack.push_back({c, 0});
            }
            continue;
        }
        bool any = false;
        for (const Child& c : kids) any = any || (c.node < nodes.size() && keep[c.node]);
        keep[n] = nodes[n].deleted || any;
        stack.pop_back();
    }
    // The kept children move to the front of the block, folder by folder in order.
    uint32_t out = 0;
    for (Node& n : nodes) {
        const uint32_t from = n.firstChild, count = n.childCount;
        n.firstChild = out;
        for (uint32_t i = from; i < from + count && i < children.size(); ++i)
            if (children[i].node < nodes.size() && keep[children[i].node]) children[out++] = children[i];
        n.childCount = out - n.firstChild;
    }
    children.resize(out);
}

StreamView Tree::view(const Stream& s) const {
    StreamView v;
    v.size = s.size;
    v.extents = extents_of(s);
    if (s.isResident && s.residentAt <= data.size() && s.residentSize <= data.size() - s.residentAt)
        v.resident = std::span<const uint8_t>(data.data() + s.residentAt, s.residentSize);
    v.isResident = s.isResident;
    v.broken = s.broken;
    v.compressed = s.compressed;
    v.unitShift = s.unitShift;
    return v;
}

namespace {
// Days from 1601-01-01 to the date (the civil-calendar count of days).
uint64_t days_since_1601(int y, int m, int d) {
    y -= m <= 2;
    const int era = y / 400; // years from 1980 on: never negative
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<uint64_t>(era * 146097 + doe - 719468 + 134774);
}

} // namespace

// FAT keeps local time; it is handed on unchanged, as the clock of the machine that wrote it.
uint64_t dos_time(uint16_t date, uint16_t time) {
    if (date == 0) return 0;
    const int year = 1980 + (date >> 9);
    const int month = std::clamp((date >> 5) & 0xF, 1, 12);
    const int day = std::clamp(date & 0x1F, 1, 31);
    const uint64_t secs = days_since_1601(year, month, day) * 86400ull + ((time >> 11) & 0x1F) * 3600ull +
                          ((time >> 5) & 0x3F) * 60ull + (time & 0x1F) * 2ull;
    return secs * 10000000ull;
}

AlignedRead align_read(uint64_t offset, size_t want, uint32_t sector) {
    AlignedRead r;
    r.start = offset / sector * sector;
    r.lead = static_cast<size_t>(offset - r.start);
    r.span = (r.lead + want + sector - 1) / sector * sector;
    return r;
}

uint8_t condition_from(uint64_t clusters, uint64_t inUse) {
    if (inUse == 0) return COND_GOOD;
    if (inUse >= clusters) return COND_LOST;
    if (inUse * 2 <= clusters) return COND_FAIR;
    return COND_POOR;
}

std::unique_ptr<FileSystem> open_filesystem(Device& device, std::string& error) {
    uint8_t boot[512];
    if (device.size() < sizeof(boot) || !read_checked(device, 0, boot, sizeof(boot))) {
        error = "The volume is too small or its first sector cannot be read.";
        return nullptr;
    }
    if (std::memcmp(boot + 3, "NTFS    ", 8) == 0) return open_ntfs(device, boot, error);
    if (std::memcmp(boot + 3, "EXFAT   ", 8) == 0) return open_exfat(device, boot, error);
    if (boot[510] == 0x55 && boot[511] == 0xAA) return open_fat(device, boot, error);
    error = "The boot sector names no known file system.";
    return nullptr;
}

bool StreamReader::read_clusters(uint8_t* buf, uint32_t count) {
    if (clusterSize_ == 0) return false;
    const uint64_t cs = clusterSize_;
    const uint64_t bytes = static_cast<uint64_t>(count) * cs;
    std::memset(buf, 0, static_cast<size_t>(bytes));
    const uint64_t first = next_;
    next_ += count;
    const uint64_t dataEnd = stream_.size; // bytes of the stream that hold data
    if (stream_.isResident) {
        const uint64_t from = first * cs;
        const uint64_t have = std::min<uint64_t>(stream_.resident.size(), dataEnd);
        if (from < have) std::memcpy(buf, stream_.resident.data() + from, static_cast<size_t>(std::min(bytes, have - from)));
        return true;
    }
    if (stream_.broken) return false;
    if (stream_.compressed) return read_compressed(buf, first, count);
    uint64_t vcn = 0;
    uint64_t done = 0; // clusters of this call filled
    for (const Extent& e : stream_.extents) {
        if (done >= count) break;
        const uint64_t want = first + done;
        if (want >= vcn + e.clusters) {
            vcn += e.clusters;
            continue;
        }
        const uint64_t skip = want - vcn;
        const uint64_t n = std::min<uint64_t>(e.clusters - skip, count - done);
        if (e.offset != SPARSE) {
            // Only the clusters that hold data are read: the rest stays zero.
            const uint64_t streamByte = want * cs;
            if (streamByte < dataEnd) {
                const uint64_t len = std::min(n * cs, dataEnd - streamByte);
                if (skip > (UINT64_MAX - e.offset) / cs) return false;
                if (!read_checked(device_, e.offset + skip * cs, buf + done * cs, static_cast<size_t>(len))) return false;
            }
        }
        done += n;
        vcn += e.clusters;
    }
    // Clusters past the runs: zeros when they lie past the data, a fault when data is missing.
    return (first + done) * cs >= dataEnd || done == count;
}

bool StreamReader::read_compressed(uint8_t* buf, uint64_t first, uint32_t count) {
    const uint64_t cs = clusterSize_;
    const uint64_t dataEnd = stream_.size;
    if (stream_.unitShift == 0 || stream_.unitShift > 16 || (cs << stream_.unitShift) > MAX_COMPRESSION_UNIT) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t cluster = first + i;
        if (cluster >= (dataEnd + cs - 1) / cs) break;
        const uint64_t unit = cluster >> stream_.unitShift;
        if (unit != unitIndex_ && !load_unit(unit)) return false;
        const uint64_t at = (cluster - (unit << stream_.unitShift)) * cs;
        // The caller sees zeros after the data, as from a stream that is not compressed.
        const uint64_t len = std::min(cs, dataEnd - cluster * cs);
        std::memcpy(buf + static_cast<size_t>(i * cs), unit_.data() + static_cast<size_t>(at), static_cast<size_t>(len));
    }
    return true;
}

// A unit is stored one of three ways: all its clusters allocated (the data as it is), fewer
// allocated followed by a hole (LZNT1 in the allocated ones), or all a hole (zeros).
bool StreamReader::load_unit(uint64_t unit) {
    const uint64_t cs = clusterSize_;
    const uint64_t per = 1ull << stream_.unitShift, unitBytes = per * cs;
    unitIndex_ = UINT64_MAX;
    unit_.assign(static_cast<size_t>(unitBytes), 0);
    packed_.clear();
    const uint64_t firstVcn = unit * per, unitStart = firstVcn * cs;
    uint64_t vcn = 0, covered = 0;
    for (const Extent& e : stream_.extents) {
        if (vcn >= firstVcn + per) break;
        const uint64_t from = std::max(vcn, firstVcn), to = std::min(vcn + e.clusters, firstVcn + per);
        if (from < to) {
            covered += to - from;
            if (e.offset != SPARSE) {
                const uint64_t skip = from - vcn, n = to - from;
                if (skip > (UINT64_MAX - e.offset) / cs) return false;
                const size_t have = packed_.size();
                packed_.resize(have + static_cast<size_t>(n * cs));
                if (!read_checked(device_, e.offset + skip * cs, packed_.data() + have, static_cast<size_t>(n * cs)))
                    return false;
            }
        }
        vcn += e.clusters;
    }
    // Data that no run describes cannot be read.
    if (covered == 0) return false;
    if (packed_.size() == unitBytes) {
        unit_.swap(packed_);
    } else if (!packed_.empty()) {
        // Only the unit's chunks that hold data are decoded: the clusters behind the last one
        // may hold anything.
        const uint64_t want = std::min(unitBytes, (stream_.size - unitStart + 4095) / 4096 * 4096);
        if (!lznt1_decompress(packed_, std::span<uint8_t>(unit_.data(), static_cast<size_t>(want)))) return false;
    }
    unitIndex_ = unit;
    return true;
}

bool compressed_stream_decodes(Device& device, const StreamView& stream, uint32_t clusterSize) {
    if (clusterSize == 0 || stream.unitShift > 16) return false;
    const uint64_t per = 1ull << stream.unitShift;
    if (clusterSize * per > MAX_COMPRESSION_UNIT) return false;
    StreamReader reader(device, stream, clusterSize);
    std::vector<uint8_t> buf(static_cast<size_t>(per * clusterSize));
    const uint64_t clusters = (stream.size + clusterSize - 1) / clusterSize;
    for (uint64_t c = 0; c < clusters; c += per)
        if (!reader.read_clusters(buf.data(), static_cast<uint32_t>(per))) return false;
    return true;
}

bool lznt1_decompress(std::span<const uint8_t> in, std::span<uint8_t> out) {
    constexpr size_t CHUNK = 4096;
    std::fill(out.begin(), out.end(), uint8_t{0});
    size_t ip = 0, chunkAt = 0;
    while (chunkAt < out.size() && in.size() - ip >= 2) {
        const uint16_t header = le16(in.data() + ip);
        if (header == 0) break;
        // Bits 12 to 14 always hold 3: anything else is not a chunk.
        if ((header & 0x7000) != 0x3000) return false;
        const size_t size = (header & 0x0FFF) + 1u; // bytes after the header
        if (size > in.size() - ip - 2) return false;
        const uint8_t* src = in.data() + ip + 2;
        ip += 2 + size;
        uint8_t* dst = out.data() + chunkAt;
        const size_t cap = std::min(CHUNK, out.size() - chunkAt);
        if (!(header & 0x8000)) {
            if (size > cap) return false;
            std::memcpy(dst, src, size);
        } else {
            size_t sp = 0, op = 0;
            while (sp < size) {
                const uint8_t flags = src[sp++];
                for (int bit = 0; bit < 8 && sp < size; ++bit) {
                    if (!(flags & (1u << bit))) {
                        if (op >= cap) return false;
                        dst[op++] = src[sp++];
                        continue;
                    }
                    if (size - sp < 2 || op == 0) return false;
                    const uint16_t token = le16(src + sp);
                    sp += 2;
                    // The further into the chunk, the more bits the offset takes from the length.
                    unsigned lengthBits = 12;
                    for (size_t i = op - 1; i >= 0x10; i >>= 1) --lengthBits;
                    const size_t offset = (token >> lengthBits) + 1u;
                    const size_t length = (token & ((1u << lengthBits) - 1)) + 3u;
                    if (offset > op || length > cap - op) return false;
                    for (size_t k = 0; k < length; ++k, ++op) dst[op] = dst[op - offset];
                }
            }
        }
        chunkAt += CHUNK;
    }
    return true;
}

} // namespace volcore
