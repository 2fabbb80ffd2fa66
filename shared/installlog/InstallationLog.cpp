// Installation log pairs: format, readers, undo split, merging and lookup.
#include "InstallationLog.h"

#include "file_security.h"
#include "vurn_INI.h"
#include "vurn_REG.h"
#include "vurn_disk.h"
#include "vurn_ini2.h"
#include "win_handles.h"
#include "text_helpers.h"
#include "text_units8.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <set>

namespace {

const wchar_t* const SECTION_ORDER[] = {L"Info", L"DisplayNames", L"UninstallFullKeys", L"Services",
                                        L"Registry", L"Files_Added", L"ReplaceFilesOnReboot"};

bool write_utf16_file(const std::wstring& path, const std::wstring& textWithBom) {
    return File_WriteReplacing(path, textWithBom.data(), textWithBom.size() * sizeof(wchar_t));
}

// The lines of a text (each ends at a LF, a CR before it included; the last one's end is
// dropped) joined by CR LF.
std::wstring lines_joined(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    bool first = true;
    for (size_t start = 0; start < text.size();) {
        const size_t lf = text.find(L'\n', start);
        const size_t end = lf == std::wstring_view::npos ? text.size() : lf;
        size_t stop = end;
        if (stop > start && text[stop - 1] == L'\r') --stop;
        if (!first) out += L"\r\n";
        out.append(text.substr(start, stop - start));
        first = false;
        start = lf == std::wstring_view::npos ? text.size() : lf + 1;
    }
    return out;
}

// A value becomes exactly one line that no reader takes for a section header or for the
// empty line that ends a section. Display texts are mended (line breaks become blanks, a
// leading bracket a parenthesis); a name that cannot be written as one line cannot name
// the object it stood for, so it is left out rather than recorded as another one.
std::optional<std::wstring> log_line(std::wstring_view value, bool displayText) {
    std::wstring line(value);
    for (auto& c : line) {
        if (c != L'\r' && c != L'\n' && c != L'\0') continue;
        if (!displayText) return std::nullopt;
        c = L' ';
    }
    const std::wstring trimmed = Text_Trim(line); // the readers trim blanks and control characters
    if (trimmed.empty()) return std::nullopt;
    if (trimmed.front() == L'[') {
        if (!displayText) return std::nullopt;
        line[line.find(L'[')] = L'(';
    }
    return line;
}

// The order of Text_CompareOrdinalNoCase, which upper-cases unit by unit, with the
// beginning that both texts share unit for unit skipped first: registry items and paths
// share long beginnings, and the system's comparison costs as much as the units it is given.
int compare_ordinal_no_case(const std::wstring& a, const std::wstring& b) {
    const size_t n = std::min(a.size(), b.size());
    size_t same = Text_FirstDifference(a.data(), b.data(), n);
    // Plain ASCII units, as most of a log is, are compared here as the system's table maps
    // them (a-z to A-Z); from the first other unit on, the system compares.
    for (; same < n && a[same] < 0x80 && b[same] < 0x80; ++same) {
        auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - (L'a' - L'A')) : c; };
        const wchar_t x = upper(a[same]), y = upper(b[same]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (same == n) return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    // A surrogate pair is compared whole.
    if (same > 0 && IS_HIGH_SURROGATE(a[same - 1])) --same;
    if (same == 0) return Text_CompareOrdinalNoCase(a, b);
    using CompareOrdinalFn = int(WINAPI*)(LPCWSTR, int, LPCWSTR, int, BOOL);
    static const auto compare = zq::proc_address<CompareOrdinalFn>(L"kernel32.dll", "CompareStringOrdinal");
    if (compare && a.size() < INT32_MAX && b.size() < INT32_MAX) {
        const int r = compare(a.c_str() + same, static_cast<int>(a.size() - same), b.c_str() + same,
                              static_cast<int>(b.size() - same), TRUE);
        if (r != 0) return r - CSTR_EQUAL;
    }
    return Text_CompareOrdinalNoCase(a.substr(same), b.substr(same));
}

int user_order(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                            static_cast<int>(b.size())) -
           CSTR_EQUAL;
}

// A log of plain ASCII narrowed straight into its file: it runs to megabytes, and a text
// of it made whole first would cost more than its making.
struct AsciiFileText {
    FileReplacingWriter& File;
};

// Text is std::wstring, or AsciiFileText for a log of plain ASCII (written as it is).
void append(std::wstring& out, std::wstring_view text) { out += text; }
void append(AsciiFileText& out, std::wstring_view text) {
    char narrow[2048];
    while (!text.empty()) {
        const size_t n = std::min(text.size(), std::size(narrow));
        Text_NarrowUnits(text.data(), n, narrow);
        out.File.Write(narrow, n);
        text.remove_prefix(n);
    }
}

// Appends the value's line (log_line) and its line end; false when it is left out. Most
// values need no mending and are appended as they are, without a copy.
template <typename Text>
bool append_log_line(Text& out, std::wstring_view value, bool displayText) {
    // Mostly paths and registry items without a blank or a control character in them.
    if (!value.empty() && value.front() != L'[' && Text_AllUnitsIn(value, L'!', 0xFFFF)) {
        append(out, value);
        append(out, L"\r\n");
        return true;
    }
    size_t firstVisible = std::wstring::npos;
    bool plain = true;
    for (size_t i = 0; i < value.size() && plain; ++i) {
        const wchar_t c = value[i];
        if (c == L'\r' || c == L'\n' || c == L'\0') plain = false;
        if (firstVisible == std::wstring::npos && c > L' ') firstVisible = i;
    }
    if (plain && firstVisible != std::wstring::npos && value[firstVisible] != L'[') {
        append(out, value);
        append(out, L"\r\n");
        return true;
    }
    const auto line = log_line(value, displayText);
    if (!line) return false;
    append(out, *line);
    append(out, L"\r\n");
    return true;
}

template <typename Text>
void add_info(Text& out, const wchar_t* key, const std::optional<int64_t>& value) {
    if (value) append(out, std::wstring(key) + L" = " + std::to_wstring(*value) + L"\r\n");
}

// The lines append_log_line writes of the list's values (not display texts).
template <typename List>
int64_t written_lines(const List& list) {
    int64_t n = 0;
    for (const auto& value : list) {
        const std::wstring_view v(value);
        if ((!v.empty() && v.front() != L'[' && Text_AllUnitsIn(v, L'!', 0xFFFF)) || log_line(v, false)) ++n;
    }
    return n;
}

// A count the log holds is the number of lines written in its section, whatever the caller
// counted: a value left out would otherwise make the log read as cut short.
std::optional<int64_t> count_of(const std::optional<int64_t>& count, int64_t written) {
    return count ? std::optional<int64_t>(written) : std::nullopt;
}

