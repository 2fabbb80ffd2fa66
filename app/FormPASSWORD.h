// The start-up password: its stored form (a salted, iterated PBKDF2-SHA256 hash in the
// machine value that always held it), the window that asks for it at start and the
// logic of the options dialog's password sheet.
#pragma once

#include "HTMLabel.h"
#include "VurnButton.h"
#include "settings_General.h"
#include "ui_component.h"
#include "ui_stdctrls.h"

#include <cstdint>
#include <functional>
#include <string>

inline constexpr const wchar_t* PASSWORD_KEY = settings::general::PasswordKey;
inline constexpr const wchar_t* PASSWORD_VALUE = settings::general::Password.Name;
// Passwords need more than five characters.
constexpr std::size_t PASSWORD_MIN_LENGTH = 6;
constexpr uint32_t PASSWORD_ITERATIONS = 600000;

bool Password_LongEnough(const std::wstring& password);
// "PBKDF2-SHA256$<iterations>$<salt hex>$<hash hex>" with a fresh random salt; empty when
// the system offers no PBKDF2 (before Windows 7) or random source.
std::wstring Password_MakeStoredForm(const std::wstring& password, uint32_t iterations = PASSWORD_ITERATIONS);
// True when the password gives the stored form. A stored text in any other form matches
// nothing (the value still counts as a set password).
bool Password_MatchesStoredForm(const std::wstring& password, const std::wstring& stored);

// The machine value: a non-empty text means a password is set.
std::wstring Password_ReadStored();
bool Password_IsSet();
bool Password_Verify(const std::wstring& password);

// The options dialog's password sheet. The stored password is never shown: on loading
// both edits stay empty and only the delete button's state follows the stored value.
enum class TPasswordAnswer { TooShort, Mismatch, Wrong, Set, Removed, Failed };
struct TPasswordSheetResult {
    TPasswordAnswer Answer = TPasswordAnswer::Failed;
    std::wstring Message;       // the text of the box the sheet shows
    bool Warning = true;        // warning box (else information)
    bool DeleteEnabled = false; // new state of Button_PassDelete
    bool ClearEdits = false;    // empty Edit_Pass1 and Edit_Pass2
};
// State of Button_PassDelete when the sheet loads.
bool Password_SheetDeleteEnabled();
// Button_PassSet with the texts of Edit_Pass1 and Edit_Pass2. Replacing a set password
// goes through removal first (which asks for the current one).
TPasswordSheetResult Password_SheetSet(const std::wstring& pass1, const std::wstring& pass2);
// Button_PassDelete with the current password typed into Edit_Pass1.
TPasswordSheetResult Password_SheetDelete(const std::wstring& current);

// An edit that shows "*" for every character and reports Enter.
class TPasswordEdit : public zq::ui::TEnterEdit {
protected:
    DWORD WindowStyle() const override { return TEdit::WindowStyle() | ES_PASSWORD; }
    void HandleCreated() override;
};

class TForm_BM_Password : public zq::ui::Form {
public:
    // Translates itself and takes its pictures from the chosen skin folder.
    TForm_BM_Password();
    std::wstring ClassName() const override { return L"TForm_BM_Password"; }

    zq::ui::TImage* Image_Background = nullptr;
    zq::ui::TImage* Image1 = nullptr;
    zq::ui::THTMLabel* HTMLabel_EnterPassword = nullptr;
    zq::ui::TLabel* Label_Password1 = nullptr;
    TPasswordEdit* Edit_Pass = nullptr;
    zq::ui::TVurnButton* Button_Ok = nullptr;
    zq::ui::TVurnButton* Button_Abort = nullptr;

    // Set only by a matching password.
    bool Confirmed = false;
    // Shows the warnings (a system message box unless replaced).
    std::function<void(const std::wstring& text)> ShowWarning;

protected:
    DWORD WindowStyle() const override;
    DWORD WindowExStyle() const override { return WS_EX_TOPMOST; }

private:
    void OkClick();
};
