// Date-time values as the system stores and compares them: days since 1899-12-30
// with the time as the fraction (the OLE automation date), in local time.
#pragma once

#include <windows.h>

#include <string>

using TDateTime = double;

// 0 when the system time is out of range.
TDateTime DateTime_FromSystemTime(const SYSTEMTIME& st);
bool DateTime_ToSystemTime(TDateTime value, SYSTEMTIME& st);
// A UTC file time, converted to local time and rounded through the DOS
// date-and-time form (2-second steps, years 1980-2107); 0 on failure.
TDateTime DateTime_FromFileTimeDos(const FILETIME& utc);
TDateTime DateTime_Now();
// "YYYY-MM-DD hh:mm:ss", the one text form the system writes; parsing also takes
// "YYYY-MM-DD" alone. Parse gives false on anything else.
std::wstring DateTime_ToText(TDateTime value);
// The user's short date form ("14.12.2026"); empty for 0 or a value out of range.
std::wstring DateTime_ToShortDateText(TDateTime value);
bool DateTime_FromText(const std::wstring& text, TDateTime& value);
