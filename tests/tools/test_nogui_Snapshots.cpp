// Snapshots over temp folders and scratch keys: the part files byte by byte, damaged parts
// refused or cut to what they hold, both file walks (dot folders, exclusions, a link
// loop), registry values of every type and size, creation and its failures, and the
// comparison with its counters and report.
#include "nogui_Snapshots.h"

#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "link_test_support.h"
#include "snapshot_damage_support.h"
#include "standins/standins_test_support.h"
#include "support/running_process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// Reads the whole file through the program's own reader and returns it as uint8_t, the type the
// byte checks below compare against.
std::vector<uint8_t> ReadBytes(const std::wstring& path) {
    std::vector<BYTE> bytes;
    File_ReadAllBytes(path, bytes);
    return {bytes.begin(), bytes.end()};
}

// Writes raw bytes through the string-based helper. A std::string holds zeros and any byte value,
// so damaged parts reach disk exactly as built.
bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    return zqtest::write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Reads a 32-bit header field in the machine's byte order. memcpy avoids an unaligned pointer read
// at offsets such as 12 or 16.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Reads a fixed-width UTF-16 field and cuts it at its first zero. For example, the 64-unit
// computer name field holding 63 'N's and a terminator gives 63 characters.
std::wstring Utf16At(const std::vector<uint8_t>& b, size_t at, size_t chars) {
    std::wstring s(chars, L'\0');
    std::memcpy(s.data(), b.data() + at, chars * 2);
    s.resize(wcsnlen(s.c_str(), chars));
    return s;
}

// Collects the paths as a set, so the walk tests compare contents regardless of the order the walk
// met the files in.
std::set<std::wstring> FilePaths(const TSnapshotPartData& d) {
    std::set<std::wstring> out;
    for (uint32_t i = 0; i < d.RecordCount; ++i) out.insert(d.FilePath(i));
    return out;
}

// Same as FilePaths for registry record texts; two records with equal text would count once here.
std::set<std::wstring> RegTexts(const TSnapshotPartData& d) {
    std::set<std::wstring> out;
    for (uint32_t i = 0; i < d.RecordCount; ++i) out.insert(d.RegText(i));
    return out;
}

// Round-trips a part through disk. It saves to the fixed part.bin, overwriting any earlier one in
// the folder, and reads it back. A failed save or read is flagged as a test failure, but whatever
// was read is still returned.
TSnapshotPartData Parse(TSnapshotPart& part, TSnapshotPartKind kind, const TempDir& dir) {
    const std::wstring path = dir / L"part.bin";
    EXPECT_TRUE(part.Save(path));
    TSnapshotPartData d;
    EXPECT_EQ(Snapshot_ReadPart(path, kind, d), TSnapshotError::None);
    return d;
}

} // namespace

// ---------------------------------------------------------------- part files

TEST(SnapshotParts, HeaderHoldsMagicVersionCountsAndAComputerNameOfAtMost63Characters) {
    // A 70-character computer name goes in; the header keeps only 63 of its characters.
    TempDir dir;
    TSnapshotPart part(TSnapshotPartKind::Files, std::wstring(70, L'N'));
    part.CountFolder();
    part.CountFolder();
    ASSERT_TRUE(part.AddFile(L"C:\\a.txt", 5));
    ASSERT_TRUE(part.Save(dir / L"p.snapshot"));
    const auto b = ReadBytes(dir / L"p.snapshot");
    ASSERT_EQ(b.size(), SNAPSHOT_HEADER_SIZE + SNAPSHOT_FILE_RECORD_SIZE);
    // The header layout checked here: the magic as three UTF-16 units at byte 0, two zero bytes at
    // 6, version 1 at 8, the record count at 12 and the folder count at 16 (from the two
    // CountFolder calls). The name field starts at byte 20 and is 64 units wide, so records start
    // at byte 148.
    EXPECT_EQ(Utf16At(b, 0, 3), L"ZQ6");
    EXPECT_EQ(b[6] | b[7], 0);
    EXPECT_EQ(U32(b, 8), 1u);
    EXPECT_EQ(U32(b, 12), 1u);
    EXPECT_EQ(U32(b, 16), 2u);
    EXPECT_EQ(Utf16At(b, 20, 64), std::wstring(63, L'N'));
}

TEST(SnapshotParts, FileRecordsKeepPathsBelow260CharactersWithTheLengthByteOfTheirForm) {
    TempDir dir;
    struct Case {
        size_t chars;
        bool recorded;
        uint8_t lengthByte;
    };
    // Path lengths around the limits. Up to 255 characters the length byte holds the length. Paths
    // of 256 to 259 characters are still recorded, but with length byte 0 because the length no
    // longer fits a byte. A path of 260 characters is refused.
    const Case cases[] = {{10, true, 10}, {255, true, 255}, {256, true, 0}, {259, true, 0}, {260, false, 0}};
    TSnapshotPart part(TSnapshotPartKind::Files, L"PC");
    std::vector<std::wstring> recorded;
    for (const Case& c : cases) {
        // "C:\" plus c.chars - 3 x's gives a path of exactly c.chars characters. The size passed
        // equals that length, so each record can be matched to its case.
        const std::wstring path = L"C:\\" + std::wstring(c.chars - 3, L'x');
        EXPECT_EQ(part.AddFile(path, c.chars), c.recorded) << c.chars;
        if (c.recorded) recorded.push_back(path);
    }
    const TSnapshotPartData d = Parse(part, TSnapshotPartKind::Files, dir);
    ASSERT_EQ(d.RecordCount, recorded.size());
    // Only the last case is refused, so record i still lines up with cases[i].
    for (uint32_t i = 0; i < d.RecordCount; ++i) {
        EXPECT_EQ(d.FilePath(i), recorded[i]);
        EXPECT_EQ(d.FileLengthByte(i), cases[i].lengthByte);
        EXPECT_EQ(d.FileSize(i), cases[i].chars);
    }
}

TEST(SnapshotParts, FileRecordsComeOutByteForByteWhateverTheirNamesSizesAndFolderOrder) {
    TempDir dir;
    struct Case {
        std::wstring path;
        uint64_t size;
    };
    // The cases cover names in ASCII, Latin-1, Cyrillic and CJK, and sizes from 0 through values
    // above 32 bits up to UINT64_MAX. There is also a path without a folder and one of 259
    // characters, and the order returns to a folder met earlier.
    const Case cases[] = {
        {L"C:\\a\\b.txt", 0},
        {L"C:\\a\\c.txt", 127},
        {L"C:\\d\\e", 128},
        {L"C:\\a\\back.txt", (uint64_t(1) << 32) | 5},  // a folder met again
        {L"C:\\a\\\u00e9t\u00e9.txt", 300},               // Latin-1 letters
        {L"C:\\a\\\u0416x.txt", 16383},                   // a wider one in a known folder
        {L"C:\\\u65e5\u672c\\\u540d.txt", UINT64_MAX},
        {L"C:\\\u65e5\u672c\\plain", 1},
        {L"nofolder", 7},
        {L"C:\\" + std::wstring(256, L'\u00fc'), 2},
    };
    TSnapshotPart part(TSnapshotPartKind::Files, L"PC");
    std::vector<uint8_t> expected(SNAPSHOT_HEADER_SIZE);
    for (const Case& c : cases) {
        ASSERT_TRUE(part.AddFile(c.path, c.size));
        // Builds the record expected for each case: the path as UTF-16 from byte 0, the length
        // byte at 520 (0 when over 255) and the 64-bit size at 528, with every other byte zero.
        std::vector<uint8_t> r(SNAPSHOT_FILE_RECORD_SIZE, 0);
        std::memcpy(r.data(), c.path.data(), c.path.size() * 2);
        r[520] = c.path.size() > 255 ? 0 : static_cast<uint8_t>(c.path.size());
        std::memcpy(r.data() + 528, &c.size, 8);
        expected.insert(expected.end(), r.begin(), r.end());
    }
    // The folder and the name apart give the same record.
    ASSERT_TRUE(part.AddFile(std::wstring_view(L"C:\\z\\"), L"two.bin", 9));
    // A folder of 5 characters plus a name of 255 makes 260, the length the plain AddFile refuses.
    // The split form refuses it too and adds no record.
    EXPECT_FALSE(part.AddFile(std::wstring_view(L"C:\\z\\"), std::wstring(255, L'n'), 9));
    const TSnapshotPartData d = Parse(part, TSnapshotPartKind::Files, dir);
    ASSERT_EQ(d.RecordCount, std::size(cases) + 1);
    EXPECT_EQ(d.FilePath(d.RecordCount - 1), L"C:\\z\\two.bin");
    EXPECT_EQ(d.FileSize(d.RecordCount - 1), 9u);
    // The saved records are compared with the header zeroed on both sides. The last record, added
    // by the folder-and-name call, is cut off because expected has nothing for it.
    std::vector<uint8_t> saved(d.Bytes.begin(), d.Bytes.end());
    saved.resize(expected.size());
    std::fill(saved.begin(), saved.begin() + SNAPSHOT_HEADER_SIZE, 0);
    EXPECT_TRUE(saved == expected);
    // The part's bytes in memory match the file, header included.
    EXPECT_EQ(part.Bytes(), std::vector<uint8_t>(d.Bytes.begin(), d.Bytes.end()));
}

