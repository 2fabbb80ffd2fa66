// Program message table: rows and defaults, loading a language once per run, the
// formatter, and the shipped language files against the table.
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"

#include "lang_test_support.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <set>

using namespace zqtest;

namespace {

// Every test starts from the built-in table with no language loaded.
class Messages : public ::testing::Test {
protected:
    // Resetting both before and after each test keeps a language loaded here, and the message
    // table it filled, from carrying over into the next test or into the tests below that use no
    // fixture.
    void SetUp() override { Messages_ResetToDefaults(); }
    void TearDown() override { Messages_ResetToDefaults(); }
};

// Gives the shipped translation folder under the source tree named by ZQ_SOURCE_DIR, or an empty
// string when that variable is unset or empty; the callers turn an empty result into an assertion
// failure.
std::wstring TranslationSource() {
    const std::wstring source = PathFromEnv("ZQ_SOURCE_DIR");
    return source.empty() ? source : source + L"\\shared\\lang\\translation";
}

// Collects the full path of each *.vlang3 file directly inside the folder, in the order the Find
// functions report them; a missing folder or no match gives an empty list.
std::vector<std::wstring> LanguageFilesIn(const std::wstring& folder) {
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((folder + L"\\*.vlang3").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return files;
    // FindFirstFileW already delivers the first match, so the do-while records it before asking
    // FindNextFileW for the next one.
    do files.push_back(folder + L"\\" + fd.cFileName);
    while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    return files;
}

// A form with a fixed class name; the tests give it the Name Form_Named, which matches the section
// of the language lines they write.
class NamedForm : public zq::ui::Form {
public:
    std::wstring ClassName() const override { return L"TForm_Named"; }
};

// A graphic control with the class name TLabel, whose Caption the form translation is expected to
// set from a Form_Named.Label line.
class Label : public zq::ui::GraphicControl {
public:
    std::wstring ClassName() const override { return L"TLabel"; }
};

} // namespace

// Checks the built-in table: 728 rows, no key twice, each default non-empty and held by its
// variable, each key prefixed MESSAGE_ or MESSAGEHTML_, and fixed positions that pin the order
// later tests rely on, such as MESSAGE_YES at row 4.
TEST_F(Messages, TheTableHoldsEveryKeyOnceInOrderWithGermanDefaults) {
    const auto& rows = Messages_Table();
    ASSERT_EQ(rows.size(), 728u);
    std::set<std::wstring> keys;
    for (const auto& row : rows) {
        // set::insert reports false in .second for a key already seen, so a duplicate row fails
        // here with its key in the message.
        EXPECT_TRUE(keys.insert(row.Key).second) << row.Key;
        EXPECT_NE(std::wstring(row.Default), L"") << row.Key;
        // Each row's Variable points at the message global; it equals the default here only
        // because the fixture reset the table.
        EXPECT_EQ(*row.Variable, row.Default) << row.Key;
        const std::wstring key = row.Key;
        EXPECT_TRUE(key.rfind(L"MESSAGE_", 0) == 0 || key.rfind(L"MESSAGEHTML_", 0) == 0) << key;
    }
    EXPECT_EQ(std::wstring(rows.front().Key), L"MESSAGE_TRANSLATOR_NAME");
    EXPECT_EQ(std::wstring(rows[4].Key), L"MESSAGE_YES");
    EXPECT_EQ(std::wstring(rows[630].Key), L"MESSAGE_ZQ7_EXPLORERCONTEXTMENU");
    EXPECT_EQ(std::wstring(rows.back().Key), L"MESSAGEHTML_DC_STATUS_KEPTOUTSIDE_ONE");
    // After a reset the globals carry the German defaults, including the CR LF pairs inside
    // MESSAGE_SM_ERROR.
    EXPECT_EQ(MESSAGE_YES, L"Ja");
    EXPECT_EQ(MESSAGE_ABORT, L"Abbrechen");
    EXPECT_EQ(MESSAGE_MODULENAME_MAINMENU, L"Hauptmenü");
    EXPECT_EQ(MESSAGE_SM_ERROR, L"Es ist ein Fehler aufgetreten!\r\nGemeldeter Fehler:\r\n");
    EXPECT_EQ(MESSAGE_MODULNAME_DC, L"Laufwerksreiniger");
    EXPECT_EQ(MESSAGE_ZQ7_EXPLORERCONTEXTMENU, L"Installieren mit Quorvane Tidewell");
}

// In the WatchProgram kind the active rows are the full table minus one row: 728 - 1 = 727.
TEST_F(Messages, TheWatchProgramsTableLacksOnlyTheExplorerVerbCaption) {
    Messages_SetTableKind(MessageTableKind::WatchProgram);
    const auto rows = Messages_ActiveRows();
    EXPECT_EQ(rows.size(), 727u);
    for (const auto* row : rows) EXPECT_NE(std::wstring(row->Key), L"MESSAGE_ZQ7_EXPLORERCONTEXTMENU");

    // A language file carrying the row is harmless: the variable keeps its default.
    TempDir dir;
    // Each line reads SECTION.KEY=text, written as UTF-16LE with a byte-order mark, the layout
    // utf16_file builds.
    ASSERT_TRUE(write_file(dir / L"en-us.vlang3", utf16_file({L"MESSAGES.MESSAGE_YES=Yes",
                                                              L"MESSAGES.MESSAGE_ZQ7_EXPLORERCONTEXTMENU=Install with"})));
    // An empty index.txt is enough here; the next test shows that a missing one stops the load.
    ASSERT_TRUE(write_file(dir / L"index.txt", ""));
    Lang_LoadMessages(dir.path(), L"en-us");
    EXPECT_EQ(MESSAGE_YES, L"Yes");
    // The row outside the active set is not filled, so its default survives although the file
    // carries a value for it.
    EXPECT_EQ(MESSAGE_ZQ7_EXPLORERCONTEXTMENU, L"Installieren mit Quorvane Tidewell");
}

// Lang_LoadMessages creates an instance only when both the language file and index.txt exist; with
// either one missing, Lang_Instance stays null and every default stays.
TEST_F(Messages, WithoutBothFilesTheDefaultsStay) {
    TempDir dir;
    // A folder that does not exist, so neither file can be found.
    Lang_LoadMessages(dir / L"no-translation-folder", L"en-us");
    EXPECT_EQ(Lang_Instance(), nullptr);
    EXPECT_EQ(MESSAGE_YES, L"Ja");

    ASSERT_TRUE(write_file(dir / L"en-us.vlang3", utf16_file({L"MESSAGES.MESSAGE_YES=Yes"})));
    Lang_LoadMessages(dir.path(), L"en-us");  // index.txt missing
    EXPECT_EQ(Lang_Instance(), nullptr);
    EXPECT_EQ(MESSAGE_YES, L"Ja");
}

// Once a language loads, every active row takes the file's value: a present key takes its text, an
// empty value stays empty, and a key absent from the file becomes empty instead of keeping its
// German default.
TEST_F(Messages, ALoadedLanguageReplacesEveryMessageAndMissingKeysBecomeEmpty) {
    TempDir dir;
    // %crlf and %CRLF both expand, so the marker is matched without regard to case:
    // Error!%crlfReported:%CRLF becomes Error!\r\nReported:\r\n.
    ASSERT_TRUE(write_file(dir / L"en-us.vlang3", utf16_file({L"MESSAGES.MESSAGE_YES=Yes", L"MESSAGES.MESSAGE_NO=",
                                                              L"MESSAGES.MESSAGE_SM_ERROR=Error!%crlfReported:%CRLF"})));
    ASSERT_TRUE(write_file(dir / L"index.txt", ""));
    Lang_LoadMessages(dir.path(), L"en-us");
    ASSERT_NE(Lang_Instance(), nullptr);
    EXPECT_EQ(MESSAGE_YES, L"Yes");
    EXPECT_EQ(MESSAGE_NO, L"");
    EXPECT_EQ(MESSAGE_SM_ERROR, L"Error!\r\nReported:\r\n");
    // MESSAGE_ABORT has no line in the file, so it is empty rather than Abbrechen.
    EXPECT_EQ(MESSAGE_ABORT, L"");

    // A second load reads the files into the same instance; the table stays as it was filled.
    TLang* instance = Lang_Instance();
    ASSERT_TRUE(write_file(dir / L"en-us.vlang3", utf16_file({L"MESSAGES.MESSAGE_YES=Yes, again"})));
    Lang_LoadMessages(dir.path(), L"en-us");
    // The pointer taken before the reload is still the instance, so reloading does not replace the
    // TLang object.
    EXPECT_EQ(Lang_Instance(), instance);
    EXPECT_EQ(instance->Get_StringW(L"MESSAGES", L"MESSAGE_YES"), L"Yes, again");
    // Still Yes: only the first load of a run copies texts into the message globals.
    EXPECT_EQ(MESSAGE_YES, L"Yes");
}

// Translating a form loads the language as well; the first call fills both the form's controls and
// the message table, and later calls translate their own form but leave the table as the first
// call filled it.
TEST_F(Messages, FormsTranslateButTheTableIsFilledOnlyOnce) {
    TempDir dir;
    ASSERT_TRUE(write_file(dir / L"en-us.vlang3", utf16_file({L"MESSAGES.MESSAGE_YES=Yes", L"Form_Named.Label=Hello"})));
    ASSERT_TRUE(write_file(dir / L"index.txt", ""));
    NamedForm first;
    first.Name = L"Form_Named";
    auto& label = first.Make<Label>();
    label.Name = L"Label";
    label.Tag = 1;
    Lang_TranslateForm(dir.path(), L"en-us", first);
    EXPECT_EQ(label.Caption(), L"Hello");
    EXPECT_EQ(MESSAGE_YES, L"Yes");

    // The file on disk now holds a different MESSAGE_YES and no Form_Named.Label line.
    ASSERT_TRUE(write_file(dir / L"en-us.vlang3", utf16_file({L"MESSAGES.MESSAGE_YES=Changed on disk"})));
    NamedForm second;
    second.Name = L"Form_Named";
    Lang_TranslateForm(dir.path(), L"en-us", second);
    // The second translation does not refill the table from the changed file.
    EXPECT_EQ(MESSAGE_YES, L"Yes");

    // Without any language file a form keeps its designed texts.
    Messages_ResetToDefaults();
    NamedForm third;
    third.Name = L"Form_Named";
    auto& designed = third.Make<Label>();
    designed.Name = L"Label";
    designed.Tag = 1;
    designed.SetCaption(L"Hallo");
    Lang_TranslateForm(dir / L"none", L"en-us", third);
    EXPECT_EQ(designed.Caption(), L"Hallo");
    // With no language file the reset defaults hold, so MESSAGE_YES is Ja again.
    EXPECT_EQ(MESSAGE_YES, L"Ja");
}

TEST(MessageFormat, NumberedPlaceholdersAreReplacedInOnePass) {
    // Traced: with ten arguments, %10 takes the tenth one, ten; with one argument, %10 reads as %1
    // followed by a literal 0, giving one0. A placeholder with no argument, such as %3 with a
    // single argument, and a bare % both stay as written.
    const struct {
        const wchar_t* text;
        std::initializer_list<std::wstring> args;
        const wchar_t* plain;
        const wchar_t* html;
    } cases[] = {
        {L"%1 von %2", {L"3", L"%1"}, L"3 von %1", L"3 von %1"},
        {L"%2 und %2", {L"a", L"<b>"}, L"<b> und <b>", L"&lt;b&gt; und &lt;b&gt;"},
        {L"100%", {L"x"}, L"100%", L"100%"},
        {L"%3 fehlt", {L"a"}, L"%3 fehlt", L"%3 fehlt"},
        {L"\"%1\" & co", {L"A&B \"q\""}, L"\"A&B \"q\"\" & co", L"\"A&amp;B &quot;q&quot;\" & co"},
        {L"%10|%1", {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"ten"}, L"ten|1", L"ten|1"},
        {L"%10", {L"one"}, L"one0", L"one0"},
    };
    // Both formatters scan the text once, so an inserted %1 is not expanded again; the HTML
    // variant escapes only the arguments, leaving the template's own quotes and & as they are.
    for (const auto& c : cases) {
        EXPECT_EQ(Msg_Format(c.text, c.args), c.plain) << c.text;
        EXPECT_EQ(MsgHtml_Format(c.text, c.args), c.html) << c.text;
    }
}

// The inserted %DisplayName from %Value is not rescanned, and %DisplayName and %Displayname each
// get their own value, so names are matched by exact case; the third argument true escapes the
// values for HTML.
TEST(MessageFormat, NamedPlaceholdersTakeTheLongestName) {
    const std::wstring text = L"Wert \"%Value\" vom Snap-In \"%DisplayName\" (%Displayname) <FONT color=\"%col%\">";
    EXPECT_EQ(Msg_FormatNamed(text, {{L"%Value", L"%DisplayName"}, {L"%DisplayName", L"MMC"},
                                     {L"%Displayname", L"mmc"}, {L"%col%", L"#FF0000"}}),
              L"Wert \"%DisplayName\" vom Snap-In \"MMC\" (mmc) <FONT color=\"#FF0000\">");
    EXPECT_EQ(Msg_FormatNamed(L"%Key", {{L"%Key", L"<a>"}}, true), L"&lt;a&gt;");
}

// A count of one takes the singular text; any other count, or a language without the
// singular, the plural. With a total and a part, the total's singular comes first.
TEST(MessageCounts, CountsOfOneTakeTheSingular) {
    // Both choosers return a reference to one of the strings passed in, so the cases compare
    // addresses to see which text was picked.
    const std::wstring many = L"%1 files", one = L"%1 file", part = L"%1 files, %2 of them is";
    const struct {
        uint64_t total, part;
        const std::wstring& single;   // the text for the total alone
        const std::wstring& both;     // with the part
    } cases[] = {{0, 0, many, many}, {1, 0, one, one}, {1, 1, one, one}, {2, 0, many, many},
                 {2, 1, many, part},  {2, 2, many, many}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " / " << c.part);
        EXPECT_EQ(&Msg_ForCount(c.total, many, one), &c.single);
        EXPECT_EQ(&Msg_ForCounts(c.total, c.part, many, one, part), &c.both);
    }
    // An empty singular counts as missing, so the plural is returned even for a count of one and
    // for a part of one.
    const std::wstring none;
    EXPECT_EQ(&Msg_ForCount(1, many, none), &many);
    EXPECT_EQ(&Msg_ForCounts(2, 1, many, one, none), &many);
}

