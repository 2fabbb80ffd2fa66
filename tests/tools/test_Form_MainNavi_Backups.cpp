// The backups page with the recording host over a scratch backups folder and options
// key: its two views, the selection texts and buttons, restore, deletion, deletion of old
// backups and the automatic deletion check, and its pictures.
#include "Form_MainNavi_Backups.h"

#include "Backup_Registry.h"
#include "ProjectMessages.h"
#include "datetime.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "vurn_INI.h"
#include "vurn_REG.h"
#include "vurn_disk.h"

#include "app/app_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zq::ui;
using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// Returns the text that stands for an automatic deletion choice; the cases below write this text
// as the option's value and expect it back after the check.
const wchar_t* Button(TBackupsSettings::TAutoDelete d) { return TBackupsSettings::ButtonOf(d); }

// Description files are written as narrow bytes, so each wide text goes through the ANSI code page
// before it joins the file's contents.
std::string Ansi(const std::wstring& text) { return Text_ToAnsiCodePage(text); }

// Each test gets its own scratch registry key, temporary folder and recording host, so no test
// sees another's backups or options.
class BackupsPage : public ::testing::Test {
protected:
    zqtest::OverrideHKLM hklm;  // the statistics counters
    zqtest::UseDefaultSkin skin;
    ScratchKey key;
    TempDir dir;
    zqtest::RecordingHost host;
    // Built from dir, so it relies on dir being declared, and so constructed, before it.
    std::wstring folder = dir / L"Backups";
    // Stays empty until Make; several tests reset it and make it again, for example once per
    // language or per case.
    std::unique_ptr<TForm_MainNavi_Backups> page;

    // The host's page places are pointed at the scratch folder and key before any page is made,
    // and the folder is created so that an empty store is a folder with no files.
    void SetUp() override {
        host.PagePlaces.BackupsFolder = folder;
        host.PagePlaces.OptionsKey = key.sub(L"Options");
        ::CreateDirectoryW(folder.c_str(), nullptr);
        // Only the tests of the automatic check let it run.
        TForm_MainNavi_Backups::AutoDeleteCheckDone() = true;
    }
    // Destroys the page while the host, folder and key it uses are all still alive.
    void TearDown() override { page.reset(); }

