// One reading of installation logs: every reader (programs list, log viewer, removal) takes
// the same lines from the same file, whatever its line ends, and a log whose encoding the
// format does not allow is refused as damaged instead of being read as empty or as junk.
#include "InstallationLog.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

using zqtest::TempDir;

namespace {

InstallationLog reading_sample() {
    InstallationLog log;
    log.InstallTookMs = 1234;
    log.FileCount = 2;
    log.FileCountRenameOnReboot = 1;
    log.TotalBytes = 4096;
    log.RegistryValues = 2;
    log.DisplayNames = {L"Tool 1.0"};
    log.UninstallFullKeys = {L"MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\TOOL"};
    log.Services = {L"ToolSvc"};
    log.Registry = {L"MACHINE\\SOFTWARE\\Tool\\\\*VAL*\\\\Path", L"MACHINE\\SOFTWARE\\Tool\\\\*VAL*\\\\"};
    log.FilesAdded = {L"C:\\Program Files\\Tool\\a.exe", L"C:\\Program Files\\Tool\\b.dll"};
    log.ReplaceFilesOnReboot = {L"C:\\Program Files\\Tool\\c.sys"};
    return log;
}

std::wstring reading_wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }
std::string reading_narrow(const std::wstring& ascii) {
    std::string out;
    for (wchar_t c : ascii) out += static_cast<char>(c);
    return out;
}

// The sample's text (plain ASCII) with each CR LF replaced by the given line end.
std::string text_with_line_ends(const std::string& lineEnd) {
    const std::wstring wide = InstallLog_Text(reading_sample());
    std::string text;
    for (size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n') {
            text += lineEnd;
            ++i;
        } else {
            text += static_cast<char>(wide[i]);
        }
    }
    return text;
}

std::string reading_utf16le(const std::wstring& text, bool mark) {
    std::string bytes = mark ? "\xFF\xFE" : "";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

std::string reading_utf16be(const std::wstring& text, bool mark) {
    std::string bytes = mark ? "\xFE\xFF" : "";
    for (wchar_t c : text) {
        bytes += static_cast<char>((c >> 8) & 0xFF);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

const wchar_t* const kReadingSections[] = {L"Info",     L"DisplayNames", L"UninstallFullKeys",   L"Services",
                                    L"Registry", L"Files_Added",  L"ReplaceFilesOnReboot"};

std::vector<std::wstring> reading_section_of(const wchar_t* section) {
    const InstallationLog s = reading_sample();
    const std::wstring name = section;
    if (name == L"DisplayNames") return s.DisplayNames;
    if (name == L"UninstallFullKeys") return s.UninstallFullKeys;
    if (name == L"Services") return s.Services;
    if (name == L"Registry") return s.Registry;
    if (name == L"Files_Added") return s.FilesAdded;
    if (name == L"ReplaceFilesOnReboot") return s.ReplaceFilesOnReboot;
    return {L"Protocolversion = 103", L"Install took ms = 1234", L"FileCount = 2", L"FileCount_RenameOnReboot = 1",
            L"TotalBytes = 4096",     L"RegistryValues = 2"};
}

} // namespace

TEST(InstallationLogReading, EveryReaderTakesTheSameLinesWhateverTheLineEnds) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"CR LF", text_with_line_ends("\r\n")},
        {"LF", text_with_line_ends("\n")},
        {"CR", text_with_line_ends("\r")},
        {"CR LF CR", text_with_line_ends("\r\n\r")},
        {"UTF-16LE with its mark, CR LF CR", reading_utf16le(reading_wide(text_with_line_ends("\r\n\r")), true)},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text_with_line_ends("\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring path = dir / L"TOOL.txt";
        ASSERT_TRUE(zqtest::write_file(path, c.bytes));
        for (const wchar_t* section : kReadingSections) {
            SCOPED_TRACE(testing::PrintToString(reading_narrow(section)));
            EXPECT_EQ(InstallLog_ReadSectionWhole(path, section), reading_section_of(section));
            EXPECT_EQ(InstallLog_ReadSectionStream(path, section), reading_section_of(section));
        }
        InstallLogHead head;
        ASSERT_TRUE(InstallLog_ReadHead(path, head));
        EXPECT_FALSE(head.Damaged);
        EXPECT_EQ(head.Info, reading_section_of(L"Info"));
        EXPECT_EQ(head.DisplayNames, reading_section_of(L"DisplayNames"));
        EXPECT_EQ(head.UninstallFullKeys, reading_section_of(L"UninstallFullKeys"));
        EXPECT_EQ(InstallLog_ProtocolVersion(path), 103);
        EXPECT_EQ(InstallLog_ReadInfoCardinal(path, L"FileCount"), 2u);
        EXPECT_FALSE(InstallLog_Damaged(path));
    }
}

