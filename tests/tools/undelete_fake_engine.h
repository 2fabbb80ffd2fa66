// A volume engine of the tests' own, behind the same function table as undelete.dll: each
// drive letter holds a tree built in memory (deleted and existing files, streams with
// their bytes), and the tests choose which readers and reads fail. It counts what is
// open, so a test can check that everything handed out was given back.
#pragma once

#include "UndeleteDLL.h"

#include <cwctype>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zqtest {

// The bytes a fake file of that size holds.
inline std::string FakeVolumeContent(size_t n) {
    // Byte i is (i * 7 + n) & 0xFF, so the bytes depend on both position and size; for n = 3 they
    // are 3, 10, 17.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + n) & 0xFF);
    return s;
}

class FakeVolumeTree {
public:
    // The root is a folder with no flags and no attributes, created before anything can be linked
    // under it.
    FakeVolumeTree() { root_ = &NewObject(true, 0, 0); }
    FakeVolumeTree(const FakeVolumeTree&) = delete;
    FakeVolumeTree& operator=(const FakeVolumeTree&) = delete;

    TUndeleteObject* Root() const { return root_; }

    TUndeleteObject& Folder(TUndeleteObject& parent, const std::wstring& name, bool deleted = false) {
        // A folder's Flags carry only the deleted bit; it gets no condition bits and no streams.
        TUndeleteObject& o = NewObject(true, deleted ? UNDELETE_FLAG_DELETED : 0, FILE_ATTRIBUTE_DIRECTORY);
        Link(parent, name, o);
        return o;
    }
    // A file with its main data and optional named streams; flags: condition bits.
    TUndeleteObject& File(TUndeleteObject& parent, const std::wstring& name, const std::string& data,
                          uint32_t condition = 1, bool deleted = true,
                          std::vector<std::pair<std::wstring, std::string>> named = {}, uint32_t attributes = 0) {
        // Flags combine the deleted bit with the caller's condition bits, and the archive
        // attribute is always added to the given attributes.
        TUndeleteObject& o =
            NewObject(false, (deleted ? UNDELETE_FLAG_DELETED : 0) | condition, attributes | FILE_ATTRIBUTE_ARCHIVE);
        // Streams form a singly linked list in the order they are added: the first goes into
        // o.Streams and each later one into the previous stream's Next.
        TUndeleteStream* previous = nullptr;
        auto add = [&](const std::wstring& streamName, const std::string& bytes) {
            // The deque leaves earlier elements at their addresses when it grows, so the stream
            // pointers in o.Streams, Next and Content stay valid.
            TUndeleteStream& s = streams_.emplace_back();
            s = TUndeleteStream{};
            // An empty name becomes nullptr, so the main data stream, added first, has no name.
            s.Name = streamName.empty() ? nullptr : streamNames_.emplace_back(streamName).c_str();
            s.Size = bytes.size();
            // Content is keyed by the stream's address, which is how NewStreamReader finds the
            // bytes.
            Content[&s] = bytes;
            if (previous) previous->Next = &s;
            else o.Streams = &s;
            previous = &s;
        };
        // The main data stream always comes first, ahead of any named streams.
        add(L"", data);
        for (const auto& [n, bytes] : named) add(n, bytes);
        Link(parent, name, o);
        return o;
    }
    // A child entry that points at an object already in the tree (a damaged table's loop).
    void Link(TUndeleteObject& parent, const std::wstring& name, TUndeleteObject& child) {
        // The name text lives in nameTexts_, a deque, so the c_str() pointer survives later
        // additions.
        TUndeleteName& n = names_.emplace_back();
        n.Name = nameTexts_.emplace_back(name).c_str();
        auto& list = children_[&parent];
        list.push_back(TUndeleteChild{&n, &child});
        // push_back may reallocate the vector, so Children is pointed at its current buffer again
        // after every addition, and the count is kept in step.
        parent.Children = list.data();
        parent.ChildCount = static_cast<uint32_t>(list.size());
    }

    // Holds the bytes of every stream in this tree, keyed by stream address; the engine reads
    // these strings through its readers.
    std::map<const TUndeleteStream*, std::string> Content;

private:
    TUndeleteObject& NewObject(bool folder, uint32_t flags, uint32_t attributes) {
        TUndeleteObject& o = objects_.emplace_back();
        // Resets the new slot to a value-initialised object, so every field not set below is zero
        // or null.
        o = TUndeleteObject{};
        o.IsFolder = folder ? 1 : 0;
        o.Flags = flags;
        o.Attributes = attributes;
        return o;
    }

