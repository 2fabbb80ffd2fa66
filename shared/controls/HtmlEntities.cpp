// Character references of the HTML label's texts: the named entities of HTML 4 (all of
// Latin-1, the typographic marks, Greek and the mathematical symbols) and every numeric
// form. Translators write these in their texts, so they must never show as typed.
#include "HTMLabel.h"

#include <algorithm>
#include <cwctype>
#include <string_view>
#include <unordered_map>

namespace zq::ui {

namespace {

// U+00A0 to U+00FF in code order: the entity names of Latin-1.
constexpr std::wstring_view kLatin1Names[96] = {
    L"nbsp",   L"iexcl",  L"cent",   L"pound",  L"curren", L"yen",    L"brvbar", L"sect",   L"uml",    L"copy",
    L"ordf",   L"laquo",  L"not",    L"shy",    L"reg",    L"macr",   L"deg",    L"plusmn", L"sup2",   L"sup3",
    L"acute",  L"micro",  L"para",   L"middot", L"cedil",  L"sup1",   L"ordm",   L"raquo",  L"frac14", L"frac12",
    L"frac34", L"iquest", L"Agrave", L"Aacute", L"Acirc",  L"Atilde", L"Auml",   L"Aring",  L"AElig",  L"Ccedil",
    L"Egrave", L"Eacute", L"Ecirc",  L"Euml",   L"Igrave", L"Iacute", L"Icirc",  L"Iuml",   L"ETH",    L"Ntilde",
    L"Ograve", L"Oacute", L"Ocirc",  L"Otilde", L"Ouml",   L"times",  L"Oslash", L"Ugrave", L"Uacute", L"Ucirc",
    L"Uuml",   L"Yacute", L"THORN",  L"szlig",  L"agrave", L"aacute", L"acirc",  L"atilde", L"auml",   L"aring",
    L"aelig",  L"ccedil", L"egrave", L"eacute", L"ecirc",  L"euml",   L"igrave", L"iacute", L"icirc",  L"iuml",
    L"eth",    L"ntilde", L"ograve", L"oacute", L"ocirc",  L"otilde", L"ouml",   L"divide", L"oslash", L"ugrave",
    L"uacute", L"ucirc",  L"uuml",   L"yacute", L"thorn",  L"yuml"};

// Greek capitals from U+0391 in code order; the small letters (from U+03B1) are the same
// names in lower case. U+03A2 has no capital: its small form is the final sigma.
constexpr std::wstring_view kGreekCapitals[25] = {
    L"Alpha", L"Beta", L"Gamma", L"Delta", L"Epsilon", L"Zeta", L"Eta",   L"Theta", L"Iota",
    L"Kappa", L"Lambda", L"Mu", L"Nu",  L"Xi",      L"Omicron", L"Pi", L"Rho",   L"",      L"Sigma",
    L"Tau",   L"Upsilon", L"Phi", L"Chi", L"Psi",   L"Omega"};

struct NamedEntity {
    std::wstring_view name;
    char32_t code;
};

constexpr NamedEntity kOtherEntities[] = {
    // Mark-up characters, also in the upper-case spelling that old pages use.
    {L"quot", 34}, {L"amp", 38}, {L"apos", 39}, {L"lt", 60}, {L"gt", 62},
    {L"QUOT", 34}, {L"AMP", 38}, {L"LT", 60}, {L"GT", 62}, {L"COPY", 0xA9}, {L"REG", 0xAE},
    // Latin Extended and spacing modifiers.
    {L"OElig", 0x152}, {L"oelig", 0x153}, {L"Scaron", 0x160}, {L"scaron", 0x161}, {L"Yuml", 0x178},
    {L"fnof", 0x192}, {L"circ", 0x2C6}, {L"tilde", 0x2DC},
    // Spaces, joiners, dashes, quotation marks and other punctuation.
    {L"ensp", 0x2002}, {L"emsp", 0x2003}, {L"thinsp", 0x2009}, {L"zwnj", 0x200C}, {L"zwj", 0x200D},
    {L"lrm", 0x200E}, {L"rlm", 0x200F}, {L"ndash", 0x2013}, {L"mdash", 0x2014}, {L"lsquo", 0x2018},
    {L"rsquo", 0x2019}, {L"sbquo", 0x201A}, {L"ldquo", 0x201C}, {L"rdquo", 0x201D}, {L"bdquo", 0x201E},
    {L"dagger", 0x2020}, {L"Dagger", 0x2021}, {L"bull", 0x2022}, {L"hellip", 0x2026}, {L"permil", 0x2030},
    {L"prime", 0x2032}, {L"Prime", 0x2033}, {L"lsaquo", 0x2039}, {L"rsaquo", 0x203A}, {L"oline", 0x203E},
    {L"frasl", 0x2044}, {L"euro", 0x20AC},
    // Letter-like symbols and arrows.
    {L"thetasym", 0x3D1}, {L"upsih", 0x3D2}, {L"piv", 0x3D6}, {L"image", 0x2111}, {L"weierp", 0x2118},
    {L"real", 0x211C}, {L"trade", 0x2122}, {L"alefsym", 0x2135}, {L"larr", 0x2190}, {L"uarr", 0x2191},
    {L"rarr", 0x2192}, {L"darr", 0x2193}, {L"harr", 0x2194}, {L"crarr", 0x21B5}, {L"lArr", 0x21D0},
    {L"uArr", 0x21D1}, {L"rArr", 0x21D2}, {L"dArr", 0x21D3}, {L"hArr", 0x21D4},
    // Mathematical operators and miscellaneous symbols.
    {L"forall", 0x2200}, {L"part", 0x2202}, {L"exist", 0x2203}, {L"empty", 0x2205}, {L"nabla", 0x2207},
    {L"isin", 0x2208}, {L"notin", 0x2209}, {L"ni", 0x220B}, {L"prod", 0x220F}, {L"sum", 0x2211},
    {L"minus", 0x2212}, {L"lowast", 0x2217}, {L"radic", 0x221A}, {L"prop", 0x221D}, {L"infin", 0x221E},
    {L"ang", 0x2220}, {L"and", 0x2227}, {L"or", 0x2228}, {L"cap", 0x2229}, {L"cup", 0x222A}, {L"int", 0x222B},
    {L"there4", 0x2234}, {L"sim", 0x223C}, {L"cong", 0x2245}, {L"asymp", 0x2248}, {L"ne", 0x2260},
    {L"equiv", 0x2261}, {L"le", 0x2264}, {L"ge", 0x2265}, {L"sub", 0x2282}, {L"sup", 0x2283}, {L"nsub", 0x2284},
    {L"sube", 0x2286}, {L"supe", 0x2287}, {L"oplus", 0x2295}, {L"otimes", 0x2297}, {L"perp", 0x22A5},
    {L"sdot", 0x22C5}, {L"lceil", 0x2308}, {L"rceil", 0x2309}, {L"lfloor", 0x230A}, {L"rfloor", 0x230B},
    {L"lang", 0x2329}, {L"rang", 0x232A}, {L"loz", 0x25CA}, {L"spades", 0x2660}, {L"clubs", 0x2663},
    {L"hearts", 0x2665}, {L"diams", 0x2666}};

const std::unordered_map<std::wstring, char32_t>& EntityTable() {
    static const std::unordered_map<std::wstring, char32_t> table = [] {
        std::unordered_map<std::wstring, char32_t> t;
        for (int i = 0; i < 96; ++i) t.emplace(std::wstring(kLatin1Names[i]), char32_t(0xA0 + i));
        for (int i = 0; i < 25; ++i) {
            if (kGreekCapitals[i].empty()) continue;
            std::wstring name(kGreekCapitals[i]);
            t.emplace(name, char32_t(0x391 + i));
            name[0] = static_cast<wchar_t>(std::towlower(name[0]));
            t.emplace(name, char32_t(0x3B1 + i));
        }
        t.emplace(L"sigmaf", char32_t(0x3C2));
        for (const NamedEntity& e : kOtherEntities) t.emplace(std::wstring(e.name), e.code);
        return t;
    }();
    return table;
}

// Numeric references to C1 controls mean the Windows-1252 characters of those bytes, as
// browsers read them (old texts write "&#150;" for an en dash).
char32_t FromWindows1252(char32_t c) {
    static const char16_t c1[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                    0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
    return c >= 0x80 && c <= 0x9F ? char32_t(c1[c - 0x80]) : c;
}

void AppendCodePoint(std::wstring& out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(c));
    }
}

// The reference starting at s[i] (an "&"): its character and length, or length 0 when
// the text there is no complete reference and stays as written.
std::pair<char32_t, std::size_t> ReadReference(const std::wstring& s, std::size_t i) {
    const std::size_t semi = s.find(L';', i + 1);
    if (semi == std::wstring::npos || semi - i > 32) return {0, 0};
    const std::wstring body = s.substr(i + 1, semi - i - 1);
    const std::size_t length = semi - i + 1;
    if (body.size() >= 2 && body[0] == L'#') {
        const bool hex = body[1] == L'x' || body[1] == L'X';
        const std::size_t first = hex ? 2 : 1;
        if (first >= body.size()) return {0, 0};
        unsigned long long value = 0;
        for (std::size_t k = first; k < body.size(); ++k) {
            const wchar_t d = body[k];
            int digit = -1;
            if (d >= L'0' && d <= L'9') digit = d - L'0';
            else if (hex && d >= L'a' && d <= L'f') digit = d - L'a' + 10;
            else if (hex && d >= L'A' && d <= L'F') digit = d - L'A' + 10;
            if (digit < 0) return {0, 0};
            // Anything beyond the last code point is invalid however long it gets.
            value = std::min<unsigned long long>(value * (hex ? 16 : 10) + static_cast<unsigned>(digit), 0x110000);
        }
        char32_t c = static_cast<char32_t>(value);
        if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        return {FromWindows1252(c), length};
    }
    const auto& table = EntityTable();
    const auto it = table.find(body);
    if (it == table.end()) return {0, 0};
    return {it->second, length};
}

} // namespace

std::wstring Html_DecodeEntities(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == L'&') {
            const auto [c, length] = ReadReference(text, i);
            if (length) {
                AppendCodePoint(out, c);
                i += length;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

} // namespace zq::ui
