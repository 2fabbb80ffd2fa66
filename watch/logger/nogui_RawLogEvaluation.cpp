// The evaluation of a raw recording into installation logs.
#include "nogui_RawLogEvaluation.h"

#include "InstallationLog.h"
#include "UndoScript.h"
#include "debug_output.h"
#include "file_security.h"
#include "global.h"
#include "text_helpers.h"
#include "text_units8.h"
#include "undo_reg.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "watch_folders.h"
#include "win_handles.h"
#include "work_context.h"

#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstring>
#include <cwctype>
#include <deque>
#include <random>

namespace {

constexpr wchar_t UNINSTALL_PATH_UPPER[] = L"\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\";
constexpr wchar_t MARKER_FILE[] = L"hasuninstallentry.txt";

std::wstring WithoutTrailingSeparators(std::wstring folder) {
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

bool StartsWith(std::wstring_view text, std::wstring_view head) {
    return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

// The upper-case form of every UTF-16 unit as the system maps it (CharUpperBuffW), read
// once: the evaluation upper-cases every path of a recording, often hundreds of thousands.
const wchar_t* UpperTable() {
    static const std::vector<wchar_t> table = [] {
        std::vector<wchar_t> t(65536);
        for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<wchar_t>(i);
        ::CharUpperBuffW(t.data() + 1, static_cast<DWORD>(t.size() - 1));
        return t;
    }();
    return table.data();
}

void UpperInPlace(wchar_t* text, size_t size) {
    const wchar_t* table = UpperTable();
    for (size_t i = 0; i < size; ++i) text[i] = table[static_cast<uint16_t>(text[i])];
}

std::wstring UpperCopy(std::wstring_view text) {
    std::wstring upper(text);
    UpperInPlace(upper.data(), upper.size());
    return upper;
}

// head is given in upper case.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view upperHead) {
    if (text.size() < upperHead.size()) return false;
    const wchar_t* table = UpperTable();
    for (size_t i = 0; i < upperHead.size(); ++i)
        if (table[static_cast<uint16_t>(text[i])] != upperHead[i]) return false;
    return true;
}

// Whether the text's upper-case form begins with the upper-case head, compared from the
// end of the head: paths of one setup share long beginnings and differ in their
// last folders.
bool StartsWithNoCaseFromEnd(std::wstring_view text, std::wstring_view upperHead) {
    if (text.size() < upperHead.size()) return false;
    const wchar_t* table = UpperTable();
    for (size_t i = upperHead.size(); i-- > 0;)
        if (table[static_cast<uint16_t>(text[i])] != upperHead[i]) return false;
    return true;
}

// Whether texts hold a piece, case ignored (their upper-case forms hold its upper-case
// form); it runs on every line of a recording. The text is searched for the piece's least
// common character, a blank or a mark rather than a letter or a backslash, in each of the
// forms that stand for it, and compared as a whole only there, from the end.
class NoCaseFinder {
public:
    explicit NoCaseFinder(std::wstring_view upperPiece) : piece_(upperPiece) {
        if (piece_.empty()) return;
        auto rank = [](wchar_t c) {
            if (c == L' ') return 0;
            if (c == L'\\' || c == L':' || c == L'.') return 4;
            if (c >= L'0' && c <= L'9') return 2;
            if ((c >= L'A' && c <= L'Z') || c >= 0x80) return 3;
            return 1;
        };
        for (size_t i = 1; i < piece_.size(); ++i)
            if (rank(piece_[i]) < rank(piece_[anchor_])) anchor_ = i;
        const wchar_t* table = UpperTable();
        for (size_t c = 0; c < 65536; ++c) {
            if (table[c] != piece_[anchor_]) continue;
            if (formCount_ == std::size(forms_)) {
                formCount_ = SIZE_MAX;  // too many: each character is looked up instead
                break;
            }
            forms_[formCount_++] = static_cast<wchar_t>(c);
        }
        for (size_t i = formCount_; formCount_ != SIZE_MAX && formCount_ > 0 && i < std::size(forms_); ++i)
            forms_[i] = forms_[0];
    }

    bool In(std::wstring_view text) const {
        if (piece_.empty()) return true;
        if (text.size() < piece_.size() || formCount_ == 0) return false;
        const wchar_t* table = UpperTable();
        const size_t last = text.size() - piece_.size() + anchor_;
        // Whether the piece stands at i - anchor_, where the anchor's form is.
        auto matchAt = [&](size_t i) {
            const wchar_t* at = text.data() + (i - anchor_);
            size_t k = piece_.size();
            while (k > 0 && table[static_cast<uint16_t>(at[k - 1])] == piece_[k - 1]) --k;
            return k == 0;
        };
        if (formCount_ != SIZE_MAX) {
            // Most lines hold no form of the anchor at all.
            for (size_t i = anchor_; i <= last; ++i) {
                i = Text_FindAnyOf4(text, i, last, forms_);
                if (i == std::wstring_view::npos) return false;
                if (matchAt(i)) return true;
            }
            return false;
        }
        for (size_t i = anchor_; i <= last; ++i)
            if (table[static_cast<uint16_t>(text[i])] == piece_[anchor_] && matchAt(i)) return true;
        return false;
    }

private:
    std::wstring_view piece_;  // must outlive the finder
    size_t anchor_ = 0;
    wchar_t forms_[4] = {};
    size_t formCount_ = 0;
};

// Texts compared are mostly the same unit for unit (a path named again, the folder of the
// path before): equal units are skipped eight at a time.
bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    const wchar_t* table = UpperTable();
    for (size_t i = Text_FirstDifference(a.data(), b.data(), a.size()); i < a.size();
         i += 1 + Text_FirstDifference(a.data() + i + 1, b.data() + i + 1, a.size() - i - 1))
        if (table[static_cast<uint16_t>(a[i])] != table[static_cast<uint16_t>(b[i])]) return false;
    return true;
}

// The ordinal order of the upper-case forms (that of std::wstring_view::compare on them).
// Units equal as they are are skipped four at a time: the paths of one setup share long
// beginnings.
int CompareNoCase(std::wstring_view a, std::wstring_view b) {
    const wchar_t* table = UpperTable();
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n;) {
        if (i + 4 <= n) {
            uint64_t x, y;
            std::memcpy(&x, a.data() + i, sizeof x);
            std::memcpy(&y, b.data() + i, sizeof y);
            if (x == y) {
                i += 4;
                continue;
            }
        }
        const uint16_t ua = static_cast<uint16_t>(table[static_cast<uint16_t>(a[i])]);
        const uint16_t ub = static_cast<uint16_t>(table[static_cast<uint16_t>(b[i])]);
        if (ua != ub) return ua < ub ? -1 : 1;
        ++i;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The number of units at the beginning that all texts have in common, unit for unit.
size_t SharedBeginning(const std::vector<std::wstring_view>& texts) {
    if (texts.empty()) return 0;
    const std::wstring_view first = texts.front();
    size_t shared = first.size();
    for (const std::wstring_view text : texts)
        shared = Text_FirstDifference(first.data(), text.data(), std::min(shared, text.size()));
    return shared;
}

int CompareUnits(std::wstring_view a, std::wstring_view b) {
    const int r = a.compare(b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Paths near the limit of the plain form are handed to the file functions in the long form.
std::wstring ForFileApi(const std::wstring& path) {
    if (path.size() < MAX_PATH - 12 || path.size() < 3 || path[1] != L':' || path[2] != L'\\') return path;
    return L"\\\\?\\" + path;
}

// The listing of a folder without short names, in large fetches where the system has them;
// empty with the system's error when it cannot be listed.
zq::unique_find ListingOf(const std::wstring& folder, WIN32_FIND_DATAW& fd) {
    const std::wstring mask = ForFileApi(folder + L"\\*");
    zq::unique_find find(::FindFirstFileExW(mask.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                            FIND_FIRST_EX_LARGE_FETCH));
    if (!find && ::GetLastError() == ERROR_INVALID_PARAMETER)  // before Windows 7
        find.reset(::FindFirstFileExW(mask.c_str(), FindExInfoStandard, &fd, FindExSearchNameMatch, nullptr, 0));
    return find;
}

// Texts to numbers without an allocation per text: open addressing over one array of small
// slots (a recording names hundreds of thousands of paths, and every megabyte of memory
// touched for the first time costs more than the work done in it). Texts are told apart by
// their upper-case forms, and hashed so (HashUpper); the index keeps only numbers, and
// textOf(number) gives the text back, which must outlive the index.
class FlatIndex {
public:
    static constexpr uint32_t NONE = UINT32_MAX;

    // FNV-1a, built up piece by piece: a path's hash goes on from its folder's.
    static constexpr uint64_t HASH_START = 14695981039346656037ull;
    static uint64_t HashUnit(uint64_t hash, wchar_t c) { return (hash ^ static_cast<uint16_t>(c)) * 1099511628211ull; }
    static uint64_t HashUpper(uint64_t hash, std::wstring_view text) {
        const wchar_t* table = UpperTable();
        for (wchar_t c : text) hash = HashUnit(hash, table[static_cast<uint16_t>(c)]);
        return hash;
    }

    // Room for this many texts without growing.
    void Reserve(size_t count) {
        size_t size = 1024;
        while (size < (count + 1) * 2) size *= 2;
        if (size > slots_.size()) Rehash(size);
    }

    // The number of the text (hashed with HashUpper from HASH_START): found, or the next free one.
    template <typename TextOf>
    uint32_t Add(std::wstring_view text, uint64_t hash, const TextOf& textOf, bool& added) {
        if ((count_ + 1) * 2 > slots_.size()) Rehash(std::max<size_t>(1024, slots_.size() * 2));
        const uint32_t key = static_cast<uint32_t>(hash);
        for (size_t i = key & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.Value == NONE) {
                slot = {key, count_};
                added = true;
                return count_++;
            }
            if (slot.Hash == key && EqualNoCase(textOf(slot.Value), text)) {
                added = false;
                return slot.Value;
            }
        }
    }
    // The number whose text `matches` accepts, among those of the hash; NONE when none does.
    template <typename Matches>
    uint32_t FindIf(uint64_t hash, const Matches& matches) const {
        if (slots_.empty()) return NONE;
        const uint32_t key = static_cast<uint32_t>(hash);
        for (size_t i = key & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[i];
            if (slot.Value == NONE) return NONE;
            if (slot.Hash == key && matches(slot.Value)) return slot.Value;
        }
    }

private:
    // The low half of the hash places a slot (tables stay below 2^32 slots) and sorts out
    // most other texts before they are compared.
    struct Slot {
        uint32_t Hash = 0;
        uint32_t Value = NONE;
    };
    void Rehash(size_t size) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(size, Slot{});
        for (const Slot& slot : old) {
            if (slot.Value == NONE) continue;
            size_t i = slot.Hash & (slots_.size() - 1);
            while (slots_[i].Value != NONE) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    uint32_t count_ = 0;
};

// A path's hash (FlatIndex::HashUpper from HASH_START) and its folder's (the part before
// its last backslash), in one pass. atFolderEnd is given the hash of every beginning of the
// path that ends in a backslash (as the upper-case table maps it).
struct PathHash {
    uint64_t Hash = FlatIndex::HASH_START;
    uint64_t FolderHash = FlatIndex::HASH_START;
    size_t Slash = 0;  // the position after the last backslash; 0 without one
};
template <typename AtFolderEnd>
PathHash HashPath(std::wstring_view path, AtFolderEnd&& atFolderEnd) {
    const wchar_t* table = UpperTable();
    const wchar_t upperSlash = table[L'\\'];
    PathHash h;
    for (size_t i = 0; i < path.size(); ++i) {
        const wchar_t c = path[i];
        const wchar_t upper = table[static_cast<uint16_t>(c)];
        if (c == L'\\') {
            h.FolderHash = h.Hash;
            h.Slash = i + 1;
        }
        h.Hash = FlatIndex::HashUnit(h.Hash, upper);
        if (upper == upperSlash) atFolderEnd(h.Hash);
    }
    return h;
}
PathHash HashPath(std::wstring_view path) {
    return HashPath(path, [](uint64_t) {});
}

// The folders a recording renamed (upper case, ending in a backslash), by hash: a path can
// lie in one of them only when the hash of one of its beginnings is among them, so that
// the few paths that can are the only ones compared with every rename.
class RenamedFolders {
public:
    void Add(std::wstring_view upperFolder) {
        uint64_t hash = FlatIndex::HASH_START;
        for (wchar_t c : upperFolder) hash = FlatIndex::HashUnit(hash, c);
        hashes_.push_back(hash);
        seen_.set(hash % seen_.size());
    }
    void Sort() { std::sort(hashes_.begin(), hashes_.end()); }
    bool Empty() const { return hashes_.empty(); }
    bool Contains(uint64_t hash) const {
        return seen_.test(hash % seen_.size()) && std::binary_search(hashes_.begin(), hashes_.end(), hash);
    }

private:
    std::vector<uint64_t> hashes_;
    std::bitset<4096> seen_;
};

// Names made during the evaluation (the DOS forms of renames, names moved by a folder
// rename), packed into large blocks that never move: paths point into them, and an
// allocation of its own for each name would cost more than the name.
class NameStore {
public:
    std::wstring_view Add(std::wstring_view head, std::wstring_view tail = {}) {
        const size_t size = head.size() + tail.size();
        if (blocks_.empty() || size > BLOCK_UNITS - used_) {
            blocks_.push_back(std::make_unique_for_overwrite<wchar_t[]>(std::max(BLOCK_UNITS, size)));
            used_ = 0;
        }
        wchar_t* at = blocks_.back().get() + used_;
        std::copy(head.begin(), head.end(), at);
        std::copy(tail.begin(), tail.end(), at + head.size());
        // A block larger than the rest takes no further names.
        used_ = size > BLOCK_UNITS ? BLOCK_UNITS : used_ + size;
        return {at, size};
    }

private:
    static constexpr size_t BLOCK_UNITS = 32768;
    std::vector<std::unique_ptr<wchar_t[]>> blocks_;
    size_t used_ = 0;
};

// Existence and size of many files: each folder asked for often is listed once instead of
// asking the file system for every file (a setup writes thousands of files into a handful
// of folders). Paths are told apart as the file system does, by their upper-case forms; they
// must outlive the object.
class FileStates {
public:
    static constexpr uint32_t NONE = FlatIndex::NONE;

    // Room for this many namings of paths. A recording names most files more than once (each
    // write, the rename that follows), so the index is made for half of them and grows when
    // that is too few: each megabyte of it touched costs more than a later growth.
    void Reserve(size_t count) {
        paths_.Reserve(count / 2);
        states_.reserve(count);
    }

    // hashed: HashPath(path). keep: where a path that passes (a text of the caller's that
    // changes) is copied when it is new; null when the path stays where it is.
    uint32_t Want(std::wstring_view path, const PathHash& hashed, NameStore* keep = nullptr) {
        const uint64_t folderHash = hashed.FolderHash, hash = hashed.Hash;
        bool added = false;
        const uint32_t slot = paths_.Add(path, hash, [this](uint32_t s) { return PathText(s); }, added);
        if (!added) return slot;
        if (keep) path = keep->Add(path);
        const size_t slash = hashed.Slash;
        const bool inFolder = slash > 0 && slash < path.size();
        const std::wstring_view folderPath = path.substr(0, slash ? slash - 1 : 0);
        uint32_t folder = NONE;
        if (inFolder) {
            folder = folderIndex_.Add(folderPath, folderHash, [this](uint32_t f) { return folders_[f].Path; }, added);
            if (added) folders_.push_back({folderPath, folderHash, 0});
            ++folders_[folder].Count;
        }
        states_.push_back({path.data(), static_cast<uint32_t>(path.size()), folder, -1});
        return slot;
    }

    void Resolve() {
        // The driver logs the real paths; a 32-bit logger must not see System32 redirected.
        ScopedFsRedirectionOff redirectionOff;
        std::vector<char> listed(folders_.size(), 0);
        for (size_t f = 0; f < folders_.size(); ++f)
            listed[f] = folders_[f].Count >= 3 && ListFolder(static_cast<uint32_t>(f));
        std::wstring path;
        for (State& state : states_) {
            if (state.Folder == NONE || listed[state.Folder]) continue;
            path.assign(state.Path, state.Size);
            WIN32_FILE_ATTRIBUTE_DATA data{};
            if (::GetFileAttributesExW(ForFileApi(path).c_str(), GetFileExInfoStandard, &data) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                state.Bytes = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
    }

    // -1 when the file does not exist.
    int64_t Size(uint32_t slot) const { return slot == NONE ? -1 : states_[slot].Bytes; }
    // The path as the first line that named it wrote it.
    std::wstring_view Text(uint32_t slot) const { return PathText(slot); }
    size_t Count() const { return states_.size(); }

private:
    struct State {
        const wchar_t* Path;  // as the first line that named it wrote it
        uint32_t Size;
        uint32_t Folder;
        int64_t Bytes;
    };
    struct Folder {
        std::wstring_view Path;  // as the first path in it wrote it
        uint64_t Hash;
        size_t Count;
    };
    std::wstring_view PathText(uint32_t slot) const { return {states_[slot].Path, states_[slot].Size}; }

    bool ListFolder(uint32_t f) {
        const Folder& folder = folders_[f];
        WIN32_FIND_DATAW fd;
        zq::unique_find find = ListingOf(std::wstring(folder.Path), fd);
        if (!find) {
            const DWORD error = ::GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;  // nothing there
        }
        // Names are hashed on from the folder's hash and compared as folder and name: a
        // folder of thousands of files would otherwise join each name to its folder first.
        // A path lies in the folder when its folder is this one (folders are told apart as
        // paths are).
        const std::wstring_view folderPath = folder.Path;
        const uint64_t stemHash = FlatIndex::HashUpper(folder.Hash, L"\\");
        const wchar_t* table = UpperTable();
        size_t found = 0;
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            uint64_t hash = stemHash;
            size_t length = 0;
            for (; length < MAX_PATH && fd.cFileName[length]; ++length)
                hash = FlatIndex::HashUnit(hash, table[static_cast<uint16_t>(fd.cFileName[length])]);
            const std::wstring_view name(fd.cFileName, length);
            const uint32_t slot = paths_.FindIf(hash, [&](uint32_t s) {
                const std::wstring_view text = PathText(s);
                return states_[s].Folder == f && text.size() == folderPath.size() + 1 + name.size() &&
                       EqualNoCase(text.substr(folderPath.size() + 1), name);
            });
            if (slot == NONE) continue;
            const bool first = states_[slot].Bytes < 0;
            states_[slot].Bytes = (static_cast<int64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
            // Once each recorded path of the folder was seen, the rest of a large folder
            // holds none of them.
            if (first && ++found == folder.Count) break;
        } while (::FindNextFileW(find.get(), &fd));
        return true;
    }

    FlatIndex paths_;  // path -> slot
    std::vector<State> states_;
    FlatIndex folderIndex_;
    std::vector<Folder> folders_;
};

// The DOS forms of the driver's paths, as TDosDevices::ToDos makes them, made in a buffer
// of the caller's: the renames of a recording name the same few devices again and again,
// and each device is looked up once in a row.
class DosNames {
public:
    explicit DosNames(const TDosDevices& devices) : devices_(devices) {}

    // The form in the buffer; empty when no drive letter stands for the device.
    std::wstring_view Make(std::wstring_view devicePath, std::wstring& buffer) {
        std::wstring_view path = devicePath;
        if (StartsWith(path, L"\\\\"))
            path.remove_prefix(2);
        else if (StartsWith(path, L"\\"))
            path.remove_prefix(1);
        const size_t first = path.find(L'\\');
        if (first == std::wstring_view::npos) return {};
        const size_t second = path.find(L'\\', first + 1);
        const std::wstring_view device = path.substr(0, second);
        if (!known_ || device != device_) {
            // The letter comes from the whole conversion, so that it is the same in every way.
            const std::wstring dos = devices_.ToDos(devicePath);
            device_.assign(device);
            drive_ = dos.substr(0, std::min<size_t>(3, dos.size()));  // "X:\\"
            known_ = true;
        }
        if (drive_.empty()) return {};
        buffer.assign(drive_);
        if (second != std::wstring_view::npos) buffer.append(path.substr(second + 1));
        return buffer;
    }

private:
    const TDosDevices& devices_;
    bool known_ = false;
    std::wstring device_;  // as written in the path last converted
    std::wstring drive_;   // its drive, empty when none
};

// Who may have written the files of a recording: its owner (the user whose logger made
// its top folder) and the administrative accounts. The driver creates each raw log in the
// context of the process that caused it: the recording user's, an elevated setup's
// (Administrators) or a service's (SYSTEM). Any other user only planted what it wrote.
class RecordingWriters {
public:
    RecordingWriters() = default;
    explicit RecordingWriters(std::wstring owner) : owner_(std::move(owner)) {}
    bool Trusts(const std::optional<std::wstring>& sid) const {
        return sid && (Sid_IsAdministrative(*sid) || (!owner_.empty() && *sid == owner_));
    }
    // The file held open is the one read: its owner, and a single name (another name of a
    // file would be a planted one for somebody's file elsewhere).
    bool TrustsOpenFile(HANDLE file, const std::wstring& path) const {
        // The standard record: the fuller one also asks for the volume's serial number,
        // which costs a question to the mount manager under Wine.
        FILE_STANDARD_INFO info{};
        if (::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof(info)) && info.NumberOfLinks > 1)
            return false;
        return Trusts(OpenFile_Owner(file, path));
    }
    // The same for a file looked at without reading it (one that is folded into another).
    bool TrustsFile(const std::wstring& path) const {
        zq::unique_file file(::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        return file && TrustsOpenFile(file.get(), path);
    }

private:
    std::wstring owner_;
};

// A file's bytes read at once, or, for a large file, seen through a read-only view of the
// file itself: the raw logs of a recording run to many megabytes, and copying them into
// fresh memory costs more than the rest of their reading. Small files are read (a view
// takes at least 64 KB of the address space). Empty when the file is missing or empty.
class FileBytes {
public:
    // listedBytes: the file's size as a folder listing gave it a moment ago, or -1. A view is
    // made of that size without asking again (each question to the system counts with a
    // recording of hundreds of processes); it fails when the file is shorter now.
    // writers: when given, a file another user wrote is not read (Refused()).
    bool Read(const std::wstring& path, int64_t listedBytes = -1, const RecordingWriters* writers = nullptr) {
        view_.reset();
        size_ = 0;
        bytes_.clear();
        refused_ = false;
        missing_ = false;
        zq::unique_file file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) {
            const DWORD error = ::GetLastError();
            missing_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
            return false;
        }
        if (writers && !writers->TrustsOpenFile(file.get(), path)) {
            refused_ = true;
            return false;
        }
        if (listedBytes >= MAP_FROM && listedBytes <= 0x7FFFFFFF && MapView(file.get(), listedBytes)) return true;
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
        if (listedBytes < 0 && size.QuadPart >= MAP_FROM && MapView(file.get(), size.QuadPart)) return true;
        // Read as a whole (also where a view cannot be made).
        bytes_.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        if (bytes_.empty() ||
            (::ReadFile(file.get(), bytes_.data(), static_cast<DWORD>(bytes_.size()), &got, nullptr) && got == bytes_.size()))
            return true;
        bytes_.clear();
        return false;
    }
    bool Refused() const { return refused_; }
    // Read failed because there is no such file: nothing was recorded there.
    bool Missing() const { return missing_; }
    const BYTE* Data() const { return view_ ? static_cast<const BYTE*>(view_.get()) : bytes_.data(); }
    size_t Size() const { return view_ ? size_ : bytes_.size(); }

    // The text of a UTF-16LE file with or without its byte-order mark; a byte left over at
    // the end (a write cut in the middle of a character) is dropped.
    std::wstring_view Utf16() const {
        const BYTE* data = Data();
        const size_t skip = Size() >= 2 && data[0] == 0xFF && data[1] == 0xFE ? 2 : 0;
        // A view starts on a page, and the allocator aligns what is read.
        return std::wstring_view(reinterpret_cast<const wchar_t*>(data + skip), (Size() - skip) / 2);
    }

private:
    bool MapView(HANDLE file, LONGLONG bytes) {
        zq::unique_handle mapping(
            ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, static_cast<DWORD>(bytes), nullptr));
        if (mapping) view_.reset(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
        size_ = view_ ? static_cast<size_t>(bytes) : 0;
        return static_cast<bool>(view_);
    }

    static constexpr LONGLONG MAP_FROM = 64 * 1024;
    zq::unique_view view_;
    size_t size_ = 0;
    std::vector<BYTE> bytes_;
    bool refused_ = false;
    bool missing_ = false;
};

// The text of an undo file. Undo files are written as UTF-16 with their mark; one without it
// is read as UTF-16 when it looks like that, else in the ANSI code page (as registry
// editors accept both). Text points into the object, which therefore stays where it is made.
class UndoFileText {
public:
    explicit UndoFileText(const std::wstring& file, int64_t listedBytes = -1,
                          const RecordingWriters* writers = nullptr) {
        if (!bytes_.Read(file, listedBytes, writers)) {
            unread_ = !bytes_.Refused() && !bytes_.Missing();
            return;
        }
        // As every reader of undo files decodes them; UTF-16 is seen where it lies. A text in
        // no encoding undo files are written in gives no block.
        const auto text = UndoScript_Decode(bytes_.Data(), bytes_.Size(), decoded_);
        undecodable_ = !text;
        if (text) text_ = *text;
    }
    UndoFileText(const UndoFileText&) = delete;
    UndoFileText& operator=(const UndoFileText&) = delete;
    std::wstring_view Text() const { return text_; }
    bool Refused() const { return bytes_.Refused(); }
    bool Undecodable() const { return undecodable_; }
    // The file is there (and the recording's) but could not be read.
    bool Unread() const { return unread_; }

private:
    FileBytes bytes_;
    std::wstring decoded_;
    bool undecodable_ = false;
    bool unread_ = false;
    std::wstring_view text_;
};

// Whether a raw log's bytes are the whole of a log the driver wrote: UTF-16LE (a mark in
// front is let pass), its first line beginning with "+", five digits, "\", five digits and
// a blank, and every line ended by CR LF, with no NUL and no CR or LF of its own anywhere.
// The driver appends each line whole and closes every raw log (command 3) before a
// recording is evaluated, so that anything else is a damaged or cut file, or one in
// another encoding; none of it is ever taken for part of a recording.
bool RawLog_IsWhole(const FileBytes& file) {
    const size_t skip = file.Size() >= 2 && file.Data()[0] == 0xFF && file.Data()[1] == 0xFE ? 2 : 0;
    if ((file.Size() - skip) % 2 != 0) return false;  // a write cut inside a character
    const std::wstring_view text = file.Utf16();
    constexpr size_t HEAD = 13;  // "+ddddd\ddddd "
    if (text.size() < HEAD || text[0] != L'+' || text[6] != L'\\' || text[12] != L' ') return false;
    for (size_t i : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11})
        if (text[i] < L'0' || text[i] > L'9') return false;
    static constexpr wchar_t ENDS[4] = {L'\0', L'\r', L'\n', L'\0'};
    for (size_t at = 0; at < text.size(); at += 2) {
        at = Text_FindAnyOf4(text, at, text.size() - 1, ENDS);
        if (at == std::wstring_view::npos) return false;  // the last line is not ended
        if (text[at] != L'\r' || at + 1 == text.size() || text[at + 1] != L'\n') return false;
    }
    return true;
}

} // namespace

// ---- Undo files ----------------------------------------------------------------------

uint64_t UndoReg_NextSequence() {
    static std::atomic<uint64_t> last{0};
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    const uint64_t now = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    uint64_t current = last.load();
    uint64_t next;
    do {
        next = std::max(current + 1, now);
    } while (!last.compare_exchange_weak(current, next));
    return next;
}

std::wstring UndoReg_SequenceLine(uint64_t sequence) {
    return UNDO_SEQUENCE_PREFIX + std::to_wstring(sequence) + L"\r\n";
}

std::vector<UndoBlock> UndoReg_ParseBlocks(std::wstring_view text, size_t* badBlocks) {
    // The one reading of undo files; a block with a line it does not understand is left out
    // here and counted (the evaluation takes no recording with such a block).
    const UndoScriptReading reading = UndoScript_Read(text);
    std::vector<UndoBlock> blocks;
    blocks.reserve(reading.Blocks.size());
    for (const UndoScriptBlock& b : reading.Blocks) {
        if (!b.Understood) continue;
        UndoBlock block{0, false, b.KeyLine, b.Body};
        if (StartsWith(b.Comment, UNDO_SEQUENCE_PREFIX)) {
            const std::wstring_view digits = b.Comment.substr(std::size(UNDO_SEQUENCE_PREFIX) - 1);
            // Every block has its number: plain decimal ones (all the listener writes) are read
            // without a string of their own; up to 18 digits cannot leave the range.
            if (!digits.empty() && digits.size() <= 18 &&
                std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
                for (wchar_t c : digits) block.Sequence = block.Sequence * 10 + static_cast<uint64_t>(c - L'0');
                block.HasSequence = true;
            } else {
                int64_t number = 0;
                block.HasSequence = Text_ToInt64(std::wstring(digits), number) && number >= 0;
                block.Sequence = block.HasSequence ? static_cast<uint64_t>(number) : 0;
            }
        }
        blocks.push_back(block);
    }
    if (badBlocks) *badBlocks = reading.FaultyBlocks + reading.StrayRuns;
    return blocks;
}

std::vector<const UndoBlock*> UndoReg_NewestFirst(const std::vector<const std::vector<UndoBlock>*>& files) {
    struct Item {
        uint64_t Order;
        const UndoBlock* Block;
    };
    std::vector<Item> items;
    size_t count = 0;
    for (const auto* file : files) count += file ? file->size() : 0;
    items.reserve(count);
    for (const auto* file : files) {
        if (!file) continue;
        uint64_t inherited = 0;  // before any numbered block: after all of them
        for (const auto& block : *file) {
            if (block.HasSequence) inherited = block.Sequence;
            items.push_back({inherited, &block});
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.Order > b.Order; });
    std::vector<const UndoBlock*> blocks;
    blocks.reserve(items.size());
    for (const auto& item : items) blocks.push_back(item.Block);
    return blocks;
}

void UndoReg_TextPieces(const std::vector<const UndoBlock*>& blocks, const std::function<void(std::wstring_view)>& put) {
    put(UNDO_HEADER_LINE);
    put(L"\r\n\r\n");
    for (const UndoBlock* block : blocks) {
        put(block->KeyLine);
        put(L"\r\n");
        if (!block->Body.empty()) {
            put(block->Body);
            put(L"\r\n");
        }
        put(L"\r\n");
    }
}

std::wstring UndoReg_JoinNewestFirst(const std::vector<const std::vector<UndoBlock>*>& files) {
    const std::vector<const UndoBlock*> blocks = UndoReg_NewestFirst(files);
    // Made in one piece (it runs to megabytes), with room for a byte-order mark in front.
    size_t size = std::size(UNDO_HEADER_LINE) + 5;
    for (const UndoBlock* block : blocks) size += block->KeyLine.size() + block->Body.size() + 6;
    std::wstring text;
    text.reserve(size);
    UndoReg_TextPieces(blocks, [&text](std::wstring_view piece) { text += piece; });
    return text;
}


std::wstring TodayStamp() {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    if (t.wYear < 1000 || t.wYear > 9999) return {};
    wchar_t text[16];
    swprintf(text, 16, L"%04u%02u%02u", t.wYear, t.wMonth, t.wDay);
    return text;
}

// ---- The evaluation ------------------------------------------------------------------

struct TRawLogEvaluation::RawFolder {
    std::wstring Path;
    std::vector<UndoBlock> Undo;  // pointing into the recording's UndoTexts
    bool HasEntry = false;
    std::vector<size_t> Children;
    int64_t LogBytes = -1;  // the raw log's size as the folder's listing gave it; -1: not listed
    bool Refused = false;   // another user's folder, or gone: nothing of it is read
    // The raw log as read when the tree was scanned (whole, or another user's), until its
    // log is written.
    std::unique_ptr<FileBytes> Log = nullptr;
};

struct TRawLogEvaluation::Recording {
    std::vector<RawFolder> Folders;  // [0] is the root's
    std::vector<size_t> Marked;      // in the order found (the root first, then depth first)
    std::deque<UndoFileText> UndoTexts;
    RecordingWriters Writers;  // the recording's owner and the administrative accounts
    std::vector<std::wstring> Unreadable;  // its files that could not be read whole
};

std::wstring TRawLogEvaluation::RawRoot() const {
    return WithoutTrailingSeparators(RawLogsFolder.empty() ? g_Folders.RawLogsFolder : RawLogsFolder);
}

std::wstring TRawLogEvaluation::LogsRoot() const {
    return WithoutTrailingSeparators(LogsFolder.empty() ? g_Folders.LogsFolder : LogsFolder);
}

bool TRawLogEvaluation::FolderHasUninstallEntry(const RawFolder& folder) const {
    for (const auto& block : folder.Undo) {
        // A value block of an Uninstall subkey whose saved value is DisplayName: this process
        // set the name under which the program is listed.
        if (!StartsWithNoCase(block.FirstLine(), L"\"DISPLAYNAME\"")) continue;
        const std::wstring upper = UpperCopy(block.KeyLine);
        if (!StartsWith(upper, L"[HKEY_") || upper.find(UNINSTALL_PATH_UPPER) == std::wstring::npos) continue;
        const std::wstring key(block.KeyLine.substr(1, block.KeyLine.size() - 2));
        DebugLine(L"ZQ Logger: uninstall_regkey=" + key);
        HKEY root = nullptr;
        std::wstring below;
        const std::wstring upperKey = upper.substr(1);
        if (StartsWith(upperKey, L"HKEY_LOCAL_MACHINE\\") || StartsWith(upperKey, L"HKEY_USERS\\") ||
            StartsWith(upperKey, L"HKEY_CURRENT_USER\\")) {
            if (Reg_SplitRootPath(key, root, below) && Reg_ReadInteger(root, below, L"SystemComponent") != 0) {
                DebugLine(L"ZQ Logger: SystemComponent<>0!");
                continue;
            }
        }
        return true;
    }
    return false;
}

namespace {

// A process folder held open while it is read, without delete sharing: the folder whose
// owner is checked is the folder listed, since nobody can rename it away meanwhile.
zq::unique_file HoldFolder(const std::wstring& path) {
    return zq::unique_file(::CreateFileW(ForFileApi(path).c_str(), FILE_LIST_DIRECTORY | READ_CONTROL | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// A folder and no link: seen through the handle, and, as Wine shows a host link only
// there, in its directory entry.
bool IsPlainFolder(HANDLE folder, const std::wstring& path) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!::GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &info, sizeof(info))) return false;
    if (!(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    const DWORD attributes = ::GetFileAttributesW(ForFileApi(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace

void TRawLogEvaluation::LeaveOut(const std::wstring& item) {
    DebugLine(L"*ERROR ZQ5 : written by another user, left out of the recording: " + item);
    lastLeftOut_.push_back(item);
}

bool TRawLogEvaluation::ScanTree(Recording& rec, size_t node, WorkContext& work) {
    if (!work.Step()) return false;
    const std::wstring path = rec.Folders[node].Path;
    const zq::unique_file held = HoldFolder(path);
    if (!held) {
        // Gone since its parent was listed: there is nothing of it to read.
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) LeaveOut(path + L"\\");
        rec.Folders[node].Refused = true;
        return true;
    }
    if (!IsPlainFolder(held.get(), path) || !rec.Writers.Trusts(OpenFile_Owner(held.get(), path))) {
        LeaveOut(path + L"\\");
        rec.Folders[node].Refused = true;
        return true;
    }
    // The listing first: it gives the sizes of the folder's own files too.
    std::vector<std::wstring> names;
    int64_t undoBytes = -1;
    bool journal = false;
    WIN32_FIND_DATAW fd;
    if (zq::unique_find find = ListingOf(path, fd); find) {
        do {
            // Attribute value 64 is never a file or process folder; links lead out of the tree.
            if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                const int64_t bytes = (static_cast<int64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
                if (Text_CompareOrdinalNoCase(fd.cFileName, L"undo.reg") == 0) undoBytes = bytes;
                if (Text_CompareOrdinalNoCase(fd.cFileName, L"undo.reg.journal") == 0) journal = true;
                if (Text_CompareOrdinalNoCase(fd.cFileName, L"log.txt") == 0) rec.Folders[node].LogBytes = bytes;
            } else if (fd.cFileName[0] != L'.') {  // dot names are never process folders
                names.emplace_back(fd.cFileName);
            }
        } while (::FindNextFileW(find.get(), &fd));
    } else {
        // Even an empty folder lists its dot entries: what this one holds is unknown.
        DebugLine(L"*ERROR ZQ5 : recording folder not listed: " + path);
        rec.Unreadable.push_back(path + L"\\");
    }
    const std::wstring undoPath = path + L"\\undo.reg";
    if (journal) {
        // Blocks of a process still recorded, or of a logger that was killed, wait in the
        // journal: they go into the file first, which thereby changes its size. Folded, what
        // another user wrote into either file would become ours: neither is folded then.
        const std::wstring journalPath = undoPath + L".journal";
        if (!rec.Writers.TrustsFile(journalPath))
            LeaveOut(journalPath);
        else if (undoBytes >= 0 && !rec.Writers.TrustsFile(undoPath))
            DebugLine(L"*ERROR ZQ5 : the undo journal is not folded into another user's file " + undoPath);
        else if (!UndoReg_EndRecording(undoPath)) {
            DebugLine(L"*ERROR ZQ5 : the undo journal could not be folded into " + undoPath);
            rec.Unreadable.push_back(journalPath);
        }
        undoBytes = -1;
    }
    size_t bad = 0;
    const UndoFileText& undo = rec.UndoTexts.emplace_back(undoPath, undoBytes, &rec.Writers);
    if (undo.Refused()) LeaveOut(undoPath);
    if (undo.Undecodable()) DebugLine(L"*ERROR ZQ5 : undo file in no encoding undo files are written in: " + undoPath);
    rec.Folders[node].Undo = UndoReg_ParseBlocks(undo.Text(), &bad);
    if (bad) DebugLine(L"*ERROR ZQ5 : " + std::to_wstring(bad) + L" damaged undo block(s) in " + undoPath);
    // A block the reading left out may be the one that names the program's entry: what is
    // left of the file tells nothing for certain, neither here nor in any log.
    if (undo.Unread() || undo.Undecodable() || bad) rec.Unreadable.push_back(undoPath);
    // The raw log is read now, so that no log is written of a recording one of whose files
    // turns out to be damaged (another user's is left out when its log is written).
    if (rec.Folders[node].LogBytes >= 0) {
        const std::wstring logPath = path + L"\\log.txt";
        auto raw = std::make_unique<FileBytes>();
        const bool read = raw->Read(logPath, rec.Folders[node].LogBytes, &rec.Writers);
        if (read ? !RawLog_IsWhole(*raw) : !raw->Refused() && !raw->Missing()) {
            DebugLine(L"*ERROR ZQ5 : raw log not whole: " + logPath);
            rec.Unreadable.push_back(logPath);
        }
        if (read || raw->Refused()) rec.Folders[node].Log = std::move(raw);
    }
    if (FolderHasUninstallEntry(rec.Folders[node])) {
        rec.Folders[node].HasEntry = true;
        rec.Marked.push_back(node);
    }
    // Process ids in numeric order, so that the logs come out the same on every file system.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const unsigned long long na = std::wcstoull(a.c_str(), nullptr, 10), nb = std::wcstoull(b.c_str(), nullptr, 10);
        return na != nb ? na < nb : Text_CompareOrdinalNoCase(a, b) < 0;
    });
    for (const auto& name : names) {
        const size_t child = rec.Folders.size();
        rec.Folders.push_back(RawFolder{path + L"\\" + name, {}, false, {}, -1});
        rec.Folders[node].Children.push_back(child);
        if (!ScanTree(rec, child, work)) return false;
    }
    return true;
}

void TRawLogEvaluation::JoinGroup(const Recording& rec, size_t node, std::vector<size_t>& members) const {
    members.push_back(node);
    // A sub-tree with an Uninstall entry of its own gets its own log.
    for (size_t child : rec.Folders[node].Children)
        if (!rec.Folders[child].HasEntry && !rec.Folders[child].Refused) JoinGroup(rec, child, members);
}

std::wstring TRawLogEvaluation::ChooseBaseName(const std::vector<std::wstring>& keys,
                                               const std::vector<std::wstring>& names, uint32_t pid) const {
    static std::mt19937 random(static_cast<unsigned>(::GetTickCount() ^ (::GetCurrentProcessId() << 16)));
    auto draw = [this] {
        if (RandomNumber) return RandomNumber() % 9999;
        return std::uniform_int_distribution<unsigned>(0, 9998)(random);
    };
    unsigned n = draw();
    const std::wstring base = InstallLog_LoggerBaseName(keys, names, pid, n);
    if (base != InstallLog_FallbackBaseName(pid, n)) return base;
    // A log of another recording must not be merged with this one only because the dice fell so.
    const std::wstring folder = LogsRoot() + L"\\";
    auto inUse = [&](unsigned k) {
        const std::wstring log = folder + InstallLog_FallbackBaseName(pid, k) + L".txt";
        return File_Exists(log) || File_Exists(InstallLog_UndoFileOf(log));
    };
    for (int attempt = 0; attempt < 32 && inUse(n); ++attempt) n = draw();
    for (unsigned k = 0; k < 9999 && inUse(n); ++k) n = k;
    return InstallLog_FallbackBaseName(pid, n);
}

bool TRawLogEvaluation::RawLogFile_Finalize(const WATCHLIST_ENTRY& root, const Recording& rec,
                                            const std::vector<size_t>& members, const TDosDevices& devices,
                                            Final_LogFile_Information& info, WorkContext& work) {
    DebugLine(L"ZQ6 ; RawLogFile_Finalize: " + rec.Folders[members.front()].Path);
    const std::wstring rawUpper = UpperCopy(RawRoot());
    const NoCaseFinder inRawRoot(rawUpper), inSystemVolumeInformation(L"\\SYSTEM VOLUME INFORMATION");

    // Lines are numbered across all raw logs of the sub-tree, in order.
    struct FolderRename {
        std::wstring OldUpper, NewPrefix;  // with "\\" at the end
        size_t Line, LogEnd;               // its second line; the end of its raw log
    };
    // A naming of a file that may go into the log, kept small: a recording has hundreds of
    // thousands. Of the namings of a path that no folder rename moved, only the first for
    // each list is kept: a later one can never be listed. Most are spelled as the path's
    // first naming and need no more; the others have an entry in `spelled`.
    struct Pending {
        uint32_t Slot;          // of the path in the file states
        uint32_t Replace : 1;   // ReplaceFilesOnReboot rather than Files_Added
        uint32_t Spelled : 31;  // 1 + its entry in `spelled`; 0: spelled as first named
    };
    struct Spelled {
        std::wstring_view Path;
        uint32_t Moved;  // into `moved` when a folder rename moved the name, else NONE
    };
    struct Moved {
        std::wstring_view Original;  // the name before folder renames
        uint32_t Slot;
    };
    std::vector<FolderRename> folderRenames;
    RenamedFolders renamedFolders;
    std::vector<Pending> pending;
    std::vector<Spelled> spelled;
    std::vector<Moved> moved;
    // The names made here; every other path points into the raw logs.
    NameStore names;
    DosNames dosNames(devices);
    std::wstring fromBuffer, toBuffer;

    // Every raw log was read with the tree, so that the lists of names are made once at
    // their full size.
    std::vector<std::wstring_view> rawLogs(members.size());
    // The ends (LF) of every raw log's lines, found in one pass over its text: the folder
    // renames and the files are then looked for line by line.
    std::vector<std::vector<uint32_t>> lineEnds(members.size());
    size_t totalLines = 0;
    for (size_t m = 0; m < members.size(); ++m) {
        const FileBytes* raw = rec.Folders[members[m]].Log.get();
        if (!raw) continue;
        if (raw->Refused()) {
            LeaveOut(rec.Folders[members[m]].Path + L"\\log.txt");
            continue;
        }
        rawLogs[m] = raw->Utf16();
        if (rawLogs[m].size() > 0x7FFFFFFF) return false;  // line ends are counted in 32 bits
        std::vector<uint32_t>& ends = lineEnds[m];
        // Lines of a raw log run to about a hundred units.
        ends.reserve(rawLogs[m].size() / 64 + 16);
        for (size_t at = Text_FindUnit(rawLogs[m], 0, L'\n'); at != std::wstring_view::npos;
             at = Text_FindUnit(rawLogs[m], at + 1, L'\n'))
            ends.push_back(static_cast<uint32_t>(at));
        totalLines += ends.size();
    }
    if (totalLines > 0x7FFFFFFF) return false;  // slots and sizes are counted in 32 bits
    pending.reserve(totalLines);
    FileStates states;
    states.Reserve(totalLines);
    // Per path: 1 when a naming for Files_Added is kept, 2 for ReplaceFilesOnReboot.
    std::vector<uint8_t> kept;

    // The naming before, when it was a line of a raw log that no folder rename can move:
    // a file written in several pieces is named again right after itself, and then nothing
    // changes.
    std::wstring_view lastNamed;
    bool lastReplace = false;
    // A naming of a file, in the order of the lines. Folder renames: a name written before
    // the rename (in its own log; in another process's log the order is unknown) now lies in
    // the renamed folder, unless the old name still exists (written again after the rename,
    // or the rename failed). passing: the path is in a buffer that the next naming reuses.
    auto named = [&](std::wstring_view path, size_t line, bool replace, bool passing) {
        if (path.size() == lastNamed.size() && replace == lastReplace && !path.empty() &&
            Text_FirstDifference(path.data(), lastNamed.data(), path.size()) == path.size())
            return;
        lastNamed = {};
        bool mayMove = false;
        PathHash hashed = HashPath(path, [&](uint64_t head) { mayMove = mayMove || renamedFolders.Contains(head); });
        if (!mayMove && !passing) {
            lastNamed = path;
            lastReplace = replace;
        }
        uint32_t movedTo = FileStates::NONE;
        if (mayMove) {
            std::wstring_view moving = path;
            for (const auto& r : folderRenames) {
                const bool laterInItsLog = r.Line < line && line < r.LogEnd;
                if (laterInItsLog || !StartsWithNoCaseFromEnd(moving, r.OldUpper)) continue;
                moving = names.Add(r.NewPrefix, moving.substr(r.OldUpper.size()));
            }
            if (moving.data() != path.data()) {
                movedTo = static_cast<uint32_t>(moved.size());
                moved.push_back({passing ? names.Add(path) : path, FileStates::NONE});
                path = moving;
                passing = false;
                hashed = HashPath(path);
            }
        }
        const uint32_t slot = states.Want(path, hashed, passing ? &names : nullptr);
        if (movedTo != FileStates::NONE) {
            moved[movedTo].Slot = states.Want(moved[movedTo].Original, HashPath(moved[movedTo].Original));
        } else {
            if (kept.size() <= slot) kept.resize(states.Count(), 0);
            const uint8_t list = replace ? 2 : 1;
            if (kept[slot] & list) return;
            kept[slot] |= list;
        }
        // Mostly the path as first named; else a spelling of its own, copied when it passes.
        const std::wstring_view first = states.Text(slot);
        uint32_t ownSpelling = 0;
        const bool asFirst = path.size() == first.size() &&
                             (path.data() == first.data() ||
                              Text_FirstDifference(path.data(), first.data(), path.size()) == path.size());
        if (movedTo != FileStates::NONE || !asFirst) {
            spelled.push_back({passing ? names.Add(path) : path, movedTo});
            ownSpelling = static_cast<uint32_t>(spelled.size());
        }
        pending.push_back({slot, replace ? 1u : 0u, ownSpelling});
    };

    // A line as the format reads it, from its beginning to its end (its line end or that of
    // the text): without a CR before its LF, and with a bracketed prefix of seven characters
    // removed.
    auto lineOf = [](std::wstring_view text, size_t begin, size_t end) {
        std::wstring_view l = text.substr(begin, end - begin);
        if (!l.empty() && l.back() == L'\r') l.remove_suffix(1);
        if (!l.empty() && l.front() == L'[') l.remove_prefix(std::min<size_t>(7, l.size()));
        return l;
    };

    // The folder renames first, which move names written before them: each line that begins
    // with "<#" (after a bracketed prefix of seven characters or not) and is followed by a
    // line that begins with "#>". No other line can take either place (a rename's second
    // line begins with "->" or "#>").
    size_t firstLine = 0;  // of the raw log, in the numbering across all
    for (size_t m = 0; m < members.size(); firstLine += lineEnds[m].size(), ++m) {
        const std::wstring_view text = rawLogs[m];
        const std::vector<uint32_t>& ends = lineEnds[m];
        for (size_t i = 0; i + 1 < ends.size(); ++i) {
            const size_t begin = i == 0 ? 0 : ends[i - 1] + 1, end = ends[i];
            const size_t mark = begin < end && text[begin] == L'[' ? begin + 7 : begin;
            if (mark + 1 >= end || text[mark] != L'<' || text[mark + 1] != L'#') continue;
            const std::wstring_view next = lineOf(text, end + 1, ends[i + 1]);
            if (!StartsWith(next, L"#>")) continue;
            std::wstring from = devices.ToDos(lineOf(text, begin, end).substr(2)), to = devices.ToDos(next.substr(2));
            if (from.empty() || to.empty()) continue;
            DebugLine(L"ZQ6 : RENAME DIR:");
            DebugLine(L"ZQ6 : " + from);
            DebugLine(L"ZQ6 : " + to);
            from = WithoutTrailingSeparators(from) + L"\\";
            to = WithoutTrailingSeparators(to) + L"\\";
            folderRenames.push_back({UpperCopy(from), to, firstLine + i + 1, firstLine + ends.size()});
            renamedFolders.Add(folderRenames.back().OldUpper);
        }
    }
    renamedFolders.Sort();

    // Then the files, line by line.
    firstLine = 0;
    for (size_t m = 0; m < members.size(); firstLine += lineEnds[m].size(), ++m) {
        const std::wstring_view text = rawLogs[m];
        const std::vector<uint32_t>& ends = lineEnds[m];
        auto lineAt = [&](size_t i) { return lineOf(text, i == 0 ? 0 : ends[i - 1] + 1, ends[i]); };
        for (size_t i = 0; i < ends.size(); ++i) {
            if (i % 4096 == 0 && !work.Step()) return false;
            const std::wstring_view line = lineAt(i);
            if (line.empty() || line.front() == L'+' || line.front() == L'*' || line.front() == L'-') continue;
            const bool folderRename = StartsWith(line, L"<#"), fileRename = StartsWith(line, L"<-");
            if (folderRename || fileRename) {
                // A rename whose second line is missing (cut recording) names no target.
                if (i + 1 >= ends.size() || !StartsWith(lineAt(i + 1), folderRename ? L"#>" : L"->")) continue;
                const std::wstring_view fromDevice = line.substr(2), toDevice = lineAt(i + 1).substr(2);
                ++i;
                if (fileRename) {
                    const std::wstring_view from = dosNames.Make(fromDevice, fromBuffer),
                                            to = dosNames.Make(toDevice, toBuffer);
                    if (from.empty() || to.empty()) continue;
                    named(to, firstLine + i, false, true);
                    named(from, firstLine + i, true, true);
                }
                continue;
            }
            if (StartsWith(line, L"#>")) continue;
            if ((!rawUpper.empty() && inRawRoot.In(line)) || inSystemVolumeInformation.In(line)) continue;
            named(line, firstLine + i, false, false);
        }
    }
    InstallationLog log;
    // Registry first: the undo file is written while the folders of the files are listed.
    // The undo blocks of every process of the sub-tree, newest first.
    std::vector<const std::vector<UndoBlock>*> undoFiles;
    for (size_t m : members) undoFiles.push_back(&rec.Folders[m].Undo);
    // The undo text runs to megabytes: it goes to its file in pieces and is split into
    // registry items block by block, as its text would be.
    const std::vector<const UndoBlock*> undoBlocks = UndoReg_NewestFirst(undoFiles);
    const InstallLogTextPieces undoText = [&undoBlocks](const std::function<void(std::wstring_view)>& put) {
        UndoReg_TextPieces(undoBlocks, put);
    };
    // Sorted and counted as written by the log writer below.
    InstallLogUndoItems items;
    items.Items.reserve(undoBlocks.size());
    for (const UndoBlock* block : undoBlocks) {
        items.AddLines(block->KeyLine);
        items.AddLines(block->Body);
    }
    log.Registry = std::move(items.Items);
    log.UninstallFullKeys = InstallLog_UninstallKeysOf(log.Registry);
    for (const auto& key : log.UninstallFullKeys) {
        HKEY regRoot = nullptr;
        std::wstring below;
        if (!Reg_SplitRootPath(key, regRoot, below)) continue;
        // An entry whose name is gone or blank names no program; its key is listed all the same.
        const std::wstring name = Text_Trim(Reg_ReadString(regRoot, below, L"DisplayName"));
        if (!name.empty()) log.DisplayNames.push_back(name);
    }
    InstallLog_SortUnique(log.DisplayNames);
    log.Services = InstallLog_ServicesOf(log.Registry);

    const std::wstring logsFolder = LogsRoot();
    ::SHCreateDirectoryExW(nullptr, logsFolder.c_str(), nullptr);
    const std::wstring base = ChooseBaseName(log.UninstallFullKeys, log.DisplayNames, root.PID);

    InstallLogPairWriter pair(logsFolder, base, undoText, true);
    const std::wstring& logFile = pair.LogPath();

    states.Resolve();

    uint64_t totalBytes = 0;
    std::vector<char> listed[2] = {std::vector<char>(states.Count(), 0), std::vector<char>(states.Count(), 0)};
    InstallLogFoundFiles found;
    found.FilesAdded.reserve(states.Count());
    for (const Pending& p : pending) {
        uint32_t slot = p.Slot;
        int64_t size = states.Size(slot);
        const Spelled* own = p.Spelled ? &spelled[p.Spelled - 1] : nullptr;
        std::wstring_view text = own ? own->Path : states.Text(slot);
        if (size < 0 && own && own->Moved != FileStates::NONE) {
            slot = moved[own->Moved].Slot;
            size = states.Size(slot);
            text = moved[own->Moved].Original;
        }
        if (size < 0 || listed[p.Replace][slot]) continue;
        listed[p.Replace][slot] = 1;
        (p.Replace ? found.ReplaceFilesOnReboot : found.FilesAdded).push_back(text);
        totalBytes += static_cast<uint64_t>(size);
    }
    // Sorted as the installation log sorts (ordinal, case ignored), by the upper-case names;
    // each name is there once already. The beginning all names share unit for unit (a
    // setup's folder) orders none of them and is left out of the comparisons.
    for (auto* list : {&found.FilesAdded, &found.ReplaceFilesOnReboot}) {
        const size_t shared = SharedBeginning(*list);
        std::sort(list->begin(), list->end(), [shared](std::wstring_view a, std::wstring_view b) {
            a.remove_prefix(shared);
            b.remove_prefix(shared);
            const int upper = CompareNoCase(a, b);
            return upper != 0 ? upper < 0 : CompareUnits(a, b) < 0;
        });
    }

    info = {};
    info.Tookms = ::GetTickCount() - root.StartTime;
    info.LogFile = logFile;
    if (log.DisplayNames.size() == 1) info.DisplayName = log.DisplayNames.front();
    info.TotalBytes = totalBytes;
    info.InstallEntriesCreated = static_cast<uint32_t>(log.UninstallFullKeys.size());
    info.FileCount = found.FilesAdded.size() + found.ReplaceFilesOnReboot.size();
    info.RegistryCount = log.Registry.size();
    log.InstallTookMs = info.Tookms;
    log.TotalBytes = static_cast<int64_t>(totalBytes);
    if (const std::wstring today = TodayStamp(); !today.empty()) log.InstallDate = today;

    if (!pair.Finish(std::move(log), &found)) {
        DebugLine(L"*ERROR ZQ5 : installation log not written: " + logFile);
        return false;
    }
    // The counts of the log as written: merged with an older log of the name, registry
    // items once each. A new pair's writer knows them without reading the log back.
    const std::optional<InstallLogInfo> known = pair.WrittenInfo();
    if (known || File_Exists(logFile)) {
        const InstallLogInfo written = known ? *known : InstallLog_ReadInfo(logFile);
        info.FileCount = static_cast<uint64_t>(written.FileCount.value_or(0) + written.FileCountRenameOnReboot.value_or(0));
        info.RegistryCount = static_cast<uint64_t>(written.RegistryValues.value_or(0));
    }
    lastLogs_.push_back(logFile);
    return true;
}

Final_LogFile_Information TRawLogEvaluation::RawLogFile_Auswerten(const WATCHLIST_ENTRY& root, WorkContext& work) {
    Final_LogFile_Information result;
    lastFolder_ = WithoutTrailingSeparators(root.FolderName);
    lastComplete_ = false;
    lastLogs_.clear();
    lastLeftOut_.clear();
    lastUnreadable_.clear();
    for (DWORD waited = 0; waited < SettleMs; waited += 25) {
        work.PumpNow();
        ::Sleep(std::min<DWORD>(25, SettleMs - waited));
    }
    if (lastFolder_.empty() || !Folder_Exists(lastFolder_)) {
        lastComplete_ = !lastFolder_.empty();
        return result;
    }

    Recording rec;
    // The recording's owner is the owner of its top folder, which the logger made; it must
    // be this logger's user (or an administrative account): a folder of the name that
    // another user made holds only what that user put there. Such a recording is kept.
    {
        const zq::unique_file top = HoldFolder(lastFolder_);
        const std::optional<std::wstring> owner = top ? OpenFile_Owner(top.get(), lastFolder_) : std::nullopt;
        static const std::wstring user = Process_UserSid();
        if (!top || !IsPlainFolder(top.get(), lastFolder_) || !owner ||
            (!Sid_IsAdministrative(*owner) && *owner != user)) {
            LeaveOut(lastFolder_ + L"\\");
            return result;
        }
        rec.Writers = RecordingWriters(*owner);
    }
    rec.Folders.push_back(RawFolder{lastFolder_, {}, false, {}, -1});
    // A stopped walk has not seen the whole recording, nor has one whose top folder changed
    // hands after the check above: nothing is written and nothing deleted.
    if (!ScanTree(rec, 0, work) || rec.Folders[0].Refused) return result;
    // The recording is the only record of what the setup did: one that cannot be read whole
    // stays as it is, for nothing certain can be made of the rest.
    if (!rec.Unreadable.empty()) {
        lastUnreadable_ = std::move(rec.Unreadable);
        result.UnreadableRecording = lastFolder_;
        return result;
    }
    // Marked only now: a recording that is kept stays as it was found.
    for (size_t marked : rec.Marked)
        zq::unique_file marker(::CreateFileW((rec.Folders[marked].Path + L"\\" + MARKER_FILE).c_str(), GENERIC_WRITE,
                                             0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));

    const TDosDevices devices;
    bool allWritten = true;
    for (size_t marked : rec.Marked) {
        std::vector<size_t> members;
        JoinGroup(rec, marked, members);
        Final_LogFile_Information one;
        const bool written = RawLogFile_Finalize(root, rec, members, devices, one, work);
        for (size_t m : members) rec.Folders[m].Log.reset();
        if (!written) {
            if (work.StopRequested()) return result;
            allWritten = false;
            continue;
        }
        result.InstallEntriesCreated += one.InstallEntriesCreated;
        result.TotalBytes += one.TotalBytes;
        result.FileCount += one.FileCount;
        result.RegistryCount += one.RegistryCount;
        result.Tookms = one.Tookms;
        if (result.InstallEntriesCreated == 1) {
            result.LogFile = one.LogFile;
            result.DisplayName = one.DisplayName;
        }
    }
    lastComplete_ = allWritten;
    return result;
}

bool TRawLogEvaluation::KeepRawRecordings() const {
    return RebootPending || Reg_ReadInteger(SettingsRoot, SettingsKey.empty() ? std::wstring(PRODUCT_KEY) : SettingsKey,
                                            L"Logger_DebugMode") == 1;
}

void TRawLogEvaluation::DeleteRawFolder(const std::wstring& folder) {
    DebugLine(L"ZQ7Log: Clear_RAW_Log = " + folder);
    // A journal held open would keep its file and folders.
    UndoReg_EndRecordingsBelow(folder);
    DeleteFolderContents(folder);
    // The recordings folder takes folders from the desktop user: removed through the walk.
    Folder_RemoveEmptyConfined(folder);
}

void TRawLogEvaluation::Clear_RAW_Log() {
    DebugLine(L"ZQ7Log: Clear_RAW_Log");
    if (lastFolder_.empty()) return;
    // The recording is all that is left of an installation whose log is missing.
    if (!lastComplete_) {
        DebugLine(L"ZQ7Log: Clear_RAW_Log kept (evaluation unfinished) " + lastFolder_);
        return;
    }
    if (KeepRawRecordings()) return;
    DeleteRawFolder(lastFolder_);
    lastFolder_.clear();
}

void TRawLogEvaluation::Clear_RAW_Log(const std::wstring& folder) {
    if (folder.empty() || KeepRawRecordings()) return;
    DeleteRawFolder(folder);
}

