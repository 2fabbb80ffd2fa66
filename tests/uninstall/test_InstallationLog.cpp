// Installation log pairs: the exact written form, readers, the undo split, merging and
// the lookup of an Uninstall entry's logs.
#include "InstallationLog.h"
#include "text_helpers.h"

#include "test_support.h"

#include "link_test_support.h"
#include "security_test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>

using zqtest::TempDir;

namespace {

// Reads the file in binary mode so CR LF pairs and any byte-order mark reach the comparison
// unchanged; a file that cannot be opened gives an empty string, not an error.
std::string read_bytes(const std::wstring& path) {
    std::ifstream f(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

InstallationLog sample_log() {
    InstallationLog log;
    log.InstallTookMs = 1234;
    log.FileCount = 2;
    log.FileCountRenameOnReboot = 0;
    log.TotalBytes = 5000000000LL;
    log.RegistryValues = 1;
    log.InstallDate = L"20261214";
    log.DisplayNames = {L"Tool 1.0"};
    log.UninstallFullKeys = {L"MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\TOOL"};
    log.Registry = {L"MACHINE\\SOFTWARE\\Tool\\\\*VAL*\\\\Path"};
    log.FilesAdded = {L"C:\\Program Files\\Tool\\a.exe", L"C:\\Program Files\\Tool\\b.dll"};
    return log;
}

} // namespace

// The writer's output is compared byte for byte. Sections come in a fixed order, each ends with an
// empty line, and empty sections such as Services and ReplaceFilesOnReboot are still written with
// their header. Lines end in CR LF, and there is no mark because every character is ASCII.
TEST(InstallationLog, WrittenFormIsExact) {
    TempDir dir;
    const std::wstring path = dir / L"TOOL.txt";
    ASSERT_TRUE(InstallLog_Write(path, sample_log()));
    // Protocolversion = 103 appears even though sample_log never sets ProtocolVersion, so 103 is
    // the writer's default. The Info keys are written in the order the readers below expect to
    // find them.
    EXPECT_EQ(read_bytes(path),
              "[Info]\r\nProtocolversion = 103\r\nInstall took ms = 1234\r\nFileCount = 2\r\n"
              "FileCount_RenameOnReboot = 0\r\nTotalBytes = 5000000000\r\nRegistryValues = 1\r\n"
              "InstallDate = 20261214\r\n\r\n"
              "[DisplayNames]\r\nTool 1.0\r\n\r\n"
              "[UninstallFullKeys]\r\nMACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\TOOL\r\n\r\n"
              "[Services]\r\n\r\n"
              "[Registry]\r\nMACHINE\\SOFTWARE\\Tool\\\\*VAL*\\\\Path\r\n\r\n"
              "[Files_Added]\r\nC:\\Program Files\\Tool\\a.exe\r\nC:\\Program Files\\Tool\\b.dll\r\n\r\n"
              "[ReplaceFilesOnReboot]\r\n\r\n");
}

// Every reader is checked against the file the writer just produced. A missing file gives empty
// results or nullopt rather than failing.
TEST(InstallationLog, ReadersGiveWhatWasWritten) {
    TempDir dir;
    const std::wstring path = dir / L"TOOL.txt";
    ASSERT_TRUE(InstallLog_Write(path, sample_log()));
    // This reads back the default of 103 that the writer put in, not a value set by the test.
    EXPECT_EQ(InstallLog_ProtocolVersion(path), 103);
    EXPECT_EQ(InstallLog_ReadInfoCardinal(path, L"FileCount"), 2u);
    EXPECT_EQ(InstallLog_ReadInfoCardinal(path, L"Install took ms"), 1234u);
    EXPECT_EQ(InstallLog_ReadInfoCardinal(path, L"TotalBytes"), std::nullopt); // above 32 bits
    // InstallLog_ReadInfo keeps TotalBytes as a 64-bit value, so the 5000000000 that the cardinal
    // reader refuses comes back whole here.
    const InstallLogInfo info = InstallLog_ReadInfo(path);
    EXPECT_EQ(info.TotalBytes, 5000000000LL);
    EXPECT_EQ(info.FileCount, 2);
    EXPECT_EQ(info.InstallTookMs, 1234);
    EXPECT_EQ(info.ProtocolVersion, 103);
    // The streaming reader and the whole-file reader both return a section's lines in the order
    // they were written.
    EXPECT_EQ(InstallLog_ReadSectionStream(path, L"Files_Added"), sample_log().FilesAdded);
    EXPECT_EQ(InstallLog_ReadSectionWhole(path, L"UninstallFullKeys"), sample_log().UninstallFullKeys);
    // A section that has only its header gives an empty vector, the same as a section in a file
    // that does not exist.
    EXPECT_TRUE(InstallLog_ReadSectionStream(path, L"Services").empty());
    EXPECT_TRUE(InstallLog_ReadSectionStream(dir / L"missing.txt", L"Files_Added").empty());
    EXPECT_EQ(InstallLog_ProtocolVersion(dir / L"missing.txt"), std::nullopt);

    // Key order matters to nobody any more: FileCount matches only its own line.
    ASSERT_TRUE(zqtest::write_file(dir / L"odd.txt",
                                   "[Info]\r\nFileCount_RenameOnReboot = 3\r\nFileCount = 7\r\n\r\n"));
    // Here FileCount_RenameOnReboot comes first. A lookup that matched the key as a prefix would
    // return 3; the reader must match only the line whose key is exactly FileCount, which gives 7.
    EXPECT_EQ(InstallLog_ReadInfoCardinal(dir / L"odd.txt", L"FileCount"), 7u);
    EXPECT_EQ(InstallLog_ReadInfo(dir / L"odd.txt").FileCount, 7);
    EXPECT_EQ(InstallLog_ReadInfo(dir / L"odd.txt").FileCountRenameOnReboot, 3);
}

// Only the extension of the last path element is swapped: "My.Tool.2.TXT" keeps its inner dots and
// loses the upper-case TXT. A dot in a folder name, as in "lo.gs", is not taken for an extension,
// so a name without one just gets ".reg" appended.
TEST(InstallationLog, UndoFileNameReplacesOnlyTheExtension) {
    EXPECT_EQ(InstallLog_UndoFileOf(L"C:\\logs\\TOOL.txt"), L"C:\\logs\\TOOL.reg");
    EXPECT_EQ(InstallLog_UndoFileOf(L"C:\\logs\\My.Tool.2.TXT"), L"C:\\logs\\My.Tool.2.reg");
    EXPECT_EQ(InstallLog_UndoFileOf(L"C:\\lo.gs\\TOOL"), L"C:\\lo.gs\\TOOL.reg");
}

TEST(InstallationLog, SplitRegistryItems) {
    struct Case {
        const wchar_t* item;
        bool ok;
        const wchar_t* key;
        const wchar_t* value;
    };
    // The third case shows that the split happens at the last separator, so the key keeps an
    // earlier one. A separator with nothing after it gives an empty value name and still succeeds.
    // An item without any separator returns false, and the key and value stay empty.
    const Case cases[] = {
        {L"MACHINE\\SOFTWARE\\X\\\\*VAL*\\\\Name", true, L"MACHINE\\SOFTWARE\\X", L"Name"},
        {L"MACHINE\\SOFTWARE\\X\\\\*VAL*\\\\", true, L"MACHINE\\SOFTWARE\\X", L""},
        {L"A\\\\*VAL*\\\\B\\\\*VAL*\\\\C", true, L"A\\\\*VAL*\\\\B", L"C"},
        {L"MACHINE\\SOFTWARE\\X", false, L"", L""},
    };
    // The item text is streamed into each expectation's message so a failure names its case.
    for (const auto& c : cases) {
        std::wstring key, value;
        EXPECT_EQ(InstallLog_SplitRegistryItem(c.item, key, value), c.ok) << c.item;
        EXPECT_EQ(key, c.key) << c.item;
        EXPECT_EQ(value, c.value) << c.item;
    }
}

// Every reader of undo files reads them one way: a text with a line that this reading does
// not understand is refused whole, by the text and the file reader alike, with the line
// named; sound files of every writer, earlier versions' included, give their items.
// An undo file in no encoding undo files are written in is refused whole by every reader of
// the file, as one with a line not understood is; the encodings they are written in read.
TEST(InstallationLog, UndoFilesInAForeignEncodingAreRefusedWhole) {
    TempDir dir;
    // The text holds one key and one value-delete line, so every sound encoding must give exactly
    // one registry item.
    const std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n\"a\"=-\r\n";
    // The wchar_t units are copied as raw bytes. With 2-byte wchar_t on Windows this is UTF-16LE
    // without a mark.
    const std::string utf16(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    std::string ansi;
    // Each unit is narrowed to one byte. Every character is ASCII, so this is the exact ANSI and
    // UTF-8 form of the text.
    for (wchar_t c : text) ansi += static_cast<char>(c);
    // The trailing "x" leaves an odd byte count, which means half a UTF-16 unit. The byte 0xFC
    // after the UTF-8 mark is not a valid UTF-8 sequence. These three cases must be refused; the
    // other four must read.
    const struct {
        const char* What;
        std::string Bytes;
        bool Sound;
    } cases[] = {
        {"UTF-16 with its mark", "\xFF\xFE" + utf16, true},
        {"UTF-16 without its mark", utf16, true},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + ansi, true},
        {"the ANSI code page", ansi, true},
        {"UTF-16 with its mark cut inside a unit", "\xFF\xFE" + utf16 + "x", false},
        {"UTF-16 without its mark cut inside a unit", utf16 + "x", false},
        {"bytes behind the UTF-8 mark that are not UTF-8", "\xEF\xBB\xBF" + ansi + "\xFC\r\n", false},
    };
    // Each case overwrites the same undo.reg, so every reader sees only that case's bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::wstring file = dir / L"undo.reg";
        ASSERT_TRUE(zqtest::write_file(file, c.Bytes));
        bool unreadable = false;
        // A refused file gives no items and sets the unreadable flag. A sound file gives its
        // single item and leaves the flag false.
        EXPECT_EQ(InstallLog_RegistryItemsFromUndoFile(file, nullptr, &unreadable).size(), c.Sound ? 1u : 0u);
        EXPECT_EQ(unreadable, !c.Sound);
        // UndoScript_LoadFile must agree with the item reader: it returns nullopt exactly when the
        // items reader refuses the file.
        EXPECT_EQ(UndoScript_LoadFile(file).has_value(), c.Sound);
        // Found and Trusted hold for every case, so the encoding refusal shows only in Text, which
        // is empty for the refused bytes.
        const InstallLogUndoFile applied = InstallLog_ReadUndoFileTrusted(file);
        EXPECT_TRUE(applied.Found && applied.Trusted);
        EXPECT_EQ(applied.Text.has_value(), c.Sound);
    }
}

TEST(InstallationLog, UndoFilesWithALineNotUnderstoodAreRefusedWhole) {
    TempDir dir;
    const std::wstring head = L"Windows Registry Editor Version 5.00\r\n\r\n";
    const std::wstring key = L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]";
    const struct {
        const char* What;
        std::wstring Text;
        size_t FaultLine;  // 0: sound
        // Items is 0 whenever FaultLine is set, even where sound lines come before or after the
        // fault ("a value before any key" has a valid "b"). A refusal drops the whole text.
        size_t Items;
    } cases[] = {
        {"plain", head + key + L"\r\n\"a\"=-\r\n@=-\r\n", 0, 2},
        {"blanks before the lines and around =", head + L"  " + key + L"\r\n\t\"a\" = -\r\n", 0, 1},
        {"REGEDIT4 and continued hex", L"REGEDIT4\r\n\r\n" + key + L"\r\n\"a\"=hex:01,\\\r\n  02\r\n", 0, 1},
        {"LF line ends", head + key + L"\n\"a\"=dword:00000001\n", 0, 1},
        {"junk after the key line", head + key + L"junk\r\n\"a\"=-\r\n", 3, 0},
        {"a key line without its bracket", head + L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\X\r\n\"a\"=-\r\n", 3, 0},
        {"a lone surrogate after the bracket", head + key + L"\xD800\r\n\"a\"=-\r\n", 3, 0},
        {"a lone surrogate in a key name", head + L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\X\xDC00]\r\n\"a\"=-\r\n", 3, 0},
        {"a lone surrogate in a value name", head + key + L"\r\n\"a\xD800\"=-\r\n", 4, 0},
        {"a surrogate pair in a value name", head + key + L"\r\n\"a\xD83D\xDE00\"=-\r\n", 0, 1},
        {"CR line ends", L"Windows Registry Editor Version 5.00\r\r" + key + L"\r\"a\"=-\r", 1, 0},
        {"a lone CR between lines", head + key + L"\r\n\"b\"=-\r\"a\"=-\r\n", 4, 0},
        {"an escaped line break in a name", head + key + L"\r\n\"a\\nb\"=-\r\n", 4, 0},
        {"a name without its closing quote", head + key + L"\r\n\"broken=1\r\n", 4, 0},
        {"a value before any key", head + L"\"a\"=-\r\n" + key + L"\r\n\"b\"=-\r\n", 3, 0},
        {"a value cut after its continuation mark", head + key + L"\r\n\"a\"=hex:01,\\\r\n", 4, 0},
        {"an empty path element", head + L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\\\X]\r\n\"a\"=-\r\n", 3, 0},
        {"an unknown root", head + L"[HKEY_NOWHERE\\X]\r\n\"a\"=-\r\n", 3, 0},
        {"a NUL in a line", head + key + L"\r\n\"a\"=-" + std::wstring(1, L'\0') + L"x\r\n", 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        UndoScriptReading refused;
        const auto items = InstallLog_RegistryItemsFromUndoText(c.Text, &refused);
        EXPECT_EQ(items.size(), c.Items);
        EXPECT_EQ(refused.FaultLine, c.FaultLine);
        // The same text in a file, as the removal and the logger's merge read it.
        const std::wstring file = dir / L"undo.reg";
        // The file holds the same text behind the UTF-16LE mark, so the file reader decodes
        // exactly what the text reader saw.
        std::string bytes = "\xFF\xFE";
        bytes.append(reinterpret_cast<const char*>(c.Text.data()), c.Text.size() * sizeof(wchar_t));
        ASSERT_TRUE(zqtest::write_file(file, bytes));
        UndoScriptReading fileRefused;
        // The file reader must give the same items and the same fault line as the text reader.
        EXPECT_EQ(InstallLog_RegistryItemsFromUndoFile(file, &fileRefused), items);
        EXPECT_EQ(fileRefused.FaultLine, c.FaultLine);
        // In parts, as the logger hands its blocks over.
        InstallLogUndoItems parts;
        // The text is split after its first LF. In the "CR line ends" case find returns npos, npos
        // + 1 wraps to 0, and so the first part is empty and the second part is the whole text.
        parts.AddLines(std::wstring_view(c.Text).substr(0, c.Text.find(L'\n') + 1));
        parts.AddLines(std::wstring_view(c.Text).substr(c.Text.find(L'\n') + 1));
        // End() closes the last line and any open continuation, so a value cut after "\\" is
        // judged only here. Refused() is read after it.
        parts.End();
        EXPECT_EQ(parts.Items, items);
        // The part-by-part reader reports only whether it refused, not the line, so the check is
        // against FaultLine being non-zero.
        EXPECT_EQ(parts.Refused(), c.FaultLine != 0);
    }
}

