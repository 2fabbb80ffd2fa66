// Rating databases as the rating service publishes them, read into lookup tables.
#include "nogui_Rating.h"

#include "vurn_INI.h"
#include "vurn_ini2.h"
#include "text_helpers.h"

#include <charconv>

namespace {

// Decimal number with "." as separator, the whole text (trimmed) or nothing.
bool parse_rating(const std::wstring& text, float& out) {
    // Characters above 0x7f are rejected, so casting each one to char is exact. Fixed format with
    // the whole text consumed accepts "3.5" but rejects "3,5", "1e2" and "+3".
    const std::wstring t = Text_Trim(text);
    if (t.empty()) return false;
    std::string narrow;
    for (wchar_t c : t) {
        if (c > 0x7f) return false;
        narrow += static_cast<char>(c);
    }
    float v = 0;
    const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != narrow.data() + narrow.size()) return false;
    out = v;
    return true;
}

// "-1" or anything above UINT32_MAX fails rather than wrapping.
bool parse_votes(const std::wstring& text, uint32_t& out) {
    int64_t v = 0;
    if (!Text_ToInt64(Text_Trim(text), v) || v < 0 || v > UINT32_MAX) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

} // namespace

// Each field fails on its own: "4.5;120" gives 4.5 and 120, and "4.5;x" gives 4.5 and 0.
SoftwareRating Rating_ParseSoftwareValue(const std::wstring& value) {
    SoftwareRating r;
    const size_t semi = value.find(L';');
    if (semi == std::wstring::npos) return r;
    if (!parse_rating(value.substr(0, semi), r.Rating)) r.Rating = 0;
    if (!parse_votes(value.substr(semi + 1), r.Votes)) r.Votes = 0;
    return r;
}

// The old contents are cleared first, so a file that cannot be opened leaves the database empty.
// The value keeps everything after the first "=", and the name is not trimmed.
bool TRatingDatabase::Load(const std::wstring& file) {
    values_.clear();
    IniStreamReader reader;
    if (!reader.Open(file)) return false;
    std::wstring line;
    while (reader.ReadLine(line)) {
        const size_t eq = line.find(L'=');
        if (eq == std::wstring::npos || eq == 0) continue;
        values_.try_emplace(Text_Upper(line.substr(0, eq)), line.substr(eq + 1));
    }
    return true;
}

// The query is upper-cased the same way as the stored names. The pointer stays valid until the
// next Load.
const std::wstring* TRatingDatabase::Find(const std::wstring& name) const {
    const auto it = values_.find(Text_Upper(name));
    return it == values_.end() ? nullptr : &it->second;
}

SoftwareRating TRatingDatabase::SoftwareRatingOf(const std::wstring& id) const {
    const std::wstring* value = Find(id);
    return value ? Rating_ParseSoftwareValue(*value) : SoftwareRating{};
}

// Traced for a rating of 3.6 with 10 votes: stars 1 to 3 are full, star 4 is half (3.6 is at least
// 3.5) and star 5 is empty.
std::array<StarState, 5> Rating_StarStates(float rating, uint32_t votes) {
    std::array<StarState, 5> stars{};
    stars.fill(StarState::Empty);
    if (votes <= 2) return stars;
    for (int i = 1; i <= 5; ++i) {
        if (rating >= static_cast<float>(i)) stars[i - 1] = StarState::Full;
        else if (rating >= static_cast<float>(i) - 0.5f) stars[i - 1] = StarState::Half;
    }
    return stars;
}
