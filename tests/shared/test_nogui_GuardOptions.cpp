// The watching programs' settings file, written into and read from a temp folder.
#include "nogui_GuardOptions.h"

#include "vurn_disk.h"
#include "win_handles.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// SetUp saves the global options and folder, resets the options to the built-in set and points the
// folder at a temp directory; TearDown puts both back, so every test starts from the built-in
// values and never writes the real settings file.
class GuardOptionsFile : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = GuardOptions;
        savedFolder_ = GuardOptions_Folder;
        GuardOptions = GuardOptions_BuiltIn();
        GuardOptions_Folder = dir_.path();
    }
    void TearDown() override {
        GuardOptions = saved_;
        GuardOptions_Folder = savedFolder_;
    }
    std::wstring File() const { return dir_ / L"options.ini"; }
    // Raw bytes are compared, so line endings and byte encoding are checked exactly.
    std::string ReadText() const {
        std::vector<BYTE> bytes;
        File_ReadAllBytes(File(), bytes);
        return std::string(bytes.begin(), bytes.end());
    }
    bool WriteText(const std::string& text) const { return zqtest::write_file(File(), text); }

    zqtest::TempDir dir_;
    TGuardOptions saved_;
    std::wstring savedFolder_;
};

// A complete, valid file with only two lists; later tests cut or edit it to build the broken
// variants.
const char kShortFile[] =
    "[Info]\r\nOptionsFileVersion = 100\r\n\r\n"
    "[SetupFileNames]\r\n*setup*.exe\r\n\r\n"
    "[ParentNames]\r\nexplorer.exe\r\n\r\n"
    "[Options]\r\nFlag_Guard_CheckParent=1\r\nFlag_Guard_Ressources_Description=0\r\n"
    "Flag_Guard_Ressources_ProductName=1\r\nFlag_Guard_Ressources_Comments=0\r\n";

} // namespace

TEST_F(GuardOptionsFile, BuiltInValuesAreSetAtStart) {
    const TGuardOptions o = GuardOptions_BuiltIn();
    EXPECT_TRUE(o.Flag_Guard_CheckParent && o.Flag_Guard_Ressources_Description &&
                o.Flag_Guard_Ressources_ProductName && o.Flag_Guard_Ressources_Comments);
    ASSERT_EQ(o.RemoveThisFileNamesFromLogFiles.size(), 8u);
    // Only the part from the entry's first backslash on is compared.
    EXPECT_EQ(o.RemoveThisFileNamesFromLogFiles.back().substr(o.RemoveThisFileNamesFromLogFiles.back().find(L'\\')),
              L"\\updater\\updater.exe");
    EXPECT_EQ(o.IgnoreThisSetupFileNames.size(), 4u);
    EXPECT_EQ(o.SetupFileNames.size(), 11u);
    EXPECT_EQ(o.Ressources, (std::vector<std::wstring>{L"Setup", L"Install", L"Installation"}));
    EXPECT_EQ(o.ParentNames.back(), L"MicrosoftEdge.exe");
    // The process's own set started with these values.
    EXPECT_EQ(saved_.SetupFileNames, o.SetupFileNames);
}

TEST_F(GuardOptionsFile, DefaultsSetTheFlagsButNeverRefillAList) {
    GuardOptions.Flag_Guard_CheckParent = false;
    GuardOptions.Flag_Guard_Ressources_Comments = false;
    GuardOptions.ParentNames.clear();
    GuardOptions.Ressources = {L"Setup"};
    // GuardOptionDefaults sets the four flags back to true but leaves an emptied or shortened list
    // exactly as it is.
    GuardOptionDefaults();
    EXPECT_TRUE(GuardOptions.Flag_Guard_CheckParent);
    EXPECT_TRUE(GuardOptions.Flag_Guard_Ressources_Comments);
    EXPECT_TRUE(GuardOptions.ParentNames.empty());
    EXPECT_EQ(GuardOptions.Ressources, std::vector<std::wstring>{L"Setup"});
}

