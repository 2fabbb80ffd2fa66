// The file associations engine over scratch user and machine classes: what it lists for
// each extension, which associations it finds broken, malformed keys, writing edits and
// removals, and backups that the backups store restores to the exact registry of before.
#include "nogui_FileAssociator.h"

#include "Backup_Registry.h"
#include "nogui_Backups.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "test_support.h"

#include <gtest/gtest.h>

using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// Returns the Windows directory so an icon path written with %SystemRoot% can be compared after
// the engine expands it. The length comes from the call's return value, so on failure the result
// is empty.
std::wstring WindowsFolder() {
    wchar_t buf[MAX_PATH];
    const UINT n = ::GetWindowsDirectoryW(buf, MAX_PATH);
    return std::wstring(buf, n);
}

// Every test gets its own scratch registry key, holding a User and a Machine place, and its own
// temporary folder. Nothing the engine reads or writes lies outside these.
class FileAssociations : public ::testing::Test {
protected:
    zqtest::OverrideHKLM hklm;  // the statistics counters of the backup writer
    ScratchKey key;
    TempDir dir;
    // Where ApplyChanges writes its .reg backup and where TBackups later looks for it. SetUp does
    // not create it, so NothingChangesWithoutABackupFile can put a plain file at this path
    // instead.
    std::wstring folder = dir / L"Backups";
    // One unattended context, passed to every read, apply and restore in the tests.
    WorkContext work = WorkContext::Unattended();
    // A program that exists outside System32, and one that does not exist.
    std::wstring tool = dir / L"Tools\\viewer.exe";
    std::wstring gone = L"C:\\Tools\\gone.exe";

    // The fake program only has to exist on disk, so two bytes are enough. Asserting that gone is
    // absent keeps every case that expects a defect meaningful.
    void SetUp() override {
        ::CreateDirectoryW((dir / L"Tools").c_str(), nullptr);
        ASSERT_TRUE(zqtest::write_file(tool, "MZ"));
        ASSERT_FALSE(File_Exists(gone));
    }

    // Both places live under HKEY_CURRENT_USER inside the scratch key, even the one named Machine,
    // so the tests never touch the real classes.
    TFileAssociator::Places Places() const {
        TFileAssociator::Places p;
        p.User = {HKEY_CURRENT_USER, key.sub(L"User")};
        p.Machine = {HKEY_CURRENT_USER, key.sub(L"Machine")};
        return p;
    }
    // A fresh engine over those places. Tests build a second one when they must read the registry
    // again after a change.
    TFileAssociator Engine() const { return TFileAssociator(Places()); }

