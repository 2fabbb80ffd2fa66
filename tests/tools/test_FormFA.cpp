// The file associations page with the recording host over scratch user and machine
// classes: reading, the category, state and search filters, type-ahead, the edit dialog,
// removal and its reversal, applying after a backup, and the pictures.
#include "FormFA.h"

#include "FormFA_Edit.h"
#include "ProjectMessages.h"
#include "settings_FileAssociations.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"
#include "vurn_disk.h"

#include "app/app_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace zq::ui;
using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// The members are built in the order declared: the machine-key redirect comes first, and dir is
// declared before folder and tool, whose initialisers use it.
class FileAssociationsPage : public ::testing::Test {
protected:
    zqtest::OverrideHKLM hklm;  // the statistics counters of the backup writer
    zqtest::UseDefaultSkin skin;
    ScratchKey key;
    TempDir dir;
    zqtest::RecordingHost host;
    std::wstring folder = dir / L"Backups";
    std::wstring tool = dir / L"viewer.exe";
    std::unique_ptr<TForm_FA> page;

    // The viewer exists as a two-byte file, so every command that names it counts as working. .old
    // names a program that is not there, which makes it the one broken type, and .exe is written
    // but never listed.
    void SetUp() override {
        host.PagePlaces.BackupsFolder = folder;
        host.PagePlaces.OptionsKey = key.sub(L"Options");
        ASSERT_TRUE(zqtest::write_file(tool, "MZ"));
        const std::wstring command = L"\"" + tool + L"\" \"%1\"";
        Type(L".bmp", L"Paint.Picture", L"Bitmap Image", command);
        Type(L".png", L"pngfile", L"PNG Image", command);
        Type(L".mp3", L"mp3file", L"MP3 Audio", command);
        Type(L".mp4", L"mp4file", L"MP4 Video", command);
        Type(L".3gp", L"3gpfile", L"3GP Video", command);
        Type(L".txt", L"txtfile", L"Text Document (MP3 playlists too)", command);
        Type(L".old", L"oldfile", L"Old Viewer Document", L"\"C:\\Tools\\gone.exe\" \"%1\"");
        Type(L".exe", L"exefile", L"Application", L"\"%1\" %*");
    }
    void TearDown() override { page.reset(); }

    // Writes the extension, type and open-command keys under the scratch machine classes. An
    // ASSERT failing in this void helper returns only from the helper, not from the test.
    void Type(const std::wstring& ext, const std::wstring& progId, const std::wstring& description,
              const std::wstring& command) {
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"Machine\\" + ext), L"", progId));
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"Machine\\" + progId), L"", description));
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"Machine\\" + progId + L"\\shell\\open\\command"),
                                    L"", command));
    }
    // Reads the registry itself rather than the page's record, so it shows what Apply actually
    // wrote.
    std::wstring CommandOf(const std::wstring& progId) const {
        return Reg_ReadString(HKEY_CURRENT_USER, key.sub(L"Machine\\" + progId + L"\\shell\\open\\command"), L"");
    }

    // The page as the host shows it, with the engine on the scratch classes before the first read.
    void Make() {
        page = std::make_unique<TForm_FA>(host);
        // The starter timer is switched off and StarterTick is called directly, so the first read
        // runs only after the places below point at the scratch classes.
        page->VurnThreadTimer_Starter->SetEnabled(false);
        TFileAssociator::Places& places = page->FA->GetPlaces();
        places.User = {HKEY_CURRENT_USER, key.sub(L"User")};
        places.Machine = {HKEY_CURRENT_USER, key.sub(L"Machine")};
        page->Frameless = true;
        page->SetBounds(0, 0, 800, 560);
        page->PlaceOffScreen();
        page->Show();
        page->StarterTick();
        PumpMessagesFor(50);
    }
    TVirtualDrawTree& Tree() const { return *page->VirtualDrawTree_FA; }
    // Each node's data is a pointer to its record, not the record itself.
    const FileAssociationNode* RecordOf(PVirtualNode n) const { return *Tree().GetNodeData<FileAssociationNode*>(n); }
    PVirtualNode NodeOf(const std::wstring& name) const {
        // Searches only the top-level siblings and gives nullptr when no record has that name.
        for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n))
            if (RecordOf(n)->Name == name) return n;
        return nullptr;
    }
    // Lists the visible names in tree order, each followed by a space, so the expected strings end
    // with a space and an empty list gives "".
    std::wstring Visible() const {
        std::wstring names;
        for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n))
            if (Tree().IsVisible(n)) names += RecordOf(n)->Name + L" ";
        return names;
    }
    void Select(std::initializer_list<const wchar_t*> names) {
        Tree().ClearSelection();
        for (const wchar_t* name : names) Tree().SetSelected(NodeOf(name), true);
        // Refreshes the status text and buttons as a user's click would.
        page->SelectionDisplay();
    }
    void Category(int index) {
        page->ComboBoxEx_Filter->SetItemIndex(index);
        page->ApplyFilter();
    }
    void Picture(const std::wstring& name, HWND window) {
        // Pumping first lets pending paints reach the window before it is captured.
        PumpMessagesFor(100);
        EXPECT_TRUE(testhooks::Capture(window).SaveToPng(zqtest::PagePicturePath(name))) << name;
    }
    std::wstring Status() const { return page->HTMLabel_Status->HTMLTextJoined(); }
};

} // namespace