// The file lists come apart from the log: a recording hands them in as views (Files is
// std::vector<std::wstring> or std::vector<std::wstring_view>).
template <typename Text, typename Files>
void put_log_text(Text& out, const InstallationLog& log, const Files& filesAdded, const Files& replaceFilesOnReboot) {
    append(out, L"[Info]\r\n");
    add_info(out, L"Protocolversion", log.ProtocolVersion);
    add_info(out, L"Install took ms", log.InstallTookMs);
    add_info(out, L"FileCount", count_of(log.FileCount, written_lines(filesAdded)));
    add_info(out, L"FileCount_RenameOnReboot", count_of(log.FileCountRenameOnReboot, written_lines(replaceFilesOnReboot)));
    add_info(out, L"TotalBytes", log.TotalBytes);
    add_info(out, L"RegistryValues", count_of(log.RegistryValues, written_lines(log.Registry)));
    if (log.InstallDate)
        if (const auto date = log_line(*log.InstallDate, false)) append(out, L"InstallDate = " + *date + L"\r\n");
    add_info(out, L"CreatedFromSnapshots", log.CreatedFromSnapshots);
    add_info(out, L"ImportedFromZQ4", log.ImportedFromZQ4);
    append(out, L"\r\n");
    size_t next = 1;
    auto section = [&out, &next](const auto& list, bool displayText) {
        append(out, L"[" + std::wstring(SECTION_ORDER[next++]) + L"]\r\n");
        for (const auto& value : list) append_log_line(out, std::wstring_view(value), displayText);
        append(out, L"\r\n");
    };
    section(log.DisplayNames, true);
    section(log.UninstallFullKeys, false);
    section(log.Services, false);
    section(log.Registry, false);
    section(filesAdded, false);
    section(replaceFilesOnReboot, false);
}

template <typename Files>
std::wstring log_text(const InstallationLog& log, const Files& filesAdded, const Files& replaceFilesOnReboot) {
    // A recording's log runs to megabytes: made in one piece rather than grown.
    size_t size = 512;
    auto measure = [&size](const auto& list) {
        for (const auto& value : list) size += value.size() + 2;
    };
    measure(log.DisplayNames);
    measure(log.UninstallFullKeys);
    measure(log.Services);
    measure(log.Registry);
    measure(filesAdded);
    measure(replaceFilesOnReboot);
    std::wstring out;
    out.reserve(size);
    put_log_text(out, log, filesAdded, replaceFilesOnReboot);
    return out;
}

// Every value of the log is plain ASCII (mending keeps it so; the rest of the text is ASCII).
template <typename Files>
bool log_is_ascii(const InstallationLog& log, const Files& filesAdded, const Files& replaceFilesOnReboot) {
    auto ascii = [](std::wstring_view value) { return Text_AllUnitsIn(value, 0, 0x80); };
    auto all = [&ascii](const auto& list) {
        return std::all_of(list.begin(), list.end(), [&ascii](const auto& value) { return ascii(value); });
    };
    if (log.InstallDate && !ascii(*log.InstallDate)) return false;
    return all(log.DisplayNames) && all(log.UninstallFullKeys) && all(log.Services) && all(log.Registry) &&
           all(filesAdded) && all(replaceFilesOnReboot);
}

template <typename Files>
bool write_log(const std::wstring& path, const InstallationLog& log, const Files& filesAdded,
               const Files& replaceFilesOnReboot) {
    // Every ANSI code page holds plain ASCII as it is: such a log is written without a conversion.
    if (log_is_ascii(log, filesAdded, replaceFilesOnReboot)) {
        FileReplacingWriter file(path);
        AsciiFileText out{file};
        put_log_text(out, log, filesAdded, replaceFilesOnReboot);
        return file.Commit();
    }
    const std::wstring text = log_text(log, filesAdded, replaceFilesOnReboot);
    bool lossless = false;
    const std::string ansi = Text_ToAnsiCodePage(text, &lossless);
    if (lossless) return File_WriteReplacing(path, ansi.data(), ansi.size());
    // A name the code page cannot hold exactly: the whole log goes to UTF-16LE with its
    // mark, which every log reader recognises.
    return write_utf16_file(path, L"\xFEFF" + text);
}

std::wstring strip_forbidden(const std::wstring& s, const std::wstring& forbidden) {
    std::wstring out;
    for (wchar_t c : s)
        if (forbidden.find(c) == std::wstring::npos) out += c;
    return out;
}

std::wstring last_path_element(const std::wstring& path) {
    const auto cut = path.find_last_of(L'\\');
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

} // namespace

std::wstring InstallLog_Text(const InstallationLog& log) {
    return log_text(log, log.FilesAdded, log.ReplaceFilesOnReboot);
}

bool InstallLog_Write(const std::wstring& path, const InstallationLog& log) {
    return write_log(path, log, log.FilesAdded, log.ReplaceFilesOnReboot);
}

std::wstring InstallLog_UndoFileOf(const std::wstring& logPath) {
    const auto slash = logPath.find_last_of(L'\\');
    const auto dot = logPath.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return logPath + L".reg";
    return logPath.substr(0, dot) + L".reg";
}

std::wstring InstallLog_ExistingUndoFileOf(const std::wstring& logPath) {
    const std::wstring undo = InstallLog_UndoFileOf(logPath);
    return undo != logPath && File_Exists(undo) ? undo : std::wstring();
}

namespace {

// The one reading of a log's lines that every reader shares. A log is damaged when its
// encoding is none the format allows (InstallLog_Damaged); it then gives no line, so that
// no reader takes junk or a part for the log.
class LogLines {
public:
    bool Open(const std::wstring& path, DWORD access = GENERIC_READ) { return reader_.Open(path, access); }
    bool Open(const std::wstring& path, DWORD access, HANDLE& opened) {
        if (!reader_.Open(path, access)) return false;
        opened = reader_.Handle();
        return true;
    }
    bool Attach(zq::unique_file file) { return reader_.Attach(std::move(file)); }
    // False at the end of the file and once it shows itself damaged.
    bool Next(std::wstring& line) {
        if (damaged_ || ended_) return false;
        if (!reader_.ReadLine(line)) {
            ended_ = true;
            // An empty file, or one of blanks alone, is no log: every log has its [Info].
            damaged_ = reader_.ForeignEncoding() || !sawText_;
            return false;
        }
        if (reader_.ForeignEncoding()) damaged_ = true;
        if (!damaged_ && !sawText_) {
            const std::wstring t = Text_Trim(line);
            if (!t.empty()) {
                sawText_ = true;
                // 8-bit text behind a UTF-16 mark reads as one line of foreign characters;
                // a log starts with its first section.
                if (reader_.MarkedUtf16() && t[0] != L'[') damaged_ = true;
            }
        }
        return !damaged_;
    }
    bool Damaged() const { return damaged_; }
    // At the end of the file: its last line ended with a line end.
    bool EndedWithLineEnd() const { return reader_.EndedWithLineEnd(); }

private:
    IniStreamReader reader_;
    bool sawText_ = false;
    bool damaged_ = false;
    bool ended_ = false;
};

bool is_section_line(const std::wstring& trimmed) { return !trimmed.empty() && trimmed[0] == L'['; }

std::wstring section_name(const std::wstring& trimmed) {
    return trimmed.size() < 2 ? std::wstring() : Text_Upper(trimmed.substr(1, trimmed.size() - 2));
}

// The lines of the first section of that name, up to its first empty line or the next
// section line: what every reader takes for the section, so that the removal deletes what
// the programs list and the log viewer show. Nothing when the file is missing or shows
// itself damaged before the section has ended.
std::vector<std::wstring> read_section(const std::wstring& logPath, const std::wstring& section) {
    std::vector<std::wstring> lines;
    LogLines log;
    if (!log.Open(logPath)) return lines;
    const std::wstring wanted = Text_Upper(section);
    std::wstring line;
    bool inside = false;
    while (log.Next(line)) {
        const std::wstring t = Text_Trim(line);
        if (!inside) {
            inside = is_section_line(t) && section_name(t) == wanted;
            continue;
        }
        if (t.empty() || is_section_line(t)) return lines;
        lines.push_back(line);
    }
    if (log.Damaged()) lines.clear();
    return lines;
}

} // namespace

