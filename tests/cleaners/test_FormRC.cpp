// The registry cleaner page with the recording host over scratch places: its engine reads a
// scratch prefix, and the page searches, sums up, lists, deletes after a backup, adds
// exceptions, opens a finding in the registry editor, writes its report, and is pictured.
#include "FormRC.h"

#include "Backup_Registry.h"
#include "HTMLabel.h"
#include "ProjectMessages.h"
#include "SkinAll.h"
#include "global.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"
#include "vurn_disk.h"

#include "app/app_test_support.h"
#include "rc_test_support.h"
#include "summary_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <utility>

using namespace zq::ui;
using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

namespace rcset = settings::registry_cleaner;

const wchar_t kPaint[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Paint\\Recent File List";

// Separators spaced as the status shows key paths.
std::wstring TextSpaced(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) out += c == L'\\' ? std::wstring(L" \\ ") : c == L'-' ? std::wstring(L" - ") : std::wstring(1, c);
    return out;
}

// Runs a function at the first time the thread pumps its messages: a posted message to a
// window of its own, so it comes inside whatever long work pumps first.
class AtNextPump {
public:
    explicit AtNextPump(std::function<void()> action) : action_(std::move(action)) {
        static const wchar_t* cls = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &AtNextPump::Proc;
            wc.hInstance = ::GetModuleHandleW(nullptr);
            wc.lpszClassName = L"ZqTestAtNextPump";
            ::RegisterClassW(&wc);
            return L"ZqTestAtNextPump";
        }();
        window_ = ::CreateWindowExW(0, cls, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ::PostMessageW(window_, WM_APP + 7, 0, reinterpret_cast<LPARAM>(this));
    }
    ~AtNextPump() { ::DestroyWindow(window_); }
    AtNextPump(const AtNextPump&) = delete;
    AtNextPump& operator=(const AtNextPump&) = delete;
    bool Ran() const { return ran_; }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_APP + 7) {
            auto* self = reinterpret_cast<AtNextPump*>(l);
            self->ran_ = true;
            self->action_();
            return 0;
        }
        return ::DefWindowProcW(h, m, w, l);
    }

    std::function<void()> action_;
    HWND window_ = nullptr;
    bool ran_ = false;
};

// The recording host that lets a test look at the page when a long run ends (its scope
// still open).
class RunEndHost : public zqtest::RecordingHost {
public:
    std::function<void()> AtRunEnd;
    void LongRunEnded(TModuleForm& page) override {
        if (AtRunEnd) AtRunEnd();
        RecordingHost::LongRunEnded(page);
    }
};

// The taskbar's position and end, and the bar's.
using Progresses = std::pair<std::pair<uint64_t, uint64_t>, std::pair<int, int>>;

class RcPage : public ::testing::Test {
protected:
    zqtest::OverrideHKLM hklm;  // the statistics counters
    zqtest::UseDefaultSkin skin;
    ScratchKey key;
    TempDir dir;
    RunEndHost host;
    std::unique_ptr<TForm_RC> page;

    std::wstring program() const { return dir / L"program"; }
    std::wstring M(const std::wstring& p) const { return key.sub(L"M\\") + p; }
    std::wstring U(const std::wstring& p) const { return key.sub(L"U\\") + p; }
    std::wstring gone(const std::wstring& name) const { return dir / (L"gone\\" + name); }
    const std::wstring& options() const { return host.PagePlaces.OptionsKey; }

    void SetUp() override {
        host.PagePlaces.OptionsKey = key.sub(L"Options");
        host.PagePlaces.ProgramFolder = program();
        host.PagePlaces.BackupsFolder = dir / L"Backups";
        zqtest::make_dirs(program() + L"\\data");
        // Four findings in three categories.
        Reg_WriteInteger(key.root(), M(kSharedDlls), gone(L"shared.dll"), 1);
        Reg_WriteString(key.root(), M(kAppPaths) + L"\\gone.exe", L"", gone(L"gone.exe"));
        Reg_WriteString(key.root(), U(kPaint), L"File1", gone(L"a.bmp"));
        Reg_WriteString(key.root(), U(kPaint), L"File2", gone(L"b.bmp"));
    }
    void TearDown() override { page.reset(); }