TEST_F(GuardOptionsFile, WritesTheLinesInTheirOrderAndReadsThemBack) {
    // With this list empty its section is left out of the expected text, and it reads back empty.
    GuardOptions.RemoveThisFileNamesFromLogFiles.clear();  // an empty list gets no section
    GuardOptions.IgnoreThisSetupFileNames = {L"*uninst*.exe"};
    GuardOptions.SetupFileNames = {L"*setup*.exe", L"wrar*.exe"};
    GuardOptions.Ressources = {L"Setup"};
    GuardOptions.ParentNames = {L"explorer.exe"};
    GuardOptions.Flag_Guard_Ressources_Description = false;
    GuardOptions.Flag_Guard_Ressources_Comments = false;
    ASSERT_TRUE(WriteGuardOptionsIni());
    // Info comes first, then each non-empty list in a fixed order with a blank line after it, then
    // the four flags as 0 or 1, every line ending in CRLF.
    EXPECT_EQ(ReadText(),
              "[Info]\r\nOptionsFileVersion = 100\r\n\r\n"
              "[IgnoreThisSetupFileNames]\r\n*uninst*.exe\r\n\r\n"
              "[SetupFileNames]\r\n*setup*.exe\r\nwrar*.exe\r\n\r\n"
              "[Ressources]\r\nSetup\r\n\r\n"
              "[ParentNames]\r\nexplorer.exe\r\n\r\n"
              "[Options]\r\nFlag_Guard_CheckParent=1\r\nFlag_Guard_Ressources_Description=0\r\n"
              "Flag_Guard_Ressources_ProductName=1\r\nFlag_Guard_Ressources_Comments=0\r\n");
    // No options.ini.new file is left beside the result after a successful write.
    EXPECT_FALSE(File_Exists(File() + L".new"));

    const TGuardOptions written = GuardOptions;
    // Reset to the built-in set first, so every match below must have come from the file.
    GuardOptions = GuardOptions_BuiltIn();
    ASSERT_TRUE(Guard_ReadOptionsIni());
    EXPECT_TRUE(GuardOptions.RemoveThisFileNamesFromLogFiles.empty());
    EXPECT_EQ(GuardOptions.IgnoreThisSetupFileNames, written.IgnoreThisSetupFileNames);
    EXPECT_EQ(GuardOptions.SetupFileNames, written.SetupFileNames);
    EXPECT_EQ(GuardOptions.Ressources, written.Ressources);
    EXPECT_EQ(GuardOptions.ParentNames, written.ParentNames);
    EXPECT_TRUE(GuardOptions.Flag_Guard_CheckParent);
    EXPECT_FALSE(GuardOptions.Flag_Guard_Ressources_Description);
    EXPECT_TRUE(GuardOptions.Flag_Guard_Ressources_ProductName);
    EXPECT_FALSE(GuardOptions.Flag_Guard_Ressources_Comments);
}

TEST_F(GuardOptionsFile, BuiltInSetSurvivesARoundTrip) {
    ASSERT_TRUE(WriteGuardOptionsIni());
    // Cleared to an empty struct, so every list has to be rebuilt from the file alone.
    GuardOptions = TGuardOptions{};
    ASSERT_TRUE(Guard_ReadOptionsIni());
    const TGuardOptions b = GuardOptions_BuiltIn();
    EXPECT_EQ(GuardOptions.RemoveThisFileNamesFromLogFiles, b.RemoveThisFileNamesFromLogFiles);
    EXPECT_EQ(GuardOptions.IgnoreThisSetupFileNames, b.IgnoreThisSetupFileNames);
    EXPECT_EQ(GuardOptions.SetupFileNames, b.SetupFileNames);
    EXPECT_EQ(GuardOptions.Ressources, b.Ressources);
    EXPECT_EQ(GuardOptions.ParentNames, b.ParentNames);
}

// Files that every reader ignores: the values in memory stay as they were.
TEST_F(GuardOptionsFile, IgnoredFilesLeaveTheValuesInMemory) {
    struct Case {
        const char* name;
        std::string text;
    };
    std::string noParents = kShortFile;
    // 31 is the length of "[ParentNames]\r\nexplorer.exe\r\n\r\n": 13 + 2 + 12 + 4.
    noParents.replace(noParents.find("[ParentNames]\r\nexplorer.exe\r\n\r\n"), 31, "");
    std::string older = kShortFile;
    older.replace(older.find("= 100"), 5, "= 99");
    std::string noVersion = kShortFile;
    // 26 is the length of "OptionsFileVersion = 100\r\n": 18 + 3 + 3 + 2.
    noVersion.replace(noVersion.find("OptionsFileVersion = 100\r\n"), 26, "");
    std::string textVersion = kShortFile;
    textVersion.replace(textVersion.find("= 100"), 5, "= abc");
    const Case cases[] = {{"parents saved empty", noParents},
                          {"lower version", older},
                          {"no version", noVersion},
                          {"version not a number", textVersion}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteText(c.text));
        GuardOptions = GuardOptions_BuiltIn();
        // The file says 0 for this flag, so it stays true only if nothing from the file was taken.
        GuardOptions.Flag_Guard_Ressources_Description = true;
        EXPECT_FALSE(Guard_ReadOptionsIni());
        EXPECT_EQ(GuardOptions.SetupFileNames, GuardOptions_BuiltIn().SetupFileNames);
        EXPECT_TRUE(GuardOptions.Flag_Guard_Ressources_Description);
    }
    // The same text with the section and version in place is taken.
    ASSERT_TRUE(WriteText(kShortFile));
    EXPECT_TRUE(Guard_ReadOptionsIni());
    EXPECT_EQ(GuardOptions.SetupFileNames, std::vector<std::wstring>{L"*setup*.exe"});
    EXPECT_FALSE(GuardOptions.Flag_Guard_Ressources_Description);
}