    // Backups written before this call are the ones the tests expect the list to hold.
    void Make() {
        page = std::make_unique<TForm_MainNavi_Backups>(host);
        // Keeps the automatic deletion check from running on its own while a test runs; the timer
        // test switches it back on itself.
        page->VurnThreadTimer_AutoDeleteOldBackups->SetEnabled(false);
        page->Frameless = true;  // as the host panel shows it
        page->SetBounds(0, 0, 800, 560);
        page->PlaceOffScreen();
        page->Show();
        // The short pump lets the freshly shown page handle its first messages before the test
        // reads it.
        PumpMessagesFor(50);
    }
    // A description file (and, when asked, a .reg file) of a backup made `daysAgo` days ago.
    std::wstring Backup(const std::wstring& name, double daysAgo, const std::wstring& modul = L"RC",
                        const std::wstring& action = L"RC_DELETED", const std::wstring& display = L"12",
                        const std::wstring& user = Backup_GetUserName()) {
        // The description file is named after the backup, in the backups folder: for example RC_1
        // becomes the folder's RC_1.ini.
        const std::wstring ini = folder + L"\\" + name + L".ini";
        // Dates count in days, so fractions are hours: 3.2 days ago is shown further down as "3
        // Tage alt".
        const std::wstring date = DateTime_ToText(DateTime_Now() - daysAgo);
        // Every description claims 2 saved keys and 5 saved values; tests that need other counts
        // overwrite those two entries afterwards.
        EXPECT_TRUE(zqtest::write_file(ini, "[Backup]\r\nDateTime=" + Ansi(date) + "\r\nModul=" + Ansi(modul) +
                                                "\r\nAction=" + Ansi(action) + "\r\nDisplay=" + Ansi(display) +
                                                "\r\nUser=" + Ansi(user) + "\r\nSavedKeys=2\r\nSavedValues=5\r\n"));
        // Returns the description file's path, which is what NodeOf and Select look backups up by.
        return ini;
    }
    // Thirteen backups of several modules, the oldest 40 days old.
    void Thirteen() {
        // The three arrays line up by index, one column each of module, action and display text.
        const wchar_t* moduls[] = {L"UNINSTALL", L"RC", L"FA", L"SM", L"ST", L"AUTO", L"TOOLBARS"};
        const wchar_t* actions[] = {L"UNINSTALL_DELETED", L"RC_DELETED", L"FA_CHANGED", L"SM_CHANGED",
                                    L"ST_CHANGED", L"AUTO", L"REMOVED_IE"};
        const wchar_t* displays[] = {L"Example Editor 4.2", L"37", L"5", L"", L"", L"", L"2 Add-Ons"};
        // Backup i gets module i % 7 and is i * 0.7 days old, so B_100 is 0 days old and B_111 is
        // 7.7; B_112 alone is 40 days old and is the oldest.
        for (int i = 0; i < 13; ++i) {
            const int m = i % 7;
            Backup(L"B_" + std::to_wstring(100 + i), i == 12 ? 40.0 : i * 0.7, moduls[m], actions[m], displays[m]);
        }
    }
    // The page's backup list, which every helper below reads.
    TVirtualDrawTree& Tree() const { return *page->VirtualDrawTree_Backups_BM15; }
    // Walks only the top-level rows and counts those the list shows, which is how the compact
    // view's limit is measured.
    int VisibleRows() const {
        int n = 0;
        for (PVirtualNode p = Tree().GetFirst(); p; p = Tree().GetNextSibling(p)) n += Tree().IsVisible(p) ? 1 : 0;
        return n;
    }
    // Each row's data holds a pointer to its backup record, so the data pointer is dereferenced
    // once.
    const TTreeData_Backup* RecordOf(PVirtualNode n) const { return *Tree().GetNodeData<TTreeData_Backup*>(n); }
    // Compares paths in upper case, so differences in letter case do not matter; returns nullptr
    // when no row has that description file.
    PVirtualNode NodeOf(const std::wstring& ini) const {
        for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n))
            if (Text_Upper(RecordOf(n)->FullPath_Inifile) == Text_Upper(ini)) return n;
        return nullptr;
    }
    // Replaces the whole selection, then tells the page directly, so its buttons and texts follow
    // the new selection before the test reads them.
    void Select(std::initializer_list<std::wstring> inis) {
        Tree().ClearSelection();
        for (const auto& ini : inis) Tree().SetSelected(NodeOf(ini), true);
        page->SelectionChanged();
    }
    // The pump lets pending paints finish, so the saved picture shows the current state.
    void Picture(const std::wstring& name) {
        PumpMessagesFor(100);
        EXPECT_TRUE(testhooks::Capture(page->Handle()).SaveToPng(zqtest::PagePicturePath(name))) << name;
    }
    // Lists every file in the backups folder; since Backup writes only description files, the
    // count here is the number of backups left.
    std::vector<std::wstring> Files() const {
        std::vector<std::wstring> files;
        Folder_FindFiles(folder, L"*", files);
        return files;
    }
};

} // namespace

// Thirteen backups, one more than the compact view shows, and the oldest of them is the one it
// leaves out.
TEST_F(BackupsPage, CompactViewShowsTheTwelveNewestAndTheDetailedViewAll) {
    Thirteen();
    Make();
    EXPECT_FALSE(Tree().Header.Visible);
    EXPECT_TRUE(page->Label_LastMadeBackups_BM15->Visible());
    // All thirteen are loaded as rows, even though the compact view shows only twelve of them.
    ASSERT_EQ(Tree().RootNodeCount(), 13);
    EXPECT_EQ(VisibleRows(), 12);
    const PVirtualNode last = Tree().GetLast();
    EXPECT_FALSE(Tree().IsVisible(last));
    // The list runs newest first, so the last row is B_112, the 40-day-old one.
    EXPECT_EQ(Path_FileNameOf(RecordOf(last)->FullPath_Inifile), L"B_112.ini") << "the oldest is hidden";
    EXPECT_EQ(Path_FileNameOf(RecordOf(Tree().GetFirst())->FullPath_Inifile), L"B_100.ini");
    EXPECT_EQ(page->Label_Status_Total->Caption(), L"13");
    EXPECT_EQ(page->HTMLabel_Selected->HTMLTextJoined(), MESSAGE_MAIN_BACKUPS_NONESELECTED_BM15);
    Select({folder + L"\\B_100.ini"});
    Picture(L"TForm_MainNavi_Backups");

    // The button toggles between the two views: this first click opens the detailed one, with a
    // header and every row.
    page->VurnButton_ChangeView->Click();
    EXPECT_TRUE(page->DetailedView());
    EXPECT_TRUE(Tree().Header.Visible);
    EXPECT_FALSE(page->Label_LastMadeBackups_BM15->Visible());
    EXPECT_EQ(VisibleRows(), 13);
    Select({folder + L"\\B_101.ini"});
    Picture(L"TForm_MainNavi_Backups_detailed");

    // A second click goes back to the compact view and hides the oldest row again.
    page->VurnButton_ChangeView->Click();
    EXPECT_EQ(VisibleRows(), 12);
}

