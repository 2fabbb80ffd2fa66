// The snapshots page with the recording host over a scratch program folder and options
// key: the empty list, the name dialog refusing bad names, two snapshots of a scratch tree
// taken and compared (dialog, tabs, report), deletion, and the log wizard from the choice
// of the two snapshots to the written log; with the pictures of each window.
#include "Form_Snapshots.h"

#include "Form_SnapShots_Protocoll.h"
#include "Form_Snapshots_Compare.h"
#include "InstallationLog.h"
#include "ProjectMessages.h"
#include "stripeskins.h"
#include "global.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"
#include "vurn_disk.h"
#include "win_handles.h"

#include "FormYesNo.h"
#include "app/app_test_support.h"
#include "snapshot_damage_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <set>

using namespace zq::ui;
using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// Drives the snapshots page against a recording host whose places all point into a scratch folder
// and registry key, so every snapshot, export and log a test makes lands there. Snapshots come
// from the page's own name dialog (Take), which walks the scratch tree, or are written part by
// part on disk (WriteSnapshot) with their taken time set by TakenOnDay, always before Make so the
// page lists them when it loads. Dialogs are answered by callbacks, and outcomes are read from the
// host's recorded calls, the tree's rows and the files written. kUninst prefixes the app keys
// built by the damage and wizard tests.
constexpr wchar_t kUninst[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Members are built in declaration order: tree and snapshots are computed from dir in their
// initializers, so dir must stay declared above them. TearDown resets page first, so the form goes
// while the host it was built on and the scratch folder and key still exist.
class SnapshotsPage : public ::testing::Test {
protected:
    zqtest::UseDefaultSkin skin;
    ScratchKey key;
    TempDir dir;
    zqtest::RecordingHost host;
    // Null until Make; a test may reset it and call Make again, as the damage test does once per
    // language.
    std::unique_ptr<TForm_Snapshots> page;
    // The folder the page is told to walk; SetUp puts first.txt in it, and the compare test
    // changes its files between two snapshots.
    std::wstring tree = dir / L"tree";
    // Where the page keeps its snapshot files, each snapshot as three parts, <name>.snapshot,
    // <name>.reg1 and <name>.reg2; the empty-page test expects the page to have created it.
    std::wstring snapshots = dir / L"SnapShots";

    void SetUp() override {
        // Every place points into the scratch folder or key; DataFolder is created here,
        // LogsFolder is only named.
        host.PagePlaces.ProgramFolder = dir.path();
        host.PagePlaces.OptionsKey = key.sub(L"Options");
        host.PagePlaces.OptionsRoot = HKEY_CURRENT_USER;
        host.PagePlaces.DataFolder = dir / L"data";
        host.PagePlaces.LogsFolder = dir / L"data\\logs";
        // The tree starts with first.txt alone; the compare test deletes it after the first
        // snapshot so it comes out as removed.
        ASSERT_TRUE(::CreateDirectoryW(tree.c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW(host.PagePlaces.DataFolder.c_str(), nullptr));
        ASSERT_TRUE(zqtest::write_file(tree + L"\\first.txt", "one"));
        // The snapshots read the scratch tree by the folder walk.
        const std::wstring options = key.sub(L"Options");
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, options, settings::snapshots::Drives.Name,
                                    L"RadioButton_Snapshots1_2"));
        ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, options, settings::snapshots::Alternate.Name, 1));
        // The value's name is the folder path itself, trailing backslash included, under the
        // SearchIn subkey of the options key.
        ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, options + L"\\" + settings::snapshots::SearchInKey,
                                     tree + L"\\", 1));
        // One exceptions entry under the same scheme; nothing in the scratch tree is named
        // SKIPPED.
        ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, options + L"\\" + settings::snapshots::ExceptionsKey,
                                     L"\\SKIPPED", 0));
    }
    void TearDown() override { page.reset(); }

    // Builds the page at a fixed size off screen and waits until its starter timer is no longer
    // enabled, the point at which the tests treat loading as finished. ASSERT_TRUE here returns
    // only from Make, so on a timeout the calling test goes on with the page it has, the failure
    // recorded.
    void Make() {
        page = std::make_unique<TForm_Snapshots>(host);
        page->Frameless = true;
        page->SetBounds(0, 0, 860, 560);
        page->PlaceOffScreen();
        page->Show();
        ASSERT_TRUE(WaitFor([&] { return !page->VurnThreadTimer_Starter->Enabled(); }));
        PumpMessagesFor(50);
    }
    // Polls at most 600 times with 25 ms of message pumping between checks, about 15 seconds, and
    // returns one last check so a condition that turns true during the final pump still counts.
    static bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 600 && !done(); ++i) PumpMessagesFor(25);
        return done();
    }
    TVirtualDrawTree& Tree() const { return *page->VirtualDrawTree_SnapShots; }
    // Selects every top-level row whose DisplayName equals name (none if nothing matches, all of
    // them on duplicates), then calls SelectionChanged itself so the page refreshes the compare
    // button and menu the tests read.
    void Select(const std::wstring& name) {
        Tree().ClearSelection();
        for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n))
            if ((*Tree().GetNodeData<TTreeData_SnapShot*>(n))->DisplayName == name) {
                Tree().SetSelected(n, true);
                Tree().SetFocusedNode(n);
            }
        page->SelectionChanged();
    }
    // Pumps 100 ms of messages before capturing so the window has painted; a failed save is only
    // an EXPECT, so the test continues.
    void Picture(Form& f, const std::wstring& name) {
        PumpMessagesFor(100);
        EXPECT_TRUE(testhooks::Capture(f.Handle()).SaveToPng(zqtest::PagePicturePath(name))) << name;
    }
    // rfind at position 0 tests whether a call starts with prefix; order and duplicates are kept,
    // so comparing the result with a vector checks both the count and the order of the host's
    // calls.
    std::vector<std::wstring> Calls(const std::wstring& prefix) const {
        std::vector<std::wstring> out;
        for (const auto& c : host.Calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // Takes a snapshot through the name dialog.
    void Take(const std::wstring& name) {
        // The callback types the name and clicks Ok; if the dialog is still open the name was
        // refused, as with a name already taken, and Cancel closes it so CreateClick returns.
        zqtest::AnswerDialogs answer([&](Form& f) {
            auto& dialog = dynamic_cast<TForm_SnapShotNew&>(f);
            dialog.Edit_Decription->SetText(name);
            dialog.Button_Ok->Click();
            if (dialog.Visible()) dialog.Button_Cancel->Click();
        });
        page->CreateClick();
    }
    // A snapshot written part by part (files and HKEY_LOCAL_MACHINE values as given).
    void WriteSnapshot(const std::wstring& name, const std::vector<std::wstring>& files,
                       const std::vector<std::string>& values) {
        ::CreateDirectoryW(snapshots.c_str(), nullptr);
        // Three parts make a whole snapshot: the files part, a registry part with the given values
        // and a second registry part left empty. Each Save is asserted, and an ASSERT returns only
        // from this helper; CreateDirectoryW's result is ignored since the folder exists after the
        // first call.
        TSnapshotPart f(TSnapshotPartKind::Files, L"PC");
        for (const auto& file : files) f.AddFile(file, 10);
        ASSERT_TRUE(f.Save(snapshots + L"\\" + name + L".snapshot"));
        TSnapshotPart r(TSnapshotPartKind::Registry, L"PC");
        for (const auto& v : values) r.AddRegistryValue(v, 4, 1);
        ASSERT_TRUE(r.Save(snapshots + L"\\" + name + L".reg1"));
        // The .reg2 part carries no values here; the incomplete test deletes it to leave a
        // snapshot without one of its parts.
        TSnapshotPart u(TSnapshotPartKind::Registry, L"PC");
        ASSERT_TRUE(u.Save(snapshots + L"\\" + name + L".reg2"));
    }
    // Gives a snapshot the time it was taken at (its ".snapshot" part's last write), days
    // after a fixed date.
    void TakenOnDay(const std::wstring& name, int day) {
        SYSTEMTIME st{2024, 3, 0, 1, 12, 0, 0, 0};
        FILETIME ft;
        ASSERT_TRUE(::SystemTimeToFileTime(&st, &ft));
        // FILETIME is two 32-bit halves; ULARGE_INTEGER joins them so the days can be added as one
        // 64-bit count and split back.
        ULARGE_INTEGER t{{ft.dwLowDateTime, ft.dwHighDateTime}};
        // FILETIME counts 100 ns ticks, so each day is 24 × 3600 × 10,000,000 ticks; day 2 adds
        // 1,728,000,000,000.
        t.QuadPart += static_cast<ULONGLONG>(day) * 24 * 3600 * 10000000ull;
        ft = {t.LowPart, t.HighPart};
        // FILE_WRITE_ATTRIBUTES is enough for SetFileTime; only the last-write time changes, as
        // the creation and access times are passed as null, and that is the time the order tests
        // expect the page to sort by.
        zq::unique_handle h(::CreateFileW((snapshots + L"\\" + name + L".snapshot").c_str(), FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(h);
        ASSERT_TRUE(::SetFileTime(h.get(), nullptr, nullptr, &ft));
    }
};

} // namespace

// Over an empty snapshots folder the folder must exist after loading, the note panel covers the
// list and comparing is off. Asking for a log then yields exactly one host message, the one asking
// for two snapshots.
TEST_F(SnapshotsPage, WithoutSnapshotsThePageInvitesToTakeOne) {
    Make();
    EXPECT_TRUE(File_Exists(snapshots) || Folder_Exists(snapshots));
    EXPECT_TRUE(page->Panel_NothingDoneYet->Visible());
    EXPECT_EQ(page->HTMLabel_NothingDoneYet->HTMLTextJoined(), MESSAGEHTML_SNAPSHOTS_NONEFOUND_KASTEN);
    EXPECT_FALSE(page->VurnButton_Compare->Enabled());
    Picture(*page, L"TForm_Snapshots_empty");
    page->CreateProtokollClick();
    EXPECT_EQ(Calls(L"message: "), std::vector<std::wstring>{L"message: " + MESSAGEHTML_SNAPSHOTS2PROT_NEED2PROTS});
}

// Three bad names are tried in one dialog: one with a colon, one of spaces only and a reserved
// device name. Each must leave Confirmed false and raise one warning; the valid name typed last is
// cancelled, so no .snapshot file may appear.
TEST_F(SnapshotsPage, TheNameDialogRefusesNamesNoFileCanCarry) {
    Make();
    int refused = 0;
    zqtest::AnswerDialogs answer([&](Form& f) {
        auto& dialog = dynamic_cast<TForm_SnapShotNew&>(f);
        for (const wchar_t* bad : {L"a:b", L"   ", L"CON"}) {
            dialog.Edit_Decription->SetText(bad);
            dialog.Button_Ok->Click();
            // Confirmed is read after every Ok, so a name accepted by mistake would not count and
            // the total would fall below 3.
            refused += dialog.Confirmed ? 0 : 1;
        }
        dialog.Edit_Decription->SetText(L"Before the setup");
        Picture(dialog, L"TForm_SnapShotNew");
        dialog.Button_Cancel->Click();
    });
    page->CreateClick();
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(Calls(L"warning: ").size(), 3u);
    EXPECT_FALSE(File_Exists(snapshots + L"\\Before the setup.snapshot")) << "cancelled";
}

// One snapshot, then the tree changes (a file added, one added inside a dot-named folder,
// first.txt deleted), a second snapshot, then the comparison, its export and deletion.
TEST_F(SnapshotsPage, TwoSnapshotsOfATreeAreTakenComparedAndReported) {
    Make();
    Take(L"before");
    ASSERT_TRUE(zqtest::write_file(tree + L"\\second.txt", "two"));
    ASSERT_TRUE(::CreateDirectoryW((tree + L"\\.hidden").c_str(), nullptr));
    ASSERT_TRUE(zqtest::write_file(tree + L"\\.hidden\\third.txt", "three"));
    ::DeleteFileW((tree + L"\\first.txt").c_str());
    Take(L"after");
    // Taking after again is refused with the existing-name warning; Take's Cancel closes the
    // dialog, so the list still holds two rows.
    Take(L"after");
    EXPECT_EQ(Calls(L"warning: "), std::vector<std::wstring>{L"warning: " + Text_HtmlEscape(MESSAGE_SNAPSHOTS_EXISTINGNAME)});
    ASSERT_EQ(Tree().RootNodeCount(), 2);
    EXPECT_FALSE(page->Panel_NothingDoneYet->Visible());
    Select(L"before");
    EXPECT_TRUE(page->VurnButton_Compare->Enabled());
    // With before selected, the compare menu offers only the other snapshot, not the selected one.
    EXPECT_EQ(page->CompareMenuCaptions(), std::vector<std::wstring>{L"after"});
    Picture(*page, L"TForm_Snapshots");

    // The export is expected in the scratch program folder under this fixed name, and the page
    // hands that path to the host to open.
    const std::wstring exportFile = dir / L"SnapShotComparison_export.txt";
    std::wstring opened;
    host.Opened = [&](const std::wstring& target) { opened = target; };
    bool shown = false;
    zqtest::AnswerDialogs answer([&](Form& f) {
        auto& dialog = dynamic_cast<TForm_Snapshots_Compare&>(f);
        shown = true;
        std::set<std::pair<std::wstring, int>> files;
        for (const auto& n : dialog.Nodes)
            if (CompareNode_IsFile(n)) files.insert({n.Path, n.Kind});
        EXPECT_EQ(files, (std::set<std::pair<std::wstring, int>>{{tree + L"\\first.txt", kindRemoved},
                                                                 {tree + L"\\second.txt", kindAdded},
                                                                 {tree + L"\\.hidden\\third.txt", kindAdded}}));
        // Tab 1 holds the files; TabChanged is called directly after setting the index, and the
        // counters then read 2 added and 1 removed over 3 rows.
        dialog.AdvOfficeTabSet1->SetTabIndex(1);
        dialog.TabChanged(1);
        EXPECT_EQ(dialog.Label_Added->Caption(), L"2");
        EXPECT_EQ(dialog.Label_Removed->Caption(), L"1");
        EXPECT_EQ(dialog.VirtualDrawTree_Compare->RootNodeCount(), 3);
        Picture(dialog, L"TForm_Snapshots_Compare");
        EXPECT_TRUE(dialog.ExportClick());
        dialog.Button_Ok->Click();
    });
    page->CompareWith(L"after");
    EXPECT_TRUE(shown);
    EXPECT_EQ(opened, exportFile);
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(exportFile, bytes));
    // The export is read back as ANSI code-page text with CRLF line ends; the removed path must
    // follow its counter line directly.
    const std::wstring report = Text_FromAnsiCodePage(std::string(bytes.begin(), bytes.end()));
    EXPECT_NE(report.find(L"Objects added: 2\r\n"), std::wstring::npos);
    EXPECT_NE(report.find(L"Objects removed: 1\r\n" + tree + L"\\first.txt\r\n"), std::wstring::npos);
    EXPECT_EQ(report.find(L"HKEY_"), std::wstring::npos) << "the files tab was shown";

    // The delete confirmation is answered through host.Answer: with 7 both rows stay, with 6 the
    // selected before goes along with its files on disk.
    host.Answer = 7;
    page->DeleteClick();
    EXPECT_EQ(Tree().RootNodeCount(), 2);
    host.Answer = 6;
    page->DeleteClick();
    EXPECT_EQ(Tree().RootNodeCount(), 1);
    EXPECT_FALSE(File_Exists(snapshots + L"\\before.reg1"));
}

// The registry editor is the host's: the dialog names the key of the chosen value.
TEST_F(SnapshotsPage, ARegistryDifferenceOpensInTheRegistryEditorThroughTheHost) {
    // Both snapshots hold the same file and two has one more registry value, so the registry tab
    // shows exactly one difference.
    WriteSnapshot(L"one", {L"C:\\Windows\\win.ini"}, {"SOFTWARE\\Other\\x"});
    WriteSnapshot(L"two", {L"C:\\Windows\\win.ini"}, {"SOFTWARE\\Other\\x", "SOFTWARE\\Added\\y"});
    Make();
    Select(L"one");
    std::wstring expected;
    zqtest::AnswerDialogs answer([&](Form& f) {
        auto& dialog = dynamic_cast<TForm_Snapshots_Compare&>(f);
        // Tab 2 is the registry tab; with its one row selected, OpenInRegEdit must pass the parent
        // key of the added value to the host, and nothing goes through the shell.
        dialog.AdvOfficeTabSet1->SetTabIndex(2);
        dialog.TabChanged(2);
        TVirtualDrawTree& tree = *dialog.VirtualDrawTree_Compare;
        ASSERT_EQ(tree.RootNodeCount(), 1);
        tree.SetSelected(tree.GetFirst(), true);
        for (const CompareNode& n : dialog.Nodes)
            if (!CompareNode_IsFile(n)) expected = CompareNode_ParentOf(n.Path);
        dialog.OpenInRegEditClick();
        dialog.Button_Ok->Click();
    });
    page->CompareWith(L"two");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Calls(L"regedit: "), std::vector<std::wstring>{L"regedit: " + expected});
    EXPECT_TRUE(Calls(L"shell open: ").empty());
}

