// The undeleter engine over an engine of the tests' own (trees built in memory, chosen
// failures) and scratch folders: what the list shows, names read from the volume, the
// target paths, the sort, and restores stream by stream.
#include "nogui_Undeleter.h"

#include "ProjectMessages.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "link_test_support.h"
#include "test_support.h"
#include "tools/undelete_fake_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <random>

using zqtest::FakeVolumeEngine;
using zqtest::FakeVolumeTree;
using zqtest::TempDir;

namespace {

// Gives deterministic test content: the same n and seed always give the same bytes, since mt19937
// is seeded fixed and each byte is the low 8 bits of one draw, so a misplaced or dropped buffer
// shows up as a mismatch.
std::string Bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::mt19937 gen(seed);
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

// A host symbolic link to a file: Wine shows it as a plain file, and a write through its
// name reaches the file it leads to.
bool MakeHostFileLink(const std::wstring& link, const std::wstring& target) {
    // Both paths are turned into host paths first; if either cannot be turned, or ln fails, no
    // link is made. The "--" stops a name that starts with a dash from being read as an option.
    const std::wstring from = zqtest::detail::host_path(target), to = zqtest::detail::host_path(link);
    if (from.empty() || to.empty() ||
        !zqtest::detail::run_host("/bin/ln", L"-s -- \"" + from + L"\" \"" + to + L"\""))
        return false;
    // The link is made by a separate host process, so this waits until File_Exists sees it through
    // the Windows file calls before the test goes on.
    return zqtest::wait_for([&] { return File_Exists(link); });
}

// Each test builds its deleted files in q, which SetUp maps to drive Q, then calls Make before
// Search; the event handlers gather every error, warning and overwrite question so the tests can
// compare them in full.
class UndeleterEngine : public ::testing::Test {
protected:
    FakeVolumeEngine fake;
    FakeVolumeTree q;  // drive Q:
    zqtest::ScratchKey parts;  // where restores record their part files
    TempDir dir;
    // Filled by the engine's Error, Warning and AskOverwrite events, in the order the engine
    // raises them.
    std::vector<std::wstring> errors, warnings, asked;
    // The answer AskOverwrite gives; tests set it to true to let an existing target file be
    // replaced.
    bool overwrite = false;
    WorkContext work = WorkContext::Unattended();
    std::unique_ptr<TUndeleter> engine;

    // Without this mapping the fake engine knows no drive, and a search on Q would fail as for any
    // unknown letter.
    void SetUp() override { fake.Drives[L'Q'] = &q; }

