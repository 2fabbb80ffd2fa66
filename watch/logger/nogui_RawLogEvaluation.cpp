// The evaluation of a raw recording into installation logs.
#include "nogui_RawLogEvaluation.h"

#include "InstallationLog.h"
#include "debug_output.h"
#include "global.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "watch_folders.h"
#include "win_handles.h"
#include "work_context.h"

#include <shlobj.h>

#include <algorithm>
#include <atomic>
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

// Whether the text's upper-case form holds the upper-case piece; written out here, as it
// runs on every line of a recording.
bool ContainsNoCase(std::wstring_view text, std::wstring_view upperPiece) {
    if (upperPiece.empty()) return true;
    if (text.size() < upperPiece.size()) return false;
    const wchar_t* table = UpperTable();
    const wchar_t first = upperPiece.front();
    for (size_t i = 0, last = text.size() - upperPiece.size(); i <= last; ++i) {
        if (table[static_cast<uint16_t>(text[i])] != first) continue;
        size_t k = 1;
        while (k < upperPiece.size() && table[static_cast<uint16_t>(text[i + k])] == upperPiece[k]) ++k;
        if (k == upperPiece.size()) return true;
    }
    return false;
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    const wchar_t* table = UpperTable();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && table[static_cast<uint16_t>(a[i])] != table[static_cast<uint16_t>(b[i])]) return false;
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

int CompareUnits(std::wstring_view a, std::wstring_view b) {
    const int r = a.compare(b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Paths near the limit of the plain form are handed to the file functions in the long form.
std::wstring ForFileApi(const std::wstring& path) {
    if (path.size() < MAX_PATH - 12 || path.size() < 3 || path[1] != L':' || path[2] != L'\\') return path;
    return L"\\\\?\\" + path;
}

// UTF-16LE with or without its byte-order mark; a byte left over at the end (a write cut in
// the middle of a character) is dropped.
std::wstring DecodeUtf16(const std::vector<BYTE>& bytes) {
    size_t start = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
    std::wstring text((bytes.size() - start) / 2, L'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data() + start, text.size() * sizeof(wchar_t));
    return text;
}

// Undo files are written as UTF-16 with their mark; one without it is read as UTF-16 when it
// looks like that, else in the ANSI code page (as registry editors accept both).
std::wstring DecodeUndoFile(const std::vector<BYTE>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return DecodeUtf16(bytes);
    if (bytes.size() >= 2 && bytes[1] == 0 && bytes[0] != 0) return DecodeUtf16(bytes);
    return Text_FromAnsiCodePage(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::wstring ReadUndoFile(const std::wstring& file) {
    std::vector<BYTE> bytes;
    if (!File_ReadAllBytes(file, bytes)) return {};
    return DecodeUndoFile(bytes);
}

bool IsHexText(std::wstring_view text) {
    for (wchar_t c : text)
        if (!std::iswxdigit(c) && c != L',' && c != L' ' && c != L'\t' && c != L'\\') return false;
    return true;
}

// The data part of a value line as registry editors write it.
bool IsValueData(std::wstring_view data) {
    if (data == L"-") return true;
    if (!data.empty() && data.front() == L'"') return data.size() >= 2 && data.back() == L'"';
    if (StartsWithNoCase(data, L"DWORD:")) {
        const auto digits = data.substr(6);
        return !digits.empty() && digits.size() <= 8 &&
               std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return std::iswxdigit(c) != 0; });
    }
    if (StartsWithNoCase(data, L"HEX:")) return IsHexText(data.substr(4));
    if (StartsWithNoCase(data, L"HEX(")) {
        const auto close = data.find(L"):");
        if (close == std::wstring_view::npos || close == 4) return false;
        const auto kind = data.substr(4, close - 4);
        return std::all_of(kind.begin(), kind.end(), [](wchar_t c) { return std::iswxdigit(c) != 0; }) &&
               IsHexText(data.substr(close + 2));
    }
    return false;
}

// A value line: "name"=data (quotes inside the name escaped with a backslash) or @=data.
bool IsValueLine(std::wstring_view line) {
    if (StartsWith(line, L"@=")) return IsValueData(line.substr(2));
    if (line.empty() || line.front() != L'"') return false;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == L'\\') {
            ++i;
            continue;
        }
        if (line[i] == L'"') return i + 1 < line.size() && line[i + 1] == L'=' && IsValueData(line.substr(i + 2));
    }
    return false;
}

bool IsKeyLine(std::wstring_view line) {
    if (line.size() < 3 || line.front() != L'[' || line.back() != L']') return false;
    auto inner = line.substr(1, line.size() - 2);
    if (!inner.empty() && inner.front() == L'-') inner.remove_prefix(1);
    return StartsWithNoCase(inner, L"HKEY_") && inner.find(L'\\') != std::wstring_view::npos;
}

// Lines of a text; CR before LF dropped.
template <typename F>
void ForEachLine(std::wstring_view text, F&& f) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        const bool terminated = end != std::wstring_view::npos;
        if (!terminated) end = text.size();
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
        f(line, terminated);
        start = end + 1;
    }
}