TEST(InstallationLog, UndoTextGivesRegistryItemsUninstallKeysAndServices) {
    // The roots are mapped as the expected items show: HKEY_LOCAL_MACHINE becomes MACHINE,
    // HKEY_USERS becomes USER, and HKEY_CURRENT_USER stays as written. The leading "-" of a
    // delete-key line is dropped, "@" gives an empty value name, and the continued hex value gives
    // one item.
    const std::wstring undo =
        L"Windows Registry Editor Version 5.00\r\n\r\n"
        L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool]\r\n"
        L"\"DisplayName\"=-\r\n"
        L"@=\"\"\r\n\r\n"
        L"[-HKEY_USERS\\S-1-5-21-1\\Software\\Tool]\r\n"
        L"\"Path\\\\x\"=hex:01,02,\\\r\n  03\r\n\r\n"
        L"[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\ToolSvc]\r\n"
        L"\"ImagePath\"=-\r\n"
        L"[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\Eventlog\\Application]\r\n"
        L"\"DisplayName\"=-\r\n"
        L"[HKEY_CURRENT_USER\\Software\\Other]\r\n\"v\"=-\r\n";
    const auto items = InstallLog_RegistryItemsFromUndoText(undo);
    // The value name "Path\\x" keeps both backslashes in the item, so value names are carried as
    // the text writes them, without unescaping.
    const std::vector<std::wstring> want = {
        L"MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool\\\\*VAL*\\\\DisplayName",
        L"MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool\\\\*VAL*\\\\",
        L"USER\\S-1-5-21-1\\Software\\Tool\\\\*VAL*\\\\Path\\\\x",
        L"MACHINE\\SYSTEM\\ControlSet001\\Services\\ToolSvc\\\\*VAL*\\\\ImagePath",
        L"MACHINE\\SYSTEM\\ControlSet001\\Services\\Eventlog\\Application\\\\*VAL*\\\\DisplayName",
        L"HKEY_CURRENT_USER\\Software\\Other\\\\*VAL*\\\\v",
    };
    EXPECT_EQ(items, want);
    // Only the Tool item lies under an Uninstall key. Its key is returned upper-cased and without
    // the value part, and it appears once even though two items share that key.
    EXPECT_EQ(InstallLog_UninstallKeysOf(items),
              std::vector<std::wstring>{L"MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\TOOL"});
    // Both services items lie under Services, but only ToolSvc is returned; the
    // Eventlog\Application key gives no service name.
    EXPECT_EQ(InstallLog_ServicesOf(items), std::vector<std::wstring>{L"ToolSvc"});
}

