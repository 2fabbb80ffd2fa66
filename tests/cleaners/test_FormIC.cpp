// The internet cleaner page with the recording host over scratch places and a scratch user
// profile holding the real browsers' traces: its search, summary, lists and filters, the
// running-browser warning, the deletion of the checked traces only, safe cookies and the
// report, and its pictures.
#include "FormIC.h"

#include "FormYesNo.h"
#include "global.h"
#include "ProjectMessages.h"
#include "SkinAll.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "app/app_test_support.h"
#include "ic_test_support.h"
#include "link_test_support.h"
#include "summary_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

using namespace zq::ui;
using namespace ictest;

namespace {

namespace icset = settings::internet_cleaner;

// The recording host that shows the product's own notice for the running-browser warning,
// so that its picture can be taken, and lets a test look at the page when a long run ends
// (its scope still open).
class WarningHost : public zqtest::RecordingHost {
public:
    std::function<void()> AtRunEnd;
    void LongRunEnded(TModuleForm& page) override {
        if (AtRunEnd) AtRunEnd();
        RecordingHost::LongRunEnded(page);
    }
    void Show_MessageWithRemember(const std::wstring& html, const std::wstring& rememberText, int stripeIndex,
                                  bool& remember) override {
        Calls.push_back(L"notice: " + html);
        TPicture icon;
        Stripe().CopyToPicture(64, icon, stripeIndex, false, 1.0f);
        Msg_ShowOkMessage(&icon, html, L"Quorvane Tidewell 7", remember, true, rememberText);
    }
};

class IcPage : public ::testing::Test {
protected:
    zqtest::OverrideHKLM hklm;  // the statistics counters
    zqtest::UseDefaultSkin skin;
    zqtest::ScratchKey key;
    zqtest::ScratchKey typed;
    zqtest::TempDir dir;
    ScratchProfile profile;
    WarningHost host;
    std::unique_ptr<TForm_IC> page;
    std::vector<std::wstring> running;  // executable names that count as running

    std::wstring program() const { return dir / L"program"; }
    const std::wstring& options() const { return host.PagePlaces.OptionsKey; }

    void SetUp() override {
        host.PagePlaces.OptionsKey = key.sub(L"Options");
        host.PagePlaces.ProgramFolder = program();
        zqtest::make_dirs(program() + L"\\data");
    }
    void TearDown() override { page.reset(); }

