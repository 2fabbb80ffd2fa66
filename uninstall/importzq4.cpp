// Old-generation result files into installation logs. The reader trusts nothing in the
// file: every length and count is held against the bytes that are left, nesting is capped
// and a read past the end is an error, so a damaged file fails alone and cleanly.
#include "importzq4.h"

#include "InstallationLog.h"
#include "ProjectMessages.h"
#include "debug_output.h"
#include "reg_script.h"
#include "text_helpers.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "win_handles.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

namespace {

constexpr size_t kBufferSize = 100 * 1024;
// Paths handed down the trees: no longer than Windows can use anyway.
constexpr size_t kMaxTreePath = 32767;

const wchar_t* const kHeaders[] = {L"* THIS IS A QUELLSPAN RESULT DATAFILE *", L"* THIS IS A QUELLSPAN RESULT DATAFILE2 *",
                                   L"* THIS IS A QUELLSPAN RESULT DATAFILE3 *"};
constexpr wchar_t kBlockMarker[] = L"* THIS IS A QUELLSPAN SELECTION DATAFILE *";
constexpr wchar_t kNoCheckFiles[] = L"idNocheckFiles";

// Damage found while reading; caught inside this unit.
struct ReadError {
    std::wstring Text;
};
// A structure string that is not the expected one; Number names it in the error text.
struct Incompatible {
    const wchar_t* Number;
};
struct Declined {};
// The lines taken so far outgrow what a log of this size can hold.
struct TooMuchOutput {
    int64_t Budget;
};

std::wstring at(int64_t offset) { return L" at offset " + std::to_wstring(offset); }

// The old log through one 100 KB buffer. Reads stop at the limit (the file's end, or the
// end of the data block being read).
class OldLogReader {
public:
    OldLogReader(HANDLE file, int64_t size) : file_(file), size_(size), limit_(size) {}

    int64_t Position() const { return pos_; }
    void Seek(int64_t pos) { pos_ = pos; }
    int64_t Left() const { return pos_ >= 0 && pos_ < limit_ ? limit_ - pos_ : 0; }
    int64_t Limit() const { return limit_; }
    void SetLimit(int64_t limit) { limit_ = std::min(limit, size_); }

    // The furthest position reached since the last reset: what an item's entries used up.
    int64_t Furthest() const { return furthest_; }
    void ResetFurthest() { furthest_ = pos_; }

    void Read(void* out, size_t n) {
        if (static_cast<int64_t>(n) > Left()) throw ReadError{EndText(L"value")};
        auto* to = static_cast<uint8_t*>(out);
        while (n > 0) {
            if (pos_ < bufStart_ || pos_ >= bufStart_ + static_cast<int64_t>(bufLen_)) Fill();
            const size_t offset = static_cast<size_t>(pos_ - bufStart_);
            const size_t take = std::min(n, bufLen_ - offset);
            std::memcpy(to, buffer_.data() + offset, take);
            to += take;
            n -= take;
            pos_ += static_cast<int64_t>(take);
        }
        furthest_ = std::max(furthest_, pos_);
    }
    void Skip(int64_t n) {
        if (n > Left()) throw ReadError{EndText(L"block")};
        pos_ += n;
        furthest_ = std::max(furthest_, pos_);
    }

    uint8_t Byte() {
        uint8_t b = 0;
        Read(&b, 1);
        return b;
    }
    int32_t Raw32() {
        uint8_t b[4];
        Read(b, 4);
        return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                    static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    }

    int32_t Int() {
        const int64_t where = pos_;
        switch (const uint8_t type = Byte()) {
        case 2:
            return static_cast<int8_t>(Byte());
        case 3: {
            uint8_t b[2];
            Read(b, 2);
            return static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
        }
        case 4:
            return Raw32();
        default:
            throw ReadError{L"type byte " + std::to_wstring(type) + L" where a number belongs" + at(where)};
        }
    }