// Every singular has its plural row and a text in every shipped language; German words
// each apart from its plural (English may not need to: "could not be uninstalled").
TEST(ShippedLanguageFiles, EverySingularHasItsPluralAndItsOwnText) {
    const std::wstring source = TranslationSource();
    ASSERT_FALSE(source.empty());
    std::set<std::wstring> keys;
    for (const auto& row : Messages_Table()) keys.insert(row.Key);
    int singulars = 0;
    for (const auto& file : LanguageFilesIn(source)) {
        SCOPED_TRACE(file);
        TLang lang;
        lang.Load_Translation(file, source + L"\\index.txt");
        for (const std::wstring& key : keys) {
            for (const std::wstring suffix : {L"_ONE", L"_ONECHECKED", L"_ONEFAILED", L"_ONESECOND"}) {
                // Keys no longer than the suffix are skipped before the tail comparison, so
                // key.size() - suffix.size() cannot underflow.
                if (key.size() <= suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
                    continue;
                const std::wstring plural = key.substr(0, key.size() - suffix.size());
                if (!keys.count(plural)) continue;  // a word of its own, not a sentence's singular
                ++singulars;
                EXPECT_NE(lang.Get_StringW(L"MESSAGES", key), L"") << key;
                // Only the German file must word the singular apart from the plural; the test
                // finds it by de-de appearing anywhere in the path.
                if (file.find(L"de-de") != std::wstring::npos) {
                    EXPECT_NE(lang.Get_StringW(L"MESSAGES", key), lang.Get_StringW(L"MESSAGES", plural)) << key;
                }
            }
        }
    }
    // singulars is summed over every file, so 2 * 39 = 78 asks for at least 39 singular keys in at
    // least two files.
    EXPECT_GE(singulars, 2 * 39);
}

// Checks both the source folder and its copy under ZQ_OUT_DIR: every table key needs a line in
// each language file, a non-empty text, and an entry in that folder's index.txt.
TEST(ShippedLanguageFiles, EveryFileCarriesEveryMessage) {
    // If ZQ_OUT_DIR is unset, PathFromEnv gives an empty string, so the second folder becomes
    // \translation and then fails the file-count assertion.
    const std::wstring folders[] = {TranslationSource(), PathFromEnv("ZQ_OUT_DIR") + L"\\translation"};
    ASSERT_FALSE(TranslationSource().empty()) << "ZQ_SOURCE_DIR is not set";
    for (const auto& folder : folders) {
        const auto files = LanguageFilesIn(folder);
        ASSERT_GE(files.size(), 2u) << "no language files in the translation folder";
        TLang index;
        // A language file that does not exist is paired with the folder's index.txt; only the
        // Index of this TLang is read below.
        index.Load_Translation(folder + L"\\none", folder + L"\\index.txt");
        for (const auto& file : files) {
            SCOPED_TRACE(file);
            TLang lang;
            lang.Load_Translation(file, folder + L"\\index.txt");
            for (const auto& row : Messages_Table()) {
                // The index check tells a missing line apart from a line with an empty value,
                // which the Get_StringW check alone cannot.
                EXPECT_GE(lang.GetStringWIndex(L"MESSAGES", row.Key), 0) << row.Key;
                EXPECT_NE(lang.Get_StringW(L"MESSAGES", row.Key), L"") << row.Key;
                EXPECT_GE(index.Index.IndexOfName(std::wstring(L"MESSAGES.") + row.Key), 0) << row.Key;
            }
        }
    }
}

namespace {

// The placeholders a text carries (with repeats).
std::multiset<std::wstring> Placeholders(const std::wstring& text) {
    // Named placeholders recognised besides %1 to %9; none of these names is a prefix of another,
    // so at most one of them matches at a given position.
    static const wchar_t* const kNamed[] = {L"%DisplayName", L"%Displayname", L"%Filename", L"%Key", L"%Value", L"%col%"};
    std::multiset<std::wstring> found;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') continue;
        // Only one digit is taken, so %10 counts as %1, and a % followed by nothing known, as in
        // 100%, adds nothing.
        if (i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'9') {
            found.insert(text.substr(i, 2));
            continue;
        }
        for (const wchar_t* name : kNamed)
            if (text.compare(i, std::wcslen(name), name) == 0) found.insert(name);
    }
    return found;
}

} // namespace

