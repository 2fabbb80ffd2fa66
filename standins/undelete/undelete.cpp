// The undelete engine: the Win32 side of the volume reader. It opens "\\.\X:" for raw
// reading with sector-aligned reads, hands the reader's tree out in the table's layout and
// reads streams cluster by cluster. Scan mode 1 lists existing files, mode 0x22 deleted
// ones; a volume that is not FAT or NTFS (or not a local drive) is not opened, and callers
// fall back to their own walks.
#include "UndeleteDLL.h"

#include "volume_core.h"

#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <new>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

using zq::unique_file;

void debug_line(const std::wstring& text) { ::OutputDebugStringW((L"undelete: " + text + L"\n").c_str()); }

std::wstring widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

struct VirtualFreeDeleter {
    void operator()(void* p) const { ::VirtualFree(p, 0, MEM_RELEASE); }
};

// The volume through its handle. Volume handles take only whole sectors at sector offsets,
// so every read goes through an aligned buffer of its own.
class RawDevice final : public volcore::Device {
public:
    RawDevice(HANDLE h, uint32_t sector, uint64_t size) : handle_(h), sector_(sector), size_(size) {}
    uint64_t size() const override { return size_; }

    bool read(uint64_t offset, void* buf, size_t len) override {
        std::lock_guard guard(lock_);
        auto* out = static_cast<uint8_t*>(buf);
        // Whole sectors into a sector-aligned buffer (the file table's chunks) go straight
        // in: no bounce, no copy.
        if (offset % sector_ == 0 && len % sector_ == 0 && reinterpret_cast<uintptr_t>(out) % sector_ == 0) {
            while (len > 0) {
                const size_t n = std::min<size_t>(len, DIRECT);
                if (!read_at(offset, out, n)) return false;
                out += n;
                offset += n;
                len -= n;
            }
            return true;
        }
        while (len > 0) {
            const size_t lead = static_cast<size_t>(offset % sector_);
            const size_t want = std::min<size_t>(len, BOUNCE - lead);
            const volcore::AlignedRead a = volcore::align_read(offset, want, sector_);
            const uint64_t start = a.start;
            const size_t span = a.span;
            if (!bounce_) {
                bounce_.reset(::VirtualAlloc(nullptr, BOUNCE, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
                if (!bounce_) return false;
            }
            if (!read_at(start, bounce_.get(), span, lead + want)) return false;
            std::memcpy(out, static_cast<uint8_t*>(bounce_.get()) + lead, want);
            out += want;
            offset += want;
            len -= want;
        }
        return true;
    }

private:
    // At least need bytes (all of len by default) of one read at offset.
    bool read_at(uint64_t offset, void* into, size_t len, size_t need = SIZE_MAX) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        DWORD got = 0;
        return ::SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) &&
               ::ReadFile(handle_, into, static_cast<DWORD>(len), &got, nullptr) && got >= std::min(len, need);
    }

    static constexpr size_t BOUNCE = 1 << 20;
    static constexpr size_t DIRECT = 16 << 20;
    HANDLE handle_;
    uint32_t sector_;
    uint64_t size_;
    std::mutex lock_;
    std::unique_ptr<void, VirtualFreeDeleter> bounce_;
};

struct OpenedVolume {
    std::mutex scanning; // a reader's scan keeps state of its own: one scan at a time
    unique_file handle;
    std::unique_ptr<RawDevice> device;
    std::unique_ptr<volcore::FileSystem> fs;
};

struct Volume {
    std::shared_ptr<OpenedVolume> opened; // null while closed
};