    // A count of entries that follow: each takes at least one byte, so one larger than the
    // bytes left is damage. A negative count is no entries.
    int32_t Count() {
        const int64_t where = pos_;
        const int32_t n = Int();
        if (n > Left())
            throw ReadError{L"a count of " + std::to_wstring(n) + L" exceeds the " + std::to_wstring(Left()) +
                            L" bytes left" + at(where)};
        return std::max(n, 0);
    }
    // A size in bytes of what follows; negative is nothing.
    int64_t Size() {
        const int64_t where = pos_;
        const int64_t n = std::max(Int(), 0);
        if (n > Left())
            throw ReadError{L"a size of " + std::to_wstring(n) + L" exceeds the " + std::to_wstring(Left()) +
                            L" bytes left" + at(where)};
        return n;
    }

    std::wstring String() {
        const int64_t where = pos_;
        const uint8_t type = Byte();
        switch (type) {
        case 6:
            return Ansi(Byte());
        case 12:
            return Ansi(Length(where, 1));
        case 18: {
            const int64_t units = Length(where, 2);
            std::wstring s(static_cast<size_t>(units), L'\0');
            std::vector<uint8_t> bytes(static_cast<size_t>(units) * 2);
            if (!bytes.empty()) Read(bytes.data(), bytes.size());
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = static_cast<wchar_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
            return s;
        }
        case 20: {
            const std::string bytes = Bytes(Length(where, 1));
            if (bytes.empty()) return {};
            const int n = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
            std::wstring s(static_cast<size_t>(std::max(n, 0)), L'\0');
            if (n > 0)
                ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), s.data(), n);
            return s;
        }
        default:
            throw ReadError{L"type byte " + std::to_wstring(type) + L" where a text belongs" + at(where)};
        }
    }

    bool Boolean() { return Byte() == 9; }

private:
    std::wstring EndText(const wchar_t* what) const {
        return (limit_ < size_ ? L"the entry's data ends inside a " : L"the file ends inside a ") + std::wstring(what) +
               at(pos_);
    }

    // A 4-byte length of units of the given width; negative is empty.
    int64_t Length(int64_t where, int unitBytes) {
        const int64_t n = std::max(Raw32(), 0);
        if (n * unitBytes > Left())
            throw ReadError{L"a text of " + std::to_wstring(n * unitBytes) + L" bytes exceeds the " +
                            std::to_wstring(Left()) + L" bytes left" + at(where)};
        return n;
    }
    std::string Bytes(int64_t n) {
        std::string bytes(static_cast<size_t>(n), '\0');
        if (n > 0) Read(bytes.data(), bytes.size());
        return bytes;
    }
    std::wstring Ansi(int64_t n) { return Text_FromAnsiCodePage(Bytes(n)); }

    void Fill() {
        LARGE_INTEGER to;
        to.QuadPart = pos_;
        DWORD got = 0;
        if (!::SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) ||
            !::ReadFile(file_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &got, nullptr) || got == 0)
            throw ReadError{L"the file cannot be read" + at(pos_) + L": " + Os_LastErrorText()};
        bufStart_ = pos_;
        bufLen_ = got;
    }

    HANDLE file_;
    int64_t size_;
    int64_t limit_;
    int64_t pos_ = 0;
    int64_t furthest_ = 0;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBufferSize);
    int64_t bufStart_ = 0;
    size_t bufLen_ = 0;
};

bool StartsWith(const std::wstring& s, const wchar_t* prefix) {
    const size_t n = std::wcslen(prefix);
    return s.size() >= n && s.compare(0, n, prefix) == 0;
}

// Deletes everything up to and including the first backslash; false without one.
bool DropThroughBackslash(std::wstring& s) {
    const size_t slash = s.find(L'\\');
    if (slash == std::wstring::npos) return false;
    s.erase(0, slash + 1);
    return true;
}

// "REGISTRY\first\HKEY_LOCAL_MACHINE\SOFTWARE\X" -> "MACHINE\SOFTWARE\X"; other roots stay.
std::wstring RegistryItemPath(std::wstring path) {
    path.erase(0, std::min<size_t>(9, path.size()));
    DropThroughBackslash(path);
    path = Text_ReplaceNoCase(path, L"HKEY_LOCAL_MACHINE\\", L"MACHINE\\");
    path = Text_ReplaceNoCase(path, L"HKEY_USERS\\", L"USER\\");
    path = Text_ReplaceNoCase(path, L"HKEY_CLASSES_ROOT\\", L"CLASSES\\");
    return path;
}