// In German the page calls backups by its module's name, in its designed texts and in the
// shipped language file alike, and a backup of the programs page names that page in German.
TEST_F(BackupsPage, TheGermanPageSaysSicherungenAsItsModuleIsCalled) {
    // The first pass runs on the texts built into the page, with no language loaded; the second
    // runs with the shipped German file.
    Thirteen();
    for (const bool shipped : {false, true}) {
        SCOPED_TRACE(shipped ? "shipped file" : "designed texts");
        // Held in an optional, so the German file is loaded only in the shipped pass and unloaded
        // when that pass ends.
        std::optional<zqtest::UseShippedLanguage> german;
        if (shipped) german.emplace(L"de-de");
        // Checks that the designed-texts pass really runs without any loaded language.
        ASSERT_EQ(!shipped, !Lang_Instance());
        Make();
        const std::wstring name = Module_DisplayName(MODULE_BACKUPS);
        EXPECT_EQ(name, L"Sicherungen");
        EXPECT_NE(page->Label_LastMadeBackups_BM15->Caption().find(name), std::wstring::npos);
        // No caption of any control the page owns may contain the word, in any letter case.
        for (const auto& owned : page->Components())
            if (const auto* control = dynamic_cast<const Control*>(owned.get())) {
                EXPECT_EQ(Text_Upper(control->Caption()).find(L"BACKUP"), std::wstring::npos) << control->Name;
            }
        EXPECT_EQ(Backup_ModuleCaption(MODULE_UNINSTALL), L"Programme");
        EXPECT_EQ(Backup_ModuleCaption(MODULE_TOOLBARS), L"Browser-Add-ons") << "as the navigation says";
        // The longer caption's button, arrow and all, ends before the counters begin.
        EXPECT_LE(page->VurnButton_DeleteOld->Left() + page->VurnButton_DeleteOld->Width(),
                  page->Image_Status_Total->Left());
        if (shipped) Picture(L"TForm_MainNavi_Backups_german");
        // Drops the page, so the next pass builds a new one under the other texts.
        page.reset();
    }
}

TEST_F(BackupsPage, TheSelectionDecidesTheButtonsAndTheDetailsText) {
    // The display text holds angle brackets, so the details must show it HTML-escaped.
    const std::wstring a = Backup(L"UNINSTALL_1", 3.2, L"UNINSTALL", L"UNINSTALL_DELETED", L"Example <Editor>");
    const std::wstring b = Backup(L"RC_1", 1);
    Make();
    EXPECT_FALSE(page->VurnButton_Restore->Enabled());
    EXPECT_FALSE(page->VurnButton_Delete->Enabled());

    Select({a});
    EXPECT_TRUE(page->VurnButton_Restore->Enabled());
    EXPECT_TRUE(page->VurnButton_Delete->Enabled());
    EXPECT_TRUE(page->Image_SelectedBackup->Visible());
    const std::wstring details = page->HTMLabel_Selected->HTMLTextJoined();
    // The quotes and brackets come out as &quot;, &lt; and &gt;, and the age is counted in whole
    // days: 3.2 gives 3.
    EXPECT_NE(details.find(L"Deinstallationseintrag &quot;Example &lt;Editor&gt;&quot; entfernt"), std::wstring::npos) << details;
    EXPECT_NE(details.find(L"3 Tage alt"), std::wstring::npos) << details;
    EXPECT_NE(details.find(L"Gesicherte Schlüssel: 2<br>Gesicherte Werte: 5<br>Gesicherte Dateien: 0"),
              std::wstring::npos)
        << details;
    EXPECT_EQ(page->Label_Status_Selected->Caption(), L"1");

    // With two rows selected a single restore is ruled out, but both can still be deleted.
    Select({a, b});
    EXPECT_FALSE(page->VurnButton_Restore->Enabled());
    EXPECT_TRUE(page->VurnButton_Delete->Enabled());
    EXPECT_EQ(page->HTMLabel_Selected->HTMLTextJoined(), Msg_Format(MESSAGEHTML_BACKUP_SELECTED_MULTIPLE, {L"2"}));
    EXPECT_EQ(page->Label_Status_Selected->Caption(), L"2");
}