// Everything a scan hands out lives here until the scanner is freed. The published records
// lie where the tree kept its nodes, children and streams: the tree's arrays are taken over
// as the records' storage.
struct Scanner {
    TUndeleteHandle volume = 0;
    std::shared_ptr<OpenedVolume> opened;
    volcore::Tree tree; // its names, extents and resident data; its other arrays are taken over
    std::vector<volcore::Node> objectStore;
    std::vector<volcore::Child> childStore;
    std::vector<volcore::Stream> streamStore;
    TUndeleteObject* objects = nullptr; // null until a scan is published
    TUndeleteStream* streams = nullptr; // as many as the tree had streams
    size_t streamCount = 0;
    std::vector<TUndeleteName> nameRecords; // parallel to the children, into the tree's name block
    // The streams whose parts do not fit their record's reserved fields, by index.
    std::map<size_t, volcore::Stream> unpacked;

    void clear() {
        tree = volcore::Tree{};
        objectStore = {};
        childStore = {};
        streamStore = {};
        objects = nullptr;
        streams = nullptr;
        streamCount = 0;
        nameRecords = {};
        unpacked.clear();
    }
};

struct Reader {
    std::shared_ptr<OpenedVolume> opened;
    std::shared_ptr<Scanner> scanner; // keeps the stream record alive
    std::unique_ptr<volcore::StreamReader> reader;
};

struct Engine {
    std::mutex lock;
    TUndeleteHandle next = 0;
    std::map<TUndeleteHandle, std::variant<Volume, std::shared_ptr<Scanner>, std::shared_ptr<Reader>>> objects;

    TUndeleteHandle add(auto&& object) {
        std::lock_guard guard(lock);
        do ++next;
        while (next == 0 || objects.count(next));
        objects.emplace(next, std::forward<decltype(object)>(object));
        return next;
    }
    // A copy of the object, so that it outlives a concurrent free.
    template <typename T>
    std::optional<T> find(TUndeleteHandle h) {
        std::lock_guard guard(lock);
        auto it = objects.find(h);
        if (it == objects.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
        return std::get<T>(it->second);
    }
    bool set_volume(TUndeleteHandle h, std::shared_ptr<OpenedVolume> opened) {
        std::lock_guard guard(lock);
        auto it = objects.find(h);
        if (it == objects.end() || !std::holds_alternative<Volume>(it->second)) return false;
        std::get<Volume>(it->second).opened = std::move(opened);
        return true;
    }
    template <typename T>
    bool erase(TUndeleteHandle h) {
        std::lock_guard guard(lock);
        auto it = objects.find(h);
        if (it == objects.end() || !std::holds_alternative<T>(it->second)) return false;
        objects.erase(it);
        return true;
    }
};

Engine& engine() {
    static Engine e;
    return e;
}

// "X:", "X:\" or "X:/" -> the letter; 0 for anything else (folders are not volumes).
wchar_t drive_letter(const wchar_t* root) {
    if (!root) return 0;
    const std::wstring r = root;
    const bool letter = r.size() >= 2 && r[1] == L':' && ((r[0] >= L'A' && r[0] <= L'Z') || (r[0] >= L'a' && r[0] <= L'z'));
    if (!letter || r.size() > 3 || (r.size() == 3 && r[2] != L'\\' && r[2] != L'/')) return 0;
    return static_cast<wchar_t>(std::towupper(r[0]));
}

// The volume's size in bytes, or an upper bound when the device does not tell: the reader
// then keeps to the size its boot sector gives.
uint64_t volume_size(HANDLE h) {
    GET_LENGTH_INFORMATION length{};
    DWORD bytes = 0;
    if (::DeviceIoControl(h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof(length), &bytes, nullptr) &&
        length.Length.QuadPart > 0)
        return static_cast<uint64_t>(length.Length.QuadPart);
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(h, &size) && size.QuadPart > 0) return static_cast<uint64_t>(size.QuadPart);
    return 1ull << 50;
}

uint32_t sector_size(HANDLE h) {
    DISK_GEOMETRY geometry{};
    DWORD bytes = 0;
    if (::DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof(geometry), &bytes, nullptr)) {
        const DWORD s = geometry.BytesPerSector;
        if (s >= 512 && s <= 4096 && !(s & (s - 1))) return s;
    }
    return 512;
}

