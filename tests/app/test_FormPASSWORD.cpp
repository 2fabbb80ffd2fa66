// The start-up password: its stored form, the start-up window and the password sheet.
#include "FormPASSWORD.h"
#include "ProjectMessages.h"
#include "vurn_REG.h"
#include "ui_testhooks.h"

#include "app/app_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace zq::ui;

// Two stored forms of one password, both made with 1000 iterations, must differ yet both verify
// it. This only holds if the matcher reads salt and count back out of the stored text instead of
// assuming them. A match is case-sensitive: "Secret-1" fails.
TEST(PasswordStore, StoredFormIsSaltedAndIteratedAndMatchesOnlyItsPassword) {
    std::wstring a = Password_MakeStoredForm(L"secret-1", 1000);
    std::wstring b = Password_MakeStoredForm(L"secret-1", 1000);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);  // fresh salt each time
    // rfind with start position 0 can only match at index 0, so this is a prefix test: the stored
    // text begins with the scheme name and the count of 1000 given above.
    EXPECT_EQ(a.rfind(L"PBKDF2-SHA256$1000$", 0), 0u);
    // The plain password must not appear anywhere in the stored text.
    EXPECT_EQ(a.find(L"secret"), std::wstring::npos);
    EXPECT_TRUE(Password_MatchesStoredForm(L"secret-1", a));
    EXPECT_TRUE(Password_MatchesStoredForm(L"secret-1", b));
    EXPECT_FALSE(Password_MatchesStoredForm(L"secret-2", a));
    EXPECT_FALSE(Password_MatchesStoredForm(L"Secret-1", a));
}

TEST(PasswordStore, ForeignOrDamagedStoredTextsMatchNothing) {
    std::wstring good = Password_MakeStoredForm(L"secret-1", 1000);
    std::wstring damaged = good;
    // Swapping the last character between '0' and '1' changes one digit of the final field but
    // keeps the length, so only a comparison of the whole last field refuses it.
    damaged.back() = damaged.back() == L'0' ? L'1' : L'0';
    // Each text must be refused. The cases are two texts without the scheme prefix, the damaged
    // form, a count of zero, a count of 99999999999 (more than a 32-bit unsigned integer holds)
    // and the good form cut short by two characters.
    for (const std::wstring& stored :
         {std::wstring(L"secret-1"), std::wstring(L"tfdsfu.2"), damaged, std::wstring(L"PBKDF2-SHA256$0$00$00"),
          std::wstring(L"PBKDF2-SHA256$99999999999$aa$bb"), good.substr(0, good.size() - 2)})
        EXPECT_FALSE(Password_MatchesStoredForm(L"secret-1", stored)) << stored;
}