    TUndeleteObject* root_ = nullptr;
    std::deque<TUndeleteObject> objects_;
    std::deque<TUndeleteStream> streams_;
    std::deque<std::wstring> streamNames_;
    std::deque<std::wstring> nameTexts_;
    std::deque<TUndeleteName> names_;
    // Each parent's child array lives here; the parent's Children pointer points into this vector.
    std::map<TUndeleteObject*, std::vector<TUndeleteChild>> children_;
};

// The engine: one instance at a time (the table's functions reach it through a global).
class FakeVolumeEngine {
public:
    // Registers itself as the one instance the static table functions reach; a second engine would
    // replace the first, and destroying either clears the global.
    FakeVolumeEngine() { Current() = this; }
    ~FakeVolumeEngine() { Current() = nullptr; }
    FakeVolumeEngine(const FakeVolumeEngine&) = delete;
    FakeVolumeEngine& operator=(const FakeVolumeEngine&) = delete;

    // Returns the entry function, which hands out a single function table shared by every call.
    static TUndeleteDLLEntryW Entry() { return &EntryW; }

    // The trees are not owned; each must outlive any volume opened on its letter.
    std::map<wchar_t, FakeVolumeTree*> Drives;  // upper-case letter
    uint32_t ClusterSize = 512;
    // Consulted when a reader is asked for, so adding a stream here later has no effect on readers
    // already open.
    std::set<const TUndeleteStream*> FailingReaders;  // NewStreamReader gives 0
    // Copied into each reader when it is created; a change after that has no effect on that
    // reader.
    std::set<const TUndeleteStream*> FailingReads;    // ReadClusters fails
    std::vector<uint32_t> ScanModes;
    // Called before each read of clusters (a test looks at what a restore has written so far).
    std::function<void()> OnRead;
    // Each counter goes up on New and down on a successful Free, so all zero means everything
    // handed out was given back.
    int Volumes = 0, Scanners = 0, Readers = 0;  // open now
    // NewImportContext builds a context (the engine can hand an encrypted file to the
    // system's raw import); else it refuses every one.
    bool ImportSupported = false;
    int ImportContexts = 0;      // open now
    int ImportContextsAsked = 0; // calls of NewImportContext

private:
    static FakeVolumeEngine*& Current() {
        static FakeVolumeEngine* current = nullptr;
        return current;
    }
    // Dereferences the global without a check, so the table functions must only run while an
    // engine exists.
    static FakeVolumeEngine& E() { return *Current(); }

    struct Reader {
        // Points into a tree's Content map, so the tree must outlive the reader.
        const std::string* Data;
        size_t Position;
        bool Fails;
    };
    // One counter serves volumes, scanners, readers and import contexts, so a handle is unique
    // across all kinds and starts at 1, leaving 0 to mean failure.
    TUndeleteHandle next_ = 0;
    std::map<TUndeleteHandle, wchar_t> volumes_;    // 0 until opened
    std::map<TUndeleteHandle, TUndeleteHandle> scanners_;
    std::map<TUndeleteHandle, Reader> readers_;
    std::set<TUndeleteHandle> imports_;

