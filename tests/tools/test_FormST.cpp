// The autostart page with the recording host over scratch Run keys, Startup folders, a
// scratch backups folder and options key, and the loopback rating service: the list with
// filter, search and counters, switching entries off and on, deleting, editing and adding
// them (each change after a backup), exceptions, the rating database's download and join,
// votes, and its pictures.
#include "FormST.h"

#include "Form_ST_CommandLine.h"
#include "Form_ST_NewEntry.h"
#include "ProjectMessages.h"
#include "global.h"
#include "nogui_AutostartRatings.h"
#include "settings_Community.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

#include "app/app_test_support.h"
#include "controls/ui_com.h"
#include "support/loopback_http.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <shobjidl.h>

using namespace zq::ui;
using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// Builds a shell shortcut (.lnk) to `target` through the COM shell-link object and saves it to
// `linkFile`. The && chain stops at the first failed step and returns false, so the caller's
// ASSERT catches a shortcut that was never written.
bool MakeShortcut(const std::wstring& linkFile, const std::wstring& target) {
    ComScope com;
    com_ptr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())))
        return false;
    com_ptr<IPersistFile> file;
    return SUCCEEDED(link->SetPath(target.c_str())) &&
           SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.put_void())) &&
           SUCCEEDED(file->Save(linkFile.c_str(), TRUE));
}

// A registry backup's text (registry-editor files are UTF-16 with a byte-order mark).
std::wstring RegText(const std::wstring& file) {
    // Files that start with the FF FE byte-order mark are read as little-endian UTF-16. Anything
    // shorter than two bytes, or without that mark, goes through the ANSI code page instead.
    const std::string bytes = zqtest::read_file(file);
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') return Text_FromAnsiCodePage(bytes);
    std::wstring text;
    // Starts after the two-byte mark and joins each byte pair low-byte first. For example, bytes
    // 41 00 become L'A'. A trailing odd byte is dropped because the loop needs i + 1 inside the
    // buffer.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return text;
}

// The Base64 text of a vote address, decoded.
std::string DecodeBase64(const std::string& text) {
    // Standard Base64 alphabet. A character's position in this string is its 6-bit value.
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // `bits` counts how many undecoded bits sit below the next output byte. Starting at -8 means
    // no byte comes out until at least 8 bits have arrived, which is after the second character.
    int value = 0, bits = -8;
    for (char c : text) {
        const size_t at = alphabet.find(c);
        // Decoding stops at the first character outside the alphabet. This includes the '='
        // padding, so padded and unpadded text decode alike.
        if (at == std::string::npos) break;
        value = (value << 6) + static_cast<int>(at);
        bits += 6;
        // Worked example for "TWE=". T=19 and W=22 give value 1238 with bits 4, and 1238>>4 = 77 =
        // 'M'. E=4 then gives value 79236 with bits 2, and (79236>>2)&0xFF = 97 = 'a'. The '='
        // ends the loop, so the result is "Ma".
        if (bits >= 0) {
            out += static_cast<char>((value >> bits) & 0xFF);
            bits -= 8;
        }
    }
    return out;
}

// Turns each "%XX" into the byte with that hex value. Every other character, '+' included, is
// copied unchanged, which keeps Base64's '+' intact.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two characters after it, or it is copied literally. The two characters go to
        // std::stoi in base 16, which throws if they do not start with a hex digit.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Fixture for the autostart page. It points every place the page reads or writes at scratch
// registry keys and a temporary folder. The rating server address points at a loopback HTTP
// server, and the host records each message, question and shell call the page makes.
class AutostartPage : public ::testing::Test {
protected:
    // Application-wide setup, run once for all tests of this suite before any page exists.
    static void SetUpTestSuite() { App_System(); }

    // Stands in for HKEY_LOCAL_MACHINE, so the product key and the machine id that SetUp writes
    // stay out of the real machine key.
    zqtest::OverrideHKLM hklm;  // the product key: last download, machine id, statistics
    zqtest::UseDefaultSkin skin;
    // Scratch key under HKEY_CURRENT_USER. Machine and user Run keys, approval keys and the
    // options key are all subkeys of it.
    ScratchKey key;
    TempDir dir;
    // Collects what the page shows or asks as prefixed strings such as "ask: ", "error: " or "long
    // run ended". It also supplies the answers through Answer, OpenFiles and Rating.
    zqtest::RecordingHost host;
    zqtest::LoopbackHttpServer server;
    // Created by Make() and destroyed in TearDown before the server, host and scratch places it
    // uses go away.
    std::unique_ptr<TForm_ST> page;
    // A program with a version block (description "Acme Test Library", company "Acme Tools").
    std::wstring acme = dir / L"acmesync.exe";
    // A program without a company in its version data. Ratings can only match it by the MD5 of its
    // upper-cased path.
    std::wstring plain = zqtest::test_dir() + L"\\test_tools_pages.exe";

