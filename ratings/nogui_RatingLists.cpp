// The autostart and service rating lists and the protected services (see the header).
#include "nogui_RatingLists.h"

#include "text_helpers.h"
#include "win_handles.h"

#include <windows.h>

#include <cmath>
#include <string_view>

namespace {

// The whole file when it is no larger than a list may be; false otherwise.
bool ReadBounded(const std::wstring& file, std::string& bytes) {
    // Cleared first, so a missing path or file leaves no bytes from an earlier read behind.
    bytes.clear();
    if (file.empty()) return false;
    // FILE_SHARE_WRITE lets the open succeed while another handle has the list open for writing;
    // the read then takes whatever is there.
    zq::unique_file f(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return false;
    LARGE_INTEGER size{};
    // An oversized file is refused whole, not read in part: one byte above RATING_LIST_MAX_BYTES
    // gives false and no lines at all.
    if (!::GetFileSizeEx(f.get(), &size) || size.QuadPart < 0 ||
        static_cast<uint64_t>(size.QuadPart) > RATING_LIST_MAX_BYTES)
        return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // A zero-length file is a success with nothing read, and ReadFile is not called.
    if (bytes.empty()) return true;
    if (!::ReadFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) return false;
    // A file that shrank under the read gives what it held.
    bytes.resize(got);
    return true;
}

// The list's text: the system code page as the service writes it, UTF-8 when a byte-order
// mark says so.
std::wstring ListText(const std::string& bytes) {
    // The three bytes EF BB BF are the UTF-8 byte-order mark; they are skipped, and the rest is
    // converted as UTF-8.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
        const char* text = bytes.data() + 3;
        const int size = static_cast<int>(bytes.size() - 3);
        const int wide = ::MultiByteToWideChar(CP_UTF8, 0, text, size, nullptr, 0);
        // A file that holds only the mark has nothing after it, so the conversion gives 0 and the
        // text is empty.
        if (wide <= 0) return {};
        std::wstring out(static_cast<size_t>(wide), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, text, size, out.data(), wide);
        return out;
    }
    return Text_FromAnsiCodePage(bytes);
}

// Calls take(line) for every line of the file, without its line end.
template <class Take>
void ForEachLine(const std::wstring& file, Take take) {
    std::string bytes;
    if (!ReadBounded(file, bytes) || bytes.empty()) return;
    const std::wstring text = ListText(bytes);
    // Example: "a\r\nb\n" gives "a" and then "b". A final line end yields no empty last line,
    // because start then equals the size; an empty line in the middle is passed on as empty.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        size_t stop = end;
        while (stop > start && text[stop - 1] == L'\r') --stop;
        take(std::wstring_view(text).substr(start, stop - start));
        start = end + 1;
    }
}

// Each line is handed to parse as its own copy; only lines for which parse returns true are kept,
// in file order.
template <class Line, class Parse>
std::vector<Line> ReadList(const std::wstring& file, Parse parse) {
    std::vector<Line> lines;
    ForEachLine(file, [&](std::wstring_view text) {
        Line line;
        if (parse(std::wstring(text), line)) lines.push_back(std::move(line));
    });
    return lines;
}

// The line without its line end, or false for a line no list holds.
bool LineText(const std::wstring& line, std::wstring& text) {
    // The +2 leaves room for a CR LF that is still attached. A NUL anywhere refuses the line
    // before any trimming.
    if (line.size() > RATING_LIST_MAX_LINE + 2 || line.find(L'\0') != std::wstring::npos) return false;
    text = line;
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
    // Example: 4096 characters plus "\r\n" pass the first check at 4098 and are kept once trimmed;
    // 4097 characters plus "\r\n" fail the first check.
    return text.size() <= RATING_LIST_MAX_LINE;
}

// n semicolons give n+1 fields, empty ones included: "a;;b" gives three, and an empty line gives
// one empty field.
std::vector<std::wstring> SplitFields(const std::wstring& line) {
    std::vector<std::wstring> fields;
    for (size_t start = 0;;) {
        const size_t semi = line.find(L';', start);
        fields.push_back(line.substr(start, semi == std::wstring::npos ? std::wstring::npos : semi - start));
        if (semi == std::wstring::npos) return fields;
        start = semi + 1;
    }
}

