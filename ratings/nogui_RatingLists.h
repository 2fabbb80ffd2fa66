// The rating lists of autostart entries ("startup.dat", six fields a line) and of services
// ("services.dat", "name;votes;average" lines), read the one way: the lines that may rate
// something, in file order, with their figures parsed and the rating rounded. Matching them
// to entries and services is the business of the pages' engines. The files come from the
// rating service, so every reader here is bounded and refuses what is not a line of its
// list. Also the services that ship protected, which no rating may touch.
#pragma once

#include "vurn_HTTP.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Figures of the lists are shown with two decimals: rounded to them, halves away from zero.
float Rating_Round2(double value);

// A rating list file larger than this is no list at all (nothing is read from it): no
// download brings a larger one.
inline constexpr uint64_t RATING_LIST_MAX_BYTES = THttpRequest::DEFAULT_MAX_BYTES;
// A longer line is refused: no line of either list comes near it.
inline constexpr size_t RATING_LIST_MAX_LINE = 4096;

// One usable line of "startup.dat": md5;company;exe_name;filedesc;votes;rating.
struct TStartupRatingLine {
    std::wstring Md5;       // 32 hexadecimal digits, or empty
    std::wstring Company;
    std::wstring ExeName;
    std::wstring FileDesc;
    int32_t Votes = 0;
    float Rating = 0;       // rounded to two decimals
};

// One usable line of "services.dat": name;votes;average.
struct TServiceRatingLine {
    std::wstring Name;      // the service's key name, trimmed
    int32_t Votes = 0;
    float Average = 0;      // rounded to two decimals
};

// A line of either list, with or without its line end: true only for a line that may rate
// something, i.e. of the list's shape (startup: exactly six fields; services: a non-empty
// name and the two figures), with more than 2 votes and a rounded rating above 0. Votes are
// a whole decimal number, ratings a decimal number with "." as separator; a text field keeps
// no surrounding blanks. A line longer than RATING_LIST_MAX_LINE or holding a NUL is refused.
bool Rating_ParseStartupLine(const std::wstring& line, TStartupRatingLine& out);
bool Rating_ParseServiceLine(const std::wstring& line, TServiceRatingLine& out);

// The usable lines of a list file in file order (a later line of the same entry follows an
// earlier one). The text is in the system code page, or UTF-8 when a byte-order mark says so.
// A missing, unreadable, empty or oversized file is an empty list.
std::vector<TStartupRatingLine> Rating_ReadStartupList(const std::wstring& file);
std::vector<TServiceRatingLine> Rating_ReadServiceList(const std::wstring& file);

// The service ratings and the protected services, both in the program folder's "data".
class TServiceRatings {
public:
    explicit TServiceRatings(std::wstring dataFolder = {});

    std::wstring DataFolder;
    std::wstring RatingFile() const { return DataFolder + L"\\services.dat"; }
    std::wstring ProtectedFile() const { return DataFolder + L"\\Services-fixed.ini"; }

    // The protected list as upper-cased key names: lines are taken whole, so a section
    // header or comment matches no service. Empty when missing.
    std::set<std::wstring> LoadProtected() const;
    // Reads the rating list; the last line of a name wins, as each overwrites what an
    // earlier one gave. A missing or empty file leaves every service unrated.
    void LoadRatings();
    // The rating of a key name (any case); null when the list has none.
    const TServiceRatingLine* Find(const std::wstring& regName) const;

private:
    std::map<std::wstring, TServiceRatingLine> ratings_;  // upper-case key name -> line
};