TEST(SnapshotParts, APartLargerThanOneBlockOfMemoryIsSavedWhole) {
    TempDir dir;
    TSnapshotPart part(TSnapshotPartKind::Files, L"PC");
    constexpr uint32_t count = 9000;  // 4.8 MB of records
    for (uint32_t i = 0; i < count; ++i) ASSERT_TRUE(part.AddFile(L"C:\\f\\" + std::to_wstring(i), i));
    const TSnapshotPartData d = Parse(part, TSnapshotPartKind::Files, dir);
    ASSERT_EQ(d.RecordCount, count);
    EXPECT_EQ(d.Bytes.size(), SNAPSHOT_HEADER_SIZE + count * SNAPSHOT_FILE_RECORD_SIZE);
    // Besides the first and last records, two neighbouring records well inside the part are
    // checked for their path and size.
    for (uint32_t i : {0u, 7824u, 7825u, count - 1}) {
        EXPECT_EQ(d.FilePath(i), L"C:\\f\\" + std::to_wstring(i));
        EXPECT_EQ(d.FileSize(i), i);
    }
    EXPECT_EQ(part.Bytes(), std::vector<uint8_t>(d.Bytes.begin(), d.Bytes.end()));
}

// Snapshot_ByteSum adds the bytes of data under 1024 bytes and gives 0 from 1024 bytes on. So 1, 2
// and 3 sum to 6, 1023 ones sum to 1023, 1024 ones give 0, and a null buffer of length 0 gives 0.
TEST(SnapshotParts, ByteSumIsKeptForDataBelow1024Bytes) {
    const uint8_t three[] = {1, 2, 3};
    EXPECT_EQ(Snapshot_ByteSum(three, 3), 6u);
    const std::vector<uint8_t> big(1024, 1);
    EXPECT_EQ(Snapshot_ByteSum(big.data(), 1024), 0u);
    EXPECT_EQ(Snapshot_ByteSum(big.data(), 1023), 1023u);
    EXPECT_EQ(Snapshot_ByteSum(nullptr, 0), 0u);
}

// A part as every version of the format writes it, made byte by byte: the header, then
// two records of the kind's fixed size.
std::vector<uint8_t> HandMadePart(TSnapshotPartKind kind) {
    // The header by hand: magic, version 1, 2 records, 7 folders, and the name OLDPC (5 units, 10
    // bytes) at byte 20; everything else stays zero.
    std::vector<uint8_t> b(SNAPSHOT_HEADER_SIZE, 0);
    std::memcpy(b.data(), L"ZQ6", 6);
    const uint32_t version = 1, records = 2, folders = 7;
    std::memcpy(b.data() + 8, &version, 4);
    std::memcpy(b.data() + 12, &records, 4);
    std::memcpy(b.data() + 16, &folders, 4);
    std::memcpy(b.data() + 20, L"OLDPC", 10);
    for (uint32_t i = 0; i < records; ++i) {
        // A file record: path at 0, length byte at 520 and size at 528, with sizes 100 and 101.
        if (kind == TSnapshotPartKind::Files) {
            std::vector<uint8_t> r(SNAPSHOT_FILE_RECORD_SIZE, 0);
            const std::wstring path = L"C:\\old\\" + std::to_wstring(i) + L".txt";
            std::memcpy(r.data(), path.data(), path.size() * 2);
            r[520] = static_cast<uint8_t>(path.size());
            const uint64_t size = 100 + i;
            std::memcpy(r.data() + 528, &size, 8);
            b.insert(b.end(), r.begin(), r.end());
        } else {
            // A registry record: ANSI text at 0, its length at 256, the data size at 260 and the
            // byte sum at 264. The sums 10 and 11 tell the two records apart.
            std::vector<uint8_t> r(SNAPSHOT_REG_RECORD_SIZE, 0);
            const std::string text = "SOFTWARE\\Old\\v" + std::to_string(i);
            std::memcpy(r.data(), text.data(), text.size());
            const uint32_t length = static_cast<uint32_t>(text.size()), size = 4, sum = 10 + i;
            std::memcpy(r.data() + 256, &length, 4);
            std::memcpy(r.data() + 260, &size, 4);
            std::memcpy(r.data() + 264, &sum, 4);
            b.insert(b.end(), r.begin(), r.end());
        }
    }
    return b;
}

// A part is read only when its length is its header and exactly the records it declares:
// cut short, with a count no file holds, or with bytes after its records it is refused,
// with nothing of it kept, and the list's header reading refuses it just the same. A
// whole part made as earlier versions made it reads back record for record.
TEST(SnapshotParts, APartIsReadOnlyWhenItHoldsExactlyTheRecordsItDeclares) {
    // Every case runs for both part kinds, whose records differ in size.
    TempDir dir;
    for (const TSnapshotPartKind kind : {TSnapshotPartKind::Files, TSnapshotPartKind::Registry}) {
        const bool files = kind == TSnapshotPartKind::Files;
        SCOPED_TRACE(files ? "files part" : "registry part");
        const size_t record = files ? SNAPSHOT_FILE_RECORD_SIZE : SNAPSHOT_REG_RECORD_SIZE;
        const std::vector<uint8_t> good = HandMadePart(kind);
        ASSERT_EQ(good.size(), SNAPSHOT_HEADER_SIZE + 2 * record);
        // Changes only the declared count at byte 12 and leaves the bytes alone, so the length and
        // the count disagree.
        const auto withCount = [&good](uint32_t count) {
            std::vector<uint8_t> b = good;
            std::memcpy(b.data() + 12, &count, 4);
            return b;
        };
        const auto cut = [&good](size_t keep) { return std::vector<uint8_t>(good.begin(), good.begin() + keep); };
        std::vector<uint8_t> junk = good;
        junk.insert(junk.end(), size_t(1) << 20, 'J');
        std::vector<uint8_t> oneByteMore = good;
        oneByteMore.push_back(0);
        // A complete header that declares no records, which must read as a valid part.
        std::vector<uint8_t> noRecords = cut(SNAPSHOT_HEADER_SIZE);
        std::memset(noRecords.data() + 12, 0, 4);
        struct Case {
            const char* what;
            std::vector<uint8_t> bytes;
            TSnapshotError error;
        };
        // How the errors split: a file shorter than the header is Truncated (147 bytes is one
        // short of it). A whole header whose file length is not the header plus count times the
        // record size is WrongLength.
        const Case cases[] = {
            {"empty", {}, TSnapshotError::Truncated},
            {"cut inside the magic", cut(4), TSnapshotError::Truncated},
            {"cut after the count", cut(16), TSnapshotError::Truncated},
            {"cut inside the computer name", cut(147), TSnapshotError::Truncated},
            {"cut to the header", cut(SNAPSHOT_HEADER_SIZE), TSnapshotError::WrongLength},
            {"cut inside the first record", cut(SNAPSHOT_HEADER_SIZE + 100), TSnapshotError::WrongLength},
            {"cut after the first record", cut(SNAPSHOT_HEADER_SIZE + record), TSnapshotError::WrongLength},
            {"cut inside the last record", cut(good.size() - 1), TSnapshotError::WrongLength},
            {"a count of 0xFFFFFFFF", withCount(0xFFFFFFFFu), TSnapshotError::WrongLength},
            {"a count one too high", withCount(3), TSnapshotError::WrongLength},
            {"a count one too low", withCount(1), TSnapshotError::WrongLength},
            // 2 + 2^30 registry records (2 + 2^29 file records) are the two records' length
            // plus a multiple of 4 GB: a length counted in 32 bits would match the file.
            {"a count whose length wraps round in 32 bits", withCount(files ? 0x20000002u : 0x40000002u),
             TSnapshotError::WrongLength},
            {"1 MB after the records", junk, TSnapshotError::WrongLength},
            {"one byte after the records", oneByteMore, TSnapshotError::WrongLength},
            {"whole, without records", noRecords, TSnapshotError::None},
            {"whole", good, TSnapshotError::None},
        };
        const std::wstring path = dir / L"part.bin";
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(WriteBytes(path, c.bytes));
            // The header-only read must refuse the same files with the same error, since a header
            // read alone could still disagree with the file's length.
            for (const bool headerOnly : {false, true}) {
                TSnapshotPartData d;
                EXPECT_EQ(Snapshot_ReadPart(path, kind, d, headerOnly), c.error) << "header only: " << headerOnly;
                // A refused part leaves the output empty, so no caller gets a partial count or
                // partial bytes.
                if (c.error != TSnapshotError::None) {
                    EXPECT_EQ(d.RecordCount, 0u);
                    EXPECT_TRUE(d.Bytes.empty());
                }
            }
        }

        ASSERT_TRUE(WriteBytes(path, good));
        TSnapshotPartData d;
        ASSERT_EQ(Snapshot_ReadPart(path, kind, d), TSnapshotError::None);
        ASSERT_EQ(d.RecordCount, 2u);
        EXPECT_EQ(d.FolderCount, 7u);
        EXPECT_EQ(d.ComputerName, L"OLDPC");
        // The whole file is kept, header included.
        EXPECT_EQ(d.Bytes, good);
        for (uint32_t i = 0; i < 2; ++i) {
            if (files) {
                EXPECT_EQ(d.FilePath(i), L"C:\\old\\" + std::to_wstring(i) + L".txt");
                EXPECT_EQ(d.FileSize(i), 100u + i);
            } else {
                EXPECT_EQ(d.RegText(i), L"SOFTWARE\\Old\\v" + std::to_wstring(i));
                EXPECT_EQ(d.RegByteSum(i), 10u + i);
            }
        }
        // A header-only read still reports the declared count but keeps only the header's bytes.
        TSnapshotPartData header;
        ASSERT_EQ(Snapshot_ReadPart(path, kind, header, true), TSnapshotError::None);
        EXPECT_EQ(header.RecordCount, 2u);
        EXPECT_EQ(header.Bytes.size(), SNAPSHOT_HEADER_SIZE);
    }
}