std::vector<std::wstring> InstallLog_ReadSectionStream(const std::wstring& logPath, const std::wstring& section) {
    return read_section(logPath, section);
}

std::vector<std::wstring> InstallLog_ReadSectionWhole(const std::wstring& logPath, const std::wstring& section) {
    return read_section(logPath, section);
}

namespace {

// What a log's damage check found in its lines; the undo file is checked apart
// (check_undo_items), as [Registry]'s lines say how many items it must give.
struct LogLinesDamage {
    InstallLogDamageReport Report;
    int64_t RegistryLines = 0;
};

// Reads the log to its end, each line also to `each`: a reader that takes lines of the log
// takes them from the reading that judged them, so that no other text is judged than is taken.
LogLinesDamage check_log_lines(LogLines& log, const std::wstring& logPath,
                               const std::function<void(const std::wstring&)>& each) {
    LogLinesDamage result;
    InstallLogDamageReport& report = result.Report;
    report.File = logPath;
    // The sections as every reader takes them: the first of each name, up to its first empty line.
    struct Counted {
        const wchar_t* UpperSection;
        const wchar_t* Section;
        const wchar_t* Key;
        std::optional<int64_t> InstallLogInfo::*Count;
        int64_t Lines = 0;
        bool Seen = false;
    } counted[] = {{L"FILES_ADDED", L"Files_Added", L"FileCount", &InstallLogInfo::FileCount},
                   {L"REPLACEFILESONREBOOT", L"ReplaceFilesOnReboot", L"FileCount_RenameOnReboot",
                    &InstallLogInfo::FileCountRenameOnReboot},
                   {L"REGISTRY", L"Registry", L"RegistryValues", &InstallLogInfo::RegistryValues}};
    std::vector<std::wstring> info;
    bool infoSeen = false, sectionSeen = false;
    std::vector<std::wstring>* infoLines = nullptr;  // while in the first [Info]
    int64_t* lines = nullptr;                        // while in the first section of a counted name
    size_t number = 0, strayLine = 0;
    std::wstring line, strayText;
    while (log.Next(line)) {
        if (each) each(line);
        ++number;
        const std::wstring t = Text_Trim(line);
        if (t.empty()) {
            infoLines = nullptr;
            lines = nullptr;
            continue;
        }
        if (is_section_line(t)) {
            sectionSeen = true;
            infoLines = nullptr;
            lines = nullptr;
            const std::wstring name = section_name(t);
            if (!infoSeen && name == L"INFO") {
                infoSeen = true;
                infoLines = &info;
            }
            for (Counted& c : counted)
                if (!c.Seen && name == c.UpperSection) {
                    c.Seen = true;
                    lines = &c.Lines;
                }
            continue;
        }
        // No reader takes a line before the first section.
        if (!sectionSeen && strayLine == 0) {
            strayLine = number;
            strayText = line;
        }
        if (infoLines) infoLines->push_back(line);
        if (lines) ++*lines;
    }
    if (log.Damaged()) {
        report.Damage = InstallLogDamage::Encoding;
        return result;
    }
    if (!log.EndedWithLineEnd()) {
        report.Damage = InstallLogDamage::CutShort;
        return result;
    }
    if (strayLine != 0) {
        report.Damage = InstallLogDamage::LineNotUnderstood;
        report.Line = strayLine;
        report.LineText = strayText;
        return result;
    }
    const InstallLogInfo figures = InstallLog_InfoOfLines(info);
    for (const Counted& c : counted) {
        const std::optional<int64_t>& count = figures.*c.Count;
        if (!count || *count <= c.Lines) continue;
        report.Damage = InstallLogDamage::CountsDiffer;
        report.Section = c.Section;
        report.CountKey = c.Key;
        report.Expected = *count;
        report.Found = c.Lines;
        return result;
    }
    result.RegistryLines = counted[2].Lines;
    return result;
}

// The undo file's text against the [Registry] lines of its log. One with a line the one
// reading does not understand is left to the removal, which refuses it and names the line.
void check_undo_items(InstallLogDamageReport& report, int64_t registryLines, const std::wstring& undoPath,
                      const std::wstring& undoText) {
    if (report || registryLines == 0) return;
    const UndoScriptReading reading = UndoScript_Read(undoText);
    if (!reading.Sound()) return;
    const auto items = static_cast<int64_t>(reading.Values.size());
    if (items >= registryLines) return;
    report.Damage = InstallLogDamage::UndoFileShort;
    report.File = undoPath;
    report.Section = L"Registry";
    report.Expected = registryLines;
    report.Found = items;
}

} // namespace

InstallLogDamageReport InstallLog_CheckDamage(const std::wstring& logPath) {
    LogLines log;
    if (!log.Open(logPath)) return {};
    LogLinesDamage checked = check_log_lines(log, logPath, nullptr);
    const std::wstring undo = InstallLog_UndoFileOf(logPath);
    if (checked.Report || checked.RegistryLines == 0 || undo == logPath) return checked.Report;
    // A missing undo file is one the user may have taken away: the removal then skips the
    // registry, as it always has.
    if (!File_Exists(undo)) return checked.Report;
    if (const std::optional<std::wstring> text = UndoScript_LoadFile(undo))
        check_undo_items(checked.Report, checked.RegistryLines, undo, *text);
    return checked.Report;
}

bool InstallLog_Damaged(const std::wstring& logPath) { return static_cast<bool>(InstallLog_CheckDamage(logPath)); }

std::optional<uint32_t> InstallLog_ReadInfoCardinal(const std::wstring& logPath, const std::wstring& key) {
    return InstallLog_InfoCardinalOfLines(read_section(logPath, L"Info"), key);
}