// "FILES\first\C\Dir\a.txt" -> "C:\Dir\a.txt"; empty when the drive element is missing.
std::wstring FilePath(std::wstring path) {
    path.erase(0, std::min<size_t>(6, path.size()));
    if (!DropThroughBackslash(path) || path.empty()) return {};
    const wchar_t drive = path.front();
    if (!DropThroughBackslash(path)) return {};
    return std::wstring(1, drive) + L":\\" + path;
}

// The root prefix of the log turned back into the root name for the undo script.
std::wstring RootName(const std::wstring& key) {
    if (StartsWith(key, L"MACHINE\\")) return L"HKEY_LOCAL_MACHINE\\" + key.substr(8);
    if (StartsWith(key, L"USER\\")) return L"HKEY_USERS\\" + key.substr(5);
    if (StartsWith(key, L"CLASSES\\")) return L"HKEY_CLASSES_ROOT\\" + key.substr(8);
    return key;
}

// A value name as the registry script needs it between its quotes.
// Whether the text can stand as one line of the log: the log writer leaves out anything
// else, and the counts in [Info] must match what is written.
bool IsOneLine(const std::wstring& text) {
    if (text.find_first_of(std::wstring(L"\r\n\0", 3)) != std::wstring::npos) return false;
    const std::wstring trimmed = Text_Trim(text);
    return !trimmed.empty() && trimmed.front() != L'[';
}

// The stretches of one data block that kept items have read. Each byte belongs to the
// first item that reads it: items pointing at the same data (or into it) would otherwise
// repeat its entries once per item, and a small file could yield a huge log.
class ReadStretches {
public:
    // Where the unread stretch that begins at pos ends (at most at end); pos itself when
    // an earlier item read the byte at pos.
    int64_t FreeUntil(int64_t pos, int64_t end) const {
        const auto next = stretches_.upper_bound(pos);
        if (next != stretches_.begin() && std::prev(next)->second > pos) return pos;
        return next == stretches_.end() ? end : std::min(end, next->first);
    }
    void Add(int64_t start, int64_t end) {
        if (end > start) stretches_[start] = end;
    }

private:
    std::map<int64_t, int64_t> stretches_;  // start -> end, none overlapping
};

