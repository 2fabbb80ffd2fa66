// The import of old-generation result files: what a well-formed file becomes (log, undo
// file, names), how the inventory joins it, the user question, and damaged files of every
// kind failing alone without harm to the old file or the logs folder.
#include "importzq4.h"

#include "InstallationLog.h"
#include "ProjectMessages.h"
#include "global.h"
#include "nogui_UninstallManager_ZQ5.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "test_support.h"
#include "uninstall/oldlog_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using zqtest::OldItem;
using zqtest::OldLogLayout;
using zqtest::Qsn;
using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// Decodes a file stored as UTF-16 little-endian with a byte order mark. The first two bytes must
// be FF FE, then each byte pair gives one character, low byte first. An odd trailing byte is
// dropped by the i + 1 bound. Without the mark it returns a marker text, so a failed comparison
// shows a readable value.
std::wstring Utf16File(const std::wstring& path) {
    const std::string bytes = zqtest::read_file(path);
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') return L"<no UTF-16 mark>";
    std::wstring text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    return text;
}

// Returns a file's last-write time so a test can show the import left the old file untouched. The
// data is zeroed first, so a failed attribute query gives a zero time rather than stack contents.
FILETIME WriteTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// A file entry of the file data block.
void FileEntry(Qsn& q, const std::wstring& name, int32_t state, int32_t size) {
    // The fields in order are name, state, a zero, size and three more zeros; the tests vary only
    // state and size. The size counts toward TotalBytes when the entry is taken. In the full
    // layout that is 7 + 100 + 50 + 10 + 10 = 177, with the state-3 entry's 99 left out.
    q.S(name).I(state).I(0).I(size).I(0).I(0).I(0);
}

// Each test gets its own temporary folder and scratch registry key, so imports, logs and Uninstall
// entries stay apart from the real system and from other tests.
class OldLogImport : public ::testing::Test {
protected:
    TempDir dir;
    ScratchKey key;
    // Built from dir, which must stay declared above it so that dir is constructed first.
    std::wstring logs = dir / L"logs";

    // The import writes into the logs folder, so it must exist beforehand. The tests that expect
    // failure check this folder for leftovers.
    void SetUp() override { ::CreateDirectoryW(logs.c_str(), nullptr); }

    // Uses EXPECT rather than ASSERT because the helper returns a value. A failed write is still
    // reported while the path comes back.
    std::wstring write(const std::wstring& name, const std::string& bytes) {
        const std::wstring path = dir / name;
        EXPECT_TRUE(zqtest::write_file(path, bytes));
        return path;
    }
    // The question callback fails the test if it is ever called. Every import through this helper
    // therefore also shows that no user question was raised. The current user defaults to empty.
    OldLogImportResult import(const std::wstring& path, const std::wstring& user = L"") {
        return OldLog_Import(path, logs, user, [](const std::wstring&) {
            ADD_FAILURE() << "asked about the user";
            return false;
        });
    }
    // The Uninstall key of the scratch registry that the full layout records.
    std::wstring uninstallPath() const { return key.sub(L"Microsoft\\Windows\\CurrentVersion\\Uninstall"); }

    // Registry and file trees with every kind of entry the import takes or passes over.
    OldLogLayout full() {
        // Builds one old log whose registry and file data cover each case the importer decides on:
        // taken and passed-over entries, a key tree, a duplicate file and an item below the
        // Uninstall key.
        OldLogLayout l;
        Qsn& r = l.RegistryBlock;
        // The data's offset in the block is taken before its bytes are appended, because items
        // refer to their data by such offsets.
        const int32_t plain = r.Here();
        // Four entries follow. Only the two of state 9 give log lines, which is why Vendor appears
        // twice in the expected [Registry] section.
        r.I(4);
        r.I(9).I(1).S(L"value");      // taken: the item key's default value
        r.I(0);                        // state 0: nothing follows
        r.I(5).I(3).I(77);             // another state: read over
        r.I(9).I(4).I(3).Raw("abc");   // binary data
        // Data for the item with flag 7. In the expected log its values come depth first: Deeper's
        // value before Sub's DisplayName, and the item key's default value last.
        const int32_t trees = r.Here();
        r.I(1);
        r.S6(L"Sub");                                    // (a) a key tree below "Sub"
        // The value name holds a quote and a backslash, so the escaping in the undo file can be
        // checked.
        r.I(1).S18(L"Deeper").I(0).I(1).S(L"Name\"q\\x").I(9).I(2).S(L"%x%");
        r.I(1).S20(L"DisplayName").I(9).I(1).S(L"Foo");
        r.I(9).I(3).I16(1);                              // (b) the item key's default value
        // Vendor gives two lines. Disabled, with flag 0x10, and NoData, with data offset 0, give
        // none in the expected log. FOO sits below the scratch Uninstall key, so it also becomes
        // the single [UninstallFullKeys] line.
        l.Registry = {{L"first",
                       0,
                       0,
                       {{L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor", 0, plain, {}},
                        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Disabled", 0x10, plain, {}},
                        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\NoData", 0, 0, {}},
                        {L"HKEY_CURRENT_USER\\" + uninstallPath(), 0, 0, {{L"FOO", 7, trees, {}}}}}}};

        Qsn& f = l.FileBlock;
        // The Tool data yields C:\Tool\Sub\Deep\d.txt, C:\Tool\Sub\a.dll and C:\Tool\setup.exe, in
        // that order. The drive and first folder come from the item path C and Tool.
        const int32_t tool = f.Here();
        f.I(1);
        f.S(L"Sub").I(1).S(L"Deep").I(0).I(1);  // (a) folder "Sub" holding "Deep"
        FileEntry(f, L"d.txt", 9, 7);
        f.I(1);
        FileEntry(f, L"a.dll", 9, 100);
        FileEntry(f, L"setup.exe", 9, 50);       // (b)
        const int32_t data = f.Here();
        f.I8(0).I(3);                            // no folders: three entries
        FileEntry(f, L"x.dat", 9, 10);
        // The duplicate x.dat is kept: both lines appear in [Files_Added] and both sizes count.
        FileEntry(f, L"x.dat", 9, 10);
        // State 3 is passed over, so FileCount is 5, not 6.
        FileEntry(f, L"skip.tmp", 3, 99);
        l.Files = {{L"first", 0, 0, {{L"C", 0, 0, {{L"Tool", 0, tool, {}}}}, {L"D", 0, 0, {{L"Data", 0, data, {}}}}}}};
        return l;
    }
};

} // namespace