    // Full subkey paths below each place; for example, M(L".txt") is key.sub(L"Machine\\.txt").
    std::wstring M(const std::wstring& sub) const { return key.sub(L"Machine\\" + sub); }
    std::wstring U(const std::wstring& sub) const { return key.sub(L"User\\" + sub); }
    // An empty name writes the key's default value. A failed ASSERT here only returns from this
    // helper; the test carries on.
    void Set(const std::wstring& path, const std::wstring& text, const std::wstring& name = L"") {
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, path, name, text));
    }
    // An extension with a file type, its description, open command and icon in the machine's classes.
    void Type(const std::wstring& ext, const std::wstring& progId, const std::wstring& description,
              const std::wstring& command, const std::wstring& icon = L"") {
        // The extension's default value names the type, and the type's default value is its
        // description. The command and icon keys are written only when their text is non-empty, so
        // tests can build types that lack them.
        Set(M(ext), progId);
        Set(M(progId), description);
        if (!command.empty()) Set(M(progId + L"\\shell\\open\\command"), command);
        if (!icon.empty()) Set(M(progId + L"\\DefaultIcon"), icon);
    }

    // A linear, case-insensitive search on Name, which has no leading dot. It returns nullptr when
    // nothing matches, and most tests dereference the result without checking.
    static const FileAssociationNode* Find(const TFileAssociator& fa, const std::wstring& name) {
        for (const auto& n : fa.Tree)
            if (Text_Upper(n->Name) == Text_Upper(name)) return n.get();
        return nullptr;
    }
    static FileAssociationNode* Find(TFileAssociator& fa, const std::wstring& name) {
        // The cast back is sound because the node belongs to the non-const engine passed in.
        return const_cast<FileAssociationNode*>(Find(static_cast<const TFileAssociator&>(fa), name));
    }

    // The registry editor's text of both scratch places.
    std::string Snapshot(const std::wstring& name) {
        // Deleting the file first means a failed export cannot leave an older file behind to be
        // compared.
        const std::wstring file = dir / name;
        ::DeleteFileW(file.c_str());
        // reg.exe exports the whole scratch key; /y overwrites without asking. The raw bytes are
        // returned so that the before and after snapshots are compared byte for byte.
        const std::wstring command = L"\"" + App_System().SystemFolder + L"\\reg.exe\" export \"HKEY_CURRENT_USER\\" +
                                     key.path() + L"\" \"" + file + L"\" /y";
        EXPECT_EQ(Proc_RunAndWait(command, L"", SW_HIDE, 60000), 0);
        return zqtest::read_file(file);
    }

    // Restores the one backup of the folder through the backups store.
    void RestoreOnlyBackup() {
        // Each test that applies changes writes exactly one backup, so exactly one item is
        // expected. Its module and action must be the ones the backups page shows for file
        // associations.
        TBackups store({folder, App_System().SystemFolder});
        store.Read_Backups(work);
        ASSERT_EQ(store.Items.size(), 1u);
        EXPECT_EQ(store.Items[0].Modul, L"FA");
        EXPECT_EQ(store.Items[0].Action, L"FA_CHANGED");
        std::vector<BYTE> bytes;
        ASSERT_TRUE(File_ReadAllBytes(store.Items[0].FullPath_regfile, bytes));
        EXPECT_TRUE(Backup_RegFileIsImportable(bytes)) << "the backups page must accept it";
        // Restore_Selected restores only the items marked as selected.
        store.Items[0].Selected = true;
        ASSERT_TRUE(store.Restore_Selected(work));
    }
    // Returns an empty string when the folder holds no .reg file or more than one, or when the
    // file is shorter than two bytes.
    std::wstring BackupText() const {
        std::vector<std::wstring> files;
        Folder_FindFiles(folder, L"*.reg", files);
        if (files.size() != 1) return {};
        std::vector<BYTE> bytes;
        File_ReadAllBytes(folder + L"\\" + Path_FileNameOf(files[0]), bytes);
        if (bytes.size() < 2) return {};
        // Skips the two-byte UTF-16 byte-order mark and reads the rest as wide characters; a
        // trailing odd byte is dropped by the division.
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    }
};

} // namespace

TEST_F(FileAssociations, ListsEveryExtensionWithTypeDescriptionCommandAndIcon) {
    Type(L".txt", L"txtfile", L"Text Document", L"\"" + tool + L"\" \"%1\"", L"%SystemRoot%\\system32\\shell32.dll,3");
    // These extensions are protected. ".DLL" checks that the match ignores case.
    for (const wchar_t* ext : {L".exe", L".lnk", L".bat", L".DLL"}) Type(ext, L"exefile", L"Program", L"\"%1\" %*");
    // A key without a leading dot is not an extension.
    Set(M(L"NotAnExtension"), L"something");

    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    ASSERT_EQ(fa.Tree.size(), 1u) << "protected extensions and other keys are never listed";
    const FileAssociationNode& n = *fa.Tree[0];
    EXPECT_EQ(n.Name, L"txt");
    EXPECT_EQ(n.Key, L".txt");
    EXPECT_EQ(n.ProgID, L"txtfile");
    EXPECT_EQ(n.Description, L"Text Document");
    EXPECT_EQ(n.CommandKey, L"txtfile\\shell\\open\\command");
    EXPECT_EQ(n.Command, L"\"" + tool + L"\" \"%1\"");
    EXPECT_EQ(Text_Upper(n.Executable), Text_Upper(tool));
    // The icon text is expanded and split at the comma into the file and index 3.
    EXPECT_EQ(Text_Upper(n.IconFile), Text_Upper(WindowsFolder() + L"\\system32\\shell32.dll"));
    EXPECT_EQ(n.IconIndex, 3);
    // Right after reading, the stored copies equal the editable fields; FA_IsChanged compares
    // against them.
    EXPECT_EQ(n.StoredCommand, n.Command);
    EXPECT_EQ(n.StoredDefaultIcon, n.DefaultIcon);
    EXPECT_FALSE(n.Defective);
    EXPECT_FALSE(FA_IsChanged(n));
    EXPECT_EQ(fa.DefectCount, 0);
}

