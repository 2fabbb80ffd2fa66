// The drive cleaner page with the recording host over scratch places: definitions of its
// own in a scratch program folder whose types point at a temp-folder fixture, its scan,
// category and search filters, summary, deletion of the checked files only, report and
// exceptions, and its pictures.
#include "FormDC.h"
#include "FormIC.h"
#include "FormRC.h"

#include "HTMLabel.h"
#include "ProjectMessages.h"
#include "SkinAll.h"
#include "global.h"
#include "text_helpers.h"
#include "ui_gdi.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"
#include "win_handles.h"

#include "app/app_test_support.h"
#include "dc_test_support.h"
#include "link_test_support.h"
#include "summary_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

using namespace zq::ui;
using zqtest::ScratchKey;
using zqtest::TempDir;
using zqtest::touch;

namespace {

namespace dcset = settings::drive_cleaner;

std::string Ansi(const std::wstring& text) { return Text_ToAnsiCodePage(text); }

class DcPage : public ::testing::Test {
protected:
    zqtest::OverrideHKLM hklm;  // the statistics counters
    zqtest::UseDefaultSkin skin;
    ScratchKey key;
    TempDir dir;
    zqtest::RecordingHost host;
    std::unique_ptr<TForm_DC> page;

    std::wstring program() const { return dir / L"program"; }
    std::wstring temp() const { return dir / L"fixture\\temp"; }
    std::wstring dumps() const { return dir / L"fixture\\dumps"; }
    std::wstring other() const { return dir / L"fixture\\other"; }
    const std::wstring& options() const { return host.PagePlaces.OptionsKey; }

    void SetUp() override {
        host.PagePlaces.OptionsKey = key.sub(L"Options");
        host.PagePlaces.ProgramFolder = program();
        zqtest::make_dirs(program() + L"\\data");
        // Three types: two the program names itself, one of the definitions' own name. (The
        // temporary files' type would add the real temp folder.)
        const std::string ini = "[ThisINI]\r\nMinVersion=10\r\n\r\n"
                                "[Error reports]\r\nID=20\r\nTranslate=1\r\nDir1=" + Ansi(temp()) +
                                "\r\nFilter1=*.tmp\r\nRecurse1=1\r\n\r\n"
                                "[Memory dumps]\r\nID=8\r\nTranslate=1\r\nDir1=" + Ansi(dumps()) +
                                "\r\nFilter1=*.dmp\r\nRecurse1=0\r\n\r\n"
                                "[Contoso Viewer]\r\nID=30\r\nDir1=" + Ansi(other()) +
                                "\r\nFilter1=*.*\r\nRecurse1=1\r\n";
        ASSERT_TRUE(zqtest::write_file(program() + L"\\data\\dc.ini", ini));
        // Files are tested for use at deletion only; the profiles of others stay out.
        ASSERT_TRUE(dcset::CheckInUse.Write(HKEY_CURRENT_USER, options(), L"RadioButton_DC_CheckInUse_Never"));
        ASSERT_TRUE(dcset::MultiUser.Write(HKEY_CURRENT_USER, options(), false));
        touch(temp() + L"\\a.tmp", "12345");
        touch(temp() + L"\\sub\\adobe_b.tmp", "1234567890");
        touch(dumps() + L"\\c.dmp", "123");
        touch(other() + L"\\Adobe\\x.log", "12");
        touch(other() + L"\\y.txt", "1");
    }
    void TearDown() override { page.reset(); }

    // The automatic scan is left to the test that waits for it.
    void Make(bool autoStart = false) {
        page = std::make_unique<TForm_DC>(host);
        page->AutoStartSearch = autoStart;
        page->Frameless = true;  // as the host panel shows it
        page->SetBounds(0, 0, 853, 600);
        page->PlaceOffScreen();
        page->Show();
        PumpMessagesFor(30);
    }
    // A page that has scanned once (the automatic start is not waited for).
    void MakeScanned() {
        Make();
        page->VurnButton_Search->Click();
        ASSERT_TRUE(page->SEARCH_COMPLETE);
    }
    TVirtualDrawTree& Tree() const { return *page->VirtualDrawTree_DC; }
    const TTreeData_DC_File* RecordOf(PVirtualNode n) const { return *Tree().GetNodeData<TTreeData_DC_File*>(n); }
    PVirtualNode NodeOf(const std::wstring& path) const {
        for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n))
            if (Text_Upper(RecordOf(n)->FullPath) == Text_Upper(path)) return n;
        return nullptr;
    }
    std::vector<std::wstring> VisiblePaths() const {
        std::vector<std::wstring> paths;
        for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n))
            if (Tree().IsVisible(n)) paths.push_back(RecordOf(n)->FullPath);
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    void Select(std::initializer_list<std::wstring> paths) {
        Tree().ClearSelection();
        for (const auto& p : paths) Tree().SetSelected(NodeOf(p), true);
    }
    void Picture(const std::wstring& name) {
        PumpMessagesFor(100);
        EXPECT_TRUE(testhooks::Capture(page->Handle()).SaveToPng(zqtest::PagePicturePath(name))) << name;
    }
    TVurnUnicodeSTButton& Button(int number) const { return *page->VurnUnicodeSTButton_Navi[std::size_t(number)]; }
    const std::wstring& Status() const { return page->HTMLabel_Status->HTMLText().front(); }
};

} // namespace

