// Rating databases as the rating service publishes them, read into lookup tables; their
// daily download and the votes, through the shared HTTP client.
#include "nogui_Rating.h"

#include "debug_output.h"
#include "vurn_INI.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "vurn_ini2.h"
#include "text_helpers.h"

#include <objbase.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// A rating as the servers write it (see Text_ParseDecimal).
bool parse_rating(const std::wstring& text, float& out) {
    // Rejects values outside float's range, so the narrowing cast below cannot overflow.
    double v = 0;
    if (!Text_ParseDecimal(text, v) || std::fabs(v) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(v);
    return true;
}

// Surrounding blanks are trimmed first. Negative values and values above UINT32_MAX are rejected,
// so " 42 " gives 42 and "-1" fails.
bool parse_votes(const std::wstring& text, uint32_t& out) {
    int64_t v = 0;
    if (!Text_ToInt64(Text_Trim(text), v) || v < 0 || v > UINT32_MAX) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

} // namespace

// For example, "4.5;120" gives rating 4.5 and 120 votes. Without a semicolon the rating stays
// default-constructed. Each half that fails to parse is set to 0 on its own, so "x;120" keeps its
// 120 votes.
SoftwareRating Rating_ParseSoftwareValue(const std::wstring& value) {
    SoftwareRating r;
    const size_t semi = value.find(L';');
    if (semi == std::wstring::npos) return r;
    if (!parse_rating(value.substr(0, semi), r.Rating)) r.Rating = 0;
    if (!parse_votes(value.substr(semi + 1), r.Votes)) r.Votes = 0;
    return r;
}

// The table is emptied first, so a file that cannot be opened leaves it empty. Keys are stored
// upper-cased, and try_emplace keeps the first of any duplicate keys. Lines without "=" or with an
// empty key are skipped.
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

// The name is upper-cased like the stored keys, so lookups ignore case. The pointer stays valid
// until the next Load.
const std::wstring* TRatingDatabase::Find(const std::wstring& name) const {
    const auto it = values_.find(Text_Upper(name));
    return it == values_.end() ? nullptr : &it->second;
}

SoftwareRating TRatingDatabase::SoftwareRatingOf(const std::wstring& id) const {
    const std::wstring* value = Find(id);
    return value ? Rating_ParseSoftwareValue(*value) : SoftwareRating{};
}

// Fewer than three votes show five empty stars. Otherwise star i is full when the rating is at
// least i, and half when it is at least i - 0.5. For example, 3.6 gives full, full, full, half,
// empty.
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

// ---------------------------------------------------------------- the rating service

namespace {

struct KindFiles {
    const wchar_t* File;          // in the data folder
    const wchar_t* ExportPath;     // on the rating server
    const wchar_t* VotePath;
    const wchar_t* LastDownload;  // value under the product key
};

// Returns null for any kind without a database, and each caller checks for that.
const KindFiles* FilesOf(TRatingType type) {
    static constexpr KindFiles software{L"ratings_Software", L"/export/software-ratings.dat", L"/rateSoftware",
                                        L"LastDownload_DB_Software"};
    static constexpr KindFiles apps{L"ratings_Apps", L"/export/app-ratings.dat", L"/rateApp", L"LastDownload_DB_Apps"};
    static constexpr KindFiles addons{L"ratings_Plugins", L"/export/addon-ratings.dat", L"/rateAddOn",
                                      L"LastDownload_DB_PlugIns"};
    static constexpr KindFiles services{L"services", L"/export/services.dat", L"/services/", L"LastDownload_SM"};
    static constexpr KindFiles startup{L"startup", L"/export/startup.dat", L"/startup/", L"LastDownload_ST"};
    switch (type) {
    case TRatingType::ratingType_Software: return &software;
    case TRatingType::ratingType_Apps: return &apps;
    case TRatingType::ratingType_ToolBars: return &addons;
    case TRatingType::ratingType_Services: return &services;
    case TRatingType::ratingType_Startup: return &startup;
    default: return nullptr;
    }
}

// Removes every trailing slash, so a configured base never doubles the slash that starts each
// path.
std::wstring WithoutTrailingSlash(std::wstring address) {
    while (!address.empty() && address.back() == L'/') address.pop_back();
    return address;
}

// "name;votes;average": the list of services names no key with "=".
bool IsValidServicesLine(const std::wstring& line) {
    // For example, "svc;10;3.5" passes. The name must not be blank, the middle field must be a
    // vote count, and the rest a rating.
    const size_t first = line.find(L';');
    if (first == std::wstring::npos || Text_Trim(line.substr(0, first)).empty()) return false;
    const size_t second = line.find(L';', first + 1);
    if (second == std::wstring::npos) return false;
    uint32_t votes = 0;
    float average = 0;
    return parse_votes(line.substr(first + 1, second - first - 1), votes) && parse_rating(line.substr(second + 1), average);
}

// md5;company;exe_name;filedesc;votes;rating
bool IsValidStartupLine(const std::wstring& line) {
    // Counts semicolons only: exactly five means the six fields of the line's shape, and empty
    // fields are allowed.
    size_t semicolons = 0;
    for (wchar_t c : line) semicolons += c == L';' ? 1 : 0;
    return semicolons == 5;
}

// Apart from services, a line is a non-blank key, "=", and a value split at every ";". Add-on
// values need three fields (rating;votes;number), the rest need two. The rating must be at most 5,
// so "X=4.5;12" passes and "X=6;12" fails.
bool IsValidLine(TRatingType type, const std::wstring& line) {
    if (type == TRatingType::ratingType_Services) return IsValidServicesLine(line);
    const size_t eq = line.find(L'=');
    if (eq == std::wstring::npos || Text_Trim(line.substr(0, eq)).empty()) return false;
    const std::wstring value = line.substr(eq + 1);
    std::vector<std::wstring> fields;
    for (size_t start = 0;;) {
        const size_t semi = value.find(L';', start);
        fields.push_back(value.substr(start, semi == std::wstring::npos ? std::wstring::npos : semi - start));
        if (semi == std::wstring::npos) break;
        start = semi + 1;
    }
    float rating = 0;
    uint32_t number = 0;
    if (type == TRatingType::ratingType_ToolBars)
        return fields.size() == 3 && parse_rating(fields[0], rating) && parse_votes(fields[1], number) &&
               parse_votes(fields[2], number) && rating <= 5;
    return fields.size() == 2 && parse_rating(fields[0], rating) && parse_votes(fields[1], number) && rating <= 5;
}

} // namespace

// Browsers 1 to 4 get their own subkey from the list, in order; every other browser value shares
// the plain plugins key.
std::wstring Rating_VotingsKey(TRatingType type, int browser) {
    switch (type) {
    case TRatingType::ratingType_Software: return L"Votings\\Software";
    case TRatingType::ratingType_Apps: return L"Votings\\Apps";
    case TRatingType::ratingType_ToolBars: {
        static constexpr const wchar_t* others[] = {L"Opera", L"FireFox", L"Chrome", L"Edge"};
        if (browser >= 1 && browser <= 4) return std::wstring(L"Votings\\plugins\\") + others[browser - 1];
        return L"Votings\\plugins";
    }
    default: return L"Votings";
    }
}

// For example, 1 January 1970 gives y = 1969, era 4, yoe 369 and doy 306. That makes doe 135080
// and sinceEpoch 0, so the result is 719163. Moving y back in January and February puts the leap
// day at the end of the counted year.
int32_t Rating_DayNumber(const SYSTEMTIME& date) {
    // Days from 1 January 1970 in the proleptic Gregorian calendar, then shifted: that day
    // is day 719163 counted from 1 January 0001 as day 1.
    const int y = date.wYear - (date.wMonth <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int m = date.wMonth;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + date.wDay - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int32_t sinceEpoch = era * 146097 + doe - 719468;
    return sinceEpoch + 719163;
}

// For example, "a&&**b" loses "&*" once to become "a&*b", then again to become "ab". A value with
// line ends or markers removed cannot add a field to the vote text.
std::wstring Rating_CleanField(const std::wstring& field) {
    std::wstring out;
    for (wchar_t c : field)
        if (c != L'\r' && c != L'\n') out += c;
    // Taking one marker out can join "&" and "*" into a new one.
    for (size_t p; (p = out.find(L"&*")) != std::wstring::npos;) out.erase(p, 2);
    return out;
}

// Each field starts with "&*" and lines end in CRLF. Only add-on votes carry a browser line. The
// text is converted to the ANSI code page before it is sent.
std::string Rating_VoteText(TRatingType type, const std::wstring& machineId, const std::wstring& id, int rating,
                            int browser) {
    std::wstring text = L"&*uniqueid=" + Rating_CleanField(machineId) + L"\r\n&*ID=" + Rating_CleanField(id) +
                        L"\r\n&*Rating=" + std::to_wstring(rating);
    if (type == TRatingType::ratingType_ToolBars) text += L"\r\n&*Browser=" + std::to_wstring(browser);
    return Text_ToAnsiCodePage(text);
}

// Base64 output can hold "+", "/" and "=", so it is percent-encoded before it goes into the query.
std::wstring Rating_EncodedVoteUrl(const std::wstring& base, const std::wstring& path, const std::string& text) {
    return WithoutTrailingSlash(base) + path + L"?encoded=" + Http_PercentEncode(Http_Base64(text));
}

bool Rating_DatabaseIsValid(TRatingType type, const std::string& bytes, std::wstring& why) {
    if (bytes.empty()) {
        why = L"The rating database is empty";
        return false;
    }
    if (bytes.find('\0') != std::string::npos) {
        why = L"The rating database is not a text file";
        return false;
    }
    const std::wstring text = Text_FromAnsiCodePage(bytes);
    size_t lines = 0, number = 0, startupLines = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (Text_Trim(line).empty()) continue;
        // The autostart database's readers skip lines of another shape; a download without
        // any line of its shape (an error page) is not one.
        if (type == TRatingType::ratingType_Startup) {
            startupLines += IsValidStartupLine(line) ? 1 : 0;
            ++lines;
            continue;
        }
        if (!IsValidLine(type, line)) {
            why = L"The rating database is damaged (line " + std::to_wstring(number) + L")";
            return false;
        }
        ++lines;
    }
    if (lines == 0) {
        why = L"The rating database is empty";
        return false;
    }
    if (type == TRatingType::ratingType_Startup && startupLines == 0) {
        why = L"The rating database is damaged (line 1)";
        return false;
    }
    return true;
}

// The registry integer is narrowed to 32 bits unsigned.
uint32_t Rating_PartnerID(HKEY root, const std::wstring& productKey) {
    return static_cast<uint32_t>(Reg_ReadInteger(root, productKey, L"PartnerID"));
}

namespace {

// Every sender field, including the last, ends in CRLF and goes through Rating_CleanField.
std::wstring SenderLines(const TStartupVoteSender& s) {
    const auto line = [](const wchar_t* name, const std::wstring& value) {
        return std::wstring(L"&*") + name + L"=" + Rating_CleanField(value) + L"\r\n";
    };
    return line(L"uniqueid", s.MachineId) + line(L"Version", L"7.00.10") + line(L"Language", s.Language) +
           line(L"SysLanguage", s.SysLanguage) + line(L"PartnerID", std::to_wstring(s.PartnerID)) +
           line(L"OS", s.OS);
}

} // namespace

// The md5 field is filled only when the company is empty; otherwise its value is left blank.
std::string Rating_AutostartVoteText(const TStartupVoteSender& sender, const std::wstring& exeName,
                                     const std::wstring& company, const std::wstring& fileDescription,
                                     const std::wstring& md5, int rating) {
    const std::wstring text = SenderLines(sender) + L"&*exe_name=" + Rating_CleanField(exeName) + L"\r\n&*company=" +
                              Rating_CleanField(company) + L"\r\n&*filedesc=" + Rating_CleanField(fileDescription) +
                              L"\r\n&*md5=" + (company.empty() ? Rating_CleanField(md5) : std::wstring()) +
                              L"&*Rating=" + std::to_wstring(rating);
    return Text_ToAnsiCodePage(text);
}

std::string Rating_ServiceVoteText(const TStartupVoteSender& sender, const std::wstring& serviceId,
                                   const std::wstring& displayName, int rating) {
    // The display name's line has no line end and the text ends at the rating, as the
    // autostart vote does: the service reads it that way.
    const std::wstring text = SenderLines(sender) + L"&*ServiceID=" + Rating_CleanField(serviceId) +
                              L"\r\n&*Displayname=" + Rating_CleanField(displayName) + L"&*Rating=" +
                              std::to_wstring(rating);
    return Text_ToAnsiCodePage(text);
}

// Both the database files and the vote answer file live in the data subfolder of the program
// folder.
TRatingHelper::TRatingHelper(TRatingType type)
    : DataFolder(App_System().ProgramFolder + L"\\data"), fRatingType(type) {}

// A registry setting that is blank after trimming falls back to the built-in default.
std::wstring TRatingHelper::ServerAddress() const {
    const std::wstring set = Text_Trim(Reg_ReadString(Root, ProductKey, RATING_SERVER_VALUE));
    return WithoutTrailingSlash(set.empty() ? RATING_SERVER_DEFAULT : set);
}

std::wstring TRatingHelper::StartupServerAddress() const {
    const std::wstring set = Text_Trim(Reg_ReadString(Root, ProductKey, STARTUP_RATING_SERVER_VALUE));
    return WithoutTrailingSlash(set.empty() ? STARTUP_RATING_SERVER_DEFAULT : set);
}

// The autostart and services kinds use the startup server; all other kinds use the main one.
std::wstring TRatingHelper::KindServerAddress() const {
    return fRatingType == TRatingType::ratingType_Startup || fRatingType == TRatingType::ratingType_Services
               ? StartupServerAddress()
               : ServerAddress();
}

// Gives the data folder, the kind's file name and ".dat", or an empty path for a kind without a
// database.
std::wstring TRatingHelper::DatabaseFile() const {
    const KindFiles* f = FilesOf(fRatingType);
    return f ? DataFolder + L"\\" + f->File + L".dat" : std::wstring();
}

std::wstring TRatingHelper::DatabaseUrl() const {
    const KindFiles* f = FilesOf(fRatingType);
    return f ? KindServerAddress() + f->ExportPath : std::wstring();
}

// While the request runs, CURRENT_HTTP points at it so Abort can reach it from elsewhere. It is
// cleared once Run returns, so Abort afterwards does nothing.
HttpResult TRatingHelper::Send(THttpRequest& request, WorkContext& work) {
    request.DeadlineMs = DeadlineMs;
    request.Proxy = HttpProxy::Read(Root, OptionsKey);
    CURRENT_HTTP = &request;
    CURRENT_HTTP_DONE = false;
    HttpResult result = request.Run(work);
    CURRENT_HTTP_DONE = true;
    CURRENT_HTTP = nullptr;
    return result;
}

void TRatingHelper::Abort() {
    if (CURRENT_HTTP) CURRENT_HTTP->Abort();
}

// A run that does not complete leaves ErrorCode at 0 with the reason text. A completed run with a
// status other than 200 reports that status. Only status 200 writes the file.
bool TRatingHelper::DownloadFile(const std::wstring& url, const std::wstring& filename, int& ErrorCode,
                                 std::wstring& ErrorString, WorkContext& work) {
    ErrorCode = 0;
    ErrorString.clear();
    // A leftover of an earlier attempt must not pass for this download's file.
    ::SetFileAttributesW(filename.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(filename.c_str());
    THttpRequest request;
    request.Url = url;
    const HttpResult r = Send(request, work);
    DebugLine(L"Download done ; ErrorCode=" + std::to_wstring(r.Status));
    if (!r.Completed) {
        ErrorString = r.Reason;
        return false;
    }
    if (r.Status != 200) {
        ErrorCode = static_cast<int>(r.Status);
        ErrorString = r.Reason;
        return false;
    }
    if (!File_WriteReplacing(filename, r.Body.data(), r.Body.size())) {
        ErrorString = L"The file could not be written";
        return false;
    }
    return true;
}

// Downloads to a "_new" file and checks it. Only a valid file replaces the database, so a failed
// or damaged download leaves the old database in place. A failed check or move deletes the new
// file.
bool TRatingHelper::Download_DB(int& ErrorCode, std::wstring& ErrorString, WorkContext& work) {
    const KindFiles* f = FilesOf(fRatingType);
    if (!f) {
        ErrorCode = 0;
        ErrorString = L"No rating database for this kind";
        return false;
    }
    ::CreateDirectoryW(DataFolder.c_str(), nullptr);
    const std::wstring fresh = DataFolder + L"\\" + f->File + L"_new.dat";
    if (!DownloadFile(DatabaseUrl(), fresh, ErrorCode, ErrorString, work)) return false;
    std::vector<BYTE> bytes;
    File_ReadAllBytes(fresh, bytes);
    if (!Rating_DatabaseIsValid(fRatingType, std::string(bytes.begin(), bytes.end()), ErrorString)) {
        ::DeleteFileW(fresh.c_str());
        return false;
    }
    if (!::MoveFileExW(fresh.c_str(), DatabaseFile().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(fresh.c_str());
        const wchar_t* shown = fRatingType == TRatingType::ratingType_Services ? L"services.dat" : L"ratings.dat";
        ErrorString = std::wstring(L"Error renaming/changing ") + shown + L"! (" + std::to_wstring(error) + L")";
        return false;
    }
    return true;
}

// Tries the system's machine GUID first, then an ID stored earlier, then makes a new GUID and
// stores it so later calls return the same one. A GUID's text needs 39 characters including the
// terminator, which fits the 40 here. Returns an empty string when all of these fail.
std::wstring TRatingHelper::MachineId() {
    std::wstring id = Text_Trim(Reg_ReadString(Root, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid"));
    if (!id.empty()) return id;
    static constexpr wchar_t preloading[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Preloading";
    id = Text_Trim(Reg_ReadString(Root, preloading, L"ID"));
    if (!id.empty()) return id;
    GUID guid{};
    wchar_t text[40] = {};
    if (FAILED(::CoCreateGuid(&guid)) || ::StringFromGUID2(guid, text, 40) == 0) return {};
    id = text;
    Reg_WriteString(Root, preloading, L"ID", id);
    return id;
}

// Rejects kinds without a database, the services and autostart kinds, an empty id, and ratings
// outside 1 to 5. The vote text is posted as a Base64 body, and success is whatever the result's
// Ok reports.
bool TRatingHelper::RateThis(const std::wstring& id, int rating, int browser, WorkContext& work) {
    const KindFiles* f = FilesOf(fRatingType);
    // Service votes carry their sender and go by address, autostart votes carry the entry's
    // fields encoded in the address: their pages send them.
    if (!f || fRatingType == TRatingType::ratingType_Services || fRatingType == TRatingType::ratingType_Startup ||
        id.empty() || rating < 1 || rating > 5)
        return false;
    const std::string text = Rating_VoteText(fRatingType, MachineId(), id, rating, browser);
    const std::string encoded = Http_Base64(text);
    DebugLine(L"Rating ; Decoded=" + Text_FromAnsiCodePage(text));
    DebugLine(L"Rating ; Encoded=" + Text_FromAnsiCodePage(encoded));
    THttpRequest request;
    request.Url = ServerAddress() + f->VotePath;
    request.Method = L"POST";
    request.Body = encoded;
    request.ContentType = L"text/plain";
    const HttpResult r = Send(request, work);
    DebugLine(L"Rating done ; ErrorCode=" + std::to_wstring(r.Win32Error));
    DebugLine(L"Rating done ; HTTP StatusCode=" + std::to_wstring(r.Status));
    DebugLine(L"Rating done ; HTTP ReasonPhrase=" + r.Reason);
    DebugLine(L"Rating done ; HTTP Respone Bytes=" + std::to_wstring(r.Body.size()));
    return r.Ok();
}

// Only the first line of the answer counts. find_first_of returns npos when there is no line end,
// and min then keeps the whole text. For example, "300\r\n" gives AlreadyVoted; any other text
// gives None.
TRatingHelper::VoteAnswer TRatingHelper::AnswerOf(const std::vector<BYTE>& answerFile) {
    std::string text(answerFile.begin(), answerFile.end());
    text.resize(std::min(text.size(), text.find_first_of("\r\n")));
    const std::wstring line = Text_Upper(Text_Trim(Text_FromAnsiCodePage(text)));
    if (line == L"200") return VoteAnswer::Thanks;
    if (line == L"300") return VoteAnswer::AlreadyVoted;
    if (line == L"500") return VoteAnswer::Refused;
    return VoteAnswer::None;
}

std::wstring TRatingHelper::AnswerFile() const { return DataFolder + L"\\ratingfile.dat"; }

// The answer file is deleted whatever happens. The answer stays None when the download fails or
// the file cannot be read, and the return value reports only the download.
bool TRatingHelper::SendVoteByAddress(const std::wstring& url, VoteAnswer& answer, int& ErrorCode,
                                      std::wstring& ErrorString, WorkContext& work) {
    answer = VoteAnswer::None;
    const std::wstring file = AnswerFile();
    ::CreateDirectoryW(DataFolder.c_str(), nullptr);
    const bool ok = DownloadFile(url, file, ErrorCode, ErrorString, work);
    if (ok) {
        std::vector<BYTE> bytes;
        if (File_ReadAllBytes(file, bytes)) answer = AnswerOf(bytes);
    }
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(file.c_str());
    return ok;
}

// Stores a value named by the id under the kind's votings key. The check below looks only at
// whether that value exists, not at the 1 stored in it.
void TRatingHelper::Rating_MarkAsRated(const std::wstring& id, int browser) {
    if (id.empty()) return;
    Reg_WriteInteger(Root, ProductKey + L"\\" + Rating_VotingsKey(fRatingType, browser), id, 1);
}

bool TRatingHelper::Rating_isAlreadyRatedByThisUser(const std::wstring& id, int browser) const {
    if (id.empty()) return false;
    return Reg_ValueExists(Root, ProductKey + L"\\" + Rating_VotingsKey(fRatingType, browser), id);
}

// Kinds without a database share the fallback value name.
std::wstring TRatingHelper::LastDownloadValue() const {
    const KindFiles* f = FilesOf(fRatingType);
    return f ? f->LastDownload : L"LastDownload_DB";
}

// When the Today hook is set it supplies the date instead of the local clock.
int32_t TRatingHelper::TodayNumber() const {
    SYSTEMTIME now{};
    if (Today) now = Today();
    else ::GetLocalTime(&now);
    return Rating_DayNumber(now);
}

// True only when a day number is stored and equals today's, so the next local day allows a new
// download.
bool TRatingHelper::Download_DB_DoneForToday() const {
    const std::wstring name = LastDownloadValue();
    return Reg_ValueExists(Root, ProductKey, name) && Reg_ReadInteger(Root, ProductKey, name) == TodayNumber();
}

void TRatingHelper::Download_DB_Mark_as_DoneForToday() {
    Reg_WriteInteger(Root, ProductKey, LastDownloadValue(), TodayNumber());
}
