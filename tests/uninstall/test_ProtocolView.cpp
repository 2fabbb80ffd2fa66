// The log viewer: the reader's tree shape for the log's edge cases, the live states of
// files and values on scratch places, and a picture of the dialog.
#include "Form_ZQ7_Protocoll.h"
#include "nogui_UninstallManager_ProtocolView.h"
#include "view_ProtocolView.h"

#include "InstallationLog.h"
#include "log_test_support.h"
#include "ProjectMessages.h"
#include "VirtualDrawTree.h"
#include "app/app_test_support.h"
#include "test_support.h"
#include "text_helpers.h"
#include "uninstall_test_support.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "win_handles.h"
#include "work_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <cwchar>

namespace {

using zq::ui::PVirtualNode;
using zq::ui::TVirtualDrawTree;

// The tree as indented lines: two blanks per level, "text | state".
std::vector<std::wstring> Outline(const TVirtualDrawTree& tree) {
    // Walks the nodes in the order GetNext gives, one line per node, whether or not the node is
    // expanded.
    std::vector<std::wstring> out;
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
        const TTreeData_ProtocolView* r = ProtocolView_RecordOf(tree, n);
        // Two blanks per level: a root has none and its children have two.
        std::wstring line(static_cast<size_t>(tree.GetNodeLevel(n)) * 2, L' ');
        line += ProtocolView_NodeText(tree, n);
        const std::wstring state = ProtocolView_StateText(*r);
        // The separator and state are added only when the record has a state, so headers and info
        // lines stay bare.
        if (!state.empty()) line += L" | " + state;
        out.push_back(line);
    }
    return out;
}