TEST(InstallationLogReading, ASectionEndsAtItsFirstEmptyLineForEveryReader) {
    // No blank line stands inside a section of a sound log; where one does, the list and
    // the viewer show what the removal would remove, not more.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::wstring> files;
        std::vector<std::wstring> names;
    } cases[] = {
        {"blank line inside a section",
         "[Info]\r\nProtocolversion = 103\r\n\r\n[DisplayNames]\r\nTool\r\n\r\nStray\r\n\r\n"
         "[Files_Added]\r\nC:\\a\r\n\r\nC:\\b\r\n\r\n[ReplaceFilesOnReboot]\r\n\r\n",
         {L"C:\\a"},
         {L"Tool"}},
        {"line of blanks inside a section",
         "[Info]\r\nProtocolversion = 103\r\n\r\n[DisplayNames]\r\n  \r\nTool\r\n\r\n"
         "[Files_Added]\r\nC:\\a\r\n \t \r\nC:\\b\r\n",
         {L"C:\\a"},
         {}},
        {"lone CR between two lines", "[Info]\r\nProtocolversion = 103\r\n\r\n[Files_Added]\r\nC:\\a\rC:\\b\r\n\r\n",
         {L"C:\\a", L"C:\\b"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring path = dir / L"TOOL.txt";
        ASSERT_TRUE(zqtest::write_file(path, c.bytes));
        EXPECT_EQ(InstallLog_ReadSectionWhole(path, L"Files_Added"), c.files);
        EXPECT_EQ(InstallLog_ReadSectionStream(path, L"Files_Added"), c.files);
        EXPECT_EQ(InstallLog_ReadSectionStream(path, L"DisplayNames"), c.names);
        InstallLogHead head;
        ASSERT_TRUE(InstallLog_ReadHead(path, head));
        EXPECT_EQ(head.DisplayNames, c.names);
    }
}

TEST(InstallationLogReading, ForeignEncodingsAreRefusedAsDamaged) {
    const std::wstring text = reading_wide(text_with_line_ends("\r\n"));
    const std::string ansi = text_with_line_ends("\r\n");
    std::string latin1 = ansi;
    latin1.replace(latin1.find("Tool 1.0"), 4, "M\xFCller");
    // Where the damage shows only after the first section, that section is still read as
    // it stands (the list's reading of the head and the removal's check of the whole file
    // find the damage); from the damage on nothing is.
    const struct {
        const char* what;
        std::string bytes;
        size_t soundSections;
    } cases[] = {
        {"UTF-16LE without its mark", reading_utf16le(text, false), 0},
        {"UTF-16BE with its mark", reading_utf16be(text, true), 0},
        {"UTF-16BE without its mark", reading_utf16be(text, false), 0},
        {"8-bit text behind a UTF-16 mark", "\xFF\xFE" + ansi, 0},
        {"UTF-16 cut inside a unit", reading_utf16le(text, true) + "x", 0},
        {"8-bit text behind a UTF-8 mark", "\xEF\xBB\xBF" + latin1, 1},
        {"UTF-32LE", std::string("\xFF\xFE\0\0", 4) + reading_utf16le(text, false), 0},
        {"a NUL in the middle", ansi.substr(0, 60) + std::string(1, '\0') + ansi.substr(60), 0},
        {"empty", "", 0},
        {"all NUL", std::string(512, '\0'), 0},
        {"a UTF-16 mark alone", "\xFF\xFE", 0},
        {"blank lines alone", "\r\n  \r\n\t\r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring path = dir / L"TOOL.txt";
        ASSERT_TRUE(zqtest::write_file(path, c.bytes));
        InstallLogHead head;
        head.DisplayNames = {L"left over"};
        EXPECT_FALSE(InstallLog_ReadHead(path, head));
        EXPECT_TRUE(head.Damaged);
        EXPECT_TRUE(head.Info.empty() && head.DisplayNames.empty() && head.UninstallFullKeys.empty());
        bool trusted = false;
        EXPECT_FALSE(InstallLog_ReadHeadAndOwner(path, head, trusted));
        EXPECT_TRUE(head.Damaged);
        EXPECT_TRUE(InstallLog_Damaged(path));
        for (size_t i = c.soundSections; i < std::size(kReadingSections); ++i) {
            EXPECT_TRUE(InstallLog_ReadSectionWhole(path, kReadingSections[i]).empty());
            EXPECT_TRUE(InstallLog_ReadSectionStream(path, kReadingSections[i]).empty());
        }
        if (c.soundSections == 0) {
            EXPECT_EQ(InstallLog_ProtocolVersion(path), std::nullopt);
            EXPECT_TRUE(InstallLog_JoinableLogs({dir.path()}).empty());
        }
    }
    // A missing log is no damaged one: it is simply not there.
    TempDir dir;
    InstallLogHead head;
    EXPECT_FALSE(InstallLog_ReadHead(dir / L"missing.txt", head));
    EXPECT_FALSE(head.Damaged);
    EXPECT_FALSE(InstallLog_Damaged(dir / L"missing.txt"));
}

TEST(InstallationLogReading, WhatTheWritersWriteIsNeverDamaged) {
    // ANSI, and UTF-16LE with its mark for a name the code page cannot hold; imported and
    // snapshot logs go through the same writer.
    const std::vector<std::wstring> names = {L"C:\\Tool\\plain.exe", L"C:\\Tool\\\x65E5\x672C.exe",
                                             L"C:\\Tool\\emoji\xD83D\xDE00.txt", L"C:\\Tool\\lone\xD800.txt"};
    for (const auto& name : names) {
        TempDir dir;
        const std::wstring path = dir / L"TOOL.txt";
        InstallationLog log = reading_sample();
        log.FilesAdded = {name};
        ASSERT_TRUE(InstallLog_Write(path, log));
        EXPECT_FALSE(InstallLog_Damaged(path));
        EXPECT_EQ(InstallLog_ReadSectionWhole(path, L"Files_Added"), log.FilesAdded);
        InstallLogHead head;
        EXPECT_TRUE(InstallLog_ReadHead(path, head));
        EXPECT_EQ(head.UninstallFullKeys, log.UninstallFullKeys);
    }
}

TEST(InstallationLogReading, ADamagedLogOfTheSameNameIsNeitherMergedNorReplaced) {
    TempDir dir;
    const std::string damaged = reading_utf16le(reading_wide(text_with_line_ends("\r\n")), false);
    ASSERT_TRUE(zqtest::write_file(dir / L"T.txt", damaged));
    InstallationLog recorded;
    recorded.FilesAdded = {L"C:\\T\\new.txt"};
    ASSERT_TRUE(InstallLog_WriteMerged(dir.path(), L"T", recorded, L""));
    EXPECT_EQ(zqtest::read_file(dir / L"T.txt"), damaged);
    EXPECT_EQ(InstallLog_ReadSectionStream(dir / L"T_2.txt", L"Files_Added"), recorded.FilesAdded);
}

namespace {

// Damage that no encoding shows: a log cut inside its last line, a line before its first
// section, a section with fewer lines than [Info] counts for it, an undo file with fewer
// items than [Registry] lines; and the sound pair they are made of.
struct DamageCase {
    const char* what;
    std::string log, undo;
    InstallLogDamage damage;
    const wchar_t* section;
    int64_t expected, found;
};
std::vector<DamageCase> damage_cases() {
    const std::string whole = text_with_line_ends("\r\n");
    const std::string undoWhole =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tool]\r\n\"Path\"=-\r\n@=-\r\n\r\n";
    auto cutAfter = [&](const std::string& text, const std::string& piece, size_t keep) {
        return text.substr(0, text.find(piece) + keep);
    };
    std::string fewerFiles = whole;
    fewerFiles.erase(fewerFiles.find("C:\\Program Files\\Tool\\b.dll\r\n"), 30);
    return {
        {"cut inside a line", cutAfter(whole, "b.dll", 1), undoWhole, InstallLogDamage::CutShort, L"", 0, 0},
        {"cut at a line end inside [Files_Added]", cutAfter(whole, "a.exe\r\n", 7), undoWhole,
         InstallLogDamage::CountsDiffer, L"Files_Added", 2, 1},
        {"a line taken out of [Files_Added]", fewerFiles, undoWhole, InstallLogDamage::CountsDiffer, L"Files_Added", 2,
         1},
        {"a line before the first section", "Tool\r\n" + whole, undoWhole, InstallLogDamage::LineNotUnderstood, L"", 0,
         0},
        {"an undo file cut at a line end", whole, cutAfter(undoWhole, "\"Path\"=-\r\n", 10),
         InstallLogDamage::UndoFileShort, L"Registry", 2, 1},
        {"sound", whole, undoWhole, InstallLogDamage::None, L"", 0, 0},
    };
}

} // namespace

// Each damage is told apart, with the file it lies in.
TEST(InstallationLogReading, CutLogsAndShortUndoFilesAreDamaged) {
    const std::vector<DamageCase> cases = damage_cases();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring path = dir / L"TOOL.txt";
        ASSERT_TRUE(zqtest::write_file(path, c.log));
        ASSERT_TRUE(zqtest::write_file(InstallLog_UndoFileOf(path), reading_utf16le(reading_wide(c.undo), true)));
        const InstallLogDamageReport report = InstallLog_CheckDamage(path);
        EXPECT_EQ(report.Damage, c.damage);
        EXPECT_EQ(InstallLog_Damaged(path), c.damage != InstallLogDamage::None);
        EXPECT_EQ(report.File, c.damage == InstallLogDamage::UndoFileShort ? InstallLog_UndoFileOf(path) : path);
        EXPECT_EQ(report.Section, c.section);
        EXPECT_EQ(report.Expected, c.expected);
        EXPECT_EQ(report.Found, c.found);
        if (c.damage == InstallLogDamage::LineNotUnderstood) {
            EXPECT_EQ(report.Line, 1u);
            EXPECT_EQ(report.LineText, L"Tool");
        }
    }
}

