// Forward-only INI reading: line ends, encodings, exact keys, section lines and the
// number readers with their limits.
#include "vurn_ini2.h"

#include "test_support.h"
#include "text_helpers.h"

#include <gtest/gtest.h>

using zqtest::TempDir;

namespace {

struct LogFile {
    TempDir dir;
    std::wstring path;
    explicit LogFile(const std::string& content) : path(dir / L"install.log") {
        EXPECT_TRUE(zqtest::write_file(path, content));
    }
};

// Reads from a new reader to the end and collects each line without its line end. ReadLine fails
// at once on an empty or unopened file, so both give an empty vector.
std::vector<std::wstring> all_lines(const std::wstring& path) {
    IniStreamReader r(path);
    std::vector<std::wstring> out;
    std::wstring line;
    while (r.ReadLine(line)) out.push_back(line);
    return out;
}

} // namespace

// Every kind of end closes one line. The CR LF after d followed by another CR LF gives one empty
// line, and the trailing e, which has no end, still comes out as a line.
TEST(vurn_ini2, LineEndsOfEveryKind) {
    LogFile f("a\r\nb\nc\rd\r\n\r\ne");
    EXPECT_EQ(all_lines(f.path), (std::vector<std::wstring>{L"a", L"b", L"c", L"d", L"", L"e"}));
    LogFile g("");
    EXPECT_TRUE(all_lines(g.path).empty());
    // A reader on a path that does not exist reports that it is not open, and ReadLine simply
    // yields nothing.
    IniStreamReader none(f.dir / L"none.log");
    std::wstring line;
    EXPECT_FALSE(none.IsOpen());
    EXPECT_FALSE(none.ReadLine(line));
}