TEST_F(SnapshotsPage, AnIncompleteSnapshotIsListedAsSuchAndNeverCompared) {
    WriteSnapshot(L"cut", {L"C:\\Windows\\win.ini"}, {"SOFTWARE\\Other\\x"});
    WriteSnapshot(L"whole", {L"C:\\Windows\\win.ini"}, {"SOFTWARE\\Other\\x"});
    // cut loses its .reg2 part before the page loads.
    const std::wstring missing = snapshots + L"\\cut.reg2";
    ASSERT_TRUE(::DeleteFileW(missing.c_str()));
    Make();
    ASSERT_EQ(Tree().RootNodeCount(), 2);
    for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n)) {
        const TTreeData_SnapShot& d = **Tree().GetNodeData<TTreeData_SnapShot*>(n);
        // The values cell shows the incomplete mark for cut and the one written value for whole.
        EXPECT_EQ(Snapshot_CellText(d, colSnapValues), d.DisplayName == L"cut" ? MESSAGE_SNAPSHOTS_INCOMPLETE_CELL : L"1");
    }
    Picture(*page, L"TForm_Snapshots_incomplete");
    Select(L"whole");
    bool shown = false;
    zqtest::AnswerDialogs answer([&](Form& f) {
        shown = true;
        f.Close();
    });
    // Comparing with cut is refused before any dialog opens; the error names the snapshot and the
    // missing part's full path.
    page->CompareWith(L"cut");
    EXPECT_FALSE(shown) << "an incomplete snapshot was compared";
    EXPECT_EQ(Calls(L"error: "),
              std::vector<std::wstring>{L"error: " + MsgHtml_Format(MESSAGEHTML_SNAPSHOTS_INCOMPLETE, {L"cut", missing})});
}