bool Contains(const std::vector<std::wstring>& lines, const std::wstring& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Members are initialized in declaration order. The tree is added to the host after the host
// exists, and reader refers to the object owned just above it.
class ProtocolViewReader : public ::testing::Test {
protected:
    zqtest::TempDir dir;
    zqtest::ScratchKey scratch;
    // A white host form of 400 by 300 pixels; the tree fills all of it.
    zqtest::HostForm host{RGB(255, 255, 255), 400, 300};
    TVirtualDrawTree& tree = host.Add<TVirtualDrawTree>(0, 0, 400, 300);
    std::unique_ptr<TProtocolView> owned = ProtocolView_NewReader();
    TProtocolView& reader = *owned;
    WorkContext work = zqtest::PageWork();

    // The reader's records as the viewer's tree shows them.
    std::vector<std::wstring> Shown() {
        // Refills the tree from the reader's records on each call, so a test can add records and
        // then look again.
        ProtocolView_FillTree(tree, reader);
        return Outline(tree);
    }

    std::wstring WriteLog(const InstallationLog& log) {
        // Every log is written to the same Tool.txt, replacing the one before.
        const std::wstring path = dir / L"Tool.txt";
        EXPECT_TRUE(InstallLog_Write(path, log));
        return path;
    }
};

TEST_F(ProtocolViewReader, InformationLinesFromTheInfoSection) {
    InstallationLog log;
    log.DisplayNames = {L"Tool 1.0"};
    log.UninstallFullKeys = {L"MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\TOOL"};
    // 12345 ms show as 12 whole seconds in brackets.
    log.InstallTookMs = 12345;
    // FileCount 3 plus the 2 files renamed on reboot give the single "Dateien : 5" line.
    log.FileCount = 3;
    log.FileCountRenameOnReboot = 2;
    // A total above the 32-bit range shows as the raw byte count plus its formatted form.
    log.TotalBytes = 5000000000;
    log.RegistryValues = 7;
    // The import flag 1 reads as "Ja". The snapshot line is not set and reads as "Nein".
    log.ImportedFromZQ4 = 1;
    zqtest::FillCountedSections(log);
    // Only the info section is read here, so the tree holds nothing but information lines.
    reader.AddInfoLines(WriteLog(log));
    const auto lines = Shown();
    const std::vector<std::wstring> expected = {
        L"Anzeigename : Tool 1.0",
        L"Deinstallations-Schl\u00fcssel : MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\TOOL",
        L"Installation dauerte : 12345 Millisekunden (12 Sekunden)",
        L"Registry-Werte : 7",
        L"Dateien : 5",
        L"Gesamtgr\u00f6\u00dfe : 5000000000 Bytes (" + zq::ui::Text_FormatByteCount(5000000000) + L")",
        L"Protokoll importiert : Ja",
        L"Aus Snapshots erstellt : Nein",
    };
    // The lines must match exactly and in this order. Registry-Werte comes before Dateien.
    EXPECT_EQ(lines, expected);
}

TEST_F(ProtocolViewReader, MissingLogGivesInformationLinesOnly) {
    // Filling from a file that does not exist still produces the info lines.
    reader.Fill(dir / L"missing.txt", work);
    const auto lines = Shown();
    EXPECT_TRUE(Contains(lines, L"Protokoll importiert : Nein"));
    // A count that could not be read shows as -1.
    EXPECT_TRUE(Contains(lines, L"Registry-Werte : -1"));
    // The section headers still follow. The last line is the registry header, with nothing below
    // it.
    EXPECT_EQ(lines.back(), MESSAGE_ZQ5_PROTOKOLLVIEW_HEADER_REGISTRY);
}

// A log that shows itself damaged (here all zeros, as a disk may leave it) says so and shows
// no section read as empty.
TEST_F(ProtocolViewReader, ADamagedLogSaysSoInsteadOfEmptySections) {
    const std::wstring path = dir / L"Damaged.txt";
    ASSERT_TRUE(zqtest::write_file(path, std::string(64, '\0')));
    reader.Fill(path, work);
    // Four lines in all: the info header, the damaged status, the damaged file's path, and the
    // reason, here the encoding.
    const std::vector<std::wstring> expected = {MESSAGE_ZQ5_PROTOKOLLVIEW_HEADER_INFO, MESSAGE_ZQ7_TREE_STATUS_DAMAGED,
                                                MESSAGE_ZQ5_PROTOKOLLVIEW_DAMAGED_FILE + L" : " + path,
                                                MESSAGE_ZQ5_PROTOKOLLVIEW_DAMAGED_ENCODING};
    EXPECT_EQ(Shown(), expected);
}

TEST_F(ProtocolViewReader, FilesBecomeAFolderTreeAndAFileInBothSectionsIsListedTwice) {
    const std::wstring existing = dir / L"sub\\here.dll";
    ::CreateDirectoryW((dir / L"sub").c_str(), nullptr);
    // The existing file holds 100 bytes, so its state can show a size.
    ASSERT_TRUE(zqtest::write_file(existing, std::string(100, 'x')));
    InstallationLog log;
    // gone.dll is logged but never created, so its state reads as missing.
    log.FilesAdded = {existing, dir / L"sub\\gone.dll"};
    // The same file also appears in the reboot section, so it is listed a second time.
    log.ReplaceFilesOnReboot = {existing};
    reader.AddFiles(WriteLog(log), work);
    // Fills the tree; only the tree itself is inspected below.
    Shown();

    // One chain of folders down to "sub", then its three leaves.
    std::vector<PVirtualNode> leaves;
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
        if (ProtocolView_RecordOf(tree, n)->Kind == PROTOCOLVIEW_FILE) leaves.push_back(n);
    // Three leaves: here.dll, gone.dll, and here.dll again from the reboot section.
    ASSERT_EQ(leaves.size(), 3u);
    // All three leaves hang under one folder node; the shared path is not split into duplicate
    // folders.
    EXPECT_EQ(leaves[0]->Parent, leaves[1]->Parent);
    EXPECT_EQ(leaves[1]->Parent, leaves[2]->Parent);
    const TTreeData_ProtocolView* folder = ProtocolView_RecordOf(tree, leaves[0]->Parent);
    EXPECT_EQ(folder->text, L"sub");
    EXPECT_TRUE(folder->IsPathElement);
    EXPECT_EQ(folder->Kind, PROTOCOLVIEW_FOLDER);
    // All paths share one drive, so the tree has a single root.
    EXPECT_EQ(tree.RootNodeCount(), 1);  // the drive

    const TTreeData_ProtocolView* first = ProtocolView_RecordOf(tree, leaves[0]);
    EXPECT_EQ(first->text, L"here.dll");
    EXPECT_EQ(first->Path, existing);
    const std::wstring state = ProtocolView_StateText(*first);
    // An existing file's state holds its formatted size after a comma.
    EXPECT_NE(state.find(L", " + zq::ui::Text_FormatByteCount(100)), std::wstring::npos) << state;
    EXPECT_EQ(ProtocolView_StateText(*ProtocolView_RecordOf(tree, leaves[1])), L"(existiert nicht)");
    // The third leaf is the reboot section's copy of the first file.
    EXPECT_EQ(ProtocolView_RecordOf(tree, leaves[2])->text, L"here.dll");
}

TEST(ProtocolViewFileState, FilesOfOtherComputersAreNotLookedAt) {
    zqtest::WineShare share;
    if (!share.Ready()) GTEST_SKIP() << "no share of another computer here";
    const std::wstring remote = share / L"app.dll";
    ASSERT_TRUE(zqtest::write_file(remote, std::string(100, 'x')));
    // A file on the share, the same file in the long UNC form, and a relative path all give the
    // unknown state, even though the shared file exists.
    for (const std::wstring& path : {remote, L"\\\\?\\UNC\\" + remote.substr(2), std::wstring(L"relative\\app.dll")})
        EXPECT_EQ(ProtocolView_FileState(path), MESSAGE_UNKNOWN) << ::testing::PrintToString(path);
}

TEST_F(ProtocolViewReader, RegistryItemsOfEveryRootNameAndUnknownRoots) {
    // The user's SID, so USER-prefixed entries can name this user's own hive.
    const std::wstring sid = ConsoleUserSid();
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, scratch.path(), L"Name", L"Tool"));
    // An empty value name writes the key's default value.
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, scratch.path(), L"", L"default"));
    // The logged key is written in upper case, matching the names shown in the tree.
    const std::wstring key = Text_Upper(scratch.path());
    InstallationLog log;
    // The same scratch key under two root spellings, an HKLM key that does not exist under both of
    // its spellings, and one root name the reader does not know.
    log.Registry = {
        L"USER\\" + sid + L"\\" + key + LOG_VALUE_SEPARATOR + L"Name",
        L"USER\\" + sid + L"\\" + key + LOG_VALUE_SEPARATOR,  // the default value
        L"HKEY_CURRENT_USER\\" + key + LOG_VALUE_SEPARATOR + L"Missing",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZQNOWHERE" + std::wstring(LOG_VALUE_SEPARATOR) + L"X",
        L"MACHINE\\SOFTWARE\\ZQNOWHERE" + std::wstring(LOG_VALUE_SEPARATOR) + L"Y",
        L"WEIRDROOT\\SOFTWARE" + std::wstring(LOG_VALUE_SEPARATOR) + L"Z",
    };
    reader.AddRegistry(WriteLog(log), work);
    const auto lines = Shown();

    // Top-level keys by their long names; MACHINE and HKEY_LOCAL_MACHINE share one.
    std::vector<std::wstring> roots;
    // GetNextSibling steps through the roots only, without descending into them.
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) roots.push_back(ProtocolView_NodeText(tree, n));
    // USER becomes HKEY_USERS and MACHINE becomes HKEY_LOCAL_MACHINE, and an unknown root is kept
    // as written. The roots appear in the order of their first entry.
    EXPECT_EQ(roots, (std::vector<std::wstring>{L"HKEY_USERS", L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE", L"WEIRDROOT"}));

    // Value depth under HKEY_USERS: the root is level 0, the SID level 1, and the key's parts take
    // levels 2 to 2+count. The value is one below that. For example, a key with one backslash puts
    // its value at level 4, which is 8 blanks.
    const std::wstring depth(2 * (2 + static_cast<size_t>(std::count(key.begin(), key.end(), L'\\')) + 1), L' ');
    // The value's name shows in upper case, and its state gives the type and quoted data.
    EXPECT_TRUE(Contains(lines, depth + L"NAME | REG_SZ \"Tool\"")) << lines.size();
    // The default value is a leaf with empty text followed directly by its state.
    EXPECT_TRUE(Contains(lines, depth + L" | REG_SZ \"default\""));  // an empty leaf under its key
    EXPECT_TRUE(Contains(lines, L"  SOFTWARE"));
    EXPECT_TRUE(Contains(lines, L"    ZQNOWHERE"));
    // X sits under a real root but does not exist, so it reads as missing.
    EXPECT_TRUE(Contains(lines, L"      X | (existiert nicht)"));
    // Z's root is unknown, so its state is Unbekannt instead of missing.
    EXPECT_TRUE(Contains(lines, L"    Z | Unbekannt"));  // never looked up
    int machineRoots = 0;
    for (const auto& r : roots) machineRoots += r == L"HKEY_LOCAL_MACHINE";
    // Both machine spellings were merged into one root.
    EXPECT_EQ(machineRoots, 1);
}

// One registry value to write: its type, its raw bytes, and the state text expected for it.
struct ValueCase {
    DWORD Type;
    std::vector<BYTE> Data;
    const wchar_t* Expected;
};

TEST_F(ProtocolViewReader, ValueStateByType) {
    // A string's bytes including its terminating null, as string values are stored.
    auto text = [](const wchar_t* s) {
        const auto* b = reinterpret_cast<const BYTE*>(s);
        return std::vector<BYTE>(b, b + (std::wcslen(s) + 1) * sizeof(wchar_t));
    };
    // Each type's expected text is given next to its bytes. A multi-string is not decoded; it
    // shows as REG_UNKNOWN with its byte count, here 6.
    const std::vector<ValueCase> cases = {
        {REG_SZ, text(L"plain"), L"REG_SZ \"plain\""},
        {REG_EXPAND_SZ, text(L"%WINDIR%\\x"), L"REG_EXPAND_SZ \"%WINDIR%\\x\""},
        {REG_DWORD, {0x39, 0x30, 0, 0}, L"REG_DWORD 12345"},
        {REG_QWORD, {0, 0xF2, 0x05, 0x2A, 0x01, 0, 0, 0}, L"REG_QWORD 5000000000"},
        {REG_BINARY, {1, 2, 3}, L"REG_BINARY ; 3 Bytes"},
        {REG_MULTI_SZ, {L'a', 0, 0, 0, 0, 0}, L"REG_UNKNOWN ; 6 Bytes"},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case uses its own value name, v0 to v5.
        const std::wstring name = L"v" + std::to_wstring(i++);
        ASSERT_TRUE(Reg_WriteValue(HKEY_CURRENT_USER, scratch.path(), name, c.Data.data(),
                                   static_cast<DWORD>(c.Data.size()), c.Type));
        EXPECT_EQ(ProtocolView_ValueState(HKEY_CURRENT_USER, scratch.path(), name), c.Expected);
    }
    // A value that does not exist reads as missing.
    EXPECT_EQ(ProtocolView_ValueState(HKEY_CURRENT_USER, scratch.path(), L"none"), L"(existiert nicht)");
    // Without a root the state is Unbekannt; the lookup is not made.
    EXPECT_EQ(ProtocolView_ValueState(nullptr, scratch.path(), L"v0"), L"Unbekannt");
}

// A log of a small tool whose files and values partly exist on this computer.
std::wstring WriteToolLog(const zqtest::TempDir& dir, const zqtest::ScratchKey& scratch) {
    ::CreateDirectoryW((dir / L"Tool").c_str(), nullptr);
    // 24000 plus 1200 bytes give the 25200 logged as TotalBytes below.
    EXPECT_TRUE(zqtest::write_file(dir / L"Tool\\tool.exe", std::string(24000, 'x')));
    EXPECT_TRUE(zqtest::write_file(dir / L"Tool\\readme.txt", std::string(1200, 'x')));
    EXPECT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, scratch.path(), L"InstallPath", L"C:\\Tool"));
    const DWORD one = 1;
    EXPECT_TRUE(Reg_WriteValue(HKEY_CURRENT_USER, scratch.path(), L"Runs", &one, sizeof(one), REG_DWORD));
    // The key is logged in its long root form and in upper case.
    const std::wstring key = L"HKEY_CURRENT_USER\\" + Text_Upper(scratch.path());
    InstallationLog log;
    log.DisplayNames = {L"Tool 1.0"};
    // The uninstall key is a fixed SID path. It is the long logged data that the layout test below
    // leaves out.
    log.UninstallFullKeys = {L"USER\\S-1-5-21-0-0-0-1000\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\TOOL"};
    log.InstallTookMs = 12345;
    log.FileCount = 3;
    log.FileCountRenameOnReboot = 0;
    log.TotalBytes = 25200;
    log.RegistryValues = 3;
    // removed.dll is never written, so one of the three files shows as missing.
    log.FilesAdded = {dir / L"Tool\\tool.exe", dir / L"Tool\\readme.txt", dir / L"Tool\\removed.dll"};
    // Removed is never written either, so one of the three values shows as missing.
    log.Registry = {key + LOG_VALUE_SEPARATOR + L"InstallPath", key + LOG_VALUE_SEPARATOR + L"Runs",
                    key + LOG_VALUE_SEPARATOR + L"Removed"};
    const std::wstring logPath = dir / L"Tool.txt";
    EXPECT_TRUE(InstallLog_Write(logPath, log));
    return logPath;
}