// A backup of one day is "1 Tag alt"; no other age takes the singular.
TEST_F(BackupsPage, TheDetailsWordADayOldBackupInTheSingular) {
    // One case below one day, one between one and two, and one above two.
    const struct {
        double daysAgo;
        const wchar_t* age;
    } cases[] = {{0.2, L"<br>0 Tage alt<br>"}, {1.2, L"<br>1 Tag alt<br>"}, {2.2, L"<br>2 Tage alt<br>"}};
    std::vector<std::wstring> files;
    // Each name takes the count of files made before it, so the cases are RC_0, RC_1 and RC_2, in
    // the order of the cases.
    for (const auto& c : cases) files.push_back(Backup(L"RC_" + std::to_wstring(files.size()), c.daysAgo));
    Make();
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        Select({files[i]});
        const std::wstring details = page->HTMLabel_Selected->HTMLTextJoined();
        EXPECT_NE(details.find(cases[i].age), std::wstring::npos) << Ansi(details);
        // Saves a picture only of the singular case.
        if (i == 1) Picture(L"TForm_MainNavi_Backups_oneday");
    }
}

// With no backups the details text says so and the total count is 0.
TEST_F(BackupsPage, AnEmptyStoreSaysSo) {
    Make();
    EXPECT_EQ(page->HTMLabel_Selected->HTMLTextJoined(), MESSAGEHTML_BACKUP_NOBACKUPS);
    EXPECT_EQ(page->Label_Status_Total->Caption(), L"0");
    host.Calls.clear();
    // With nothing older than 7 days there is no question to ask, so the host records no call at
    // all.
    page->DeleteOldClick(7);
    EXPECT_TRUE(host.Calls.empty()) << "nothing to ask about";
    // The explorer button hands the folder to the host to open, as its single call.
    page->VurnButton_Explorer->Click();
    ASSERT_EQ(host.Calls.size(), 1u);
    EXPECT_EQ(host.Calls[0], L"shell open: " + folder);
}

// The host answers 7 (IDNO) first and 6 (IDYES) second, so the same click first keeps the backup
// and then deletes it.
TEST_F(BackupsPage, DeleteAsksAndDeletesTheSelectedBackupsOnYes) {
    const std::wstring a = Backup(L"RC_1", 1);
    const std::wstring b = Backup(L"RC_2", 2);
    Make();
    Select({a});
    host.Answer = 7;
    page->VurnButton_Delete->Click();
    // The question reaches the host HTML-escaped.
    EXPECT_EQ(host.Calls.back(), L"ask: " + Text_HtmlEscape(MESSAGE_BACKUPS_ASK_DELETE));
    EXPECT_TRUE(File_Exists(a));
    host.Answer = 6;
    host.Calls.clear();
    page->VurnButton_Delete->Click();
    EXPECT_FALSE(File_Exists(a));
    EXPECT_TRUE(File_Exists(b));
    // Only b's row is left in the list.
    EXPECT_EQ(Tree().RootNodeCount(), 1);
    // The deletion ran as the page's long work: switching locked and unlocked again.
    EXPECT_EQ(host.Calls, (std::vector<std::wstring>{L"ask: " + Text_HtmlEscape(MESSAGE_BACKUPS_ASK_DELETE), L"lock",
                                                     L"unlock", L"long run ended"}));
}

// Backups of 1 and 20 days: none is older than 30 days, and exactly one is older than 14.
TEST_F(BackupsPage, DeletingOldBackupsWithNoneOlderAsksAboutNoneAndDeletesNothing) {
    Backup(L"RC_1", 1);
    Backup(L"RC_2", 20);
    Make();
    page->DeleteOldClick(30);
    ASSERT_FALSE(host.Calls.empty());
    // With none to delete, the page still asks, with the count 0 in the plural message, and
    // deletes nothing.
    EXPECT_EQ(host.Calls[0], L"ask: " + Text_HtmlEscape(Msg_Format(MESSAGE_BACKUPS_ASK_DELETE_OLD, {L"0"})));
    EXPECT_EQ(Files().size(), 2u);

    host.Calls.clear();
    page->DeleteOldClick(14);
    // One older backup takes the singular message; the 20-day-old one goes and RC_1 stays.
    EXPECT_EQ(host.Calls[0], L"ask: " + Text_HtmlEscape(Msg_Format(MESSAGE_BACKUPS_ASK_DELETE_OLD_ONE, {L"1"})));
    EXPECT_EQ(Files().size(), 1u);
    EXPECT_TRUE(File_Exists(folder + L"\\RC_1.ini"));
}

