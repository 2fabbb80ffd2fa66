// Typed settings: one definition of a stored value's name and default, read by the page that
// uses it and written by the options dialog that edits it, so the two never disagree.
// Each area lists its own in a header of its own (settings_<Area>.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zq {

// How a kind of value is stored: check states as DWORD 1/0, numbers as DWORD, texts as REG_SZ.
template <typename T>
struct TSettingTraits;
template <>
struct TSettingTraits<bool> {
    using Default = bool;
};
template <>
struct TSettingTraits<int> {
    using Default = int;
};
template <>
struct TSettingTraits<std::wstring> {
    using Default = const wchar_t*;  // so that definitions stay constant expressions
};

template <typename T>
struct TSetting {
    const wchar_t* Name;
    typename TSettingTraits<T>::Default Default;

    T DefaultValue() const { return T(Default); }
    // The stored value; nothing when it is missing or of a kind that does not hold a T (a
    // check state other than 0 or 1, a number neither DWORD nor a text of a whole number).
    std::optional<T> Load(HKEY root, const std::wstring& key) const;
    // The stored value, or the default where Load finds nothing.
    T Read(HKEY root, const std::wstring& key) const { return Load(root, key).value_or(DefaultValue()); }
    bool Write(HKEY root, const std::wstring& key, const T& value) const;
};

template <>
std::optional<bool> TSetting<bool>::Load(HKEY root, const std::wstring& key) const;
template <>
bool TSetting<bool>::Write(HKEY root, const std::wstring& key, const bool& value) const;
template <>
std::optional<int> TSetting<int>::Load(HKEY root, const std::wstring& key) const;
template <>
bool TSetting<int>::Write(HKEY root, const std::wstring& key, const int& value) const;
template <>
std::optional<std::wstring> TSetting<std::wstring>::Load(HKEY root, const std::wstring& key) const;
template <>
bool TSetting<std::wstring>::Write(HKEY root, const std::wstring& key, const std::wstring& value) const;

// A text stored protected for the current user (REG_BINARY), never as plain text; empty by
// default. A value that does not unprotect counts as missing.
struct TSecretSetting {
    const wchar_t* Name;

    std::optional<std::wstring> Load(HKEY root, const std::wstring& key) const;
    std::wstring Read(HKEY root, const std::wstring& key) const { return Load(root, key).value_or(L""); }
    bool Write(HKEY root, const std::wstring& key, const std::wstring& value) const;
};

// The readers behind the settings, for callers that know a value only by name: false for
// a missing value and for one of a kind that does not hold what is asked.
bool Setting_ReadInteger(HKEY root, const std::wstring& key, const std::wstring& name, int32_t& value);
bool Setting_ReadText(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& value);

} // namespace zq
