// Drive-cleaner definitions: dc.ini lines read into types (a table of files, bad ones
// among them), check states in the registry, the temporary folders added to type 5, the
// path variables, the exception lists and the shipped dc.ini.
#include "dc_test_support.h"
#include "ProjectMessages.h"

#include "text_helpers.h"
#include "vurn_disk.h"
#include "vurn_REG.h"

#include <set>

using namespace zqtest;

namespace {

// One expected row of a type's folder list. Its five fields are compared index by index against
// the parallel vectors Dirs, Filters, Recurse, RemoveEmptySubDirs and
// DontAddTo_ManualScan_IgnoreThisFolders of the loaded type.
struct Entry {
    std::wstring Dir, Filter;
    bool Recurse, RemoveEmpty, DontAdd;
};
// The type expected at the same position of the loaded vector; Entries is compared against the
// parallel vectors of that type.
struct Expected {
    std::wstring Name;
    int32_t ID;
    bool Translate, Hardcoded;
    std::vector<Entry> Entries; // empty: the one empty entry every type starts with
};

class DcDefinitions : public DcFixture {
protected:
    // Writes the ini text to the definitions file, then loads from it and returns Types_Load's
    // count. The write is only EXPECTed, so a failed write is reported but the load still runs.
    int load(const std::string& ini, std::vector<TTreeData_DC_Type>& types) {
        EXPECT_TRUE(write_file(dc.Places.DefinitionsFile, ini));
        return dc.Types_Load(types);
    }
};

} // namespace

