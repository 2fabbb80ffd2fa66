// NTFS: the master file table read in one sequential pass. Every record is fixed up and
// its names, standard information and data attributes taken; extension records join their
// base record; the tree is built from the parent references of the names, which also
// holds for deleted records, whose names and runs stay in place until the record is reused.
#include "volume_parse.h"

#include <algorithm>
#include <new>
#include <unordered_set>
#include <utility>

namespace volcore {
namespace {

constexpr uint32_t AT_STANDARD_INFORMATION = 0x10;
constexpr uint32_t AT_ATTRIBUTE_LIST = 0x20;
constexpr uint32_t AT_FILE_NAME = 0x30;
constexpr uint32_t AT_DATA = 0x80;
constexpr uint32_t AT_END = 0xFFFFFFFF;
constexpr uint64_t ROOT = 5;
constexpr uint64_t FIRST_USER_RECORD = 16;
constexpr uint8_t NS_DOS = 2;
constexpr size_t FIXUP_STRIDE = 512;
// Large enough that the reads cost little, small enough that the processor's cache holds a
// chunk while it is parsed and that a first scan writes few pages anew for it.
constexpr size_t CHUNK = 256 << 10;
constexpr size_t PAGE = 4096;
constexpr uint64_t REF_MASK = 0x0000FFFFFFFFFFFFull;
// A run list never describes more clusters than this (2^40 x cluster size is beyond any volume).
constexpr uint64_t MAX_RUN = 1ull << 40;
// How many bytes of deleted compressed files a scan decodes to rate them (about a second of
// reading on a disk).
constexpr uint64_t COMPRESSED_CHECK_BUDGET = 256ull << 20;

// Applies the update sequence of a record in place; false when the record is not one or a
// sector's check value does not match (a torn or damaged record).
bool fixup(uint8_t* rec, size_t size) {
    if (std::memcmp(rec, "FILE", 4) != 0) return false;
    const size_t usaOff = le16(rec + 4), usaCount = le16(rec + 6);
    if (usaCount < 2 || (usaCount - 1) * FIXUP_STRIDE != size || usaOff < 8 || usaOff + usaCount * 2 > size) return false;
    const uint16_t check = le16(rec + usaOff);
    for (size_t i = 1; i < usaCount; ++i) {
        uint8_t* tail = rec + i * FIXUP_STRIDE - 2;
        if (le16(tail) != check) return false;
        std::memcpy(tail, rec + usaOff + 2 * i, 2);
    }
    return true;
}

constexpr uint32_t NO_ENTRY = UINT32_MAX;

// A data attribute's piece is parsed straight into the tree's stream array: most files have
// one piece, which then is their stream as it stands, so that nothing is copied. Its size is
// the attribute's data size (valid in the piece that starts the stream). Until the streams
// are made, a piece that is not resident keeps in residentAt the cluster of its stream where
// it starts (its VCN).
uint64_t start_vcn(const Stream& piece) { return piece.isResident ? 0 : piece.residentAt; }

// Kept to 20 bytes (a name has at most 255 units): a scan keeps one for about every record.
struct FileName {
    uint32_t parentLow = 0, parentHigh = 0; // reference: record number and sequence
    uint32_t at = 0;                        // the name in the tree's name block
    uint32_t next = NO_ENTRY;               // the record's next name
    uint8_t length = 0;
    uint8_t ns = 0;

    uint64_t parent() const { return parentLow | (static_cast<uint64_t>(parentHigh) << 32); }
    NameRef name() const { return NameRef{at, length}; }
};
static_assert(sizeof(FileName) <= 20 && MAX_NAME <= UINT8_MAX);

// What a scan keeps of every record until the tree is built. Its names and pieces are lists
// threaded through arrays of the scan, so that a record owns no memory of its own; its node
// is made when it is parsed, from its standard information. What only the few extension
// records and records with an attribute list need is kept beside, for those alone.
struct Record {
    bool valid : 1 = false, inUse : 1 = false, dir : 1 = false, hasList : 1 = false;
    bool extension : 1 = false; // its base record holds the file
    // While the tree is built: 0 unknown, 1 on the current path, 2 reaches the root, 3 does not.
    uint8_t reach : 2 = 0;
    bool orphan : 1 = false;    // a deleted folder whose own folder is gone, shown at the root
    uint16_t seq = 0;
    uint32_t node = NO_ENTRY;
    uint32_t names = NO_ENTRY;
    uint32_t pieces = NO_ENTRY;
};
static_assert(sizeof(Record) <= 16);

// An extension record and the base record it names.
struct Extension {
    uint32_t record = 0;
    uint32_t baseRecord = 0; // past any table (UINT32_MAX) when the reference is
    uint16_t baseSeq = 0;
};

// The extension records that a record's attribute list names: a range of the scan's list.
struct ListedRange {
    uint64_t record = 0;
    uint32_t first = 0, count = 0;
};

// A record's standard information, for its node.
struct Standard {
    uint32_t attributes = 0;
    uint64_t created = 0, written = 0;
};

// The lists of a scan's records; the bytes they point at (names, extents, resident data)
// and the pieces themselves go straight into the scan's tree.
struct Parsed {
    std::vector<FileName> names;
    std::vector<uint32_t> nextPiece; // by entry of the tree's stream array: the record's next piece
    std::vector<uint64_t> listed;
    std::vector<ListedRange> listedBy; // by record, in the order the records are parsed
    std::vector<Extension> extensions; // in record order