// The user's .one overrides the machine's, and the tree still lists it once: three nodes for three
// extensions.
TEST_F(FileAssociations, TheUsersClassesWinAndBothPlacesAreListed) {
    Type(L".one", L"onefile", L"Machine one", L"\"" + tool + L"\" \"%1\"");
    Type(L".two", L"twofile", L"Machine two", L"\"" + tool + L"\" \"%1\"");
    Set(U(L".one"), L"userone");
    Set(U(L"userone"), L"User one");
    Set(U(L".three"), L"twofile");  // a user extension naming a machine type

    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    ASSERT_EQ(fa.Tree.size(), 3u);
    EXPECT_EQ(Find(fa, L"one")->Description, L"User one");
    EXPECT_EQ(Find(fa, L"two")->Description, L"Machine two");
    // The user's .three names a type that exists only in the machine place, yet its description
    // and command are still resolved from there.
    EXPECT_EQ(Find(fa, L"three")->Description, L"Machine two");
    EXPECT_EQ(Find(fa, L"three")->Command, L"\"" + tool + L"\" \"%1\"");
}

TEST_F(FileAssociations, TheVerbAndTheTypeAreFoundAsTheShellFindsThem) {
    // OpenWithProgIDs: its first value name when neither default value is set.
    Set(M(L".ow\\OpenWithProgIDs"), L"", L"owtype");
    Set(M(L"owtype"), L"Open-with type");
    // The shell's default verb, "open" when that verb has no command, else the first verb.
    Set(M(L".v1"), L"v1type");
    Set(M(L"v1type\\shell"), L"edit");
    Set(M(L"v1type\\shell\\edit\\command"), L"edit1 %1");
    Set(M(L"v1type\\shell\\open\\command"), L"open1 %1");
    Set(M(L".v2"), L"v2type");
    Set(M(L"v2type\\shell"), L"print");
    Set(M(L"v2type\\shell\\open\\command"), L"open2 %1");
    Set(M(L".v3"), L"v3type");
    Set(M(L"v3type\\shell\\play\\command"), L"play3 %1");

    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    // .ow has no default value, so the type comes from the value name under OpenWithProgIDs.
    EXPECT_EQ(Find(fa, L"ow")->ProgID, L"owtype");
    EXPECT_EQ(Find(fa, L"ow")->Description, L"Open-with type");
    // The shell default names "edit", which has a command, so it wins over open.
    EXPECT_EQ(Find(fa, L"v1")->CommandKey, L"v1type\\shell\\edit\\command");
    EXPECT_EQ(Find(fa, L"v1")->Command, L"edit1 %1");
    // The shell default "print" has no command, so open is used.
    EXPECT_EQ(Find(fa, L"v2")->CommandKey, L"v2type\\shell\\open\\command");
    // With no shell default and no open verb, the only verb, play, is taken.
    EXPECT_EQ(Find(fa, L"v3")->CommandKey, L"v3type\\shell\\play\\command");
    EXPECT_EQ(Find(fa, L"v3")->Command, L"play3 %1");
}

