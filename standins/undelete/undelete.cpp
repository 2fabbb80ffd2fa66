// The undelete engine. It lists the existing files of a volume (scan mode 1) by walking
// its folders, never into reparse points, and reads their streams by file. The scan for
// deleted files needs raw access to the volume's file table, which this engine does not
// have: it reports that scan as unavailable (result 0, no tree, ERROR_NOT_SUPPORTED).
#include "UndeleteDLL.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace {

using zq::unique_file;
using zq::unique_find;

struct Volume {
    std::wstring root; // with trailing "\"
    bool open = false;
    uint32_t clusterSize = 4096;
};

// Everything a scan hands out lives here until the scanner is freed; deques keep the
// addresses of their elements.
struct Scanner {
    TUndeleteHandle volume = 0;
    std::deque<TUndeleteObject> objects;
    std::deque<std::wstring> names;
    std::deque<TUndeleteName> nameRecords;
    std::deque<std::vector<TUndeleteChild>> childArrays;
    std::deque<TUndeleteStream> streams;
    std::map<const TUndeleteStream*, std::wstring> streamFiles;
};

struct Reader {
    unique_file file;
    uint32_t clusterSize = 4096;
};

struct Engine {
    std::mutex lock;
    TUndeleteHandle next = 0;
    std::map<TUndeleteHandle, std::variant<Volume, std::shared_ptr<Scanner>, Reader>> objects;

