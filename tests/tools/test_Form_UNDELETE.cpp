// The undeleter page with the recording host over volumes of the tests' own engine (a
// library in the page's program folder that serves trees described in a text file): the
// drive dialog, the list and its counters, the filter, the recycle-bin search, restores
// into a scratch folder and the refusal to write to a drive being read; and its pictures.
#include "Form_UNDELETE.h"

#include "Form_UNDELETE_Drive.h"
#include "Form_UNDELETE_Target.h"
#include "ProjectMessages.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"
#include "view_Undeleter.h"
#include "vurn_disk.h"

#include "app/app_test_support.h"
#include "controls/controls_test_support.h"
#include "test_support.h"
#include "standins/volume_image_support.h"
#include "tools/undelete_fake_engine.h"

#include <gtest/gtest.h>

using namespace zq::ui;
using zqtest::TempDir;

namespace {

// Builds the undeleter page on a recording host whose program folder holds a test engine copied in
// as undelete.dll, reading volumes described in fake_volume.txt, which the tests write through
// Volume before Make. Tests call the page's handlers directly, and WithDialogs answers the drive
// and target dialogs from the drive and folder fields, an empty one cancelling, after the optional
// onDialog hook. Results come from the tree's UndeleteNode records, the total/visible/selected
// counters, the files written into the restore folder and the host's recorded calls.
// UndeletePageOnImage swaps the engine for the program's own undelete.dll over mapped disk images.
class UndeletePage : public ::testing::Test {
protected:
    zqtest::OverrideHKLM hklm;  // the statistics counters
    zqtest::UseDefaultSkin skin;
    zqtest::ScratchKey key;
    TempDir dir;
    zqtest::RecordingHost host;
    std::unique_ptr<TForm_UNDELETE> page;
    // What the dialogs answer: the drive ("" cancels) and the restore folder ("" cancels).
    std::wstring drive = L"Q:";
    std::wstring folder;
    std::function<void(Form&)> onDialog;
    int dialogs = 0;

    void SetUp() override {
        // Only OptionsKey and ProgramFolder are set here; the image fixtures later overwrite the
        // copied engine, which CopyFileW's FALSE allows.
        host.PagePlaces.OptionsKey = key.sub(L"Options");
        host.PagePlaces.ProgramFolder = dir / L"program";
        ::CreateDirectoryW(host.PagePlaces.ProgramFolder.c_str(), nullptr);
        ASSERT_TRUE(::CopyFileW((zqtest::test_dir() + L"\\fake_undelete.dll").c_str(),
                                (host.PagePlaces.ProgramFolder + L"\\undelete.dll").c_str(), FALSE));
        // The restore folder is only named; restores create it, and the same-drive test checks it
        // stays absent.
        folder = dir / L"restored";
    }
    void TearDown() override { page.reset(); }