// A CR right after a CR LF belongs to that same line end. So "a\r\n\r\rb" gives a, then the second
// CR ends an empty line, then b. LF followed by CR is two ends, so "a\n\rb" also yields an empty
// line.
TEST(vurn_ini2, CrLfCrEndsOneLine) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::wstring> lines;
    } cases[] = {
        {"CR LF CR after every line, an empty line among them", "[S]\r\n\ra\r\n\r\r\n\r[T]\r\n\r",
         {L"[S]", L"a", L"", L"[T]"}},
        {"CR LF CR before a CR", "a\r\n\r\rb", {L"a", L"", L"b"}},
        {"CR LF after CR LF stays an empty line", "a\r\n\r\nb\r\n", {L"a", L"", L"b"}},
        {"CR alone", "a\r\rb\r", {L"a", L"", L"b"}},
        {"LF CR", "a\n\rb", {L"a", L"", L"b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogFile f(c.bytes);
        EXPECT_EQ(all_lines(f.path), c.lines);
    }
}

// The verdict is read only after the whole stream is drained, so bytes found late still count. An
// example is the 8-bit byte behind a UTF-8 mark, which is foreign, while the same byte without a
// mark is taken as ANSI. Empty input is not foreign.
TEST(vurn_ini2, EncodingsTheReaderDoesNotTakeAreTold) {
    const struct {
        const char* what;
        std::string bytes;
        bool foreign;
    } cases[] = {
        {"ANSI", "[S]\r\nname=\xE4\r\n", false},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[S]\r\nname=\xC3\xA4\r\n", false},
        {"UTF-16LE with its mark", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 12), false},
        {"empty", "", false},
        {"UTF-16LE without its mark", std::string("[\0S\0]\0\r\0\n\0", 10), true},
        {"UTF-16BE with its mark", std::string("\xFE\xFF\0[\0S\0]", 8), true},
        {"UTF-16LE cut inside a unit", std::string("\xFF\xFE[\0S\0]", 7), true},
        {"8-bit text behind a UTF-8 mark", "\xEF\xBB\xBF[S]\r\nname=\xE4\r\n", true},
        {"all NUL", std::string(64, '\0'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogFile f(c.bytes);
        IniStreamReader r(f.path);
        std::wstring line;
        while (r.ReadLine(line)) {
        }
        EXPECT_EQ(r.ForeignEncoding(), c.foreign);
    }
}

// 5000 characters must come back as one line of exactly that length, and the line after it must
// still start cleanly.
TEST(vurn_ini2, LinesLongerThanTheBuffer) {
    const std::string longLine(5000, 'x');
    LogFile f("[S]\r\n" + longLine + "\r\nk=v\r\n");
    const auto lines = all_lines(f.path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].size(), 5000u);
    EXPECT_EQ(lines[2], L"k=v");
}

// With the UTF-8 mark, each multibyte sequence becomes one wide character; the mark itself never
// shows up in the first line.
TEST(vurn_ini2, EncodingsByByteOrderMark) {
    LogFile utf8("\xEF\xBB\xBF[S]\r\nname=\xC3\xA4\xE4\xB8\xAD\r\n");
    EXPECT_EQ(all_lines(utf8.path), (std::vector<std::wstring>{L"[S]", L"name=\u00e4\u4e2d"}));

    // Builds UTF-16LE by hand: the mark, then each wchar_t low byte first. Both characters fit in
    // one 16-bit unit, so no surrogates are needed.
    const std::wstring text = L"[S]\r\nname=\u00e4\u4e2d\r\n";
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    LogFile utf16(bytes);
    EXPECT_EQ(all_lines(utf16.path), (std::vector<std::wstring>{L"[S]", L"name=\u00e4\u4e2d"}));
}

// The empty and plain cases hold on any code page. The byte-to-character mapping is checked only
// under code page 1252, and on others the test is skipped. The key lookup NAME still finds name.
TEST(vurn_ini2, AnsiCodePageText) {
    EXPECT_EQ(Text_FromAnsiCodePage(""), L"");
    EXPECT_EQ(Text_FromAnsiCodePage("plain"), L"plain");
    if (::GetACP() != 1252) GTEST_SKIP() << "code page " << ::GetACP();
    EXPECT_EQ(Text_FromAnsiCodePage("\xE4\x80"), L"\u00e4\u20ac");
    LogFile f("[S]\r\nname=\xE4\r\n");
    std::wstring v;
    IniStreamReader r(f.path);
    ASSERT_TRUE(Ini_StreamFindSection(r, L"S"));
    ASSERT_TRUE(Ini_StreamReadValue(r, L"NAME", v));
    EXPECT_EQ(v, L"\u00e4");
}

// The header has leading and trailing blanks and another case, yet it matches. The reader stops
// right after it, so the next ReadLine gives its first key line. A second reader is needed for the
// miss because the first has already moved past.
TEST(vurn_ini2, FindSectionIgnoresCaseAndBlanks) {
    LogFile f("x=1\r\n[Other]\r\n  [Files] \r\nFileCount=2\r\n");
    IniStreamReader r(f.path);
    ASSERT_TRUE(Ini_StreamFindSection(r, L"FILES"));
    std::wstring line;
    ASSERT_TRUE(r.ReadLine(line));
    EXPECT_EQ(line, L"FileCount=2");
    IniStreamReader r2(f.path);
    EXPECT_FALSE(Ini_StreamFindSection(r2, L"MISSING"));
}

// FileCount_RenameOnReboot is passed over because its key is not exactly FILECOUNT. The blank and
// noise lines are skipped, and "  fileCOUNT = 7 " matches with blanks trimmed from both key and
// value.
TEST(vurn_ini2, ReadValueMatchesTheWholeKey) {
    LogFile f("[Files]\r\nFileCount_RenameOnReboot = 3\r\n\r\nnoise\r\n  fileCOUNT = 7 \r\nLater=x\r\n[Next]\r\nLater=y\r\n");
    std::wstring v;
    {
        IniStreamReader r(f.path);
        ASSERT_TRUE(Ini_StreamFindSection(r, L"FILES"));
        ASSERT_TRUE(Ini_StreamReadValue(r, L"FILECOUNT", v));
        EXPECT_EQ(v, L"7");
        // The reader goes forward only: the next key is found after the last one.
        ASSERT_TRUE(Ini_StreamReadValue(r, L"LATER", v));
        EXPECT_EQ(v, L"x");
        // Later=y under [Next] is not returned because the search ends at the next section header.
        // A failed lookup also empties the value.
        EXPECT_FALSE(Ini_StreamReadValue(r, L"LATER", v));
        EXPECT_EQ(v, L"");
    }
    IniStreamReader r(f.path);
    ASSERT_TRUE(Ini_StreamFindSection(r, L"FILES"));
    // FILE is a prefix of both FileCount keys but matches neither.
    EXPECT_FALSE(Ini_StreamReadValue(r, L"FILE", v)); // no prefix matches
}

// Only the first '=' splits key from value, so "cmd = a=b " gives a=b once the blanks are trimmed.
// A key with nothing after '=' is still found, with an empty value.
TEST(vurn_ini2, ValueIsTheTextAfterTheFirstEqualsSign) {
    LogFile f("[S]\r\ncmd = a=b \r\nempty=\r\n");
    std::wstring v;
    IniStreamReader r(f.path);
    ASSERT_TRUE(Ini_StreamFindSection(r, L"S"));
    ASSERT_TRUE(Ini_StreamReadValue(r, L"CMD", v));
    EXPECT_EQ(v, L"a=b");
    ASSERT_TRUE(Ini_StreamReadValue(r, L"EMPTY", v));
    EXPECT_EQ(v, L"");
}

// The path overloads open the file on each call, so every case searches from the start and the
// keys can be asked for in any order.
TEST(vurn_ini2, IntegerAndCardinalReaders) {
    LogFile f("[N]\r\nsmall=12\r\nneg=-1\r\nmax=4294967295\r\nover=4294967296\r\nbig=5000000000\r\n"
              "word=abc\r\nhex=$FF\r\n");
    // On failure the output must become 0, not the 99 it started with. neg reads as cardinal
    // 4294967295, and max fits a cardinal but not an int32. over and big exceed 32 bits for both
    // readers, and "$FF" reads as 255.
    struct Case { const wchar_t* key; bool intOk; int32_t intValue; bool cardOk; uint32_t cardValue; };
    const Case cases[] = {
        {L"small", true, 12, true, 12u},
        {L"neg", true, -1, true, 4294967295u},
        {L"max", false, 0, true, 4294967295u},
        {L"over", false, 0, false, 0u},
        {L"big", false, 0, false, 0u},
        {L"word", false, 0, false, 0u},
        {L"hex", true, 255, true, 255u},
        {L"missing", false, 0, false, 0u},
    };
    for (const auto& c : cases) {
        int32_t i = 99;
        uint32_t u = 99;
        EXPECT_EQ(Ini_StreamReadInteger(f.path, L"N", c.key, i), c.intOk) << c.key;
        EXPECT_EQ(i, c.intValue) << c.key;
        EXPECT_EQ(Ini_StreamReadCardinal(f.path, L"N", c.key, u), c.cardOk) << c.key;
        EXPECT_EQ(u, c.cardValue) << c.key;
    }
    // A missing file fails and still zeroes the output; a section that is not there fails too.
    int32_t i = 99;
    EXPECT_FALSE(Ini_StreamReadInteger(f.dir / L"none.log", L"N", L"small", i));
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(Ini_StreamReadInteger(f.path, L"Other", L"small", i));
}

// Only the lines of [a] are appended after the existing "kept", with empty and all-blank lines
// skipped, and the return value counts the lines added. A missing section or file adds nothing and
// returns 0.
TEST(vurn_ini2, SectionLinesSkipEmptyLines) {
    LogFile f("[b]\r\nz=0\r\n[a]\r\nx=1\r\n\r\n   \r\ny=2\r\n[c]\r\nw=3\r\n");
    std::vector<std::wstring> list{L"kept"};
    EXPECT_EQ(Ini_StreamReadSectionLines(list, f.path, L"A"), 2u);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"kept", L"x=1", L"y=2"}));
    EXPECT_EQ(Ini_StreamReadSectionLines(list, f.path, L"D"), 0u);
    EXPECT_EQ(Ini_StreamReadSectionLines(list, f.dir / L"none.log", L"A"), 0u);
    EXPECT_EQ(list.size(), 3u);
}