TEST_F(FileAssociations, BrokenAssociationsAreFound) {
    struct Case {
        const wchar_t* Ext;
        std::wstring Description;
        std::wstring Command;
        bool Defective;
    };
    // .sys32 names a program missing from System32 yet is not defective. .plain has a description
    // but no command and is fine. .empty has neither and is defective. .unbalanced lacks its
    // closing quote and is still parsed up to gone.
    const Case cases[] = {
        {L".gone", L"Gone", L"\"" + gone + L"\" \"%1\"", true},
        {L".sys32", L"In System32", L"\"C:\\Windows\\System32\\gone.exe\" \"%1\"", false},
        {L".here", L"Here", L"\"" + tool + L"\" \"%1\"", false},
        {L".empty", L"", L"", true},
        {L".plain", L"Just a description", L"", false},
        {L".unbalanced", L"Unbalanced", L"\"" + gone + L" %1", true},
    };
    // The type is the extension without its dot plus "file"; for example, ".gone" becomes
    // "gonefile".
    for (const Case& c : cases) Type(c.Ext, std::wstring(c.Ext + 1) + L"file", c.Description, c.Command);

    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    int defective = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ext);
        const FileAssociationNode* n = Find(fa, c.Ext + 1);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Defective, c.Defective);
        defective += c.Defective ? 1 : 0;
    }
    // With these cases, three are defective.
    EXPECT_EQ(fa.DefectCount, defective);
    EXPECT_EQ(Text_Upper(Find(fa, L"unbalanced")->Executable), Text_Upper(gone));
}

TEST_F(FileAssociations, MalformedKeysAreReadWithoutHarm) {
    // A default value of the wrong type names no file type.
    ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, M(L".num"), L"", 0x1234));
    // 0x1234 is 4660. A type with that name exists, so reading the DWORD as text would find a
    // type. The test expects no type at all.
    Set(M(L"4660"), L"A type named like the number");
    // Two types naming each other: the extension's type is taken as it is, nothing is followed.
    Set(M(L".loop"), L"LoopA");
    Set(M(L"LoopA"), L"LoopB");
    Set(M(L"LoopB"), L"LoopA");
    // A type name that is a path below the classes root.
    Set(M(L".path"), L"LoopA\\shell");
    // A binary default value.
    ASSERT_TRUE(Reg_WriteBinary(HKEY_CURRENT_USER, M(L".bin"), L"", {0x41, 0, 0x42}));

    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    // Four extensions; LoopA, LoopB and 4660 are types, not extensions.
    ASSERT_EQ(fa.Tree.size(), 4u);
    EXPECT_EQ(Find(fa, L"num")->ProgID, L"");
    EXPECT_TRUE(Find(fa, L"num")->Defective);
    EXPECT_EQ(Find(fa, L"loop")->ProgID, L"LoopA");
    // Only the first hop is taken: LoopA's default value becomes the description, and LoopB is
    // never followed.
    EXPECT_EQ(Find(fa, L"loop")->Description, L"LoopB");
    // A type name containing a backslash is refused, like the binary one below.
    EXPECT_EQ(Find(fa, L"path")->ProgID, L"");
    EXPECT_EQ(Find(fa, L"bin")->ProgID, L"");
}

TEST_F(FileAssociations, AnIconChangeIsWrittenIntoTheType) {
    Type(L".ico2", L"ico2file", L"Icons", L"\"" + tool + L"\" \"%1\"");
    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    FileAssociationNode& n = *Find(fa, L"ico2");
    n.DefaultIcon = tool + L",2";
    // FA_Derive refreshes the parsed fields after DefaultIcon is edited, so FA_IsChanged sees the
    // new value.
    FA_Derive(n);
    EXPECT_TRUE(FA_IsChanged(n));
    EXPECT_TRUE(fa.Apply(n));
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, M(L"ico2file\\DefaultIcon"), L""), tool + L",2");
    // Apply leaves the unchanged command as it was.
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, M(L"ico2file\\shell\\open\\command"), L""), L"\"" + tool + L"\" \"%1\"");
}