TEST_F(OldLogImport, FilesAndValuesOfState9BecomeTheLogAndItsUndoFile) {
    OldLogLayout layout = full();
    // Underscores in the old file name become dots in the log names, so Foo_Tool_2.QSN gives
    // Foo.Tool.2.txt and Foo.Tool.2.reg.
    const std::wstring old = write(L"Foo_Tool_2.QSN", layout.Build());
    // The bytes and write time are taken before the import, so the end of the test can show the
    // old file was only read.
    const std::string before = zqtest::read_file(old);
    const FILETIME writtenBefore = WriteTime(old);

    const auto r = import(old);
    ASSERT_TRUE(r.Written) << r.Error;
    EXPECT_EQ(r.LogPath, logs + L"\\Foo.Tool.2.txt");
    EXPECT_TRUE(r.Content.SkippedDamage.empty());

    // HKEY_CURRENT_USER paths keep their full root in the log, while HKEY_LOCAL_MACHINE ones
    // appear as MACHINE. The undo file keeps both in full.
    const std::wstring cu = L"HKEY_CURRENT_USER\\" + uninstallPath() + L"\\FOO";
    const std::wstring sep = LOG_VALUE_SEPARATOR;
    const std::wstring expected =
        L"[Info]\r\nProtocolversion = 103\r\nInstall took ms = 0\r\nFileCount = 5\r\nFileCount_RenameOnReboot = 0\r\n"
        L"TotalBytes = 177\r\nRegistryValues = 5\r\nImportedFromZQ4 = 1\r\n\r\n"
        L"[DisplayNames]\r\n(ZQ4) Foo.Tool.2.QSN\r\n\r\n"
        L"[UninstallFullKeys]\r\n" + cu + L"\r\n\r\n"
        L"[Services]\r\n\r\n"
        L"[Registry]\r\n"
        L"MACHINE\\SOFTWARE\\Vendor" + sep + L"\r\n"
        L"MACHINE\\SOFTWARE\\Vendor" + sep + L"\r\n" +
        cu + L"\\Sub\\Deeper" + sep + L"Name\"q\\x\r\n" +
        cu + L"\\Sub" + sep + L"DisplayName\r\n" +
        cu + sep + L"\r\n\r\n"
        L"[Files_Added]\r\nC:\\Tool\\Sub\\Deep\\d.txt\r\nC:\\Tool\\Sub\\a.dll\r\nC:\\Tool\\setup.exe\r\n"
        L"D:\\Data\\x.dat\r\nD:\\Data\\x.dat\r\n\r\n"
        L"[ReplaceFilesOnReboot]\r\n\r\n";
    // The log is compared as ANSI code page bytes, while the undo file below is checked as UTF-16
    // with a byte order mark.
    EXPECT_EQ(zqtest::read_file(r.LogPath), Text_ToAnsiCodePage(expected));

    // Value names are escaped as the registry script needs them.
    EXPECT_EQ(Utf16File(logs + L"\\Foo.Tool.2.reg"),
              L"Windows Registry Editor Version 5.00\r\n\r\n\r\n"
              L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\r\n@=-\r\n\r\n"
              L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\r\n@=-\r\n\r\n"
              L"[" + cu + L"\\Sub\\Deeper]\r\n\"Name\\\"q\\\\x\"=-\r\n\r\n"
              L"[" + cu + L"\\Sub]\r\n\"DisplayName\"=-\r\n\r\n"
              L"[" + cu + L"]\r\n@=-\r\n\r\n");
    // What reg.exe and the log readers see of it matches the [Registry] section.
    EXPECT_EQ(InstallLog_RegistryItemsFromUndoFile(logs + L"\\Foo.Tool.2.reg").size(), 5u);
    // The new log must pass the same damage check that other logs go through.
    EXPECT_EQ(InstallLog_CheckDamage(r.LogPath).Damage, InstallLogDamage::None);

    // Equal bytes and an unchanged write time together show the old file was neither rewritten nor
    // touched.
    EXPECT_EQ(zqtest::read_file(old), before);
    const FILETIME writtenAfter = WriteTime(old);
    EXPECT_EQ(::CompareFileTime(&writtenBefore, &writtenAfter), 0);
}