    void Make() {
        page = std::make_unique<TForm_IC>(host);
        page->AutoStartSearch = false;
        // The engine reads the scratch profile and loads the library the build made.
        TInternetCleanerPlaces& p = page->IC->Places;
        p = profile.places();
        p.TypedUrlsRoot = typed.root();
        p.TypedUrlsKey = typed.path();
        WorkContext work = WorkContext::Unattended();
        page->IC->ReadUserFolders(work);
        page->IC->ProcessRunning = [this](const std::wstring& exe) {
            return std::find(running.begin(), running.end(), exe) != running.end();
        };
        page->Frameless = true;
        page->SetBounds(0, 0, 853, 600);
        page->PlaceOffScreen();
        page->Show();
        PumpMessagesFor(30);
    }
    void Search() {
        page->VurnButton_Search->Click();
        ASSERT_TRUE(page->VurnButton_Search->Enabled());
    }
    TVirtualDrawTree& Tree() const { return *page->VirtualDrawTree_IC; }
    TTreeData_IC* RecordOf(PVirtualNode n) const { return *Tree().GetNodeData<TTreeData_IC*>(n); }
    std::vector<TTreeData_IC*> Visible() const {
        std::vector<TTreeData_IC*> out;
        for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n))
            if (Tree().IsVisible(n)) out.push_back(RecordOf(n));
        return out;
    }
    void Picture(const std::wstring& name) {
        PumpMessagesFor(100);
        EXPECT_TRUE(testhooks::Capture(page->Handle()).SaveToPng(zqtest::PagePicturePath(name))) << name;
    }
    const std::wstring& Status() const { return page->HTMLabel_Status->HTMLText().front(); }
    // What the taskbar button and the bar show when the next long run ends: the positions and
    // ends of both.
    using Progresses = std::pair<std::pair<uint64_t, uint64_t>, std::pair<uint64_t, uint64_t>>;
    std::optional<Progresses> ProgressAtRunEnd(const std::function<void()>& start) {
        std::optional<Progresses> seen;
        host.AtRunEnd = [&] {
            if (page->TaskbarProgress)
                seen.emplace(std::pair{page->TaskbarProgress->Position(), page->TaskbarProgress->Max()},
                             std::pair{uint64_t(page->ProgressBar_IC->Position()), uint64_t(page->ProgressBar_IC->Max())});
        };
        start();
        host.AtRunEnd = nullptr;
        return seen;
    }
    // In the list of one browser the deletion takes that browser's checked traces and nothing
    // the list does not show, however much of the other browsers is checked; the message counts
    // the traces that went.
    void DeleteInTheListOfOneBrowser(const wchar_t* language, const std::wstring& deleted, bool picture) {
        zqtest::UseShippedLanguage shipped(language);
        ASSERT_TRUE(shipped.Loaded());
        Make();
        Search();
        page->VurnUnicodeSTButton_Navi[2]->Click();  // Firefox
        ASSERT_FALSE(page->SummaryShown());
        for (auto* r : Visible()) EXPECT_EQ(r->Browser, IC_BROWSER_FIREFOX);
        // The kind filter: cookies only; one is kept.
        page->ComboBox_IC_Filter_Typ->SetItemIndex(2);
        page->ComboBox_IC_Filter_BrowserChange();
        ASSERT_EQ(Visible().size(), 4u);
        Visible()[0]->Checked = false;
        const std::wstring kept = Visible()[0]->DatabaseKey;
        page->Refresh_Status_IC(0, 0);
        EXPECT_EQ(page->Label_IC_Result_Selected->Caption(), L"3");
        if (picture) Picture(L"TForm_IC_list");
        // Every trace of Firefox again: cache, cookies, visits and the session.
        page->ComboBox_IC_Filter_Typ->SetItemIndex(0);
        page->ComboBox_IC_Filter_BrowserChange();
        ASSERT_EQ(Visible().size(), 11u);

        // Chrome's traces stay checked and hidden.
        std::vector<std::wstring> chrome;
        for (const auto& n : page->IC->Items)
            if (n.Browser == IC_BROWSER_CHROME) {
                EXPECT_TRUE(n.Checked);
                chrome.push_back(n.FilePath + L"|" + n.DatabaseKey);
            }
        ASSERT_GE(chrome.size(), 4u + 1u + 7u);
        const int64_t entriesBefore =
            Reg_ReadInt64(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\Stats", L"DBEntries_deleted");
        page->VurnButton_Delete->Click();
        const std::wstring ffCookies = profile.firefox() + L"\\cookies.sqlite";
        for (const auto& db : {ffCookies, profile.firefox() + L"\\places.sqlite", profile.chrome() + L"\\Cookies",
                               profile.chrome() + L"\\History"})
            EXPECT_EQ(integrity(db), L"ok");
        EXPECT_EQ(query(ffCookies, "SELECT id FROM moz_cookies"), std::vector<std::wstring>{kept});
        EXPECT_EQ(query(profile.chrome() + L"\\Cookies", "SELECT COUNT(*) FROM cookies"), std::vector<std::wstring>{L"4"});
        std::vector<std::wstring> chromeAfter;
        for (const auto& n : page->IC->Items)
            if (n.Browser == IC_BROWSER_CHROME) {
                chromeAfter.push_back(n.FilePath + L"|" + n.DatabaseKey);
                if (!n.FilePath.empty()) {
                    EXPECT_TRUE(File_Exists(n.FilePath)) << std::string(n.FilePath.begin(), n.FilePath.end());
                }
            }
        EXPECT_EQ(chromeAfter, chrome);
        // Left of Firefox: the kept cookie.
        uint32_t checked = 0;
        EXPECT_EQ(page->IC->CountByBrowser(IC_BROWSER_FIREFOX, checked), 1u);
        EXPECT_EQ(Status(), deleted);
        EXPECT_EQ(Status(), Msg_Format(MESSAGEHTML_IC_STATUS_DELETED, {L"10"}));
        EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\Stats", L"DBEntries_deleted") -
                      entriesBefore,
                  3 + 1);
        if (!picture) Picture(L"TForm_IC_deleted_english");
    }
    void UncheckEveryBox() {
        for (const auto& s : TInternetCleaner::SearchPlan()) ASSERT_TRUE(s.Box->Write(HKEY_CURRENT_USER, options(), false));
    }
};

} // namespace