TEST_F(GuardOptionsFile, MissingFileOrSectionsAndFlags) {
    GuardOptions.SetupFileNames = {L"kept.exe"};
    // A missing file returns false but is not marked unreadable, and the values in memory stay.
    EXPECT_FALSE(Guard_ReadOptionsIni());  // no file yet
    EXPECT_EQ(GuardOptions.SetupFileNames, std::vector<std::wstring>{L"kept.exe"});
    EXPECT_FALSE(GuardOptions.FileNotReadable);

    // A missing section empties its list; a missing flag takes its built-in value.
    GuardOptions.Flag_Guard_Ressources_Comments = false;
    // Version and ParentNames are present, so the file is taken although most sections and two
    // flags are absent.
    ASSERT_TRUE(WriteText("[Info]\r\nOptionsFileVersion=100\r\n\r\n[ParentNames]\r\nexplorer.exe\r\n\r\n"
                          "[Options]\r\nFlag_Guard_Ressources_Description=0\r\n"));
    EXPECT_TRUE(Guard_ReadOptionsIni());
    EXPECT_FALSE(GuardOptions.FileNotReadable);
    EXPECT_TRUE(GuardOptions.SetupFileNames.empty());
    EXPECT_TRUE(GuardOptions.RemoveThisFileNamesFromLogFiles.empty());
    EXPECT_EQ(GuardOptions.ParentNames, std::vector<std::wstring>{L"explorer.exe"});
    EXPECT_FALSE(GuardOptions.Flag_Guard_Ressources_Description);
    EXPECT_TRUE(GuardOptions.Flag_Guard_CheckParent);
    EXPECT_TRUE(GuardOptions.Flag_Guard_Ressources_ProductName);
    EXPECT_TRUE(GuardOptions.Flag_Guard_Ressources_Comments);
}