// The undo file is written before the log: when it cannot be written, no log is left whose
// [Registry] lines no undo file backs.
TEST_F(OldLogImport, AnUndoFileThatCannotBeWrittenLeavesNoLog) {
    const std::wstring old = write(L"Foo_Tool_2.QSN", full().Build());
    // A folder with the undo file's name makes writing that file fail. The import must then report
    // an error and leave no log.
    ASSERT_TRUE(::CreateDirectoryW((logs + L"\\Foo.Tool.2.reg").c_str(), nullptr));
    const auto r = import(old);
    EXPECT_FALSE(r.Written);
    EXPECT_FALSE(r.Error.empty());
    EXPECT_EQ(::GetFileAttributesW((logs + L"\\Foo.Tool.2.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(OldLogImport, TheInventoryJoinsTheImportedLogToItsProgram) {
    OldLogLayout layout = full();
    // Foo_Tool.QSN gives Foo.Tool.txt. The Uninstall entries are written afterwards: FOO is the
    // key the log lists under [UninstallFullKeys], and OTHER is unrelated.
    ASSERT_TRUE(import(write(L"Foo_Tool.QSN", layout.Build())).Written);
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, uninstallPath() + L"\\FOO", L"DisplayName", L"Foo Tool"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, uninstallPath() + L"\\OTHER", L"DisplayName", L"Other Tool"));

    // The manager reads the global folder settings, so they point at the temporary folders while
    // reading and are restored afterwards.
    const GlobalFolders saved = g_Folders;
    g_Folders.LogsFolder = logs;
    g_Folders.OldLogsFolder = dir / L"old logs";
    TUninstallManager m;
    // Only the scratch Uninstall key is read. The tree therefore holds exactly Foo Tool, Other
    // Tool and the imported log's own row.
    m.Sources = {{HKEY_CURRENT_USER, uninstallPath(), RegView::Default, false, false}};
    m.SizeCacheRoot = HKEY_CURRENT_USER;
    m.SizeCacheKey = key.sub(L"Cache");
    m.RatingFile = dir / L"ratings_Software.dat";
    m.BackupFolder = dir / L"Backups";
    WorkContext work = zqtest::PageWork();
    m.Read(work);
    m.Add_falsch_deinstalliert_to_Tree();
    g_Folders = saved;

    // The imported log joins Foo Tool and is listed by its "(ZQ4)" name as well.
    ASSERT_EQ(m.Tree_Normal.Count(), 3u);
    bool importedRow = false;
    // The imported row is found by its flag and by the display name the import wrote into
    // [DisplayNames].
    for (const auto& n : m.Tree_Normal.Nodes)
        importedRow = importedRow || (n->Data.falsch_deinstalliert && n->Data.DisplayName == L"(ZQ4) Foo.Tool.QSN");
    EXPECT_TRUE(importedRow);
    const TTreeData_Uninstall* foo = nullptr;
    for (const auto& n : m.Tree_Normal.Nodes)
        if (n->Data.DisplayName == L"Foo Tool") foo = &n->Data;
    ASSERT_NE(foo, nullptr);
    // These paths and counts come from the imported log pair: FileCount 5 and RegistryValues 5 of
    // the full layout.
    EXPECT_EQ(foo->Protokollfile, logs + L"\\Foo.Tool.txt");
    EXPECT_EQ(foo->regundofile, logs + L"\\Foo.Tool.reg");
    EXPECT_EQ(foo->Protokoll_FileCount, 5u);
    EXPECT_EQ(foo->Protokoll_RegCount, 5u);
    EXPECT_EQ(m.ProtokolliertCount, 2);  // the joined entry and the imported row
}

TEST_F(OldLogImport, EmptyTreesGiveAnEmptyLogWithoutUndoFileAndRemoveAStaleOne) {
    // An empty layout, with no registry or file items at all.
    OldLogLayout layout;
    const std::wstring old = write(L"Setup_Tool_1.QSN", layout.Build());
    // An earlier log pair of the same name, its files write-protected and hidden.
    const std::wstring log = logs + L"\\Setup.Tool.1.txt", undo = logs + L"\\Setup.Tool.1.reg";
    ASSERT_TRUE(zqtest::write_file(log, "[Info]\r\nProtocolversion = 103\r\n"));
    ASSERT_TRUE(zqtest::write_file(undo, "\xFF\xFE"));
    // The stale pair is made read-only and hidden, so the import must overwrite the log and remove
    // the undo file despite those attributes.
    for (const auto& f : {log, undo}) ::SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

    const auto r = import(old);
    ASSERT_TRUE(r.Written) << r.Error;
    EXPECT_EQ(r.LogPath, log);
    // Every section is still written, empty, and every count is zero.
    EXPECT_EQ(zqtest::read_file(log), "[Info]\r\nProtocolversion = 103\r\nInstall took ms = 0\r\nFileCount = 0\r\n"
                            "FileCount_RenameOnReboot = 0\r\nTotalBytes = 0\r\nRegistryValues = 0\r\n"
                            "ImportedFromZQ4 = 1\r\n\r\n[DisplayNames]\r\n(ZQ4) Setup.Tool.1.QSN\r\n\r\n"
                            "[UninstallFullKeys]\r\n\r\n[Services]\r\n\r\n[Registry]\r\n\r\n[Files_Added]\r\n\r\n"
                            "[ReplaceFilesOnReboot]\r\n\r\n");
    // With no value to undo there is no undo file. An older one is removed, not left beside the
    // new log.
    EXPECT_FALSE(File_Exists(undo));
    // The folder part of the path does not change the display name.
    EXPECT_EQ(OldLog_DisplayName(L"C:\\x\\Setup_Tool_1.QSN"), L"(ZQ4) Setup.Tool.1.QSN");

    // Registry items without any value of state 9: the undo file holds its header alone,
    // and replaces a write-protected one.
    ASSERT_TRUE(zqtest::write_file(undo, "\xFF\xFE"));
    ::SetFileAttributesW(undo.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    // Count 1, then an entry of state 3, type 1 and text x. It is not state 9, so nothing is
    // taken.
    layout.RegistryBlock.I(1).I(3).I(1).S(L"x");
    layout.Registry = {{L"first", 0, 0, {{L"HKEY_USERS\\S-1\\Software\\X", 0, 1, {}}}}};
    ASSERT_TRUE(import(write(L"Setup_Tool_1.QSN", layout.Build())).Written);
    // Unlike the empty layout above, items exist here, so the undo file is written with its header
    // alone.
    EXPECT_EQ(Utf16File(undo), L"Windows Registry Editor Version 5.00\r\n\r\n\r\n");
    // The log's RegistryValues reads 0; value_or(-1) makes a missing field fail instead of passing
    // as 0.
    EXPECT_EQ(InstallLog_ReadInfo(log).RegistryValues.value_or(-1), 0);
}

TEST_F(OldLogImport, TextsOfEveryEncodingAndOtherRootsStayAsWritten) {
    OldLogLayout layout;
    Qsn& r = layout.RegistryBlock;
    const int32_t at = r.Here();
    // Both values are default values, so log and undo file show only the key twice. Their
    // non-ASCII data texts, in S18 and S20 form, must still be read through cleanly, so that the
    // second entry parses.
    r.I(2).I(9).I(1).S18(L"\u00E9t\u00E9").I(9).I(1).S20(L"\u00FC");
    layout.Registry = {{L"first", 0, 0, {{L"HKEY_CURRENT_USER\\Software\\Ecole", 3, at, {}}}}};
    Qsn& f = layout.FileBlock;
    const int32_t files = f.Here();
    f.I(0).I(2);
    // File names in S20 and S18 form, with accented and non-Latin letters, must come back
    // unchanged in [Files_Added].
    f.S20(L"Gr\u00FC\u00DFe\u0436.txt").I(9).I(0).I(1).I(0).I(0).I(0);
    f.S18(L"\u00E4\u4E2D.txt").I(9).I(0).I(2).I(0).I(0).I(0);
    layout.Files = {{L"first", 0, 0, {{L"E", 0, 0, {{L"Ordner", 0, files, {}}}}}}};
    const auto result = import(write(L"Enc.QSN", layout.Build()));
    ASSERT_TRUE(result.Written) << result.Error;
    const std::wstring log = logs + L"\\Enc.txt";
    EXPECT_EQ(InstallLog_ReadSectionStream(log, L"Files_Added"),
              (std::vector<std::wstring>{L"E:\\Ordner\\Gr\u00FC\u00DFe\u0436.txt", L"E:\\Ordner\\\u00E4\u4E2D.txt"}));
    const std::wstring key = L"HKEY_CURRENT_USER\\Software\\Ecole";
    // An HKEY_CURRENT_USER root keeps its full name in the log, and the undo file below shows the
    // same key twice.
    EXPECT_EQ(InstallLog_ReadSectionStream(log, L"Registry"),
              (std::vector<std::wstring>{key + LOG_VALUE_SEPARATOR, key + LOG_VALUE_SEPARATOR}));
    EXPECT_EQ(Utf16File(logs + L"\\Enc.reg"), L"Windows Registry Editor Version 5.00\r\n\r\n\r\n[" + key +
                                                   L"]\r\n@=-\r\n\r\n[" + key + L"]\r\n@=-\r\n\r\n");
}

TEST_F(OldLogImport, AnotherUsersLogIsImportedOnlyWhenConfirmed) {
    OldLogLayout layout = full();
    // The old log records a user other than the current one, Me, so the callback must be asked
    // with the recorded name.
    layout.User = L"Someone Else";
    const std::wstring old = write(L"Theirs.QSN", layout.Build());
    std::vector<std::wstring> asked;
    // The first round refuses and the second confirms. A refusal is not an error: nothing is
    // written and Error stays empty.
    for (const bool answer : {false, true}) {
        const auto r = OldLog_Import(old, logs, L"Me", [&](const std::wstring& user) {
            asked.push_back(user);
            return answer;
        });
        EXPECT_EQ(r.Written, answer);
        EXPECT_EQ(r.Error, L"");
        EXPECT_EQ(File_Exists(logs + L"\\Theirs.txt"), answer);
        EXPECT_EQ(File_Exists(logs + L"\\Theirs.reg"), answer);
    }
    // Each import asks exactly once, with the user name recorded in the old file.
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"Someone Else", L"Someone Else"}));
    // Giving the recorded user as the current one skips the question; the helper would fail the
    // test if it were asked.
    EXPECT_TRUE(import(old, L"Someone Else").Written);  // the same user is not asked

    // Through the dialogs: the question names the file without its folder and the user.
    std::vector<std::wstring> questions, errors;
    // The first callback collects error messages. The second collects questions and refuses each
    // import.
    const ImportOldLogDialogs dialogs{[&](const std::wstring& e) { errors.push_back(e); },
                                      [&](const std::wstring& q) {
                                          questions.push_back(q);
                                          return false;
                                      }};
    // ImportOldLog finds the current user itself. That the question is asked shows this user
    // differs from Someone Else, and the refusal makes it return false.
    EXPECT_FALSE(ImportOldLog(old, logs, dialogs));
    // The question gets the bare file name and the recorded user, formatted through the message
    // table.
    EXPECT_EQ(questions, std::vector<std::wstring>{MsgHtml_Format(MESSAGEHTML_UNINSTALL_ZQ5_SURETOIMPORT_WRONGUSER,
                                                                  {L"Theirs.QSN", L"Someone Else"})});
    EXPECT_TRUE(errors.empty());
}