TEST_F(FileAssociations, ACommandKeepsTheTypeOfItsValue) {
    Type(L".ex", L"exfile", L"Expandable", L"");
    // The command is stored as REG_EXPAND_SZ; Apply must rewrite it without turning it into a
    // plain string.
    ASSERT_TRUE(Reg_WriteExpandString(HKEY_CURRENT_USER, M(L"exfile\\shell\\open\\command"), L"", L"%WINDIR%\\a.exe %1"));
    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    FileAssociationNode& n = *Find(fa, L"ex");
    n.Command = L"%WINDIR%\\b.exe \"%1\"";
    EXPECT_TRUE(fa.Apply(n));
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(Reg_ReadRaw(HKEY_CURRENT_USER, M(L"exfile\\shell\\open\\command"), L"", type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, M(L"exfile\\shell\\open\\command"), L""), L"%WINDIR%\\b.exe \"%1\"");
}

TEST_F(FileAssociations, ANewTypeIsMadeOnceAndNeverReusesAnExistingKey) {
    // .abc has no type; abcfile is someone else's key, and so is abcfile_BM.
    Set(M(L".abc"), L"");
    Set(M(L"abcfile"), L"Someone else's type");
    Set(M(L"abcfile_BM"), L"Someone else's too");
    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    // "abcfile" and "abcfile_BM" are taken, so the suffix counts on to _BM2. "xyzfile" is free and
    // used as is.
    EXPECT_EQ(fa.FreeProgID(L"abc"), L"abcfile_BM2");
    EXPECT_EQ(fa.FreeProgID(L"xyz"), L"xyzfile");
    FileAssociationNode& n = *Find(fa, L"abc");
    n.Command = L"\"" + tool + L"\" \"%1\"";
    n.DefaultIcon = tool + L",0";
    FA_Derive(n);
    ASSERT_TRUE(fa.Apply(n));

    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, M(L".abc"), L""), L"abcfile_BM2");
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, M(L"abcfile_BM2\\shell\\open\\command"), L""), n.Command);
    // A newly made type also gets "open" as its shell default verb.
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, M(L"abcfile_BM2\\shell"), L""), L"open");
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, M(L"abcfile_BM2\\DefaultIcon"), L""), tool + L",0");
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, M(L"abcfile"), L""), L"Someone else's type");
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, M(L"abcfile_BM"), L""), L"Someone else's too");
    // Neither key exists, so the icon is written into the type made for the command; FreeProgID
    // was not asked again.
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, M(L"abcfile_BM2_BM"))) << "the icon uses the type just made";
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, M(L"abcfile_BM3")));

    // ReadOne reads one extension straight from the registry, independent of Tree.
    std::unique_ptr<FileAssociationNode> again = fa.ReadOne(L".abc");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ProgID, L"abcfile_BM2");
    EXPECT_EQ(again->Command, n.Command);
}

TEST_F(FileAssociations, ABrokenAssociationIsRepairedAndTheBackupRestoresTheRegistryExactly) {
    Type(L".doc9", L"doc9file", L"Document 9", L"\"" + gone + L"\" \"%1\"", gone + L",1");
    Type(L".ok", L"okfile", L"Fine", L"\"" + tool + L"\" \"%1\"");
    // A user extension over the machine's, and a value that needs escaping in a .reg file.
    Set(U(L".doc9"), L"doc9file");
    // A second value on the same key. Its quotes and trailing backslash must survive export and
    // restore.
    Set(U(L".doc9"), L"say \"hi\" C:\\path\\", L"Note");
    const std::string before = Snapshot(L"before.reg");

    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    FileAssociationNode& n = *Find(fa, L"doc9");
    ASSERT_TRUE(n.Defective);
    EXPECT_EQ(fa.DefectCount, 1);
    n.Command = L"\"" + tool + L"\" \"%1\"";
    n.DefaultIcon = tool + L",0";
    FA_Derive(n);
    // The backup is written before anything changes. One node was edited, so one success is
    // expected.
    const TFileAssociator::ApplyResult result = fa.ApplyChanges(folder, work);
    ASSERT_TRUE(result.BackupCreated);
    EXPECT_EQ(result.Successes, 1);
    EXPECT_EQ(result.Failures, 0);

    TFileAssociator reread = Engine();
    reread.ReadAll(work);
    EXPECT_FALSE(Find(reread, L"doc9")->Defective);
    EXPECT_EQ(reread.DefectCount, 0);
    EXPECT_EQ(Find(reread, L"doc9")->Command, n.Command);

    const std::wstring text = BackupText();
    // The backup must name the scratch paths under HKEY_CURRENT_USER. Keys named under
    // HKEY_CLASSES_ROOT would restore elsewhere.
    EXPECT_EQ(text.find(L"HKEY_CLASSES_ROOT"), std::wstring::npos) << "keys are named where they really are";
    EXPECT_NE(text.find(L"[HKEY_CURRENT_USER\\" + M(L".doc9") + L"]"), std::wstring::npos);
    // The user's key for the same extension is saved along with the machine's.
    EXPECT_NE(text.find(L"[HKEY_CURRENT_USER\\" + U(L".doc9") + L"]"), std::wstring::npos);
    RestoreOnlyBackup();
    // A byte-exact export proves the restore put back every value, including the escaped Note.
    EXPECT_EQ(Snapshot(L"after.reg"), before);
}