    // Both "machine" and "user" Run keys live under HKEY_CURRENT_USER. Make() maps the machine
    // autostart place onto key.sub(L"M"), so no test needs administrator rights.
    std::wstring machineRun() const { return key.sub(L"M") + L"\\Run"; }
    std::wstring userRun() const { return key.sub(L"U") + L"\\Run"; }
    std::wstring userStartup() const { return dir / L"User Startup"; }
    std::wstring backups() const { return dir / L"Backups"; }
    std::wstring database() const { return dir / L"data\\startup.dat"; }

    void SetUp() override {
        // Backups folder and options key are set on the host before the page is built, so the
        // page's backups and settings go to the scratch places.
        host.PagePlaces.BackupsFolder = backups();
        host.PagePlaces.OptionsKey = key.sub(L"Options");
        // Creates the folders the page expects to find. Make() points the common and user Startup
        // folders and the rating data folder at three of them.
        for (const std::wstring& folder : {backups(), userStartup(), dir / L"Common Startup", dir / L"data"})
            ::CreateDirectoryW(folder.c_str(), nullptr);
        // Copies a fixture with a version block to acme's path. FileDesc and company checks in the
        // tests come from this file's version data.
        ASSERT_TRUE(::CopyFileW((zqtest::test_dir() + L"\\version_fixtures\\vi_normal.dll").c_str(), acme.c_str(), FALSE));
        // Pointing the rating server value at the loopback server makes downloads and votes hit
        // `server`.
        ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, PRODUCT_KEY, STARTUP_RATING_SERVER_VALUE, server.Base()));
        // Machine id that a vote sends as its uniqueid; the vote test looks for
        // "uniqueid=machine-1".
        ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                                    L"machine-1"));
    }
    void TearDown() override { page.reset(); }

    // The page over the scratch places; `read` runs the refresh as the starter would.
    void Make(bool read = true) {
        // The page is built with the starter timer disabled at once, so it never reads or
        // downloads by itself. Only the timer test turns it back on.
        page = std::make_unique<TForm_ST>(host);
        page->VurnThreadTimer_Starter->SetEnabled(false);
        AutoStartPlaces& p = page->ST->Places;
        // Both registry places are rooted in HKEY_CURRENT_USER under the scratch key, with the
        // default view. Their Run subkeys are what machineRun() and userRun() return.
        p.Registry = {{AUTOSTART_MACHINE, HKEY_CURRENT_USER, key.sub(L"M"), RegView::Default, false},
                      {AUTOSTART_USER, HKEY_CURRENT_USER, key.sub(L"U"), RegView::Default, false}};
        p.MachineApprovedRoot = p.UserApprovedRoot = HKEY_CURRENT_USER;
        p.MachineApprovedKey = key.sub(L"ApprovedM");
        p.MachineApprovedKey32 = key.sub(L"ApprovedM32");
        p.UserApprovedKey = key.sub(L"ApprovedU");
        p.CommonStartupFolder = dir / L"Common Startup";
        p.UserStartupFolder = userStartup();
        p.ProgramFolder = dir / L"Program";
        // The switches of systems before Windows 10 (the engine's tests cover both kinds).
        p.Windows10 = false;
        // The shell's own question would wait for a person.
        page->ST->FLAG_RECYCLE_LINKFILES = false;
        // The rating database is read from dir\data, the same file Database() writes as
        // startup.dat.
        page->RatingHelper->DataFolder = dir / L"data";
        // The page is shown frameless at a fixed 900x600 and placed off screen. The 50 ms pump
        // lets it finish its first layout before the refresh or any capture.
        page->Frameless = true;
        page->SetBounds(0, 0, 900, 600);
        page->PlaceOffScreen();
        page->Show();
        PumpMessagesFor(50);
        // With `read` false the tree stays empty, which the starter-timer test needs in order to
        // see the timer fill it.
        if (read) page->AdvToolBarButton_RefreshClick();
    }
    // Five entries: two of the machine, two of the user, one shortcut of the user.
    void FiveEntries() {
        // Acme Sync has a quoted path and an argument. The details test expects it back
        // HTML-escaped as &quot;...&quot; /tray.
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, machineRun(), L"Acme Sync", L"\"" + acme + L"\" /tray"));
        // Updater points at a file that does not exist, so the page has no program data to rate it
        // by.
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, machineRun(), L"Updater", L"C:\\missing\\updater.exe"));
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, userRun(), L"Nagware", L"\"" + plain + L"\" -nag"));
        // A value under the Run key's "not active" subkey is read as a switched-off entry. That
        // makes Resting the one unchecked row, which is why 4 of 5 entries count as running.
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, userRun() + L"\\not active", L"Resting", L"C:\\rest.exe"));
        // Notes is a shortcut in the user Startup folder that points at the same program as
        // Nagware. Because of that, one hash line in the database rates both.
        ASSERT_TRUE(MakeShortcut(userStartup() + L"\\Notes.lnk", plain));
    }
    // Database lines are fields separated by ';' in the order the rating tests use: hash, company,
    // file name, description, votes, average.
    void Database(const std::string& lines) { ASSERT_TRUE(zqtest::write_file(database(), lines)); }

    TVirtualDrawTree& Tree() const { return *page->VirtualDrawTree_ST; }
    AutoStartNode* Row(const std::wstring& name) const {
        // Linear search over the root rows by display name. Returns nullptr when no row has that
        // name, for example after a delete.
        for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n))
            if (AutoStartNode* r = page->STView->RecordOf(n); r && r->Data.DisplayName == name) return r;
        return nullptr;
    }
    PVirtualNode NodeOf(const std::wstring& name) const { return page->STView->NodeOf(Row(name)); }
    // Replaces the selection with exactly one row and focuses it. It then runs the page's change
    // handler, so the detail labels and buttons follow the new selection before the test reads
    // them.
    void Select(const std::wstring& name) {
        Tree().ClearSelection();
        PVirtualNode n = NodeOf(name);
        ASSERT_NE(n, nullptr) << name;
        Tree().SetSelected(n, true);
        Tree().SetFocusedNode(n);
        page->VirtualDrawTree_STChange();
    }
    std::vector<std::wstring> VisibleNames() const {
        std::vector<std::wstring> names;
        for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n))
            if (Tree().IsVisible(n)) names.push_back(page->STView->RecordOf(n)->Data.DisplayName);
        return names;
    }
    // Returns the recorded host calls that begin with `prefix`. rfind(prefix, 0) == 0 is a
    // starts-with test.
    std::vector<std::wstring> Calls(const std::wstring& prefix) const {
        std::vector<std::wstring> out;
        for (const auto& c : host.Calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    std::vector<std::wstring> BackupFiles(const std::wstring& mask) const {
        std::vector<std::wstring> files;
        Folder_FindFiles(backups(), mask, files);
        return files;
    }
    void Picture(const std::wstring& name) {
        // Pumps 100 ms so pending painting is done before the window is captured to a PNG.
        PumpMessagesFor(100);
        EXPECT_TRUE(testhooks::Capture(page->Handle()).SaveToPng(zqtest::PagePicturePath(name))) << name;
    }
};

} // namespace