TEST_F(FileAssociationsPage, ReadsEveryExtensionAndCountsTheBrokenOnes) {
    Make();
    // Eight types are written but seven are listed; .old is the only one counted as broken.
    EXPECT_EQ(Visible(), L"3gp bmp mp3 mp4 old png txt ") << ".exe is never listed";
    EXPECT_EQ(page->Label_FA_Total->Caption(), L"7");
    EXPECT_EQ(page->Label_FA_Defekt->Caption(), L"1");
    EXPECT_EQ(page->Label_FA_Changes->Caption(), L"0");
    EXPECT_TRUE(page->VurnButton_Refresh->Enabled());
    EXPECT_FALSE(page->VurnButton_Apply->Enabled());
    EXPECT_FALSE(page->VurnButton_Edit->Enabled());
    EXPECT_EQ(Status(), MESSAGEHTML_FA_PLEASESELECT);
    EXPECT_EQ(page->ComboBoxEx_Filter->Items.size(), 8u);

    Select({L"old"});
    EXPECT_NE(Status().find(MESSAGEHTML_FA_SELECTEDINFO_MISSINGEXE), std::wstring::npos) << Status();
    EXPECT_TRUE(page->VurnButton_Edit->Enabled());
    EXPECT_FALSE(page->VurnButton_Reverse->Enabled());
    Select({L"mp3"});
    EXPECT_NE(Status().find(L"<b>.mp3</b>"), std::wstring::npos) << Status();
    EXPECT_NE(Status().find(L"<b>viewer.exe</b>"), std::wstring::npos) << Status();
    Select({L"mp3", L"bmp"});
    // With more than one row selected, the status shows only their count and editing is switched
    // off.
    EXPECT_EQ(Status(), Msg_Format(MESSAGEHTML_FA_MULTISELECT, {L"2"}));
    EXPECT_FALSE(page->VurnButton_Edit->Enabled());
    EXPECT_TRUE(page->VurnButton_Delete->Enabled());
    Select({L"old"});
    Picture(L"TForm_FA", page->Handle());
}

TEST_F(FileAssociationsPage, CategoriesStatesAndTheSearchTextFilterTheList) {
    // The spaces around the entries do not matter: the user category later shows exactly old and
    // txt.
    ASSERT_TRUE(settings::file_associations::Own.Write(host.PagePlaces.OptionsRoot, host.PagePlaces.OptionsKey,
                                                       L" txt , old"));
    Make();
    Category(TForm_FA::fcPictures);
    EXPECT_EQ(Visible(), L"bmp png ");
    Category(TForm_FA::fcVideo);
    EXPECT_EQ(Visible(), L"3gp mp4 ");
    Category(TForm_FA::fcUser);
    EXPECT_EQ(Visible(), L"old txt ");
    Category(TForm_FA::fcDefective);
    EXPECT_EQ(Visible(), L"old ");
    Category(TForm_FA::fcChanged);
    EXPECT_EQ(Visible(), L"");
    Category(TForm_FA::fcAll);
    Select({L"png"});
    // Removing png marks it as changed, which is what makes it the only entry in the changed
    // category.
    page->VurnButton_Delete->Click();
    Category(TForm_FA::fcChanged);
    EXPECT_EQ(Visible(), L"png ");

    Category(TForm_FA::fcAll);
    Select({L"bmp"});
    page->CurvyEdit_Filter->SetText(L"mp3");
    page->ApplyFilter();
    // txt shows because its description contains "MP3" in a different case.
    EXPECT_EQ(Visible(), L"mp3 txt ") << "extension or description, any case";
    EXPECT_EQ(Tree().GetFirstSelected(), nullptr) << "a hidden selection goes";
    EXPECT_EQ(Status(), MESSAGEHTML_FA_PLEASESELECT);

    // The options' lists are read again after the options dialog.
    page->CurvyEdit_Filter->SetText(L"");
    Category(TForm_FA::fcUser);
    EXPECT_EQ(Visible(), L"old txt ");
    // The list is rewritten underneath the page, and OptionsChanged makes it read the list again.
    ASSERT_TRUE(settings::file_associations::Own.Write(host.PagePlaces.OptionsRoot, host.PagePlaces.OptionsKey, L"mp4"));
    page->OptionsChanged();
    EXPECT_EQ(Visible(), L"mp4 ");
}