TEST_F(FileAssociations, ANewAssociationGetsItsCommandAndTheBackupTakesItBackExactly) {
    // The extension has no default value at all; the other names a type that does not
    // exist, in a text that a .reg line must escape.
    Set(M(L".fix"), L"text/x-fix", L"Content Type");
    Set(M(L".fix2"), L"a \"quoted\" C:\\type\\");
    const std::string before = Snapshot(L"before.reg");

    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    // Both extensions are defective before the edit, one with no type and one with a missing type.
    for (const wchar_t* name : {L"fix", L"fix2"}) {
        FileAssociationNode& n = *Find(fa, name);
        EXPECT_TRUE(n.Defective);
        n.Command = L"\"" + tool + L"\" \"%1\"";
        FA_Derive(n);
    }
    const TFileAssociator::ApplyResult result = fa.ApplyChanges(folder, work);
    EXPECT_EQ(result.Successes, 2);
    std::unique_ptr<FileAssociationNode> made = fa.ReadOne(L".fix");
    EXPECT_EQ(made->ProgID, L"fixfile");
    EXPECT_EQ(made->Command, L"\"" + tool + L"\" \"%1\"");
    EXPECT_EQ(Text_Upper(made->Executable), Text_Upper(tool));
    // The new type is named after the extension, not after the quoted text the extension held.
    EXPECT_EQ(fa.ReadOne(L".fix2")->ProgID, L"fix2file");

    // The new type was saved as absent before it was written: the restore removes it.
    EXPECT_NE(BackupText().find(L"[-HKEY_CURRENT_USER\\" + M(L"fixfile") + L"]"), std::wstring::npos);
    RestoreOnlyBackup();
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, M(L"fixfile")));
    // The equal snapshot shows the extension's default value was also restored to absent.
    EXPECT_EQ(Snapshot(L"after.reg"), before);
}

TEST_F(FileAssociations, ACommandForATypeWithoutOneIsTakenBackWithItsNewKeys) {
    Type(L".nc", L"ncfile", L"No command yet", L"", tool + L",0");
    // The shell key exists and holds a verb, but no verb has a command, so CommandKey stays empty.
    Set(M(L"ncfile\\shell\\print\\ddeexec"), L"[print]");  // a shell key with a verb that has no command
    const std::string before = Snapshot(L"before.reg");

    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    FileAssociationNode& n = *Find(fa, L"nc");
    EXPECT_EQ(n.CommandKey, L"");
    n.Command = L"\"" + tool + L"\" \"%1\"";
    FA_Derive(n);
    EXPECT_EQ(fa.ApplyChanges(folder, work).Successes, 1);
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, M(L"ncfile\\shell\\open\\command"), L""), n.Command);
    // The shell default "open" is new on an existing key. The equal snapshot after the restore
    // shows that this value is removed again.
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, M(L"ncfile\\shell"), L""), L"open");
    RestoreOnlyBackup();
    EXPECT_EQ(Snapshot(L"after.reg"), before);
}

