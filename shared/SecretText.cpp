// Secrets in the registry through CryptProtectData.
#include "SecretText.h"

#include "vurn_REG.h"
#include "win_handles.h"

#include <dpapi.h>

namespace {

// Ties the bytes to this product: another program of the same user that asks the system
// to unprotect them without it gets nothing.
constexpr char kEntropy[] = "Quorvane Tidewell 7 options";

// The length leaves out the string's terminating zero. Protect and Unprotect both take their
// entropy from here, and stored bytes only unprotect with exactly these entropy bytes.
DATA_BLOB EntropyBlob() {
    return DATA_BLOB{static_cast<DWORD>(sizeof(kEntropy) - 1),
                     reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy))};
}

} // namespace

// The text is protected as its raw UTF-16 code units without a terminator, and UI_FORBIDDEN keeps
// the system from prompting. An empty result is the only failure signal, which Reg_WriteSecretText
// relies on.
std::vector<BYTE> Secret_Protect(const std::wstring& text) {
    DATA_BLOB in{static_cast<DWORD>(text.size() * sizeof(wchar_t)),
                 reinterpret_cast<BYTE*>(const_cast<wchar_t*>(text.data()))};
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out{};
    if (!::CryptProtectData(&in, L"options", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};
    // Owns the buffer the system allocated, so it is released once the copy is made, also when
    // building the vector throws.
    zq::unique_hlocal owner(reinterpret_cast<HLOCAL>(out.pbData));
    return std::vector<BYTE>(out.pbData, out.pbData + out.cbData);
}

std::optional<std::wstring> Secret_Unprotect(const std::vector<BYTE>& data) {
    if (data.empty()) return std::nullopt;
    DATA_BLOB in{static_cast<DWORD>(data.size()), const_cast<BYTE*>(data.data())};
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    zq::unique_hlocal owner(reinterpret_cast<HLOCAL>(out.pbData));
    // A clear text with an odd byte count, such as 7 bytes, cannot be UTF-16 and is refused.
    if (out.cbData % sizeof(wchar_t) != 0) return std::nullopt;
    std::wstring text(reinterpret_cast<const wchar_t*>(out.pbData), out.cbData / sizeof(wchar_t));
    // The clear text lived in the system's buffer only until here.
    ::SecureZeroMemory(out.pbData, out.cbData);
    return text;
}

bool Reg_WriteSecretText(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    std::vector<BYTE> data = Secret_Protect(text);
    if (data.empty()) return false;
    return Reg_WriteValue(root, key, name, data.data(), static_cast<DWORD>(data.size()), REG_BINARY);
}

std::optional<std::wstring> Reg_ReadSecretText(HKEY root, const std::wstring& key, const std::wstring& name) {
    DWORD type = 0;
    std::vector<BYTE> data;
    // A value of any other type, such as a plain string, is refused rather than handed to the
    // system to unprotect.
    if (!Reg_ReadRaw(root, key, name, type, data) || type != REG_BINARY) return std::nullopt;
    return Secret_Unprotect(data);
}
