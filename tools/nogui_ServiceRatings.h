// What other users think of the services: the rating list ("services.dat", one
// "name;votes;average" line per service) and the protected services that ship with the
// program ("Services-fixed.ini", one key name per line), applied to the service records;
// the rules that the list's filter, counters, bold rows and sorting follow. No window.
#pragma once

#include "nogui_Services.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// One counting line of the rating list.
struct TServiceRating {
    int32_t Votes = 0;
    float Average = 0;  // rounded to two decimals
};

// A line of the rating list: true only for a non-empty name, more than 2 votes and an
// average above 0 (the name is trimmed, the average rounded to two decimals, halves away
// from zero).
bool ServiceRatings_ParseLine(const std::wstring& line, std::wstring& name, TServiceRating& rating);
float ServiceRatings_Round2(double value);

class TServiceRatings {
public:
    // The program folder's "data".
    explicit TServiceRatings(std::wstring dataFolder = {});

    std::wstring DataFolder;
    std::wstring RatingFile() const { return DataFolder + L"\\services.dat"; }
    std::wstring ProtectedFile() const { return DataFolder + L"\\Services-fixed.ini"; }

    // The protected list as upper-cased key names (lines taken whole); empty when missing.
    std::set<std::wstring> LoadProtected() const;
    // Reads the rating list (system code page); a missing or empty file leaves every
    // service unrated.
    void LoadRatings();
    // The rating of a key name (any case); null when the list has none.
    const TServiceRating* Find(const std::wstring& regName) const;
    // Gives every listed service that is not protected its votes and average; the number
    // of services so rated.
    int Apply(std::vector<std::unique_ptr<TTreeData_Dienst>>& services) const;

private:
    std::map<std::wstring, TServiceRating> ratings_;  // upper-case key name -> rating
};

// Rated: not protected and more than 2 votes.
bool Dienst_IsRated(const TTreeData_Dienst& d);
// Rated as useless while it starts by itself: automatic (also delayed), more than 2 votes,
// average at most 1.5.
bool is_Unneeded(const TTreeData_Dienst& d);
// Services not protected for which is_Unneeded holds, running or not.
int Count_Running_Unneeded(const std::vector<std::unique_ptr<TTreeData_Dienst>>& services);

// The filter list: 0 all, 1 running, 2 protected, 3 rated, 4 not rated, 5 rated as useless.
inline constexpr int kServiceFilterCount = 6;
bool Dienst_PassesFilter(const TTreeData_Dienst& d, int filter);
// The search box: the display name or the description contains the text, in any case.
bool Dienst_MatchesSearch(const TTreeData_Dienst& d, const std::wstring& text);
// How many services each filter shows.
std::vector<int> Dienst_FilterCounts(const std::vector<std::unique_ptr<TTreeData_Dienst>>& services);

// List columns and their ascending order: 0 the display name (upper-cased), 1 the start
// type, 2 the running state, 3 the average and then the votes.
enum TServiceColumn { colService = 0, colStartType = 1, colRunning = 2, colRating = 3 };
int Compare_Dienst(const TTreeData_Dienst& a, const TTreeData_Dienst& b, int column);
