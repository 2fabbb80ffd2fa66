// The start-up password: hashing through the system's CNG library, the value under
// HKLM, the start-up window and the password sheet's logic.
#include "FormPASSWORD.h"

#include "ProjectMessages.h"
#include "SkinAll.h"
#include "global.h"
#include "stripeskins.h"
#include "FormYesNo.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "win_handles.h"

#include "ProjectMessagesForms.h"

#include <bcrypt.h>

#include <charconv>
#include <vector>

using namespace zq::ui;

namespace {

constexpr wchar_t kFormPrefix[] = L"PBKDF2-SHA256";
// 16 salt bytes and 32 hash bytes become 32 and 64 hex digits in the stored form.
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// More would only let a planted value stall every start.
constexpr uint32_t kMaxIterations = 10'000'000;

// bcrypt.dll is looked up at run time: systems before Windows 7 lack PBKDF2 and the
// program must still start there.
struct CngFunctions {
    zq::unique_hmodule module;
    decltype(&::BCryptOpenAlgorithmProvider) Open = nullptr;
    decltype(&::BCryptCloseAlgorithmProvider) Close = nullptr;
    decltype(&::BCryptDeriveKeyPBKDF2) Derive = nullptr;
    decltype(&::BCryptGenRandom) Random = nullptr;

    CngFunctions() {
        // The library is loaded by its full path in the system folder.
        module.reset(::LoadLibraryW((App_System().SystemFolder + L"\\bcrypt.dll").c_str()));
        // Without the library every pointer stays null, so Usable is false.
        if (!module) return;
        auto get = [this](auto& fn, const char* name) {
            // The address from GetProcAddress is cast through void* to the exact pointer type of
            // the member being filled. A missing export leaves it null.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
                reinterpret_cast<void*>(::GetProcAddress(module.get(), name)));
        };
        get(Open, "BCryptOpenAlgorithmProvider");
        get(Close, "BCryptCloseAlgorithmProvider");
        get(Derive, "BCryptDeriveKeyPBKDF2");
        get(Random, "BCryptGenRandom");
    }
    bool Usable() const { return Open && Close && Derive && Random; }
};

const CngFunctions& Cng() {
    // Built on the first call only, and kept with its library for the rest of the run.
    static CngFunctions fns;
    return fns;
}

class HmacSha256 {
public:
    HmacSha256() {
        // The SHA-256 provider is opened in HMAC mode, which PBKDF2 needs. Any nonzero status
        // leaves the handle null.
        if (Cng().Usable() &&
            Cng().Open(&alg_, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0)
            alg_ = nullptr;
    }
    ~HmacSha256() {
        // Only a handle that was opened is closed.
        if (alg_) Cng().Close(alg_, 0);
    }
    // Copying is deleted so each provider handle is closed exactly once.
    HmacSha256(const HmacSha256&) = delete;
    HmacSha256& operator=(const HmacSha256&) = delete;
    BCRYPT_ALG_HANDLE get() const { return alg_; }

private:
    BCRYPT_ALG_HANDLE alg_ = nullptr;
};

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    // The first call only measures. For example, "ä" needs 2 bytes, so n = 2 and the second call
    // fills them. When n is 0 or less, an empty string is returned.
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool Derive(const std::wstring& password, const std::vector<BYTE>& salt, uint32_t iterations,
            std::vector<BYTE>& hash) {
    HmacSha256 alg;
    // Fails without a provider, for example when CNG is not usable.
    if (!alg.get()) return false;
    std::string pw = Utf8(password);
    // The output is sized to 32 bytes before the call, which fills it. Success means a zero
    // status.
    hash.assign(kHashBytes, 0);
    return Cng().Derive(alg.get(), reinterpret_cast<PUCHAR>(pw.data()), static_cast<ULONG>(pw.size()),
                        const_cast<PUCHAR>(salt.data()), static_cast<ULONG>(salt.size()), iterations, hash.data(),
                        static_cast<ULONG>(hash.size()), 0) == 0;
}

std::wstring Hex(const std::vector<BYTE>& bytes) {
    static constexpr wchar_t digits[] = L"0123456789abcdef";
    std::wstring out;
    for (BYTE b : bytes) {
        // Each byte becomes two lowercase digits, high nibble first: 0xA5 gives "a5".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

bool FromHex(const std::wstring& text, std::vector<BYTE>& bytes) {
    // Odd lengths are rejected. Empty text gives true with no bytes, which callers must check.
    if (text.size() % 2) return false;
    bytes.clear();
    auto nibble = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // "A5" and "a5" both give 10 · 16 + 5 = 165; any other character fails the whole text.
        bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t sep) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = text.find(sep, start);
        // Empty parts are kept: "a$$b" gives "a", "", "b". Text without the separator gives one
        // part.
        parts.push_back(text.substr(start, p == std::wstring::npos ? std::wstring::npos : p - start));
        if (p == std::wstring::npos) break;
        start = p + 1;
    }
    return parts;
}

bool WriteStored(const std::wstring& stored) {
    return Reg_WriteString(HKEY_LOCAL_MACHINE, PASSWORD_KEY, PASSWORD_VALUE, stored);
}

} // namespace