TEST_F(AutostartPage, ListsTheEntriesWithFilterSearchCountersAndDetails) {
    FiveEntries();
    Make();
    // The five entries from FiveEntries, each shown as one root row.
    ASSERT_EQ(Tree().RootNodeCount(), 5);
    EXPECT_EQ(page->Label_ST_Total->Caption(), L"5");
    EXPECT_EQ(page->Label_ST_Running->Caption(), L"4");
    EXPECT_EQ(page->Label_ST_Unneeded->Caption(), L"0");
    EXPECT_EQ(page->Label_ST_Voted->Caption(), L"0");
    EXPECT_FALSE(Row(L"Resting")->Checked);
    EXPECT_EQ(Row(L"Acme Sync")->Data.FileDesc, L"Acme Test Library");
    // The filter captions carry their counts in brackets. Index 4 holds the three user entries, as
    // the filtered names below show. The last item counts unneeded entries, and it stays 0 here
    // because there is no rating database yet.
    const std::vector<std::wstring> captions = page->ComboBox_Filter_ST->Items;
    ASSERT_EQ(captions.size(), 7u);
    EXPECT_EQ(captions[0], MESSAGE_ST_FILTER0 + L" (5)");
    EXPECT_EQ(captions[1], MESSAGE_ST_FILTER1 + L" (4)");
    EXPECT_EQ(captions[2], MESSAGE_ST_FILTER2 + L" (1)");
    EXPECT_EQ(captions[3], MESSAGE_ST_FILTER3 + L" (2)");
    EXPECT_EQ(captions[4], MESSAGE_ST_FILTER4 + L" (3)");
    EXPECT_EQ(captions[5], MESSAGE_ST_FILTER5 + L" (0)");
    EXPECT_EQ(captions[6], MESSAGE_SM_ST_UNNEEDED + L" (0)");
    EXPECT_EQ(page->HTMLabel_Status->HTMLTextJoined(), MESSAGEHTML_ST_PLEASESELECT_BM15);
    EXPECT_FALSE(page->VurnButton_Edit->Enabled());

    page->ComboBox_Filter_ST->SetItemIndex(4);
    page->ComboBox_Filter_STChange();
    EXPECT_EQ(VisibleNames(), (std::vector<std::wstring>{L"Nagware", L"Notes", L"Resting"}));
    // The filter change rebuilds the captions with fresh counts, and the chosen index must survive
    // that rebuild.
    EXPECT_EQ(page->ComboBox_Filter_ST->ItemIndex(), 4) << "the captions' refresh keeps the item";
    // The search runs inside the active filter and ignores case: "NOT" finds Notes among the three
    // user entries.
    page->CurvyEdit_Filter->SetText(L"NOT");
    page->ComboBox_Filter_STChange();
    EXPECT_EQ(VisibleNames(), std::vector<std::wstring>{L"Notes"});
    page->ComboBox_Filter_ST->SetItemIndex(0);
    // With filter 0, "test lib" matches Acme Sync only through its FileDesc "Acme Test Library",
    // not through its name or command.
    page->CurvyEdit_Filter->SetText(L"test lib");
    page->ComboBox_Filter_STChange();
    EXPECT_EQ(VisibleNames(), std::vector<std::wstring>{L"Acme Sync"}) << "found by its description";
    page->CurvyEdit_Filter->SetText(L"");
    page->ComboBox_Filter_STChange();

    Select(L"Acme Sync");
    EXPECT_TRUE(page->VurnButton_Edit->Enabled());
    EXPECT_TRUE(page->VurnButton_Online->Enabled());
    const std::wstring details = page->HTMLabel_Status2->HTMLTextJoined();
    EXPECT_NE(details.find(MESSAGEHTML_ST_STATUS_DESCRIPTION_ACTIVE), std::wstring::npos) << details;
    // The details give the full registry path the entry came from, with the root written out as
    // HKEY_CURRENT_USER.
    EXPECT_NE(details.find(L"HKEY_CURRENT_USER\\" + machineRun()), std::wstring::npos) << details;
    EXPECT_NE(details.find(L"Acme Tools"), std::wstring::npos) << details;
    EXPECT_NE(details.find(L"&quot;" + acme + L"&quot; /tray"), std::wstring::npos) << details;
    EXPECT_EQ(page->HTMLabel_Status->HTMLTextJoined(), MESSAGE_ST_BEWERTUNG_NONE_BM15);
    // Updater's program is missing, so the rate button is disabled.
    Select(L"Updater");
    EXPECT_FALSE(page->VurnButton_Online->Enabled()) << "nothing to rate it by";
    Select(L"Notes");
    EXPECT_NE(page->HTMLabel_Status2->HTMLTextJoined().find(userStartup()), std::wstring::npos);
    Select(L"Acme Sync");
    // The properties command hands the host the same target that PropertiesTargetOfSelected()
    // returns. The host records it as "properties: " followed by that path.
    const std::wstring target = page->PropertiesTargetOfSelected();
    ASSERT_FALSE(target.empty());
    page->MenuItem_ST_ShowPropertiesClick();
    EXPECT_EQ(host.Calls.back(), L"properties: " + target);
    Picture(L"TForm_ST");
}

