// Snapshot parts: made in memory and saved in one piece, read back with every length
// checked against the file, listed, compared and reported.
#include "nogui_Snapshots.h"

#include "ProjectMessages.h"
#include "UndeleteDLL.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "win_handles.h"
#include "work_context.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Compared as raw bytes. kMagicBytes covers the three characters without their zero; the two
// header bytes after them stay zero from the assign, and the reader requires that.
constexpr wchar_t kMagic[] = L"ZQ6";
constexpr size_t kMagicBytes = 6;
// Parts are kept in blocks of this size (a registry part alone holds tens of MB).
constexpr size_t kBlockBytes = size_t(4) << 20;
// A file part in memory is a run of entries, each whole in one block: a folder entry
// (kind, text) before the entries of the files in it (kind, size, name). A text is its
// character count (2 bytes) and its characters, one byte each when all are below 256 (as
// nearly all names are), else two; a size takes 7 bits a byte, low bits first. Memory a
// walk touches the first time costs more than the walk's own work on a large drive.
constexpr uint8_t kFolderEntry = 1;
// Entry kinds are bits of an entry's first byte, and kNarrowText can be added to either kind. The
// reader tests kFolderEntry by bit, so any kind byte with bit 1 set counts as a folder.
constexpr uint8_t kFileEntry = 2;
constexpr uint8_t kNarrowText = 4;
// Records made at a time on the way to the file (about half a MB).
constexpr size_t kRecordsPerPiece = 1024;