TEST(SnapshotParts, ForeignOrUnreadablePartsAreRefusedAndTextLengthsStayInTheirField) {
    TempDir dir;
    // Two values in a registry part whose bytes are then altered one field at a time.
    TSnapshotPart part(TSnapshotPartKind::Registry, L"PC");
    ASSERT_TRUE(part.AddRegistryValue("SOFTWARE\\A\\x", 4, 10));
    ASSERT_TRUE(part.AddRegistryValue("SOFTWARE\\A\\y", 4, 11));
    const std::vector<uint8_t> good = part.Bytes();

    std::vector<uint8_t> bytes = good;
    // A text length beyond its field reads no further than the field.
    const uint32_t longText = 5000;
    // Byte 148 starts the first record, so this sets its text length field to 5000. The reader
    // caps it at the 256-byte field, and the text still reads correctly.
    std::memcpy(bytes.data() + 148 + 256, &longText, 4);
    ASSERT_TRUE(WriteBytes(dir / L"lying.reg1", bytes));
    TSnapshotPartData d;
    ASSERT_EQ(Snapshot_ReadPart(dir / L"lying.reg1", TSnapshotPartKind::Registry, d), TSnapshotError::None);
    EXPECT_EQ(d.RecordCount, 2u);
    EXPECT_EQ(d.RegTextLength(0), 256u);
    EXPECT_EQ(d.RegText(0), L"SOFTWARE\\A\\x");

    bytes = good;
    // A changed first magic byte gives BadMagic, version 2 gives BadVersion, and a file that does
    // not exist gives Missing.
    bytes[0] = 'X';
    ASSERT_TRUE(WriteBytes(dir / L"magic.reg1", bytes));
    EXPECT_EQ(Snapshot_ReadPart(dir / L"magic.reg1", TSnapshotPartKind::Registry, d), TSnapshotError::BadMagic);
    bytes = good;
    bytes[8] = 2;
    ASSERT_TRUE(WriteBytes(dir / L"version.reg1", bytes));
    EXPECT_EQ(Snapshot_ReadPart(dir / L"version.reg1", TSnapshotPartKind::Registry, d), TSnapshotError::BadVersion);
    EXPECT_EQ(Snapshot_ReadPart(dir / L"none.reg1", TSnapshotPartKind::Registry, d), TSnapshotError::Missing);
}

// ---------------------------------------------------------------- names and exclusions

TEST(SnapshotNames, OnlyNamesAFileCanCarryAreAccepted) {
    // Names are refused for characters Windows forbids in file names, for being blank or empty,
    // for a tab, for a trailing dot, and for device names such as CON, com1, LPT9 or nul with an
    // extension. COM10 is not a device name and passes.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"Before setup", true}, {L"v1.2 (test)", true}, {L"a:b", false},   {L"   ", false}, {L"", false},
        {L"a*b", false},         {L"a?b", false},        {L"a\\b", false},  {L"a/b", false}, {L"a|b", false},
        {L"a\"b", false},        {L"a<b", false},        {L"a>b", false},   {L"CON", false}, {L"nul.txt", false},
        {L"com1", false},        {L"LPT9", false},       {L"COM10", true},  {L"name.", false}, {L"tab\there", false},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(Snapshot_NameIsValid(name), valid) << name;
}

TEST(SnapshotExclusions, EntriesMatchAnywhereInAnyCaseAndEmptyEntriesAreIgnored) {
    // Entries are trimmed and upper-cased, and blank ones are dropped, leaving only TEMP. A folder
    // is then left out when an entry occurs anywhere in its path, at any depth. The deleted-files
    // folder is left out even when there are no entries.
    const auto list = Snapshot_PrepareExclusions({L"", L"   ", L" temp "});
    ASSERT_EQ(list, std::vector<std::wstring>{L"TEMP"});
    EXPECT_FALSE(Snapshot_FolderIncluded(L"C:\\Windows\\Temp\\", list));
    EXPECT_FALSE(Snapshot_FolderIncluded(L"C:\\Temp\\sub\\deeper\\", list));
    EXPECT_TRUE(Snapshot_FolderIncluded(L"C:\\Windows\\", list));
    EXPECT_FALSE(Snapshot_FolderIncluded(L"C:\\{all deleted files}\\", {}));
    EXPECT_TRUE(Snapshot_FolderIncluded(L"C:\\", {}));
}

// ---------------------------------------------------------------- walks

class SnapshotWalk : public ::testing::Test {
protected:
    TempDir dir;
    std::wstring root;

    // The tree holds a top file, a dot file, a nested folder pair, a dot folder with a file, the
    // excluded folder with a file, and an empty folder.
    void SetUp() override {
        root = dir.path() + L"\\";
        for (const wchar_t* folder : {L"a", L"a\\b", L".config", L"SkipMe", L"empty"})
            ASSERT_TRUE(::CreateDirectoryW((dir / folder).c_str(), nullptr));
        for (const auto& [file, bytes] : std::vector<std::pair<const wchar_t*, std::string>>{
                 {L"top.txt", "12345"}, {L".dotfile", "1"}, {L"a\\one.bin", "xx"}, {L"a\\b\\two.bin", "xyz"},
                 {L".config\\settings.ini", "[x]"}, {L"SkipMe\\skipped.tmp", "t"}})
            ASSERT_TRUE(zqtest::write_file(dir / file, bytes));
    }

    // Every file except the one under SkipMe, dot names included.
    std::set<std::wstring> Expected() const {
        std::set<std::wstring> out;
        for (const wchar_t* f : {L"top.txt", L".dotfile", L"a\\one.bin", L"a\\b\\two.bin", L".config\\settings.ini"})
            out.insert(dir / f);
        return out;
    }
};

TEST_F(SnapshotWalk, FolderWalkRecordsDotFoldersAndLeavesExcludedFoldersOut) {
    TSnapshotPart part(TSnapshotPartKind::Files, L"PC");
    WorkContext work = WorkContext::Unattended();
    Snapshot_WalkFolders(part, root, Snapshot_PrepareExclusions({L"", L"\\SKIPME"}), work);
    const TSnapshotPartData d = Parse(part, TSnapshotPartKind::Files, dir);
    EXPECT_EQ(FilePaths(d), Expected());
    // The root, a, a\b, .config and empty.
    EXPECT_EQ(d.FolderCount, 5u);
    // top.txt was written with 5 bytes, and its record carries that size.
    for (uint32_t i = 0; i < d.RecordCount; ++i)
        if (d.FilePath(i) == dir / L"top.txt") {
            EXPECT_EQ(d.FileSize(i), 5u);
        }
}