// Characters a file name cannot hold and control characters (tab, CR, LF, 0x7F) are dropped.
// Reserved device names get a "_" prefix, whatever their case and even with an extension or a
// trailing space or dot. COM10 and CONSOLE are not device names and pass unchanged, while " . ."
// ends up empty.
TEST(InstallationLog, CleanFileNameLeavesNoDeviceAndNoControlCharacter) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"MyApp:1", L"MyApp1"},       {L"A\tB\r\nC\x7F", L"ABC"}, {L"CON", L"_CON"},
        {L"nul.setup", L"_nul.setup"}, {L"Com7 ", L"_Com7 "},       {L"LPT1", L"_LPT1"},
        {L"COM10", L"COM10"},          {L"CONSOLE", L"CONSOLE"},    {L"AUX.", L"_AUX."},
        {L" . .", L""},                {L"\x01\x02", L""},           {L"a|b<c>d\"e", L"abcde"},
    };
    for (const auto& c : cases) EXPECT_EQ(InstallLog_CleanFileName(c.in), c.out) << c.in;
    // A 300-character name is cut to exactly LOG_BASE_NAME_MAX characters.
    EXPECT_EQ(InstallLog_CleanFileName(std::wstring(300, L'x')).size(), LOG_BASE_NAME_MAX);
    // The base name comes from the last element of the Uninstall key, PRN, and gets the same
    // device-name prefix.
    EXPECT_EQ(InstallLog_LoggerBaseName({L"MACHINE\\X\\UNINSTALL\\PRN"}, {}, 1, 1), L"_PRN");
}

TEST(InstallationLog, BaseNamesOfTheThreeWriters) {
    // The last element of the Uninstall key is preferred over the display name. Its ":" and "|"
    // are dropped, giving "{ABC}1".
    EXPECT_EQ(InstallLog_LoggerBaseName({L"MACHINE\\SOFTWARE\\X\\UNINSTALL\\{AB:C}|1"}, {L"Name"}, 42, 7), L"{ABC}1");
    // Without a key the display name is used, and its quotes and slash are dropped.
    EXPECT_EQ(InstallLog_LoggerBaseName({}, {L"My \"Tool\" 2/3"}, 42, 7), L"My Tool 23");
    // The key ends in a backslash, so its last element is empty, and "*?" cleans to nothing. The
    // name then falls back to log_PID followed by the third and fourth arguments, 42 and 7.
    EXPECT_EQ(InstallLog_LoggerBaseName({L"MACHINE\\X\\"}, {L"*?"}, 42, 7), L"log_PID42_7");
    // Control characters alone also clean to nothing, so the fallback is used again, here with
    // 9998.
    EXPECT_EQ(InstallLog_LoggerBaseName({L"MACHINE\\X\\UNINSTALL\\\x01\t"}, {L"\x02 \x03"}, 42, 9998), L"log_PID42_9998");
    // The imported file's stem is used without its folder or extension, with each "_" turned into
    // ".".
    EXPECT_EQ(InstallLog_ImportBaseName(L"D:\\old\\My_Tool_2.QSN"), L"My.Tool.2");

    TempDir dir;
    // Unlike the logger, the snapshot writer replaces each character a file name cannot hold with
    // "_" rather than dropping it.
    EXPECT_EQ(InstallLog_SnapshotBaseName({L"A:B*C/D\\E?F"}, dir.path()), L"A_B_C_D_E_F");
    // With no name the snapshot writer takes FromSnapshot_N with the first N whose log is not
    // already in the folder. Once FromSnapshot_1.txt exists, the next call gives 2.
    EXPECT_EQ(InstallLog_SnapshotBaseName({}, dir.path()), L"FromSnapshot_1");
    ASSERT_TRUE(zqtest::write_file(dir / L"FromSnapshot_1.txt", "x"));
    EXPECT_EQ(InstallLog_SnapshotBaseName({}, dir.path()), L"FromSnapshot_2");
}