    // Keeps one name per parent folder: the short DOS alias gives way to the long name.
    void add_name(Record& r, const FileName& n) {
        const uint64_t parent = n.parent() & REF_MASK;
        uint32_t last = NO_ENTRY;
        for (uint32_t i = r.names; i != NO_ENTRY; i = names[i].next) {
            FileName& have = names[i];
            if ((have.parent() & REF_MASK) == parent) {
                if (have.ns == NS_DOS && n.ns != NS_DOS) {
                    const uint32_t keep = have.next;
                    have = n;
                    have.next = keep;
                }
                return;
            }
            last = i;
        }
        if (names.size() >= NO_ENTRY) throw std::bad_alloc();
        names.push_back(n);
        names.back().next = NO_ENTRY;
        const uint32_t at = static_cast<uint32_t>(names.size() - 1);
        if (last == NO_ENTRY) r.names = at;
        else names[last].next = at;
    }
    void add_piece(Record& r, Tree& tree, const Stream& piece) {
        if (tree.streams.size() >= NO_ENTRY - 1) throw std::bad_alloc();
        const uint32_t at = static_cast<uint32_t>(tree.streams.size());
        nextPiece.resize(at + 1);
        nextPiece[at] = NO_ENTRY;
        tree.streams.push_back(piece);
        append_pieces(r, at);
    }
    // Hangs the list that starts at first behind the record's pieces (a record has a few).
    void append_pieces(Record& r, uint32_t first) {
        if (r.pieces == NO_ENTRY) {
            r.pieces = first;
            return;
        }
        uint32_t last = r.pieces;
        while (nextPiece[last] != NO_ENTRY) last = nextPiece[last];
        nextPiece[last] = first;
    }
    static bool in_range(const std::vector<uint64_t>& listed, uint32_t first, uint32_t count, uint64_t ext) {
        const auto begin = listed.begin() + first;
        return std::find(begin, begin + count, ext) != begin + count;
    }
    // The extension records that a record's attribute list names (the records are parsed in
    // increasing order).
    std::span<const uint64_t> listed_by(uint64_t record) const {
        const auto it = std::lower_bound(listedBy.begin(), listedBy.end(), record,
                                         [](const ListedRange& l, uint64_t r) { return l.record < r; });
        if (it == listedBy.end() || it->record != record) return {};
        return std::span<const uint64_t>(listed.data() + it->first, it->count);
    }
    bool lists(uint64_t record, uint64_t ext) const {
        const auto range = listed_by(record);
        return std::find(range.begin(), range.end(), ext) != range.end();
    }
};

class NtfsVolume final : public FileSystem {
public:
    explicit NtfsVolume(Device& d) : FileSystem(d) {}

    bool init(const uint8_t* b, std::string& error) {
        const uint32_t bps = le16(b + 0x0B);
        const uint8_t spcRaw = b[0x0D];
        const uint32_t spc = spcRaw <= 0x80 ? spcRaw : (spcRaw >= 0xF4 ? 1u << (256 - spcRaw) : 0);
        const uint64_t totalSectors = le64(b + 0x28);
        const uint64_t mftLcn = le64(b + 0x30);
        const int8_t perRecord = static_cast<int8_t>(b[0x40]);
        if (bps < 256 || bps > 4096 || (bps & (bps - 1)) || spc == 0 || (spc & (spc - 1)) || bps * spc > (2u << 20)) {
            error = "The NTFS boot sector holds no valid cluster size.";
            return false;
        }
        clusterSize_ = bps * spc;
        if (perRecord > 0)
            recordSize_ = static_cast<uint64_t>(perRecord) * clusterSize_;
        else if (perRecord < 0 && perRecord >= -16)
            recordSize_ = 1ull << -perRecord;
        if (recordSize_ < 512 || recordSize_ > 65536 || (recordSize_ & (recordSize_ - 1))) {
            error = "The NTFS boot sector holds no valid record size.";
            return false;
        }
        if (totalSectors == 0 || totalSectors > (UINT64_MAX / bps)) {
            error = "The NTFS boot sector holds no valid volume size.";
            return false;
        }
        volumeBytes_ = std::min<uint64_t>(totalSectors * bps, device().size());
        clusters_ = volumeBytes_ / clusterSize_;
        if (mftLcn >= clusters_ || (mftLcn * clusterSize_) + recordSize_ > volumeBytes_) {
            error = "The NTFS boot sector points the file table past the volume.";
            return false;
        }
        // Record 0 describes the table itself; its first run is enough to find the rest.
        std::vector<uint8_t> rec(static_cast<size_t>(recordSize_));
        if (!read_checked(device(), mftLcn * clusterSize_, rec.data(), rec.size()) || !fixup(rec.data(), rec.size())) {
            error = "The first record of the file table is damaged.";
            return false;
        }
        Parsed parsed;
        Tree scratch;
        Record r0;
        Standard unused;
        parse_record(rec.data(), 0, r0, parsed, scratch, unused);
        const Stream* first = nullptr;
        for (uint32_t i = r0.pieces; i != NO_ENTRY; i = parsed.nextPiece[i]) {
            const Stream& p = scratch.streams[i];
            if (p.name.length == 0 && start_vcn(p) == 0 && !p.isResident) first = &p;
        }
        if (!first || first->broken || first->extentCount == 0) {
            error = "The file table's own data runs are damaged.";
            return false;
        }
        mftBytes_ = first->size;
        mft_.assign(scratch.extents.begin() + first->firstExtent,
                    scratch.extents.begin() + first->firstExtent + first->extentCount);
        // A fragmented table continues in extension records that record 0's attribute list names.
        if (r0.hasList) {
            std::vector<Stream> more;
            const auto range = parsed.listed_by(0);
            const std::vector<uint64_t> listed(range.begin(), range.end());
            for (uint64_t ext : listed) {
                if (ext == 0) continue;
                std::vector<uint8_t> x(static_cast<size_t>(recordSize_));
                if (!read_mft(ext * recordSize_, x.data(), x.size()) || !fixup(x.data(), x.size())) continue;
                Record rx;
                parse_record(x.data(), ext, rx, parsed, scratch, unused);
                for (uint32_t i = rx.pieces; i != NO_ENTRY; i = parsed.nextPiece[i]) {
                    const Stream& p = scratch.streams[i];
                    if (p.name.length == 0 && !p.isResident && !p.broken) more.push_back(p);
                }
            }
            std::sort(more.begin(), more.end(), [](const Stream& a, const Stream& c) { return start_vcn(a) < start_vcn(c); });
            uint64_t vcn = 0;
            for (const Extent& e : mft_) vcn += e.clusters;
            for (const Stream& p : more)
                if (start_vcn(p) == vcn) {
                    for (uint32_t k = 0; k < p.extentCount; ++k) {
                        const Extent& e = scratch.extents[p.firstExtent + k];
                        vcn += e.clusters, mft_.push_back(e);
                    }
                }
        }
        uint64_t mftClusters = 0;
        for (const Extent& e : mft_) mftClusters += e.clusters;
        mftBytes_ = std::min(mftBytes_, mftClusters * clusterSize_);
        if (mftBytes_ < recordSize_ * FIRST_USER_RECORD) {
            error = "The file table is shorter than its own system records.";
            return false;
        }
        return true;
    }