TEST_F(SnapshotWalk, ALinkLoopIsNotFollowed) {
    zqtest::LinkMaker links;
    // A link inside a\b points back at the root. The walk still gives each file once, so it did
    // not go round the loop.
    ASSERT_TRUE(links.make(dir / L"a\\b\\loop", dir.path()));
    TSnapshotPart part(TSnapshotPartKind::Files, L"PC");
    WorkContext work = WorkContext::Unattended();
    Snapshot_WalkFolders(part, root, Snapshot_PrepareExclusions({L"\\SKIPME"}), work);
    const TSnapshotPartData d = Parse(part, TSnapshotPartKind::Files, dir);
    EXPECT_EQ(FilePaths(d), Expected());
}

TEST_F(SnapshotWalk, AFolderIsNoVolumeForTheEngineAndNothingIsRecordedThrough) {
    TSnapshotPart part(TSnapshotPartKind::Files, L"PC");
    WorkContext work = WorkContext::Unattended();
    // A plain folder is not a volume. The walk fails whether the engine folder is the test output
    // folder or an empty folder with no library, and it counts neither files nor folders.
    EXPECT_FALSE(Snapshot_WalkVolume(part, root, zqtest::out_dir(), {}, work));
    // Without the library the same.
    EXPECT_FALSE(Snapshot_WalkVolume(part, root, dir / L"empty", {}, work));
    EXPECT_EQ(part.RecordCount(), 0u);
    EXPECT_EQ(part.FolderCount(), 0u);
}

TEST(SnapshotRegistry, ValuesOfEveryTypeAreRecordedWithTheirSizeAndSum) {
    ScratchKey key;
    const std::wstring base = key.path();
    // Writes raw data of the given type below the scratch key, or into a subkey when sub is not
    // empty; any failed write stops the test.
    const auto put = [&](const std::wstring& sub, const std::wstring& name, DWORD type, const std::vector<uint8_t>& data) {
        ASSERT_TRUE(Reg_WriteValue(HKEY_CURRENT_USER, sub.empty() ? base : base + L"\\" + sub, name, data.data(),
                                   static_cast<DWORD>(data.size()), type));
    };
    const std::vector<uint8_t> sz{'a', 0, 0, 0};
    put(L"", L"none", REG_NONE, {});
    put(L"", L"sz", REG_SZ, sz);
    put(L"", L"expand", REG_EXPAND_SZ, sz);
    put(L"", L"binary", REG_BINARY, {1, 2, 3});
    put(L"", L"dword", REG_DWORD, {1, 0, 0, 0});
    put(L"", L"bigendian", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1});
    put(L"", L"multi", REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0});
    put(L"", L"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0});
    put(L"", L"link", REG_LINK, {'x', 0});
    put(L"", L"resources", REG_RESOURCE_LIST, {9});
    put(L"", L"", REG_SZ, sz);  // the default value
    put(L"", L"exact1024", REG_BINARY, std::vector<uint8_t>(1024, 1));
    // The 2000-byte value and the value with a 16000-character name are missing from the expected
    // set below, so the walk records neither of them.
    put(L"", L"big2000", REG_BINARY, std::vector<uint8_t>(2000, 1));
    put(L"", std::wstring(16000, L'n'), REG_DWORD, {1, 0, 0, 0});
    put(L"sub\\deeper", L"nested", REG_DWORD, {2, 0, 0, 0});

    TSnapshotPart part(TSnapshotPartKind::Registry, L"PC");
    Snapshot_WalkRegistry(part, HKEY_CURRENT_USER, base);
    TempDir dir;
    const TSnapshotPartData d = Parse(part, TSnapshotPartKind::Registry, dir);
    // Three keys were walked: the scratch key, sub, and sub\deeper.
    EXPECT_EQ(d.FolderCount, 3u);
    std::set<std::wstring> expected;
    for (const wchar_t* n : {L"none", L"sz", L"expand", L"binary", L"dword", L"bigendian", L"multi", L"qword", L"link",
                             L"resources", L"", L"exact1024"})
        expected.insert(base + L"\\" + n);
    // The nested value is named by its full subkey path below the base.
    expected.insert(base + L"\\sub\\deeper\\nested");
    EXPECT_EQ(RegTexts(d), expected);
    for (uint32_t i = 0; i < d.RecordCount; ++i) {
        const std::wstring t = d.RegText(i);
        // Each record's stored text length equals the length of its text.
        EXPECT_EQ(d.RegTextLength(i), t.size());
        if (t == base + L"\\binary") {
            EXPECT_EQ(d.RegDataSize(i), 3u);
            EXPECT_EQ(d.RegByteSum(i), 6u);
        }
        if (t == base + L"\\exact1024") {
            EXPECT_EQ(d.RegDataSize(i), 1024u);
            // 1024 bytes of ones sum to 0, following the ByteSum rule tested above.
            EXPECT_EQ(d.RegByteSum(i), 0u);
        }
        if (t == base + L"\\none") {
            EXPECT_EQ(d.RegDataSize(i), 0u);
        }
    }
}

// Characters the system's code page cannot carry, each turned into the same one there: CJK
// ones, or, where the code page is UTF-8, halves of surrogate pairs.
std::vector<std::wstring> LossyCharacters() {
    // A pair qualifies when its first character changes on the round trip through the code page
    // and both characters come back as the same text. With no match the list is empty, and the
    // test using it stops.
    for (const std::vector<std::wstring>& pair :
         {std::vector<std::wstring>{L"\u4E2D", L"\u4E2E"},
          std::vector<std::wstring>{std::wstring(1, static_cast<wchar_t>(0xD800)), std::wstring(1, static_cast<wchar_t>(0xDC00))}})
        if (Text_FromAnsiCodePage(Text_ToAnsiCodePage(pair[0])) != pair[0] &&
            Text_FromAnsiCodePage(Text_ToAnsiCodePage(pair[0])) == Text_FromAnsiCodePage(Text_ToAnsiCodePage(pair[1])))
            return pair;
    return {};
}