// Comparing multisets lets a translation reorder its placeholders, but it must keep each one as
// many times as the German default has it.
TEST(ShippedLanguageFiles, TranslationsKeepThePlaceholdersOfTheirMessages) {
    const std::wstring source = TranslationSource();
    ASSERT_FALSE(source.empty());
    for (const auto& file : LanguageFilesIn(source)) {
        SCOPED_TRACE(file);
        TLang lang;
        lang.Load_Translation(file, source + L"\\index.txt");
        for (const auto& row : Messages_Table())
            EXPECT_EQ(Placeholders(lang.Get_StringW(L"MESSAGES", row.Key)), Placeholders(row.Default)) << row.Key;
    }
}

// A text that tells the user to click a button quotes the button as it reads, in every
// shipped language.
TEST(ShippedLanguageFiles, TextsNameTheButtonsAsTheyRead) {
    // Section and Key locate the text; ButtonSection and Button locate the caption that this text
    // must quote in double quotes.
    const struct {
        const wchar_t* Section;
        const wchar_t* Key;
        const wchar_t* ButtonSection;
        const wchar_t* Button;
    } cases[] = {
        {L"MESSAGES", L"MESSAGEHTML_DC_STATUS_FOUND_ADDER", L"Form_DC", L"VurnButton_Delete"},
        {L"MESSAGES", L"MESSAGEHTML_RC_STATUS_FOUND_ADDER", L"Form_RC", L"VurnButton_Delete"},
        {L"MESSAGES", L"MESSAGEHTML_IC_STATUS_FOUND_ADDER", L"Form_IC", L"VurnButton_Delete"},
        {L"MESSAGES", L"MESSAGEHTML_DC_STATUS_CLICKSEARCH", L"Form_DC", L"VurnButton_Search"},
        {L"MESSAGES", L"MESSAGEHTML_RC_STATUS_CLICKSEARCH", L"Form_RC", L"VurnButton_Search"},
        {L"MESSAGES", L"MESSAGEHTML_IC_STATUS_CLICKSEARCH3", L"Form_IC", L"VurnButton_Search"},
        {L"MESSAGES", L"MESSAGEHTML_UNDELETER_STARTED_BM15", L"Form_UNDELETE", L"VurnButton_Search"},
        {L"MESSAGES", L"MESSAGEHTML_UNDELETER_SELECTFILES_BM15", L"Form_UNDELETE", L"VurnButton_Undelete"},
        {L"Form_UNDELETE", L"HTMLabel_NothingDoneYet_BM15", L"Form_UNDELETE", L"VurnButton_Search"},
    };
    const std::wstring source = TranslationSource();
    ASSERT_FALSE(source.empty());
    const auto files = LanguageFilesIn(source);
    ASSERT_GE(files.size(), 2u);
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        TLang lang;
        lang.Load_Translation(file, source + L"\\index.txt");
        for (const auto& c : cases) {
            const std::wstring button = lang.Get_StringW(c.ButtonSection, c.Button);
            // The caption must exist and be non-empty before the text is searched for it, and a
            // failure here ends the test.
            ASSERT_NE(button, L"") << c.ButtonSection << L"." << c.Button;
            EXPECT_NE(lang.Get_StringW(c.Section, c.Key).find(L"\"" + button + L"\""), std::wstring::npos)
                << c.Key << L" does not name \"" << button << L"\"";
        }
    }
}