TEST(ProtocolViewDialog, ShowsTheLogWithLiveStates) {
    zqtest::UseDefaultSkin skin;
    zqtest::TempDir dir;
    zqtest::ScratchKey scratch;
    const std::wstring logPath = WriteToolLog(dir, scratch);
    bool shown = false;
    // The callback gets the dialog while it is shown, checks it, and closes it with Ok, so the
    // show call below returns.
    zqtest::AnswerDialogs answer([&](zq::ui::Form& form) {
        auto& dialog = dynamic_cast<TForm_ZQ7Protocoll&>(form);
        shown = true;
        EXPECT_EQ(dialog.Caption(), L"Installationsprotokoll");
        const int openingWidth = dialog.ClientWidth();
        const auto& cols = dialog.VirtualDrawTree_ProtocolView->Header.Columns;
        // The column widths are noted before the resize, so the growth can be compared.
        const int col0 = cols[0].Width, col1 = cols[1].Width;
        // 200 pixels wider than it opened and 700 tall.
        dialog.SetClientSize(openingWidth + 200, 700);
        dialog.VurnButton_Expand->Click();
        // The two columns share the new width.
        EXPECT_GT(cols[0].Width, col0);
        EXPECT_GT(cols[1].Width, col1);
        ::UpdateWindow(dialog.Handle());
        EXPECT_TRUE(zq::ui::testhooks::Capture(dialog.Handle()).SaveToPng(zqtest::PagePicturePath(L"TForm_ZQ7Protocoll_resized")));
        dialog.VurnButton_Collapse->Click();
        // After collapsing, only the roots are visible.
        EXPECT_EQ(dialog.VirtualDrawTree_ProtocolView->VisibleCount(), dialog.VirtualDrawTree_ProtocolView->RootNodeCount());
        dialog.VurnButton_Ok->Click();
    });
    WorkContext work = zqtest::PageWork();
    // No owner window is passed. The call returns after Ok is clicked in the callback.
    ProtocolView_Show(nullptr, logPath, work);
    EXPECT_TRUE(shown);
}