TEST_F(DcDefinitions, TableOfFiles) {
    struct Case {
        const char* what;
        std::string ini;
        int count;
        std::vector<Expected> types;
    };
    // Shared prefix for the accepted cases: the table shows MinVersion 9 rejected and 10 and 11
    // accepted.
    const std::string head = "[ThisINI]\r\nMinVersion=10\r\n";
    const Case cases[] = {
        {"one entry, Dir2 missing", head + "[Temp A]\r\nID=3\r\nDir1=C:\\a\r\nFilter1=*.tmp\r\nDir3=C:\\c\r\nFilter3=*.*\r\n", 1,
         {{L"Temp A", 3, false, false, {{L"C:\\a", L"*.tmp", false, false, false}}}}},
        {"flags 0, 1 and others", head + "[B]\r\nID=4\r\nTranslate=1\r\nDir1=C:\\b\r\nFilter1=*.log\r\nRecurse1=1\r\n"
                                         "RemoveEmptySubDirs1=2\r\nDontAddTo_ManualScan_IgnoreThisFolders1=1\r\n"
                                         "Dir2=C:\\b2\r\nFilter2=x.*\r\nRecurse2=0\r\nRemoveEmptySubDirs2=1\r\n",
         1,
         {{L"B", 4, true, false,
           {{L"C:\\b", L"*.log", true, false, true}, {L"C:\\b2", L"x.*", false, true, false}}}}},
        {"Dir without Filter ends the entries", head + "[C]\r\nID=6\r\nDir1=C:\\c\r\nDir2=C:\\d\r\nFilter2=*.*\r\n", 1,
         {{L"C", 6, false, false, {}}}},
        {"ID 0, negative, missing, not a number", head + "[Zero]\r\nID=0\r\nDir1=C:\\z\r\nFilter1=*\r\n[Neg]\r\nID=-3\r\n"
                                                       "[None]\r\nDir1=C:\\n\r\nFilter1=*\r\n[Word]\r\nID=abc\r\n[Ok]\r\nID=11\r\n",
         1, {{L"Ok", 11, false, false, {}}}},
        {"hardcoded types read no folders", head + "[H]\r\nID=13\r\nHardcoded=1\r\nDir1=C:\\h\r\nFilter1=*.*\r\n", 1,
         {{L"H", 13, false, true, {}}}},
        {"file order, index by position", head + "[Second]\r\nID=9\r\n[First]\r\nID=8\r\n", 2,
         {{L"Second", 9, false, false, {}}, {L"First", 8, false, false, {}}}},
        // An older format reads as no file at all: no types, and the caller runs on.
        {"MinVersion 9 is too old", "[ThisINI]\r\nMinVersion=9\r\n[A]\r\nID=1\r\n", 0, {}},
        {"no [ThisINI]", "[A]\r\nID=1\r\n", 0, {}},
        {"MinVersion missing", "[ThisINI]\r\n[A]\r\nID=1\r\n", 0, {}},
        {"a later version", "[ThisINI]\r\nMinVersion=11\r\n[A]\r\nID=1\r\n", 1, {{L"A", 1, false, false, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Seeded with one default type, so each case also shows that Types_Load replaces the
        // vector instead of appending to it. In the three rejected-format cases the vector must
        // end up empty.
        std::vector<TTreeData_DC_Type> types{TTreeData_DC_Type{}};
        // Only sections with a positive numeric ID become types, and [ThisINI] is never one. In
        // the ID case, four of the five sections are dropped (ID 0, -3, missing, "abc"), so the
        // count is 1 and only [Ok] remains.
        EXPECT_EQ(load(c.ini, types), c.count);
        ASSERT_EQ(types.size(), c.types.size());
        for (size_t i = 0; i < types.size(); ++i) {
            const auto& t = types[i];
            const auto& e = c.types[i];
            EXPECT_EQ(t.SectionName, e.Name);
            EXPECT_EQ(t.ID, e.ID);
            // Index is the 1-based position in file order, not the ID: in the file-order case,
            // [Second] with ID 9 gets Index 1.
            EXPECT_EQ(t.Index, static_cast<int32_t>(i + 1));
            EXPECT_EQ(t.Translate, e.Translate);
            EXPECT_EQ(t.Hardcoded, e.Hardcoded);
            // The scratch key holds no check state, and a type without a stored value loads
            // checked.
            EXPECT_TRUE(t.Checked);
            // A type always keeps at least one entry, so each parallel vector has size max(1,
            // entries). Reading stops at the first entry lacking Dir or Filter. In case C, Dir1
            // has no Filter1, so Dir2 is never read and only the empty placeholder is left. In the
            // first case, the missing Dir2 hides Dir3. Hardcoded types read no entries at all. For
            // flags, only the value 1 reads as true: RemoveEmptySubDirs1=2 gives false.
            const size_t n = std::max<size_t>(1, e.Entries.size());
            ASSERT_EQ(t.Dirs.size(), n);
            ASSERT_EQ(t.Filters.size(), n);
            ASSERT_EQ(t.Recurse.size(), n);
            ASSERT_EQ(t.RemoveEmptySubDirs.size(), n);
            ASSERT_EQ(t.DontAddTo_ManualScan_IgnoreThisFolders.size(), n);
            if (e.Entries.empty()) {
                // The placeholder entry has an empty folder.
                EXPECT_EQ(t.Dirs[0], L"");
            }
            for (size_t k = 0; k < e.Entries.size(); ++k) {
                EXPECT_EQ(t.Dirs[k], e.Entries[k].Dir);
                EXPECT_EQ(t.Filters[k], e.Entries[k].Filter);
                EXPECT_EQ(t.Recurse[k], e.Entries[k].Recurse);
                EXPECT_EQ(t.RemoveEmptySubDirs[k], e.Entries[k].RemoveEmpty);
                EXPECT_EQ(t.DontAddTo_ManualScan_IgnoreThisFolders[k], e.Entries[k].DontAdd);
            }
        }
    }
}

TEST_F(DcDefinitions, MissingFileGivesNoTypes) {
    // No ini is written here, so the definitions file does not exist; the load returns 0 and also
    // drops the seeded element.
    std::vector<TTreeData_DC_Type> types{TTreeData_DC_Type{}};
    EXPECT_EQ(dc.Types_Load(types), 0);
    EXPECT_TRUE(types.empty());
}

TEST_F(DcDefinitions, CheckStatesLiveInTheKey) {
    const std::string ini = "[ThisINI]\r\nMinVersion=10\r\n[A]\r\nID=1\r\n[B]\r\nID=2\r\n[C]\r\nID=3\r\n[H]\r\nID=4\r\nHardcoded=1\r\n";
    std::vector<TTreeData_DC_Type> types;
    // The first load runs with an empty key, so all four types are checked.
    ASSERT_EQ(load(ini, types), 4);
    // Check states are stored per type under the type's ID as a decimal value name: 0 means
    // unchecked, 1 means checked.
    ASSERT_TRUE(Reg_WriteInteger(key.root(), dc.Places.TypesKey, L"2", 0));
    ASSERT_TRUE(Reg_WriteInteger(key.root(), dc.Places.TypesKey, L"3", 1));
    // The same vector is reloaded, and the stored values now apply.
    ASSERT_EQ(dc.Types_Load(types), 4);
    EXPECT_TRUE(types[0].Checked);   // no value: checked
    EXPECT_FALSE(types[1].Checked);
    EXPECT_TRUE(types[2].Checked);

    types[0].Checked = false;
    types[1].Checked = true;
    types[3].Checked = false;
    // A value for an ID that no loaded type has; saving removes it, so the key ends up holding
    // only current types.
    ASSERT_TRUE(Reg_WriteInteger(key.root(), dc.Places.TypesKey, L"99", 1)); // gone after the save
    dc.Types_SaveCheckStates(types, key.root(), dc.Places.TypesKey);
    std::vector<std::wstring> names;
    ASSERT_TRUE(Reg_GetValueNames(key.root(), dc.Places.TypesKey, names));
    // Type H (ID 4) was set unchecked, yet no value "4" is written because it is hardcoded.
    EXPECT_EQ(sorted(names), (std::vector<std::wstring>{L"1", L"2", L"3"})); // hardcoded: never stored
    // Values written by Types_SaveCheckStates: ID 1 unchecked gives 0, ID 2 checked gives 1.
    EXPECT_EQ(Reg_ReadInteger(key.root(), dc.Places.TypesKey, L"1"), 0);
    EXPECT_EQ(Reg_ReadInteger(key.root(), dc.Places.TypesKey, L"2"), 1);
    // A reload reads the saved states back into the types.
    ASSERT_EQ(dc.Types_Load(types), 4);
    EXPECT_FALSE(types[0].Checked);
    EXPECT_TRUE(types[1].Checked);
}

TEST_F(DcDefinitions, TemporaryTypeGetsTheTempVariablesItLacks) {
    const std::string ini = "[ThisINI]\r\nMinVersion=10\r\n[Temp]\r\nID=5\r\nDir1=%TEMPDIR_USER%\r\nFilter1=*.*\r\n";
    // user and all are the user's and the Windows temp folders; the temp variables' values are
    // compared against them and against each other.
    const std::wstring user = dc.Places.UserTempFolder, all = dc.Places.WindowsTempFolder;
    // Folders that match neither temp folder, so they count as new.
    const std::wstring other = dir / L"OtherTemp", third = dir / L"Third";
    struct Case {
        std::wstring temp, tmp;
        std::vector<std::wstring> added;
    };
    // The folder of TEMP, then that of TMP, is appended only if it differs from both known temp
    // folders and from a folder already appended. The comparison ignores a final backslash and
    // letter case. For example, {all, third}: all equals the Windows temp folder and is skipped,
    // while third is added. {other, user}: other is added and user is skipped. An empty value adds
    // nothing.
    const Case cases[] = {
        {user, user, {}},
        {user + L"\\", all, {}},                       // a final "\" or another case names the same folder
        {other, other, {other}},
        {other, third, {other, third}},
        {all, third, {third}},
        {other, user, {other}},
        {L"", L"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.temp + L" | " + c.tmp));
        // Set before each load, because the load reads them while building type 5.
        dc.Places.TempVariable = c.temp;
        dc.Places.TmpVariable = c.tmp;
        std::vector<TTreeData_DC_Type> types;
        ASSERT_EQ(load(ini, types), 1);
        const auto& t = types[0];
        // Dir1 from the ini stays first, and the appended folders follow in TEMP-then-TMP order.
        ASSERT_EQ(t.Dirs.size(), 1 + c.added.size());
        for (size_t i = 0; i < c.added.size(); ++i) {
            EXPECT_EQ(t.Dirs[1 + i], c.added[i]);
            // Each appended entry takes every file, recurses, removes emptied subfolders, and does
            // not keep the manual scan out.
            EXPECT_EQ(t.Filters[1 + i], L"*.*");
            EXPECT_TRUE(t.Recurse[1 + i]);
            EXPECT_TRUE(t.RemoveEmptySubDirs[1 + i]);
            EXPECT_FALSE(t.DontAddTo_ManualScan_IgnoreThisFolders[1 + i]);
        }
    }
}

TEST_F(DcDefinitions, PathVariables) {
    dc.Places.WindowsFolder = L"D:\\Win";
    dc.Places.SystemFolder = L"D:\\Win\\System32";
    dc.Places.WindowsTempFolder = L"D:\\Win\\TEMP";
    dc.Places.UserTempFolder = L"D:\\Users\\Bob\\AppData\\Local\\Temp";
    dc.Places.LocalAppData = L"D:\\Users\\Bob\\AppData\\Local\\";
    dc.Places.RoamingAppData = L"D:\\Users\\Bob\\AppData\\Roaming\\";
    ::SetEnvironmentVariableW(L"ZQ_DC_TEST_VAR", L"X:\\From\\Env");
    struct Case {
        std::wstring text, expanded;
    };
    // Variable names ignore case and are replaced at every occurrence in a ';'-separated list.
    // %ROOTDRIVE% takes the drive of WindowsFolder ("D:\Win" gives "D:"). A name the program does
    // not know is looked up in the process environment.
    const Case cases[] = {
        {L"%SYSDIR%\\LogFiles", L"D:\\Win\\System32\\LogFiles"},
        {L"%ROOTDRIVE%\\", L"D:\\"},
        {L"%TempDir_All%\\a;%TEMPDIR_ALL%\\b", L"D:\\Win\\TEMP\\a;D:\\Win\\TEMP\\b"},
        {L"%TEMPDIR_USER%", L"D:\\Users\\Bob\\AppData\\Local\\Temp"},
        {L"%ZQ_DC_TEST_VAR%\\sub", L"X:\\From\\Env\\sub"},
        {L"C:\\plain", L"C:\\plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(dc.ExpandPathVariables(c.text), c.expanded) << testing::PrintToString(c.text);

    // A variable whose folder is unknown (or too short to be one) empties the whole text.
    dc.Places.UserTempFolder = L"";
    // %WINDIR% could expand, but %TEMPDIR_USER% now has no folder, so the whole list becomes empty
    // rather than partly expanded.
    EXPECT_EQ(dc.ExpandPathVariables(L"%WINDIR%\\x;%TEMPDIR_USER%"), L"");
    // "C:\" is only three characters, which counts as too short to be the system folder.
    dc.Places.SystemFolder = L"C:\\";
    EXPECT_EQ(dc.ExpandPathVariables(L"%SYSDIR%\\x"), L"");
    // %ROOTDRIVE% is derived from WindowsFolder, so clearing it leaves the drive unknown.
    dc.Places.WindowsFolder = L"";
    EXPECT_EQ(dc.ExpandPathVariables(L"%ROOTDRIVE%\\x"), L"");
    // Text without variables passes through unchanged even when every folder is unknown.
    EXPECT_EQ(dc.ExpandPathVariables(L"C:\\x"), L"C:\\x");
    ::SetEnvironmentVariableW(L"ZQ_DC_TEST_VAR", nullptr);
}

TEST_F(DcDefinitions, ExceptionListsRoundTrip) {
    // The blank line and the whitespace-only line are dropped on load.
    ASSERT_TRUE(write_file(dc.Places.FileExceptionsFile, "desktop.ini\r\nC:\\Temp\\keep.tmp\r\n\r\n  \r\n"));
    dc.Exceptions_LoadFromFiles(dc.Places.FileExceptionsFile, dc.Places.FolderExceptionsFile);
    EXPECT_EQ(dc.FileExceptions, (std::vector<std::wstring>{L"desktop.ini", L"C:\\Temp\\keep.tmp"}));
    // The folder list file was never written.
    EXPECT_TRUE(dc.FolderExceptions.empty()); // missing file

    // AddUnique returns true only when it adds: a duplicate differing only in letter case is
    // refused, and whitespace-only text is refused. "DESKTOP.INI" is refused because the loaded
    // "desktop.ini" is already in the list.
    EXPECT_TRUE(TDriveCleaner::Exceptions_AddUnique(L"C:\\Keep", dc.FolderExceptions));
    EXPECT_FALSE(TDriveCleaner::Exceptions_AddUnique(L"c:\\keep", dc.FolderExceptions));
    EXPECT_FALSE(TDriveCleaner::Exceptions_AddUnique(L"   ", dc.FolderExceptions));
    EXPECT_FALSE(TDriveCleaner::Exceptions_AddUnique(L"DESKTOP.INI", dc.FileExceptions));

    // Items merge both lists; the flag is true for a file and false for a folder.
    const std::vector<TDC_ExceptionItem> items = dc.Exceptions_ToItems();
    EXPECT_EQ(items, (std::vector<TDC_ExceptionItem>{
                         {L"C:\\Keep", false}, {L"C:\\Temp\\keep.tmp", true}, {L"desktop.ini", true}}));
    ASSERT_TRUE(dc.Exceptions_SaveToFiles(dc.Places.FileExceptionsFile, dc.Places.FolderExceptionsFile));

    // A fresh object loading the saved files gets the same two lists back.
    TDriveCleaner other;
    other.Exceptions_LoadFromFiles(dc.Places.FileExceptionsFile, dc.Places.FolderExceptionsFile);
    EXPECT_EQ(other.FileExceptions, dc.FileExceptions);
    EXPECT_EQ(other.FolderExceptions, dc.FolderExceptions);
    // FromItems replaces both lists, sorting items by the flag. "A.TXT" is dropped as a case-only
    // duplicate of "a.txt", the first one kept, and the empty folder is dropped.
    other.Exceptions_FromItems({{L"a.txt", true}, {L"A.TXT", true}, {L"C:\\F", false}, {L"", false}});
    EXPECT_EQ(other.FileExceptions, (std::vector<std::wstring>{L"a.txt"}));
    EXPECT_EQ(other.FolderExceptions, (std::vector<std::wstring>{L"C:\\F"}));
}

// The lists are written UTF-8 with byte-order mark, so a path outside the ANSI code page
// survives; lists without a mark (earlier versions wrote the ANSI code page) and UTF-16
// lists still read.
TEST_F(DcDefinitions, ExceptionListsAreUtf8WithByteOrderMarkAndOlderFormsStillRead) {
    // A folder name in Greek letters, which lie outside the ANSI code page.
    const std::wstring greek = L"C:\\\u0391\u03c1\u03c7\u03b5\u03af\u03b1\\";
    dc.FileExceptions = {L"Gr\u00f6\u00dfe.tmp"};
    dc.FolderExceptions = {greek};
    ASSERT_TRUE(dc.Exceptions_SaveToFiles(dc.Places.FileExceptionsFile, dc.Places.FolderExceptionsFile));
    // Exact bytes of the saved file: the three-byte mark, then the UTF-8 encoding, with each line
    // ended by CRLF.
    EXPECT_EQ(read_file(dc.Places.FileExceptionsFile), "\xEF\xBB\xBF" "Gr\xC3\xB6\xC3\x9F" "e.tmp\r\n");
    EXPECT_EQ(read_file(dc.Places.FolderExceptionsFile).substr(0, 3), "\xEF\xBB\xBF");
    // Replaced through a temp file of its own: none is left beside the list.
    std::vector<std::wstring> names;
    // Lists every plain file in the data folder; after the save, only the two lists may be there.
    WIN32_FIND_DATAW d;
    HANDLE h = ::FindFirstFileW((dir / L"program\\data\\*").c_str(), &d);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(d.cFileName);
    } while (::FindNextFileW(h, &d));
    ::FindClose(h);
    EXPECT_EQ(sorted(names), sorted({L"DC-Files2.txt", L"DC-Folders2.txt"}));

    // Reading the UTF-8 files back yields the same names, non-ANSI characters included.
    TDriveCleaner again;
    again.Exceptions_LoadFromFiles(dc.Places.FileExceptionsFile, dc.Places.FolderExceptionsFile);
    EXPECT_EQ(again.FileExceptions, dc.FileExceptions);
    EXPECT_EQ(again.FolderExceptions, dc.FolderExceptions);

    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::wstring> lines;
    };
    // DC_ReadExceptionList tells the forms apart by their leading mark. The UTF-16 case passes an
    // explicit length of 16 bytes (2 for the mark plus 7 characters times 2), because the bytes
    // contain NULs that would end a plain C string. The UTF-8 case mixes LF-only lines with
    // blanks, and an empty file yields no lines.
    const Case cases[] = {
        {"ANSI without a mark", Text_ToAnsiCodePage(L"Gr\u00f6\u00dfe.tmp\r\nC:\\Temp\\x.log\r\n"),
         {L"Gr\u00f6\u00dfe.tmp", L"C:\\Temp\\x.log"}},
        {"UTF-16 with its mark", std::string("\xFF\xFE" "a\0.\0t\0m\0p\0\r\0\n\0", 16), {L"a.tmp"}},
        {"UTF-8 with its mark, blank lines", "\xEF\xBB\xBF\r\nb.tmp\n  \n", {L"b.tmp"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_file(dc.Places.FileExceptionsFile, c.bytes));
        EXPECT_EQ(DC_ReadExceptionList(dc.Places.FileExceptionsFile), c.lines);
    }
}

// The dc.ini the program folder ships: a current format, one type for each place of the
// page's layout in the page's order, and every folder either expands or names the
// environment.
TEST(DcShippedDefinitions, LoadAndExpand) {
    const std::wstring file = shipped_definitions();
    TDriveCleaner dc;
    std::vector<TTreeData_DC_Type> types;
    ScratchKey key;
    // Check states come from a scratch registry subkey, so the definitions are read with no stored
    // states from elsewhere.
    const int n = dc.Types_LoadFromIni(types, file, key.sub(L"dc-types"), key.root());
    ASSERT_GT(n, 0) << testing::PrintToString(file);
    std::vector<int32_t> ids;
    for (const auto& t : types) {
        SCOPED_TRACE(testing::PrintToString(t.SectionName));
        ids.push_back(t.ID);
        // Index counts from 1 in file order, like ids.size() after each push.
        EXPECT_EQ(t.Index, static_cast<int32_t>(ids.size()));
        // The types the program has a name of its own for are shown by that name.
        TTreeData_DC_Type translated = t;
        translated.Translate = true;
        EXPECT_EQ(t.Translate, DC_TypeCaption(translated) != t.SectionName);
        // Every shipped type, hardcoded ones included, names at least one folder.
        EXPECT_FALSE(t.Dirs[0].empty());
        for (size_t i = 0; i < t.Dirs.size(); ++i) {
            if (t.Dirs[i].find(L"%ProgramData%") != std::wstring::npos) continue; // none before Vista
            // Each remaining folder must expand to something non-empty with no '%' left over.
            const std::wstring folder = dc.ExpandPathVariables(t.Dirs[i]);
            EXPECT_FALSE(folder.empty()) << testing::PrintToString(t.Dirs[i]);
            EXPECT_EQ(folder.find(L'%'), std::wstring::npos) << testing::PrintToString(folder);
            // Only check-disk fragments are looked for in a drive root.
            if (folder.size() < 4) {
                EXPECT_EQ(t.Filters[i], L"FILE*.CHK");
            }
            // Installation leftovers are found by the program: their folder is never tidied.
            if (t.Filters[i] == DC_FILTER_ID21) {
                EXPECT_FALSE(t.RemoveEmptySubDirs[i]);
            }
        }
    }
    // Recycle bin, thumbnails, Windows's and backup files, then the types the program names.
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5, 7, 8, 9, 20, 10, 11, 12, 21}));
}

// A type the program does not know by its ID is named by the language file when the
// definitions ask for translation; without such a line it keeps its section name.
TEST(DcTypeNames, UnknownTranslatedTypesAreNamedByTheLanguageFile) {
    TempDir dir;
    // The language line is written by hand as UTF-16LE with its mark, each character as its low
    // byte then its high byte.
    std::wstring line = L"MESSAGES.MESSAGE_DC_FILTER_ID_30_BM8=Reste anderer Software\r\n";
    std::string utf16 = "\xFF\xFE";
    for (wchar_t c : line) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>((c >> 8) & 0xFF);
    }
    ASSERT_TRUE(write_file(dir / L"de-de.vlang3", utf16));
    // The index file declares the message key that the language file fills in.
    ASSERT_TRUE(write_file(dir / L"index.txt", "MESSAGES.MESSAGE_DC_FILTER_ID_30_BM8=TEXT,0,7.00.10\r\n"));
    // Reset before loading so no earlier test's messages take part, and again at the end so the
    // German text does not reach later tests.
    Messages_ResetToDefaults();
    Lang_LoadMessages(dir.path(), L"de-de");
    ASSERT_NE(Lang_Instance(), nullptr);
    const struct {
        int id;
        bool translate;
        const wchar_t* expected;
    } cases[] = {{30, true, L"Reste anderer Software"}, {30, false, L"Leftovers of other software"},
                 {31, true, L"Leftovers of other software"}};
    for (const auto& c : cases) {
        TTreeData_DC_Type t;
        t.ID = c.id;
        t.Translate = c.translate;
        t.SectionName = L"Leftovers of other software";
        EXPECT_EQ(DC_TypeCaption(t), c.expected) << c.id << " " << c.translate;
    }
    Messages_ResetToDefaults();
}