TEST_F(IcPage, SearchesByItselfOnceShownAndSummarisesEachBrowser) {
    page = std::make_unique<TForm_IC>(host);
    EXPECT_TRUE(page->AutoStartSearch);
    EXPECT_EQ(Status(), MESSAGEHTML_IC_STATUS_CLICKSEARCH3);
    page.reset();
    Make();
    page->AutoStartSearch = true;
    page->OnShow(page.get());
    ASSERT_TRUE(zqtest::wait_for([&] {
        PumpMessagesFor(10);
        return !page->AutoStartSearch && page->VurnButton_Search->Enabled();
    }));
    uint32_t checked = 0;
    EXPECT_EQ(page->IC->CountByBrowser(IC_BROWSER_FIREFOX, checked), 1u + 4u + 5u + 1u);  // visits, cookies, cache, session
    EXPECT_GE(page->IC->CountByBrowser(IC_BROWSER_CHROME, checked), 4u + 1u + 7u);
    EXPECT_EQ(page->Zusammenfassung->LineCount, 2);
    EXPECT_TRUE(page->SummaryShown());
    EXPECT_EQ(host.Calls, (std::vector<std::wstring>{L"lock", L"unlock", L"long run ended"}));
    EXPECT_NE(Status().find(std::to_wstring(page->IC->Items.size())), std::wstring::npos);
    Picture(L"TForm_IC");
}

// A browser group without traces, chosen after a search, has deleted nothing: the status
// still says what the search found.
TEST_F(IcPage, AnEmptyBrowserGroupAfterASearchSaysNothingWasDeleted) {
    Make();
    Search();
    uint32_t checked = 0;
    ASSERT_EQ(page->IC->CountByBrowser(IC_BROWSER_SAFARI, checked), 0u);
    page->VurnUnicodeSTButton_Navi[5]->Click();  // Safari
    const std::wstring& deleted = MESSAGEHTML_IC_STATUS_DELETED_OCO;
    const std::wstring deletedWords = deleted.substr(deleted.find(L"%1") + 2, deleted.find(L"%3") - deleted.find(L"%1") - 2);
    EXPECT_EQ(Status().find(deletedWords), std::wstring::npos) << Status().c_str();
    const std::wstring& found = MESSAGEHTML_IC_STATUS_FOUND_BM15;
    EXPECT_NE(Status().find(found.substr(found.find(L"%1") + 2, 12)), std::wstring::npos) << Status().c_str();
}

// A cookie database that is the second name of a file elsewhere is left closed, and the user
// is told which.
TEST_F(IcPage, ARefusedDatabaseIsNamedToTheUser) {
    const std::wstring cookies = profile.chrome() + L"\\Cookies";
    const std::wstring outside = dir / L"outside.bin";
    ASSERT_TRUE(::CreateHardLinkW(outside.c_str(), cookies.c_str(), nullptr));
    const std::string before = zqtest::read_file(outside);
    Make();
    Search();
    std::vector<std::wstring> warnings;
    for (const std::wstring& call : host.Calls)
        if (call.rfind(L"warning: ", 0) == 0) warnings.push_back(call);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(Text_HtmlEscape(cookies)), std::wstring::npos);
    EXPECT_EQ(zqtest::read_file(outside), before);
}

TEST_F(IcPage, AListOfOneBrowserDeletesOnlyItsCheckedTracesAndCountsThemInGerman) {
    DeleteInTheListOfOneBrowser(L"de-de", L"10 Internet-Spuren wurden gelöscht.", true);
}

TEST_F(IcPage, AListOfOneBrowserDeletesOnlyItsCheckedTracesAndCountsThemInEnglish) {
    DeleteInTheListOfOneBrowser(L"en-us", L"10 internet traces were deleted.", false);
}

// Another browser's list starts at its top, wherever the list shown before was scrolled to:
// a place past the end of the shorter list would show its last rows or none.
TEST_F(IcPage, AnotherBrowsersListStartsAtItsTop) {
    Make();
    Search();
    page->VurnUnicodeSTButton_Navi[0]->Click();  // every browser
    Tree().SetOffsetY(1 << 20);                   // scrolled to the end
    ASSERT_GT(Tree().OffsetY(), 0) << "the list of every browser fits without scrolling";
    page->VurnUnicodeSTButton_Navi[2]->Click();  // Firefox
    EXPECT_EQ(Visible().size(), 11u);
    EXPECT_EQ(Tree().OffsetY(), 0);
    Picture(L"TForm_IC_another_browser");
    // The same list again keeps its place.
    page->VurnUnicodeSTButton_Navi[0]->Click();
    Tree().SetOffsetY(44);
    page->ComboBox_IC_Filter_BrowserChange();
    EXPECT_EQ(Tree().OffsetY(), 44);
}