    // Replaces any earlier engine, so a test may call it again to start over with other Options;
    // it returns the engine so that Make().Options can be set in one line before Search.
    TUndeleter& Make() {
        engine = std::make_unique<TUndeleter>(
            TUndeleter::Places{L"", FakeVolumeEngine::Entry(), parts.root(), parts.path()});
        engine->Events.Error = [this](const std::wstring& t) { errors.push_back(t); };
        engine->Events.Warning = [this](const std::wstring& t) { warnings.push_back(t); };
        engine->Events.AskOverwrite = [this](const std::wstring& f) {
            asked.push_back(f);
            return overwrite;
        };
        return *engine;
    }
    // Sorted so the comparison does not depend on the order in which the engine lists nodes.
    std::vector<std::wstring> Paths() const {
        std::vector<std::wstring> paths;
        for (const auto& n : engine->Nodes) paths.push_back(n->FullPath);
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    // Exact, case-sensitive match on FullPath; returns null when no node has that path, so callers
    // that dereference it rely on an earlier ASSERT or a known listing.
    UndeleteNode* Node(const std::wstring& path) const {
        for (const auto& n : engine->Nodes)
            if (n->FullPath == path) return n.get();
        return nullptr;
    }
    void CheckAll() {
        for (auto& n : engine->Nodes) n->Checked = true;
    }
    // The value names under the scratch key are the part files a restore has recorded and not yet
    // forgotten.
    std::vector<std::wstring> RecordedParts() const {
        std::vector<std::wstring> names;
        Reg_GetValueNames(parts.root(), parts.path(), names);
        return names;
    }
    // Lists recursively with its own unattended context, so the fixture's work context is not used
    // for these listings.
    static std::vector<std::wstring> FilesIn(const std::wstring& folder) {
        std::vector<std::wstring> files;
        WorkContext listing = WorkContext::Unattended();
        Folder_FindFilesRecursive(folder, L"*", files, listing);
        return files;
    }
};

} // namespace

// The low bits pick the condition: 1 good, 2 fair, 3 poor, and 4 to 7 are all lost; 0 is unknown.
// Adding UNDELETE_FLAG_DELETED to 1 still gives good, so the deleted bit does not change the
// condition.
TEST(UndeleterRules, ConditionFollowsTheEngineFlags) {
    const struct {
        uint32_t flags;
        int condition;
    } cases[] = {{0, ucUnknown}, {1, ucGood}, {2, ucFair}, {3, ucPoor}, {4, ucLost}, {7, ucLost},
                 {5, ucLost},    {6, ucLost}, {UNDELETE_FLAG_DELETED | 1, ucGood}};
    for (const auto& c : cases) EXPECT_EQ(Undelete_ConditionOf(c.flags), c.condition) << c.flags;
}

// Leading and trailing spaces are trimmed, each dot of an all-dot name becomes an underscore,
// separators, colons, control and wildcard characters each become one underscore, a trailing dot
// gets "_" after it, and device names get "_" in front in any case and with an extension, while
// COMMON.txt is kept. An empty or all-space name stays empty, and non-ASCII letters are kept.
TEST(UndeleterRules, NamesFromTheVolumeBecomeOneHarmlessPathComponent) {
    const struct {
        const wchar_t* name;
        const wchar_t* safe;
    } cases[] = {
        {L"report.doc", L"report.doc"},  {L"  spaced.txt ", L"spaced.txt"}, {L"..", L"__"},
        {L".", L"_"},                    {L"...", L"___"},                  {L"a\\b.txt", L"a_b.txt"},
        {L"x/y", L"x_y"},                {L"c:d", L"c_d"},                  {L"C:", L"C_"},
        {L"bell\x07.txt", L"bell_.txt"}, {L"tab\tname", L"tab_name"},        {L"q?*<>|\".txt", L"q______.txt"},
        {L"name.", L"name._"},           {L"NUL", L"_NUL"},                 {L"nul.txt", L"_nul.txt"},
        {L"COM1", L"_COM1"},             {L"COMMON.txt", L"COMMON.txt"},    {L"", L""},
        {L"   ", L""},                   {L"Grüße ü.txt", L"Grüße ü.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(Undelete_SafeName(c.name), c.safe) << c.name;
}

// Unknown drive types are offered as well; drives without a root folder, network, CD-ROM and RAM
// drives are not.
TEST(UndeleterRules, OnlyLocalDrivesWithARootAreOffered) {
    const struct {
        UINT type;
        bool listed;
    } cases[] = {{DRIVE_FIXED, true},      {DRIVE_REMOVABLE, true}, {DRIVE_UNKNOWN, true}, {DRIVE_NO_ROOT_DIR, false},
                 {DRIVE_REMOTE, false},    {DRIVE_CDROM, false},    {DRIVE_RAMDISK, false}};
    for (const auto& c : cases) EXPECT_EQ(Undelete_DriveTypeListed(c.type), c.listed) << c.type;
}

// Extensions come back in lower case and only after the last dot. Sizes below 10240 stay in bytes,
// 0 taking the singular word; 10240 is 10 KB. 10485759 bytes is 10239.999 KB and shows as 10240
// KB, so kilobytes are rounded, and 10485760 is exactly 10 MB.
TEST(UndeleterRules, ExtensionAndSizeTexts) {
    EXPECT_EQ(Undelete_ExtensionOf(L"Photo.JPG"), L"jpg");
    EXPECT_EQ(Undelete_ExtensionOf(L"a.tar.GZ"), L"gz");
    EXPECT_EQ(Undelete_ExtensionOf(L"README"), L"");
    EXPECT_EQ(Undelete_SizeText(0), L"0 " + MESSAGE_BYTE);
    EXPECT_EQ(Undelete_SizeText(18), L"18 " + MESSAGE_BYTES);
    EXPECT_EQ(Undelete_SizeText(10239), L"10239 " + MESSAGE_BYTES);
    EXPECT_EQ(Undelete_SizeText(10240), L"10 KB");
    EXPECT_EQ(Undelete_SizeText(10485759), L"10240 KB");
    EXPECT_EQ(Undelete_SizeText(10485760), L"10 MB");
}

TEST(UndeleterRules, TargetFilesStayInsideTheChosenFolder) {
    const struct {
        const wchar_t* folder;
        const wchar_t* path;
        bool ignore;
        const wchar_t* target;  // empty: refused
    } cases[] = {
        {L"E:\\", L"C:\\$Recycle.Bin\\S-1\\Dx.txt", false, L"E:\\S-1\\Dx.txt"},
        {L"E:\\R\\", L"C:\\$Recycle.Bin\\S-1\\Dx.txt", false, L"E:\\R\\$Recycle.Bin\\S-1\\Dx.txt"},
        {L"E:\\", L"C:\\RECYCLER\\S-1\\Dx.txt", false, L"E:\\S-1\\Dx.txt"},
        {L"E:\\", L"C:\\Recycled\\Dx.txt", false, L"E:\\Dx.txt"},
        {L" E:\\R ", L"C:\\Users\\A\\x.doc", false, L"E:\\R\\Users\\A\\x.doc"},
        {L"E:\\R", L"C:\\Users\\A\\x.doc", true, L"E:\\R\\x.doc"},
        {L"E:\\R", L"C:\\..\\..\\x.doc", false, L""},
        {L"E:\\R", L"C:\\a\\..\\..\\x.doc", false, L""},
        {L"E:\\R", L"C:\\a\\b:stream", false, L""},
        {L"\\\\?\\E:\\R", L"C:\\a\\b.txt", false, L"\\\\?\\E:\\R\\a\\b.txt"},
        {L"E:\\R", L"C:\\", false, L""},
        {L"", L"C:\\a.txt", false, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Undelete_TargetFile(c.folder, c.path, c.ignore), c.target) << c.folder << L" " << c.path;
}

TEST(UndeleterRules, PartNamesHaveOneExactForm) {
    // The form is name, dot, decimal number, then ".part", e.g. x.txt with 77 gives x.txt.77.part.
    EXPECT_EQ(Undelete_PartName(L"x.txt", 77), L"x.txt.77.part");
    const struct {
        const wchar_t* name;
        bool part;
    } cases[] = {
        {L"x.txt.77.part", true},   {L"x.4294967295.part", true}, {L"x.txt.part", false},
        {L".77.part", false},       {L"77.part", false},          {L"x.7a.part", false},
        {L"x.txt.77.PART", false},  {L"x.txt.77.part.doc", false}, {L"x..part", false},
        {L"x.12345678901.part", false}, {L"x.txt.77.part ", false},
    };
    // The check wants a non-empty base, digits only in a number that fits 32 bits (4294967295
    // passes, 11 digits fail), and exactly ".part" in lower case at the very end, with no trailing
    // space.
    for (const auto& c : cases) EXPECT_EQ(Undelete_IsPartName(c.name), c.part) << c.name;
}

TEST(UndeleterRules, TheSortIsAStrictWeakOrdering) {
    // Paths repeat every 14 nodes (i % 7 with the case of the extension from i % 2), so nodes 0
    // and 14 share a path, while 0.txt and 0.TXT differ only in case.
    std::vector<UndeleteNode> nodes(40);
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].FullPath = L"Q:\\f\\" + std::to_wstring(i % 7) + (i % 2 ? L".TXT" : L".txt");
        nodes[i].Extension = i % 3 ? L"txt" : L"doc";
        nodes[i].Size = i % 4;
        nodes[i].Condition = static_cast<int>(i % 5);
    }
    // Every column from ucolPath to ucolCondition is checked; a tie is allowed only between nodes
    // with the same FullPath, so even 0.txt against 0.TXT must not compare equal.
    for (int column = ucolPath; column <= ucolCondition; ++column) {
        for (const auto& a : nodes) {
            EXPECT_EQ(Compare_UndeleteNodes(a, a, column), 0) << "irreflexive, column " << column;
            for (const auto& b : nodes) {
                const int ab = Compare_UndeleteNodes(a, b, column);
                EXPECT_EQ(ab, -Compare_UndeleteNodes(b, a, column)) << "antisymmetric, column " << column;
                if (ab == 0) {
                    EXPECT_EQ(a.FullPath, b.FullPath);
                }
            }
        }
    }
}

// Present.txt is not deleted; Thumbs.db, the file in System Volume Information, the empty file and
// the lost one (flags 4) are deleted but may be hidden; the deleted folder Old holds a fair file.
TEST_F(UndeleterEngine, ListsDeletedFilesAndLeavesOutWhatTheRulesHide) {
    TUndeleteObject& docs = q.Folder(*q.Root(), L"Docs");
    q.File(docs, L"gone.txt", "abc");
    q.File(docs, L"present.txt", "abc", 1, /*deleted*/ false);
    q.File(docs, L"Thumbs.db", "abc");
    q.File(docs, L"empty.txt", "");
    q.File(docs, L"lost.txt", "abc", /*condition*/ 4);
    TUndeleteObject& svi = q.Folder(*q.Root(), L"System Volume Information");
    q.File(svi, L"x.dat", "abc");
    TUndeleteObject& old = q.Folder(*q.Root(), L"Old", /*deleted*/ true);
    q.File(old, L"inner.doc", "abc", 2);
    TUndeleteObject& bin = q.Folder(*q.Root(), L"$Recycle.Bin");
    q.File(bin, L"Dr1.txt", "abc");

    // Even with all four options false, present.txt, Thumbs.db and the System Volume Information
    // file are not listed, and neither is the folder Old itself; the third case leaves only the
    // file in $Recycle.Bin.
    const struct {
        TUndeleteListOptions options;
        std::vector<std::wstring> paths;
    } cases[] = {
        {{true, true, false, false},
         {L"Q:\\$Recycle.Bin\\Dr1.txt", L"Q:\\Docs\\gone.txt", L"Q:\\Old\\inner.doc"}},
        {{false, false, false, false},
         {L"Q:\\$Recycle.Bin\\Dr1.txt", L"Q:\\Docs\\empty.txt", L"Q:\\Docs\\gone.txt", L"Q:\\Docs\\lost.txt",
          L"Q:\\Old\\inner.doc"}},
        {{true, true, false, true}, {L"Q:\\$Recycle.Bin\\Dr1.txt"}},
    };
    for (const auto& c : cases) {
        Make().Options = c.options;
        // A lower-case drive letter is accepted.
        ASSERT_TRUE(engine->Search(L"q", work));
        EXPECT_EQ(Paths(), c.paths);
    }
    // Every case was scanned, and the last one was scanned in the deleted-files mode.
    EXPECT_EQ(fake.ScanModes.back(), UNDELETE_SCAN_DELETED);
    Make();
    ASSERT_TRUE(engine->Search(L"Q", work));
    const UndeleteNode* inner = Node(L"Q:\\Old\\inner.doc");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Extension, L"doc");
    EXPECT_EQ(inner->Size, 3u);
    // Flags 2 give ucFair, as in the condition table above, and the size is the 3 bytes of
    // content.
    EXPECT_EQ(inner->Condition, ucFair);
    EXPECT_FALSE(inner->IsFolder);
}

TEST_F(UndeleterEngine, NamesFromTheVolumeCannotLeadOutOfTheTargetFolder) {
    TUndeleteObject& up = q.Folder(*q.Root(), L"..");
    q.File(up, L"..\\..\\evil.txt", "evil");
    q.File(*q.Root(), L"a:b", "colon");
    Make();
    ASSERT_TRUE(engine->Search(L"Q", work));
    // The folder ".." becomes "__"; in "..\..\evil.txt" only the backslashes become underscores,
    // since the name is not dots alone, and "a:b" loses its colon.
    EXPECT_EQ(Paths(), (std::vector<std::wstring>{L"Q:\\__\\.._.._evil.txt", L"Q:\\a_b"}));
    CheckAll();
    const std::wstring target = dir / L"target";
    engine->Restore(target, false, work);
    EXPECT_EQ(engine->RestoredCount, 2);
    EXPECT_EQ(zqtest::read_file(target + L"\\__\\.._.._evil.txt"), "evil");
    EXPECT_EQ(zqtest::read_file(target + L"\\a_b"), "colon");
    // Folder_FindFiles here is not recursive, so this checks that no file landed in dir itself
    // beside the target.
    EXPECT_FALSE(File_Exists(dir / L"evil.txt"));
    std::vector<std::wstring> outside;
    Folder_FindFiles(dir.path(), L"*", outside);
    EXPECT_TRUE(outside.empty());
}

TEST_F(UndeleterEngine, RestoresEveryStreamByteForByte) {
    fake.ClusterSize = 4096;
    TUndeleteObject& docs = q.Folder(*q.Root(), L"Docs");
    // 700000 bytes is 170 full clusters of 4096 (696320 bytes) plus 3680 bytes in a part cluster.
    const std::string big = Bytes(700000, 1);  // several buffers, a part cluster at the end
    const std::string small = Bytes(100, 2);
    q.File(docs, L"big.bin", big);
    // Besides its main stream, small.txt carries a KAVICHS_tag stream, which must not be written,
    // and an empty named stream.
    q.File(docs, L"small.txt", small, 1, true, {{L"KAVICHS_tag", "skip"}, {L"empty", ""}});
    Make().Options.DontShowZeroBytes = false;
    // Added after Make but before Search; the engine reads the tree only when it searches.
    q.File(docs, L"zero.txt", "");
    ASSERT_TRUE(engine->Search(L"Q", work));
    CheckAll();
    const std::wstring target = dir / L"out";
    engine->Restore(target, false, work);
    EXPECT_EQ(engine->ErrorCount, 0) << (errors.empty() ? "" : Text_ToAnsiCodePage(errors.front()));
    EXPECT_EQ(engine->RestoredCount, 3);
    EXPECT_EQ(zqtest::read_file(target + L"\\Docs\\big.bin"), big);
    EXPECT_EQ(zqtest::read_file(target + L"\\Docs\\small.txt"), small);
    EXPECT_EQ(zqtest::read_file(target + L"\\Docs\\zero.txt"), "");
    EXPECT_FALSE(File_Exists(target + L"\\Docs\\small.txt:KAVICHS_tag"));
    std::vector<std::wstring> files;
    Folder_FindFiles(target + L"\\Docs", L"*", files);
    // Exactly the three restored files, so no .part file is left beside them after success.
    EXPECT_EQ(files.size(), 3u) << "no part files are left";
    // All three were restored, so RemoveRestored leaves an empty list; Readers at 0 shows every
    // stream reader was given back.
    engine->RemoveRestored();
    EXPECT_TRUE(engine->Nodes.empty());
    EXPECT_EQ(fake.Readers, 0);
}

TEST_F(UndeleterEngine, ANamedStreamIsRestoredBesideTheFile) {
    q.File(*q.Root(), L"notes.txt", "main", 1, true, {{L"meta", "named"}});
    Make();
    ASSERT_TRUE(engine->Search(L"Q", work));
    CheckAll();
    engine->Restore(dir / L"out", false, work);
    // A file system without a second stream (Wine makes a file of the stream's name, which
    // is no stream of the file) fails the file as a whole and leaves nothing.
    const std::wstring file = dir / L"out\\notes.txt";
    // The file is either restored together with its stream or not at all.
    if (engine->RestoredCount == 0) {
        EXPECT_EQ(engine->ErrorCount, 1);
        EXPECT_EQ(errors,
                  std::vector<std::wstring>{L"Error while writing to targetfile (Create):\r\n" + file + L":meta"});
        EXPECT_TRUE(FilesIn(dir / L"out").empty()) << "neither the file nor a part of it";
        return;
    }
    EXPECT_EQ(zqtest::read_file(file), "main");
    EXPECT_EQ(zqtest::read_file(file + L":meta"), "named");
}

TEST_F(UndeleterEngine, AFailingReaderOrReadFailsThatFileOnly) {
    q.File(*q.Root(), L"a.txt", "aaa");
    TUndeleteObject& b = q.File(*q.Root(), L"b.txt", "bbb");
    TUndeleteObject& c = q.File(*q.Root(), L"c.txt", "ccc");
    q.File(*q.Root(), L"d.txt", "ddd");
    // b.txt fails when its stream reader is made, c.txt when a read is made; a.txt and d.txt must
    // be restored all the same.
    fake.FailingReaders.insert(b.Streams);
    fake.FailingReads.insert(c.Streams);
    Make();
    ASSERT_TRUE(engine->Search(L"Q", work));
    // Sorting by path puts b before c, so the two errors come in a known order: first the reader
    // message, then the restore message naming the source path.
    engine->SortColumn = ucolPath;
    engine->Sort();
    CheckAll();
    const std::wstring target = dir / L"out";
    engine->Restore(target, false, work);
    EXPECT_EQ(engine->RestoredCount, 2);
    EXPECT_EQ(engine->ErrorCount, 2);
    EXPECT_EQ(zqtest::read_file(target + L"\\a.txt"), "aaa");
    EXPECT_EQ(zqtest::read_file(target + L"\\d.txt"), "ddd");
    EXPECT_FALSE(File_Exists(target + L"\\b.txt"));
    EXPECT_FALSE(File_Exists(target + L"\\c.txt"));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], L"Error allocating StreamReader! Not enough memory?");
    EXPECT_EQ(errors[1], L"Error while restoring file:\r\nQ:\\c.txt");
    engine->RemoveRestored();
    // Only the failed nodes remain after RemoveRestored, so a user can try them again.
    EXPECT_EQ(Paths(), (std::vector<std::wstring>{L"Q:\\b.txt", L"Q:\\c.txt"}));
    std::vector<std::wstring> files;
    Folder_FindFiles(target, L"*", files);
    // Only a.txt and d.txt, with no part file left from b or c.
    EXPECT_EQ(files.size(), 2u) << "no part files are left";
    EXPECT_EQ(fake.Readers, 0);
}