// A display name becomes a file name with every character a file name cannot hold made
// "_"; a log (or undo file) of that name already there is never overwritten.
TEST(InstallationLog, SnapshotBaseNamesAreFileNamesNoOtherLogHas) {
    TempDir dir;
    // A trailing dot is trimmed ("Tool 1.0." becomes "Tool 1.0"), and "..." trims to nothing,
    // which falls back to FromSnapshot_1. Tab, quotes, angle brackets and "|" each become one "_".
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"A/B: C?", L"A_B_ C_"},   {L"Say \"Hi\" <1>|2", L"Say _Hi_ _1__2"}, {L"Tab\there", L"Tab_here"},
        {L"CON", L"_CON"},          {L"Tool 1.0.", L"Tool 1.0"},             {L"...", L"FromSnapshot_1"},
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(InstallLog_SnapshotBaseName({name}, dir.path()), base) << name;
    // An existing log makes the writer append " (2)". Because an existing undo file at "(2)" also
    // blocks that name, the call after it goes to " (3)": either file of a pair holds the name.
    ASSERT_TRUE(zqtest::write_file(dir / L"A_B_ C_.txt", "x"));
    EXPECT_EQ(InstallLog_SnapshotBaseName({L"A/B: C?"}, dir.path()), L"A_B_ C_ (2)");
    ASSERT_TRUE(zqtest::write_file(dir / L"A_B_ C_ (2).reg", "x"));
    EXPECT_EQ(InstallLog_SnapshotBaseName({L"A/B: C?"}, dir.path()), L"A_B_ C_ (3)");
    // Filling FromSnapshot_1 to FromSnapshot_999 checks that the counter goes on to 1000 rather
    // than stopping at three digits.
    for (int n = 1; n <= 999; ++n)
        ASSERT_TRUE(zqtest::write_file(dir / (L"FromSnapshot_" + std::to_wstring(n) + L".txt"), "x"));
    EXPECT_EQ(InstallLog_SnapshotBaseName({}, dir.path()), L"FromSnapshot_1000");
}

TEST(InstallationLog, MergeKeepsOldFilesAndPutsTheNewUndoFirst) {
    TempDir dir;
    InstallationLog first;
    first.FilesAdded = {L"C:\\T\\old.dll", L"C:\\T\\same.exe"};
    first.Services = {L"OldSvc"};
    const std::wstring undo1 = L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\r\n\"a\"=-\r\n";
    // The first write creates T.txt and T.reg. The second write to the same base name merges into
    // that pair.
    ASSERT_TRUE(InstallLog_WriteMerged(dir.path(), L"T", first, undo1));

    InstallationLog second;
    second.FilesAdded = {L"C:\\T\\same.exe", L"C:\\T\\new.txt"};
    second.DisplayNames = {L"T 2"};
    const std::wstring undo2 = L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\r\n\"b\"=-\r\n";
    ASSERT_TRUE(InstallLog_WriteMerged(dir.path(), L"T", second, undo2));

    const std::wstring log = dir / L"T.txt";
    // Files_Added is the sorted union of both recordings, with same.exe once. Services survives
    // from the first write although the second has none, and DisplayNames holds "T 2".
    EXPECT_EQ(InstallLog_ReadSectionStream(log, L"Files_Added"),
              (std::vector<std::wstring>{L"C:\\T\\new.txt", L"C:\\T\\old.dll", L"C:\\T\\same.exe"}));
    EXPECT_EQ(InstallLog_ReadSectionStream(log, L"Services"), std::vector<std::wstring>{L"OldSvc"});
    EXPECT_EQ(InstallLog_ReadSectionStream(log, L"DisplayNames"), std::vector<std::wstring>{L"T 2"});
    // The Registry section holds the items of both undo texts, "a" from the first and "b" from the
    // second.
    EXPECT_EQ(InstallLog_ReadSectionStream(log, L"Registry"),
              (std::vector<std::wstring>{L"MACHINE\\SOFTWARE\\T\\\\*VAL*\\\\a", L"MACHINE\\SOFTWARE\\T\\\\*VAL*\\\\b"}));
    // FileCount is counted again from the merged list, so it is 3 rather than either write's 2.
    EXPECT_EQ(InstallLog_ReadInfoCardinal(log, L"FileCount"), 3u);
    const std::string undo = read_bytes(dir / L"T.reg");
    // The undo bytes are viewed as 2-byte wchar_t units, which is why the size is halved.
    const std::wstring text(reinterpret_cast<const wchar_t*>(undo.data()), undo.size() / 2);
    // The merged undo file is UTF-16LE and starts with the mark U+FEFF.
    EXPECT_EQ(text.find(L"\xFEFF"), 0u);
    // The newer undo text comes before the older one in the merged file.
    EXPECT_LT(text.find(L"\"b\"=-"), text.find(L"\"a\"=-"));

    // Nothing recorded: no log, the undo file all the same.
    ASSERT_TRUE(InstallLog_WriteMerged(dir.path(), L"Empty", InstallationLog{}, L""));
    EXPECT_EQ(::GetFileAttributesW((dir / L"Empty.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(::GetFileAttributesW((dir / L"Empty.reg").c_str()), INVALID_FILE_ATTRIBUTES);
}

// An undo text split into registry items part by part (each part whole lines) gives the
// items of the whole text.
TEST(InstallationLog, UndoItemsOfPartsAreThoseOfTheWholeText) {
    // The parts are whole lines but mostly lack a line end. One key line and its values are in
    // separate parts, one value is continued across a line break inside a part, and one part is
    // empty. AddLines must treat each part's end as a line end.
    const std::vector<std::wstring> parts = {
        L"Windows Registry Editor Version 5.00\r\n",
        L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]",
        L"\"a\"=-\r\n@=\"\"",
        L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]",
        L"\"b\"=hex:01,\\\r\n  02",
        L"[-HKEY_USERS\\S-1\\X]",
        L"",
        L"\"c\"=-",
        L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]",
        L"\"d\"=-\r\n",
    };
    std::wstring whole;
    InstallLogUndoItems items;
    for (const auto& part : parts) {
        items.AddLines(part);
        whole += part;
        // This builds the same text the way AddLines reads it: CR LF is appended after a part that
        // does not end in LF. The empty part follows a line end, so it adds nothing.
        if (!whole.empty() && whole.back() != L'\n') whole += L"\r\n";
    }
    EXPECT_EQ(items.Items, InstallLog_RegistryItemsFromUndoText(whole));
    // There are five items: "a", "@", the continued "b", "c" under the deleted USER key, and "d".
    EXPECT_EQ(items.Items.size(), 5u);
    EXPECT_EQ(items.Items.back(), L"MACHINE\\SOFTWARE\\T\\\\*VAL*\\\\d");
}