TEST_F(AutostartPage, SwitchingOffAndOnMovesTheEntryAfterABackup) {
    FiveEntries();
    Make();
    // No backup file exists until the first change.
    EXPECT_TRUE(page->backupfile().empty());
    // A click on the box: the value moves into "not active", saved first.
    Tree().ToggleCheck(NodeOf(L"Nagware"));
    EXPECT_FALSE(Row(L"Nagware")->Checked);
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, userRun(), L"Nagware"));
    EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, userRun() + L"\\not active", L"Nagware"));
    ASSERT_FALSE(page->backupfile().empty());
    const std::wstring saved = RegText(page->backupfile());
    // The backup is a registry-editor file in UTF-16, which RegText reads. It holds the value as
    // it was before the move.
    EXPECT_NE(saved.find(L"\"Nagware\"="), std::wstring::npos) << saved;
    // Next to the backup file the page keeps exactly one ST_*.ini.
    EXPECT_EQ(BackupFiles(L"ST_*.ini").size(), 1u);
    EXPECT_EQ(page->Label_ST_Running->Caption(), L"3");

    // The menu's activate brings it back; a second change goes into the same backup.
    Select(L"Nagware");
    // The popup handler sets which menu items are enabled. It has to run before the items' states
    // are checked or clicked.
    page->AdvPopupMenu_STPopup();
    EXPECT_TRUE(page->MenuItem_ST_Activate->Enabled);
    EXPECT_FALSE(page->MenuItem_ST_Deactivate->Enabled);
    page->MenuItem_ST_Activate->Click();
    EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, userRun(), L"Nagware"));
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, userRun() + L"\\not active", L"Nagware"));
    // Still one ST_*.ini: the second change in this page's life reuses the backup rather than
    // starting a new one.
    EXPECT_EQ(BackupFiles(L"ST_*.ini").size(), 1u);

    // A shortcut goes into the program's "not active2" folder and back.
    Tree().ToggleCheck(NodeOf(L"Notes"));
    // Switched-off shortcuts are kept under the backups folder in ST\not active2, not in any
    // Startup folder.
    const std::wstring resting = backups() + L"\\ST\\not active2\\Notes.lnk";
    EXPECT_TRUE(File_Exists(resting));
    EXPECT_FALSE(File_Exists(userStartup() + L"\\Notes.lnk"));
    Tree().ToggleCheck(NodeOf(L"Notes"));
    EXPECT_TRUE(File_Exists(userStartup() + L"\\Notes.lnk"));
}