    const std::vector<Extent>& table_extents() const { return mft_; }
    uint64_t table_bytes() const { return mftBytes_; }

    const char* kind() const override { return "NTFS"; }
    uint32_t cluster_size() const override { return static_cast<uint32_t>(clusterSize_); }

    ScanResult scan(ScanMode mode, const Progress& progress, Tree& out) override {
        out.reset();
        if (progress && !progress(0)) return ScanResult::Stopped;
        const uint64_t count = std::min<uint64_t>(mftBytes_ / recordSize_, 0xFFFFFFFFu);
        // Sized for the usual record (a name and a data attribute) up front, so that nothing
        // grows by copying; room that stays unused is never touched. The library keeps the
        // blocks for the next scan.
        Parsed parsed;
        std::vector<Record> recs;
        try {
            recs.resize(static_cast<size_t>(count));
            parsed.names.reserve(static_cast<size_t>(count));
            parsed.nextPiece.reserve(static_cast<size_t>(count));
            const uint64_t room = (count + 1) * std::max<uint64_t>(out.roomPerNode, sizeof(Node));
            out.nodes.reserve(static_cast<size_t>(std::min<uint64_t>((room + sizeof(Node) - 1) / sizeof(Node), out.nodes.max_size())));
            // Files whose streams are made of several pieces get them anew behind the pieces.
            out.streams.reserve(static_cast<size_t>(count) + static_cast<size_t>(count) / 4 + 16);
            out.names.reserve(static_cast<size_t>(count) * 16);
            out.extents.reserve(static_cast<size_t>(count) / 4);
            out.data.reserve(static_cast<size_t>(count) * 8);
        } catch (const std::bad_alloc&) {
            return ScanResult::Failed;
        }
        // Each chunk is parsed right after its read, while its bytes are still in this
        // processor's cache: parsed on another processor (behind a reader thread) they would
        // first have to travel there, which was measured to take longer than the read itself.
        // Aligned to whole pages, so that a volume handle reads straight into it.
        std::vector<uint8_t> chunkStore(CHUNK + PAGE);
        uint8_t* const chunkData = chunkStore.data() + (PAGE - reinterpret_cast<uintptr_t>(chunkStore.data()) % PAGE) % PAGE;
        const uint64_t perChunk = CHUNK / recordSize_;
        for (uint64_t at = 0; at < count; at += perChunk) {
            const uint64_t n = std::min(perChunk, count - at);
            const size_t bytes = static_cast<size_t>(n * recordSize_);
            if (!read_mft(at * recordSize_, chunkData, bytes)) {
                // A part of the table that cannot be read loses its records only.
                for (uint64_t i = 0; i < n; ++i) {
                    uint8_t* rec = chunkData + i * recordSize_;
                    if (!read_mft((at + i) * recordSize_, rec, static_cast<size_t>(recordSize_))) std::memset(rec, 0, 4);
                }
            }
            for (uint64_t i = 0; i < n; ++i) {
                uint8_t* rec = chunkData + i * recordSize_;
                // Only what the scan lists is parsed: extension records always, for they may
                // belong to either kind of file.
                const uint16_t flags = le16(rec + 0x16);
                const bool inUse = flags & 1, dir = flags & 2, extension = le64(rec + 0x20) != 0;
                const bool needed = at + i == ROOT || extension || (mode == ScanMode::Deleted ? (!inUse || dir) : inUse);
                if (!needed || !fixup(rec, static_cast<size_t>(recordSize_))) continue;
                Record& r = recs[static_cast<size_t>(at + i)];
                try {
                    Standard info;
                    parse_record(rec, at + i, r, parsed, out, info);
                    if (!r.extension && at + i >= FIRST_USER_RECORD) r.node = add_node(r, info, out);
                } catch (const std::bad_alloc&) {
                    r = Record{};
                }
            }
            if (progress && !progress(static_cast<int>((at + n) * 900 / count))) return ScanResult::Stopped;
        }
        // The table's bytes are read: their buffer goes back before the tree is built.
        chunkStore = {};
        merge_extensions(recs, parsed);
        // Without the volume's bitmap the deleted files are still listed, their condition unknown.
        haveBitmap_ = mode == ScanMode::Deleted && load_bitmap();
        checkBudget_ = COMPRESSED_CHECK_BUDGET;
        try {
            build_tree(recs, parsed, mode, out);
            // The records' lists go back to the library before the children are grouped, so
            // that the grouping and the published table take their blocks rather than
            // touching pages anew.
            recs = {};
            parsed = Parsed{};
            out.group_children();
            if (mode == ScanMode::Deleted) out.prune_to_deleted();
        } catch (const std::bad_alloc&) {
            return ScanResult::Failed;
        }
        if (progress && !progress(1000)) return ScanResult::Stopped;
        return ScanResult::Done;
    }

private:
    // Bytes of the file table at a table offset, through its runs.
    bool read_mft(uint64_t offset, uint8_t* buf, size_t len) {
        uint64_t pos = 0;
        for (const Extent& e : mft_) {
            const uint64_t bytes = e.clusters * clusterSize_;
            if (len == 0) break;
            if (offset < pos + bytes) {
                const uint64_t skip = offset - pos;
                const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes - skip, len));
                if (e.offset == SPARSE || !read_checked(device(), e.offset + skip, buf, n)) return false;
                buf += n;
                len -= n;
                offset += n;
            }
            pos += bytes;
        }
        return len == 0;
    }