// A file that cannot be read whole (cut short, damaged, or not to be opened) is not taken:
// what it lacks would read as lists emptied and flags switched off. The values stay, and
// the options say that the file was not readable.
TEST_F(GuardOptionsFile, AFileThatCannotBeReadWholeIsNotTakenAndSaysSo) {
    const std::string whole = kShortFile;
    const size_t parents = whole.find("[ParentNames]");
    // Offsets from "[ParentNames]": +15 ends just after its CRLF (13 + 2), +7 falls inside the
    // header, +29 ends after "explorer.exe\r\n" (15 + 12 + 2); size() - 3 drops "0\r\n", leaving
    // the last flag with nothing after its equals sign; parents + 16 turns the 'x' of explorer.exe
    // into NUL.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut after its [ParentNames] line", whole.substr(0, parents + 15)},
        {"cut inside its [ParentNames] line", whole.substr(0, parents + 7)},
        {"cut after a list's entry", whole.substr(0, parents + 29)},
        {"cut inside the last flag", whole.substr(0, whole.size() - 3)},
        {"empty", ""},
        {"NULs", std::string(64, '\0')},
        {"a NUL in a line", std::string(kShortFile).replace(parents + 16, 1, 1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteText(c.text));
        GuardOptions = GuardOptions_BuiltIn();
        EXPECT_FALSE(Guard_ReadOptionsIni());
        EXPECT_TRUE(GuardOptions.FileNotReadable);
        // FileNotReadable is cleared in a copy, so the equality shows that every other value still
        // matches the built-in set.
        TGuardOptions values = GuardOptions;
        values.FileNotReadable = false;
        EXPECT_EQ(values, GuardOptions_BuiltIn());
    }
    // Held by another process without sharing: not read either.
    ASSERT_TRUE(WriteText(kShortFile));
    {
        // Share mode 0 keeps any other open of the file from succeeding while this handle lives.
        zq::unique_file held(::CreateFileW(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        GuardOptions = GuardOptions_BuiltIn();
        EXPECT_FALSE(Guard_ReadOptionsIni());
        EXPECT_TRUE(GuardOptions.FileNotReadable);
        EXPECT_EQ(GuardOptions.SetupFileNames, GuardOptions_BuiltIn().SetupFileNames);
    }
    // Whole again, it is taken and the mark is gone.
    EXPECT_TRUE(Guard_ReadOptionsIni());
    EXPECT_FALSE(GuardOptions.FileNotReadable);
    EXPECT_EQ(GuardOptions.SetupFileNames, std::vector<std::wstring>{L"*setup*.exe"});
}

// An empty entry or one that starts with "[" ends its section when read back.
TEST_F(GuardOptionsFile, EntryThatLooksLikeASectionEndCutsTheListShort) {
    // Each list has a stopping entry in the middle: an empty one, one starting with "[", and one
    // of spaces only, which ends the list just as an empty entry does.
    const std::vector<std::wstring> cases[] = {
        {L"a.exe", L"", L"b.exe"},
        {L"a.exe", L"[b].exe", L"c.exe"},
        {L"a.exe", L"   ", L"c.exe"},
    };
    for (const auto& list : cases) {
        SCOPED_TRACE(testing::PrintToString(list.size()));
        GuardOptions.SetupFileNames = list;
        ASSERT_TRUE(WriteGuardOptionsIni());
        GuardOptions.SetupFileNames.clear();
        ASSERT_TRUE(Guard_ReadOptionsIni());
        // Only the entry before the stopping one comes back.
        EXPECT_EQ(GuardOptions.SetupFileNames, std::vector<std::wstring>{L"a.exe"});
        // The lists behind it are still read.
        EXPECT_EQ(GuardOptions.ParentNames, GuardOptions_BuiltIn().ParentNames);
    }
}

TEST_F(GuardOptionsFile, ReadOnlyFileIsReplaced) {
    ASSERT_TRUE(WriteText(kShortFile));
    // The writer must replace a read-only file, and the new file has no read-only attribute.
    ASSERT_TRUE(::SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_READONLY));
    GuardOptions.Ressources = {L"Einrichtung"};
    ASSERT_TRUE(WriteGuardOptionsIni());
    EXPECT_NE(ReadText().find("[Ressources]\r\nEinrichtung\r\n"), std::string::npos);
    EXPECT_FALSE(::GetFileAttributesW(File().c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(GuardOptionsFile, FailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(WriteText(kShortFile));
    {
        // The new file cannot replace one that another process holds open without sharing.
        zq::unique_file held(::CreateFileW(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        // The write fails while the file is held, and the old text stays byte for byte.
        EXPECT_FALSE(WriteGuardOptionsIni());
    }
    EXPECT_EQ(ReadText(), kShortFile);
}

TEST_F(GuardOptionsFile, FolderIsCreatedWhenMissing) {
    // Two folder levels are missing and both must be created by the write.
    GuardOptions_Folder = dir_ / L"sub\\deeper";
    ASSERT_TRUE(WriteGuardOptionsIni());
    EXPECT_TRUE(File_Exists(dir_ / L"sub\\deeper\\options.ini"));
    EXPECT_EQ(GuardOptions_FilePath(), dir_ / L"sub\\deeper\\options.ini");
}

TEST_F(GuardOptionsFile, EntryOutsideTheCodePageIsReportedAndWrittenWithPlaceholders) {
    // Runic letters exist in no ANSI code page.
    const std::wstring runic = L"\u16A0\u16A1setup.exe";
    GuardOptions.SetupFileNames = {L"*setup*.exe", runic};
    std::vector<std::wstring> lost;
    // Entries that cannot be converted are returned through lost; each unconvertible character is
    // written as '?', and reading back gives the '?' form, not the original.
    ASSERT_TRUE(WriteGuardOptionsIni(&lost));
    EXPECT_EQ(lost, std::vector<std::wstring>{runic});
    EXPECT_NE(ReadText().find("[SetupFileNames]\r\n*setup*.exe\r\n??setup.exe\r\n\r\n"), std::string::npos);
    ASSERT_TRUE(Guard_ReadOptionsIni());
    EXPECT_EQ(GuardOptions.SetupFileNames, (std::vector<std::wstring>{L"*setup*.exe", L"??setup.exe"}));
}