TEST_F(AutostartPage, WithoutABackupNothingChangesAndTheBoxShowsIt) {
    FiveEntries();
    // A file where the backups folder should be: no backup can be made.
    host.PagePlaces.BackupsFolder = dir / L"blocked";
    ASSERT_TRUE(zqtest::write_file(host.PagePlaces.BackupsFolder, "x"));
    Make();
    Tree().ToggleCheck(NodeOf(L"Nagware"));
    // When the backup fails, the check change is rolled back, so the row and the registry agree
    // again.
    EXPECT_TRUE(Row(L"Nagware")->Checked) << "the change was taken back";
    EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, userRun(), L"Nagware"));
    const auto errors = Calls(L"error: ");
    ASSERT_EQ(errors.size(), 1u);
    // Exactly one error is shown, and it starts with the abort message. Nothing else is tried
    // after it.
    EXPECT_EQ(errors[0].find(L"error: Error creating backup-file! Operation aborted."), 0u);
    Select(L"Nagware");
    host.Calls.clear();
    // Delete asks first, which uses the host's default answer, and then fails at the backup with
    // the same single error.
    page->AdvToolBarButton_ST_DeleteClick();
    EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, userRun(), L"Nagware")) << "asked, but not deleted";
    EXPECT_EQ(Calls(L"error: ").size(), 1u);
}

TEST_F(AutostartPage, DeleteAsksBacksUpAndDeletes) {
    FiveEntries();
    Make();
    Select(L"Updater");
    const std::wstring question = L"ask: " + Text_HtmlEscape(Msg_Format(MESSAGE_ST_SURETODELETE, {L"Updater"}));
    // 7 and 6 are the standard message-box answers No and Yes.
    host.Answer = 7;
    page->VurnButton_Delete->Click();
    // Answering No leaves the value in place; the question is the last thing recorded.
    EXPECT_EQ(host.Calls.back(), question);
    EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, machineRun(), L"Updater"));
    host.Answer = 6;
    host.Calls.clear();
    page->VurnButton_Delete->Click();
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, machineRun(), L"Updater"));
    EXPECT_EQ(Tree().RootNodeCount(), 4);
    EXPECT_EQ(Row(L"Updater"), nullptr);
    const std::wstring saved = RegText(page->backupfile());
    EXPECT_NE(saved.find(L"\"Updater\"=\"C:\\\\missing\\\\updater.exe\""), std::wstring::npos) << saved;
    // The deletion ran as the page's long work, and so did the re-read after it.
    EXPECT_EQ(host.Calls.front(), question);
    // Two long runs end: the deletion itself and the re-read that follows it.
    EXPECT_EQ(std::count(host.Calls.begin(), host.Calls.end(), L"long run ended"), 2);

    Select(L"Notes");
    // The toolbar's delete takes the same path. host.Answer is still 6, so the shortcut file is
    // removed without a backup failure.
    page->AdvToolBarButton_ST_DeleteClick();
    EXPECT_FALSE(File_Exists(userStartup() + L"\\Notes.lnk"));
    EXPECT_EQ(Tree().RootNodeCount(), 3);
}

TEST_F(AutostartPage, EditingTheCommandAsksOnlyWhenItChanged) {
    FiveEntries();
    Make();
    Select(L"Updater");
    std::wstring typed = L"C:\\missing\\updater.exe";
    int shown = 0;
    // Every dialog the page opens in this scope comes here. The cast fails the test if it is not
    // the command-line dialog. The handler checks the current command, types `typed` and confirms.
    zqtest::AnswerDialogs answer([&](Form& f) {
        auto& dialog = dynamic_cast<TForm_KSVD_ST_CommandLine&>(f);
        ++shown;
        EXPECT_EQ(dialog.Edit1->Text(), L"C:\\missing\\updater.exe");
        dialog.Edit1->SetText(typed);
        dialog.Button_Ok->Click();
    });
    host.Calls.clear();
    page->VurnButton_Edit->Click();
    EXPECT_EQ(shown, 1);
    // Confirming the unchanged text neither asks nor backs up.
    EXPECT_TRUE(Calls(L"ask: ").empty()) << "the same text changes nothing";
    EXPECT_TRUE(page->backupfile().empty());

    // A different command leads to one question, then a backup, then the write.
    typed = L"C:\\tools\\updater.exe /quiet";
    page->VurnButton_Edit->Click();
    EXPECT_EQ(Calls(L"ask: "),
              std::vector<std::wstring>{L"ask: " +
                                        Text_HtmlEscape(Msg_Format(MESSAGE_ST_SURETOCHANGECOMMAND, {L"Updater"}))});
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, machineRun(), L"Updater"), typed);
    EXPECT_FALSE(page->backupfile().empty());
    ASSERT_NE(Row(L"Updater"), nullptr);
    EXPECT_EQ(Row(L"Updater")->Data.CommandLine, typed);
    // After the re-read, the edited entry is still the selected row.
    EXPECT_EQ(page->STView->FirstSelected(), Row(L"Updater")) << "still selected after the re-read";
}