    // Appends the runs' extents to out; how many it added.
    uint32_t decode_runs(Bytes runs, bool& broken, std::vector<Extent>& out) const {
        const size_t start = out.size();
        uint64_t lcn = 0;
        size_t pos = 0;
        while (pos < runs.n) {
            const uint8_t h = runs.p[pos];
            if (h == 0) break;
            // Extents are counted in 32 bits, in a piece and in the scan.
            if (out.size() >= NO_ENTRY - 1) {
                broken = true;
                break;
            }
            const size_t lenBytes = h & 0xF, offBytes = h >> 4;
            if (lenBytes == 0 || lenBytes > 8 || offBytes > 8 || !runs.has(pos + 1, lenBytes + offBytes)) {
                broken = true;
                break;
            }
            uint64_t length = 0;
            for (size_t i = 0; i < lenBytes; ++i) length |= static_cast<uint64_t>(runs.p[pos + 1 + i]) << (8 * i);
            int64_t delta = 0;
            if (offBytes) {
                uint64_t raw = 0;
                for (size_t i = 0; i < offBytes; ++i) raw |= static_cast<uint64_t>(runs.p[pos + 1 + lenBytes + i]) << (8 * i);
                if (offBytes < 8 && (raw >> (8 * offBytes - 1)) & 1) raw |= ~0ull << (8 * offBytes);
                delta = static_cast<int64_t>(raw);
            }
            pos += 1 + lenBytes + offBytes;
            if (length == 0 || length > MAX_RUN) {
                broken = true;
                break;
            }
            if (offBytes == 0) {
                out.push_back({SPARSE, length});
                continue;
            }
            lcn += static_cast<uint64_t>(delta);
            // A run that starts or ends past the volume is not read.
            if (lcn >= clusters_ || length > clusters_ - lcn) {
                broken = true;
                break;
            }
            out.push_back({lcn * clusterSize_, length});
        }
        return static_cast<uint32_t>(out.size() - start);
    }

