// Text helpers shared by every unit: trimming, case, ordinal comparison, numbers, sizes,
// the ANSI code-page conversion, wildcards and the escapes of URLs and HTML.
#include "text_helpers.h"

#include "win_handles.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <string>

// Blank here means every unit up to and including the space, so tabs, line breaks and other
// control characters are removed too; a text made only of such units comes back empty.
std::wstring Text_Trim(const std::wstring& text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] <= L' ') ++b;
    while (e > b && text[e - 1] <= L' ') --e;
    return text.substr(b, e - b);
}

bool Text_ParseDecimal(const std::wstring& text, double& out) {
    // Trimming first lets " 12.5 " pass, while "12.5x" still fails the end test below.
    const std::wstring t = Text_Trim(text);
    if (t.empty()) return false;
    std::string narrow;
    for (wchar_t c : t) {
        // from_chars works on char, so any unit above 0x7f refuses the whole text instead of being
        // cut down to a byte.
        if (c > 0x7f) return false;
        narrow += static_cast<char>(c);
    }
    double v = 0;
    // The fixed format takes no exponent, so in "1e3" parsing stops at "e" and the end test fails;
    // a leading "+" is not accepted either.
    const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v, std::chars_format::fixed);
    // from_chars also reads "inf" and "nan", which isfinite turns away; a value beyond double's
    // range sets ec. On every failure out is left untouched.
    if (ec != std::errc() || end != narrow.data() + narrow.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

std::wstring Text_Upper(const std::wstring& text) {
    std::wstring out = text;
    // Paths are mostly plain ASCII, whose upper case needs no call into the system (a scan
    // upper-cases every path it meets); the system's table decides for everything else.
    bool ascii = true;
    for (wchar_t& c : out) {
        // At the first unit from 0x80 the loop stops with the earlier units already upper-cased;
        // the system call then goes over the whole buffer and keeps its length.
        if (c >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - (L'a' - L'A'));
    }
    if (!ascii) ::CharUpperBuffW(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

int Text_CompareOrdinalNoCase(std::wstring_view a, std::wstring_view b) {
    // The system's own upper-case table from Vista on; XP compares the upper-cased texts.
    using CompareOrdinalFn = int(WINAPI*)(LPCWSTR, int, LPCWSTR, int, BOOL);
    // Resolved once, on the first call, and reused by every later call.
    static const auto compare = zq::proc_address<CompareOrdinalFn>(L"kernel32.dll", "CompareStringOrdinal");
    // Both lengths must fit the API's int; longer views go straight to the fallback below.
    if (compare && a.size() < INT32_MAX && b.size() < INT32_MAX) {
        // An empty view may have no characters to point at; the system wants a pointer all the same.
        const int r = compare(a.empty() ? L"" : a.data(), static_cast<int>(a.size()), b.empty() ? L"" : b.data(),
                              static_cast<int>(b.size()), TRUE);
        // The call answers CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, so subtracting
        // CSTR_EQUAL gives -1, 0 or 1; a 0 from the call means it failed, and the fallback
        // decides.
        if (r != 0) return r - CSTR_EQUAL;
    }
    return Text_Upper(std::wstring(a)).compare(Text_Upper(std::wstring(b)));
}

std::wstring Text_Lower(const std::wstring& text) {
    std::wstring out = text;
    // Unlike Text_Upper there is no ASCII shortcut: every non-empty text goes through the system.
    if (!out.empty()) ::CharLowerBuffW(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

bool Text_ToInt64(const std::wstring& text, int64_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    bool negative = false;
    // The sign comes before the base prefix, so "-$10" and "-0x10" are both accepted.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    unsigned base = 10;
    if (i < text.size() && text[i] == L'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
        base = 16;
        i += 2;
    }
    // An empty text, or one holding only blanks, a sign or a prefix, fails here.
    if (i >= text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        unsigned d;
        if (c >= L'0' && c <= L'9') d = static_cast<unsigned>(c - L'0');
        else if (base == 16 && c >= L'a' && c <= L'f') d = static_cast<unsigned>(c - L'a' + 10);
        else if (base == 16 && c >= L'A' && c <= L'F') d = static_cast<unsigned>(c - L'A' + 10);
        else return false;
        // v * base + d stays within UINT64_MAX exactly when v <= (UINT64_MAX - d) / base, so any
        // digit that would overflow fails the text.
        if (v > (UINT64_MAX - d) / base) return false;
        v = v * base + d;
    }
    // Decimal is bounded by the signed range, with one more allowed on the negative side:
    // "-9223372036854775808" gives v = 2^63. Hexadecimal keeps all 64 bits.
    if (base == 10 && v > (negative ? uint64_t{INT64_MAX} + 1 : uint64_t{INT64_MAX})) return false;
    // Negation is done in unsigned arithmetic, which wraps; the cast then takes the
    // two's-complement bits, so 2^63 negated becomes INT64_MIN and "$FFFFFFFFFFFFFFFF" becomes -1.
    value = static_cast<int64_t>(negative ? 0 - v : v);
    return true;
}

bool Text_ToInt32(const std::wstring& text, int32_t& value) {
    int64_t v = 0;
    if (!Text_ToInt64(text, v)) return false;
    // Once the text has parsed, a "$", "x" or "X" can only be the hex prefix, since the digit loop
    // rejects them everywhere else.
    const bool hex = text.find_first_of(L"$xX") != std::wstring::npos;
    // Hex takes up to 32 bits of magnitude with either sign: "$FFFFFFFF" (4294967295) passes,
    // "$100000000" fails.
    if (hex ? (v < -int64_t{UINT32_MAX} || v > int64_t{UINT32_MAX}) : (v < INT32_MIN || v > INT32_MAX)) return false;
    // Keeping the low 32 bits turns 4294967295 into -1; "-$1" also gives -1.
    value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu));
    return true;
}

std::wstring Text_FromAnsiCodePage(std::string_view bytes) {
    if (bytes.empty()) return {};
    // Lines of a log stay far below 2 GB; a larger piece would not fit the API's int.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return {};
    // The first call measures the UTF-16 length and the second fills a buffer of exactly that
    // size; every failure answers with an empty text.
    const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

std::string Text_ToAnsiCodePage(std::wstring_view text, bool* lossless) {
    if (lossless) *lossless = true;
    if (text.empty()) return {};
    // Allowing up to 4 bytes per unit keeps the output length within the API's int.
    if (text.size() > static_cast<size_t>(INT32_MAX / 4)) {
        if (lossless) *lossless = false;
        return {};
    }
    // Best-fit mapping would turn a full-width backslash into a real one: a name that
    // cannot be held exactly must show up as lossy, never as another name.
    const bool utf8 = ::GetACP() == CP_UTF8; // takes no flags and cannot lose a character
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int n = ::WideCharToMultiByte(CP_ACP, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
    // A failed measurement gives an empty text marked lossy.
    if (n <= 0) {
        if (lossless) *lossless = false;
        return {};
    }
    std::string out(static_cast<size_t>(n), '\0');
    // Stays FALSE when it is not asked for, which happens for UTF-8 or when no lossless is wanted.
    BOOL usedDefault = FALSE;
    ::WideCharToMultiByte(CP_ACP, flags, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                          lossless && !utf8 ? &usedDefault : nullptr);
    // The way back must give the same text: this also catches lone surrogates and
    // characters that a code page maps without using its default character.
    if (lossless) *lossless = !usedDefault && Text_FromAnsiCodePage(out) == text;
    return out;
}

// Only the most recent "*" is retried, each time with one more character. "a*c" on "abcbc" first
// reaches the end of the pattern at the first "c", then backtracks until the star covers "bcb" and
// the final "c" matches.
bool Text_MatchWildcard(const std::wstring& text, const std::wstring& pattern) {
    size_t t = 0, p = 0;
    size_t star = std::wstring::npos, retry = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            retry = t;
        } else if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::wstring::npos) {
            // Let the last "*" swallow one more character and try again.
            p = star + 1;
            t = ++retry;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

std::wstring Text_PercentEncode(const std::wstring& value) {
    std::string utf8;
    if (!value.empty()) {
        // Encoding to UTF-8 first turns each non-ASCII character into two or more escaped bytes.
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), nullptr, 0,
                                            nullptr, nullptr);
        utf8.assign(static_cast<size_t>(n), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), utf8.data(), n, nullptr,
                              nullptr);
    }
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring out;
    for (unsigned char c : utf8) {
        // Only the unreserved letters, digits and "-._~" stay; everything else is escaped, so a
        // space becomes "%20" and "/" becomes "%2F".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<wchar_t>(c);
        } else {
            out += L'%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::wstring Text_AfterLastChar(const std::wstring& text, wchar_t ch) {
    if (text.size() < 2) return {};
    // The scan starts one unit before the last, so a ch at the very end never counts: "a.b." with
    // '.' gives "b.", and "ab." gives an empty text.
    for (size_t i = text.size() - 1; i-- > 0;)
        if (text[i] == ch) return text.substr(i + 1);
    return {};
}

std::wstring Text_AfterLast(const std::wstring& text, const std::wstring& separator) {
    // One-unit separators use the character search, which follows the same rule.
    if (separator.size() == 1) return Text_AfterLastChar(text, separator[0]);
    if (separator.empty() || separator.size() >= text.size()) return {};
    // The first start checked is one before the last possible position, so a separator that ends
    // the text is skipped: "a::b::" with "::" gives "b::".
    for (size_t start = text.size() - separator.size(); start-- > 0;)
        if (text.compare(start, separator.size(), separator) == 0) return text.substr(start + separator.size());
    return {};
}

std::wstring Text_HtmlEscape(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::wstring Path_FileNameOf(const std::wstring& path) {
    // Either kind of slash counts here.
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring Path_FolderOf(const std::wstring& path) {
    // Only the backslash counts here, unlike Path_FileNameOf: "C:\a\b.txt" gives "C:\a", and "C:\"
    // gives "C:".
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring Text_ReplaceNoCase(const std::wstring& text, const std::wstring& from, const std::wstring& to) {
    if (from.empty()) return text;
    // Searching upper-cased copies makes the match case-blind; hit positions apply to text because
    // upper-casing keeps every unit at its index.
    const std::wstring upper = Text_Upper(text), upperFrom = Text_Upper(from);
    std::wstring out;
    size_t at = 0;
    for (size_t hit = upper.find(upperFrom); hit != std::wstring::npos; hit = upper.find(upperFrom, at)) {
        out.append(text, at, hit - at);
        out += to;
        // The search resumes after the whole hit, so overlaps are not replaced: in "aaa", "aa" is
        // replaced once and "a" is kept.
        at = hit + from.size();
    }
    out.append(text, at, std::wstring::npos);
    return out;
}

namespace {

// Two decimals after rounding to four significant digits: a column of sizes reads alike
// whatever their magnitude ("1.23", "12.30", "123.50", "1024.00").
std::wstring four_significant_digits(double value) {
    // Integer digit count: 123.4 gives 3; any value below 1 counts as one digit.
    const int intDigits = value >= 1 ? static_cast<int>(std::floor(std::log10(value))) + 1 : 1;
    // Four significant digits, but between zero and two decimals: 3 integer digits give 1 decimal,
    // 4 or more give none.
    const int decimals = std::clamp(4 - intDigits, 0, 2);
    const double scale = std::pow(10.0, decimals);
    wchar_t buf[64];
    // Rounded to the chosen decimals, then always printed with two: 123.456 becomes 123.5 and
    // prints as "123.50".
    std::swprintf(buf, 64, L"%.2f", std::round(value * scale) / scale);
    std::wstring text = buf;
    wchar_t separator[8];
    // GetLocaleInfoW counts the terminating null, so a result above 1 means a non-empty separator,
    // which then replaces the dot.
    if (const size_t dot = text.find(L'.');
        dot != std::wstring::npos && ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) > 1)
        text.replace(dot, 1, separator);
    return text;
}

} // namespace

std::wstring Text_FormatSizeKB(std::uint64_t kb) {
    if (kb == 0) return {};
    if (kb < 1024) return std::to_wstring(kb) + L" KB";
    // 1536 KB gives 1.5, printed as "1.50 MB"; 1048575 KB is 1023.999 MB, which rounds to "1024.00
    // MB".
    if (kb < 1048576) return four_significant_digits(static_cast<double>(kb) / 1024.0) + L" MB";
    return four_significant_digits(static_cast<double>(kb) / 1048576.0) + L" GB";
}