// A record's "key\name" text is split at its last "\" by whoever reads it, and names the
// code page changes come back as other names: such values are recorded as left out, with
// their reason, and each still matches itself alone from one snapshot to the next.
TEST(SnapshotRegistry, ValuesARecordCannotNameExactlyAreRecordedAsLeftOutWithTheirReason) {
    const std::vector<std::wstring> lossy = LossyCharacters();
    ASSERT_EQ(lossy.size(), 2u);
    // What the comparison shows in place of a lossy character.
    const std::wstring shown = Text_FromAnsiCodePage(Text_ToAnsiCodePage(lossy[0]));
    ScratchKey key;
    const std::wstring base = key.path();
    struct Case {
        std::wstring subkey, name;
        TLeftOutReason reason;
        std::wstring text;  // as the comparison shows it
    };
    // The cases cover plain and default names, names holding a backslash, and lossy characters in
    // a value name or in a subkey name. The two a + lossy cases show as the same text.
    const Case cases[] = {
        {L"", L"plain", TLeftOutReason::None, base + L"\\plain"},
        {L"", L"", TLeftOutReason::None, base + L"\\"},
        {L"", L"sub\\victim", TLeftOutReason::NameHoldsBackslash, base + L"\\sub\\victim"},
        {L"", L"\\", TLeftOutReason::NameHoldsBackslash, base + L"\\\\"},
        {L"", L"a" + lossy[0], TLeftOutReason::CodePage, base + L"\\a" + shown},
        {L"", L"a" + lossy[1], TLeftOutReason::CodePage, base + L"\\a" + shown},
        {L"", L"b" + lossy[0] + L"\\x", TLeftOutReason::CodePage, base + L"\\b" + shown + L"\\x"},
        {lossy[0] + L"key", L"v", TLeftOutReason::CodePage, base + L"\\" + shown + L"key\\v"},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, c.subkey.empty() ? base : base + L"\\" + c.subkey, c.name, L"1"));

    TSnapshotPart part(TSnapshotPartKind::Registry, L"PC");
    Snapshot_WalkRegistry(part, HKEY_CURRENT_USER, base);
    TempDir dir;
    const TSnapshotPartData d = Parse(part, TSnapshotPartKind::Registry, dir);
    // A multiset, because two cases share their shown text and reason and a set would fold them
    // into one.
    std::multiset<std::pair<std::wstring, TLeftOutReason>> found, expected;
    std::set<std::string> records;
    for (uint32_t i = 0; i < d.RecordCount; ++i) {
        TLeftOutReason reason;
        found.insert({d.RegText(i, reason), reason});
        // The raw record texts go into a set. All eight turn out distinct, even where their shown
        // texts are equal.
        records.insert(std::string(reinterpret_cast<const char*>(d.Record(i)), d.RegTextLength(i)));
    }
    for (const Case& c : cases) expected.insert({c.text, c.reason});
    EXPECT_EQ(found, expected);
    // Two names the code page shows alike are two records all the same.
    EXPECT_EQ(records.size(), std::size(cases));
    for (const Case& c : cases) {
        const std::wstring keyPath = c.subkey.empty() ? base : base + L"\\" + c.subkey;
        // The record text for a key and name is the same on each call, so a left-out value still
        // matches itself from one snapshot to the next.
        EXPECT_EQ(Snapshot_RegRecordText(keyPath, c.name), Snapshot_RegRecordText(keyPath, c.name));
        if (c.reason == TLeftOutReason::None) {
            // For an ordinary value, the record text is the key path and the name converted to the
            // code page.
            EXPECT_EQ(Snapshot_RegRecordText(keyPath, c.name), Text_ToAnsiCodePage(keyPath + L"\\" + c.name))
                << "an ordinary record keeps the format's text";
        }
    }

    // A zero in a name (the native API allows one) would end the text early: left out. A name
    // as long as the record allows is cut to the field and still told apart; a longer one
    // is not recorded at all.
    TLeftOutReason reason;
    // The zero in the name shows as ? and is given reason CodePage.
    EXPECT_EQ(Snapshot_RegRecordShown(Snapshot_RegRecordText(base, std::wstring(L"run\0x", 5)), reason),
              base + L"\\run?x");
    EXPECT_EQ(reason, TLeftOutReason::CodePage);
    const std::wstring longKey(200, L'k');
    // A key of 200 characters plus 51 lossy characters. The text is cut to stay below
    // SNAPSHOT_REG_TEXT_BYTES, yet two names that differ only in their last character still give
    // different texts, and the shown text starts with the key.
    const std::string cut1 = Snapshot_RegRecordText(longKey, std::wstring(50, lossy[0][0]) + L"1");
    const std::string cut2 = Snapshot_RegRecordText(longKey, std::wstring(50, lossy[0][0]) + L"2");
    EXPECT_LT(cut1.size(), SNAPSHOT_REG_TEXT_BYTES);
    EXPECT_NE(cut1, cut2);
    EXPECT_EQ(Snapshot_RegRecordShown(cut1, reason).substr(0, 200), longKey);
    EXPECT_EQ(reason, TLeftOutReason::CodePage);
    // A plain name of 55 characters makes 200 + 1 + 55 = 256 characters, and the empty result
    // means no record.
    EXPECT_TRUE(Snapshot_RegRecordText(longKey, std::wstring(55, L'n')).empty());
}

// ---------------------------------------------------------------- creation

class SnapshotStore : public ::testing::Test {
protected:
    TempDir dir;
    ScratchKey key;
    TSnapshots::Places places;
    TSnapshots::CreateSettings settings;

    // Both registry trees lie in the scratch key with one value each, the system registry stays
    // out, and the only drive is a folder holding one 3-byte file.
    void SetUp() override {
        places.SnapshotsFolder = dir / L"SnapShots";
        places.EngineFolder = dir.path();
        places.ExportFile = dir / L"export.txt";
        places.ComputerName = L"TESTPC";
        places.SystemRegistry = false;
        places.MachineTrees = {{HKEY_CURRENT_USER, key.sub(L"machine"), L"machine"}};
        places.UserTrees = {{HKEY_CURRENT_USER, key.sub(L"users"), L"users"}};
        ASSERT_TRUE(::CreateDirectoryW((dir / L"tree").c_str(), nullptr));
        ASSERT_TRUE(zqtest::write_file(dir / L"tree\\file.txt", "abc"));
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"machine\\App"), L"Version", L"1"));
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"users\\App"), L"Name", L"x"));
        settings.Drives = {dir / L"tree"};
        settings.Alternate = true;
    }
};

TEST_F(SnapshotStore, ASnapshotIsThreePartsThatTheListReadsBack) {
    TSnapshots store(places);
    WorkContext work = WorkContext::Unattended();
    ASSERT_EQ(store.Create(L"first", settings, work), TSnapshots::TCreateResult::Created);
    // A snapshot is the three files name.snapshot, name.reg1 and name.reg2.
    for (const wchar_t* ext : {L".snapshot", L".reg1", L".reg2"})
        EXPECT_TRUE(File_Exists(places.SnapshotsFolder + L"\\first" + ext)) << ext;
    store.Read_Snapshots();
    ASSERT_EQ(store.Items.size(), 1u);
    const TTreeData_SnapShot& s = store.Items[0];
    EXPECT_EQ(s.DisplayName, L"first");
    EXPECT_EQ(s.count_Files, 1u);
    EXPECT_EQ(s.count_Folders, 1u);
    EXPECT_EQ(s.count_RegistryValues, 2u);
    EXPECT_EQ(s.ComputerName, L"TESTPC");
    // The size traced: three headers, one file record, and two registry records (the machine value
    // in .reg1 and the user value in .reg2).
    EXPECT_EQ(s.SnapShopSize, SNAPSHOT_HEADER_SIZE * 3 + SNAPSHOT_FILE_RECORD_SIZE + 2 * SNAPSHOT_REG_RECORD_SIZE);
    EXPECT_GT(s.Date, 0);

    // A second create under a taken name gives Exists; a colon or a device name gives InvalidName.
    EXPECT_EQ(store.Create(L"first", settings, work), TSnapshots::TCreateResult::Exists);
    EXPECT_EQ(store.Create(L"a:b", settings, work), TSnapshots::TCreateResult::InvalidName);
    EXPECT_EQ(store.Create(L"nul", settings, work), TSnapshots::TCreateResult::InvalidName);

    // An extra file with the snapshot's name and another extension is removed too when the
    // snapshot is deleted.
    ASSERT_TRUE(zqtest::write_file(places.SnapshotsFolder + L"\\first.reg4", "x"));
    EXPECT_TRUE(store.Delete(s));
    store.Read_Snapshots();
    EXPECT_TRUE(store.Items.empty());
    EXPECT_FALSE(File_Exists(places.SnapshotsFolder + L"\\first.reg4"));
}

TEST_F(SnapshotStore, ASnapshotThatCannotBeWrittenLeavesNoPartBehind) {
    // The registry part's name is taken by a folder: the files part was written already.
    ASSERT_TRUE(::CreateDirectoryW(places.SnapshotsFolder.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((places.SnapshotsFolder + L"\\broken.reg2").c_str(), nullptr));
    TSnapshots store(places);
    WorkContext work = WorkContext::Unattended();
    // The create reports WriteFailed, and the parts written before the failure are gone.
    EXPECT_EQ(store.Create(L"broken", settings, work), TSnapshots::TCreateResult::WriteFailed);
    EXPECT_FALSE(File_Exists(places.SnapshotsFolder + L"\\broken.snapshot"));
    EXPECT_FALSE(File_Exists(places.SnapshotsFolder + L"\\broken.reg1"));
}

TEST_F(SnapshotStore, AStopDuringTheFileWalkStillGivesACompleteSnapshot) {
    // The stop flag is set before the create starts. The file walk records nothing, yet the
    // snapshot is created and both registry values are still recorded.
    std::atomic<bool> stop{true};
    WorkContext work = WorkContext::Unattended();
    work.SetStopFlag(&stop);
    TSnapshots store(places);
    ASSERT_EQ(store.Create(L"stopped", settings, work), TSnapshots::TCreateResult::Created);
    store.Read_Snapshots();
    ASSERT_EQ(store.Items.size(), 1u);
    EXPECT_EQ(store.Items[0].count_Files, 0u);
    EXPECT_EQ(store.Items[0].count_RegistryValues, 2u);
}

// The snapshots folder's entries (files and folders), sorted.
std::set<std::wstring> FolderEntries(const std::wstring& folder) {
    // Lists the folder with FindFirstFileW/FindNextFileW, dropping . and ..; a folder that cannot
    // be opened gives an empty set.
    std::set<std::wstring> out;
    WIN32_FIND_DATAW d;
    HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring name = d.cFileName;
        if (name != L"." && name != L"..") out.insert(name);
    } while (::FindNextFileW(h, &d));
    ::FindClose(h);
    return out;
}

// Passes the temp folder to the child process.
constexpr wchar_t kSnapshotChildVariable[] = L"ZQ_SNAPSHOT_CHILD";