TEST_F(UndeleterEngine, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    q.File(*q.Root(), L"x.txt", "restored");
    const std::wstring target = dir / L"out";
    ::CreateDirectoryW(target.c_str(), nullptr);
    ASSERT_TRUE(zqtest::write_file(target + L"\\x.txt", "older"));
    Make();
    ASSERT_TRUE(engine->Search(L"Q", work));
    CheckAll();
    engine->Restore(target, false, work);
    // The question names the full target file, and with overwrite false the file is neither
    // restored nor counted as an error, and its old content stays.
    ASSERT_EQ(asked, std::vector<std::wstring>{target + L"\\x.txt"});
    EXPECT_EQ(engine->RestoredCount, 0);
    EXPECT_EQ(engine->ErrorCount, 0);
    EXPECT_EQ(zqtest::read_file(target + L"\\x.txt"), "older");
    engine->RemoveRestored();
    // The node that was refused stays listed, which lets the second Restore try it again.
    EXPECT_EQ(engine->Nodes.size(), 1u);
    overwrite = true;
    engine->Restore(target, false, work);
    EXPECT_EQ(engine->RestoredCount, 1);
    EXPECT_EQ(zqtest::read_file(target + L"\\x.txt"), "restored");
}

TEST_F(UndeleterEngine, IgnoringFolderStructuresPutsEveryFileIntoTheTarget) {
    TUndeleteObject& a = q.Folder(*q.Root(), L"A");
    q.File(q.Folder(a, L"B"), L"deep.txt", "deep");
    q.File(*q.Root(), L"top.txt", "top");
    Make().Options.IgnoreFolderStructures = true;
    ASSERT_TRUE(engine->Search(L"Q:\\anything", work));
    CheckAll();
    engine->Restore(dir / L"flat", false, work);
    // Deep.txt from A\B lands at the top of the target like top.txt.
    EXPECT_EQ(zqtest::read_file(dir / L"flat\\deep.txt"), "deep");
    EXPECT_EQ(zqtest::read_file(dir / L"flat\\top.txt"), "top");
}

