// The services' rating list and protected list, and the rules built on them (see the header).
#include "nogui_ServiceRatings.h"

#include "text_helpers.h"
#include "vurn_disk.h"

#include <charconv>
#include <cmath>

namespace {

// The lines of a file in the system code page; none when it cannot be read.
std::vector<std::wstring> read_lines(const std::wstring& file) {
    std::vector<BYTE> bytes;
    std::vector<std::wstring> lines;
    if (!File_ReadAllBytes(file, bytes)) return lines;
    const std::wstring text = Text_FromAnsiCodePage(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool contains_no_case(const std::wstring& field, const std::wstring& upperText) {
    if (field.size() < upperText.size()) return false;
    return Text_Upper(field).find(upperText) != std::wstring::npos;
}

template <typename T>
int compare_values(T a, T b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace

float ServiceRatings_Round2(double value) {
    return static_cast<float>(std::round(value * 100.0) / 100.0);
}

bool ServiceRatings_ParseLine(const std::wstring& line, std::wstring& name, TServiceRating& rating) {
    const size_t first = line.find(L';');
    if (first == std::wstring::npos) return false;
    const size_t second = line.find(L';', first + 1);
    if (second == std::wstring::npos) return false;
    name = Text_Trim(line.substr(0, first));
    int64_t votes = 0;
    double average = 0;
    if (name.empty() || !Text_ToInt64(Text_Trim(line.substr(first + 1, second - first - 1)), votes) ||
        !Text_ParseDecimal(line.substr(second + 1), average))
        return false;
    if (votes <= 2 || votes > INT32_MAX || average <= 0) return false;
    rating.Votes = static_cast<int32_t>(votes);
    rating.Average = ServiceRatings_Round2(average);
    return true;
}

TServiceRatings::TServiceRatings(std::wstring dataFolder) : DataFolder(std::move(dataFolder)) {}

std::set<std::wstring> TServiceRatings::LoadProtected() const {
    std::set<std::wstring> names;
    for (const std::wstring& line : read_lines(ProtectedFile()))
        if (!line.empty()) names.insert(Text_Upper(line));
    return names;
}

void TServiceRatings::LoadRatings() {
    ratings_.clear();
    for (const std::wstring& line : read_lines(RatingFile())) {
        std::wstring name;
        TServiceRating rating;
        // The last line of a name wins, as each line overwrites what an earlier one gave.
        if (ServiceRatings_ParseLine(line, name, rating)) ratings_[Text_Upper(name)] = rating;
    }
}

const TServiceRating* TServiceRatings::Find(const std::wstring& regName) const {
    const auto it = ratings_.find(Text_Upper(regName));
    return it == ratings_.end() ? nullptr : &it->second;
}

int TServiceRatings::Apply(std::vector<std::unique_ptr<TTreeData_Dienst>>& services) const {
    int rated = 0;
    for (const auto& d : services) {
        if (d->Untouchable) continue;
        const TServiceRating* r = Find(d->RegName);
        if (!r) continue;
        d->Community_count = r->Votes;
        d->Community_average = r->Average;
        ++rated;
    }
    return rated;
}

bool Dienst_IsRated(const TTreeData_Dienst& d) { return !d.Untouchable && d.Community_count > 2; }

bool is_Unneeded(const TTreeData_Dienst& d) {
    return (d.Autostart == 2 || d.Autostart == 99) && d.Community_count > 2 && d.Community_average <= 1.5f;
}

int Count_Running_Unneeded(const std::vector<std::unique_ptr<TTreeData_Dienst>>& services) {
    int count = 0;
    for (const auto& d : services)
        if (!d->Untouchable && is_Unneeded(*d)) ++count;
    return count;
}

bool Dienst_PassesFilter(const TTreeData_Dienst& d, int filter) {
    switch (filter) {
    case 1: return d.Status == 4;
    case 2: return d.Untouchable;
    case 3: return Dienst_IsRated(d);
    case 4: return !d.Untouchable && d.Community_count < 3;
    case 5: return is_Unneeded(d);
    default: return true;
    }
}

bool Dienst_MatchesSearch(const TTreeData_Dienst& d, const std::wstring& text) {
    if (text.empty()) return true;
    const std::wstring upper = Text_Upper(text);
    return contains_no_case(d.Name, upper) || contains_no_case(d.Beschreibung, upper);
}

std::vector<int> Dienst_FilterCounts(const std::vector<std::unique_ptr<TTreeData_Dienst>>& services) {
    std::vector<int> counts(kServiceFilterCount, 0);
    for (const auto& d : services)
        for (int f = 0; f < kServiceFilterCount; ++f)
            if (Dienst_PassesFilter(*d, f)) ++counts[static_cast<size_t>(f)];
    return counts;
}

int Compare_Dienst(const TTreeData_Dienst& a, const TTreeData_Dienst& b, int column) {
    switch (column) {
    case colStartType: return compare_values(a.Autostart, b.Autostart);
    case colRunning: return compare_values(a.Status, b.Status);
    case colRating: {
        const int byAverage = compare_values(a.Community_average, b.Community_average);
        return byAverage != 0 ? byAverage : compare_values(a.Community_count, b.Community_count);
    }
    default: return Text_Upper(a.Name).compare(Text_Upper(b.Name));
    }
}