TEST_F(IcPage, ARunningBrowserIsWarnedAboutUntilTheUserSaysNoMore) {
    running = {L"firefox.exe", L"chrome.exe"};
    Make();
    std::vector<std::wstring> seen;
    zqtest::AnswerDialogs answer([&](Form& f) {
        auto& d = dynamic_cast<TForm_YesNo&>(f);
        seen.push_back(d.Caption());
        if (seen.size() == 1) {
            PumpMessagesFor(50);
            EXPECT_TRUE(testhooks::CaptureFromScreen(d.Handle()).SaveToPng(zqtest::PagePicturePath(L"TForm_IC_warning")));
            d.CheckBox_Remember->SetChecked(true);  // the Firefox warning: not again
        }
        testhooks::Click(*d.Button_Ok);
    });
    Search();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(host.Calls[1].find(L"Mozilla Firefox"), std::wstring::npos);
    EXPECT_NE(host.Calls[2].find(L"Google Chrome"), std::wstring::npos);
    EXPECT_TRUE(icset::HideWarningFireFox.Read(HKEY_CURRENT_USER, options()));
    EXPECT_FALSE(icset::HideWarningChrome.Read(HKEY_CURRENT_USER, options()));
    // While they run, their databases are left alone.
    uint32_t checked = 0;
    EXPECT_EQ(page->IC->CountByBrowserAndKind(IC_BROWSER_FIREFOX, IC_KIND_COOKIE), 0u);
    EXPECT_EQ(page->IC->CountByBrowserAndKind(IC_BROWSER_CHROME, IC_KIND_COOKIE), 0u);
    EXPECT_GT(page->IC->CountByBrowser(IC_BROWSER_FIREFOX, checked), 0u);  // sessions are listed while it runs
    Search();
    ASSERT_EQ(seen.size(), 3u);  // only Chrome's again
}

// With English chosen every caption of the page, its list and its menu is English.
TEST_F(IcPage, EnglishTexts) {
    zqtest::UseShippedLanguage english(L"en-us");
    ASSERT_TRUE(english.Loaded());
    Make();
    Search();
    page->VurnUnicodeSTButton_Navi[2]->Click();
    ASSERT_FALSE(page->SummaryShown());
    EXPECT_EQ(page->VurnButton_Search->Caption(), L"Search again");
    EXPECT_EQ(page->Label_IC_MB_DESC->Caption(), L"Size:");
    EXPECT_EQ(page->Label_Filter_BM15->Caption(), L"Show:");
    EXPECT_EQ(page->MenuItem_IC_MakeSafeCookies->Caption, L"Remember the selected cookies as \"Safe cookies\"");
    const auto& columns = Tree().Header.Columns;
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[1].Text, L"URL / File path");
    Picture(L"TForm_IC_english");
}

// The search and the deletion show their progress on the taskbar button as on the bar, both
// at their end when the run is over; then the button loses it.
TEST_F(IcPage, SearchAndDeletionShowTheirProgressOnTheTaskbar) {
    Make();
    const auto searched = ProgressAtRunEnd([&] { Search(); });
    ASSERT_TRUE(searched);
    EXPECT_EQ(searched->first, searched->second);
    EXPECT_GT(searched->first.second, 1u);
    EXPECT_EQ(searched->first.first, searched->first.second);
    EXPECT_FALSE(page->TaskbarProgress);
    EXPECT_FALSE(page->ProgressBar_IC->Visible());

    const uint64_t items = page->IC->Items.size();
    ASSERT_GT(items, 0u);
    const auto deleted = ProgressAtRunEnd([&] { page->VurnButton_Delete->Click(); });
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->first, deleted->second);
    EXPECT_EQ(deleted->first.second, items);
    EXPECT_GT(deleted->first.first, 0u);
    EXPECT_FALSE(page->TaskbarProgress);
    EXPECT_FALSE(page->ProgressBar_IC->Visible());
}