// Run by the test below in a process of its own: takes a snapshot in the folder the variable
// names and stays in the walk of its second registry part until it is killed there.
TEST(SnapshotStoreChild, TakesASnapshotAndIsKilledInItsRegistryWalk) {
    wchar_t folder[MAX_PATH];
    const DWORD n = ::GetEnvironmentVariableW(kSnapshotChildVariable, folder, MAX_PATH);
    // Outside the parent test the variable is unset, so in an ordinary run this test skips itself.
    if (n == 0 || n >= MAX_PATH) GTEST_SKIP() << "runs as the child of SnapshotStore.ARunKilledInItsRegistryWalk...";
    const std::wstring base(folder, n);
    TSnapshots::Places places;
    places.SnapshotsFolder = base + L"\\SnapShots";
    places.EngineFolder = base;
    places.ComputerName = L"TESTPC";
    places.SystemRegistry = false;
    // Both registry trees point at a key that does not exist.
    places.MachineTrees = {{HKEY_CURRENT_USER, L"Software\\ZqTest\\no such key", L"machine"}};
    places.UserTrees = {{HKEY_CURRENT_USER, L"Software\\ZqTest\\no such key", L"users"}};
    TSnapshots::CreateSettings settings;
    settings.Drives = {base + L"\\tree"};
    settings.Alternate = true;
    WorkContext work = WorkContext::Unattended();
    // When progress announces the users registry walk, the child writes the marker file the parent
    // waits for and then sleeps with no end.
    work.SetProgressSink([&base](const WorkProgress& p) {
        if (p.Item != L"Registry : users") return;
        zqtest::write_file(base + L"\\in registry walk", "1");
        ::Sleep(INFINITE);  // until the test kills this process
    });
    // The create returns only if that announcement never came.
    TSnapshots(places).Create(L"killed", settings, work);
    ADD_FAILURE() << "the walk of the second registry part was never announced";
}

TEST_F(SnapshotStore, ARunKilledInItsRegistryWalkIsNeverListedAndLeavesNothingBehind) {
    const std::wstring marker = dir / L"in registry walk";
    {
        wchar_t self[MAX_PATH];
        ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
        // The variable is set only while the child starts, and is cleared right after.
        ASSERT_TRUE(::SetEnvironmentVariableW(kSnapshotChildVariable, dir.path().c_str()));
        // Runs this same test executable again, filtered to the child test.
        zqtest::Running child(L"\"" + std::wstring(self) + L"\" --gtest_filter=SnapshotStoreChild.*");
        ::SetEnvironmentVariableW(kSnapshotChildVariable, nullptr);
        ASSERT_TRUE(child);
        const ULONGLONG start = ::GetTickCount64();
        // Waits until the marker appears, the child is seen to have ended, or 180000 ms pass.
        while (!File_Exists(marker) && !child.Ended(100) && ::GetTickCount64() - start < 180000) {
        }
        ASSERT_TRUE(File_Exists(marker)) << "the child never reached its second registry part";
    }  // killed here, inside the walk

    // A fresh read lists no snapshot and leaves the snapshots folder empty.
    TSnapshots store(places);
    store.Read_Snapshots();
    EXPECT_TRUE(store.Items.empty()) << "a snapshot without its registry parts was listed";
    // The next start of the module removes what the run left.
    EXPECT_EQ(FolderEntries(places.SnapshotsFolder), std::set<std::wstring>{});
}

TEST_F(SnapshotStore, ASnapshotThatLacksAPartIsListedAsIncomplete) {
    TSnapshots store(places);
    WorkContext work = WorkContext::Unattended();
    ASSERT_EQ(store.Create(L"whole", settings, work), TSnapshots::TCreateResult::Created);
    for (const wchar_t* ext : {L".reg1", L".reg2"}) {
        // ext + 1 skips the dot, giving cutreg1 and cutreg2, and each then loses the part its name
        // gives.
        const std::wstring name = std::wstring(L"cut") + (ext + 1);
        ASSERT_EQ(store.Create(name, settings, work), TSnapshots::TCreateResult::Created);
        ASSERT_TRUE(::DeleteFileW((places.SnapshotsFolder + L"\\" + name + ext).c_str()));
    }
    TSnapshots fresh(places);
    // Sorted by name, the list reads cutreg1, cutreg2, whole.
    fresh.SortColumn = colSnapName;
    fresh.Read_Snapshots();
    ASSERT_EQ(fresh.Items.size(), 3u);
    EXPECT_EQ(fresh.Items[0].DisplayName, L"cutreg1");
    // MissingPart holds the full path of the absent part.
    EXPECT_EQ(fresh.Items[0].MissingPart, places.SnapshotsFolder + L"\\cutreg1.reg1");
    EXPECT_EQ(fresh.Items[1].MissingPart, places.SnapshotsFolder + L"\\cutreg2.reg2");
    EXPECT_EQ(fresh.Items[2].DisplayName, L"whole");
    EXPECT_EQ(fresh.Items[2].MissingPart, L"");
    // Its remaining parts stay for the user to delete.
    EXPECT_TRUE(File_Exists(places.SnapshotsFolder + L"\\cutreg1.reg2"));
    // An incomplete snapshot can still be deleted.
    EXPECT_TRUE(fresh.Delete(fresh.Items[0]));
}

// A damaged part marks its snapshot, and the list takes no count from it: a count of
// 0xFFFFFFFF is no number of files or values the list may show.
TEST_F(SnapshotStore, ASnapshotWithADamagedPartIsListedAsDamagedWithoutItsCounts) {
    TSnapshots store(places);
    WorkContext work = WorkContext::Unattended();
    ASSERT_EQ(store.Create(L"whole", settings, work), TSnapshots::TCreateResult::Created);
    struct Case {
        const wchar_t* ext;
        zqtest::TPartDamage damage;
    };
    std::vector<std::pair<std::wstring, Case>> damaged;
    // Each part of a fresh snapshot is damaged in each way the support offers, one snapshot per
    // pair.
    for (const wchar_t* ext : {L".snapshot", L".reg1", L".reg2"})
        for (const zqtest::TPartDamage damage : zqtest::kEveryPartDamage) {
            const std::wstring name = L"damaged " + std::to_wstring(damaged.size());
            ASSERT_EQ(store.Create(name, settings, work), TSnapshots::TCreateResult::Created);
            ASSERT_TRUE(zqtest::DamageSnapshotPart(places.SnapshotsFolder + L"\\" + name + ext, damage));
            damaged.push_back({name, {ext, damage}});
        }
    TSnapshots fresh(places);
    fresh.Read_Snapshots();
    ASSERT_EQ(fresh.Items.size(), damaged.size() + 1);
    const TTreeData_SnapShot* whole = fresh.Find(L"whole");
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->FilesDamaged);
    EXPECT_FALSE(whole->RegistryDamaged);
    EXPECT_EQ(whole->count_Files, 1u);
    EXPECT_EQ(whole->count_RegistryValues, 2u);
    for (const auto& [name, c] : damaged) {
        SCOPED_TRACE(name + L": " + c.ext + L" " + zqtest::PartDamageName(c.damage));
        const TTreeData_SnapShot* s = fresh.Find(name);
        ASSERT_TRUE(s);
        const bool filesPart = std::wstring(c.ext) == L".snapshot";
        EXPECT_EQ(s->FilesDamaged, filesPart);
        EXPECT_EQ(s->RegistryDamaged, !filesPart);
        EXPECT_EQ(s->MissingPart, L"");
        // A damaged files part loses the file and folder counts and the computer name but keeps
        // the registry count. A damaged registry part is the reverse and keeps the files and the
        // computer name.
        EXPECT_EQ(s->count_Files, filesPart ? 0u : 1u);
        EXPECT_EQ(s->count_Folders, filesPart ? 0u : 1u);
        EXPECT_EQ(s->ComputerName, filesPart ? L"" : L"TESTPC");
        EXPECT_EQ(s->count_RegistryValues, filesPart ? 2u : 0u);
    }
    // It stays for the user to delete.
    EXPECT_TRUE(fresh.Delete(*fresh.Find(damaged.front().first)));
}

