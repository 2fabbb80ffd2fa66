// Translation engine: line coding, look-ups with duplicates, file round trips and
// encodings, index entries, the culture table and the scan of language files.
#include "vLang3.h"
#include "vurn_ini2.h"

#include "lang_test_support.h"
#include "text_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zqtest;

// Lang_DecodeLineBreaks matches the %CRLF marker in any letter case. A partial marker such as %CRL
// stays as written, so a percent sign followed by other text survives decoding.
TEST(vLang3, LineBreaksDecodeInAnyCaseAndEncodeEveryBreak) {
    EXPECT_EQ(Lang_DecodeLineBreaks(L"a%CRLFb%crlfc%CrLfd"), L"a\r\nb\r\nc\r\nd");
    EXPECT_EQ(Lang_DecodeLineBreaks(L"100%CRL"), L"100%CRL");
    EXPECT_EQ(Lang_EncodeLineBreaks(L"a\r\nb"), L"a%CRLFb");
    // A lone CR or LF would split the file line: written as a break as well.
    EXPECT_EQ(Lang_EncodeLineBreaks(L"a\nb\rc"), L"a%CRLFb%CRLFc");
}

TEST(vLang3, LookupsIgnoreCaseAndTheLastDuplicateWins) {
    TLang lang;
    // Lines are stored exactly as given, so index 2 holds "FORM_A.LABEL1=second". The line at
    // index 1 has no '=' and must be skipped by lookups without disturbing the positions of the
    // others.
    lang.Translation.Assign({L"Form_A.Label1=first", L"no equals sign here", L"FORM_A.LABEL1=second",
                             L"Form_A.Empty=", L"Form_A.Multi=one%crlftwo"});
    // "form_a"/"label1" still finds the upper-case key because matching ignores case. Of the two
    // matching lines, the later one supplies the value.
    EXPECT_EQ(lang.Get_StringW(L"form_a", L"label1"), L"second");
    // The result is the position in Translation's line list (2, the later duplicate), and -1 when
    // nothing matches.
    EXPECT_EQ(lang.GetStringWIndex(L"Form_A", L"Label1"), 2);
    EXPECT_EQ(lang.GetStringWIndex(L"Form_A", L"Missing"), -1);
    EXPECT_EQ(lang.Get_StringW(L"Form_A", L"Empty"), L"");
    EXPECT_EQ(lang.Get_StringW(L"Form_A", L"Multi"), L"one\r\ntwo");
    // A line without '=' never acts as a key, even when asked for by its whole text with an empty
    // name.
    EXPECT_EQ(lang.Get_StringW(L"no equals sign here", L""), L"");

    // An update goes to the later line; the earlier one and the odd line stay.
    lang.Add_StringW(L"Form_A", L"Label1", L"third\r\nline");
    EXPECT_EQ(lang.Translation.Lines()[0], L"Form_A.Label1=first");
    EXPECT_EQ(lang.Translation.Lines()[1], L"no equals sign here");
    // The rewritten line keeps the key spelling of the duplicate it replaces. Its value is stored
    // encoded, so the CR LF becomes %CRLF and the entry stays on one file line.
    EXPECT_EQ(lang.Translation.Lines()[2], L"FORM_A.LABEL1=third%CRLFline");
    // A key with no match is appended as section.name=value. Only the first '=' separates key from
    // value, so "x=y" is stored and read back whole.
    lang.Add_StringW(L"Form_B", L"New", L"x=y");
    EXPECT_EQ(lang.Translation.Lines().back(), L"Form_B.New=x=y");
    EXPECT_EQ(lang.Get_StringW(L"Form_B", L"New"), L"x=y");
}

// Five lines go in: a duplicate key, a stray line without '=', an empty value and an encoded
// break. Nothing is normalized, deduplicated or dropped, so the UTF-16 language file and the ANSI
// index both save back as identical bytes.
TEST(vLang3, FilesRoundTripByteForByte) {
    TempDir dir;
    const std::string language = utf16_file({L"MESSAGES.MESSAGE_YES=Oui", L"Form_X.Label_1=Grüße%CRLFzwei",
                                             L"stray line", L"Form_X.Label_1=später", L"Form_X.Empty="});
    const std::string index = ansi_file({"Form_X.Label_1=TEXT,120,7.00.10", "MESSAGES.MESSAGE_YES=TEXT,0,7.00.9"});
    ASSERT_TRUE(write_file(dir / L"fr-fr.vlang3", language));
    ASSERT_TRUE(write_file(dir / L"index.txt", index));

    TLang lang;
    lang.Load_Translation(dir / L"fr-fr.vlang3", dir / L"index.txt");
    // A count of 5 shows the stray line and both duplicates are kept in memory, which is what lets
    // the save reproduce the file.
    EXPECT_EQ(lang.Translation.Count(), 5);
    EXPECT_EQ(lang.Get_StringW(L"Form_X", L"Label_1"), L"später");
    ASSERT_TRUE(lang.Save_Translation(dir / L"out.vlang3", dir / L"out.txt"));
    EXPECT_EQ(read_file(dir / L"out.vlang3"), language);
    EXPECT_EQ(read_file(dir / L"out.txt"), index);
    // Saving over the loaded files replaces them with the same bytes.
    ASSERT_TRUE(lang.Save_Translation(dir / L"fr-fr.vlang3", dir / L"index.txt"));
    EXPECT_EQ(read_file(dir / L"fr-fr.vlang3"), language);
}