// At the size it opens with, in German and in English, no text of the dialog's own is
// shortened: only a long logged path may be (the uninstall key's line is such data).
TEST(ProtocolViewDialog, OpensWideEnoughForItsTextsInBothLanguages) {
    zqtest::UseDefaultSkin skin;
    zqtest::TempDir dir;
    zqtest::ScratchKey scratch;
    const std::wstring logPath = WriteToolLog(dir, scratch);
    // The empty name keeps the default German texts; en-us loads the shipped English ones.
    for (const wchar_t* language : {L"", L"en-us"}) {
        SCOPED_TRACE(language);
        // Held in an optional so the English texts are in force only for that pass and go away
        // when the loop body ends.
        std::optional<zqtest::UseShippedLanguage> shipped;
        if (*language) {
            shipped.emplace(language);
            ASSERT_TRUE(shipped->Loaded());
        }
        TForm_ZQ7Protocoll dialog;
        WorkContext work = zqtest::PageWork();
        dialog.LoadLog(logPath, work);
        dialog.Show();
        // Fitting the texts must not cost the ability to resize.
        EXPECT_NE(::GetWindowLongW(dialog.Handle(), GWL_STYLE) & WS_THICKFRAME, 0);  // still resizable
        dialog.VurnButton_Expand->Click();
        TVirtualDrawTree& tree = *dialog.VirtualDrawTree_ProtocolView;
        int checked = 0;
        for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
            const std::wstring text = ProtocolView_NodeText(tree, n);
            // The uninstall key's line is logged data and may be shortened, so it is skipped.
            if (text.find(L"UNINSTALL\\TOOL") != std::wstring::npos) continue;
            for (int column : {0, 1}) {
                EXPECT_TRUE(dialog.CellTextFits(n, column)) << text << " | column " << column;
                ++checked;
            }
        }
        // More than 30 checked cells shows the expanded tree really held the log's lines.
        EXPECT_GT(checked, 30);
        ::UpdateWindow(dialog.Handle());
        EXPECT_TRUE(zq::ui::testhooks::Capture(dialog.Handle())
                        .SaveToPng(zqtest::PagePicturePath(*language ? L"TForm_ZQ7Protocoll_english" : L"TForm_ZQ7Protocoll")));
    }
}