// The undo text handed over in pieces writes the same pair as the text made whole, for a
// new pair and for one merged with an older pair of its name.
TEST(InstallationLog, UndoInPiecesWritesTheSamePairAsTheWholeText) {
    TempDir whole, pieces;
    // The first text is cut at line ends, not into whole lines. The second starts with a U+FEFF
    // character, has no header, and its last value has no line end. The third is empty.
    const std::vector<std::wstring> undo[] = {
        {L"Windows Registry Editor Version 5.00", L"\r\n\r\n", L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]", L"\r\n",
         L"\"a\"=-", L"\r\n\r\n"},
        {L"\xFEFF[HKEY_LOCAL_MACHINE\\SOFTWARE\\U]\r\n", L"\"b\"=-"},
        {},
    };
    for (const auto& text : undo) {
        // Round 0 writes a new pair. Round 1 writes the same log again, so it merges with round
        // 0's pair in each folder.
        for (int round = 0; round < 2; ++round) {  // the second merges with the first
            std::wstring joined;
            for (const auto& piece : text) joined += piece;
            InstallationLog log;
            log.FilesAdded = {L"C:\\T\\b.dll", L"C:\\T\\a.exe"};
            log.Registry = InstallLog_RegistryItemsFromUndoText(joined);
            // Range-for binds text to the array element, so the pointer difference gives its index
            // and the bases are T0, T1 and T2.
            const std::wstring base = L"T" + std::to_wstring(&text - undo);
            ASSERT_TRUE(InstallLog_WriteMerged(whole.path(), base, log, joined, true));
            // The pieces overload takes a callable that is handed a sink and feeds it the pieces
            // in order, instead of taking one joined string.
            const InstallLogTextPieces inPieces = [&text](const std::function<void(std::wstring_view)>& put) {
                for (const auto& piece : text) put(piece);
            };
            ASSERT_TRUE(InstallLog_WriteMerged(pieces.path(), base, log, inPieces, true, nullptr));
            // Both the log and the undo file of the pieces writer must match the whole-text
            // writer's files byte for byte.
            for (const wchar_t* ext : {L".txt", L".reg"})
                EXPECT_EQ(read_bytes(pieces / (base + ext)), read_bytes(whole / (base + ext))) << base << ext << round;
        }
    }
}

// A new pair's writer gives the counts of its log as a reader of the log finds them (its
// registry items once each); a log merged with an older one, or none written, gives none.
TEST(InstallationLog, NewPairsWriterKnowsTheCountsOfItsLog) {
    TempDir dir;
    // The joined text names "a" under the same key twice, once in each block.
    const std::vector<std::wstring> text = {L"Windows Registry Editor Version 5.00\r\n\r\n",
                                            L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\r\n\"a\"=-\r\n\r\n",
                                            L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\r\n\"a\"=-\r\n\"b\"=-\r\n"};
    const InstallLogTextPieces undo = [&text](const std::function<void(std::wstring_view)>& put) {
        for (const auto& piece : text) put(piece);
    };
    const InstallLogTextPieces none = [](const std::function<void(std::wstring_view)>&) {};
    std::wstring joined;
    for (const auto& piece : text) joined += piece;
    struct Case {
        const wchar_t* Base;
        bool WithFiles, WithRegistry, Again;  // Again: written a second time, merged with the first
    };
    for (const Case& c : {Case{L"Files", true, false, false}, Case{L"Both", true, true, false},
                          Case{L"Registry", false, true, false}, Case{L"Merged", true, true, true},
                          Case{L"Nothing", false, false, false}}) {
        InstallationLog log;
        log.InstallTookMs = 7;
        log.TotalBytes = 12;
        if (c.WithRegistry) log.Registry = InstallLog_RegistryItemsFromUndoText(joined);  // "a" twice
        InstallLogFoundFiles found;
        if (c.WithFiles) {
            found.FilesAdded = {L"C:\\T\\a.exe", L"C:\\T\\b.dll"};
            found.ReplaceFilesOnReboot = {L"C:\\T\\c.sys"};
        }
        std::optional<InstallLogInfo> known;
        for (int round = 0; round < (c.Again ? 2 : 1); ++round) {
            // Each round makes a new writer for the base. Finish writes the pair from the log and
            // the found files, and WrittenInfo is read afterwards. For Merged, the second round
            // overwrites known.
            InstallLogPairWriter pair(dir.path(), c.Base, c.WithRegistry ? undo : none, true);
            ASSERT_TRUE(pair.Finish(log, &found)) << c.Base;
            known = pair.WrittenInfo();
        }
        const std::wstring path = dir / (std::wstring(c.Base) + L".txt");
        // A pair merged with an older one, and a recording with neither files nor registry items,
        // report no counts.
        if (c.Again || (!c.WithFiles && !c.WithRegistry)) {
            EXPECT_FALSE(known.has_value()) << c.Base;
            continue;
        }
        ASSERT_TRUE(known.has_value()) << c.Base;
        const InstallLogInfo read = InstallLog_ReadInfo(path);
        // Each count the writer reports must match what InstallLog_ReadInfo parses from the file
        // it wrote.
        EXPECT_EQ(known->ProtocolVersion, read.ProtocolVersion) << c.Base;
        EXPECT_EQ(known->InstallTookMs, read.InstallTookMs) << c.Base;
        EXPECT_EQ(known->FileCount, read.FileCount) << c.Base;
        EXPECT_EQ(known->FileCountRenameOnReboot, read.FileCountRenameOnReboot) << c.Base;
        EXPECT_EQ(known->TotalBytes, read.TotalBytes) << c.Base;
        EXPECT_EQ(known->RegistryValues, read.RegistryValues) << c.Base;
        // RegistryValues is 2 for "a" and "b" even though log.Registry lists "a" twice, so each
        // item is counted once. Without registry items it is 0, not missing.
        EXPECT_EQ(read.RegistryValues.value_or(-1), c.WithRegistry ? 2 : 0) << c.Base;
    }
}