// Every variant holds the same two entries with different framing. Big-endian UTF-16 is built by
// hand behind its mark, UTF-8 has its mark and LF breaks, and ANSI has a lone CR break and no
// final break. Each must load as exactly 2 lines with the same values.
TEST(vLang3, ReadsEveryByteOrderMarkAndAnsiWithout) {
    TempDir dir;
    const std::wstring text = L"Form_X.A=Größe\r\nForm_X.B=b";
    std::string be = "\xFE\xFF";
    // Each wchar_t is written high byte first as one UTF-16 unit. Every character here fits in a
    // single unit.
    for (wchar_t c : text) {
        be += static_cast<char>(c >> 8);
        be += static_cast<char>(c & 0xFF);
    }
    // ö and ß appear as their two-byte UTF-8 sequences. The trailing LF must not produce a third
    // line, which the count of 2 at 86 checks.
    const std::string utf8 = "\xEF\xBB\xBF" "Form_X.A=Gr\xC3\xB6\xC3\x9F" "e\nForm_X.B=b\n";
    std::string ansi = "Form_X.A=Gr";
    // The non-ASCII letters come from Text_ToAnsiCodePage rather than fixed bytes.
    ansi += Text_ToAnsiCodePage(std::wstring(L"öß"));
    ansi += "e\rForm_X.B=b";
    const struct {
        const wchar_t* name;
        std::string bytes;
    } cases[] = {{L"be.vlang3", be}, {L"utf8.vlang3", utf8}, {L"ansi.vlang3", ansi}, {L"le.vlang3", utf16_file({L"Form_X.A=Größe", L"Form_X.B=b"})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file(dir / c.name, c.bytes));
        TLang lang;
        // The index path does not exist, and the language file still loads.
        lang.Load_Translation(dir / c.name, dir / L"missing.txt");
        EXPECT_EQ(lang.Translation.Count(), 2);
        EXPECT_EQ(lang.Get_StringW(L"Form_X", L"A"), L"Größe");
        EXPECT_EQ(lang.Get_StringW(L"Form_X", L"B"), L"b");
    }
}

TEST(vLang3, AFileInAnEncodingTheFormatDoesNotAllowIsRefused) {
    // Read as 8-bit text, a UTF-16LE file without its mark gave twice its lines, all junk.
    std::vector<std::wstring> lines;
    // Seventy lines with non-ASCII letters form the body of every variant. The first line becomes
    // the translator-name message so the accepted encodings can be checked by that key at 135.
    for (int i = 0; i < 70; ++i) lines.push_back(L"Form_X.L" + std::to_wstring(i) + L"=Gr\u00f6\u00dfe " + std::to_wstring(i));
    lines.front() = L"MESSAGES.MESSAGE_TRANSLATOR_NAME=Someone";
    const std::string marked = utf16_file(lines);
    std::string bigEndian;
    // Skips the two-byte mark and swaps each byte pair, giving the same text as UTF-16BE with no
    // mark. The i + 1 bound stops before a trailing odd byte.
    for (size_t i = 2; i + 1 < marked.size(); i += 2) bigEndian += std::string{marked[i + 1], marked[i]};
    // Appending "x" leaves an odd byte count, cutting the last unit. The NUL case passes its
    // length of 25 explicitly: 10 characters, CR LF, 9 more, the NUL, "b" and CR LF. Without it,
    // the embedded NUL would end the string early.
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"UTF-16LE without its mark", marked.substr(2)},
        {"UTF-16BE without its mark", bigEndian},
        {"UTF-16LE cut inside a unit", marked + "x"},
        {"UTF-32LE", "\xFF\xFE" + std::string(2, '\0') + marked.substr(2)},
        {"8-bit text behind a UTF-8 mark", "\xEF\xBB\xBF" "Form_X.A=Gr\xF6\xDF" "e\r\n"},
        {"a NUL in ANSI text", std::string("Form_X.A=a\r\nForm_X.B=\0b\r\n", 25)},
    };
    TempDir dir;
    // The index file is valid, so Index.Count of 1 at 124 shows the index is still read when the
    // language file beside it is refused.
    ASSERT_TRUE(write_file(dir / L"index.txt", ansi_file({"S.N=TEXT,0,1"})));
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_file(dir / L"xx.vlang3", c.bytes));
        // Seeded with a line so the check at 118 proves that a failed read empties the vector
        // rather than leaving old content.
        std::vector<std::wstring> read = {L"left over"};
        EXPECT_FALSE(Lang_ReadTextLines(dir / L"xx.vlang3", read));
        EXPECT_TRUE(read.empty());
        TLang lang;
        lang.Translation.Assign({L"S.N=kept"});
        EXPECT_FALSE(lang.Load_Translation(dir / L"xx.vlang3", dir / L"index.txt"));
        EXPECT_EQ(lang.Translation.Count(), 1);
        EXPECT_EQ(lang.Get_StringW(L"S", L"N"), L"kept");
        EXPECT_EQ(lang.Index.Count(), 1);  // the sound file beside it is read
    }
    // The same lines in the encodings the format allows.
    std::string be = "\xFE\xFF" + bigEndian;
    // The same lines with the little-endian mark, and with a big-endian mark in front of the
    // swapped bytes, read back equal to the source vector.
    for (const std::string& bytes : {marked, be}) {
        ASSERT_TRUE(write_file(dir / L"xx.vlang3", bytes));
        std::vector<std::wstring> read;
        EXPECT_TRUE(Lang_ReadTextLines(dir / L"xx.vlang3", read));
        EXPECT_EQ(read, lines);
        TLang lang;
        EXPECT_TRUE(lang.Load_Translation(dir / L"xx.vlang3", dir / L"index.txt"));
        EXPECT_EQ(lang.Get_StringW(L"MESSAGES", L"MESSAGE_TRANSLATOR_NAME"), L"Someone");
    }
}