    void parse_record(const uint8_t* p, uint64_t number, Record& r, Parsed& parsed, Tree& tree, Standard& info) {
        Bytes rec{p, static_cast<size_t>(recordSize_)};
        const size_t used = std::min<size_t>(rec.u32(0x18), rec.n);
        r.valid = true;
        r.seq = rec.u16(0x10);
        const uint16_t flags = rec.u16(0x16);
        r.inUse = (flags & 1) != 0;
        r.dir = (flags & 2) != 0;
        const uint64_t base = rec.u64(0x20);
        r.extension = base != 0;
        if (r.extension)
            parsed.extensions.push_back({static_cast<uint32_t>(std::min<uint64_t>(number, UINT32_MAX)),
                                         static_cast<uint32_t>(std::min<uint64_t>(base & REF_MASK, UINT32_MAX)),
                                         static_cast<uint16_t>(base >> 48)});
        // The extension records that the record's attribute list names.
        uint32_t firstListed = 0, listedCount = 0;
        size_t off = rec.u16(0x14);
        while (rec.has(off, 16) && off < used) {
            const uint32_t type = rec.u32(off);
            if (type == AT_END) break;
            const uint32_t len = rec.u32(off + 4);
            if (len < 16 || (len & 7) || !rec.has(off, len) || off + len > used) break;
            const Bytes a = rec.sub(off, len);
            off += len;
            const bool nonResident = a.u8(8) != 0;
            const uint8_t nameLen = a.u8(9);
            const uint16_t nameOff = a.u16(0xA);
            const uint16_t aflags = a.u16(0xC);
            if (nameLen && !a.has(nameOff, nameLen * 2u)) continue;
            Bytes value;
            if (!nonResident) {
                value = a.sub(a.u16(0x14), a.u32(0x10));
                if (!value.p && a.u32(0x10) != 0) continue;
            } else if (len < 0x40) {
                continue;
            }
            switch (type) {
            case AT_STANDARD_INFORMATION:
                if (!nonResident && value.n >= 0x24) {
                    info.created = value.u64(0);
                    info.written = value.u64(8);
                    info.attributes = value.u32(0x20);
                }
                break;
            case AT_FILE_NAME:
                if (!nonResident && value.n >= 0x42) {
                    FileName n;
                    n.parentLow = value.u32(0);
                    n.parentHigh = value.u32(4);
                    const size_t units = value.u8(0x40);
                    n.ns = value.u8(0x41);
                    if (!value.has(0x42, units * 2)) break;
                    const NameRef name = tree.add_utf16le(value.p + 0x42, units);
                    n.at = name.at;
                    n.length = static_cast<uint8_t>(name.length);
                    if (name.length) parsed.add_name(r, n);
                }
                break;
            case AT_ATTRIBUTE_LIST: {
                r.hasList = true;
                // A record's entries stay together: nothing else is listed while it is parsed.
                if (listedCount == 0) firstListed = static_cast<uint32_t>(std::min<size_t>(parsed.listed.size(), NO_ENTRY));
                std::vector<uint8_t> listBytes;
                if (nonResident) {
                    // A long list lives in clusters of its own; only its first few are read.
                    bool broken = false;
                    std::vector<Extent> extents;
                    decode_runs(a.sub(a.u16(0x20), len - a.u16(0x20)), broken, extents);
                    const uint64_t size = std::min<uint64_t>(a.u64(0x30), 256 * 1024);
                    listBytes.resize(static_cast<size_t>(size));
                    size_t got = 0;
                    for (const Extent& e : extents) {
                        if (got >= listBytes.size() || e.offset == SPARSE) break;
                        const size_t n = static_cast<size_t>(std::min<uint64_t>(e.clusters * clusterSize_, listBytes.size() - got));
                        if (!read_checked(device(), e.offset, listBytes.data() + got, n)) break;
                        got += n;
                    }
                    listBytes.resize(got);
                } else {
                    listBytes.assign(value.p, value.p + value.n);
                }
                const Bytes list{listBytes.data(), listBytes.size()};
                for (size_t lo = 0; list.has(lo, 0x1A);) {
                    const uint16_t elen = list.u16(lo + 4);
                    if (elen < 0x1A) break;
                    const uint64_t ext = list.u64(lo + 0x10) & REF_MASK;
                    if (ext != number && !Parsed::in_range(parsed.listed, firstListed, listedCount, ext) &&
                        parsed.listed.size() < NO_ENTRY && firstListed + listedCount == parsed.listed.size()) {
                        parsed.listed.push_back(ext);
                        ++listedCount;
                    }
                    lo += elen;
                }
                break;
            }
            case AT_DATA: {
                Stream piece;
                if (nameLen) piece.name = tree.add_utf16le(a.p + nameOff, nameLen);
                if (!nonResident) {
                    piece.isResident = true;
                    piece.residentAt = tree.add_data(value.p, value.n);
                    piece.residentSize = static_cast<uint32_t>(value.n);
                    piece.size = value.n;
                } else {
                    piece.residentAt = a.u64(0x10); // where it starts, until the streams are made
                    piece.size = a.u64(0x30);
                    piece.compressed = (aflags & 0x0001) != 0;
                    // The unit's size is given in the attribute that starts the stream.
                    if (piece.compressed && start_vcn(piece) == 0) {
                        piece.unitShift = a.u8(0x22);
                        if (piece.unitShift == 0 || piece.unitShift > 16 ||
                            (clusterSize_ << piece.unitShift) > MAX_COMPRESSION_UNIT)
                            piece.broken = true;
                    }
                    const uint16_t runOff = a.u16(0x20);
                    if (runOff >= len) {
                        piece.broken = true;
                    } else {
                        piece.firstExtent = static_cast<uint32_t>(tree.extents.size());
                        piece.extentCount = decode_runs(a.sub(runOff, len - runOff), piece.broken, tree.extents);
                    }
                }
                parsed.add_piece(r, tree, piece);
                break;
            }
            default:
                break;
            }
        }
        if (r.hasList) parsed.listedBy.push_back({number, firstListed, listedCount});
    }

