// What other users think of the services: the ratings library's rating list
// ("services.dat") joined to the service records, and the rules that the list's filter,
// counters, bold rows and sorting follow. No window.
#pragma once

#include "nogui_RatingLists.h"
#include "nogui_Services.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Gives every listed service that is not protected the votes and average of its line;
// the number of services so rated.
int Services_JoinRatings(const TServiceRatings& ratings, std::vector<std::unique_ptr<TTreeData_Dienst>>& services);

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