    // Writes the volume description the engine reads from the program folder.
    void Volume(const std::string& lines) {
        ASSERT_TRUE(zqtest::write_file(host.PagePlaces.ProgramFolder + L"\\fake_volume.txt", lines));
    }
    // Drives are handed to the page before it is shown; an empty list leaves the listing to the
    // page, as the device-image test uses.
    void Make(std::vector<std::wstring> drives = {L"Q:", L"R:"}) {
        page = std::make_unique<TForm_UNDELETE>(host);
        page->Frameless = true;  // as the host panel shows it
        page->SetBounds(0, 0, 800, 560);
        page->SetDrives(drives);
        page->PlaceOffScreen();
        page->Show();
        // OnShow is run directly when set; the missing-engine and part-file tests check its
        // effects right after Make.
        if (page->OnShow) page->OnShow(page.get());
        // The tests start their searches themselves.
        page->VurnThreadTimer1->SetEnabled(false);
        // The context-check timer is stopped too, so neither timer runs between the test's steps.
        page->VurnThreadTimer_ContextCheck->SetEnabled(false);
        PumpMessagesFor(50);
    }
    // Runs a click of the page while the dialogs answer as set.
    void WithDialogs(const std::function<void()>& click) {
        // Every dialog is counted and passed to onDialog first, so a test can inspect or capture
        // it before the default answer below.
        zqtest::AnswerDialogs answer([this](Form& f) {
            ++dialogs;
            if (onDialog) onDialog(f);
            if (auto* d = dynamic_cast<TForm_UNDELETE_Drive*>(&f)) {
                const auto& items = d->DriveComboBoxEx1->Items;
                const auto it = std::find(items.begin(), items.end(), drive);
                // A drive not in the combo, the empty string included, aborts the dialog; the
                // cancel test gets its second dialog that way, without a search.
                if (it == items.end()) d->VurnButton_Abort->Click();
                else {
                    d->DriveComboBoxEx1->SetItemIndex(int(it - items.begin()));
                    d->VurnButton_Ok->Click();
                }
            } else if (auto* t = dynamic_cast<TForm_UNDELETE_Target*>(&f)) {
                // An empty folder aborts the restore dialog; otherwise the folder is typed and Ok
                // clicked.
                if (folder.empty()) t->VurnButton_Abort->Click();
                else {
                    t->Edit_TargetFolder->SetText(folder);
                    t->VurnButton_Ok->Click();
                }
            }
        });
        click();
    }
    void Search() {
        WithDialogs([this] { page->VurnButton_SearchClick(); });
    }
    void Restore() {
        WithDialogs([this] { page->VurnButton_UndeleteClick(); });
    }
    TVirtualDrawTree& Tree() const { return *page->VirtualDrawTree_Undeleter; }
    const UndeleteNode* RecordOf(PVirtualNode n) const { return *Tree().GetNodeData<UndeleteNode*>(n); }
    // Exact, case-sensitive path match over top-level rows; nullptr when no row holds it, which
    // the restore tests use to see restored rows leave.
    PVirtualNode NodeOf(const std::wstring& path) const {
        for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n))
            if (RecordOf(n)->FullPath == path) return n;
        return nullptr;
    }
    // A failed lookup ends only this helper. UpdateCounters is called so the selected counter
    // includes the new check before a test reads it.
    void Check(const std::wstring& path) {
        PVirtualNode n = NodeOf(path);
        ASSERT_NE(n, nullptr) << Text_ToAnsiCodePage(path);
        Tree().SetCheckState(n, TCheckState::csCheckedNormal);
        page->UpdateCounters();
    }
    std::vector<std::wstring> Calls(const std::wstring& prefix) const {
        std::vector<std::wstring> out;
        for (const auto& c : host.Calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // Reads as total/visible/selected; after a search of Q and two checks it is 8/8/2.
    std::wstring Counters() const {
        return page->Label_Status_Total->Caption() + L"/" + page->Label_Status_Visible->Caption() + L"/" +
               page->Label_Status_Selected->Caption();
    }
    void Picture(const std::wstring& name, HWND window = nullptr) {
        PumpMessagesFor(100);
        EXPECT_TRUE(testhooks::Capture(window ? window : page->Handle()).SaveToPng(zqtest::PagePicturePath(name)))
            << name;
    }

    // Each line gives kind, path, two number fields and content. D lines are listed by a search, E
    // lines are not (style.css never appears); content starting with * stands for that many
    // generated bytes, as FakeVolumeContent(3400000) for Beach.jpg, otherwise it is the file's
    // text. secret.key, the one line with a nonzero fourth field, is the one the page marks not
    // restorable. Q has 8 D lines, one under $Recycle.Bin; R has 2, one under RECYCLER.
    const std::string kVolumes = "D|Q:\\Users\\Anna\\Documents\\Report 2026.docx|1|0|*48213\n"
                                 "D|Q:\\Users\\Anna\\Documents\\Budget.xlsx|2|0|*20480\n"
                                 "D|Q:\\Users\\Anna\\Pictures\\Holiday\\Beach.jpg|1|0|*3400000\n"
                                 "D|Q:\\Users\\Anna\\Pictures\\Holiday\\Dunes.jpg|3|0|*2100000\n"
                                 "D|Q:\\Users\\Anna\\Desktop\\notes.txt|1|0|Call the garage on Monday.\n"
                                 "D|Q:\\Projects\\site\\index.html|4|0|*5120\n"
                                 "D|Q:\\Projects\\site\\secret.key|1|16384|*2048\n"
                                 "E|Q:\\Projects\\site\\style.css|1|0|*900\n"
                                 "D|Q:\\$Recycle.Bin\\S-1-5-21\\$RX1.pdf|1|0|*77000\n"
                                 "D|R:\\RECYCLER\\S-1\\Dc2.txt|1|0|recycled on R\n"
                                 "D|R:\\Data\\plain.txt|1|0|plain on R\n";
};

} // namespace