    // Extension records hand their names and data to their base record, when the base
    // still is the file they were written for.
    static void merge_extensions(std::vector<Record>& recs, Parsed& parsed) {
        for (const Extension& e : parsed.extensions) {
            const uint64_t i = e.record;
            if (i >= recs.size()) continue;
            Record& x = recs[static_cast<size_t>(i)];
            if (!x.valid || !x.extension) continue;
            const uint64_t b = e.baseRecord;
            const uint16_t seq = e.baseSeq;
            if (b >= recs.size() || b == i) continue;
            Record& base = recs[static_cast<size_t>(b)];
            if (!base.valid || base.extension) continue;
            const bool sameFile = base.seq == seq || (!base.inUse && static_cast<uint16_t>(seq + 1) == base.seq);
            if (!sameFile || (base.hasList && !parsed.lists(b, i))) continue;
            for (uint32_t n = x.names; n != NO_ENTRY; n = parsed.names[n].next) {
                const FileName name = parsed.names[n]; // the list may grow under it
                parsed.add_name(base, name);
            }
            if (x.pieces != NO_ENTRY) parsed.append_pieces(base, x.pieces);
            x = Record{};
        }
    }

    bool load_bitmap() {
        if (!bitmap_.empty()) return true;
        std::vector<uint8_t> rec(static_cast<size_t>(recordSize_));
        if (!read_mft(6 * recordSize_, rec.data(), rec.size()) || !fixup(rec.data(), rec.size())) return false;
        Record r;
        Parsed parsed;
        Tree scratch;
        try {
            Standard unused;
            parse_record(rec.data(), 6, r, parsed, scratch, unused);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (uint32_t i = r.pieces; i != NO_ENTRY; i = parsed.nextPiece[i]) {
            const Stream& p = scratch.streams[i];
            if (p.name.length != 0 || start_vcn(p) != 0) continue;
            const uint64_t want = (clusters_ + 7) / 8;
            StreamView s;
            s.size = std::min(p.size, want);
            s.extents = std::span<const Extent>(scratch.extents.data() + p.firstExtent, p.extentCount);
            s.isResident = p.isResident;
            if (p.isResident) s.resident = std::span<const uint8_t>(scratch.data.data() + p.residentAt, p.residentSize);
            s.broken = p.broken;
            // A short bitmap leaves the clusters past its end counted as used.
            try {
                bitmap_.resize(static_cast<size_t>((s.size + clusterSize_ - 1) / clusterSize_ * clusterSize_));
            } catch (const std::bad_alloc&) {
                return false;
            }
            StreamReader reader(device(), s, static_cast<uint32_t>(clusterSize_));
            const uint64_t total = bitmap_.size() / clusterSize_;
            for (uint64_t c = 0; c < total; c += 256) {
                const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(256, total - c));
                if (!reader.read_clusters(bitmap_.data() + c * clusterSize_, n)) {
                    bitmap_.clear();
                    return false;
                }
            }
            return true;
        }
        return false;
    }

    bool cluster_used(uint64_t lcn) const {
        const uint64_t byte = lcn / 8;
        return byte >= bitmap_.size() || (bitmap_[static_cast<size_t>(byte)] >> (lcn % 8)) & 1;
    }

    // Weighs a deleted file's extents against the volume's bitmap: its clusters, and how
    // many of them are now in use.
    void count_clusters(std::span<const Extent> extents, uint64_t& clusters, uint64_t& used) const {
        for (const Extent& e : extents) {
            if (e.offset == SPARSE) continue;
            clusters += e.clusters;
            for (uint64_t c = 0; c < e.clusters; ++c) used += cluster_used(e.offset / clusterSize_ + c) ? 1 : 0;
        }
    }

    // A compressed stream whose clusters are free may still have been overwritten and freed
    // again: only decoding it tells whether it can be restored. Its clusters are read for
    // that, up to a budget per scan; past it the bitmap alone decides.
    bool decodes_within_budget(const Stream& st, const Tree& out) {
        if (st.isResident || !st.compressed || st.size > checkBudget_) return true;
        checkBudget_ -= st.size;
        return compressed_stream_decodes(device(), out.view(st), static_cast<uint32_t>(clusterSize_));
    }