TEST_F(UndeleterEngine, ARestoreNeverWritesToTheDriveItReadsFrom) {
    const std::wstring target = dir / L"out";
    // The target's drive letter comes from the scratch folder; the checks show TargetOnDrive
    // ignores case.
    const wchar_t letter = static_cast<wchar_t>(std::towupper(target[0]));
    EXPECT_TRUE(Undelete_TargetOnDrive(target, letter));
    EXPECT_TRUE(Undelete_TargetOnDrive(target, static_cast<wchar_t>(std::towlower(letter))));
    EXPECT_FALSE(Undelete_TargetOnDrive(target, letter == L'Q' ? L'R' : L'Q'));
    FakeVolumeTree same;
    // A second fake tree on the target's own drive gives the search one file there and one on Q.
    fake.Drives[letter] = &same;
    same.File(*same.Root(), L"here.txt", "here");
    q.File(*q.Root(), L"there.txt", "there");
    Make();
    ASSERT_TRUE(engine->Search(std::wstring(1, letter) + L"Q", work));
    ASSERT_EQ(engine->Nodes.size(), 2u);
    CheckAll();
    EXPECT_EQ(engine->CheckedDriveLetters().size(), 2u);
    engine->Restore(target, false, work);
    EXPECT_TRUE(engine->RefusedSameDrive);
    // One checked file on the target's drive refuses the whole restore: nothing is restored or
    // counted and the target folder is not even made.
    EXPECT_EQ(engine->RestoredCount + engine->ErrorCount, 0);
    EXPECT_FALSE(Folder_Exists(target));
    // With that file unchecked, only Q is read and the restore goes ahead.
    Node(std::wstring(1, letter) + L":\\here.txt")->Checked = false;
    engine->Restore(target, false, work);
    EXPECT_FALSE(engine->RefusedSameDrive);
    EXPECT_EQ(zqtest::read_file(target + L"\\there.txt"), "there");
}