TEST_F(DcPage, StartsItsScanByItselfOnceShown) {
    page = std::make_unique<TForm_DC>(host);
    EXPECT_TRUE(page->AutoStartSearch);
    EXPECT_FALSE(page->SEARCH_COMPLETE);
    EXPECT_EQ(Status(), MESSAGEHTML_DC_STATUS_CLICKSEARCH);
    EXPECT_TRUE(host.Calls.empty());
    page.reset();
    Make(true);
    for (int i = 0; i < 1000 && !page->SEARCH_COMPLETE; ++i) PumpMessagesFor(10);
    ASSERT_TRUE(page->SEARCH_COMPLETE);
    EXPECT_FALSE(page->AutoStartSearch);
    EXPECT_EQ(Tree().RootNodeCount(), 5);
    // The scan was the page's long work: switching locked and unlocked again.
    EXPECT_EQ(host.Calls, (std::vector<std::wstring>{L"lock", L"unlock", L"long run ended"}));
    EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\Stats", L"Files_scanned"), 5);
}

TEST_F(DcPage, TheScanFillsTheListTheCategoriesAndTheSummary) {
    MakeScanned();
    EXPECT_EQ(Tree().RootNodeCount(), 5);
    EXPECT_EQ(page->Types.size(), 3u);
    const std::vector<std::wstring> categories = {
        MESSAGE_DC_FILTER_TYP0 + L" (5)",         MESSAGE_DC_FILTER_ID_20_BM8 + L" (2)",
        MESSAGE_DC_FILTER_ID_8_BM8 + L" (1)",     L"Contoso Viewer (2)",
        MESSAGE_DC_FILTER_ID_FINDER_BM8 + L" (0)", L"Eigene Filter (0)"};
    EXPECT_EQ(page->ComboBox_DC_Filter_Typ->Items, categories);
    // Each category button shows its item; the buttons beyond the list stay empty.
    for (int category = 0; category < TForm_DC::kCategoryButtons; ++category) {
        SCOPED_TRACE(category);
        TVurnUnicodeSTButton& b = Button(TForm_DC::ButtonOfCategory(category));
        EXPECT_EQ(b.Caption(), category < 6 ? categories[std::size_t(category)] : L"");
        EXPECT_EQ(b.Visible(), category < 6);
    }
    EXPECT_TRUE(page->SummaryShown());
    EXPECT_EQ(page->Zusammenfassung->LineCount, 3);
    // A type known by its ID explains itself with its own text and icon wherever the
    // definitions place it; an unknown one takes those of its position.
    const auto lineText = [&](int n) {
        const auto* text = dynamic_cast<THTMLabel*>(
            page->Panel_Zusammenfassung->FindComponent(L"HTMLabel_Zusammenfassung_" + std::to_wstring(n)));
        if (!text) return std::wstring();
        std::wstring joined;
        for (const std::wstring& line : text->HTMLText()) joined += line;
        return joined;
    };
    EXPECT_NE(lineText(0).find(MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_20), std::wstring::npos) << lineText(0);
    EXPECT_NE(lineText(1).find(MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_8), std::wstring::npos) << lineText(1);
    EXPECT_NE(lineText(2).find(MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_3), std::wstring::npos) << lineText(2);
    EXPECT_EQ(page->CategoryIcon(1), 138);  // error reports
    EXPECT_EQ(page->CategoryIcon(2), 174);  // memory dumps
    EXPECT_EQ(page->CategoryIcon(3), 199);  // the third place's
    EXPECT_EQ(page->CategoryIcon(4), 143);  // the manual scan
    EXPECT_EQ(page->CategoryIcon(5), 170);  // the user's patterns
    EXPECT_EQ(page->TotalFoundBytes, 21u);
    EXPECT_EQ(page->TotalSelected_for_SystemScan, 5u);
    EXPECT_EQ(page->SelectedMB_for_SystemScan, 21u);
    EXPECT_EQ(Status(), MsgHtml_Format(MESSAGEHTML_DC_STATUS_FOUND_BM15, {L"5", L"5", Text_FormatByteCount(21)}) +
                            L" " + MESSAGEHTML_DC_STATUS_FOUND_ADDER);
    EXPECT_TRUE(page->VurnButton_Delete->Enabled());
    EXPECT_TRUE(page->VurnButton_Report->Enabled());
    EXPECT_TRUE(page->VurnButton_Search->Enabled());
    EXPECT_FALSE(page->VurnButton_Stop->Enabled());
    EXPECT_FALSE(page->VurnButton_Zusammenfassung->Enabled());
    const TTreeData_DC_File* a = RecordOf(NodeOf(temp() + L"\\a.tmp"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->TypeIndex, 1);
    EXPECT_EQ(a->Size, 5u);
    Picture(L"TForm_DC_summary");

    // The summary's line of a type opens that type's list.
    Control* count = dynamic_cast<Control*>(page->Panel_Zusammenfassung->FindComponent(L"Label_Zusammenfassung_1"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->Caption(), L"1 " + MESSAGE_IC_ZUSAMMENFASSUNG_OBJECT);
    count->Click();
    EXPECT_FALSE(page->SummaryShown());
    EXPECT_EQ(page->CurrentCategory(), 2);
    EXPECT_EQ(VisiblePaths(), std::vector<std::wstring>{dumps() + L"\\c.dmp"});
    EXPECT_TRUE(page->VurnButton_Zusammenfassung->Enabled());

    // "All" shows every file; the back button returns to the summary, and from there to
    // the main menu.
    Button(0).Click();
    EXPECT_EQ(VisiblePaths().size(), 5u);
    EXPECT_EQ(page->Label_DC_Result_Visible->Caption(), L"5");
    Picture(L"TForm_DC");
    host.Calls.clear();
    page->VurnButton_MainMenu->Click();
    EXPECT_TRUE(page->SummaryShown());
    EXPECT_TRUE(host.Calls.empty());
    page->VurnButton_MainMenu->Click();
    EXPECT_EQ(host.Calls, std::vector<std::wstring>{L"main menu"});
}

TEST_F(DcPage, CategoryAndSearchTextFilterTogetherAndDeleteTakesOnlyTheCheckedVisibleFiles) {
    MakeScanned();
    Button(3).Click();
    EXPECT_EQ(page->CurrentCategory(), 3);
    EXPECT_EQ(VisiblePaths(), (std::vector<std::wstring>{other() + L"\\Adobe\\x.log", other() + L"\\y.txt"}));
    page->CurvyEdit_Filter->SetText(L"adobe");
    page->ComboBox_DC_Filter_TypChange();
    // "adobe_b.tmp" matches the text but is of another category.
    EXPECT_EQ(VisiblePaths(), std::vector<std::wstring>{other() + L"\\Adobe\\x.log"});
    EXPECT_EQ(page->Label_DC_Result_Visible->Caption(), L"1");
    EXPECT_EQ(page->Label_DC_Result_Selected->Caption(), L"1");
    EXPECT_EQ(page->Label_DC_Result_Found->Caption(), L"5");
    Select({other() + L"\\Adobe\\x.log"});
    Picture(L"TForm_DC_details");

    host.Calls.clear();
    page->VurnButton_Delete->Click();
    EXPECT_FALSE(zqtest::exists(other() + L"\\Adobe\\x.log"));
    for (const std::wstring& kept : {temp() + L"\\a.tmp", temp() + L"\\sub\\adobe_b.tmp", dumps() + L"\\c.dmp",
                                     other() + L"\\y.txt"})
        EXPECT_TRUE(zqtest::exists(kept)) << Ansi(kept);
    EXPECT_EQ(Tree().RootNodeCount(), 4);
    EXPECT_EQ(Status(), Msg_Format(MESSAGEHTML_DC_STATUS_DELETED_ONE, {L"1"}));
    EXPECT_EQ(host.Calls, (std::vector<std::wstring>{L"lock", L"unlock", L"long run ended"}));
    EXPECT_EQ(page->ComboBox_DC_Filter_Typ->Items[3], L"Contoso Viewer (1)");

    // The text alone, over every category.
    Button(0).Click();
    page->CurvyEdit_Filter->SetText(L"ADOBE");
    page->ComboBox_DC_Filter_TypChange();
    EXPECT_EQ(VisiblePaths(), std::vector<std::wstring>{temp() + L"\\sub\\adobe_b.tmp"});
}

TEST_F(DcPage, DeletionKeepsUncheckedFilesAndReportsTheOnesThatFailed) {
    MakeScanned();
    Button(0).Click();
    // Unchecked: stays; held open without sharing: cannot go.
    Tree().ToggleCheck(NodeOf(temp() + L"\\a.tmp"));
    EXPECT_EQ(page->Label_DC_Result_Selected->Caption(), L"4");
    EXPECT_EQ(page->TotalSelected_for_SystemScan, 4u);
    zq::unique_file locked(::CreateFileW((dumps() + L"\\c.dmp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(locked);
    page->VurnButton_Delete->Click();
    EXPECT_TRUE(zqtest::exists(temp() + L"\\a.tmp"));
    EXPECT_TRUE(zqtest::exists(dumps() + L"\\c.dmp"));
    EXPECT_FALSE(zqtest::exists(temp() + L"\\sub\\adobe_b.tmp"));
    EXPECT_FALSE(zqtest::exists(other() + L"\\y.txt"));
    EXPECT_EQ(Status(), Msg_Format(MESSAGEHTML_DC_STATUS_DELETEDERRORS_ONEFAILED, {L"3", L"1"}));
    // What failed stays listed and checked; the unchecked one too.
    ASSERT_TRUE(NodeOf(dumps() + L"\\c.dmp"));
    EXPECT_TRUE(RecordOf(NodeOf(dumps() + L"\\c.dmp"))->Checked);
    ASSERT_TRUE(NodeOf(temp() + L"\\a.tmp"));
    EXPECT_FALSE(RecordOf(NodeOf(temp() + L"\\a.tmp"))->Checked);
    EXPECT_EQ(Tree().RootNodeCount(), 2);
    locked.reset();

    // Nothing checked among the shown files: a notice, and nothing goes.
    page->VurnButton_SelectNone->Click();
    EXPECT_EQ(page->Label_DC_Result_Selected->Caption(), L"0");
    host.Calls.clear();
    page->DeleteClick();
    EXPECT_EQ(host.Calls, std::vector<std::wstring>{L"info: " + Text_HtmlEscape(MESSAGE_DC_NOTHINTODELETE)});
    EXPECT_TRUE(zqtest::exists(dumps() + L"\\c.dmp"));
    page->VurnButton_SelectAll->Click();
    EXPECT_EQ(page->Label_DC_Result_Selected->Caption(), L"2");
}

// A found file that is a link to a file outside the searched folders is kept, and the
// status names that reason apart from files in use, in both languages.
TEST_F(DcPage, ALinkLeadingOutsideIsKeptAndTheStatusSaysWhy) {
    touch(dir / L"outside\\precious.tmp", "keep");
    zqtest::LinkMaker links;
    if (!links.make_file(temp() + L"\\link.tmp", dir / L"outside\\precious.tmp"))
        GTEST_SKIP() << "no file link could be made here";
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "German");
        std::optional<zqtest::UseShippedLanguage> language;
        if (english) language.emplace(L"en-us");
        touch(temp() + L"\\a.tmp", "12345");
        touch(dumps() + L"\\c.dmp", "123");
        MakeScanned();
        ASSERT_TRUE(NodeOf(temp() + L"\\link.tmp"));
        Button(0).Click();
        // In German a file in use fails beside the link; in English the link is all that stays.
        zq::unique_file locked;
        if (!english) {
            locked.reset(::CreateFileW((dumps() + L"\\c.dmp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                       nullptr));
            ASSERT_TRUE(locked);
        }
        const uint32_t found = static_cast<uint32_t>(Tree().RootNodeCount());
        page->VurnButton_Delete->Click();
        EXPECT_EQ(zqtest::read_file(dir / L"outside\\precious.tmp"), "keep");
        ASSERT_TRUE(NodeOf(temp() + L"\\link.tmp"));
        EXPECT_TRUE(RecordOf(NodeOf(temp() + L"\\link.tmp"))->Checked);
        const std::wstring kept = Msg_Format(MESSAGEHTML_DC_STATUS_KEPTOUTSIDE_ONE, {L"1"});
        if (english)
            EXPECT_EQ(Status(), Msg_Format(MESSAGEHTML_DC_STATUS_DELETED, {std::to_wstring(found - 1)}) + L" " + kept);
        else
            EXPECT_EQ(Status(), Msg_Format(MESSAGEHTML_DC_STATUS_DELETEDERRORS_ONEFAILED,
                                           {std::to_wstring(found - 2), L"1"}) + L" " + kept);
        // The whole status shows in its area.
        const THTMLabel& label = *page->HTMLabel_Status;
        const HtmlRenderOptions o{label.Font(), nullptr, true, label.Width()};
        EXPECT_LE(Html_Render(nullptr, Status(), o, 0, 0, false).cy, label.Height());
        Picture(english ? L"TForm_DC_keptoutside_english" : L"TForm_DC_keptoutside");
        locked.reset();
        page.reset();
    }
}

// The size column is as wide as its widest text and its caption, in both languages: the
// size of a file just under ten kilobytes is written out in bytes.
TEST_F(DcPage, TheSizeColumnShowsItsWidestTextWhole) {
    touch(temp() + L"\\big.tmp", std::string(10239, 'x'));
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "German");
        std::optional<zqtest::UseShippedLanguage> language;
        if (english) language.emplace(L"en-us");
        MakeScanned();
        Button(0).Click();
        const TVirtualTreeColumn& column = Tree().Header.Columns[dcColSize];
        const zq::unique_hdc dc{::CreateCompatibleDC(nullptr)};
        const auto widthOf = [&dc](const std::wstring& text, HFONT font) {
            SelectedObject selected(dc.get(), font);
            SIZE size{};
            ::GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
            return static_cast<int>(size.cx);
        };
        // A cell's text keeps 4 pixels from either edge; a caption 6, and 12 for the sort mark.
        for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n)) {
            const std::wstring text = Text_FormatByteCount(static_cast<int64_t>(RecordOf(n)->Size));
            EXPECT_LE(widthOf(text, Tree().Font().Handle()) + 8, column.Width) << text;
        }
        EXPECT_LE(widthOf(column.Text, Tree().Header.Font.Handle()) + 24, column.Width) << column.Text;
        // The folder column takes what is left, as before.
        int total = 0;
        for (const auto& c : Tree().Header.Columns) total += c.Width;
        EXPECT_EQ(total, Tree().Width() - 28);
        Picture(english ? L"TForm_DC_sizes_english" : L"TForm_DC_sizes");
        page.reset();
    }
}

TEST_F(DcPage, TheReportListsEveryFoundFileAndIsOpened) {
    MakeScanned();
    const std::wstring report = program() + L"\\DC_export.txt";
    ASSERT_TRUE(zqtest::write_file(report, "old"));
    host.Calls.clear();
    page->VurnButton_Report->Click();
    EXPECT_EQ(host.Calls, std::vector<std::wstring>{L"shell open: " + report});
    const std::string text = zqtest::read_file(report);
    EXPECT_EQ(text.rfind("Report created: ", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nFiles found: 5\r\n\r\n"), std::string::npos) << text;
    for (const std::wstring& p : {temp() + L"\\a.tmp", dumps() + L"\\c.dmp", other() + L"\\y.txt"})
        EXPECT_NE(text.find(Ansi(p) + "\r\n"), std::string::npos) << text;
}

TEST_F(DcPage, ExceptionsFromTheListAreStoredUncheckTheirFilesAndKeepThemOutOfTheNextScan) {
    MakeScanned();
    Button(0).Click();
    struct Case {
        const char* name;
        TForm_DC::TExceptionKind kind;
        std::wstring selected;
        std::wstring file;      // the list the exception goes to
        std::wstring stored;    // the line stored
        std::vector<std::wstring> unchecked;
    };
    const std::wstring files = program() + L"\\data\\DC-Files2.txt", folders = program() + L"\\data\\DC-Folders2.txt";
    const Case cases[] = {
        {"file name", TForm_DC::TExceptionKind::FileName, other() + L"\\y.txt", files, L"y.txt", {other() + L"\\y.txt"}},
        {"full path", TForm_DC::TExceptionKind::FullPath, temp() + L"\\a.tmp", files, temp() + L"\\a.tmp", {temp() + L"\\a.tmp"}},
        {"folder", TForm_DC::TExceptionKind::Folder, dumps() + L"\\c.dmp", folders, dumps() + L"\\", {dumps() + L"\\c.dmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select({c.selected});
        page->AdvPopupMenu_DCPopup();
        EXPECT_TRUE(page->MenuItem_DC_AddAusnahme_Filename->Enabled);
        page->AddExceptions(c.kind);
        EXPECT_NE(zqtest::read_file(c.file).find(Ansi(c.stored)), std::string::npos) << zqtest::read_file(c.file);
        for (const auto& p : c.unchecked) EXPECT_FALSE(RecordOf(NodeOf(p))->Checked);
    }
    EXPECT_EQ(page->Label_DC_Result_Selected->Caption(), L"2");
    Tree().ClearSelection();
    page->AdvPopupMenu_DCPopup();
    EXPECT_FALSE(page->MenuItem_DC_AddAusnahme_Filename->Enabled);

    page->VurnButton_Search->Click();
    EXPECT_EQ(Tree().RootNodeCount(), 2);
    EXPECT_TRUE(NodeOf(temp() + L"\\sub\\adobe_b.tmp"));
    EXPECT_TRUE(NodeOf(other() + L"\\Adobe\\x.log"));
}

TEST_F(DcPage, UncheckedTypesAreNotScannedAndMissingDefinitionsLeaveAnEmptyPage) {
    ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, options() + L"\\dc-types", L"20", 0));
    MakeScanned();
    EXPECT_EQ(Tree().RootNodeCount(), 3);
    EXPECT_FALSE(NodeOf(temp() + L"\\a.tmp"));
    page.reset();

    ::DeleteFileW((program() + L"\\data\\dc.ini").c_str());
    MakeScanned();
    EXPECT_EQ(Tree().RootNodeCount(), 0);
    EXPECT_EQ(page->ComboBox_DC_Filter_Typ->Items.size(), 3u);
    EXPECT_EQ(Status(), MESSAGEHTML_DC_STATUS_NOTHINGFOUND);
    EXPECT_FALSE(page->VurnButton_Delete->Enabled());
    // The summary's headline says that nothing was found.
    EXPECT_TRUE(page->Panel_Zusammenfassung->FindComponent(L"HTMLabel_Zusammenfassung_Headline"));
    EXPECT_EQ(page->Zusammenfassung->LineCount, 0);
}

namespace {

// A host that lets a test look at the page while its long work runs: the page asks whether
// the program is closing inside its scan, and the long run's end is told to the host.
class WatchingHost : public zqtest::RecordingHost {
public:
    mutable std::function<void()> DuringRun;  // when the page asks about closing while it is busy
    std::function<void()> AtRunEnd;    // when a long run ends (the scope is still open)
    const TModuleForm* Page = nullptr;
    bool ApplicationClosing() const override {
        if (DuringRun && Page && Page->Busy()) std::exchange(DuringRun, nullptr)();
        return RecordingHost::ApplicationClosing();
    }
    void LongRunEnded(TModuleForm& page) override {
        if (AtRunEnd) AtRunEnd();
        RecordingHost::LongRunEnded(page);
    }
};

// The share of strongly coloured, opaque pixels in a picture: a glyph drawn in the face's
// own white has none.
double ColouredShare(const TPicture& picture) {
    if (picture.Empty()) return 0;
    size_t coloured = 0;
    for (Argb c : picture.Pixels())
        if (ArgbA(c) > 128 && std::min({ArgbR(c), ArgbG(c), ArgbB(c)}) < 160) ++coloured;
    return double(coloured) / double(picture.Pixels().size());
}

} // namespace

TEST(DcTaskbar, ProgressFromWindows7On) {
    struct Case {
        DWORD major, minor;
        bool wanted;
    } cases[] = {{5, 1, false}, {6, 0, false}, {6, 1, true}, {6, 2, true}, {6, 3, true}, {10, 0, true}, {11, 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(zq::ui::Taskbar_ProgressWanted(c.major, c.minor), c.wanted) << c.major << "." << c.minor;
}

// The scan and the deletion show their progress on the taskbar button as on the bar, and the
// running page is pictured.
TEST_F(DcPage, ScanAndDeletionShowTheirProgressOnTheTaskbar) {
    WatchingHost watching;
    watching.PagePlaces = host.PagePlaces;
    page = std::make_unique<TForm_DC>(watching);
    watching.Page = page.get();
    page->AutoStartSearch = false;
    page->Frameless = true;
    page->SetBounds(0, 0, 853, 600);
    page->PlaceOffScreen();
    page->Show();
    PumpMessagesFor(30);

    bool sawRun = false;
    watching.DuringRun = [&] {
        sawRun = true;
        ASSERT_TRUE(page->TaskbarProgress);
        // Three types were started; no drive is searched.
        EXPECT_EQ(page->TaskbarProgress->Max(), 3u);
        EXPECT_EQ(page->TaskbarProgress->Position(), 3u);
        EXPECT_EQ(page->ProgressBar_DC->Position(), 3);
        EXPECT_TRUE(page->ProgressBar_DC->Visible());
        EXPECT_TRUE(page->VurnButton_Stop->Enabled());
        EXPECT_FALSE(page->VurnButton_Search->Enabled());
        EXPECT_FALSE(page->VurnButton_MainMenu->Enabled());
        EXPECT_FALSE(page->VurnButton_Options->Enabled());
        Picture(L"TForm_DC_running");
    };
    page->VurnButton_Search->Click();
    EXPECT_TRUE(sawRun);
    ASSERT_TRUE(page->SEARCH_COMPLETE);
    EXPECT_FALSE(page->TaskbarProgress);
    EXPECT_FALSE(page->ProgressBar_DC->Visible());
    EXPECT_TRUE(page->VurnButton_Options->Enabled());

    Button(0).Click();
    std::optional<std::pair<uint64_t, uint64_t>> atEnd;
    watching.AtRunEnd = [&] {
        if (page->TaskbarProgress) atEnd.emplace(page->TaskbarProgress->Position(), page->TaskbarProgress->Max());
    };
    page->VurnButton_Delete->Click();
    ASSERT_TRUE(atEnd);
    EXPECT_EQ(*atEnd, (std::pair<uint64_t, uint64_t>{5, 5}));
    EXPECT_FALSE(page->TaskbarProgress);
    EXPECT_EQ(Tree().RootNodeCount(), 0);
    page.reset();  // before the host it was made with
}

// Stop asks the page's own run to end; the process-wide abort flag stays the window's close.
// The next run starts without the stop.
TEST_F(DcPage, StopEndsThePagesRunNotTheProgram) {
    WatchingHost watching;
    watching.PagePlaces = host.PagePlaces;
    page = std::make_unique<TForm_DC>(watching);
    watching.Page = page.get();
    page->AutoStartSearch = false;
    page->SetBounds(0, 0, 853, 600);
    page->PlaceOffScreen();
    page->Show();
    PumpMessagesFor(30);
    g_AbortFlag = false;
    bool stopped = false;
    watching.DuringRun = [&] {
        ASSERT_TRUE(page->VurnButton_Stop->Enabled());
        page->VurnButton_Stop->Click();
        stopped = page->StopRequested();
    };
    page->VurnButton_Search->Click();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(g_AbortFlag.load());
    EXPECT_TRUE(page->SEARCH_COMPLETE);
    bool stoppedAgain = true;
    watching.DuringRun = [&] { stoppedAgain = page->StopRequested(); };
    page->VurnButton_Search->Click();
    EXPECT_FALSE(stoppedAgain) << "a new run starts without the earlier stop";
    page.reset();  // before the host it was made with
}

// With English chosen every caption of the page, its list and its menu is English.
TEST_F(DcPage, EnglishTexts) {
    zqtest::UseShippedLanguage english(L"en-us");
    ASSERT_TRUE(english.Loaded());
    MakeScanned();
    Control* count = dynamic_cast<Control*>(page->Panel_Zusammenfassung->FindComponent(L"Label_Zusammenfassung_1"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->Caption(), L"1 object");
    Button(0).Click();
    EXPECT_EQ(page->VurnButton_Delete->Caption(), L"Delete now");
    EXPECT_EQ(page->VurnButton_Zusammenfassung->Caption(), L"< Summary");
    EXPECT_EQ(page->Label_DC_Result_Selected_Caption->Caption(), L"Checked:");
    EXPECT_EQ(page->MenuItem_DC_AddAusnahme_Ordner->Caption, L"Never search this folder again");
    const auto& columns = Tree().Header.Columns;
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[2].Text, L"Folder");
    Picture(L"TForm_DC_english");
}

// With the shipped cleaning types every category's name and count stay whole in the
// navigation, in both languages: a name longer than the column wraps onto a second line
// and the entries below it move down.
TEST_F(DcPage, TheShippedCategoryNamesFitTheNavigationInBothLanguages) {
    const std::wstring shipped = zqtest::shipped_definitions();
    ASSERT_FALSE(shipped.empty());
    ASSERT_TRUE(::CopyFileW(shipped.c_str(), (program() + L"\\data\\dc.ini").c_str(), FALSE));
    for (const wchar_t* language : {L"", L"en-us"}) {
        SCOPED_TRACE(testing::Message() << "language " << Ansi(language));
        std::optional<zqtest::UseShippedLanguage> chosen;
        if (*language) {
            chosen.emplace(language);
            ASSERT_TRUE(chosen->Loaded());
        }
        Make();
        ASSERT_EQ(page->Types.size(), 13u);
        const int right = page->Image_NaviPfeil->Left();
        int below = 0;
        for (int category = 0; category < page->CategoryCount(); ++category) {
            const TVurnUnicodeSTButton& b = Button(TForm_DC::ButtonOfCategory(category));
            SCOPED_TRACE(Ansi(b.Caption()));
            ASSERT_TRUE(b.Visible());
            EXPECT_LE(b.Left() + b.Width(), right);
            EXPECT_GE(b.Top(), below);
            below = b.Top() + b.Height();
            // The caption's lines in the room beside the glyph, as the button breaks them.
            zq::ui::WindowDC screen;
            zq::ui::SelectedObject font(screen.get(), b.Font().Handle());
            RECT r{0, 0, b.Width() - b.Glyph().Width() - 4, 0};
            ::DrawTextW(screen.get(), b.Caption().c_str(), int(b.Caption().size()), &r,
                        DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
            EXPECT_LE(r.right, b.Width() - b.Glyph().Width() - 4);
            EXPECT_LE(r.bottom, b.Height());
        }
        EXPECT_LE(below, page->AdvSmoothPanel_Navi->Height());
        Picture(*language ? L"TForm_DC_categories_english" : L"TForm_DC_categories");
        page.reset();
    }
}

// Each cleaner's window title is its module's name in the chosen language, as the
// navigation shows it.
TEST_F(DcPage, TheTitlesAreTheTranslatedModuleNames) {
    struct Case {
        std::wstring* name;
        std::function<std::unique_ptr<TModuleForm>()> make;
    };
    const Case cases[] = {
        {&MESSAGE_MODULNAME_DC, [&] { return std::unique_ptr<TModuleForm>(std::make_unique<TForm_DC>(host)); }},
        {&MESSAGE_MODULNAME_RC, [&] { return std::unique_ptr<TModuleForm>(std::make_unique<TForm_RC>(host)); }},
        {&MESSAGE_MODULNAME_IC, [&] { return std::unique_ptr<TModuleForm>(std::make_unique<TForm_IC>(host)); }},
    };
    for (const Case& c : cases) {
        const std::wstring saved = *c.name;
        *c.name = L"Reiniger (Probe)";
        const std::unique_ptr<TModuleForm> made = c.make();
        *c.name = saved;
        EXPECT_EQ(made->Caption(), L"Reiniger (Probe)") << made->ClassName();
    }
}

// The back button keeps a visible arrow in the list view, not only in the summary.
TEST_F(DcPage, TheBackButtonShowsItsArrowInBothViews) {
    MakeScanned();
    EXPECT_GT(ColouredShare(page->VurnButton_MainMenu->Glyph()), 0.05);
    Button(0).Click();
    EXPECT_FALSE(page->SummaryShown());
    EXPECT_GT(ColouredShare(page->VurnButton_MainMenu->Glyph()), 0.05);
    page->VurnButton_MainMenu->Click();
    EXPECT_TRUE(page->SummaryShown());
    EXPECT_GT(ColouredShare(page->VurnButton_MainMenu->Glyph()), 0.05);
}

// Definitions of an older format are read as none: the page scans nothing and runs on.
TEST_F(DcPage, DefinitionsOfAnOlderFormatAreTakenAsMissing) {
    ASSERT_TRUE(zqtest::write_file(program() + L"\\data\\dc.ini",
                                   "[ThisINI]\r\nMinVersion=9\r\n\r\n[Memory dumps]\r\nID=8\r\nTranslate=1\r\nDir1=" +
                                       Ansi(dumps()) + "\r\nFilter1=*.dmp\r\n"));
    MakeScanned();
    EXPECT_TRUE(page->Types.empty());
    EXPECT_EQ(Tree().RootNodeCount(), 0);
    EXPECT_EQ(Status(), MESSAGEHTML_DC_STATUS_NOTHINGFOUND);
    EXPECT_TRUE(zqtest::exists(dumps() + L"\\c.dmp"));
}

// The summary shows the "nothing found" headline exactly while the list is empty and no run
// is active, whatever came before: the first scan, a category looked at and a deletion there
// that leaves files, a scan that finds nothing after one that found some, and the reverse.
TEST_F(DcPage, TheNothingFoundHeadlineGoesAndComesWithTheFindings) {
    Make();
    page->SetBounds(0, 0, 853, 600);  // on the screen, so that what it shows can be read back
    const std::vector<std::wstring> files = {temp() + L"\\a.tmp", temp() + L"\\sub\\adobe_b.tmp", dumps() + L"\\c.dmp",
                                             other() + L"\\Adobe\\x.log", other() + L"\\y.txt"};
    const auto found = [&](const wchar_t* n, uint64_t bytes) {
        return [n, bytes] {
            return MsgHtml_Format(MESSAGEHTML_DC_STATUS_FOUND_BM15, {n, n, Text_FormatByteCount(bytes)}) + L" " +
                   MESSAGEHTML_DC_STATUS_FOUND_ADDER;
        };
    };
    const auto scan = [&] {
        page->VurnButton_Search->Click();
        ASSERT_TRUE(page->SEARCH_COMPLETE);
    };
    cleanertest::CheckSummarySteps(
        *page, *page->Panel_Zusammenfassung, *page->Zusammenfassung, [&] { return Status(); }, L"TForm_DC_headline",
        {
            {"created", [] {}, true, 0, [] { return MESSAGEHTML_DC_STATUS_CLICKSEARCH; }},
            {"found", scan, false, 3, found(L"5", 21)},
            {"deleted_some",
             [&] {
                 // The memory dumps' list, its one file deleted, back to the summary.
                 dynamic_cast<Control&>(*page->Panel_Zusammenfassung->FindComponent(L"Label_Zusammenfassung_1")).Click();
                 page->VurnButton_Delete->Click();
                 page->SummaryClick();
             },
             false, 2, found(L"4", 18)},
            {"nothing",
             [&] {
                 for (const std::wstring& f : files) ::DeleteFileW(f.c_str());
                 scan();
             },
             true, 0, [] { return MESSAGEHTML_DC_STATUS_NOTHINGFOUND; }},
            {"found_again",
             [&] {
                 for (const std::wstring& f : files) touch(f, "12");
                 scan();
             },
             false, 3, found(L"5", 10)},
        });
}
