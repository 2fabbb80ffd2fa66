// Key and value names in "reg import" syntax, refused where the syntax cannot hold them.
#include "reg_script.h"

#include <cwchar>
#include <cwctype>

namespace {

// Line breaks of every kind a reader might honour, and the other controls, which no real
// name holds; the tab is kept (it ends nothing).
bool IsRefusedChar(wchar_t c) {
    return (c < L' ' && c != L'\t') || c == L'\x7F' || c == L'\x85' || c == L'\x2028' || c == L'\x2029';
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Whether the character at i is half of a surrogate pair standing alone.
bool IsLoneSurrogateAt(std::wstring_view text, size_t i) {
    const wchar_t c = text[i];
    if (IsHighSurrogate(c)) return i + 1 >= text.size() || !IsLowSurrogate(text[i + 1]);
    if (IsLowSurrogate(c)) return i == 0 || !IsHighSurrogate(text[i - 1]);
    return false;
}

// A lone surrogate ends no line, but a file that holds one is taken for damaged by the
// restore (readers of the file differ on it), so the name could never come back.
bool HasRefusedChar(std::wstring_view text) { return !RegScript_IsOneLine(text) || RegScript_HasLoneSurrogate(text); }

} // namespace

bool RegScript_HasLoneSurrogate(std::wstring_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (IsLoneSurrogateAt(text, i)) return true;
    return false;
}

bool RegScript_IsOneLine(std::wstring_view text) {
    for (wchar_t c : text)
        if (IsRefusedChar(c)) return false;
    return true;
}

bool RegScript_KeyWritable(std::wstring_view fullKey) {
    if (fullKey.empty() || HasRefusedChar(fullKey) || fullKey.find(L']') != std::wstring_view::npos) return false;
    // A reader may skip blanks of any kind or a byte-order mark at the start of the key.
    for (wchar_t c : fullKey) {
        if (std::iswspace(c) || c == L'\xFEFF') continue;
        return c != L'-';
    }
    return false;
}

bool RegScript_ValueNameWritable(std::wstring_view name) { return !HasRefusedChar(name); }

std::wstring RegScript_Escape(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'\\' || c == L'"') out += L'\\';
        out += c;
    }
    return out;
}

std::optional<std::wstring> RegScript_KeyLine(std::wstring_view fullKey, bool deleteKey) {
    if (!RegScript_KeyWritable(fullKey)) return std::nullopt;
    std::wstring line = deleteKey ? L"[-" : L"[";
    line.append(fullKey);
    line += L"]\r\n";
    return line;
}

std::optional<std::wstring> RegScript_ValueName(std::wstring_view name) {
    if (name.empty()) return std::wstring(L"@");
    if (!RegScript_ValueNameWritable(name)) return std::nullopt;
    return L"\"" + RegScript_Escape(name) + L"\"";
}

std::optional<std::wstring> RegScript_DeleteValueBlock(std::wstring_view fullKey, std::wstring_view name) {
    auto key = RegScript_KeyLine(fullKey);
    const auto value = RegScript_ValueName(name);
    if (!key || !value) return std::nullopt;
    *key += *value + L"=-\r\n\r\n";
    return key;
}

std::wstring RegScript_VisibleName(std::wstring_view name) {
    std::wstring out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        if (c == L'\r') out += L"\\r";
        else if (c == L'\n') out += L"\\n";
        else if (c == L'\0') out += L"\\0";
        else if (IsRefusedChar(c) || IsLoneSurrogateAt(name, i)) {
            wchar_t code[8];
            std::swprintf(code, 8, L"\\x%02X", static_cast<unsigned>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}