TEST_F(UndeleterEngine, ALinkBelowTheTargetFolderLeadsNoWriteOutOfIt) {
    const std::wstring target = dir / L"target", outside = dir / L"outside";
    zqtest::make_dirs(target + L"\\A");
    zqtest::make_dirs(outside);
    zqtest::LinkMaker links;
    // Folders of the listed paths that someone planted in the target as links elsewhere.
    for (const wchar_t* planted : {L"Windows", L"A\\Windows"})
        ASSERT_TRUE(links.make(target + L"\\" + planted, outside)) << "no link at " << planted;
    // Both folders are links to outside, so evil.txt, deep.txt and the zero-byte empty.txt would
    // land there if the writes followed them.
    q.File(q.Folder(*q.Root(), L"Windows"), L"evil.txt", "evil");
    TUndeleteObject& a = q.Folder(*q.Root(), L"A");
    q.File(q.Folder(a, L"Windows"), L"deep.txt", "deep");
    q.File(a, L"fine.txt", "fine");
    Make().Options.DontShowZeroBytes = false;
    q.File(q.Folder(*q.Root(), L"Windows"), L"empty.txt", "");
    ASSERT_TRUE(engine->Search(L"Q", work));
    CheckAll();
    engine->Restore(target, false, work);
    EXPECT_TRUE(FilesIn(outside).empty()) << Text_ToAnsiCodePage(FilesIn(outside).front());
    EXPECT_EQ(zqtest::read_file(target + L"\\A\\fine.txt"), "fine");
    EXPECT_EQ(engine->RestoredCount, 1);
    // Each of the three files below a link fails with a Create error naming its target path; only
    // A\fine.txt is restored.
    EXPECT_EQ(engine->ErrorCount, 3);
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::wstring>{
                          L"Error while writing to targetfile (Create):\r\n" + target + L"\\A\\Windows\\deep.txt",
                          L"Error while writing to targetfile (Create):\r\n" + target + L"\\Windows\\empty.txt",
                          L"Error while writing to targetfile (Create):\r\n" + target + L"\\Windows\\evil.txt"}));
    // The failed writes leave no part file recorded.
    EXPECT_TRUE(RecordedParts().empty());
}