    // A record's streams: the pieces of each named and unnamed data attribute in VCN order.
    // A stream of one piece keeps that piece's extents where they were decoded; only the
    // pieces of a stream spread over several records are copied together.
    void make_streams(const Record& r, const Parsed& parsed, uint32_t self, bool deleted, Tree& out) {
        if (out.streams.size() + 1 >= NO_ENTRY) throw std::bad_alloc();
        Node& node = out.nodes[self];
        // The usual file: its data in one unnamed piece, which already is its stream as it
        // stands: nothing to sort, merge or copy.
        if (r.pieces != NO_ENTRY && parsed.nextPiece[r.pieces] == NO_ENTRY && out.streams[r.pieces].name.length == 0) {
            Stream& st = out.streams[r.pieces];
            node.firstStream = r.pieces;
            node.streamCount = 1;
            uint64_t vcn = 0, clusters = 0, used = 0;
            if (!st.isResident) {
                const uint64_t startVcn = std::exchange(st.residentAt, 0);
                if (startVcn != 0) st.size = 0, st.broken = true;
                for (const Extent& e : out.extents_of(st)) vcn += e.clusters;
                if (deleted) count_clusters(out.extents_of(st), clusters, used);
            }
            if (!deleted) return;
            const bool lost = !st.isResident && (st.broken || vcn * clusterSize_ < st.size || !decodes_within_budget(st, out));
            node.condition = lost ? uint8_t{COND_LOST} : haveBitmap_ ? condition_from(clusters, used) : uint8_t{COND_UNKNOWN};
            return;
        }
        order_.clear();
        for (uint32_t i = r.pieces; i != NO_ENTRY; i = parsed.nextPiece[i]) order_.push_back(i);
        if (order_.size() > 1)
            std::stable_sort(order_.begin(), order_.end(), [&](uint32_t x, uint32_t y) {
                const Stream& a = out.streams[x];
                const Stream& b = out.streams[y];
                const auto an = out.name(a.name), bn = out.name(b.name);
                return an != bn ? an < bn : start_vcn(a) < start_vcn(b);
            });
        if (out.streams.size() + order_.size() + 1 >= NO_ENTRY) throw std::bad_alloc();
        const size_t first = out.streams.size();
        nextVcn_.clear();
        uint64_t clusters = 0, used = 0;
        bool lost = false;
        for (uint32_t index : order_) {
            // A copy: the streams made here are added to the array that holds the pieces.
            const Stream p = out.streams[index];
            const uint64_t startVcn = start_vcn(p);
            size_t at = out.streams.size();
            for (size_t k = first; k < out.streams.size(); ++k)
                if (out.name(out.streams[k].name) == out.name(p.name)) at = k;
            if (at == out.streams.size()) {
                Stream& fresh = out.streams.emplace_back();
                fresh.name = p.name;
                fresh.firstExtent = p.firstExtent;
                nextVcn_.push_back(0);
            }
            Stream& st = out.streams[at];
            uint64_t& vcn = nextVcn_[at - first];
            if (p.isResident) {
                st.isResident = true;
                st.residentAt = p.residentAt;
                st.residentSize = p.residentSize;
                st.size = p.size;
                continue;
            }
            if (startVcn == 0) st.size = p.size, st.unitShift = p.unitShift;
            if (startVcn != vcn) st.broken = true;
            st.broken = st.broken || p.broken;
            st.compressed = st.compressed || p.compressed;
            if (p.extentCount == 0) continue;
            if (st.extentCount == 0) {
                st.firstExtent = p.firstExtent;
                st.extentCount = p.extentCount;
            } else if (st.firstExtent + st.extentCount == p.firstExtent) {
                st.extentCount += p.extentCount;
            } else {
                // The stream's extents so far move to the end of the block, the piece's follow.
                if (out.extents.size() + st.extentCount + p.extentCount >= NO_ENTRY) throw std::bad_alloc();
                if (st.firstExtent + st.extentCount != out.extents.size()) {
                    const size_t from = st.firstExtent;
                    st.firstExtent = static_cast<uint32_t>(out.extents.size());
                    for (size_t k = 0; k < st.extentCount; ++k) {
                        const Extent e = out.extents[from + k];
                        out.extents.push_back(e);
                    }
                }
                for (size_t k = 0; k < p.extentCount; ++k) {
                    const Extent e = out.extents[p.firstExtent + k];
                    out.extents.push_back(e);
                }
                st.extentCount += p.extentCount;
            }
            const auto pieceExtents = std::span<const Extent>(out.extents.data() + p.firstExtent, p.extentCount);
            for (const Extent& e : pieceExtents) vcn += e.clusters;
            if (deleted) count_clusters(pieceExtents, clusters, used);
        }
        // The unnamed stream first: the file's data, empty when the record has none, so that
        // every file has a first stream.
        const auto begin = out.streams.begin() + static_cast<std::ptrdiff_t>(first);
        if (std::none_of(begin, out.streams.end(), [](const Stream& s) { return s.name.length == 0; })) {
            out.streams.emplace(begin);
            nextVcn_.insert(nextVcn_.begin(), 0);
        }
        const size_t count = out.streams.size() - first;
        for (size_t k = 0; k < count; ++k) {
            const Stream& st = out.streams[first + k];
            if (!st.isResident && (st.broken || nextVcn_[k] * clusterSize_ < st.size)) lost = true;
        }
        for (size_t k = 0; k < count && deleted && !lost; ++k)
            if (!decodes_within_budget(out.streams[first + k], out)) lost = true;
        if (count > 1)
            std::stable_partition(out.streams.begin() + static_cast<std::ptrdiff_t>(first), out.streams.end(),
                                  [](const Stream& s) { return s.name.length == 0; });
        node.firstStream = static_cast<uint32_t>(first);
        node.streamCount = static_cast<uint32_t>(count);
        if (deleted) node.condition = lost ? uint8_t{COND_LOST} : haveBitmap_ ? condition_from(clusters, used) : uint8_t{COND_UNKNOWN};
    }

    // The node of a record that may be listed, made as it is parsed.
    static uint32_t add_node(const Record& r, const Standard& info, Tree& out) {
        if (out.nodes.size() >= NO_ENTRY) throw std::bad_alloc();
        Node& n = out.nodes.emplace_back();
        n.folder = r.dir;
        n.deleted = !r.inUse;
        n.attributes = (info.attributes & 0xFFFF) | (r.dir ? ATTR_DIRECTORY : 0);
        n.written = info.written;
        n.created = info.created;
        return static_cast<uint32_t>(out.nodes.size() - 1);
    }

