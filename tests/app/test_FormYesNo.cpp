// The message dialog and the about box.
#include "FormAbout.h"
#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "vLang3.h"
#include "vLang3Components.h"
#include "ui_testhooks.h"

#include "app/app_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace zq::ui;

namespace {

// One case of the parameterised test. The button field is a control name to click or one of the
// key scripts "Enter", "Space", "Right Enter" and "Left Enter". As the Button_Ja and Button_Nein
// cases show, 6 is the yes answer and 7 the no answer.
struct QuestionCase {
    const wchar_t* button;  // what the user presses
    // 7 makes no the default button, which DefaultNo reports; 6 makes yes the default.
    int defaultAnswer;
    int expected;
};

class MessageDialog : public ::testing::TestWithParam<QuestionCase> {
protected:
    // The default skin is held for each case's whole run.
    zqtest::UseDefaultSkin skin;
};

} // namespace

TEST_P(MessageDialog, AnswersWithTheButtonPressed) {
    const QuestionCase c = GetParam();
    bool seen = false;
    // The handler runs while the question is modal: it checks the layout and then answers.
    zqtest::AnswerDialogs answer([&](Form& f) {
        // A cast to a reference throws std::bad_cast if any other form appears, which fails the
        // test.
        auto& d = dynamic_cast<TForm_YesNo&>(f);
        seen = true;
        // Msg_CurrentDialog names the open dialog only while it is up; after the answer it is
        // nullptr again.
        EXPECT_EQ(Msg_CurrentDialog(), &d);
        EXPECT_EQ(d.Caption(), L"Title");
        EXPECT_EQ(d.ClientWidth(), 460);
        EXPECT_EQ(d.ClientHeight(), 180);
        // A question hides the OK button; only a notice shows it.
        EXPECT_FALSE(d.Button_Ok->Visible());
        EXPECT_EQ(d.Button_Ja->Caption(), MESSAGE_ASKER_YES);
        EXPECT_EQ(d.DefaultNo(), c.defaultAnswer == 7);
        // The default button has the focus: Enter and Space give it, an arrow moves to the
        // other button first.
        const std::wstring b = c.button;
        // Worked cases: with default 6, "Right Enter" moves the focus from yes to no and answers
        // 7. With default 7, "Left Enter" moves from no to yes and answers 6. Space gives the
        // default, 7.
        if (b == L"Enter") testhooks::PressKey(d, VK_RETURN);
        else if (b == L"Space") testhooks::PressKey(d, VK_SPACE);
        else if (b == L"Right Enter") {
            testhooks::PressKey(d, VK_RIGHT);
            testhooks::PressKey(d, VK_RETURN);
        } else if (b == L"Left Enter") {
            testhooks::PressKey(d, VK_LEFT);
            testhooks::PressKey(d, VK_RETURN);
        } else testhooks::Click(*testhooks::FindControl(d, c.button));
    });
    bool remember = false;
    // The remember flag is false here, while the remember test below passes true with a caption.
    // The expected answer comes straight from the case.
    EXPECT_EQ(Msg_AskYesNo(nullptr, L"<b>Sure?</b>", L"Title", c.defaultAnswer, remember, false, L""), c.expected);
    EXPECT_TRUE(seen);
    EXPECT_EQ(Msg_CurrentDialog(), nullptr);
}

// Seven cases: a click on each button against the other default, Enter for both defaults, Space,
// and an arrow move either way.
INSTANTIATE_TEST_SUITE_P(Answers, MessageDialog,
                         ::testing::Values(QuestionCase{L"Button_Ja", 7, 6}, QuestionCase{L"Button_Nein", 6, 7},
                                           QuestionCase{L"Enter", 6, 6}, QuestionCase{L"Enter", 7, 7},
                                           QuestionCase{L"Space", 7, 7},
                                           QuestionCase{L"Right Enter", 6, 7}, QuestionCase{L"Left Enter", 7, 6}));