TEST_F(UndeleterEngine, AFileLinkAtATargetNameIsReplacedAndWhatItLeadsToIsKept) {
    const std::wstring target = dir / L"target", outside = dir / L"outside";
    zqtest::make_dirs(target);
    zqtest::make_dirs(outside);
    // Both a zero-byte file and one with content are tested, since the two are written along
    // different paths.
    for (const wchar_t* name : {L"empty.txt", L"full.txt"}) {
        ASSERT_TRUE(zqtest::write_file(outside + L"\\" + name, "victim"));
        if (!MakeHostFileLink(target + L"\\" + name, outside + L"\\" + name))
            GTEST_SKIP() << "no host link to a file can be made here";
    }
    Make().Options.DontShowZeroBytes = false;
    q.File(*q.Root(), L"empty.txt", "");
    q.File(*q.Root(), L"full.txt", "restored");
    ASSERT_TRUE(engine->Search(L"Q", work));
    CheckAll();
    overwrite = true;
    engine->Restore(target, false, work);
    EXPECT_EQ(engine->RestoredCount, 2) << (errors.empty() ? "" : Text_ToAnsiCodePage(errors.front()));
    // Each linked name counts as an existing file and is asked about; with overwrite true the link
    // itself is replaced, so the files it led to keep "victim".
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(zqtest::read_file(outside + L"\\empty.txt"), "victim");
    EXPECT_EQ(zqtest::read_file(outside + L"\\full.txt"), "victim");
    EXPECT_EQ(zqtest::read_file(target + L"\\empty.txt"), "");
    EXPECT_EQ(zqtest::read_file(target + L"\\full.txt"), "restored");
}

TEST_F(UndeleterEngine, EachPartFileIsRecordedWhileItIsWrittenAndForgottenAfter) {
    const std::wstring target = dir / L"out";
    // a.txt has 5000 bytes in Docs, and b.txt fails on reading, so one restore succeeds and one
    // fails.
    q.File(q.Folder(*q.Root(), L"Docs"), L"a.txt", Bytes(5000, 3));
    TUndeleteObject& b = q.File(*q.Root(), L"b.txt", "bbb");
    fake.FailingReads.insert(b.Streams);
    std::vector<std::vector<std::wstring>> seen;
    // Runs at each read of the fake engine, that is while a part file is being written, and checks
    // that the recorded part files and the .part files on disk match one for one.
    fake.OnRead = [&] {
        std::vector<std::wstring> recorded = RecordedParts();
        // What a process ended at this point would leave: the recorded part files, and only they.
        std::vector<std::wstring> onDisk;
        for (const auto& f : FilesIn(target))
            if (Undelete_IsPartName(Path_FileNameOf(f))) onDisk.push_back(f);
        EXPECT_EQ(recorded.size(), onDisk.size());
        for (size_t i = 0; i < std::min(recorded.size(), onDisk.size()); ++i)
            EXPECT_EQ(Text_Upper(recorded[i]), Text_Upper(onDisk[i]));
        seen.push_back(std::move(recorded));
    };
    Make();
    ASSERT_TRUE(engine->Search(L"Q", work));
    CheckAll();
    engine->Restore(target, false, work);
    EXPECT_EQ(engine->RestoredCount, 1);
    EXPECT_EQ(engine->ErrorCount, 1);
    const std::wstring pid = std::to_wstring(::GetCurrentProcessId());
    std::vector<std::wstring> recorded;
    // Every read saw exactly one part file recorded; repeats are folded, leaving a.txt's part and
    // then b.txt's part.
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), 1u);
        if (recorded.empty() || recorded.back() != s.front()) recorded.push_back(s.front());
    }
    // A part name is the target name, the current process id and ".part", e.g. a.txt.<pid>.part.
    EXPECT_EQ(recorded, (std::vector<std::wstring>{target + L"\\Docs\\a.txt." + pid + L".part",
                                                   target + L"\\b.txt." + pid + L".part"}));
    EXPECT_TRUE(RecordedParts().empty());
    // After the restore nothing is recorded, a.txt is in place, and the part of the failed b.txt
    // is gone.
    EXPECT_EQ(FilesIn(target), std::vector<std::wstring>{target + L"\\Docs\\a.txt"});
}

