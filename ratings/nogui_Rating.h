// Community ratings: the rating databases that the lists join by internal ID, the
// five-star picture every list draws from a rating, and the helper that downloads the
// databases, sends votes and remembers what this computer has rated.
#pragma once

#include "global.h"
#include "vurn_HTTP.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class WorkContext;

// Startup: the autostart entries' database (six fields a line), served by the autostart
// rating service; its votes go out as one encoded query value.
enum class TRatingType {
    ratingType_Unknown = 0,
    ratingType_Software = 1,
    ratingType_ToolBars = 2,
    ratingType_Apps = 3,
    // Services: "services.dat" of the autostart rating service ("name;votes;average" lines);
    // its votes go by address (Rating_EncodedVoteUrl), not through RateThis.
    ratingType_Services = 4,
    // Startup: the autostart entries' database (six fields a line), served by the autostart
    // rating service; its votes go out as one encoded query value.
    ratingType_Startup = 5
};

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

// ---------------------------------------------------------------- the rating service

// The services' addresses are settings under the product key, so that a move of the
// service needs no new build; these are the defaults.
inline constexpr wchar_t RATING_SERVER_VALUE[] = L"RatingServer";
inline constexpr wchar_t RATING_SERVER_DEFAULT[] = L"https://ratings.quorvane.com";
inline constexpr wchar_t STARTUP_RATING_SERVER_VALUE[] = L"StartupRatingServer";
inline constexpr wchar_t STARTUP_RATING_SERVER_DEFAULT[] = L"https://startup-ratings.quorvane.com";

// Browser numbers of the add-on votes (0 Internet Explorer, 1 Opera, 2 Firefox, 3 Chrome, 4 Edge).
// The "Votings" subkey of the kind and browser, below the product key.
std::wstring Rating_VotingsKey(TRatingType type, int browser);
// Day number of a date: days since 1 January 0001, that day counting as 1.
int32_t Rating_DayNumber(const SYSTEMTIME& date);
// A field as it may stand in a vote line: CR, LF and the line marker "&*" taken out.
std::wstring Rating_CleanField(const std::wstring& field);
// The vote text before encoding, in the ANSI code page; add-on votes carry the browser.
std::string Rating_VoteText(TRatingType type, const std::wstring& machineId, const std::wstring& id, int rating,
                            int browser);
// The address of an autostart or service vote: base + path ("/startup/" or "/services/")
// + "?encoded=" + the Base64 text, percent-encoded so that '+', '/' and '=' arrive intact.
std::wstring Rating_EncodedVoteUrl(const std::wstring& base, const std::wstring& path, const std::string& text);
// Whether a downloaded database has the kind's line format throughout; why not, if not.
bool Rating_DatabaseIsValid(TRatingType type, const std::string& bytes, std::wstring& why);

// What every autostart and service vote says about its sender.
struct TStartupVoteSender {
    std::wstring MachineId;
    std::wstring Language;     // culture name of the interface language ("de-de")
    std::wstring SysLanguage;  // the user locale's language and country, lower case ("de-at")
    uint32_t PartnerID = 0;
    std::wstring OS;           // major and minor Windows version ("6.1")
};
// The product key's DWORD "PartnerID"; 0 when missing.
uint32_t Rating_PartnerID(HKEY root, const std::wstring& productKey);
// The vote texts of the autostart rating service, in the ANSI code page. The md5 goes out
// only for an entry without a company (the service tells those apart by their hash), and
// the rating follows it directly; a service's rating follows its display name directly.
// Both texts end at the rating.
std::string Rating_AutostartVoteText(const TStartupVoteSender& sender, const std::wstring& exeName,
                                     const std::wstring& company, const std::wstring& fileDescription,
                                     const std::wstring& md5, int rating);
std::string Rating_ServiceVoteText(const TStartupVoteSender& sender, const std::wstring& serviceId,
                                   const std::wstring& displayName, int rating);

class TRatingHelper {
public:
    explicit TRatingHelper(TRatingType type);
    TRatingHelper(const TRatingHelper&) = delete;
    TRatingHelper& operator=(const TRatingHelper&) = delete;

    TRatingType RatingType() const { return fRatingType; }

    // Where the helper reads and writes; the defaults are the product's own places.
    HKEY Root = HKEY_LOCAL_MACHINE;         // product key, options, machine id
    std::wstring ProductKey = PRODUCT_KEY;
    std::wstring OptionsKey = OPTIONS_KEY;
    std::wstring DataFolder;                // the program folder's "data"
    DWORD DeadlineMs = THttpRequest::DEFAULT_DEADLINE_MS;
    // Today's date (tests set another day).
    std::function<SYSTEMTIME()> Today;

    // The request running now, for an abort button; null between requests.
    THttpRequest* CURRENT_HTTP = nullptr;
    bool CURRENT_HTTP_DONE = false;

    // The rating server's address (setting or default), without a trailing "/".
    std::wstring ServerAddress() const;
    // The same for the autostart rating service.
    std::wstring StartupServerAddress() const;
    // The kind's own service: the autostart one for the autostart and services kinds, else
    // ServerAddress.
    std::wstring KindServerAddress() const;
    // The kind's database file in DataFolder, and where the server publishes it.
    std::wstring DatabaseFile() const;
    std::wstring DatabaseUrl() const;

    // The requests below wait for the server through the caller's work context (it pumps
    // and may stop them).
    // GET into the file (written only when the whole answer arrived with status 200).
    // Failure: ErrorCode = the HTTP status (0 without an answer), ErrorString = its reason.
    bool DownloadFile(const std::wstring& url, const std::wstring& filename, int& ErrorCode, std::wstring& ErrorString,
                      WorkContext& work);
    // The kind's database into a "_new" file, checked, then moved over the old one; the old
    // file stays untouched on any failure. Does not mark the day.
    bool Download_DB(int& ErrorCode, std::wstring& ErrorString, WorkContext& work);
    // Sends the vote and waits for the answer: true only when the server answered 200.
    bool RateThis(const std::wstring& id, int rating, int browser, WorkContext& work);
    // ---- votes by address (autostart entries and services)
    // The autostart rating service's one-line answer to a vote.
    enum class VoteAnswer { None, Thanks, AlreadyVoted, Refused };  // "200", "300", "500"
    // What the first line of an answer says (trimmed, any case); None for anything else.
    static VoteAnswer AnswerOf(const std::vector<BYTE>& answerFile);
    // The answer file in DataFolder ("ratingfile.dat").
    std::wstring AnswerFile() const;
    // Sends an autostart or service vote (Rating_EncodedVoteUrl) and reads the answer that
    // DownloadFile stores in the answer file, which is removed before and after. False when
    // no answer arrived: ErrorCode and ErrorString as DownloadFile gives them.
    bool SendVoteByAddress(const std::wstring& url, VoteAnswer& answer, int& ErrorCode, std::wstring& ErrorString,
                           WorkContext& work);
    void Rating_MarkAsRated(const std::wstring& id, int browser);
    bool Rating_isAlreadyRatedByThisUser(const std::wstring& id, int browser) const;
    bool Download_DB_DoneForToday() const;
    void Download_DB_Mark_as_DoneForToday();
    // This computer's id for votes; created and stored on first need.
    std::wstring MachineId();
    // Aborts the running request (the page's abort button).
    void Abort();

private:
    HttpResult Send(THttpRequest& request, WorkContext& work);
    std::wstring LastDownloadValue() const;
    int32_t TodayNumber() const;

    TRatingType fRatingType;
};