// Whether the key lies below one of the Uninstall keys. The removal deletes these keys
// whole, so a path that ends at the Uninstall key itself ("...\Uninstall\" from an item
// without a name) would take every program's entry with it: it is none.
bool IsUninstallEntryKey(const std::wstring& path) {
    const std::wstring upper = Text_Upper(path);
    for (const wchar_t* marker :
         {L"\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\", L"\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\UNINSTALL\\"}) {
        const size_t at = upper.find(marker);
        if (at != std::wstring::npos && upper.find_first_not_of(L"\\ ", at + std::wcslen(marker)) != std::wstring::npos)
            return true;
    }
    return false;
}

std::wstring Cut(std::wstring s, size_t max) {
    if (s.size() > max) s.resize(max);
    return s;
}

class OldLogParser {
public:
    OldLogParser(OldLogReader& in, OldLogContent& out, int64_t outputBudget)
        : in_(in), out_(out), outputBudget_(outputBudget), outputLeft_(outputBudget) {}

    void Run(const std::wstring& currentUser, const OldLogAcceptUser& acceptOtherUser) {
        const std::wstring header = in_.String();
        if (std::none_of(std::begin(kHeaders), std::end(kHeaders), [&](const wchar_t* h) { return header == h; }))
            throw Incompatible{L"1"};
        out_.UserName = in_.String();
        if (!out_.UserName.empty() && out_.UserName != currentUser &&
            !(acceptOtherUser && acceptOtherUser(out_.UserName)))
            throw Declined{};

        Expect(kBlockMarker, L"2");
        ReadTree(L"", false);
        Expect(kBlockMarker, L"3");
        ReadTree(L"", false);
        Expect(kBlockMarker, L"4");
        ReadTree(L"", false);
        Expect(kNoCheckFiles, L"5.1");
        for (int32_t n = in_.Count(); n > 0; --n) in_.String();

        Expect(kBlockMarker, L"5");
        ReadTree(L"REGISTRY", true);
        const int64_t registrySize = in_.Size();
        const int64_t registryStart = in_.Position();
        in_.Skip(registrySize);

        Expect(kBlockMarker, L"7");
        ReadTree(L"FILES", true);
        const int64_t filesSize = in_.Size();
        const int64_t filesStart = in_.Position();
        in_.Skip(filesSize);

        Expect(kBlockMarker, L"9");
        ReadTree(L"SYSFILES", false);
        // The system files' block is never used; a file cut short there is complete.
        try {
            in_.Skip(in_.Size());
        } catch (const ReadError&) {
        }

        if (!fileItems_.empty()) ReadFileData(filesStart, filesSize);
        if (!registryItems_.empty()) ReadRegistryData(registryStart, registrySize);
        for (const auto& item : registryItems_)
            if (IsUninstallEntryKey(item.Path)) out_.UninstallKeys.push_back(item.Path);
        InstallLog_SortUnique(out_.UninstallKeys);
    }

private:
    struct Item {
        std::wstring Path;
        int32_t Attributes;
        int32_t DataOffset;
    };

    void Expect(const wchar_t* text, const wchar_t* number) {
        if (in_.String() != text) throw Incompatible{number};
    }

    void BoundedByBytesLeft(int32_t count) const {
        if (count > in_.Left())
            throw ReadError{L"a count of " + std::to_wstring(count) + L" exceeds the " + std::to_wstring(in_.Left()) +
                            L" bytes left" + at(in_.Position())};
    }

    void Deeper(int depth) const {
        if (depth > OLDLOG_MAX_DEPTH)
            throw ReadError{L"entries nested deeper than " + std::to_wstring(OLDLOG_MAX_DEPTH) + L" levels" +
                            at(in_.Position())};
    }

    void ReadTree(const std::wstring& root, bool keep) {
        for (int32_t n = in_.Count(); n > 0; --n) ReadOldItem(root, keep, 1);
    }

    void ReadOldItem(const std::wstring& parentPath, bool keep, int depth) {
        Deeper(depth);
        const std::wstring name = in_.String();
        const int32_t attributes = in_.Int();
        in_.Int();
        in_.Int();
        in_.Boolean();
        const int32_t dataOffset = in_.Int();
        const std::wstring path = Cut(parentPath + L"\\" + name, kMaxTreePath);
        if (keep) {
            if (attributes & 0x10) {
                DebugLine(L"DISABLED : " + name);
            } else if (dataOffset != 0) {
                if (StartsWith(parentPath, L"FILES"))
                    fileItems_.push_back({Cut(path, OLDLOG_MAX_ITEM_PATH), attributes, dataOffset});
                else if (StartsWith(parentPath, L"REGISTRY"))
                    registryItems_.push_back({Cut(RegistryItemPath(path), OLDLOG_MAX_ITEM_PATH), attributes, dataOffset});
            }
        }
        for (int32_t n = in_.Count(); n > 0; --n) ReadOldItem(path, keep, depth + 1);
    }

    // Runs one reading step; on damage the position goes back to where the step began.
    template <typename Step>
    bool Try(Step step, const std::wstring& where) {
        const int64_t start = in_.Position();
        try {
            step();
            return true;
        } catch (const ReadError& e) {
            in_.Seek(start);
            Damage(where + L": " + e.Text);
            return false;
        }
    }

    // The notes on damage count against the output budget too: they name the paths.
    void Damage(const std::wstring& text) {
        DebugLine(L"*** ERROR: " + text);
        Spend(text.size());
        out_.SkippedDamage.push_back(text);
    }

    // Charges the characters of lines about to be kept to the output budget.
    void Spend(size_t characters) {
        const int64_t n = static_cast<int64_t>(characters);
        if (n > outputLeft_) throw TooMuchOutput{outputBudget_};
        outputLeft_ -= n;
    }

    // Goes to the item's data and limits reading to the stretch no earlier item read;
    // false when its offset lies outside the block or in data read before.
    bool SeekData(const Item& item, int64_t blockStart, int64_t blockSize, const ReadStretches& read) {
        if (item.DataOffset < 0 || item.DataOffset >= blockSize) {
            Damage(item.Path + L": data offset " + std::to_wstring(item.DataOffset) + L" lies outside its block of " +
                   std::to_wstring(blockSize) + L" bytes");
            return false;
        }
        const int64_t start = blockStart + item.DataOffset;
        const int64_t end = read.FreeUntil(start, blockStart + blockSize);
        if (end == start) {
            Damage(item.Path + L": data offset " + std::to_wstring(item.DataOffset) +
                   L" lies in data that another item read");
            return false;
        }
        in_.SetLimit(end);
        in_.Seek(start);
        in_.ResetFurthest();
        return true;
    }

    // The entries of every kept item: L times a subtree step and an entry step, each on its
    // own after damage. A round in which both steps fail read nothing, and every later
    // round would read the same bytes again, so it ends the item.
    template <typename SubtreeStep, typename EntryStep, typename FlatEntries>
    void ReadItems(const std::vector<Item>& items, int64_t blockStart, int64_t blockSize, bool (*hasTrees)(int32_t),
                   SubtreeStep subtree, EntryStep entry, FlatEntries flat) {
        const int64_t savedLimit = in_.Limit();
        ReadStretches read;
        for (const Item& item : items) {
            if (!SeekData(item, blockStart, blockSize, read)) continue;
            const int64_t start = in_.Position();
            ReadEntries(item, hasTrees, subtree, entry, flat);
            // The bytes that were looked at are this item's, also where they broke off.
            read.Add(start, std::max(in_.Furthest(), start + 1));
        }
        in_.SetLimit(savedLimit);
    }

    template <typename SubtreeStep, typename EntryStep, typename FlatEntries>
    void ReadEntries(const Item& item, bool (*hasTrees)(int32_t), SubtreeStep& subtree, EntryStep& entry,
                     FlatEntries& flat) {
        int32_t rounds = 0;
        if (!Try([&] { rounds = in_.Int(); }, item.Path)) return;
        if (hasTrees(item.Attributes) && rounds >= 1) {
            if (!Try([&] { BoundedByBytesLeft(rounds); }, item.Path)) return;
            for (; rounds > 0; --rounds) {
                const bool a = Try([&] { subtree(item); }, item.Path);
                const bool b = Try([&] { entry(item); }, item.Path);
                if (!a && !b) break;
            }
        } else {
            Try([&] { flat(item, rounds); }, item.Path);
        }
    }

    void ReadFileData(int64_t blockStart, int64_t blockSize) {
        ReadItems(
            fileItems_, blockStart, blockSize, [](int32_t) { return true; },
            [this](const Item& item) {
                const std::wstring name = in_.String();
                ReadOldFolderTree(Cut(item.Path + L"\\" + name, kMaxTreePath), 1);
            },
            [this](const Item& item) { ReadOldFileEntry(item.Path); },
            [this](const Item& item, int32_t) {
                for (int32_t m = in_.Count(); m > 0; --m) ReadOldFileEntry(item.Path);
            });
    }

    void ReadOldFolderTree(const std::wstring& path, int depth) {
        Deeper(depth);
        for (int32_t n = in_.Count(); n > 0; --n) {
            const std::wstring name = in_.String();
            ReadOldFolderTree(Cut(path + L"\\" + name, kMaxTreePath), depth + 1);
        }
        for (int32_t m = in_.Count(); m > 0; --m) ReadOldFileEntry(path);
    }

    void ReadOldFileEntry(const std::wstring& folderPath) {
        const std::wstring name = in_.String();
        const int32_t state = in_.Int();
        in_.Int();
        const int32_t size = in_.Int();
        in_.Int();
        in_.Int();
        in_.Int();
        if (state != 9) return;
        const std::wstring file = FilePath(folderPath + L"\\" + name);
        if (!IsOneLine(file)) {
            DebugLine(L"*** ERROR: no file path in " + folderPath + L"\\" + name);
            return;
        }
        Spend(file.size() + 2);
        out_.Files.push_back(file);
        out_.TotalBytes += std::max(size, 0);  // a negative size is damage, not a credit
    }

    static bool HoldsKeyTrees(int32_t attributes) {
        const int32_t low = attributes & 0xFF;
        return low == 6 || low == 7 || low == 8;
    }

    void ReadRegistryData(int64_t blockStart, int64_t blockSize) {
        out_.RegistryItemsKept = true;
        out_.UndoText = std::wstring(REG_SCRIPT_HEADER_LINE) + L"\r\n\r\n\r\n";
        ReadItems(
            registryItems_, blockStart, blockSize, &HoldsKeyTrees,
            [this](const Item& item) {
                const std::wstring name = in_.String();
                ReadOldKeyTree(Cut(item.Path + L"\\" + name, kMaxTreePath), 1);
            },
            [this](const Item& item) { ReadOldValueEntry(item.Path, L""); },
            [this](const Item& item, int32_t rounds) {
                BoundedByBytesLeft(rounds);
                for (; rounds > 0; --rounds) ReadOldValueEntry(item.Path, L"");
            });
    }

    void ReadOldKeyTree(const std::wstring& path, int depth) {
        Deeper(depth);
        for (int32_t n = in_.Count(); n > 0; --n) {
            const std::wstring name = in_.String();
            ReadOldKeyTree(Cut(path + L"\\" + name, kMaxTreePath), depth + 1);
        }
        for (int32_t m = in_.Count(); m > 0; --m) {
            const std::wstring valueName = in_.String();
            ReadOldValueEntry(path, valueName);
        }
    }

    void ReadOldValueEntry(const std::wstring& keyPath, const std::wstring& valueName) {
        const int32_t state = in_.Int();
        if (state == 0) return;
        const int32_t type = in_.Int();
        if (state == 9) {
            const std::wstring line = keyPath + LOG_VALUE_SEPARATOR + valueName;
            const std::wstring key = RootName(keyPath);
            // The undo script names only the key itself: a key that would make the line
            // delete it whole, or name another key, is no key of the old log's values.
            const auto undo = RegScript_DeleteValueBlock(key, valueName);
            if (!IsOneLine(line)) {
                DebugLine(L"*** ERROR: registry value without a one-line name below " + keyPath);
            } else if (!RegScript_KeyWritable(key)) {
                Damage(keyPath + L": no registry key, its value is left out");
            } else if (!undo) {
                DebugLine(L"*** ERROR: registry value whose name no undo line can hold below " + keyPath);
            } else {
                Spend(line.size() + 2 + undo->size());
                out_.Registry.push_back(line);
                out_.UndoText += *undo;
            }
        }
        if (type == 1 || type == 2) in_.String();
        else if (type == 3) in_.Int();
        else in_.Skip(in_.Size());
    }

    OldLogReader& in_;
    OldLogContent& out_;
    const int64_t outputBudget_;
    int64_t outputLeft_;
    std::vector<Item> fileItems_;
    std::vector<Item> registryItems_;
};

std::wstring WithPath(const std::wstring& text, const std::wstring& path) { return text + Text_HtmlEscape(path); }

// Clears the attributes that keep a file from being replaced or deleted.
void ClearAttributes(const std::wstring& file) { ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL); }

} // namespace