    // Adds the children and streams to the nodes; the caller groups the children.
    void build_tree(std::vector<Record>& recs, const Parsed& parsed, ScanMode mode, Tree& out) {
        const size_t count = recs.size();
        if (count <= ROOT || !recs[ROOT].valid || !recs[ROOT].inUse) return;
        const bool wantDeleted = mode == ScanMode::Deleted;
        auto deletedRec = [&](uint64_t i) { return !recs[i].inUse && recs[i].names != NO_ENTRY; };
        // Whether a parent reference still names this folder (or, for deleted entries, the
        // folder that was deleted with them).
        auto parent_ok = [&](uint64_t ref, bool childDeleted) {
            const uint64_t p = ref & REF_MASK;
            const uint16_t seq = static_cast<uint16_t>(ref >> 48);
            if (p >= count || !recs[p].valid || !recs[p].dir || recs[p].extension) return false;
            if (p != ROOT && p < FIRST_USER_RECORD) return false;
            if (recs[p].inUse) return recs[p].seq == seq || seq == 0;
            return wantDeleted && childDeleted && recs[p].names != NO_ENTRY &&
                   (recs[p].seq == seq || recs[p].seq == static_cast<uint16_t>(seq + 1));
        };
        auto primary_parent = [&](uint64_t i) -> uint64_t {
            return recs[i].names == NO_ENTRY ? UINT64_MAX : parsed.names[recs[i].names].parent();
        };
        recs[ROOT].reach = 2;
        std::vector<uint64_t> path;
        auto reachable = [&](uint64_t start) {
            path.clear();
            uint64_t cur = start;
            bool ok = false;
            for (;;) {
                if (recs[cur].reach == 2) { ok = true; break; }
                if (recs[cur].reach == 3 || recs[cur].reach == 1) break;
                recs[cur].reach = 1;
                path.push_back(cur);
                const uint64_t ref = primary_parent(cur);
                if (ref == UINT64_MAX || !parent_ok(ref, !recs[cur].inUse)) break;
                cur = ref & REF_MASK;
            }
            for (size_t j = path.size(); j-- > 0;) {
                const uint64_t r = path[j];
                // A deleted folder whose own parent is gone is shown at the root.
                if (!ok && wantDeleted && deletedRec(r)) {
                    recs[r].orphan = true;
                    ok = true;
                }
                recs[r].reach = ok ? 2 : 3;
            }
            return recs[start].reach == 2;
        };

        recs[ROOT].node = 0;
        // About one name each.
        out.children.reserve(count);
        // Every record that may be listed got its node when it was parsed.
        auto node_for = [&](uint64_t i) { return recs[i].node; };
        for (uint64_t i = FIRST_USER_RECORD; i < count; ++i) {
            Record& r = recs[i];
            if (!r.valid || r.extension || r.names == NO_ENTRY || r.node == NO_ENTRY) continue;
            // Existing scan: files in use; deleted scan: deleted records and every folder,
            // the folders that hold nothing deleted are dropped below.
            if (wantDeleted ? (r.inUse && !r.dir) : !r.inUse) continue;
            if (!reachable(i)) continue;
            const uint32_t self = node_for(i);
            bool placed = false;
            for (uint32_t k = r.names; k != NO_ENTRY; k = parsed.names[k].next) {
                const FileName& n = parsed.names[k];
                const uint64_t p = n.parent() & REF_MASK;
                if (r.orphan) break;
                if (!parent_ok(n.parent(), !r.inUse) || recs[p].reach != 2) continue;
                out.add_child(node_for(p), n.name(), self);
                placed = true;
            }
            if (!placed && wantDeleted) out.add_child(0, parsed.names[r.names].name(), self);
            if (!r.dir) make_streams(r, parsed, self, !r.inUse, out);
        }
    }

    uint64_t clusterSize_ = 4096;
    uint64_t recordSize_ = 0;
    uint64_t volumeBytes_ = 0;
    uint64_t clusters_ = 0;
    uint64_t mftBytes_ = 0;
    std::vector<Extent> mft_;
    std::vector<uint8_t> bitmap_;
    bool haveBitmap_ = false;
    uint64_t checkBudget_ = 0; // bytes of deleted compressed streams a scan may still decode
    std::vector<uint32_t> order_;  // make_streams: the record's pieces in stream order
    std::vector<uint64_t> nextVcn_; // make_streams: where each stream's next piece starts
};

} // namespace

bool ntfs_table_extents(Device& device, std::vector<Extent>& extents, uint64_t& bytes, uint32_t& clusterSize,
                        std::string& error) {
    uint8_t boot[512];
    if (!read_checked(device, 0, boot, sizeof(boot)) || std::memcmp(boot + 3, "NTFS    ", 8) != 0) {
        error = "not an NTFS volume";
        return false;
    }
    NtfsVolume v(device);
    if (!v.init(boot, error)) return false;
    extents = v.table_extents();
    bytes = v.table_bytes();
    clusterSize = v.cluster_size();
    return true;
}

std::unique_ptr<FileSystem> open_ntfs(Device& device, const uint8_t* boot, std::string& error) {
    auto v = std::make_unique<NtfsVolume>(device);
    if (!v->init(boot, error)) return nullptr;
    return v;
}

} // namespace volcore
