// The services' ratings joined to the list, and the rules built on them (see the header).
#include "nogui_ServiceRatings.h"

#include "text_helpers.h"

namespace {

// Expects the search text already upper-cased; a field shorter than it cannot contain it, so it is
// rejected before any upper-casing.
bool contains_no_case(const std::wstring& field, const std::wstring& upperText) {
    if (field.size() < upperText.size()) return false;
    return Text_Upper(field).find(upperText) != std::wstring::npos;
}

template <typename T>
int compare_values(T a, T b) {
    // Needs only operator< and gives -1, 0 or 1, e.g. (2, 5) gives -1.
    return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace

// Skips untouchable services and those without a rating line, whose counts stay as they were;
// returns how many services got a rating.
int Services_JoinRatings(const TServiceRatings& ratings, std::vector<std::unique_ptr<TTreeData_Dienst>>& services) {
    int rated = 0;
    for (const auto& d : services) {
        if (d->Untouchable) continue;
        const TServiceRatingLine* r = ratings.Find(d->RegName);
        if (!r) continue;
        d->Community_count = r->Votes;
        d->Community_average = r->Average;
        ++rated;
    }
    return rated;
}

// Rated means at least three votes.
bool Dienst_IsRated(const TTreeData_Dienst& d) { return !d.Untouchable && d.Community_count > 2; }

// Autostart 2 or 99, at least three votes and an average of 1.5 or less; this test alone does not
// exclude untouchable services.
bool is_Unneeded(const TTreeData_Dienst& d) {
    return (d.Autostart == 2 || d.Autostart == 99) && d.Community_count > 2 && d.Community_average <= 1.5f;
}

int Count_Running_Unneeded(const std::vector<std::unique_ptr<TTreeData_Dienst>>& services) {
    int count = 0;
    for (const auto& d : services)
        if (!d->Untouchable && is_Unneeded(*d)) ++count;
    return count;
}

// Filter 0 and unknown numbers pass every service; filter 4 takes the non-untouchable services
// with fewer than three votes.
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

// Counts every filter on every service, so entry 0 equals the number of services.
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
        // Ties on the average fall back to the vote count, e.g. 3.0 with 5 votes sorts before 3.0
        // with 10.
        const int byAverage = compare_values(a.Community_average, b.Community_average);
        return byAverage != 0 ? byAverage : compare_values(a.Community_count, b.Community_count);
    }
    default: return Text_Upper(a.Name).compare(Text_Upper(b.Name));
    }
}