FILETIME filetime(uint64_t v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

// What a stream reader needs of a stream is kept in its record's two reserved fields: where
// its extents (or resident bytes) start, and their count below the stream's flags.
constexpr uint32_t PACKED_COUNT_MASK = 0x00FFFFFF; // a count of all ones: the stream is kept unpacked
constexpr uint32_t PACKED_RESIDENT = 1u << 24, PACKED_BROKEN = 1u << 25, PACKED_COMPRESSED = 1u << 26;
constexpr unsigned PACKED_UNIT_SHIFT = 27; // five bits

// The stream's parts into the record; false when they do not fit.
bool pack_stream(const volcore::Stream& st, TUndeleteStream& out) {
    const uint64_t at = st.isResident ? st.residentAt : st.firstExtent;
    const uint32_t count = st.isResident ? st.residentSize : st.extentCount;
    if (at > UINT32_MAX || count >= PACKED_COUNT_MASK || st.unitShift >= 32) return false;
    out.Reserved04 = static_cast<uint32_t>(at);
    out.Reserved08 = count | (st.isResident ? PACKED_RESIDENT : 0) | (st.broken ? PACKED_BROKEN : 0) |
                     (st.compressed ? PACKED_COMPRESSED : 0) | (static_cast<uint32_t>(st.unitShift) << PACKED_UNIT_SHIFT);
    return true;
}

volcore::Stream unpack_stream(const Scanner& s, size_t index) {
    const TUndeleteStream& in = s.streams[index];
    if ((in.Reserved08 & PACKED_COUNT_MASK) == PACKED_COUNT_MASK) {
        const auto it = s.unpacked.find(index);
        return it != s.unpacked.end() ? it->second : volcore::Stream{};
    }
    volcore::Stream st;
    st.size = in.Size;
    st.isResident = (in.Reserved08 & PACKED_RESIDENT) != 0;
    st.broken = (in.Reserved08 & PACKED_BROKEN) != 0;
    st.compressed = (in.Reserved08 & PACKED_COMPRESSED) != 0;
    st.unitShift = static_cast<uint8_t>(in.Reserved08 >> PACKED_UNIT_SHIFT);
    const uint32_t count = in.Reserved08 & PACKED_COUNT_MASK;
    if (st.isResident) st.residentAt = in.Reserved04, st.residentSize = count;
    else st.firstExtent = in.Reserved04, st.extentCount = count;
    return st;
}

// Room for count records of type To over a vector's elements: its bytes are taken as the
// records' storage. A vector too short for them grows (a move into a larger block) first.
template <typename To, typename From>
std::byte* room_for(std::vector<From>& store, size_t count) {
    static_assert(std::is_trivially_copyable_v<From> && std::is_trivially_destructible_v<From> &&
                  std::is_trivially_destructible_v<To> && alignof(To) <= alignof(From));
    if (count > SIZE_MAX / sizeof(To) - sizeof(From)) throw std::bad_alloc();
    const size_t elements = (count * sizeof(To) + sizeof(From) - 1) / sizeof(From);
    if (store.size() < elements) store.resize(elements);
    return reinterpret_cast<std::byte*>(store.data());
}

// The reader's tree in the table's layout. The tree keeps its nodes, children and streams in
// one array each, already in the order the table wants, and every published array is laid
// over the tree's array it comes from, record for record: each record is read before its
// place is written, from the front where the records are no larger than the tree's and from
// the back where they are larger. The names stay where the tree keeps them: its name block
// ends every name with a zero already, and the scanner holds the tree for as long as the
// table points into it. Every page a scan writes anew is dear, so nothing is copied that can
// be shared.
void publish(Scanner& s) {
    const volcore::Tree& t = s.tree;
    static_assert(sizeof(wchar_t) == sizeof(char16_t) && alignof(wchar_t) == alignof(char16_t));
    static_assert(sizeof(TUndeleteChild) <= sizeof(volcore::Child) && sizeof(TUndeleteStream) <= sizeof(volcore::Stream) &&
                  sizeof(TUndeleteObject) >= sizeof(volcore::Node));
    const size_t nodeCount = t.nodes.size(), childCount = t.children.size(), streamCount = t.streams.size();
    s.objectStore = std::move(s.tree.nodes);
    s.childStore = std::move(s.tree.children);
    s.streamStore = std::move(s.tree.streams);
    s.nameRecords.resize(childCount);
    std::byte* const objectBytes = room_for<TUndeleteObject>(s.objectStore, nodeCount);
    std::byte* const childBytes = room_for<TUndeleteChild>(s.childStore, childCount);
    std::byte* const streamBytes = room_for<TUndeleteStream>(s.streamStore, streamCount);
    // Where each kind of record will be, for the pointers between them.
    auto* const objects = reinterpret_cast<TUndeleteObject*>(objectBytes);
    auto* const children = reinterpret_cast<TUndeleteChild*>(childBytes);
    auto* const streams = reinterpret_cast<TUndeleteStream*>(streamBytes);
    static const wchar_t empty[1] = {L'\0'};
    const auto* block = reinterpret_cast<const wchar_t*>(t.names.data());
    // A name's place in the block, or the empty name when it (with its zero) lies outside it
    // or its zero is missing.
    const auto text = [&](volcore::NameRef n) -> const wchar_t* {
        if (!n.length || n.at >= t.names.size() || n.length >= t.names.size() - n.at || t.names[n.at + n.length] != u'\0')
            return empty;
        return block + n.at;
    };
    for (size_t i = 0; i < childCount; ++i) {
        const volcore::Child child = s.childStore[i];
        s.nameRecords[i].Name = text(child.name);
        new (childBytes + i * sizeof(TUndeleteChild))
            TUndeleteChild{&s.nameRecords[i], child.node < nodeCount ? &objects[child.node] : nullptr};
    }
    for (size_t i = 0; i < streamCount; ++i) {
        const volcore::Stream st = s.streamStore[i];
        auto* record = new (streamBytes + i * sizeof(TUndeleteStream)) TUndeleteStream{};
        record->Name = text(st.name);
        record->Size = st.size;
        if (!pack_stream(st, *record)) {
            record->Reserved08 = PACKED_COUNT_MASK;
            s.unpacked.emplace(i, st);
        }
    }
    for (size_t i = nodeCount; i-- > 0;) {
        const volcore::Node n = s.objectStore[i];
        auto* o = new (objectBytes + i * sizeof(TUndeleteObject)) TUndeleteObject{};
        o->IsFolder = n.folder ? 1 : 0;
        o->Attributes = n.attributes | (n.folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
        o->Flags = (n.deleted ? UNDELETE_FLAG_DELETED : 0) | (n.condition & UNDELETE_FLAG_CONDITION_MASK);
        o->LastWriteTime = filetime(n.written);
        o->CreationTime = filetime(n.created);
        if (n.streamCount && n.firstStream <= streamCount && n.streamCount <= streamCount - n.firstStream) {
            TUndeleteStream* first = &streams[n.firstStream];
            for (uint32_t k = 0; k + 1 < n.streamCount; ++k) first[k].Next = &first[k + 1];
            o->Streams = first;
        }
        if (n.childCount && n.firstChild <= childCount && n.childCount <= childCount - n.firstChild) {
            o->Children = &children[n.firstChild];
            o->ChildCount = n.childCount;
        }
    }
    s.objects = std::launder(objects);
    s.streams = streamCount ? std::launder(streams) : nullptr;
    s.streamCount = streamCount;
}

// --- the table's functions -------------------------------------------------------------

TUndeleteHandle WINAPI NewVolume() {
    try {
        return engine().add(Volume{});
    } catch (...) {
        return 0;
    }
}

int32_t WINAPI OpenVolume(TUndeleteHandle volume, const wchar_t* driveRoot) {
    if (!engine().find<Volume>(volume)) return 0;
    const wchar_t letter = drive_letter(driveRoot);
    if (!letter) {
        ::SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    try {
        auto opened = std::make_shared<OpenedVolume>();
        const std::wstring device = std::wstring(L"\\\\.\\") + letter + L":";
        opened->handle.reset(::CreateFileW(device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
        if (!opened->handle) {
            debug_line(L"cannot open " + device + L", error " + std::to_wstring(::GetLastError()));
            return 0;
        }
        opened->device = std::make_unique<RawDevice>(opened->handle.get(), sector_size(opened->handle.get()),
                                                     volume_size(opened->handle.get()));
        std::string error;
        opened->fs = volcore::open_filesystem(*opened->device, error);
        if (!opened->fs) {
            debug_line(device + L": " + widen(error));
            ::SetLastError(ERROR_UNRECOGNIZED_VOLUME);
            return 0;
        }
        return engine().set_volume(volume, std::move(opened)) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

uint32_t WINAPI GetClusterSize(TUndeleteHandle volume) {
    const auto v = engine().find<Volume>(volume);
    return v && v->opened ? v->opened->fs->cluster_size() : 0;
}

int32_t WINAPI CloseVolume(TUndeleteHandle volume) {
    if (!engine().find<Volume>(volume)) return 0;
    // Scanners and readers still holding the volume keep its handle until they are freed.
    engine().set_volume(volume, nullptr);
    return 1;
}

int32_t WINAPI FreeVolume(TUndeleteHandle volume) { return engine().erase<Volume>(volume) ? 1 : 0; }

TUndeleteHandle WINAPI NewScanner(TUndeleteHandle volume) {
    const auto v = engine().find<Volume>(volume);
    if (!v || !v->opened) return 0;
    try {
        auto s = std::make_shared<Scanner>();
        s->volume = volume;
        s->opened = v->opened;
        return engine().add(std::move(s));
    } catch (...) {
        return 0;
    }
}

int32_t WINAPI ScanVolume(TUndeleteHandle scanner, uint32_t mode, TUndeleteObject** root,
                          TUndeleteProgressCallback progress, void* userData, uint32_t) {
    if (root) *root = nullptr;
    const auto held = engine().find<std::shared_ptr<Scanner>>(scanner);
    if (!held || !root) return 0;
    Scanner& s = **held;
    if (mode != UNDELETE_SCAN_EXISTING && mode != UNDELETE_SCAN_DELETED) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Readers of a first scan point into its tree: a scanner scans once.
    if (s.objects) {
        ::SetLastError(ERROR_ALREADY_INITIALIZED);
        return 0;
    }
    // The answers to kinds 1 to 3 mean nothing: callers answer them -1 by convention.
    const auto report = [&](int32_t kind, int32_t value) {
        return progress ? progress(kind, 0, value, userData) : 0;
    };
    report(UNDELETE_PROGRESS_START, 0);
    const volcore::Progress step = [&](int permille) {
        if (report(UNDELETE_PROGRESS_ASKSTOP, 0) == -1) return false;
        report(UNDELETE_PROGRESS_POSITION, std::clamp(permille, 0, UNDELETE_PROGRESS_MAX));
        return true;
    };
    volcore::ScanResult result = volcore::ScanResult::Failed;
    try {
        std::lock_guard one(s.opened->scanning);
        s.clear();
        s.tree.roomPerNode = sizeof(TUndeleteObject);
        result = s.opened->fs->scan(mode == UNDELETE_SCAN_DELETED ? volcore::ScanMode::Deleted : volcore::ScanMode::Existing,
                                    step, s.tree);
        if (result == volcore::ScanResult::Done) publish(s);
    } catch (const std::bad_alloc&) {
        result = volcore::ScanResult::Failed;
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (result != volcore::ScanResult::Done) {
        s.clear();
        if (result == volcore::ScanResult::Stopped) ::SetLastError(ERROR_CANCELLED);
        else if (::GetLastError() != ERROR_NOT_ENOUGH_MEMORY) ::SetLastError(ERROR_FILE_CORRUPT);
        return 0;
    }
    report(UNDELETE_PROGRESS_DONE, UNDELETE_PROGRESS_MAX);
    *root = s.objects;
    return 1;
}

int32_t WINAPI FreeScanner(TUndeleteHandle scanner) {
    return engine().erase<std::shared_ptr<Scanner>>(scanner) ? 1 : 0;
}

// The scanner of this volume that handed out the stream record, and the reader's source.
std::shared_ptr<Scanner> scanner_of(TUndeleteHandle volume, const TUndeleteStream* stream, volcore::Stream& source) {
    Engine& e = engine();
    std::lock_guard guard(e.lock);
    for (auto& [handle, object] : e.objects) {
        auto* s = std::get_if<std::shared_ptr<Scanner>>(&object);
        if (!s || (*s)->volume != volume || !(*s)->streams) continue;
        // Compared as addresses: the record may lie in another scanner's table.
        const auto at = reinterpret_cast<uintptr_t>(stream), first = reinterpret_cast<uintptr_t>((*s)->streams);
        if (at < first || (at - first) / sizeof(TUndeleteStream) >= (*s)->streamCount) continue;
        if ((at - first) % sizeof(TUndeleteStream) != 0) return nullptr;
        source = unpack_stream(**s, (at - first) / sizeof(TUndeleteStream));
        return *s;
    }
    return nullptr;
}

TUndeleteHandle WINAPI NewStreamReader(TUndeleteHandle volume, const TUndeleteStream* stream) {
    const auto v = engine().find<Volume>(volume);
    if (!v || !v->opened || !stream) return 0;
    try {
        volcore::Stream source;
        auto scanner = scanner_of(volume, stream, source);
        if (!scanner) return 0;
        auto r = std::make_shared<Reader>();
        r->opened = scanner->opened;
        r->scanner = scanner;
        r->reader = std::make_unique<volcore::StreamReader>(*r->opened->device, scanner->tree.view(source),
                                                            r->opened->fs->cluster_size());
        return engine().add(std::move(r));
    } catch (...) {
        return 0;
    }
}

int32_t WINAPI ReadClusters(TUndeleteHandle reader, void* buffer, uint32_t clusterCount) {
    const auto r = engine().find<std::shared_ptr<Reader>>(reader);
    if (!r || !buffer) return 0;
    const uint64_t want = static_cast<uint64_t>(clusterCount) * (*r)->opened->fs->cluster_size();
    if (want > 0x7FFFFFFF) return 0;
    return (*r)->reader->read_clusters(static_cast<uint8_t*>(buffer), clusterCount) ? 1 : 0;
}

int32_t WINAPI FreeStreamReader(TUndeleteHandle reader) {
    return engine().erase<std::shared_ptr<Reader>>(reader) ? 1 : 0;
}

// Encrypted files come back only through the system's raw import, whose stream format this
// engine does not produce: the import is refused and the caller skips the file.
TUndeleteHandle WINAPI NewImportContext(TUndeleteHandle, const TUndeleteStream*, void*, uint32_t,
                                        TUndeleteByteCallback, void*) {
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

DWORD WINAPI ImportCallback(PBYTE, PVOID, PULONG length) {
    if (length) *length = 0;
    return ERROR_INVALID_PARAMETER;
}

int32_t WINAPI FreeImportContext(TUndeleteHandle) { return 0; }

const TUNDELETE_EXPORT_TABLE TABLE = {
    sizeof(TUNDELETE_EXPORT_TABLE),
    1,
    NewVolume,
    OpenVolume,
    GetClusterSize,
    CloseVolume,
    FreeVolume,
    nullptr,
    nullptr,
    NewScanner,
    ScanVolume,
    FreeScanner,
    NewStreamReader,
    ReadClusters,
    FreeStreamReader,
    NewImportContext,
    ImportCallback,
    FreeImportContext,
};

} // namespace

extern "C" const TUNDELETE_EXPORT_TABLE* WINAPI UndeleteDLLEntryW() { return &TABLE; }