// A missing language file leaves Translation as it was while the index is still loaded. A later
// call with a missing index keeps the Index from the earlier call.
TEST(vLang3, AMissingFileLeavesItsListAsItWas) {
    TempDir dir;
    ASSERT_TRUE(write_file(dir / L"index.txt", ansi_file({"S.N=HTML,5,1"})));
    TLang lang;
    lang.Translation.Assign({L"S.N=kept"});
    lang.Load_Translation(dir / L"none.vlang3", dir / L"index.txt");
    EXPECT_EQ(lang.Get_StringW(L"S", L"N"), L"kept");
    EXPECT_EQ(lang.Index.Count(), 1);
    lang.Load_Translation(dir / L"none.vlang3", dir / L"none.txt");
    EXPECT_EQ(lang.Index.Count(), 1);
}

// After '=', an entry reads as type, width and version. HTML sets the flag and TEXT clears it. A
// width that is not entirely digits counts as 0: "abc", an empty field and "12x" all give 0.
TEST(vLang3, IndexEntriesParseAndNonNumericWidthsCountAsZero) {
    const struct {
        const wchar_t* line;
        bool html;
        int width;
        const wchar_t* version;
    } cases[] = {
        {L"S.N=HTML,120,7.00.10", true, 120, L"7.00.10"},
        {L"S.N=TEXT,0,7.00.9", false, 0, L"7.00.9"},
        {L"S.N=TEXT,abc,7.00.10", false, 0, L"7.00.10"},
        {L"S.N=TEXT,,7.00.10", false, 0, L"7.00.10"},
        {L"S.N=HTML,12x,1", true, 0, L"1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TLang lang;
        // The entry is stored as "S.N" and asked for as "s"/"n", so index lookups ignore case too.
        lang.Index.Assign({c.line});
        // Outputs are seeded with values unlike any expected result, and html starts opposite to
        // it, so each assertion proves the call wrote that output.
        std::wstring version = L"untouched";
        int width = -7;
        bool html = !c.html;
        lang.Read_FromIndex(L"s", L"n", version, width, html);
        EXPECT_EQ(html, c.html);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(version, c.version);
    }
    // With no matching entry all three outputs keep their prior values, so callers must set
    // defaults before the call.
    TLang empty;
    std::wstring version = L"untouched";
    int width = -7;
    bool html = true;
    empty.Read_FromIndex(L"S", L"N", version, width, html);
    EXPECT_EQ(version, L"untouched");
    EXPECT_EQ(width, -7);
    EXPECT_TRUE(html);
}

// A MESSAGES entry named MESSAGEHTML_X is written as HTML although the flag passed is false.
TEST(vLang3, SaveToIndexMarksHtmlMessagesAndReplacesTheEntry) {
    TLang lang;
    lang.Save_ToIndex(L"MESSAGES", L"MESSAGEHTML_X", L"7.00.10", 0, false);
    lang.Save_ToIndex(L"Form_A", L"Label1", L"7.00.10", 80, false);
    lang.Save_ToIndex(L"Form_A", L"HTMLabel1", L"7.00.10", 0, true);
    // The same key in other letter case replaces the Label1 entry in place. It keeps the first
    // spelling and position and takes width 90 and version 7.00.11.
    lang.Save_ToIndex(L"form_a", L"LABEL1", L"7.00.11", 90, false);
    const std::vector<std::wstring> expected = {L"MESSAGES.MESSAGEHTML_X=HTML,0,7.00.10", L"Form_A.Label1=TEXT,90,7.00.11",
                                                L"Form_A.HTMLabel1=HTML,0,7.00.10"};
    EXPECT_EQ(lang.Index.Lines(), expected);
}

// Names are matched exactly: "de" gives 1031 while "DE" and "de-de" give 0. The reverse lookup of
// 1031 still yields "de-de". "ge" resolves like "ka-ge", and empty or unknown names give 0.
TEST(vLang3, CultureTableIsExactAndKeepsItsNeutralValues) {
    const std::pair<const wchar_t*, uint32_t> cases[] = {
        {L"en", 9},       {L"en-us", 1033}, {L"pt", 2070},   {L"pt-br", 1046}, {L"de", 1031}, {L"de-de", 0},
        {L"de-ch", 2055}, {L"de-at", 3079}, {L"kk-kz", 1087}, {L"ka-ge", 1079}, {L"ge", 1079}, {L"DE", 0},
        {L"", 0},         {L"klingon", 0},  {L"es-pr", 20490}, {L"af", 1078}};
    for (const auto& [name, lcid] : cases) EXPECT_EQ(Lang_LcidFromCultureName(name), lcid) << name;
    EXPECT_EQ(Lang_CultureNameFromLcid(1031), L"de-de");
    EXPECT_EQ(Lang_CultureNameFromLcid(1033), L"en-us");
    EXPECT_FALSE(Get_LanguageName(1031).empty());
}

// The base name is the lower-cased file name up to its first dot, as "EN-US.backup.vlang3" gives
// "en-us". "x_1031" gets its culture from the number after '_'. An unlisted culture such as fr-xx
// resolves through its language part to 1036 but keeps fr-xx as its culture name.
TEST(vLang3, FileNamesScanToBaseCultureAndLcid) {
    const struct {
        const wchar_t* file;
        bool usable;
        const wchar_t* base;
        const wchar_t* culture;
        uint32_t lcid;
    } cases[] = {
        {L"DE_de-de.vlang3", true, L"de_de-de", L"de-de", 1031},
        {L"de-de.vlang3", true, L"de-de", L"de-de", 1031},
        {L"x_1031.vlang3", true, L"x_1031", L"de-de", 1031},
        {L"fr_fr-xx.vlang3", true, L"fr_fr-xx", L"fr-xx", 1036},
        {L"klingon.vlang3", false, L"", L"", 0},
        {L"en.vlang3", true, L"en", L"en", 9},
        {L"EN-US.backup.vlang3", true, L"en-us", L"en-us", 1033},
        {L"ka.vlang3", false, L"", L"", 0},  // neither "ka" nor "ka-ka" is in the table
        {L"x_0.vlang3", false, L"", L"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TLangFileInfo info;
        const bool usable = Lang_ScanFileName(c.file, info);
        ASSERT_EQ(usable, c.usable);
        if (!usable) continue;
        EXPECT_EQ(info.BaseName, c.base);
        EXPECT_EQ(info.CultureName, c.culture);
        EXPECT_EQ(info.Lcid, c.lcid);
    }
}

TEST(vLang3, ScanListsUsableFilesOnly) {
    TempDir dir;
    for (const wchar_t* name : {L"de-de.vlang3", L"DE_de-de.vlang3", L"klingon.vlang3", L"en-us.vlang3", L"notes.txt"})
        ASSERT_TRUE(write_file(dir / name, ""));
    ::CreateDirectoryW((dir / L"folder.vlang3").c_str(), nullptr);
    Scan_vLangFiles(dir.path());
    std::vector<std::wstring> bases;
    // Entries are flattened and sorted so the check does not depend on scan order. Both files for
    // de-de appear, each under its own base name.
    for (const auto& f : g_LangFiles) bases.push_back(f.BaseName + L"|" + f.CultureName + L"|" + std::to_wstring(f.Lcid));
    std::sort(bases.begin(), bases.end());
    const std::vector<std::wstring> expected = {L"de-de|de-de|1031", L"de_de-de|de-de|1031", L"en-us|en-us|1033"};
    EXPECT_EQ(bases, expected);

    // Scanning a folder that does not exist empties g_LangFiles rather than keeping the previous
    // result.
    Scan_vLangFiles(dir / L"does-not-exist");
    EXPECT_TRUE(g_LangFiles.empty());
}