// One store holds four backups, each taking a different way through restore: another user's, a
// damaged one, a partly restorable one and a good one.
TEST_F(BackupsPage, RestoreWarnsOfOtherUsersAsksReportsAndDeletesWhenTheOptionSaysSo) {
    ScratchKey restored;
    // The last argument names another user, so restoring this backup only warns.
    const std::wstring other = Backup(L"RC_other", 1, L"RC", L"RC_DELETED", L"1", L"SomebodyElse");
    const std::wstring mine = Backup(L"RC_mine", 2);
    const std::wstring broken = Backup(L"RC_broken", 3);
    // A registry file that sets one value under the scratch key, which is how a successful restore
    // shows.
    const std::wstring reg = L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + restored.path() +
                             L"]\r\n\"v\"=\"back\"\r\n\r\n";
    // The file is UTF-16 little-endian: the FF FE byte order mark, then each character as its low
    // byte and then its high byte.
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : reg) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    // The description counts what the file holds: one value (a file with less is cut).
    for (const std::wstring& ini : {mine, broken}) {
        // Both descriptions are set to 0 keys and 1 value, matching what the file holds, so only
        // the damage can fail the restore of broken.
        ASSERT_TRUE(Ini_WriteIntegerChecked(ini, L"Backup", L"SavedKeys", 0));
        ASSERT_TRUE(Ini_WriteIntegerChecked(ini, L"Backup", L"SavedValues", 1));
    }
    ASSERT_TRUE(zqtest::write_file(folder + L"\\RC_mine.reg", bytes));
    // Dropping the last seven bytes makes the file end partway through its last characters.
    ASSERT_TRUE(zqtest::write_file(folder + L"\\RC_broken.reg", bytes.substr(0, bytes.size() - 7)));
    // Its registry part comes back, its saved file cannot (its folder is gone, as a full disk
    // would refuse it): no success, and the backup stays.
    const std::wstring partial = Backup(L"RC_partial", 4);
    // The registry file here is whole, and the counts below match it, so its registry part can
    // come back.
    ASSERT_TRUE(zqtest::write_file(folder + L"\\RC_partial.reg", bytes));
    ASSERT_TRUE(Ini_WriteIntegerChecked(partial, L"Backup", L"SavedKeys", 0));
    ASSERT_TRUE(Ini_WriteIntegerChecked(partial, L"Backup", L"SavedValues", 1));
    ASSERT_TRUE(zqtest::write_file(folder + L"\\RC_partial.f1", "saved"));
    ASSERT_TRUE(Ini_WriteIntegerChecked(partial, L"Files", L"FileCount", 1));
    // The saved file belongs in a gone folder under dir, which no restore can write into.
    ASSERT_TRUE(Ini_WriteStringChecked(partial, L"Files", L"f1", dir / L"gone\\settings.dat"));
    // Turns on deleting a backup after its restore, which the good backup's case at the end
    // checks.
    ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, host.PagePlaces.OptionsKey,
                                 settings::general::BackupsDeleteAfterRestore.Name, 1));
    Make();

    Select({other});
    page->VurnButton_Restore->Click();
    // Another user's backup stops at the warning: the host records no question and no error.
    EXPECT_EQ(host.Calls, std::vector<std::wstring>{L"warning: " + MESSAGEHTML_BACKUPS_WRONG_USER});

    host.Calls.clear();
    Select({broken});
    page->VurnButton_Restore->Click();
    ASSERT_FALSE(host.Calls.empty());
    // The damaged file is asked about first; the error then comes as the last call, and the backup
    // stays.
    EXPECT_EQ(host.Calls.front(), L"ask: " + MESSAGEHTML_BACKUPS_ASK_RESTORE);
    EXPECT_EQ(host.Calls.back().rfind(L"error: ", 0), 0u);
    EXPECT_NE(host.Calls.back().find(L"die Registry-Datei der Sicherung ist beschädigt"), std::wstring::npos);
    EXPECT_TRUE(File_Exists(broken));

    host.Calls.clear();
    Select({partial});
    page->VurnButton_Restore->Click();
    // The registry value came back even though the restore as a whole failed.
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, restored.path(), L"v"), L"back");
    ASSERT_FALSE(host.Calls.empty());
    EXPECT_EQ(host.Calls.back().rfind(L"error: ", 0), 0u);
    EXPECT_NE(host.Calls.back().find(L"Datei " + Text_HtmlEscape(dir / L"gone\\settings.dat") + L": sie konnte nicht"),
              std::wstring::npos);
    // The error names only the file that did not come back, since the registry part did.
    EXPECT_EQ(host.Calls.back().find(L"Registry-Einträge"), std::wstring::npos) << "the registry part came back";
    // A failed restore keeps the description, the registry file and the saved file.
    EXPECT_TRUE(File_Exists(partial));
    EXPECT_TRUE(File_Exists(folder + L"\\RC_partial.reg"));
    EXPECT_TRUE(File_Exists(folder + L"\\RC_partial.f1"));
    // Removes the restored value, so the next restore must write it again to pass.
    ASSERT_TRUE(Reg_DeleteValue(HKEY_CURRENT_USER, restored.path(), L"v"));

    host.Calls.clear();
    Select({mine});
    page->VurnButton_Restore->Click();
    // The good backup restores its value, reports success and, with the option on, loses both of
    // its files.
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, restored.path(), L"v"), L"back");
    EXPECT_NE(std::find(host.Calls.begin(), host.Calls.end(), L"message: " + MESSAGEHTML_BACKUPS_RESTORE_OK),
              host.Calls.end());
    EXPECT_FALSE(File_Exists(mine)) << "deleted after the restore, as the option says";
    EXPECT_FALSE(File_Exists(folder + L"\\RC_mine.reg"));
    // Three rows are left: the other user's, the damaged one and the partly restored one.
    EXPECT_EQ(Tree().RootNodeCount(), 3);
}

