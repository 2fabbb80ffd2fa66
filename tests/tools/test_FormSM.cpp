// The service manager page with the recording host over the real service control manager
// of its own prefix: services of the test program installed for each test (a chain of three
// where the top needs the middle and the middle the base), the rating and protected lists
// in a temp data folder, the rating service on the loopback. The tests that install
// services run only in the prefix kept for them (ZQ_PROGRAM_TESTS) and delete what they
// installed; the advice texts run everywhere.
#include "FormSM.h"

#include "FormSMDetails.h"
#include "Form_MainNavi_Backups.h"
#include "ProjectMessages.h"
#include "SprachenHilfe.h"
#include "global.h"
#include "service_control.h"
#include "settings_Community.h"
#include "text_helpers.h"
#include "ui_gdi.h"
#include "ui_testhooks.h"
#include "vurn_HTTP.h"
#include "vLang3.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "app/app_test_support.h"
#include "support/loopback_http.h"
#include "test_services_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace zq::ui;
using zqtest::TempDir;

namespace {

using zqtest::ServiceTestsEnabled;
// The same wait limit is handed to the page's engine in UseTestPlaces and to the tests' own
// Svc_StartAndWait calls, so page and test give a slow service equal time.
constexpr DWORD TEST_TIMEOUT_MS = zqtest::SERVICE_TEST_TIMEOUT_MS;

// Checks the condition before each 20 ms message pump, so a condition that is already true returns
// at once without pumping. It returns false once more than limitMs milliseconds have passed since
// the first check, and the test then fails its ASSERT instead of hanging.
bool PumpUntil(const std::function<bool()>& done, unsigned limitMs = 30000) {
    const ULONGLONG start = ::GetTickCount64();
    while (!done()) {
        if (::GetTickCount64() - start > limitMs) return false;
        PumpMessagesFor(20);
    }
    return true;
}

// The text a vote address carries: percent- and Base64-decoded.
std::string DecodeVote(const std::string& target) {
    // Only the text after the marker is decoded; a target without it gives an empty string, and
    // the comparison in the vote test then fails.
    const std::string marker = "?encoded=";
    const size_t at = target.find(marker);
    if (at == std::string::npos) return {};
    std::string b64;
    const std::string encoded = target.substr(at + marker.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        // "%2B" becomes '+', and the index skips the two hex digits. A '%' without two characters
        // after it is kept as it stands.
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            b64 += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            b64 += encoded[i];
        }
    }
    // Each alphabet character adds six bits, and a byte is taken from the top as soon as eight are
    // pending. Example: "QQ==" gives Q=16, then 16<<6|16 = 1040 with 12 bits; 4 bits remain and
    // (1040>>4)&0xFF = 65, 'A'. The first character outside the alphabet, here the '=', ends the
    // loop.
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0, value = 0;
    for (char c : b64) {
        const size_t p = alphabet.find(c);
        if (p == std::string::npos) break;
        value = (value << 6) | static_cast<int>(p);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

// Members are built in declaration order and destroyed in reverse. So the skin, scratch key, temp
// folder and host outlive the page and the installed services, and the services are removed before
// the folder holding their log.
class ServicesPage : public ::testing::Test {
protected:
    zqtest::UseDefaultSkin skin;
    zqtest::ScratchKey key;
    TempDir dir;
    zqtest::RecordingHost host;
    std::unique_ptr<TForm_SM> page;
    std::optional<zqtest::TestServices> services;  // after the folder it logs into
    std::wstring prefix;
    // Stays null when SetUp skips or fails before the services exist; TearDown uses that to leave
    // out the service and registry cleanup.
    SC_HANDLE manager = nullptr;
    // Saved so TearDown can put the machine's value back; the ratings fixture overwrites it with a
    // fixed id that the vote text must carry.
    std::wstring oldMachineGuid;

    void SetUp() override {
        // GTEST_SKIP only returns from SetUp, so the rest of the fixture stays empty and TearDown
        // only resets the page.
        if (!ServiceTestsEnabled()) GTEST_SKIP() << "runs only in the services' own prefix";
        // The process id plus a per-process counter keeps the service names of successive tests,
        // and of test programs running side by side, apart. Example: the second test in process
        // 1234 uses "ZQ7Page1234_2".
        prefix = L"ZQ7Page" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
        services.emplace(prefix, dir / L"services.log");
        host.PagePlaces.OptionsKey = key.sub(L"Options");
        host.PagePlaces.BackupsFolder = dir / L"Backups";
        // Turns off the daily download in the page's options key, so pages made here never contact
        // the rating server unless a test writes true again, as the failed-download test does.
        ASSERT_TRUE(settings::community::AutoDownloadServices.Write(HKEY_CURRENT_USER, host.PagePlaces.OptionsKey, false));
        ::CreateDirectoryW(Data().c_str(), nullptr);
        manager = services->Manager();
        ASSERT_TRUE(manager) << ::GetLastError();
        // Read before any test changes it, for the restore in TearDown.
        oldMachineGuid = Reg_ReadString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid");
    }

    void TearDown() override {
        // The page goes first, before its services are deleted, and also when SetUp was skipped.
        page.reset();
        if (!manager) return;
        services.reset();
        // Clears both product-key values so each test starts without them; the ratings fixture
        // writes the server address.
        for (const wchar_t* value : {L"LastDownload_SM", STARTUP_RATING_SERVER_VALUE})
            Reg_DeleteValue(HKEY_LOCAL_MACHINE, PRODUCT_KEY, value);
        // Written back in every run, including runs that never changed it, so the machine keeps
        // the value it had before the fixture.
        Reg_WriteString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid", oldMachineGuid);
    }

    std::wstring Data() const { return dir / L"data"; }
    // Maps a part such as L"Base" to the service name under this test's prefix; all lookups, list
    // lines and expectations use it.
    std::wstring Name(const wchar_t* part) const { return services->Name(part); }
    void Install(const std::wstring& name, DWORD startType, const std::vector<std::wstring>& dependencies = {},
                 const std::wstring& extra = L"") {
        services->Install(name, startType, dependencies, extra);
    }
    void InstallChain(DWORD baseStart, DWORD middleStart, DWORD topStart) {
        services->InstallChain(baseStart, middleStart, topStart);
    }
    DWORD State(const std::wstring& name) { return services->State(name); }
    DWORD StartType(const std::wstring& name) { return services->StartType(name); }
    std::vector<std::wstring> Log() const { return services->Log(); }

    // The page as the host panel shows it, its lists in the test's data folder, read once.
    void Make() {
        page = std::make_unique<TForm_SM>(host);
        // With the starter timer off, the page does no first read or download on its own, and the
        // single refresh at the end of Make reads the lists. That refresh must come after
        // UseTestPlaces, or the lists would come from the real data folder.
        page->VurnThreadTimer_Starter->SetEnabled(false);
        UseTestPlaces();
        page->Frameless = true;
        page->SetBounds(0, 0, 800, 600);
        page->PlaceOffScreen();
        page->Show();
        // Lets the shown window process its messages before the list is read.
        PumpMessagesFor(50);
        page->AdvToolBarButton_RefreshClick();
    }
    // Points both the rating helper and the rating list at the test's data folder and caps the
    // engine's waits. Tests that build the page themselves, with its starter running, call it
    // right after construction, before the timer fires.
    void UseTestPlaces() {
        page->RatingHelper->DataFolder = Data();
        page->Ratings->DataFolder = Data();
        page->services->WaitTimeoutMs = TEST_TIMEOUT_MS;
    }
    // Looks the row up by service name and checks that it also has a node in the view, so a row
    // that was read but never shown is reported with its name.
    TTreeData_Dienst& Row(const std::wstring& name) const {
        TTreeData_Dienst* d = page->services->Find(name);
        EXPECT_NE(d, nullptr) << name.c_str();
        EXPECT_NE(page->View().NodeOf(d), nullptr) << name.c_str();
        return *d;
    }
    // The view's selection alone does not reach the page here; calling the change handler directly
    // brings the buttons and status texts up to date for the new row.
    void Select(const std::wstring& name) {
        page->View().Select(&Row(name));
        page->VirtualDrawTree_SMChange();
    }
    // What the page asked or told the user (the long runs' switch locks left out).
    std::vector<std::wstring> Messages() const {
        std::vector<std::wstring> out;
        for (const auto& c : host.Calls)
            if (c != L"lock" && c != L"unlock" && c != L"long run ended") out.push_back(c);
        return out;
    }
    // rfind at position 0 is a prefix test: "ask: " matches only calls that begin with it, not
    // ones that merely contain it.
    std::vector<std::wstring> CallsStarting(const std::wstring& kind) const {
        std::vector<std::wstring> out;
        for (const auto& c : host.Calls)
            if (c.rfind(kind, 0) == 0) out.push_back(c);
        return out;
    }
    // The pump gives the window time to paint before capture. onScreen takes the pixels from the
    // screen, which the details dialog needs because it is shown while the page's own call is
    // still running.
    void Picture(Form& form, const std::wstring& name, bool onScreen = false) {
        PumpMessagesFor(100);
        const Bitmap32 shot = onScreen ? testhooks::CaptureFromScreen(form.Handle()) : testhooks::Capture(form.Handle());
        EXPECT_TRUE(shot.SaveToPng(zqtest::PagePicturePath(name))) << name;
    }
    // Shared by every fixture test in the process and raised once per SetUp; it only feeds the
    // prefix.
    static inline int counter = 0;
};

} // namespace

TEST_F(ServicesPage, ListsTheServicesWithTheirRatingsAndFiltersThem) {
    // Base demand, Middle disabled, Top automatic, so the start-type values can be checked: Top
    // reads 2 (SERVICE_AUTO_START) and Middle 4 (SERVICE_DISABLED).
    InstallChain(SERVICE_DEMAND_START, SERVICE_DISABLED, SERVICE_AUTO_START);
    Install(Name(L"Needed"), SERVICE_DEMAND_START);
    // One name per line marks Needed as protected.
    ASSERT_TRUE(zqtest::write_file(Data() + L"\\Services-fixed.ini", Text_ToAnsiCodePage(Name(L"Needed")) + "\r\n"));
    // Each rating line is name;votes;average. Base's name is upper-cased to show that names match
    // in any case. Needed's line gives 40 votes, but it must be dropped because Needed is
    // protected.
    ASSERT_TRUE(zqtest::write_file(Data() + L"\\services.dat",
                                   Text_ToAnsiCodePage(Name(L"Top")) + ";5;1.25\r\n" +
                                       Text_ToAnsiCodePage(Text_Upper(Name(L"Base"))) + ";4;4.5\r\n" +
                                       Text_ToAnsiCodePage(Name(L"Needed")) + ";40;4\r\n"));
    Make();

    TTreeData_Dienst& base = Row(Name(L"Base"));
    TTreeData_Dienst& middle = Row(Name(L"Middle"));
    TTreeData_Dienst& top = Row(Name(L"Top"));
    TTreeData_Dienst& needed = Row(Name(L"Needed"));
    EXPECT_EQ(top.Autostart, 2);
    EXPECT_EQ(middle.Autostart, 4);
    EXPECT_EQ(top.Community_count, 5);
    EXPECT_FLOAT_EQ(base.Community_average, 4.5f);
    EXPECT_TRUE(needed.Untouchable);
    EXPECT_EQ(needed.Community_count, 0);  // protected: its rating line is ignored
    // A protected service carries 99 as its average and no votes, the same pair the advice test
    // uses for the protected verdict.
    EXPECT_FLOAT_EQ(needed.Community_average, 99.0f);
    EXPECT_EQ(page->Label_SM_Total->Caption(), std::to_wstring(page->services->Services.size()));
    // Two services have counted votes, Top and Base; Needed's line was ignored. One is rated
    // unneeded: Top, with 1.25 over five votes.
    EXPECT_EQ(page->Label_SM_Voted->Caption(), L"2");
    EXPECT_EQ(page->Label_SM_Unneeded->Caption(), L"1");
    // The filter entries carry their counts in brackets; entry 2 counts the protected service and
    // entry 5 the one rated unneeded.
    EXPECT_EQ(page->ComboBox_Filter_SM->Items[2], MESSAGE_SM_FILTER2 + L" (1)");
    EXPECT_EQ(page->ComboBox_Filter_SM->Items[5], MESSAGE_SM_ST_UNNEEDED + L" (1)");

    struct Case {
        int filter;
        std::wstring search;
        std::vector<std::wstring> shown;  // of the test's services
        int visible;                      // all rows shown, -1: not counted (the prefix's own services)
    } cases[] = {
        {0, prefix, {Name(L"Base"), Name(L"Middle"), Name(L"Top"), Name(L"Needed")}, 4},
        {2, L"", {Name(L"Needed")}, 1},
        {5, L"", {Name(L"Top")}, 1},
        {3, L"", {Name(L"Base"), Name(L"Top")}, 2},
        {4, Text_Lower(prefix), {Name(L"Middle")}, 1},
        {0, L"test SERVICE " + Name(L"Mid"), {Name(L"Middle")}, 1},  // in the description, any case
    };
    // Search text and filter entry are set first, and the change handler then applies both
    // together.
    for (const Case& c : cases) {
        page->CurvyEdit_Filter->SetText(c.search);
        page->ComboBox_Filter_SM->SetItemIndex(c.filter);
        page->ComboBox_Filter_SMChange();
        for (const wchar_t* part : {L"Base", L"Middle", L"Top", L"Needed"}) {
            const bool expected = std::find(c.shown.begin(), c.shown.end(), Name(part)) != c.shown.end();
            EXPECT_EQ(page->VirtualDrawTree_SM->IsVisible(page->View().NodeOf(&Row(Name(part)))), expected)
                << c.filter << " " << part;
        }
        EXPECT_EQ(page->View().VisibleCount(), c.visible) << c.filter;
    }
    // Back to the full list, so later selections and the picture start unfiltered.
    page->CurvyEdit_Filter->SetText(L"");
    page->ComboBox_Filter_SM->SetItemIndex(0);
    page->ComboBox_Filter_SMChange();

    // A protected service can be neither changed nor rated.
    Select(Name(L"Needed"));
    // For a protected service every changing button and the rating button are off; only the
    // details stay open.
    for (TVurnButton* b : {page->VurnButton_Start, page->VurnButton_Stop, page->VurnButton_ChangeStartTyp,
                           page->VurnButton_Online})
        EXPECT_FALSE(b->Enabled()) << b->Name.c_str();
    EXPECT_TRUE(page->VurnButton_Details->Enabled());
    EXPECT_EQ(page->HTMLabel_Status->HTMLTextJoined(), Text_HtmlEscape(MESSAGE_SM_BEWERTUNG_NEEDED));
    // The start-type submenu is opened through its popup handler, which sets the item states; all
    // four items stay disabled for a protected service.
    page->AdvPopupMenu_SM_ChangeStartTypePopup();
    for (TMenuItem* item : {page->MenuItem_SM_2, page->MenuItem_SM_3, page->MenuItem_SM_4, page->MenuItem_SM_99})
        EXPECT_FALSE(item->Enabled);

    // Top is stopped and automatic with a bad rating, so it can be started, not stopped, and
    // rated; the advice is to deactivate, followed by its five votes.
    Select(Name(L"Top"));
    EXPECT_TRUE(page->VurnButton_Start->Enabled());
    EXPECT_FALSE(page->VurnButton_Stop->Enabled());
    EXPECT_TRUE(page->VurnButton_Online->Enabled());
    const std::wstring advice = page->HTMLabel_Status->HTMLTextJoined();
    EXPECT_NE(advice.find(MESSAGE_SM_BEWERTUNG_BAD), std::wstring::npos);
    EXPECT_NE(advice.find(Text_HtmlEscape(MESSAGE_SM_ADVISE_DEACTIVATE)), std::wstring::npos);
    EXPECT_NE(advice.find(L"<br><br>5 " + MESSAGE_SM_TREE_VOTES), std::wstring::npos);
    // The second status label shows the service's description, which the test program installs as
    // "Test service " plus the name.
    EXPECT_EQ(page->HTMLabel_Status2->HTMLTextJoined(), L"Test service " + Name(L"Top"));
    // Filtered to the test's own services so the picture shows no others.
    page->CurvyEdit_Filter->SetText(prefix);
    page->ComboBox_Filter_SMChange();
    Picture(*page, L"TForm_SM");
}

TEST_F(ServicesPage, StartsAfterTheServicesItNeedsAndStopsTheDependantsFirstWhenTheUserAgrees) {
    InstallChain(SERVICE_DEMAND_START, SERVICE_DEMAND_START, SERVICE_DEMAND_START);
    Make();
    Select(Name(L"Top"));

    // 7 is the Win32 IDNO value. The answer declines the question about the two services Top
    // needs, and nothing is started and nothing logged.
    host.Answer = 7;
    page->VurnButton_Start->Click();
    const auto asked = CallsStarting(L"ask: ");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(Text_HtmlEscape(MESSAGE_SM_ASK_CHANGEOTHERSERVICES)), std::wstring::npos);
    EXPECT_NE(asked[0].find(L"Display " + Name(L"Middle")), std::wstring::npos);
    EXPECT_NE(asked[0].find(L"Display " + Name(L"Base")), std::wstring::npos);
    EXPECT_EQ(State(Name(L"Top")), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_TRUE(Log().empty());

    // 6 is IDYES. Now the needed services start first, in order from the base up, as the service
    // log shows; Status 4 is SERVICE_RUNNING.
    host.Answer = 6;
    host.Calls.clear();
    page->VurnButton_Start->Click();
    for (const wchar_t* part : {L"Base", L"Middle", L"Top"})
        EXPECT_EQ(State(Name(part)), static_cast<DWORD>(SERVICE_RUNNING)) << part;
    EXPECT_EQ(Log(), (std::vector<std::wstring>{L"start " + Name(L"Base"), L"start " + Name(L"Middle"),
                                                L"start " + Name(L"Top")}));
    EXPECT_EQ(Row(Name(L"Top")).Status, 4);
    EXPECT_EQ(Row(Name(L"Base")).Status, 4);
    EXPECT_FALSE(page->VurnButton_Start->Enabled());
    EXPECT_TRUE(page->VurnButton_Stop->Enabled());
    // The work ran as the page's long work: switching was locked meanwhile.
    EXPECT_NE(std::find(host.Calls.begin(), host.Calls.end(), L"lock"), host.Calls.end());
    // Switching to other pages is allowed again once the work has ended.
    EXPECT_TRUE(host.Modulwechsel_Enabled());
    EXPECT_TRUE(CallsStarting(L"warning: ").empty());
    EXPECT_TRUE(CallsStarting(L"error: ").empty());

    // Nothing else runs for it: no question.
    host.Calls.clear();
    // Stopping Base would stop its dependants. The answer is still 6 from above, so the single
    // question is agreed to.
    Select(Name(L"Base"));
    page->VurnButton_Stop->Click();
    ASSERT_EQ(CallsStarting(L"ask: ").size(), 1u);
    for (const wchar_t* part : {L"Base", L"Middle", L"Top"})
        EXPECT_EQ(State(Name(part)), static_cast<DWORD>(SERVICE_STOPPED)) << part;
    const std::vector<std::wstring> lines = Log();
    // The first three log lines are the starts from above. The stops run from the top down, and
    // the rows read 1, SERVICE_STOPPED.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::wstring>(lines.begin() + 3, lines.end()),
              (std::vector<std::wstring>{L"stop " + Name(L"Top"), L"stop " + Name(L"Middle"), L"stop " + Name(L"Base")}));
    EXPECT_EQ(Row(Name(L"Base")).Status, 1);
    EXPECT_EQ(Row(Name(L"Top")).Status, 1);
    EXPECT_TRUE(page->VurnButton_Start->Enabled());