TEST_F(OldLogImport, WrongStructureTextsNameTheirErrorAndThePath) {
    const struct {
        int row;  // -1 the header, else the index of the marker
        const wchar_t* error;
    } cases[] = {{-1, L"Error #1"}, {0, L"Error #2"}, {1, L"Error #3"}, {2, L"Error #4"},
                 {3, L"Error #5.1"}, {4, L"Error #5"}, {5, L"Error #7"}, {6, L"Error #9"}};
    for (const auto& c : cases) {
        OldLogLayout layout = full();
        // Replacing the header, or appending a space to one marker, breaks the structure. Each
        // place yields its own error code.
        if (c.row < 0) layout.Header = L"* THIS IS A QUELLSPAN RESULT DATAFILE4 *";
        else layout.Markers[static_cast<size_t>(c.row)] += L" ";
        // The ampersand in the file name checks that the path inside the HTML error text is
        // escaped.
        const std::wstring old = write(L"Bad & Co.QSN", layout.Build());
        const auto r = import(old);
        EXPECT_FALSE(r.Written) << c.error;
        // The expected error is the code, a line break, the fixed text, a line break and the
        // escaped path.
        EXPECT_EQ(r.Error, std::wstring(c.error) + L"<br>Incompatible protocoll-file:<br>" + Text_HtmlEscape(old));
        EXPECT_FALSE(File_Exists(logs + L"\\Bad & Co.txt")) << c.error;
    }
}