TEST(InstallationLog, AnotherUsersLogOfTheSameNameIsNeitherMergedNorReplaced) {
    TempDir dir;
    zqtest::SecurityTable owners;
    InstallationLog planted;
    planted.FilesAdded = {L"C:\\Windows\\System32\\kernel32.dll"};
    // A log under the base name T is written first and then given to another owner.
    ASSERT_TRUE(InstallLog_Write(dir / L"T.txt", planted));
    owners.OwnedByAnotherUser(dir / L"T.txt");
    // T_2.reg holds only the UTF-16LE mark. Its owner alone keeps the name T_2 from being used for
    // the pair.
    ASSERT_TRUE(zqtest::write_file(dir / L"T_2.reg", "\xFF\xFE"));
    owners.OwnedByAnotherUser(dir / L"T_2.reg");

    InstallationLog recorded;
    recorded.FilesAdded = {L"C:\\T\\new.txt"};
    // The recording cannot merge into T or use T_2, so it lands at T_3.
    ASSERT_TRUE(InstallLog_WriteMerged(dir.path(), L"T", recorded, L""));
    // The other owner's log keeps its own lines and gains none from the recording.
    EXPECT_EQ(InstallLog_ReadSectionStream(dir / L"T.txt", L"Files_Added"), planted.FilesAdded);
    EXPECT_EQ(InstallLog_ReadSectionStream(dir / L"T_3.txt", L"Files_Added"), recorded.FilesAdded);
}

// A log or undo file put at a name after it was found free, and before the log is written,
// is neither merged nor replaced: the name was claimed by making its file, which failed, and
// the recording takes the next name. Whole and in pieces, the undo text takes the same way.
TEST(InstallationLog, AFileMadeAtAFreeNameAfterTheLookIsNeitherMergedNorReplaced) {
    TempDir dir;
    InstallationLog planted;
    planted.FilesAdded = {L"C:\\Windows\\System32\\kernel32.dll"};
    const std::string plantedUndo =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Planted]\r\n\"x\"=-\r\n";
    const std::wstring undo = L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\r\n\"a\"=-\r\n";
    struct Seam {
        // The destructor clears the hook even when an ASSERT leaves the test early, so no later
        // test runs with it set.
        ~Seam() { InstallLog_NameFoundFreeSeam() = nullptr; }
    } resetSeam;
    struct Case {
        const wchar_t* base;
        bool plantLog;  // else the undo file
        bool inPieces;
    };
    for (const Case& c : {Case{L"Log", true, false}, Case{L"Undo", false, false}, Case{L"LogP", true, true},
                          Case{L"UndoP", false, true}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.base)));
        const std::wstring log = dir / (std::wstring(c.base) + L".txt"), reg = dir / (std::wstring(c.base) + L".reg");
        int planting = 0;
        // The hook is called with each path the writer has found free. On the first call for the
        // chosen file it puts a file there before the writer claims the name. The upper-case
        // comparison makes path case irrelevant, and planting++ == 0 stops the retry at _2 from
        // being planted as well.
        InstallLog_NameFoundFreeSeam() = [&](const std::wstring& path) {
            if (Text_Upper(path) == Text_Upper(c.plantLog ? log : reg) && planting++ == 0) {
                if (c.plantLog) EXPECT_TRUE(InstallLog_Write(log, planted));
                else EXPECT_TRUE(zqtest::write_file(reg, plantedUndo));
            }
        };
        InstallationLog recorded;
        recorded.FilesAdded = {L"C:\\T\\new.txt"};
        recorded.Registry = InstallLog_RegistryItemsFromUndoText(undo);
        if (c.inPieces) {
            const InstallLogTextPieces pieces = [&undo](const std::function<void(std::wstring_view)>& put) { put(undo); };
            ASSERT_TRUE(InstallLog_WriteMerged(dir.path(), c.base, recorded, pieces, true, nullptr));
        } else {
            ASSERT_TRUE(InstallLog_WriteMerged(dir.path(), c.base, recorded, undo, true));
        }
        // The hook is cleared before the checks so nothing else is planted.
        InstallLog_NameFoundFreeSeam() = nullptr;
        // A count of 1 shows the writer did ask about the planted path, and only once.
        EXPECT_EQ(planting, 1);
        // What was put there stays as it was, alone.
        if (c.plantLog) {
            EXPECT_EQ(InstallLog_ReadSectionStream(log, L"Files_Added"), planted.FilesAdded);
            // The recording left no undo file beside the planted log: the name it could not claim
            // holds only the planted file.
            EXPECT_EQ(::GetFileAttributesW(reg.c_str()), INVALID_FILE_ATTRIBUTES);
        } else {
            EXPECT_EQ(read_bytes(reg), plantedUndo);
            EXPECT_EQ(::GetFileAttributesW(log.c_str()), INVALID_FILE_ATTRIBUTES);
        }
        // The recording has the next name, with its own lines only.
        const std::wstring next = dir / (std::wstring(c.base) + L"_2.txt");
        EXPECT_EQ(InstallLog_ReadSectionStream(next, L"Files_Added"), recorded.FilesAdded);
        EXPECT_EQ(InstallLog_ReadSectionStream(next, L"Registry"),
                  std::vector<std::wstring>{L"MACHINE\\SOFTWARE\\T\\\\*VAL*\\\\a"});
    }
}

// A recording whose files a full disk refuses leaves no empty file at the names it claimed:
// an empty log is a damaged one, shown in the programs list, and would push the next
// recording of the program to another name. Whole and in pieces, with neither file written
// and with the undo file written but its log refused.
TEST(InstallationLog, AWriteThatFailsTakesBackTheNamesItClaimed) {
    TempDir dir;
    // SmallDrive mounts a small volume at the folder. Fill takes its free space and Free gives it
    // back.
    zqtest::SmallDrive drive(dir / L"small", 64);
    ASSERT_TRUE(drive.Mounted()) << "no small drive could be mounted";
    const std::wstring folder = dir / L"small";
    const std::wstring undo = L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\r\n\"a\"=-\r\n";
    struct Case {
        const wchar_t* base;
        bool full;  // else only the log is too large for the drive
        bool inPieces;
    };
    for (const Case& c : {Case{L"Full", true, false}, Case{L"FullP", true, true}, Case{L"Large", false, false},
                          Case{L"LargeP", false, true}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.base)));
        InstallationLog recorded;
        recorded.Registry = InstallLog_RegistryItemsFromUndoText(undo);
        // For the Large cases, 2000 long paths make the log too big for the drive while the short
        // undo text still fits. The Full cases need only one file because the drive is filled
        // first.
        for (int i = 0; i < (c.full ? 1 : 2000); ++i)
            recorded.FilesAdded.push_back(L"C:\\Program Files\\A Rather Long Folder Name\\file" + std::to_wstring(i));
        if (c.full) {
            ASSERT_TRUE(drive.Fill());
        }
        if (c.inPieces) {
            const InstallLogTextPieces pieces = [&undo](const std::function<void(std::wstring_view)>& put) { put(undo); };
            EXPECT_FALSE(InstallLog_WriteMerged(folder, c.base, recorded, pieces, true, nullptr));
        } else {
            EXPECT_FALSE(InstallLog_WriteMerged(folder, c.base, recorded, undo, true));
        }
        // Space is given back before the checks, so the next case starts with room on the drive.
        drive.Free();
        const std::wstring log = folder + L"\\" + c.base + L".txt";
        // After a failed write no log file remains at the base name, empty or otherwise.
        EXPECT_EQ(::GetFileAttributesW(log.c_str()), INVALID_FILE_ATTRIBUTES);
        // The undo file written stays: a later recording of the name merges it.
        if (c.full) {
            // When the drive is full neither file was written, so no undo file exists. When only
            // the log is too large, the undo file that was written stays with its content.
            EXPECT_EQ(::GetFileAttributesW(InstallLog_UndoFileOf(log).c_str()), INVALID_FILE_ATTRIBUTES);
        } else {
            EXPECT_GT(zqtest::read_file(InstallLog_UndoFileOf(log)).size(), 0u);
        }
    }
}