// Before any search the note panel is up, restore, stop and the filter are off, and there is no
// error, which would mean the engine failed to load.
TEST_F(UndeletePage, BeforeTheFirstSearchTheNoteCoversTheEmptyList) {
    Volume(kVolumes);
    Make();
    EXPECT_TRUE(page->Panel_NothingDoneYet->Visible());
    EXPECT_FALSE(page->VurnButton_Undelete->Enabled());
    EXPECT_FALSE(page->VurnButton_Stop->Enabled());
    EXPECT_FALSE(page->AdvDirectoryEdit_Filter->Enabled());
    EXPECT_TRUE(Calls(L"error: ").empty()) << "the engine loaded";
    Picture(L"TForm_UNDELETE");
}

// The drive dialog must offer exactly the drives given to Make; answered with Q:, the search lists
// Q's eight D lines, re-enables the filter, search and module switching and ends one long run on
// the host. Two checks then enable restore.
TEST_F(UndeletePage, TheSearchListsTheDeletedFilesOfTheChosenDrive) {
    Volume(kVolumes);
    Make();
    onDialog = [](Form& f) {
        if (auto* d = dynamic_cast<TForm_UNDELETE_Drive*>(&f)) {
            EXPECT_EQ(d->DriveComboBoxEx1->Items, (std::vector<std::wstring>{L"Q:", L"R:"}));
            PumpMessagesFor(100);
            EXPECT_TRUE(testhooks::CaptureFromScreen(d->Handle())
                            .SaveToPng(zqtest::PagePicturePath(L"TForm_UNDELETE_Drive")));
        }
    };
    Search();
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(page->Panel_NothingDoneYet->Visible());
    EXPECT_EQ(Tree().RootNodeCount(), 8) << "Q's deleted files, no existing one";
    EXPECT_EQ(NodeOf(L"Q:\\Projects\\site\\style.css"), nullptr);
    EXPECT_EQ(Counters(), L"8/8/0");
    EXPECT_TRUE(page->AdvDirectoryEdit_Filter->Enabled());
    EXPECT_TRUE(page->VurnButton_Search->Enabled());
    EXPECT_FALSE(page->VurnButton_Undelete->Enabled());
    EXPECT_TRUE(host.Modulwechsel_Enabled());
    EXPECT_EQ(host.LongRunsEnded, 1);
    Check(L"Q:\\Users\\Anna\\Documents\\Budget.xlsx");
    Check(L"Q:\\Users\\Anna\\Pictures\\Holiday\\Beach.jpg");
    EXPECT_EQ(Counters(), L"8/8/2");
    EXPECT_TRUE(page->VurnButton_Undelete->Enabled());
    Tree().SetSelected(NodeOf(L"Q:\\Users\\Anna\\Pictures\\Holiday\\Dunes.jpg"), true);
    Picture(L"TForm_UNDELETE_results");
}