TEST_F(FileAssociations, ARemovedExtensionIsGoneFromBothPlacesAndComesBack) {
    Type(L".rm", L"rmfile", L"Remove me", L"\"" + tool + L"\" \"%1\"");
    Set(U(L".rm\\OpenWithProgIDs"), L"", L"rmfile");
    const std::string before = Snapshot(L"before.reg");

    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    // RemoveMark needs no FA_Derive; ApplyChanges acts on it directly.
    Find(fa, L"rm")->RemoveMark = true;
    EXPECT_EQ(fa.ApplyChanges(folder, work).Successes, 1);
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, M(L".rm")));
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, U(L".rm")));
    EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, M(L"rmfile"))) << "only the extension key goes";
    // The restore must also bring back the user's OpenWithProgIDs value.
    RestoreOnlyBackup();
    EXPECT_EQ(Snapshot(L"after.reg"), before);
}

TEST_F(FileAssociations, ANodeWhoseKeysCannotBeSavedIsNotChanged) {
    Type(L".ns", L"nsfile", L"Not savable", L"\"" + tool + L"\" \"%1\"", tool + L",0");
    // No .reg line can name a key with a line break: the type's icon key cannot be saved.
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, M(L"nsfile\\DefaultIcon\\odd\nname"), L"", L"x"));
    Type(L".fine", L"finefile", L"Fine", L"\"" + tool + L"\" \"%1\"");

    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    for (const wchar_t* name : {L"ns", L"fine"}) {
        FileAssociationNode& n = *Find(fa, name);
        n.Command = L"\"" + gone + L"\"";
        FA_Derive(n);
    }
    // Nodes are applied one by one. The one whose keys cannot be saved fails and keeps its old
    // command, while the other is written even though its new program does not exist.
    const TFileAssociator::ApplyResult result = fa.ApplyChanges(folder, work);
    EXPECT_EQ(result.Successes, 1);
    EXPECT_EQ(result.Failures, 1);
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, M(L"nsfile\\shell\\open\\command"), L""), L"\"" + tool + L"\" \"%1\"");
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, M(L"finefile\\shell\\open\\command"), L""), L"\"" + gone + L"\"");
}

TEST_F(FileAssociations, NothingChangesWithoutABackupFile) {
    Type(L".nb", L"nbfile", L"No backup", L"\"" + tool + L"\" \"%1\"");
    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    Find(fa, L"nb")->RemoveMark = true;
    // A file where the backups folder should be: no backup can be made there.
    ASSERT_TRUE(zqtest::write_file(folder, "not a folder"));
    const TFileAssociator::ApplyResult result = fa.ApplyChanges(folder, work);
    EXPECT_FALSE(result.BackupCreated);
    // Without a backup the marked extension is not removed.
    EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, M(L".nb")));
}

TEST_F(FileAssociations, ChangesAreTrackedAndReversed) {
    Type(L".ch", L"chfile", L"Change", L"\"" + tool + L"\" \"%1\"", tool + L",1");
    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    FileAssociationNode& n = *Find(fa, L"ch");
    struct Edit {
        const wchar_t* What;
        std::function<void(FileAssociationNode&)> Change;
        bool Changed;
    };
    const Edit edits[] = {
        {L"same command in other case", [&](FileAssociationNode& x) { x.Command = Text_Upper(x.Command); }, false},
        {L"other command", [&](FileAssociationNode& x) { x.Command = L"\"" + gone + L"\" \"%1\""; }, true},
        {L"other icon index", [&](FileAssociationNode& x) { x.DefaultIcon = tool + L",2"; }, true},
        {L"removal", [&](FileAssociationNode& x) { x.RemoveMark = true; }, true},
    };
    // Reverse runs after each edit, so every edit starts from the values read.
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.What);
        e.Change(n);
        FA_Derive(n);
        // A command that differs only in case does not count as a change.
        EXPECT_EQ(FA_IsChanged(n), e.Changed);
        TFileAssociator::Reverse(n);
        EXPECT_FALSE(FA_IsChanged(n));
        // Reverse also restores the parsed executable, not only the text fields.
        EXPECT_EQ(Text_Upper(n.Executable), Text_Upper(tool));
    }
}

