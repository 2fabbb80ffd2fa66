// Typed settings on the registry helpers. Reading is forgiving about the kind a value was
// stored as (a number typed into the registry as text still counts) and strict about the
// content (a check state is 0 or 1), so a foreign value reads as missing, never as junk.
#include "settings.h"

#include "SecretText.h"
#include "text_helpers.h"
#include "vurn_REG.h"

#include <vector>

namespace zq {

namespace {

// Expandable text counts as text, but its variables are not expanded here.
bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

std::wstring TextOf(const std::vector<BYTE>& data) {
    // The byte count is halved and rounded down, so an odd trailing byte is dropped. Everything
    // from the first NUL on is cut: 10 bytes holding "ab" and three NULs give "ab".
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    if (auto end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
    return text;
}

} // namespace

bool Setting_ReadInteger(HKEY root, const std::wstring& key, const std::wstring& name, int32_t& value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Reg_ReadRaw(root, key, name, type, data)) return false;
    // Only a DWORD of exactly 4 bytes counts, assembled low byte first. The top byte is widened to
    // DWORD so the shift into bit 31 stays unsigned: FF FF FF FF reads as -1.
    if (type == REG_DWORD && data.size() == 4) {
        value = static_cast<int32_t>(data[0] | (data[1] << 8) | (data[2] << 16) | (DWORD(data[3]) << 24));
        return true;
    }
    // A number stored as text counts once surrounding blanks are trimmed, so " 42 " is parsed as
    // 42 by Text_ToInt32.
    if (IsTextType(type)) return Text_ToInt32(Text_Trim(TextOf(data)), value);
    return false;
}

bool Setting_ReadText(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    // Any other kind, such as a DWORD or binary value, reads as missing.
    if (!Reg_ReadRaw(root, key, name, type, data) || !IsTextType(type)) return false;
    value = TextOf(data);
    return true;
}

template <>
std::optional<bool> TSetting<bool>::Load(HKEY root, const std::wstring& key) const {
    int32_t v = 0;
    // A stored 2 or -1 is not a check state; it reads as missing, so Read falls back to the
    // default.
    if (!Setting_ReadInteger(root, key, Name, v) || (v != 0 && v != 1)) return std::nullopt;
    return v == 1;
}

template <>
bool TSetting<bool>::Write(HKEY root, const std::wstring& key, const bool& value) const {
    return Reg_WriteInteger(root, key, Name, value ? 1 : 0);
}

template <>
std::optional<int> TSetting<int>::Load(HKEY root, const std::wstring& key) const {
    int32_t v = 0;
    if (!Setting_ReadInteger(root, key, Name, v)) return std::nullopt;
    return v;
}

template <>
bool TSetting<int>::Write(HKEY root, const std::wstring& key, const int& value) const {
    return Reg_WriteInteger(root, key, Name, value);
}

template <>
std::optional<std::wstring> TSetting<std::wstring>::Load(HKEY root, const std::wstring& key) const {
    std::wstring text;
    if (!Setting_ReadText(root, key, Name, text)) return std::nullopt;
    return text;
}

template <>
bool TSetting<std::wstring>::Write(HKEY root, const std::wstring& key, const std::wstring& value) const {
    return Reg_WriteString(root, key, Name, value);
}

std::optional<std::wstring> TSecretSetting::Load(HKEY root, const std::wstring& key) const {
    return Reg_ReadSecretText(root, key, Name);
}

bool TSecretSetting::Write(HKEY root, const std::wstring& key, const std::wstring& value) const {
    return Reg_WriteSecretText(root, key, Name, value);
}

} // namespace zq
