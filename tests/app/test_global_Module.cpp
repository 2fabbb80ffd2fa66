// The module catalogue's table of page classes, and a page driven in a recording host as
// page tests drive theirs. The page comes from the table only: naming its class here
// would pull its unit in and hide a registration that got lost.
#include "global_Module.h"

#include "ProjectMessages.h"
#include "VurnThreadTimer.h"
#include "ui_stdctrls.h"
#include "ui_testhooks.h"

#include "app/app_test_support.h"

#include <gtest/gtest.h>

namespace {

class PlainPage : public TModuleForm {
public:
    using TModuleForm::TModuleForm;
    std::wstring ClassName() const override { return L"TForm_Plain"; }
};

TFormClass PlainClass(const wchar_t* code) {
    return {code, [](TModuleHost& host) { return std::make_unique<PlainPage>(host); }};
}

// The registered page, made through the table, and one of its buttons by name.
std::unique_ptr<TModuleForm> MakeRegisteredPage(TModuleHost& host) {
    const TFormClass* cls = Module_Pages().Find(L"TESTREGISTERED");
    return cls ? cls->Create(host) : nullptr;
}

zq::ui::Control& Button(TModuleForm& page, const wchar_t* name) {
    return dynamic_cast<zq::ui::Control&>(*zq::ui::FindByName(page, name));
}

} // namespace

// Nothing in this program names the page: its library is linked whole and the page's
// unit registered it while the program started.
TEST(ModuleCatalogue, APageRegisteredInItsOwnUnitIsFoundByItsCode) {
    zqtest::RecordingHost host;
    std::unique_ptr<TModuleForm> page = MakeRegisteredPage(host);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ClassName(), L"TForm_TestRegistered");
    EXPECT_EQ(&page->Host(), &host);
    EXPECT_EQ(Module_Pages().Find(L"testregistered"), nullptr);  // codes are compared exactly
    page->SetBounds(0, 0, 400, 200);
    page->Show();
    EXPECT_TRUE(zq::ui::testhooks::Capture(page->Handle()).SaveToPng(zqtest::PagePicturePath(L"TForm_TestRegistered")));
}

TEST(ModuleCatalogue, ASecondClassUnderATakenCodeIsRefusedAndReportedAtStartUp) {
    EXPECT_EQ(Module_RegistrationErrors(), L"");
    const TFormClass first = PlainClass(L"TESTPLAIN"), second = PlainClass(L"TESTPLAIN");
    EXPECT_TRUE(Module_Pages().Register(first));
    EXPECT_TRUE(Module_Pages().Register(first));  // the same class again is no clash
    EXPECT_FALSE(Module_Pages().Register(second));
    EXPECT_EQ(Module_Pages().Find(L"TESTPLAIN"), &first);
    EXPECT_EQ(Module_RegistrationErrors(), L"Two module pages are registered under the code \"TESTPLAIN\".\n");
    Module_Pages().Unregister(second);
    EXPECT_EQ(Module_Pages().Find(L"TESTPLAIN"), &first);
    Module_Pages().Unregister(first);
    EXPECT_EQ(Module_Pages().Find(L"TESTPLAIN"), nullptr);
    Module_Pages().ClearDuplicates();

    const TDialogClass dialog{L"TDialogTwice", nullptr}, other{L"TDialogTwice", nullptr};
    EXPECT_TRUE(Module_Dialogs().Register(dialog));
    EXPECT_FALSE(Module_Dialogs().Register(other));
    EXPECT_EQ(Module_RegistrationErrors(), L"Two dialogs are registered under the name \"TDialogTwice\".\n");
    Module_Dialogs().Unregister(dialog);
    Module_Dialogs().ClearDuplicates();
}

TEST(ModuleCatalogue, APageAsksItsHostThroughTheInterfaceAndAnswersThroughItsVirtuals) {
    struct Case {
        int answer;
        std::vector<std::wstring> calls;
    };
    for (const Case& c : {Case{6, {L"ask: Delete?", L"lock", L"unlock", L"long run ended", L"info: Deleted."}},
                          Case{7, {L"ask: Delete?"}}}) {
        zqtest::RecordingHost host;
        host.Answer = c.answer;
        std::unique_ptr<TModuleForm> page = MakeRegisteredPage(host);
        ASSERT_NE(page, nullptr);
        Button(*page, L"VurnButton_Delete").Click();
        EXPECT_EQ(host.Calls, c.calls) << c.answer;
        EXPECT_TRUE(host.Modulwechsel_Enabled());
    }
    zqtest::RecordingHost host;
    std::unique_ptr<TModuleForm> page = MakeRegisteredPage(host);
    ASSERT_NE(page, nullptr);
    page->StopWorkBeforeClose();  // nothing to stop on this page
    EXPECT_TRUE(Button(*page, L"VurnButton_AbortDownload").Enabled());
    page->AbortDownload();        // presses its own stop button
    EXPECT_FALSE(Button(*page, L"VurnButton_AbortDownload").Enabled());
    EXPECT_FALSE(page->WantsFullWidth());
    EXPECT_TRUE(host.Calls.empty());
}