// memcpy stores are unaligned-tolerant and use the machine's byte order, which is little-endian on
// Windows.
void PutU16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, sizeof v); }
void PutU32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, sizeof v); }
void PutU64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, sizeof v); }
// True for an empty text too. One character above 0xFF makes the whole text take two bytes a
// character.
bool IsNarrow(std::wstring_view text) {
    for (wchar_t c : text)
        if (c > 0xFF) return false;
    return true;
}
// Two count bytes plus the characters: "abc" takes 5 bytes narrow and 8 wide.
size_t TextBytes(std::wstring_view text, bool narrow) { return 2 + text.size() * (narrow ? 1 : sizeof(wchar_t)); }
// Returns the byte after the text so that writes can be chained, as AddFile does with PutSize.
uint8_t* PutText(uint8_t* at, std::wstring_view text, bool narrow) {
    PutU16(at, static_cast<uint16_t>(text.size()));
    at += 2;
    if (!narrow) {
        std::memcpy(at, text.data(), text.size() * sizeof(wchar_t));
        return at + text.size() * sizeof(wchar_t);
    }
    for (wchar_t c : text) *at++ = static_cast<uint8_t>(c);
    return at;
}
// One byte per 7 bits: 127 takes 1 byte, 300 takes 2, and 2^63 takes 10.
size_t SizeBytes(uint64_t v) {
    size_t n = 1;
    for (; v >= 0x80; v >>= 7) ++n;
    return n;
}
// 300 (0x12C) is written as 0xAC (low 7 bits 0x2C plus the continue bit), then 0x02.
uint8_t* PutSize(uint8_t* at, uint64_t v) {
    for (; v >= 0x80; v >>= 7) *at++ = static_cast<uint8_t>(v | 0x80);
    *at++ = static_cast<uint8_t>(v);
    return at;
}
// Reverses PutSize, reading until a byte without the high bit: 0xAC, 0x02 gives 0x2C + (2 << 7) =
// 300.
const uint8_t* GetSize(const uint8_t* at, uint64_t& v) {
    v = 0;
    for (unsigned shift = 0;; shift += 7) {
        const uint8_t b = *at++;
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return at;
    }
}
uint16_t GetU16(const uint8_t* at) {
    uint16_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
uint32_t GetU32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
uint64_t GetU64(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// UTF-16 text of at most maxChars characters from a field, up to its first zero.
std::wstring FieldText(const uint8_t* at, size_t maxChars) {
    // All maxChars characters are copied first, so the field must hold that many. A field with no
    // zero keeps all of them.
    std::wstring text(maxChars, L'\0');
    std::memcpy(text.data(), at, maxChars * sizeof(wchar_t));
    text.resize(wcsnlen(text.c_str(), maxChars));
    return text;
}

// Any kind other than Files uses the registry record size.
size_t RecordSizeOf(TSnapshotPartKind kind) {
    return kind == TSnapshotPartKind::Files ? SNAPSHOT_FILE_RECORD_SIZE : SNAPSHOT_REG_RECORD_SIZE;
}

// Case-sensitive. Callers lower-case the text before comparing with the lower-case extensions.
bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// ---------------------------------------------------------------- part files

TSnapshotPart::TSnapshotPart(TSnapshotPartKind kind, const std::wstring& computerName) : kind_(kind) {
    // The header is zeroed, so unused bytes and the tail of the name field are zero. Layout: magic
    // at 0, version at 8, record and folder counts at 12 and 16 (filled in by Header), computer
    // name at 20.
    header_.assign(SNAPSHOT_HEADER_SIZE, 0);
    std::memcpy(header_.data(), kMagic, kMagicBytes);
    PutU32(header_.data() + 8, SNAPSHOT_FORMAT_VERSION);
    // A longer name is cut to SNAPSHOT_COMPUTERNAME_CHARS characters and written without a
    // terminating zero.
    const size_t chars = std::min(computerName.size(), SNAPSHOT_COMPUTERNAME_CHARS);
    std::memcpy(header_.data() + 20, computerName.data(), chars * sizeof(wchar_t));
}

// An entry never spans two blocks: if it does not fit the current block a new one is started, so
// PutRecords can walk each block by itself. The reserve keeps a block's data in place while it
// fills.
uint8_t* TSnapshotPart::Append(size_t size) {
    if (blocks_.empty() || blocks_.back().size() + size > kBlockBytes) {
        blocks_.emplace_back();
        blocks_.back().reserve(kBlockBytes);
    }
    std::vector<uint8_t>& block = blocks_.back();
    const size_t at = block.size();
    // New bytes are zero, which the fixed registry records rely on for their unused text bytes.
    block.resize(at + size, 0);
    return block.data() + at;
}

bool TSnapshotPart::AddFile(std::wstring_view path, uint64_t size) {
    // The folder keeps its trailing backslash: "C:\A\b.txt" gives folder "C:\A\" and name "b.txt".
    // A path with no backslash is all name.
    const size_t slash = path.rfind(L'\\');
    const size_t nameAt = slash == std::wstring_view::npos ? 0 : slash + 1;
    return AddFile(path.substr(0, nameAt), path.substr(nameAt), size);
}

bool TSnapshotPart::AddFile(std::wstring_view folder, std::wstring_view name, uint64_t size) {
    // A call on a registry part, or a path too long for the fixed record with its terminating
    // zero, adds nothing and returns false.
    if (kind_ != TSnapshotPartKind::Files || folder.size() + name.size() >= SNAPSHOT_PATH_CHARS) return false;
    // A folder entry is written only when the folder changes or the part is empty. Files of one
    // folder share it, but a folder that comes back later gets a new entry.
    if (folder != folder_ || blocks_.empty()) {
        folder_.assign(folder);
        const bool narrow = IsNarrow(folder);
        uint8_t* e = Append(1 + TextBytes(folder, narrow));
        e[0] = kFolderEntry | (narrow ? kNarrowText : 0);
        PutText(e + 1, folder, narrow);
    }
    // Narrowness is decided per text, so a wide folder can hold narrow names and the reverse.
    const bool narrow = IsNarrow(name);
    uint8_t* e = Append(1 + SizeBytes(size) + TextBytes(name, narrow));
    e[0] = kFileEntry | (narrow ? kNarrowText : 0);
    PutText(PutSize(e + 1, size), name, narrow);
    // Only file entries are records; folder entries never add to records_.
    ++records_;
    return true;
}

bool TSnapshotPart::AddRegistryValue(std::string_view ansiText, uint32_t dataSize, uint32_t byteSum) {
    // The text must leave at least one zero byte in its field. Append has already zeroed the rest.
    if (kind_ != TSnapshotPartKind::Registry || ansiText.size() >= SNAPSHOT_REG_TEXT_BYTES) return false;
    uint8_t* r = Append(SNAPSHOT_REG_RECORD_SIZE);
    std::memcpy(r, ansiText.data(), ansiText.size());
    // Registry record layout: text at 0, its length at 256, data size at 260, byte sum at 264. The
    // TSnapshotPartData readers use the same offsets.
    PutU32(r + 256, static_cast<uint32_t>(ansiText.size()));
    PutU32(r + 260, dataSize);
    PutU32(r + 264, byteSum);
    ++records_;
    return true;
}

// The counts go into a copy, so Header can be taken at any time and shows what has been added so
// far.
std::vector<uint8_t> TSnapshotPart::Header() const {
    std::vector<uint8_t> header = header_;
    PutU32(header.data() + 12, records_);
    PutU32(header.data() + 16, folders_);
    return header;
}

template <typename Sink>
bool TSnapshotPart::PutRecords(Sink&& sink) const {
    // Registry blocks already hold fixed records in file layout and are handed on as they are. The
    // first false from sink ends the output.
    if (kind_ == TSnapshotPartKind::Registry) {
        for (const auto& block : blocks_)
            if (!block.empty() && !sink(block.data(), block.size())) return false;
        return true;
    }
    // File records are made in a buffer of whole records that is handed on when full.
    std::vector<uint8_t> out(kRecordsPerPiece * SNAPSHOT_FILE_RECORD_SIZE);
    size_t used = 0;
    // The folder's text as it starts every record of its files.
    uint8_t folder[SNAPSHOT_PATH_CHARS * sizeof(wchar_t)] = {};
    size_t folderChars = 0;
    // Puts a text of the entry at the place in UTF-16; returns its character count.
    const auto getText = [](const uint8_t*& e, bool narrow, uint8_t* into) {
        const size_t chars = GetU16(e);
        e += 2;
        if (narrow) {
            for (size_t i = 0; i < chars; ++i) {
                into[2 * i] = e[i];
                into[2 * i + 1] = 0;
            }
            e += chars;
        } else {
            std::memcpy(into, e, chars * sizeof(wchar_t));
            e += chars * sizeof(wchar_t);
        }
        return chars;
    };
    for (const auto& block : blocks_) {
        for (const uint8_t* e = block.data(); e < block.data() + block.size();) {
            const uint8_t kind = *e++;
            const bool narrow = kind & kNarrowText;
            // A folder entry makes no record; it only changes the prefix used by the file entries
            // that follow.
            if (kind & kFolderEntry) {
                folderChars = getText(e, narrow, folder);
                continue;
            }
            uint8_t* r = out.data() + used;
            // Cleared first so the path ends in zeros and unused fields are zero.
            std::memset(r, 0, SNAPSHOT_FILE_RECORD_SIZE);
            std::memcpy(r, folder, folderChars * sizeof(wchar_t));
            uint64_t size = 0;
            e = GetSize(e, size);
            const size_t pathChars = folderChars + getText(e, narrow, r + folderChars * sizeof(wchar_t));
            // The length byte holds the path's character count, or 0 above 255. FileKey reads 0 as
            // "compare the whole path field".
            r[520] = pathChars > 255 ? 0 : static_cast<uint8_t>(pathChars);
            // File record layout: path at 0, length byte at 520, size at 528.
            PutU64(r + 528, size);
            used += SNAPSHOT_FILE_RECORD_SIZE;
            if (used == out.size()) {
                if (!sink(out.data(), used)) return false;
                used = 0;
            }
        }
    }
    // The last, partly filled buffer is handed on only when it holds records.
    return used == 0 || sink(out.data(), used);
}

std::vector<uint8_t> TSnapshotPart::Bytes() const {
    std::vector<uint8_t> bytes = Header();
    // The sink never fails here, so PutRecords' result is not needed.
    PutRecords([&bytes](const uint8_t* data, size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    });
    return bytes;
}

bool TSnapshotPart::Save(const std::wstring& path) const {
    // Beside the part, so that the replace stays on its volume; the old part stays until
    // the new one is complete.
    const std::wstring temp = path + L"." + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                              std::to_wstring(::GetTickCount64()) + L".new";
    bool written = false;
    {
        // Opened without sharing. The inner block closes the handle before MoveFileExW moves the
        // file.
        zq::unique_file file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file) return false;
        const auto write = [&](const uint8_t* data, size_t size) {
            DWORD done = 0;
            // A short write counts as a failure.
            return ::WriteFile(file.get(), data, static_cast<DWORD>(size), &done, nullptr) && done == size;
        };
        const std::vector<uint8_t> header = Header();
        // Flushed before the rename, so the part has its full length on disk when it takes its
        // name.
        written = write(header.data(), header.size()) && PutRecords(write) && ::FlushFileBuffers(file.get());
    }
    // MOVEFILE_WRITE_THROUGH returns only once the rename is on disk. On failure the temporary is
    // deleted and any older part keeps its place.
    if (written && ::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    ::DeleteFileW(temp.c_str());
    return false;
}

// A plain sum of the data bytes, compared along with the size to detect changed values. It is 0
// for empty data and for sizes the value buffer cannot hold.
uint32_t Snapshot_ByteSum(const uint8_t* data, uint32_t size) {
    if (size == 0 || size >= SNAPSHOT_VALUE_BUFFER) return 0;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum += data[i];
    return sum;
}

// At most SNAPSHOT_PATH_CHARS - 1 characters, stopping at the first zero.
std::wstring TSnapshotPartData::FilePath(uint32_t i) const { return FieldText(Record(i), SNAPSHOT_PATH_CHARS - 1); }
uint64_t TSnapshotPartData::FileSize(uint32_t i) const { return GetU64(Record(i) + 528); }
uint32_t TSnapshotPartData::RegTextLength(uint32_t i) const {
    // The stored length is capped at the text field size, so the text read never runs beyond that
    // field.
    return std::min<uint32_t>(GetU32(Record(i) + 256), SNAPSHOT_REG_TEXT_BYTES);
}
std::wstring TSnapshotPartData::RegText(uint32_t i) const {
    TLeftOutReason reason;
    return RegText(i, reason);
}
std::wstring TSnapshotPartData::RegText(uint32_t i, TLeftOutReason& reason) const {
    const char* text = reinterpret_cast<const char*>(Record(i));
    // strnlen also stops at a zero inside the stored length.
    return Snapshot_RegRecordShown(std::string_view(text, strnlen(text, RegTextLength(i))), reason);
}

// ---------------------------------------------------------------- registry record texts

namespace {

// "\", the reason's letter, 16 hex digits of the exact name's hash, "\".
constexpr size_t kLeftOutHashDigits = 16;
// 19 bytes: backslash, letter, 16 hex digits, backslash.
constexpr size_t kLeftOutHeader = 2 + kLeftOutHashDigits + 1;

// Every reason except NameHoldsBackslash is written as 'C', which Snapshot_RegRecordShown reads
// back as CodePage.
char LeftOutLetter(TLeftOutReason reason) { return reason == TLeftOutReason::NameHoldsBackslash ? 'B' : 'C'; }

// Hashes each UTF-16 unit as two bytes, low byte first. The exact wide name counts, not its
// code-page form.
uint64_t HashText(std::wstring_view text) {
    uint64_t h = 1469598103934665603ull;
    for (wchar_t c : text)
        for (int shift : {0, 8}) h = (h ^ ((static_cast<uint16_t>(c) >> shift) & 0xFF)) * 1099511628211ull;
    return h;
}

// Only upper-case digits, as the writer produces them.
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

} // namespace

// Returns the record text for "key\name": its code-page form when that names the value exactly,
// otherwise a marked text with the reason and a hash of the exact name. An empty result means the
// value is left out.
std::string Snapshot_RegRecordText(std::wstring_view keyPath, std::wstring_view valueName) {
    std::wstring text(keyPath);
    text += L'\\';
    text.append(valueName);
    // Too long for the field even at one byte per character, so the value is left out.
    if (text.size() >= SNAPSHOT_REG_TEXT_BYTES - 1) return {};
    bool lossless = false;
    std::string ansi = Text_ToAnsiCodePage(text, &lossless);
    TLeftOutReason reason = TLeftOutReason::None;
    // A zero ends the text for every reader: the name would be read as a shorter one.
    if (!lossless || text.find(L'\0') != std::wstring::npos) reason = TLeftOutReason::CodePage;
    else if (valueName.find(L'\\') != std::wstring_view::npos) reason = TLeftOutReason::NameHoldsBackslash;
    // A plain name whose code-page form still does not fit, because of multi-byte characters, is
    // left out.
    if (reason == TLeftOutReason::None) return ansi.size() < SNAPSHOT_REG_TEXT_BYTES ? ansi : std::string();

    // A name holding a backslash, for example, starts "\B", then 16 hex digits and "\", then the
    // shown text.
    std::string header = {'\\', LeftOutLetter(reason)};
    const uint64_t hash = HashText(text);
    // The most significant digit comes first.
    for (int shift = 60; shift >= 0; shift -= 4) header += "0123456789ABCDEF"[(hash >> shift) & 0xF];
    header += '\\';
    std::wstring shown = text;
    // A zero inside would end the text early for every reader, so it is shown as "?".
    std::replace(shown.begin(), shown.end(), L'\0', L'?');
    // What the field has room for, cut between characters.
    const size_t room = SNAPSHOT_REG_TEXT_BYTES - 1 - kLeftOutHeader;
    if (shown.size() > room) shown.resize(room);
    std::string shownAnsi = Text_ToAnsiCodePage(shown);
    while (shownAnsi.size() > room && !shown.empty()) {
        shown.pop_back();
        // After a low surrogate is removed, its high surrogate is dropped too, so no half pair is
        // converted.
        if (!shown.empty() && IS_HIGH_SURROGATE(shown.back())) shown.pop_back();
        shownAnsi = Text_ToAnsiCodePage(shown);
    }
    // Header plus shown text stays below SNAPSHOT_REG_TEXT_BYTES, as AddRegistryValue requires.
    return header + shownAnsi;
}

// Recognizes only the exact header form: backslash, 'B' or 'C', 16 upper-case hex digits,
// backslash. Any other text is shown unchanged with reason None.
std::wstring Snapshot_RegRecordShown(std::string_view recordText, TLeftOutReason& reason) {
    reason = TLeftOutReason::None;
    if (recordText.size() >= kLeftOutHeader && recordText[0] == '\\' && recordText[kLeftOutHeader - 1] == '\\' &&
        (recordText[1] == 'B' || recordText[1] == 'C') &&
        std::all_of(recordText.begin() + 2, recordText.begin() + 2 + kLeftOutHashDigits, IsUpperHex)) {
        reason = recordText[1] == 'B' ? TLeftOutReason::NameHoldsBackslash : TLeftOutReason::CodePage;
        recordText.remove_prefix(kLeftOutHeader);
    }
    // For a marked text this gives the shortened shown form, not the exact name.
    return Text_FromAnsiCodePage(recordText);
}

// None has no text and falls through to the empty result.
std::wstring Snapshot_LeftOutWhy(TLeftOutReason reason) {
    switch (reason) {
    case TLeftOutReason::NameHoldsBackslash: return MESSAGE_SNAPSHOTS_LEFTOUT_BACKSLASH;
    case TLeftOutReason::CodePage: return MESSAGE_SNAPSHOTS_LEFTOUT_CODEPAGE;
    case TLeftOutReason::LogSyntax: return MESSAGE_SNAPSHOTS_LEFTOUT_LOGSYNTAX;
    case TLeftOutReason::None: break;
    }
    return {};
}

std::wstring Snapshot_LeftOutText(TLeftOutReason reason) {
    if (reason == TLeftOutReason::None) return {};
    return Msg_Format(MESSAGE_SNAPSHOTS_LEFTOUT_REASON, {Snapshot_LeftOutWhy(reason)});
}
// Fixed offsets of a registry record, as written by AddRegistryValue.
uint32_t TSnapshotPartData::RegDataSize(uint32_t i) const { return GetU32(Record(i) + 260); }
uint32_t TSnapshotPartData::RegByteSum(uint32_t i) const { return GetU32(Record(i) + 264); }

// With headerOnly, only the header and the file length are checked, and Bytes holds just the
// header.
TSnapshotError Snapshot_ReadPart(const std::wstring& path, TSnapshotPartKind kind, TSnapshotPartData& out,
                                 bool headerOnly) {
    // Cleared at the start and on every failure, so out never keeps part of a failed read.
    out = TSnapshotPartData{};
    const auto fail = [&out](TSnapshotError e) {
        out = TSnapshotPartData{};
        return e;
    };
    // One handle for the header, the length and the records, which nobody may write while
    // it is open: the length checked is the length of what is read.
    zq::unique_file file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER length{};
    if (!file || !::GetFileSizeEx(file.get(), &length)) return fail(TSnapshotError::Missing);
    const uint64_t fileBytes = static_cast<uint64_t>(length.QuadPart);
    // Reads `size` bytes to `at`, in pieces that ReadFile can take.
    const auto read = [&file](uint8_t* at, uint64_t size) {
        // Pieces of 16 MB keep each request within a DWORD. A short read counts as a failure.
        constexpr DWORD kPiece = DWORD(16) << 20;
        while (size > 0) {
            const DWORD want = size < kPiece ? static_cast<DWORD>(size) : kPiece;
            DWORD got = 0;
            if (!::ReadFile(file.get(), at, want, &got, nullptr) || got != want) return false;
            at += got;
            size -= got;
        }
        return true;
    };
    out.RecordSize = RecordSizeOf(kind);
    out.Bytes.resize(SNAPSHOT_HEADER_SIZE);
    // A file shorter than a header is Truncated. A header that is long enough but cannot be read
    // counts as Missing.
    if (fileBytes < SNAPSHOT_HEADER_SIZE) return fail(TSnapshotError::Truncated);
    if (!read(out.Bytes.data(), SNAPSHOT_HEADER_SIZE)) return fail(TSnapshotError::Missing);
    const uint8_t* h = out.Bytes.data();
    // The two bytes after the magic must be zero.
    if (std::memcmp(h, kMagic, kMagicBytes) != 0 || h[6] != 0 || h[7] != 0) return fail(TSnapshotError::BadMagic);
    out.Version = GetU32(h + 8);
    if (out.Version != SNAPSHOT_FORMAT_VERSION) return fail(TSnapshotError::BadVersion);
    out.RecordCount = GetU32(h + 12);
    out.FolderCount = GetU32(h + 16);
    // The computer name field is read as 64 UTF-16 characters, up to its first zero.
    out.ComputerName = FieldText(h + 20, 64);
    // Records have one fixed size: a whole part ends exactly after the declared ones. In
    // 64 bits, so that a huge count cannot wrap round to a length that fits.
    const uint64_t wholeBytes = SNAPSHOT_HEADER_SIZE + uint64_t(out.RecordCount) * out.RecordSize;
    // A files part with 10 records, for example, must be exactly SNAPSHOT_HEADER_SIZE + 10 *
    // SNAPSHOT_FILE_RECORD_SIZE bytes long.
    if (fileBytes != wholeBytes) return fail(TSnapshotError::WrongLength);
    if (headerOnly) return TSnapshotError::None;
    // A part larger than this process can hold cannot be read (as one that does not open).
    if (wholeBytes > out.Bytes.max_size()) return fail(TSnapshotError::Missing);
    try {
        // A failed allocation throws and is reported as Missing.
        out.Bytes.resize(static_cast<size_t>(wholeBytes));
    } catch (const std::exception&) {
        return fail(TSnapshotError::Missing);
    }
    if (!read(out.Bytes.data() + SNAPSHOT_HEADER_SIZE, wholeBytes - SNAPSHOT_HEADER_SIZE))
        return fail(TSnapshotError::Missing);
    return TSnapshotError::None;
}

// ---------------------------------------------------------------- names and folders

bool Snapshot_NameIsValid(const std::wstring& name) {
    // Refuses a name of blanks only, control characters, and characters that file names cannot
    // hold.
    if (Text_Trim(name).empty()) return false;
    for (wchar_t c : name)
        if (c < 32 || std::wstring_view(L"*?:\\/|\"<>").find(c) != std::wstring_view::npos) return false;
    // The parts' names would lose a final dot or blank, and a device name opens the device.
    if (name.back() == L'.' || name.back() == L' ') return false;
    // The stem is the part before the first dot, upper-cased with trailing blanks removed: "con
    // .txt" gives "CON" and is refused.
    std::wstring stem = Text_Upper(name.substr(0, name.find(L'.')));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (stem == device) return false;
    // "COM1", "LPT9" and those ending in superscript 1, 2 or 3 are refused. "COM10" has a
    // five-character stem and passes.
    if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
        ((stem[3] >= L'0' && stem[3] <= L'9') || stem[3] == L'\u00B9' || stem[3] == L'\u00B2' || stem[3] == L'\u00B3'))
        return false;
    return true;
}

// Upper-cased and trimmed, because Snapshot_FolderIncluded searches for them as substrings of the
// upper-cased path.
std::vector<std::wstring> Snapshot_PrepareExclusions(const std::vector<std::wstring>& entries) {
    std::vector<std::wstring> out;
    for (const std::wstring& e : entries) {
        // An empty entry would be found in every path and leave the whole drive out.
        std::wstring upper = Text_Upper(Text_Trim(e));
        if (!upper.empty()) out.push_back(std::move(upper));
    }
    return out;
}

bool Snapshot_FolderIncluded(const std::wstring& folderPath, const std::vector<std::wstring>& upperExclusions) {
    const std::wstring upper = Text_Upper(folderPath);
    // The tests are substrings, not prefixes: an exclusion "TEMP" also leaves out "C:\ATTEMPT\". A
    // path containing "{ALL DELETED" is always left out.
    if (upper.find(L"{ALL DELETED") != std::wstring::npos) return false;
    for (const std::wstring& e : upperExclusions)
        if (upper.find(e) != std::wstring::npos) return false;
    return true;
}

// ---------------------------------------------------------------- walks

void Snapshot_WalkFolders(TSnapshotPart& part, const std::wstring& root,
                          const std::vector<std::wstring>& upperExclusions, WorkContext& work) {
    FileEnumCallback walk;
    walk.DotFiles = true;
    walk.DotFolders = true;
    // Returning false skips the folder and everything below it. A folder is counted and reported
    // when entered, and a stop request ends the walk there.
    walk.EnterFolder = [&](const std::wstring& folder) {
        if (!Snapshot_FolderIncluded(folder, upperExclusions)) return false;
        part.CountFolder();
        work.Report(part.RecordCount(), 0, folder);
        return !work.StopRequested();
    };
    walk.OnFile = [&](const std::wstring& folder, const WIN32_FIND_DATAW& d, LPARAM) {
        // The 64-bit size is built from its two halves.
        part.AddFile(folder, d.cFileName, (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
    };
    Folder_EnumerateFilesEx(walk, root, L"*", work);
}

namespace {

// Walks the engine's object tree recursively. path always ends in a backslash and is reset to its
// earlier length after each child, so one string serves the whole walk.
struct VolumeWalk {
    TSnapshotPart& part;
    const std::vector<std::wstring>& exclusions;
    WorkContext& work;
    std::wstring path;

    void Folder(const TUndeleteObject* folder) {
        // The exclusion test comes before counting, so an excluded folder and its contents add
        // nothing.
        if (work.StopRequested() || !Snapshot_FolderIncluded(path, exclusions)) return;
        part.CountFolder();
        work.Report(part.RecordCount(), 0, path);
        if (!folder->Children) return;
        const size_t base = path.size();
        for (uint32_t i = 0; i < folder->ChildCount; ++i) {
            const TUndeleteChild& child = folder->Children[i];
            if (!child.Name || !child.Name->Name || !child.Object) continue;
            // A false Step ends the listing of this folder.
            if (!work.Step()) return;
            const TUndeleteObject* object = child.Object;
            // Objects flagged as deleted are left out, so only existing files enter the part.
            if (object->Flags & UNDELETE_FLAG_DELETED) continue;
            path.resize(base);
            if (object->IsFolder) {
                path.append(child.Name->Name);
                path.push_back(L'\\');
                Folder(object);
            } else {
                // A file without streams is recorded with size 0.
                part.AddFile(path, child.Name->Name, object->Streams ? object->Streams->Size : 0);
            }
        }
        path.resize(base);
    }
};

// When the engine asks whether to stop, messages are pumped and the answer follows the work's stop
// request. Without a work context it never asks to stop.
int32_t WINAPI VolumeProgress(int32_t kind, int32_t, int32_t, void* userData) {
    auto* work = static_cast<WorkContext*>(userData);
    if (kind == UNDELETE_PROGRESS_ASKSTOP && work) work->PumpNow();
    return Undelete_ProgressAnswer(kind, work && work->StopRequested());
}

} // namespace

// Returns false when the engine cannot load, lacks a function, or cannot open or scan the volume.
// Create then walks the drive folder by folder.
bool Snapshot_WalkVolume(TSnapshotPart& part, const std::wstring& driveRoot, const std::wstring& engineFolder,
                         const std::vector<std::wstring>& upperExclusions, WorkContext& work) {
    UndeleteLibrary engine;
    if (!engine.Load(engineFolder)) return false;
    const TUNDELETE_EXPORT_TABLE* t = engine.Table();
    if (!t || !t->NewVolume || !t->OpenVolume || !t->NewScanner || !t->ScanVolume || !t->FreeScanner ||
        !t->CloseVolume || !t->FreeVolume)
        return false;
    const TUndeleteHandle volume = t->NewVolume();
    if (!volume) return false;
    bool scanned = false;
    if (engine.Table()->OpenVolume(volume, driveRoot.c_str())) {
        if (const TUndeleteHandle scanner = engine.Table()->NewScanner(volume)) {
            TUndeleteObject* root = nullptr;
            // scanned is set only when the scan delivers a root.
            if (engine.Table()->ScanVolume(scanner, UNDELETE_SCAN_EXISTING, &root, VolumeProgress, &work, 0) && root) {
                VolumeWalk walk{part, upperExclusions, work, driveRoot};
                walk.Folder(root);
                scanned = true;
            }
            // The scanner is freed before the volume is closed. The volume is closed and freed
            // even when opening failed.
            engine.Table()->FreeScanner(scanner);
        }
    }
    engine.Table()->CloseVolume(volume);
    engine.Table()->FreeVolume(volume);
    return scanned;
}

// Adds each value as "keyPath\name" relative to root; Compare_Registry puts the root name back. A
// key that cannot be opened adds nothing and is not counted.
void Snapshot_WalkRegistry(TSnapshotPart& part, HKEY root, const std::wstring& keyPath) {
    zq::unique_hkey key;
    if (::RegOpenKeyExW(root, keyPath.c_str(), 0, Reg_ViewAccess(KEY_READ), key.put()) != ERROR_SUCCESS) return;
    // The key is counted once opened, even if the query below fails.
    part.CountFolder();
    DWORD values = 0, subkeys = 0, longestValue = 0, longestSubkey = 0;
    if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values,
                           &longestValue, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    // Buffers are sized from the query. A name longer than that, added meanwhile, makes
    // RegEnumValueW fail and is skipped.
    std::wstring name(longestValue + 1, L'\0');
    uint8_t data[SNAPSHOT_VALUE_BUFFER];
    for (DWORD i = 0; i < values; ++i) {
        DWORD nameChars = static_cast<DWORD>(name.size());
        DWORD dataSize = sizeof data;
        // A value whose data does not fit the buffer (or that went meanwhile) is left out.
        if (::RegEnumValueW(key.get(), i, name.data(), &nameChars, nullptr, nullptr, data, &dataSize) != ERROR_SUCCESS)
            continue;
        const std::string text = Snapshot_RegRecordText(keyPath, std::wstring_view(name.data(), nameChars));
        // A value that cannot be recorded gives an empty text and is skipped.
        if (text.empty()) continue;
        part.AddRegistryValue(text, dataSize, Snapshot_ByteSum(data, dataSize));
    }
    std::wstring subkey(longestSubkey + 1, L'\0');
    for (DWORD i = 0; i < subkeys; ++i) {
        DWORD chars = static_cast<DWORD>(subkey.size());
        if (::RegEnumKeyExW(key.get(), i, subkey.data(), &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        // Opened by a name cut at its zero, it would be another key.
        if (std::wstring_view(subkey.data(), chars).find(L'\0') != std::wstring_view::npos) continue;
        // Depth-first: a key's values come before those of its subkeys.
        Snapshot_WalkRegistry(part, root, keyPath + L"\\" + std::wstring(subkey.data(), chars));
    }
}

// ---------------------------------------------------------------- the list

int Compare_Snapshots(const TTreeData_SnapShot& a, const TTreeData_SnapShot& b, int column) {
    // Three-way comparison for any numeric column.
    const auto num = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    switch (column) {
    // Names are compared on their upper-case forms, ordinally.
    case colSnapName: return Text_Upper(a.DisplayName).compare(Text_Upper(b.DisplayName));
    case colSnapDate: return num(a.Date, b.Date);
    case colSnapSize: return num(a.SnapShopSize, b.SnapShopSize);
    case colSnapComputer: return Text_Upper(a.ComputerName).compare(Text_Upper(b.ComputerName));
    case colSnapFiles: return num(a.count_Files, b.count_Files);
    case colSnapFolders: return num(a.count_Folders, b.count_Folders);
    case colSnapValues: return num(a.count_RegistryValues, b.count_RegistryValues);
    default: return 0;
    }
}

// Part paths come from the ".snapshot" file name: "A.snapshot" with ext gives "A" followed by ext.
// A name without that ending gets ext appended to the whole name.
std::wstring Snapshot_PartPath(const TTreeData_SnapShot& s, const wchar_t* ext) {
    std::wstring base = s.filename;
    if (EndsWith(Text_Lower(base), SNAPSHOT_EXT_FILES)) base.resize(base.size() - wcslen(SNAPSHOT_EXT_FILES));
    return base + ext;
}

// Only the three parts every snapshot has are required. The first one missing is returned.
std::wstring Snapshot_MissingPart(const TTreeData_SnapShot& s) {
    for (const wchar_t* ext : {SNAPSHOT_EXT_FILES, SNAPSHOT_EXT_MACHINE, SNAPSHOT_EXT_USERS}) {
        const std::wstring part = Snapshot_PartPath(s, ext);
        if (!File_Exists(part)) return part;
    }
    return {};
}

// Checks missing parts first, then each part's header and length. REG3 is checked only when
// present, and REG4 is not checked.
TCompareError Snapshot_CheckParts(const TTreeData_SnapShot& s) {
    if (std::wstring missing = Snapshot_MissingPart(s); !missing.empty())
        return {TSnapshotError::Missing, std::move(missing), s.DisplayName};
    for (const wchar_t* ext : {SNAPSHOT_EXT_FILES, SNAPSHOT_EXT_MACHINE, SNAPSHOT_EXT_USERS, SNAPSHOT_EXT_REG3}) {
        const std::wstring part = Snapshot_PartPath(s, ext);
        // Compared by pointer, which holds because ext comes from the same constants.
        if (ext == SNAPSHOT_EXT_REG3 && !File_Exists(part)) continue;
        const TSnapshotPartKind kind = ext == SNAPSHOT_EXT_FILES ? TSnapshotPartKind::Files : TSnapshotPartKind::Registry;
        TSnapshotPartData header;
        if (const TSnapshotError e = Snapshot_ReadPart(part, kind, header, true); e != TSnapshotError::None)
            return {e, part, s.DisplayName};
    }
    return {};
}

namespace {

// False for an empty text.
bool IsDigits(std::wstring_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// A part's name as the creation writes it: "<name><ext>", "<name><ext>.pending" (lower case).
bool EndsWithPartName(std::wstring_view lower, bool pendingToo) {
    for (const wchar_t* ext : {SNAPSHOT_EXT_FILES, SNAPSHOT_EXT_MACHINE, SNAPSHOT_EXT_USERS}) {
        const std::wstring end = ext;
        // The name must be longer than the extension, so a bare extension is not a part name.
        if (lower.size() > end.size() && lower.substr(lower.size() - end.size()) == end) return true;
        const std::wstring pending = end + SNAPSHOT_PENDING_SUFFIX;
        if (pendingToo && lower.size() > pending.size() && lower.substr(lower.size() - pending.size()) == pending)
            return true;
    }
    return false;
}

// The temporary file of TSnapshotPart::Save: "<part>.<process id>_<ticks>.new".
bool IsPartSaveTemp(std::wstring_view lower) {
    constexpr std::wstring_view kNew = L".new";
    if (lower.size() <= kNew.size() || lower.substr(lower.size() - kNew.size()) != kNew) return false;
    const std::wstring_view rest = lower.substr(0, lower.size() - kNew.size());
    // "a.snapshot.1234_5678.new" gives rest "a.snapshot.1234_5678" and stamp "1234_5678". Both
    // halves are digits and "a.snapshot" is a part name.
    const size_t dot = rest.rfind(L'.');
    if (dot == std::wstring_view::npos) return false;
    const std::wstring_view stamp = rest.substr(dot + 1);
    const size_t underscore = stamp.find(L'_');
    if (underscore == std::wstring_view::npos || !IsDigits(stamp.substr(0, underscore)) ||
        !IsDigits(stamp.substr(underscore + 1)))
        return false;
    // Temporaries of pending parts match as well.
    return EndsWithPartName(rest.substr(0, dot), true);
}

} // namespace

// The snapshots folder and the export file lie inside the program folder, and the engine is loaded
// from it.
TSnapshots::Places TSnapshots::Places::Product() {
    Places p;
    const std::wstring program = App_System().ProgramFolder;
    p.SnapshotsFolder = program + L"\\SnapShots";
    p.EngineFolder = program;
    p.ExportFile = program + L"\\SnapShotComparison_export.txt";
    p.ComputerName = Os_ComputerName();
    return p;
}

// Deletes files left by runs that did not finish: Save temporaries, pending parts, and registry
// parts without their ".snapshot". Returns how many were deleted; failed deletes are neither
// counted nor reported.
int TSnapshots::RemoveLeftovers() const {
    const std::wstring folder = places_.SnapshotsFolder + L"\\";
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW d;
    zq::unique_find find(::FindFirstFileW((folder + L"*").c_str(), &d));
    if (!find) return 0;
    do {
        // A link is nobody's part: neither it nor what it leads to is touched.
        if (d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        files.emplace_back(d.cFileName);
    } while (::FindNextFileW(find.get(), &d));
    // The search handle is closed before any file is deleted.
    find.reset();

    // Lower-cased once, so every test and the lookup below ignore case.
    std::vector<std::wstring> lowerNames;
    for (const std::wstring& f : files) lowerNames.push_back(Text_Lower(f));
    const auto has = [&lowerNames](const std::wstring& lower) {
        return std::find(lowerNames.begin(), lowerNames.end(), lower) != lowerNames.end();
    };
    int removed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::wstring& lower = lowerNames[i];
        // A ".pending" name counts as a leftover only when a part name comes before the suffix.
        bool leftover = IsPartSaveTemp(lower) ||
                        (EndsWith(lower, SNAPSHOT_PENDING_SUFFIX) && EndsWithPartName(lower, true));
        // The ".snapshot" part is written last: registry parts without it belong to a run
        // that did not end.
        for (const wchar_t* ext : {SNAPSHOT_EXT_MACHINE, SNAPSHOT_EXT_USERS})
            if (!leftover && EndsWith(lower, ext) && lower.size() > wcslen(ext) &&
                !has(lower.substr(0, lower.size() - wcslen(ext)) + SNAPSHOT_EXT_FILES))
                leftover = true;
        if (leftover && ::DeleteFileW((folder + files[i]).c_str())) ++removed;
    }
    return removed;
}

void TSnapshots::Read_Snapshots() {
    // Leftovers are removed only on this object's first read.
    if (!leftoversRemoved_) {
        leftoversRemoved_ = true;
        RemoveLeftovers();
    }
    Items.clear();
    WIN32_FIND_DATAW d;
    const std::wstring folder = places_.SnapshotsFolder + L"\\";
    zq::unique_find find(::FindFirstFileW((folder + L"*.snapshot").c_str(), &d));
    if (find) {
        do {
            if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            std::wstring name = d.cFileName;
            // "*.snapshot" also finds names whose short form matches; only the real extension counts.
            if (!EndsWith(Text_Lower(name), SNAPSHOT_EXT_FILES)) continue;
            TTreeData_SnapShot s;
            s.filename = folder + name;
            // DisplayName is the file name without the extension.
            s.DisplayName = name.substr(0, name.size() - wcslen(SNAPSHOT_EXT_FILES));
            s.Date = DateTime_FromFileTimeDos(d.ftLastWriteTime);
            // Counts only of whole parts: a damaged header's count may be anything.
            TSnapshotPartData header;
            // Only headers are read here: counts and computer name, not the records.
            const TSnapshotError filesError = Snapshot_ReadPart(s.filename, TSnapshotPartKind::Files, header, true);
            if (filesError == TSnapshotError::None) {
                s.count_Files = header.RecordCount;
                s.count_Folders = header.FolderCount;
                s.ComputerName = header.ComputerName;
            } else {
                s.FilesDamaged = true;
            }
            // The size sums every part present. Registry counts come from the registry parts other
            // than REG4.
            for (const wchar_t* ext : {SNAPSHOT_EXT_FILES, SNAPSHOT_EXT_MACHINE, SNAPSHOT_EXT_USERS, SNAPSHOT_EXT_REG3,
                                       SNAPSHOT_EXT_REG4}) {
                const std::wstring part = Snapshot_PartPath(s, ext);
                WIN32_FILE_ATTRIBUTE_DATA a;
                if (!::GetFileAttributesExW(part.c_str(), GetFileExInfoStandard, &a)) continue;
                s.SnapShopSize += (static_cast<uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
                if (ext == SNAPSHOT_EXT_FILES || ext == SNAPSHOT_EXT_REG4) continue;
                TSnapshotPartData reg;
                if (Snapshot_ReadPart(part, TSnapshotPartKind::Registry, reg, true) == TSnapshotError::None)
                    s.count_RegistryValues += reg.RecordCount;
                else
                    s.RegistryDamaged = true;
            }
            // A damaged registry part shows the snapshot with no registry values.
            if (s.RegistryDamaged) s.count_RegistryValues = 0;
            s.MissingPart = Snapshot_MissingPart(s);
            Items.push_back(std::move(s));
        } while (::FindNextFileW(find.get(), &d));
    }
    Sort();
}

void TSnapshots::Sort() {
    // A negative column keeps the directory order.
    if (SortColumn < 0) return;
    // stable_sort keeps the directory order among equal keys, in either direction.
    std::stable_sort(Items.begin(), Items.end(), [this](const TTreeData_SnapShot& a, const TTreeData_SnapShot& b) {
        const int c = Compare_Snapshots(a, b, SortColumn);
        return SortDescending ? c > 0 : c < 0;
    });
}

// Returns the first exact, case-sensitive match.
const TTreeData_SnapShot* TSnapshots::Find(const std::wstring& displayName) const {
    for (const auto& s : Items)
        if (s.DisplayName == displayName) return &s;
    return nullptr;
}

std::vector<const TTreeData_SnapShot*> TSnapshots::Selected() const {
    std::vector<const TTreeData_SnapShot*> out;
    for (const auto& s : Items)
        if (s.Selected) out.push_back(&s);
    return out;
}

bool TSnapshots::Exists(const std::wstring& name) const {
    // Only the ".snapshot" part decides whether a name is taken.
    return File_Exists(places_.SnapshotsFolder + L"\\" + name + SNAPSHOT_EXT_FILES);
}

std::vector<TSnapshots::RegistryTree> TSnapshots::UserTreesNow() const {
    // ".DEFAULT" always comes first. Well-known SIDs such as "S-1-5-18" (8 characters) are skipped
    // by the length test below.
    std::vector<RegistryTree> trees{{HKEY_USERS, L".DEFAULT", L"HKEY_USERS\\.DEFAULT"}};
    std::vector<std::wstring> names;
    Reg_GetKeyNames(HKEY_USERS, L"", names);
    // User SIDs and their "_Classes" keys; the short well-known SIDs are the system's own.
    for (const std::wstring& n : names)
        if (n.size() > 19) trees.push_back({HKEY_USERS, n, L"HKEY_USERS\\" + n});
    return trees;
}

// Walks every tree into the same part and then saves it. The result is Save's.
bool TSnapshots::WriteRegistryPart(TSnapshotPart& part, const std::vector<RegistryTree>& trees,
                                   const std::wstring& path, WorkContext& work) const {
    work.Report(0, 0, L"Registry : Preparing...");
    work.PumpNow();
    for (const RegistryTree& tree : trees) {
        work.Report(part.RecordCount(), 0, L"Registry : " + tree.Announce);
        work.PumpNow();
        Snapshot_WalkRegistry(part, tree.Root, tree.Path);
    }
    return part.Save(path);
}

// Order: check the name, then save the files part and both registry parts under pending names,
// then rename them with the files part last. Any failure removes what was written.
TSnapshots::TCreateResult TSnapshots::Create(const std::wstring& name, const CreateSettings& settings,
                                             WorkContext& work) {
    if (!Snapshot_NameIsValid(name)) return TCreateResult::InvalidName;
    if (Exists(name)) return TCreateResult::Exists;
    ::CreateDirectoryW(places_.SnapshotsFolder.c_str(), nullptr);
    const std::wstring base = places_.SnapshotsFolder + L"\\" + name;
    const auto pending = [&base](const wchar_t* ext) { return base + ext + SNAPSHOT_PENDING_SUFFIX; };
    // Pending parts are always deleted. Registry parts already under their final names are deleted
    // only when no ".snapshot" of this name exists, so a snapshot that appeared meanwhile keeps
    // its parts.
    const auto removeAll = [&] {
        for (const wchar_t* ext : {SNAPSHOT_EXT_FILES, SNAPSHOT_EXT_MACHINE, SNAPSHOT_EXT_USERS})
            ::DeleteFileW(pending(ext).c_str());
        // Registry parts that took their names already belong to no snapshot.
        if (!Exists(name))
            for (const wchar_t* ext : {SNAPSHOT_EXT_MACHINE, SNAPSHOT_EXT_USERS}) ::DeleteFileW((base + ext).c_str());
    };

    const std::vector<std::wstring> exclusions = Snapshot_PrepareExclusions(settings.Exclusions);
    {
        TSnapshotPart files(TSnapshotPartKind::Files, places_.ComputerName);
        for (const std::wstring& drive : settings.Drives) {
            // A stop keeps what was walked so far, and the part is still saved.
            if (work.StopRequested()) break;
            std::wstring root = drive;
            // "C:" becomes "C:\".
            if (!root.empty() && root.back() != L'\\') root += L'\\';
            work.Report(files.RecordCount(), 0, root);
            // The engine scans a volume in one go; a drive it cannot scan is walked folder by folder.
            const bool viaEngine = !settings.Alternate && root.size() == 3 &&
                                   Snapshot_WalkVolume(files, root, places_.EngineFolder, exclusions, work);
            if (!viaEngine) Snapshot_WalkFolders(files, root, exclusions, work);
        }
        if (!files.Save(pending(SNAPSHOT_EXT_FILES))) {
            removeAll();
            return TCreateResult::WriteFailed;
        }
    }
    // Trees set in places_ win. The defaults apply only with SystemRegistry and an empty list.
    std::vector<RegistryTree> machine = places_.MachineTrees, users = places_.UserTrees;
    if (places_.SystemRegistry) {
        if (machine.empty())
            for (const wchar_t* tree : {L"SOFTWARE", L"SYSTEM", L"HARDWARE"})
                machine.push_back({HKEY_LOCAL_MACHINE, tree, std::wstring(L"HKEY_LOCAL_MACHINE\\") + tree});
        if (users.empty()) users = UserTreesNow();
    }
    TSnapshotPart reg1(TSnapshotPartKind::Registry, places_.ComputerName);
    TSnapshotPart reg2(TSnapshotPartKind::Registry, places_.ComputerName);
    if (!WriteRegistryPart(reg1, machine, pending(SNAPSHOT_EXT_MACHINE), work) ||
        !WriteRegistryPart(reg2, users, pending(SNAPSHOT_EXT_USERS), work)) {
        removeAll();
        return TCreateResult::WriteFailed;
    }
    // Every part is complete: the ".snapshot" part, by which the list finds the snapshot,
    // takes its name last and never replaces one that appeared meanwhile.
    const auto takeName = [&](const wchar_t* ext, DWORD flags) {
        return ::MoveFileExW(pending(ext).c_str(), (base + ext).c_str(), flags | MOVEFILE_WRITE_THROUGH) != FALSE;
    };
    // Registry parts replace files of their own name, but the files part is renamed with flags 0
    // and fails if a ".snapshot" appeared meanwhile. removeAll then leaves that snapshot's
    // registry parts, since Exists is true.
    if (!takeName(SNAPSHOT_EXT_MACHINE, MOVEFILE_REPLACE_EXISTING) ||
        !takeName(SNAPSHOT_EXT_USERS, MOVEFILE_REPLACE_EXISTING) || !takeName(SNAPSHOT_EXT_FILES, 0)) {
        removeAll();
        return TCreateResult::WriteFailed;
    }
    return TCreateResult::Created;
}

// Deletes every part present. Returns false if any delete failed; absent parts are not a failure.
bool TSnapshots::Delete(const TTreeData_SnapShot& s) const {
    bool all = true;
    for (const wchar_t* ext :
         {SNAPSHOT_EXT_FILES, SNAPSHOT_EXT_MACHINE, SNAPSHOT_EXT_USERS, SNAPSHOT_EXT_REG3, SNAPSHOT_EXT_REG4}) {
        const std::wstring part = Snapshot_PartPath(s, ext);
        if (File_Exists(part) && !::DeleteFileW(part.c_str())) all = false;
    }
    return all;
}

// ---------------------------------------------------------------- comparison

namespace {

// The records of snapshot 2 that no record of snapshot 1 has matched yet, in file order.
// The search is the one of a list walked from its head: the first remaining record with
// the same key. Because both snapshots come from the same walk order the head matches
// nearly always; when it does not, a hash of the keys finds the first remaining match.
template <typename Key>
class RemainingList {
public:
    RemainingList(uint32_t count, Key key) : alive_(count, true), key_(std::move(key)), count_(count) {}

    // The index of the first remaining record equal to `probe` (a record of snapshot 1);
    // `examined` counts the candidates whose quick test passed.
    template <typename Probe>
    int64_t Take(const Probe& probe, uint64_t& examined) {
        while (head_ < count_ && !alive_[head_]) ++head_;
        if (head_ >= count_) return -1;
        // The head is tried first, at no index cost. When both snapshots list the same objects in
        // the same order, every probe matches here.
        if (key_.QuickEqual(head_, probe)) {
            ++examined;
            if (key_.Equal(head_, probe)) return Remove(head_);
        }
        // The index is built at the first miss from the records alive then. Records taken later
        // stay in it and are skipped through alive_.
        if (!indexed_) BuildIndex();
        const uint64_t hash = key_.ProbeHash(probe);
        // lower_bound on (hash, 0) finds the first entry of that hash. Entries of one hash are
        // sorted by record index, so the first alive equal one is the first remaining in file
        // order.
        auto at = std::lower_bound(index_.begin(), index_.end(), std::pair<uint64_t, uint32_t>{hash, 0});
        for (; at != index_.end() && at->first == hash; ++at) {
            const uint32_t i = at->second;
            if (!alive_[i] || !key_.QuickEqual(i, probe)) continue;
            ++examined;
            if (key_.Equal(i, probe)) return Remove(i);
        }
        return -1;
    }
    // After all probes, the records still alive are those only in snapshot 2.
    bool Alive(uint32_t i) const { return alive_[i]; }

private:
    int64_t Remove(uint32_t i) {
        alive_[i] = false;
        return i;
    }
    void BuildIndex() {
        indexed_ = true;
        // Sorted (hash, record) pairs: one allocation, and records of one hash stay in file order.
        index_.reserve(count_);
        // Records already taken at the head before indexing are left out of the index.
        for (uint32_t i = 0; i < count_; ++i)
            if (alive_[i]) index_.emplace_back(key_.Hash(i), i);
        std::sort(index_.begin(), index_.end());
    }

    std::vector<bool> alive_;
    Key key_;
    uint32_t count_;
    uint32_t head_ = 0;
    bool indexed_ = false;
    std::vector<std::pair<uint64_t, uint32_t>> index_;
};

// Continues from h, so HashRecord can chain several fields into one hash.
uint64_t HashBytes(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// A file record's key: the length byte, the drive letter and the path from its fourth
// character over length - 3 characters (all 260 for the length byte 0 of long paths).
struct FileKey {
    const TSnapshotPartData& data;
    // Length 0 and 255 or more mean the whole path field.
    static size_t Chars(uint8_t length) { return length == 0 || length >= 255 ? SNAPSHOT_PATH_CHARS : length; }
    // Bytes after the first three characters: length 10 gives (10 - 3) * 2 = 14 bytes, starting at
    // byte 6.
    static size_t TailBytes(uint8_t length) { return Chars(length) > 3 ? (Chars(length) - 3) * 2 : 0; }
    struct Probe {
        const uint8_t* record;
    };
    bool QuickEqual(uint32_t i, const Probe& p) const {
        const uint8_t* r = data.Record(i);
        // Same length byte and same bytes of the first character, the drive letter.
        return r[520] == p.record[520] && r[0] == p.record[0] && r[1] == p.record[1];
    }
    bool Equal(uint32_t i, const Probe& p) const {
        const uint8_t* r = data.Record(i);
        // Byte-exact and so case-sensitive: "C:\A" and "C:\a" are different objects. The ":\"
        // after the letter is not compared.
        return std::memcmp(r + 6, p.record + 6, TailBytes(r[520])) == 0;
    }
    static uint64_t HashRecord(const uint8_t* r) {
        // Covers the bytes that QuickEqual and Equal compare, so equal records always hash equal.
        uint64_t h = HashBytes(r, 2);
        h = HashBytes(r + 520, 1, h);
        return HashBytes(r + 6, TailBytes(r[520]), h);
    }
    uint64_t Hash(uint32_t i) const { return HashRecord(data.Record(i)); }
    uint64_t ProbeHash(const Probe& p) const { return HashRecord(p.record); }
};

// A registry record's key: the text length and that many text bytes.
struct RegKey {
    const TSnapshotPartData& data;
    struct Probe {
        const uint8_t* record;
        uint32_t length;
    };
    bool QuickEqual(uint32_t i, const Probe& p) const { return data.RegTextLength(i) == p.length; }
    // Byte-exact, so case-sensitive.
    bool Equal(uint32_t i, const Probe& p) const { return std::memcmp(data.Record(i), p.record, p.length) == 0; }
    uint64_t Hash(uint32_t i) const {
        const uint32_t n = data.RegTextLength(i);
        // The length seeds the hash.
        return HashBytes(data.Record(i), n, n);
    }
    uint64_t ProbeHash(const Probe& p) const { return HashBytes(p.record, p.length, p.length); }
};

// Reads both whole parts. An error names the part and the snapshot that failed.
TCompareError ReadBoth(const TTreeData_SnapShot& s1, const TTreeData_SnapShot& s2, const std::wstring& p1,
                       const std::wstring& p2, TSnapshotPartKind kind, TSnapshotPartData& d1, TSnapshotPartData& d2) {
    if (const TSnapshotError e = Snapshot_ReadPart(p1, kind, d1); e != TSnapshotError::None)
        return {e, p1, s1.DisplayName};
    if (const TSnapshotError e = Snapshot_ReadPart(p2, kind, d2); e != TSnapshotError::None)
        return {e, p2, s2.DisplayName};
    return {};
}

constexpr uint32_t kReportEvery = 256;

} // namespace

// Objects found only in snapshot 2 are added, those only in snapshot 1 are removed. With
// FLAG_LIST_ONLY_ADDED_OBJECTS, only added ones are listed.
TCompareError Compare_Files(const TTreeData_SnapShot& SnapShot1, const TTreeData_SnapShot& SnapShot2,
                            std::vector<CompareNode>& nodes, TCompareCounters& counters,
                            bool FLAG_LIST_ONLY_ADDED_OBJECTS, WorkContext& work) {
    // A stop before starting returns no error and no nodes.
    if (work.StopRequested()) return {};
    // Every part of both, before the first record is compared: a damaged registry part
    // found after the files would waste the whole file comparison.
    for (const TTreeData_SnapShot* s : {&SnapShot1, &SnapShot2})
        if (TCompareError e = Snapshot_CheckParts(*s)) return e;
    TSnapshotPartData d1, d2;
    if (TCompareError e = ReadBoth(SnapShot1, SnapShot2, SnapShot1.filename, SnapShot2.filename,
                                   TSnapshotPartKind::Files, d1, d2))
        return e;
    RemainingList<FileKey> remaining(d2.RecordCount, FileKey{d2});
    for (uint32_t i = 0; i < d1.RecordCount; ++i) {
        const int64_t match = remaining.Take(FileKey::Probe{d1.Record(i)}, counters.CompareCount);
        if (match >= 0) {
            // Same path with another size counts as changed. A file of the same size counts as
            // unchanged whatever its content.
            if (!FLAG_LIST_ONLY_ADDED_OBJECTS && d1.FileSize(i) != d2.FileSize(static_cast<uint32_t>(match))) {
                nodes.push_back({d1.FilePath(i), kindChanged, 0});
                ++counters.ChangedCount;
            }
        } else if (!FLAG_LIST_ONLY_ADDED_OBJECTS) {
            nodes.push_back({d1.FilePath(i), kindRemoved, 0});
            ++counters.RemovedCount;
        }
        if (i % kReportEvery == 0) work.Report(i, d1.RecordCount);
        // A stop returns no error and keeps the nodes found so far. Added objects are then not
        // listed.
        if (!work.Step()) return {};
    }
    for (uint32_t i = 0; i < d2.RecordCount; ++i)
        if (remaining.Alive(i)) {
            // Added file nodes carry their size; changed and removed nodes carry 0.
            nodes.push_back({d2.FilePath(i), kindAdded, d2.FileSize(i)});
            ++counters.AddedCount;
        }
    return {};
}

std::wstring Snapshot_RegistryRootName(const wchar_t* FileExtension) {
    // Any extension other than the users part goes under HKEY_LOCAL_MACHINE.
    return std::wstring(FileExtension) == SNAPSHOT_EXT_USERS ? L"HKEY_USERS\\" : L"HKEY_LOCAL_MACHINE\\";
}

TCompareError Compare_Registry(const wchar_t* FileExtension, const TTreeData_SnapShot& SnapShot1,
                               const TTreeData_SnapShot& SnapShot2, std::vector<CompareNode>& nodes,
                               TCompareCounters& counters, bool FLAG_LIST_ONLY_ADDED_OBJECTS, WorkContext& work) {
    if (work.StopRequested()) return {};
    const std::wstring p1 = Snapshot_PartPath(SnapShot1, FileExtension);
    const std::wstring p2 = Snapshot_PartPath(SnapShot2, FileExtension);
    // Every snapshot has its ".reg1" and ".reg2": without them it would compare as "no change".
    const std::wstring ext = FileExtension;
    if (ext == SNAPSHOT_EXT_MACHINE || ext == SNAPSHOT_EXT_USERS) {
        if (!File_Exists(p1)) return {TSnapshotError::Missing, p1, SnapShot1.DisplayName};
        if (!File_Exists(p2)) return {TSnapshotError::Missing, p2, SnapShot2.DisplayName};
    }
    // An optional part missing in either snapshot compares as no change.
    if (!File_Exists(p1) || !File_Exists(p2)) return {};
    TSnapshotPartData d1, d2;
    if (TCompareError e = ReadBoth(SnapShot1, SnapShot2, p1, p2, TSnapshotPartKind::Registry, d1, d2)) return e;
    const std::wstring rootName = Snapshot_RegistryRootName(FileExtension);
    RemainingList<RegKey> remaining(d2.RecordCount, RegKey{d2});
    for (uint32_t i = 0; i < d1.RecordCount; ++i) {
        const int64_t match =
            remaining.Take(RegKey::Probe{d1.Record(i), d1.RegTextLength(i)}, counters.CompareCount);
        if (match >= 0) {
            const auto m = static_cast<uint32_t>(match);
            if (!FLAG_LIST_ONLY_ADDED_OBJECTS &&
                (d1.RegDataSize(i) != d2.RegDataSize(m) || d1.RegByteSum(i) != d2.RegByteSum(m))) {
                TLeftOutReason reason;
                std::wstring text = d1.RegText(i, reason);
                // The reason travels with the node, so SnapshotLog_CanWrite leaves marked values
                // out of the log.
                nodes.push_back({rootName + text, kindChanged, 0, reason});
                ++counters.ChangedCount;
            }
        } else if (!FLAG_LIST_ONLY_ADDED_OBJECTS) {
            TLeftOutReason reason;
            std::wstring text = d1.RegText(i, reason);
            nodes.push_back({rootName + text, kindRemoved, 0, reason});
            ++counters.RemovedCount;
        }
        if (i % kReportEvery == 0) work.Report(i, d1.RecordCount);
        if (!work.Step()) return {};
    }
    for (uint32_t i = 0; i < d2.RecordCount; ++i)
        if (remaining.Alive(i)) {
            TLeftOutReason reason;
            std::wstring text = d2.RegText(i, reason);
            // Added values carry their data size.
            nodes.push_back({rootName + text, kindAdded, d2.RegDataSize(i), reason});
            ++counters.AddedCount;
        }
    return {};
}

// Compares the dates of the ".snapshot" files' last writes.
bool Snapshot_TakenBefore(const TTreeData_SnapShot& a, const TTreeData_SnapShot& b) { return a.Date < b.Date; }

// A file path starts with "X:\"; registry paths start with "HKEY_".
bool CompareNode_IsFile(const CompareNode& n) { return n.Path.size() >= 3 && n.Path[1] == L':' && n.Path[2] == L'\\'; }

// Tab 0 and any unknown tab show every node.
bool CompareNode_VisibleOnTab(const CompareNode& n, int tab) {
    switch (tab) {
    case 1: return CompareNode_IsFile(n);
    case 2: return !CompareNode_IsFile(n);
    case 3: return n.Kind == kindAdded;
    case 4: return n.Kind == kindRemoved;
    case 5: return n.Kind == kindChanged;
    default: return true;
    }
}

std::wstring Snapshot_DateTimeText(TDateTime value) {
    SYSTEMTIME st;
    if (!DateTime_ToSystemTime(value, st)) return {};
    // The buffers are zeroed, so a failed format leaves an empty text.
    wchar_t date[128] = {}, time[128] = {};
    ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 128);
    ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 128);
    return std::wstring(date) + L" " + time;
}

bool Snapshot_ExportCompareReport(const std::wstring& file, const TTreeData_SnapShot& Data1,
                                  const TTreeData_SnapShot& Data2, const std::vector<CompareNode>& nodes,
                                  TDateTime now) {
    // An empty comparison writes no report and still counts as success.
    if (nodes.empty()) {
        // A report of an earlier comparison would be taken for this one's.
        ::DeleteFileW(file.c_str());
        return true;
    }
    // Written in the ANSI code page, replacing any earlier file.
    const std::string text = Text_ToAnsiCodePage(Snapshot_CompareReport(Data1, Data2, nodes, now));
    return File_WriteReplacing(file, text.data(), text.size());
}

// Only visible nodes are counted and listed, per kind in node order. Left-out ones show their
// reason after the path.
std::wstring Snapshot_CompareReport(const TTreeData_SnapShot& Data1, const TTreeData_SnapShot& Data2,
                                    const std::vector<CompareNode>& nodes, TDateTime now) {
    std::wstring out;
    const auto line = [&out](const std::wstring& text) { out += text + L"\r\n"; };
    line(L"Report created: " + Snapshot_DateTimeText(now));
    line(L"Compare Snapshot: " + Data1.DisplayName + L" (" + Snapshot_DateTimeText(Data1.Date) + L")");
    line(L"Compare with Snapshot: " + Data2.DisplayName + L" (" + Snapshot_DateTimeText(Data2.Date) + L")");
    line(L"");
    const std::pair<const wchar_t*, int> sections[] = {
        {L"Objects added: ", kindAdded}, {L"Objects removed: ", kindRemoved}, {L"Objects changed: ", kindChanged}};
    for (const auto& [heading, kind] : sections) {
        size_t count = 0;
        for (const CompareNode& n : nodes)
            if (n.Visible && n.Kind == kind) ++count;
        line(heading + std::to_wstring(count));
        for (const CompareNode& n : nodes)
            if (n.Visible && n.Kind == kind)
                line(n.LeftOut == TLeftOutReason::None ? n.Path : n.Path + L" (" + Snapshot_LeftOutText(n.LeftOut) + L")");
        line(L"");
    }
    return out;
}