TEST_F(SnapshotStore, PartsOfInterruptedRunsGoAtTheFirstReadingAndAreNeverListed) {
    TSnapshots store(places);
    WorkContext work = WorkContext::Unattended();
    ASSERT_EQ(store.Create(L"kept", settings, work), TSnapshots::TCreateResult::Created);
    const std::wstring folder = places.SnapshotsFolder + L"\\";
    // Removed: .new files with two numbers after a part extension, any .pending file whatever its
    // case, and .reg1 or .reg2 files whose snapshot has no .snapshot part. kept's own .new file
    // goes too.
    const std::set<std::wstring> leftovers{L"a.snapshot.123_456.new", L"a.reg2.pending.7_8.new", L"b.snapshot.pending",
                                           L"b.reg1.pending",         L"b.reg2.PENDING",         L"c.reg1",
                                           L"c.REG2",                 L"kept.reg1.99_1.new"};
    // Kept: the whole snapshot, a file and a folder with other names, and .new names that lack the
    // part extension or the two numbers.
    const std::set<std::wstring> others{L"kept.snapshot", L"kept.reg1", L"kept.reg2", L"notes.txt", L"x.new",
                                        L"y.1_2.new.txt", L"z.snapshot.1_x.new", L"d.reg1"};
    for (const auto& name : leftovers) ASSERT_TRUE(zqtest::write_file(folder + name, "x"));
    for (const auto& name : {L"notes.txt", L"x.new", L"y.1_2.new.txt", L"z.snapshot.1_x.new"})
        ASSERT_TRUE(zqtest::write_file(folder + name, "x"));
    ASSERT_TRUE(::CreateDirectoryW((folder + L"d.reg1").c_str(), nullptr));

    TSnapshots fresh(places);
    fresh.Read_Snapshots();
    ASSERT_EQ(fresh.Items.size(), 1u);
    EXPECT_EQ(fresh.Items[0].DisplayName, L"kept");
    EXPECT_EQ(FolderEntries(places.SnapshotsFolder), others);
}

// ---------------------------------------------------------------- comparison

class SnapshotCompare : public ::testing::Test {
protected:
    TempDir dir;

    struct File {
        std::wstring path;
        uint64_t size;
    };
    struct Value {
        std::string text;
        uint32_t size, sum;
    };

    // Writes the three parts of one snapshot into the temp folder and returns a list entry that
    // points at its files part. The .reg2 part always holds one fixed value.
    TTreeData_SnapShot Make(const std::wstring& name, const std::vector<File>& files,
                            const std::vector<Value>& values) {
        TSnapshotPart f(TSnapshotPartKind::Files, L"PC");
        for (const File& x : files) EXPECT_TRUE(f.AddFile(x.path, x.size));
        EXPECT_TRUE(f.Save(dir / (name + L".snapshot")));
        TSnapshotPart r(TSnapshotPartKind::Registry, L"PC");
        for (const Value& v : values) EXPECT_TRUE(r.AddRegistryValue(v.text, v.size, v.sum));
        EXPECT_TRUE(r.Save(dir / (name + L".reg1")));
        TSnapshotPart u(TSnapshotPartKind::Registry, L"PC");
        EXPECT_TRUE(u.AddRegistryValue(".DEFAULT\\Console\\x", 4, 1));
        EXPECT_TRUE(u.Save(dir / (name + L".reg2")));
        TTreeData_SnapShot s;
        s.filename = dir / (name + L".snapshot");
        s.DisplayName = name;
        return s;
    }

    // Runs the file comparison and one registry comparison per part kind. Make writes no .reg3,
    // and its absence is expected to be no error.
    static std::vector<CompareNode> CompareAll(const TTreeData_SnapShot& a, const TTreeData_SnapShot& b,
                                               TCompareCounters& c, bool onlyAdded = false) {
        std::vector<CompareNode> nodes;
        WorkContext work = WorkContext::Unattended();
        EXPECT_FALSE(Compare_Files(a, b, nodes, c, onlyAdded, work));
        for (const wchar_t* ext : {L".reg1", L".reg2", L".reg3"})
            EXPECT_FALSE(Compare_Registry(ext, a, b, nodes, c, onlyAdded, work));
        return nodes;
    }

    static std::set<std::pair<std::wstring, int>> Kinds(const std::vector<CompareNode>& nodes) {
        std::set<std::pair<std::wstring, int>> out;
        for (const auto& n : nodes) out.insert({n.Path, n.Kind});
        return out;
    }

    // keep.txt and same size.txt are unchanged, gone.txt is removed, grow.txt goes from 2 to 3
    // bytes, and new.txt is added. D:\app\keep.txt shares its folder and name with the C: file on
    // another drive.
    const std::vector<File> before{{L"C:\\app\\keep.txt", 5}, {L"C:\\app\\gone.txt", 1}, {L"C:\\app\\grow.txt", 2},
                                   {L"C:\\app\\same size.txt", 7}, {L"D:\\app\\keep.txt", 5}};
    const std::vector<File> after{{L"C:\\app\\keep.txt", 5}, {L"C:\\app\\grow.txt", 3}, {L"C:\\app\\new.txt", 9},
                                  {L"C:\\app\\same size.txt", 7}, {L"D:\\app\\keep.txt", 5}};
    // sum keeps its size, but its byte sum goes from 10 to 11, which counts as a change; old is
    // removed and new is added.
    const std::vector<Value> valuesBefore{{"SOFTWARE\\A\\same", 4, 10}, {"SOFTWARE\\A\\sum", 4, 10},
                                          {"SOFTWARE\\A\\old", 1, 1}};
    const std::vector<Value> valuesAfter{{"SOFTWARE\\A\\new", 3, 6}, {"SOFTWARE\\A\\same", 4, 10},
                                         {"SOFTWARE\\A\\sum", 4, 11}};
};

TEST_F(SnapshotCompare, ASnapshotComparedWithItselfHasNoDifference) {
    const auto s = Make(L"one", before, valuesBefore);
    TCompareCounters c;
    EXPECT_TRUE(CompareAll(s, s, c).empty());
    // Traced: five files, three values and the single .reg2 value make 9 compared objects.
    EXPECT_EQ(c.CompareCount, before.size() + valuesBefore.size() + 1);
    EXPECT_EQ(c.AddedCount + c.RemovedCount + c.ChangedCount, 0u);
}

TEST_F(SnapshotCompare, AddedRemovedAndChangedObjectsAreFoundWhateverTheirOrder) {
    const auto s1 = Make(L"before", before, valuesBefore);
    // The second walk met its entries in another order: still every match is found.
    std::vector<File> shuffled = after;
    std::reverse(shuffled.begin(), shuffled.end());
    const auto s2 = Make(L"after", shuffled, valuesAfter);
    TCompareCounters c;
    const auto nodes = CompareAll(s1, s2, c);
    // .reg1 texts show under HKEY_LOCAL_MACHINE.
    const std::set<std::pair<std::wstring, int>> expected{
        {L"C:\\app\\gone.txt", kindRemoved},
        {L"C:\\app\\grow.txt", kindChanged},
        {L"C:\\app\\new.txt", kindAdded},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\sum", kindChanged},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\old", kindRemoved},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\new", kindAdded}};
    EXPECT_EQ(Kinds(nodes), expected);
    EXPECT_EQ(c.AddedCount, 2u);
    EXPECT_EQ(c.RemovedCount, 2u);
    EXPECT_EQ(c.ChangedCount, 2u);
    for (const auto& n : nodes) {
        if (n.Path == L"C:\\app\\new.txt") {
            EXPECT_EQ(n.Size, 9u);
        }
        if (n.Path == L"HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\new") {
            EXPECT_EQ(n.Size, 3u);
        }
    }

    TCompareCounters added;
    // With onlyAdded set, the same pair yields only the two added nodes and counts nothing as
    // removed or changed.
    std::set<std::pair<std::wstring, int>> onlyAdded = Kinds(CompareAll(s1, s2, added, true));
    std::set<std::pair<std::wstring, int>> addedOfAll;
    for (const auto& k : expected)
        if (k.second == kindAdded) addedOfAll.insert(k);
    EXPECT_EQ(onlyAdded, addedOfAll);
    EXPECT_EQ(added.RemovedCount + added.ChangedCount, 0u);
}

TEST_F(SnapshotCompare, FilesMissingFromAShorterSecondSnapshotAreRemoved) {
    // The second snapshot keeps only the first two files, so the other three of the five count as
    // removed.
    const auto s1 = Make(L"long", before, {});
    const auto s2 = Make(L"short", {before[0], before[1]}, {});
    TCompareCounters c;
    std::vector<CompareNode> nodes;
    WorkContext work = WorkContext::Unattended();
    EXPECT_FALSE(Compare_Files(s1, s2, nodes, c, false, work));
    EXPECT_EQ(c.RemovedCount, 3u);
    EXPECT_EQ(c.AddedCount, 0u);
}