    TUndeleteHandle add(auto&& object) {
        std::lock_guard guard(lock);
        do ++next;
        while (next == 0 || objects.count(next));
        objects.emplace(next, std::forward<decltype(object)>(object));
        return next;
    }
    template <typename T>
    T* find(TUndeleteHandle h) {
        std::lock_guard guard(lock);
        auto it = objects.find(h);
        return it == objects.end() ? nullptr : std::get_if<T>(&it->second);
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

bool is_folder(const std::wstring& path) {
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Drive paths get the long-path form so that deep trees are walked completely.
std::wstring long_form(const std::wstring& path) {
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
    return path;
}

uint32_t cluster_size_of(const std::wstring& root) {
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
    if (::GetVolumePathNameW(root.c_str(), volume, MAX_PATH + 1) &&
        ::GetDiskFreeSpaceW(volume, &sectors, &bytes, &freeClusters, &clusters) && sectors && bytes)
        return sectors * bytes;
    return 4096;
}

class Walk {
public:
    Walk(Scanner& scanner, TUndeleteProgressCallback progress, void* userData)
        : s_(scanner), progress_(progress), userData_(userData) {}

    TUndeleteObject* run(const std::wstring& root) {
        report(UNDELETE_PROGRESS_START, 0);
        report(UNDELETE_PROGRESS_POSITION, 0);
        TUndeleteObject* top = new_object(root, nullptr);
        top->IsFolder = 1;
        fill_folder(top, root, true);
        if (stopped_) return nullptr;
        report(UNDELETE_PROGRESS_POSITION, UNDELETE_PROGRESS_MAX);
        report(UNDELETE_PROGRESS_DONE, UNDELETE_PROGRESS_MAX);
        return top;
    }

private:
    // The answers to kinds 1 to 3 mean nothing: callers answer them -1 by convention.
    void report(int32_t kind, int32_t value) {
        if (progress_) progress_(kind, 0, value, userData_);
    }
    bool stop_requested() {
        if (!stopped_ && progress_ && progress_(UNDELETE_PROGRESS_ASKSTOP, 0, 0, userData_) == -1) stopped_ = true;
        return stopped_;
    }

    TUndeleteObject* new_object(const std::wstring&, const WIN32_FIND_DATAW* fd) {
        TUndeleteObject& o = s_.objects.emplace_back();
        o = TUndeleteObject{};
        if (fd) {
            o.IsFolder = (fd->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
            o.Attributes = fd->dwFileAttributes;
            o.LastWriteTime = fd->ftLastWriteTime;
            o.CreationTime = fd->ftCreationTime;
        }
        return &o;
    }

    void fill_folder(TUndeleteObject* folder, const std::wstring& path, bool top) {
        if (stop_requested()) return;
        std::vector<WIN32_FIND_DATAW> entries;
        {
            WIN32_FIND_DATAW fd;
            unique_find find(::FindFirstFileW(long_form(path + L"*").c_str(), &fd));
            if (!find) return;
            do {
                const std::wstring name = fd.cFileName;
                if (name != L"." && name != L"..") entries.push_back(fd);
            } while (::FindNextFileW(find.get(), &fd));
        }
        std::vector<TUndeleteChild> children;
        children.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const WIN32_FIND_DATAW& fd = entries[i];
            const std::wstring& name = s_.names.emplace_back(fd.cFileName);
            TUndeleteName& record = s_.nameRecords.emplace_back();
            record.Name = name.c_str();
            TUndeleteObject* child = new_object(path + name, &fd);
            children.push_back({&record, child});
            if (child->IsFolder) {
                // A junction or link may lead anywhere, also back up the tree.
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    fill_folder(child, path + name + L"\\", false);
            } else {
                TUndeleteStream& stream = s_.streams.emplace_back();
                stream = TUndeleteStream{};
                stream.Size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
                child->Streams = &stream;
                s_.streamFiles.emplace(&stream, path + name);
            }
            if (stopped_) return;
            if (top)
                report(UNDELETE_PROGRESS_POSITION,
                       static_cast<int32_t>((i + 1) * UNDELETE_PROGRESS_MAX / entries.size()));
        }
        if (children.empty()) return;
        auto& stored = s_.childArrays.emplace_back(std::move(children));
        folder->Children = stored.data();
        folder->ChildCount = static_cast<uint32_t>(stored.size());
    }

    Scanner& s_;
    TUndeleteProgressCallback progress_;
    void* userData_;
    bool stopped_ = false;
};

// --- the table's functions -------------------------------------------------------------

TUndeleteHandle WINAPI NewVolume() { return engine().add(Volume{}); }

int32_t WINAPI OpenVolume(TUndeleteHandle volume, const wchar_t* driveRoot) {
    Volume* v = engine().find<Volume>(volume);
    if (!v || !driveRoot || !*driveRoot) return 0;
    std::wstring root = driveRoot;
    if (root.back() != L'\\') root += L'\\';
    if (!is_folder(long_form(root))) return 0;
    v->root = root;
    v->clusterSize = cluster_size_of(root);
    v->open = true;
    return 1;
}

uint32_t WINAPI GetClusterSize(TUndeleteHandle volume) {
    Volume* v = engine().find<Volume>(volume);
    return v && v->open ? v->clusterSize : 0;
}

int32_t WINAPI CloseVolume(TUndeleteHandle volume) {
    Volume* v = engine().find<Volume>(volume);
    if (!v) return 0;
    v->open = false;
    return 1;
}

int32_t WINAPI FreeVolume(TUndeleteHandle volume) { return engine().erase<Volume>(volume) ? 1 : 0; }

TUndeleteHandle WINAPI NewScanner(TUndeleteHandle volume) {
    Volume* v = engine().find<Volume>(volume);
    if (!v || !v->open) return 0;
    auto s = std::make_shared<Scanner>();
    s->volume = volume;
    return engine().add(std::move(s));
}

int32_t WINAPI ScanVolume(TUndeleteHandle scanner, uint32_t mode, TUndeleteObject** root,
                          TUndeleteProgressCallback progress, void* userData, uint32_t) {
    if (root) *root = nullptr;
    auto* held = engine().find<std::shared_ptr<Scanner>>(scanner);
    if (!held || !root) return 0;
    std::shared_ptr<Scanner> s = *held;
    Volume* v = engine().find<Volume>(s->volume);
    if (!v || !v->open) return 0;
    if (mode != UNDELETE_SCAN_EXISTING) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    try {
        Walk walk(*s, progress, userData);
        *root = walk.run(v->root);
    } catch (...) {
        *root = nullptr;
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (!*root) ::SetLastError(ERROR_CANCELLED);
    return *root ? 1 : 0;
}

int32_t WINAPI FreeScanner(TUndeleteHandle scanner) {
    return engine().erase<std::shared_ptr<Scanner>>(scanner) ? 1 : 0;
}

// The file behind a stream record of a live scan of this volume.
std::wstring stream_file(TUndeleteHandle volume, const TUndeleteStream* stream) {
    Engine& e = engine();
    std::lock_guard guard(e.lock);
    for (auto& [handle, object] : e.objects) {
        auto* s = std::get_if<std::shared_ptr<Scanner>>(&object);
        if (!s || (*s)->volume != volume) continue;
        auto it = (*s)->streamFiles.find(stream);
        if (it != (*s)->streamFiles.end()) return it->second;
    }
    return {};
}

TUndeleteHandle WINAPI NewStreamReader(TUndeleteHandle volume, const TUndeleteStream* stream) {
    Volume* v = engine().find<Volume>(volume);
    if (!v || !v->open || !stream) return 0;
    std::wstring file = stream_file(volume, stream);
    if (file.empty()) return 0;
    if (stream->Name && *stream->Name) file += std::wstring(L":") + stream->Name;
    Reader r;
    r.clusterSize = v->clusterSize;
    r.file.reset(::CreateFileW(long_form(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!r.file) return 0;
    return engine().add(std::move(r));
}

int32_t WINAPI ReadClusters(TUndeleteHandle reader, void* buffer, uint32_t clusterCount) {
    Reader* r = engine().find<Reader>(reader);
    if (!r || !buffer) return 0;
    const uint64_t want = static_cast<uint64_t>(clusterCount) * r->clusterSize;
    if (want > 0x7FFFFFFF) return 0;
    auto* out = static_cast<BYTE*>(buffer);
    DWORD done = 0;
    while (done < want) {
        DWORD got = 0;
        if (!::ReadFile(r->file.get(), out + done, static_cast<DWORD>(want) - done, &got, nullptr)) return 0;
        if (got == 0) break;
        done += got;
    }
    // The tail of the last cluster is zero, as on the disk after the end of the file.
    std::fill(out + done, out + want, BYTE{0});
    return 1;
}

int32_t WINAPI FreeStreamReader(TUndeleteHandle reader) { return engine().erase<Reader>(reader) ? 1 : 0; }

// Raw encrypted-file import serves the restore of deleted files only, which this engine
// cannot scan for.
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
