// INI helpers: profile-function readers and writers with their defaults, attribute
// handling and verified writes; the text rules they share.
#include "vurn_INI.h"

#include "test_support.h"
#include "text_helpers.h"

#include <gtest/gtest.h>

using zqtest::TempDir;

namespace {

// A settings file in a fresh folder.
struct IniFile {
    // dir is declared before path, so it is built first and the constructor can form path from it;
    // swapping the two fields would use an unbuilt TempDir.
    TempDir dir;
    std::wstring path;
    explicit IniFile(const std::string& content) : path(dir / L"settings.ini") {
        // The content is written exactly, line endings included. A failed write is only recorded,
        // not fatal, so the test still runs.
        EXPECT_TRUE(zqtest::write_file(path, content));
    }
};

// INVALID_FILE_ATTRIBUTES stands for a file that does not exist, which is how these tests check
// that nothing created one.
DWORD attributes(const std::wstring& p) { return ::GetFileAttributesW(p.c_str()); }

} // namespace

// Text_ToInt64 takes leading blanks, an optional sign, and hex after $ or 0x, but refuses any
// trailing character, even a blank. "-$10" gives -16, and "$FFFFFFFFFFFFFFFF" uses all 64 bits,
// which read as signed give -1. Decimal text one past INT64_MAX fails.
TEST(vurn_INI, TextToInt64Table) {
    struct Case { const wchar_t* text; bool ok; int64_t value; };
    const Case cases[] = {
        {L"0", true, 0},          {L"42", true, 42},       {L"-17", true, -17},
        {L"+5", true, 5},         {L"  7", true, 7},       {L"7 ", false, 0},
        {L"$1F", true, 31},       {L"0x1f", true, 31},     {L"-$10", true, -16},
        {L"", false, 0},          {L"abc", false, 0},      {L"$", false, 0},
        {L"12a", false, 0},       {L"5000000000", true, 5000000000LL},
        {L"9223372036854775807", true, INT64_MAX},         {L"9223372036854775808", false, 0},
        {L"-9223372036854775808", true, INT64_MIN},        {L"$FFFFFFFFFFFFFFFF", true, -1},
    };
    for (const auto& c : cases) {
        // v starts at 12345 so that a parse reporting success must have written it; after a
        // failure v is not compared.
        int64_t v = 12345;
        EXPECT_EQ(Text_ToInt64(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Decimal text must fit int32, while hex may fill all 32 bits: "$FFFFFFFF" is -1. The same value
// in decimal, 4294967295, fails, and so do 33 bits of hex.
TEST(vurn_INI, TextToInt32Table) {
    struct Case { const wchar_t* text; bool ok; int32_t value; };
    const Case cases[] = {
        {L"2147483647", true, INT32_MAX}, {L"2147483648", false, 0}, {L"-2147483648", true, INT32_MIN},
        {L"$FFFFFFFF", true, -1},         {L"$100000000", false, 0}, {L"4294967295", false, 0},
    };
    for (const auto& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(Text_ToInt32(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Trim removes spaces, tabs, CR and LF from both ends. Upper casing also maps non-ASCII letters,
// so ä becomes Ä.
TEST(vurn_INI, TrimAndUpper) {
    EXPECT_EQ(Text_Trim(L" \t a b \r\n"), L"a b");
    EXPECT_EQ(Text_Trim(L"   "), L"");
    EXPECT_EQ(Text_Upper(L"abc\u00e4"), L"ABC\u00c4");
}

// The search goes on after each inserted text, so "aaa" with a replaced by aa gives six a's and
// stops. An empty search text returns the input unchanged. Case folding covers non-ASCII letters,
// so äR matches Är.
TEST(vurn_INI, ReplacementIgnoresCaseAndDoesNotSearchWhatItPutIn) {
    struct Case {
        const wchar_t *text, *from, *to, *result;
    } cases[] = {
        {L"Hello %NAME% and %name%", L"%Name%", L"Anna", L"Hello Anna and Anna"},
        {L"aaa", L"a", L"aa", L"aaaaaa"},                  // the new text is not searched again
        {L"abc", L"", L"x", L"abc"},                       // nothing to look for: unchanged, and it ends
        {L"\u00c4rger \u00e4rger", L"\u00e4R", L"", L"ger ger"},
        {L"no match", L"xyz", L"!", L"no match"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text_ReplaceNoCase(c.text, c.from, c.to), c.result) << ::testing::PrintToString(std::wstring(c.text));
}

// Ini_ReadInteger gives -1 for missing, non-numeric and out-of-range values; 5000000000 does not
// fit 32 bits, yet Ini_ReadInt64 reads it. An empty value is -1 as well, and texts come back
// trimmed.
TEST(vurn_INI, NumbersAndTextsWithTheirDefaults) {
    IniFile f("[Main]\r\nnum=42\r\nhex=$1F\r\nbad=abc\r\nbig=5000000000\r\nempty=\r\ntext= hello world \r\n");
    EXPECT_EQ(Ini_ReadInteger(f.path, L"Main", L"num"), 42);
    EXPECT_EQ(Ini_ReadInteger(f.path, L"MAIN", L"NUM"), 42); // names ignore case
    EXPECT_EQ(Ini_ReadInteger(f.path, L"Main", L"hex"), 31);
    EXPECT_EQ(Ini_ReadInteger(f.path, L"Main", L"bad"), -1);
    EXPECT_EQ(Ini_ReadInteger(f.path, L"Main", L"missing"), -1);
    EXPECT_EQ(Ini_ReadInteger(f.path, L"Main", L"big"), -1);
    EXPECT_EQ(Ini_ReadInt64(f.path, L"Main", L"big"), 5000000000LL);
    EXPECT_EQ(Ini_ReadInt64(f.path, L"Main", L"empty"), -1);
    EXPECT_EQ(Ini_ReadInt64(f.path, L"Main", L"missing"), -1);
    EXPECT_EQ(Ini_ReadString(f.path, L"Main", L"text"), L"hello world");
    EXPECT_EQ(Ini_ReadString(f.path, L"Main", L"missing"), L"");
    EXPECT_TRUE(Ini_IntegerEquals(f.path, L"Main", L"num", 42));
    // An unparsable value compares equal to 0, not to the -1 that Ini_ReadInteger returns for it.
    EXPECT_TRUE(Ini_IntegerEquals(f.path, L"Main", L"bad", 0));
    EXPECT_FALSE(Ini_IntegerEquals(f.path, L"Main", L"num", 41));

    const std::wstring none = f.dir / L"none.ini";
    EXPECT_EQ(Ini_ReadInteger(none, L"Main", L"num"), -1);
    EXPECT_EQ(Ini_ReadInt64(none, L"Main", L"big"), -1);
    EXPECT_EQ(Ini_ReadString(none, L"Main", L"text"), L"");
    // With no file, even 0 does not match, unlike the unparsable value above.
    EXPECT_FALSE(Ini_IntegerEquals(none, L"Main", L"x", 0));
    // None of the reads above created the missing file.
    EXPECT_EQ(attributes(none), INVALID_FILE_ATTRIBUTES);
}

// Section and key names match regardless of case, and a section with no keys still exists.
// Ini_ReadSections keeps the file's order and spelling. Ini_ReadSectionValues gives the key=value
// pairs of one section and nothing for an unknown one.
TEST(vurn_INI, SectionsKeysAndValues) {
    IniFile f("[One]\r\na=1\r\nB=two\r\n[Two]\r\n[Three]\r\nc=3\r\n");
    EXPECT_TRUE(Ini_SectionExists(f.path, L"one"));
    EXPECT_TRUE(Ini_SectionExists(f.path, L"Two")); // exists although it holds no key
    EXPECT_FALSE(Ini_SectionExists(f.path, L"Four"));
    EXPECT_TRUE(Ini_ValueExists(f.path, L"One", L"b"));
    EXPECT_FALSE(Ini_ValueExists(f.path, L"One", L"c"));
    EXPECT_EQ(Ini_ReadSections(f.path), (std::vector<std::wstring>{L"One", L"Two", L"Three"}));
    EXPECT_EQ(Ini_ReadSectionValues(f.path, L"One"), (std::vector<std::wstring>{L"a=1", L"B=two"}));
    EXPECT_TRUE(Ini_ReadSectionValues(f.path, L"Four").empty());

    const std::wstring none = f.dir / L"none.ini";
    EXPECT_FALSE(Ini_SectionExists(none, L"One"));
    EXPECT_FALSE(Ini_ValueExists(none, L"One", L"a"));
    EXPECT_TRUE(Ini_ReadSections(none).empty());
    EXPECT_TRUE(Ini_ReadSectionValues(none, L"One").empty());
}

// The header matches after its surrounding blanks are trimmed and regardless of case. The lines
// after it are appended to list, whose earlier entries are kept, until an empty line or the next
// header; the count of appended lines is returned. Here the empty line stops reading before y=2,
// so the count is 1.
TEST(vurn_INI, ReadSectionLinesStopsAtEmptyLineOrNextSection) {
    IniFile f("[b]\r\nz=0\r\n  [A]  \r\nx=1\r\n\r\ny=2\r\n[c]\r\nw=3\r\n");
    std::vector<std::wstring> list{L"kept"};
    EXPECT_EQ(Ini_ReadSectionLines(list, f.path, L"a"), 1u);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"kept", L"x=1"}));

    // Files with LF-only line endings are read too. Each line is kept as written, with inner and
    // trailing spaces, so "y = 2 " differs from what the profile readers return.
    IniFile g("[a]\nx=1\ny = 2 \n[c]\nw=3\n");
    list.clear();
    EXPECT_EQ(Ini_ReadSectionLines(list, g.path, L"A"), 2u);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"x=1", L"y = 2 "}));

    // A missing section or a missing file appends nothing and returns 0, so list keeps its two
    // lines.
    EXPECT_EQ(Ini_ReadSectionLines(list, g.path, L"missing"), 0u);
    EXPECT_EQ(Ini_ReadSectionLines(list, g.dir / L"none.ini", L"a"), 0u);
    EXPECT_EQ(list.size(), 2u);
}

// The writes succeed although the file is read-only, and it is still read-only afterwards. The
// checked writers read back what they wrote and compare it with the intended text.
TEST(vurn_INI, CheckedWritesKeepReadOnlyFilesReadOnly) {
    IniFile f("[S]\r\nold=1\r\n");
    ASSERT_TRUE(::SetFileAttributesW(f.path.c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_TRUE(Ini_WriteStringChecked(f.path, L"S", L"name", L"Wert \u00e4"));
    EXPECT_TRUE(Ini_WriteIntegerChecked(f.path, L"S", L"count", -7));
    EXPECT_TRUE(Ini_WriteBool(f.path, L"S", L"flag", true));
    EXPECT_EQ(attributes(f.path) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));

    EXPECT_EQ(Ini_ReadString(f.path, L"S", L"name"), L"Wert \u00e4");
    EXPECT_EQ(Ini_ReadInteger(f.path, L"S", L"count"), -7);
    // Ini_WriteBool stores the texts 1 and 0.
    EXPECT_EQ(Ini_ReadString(f.path, L"S", L"flag"), L"1");
    EXPECT_TRUE(Ini_ReadBool(f.path, L"S", L"flag"));
    EXPECT_TRUE(Ini_WriteBool(f.path, L"S", L"flag", false));
    EXPECT_EQ(Ini_ReadString(f.path, L"S", L"flag"), L"0");
    EXPECT_FALSE(Ini_ReadBool(f.path, L"S", L"flag"));
    EXPECT_EQ(Ini_ReadInteger(f.path, L"S", L"old"), 1);
    EXPECT_EQ(attributes(f.path) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));

    // The profile functions trim what they read back, so such a text fails the check.
    EXPECT_FALSE(Ini_WriteStringChecked(f.path, L"S", L"padded", L" x "));

    ::SetFileAttributesW(f.path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Every writer fails on a missing file instead of creating it. Ini_ReadBool also gives false, and
// afterwards no file exists.
TEST(vurn_INI, WritersCreateNoMissingFile) {
    TempDir d;
    const std::wstring none = d / L"none.ini";
    EXPECT_FALSE(Ini_WriteIntegerChecked(none, L"S", L"k", 1));
    EXPECT_FALSE(Ini_WriteStringChecked(none, L"S", L"k", L"v"));
    EXPECT_FALSE(Ini_WriteBool(none, L"S", L"k", true));
    EXPECT_FALSE(Ini_WriteDateTime(none, L"S", L"k", 45000.5));
    EXPECT_FALSE(Ini_ReadBool(none, L"S", L"k"));
    EXPECT_EQ(attributes(none), INVALID_FILE_ATTRIBUTES);
}

// Any integer other than 0 counts as true, so 2 reads as true; a word or a missing key reads as
// false.
TEST(vurn_INI, ReadBoolTakesAnyNonZeroInteger) {
    IniFile f("[S]\r\none=1\r\ntwo=2\r\nzero=0\r\nword=yes\r\n");
    EXPECT_TRUE(Ini_ReadBool(f.path, L"S", L"one"));
    EXPECT_TRUE(Ini_ReadBool(f.path, L"S", L"two"));
    EXPECT_FALSE(Ini_ReadBool(f.path, L"S", L"zero"));
    EXPECT_FALSE(Ini_ReadBool(f.path, L"S", L"word"));
    EXPECT_FALSE(Ini_ReadBool(f.path, L"S", L"missing"));
}

// The stored text equals DateTime_ToText of the value. TDateTime counts days, so 1.0 / 86400 / 2
// allows half a second when reading back. Unparsable text, a missing key and a missing file all
// read as 0.0.
TEST(vurn_INI, DateTimesRoundTrip) {
    IniFile f("[S]\r\nbad=yesterday\r\n");
    SYSTEMTIME st{};
    st.wYear = 2024; st.wMonth = 2; st.wDay = 29; st.wHour = 13; st.wMinute = 5; st.wSecond = 9;
    const TDateTime when = DateTime_FromSystemTime(st);
    ASSERT_TRUE(Ini_WriteDateTime(f.path, L"S", L"when", when));
    EXPECT_EQ(Ini_ReadString(f.path, L"S", L"when"), DateTime_ToText(when));
    EXPECT_NEAR(Ini_ReadDateTime(f.path, L"S", L"when"), when, 1.0 / 86400 / 2);
    EXPECT_EQ(Ini_ReadDateTime(f.path, L"S", L"bad"), 0.0);
    EXPECT_EQ(Ini_ReadDateTime(f.path, L"S", L"missing"), 0.0);
    EXPECT_EQ(Ini_ReadDateTime(f.dir / L"none.ini", L"S", L"when"), 0.0);
}

// With #, the digits are RGB and are swapped into the stored order: #0080FF becomes 0xFF8000. With
// eight digits after $, the first two stay on top and the other six are swapped the same way, so
// $80FF0000 becomes 0x800000FF. Six digits after $ are taken as stored. Names starting with cl
// match regardless of case, and decimal text is used as its number. Empty text, a short # value,
// bad digits, more than 32 bits and unknown names give 0.
TEST(vurn_INI, TextToColorTable) {
    struct Case { const wchar_t* text; IniColor value; };
    const Case cases[] = {
        {L"#FF0000", 0x0000FF},    {L"$0000FF", 0x0000FF},   {L"#0080FF", 0xFF8000},
        {L"$80FF0000", 0x800000FF}, {L"$00123456", 0x00563412},
        {L"clRed", 0x0000FF},      {L"CLBLUE", 0xFF0000},     {L"clWhite", 0xFFFFFF},
        {L"clBtnFace", 0xFF000000u | COLOR_BTNFACE},         {L"clNone", 0x1FFFFFFF},
        {L"255", 0x0000FF},        {L"-1", 0xFFFFFFFFu},      {L"16777215", 0xFFFFFF},
        {L"", 0},                  {L"red", 0},               {L"#FF00", 0},
        {L"#GG0000", 0},           {L"$1FFFFFFFF", 0},        {L"clNoSuchColor", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Ini_TextToColor(c.text), c.value) << c.text;
}

// A missing key or file gives 0, and clNavy reads as 0x800000 in the stored order.
TEST(vurn_INI, ReadColor) {
    IniFile f("[Skin]\r\nback=#00FF00\r\nfore=clNavy\r\n");
    EXPECT_EQ(Ini_ReadColor(f.path, L"Skin", L"back"), 0x00FF00u);
    EXPECT_EQ(Ini_ReadColor(f.path, L"Skin", L"fore"), 0x800000u);
    EXPECT_EQ(Ini_ReadColor(f.path, L"Skin", L"missing"), 0u);
    EXPECT_EQ(Ini_ReadColor(f.dir / L"none.ini", L"Skin", L"back"), 0u);
}
