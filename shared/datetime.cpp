// Date-time conversions shared by the registry, file and INI helpers.
#include "datetime.h"

#include <cmath>
#include <cstdio>

namespace {

// Days from 1899-12-30 to the given date (proleptic Gregorian calendar).
long long days_from_civil(int y, unsigned m, unsigned d) {
    // The year is shifted so it starts in March and the leap day falls last. For 1970-01-01: y
    // 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 − 719468 + 25569 = 25569.
    y -= m <= 2;
    // Floors the division for negative years, since integer division in C++ truncates toward zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468 + 25569; // 1970-01-01 is day 25569
}

// Inverse of days_from_civil: day 25569 goes back to z 719468, era 4, doe 135080, and so to
// 1970-01-01.
void civil_from_days(long long z, int& y, unsigned& m, unsigned& d) {
    z -= 25569;
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so one is added back for them.
    y = static_cast<int>(yoe) + static_cast<int>(era * 400) + (m <= 2);
}

} // namespace

TDateTime DateTime_FromSystemTime(const SYSTEMTIME& st) {
    // Only month and day ranges are checked here; a failing value gives 0, the same value as
    // 1899-12-30 00:00.
    if (st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 31) return 0;
    const double days = static_cast<double>(days_from_civil(st.wYear, st.wMonth, st.wDay));
    // Whole milliseconds of the day: 12:00:00.000 gives 43200000, i.e. 0.5 of a day.
    const double ms = ((st.wHour * 60.0 + st.wMinute) * 60.0 + st.wSecond) * 1000.0 + st.wMilliseconds;
    return days + ms / 86400000.0;
}

bool DateTime_ToSystemTime(TDateTime value, SYSTEMTIME& st) {
    if (!std::isfinite(value) || value < -657434 || value > 2958466) return false;
    // floor keeps the fraction positive for negative values: −0.25 gives day −1 with fraction
    // 0.75, i.e. 18:00 on 1899-12-29.
    long long day = static_cast<long long>(std::floor(value));
    long long ms = std::llround((value - static_cast<double>(day)) * 86400000.0);
    // Rounding can reach a full day (a fraction just below 1 rounds to 86400000), which carries
    // into 00:00:00.000 of the next day.
    if (ms >= 86400000) { ++day; ms -= 86400000; }
    int y; unsigned m, d;
    civil_from_days(day, y, m, d);
    st = {};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    // Sunday is 0: day 0 gives ((−1 % 7) + 7) % 7 = 6.
    st.wDayOfWeek = static_cast<WORD>(((day - 1) % 7 + 7) % 7); // 1899-12-30 was a Saturday
    st.wHour = static_cast<WORD>(ms / 3600000);
    st.wMinute = static_cast<WORD>(ms / 60000 % 60);
    st.wSecond = static_cast<WORD>(ms / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(ms % 1000);
    return true;
}

TDateTime DateTime_FromFileTimeDos(const FILETIME& utc) {
    FILETIME local{}, rounded{};
    WORD dosDate = 0, dosTime = 0;
    SYSTEMTIME st{};
    if (!::FileTimeToLocalFileTime(&utc, &local)) return 0;
    // The local time passes through the DOS date and time and back, which drops it to 2-second
    // steps. A failure at any of the four conversions gives 0.
    if (!::FileTimeToDosDateTime(&local, &dosDate, &dosTime)) return 0;
    if (!::DosDateTimeToFileTime(dosDate, dosTime, &rounded)) return 0;
    if (!::FileTimeToSystemTime(&rounded, &st)) return 0;
    return DateTime_FromSystemTime(st);
}

TDateTime DateTime_Now() {
    SYSTEMTIME st{};
    ::GetLocalTime(&st);
    return DateTime_FromSystemTime(st);
}

std::wstring DateTime_ToText(TDateTime value) {
    SYSTEMTIME st{};
    if (!DateTime_ToSystemTime(value, st)) return {};
    wchar_t buf[32];
    // Milliseconds are dropped; only whole seconds are written.
    std::swprintf(buf, 32, L"%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond);
    return buf;
}

bool DateTime_FromText(const std::wstring& text, TDateTime& value) {
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    wchar_t tail = 0;
    // The trailing %lc catches anything after the seconds, which makes n 7 and rejects the text.
    int n = std::swscanf(text.c_str(), L"%4u-%2u-%2u %2u:%2u:%2u%lc", &y, &mo, &d, &h, &mi, &s, &tail);
    if (n != 6 && n != 3) return false;
    // With only the date read, the length must be exactly 10, so trailing text after the date is
    // rejected. Counts of 4 or 5 fail above.
    if (n == 3 && text.size() != 10) return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || y < 100) return false;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y); st.wMonth = static_cast<WORD>(mo); st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h); st.wMinute = static_cast<WORD>(mi); st.wSecond = static_cast<WORD>(s);
    value = DateTime_FromSystemTime(st);
    return true;
}

std::wstring DateTime_ToShortDateText(TDateTime value) {
    SYSTEMTIME st;
    // 0 is treated as no date and gives empty text.
    if (value == 0 || !DateTime_ToSystemTime(value, st)) return {};
    wchar_t buf[128];
    const int n = ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, 128);
    // The count includes the terminating null, hence n − 1 characters; 0 (failure) or 1 gives
    // empty text.
    return n > 1 ? std::wstring(buf, static_cast<size_t>(n - 1)) : std::wstring();
}