TEST_F(UndeletePage, AnEncryptedFileTheImportCannotTakeIsShownSoAndCannotBeChosen) {
    // The engine of these tests builds no raw import, as undelete.dll does not.
    Volume(kVolumes);
    Make();
    Search();
    const std::wstring secret = L"Q:\\Projects\\site\\secret.key";
    PVirtualNode n = NodeOf(secret);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(RecordOf(n)->NotRestorable, MESSAGE_UNDELETER_NOTRESTORABLE_ENCRYPTED);
    // No check box, a condition column wide enough for the reason, and neither a toggle nor Mark
    // all checks it, so Mark all gives 7 of 8.
    EXPECT_EQ(Tree().CheckType(n), TCheckType::ctNone) << "no check box";
    EXPECT_GT(Tree().Header.Columns[ucolCondition].Width, 100) << "the reason has room";
    Tree().ToggleCheck(n);
    page->PopUp_MarkAll->Click();
    EXPECT_FALSE(RecordOf(n)->Checked);
    EXPECT_EQ(Counters(), L"8/8/7");
    Tree().ClearSelection();
    Tree().SetSelected(n, true);
    Picture(L"TForm_UNDELETE_notrestorable");
    // Chosen anyway (not through the list): the restore skips it with the reason.
    page->PopUp_MarkNone->Click();
    Check(L"Q:\\Users\\Anna\\Desktop\\notes.txt");
    // Forced into the checked set directly; the restore reports it as one error with reason and
    // path and a warning formatted with 1, the folder and 1, restores notes.txt and creates no
    // folder for it.
    const_cast<UndeleteNode*>(RecordOf(n))->Checked = true;
    page->UpdateCounters();
    host.Calls.clear();
    Restore();
    EXPECT_EQ(Calls(L"error: "), std::vector<std::wstring>{L"error: " + Text_HtmlEscape(MESSAGE_UNDELETER_NOTRESTORABLE_ENCRYPTED) +
                                                          L"<br>" + Text_HtmlEscape(secret)});
    EXPECT_EQ(Calls(L"warning: "),
              std::vector<std::wstring>{L"warning: " + Text_HtmlEscape(Msg_Format(MESSAGE_UNDELETER_DONE_SOMEERRORS_ONE,
                                                                                  {L"1", folder, L"1"}))});
    EXPECT_EQ(zqtest::read_file(folder + L"\\Users\\Anna\\Desktop\\notes.txt"), "Call the garage on Monday.");
    EXPECT_FALSE(File_Exists(folder + L"\\Projects\\site\\secret.key"));
    EXPECT_FALSE(Folder_Exists(folder + L"\\Projects")) << "not tried";
    EXPECT_NE(NodeOf(secret), nullptr);
}

// A second search whose drive dialog is cancelled keeps the eight rows and the one check.
TEST_F(UndeletePage, CancellingTheDriveDialogChangesNothing) {
    Volume(kVolumes);
    Make();
    Search();
    Check(L"Q:\\Users\\Anna\\Desktop\\notes.txt");
    const std::wstring before = Counters();
    drive.clear();
    Search();
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(Counters(), before);
    EXPECT_EQ(Tree().RootNodeCount(), 8);
}

// Filtering by a lower-case folder prefix keeps Beach and Dunes visible (8/2), while the hidden,
// checked index.html still counts: 8/2/1.
TEST_F(UndeletePage, TheFilterHidesOtherFoldersButTheCheckedCountStays) {
    Volume(kVolumes);
    Make();
    Search();
    Check(L"Q:\\Projects\\site\\index.html");
    page->AdvDirectoryEdit_Filter->SetText(L"q:\\users\\anna\\pictures\\");
    page->FilterChanged();
    EXPECT_EQ(Counters(), L"8/2/1");
    EXPECT_FALSE(Tree().IsVisible(NodeOf(L"Q:\\Projects\\site\\index.html")));
    EXPECT_TRUE(Tree().IsVisible(NodeOf(L"Q:\\Users\\Anna\\Pictures\\Holiday\\Beach.jpg")));
    // The menu's "as filter" takes the selected row's folder.
    Tree().ClearSelection();
    Tree().SetSelected(NodeOf(L"Q:\\Users\\Anna\\Pictures\\Holiday\\Beach.jpg"), true);
    // AdvPopupMenu_UndeletePopup prepares the menu; Set as filter then writes the selected row's
    // folder in its own case with a trailing backslash.
    page->AdvPopupMenu_UndeletePopup();
    EXPECT_TRUE(page->PopUp_SetAsFilter->Enabled);
    page->PopUp_SetAsFilter->Click();
    EXPECT_EQ(page->AdvDirectoryEdit_Filter->Text(), L"Q:\\Users\\Anna\\Pictures\\Holiday\\");
    // Mark all checks only the two visible rows: 1 + 2 = 3.
    page->PopUp_MarkAll->Click();
    EXPECT_EQ(Counters(), L"8/2/3") << "only the visible rows are checked";
}