// A log of the name damaged in any other way, or whose undo file is short of its [Registry]
// lines, is neither merged nor replaced either: the merged counts would hide the damage.
TEST(InstallationLogReading, ALogOrUndoFileOfTheSameNameDamagedInAnyWayIsNeitherMergedNorReplaced) {
    for (const DamageCase& c : damage_cases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string undo = reading_utf16le(reading_wide(c.undo), true);
        ASSERT_TRUE(zqtest::write_file(dir / L"T.txt", c.log));
        ASSERT_TRUE(zqtest::write_file(dir / L"T.reg", undo));
        InstallationLog recorded;
        recorded.FilesAdded = {L"C:\\T\\new.txt"};
        ASSERT_TRUE(InstallLog_WriteMerged(dir.path(), L"T", recorded, L""));
        if (c.damage == InstallLogDamage::None) {
            EXPECT_EQ(InstallLog_ReadSectionStream(dir / L"T.txt", L"Files_Added").size(), 3u);
            EXPECT_EQ(::GetFileAttributesW((dir / L"T_2.txt").c_str()), INVALID_FILE_ATTRIBUTES);
            continue;
        }
        EXPECT_EQ(zqtest::read_file(dir / L"T.txt"), c.log);
        EXPECT_EQ(zqtest::read_file(dir / L"T.reg"), undo);
        EXPECT_EQ(InstallLog_ReadSectionStream(dir / L"T_2.txt", L"Files_Added"), recorded.FilesAdded);
        EXPECT_FALSE(InstallLog_Damaged(dir / L"T_2.txt"));
    }
}