    static TUndeleteHandle WINAPI NewVolume() {
        ++E().Volumes;
        E().volumes_[++E().next_] = 0;
        return E().next_;
    }
    static int32_t WINAPI OpenVolume(TUndeleteHandle v, const wchar_t* root) {
        // root[0] is looked up exactly as given, so a lower-case letter fails against the
        // upper-case keys of Drives.
        if (!E().volumes_.count(v) || !root || !E().Drives.count(root[0])) return 0;
        E().volumes_[v] = root[0];
        return 1;
    }
    static uint32_t WINAPI GetClusterSize(TUndeleteHandle) { return E().ClusterSize; }
    // Only checks that the handle is known; the volume and its count stay until FreeVolume.
    static int32_t WINAPI CloseVolume(TUndeleteHandle v) { return E().volumes_.count(v) ? 1 : 0; }
    static int32_t WINAPI FreeVolume(TUndeleteHandle v) {
        if (!E().volumes_.erase(v)) return 0;
        --E().Volumes;
        return 1;
    }
    static TUndeleteHandle WINAPI NewScanner(TUndeleteHandle v) {
        if (!E().volumes_.count(v)) return 0;
        ++E().Scanners;
        E().scanners_[++E().next_] = v;
        return E().next_;
    }
    static int32_t WINAPI ScanVolume(TUndeleteHandle s, uint32_t mode, TUndeleteObject** root,
                                     TUndeleteProgressCallback progress, void* userData, uint32_t) {
        // The mode is recorded before the handle is checked, so a scan with an unknown scanner is
        // still listed.
        E().ScanModes.push_back(mode);
        *root = nullptr;
        auto it = E().scanners_.find(s);
        if (it == E().scanners_.end()) return 0;
        progress(UNDELETE_PROGRESS_START, 0, 0, userData);
        // If the callback answers -1 to the stop question, the scan gives up, returns 0 and leaves
        // *root null.
        if (progress(UNDELETE_PROGRESS_ASKSTOP, 0, 0, userData) == -1) return 0;
        progress(UNDELETE_PROGRESS_POSITION, 0, 500, userData);
        progress(UNDELETE_PROGRESS_DONE, 0, UNDELETE_PROGRESS_MAX, userData);
        *root = E().Drives[E().volumes_[it->second]]->Root();
        return 1;
    }
    static int32_t WINAPI FreeScanner(TUndeleteHandle s) {
        if (!E().scanners_.erase(s)) return 0;
        --E().Scanners;
        return 1;
    }
    static TUndeleteHandle WINAPI NewStreamReader(TUndeleteHandle v, const TUndeleteStream* stream) {
        auto it = E().volumes_.find(v);
        // A reader is refused for an unknown volume, for a stream in FailingReaders, or for a
        // stream the volume's drive has no content for.
        if (it == E().volumes_.end() || E().FailingReaders.count(stream)) return 0;
        const auto& content = E().Drives[it->second]->Content;
        auto c = content.find(stream);
        if (c == content.end()) return 0;
        ++E().Readers;
        E().readers_[++E().next_] = Reader{&c->second, 0, E().FailingReads.count(stream) > 0};
        return E().next_;
    }
    static int32_t WINAPI ReadClusters(TUndeleteHandle r, void* buffer, uint32_t clusters) {
        auto it = E().readers_.find(r);
        // The hook runs before the handle is checked, so it fires even for an unknown or failing
        // reader.
        if (E().OnRead) E().OnRead();
        if (it == E().readers_.end() || it->second.Fails) return 0;
        Reader& reader = it->second;
        // Always fills whole clusters. With ClusterSize 512 and 700 bytes of data, the first read
        // of one cluster gives 512 data bytes; the second gives 188 data bytes and 324 zeros, and
        // Position becomes 1024.
        const size_t want = size_t{clusters} * E().ClusterSize;
        auto* out = static_cast<char*>(buffer);
        for (size_t i = 0; i < want; ++i)
            out[i] = reader.Position + i < reader.Data->size() ? (*reader.Data)[reader.Position + i] : 0;
        // Position advances by the full request even past the end, so later reads give only zeros.
        reader.Position += want;
        return 1;
    }
    static int32_t WINAPI FreeStreamReader(TUndeleteHandle r) {
        if (!E().readers_.erase(r)) return 0;
        --E().Readers;
        return 1;
    }
    static TUndeleteHandle WINAPI NewImportContext(TUndeleteHandle v, const TUndeleteStream*, void*, uint32_t,
                                                   TUndeleteByteCallback, void*) {
        // Every call is counted, including calls that are refused.
        ++E().ImportContextsAsked;
        if (!E().ImportSupported || !E().volumes_.count(v)) return 0;
        ++E().ImportContexts;
        E().imports_.insert(++E().next_);
        return E().next_;
    }
    static DWORD WINAPI ImportCallback(PBYTE, PVOID, PULONG length) {
        // Reports zero bytes, so the import receives no data from this callback.
        if (length) *length = 0;
        return ERROR_SUCCESS;
    }
    static int32_t WINAPI FreeImportContext(TUndeleteHandle c) {
        if (!E().imports_.erase(c)) return 0;
        --E().ImportContexts;
        return 1;
    }

    static const TUNDELETE_EXPORT_TABLE* WINAPI EntryW() {
        // The table is built once, on first call, and the same address is returned afterwards.
        static const TUNDELETE_EXPORT_TABLE table = [] {
            TUNDELETE_EXPORT_TABLE t{};
            t.Size = sizeof(t);
            t.Version = 1;
            t.NewVolume = NewVolume;
            t.OpenVolume = OpenVolume;
            t.GetClusterSize = GetClusterSize;
            t.CloseVolume = CloseVolume;
            t.FreeVolume = FreeVolume;
            t.NewScanner = NewScanner;
            t.ScanVolume = ScanVolume;
            t.FreeScanner = FreeScanner;
            t.NewStreamReader = NewStreamReader;
            t.ReadClusters = ReadClusters;
            t.FreeStreamReader = FreeStreamReader;
            t.NewImportContext = NewImportContext;
            t.ImportCallback = ImportCallback;
            t.FreeImportContext = FreeImportContext;
            return t;
        }();
        return &table;
    }
};

} // namespace zqtest