TEST_F(AutostartPage, ANewEntryNeedsANameAndACommandAndBacksUpTheValueItReplaces) {
    Make();
    // An empty scratch registry shows the none-found status.
    EXPECT_EQ(page->HTMLabel_Status->HTMLTextJoined(), MESSAGEHTML_ST_STATUS_NONEFOUND);
    // The name is taken meanwhile (by a setup, say): the new entry replaces that value.
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, machineRun(), L"Acme Sync", L"C:\\old\\acme.exe"));
    host.OpenFiles = [&] { return std::vector<std::wstring>{acme}; };
    int step = 0;
    zqtest::AnswerDialogs answer([&](Form& f) {
        auto& dialog = dynamic_cast<TForm_KSVD_ST_NewEntry&>(f);
        // A name of only spaces counts as empty. Button1 then fills the command from the host's
        // file picker, which returns acme.
        dialog.Edit_Name->SetText(L"   ");
        dialog.Button1->Click();
        EXPECT_EQ(dialog.Edit_CommandLine->Text(), acme);
        dialog.Button_Ok->Click();
        // Confirmed is false when the page refused the entry and left the dialog open. In that
        // case step is 1 and the page showed the single empty-name warning.
        step = dialog.Confirmed ? -1 : 1;  // refused: still open
        dialog.Edit_Name->SetText(L"Acme Sync");
        EXPECT_TRUE(::IsWindowVisible(dialog.CheckBox_AllUsers->Handle()));
        // All users sends the entry to the machine Run key and not to the user one.
        dialog.CheckBox_AllUsers->SetChecked(true);
        PumpMessagesFor(50);
        EXPECT_TRUE(testhooks::Capture(dialog.Handle()).SaveToPng(zqtest::PagePicturePath(L"TForm_KSVD_ST_NewEntry")));
        dialog.Button_Ok->Click();
    });
    page->VurnButton_New->Click();
    EXPECT_EQ(step, 1);
    EXPECT_EQ(Calls(L"warning: "),
              std::vector<std::wstring>{L"warning: " + Text_HtmlEscape(MESSAGE_ST_COMMAND_OR_NAME_EMPTY)});
    EXPECT_EQ(Calls(L"ask: "), std::vector<std::wstring>{L"ask: " + Text_HtmlEscape(MESSAGE_ST_SURETOADD)});
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, machineRun(), L"Acme Sync"), acme) << "for every user";
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, userRun(), L"Acme Sync"));
    // Only the new entry is listed, because the re-read finds the one value in machineRun().
    EXPECT_EQ(Tree().RootNodeCount(), 1);
    ASSERT_FALSE(page->backupfile().empty());
    const std::wstring saved = RegText(page->backupfile());
    // The backup holds the overwritten value, C:\old\acme.exe, not the new one.
    EXPECT_NE(saved.find(L"\"Acme Sync\"=\"C:\\\\old\\\\acme.exe\""), std::wstring::npos) << saved;
    EXPECT_EQ(BackupFiles(L"ST_*.ini").size(), 1u);
}

TEST_F(AutostartPage, RatingsJoinAdviseAndExceptions) {
    FiveEntries();
    // The plain program has no company: it is known by its hash.
    const std::string plainHash = AutoStart_FileMD5(Text_Upper(plain));
    ASSERT_EQ(plainHash.size(), 32u);
    // The hash line has no company or description, 3 votes and average 1.6. The company line
    // matches Acme Sync by company and file name with 41 votes and 4.2.
    Database(plainHash + ";;TEST_TOOLS_PAGES.EXE;;3;1.6\r\n;Acme Tools;ACMESYNC.EXE;Acme Test Library;41;4.2\r\n");
    Make();
    EXPECT_EQ(page->Label_ST_Voted->Caption(), L"3") << "the hash line rates Nagware and Notes";
    // The two entries with the 1.6 average, Nagware and Notes, count as unneeded. Acme Sync at 4.2
    // does not.
    EXPECT_EQ(page->Label_ST_Unneeded->Caption(), L"2");
    EXPECT_EQ(page->ComboBox_Filter_ST->Items[6], MESSAGE_SM_ST_UNNEEDED + L" (2)");
    EXPECT_FLOAT_EQ(Row(L"Acme Sync")->Data.Community_Rating, 4.2f);

    Select(L"Nagware");
    // The status for a low average has four parts: the bad verdict, the advice to switch off, the
    // vote count, and the average with two decimals (1.6 shows as 1.60).
    EXPECT_EQ(page->HTMLabel_Status->HTMLTextJoined(),
              MESSAGE_ST_BEWERTUNG_BAD + L"<br>" + MESSAGE_ST_ADVISE_DEACTIVATE + L"<br><br>3 " +
                  MESSAGE_SM_TREE_VOTES + L"<br>" + MESSAGE_SM_AVERAGE_VOTE + L" 1.60");
    Select(L"Acme Sync");
    EXPECT_EQ(page->HTMLabel_Status->HTMLTextJoined().substr(0, MESSAGE_ST_BEWERTUNG_GOOD.size() + 4),
              MESSAGE_ST_BEWERTUNG_GOOD + L"<br>");
    Picture(L"TForm_ST_ratings");

    // An exception is neither advised against nor counted.
    Select(L"Nagware");
    page->AdvPopupMenu_STPopup();
    EXPECT_TRUE(page->MenuItem_ST_AddToException_BM15->Enabled);
    EXPECT_FALSE(page->MenuItem_ST_RemoveException->Enabled);
    page->MenuItem_ST_AddToException_BM15->Click();
    // An exception is stored as the upper-cased entry name with value 1 in ST_Exceptions under the
    // options key.
    EXPECT_EQ(Reg_ReadInteger(HKEY_CURRENT_USER, key.sub(L"Options\\ST_Exceptions"), L"NAGWARE"), 1);
    EXPECT_TRUE(Row(L"Nagware")->Data.isException);
    // The exception drops out of the unneeded count, from 2 to 1, but it keeps its bad rating and
    // gets the don't-change advice instead.
    EXPECT_EQ(page->Label_ST_Unneeded->Caption(), L"1");
    EXPECT_EQ(page->STView->FirstSelected(), Row(L"Nagware"));
    EXPECT_EQ(page->HTMLabel_Status->HTMLTextJoined().find(MESSAGE_ST_BEWERTUNG_BAD + L"<br>" +
                                                           MESSAGE_ST_ADVISE_DONT_CHANGE),
              0u);
    page->AdvPopupMenu_STPopup();
    EXPECT_TRUE(page->MenuItem_ST_RemoveException->Enabled);
    page->MenuItem_ST_RemoveException->Click();
    // Removing the exception deletes its value, and the entry counts as unneeded again.
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, key.sub(L"Options\\ST_Exceptions"), L"NAGWARE"));
    EXPECT_EQ(page->Label_ST_Unneeded->Caption(), L"2");
}