std::optional<uint32_t> InstallLog_InfoCardinalOfLines(const std::vector<std::wstring>& infoLines,
                                                       const std::wstring& key) {
    const auto text = InstallLog_InfoValueOfLines(infoLines, key);
    int64_t value = 0;
    if (!text || !Text_ToInt64(*text, value) || value > int64_t{UINT32_MAX}) return std::nullopt;
    // A negative number keeps its low 32 bits, as the INI readers take it.
    return static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
}

InstallLogInfo InstallLog_ReadInfo(const std::wstring& logPath) {
    return InstallLog_InfoOfLines(InstallLog_ReadSectionStream(logPath, L"Info"));
}

InstallLogInfo InstallLog_InfoOfLines(const std::vector<std::wstring>& infoLines) {
    InstallLogInfo info;
    const std::pair<const wchar_t*, std::optional<int64_t>*> keys[] = {
        {L"PROTOCOLVERSION", &info.ProtocolVersion}, {L"INSTALL TOOK MS", &info.InstallTookMs},
        {L"FILECOUNT", &info.FileCount},             {L"FILECOUNT_RENAMEONREBOOT", &info.FileCountRenameOnReboot},
        {L"TOTALBYTES", &info.TotalBytes},           {L"REGISTRYVALUES", &info.RegistryValues}};
    std::vector<bool> seen(std::size(keys), false);
    for (const auto& line : infoLines) {
        const size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) continue;
        const std::wstring key = Text_Upper(Text_Trim(line.substr(0, eq)));
        for (size_t i = 0; i < std::size(keys); ++i) {
            if (seen[i] || key != keys[i].first) continue;
            seen[i] = true;
            int64_t value = 0;
            if (Text_ToInt64(Text_Trim(line.substr(eq + 1)), value)) *keys[i].second = value;
        }
    }
    return info;
}

std::optional<std::wstring> InstallLog_InfoValueOfLines(const std::vector<std::wstring>& infoLines,
                                                        const std::wstring& key) {
    const std::wstring wanted = Text_Upper(Text_Trim(key));
    for (const auto& line : infoLines) {
        const std::wstring t = Text_Trim(line);
        const size_t eq = t.find(L'=');
        if (eq != std::wstring::npos && Text_Upper(Text_Trim(t.substr(0, eq))) == wanted) return Text_Trim(t.substr(eq + 1));
    }
    return std::nullopt;
}

namespace {

const std::wstring& running_user() {
    static const std::wstring sid = Process_UserSid();
    return sid;
}

void read_head(LogLines& log, InstallLogHead& head) {
    // Only the first section of each name counts, as for the section readers, and each
    // ends as read_section ends it.
    struct Wanted {
        const wchar_t* upperName;
        std::vector<std::wstring>* lines;
        bool found;
    } wanted[] = {{L"INFO", &head.Info, false},
                  {L"DISPLAYNAMES", &head.DisplayNames, false},
                  {L"UNINSTALLFULLKEYS", &head.UninstallFullKeys, false}};
    std::vector<std::wstring>* current = nullptr;
    size_t found = 0;
    std::wstring line;
    while (log.Next(line)) {
        const std::wstring t = Text_Trim(line);
        if (t.empty()) {
            current = nullptr;
            continue;
        }
        if (!is_section_line(t)) {
            if (current) current->push_back(line);
            continue;
        }
        current = nullptr;
        if (found == std::size(wanted)) break;  // the last of them has ended
        if (t.size() < 2) continue;
        const std::wstring name = section_name(t);
        for (auto& w : wanted)
            if (!w.found && name == w.upperName) {
                w.found = true;
                ++found;
                current = w.lines;
            }
    }
    if (!log.Damaged()) return;
    head = {};
    head.Damaged = true;
}

} // namespace

bool InstallLog_ReadHead(const std::wstring& logPath, InstallLogHead& head) {
    head = {};
    LogLines log;
    if (!log.Open(logPath)) return false;
    read_head(log, head);
    return !head.Damaged;
}

bool InstallLog_ReadHeadAndOwner(const std::wstring& logPath, InstallLogHead& head, bool& ownerTrusted) {
    head = {};
    ownerTrusted = false;
    LogLines log;
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (log.Open(logPath, GENERIC_READ | READ_CONTROL, opened)) {
        ownerTrusted = OpenFile_OwnerTrusted(opened, logPath, running_user());
    } else {
        // Readable but its security not: the owner is asked by name, which then fails too
        // and leaves the log untrusted, as it was before the log was read this way.
        if (!log.Open(logPath)) return false;
        ownerTrusted = File_OwnerTrusted(logPath, running_user());
    }
    read_head(log, head);
    return !head.Damaged;
}

std::optional<int32_t> InstallLog_ProtocolVersion(const std::wstring& logPath) {
    const auto text = InstallLog_InfoValueOfLines(read_section(logPath, L"Info"), L"Protocolversion");
    int32_t value = 0;
    if (!text || !Text_ToInt32(*text, value)) return std::nullopt;
    return value;
}

bool InstallLog_SplitRegistryItem(const std::wstring& item, std::wstring& key, std::wstring& valueName) {
    const std::wstring sep = LOG_VALUE_SEPARATOR;
    key.clear();
    valueName.clear();
    const auto pos = item.rfind(sep);
    if (pos == std::wstring::npos) return false;
    if (pos + sep.size() == item.size()) {
        // The separator ends the line: the default value, unless an earlier separator
        // splits a value name that itself ends in backslashes.
        const auto earlier = pos == 0 ? std::wstring::npos : item.rfind(sep, pos - 1);
        if (earlier != std::wstring::npos && earlier + sep.size() <= pos) {
            key = item.substr(0, earlier);
            valueName = item.substr(earlier + sep.size());
            return true;
        }
        key = item.substr(0, pos);
        return true;
    }
    key = item.substr(0, pos);
    valueName = item.substr(pos + sep.size());
    return true;
}

std::wstring InstallLog_PrefixedKey(const std::wstring& registryKey) {
    HKEY root = nullptr;
    std::wstring below;
    if (!Reg_SplitRootPath(registryKey, root, below)) return registryKey;
    const std::wstring prefix = Reg_LogPrefix(root);
    return prefix.empty() ? registryKey : prefix + L"\\" + below;
}

void InstallLogUndoItems::AddLines(std::wstring_view lines) {
    if (Refused()) return;
    reader_.Add(lines);
    Take();
}

void InstallLogUndoItems::End() {
    if (Refused()) return;
    reader_.End();
    Take();
}