    // A service alone is started without a question.
    host.Calls.clear();
    // Base stays selected; with nothing else needing to start, the page asks no question.
    page->VurnButton_Start->Click();
    EXPECT_TRUE(CallsStarting(L"ask: ").empty());
    EXPECT_EQ(State(Name(L"Base")), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(ServicesPage, AServiceThatAProtectedOneNeedsIsNotStopped) {
    InstallChain(SERVICE_DEMAND_START, SERVICE_DEMAND_START, SERVICE_DEMAND_START);
    // Middle is protected; both Base and Middle are started outside the page, so the page sees
    // them running when it reads the list.
    ASSERT_TRUE(zqtest::write_file(Data() + L"\\Services-fixed.ini", Text_ToAnsiCodePage(Name(L"Middle")) + "\r\n"));
    WorkContext work = WorkContext::Unattended();
    for (const wchar_t* part : {L"Base", L"Middle"}) ASSERT_TRUE(Svc_StartAndWait(Name(part), TEST_TIMEOUT_MS, work));
    Make();
    Select(Name(L"Base"));
    ASSERT_TRUE(page->VurnButton_Stop->Enabled());
    host.Calls.clear();
    // Stopping Base would have to stop Middle, which is protected. The one message is the warning
    // with the protected text, and both keep running.
    page->VurnButton_Stop->Click();
    EXPECT_EQ(Messages(), std::vector<std::wstring>{L"warning: " + Text_HtmlEscape(MESSAGE_SM_BEWERTUNG_NEEDED)});
    for (const wchar_t* part : {L"Base", L"Middle"})
        EXPECT_EQ(State(Name(part)), static_cast<DWORD>(SERVICE_RUNNING)) << testing::PrintToString(std::wstring(part));
    EXPECT_EQ(Row(Name(L"Base")).Status, 4);
}

TEST_F(ServicesPage, AServiceThatEndsAtOnceBringsTheWarning) {
    // The extra text is appended to the test program's command line; with it the service stops
    // right after starting.
    Install(Name(L"Quick"), SERVICE_DEMAND_START, {}, L" --end-at-once");
    Make();
    Select(Name(L"Quick"));
    // The start reports success first. The page finds the service stopped again, shows its one
    // warning, and puts the row back to stopped so Start is offered again.
    page->VurnButton_Start->Click();
    const auto warnings = CallsStarting(L"warning: ");
    ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(host.Calls);
    EXPECT_NE(warnings[0].find(L"This service started, but stopped immediatly."), std::wstring::npos);
    EXPECT_EQ(Row(Name(L"Quick")).Status, 1);
    EXPECT_TRUE(page->VurnButton_Start->Enabled());
}

TEST_F(ServicesPage, StartTypeChangesGoIntoOneBackupPerVisit) {
    Install(Name(L"Base"), SERVICE_DEMAND_START);
    Make();
    Select(Name(L"Base"));
    // The main popup sets the item states. The item for the current type, 3
    // (SERVICE_DEMAND_START), is off in both menus, and the submenu's type 4 item carries the
    // disabled text.
    page->AdvPopupMenu_SMPopup();
    EXPECT_FALSE(page->MenuItem_SM_3->Enabled);  // the current one
    EXPECT_TRUE(page->MenuItem_SM_4->Enabled);
    EXPECT_FALSE(page->MenuItem_SM_Starttyp_3->Enabled);
    EXPECT_EQ(page->MenuItem_SM_Starttyp_4->Caption, MESSAGE_SM_AUTOSTART_4);
    EXPECT_TRUE(page->MenuItem_SM_Starttyp->Enabled);

    // The change is backed up first; the backup file lies in the host's backups folder, compared
    // in any case because Windows paths ignore case.
    page->MenuItem_SM_4->Click();
    EXPECT_EQ(StartType(Name(L"Base")), static_cast<DWORD>(SERVICE_DISABLED));
    EXPECT_EQ(Row(Name(L"Base")).Autostart, 4);
    const std::wstring first = page->services->backupfile();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Text_Upper(first.substr(0, host.PagePlaces.BackupsFolder.size())), Text_Upper(host.PagePlaces.BackupsFolder));
    EXPECT_TRUE(File_Exists(first));

    page->AdvPopupMenu_SMPopup();
    EXPECT_FALSE(page->MenuItem_SM_Starttyp_4->Enabled);
    // A second change on the same page goes into the same backup file.
    page->MenuItem_SM_Starttyp_2->Click();
    EXPECT_EQ(StartType(Name(L"Base")), static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(page->services->backupfile(), first);
    EXPECT_TRUE(CallsStarting(L"error: ").empty());

    // The next visit starts a backup of its own.
    page.reset();
    Make();
    Select(Name(L"Base"));
    EXPECT_EQ(Row(Name(L"Base")).Autostart, 2);
    page->MenuItem_SM_3->Click();
    EXPECT_EQ(StartType(Name(L"Base")), static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_FALSE(page->services->backupfile().empty());
    EXPECT_NE(page->services->backupfile(), first);
}

// The start type the backups page restores is the one the service control manager goes on
// with, and so the one the page lists and acts on, not only a value in the registry.
TEST_F(ServicesPage, ARestoredStartTypeIsTheOneListedAgain) {
    Install(Name(L"Base"), SERVICE_DEMAND_START);
    Make();
    Select(Name(L"Base"));
    // Disabling Base writes the only backup, which the backups page then lists.
    page->MenuItem_SM_4->Click();
    ASSERT_EQ(Row(Name(L"Base")).Autostart, 4);
    page.reset();

    // Marks the auto-delete check as done, and the page's own auto-delete timer is switched off
    // too, so the single backup is not removed before the restore.
    TForm_MainNavi_Backups::AutoDeleteCheckDone() = true;
    auto backups = std::make_unique<TForm_MainNavi_Backups>(host);
    backups->VurnThreadTimer_AutoDeleteOldBackups->SetEnabled(false);
    backups->Frameless = true;
    backups->SetBounds(0, 0, 800, 560);
    backups->PlaceOffScreen();
    backups->Show();
    PumpMessagesFor(50);
    TVirtualDrawTree& list = *backups->VirtualDrawTree_Backups_BM15;
    ASSERT_EQ(list.RootNodeCount(), 1);
    list.SetSelected(list.GetFirst(), true);
    backups->SelectionChanged();
    // 6 confirms the restore question; the message below tells that the restore went through.
    host.Answer = 6;
    host.Calls.clear();
    backups->VurnButton_Restore->Click();
    EXPECT_NE(std::find(host.Calls.begin(), host.Calls.end(), L"message: " + MESSAGEHTML_BACKUPS_RESTORE_OK),
              host.Calls.end())
        << testing::PrintToString(host.Calls);
    backups.reset();

    // The service control manager reports demand start again, and a fresh page reads 3 with Start
    // enabled.
    EXPECT_EQ(StartType(Name(L"Base")), static_cast<DWORD>(SERVICE_DEMAND_START));
    Make();
    Select(Name(L"Base"));
    EXPECT_EQ(Row(Name(L"Base")).Autostart, 3);
    EXPECT_TRUE(page->VurnButton_Start->Enabled());
    Picture(*page, L"TForm_SM_restored");
}

// A stopped disabled service can be started (its start makes it manual first) and not
// stopped; the columns beside the name are as wide as their texts, and the names keep the
// rest of the list.
TEST_F(ServicesPage, TheNamesKeepTheRoomBesideTheOtherColumns) {
    Install(Name(L"Off"), SERVICE_DISABLED);
    Install(Name(L"Manual"), SERVICE_DEMAND_START);
    Make();
    Select(Name(L"Off"));
    EXPECT_TRUE(page->VurnButton_Start->Enabled());
    EXPECT_FALSE(page->VurnButton_Stop->Enabled());
    EXPECT_TRUE(page->VurnButton_ChangeStartTyp->Enabled());

    const auto& columns = page->VirtualDrawTree_SM->Header.Columns;
    const std::wstring longest = L"Display " + Name(L"Manual");
    SIZE size{};
    {
        // The name's width is measured in a memory device context with the list's own font, the
        // same width the column must hold; the 8 pixels leave a margin beside the text.
        const zq::unique_hdc dc{::CreateCompatibleDC(nullptr)};
        SelectedObject font(dc.get(), page->VirtualDrawTree_SM->Font().Handle());
        ASSERT_TRUE(::GetTextExtentPoint32W(dc.get(), longest.c_str(), int(longest.size()), &size));
    }
    EXPECT_GT(columns[colService].Width, size.cx + 8) << "the name is shown whole";
    // The start-type and rating columns are capped, so the rest of the width goes to the names.
    EXPECT_LT(columns[colStartType].Width, 180);
    EXPECT_LE(columns[colRating].Width, 120);
    Select(Name(L"Manual"));
    Picture(*page, L"TForm_SM_names");
}

TEST_F(ServicesPage, NoBackupNoStartTypeChange) {
    Install(Name(L"Base"), SERVICE_DEMAND_START);
    // A file named "blocked" makes the backups folder below it impossible to create, so writing
    // the backup must fail.
    ASSERT_TRUE(zqtest::write_file(dir / L"blocked", "x"));
    host.PagePlaces.BackupsFolder = dir / L"blocked\\Backups";
    Make();
    Select(Name(L"Base"));
    page->MenuItem_SM_4->Click();
    const auto errors = CallsStarting(L"error: ");
    ASSERT_EQ(errors.size(), 1u);
    // The change is aborted on that error: the start type and the row's value stay 3.
    EXPECT_NE(errors[0].find(L"Error creating backup-file! Operation aborted."), std::wstring::npos);
    EXPECT_EQ(StartType(Name(L"Base")), static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_EQ(Row(Name(L"Base")).Autostart, 3);
}

// A service deleted after the list was read: its buttons do nothing, ask nothing, and leave
// no backup behind (a disabled one would otherwise get one before its start).
TEST_F(ServicesPage, AServiceDeletedAfterTheListWasReadIsLeftAlone) {
    Install(Name(L"Gone"), SERVICE_DISABLED);
    Make();
    Select(Name(L"Gone"));
    {
        // Deleted through the test's own manager handle, so the page's list still has the row as
        // read, with its disabled start type 4.
        const zq::unique_schandle service(Svc_Open(manager, Name(L"Gone"), DELETE));
        ASSERT_TRUE(service);
        ASSERT_TRUE(::DeleteService(service.get())) << ::GetLastError();
    }
    host.Calls.clear();
    // Start, stop, start-type change and details all run against the missing service; none of them
    // may show a message, write a backup or folder, or reach the service log.
    page->AdvToolBarButton_StartServiceClick();
    page->AdvToolBarButton_StopServiceClick();
    page->MenuItem_SM_3->Click();
    page->AdvToolBarButton_DetailsClick();
    EXPECT_TRUE(Messages().empty()) << testing::PrintToString(host.Calls);
    EXPECT_EQ(Row(Name(L"Gone")).Autostart, 4);
    EXPECT_TRUE(page->services->backupfile().empty());
    EXPECT_FALSE(Folder_Exists(dir / L"Backups"));
    EXPECT_TRUE(Log().empty());
}

// A service the user may not control. Wine's manager grants every right, so the refusal a
// Windows manager gives (access denied) is put in where the page's engine opens the
// service: the refusal is shown, and nothing else happens (no question about the services
// it needs, none of them started, no backup).
TEST_F(ServicesPage, AServiceTheUserMayNotControlShowsTheRefusalAndNothingElse) {
    InstallChain(SERVICE_DEMAND_START, SERVICE_DEMAND_START, SERVICE_DISABLED);
    Make();
    // Every open the page's engine makes for an action now fails with access denied and returns an
    // empty handle.
    page->services->OpenForAction = [](SC_HANDLE, const std::wstring&, DWORD) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return zq::unique_schandle();
    };
    // The one message: the error box with the system's text for the refusal.
    const std::wstring deniedText = Text_HtmlEscape(Text_Trim(SM_SystemErrorText(ERROR_ACCESS_DENIED)));
    const auto shown_refusal = [&] {
        const std::vector<std::wstring> messages = Messages();
        return messages.size() == 1 && messages[0].rfind(L"error: ", 0) == 0 &&
               messages[0].find(deniedText) != std::wstring::npos;
    };
    struct Case {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"start", [&] { page->AdvToolBarButton_StartServiceClick(); }},
        {"start type", [&] { page->MenuItem_SM_3->Click(); }},
    };
    // Top is disabled and needs Middle and Base; both the start and the start-type change must
    // stop at the refusal, before any question or backup.
    Select(Name(L"Top"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.Calls.clear();
        c.act();
        EXPECT_TRUE(shown_refusal()) << testing::PrintToString(host.Calls);
    }
    // Stopping Base, which is stopped, still opens it and gets the same single refusal.
    Select(Name(L"Base"));
    host.Calls.clear();
    page->AdvToolBarButton_StopServiceClick();
    EXPECT_TRUE(shown_refusal()) << testing::PrintToString(host.Calls);
    for (const wchar_t* part : {L"Base", L"Middle", L"Top"})
        EXPECT_EQ(State(Name(part)), static_cast<DWORD>(SERVICE_STOPPED)) << testing::PrintToString(std::wstring(part));
    EXPECT_EQ(StartType(Name(L"Top")), static_cast<DWORD>(SERVICE_DISABLED));
    EXPECT_EQ(Row(Name(L"Top")).Autostart, 4);
    EXPECT_TRUE(page->services->backupfile().empty());
    EXPECT_TRUE(Log().empty());
}

TEST_F(ServicesPage, DetailsShowWhatTheServiceNeedsAndWhatNeedsIt) {
    InstallChain(SERVICE_DEMAND_START, SERVICE_DEMAND_START, SERVICE_DEMAND_START);
    Make();
    Select(Name(L"Middle"));
    int shown = 0;
    {
        // The handler runs while the details dialog is up and closes it with Ok; the count proves
        // that the dialog was shown once.
        zqtest::AnswerDialogs answer([&](Form& form) {
            auto* dialog = dynamic_cast<TForm_SMDetails*>(&form);
            ASSERT_NE(dialog, nullptr);
            ++shown;
            EXPECT_EQ(dialog->Label_DienstName->Caption(), L"Display " + Name(L"Middle"));
            EXPECT_EQ(dialog->Label_DienstID->Caption(), Name(L"Middle"));
            EXPECT_EQ(dialog->Memo1->Text(), L"Test service " + Name(L"Middle"));
            // ListBox1 lists what Middle needs, Base; ListBox2 lists what needs Middle, Top. Both
            // use display names.
            EXPECT_EQ(dialog->ListBox1->Items, (std::vector<std::wstring>{L"Display " + Name(L"Base")}));
            EXPECT_EQ(dialog->ListBox2->Items, (std::vector<std::wstring>{L"Display " + Name(L"Top")}));
            Picture(form, L"TForm_SMDetails", true);
            dialog->Button_Ok->Click();
        });
        page->VurnButton_Details->Click();
    }
    EXPECT_EQ(shown, 1);
}

class ServicesPageRatings : public ServicesPage {
protected:
    // A local HTTP server stands in for the rating service; SetUp stores its address in the
    // product key, and the page's downloads and votes go there.
    zqtest::LoopbackHttpServer server;

    void SetUp() override {
        ServicesPage::SetUp();
        // The base SetUp may have skipped, which only returns from that function, so the check
        // stops this one as well.
        if (IsSkipped()) return;
        ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, PRODUCT_KEY, STARTUP_RATING_SERVER_VALUE, server.Base()));
        // A fixed machine id, which the vote must carry as its uniqueid.
        ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                                    L"machine-1"));
        Install(Name(L"Base"), SERVICE_AUTO_START);
    }
    // Builds one rating-list line for the prefixed service, such as "<name>;7;1.5\r\n".
    std::string Line(const wchar_t* part, const char* rest) const {
        return Text_ToAnsiCodePage(Name(part)) + rest;
    }
};