// Tests picture a page once it has done what it starts by itself: a timer it owns, on the
// page or on one of its panels, that is still on is work not yet begun, as is a long run.
TEST(ModuleCatalogue, APageIsSettledWithoutALongRunOrAThreadTimerOfItsOwnSwitchedOn) {
    zqtest::RecordingHost host;
    PlainPage page(host);
    // Ticks far off: the test switches the timers, they never run.
    zq::ui::TVurnThreadTimer& onPage = zq::ui::MakeThreadTimer(page, L"OnPage", 600000, [] {});
    zq::ui::TVurnThreadTimer& onPanel =
        zq::ui::MakeThreadTimer(page.Make<zq::ui::TPanel>(), L"OnPanel", 600000, [] {});
    EXPECT_TRUE(page.Settled());
    for (zq::ui::TVurnThreadTimer* timer : {&onPage, &onPanel}) {
        timer->SetEnabled(true);
        EXPECT_FALSE(page.Settled()) << timer->Name;
        timer->SetEnabled(false);
        EXPECT_TRUE(page.Settled()) << timer->Name;
    }
    {
        TModuleForm::TLongRun run(page);
        EXPECT_FALSE(page.Settled());
    }
    EXPECT_TRUE(page.Settled());
}

// What a module code is called and shown as: the catalogue's rows, the code that shares a
// name but has no icon, and codes that are not in it (compared exactly).
TEST(ModuleCatalogue, NamesCellsAndDescriptionsByCode) {
    struct Case {
        const wchar_t* code;
        const std::wstring* name;  // null: empty
        int cell;
        const std::wstring* description;
    };
    const Case cases[] = {
        {L"DC", &MESSAGE_MODULNAME_DC, 85, &MESSAGEHTML_MODULE_DESC_DC_BM14},
        {L"SM", &MESSAGE_MODULNAME_SM, 89, &MESSAGEHTML_MODULE_DESC_SM_BM15},
        {L"BACKUPS", &MESSAGE_MODULE_BACKUPS, 29, &MESSAGEHTML_MODULE_DESC_BACKUPS_BM14},
        {L"UNDELETER", &MESSAGE_MODULNAME_UNDELETER, 105, &MESSAGEHTML_MODULE_DESC_UNDELETER_BM14},
        {L"TOOLBARS", &MESSAGE_MODULENAME_TOOLBARS, 226, nullptr},
        {L"RIGHTS", &MESSAGE_MODULNAME_RIGHTS, 52, nullptr},
        {L"DS", &MESSAGE_MODULNAME_DS, 101, nullptr},
        {L"DSP", &MESSAGE_MODULNAME_DS, 255, nullptr},
        {L"RATGEBER", nullptr, 40, nullptr},
        {L"TASKPLANER", nullptr, 55, nullptr},
        {L"dc", nullptr, 255, nullptr},
        {L"NOSUCHTOOL", nullptr, 255, nullptr},
        {L"", nullptr, 255, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Module_DisplayName(c.code), c.name ? *c.name : std::wstring()) << c.code;
        EXPECT_EQ(Module_StripeIndex(c.code), c.cell) << c.code;
        EXPECT_EQ(Module_Description(c.code), c.description ? *c.description : std::wstring()) << c.code;
    }
    EXPECT_FALSE(Module_DisplayName(L"DC").empty());
    EXPECT_FALSE(Module_Description(L"DC").empty());
}

TEST(ModuleCatalogue, NamesFollowTheLanguageLoadedLater) {
    const std::wstring saved = MESSAGE_MODULNAME_DC, savedDesc = MESSAGEHTML_MODULE_DESC_DC_BM14;
    MESSAGE_MODULNAME_DC = L"Drive Cleaner (en)";
    MESSAGEHTML_MODULE_DESC_DC_BM14 = L"Finds <b>unneeded files</b>.";
    EXPECT_EQ(Module_DisplayName(L"DC"), L"Drive Cleaner (en)");
    EXPECT_EQ(Module_Description(L"DC"), L"Finds <b>unneeded files</b>.");
    MESSAGE_MODULNAME_DC = saved;
    MESSAGEHTML_MODULE_DESC_DC_BM14 = savedDesc;
}
