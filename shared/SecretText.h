// Secrets kept in the registry (the proxy password of the options): protected with the
// system's data protection for the user who stored them, so the value never holds the
// text in the clear and another account cannot read it back.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// The protected bytes of a text; empty when the system refused.
std::vector<BYTE> Secret_Protect(const std::wstring& text);
// The text again; nothing for bytes that were not made by Secret_Protect for this user.
std::optional<std::wstring> Secret_Unprotect(const std::vector<BYTE>& data);

bool Reg_WriteSecretText(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text);
// Nothing when the value is missing, is not binary, or does not unprotect.
std::optional<std::wstring> Reg_ReadSecretText(HKEY root, const std::wstring& key, const std::wstring& name);
