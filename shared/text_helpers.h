// Text helpers shared by every unit and program: no unit of the project below them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline bool Text_Contains(std::wstring_view text, std::wstring_view part) {
    return text.find(part) != std::wstring_view::npos;
}
inline bool Text_StartsWith(std::wstring_view text, std::wstring_view head) {
    return text.substr(0, head.size()) == head;
}
// Every occurrence of `from` replaced by `to`, case ignored; replaced text is not searched
// again.
std::wstring Text_ReplaceNoCase(const std::wstring& text, const std::wstring& from, const std::wstring& to);
// Blanks and control characters removed at both ends.
std::wstring Text_Trim(const std::wstring& text);
// A decimal number with "." as separator and no exponent, the whole text (trimmed) or nothing:
// how the rating servers write their figures, whatever the user's locale.
bool Text_ParseDecimal(const std::wstring& text, double& out);
std::wstring Text_Upper(const std::wstring& text);
std::wstring Text_Lower(const std::wstring& text);
// Ordinal comparison ignoring case, as the file system tells names apart: no
// normalisation, no expansions ("\u00DF" is not "ss"); <0, 0 or >0.
int Text_CompareOrdinalNoCase(std::wstring_view a, std::wstring_view b);
// Integer texts as settings files hold them: optional leading blanks, optional sign,
// decimal or hexadecimal after "$" or "0x". Decimal must fit the type; hexadecimal may
// use every bit ($FFFFFFFF is -1 as a 32-bit number). False for anything else.
bool Text_ToInt64(const std::wstring& text, int64_t& value);
bool Text_ToInt32(const std::wstring& text, int32_t& value);

// The one conversion from the system's ANSI code page (CP_ACP) to UTF-16.
std::wstring Text_FromAnsiCodePage(std::string_view bytes);
// The one conversion the other way, for files whose format says ANSI. No best-fit
// mapping: a character without its exact form in the code page comes out as the
// system's default character, and lossless is then false.
std::string Text_ToAnsiCodePage(std::wstring_view text, bool* lossless = nullptr);

// "*" any run (also none), "?" one character, anything else itself (case-sensitive).
bool Text_MatchWildcard(const std::wstring& text, const std::wstring& pattern);

// Every query value UTF-8 and percent-encoded (unreserved characters stay).
std::wstring Text_PercentEncode(const std::wstring& value);

// Text after the last occurrence of Ch that is not the final character; empty when none.
std::wstring Text_AfterLastChar(const std::wstring& text, wchar_t ch);
// Text after the last occurrence of Separator that does not end the text (exact case).
std::wstring Text_AfterLast(const std::wstring& text, const std::wstring& separator);

// The file name part of a path: after its last "\" or "/" (the whole text without either).
std::wstring Path_FileNameOf(const std::wstring& path);
// What comes before the last backslash; empty when there is none.
std::wstring Path_FolderOf(const std::wstring& path);

// "&", "<", ">" and '"' as HTML entities.
std::wstring Text_HtmlEscape(const std::wstring& text);

// A size in KB as the program and app lists show it: no text for 0, below 1024 KB the
// number and " KB", then MB and from 1048576 KB GB, rounded to four significant digits
// and written with two decimals and the user's decimal separator ("124.50 MB").
std::wstring Text_FormatSizeKB(std::uint64_t kb);