TEST_F(OldLogImport, AFileCutAnywhereBeforeTheSystemFilesBlockFailsCleanly) {
    OldLogLayout layout = full();
    const std::string bytes = layout.Build();
    const std::wstring log = logs + L"\\Cut.txt";
    // Every prefix of a valid file is imported, from zero bytes up to one byte short of the whole.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::wstring old = write(L"Cut.QSN", bytes.substr(0, cut));
        const auto r = import(old);
        // StructureEnd marks the end of the bytes the import still needs. Any prefix reaching it
        // imports fully, so later bytes are not required.
        const bool complete = cut >= layout.StructureEnd;
        ASSERT_EQ(r.Written, complete) << "cut at " << cut << ": " << Text_ToAnsiCodePage(r.Error);
        if (!complete) {
            // A shorter prefix fails as damaged, with the message starting with this fixed text
            // and the path, and it leaves no log.
            ASSERT_EQ(r.Error.rfind(L"Error<br>Damaged protocoll-file:<br>" + old + L"<br>", 0), 0u) << cut;
            ASSERT_FALSE(File_Exists(log)) << cut;
        } else {
            EXPECT_EQ(InstallLog_ReadInfo(log).FileCount.value_or(-1), 5) << cut;
            // The log is removed so the next complete round's FileCount check reads a log that
            // round wrote.
            File_Delete(log);
        }
    }
}

TEST_F(OldLogImport, CountsLengthsAndNestingBeyondTheFileFailAlone) {
    // Complete files whose first item tree is the damaged part.
    const auto withFirstTree = [](const Qsn& tree) {
        OldLogLayout l;
        l.FirstTree = tree;
        return l.Build();
    };
    // Nests depth keys, each declaring one child. The last five bytes, the innermost key's count
    // of 1, are cut off and replaced by 0, so the innermost key has no children. With depth 2 the
    // two counts read 1 and 0.
    const auto nested = [](int depth) {
        Qsn q;
        q.I(1);
        for (int i = 0; i < depth; ++i) q.S6(L"k").I(0).I(0).I(0).B(false).I(0).I(1);
        q.bytes.resize(q.bytes.size() - 5);  // the innermost item has no children
        q.I(0);
        return q;
    };
    const struct {
        const char* what;
        std::function<std::string()> bytes;
        const wchar_t* reason;
    } cases[] = {
        {"item count", [&] { return withFirstTree(Qsn().I(1000000)); }, L"a count of 1000000 exceeds"},
        {"text length", [&] { return withFirstTree(Qsn().I(1).Raw("\x0C\xFF\xFF\xFF\x7F")); },
         L"a text of 2147483647 bytes exceeds"},
        {"UTF-16 length", [&] { return withFirstTree(Qsn().I(1).Raw(std::string("\x12\x00\x00\x00\x40", 5))); },
         L"a text of 2147483648 bytes exceeds"},
        {"block size",
         [] {
             OldLogLayout l;
             // The declared registry block size is far beyond the file's own length.
             l.RegistrySize = 1000000;
             return l.Build();
         },
         L"a size of 1000000 exceeds"},
        {"wrong type", [&] { return withFirstTree(Qsn().Raw("\x07")); }, L"type byte 7 where a number belongs"},
        {"deep nesting", [&] { return withFirstTree(nested(100000)); }, L"nested deeper than 512 levels"},
        {"empty file", [] { return std::string(); }, L"the file ends inside a value at offset 0"},
    };
    for (const auto& c : cases) {
        const std::wstring old = write(L"Damaged.QSN", c.bytes());
        const auto r = import(old);
        EXPECT_FALSE(r.Written) << c.what;
        EXPECT_NE(r.Error.find(L"Damaged protocoll-file:<br>" + old), std::wstring::npos) << c.what;
        EXPECT_NE(r.Error.find(c.reason), std::wstring::npos) << c.what << ": " << Text_ToAnsiCodePage(r.Error);
        EXPECT_FALSE(File_Exists(logs + L"\\Damaged.txt")) << c.what;
    }

    // Nesting up to the cap is read.
    const auto r = import(write(L"Deep.QSN", withFirstTree(nested(OLDLOG_MAX_DEPTH))));
    EXPECT_TRUE(r.Written) << Text_ToAnsiCodePage(r.Error);
}