TEST_F(UndeleterEngine, AtTheNextStartOnlyRecordedPartFilesOfTheirFolderAreRemoved) {
    const std::wstring target = dir / L"target", outside = dir / L"outside";
    zqtest::make_dirs(target + L"\\Sub");
    zqtest::make_dirs(outside);
    zqtest::LinkMaker links;
    ASSERT_TRUE(links.make(target + L"\\L", outside));
    // Each recorded value name is a file path, and its value the folder it was written for.
    const struct {
        std::wstring file;      // where the file is
        std::wstring recorded;  // the recorded name; empty: not recorded
        bool removed;
    } cases[] = {
        {target + L"\\x.txt.4242.part", target + L"\\x.txt.4242.part", true},
        {target + L"\\Sub\\y.doc.17.part", target + L"\\Sub\\y.doc.17.part", true},
        {target + L"\\z.txt.4242.part", L"", false},                          // not written by a restore
        {target + L"\\restored.txt", target + L"\\restored.txt", false},    // no part name
        {target + L"\\w.txt.4a.part", target + L"\\w.txt.4a.part", false},  // no part name
        {outside + L"\\o.txt.4242.part", target + L"\\L\\o.txt.4242.part", false},  // behind a link
        {outside + L"\\p.txt.4242.part", outside + L"\\p.txt.4242.part", false},     // outside its folder
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(zqtest::write_file(c.file, "part"));
        if (!c.recorded.empty()) {
            ASSERT_TRUE(Reg_WriteString(parts.root(), parts.path(), c.recorded, target + L"\\"));
        }
    }
    // A part file held open (a restore of another run still writing) stays until it is free.
    const std::wstring busy = target + L"\\busy.txt.9.part";
    ASSERT_TRUE(zqtest::write_file(busy, "part"));
    ASSERT_TRUE(Reg_WriteString(parts.root(), parts.path(), busy, target));
    {
        // Opened with no sharing, so the file cannot be deleted while the handle is held.
        zq::unique_file held(::CreateFileW(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        Make().RemoveLeftoverParts();
        EXPECT_TRUE(File_Exists(busy));
        // The held part file stays on disk and stays recorded, so a later start can try again.
        EXPECT_EQ(RecordedParts(), std::vector<std::wstring>{busy});
    }
    // All other cases were settled on the first call, the held file notwithstanding.
    for (const auto& c : cases) EXPECT_EQ(File_Exists(c.file), !c.removed) << Text_ToAnsiCodePage(c.file);
    // Once the handle is closed, the next call removes the file and its record.
    engine->RemoveLeftoverParts();
    EXPECT_FALSE(File_Exists(busy));
    EXPECT_TRUE(RecordedParts().empty());
}

TEST_F(UndeleterEngine, AnEncryptedFileNeedsATargetWithEncryption) {
    fake.ImportSupported = true;
    q.File(*q.Root(), L"secret.txt", "cipher", 1, true, {}, UNDELETE_ATTRIBUTE_ENCRYPTED);
    Make();
    ASSERT_TRUE(engine->Search(L"Q", work));
    // With ImportSupported the encrypted file is restorable, and the import context made at
    // listing time is given back, so none stays open.
    ASSERT_TRUE(Node(L"Q:\\secret.txt")->Restorable()) << "the engine builds its import";
    EXPECT_EQ(fake.ImportContexts, 0) << "the context built to learn that is given back";
    CheckAll();
    EXPECT_TRUE(engine->AnyCheckedEncrypted());
    // The target is said to lack encryption, so the file fails and is counted with no message, and
    // nothing is written.
    engine->Restore(dir / L"out", /*target supports encryption*/ false, work);
    EXPECT_EQ(engine->ErrorCount, 1);
    EXPECT_TRUE(errors.empty()) << "fails without a message";
    EXPECT_FALSE(File_Exists(dir / L"out\\secret.txt"));
}

TEST_F(UndeleterEngine, AnEncryptedFileTheImportCannotTakeIsSaidWhenListedAndNeverTried) {
    q.File(*q.Root(), L"secret.txt", "cipher", 1, true, {}, UNDELETE_ATTRIBUTE_ENCRYPTED);
    q.File(*q.Root(), L"empty.txt", "", 1, true, {}, UNDELETE_ATTRIBUTE_ENCRYPTED);
    q.File(*q.Root(), L"plain.txt", "plain");
    Make().Options.DontShowZeroBytes = false;
    ASSERT_TRUE(engine->Search(L"Q", work));
    ASSERT_EQ(engine->Nodes.size(), 3u);
    // Without ImportSupported the encrypted file with content is marked with the not-restorable
    // text; the empty one needs no import, and the engine asks for an import context only once.
    EXPECT_EQ(Node(L"Q:\\secret.txt")->NotRestorable, MESSAGE_UNDELETER_NOTRESTORABLE_ENCRYPTED);
    EXPECT_TRUE(Node(L"Q:\\empty.txt")->Restorable()) << "an empty file needs no import";
    EXPECT_TRUE(Node(L"Q:\\plain.txt")->Restorable());
    EXPECT_EQ(fake.ImportContextsAsked, 1);
    Node(L"Q:\\secret.txt")->Checked = true;
    // Only the unrestorable encrypted file is checked, and it will not be written, so no checked
    // file counts as encrypted.
    EXPECT_FALSE(engine->AnyCheckedEncrypted()) << "no encrypted file will be written";
    CheckAll();
    engine->Restore(dir / L"out", /*target supports encryption*/ true, work);
    // The restore reports the listed reason with the path, writes the two other files, asks for no
    // further import context and records no part file.
    EXPECT_EQ(fake.ImportContextsAsked, 1) << "the restore does not try it";
    EXPECT_EQ(errors, std::vector<std::wstring>{MESSAGE_UNDELETER_NOTRESTORABLE_ENCRYPTED + L"\r\nQ:\\secret.txt"});
    EXPECT_EQ(engine->ErrorCount, 1);
    EXPECT_EQ(engine->RestoredCount, 2);
    EXPECT_EQ(FilesIn(dir / L"out").size(), 2u);
    EXPECT_FALSE(File_Exists(dir / L"out\\secret.txt"));
    EXPECT_TRUE(RecordedParts().empty());
}

TEST_F(UndeleterEngine, ADriveIsOpenableWhenTheEngineOpensItAndIsGivenBackAtOnce) {
    Make();
    // The letter is matched in any case; M is not in the fake engine and '1' is no drive letter.
    EXPECT_TRUE(engine->CanOpenDrive(L'q'));
    EXPECT_FALSE(engine->CanOpenDrive(L'M'));
    EXPECT_FALSE(engine->CanOpenDrive(L'1'));
    // Each drive opened for the check is closed again at once.
    EXPECT_EQ(fake.Volumes, 0);
}

TEST(UndeleterRules, TheOfferedDrivesAreTheListedTypesAndEveryDriveTheEngineOpens) {
    // C and Z fixed, D a CD-ROM, N a network drive; every other letter has no root folder
    // and is no logical drive (W is a disk image mapped as a device alone).
    const auto typeOf = [](wchar_t l) -> UINT {
        switch (l) {
        case L'C': case L'Z': return DRIVE_FIXED;
        case L'D': return DRIVE_CDROM;
        case L'N': return DRIVE_REMOTE;
        default: return DRIVE_NO_ROOT_DIR;
        }
    };
    // One bit per logical drive, bit 0 for A: C is 1<<2, D 1<<3, N 1<<13 and Z 1<<25.
    const DWORD logical = (1u << (L'C' - L'A')) | (1u << (L'D' - L'A')) | (1u << (L'N' - L'A')) | (1u << (L'Z' - L'A'));
    const struct {
        const wchar_t* opens;  // letters the engine opens
        std::vector<std::wstring> offered;
    } cases[] = {
        {L"", {L"C:", L"Z:"}},
        {L"W", {L"C:", L"W:", L"Z:"}},
        {L"CDW", {L"C:", L"D:", L"W:", L"Z:"}},
        {L"N", {L"C:", L"Z:"}},  // a network drive is not asked
    };
    for (const auto& c : cases) {
        std::wstring asked;
        const auto opens = [&](wchar_t l) {
            asked += l;
            return std::wstring(c.opens).find(l) != std::wstring::npos;
        };
        EXPECT_EQ(Undelete_OfferedDrives(logical, typeOf, opens), c.offered) << c.opens;
        EXPECT_EQ(asked.find_first_of(L"CNZ"), std::wstring::npos) << "listed drives and network drives are not asked";
    }
}

TEST_F(UndeleterEngine, AFolderLoopInTheTreeIsWalkedOnce) {
    TUndeleteObject& a = q.Folder(*q.Root(), L"A");
    q.File(a, L"once.txt", "1");
    // "again" leads back to A and "root" to the root, which would walk forever if followed each
    // time.
    q.Link(a, L"again", a);
    q.Link(a, L"root", *q.Root());
    Make();
    ASSERT_TRUE(engine->Search(L"Q", work));
    EXPECT_EQ(Paths(), std::vector<std::wstring>{L"Q:\\A\\once.txt"});
}

TEST_F(UndeleterEngine, ADriveThatCannotBeOpenedEndsTheSearchAndIsGivenBack) {
    q.File(*q.Root(), L"q.txt", "q");
    Make();
    // Q is scanned first; when M fails the search stops with one warning, yet it reports success
    // because Q was listed.
    EXPECT_TRUE(engine->Search(L"QM", work)) << "Q was scanned before M failed";
    EXPECT_EQ(warnings, std::vector<std::wstring>{MESSAGE_UNDELETER_DRIVEFAILED});
    EXPECT_EQ(engine->Nodes.size(), 1u);
    EXPECT_FALSE(engine->Search(L"M", work));
    // A search of M alone fails, and afterwards no volume is held; ReleaseAll leaves no scanner
    // either.
    EXPECT_EQ(fake.Volumes, 0);
    engine->ReleaseAll();
    EXPECT_EQ(fake.Volumes + fake.Scanners, 0);
}

TEST_F(UndeleterEngine, AStoppedSearchOrRestoreEndsWithoutCountingFailures) {
    q.File(*q.Root(), L"q.txt", "q");
    std::atomic<bool> stop{true};
    WorkContext stopped = WorkContext::Unattended();
    stopped.SetStopFlag(&stop);
    Make();
    // The stop flag is set before the call, so the search lists nothing.
    engine->Search(L"Q", stopped);
    EXPECT_TRUE(engine->Nodes.empty());
    ASSERT_TRUE(engine->Search(L"Q", work));
    CheckAll();
    engine->Restore(dir / L"out", false, stopped);
    // A stopped restore neither restores nor counts an error, and writes no file.
    EXPECT_EQ(engine->RestoredCount + engine->ErrorCount, 0);
    EXPECT_FALSE(File_Exists(dir / L"out\\q.txt"));
}

TEST_F(UndeleterEngine, EverythingIsGivenBackWhenTheEngineGoes) {
    q.File(*q.Root(), L"q.txt", "q");
    Make();
    ASSERT_TRUE(engine->Search(L"Q", work));
    // A finished search keeps one volume and one scanner open until the engine is released.
    EXPECT_EQ(fake.Volumes, 1);
    EXPECT_EQ(fake.Scanners, 1);
    // Destroying the engine gives back every volume, scanner and reader.
    engine.reset();
    EXPECT_EQ(fake.Volumes + fake.Scanners + fake.Readers, 0);
}

TEST(UndeleterLibrary, AMissingLibraryIsReportedAndNothingIsCalled) {
    TempDir empty;
    TUndeleter::Places places;
    // The library folder is an empty scratch folder, so loading the engine fails.
    places.LibraryFolder = empty.path();
    TUndeleter engine(places);
    EXPECT_FALSE(engine.EngineLoaded());
    EXPECT_EQ(engine.LoadError(), L"Error loading Undelete-DLL! Handle=0 ?");
    WorkContext work = WorkContext::Unattended();
    // With no engine loaded, Search fails and lists nothing instead of calling into the library.
    EXPECT_FALSE(engine.Search(L"C", work));
    EXPECT_TRUE(engine.Nodes.empty());
}