// WM_CLOSE, Alt+F4, Escape and SC_CLOSE must not end a question: after them it is still visible
// and its RESULT is still 0.
TEST(MessageDialogBehaviour, CloseKeysLeaveTheQuestionOpenAndRememberIsReturnedOnNo) {
    zqtest::UseDefaultSkin skin;
    zqtest::AnswerDialogs answer([](Form& f) {
        auto& d = dynamic_cast<TForm_YesNo&>(f);
        EXPECT_TRUE(d.CheckBox_Remember->Visible());
        EXPECT_EQ(d.CheckBox_Remember->Caption(), L"Remember");
        ::SendMessageW(d.Handle(), WM_CLOSE, 0, 0);
        testhooks::PressKey(d, VK_F4, ssAlt);
        testhooks::PressKey(d, VK_ESCAPE);
        ::SendMessageW(d.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        // Lets any messages posted by the close attempts run before the checks.
        ProcessMessages();
        EXPECT_TRUE(d.Visible());
        EXPECT_EQ(d.RESULT, 0);
        // The keyboard reaches the remember box: Shift+Tab from the default button, Space.
        testhooks::PressKey(d, VK_TAB, ssShift);
        EXPECT_EQ(FocusedControl(), d.CheckBox_Remember);
        testhooks::PressKey(d, VK_SPACE);
        EXPECT_TRUE(d.CheckBox_Remember->Checked());
        testhooks::Click(*d.Button_Nein);
    });
    bool remember = false;
    // The answer is no (7), yet remember comes back true: the box's state is reported whatever the
    // answer.
    EXPECT_EQ(Msg_AskYesNo(nullptr, L"Question", L"Title", 6, remember, true, L"Remember"), 7);
    EXPECT_TRUE(remember);
}

// A notice shows only OK, on the row of the question buttons, with no remember box and a fixed
// text height of 113. Escape closes it, unlike a question.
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
        EXPECT_TRUE(testhooks::Capture(d.Handle()).SaveToPng(zqtest::PagePicturePath(L"TForm_YesNo_notice")));
        testhooks::PressKey(d, VK_ESCAPE);
        result = d.RESULT;
    });
    Msg_ShowNotice(L"Notice text", L"Title");
    // 99 is the result that closing a notice leaves in RESULT.
    EXPECT_EQ(result, 99);
}

TEST(AboutBox, ShowsTheVersionAndClosesWithOk) {
    zqtest::UseDefaultSkin skin;
    bool translated = false;
    // The translation callback runs inside the constructor, before the box is ever shown.
    TForm_About about(L"7.00.10", [&](Form&) { translated = true; });
    EXPECT_TRUE(translated);
    EXPECT_EQ(about.Label_Version->Caption(), L"Version 7.00.10");
    EXPECT_EQ(about.ClientWidth(), 417);
    // As high as its text: the button sits a margin below the text and above the edge.
    EXPECT_LT(about.ClientHeight(), 372);
    EXPECT_EQ(about.Button_Ok->Top(), about.HTMLabel_Legal->Top() + about.HTMLabel_Legal->Height() + 16);
    EXPECT_EQ(about.ClientHeight(), about.Button_Ok->Top() + about.Button_Ok->Height() + 16);
    zqtest::AnswerDialogs answer([](Form& f) { testhooks::Click(*dynamic_cast<TForm_About&>(f).Button_Ok); });
    // The same box is shown modally again and again; each of the click, Enter and Escape must
    // close it.
    Form_ShowModal(about);
    EXPECT_FALSE(about.Visible());
    // Enter and Escape close it too.
    for (WORD key : {VK_RETURN, VK_ESCAPE}) {
        zqtest::AnswerDialogs byKey([key](Form& f) { testhooks::PressKey(f, key); });
        Form_ShowModal(about);
        EXPECT_FALSE(about.Visible()) << key;
    }
}

namespace {

// Builds a pages folder beside the output folder: for OutDir "C:\b\out" it returns
// "C:\b\artifacts\pages\name". If there is no backslash, substr keeps the whole text. Each
// CreateDirectoryW makes one level, so the parent comes first; a failure such as an existing
// folder is ignored.
std::wstring PagesArtifact(const std::wstring& name) {
    std::wstring out = zqtest::OutDir();
    std::wstring dir = out.substr(0, out.find_last_of(L'\\')) + L"\\artifacts";
    ::CreateDirectoryW(dir.c_str(), nullptr);
    dir += L"\\pages";
    ::CreateDirectoryW(dir.c_str(), nullptr);
    return dir + L"\\" + name;
}

} // namespace