TEST_F(FileAssociationsPage, TypedCharactersSelectByPrefix) {
    Make();
    Tree().SetFocus();
    ::SendMessageW(Tree().Handle(), WM_CHAR, L'm', 1);
    ::SendMessageW(Tree().Handle(), WM_CHAR, L'p', 1);
    ASSERT_NE(Tree().GetFirstSelected(), nullptr);
    // "mp" matches mp3 before mp4 because the rows are in sorted order.
    EXPECT_EQ(RecordOf(Tree().GetFirstSelected())->Name, L"mp3");
    EXPECT_EQ(Tree().SelectedCount(), 1);
    EXPECT_TRUE(page->VurnButton_Edit->Enabled()) << "the selection is shown";
    // A second without a key ends the prefix.
    const DWORD start = ::GetTickCount();
    while (!page->FA->TypeAheadText.empty() && ::GetTickCount() - start < 20000) PumpMessagesFor(20);
    EXPECT_EQ(page->FA->TypeAheadText, L"");
    ::SendMessageW(Tree().Handle(), WM_CHAR, L'3', 1);
    // After the pause, "3" starts a new prefix instead of extending "mp".
    EXPECT_EQ(RecordOf(Tree().GetFirstSelected())->Name, L"3gp");
}

TEST_F(FileAssociationsPage, EditRemoveAndReverseKeepTheChangesCounted) {
    Make();
    Select({L"old"});
    bool pictured = false;
    const std::wstring fixed = L"\"" + tool + L"\" \"%1\"";
    {
        // The answering callback runs on each edit dialog this block opens; the pictured flag
        // keeps the capture to the first one.
        zqtest::AnswerDialogs answer([&](Form& f) {
            auto& dialog = dynamic_cast<TForm_FA_Edit&>(f);
            EXPECT_EQ(dialog.Label_Endung->Caption(), L".old");
            EXPECT_EQ(dialog.Label_Format->Caption(), L"Old Viewer Document");
            EXPECT_EQ(dialog.Edit_Command->Text(), L"\"C:\\Tools\\gone.exe\" \"%1\"");
            if (!pictured) {
                Picture(L"TForm_FA_Edit", dialog.Handle());
                pictured = true;
            }
            dialog.Edit_Command->SetText(fixed);
            testhooks::Click(*dialog.Button_Ok);
        });
        page->VurnButton_Edit->Click();
    }
    // The reference is held across the later edits, removal and reversal and is checked after each
    // of them.
    const FileAssociationNode& old = *RecordOf(NodeOf(L"old"));
    EXPECT_EQ(old.Command, fixed);
    EXPECT_EQ(page->FA->ChangeCount, 1);
    EXPECT_EQ(page->Label_FA_Changes->Caption(), L"1");
    EXPECT_TRUE(page->VurnButton_Apply->Enabled());
    EXPECT_TRUE(page->VurnButton_Reverse->Enabled());
    EXPECT_EQ(Status(), MESSAGEHTML_FA_SELECTEDINFO_CHANGED_BM15);

    // Ok with the texts as they are changes nothing.
    {
        zqtest::AnswerDialogs answer([](Form& f) { testhooks::Click(*dynamic_cast<TForm_FA_Edit&>(f).Button_Ok); });
        page->VurnButton_Edit->Click();
    }
    EXPECT_EQ(page->FA->ChangeCount, 1);
    // Cancel changes nothing either.
    {
        zqtest::AnswerDialogs answer([](Form& f) {
            auto& dialog = dynamic_cast<TForm_FA_Edit&>(f);
            dialog.Edit_Command->SetText(L"other.exe");
            testhooks::Click(*dialog.Button_Cancel);
        });
        page->VurnButton_Edit->Click();
    }
    EXPECT_EQ(old.Command, fixed);

    // Removal of a changed node counts once; its reversal puts everything back.
    page->VurnButton_Delete->Click();
    EXPECT_TRUE(old.RemoveMark);
    // The node was already counted as changed by the edit, so marking it for removal leaves the
    // count at 1.
    EXPECT_EQ(page->FA->ChangeCount, 1);
    EXPECT_FALSE(page->VurnButton_Edit->Enabled());
    EXPECT_EQ(Status(), MESSAGEHTML_FA_SELECTEDINFO_REMOVE_BM15);
    Select({L"png"});
    page->VurnButton_Delete->Click();
    EXPECT_EQ(page->FA->ChangeCount, 2);
    Select({L"old", L"png"});
    // Reversing both rows clears the removal marks and restores the command as it was read.
    page->VurnButton_Reverse->Click();
    EXPECT_EQ(page->FA->ChangeCount, 0);
    EXPECT_FALSE(old.RemoveMark);
    EXPECT_EQ(old.Command, L"\"C:\\Tools\\gone.exe\" \"%1\"");
    EXPECT_FALSE(page->VurnButton_Apply->Enabled());
}