// A snapshot with a damaged part is marked in the list in place of that part's counts, in
// both languages, and neither the comparison nor the log wizard takes it: a "before"
// snapshot cut to its header would make every file of "after" look installed, and the
// log would name what was there before. Both refuse it naming the snapshot and the part.
TEST_F(SnapshotsPage, ADamagedSnapshotIsMarkedAndNeitherComparedNorTurnedIntoALog) {
    // The app's uninstall key as ANSI text, the form AddRegistryValue takes for value paths.
    const std::string app = Text_ToAnsiCodePage(std::wstring(kUninst) + L"ZqSnapDamaged");
    const std::vector<std::wstring> old{L"C:\\Windows\\win.ini", L"C:\\Program Files\\Old\\old.exe"};
    std::vector<std::wstring> installed = old;
    installed.push_back(L"C:\\Program Files\\App\\app.exe");
    // after and later share their files, one more than before; before's files part is cut to its
    // header and later's first registry part gets the huge count, leaving 2 after as the one sound
    // snapshot.
    WriteSnapshot(L"1 before", old, {"SOFTWARE\\Other\\x"});
    WriteSnapshot(L"2 after", installed, {"SOFTWARE\\Other\\x", app + "\\DisplayVersion"});
    WriteSnapshot(L"3 later", installed, {"SOFTWARE\\Other\\x", app + "\\DisplayVersion"});
    const std::wstring cutFiles = snapshots + L"\\1 before.snapshot";
    const std::wstring hugeCount = snapshots + L"\\3 later.reg1";
    ASSERT_TRUE(zqtest::DamageSnapshotPart(cutFiles, zqtest::TPartDamage::CutToHeader));
    ASSERT_TRUE(zqtest::DamageSnapshotPart(hugeCount, zqtest::TPartDamage::HugeCount));
    // Days 1 to 3 make the taken times follow the names.
    for (const auto& [name, day] : {std::pair{L"1 before", 1}, {L"2 after", 2}, {L"3 later", 3}}) TakenOnDay(name, day);

    // The list is built anew for each language, and the page is reset at the end of each pass so
    // the next Make loads the other language's texts.
    for (const std::wstring language : {L"de-de", L"en-us"}) {
        SCOPED_TRACE(language);
        const bool english = language == L"en-us";
        zqtest::UseShippedLanguage shipped(language);
        ASSERT_TRUE(shipped.Loaded());
        // Checks that the shipped language really loaded before any cell text is compared with it.
        ASSERT_EQ(MESSAGE_SNAPSHOTS_DAMAGED_CELL, english ? L"damaged" : L"beschädigt");
        Make();
        ASSERT_EQ(Tree().RootNodeCount(), 3);
        for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n)) {
            const TTreeData_SnapShot& d = **Tree().GetNodeData<TTreeData_SnapShot*>(n);
            SCOPED_TRACE(d.DisplayName);
            // A sound files part shows 3 files and 0 folders, a sound first registry part 1 value
            // for before and 2 for the others; a damaged part shows the mark in each of its
            // columns and in no other.
            const bool filesDamaged = d.DisplayName == L"1 before", registryDamaged = d.DisplayName == L"3 later";
            const std::wstring files = std::to_wstring(filesDamaged ? 2 : 3);
            EXPECT_EQ(Snapshot_CellText(d, colSnapFiles), filesDamaged ? MESSAGE_SNAPSHOTS_DAMAGED_CELL : files);
            EXPECT_EQ(Snapshot_CellText(d, colSnapFolders), filesDamaged ? MESSAGE_SNAPSHOTS_DAMAGED_CELL : L"0");
            EXPECT_EQ(Snapshot_CellText(d, colSnapValues),
                      registryDamaged ? MESSAGE_SNAPSHOTS_DAMAGED_CELL : filesDamaged ? L"1" : L"2");
            for (int column : {colSnapFiles, colSnapFolders, colSnapValues})
                EXPECT_EQ(Snapshot_CellIsMark(d, column), column == colSnapValues ? registryDamaged : filesDamaged)
                    << column;
            // No column shows a count the damaged header declares.
            for (int column = colSnapName; column <= colSnapValues; ++column)
                EXPECT_EQ(Snapshot_CellText(d, column).find(L"4294967295"), std::wstring::npos) << column;
        }
        Picture(*page, std::wstring(L"TForm_Snapshots_damaged_") + (english ? L"english" : L"german"));
        page.reset();
    }

    // A fresh page for the refusals, made after the language passes.
    Make();
    Select(L"2 after");
    bool compared = false;
    std::vector<int> pages;
    std::vector<size_t> nodes;
    zqtest::AnswerDialogs answer([&](Form& f) {
        if (auto* w = dynamic_cast<TForm_SnapShots_Protocoll*>(&f)) {
            // Maps a display name to the wizard's combo index, -1 when the name is not listed.
            const auto index = [&](const std::wstring& name) {
                for (size_t i = 0; i < w->fTreeSnapShots.size(); ++i)
                    if (w->fTreeSnapShots[i].DisplayName == name) return static_cast<int>(i);
                return -1;
            };
            for (const auto& [first, second] : {std::pair{L"1 before", L"2 after"}, {L"2 after", L"3 later"}}) {
                w->ComboBox1->SetItemIndex(index(first));
                w->ComboBox2->SetItemIndex(index(second));
                w->ContinueClick();
                pages.push_back(w->Page());
                nodes.push_back(w->Nodes.size());
            }
            w->VurnButton_Abort->Click();
            return;
        }
        compared = true;
        f.Close();
    });
    // The compare with 1 before and both wizard tries must each end in an error: no compare dialog
    // opens, and the wizard stays on page 0 with no nodes each time.
    page->CompareWith(L"1 before");
    page->CreateProtokollClick();
    EXPECT_FALSE(compared) << "a damaged snapshot was compared";
    EXPECT_EQ(pages, (std::vector<int>{0, 0}));
    EXPECT_EQ(nodes, (std::vector<size_t>{0, 0}));
    // Expected in this order: the compare refusal, then the wizard's refusals of 1 before and of 3
    // later.
    const std::vector<std::wstring> refusals{MsgHtml_Format(MESSAGEHTML_SNAPSHOTS_DAMAGED, {L"1 before", cutFiles}),
                                             MsgHtml_Format(MESSAGEHTML_SNAPSHOTS_DAMAGED, {L"1 before", cutFiles}),
                                             MsgHtml_Format(MESSAGEHTML_SNAPSHOTS_DAMAGED, {L"3 later", hugeCount})};
    std::vector<std::wstring> expected;
    for (const auto& refusal : refusals) expected.push_back(L"error: " + refusal);
    EXPECT_EQ(Calls(L"error: "), expected);
    EXPECT_TRUE(Calls(L"message: ").empty());

    // The refusal as the program's message dialog shows it, in both languages.
    for (const std::wstring language : {L"de-de", L"en-us"}) {
        zqtest::UseShippedLanguage shipped(language);
        // The refusal text carries the snapshot name in bold and the damaged part's path.
        const std::wstring html = MsgHtml_Format(MESSAGEHTML_SNAPSHOTS_DAMAGED, {L"1 before", cutFiles});
        EXPECT_NE(html.find(L"<b>1 before</b>"), std::wstring::npos);
        EXPECT_NE(html.find(cutFiles), std::wstring::npos);
        bool shown = false;
        zqtest::AnswerDialogs ok([&](Form& f) {
            shown = true;
            Picture(f, std::wstring(L"TForm_YesNo_snapshotdamaged_") + (language == L"en-us" ? L"english" : L"german"));
            dynamic_cast<TForm_YesNo&>(f).Button_Ok->Click();
        });
        // As the main window shows an error: the error cell of the strip.
        TPicture icon;
        Stripe().CopyToPicture(64, icon, 5, false, 1.0f);
        bool remember = false;
        // The callback clicks Ok, so the call returns; shown proves the dialog opened.
        Msg_ShowOkMessage(&icon, html, L"Quorvane Tidewell 7", remember, false, L"");
        EXPECT_TRUE(shown);
    }
}