// Texts to numbers without an allocation per text: open addressing over one array. Texts
// are told apart by their upper-case forms, and hashed so (HashUpper). The texts must
// outlive the index. (Each allocation costs about a microsecond under Wine, and a
// recording names hundreds of thousands of paths.)
class FlatIndex {
public:
    static constexpr size_t NONE = SIZE_MAX;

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
    size_t Add(std::wstring_view text, uint64_t hash, bool& added) {
        if ((count_ + 1) * 2 > slots_.size()) Rehash(std::max<size_t>(1024, slots_.size() * 2));
        for (size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.Value == NONE) {
                slot = {hash, text, count_};
                added = true;
                return count_++;
            }
            if (slot.Hash == hash && EqualNoCase(slot.Text, text)) {
                added = false;
                return slot.Value;
            }
        }
    }
    size_t Find(std::wstring_view text, uint64_t hash) const {
        if (slots_.empty()) return NONE;
        for (size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[i];
            if (slot.Value == NONE) return NONE;
            if (slot.Hash == hash && EqualNoCase(slot.Text, text)) return slot.Value;
        }
    }
    size_t Count() const { return count_; }

private:
    struct Slot {
        uint64_t Hash = 0;
        std::wstring_view Text;
        size_t Value = NONE;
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
    size_t count_ = 0;
};

// Existence and size of many files: each folder asked for often is listed once instead of
// asking the file system for every file (a setup writes thousands of files into a handful
// of folders). Paths are told apart as the file system does, by their upper-case forms; they
// must outlive the object.
class FileStates {
public:
    static constexpr size_t NONE = SIZE_MAX;

    // Room for this many paths.
    void Reserve(size_t count) {
        paths_.Reserve(count);
        sizes_.reserve(count);
        originals_.reserve(count);
        folderOf_.reserve(count);
    }

    size_t Want(std::wstring_view path) {
        // One pass over the path hashes both it and its folder.
        size_t slash = path.size();
        while (slash > 0 && path[slash - 1] != L'\\') --slash;
        const bool inFolder = slash > 0 && slash < path.size();
        const std::wstring_view folderPath = path.substr(0, slash ? slash - 1 : 0);
        const uint64_t folderHash = FlatIndex::HashUpper(FlatIndex::HASH_START, folderPath);
        const uint64_t hash = FlatIndex::HashUpper(folderHash, path.substr(folderPath.size()));
        bool added = false;
        const size_t slot = paths_.Add(path, hash, added);
        if (!added) return slot;
        sizes_.push_back(-1);
        originals_.push_back(path);
        size_t folder = NONE;
        if (inFolder) {
            folder = folderIndex_.Add(folderPath, folderHash, added);
            if (added) folders_.push_back({folderPath, folderHash, 0, slot});
            ++folders_[folder].Count;
        }
        folderOf_.push_back(folder);
        return slot;
    }