void InstallLogUndoItems::Take() {
    const UndoScriptReading& reading = reader_.Reading;
    if (!reading.Sound()) {
        Items.clear();
        return;
    }
    for (; values_ < reading.Values.size(); ++values_) {
        while (block_ + 1 < reading.Blocks.size() && reading.Blocks[block_ + 1].FirstValue <= values_) ++block_;
        const UndoScriptBlock& block = reading.Blocks[block_];
        if (keyBlock_ != block_) {
            // Blocks of one key follow each other: its prefixed form is made once for them.
            const std::wstring prefix = Reg_LogPrefix(block.Root);
            std::wstring key = (prefix.empty() ? Reg_RootKeyName(block.Root) : prefix) + L"\\";
            key += block.Path;
            key_ = std::move(key);
            keyBlock_ = block_;
        }
        const UndoScriptValue& value = reading.Values[values_];
        std::wstring item;
        item.reserve(key_.size() + std::size(LOG_VALUE_SEPARATOR) - 1 + value.Name.size());
        item += key_;
        item += LOG_VALUE_SEPARATOR;
        item += value.Name;
        Items.push_back(std::move(item));
    }
}

std::vector<std::wstring> InstallLog_RegistryItemsFromUndoText(std::wstring_view undoText, UndoScriptReading* refused) {
    InstallLogUndoItems items;
    items.AddLines(undoText);
    items.End();
    if (items.Refused() && refused) *refused = items.Reading().Fault();
    return std::move(items.Items);
}

std::vector<std::wstring> InstallLog_RegistryItemsFromUndoFile(const std::wstring& undoFile, UndoScriptReading* refused,
                                                               bool* unreadable) {
    const std::optional<std::wstring> text = UndoScript_LoadFile(undoFile);
    if (unreadable) *unreadable = !text;
    if (!text) return {};
    return InstallLog_RegistryItemsFromUndoText(*text, refused);
}

namespace {

// Whether a text may hold the piece (upper-case ASCII) at `at`, case ignored: false only
// when a plain ASCII unit there differs from the piece's; other units are left to the
// caller's full comparison. Most registry items are turned away here without a copy.
bool may_hold_ascii_at(std::wstring_view text, size_t at, std::wstring_view upperPiece) {
    if (at > text.size() || text.size() - at < upperPiece.size()) return false;
    for (size_t i = 0; i < upperPiece.size(); ++i) {
        wchar_t c = text[at + i];
        if (c >= 0x80) continue;
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - (L'a' - L'A'));
        if (c != upperPiece[i]) return false;
    }
    return true;
}

} // namespace