    void Make() {
        page = std::make_unique<TForm_RC>(host);
        page->AutoStartSearch = false;
        TRC_Places& p = page->RC->Places;
        p.MachineRoot = p.UserRoot = p.ClassesRoot = key.root();
        p.MachinePrefix = key.sub(L"M\\");
        p.UserPrefix = key.sub(L"U\\");
        p.ClassesPrefix = key.sub(L"C\\");
        p.FontsFolder.clear();
        page->RC->FixedDrives = std::wstring(1, wchar_t(::towupper(dir.path()[0])));
        page->RC->UserVariables.clear();
        page->Frameless = true;
        page->SetBounds(0, 0, 853, 600);
        page->PlaceOffScreen();
        page->Show();
        PumpMessagesFor(30);
    }
    void MakeSearched() {
        Make();
        page->VurnButton_Search->Click();
        ASSERT_TRUE(page->ANY_SEARCH_DONE);
    }
    TVirtualDrawTree& Tree() const { return *page->VirtualDrawTree_RC; }
    TTreeData_RC_Finding* RecordOf(PVirtualNode n) const { return *Tree().GetNodeData<TTreeData_RC_Finding*>(n); }
    PVirtualNode NodeOf(const std::wstring& fullPath) const {
        for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n))
            if (RecordOf(n)->FullPath == fullPath) return n;
        return nullptr;
    }
    void Select(std::initializer_list<std::wstring> paths) {
        Tree().ClearSelection();
        for (const auto& p : paths) Tree().SetSelected(NodeOf(p), true);
    }
    void Picture(const std::wstring& name) {
        PumpMessagesFor(100);
        EXPECT_TRUE(testhooks::Capture(page->Handle()).SaveToPng(zqtest::PagePicturePath(name))) << name;
    }
    const std::wstring& Status() const { return page->HTMLabel_Status->HTMLText().front(); }
    // What the taskbar button and the bar show when the next long run ends.
    std::optional<Progresses> ProgressAtRunEnd(const std::function<void()>& start) {
        std::optional<Progresses> seen;
        host.AtRunEnd = [&] {
            if (page->TaskbarProgress)
                seen.emplace(std::pair{page->TaskbarProgress->Position(), page->TaskbarProgress->Max()},
                             std::pair{page->ProgressBar_RC->Position(), page->ProgressBar_RC->Max()});
        };
        start();
        host.AtRunEnd = nullptr;
        return seen;
    }
    int64_t Stat(const wchar_t* name) const {
        return Reg_ReadInt64(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\Stats", name);
    }
};

} // namespace

TEST_F(RcPage, StartsItsSearchByItselfOnceShown) {
    page = std::make_unique<TForm_RC>(host);
    EXPECT_TRUE(page->AutoStartSearch);
    EXPECT_EQ(Status(), MESSAGEHTML_RC_STATUS_CLICKSEARCH);
    // Nothing to delete yet: the summary shows no delete picture.
    EXPECT_FALSE(page->TolvekMouseImage3State_Delete->Visible());
    page.reset();
    Make();
    page->AutoStartSearch = true;
    page->OnShow(page.get());
    for (int i = 0; i < 1000 && !page->ANY_SEARCH_DONE; ++i) PumpMessagesFor(10);
    ASSERT_TRUE(page->ANY_SEARCH_DONE);
    EXPECT_FALSE(page->AutoStartSearch);
    EXPECT_EQ(Tree().RootNodeCount(), 4);
    EXPECT_EQ(host.Calls, (std::vector<std::wstring>{L"lock", L"unlock", L"long run ended"}));
    EXPECT_GT(Stat(L"Registry_ValuesScanned"), 0);
}