// What earlier versions and the other writers wrote stays sound: a log without counts, a
// snapshot log without InstallDate, an imported one, one without its undo file, and an
// undo file with more items than [Registry] has lines (a merged recording lists each once).
TEST(InstallationLogReading, SoundLogsOfEveryWriterAndEarlierVersionsAreNotDamaged) {
    const std::string undo2 =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tool]\r\n\"Path\"=-\r\n@=-\r\n\r\n";
    const struct {
        const char* what;
        std::string log;
        std::string undo;  // none when empty
    } cases[] = {
        {"no counts at all (earlier writers)",
         "[Info]\r\nProtocolversion = 103\r\n\r\n[DisplayNames]\r\nTool\r\n\r\n[Files_Added]\r\nC:\\a\r\nC:\\b\r\n\r\n", ""},
        {"snapshot conversion",
         "[Info]\r\nProtocolversion = 103\r\nInstall took ms = 0\r\nFileCount = 1\r\nFileCount_RenameOnReboot = 0\r\n"
         "TotalBytes = 5\r\nRegistryValues = 2\r\nCreatedFromSnapshots = 1\r\n\r\n[DisplayNames]\r\nTool\r\n\r\n"
         "[UninstallFullKeys]\r\n\r\n[Services]\r\n\r\n[Registry]\r\nMACHINE\\SOFTWARE\\Tool\\\\*VAL*\\\\Path\r\n"
         "MACHINE\\SOFTWARE\\Tool\\\\*VAL*\\\\\r\n\r\n[Files_Added]\r\nC:\\a\r\n\r\n[ReplaceFilesOnReboot]\r\n\r\n",
         "\xEF\xBB\xBF" + undo2},
        {"[Registry] without its undo file", text_with_line_ends("\r\n"), ""},
        {"an undo file that repeats a value", text_with_line_ends("\r\n"),
         reading_utf16le(reading_wide(undo2 + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tool]\r\n\"Path\"=-\r\n\r\n"), true)},
        {"last line ended by LF alone", text_with_line_ends("\n"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring path = dir / L"TOOL.txt";
        ASSERT_TRUE(zqtest::write_file(path, c.log));
        if (!c.undo.empty()) {
            ASSERT_TRUE(zqtest::write_file(InstallLog_UndoFileOf(path), c.undo));
        }
        EXPECT_EQ(InstallLog_CheckDamage(path).Damage, InstallLogDamage::None);
    }
}

// The writer keeps every count in step with the lines it writes: a value it must leave out
// (one that would make two lines) is not counted either.
TEST(InstallationLogReading, TheWriterCountsTheLinesItWrites) {
    TempDir dir;
    const std::wstring path = dir / L"TOOL.txt";
    InstallationLog log = reading_sample();
    log.FilesAdded.push_back(L"C:\\Program Files\\Tool\\two\r\nlines.dll");
    log.FileCount = 3;
    ASSERT_TRUE(InstallLog_Write(path, log));
    EXPECT_EQ(InstallLog_ReadInfoCardinal(path, L"FileCount"), 2u);
    EXPECT_EQ(InstallLog_ReadSectionWhole(path, L"Files_Added").size(), 2u);
    EXPECT_FALSE(InstallLog_Damaged(path));
}