// Misspellings and English words once found in the German texts, in the file and in the
// message table's built-in texts.
TEST(ShippedLanguageFiles, TheGermanTextsKeepNoKnownMistake) {
    // These are plain substring checks; the leading space in " runtergeladen" and the trailing
    // space in "Windows App " limit those matches to whole words at that edge.
    const wchar_t* const mistakes[] = {
        L"Orginal",       L"damit Sie später", L"Sie aus auf",     L"shared files",  L"Durschnitt",
        L" runtergeladen", L"reinziehen",      L"markiert die",    L"Windows Apps",  L"Windows App ",
        L"Plug-In",       L"Windows Standard-Apps",                L"Drive Cleaner", L"StartUp Manager",
        L"Undeleter",     L"File Associations", L"Service Manager",
    };
    const std::wstring source = TranslationSource();
    ASSERT_FALSE(source.empty());
    TLang german;
    german.Load_Translation(source + L"\\de-de.vlang3", source + L"\\index.txt");
    ASSERT_GT(german.Translation.Count(), 0);
    for (const std::wstring& line : german.Translation.Lines()) {
        // Only the text after the first = is searched; for a line without =, npos + 1 wraps to 0
        // and the whole line is searched.
        const std::wstring text = line.substr(line.find(L'=') + 1);
        for (const wchar_t* mistake : mistakes) EXPECT_EQ(text.find(mistake), std::wstring::npos) << line;
    }
    // The built-in defaults are German too, so they are held to the same list.
    for (const auto& row : Messages_Table())
        for (const wchar_t* mistake : mistakes)
            EXPECT_EQ(std::wstring(row.Default).find(mistake), std::wstring::npos) << row.Key;
}