// The wizard from choosing two snapshots to a written log, with a same-snapshot refusal, an
// unchecked file, a value no log line can hold and a step back.
TEST_F(SnapshotsPage, TheWizardTurnsTheAddedObjectsIntoALog) {
    const std::string app = Text_ToAnsiCodePage(std::wstring(kUninst) + L"ZqSnapWizard");
    // after adds two files, two values under the app's uninstall key, the same service value under
    // two control sets and one value whose name breaks a log line.
    WriteSnapshot(L"1 before", {L"C:\\Windows\\win.ini"}, {"SOFTWARE\\Other\\x"});
    WriteSnapshot(L"2 after", {L"C:\\Windows\\win.ini", L"C:\\Program Files\\App\\app.exe",
                               L"C:\\Program Files\\App\\help.txt"},
                  {"SOFTWARE\\Other\\x", app + "\\DisplayVersion", app + "\\UninstallString",
                   "SYSTEM\\ControlSet001\\Services\\AppSvc\\ImagePath",
                   "SYSTEM\\CurrentControlSet\\Services\\AppSvc\\ImagePath",
                   // A name no log line can hold: left out and listed.
                   "SOFTWARE\\App\\]\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n"});
    Make();
    ASSERT_EQ(Tree().RootNodeCount(), 2);
    std::vector<int> pages;
    zqtest::AnswerDialogs answer([&](Form& f) {
        auto& w = dynamic_cast<TForm_SnapShots_Protocoll&>(f);
        // The combos start on the two snapshots, before in the first and after in the second.
        EXPECT_EQ(w.ComboBox1->ItemIndex(), 0);
        EXPECT_EQ(w.ComboBox2->ItemIndex(), 1);
        Picture(w, L"TForm_SnapShots_Protocoll");
        // The same snapshot in both combos keeps page 0 and gives the host the message asking for
        // different snapshots.
        w.ComboBox2->SetItemIndex(0);
        w.ContinueClick();
        pages.push_back(w.Page());  // the same snapshot twice: stays
        w.ComboBox2->SetItemIndex(1);
        w.ContinueClick();
        pages.push_back(w.Page());
        // The control set copy is Windows' own; everything else was added.
        EXPECT_EQ(w.Nodes.size(), 6u);
        EXPECT_EQ(w.uninstallKeys.size(), 1u);
        Picture(w, L"TForm_SnapShots_Protocoll_elements");
        // help.txt does not belong to the installation.
        auto& tree = *w.VirtualDrawTree_Compare;
        // Selects only help.txt's row, so unchecking the selection leaves app.exe as the one
        // checked file.
        for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
            tree.SetSelected(n, (*tree.GetNodeData<CompareNode*>(n))->Path.find(L"help.txt") != std::wstring::npos);
        w.VurnButton_uncheckSelected->Click();
        w.ContinueClick();
        pages.push_back(w.Page());
        // 3 of the 4 registry values are checked, since the name with CR LF is left out and listed
        // after the left-out heading with its control characters written as \r\n text.
        EXPECT_EQ(w.checkedcount_files, 1);
        EXPECT_EQ(w.checkedcount_reg, 3);
        const std::wstring done = w.HTMLabel_Done->HTMLTextJoined();
        EXPECT_NE(done.find(Text_HtmlEscape(MESSAGE_SNAPSHOTS2PROT_DONE_LEFTOUT) +
                            L"<br>HKEY_LOCAL_MACHINE\\SOFTWARE\\App\\]\\r\\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\\r\\n"),
                  std::wstring::npos);
        Picture(w, L"TForm_SnapShots_Protocoll_done");
        // Back returns to page 2; Continue then Done writes the log.
        w.VurnButton_Back->Click();
        pages.push_back(w.Page());
        w.ContinueClick();
        w.VurnButton_Done->Click();
        // A wizard that could not write its log stays open: the test must not wait for it.
        if (w.Visible()) w.VurnButton_Abort->Click();
    });
    page->CreateProtokollClick();
    // Pages recorded: 0 for the same snapshot twice, 2 and 3 through the wizard, 2 after Back.
    EXPECT_EQ(pages, (std::vector<int>{0, 2, 3, 2}));
    EXPECT_EQ(Calls(L"message: "),
              (std::vector<std::wstring>{L"message: " + MESSAGEHTML_SNAPSHOTS2PROT_NEED_DIFF_PROTS,
                                         L"message: " + MESSAGEHTML_SNAPSHOTS2PROT_SUCCESS}));
    // The log is FromSnapshot_1 in the logs folder: added files hold only app.exe, services AppSvc
    // from the service value's key, uninstall keys the MACHINE-prefixed upper-case key; a .reg
    // file is written beside it.
    const std::wstring log = host.PagePlaces.LogsFolder + L"\\FromSnapshot_1.txt";
    ASSERT_TRUE(File_Exists(log));
    EXPECT_EQ(InstallLog_ReadSectionWhole(log, L"Files_Added"),
              std::vector<std::wstring>{L"C:\\Program Files\\App\\app.exe"});
    EXPECT_EQ(InstallLog_ReadSectionWhole(log, L"Services"), std::vector<std::wstring>{L"AppSvc"});
    EXPECT_EQ(InstallLog_ReadSectionWhole(log, L"UninstallFullKeys"),
              std::vector<std::wstring>{L"MACHINE\\" + Text_Upper(std::wstring(kUninst) + L"ZqSnapWizard")});
    EXPECT_TRUE(File_Exists(host.PagePlaces.LogsFolder + L"\\FromSnapshot_1.reg"));
}