// A damaged log: the viewer says which file is damaged and how, in German and in English,
// and the dialog shows each of these lines whole at the size it opens with.
TEST(ProtocolViewDialog, ADamagedLogSaysWhichFileIsDamagedAndHowInBothLanguages) {
    zqtest::UseDefaultSkin skin;
    zqtest::TempDir dir;
    InstallationLog log;
    log.FileCount = 2;
    log.FilesAdded = {L"C:\\Program Files\\Example2\\uninstall.exe", L"C:\\Program Files\\Example2\\settings.ini"};
    log.RegistryValues = 2;
    log.Registry = {L"MACHINE\\SOFTWARE\\Example2\\\\*VAL*\\\\A", L"MACHINE\\SOFTWARE\\Example2\\\\*VAL*\\\\B"};
    std::string whole;
    // The log's text narrowed to one byte per character; the shown log is plain ASCII.
    for (wchar_t c : InstallLog_Text(log)) whole += static_cast<char>(c);
    std::string utf16NoMark;
    // A zero after each byte gives two-byte text with no byte-order mark, which the reader takes
    // as the wrong encoding.
    for (char c : whole) utf16NoMark += std::string{c, '\0'};
    std::string fewer = whole;
    // Drops the uninstall.exe line, so [Files_Added] holds fewer lines than FileCount names.
    fewer.erase(fewer.find("C:\\Program Files\\Example2\\uninstall.exe\r\n"), 42);
    // A two-byte undo file with its mark that deletes only value A, while [Registry] names A and
    // B.
    std::string shortUndo = "\xFF\xFE";
    for (char c : std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Example2]\r\n\"A\"=-\r\n"))
        shortUndo += std::string{c, '\0'};
    const struct {
        const char* What;
        std::string Log, Undo;
        bool UndoIsDamaged;
        const wchar_t *German, *English;
    } cases[] = {
        {"cut short", whole.substr(0, whole.find("settings.ini") + 8), "", false,
         L"Die Datei ist abgeschnitten: Ihre letzte Zeile endet nicht.", L"The file is cut short: its last line does not end."},
        {"wrong encoding", utf16NoMark, "", false,
         L"Falsche Kodierung: weder ANSI noch UTF-8 oder UTF-16 mit Byte-Order-Mark.",
         L"Wrong encoding: neither ANSI nor UTF-8 or UTF-16 with a byte-order mark."},
        {"a line not understood", "Example2\r\n" + whole, "", false, L"Zeile 1 wird nicht verstanden: Example2",
         L"Line 1 is not understood: Example2"},
        {"counts that do not match", fewer, "", false,
         L"Der Abschnitt [Files_Added] enth\u00e4lt weniger Zeilen (1), als FileCount in [Info] nennt (2).",
         L"The section [Files_Added] holds fewer lines (1) than FileCount in [Info] says (2)."},
        {"an undo file cut short", whole, shortUndo, true,
         L"Die Registry-R\u00fcckg\u00e4ngig-Datei ergibt weniger Werte (1), als [Registry] nennt (2).",
         L"The registry-undo file gives fewer values (1) than [Registry] names (2)."},
    };
    // Cases: cut just after "settings", so the last line has no end; wrong encoding; an extra
    // first line; too few file lines; and a short undo file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Every case writes to the same path. The old undo file is deleted first so it cannot
        // carry over into the next case.
        const std::wstring logPath = dir / L"NSIS Example2.txt";
        const std::wstring undoPath = InstallLog_UndoFileOf(logPath);
        ASSERT_TRUE(zqtest::write_file(logPath, c.Log));
        ::DeleteFileW(undoPath.c_str());
        if (!c.Undo.empty()) {
            ASSERT_TRUE(zqtest::write_file(undoPath, c.Undo));
        }
        for (const wchar_t* language : {L"", L"en-us"}) {
            SCOPED_TRACE(Text_ToAnsiCodePage(language));
            std::optional<zqtest::UseShippedLanguage> shipped;
            if (*language) {
                shipped.emplace(language);
                ASSERT_TRUE(shipped->Loaded());
            }
            TForm_ZQ7Protocoll dialog;
            WorkContext work = zqtest::PageWork();
            dialog.LoadLog(logPath, work);
            TVirtualDrawTree& tree = *dialog.VirtualDrawTree_ProtocolView;
            std::vector<std::wstring> lines;
            for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) lines.push_back(ProtocolView_NodeText(tree, n));
            const std::vector<std::wstring> expected = {
                *language ? L"Information" : L"Informationen",
                *language ? L"Damaged log" : L"Besch\u00e4digtes Protokoll",
                (*language ? L"Damaged file : " : L"Besch\u00e4digte Datei : ") + (c.UndoIsDamaged ? undoPath : logPath),
                *language ? c.English : c.German};
            EXPECT_EQ(lines, expected);
            dialog.Show();
            // Each damage line must be shown whole at the opening size, in both languages.
            for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
                EXPECT_TRUE(dialog.CellTextFits(n, 0)) << Text_ToAnsiCodePage(ProtocolView_NodeText(tree, n));
            ::UpdateWindow(dialog.Handle());
            const std::string what = c.What;
            // Pictures are saved for two of the cases only, one per language.
            if (what == "cut short" || what == "counts that do not match") {
                const std::wstring picture = std::wstring(L"TForm_ZQ7Protocoll_damaged_") +
                                             (what == "cut short" ? L"cut" : L"counts") + (*language ? L"_english" : L"");
                EXPECT_TRUE(zq::ui::testhooks::Capture(dialog.Handle()).SaveToPng(zqtest::PagePicturePath(picture)));
            }
        }
    }
}

}  // namespace