std::vector<std::wstring> InstallLog_UninstallKeysOf(const std::vector<std::wstring>& registryItems) {
    std::vector<std::wstring> keys;
    constexpr std::wstring_view name_upper = L"DISPLAYNAME";
    for (const auto& item : registryItems) {
        if (item.size() < name_upper.size() || !may_hold_ascii_at(item, item.size() - name_upper.size(), name_upper))
            continue;
        std::wstring key, name;
        if (!InstallLog_SplitRegistryItem(item, key, name) || Text_Upper(name) != L"DISPLAYNAME") continue;
        const std::wstring k = Text_Upper(key);
        if (k.find(L"\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\") == std::wstring::npos) continue;
        if (k.rfind(L"MACHINE\\", 0) != 0 && k.rfind(L"USER\\", 0) != 0) continue;
        keys.push_back(k);
    }
    InstallLog_SortUnique(keys);
    return keys;
}

std::vector<std::wstring> InstallLog_ServicesOf(const std::vector<std::wstring>& registryItems) {
    std::vector<std::wstring> services;
    const std::wstring head = L"MACHINE\\SYSTEM\\CONTROLSET";
    for (const auto& item : registryItems) {
        if (!may_hold_ascii_at(item, 0, head)) continue;
        const std::wstring u = Text_Upper(item);
        if (u.rfind(head, 0) != 0 || u.size() < head.size() + 3 + 10) continue;
        const size_t at = head.size() + 3;
        if (u.compare(at, 10, L"\\SERVICES\\") != 0) continue;
        const std::wstring rest = item.substr(at + 10);
        const std::wstring restUpper = Text_Upper(rest);
        if (restUpper.find(L"DISPLAYNAME") == std::wstring::npos && restUpper.find(L"IMAGEPATH") == std::wstring::npos)
            continue;
        const auto slash = rest.find(L'\\');
        if (slash == std::wstring::npos) continue;
        const std::wstring name = rest.substr(0, slash);
        const std::wstring n = Text_Upper(name);
        if (n == L"EVENTLOG" || n == L"PSCHED" || n == L"SHAREDACCESS") continue;
        services.push_back(name);
    }
    InstallLog_SortUnique(services);
    return services;
}

void InstallLog_SortUnique(std::vector<std::wstring>& lines) {
    // Names the file system tells apart stay apart, whatever the user's language merges.
    std::sort(lines.begin(), lines.end(),
              [](const auto& a, const auto& b) { return compare_ordinal_no_case(a, b) < 0; });
    lines.erase(std::unique(lines.begin(), lines.end(),
                            [](const auto& a, const auto& b) { return compare_ordinal_no_case(a, b) == 0; }),
                lines.end());
}

std::wstring InstallLog_CleanFileName(const std::wstring& text) {
    std::wstring name;
    for (wchar_t c : strip_forbidden(text, L"*?:/\\\"<>|"))
        if (c >= 32 && c != 127) name += c;
    // Names such as "C:\logs\CON.txt" or "NUL.x.txt" open the device, not a file: the log
    // would be lost and the undo file written into the device.
    if (name.size() > LOG_BASE_NAME_MAX) name.resize(LOG_BASE_NAME_MAX);
    std::wstring stem = Text_Upper(name.substr(0, name.find(L'.')));
    while (!stem.empty() && (stem.back() == L' ' || stem.back() == L'.')) stem.pop_back();
    static const wchar_t* const reserved[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    bool isDevice = std::any_of(std::begin(reserved), std::end(reserved), [&](const wchar_t* r) { return stem == r; });
    if (stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0) &&
        ((stem[3] >= L'0' && stem[3] <= L'9') || stem[3] == L'\u00B9' || stem[3] == L'\u00B2' || stem[3] == L'\u00B3'))
        isDevice = true;
    if (isDevice) name.insert(0, L"_");
    // A name of blanks and dots alone would leave the file nameless.
    if (name.find_first_not_of(L". ") == std::wstring::npos) name.clear();
    return name;
}

std::wstring InstallLog_LoggerBaseName(const std::vector<std::wstring>& uninstallFullKeys,
                                       const std::vector<std::wstring>& displayNames, uint32_t setupPid,
                                       unsigned randomNumber) {
    std::wstring base;
    if (!uninstallFullKeys.empty()) base = InstallLog_CleanFileName(last_path_element(uninstallFullKeys.front()));
    if (base.empty() && !displayNames.empty()) base = InstallLog_CleanFileName(displayNames.front());
    if (base.empty()) base = InstallLog_FallbackBaseName(setupPid, randomNumber);
    return base;
}

std::wstring InstallLog_FallbackBaseName(uint32_t setupPid, unsigned randomNumber) {
    return L"log_PID" + std::to_wstring(setupPid) + L"_" + std::to_wstring(randomNumber % 9999);
}

std::wstring InstallLog_SnapshotNameOf(const std::wstring& displayName) {
    std::wstring base;
    for (wchar_t c : displayName)
        base += (c < 32 || c == 127 || std::wstring_view(L"*?:/\\\"<>|").find(c) != std::wstring_view::npos) ? L'_' : c;
    if (base.size() > LOG_BASE_NAME_MAX) base.resize(LOG_BASE_NAME_MAX);
    // The file system drops final dots and blanks; a device name would open the device.
    while (!base.empty() && (base.back() == L' ' || base.back() == L'.')) base.pop_back();
    if (!base.empty() && InstallLog_CleanFileName(base) != base) base.insert(0, L"_");
    return base;
}

std::wstring InstallLog_SnapshotBaseName(const std::vector<std::wstring>& displayNames,
                                         const std::wstring& logsFolder) {
    // Neither the log nor its undo file of that name may exist: another program's log is
    // never overwritten.
    const auto taken = [&](const std::wstring& base) {
        const std::wstring log = logsFolder + L"\\" + base + L".txt";
        for (const std::wstring& file : {log, InstallLog_UndoFileOf(log)})
            if (::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        return false;
    };
    const std::wstring base = displayNames.empty() ? std::wstring() : InstallLog_SnapshotNameOf(displayNames.front());
    if (!base.empty()) {
        if (!taken(base)) return base;
        for (int n = 2;; ++n) {
            const std::wstring numbered = base + L" (" + std::to_wstring(n) + L")";
            if (!taken(numbered)) return numbered;
        }
    }
    for (int n = 1;; ++n) {
        const std::wstring numbered = L"FromSnapshot_" + std::to_wstring(n);
        if (!taken(numbered)) return numbered;
    }
}

std::wstring InstallLog_ImportBaseName(const std::wstring& oldFileName) {
    std::wstring name = last_path_element(oldFileName);
    std::replace(name.begin(), name.end(), L'_', L'.');
    // The old extension's last three characters give way to "txt"; the base is what stands before.
    if (name.size() >= 3) name = name.substr(0, name.size() - 3);
    if (!name.empty() && name.back() == L'.') name.pop_back();
    return name;
}

std::function<void(const std::wstring&)>& InstallLog_NameFoundFreeSeam() {
    static std::function<void(const std::wstring&)> seam;
    return seam;
}

// The older pair of a name that a new log is merged with, read once through the handles its
// owner was asked on; or the name found free, claimed by creating its files. The logs folder
// lets every desktop user add files: nothing is looked at by name a second time, so no file
// put there after the look is merged into a log this program writes and later applies.
struct InstallLogMergeTarget {
    std::wstring LogPath, UndoPath;
    bool OldLog = false;  // a log of that name was there: its lines below
    int64_t OldRegistryLines = 0;  // the lines of its [Registry]
    std::vector<std::wstring> Services, FilesAdded, ReplaceFilesOnReboot;
    std::optional<std::wstring> OldUndo;      // the text of the undo file that was there
    zq::unique_file ClaimedLog, ClaimedUndo;  // the empty files that claim a free name

    // The claim gives way to the file written in its place. Which file it was is kept: a
    // write that fails (a full disk) leaves it there, empty, and an empty log is a damaged
    // one that the programs list would show and that would push later recordings on.
    void ReleaseClaim(zq::unique_file& claim, const std::wstring& path) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (claim && ::GetFileInformationByHandle(claim.get(), &info))
            released_.push_back({path, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow});
        claim.reset();
    }
    // Nothing is written there after all: the claim goes through its own handle.
    void DropClaim(zq::unique_file& claim) {
        if (claim) File_DeleteOpen(claim.get());
        claim.reset();
    }
    ~InstallLogMergeTarget() {
        DropClaim(ClaimedLog);
        DropClaim(ClaimedUndo);
        // Every file written has its mark or its [Info]: what is still empty and the very
        // file of the claim was never written, and goes through the handle it was checked on.
        for (const Released& claim : released_) {
            zq::unique_file file(::CreateFileW(claim.Path.c_str(), GENERIC_READ | DELETE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            BY_HANDLE_FILE_INFORMATION info{};
            if (file && ::GetFileInformationByHandle(file.get(), &info) &&
                info.dwVolumeSerialNumber == claim.Volume && info.nFileIndexHigh == claim.IndexHigh &&
                info.nFileIndexLow == claim.IndexLow && info.nFileSizeHigh == 0 && info.nFileSizeLow == 0 &&
                !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
                File_DeleteOpen(file.get());
        }
    }

private:
    struct Released {
        std::wstring Path;
        DWORD Volume, IndexHigh, IndexLow;
    };
    std::vector<Released> released_;
};

namespace {

enum class NameState { Claimed, Mergeable, Refused };

// A name found free is claimed by making its file, which fails when someone took the name
// since the look; the file is held without sharing until it is written or given back.
NameState claim_free_name(const std::wstring& path, zq::unique_file& claim) {
    if (const auto& seam = InstallLog_NameFoundFreeSeam()) seam(path);
    claim.reset(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    return claim ? NameState::Claimed : NameState::Refused;
}

// An existing file of the pair, opened once: itself (no link, no second name of another
// file), or nothing when there is no file of that name. Refused when it cannot be told.
NameState open_existing(const std::wstring& path, zq::unique_file& file) {
    file.reset(::CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? NameState::Claimed : NameState::Refused;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks > 1)
        return NameState::Refused;
    return NameState::Mergeable;
}

// The old log's lines that a merge keeps, each section as read_section reads it, taken
// from the reading that checks the log's damage; false for a damaged log, whose lines
// cannot be merged (and which replacing would lose).
bool read_merged_sections(LogLines& log, InstallLogMergeTarget& t) {
    struct Wanted {
        const wchar_t* upperName;
        std::vector<std::wstring>* lines;
        bool found;
    } wanted[] = {{L"SERVICES", &t.Services, false},
                  {L"FILES_ADDED", &t.FilesAdded, false},
                  {L"REPLACEFILESONREBOOT", &t.ReplaceFilesOnReboot, false}};
    std::vector<std::wstring>* current = nullptr;
    const LogLinesDamage checked = check_log_lines(log, t.LogPath, [&](const std::wstring& line) {
        const std::wstring trimmed = Text_Trim(line);
        if (trimmed.empty() || is_section_line(trimmed)) {
            current = nullptr;
            if (trimmed.empty()) return;
            const std::wstring name = section_name(trimmed);
            for (auto& w : wanted)
                if (!w.found && name == w.upperName) {
                    w.found = true;
                    current = w.lines;
                }
            return;
        }
        if (current) current->push_back(line);
    });
    t.OldRegistryLines = checked.RegistryLines;
    return !checked.Report;
}

// The log of the name: read once when it is there and another user's or damaged one is
// refused; claimed when the name is free.
NameState take_log(InstallLogMergeTarget& t) {
    zq::unique_file file;
    const NameState state = open_existing(t.LogPath, file);
    if (state == NameState::Claimed) return claim_free_name(t.LogPath, t.ClaimedLog);
    if (state == NameState::Refused || !OpenFile_OwnerTrusted(file.get(), t.LogPath, running_user()))
        return NameState::Refused;
    LogLines log;
    if (!log.Attach(std::move(file)) || !read_merged_sections(log, t)) return NameState::Refused;
    t.OldLog = true;
    return NameState::Mergeable;
}

// The undo file of the name: read once (InstallLog_ReadUndoFileTrusted) when it is there,
// and refused unless it is trusted and the one reading takes it whole, since joined to it
// the new undo text would be refused with it; claimed when the name is free.
NameState take_undo(InstallLogMergeTarget& t) {
    InstallLogUndoFile undo = InstallLog_ReadUndoFileTrusted(t.UndoPath);
    if (!undo.Found) return claim_free_name(t.UndoPath, t.ClaimedUndo);
    if (!undo.Trusted || !undo.Text || !UndoScript_Read(*undo.Text).Sound()) return NameState::Refused;
    // Short of the items its log's [Registry] lists, it is as damaged as its log would be.
    InstallLogDamageReport damage;
    check_undo_items(damage, t.OldRegistryLines, t.UndoPath, *undo.Text);
    if (damage) return NameState::Refused;
    t.OldUndo = std::move(undo.Text);
    return NameState::Mergeable;
}

// A log of that name that another user wrote is neither merged nor replaced: it may be
// planted to slip its lines into this one. Nor is a damaged one: its lines cannot be
// merged, and replacing it would lose them. Nor is a pair whose undo file is damaged:
// joined to it, the new undo text would be refused with it. Nor a name someone took between
// the look and the claim. The recording takes the first name after it that is free or
// mergeable; none when a hundred names are refused (nothing is written then).
std::unique_ptr<InstallLogMergeTarget> merge_target(const std::wstring& logsFolder, const std::wstring& baseName) {
    std::wstring name = baseName;
    for (int n = 2; n <= 100; ++n) {
        auto t = std::make_unique<InstallLogMergeTarget>();
        t->LogPath = logsFolder + L"\\" + name + L".txt";
        t->UndoPath = InstallLog_UndoFileOf(t->LogPath);
        if (take_log(*t) != NameState::Refused && take_undo(*t) != NameState::Refused) return t;
        name = baseName + L"_" + std::to_wstring(n);
    }
    return nullptr;
}

// The log's counts, then the log itself; its undo file is written already.
bool write_merged_log(InstallLogMergeTarget& target, InstallationLog& log, const InstallLogFoundFiles* found) {
    const size_t filesAdded = found ? found->FilesAdded.size() : log.FilesAdded.size();
    const size_t replaceFiles = found ? found->ReplaceFilesOnReboot.size() : log.ReplaceFilesOnReboot.size();
    log.FileCount = static_cast<int64_t>(filesAdded);
    log.FileCountRenameOnReboot = static_cast<int64_t>(replaceFiles);
    log.RegistryValues = static_cast<int64_t>(log.Registry.size());
    if (filesAdded == 0 && replaceFiles == 0 && log.Registry.empty()) {
        target.DropClaim(target.ClaimedLog);
        return true;
    }
    target.ReleaseClaim(target.ClaimedLog, target.LogPath);
    return found ? write_log(target.LogPath, log, found->FilesAdded, found->ReplaceFilesOnReboot)
                 : InstallLog_Write(target.LogPath, log);
}

bool write_merged_whole(InstallLogMergeTarget& target, InstallationLog& log, std::wstring undoText,
                        bool registryIsSplitOfUndo, const InstallLogFoundFiles* found) {
    // The undo file's text with its mark in front, made of the new text itself (it runs to megabytes).
    std::wstring undoFile = std::move(undoText);
    if (undoFile.empty() || undoFile.front() != L'\xFEFF') undoFile.insert(undoFile.begin(), L'\xFEFF');
    auto joinedUndo = [&undoFile] { return std::wstring_view(undoFile).substr(1); };
    if (target.OldLog) {
        // Merged lines are strings of their own.
        if (found) {
            for (const auto& file : found->FilesAdded) log.FilesAdded.emplace_back(file);
            for (const auto& file : found->ReplaceFilesOnReboot) log.ReplaceFilesOnReboot.emplace_back(file);
            found = nullptr;
        }
        auto add = [](std::vector<std::wstring>& to, std::vector<std::wstring>& lines) {
            for (auto& line : lines) to.push_back(std::move(line));
            InstallLog_SortUnique(to);
        };
        add(log.Services, target.Services);
        add(log.FilesAdded, target.FilesAdded);
        add(log.ReplaceFilesOnReboot, target.ReplaceFilesOnReboot);
    }
    const bool oldUndo = target.OldUndo.has_value();
    if (oldUndo) {
        // As the one reading took it when the name was chosen, appended line by line as ever.
        if (!joinedUndo().empty() && joinedUndo().back() != L'\n') undoFile += L"\r\n";
        undoFile += lines_joined(*target.OldUndo);
    }
    if (!joinedUndo().empty() || oldUndo) {
        if (oldUndo || !registryIsSplitOfUndo) log.Registry = InstallLog_RegistryItemsFromUndoText(joinedUndo());
        InstallLog_SortUnique(log.Registry);
    }
    target.ReleaseClaim(target.ClaimedUndo, target.UndoPath);
    if (!write_utf16_file(target.UndoPath, undoFile)) return false;
    return write_merged_log(target, log, found);
}

} // namespace

bool InstallLog_WriteMerged(const std::wstring& logsFolder, const std::wstring& baseName, InstallationLog log,
                            std::wstring undoText, bool registryIsSplitOfUndo, const InstallLogFoundFiles* found) {
    const auto target = merge_target(logsFolder, baseName);
    return target && write_merged_whole(*target, log, std::move(undoText), registryIsSplitOfUndo, found);
}

bool InstallLog_WriteMerged(const std::wstring& logsFolder, const std::wstring& baseName, InstallationLog log,
                            const InstallLogTextPieces& undoText, bool registryIsSplitOfUndo,
                            const InstallLogFoundFiles* found) {
    InstallLogPairWriter pair(logsFolder, baseName, undoText, registryIsSplitOfUndo);
    return pair.Finish(std::move(log), found);
}

InstallLogPairWriter::InstallLogPairWriter(const std::wstring& logsFolder, const std::wstring& baseName,
                                           const InstallLogTextPieces& undoText, bool registryIsSplitOfUndo)
    : undoText_(undoText), split_(registryIsSplitOfUndo), target_(merge_target(logsFolder, baseName)) {
    if (!target_) return;
    logPath_ = target_->LogPath;
    undoPath_ = target_->UndoPath;
    undoText_([this](std::wstring_view piece) {
        if (size_ == 0 && !piece.empty()) marked_ = piece.front() == L'\xFEFF';
        size_ += piece.size();
    });
    // Split again or joined with an older pair, the text is made whole in Finish.
    fresh_ = split_ && !target_->OldLog && !target_->OldUndo;
    if (!fresh_) return;
    target_->ReleaseClaim(target_->ClaimedUndo, target_->UndoPath);
    // On a worker of the process's pool: a thread made for it would cost more than the wait.
    done_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done_ || !::TrySubmitThreadpoolCallback(WriteUndoCallback, this, nullptr)) {
        done_.reset();
        WriteUndo();
    }
}

InstallLogPairWriter::~InstallLogPairWriter() { WaitForUndo(); }

void InstallLogPairWriter::WaitForUndo() {
    if (!done_) return;
    ::WaitForSingleObject(done_.get(), INFINITE);
    done_.reset();
}

void CALLBACK InstallLogPairWriter::WriteUndoCallback(PTP_CALLBACK_INSTANCE instance, void* self) {
    auto* writer = static_cast<InstallLogPairWriter*>(self);
    writer->WriteUndo();
    // The owner may go as soon as the event is set: the pool sets it after the last use.
    ::SetEventWhenCallbackReturns(instance, writer->done_.get());
}

void InstallLogPairWriter::WriteUndo() {
    FileReplacingWriter undo(undoPath_);
    if (!marked_) {
        const wchar_t mark = L'\xFEFF';
        undo.Write(&mark, sizeof mark);
    }
    undoText_([&undo](std::wstring_view piece) { undo.Write(piece.data(), piece.size() * sizeof(wchar_t)); });
    undoWritten_ = undo.Commit();
}

bool InstallLogPairWriter::Finish(InstallationLog log, const InstallLogFoundFiles* found) {
    if (!target_) return false;
    if (!fresh_) {
        std::wstring whole;
        whole.reserve(size_ + 1);
        undoText_([&whole](std::wstring_view piece) { whole += piece; });
        return write_merged_whole(*target_, log, std::move(whole), split_, found);
    }
    if (size_ > (marked_ ? 1u : 0u)) InstallLog_SortUnique(log.Registry);
    WaitForUndo();
    // The log only after its undo file: a log is never there without the undo file it names.
    if (!undoWritten_ || !write_merged_log(*target_, log, found)) return false;
    if (log.FileCount.value_or(0) > 0 || log.FileCountRenameOnReboot.value_or(0) > 0 || !log.Registry.empty())
        written_ = InstallLogInfo{log.ProtocolVersion, log.InstallTookMs,  log.FileCount,
                                  log.FileCountRenameOnReboot, log.TotalBytes, log.RegistryValues};
    return true;
}

bool InstallLog_LineNamesKey(const std::wstring& line, const std::wstring& upperKey) {
    if (upperKey.empty()) return false;
    const std::wstring u = Text_Upper(line);
    if (u == upperKey) return true;
    const std::wstring tail = L"\\" + upperKey;
    return u.size() > tail.size() && u.compare(u.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::wstring> InstallLog_JoinableLogs(const std::vector<std::wstring>& logsFolders) {
    std::vector<std::wstring> joinable;
    for (const auto& folder : logsFolders) {
        if (folder.empty()) continue;
        std::vector<std::wstring> files;
        Folder_FindFiles(folder, L"*.txt", files);
        for (auto& file : files) {
            const auto version = InstallLog_ProtocolVersion(file);
            if (version && *version > 102) joinable.push_back(std::move(file));
        }
    }
    return joinable;
}

int InstallLog_FindLogsOfKey(const std::wstring& upperKey, const std::vector<std::wstring>& logsFolders,
                             std::vector<std::wstring>& logs) {
    logs.clear();
    int lines = 0;
    for (const auto& file : InstallLog_JoinableLogs(logsFolders)) {
        bool named = false;
        for (const auto& line : InstallLog_ReadSectionStream(file, L"UninstallFullKeys")) {
            if (InstallLog_LineNamesKey(line, upperKey)) {
                ++lines;
                named = true;
            }
        }
        if (named) logs.push_back(file);
    }
    InstallLog_OrderLogsOfKey(upperKey, logs, InstallLog_Trusted);
    return lines;
}

bool InstallLog_Trusted(const std::wstring& logPath) {
    return InstallLog_TrustedWithUndo(logPath, InstallLog_ExistingUndoFileOf(logPath));
}

bool InstallLog_TrustedWithUndo(const std::wstring& logPath, const std::wstring& existingUndoFile) {
    return InstallLog_TrustedWithLogOwner(File_OwnerTrusted(logPath, running_user()), existingUndoFile);
}

bool InstallLog_TrustedWithLogOwner(bool logOwnerTrusted, const std::wstring& existingUndoFile) {
    if (!logOwnerTrusted) return false;
    return existingUndoFile.empty() || File_OwnerTrusted(existingUndoFile, running_user());
}

InstallLogUndoFile InstallLog_ReadUndoFileTrusted(const std::wstring& undoFile) {
    InstallLogUndoFile result;
    zq::unique_file file(::CreateFileW(undoFile.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        result.Found = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
        return result;
    }
    result.Found = true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks > 1)
        return result;
    result.Trusted = OpenFile_OwnerTrusted(file.get(), undoFile, running_user());
    if (!result.Trusted) return result;
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > 0x7FFFFFFF) return result;
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    DWORD got = 0;
    if (!bytes.empty() && (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
                           got != bytes.size()))
        return result;
    std::wstring decoded;
    if (const auto text = UndoScript_Decode(bytes.data(), bytes.size(), decoded)) result.Text = std::wstring(*text);
    return result;
}

bool InstallLog_NamedForKey(const std::wstring& logPath, const std::wstring& upperKey) {
    std::wstring base = last_path_element(logPath);
    if (base.size() > 4) base.resize(base.size() - 4);  // ".txt"
    const std::wstring own = InstallLog_CleanFileName(last_path_element(upperKey));
    return !own.empty() && Text_CompareOrdinalNoCase(base, own) == 0;
}

void InstallLog_OrderLogsOfKey(const std::wstring& upperKey, std::vector<std::wstring>& logs,
                               const std::function<bool(const std::wstring&)>& trusted) {
    // Shown in the user's order; only the same path (as the file system sees it) is a duplicate.
    InstallLog_SortUnique(logs);
    std::stable_sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) { return user_order(a, b) < 0; });
    // The entry's log comes first: one a trusted writer wrote, named as the logger names the
    // log of this key, before any other; never merely the first in path order.
    std::vector<std::pair<int, std::wstring>> ranked;
    for (auto& log : logs)
        ranked.emplace_back((trusted(log) ? 0 : 2) + (InstallLog_NamedForKey(log, upperKey) ? 0 : 1), std::move(log));
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    logs.clear();
    for (auto& r : ranked) logs.push_back(std::move(r.second));
}