// The shipped English file translates the whole box; its picture is kept for the eye.
TEST(AboutBox, ShippedEnglishFileTranslatesItAndEntitiesShowAsCharacters) {
    zqtest::UseDefaultSkin skin;
    TLang english;
    const std::wstring folder = zqtest::OutDir() + L"\\translation";
    english.Load_Translation(folder + L"\\en-us.vlang3", folder + L"\\index.txt");
    TForm_About about(L"7.00.10", [&](Form& f) { Set_Components(english, f.Name, f); });
    EXPECT_EQ(about.Button_Ok->Caption(), L"OK");
    EXPECT_EQ(about.Label_Version->Caption(), L"Version 7.00.10");
    const std::wstring legal = Html_PlainText(about.HTMLabel_Legal->HTMLTextJoined());
    EXPECT_NE(legal.find(L"Copyright \u00A9 Quorvane. All rights reserved."), std::wstring::npos) << legal;
    EXPECT_EQ(legal.find(L"&"), std::wstring::npos) << legal;
    EXPECT_EQ(legal.find(L"Rechte"), std::wstring::npos) << legal;
    EXPECT_EQ(about.HTMLabel_Legal->HTMLText().size(), 3u);

    // The box is put on screen and painted before the screen capture.
    about.Show();
    PumpMessagesFor(200);
    Bitmap32 shot = testhooks::CaptureFromScreen(about.Handle());
    EXPECT_TRUE(shot.SaveToPng(PagesArtifact(L"TForm_About.png")));
    // No empty band between the text and the button.
    HtmlRenderOptions o{about.HTMLabel_Legal->Font(), nullptr, true, about.HTMLabel_Legal->Width()};
    const int textBottom = about.HTMLabel_Legal->Top() + Html_Render(nullptr, about.HTMLabel_Legal->HTMLTextJoined(), o, 0, 0, false).cy;
    EXPECT_LE(about.Button_Ok->Top() - textBottom, 24);
    EXPECT_GE(about.Button_Ok->Top() - textBottom, 8);
}

// The shipped German file and the index hold exactly what the export writes for the box,
// so translators see its texts like those of every other window.
TEST(AboutBox, ShippedGermanFileAndIndexHoldWhatTheExportWrites) {
    zqtest::UseDefaultSkin skin;
    zqtest::TempDir dir;
    {
        // With an empty version the caption is just "Version". The box exists only inside this
        // block, while the export writes its texts into the temporary folder.
        TForm_About about(L"", {});
        EXPECT_EQ(about.Label_Version->Caption(), L"Version");
        ASSERT_TRUE(SaveFormTranslation(dir.path(), L"de-de", about, LANG_EXPORT_VERSION));
    }
    TLang exported;
    exported.Load_Translation(dir / L"de-de.vlang3", dir / L"index.txt");
    TLang shipped;
    const std::wstring folder = zqtest::OutDir() + L"\\translation";
    shipped.Load_Translation(folder + L"\\de-de.vlang3", folder + L"\\index.txt");
    // Three lines, as many as the three controls compared below.
    ASSERT_EQ(exported.Translation.Lines().size(), 3u);
    // Every line of the legal text, not only its first.
    EXPECT_NE(exported.Get_StringW(L"Form_About", L"HTMLabel_Legal").find(L"<br><br>\r\nDanke an alle"), std::wstring::npos);
    for (const wchar_t* name : {L"Label_Version", L"HTMLabel_Legal", L"Button_Ok"}) {
        EXPECT_EQ(shipped.Get_StringW(L"Form_About", name), exported.Get_StringW(L"Form_About", name)) << name;
        EXPECT_GE(shipped.GetStringWIndex(L"Form_About", name), 0) << name;
        // Both slots of each array start with the same values, so only what Read_FromIndex reads
        // for either file can make them differ.
        std::wstring version[2];
        int width[2] = {-1, -1};
        bool html[2] = {};
        exported.Read_FromIndex(L"Form_About", name, version[0], width[0], html[0]);
        shipped.Read_FromIndex(L"Form_About", name, version[1], width[1], html[1]);
        EXPECT_EQ(version[1], version[0]) << name;
        EXPECT_EQ(width[1], width[0]) << name;
        EXPECT_EQ(html[1], html[0]) << name;
    }
}