    void Resolve() {
        // The driver logs the real paths; a 32-bit logger must not see System32 redirected.
        ScopedFsRedirectionOff redirectionOff;
        std::vector<char> listed(folders_.size(), 0);
        for (size_t f = 0; f < folders_.size(); ++f) listed[f] = folders_[f].Count >= 3 && ListFolder(folders_[f]);
        std::wstring path;
        for (size_t slot = 0; slot < originals_.size(); ++slot) {
            if (folderOf_[slot] == NONE || listed[folderOf_[slot]]) continue;
            path.assign(originals_[slot]);
            WIN32_FILE_ATTRIBUTE_DATA data{};
            if (::GetFileAttributesExW(ForFileApi(path).c_str(), GetFileExInfoStandard, &data) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                sizes_[slot] = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
    }

    // -1 when the file does not exist.
    int64_t Size(size_t slot) const { return slot == NONE ? -1 : sizes_[slot]; }
    size_t Count() const { return sizes_.size(); }

private:
    struct Folder {
        std::wstring_view Path;  // as the first path in it wrote it
        uint64_t Hash;
        size_t Count;
        size_t FirstSlot;
    };

    bool ListFolder(const Folder& folder) {
        const std::wstring mask = ForFileApi(std::wstring(folder.Path) + L"\\*");
        WIN32_FIND_DATAW fd;
        zq::unique_find find(::FindFirstFileExW(mask.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                                FIND_FIRST_EX_LARGE_FETCH));
        if (!find && ::GetLastError() == ERROR_INVALID_PARAMETER)  // before Windows 7
            find.reset(::FindFirstFileExW(mask.c_str(), FindExInfoStandard, &fd, FindExSearchNameMatch, nullptr, 0));
        if (!find) {
            const DWORD error = ::GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;  // nothing there
        }
        std::wstring key(folder.Path);
        key += L'\\';
        const size_t stem = key.size();
        const uint64_t stemHash = FlatIndex::HashUpper(folder.Hash, L"\\");
        const wchar_t* table = UpperTable();
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            key.resize(stem);
            uint64_t hash = stemHash;
            for (size_t i = 0; i < MAX_PATH && fd.cFileName[i]; ++i) {
                key += fd.cFileName[i];
                hash = FlatIndex::HashUnit(hash, table[static_cast<uint16_t>(fd.cFileName[i])]);
            }
            const size_t slot = paths_.Find(key, hash);
            if (slot != FlatIndex::NONE)
                sizes_[slot] = (static_cast<int64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        } while (::FindNextFileW(find.get(), &fd));
        return true;
    }

    FlatIndex paths_;  // path -> slot
    std::vector<int64_t> sizes_;
    std::vector<std::wstring_view> originals_;
    std::vector<size_t> folderOf_;
    FlatIndex folderIndex_;
    std::vector<Folder> folders_;
};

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
    if (!text.empty() && text.front() == L'\xFEFF') text.remove_prefix(1);
    std::vector<UndoBlock> blocks;
    size_t bad = 0;
    UndoBlock block;
    bool inBlock = false, blockBad = false, continuation = false, strayLines = false;
    uint64_t pendingSequence = 0;
    bool hasPendingSequence = false;
    auto finish = [&] {
        if (inBlock) {
            if (blockBad || continuation)
                ++bad;
            else
                blocks.push_back(block);
        }
        inBlock = blockBad = continuation = false;
    };
    ForEachLine(text, [&](std::wstring_view line, bool) {
        if (std::all_of(line.begin(), line.end(), [](wchar_t c) { return c <= L' '; })) {
            if (continuation) blockBad = true;  // the value was cut after its continuation mark
            continuation = false;
            return;
        }
        if (StartsWith(line, UNDO_SEQUENCE_PREFIX)) {
            finish();
            int64_t number = 0;
            hasPendingSequence =
                Text_ToInt64(std::wstring(line.substr(std::size(UNDO_SEQUENCE_PREFIX) - 1)), number) && number >= 0;
            pendingSequence = hasPendingSequence ? static_cast<uint64_t>(number) : 0;
            return;
        }
        if (line.front() == L';') return;
        if (line.front() == L'[') {
            finish();
            strayLines = false;
            inBlock = true;
            block = UndoBlock{pendingSequence, hasPendingSequence, line, {}};
            hasPendingSequence = false;
            blockBad = !IsKeyLine(line);
            return;
        }
        if (!inBlock) {
            if (line == UNDO_HEADER_LINE || line == L"REGEDIT4") return;
            // Values without a key would land in whatever key stands above them once joined.
            if (!strayLines) ++bad;
            strayLines = true;
            return;
        }
        if (continuation ? !IsHexText(line) : !IsValueLine(line)) blockBad = true;
        continuation = line.back() == L'\\';
        // The body runs from its first value line to the end of this one.
        const wchar_t* begin = block.Body.empty() ? line.data() : block.Body.data();
        block.Body = std::wstring_view(begin, static_cast<size_t>(line.data() + line.size() - begin));
    });
    finish();
    if (badBlocks) *badBlocks = bad;
    return blocks;
}

std::wstring UndoReg_JoinNewestFirst(const std::vector<const std::vector<UndoBlock>*>& files) {
    struct Item {
        uint64_t Order;
        const UndoBlock* Block;
    };
    std::vector<Item> items;
    for (const auto* file : files) {
        if (!file) continue;
        uint64_t inherited = 0;  // before any numbered block: after all of them
        for (const auto& block : *file) {
            if (block.HasSequence) inherited = block.Sequence;
            items.push_back({inherited, &block});
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.Order > b.Order; });
    std::wstring text = std::wstring(UNDO_HEADER_LINE) + L"\r\n\r\n";
    for (const auto& item : items) {
        text += item.Block->KeyLine;
        text += L"\r\n";
        if (!item.Block->Body.empty()) {
            text += item.Block->Body;
            text += L"\r\n";
        }
        text += L"\r\n";
    }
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
};

struct TRawLogEvaluation::Recording {
    std::vector<RawFolder> Folders;  // [0] is the root's
    std::vector<size_t> Marked;      // in the order found (the root first, then depth first)
    std::deque<std::wstring> UndoTexts;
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

bool TRawLogEvaluation::ScanTree(Recording& rec, size_t node, WorkContext& work) {
    if (!work.Step()) return false;
    const std::wstring path = rec.Folders[node].Path;
    size_t bad = 0;
    rec.Folders[node].Undo = UndoReg_ParseBlocks(rec.UndoTexts.emplace_back(ReadUndoFile(path + L"\\undo.reg")), &bad);
    if (bad) DebugLine(L"*ERROR ZQ5 : " + std::to_wstring(bad) + L" damaged undo block(s) left out of " + path);
    if (FolderHasUninstallEntry(rec.Folders[node])) {
        rec.Folders[node].HasEntry = true;
        rec.Marked.push_back(node);
        zq::unique_file marker(::CreateFileW((path + L"\\" + MARKER_FILE).c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    if (zq::unique_find find(::FindFirstFileW(ForFileApi(path + L"\\*").c_str(), &fd)); find) {
        do {
            const DWORD attributes = fd.dwFileAttributes;
            // Attribute value 64 and dot names are never process folders; links lead out of the tree.
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_DEVICE) ||
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || fd.cFileName[0] == L'.')
                continue;
            names.emplace_back(fd.cFileName);
        } while (::FindNextFileW(find.get(), &fd));
    }
    // Process ids in numeric order, so that the logs come out the same on every file system.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const unsigned long long na = std::wcstoull(a.c_str(), nullptr, 10), nb = std::wcstoull(b.c_str(), nullptr, 10);
        return na != nb ? na < nb : Text_CompareOrdinalNoCase(a, b) < 0;
    });
    for (const auto& name : names) {
        const size_t child = rec.Folders.size();
        rec.Folders.push_back(RawFolder{path + L"\\" + name, {}, false, {}});
        rec.Folders[node].Children.push_back(child);
        if (!ScanTree(rec, child, work)) return false;
    }
    return true;
}

void TRawLogEvaluation::JoinGroup(const Recording& rec, size_t node, std::vector<size_t>& members) const {
    members.push_back(node);
    // A sub-tree with an Uninstall entry of its own gets its own log.
    for (size_t child : rec.Folders[node].Children)
        if (!rec.Folders[child].HasEntry) JoinGroup(rec, child, members);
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
        const std::wstring b = InstallLog_FallbackBaseName(pid, k);
        return File_Exists(folder + b + L".txt") || File_Exists(folder + b + L".reg");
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

    struct FolderRename {
        std::wstring OldUpper, NewPrefix;  // with "\\" at the end
        size_t Log, Line;
    };
    struct Pending {
        std::wstring_view Path;
        std::wstring_view Original;  // the name before folder renames, when different
        size_t Log, Line;
        bool Replace;  // ReplaceFilesOnReboot rather than Files_Added
    };
    std::vector<FolderRename> folderRenames;
    std::vector<Pending> pending;
    // The texts every path points into: the raw logs and the names made here. Neither moves
    // its strings while it grows.
    std::deque<std::wstring> texts;
    std::deque<std::vector<BYTE>> rawBytes;
    auto keep = [&texts](std::wstring text) -> std::wstring_view { return texts.emplace_back(std::move(text)); };

    // Every raw log is read first, so that the list of names is made once at its full size.
    std::vector<std::wstring_view> rawLogs(members.size());
    size_t totalLines = 0;
    for (size_t m = 0; m < members.size(); ++m) {
        // The raw log is read in place: its bytes are UTF-16 already (and the allocator aligns them).
        std::vector<BYTE>& bytes = rawBytes.emplace_back();
        if (!File_ReadAllBytes(rec.Folders[members[m]].Path + L"\\log.txt", bytes)) continue;
        const size_t skip = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
        rawLogs[m] = std::wstring_view(reinterpret_cast<const wchar_t*>(bytes.data() + skip), (bytes.size() - skip) / 2);
        totalLines += static_cast<size_t>(std::count(rawLogs[m].begin(), rawLogs[m].end(), L'\n'));
    }
    pending.reserve(totalLines);

    std::vector<std::pair<size_t, size_t>> lines;  // offset, length
    for (size_t m = 0; m < members.size(); ++m) {
        const std::wstring_view text = rawLogs[m];
        lines.clear();
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find(L'\n', start);
            if (end == std::wstring_view::npos) {
                // The driver ends every line: this one was cut off.
                DebugLine(L"*ERROR ZQ5 : unfinished last line left out of " + rec.Folders[members[m]].Path);
                break;
            }
            size_t length = end - start;
            if (length && text[end - 1] == L'\r') --length;
            lines.emplace_back(start, length);
            start = end + 1;
        }
        // A line as the format reads it: a bracketed prefix of seven characters removed.
        auto lineAt = [&](size_t i) {
            std::wstring_view l = text.substr(lines[i].first, lines[i].second);
            if (!l.empty() && l.front() == L'[') l.remove_prefix(std::min<size_t>(7, l.size()));
            return l;
        };
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i % 4096 == 0 && !work.Step()) return false;
            const std::wstring_view line = lineAt(i);
            if (line.empty() || line.front() == L'+' || line.front() == L'*' || line.front() == L'-') continue;
            const bool folderRename = StartsWith(line, L"<#"), fileRename = StartsWith(line, L"<-");
            if (folderRename || fileRename) {
                // A rename whose second line is missing (cut recording) names no target.
                if (i + 1 >= lines.size() || !StartsWith(lineAt(i + 1), folderRename ? L"#>" : L"->")) continue;
                std::wstring from = devices.ToDos(line.substr(2));
                std::wstring to = devices.ToDos(lineAt(i + 1).substr(2));
                ++i;
                if (from.empty() || to.empty()) continue;
                if (folderRename) {
                    DebugLine(L"ZQ6 : RENAME DIR:");
                    DebugLine(L"ZQ6 : " + from);
                    DebugLine(L"ZQ6 : " + to);
                    from = WithoutTrailingSeparators(from) + L"\\";
                    to = WithoutTrailingSeparators(to) + L"\\";
                    folderRenames.push_back({UpperCopy(from), to, m, i});
                } else {
                    pending.push_back({keep(std::move(to)), {}, m, i, false});
                    pending.push_back({keep(std::move(from)), {}, m, i, true});
                }
                continue;
            }
            if (StartsWith(line, L"#>")) continue;
            if ((!rawUpper.empty() && ContainsNoCase(line, rawUpper)) ||
                ContainsNoCase(line, L"\\SYSTEM VOLUME INFORMATION"))
                continue;
            pending.push_back({line, {}, m, i, false});
        }
    }

    // Folder renames: a name written before the rename (in its own log; in another process's
    // log the order is unknown) now lies in the renamed folder, unless the old name still
    // exists (written again after the rename, or the rename failed).
    FileStates states;
    states.Reserve(pending.size());
    std::vector<std::pair<size_t, size_t>> slots;  // per pending: the name, the name before renames
    slots.reserve(pending.size());
    for (auto& p : pending) {
        std::wstring_view path = p.Path;
        for (const auto& r : folderRenames) {
            if ((r.Log == p.Log && r.Line < p.Line) || !StartsWithNoCaseFromEnd(path, r.OldUpper)) continue;
            path = keep(r.NewPrefix + std::wstring(path.substr(r.OldUpper.size())));
        }
        if (path.data() != p.Path.data()) p.Original = std::exchange(p.Path, path);
        slots.emplace_back(states.Want(p.Path), p.Original.empty() ? FileStates::NONE : states.Want(p.Original));
    }
    states.Resolve();

    InstallationLog log;
    uint64_t totalBytes = 0;
    std::vector<char> listed[2] = {std::vector<char>(states.Count(), 0), std::vector<char>(states.Count(), 0)};
    std::vector<std::wstring_view> found[2];
    found[0].reserve(states.Count());
    for (size_t i = 0; i < pending.size(); ++i) {
        const Pending& p = pending[i];
        size_t slot = slots[i].first;
        int64_t size = states.Size(slot);
        bool original = false;
        if (size < 0 && slots[i].second != FileStates::NONE) {
            slot = slots[i].second;
            size = states.Size(slot);
            original = true;
        }
        if (size < 0 || listed[p.Replace][slot]) continue;
        listed[p.Replace][slot] = 1;
        found[p.Replace].push_back(original ? p.Original : p.Path);
        totalBytes += static_cast<uint64_t>(size);
    }
    // Sorted as the installation log sorts (ordinal, case ignored), by the upper-case names;
    // each name is there once already.
    for (int list = 0; list < 2; ++list) {
        std::sort(found[list].begin(), found[list].end(), [](std::wstring_view a, std::wstring_view b) {
            const int upper = CompareNoCase(a, b);
            return upper != 0 ? upper < 0 : CompareUnits(a, b) < 0;
        });
        auto& to = list ? log.ReplaceFilesOnReboot : log.FilesAdded;
        to.reserve(found[list].size());
        for (const auto& f : found[list]) to.emplace_back(f);
    }

    // Registry: the undo blocks of every process of the sub-tree, newest first.
    std::vector<const std::vector<UndoBlock>*> undoFiles;
    for (size_t m : members) undoFiles.push_back(&rec.Folders[m].Undo);
    const std::wstring undoText = UndoReg_JoinNewestFirst(undoFiles);
    // Sorted and counted as written by the log writer below.
    log.Registry = InstallLog_RegistryItemsFromUndoText(undoText);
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
    const std::wstring logFile = logsFolder + L"\\" + base + L".txt";

    info = {};
    info.Tookms = ::GetTickCount() - root.StartTime;
    info.LogFile = logFile;
    if (log.DisplayNames.size() == 1) info.DisplayName = log.DisplayNames.front();
    info.TotalBytes = totalBytes;
    info.InstallEntriesCreated = static_cast<uint32_t>(log.UninstallFullKeys.size());
    info.FileCount = log.FilesAdded.size() + log.ReplaceFilesOnReboot.size();
    info.RegistryCount = log.Registry.size();
    log.InstallTookMs = info.Tookms;
    log.TotalBytes = static_cast<int64_t>(totalBytes);
    if (const std::wstring today = TodayStamp(); !today.empty()) log.InstallDate = today;

    if (!InstallLog_WriteMerged(logsFolder, base, std::move(log), undoText, true)) {
        DebugLine(L"*ERROR ZQ5 : installation log not written: " + logFile);
        return false;
    }
    // The counts of the log as written: merged with an older log of the name, registry
    // items once each.
    if (File_Exists(logFile)) {
        const InstallLogInfo written = InstallLog_ReadInfo(logFile);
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
    for (DWORD waited = 0; waited < SettleMs; waited += 25) {
        work.PumpNow();
        ::Sleep(std::min<DWORD>(25, SettleMs - waited));
    }
    if (lastFolder_.empty() || !Folder_Exists(lastFolder_)) {
        lastComplete_ = !lastFolder_.empty();
        return result;
    }

    Recording rec;
    rec.Folders.push_back(RawFolder{lastFolder_, {}, false, {}});
    // A stopped walk has not seen the whole recording: nothing is written and nothing deleted.
    if (!ScanTree(rec, 0, work)) return result;

    const TDosDevices devices;
    bool allWritten = true;
    for (size_t marked : rec.Marked) {
        std::vector<size_t> members;
        JoinGroup(rec, marked, members);
        Final_LogFile_Information one;
        if (!RawLogFile_Finalize(root, rec, members, devices, one, work)) {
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
    DeleteFolderContents(folder);
    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(folder.c_str());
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