int64_t OldLog_OutputBudget(int64_t oldLogSize) {
    return OLDLOG_OUTPUT_FLOOR + OLDLOG_OUTPUT_PER_BYTE * std::max<int64_t>(oldLogSize, 0);
}

std::wstring OldLog_DisplayName(const std::wstring& oldLogPath) {
    std::wstring name = Path_FileNameOf(oldLogPath);
    std::replace(name.begin(), name.end(), L'_', L'.');
    return L"(ZQ4) " + name;
}

std::wstring OldLog_TargetLog(const std::wstring& oldLogPath, const std::wstring& logsFolder) {
    return logsFolder + L"\\" + InstallLog_ImportBaseName(Path_FileNameOf(oldLogPath)) + L".txt";
}

OldLogImportResult OldLog_Import(const std::wstring& oldLogPath, const std::wstring& logsFolder,
                                 const std::wstring& currentUser, const OldLogAcceptUser& acceptOtherUser) {
    OldLogImportResult result;
    result.LogPath = OldLog_TargetLog(oldLogPath, logsFolder);
    OldLogContent& content = result.Content;
    {
        zq::unique_file file(::CreateFileW(oldLogPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size{};
        if (!file || !::GetFileSizeEx(file.get(), &size)) {
            result.Error = WithPath(L"Error<br>Cannot open protocoll-file:<br>", oldLogPath) + L"<br>" +
                           Text_HtmlEscape(Os_LastErrorText());
            return result;
        }
        OldLogReader reader(file.get(), size.QuadPart);
        try {
            OldLogParser(reader, content, OldLog_OutputBudget(size.QuadPart)).Run(currentUser, acceptOtherUser);
        } catch (const Incompatible& e) {
            result.Error =
                WithPath(L"Error #" + std::wstring(e.Number) + L"<br>Incompatible protocoll-file:<br>", oldLogPath);
            return result;
        } catch (const ReadError& e) {
            result.Error = WithPath(L"Error<br>Damaged protocoll-file:<br>", oldLogPath) + L"<br>" +
                           Text_HtmlEscape(e.Text);
            return result;
        } catch (const TooMuchOutput& e) {
            result.Error = WithPath(L"Error<br>Damaged protocoll-file:<br>", oldLogPath) + L"<br>" +
                           L"its entries would make more than " + std::to_wstring(e.Budget) +
                           L" characters of log lines";
            return result;
        } catch (const Declined&) {
            return result;
        }
    }

    InstallationLog log;
    log.InstallTookMs = 0;
    log.FileCount = static_cast<int64_t>(content.Files.size());
    log.FileCountRenameOnReboot = 0;
    log.TotalBytes = content.TotalBytes;
    log.RegistryValues = static_cast<int64_t>(content.Registry.size());
    log.ImportedFromZQ4 = 1;
    log.DisplayNames = {OldLog_DisplayName(oldLogPath)};
    log.UninstallFullKeys = content.UninstallKeys;
    log.Registry = content.Registry;
    log.FilesAdded = content.Files;
    // The undo file first, so that the log is never there without the undo file its
    // [Registry] is made of; one left from an earlier log of this name would undo changes
    // this installation never made.
    const std::wstring undoPath = InstallLog_UndoFileOf(result.LogPath);
    if (File_Exists(undoPath)) ClearAttributes(undoPath);
    if (content.RegistryItemsKept) {
        DebugLine(L"SAVE regundofile " + undoPath);
        const std::wstring text = L"\xFEFF" + content.UndoText;
        if (!File_WriteReplacing(undoPath, text.data(), text.size() * sizeof(wchar_t))) {
            const std::wstring error = Os_LastErrorText();
            ::DeleteFileW(undoPath.c_str());
            result.Error = WithPath(L"Error<br>Cannot write registry-undo file:<br>", undoPath) + L"<br>" +
                           Text_HtmlEscape(error);
            return result;
        }
    } else if (File_Exists(undoPath) && !::DeleteFileW(undoPath.c_str())) {
        result.Error = WithPath(L"Error<br>Cannot remove the old registry-undo file:<br>", undoPath) + L"<br>" +
                       Text_HtmlEscape(Os_LastErrorText());
        return result;
    }
    if (File_Exists(result.LogPath)) ClearAttributes(result.LogPath);
    if (!InstallLog_Write(result.LogPath, log)) {
        result.Error = WithPath(L"Error<br>Cannot write installation log:<br>", result.LogPath) + L"<br>" +
                       Text_HtmlEscape(Os_LastErrorText());
        if (content.RegistryItemsKept) ::DeleteFileW(undoPath.c_str());
        return result;
    }
    result.Written = true;
    return result;
}

bool ImportOldLog(const std::wstring& oldLogPath, const std::wstring& logsFolder, const ImportOldLogDialogs& dialogs) {
    const OldLogAcceptUser ask = [&](const std::wstring& recordedUser) {
        return dialogs.AskYes &&
               dialogs.AskYes(MsgHtml_Format(MESSAGEHTML_UNINSTALL_ZQ5_SURETOIMPORT_WRONGUSER,
                                             {Path_FileNameOf(oldLogPath), recordedUser}));
    };
    const OldLogImportResult result = OldLog_Import(oldLogPath, logsFolder, Os_UserName(), ask);
    if (!result.Error.empty()) {
        DebugLine(L"*** ERROR: import of " + oldLogPath + L" failed");
        if (dialogs.ShowError) dialogs.ShowError(result.Error);
    }
    return result.Written;
}
