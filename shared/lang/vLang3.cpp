// The translation engine: language and index files, look-ups, culture names and the
// scan of the translation folder.
#include "debug_output.h"

#include "vLang3.h"
#include "vurn_disk.h"
#include "vurn_INI.h"

#include "vurn_ini2.h"
#include "win_handles.h"
#include "text_helpers.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <utility>

// Emptied and refilled by Scan_vLangFiles, one record per accepted file in the order the file
// search returns them.
std::vector<TLangFileInfo> g_LangFiles;

namespace {

// Builds the key shared by both lists, for example "Form1" and "Label1" give "Form1.Label1";
// look-ups then ignore case through TLangLines.
std::wstring EntryName(const std::wstring& section, const std::wstring& name) {
    return section + L"." + name;
}

// The first call only measures the result, the second fills it. Empty input returns at once
// because a zero length makes MultiByteToWideChar fail.
std::wstring FromCodePage(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return {};
    const int n = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

bool WriteReplacing(const std::wstring& file, const std::string& bytes) {
    return File_WriteReplacing(file, bytes.data(), bytes.size());
}

// Lines end at CR LF, a lone CR or a lone LF. A break at the very end adds no empty last line, but
// empty lines between breaks are kept: "a\n\nb\r\n" gives "a", "", "b".
void SplitLines(const std::wstring& text, std::vector<std::wstring>& lines) {
    lines.clear();
    size_t start = 0;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            lines.emplace_back(text, start, i - start);
            // A CR directly followed by LF counts as one break, so the LF is stepped over here.
            if (c == L'\r' && i + 1 < n && text[i + 1] == L'\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Text after the last break, or all of it when there is no break, is the final line.
    if (start < n) lines.emplace_back(text, start, n - start);
}

bool IsDecimal(const std::wstring& s) {
    // At most 9 digits, so the value always fits the unsigned long that std::stoul returns in
    // Lang_ScanFileName.
    return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Returns empty when GetLocaleInfoW fails, for example for an LCID the system does not know;
// callers test for the empty result.
std::wstring LocaleText(LCID lcid, LCTYPE type) {
    wchar_t buf[32] = {};
    const int n = ::GetLocaleInfoW(lcid, type, buf, 32);
    return n > 0 ? std::wstring(buf) : std::wstring();
}

struct CultureEntry {
    const wchar_t* Name;
    uint32_t Lcid;
};

// Searched in order for an exact, lower-case match (Lang_ScanFileName lower-cases first). Several
// names may map to the same LCID.
constexpr CultureEntry kCultures[] = {
    {L"af", 1078}, {L"sq", 1052}, {L"ar-sa", 1025}, {L"ar-iq", 2049}, {L"ar-eg", 3073}, {L"ar-ly", 4097},
    {L"ar-dz", 5121}, {L"ar-ma", 6145}, {L"ar-tn", 7169}, {L"ar-om", 8193}, {L"ar-ye", 9217}, {L"ar-sy", 10241},
    {L"ar-jo", 11265}, {L"ar-lb", 12289}, {L"ar-kw", 13313}, {L"ar-ae", 14337}, {L"ar-bh", 15361}, {L"ar-qa", 16385},
    {L"hy", 1067}, {L"eu", 1069}, {L"bg", 1026}, {L"be", 1059}, {L"ca", 1027}, {L"zh-tw", 1028},
    {L"zh-cn", 2052}, {L"zh-hk", 3076}, {L"zh-sg", 4100}, {L"hr", 1050}, {L"cs", 1029}, {L"da", 1030},
    {L"nl", 1043}, {L"nl-nl", 1043}, {L"nl-be", 2067}, {L"en", 9}, {L"en-us", 1033}, {L"en-gb", 2057},
    {L"en-au", 3081}, {L"en-ca", 4105}, {L"en-nz", 5129}, {L"en-ie", 6153}, {L"en-za", 7177}, {L"en-jm", 8201},
    {L"en-bz", 10249}, {L"en-tt", 11273}, {L"et", 1061}, {L"fo", 1080}, {L"fa", 1065}, {L"fi", 1035},
    {L"fr", 1036}, {L"fr-be", 2060}, {L"fr-ca", 3084}, {L"fr-ch", 4108}, {L"fr-lu", 5132}, {L"mk", 1071},
    {L"gd", 1084}, {L"gd-ie", 2108}, {L"de", 1031}, {L"de-ch", 2055}, {L"de-at", 3079}, {L"de-lu", 4103},
    {L"de-li", 5127}, {L"el", 1032}, {L"he", 1037}, {L"hi", 1081}, {L"hu", 1038}, {L"is", 1039},
    {L"in", 1057}, {L"it", 1040}, {L"it-ch", 2064}, {L"ja", 1041}, {L"ko", 1042}, {L"lv", 1062},
    {L"lt", 1063}, {L"ms", 1086}, {L"mt", 1082}, {L"no", 1044}, {L"nn-no", 2068}, {L"pl", 1045},
    {L"pt-br", 1046}, {L"pt", 2070}, {L"rm", 1047}, {L"ro", 1048}, {L"ro-mo", 2072}, {L"ru", 1049},
    {L"ru-mo", 2073}, {L"sz", 1083}, {L"sr", 3098}, {L"sk", 1051}, {L"sb", 1070}, {L"es", 1034},
    {L"es-mx", 2058}, {L"es-gt", 4106}, {L"es-cr", 5130}, {L"es-pa", 6154}, {L"es-do", 7178}, {L"es-ve", 8202},
    {L"es-co", 9226}, {L"es-pe", 10250}, {L"es-ar", 11274}, {L"es-ec", 12298}, {L"es-cl", 13322}, {L"es-uy", 14346},
    {L"es-py", 15370}, {L"es-bo", 16394}, {L"es-sv", 17418}, {L"es-hn", 18442}, {L"es-ni", 19466}, {L"es-pr", 20490},
    {L"sx", 1072}, {L"sv", 1053}, {L"sv-fi", 2077}, {L"th", 1054}, {L"ts", 1073}, {L"tn", 1074},
    {L"tr", 1055}, {L"uk", 1058}, {L"ur", 1056}, {L"ve", 1075}, {L"vi", 1066}, {L"xh", 1076},
    {L"ji", 1085}, {L"zu", 1077}, {L"ge", 1079}, {L"ka-ge", 1079}, {L"sl", 1060}, {L"sl-si", 1060},
    {L"kk-kz", 1087}
};

} // namespace

// ---- TLangLines ----

std::wstring TLangLines::KeyOf(const std::wstring& name) { return Text_Upper(name); }

// The line list and the name index are always cleared together, since index_ holds positions into
// lines_.
void TLangLines::Clear() {
    lines_.clear();
    index_.clear();
}

// The index is rebuilt from scratch. A later line with the same name overwrites the earlier entry,
// which is why the last duplicate wins.
void TLangLines::Assign(std::vector<std::wstring> lines) {
    lines_ = std::move(lines);
    index_.clear();
    for (size_t i = 0; i < lines_.size(); ++i) {
        const size_t eq = lines_[i].find(L'=');
        // Lines without "=" keep their place in the file but get no index entry.
        if (eq == std::wstring::npos) continue;
        index_[KeyOf(lines_[i].substr(0, eq))] = static_cast<int>(i);
    }
}

int TLangLines::IndexOfName(const std::wstring& name) const {
    const auto it = index_.find(KeyOf(name));
    return it == index_.end() ? -1 : it->second;
}

std::wstring TLangLines::Value(const std::wstring& name) const {
    const int i = IndexOfName(name);
    if (i < 0) return {};
    const std::wstring& line = lines_[static_cast<size_t>(i)];
    // Only the first "=" splits name from value, so a value may itself contain "=".
    return line.substr(line.find(L'=') + 1);
}

void TLangLines::SetValue(const std::wstring& name, const std::wstring& value) {
    const int i = IndexOfName(name);
    if (i >= 0) {
        std::wstring& line = lines_[static_cast<size_t>(i)];
        // The existing name spelling, including its case, is kept and only the value is replaced.
        line = line.substr(0, line.find(L'=') + 1) + value;
        return;
    }
    lines_.push_back(name + L"=" + value);
    // An appended line is indexed at once, so a following look-up finds it without another Assign.
    index_[KeyOf(name)] = static_cast<int>(lines_.size() - 1);
}

// ---- file text ----

std::wstring Lang_DecodeLineBreaks(const std::wstring& fileText) {
    static const std::wstring kMark = L"%CRLF";
    std::wstring out;
    out.reserve(fileText.size());
    size_t i = 0;
    while (i < fileText.size()) {
        // CompareStringOrdinal with TRUE ignores case, so "%crlf" is decoded too. The length test
        // keeps the compare inside the string.
        if (fileText[i] == L'%' && fileText.size() - i >= kMark.size() &&
            ::CompareStringOrdinal(fileText.c_str() + i, static_cast<int>(kMark.size()), kMark.c_str(),
                                   static_cast<int>(kMark.size()), TRUE) == CSTR_EQUAL) {
            out += L"\r\n";
            i += kMark.size();
        } else {
            out += fileText[i++];
        }
    }
    return out;
}

std::wstring Lang_EncodeLineBreaks(const std::wstring& text) {
    // A lone CR or LF would split the entry into two lines of the file: it is written
    // as a line break too.
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            out += L"%CRLF";
            // CR LF becomes one mark. A lone CR or LF becomes one as well, so decoding gives CR LF
            // back: "a\nb" comes back as "a\r\nb".
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

bool Lang_ReadTextLines(const std::wstring& file, std::vector<std::wstring>& lines) {
    lines.clear();
    std::vector<BYTE> raw;
    if (!File_ReadAllBytes(file, raw)) return false;
    const std::string bytes(raw.begin(), raw.end());
    std::wstring text;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // The BOM decides the encoding. Its two bytes are dropped by starting at byte 2 and taking
    // (size-2)/2 units; for example 6 bytes give 2 characters.
    const bool utf16le = bytes.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    const bool utf16be = bytes.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF;
    if (utf16le || utf16be) {
        // A file cut inside a unit is not whole.
        if (bytes.size() % 2 != 0) return false;
        text.resize((bytes.size() - 2) / 2);
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<wchar_t>(utf16le ? b[2 + 2 * i] | (b[3 + 2 * i] << 8)
                                                   : (b[2 + 2 * i] << 8) | b[3 + 2 * i]);
    } else if (bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        // The three-byte UTF-8 mark is skipped before decoding.
        const std::string_view utf8 = std::string_view(bytes).substr(3);
        // 8-bit text behind the mark would come out as replacement characters.
        if (!utf8.empty() && ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                                   static_cast<int>(utf8.size()), nullptr, 0) <= 0)
            return false;
        text = FromCodePage(CP_UTF8, utf8);
    } else {
        // No text in the code page holds a NUL; a UTF-16 or UTF-32 file without its mark
        // holds one in every other byte, and read as 8-bit text gives lines of junk.
        if (bytes.find('\0') != std::string::npos) return false;
        text = Text_FromAnsiCodePage(bytes);
    }
    // A NUL produced by any of the decodings also rejects the file, so no line ever holds one.
    if (text.find(L'\0') != std::wstring::npos) return false;
    SplitLines(text, lines);
    return true;
}

// ---- TLang ----

bool TLang::Load_Translation(const std::wstring& translationFile, const std::wstring& indexFile) {
    std::vector<std::wstring> lines;
    bool loaded = true;
    // Each file is read into the shared buffer; Lang_ReadTextLines clears it first. A file that
    // does not exist is not an error, while one that exists but cannot be read clears the result.
    for (auto [file, list] : {std::pair{&translationFile, &Translation}, std::pair{&indexFile, &Index}}) {
        if (Lang_ReadTextLines(*file, lines)) list->Assign(std::move(lines));
        else if (File_Exists(*file)) loaded = false;
    }
    // The message names the translation file even when it was the index file that failed.
    if (!loaded) DebugLine(L"*** ERROR: language file not loadable (foreign encoding): " + translationFile);
    DebugLine(L"TranslationCount=" + std::to_wstring(Translation.Count()));
    return loaded;
}

bool TLang::Save_Translation(const std::wstring& translationFile, const std::wstring& indexFile) const {
    std::wstring indexText;
    // The index is written in the ANSI code page and the language file in UTF-16LE, as
    // Lang_ReadTextLines expects them on the next load.
    for (const auto& line : Index.Lines()) indexText += line + L"\r\n";
    // The index write result is kept and the translation file is still written when it fails. True
    // only when both writes succeed.
    const bool indexOk = WriteReplacing(indexFile, Text_ToAnsiCodePage(indexText));

    std::string bytes = "\xFF\xFE";
    for (const auto& line : Translation.Lines()) {
        for (wchar_t c : line + L"\r\n") {
            // Each wchar_t goes out low byte first, after the FF FE mark set above.
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>((c >> 8) & 0xFF);
        }
    }
    const bool translationOk = WriteReplacing(translationFile, bytes);
    return indexOk && translationOk;
}

std::wstring TLang::Get_StringW(const std::wstring& section, const std::wstring& name) const {
    // A missing entry gives an empty text, the same as an empty value; GetStringWIndex tells the
    // two apart.
    return Lang_DecodeLineBreaks(Translation.Value(EntryName(section, name)));
}

int TLang::GetStringWIndex(const std::wstring& section, const std::wstring& name) const {
    // Returns -1 when the entry is absent.
    return Translation.IndexOfName(EntryName(section, name));
}

void TLang::Add_StringW(const std::wstring& section, const std::wstring& name, const std::wstring& text) {
    Translation.SetValue(EntryName(section, name), Lang_EncodeLineBreaks(text));
}

void TLang::Read_FromIndex(const std::wstring& section, const std::wstring& name, std::wstring& version,
                           int& maxWidth, bool& isHtml) const {
    // Absent entries return before any output is written, so callers' defaults survive.
    if (Index.IndexOfName(EntryName(section, name)) < 0) return;
    const std::wstring value = Index.Value(EntryName(section, name));
    // The type is HTML only when the value starts with "HTML" in exactly that case.
    isHtml = value.rfind(L"HTML", 0) == 0;
    // Skips the type and its comma: "TEXT,120,abc" leaves "120,abc", which gives width 120 and
    // version "abc". Without a second comma the version is empty.
    const std::wstring rest = value.size() > 5 ? value.substr(5) : std::wstring();
    const size_t comma = rest.find(L',');
    const std::wstring width = rest.substr(0, comma);
    // A width that is not a whole number counts as 0 (the control sizes itself).
    maxWidth = 0;
    if (!width.empty()) {
        size_t pos = 0;
        // A leading sign is stepped over before the digits are tested; only a minus flips the
        // result. "+5" gives 5, "-5" gives -5, "x5" gives 0.
        const bool negative = width[0] == L'-' || width[0] == L'+';
        if (negative) pos = 1;
        // At most 9 digits, so std::stoi cannot go out of range.
        if (pos < width.size() && width.size() - pos <= 9 &&
            std::all_of(width.begin() + static_cast<long>(pos), width.end(),
                        [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
            maxWidth = std::stoi(width.substr(pos));
            if (width[0] == L'-') maxWidth = -maxWidth;
        }
    }
    version = comma == std::wstring::npos ? std::wstring() : rest.substr(comma + 1);
}

void TLang::Save_ToIndex(const std::wstring& section, const std::wstring& name, const std::wstring& version,
                         int maxWidth, bool isHtml) {
    // A name holding "MESSAGEHTML_" (matched with case) is always stored as HTML, whatever isHtml
    // says.
    const bool html = isHtml || name.find(L"MESSAGEHTML_") != std::wstring::npos;
    Index.SetValue(EntryName(section, name),
                   std::wstring(html ? L"HTML" : L"TEXT") + L"," + std::to_wstring(maxWidth) + L"," + version);
}

// ---- cultures ----

uint32_t Lang_LcidFromCultureName(const std::wstring& name) {
    // The first exact match wins; 0 means the name is unknown.
    for (const auto& e : kCultures)
        if (name == e.Name) return e.Lcid;
    return 0;
}

std::wstring Lang_CultureNameFromLcid(uint32_t lcid) {
    // Language and country codes from the system, joined by "-" and lower-cased to match the form
    // of the table names.
    return Text_Lower(LocaleText(lcid, LOCALE_SISO639LANGNAME) + L"-" + LocaleText(lcid, LOCALE_SISO3166CTRYNAME));
}

std::wstring Lang_IsoOrAbbreviation(uint32_t lcid, uint32_t iso, uint32_t abbreviation) {
    std::wstring s = LocaleText(lcid, iso);
    // Falls back to the first two characters of the abbreviated name when the ISO code is empty.
    if (s.empty()) s = LocaleText(lcid, abbreviation).substr(0, 2);
    return s;
}

std::wstring Lang_UserLanguageCode() {
    return Lang_IsoOrAbbreviation(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, LOCALE_SABBREVLANGNAME);
}

std::wstring Lang_UserCountryCode() {
    return Lang_IsoOrAbbreviation(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, LOCALE_SABBREVCTRYNAME);
}

std::wstring Get_LanguageName(uint32_t lcid) {
    // The localized display name ("Deutsch (Deutschland)" on a German system).
    wchar_t buf[256] = {};
    // Returns empty when the system has no name for the LCID.
    const int n = ::GetLocaleInfoW(lcid, LOCALE_SLANGUAGE, buf, 255);
    return n > 0 ? std::wstring(buf) : std::wstring();
}

// ---- scan ----

bool Lang_ScanFileName(const std::wstring& fileName, TLangFileInfo& info) {
    const std::wstring lower = Text_Lower(fileName);
    // The base name is everything before the first dot, lower case. The culture is the part after
    // the first underscore, or the whole base when there is none: "Project_de-AT.vlang3" gives
    // base "project_de-at" and culture "de-at", so ll is "de" and cc is "at".
    const std::wstring base = lower.substr(0, lower.find(L'.'));
    const size_t underscore = base.find(L'_');
    std::wstring culture = underscore == std::wstring::npos ? base : base.substr(underscore + 1);
    const size_t dash = culture.find(L'-');
    const std::wstring ll = culture.substr(0, dash);
    const std::wstring cc = dash == std::wstring::npos ? std::wstring() : culture.substr(dash + 1);

    uint32_t lcid = 0;
    // An all-digit culture other than 0 is taken as the LCID itself, and the culture name is
    // rebuilt from the system's locale data.
    if (IsDecimal(culture) && std::stoul(culture) != 0) {
        lcid = static_cast<uint32_t>(std::stoul(culture));
        culture = Lang_CultureNameFromLcid(lcid);
    } else if (!ll.empty()) {
        if (!cc.empty()) {
            // Tries the full "ll-cc" name first, then "ll" alone, then "ll-ll".
            lcid = Lang_LcidFromCultureName(ll + L"-" + cc);
            if (!lcid) lcid = Lang_LcidFromCultureName(ll);
            if (!lcid) lcid = Lang_LcidFromCultureName(ll + L"-" + ll);
        } else {
            lcid = Lang_LcidFromCultureName(ll);
            if (!lcid) lcid = Lang_LcidFromCultureName(ll + L"-" + ll);
        }
    }
    // Files whose name gives no known LCID are left out of the scan.
    if (!lcid) return false;
    info.Lcid = lcid;
    info.BaseName = base;
    info.CultureName = culture;
    return true;
}

void Scan_vLangFiles(const std::wstring& folder) {
    g_LangFiles.clear();
    std::wstring dir = folder;
    // Adds the separator when missing, so the search pattern becomes "folder\*.vlang3".
    if (dir.empty() || dir.back() != L'\\') dir += L'\\';
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileW((dir + L"*.vlang3").c_str(), &fd));
    if (!find) return;
    do {
        // Directories matching the pattern are skipped.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        TLangFileInfo info;
        if (Lang_ScanFileName(fd.cFileName, info)) g_LangFiles.push_back(std::move(info));
    } while (::FindNextFileW(find.get(), &fd));
}