// A refused or incomplete restore names in its error what did not come back, and why, in
// the user's language: the registry part with the keys and values its description counts,
// and each saved file by the place it belongs.
TEST_F(BackupsPage, AFailedRestoreNamesWhatDidNotComeBack) {
    // Every case below expects the value under this key not to be written.
    ScratchKey restored;
    const std::wstring reg = L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + restored.path() +
                             L"]\r\n\"v\"=\"back\"\r\n\r\n";
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : reg) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    // Counts 2 keys and 5 values, the file holds one key: cut; and its saved file is gone.
    const std::wstring cut = Backup(L"RC_cut", 1);
    ASSERT_TRUE(zqtest::write_file(folder + L"\\RC_cut.reg", bytes));
    const std::wstring target = dir / L"Settings\\app.dat";
    ASSERT_TRUE(Ini_WriteIntegerChecked(cut, L"Files", L"FileCount", 1));
    ASSERT_TRUE(Ini_WriteStringChecked(cut, L"Files", L"f1", target));
    // Counts what the file holds, but the file ends within a line.
    const std::wstring damaged = Backup(L"RC_damaged", 2);
    ASSERT_TRUE(Ini_WriteIntegerChecked(damaged, L"Backup", L"SavedKeys", 0));
    ASSERT_TRUE(Ini_WriteIntegerChecked(damaged, L"Backup", L"SavedValues", 1));
    ASSERT_TRUE(zqtest::write_file(folder + L"\\RC_damaged.reg", bytes.substr(0, bytes.size() - 7)));
    // The target path appears HTML-escaped in the error, so the expected texts use the escaped
    // form.
    const std::wstring place = Text_HtmlEscape(target);
    const struct {
        const wchar_t* Language;
        std::wstring Ini;
        std::vector<std::wstring> Says;
    } cases[] = {
        {L"en-us", cut,
         {L"could <b>not</b> be restored completely", L"Registry entries (saved keys: 2, saved values: 5): the backup's "
          L"registry file is incomplete", L"<br>\u2022 File " + place + L": the saved file is missing"}},
        {L"en-us", damaged, {L"Registry entries (saved keys: 0, saved values: 1): the backup's registry file is damaged"}},
        {L"de-de", cut,
         {L"konnte <b>nicht</b> vollständig wiederhergestellt werden",
          L"Registry-Einträge (gesicherte Schlüssel: 2, gesicherte Werte: 5): die Registry-Datei der Sicherung ist "
          L"unvollständig",
          L"<br>\u2022 Datei " + place + L": die gesicherte Datei fehlt"}},
        {L"de-de", damaged,
         {L"Registry-Einträge (gesicherte Schlüssel: 0, gesicherte Werte: 1): die Registry-Datei der Sicherung ist "
          L"beschädigt"}},
    };
    // Each language meets each backup with a newly made page, under a freshly loaded language
    // file.
    for (const auto& c : cases) {
        SCOPED_TRACE(Ansi(std::wstring(c.Language) + L" " + Path_FileNameOf(c.Ini)));
        zqtest::UseShippedLanguage language(c.Language);
        ASSERT_TRUE(language.Loaded());
        host.Calls.clear();
        Make();
        Select({c.Ini});
        page->VurnButton_Restore->Click();
        ASSERT_FALSE(host.Calls.empty());
        const std::wstring error = host.Calls.back();
        ASSERT_EQ(error.rfind(L"error: ", 0), 0u) << Ansi(error);
        for (const std::wstring& part : c.Says) EXPECT_NE(error.find(part), std::wstring::npos) << Ansi(part);
        // Neither backup writes the value, not even cut, whose registry file reads whole but
        // disagrees with its counts.
        EXPECT_TRUE(File_Exists(c.Ini));
        EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, restored.path(), L"v"));
        // Drops the page before the dialog is shown, or before the next case makes a new one.
        page.reset();
        // Only the cut case, whose error is the longest, gets a picture of the dialog.
        if (c.Ini != cut) continue;
        // As the program's message dialog shows it.
        bool shown = false;
        // Whenever a dialog opens, the callback takes it as a yes/no form, saves its picture and
        // presses OK to close it.
        zqtest::AnswerDialogs answer([&](Form& f) {
            auto& d = dynamic_cast<TForm_YesNo&>(f);
            shown = true;
            PumpMessagesFor(150);
            EXPECT_TRUE(testhooks::Capture(d.Handle())
                            .SaveToPng(zqtest::PagePicturePath(std::wstring(L"TForm_YesNo_restoremissing_") + c.Language)));
            testhooks::Click(*d.Button_Ok);
        });
        TPicture icon;
        Stripe().CopyToPicture(64, icon, 5, false, 1.0f);
        bool remember = false;
        // Drops the 7 characters of the "error: " prefix, so the dialog shows only the message the
        // host was given.
        Msg_ShowOkMessage(&icon, error.substr(7), L"Quorvane Tidewell", remember, false, L"");
        EXPECT_TRUE(shown);
    }
}