TEST_F(OldLogImport, DamageInTheDataBlocksEndsOnlyItsEntry) {
    OldLogLayout l;
    Qsn& f = l.FileBlock;
    // Negative sizes count nothing.
    const int32_t negative = f.Here();
    // A size of -100 still lists minus.txt but adds nothing, so TotalBytes ends at 1 + 2 + 4 = 7.
    f.I(0).I(1);
    FileEntry(f, L"minus.txt", 9, -100);
    // Round 1: the folder tree step fails (a number where a text belongs) and the entry
    // step reads the same bytes as a file entry; round 2 likewise.
    const int32_t stepwise = f.Here();
    f.I(2);
    FileEntry(f, L"one.txt", 9, 1);
    FileEntry(f, L"two.txt", 9, 2);
    // Both steps fail: the folder tree adds one file before its second entry breaks, the
    // entry step breaks at once; the other 49 rounds would only repeat it.
    const int32_t repeat = f.Here();
    // The first of fifty rounds adds partial.txt under Sub, then both steps fail. The item ends
    // there instead of failing 49 more times, and the damage note names the path
    // FILES\first\C\Rep.
    f.I(50).S(L"Sub").I(0).I(2);
    FileEntry(f, L"partial.txt", 9, 4);
    f.I(0).I(0);
    // Data offsets outside the block and counts beyond it.
    const int32_t hugeCount = f.Here();
    // A count of a million with nothing behind it ends only this item.
    f.I(0).I(1000000);
    // Out and Minus point outside the block, at 100000 and -3. Each becomes one damage note, and
    // the other items of the same tree still import.
    l.Files = {{L"first", 0, 0, {{L"C", 0, 0, {{L"Neg", 0, negative, {}}, {L"Step", 0, stepwise, {}},
                                               {L"Rep", 0, repeat, {}}, {L"Out", 0, 100000, {}},
                                               {L"Minus", 0, -3, {}}, {L"Huge", 0, hugeCount, {}}}}}}};

    Qsn& r = l.RegistryBlock;
    // A negative byte count carries no data: the next entry is read right after it.
    const int32_t raw = r.Here();
    // Count 2: state 9, type 4, byte count -5, then state 9, type 3, value 1. Both entries give a
    // Raw line.
    r.I(2).I(9).I(4).I(-5).I(9).I(3).I(1);
    // A value whose data runs past the block: what came before it stays.
    const int32_t past = r.Here();
    // The text value ok, then a value whose byte count of 50 runs past the block's end; the
    // expected log still lists Past twice.
    r.I(2).I(9).I(1).S(L"ok").I(9).I(4).I(50);
    l.Registry = {{L"first", 0, 0, {{L"HKEY_LOCAL_MACHINE\\Raw", 0, raw, {}}, {L"HKEY_LOCAL_MACHINE\\Past", 0, past, {}}}}};

    const auto result = import(write(L"Data.QSN", l.Build()));
    // Damage in the data blocks does not fail the file: the log is written and the damage goes
    // into SkippedDamage.
    ASSERT_TRUE(result.Written) << result.Error;
    EXPECT_EQ(result.Content.Files, (std::vector<std::wstring>{L"C:\\Neg\\minus.txt", L"C:\\Step\\one.txt",
                                                               L"C:\\Step\\two.txt", L"C:\\Rep\\Sub\\partial.txt"}));
    EXPECT_EQ(result.Content.TotalBytes, 7);
    const std::wstring sep = LOG_VALUE_SEPARATOR;
    EXPECT_EQ(result.Content.Registry, (std::vector<std::wstring>{L"MACHINE\\Raw" + sep, L"MACHINE\\Raw" + sep,
                                                                  L"MACHINE\\Past" + sep, L"MACHINE\\Past" + sep}));
    const auto& damage = result.Content.SkippedDamage;
    const auto mentions = [&](const std::wstring& text) {
        return std::any_of(damage.begin(), damage.end(),
                           [&](const std::wstring& d) { return d.find(text) != std::wstring::npos; });
    };
    EXPECT_TRUE(mentions(L"data offset 100000 lies outside"));
    EXPECT_TRUE(mentions(L"data offset -3 lies outside"));
    EXPECT_TRUE(mentions(L"a count of 1000000 exceeds"));
    EXPECT_TRUE(mentions(L"FILES\\first\\C\\Rep"));
    EXPECT_EQ(InstallLog_ReadInfo(result.LogPath).TotalBytes.value_or(-1), 7);

    // A block size below 0 is an empty block: kept items find no data there.
    OldLogLayout n;
    // Replacing RegistryBlock empties it. With size -5 the block has no bytes, so the kept item
    // finds no data.
    n.RegistryBlock = Qsn();
    n.RegistrySize = -5;
    n.Registry = {{L"first", 0, 0, {{L"HKEY_LOCAL_MACHINE\\Neg", 0, 1, {}}}}};
    const auto neg = import(write(L"Neg.QSN", n.Build()));
    ASSERT_TRUE(neg.Written) << neg.Error;
    EXPECT_TRUE(neg.Content.Registry.empty());
    EXPECT_EQ(Utf16File(logs + L"\\Neg.reg"), L"Windows Registry Editor Version 5.00\r\n\r\n\r\n");
}