// The reader alone, as an engine: records with their parents, no tree, and the caller's
// work context pumped while files and values are read.
TEST(ProtocolViewReaderEngine, RecordsKnowTheirParentsAndTheReadingPumpsThroughTheCaller) {
    zqtest::TempDir dir;
    InstallationLog log;
    // 25 files in one folder plus one registry value: 26 items to read.
    for (int i = 0; i < 25; ++i) log.FilesAdded.push_back(L"C:\\Tool\\file" + std::to_wstring(i) + L".dll");
    log.Registry = {L"MACHINE\\SOFTWARE\\TOOL" + std::wstring(LOG_VALUE_SEPARATOR) + L"Path"};
    const std::wstring path = dir / L"Tool.txt";
    ASSERT_TRUE(InstallLog_Write(path, log));
    int pumps = 0;
    WorkContext work = zqtest::PageWork();
    work.SetPump([&] { ++pumps; });
    // The reader formats byte counts through the function it is given; the marker " b" lets the
    // check below see it being used.
    TProtocolView reader([](int64_t bytes) { return std::to_wstring(bytes) + L" b"; });
    reader.Fill(path, work);
    // The pump runs after items 10 and 20; item 26 does not reach a 30th.
    EXPECT_EQ(pumps, 2);  // every 10th of the 26 files and values

    const TProtocolView::Node* tool = nullptr;
    int files = 0;
    // Nodes() is a flat list with parent pointers. Tool must appear before its files, or the
    // parent check would compare against null.
    for (const auto& node : reader.Nodes()) {
        if (node.Data.Kind == PROTOCOLVIEW_FOLDER && node.Data.text == L"Tool") tool = &node;
        if (node.Data.Kind == PROTOCOLVIEW_FILE) {
            ++files;
            EXPECT_EQ(node.Parent, tool);  // every file below the one "Tool" folder
        }
        // A key without a parent is a root, and MACHINE shows under its long name.
        if (node.Data.Kind == PROTOCOLVIEW_KEY && !node.Parent) {
            EXPECT_EQ(ProtocolView_NodeText(node), L"HKEY_LOCAL_MACHINE");
        }
        // The total-bytes info line must use the reader's own formatter.
        if (node.Data.text.rfind(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_BYTES, 0) == 0) {
            EXPECT_NE(node.Data.text.find(L" b)"), std::wstring::npos) << ::testing::PrintToString(node.Data.text);
        }
    }
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(files, 25);
    // Clear drops every record.
    reader.Clear();
    EXPECT_TRUE(reader.Nodes().empty());
}

