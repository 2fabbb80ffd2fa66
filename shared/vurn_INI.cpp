// INI settings through the system's profile functions, with fixed defaults.
#include "vurn_INI.h"
#include "vurn_disk.h"

#include "vurn_ini2.h"
#include "text_helpers.h"

#include <cwctype>
#include <iterator>

namespace {

// Full path of an existing file, or empty.
std::wstring existing_file(const std::wstring& file) {
    // Path_FullPath resolves a relative name before the existence check. Every public function
    // below goes through this check, so a missing file yields that function's default. No write
    // can create a file, which WritePrivateProfileString would otherwise do.
    std::wstring p = Path_FullPath(file);
    return !p.empty() && File_Exists(p) ? p : std::wstring{};
}

// Clears the attributes of a file for a write and puts them back on leaving.
class AttributesCleared {
public:
    // The attributes are read here so the destructor can put them back. When the file cannot be
    // queried (INVALID_FILE_ATTRIBUTES), or its attributes are already FILE_ATTRIBUTE_NORMAL, the
    // object touches nothing, either now or on leaving.
    explicit AttributesCleared(const std::wstring& path) : path_(path), saved_(::GetFileAttributesW(path.c_str())) {
        if (saved_ != INVALID_FILE_ATTRIBUTES && saved_ != FILE_ATTRIBUTE_NORMAL)
            ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // Runs at the end of the caller's scope, after the write. It restores, for example, a
    // read-only flag, under the same condition the constructor used to clear it.
    ~AttributesCleared() {
        if (saved_ != INVALID_FILE_ATTRIBUTES && saved_ != FILE_ATTRIBUTE_NORMAL)
            ::SetFileAttributesW(path_.c_str(), saved_);
    }
    // A copy would restore the saved attributes a second time, from its own destructor.
    AttributesCleared(const AttributesCleared&) = delete;
    AttributesCleared& operator=(const AttributesCleared&) = delete;

private:
    // Kept so the destructor can address the same file the constructor changed.
    std::wstring path_;
    // The attributes found before the write; INVALID_FILE_ATTRIBUTES means nothing was changed.
    DWORD saved_;
};

// GetPrivateProfileString with the buffer grown until the text fits. With a null key
// or section the result is a list of zero-terminated names (reserve = 2), else one text.
std::wstring profile_text(const wchar_t* section, const wchar_t* key, const std::wstring& path, DWORD reserve) {
    // Starts at 1024 characters and doubles on each pass, up to 1<<26.
    DWORD size = 1024;
    for (;;) {
        std::wstring buf(size, L'\0');
        const DWORD got = ::GetPrivateProfileStringW(section, key, L"", buf.data(), size, path.c_str());
        // A truncated result comes back as size-1 for one text, or size-2 for a list, so got +
        // reserve reaching size means it may not have fit. Example: size 1024 and a value of 1023
        // characters gives got 1023, and 1023+1 is not below 1024, so the buffer doubles. A value
        // of 1022 characters gives 1023 < 1024 and is returned. At the size cap, whatever was read
        // is returned.
        if (got + reserve < size || size >= (1u << 26)) {
            buf.resize(got);
            return buf;
        }
        size *= 2;
    }
}

// Empty pieces are skipped, so the list's closing double zero adds no empty name.
std::vector<std::wstring> split_zero_list(const std::wstring& list) {
    std::vector<std::wstring> out;
    size_t start = 0;
    while (start < list.size()) {
        size_t z = list.find(L'\0', start);
        if (z == std::wstring::npos) z = list.size();
        if (z > start) out.push_back(list.substr(start, z - start));
        start = z + 1;
    }
    return out;
}

std::vector<std::wstring> section_names(const std::wstring& path) {
    DWORD size = 1024;
    for (;;) {
        std::wstring buf(size, L'\0');
        // The same growth rule as profile_text, with the list reserve of 2.
        const DWORD got = ::GetPrivateProfileSectionNamesW(buf.data(), size, path.c_str());
        if (got + 2 < size || size >= (1u << 26)) {
            buf.resize(got);
            return split_zero_list(buf);
        }
        size *= 2;
    }
}

std::vector<std::wstring> key_names(const std::wstring& path, const std::wstring& section) {
    return split_zero_list(profile_text(section.c_str(), nullptr, path, 2));
}

// Ordinal comparison with case ignored (TRUE), so section and key names match in any letter case.
bool same_name(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

// Lists the keys instead of reading the value: a present key with an empty value reads the same as
// a missing one, because L"" is the default.
bool key_exists(const std::wstring& path, const std::wstring& section, const std::wstring& key) {
    for (const auto& k : key_names(path, section))
        if (same_name(k, key)) return true;
    return false;
}

std::wstring read_text(const std::wstring& path, const std::wstring& section, const std::wstring& key) {
    return profile_text(section.c_str(), key.c_str(), path, 1);
}

bool write_text(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                const std::wstring& text) {
    return ::WritePrivateProfileStringW(section.c_str(), key.c_str(), text.c_str(), path.c_str()) != FALSE;
}

bool write_text_unprotected(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                            const std::wstring& text) {
    AttributesCleared cleared(path);
    return write_text(path, section, key, text);
}

// The fallback also covers a missing key, since that reads as empty text, and any text
// Text_ToInt32 rejects.
int32_t read_int32(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                   int32_t fallback) {
    int32_t v = 0;
    return Text_ToInt32(read_text(path, section, key), v) ? v : fallback;
}

struct NamedColor {
    const wchar_t* name;
    IniColor value;
};

// The high byte that marks a system colour; the low bits carry the system colour index.
constexpr IniColor SYSTEM_COLOR = 0xFF000000u;

// Values are in the stored $00BBGGRR order, so clRed is 0x0000FF and clBlue 0xFF0000. The system
// entries are SYSTEM_COLOR with the index ORed in. Lookups ignore case.
constexpr NamedColor NAMED_COLORS[] = {
    {L"clBlack", 0x000000}, {L"clMaroon", 0x000080}, {L"clGreen", 0x008000}, {L"clOlive", 0x008080},
    {L"clNavy", 0x800000}, {L"clPurple", 0x800080}, {L"clTeal", 0x808000}, {L"clGray", 0x808080},
    {L"clSilver", 0xC0C0C0}, {L"clRed", 0x0000FF}, {L"clLime", 0x00FF00}, {L"clYellow", 0x00FFFF},
    {L"clBlue", 0xFF0000}, {L"clFuchsia", 0xFF00FF}, {L"clAqua", 0xFFFF00}, {L"clLtGray", 0xC0C0C0},
    {L"clDkGray", 0x808080}, {L"clWhite", 0xFFFFFF}, {L"clMoneyGreen", 0xC0DCC0}, {L"clSkyBlue", 0xF0CAA6},
    {L"clCream", 0xF0FBFF}, {L"clMedGray", 0xA4A0A0}, {L"clNone", 0x1FFFFFFF}, {L"clDefault", 0x20000000},
    {L"clScrollBar", SYSTEM_COLOR | COLOR_SCROLLBAR}, {L"clBackground", SYSTEM_COLOR | COLOR_BACKGROUND},
    {L"clActiveCaption", SYSTEM_COLOR | COLOR_ACTIVECAPTION},
    {L"clInactiveCaption", SYSTEM_COLOR | COLOR_INACTIVECAPTION}, {L"clMenu", SYSTEM_COLOR | COLOR_MENU},
    {L"clWindow", SYSTEM_COLOR | COLOR_WINDOW}, {L"clWindowFrame", SYSTEM_COLOR | COLOR_WINDOWFRAME},
    {L"clMenuText", SYSTEM_COLOR | COLOR_MENUTEXT}, {L"clWindowText", SYSTEM_COLOR | COLOR_WINDOWTEXT},
    {L"clCaptionText", SYSTEM_COLOR | COLOR_CAPTIONTEXT}, {L"clActiveBorder", SYSTEM_COLOR | COLOR_ACTIVEBORDER},
    {L"clInactiveBorder", SYSTEM_COLOR | COLOR_INACTIVEBORDER},
    {L"clAppWorkSpace", SYSTEM_COLOR | COLOR_APPWORKSPACE}, {L"clHighlight", SYSTEM_COLOR | COLOR_HIGHLIGHT},
    {L"clHighlightText", SYSTEM_COLOR | COLOR_HIGHLIGHTTEXT}, {L"clBtnFace", SYSTEM_COLOR | COLOR_BTNFACE},
    {L"clBtnShadow", SYSTEM_COLOR | COLOR_BTNSHADOW}, {L"clGrayText", SYSTEM_COLOR | COLOR_GRAYTEXT},
    {L"clBtnText", SYSTEM_COLOR | COLOR_BTNTEXT},
    {L"clInactiveCaptionText", SYSTEM_COLOR | COLOR_INACTIVECAPTIONTEXT},
    {L"clBtnHighlight", SYSTEM_COLOR | COLOR_BTNHIGHLIGHT}, {L"cl3DDkShadow", SYSTEM_COLOR | COLOR_3DDKSHADOW},
    {L"cl3DLight", SYSTEM_COLOR | COLOR_3DLIGHT}, {L"clInfoText", SYSTEM_COLOR | COLOR_INFOTEXT},
    {L"clInfoBk", SYSTEM_COLOR | COLOR_INFOBK}, {L"clHotLight", SYSTEM_COLOR | COLOR_HOTLIGHT},
    {L"clGradientActiveCaption", SYSTEM_COLOR | COLOR_GRADIENTACTIVECAPTION},
    {L"clGradientInactiveCaption", SYSTEM_COLOR | COLOR_GRADIENTINACTIVECAPTION},
    {L"clMenuHighlight", SYSTEM_COLOR | COLOR_MENUHILIGHT}, {L"clMenuBar", SYSTEM_COLOR | COLOR_MENUBAR},
};

// Exactly `digits` hexadecimal digits from position 1 on.
bool fixed_hex(const std::wstring& text, size_t digits, uint32_t& value) {
    // Position 0 holds the prefix character, which the caller has checked; the length must be
    // exactly digits + 1.
    if (text.size() != digits + 1) return false;
    value = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const wchar_t c = text[i];
        uint32_t d;
        if (c >= L'0' && c <= L'9') d = static_cast<uint32_t>(c - L'0');
        else if (c >= L'a' && c <= L'f') d = static_cast<uint32_t>(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F') d = static_cast<uint32_t>(c - L'A' + 10);
        else return false;
        // At most eight digits are shifted in, so the value fits in 32 bits.
        value = (value << 4) | d;
    }
    return true;
}

} // namespace

// Reads the file's lines directly, not through the profile functions, so lines that are not
// key=value come back unchanged.
size_t Ini_ReadSectionLines(std::vector<std::wstring>& list, const std::wstring& file, const std::wstring& section) {
    IniStreamReader reader(file);
    if (!reader.IsOpen()) return 0;
    // Both the header and each trimmed line are upper-cased, so "  [main]  " matches the section
    // "Main".
    const std::wstring header = L"[" + Text_Upper(section) + L"]";
    std::wstring line;
    bool found = false;
    while (!found && reader.ReadLine(line)) found = Text_Upper(Text_Trim(line)) == header;
    if (!found) return 0;
    size_t added = 0;
    while (reader.ReadLine(line)) {
        const std::wstring t = Text_Trim(line);
        // A blank line ends the section, just like the next header does.
        if (t.empty() || t[0] == L'[') break;
        list.push_back(line);
        ++added;
    }
    return added;
}

bool Ini_SectionExists(const std::wstring& file, const std::wstring& section) {
    const std::wstring path = existing_file(file);
    if (path.empty()) return false;
    for (const auto& s : section_names(path))
        if (same_name(s, section)) return true;
    return false;
}

bool Ini_ValueExists(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
    const std::wstring path = existing_file(file);
    return !path.empty() && key_exists(path, section, key);
}

std::vector<std::wstring> Ini_ReadSectionValues(const std::wstring& file, const std::wstring& section) {
    std::vector<std::wstring> out;
    const std::wstring path = existing_file(file);
    if (path.empty()) return out;
    // Reads each key again by name, one profile call per key; an entry comes back as, for example,
    // "Width=800".
    for (const auto& k : key_names(path, section)) out.push_back(k + L"=" + read_text(path, section, k));
    return out;
}

std::vector<std::wstring> Ini_ReadSections(const std::wstring& file) {
    const std::wstring path = existing_file(file);
    return path.empty() ? std::vector<std::wstring>{} : section_names(path);
}

// A missing or non-numeric key reads as 0, so comparing with 0 is true in that case too.
bool Ini_IntegerEquals(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                       int32_t value) {
    const std::wstring path = existing_file(file);
    return !path.empty() && read_int32(path, section, key, 0) == value;
}

bool Ini_WriteIntegerChecked(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                             int32_t value) {
    const std::wstring path = existing_file(file);
    // The number is written as decimal text, for example "-42".
    if (path.empty() || !write_text_unprotected(path, section, key, std::to_wstring(value))) return false;
    int32_t back = 0;
    // True only when the text read back parses to the same number.
    return Text_ToInt32(read_text(path, section, key), back) && back == value;
}

bool Ini_WriteStringChecked(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                            const std::wstring& text) {
    const std::wstring path = existing_file(file);
    if (path.empty() || !write_text_unprotected(path, section, key, text)) return false;
    // Any difference between the text read back and the text written makes this false.
    return read_text(path, section, key) == text;
}

// -1 serves both as the error value and as a value that can be stored, so a stored -1 cannot be
// told apart from a failure.
int32_t Ini_ReadInteger(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
    const std::wstring path = existing_file(file);
    return path.empty() ? -1 : read_int32(path, section, key, -1);
}

std::wstring Ini_ReadString(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
    const std::wstring path = existing_file(file);
    return path.empty() ? std::wstring{} : read_text(path, section, key);
}

int64_t Ini_ReadInt64(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
    const std::wstring path = existing_file(file);
    int64_t v = 0;
    // Gives -1 when the file is missing or Text_ToInt64 rejects the text.
    return !path.empty() && Text_ToInt64(read_text(path, section, key), v) ? v : -1;
}

bool Ini_WriteBool(const std::wstring& file, const std::wstring& section, const std::wstring& key, bool flag) {
    const std::wstring path = existing_file(file);
    return !path.empty() && write_text_unprotected(path, section, key, flag ? L"1" : L"0");
}

bool Ini_ReadBool(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
    const std::wstring path = existing_file(file);
    // Any non-zero number is true, such as "1" or "-1". Text that Text_ToInt32 rejects reads as
    // false.
    return !path.empty() && read_int32(path, section, key, 0) != 0;
}

bool Ini_WriteDateTime(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                       TDateTime value) {
    const std::wstring path = existing_file(file);
    // Written without clearing attributes and without reading back.
    return !path.empty() && write_text(path, section, key, DateTime_ToText(value));
}

TDateTime Ini_ReadDateTime(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
    const std::wstring path = existing_file(file);
    TDateTime v = 0;
    // 0 is both the error value and the result for a stored zero date.
    if (path.empty() || !DateTime_FromText(read_text(path, section, key), v)) return 0;
    return v;
}

IniColor Ini_TextToColor(const std::wstring& text) {
    const std::wstring t = Text_Trim(text);
    if (t.empty()) return 0;
    uint32_t v = 0;
    // $ with exactly nine characters is taken as $AARRGGBB. Example: "$80112233" gives v =
    // 0x80112233; alpha and green stay at 0x80002200, blue 0x33 moves up to 0x330000, and red 0x11
    // moves down to the low byte, giving 0x80332211. A shorter $ text goes on to the number parse.
    if (t.size() == 9 && t[0] == L'$') {
        if (!fixed_hex(t, 8, v)) return 0;
        // $AARRGGBB: swap red and blue into the stored order.
        return (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
    }
    if (t.size() == 7 && t[0] == L'#') {
        if (!fixed_hex(t, 6, v)) return 0;
        // Web order #RRGGBB is reversed: "#112233" gives 0x11 | 0x2200 | 0x330000 = 0x332211.
        return ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16);
    }
    // Names are tried before numbers.
    for (const auto& c : NAMED_COLORS)
        if (same_name(t, c.name)) return c.value;
    int64_t n = 0;
    // Both signed and unsigned 32-bit forms are accepted. Example: -1 is masked to 0xFFFFFFFF.
    // Values outside INT32_MIN..UINT32_MAX give 0.
    if (!Text_ToInt64(t, n) || n < INT32_MIN || n > int64_t{UINT32_MAX}) return 0;
    return static_cast<IniColor>(static_cast<uint64_t>(n) & 0xFFFFFFFFu);
}

IniColor Ini_ReadColor(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
    const std::wstring path = existing_file(file);
    // A missing key reads as empty text, which the conversion turns into 0.
    return path.empty() ? 0 : Ini_TextToColor(read_text(path, section, key));
}
