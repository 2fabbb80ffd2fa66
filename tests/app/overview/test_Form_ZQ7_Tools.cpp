// The tools page: the eight tools from the module catalogue, each opened through the host
// as its navigation entry, by the big label and by the start button.
#include "Form_ZQ7_Tools.h"

#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "Unit1.h"
#include "global.h"
#include "ui_testhooks.h"

#include "app/app_test_support.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zq::ui;

TEST(ToolsPage, ShowsTheEightToolsFromTheCatalogue) {
    zqtest::UseDefaultSkin skin;
    zqtest::RecordingHost host;
    TForm_ZQ7Tools page(host);
    const std::vector<std::wstring> codes = {L"DC", L"RC", L"IC", L"ST", L"SM", L"UNDELETER", L"FA", L"BACKUPS"};
    ASSERT_EQ(page.Tools.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        const TForm_ZQ7Tools::Tool& t = page.Tools[i];
        EXPECT_EQ(t.Code, codes[i]);
        EXPECT_EQ(t.Label_BIG->Caption(), Module_DisplayName(codes[i])) << codes[i];
        EXPECT_FALSE(t.Label_BIG->Caption().empty()) << codes[i];
        EXPECT_EQ(t.HTMLabel->HTMLTextJoined(), Module_Description(codes[i])) << codes[i];
        EXPECT_FALSE(t.Image->Picture.Empty()) << codes[i];
        EXPECT_EQ(t.Image->Picture.Width(), 48) << codes[i];
        // One translated caption for every button.
        EXPECT_EQ(t.VurnButton_Start->Caption(), page.Tools[0].VurnButton_Start->Caption()) << codes[i];
    }
    // The controls keep the page's own names.
    for (const wchar_t* name : {L"Image_UNDELETE", L"Label_BIG_UNDELETE", L"HTMLabel_UNDELETER",
                                L"VurnButton_Start_UNDELETE", L"Label_BIG_Backups", L"VurnButton_Start_Backups",
                                L"Panel_Unten"})
        EXPECT_NE(FindByName(page, name), nullptr) << name;

    page.Frameless = true;
    page.SetBounds(0, 0, 826, 660);
    page.PlaceOffScreen();
    page.Show();
    PumpMessagesFor(100);
    EXPECT_TRUE(testhooks::Capture(page.Handle()).SaveToPng(zqtest::PagePicturePath(L"TForm_ZQ7Tools")));
}

// One name per tool: each card says what the navigation's entry of its tool says, with
// the built-in German texts and with each shipped language; with a picture of the page in
// each shipped language.
TEST(ToolsPage, EachCardNamesItsToolAsTheNavigationDoes) {
    zqtest::UseDefaultSkin skin;
    for (const std::wstring language : {L"", L"de-de", L"en-us"}) {
        SCOPED_TRACE(language.empty() ? L"built-in" : language);
        std::optional<zqtest::UseShippedLanguage> shipped;
        if (!language.empty()) {
            shipped.emplace(language);
            ASSERT_TRUE(shipped->Loaded());
        }
        TForm_BM7 window;
        if (shipped) Lang_TranslateForm(App_TranslationFolder(), language, window);
        zqtest::RecordingHost host;
        TForm_ZQ7Tools page(host);
        for (const TForm_ZQ7Tools::Tool& t : page.Tools) {
            EXPECT_FALSE(t.Label_BIG->Caption().empty()) << t.Code;
            EXPECT_EQ(t.Label_BIG->Caption(), window.NavigationCaption(t.Code)) << t.Code;
        }
        const std::wstring driveCleaner = language == L"en-us" ? L"Drive cleaner" : L"Laufwerksreiniger";
        EXPECT_EQ(page.Tools[0].Label_BIG->Caption(), driveCleaner);
        if (!shipped) continue;
        page.Frameless = true;
        page.SetBounds(0, 0, 826, 660);
        page.PlaceOffScreen();
        page.Show();
        PumpMessagesFor(100);
        EXPECT_TRUE(testhooks::Capture(page.Handle())
                        .SaveToPng(zqtest::PagePicturePath(std::wstring(L"TForm_ZQ7Tools_") +
                                                           (language == L"en-us" ? L"english" : L"german"))));
    }
}

TEST(ToolsPage, LabelAndButtonOfEachToolOpenItsEntryThroughTheHost) {
    zqtest::UseDefaultSkin skin;
    zqtest::RecordingHost host;
    TForm_ZQ7Tools page(host);
    std::vector<std::wstring> expected;
    for (const TForm_ZQ7Tools::Tool& t : page.Tools) {
        t.Label_BIG->Click();
        t.VurnButton_Start->Click();
        expected.push_back(std::wstring(L"open: ") + t.Code);
        expected.push_back(std::wstring(L"open: ") + t.Code);
    }
    EXPECT_EQ(host.Calls, expected);
}

// The program finds the page under the tools entry's code.
TEST(ToolsPage, IsRegisteredUnderTheToolsCode) {
    zqtest::UseDefaultSkin skin;
    zqtest::RecordingHost host;
    const TFormClass* cls = Module_Pages().Find(MODULE_TOOLS);
    ASSERT_NE(cls, nullptr);
    std::unique_ptr<TModuleForm> page = cls->Create(host);
    EXPECT_EQ(page->ClassName(), L"TForm_ZQ7Tools");
}