TEST(InstallationLog, HeadAndOwnerFromOneOpening) {
    TempDir dir;
    zqtest::SecurityTable owners;
    InstallationLog log;
    log.ProtocolVersion = 104;
    log.DisplayNames = {L"T"};
    log.UninstallFullKeys = {L"MACHINE\\SOFTWARE\\T"};
    log.FilesAdded = {L"C:\\T\\t.exe"};
    const std::wstring own = dir / L"own.txt", foreign = dir / L"foreign.txt";
    ASSERT_TRUE(InstallLog_Write(own, log));
    ASSERT_TRUE(InstallLog_Write(foreign, log));
    // The SDDL string makes Builtin Administrators the owner and grants them full file access. The
    // other log is given to another user.
    owners.Set(own, L"O:BAD:(A;;FA;;;BA)");
    owners.OwnedByAnotherUser(foreign);

    InstallLogHead expected, head;
    // The plain head reader supplies the expected Info, display names and keys to compare against.
    ASSERT_TRUE(InstallLog_ReadHead(own, expected));
    EXPECT_EQ(expected.DisplayNames, log.DisplayNames);
    struct Case {
        std::wstring path;
        bool trusted;
        const char* what;
    } cases[] = {{own, true, "own"}, {foreign, false, "foreign"}};
    for (const auto& c : cases) {
        // The flag starts as the opposite of the expected answer, so the check proves that the
        // call writes it.
        bool trusted = !c.trusted;
        ASSERT_TRUE(InstallLog_ReadHeadAndOwner(c.path, head, trusted)) << c.what;
        EXPECT_EQ(head.Info, expected.Info);
        EXPECT_EQ(head.DisplayNames, expected.DisplayNames);
        EXPECT_EQ(head.UninstallFullKeys, expected.UninstallFullKeys);
        EXPECT_EQ(trusted, c.trusted) << c.what;
        // The rule of the whole pair, given the log's own answer.
        EXPECT_EQ(InstallLog_TrustedWithLogOwner(trusted, L""), InstallLog_Trusted(c.path)) << c.what;
    }
    // An undo file of another user spoils a trusted log.
    const std::wstring undo = InstallLog_UndoFileOf(own);
    ASSERT_TRUE(zqtest::write_file(undo, "\xFF\xFE"));
    owners.OwnedByAnotherUser(undo);
    // An undo file owned by another user makes the answer for the pair false, even when the log's
    // own answer is true.
    EXPECT_FALSE(InstallLog_TrustedWithLogOwner(true, undo));
    EXPECT_FALSE(InstallLog_Trusted(own));

    bool trusted = true;
    // A missing log returns false and also sets the flag to false.
    EXPECT_FALSE(InstallLog_ReadHeadAndOwner(dir / L"missing.txt", head, trusted));
    EXPECT_FALSE(trusted);
}

TEST(InstallationLog, LookupMatchesWholeKeysOnly) {
    TempDir logs, oldLogs;
    const std::wstring uninstall = L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\";
    // Each log gets one Uninstall key line, with a root and an owner-specific prefix in front of
    // the relative key.
    auto make = [&](const std::wstring& folder, const wchar_t* name, int version, const std::wstring& keyLine) {
        InstallationLog log;
        log.ProtocolVersion = version;
        log.UninstallFullKeys = {keyLine};
        log.FilesAdded = {L"C:\\x"};
        ASSERT_TRUE(InstallLog_Write(folder + L"\\" + name, log));
    };
    // The FOO key is named in three logs: b.txt, old.txt with protocol version 102, and a.txt
    // under a USER root. foobar.txt names FOOBAR.
    make(logs.path(), L"b.txt", 103, L"MACHINE\\" + uninstall + L"FOO");
    make(logs.path(), L"foobar.txt", 103, L"MACHINE\\" + uninstall + L"FOOBAR");
    make(logs.path(), L"old.txt", 102, L"MACHINE\\" + uninstall + L"FOO");
    make(oldLogs.path(), L"a.txt", 103, L"USER\\S-1-5-21-1\\" + uninstall + L"FOO");
    std::vector<std::wstring> found;
    // The key is given without a root and the logs are searched in both folders. Two logs are
    // counted.
    EXPECT_EQ(InstallLog_FindLogsOfKey(uninstall + L"FOO", {logs.path(), oldLogs.path()}, found), 2);
    ASSERT_EQ(found.size(), 2u);
    // Sorted by full path; the temp folders were created in this order.
    EXPECT_NE(found[0].find(L"b.txt") == std::wstring::npos, found[1].find(L"b.txt") == std::wstring::npos);
    // FOOBAR only starts with FOO, so its log is never among those found.
    for (const auto& f : found) EXPECT_EQ(f.find(L"foobar"), std::wstring::npos);
    // A lower-case root and key still name the key, so the match ignores case. XFOO only ends with
    // FOO, so the key's last element must match whole.
    EXPECT_TRUE(InstallLog_LineNamesKey(L"machine\\" + uninstall + L"foo", uninstall + L"FOO"));
    EXPECT_FALSE(InstallLog_LineNamesKey(L"MACHINE\\" + uninstall + L"XFOO", uninstall + L"FOO"));
}