// With R: as the dialog's answer, the recycle-bin search lists the recycled files of both Q and R,
// sorted so the check ignores order, and leaves SPECIAL_RECYCLER_MODE off.
TEST_F(UndeletePage, TheRecycleBinSearchCoversEveryDriveOfTheList) {
    Volume(kVolumes);
    Make();
    drive = L"R:";
    WithDialogs([this] { page->ButtonTestClick(); });
    std::vector<std::wstring> paths;
    for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n)) paths.push_back(RecordOf(n)->FullPath);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"Q:\\$Recycle.Bin\\S-1-5-21\\$RX1.pdf", L"R:\\RECYCLER\\S-1\\Dc2.txt"}));
    EXPECT_FALSE(page->SPECIAL_RECYCLER_MODE);
    // The next search is an ordinary one again.
    Search();
    EXPECT_EQ(Tree().RootNodeCount(), 2) << "R's deleted files";
}

// The target dialog counts two files; afterwards both files hold their content, their rows are
// gone (6/6/0), one info notice names 2 and the folder, and the folder is kept as
// LastTargetFolder.
TEST_F(UndeletePage, RestoredFilesHoldTheirBytesAndLeaveTheList) {
    Volume(kVolumes);
    Make();
    Search();
    Check(L"Q:\\Users\\Anna\\Desktop\\notes.txt");
    Check(L"Q:\\Users\\Anna\\Pictures\\Holiday\\Beach.jpg");
    host.Calls.clear();
    onDialog = [this](Form& f) {
        if (auto* t = dynamic_cast<TForm_UNDELETE_Target*>(&f)) {
            EXPECT_NE(t->Label_Files->Caption().find(L"2"), std::wstring::npos);
            t->Edit_TargetFolder->SetText(folder);
            PumpMessagesFor(100);
            EXPECT_TRUE(testhooks::CaptureFromScreen(t->Handle())
                            .SaveToPng(zqtest::PagePicturePath(L"TForm_UNDELETE_Target")));
        }
    };
    Restore();
    EXPECT_EQ(zqtest::read_file(folder + L"\\Users\\Anna\\Desktop\\notes.txt"), "Call the garage on Monday.");
    EXPECT_EQ(zqtest::read_file(folder + L"\\Users\\Anna\\Pictures\\Holiday\\Beach.jpg"), zqtest::FakeVolumeContent(3400000));
    EXPECT_EQ(Counters(), L"6/6/0");
    EXPECT_EQ(NodeOf(L"Q:\\Users\\Anna\\Desktop\\notes.txt"), nullptr);
    ASSERT_EQ(Calls(L"info: ").size(), 1u);
    EXPECT_EQ(Calls(L"info: ").front(),
              L"info: " + Text_HtmlEscape(Msg_Format(MESSAGE_UNDELETER_DONE_NOERRORS, {L"2", folder})));
    EXPECT_EQ(page->Undeleter->LastTargetFolder, folder);
    EXPECT_TRUE(host.Modulwechsel_Enabled());
}