TEST_F(SnapshotCompare, ADamagedPartIsReportedWithItsName) {
    const auto s1 = Make(L"good", before, valuesBefore);
    auto s2 = Make(L"bad", after, valuesAfter);
    std::vector<uint8_t> bytes = ReadBytes(s2.filename);
    // Byte 2 lies in the magic's second unit, so the files part gives BadMagic. The 100-byte .reg1
    // is shorter than a header and gives Truncated. Each error names its part.
    bytes[2] = 'X';
    ASSERT_TRUE(WriteBytes(s2.filename, bytes));
    ASSERT_TRUE(WriteBytes(dir / L"bad.reg1", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100)));
    TCompareCounters c;
    std::vector<CompareNode> nodes;
    WorkContext work = WorkContext::Unattended();
    TCompareError e = Compare_Files(s1, s2, nodes, c, false, work);
    EXPECT_EQ(e.Error, TSnapshotError::BadMagic);
    EXPECT_EQ(e.Part, s2.filename);
    e = Compare_Registry(L".reg1", s1, s2, nodes, c, false, work);
    EXPECT_EQ(e.Error, TSnapshotError::Truncated);
    EXPECT_EQ(e.Part, dir / L"bad.reg1");
    EXPECT_TRUE(nodes.empty());
}

// A damaged part of either snapshot, whichever part it is and however it is damaged,
// refuses the comparison before anything is compared, naming the snapshot and the part:
// a "before" snapshot cut short would make everything the "after" snapshot holds look
// added, and a log made of that would name what was there before the installation.
TEST_F(SnapshotCompare, ASnapshotWithADamagedPartIsRefusedWithThatPartBeforeAnythingIsCompared) {
    // Each of four parts and each damage is tried, with the damaged snapshot first and then
    // second.
    const auto whole = Make(L"whole", before, valuesBefore);
    int made = 0;
    for (const wchar_t* ext : {L".snapshot", L".reg1", L".reg2", L".reg3"})
        for (const zqtest::TPartDamage damage : zqtest::kEveryPartDamage)
            for (const bool damagedFirst : {true, false}) {
                SCOPED_TRACE(std::wstring(ext) + L" " + zqtest::PartDamageName(damage) +
                             (damagedFirst ? L", the older snapshot" : L", the newer snapshot"));
                const std::wstring name = L"damaged " + std::to_wstring(made++);
                const auto cut = Make(name, after, valuesAfter);
                const std::wstring part = dir / (name + ext);
                if (std::wstring(ext) == L".reg3") {
                    // A third registry part is read where it exists: in both snapshots here.
                    ASSERT_TRUE(::CopyFileW((dir / (name + L".reg1")).c_str(), part.c_str(), FALSE));
                    ASSERT_TRUE(::CopyFileW((dir / L"whole.reg1").c_str(), (dir / L"whole.reg3").c_str(), FALSE));
                }
                ASSERT_TRUE(zqtest::DamageSnapshotPart(part, damage));
                const TTreeData_SnapShot& a = damagedFirst ? cut : whole;
                const TTreeData_SnapShot& b = damagedFirst ? whole : cut;
                TCompareCounters c;
                std::vector<CompareNode> nodes;
                WorkContext work = WorkContext::Unattended();
                for (const bool onlyAdded : {false, true}) {
                    // Compare_Files refuses even when the damage is in a registry part, for both
                    // values of onlyAdded, and names the part and the snapshot. Every damage kind
                    // reads as WrongLength.
                    const TCompareError e = Compare_Files(a, b, nodes, c, onlyAdded, work);
                    EXPECT_EQ(e.Error, TSnapshotError::WrongLength);
                    EXPECT_EQ(e.Part, part);
                    EXPECT_EQ(e.Snapshot, name);
                    EXPECT_EQ(Snapshot_CheckParts(cut).Part, part);
                }
                // A damaged files part has no registry comparison of its own to check.
                if (std::wstring(ext) != L".snapshot") {
                    const TCompareError e = Compare_Registry(ext, a, b, nodes, c, true, work);
                    EXPECT_EQ(e.Error, TSnapshotError::WrongLength);
                    EXPECT_EQ(e.Part, part);
                    EXPECT_EQ(e.Snapshot, name);
                }
                EXPECT_TRUE(nodes.empty());
                // Nothing was compared or counted before the refusal.
                EXPECT_EQ(c.CompareCount + c.AddedCount + c.RemovedCount + c.ChangedCount, 0u);
                ::DeleteFileW((dir / L"whole.reg3").c_str());
            }
    // The undamaged snapshot passes the part check.
    EXPECT_FALSE(Snapshot_CheckParts(whole));
}

TEST_F(SnapshotCompare, ASnapshotWithoutARegistryPartIsRefusedWithThatPart) {
    const auto whole = Make(L"whole", before, valuesBefore);
    for (const wchar_t* ext : {L".reg1", L".reg2"}) {
        const std::wstring name = std::wstring(L"cut") + (ext + 1);
        const auto cut = Make(name, after, valuesAfter);
        // Deletes the part that the snapshot's name refers to.
        ASSERT_TRUE(::DeleteFileW((dir / (name + ext)).c_str()));
        for (const bool cutFirst : {false, true}) {
            const TTreeData_SnapShot& a = cutFirst ? cut : whole;
            const TTreeData_SnapShot& b = cutFirst ? whole : cut;
            TCompareCounters c;
            std::vector<CompareNode> nodes;
            WorkContext work = WorkContext::Unattended();
            // Both comparisons name the missing part with the Missing error, in either order.
            TCompareError e = Compare_Files(a, b, nodes, c, false, work);
            EXPECT_EQ(e.Error, TSnapshotError::Missing) << ext;
            EXPECT_EQ(e.Part, dir / (name + ext));
            EXPECT_EQ(e.Snapshot, name);
            e = Compare_Registry(ext, a, b, nodes, c, true, work);
            EXPECT_EQ(e.Error, TSnapshotError::Missing) << ext;
            EXPECT_EQ(e.Part, dir / (name + ext));
            EXPECT_TRUE(nodes.empty());
        }
    }
}

TEST_F(SnapshotCompare, TheReportListsTheVisibleNodesUnderTheirHeadings) {
    const auto s1 = Make(L"before", before, valuesBefore);
    const auto s2 = Make(L"after", after, valuesAfter);
    TCompareCounters c;
    auto nodes = CompareAll(s1, s2, c);
    // The registry tab.
    for (auto& n : nodes) n.Visible = CompareNode_VisibleOnTab(n, 2);
    // The report begins with its creation time and names both snapshots. Under each heading it
    // lists the count and the paths of the visible nodes; the file nodes, hidden on the registry
    // tab, appear nowhere.
    const std::wstring report = Snapshot_CompareReport(s1, s2, nodes, DateTime_Now());
    EXPECT_EQ(report.find(L"Report created: "), 0u);
    EXPECT_NE(report.find(L"\r\nCompare Snapshot: before ("), std::wstring::npos);
    EXPECT_NE(report.find(L"\r\nCompare with Snapshot: after ("), std::wstring::npos);
    EXPECT_NE(report.find(L"\r\n\r\nObjects added: 1\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\A\\new\r\n\r\n"), std::wstring::npos);
    EXPECT_NE(report.find(L"Objects removed: 1\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\A\\old\r\n\r\n"), std::wstring::npos);
    EXPECT_NE(report.find(L"Objects changed: 1\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\A\\sum\r\n\r\n"), std::wstring::npos);
    EXPECT_EQ(report.find(L"C:\\"), std::wstring::npos);
}

TEST_F(SnapshotCompare, TheReportTellsWhyAValueIsLeftOut) {
    const auto s1 = Make(L"before", before, valuesBefore);
    std::vector<Value> values = valuesBefore;
    // The only difference is a value whose name holds a backslash, given the record text that the
    // text function makes for it.
    values.push_back({Snapshot_RegRecordText(L"SOFTWARE\\A", L"sub\\victim"), 4, 1});
    const auto s2 = Make(L"after", before, values);
    TCompareCounters c;
    const auto nodes = CompareAll(s1, s2, c);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].Path, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\sub\\victim");
    EXPECT_EQ(nodes[0].LeftOut, TLeftOutReason::NameHoldsBackslash);
    const std::wstring report = Snapshot_CompareReport(s1, s2, nodes, DateTime_Now());
    // The left-out value is listed with its reason's text in parentheses.
    EXPECT_NE(report.find(L"Objects added: 1\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\A\\sub\\victim (" +
                          Snapshot_LeftOutText(TLeftOutReason::NameHoldsBackslash) + L")\r\n"),
              std::wstring::npos);
}