// Votes: decimal digits only (blanks around them aside), at most INT32_MAX.
bool ParseVotes(const std::wstring& field, int32_t& out) {
    const std::wstring text = Text_Trim(field);
    // Ten digits fit in int64 without overflow (at most 9999999999), so the INT32_MAX check below
    // sees the true value.
    if (text.empty() || text.size() > 10) return false;
    int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + (c - L'0');
    }
    if (value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// A rating is the average of votes from 1 to 5; a figure beyond that is no rating.
bool ParseRating(const std::wstring& field, float& out) {
    double value = 0;
    // Negative figures get past this check; Rates then drops them, because their rating is not
    // above 0.
    if (!Text_ParseDecimal(field, value) || value > 5.0) return false;
    out = Rating_Round2(value);
    return true;
}

// Example: 3 votes at 4.5 rate; 2 votes never rate; a rating of 0.004 rounds to 0 and does not
// rate.
bool Rates(int32_t votes, float rating) { return votes > 2 && rating > 0; }

} // namespace

// Example: 2.125 becomes 212.5, which rounds to 213, giving 2.13.
float Rating_Round2(double value) {
    // std::round rounds halves away from zero.
    return static_cast<float>(std::round(value * 100.0) / 100.0);
}

bool Rating_ParseStartupLine(const std::wstring& line, TStartupRatingLine& out) {
    std::wstring text;
    if (!LineText(line, text)) return false;
    const std::vector<std::wstring> fields = SplitFields(text);
    // A semicolon inside a company or description adds a field, and such a line is dropped.
    if (fields.size() != 6) return false;
    TStartupRatingLine parsed;
    parsed.Md5 = Text_Trim(fields[0]);
    parsed.Company = Text_Trim(fields[1]);
    parsed.ExeName = Text_Trim(fields[2]);
    parsed.FileDesc = Text_Trim(fields[3]);
    // The fields go into a local line, so a refused line leaves out as it was.
    if (!ParseVotes(fields[4], parsed.Votes) || !ParseRating(fields[5], parsed.Rating) ||
        !Rates(parsed.Votes, parsed.Rating))
        return false;
    out = std::move(parsed);
    return true;
}

bool Rating_ParseServiceLine(const std::wstring& line, TServiceRatingLine& out) {
    std::wstring text;
    if (!LineText(line, text)) return false;
    const std::vector<std::wstring> fields = SplitFields(text);
    if (fields.size() != 3) return false;
    TServiceRatingLine parsed;
    parsed.Name = Text_Trim(fields[0]);
    // A name of blanks only is empty once trimmed and is refused.
    if (parsed.Name.empty() || !ParseVotes(fields[1], parsed.Votes) || !ParseRating(fields[2], parsed.Average) ||
        !Rates(parsed.Votes, parsed.Average))
        return false;
    out = std::move(parsed);
    return true;
}

std::vector<TStartupRatingLine> Rating_ReadStartupList(const std::wstring& file) {
    return ReadList<TStartupRatingLine>(file, Rating_ParseStartupLine);
}

std::vector<TServiceRatingLine> Rating_ReadServiceList(const std::wstring& file) {
    return ReadList<TServiceRatingLine>(file, Rating_ParseServiceLine);
}

TServiceRatings::TServiceRatings(std::wstring dataFolder) : DataFolder(std::move(dataFolder)) {}

std::set<std::wstring> TServiceRatings::LoadProtected() const {
    std::set<std::wstring> names;
    // Lines are not trimmed here: " Spooler" with its blank matches no service. Empty and overlong
    // lines are skipped.
    ForEachLine(ProtectedFile(), [&](std::wstring_view line) {
        if (!line.empty() && line.size() <= RATING_LIST_MAX_LINE) names.insert(Text_Upper(std::wstring(line)));
    });
    return names;
}

void TServiceRatings::LoadRatings() {
    // Cleared first, so a reload from a missing file leaves no rating from before.
    ratings_.clear();
    for (TServiceRatingLine& line : Rating_ReadServiceList(RatingFile())) {
        // Upper-cased, so lines "Spooler" and "SPOOLER" count as the same name.
        const std::wstring key = Text_Upper(line.Name);
        ratings_.insert_or_assign(key, std::move(line));
    }
}

const TServiceRatingLine* TServiceRatings::Find(const std::wstring& regName) const {
    // The argument is upper-cased as well, to meet the keys that LoadRatings stored.
    const auto it = ratings_.find(Text_Upper(regName));
    return it == ratings_.end() ? nullptr : &it->second;
}