// The restore dialog and the closing notice word one file in the singular.
TEST_F(UndeletePage, OneRestoredFileIsNamedInTheSingular) {
    Volume(kVolumes);
    Make();
    Search();
    // Each case carries its byte total: notes.txt's text is 26 characters, the pair sums 3,400,000
    // + 48,213. The texts are held by reference to the message globals.
    const struct {
        std::vector<std::wstring> files;
        uint64_t bytes;
        const std::wstring& dialog;
        const std::wstring& notice;
    } cases[] = {
        {{L"Q:\\Users\\Anna\\Desktop\\notes.txt"}, 26, MESSAGE_UNDELETER_RESTORE_FILES_ONE, MESSAGE_UNDELETER_DONE_NOERRORS_ONE},
        {{L"Q:\\Users\\Anna\\Pictures\\Holiday\\Beach.jpg", L"Q:\\Users\\Anna\\Documents\\Report 2026.docx"},
         3400000 + 48213, MESSAGE_UNDELETER_RESTORE_FILES, MESSAGE_UNDELETER_DONE_NOERRORS},
    };
    for (const auto& c : cases) {
        const std::wstring count = std::to_wstring(c.files.size());
        SCOPED_TRACE(Text_ToAnsiCodePage(count));
        // Each case restores into its own folder; the first case's row leaves the list once
        // restored, so its check does not carry into the second.
        folder = dir / (L"restored" + count);
        for (const auto& f : c.files) Check(f);
        std::wstring caption;
        onDialog = [&](Form& f) {
            if (auto* t = dynamic_cast<TForm_UNDELETE_Target*>(&f)) {
                caption = t->Label_Files->Caption();
                if (c.files.size() == 1) {
                    PumpMessagesFor(100);
                    EXPECT_TRUE(testhooks::CaptureFromScreen(t->Handle())
                                    .SaveToPng(zqtest::PagePicturePath(L"TForm_UNDELETE_Target_one")));
                }
            }
        };
        host.Calls.clear();
        Restore();
        // The caption is formatted with the count and Undelete_SelectedSizeText of the bytes, the
        // notice with the count and the folder.
        EXPECT_EQ(caption, Msg_Format(c.dialog, {count, Undelete_SelectedSizeText(c.bytes)}));
        EXPECT_EQ(Calls(L"info: "), std::vector<std::wstring>{L"info: " + Text_HtmlEscape(Msg_Format(c.notice, {count, folder}))});
    }
}

TEST_F(UndeletePage, ARestoreOntoADriveBeingReadIsRefusedBeforeAnythingIsWritten) {
    // The scratch folder's own drive holds deleted files too.
    const std::wstring letter = folder.substr(0, 1);
    // Two deleted files: one on the scratch folder's own drive, one on Q.
    Volume("D|" + Text_ToAnsiCodePage(letter) + ":\\Old\\here.txt|1|0|here\nD|Q:\\there.txt|1|0|there\n");
    Make({letter + L":", L"Q:"});
    drive = letter + L":";
    Search();
    Check(letter + L":\\Old\\here.txt");
    host.Calls.clear();
    // Refused with one warning, matched on the message's first 40 characters; the folder never
    // appears and the row stays checked (1/1/1).
    Restore();
    ASSERT_EQ(Calls(L"warning: ").size(), 1u);
    EXPECT_NE(Calls(L"warning: ").front().find(Text_HtmlEscape(MESSAGE_UNDELETER_SAMEDRIVE_REFUSED.substr(0, 40))),
              std::wstring::npos);
    EXPECT_FALSE(Folder_Exists(folder));
    EXPECT_EQ(Counters(), L"1/1/1");
}