TEST_F(IcPage, WithEveryBoxUncheckedNothingIsFound) {
    UncheckEveryBox();
    Make();
    Search();
    EXPECT_EQ(Tree().RootNodeCount(), 0u);
    EXPECT_EQ(Status(), MESSAGEHTML_IC_STATUS_NOTHINGFOUND);
    EXPECT_EQ(page->ProgressBar_IC->Max(), 1);
    EXPECT_FALSE(page->VurnButton_Delete->Enabled());
    page->DeleteClick();
    EXPECT_EQ(host.Calls.back(), L"info: " + Text_HtmlEscape(MESSAGE_IC_NOTHINTODELETE));
    Picture(L"TForm_IC_nothing");
}

TEST_F(IcPage, ASafeCookieIsRememberedAndItsHostsCookiesAreUnchecked) {
    ASSERT_TRUE(icset::KeepCookies.Write(HKEY_CURRENT_USER, options(), true));
    Make();
    Search();
    page->VurnUnicodeSTButton_Navi[2]->Click();
    page->ComboBox_IC_Filter_Typ->SetItemIndex(2);
    page->ComboBox_IC_Filter_BrowserChange();
    Tree().ClearSelection();
    for (PVirtualNode n = Tree().GetFirst(); n; n = Tree().GetNextSibling(n))
        if (Tree().IsVisible(n) && RecordOf(n)->Location == L"localhost") {
            Tree().SetSelected(n, true);
            break;
        }
    page->AdvPopupMenu_ICPopup();
    EXPECT_TRUE(page->MenuItem_IC_MakeSafeCookies->Enabled);
    host.Answer = 6;
    page->MenuItem_IC_MakeSafeCookiesClick();
    for (auto* r : Visible()) EXPECT_EQ(r->Checked, r->Location != L"localhost") << std::string(r->Location.begin(), r->Location.end());
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(program() + L"\\data\\SafeCookies.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "localhost\r\n");
    // The next search does not find them at all.
    Search();
    EXPECT_EQ(page->IC->CountByBrowserAndKind(IC_BROWSER_FIREFOX, IC_KIND_COOKIE), 2u);
}

TEST_F(IcPage, TheReportListsEveryTraceAndIsOpened) {
    Make();
    Search();
    std::wstring opened;
    host.Opened = [&](const std::wstring& target) { opened = target; };
    page->VurnButton_Report->Click();
    EXPECT_EQ(opened, program() + L"\\IC_export.txt");
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(opened, bytes));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("\xEF\xBB\xBFReport created: ", 0), 0u);
    EXPECT_NE(text.find("Items found: " + std::to_string(page->IC->Items.size())), std::string::npos);
    EXPECT_NE(text.find("#0001 "), std::string::npos);
}

// The summary shows the "nothing found" headline exactly while the list is empty and no run
// is active, whatever came before: the first search, a browser looked at, a search that finds
// nothing after one that found traces, and the reverse.
TEST_F(IcPage, TheNothingFoundHeadlineGoesAndComesWithTheTraces) {
    Make();
    page->SetBounds(0, 0, 853, 600);  // on the screen, so that what it shows can be read back
    const auto setBoxes = [&](bool on) {
        for (const auto& s : TInternetCleaner::SearchPlan())
            ASSERT_TRUE(s.Box->Write(HKEY_CURRENT_USER, options(), on && s.Box->DefaultValue()));
    };
    const auto found = [&] {
        return MsgHtml_Format(MESSAGEHTML_IC_STATUS_FOUND_BM15 + L" " + MESSAGEHTML_IC_STATUS_FOUND_ADDER,
                              {std::to_wstring(page->IC->Items.size()), std::to_wstring(page->TotalSelected_for_SystemScan),
                               Text_FormatByteCount(page->SelectedMB_for_SystemScan)});
    };
    cleanertest::CheckSummarySteps(
        *page, *page->Panel_Zusammenfassung, *page->Zusammenfassung, [&] { return Status(); }, L"TForm_IC_headline",
        {
            {"created", [] {}, true, 0, [] { return MESSAGEHTML_IC_STATUS_CLICKSEARCH3; }},
            {"found", [&] { Search(); }, false, 2, found},
            {"browser",
             [&] {
                 dynamic_cast<Control&>(*page->Panel_Zusammenfassung->FindComponent(L"Label_Zusammenfassung_1")).Click();
                 page->SummaryClick();
             },
             false, 2, found},
            {"nothing",
             [&] {
                 setBoxes(false);
                 Search();
             },
             true, 0, [] { return MESSAGEHTML_IC_STATUS_NOTHINGFOUND; }},
            {"found_again",
             [&] {
                 setBoxes(true);
                 Search();
             },
             false, 2, found},
        });
}