TEST_F(RcPage, TheSearchFillsTheSummaryTheCategoriesAndTheLists) {
    Make();
    // A picture while the search runs, taken at its first pump.
    bool runningSeen = false;
    AtNextPump during([&] {
        runningSeen = page->VurnButton_Stop->Enabled() && page->ProgressBar_RC->Visible();
        Picture(L"TForm_RC_searching");
    });
    page->VurnButton_Search->Click();
    ASSERT_TRUE(during.Ran());
    EXPECT_TRUE(runningSeen);
    ASSERT_TRUE(page->ANY_SEARCH_DONE);
    EXPECT_EQ(page->ProgressBar_RC->Position(), page->RC->SearchSteps(page->EnabledCategories()));

    EXPECT_EQ(Tree().RootNodeCount(), 4);
    EXPECT_TRUE(page->SummaryShown());
    EXPECT_EQ(page->Zusammenfassung->LineCount, 3);
    EXPECT_EQ(page->ComboBox_RC_Filter->Items[3], TForm_RC::CategoryCaption(3) + L" (1)");
    EXPECT_EQ(page->ComboBox_RC_Filter->Items[10], TForm_RC::CategoryCaption(10) + L" (2)");
    EXPECT_EQ(page->VurnUnicodeSTButton_Navi[0]->Caption(), MESSAGE_DC_FILTER_TYP0 + L" (4)");
    EXPECT_EQ(Status(), MsgHtml_Format(MESSAGEHTML_RC_STATUS_FOUND_BM15, {L"4", L"4"}) + L" " +
                            MESSAGEHTML_RC_STATUS_FOUND_ADDER);
    EXPECT_TRUE(page->TolvekMouseImage3State_Delete->Visible());
    EXPECT_FALSE(page->TolvekMouseImage3State_Delete->Picture_Normal().Empty());
    Picture(L"TForm_RC_summary");

    // A summary line opens its category's list with the first finding selected.
    Control* count = dynamic_cast<Control*>(page->Panel_Zusammenfassung->FindComponent(L"Label_Zusammenfassung_2"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->Caption(), L"2 " + MESSAGE_IC_ZUSAMMENFASSUNG_OBJECTS);
    count->Click();
    EXPECT_FALSE(page->SummaryShown());
    EXPECT_EQ(page->CurrentCategory(), 10);
    EXPECT_EQ(page->Label_RC_Result_Visible->Caption(), L"2");
    ASSERT_NE(Tree().GetFirstSelected(), nullptr);
    EXPECT_EQ(RecordOf(Tree().GetFirstSelected())->ProblemID, 17);
    EXPECT_NE(Status().find(L"File1"), std::wstring::npos) << Status();
    Picture(L"TForm_RC");

    // The search text filters within the category; the back button returns to the summary.
    page->CurvyEdit_Filter->SetText(L"b.BMP");
    EXPECT_EQ(page->Label_RC_Result_Visible->Caption(), L"1");
    page->CurvyEdit_Filter->SetText(L"");
    host.Calls.clear();
    page->VurnButton_MainMenu->Click();
    EXPECT_TRUE(page->SummaryShown());
    page->VurnButton_MainMenu->Click();
    EXPECT_EQ(host.Calls, std::vector<std::wstring>{L"main menu"});
}

TEST_F(RcPage, DeletionBacksUpAndDeletesTheCheckedFindingsHiddenOnesIncluded) {
    MakeSearched();
    page->VurnUnicodeSTButton_Navi[10]->Click();  // the list of recently used files
    RecordOf(NodeOf(gone(L"a.bmp")))->Checked = false;
    page->VurnButton_Delete->Click();
    EXPECT_TRUE(Reg_ValueExists(key.root(), U(kPaint), L"File1"));
    EXPECT_FALSE(Reg_ValueExists(key.root(), U(kPaint), L"File2"));
    EXPECT_FALSE(Reg_ValueExists(key.root(), M(kSharedDlls), gone(L"shared.dll")));
    EXPECT_FALSE(Reg_KeyExists(key.root(), M(kAppPaths) + L"\\gone.exe"));
    EXPECT_EQ(Tree().RootNodeCount(), 1);
    EXPECT_EQ(Status(), MsgHtml_Format(MESSAGEHTML_RC_STATUS_DELETED, {L"3"}));
    std::vector<std::wstring> backups;
    Folder_FindFiles(dir / L"Backups", L"RC_*.reg", backups);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(File_Exists(Backup_InfoFileName(backups[0])));
    EXPECT_EQ(Stat(L"Registry_ValuesDeleted"), 2);
    EXPECT_EQ(Stat(L"Registry_KeysDeleted"), 1);
}

// The search and the deletion show their progress on the taskbar button as on the bar; the
// button loses it when the run is over.
TEST_F(RcPage, SearchAndDeletionShowTheirProgressOnTheTaskbar) {
    Make();
    const int steps = page->RC->SearchSteps(page->EnabledCategories());
    bool shownWhileRunning = false;
    AtNextPump during([&] { shownWhileRunning = page->TaskbarProgress && page->TaskbarProgress->Max() == uint64_t(steps); });
    const auto searched = ProgressAtRunEnd([&] { page->VurnButton_Search->Click(); });
    ASSERT_TRUE(page->ANY_SEARCH_DONE);
    EXPECT_TRUE(during.Ran());
    EXPECT_TRUE(shownWhileRunning);
    ASSERT_TRUE(searched);
    EXPECT_EQ(*searched, (Progresses{{uint64_t(steps), uint64_t(steps)}, {steps, steps}}));
    EXPECT_FALSE(page->TaskbarProgress);
    EXPECT_FALSE(page->ProgressBar_RC->Visible());

    const auto deleted = ProgressAtRunEnd([&] { page->VurnButton_Delete->Click(); });
    ASSERT_TRUE(deleted);
    EXPECT_EQ(*deleted, (Progresses{{4, 4}, {4, 4}}));
    EXPECT_FALSE(page->TaskbarProgress);
    EXPECT_FALSE(page->ProgressBar_RC->Visible());
    EXPECT_EQ(Tree().RootNodeCount(), 0);
}

TEST_F(RcPage, ExceptionsFromTheListLeaveItAndTheNextSearch) {
    MakeSearched();
    page->VurnUnicodeSTButton_Navi[0]->Click();
    Select({gone(L"a.bmp"), gone(L"gone.exe")});
    page->AdvPopupMenu_RCPopup();
    EXPECT_TRUE(page->MenuItem_RC_AddToExceptions->Enabled);
    EXPECT_FALSE(page->MenuItem_RC_OpenInRegEdit->Enabled);
    page->MenuItem_RC_AddToExceptionsClick();
    ASSERT_FALSE(host.Calls.empty());
    EXPECT_EQ(host.Calls.back(), L"ask: " + MsgHtml_Format(MESSAGEHTML_RC_SURETO_ADDEXCEPTIONS, {L"2"}));
    EXPECT_EQ(Tree().RootNodeCount(), 2);
    const std::vector<TRC_Exception> stored = RC_Exceptions_Load(page->ExceptionsFile);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(zqtest::read_file(page->ExceptionsFile).substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(stored[0].Kind + stored[1].Kind, RC_EXCEPTION_KEY);  // one key, one value
    page->VurnButton_Search->Click();
    EXPECT_EQ(Tree().RootNodeCount(), 2);
    EXPECT_EQ(NodeOf(gone(L"a.bmp")), nullptr);
}

TEST_F(RcPage, OpensAFindingInTheRegistryEditorAndWritesTheReport) {
    MakeSearched();
    page->VurnUnicodeSTButton_Navi[7]->Click();
    Select({gone(L"gone.exe")});
    page->AdvPopupMenu_RCPopup();
    EXPECT_TRUE(page->MenuItem_RC_OpenInRegEdit->Enabled);
    host.Calls.clear();
    page->MenuItem_RC_OpenInRegEditClick();
    // The host opens the editor at the key; the page itself writes nothing to the registry.
    EXPECT_EQ(host.Calls, std::vector<std::wstring>{L"regedit: HKEY_CURRENT_USER\\" + M(kAppPaths) + L"\\gone.exe"});

    host.Calls.clear();
    page->VurnButton_Report->Click();
    EXPECT_EQ(host.Calls, std::vector<std::wstring>{L"shell open: " + program() + L"\\RC_export.txt"});
    const std::string report = zqtest::read_file(program() + L"\\RC_export.txt");
    EXPECT_EQ(report.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(report.find("Entries found: 4"), std::string::npos);
    EXPECT_NE(report.find("Delete value \"File2\""), std::string::npos);
}

TEST_F(RcPage, AStatusForEachSelectionAndNothingFoundWithoutCategories) {
    MakeSearched();
    page->VurnUnicodeSTButton_Navi[0]->Click();
    Select({gone(L"gone.exe")});
    page->VirtualDrawTree_RCChange();
    EXPECT_EQ(Status(), MsgHtml_Format(MESSAGEHTML_RC_STATUS_ACTION_SELECTED_DELETE_KEY_BM15,
                                       {L"HKEY_CURRENT_USER \\ " + TextSpaced(M(kAppPaths)) + L" \\ gone.exe"}));

    for (const zq::TSetting<bool>* part : rcset::Parts) part->Write(HKEY_CURRENT_USER, options(), false);
    page->VurnButton_Search->Click();
    EXPECT_EQ(Tree().RootNodeCount(), 0);
    EXPECT_EQ(Status(), MESSAGEHTML_RC_STATUS_NOTHINGFOUND);
    page->SummaryClick();
    EXPECT_EQ(page->Zusammenfassung->LineCount, 0);
    EXPECT_FALSE(page->TolvekMouseImage3State_Delete->Visible());
    EXPECT_FALSE(page->VurnButton_Delete->Enabled());
}

// A value finding deep in the registry, its value a long program path: the status shows the
// value's and the key's last names, with names left out in the middle where the text would
// not fit, never a text cut at the label's edge.
TEST_F(RcPage, TheStatusOfALongPathKeepsItsLastNames) {
    const std::wstring layers = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
    const std::wstring program = gone(L"Program Files\\Example Vendor\\Example Suite 2026\\bin\\x64\\example-tool.exe");
    Reg_WriteString(key.root(), U(layers), program, L"~ RUNASADMIN");
    MakeSearched();
    page->VurnUnicodeSTButton_Navi[0]->Click();
    Select({program});
    page->VirtualDrawTree_RCChange();
    const THTMLabel& label = *page->HTMLabel_Status;
    const std::wstring status = Status();
    EXPECT_NE(status.find(L"AppCompatFlags \\ Layers"), std::wstring::npos) << testing::PrintToString(status);
    EXPECT_NE(status.find(L"example - tool.exe"), std::wstring::npos) << testing::PrintToString(status);
    EXPECT_NE(status.find(L"HKEY_CURRENT_USER \\ "), std::wstring::npos) << testing::PrintToString(status);
    const HtmlRenderOptions options{label.Font(), label.Images, label.WordWrap, label.Width()};
    EXPECT_LE(Html_Render(nullptr, label.HTMLTextJoined(), options, 0, 0, false).cy, label.Height());
    Picture(L"TForm_RC_longpath");
}

TEST_F(RcPage, NothingOfThePageChangesOnceTheWindowCloses) {
    Make();
    host.Closing = true;
    page->VurnButton_Search->Click();
    EXPECT_FALSE(page->ANY_SEARCH_DONE);
    EXPECT_EQ(Status(), MESSAGEHTML_RC_STATUS_SEARCHING_BM15);
    EXPECT_EQ(page->ProgressBar_RC->Position(), 0);
    EXPECT_EQ(Stat(L"Registry_ValuesScanned"), 0);
}

TEST_F(RcPage, WithoutABackupFileNothingIsDeleted) {
    // A file stands where the backups folder would have to be made.
    ASSERT_TRUE(zqtest::write_file(dir / L"Backups", "x"));
    MakeSearched();
    host.Calls.clear();
    page->VurnButton_Delete->Click();
    ASSERT_EQ(host.Calls.size(), 1u);
    EXPECT_EQ(host.Calls[0].find(L"error: Error creating backup-file! Operation aborted."), 0u);
    EXPECT_EQ(Tree().RootNodeCount(), 4);
    EXPECT_TRUE(Reg_ValueExists(key.root(), U(kPaint), L"File1"));
    EXPECT_TRUE(Reg_KeyExists(key.root(), M(kAppPaths) + L"\\gone.exe"));
}

// The summary shows the "nothing found" headline exactly while the list is empty and no run
// is active, whatever came before: the first search, a second one, a category looked at, a
// deletion that leaves findings, a search that finds nothing after one that found some.
TEST_F(RcPage, TheNothingFoundHeadlineGoesAndComesWithTheFindings) {
    Make();
    page->SetBounds(0, 0, 853, 600);  // on the screen, so that what it shows can be read back
    const auto setParts = [&](bool on) {
        for (const zq::TSetting<bool>* part : rcset::Parts)
            ASSERT_TRUE(part->Write(HKEY_CURRENT_USER, options(), on ? part->DefaultValue() : false));
    };
    const auto found = [](const wchar_t* n) {
        return [n] {
            const std::wstring& text = std::wstring(n) == L"1" ? MESSAGEHTML_RC_STATUS_FOUND_BM15_ONE : MESSAGEHTML_RC_STATUS_FOUND_BM15;
            return MsgHtml_Format(text, {n, n}) + L" " + MESSAGEHTML_RC_STATUS_FOUND_ADDER;
        };
    };
    const auto search = [&] {
        page->VurnButton_Search->Click();
        ASSERT_TRUE(page->VurnButton_Search->Enabled());
    };
    cleanertest::CheckSummarySteps(
        *page, *page->Panel_Zusammenfassung, *page->Zusammenfassung, [&] { return Status(); }, L"TForm_RC_headline",
        {
            {"created", [] {}, true, 0, [] { return MESSAGEHTML_RC_STATUS_CLICKSEARCH; }},
            {"found", search, false, 3, found(L"4")},
            {"category",
             [&] {
                 dynamic_cast<Control&>(*page->Panel_Zusammenfassung->FindComponent(L"Label_Zusammenfassung_2")).Click();
                 page->SummaryClick();
             },
             false, 3, found(L"4")},
            {"deleted_some",
             [&] {
                 RecordOf(NodeOf(gone(L"a.bmp")))->Checked = false;
                 page->TolvekMouseImage3State_Delete->Click();
             },
             false, 1, [] { return MsgHtml_Format(MESSAGEHTML_RC_STATUS_DELETED, {L"3"}); }},
            {"nothing",
             [&] {
                 setParts(false);
                 search();
             },
             true, 0, [] { return MESSAGEHTML_RC_STATUS_NOTHINGFOUND; }},
            {"found_again",
             [&] {
                 setParts(true);
                 search();
             },
             false, 1, found(L"1")},
        });
}

// A finding whose name the registry functions would cut short is never touched: the deletion
// reports it as failed, worded for one or for several of what went and what failed.
TEST_F(RcPage, APartialDeletionWordsWhatWentAndWhatFailedForTheirCounts) {
    struct Case {
        std::vector<std::wstring> untouchable;  // findings whose value name is made unaddressable
        std::wstring status;
    };
    const Case cases[] = {
        {{gone(L"a.bmp"), gone(L"b.bmp"), gone(L"shared.dll")},
         MsgHtml_Format(MESSAGEHTML_RC_STATUS_DELETEDERRORS_ONE, {L"1", L"3"})},
        {{gone(L"a.bmp")}, MsgHtml_Format(MESSAGEHTML_RC_STATUS_DELETEDERRORS_ONEFAILED, {L"2", L"1"})},
    };
    Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        page->VurnButton_Search->Click();
        ASSERT_TRUE(page->ANY_SEARCH_DONE);
        for (const std::wstring& path : c.untouchable) {
            ASSERT_TRUE(NodeOf(path));
            RecordOf(NodeOf(path))->DeleteValueName += std::wstring(1, L'\0') + L"other";
        }
        page->VurnButton_Delete->Click();
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(Tree().RootNodeCount(), static_cast<int>(c.untouchable.size()));
    }
    EXPECT_TRUE(Reg_ValueExists(key.root(), U(kPaint), L"File1"));
    EXPECT_FALSE(Reg_ValueExists(key.root(), U(kPaint), L"File2"));
    EXPECT_FALSE(Reg_ValueExists(key.root(), M(kSharedDlls), gone(L"shared.dll")));
}