// A display name from an Uninstall entry is outside input: line breaks in it must not
// open sections that the readers then take for recorded files.
TEST(InstallationLog, ValuesStayOneLineAndNeverOpenASection) {
    TempDir dir;
    const std::wstring path = dir / L"TOOL.txt";
    InstallationLog log = sample_log();
    // The values include a line-break injection of a Files_Added header, a name starting with "[",
    // and an embedded NUL (length 8 is given so the NUL is kept).
    log.DisplayNames = {L"Nice Tool\r\n\r\n[Files_Added]\r\nC:\\Windows\\win.ini", L"[Beta] Tool",
                        std::wstring(L"Nul\0Tool", 8)};
    // For Services, Files_Added and Registry, a line holding a line break or a control character
    // is dropped, as is a blank line or one that looks like a header. The readers below then see
    // only the sample lines and "Good".
    log.Services = {L"Good", L"Bad\r\n[Files_Added]", L"\x01[Files_Added]", L"   "};
    log.FilesAdded.push_back(L"C:\\Program Files\\Tool\\c.dll\nC:\\Windows\\win.ini");
    log.FilesAdded.push_back(L"  [ReplaceFilesOnReboot]");
    log.Registry.push_back(L"MACHINE\\SOFTWARE\\Tool\\\\*VAL*\\\\Evil\r\n[Services]\r\nLanmanServer");
    ASSERT_TRUE(InstallLog_Write(path, log));

    EXPECT_EQ(InstallLog_ReadSectionStream(path, L"Files_Added"), sample_log().FilesAdded);
    EXPECT_EQ(InstallLog_ReadSectionWhole(path, L"Files_Added"), sample_log().FilesAdded);
    EXPECT_EQ(InstallLog_ReadSectionStream(path, L"Services"), std::vector<std::wstring>{L"Good"});
    EXPECT_EQ(InstallLog_ReadSectionWhole(path, L"Registry"), sample_log().Registry);
    EXPECT_TRUE(InstallLog_ReadSectionStream(path, L"ReplaceFilesOnReboot").empty());
    // Display texts are kept readable on one line; nothing in them starts a section.
    const auto names = InstallLog_ReadSectionWhole(path, L"DisplayNames");
    ASSERT_EQ(names.size(), 3u);
    // Each CR and LF in a display name becomes one space: "\r\n\r\n" gives four spaces and "\r\n"
    // gives two. The text then stays on one line.
    EXPECT_EQ(names[0], L"Nice Tool    [Files_Added]  C:\\Windows\\win.ini");
    // A leading "[" becomes "(", so the line cannot be taken for a section header.
    EXPECT_EQ(names[1], L"(Beta] Tool");
    // The NUL becomes a space, and the check below finds no NUL byte in the file.
    EXPECT_EQ(names[2], L"Nul Tool");
    const std::string bytes = read_bytes(path);
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    // find and rfind give the same position only when the header appears once.
    EXPECT_EQ(bytes.find("\r\n[Files_Added]\r\n"), bytes.rfind("\r\n[Files_Added]\r\n")); // one header only
}

// Best-fit mapping would record another file than the setup wrote: full-width
// backslashes turn into real ones, full-width letters into ASCII ones.
TEST(InstallationLog, NamesThatAnsiCannotHoldKeepTheirExactForm) {
    const std::vector<std::wstring> names = {
        L"C:\\Prog\\x\xFF3C..\xFF3C..\xFF3CWindows\xFF3Cwin.ini", // full-width backslashes
        L"C:\\Prog\\\xFF41\xFF0E\xFF44\xFF4C\xFF4C",                // full-width "a.dll"
        L"C:\\Prog\\\x65E5\x672C.txt",                              // CJK
        L"C:\\Prog\\emoji\xD83D\xDE00.txt",                        // outside the BMP
    };
    for (const auto& name : names) {
        // The name is narrowed unit by unit only for the trace message; the comparisons below use
        // the full name.
        SCOPED_TRACE(testing::PrintToString(std::string(name.begin(), name.end())));
        TempDir dir;
        const std::wstring path = dir / L"TOOL.txt";
        InstallationLog log = sample_log();
        log.FilesAdded = {name};
        // substr(8) drops "C:\\Prog\\", so the value name carries the same characters.
        log.Registry = {L"MACHINE\\SOFTWARE\\Tool\\\\*VAL*\\\\" + name.substr(8)};
        ASSERT_TRUE(InstallLog_Write(path, log));
        EXPECT_EQ(InstallLog_ReadSectionStream(path, L"Files_Added"), log.FilesAdded);
        EXPECT_EQ(InstallLog_ReadSectionWhole(path, L"Files_Added"), log.FilesAdded);
        EXPECT_EQ(InstallLog_ReadSectionStream(path, L"Registry"), log.Registry);
        EXPECT_EQ(InstallLog_ProtocolVersion(path), 103);
        // The mark is checked only when the ANSI code page is not UTF-8.
        if (::GetACP() != CP_UTF8) {
            EXPECT_EQ(read_bytes(path).substr(0, 2), "\xFF\xFE"); // UTF-16LE with a mark
        }
    }
    // A log whose lines all fit the code page keeps the ANSI form (no mark).
    TempDir dir;
    ASSERT_TRUE(InstallLog_Write(dir / L"plain.txt", sample_log()));
    // When every line fits the code page the file starts directly with "[Info]", with no mark in
    // front.
    EXPECT_EQ(read_bytes(dir / L"plain.txt").substr(0, 6), "[Info]");
}

TEST(InstallationLog, WrittenBytesAreTheTextInTheCodePage) {
    // Plain ASCII (mended values included) and names the code page holds beyond ASCII.
    const std::vector<std::wstring> names = {L"Tool", L"[Tool]\r\n2", L"Caf\u00E9 \u00C4rger", L"\u00DF\u00FF"};
    for (const auto& name : names) {
        SCOPED_TRACE(testing::PrintToString(std::string(name.begin(), name.end())));
        TempDir dir;
        InstallationLog log = sample_log();
        log.DisplayNames = {name};
        log.FilesAdded.push_back(L"C:\\Program Files\\" + name.substr(0, 4) + L"\\c.txt");
        bool lossless = false;
        // The expected bytes are InstallLog_Text converted to the code page. When that conversion
        // would lose characters, the case is skipped.
        const std::string expected = Text_ToAnsiCodePage(InstallLog_Text(log), &lossless);
        if (!lossless) continue;  // a code page without these letters: the UTF-16 form, tested above
        ASSERT_TRUE(InstallLog_Write(dir / L"T.txt", log));
        EXPECT_EQ(read_bytes(dir / L"T.txt"), expected);
    }
}

// The file system tells these names apart, so the log must keep both.
TEST(InstallationLog, SortUniqueMergesOnlyWhatTheFileSystemMerges) {
    std::vector<std::wstring> lines = {
        L"C:\\caf\x00E9.txt", L"C:\\cafe\x0301.txt",     // precomposed and combining accent
        L"C:\\stra\x00DF" L"e.txt", L"C:\\strasse.txt", // sharp s
        L"C:\\\x00E6.txt", L"C:\\ae.txt",                 // ligature
        L"C:\\soft\x00ADhyphen.txt", L"C:\\softhyphen.txt",
        L"C:\\A.TXT", L"c:\\a.txt",                       // case alone merges
    };
    // Only the two spellings that differ by case alone are merged, so 10 lines become 9. Accents,
    // sharp s, the ligature and the soft hyphen keep separate lines.
    InstallLog_SortUnique(lines);
    EXPECT_EQ(lines.size(), 9u);
    // The order is the ordinal comparison with case ignored, the same rule that decides which
    // lines are merged.
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    }));
}