// A file already sits at the target path and host.Answer 7 declines replacing it: it keeps its
// content, the host was asked once naming notes.txt, and the row stays checked (8/8/1).
TEST_F(UndeletePage, DecliningToReplaceAFileKeepsItsRowAndCountsNothing) {
    Volume(kVolumes);
    Make();
    Search();
    Check(L"Q:\\Users\\Anna\\Desktop\\notes.txt");
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((folder + L"\\Users").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((folder + L"\\Users\\Anna").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((folder + L"\\Users\\Anna\\Desktop").c_str(), nullptr));
    ASSERT_TRUE(zqtest::write_file(folder + L"\\Users\\Anna\\Desktop\\notes.txt", "mine"));
    host.Answer = 7;
    host.Calls.clear();
    Restore();
    ASSERT_EQ(Calls(L"ask: ").size(), 1u);
    EXPECT_NE(Calls(L"ask: ").front().find(L"notes.txt"), std::wstring::npos);
    EXPECT_EQ(zqtest::read_file(folder + L"\\Users\\Anna\\Desktop\\notes.txt"), "mine");
    EXPECT_EQ(Counters(), L"8/8/1");
}

TEST_F(UndeletePage, WhenThePageOpensThePartFilesOfAnEndedRestoreGo) {
    // What a restore left when its process was ended while it wrote: its recorded part
    // file. Beside it a restored file and a file of the same form that no restore recorded.
    const std::wstring journal = host.PagePlaces.OptionsKey + L"\\Undeleter_PartFiles";
    const std::wstring part = folder + L"\\Users\\notes.txt.4242.part";
    const std::wstring others[] = {folder + L"\\Users\\notes.txt", folder + L"\\Users\\other.txt.4242.part"};
    zqtest::make_dirs(folder + L"\\Users");
    for (const auto& f : {part, others[0], others[1]}) ASSERT_TRUE(zqtest::write_file(f, "part"));
    ASSERT_TRUE(Reg_WriteString(host.PagePlaces.OptionsRoot, journal, part, folder + L"\\"));
    Volume(kVolumes);
    Make();
    // Opening the page removes only the recorded part file and empties the journal; the unrecorded
    // .part file and the restored file stay.
    EXPECT_FALSE(File_Exists(part));
    for (const auto& f : others) EXPECT_TRUE(File_Exists(f)) << Text_ToAnsiCodePage(f);
    EXPECT_EQ(Reg_GetValueCount(host.PagePlaces.OptionsRoot, journal), 0u);
}

// With no undelete.dll in the program folder, Make reports one error with this exact text, and a
// search lists nothing and gives no info notice.
TEST_F(UndeletePage, WithoutTheEngineThePageSaysSoAndSearchesNothing) {
    ::DeleteFileW((host.PagePlaces.ProgramFolder + L"\\undelete.dll").c_str());
    Make();
    EXPECT_EQ(Calls(L"error: "), std::vector<std::wstring>{L"error: Error loading Undelete-DLL! Handle=0 ?"});
    Search();
    EXPECT_EQ(Tree().RootNodeCount(), 0);
    EXPECT_TRUE(Calls(L"info: ").empty());
}

// ---------------------------------------------------------------- real volumes

namespace {

// The page over disk images the tests made (deleted with mtools or through an NTFS
// mount), linked as drives and read by the program's own undelete.dll.
class UndeletePageOnImage : public UndeletePage, public ::testing::WithParamInterface<const char*> {
protected:
    // Runs the base SetUp, then overwrites the copied test engine with the program's own
    // undelete.dll from the output folder.
    void SetUp() override {
        UndeletePage::SetUp();
        ASSERT_TRUE(::CopyFileW((zqtest::OutDir() + L"\\undelete.dll").c_str(),
                                (host.PagePlaces.ProgramFolder + L"\\undelete.dll").c_str(), FALSE));
    }
};

} // namespace

// A missing or unmappable image skips the test. The root's first two characters, letter and colon,
// are both handed to Make and answered in the drive dialog.
TEST_P(UndeletePageOnImage, TheDeletedFilesAreListedAndRestoredByteForByte) {
    zqtest::MappedImage image(GetParam());
    if (!image.ok()) GTEST_SKIP() << image.reason();
    const std::wstring root = image.root();
    Make({root.substr(0, 2)});
    drive = root.substr(0, 2);
    Search();
    // Each deleted file of the image must be listed with its size; reused ones rank worse than
    // ucGood and stay unchecked, the rest are good, checked and restored.
    const auto deleted = zqtest::volume_image_list(GetParam(), "deleted");
    ASSERT_FALSE(deleted.empty());
    EXPECT_EQ(Tree().RootNodeCount(), int(deleted.size()));
    std::vector<const zqtest::ListedFile*> good;
    for (const auto& l : deleted) {
        SCOPED_TRACE(Text_ToAnsiCodePage(l.path));
        PVirtualNode n = NodeOf(root + l.path);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(RecordOf(n)->Size, uint64_t(l.size));
        if (l.condition == L"reused") {
            // Its clusters hold another file now: the list does not call it good.
            EXPECT_GT(RecordOf(n)->Condition, ucGood);
            continue;
        }
        EXPECT_EQ(RecordOf(n)->Condition, ucGood);
        Check(root + l.path);
        good.push_back(&l);
    }
    Picture(std::wstring(L"TForm_UNDELETE_") + Text_FromAnsiCodePage(GetParam()));
    host.Calls.clear();
    Restore();
    EXPECT_EQ(Calls(L"info: ").size(), 1u) << (host.Calls.empty() ? "" : Text_ToAnsiCodePage(host.Calls.back()));
    // Each good file's restored bytes must equal its original, and only the reused rows may
    // remain.
    for (const auto* l : good)
        EXPECT_EQ(zqtest::read_file(folder + L"\\" + l->path), zqtest::read_file(l->original)) << Text_ToAnsiCodePage(l->path);
    EXPECT_EQ(Tree().RootNodeCount(), int(deleted.size() - good.size())) << "restored rows leave the list";
}

INSTANTIATE_TEST_SUITE_P(Images, UndeletePageOnImage, ::testing::Values("fat12", "fat16", "fat32", "ntfs"));

// Uses the base fixture, so it copies the program's undelete.dll itself.
TEST_F(UndeletePage, AnImageMappedAsADeviceAloneIsOfferedAndScanned) {
    ASSERT_TRUE(::CopyFileW((zqtest::OutDir() + L"\\undelete.dll").c_str(),
                            (host.PagePlaces.ProgramFolder + L"\\undelete.dll").c_str(), FALSE));
    zqtest::MappedImage image("ntfs");
    if (!image.ok()) GTEST_SKIP() << image.reason();
    const std::wstring root = image.root();
    const std::wstring letter = root.substr(0, 2);
    // Wine gives such a drive no type: the system's list alone leaves it out.
    EXPECT_EQ(::GetDriveTypeW(root.c_str()), UINT(DRIVE_NO_ROOT_DIR));
    Make({});  // the page lists the drives itself
    // The page's own drive list must include the image's letter although the system reports no
    // root directory for it.
    const auto drives = page->Drives();
    EXPECT_NE(std::find(drives.begin(), drives.end(), letter), drives.end()) << Text_ToAnsiCodePage(letter);
    drive = letter;
    // The hook picks the letter and takes the picture; WithDialogs then chooses the letter again
    // and clicks Ok.
    onDialog = [&](Form& f) {
        if (auto* d = dynamic_cast<TForm_UNDELETE_Drive*>(&f)) {
            const auto& items = d->DriveComboBoxEx1->Items;
            d->DriveComboBoxEx1->SetItemIndex(int(std::find(items.begin(), items.end(), letter) - items.begin()));
            PumpMessagesFor(100);
            EXPECT_TRUE(testhooks::CaptureFromScreen(d->Handle())
                            .SaveToPng(zqtest::PagePicturePath(L"TForm_UNDELETE_Drive_image")));
        }
    };
    host.Calls.clear();
    Search();
    // No warning means the drive opened; every deleted file of the image must then be listed.
    EXPECT_TRUE(Calls(L"warning: ").empty()) << "the drive opened";
    const auto deleted = zqtest::volume_image_list("ntfs", "deleted");
    ASSERT_FALSE(deleted.empty());
    EXPECT_EQ(Tree().RootNodeCount(), int(deleted.size()));
    for (const auto& l : deleted) EXPECT_NE(NodeOf(root + l.path), nullptr) << Text_ToAnsiCodePage(l.path);
    Picture(L"TForm_UNDELETE_image_device");
}