bool Password_LongEnough(const std::wstring& password) { return password.size() >= PASSWORD_MIN_LENGTH; }

std::wstring Password_MakeStoredForm(const std::wstring& password, uint32_t iterations) {
    if (!Cng().Usable() || iterations == 0 || iterations > kMaxIterations) return {};
    std::vector<BYTE> salt(kSaltBytes);
    if (Cng().Random(nullptr, salt.data(), static_cast<ULONG>(salt.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        return {};
    std::vector<BYTE> hash;
    if (!Derive(password, salt, iterations, hash)) return {};
    // With the default of 600000 iterations the form is "PBKDF2-SHA256$600000$" followed by 32
    // salt digits, "$" and 64 hash digits.
    return std::wstring(kFormPrefix) + L"$" + std::to_wstring(iterations) + L"$" + Hex(salt) + L"$" + Hex(hash);
}

bool Password_MatchesStoredForm(const std::wstring& password, const std::wstring& stored) {
    auto parts = Split(stored, L'$');
    // Exactly four fields are needed, so an extra "$" anywhere makes the stored text match
    // nothing.
    if (parts.size() != 4 || parts[0] != kFormPrefix) return false;
    uint32_t iterations = 0;
    std::string digits(parts[1].begin(), parts[1].end());
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), iterations);
    // The whole field must be digits: "600000x" fails the end check, and a value too large for
    // uint32_t fails through ec. The limits are the same as when making the form.
    if (ec != std::errc() || end != digits.data() + digits.size() || iterations == 0 || iterations > kMaxIterations)
        return false;
    std::vector<BYTE> salt, expected, actual;
    // The salt may have any nonzero length; the hash must be exactly 32 bytes.
    if (!FromHex(parts[2], salt) || salt.empty() || !FromHex(parts[3], expected) || expected.size() != kHashBytes)
        return false;
    if (!Derive(password, salt, iterations, actual)) return false;
    // Every byte is compared, so the time taken does not tell how much matched.
    BYTE diff = 0;
    for (std::size_t i = 0; i < kHashBytes; ++i) diff |= static_cast<BYTE>(expected[i] ^ actual[i]);
    return diff == 0;
}

std::wstring Password_ReadStored() { return Reg_ReadString(HKEY_LOCAL_MACHINE, PASSWORD_KEY, PASSWORD_VALUE); }

bool Password_IsSet() { return !Password_ReadStored().empty(); }

bool Password_Verify(const std::wstring& password) {
    std::wstring stored = Password_ReadStored();
    // An empty stored value verifies no password.
    return !stored.empty() && Password_MatchesStoredForm(password, stored);
}

bool Password_SheetDeleteEnabled() { return Password_IsSet(); }

namespace {

// A refusal: a warning, the edits keep their texts.
TPasswordSheetResult Refused(TPasswordAnswer answer, const std::wstring& message, bool deleteEnabled) {
    // The struct defaults make this a warning that leaves the edits as they are.
    TPasswordSheetResult r;
    r.Answer = answer;
    r.Message = message;
    r.DeleteEnabled = deleteEnabled;
    return r;
}

// A done change: information, the edits are emptied.
TPasswordSheetResult Done(TPasswordAnswer answer, const std::wstring& message, bool deleteEnabled) {
    TPasswordSheetResult r = Refused(answer, message, deleteEnabled);
    r.Warning = false;
    r.ClearEdits = true;
    return r;
}

} // namespace

TPasswordSheetResult Password_SheetSet(const std::wstring& pass1, const std::wstring& pass2) {
    const bool isSet = Password_IsSet();
    // Length is checked before equality and before the stored state. For example, "abc" gives
    // TooShort even when the second edit differs.
    if (!Password_LongEnough(pass1)) return Refused(TPasswordAnswer::TooShort, MESSAGE_OPTIONS_PASSLENGTH, isSet);
    if (pass1 != pass2) return Refused(TPasswordAnswer::Mismatch, MESSAGE_OPTIONS_PASSBOTH, isSet);
    // A set password is only ever replaced by someone who knows it: remove it first.
    if (isSet) return Refused(TPasswordAnswer::Wrong, MESSAGE_OPTIONS_PASSWRONG, isSet);
    const std::wstring stored = Password_MakeStoredForm(pass1);
    // A failure to hash or to write reuses the wrong-password text. The delete state stays false
    // here, since a set password already returned above.
    if (stored.empty() || !WriteStored(stored)) return Refused(TPasswordAnswer::Failed, MESSAGE_OPTIONS_PASSWRONG, isSet);
    return Done(TPasswordAnswer::Set, MESSAGE_OPTIONS_PASSSET, true);
}

TPasswordSheetResult Password_SheetDelete(const std::wstring& current) {
    // With nothing stored, removing succeeds at once without checking the typed text.
    if (!Password_IsSet()) return Done(TPasswordAnswer::Removed, MESSAGE_OPTIONS_PASSREMOVED, false);
    if (!Password_Verify(current)) return Refused(TPasswordAnswer::Wrong, MESSAGE_OPTIONS_PASSWRONG, true);
    // A failed delete is only reported if the value still reads as set afterwards.
    if (!Reg_DeleteValue(HKEY_LOCAL_MACHINE, PASSWORD_KEY, PASSWORD_VALUE) && Password_IsSet())
        return Refused(TPasswordAnswer::Failed, MESSAGE_OPTIONS_PASSWRONG, true);
    return Done(TPasswordAnswer::Removed, MESSAGE_OPTIONS_PASSREMOVED, false);
}

// ---------------------------------------------------------------- window

void TPasswordEdit::HandleCreated() {
    // The mask character can only be sent once the window handle exists, so the base class runs
    // first.
    TEdit::HandleCreated();
    ::SendMessageW(HandleIfCreated(), EM_SETPASSWORDCHAR, L'*', 0);
}

TForm_BM_Password::TForm_BM_Password() {
    Name = L"Form_BM_Password";
    // A built-in title is used while g_ApplicationTitle is empty.
    SetCaption(g_ApplicationTitle.empty() ? std::wstring(L"Quorvane Tidewell 7") : g_ApplicationTitle);
    SetColor(clWhite);
    SetClientSize(460, 180);
    Form_CenterOnScreen(*this);

    Image_Background = &MakeControl<TImage>(*this, *this, L"Image_Background", 0, 0, 460, 180);
    Image1 = &MakeControl<TImage>(*this, *this, L"Image1", 8, 16, 64, 64);
    HTMLabel_EnterPassword = &MakeControl<THTMLabel>(*this, *this, L"HTMLabel_EnterPassword", 88, 16, 360, 44, true);
    HTMLabel_EnterPassword->SetHTMLText(
        {L"Diese Software ist durch ein Kennwort gesch&uuml;tzt. Bitte geben Sie das <b>Kennwort</b> ein."});
    Label_Password1 = &MakeControl<TLabel>(*this, *this, L"Label_Password1", 88, 78, 80, 16, true);
    Label_Password1->SetCaption(L"Kennwort:");
    Edit_Pass = &MakeControl<TPasswordEdit>(*this, *this, L"Edit_Pass", 176, 74, 220, 22);
    // Enter in the edit acts as a click on OK.
    Edit_Pass->OnEnter = [this](Component*) { Button_Ok->Click(); };

    Button_Ok = &MakeDialogButton(*this, *this, L"Button_Ok", L"Ok", 133, 140);
    Button_Abort = &MakeDialogButton(*this, *this, L"Button_Abort", L"Abbrechen", 237, 140);
    Button_Ok->OnClick = [this](Component*) { OkClick(); };
    Button_Abort->OnClick = [this](Component*) {
        // Aborting always leaves Confirmed false.
        Confirmed = false;
        Close();
    };
    DefaultButton = Button_Ok;
    CancelButton = Button_Abort;
    OnShow = [this](Component*) { Edit_Pass->SetFocus(); };

    ShowWarning = [this](const std::wstring& text) {
        ::MessageBoxW(HandleIfCreated(), text.c_str(), g_ApplicationTitle.c_str(), MB_OK | MB_ICONWARNING);
    };

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    // Without a skin folder, the background and icon images stay empty.
    if (!Skin_Folder().empty()) {
        Image_Background->SetPicture(Skin_LoadPicture(L"Background_Asker.bmp"));
        // The main window's skinner does not exist yet: this window has its own.
        TStripeSkinner skinner;
        std::wstring strip = Skin_Folder() + L"\\stripe.png";
        // When the skin folder has no stripe.png, the one in the program folder's skins directory
        // is used.
        if (::GetFileAttributesW(strip.c_str()) == INVALID_FILE_ATTRIBUTES)
            strip = Skin_ProgramFolder() + L"\\skins\\stripe.png";
        skinner.LoadFromStripeFile(strip);
        TPicture icon;
        skinner.CopyToPicture(64, icon, 54, false, 1.0f);
        Image1->SetPicture(icon);
    }
}

DWORD TForm_BM_Password::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // Adds WS_DISABLED when the form is not enabled as its window is created.
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

void TForm_BM_Password::OkClick() {
    std::wstring typed = Edit_Pass->Text();
    // A short entry is refused without hashing, and the window stays open.
    if (!Password_LongEnough(typed)) {
        if (ShowWarning) ShowWarning(MESSAGE_OPTIONS_PASSLENGTH);
        return;
    }
    if (Password_Verify(typed)) {
        Confirmed = true;
        Close();
        return;
    }
    // A wrong password only warns; the window stays open for another try.
    if (ShowWarning) ShowWarning(MESSAGE_OPTIONS_PASSWRONG);
}