TEST_F(ServicesPageRatings, TheDownloadedListRatesTheServicesOnceADay) {
    Make();
    EXPECT_EQ(Row(Name(L"Base")).Community_count, 0);
    // Seven votes averaging 1.5 make Base unneeded, the bad rating the advice test shows for
    // averages this low.
    server.Set("/export/services.dat", {200, "OK", Line(L"Base", ";7;1.5\r\n")});
    ASSERT_TRUE(page->VurnButton_DownloadDB->Enabled());
    page->VurnButton_DownloadDB->Click();
    EXPECT_TRUE(CallsStarting(L"error: ").empty());
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(Row(Name(L"Base")).Community_count, 7);
    EXPECT_TRUE(is_Unneeded(Row(Name(L"Base"))));
    // Once a download has been done today, the button stays off and the starter of a new page does
    // not download again, as the request count shows.
    EXPECT_TRUE(page->RatingHelper->Download_DB_DoneForToday());
    EXPECT_FALSE(page->VurnButton_DownloadDB->Enabled());
    EXPECT_TRUE(page->VurnButton_Refresh->Enabled());
    EXPECT_FALSE(page->VurnButton_AbortDownload->Visible());
    EXPECT_EQ(page->Label_SM_Voted->Caption(), L"1");

    // Done today: the starter of a new visit only reads.
    page = std::make_unique<TForm_SM>(host);
    UseTestPlaces();
    page->AutoDownload_SM = true;
    // This page keeps its starter timer on; the test waits for the timer to stop, for the work to
    // end and for the total to be shown, then checks that no second request went out.
    ASSERT_TRUE(PumpUntil([&] { return !page->VurnThreadTimer_Starter->Enabled() && !page->Busy(); }));
    ASSERT_TRUE(PumpUntil([&] { return !page->Label_SM_Total->Caption().empty(); }));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(ServicesPageRatings, AFailedDownloadKeepsTheListAndSpeaksOnlyWhenAsked) {
    // The list already on disk gives Base nine votes; a failed download must leave it in place.
    ASSERT_TRUE(zqtest::write_file(Data() + L"\\services.dat", Line(L"Base", ";9;4\r\n")));
    server.Set("/export/services.dat", {500, "Internal Server Error", ""});
    // The silent daily download of the starter.
    ASSERT_TRUE(settings::community::AutoDownloadServices.Write(HKEY_CURRENT_USER, host.PagePlaces.OptionsKey, true));
    page = std::make_unique<TForm_SM>(host);
    UseTestPlaces();
    ASSERT_TRUE(page->AutoDownload_SM);
    // The silent download sends its request, fails with 500, shows no error and does not count as
    // done for today, so the button stays enabled.
    ASSERT_TRUE(PumpUntil([&] { return !server.Requests().empty(); }));
    ASSERT_TRUE(PumpUntil([&] { return !page->Busy() && !page->Label_SM_Total->Caption().empty(); }));
    EXPECT_TRUE(CallsStarting(L"error: ").empty());
    EXPECT_TRUE(page->VurnButton_DownloadDB->Enabled());
    EXPECT_FALSE(page->RatingHelper->Download_DB_DoneForToday());
    EXPECT_EQ(Row(Name(L"Base")).Community_count, 9);

    // Asked for: the reason is shown.
    page->VurnButton_DownloadDB->Click();
    const auto errors = CallsStarting(L"error: ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(Text_HtmlEscape(MESSAGE_ERROR_DOWNLOAD)), std::wstring::npos);
    EXPECT_NE(errors[0].find(L"Code: 500<br>Reason: Internal Server Error"), std::wstring::npos);
    EXPECT_TRUE(page->VurnButton_DownloadDB->Enabled());
    EXPECT_EQ(Row(Name(L"Base")).Community_count, 9);
}

TEST_F(ServicesPageRatings, AVoteCarriesTheServiceAndShowsTheServersAnswer) {
    ASSERT_TRUE(zqtest::write_file(Data() + L"\\services.dat", Line(L"Base", ";3;2\r\n")));
    Make();
    Select(Name(L"Base"));
    std::vector<std::pair<std::wstring, uint32_t>> asked;
    // Stands in for the rating dialog: it records the display name and current vote count it was
    // given and rates 4.
    host.Rating = [&](const std::wstring& name, uint32_t votes) {
        asked.emplace_back(name, votes);
        return 4;
    };
    // The server answers 200, 300 or 500 in the body, and whitespace around it is ignored, as "
    // 300 " shows. An unknown body is passed over in silence, and an HTTP failure shows code and
    // reason.
    const std::pair<zqtest::LoopbackHttpServer::Answer, std::wstring> cases[] = {
        {{200, "OK", "200\r\n"}, L"info: " + MESSAGEHTML_RATINGDIALOG_ERROR200},
        {{200, "OK", " 300 "}, L"warning: " + MESSAGEHTML_RATINGDIALOG_ERROR300},
        {{200, "OK", "500"}, L"error: " + MESSAGEHTML_RATINGDIALOG_ERROR500},
        {{200, "OK", "what?"}, L""},
        {{404, "Not Found", ""}, L"error: " + Text_HtmlEscape(MESSAGE_RATINGDIALOG_ERROR) + L"<br>Code: 404<br>Reason: Not Found"},
    };
    size_t requests = 0;
    for (const auto& [answer, shown] : cases) {
        host.Calls.clear();
        server.Set("/services/", answer);
        page->VurnButton_Online->Click();
        std::vector<std::wstring> told;
        for (const auto& c : host.Calls)
            if (c.rfind(L"info: ", 0) == 0 || c.rfind(L"warning: ", 0) == 0 || c.rfind(L"error: ", 0) == 0)
                told.push_back(c);
        if (shown.empty()) EXPECT_TRUE(told.empty()) << answer.Body;
        else EXPECT_EQ(told, std::vector<std::wstring>{shown}) << answer.Body;
        // No rating file may be left in the data folder after any answer, and each click sends
        // exactly one request.
        EXPECT_FALSE(File_Exists(Data() + L"\\ratingfile.dat"));
        ASSERT_EQ(server.Requests().size(), ++requests);
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], std::make_pair(L"Display " + Name(L"Base"), 3u));
    // The first request is checked: its text, decoded from the address, lists the sender's fields
    // one per line, the service id and display name, and the rating joined right after the display
    // name.
    const auto sent = server.Requests().front();
    EXPECT_EQ(sent.Target.rfind("/services/?encoded=", 0), 0u);
    // The whole text: the sender, the service, and the rating right behind the display name
    // as the text's end.
    const std::wstring sysLanguage = Text_Lower(Text_Trim(Lang_UserLanguageCode() + L"-" + Lang_UserCountryCode()));
    const std::wstring os = std::to_wstring(App_System().MajorVersion) + L"." + std::to_wstring(App_System().MinorVersion);
    const std::string expected =
        "&*uniqueid=machine-1\r\n&*Version=7.00.10\r\n&*Language=" + Text_ToAnsiCodePage(Lang_CurrentCultureName()) +
        "\r\n&*SysLanguage=" + Text_ToAnsiCodePage(sysLanguage) + "\r\n&*PartnerID=" +
        std::to_string(Rating_PartnerID(HKEY_LOCAL_MACHINE, PRODUCT_KEY)) + "\r\n&*OS=" + Text_ToAnsiCodePage(os) +
        "\r\n&*ServiceID=" + Text_ToAnsiCodePage(Name(L"Base")) + "\r\n&*Displayname=Display " +
        Text_ToAnsiCodePage(Name(L"Base")) + "&*Rating=4";
    EXPECT_EQ(DecodeVote(sent.Target), expected);

    // Cancelled: nothing is sent.
    host.Rating = [](const std::wstring&, uint32_t) { return RATING_DIALOG_CANCELLED; };
    page->VurnButton_Online->Click();
    EXPECT_EQ(server.Requests().size(), requests);
}

// ---------------------------------------------------------------- texts (everywhere)

TEST(ServiceAdvice, VerdictAndVotesFollowTheRatingAndTheStartType) {
    // The cases walk the verdict thresholds. Protected gives the protected text; 2 votes give no
    // verdict; 3 votes at 1.5 give bad; 5 votes at 4.0 give good, but 3.99 does not. The advice
    // follows the start type.
    struct Case {
        bool protectedService;
        int32_t votes;
        float average;
        int32_t autostart;
        std::wstring verdict, advice;
    } cases[] = {
        {true, 0, 99.0f, 2, Text_HtmlEscape(MESSAGE_SM_BEWERTUNG_NEEDED), L""},
        {false, 2, 1.0f, 2, Text_HtmlEscape(MESSAGE_SM_BEWERTUNG_NONE_BM15), L""},
        {false, 3, 1.5f, 2, MESSAGE_SM_BEWERTUNG_BAD, MESSAGE_SM_ADVISE_DEACTIVATE},
        {false, 3, 1.5f, 99, MESSAGE_SM_BEWERTUNG_BAD, MESSAGE_SM_ADVISE_DEACTIVATE},
        {false, 3, 1.5f, 3, MESSAGE_SM_BEWERTUNG_BAD, MESSAGE_SM_ADVISE_DONT_CHANGE},
        {false, 5, 4.0f, 4, Text_HtmlEscape(MESSAGE_SM_BEWERTUNG_GOOD), MESSAGE_SM_ADVISE_ACTIVATE},
        {false, 5, 4.0f, 3, Text_HtmlEscape(MESSAGE_SM_BEWERTUNG_GOOD), MESSAGE_SM_ADVISE_DONT_CHANGE},
        {false, 5, 4.0f, 0, Text_HtmlEscape(MESSAGE_SM_BEWERTUNG_GOOD), MESSAGE_SM_ADVISE_ACTIVATE},
        {false, 5, 3.99f, 2, Text_HtmlEscape(MESSAGE_SM_BEWERTUNG_NONE_BM15), L""},
    };
    for (const Case& c : cases) {
        TTreeData_Dienst d;
        d.Untouchable = c.protectedService;
        // A protected service is given no votes, as the page gives it, so its expected text has no
        // vote lines.
        d.Community_count = c.protectedService ? 0 : c.votes;
        d.Community_average = c.average;
        d.Autostart = c.autostart;
        const std::wstring html = Dienst_AdviceHtml(d);
        std::wstring expected = c.verdict;
        // The verdict and the advice are joined by one space; some verdict constants are expected
        // already escaped and others not, exactly as the page builds them.
        if (!c.advice.empty()) expected += L" " + Text_HtmlEscape(c.advice);
        // The votes and average lines follow only when there are votes, for example "<br><br>5 "
        // plus the votes text and the average 4.00.
        if (d.Community_count > 0)
            expected += L"<br><br>" + std::to_wstring(c.votes) + L" " + MESSAGE_SM_TREE_VOTES + L"<br>" +
                        MESSAGE_SM_AVERAGE_VOTE + L" " + Dienst_AverageText(c.average);
        EXPECT_EQ(html, expected) << c.votes << " " << c.average << " " << c.autostart;
    }
    // Two decimals with the user's separator.
    const std::wstring shown = Dienst_AverageText(4.756f);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown.substr(0, 1) + shown.substr(2), L"476");
    EXPECT_EQ(Dienst_StartTypeText(99), MESSAGE_SM_AUTOSTART_99);
    EXPECT_EQ(Dienst_StartTypeText(0), MESSAGE_SM_AUTOSTART_0);
}