// A temporary ".new" file left beside a backup by an interrupted write is removed when the page
// starts, and the backup itself stays.
TEST_F(BackupsPage, WhatInterruptedWritesLeftGoesWhenThePageStarts) {
    const std::wstring ini = Backup(L"RC_2026_01_02_03_04_05_006", 1);
    const std::wstring leftover = folder + L"\\RC_2026_01_02_03_04_05_006.reg.2a4f91c.new";
    ASSERT_TRUE(zqtest::write_file(leftover, "half a block"));
    Make();
    EXPECT_FALSE(File_Exists(leftover));
    EXPECT_TRUE(File_Exists(ini));
    // The leftover does not show up as a row.
    EXPECT_EQ(Tree().RootNodeCount(), 1);
}

// Each case sets the two options and the host's answer, runs the check once, and then reads the
// files, the rows and the options.
TEST_F(BackupsPage, TheAutomaticDeletionFollowsTheOptionsAndRemembersTheAnswer) {
    struct Case {
        const char* name;
        bool askChecked;
        const wchar_t* radio;
        int answer;
        bool remember;
        bool asked;
        size_t filesLeft;  // of three backups aged 2, 10 and 20 days
        const wchar_t* radioAfter;
        // A value of -1 means the ask option must be absent after the check.
        int askAfter;  // -1: not written
    };
    const Case cases[] = {
        {"unchecked, 7 days", false, Button(TBackupsSettings::TAutoDelete::After7), 6, false, false, 3, Button(TBackupsSettings::TAutoDelete::After7), 0},
        {"7 days, yes", true, Button(TBackupsSettings::TAutoDelete::After7), 6, false, true, 1, Button(TBackupsSettings::TAutoDelete::After7), -1},
        {"14 days, no", true, Button(TBackupsSettings::TAutoDelete::After14), 7, false, true, 3, Button(TBackupsSettings::TAutoDelete::After14), -1},
        {"never counts as 30: none", true, Button(TBackupsSettings::TAutoDelete::Never), 6, false, false, 3,
         Button(TBackupsSettings::TAutoDelete::Never), -1},
        {"no and remembered", true, Button(TBackupsSettings::TAutoDelete::After7), 7, true, true, 3, Button(TBackupsSettings::TAutoDelete::Never), 0},
        {"yes and remembered", true, Button(TBackupsSettings::TAutoDelete::After14), 6, true, true, 2, Button(TBackupsSettings::TAutoDelete::After14), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder and an empty options key.
        TempDir::remove_tree(folder);
        ::CreateDirectoryW(folder.c_str(), nullptr);
        Reg_DeleteKey(HKEY_CURRENT_USER, host.PagePlaces.OptionsKey);
        // Three backups, 2, 10 and 20 days old, named RC_2, RC_10 and RC_20.
        for (double age : {2.0, 10.0, 20.0}) Backup(L"RC_" + std::to_wstring(int(age)), age);
        const std::wstring& options = host.PagePlaces.OptionsKey;
        // Only the unchecked case writes the ask option as 0; in every other case it is absent.
        if (!c.askChecked) {
            ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, options, settings::general::BackupsAskBeforeAutoDelete.Name, 0));
        }
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, options, settings::general::BackupsAutoDelete.Name, c.radio));
        // 6 is IDYES and 7 is IDNO; CheckResult is how the host answers the dialog's remember box.
        host.Answer = c.answer;
        host.CheckResult = c.remember;
        host.Calls.clear();
        Make();
        // Cleared after Make, so only the direct call below runs the check, since Make leaves the
        // timer off.
        TForm_MainNavi_Backups::AutoDeleteCheckDone() = false;
        page->AutoDeleteOldBackups_Check();
        EXPECT_TRUE(TForm_MainNavi_Backups::AutoDeleteCheckDone());
        // The check asked if the host's first recorded call is a question.
        const bool asked = !host.Calls.empty() && host.Calls[0].rfind(L"ask: ", 0) == 0;
        EXPECT_EQ(asked, c.asked);
        if (asked) {
            // Only 7 and 14 days can ask here; the choice that counts as 30 days finds nothing
            // older and asks nothing.
            const int days = std::wstring(c.radio) == Button(TBackupsSettings::TAutoDelete::After7) ? 7 : 14;
            // Two backups are older than a week, one is older than two.
            EXPECT_EQ(host.Calls[0], L"ask: " + MsgHtml_Format(days == 7 ? MESSAGEHTML_BACKUPS_ASK_AUTODELETE_OLD
                                                                         : MESSAGEHTML_BACKUPS_ASK_AUTODELETE_OLD_ONE,
                                                               {std::to_wstring(days == 7 ? 2 : 1),
                                                                std::to_wstring(days)}));
        }
        // Worked out: yes at 7 days removes the 10- and 20-day-old backups and leaves 1; yes at 14
        // removes only the 20-day-old one and leaves 2; no leaves all 3.
        EXPECT_EQ(Files().size(), c.filesLeft);
        EXPECT_EQ(Tree().RootNodeCount(), static_cast<int>(c.filesLeft));
        // A remembered "no" turns the choice into Never; a remembered "yes" keeps it.
        EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, options, settings::general::BackupsAutoDelete.Name), c.radioAfter);
        const bool askWritten = Reg_ValueExists(HKEY_CURRENT_USER, options, settings::general::BackupsAskBeforeAutoDelete.Name);
        // Remembering either answer writes the ask option as 0, so the next check no longer asks.
        EXPECT_EQ(askWritten ? Reg_ReadInteger(HKEY_CURRENT_USER, options, settings::general::BackupsAskBeforeAutoDelete.Name) : -1,
                  c.askAfter);
        page.reset();
    }
}

// The 40-day-old backup is old enough for any choice, so if the check ran it would at least have
// something to ask about.
TEST_F(BackupsPage, TheTimerRunsTheCheckOncePerProgramRun) {
    Backup(L"RC_1", 40);
    // Marked as already done in this run, so the timer's tick must not run the check again.
    TForm_MainNavi_Backups::AutoDeleteCheckDone() = true;
    Make();
    host.Calls.clear();
    page->VurnThreadTimer_AutoDeleteOldBackups->SetInterval(10);
    page->VurnThreadTimer_AutoDeleteOldBackups->SetEnabled(true);
    // The tick switches its timer off: that is the sign it ran.
    for (int i = 0; i < 500 && page->VurnThreadTimer_AutoDeleteOldBackups->Enabled(); ++i) PumpMessagesFor(10);
    EXPECT_FALSE(page->VurnThreadTimer_AutoDeleteOldBackups->Enabled());
    EXPECT_TRUE(host.Calls.empty()) << "the check ran before in this program run";
    // Nothing was asked, and the old backup is still there.
    EXPECT_TRUE(File_Exists(folder + L"\\RC_1.ini"));
}