// Loading and saving each shipped file must reproduce it and the index byte for byte, so the
// shipped files carry exactly the layout that Save_Translation writes.
TEST(ShippedLanguageFiles, EveryFileIsInTheEnginesOwnFormat) {
    const std::wstring source = TranslationSource();
    ASSERT_FALSE(source.empty());
    TempDir dir;
    for (const auto& file : LanguageFilesIn(source)) {
        SCOPED_TRACE(file);
        TLang lang;
        lang.Load_Translation(file, source + L"\\index.txt");
        // Each file's round trip overwrites the same copy in the temporary folder.
        ASSERT_TRUE(lang.Save_Translation(dir / L"copy.vlang3", dir / L"index.txt"));
        EXPECT_EQ(read_file(dir / L"copy.vlang3"), read_file(file));
        EXPECT_EQ(read_file(dir / L"index.txt"), read_file(source + L"\\index.txt"));
    }
}

// The shipped German file must match the table: each text equals its default, and storing the
// defaults with LANG_EXPORT_VERSION and saving leaves both the file and the index unchanged.
TEST(ShippedLanguageFiles, TheGermanFileIsWhatTheTableWrites) {
    const std::wstring source = TranslationSource();
    ASSERT_FALSE(source.empty());
    TempDir dir;
    const std::string german = read_file(source + L"\\de-de.vlang3");
    const std::string index = read_file(source + L"\\index.txt");
    ASSERT_FALSE(german.empty());
    // Working on copies keeps the source folder untouched when Save_Translation overwrites the
    // files.
    ASSERT_TRUE(write_file(dir / L"de-de.vlang3", german));
    ASSERT_TRUE(write_file(dir / L"index.txt", index));
    TLang lang;
    lang.Load_Translation(dir / L"de-de.vlang3", dir / L"index.txt");
    for (const auto& row : Messages_Table()) EXPECT_EQ(lang.Get_StringW(L"MESSAGES", row.Key), row.Default) << row.Key;
    Lang_StoreMessageDefaults(lang, LANG_EXPORT_VERSION);
    ASSERT_TRUE(lang.Save_Translation(dir / L"de-de.vlang3", dir / L"index.txt"));
    EXPECT_EQ(read_file(dir / L"de-de.vlang3"), german) << "run zq_langfiles on the translation folder";
    EXPECT_EQ(read_file(dir / L"index.txt"), index);
}