TEST_F(OldLogImport, AFileThatCannotBeOpenedIsReportedWithItsPath) {
    std::vector<std::wstring> errors;
    const ImportOldLogDialogs dialogs{[&](const std::wstring& e) { errors.push_back(e); },
                                      [](const std::wstring&) { return true; }};
    const std::wstring missing = dir / L"missing.QSN";
    // A missing file leads to exactly one error message, starting with the fixed text and the
    // unescaped path.
    EXPECT_FALSE(ImportOldLog(missing, logs, dialogs));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(L"Error<br>Cannot open protocoll-file:<br>" + missing + L"<br>", 0), 0u);
}

TEST_F(OldLogImport, NoItemMakesTheUndoFileDeleteAWholeKey) {
    OldLogLayout l;
    Qsn& r = l.RegistryBlock;
    // One default value of the item key each; the key-tree item holds a subkey value too.
    const auto flat = [&r] {
        // Appends a count-1 list holding one state-9 default value and returns its offset. Each
        // item thus gets data of its own, and none reads another's.
        const int32_t at = r.Here();
        r.I(1).I(9).I(3).I(5);
        return at;
    };
    const int32_t tree = r.Here();
    // Flag 7 data as in the full layout: one tree Sub holding the value Name, then the item key's
    // default value.
    r.I(1).S6(L"Sub").I(0).I(1).S(L"Name").I(9).I(3).I(1);
    r.I(9).I(3).I(1);
    const std::wstring uninstall = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    l.Registry = {
        {L"first",
         0,
         0,
         {{L"-HKEY_CURRENT_USER\\Software\\Victim", 0, flat(), {}},
          {L"-HKEY_LOCAL_MACHINE\\SOFTWARE\\Victim", 0, flat(), {}},
          {L" \t-HKEY_CURRENT_USER\\Software\\Victim", 0, flat(), {}},
          {L"-HKEY_CURRENT_USER\\Software\\Tree", 7, tree, {}},
          {L"HKEY_CURRENT_USER\\Software\\Kept", 0, flat(), {}},
          // An item without a name ends at the Uninstall key itself; its sibling is an entry.
          {uninstall, 0, 0, {{L"", 0, flat(), {}}, {L"Foo", 0, flat(), {}}}}}},
        // The first element may hold a backslash of its own.
        {L"x\\-HKEY_USERS\\S-1\\Victim", 0, flat(), {}},
    };
    const auto result = import(write(L"Minus.QSN", l.Build()));
    ASSERT_TRUE(result.Written) << result.Error;

    const std::wstring undo = Utf16File(logs + L"\\Minus.reg");
    // Walks every section header in the undo file and skips spaces and tabs after the bracket. It
    // fails on any key beginning with a minus and prints that header line.
    for (size_t at = undo.find(L"\r\n["); at != std::wstring::npos; at = undo.find(L"\r\n[", at + 1)) {
        const size_t first = undo.find_first_not_of(L" \t", at + 3);
        EXPECT_NE(undo[first], L'-') << Text_ToAnsiCodePage(undo.substr(at + 2, undo.find(L'\r', at + 2) - at - 2));
    }
    const std::wstring sep = LOG_VALUE_SEPARATOR;
    const std::wstring uninstallKey = L"MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    EXPECT_EQ(result.Content.Registry,
              (std::vector<std::wstring>{L"HKEY_CURRENT_USER\\Software\\Kept" + sep, uninstallKey + L"\\" + sep,
                                         uninstallKey + L"\\Foo" + sep}));
    EXPECT_EQ(undo, L"Windows Registry Editor Version 5.00\r\n\r\n\r\n"
                    L"[HKEY_CURRENT_USER\\Software\\Kept]\r\n@=-\r\n\r\n"
                    L"[" + uninstall + L"\\]\r\n@=-\r\n\r\n"
                    L"[" + uninstall + L"\\Foo]\r\n@=-\r\n\r\n");
    EXPECT_EQ(InstallLog_RegistryItemsFromUndoFile(logs + L"\\Minus.reg").size(), 3u);
    EXPECT_EQ(InstallLog_ReadInfo(result.LogPath).RegistryValues.value_or(-1), 3);
    // The removal deletes the Uninstall keys whole: the Uninstall key itself is none.
    EXPECT_EQ(result.Content.UninstallKeys, std::vector<std::wstring>{uninstallKey + L"\\Foo"});
    const auto& damage = result.Content.SkippedDamage;
    // Exactly six damage notes carry the no registry key text.
    EXPECT_EQ(std::count_if(damage.begin(), damage.end(),
                            [](const std::wstring& d) { return d.find(L"no registry key") != std::wstring::npos; }),
              6);
}

