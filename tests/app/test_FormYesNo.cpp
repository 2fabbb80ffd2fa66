// The message dialog and the about box.
#include "FormAbout.h"
#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "ui_testhooks.h"

#include "app/app_test_support.h"

#include <gtest/gtest.h>

using namespace zq::ui;

namespace {

struct QuestionCase {
    const wchar_t* button;  // what the user presses
    int defaultAnswer;
    int expected;
};

class MessageDialog : public ::testing::TestWithParam<QuestionCase> {
protected:
    zqtest::UseDefaultSkin skin;
};

} // namespace

TEST_P(MessageDialog, AnswersWithTheButtonPressed) {
    const QuestionCase c = GetParam();
    bool seen = false;
    zqtest::AnswerDialogs answer([&](Form& f) {
        auto& d = dynamic_cast<TForm_YesNo&>(f);
        seen = true;
        EXPECT_EQ(Msg_CurrentDialog(), &d);
        EXPECT_EQ(d.Caption(), L"Title");
        EXPECT_EQ(d.ClientWidth(), 460);
        EXPECT_EQ(d.ClientHeight(), 180);
        EXPECT_FALSE(d.Button_Ok->Visible());
        EXPECT_EQ(d.Button_Ja->Caption(), MESSAGE_ASKER_YES);
        EXPECT_EQ(d.DefaultNo(), c.defaultAnswer == 7);
        // The default button has the focus: Enter and Space give it, Escape answers no, an
        // arrow moves to the other button first.
        const std::wstring b = c.button;
        if (b == L"Enter") testhooks::PressKey(d, VK_RETURN);
        else if (b == L"Space") testhooks::PressKey(d, VK_SPACE);
        else if (b == L"Escape") testhooks::PressKey(d, VK_ESCAPE);
        else if (b == L"Right Enter") {
            testhooks::PressKey(d, VK_RIGHT);
            testhooks::PressKey(d, VK_RETURN);
        } else if (b == L"Left Enter") {
            testhooks::PressKey(d, VK_LEFT);
            testhooks::PressKey(d, VK_RETURN);
        } else testhooks::Click(*testhooks::FindControl(d, c.button));
    });
    bool remember = false;
    EXPECT_EQ(Msg_AskYesNo(nullptr, L"<b>Sure?</b>", L"Title", c.defaultAnswer, remember, false, L""), c.expected);
    EXPECT_TRUE(seen);
    EXPECT_EQ(Msg_CurrentDialog(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Answers, MessageDialog,
                         ::testing::Values(QuestionCase{L"Button_Ja", 7, 6}, QuestionCase{L"Button_Nein", 6, 7},
                                           QuestionCase{L"Enter", 6, 6}, QuestionCase{L"Enter", 7, 7},
                                           QuestionCase{L"Space", 7, 7}, QuestionCase{L"Escape", 6, 7},
                                           QuestionCase{L"Right Enter", 6, 7}, QuestionCase{L"Left Enter", 7, 6}));

TEST(MessageDialogBehaviour, CloseKeysLeaveTheQuestionOpenAndRememberIsReturnedOnNo) {
    zqtest::UseDefaultSkin skin;
    zqtest::AnswerDialogs answer([](Form& f) {
        auto& d = dynamic_cast<TForm_YesNo&>(f);
        EXPECT_TRUE(d.CheckBox_Remember->Visible());
        EXPECT_EQ(d.CheckBox_Remember->Caption(), L"Remember");
        ::SendMessageW(d.Handle(), WM_CLOSE, 0, 0);
        testhooks::PressKey(d, VK_F4, ssAlt);
        ::SendMessageW(d.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        ProcessMessages();
        EXPECT_TRUE(d.Visible());
        EXPECT_EQ(d.RESULT, 0);
        // The keyboard reaches the remember box: Shift+Tab from the default button, Space.
        testhooks::PressKey(d, VK_TAB, ssShift);
        EXPECT_EQ(FocusedControl(), d.CheckBox_Remember);
        testhooks::PressKey(d, VK_SPACE);
        EXPECT_TRUE(d.CheckBox_Remember->Checked());
        testhooks::PressKey(d, VK_ESCAPE);
    });
    bool remember = false;
    EXPECT_EQ(Msg_AskYesNo(nullptr, L"Question", L"Title", 6, remember, true, L"Remember"), 7);
    EXPECT_TRUE(remember);
}

TEST(MessageDialogBehaviour, NoticeShowsOnlyOkWithTheSkinBackgroundAndIcon) {
    zqtest::UseDefaultSkin skin;
    int result = -1;
    zqtest::AnswerDialogs answer([&](Form& f) {
        auto& d = dynamic_cast<TForm_YesNo&>(f);
        EXPECT_FALSE(d.Button_Ja->Visible());
        EXPECT_FALSE(d.Button_Nein->Visible());
        EXPECT_TRUE(d.Button_Ok->Visible());
        EXPECT_EQ(d.Button_Ok->Top(), d.Button_Ja->Top());
        EXPECT_FALSE(d.CheckBox_Remember->Visible());
        EXPECT_EQ(d.HTMLabel1->Height(), 113);
        EXPECT_FALSE(d.Image_Back->Picture.Empty());
        EXPECT_EQ(d.Image1->Picture.Width(), 64);
        EXPECT_EQ(FocusedControl(), d.Button_Ok);
        testhooks::PressKey(d, VK_ESCAPE);
        result = d.RESULT;
    });
    Msg_ShowNotice(L"Notice text", L"Title");
    EXPECT_EQ(result, 99);
}

TEST(AboutBox, ShowsTheVersionAndClosesWithOk) {
    zqtest::UseDefaultSkin skin;
    bool translated = false;
    TForm_About about(L"7.00.10", [&](Form&) { translated = true; });
    EXPECT_TRUE(translated);
    EXPECT_EQ(about.Label_Version->Caption(), L"Version 7.00.10");
    EXPECT_EQ(about.ClientWidth(), 417);
    EXPECT_EQ(about.ClientHeight(), 372);
    zqtest::AnswerDialogs answer([](Form& f) { testhooks::Click(*dynamic_cast<TForm_About&>(f).Button_Ok); });
    Form_ShowModal(about);
    EXPECT_FALSE(about.Visible());
    // Enter and Escape close it too.
    for (WORD key : {VK_RETURN, VK_ESCAPE}) {
        zqtest::AnswerDialogs byKey([key](Form& f) { testhooks::PressKey(f, key); });
        Form_ShowModal(about);
        EXPECT_FALSE(about.Visible()) << key;
    }
}