TEST(ShippedLanguageFiles, StoringDefaultsFillsAnEmptyFolderCompletely) {
    TempDir dir;
    TLang lang;
    Lang_StoreMessageDefaults(lang, L"7.00.10");
    ASSERT_EQ(lang.Translation.Count(), 728);
    EXPECT_EQ(lang.Translation.Lines()[4], L"MESSAGES.MESSAGE_YES=Ja");
    // Each index line holds the type, a 0 and the version passed in; MESSAGE_ rows get TEXT and
    // MESSAGEHTML_ rows get HTML.
    EXPECT_EQ(lang.Index.Lines()[4], L"MESSAGES.MESSAGE_YES=TEXT,0,7.00.10");
    const int html = lang.Index.IndexOfName(L"MESSAGES.MESSAGEHTML_REBOOT_NEEDED_V2");
    ASSERT_GE(html, 0);
    EXPECT_EQ(lang.Index.Lines()[static_cast<size_t>(html)], L"MESSAGES.MESSAGEHTML_REBOOT_NEEDED_V2=HTML,0,7.00.10");
    // The stored text writes each CR LF as %CRLF, the reverse of the expansion done on load;
    // GetStringWIndex gives the line's position in Translation.
    const int smError = lang.GetStringWIndex(L"MESSAGES", L"MESSAGE_SM_ERROR");
    EXPECT_EQ(lang.Translation.Lines()[static_cast<size_t>(smError)],
              L"MESSAGES.MESSAGE_SM_ERROR=Es ist ein Fehler aufgetreten!%CRLFGemeldeter Fehler:%CRLF");
}