// Whichever of the two is selected and which is chosen from the menu, the comparison runs
// from the older snapshot to the newer: what came between them is "added".
TEST_F(SnapshotsPage, TheComparisonRunsFromTheOlderSnapshotToTheNewerWhicheverIsSelected) {
    // A record for a value named sub\victim under SOFTWARE\App, whose full path reads like a value
    // victim under a key SOFTWARE\App\sub.
    const std::string leftOut = Snapshot_RegRecordText(L"SOFTWARE\\App", L"sub\\victim");
    WriteSnapshot(L"a newer", {L"C:\\Windows\\win.ini", L"C:\\Program Files\\App\\app.exe"},
                  {"SOFTWARE\\Other\\x", "SOFTWARE\\App\\Version", leftOut});
    WriteSnapshot(L"b older", {L"C:\\Windows\\win.ini"}, {"SOFTWARE\\Other\\x"});
    // Names sort opposite to the taken times: a newer is day 2, b older day 1.
    TakenOnDay(L"a newer", 2);
    TakenOnDay(L"b older", 1);
    Make();
    const std::set<std::pair<std::wstring, int>> expected{
        {L"C:\\Program Files\\App\\app.exe", kindAdded},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\App\\Version", kindAdded},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\App\\sub\\victim", kindAdded}};
    // Both ways round: the newer selected and the older chosen from the menu, then the reverse.
    const std::pair<const wchar_t*, const wchar_t*> choices[] = {{L"a newer", L"b older"}, {L"b older", L"a newer"}};
    for (const auto& [selected, chosen] : choices) {
        SCOPED_TRACE(selected);
        Select(selected);
        bool shown = false;
        zqtest::AnswerDialogs answer([&](Form& f) {
            auto& dialog = dynamic_cast<TForm_Snapshots_Compare&>(f);
            shown = true;
            // Data1 is the older and Data2 the newer in both runs, so the three new entries come
            // out added and nothing removed.
            EXPECT_EQ(dialog.Data1.DisplayName, L"b older");
            EXPECT_EQ(dialog.Data2.DisplayName, L"a newer");
            std::set<std::pair<std::wstring, int>> found;
            for (const auto& n : dialog.Nodes) found.insert({n.Path, n.Kind});
            EXPECT_EQ(found, expected);
            EXPECT_EQ(dialog.Label_Added->Caption(), L"3");
            EXPECT_EQ(dialog.Label_Removed->Caption(), L"0");
            if (std::wstring(selected) == L"a newer") Picture(dialog, L"TForm_Snapshots_Compare_leftout");
            // The value whose name holds a "\" is listed as left out, with the reason, and
            // no registry editor is opened on the key its path seems to name.
            auto& tree = *dialog.VirtualDrawTree_Compare;
            for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) {
                const CompareNode& node = **tree.GetNodeData<CompareNode*>(n);
                // Selects only the left-out rows; PopupPrepare then leaves the registry editor
                // item off.
                tree.SetSelected(n, node.LeftOut != TLeftOutReason::None);
                if (node.Path.find(L"victim") != std::wstring::npos) {
                    EXPECT_EQ(node.LeftOut, TLeftOutReason::NameHoldsBackslash);
                }
            }
            dialog.PopupPrepare();
            EXPECT_FALSE(dialog.MenuItem_OpenInRegEdit->Enabled);
            dialog.Button_Ok->Click();
        });
        page->CompareWith(chosen);
        EXPECT_TRUE(shown);
    }
}