// The default iteration count gets a ceiling: making and checking one stored form must stay under
// 5000 ms of this thread's processor time.
TEST(PasswordStore, StandardIterationsStayQuickEnoughForAStart) {
    // The processor time this thread spends, not the clock: other work on a busy machine
    // must not count against the iterations.
    const auto cpuMs = [] {
        FILETIME created, ended, kernel, user;
        ::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel, &user);
        // FILETIME counts 100 ns units, so dividing the joined 64-bit value by 10000 gives
        // milliseconds; 25,000,000 units give 2500 ms.
        const auto ms = [](const FILETIME& t) { return ((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000; };
        return ms(kernel) + ms(user);
    };
    const uint64_t start = cpuMs();
    // No count is passed, so the default count is the one timed.
    std::wstring stored = Password_MakeStoredForm(L"secret-1");
    ASSERT_FALSE(stored.empty());
    EXPECT_TRUE(Password_MatchesStoredForm(L"secret-1", stored));
    EXPECT_LT(cpuMs() - start, 5000u);
}

TEST(PasswordSheet, SetAskRemoveFollowTheRules) {
    // The steps share one registry override and depend on their order: the fourth is refused only
    // because the third stored a password.
    zqtest::OverrideHKLM hklm;
    // With no password stored, the sheet offers no removal.
    EXPECT_FALSE(Password_SheetDeleteEnabled());

    struct Step {
        std::wstring p1, p2;
        TPasswordAnswer expected;
    };
    // Five characters are too short and six pass the length check, so the minimum is six. The
    // mismatch is only reached once the length is fine.
    for (const Step& s : {Step{L"12345", L"12345", TPasswordAnswer::TooShort},
                          Step{L"123456", L"123457", TPasswordAnswer::Mismatch},
                          Step{L"123456", L"123456", TPasswordAnswer::Set},
                          // A set password is replaced only after removal with the current one.
                          Step{L"abcdefg", L"abcdefg", TPasswordAnswer::Wrong}}) {
        TPasswordSheetResult r = Password_SheetSet(s.p1, s.p2);
        EXPECT_EQ(r.Answer, s.expected) << s.p1;
    }
    // The raw registry value written by the set step must not hold the password in plain.
    std::wstring stored = Reg_ReadString(HKEY_LOCAL_MACHINE, PASSWORD_KEY, PASSWORD_VALUE);
    EXPECT_EQ(stored.find(L"123456"), std::wstring::npos);
    EXPECT_TRUE(Password_IsSet());
    EXPECT_TRUE(Password_SheetDeleteEnabled());
    EXPECT_TRUE(Password_Verify(L"123456"));
    // "12345" is a prefix of the stored password and still fails.
    EXPECT_FALSE(Password_Verify(L"12345"));

    // An empty current password is answered as wrong, with the wrong-password text, and the
    // password stays.
    TPasswordSheetResult wrong = Password_SheetDelete(L"");
    EXPECT_EQ(wrong.Answer, TPasswordAnswer::Wrong);
    EXPECT_EQ(wrong.Message, MESSAGE_OPTIONS_PASSWRONG);
    EXPECT_TRUE(Password_IsSet());
    // With the right password the result tells the sheet to disable removal and clear its edits.
    TPasswordSheetResult removed = Password_SheetDelete(L"123456");
    EXPECT_EQ(removed.Answer, TPasswordAnswer::Removed);
    EXPECT_FALSE(removed.DeleteEnabled);
    EXPECT_TRUE(removed.ClearEdits);
    EXPECT_FALSE(Password_IsSet());
}

TEST(PasswordWindow, WrongAndShortPasswordsAreRefusedAndTheRightOneConfirms) {
    zqtest::OverrideHKLM hklm;
    zqtest::UseDefaultSkin skin;
    ASSERT_EQ(Password_SheetSet(L"open-sesame", L"open-sesame").Answer, TPasswordAnswer::Set);

    TForm_BM_Password window;
    EXPECT_FALSE(window.Confirmed);
    // The skin background and the 64-pixel icon are loaded at construction, before the window
    // shows.
    EXPECT_FALSE(window.Image_Background->Picture.Empty());
    EXPECT_EQ(window.Image1->Picture.Width(), 64);
    std::vector<std::wstring> warnings;
    // The warnings are collected instead of shown, so the test can check their order.
    window.ShowWarning = [&](const std::wstring& text) { warnings.push_back(text); };
    // The handler runs while the window is modal. A five-character try warns about length, a wrong
    // one warns about the password, and both keep the window open. The right one, sent with Enter,
    // confirms it and lets Form_ShowModal return.
    zqtest::AnswerDialogs answer([&](Form&) {
        EXPECT_TRUE(testhooks::Capture(window.Handle()).SaveToPng(zqtest::PagePicturePath(L"TForm_BM_Password")));
        window.Edit_Pass->SetText(L"12345");
        testhooks::Click(*window.Button_Ok);
        window.Edit_Pass->SetText(L"wrong-one");
        testhooks::Key(*window.Edit_Pass, VK_RETURN);
        EXPECT_TRUE(window.Visible());
        EXPECT_FALSE(window.Confirmed);
        window.Edit_Pass->SetText(L"open-sesame");
        testhooks::Key(*window.Edit_Pass, VK_RETURN);
    });
    Form_ShowModal(window);
    EXPECT_TRUE(window.Confirmed);
    // Exactly two warnings in order, short before wrong: the right password adds none.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], MESSAGE_OPTIONS_PASSLENGTH);
    EXPECT_EQ(warnings[1], MESSAGE_OPTIONS_PASSWRONG);
}

TEST(PasswordWindow, AbortingOrClosingLeavesItUnconfirmed) {
    zqtest::OverrideHKLM hklm;
    ASSERT_EQ(Password_SheetSet(L"open-sesame", L"open-sesame").Answer, TPasswordAnswer::Set);
    // Whether by the abort button or by WM_CLOSE, the typed right password alone does not confirm.
    for (bool viaAbort : {true, false}) {
        TForm_BM_Password window;
        zqtest::AnswerDialogs answer([&](Form&) {
            window.Edit_Pass->SetText(L"open-sesame");
            if (viaAbort) testhooks::Click(*window.Button_Abort);
            else ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
        });
        Form_ShowModal(window);
        EXPECT_FALSE(window.Confirmed);
    }
}