TEST_F(AutostartPage, TheDownloadReplacesTheDatabaseOnlyWhenItWorked) {
    FiveEntries();
    Database(";Acme Tools;ACMESYNC.EXE;x;5;1.0\r\n");
    Make();
    // Each download in this test gives up after 1.5 s.
    page->RatingHelper->DeadlineMs = 1500;
    struct Case {
        const char* what;
        zqtest::LoopbackHttpServer::Answer answer;
        bool automatic;
        // shown is the text the single error must contain. nullptr means no error may be shown at
        // all.
        const wchar_t* shown;  // part of the error, or null for none
    } cases[] = {
        {"server error", {500, "Internal Server Error", ""}, false, L"Code: 500<br>Reason: Internal Server Error"},
        {"no database", {200, "OK", "<html>\r\n"}, false, L"Code: 0<br>Reason: The rating database is damaged"},
        {"automatic", {500, "Internal Server Error", ""}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.Calls.clear();
        server.Set("/export/startup.dat", c.answer);
        if (c.automatic) {
            // With automatic download switched on, the starter timer downloads. Its failures are
            // not reported to the user.
            ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, host.PagePlaces.OptionsKey,
                                         settings::community::AutoDownloadStartup.Name, 1));
            page->VurnThreadTimer_StarterTimer();
        } else {
            page->VurnButton_DownloadDB->Click();
        }
        const auto errors = Calls(L"error: ");
        if (c.shown) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(Text_HtmlEscape(MESSAGE_ERROR_DOWNLOAD)), std::wstring::npos);
            EXPECT_NE(errors[0].find(c.shown), std::wstring::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty());
        }
        // A failed download leaves the old database byte for byte as it was. The day is not marked
        // as done, so the download can be tried again.
        EXPECT_EQ(zqtest::read_file(database()), ";Acme Tools;ACMESYNC.EXE;x;5;1.0\r\n");
        EXPECT_FALSE(page->RatingHelper->Download_DB_DoneForToday());
        EXPECT_TRUE(page->VurnButton_DownloadDB->Enabled()) << "may be tried again";
        EXPECT_FALSE(page->VurnButton_AbortDownload->Visible());
        EXPECT_EQ(Tree().RootNodeCount(), 5) << "read again afterwards";
        EXPECT_FLOAT_EQ(Row(L"Acme Sync")->Data.Community_Rating, 1.0f);
    }

    // The first line is not a rating line. The lower-case file name still joins with ACMESYNC.EXE.
    server.Set("/export/startup.dat", {200, "OK", "header line\r\n;Acme Tools;acmesync.exe;x;12;3.5\r\n"});
    page->VurnButton_DownloadDB->Click();
    EXPECT_TRUE(Calls(L"error: ").empty());
    EXPECT_TRUE(page->RatingHelper->Download_DB_DoneForToday());
    EXPECT_FALSE(page->VurnButton_DownloadDB->Enabled()) << "once a day";
    EXPECT_FLOAT_EQ(Row(L"Acme Sync")->Data.Community_Rating, 3.5f);
    EXPECT_EQ(Row(L"Acme Sync")->Data.Community_Votes, 12);
    // The temporary startup_new.dat is gone once the new database is in place.
    EXPECT_FALSE(File_Exists(dir / L"data\\startup_new.dat"));

    // Done today: the starter only reads.
    const size_t requests = server.Requests().size();
    host.Calls.clear();
    // Once today's download is done, the starter re-reads the entries without sending another
    // request.
    page->VurnThreadTimer_StarterTimer();
    EXPECT_EQ(server.Requests().size(), requests);
    EXPECT_EQ(Tree().RootNodeCount(), 5);
}