// The wizard offers the two newest snapshots, the older as "before", whatever order the
// list shows them in; chosen the other way round, it still finds what was installed.
TEST_F(SnapshotsPage, TheWizardPreFillsTheOlderSnapshotAsBeforeAndTheNewerAsAfter) {
    const std::string app = Text_ToAnsiCodePage(std::wstring(kUninst) + L"ZqSnapOrder");
    // A value named sub\victim under the app's uninstall key, left out of the log for the
    // backslash in its name.
    const std::string leftOut = Snapshot_RegRecordText(Text_FromAnsiCodePage(app), L"sub\\victim");
    WriteSnapshot(L"a newest", {L"C:\\Windows\\win.ini", L"C:\\Program Files\\App\\app.exe"},
                  {"SOFTWARE\\Other\\x", app + "\\DisplayVersion", leftOut});
    // b oldest has no registry values; c middle already has SOFTWARE\Other\x, so from c middle to
    // a newest only app.exe, DisplayVersion and the victim value are new.
    WriteSnapshot(L"b oldest", {L"C:\\Windows\\win.ini"}, {});
    WriteSnapshot(L"c middle", {L"C:\\Windows\\win.ini"}, {"SOFTWARE\\Other\\x"});
    // Taken times run opposite to the name order for a and b: a newest day 3, b oldest day 1, c
    // middle day 2.
    TakenOnDay(L"a newest", 3);
    TakenOnDay(L"b oldest", 1);
    TakenOnDay(L"c middle", 2);
    Make();
    ASSERT_EQ(Tree().RootNodeCount(), 3);
    std::vector<std::wstring> chosen;
    std::vector<int> pages;
    bool swapped = false;
    zqtest::AnswerDialogs answer([&](Form& f) {
        auto& w = dynamic_cast<TForm_SnapShots_Protocoll&>(f);
        // The first run records which snapshots the combos hold, an empty name for no choice; the
        // second run swaps the two.
        if (!swapped) {
            for (TComboBox* c : {w.ComboBox1, w.ComboBox2})
                chosen.push_back(c->ItemIndex() < 0 ? L""
                                                    : w.fTreeSnapShots[static_cast<size_t>(c->ItemIndex())].DisplayName);
            Picture(w, L"TForm_SnapShots_Protocoll_prefilled");
        } else {
            // Chosen the other way round: still what "a newest" has more than "c middle".
            const int before = w.ComboBox1->ItemIndex();
            w.ComboBox1->SetItemIndex(w.ComboBox2->ItemIndex());
            w.ComboBox2->SetItemIndex(before);
        }
        w.ContinueClick();
        pages.push_back(w.Page());
        // Only when the first run reached page 2 does it go on: 1 file and 1 registry value
        // checked, the victim value listed with its reason.
        if (!swapped && w.Page() == 2) {
            w.ContinueClick();
            pages.push_back(w.Page());
            EXPECT_EQ(w.checkedcount_files, 1);
            EXPECT_EQ(w.checkedcount_reg, 1);
            const std::wstring done = w.HTMLabel_Done->HTMLTextJoined();
            EXPECT_NE(done.find(Text_HtmlEscape(Snapshot_LeftOutWhy(TLeftOutReason::NameHoldsBackslash))),
                      std::wstring::npos)
                << "the left-out value is listed with its reason";
            Picture(w, L"TForm_SnapShots_Protocoll_leftout");
        }
        w.VurnButton_Abort->Click();
    });
    // The wizard is opened twice on the same page; swapped is set between the runs and read by the
    // callback.
    page->CreateProtokollClick();
    swapped = true;
    page->CreateProtokollClick();
    // The two newest snapshots, the older as before; b oldest is in neither combo.
    EXPECT_EQ(chosen, (std::vector<std::wstring>{L"c middle", L"a newest"}));
    // 2 and 3 from the first run, 2 from the swapped one, which aborts on that page; no host
    // message in either run.
    EXPECT_EQ(pages, (std::vector<int>{2, 3, 2}));
    EXPECT_EQ(Calls(L"message: "), std::vector<std::wstring>{});
}