TEST_F(FileAssociationsPage, ApplyBacksUpWritesAndReadsAgain) {
    // A type whose icon key no .reg line can name: it cannot be backed up, so not changed.
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(L"Machine\\mp4file\\DefaultIcon\\odd\nname"), L"", L"x"));
    Make();
    const std::wstring fixed = L"\"" + tool + L"\" /open \"%1\"";
    for (const wchar_t* name : {L"old", L"mp4"}) {
        Select({name});
        zqtest::AnswerDialogs answer([&](Form& f) {
            auto& dialog = dynamic_cast<TForm_FA_Edit&>(f);
            dialog.Edit_Command->SetText(fixed);
            testhooks::Click(*dialog.Button_Ok);
        });
        page->VurnButton_Edit->Click();
    }
    ASSERT_EQ(page->FA->ChangeCount, 2);

    // 7 and 6 are the message box answers for No and Yes. With No, nothing is written.
    host.Answer = 7;  // no
    page->VurnButton_Apply->Click();
    EXPECT_EQ(CommandOf(L"oldfile"), L"\"C:\\Tools\\gone.exe\" \"%1\"");

    host.Calls.clear();
    host.Answer = 6;
    page->VurnButton_Apply->Click();
    ASSERT_FALSE(host.Calls.empty());
    // The first call asks for confirmation with the number of pending changes, here 2.
    EXPECT_EQ(host.Calls.front(), L"ask: " + Text_HtmlEscape(Msg_Format(MESSAGE_FA_SURETOAPPLY, {L"2"})));
    EXPECT_NE(std::find(host.Calls.begin(), host.Calls.end(),
                        L"warning: " + Msg_Format(MESSAGEHTML_FA_UNABLE_TO_WRITE_ONE, {L"1"})),
              host.Calls.end());
    EXPECT_EQ(CommandOf(L"oldfile"), fixed);
    // mp4 keeps its old command, matching the warning that one type could not be written.
    EXPECT_EQ(CommandOf(L"mp4file"), L"\"" + tool + L"\" \"%1\"");
    std::vector<std::wstring> backups;
    Folder_FindFiles(folder, L"FA_*.reg", backups);
    // One backup file is written per apply that goes ahead.
    EXPECT_EQ(backups.size(), 1u);
    // Read again: nothing pending, nothing broken.
    EXPECT_EQ(page->FA->ChangeCount, 0);
    // .old now points at the viewer that exists, so after the new read nothing is broken.
    EXPECT_EQ(page->Label_FA_Defekt->Caption(), L"0");
    EXPECT_FALSE(page->VurnButton_Apply->Enabled());
}
