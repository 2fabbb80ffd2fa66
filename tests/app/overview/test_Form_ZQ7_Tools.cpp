// The tools page: the eight tools from the module catalogue, each opened through the host
// as its navigation entry, by the big label and by the start button.
#include "Form_ZQ7_Tools.h"

#include "ProjectMessages.h"
#include "ui_testhooks.h"

#include "app/app_test_support.h"

#include <gtest/gtest.h>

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