TEST_F(FileAssociations, FiltersAndTypeAhead) {
    for (const wchar_t* ext : {L".bmp", L".png", L".mp3", L".mp4", L".3gp", L".txt"})
        Type(ext, std::wstring(ext + 1) + L"file", std::wstring(L"Type ") + (ext + 1), L"\"" + tool + L"\" \"%1\"");
    // Overwrites txt's description so that a search for "mp3" can match it by description alone.
    Set(M(L"txtfile"), L"Plain MP3 list");

    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    const auto visible = [&] {
        std::wstring names;
        for (const auto& n : fa.Tree)
            if (n->Visible) names += n->Name + L" ";
        return names;
    };
    // Names are sorted, and the digit sorts "3gp" first.
    EXPECT_EQ(visible(), L"3gp bmp mp3 mp4 png txt ");
    // Entries are split at commas and trimmed, and case is ignored. Empty entries and the unknown
    // "x" show nothing.
    fa.FilterByExtensions(L" BMP, png ,,x ");
    EXPECT_EQ(visible(), L"bmp png ");
    // An empty list shows every node again.
    fa.FilterByExtensions(L"");
    EXPECT_EQ(visible(), L"3gp bmp mp3 mp4 png txt ");
    fa.FilterBySearch(L"mp3");
    EXPECT_EQ(visible(), L"mp3 txt ") << "extension or description, any case";

    // Resets visibility to all after the search.
    fa.FilterByExtensions(L"");
    EXPECT_EQ(fa.TypeAhead(L'm')->Name, L"mp3");
    // Typed keys add up: "m", then "mp", still matches mp3. "mp4" below then moves to mp4.
    EXPECT_EQ(fa.TypeAhead(L'p')->Name, L"mp3");
    EXPECT_EQ(fa.TypeAhead(L'4')->Name, L"mp4");
    // Enter returns no node and leaves the typed text as it was.
    EXPECT_EQ(fa.TypeAhead(L'\r'), nullptr);
    EXPECT_EQ(fa.TypeAheadText, L"mp4");
    // Clearing the text plays the part of a pause between keys.
    fa.TypeAheadText.clear();  // a second without a key
    EXPECT_EQ(fa.TypeAhead(L'3')->Name, L"3gp");
    // No name starts with the typed text, so nullptr is returned.
    EXPECT_EQ(fa.TypeAhead(L'z'), nullptr);
}

TEST_F(FileAssociations, SortsByTheChosenColumn) {
    Type(L".b", L"bfile", L"alpha", L"z.exe");
    Type(L".a", L"afile", L"Beta", L"y.exe");
    Type(L".C", L"cfile", L"gamma", L"X.exe");
    TFileAssociator fa = Engine();
    fa.ReadAll(work);
    const auto order = [&] {
        std::wstring names;
        for (const auto& n : fa.Tree) names += n->Name;
        return names;
    };
    // The default order compares names without regard to case: a, b, C.
    EXPECT_EQ(order(), L"abC");
    fa.SortColumn = colFA_Description;
    fa.Sort();
    // By description, ignoring case: alpha, Beta, gamma.
    EXPECT_EQ(order(), L"baC");
    fa.SortColumn = colFA_Command;
    fa.SortDescending = true;
    fa.Sort();
    // Descending by command: z.exe, y.exe, X.exe.
    EXPECT_EQ(order(), L"baC");
    fa.SortDescending = false;
    fa.Sort();
    // Ascending by command ignores case: X.exe, y.exe, z.exe.
    EXPECT_EQ(order(), L"Cab");
}
