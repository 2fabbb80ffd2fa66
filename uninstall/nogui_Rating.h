// Community ratings, read side: the software rating database that the programs list
// joins by internal ID, and the five-star picture every list draws from a rating.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

enum class TRatingType { ratingType_Unknown = 0, ratingType_Software = 1, ratingType_ToolBars = 2, ratingType_Apps = 3 };

// Program folder + this: "ID=rating;votes" per line.
inline constexpr wchar_t RATING_FILE_SOFTWARE[] = L"data\\ratings_Software.dat";

struct SoftwareRating {
    float Rating = 0;    // average of the votes, 0..5
    uint32_t Votes = 0;
};

// A value "rating;votes" split at the first ";": a field that is no number gives 0;
// without ";" both stay 0.
SoftwareRating Rating_ParseSoftwareValue(const std::wstring& value);

// Name/value lines of a rating database, looked up by name without regard to case; the
// first line of a name wins. A missing file is an empty database.
class TRatingDatabase {
public:
    bool Load(const std::wstring& file);
    bool Empty() const { return values_.empty(); }
    // The value text of the name, or nullptr.
    const std::wstring* Find(const std::wstring& name) const;
    SoftwareRating SoftwareRatingOf(const std::wstring& id) const;

private:
    std::unordered_map<std::wstring, std::wstring> values_; // upper-case name -> value
};

enum class StarState { Empty = 0, Half = 1, Full = 2 };  // the star image list's indexes
// Star i (1..5) is full from a rating of i, half from i - 0.5; 2 votes or fewer show no rating.
std::array<StarState, 5> Rating_StarStates(float rating, uint32_t votes);