TEST_F(OldLogImport, DataIsReadForOneItemOnly) {
    OldLogLayout l;
    Qsn& r = l.RegistryBlock;
    // Each value is three numbers of five bytes each, 15 bytes in all.
    const auto value = [&r] { r.I(9).I(3).I(7); };  // 15 bytes
    // B's entries come right before A's and claim more than they hold.
    const int32_t b = r.Here();
    // B claims 20 entries, but only two follow before A's data begins.
    r.I(20);
    value();
    value();
    const int32_t a = r.Here();
    r.I(100);
    for (int i = 0; i < 100; ++i) value();
    std::vector<OldItem> items;
    for (int i = 0; i < 100; ++i) items.push_back({L"HKEY_LOCAL_MACHINE\\SOFTWARE\\K" + std::to_wstring(i), 0, a, {}});
    // The offset a + 5 + 15 * 50 skips A's 5-byte count and 50 values, landing on A's 51st value,
    // inside data that K0 reads.
    items.push_back({L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Inside", 0, a + 5 + 15 * 50, {}});
    items.push_back({L"HKEY_LOCAL_MACHINE\\SOFTWARE\\B", 0, b, {}});
    l.Registry = {{L"first", 0, 0, items}};
    // Files likewise: two items on one entry list.
    Qsn& f = l.FileBlock;
    const int32_t files = f.Here();
    f.I(0).I(2);
    FileEntry(f, L"one.txt", 9, 10);
    FileEntry(f, L"two.txt", 9, 20);
    // Both file items point at one list. Only A takes its two files, so TotalBytes is 10 + 20 =
    // 30, not 60.
    l.Files = {{L"first", 0, 0, {{L"C", 0, 0, {{L"A", 0, files, {}}, {L"B", 0, files, {}}}}}}};
    const std::wstring old = write(L"Shared.QSN", l.Build());

    const auto result = import(old);
    ASSERT_TRUE(result.Written) << result.Error;
    const std::wstring sep = LOG_VALUE_SEPARATOR;
    std::vector<std::wstring> expected(100, L"MACHINE\\SOFTWARE\\K0" + sep);
    expected.insert(expected.end(), 2, L"MACHINE\\SOFTWARE\\B" + sep);
    // K0 alone reads A's hundred values, and B keeps the two values it holds before its data
    // breaks.
    EXPECT_EQ(result.Content.Registry, expected);
    EXPECT_EQ(result.Content.Files, (std::vector<std::wstring>{L"C:\\A\\one.txt", L"C:\\A\\two.txt"}));
    EXPECT_EQ(result.Content.TotalBytes, 30);
    const auto& damage = result.Content.SkippedDamage;
    const auto count = [&](const std::wstring& text) {
        return std::count_if(damage.begin(), damage.end(),
                             [&](const std::wstring& d) { return d.find(text) != std::wstring::npos; });
    };
    EXPECT_EQ(count(L"lies in data that another item read"), 101);  // K1..K99, Inside, file item B
    EXPECT_EQ(count(L"MACHINE\\SOFTWARE\\B: the entry's data ends inside a value"), 1);

    // What is written stays a small multiple of the old log.
    const int64_t written = File_GetSize(result.LogPath) + File_GetSize(logs + L"\\Shared.reg");
    // Both written files together stay under 16 times the old file's size, so shared data cannot
    // multiply the output.
    EXPECT_LT(written, 16 * File_GetSize(old));
}

TEST_F(OldLogImport, LinesBeyondTheOutputBudgetFailTheFile) {
    // A long folder or key name over many short entries: every line repeats it.
    const std::wstring longName(20000, L'n');
    const struct {
        const char* what;
        std::function<void(OldLogLayout&)> fill;
    } cases[] = {
        {"files",
         [&](OldLogLayout& l) {
             Qsn& f = l.FileBlock;
             const int32_t at = f.Here();
             // One folder named by the long text holds 500 one-character file entries. Each of the
             // 500 lines repeats the 20000-character name, about ten million characters in all.
             f.I(1).S(longName).I(0).I(500);
             for (int i = 0; i < 500; ++i) FileEntry(f, L"f", 9, 1);
             f.I(0).I(0);
             l.Files = {{L"first", 0, 0, {{L"C", 0, 0, {{L"Tool", 0, at, {}}}}}}};
         }},
        {"registry",
         [&](OldLogLayout& l) {
             Qsn& r = l.RegistryBlock;
             const int32_t at = r.Here();
             r.I(1).S(longName).I(0).I(300);
             // A key named by the long text holds 300 values named v. Each [Registry] line and
             // undo section repeats the name.
             for (int i = 0; i < 300; ++i) r.S6(L"v").I(9).I(3).I(1);
             r.I(0);
             l.Registry = {{L"first", 0, 0, {{L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Tool", 7, at, {}}}}};
         }},
    };
    for (const auto& c : cases) {
        OldLogLayout l;
        c.fill(l);
        const std::wstring old = write(L"Long.QSN", l.Build());
        const auto r = import(old);
        // Going over the budget fails the whole file, not one item, and neither log nor undo file
        // is left.
        EXPECT_FALSE(r.Written) << c.what;
        EXPECT_EQ(r.Error.rfind(L"Error<br>Damaged protocoll-file:<br>" + old + L"<br>", 0), 0u) << c.what;
        // The budget follows from the old file's size through OldLog_OutputBudget, and the message
        // names it in characters.
        EXPECT_NE(r.Error.find(std::to_wstring(OldLog_OutputBudget(File_GetSize(old))) + L" characters"),
                  std::wstring::npos)
            << c.what << ": " << Text_ToAnsiCodePage(r.Error);
        EXPECT_FALSE(File_Exists(logs + L"\\Long.txt")) << c.what;
        EXPECT_FALSE(File_Exists(logs + L"\\Long.reg")) << c.what;
    }
    // The same name over a few entries is an ordinary log.
    OldLogLayout l;
    Qsn& f = l.FileBlock;
    const int32_t at = f.Here();
    // Three entries repeat the name only three times, about 60000 characters, and the log is
    // written normally.
    f.I(1).S(longName).I(0).I(3);
    for (int i = 0; i < 3; ++i) FileEntry(f, L"f", 9, 1);
    f.I(0).I(0);
    l.Files = {{L"first", 0, 0, {{L"C", 0, 0, {{L"Tool", 0, at, {}}}}}}};
    const auto r = import(write(L"Long.QSN", l.Build()));
    ASSERT_TRUE(r.Written) << r.Error;
    EXPECT_EQ(r.Content.Files.size(), 3u);
}