TEST_F(AutostartPage, TheStarterTimerReadsTheEntriesWhenTheDownloadIsOff) {
    FiveEntries();
    // Automatic download switched off, so the starter only reads.
    ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, host.PagePlaces.OptionsKey,
                                 settings::community::AutoDownloadStartup.Name, 0));
    Make(false);
    EXPECT_EQ(Tree().RootNodeCount(), 0);
    page->VurnThreadTimer_Starter->SetInterval(10);
    page->VurnThreadTimer_Starter->SetEnabled(true);
    // Waits up to about 5 s in 10 ms steps for the timer to fill the tree. The timer must switch
    // itself off after its one run.
    for (int i = 0; i < 500 && Tree().RootNodeCount() == 0; ++i) PumpMessagesFor(10);
    EXPECT_EQ(Tree().RootNodeCount(), 5);
    EXPECT_FALSE(page->VurnThreadTimer_Starter->Enabled());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AutostartPage, AVoteGoesOutEncodedAndTheAnswerIsShown) {
    FiveEntries();
    const std::string plainHash = AutoStart_FileMD5(Text_Upper(plain));
    Database(";Acme Tools;ACMESYNC.EXE;x;41;4.2\r\n");
    Make();
    std::vector<std::pair<std::wstring, uint32_t>> asked;
    // Stands in for the rating dialog. It records the entry name and the vote count it was shown,
    // and always answers rating 2.
    host.Rating = [&](const std::wstring& name, uint32_t votes) {
        asked.emplace_back(name, votes);
        return 2;
    };
    struct Case {
        const char* what;
        const wchar_t* entry;
        zqtest::LoopbackHttpServer::Answer answer;
        const wchar_t* shown;
    } cases[] = {
        {"taken", L"Acme Sync", {200, "OK", "200\r\n"}, L"info: "},
        {"voted before", L"Nagware", {200, "OK", " 300 "}, L"warning: "},
        {"server trouble", L"Nagware", {200, "OK", "500"}, L"error: "},
        {"unknown answer", L"Nagware", {200, "OK", "what"}, nullptr},
        {"failed", L"Nagware", {404, "Not Found", ""}, L"error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.Calls.clear();
        server.Set("/startup/", c.answer);
        Select(c.entry);
        page->VurnButton_Online->Click();
        std::vector<std::wstring> shown;
        for (const auto& call : host.Calls)
            if (call.rfind(L"info: ", 0) == 0 || call.rfind(L"warning: ", 0) == 0 || call.rfind(L"error: ", 0) == 0)
                shown.push_back(call);
        if (c.shown) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].rfind(c.shown, 0), 0u) << shown[0];
        } else {
            EXPECT_TRUE(shown.empty());
        }
        // A vote never leaves ratingfile.dat behind, whatever the reply was.
        EXPECT_FALSE(File_Exists(dir / L"data\\ratingfile.dat"));
    }
    EXPECT_EQ(Calls(L"error: ").back().find(L"error: " + Text_HtmlEscape(MESSAGE_RATINGDIALOG_ERROR) + L"<br>Code: 404"),
              0u);
    ASSERT_EQ(asked.size(), 5u);
    // The dialog is shown the vote count from the database, 41 for Acme Sync.
    EXPECT_EQ(asked[0], (std::pair<std::wstring, uint32_t>{L"Acme Sync", 41}));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    const std::string prefix = "/startup/?encoded=";
    ASSERT_EQ(requests[0].Target.rfind(prefix, 0), 0u) << requests[0].Target;
    // The vote is sent as "encoded=" followed by percent-encoded Base64 of "&*field=value" pairs
    // joined by CRLF, decoded here in reverse order.
    const std::string withCompany = DecodeBase64(PercentDecode(requests[0].Target.substr(prefix.size())));
    EXPECT_NE(withCompany.find("&*uniqueid=machine-1\r\n&*Version=7.00.10\r\n"), std::string::npos) << withCompany;
    EXPECT_NE(withCompany.find("&*exe_name=ACMESYNC.EXE\r\n&*company=Acme Tools\r\n&*filedesc=Acme Test Library\r\n"
                               "&*md5=&*Rating=2"),
              std::string::npos)
        << withCompany;
    const std::string withoutCompany = DecodeBase64(PercentDecode(requests[1].Target.substr(prefix.size())));
    // Without a company, the vote leaves company and description empty and identifies the program
    // by its path's MD5 instead.
    EXPECT_NE(withoutCompany.find("&*company=\r\n&*filedesc=\r\n&*md5=" + plainHash + "&*Rating=2"),
              std::string::npos)
        << withoutCompany;

    // Cancelled in the dialog: nothing goes out.
    host.Rating = [](const std::wstring&, uint32_t) { return RATING_DIALOG_CANCELLED; };
    page->VurnButton_Online->Click();
    EXPECT_EQ(server.Requests().size(), 5u);
}