// The time an installation took, in milliseconds and rounded seconds: either count of one
// takes its singular.
TEST(ProtocolViewReaderEngine, TheTimeTakenWordsOneMillisecondOrSecondInTheSingular) {
    // Each case holds the expected message by reference. Its arguments are the milliseconds and
    // the rounded whole seconds; a count of one picks the singular message.
    const struct {
        int64_t ms;
        const wchar_t* seconds;
        const std::wstring& text;
    } cases[] = {{0, L"0", MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_TOOKMS},
                 {1, L"0", MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_TOOKMS_ONE},
                 {2, L"0", MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_TOOKMS},
                 {1200, L"1", MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_TOOKMS_ONESECOND},
                 {2000, L"2", MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_TOOKMS}};
    zqtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        InstallationLog log;
        log.InstallTookMs = c.ms;
        // Each case writes a log of its own, named after its milliseconds.
        const std::wstring path = dir / (std::to_wstring(c.ms) + L".txt");
        ASSERT_TRUE(InstallLog_Write(path, log));
        WorkContext work = zqtest::PageWork();
        TProtocolView reader([](int64_t bytes) { return std::to_wstring(bytes); });
        reader.Fill(path, work);
        // The expected line is the chosen message formatted with the milliseconds and the seconds.
        const std::wstring expected = Msg_Format(c.text, {std::to_wstring(c.ms), c.seconds});
        int found = 0;
        // Exactly one record must carry that line.
        for (const auto& node : reader.Nodes()) found += node.Data.text == expected;
        EXPECT_EQ(found, 1) << ::testing::PrintToString(expected);
    }
}
