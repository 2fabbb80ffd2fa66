// The translation engine: one language file ("*.vlang3") and the folder's index.txt in
// memory, look-ups by section and name, and the culture names and LCIDs of the language
// files present. Applying a language to a form and harvesting a form's texts need the
// component model and live in the window layer's part (vLang3Components).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// One text file held as lines of the form Name=Value. Names compare without regard to
// case; when a name occurs more than once, the last such line wins for look-ups and
// for updates. Lines without "=" stay in the list and never match.
class TLangLines {
public:
    const std::vector<std::wstring>& Lines() const { return lines_; }
    int Count() const { return static_cast<int>(lines_.size()); }
    void Clear();
    void Assign(std::vector<std::wstring> lines);
    // Line index of Name, -1 when absent.
    int IndexOfName(const std::wstring& name) const;
    // The text after the first "=" of Name's line; empty when absent.
    std::wstring Value(const std::wstring& name) const;
    // Replaces the value of Name's line, or appends Name=Value.
    void SetValue(const std::wstring& name, const std::wstring& value);

private:
    static std::wstring KeyOf(const std::wstring& name);
    std::vector<std::wstring> lines_;
    std::unordered_map<std::wstring, int> index_;  // upper-cased name -> last line
};

class TLang {
public:
    TLang() = default;
    TLang(const TLang&) = delete;
    TLang& operator=(const TLang&) = delete;

    TLangLines Translation;  // Section.Name=Text
    TLangLines Index;        // Section.Name=Type,MaxWidth,Version

    // Loads each file that exists into its list (a missing file leaves its list as it was).
    // False when a file that exists could not be read (Lang_ReadTextLines): its list is
    // left as it was too.
    bool Load_Translation(const std::wstring& translationFile, const std::wstring& indexFile);
    // Index as ANSI lines without a mark, language file as FF FE + UTF-16LE lines, each
    // line ending in CR LF; both written through a temporary file that replaces the old.
    bool Save_Translation(const std::wstring& translationFile, const std::wstring& indexFile) const;

    // Text of Section.Name with every "%CRLF" (any case) turned into CR LF.
    std::wstring Get_StringW(const std::wstring& section, const std::wstring& name) const;
    int GetStringWIndex(const std::wstring& section, const std::wstring& name) const;
    // Stores Text with its line breaks written as "%CRLF".
    void Add_StringW(const std::wstring& section, const std::wstring& name, const std::wstring& text);

    // Parses the index entry when present; leaves the outputs untouched otherwise.
    void Read_FromIndex(const std::wstring& section, const std::wstring& name, std::wstring& version,
                        int& maxWidth, bool& isHtml) const;
    void Save_ToIndex(const std::wstring& section, const std::wstring& name, const std::wstring& version,
                      int maxWidth, bool isHtml);
};

// Line-break coding of the language file: CR LF <-> "%CRLF".
std::wstring Lang_DecodeLineBreaks(const std::wstring& fileText);
std::wstring Lang_EncodeLineBreaks(const std::wstring& text);

// Reads a text file as lines: byte-order mark detection (UTF-16LE, UTF-16BE, UTF-8),
// the system's ANSI code page without a mark; lines end at CR LF, CR or LF. False (and no
// lines) when the file cannot be read or is in none of these encodings: a NUL anywhere (a
// UTF-16 or UTF-32 file without its mark), a UTF-16 file cut inside a unit, or bytes
// behind a UTF-8 mark that are no UTF-8.
bool Lang_ReadTextLines(const std::wstring& file, std::vector<std::wstring>& lines);

// Culture names and LCIDs.
uint32_t Lang_LcidFromCultureName(const std::wstring& name);
std::wstring Lang_CultureNameFromLcid(uint32_t lcid);
// ISO code of a locale, else the first two characters of its abbreviated name.
std::wstring Lang_IsoOrAbbreviation(uint32_t lcid, uint32_t iso, uint32_t abbreviation);
std::wstring Lang_UserLanguageCode();
std::wstring Lang_UserCountryCode();
std::wstring Get_LanguageName(uint32_t lcid);

// One usable language file of the translation folder.
struct TLangFileInfo {
    uint32_t Lcid = 0;
    std::wstring BaseName;     // lower case, before the first "."
    std::wstring CultureName;  // ll-cc, or ll when the file gives no country
};

// The three program-wide scan lists (LCID, base name, culture name per language file),
// kept as one list of records in file-search order.
extern std::vector<TLangFileInfo> g_LangFiles;

// Rebuilds g_LangFiles from the "*.vlang3" files of Folder.
void Scan_vLangFiles(const std::wstring& folder);
// What one file name scans to; false when the file is skipped (pure, for tests).
bool Lang_ScanFileName(const std::wstring& fileName, TLangFileInfo& info);
